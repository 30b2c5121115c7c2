// The library interface's base: texture handles and their pages, surface
// recycling, the renderer facade's choice of back-end and its failures, the
// surface facade, and the error printer.
#include <gtest/gtest.h>

#include <vector>

#include "gfx3d/memory_surface.h"
#include "gfx3d/renderer.h"
#include "gfx3d/software_library.h"
#include "gfx3d/surface.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace {
using namespace gfx3dtest;

class LibraryTest : public Gfx3dTest {
 protected:
  int32_t Gen(CGraphicsLibrary& lib) {
    int32_t h = -1;
    lib.GenTextures(1, &h);
    return h;
  }
  // A texture of the given size, kind and image in the handle.
  void Image(CGraphicsLibrary& lib, int32_t handle, int32_t w, int32_t h, uint32_t kind) {
    std::vector<uint8_t> px((size_t)w * h * 4, 0xFF);
    lib.BindTexture(handle);
    lib.TexImage(0, w, h, kind, px.data());
  }
};

TEST_F(LibraryTest, HandlesComeInOrderAndFreedOnesComeBack) {
  FakeDevice dev(64, 64);
  CSoftwareLibrary lib(&dev);
  EXPECT_EQ(Gen(lib), 1);
  EXPECT_EQ(Gen(lib), 2);
  EXPECT_EQ(Gen(lib), 3);
  const int32_t two = 2;
  lib.DeleteTextures(1, &two);
  EXPECT_EQ(Gen(lib), 2);
  EXPECT_EQ(Gen(lib), 4);

  // Handles 1023 and 1024 lie on pages 0 and 1; the only used handle of
  // page 1 freed frees the page.
  for (int32_t want = 5; want <= 1023; ++want) ASSERT_EQ(Gen(lib), want);
  EXPECT_FALSE(lib.PageExists(1));
  EXPECT_EQ(Gen(lib), 1024);
  EXPECT_TRUE(lib.PageExists(1));
  const int32_t h1024 = 1024;
  lib.DeleteTextures(1, &h1024);
  EXPECT_FALSE(lib.PageExists(1));
  EXPECT_TRUE(lib.PageExists(0));

  // Several at once, and a count below 1 reserves nothing.
  int32_t many[3] = {-1, -1, -1};
  lib.GenTextures(3, many);
  EXPECT_EQ(many[0], 1024);
  EXPECT_EQ(many[1], 1025);
  EXPECT_EQ(many[2], 1026);
  int32_t none = -7;
  lib.GenTextures(0, &none);
  EXPECT_EQ(none, -7);
}

TEST_F(LibraryTest, HandleZeroStaysReservedAndOutOfRangeHandlesAreIgnored) {
  FakeDevice dev(64, 64);
  CSoftwareLibrary lib(&dev);
  const int32_t zero = 0;
  lib.DeleteTextures(1, &zero);
  EXPECT_TRUE(lib.PageExists(0));
  EXPECT_EQ(Gen(lib), 1);
  const int32_t bad[4] = {-1, 262144, 1 << 30, -262144};
  lib.DeleteTextures(4, bad);
  for (int32_t h : bad) {
    lib.BindTexture(h);
    EXPECT_EQ(lib.BoundTexture(), 0);
    EXPECT_EQ(lib.GetTexture(h), nullptr);
  }
}

TEST_F(LibraryTest, BindingKeepsTheOldHandleForAFreeOneAndZeroUnbinds) {
  FakeDevice dev(64, 64);
  CSoftwareLibrary lib(&dev);
  const int32_t a = Gen(lib), b = Gen(lib);
  lib.BindTexture(a);
  lib.BindTexture2(b);
  EXPECT_EQ(lib.BoundTexture(), a);
  EXPECT_EQ(lib.BoundTexture2(), b);
  lib.DeleteTextures(1, &b);
  lib.BindTexture(b);  // freed: the binding stays
  EXPECT_EQ(lib.BoundTexture(), a);
  lib.BindTexture(77);  // never handed out
  EXPECT_EQ(lib.BoundTexture(), a);
  lib.BindTexture(0);
  EXPECT_EQ(lib.BoundTexture(), 0);
}

