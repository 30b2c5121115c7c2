// The accelerated back-end's calls into the Direct3D-like layer, through the
// recording double: construction and its failures, format choice, what End
// hands to the device, scenes, textures and the device list.
#include <gtest/gtest.h>

#include <memory>

#include "gfx3d/d3d/battle_renderer.h"
#include "gfx3d/d3d/direct3d_library.h"
#include "gfx3d/d3d/texture_surface.h"
#include "tests/gfx3d/d3d/recording_layer.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace {
using namespace d3dtest;
using gfx3dtest::messages;

// Fields run: size, flags, four-character code, bit count, then the red, green, blue and alpha
// masks. The tests read a format's depth and shifts from these masks; 0xF800 in k565, for example,
// is five red bits starting at bit 11. The luminance, bump, four-character and 8-bit formats below
// are there to be filtered out.
const DDPixelFormat k565 = {32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
const DDPixelFormat k1555 = {32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x03E0, 0x1F, 0x8000};
const DDPixelFormat k4444 = {32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0xF0, 0x0F, 0xF000};
const DDPixelFormat k8888 = {32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF,
                             0xFF000000};
const DDPixelFormat k888 = {32, DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
const DDPixelFormat k332 = {32, DDPF_RGB, 0, 8, 0xE0, 0x1C, 0x03, 0};
const DDPixelFormat kLum = {32, DDPF_LUMINANCE, 0, 16, 0xFF, 0, 0, 0};
const DDPixelFormat kBump = {32, DDPF_BUMPDUDV, 0, 16, 0xFF, 0xFF00, 0, 0};
const DDPixelFormat kFourCC = {32, DDPF_FOURCC, 0x31545844, 16, 0, 0, 0, 0};
const DDPixelFormat kD16 = {32, DDPF_ZBUFFER, 0, 16, 0, 0xFFFF, 0, 0};

// Sixteen non-null bytes are enough here: the recorder logs "CreateDevice guid" for a device made
// from a record and "CreateDevice null" for one made without.
const uint8_t kGuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Each test starts with a 16-bit 640x480 display whose device and back buffer are fakes, one depth
// format and three texture formats. No library exists yet, so a test can arrange failures or
// format lists before building one, or call Make() for a working one.
class D3DCallsTest : public gfx3dtest::Gfx3dTest {
 protected:
  void SetUp() override {
    Gfx3dTest::SetUp();
    rec.zFormats = {kD16};
    rec.textureFormats = {k565, k1555, k4444};
    // The layer is a process-wide setting, so it is installed before anything is built and taken
    // out only after everything has been released.
    os_d3d_set_layer(&layer);
    display = std::make_unique<CDisplayRef>(nullptr, 640, 480, 16, fakeDD(), nullptr, fakeBack());
    messages().clear();
  }
  void TearDown() override {
    // The library goes before the display it was built from, since its destructor still detaches
    // the depth buffer from the back buffer. The live count is read after both are gone and while
    // the recorder is still installed.
    lib.reset();
    display.reset();
    EXPECT_EQ(rec.live, 0) << "objects of the layer left unreleased";
    os_d3d_set_layer(nullptr);
    Gfx3dTest::TearDown();
  }
  // The addresses of two static ints serve as distinct non-null handles. Nothing may dereference
  // them as real device or surface objects; they are only passed through to the recorder.
  static OsDDraw* fakeDD() { return reinterpret_cast<OsDDraw*>(&s_dd); }
  static OsSurface* fakeBack() { return reinterpret_cast<OsSurface*>(&s_back); }

  // Builds the library and drops the calls its constructor made, so tests see only their own.
  // rec.surfaces is not cleared: entry 0 stays the depth buffer S1, and the first texture is entry
  // 1, logged as T2.
  CDirect3DLibrary& Make() {
    lib = std::make_unique<CDirect3DLibrary>(display->Device(), kGuid);
    rec.log.clear();
    rec.draws.clear();
    return *lib;
  }
  // One primitive of n vertices at x = i, depth 100 + i.
  void Prim(int32_t type, int n) {
    lib->Begin(type);
    // A different x for each vertex lets a test tell from a recorded draw which vertices it holds
    // and in what order.
    for (int i = 0; i < n; ++i) lib->Vertex3((float)i, 0.0f, 100.0f + (float)i);
    lib->End();
  }
  // Makes a handle and gives it an all-white, fully opaque image at four bytes per pixel. The new
  // handle is left bound, so a test that cares about the binding must set it again afterwards.
  int32_t Texture(uint32_t format, int w = 8, int h = 8) {
    int32_t handle = 0;
    lib->GenTextures(1, &handle);
    lib->BindTexture(handle);
    std::vector<uint8_t> px((size_t)w * h * 4, 0xFF);
    lib->TexImage(0, w, h, format, px.data());
    return handle;
  }

  static int s_dd, s_back;
  // Members are destroyed in reverse order, so the recorder, whose address the layer holds, has to
  // be declared before the layer and the objects that use it.
  Recorder rec;
  RecLayer layer{&rec};
  std::unique_ptr<CDisplayRef> display;
  std::unique_ptr<CDirect3DLibrary> lib;
};
int D3DCallsTest::s_dd = 0, D3DCallsTest::s_back = 0;

TEST_F(D3DCallsTest, ConstructionAttachesDepthAndSetsTheFixedStates) {
  // Built directly and not through Make(), which would clear the very log this test reads.
  lib = std::make_unique<CDirect3DLibrary>(display->Device(), kGuid);
  ASSERT_TRUE(lib->IsOk());
  EXPECT_TRUE(messages().empty());
  // The depth buffer: the display's size in the first listed format, in
  // video memory, attached before the device is made on the back buffer.
  ASSERT_GE(rec.surfaces.size(), 1u);
  const DDSurfaceDesc2& z = rec.surfaces[0];
  EXPECT_EQ(z.caps, (uint32_t)(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY));
  EXPECT_EQ(z.width, 640u);
  EXPECT_EQ(z.height, 480u);
  EXPECT_EQ(z.pixelFormat.bitCount, 16u);
  const std::vector<std::string> order = {"QueryDirect3D", "CreateSurface S1 zbuffer 640x480",
                                          "Attach S1", "CreateDevice guid"};
  // Matches a subsequence: other calls may lie between the four, but `at` reaches 4 only if they
  // occur in this order. A missing or early call stops it short.
  size_t at = 0;
  for (const auto& l : rec.log)
    if (at < order.size() && l == order[at]) ++at;
  EXPECT_EQ(at, order.size());
  // The clip volume follows the display's shape: with width 2, the height is 2 * 480 / 640 = 1.5,
  // and the top edge is half of that, 0.75.
  EXPECT_TRUE(rec.Has("SetViewport2 0 0 640 480 -1 0.75 2 1.5 0 1"));
  EXPECT_TRUE(rec.Has("SetMaterial 1 1 1 0 power 40 ramp 32"));
  EXPECT_TRUE(rec.Has("LS 1 77"));
  // A selection of the fixed states, inside a scene that is ended again.
  for (const char* s : {"RS 7 1", "RS 14 1", "RS 23 4", "RS 27 1", "RS 19 5", "RS 20 6",
                        "RS 15 1", "RS 24 8", "RS 25 5", "RS 22 1", "RS 28 0", "TSS 0 1 4",
                        "TSS 0 4 4", "TSS 1 11 1", "TSS 1 1 7", "TSS 1 4 1", "TSS 0 16 2",
                        "TSS 1 17 2", "RS 36 1056964608", "RS 140 3"})
    EXPECT_TRUE(rec.Has(s)) << s;
  // Exactly one pair: the constructor must not leave its scene open, because the next BeginScene
  // would then end that scene and report false.
  EXPECT_EQ(rec.With("BeginScene").size(), 1u);
  EXPECT_EQ(rec.With("EndScene").size(), 1u);
  EXPECT_FALSE(lib->InScene());
  // Released here and not in TearDown so that the detach can still be checked; TearDown's own
  // reset then finds an empty pointer.
  lib.reset();
  // The depth buffer comes off the back buffer with the library.
  EXPECT_TRUE(rec.Has("Detach S1"));
}

TEST_F(D3DCallsTest, EachConstructionFailureHasItsMessageAndReleasesWhatWasMade) {
  // `fail` names the layer call that the recorder makes fail. An empty name forces no failure, and
  // the error then comes from the format lists: one case has no depth formats, the other only
  // texture formats that are all rejected.
  struct Case {
    const char* fail;
    std::vector<DDPixelFormat> z, tex;
    const char* message;
  } cases[] = {
      {"QueryDirect3D", {kD16}, {k565}, "ERROR: Can't get IDirect3D3 interface!\n"},
      {"EnumZBufferFormats", {kD16}, {k565}, "ERROR: Can't get Z-Buffer formats!\n"},
      {"", {}, {k565}, "ERROR: Can't found any supported Z-Buffer format!\n"},
      {"CreateZBuffer", {kD16}, {k565}, "ERROR: Can't create Z-Buffer!\n"},
      {"Attach", {kD16}, {k565}, "ERROR: Can't attache Z-Buffer to back surface!\n"},
      {"CreateDevice", {kD16}, {k565}, "ERROR: Can't create Direct3D device!\n"},
      {"", {kD16}, {kLum, kBump, kFourCC, k332}, "ERROR: Can't found any supported texture format!\n"},
  };
  for (const Case& k : cases) {
    // The error flag and the message list outlive a library, so both are reset for each case;
    // otherwise the count of one message below would include earlier ones.
    gfx_clear_error();
    messages().clear();
    rec.fail = k.fail;
    rec.zFormats = k.z;
    rec.textureFormats = k.tex;
    {
      // The inner block ends this library's life before the live count is read. A late failure
      // such as CreateDevice has already made and attached a depth buffer, which must be released
      // too.
      CDirect3DLibrary l(display->Device(), kGuid);
      EXPECT_FALSE(l.IsOk()) << k.message;
      ASSERT_EQ(messages().size(), 1u) << k.message;
      EXPECT_EQ(messages()[0], k.message);
      EXPECT_TRUE(gfx_error_set());
      // Every call on a failed library does nothing.
      rec.log.clear();
      EXPECT_FALSE(l.BeginScene());
      l.Clear(CLEAR_COLOR | CLEAR_DEPTH);
      l.Begin(PRIM_TRIANGLES);
      for (int i = 0; i < 3; ++i) l.Vertex3(0, 0, 10);
      l.End();
      EXPECT_TRUE(rec.log.empty());
    }
    EXPECT_EQ(rec.live, 0) << k.message;
  }
}

TEST_F(D3DCallsTest, TextureFormatsAreFilteredAndChosen) {
  // `opaque` and `alpha` are indices into the kept list, not the offered one. In the fourth case
  // 565 and 4444 are offered at positions 4 and 5, but after four rejections they are kept at 0
  // and 1.
  struct Case {
    std::vector<DDPixelFormat> formats;
    int kept, opaque, alpha;
  } cases[] = {
      {{k565, k1555, k4444}, 3, 0, 2},                // 565 opaque, 4444 for alpha
      {{k4444, k565}, 2, 0, 0},                       // a first format with alpha stays opaque
      {{k565, k888, k1555, k8888}, 4, 1, 3},          // wider wins; more alpha bits win
      {{kLum, kBump, kFourCC, k332, k565, k4444}, 2, 0, 1},
      {{k565, k565, k4444, k4444}, 4, 0, 2},          // ties keep the earlier
  };
  // In the third case 888 at index 1 beats 565 with 32 bits against 16, and 8888 at index 3 only
  // ties with it. For alpha, 8888 with 8 bits beats 1555 with 1. The tables are shared by all
  // libraries and refilled by each construction, so they are read right after it.
  for (const Case& k : cases) {
    rec.textureFormats = k.formats;
    CDirect3DLibrary l(display->Device(), kGuid);
    ASSERT_TRUE(l.IsOk());
    EXPECT_EQ(d3d_format_tables().textureCount, k.kept);
    EXPECT_EQ(l.OpaqueFormat(), k.opaque);
    EXPECT_EQ(l.AlphaFormat(), k.alpha);
  }
  // At most 16 are kept.
  rec.textureFormats.assign(20, k565);
  CDirect3DLibrary l(display->Device(), kGuid);
  EXPECT_EQ(d3d_format_tables().textureCount, 16);
  // The kept record: bit counts and the shifts of the masks' lowest bits.
  const PixelFormat& p = d3d_format_tables().texturePixel[0];
  EXPECT_EQ(p.bits, 16u);
  EXPECT_EQ(p.redBits, 5);
  EXPECT_EQ(p.redShift, 11);
  EXPECT_EQ(p.greenBits, 6);
  EXPECT_EQ(p.greenShift, 5);
  EXPECT_EQ(p.alphaBits, 0);
}

TEST_F(D3DCallsTest, EndDrawsWhatThePrimitiveTypeMakesOfTheCount) {
  Make();
  // "Draw t n" holds the Direct3D primitive type (3 line strip, 4 triangle list, 5 strip, 6 fan)
  // and the vertex count. Triangle counts are cut to a multiple of 3, so 7 gives 6. Each full
  // group of four quad vertices becomes its own fan, and leftovers are dropped. An outline is a
  // line strip with its first vertex repeated, so 4 gives 5. An unknown type, like 9, draws
  // nothing.
  struct Case {
    int32_t type;
    int n;
    std::vector<std::string> draws;
  } cases[] = {
      {PRIM_TRIANGLES, 5, {"Draw 4 3"}},
      {PRIM_TRIANGLES, 7, {"Draw 4 6"}},
      {PRIM_TRIANGLE_STRIP, 5, {"Draw 5 5"}},
      {PRIM_TRIANGLE_FAN, 4, {"Draw 6 4"}},
      {PRIM_POLYGON, 6, {"Draw 6 6"}},
      {PRIM_QUADS, 6, {"Draw 6 4"}},
      {PRIM_QUADS, 8, {"Draw 6 4", "Draw 6 4"}},
      {PRIM_QUADS, 3, {}},
      {PRIM_OUTLINE, 4, {"Draw 3 5"}},
      {PRIM_TRIANGLES, 2, {}},
      {PRIM_OUTLINE, 2, {}},
      {9, 5, {}},
      // Past the buffer: the first 256 are drawn, an outline closes at 256.
      {PRIM_TRIANGLE_FAN, 300, {"Draw 6 256"}},
      {PRIM_OUTLINE, 300, {"Draw 3 256"}},
  };
  for (const Case& k : cases) {
    rec.log.clear();
    rec.draws.clear();
    Prim(k.type, k.n);
    EXPECT_EQ(rec.With("Draw"), k.draws) << k.type << " x " << k.n;
  }
  // The second quad starts at the fifth vertex; the outline's last is its first.
  rec.draws.clear();
  Prim(PRIM_QUADS, 8);
  ASSERT_EQ(rec.draws.size(), 2u);
  // x equals the vertex index in Prim, so 4 here shows that the second fan starts at vertex 4 and
  // shares none with the first.
  EXPECT_EQ(rec.draws[1][0].x, 4.0f);
  rec.draws.clear();
  Prim(PRIM_OUTLINE, 4);
  ASSERT_EQ(rec.draws.size(), 1u);
  EXPECT_EQ(rec.draws[0][4].x, rec.draws[0][0].x);
  // The closing vertex is stored in the buffer and counted, and End does not reset the count after
  // drawing.
  EXPECT_EQ(lib->VertexCount(), 5);
  // Below three vertices End leaves the count for later vertices.
  lib->Begin(PRIM_TRIANGLES);
  lib->Vertex3(0, 0, 10);
  lib->Vertex3(1, 0, 10);
  lib->End();
  EXPECT_EQ(lib->VertexCount(), 2);
  rec.log.clear();
  lib->Vertex3(2, 0, 10);
  lib->End();
  EXPECT_EQ(rec.With("Draw"), std::vector<std::string>{"Draw 4 3"});
}

TEST_F(D3DCallsTest, VerticesCarryTheCurrentColourCoordinatesAndDepth) {
  Make();
  // Colour, coordinates and depth are current state, copied into each vertex as it is added. A fan
  // of four keeps all the vertices in one draw, so each can be compared with the state at its
  // time.
  lib->Begin(PRIM_TRIANGLE_FAN);
  lib->Color(10, 20, 30, 40);
  lib->TexCoord4(0.25f, 0.5f, 0.75f, 1.0f);
  lib->Vertex3(100.5f, 50.25f, 2000.0f);
  lib->Color3(1, 2, 3);  // alpha kept
  lib->TexCoord2(0.125f, 0.375f);
  lib->Vertex2(7.0f, 8.0f);  // the depth of the one before
  // The packed value has alpha in its lowest byte, then red, green and blue: 0x332211FF becomes
  // 0xFF112233 in the vertex's alpha-first order.
  lib->ColorPacked(0x332211FFu);
  lib->Vertex3i(3, 4, 400);
  lib->Vertex2i(5, 6);
  lib->End();
  ASSERT_EQ(rec.draws.size(), 1u);
  const auto& v = rec.draws[0];
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].x, 100.5f);
  EXPECT_EQ(v[0].y, 50.25f);
  // Depth is divided by 10000 for z, so 2000 gives 0.2 and 400 gives 0.04, while rhw is the
  // reciprocal of the undivided depth.
  EXPECT_FLOAT_EQ(v[0].z, 0.2f);
  EXPECT_FLOAT_EQ(v[0].rhw, 1.0f / 2000.0f);
  EXPECT_EQ(v[0].color, 0x280A141Eu);
  EXPECT_EQ(v[0].u0, 0.25f);
  EXPECT_EQ(v[0].v1, 1.0f);
  EXPECT_EQ(v[1].color, 0x28010203u);
  EXPECT_EQ(v[1].z, v[0].z);
  EXPECT_EQ(v[1].rhw, v[0].rhw);
  EXPECT_EQ(v[1].u0, 0.125f);
  EXPECT_EQ(v[1].u1, 0.75f);  // the second pair kept
  EXPECT_EQ(v[2].color, 0xFF112233u);
  EXPECT_FLOAT_EQ(v[2].z, 0.04f);
  EXPECT_EQ(v[3].x, 5.0f);
  EXPECT_FLOAT_EQ(v[3].z, 0.04f);
}

