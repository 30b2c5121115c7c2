/*
 * Converts a stage's cell grid and event lists, and its placed objects, between text, the structs
 * of the header and little-endian file bytes. The parse functions turn text into structs and the
 * write functions turn structs into bytes; the read and print functions go the opposite way, so
 * text and bytes meet only through the structs. Parsers and readers reset their output first and
 * may leave it partly filled on failure, so the result must be checked before the data is used. No
 * state is kept between calls.
 */
#include "tools/stagemake/stagemake.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace stagemake {
namespace {

// Splits at any run of whitespace. A blank line gives an empty vector, by which the parsers skip
// it.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Base 0 lets the prefix choose the base: "0x300" gives 768 and "010" gives 8. The whole word must
// be used up, so "12x" is refused, and *out is left alone on failure.
bool Number(const std::string& t, int64_t* out) {
  if (t.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 0);
  if (*end) return false;
  *out = v;
  return true;
}

// The result is always false, so a parser can report and leave in one statement. A null error
// drops the message.
bool Fail(std::string* error, size_t line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Must stay the inverse of ValueChar, or printed grids will not parse back. Both '.' and '0' give
// 0, but only '.' is printed. The result -1 marks a character that is no cell.
int CharValue(char c) {
  if (c == '.' || c == '0') return 0;
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  if (c == '~') return 99;
  if (c == '#') return 128;
  return -1;
}
// A result of 0 means that the value has no character, as with 62 to 98; print_map then prints the
// layer in hex.
char ValueChar(int v) {
  if (v == 0) return '.';
  if (v >= 1 && v <= 9) return static_cast<char>('0' + v);
  if (v >= 10 && v <= 35) return static_cast<char>('A' + v - 10);
  if (v >= 36 && v <= 61) return static_cast<char>('a' + v - 36);
  if (v == 99) return '~';
  if (v == 128) return '#';
  return 0;
}

// The member pointer lets one loop in parse_map fill whichever layer is named. A null result also
// tells parse_map that the word starts no grid.
uint8_t Cell::*LayerOf(const std::string& name) {
  if (name == "levels") return &Cell::level;
  if (name == "regions") return &Cell::region;
  if (name == "markers") return &Cell::marker;
  if (name == "flags") return &Cell::flags;
  return nullptr;
}

// Shifting byte by byte gives the same file on any host: 0x300 is stored as 00 03 00 00. The
// vector must already reach at + 4.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Each byte is widened to unsigned before the shift, so the top byte cannot shift into a sign bit.
// Callers check the bounds first.
int32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return static_cast<int32_t>(v);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Blank and comment lines are kept as empty or shortened strings, so that index + 1 is the line
// number in error messages. Text ending in a newline yields one more empty line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t semi = line.find(';');
    if (semi != std::string::npos) line.erase(semi);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

}  // namespace

bool parse_map(std::string_view text, MapData& out, std::string* error) {
  out = MapData{};
  std::vector<std::string> lines = Lines(text);
  bool sized = false;
  // The grid branch moves i on over the rows it takes, so this loop resumes at the line after the
  // grid.
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> w = Words(lines[i]);
    if (w.empty()) continue;
    const size_t ln = i + 1;
    if (w[0] == "map") {
      int64_t width, height, cell;
      if (w.size() < 4 || !Number(w[1], &width) || !Number(w[2], &height) || !Number(w[3], &cell) || width <= 0 ||
          height <= 0 || width * height > (1 << 24))
        return Fail(error, ln, "map needs a width, a height and a cell size");
      out.width = static_cast<int32_t>(width);
      out.height = static_cast<int32_t>(height);
      out.cellSize = static_cast<int32_t>(cell);
      if (w.size() >= 6 && w[4] == "version") {
        int64_t v;
        if (!Number(w[5], &v)) return Fail(error, ln, "bad version");
        out.version = static_cast<int32_t>(v);
      }
      // Starts from zeroed cells, which is why a grid left out reads as zero. A second map line
      // would clear the grids read before it.
      out.cells.assign(static_cast<size_t>(width * height), Cell{});
      sized = true;
    } else if (uint8_t Cell::*layer = LayerOf(w[0])) {
      // The size must be known first, as it sets how many lines the grid takes and allocates the
      // cells they fill.
      if (!sized) return Fail(error, ln, "a grid before the map line");
      const bool hex = w.size() > 1 && w[1] == "hex";
      // Rows are taken by count, not by content, so a blank or comment line inside a grid counts
      // as a row and fails the width check.
      for (int32_t r = 0; r < out.height; ++r) {
        if (++i >= lines.size()) return Fail(error, ln, "the grid has too few rows");
        const size_t rl = i + 1;
        std::vector<int> values;
        if (hex) {
          for (const std::string& t : Words(lines[i])) {
            char* end = nullptr;
            long v = std::strtol(t.c_str(), &end, 16);
            if (*end || v < 0 || v > 255) return Fail(error, rl, "bad hex cell '" + t + "'");
            values.push_back(static_cast<int>(v));
          }
        } else {
          // Only the ends are trimmed: a row may be indented, but a blank between two cells is a
          // bad character.
          std::string row = lines[i];
          while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.pop_back();
          size_t lead = row.find_first_not_of(" \t");
          row = lead == std::string::npos ? "" : row.substr(lead);
          for (char c : row) {
            const int v = CharValue(c);
            if (v < 0) return Fail(error, rl, std::string("bad cell character '") + c + "'");
            values.push_back(v);
          }
        }
        if (values.size() != static_cast<size_t>(out.width))
          return Fail(
              error, rl,
              "a row of " + std::to_string(values.size()) + " cells in a grid " + std::to_string(out.width) + " wide");
        // Only the byte of the named layer is written, so the grids can come in any order. Both
        // branches have already kept the values within 0 to 255.
        for (int32_t c = 0; c < out.width; ++c) out.at(c, r).*layer = static_cast<uint8_t>(values[c]);
      }
    } else if (w[0] == "list") {
      int64_t id, type;
      if (w.size() < 3 || !Number(w[1], &id) || !Number(w[2], &type))
        return Fail(error, ln, "list needs an id and a type");
      out.lists.push_back(EventList{static_cast<int32_t>(id), static_cast<int32_t>(type), {}});
    } else if (w[0] == "event") {
      if (out.lists.empty()) return Fail(error, ln, "an event before any list");
      // Exactly eight words: the statement and seven numbers. The record joins the list begun
      // last.
      if (w.size() != 8) return Fail(error, ln, "event needs a kind, a number and five arguments");
      EventRecord r;
      int64_t v[7];
      for (int k = 0; k < 7; ++k)
        if (!Number(w[k + 1], &v[k])) return Fail(error, ln, "bad number '" + w[k + 1] + "'");
      r.kind = static_cast<int32_t>(v[0]);
      r.number = static_cast<int32_t>(v[1]);
      for (int k = 0; k < 5; ++k) r.args[k] = static_cast<int32_t>(v[k + 2]);
      out.lists.back().records.push_back(r);
    } else {
      return Fail(error, ln, "unknown statement '" + w[0] + "'");
    }
  }
  if (!sized) return Fail(error, lines.size(), "no map line");
  return true;
}

