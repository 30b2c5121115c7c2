/*
 * Calls the script machine's value helpers directly, with no module or thread: numbers to text,
 * floats to integers, text comparison, and the life of string objects behind handles. The
 * conversion tests compare tables of inputs with exact results. The string test measures
 * scr_string_live_count against its own starting value, so strings that were already alive do not
 * disturb it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/script/script_value.h"

namespace {

// The texts keep ten significant digits, drop trailing zeros but not the point, and write
// exponents with three digits. 4294967296 has ten digits and stays plain; 10^10 needs eleven and
// changes to exponent form.
TEST(ScriptValueText, FloatForm) {
  struct Case {
    float f;
    const char* text;
  } cases[] = {
      {2.0f, "2."},
      {0.5f, "0.5"},
      {-1.25f, "-1.25"},
      {0.1f, "0.1000000015"},      // the float nearest 0.1, to ten digits
      {0.0625f, "6.25e-002"},      // below 0.1: exponent form
      {0.09375f, "9.375e-002"},
      {1e10f, "1.e+010"},          // 10^10 is exactly representable
      {4294967296.0f, "4294967296."},  // ten digits before the point: still plain
      {0.0f, "0."},
      {-0.0f, "-0."},
      {1.0f, "1."},
      {100.0f, "100."},
      {123456792.0f, "123456792."},
      {1.5e-7f, "1.500000053e-007"},
      {3.0e38f, "3.000000005e+038"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(scr_float_to_text(c.f), c.text) << c.f;
  EXPECT_EQ(scr_float_to_text(std::nanf("")), "nan");
}

TEST(ScriptValueText, IntForm) {
  EXPECT_EQ(scr_int_to_text(0), "0");
  EXPECT_EQ(scr_int_to_text(-1), "-1");
  EXPECT_EQ(scr_int_to_text(123456), "123456");
  EXPECT_EQ(scr_int_to_text(INT32_MIN), "-2147483648");
  EXPECT_EQ(scr_int_to_text(INT32_MAX), "2147483647");
}

// Truncated values that fit 64 bits wrap to 32: 5000000000 - 4294967296 = 705032704. Wider ones,
// infinity and NaN give 0.
TEST(ScriptValueConvert, FloatToIntTruncatesAndKeepsLowBits) {
  struct Case {
    float f;
    int32_t i;
  } cases[] = {
      {3.9f, 3},
      {-3.9f, -3},
      {0.99f, 0},
      {-2147483648.0f, INT32_MIN},
      {3.0e9f, static_cast<int32_t>(3000000000u)},  // low 32 bits of the 64-bit truncation
      {5.0e9f, 705032704},
      {-5.0e9f, -705032704},
      {1e20f, 0},  // beyond the 64-bit range
      {-1e20f, 0},
      {9223372036854775808.0f, 0},  // 2^63 is just outside
      {std::numeric_limits<float>::infinity(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scr_float_to_int(c.f), c.i) << c.f;
  EXPECT_EQ(scr_float_to_int(std::nanf("")), 0);
}

TEST(ScriptValueCompare, BytesUnsignedShorterFirst) {
  EXPECT_LT(scr_compare_text("AB", "ABC"), 0);
  EXPECT_GT(scr_compare_text("B", "ABC"), 0);
  EXPECT_EQ(scr_compare_text("", ""), 0);
  EXPECT_LT(scr_compare_text("", "A"), 0);
  EXPECT_LT(scr_compare_text("a", "\x80"), 0);           // 0x80 is above 'a'
  EXPECT_GT(scr_compare_text("\xA4\x40", "\xA3\xFE"), 0);  // Big5 by bytes
  EXPECT_NE(scr_compare_text("abc", "ABC"), 0);          // case counts
}

TEST(ScriptValueStrings, OwnershipAndCopies) {
  size_t live = scr_string_live_count();
  uint32_t a = scr_string_new("hello");
  ScriptValue va{a, SCRIPT_STRING};
  // A copied string value gets its own object, so appending to it leaves the first text alone.
  ScriptValue vb = scr_value_copy(va);
  EXPECT_NE(vb.value, va.value);
  scr_string_mutable(vb.value) += "!";
  EXPECT_EQ(scr_string_text(a), "hello");
  EXPECT_EQ(scr_string_text(vb.value), "hello!");
  ScriptValue num{42, SCRIPT_NUMBER};
  EXPECT_EQ(scr_value_copy(num).value, 42u);
  scr_value_release(va);
  scr_value_release(vb);
  // Release also turns the caller's variable into a number, so it no longer claims to own a
  // string.
  EXPECT_EQ(va.type, SCRIPT_NUMBER);
  EXPECT_EQ(scr_string_live_count(), live);
  // A released handle reads as empty and a second release does nothing.
  EXPECT_EQ(scr_string_text(a), "");
  scr_string_release(a);
  EXPECT_EQ(scr_string_live_count(), live);
}

}  // namespace