TEST_F(D3DCallsTest, BlendAndTextureStagesFollowTheStateAndTheBoundTextures) {
  Make();
  const int32_t t1 = Texture(TEX_OPAQUE);
  const int32_t t2 = Texture(TEX_OPAQUE | TEX_SECOND_UNIT);
  // Keeps the calls in the order made. The trailing space in each prefix matters: without it "TSS
  // 1 1" would also match the "TSS 1 11" calls.
  auto stage_calls = [&] {
    std::vector<std::string> out;
    for (const auto& l : rec.log)
      if (l.rfind("SetTexture", 0) == 0 || l.rfind("TSS 1 1 ", 0) == 0 || l.rfind("RS 20 ", 0) == 0)
        out.push_back(l);
    return out;
  };
  // RS 20 is the destination blend: 6 is inverse source alpha, 2 is one, for additive drawing. An
  // operation of 1 switches stage 1 off. The textures are T2 and T3 because the depth buffer took
  // number 1.
  struct Case {
    int32_t first, second;
    uint32_t additive;
    std::vector<std::string> calls;
  } cases[] = {
      {0, 0, 0, {"RS 20 6", "SetTexture 0 none", "TSS 1 1 1"}},
      {t1, 0, STATE_ADDITIVE, {"RS 20 2", "SetTexture 0 T2", "TSS 1 1 1"}},
      {t1, t2, 0, {"RS 20 6", "SetTexture 0 T2", "TSS 1 1 7", "SetTexture 1 T3"}},
      // The second texture counts only over a first one.
      {0, t2, 0, {"RS 20 6", "SetTexture 0 none", "TSS 1 1 1"}},
  };
  for (const Case& k : cases) {
    lib->BindTexture(k.first);
    lib->BindTexture2(k.second);
    // The additive state lasts from case to case, so a case without it has to switch it off
    // explicitly.
    if (k.additive) lib->Enable(k.additive); else lib->Disable(STATE_ADDITIVE);
    // Cleared after the bindings and states are set, so the expected calls are those made while
    // drawing. They appear again for each primitive, even when the blend has not changed since the
    // last one.
    rec.log.clear();
    Prim(PRIM_TRIANGLES, 3);
    EXPECT_EQ(stage_calls(), k.calls) << k.first << " " << k.second;
  }
  // The second stage's texture surface was asked for stage 1.
  ASSERT_EQ(rec.surfaces.size(), 3u);
  EXPECT_EQ(rec.surfaces[1].textureStage, 0u);
  EXPECT_EQ(rec.surfaces[2].textureStage, 1u);
  EXPECT_EQ(rec.surfaces[2].flags, 0x101007u);
  EXPECT_EQ(rec.surfaces[2].caps, (uint32_t)DDSCAPS_TEXTURE);
  EXPECT_EQ(rec.surfaces[2].caps2, (uint32_t)DDSCAPS2_TEXTUREMANAGE);
}

