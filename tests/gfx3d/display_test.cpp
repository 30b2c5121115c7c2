// Display devices: the shade tables, the clip rectangle, the device borrowed
// from the game's display (flip, window copy, lost surfaces, 5:5:5), the
// device's own full-screen and window paths, and the renderer facade's
// choice of back-end over them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "gfx3d/renderer.h"
#include "gfx3d/software_library.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace {
using namespace gfx3dtest;

// Channel values of a pixel, and the pixel shaded through a pair of tables.
struct Rgb {
  int r, g, b;
};
Rgb split(uint16_t p, bool is565) {
  if (is565) return {p >> 11, (p >> 5) & 63, p & 31};
  return {(p >> 10) & 31, (p >> 5) & 31, p & 31};
}
uint16_t shaded(const CDisplayDevice& d, int hi, int lo, int level, uint16_t p) {
  return (uint16_t)(d.ShadeTable(hi)[level * 256 + (p >> 8)] + d.ShadeTable(lo)[level * 256 + (p & 255)]);
}

class ShadeTest : public Gfx3dTest {};

TEST_F(ShadeTest, EveryPixelAtEveryLevelStaysWithinAStepOfTheExactProduct) {
  for (bool is565 : {true, false}) {
    FakeDevice d(8, 8, !is565);
    const int gmax = is565 ? 63 : 31;
    for (uint32_t p = 0; p < 65536; ++p) {
      if (!is565 && (p & 0x8000)) continue;  // bit 15 is no colour in 5:5:5
      const Rgb c = split((uint16_t)p, is565);
      Rgb prevD = {0, 0, 0}, prevB = c;
      for (int l = 0; l < 32; ++l) {
        const Rgb dk = split(shaded(d, SHADE_DARKEN_HIGH, SHADE_DARKEN_LOW, l, (uint16_t)p), is565);
        const Rgb br = split(shaded(d, SHADE_BRIGHTEN_HIGH, SHADE_BRIGHTEN_LOW, l, (uint16_t)p), is565);
        // Exact: c * l / 31 and c + (max - c) * l / 31; green is scaled in two parts.
        ASSERT_LE(std::abs(dk.r - c.r * l / 31), 0) << p << " " << l;
        ASSERT_LE(std::abs(dk.b - c.b * l / 31), 0);
        ASSERT_LE(std::abs(dk.g - c.g * l / 31), 1) << p << " " << l;
        ASSERT_LE(std::abs(br.r - (c.r + (31 - c.r) * l / 31)), 0);
        ASSERT_LE(std::abs(br.g - (c.g + (gmax - c.g) * l / 31)), 1) << p << " " << l;
        ASSERT_GE(dk.g, prevD.g);  // darkening less keeps more
        ASSERT_GE(br.g, prevB.g);
        prevD = dk, prevB = br;
      }
      const uint16_t white = is565 ? 0xFFFF : 0x7FFF;
      ASSERT_EQ(shaded(d, SHADE_DARKEN_HIGH, SHADE_DARKEN_LOW, 31, (uint16_t)p), p);
      ASSERT_EQ(shaded(d, SHADE_DARKEN_HIGH, SHADE_DARKEN_LOW, 0, (uint16_t)p), 0);
      ASSERT_EQ(shaded(d, SHADE_BRIGHTEN_HIGH, SHADE_BRIGHTEN_LOW, 0, (uint16_t)p), p);
      ASSERT_EQ(shaded(d, SHADE_BRIGHTEN_HIGH, SHADE_BRIGHTEN_LOW, 31, (uint16_t)p), white);
    }
  }
}

TEST_F(ShadeTest, GreenIsMultipliedBeforeItIsDivided) {
  // 8 x (7 - h) x l / 31 read left to right; grouping the division first
  // agrees only at levels 0 and 31.
  FakeDevice d(8, 8);
  // High byte 0x07: red 0, green's top three bits 7. Darken at 15: 56 x 15 / 31 = 27.
  EXPECT_EQ(d.ShadeTable(SHADE_DARKEN_HIGH)[15 * 256 + 0x07], 27 << 5);
  // Brighten high byte 0x00 at 15: 8 x 7 x 15 / 31 = 27 (not 8 x (7 x 15 / 31) = 24).
  EXPECT_EQ(d.ShadeTable(SHADE_BRIGHTEN_HIGH)[15 * 256 + 0x00], (31 * 15 / 31) << 11 | 27 << 5);
  FakeDevice d5(8, 8, true);
  EXPECT_EQ(d5.ShadeTable(SHADE_BRIGHTEN_HIGH)[15 * 256 + 0x00], (31 * 15 / 31) << 10 | (24 * 15 / 31) << 5);
  EXPECT_EQ(d5.ShadeTable(SHADE_DARKEN_HIGH)[20 * 256 + 0x83], (0 << 10) | (24 * 20 / 31) << 5);
}

