#include <gtest/gtest.h>

#include <string>

#include "ui/text_util.h"

namespace {

TEST(SafeFormat, ConversionsMustMatchTheirArgumentsOrTheTextStandsAsItIs) {
  const struct {
    const char* format;
    std::string want;
  } one_number[] = {
      {"%d gold", "42 gold"},
      {"%5d|", "   42|"},
      {"%-4d|", "42  |"},
      {"%03i", "042"},
      {"%x %%", "2a %"},
      {"%ld", "42"},
      {"%s", "%s"},            // a text conversion given a number
      {"%d %d", "%d %d"},      // more conversions than arguments
      {"no conversion", "no conversion"},  // an argument left over
      {"%n", "%n"},
      {"%p", "%p"},
      {"%*d", "%*d"},
      {"%f", "%f"},
      {"100%", "100%"},        // a lone percent
      {"%99999d", "%99999d"},  // widths past three digits
  };
  for (const auto& c : one_number) EXPECT_EQ(ui_format(c.format, {42}), c.want) << c.format;
  EXPECT_EQ(ui_format("%s buys %d %s", {"Ann", 3, "apples"}), "Ann buys 3 apples");
  EXPECT_EQ(ui_format("%s", {static_cast<const char*>(nullptr)}), "");
  EXPECT_EQ(ui_format("%.2s|", {"abc"}), "ab|");
  EXPECT_EQ(ui_format("%c", {65}), "A");
  EXPECT_EQ(ui_format(nullptr, {}), "");
  const std::string longText(5000, 'z');
  EXPECT_EQ(ui_format("[%s]", {longText.c_str()}), "[" + longText + "]");
}

TEST(SafeFormat, BufferFormsCutAtACharacterBoundary) {
  char buffer[6];
  ui_format_to(buffer, sizeof buffer, "%s", {"ab\xa4\x40\xa4\x40"});
  EXPECT_STREQ(buffer, "ab\xa4\x40");  // the second character would not fit whole
  EXPECT_EQ(big5_fit("\xa4\x40" "a", 1), 0u);
  EXPECT_EQ(big5_fit("\xa4\x40" "a", 2), 2u);
  EXPECT_EQ(big5_fit("abc", 10), 3u);
  EXPECT_EQ(big5_fit("a\xa4", 5), 2u);  // a lead byte at the end counts alone
  char tiny[1];
  big5_copy(tiny, sizeof tiny, "abc");
  EXPECT_STREQ(tiny, "");
}

}  // namespace
