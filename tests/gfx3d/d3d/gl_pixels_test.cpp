// Pixels of the accelerated back-end through the real OpenGL layer (Mesa's
// llvmpipe, off-screen), over the game display's own surfaces as the battle
// borrows them. Expected colours are worked out by hand in 5:6:5 and met
// within one step per channel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/platform/d3d.h"
#include "gfx3d/d3d/battle_renderer.h"
#include "gfx3d/d3d/direct3d_library.h"
#include "gfx3d/d3d/texture_surface.h"
#include "gfx3d/renderer.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace {
using gfx3dtest::messages;

// Channels are counted in the pixel format's own steps, 0..31 or 0..63, rather than 0..255.
struct Rgb {
  int r, g, b;
};

// In 5:6:5 the shift alone isolates red, because the pixel is 16 bits wide; in 5:5:5 red needs a
// mask to drop the spare top bit. For example 0xFC00 unpacks as 5:6:5 to (31, 32, 0).
Rgb unpack(uint16_t p, bool is555 = false) {
  if (is555) return {(p >> 10) & 31, (p >> 5) & 31, p & 31};
  return {p >> 11, (p >> 5) & 63, p & 31};
}

// Within one step of the colour given in 0..255 per channel.
::testing::AssertionResult Near(uint16_t p, int r, int g, int b, bool is555 = false) {
  const Rgb a = unpack(p, is555);
  const int gmax = is555 ? 31 : 63;
  // The expected colour is rounded to the nearest step before comparing, so the tolerance is in
  // steps, about 8 of 255 for a 5-bit channel. A red of 128 becomes 15.56, rounds to 16, and 15 to
  // 17 are accepted.
  const Rgb e = {(int)std::lround(r * 31 / 255.0), (int)std::lround(g * gmax / 255.0),
                 (int)std::lround(b * 31 / 255.0)};
  if (std::abs(a.r - e.r) <= 1 && std::abs(a.g - e.g) <= 1 && std::abs(a.b - e.b) <= 1)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << a.r << "," << a.g << "," << a.b
                                       << ") expected about (" << e.r << "," << e.g << ","
                                       << e.b << ")";
}