std::vector<uint8_t> write_map(const MapData& map) {
  const size_t cells = map.cells.size();
  // The block opens with the count of lists, so it is four bytes long even when there are none.
  std::vector<uint8_t> events(4, 0);
  Put32(events, 0, static_cast<int32_t>(map.lists.size()));
  for (const EventList& l : map.lists) {
    const size_t at = events.size();
    // A list takes 12 bytes for its id, type and record count, and 28 for each record of seven
    // 32-bit numbers; two records make 12 + 56 = 68 bytes. Positions are kept as offsets because
    // resize may move the storage.
    events.resize(at + 12 + 28 * l.records.size());
    Put32(events, at, l.id);
    Put32(events, at + 4, l.type);
    Put32(events, at + 8, static_cast<int32_t>(l.records.size()));
    size_t p = at + 12;
    for (const EventRecord& r : l.records) {
      Put32(events, p, r.kind);
      Put32(events, p + 4, r.number);
      for (int k = 0; k < 5; ++k) Put32(events, p + 8 + 4 * k, r.args[k]);
      p += 28;
    }
  }
  std::vector<uint8_t> out(kMapHeaderSize + cells * 4);
  Put32(out, 4, map.width);
  Put32(out, 8, map.height);
  Put32(out, 12, map.version);
  Put32(out, 16, map.cellSize);
  // Taken before the events are appended, the size of out is the offset at which they will start.
  // A grid of 20 x 15 gives 64 + 300 * 4 = 1264.
  Put32(out, 20, static_cast<int32_t>(out.size()));
  Put32(out, 24, static_cast<int32_t>(events.size()));
  for (size_t i = 0; i < cells; ++i) {
    const Cell& c = map.cells[i];
    uint8_t* p = out.data() + kMapHeaderSize + i * 4;
    p[0] = c.level;
    p[1] = c.region;
    p[2] = c.marker;
    p[3] = c.flags;
  }
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

bool read_map(const std::vector<uint8_t>& file, MapData& out, std::string* error) {
  out = MapData{};
  auto fail = [&](const char* what) {
    if (error) *error = what;
    return false;
  };
  if (file.size() < kMapHeaderSize) return fail("shorter than the 64-byte header");
  out.width = Get32(file, 4);
  out.height = Get32(file, 8);
  out.version = Get32(file, 12);
  out.cellSize = Get32(file, 16);
  // Both sizes must be positive before the casts to unsigned below, where a negative one would
  // become huge. Two positive 32-bit sizes multiplied, and then times 4, still fit in 64 bits.
  if (out.width <= 0 || out.height <= 0) return fail("no cells");
  const uint64_t cells = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height);
  // Checked before the resize, so that a wrong header cannot ask for more cells than the file
  // holds. The subtraction cannot wrap, since the header length is checked above.
  if (cells * 4 > file.size() - kMapHeaderSize) return fail("the cells run past the end of the file");
  out.cells.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    const uint8_t* p = file.data() + kMapHeaderSize + i * 4;
    out.cells[i] = Cell{p[0], p[1], p[2], p[3]};
  }
  // Held in 64 bits so that offset + size cannot overflow below.
  const int64_t offset = Get32(file, 20), size = Get32(file, 24);
  // A size of 0 means no event block; the offset is then not looked at.
  if (size == 0) return true;
  if (offset < 0 || size < 4 || static_cast<uint64_t>(offset + size) > file.size())
    return fail("the event block lies outside the file");
  size_t p = static_cast<size_t>(offset);
  const size_t end = p + static_cast<size_t>(size);
  const int32_t lists = Get32(file, p);
  p += 4;
  for (int32_t l = 0; l < lists; ++l) {
    // Each step is checked before p moves, so p never passes end and end - p cannot wrap.
    if (end - p < 12) return fail("an event list runs past its block");
    EventList list{Get32(file, p), Get32(file, p + 4), {}};
    const int32_t n = Get32(file, p + 8);
    p += 12;
    // Checks all the records at once, so the loop below needs no bounds check of its own.
    if (n < 0 || static_cast<uint64_t>(n) * 28 > end - p) return fail("event records run past their block");
    for (int32_t k = 0; k < n; ++k, p += 28) {
      EventRecord r;
      r.kind = Get32(file, p);
      r.number = Get32(file, p + 4);
      for (int a = 0; a < 5; ++a) r.args[a] = Get32(file, p + 8 + 4 * a);
      list.records.push_back(r);
    }
    out.lists.push_back(std::move(list));
  }
  return true;
}

