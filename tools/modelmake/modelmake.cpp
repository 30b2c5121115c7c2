/*
 * Converts a battle model between its text form, the Model structure and the bytes of the file.
 * parse_text and read_model fill a local Model and move it to the caller once everything has been
 * read, so a failure leaves the caller's model as it was. print_text and write_model go the other
 * way. check is a separate step for the caller to run before write_model, which trusts the model's
 * counts and sizes. The readers and writers of a format come in pairs that have to agree on field
 * order, defaults and name escapes, or a round trip changes the model.
 */
#include "tools/modelmake/modelmake.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace modelmake {

namespace {

// 2 bytes of head word and five 32-bit counts: 2 + 5 x 4 = 22.
constexpr size_t kHeaderSize = 22;
// Four, nine and two 4-byte fields. read_model uses these sizes to test the remaining length, so
// they have to change together with the fields read and written.
constexpr size_t kFaceSize = 16, kVertexSize = 36, kKeySize = 8;

// ---- the file

void put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Low byte first: 0x1234 gives 34 12. Bits above the sixteenth are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Copies the bit pattern rather than converting the value, so negative zero keeps its sign in the
// file.
void putf(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  put32(out, v);
}

// A cursor over the file's bytes. The reading methods test no bounds themselves: the caller first
// asks Has for the bytes it is about to take. The vector is held by reference and has to outlive
// the reader.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& b) : m_b(b) {}
  // Compares with what is left instead of adding n to m_at, a sum that a large n could wrap. The
  // subtraction holds as long as reads stay behind Has, which keeps m_at within the size.
  bool Has(uint64_t n) const { return n <= m_b.size() - m_at; }
  uint8_t U8() { return m_b[m_at++]; }
  uint32_t U16() {
    uint32_t v = m_b[m_at] | m_b[m_at + 1] << 8;
    m_at += 2;
    return v;
  }
  // memcpy is used because the offset need not be aligned: names of any length come before the
  // numbers. The bytes are taken in the host's order, which matches put32 on a little-endian
  // machine.
  uint32_t U32() {
    uint32_t v;
    memcpy(&v, &m_b[m_at], 4);
    m_at += 4;
    return v;
  }
  float F32() {
    float v;
    memcpy(&v, &m_b[m_at], 4);
    m_at += 4;
    return v;
  }
  std::string Bytes(size_t n) {
    std::string s(reinterpret_cast<const char*>(m_b.data() + m_at), n);
    m_at += n;
    return s;
  }
  size_t At() const { return m_at; }

 private:
  const std::vector<uint8_t>& m_b;
  size_t m_at = 0;
};

// ---- the text

struct Line {
  int number = 0;
  std::vector<std::string> words;  // raw: quotes still in them
};

// Splits a line into words at blanks outside quotes; drops the comment.
bool split(std::string_view line, std::vector<std::string>* words) {
  // Quotes and backslashes stay in the word, so that decode_name can still tell a quoted name from
  // a bare one.
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      word += c;
      // Takes the escaped character along with its backslash, so that \" does not close the quote.
      if (c == '\\' && i + 1 < line.size()) {
        word += line[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '#') break;
    // A carriage return counts as a blank, so lines ending in CR LF split like the others.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words->push_back(word), word.clear(), inWord = false;
      continue;
    }
    inWord = true;
    word += c;
    // A quote may open in the middle of a word: texture="a b" stays one word, blank included.
    if (c == '"') quoted = true;
  }
  if (quoted) return false;
  if (inWord) words->push_back(word);
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A NAME: a bare word as it stands, or a quoted string with its escapes.
bool decode_name(const std::string& raw, std::string* out) {
  // A bare word has no escapes, so a backslash in it stands for itself. A quote further in is
  // refused, as in ab"c".
  if (raw.empty() || raw[0] != '"') {
    if (raw.find('"') != std::string::npos) return false;
    *out = raw;
    return true;
  }
  std::string s;
  size_t i = 1;
  for (; i < raw.size() && raw[i] != '"'; ++i) {
    if (raw[i] != '\\') {
      s += raw[i];
      continue;
    }
    // A backslash needs a character after it. The known escapes are \\, \" and \x with two hex
    // digits; others fail rather than being kept as they stand.
    if (++i >= raw.size()) return false;
    if (raw[i] == '\\' || raw[i] == '"') {
      s += raw[i];
    } else if (raw[i] == 'x' && i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 && hex_digit(raw[i + 2]) >= 0) {
      // \xA4 gives 10 x 16 + 4 = 164. i then moves over the two digits, and the loop's own step
      // goes past the last of them.
      s += (char)(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2]));
      i += 2;
    } else {
      return false;
    }
  }
  // At the closing quote i is its index, so i + 1 equals the size just when nothing follows. If
  // the quote is missing, i has reached the size and the test fails too.
  if (i + 1 != raw.size()) return false;  // text after the closing quote
  *out = s;
  return true;
}

