// The movie player on catalogue folders the tests write: which entries are
// shown and which files are deleted, the cover texture, the buttons, the
// media item's events, the quit countdown and the working folder.
#include "engine/graphics/u3d_movie_player.h"

#include "engine/graphics/r0_media_item.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_control_fake.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/r0_application.h"
#include "engine/util/fl_dir.h"
#include "engine/util/r0_location.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Type ids of the buttons.
enum : int32_t { kQuit = 1, kPlay = 2, kStop = 3, kPrevious = 4, kNext = 5, kSound = 6 };

// A player whose interface holds one plain item per button.
class TestPlayer : public U3DMoviePlayer {
  public:
    // The arguments are ignored and fixed values go to the base, with room for 16 items. The tests
    // call Init and never Open, so the buttons exist only once the player has opened itself. They
    // are added after the base call because GetInterface is used to reach the interface.
    int32_t Open(int32_t resourceId, int32_t channel, int32_t capacity) override {
        const int32_t result = U3DMoviePlayer::Open(-1, -1, 16);
        for (int32_t id : {kQuit, kPlay, kStop, kPrevious, kNext, kSound}) {
            auto* item = new UiItem(0);
            item->typeId = id;
            // Buttons start out taking the cursor, so a button that later reads as disabled was
            // switched off by the player.
            item->SetCursorInteractive(true);
            GetInterface()->Add(item);
        }
        return result;
    }
    UiItem* Button(int32_t id) { return GetInterface()->GetItem(id); }
    // Calls the handler directly, past cursor and enabled state. A disabled button can therefore
    // still be clicked, which the browsing test uses to check the limits at both ends of the
    // catalogue.
    void Click(int32_t id) { OnItemClicked(Button(id)); }
    // Enabled buttons take the cursor; disabled ones do not.
    bool Enabled(int32_t id) { return Button(id)->GetCursorInteractive(); }
};

// Global because MakeCover is a free function that cannot reach the fixture. SetUp empties it, so
// a test sees only its own covers.
std::vector<uint32_t> g_coverTextures; // the textures the cover items were made of

// Stands in for the application's icon factory. It uses the texture and the priority alone, so a
// position found on the cover item later was set by the player.
UiItem* MakeCover(uint32_t texture, uint32_t, uint32_t, int32_t priority, bool) {
    g_coverTextures.push_back(texture);
    return new UiItem(priority);
}

