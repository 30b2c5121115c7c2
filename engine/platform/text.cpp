/*
 * Converts between Big5 and UTF-8 with iconv, opening and closing a converter inside each call, so
 * nothing carries over between calls. The plain conversions stream the whole text through a small
 * buffer, while the escaped one goes character by character so that it can name the exact byte
 * that failed.
 */
#include "engine/platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace {
std::string convert(std::string_view in, const char* to, const char* from) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep the ASCII part so messages stay readable.
    for (char c : in) out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
    return out;
  }
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[256];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      // The buffer is full, not the input bad: iconv has already moved src and srcLeft past what
      // it converted, so the next pass resumes there.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (cut sequence): replace one byte and go on.
      out += '?';
      ++src;
      --srcLeft;
      // Returns the converter to its initial state before it starts again after the skipped byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}
}  // namespace

std::string os_big5_to_utf8(std::string_view big5) { return convert(big5, "UTF-8", "BIG5"); }
std::string os_utf8_to_big5(std::string_view utf8) { return convert(utf8, "BIG5", "UTF-8"); }

std::string os_big5_to_utf8_escaped(std::string_view big5) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "BIG5");
  auto escape = [&out](unsigned char c) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  };
  for (size_t i = 0; i < big5.size();) {
    const unsigned char c = static_cast<unsigned char>(big5[i]);
    if (c < 0x80) {
      // A newline comes out as \x0A, which keeps the result on one line.
      if ((c < 0x20 && c != '\t') || c == 0x7F)
        escape(c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Every Big5 character past ASCII is two bytes: convert the pair alone,
    // so a bad pair costs only its first byte.
    bool converted = false;
    if (cd != reinterpret_cast<iconv_t>(-1) && i + 1 < big5.size()) {
      char pair[2] = {big5[i], big5[i + 1]};
      char buf[8];
      char* src = pair;
      char* dst = buf;
      size_t srcLeft = 2, dstLeft = sizeof buf;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0) {
        out.append(buf, static_cast<size_t>(dst - buf));
        converted = true;
      }
    }
    if (converted) {
      i += 2;
    } else {
      // Also reached for a lone last byte or when no converter opened. The byte after a bad one is
      // then examined afresh, so ASCII there survives.
      escape(c);
      ++i;
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}
