// Media and Flash items over the headless control host: the pool, the focus
// handler, the event and command relays, moving, showing and drawing as
// render items.
#include "engine/graphics/r0_flash_item.h"
#include "engine/graphics/r0_media_item.h"
#include "engine/graphics/r0_render_item.h"
#include "engine/host/host_control_fake.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/r0_window.h"
#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_texture.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/location_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises media and Flash items against a simulated control host, comparing the item records
// with the windows and calls the host saw. The fixture resets the host, sets a render window and
// writes two small movie files, so a path either resolves inside the sandbox or fails. Tests act
// on an item, pump the host's events and then look at flags, play state and callbacks. A derived
// fixture makes either kind of item behind the shared R0NativeControl base and draws it through a
// render item list. Items still alive at the end are destroyed before the host is reset.
constexpr uint64_t kRenderWindow = 0x1234;

// Handed to StartDevice by the frame test; error codes are dropped, so the verdict rests on the
// pixels read back.
void IgnoreErrors(int32_t) {}

// Base for both the media and the Flash tests. Media items made through Media() are cleaned up
// here; a test that calls R0FlashCreate itself must see to the item's end.
class MediaItemTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        // A fatal failure here keeps the test body from running, but TearDown still runs, then
        // with made_ empty.
        ASSERT_TRUE(sandbox_.Ready());
        HostControlReset();
        AxHostInit();
        PR_SetWindow(kRenderWindow, 0x99);
        // The files need only exist for their paths to resolve. Their content is the plain word
        // "movie", so no test may depend on decoding it.
        sandbox_.Tree().WriteFile("app/intro.wmv", "movie");
        sandbox_.Tree().WriteFile("app/game.swf", "movie");
    }
    void TearDown() override {
        // An entry may already be destroyed, or be listed twice after its pool slot was reused.
        // That is harmless, because destroying a free entry does nothing. The loop must run before
        // HostControlReset, while the host still knows the items' windows.
        for (R0MediaItem* item : made_)
            R0MediaItemDestroy(item);
        HostControlReset();
        RenderLayerTest::TearDown();
    }
    // A null path passes no text at all and gives an active player without a movie, whereas a path
    // that does not resolve gives an item with no player. The rectangle includes its right and
    // bottom edges: left 0 and right 99 are 100 pixels. A null result from a full pool is returned
    // but not recorded.
    R0MediaItem* Media(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, const char* path) {
        const UtString text(path != nullptr ? path : "");
        R0MediaItem* item = R0MediaItemCreate(x, y, left, top, right, bottom, R0_LOC_APPDIR_ID,
                                              path != nullptr ? &text : nullptr);
        if (item != nullptr)
            made_.push_back(item);
        return item;
    }
    // Uses EXPECT because a function returning a value cannot use ASSERT. After a failure the
    // caller gets the zeroed info and goes on. The null check comes first, so a missing player is
    // reported and not dereferenced.
    static HostControlWindowInfo Window(AxHostRecord* host) {
        HostControlWindowInfo info{};
        EXPECT_TRUE(host != nullptr && HostControlGetWindowInfo(host->hostWindow, &info));
        return info;
    }
    // The host record is dereferenced unchecked, so call this only for an item that has a player.
    static HostControl* Control(AxHostRecord* host) {
        return HostControlFromWindow(host->hostWindow);
    }
    LocationSandbox sandbox_;
    std::vector<R0MediaItem*> made_;
};

// Collects event codes in the order they arrive. The object is passed as the callback's userData
// by address, so it must stay in place while events are pumped.
struct MediaEvents {
    std::vector<int32_t> seen;
    static void Callback(R0MediaItem*, int32_t event, int32_t, void* userData) {
        static_cast<MediaEvents*>(userData)->seen.push_back(event);
    }
};

} // namespace

