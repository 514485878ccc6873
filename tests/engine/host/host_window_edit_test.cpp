/*
 * Checks the fake edit control as a child window, through the messages it receives and those it
 * sends to its parent. The fixture builds one parent whose procedure logs its messages; tests add
 * an edit and may put a logging procedure in front of the class's own. Tests then send messages,
 * type or move the focus, and compare the logs with the text, style and flags the fake reports.
 * The logs are globals because window procedures are plain functions, so the fixture clears them
 * before each test.
 */
#include "engine/host/host_window_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// What the parent window was sent.
std::vector<HostMessage> g_parentLog;

int64_t ParentProc(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam) {
    g_parentLog.push_back({window, message, wParam, lParam});
    // Stands for the brush the parent picks; the paint test expects the edit to keep this value.
    if (message == HOST_WM_CTLCOLOREDIT)
        return 0x4242;
    return 0;
}

// A subclassing procedure that counts what it sees and passes it on.
HostWindowProc g_classProc = nullptr;
std::vector<uint32_t> g_subclassLog;
uint32_t g_addedFlags = 0;

// Forwards through g_classProc, so a test must store the result of HostWindowSetProc there before
// the edit gets its next message.
int64_t SubclassProc(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam) {
    g_subclassLog.push_back(message);
    // lParam carries a pointer to the sender's structure, so flags added here reach the class and
    // the sender. They are added only when the window is being hidden; a show passes through
    // unchanged.
    if (message == HOST_WM_WINDOWPOSCHANGING) {
        auto* pos = reinterpret_cast<HostWindowPos*>(intptr_t(lParam));
        if (pos->flags & HOST_SWP_HIDEWINDOW)
            pos->flags |= g_addedFlags;
    }
    return HostWindowCallProc(g_classProc, window, message, wParam, lParam);
}

class HostWindowEditTest : public ::testing::Test {
  protected:
    // Reset removes earlier windows and classes, so the parent class has to be registered again
    // each time before a parent can be created.
    void SetUp() override {
        HostWindowReset();
        g_parentLog.clear();
        g_subclassLog.clear();
        g_addedFlags = 0;
        HostWindowClass parentClass{"Parent", ParentProc, 0, 0, 0, 0};
        ASSERT_EQ(HostWindowRegisterClass(parentClass), 0);
        parent_ = HostWindowCreate("Parent", "main", HOST_WS_POPUP, 0, 0, 0, 640, 480, 0);
        ASSERT_NE(parent_, 0u);
    }
    void TearDown() override { HostWindowReset(); }

    // The edit has id 100 and covers 10,20 to 110,50 in the parent; several tests rely on these
    // numbers. It starts hidden, and wide selects whether its text messages carry char16_t or
    // 8-bit strings.
    HostWindow MakeEdit(uint32_t style, bool wide = false,
                        const char* className = HOST_EDIT_CLASS) {
        return HostWindowCreateChild(className, HOST_WS_CLIPSIBLINGS | style, 10, 20, 100, 30,
                                     parent_, 100, wide);
    }

    std::vector<HostMessage> ParentMessages(uint32_t message) const {
        std::vector<HostMessage> out;
        for (const HostMessage& m : g_parentLog)
            if (m.message == message)
                out.push_back(m);
        return out;
    }

    HostWindow parent_ = 0;
};

TEST_F(HostWindowEditTest, ChildKeepsIdStylePlaceAndWideness) {
    const HostWindow edit = MakeEdit(HOST_ES_MULTILINE | HOST_ES_RIGHT, true);
    ASSERT_NE(edit, 0u);
    HostWindowInfo info;
    ASSERT_TRUE(HostWindowGetInfo(edit, &info));
    EXPECT_EQ(info.className, HOST_EDIT_CLASS);
    EXPECT_EQ(info.parent, parent_);
    EXPECT_EQ(info.id, 100);
    EXPECT_TRUE(info.wide);
    const uint32_t wanted = uint32_t(HOST_WS_CHILD) | HOST_ES_MULTILINE | HOST_ES_RIGHT;
    // Only the wanted bits are compared, since MakeEdit adds HOST_WS_CLIPSIBLINGS as well.
    // HOST_WS_CHILD was never passed in; HostWindowCreateChild supplies it.
    EXPECT_EQ(info.style & wanted, wanted);
    EXPECT_EQ(info.windowRect.left, 10);
    EXPECT_EQ(info.windowRect.bottom, 50);
    EXPECT_FALSE(info.visible);
}