class MoviePlayerTest : public TextureDeviceTest {
  protected:
    // The fakes and the factory must be in place before a test calls Init. If the sandbox is not
    // ready, the assertion ends SetUp at once and the test body is not run, but TearDown still is.
    void SetUp() override {
        TextureDeviceTest::SetUp();
        ASSERT_TRUE(sandbox.Ready());
        HostClockReset(); // today is 1 January 2007
        HostControlReset();
        AxHostInit();
        g_coverTextures.clear();
        R0ApplicationServices services{};
        services.CreateIconItem = MakeCover;
        EngineSetApplicationServices(&services);
        sandbox.Tree().MakeDir("user/Movies");
    }
    // The player closes first, while the factory, the fake host and the texture device it may use
    // are still there. Close also runs after tests that already quit or whose last Init failed, so
    // it has to accept a player with nothing left open.
    void TearDown() override {
        player.Close(true);
        EngineSetApplicationServices(nullptr);
        HostControlReset();
        HostClockReset();
        TextureDeviceTest::TearDown();
    }
    // An ini file of the catalogue with the given lines of section "Data".
    void Entry(const std::string& name, const std::string& lines) {
        // Writing a name that is already there replaces that entry, which lets a test change the
        // date of a movie between two calls of Init.
        sandbox.Tree().WriteFile("user/Movies/" + name, "[Data]\n" + lines);
    }
    // A complete entry name.ini naming name.wmv and name.bmp.
    void Movie(const std::string& name, int32_t date, int32_t level = 0, bool files = true) {
        // The date is year, month and day as one decimal number, so 20061231 is the day before the
        // fake clock's today and has expired, while 20070101 is still valid. With files false only
        // the ini file is written, and movie and picture files from an earlier call stay as they
        // were.
        Entry(name + ".ini", "MovieName=" + name + ".wmv\nCoverName=" + name + ".bmp\nExpDate=" +
                                 std::to_string(date) + "\nLevel=" + std::to_string(level) + "\n");
        if (files) {
            sandbox.Tree().WriteFile("user/Movies/" + name + ".wmv", "movie");
            sandbox.Tree().WriteFile("user/Movies/" + name + ".bmp", "not a picture");
        }
    }
    bool Has(const std::string& name) { return sandbox.Tree().Exists("user/Movies/" + name); }
    // The defaults suit tests that are not about limits. Of the fixed numbers, 401 returns as the
    // x of the cover item, 10 and 20 as the corner of the movie window, and 329 as a window width
    // of 330, one more than passed.
    bool Init(uint32_t levelLimit = 10, uint32_t coverSize = 100, const char* folder = "Movies") {
        return player.Init(-1, R0_LOC_USERDATA_ID, UtString(folder), kQuit, kPlay, kStop, kPrevious,
                           kNext, 0x20C000C0, 401, 523, coverSize, 10, 20, 329, 259, kSound,
                           U3D_NO_SOUND, levelLimit);
    }
    // Keeps the catalogue's own order, so a comparison with a list checks the sorting as well as
    // the selection.
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < player.GetEntryCount(); ++i)
            names.push_back(NativeText(player.GetEntry(i)->movieName));
        return names;
    }
    // The working folder is shared by the whole process, so the player has to put it back after
    // use. The path starts as "x" so that a call which leaves it unwritten fails the length check.
    static void ExpectDefaultWorkingFolder() {
        uint32_t location = 0;
        UtString path("x");
        FlGetWorkingDir(&location, &path);
        EXPECT_EQ(location, R0_LOC_APPDIR_ID);
        EXPECT_EQ(UtStrGetLength(path.Buffer()), 0u);
    }
    // Declared before the player, so it is destroyed after it and the folders outlast the player.
    LocationSandbox sandbox;
    TestPlayer player;
};

} // namespace

TEST_F(MoviePlayerTest, ExpiredEntriesAreDeletedAndIncompleteOrForeignOnesAreLeftAlone) {
    Movie("old", 20061231);
    Movie("today", 20070101);
    Movie("later", 20071231, 3);
    // Incomplete, or naming files elsewhere, and expired: shown nowhere,
    // nothing deleted.
    Entry("nocover.ini", "MovieName=nocover.wmv\nExpDate=20000101\n");
    Entry("nomovie.ini", "CoverName=nomovie.bmp\nExpDate=20000101\n");
    Entry("nodate.ini", "MovieName=nodate.wmv\nCoverName=nodate.bmp\n");
    // These files exist so that a wrong deletion would show: the entries below name the first one
    // through a parent folder and a full path, and the second through a subfolder.
    sandbox.Tree().WriteFile("user/outside.wmv", "keep");
    sandbox.Tree().WriteFile("user/Movies/a/b", "keep");
    sandbox.Tree().WriteFile("user/Movies/nocover.wmv", "keep");
    Entry("up.ini", "MovieName=../outside.wmv\nCoverName=x.bmp\nExpDate=20000101\n");
    Entry("abs.ini", "MovieName=" + sandbox.Tree().At("user/outside.wmv") +
                         "\nCoverName=x.bmp\nExpDate=20000101\n");
    Entry("sub.ini", "MovieName=a/b\nCoverName=x.bmp\nExpDate=20000101\n");
    // Unlike the entries above it, this one is dated far in the future. It would be listed if a
    // name with a backslash were accepted, so it tests the listing where the others test the
    // deletion.
    Entry("back.ini", "MovieName=a\\b\nCoverName=x.bmp\nExpDate=20990101\n");

    ASSERT_TRUE(Init(3));
    // "later" was written after "today" but comes first, so the list does not follow the order of
    // writing.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"later.wmv", "today.wmv"}));
    for (const char* gone : {"old.ini", "old.wmv", "old.bmp"})
        EXPECT_FALSE(Has(gone)) << gone;
    for (const char* kept : {"today.ini", "today.wmv", "nocover.ini", "nocover.wmv", "nomovie.ini",
                             "nodate.ini", "up.ini", "abs.ini", "sub.ini", "back.ini", "a/b"})
        EXPECT_TRUE(Has(kept)) << kept;
    EXPECT_TRUE(sandbox.Tree().Exists("user/outside.wmv"));
    ExpectDefaultWorkingFolder();

    // The level limit: "Level" 3 is listed for 3, not for 2.
    ASSERT_TRUE(Init(2));
    // The second Init replaces the first list instead of adding to it.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"today.wmv"}));
}