// One item is playing and one was paused beforehand. Only an item paused by the focus handler gets
// R0_MEDIA_FOCUS_PAUSED, and that bit is what separates the one to resume from the one to leave
// alone.
TEST_F(MediaItemTest, LosingTheFocusPausesPlayingItemsAndRegainingItResumesThem) {
    R0MediaItem* watched = Media(0, 0, 0, 0, 99, 99, "intro.wmv");
    R0MediaItem* paused = Media(0, 0, 0, 0, 99, 99, "intro.wmv");
    ASSERT_NE(watched, nullptr);
    ASSERT_NE(paused, nullptr);
    ASSERT_NE(watched->player, nullptr);
    MediaEvents events;
    R0MediaItemSetCallback(watched, MediaEvents::Callback, &events);
    // Playing must also work with no callback set; the item's flags are still kept up to date.
    R0MediaItemSetCallback(paused, nullptr, nullptr);
    EXPECT_EQ(R0MediaItemPlay(watched), 0);
    EXPECT_EQ(R0MediaItemPlay(paused), 0);
    HostControlPumpEvents();
    EXPECT_NE(watched->flags & R0_MEDIA_PLAYING, 0u);
    // Goes straight to the player and past the item, so the item can learn of the pause only from
    // the event. After the pump its playing bit is clear, and the focus handler finds nothing to
    // pause.
    AxMediaPlayerPause(paused->player); // the game pauses this one
    HostControlPumpEvents();
    EXPECT_EQ(paused->flags & R0_MEDIA_PLAYING, 0u);

    // The pool's handler is one of the platform's message hooks.
    EXPECT_EQ(R0SystemCallMessageHooks(1), 0);
    HostControlPumpEvents();
    EXPECT_EQ(HostMediaPlayState(Control(watched->player)), HOST_MEDIA_STATE_PAUSED);
    // Masking both bits shows them change places: after the loss only the focus bit is set, after
    // the return only the playing bit.
    EXPECT_EQ(watched->flags & (R0_MEDIA_PLAYING | R0_MEDIA_FOCUS_PAUSED), R0_MEDIA_FOCUS_PAUSED);
    for (int32_t other : {3, 4}) // a child program's codes leave the movies alone
        EXPECT_EQ(R0MovieMessageHook(other), 0);
    // Code 1 stood for losing the focus; code 2 is its return.
    EXPECT_EQ(R0SystemCallMessageHooks(2), 0);
    HostControlPumpEvents();
    EXPECT_EQ(HostMediaPlayState(Control(watched->player)), HOST_MEDIA_STATE_PLAYING);
    EXPECT_EQ(watched->flags & (R0_MEDIA_PLAYING | R0_MEDIA_FOCUS_PAUSED), R0_MEDIA_PLAYING);
    EXPECT_EQ(HostMediaPlayState(Control(paused->player)), HOST_MEDIA_STATE_PAUSED);
    // The callback is told of the focus handler's pause and resume like any others, so one Play
    // call leads to three events here.
    EXPECT_EQ(events.seen,
              (std::vector<int32_t>{AX_MEDIA_PLAYING, AX_MEDIA_PAUSED, AX_MEDIA_PLAYING}));
}

// Covers both ways out of playing, a stop by the caller and an end reported by the player, the
// second with the item destroyed from its own callback.
TEST_F(MediaItemTest, AStopOrTheEndClearsPlayingAndACallbackMayDestroyTheItem) {
    R0MediaItem* item = Media(0, 0, 0, 0, 9, 9, "intro.wmv");
    ASSERT_NE(item, nullptr);
    // Destroys the item while its event is still being delivered, so the relay must not use the
    // item's player once the callback has returned.
    struct Destroyer {
        static void Callback(R0MediaItem* item, int32_t event, int32_t, void*) {
            if (event == AX_MEDIA_ENDED)
                R0MediaItemDestroy(item);
        }
    };
    R0MediaItemSetCallback(item, Destroyer::Callback, nullptr);
    R0MediaItemPlay(item);
    HostControlPumpEvents();
    EXPECT_EQ(R0MediaItemStop(item), 0);
    HostControlPumpEvents();
    EXPECT_EQ(item->flags & R0_MEDIA_PLAYING, 0u);
    R0MediaItemPlay(item);
    HostControlPumpEvents();
    // The handle is saved now because item->player can no longer be followed once the callback has
    // destroyed the item.
    const uint64_t window = item->player->hostWindow;
    HostMediaFirePlayState(Control(item->player), HOST_MEDIA_STATE_ENDED);
    HostControlPumpEvents(); // destroyed inside its own event (ASan)
    HostControlWindowInfo info;
    EXPECT_FALSE(HostControlGetWindowInfo(window, &info));
    // The entry belongs to the pool, so its memory can still be read after the destroy. Zero flags
    // mark it as free, and TearDown's second destroy then does nothing.
    EXPECT_EQ(item->flags, 0u);
}