std::string print_map(const MapData& map) {
  std::ostringstream o;
  char buf[64];
  // The version is printed in hex, which Number reads back through its 0x prefix. The longest line
  // takes 60 bytes with its terminator, so it fits buf.
  std::snprintf(buf, sizeof buf, "map %d %d %d version 0x%X\n", map.width, map.height, map.cellSize,
                static_cast<unsigned>(map.version));
  o << buf;
  static const char* const kNames[4] = {"levels", "regions", "markers", "flags"};
  static uint8_t Cell::*const kLayers[4] = {&Cell::level, &Cell::region, &Cell::marker, &Cell::flags};
  for (int k = 0; k < 4; ++k) {
    // One pass decides how the layer is printed: left out if all its bytes are zero, as the parser
    // starts from zero, and in hex if even one byte has no character, such as 70.
    bool any = false, chars = true;
    for (const Cell& c : map.cells) {
      any = any || c.*kLayers[k];
      chars = chars && ValueChar(c.*kLayers[k]);
    }
    if (!any) continue;
    o << kNames[k] << (chars ? "\n" : " hex\n");
    for (int32_t r = 0; r < map.height; ++r) {
      for (int32_t c = 0; c < map.width; ++c) {
        const uint8_t v = map.cells[static_cast<size_t>(r) * map.width + c].*kLayers[k];
        if (chars) {
          o << ValueChar(v);
        } else {
          // The blank goes before each cell but the first, since parse_map splits hex rows at
          // blanks.
          std::snprintf(buf, sizeof buf, c ? " %02X" : "%02X", v);
          o << buf;
        }
      }
      o << "\n";
    }
  }
  for (const EventList& l : map.lists) {
    o << "list " << l.id << " " << l.type << "\n";
    for (const EventRecord& r : l.records) {
      o << "event " << r.kind << " " << r.number;
      for (int32_t a : r.args) o << " " << a;
      o << "\n";
    }
  }
  return o.str();
}