TEST_F(MoviePlayerTest, TheCoverTextureDoublesFrom32UpToFourTimes) {
    Movie("today", 20070101);
    const struct {
        uint32_t size, side;
    } cases[] = {{100, 128}, {600, 512}, {32, 32}, {33, 64}, {0, 32}};
    // The side starts at 32 and doubles while it is below the wanted size, four times at most. A
    // size of 100 goes 32, 64, 128; 33 needs one step to 64; 600 stops at 512 although that is
    // smaller; 0 and 32 need no step.
    for (const auto& c : cases) {
        ASSERT_TRUE(Init(10, c.size));
        EXPECT_EQ(R0TextureGetWidth(player.GetCoverTexture()), c.side) << c.size;
        EXPECT_EQ(R0TextureGetHeight(player.GetCoverTexture()), c.side) << c.size;
    }
}

TEST_F(MoviePlayerTest, StartingShowsTheFirstCoverAndTheButtonsBrowseTheCatalogue) {
    Movie("a", 20070101);
    Movie("b", 20070101);
    // a's cover is a red picture; b's file is no picture at all.
    BmpPicture red;
    red.width = red.height = 4;
    // All bytes start at zero, then red and alpha of each four-byte pixel are set to 255, which
    // gives opaque red.
    red.rgba.assign(4 * 4 * 4, 0);
    for (size_t i = 0; i < red.rgba.size(); i += 4) {
        red.rgba[i] = 255;
        red.rgba[i + 3] = 255;
    }
    const std::vector<uint8_t> bytes = BmpFileWrite(red);
    sandbox.Tree().WriteFile("user/Movies/a.bmp", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(Init());
    player.Start();
    EXPECT_EQ(U3DMoviePlayer::GetCurrent(), &player);
    ASSERT_NE(player.GetCoverItem(), nullptr);
    // Comparing with a list of one shows that a single cover item was made, and from the player's
    // own texture.
    EXPECT_EQ(g_coverTextures, std::vector<uint32_t>{uint32_t(player.GetCoverTexture())});
    EXPECT_FALSE(player.GetCoverItem()->GetCursorInteractive());
    EXPECT_EQ(player.GetCoverItem()->x, 401);
    float colour[4] = {};
    // The picture is 4 by 4 and the texture 128 by 128, so red at (5, 5) means the picture was
    // spread beyond its own size and not just copied into the corner.
    ASSERT_EQ(R0TextureGetPixel(player.GetCoverTexture(), 5, 5, colour), 0);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 0.0f);
    EXPECT_FALSE(player.Enabled(kPrevious));
    EXPECT_TRUE(player.Enabled(kNext));
    EXPECT_TRUE(player.Enabled(kPlay));
    EXPECT_FALSE(player.Enabled(kStop));
    ExpectDefaultWorkingFolder();

    player.Click(kNext); // b: a missing picture gives a white cover
    EXPECT_EQ(NativeText(*player.GetCurrentMovieName()), "b.wmv");
    // Red is 1 in both a red and a white cover. Green tells them apart, which is why it is the
    // channel checked here.
    ASSERT_EQ(R0TextureGetPixel(player.GetCoverTexture(), 5, 5, colour), 0);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_TRUE(player.Enabled(kPrevious));
    EXPECT_FALSE(player.Enabled(kNext));
    // Next is disabled by now, but Click still reaches the handler, so the handler itself must
    // hold the index at 1.
    player.Click(kNext); // stays at the last
    EXPECT_EQ(player.GetCurrentIndex(), 1);
    // The first click goes from 1 to 0 and the second must stay there instead of reaching -1.
    player.Click(kPrevious);
    player.Click(kPrevious);
    EXPECT_EQ(player.GetCurrentIndex(), 0);
}

