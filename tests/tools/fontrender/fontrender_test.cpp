// fontrender over real faces: glyph files rendered from different fonts with
// the same texts share one index, so that a font can be swapped for another
// by its glyph file alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "tests/support/temp_dir.h"
#include "tools/fontmake/fontmake.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The exit code; what the tool said on standard error goes to *err.
int run(const std::string& args, std::string* err) {
  FILE* p = popen((env("SV_TOOLS_DIR") + "/fontrender " + args + " 2>&1 >/dev/null").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) err->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

unsigned glyph_at(const std::string& index, uint8_t lead, uint8_t trail) {
  const int at = fontmake::big5_index(lead, trail);
  return static_cast<uint8_t>(index[2 * at]) | static_cast<uint8_t>(index[2 * at + 1]) << 8;
}

// The Ming font has no full-width macron (Big5 A1C3), the Hei font has: the
// character keeps its place in both, blank where the font lacks it.
TEST(FontRender, FontsRenderedFromTheSameTextsShareOneIndex) {
  const std::string ming = env("SV_MING_FONT_FILE"), hei = env("SV_HEI_FONT_FILE");
  ASSERT_FALSE(ming.empty() || hei.empty()) << "the sample's font files are not named";
  TempDir dir;
  dir.write("texts.txt", "\xEF\xBF\xA3\xE5\xAD\x97\xE5\x9E\x8B");  // ￣字型, UTF-8
  dir.write("source.cpp", "const char* k = \"\\xB6\\xC2\";  // \"\\xA4\\x40\" in a comment is no text\n");
  const std::string texts = dir.file("texts.txt") + " --sources " + dir.file("source.cpp");
  std::string mingSaid, heiSaid;
  ASSERT_EQ(run("wide " + ming + " 16 " + dir.file("m.16") + " " + dir.file("m.idx") + " " + texts, &mingSaid), 0);
  ASSERT_EQ(run("wide " + hei + " 16 " + dir.file("h.16") + " " + dir.file("h.idx") + " " + texts, &heiSaid), 0);
  EXPECT_NE(mingSaid.find("U+FFE3"), std::string::npos) << mingSaid;
  EXPECT_EQ(heiSaid, "");

  const std::string index = dir.read("m.idx"), mingGlyphs = dir.read("m.16"), heiGlyphs = dir.read("h.16");
  ASSERT_EQ(index.size(), 2u * fontmake::kBig5Entries);
  EXPECT_TRUE(dir.read("h.idx") == index) << "the two fonts number their glyphs differently";
  // The blank glyph 0, then the four characters in code order.
  ASSERT_EQ(mingGlyphs.size(), 5u * 32);
  ASSERT_EQ(heiGlyphs.size(), mingGlyphs.size());
  EXPECT_EQ(glyph_at(index, 0xA1, 0xC3), 1u);
  EXPECT_EQ(glyph_at(index, 0xA6, 0x72), 2u);
  EXPECT_EQ(glyph_at(index, 0xAB, 0xAC), 3u);
  EXPECT_EQ(glyph_at(index, 0xB6, 0xC2), 4u);
  EXPECT_EQ(glyph_at(index, 0xA4, 0x40), 0u);
  auto ink = [](const std::string& glyphs, unsigned g) {
    return glyphs.substr(g * 32, 32).find_first_not_of('\0') != std::string::npos;
  };
  EXPECT_FALSE(ink(mingGlyphs, 1));
  EXPECT_TRUE(ink(heiGlyphs, 1));
  for (unsigned g = 2; g <= 4; ++g) {
    EXPECT_TRUE(ink(mingGlyphs, g) && ink(heiGlyphs, g)) << g;
    EXPECT_NE(mingGlyphs.substr(g * 32, 32), heiGlyphs.substr(g * 32, 32)) << g;
  }
}

}  // namespace