TEST_F(D3DCallsTest, ASecondBeginSceneEndsTheOpenSceneAndReportsFalse) {
  Make();
  EXPECT_TRUE(lib->BeginScene());
  EXPECT_TRUE(lib->InScene());
  EXPECT_TRUE(rec.Has("SetTransform 1 1 1 1 0 0"));
  EXPECT_TRUE(rec.Has("SetTransform 3 1 1 1.0001 1 -1.0001"));
  rec.log.clear();
  // A caller that gets false here has no scene open and must call BeginScene again before drawing,
  // as the next lines do.
  EXPECT_FALSE(lib->BeginScene());
  EXPECT_EQ(rec.With("EndScene").size(), 1u);
  EXPECT_FALSE(lib->InScene());
  EXPECT_TRUE(lib->BeginScene());
  lib->EndScene();
  EXPECT_FALSE(lib->InScene());
  rec.log.clear();
  lib->EndScene();  // no scene open: nothing asked of the device
  EXPECT_TRUE(rec.With("EndScene").empty());
}

TEST_F(D3DCallsTest, ClearFillsWithTheBackgroundInTheDisplayFormat) {
  Make();
  lib->SetClearColor(255, 0, 0);
  // The packed background has red in its lowest byte, the reverse of the vertex colour order.
  EXPECT_EQ(lib->BackgroundColor(), 0x0000FFu);
  lib->Clear(CLEAR_COLOR);
  // Fog and clear colour share one value, so setting the fog changes the next fill from red, F800
  // in 5:6:5, to blue, 001F. The comparison of the whole log also fixes the order: colour first,
  // then depth.
  lib->SetFogColor(0, 0, 255);  // the same colour
  lib->Clear(CLEAR_COLOR | CLEAR_DEPTH);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"ColorFill F800", "ColorFill 001F",
                                               "DepthFill S1 FFFFFFFF"}));
}

