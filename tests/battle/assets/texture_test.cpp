// Texture files: the BMP and TGA layouts, opacity from brightness or from a
// transparency file, the reader chosen by extension, the material entry
// points, and headers that the reader refuses.
#include "tests/battle/assets/assets_fixture.h"

namespace {
using namespace assettest;
using texmake::Format;

// Tests store image bytes, load them through assets_ and compare what reached the recorder:
// handle, size, format and one 0xAARRGGBB record per pixel, top row first. Uploads and messages
// pile up within a test, so loops that check them per case clear them first.
class TextureTest : public AssetsTest {};

TEST_F(TextureTest, BmpRowsArePaddedToFourBytesAndTurnedTopDown) {
  // Width 3: 9 bytes of pixels and 3 of padding a row.
  const auto im = image(3, 2, {0xFF0000, 0x00FF00, 0x0000FF,  //
                               0x102030, 0x405060, 0x708090});
  const auto bytes = texmake::write_bmp(im);
  // The header takes 54 bytes and each row 9 + 3 = 12, so the file has 78.
  ASSERT_EQ(bytes.size(), 54u + 2 * 12);
  Put("Texture\\a.bmp", bytes);
  // The format is 3, or 4 when flag 4 asks for opacity, and flag 16 adds 16 to either: flags 20
  // give 4 + 16 = 20. Flag 1 doesn't change it.
  struct Case {
    uint32_t flags, format;
  } cases[] = {{0, 3}, {16, 19}, {1, 3}, {5, 4}, {20, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    rec_->uploads.clear();
    const int32_t h = assets_->LoadTexture("Texture\\a.bmp", c.flags);
    ASSERT_GT(h, 0);
    ASSERT_EQ(Uploads().size(), 1u);
    const Upload& u = Uploads()[0];
    EXPECT_EQ(u.handle, h);
    EXPECT_EQ(u.width, 3);
    EXPECT_EQ(u.height, 2);
    EXPECT_EQ(u.format, c.format);
    // True for flags 5 and 20. Pure red has brightness trunc(137.7) = 137, so its opacity is 255 -
    // 137 = 118, or 0x76.
    if (c.flags & 4) {
      // Opacity from darkness, colour black: 255 - trunc(0.54 R + 0.35 G + 0.11 B).
      EXPECT_EQ(u.records, records({0x76000000, 0xA6000000, 0xE3000000, 0xE6000000, 0xB6000000, 0x86000000}));
    } else {
      EXPECT_EQ(u.records, records({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030, 0xFF405060, 0xFF708090}));
    }
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TextureTest, BrightnessBecomesTransparencyWithFlag4) {
  // Grey 243 tells the rule apart: double weights give 242, a float sum 242.
  const auto im = image(5, 1, {0xFFFFFF, 0x000000, 0x808080, 0xF3F3F3, 0xC86432});
  PutImage("Texture\\lum.tga", im, Format::Tga24);
  ASSERT_GT(assets_->LoadTexture("Texture\\lum.tga", 4), 0);
  ASSERT_EQ(Uploads().size(), 1u);
  EXPECT_EQ(Uploads()[0].format, 4u);
  // The sum is cut, not rounded: 0xC86432 gives 108 + 35 + 5.5 = 148.5, taken as 148, and 255 -
  // 148 = 107 is 0x6B.
  EXPECT_EQ(Uploads()[0].records, records({0x00000000, 0xFF000000, 0x7F000000, 0x0C000000, 0x6B000000}));
}

TEST_F(TextureTest, A32BitTgaKeepsItsOwnAlpha) {
  const auto im = image(2, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC}, {0x10, 0x20, 0x30, 0x40});
  PutImage("Texture\\own.tga", im, Format::Tga32);
  // The file's alpha becomes the top byte: 0x112233 with alpha 0x10 gives 0x10112233. Flag 4,
  // which turns a 24-bit TGA black, must not do so here.
  const auto want = records({0x10112233, 0x20445566, 0x30778899, 0x40AABBCC});
  // Without flag 4 it is uploaded in the display's format, which drops the
  // alpha; with it, alpha and colours stay as the file has them.
  ASSERT_GT(assets_->LoadTexture("Texture\\own.tga", 0), 0);
  ASSERT_GT(assets_->LoadTexture("Texture\\own.tga", 4), 0);
  ASSERT_EQ(Uploads().size(), 2u);
  EXPECT_EQ(Uploads()[0].format, 3u);
  EXPECT_EQ(Uploads()[0].records, want);
  EXPECT_EQ(Uploads()[1].format, 4u);
  EXPECT_EQ(Uploads()[1].records, want);
}

TEST_F(TextureTest, TheExtensionOfTheLastPartPicksTheReader) {
  // Every file holds a BMP: taken for a TGA, its header gives width 0 and
  // the load fails.
  const auto bmp = texmake::write_bmp(image(1, 1, {0x123456}));
  // Only what follows the last dot of the last path part counts, in either case of letters, and it
  // must be exactly "bmp". A dot in a folder name, as in dir.bmp\i, picks nothing.
  struct Case {
    const char* name;
    bool bmp;
  } cases[] = {{"a.bmp", true},        {"b.BMP", true},   {"c.Bmp", true},    {"d.tga.bmp", true},
               {"e.bmpx", false},      {"f.tga", false},  {"g", false},       {"h.bm", false},
               {"dir.bmp\\i", false},  {"j.bmp.tga", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("Texture\\") + c.name;
    Put(name, bmp);
    gfx3dtest::messages().clear();
    const int32_t h = assets_->LoadTexture(name.c_str(), 0);
    EXPECT_EQ(h > 0, c.bmp);
    EXPECT_EQ(Messages(), c.bmp ? std::vector<std::string>{} : std::vector<std::string>{no_texture(name)});
    // The transparency entry point chooses the same way.
    EXPECT_EQ(assets_->LoadTextureWithAlpha(name.c_str(), nullptr, 0) > 0, c.bmp);
  }
}

TEST_F(TextureTest, TransparencyFilesGiveTheOpacity) {
  const auto colour = image(3, 1, {0x102030, 0x405060, 0x708090});
  const auto grey = image(3, 1, {0xFFFFFF, 0x000000, 0xA8A8A8});
  PutImage("Texture\\c.bmp", colour, Format::Bmp);
  PutImage("Texture\\ca.bmp", grey, Format::Bmp);
  PutImage("Texture\\c.tga", colour, Format::Tga24);
  PutImage("Texture\\ca.tga", grey, Format::Tga24);
  // The alpha values 1, 2 and 3 differ from the greys, so the result shows that opacity comes from
  // the file's colours and not from its alpha.
  PutImage("Texture\\ca32.tga", image(3, 1, {0xFFFFFF, 0x000000, 0xA8A8A8}, {1, 2, 3}), Format::Tga32);
  // Opacity is the brightness itself, not its inverse as with flag 4 alone, and the colours stay:
  // grey 0xA8 gives alpha 0xA8.
  const auto paired = records({0xFF102030, 0x00405060, 0xA8708090});
  // Also expected for the TGA with flag 4 whose transparency file is missing: it falls back to
  // full opacity, not to opacity from its own brightness.
  const auto opaque = records({0xFF102030, 0xFF405060, 0xFF708090});
  struct Case {
    const char *file, *alpha;
    uint32_t flags;
    uint32_t format;
    bool paired, warned;
  } cases[] = {
      // A BMP reads its transparency file whenever one is named.
      {"Texture\\c.bmp", "Texture\\ca.bmp", 0, 4, true, false},
      {"Texture\\c.bmp", "Texture\\ca.bmp", 16, 20, true, false},
      {"Texture\\c.bmp", "Texture\\none.bmp", 0, 4, false, true},
      {"Texture\\c.bmp", nullptr, 0, 3, false, false},
      // A TGA only with flag 4, in the transparency file's own pixel size.
      {"Texture\\c.tga", "Texture\\ca.tga", 4, 4, true, false},
      {"Texture\\c.tga", "Texture\\ca32.tga", 4, 4, true, false},
      {"Texture\\c.tga", "Texture\\none.tga", 0, 3, false, false},
      {"Texture\\c.tga", "Texture\\none.tga", 4, 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.alpha ? c.alpha : "-") + " " + std::to_string(c.flags));
    rec_->uploads.clear();
    gfx3dtest::messages().clear();
    ASSERT_GT(assets_->LoadTextureWithAlpha(c.file, c.alpha, c.flags), 0);
    ASSERT_EQ(Uploads().size(), 1u);
    // A BMP with a named but missing transparency file still gets format 4, while a null name
    // gives 3.
    EXPECT_EQ(Uploads()[0].format, c.format);
    EXPECT_EQ(Uploads()[0].records, c.paired ? paired : opaque);
    // The TGA without flag 4 names a missing file and yet gives no message, as the file isn't
    // asked for.
    EXPECT_EQ(Messages(), c.warned ? std::vector<std::string>{no_texture_alpha(c.file, c.alpha)}
                                   : std::vector<std::string>{});
  }
}

TEST_F(TextureTest, AMissingImageReservesNoHandle) {
  EXPECT_EQ(assets_->LoadTexture("Texture\\gone.bmp", 0), -1);
  EXPECT_EQ(assets_->LoadTextureWithAlpha("Texture\\gone.tga", "Texture\\ga.tga", 4), -1);
  // The second load names a transparency file that is missing too, but only the image is reported.
  EXPECT_EQ(Messages(), (std::vector<std::string>{no_texture("Texture\\gone.bmp"), no_texture("Texture\\gone.tga")}));
  EXPECT_TRUE(Uploads().empty());
  PutImage("Texture\\here.tga", image(1, 1, {0}), Format::Tga24);
  // Handle 1 after two failed loads shows that neither of them used one up.
  EXPECT_EQ(assets_->LoadTexture("Texture\\here.tga", 0), 1);
}

TEST_F(TextureTest, MaterialEntryPointsAttachTheTexture) {
  // An image loaded with flags 5, as a model's transparency-only material
  // is: black, as opaque as the image is dark.
  PutImage("Texture\\shade.bmp", image(2, 1, {0xFFFFFF, 0x000000}), Format::Bmp);
  PutImage("Texture\\pair.bmp", image(1, 1, {0x0000FF}), Format::Bmp);
  PutImage("Texture\\pair_a.bmp", image(1, 1, {0x808080}), Format::Bmp);
  // The first material starts with its top bit set, to show that a load adds its flags to those
  // already there: 0x80000000 becomes 0x80000005.
  const int32_t m1 = manager_->AddMaterial(0x80000000u, 0, 0, 0, 0.3f, 1);
  const int32_t m2 = manager_->AddMaterial(0, 0, 0, 0, 0.3f, 1);
  const int32_t m3 = manager_->AddMaterial(0, 0, 0, 0, 0.3f, 1);
  assets_->LoadMaterialTexture("Texture\\shade.bmp", 5, m1);
  assets_->LoadMaterialTextureWithAlpha("Texture\\pair.bmp", "Texture\\pair_a.bmp", 5, m2);
  assets_->LoadMaterialTexture("Texture\\gone.bmp", 1, m3);
  ASSERT_EQ(Uploads().size(), 2u);
  EXPECT_EQ(Uploads()[0].records, records({0x00000000, 0xFF000000}));
  // With a transparency file, flag 4 doesn't blacken the image: blue stays and grey 0x80 becomes
  // the alpha.
  EXPECT_EQ(Uploads()[1].records, records({0x800000FF}));
  const CMaterial* a = manager_->GetMaterial(m1);
  EXPECT_EQ(a->m_flags, 0x80000005u);
  EXPECT_EQ(a->m_texture, Uploads()[0].handle);
  EXPECT_EQ(a->m_texture2, -1);
  EXPECT_EQ(manager_->GetMaterial(m2)->m_flags, 5u);
  EXPECT_EQ(manager_->GetMaterial(m2)->m_texture, Uploads()[1].handle);
  // The failed load was given flag 1, yet the material keeps flags 0 and texture -1, so nothing is
  // attached unless the image loads.
  EXPECT_EQ(manager_->GetMaterial(m3)->m_flags, 0u);
  EXPECT_EQ(manager_->GetMaterial(m3)->m_texture, -1);
  EXPECT_EQ(Messages(), std::vector<std::string>{no_texture("Texture\\gone.bmp")});
}

// A header is read as written and then one field changed (little-endian).
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, uint32_t value, int size) {
  // Writes the low byte first: -4 in four bytes becomes FC FF FF FF. The vector comes in by value,
  // so the caller's bytes stay as they were and calls can be nested to change two fields. The
  // field must lie inside the vector, and size can be at most 4.
  for (int i = 0; i < size; ++i) bytes[at + i] = (uint8_t)(value >> (8 * i));
  return bytes;
}

TEST_F(TextureTest, HeadersBeyondTheBuffersOrTheFileAreRefused) {
  const auto flat = texmake::make_pattern(texmake::Pattern::Flat, 4, 4);
  const auto bmp = texmake::write_bmp(flat);
  const auto tga = texmake::write_tga(flat, 24);
  // One column over 256 x 256 = 65,536 pixels. The files made from it are complete, so the pixel
  // count is what gets them refused.
  const auto wide = texmake::make_pattern(texmake::Pattern::Gradient, 257, 256);  // 65,792 pixels
  // The BMP cases patch 4-byte fields, width at 18 and height at 22; a TGA has 2-byte ones at 12
  // and 14. The value 100 | 100 << 16 written at 12 therefore sets both to 100 at once.
  struct Case {
    const char* what;
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"zero width", "a.bmp", patched(bmp, 18, 0, 4)},
      {"negative height", "a.bmp", patched(bmp, 22, (uint32_t)-4, 4)},
      {"width past any buffer", "a.bmp", patched(bmp, 18, 0x40000000, 4)},
      {"a size whose data would overflow", "a.bmp", patched(patched(bmp, 18, 0x7FFFFFFF, 4), 22, 0x7FFFFFFF, 4)},
      {"more than 65,536 pixels", "a.bmp", texmake::write_bmp(wide)},
      {"shorter than its rows", "a.bmp", std::vector<uint8_t>(bmp.begin(), bmp.end() - 1)},
      {"shorter than its header", "a.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 30)},
      {"empty", "a.bmp", {}},
      {"zero height", "a.tga", patched(tga, 14, 0, 2)},
      {"more than 65,536 pixels", "a.tga", texmake::write_tga(wide, 32)},
      {"pixel data past the file buffer", "a.tga",
       patched(std::vector<uint8_t>(18 + 100 * 100 * 31), 12, 100 | 100 << 16, 4)},
      {"shorter than its pixels", "a.tga", std::vector<uint8_t>(tga.begin(), tga.end() - 1)},
      {"shorter than its header", "a.tga", std::vector<uint8_t>(tga.begin(), tga.begin() + 17)},
  };
  // The index is tied to the order of the table, so a case inserted above "pixel data past the
  // file buffer" must move it. With 100 x 100 = 10,000 pixels the image passes the pixel limit,
  // which leaves the size of the data as the ground for refusal.
  cases[10].bytes[16] = 248;  // 31 bytes a pixel: 310,000 bytes of data
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.name);
    const std::string name = std::string("Texture\\") + c.name;
    Put(name, c.bytes);
    gfx3dtest::messages().clear();
    EXPECT_EQ(assets_->LoadTexture(name.c_str(), 0), -1);
    // The refused file is also named as its own transparency file, but the message is the one for
    // a missing texture.
    EXPECT_EQ(assets_->LoadTextureWithAlpha(name.c_str(), name.c_str(), 4), -1);
    EXPECT_EQ(Messages(), (std::vector<std::string>{no_texture(name), no_texture(name)}));
  }
  // Uploads aren't cleared in the loop, so this covers all the cases together.
  EXPECT_TRUE(Uploads().empty());
}