// The inverse of decode_name. An empty name is written as "", since without quotes it would leave
// no word for split to find.
std::string encode_name(const std::string& name) {
  bool bare = !name.empty();
  // Blanks, control bytes, bytes above 0x7E, quotes and '#' force the quoted form: outside quotes
  // split would end the word or start a comment there. A backslash alone does not, because
  // decode_name leaves bare words as they are.
  for (unsigned char c : name)
    if (c < 0x21 || c > 0x7E || c == '"' || c == '#') bare = false;
  if (bare) return name;
  std::string s = "\"";
  for (unsigned char c : name) {
    if (c == '\\' || c == '"') {
      s += '\\';
      s += (char)c;
    } else if (c < 0x20 || c > 0x7E) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    } else {
      s += (char)c;
    }
  }
  return s + "\"";
}

// Succeeds when the whole word is a number within lo to hi, both included. Base 0 takes 0x1F as 31
// and 010 as 8.
bool parse_long(const std::string& s, long long lo, long long hi, long long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long n = std::strtoll(s.c_str(), &end, 0);
  if (errno || !end || *end || n < lo || n > hi) return false;
  *v = n;
  return true;
}

// *v is written even when the word turns out to be bad, so callers have to drop the value on
// false.
bool parse_float(const std::string& s, float* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtof(s.c_str(), &end);
  return end && *end == 0;
}

// Six hex digits without a prefix: FF8000 gives 255, 128, 0. The bytes are stored as they are
// decoded, so a bad later pair leaves the earlier ones changed.
bool parse_color(const std::string& s, uint8_t* rgb) {
  if (s.size() != 6) return false;
  for (int k = 0; k < 3; ++k) {
    const int hi = hex_digit(s[2 * k]), lo = hex_digit(s[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    rgb[k] = (uint8_t)(hi * 16 + lo);
  }
  return true;
}

// Nine significant digits are enough for a 32-bit float to read back as the same value; the
// default six are not.
std::string float_text(float f) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.9g", (double)f);
  return buf;
}

}  // namespace

std::vector<uint8_t> write_model(const Model& m) {
  std::vector<uint8_t> out;
  put16(out, m.head);
  // The counts come from the vectors, except for the vertices: m.vertices is written as it stands,
  // so the frames have to have that size already.
  put32(out, (uint32_t)m.materials.size());
  put32(out, m.vertices);
  put32(out, (uint32_t)m.faces.size());
  put32(out, (uint32_t)m.frames.size());
  put32(out, (uint32_t)m.actions.size());
  for (const Material& mat : m.materials) {
    out.insert(out.end(), mat.colors, mat.colors + 9);
    put8(out, mat.doubleSided);
    // Texture first, then alpha, as read_model expects. The length has one byte, which is why
    // parse_text refuses names over 255 bytes.
    for (const std::string* name : {&mat.texture, &mat.alpha}) {
      put8(out, (uint8_t)name->size());
      out.insert(out.end(), name->begin(), name->begin() + std::min<size_t>(name->size(), 255));
    }
  }
  for (const Face& f : m.faces) {
    put32(out, f.a);
    put32(out, f.b);
    put32(out, f.c);
    put32(out, f.material);
  }
  // Frames carry no count or separator of their own; a reader finds their bounds from the header's
  // vertex count. The field order here has to match the list in read_model.
  for (const auto& frame : m.frames)
    for (const Vertex& v : frame)
      for (float f : {v.x, v.y, v.z, v.u, v.v, v.unused, v.nx, v.ny, v.nz}) putf(out, f);
  for (const Action& a : m.actions) {
    put16(out, (uint32_t)a.name.size());
    out.insert(out.end(), a.name.begin(), a.name.begin() + std::min<size_t>(a.name.size(), 65535));
    put8(out, a.loop);
    put32(out, (uint32_t)a.keys.size());
    for (const Key& k : a.keys) {
      put32(out, k.frame);
      // The cast keeps the bits, so a time of -1 is written as FF FF FF FF, and read_model casts
      // it back.
      put32(out, (uint32_t)k.time);
    }
  }
  return out;
}

