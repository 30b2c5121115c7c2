// Masks and pictures: grey levels of a BMP into the caller's plane, and
// pictures made into memory surfaces with a colour key or an alpha plane.
#include <cstring>

#include "gfx3d/memory_surface.h"
#include "gfx3d/surface.h"
#include "tests/battle/assets/assets_fixture.h"

namespace {
using namespace assettest;
using texmake::Format;

// These tests build image files in memory, store them under a game path, load them through assets_
// and then read back the caller's plane, the surface's own pixels or the test device. The helpers
// turn 0xRRGGBB colours into the 16-bit values expected there. A surface that a load returns
// belongs to the test, which deletes it.
class PictureTest : public AssetsTest {
 protected:
  // Keeps the top 5 bits of red, 6 of green and 5 of blue. 0x405060 gives 8, 20 and 12, packed as
  // 0x428C.
  static uint16_t rgb565(uint32_t rgb) {
    return (uint16_t)((rgb >> 19 & 31) << 11 | (rgb >> 10 & 63) << 5 | (rgb >> 3 & 31));
  }
  // The cast is unchecked, so it holds only while the loaders make memory surfaces.
  static const CMemorySurface* Memory(CSurfaceRef* s) { return static_cast<const CMemorySurface*>(s->Surface()); }
  // Counts 16-bit pixels from the start of the buffer and knows no row pitch, so i should stay
  // within the first row. memcpy avoids a misaligned uint16_t read.
  static uint16_t Pixel(CSurfaceRef* s, int i) {
    uint16_t v;
    memcpy(&v, Memory(s)->Pixels() + 2 * i, 2);
    return v;
  }
};

TEST_F(PictureTest, MaskLevelsAreTheLuminanceInThirtyTwoSteps) {
  // Grey 168 tells the rule apart: double weights give 167, so 20, not 21.
  PutImage("System\\m.bmp", image(4, 2, {0xFFFFFF, 0x000000, 0x808080, 0xA8A8A8,  //
                                         0xFF0000, 0x00FF00, 0x0000FF, 0x3C3C3C}),
           Format::Bmp);
  std::vector<uint8_t> plane(8, 0xEE);
  ASSERT_TRUE(assets_->LoadMask("System\\m.bmp", plane.data(), 4, 2));
  // A level is the truncated luminance divided by 8: pure red gives trunc(0.54 * 255) = 137 and so
  // 17, green 89 and so 11, blue 28 and so 3.
  EXPECT_EQ(plane, (std::vector<uint8_t>{31, 0, 16, 21, 17, 11, 3, 7}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PictureTest, AMaskOfWidthFiveReadsRowsOfSixteenBytes) {
  // The greys rise in steps of 8, one mask level each, so the level expected at a pixel is its
  // index.
  const auto im = image(5, 3, {0x000000, 0x080808, 0x101010, 0x181818, 0x202020,  //
                               0x282828, 0x303030, 0x383838, 0x404040, 0x484848,  //
                               0x505050, 0x585858, 0x606060, 0x686868, 0x707070});
  const auto bytes = texmake::write_bmp(im);
  // Five pixels take 15 bytes and one byte of padding makes 16. Stepping by 15 would put the
  // second row one byte off and the third two.
  ASSERT_EQ(bytes.size(), 54u + 3 * 16);
  Put("System\\w5.bmp", bytes);
  std::vector<uint8_t> plane(15);
  ASSERT_TRUE(assets_->LoadMask("System\\w5.bmp", plane.data(), 5, 3));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(plane[i], i) << i;
}

TEST_F(PictureTest, AMaskWritesOnlyWithinTheCallersPlane) {
  PutImage("System\\big.bmp", image(3, 2, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x808080, 0x808080, 0x808080}), Format::Bmp);
  // A plane smaller than the image inside guard bytes, then a larger one.
  std::vector<uint8_t> guarded(2 + 2 * 1 + 2, 0xEE);
  // The 3 x 2 image is cropped to the plane: two white pixels of its top row land, and the guard
  // bytes on both sides must survive.
  ASSERT_TRUE(assets_->LoadMask("System\\big.bmp", guarded.data() + 2, 2, 1));
  EXPECT_EQ(guarded, (std::vector<uint8_t>{0xEE, 0xEE, 31, 31, 0xEE, 0xEE}));
  std::vector<uint8_t> large(4 * 3, 0xEE);
  // Rows step by the plane's width of 4, not the image's 3, so the fourth column and the third row
  // keep their 0xEE.
  ASSERT_TRUE(assets_->LoadMask("System\\big.bmp", large.data(), 4, 3));
  EXPECT_EQ(large, (std::vector<uint8_t>{31, 31, 31, 0xEE, 16, 16, 16, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

  // A missing or refused file leaves the plane as it was, without a word.
  auto bad = texmake::write_bmp(texmake::make_pattern(texmake::Pattern::Flat, 2, 2));
  bad[22] = 0;  // height 0
  Put("System\\bad.bmp", bad);
  // Width is at byte 18 and height at byte 22, both little-endian, so the 0x7F goes last.
  for (int at : {18, 22})
    for (int k = 0; k < 4; ++k) bad[at + k] = k == 3 ? 0x7F : 0xFF;  // 2^31 - 1 square
  Put("System\\vast.bmp", bad);
  std::vector<uint8_t> kept(4, 9);
  EXPECT_FALSE(assets_->LoadMask("System\\gone.bmp", kept.data(), 2, 2));
  EXPECT_FALSE(assets_->LoadMask("System\\bad.bmp", kept.data(), 2, 2));
  EXPECT_FALSE(assets_->LoadMask("System\\vast.bmp", kept.data(), 2, 2));
  EXPECT_EQ(kept, std::vector<uint8_t>(4, 9));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PictureTest, KeyFlagOneSkipsEveryPixelOfTheTopLeftColour) {
  const uint32_t magenta = 0xFF00FF, red = 0xFF0000, blue = 0x0000FF;
  for (Format f : {Format::Bmp, Format::Tga24}) {
    const char* name = f == Format::Bmp ? "Pic\\k.bmp" : "Pic\\k.tga";
    PutImage(name, image(3, 2, {magenta, red, magenta, blue, magenta, red}), f);
    CSurfaceRef* s = assets_->LoadPicture(name, 1);
    ASSERT_NE(s, nullptr) << name;
    // Magenta reads the same with red and blue exchanged, so this value can't show the key's byte
    // order; the test with a given colour does.
    EXPECT_EQ(s->Surface()->ColorKey(), 0xFF00FFFFu);
    EXPECT_TRUE(s->Surface()->ColorKeyEnabled());
    std::fill(device_->back.begin(), device_->back.end(), 0);
    // The background differs from both picture colours, so a skipped pixel can be told from a
    // drawn one. Magenta also lies away from the corner, at (2, 0) and (1, 1).
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) device_->Put(x, y, 0x1234);
    s->Draw(0, 0);
    const uint16_t want[6] = {0x1234, rgb565(red), 0x1234, rgb565(blue), 0x1234, rgb565(red)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(device_->At(i % 3, i / 3), want[i]) << name << " " << i;
    delete s;
  }
  PutImage("Pic\\plain.bmp", image(1, 1, {magenta}), Format::Bmp);
  CSurfaceRef* plain = assets_->LoadPicture("Pic\\plain.bmp", 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->Surface()->ColorKeyEnabled());
  delete plain;
}

TEST_F(PictureTest, AKeyedPictureTakesTheGivenColour) {
  PutImage("Pic\\t.tga", image(2, 1, {0x102030, 0x405060}, {0, 7}), Format::Tga32);
  CSurfaceRef* s = assets_->LoadPictureKeyed("Pic\\t.tga", 0x40, 0x50, 0x60);
  ASSERT_NE(s, nullptr);
  // The key holds blue in the top byte, then green, red and 0xFF, while the arguments come as red,
  // green, blue.
  EXPECT_EQ(s->Surface()->ColorKey(), 0x605040FFu);
  EXPECT_TRUE(s->Surface()->ColorKeyEnabled());
  // This pixel has alpha 0 in the file and still keeps its colour.
  EXPECT_EQ(Pixel(s, 0), rgb565(0x102030));
  EXPECT_EQ(Pixel(s, 1), rgb565(0x405060));
  delete s;
}

TEST_F(PictureTest, TheTransparencyFileBecomesTheAlphaPlane) {
  PutImage("Pic\\a.tga", image(3, 1, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}), Format::Tga24);
  PutImage("Pic\\a_t.bmp", image(3, 1, {0xFFFFFF, 0x000000, 0x808080}), Format::Bmp);
  CSurfaceRef* s = assets_->LoadPictureWithAlpha("Pic\\a.tga", "Pic\\a_t.bmp");
  ASSERT_NE(s, nullptr);
  const uint8_t* alpha = Memory(s)->AlphaPlane();
  // The plane is there only because the transparency file was read; the inverted level is 31 minus
  // the mask level, so grey 0x80 gives 31 - 16 = 15.
  ASSERT_NE(alpha, nullptr);
  // Stored inverted: 0 opaque.
  EXPECT_EQ(std::vector<uint8_t>(alpha, alpha + 3), (std::vector<uint8_t>{0, 31, 15}));
  EXPECT_TRUE(Messages().empty());
  delete s;

  // A missing transparency file costs only the alpha plane and one message; the picture itself
  // still loads.
  CSurfaceRef* bare = assets_->LoadPictureWithAlpha("Pic\\a.tga", "Pic\\gone.bmp");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(Memory(bare)->AlphaPlane(), nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>{no_picture_alpha("Pic\\a.tga", "Pic\\gone.bmp")});
  delete bare;
}

TEST_F(PictureTest, MissingAndRefusedPicturesGiveNull) {
  auto tga = texmake::write_tga(texmake::make_pattern(texmake::Pattern::Flat, 2, 2), 24);
  Put("Pic\\short.tga", std::vector<uint8_t>(tga.begin(), tga.end() - 1));
  tga[12] = 0, tga[13] = 0;  // width 0
  Put("Pic\\zero.tga", tga);
  // 641 x 480 pixels: more than the screen has.
  std::vector<uint8_t> huge(18 + 641 * 480);
  huge[12] = 641 & 255, huge[13] = 641 >> 8, huge[14] = 480 & 255, huge[15] = 480 >> 8, huge[16] = 8;
  Put("Pic\\huge.tga", huge);
  for (const char* name : {"Pic\\gone.bmp", "Pic\\short.tga", "Pic\\zero.tga", "Pic\\huge.tga"}) {
    gfx3dtest::messages().clear();
    EXPECT_EQ(assets_->LoadPicture(name, 1), nullptr) << name;
    EXPECT_EQ(assets_->LoadPictureKeyed(name, 1, 2, 3), nullptr) << name;
    EXPECT_EQ(assets_->LoadPictureWithAlpha(name, "Pic\\a.bmp"), nullptr) << name;
    // One message per call. The third call reports the picture alone and says nothing of its
    // transparency file.
    EXPECT_EQ(Messages(), std::vector<std::string>(3, no_picture(name))) << name;
  }
}

}  // namespace
