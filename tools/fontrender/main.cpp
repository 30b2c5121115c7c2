// fontrender: renders the glyphs a game's texts use from a TrueType font into
// a double-byte glyph file and its Big5 index, or a one-byte glyph file.
//   fontrender wide FONT SIZE GLYPHS INDEX TEXT... [--sources SOURCE...]
//       every Big5 character of the UTF-8 TEXT files, and of the string
//       literals of the SOURCE files (C++, or scripts in .sas), whose Big5
//       bytes are written as escapes; their comments are not read
//   fontrender narrow FONT SIZE GLYPHS               characters 0 to 255
// Glyphs are SIZE pixels high; wide ones SIZE wide, narrow ones SIZE / 2.
// The output depends only on the font and the texts: characters are sorted,
// and a file that would not change is not written again. The index depends
// on the texts alone, so that glyph files rendered from several fonts with
// the same texts share one index; a character the font lacks is blank.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fontmake/fontmake.h"

namespace {

// Code points of the UTF-8 text; bytes that do not decode are skipped.
void collect(const std::string& s, std::set<uint32_t>* out) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;
      continue;
    }
    uint32_t cp = n == 1 ? c : (c & (0x7F >> n));
    for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 0x80) out->insert(cp);
    i += n;
  }
}

// The bytes of every string literal of a source, escapes decoded, one
// literal each. Comments are skipped: they hold the texts again in UTF-8, and
// a script's ';' comment may quote one. C++ character literals are stepped
// over and raw strings taken as they stand.
std::vector<std::string> literals(const std::string& src, bool script) {
  std::vector<std::string> out;
  const size_t n = src.size();
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i < n;) {
    const char c = src[i];
    if ((script && c == ';') || (!script && c == '/' && i + 1 < n && src[i + 1] == '/')) {
      while (i < n && src[i] != '\n') ++i;
    } else if (!script && c == '/' && i + 1 < n && src[i + 1] == '*') {
      const size_t end = src.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (!script && c == '\'') {
      for (++i; i < n && src[i] != '\'' && src[i] != '\n'; ++i)
        if (src[i] == '\\') ++i;
      ++i;
    } else if (c == '"' && !script && i > 0 && src[i - 1] == 'R') {
      const size_t open = src.find('(', i);
      if (open == std::string::npos) break;
      const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
      const size_t end = src.find(close, open);
      out.push_back(src.substr(open + 1, (end == std::string::npos ? n : end) - open - 1));
      i = end == std::string::npos ? n : end + close.size();
    } else if (c == '"') {
      std::string bytes;
      for (++i; i < n && src[i] != '"' && src[i] != '\n'; ++i) {
        if (src[i] != '\\' || i + 1 >= n) {
          bytes += src[i];
          continue;
        }
        const char e = src[++i];
        if (e == 'x') {
          int v = 0, digits = 0;
          while (digits < 2 && i + 1 < n && hex(src[i + 1])) {
            v = v * 16 + value(src[++i]);
            ++digits;
          }
          bytes += static_cast<char>(v);
        } else if (e >= '0' && e <= '7') {
          int v = e - '0', digits = 1;
          while (digits < 3 && i + 1 < n && src[i + 1] >= '0' && src[i + 1] <= '7') {
            v = v * 8 + (src[++i] - '0');
            ++digits;
          }
          bytes += static_cast<char>(v);
        } else if (e == '\n') {
          // a continued line
        } else {
          const char* from = "nrtabfv";
          const char* to = "\n\r\t\a\b\f\v";
          const char* at = std::strchr(from, e);
          bytes += at ? to[at - from] : e;
        }
      }
      ++i;
      out.push_back(bytes);
    } else {
      ++i;
    }
  }
  return out;
}

// The Big5 characters among the bytes: a lead byte 0x81 to 0xFE with the
// trail byte after it.
void collect_big5(const std::string& bytes, std::set<uint16_t>* out) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x81 || lead == 0xFF || i + 1 >= bytes.size()) continue;
    const auto trail = static_cast<uint8_t>(bytes[i + 1]);
    if (fontmake::big5_index(lead, trail) < 0) continue;
    out->insert(static_cast<uint16_t>(lead << 8 | trail));
    ++i;
  }
}

// The code point of a Big5 character, or 0 when the conversion has none.
uint32_t from_big5(iconv_t cd, uint16_t code) {
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t inLen = 2, outLen = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &inLen, &op, &outLen) == static_cast<size_t>(-1)) return 0;
  std::set<uint32_t> cps;
  collect(std::string(out, static_cast<size_t>(op - out)), &cps);
  return cps.size() == 1 ? *cps.begin() : 0;
}

// The Big5 bytes of a code point, or 0 when Big5 has no such character.
uint16_t to_big5(iconv_t cd, uint32_t cp) {
  char in[4];
  size_t inLen = 0;
  if (cp < 0x800) {
    in[0] = static_cast<char>(0xC0 | cp >> 6);
    in[1] = static_cast<char>(0x80 | (cp & 0x3F));
    inLen = 2;
  } else if (cp < 0x10000) {
    in[0] = static_cast<char>(0xE0 | cp >> 12);
    in[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    in[2] = static_cast<char>(0x80 | (cp & 0x3F));
    inLen = 3;
  } else {
    return 0;
  }
  char out[8];
  char* ip = in;
  char* op = out;
  size_t outLen = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &inLen, &op, &outLen) == static_cast<size_t>(-1) || op - out != 2) return 0;
  return static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
}

