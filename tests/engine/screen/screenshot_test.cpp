// Screenshots: byte-exact TGA files under the next free number.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/engine/screen/screen_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace screentest;
namespace fs = std::filesystem;

// Both members stay empty when the file is missing or shorter than a header, so the comparisons
// that follow fail instead of reading out of range.
struct Tga {
  std::vector<uint8_t> header;
  std::vector<uint16_t> rows;  // as stored: bottom row first
};

// Reads a 16-bit uncompressed TGA as this program writes it; fails the test
// on any other size.
Tga ReadTga(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Tga t;
  // A file that cannot be opened gives zero bytes and ends here, before the fixed header offsets
  // are read.
  if (bytes.size() < 18) {
    ADD_FAILURE() << path << " is " << bytes.size() << " bytes";
    return t;
  }
  t.header.assign(bytes.begin(), bytes.begin() + 18);
  const size_t w = bytes[12] | (bytes[13] << 8), h = bytes[14] | (bytes[15] << 8);
  EXPECT_EQ(bytes.size(), 18 + w * h * 2) << path;
  for (size_t i = 18; i + 1 < bytes.size(); i += 2) t.rows.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return t;
}

// Sizes are stored low byte first: 640 becomes 128, 2 and 480 becomes 224, 1. Type 2 is
// uncompressed true colour, and the last 0 puts the origin at the bottom left.
std::vector<uint8_t> ExpectedHeader(int w, int h) {
  return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 16, 0};
}

// The single byte serves as a marker: a size still at 1 later proves that no shot overwrote the
// file. The folder must already exist.
void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// Runs each test inside its own temporary folder, because shots land relative to the working
// directory.
class Screenshots : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    cd_ = std::make_unique<ScopedChdir>(dir_.path());
  }
  void TearDown() override {
    cd_.reset();
    ScreenTest::TearDown();
  }
  // Presents the pattern with a screenshot asked for.
  void Shoot() {
    const std::vector<uint16_t> picture = Pattern();
    dlist_image(0, 0, 640, 480, picture.data(), 0);
    g_screenshotRequest = 1;
    screen_present();
    // The request is cleared even when no file could be written, as the last test relies on.
    EXPECT_EQ(g_screenshotRequest, 0);
  }
  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
};

TEST_F(Screenshots, FramesAreStoredAsFiveFiveFiveBottomRowFirst) {
  for (bool force555 : {false, true}) {
    SCOPED_TRACE(force555 ? "5:5:5 display" : "5:6:5 display");
    // Without this the second pass would find number 0000 taken and read back the first pass's
    // shot.
    fs::remove_all(dir_.file("SCREEN"));
    Open(false, force555);
    // Even with the direct path chosen, a screenshot goes through the frame
    // buffer, and the window shows the same frame.
    screen_set_present_mode(1);
    Shoot();
    const std::vector<uint16_t> shown = Frame();
    EXPECT_EQ(shown, Pattern());
    const Tga t = ReadTga(dir_.file("SCREEN/SCREEN0000.TGA"));
    EXPECT_EQ(t.header, ExpectedHeader(640, 480));
    ASSERT_EQ(t.rows.size(), 640u * 480u);
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint16_t p = shown[y * 640 + x];
        // Red and green move down one bit, the mask drops green's lowest bit, and blue stays:
        // 0x1234 becomes 0x0914.
        const uint16_t want = force555 ? p : static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F));
        // Every mismatch is counted, but only the first four are reported.
        if (t.rows[(479 - y) * 640 + x] != want && ++wrong < 5) ADD_FAILURE() << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
    // The frame buffer the shot was taken from keeps its own format.
    const auto* sys = reinterpret_cast<const uint16_t*>(display_sys_buffer());
    // Fails if the conversion to 5:5:5 were done in place.
    EXPECT_EQ(std::vector<uint16_t>(sys, sys + 640 * 480), shown);
    // Open runs again in the next pass, so the display is released here, after the services and
    // the current pointer let go of it.
    screen_shutdown();
    display_set_current(nullptr);
    display_.reset();
  }
}

TEST_F(Screenshots, AnySizeIsWrittenWithItsOwnHeader) {
  Open(false);
  const uint16_t px[3 * 2] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0020, 0x0001};
  screen_save_tga(3, 2, px);
  const Tga t = ReadTga(dir_.file("SCREEN/SCREEN0000.TGA"));
  EXPECT_EQ(t.header, ExpectedHeader(3, 2));
  // The second row comes first; 0x0020 holds only green's lowest bit and so turns into 0.
  const std::vector<uint16_t> want = {0x7FFF, 0x0000, 0x0001, 0x7C00, 0x03E0, 0x001F};
  EXPECT_EQ(t.rows, want);
  screen_save_tga(0, 2, px);  // nothing to write
  screen_save_tga(3, 2, nullptr);
  EXPECT_FALSE(fs::exists(dir_.file("SCREEN/SCREEN0001.TGA")));
}

TEST_F(Screenshots, TheNextFreeNumberIsTakenWhateverTheCase) {
  Open(false);
  screen_set_present_mode(0);
  fs::create_directory(dir_.file("screen"));
  Touch(dir_.file("screen/SCREEN0000.TGA"));
  Touch(dir_.file("screen/screen0001.tga"));
  Touch(dir_.file("screen/SCREEN0003.TGA"));
  // 0 and 1 are taken in either case, so the gap at 2 is filled; the next shot must skip 3.
  Shoot();
  EXPECT_EQ(ReadTga(dir_.file("screen/SCREEN0002.TGA")).rows.size(), 640u * 480u);
  Shoot();
  EXPECT_TRUE(fs::exists(dir_.file("screen/SCREEN0004.TGA")));
  EXPECT_EQ(fs::file_size(dir_.file("screen/SCREEN0003.TGA")), 1u);
  // Where case matters, no second folder may appear; where it doesn't, both names exist but are
  // equivalent.
  EXPECT_FALSE(fs::exists(dir_.file("SCREEN")) && fs::exists(dir_.file("screen")) &&
               !fs::equivalent(dir_.file("SCREEN"), dir_.file("screen")));
}

TEST_F(Screenshots, NoFreeNumberOrNoFolderWritesNothing) {
  Open(false);
  screen_set_present_mode(0);
  fs::create_directory(dir_.file("SCREEN"));
  char name[64];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(name, sizeof name, "SCREEN/SCREEN%04d.TGA", i);
    Touch(dir_.file(name));
  }
  Shoot();
  size_t count = 0, bytes = 0;
  for (const auto& e : fs::directory_iterator(dir_.file("SCREEN"))) {
    ++count;
    bytes += e.file_size();
  }
  EXPECT_EQ(count, 10000u);
  // A new file would raise the count, an overwritten one the byte total.
  EXPECT_EQ(bytes, 10000u);

  // "SCREEN" is a plain file: neither the folder nor the shot can be made.
  fs::remove_all(dir_.file("SCREEN"));
  Touch(dir_.file("SCREEN"));
  Shoot();
  EXPECT_EQ(fs::file_size(dir_.file("SCREEN")), 1u);
}

}  // namespace