TEST_F(LibraryTest, TexImageFillsOnlyAReservedBoundHandle) {
  FakeDevice dev(64, 64);
  CSoftwareLibrary lib(&dev);
  const int32_t h = Gen(lib);
  EXPECT_EQ(lib.GetTexture(h), nullptr);  // reserved, no image
  const int32_t freed = Gen(lib);
  lib.DeleteTextures(1, &freed);
  // Bound to a free handle (the binding was made before the delete).
  lib.BindTexture(h);
  Image(lib, h, 8, 8, TEX_OPAQUE);
  ASSERT_NE(lib.GetTexture(h), nullptr);
  EXPECT_EQ(lib.GetTexture(h)->Format().greenBits, 6);
  Image(lib, h, 8, 8, TEX_ALPHA);  // replaced; the old one is kept for reuse
  EXPECT_EQ(lib.GetTexture(h)->Format().alphaBits, 4);
  EXPECT_EQ(lib.RecycledCount(), 1);
  // Unknown kinds make nothing.
  const int32_t k = Gen(lib);
  Image(lib, k, 8, 8, 7);
  EXPECT_EQ(lib.GetTexture(k), nullptr);
  // Handle 0 never takes an image.
  lib.BindTexture(0);
  std::vector<uint8_t> px(64 * 4);
  lib.TexImage(0, 8, 8, TEX_OPAQUE, px.data());
  EXPECT_EQ(lib.GetTexture(0), nullptr);
}

TEST_F(LibraryTest, FreedSurfacesAreReusedBySizeAndAlpha) {
  FakeDevice dev(64, 64);
  CSoftwareLibrary lib(&dev);
  const int32_t a = Gen(lib), b = Gen(lib), c = Gen(lib);
  Image(lib, a, 16, 16, TEX_OPAQUE);
  Image(lib, b, 16, 16, TEX_ALPHA);
  Image(lib, c, 32, 16, TEX_OPAQUE);
  CSurface* sa = lib.GetTexture(a);
  CSurface* sb = lib.GetTexture(b);
  CSurface* sc = lib.GetTexture(c);
  const int32_t all[3] = {a, b, c};
  lib.DeleteTextures(3, all);
  EXPECT_EQ(lib.RecycledCount(), 3);

  struct Case {
    int32_t w, h;
    uint32_t kind;
    CSurface* expect;
  } cases[] = {
      {16, 16, TEX_ALPHA, sb},   // alpha bits must match
      {32, 16, TEX_OPAQUE, sc},  // so must the size
      {16, 16, TEX_OPAQUE, sa},
      {16, 16, TEX_OPAQUE, nullptr},  // the list is empty now: a new surface
  };
  for (const Case& k : cases) {
    const int32_t h = Gen(lib);
    Image(lib, h, k.w, k.h, k.kind);
    if (k.expect)
      EXPECT_EQ(lib.GetTexture(h), k.expect) << k.w << "x" << k.h << " kind " << k.kind;
    else
      EXPECT_TRUE(lib.GetTexture(h) != sa && lib.GetTexture(h) != sb && lib.GetTexture(h) != sc);
  }
  EXPECT_EQ(lib.RecycledCount(), 0);
}

TEST_F(LibraryTest, DeleteAllFreesEveryHandleAndReservesZeroAgain) {
  FakeDevice dev(64, 64);
  CSoftwareLibrary lib(&dev);
  int32_t handles[1100];
  lib.GenTextures(1100, handles);
  Image(lib, handles[0], 4, 4, TEX_OPAQUE);
  Image(lib, handles[1099], 4, 4, TEX_OPAQUE);
  lib.BindTexture2(handles[3]);
  lib.DeleteAllTextures();
  EXPECT_EQ(lib.BoundTexture(), 0);
  EXPECT_EQ(lib.BoundTexture2(), 0);
  EXPECT_TRUE(lib.PageExists(0));
  EXPECT_FALSE(lib.PageExists(1));
  EXPECT_EQ(lib.RecycledCount(), 2);
  EXPECT_EQ(Gen(lib), 1);
  lib.FlushRecycledSurfaces();
  EXPECT_EQ(lib.RecycledCount(), 0);
}

TEST_F(LibraryTest, CreateSurfaceConvertsInTheDisplayFormat) {
  for (bool is555 : {false, true}) {
    FakeDevice dev(64, 64, is555);
    CSoftwareLibrary lib(&dev);
    const uint8_t red[4] = {255, 255, 0, 0};
    CSurfaceRef* ref = lib.CreateSurface(1, 1, red);
    ASSERT_NE(ref, nullptr);
    void* px = nullptr;
    ASSERT_TRUE(ref->Lock(&px));
    EXPECT_EQ(*(uint16_t*)px, is555 ? 0x7C00 : 0xF800);
    PixelFormat f;
    ref->Surface()->GetPixelFormat(&f);
    EXPECT_TRUE(f == dev.Format());
    delete ref;
  }
}

