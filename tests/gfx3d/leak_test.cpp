// Every constructor step that can fail, run again in a child of this test
// program with the leak checker on (the test environment turns it off for
// speed): a half-built renderer, device or surface must leak nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/platform/process.h"
#include "gfx3d/memory_surface.h"
#include "gfx3d/renderer.h"
#include "gfx3d/software_library.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace {
using namespace gfx3dtest;

class FailurePathsChild : public Gfx3dTest {};

TEST_F(FailurePathsChild, EveryFailingStepFreesWhatItMade) {
  CBaseWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "Gfx3dLeakTest", "Selvaris", nullptr));
  static const uint8_t unknown[16] = {9, 9, 9};
  struct DeviceCase {
    OsWindow window;
    int32_t bits, mode;
    bool flip;
    const uint8_t* guid;
  } devices[] = {
      {wnd.GetHandle(), 16, 3, true, nullptr},             // no such mode
      {wnd.GetHandle(), 16, DEVICE_DIRECTDRAW, true, unknown},   // no display object
      {nullptr, 16, DEVICE_DIRECTDRAW, true, nullptr},     // cooperation refused: object made
      {wnd.GetHandle(), 24, DEVICE_DIRECTDRAW, false, nullptr},  // mode refused
      {wnd.GetHandle(), 8, DEVICE_WINDOW, false, nullptr},  // no bitmap of that depth
      {nullptr, 16, DEVICE_WINDOW, false, nullptr},        // no window to show it in
  };
  for (const DeviceCase& k : devices) {
    gfx_clear_error();
    CDisplayRef ref(k.window, 640, 480, k.bits, k.mode, k.flip, k.guid);
    EXPECT_FALSE(ref.IsOk());
    CRenderer r(&ref, RENDERER_SOFTWARE, nullptr);
    EXPECT_FALSE(r.IsOk());
  }
  // A device that worked, then a mode change that fails part way.
  {
    gfx_clear_error();
    CDisplayRef ref(wnd.GetHandle(), 320, 240, 16, DEVICE_DIRECTDRAW, false, nullptr);
    ASSERT_TRUE(ref.IsOk());
    EXPECT_FALSE(ref.SetMode(640, 480, 32));
  }
  // Renderers that fail over a good display, and one that holds textures,
  // recycled surfaces and a surface facade when it goes.
  CDisplay game;
  ASSERT_TRUE(game.Create(wnd.GetHandle(), nullptr, 640, 480, 16, false, 0));
  CDisplayRef display(wnd.GetHandle(), 640, 480, 16, game.m_dd, game.m_front, game.m_back);
  ASSERT_TRUE(display.IsOk());
  for (int32_t type : {(int32_t)RENDERER_DIRECT3D, 3, -8}) {
    gfx_clear_error();
    CRenderer r(&display, type, nullptr);
    EXPECT_FALSE(r.IsOk());
  }
  {
    CRenderer r(&display, RENDERER_SOFTWARE, nullptr);
    ASSERT_TRUE(r.IsOk());
    int32_t h[3];
    r.GenTextures(3, h);
    std::vector<uint8_t> px(16 * 16 * 4, 0x7F);
    for (int32_t handle : h) {
      r.BindTexture(handle);
      r.TexImage(0, 16, 16, TEX_ALPHA, px.data());
      r.TexImage(0, 16, 16, TEX_OPAQUE, px.data());  // the first goes to the recycled list
    }
    r.DeleteTextures(1, &h[1]);
    CSurfaceRef* s = r.CreateSurface(8, 8, px.data());
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> levels(64, 10);
    std::vector<uint16_t> depth(64, 100);
    s->SetAlphaMap(levels.data());
    s->SetDepthMap(depth.data());
    delete s;
    gfx_clear_error();
    EXPECT_EQ(r.CreateSurface(1 << 15, 1 << 15, nullptr), nullptr);
  }
  {
    CSoftwareLibrary nothing(nullptr);
    EXPECT_FALSE(nothing.IsOk());
    CSurfaceRef bad(nullptr, 4, 4, PixelFormat{}, 5);
    EXPECT_FALSE(bad.IsOk());
  }
}

// gcc names the address sanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SV_LEAK_CHECKER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define SV_LEAK_CHECKER 1
#endif

#if defined(SV_LEAK_CHECKER)
TEST(FailurePathLeaks, NothingLeaksUnderTheLeakChecker) {
  const char* old = getenv("ASAN_OPTIONS");
  const std::string saved = old ? old : "";
  setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:exitcode=23", 1);
  const OsProcessId pid =
      os_start_program("test_gfx3d", {"--gtest_filter=FailurePathsChild.*", "--gtest_brief=1"});
  if (old)
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  ASSERT_NE(pid, 0);
  EXPECT_EQ(os_wait_process(pid), 0) << "the failure paths leak (see the leak report above)";
}
#endif

}  // namespace