TEST_F(MediaItemTest, MovingToTheSameAnchorTwiceMovesTheWindowOnceAndKeepsItsSize) {
    R0MediaItem* item = Media(10, 20, 0, 0, 99, 49, nullptr); // an empty player
    ASSERT_NE(item, nullptr);
    // The exact flags show that an item made with a null path counts as active and shown, although
    // no movie is loaded.
    ASSERT_EQ(item->flags, R0_MEDIA_IN_USE | R0_MEDIA_ACTIVE | R0_MEDIA_SHOWN);
    HostControlWindowInfo info = Window(item->player);
    EXPECT_EQ(info.parent, kRenderWindow);
    EXPECT_EQ(info.x, 10);
    EXPECT_EQ(info.y, 20);
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 50);
    // Creation may already have caused repaints, so only the growth from this count is compared.
    const int32_t repaints = info.repaints;
    R0MediaItemMove(item, 30, 40);
    R0MediaItemMove(item, 30, 40);
    info = Window(item->player);
    // The second move has the same anchor and must not reach the window; otherwise the count would
    // have grown by two.
    EXPECT_EQ(info.repaints, repaints + 1);
    EXPECT_EQ(info.x, 30);
    EXPECT_EQ(info.y, 40);
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 50);

    // The rectangle is relative to the anchor.
    R0MediaItem* offset = Media(0, 0, 5, 6, 104, 55, nullptr);
    ASSERT_NE(offset, nullptr);
    // The window lands at 10 + 5 = 15 and 10 + 6 = 16. Its size comes from the rectangle alone:
    // 104 - 5 + 1 = 100 by 55 - 6 + 1 = 50.
    R0MediaItemMove(offset, 10, 10);
    info = Window(offset->player);
    EXPECT_EQ(info.x, 15);
    EXPECT_EQ(info.y, 16);
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 50);
}

TEST_F(MediaItemTest, ThePoolHoldsThirtyTwoItemsAndADestroyedOneIsReused) {
    std::vector<R0MediaItem*> items;
    for (int32_t i = 0; i < R0_MEDIA_POOL_SIZE; ++i) {
        items.push_back(Media(0, 0, 0, 0, 9, 9, nullptr));
        ASSERT_NE(items.back(), nullptr) << i;
    }
    // With every entry taken, creation returns null and does not displace an older item.
    EXPECT_EQ(Media(0, 0, 0, 0, 9, 9, nullptr), nullptr);
    const uint64_t window = items[7]->player->hostWindow;
    R0MediaItemDestroy(items[7]);
    R0MediaItemDestroy(items[7]); // a second time: nothing
    HostControlWindowInfo info;
    EXPECT_FALSE(HostControlGetWindowInfo(window, &info));
    // Entry 7 is the only free one, so the new item must come back at the same address.
    EXPECT_EQ(Media(0, 0, 0, 0, 9, 9, nullptr), items[7]);

    // It has the media kind but lives on the stack, so the destroy has to recognise it by address,
    // not by its kind field.
    R0NativeControl stranger{R0_NATIVE_MEDIA};
    R0MediaItemDestroy(&stranger); // not an entry of the pool
    R0MediaItemDestroy(nullptr);
}

TEST_F(MediaItemTest, APathThatDoesNotResolveGivesAnItemWithoutPlayer) {
    R0MediaItem* item = Media(0, 0, 0, 0, 9, 9, "missing.wmv");
    ASSERT_NE(item, nullptr);
    // The same 0x32 that a Flash item without a player carries, plus the bit for a taken pool
    // entry.
    EXPECT_EQ(item->flags, R0_MEDIA_IN_USE | 0x32u);
    EXPECT_EQ(item->player, nullptr);
    EXPECT_EQ(R0MediaItemGetState(item), R0_MEDIA_INACTIVE);
    const UtString good("intro.wmv");
    EXPECT_EQ(R0MediaItemPlay(item), -1);
    EXPECT_EQ(R0MediaItemStop(item), -1);
    // Even a path that resolves is refused: an item created without a player does not gain one by
    // opening a file.
    EXPECT_EQ(R0MediaItemOpen(item, R0_LOC_APPDIR_ID, &good), -1);
    R0MediaItemMove(item, 5, 5); // nothing to move
    // The anchor is stored although there is no window to move.
    EXPECT_EQ(item->anchorX, 5);
}