TEST_F(TextureTest, AShortTransparencyFileIsPassedOver) {
  PutImage("Texture\\c.bmp", image(2, 2, {1, 2, 3, 4}), Format::Bmp);
  PutImage("Texture\\c.tga", image(2, 2, {1, 2, 3, 4}), Format::Tga24);
  // Black would give opacity 0, so even a partly used transparency file would show up as a record
  // without its 0xFF alpha.
  const auto black = texmake::make_pattern(texmake::Pattern::Flat, 2, 2, 0);
  const auto abmp = texmake::write_bmp(black);
  const auto atga = texmake::write_tga(black, 32);
  // One byte short is enough: the file is dropped as a whole, with the same message as a missing
  // one, and the image loads opaque.
  Put("Texture\\ca.bmp", std::vector<uint8_t>(abmp.begin(), abmp.end() - 1));
  Put("Texture\\ca.tga", std::vector<uint8_t>(atga.begin(), atga.end() - 1));
  ASSERT_GT(assets_->LoadTextureWithAlpha("Texture\\c.bmp", "Texture\\ca.bmp", 0), 0);
  // Flag 4 is needed here, since a TGA ignores its transparency file without it.
  ASSERT_GT(assets_->LoadTextureWithAlpha("Texture\\c.tga", "Texture\\ca.tga", 4), 0);
  ASSERT_EQ(Uploads().size(), 2u);
  for (const Upload& u : Uploads()) EXPECT_EQ(u.records, records({0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{no_texture_alpha("Texture\\c.bmp", "Texture\\ca.bmp"),
                                                  no_texture_alpha("Texture\\c.tga", "Texture\\ca.tga")}));
}

}  // namespace