class ClipTest : public Gfx3dTest {};

TEST_F(ClipTest, ClipRectanglesAreOrderedAndKeptOnTheDisplay) {
  struct Case {
    int32_t x0, y0, x1, y1;
    bool ok;
    ClipRect want;
  } cases[] = {
      {700, -5, 100, 600, true, {100, 0, 639, 479}},
      {10, 10, 10, 50, false, {0, 0, 639, 479}},
      {10, 20, 30, 20, false, {0, 0, 639, 479}},
      {50, 40, 10, 5, true, {10, 5, 50, 40}},
      // Wholly off the right: kept as the ordering leaves it, which draws nothing.
      {700, -5, 800, 600, true, {700, 0, 639, 479}},
  };
  for (const Case& k : cases) {
    FakeDevice d(640, 480);
    gfx_clear_error();
    messages().clear();
    EXPECT_EQ(d.SetClipRect(k.x0, k.y0, k.x1, k.y1), k.ok);
    ClipRect r;
    d.GetClipRect(&r);
    EXPECT_EQ(r.x0, k.want.x0);
    EXPECT_EQ(r.y0, k.want.y0);
    EXPECT_EQ(r.x1, k.want.x1);
    EXPECT_EQ(r.y1, k.want.y1);
    if (!k.ok) {
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0], "ERROR: Clipper square can't less then one pixel!\n");
      EXPECT_TRUE(gfx_error_set());
    }
  }
}

TEST_F(ClipTest, MakeColorPacksTheTopBitsOfEachChannel) {
  FakeDevice d565(8, 8), d555(8, 8, true);
  EXPECT_EQ(d565.MakeColor(255, 255, 255), 0xFFFFu);
  EXPECT_EQ(d565.MakeColor(0x80, 0x40, 0x08), (0x10u << 11) | (0x10u << 5) | 0x01u);
  EXPECT_EQ(d555.MakeColor(255, 0, 0), 0x7C00u);
  EXPECT_EQ(d555.MakeColor(0, 255, 0), 0x03E0u);
  d565.SetDrawTarget(-4);
  EXPECT_EQ(d565.DrawTarget(), DRAW_FRONT);
  d565.SetDrawTarget(9);
  EXPECT_EQ(d565.DrawTarget(), DRAW_BACK);
}

// ---------------------------------------------------------------- real display