TEST_F(HostWindowEditTest, SystemClassSurvivesResetAndCopiesUnderAnotherName) {
    // This second reset also drops the fixture's parent, which is why its class and window are
    // made again below. The edit class is still found without being registered.
    HostWindowReset();
    const HostWindowClass* system = HostWindowFindClass(HOST_EDIT_CLASS);
    ASSERT_NE(system, nullptr);
    // The copy keeps the procedure of the system class, so a window of the new class still behaves
    // as an edit and HostEditGetText can read it.
    HostWindowClass copy = *system;
    copy.name = "WideEdit";
    ASSERT_EQ(HostWindowRegisterClass(copy), 0);
    HostWindowClass parentClass{"Parent", ParentProc, 0, 0, 0, 0};
    ASSERT_EQ(HostWindowRegisterClass(parentClass), 0);
    parent_ = HostWindowCreate("Parent", "main", HOST_WS_POPUP, 0, 0, 0, 640, 480, 0);
    const HostWindow edit = MakeEdit(0, true, "WideEdit");
    ASSERT_NE(edit, 0u);
    HostWindowSend(edit, HOST_WM_SETTEXT, 0, int64_t(intptr_t(u"abc")));
    EXPECT_EQ(HostEditGetText(edit), u"abc");
}

TEST_F(HostWindowEditTest, EightBitTextIsBoundedByTheBuffer) {
    const HostWindow edit = MakeEdit(0);
    HostWindowSend(edit, HOST_WM_SETTEXT, 0, int64_t(intptr_t("caf\xE9 au lait")));
    EXPECT_EQ(HostEditGetText(edit), u"caf\u00E9 au lait");
    EXPECT_EQ(HostWindowSend(edit, HOST_WM_GETTEXTLENGTH, 0, 0), 12);
    char buffer[6];
    // Filled with 'x' so that the string comparison passes only if the call writes the terminator
    // itself. Of the 6 bytes, 5 hold text and the last the zero.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(HostWindowSend(edit, HOST_WM_GETTEXT, sizeof buffer, int64_t(intptr_t(buffer))), 5);
    EXPECT_STREQ(buffer, "caf\xE9 ");
    // Setting text is no change the parent hears of.
    EXPECT_TRUE(ParentMessages(HOST_WM_COMMAND).empty());
}

TEST_F(HostWindowEditTest, TypedTextFollowsTheStyles) {
    struct Case {
        uint32_t style;
        const char16_t* typed;
        const char16_t* stored;
        const char16_t* shown;
        size_t changes;
    };
    // The last column counts change notices, one for each key that altered the text. "1a2-" gives
    // 2, as the letter and the dash are refused; "ab\b\t\r" gives 3, as the backspace is a change
    // but Tab and Enter are not.
    const Case cases[] = {
        {0, u"Ab1", u"Ab1", u"Ab1", 3},
        {HOST_ES_UPPERCASE, u"ab\u00E9", u"AB\u00C9", u"AB\u00C9", 3},
        {HOST_ES_LOWERCASE, u"AB", u"ab", u"ab", 2},
        {HOST_ES_NUMBER, u"1a2-", u"12", u"12", 2},
        {HOST_ES_PASSWORD, u"pw", u"pw", u"**", 2},
        {0, u"ab\b\t\r", u"a", u"a", 3}, // backspace edits; Tab and Enter type nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        g_parentLog.clear();
        const HostWindow edit = MakeEdit(c.style);
        // Typing goes to the focus window, so the new edit must have the focus first.
        ASSERT_TRUE(HostWindowSetFocus(edit));
        ASSERT_TRUE(HostWindowType(c.typed));
        EXPECT_EQ(HostEditGetText(edit), c.stored);
        EXPECT_EQ(HostEditGetShownText(edit), c.shown);
        const std::vector<HostMessage> changes = ParentMessages(HOST_WM_COMMAND);
        ASSERT_EQ(changes.size(), c.changes);
        // The notice code sits in the upper 16 bits of wParam and the control id, 100, in the
        // lower; lParam is the edit's handle.
        EXPECT_EQ(changes[0].wParam, uint64_t(HOST_EN_CHANGE) << 16 | 100);
        EXPECT_EQ(changes[0].lParam, int64_t(edit));
        HostWindowDestroy(edit);
    }
}