// Walks the bytes once, in the order write_model puts them out. On failure *out is untouched and
// the reason goes to *error, if given.
bool read_model(const std::vector<uint8_t>& bytes, Model* out, std::string* error, size_t* rest) {
  auto fail = [&](const char* what) {
    if (error) *error = what;
    return false;
  };
  Reader r(bytes);
  if (!r.Has(kHeaderSize)) return fail("shorter than the 22-byte header");
  Model m;
  m.head = (uint16_t)r.U16();
  const uint32_t materials = r.U32();
  m.vertices = r.U32();
  // The declarators are evaluated from left to right, so the three reads follow the order in the
  // file.
  const uint32_t faces = r.U32(), frames = r.U32(), actions = r.U32();
  // Every count is bounded by the bytes its records take, so nothing is
  // reserved beyond what the file holds.
  for (uint32_t i = 0; i < materials; ++i) {
    // 9 colour bytes, the double-sided byte and the first length byte. The names vary in size, so
    // their bytes are tested apart as the lengths become known.
    if (!r.Has(11)) return fail("the materials run past the end");
    Material mat;
    for (uint8_t& c : mat.colors) c = r.U8();
    mat.doubleSided = r.U8();
    for (std::string* name : {&mat.texture, &mat.alpha}) {
      if (!r.Has(1)) return fail("the materials run past the end");
      const uint8_t n = r.U8();
      if (!r.Has(n)) return fail("the materials run past the end");
      *name = r.Bytes(n);
    }
    m.materials.push_back(mat);
  }
  // The count is widened to 64 bits before the product: 0x10000000 faces x 16 would be 0 in 32
  // bits and pass the test. It comes before resize, so a count the file cannot back allocates
  // nothing.
  if (!r.Has((uint64_t)faces * kFaceSize)) return fail("the faces run past the end");
  m.faces.resize(faces);
  for (Face& f : m.faces) {
    f.a = r.U32(), f.b = r.U32(), f.c = r.U32(), f.material = r.U32();
  }
  if (!r.Has((uint64_t)frames * m.vertices * kVertexSize)) return fail("the key frames run past the end");
  m.frames.resize(frames);
  for (auto& frame : m.frames) {
    frame.resize(m.vertices);
    for (Vertex& v : frame)
      for (float* f : {&v.x, &v.y, &v.z, &v.u, &v.v, &v.unused, &v.nx, &v.ny, &v.nz}) *f = r.F32();
  }
  for (uint32_t i = 0; i < actions; ++i) {
    Action a;
    if (!r.Has(2)) return fail("the actions run past the end");
    const uint32_t n = r.U16();
    // The name's n bytes, then the loop byte and the 32-bit key count: n + 5.
    if (!r.Has((uint64_t)n + 5)) return fail("the actions run past the end");
    a.name = r.Bytes(n);
    a.loop = r.U8();
    const uint32_t keys = r.U32();
    if (!r.Has((uint64_t)keys * kKeySize)) return fail("the actions run past the end");
    a.keys.resize(keys);
    for (Key& k : a.keys) {
      k.frame = r.U32();
      k.time = (int32_t)r.U32();
    }
    m.actions.push_back(std::move(a));
  }
  // The reader now stands after the last action, so what is left belongs to no record.
  if (rest) *rest = bytes.size() - r.At();
  *out = std::move(m);
  return true;
}