class DeviceTest : public Gfx3dTest {
 protected:
  void SetUp() override {
    Gfx3dTest::SetUp();
    g_engineError = {};
    ASSERT_TRUE(wnd_.Create(nullptr, "Gfx3dDeviceTest", "Selvaris", nullptr));
    win_pump_messages();
  }
  std::vector<uint16_t> Frame() {
    std::vector<uint16_t> f;
    int w = 0, h = 0;
    EXPECT_TRUE(os_display_last_frame(&f, &w, &h));
    return f;
  }
  // Paints x + 3y into the facade's back buffer at its own pitch.
  static void Paint(CDisplayRef& ref, int w, int h) {
    void* p = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(ref.LockBackBuffer(&p, &pitch));
    EXPECT_GE(pitch, w * 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ((uint16_t*)((uint8_t*)p + y * pitch))[x] = (uint16_t)(x + 3 * y);
    ref.UnlockBackBuffer();
  }
  static bool Painted(const std::vector<uint16_t>& f, int w, int h) {
    if (f.size() != (size_t)w * h) return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (f[(size_t)y * w + x] != (uint16_t)(x + 3 * y)) return false;
    return true;
  }
  CBaseWnd wnd_;
};

TEST_F(DeviceTest, BorrowedWindowedDisplayCopiesIntoTheClientArea) {
  CDisplay game;
  ASSERT_TRUE(game.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
  {
    CDisplayRef ref(wnd_.GetHandle(), 640, 480, 16, game.m_dd, game.m_front, game.m_back);
    ASSERT_TRUE(ref.IsOk());
    EXPECT_EQ(ref.Mode(), DEVICE_DIRECTDRAW);
    EXPECT_EQ(ref.Device()->Format().greenBits, 6);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Pixel Format = 5, 6, 5\n");
    ref.SetPresentMode(PRESENT_BLIT);
    Paint(ref, 640, 480);
    const int before = os_display_present_count();
    EXPECT_TRUE(ref.Present());
    EXPECT_GT(os_display_present_count(), before);
    EXPECT_TRUE(Painted(Frame(), 640, 480));
    // A windowed game has no flip chain: a flip there fails and says so.
    ref.SetPresentMode(PRESENT_FLIP);
    EXPECT_FALSE(ref.Present());
    EXPECT_EQ(messages().back(), "ERROR: Can't flip screen pages!\n");
  }
  // The borrowed objects stay the game's and still work.
  gfx_clear_error();
  ASSERT_NE(game.LockBack(), nullptr);
  game.UnlockBack();
  EXPECT_TRUE(game.Present());
}

TEST_F(DeviceTest, BorrowedFullScreenFlipsAndALostSurfaceIsRestored) {
  CDisplay game;
  ASSERT_TRUE(game.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, true, 0));
  CDisplayRef ref(wnd_.GetHandle(), 640, 480, 16, game.m_dd, game.m_front, game.m_back);
  ASSERT_TRUE(ref.IsOk());
  ref.SetPresentMode(PRESENT_FLIP);
  Paint(ref, 640, 480);
  EXPECT_TRUE(ref.Present());
  EXPECT_TRUE(Painted(Frame(), 640, 480));

  // Lost during Present: restored, and Present still reports success.
  for (OsSurface* lost : {game.m_front, game.m_back}) {
    os_surface_set_lost(lost);
    messages().clear();
    EXPECT_TRUE(ref.Present());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(os_surface_lock(game.m_front, nullptr, nullptr), DD_OK);
    os_surface_unlock(game.m_front);
    EXPECT_EQ(os_surface_lock(game.m_back, nullptr, nullptr), DD_OK);
    os_surface_unlock(game.m_back);
  }
  // Lost before a back-buffer lock: restored and locked on the second try.
  os_surface_set_lost(game.m_back);
  void* p = nullptr;
  int32_t pitch = 0;
  EXPECT_TRUE(ref.LockBackBuffer(&p, &pitch));
  ref.UnlockBackBuffer();
  // The whole software frame through the borrowed device shows on screen.
  CRenderer r(&ref, RENDERER_SOFTWARE, nullptr);
  ASSERT_TRUE(r.IsOk());
  r.SetClearColor(255, 0, 0);
  r.Clear(CLEAR_COLOR | CLEAR_DEPTH);
  os_surface_set_lost(game.m_front);
  r.Present();  // lost: restored, the frame not shown
  r.Present();
  const std::vector<uint16_t> f = Frame();
  ASSERT_EQ(f.size(), 640u * 480u);
  EXPECT_EQ(f[0], 0xF800);
  EXPECT_EQ(f[640 * 480 - 1], 0xF800);
}

TEST_F(DeviceTest, BorrowedDisplayOfFiveBitGreenIsReadAsFiveFiveFive) {
  os_display_force_555(true);
  CDisplay game;
  ASSERT_TRUE(game.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
  CDisplayRef ref(wnd_.GetHandle(), 640, 480, 16, game.m_dd, game.m_front, game.m_back);
  ASSERT_TRUE(ref.IsOk());
  const PixelFormat& f = ref.Device()->Format();
  EXPECT_EQ(f.redShift, 10);
  EXPECT_EQ(f.greenBits, 5);
  EXPECT_EQ(messages()[0], "Pixel Format = 5, 5, 5\n");
  EXPECT_EQ(ref.MakeColor(255, 0, 0), 0x7C00u);
  // The shade tables follow the layout: white stays white at level 31.
  const CDisplayDevice& d = *ref.Device();
  EXPECT_EQ(shaded(d, SHADE_DARKEN_HIGH, SHADE_DARKEN_LOW, 31, 0x7FFF), 0x7FFF);
}

TEST_F(DeviceTest, OwnFullScreenDeviceFlipsAndTheSingleBufferOneCopies) {
  for (bool flip : {true, false}) {
    gfx_clear_error();
    messages().clear();
    CDisplayRef ref(wnd_.GetHandle(), 320, 240, 16, DEVICE_DIRECTDRAW, flip, nullptr);
    ASSERT_TRUE(ref.IsOk()) << flip;
    auto* dev = static_cast<CDirectDrawDevice*>(ref.Device());
    EXPECT_EQ(dev->Flipping(), flip);
    EXPECT_FALSE(dev->Borrowed());
    void* p = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(ref.LockBackBuffer(&p, &pitch));
    ref.UnlockBackBuffer();
    if (!flip) {
      EXPECT_EQ(pitch, 640);  // the memory bitmap's own rows
    }
    Paint(ref, 320, 240);
    EXPECT_TRUE(ref.Present());
    EXPECT_TRUE(Painted(Frame(), 320, 240)) << flip;
    // Device contexts: the back buffer's pixels while held (after a flip the
    // back buffer holds the older frame, so it is painted again).
    Paint(ref, 320, 240);
    DeviceContext dc;
    ASSERT_TRUE(ref.GetDC(&dc));
    EXPECT_EQ(((uint16_t*)dc.pixels)[5], 5);
    ref.ReleaseDC(&dc);
    // A new mode remakes the surfaces.
    EXPECT_TRUE(ref.SetMode(640, 480, 16));
    Paint(ref, 640, 480);
    EXPECT_TRUE(ref.Present());
    EXPECT_TRUE(Painted(Frame(), 640, 480));
  }
}

TEST_F(DeviceTest, OwnDeviceFailuresSayWhichStepFailed) {
  struct Case {
    const uint8_t* guid;
    int32_t bits;
    const char* message;
  };
  static const uint8_t unknown[16] = {1, 2, 3};
  const Case cases[] = {
      {unknown, 16, "ERROR: Can't create DirectDraw object!\n"},
      {nullptr, 24, "ERROR: Can't set display mode to 640x480x24!\n"},
  };
  for (const Case& k : cases) {
    gfx_clear_error();
    messages().clear();
    CDisplayRef ref(wnd_.GetHandle(), 640, 480, k.bits, DEVICE_DIRECTDRAW, true, k.guid);
    EXPECT_FALSE(ref.IsOk());
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0], k.message);
    EXPECT_TRUE(gfx_error_set());
    EXPECT_FALSE(ref.Present());
    void* p = nullptr;
    int32_t pitch = 0;
    EXPECT_FALSE(ref.LockBackBuffer(&p, &pitch));
    EXPECT_EQ(ref.MakeColor(255, 255, 255), 0u);
  }
}