TEST_F(D3DCallsTest, TexImageMakesManagedSurfacesAndRecyclesOnlyOpaqueOnes) {
  Make();
  const int32_t a = Texture(TEX_OPAQUE, 16, 8);
  const int32_t b = Texture(TEX_ALPHA, 16, 8);
  // The depth buffer and one surface for each texture.
  ASSERT_EQ(rec.surfaces.size(), 3u);
  auto* sa = dynamic_cast<CTextureSurface*>(lib->GetTexture(a));
  auto* sb = dynamic_cast<CTextureSurface*>(lib->GetTexture(b));
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(sa->UsageFlags(), 2u);
  EXPECT_EQ(sb->UsageFlags(), 6u);  // its alpha flag added
  EXPECT_EQ(sb->Format().alphaBits, 4);
  // Upload wrote every row at the locked pitch: white in 5:6:5 and 4:4:4:4.
  auto* ra = static_cast<RecSurface*>(sa->Surface());
  // (15, 7) is the last pixel of a 16x8 image, and (16, 7) lies in the padding up to the pitch. An
  // upload that ignored the pitch or ran past the width would change one of the two.
  EXPECT_EQ(ra->At(15, 7), 0xFFFF);
  EXPECT_EQ(ra->At(16, 7), 0xABAB);  // past the row: untouched
  // Freed opaque surfaces come back for the next image of their size;
  // alpha ones never do.
  lib->DeleteTextures(1, &a);
  lib->DeleteTextures(1, &b);
  // The recycled count includes the alpha surface, although it is not handed out again. The opaque
  // image below then takes one back, leaving 1, while the alpha image makes surface number four.
  EXPECT_EQ(lib->RecycledCount(), 2);
  Texture(TEX_OPAQUE, 16, 8);
  Texture(TEX_ALPHA, 16, 8);
  EXPECT_EQ(rec.surfaces.size(), 4u);
  EXPECT_EQ(lib->RecycledCount(), 1);
  // An image over an image replaces the surface.
  const int32_t c = Texture(TEX_OPAQUE, 4, 4);
  lib->BindTexture(c);
  std::vector<uint8_t> px(4 * 4 * 4, 0);
  lib->TexImage(0, 4, 4, TEX_OPAQUE, px.data());
  // Four surfaces so far, one for the first 4x4 image and one for its replacement. The surface
  // being replaced is not reused for the new image, even though size and format match.
  EXPECT_EQ(rec.surfaces.size(), 6u);
  // Nothing for a free handle, handle 0 or another kind.
  const size_t made = rec.surfaces.size();
  lib->BindTexture(0);
  lib->TexImage(0, 4, 4, TEX_OPAQUE, px.data());
  lib->BindTexture(c);
  lib->TexImage(0, 4, 4, 5, px.data());
  EXPECT_EQ(rec.surfaces.size(), made);
  lib->EvictTextures();
  EXPECT_TRUE(rec.Has("Evict"));
}

