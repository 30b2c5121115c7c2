/*
 * Exercises a 640 x 480 display end to end: each test creates a CDisplay on the fixture's window,
 * fills its back buffer, presents it and reads the shown frame back to compare pixels. The fixture
 * gives each test a fresh window and a cleared g_engineError, since the error record and the
 * forced 555 format are global state. The display_* functions act on the display last passed to
 * display_set_current, so tests that use them make that call first. The os_* calls inject lost
 * surfaces, failing locks and expose events, and supply the counters that show how often something
 * was restored, presented or drawn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"

namespace {
class DisplayTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can rely on having a window.
  void SetUp() override {
    g_engineError = {};
    os_display_force_555(false);
    ASSERT_TRUE(wnd_.Create(nullptr, "DisplayTest", "Selvaris", nullptr));
    win_pump_messages();
  }
  // Runs even after a fatal assertion in the test body, so a test that stopped while 555 was
  // forced does not pass that format on to the next one.
  void TearDown() override { os_display_force_555(false); }

  // Reads back the last presented frame, tightly packed at 640 pixels a row. The checks are EXPECT
  // because gtest's ASSERT macros need a function returning void.
  std::vector<uint16_t> Frame() {
    std::vector<uint16_t> f;
    int w = 0, h = 0;
    EXPECT_TRUE(os_display_last_frame(&f, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    return f;
  }
  // Writes pixel value (x + y * 7) & 0xFFFF over the whole back buffer.
  void PaintBack(CDisplay& d) {
    uint8_t* p = d.LockBack();
    // A failed ASSERT leaves only this helper, not the calling test. Nothing is locked at that
    // point, so skipping UnlockBack is right.
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 480; ++y) {
      // The pitch is in bytes and may exceed 1280, so it is added to the byte pointer before the
      // cast to pixels.
      auto* row = reinterpret_cast<uint16_t*>(p + y * d.m_lockPitch);
      for (int x = 0; x < 640; ++x) row[x] = static_cast<uint16_t>(x + y * 7);
    }
    d.UnlockBack();
  }
  // Each row starts 7 higher than the one above, so a frame copied with the wrong pitch fails to
  // match. The largest value is 639 + 479 * 7 = 3992, so nothing wraps. The frame must hold at
  // least 640 * 480 pixels.
  static bool IsPattern(const std::vector<uint16_t>& f) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (f[y * 640 + x] != static_cast<uint16_t>(x + y * 7)) return false;
    return true;
  }
  // Outlives the displays, which are locals of the test bodies and are destroyed before the
  // fixture.
  CBaseWnd wnd_;
};

TEST_F(DisplayTest, WindowedDisplayBlitsTheBackSurfaceIntoTheWindow) {
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
  display_set_current(&d);
  EXPECT_EQ(display_pixel_format(), 1);
  EXPECT_EQ(display_width(), 640);
  EXPECT_EQ(display_height(), 480);
  EXPECT_EQ(display_row_bytes(), 1280);
  EXPECT_EQ(display_is_fullscreen(), 0);
  // A windowed display reports the desktop's depth, not the 16 passed to Create; its own pixels
  // still take two bytes, as the 1280 bytes for 640 pixels show.
  EXPECT_EQ(d.m_bits, os_desktop_bits());
  // The first windowed mode is centred in the work area.
  int wx, wy, ww, wh;
  os_desktop_work_area(&wx, &wy, &ww, &wh);
  // On a work area at 0,0 of 1920 x 1040 this gives 640,280. One narrower than the picture makes
  // the half negative, and the maximum then keeps the window at the area's left edge.
  EXPECT_EQ(d.m_windowX, std::max(wx, (ww - 640) / 2));
  EXPECT_EQ(d.m_windowY, std::max(wy, (wh - 480) / 2));
  // Pointer positions and the client area are in the picture's 640 x 480.
  int cw = 0, ch = 0;
  os_get_client_size(wnd_.GetHandle(), &cw, &ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);

  PaintBack(d);
  EXPECT_GT(display_pitch(), 1280);  // surfaces have a pitch of their own
  ASSERT_TRUE(display_present());
  EXPECT_TRUE(IsPattern(Frame()));
}

TEST_F(DisplayTest, FullScreenFlipsAndTheToggleKeepsSixteenBits) {
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, true, 0));
  display_set_current(&d);
  EXPECT_EQ(display_is_fullscreen(), 1);
  EXPECT_EQ(d.m_modeChanged, 1);
  PaintBack(d);
  ASSERT_TRUE(d.Present());
  EXPECT_TRUE(IsPattern(Frame()));

  ASSERT_TRUE(d.ToggleFullScreen(wnd_.GetHandle()));
  EXPECT_EQ(d.m_fullScreen, 0);
  EXPECT_EQ(d.m_modeChanged, 0);
  int firstX = d.m_windowX, firstY = d.m_windowY;
  // Moving the window away from its first position tells a remembered position from one that is
  // merely centred again.
  os_window_set_position(wnd_.GetHandle(), firstX + 30, firstY + 20);
  ASSERT_TRUE(d.ToggleFullScreen(wnd_.GetHandle()));
  EXPECT_EQ(d.m_bits, 16);
  EXPECT_EQ(display_pixel_format(), 1);
  ASSERT_TRUE(d.ToggleFullScreen(wnd_.GetHandle()));
  // Back where the window was when full screen was entered.
  EXPECT_EQ(d.m_windowX, firstX + 30);
  EXPECT_EQ(d.m_windowY, firstY + 20);
  PaintBack(d);
  ASSERT_TRUE(d.Present());
  EXPECT_TRUE(IsPattern(Frame()));
}

// Each channel loses its low bits. In 565, 0x12, 0x34, 0x56 become 2, 13, 10, which pack to 0x1000
// + 0x01A0 + 0x000A = 0x11AA. In 555 green keeps five bits and becomes 6, giving 0x0800 + 0x00C0 +
// 0x000A = 0x08CA. Green 4 is the smallest step 565 can show, and 555 drops it to 0.
TEST_F(DisplayTest, ColoursArePackedForTheDisplaysFormat) {
  struct Case {
    bool force555;
    int r, g, b;
    uint16_t want;
  } cases[] = {
      {false, 255, 255, 255, 0xFFFF}, {false, 0x12, 0x34, 0x56, 0x11AA},
      {false, 0, 4, 0, 0x0020},       {true, 255, 255, 255, 0x7FFF},
      {true, 0x12, 0x34, 0x56, 0x08CA}, {true, 0, 4, 0, 0x0000},
  };
  for (const Case& c : cases) {
    // Set before Create, so that the new display picks the format up.
    os_display_force_555(c.force555);
    CDisplay d;
    ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
    display_set_current(&d);
    EXPECT_EQ(display_pixel_format(), c.force555 ? 2 : 1);
    ASSERT_TRUE(d.ClearBack(c.r, c.g, c.b));
    ASSERT_TRUE(d.Present());
    std::vector<uint16_t> f = Frame();
    EXPECT_EQ(f[0], c.want) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(f[640 * 480 - 1], c.want);
  }
}

TEST_F(DisplayTest, LostSurfacesComeBackAndPendingErrorsSurviveSuccess) {
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
  // An unrelated file error is left pending: a lock that recovers by itself must not overwrite it,
  // while the failed Present further down must.
  err_set_file(1, ERR_FILE_OPEN, 12, "Svdata");
  os_surface_set_lost(d.m_back);
  EXPECT_NE(d.LockBack(), nullptr);  // restored on the way
  d.UnlockBack();
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.flag, 1);

  // Presenting into a lost window restores it and reports that frame lost.
  os_surface_set_lost(d.m_front);
  EXPECT_FALSE(d.Present());
  EXPECT_EQ(g_engineError.code, DDERR_SURFACELOST);
  EXPECT_EQ(g_engineError.flag, 0);
  EXPECT_TRUE(d.Present());

  CDisplay f;
  ASSERT_TRUE(f.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, true, 0));
  os_surface_set_lost(f.m_front);
  // In full screen the restore and the flip succeed within one call, unlike the windowed case
  // above, which gives up one frame.
  EXPECT_TRUE(f.Present());
}

// A surface that never stays restored, or a blitter that stays busy, costs a
// bounded number of tries and then fails that lock or frame.
TEST_F(DisplayTest, SurfacesThatStayLostOrBusyGiveUpAfterEightTries) {
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
  os_surface_set_stuck_lost(d.m_back, true);
  const int backBefore = os_surface_restore_count(d.m_back);
  EXPECT_EQ(d.LockBack(), nullptr);
  EXPECT_EQ(os_surface_restore_count(d.m_back) - backBefore, 8);
  EXPECT_EQ(g_engineError.code, DDERR_SURFACELOST);
  // A failed lock leaves the buffer marked unlocked, so no UnlockBack is owed for it.
  EXPECT_EQ(d.m_backLocked, 0);
  os_surface_set_stuck_lost(d.m_back, false);
  EXPECT_NE(d.LockBack(), nullptr);
  d.UnlockBack();

  os_surface_fail_locks(d.m_front, DDERR_WASSTILLDRAWING);
  EXPECT_EQ(d.LockFront(), nullptr);
  EXPECT_EQ(g_engineError.code, DDERR_WASSTILLDRAWING);
  // Only a lost surface is worth restoring, so any other failure must leave the restore count
  // alone.
  os_surface_fail_locks(d.m_front, DDERR_GENERIC);
  const int frontBefore = os_surface_restore_count(d.m_front);
  EXPECT_EQ(d.LockFront(), nullptr);
  EXPECT_EQ(os_surface_restore_count(d.m_front), frontBefore);  // no restore for other failures
  os_surface_fail_locks(d.m_front, DD_OK);

  CDisplay f;
  ASSERT_TRUE(f.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, true, 0));
  os_surface_set_stuck_lost(f.m_front, true);
  const int shown = os_display_present_count();
  const int flipBefore = os_surface_restore_count(f.m_front);
  EXPECT_FALSE(f.Present());
  EXPECT_EQ(os_surface_restore_count(f.m_front) - flipBefore, 8);
  // A flip that gave up must not count as a shown frame.
  EXPECT_EQ(os_display_present_count(), shown);
  os_surface_set_stuck_lost(f.m_front, false);
  EXPECT_TRUE(f.Present());
}

TEST_F(DisplayTest, AFullScreenModeThatCannotBeSetFailsWithItsResult) {
  CDisplay d;
  EXPECT_FALSE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 32, true, 0));
  EXPECT_EQ(g_engineError.code, DDERR_INVALIDMODE);
  EXPECT_EQ(g_engineError.flag, 0);
}

TEST_F(DisplayTest, ShowFrameCopiesOnlyWhatItWasGiven) {
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
  display_set_current(&d);
  // White marks the pixels the small picture must not touch.
  ASSERT_TRUE(d.ClearBack(255, 255, 255));
  // A picture of 100 x 10 pixels, rows 100 pixels apart.
  std::vector<uint16_t> src(100 * 10);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i);
  display_show_frame(100, 10, reinterpret_cast<const uint8_t*>(src.data()));
  std::vector<uint16_t> f = Frame();
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[99], 99);
  EXPECT_EQ(f[100], 0xFFFF);
  // The last source pixel, 9 * 100 + 99 = 999, lands in row 9, column 99: the source steps 100
  // pixels a row and the display 640.
  EXPECT_EQ(f[9 * 640 + 99], 999);
  EXPECT_EQ(f[10 * 640], 0xFFFF);
  // A source wider than the display gives each row's first 640 pixels.
  std::vector<uint16_t> wide(700 * 480, 0x1234);
  // The first pixel of the second source row. It must arrive at f[640]; a copy stepping 640 source
  // pixels a row would put wide[640], 0x1234, there.
  wide[700] = 0x4321;
  display_show_frame(700, 480, reinterpret_cast<const uint8_t*>(wide.data()));
  f = Frame();
  EXPECT_EQ(f[640], 0x4321);
  EXPECT_EQ(f[479 * 640 + 639], 0x1234);
}

// With this flag there is no back surface: the back buffer is plain memory with rows exactly 640 *
// 2 = 1280 bytes apart, and locking it returns that memory itself.
TEST_F(DisplayTest, SystemMemoryFrameMode) {
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, true, DISPLAY_SYSTEM_MEMORY_FRAME));
  display_set_current(&d);
  EXPECT_EQ(d.m_back, nullptr);
  uint8_t* p = display_lock_back();
  ASSERT_EQ(p, display_sys_buffer());
  EXPECT_EQ(display_pitch(), 1280);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      reinterpret_cast<uint16_t*>(p + y * 1280)[x] = static_cast<uint16_t>(x + y * 7);
  display_unlock_back();
  ASSERT_TRUE(display_present());
  EXPECT_TRUE(IsPattern(Frame()));
}

// Locking the screen only to read it and unlocking it shows no frame; what is
// written into the screen is on it.
TEST_F(DisplayTest, UnlockingTheFrontShowsOnlyWhatWasWrittenIntoIt) {
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, true, 0));
  display_set_current(&d);
  PaintBack(d);
  ASSERT_TRUE(display_present());
  // The count is taken after the first present, so any rise comes from unlocking the front alone.
  const int shown = os_display_present_count();
  ASSERT_NE(display_lock_front(), nullptr);
  display_unlock_front();
  EXPECT_EQ(os_display_present_count(), shown);
  EXPECT_TRUE(IsPattern(Frame()));

  uint16_t* front = reinterpret_cast<uint16_t*>(display_lock_front());
  ASSERT_NE(front, nullptr);
  front[5] = 0xBEEF;
  display_unlock_front();
  EXPECT_EQ(os_display_present_count(), shown + 1);
  EXPECT_EQ(Frame()[5], 0xBEEF);
}

// A frame equal to the one the window shows is not drawn again, unless the
// window was uncovered meanwhile; any changed row draws it.
TEST_F(DisplayTest, OnlyFramesThatDifferOrAnUncoveredWindowAreDrawnAgain) {
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
  display_set_current(&d);
  win_pump_messages();
  PaintBack(d);
  ASSERT_TRUE(display_present());
  const int draws = os_display_window_draws();
  // Every driver the tests run on gives the window a renderer: a window
  // that was never drawn is a display that shows nothing.
  ASSERT_GT(draws, 0) << "the presented frame never reached the window";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(display_present());
  EXPECT_EQ(os_display_window_draws(), draws);
  EXPECT_TRUE(IsPattern(Frame()));

  uint16_t* back = reinterpret_cast<uint16_t*>(display_lock_back());
  ASSERT_NE(back, nullptr);
  // The pitch is halved to step in 16-bit pixels. Changing one bit of the last pixel of the last
  // row proves the comparison reaches the end of the frame.
  back[display_pitch() / 2 * 479 + 639] ^= 1;  // the last pixel only
  display_unlock_back();
  ASSERT_TRUE(display_present());
  EXPECT_EQ(os_display_window_draws(), draws + 1);
  // The changed frame has become the one compared against, so presenting it again draws nothing.
  ASSERT_TRUE(display_present());
  EXPECT_EQ(os_display_window_draws(), draws + 1);

  os_inject_expose(wnd_.GetHandle());
  // The window learns of the expose through the message pump, so this comes before the present.
  win_pump_messages();
  ASSERT_TRUE(display_present());
  EXPECT_EQ(os_display_window_draws(), draws + 2);
}

TEST_F(DisplayTest, AnUnknownDeviceIdentifierFallsBackToThePrimaryDevice) {
  // Kept as a reference because the checks below compare element addresses, which a copy of the
  // list would not share.
  const auto& devices = os_display_devices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].caps & DDCAPS_3D, 0u);
  uint8_t unknown[16];
  memset(unknown, 0xAB, sizeof unknown);
  CDisplay d;
  ASSERT_TRUE(d.Create(wnd_.GetHandle(), unknown, 640, 480, 16, false, 0));
  EXPECT_EQ(os_ddraw_device(d.m_dd), &devices[0]);
  // The identifier asked for is kept as given, even though another device was used.
  EXPECT_EQ(memcmp(d.m_wantedDevice, unknown, 16), 0);
  for (const auto& dev : devices) {
    // Only devices with 3D are tried by identifier; where there are none the loop checks nothing.
    if (!(dev.caps & DDCAPS_3D)) continue;
    CDisplay accel;
    ASSERT_TRUE(accel.Create(wnd_.GetHandle(), dev.identity, 640, 480, 16, false, 0));
    EXPECT_EQ(os_ddraw_device(accel.m_dd), &dev);
  }
}
}  // namespace
