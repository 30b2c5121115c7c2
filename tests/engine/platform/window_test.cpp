/*
 * Tests the window layer's message handling by injecting input and comparing the messages that
 * reach a window procedure. Injected events wait in a queue until Pump translates and dispatches
 * them; record_proc then logs each one in g_seen and passes it on to the default procedure. Tests
 * pick the kinds they care about out of that log. Held buttons and modifiers, the queue and the
 * log outlive a single window, so the fixture empties queue and log around each test. The last
 * test covers message boxes and their hook.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/platform/message_box.h"
#include "engine/platform/window.h"

namespace {
// One delivered message. The window is not recorded, so equal messages to two windows look the
// same.
struct Seen {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const Seen& o) const {
    return message == o.message && wParam == o.wParam && lParam == o.lParam;
  }
};
std::vector<Seen> g_seen;
bool g_createdInside = false;

// Logs first and then calls the default procedure, so that default actions such as closing the
// window on SC_CLOSE still take place.
intptr_t record_proc(OsWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  g_seen.push_back({msg, wp, lp});
  if (msg == WM_CREATE) g_createdInside = true;
  return os_def_window_proc(w, msg, wp, lp);
}

// Lets gtest print a mismatch in hex, where the packed fields of lParam can be read.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << std::hex << "{msg 0x" << s.message << ", w 0x" << s.wParam << ", l 0x"
            << s.lParam << "}";
}

class WindowMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // This runs before every test in the same process, so registering a name again with the same
    // procedure has to succeed.
    ASSERT_TRUE(os_register_class("TestRecord", record_proc, CS_HREDRAW | CS_VREDRAW));
    ASSERT_TRUE(os_register_class("TestRecordDbl", record_proc, CS_DBLCLKS));
    g_seen.clear();
    g_createdInside = false;
    win_ = os_create_window(0, "TestRecord", "T", WS_POPUP, 0, 0, 640, 480, nullptr);
    ASSERT_NE(win_, nullptr);
    // Throws away what creation logged, so a test sees only the messages it causes.
    Drain();
  }
  void TearDown() override {
    // Some tests close the window themselves. The Drain after this keeps leftover messages from
    // reaching the next test.
    if (os_is_window(win_)) os_destroy_window(win_);
    Drain();
  }
  // Delivers everything waiting, translating as the game's loop does.
  void Pump() {
    OsMessage m;
    while (os_peek_message(&m, true)) {
      // Translation must come before dispatch: it is what adds the character message that belongs
      // to a key.
      os_translate_message(&m);
      os_dispatch_message(&m);
    }
  }
  void Drain() {
    Pump();
    g_seen.clear();
  }
  // Filters the log and keeps the order of delivery. A kind named twice in the list would return
  // its messages twice.
  std::vector<Seen> Only(std::initializer_list<uint32_t> kinds) {
    std::vector<Seen> out;
    for (const Seen& s : g_seen)
      for (uint32_t k : kinds)
        if (s.message == k) out.push_back(s);
    return out;
  }
  OsWindow win_ = nullptr;
};

// The two top bits of a key release: the key was down before, and it is now going up. The cast
// through int32_t extends the sign, so where intptr_t has 64 bits the value is 0xFFFFFFFFC0000000.
constexpr intptr_t kUp = static_cast<intptr_t>(static_cast<int32_t>(0xC0000000u));

TEST_F(WindowMessages, CreationDeliversTheFirstMessageBeforeItReturns) {
  // SetUp has already created a window and set the flag, so it must be cleared for this check to
  // mean anything.
  g_createdInside = false;
  // The class was registered as TestRecord; class names are matched without regard to case.
  OsWindow w = os_create_window(0, "testrecord", "x", WS_POPUP, 0, 0, 10, 10, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(g_createdInside);
  EXPECT_EQ(os_create_window(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr), nullptr);
  // A second class of the same name with another procedure is refused.
  EXPECT_FALSE(os_register_class("TestRecord",
                                 [](OsWindow, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; },
                                 0));
  os_destroy_window(w);
}

TEST_F(WindowMessages, ShowingActivatesOnceAndFocusChangesFollow) {
  os_show_window(win_, SW_SHOW);
  // Delivered at once, not queued: a headless driver never reports focus.
  EXPECT_EQ(Only({WM_ACTIVATEAPP}), (std::vector<Seen>{{WM_ACTIVATEAPP, 1, 0}}));
  // The window is already active, so neither a second show nor a report of gained focus may send
  // the message again.
  os_show_window(win_, SW_SHOW);
  os_inject_focus(win_, true);
  Pump();
  EXPECT_EQ(Only({WM_ACTIVATEAPP}).size(), 1u);
  os_inject_focus(win_, false);
  os_inject_focus(win_, true);
  Pump();
  EXPECT_EQ(Only({WM_ACTIVATEAPP}),
            (std::vector<Seen>{{WM_ACTIVATEAPP, 1, 0}, {WM_ACTIVATEAPP, 0, 0}, {WM_ACTIVATEAPP, 1, 0}}));
}

TEST_F(WindowMessages, KeysCarryVirtualKeyScanCodeAndExtendedFlag) {
  struct Case {
    int key;
    uint32_t mods;
    bool down;
    bool repeat;
    // lParam packs the repeat count in the low 16 bits, the scan code above it, then the flags:
    // bit 24 extended key, bit 29 Alt held, bit 30 already down. A repeated Space is 0x40390001:
    // bit 30, scan code 0x39, count 1. F10 is a system key even without Alt, and so is the release
    // of Alt itself.
    Seen want;
  } cases[] = {
      {OSKEY_ESCAPE, 0, true, false, {WM_KEYDOWN, VK_ESCAPE, 0x00010001}},
      {OSKEY_ESCAPE, 0, false, false, {WM_KEYUP, VK_ESCAPE, kUp | 0x00010001}},
      {OSKEY_UP, 0, true, false, {WM_KEYDOWN, VK_UP, 0x01480001}},
      {OSKEY_LEFT, 0, true, false, {WM_KEYDOWN, VK_LEFT, 0x014B0001}},
      {OSKEY_RIGHT, 0, true, false, {WM_KEYDOWN, VK_RIGHT, 0x014D0001}},
      {OSKEY_DOWN, 0, true, false, {WM_KEYDOWN, VK_DOWN, 0x01500001}},
      {OSKEY_RCTRL, OSMOD_CTRL, true, false, {WM_KEYDOWN, VK_CONTROL, 0x011D0001}},
      {OSKEY_LCTRL, OSMOD_CTRL, true, false, {WM_KEYDOWN, VK_CONTROL, 0x001D0001}},
      {OSKEY_KP_MULTIPLY, 0, true, false, {WM_KEYDOWN, VK_MULTIPLY, 0x00370001}},
      {OSKEY_KP_ENTER, 0, true, false, {WM_KEYDOWN, VK_RETURN, 0x011C0001}},
      {OSKEY_SPACE, 0, true, true, {WM_KEYDOWN, VK_SPACE, 0x40390001}},
      {OSKEY_F1, 0, true, false, {WM_KEYDOWN, VK_F1, 0x003B0001}},
      {OSKEY_F11, 0, true, false, {WM_KEYDOWN, 0x7A, 0x00570001}},
      {OSKEY_PAUSE, 0, true, false, {WM_KEYDOWN, VK_PAUSE, 0x00450001}},
      {OSKEY_F10, 0, true, false, {WM_SYSKEYDOWN, VK_F10, 0x00440001}},
      {OSKEY_F4, OSMOD_ALT, true, false, {WM_SYSKEYDOWN, VK_F4, 0x203E0001}},
      {OSKEY_LALT, OSMOD_ALT, true, false, {WM_SYSKEYDOWN, VK_MENU, 0x20380001}},
      {OSKEY_LALT, 0, false, false, {WM_SYSKEYUP, VK_MENU, kUp | 0x00380001}},
      // Ctrl+Alt is AltGr: an ordinary key.
      {OSKEY_A, OSMOD_ALT | OSMOD_CTRL, true, false, {WM_KEYDOWN, 'A', 0x201E0001}},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    os_inject_key(win_, c.key, c.down, c.mods, c.repeat);
    Pump();
    // Filtering leaves out any character messages that Pump's translation adds to the keys.
    auto keys = Only({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
    ASSERT_EQ(keys.size(), 1u) << c.key;
    EXPECT_EQ(keys[0], c.want) << "key " << c.key;
  }
}

TEST_F(WindowMessages, CharactersComeFromTextAndFromTranslatedKeys) {
  os_inject_text(win_, "a");
  // "資" arrives as its two Big5 bytes.
  os_inject_text(win_, "\xe8\xb3\x87");
  Pump();
  // Characters that come from text have no key behind them, so their lParam is just the count of
  // 1.
  EXPECT_EQ(Only({WM_CHAR}),
            (std::vector<Seen>{{WM_CHAR, 'a', 1}, {WM_CHAR, 0xB8, 1}, {WM_CHAR, 0xEA, 1}}));
  g_seen.clear();
  // No text is injected for Return; its character comes from translation and carries the key's own
  // lParam.
  os_inject_key(win_, OSKEY_RETURN, true, 0);
  Pump();
  // The character follows its key at once.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, static_cast<uint32_t>(WM_KEYDOWN));
  EXPECT_EQ(g_seen[1], (Seen{WM_CHAR, 13, 0x001C0001}));
  g_seen.clear();
  // While Alt is held, translation yields a WM_SYSCHAR, and the text that arrives beside it must
  // not add a WM_CHAR.
  os_inject_key(win_, OSKEY_A, true, OSMOD_ALT);
  os_inject_text(win_, "a");  // what a desktop may send beside Alt+A
  Pump();
  EXPECT_EQ(Only({WM_CHAR}).size(), 0u);
  EXPECT_EQ(Only({WM_SYSCHAR}), (std::vector<Seen>{{WM_SYSCHAR, 'a', 0x201E0001}}));
  os_inject_key(win_, OSKEY_A, false, 0);
  Pump();
}

// lParam holds y in the high half and x in the low half: 0x0014000A is x 10, y 20. wParam is the
// state after the event, so a press includes its own button and a release no longer does. Buttons
// are numbered 1 left, 2 middle, 3 right.
TEST_F(WindowMessages, MouseMessagesCarryButtonsModifiersAndPosition) {
  os_inject_mouse_move(win_, 10, 20);
  os_inject_mouse_button(win_, 1, true, 11, 21);
  // The mouse calls take no modifiers; MK_SHIFT can only come from this key event.
  os_inject_key(win_, OSKEY_LSHIFT, true, OSMOD_SHIFT);
  os_inject_mouse_button(win_, 3, true, 12, 22);
  os_inject_mouse_button(win_, 1, false, 13, 23);
  os_inject_key(win_, OSKEY_LSHIFT, false, 0);
  os_inject_mouse_button(win_, 3, false, 14, 24);
  os_inject_mouse_button(win_, 2, true, 15, 25);
  os_inject_mouse_button(win_, 2, false, 15, 25);
  os_inject_mouse_move(win_, 639, 479);
  // Everything is delivered after Shift and the buttons are up again, so each message must carry
  // the state from when it was injected.
  Pump();
  std::vector<Seen> want = {
      {WM_MOUSEMOVE, 0, 0x0014000A},
      {WM_LBUTTONDOWN, MK_LBUTTON, 0x0015000B},
      {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_SHIFT, 0x0016000C},
      {WM_LBUTTONUP, MK_RBUTTON | MK_SHIFT, 0x0017000D},
      {WM_RBUTTONUP, 0, 0x0018000E},
      {WM_MBUTTONDOWN, MK_MBUTTON, 0x0019000F},
      {WM_MBUTTONUP, 0, 0x0019000F},
      {WM_MOUSEMOVE, 0, 0x01DF027F},
  };
  EXPECT_EQ(Only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                  WM_MBUTTONDOWN, WM_MBUTTONUP}),
            want);
}

// A program that closes its last window with a button or Shift held gets no
// release; a window made afterwards starts with nothing held.
TEST_F(WindowMessages, ANewWindowAfterTheLastClosedStartsWithNothingHeld) {
  os_inject_mouse_button(win_, 1, true, 11, 21);
  os_inject_key(win_, OSKEY_LSHIFT, true, OSMOD_SHIFT);
  Pump();
  // This is the only open window, so closing it must also clear the held button and Shift.
  os_destroy_window(win_);
  Drain();
  win_ = os_create_window(0, "TestRecord", "T", WS_POPUP, 0, 0, 640, 480, nullptr);
  ASSERT_NE(win_, nullptr);
  Drain();
  os_inject_mouse_move(win_, 10, 20);
  Pump();
  EXPECT_EQ(Only({WM_MOUSEMOVE}), (std::vector<Seen>{{WM_MOUSEMOVE, 0, 0x0014000A}}));
}

TEST_F(WindowMessages, DoubleClicksOnlyForClassesThatAskForThem) {
  // The last argument is the click count. Without CS_DBLCLKS the second click of a pair arrives as
  // an ordinary press.
  os_inject_mouse_button(win_, 1, true, 1, 1, 2);
  os_inject_mouse_button(win_, 1, false, 1, 1, 2);
  Pump();
  EXPECT_EQ(Only({WM_LBUTTONDBLCLK}).size(), 0u);
  EXPECT_EQ(Only({WM_LBUTTONDOWN}).size(), 1u);

  OsWindow dbl = os_create_window(0, "TestRecordDbl", "d", WS_POPUP, 0, 0, 10, 10, nullptr);
  ASSERT_NE(dbl, nullptr);
  Drain();
  os_inject_mouse_button(dbl, 1, true, 1, 1, 2);
  Pump();
  EXPECT_EQ(Only({WM_LBUTTONDBLCLK}).size(), 1u);
  os_inject_mouse_button(dbl, 1, false, 1, 1, 2);
  os_destroy_window(dbl);
}

TEST_F(WindowMessages, CloseIsTheSystemCloseCommandAndTheDefaultCarriesItOut) {
  os_inject_mouse_move(win_, 5, 6);
  os_inject_mouse_leave(win_);
  os_inject_close(win_);
  Pump();
  // The leave message repeats the last position inside the window: x 5, y 6 gives 0x00060005.
  EXPECT_EQ(Only({WM_NCMOUSEMOVE}), (std::vector<Seen>{{WM_NCMOUSEMOVE, 0, 0x00060005}}));
  // The recording procedure hands it to the default, which closes the window.
  auto cmds = Only({WM_SYSCOMMAND, WM_DESTROY});
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], (Seen{WM_SYSCOMMAND, SC_CLOSE, 0}));
  EXPECT_EQ(cmds[1].message, static_cast<uint32_t>(WM_DESTROY));
  EXPECT_FALSE(os_is_window(win_));
  // Messages for a closed window go nowhere.
  g_seen.clear();
  os_post_message(win_, WM_KEYDOWN, 1, 1);
  EXPECT_EQ(os_send_message(win_, WM_KEYDOWN, 1, 1), 0);
  Pump();
  EXPECT_TRUE(g_seen.empty());
}

// The display going away closes every window once, as its close button
// would, and whoever waits for a message is woken by it.
TEST_F(WindowMessages, ALostDisplayAsksEveryWindowToCloseOnce) {
  OsWindow other = os_create_window(0, "TestRecordDbl", "o", WS_POPUP, 0, 0, 10, 10, nullptr);
  ASSERT_NE(other, nullptr);
  Drain();
  os_inject_display_lost();
  OsMessage m;
  // This returns only because the lost display has queued something; otherwise the test would hang
  // here.
  os_wait_message();
  // Looking without removing leaves the message in the queue, so Pump still delivers it.
  ASSERT_TRUE(os_peek_message(&m, false));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_SYSCOMMAND));
  Pump();
  auto closes = Only({WM_SYSCOMMAND});
  EXPECT_EQ(closes, (std::vector<Seen>{{WM_SYSCOMMAND, SC_CLOSE, 0}, {WM_SYSCOMMAND, SC_CLOSE, 0}}));
  EXPECT_FALSE(os_is_window(win_));
  EXPECT_FALSE(os_is_window(other));
  g_seen.clear();
  Pump();
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(WindowMessages, QuitEndsGetMessageAndLeavesLaterMessagesWaiting) {
  os_post_quit_message(0);
  os_post_message(win_, WM_KEYDOWN, 7, 0);
  OsMessage m;
  // The quit message makes the call return false but is still copied into m. The key posted after
  // it stays in the queue.
  EXPECT_FALSE(os_get_message(&m));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_QUIT));
  ASSERT_TRUE(os_peek_message(&m, false));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_TRUE(os_get_message(&m));
}

TEST_F(WindowMessages, TitleAndCursorCount) {
  char buf[4];
  EXPECT_EQ(os_get_window_text(win_, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "T");
  // The call returns the count after its change, so one less is the count before. Starting from 0,
  // the four calls give 1, 0, -1 and 0, which leaves the cursor as it was found.
  int before = os_show_cursor(true) - 1;
  EXPECT_EQ(os_show_cursor(false), before);
  EXPECT_EQ(os_show_cursor(false), before - 1);
  EXPECT_EQ(os_show_cursor(true), before);
}

// The default box: the text in UTF-8 on stderr; headless it answers at once.
TEST(MessageBoxHook, DefaultWritesUtf8ToStderrAndHooksReplaceIt) {
  testing::internal::CaptureStderr();
  // 資料錯誤。
  int r = os_message_box(nullptr, "\xb8\xea\xae\xc6\xbf\xf9\xbb\x7e\xa1\x43", "Selvaris",
                         MB_ICONHAND);
  // Without a caption the line is the text alone, with no prefix and colon.
  int y = os_message_box(nullptr, "q", nullptr, MB_YESNO);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(y, IDYES);
  EXPECT_EQ(err,
            "Selvaris: \xe8\xb3\x87\xe6\x96\x99\xe9\x8c\xaf\xe8\xaa\xa4\xe3\x80\x82\n"
            "q\n");

  // Static, so the lambda can use it without a capture; only a lambda without captures converts to
  // a plain function pointer.
  static std::string seen;
  auto hook = [](OsWindow, const char* text, const char* caption, uint32_t style) -> int {
    seen = std::string(text) + "|" + (caption ? caption : "(null)") + "|" + std::to_string(style);
    return IDNO;
  };
  EXPECT_EQ(os_set_message_box_hook(hook), nullptr);
  EXPECT_EQ(os_message_box(nullptr, "t", nullptr, MB_ICONEXCLAMATION), IDNO);
  EXPECT_EQ(seen, "t|(null)|48");
  // Setting a hook returns the previous one. Null brings the default box back for whatever runs
  // next.
  EXPECT_EQ(os_set_message_box_hook(nullptr), hook);
}
}  // namespace