TEST_F(D3DCallsTest, TextureSurfaceFailuresHaveTheirMessages) {
  Make();
  // `ok` is the state after construction. A failed GetTexture gives only a message: the surface
  // stays usable and the error flag stays clear. The Lock case constructs normally and fails
  // later, in Upload.
  struct Case {
    const char* fail;
    const char* message;
    bool ok, errorFlag;
  } cases[] = {
      {"CreateTexture", "ERROR: Can't create DirectDraw surface!\n", false, true},
      {"GetTexture", "ERROR: Can't get IDirect3DTexture2 interface!\n", true, false},
      {"Lock", "ERROR: Can't lock surface.\n", true, true},
  };
  const PixelFormat pf = d3d_format_tables().texturePixel[0];
  for (const Case& k : cases) {
    gfx_clear_error();
    messages().clear();
    rec.fail = k.fail;
    std::vector<uint8_t> px(4 * 4 * 4, 0);
    {
      CTextureSurface s(lib.get(), 4, 4, pf, k565, TEXUSE_TEXTURE);
      EXPECT_EQ(s.IsOk(), k.ok);
      if (k.ok) s.Upload(px.data());
      ASSERT_FALSE(messages().empty()) << k.fail;
      EXPECT_EQ(messages()[0], k.message);
      EXPECT_EQ(gfx_error_set(), k.errorFlag) << k.fail;
      // A surface that was never created must refuse a lock with its own message. The flag and
      // messages are cleared first so that only the lock's message is compared.
      if (!k.ok) {
        gfx_clear_error();
        messages().clear();
        void* p = nullptr;
        int32_t pitch = 0;
        EXPECT_FALSE(s.Lock(&p, &pitch));
        EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: DirectDraw surface = NULL!\n"});
      }
    }
    // Left set, the forced failure would carry over into the surface made after the loop.
    rec.fail.clear();
  }
  // No display object: nothing is asked of the layer.
  gfx_clear_error();
  messages().clear();
  CGraphicsLibrary* none = nullptr;
  CTextureSurface s(none, 4, 4, pf, k565, TEXUSE_TEXTURE);
  EXPECT_FALSE(s.IsOk());
  EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: DirectDraw object = NULL!\n"});
}