TEST_F(HostWindowEditTest, FocusMovesWithKillAndSetFocus) {
    const HostWindow edit = MakeEdit(0);
    g_classProc = HostWindowSetProc(edit, SubclassProc);
    ASSERT_TRUE(HostWindowSetFocus(parent_));
    // Drops what the parent logged while it was created and given the focus, so the exact count
    // below covers only the move to the edit.
    g_parentLog.clear();
    ASSERT_TRUE(HostWindowSetFocus(edit));
    ASSERT_EQ(g_parentLog.size(), 1u);
    EXPECT_EQ(g_parentLog[0].message, HOST_WM_KILLFOCUS);
    // The window losing the focus is told which window gets it.
    EXPECT_EQ(g_parentLog[0].wParam, edit);
    EXPECT_EQ(g_subclassLog, std::vector<uint32_t>{HOST_WM_SETFOCUS});
    EXPECT_EQ(HostWindowGetFocus(), edit);
    // The same focus again sends nothing.
    ASSERT_TRUE(HostWindowSetFocus(edit));
    EXPECT_EQ(g_subclassLog.size(), 1u);
    // Destroying the focus window tells it first.
    g_subclassLog.clear();
    HostWindowDestroy(edit);
    // The order matters: the edit hears of the lost focus while it still exists, and only then of
    // its destruction.
    EXPECT_EQ(g_subclassLog, (std::vector<uint32_t>{HOST_WM_KILLFOCUS, HOST_WM_DESTROY}));
    EXPECT_EQ(HostWindowGetFocus(), 0u);
}

TEST_F(HostWindowEditTest, SubclassSeesKeysAndPassesThemToTheClass) {
    const HostWindow edit = MakeEdit(0);
    g_classProc = HostWindowSetProc(edit, SubclassProc);
    EXPECT_EQ(g_classProc, HostWindowFindClass(HOST_EDIT_CLASS)->proc);
    // A second replacement hands back the first.
    EXPECT_EQ(HostWindowSetProc(edit, SubclassProc), &SubclassProc);
    HostWindowSetFocus(edit);
    g_subclassLog.clear();
    HostWindowPressKey(HOST_VK_ESCAPE);
    HostWindowType(u"x");
    // Pressing a key sends only the key message and typing sends only the character, so Escape
    // leaves the text alone and "x" arrives without a key press.
    EXPECT_EQ(g_subclassLog, (std::vector<uint32_t>{HOST_WM_KEYDOWN, HOST_WM_CHAR}));
    EXPECT_EQ(HostEditGetText(edit), u"x");
    EXPECT_EQ(HostWindowSetProc(0x1234, SubclassProc), nullptr);
    // Neither an unknown window nor a null procedure is accepted; both calls return null.
    EXPECT_EQ(HostWindowSetProc(edit, nullptr), nullptr);
}

TEST_F(HostWindowEditTest, HidingSendsThePositionChangeAndKeepsAddedFlags) {
    const HostWindow edit = MakeEdit(0);
    g_classProc = HostWindowSetProc(edit, SubclassProc);
    g_addedFlags = HOST_SWP_NOREDRAW;
    // The edit is created hidden, so it has to be shown before hiding it can be a change. The
    // added flag is already set here, yet the show reports only its own flag.
    HostWindowShow(edit, HOST_SW_SHOWNORMAL);
    HostWindowInfo info;
    HostWindowGetInfo(edit, &info);
    EXPECT_EQ(info.positionFlags, uint32_t(HOST_SWP_SHOWWINDOW));
    HostWindowShow(edit, HOST_SW_HIDE);
    HostWindowGetInfo(edit, &info);
    // The flags kept are those left after the procedure ran, the hide flag plus the one
    // SubclassProc put in.
    EXPECT_EQ(info.positionFlags, uint32_t(HOST_SWP_HIDEWINDOW) | uint32_t(HOST_SWP_NOREDRAW));
    EXPECT_FALSE(info.visible);
    // Hiding a hidden window changes nothing and sends nothing.
    g_subclassLog.clear();
    HostWindowShow(edit, HOST_SW_HIDE);
    EXPECT_TRUE(g_subclassLog.empty());
}

