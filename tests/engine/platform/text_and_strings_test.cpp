/*
 * Checks the conversion between Big5 and UTF-8 and the table of numbered program texts, which are
 * stored in Big5. The two halves meet where table entries are converted to UTF-8 before they are
 * compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/platform/string_table.h"
#include "engine/platform/text.h"

namespace {
// "資料錯誤。" in Big5 and in UTF-8.
const char kBig5[] = "\xb8\xea\xae\xc6\xbf\xf9\xbb\x7e\xa1\x43";
const char kUtf8[] = "\xe8\xb3\x87\xe6\x96\x99\xe9\x8c\xaf\xe8\xaa\xa4\xe3\x80\x82";

TEST(TextConversion, Big5AndUtf8RoundTrip) {
  EXPECT_EQ(os_big5_to_utf8(kBig5), kUtf8);
  EXPECT_EQ(os_utf8_to_big5(kUtf8), kBig5);
  EXPECT_EQ(os_big5_to_utf8("V1.0"), "V1.0");
}

// Each byte that cannot be converted gives one question mark, so the four-byte character in the
// last check becomes four of them.
TEST(TextConversion, BadBytesBecomeQuestionMarksAndTheRestSurvives) {
  // A lone lead byte at the end, and a byte that starts no Big5 character.
  EXPECT_EQ(os_big5_to_utf8(std::string("ab\xb8", 3)), "ab?");
  EXPECT_EQ(os_big5_to_utf8(std::string("\xff" "ok", 3)), "?ok");
  // A character Big5 does not have.
  EXPECT_EQ(os_utf8_to_big5("x\xf0\x9f\x98\x80y"), "x????y");
}

TEST(StringTable, HoldsEveryTextTheProgramShows) {
  for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 121u, 122u, 123u, 124u})
    EXPECT_NE(os_string(id), nullptr) << id;
  for (uint32_t id = 21; id <= 120; ++id) {
    ASSERT_NE(os_string(id), nullptr) << id;
    EXPECT_GT(strlen(os_string(id)), 5u) << id;
  }
  // These numbers lie just outside the filled ranges, 1 to 8 and 21 to 124.
  for (uint32_t id : {0u, 9u, 20u, 125u}) EXPECT_EQ(os_string(id), nullptr) << id;
  EXPECT_STREQ(os_string(1), "Selvaris");
  EXPECT_STREQ(os_string(8), kBig5);
  EXPECT_STREQ(os_string(108), "Surface lost.");
  // 啟動失敗。\n\n記憶體不足。
  EXPECT_EQ(os_big5_to_utf8(os_string(121)),
            "\xe5\x95\x9f\xe5\x8b\x95\xe5\xa4\xb1\xe6\x95\x97\xe3\x80\x82\n\n"
            "\xe8\xa8\x98\xe6\x86\xb6\xe9\xab\x94\xe4\xb8\x8d\xe8\xb6\xb3\xe3\x80\x82");
  // 建立DirectDraw物件失敗。
  EXPECT_EQ(os_big5_to_utf8(os_string(123)),
            "\xe5\xbb\xba\xe7\xab\x8b" "DirectDraw" "\xe7\x89\xa9\xe4\xbb\xb6\xe5\xa4\xb1\xe6\x95\x97\xe3\x80\x82");
}

TEST(StringTable, LoadCutsToTheBufferAndEmptiesItForMissingTexts) {
  char buf[6];
  // Filling the buffer first makes a missing terminator show up: six bytes hold "Selva" and its
  // zero.
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(os_load_string(1, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "Selva");
  EXPECT_EQ(os_load_string(9, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // With no room even for a terminator, or no buffer, nothing is written and the length is 0.
  EXPECT_EQ(os_load_string(1, buf, 0), 0);
  EXPECT_EQ(os_load_string(1, nullptr, 10), 0);
}
}  // namespace