TEST_F(D3DCallsTest, ALostDepthBufferIsRestoredAndTheLockFails) {
  Make();
  auto* z = static_cast<RecSurface*>(lib->DepthSurface());
  uint16_t* values = nullptr;
  int32_t pitch = 0;
  // The failing call restores the surface but does not retry, so a caller skips its depth access
  // once and succeeds on the next call.
  z->lost = true;
  EXPECT_FALSE(lib->LockDepthBuffer(&values, &pitch));
  EXPECT_TRUE(rec.Has("Restore S1"));
  EXPECT_TRUE(lib->LockDepthBuffer(&values, &pitch));
  // The caller gets the surface's own memory, not a copy, so the pointer is good only until
  // UnlockDepthBuffer. The pitch is passed on as the surface gives it, without scaling it for the
  // 16-bit pointer.
  EXPECT_EQ((void*)values, (void*)z->memory.data());
  EXPECT_EQ(pitch, z->pitch);
  lib->UnlockDepthBuffer();
  EXPECT_TRUE(rec.Has("Unlock S1"));
}

TEST_F(D3DCallsTest, TheExtraSlotsSwitchDepthAndFog) {
  Make();
  lib->SetFogStart(0.25f);
  lib->SetFogEnd(0.75f);
  lib->SetFogDensity(2.0f);
  // The three fog values are set before the log is cleared, so finding them below shows that
  // enabling fog sends the stored values to the device.
  rec.log.clear();
  lib->EnableStates(STATE_DEPTH_TEST | STATE_FOG);
  EXPECT_EQ(lib->StateWord() & 12u, 12u);
  // Fog values travel as the bit patterns of floats: 1048576000 is 0x3E800000, or 0.25; 1061158912
  // is 0.75 and 1073741824 is 2.0.
  for (const char* s : {"RS 7 1", "RS 14 1", "RS 23 4", "RS 28 1", "RS 35 3", "RS 140 0",
                        "RS 36 1048576000", "RS 37 1061158912", "RS 38 1073741824"})
    EXPECT_TRUE(rec.Has(s)) << s;
  rec.log.clear();
  lib->DisableStates(STATE_DEPTH_TEST | STATE_DEPTH_WRITE | STATE_FOG);
  EXPECT_EQ(lib->StateWord() & 28u, 0u);
  // With depth testing off, the comparison becomes "always" (8) in place of "less or equal" (4),
  // besides the switches for the buffer, depth writes and fog going to 0.
  for (const char* s : {"RS 23 8", "RS 14 0", "RS 7 0", "RS 28 0"}) EXPECT_TRUE(rec.Has(s)) << s;
}