// Takes one line at a time: split makes the words, the first word selects the statement, and the
// rest are its arguments. Parsing stops at the first error. Indices are not compared with their
// counts here, as these may come later in the text; check does that.
bool parse_text(std::string_view text, Model* out, std::string* error) {
  Model m;
  // Set by a vertices statement or by the first finished frame. A flag is needed because a count
  // of 0 is valid and would not differ from none given.
  bool haveVertices = false;
  // The line where the open frame began, or 0 when no frame is open; lines count from 1, so 0 is
  // free for this.
  int frameLine = 0;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  // A frame is complete when the next statement that is not a vertex
  // begins, or at the end.
  auto close_frame = [&]() -> bool {
    // Also called when no frame is open, in which case there is nothing to finish.
    if (!frameLine) return true;
    const size_t n = m.frames.back().size();
    // Without a vertices statement the first frame sets the count, and later frames are held to
    // it.
    if (!haveVertices) {
      m.vertices = (uint32_t)n;
      haveVertices = true;
    } else if (n != m.vertices) {
      // Makes the message name the line where the frame starts, not the statement that ended it;
      // fail reads lineNumber when it is called.
      lineNumber = frameLine;
      return fail("the frame has " + std::to_string(n) + " vertices, not " + std::to_string(m.vertices));
    }
    frameLine = 0;
    return true;
  };
  size_t start = 0;
  // end + 1 goes past the size after the last line, which ends the loop: for "head 1", start goes
  // from 0 to 7. When the text ends in a newline, one empty line follows and is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++lineNumber;
    std::vector<std::string> w;
    if (!split(text.substr(start, end - start), &w)) return fail("a quote is not closed");
    start = end + 1;
    // Blank and comment lines are skipped before the frame is closed, so they may stand between
    // the vertices of a frame.
    if (w.empty()) continue;
    const std::string& what = w[0];
    if (what != "v" && !close_frame()) return false;
    long long n = 0;
    if (what == "head") {
      if (w.size() != 2 || !parse_long(w[1], 0, 0xFFFF, &n)) return fail("head takes one number 0-65535");
      m.head = (uint16_t)n;
    } else if (what == "material") {
      Material mat;
      for (size_t i = 1; i < w.size(); ++i) {
        const std::string& word = w[i];
        // Divides at the first '=', so a name may contain more of them. Without one, key is the
        // whole word, and "double" is the one key that allows this.
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "double") {
          if (eq == std::string::npos) {
            mat.doubleSided = 1;
          } else if (!parse_long(value, 0, 255, &n)) {
            return fail("double= takes a number 0-255");
          } else {
            mat.doubleSided = (uint8_t)n;
          }
        } else if (key == "texture" && eq != std::string::npos) {
          if (!decode_name(value, &mat.texture) || mat.texture.size() > 255)
            return fail("bad texture name " + value);
        } else if (key == "alpha" && eq != std::string::npos) {
          if (!decode_name(value, &mat.alpha) || mat.alpha.size() > 255) return fail("bad alpha name " + value);
        } else if (key == "colors" && eq != std::string::npos) {
          // Three groups of six digits and two commas make 20 characters, with commas at 6 and 13.
          // The length is tested first, so the indexes after it exist.
          if (value.size() != 20 || value[6] != ',' || value[13] != ',' || !parse_color(value.substr(0, 6), mat.colors) ||
              !parse_color(value.substr(7, 6), mat.colors + 3) || !parse_color(value.substr(14, 6), mat.colors + 6))
            return fail("colors= takes RRGGBB,RRGGBB,RRGGBB");
        } else {
          return fail("unknown material word " + word);
        }
      }
      m.materials.push_back(mat);
    } else if (what == "vertices") {
      if (w.size() != 2 || !parse_long(w[1], 0, 0xFFFFFFFFLL, &n)) return fail("vertices takes one count");
      // Giving the same count again is accepted. close_frame has already run for this line, so a
      // count taken from a first frame is compared as well.
      if (haveVertices && n != (long long)m.vertices) return fail("the vertex count is given twice");
      if (!m.frames.empty()) return fail("vertices must come before the first frame");
      m.vertices = (uint32_t)n;
      haveVertices = true;
    } else if (what == "face") {
      if (w.size() != 4 && w.size() != 5) return fail("face takes A B C [M]");
      // The zeros give the default material 0 when M is left out.
      uint32_t v[4] = {0, 0, 0, 0};
      for (size_t i = 1; i < w.size(); ++i) {
        if (!parse_long(w[i], 0, 0xFFFFFFFFLL, &n)) return fail("bad face number " + w[i]);
        v[i - 1] = (uint32_t)n;
      }
      m.faces.push_back({v[0], v[1], v[2], v[3]});
    } else if (what == "frame") {
      if (w.size() != 1) return fail("frame takes nothing");
      // The v lines add to m.frames.back(), and the line number marks this frame as open until
      // close_frame clears it.
      m.frames.emplace_back();
      frameLine = lineNumber;
    } else if (what == "v") {
      if (!frameLine) return fail("a vertex outside a frame");
      // The word v and eight numbers make 9; the optional W makes 10.
      if (w.size() != 9 && w.size() != 10) return fail("v takes X Y Z U V NX NY NZ [W]");
      // The optional last word is the unused float, which the file keeps
      // between v and the normal.
      Vertex v;
      float* fields[9] = {&v.x, &v.y, &v.z, &v.u, &v.v, &v.nx, &v.ny, &v.nz, &v.unused};
      for (size_t i = 1; i < w.size(); ++i)
        if (!parse_float(w[i], fields[i - 1])) return fail("bad number " + w[i]);
      m.frames.back().push_back(v);
    } else if (what == "action") {
      if (w.size() < 3) return fail("action takes NAME loop|once [FRAME:TIME ...]");
      Action a;
      if (!decode_name(w[1], &a.name) || a.name.size() > 65535) return fail("bad action name " + w[1]);
      if (w[2] == "loop") {
        a.loop = 1;
      } else if (w[2] == "once") {
        // rfind with position 0 can match at the start of the word alone, so this tests for the
        // prefix; "loop=3" leaves "3" to parse.
        a.loop = 0;
      } else if (w[2].rfind("loop=", 0) == 0 && parse_long(w[2].substr(5), 0, 255, &n)) {
        a.loop = (uint8_t)n;
      } else {
        return fail("an action is loop, once or loop=N, not " + w[2]);
      }
      for (size_t i = 3; i < w.size(); ++i) {
        // "3:120" is key frame 3 at time 120. The frame is unsigned, while the time may be
        // negative, as in "0:-5".
        const size_t colon = w[i].find(':');
        long long frame = 0, time = 0;
        if (colon == std::string::npos || !parse_long(w[i].substr(0, colon), 0, 0xFFFFFFFFLL, &frame) ||
            !parse_long(w[i].substr(colon + 1), INT32_MIN, INT32_MAX, &time))
          return fail("a key is FRAME:TIME, not " + w[i]);
        a.keys.push_back({(uint32_t)frame, (int32_t)time});
      }
      m.actions.push_back(std::move(a));
    } else {
      return fail("unknown statement " + what);
    }
  }
  // A last frame has no statement after it to close it, so its vertex count is tested here.
  if (!close_frame()) return false;
  *out = std::move(m);
  return true;
}