// One glyph of the face in a width x height box, baseline at 7/8 of the box.
bool render(FT_Face face, uint32_t cp, int width, int height, fontmake::Glyph* out) {
  out->assign(height, std::string(width, '.'));
  FT_UInt index = FT_Get_Char_Index(face, cp);
  if (index == 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return false;
  const FT_Bitmap& bm = face->glyph->bitmap;
  int baseline = height * 7 / 8;
  int left = face->glyph->bitmap_left;
  if (left < 0) left = 0;
  int top = baseline - face->glyph->bitmap_top;
  for (unsigned r = 0; r < bm.rows; ++r)
    for (unsigned c = 0; c < bm.width; ++c) {
      const unsigned char* row = bm.buffer + static_cast<long>(r) * bm.pitch;
      if (!(row[c >> 3] & (0x80 >> (c & 7)))) continue;
      int x = left + static_cast<int>(c), y = top + static_cast<int>(r);
      if (x >= 0 && y >= 0 && x < width && y < height) (*out)[y][x] = '#';
    }
  return true;
}

bool read_file(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// An unchanged file keeps its time, so that what is made from it is not
// made again when a source changed none of its texts.
bool write_if_changed(const char* path, const std::string& bytes, std::string* error) {
  std::string old;
  if (read_file(path, &old) && old == bytes) return true;
  return fontmake::write_file(path, bytes, error);
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

namespace {
void usage(FILE* to) {
  std::fprintf(to,
               "usage: fontrender wide FONT SIZE GLYPHS INDEX TEXT... [--sources SOURCE...]\n"
               "       fontrender narrow FONT SIZE GLYPHS\n");
}
}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    const std::string word = argv[a];
    if (word == "-h" || word == "--help") {
      usage(stdout);
      return 0;
    }
  }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0 && std::string(argv[a]) != "--sources") {
      std::fprintf(stderr, "fontrender: unknown option %s\n", argv[a]);
      return 2;
    }
  std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "wide" && argc >= 6) || (mode == "narrow" && argc == 5))) {
    usage(stderr);
    return 2;
  }
  int size = std::atoi(argv[3]);
  if (size < 8 || size > 32) {
    std::fprintf(stderr, "fontrender: size must be 8 to 32\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[2], 0, &face)) {
    std::fprintf(stderr, "fontrender: cannot open the font %s\n", argv[2]);
    return 1;
  }
  fontmake::Font font;
  font.height = size;
  std::string error;
  int status = 0;
  if (mode == "narrow") {
    font.width = size / 2;
    font.bytes_per_line = (font.width + 7) / 8;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    for (uint32_t c = 0; c < 256; ++c) {
      fontmake::Glyph g;
      if (c < 32 || c > 126 || !render(face, c, font.width, size, &g)) g.assign(size, std::string(font.width, '.'));
      font.glyphs.push_back(g);
    }
    std::string bytes;
    if (!fontmake::build_glyphs(font, &bytes, &error) || !write_if_changed(argv[4], bytes, &error)) status = 1;
  } else {
    font.width = size;
    font.bytes_per_line = (size + 7) / 8;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size - 1));
    std::set<uint32_t> chars;
    std::set<uint16_t> codes;
    bool sources = false;
    for (int a = 6; a < argc; ++a) {
      if (std::string(argv[a]) == "--sources") {
        sources = true;
        continue;
      }
      std::string text;
      if (!read_file(argv[a], &text)) {
        std::fprintf(stderr, "fontrender: cannot read %s\n", argv[a]);
        return 1;
      }
      if (!sources) {
        collect(text, &chars);
        continue;
      }
      for (const std::string& bytes : literals(text, ends_with(argv[a], ".sas"))) collect_big5(bytes, &codes);
    }
    iconv_t cd = iconv_open("BIG5", "UTF-8");
    iconv_t back = iconv_open("UTF-8", "BIG5");
    if (cd == reinterpret_cast<iconv_t>(-1) || back == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "fontrender: no Big5 conversion\n");
      return 1;
    }
    // Big5 code -> the character drawn for it.
    std::map<uint16_t, uint32_t> wanted;
    for (uint32_t cp : chars)
      if (uint16_t code = to_big5(cd, cp)) wanted.emplace(code, cp);
    for (uint16_t code : codes) {
      if (wanted.count(code)) continue;
      if (uint32_t cp = from_big5(back, code)) wanted.emplace(code, cp);
      else std::fprintf(stderr, "fontrender: no character for the Big5 code %04X\n", code);
    }
    iconv_close(back);
    // Glyph 0 is blank: unmapped entries show nothing. Every character of
    // the texts has its place, in code order, whether this font draws it or
    // not: the numbering then depends on the texts alone, and glyph files of
    // other fonts made from the same texts fit the same index.
    font.glyphs.push_back(fontmake::Glyph(size, std::string(size, '.')));
    fontmake::Index index;
    for (auto [code, cp] : wanted) {
      fontmake::Glyph g;
      if (!render(face, cp, size, size, &g)) std::fprintf(stderr, "fontrender: the font has no U+%04X\n", cp);
      index.map.push_back({code, static_cast<uint16_t>(font.glyphs.size())});
      font.glyphs.push_back(g);
    }
    iconv_close(cd);
    std::string glyphs, table;
    if (!fontmake::build_glyphs(font, &glyphs, &error) || !fontmake::build_index(index, &table, &error) ||
        !write_if_changed(argv[4], glyphs, &error) || !write_if_changed(argv[5], table, &error))
      status = 1;
  }
  if (status) std::fprintf(stderr, "fontrender: %s\n", error.c_str());
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return status;
}
