/*
 * Reads object definitions from a sectioned text file into a table in the global pool, then
 * answers lookups by sequence number and animation name. objdef_load opens the file, finds the
 * DEFINE section that names are resolved in, and passes the OBJECT sections to read_object, which
 * fills one record and has read_sprites and parse_frames build its animations. g_defineSection and
 * g_directory are shared state that must be set before names and shapes are read. A record can
 * take data only from objects already in the table, so the order of sections matters.
 */
#include "engine/objdef/objdef.h"

#include <cstring>

#include "engine/core/error.h"
#include "engine/files/file_util.h"
#include "engine/ini/ini.h"
#include "engine/memory/memory.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"

namespace {

// "\nAllocate 物件記憶體不足"
const char kNoTableMemory[] = "\nAllocate \xaa\xab\xa5\xf3\xb0\x4f\xbe\xd0\xc5\xe9\xa4\xa3\xa8\xac";
// "\n無法開起物件資料檔"
const char kNoFile[] = "\n\xb5\x4c\xaa\x6b\xb6\x7d\xb0\x5f\xaa\xab\xa5\xf3\xb8\xea\xae\xc6\xc0\xc9";
// "\n讀物件資料，找不到圖形檔 : %s"
const char kNoShape[] =
    "\n\xc5\xaa\xaa\xab\xa5\xf3\xb8\xea\xae\xc6\xa1\x41\xa7\xe4\xa4\xa3\xa8\xec\xb9\xcf\xa7\xce\xc0\xc9 : %s";

ObjectDef* g_table = nullptr;
int32_t g_count = 0;
char g_directory[kShapePathMax] = "";
int32_t g_openResult = -1;
int32_t g_defineSection = -1;  // while a file is being read

void fatal(const char* message) {
  if (g_fatalHook) g_fatalHook(message);
}

bool same_any_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The 32-bit bit pattern of the number (too large saturates at 0xFFFFFFFF),
// so flags with bit 31 keep it.
uint32_t parse_number(const char* p) {
  // "0x1F" gives 31 and "017" gives 15. "0x" with no hexadecimal digit behind it falls to base 8
  // and reads as 0, stopping at the x.
  uint32_t base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  uint64_t value = 0;
  for (int d; (d = digit_value(*p)) < static_cast<int>(base); ++p) {
    value = value * base + static_cast<uint64_t>(d);
    // The capped value times 16 plus a digit still fits 64 bits and stays above the limit, so
    // further digits can neither wrap nor lower it.
    if (value > 0xFFFFFFFFu) value = 0x100000000u;  // stays saturated
  }
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

uint32_t value_at_depth(const char* text, int depth) {
  if (!text) return 0;
  if (is_digit(text[0])) return parse_number(text);
  // The depth limit ends names defined through each other, such as A as B and B as A, with 0.
  if (depth >= kObjdefNameDepth || g_defineSection < 0) return 0;
  const char* name = text[0] == '%' ? text + 1 : text;
  if (!*name) return 0;
  const char* value = ini_get_value(g_defineSection, name, 1);
  if (!value) return 0;
  // The value can live in a buffer the next lookup reuses: take its first
  // word the way a key value is read.
  char copy[kTextWordMax + 1];
  size_t n = strnlen(value, kTextWordMax);
  memcpy(copy, value, n);
  copy[n] = 0;
  while (n > 0 && (copy[n - 1] == ' ' || copy[n - 1] == '\t')) copy[--n] = 0;
  const char* start = copy;
  while (*start == ' ' || *start == '\t') ++start;
  return value_at_depth(start, depth + 1);
}

char* pool_copy(const char* text) {
  size_t n = strlen(text);
  char* copy = static_cast<char*>(gmem_alloc(static_cast<int32_t>(n + 1)));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

int32_t shape_index(const ShapeRecord* record) {
  int32_t count = shape_count();
  if (!record || count <= 0) return -1;
  const ShapeRecord* first = shape_record(0);
  if (record < first || record >= first + count) return -1;
  return static_cast<int32_t>(record - first);
}

// The frame's shape from a shape word (a name with an optional block
// suffix of stars) and its block code.
ShapeRecord* frame_shape(const char* word, uint8_t* blockCode) {
  char name[kTextWordMax + 1];
  size_t n = strnlen(word, kTextWordMax);
  memcpy(name, word, n);
  name[n] = 0;
  uint8_t code = OBJ_BLOCK_1;
  // The longest suffix is tested first, since a name ending in three stars also ends in two and in
  // one. "TREE**" becomes the shape TREE with OBJ_BLOCK_16, and up to 16 records from it on are
  // marked.
  if (n >= 3 && strcmp(name + n - 3, "***") == 0) {
    code = OBJ_BLOCK_32;
    n -= 3;
  } else if (n >= 2 && strcmp(name + n - 2, "**") == 0) {
    code = OBJ_BLOCK_16;
    n -= 2;
  } else if (n >= 1 && name[n - 1] == '*') {
    code = OBJ_BLOCK_8;
    n -= 1;
  }
  name[n] = 0;

  char path[kShapePathMax];
  ShapeRecord* shape = nullptr;
  size_t dirLength = strlen(g_directory);
  if (dirLength + n < sizeof path) {
    memcpy(path, g_directory, dirLength);
    memcpy(path + dirLength, name, n + 1);
    shape = shape_exists(path);
  } else {
    // Too long for any shape name: report it like a missing one.
    memcpy(path, name, n + 1);
  }
  if (!shape) {
    dbg_printf(kNoShape, path);
    // The default shape is one picture: a block from it would show its
    // unrelated neighbours in the table.
    *blockCode = OBJ_BLOCK_1;
    return shape_default();
  }
  *blockCode = code;
  // Mark the block, never past the end of the table.
  int32_t index = shape_index(shape);
  int32_t last = index + objdef_block_size(code);
  if (last > shape_count()) last = shape_count();
  for (int32_t i = index; i >= 0 && i < last; ++i) shape_record(i)->flags |= kShapeUsedByObjdef;
  return shape;
}

// Builds the chain from the words after the animation's name. A plain word makes a frame. The $, @
// and ! words set the sound, number and script function of the frame read last and are dropped
// when there is none, while a # duration holds for later frames until the next #. A list without
// frames leaves sprite->frames null, as read_sprites set it.
void parse_frames(const char* text, ObjSprite* sprite) {
  ObjFrame* first = nullptr;
  ObjFrame* last = nullptr;
  int32_t duration = 1;
  // Whether a # item came before the frame read last: only a frame that had
  // none takes the value of a # item that follows it ("A #4 B" times A by 4,
  // while "#4 A B #2 C" leaves B at 4).
  bool timedBefore = false;
  bool lastTimed = false;
  uint16_t ordinal = 0;
  const char* rest = text ? text : "";
  bool closed = true;
  while (*rest) {
    const char* word = text_next_word(rest, &rest);
    if (!*word) continue;
    if (word[0] == '#') {
      duration = objdef_value(word + 1);
      if (last && !lastTimed) last->duration = duration;
      timedBefore = true;
    } else if (word[0] == '$') {
      // The name is copied: the lookup may cut words itself.
      if (last) {
        char name[kTextWordMax + 1];
        strncpy(name, word + 1, kTextWordMax);
        name[kTextWordMax] = 0;
        last->sound = snd_index_of(name);
      }
    } else if (word[0] == '@') {
      if (last) last->number = objdef_value(word + 1);
    } else if (word[0] == '!') {
      if (last) last->scriptFunction = pool_copy(word + 1);
    } else if (same_any_case(word, "SCROVER")) {
      closed = false;
      break;
    } else {
      uint8_t code = OBJ_BLOCK_1;
      ShapeRecord* shape = frame_shape(word, &code);
      auto* frame = static_cast<ObjFrame*>(gmem_alloc(sizeof(ObjFrame)));
      if (!frame) return;  // the pool reported it; keep what was read
      memset(frame, 0, sizeof *frame);
      frame->shape = shape;
      frame->duration = duration;
      lastTimed = timedBefore;
      frame->ordinal = ordinal++;
      frame->blockCode = code;
      if (last) {
        last->next = frame;
      } else {
        first = frame;
        sprite->frames = frame;
      }
      // Closing the ring after each frame keeps the chain whole if the pool runs out and the
      // function returns early.
      frame->next = first;
      last = frame;
    }
  }
  if (last) last->next = closed ? first : nullptr;
}

// Reads Sprite values 1, 2, 3 and so on up to the first missing one; a blank value is skipped.
// Each animation goes to the head of the list, so objdef_sprite_id meets it before an earlier or
// shared one of the same name, and a record whose list is shared does not see the addition.
void read_sprites(int32_t section, ObjectDef* record) {
  for (int32_t n = 1;; ++n) {
    const char* value = ini_get_value(section, "Sprite", n);
    if (!value) break;
    const char* rest = nullptr;
    const char* word = text_next_word(value, &rest);
    if (!*word) continue;
    auto* sprite = static_cast<ObjSprite*>(gmem_alloc(sizeof(ObjSprite)));
    char* name = pool_copy(word);
    if (!sprite || !name) return;
    str_upper_ascii(name);
    sprite->name = name;
    sprite->frames = nullptr;
    sprite->next = record->sprites;
    record->sprites = sprite;
    parse_frames(rest, sprite);
  }
}

// The record is filled in layers: zeros, then the AttachData copy, then the object's own keys, so
// a key present here replaces the copied value. A missing Sequence, a Sequence of 0 or a full
// table adds nothing.
void read_object(int32_t section) {
  const char* text = ini_get_value(section, "Sequence", 1);
  if (!text) return;
  int32_t sequence = objdef_value(text);
  if (sequence == 0 || g_count >= kObjdefCapacity) return;
  ObjectDef* record = &g_table[g_count++];
  memset(record, 0, sizeof *record);
  record->sequence = sequence;

  if ((text = ini_get_value(section, "AttachData", 1))) {
    ObjectDef* other = objdef_find(objdef_value(text));
    // The new record is already counted, so a section naming its own sequence can find itself;
    // that match is passed over.
    if (other && other != record) {
      record->spaceX = other->spaceX;
      record->spaceY = other->spaceY;
      record->spaceZ = other->spaceZ;
      record->flags = other->flags;
      record->life = other->life;
      record->process = other->process;
      record->sprites = other->sprites;
    }
  }
  if ((text = ini_get_value(section, "Flags", 1))) {
    uint32_t flags = 0;
    const char* rest = text;
    while (*rest) {
      const char* word = text_next_word(rest, &rest);
      if (*word) flags |= static_cast<uint32_t>(objdef_value(word));
    }
    record->flags = flags;
  }
  if ((text = ini_get_value(section, "Life", 1))) record->life = objdef_value(text);
  if ((text = ini_get_value(section, "SPACE", 1))) {
    // Whole units become 16.16, so 2 is stored as 0x20000. The shift is done unsigned to avoid
    // signed overflow. Missing words leave their fields as they were.
    int32_t* fields[3] = {&record->spaceX, &record->spaceY, &record->spaceZ};
    const char* rest = text;
    for (int i = 0; i < 3 && *rest;) {
      const char* word = text_next_word(rest, &rest);
      if (!*word) continue;
      *fields[i++] = static_cast<int32_t>(static_cast<uint32_t>(objdef_value(word)) << 16);
    }
  }
  if ((text = ini_get_value(section, "Process", 1))) record->process = objdef_value(text);
  if ((text = ini_get_value(section, "AttachShape", 1))) {
    ObjectDef* other = objdef_find(objdef_value(text));
    // Replaces only the animations, so AttachShape wins over the list taken by AttachData.
    if (other && other != record) record->sprites = other->sprites;
  }
  // Cleared for each object, so a Directory does not carry over to the next one. It must be
  // settled before read_sprites, because frame_shape puts it in front of each shape name.
  g_directory[0] = 0;
  if ((text = ini_get_value(section, "Directory", 1)) && *text) {
    size_t n = strlen(text);
    // Leaves room for the added backslash and the terminator; a longer directory is ignored.
    if (n + 2 <= sizeof g_directory) {
      memcpy(g_directory, text, n + 1);
      path_add_backslash(g_directory, sizeof g_directory);
    }
  }
  read_sprites(section, record);
}

}  // namespace

int32_t objdef_block_size(uint8_t blockCode) {
  switch (blockCode) {
    case OBJ_BLOCK_8:
      return 8;
    case OBJ_BLOCK_16:
      return 16;
    case OBJ_BLOCK_32:
      return 32;
    default:
      return 1;
  }
}

int32_t objdef_value(const char* text) { return static_cast<int32_t>(value_at_depth(text, 0)); }

// A table that exists keeps its records: a second load adds behind them.
void objdef_init() {
  if (g_table) return;
  g_count = 0;
  g_table = static_cast<ObjectDef*>(gmem_alloc(static_cast<int32_t>(sizeof(ObjectDef) * kObjdefCapacity)));
  if (!g_table) fatal(kNoTableMemory);
}

void objdef_load(const char* path) {
  objdef_init();
  g_openResult = ini_open(path);
  if (g_openResult != 1) {
    fatal(kNoFile);
    return;
  }
  // The table can be missing here if the fatal hook returned; the file is still closed below.
  if (g_table) {
    g_defineSection = ini_find_section("DEFINE");
    for (int32_t s = ini_find_section("OBJECT"); s > 0; s = ini_next_section("OBJECT", s)) read_object(s);
    // The section number belongs to the open file. From here on objdef_value converts only numbers
    // and gives 0 for names.
    g_defineSection = -1;
  }
  g_directory[0] = 0;
  ini_close();
}

// Only forgets the table; the next objdef_init takes a new one from the pool.
void objdef_free() {
  g_table = nullptr;
  g_count = 0;
}

int32_t objdef_count() { return g_count; }

// With duplicate sequence numbers the record read first wins.
ObjectDef* objdef_find(int32_t sequence) {
  if (!g_table) return nullptr;
  for (int32_t i = 0; i < g_count; ++i)
    if (g_table[i].sequence == sequence) return &g_table[i];
  return nullptr;
}

// Null means no definition, no such animation, or an animation without frames. Case is ignored for
// ASCII letters only.
ObjFrame* objdef_sprite_id(const ObjectDef* definition, const char* name) {
  if (!definition || !name) return nullptr;
  for (const ObjSprite* s = definition->sprites; s; s = s->next)
    if (same_any_case(s->name, name)) return s->frames;
  return nullptr;
}