TEST_F(HostWindowEditTest, PaintErasesAndAsksTheParentForColours) {
    const HostWindow edit = MakeEdit(0);
    g_classProc = HostWindowSetProc(edit, SubclassProc);
    HostWindowSend(edit, HOST_WM_PAINT, 0, 0);
    // The class answers the forwarded paint by sending the erase message back through the replaced
    // procedure, so the log holds both.
    EXPECT_EQ(g_subclassLog, (std::vector<uint32_t>{HOST_WM_PAINT, HOST_WM_ERASEBKGND}));
    const std::vector<HostMessage> requests = ParentMessages(HOST_WM_CTLCOLOREDIT);
    ASSERT_EQ(requests.size(), 1u);
    // The parent gets the edit's drawing context in wParam and its handle in lParam, and what it
    // returns is kept as the last brush.
    EXPECT_EQ(requests[0].wParam, HostWindowGetDc(edit));
    EXPECT_EQ(requests[0].lParam, int64_t(edit));
    EXPECT_EQ(HostEditGetLastBrush(edit), 0x4242u);
}

TEST_F(HostWindowEditTest, FontIsKept) {
    const HostWindow edit = MakeEdit(0);
    // Zero means that no font has been set yet.
    EXPECT_EQ(HostWindowSend(edit, HOST_WM_GETFONT, 0, 0), 0);
    HostWindowSend(edit, HOST_WM_SETFONT, 0x5151, 1);
    EXPECT_EQ(HostWindowSend(edit, HOST_WM_GETFONT, 0, 0), 0x5151);
    EXPECT_EQ(HostEditGetFont(edit), 0x5151u);
}

TEST_F(HostWindowEditTest, WideTextTradesThroughLocalBuffers) {
    const HostWindow narrow = MakeEdit(0);
    // Only a wide edit hands out its buffer; an 8-bit one answers 0.
    EXPECT_EQ(HostWindowSend(narrow, HOST_EM_GETHANDLE, 0, 0), 0);

    const HostWindow edit = MakeEdit(0, true);
    HostWindowSetFocus(edit);
    HostWindowType(u"h\u00E9");
    const HostLocal handed = HostLocal(HostWindowSend(edit, HOST_EM_GETHANDLE, 0, 0));
    ASSERT_NE(handed, 0u);
    const auto* units = static_cast<const char16_t*>(HostLocalLock(handed));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(std::u16string(units), u"h\u00E9");
    EXPECT_TRUE(HostLocalUnlock(handed));
    // One lock was taken, so the first unlock succeeds and a second has nothing left to release.
    EXPECT_FALSE(HostLocalUnlock(handed));
    // Typing goes on in the same buffer.
    HostWindowType(u"!");
    // The old handle shows the new character, so it names the live buffer of the edit and not a
    // copy. It is locked again because the earlier pointer holds only while locked.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(HostLocalLock(handed))), u"h\u00E9!");
    HostLocalUnlock(handed);

    // The caller frees the old buffer and hands over a new one.
    EXPECT_TRUE(HostLocalFree(handed));
    EXPECT_FALSE(HostLocalFree(handed));
    // 8 bytes are four char16_t units. Two take the letters, and zero-filling leaves the
    // terminator behind them.
    const HostLocal fresh = HostLocalAlloc(HOST_LMEM_MOVEABLE | HOST_LMEM_ZEROINIT, 8);
    ASSERT_NE(fresh, 0u);
    EXPECT_EQ(HostLocalSize(fresh), 8u);
    auto* out = static_cast<char16_t*>(HostLocalLock(fresh));
    out[0] = u'o';
    out[1] = u'k';
    HostLocalUnlock(fresh);
    HostWindowSend(edit, HOST_EM_SETHANDLE, fresh, 0);
    EXPECT_EQ(HostEditGetText(edit), u"ok");
    EXPECT_EQ(HostWindowSend(edit, HOST_EM_GETHANDLE, 0, 0), int64_t(fresh));
    // The window frees the buffer it has when it goes.
    EXPECT_EQ(HostLocalLiveCount(), 1u);
    HostWindowDestroy(edit);
    EXPECT_EQ(HostLocalLiveCount(), 0u);
}
} // namespace