TEST_F(DeviceTest, WindowDeviceShowsItsFiveFiveFiveBitmap) {
  CDisplayRef ref(wnd_.GetHandle(), 320, 200, 16, DEVICE_WINDOW, false, nullptr);
  ASSERT_TRUE(ref.IsOk());
  EXPECT_EQ(ref.Mode(), DEVICE_WINDOW);
  EXPECT_EQ(ref.Device()->Format().redShift, 10);
  void* p = nullptr;
  int32_t pitch = 0;
  ASSERT_TRUE(ref.LockBackBuffer(&p, &pitch));
  EXPECT_EQ(pitch, 640);
  auto* px = (uint16_t*)p;
  px[0] = 0x7C00;          // red
  px[1] = 0x03E0;          // green
  px[320 * 199 + 319] = 0x001F;
  ref.UnlockBackBuffer();
  EXPECT_TRUE(ref.Present());
  const std::vector<uint16_t> f = Frame();
  ASSERT_EQ(f.size(), 320u * 200u);
  EXPECT_EQ(f[0], 0xF800);  // shown in the window's 5:6:5
  EXPECT_EQ(f[1], 0x07E0);
  EXPECT_EQ(f[320 * 199 + 319], 0x001F);
}

TEST_F(DeviceTest, RendererPicksItsBackEndOrFailsWithItsMessage) {
  CDisplay game;
  ASSERT_TRUE(game.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
  CDisplayRef ddraw(wnd_.GetHandle(), 640, 480, 16, game.m_dd, game.m_front, game.m_back);
  CDisplayRef window(wnd_.GetHandle(), 64, 48, 16, DEVICE_WINDOW, false, nullptr);
  ASSERT_TRUE(ddraw.IsOk());
  ASSERT_TRUE(window.IsOk());
  struct Case {
    CDisplayRef* display;
    int32_t type;
    const char* message;  // null: ok
  } cases[] = {
      {&ddraw, RENDERER_SOFTWARE, nullptr},
      {&window, RENDERER_SOFTWARE, nullptr},
      {&ddraw, RENDERER_OPENGL, nullptr},
      {&window, RENDERER_DIRECT3D, "ERROR: Can't use Direct3D with window mode device!\n"},
      // No device record: the accelerated back-end cannot make its device.
      {&ddraw, RENDERER_DIRECT3D, "ERROR: Can't create Direct3D device!\n"},
      {&ddraw, 3, "ERROR: Undefined renderer type!\n"},
  };
  for (const Case& k : cases) {
    gfx_clear_error();
    messages().clear();
    CRenderer r(k.display, k.type, nullptr);
    EXPECT_EQ(r.IsOk(), k.message == nullptr) << k.type;
    if (k.message) {
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0], k.message);
      EXPECT_TRUE(gfx_error_set());
    } else {
      EXPECT_TRUE(messages().empty());
      EXPECT_EQ(r.GetFrameBuffer() != nullptr, k.type == RENDERER_SOFTWARE);
    }
  }
}

}  // namespace