bool parse_objs(std::string_view text, ObjsData& out, std::string* error) {
  out = ObjsData{};
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> w = Words(lines[i]);
    if (w.empty()) continue;
    const size_t ln = i + 1;
    // The objs line may be left out; the version then stays at its default.
    if (w[0] == "objs") {
      if (w.size() >= 3 && w[1] == "version") {
        int64_t v;
        if (!Number(w[2], &v)) return Fail(error, ln, "bad version");
        out.version = static_cast<int32_t>(v);
      }
    } else if (w[0] == "object") {
      if (w.size() < 8) return Fail(error, ln, "object needs DEF X Y Z DIR SCRIPT KEY");
      int64_t v[7];
      for (int k = 0; k < 7; ++k)
        if (!Number(w[k + 1], &v[k])) return Fail(error, ln, "bad number '" + w[k + 1] + "'");
      ObjectRecord r;
      // The casts keep the low 16 bits, so a DIR of -1 is stored as 65535.
      r.def = static_cast<uint16_t>(v[0]);
      r.x = static_cast<int16_t>(v[1]);
      r.y = static_cast<uint16_t>(v[2]);
      r.z = static_cast<int16_t>(v[3]);
      r.direction = static_cast<uint16_t>(v[4]);
      r.script = static_cast<uint16_t>(v[5]);
      r.key = static_cast<uint16_t>(v[6]);
      for (size_t k = 8; k < w.size(); ++k) {
        // Without '=' the name is the whole word and the value is empty, which each field below
        // refuses.
        const size_t eq = w[k].find('=');
        const std::string name = w[k].substr(0, eq), value = eq == std::string::npos ? "" : w[k].substr(eq + 1);
        int64_t n = 0;
        if (name == "data") {
          if (value.size() != 20) return Fail(error, ln, "data needs 20 hex digits");
          // Byte b comes from digits 2b and 2b + 1, so data starting "0A1F" gives 10 and then 31.
          for (int b = 0; b < 10; ++b) {
            char* end = nullptr;
            const std::string pair = value.substr(2 * b, 2);
            r.data[b] = static_cast<uint8_t>(std::strtol(pair.c_str(), &end, 16));
            if (*end) return Fail(error, ln, "bad hex in data");
          }
        } else if ((name == "treasure" || name == "mapflags") && Number(value, &n)) {
          // Both fields are stored low byte first inside data: treasure=258 puts 02 01 in bytes 0
          // and 1. Fields apply from left to right, so a later data= replaces them.
          Put16(r.data + (name == "treasure" ? 0 : 2), static_cast<uint16_t>(n));
        } else {
          // Also reached when treasure or mapflags has a value that Number refuses.
          return Fail(error, ln, "unknown field '" + w[k] + "'");
        }
      }
      out.objects.push_back(r);
    } else {
      return Fail(error, ln, "unknown statement '" + w[0] + "'");
    }
  }
  return true;
}

