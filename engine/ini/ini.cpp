#include "engine/ini/ini.h"

#include <cstring>

#include "engine/files/pak.h"
#include "engine/memory/memory.h"

namespace {

// One section header or key line. Names and values are offsets into the
// text buffer, so the buffer may move as it grows; links are record index + 1.
struct IniRecord {
  uint32_t name;
  uint32_t value;  // 0: no value
  uint32_t next_section;
  uint32_t next_key;
  uint32_t is_section;
};

// Offsets into the include buffer.
struct IniDefinition {
  uint32_t name;
  uint32_t value;
};

// Both buffers keep a NUL at offset 0, which offset 0 ("no value") reads.
char* g_text = nullptr;
size_t g_textLen = 0;
char* g_include = nullptr;
size_t g_includeLen = 0;

IniRecord* g_records = nullptr;
uint32_t g_recordCount = 0;
uint32_t g_recordCap = 0;
uint32_t g_firstSection = 0;  // record index + 1
uint32_t g_lastSection = 0;
uint32_t g_lastOfSection = 0;  // the record the next key is linked from

IniDefinition* g_defs = nullptr;
uint32_t g_defCount = 0;
uint32_t g_defCap = 0;

char g_folder[kIniShortText + 1] = "";

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_any_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool comment_at(const char* p) { return *p == ';' || (p[0] == '/' && p[1] == '/'); }

template <typename T>
bool grow(T** table, uint32_t* cap, uint32_t count) {
  if (count < *cap) return true;
  uint32_t more = *cap / 2 > 60 ? *cap / 2 : 60;
  void* bigger = mem_realloc(*table, static_cast<size_t>(*cap + more) * sizeof(T));
  if (!bigger) return false;
  *table = static_cast<T*>(bigger);
  *cap += more;
  return true;
}

void release_records() {
  mem_free(g_records);
  g_records = nullptr;
  g_recordCount = g_recordCap = 0;
  g_firstSection = g_lastSection = g_lastOfSection = 0;
}

void release_definitions() {
  mem_free(g_defs);
  g_defs = nullptr;
  g_defCount = g_defCap = 0;
}

void release_include() {
  mem_free(g_include);
  g_include = nullptr;
  g_includeLen = 0;
  release_definitions();  // they point into the include buffer
}

// Where the line that the character t at q belonged to ends: after its LF,
// or after a CR (and the LF behind it). t is the character before a NUL was
// written over it.
char* past_line(char* q, char t, const char* end) {
  if (q >= end) return const_cast<char*>(end);
  if (!is_line_end(t)) {
    ++q;
    while (q < end && !is_line_end(*q)) ++q;
    if (q >= end) return q;
    t = *q;
  }
  ++q;
  if (t == '\r' && q < end && *q == '\n') ++q;
  return q;
}

struct Token {
  char* name;
  char* value;  // null: no value
  char* next;   // where the next token search starts
};

// A key line from p: the name runs to a blank, '=', comment or line end;
// blanks and '=' signs follow; the value runs to a comment or line end, its
// trailing blanks removed.
Token key_line(char* p, const char* end) {
  Token t{p, nullptr, nullptr};
  char* q = p;
  while (q < end && !is_blank(*q) && *q != '=' && !is_line_end(*q) && !comment_at(q)) ++q;
  char* r = q;
  while (r < end && (is_blank(*r) || *r == '=')) ++r;
  if (r >= end || is_line_end(*r) || comment_at(r)) {
    char tr = r < end ? *r : '\n';
    if (q < end) *q = 0;
    t.next = past_line(r, tr, end);
    return t;
  }
  char* v = r;
  while (v < end && !is_line_end(*v) && !comment_at(v)) ++v;
  char tv = v < end ? *v : '\n';
  char* e = v;
  while (e > r && is_blank(e[-1])) --e;
  *q = 0;
  if (e < end) *e = 0;
  t.value = r;
  t.next = past_line(v, tv, end);
  return t;
}

enum class Kind { kOpened, kIncluded };

bool g_defsStopped = false;     // no memory for definitions: none more this open
size_t g_includeParseFrom = 1;  // the part of the include buffer this open added

bool add_record(uint32_t name, uint32_t value, bool section) {
  if (!grow(&g_records, &g_recordCap, g_recordCount)) return false;
  IniRecord& r = g_records[g_recordCount++];
  r = IniRecord{name, value, 0, 0, section ? 1u : 0u};
  uint32_t id = g_recordCount;
  if (section) {
    if (g_lastSection)
      g_records[g_lastSection - 1].next_section = id;
    else
      g_firstSection = id;
    g_lastSection = id;
  } else {
    g_records[g_lastOfSection - 1].next_key = id;
  }
  g_lastOfSection = id;
  return true;
}

void add_definition(uint32_t name, uint32_t value) {
  if (g_defsStopped) return;
  if (!grow(&g_defs, &g_defCap, g_defCount)) {
    release_definitions();
    g_defsStopped = true;
    return;
  }
  g_defs[g_defCount++] = IniDefinition{name, value};
}

enum class Load { kDone, kNotFound, kNoMemory };

// Appends a file and CR LF to a buffer whose offset 0 stays a NUL.
Load append_file(char** buffer, size_t* length, const char* path) {
  int32_t h = file_open(path, 0);
  if (h == -1) return Load::kNotFound;
  int32_t size = file_size(h);
  if (size < 0) {
    file_close(h);
    return Load::kNotFound;
  }
  size_t base = *length == 0 ? 1 : *length;
  void* bigger = mem_realloc(*buffer, base + static_cast<size_t>(size) + 2);
  if (!bigger) {
    file_close(h);
    return Load::kNoMemory;
  }
  *buffer = static_cast<char*>(bigger);
  (*buffer)[0] = 0;
  int32_t got = file_read(h, *buffer + base, size);
  file_close(h);
  if (got < 0) got = 0;  // an unreadable file reads as empty
  char* tail = *buffer + base + got;
  tail[0] = '\r';
  tail[1] = '\n';
  *length = base + static_cast<size_t>(got) + 2;
  return Load::kDone;
}

void include_file(const char* name) {
  char joined[kIniShortText + 1];
  const char* tries[2] = {name, nullptr};
  size_t folder = strlen(g_folder);
  if (folder > 0) {
    bool sep = g_folder[folder - 1] == '\\';
    if (folder + (sep ? 0 : 1) + strlen(name) <= kIniShortText) {
      memcpy(joined, g_folder, folder);
      if (!sep) joined[folder++] = '\\';
      strcpy(joined + folder, name);
      tries[1] = joined;
    }
  }
  for (const char* path : tries) {
    if (!path) continue;
    Load r = append_file(&g_include, &g_includeLen, path);
    if (r == Load::kNotFound) continue;
    if (r == Load::kNoMemory) {
      // Definitions read so far are given up; parsing goes on.
      release_include();
      g_includeParseFrom = 1;
    }
    return;
  }
}

// The rest of a line from r as a value: up to a comment or the line end,
// trailing blanks removed, cut with a NUL. Null when it is empty.
char* cut_value(char* r, const char* end, char** next) {
  char* v = r;
  while (v < end && !is_line_end(*v) && !comment_at(v)) ++v;
  char tv = v < end ? *v : '\n';
  char* e = v;
  while (e > r && is_blank(e[-1])) --e;
  if (e < end) *e = 0;
  *next = past_line(v, tv, end);
  return e > r ? r : nullptr;
}

// Parses [start, end) of a buffer. The opened file's text gives sections and
// keys; included text gives definitions.
void parse(char* base, size_t start, size_t end_offset, Kind kind) {
  char* p = base + start;
  const char* end = base + end_offset;
  while (p < end) {
    while (p < end && (is_blank(*p) || is_line_end(*p))) ++p;
    if (p >= end) break;
    if (comment_at(p)) {
      p = past_line(p, *p, end);
      continue;
    }
    if (*p == '[') {
      char* name = p + 1;
      char* q = name;
      while (q < end && *q != ']' && *q != '=' && !is_line_end(*q) && !comment_at(q)) ++q;
      char t = q < end ? *q : '\n';
      if (q < end) *q = 0;
      p = past_line(q, t, end);
      if (kind == Kind::kOpened && !add_record(static_cast<uint32_t>(name - base), 0, true)) {
        release_records();  // no memory: the set has no sections at all
        return;
      }
      continue;
    }
    if (*p == '#') {
      char* word = p + 1;
      char* q = word;
      while (q < end && !is_blank(*q) && !is_line_end(*q)) ++q;
      if (q - word >= 6 && strncasecmp(word, "define", 6) == 0 && (q - word == 6 || is_blank(word[6]))) {
        char* r = word + 6;
        while (r < end && is_blank(*r)) ++r;
        if (r >= end || is_line_end(*r)) {  // the word alone
          p = past_line(r, r < end ? *r : '\n', end);
          continue;
        }
        p = r;  // read on as a key line
      } else {
        bool include = q - word == 7 && strncasecmp(word, "include", 7) == 0 && q < end && is_blank(*q);
        if (!include || kind != Kind::kOpened) {
          p = past_line(q, q < end ? *q : '\n', end);
          continue;
        }
        char* r = q;
        while (r < end && is_blank(*r)) ++r;
        if (char* file = cut_value(r, end, &p)) include_file(file);
        continue;
      }
    }
    Token t = key_line(p, end);
    p = t.next;
    uint32_t name = static_cast<uint32_t>(t.name - base);
    uint32_t value = t.value ? static_cast<uint32_t>(t.value - base) : 0;
    if (kind == Kind::kIncluded) {
      add_definition(name, value);
    } else if (g_lastSection) {  // keys above the first section are unreadable
      if (!add_record(name, value, false)) {
        release_records();
        return;
      }
    }
  }
}

void store_folder(const char* path) {
  g_folder[0] = 0;
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') cut = p;
  if (!cut) return;
  size_t n = static_cast<size_t>(cut - path) + 1;
  if (n > kIniShortText) return;  // too long for the folder buffer: none
  memcpy(g_folder, path, n);
  g_folder[n] = 0;
}

const IniRecord* section_of(int32_t handle) {
  if (handle <= 0 || static_cast<uint32_t>(handle) > g_recordCount) return nullptr;
  const IniRecord* r = &g_records[handle - 1];
  return r->is_section ? r : nullptr;
}

const char* definition_value(const char* name) {
  if (!g_include) return nullptr;
  for (uint32_t i = 0; i < g_defCount; ++i)
    if (same_any_case(g_include + g_defs[i].name, name)) return g_include + g_defs[i].value;
  return nullptr;
}

int digit_of(char c, int base) {
  int d;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  else
    return -1;
  return d < base ? d : -1;
}

uint32_t to_u32(const char* text, int base) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_of(p[2], 16) >= 0) p += 2;
  uint64_t v = 0;
  bool over = false;
  for (int d; (d = digit_of(*p, base)) >= 0; ++p) {
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) {
      over = true;
      v = 0xFFFFFFFFull;
    }
  }
  if (over) return 0xFFFFFFFFu;
  uint32_t r = static_cast<uint32_t>(v);
  return negative ? 0u - r : r;
}