// Writes statements in an order parse_text accepts. Values equal to the parser's defaults may be
// left out, so the defaults on both sides have to stay the same.
std::string print_text(const Model& m) {
  std::string s = "# a battle model (modelmake text; modelmake --help describes it)\n";
  char buf[160];
  if (m.head) {
    snprintf(buf, sizeof buf, "head 0x%04X\n", m.head);
    s += buf;
  }
  for (size_t i = 0; i < m.materials.size(); ++i) {
    const Material& mat = m.materials[i];
    s += "material";
    if (mat.doubleSided == 1) {
      s += " double";
    } else if (mat.doubleSided) {
      s += " double=" + std::to_string(mat.doubleSided);
    }
    if (!mat.texture.empty()) s += " texture=" + encode_name(mat.texture);
    if (!mat.alpha.empty()) s += " alpha=" + encode_name(mat.alpha);
    // All nine bytes zero is what a new Material holds, so the word can be left out without losing
    // anything.
    bool colors = false;
    for (uint8_t c : mat.colors) colors = colors || c;
    if (colors) {
      const uint8_t* c = mat.colors;
      snprintf(buf, sizeof buf, " colors=%02X%02X%02X,%02X%02X%02X,%02X%02X%02X", c[0], c[1], c[2], c[3], c[4],
               c[5], c[6], c[7], c[8]);
      s += buf;
    }
    // The number is a comment for the person reading. encode_name quotes a name containing '#', so
    // split does not mistake it for the start of this comment.
    s += "  # " + std::to_string(i) + "\n";
  }
  // Written even when the frames would show the count, as a model without frames has no other
  // place for it. It has to come before the first frame, or parse_text refuses it.
  s += "vertices " + std::to_string(m.vertices) + "\n";
  for (const Face& f : m.faces) {
    snprintf(buf, sizeof buf, "face %u %u %u %u\n", f.a, f.b, f.c, f.material);
    s += buf;
  }
  for (size_t k = 0; k < m.frames.size(); ++k) {
    s += "frame  # " + std::to_string(k) + "\n";
    for (const Vertex& v : m.frames[k]) {
      s += "v";
      for (float f : {v.x, v.y, v.z, v.u, v.v, v.nx, v.ny, v.nz}) {
        s += ' ';
        s += float_text(f);
      }
      // Tests the bits, not the value: -0.0 compares equal to 0 but has the bits 0x80000000, so it
      // is printed and survives the round trip.
      uint32_t bits;
      memcpy(&bits, &v.unused, 4);
      if (bits) {
        s += ' ';
        s += float_text(v.unused);
      }
      s += "\n";
    }
  }
  for (const Action& a : m.actions) {
    s += "action " + encode_name(a.name) + " ";
    // 1 and 0 have words of their own; another value, say 2, is printed as loop=2.
    if (a.loop == 1 || a.loop == 0) {
      s += a.loop == 1 ? "loop" : "once";
    } else {
      s += "loop=";
      s += std::to_string(a.loop);
    }
    for (const Key& k : a.keys) {
      s += ' ';
      s += std::to_string(k.frame);
      s += ':';
      s += std::to_string(k.time);
    }
    s += "\n";
  }
  return s;
}