TEST_F(LibraryTest, ASecondFailureIsSilentUntilTheFlagIsCleared) {
  CDisplayRef display(nullptr, 64, 64, 16, 3, false, nullptr);
  EXPECT_FALSE(display.IsOk());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "ERROR: Undefined device mode!\n");
  EXPECT_TRUE(gfx_error_set());
  CRenderer r(&display, RENDERER_SOFTWARE, nullptr);
  EXPECT_FALSE(r.IsOk());
  EXPECT_EQ(messages().size(), 1u);  // the error flag holds every later line back
  char last[64];
  gfx_get_last_error(last, sizeof last);
  EXPECT_STREQ(last, "ERROR: Undefined device mode!\n");

  // Every forwarded call on a failed renderer does nothing and gives null or false.
  int32_t h = -5;
  r.GenTextures(1, &h);
  EXPECT_EQ(h, -5);
  EXPECT_EQ(r.GetFrameBuffer(), nullptr);
  EXPECT_EQ(r.CreateSurface(4, 4, nullptr), nullptr);
  EXPECT_FALSE(r.BeginScene());
  uint16_t* depth = nullptr;
  int32_t pitch = 0;
  EXPECT_FALSE(r.LockDepthBuffer(&depth, &pitch));
  EXPECT_EQ(r.GetTexture(0), nullptr);
  r.Begin(PRIM_TRIANGLES);
  r.Vertex3(1, 2, 3);
  r.End();
  r.Present();
}

TEST_F(LibraryTest, GfxFailClearsTheGivenFlagAndKeepsItsCodes) {
  bool ok = true;
  gfx_fail(&ok, 12, -3, "ERROR: %s %d\n", "step", 4);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(gfx_error_set());
  int32_t a = 0, b = 0;
  gfx_get_error_codes(&a, &b);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -3);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "ERROR: step 4\n");
}

TEST_F(LibraryTest, SurfaceFacadeTypesAndSetters) {
  FakeDevice dev(64, 64);
  CSoftwareLibrary lib(&dev);
  PixelFormat f = dev.Format();
  {
    CSurfaceRef bad(&lib, 4, 4, f, 7);
    EXPECT_FALSE(bad.IsOk());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "ERROR: Undefined surface type!\n");
    EXPECT_TRUE(gfx_error_set());
    bad.SetColorKey(5);  // nothing to forward to
    EXPECT_FALSE(bad.Upload(nullptr));
  }
  gfx_clear_error();
  messages().clear();
  {
    // A surface too large to be a picture fails to build; the facade says so
    // without raising the error flag.
    CSurfaceRef huge(&lib, 1 << 16, 1 << 16, f, SURFACE_MEMORY);
    EXPECT_FALSE(huge.IsOk());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "ERROR: Can't create surface!\n");
    EXPECT_FALSE(gfx_error_set());
  }
  {
    CSurfaceRef none(&lib, 4, 4, f, SURFACE_NONE);
    EXPECT_TRUE(none.IsOk());
    EXPECT_EQ(none.Surface(), nullptr);
    void* p = nullptr;
    EXPECT_FALSE(none.Lock(&p));
  }
  // The setters do nothing on a surface that is not ok.
  CMemorySurface broken(&lib, -1, 4, f);
  ASSERT_FALSE(broken.IsOk());
  broken.SetColorKey(0x00FF0000);
  broken.EnableColorKey(true);
  EXPECT_EQ(broken.ColorKey(), 0u);
  EXPECT_FALSE(broken.ColorKeyEnabled());
  // And GetPixelFormat gives back the 12 bytes it was made with.
  PixelFormat odd;
  odd.bits = 16, odd.redBits = 3, odd.redShift = 13, odd.greenBits = 7, odd.greenShift = 6;
  odd.blueBits = 6, odd.alphaBits = 1, odd.alphaShift = 15;
  CMemorySurface s(&lib, 2, 2, odd);
  PixelFormat out;
  EXPECT_EQ(s.GetPixelFormat(&out), &out);
  EXPECT_TRUE(out == odd);
}

}  // namespace