TEST_F(MediaItemTest, OpenResolvesThePathAndHandsThePlayerItsFullName) {
    R0MediaItem* item = Media(0, 0, 0, 0, 9, 9, nullptr);
    ASSERT_NE(item, nullptr);
    HostControl* player = Control(item->player);
    // Creating the item may have logged calls of its own; clearing them lets the checks below
    // count exactly.
    HostControlClearCalls(player);
    const UtString missing("missing.wmv"), good("intro.wmv");
    EXPECT_EQ(R0MediaItemOpen(item, R0_LOC_APPDIR_ID, &missing), -1);
    // The path is resolved before the player is touched, so a failed open leaves no call behind.
    EXPECT_TRUE(HostControlCalls(player).empty());
    EXPECT_EQ(R0MediaItemOpen(item, R0_LOC_APPDIR_ID, &good), 0);
    const std::vector<HostControlCall> calls = HostControlCalls(player);
    // Opening only sets the URL. Playback waits for the Play call further down.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "URL");
    const std::string full = sandbox_.App() + "/intro.wmv";
    // Widens byte by byte, which equals a real conversion as long as the sandbox path is plain
    // ASCII.
    const std::u16string wide(full.begin(), full.end());
    EXPECT_EQ(calls[0].args[0], HostControlValue::Text(wide.c_str()));
    EXPECT_EQ(NativeText(item->filePath), full);
    EXPECT_EQ(R0MediaItemPlay(item), 0);
    HostControlPumpEvents();
    EXPECT_EQ(HostMediaPlayState(player), HOST_MEDIA_STATE_PLAYING);
}

namespace {

// Records each command and can also act on it: it answers requests and, if told to, destroys the
// item on quit.
struct FlashCommands {
    // Holds its own copy of the text, so the checks can run long after the callback's string has
    // gone.
    struct Seen {
        int32_t command;
        std::u16string text;
        uint32_t encoding;
    };
    std::vector<Seen> seen;
    // Has to equal the reply the scripted request step expects, or that request is not reported as
    // matched.
    const char* answer = "<string>ok</string>";
    bool destroyOnQuit = false;
    static int32_t Callback(R0FlashItem* item, int32_t command, const UtString* text,
                            void* userData) {
        auto* self = static_cast<FlashCommands*>(userData);
        UtStrBuffer* buffer = text->Buffer();
        const char* raw = UtStrGetRawChars(buffer, nullptr);
        const auto* chars = reinterpret_cast<const char16_t*>(raw);
        // The buffer's length is in bytes, hence the halving: "quit" is 8 bytes and 4 characters.
        // An empty text may have no character pointer, and then an empty string is recorded.
        self->seen.push_back(
            {command,
             raw != nullptr ? std::u16string(chars, UtStrGetLength(buffer) / 2) : std::u16string(),
             buffer->encoding});
        // The reply must be set before the callback returns, because the request is answered from
        // it.
        if (command == AX_FLASH_REQUEST) {
            const UtString reply(self->answer);
            R0FlashSetReturnValue(item, &reply);
        }
        // Comes last, since the item must not be used after this. The command is already recorded
        // in self, which outlives the item.
        if (command == AX_FLASH_QUIT && self->destroyOnQuit)
            R0FlashItemDestroy(item);
        return 0;
    }
};

} // namespace