// With a single entry, index 0 is the first and the last at once, so both limits apply.
TEST_F(MoviePlayerTest, WithOneMovieBothPreviousAndNextAreDisabled) {
    Movie("only", 20070101);
    ASSERT_TRUE(Init());
    player.Start();
    EXPECT_FALSE(player.Enabled(kPrevious));
    EXPECT_FALSE(player.Enabled(kNext));
}

TEST_F(MoviePlayerTest, PlayingOpensTheMovieAndTheMediaEventsDriveTheButtons) {
    Movie("a", 20070101);
    ASSERT_TRUE(Init());
    player.Start();
    // Made after Start, so the exact comparison below covers only what is traced from the click on
    // Play onwards.
    TraceCapture trace;
    player.Click(kPlay);
    R0MediaItem* media = player.GetMediaItem();
    ASSERT_NE(media, nullptr);
    ASSERT_NE(media->player, nullptr);
    EXPECT_EQ(NativeText(media->filePath), sandbox.Tree().At("user/Movies/a.wmv"));
    HostControlWindowInfo window{};
    ASSERT_TRUE(HostControlGetWindowInfo(media->player->hostWindow, &window));
    EXPECT_EQ(window.x, 10);
    EXPECT_EQ(window.y, 20);
    EXPECT_EQ(window.width, 330);
    EXPECT_TRUE(player.Enabled(kStop));
    EXPECT_FALSE(player.Enabled(kPlay));
    EXPECT_FALSE(player.Enabled(kNext));
    ExpectDefaultWorkingFolder();
    // The host's events wait until they are pumped. The buttons were checked before this call and
    // so follow the click itself, while the playing state and its trace are checked once the event
    // has arrived.
    HostControlPumpEvents();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"Movie Playing!!\n"});

    player.Click(kStop); // the stop comes back as event 5: the window goes
    HostControlPumpEvents();
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(HostControlGetWindowInfo(media->player->hostWindow, &window));
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(player.Enabled(kPlay));
    EXPECT_FALSE(player.Enabled(kStop));

    player.Click(kPlay); // the same item again, shown
    HostControlPumpEvents();
    EXPECT_EQ(player.GetMediaItem(), media);
    ASSERT_TRUE(HostControlGetWindowInfo(media->player->hostWindow, &window));
    EXPECT_TRUE(window.visible);
    // Pauses the media player directly, without a button, so the trace can only come from the
    // event travelling back.
    AxMediaPlayerPause(media->player);
    HostControlPumpEvents();
    EXPECT_EQ(trace.Lines().back(), "Movie Paused!!\n");

    // Quit closes the movie.
    const uint64_t hostWindow = media->player->hostWindow;
    // The window handle was copied beforehand because the media item is gone after this click, and
    // the handle is still needed to ask the host whether the window went too.
    player.Click(kQuit);
    EXPECT_EQ(player.GetMediaItem(), nullptr);
    EXPECT_EQ(player.GetCoverItem(), nullptr);
    EXPECT_FALSE(HostControlGetWindowInfo(hostWindow, &window));
    EXPECT_EQ(U3DMoviePlayer::GetCurrent(), nullptr);
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(MoviePlayerTest, AfterQuitTheSecondQueryAnswersTrue) {
    Movie("a", 20070101);
    ASSERT_TRUE(Init());
    player.Start();
    // A query before the quit must not count. If it did, the first query after the click would
    // already answer true.
    EXPECT_FALSE(player.QuitPending());
    player.Click(kQuit);
    EXPECT_FALSE(player.QuitPending());
    EXPECT_TRUE(player.QuitPending());
    EXPECT_FALSE(player.QuitPending()); // counted again from the start
}