// ------------------------------------------------------------ device list
Recorder::Device device(uint8_t tag, const std::string& text, uint32_t model, uint32_t depths) {
  Recorder::Device d{};
  // The whole identifier is filled with the tag, so its first byte is enough to tell which device
  // a list entry came from.
  memset(d.guid, tag, 16);
  d.description = text;
  d.hardware.colorModel = model;
  d.hardware.renderBitDepth = depths;
  return d;
}

TEST_F(D3DCallsTest, TheDeviceListKeepsHardwareDevicesOfTheDisplaysDepth) {
  // Against the 16-bit display, the first device falls out for having no hardware colour model and
  // the second for offering only 32 bits. The third and fourth remain, as entries 0 and 1.
  rec.devices = {device(1, "software", 0, DDBD_16), device(2, "32-bit only", D3DCOLOR_RGB, DDBD_32),
                 device(3, "accelerator", D3DCOLOR_RGB, DDBD_16 | DDBD_32),
                 device(4, std::string(2000, 'x'), D3DCOLOR_RGB, DDBD_16)};
  CDirect3DEnumerator e(display.get());
  ASSERT_TRUE(e.IsOk());
  ASSERT_EQ(e.GetCount(), 2);
  EXPECT_EQ(e.GetDevice(0)[0], 3);
  EXPECT_STREQ(e.GetDescription(0), "accelerator");
  // A description is cut to 1023 characters plus the terminator; the long one has 2000.
  EXPECT_EQ(strlen(e.GetDescription(1)), 1023u);
  // An index outside the list gives null and not an error, and CreateBattleRenderer's empty-list
  // case below depends on that.
  EXPECT_EQ(e.GetDevice(2), nullptr);
  EXPECT_EQ(e.GetDevice(-1), nullptr);
  EXPECT_EQ(e.GetDescription(2), nullptr);
  // Sixteen at most.
  rec.devices.assign(20, device(5, "many", D3DCOLOR_RGB, DDBD_16));
  CDirect3DEnumerator many(display.get());
  EXPECT_EQ(many.GetCount(), 16);
  EXPECT_NE(many.GetDevice(15), nullptr);
  EXPECT_EQ(many.GetDevice(16), nullptr);
}