TEST_F(MediaItemTest, AFlashRequestReachesTheCallbackAsAUtf16CopyAndIsAnswered) {
    const UtString path("game.swf");
    R0FlashItem* item = R0FlashCreate(0, 0, 0, 0, 799, 599, R0_LOC_APPDIR_ID, &path);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->player, nullptr);
    EXPECT_EQ(item->flags, R0_FLASH_ACTIVE | R0_FLASH_SHOWN);
    EXPECT_EQ(item->moviePath->Buffer()->encoding, R0_TEXT_UTF16);
    EXPECT_EQ(NativeText(*item->moviePath), sandbox_.App() + "/game.swf");
    HostControl* flash = Control(item->player);
    // 0 to 799 with both edges included.
    EXPECT_EQ(Window(item->player).width, 800);

    FlashCommands commands;
    commands.destroyOnQuit = true;
    R0FlashSetCommandCallback(item, FlashCommands::Callback, &commands);
    // Two scripted steps: a request with the reply it expects, then a progress report of 100.
    ASSERT_EQ(HostFlashPlayMovie(flash, {{HOST_FLASH_STEP_REQUEST, u"<invoke name=\"hi\"/>",
                                          u"<string>ok</string>"},
                                         {HOST_FLASH_STEP_PROGRESS, u"", u"", 100}}),
              0);
    HostControlPumpEvents();
    HostControlPumpEvents();
    const HostFlashMovieState state = HostFlashGetMovieState(flash);
    ASSERT_EQ(state.requests.size(), 1u);
    EXPECT_TRUE(state.requests[0].matched);
    // More commands may follow, so only the first three are fixed. The script has no step for the
    // loaded command; it arrives right after progress has reached 100.
    ASSERT_GE(commands.seen.size(), 3u);
    EXPECT_EQ(commands.seen[0].command, AX_FLASH_REQUEST);
    EXPECT_EQ(commands.seen[0].text, u"<invoke name=\"hi\"/>");
    EXPECT_EQ(commands.seen[0].encoding, R0_TEXT_UTF16);
    EXPECT_EQ(commands.seen[1].command, AX_FLASH_PROGRESS);
    EXPECT_EQ(commands.seen[1].text, u"");
    EXPECT_EQ(commands.seen[2].command, AX_FLASH_LOADED);

    HostControlClearCalls(flash);
    const UtString call("<invoke name=\"go\"/>");
    R0FlashCallFunction(item, &call);
    R0FlashStop(item);
    const std::vector<HostControlCall> calls = HostControlCalls(flash);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "CallFunction");
    // The call was given as narrow text and reaches the control as UTF-16.
    EXPECT_EQ(calls[0].args[0], HostControlValue::Text(u"<invoke name=\"go\"/>"));
    EXPECT_EQ(calls[1].name, "Stop");

    // The quit command's callback destroys the item inside the relay (ASan).
    const uint64_t window = item->player->hostWindow;
    // From here on neither item nor flash may be used; the checks rely on the saved window handle
    // and on commands.
    HostFlashFireCommand(flash, u"quit", u"");
    HostControlPumpEvents();
    EXPECT_EQ(commands.seen.back().command, AX_FLASH_QUIT);
    EXPECT_EQ(commands.seen.back().text, u"quit");
    HostControlWindowInfo info;
    EXPECT_FALSE(HostControlGetWindowInfo(window, &info));
}

TEST_F(MediaItemTest, AFlashItemWithoutCallbackOrPlayerIgnoresEverything) {
    const UtString path("game.swf"), missing("missing.swf");
    R0FlashItem* quiet = R0FlashCreate(0, 0, 0, 0, 9, 9, R0_LOC_APPDIR_ID, &path);
    ASSERT_NE(quiet, nullptr);
    FlashCommands commands;
    R0FlashSetCommandCallback(quiet, FlashCommands::Callback, &commands);
    // Sets a working callback and then removes it, so a request that still got through would show
    // up in commands.seen.
    R0FlashSetCommandCallback(quiet, nullptr, nullptr);
    HostFlashFireRequest(Control(quiet->player), u"<x/>");
    HostControlPumpEvents();
    EXPECT_TRUE(commands.seen.empty());
    R0FlashDestroy(quiet);

    R0FlashItem* item = R0FlashCreate(3, 4, 0, 0, 9, 9, R0_LOC_APPDIR_ID, &missing);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->flags, 0x32u);
    EXPECT_EQ(item->player, nullptr);
    EXPECT_EQ(R0FlashGetState(item), R0_FLASH_INACTIVE);
    // The path object exists even when nothing resolved; it is just empty.
    EXPECT_EQ(UtStrGetLength(item->moviePath->Buffer()), 0u);
    // These calls have no result to check. They pass by returning without touching the missing
    // player, and the last by accepting null.
    R0FlashCallFunction(item, &path);
    R0FlashStop(item);
    R0FlashMove(item, 3, 4);
    R0FlashDestroy(item);
    R0FlashDestroy(nullptr);

    // A host window or a control the host could not make: no player either.
    for (bool window : {true, false}) {
        SCOPED_TRACE(window);
        // The path resolves this time, so the missing player comes from the host's single failure,
        // first of the window and then of the control. The outcome matches an unresolved path.
        if (window)
            HostControlFailWindows(1);
        else
            HostControlFailControls(1);
        item = R0FlashCreate(0, 0, 0, 0, 9, 9, R0_LOC_APPDIR_ID, &path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->flags, 0x32u);
        EXPECT_EQ(item->player, nullptr);
        R0FlashDestroy(item);
    }
}

