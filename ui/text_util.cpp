/*
 * Cuts Big5 strings without splitting a character, and formats printf-like texts whose conversions
 * are checked before use. ui_format has parse split the format into literals and conversions,
 * checks their number and kinds against the arguments, and only then prints piece by piece; on a
 * mismatch it returns the format unchanged. ui_format_to passes that result through big5_copy to
 * fit a fixed buffer.
 */
#include "ui/text_util.h"

#include <cstdio>
#include <cstring>
#include <vector>

size_t big5_fit(const char* text, size_t maxBytes) {
  if (!text) return 0;
  size_t i = 0;
  while (text[i]) {
    // A lead byte right before the terminator counts as one byte, so the scan cannot step over the
    // end. For a one-byte letter followed by a two-byte character, a limit of 2 gives 1.
    const size_t step = (static_cast<uint8_t>(text[i]) >= 0x80 && text[i + 1]) ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

void big5_copy(char* buffer, size_t size, const char* text) {
  // Without this exit, size - 1 would wrap to a huge limit.
  if (size == 0) return;
  const size_t n = big5_fit(text, size - 1);
  if (n) memcpy(buffer, text, n);
  buffer[n] = 0;
}

namespace {

// One conversion of a format: its spec text and the kind it takes.
struct Conversion {
  std::string spec;
  char type;
};

// Splits the format into literal text and conversions; false for anything
// the formatter does not take ('*' widths, %n, %p, floats, a lone '%').
bool parse(const char* format, std::vector<std::string>& literals, std::vector<Conversion>& conversions) {
  // Going byte by byte suits Big5: the second byte of a character is 0x40 or more, so it is never
  // mistaken for '%'.
  std::string literal;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      literal += *p++;
      continue;
    }
    if (p[1] == '%') {
      literal += '%';
      p += 2;
      continue;
    }
    const char* start = p++;
    while (*p && strchr("-+ #0", *p)) ++p;
    for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
      if (++digits > 3) return false;
    if (*p == '.') {
      ++p;
      for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
        if (++digits > 3) return false;
    }
    while (*p == 'l' || *p == 'h') ++p;  // the argument's width is ours to choose
    if (!*p || !strchr("diuxXcs", *p)) return false;
    // The spec is kept without length letters and type: "%5ld" is stored as "%5" with type 'd',
    // and ui_format adds its own length.
    std::string spec(start, p);
    while (!spec.empty() && (spec.back() == 'l' || spec.back() == 'h')) spec.pop_back();
    literals.push_back(literal);
    literal.clear();
    conversions.push_back({spec, *p});
    ++p;
  }
  // There is always one literal more than conversions, even if empty: "%d/%d" gives "", "/" and
  // "".
  literals.push_back(literal);
  return true;
}

}  // namespace

std::string ui_format(const char* format, std::initializer_list<FormatArg> args) {
  if (!format) return std::string();
  std::vector<std::string> literals;
  std::vector<Conversion> conversions;
  if (!parse(format, literals, conversions) || conversions.size() != args.size()) return format;
  const FormatArg* arg = args.begin();
  for (const Conversion& c : conversions) {
    const bool wantsText = c.type == 's';
    if (wantsText != (arg[&c - conversions.data()].kind == FormatArg::TEXT)) return format;
  }
  std::string out = literals[0];
  for (size_t i = 0; i < conversions.size(); ++i) {
    const Conversion& c = conversions[i];
    const FormatArg& a = arg[i];
    std::string spec = c.spec;
    int n;
    if (c.type == 's') {
      spec += 's';
      n = snprintf(nullptr, 0, spec.c_str(), a.text ? a.text : "");
    } else if (c.type == 'c') {
      spec += 'c';
      n = snprintf(nullptr, 0, spec.c_str(), static_cast<int>(static_cast<uint8_t>(a.number)));
    } else {
      // Numbers are held in 64 bits, so each is printed as long long whatever length the text
      // asked for.
      spec += "ll";
      spec += c.type;
      // The first call only measures; the second prints into a buffer with one byte more for the
      // terminator, which is not appended.
      n = snprintf(nullptr, 0, spec.c_str(), static_cast<long long>(a.number));
    }
    if (n < 0) return format;
    std::vector<char> piece(static_cast<size_t>(n) + 1);
    if (c.type == 's')
      snprintf(piece.data(), piece.size(), spec.c_str(), a.text ? a.text : "");
    else if (c.type == 'c')
      snprintf(piece.data(), piece.size(), spec.c_str(), static_cast<int>(static_cast<uint8_t>(a.number)));
    else
      snprintf(piece.data(), piece.size(), spec.c_str(), static_cast<long long>(a.number));
    out.append(piece.data(), static_cast<size_t>(n));
    out += literals[i + 1];
  }
  return out;
}

void ui_format_to(char* buffer, size_t size, const char* format, std::initializer_list<FormatArg> args) {
  big5_copy(buffer, size, ui_format(format, args).c_str());
}