// Returns the first problem found, in the order of the tests. Materials, faces and frames are
// named by their index from 0, as print_text numbers materials and frames.
std::string check(const Model& m) {
  if (m.materials.size() > 32) return "more than 32 materials";
  for (size_t i = 0; i < m.materials.size(); ++i) {
    if (m.materials[i].texture.size() > 119) return "material " + std::to_string(i) + ": texture name over 119 bytes";
    if (m.materials[i].alpha.size() > 119) return "material " + std::to_string(i) + ": alpha name over 119 bytes";
  }
  // 3022321 / 36 is 83953 in whole numbers, the most vertices that a single frame could have
  // within the size limit.
  if (m.vertices > 3022321 / kVertexSize) return "too many vertices";
  for (size_t i = 0; i < m.faces.size(); ++i) {
    const Face& f = m.faces[i];
    // The indices are unsigned, so the upper bound is enough. With no vertices, a face of any kind
    // is refused.
    if (f.a >= m.vertices || f.b >= m.vertices || f.c >= m.vertices)
      return "face " + std::to_string(i) + ": a vertex index past the vertex count";
    // In a model without materials the number is not tested, so the default 0 passes there.
    if (!m.materials.empty() && f.material >= m.materials.size())
      return "face " + std::to_string(i) + ": a material number past the materials";
  }
  if (m.frames.size() > 4096) return "more than 4096 key frames";
  for (size_t k = 0; k < m.frames.size(); ++k)
    if (m.frames[k].size() != m.vertices) return "frame " + std::to_string(k) + ": not the vertex count";
  if (m.actions.size() > 4096) return "more than 4096 actions";
  for (const Action& a : m.actions) {
    // The message shows the first 20 bytes, not the whole overlong name.
    if (a.name.size() > 255) return "action " + a.name.substr(0, 20) + "...: name over 255 bytes";
    for (const Key& k : a.keys)
      if (k.frame >= m.frames.size()) return "action " + a.name + ": a key past the key frames";
  }
  // Builds the whole file to measure it, because counts within their own limits can still be too
  // much together: 1000 vertices x 36 bytes x 84 frames is already 3,024,000.
  if (write_model(m).size() > 3022321) return "larger than 3,022,321 bytes";
  return "";
}

}  // namespace modelmake