// Splits "section\key" into its two parts, each at most kIniShortText long.
bool split_path(const char* path, char* section, char* key) {
  if (!path) return false;
  const char* slash = strchr(path, '\\');
  size_t sn = slash ? static_cast<size_t>(slash - path) : strlen(path);
  const char* k = slash ? slash + 1 : "";
  if (sn > kIniShortText || strlen(k) > kIniShortText) return false;
  memcpy(section, path, sn);
  section[sn] = 0;
  strcpy(key, k);
  return true;
}

}  // namespace

int32_t ini_open(const char* path) {
  if (!path) return -1;
  size_t start = g_textLen == 0 ? 1 : g_textLen;
  if (append_file(&g_text, &g_textLen, path) != Load::kDone) return -1;
  store_folder(path);
  g_defsStopped = false;
  g_includeParseFrom = g_includeLen == 0 ? 1 : g_includeLen;
  parse(g_text, start, g_textLen, Kind::kOpened);
  if (g_include && g_includeParseFrom < g_includeLen)
    parse(g_include, g_includeParseFrom, g_includeLen, Kind::kIncluded);
  g_text[0] = 0;
  return 1;
}

void ini_close() {
  mem_free(g_text);
  g_text = nullptr;
  g_textLen = 0;
  release_records();
  release_include();
  g_folder[0] = 0;
}