// Owns a window, a 640 x 480 16-bit game display, and a renderer that draws into that display's
// surfaces. A test opens a scene with Frame or BeginScene, draws, calls EndScene and then reads
// the pixels through Back.
class GlPixelsTest : public gfx3dtest::Gfx3dTest {
 protected:
  // A fatal failure here, including one inside Build, keeps the test body from running, but
  // TearDown still runs, so Drop has to cope with a renderer and display reference that were never
  // made.
  void SetUp() override {
    Gfx3dTest::SetUp();
    ASSERT_TRUE(os_d3d_gl_available()) << "no OpenGL context: the pixel tests need Mesa";
    ASSERT_TRUE(wnd_.Create(nullptr, "GlPixelsTest", "Selvaris", nullptr));
    Build();
  }
  void TearDown() override {
    Drop();
    Gfx3dTest::TearDown();
  }
  void Build(bool is555 = false) {
    // Set before the display is created and on every call, so a plain Build() also undoes the
    // 5:5:5 setting left by an earlier Build(true).
    os_display_force_555(is555);
    ASSERT_TRUE(game_.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
    // The reference is made over the surfaces game_ has just created, so it has to be dropped
    // before game_ releases them.
    display_ = std::make_unique<CDisplayRef>(wnd_.GetHandle(), 640, 480, 16, game_.m_dd,
                                             game_.m_front, game_.m_back);
    ASSERT_TRUE(display_->IsOk());
    display_->SetPresentMode(PRESENT_BLIT);
    CRenderer* r = nullptr;
    ASSERT_TRUE(CreateBattleRenderer(display_.get(), true, &r));
    renderer_.reset(r);
    // Start-up messages are discarded so that a test sees only what it causes itself.
    messages().clear();
  }
  // Takes things down in the reverse of Build's order: the renderer was made from display_, and
  // display_ from game_'s surfaces. Tests may call it themselves and then Build again, since
  // TearDown calls it once more at the end.
  void Drop() {
    renderer_.reset();
    display_.reset();
    game_.ReleaseAll();
  }
  // The cast is unchecked; it relies on renderer_ having been made by Build and not reset since.
  CDirect3DLibrary* Lib() { return static_cast<CDirect3DLibrary*>(renderer_->Library()); }

  // Draws a rectangle with corners in screen pixels, clockwise from the top left, at one depth.
  // The colour is set once and holds for all four vertices, while texture coordinates change per
  // corner and so must come before their vertex.
  void Quad(float x0, float y0, float x1, float y1, float z, uint8_t r, uint8_t g, uint8_t b,
            uint8_t a) {
    CRenderer& q = *renderer_;
    q.Begin(PRIM_QUADS);
    q.Color(r, g, b, a);
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      q.TexCoord4(uv[i][0], uv[i][1], uv[i][0], uv[i][1]);
      q.Vertex3(xy[i][0], xy[i][1], z);
    }
    q.End();
  }
  // Makes a texture of a single colour, so neither filtering nor coordinates can affect the
  // expected pixel. Bytes go in the order alpha, red, green, blue. The new texture is left bound,
  // so a test that makes several binds the one it wants before drawing.
  int32_t Texture(uint32_t format, uint8_t a, uint8_t r, uint8_t g, uint8_t b, int size = 8) {
    int32_t h = 0;
    renderer_->GenTextures(1, &h);
    renderer_->BindTexture(h);
    std::vector<uint8_t> px((size_t)size * size * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = a, px[i + 1] = r, px[i + 2] = g, px[i + 3] = b;
    renderer_->TexImage(0, size, size, format, px.data());
    return h;
  }
  // Clears colour and depth, then leaves a scene open that the caller must close with EndScene.
  void Frame(uint8_t r, uint8_t g, uint8_t b) {
    renderer_->SetClearColor(r, g, b);
    renderer_->Clear(CLEAR_COLOR | CLEAR_DEPTH);
    ASSERT_TRUE(renderer_->BeginScene());
  }
  // The back buffer as the battle's 2D layer sees it.
  std::vector<uint16_t> Back() {
    void* p = nullptr;
    int32_t pitch = 0;
    std::vector<uint16_t> out;
    EXPECT_TRUE(display_->LockBackBuffer(&p, &pitch));
    if (!p) return out;
    out.resize(640 * 480);
    // Rows are copied one at a time because the surface's pitch is in bytes and may be more than
    // the 1280 that 640 pixels take.
    for (int y = 0; y < 480; ++y)
      memcpy(&out[(size_t)y * 640], (uint8_t*)p + (size_t)y * pitch, 640 * 2);
    display_->UnlockBackBuffer();
    return out;
  }
  static uint16_t At(const std::vector<uint16_t>& f, int x, int y) { return f[(size_t)y * 640 + x]; }

  // Members are destroyed in reverse order, so the renderer still goes before the display
  // reference and the display before the window.
  CBaseWnd wnd_;
  CDisplay game_;
  std::unique_ptr<CDisplayRef> display_;
  std::unique_ptr<CRenderer> renderer_;
};

TEST_F(GlPixelsTest, ClearFillsTheBackBufferExactlyAndNothingDrawsOutsideAScene) {
  Frame(255, 128, 0);
  renderer_->EndScene();
  Quad(0, 0, 100, 100, 100, 0, 0, 255, 255);  // after the scene: dropped
  const auto f = Back();
  // Red 255 fills its 5 bits and green 128 becomes 32 of 63, giving 0xF800 + 0x0400. Pixel (50,
  // 50) lies inside the late blue quad, so it would differ if that quad had been drawn.
  EXPECT_EQ(At(f, 0, 0), 0xFC00);
  EXPECT_EQ(At(f, 50, 50), 0xFC00);
  EXPECT_EQ(At(f, 639, 479), 0xFC00);
}

TEST_F(GlPixelsTest, BlendsAddsAndTestsAlpha) {
  Frame(0, 0, 255);
  Quad(10, 10, 50, 50, 100, 255, 0, 0, 128);  // half over blue
  Quad(60, 10, 100, 50, 100, 255, 0, 0, 8);   // dropped by the alpha test
  Quad(110, 10, 150, 50, 100, 255, 0, 0, 9);  // just passes
  // Additive drawing keeps what is there and adds the source scaled by its alpha. Two reds of 200
  // make 400 and stop at 255; green 100 at alpha 128 adds about 50; the blue underneath stays
  // whole.
  renderer_->Enable(STATE_ADDITIVE);
  Quad(160, 10, 200, 50, 100, 200, 0, 0, 255);
  Quad(160, 10, 200, 50, 100, 200, 0, 0, 255);  // saturates
  Quad(210, 10, 250, 50, 100, 0, 100, 0, 128);  // half added to blue
  renderer_->Disable(STATE_ADDITIVE);
  renderer_->EndScene();
  const auto f = Back();
  EXPECT_TRUE(Near(At(f, 30, 30), 128, 0, 127));
  EXPECT_EQ(At(f, 80, 30), 0x001F);
  EXPECT_TRUE(Near(At(f, 130, 30), 9, 0, 246));
  EXPECT_TRUE(Near(At(f, 180, 30), 255, 0, 255));
  EXPECT_TRUE(Near(At(f, 230, 30), 0, 50, 255));
  EXPECT_EQ(At(f, 5, 5), 0x001F);
}

TEST_F(GlPixelsTest, DepthPassesOnEqualAndRejectsFartherAndCanBeRead) {
  Frame(0, 0, 0);
  Quad(10, 10, 100, 100, 500, 0, 255, 0, 255);
  Quad(10, 10, 100, 100, 500, 255, 0, 0, 255);  // equal depth passes
  Quad(10, 10, 100, 100, 600, 0, 0, 255, 255);  // farther: rejected
  Quad(200, 10, 300, 100, 600, 0, 0, 255, 255);
  Quad(200, 10, 300, 100, 300, 255, 255, 255, 255);  // nearer: over it
  renderer_->EndScene();
  const auto f = Back();
  EXPECT_TRUE(Near(At(f, 50, 50), 255, 0, 0));
  EXPECT_TRUE(Near(At(f, 250, 50), 255, 255, 255));
  uint16_t* depth = nullptr;
  int32_t pitch = 0;
  ASSERT_TRUE(renderer_->LockDepthBuffer(&depth, &pitch));
  EXPECT_GE(pitch, 640 * 2);
  // The pitch counts bytes, so the row offset is applied to a byte pointer before going back to
  // 16-bit values.
  auto z = [&](int x, int y) { return (int)*(uint16_t*)((uint8_t*)depth + (size_t)y * pitch + x * 2); };
  // Depth is stored as z x 0.0001 x 65535: 500 gives 3276.75 and 300 gives 1966.05. The rejected
  // quad at 600 would have left about 3932.
  EXPECT_NEAR(z(50, 50), 3277, 2);   // 500 x 0.0001 of the range
  EXPECT_NEAR(z(250, 50), 1966, 2);  // 300
  EXPECT_EQ(z(400, 400), 0xFFFF);    // cleared to the farthest
  // A value written through the lock holds the next draw back.
  for (int y = 300; y < 340; ++y)
    for (int x = 300; x < 340; ++x) *(uint16_t*)((uint8_t*)depth + (size_t)y * pitch + x * 2) = 100;
  renderer_->UnlockDepthBuffer();
  // No clear here, as it would wipe the depths just written. The stored 100 corresponds to a z of
  // about 15, so the quad at 500 fails inside the 300..339 square and passes around it, as at
  // (345, 345).
  ASSERT_TRUE(renderer_->BeginScene());
  Quad(290, 290, 350, 350, 500, 0, 255, 0, 255);
  renderer_->EndScene();
  const auto g = Back();
  EXPECT_TRUE(Near(At(g, 320, 320), 0, 0, 0));
  EXPECT_TRUE(Near(At(g, 345, 345), 0, 255, 0));
}

TEST_F(GlPixelsTest, TexturesModulateAddAndDropClearTexels) {
  const int32_t magenta = Texture(TEX_OPAQUE, 255, 255, 0, 255);
  // White with zero alpha: if its texels were drawn at all they would show against the black
  // background.
  const int32_t clear = Texture(TEX_ALPHA, 0, 255, 255, 255);
  const int32_t grey = Texture(TEX_OPAQUE, 255, 64, 64, 64);
  const int32_t red = Texture(TEX_OPAQUE | TEX_SECOND_UNIT, 255, 64, 0, 0);
  Frame(0, 0, 0);
  renderer_->BindTexture(magenta);
  Quad(10, 10, 100, 100, 100, 128, 255, 255, 255);
  renderer_->BindTexture(clear);
  Quad(110, 10, 200, 100, 100, 255, 255, 255, 255);
  renderer_->BindTexture(grey);
  renderer_->BindTexture2(red);
  Quad(210, 10, 300, 100, 100, 255, 255, 255, 255);
  renderer_->BindTexture2(0);
  Quad(310, 10, 400, 100, 100, 255, 255, 255, 255);  // the second stage off again
  renderer_->EndScene();
  const auto f = Back();
  // The first unit multiplies the vertex colour: red 128 x 255 / 255 stays 128 and green 255 x 0
  // gives 0. The second unit then adds, so grey 64 plus red 64 gives 128 in red alone.
  EXPECT_TRUE(Near(At(f, 50, 50), 128, 0, 255));
  EXPECT_EQ(At(f, 150, 50), 0x0000);
  EXPECT_TRUE(Near(At(f, 250, 50), 128, 64, 64));
  EXPECT_TRUE(Near(At(f, 350, 50), 64, 64, 64));
  // Evicted textures come back for the next draw.
  renderer_->EvictTextures();
  // The scene opens without a clear, and the quad goes to an area not drawn before, so its colour
  // can come only from the texture bound by its old handle.
  ASSERT_TRUE(renderer_->BeginScene());
  renderer_->BindTexture(magenta);
  Quad(10, 200, 100, 300, 100, 255, 255, 255, 255);
  renderer_->EndScene();
  EXPECT_TRUE(Near(At(Back(), 50, 250), 255, 0, 255));
}

TEST_F(GlPixelsTest, TheTwoDimensionalLayerAndTheNextDrawShareTheBackBuffer) {
  Frame(0, 0, 0);
  Quad(0, 0, 320, 480, 100, 255, 0, 0, 255);
  renderer_->EndScene();
  void* p = nullptr;
  int32_t pitch = 0;
  ASSERT_TRUE(display_->LockBackBuffer(&p, &pitch));
  auto px = [&](int x, int y) -> uint16_t& { return *(uint16_t*)((uint8_t*)p + (size_t)y * pitch + x * 2); };
  EXPECT_TRUE(Near(px(10, 10), 255, 0, 0));
  EXPECT_EQ(px(600, 10), 0x0000);
  px(600, 400) = 0x07E0;  // the 2D layer draws
  display_->UnlockBackBuffer();
  // The next draw starts from what the 2D layer left.
  ASSERT_TRUE(renderer_->BeginScene());
  // Same depth as the red quad beneath, which still holds its depth values as nothing was cleared;
  // it shows because equal depth passes.
  Quad(100, 100, 200, 200, 100, 0, 0, 255, 255);
  renderer_->EndScene();
  renderer_->Present();
  std::vector<uint16_t> shown;
  int w = 0, h = 0;
  // Reads the picture that Present put on the display, not the back buffer. At assumes rows of
  // 640, hence the check of the width first.
  ASSERT_TRUE(os_display_last_frame(&shown, &w, &h));
  ASSERT_EQ(w, 640);
  EXPECT_EQ(At(shown, 600, 400), 0x07E0);
  EXPECT_TRUE(Near(At(shown, 10, 10), 255, 0, 0));
  EXPECT_TRUE(Near(At(shown, 150, 150), 0, 0, 255));
}

TEST_F(GlPixelsTest, OutlinesAndStripsDrawTheirShapes) {
  Frame(0, 0, 0);
  CRenderer& q = *renderer_;
  q.Color(255, 255, 255, 255);
  q.Begin(PRIM_OUTLINE);
  q.Vertex3(20, 20, 100);
  q.Vertex3(120, 20, 100);
  q.Vertex3(120, 120, 100);
  q.Vertex3(20, 120, 100);
  q.End();
  q.Begin(PRIM_TRIANGLE_STRIP);
  q.Color(0, 255, 0, 255);
  q.Vertex3(200, 20, 100);
  q.Vertex3(300, 20, 100);
  q.Vertex3(200, 120, 100);
  q.Vertex3(300, 120, 100);
  q.End();
  q.EndScene();
  const auto f = Back();
  // The outline closes itself: four vertices give a fourth edge from (20, 120) back to (20, 20),
  // which holds pixel (20, 70). The strip's test point (250, 70) lies on the diagonal its two
  // triangles share, so a gap between them would show there.
  EXPECT_TRUE(Near(At(f, 70, 20), 255, 255, 255));   // the top edge
  EXPECT_TRUE(Near(At(f, 20, 70), 255, 255, 255));   // the closing edge
  EXPECT_EQ(At(f, 70, 70), 0x0000);                  // not filled
  EXPECT_TRUE(Near(At(f, 250, 70), 0, 255, 0));
}

// A texture set on a stage stays alive there after its handle is given a
// new image or freed, and the draws made with it still show it.
TEST_F(GlPixelsTest, ATextureSetOnAStageOutlivesItsHandle) {
  const int32_t h = Texture(TEX_OPAQUE, 255, 255, 255, 0);
  Frame(0, 0, 0);
  renderer_->BindTexture(h);
  Quad(10, 10, 100, 100, 100, 255, 255, 255, 255);
  // The colours tell the outcomes apart: yellow is the image bound when the quad was drawn, cyan
  // would be the replacement, and black would mean that the quad was lost.
  std::vector<uint8_t> cyan(8 * 8 * 4);
  for (size_t i = 0; i < cyan.size(); i += 4) cyan[i] = 255, cyan[i + 1] = 0, cyan[i + 2] = 255, cyan[i + 3] = 255;
  renderer_->TexImage(0, 8, 8, TEX_OPAQUE, cyan.data());  // the old surface is deleted
  renderer_->DeleteTextures(1, &h);
  // Replacing, deleting and flushing all happen while the scene is still open, after the quad was
  // issued but before EndScene.
  renderer_->FlushRecycledSurfaces();
  renderer_->EndScene();
  EXPECT_TRUE(Near(At(Back(), 50, 50), 255, 255, 0));
}

TEST_F(GlPixelsTest, ANullOrUnknownDeviceFailsCleanlyAndAGoodOneFollows) {
  // The fixture's renderer goes first, since the ones made below use the same display reference.
  renderer_.reset();
  const uint8_t unknown[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  for (const uint8_t* record : {(const uint8_t*)nullptr, unknown}) {
    gfx_clear_error();
    messages().clear();
    // Each failed renderer is destroyed at the end of its pass, so the next is made on a display
    // reference that has just been through a failure.
    CRenderer r(display_.get(), RENDERER_DIRECT3D, record);
    EXPECT_FALSE(r.IsOk());
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Can't create Direct3D device!\n"});
  }
  gfx_clear_error();
  messages().clear();
  // The depth buffer of a failed or deleted library is off the back buffer,
  // so the next one attaches its own.
  for (int i = 0; i < 2; ++i) {
    renderer_.reset();
    CRenderer* r = nullptr;
    ASSERT_TRUE(CreateBattleRenderer(display_.get(), true, &r))
        << (messages().empty() ? "" : messages().back());
    renderer_.reset(r);
    Frame(0, 255, 0);
    renderer_->EndScene();
    EXPECT_EQ(At(Back(), 1, 1), 0x07E0);
  }
}

TEST_F(GlPixelsTest, TheLayerListsOneHardwareDeviceAndASoftwareOneThatIsSkipped) {
  struct Seen {
    int hardware = 0, software = 0;
  } seen;
  OsDirect3D* d3d = nullptr;
  ASSERT_EQ(os_d3d_layer()->QueryDirect3D(game_.m_dd, &d3d), D3D_OK);
  d3d->EnumDevices(
      [](const uint8_t*, const char*, const char*, const D3DDeviceDesc& hw, const D3DDeviceDesc& sw,
         void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        if (hw.colorModel) ++s->hardware;
        if (!hw.colorModel && sw.colorModel) ++s->software;
        return true;
      },
      &seen);
  d3d->Release();
  EXPECT_EQ(seen.hardware, 1);
  EXPECT_EQ(seen.software, 1);
  CDirect3DEnumerator list(display_.get());
  ASSERT_TRUE(list.IsOk());
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(list.GetDescription(0), "OpenGL 3D device");
}

TEST_F(GlPixelsTest, ALostDepthBufferIsRestoredByTheFailingLock) {
  os_d3d_surface_set_lost(Lib()->DepthSurface());
  uint16_t* depth = nullptr;
  int32_t pitch = 0;
  // The first lock reports failure but restores the surface on the way, so a caller need only try
  // again, as the next line does.
  EXPECT_FALSE(renderer_->LockDepthBuffer(&depth, &pitch));
  ASSERT_TRUE(renderer_->LockDepthBuffer(&depth, &pitch));
  renderer_->UnlockDepthBuffer();
}

TEST_F(GlPixelsTest, ALostBackBufferSkipsTheFrameAndTheNextOneDraws) {
  os_surface_set_lost(game_.m_back);
  renderer_->SetClearColor(255, 255, 255);
  // A false return means that no scene was opened, so there is no EndScene to match it.
  EXPECT_FALSE(renderer_->BeginScene());
  renderer_->Present();  // restores the surfaces
  Frame(255, 255, 255);
  Quad(0, 0, 10, 10, 100, 0, 0, 0, 255);
  renderer_->EndScene();
  const auto f = Back();
  EXPECT_EQ(At(f, 5, 5), 0x0000);
  EXPECT_EQ(At(f, 20, 20), 0xFFFF);
}

TEST_F(GlPixelsTest, AFiveFiveFiveDisplayIsDrawnInItsOwnFormat) {
  // SetUp has already built a 5:6:5 display, which must go before one in the other format is made.
  Drop();
  Build(true);
  Frame(255, 0, 0);
  Quad(10, 10, 50, 50, 100, 0, 255, 0, 255);
  renderer_->EndScene();
  const auto f = Back();
  // Full red is 31 << 10 in 5:5:5; a 5:6:5 pixel would read 0xF800. The top bit has to stay clear.
  EXPECT_EQ(At(f, 0, 0), 0x7C00);
  EXPECT_TRUE(Near(At(f, 30, 30), 0, 255, 0, true));
  EXPECT_EQ(At(f, 30, 30) & 0x8000, 0);
}

// The battle's objects go before the game display rebuilds its surfaces and
// come back over the new ones.
TEST_F(GlPixelsTest, RebuiltOverNewSurfacesAfterTheDisplayChanges) {
  for (int i = 0; i < 3; ++i) {
    Frame(0, 0, (uint8_t)(80 * i));
    Quad(10, 10, 20, 20, 100, 255, 255, 255, 255);
    renderer_->EndScene();
    renderer_->Present();
    Drop();
    Build();
  }
  Frame(0, 0, 255);
  renderer_->EndScene();
  // Earlier rounds drew white at this spot and cleared to blues of 0, 80 and 160, so pure blue can
  // only come from the last clear on the newest surfaces.
  EXPECT_EQ(At(Back(), 15, 15), 0x001F);
}

}  // namespace
