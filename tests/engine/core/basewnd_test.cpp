/*
 * Drives CBaseWnd windows through the os_* calls and checks which virtual handlers run, with what
 * arguments and in what order. Recorder turns handler calls into strings in the global g_calls,
 * and the fixture makes a new Recorder with its window for each test. Injected or posted input
 * reaches the handlers once win_pump_messages runs, while os_send_message needs no pump. Creation
 * already logs calls, so a test that compares the whole list clears g_calls first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/core/error.h"
#include "engine/platform/message_box.h"

namespace {
// Every handler call, in order, as "name w l".
std::vector<std::string> g_calls;
void note(const char* name, uintptr_t w = 0, intptr_t l = 0) {
  g_calls.push_back(std::string(name) + " " + std::to_string(w) + " " + std::to_string(l));
}

// The overrides never call the base versions, so state that still changes, such as m_active, is
// changed outside these handlers.
class Recorder : public CBaseWnd {
 public:
  bool acceptClose = true;
  void OnDestroy() override { note("destroy"); }
  void OnSysChar(uintptr_t w, intptr_t l) override { note("syschar", w, l); }
  void OnChar(uintptr_t w, intptr_t l) override { note("char", w, l); }
  void OnKeyDown(uintptr_t w, intptr_t l) override { note("keydown", w, l); }
  void OnKeyUp(uintptr_t w, intptr_t l) override { note("keyup", w, l); }
  void OnSysKeyDown(uintptr_t w, intptr_t l) override { note("syskeydown", w, l); }
  void OnSysKeyUp(uintptr_t w, intptr_t l) override { note("syskeyup", w, l); }
  void OnCreate(uintptr_t w, intptr_t l) override { note("create", w, l); }
  void OnActivateApp(int a) override { note("activate", static_cast<uintptr_t>(a)); }
  void OnMove(uintptr_t w, intptr_t l) override { note("move", w, l); }
  void OnSize(uintptr_t w, intptr_t l) override { note("size", w, l); }
  void OnMouseMove(uintptr_t w, intptr_t l) override { note("mousemove", w, l); }
  void OnLButtonDown(uintptr_t w, intptr_t l) override { note("ldown", w, l); }
  void OnLButtonUp(uintptr_t w, intptr_t l) override { note("lup", w, l); }
  void OnRButtonDown(uintptr_t w, intptr_t l) override { note("rdown", w, l); }
  void OnRButtonUp(uintptr_t w, intptr_t l) override { note("rup", w, l); }
  void OnMButtonDown(uintptr_t w, intptr_t l) override { note("mdown", w, l); }
  void OnMButtonUp(uintptr_t w, intptr_t l) override { note("mup", w, l); }
  void OnLButtonDblClk(uintptr_t w, intptr_t l) override { note("ldbl", w, l); }
  // True claims the command and the window stays open; false lets the close go ahead and destroy
  // it.
  bool OnSysCommand(uintptr_t w, intptr_t l) override {
    note("syscommand", w, l);
    return acceptClose && w == SC_CLOSE;
  }
  bool Active() const { return m_active != 0; }
};


class BaseWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    // Must come before Create, which stores the new window in g_engineError.owner; clearing later
    // would lose it.
    g_engineError = {};
    wnd_ = new Recorder;
    ASSERT_TRUE(wnd_->Create(nullptr, "TestBase", "Title", nullptr));
    win_pump_messages();
  }
  void TearDown() override {
    delete wnd_;
    win_pump_messages();
  }
  Recorder* wnd_ = nullptr;
};

TEST_F(BaseWindow, TheFirstMessageBindsTheWindowInsideCreate) {
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls[0], "create 0 0");
  EXPECT_NE(wnd_->GetHandle(), nullptr);
  EXPECT_EQ(g_engineError.owner, wnd_);
  char title[8];
  wnd_->GetTitle(title, sizeof title);
  EXPECT_STREQ(title, "Title");
}

TEST_F(BaseWindow, MessagesReachTheirHandlers) {
  g_calls.clear();
  OsWindow w = wnd_->GetHandle();
  // The first coordinate sits in the low word: x 1 and y 2 make 0x00020001, or 131073, and the
  // size 640 by 480 below makes 0x01E00280, or 31457920.
  os_post_message(w, WM_MOVE, 0, 0x00020001);
  os_post_message(w, WM_SIZE, 0, 0x01E00280);
  win_pump_messages();
  // The second number holds a repeat count of 1, the scan code from bit 16 and, on release, bits
  // 30 and 31. Escape has scan code 1, so it goes down with 0x00010001 (65537) and up with
  // 0xC0010001, which is negative in 32 bits; hence the int32_t casts below.
  os_inject_key(w, OSKEY_ESCAPE, true, 0);
  os_inject_key(w, OSKEY_ESCAPE, false, 0);
  os_inject_text(w, "z");
  // Alt sets bit 29 and makes this a system key: F4, scan code 0x3E, gives 0x203E0001, or
  // 540934145.
  os_inject_key(w, OSKEY_F4, true, OSMOD_ALT);
  os_inject_key(w, OSKEY_F4, false, OSMOD_ALT);
  os_inject_key(w, OSKEY_1, true, OSMOD_ALT);
  os_inject_key(w, OSKEY_1, false, 0);
  os_inject_mouse_move(w, 3, 4);
  // Position (3, 4) packs into 4 * 65536 + 3 = 262147. The first number holds the buttons down: 1
  // left, 2 right, 16 middle, 0 after the release.
  os_inject_mouse_button(w, 1, true, 3, 4);
  os_inject_mouse_button(w, 1, false, 3, 4);
  os_inject_mouse_button(w, 3, true, 3, 4);
  os_inject_mouse_button(w, 3, false, 3, 4);
  os_inject_mouse_button(w, 2, true, 3, 4, 2);  // no double clicks for this class
  os_inject_mouse_button(w, 2, false, 3, 4);
  win_pump_messages();
  std::vector<std::string> want = {
      "move 0 131073",
      "size 0 31457920",
      // Esc types its control character, as the keyboard does.
      "keydown 27 65537",
      "char 27 65537",
      "keyup 27 " + std::to_string(static_cast<int32_t>(0xC0010001u)),
      "char 122 1",
      "syskeydown 115 540934145",
      "syskeyup 115 " + std::to_string(static_cast<int32_t>(0xE03E0001u)),
      "syskeydown 49 537001985",
      "syschar 49 537001985",
      "keyup 49 " + std::to_string(static_cast<int32_t>(0xC0020001u)),
      "mousemove 0 262147",
      "ldown 1 262147",           "lup 0 262147",
      "rdown 2 262147",           "rup 0 262147",
      "mdown 16 262147",          "mup 0 262147",
  };
  EXPECT_EQ(g_calls, want);
}

TEST_F(BaseWindow, ActivationSetsAndClearsTheActiveFlag) {
  EXPECT_FALSE(wnd_->Active());
  g_calls.clear();
  wnd_->Show(SW_SHOW);
  EXPECT_TRUE(wnd_->Active());
  // The raw value is not passed on: 2 reaches the handler as 1, and 3 as 0.
  for (uintptr_t w : {0u, 2u, 3u}) os_send_message(wnd_->GetHandle(), WM_ACTIVATEAPP, w, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"activate 1 0", "activate 0 0", "activate 1 0",
                                               "activate 0 0"}));
  EXPECT_FALSE(wnd_->Active());
}

TEST_F(BaseWindow, AcceptedCloseStaysWithTheObjectARefusedOneIsCarriedOut) {
  os_inject_close(wnd_->GetHandle());
  win_pump_messages();
  EXPECT_TRUE(os_is_window(wnd_->GetHandle()));
  wnd_->acceptClose = false;
  g_calls.clear();
  os_inject_close(wnd_->GetHandle());
  win_pump_messages();
  EXPECT_FALSE(os_is_window(wnd_->GetHandle()));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"syscommand 61536 0", "destroy 0 0"}));
}

TEST_F(BaseWindow, PointerMovesHideTheSystemCursorAndTheFrameShowsItAgain) {
  // os_show_cursor returns the count after its change, so showing and subtracting 1 reads the
  // current count; the hide that follows puts it back.
  int start = os_show_cursor(true) - 1;
  os_show_cursor(false);
  // Shown by this object first (the frame), then hidden over the client area.
  os_send_message(wnd_->GetHandle(), WM_NCMOUSEMOVE, 0, 0);
  EXPECT_EQ(os_show_cursor(true) - 1, start + 1);
  os_show_cursor(false);
  os_send_message(wnd_->GetHandle(), WM_NCMOUSEMOVE, 0, 0);  // already shown: no change
  // Only the first move hides the cursor; if both did, the count would end at start - 1.
  os_send_message(wnd_->GetHandle(), WM_MOUSEMOVE, 0, 0);
  os_send_message(wnd_->GetHandle(), WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(os_show_cursor(true) - 1, start);
  os_show_cursor(false);
}

TEST_F(BaseWindow, MessageBoxShowsTheCursorOnlyWhileItIsUp) {
  // Static, so the lambda needs no capture and can serve as a plain function hook.
  static int countInside;
  auto hook = [](OsWindow, const char*, const char*, uint32_t) -> int {
    countInside = os_show_cursor(true) - 1;
    os_show_cursor(false);
    return IDOK;
  };
  OsMessageBoxHook old = os_set_message_box_hook(hook);
  int before = os_show_cursor(true) - 1;
  os_show_cursor(false);
  EXPECT_EQ(wnd_->MessageBox("t", "c", MB_OK), IDOK);
  EXPECT_EQ(countInside, before + 1);
  EXPECT_EQ(os_show_cursor(true) - 1, before);
  os_show_cursor(false);
  os_set_message_box_hook(old);
}

TEST_F(BaseWindow, DestructionReachesTheBaseHandlersOnlyAndForgetsTheOwner) {
  OsWindow w = wnd_->GetHandle();
  g_calls.clear();
  // The base destructor destroys the window after the Recorder part is gone, so virtual calls then
  // resolve to CBaseWnd.
  delete wnd_;
  wnd_ = nullptr;
  EXPECT_TRUE(g_calls.empty());  // the derived OnDestroy is never called
  EXPECT_FALSE(os_is_window(w));
  EXPECT_EQ(g_engineError.owner, nullptr);
}

TEST_F(BaseWindow, PumpStopsAtQuitAndNeverWaits) {
  win_pump_messages();  // nothing waiting: returns at once
  os_post_message(wnd_->GetHandle(), WM_KEYDOWN, 1, 0);
  // The quit keeps its place between the two keys: the first pump delivers key 1 and stops at the
  // quit, leaving key 2 for the next pump.
  os_post_quit_message(0);
  os_post_message(wnd_->GetHandle(), WM_KEYDOWN, 2, 0);
  g_calls.clear();
  win_pump_messages();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"keydown 1 0"}));
  win_pump_messages();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"keydown 1 0", "keydown 2 0"}));
}
}  // namespace