void ini_free() { ini_close(); }

int32_t ini_find_section(const char* name) {
  if (!name) return -1;
  for (uint32_t id = g_firstSection; id; id = g_records[id - 1].next_section)
    if (same_any_case(g_text + g_records[id - 1].name, name)) return static_cast<int32_t>(id);
  return -1;
}

int32_t ini_next_section(const char* name, int32_t handle) {
  const IniRecord* s = section_of(handle);
  if (!s || !name) return -1;
  for (uint32_t id = s->next_section; id; id = g_records[id - 1].next_section)
    if (same_any_case(g_text + g_records[id - 1].name, name)) return static_cast<int32_t>(id);
  return -1;
}

const char* ini_get_value(int32_t handle, const char* key, int32_t n) {
  const IniRecord* s = section_of(handle);
  if (!s) return nullptr;
  int32_t want = n <= 1 ? 1 : n;
  int32_t seen = 0;
  for (uint32_t id = s->next_key; id; id = g_records[id - 1].next_key) {
    const IniRecord& k = g_records[id - 1];
    if (key && !same_any_case(g_text + k.name, key)) continue;
    if (++seen == want) return g_text + k.value;
  }
  return nullptr;
}

int32_t ini_get_string(int32_t handle, const char* key, int32_t n, char* buffer, size_t size) {
  const char* v = ini_get_value(handle, key, n);
  if (!v) return -1;
  if (buffer && size > 0) {
    size_t len = strnlen(v, size - 1);
    memcpy(buffer, v, len);
    buffer[len] = 0;
  }
  return 1;
}