namespace {

// The kinds of native window drawn by render items, made with or without a
// control.
struct NativeKind {
    uint32_t renderKind;
    // Whether this file exists in the sandbox decides if the item gets a player.
    const char* path;
};

// Runs the same checks over both kinds of item. Flash items are kept in a list of their own
// because they need a different destroy call.
class NativeRenderTest : public MediaItemTest {
  protected:
    // An item of the kind over the rectangle (0, 0) to (right, bottom).
    R0NativeControl* Make(uint32_t kind, const char* path, int32_t right, int32_t bottom) {
        const UtString text(path);
        // The kind here is a render item kind. Player() below tests the control's own kind field,
        // which uses the R0_NATIVE values; the two must not be mixed.
        if (kind == R0_RENDER_ITEM_MEDIA) {
            R0MediaItem* media =
                R0MediaItemCreate(0, 0, 0, 0, right, bottom, R0_LOC_APPDIR_ID, &text);
            made_.push_back(media);
            return media;
        }
        R0FlashItem* flash = R0FlashCreate(0, 0, 0, 0, right, bottom, R0_LOC_APPDIR_ID, &text);
        flashes_.push_back(flash);
        return flash;
    }
    // The kind field tells which derived type the control really is, and the casts are valid only
    // because of that.
    static AxHostRecord* Player(R0NativeControl* control) {
        return control->kind == R0_NATIVE_MEDIA ? static_cast<R0MediaItem*>(control)->player
                                                : static_cast<R0FlashItem*>(control)->player;
    }
    // Flash items go first, since the base TearDown resets the host their windows belong to.
    void TearDown() override {
        for (R0FlashItem* item : flashes_)
            R0FlashDestroy(item);
        MediaItemTest::TearDown();
    }
    std::vector<R0FlashItem*> flashes_;
};

// Truncates and does not round: 0.3 * 255 = 76.5 becomes 76, and 0.9 * 255 = 229.5 becomes 229.
// The frame's pixels are compared exactly.
uint32_t Grey(float value) {
    const uint32_t byte = uint32_t(value * 255.0f);
    return PR_PackColor(PR_MakeRGBA(byte, byte, byte));
}

} // namespace