TEST_F(MoviePlayerTest, AnEmptyCatalogueFailsButAStartedPlayerStillQuits) {
    Movie("a", 20070101);
    ASSERT_TRUE(Init());
    // Only the ini file is rewritten, now with yesterday's date. The other entry is still valid
    // but its level 9 is above the limit of 2, so the two drop out for different reasons and the
    // list is empty.
    Movie("a", 20061231, 0, false); // now expired: its files go
    Movie("high", 20071231, 9);
    EXPECT_FALSE(Init(2));
    EXPECT_EQ(player.GetEntryCount(), 0);
    EXPECT_FALSE(Has("a.ini"));
    player.Start();
    EXPECT_EQ(player.GetCurrentMovieName(), nullptr);
    // With no current entry Play must do nothing, so no media item appears.
    player.Click(kPlay);
    EXPECT_EQ(player.GetMediaItem(), nullptr);
    EXPECT_FALSE(player.Enabled(kNext));
    player.Click(kQuit);
    EXPECT_FALSE(player.QuitPending());
    EXPECT_TRUE(player.QuitPending());
    ExpectDefaultWorkingFolder();

    EXPECT_FALSE(Init(10, 100, "Missing")); // no such folder
    ExpectDefaultWorkingFolder();
}

TEST_F(MoviePlayerTest, AtMost128EntriesAreKept) {
    // The names run from m1000 to m1129. Adding 1000 gives them equal length, so sorting by name
    // matches sorting by number, and the entry at index 127 is m1127 with the last two left out.
    for (int32_t i = 0; i < 130; ++i)
        Movie("m" + std::to_string(1000 + i), 20070101, 0, false);
    ASSERT_TRUE(Init());
    EXPECT_EQ(player.GetEntryCount(), U3D_MOVIE_MAX_ENTRIES);
    EXPECT_EQ(NativeText(player.GetEntry(127)->movieName), "m1127.wmv");
}

// The screens' own item from a picture file of the working folder (as the
// movie player's cover, an image file).
TEST_F(MoviePlayerTest, AScreenMakesAnItemFromAPictureOfTheWorkingFolder) {
    BmpPicture picture;
    picture.width = picture.height = 2;
    picture.rgba.assign(2 * 2 * 4, 255);
    const std::vector<uint8_t> bytes = BmpFileWrite(picture);
    sandbox.Tree().WriteFile("user/Movies/icon.bmp", std::string(bytes.begin(), bytes.end()));
    U3DInterface screen;
    ASSERT_EQ(screen.Open(-1, -1, 4), 0);
    const UtString folder("Movies");
    // The picture is named without a folder, so the working folder has to be set before the item
    // is made.
    ASSERT_EQ(FlSetWorkingDir(R0_LOC_USERDATA_ID, &folder), 0);
    UiItem* item = screen.CreateItemFromFile("icon.bmp", 0x20C000C0, 64, 3, U3D_NO_SOUND, true);
    // A missing file gives no item and does not reach the factory either, as the single recorded
    // texture below confirms.
    EXPECT_EQ(screen.CreateItemFromFile("missing.bmp", 0x20C000C0, 64, 3, U3D_NO_SOUND, true),
              nullptr);
    // Reset before the next assertion, which would otherwise leave the test early with the working
    // folder still changed for later tests.
    FlResetWorkingDir();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetInterface(), screen.GetInterface());
    ASSERT_EQ(g_coverTextures.size(), 1u);
    EXPECT_NE(g_coverTextures[0], 0u);
    EXPECT_EQ(R0TextureFind("icon.bmp"), 0); // released again once the item was made
    screen.Close(true);
}