std::vector<uint8_t> write_objs(const ObjsData& objs) {
  // The version alone sets the record length, and read_objs must use the same rule. Three objects
  // at version 0x200 take 32 + 3 * 26 = 110 bytes.
  const size_t recordSize = objs.version == 0x200 ? 26 : 16;
  std::vector<uint8_t> out(kObjsHeaderSize + recordSize * objs.objects.size());
  std::memcpy(out.data(), "OBJS", 4);
  Put32(out, 4, static_cast<int32_t>(objs.objects.size()));
  Put32(out, 8, objs.version);
  uint8_t* p = out.data() + kObjsHeaderSize;
  for (const ObjectRecord& r : objs.objects) {
    Put16(p, r.def);
    Put16(p + 2, static_cast<uint16_t>(r.x));
    Put16(p + 4, r.y);
    Put16(p + 6, static_cast<uint16_t>(r.z));
    Put16(p + 8, r.direction);
    Put16(p + 10, r.script);
    Put16(p + 12, r.key);
    Put16(p + 14, r.unused);
    // Only the 26-byte record has room for the ten extra bytes.
    if (recordSize == 26) std::memcpy(p + 16, r.data, 10);
    p += recordSize;
  }
  return out;
}

bool read_objs(const std::vector<uint8_t>& file, ObjsData& out, std::string* error) {
  out = ObjsData{};
  auto fail = [&](const char* what) {
    if (error) *error = what;
    return false;
  };
  // Must come first, as the tag, the count and the version are read without further checks.
  if (file.size() < kObjsHeaderSize) return fail("shorter than the 32-byte header");
  if (std::memcmp(file.data(), "OBJS", 4) != 0) return fail("no OBJS tag");
  const int32_t count = Get32(file, 4);
  out.version = Get32(file, 8);
  const size_t recordSize = out.version == 0x200 ? 26 : 16;
  // The count is tested for a negative value before the cast, and the product is formed in 64
  // bits, so it cannot overflow.
  if (count < 0 || static_cast<uint64_t>(count) * recordSize > file.size() - kObjsHeaderSize)
    return fail("the records run past the end of the file");
  const uint8_t* p = file.data() + kObjsHeaderSize;
  for (int32_t i = 0; i < count; ++i, p += recordSize) {
    ObjectRecord r;
    r.def = Get16(p);
    // The cast through int16_t restores the sign: FF FF reads as -1.
    r.x = static_cast<int16_t>(Get16(p + 2));
    r.y = Get16(p + 4);
    r.z = static_cast<int16_t>(Get16(p + 6));
    r.direction = Get16(p + 8);
    r.script = Get16(p + 10);
    r.key = Get16(p + 12);
    r.unused = Get16(p + 14);
    if (recordSize == 26) std::memcpy(r.data, p + 16, 10);
    out.objects.push_back(r);
  }
  return true;
}

std::string print_objs(const ObjsData& objs) {
  std::ostringstream o;
  char buf[32];
  std::snprintf(buf, sizeof buf, "objs version 0x%X\n", static_cast<unsigned>(objs.version));
  o << buf;
  for (const ObjectRecord& r : objs.objects) {
    o << "object " << r.def << " " << r.x << " " << r.y << " " << r.z << " " << r.direction << " " << r.script << " "
      << r.key;
    // Data that is all zero is left out, as the parser starts a record with zeros. Treasure and
    // mapflags are printed as part of data, not under their own names.
    bool any = false;
    for (uint8_t b : r.data) any = any || b;
    if (any) {
      o << " data=";
      for (uint8_t b : r.data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        o << buf;
      }
    }
    o << "\n";
  }
  return o.str();
}

}  // namespace stagemake