TEST_F(NativeRenderTest, AnActiveItemsWindowFollowsItsRenderItemWhileShown) {
    for (const NativeKind& c : {NativeKind{R0_RENDER_ITEM_MEDIA, "intro.wmv"},
                                NativeKind{R0_RENDER_ITEM_FLASH, "game.swf"}}) {
        SCOPED_TRACE(c.path);
        R0NativeControl* control = Make(c.renderKind, c.path, 49, 29);
        AxHostRecord* player = Player(control);
        ASSERT_NE(player, nullptr);
        R0RenderItemList* list = R0RenderItemListCreate(1);
        R0RenderItem* item = R0RenderItemListInsert(list, c.renderKind, 7, 8, 0, control, nullptr);
        // Place has to come before Draw, which is handed the item's matrix and scale.
        R0RenderItemPlace(item, nullptr);
        R0RenderItemDraw(item, &item->matrix, &item->scale);
        HostControlWindowInfo info = Window(player);
        EXPECT_EQ(info.x, 7);
        EXPECT_EQ(info.y, 8);
        EXPECT_EQ(info.width, 50);
        EXPECT_TRUE(info.visible);

        R0RenderItemSetVisible(item, false);
        // Hiding reaches the window at once, without a draw.
        EXPECT_FALSE(Window(player).visible);
        R0RenderItemSetScreenPos(item, 20, 30);
        R0RenderItemPlace(item, nullptr);
        R0RenderItemDraw(item, &item->matrix, &item->scale); // not drawn
        // The item was placed at 20, yet the window stays at 7: the window is moved by drawing,
        // and a hidden item is not drawn.
        EXPECT_EQ(Window(player).x, 7);
        R0RenderItemSetVisible(item, true);
        EXPECT_TRUE(Window(player).visible);
        R0RenderItemDraw(item, &item->matrix, &item->scale);
        EXPECT_EQ(Window(player).x, 20);
        EXPECT_EQ(Window(player).y, 30);
        // The control is not used up with the list; the fixture still holds it and destroys it in
        // TearDown.
        R0RenderItemListDestroy(list, false);
    }
}

TEST_F(NativeRenderTest, AnInactiveItemDrawsABevelledFrameInFourGreysAndNoWindow) {
    StartDevice(IgnoreErrors);
    HostSurface* surface = PR_AllocateSurface(64, 48, HOST_FMT_X8R8G8B8);
    ASSERT_NE(surface, nullptr);
    for (const NativeKind& c : {NativeKind{R0_RENDER_ITEM_MEDIA, "missing.wmv"},
                                NativeKind{R0_RENDER_ITEM_FLASH, "missing.swf"}}) {
        SCOPED_TRACE(c.renderKind);
        int32_t pitch = 0;
        uint8_t* bits = PR_LockSurface(surface, &pitch);
        // Clears by pitch, because a row may be longer than 64 * 4 bytes. Black is what the inside
        // and outside checks expect.
        std::memset(bits, 0, size_t(pitch) * 48);
        PR_UnlockSurface(surface);
        PR_SetDest(surface);

        R0NativeControl* control = Make(c.renderKind, c.path, 20, 10);
        EXPECT_EQ(Player(control), nullptr);
        R0RenderItemList* list = R0RenderItemListCreate(1);
        R0RenderItem* item = R0RenderItemListInsert(list, c.renderKind, 5, 6, 0, control, nullptr);
        R0RenderItemPlace(item, nullptr);
        R0RenderItemDraw(item, &item->matrix, nullptr);
        R0RenderItemListDestroy(list, false);

        // Locks again for each pixel and refreshes pitch through the capture. The copy avoids
        // reading the bytes through a pointer of another type.
        const auto pixel = [&](int32_t x, int32_t y) {
            uint32_t value = 0;
            const uint8_t* rows = PR_LockSurface(surface, &pitch);
            std::memcpy(&value, rows + y * pitch + x * 4, 4);
            PR_UnlockSurface(surface);
            return value;
        };
        // The frame spans (5, 6) to (25, 16).
        const struct {
            int32_t x, y;
            float grey;
        } points[] = {
            {15, 6, 0.3f}, {5, 11, 0.3f}, {15, 16, 0.9f}, {25, 11, 0.9f},
            {15, 7, 0.1f}, {6, 11, 0.1f}, {15, 15, 0.7f}, {24, 11, 0.7f},
        };
        // Going inwards, the top and left edges are 0.3 then 0.1, the bottom and right edges 0.9
        // then 0.7. Row 6 is the outer top line, row 7 the inner one.
        for (const auto& p : points)
            EXPECT_EQ(pixel(p.x, p.y), Grey(p.grey)) << p.x << "," << p.y;
        // The mask drops the top byte, which carries no colour in this format.
        EXPECT_EQ(pixel(15, 11) & 0xFFFFFF, 0u); // inside: untouched
        EXPECT_EQ(pixel(4, 5) & 0xFFFFFF, 0u);   // outside
    }
    // The surface must stop being the drawing target before it is freed.
    PR_SetDest(nullptr);
    PR_FreeSurface(surface);
}