TEST_F(D3DCallsTest, TheDeviceListsFailuresHaveTheirMessages) {
  for (const auto& [fail, message] :
       {std::pair{"QueryDirect3D", "ERROR: Can't get IDirect3D3 interface!\n"},
        std::pair{"EnumDevices", "ERROR: Can't enum Direct3D devices!\n"}}) {
    gfx_clear_error();
    messages().clear();
    rec.fail = fail;
    CDirect3DEnumerator e(display.get());
    EXPECT_FALSE(e.IsOk());
    // A failed list is also an empty one, so asking it for a device is still allowed and gives
    // null.
    EXPECT_EQ(e.GetDevice(0), nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{message});
    EXPECT_TRUE(gfx_error_set());
  }
}

TEST_F(D3DCallsTest, TheHardwareSettingChoosesTheBackEnd) {
  // Off: the software back-end, and no device list is asked for.
  CRenderer* r = nullptr;
  EXPECT_TRUE(CreateBattleRenderer(display.get(), false, &r));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Type(), RENDERER_SOFTWARE);
  EXPECT_FALSE(rec.Has("QueryDirect3D"));
  // The renderer belongs to the caller, who deletes it after success and after failure alike.
  delete r;
  // On: the first listed device.
  rec.devices = {device(1, "software", 0, DDBD_16), device(9, "accelerator", D3DCOLOR_RGB, DDBD_16)};
  EXPECT_TRUE(CreateBattleRenderer(display.get(), true, &r));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Type(), RENDERER_DIRECT3D);
  EXPECT_TRUE(r->IsOk());
  delete r;
  // No device listed: the renderer fails on the missing record and is
  // handed back for the caller to delete.
  rec.devices.clear();
  // The earlier successful run is removed from the log, so the null device found below must come
  // from this call.
  rec.log.clear();
  EXPECT_FALSE(CreateBattleRenderer(display.get(), true, &r));
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->IsOk());
  EXPECT_TRUE(rec.Has("CreateDevice null"));
  delete r;
  // No device list at all.
  rec.fail = "QueryDirect3D";
  EXPECT_FALSE(CreateBattleRenderer(display.get(), true, &r));
  // `r` still held the address of the deleted renderer, so null here proves that the function
  // writes the pointer even when it makes nothing. A false result alone does not tell the two
  // failures apart; the caller has to look at the pointer.
  EXPECT_EQ(r, nullptr);
}

}  // namespace