int32_t ini_get_int(int32_t handle, const char* key, int32_t n, int32_t* result) {
  char text[kIniShortText + 1];
  if (ini_get_string(handle, key, n, text, sizeof text) != 1) return -1;
  int32_t value = 0;
  ini_parse_number(text, &value);
  if (result) *result = value;
  return 1;
}

int32_t ini_get_string_path(int32_t, const char* path, int32_t n, char* buffer, size_t size) {
  char section[kIniShortText + 1], key[kIniShortText + 1];
  if (!split_path(path, section, key)) return -1;
  return ini_get_string(ini_find_section(section), key, n, buffer, size);
}

int32_t ini_get_int_path(int32_t, const char* path, int32_t n, int32_t* result) {
  char section[kIniShortText + 1], key[kIniShortText + 1];
  if (!split_path(path, section, key)) return -1;
  return ini_get_int(ini_find_section(section), key, n, result);
}

int32_t ini_parse_number(const char* text, int32_t* result) {
  const char* t = text ? text : "";
  char value[kIniShortText + 1];
  if (const char* def = definition_value(t)) {
    size_t len = strnlen(def, kIniShortText);
    memcpy(value, def, len);
    value[len] = 0;
    t = value;
  }
  int base = (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) ? 16 : 10;
  uint32_t v = to_u32(t, base);
  if (result) *result = static_cast<int32_t>(v);
  return 1;
}
