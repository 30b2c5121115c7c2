/*
 * Reads control.ini into tables of templates and looks them up by ID. Load walks the sections of
 * each kind, and the Read methods turn one section into one template using the small token parsers
 * at the top. A missing key generally leaves the template's default in place, so a damaged section
 * still yields an entry. The manager owns the templates and the lookups hand out plain pointers;
 * those to menus and icon sets end with the next Load.
 */
#include "ui/menu_manager.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "engine/ini/ini.h"
#include "engine/sound/sound_list.h"
#include "game/accessors.h"
#include "ui/text_util.h"

namespace {

constexpr const char* kSourceName = "MenuManager";
constexpr int32_t kLineOpen = 1932;
constexpr int32_t kLineMemory = 1974;

// Runs of separators count as one, so an empty field disappears and later values move up: "10,,20"
// gives two tokens. Null reads as an empty list. Quotes have no special meaning here.
std::vector<std::string> split_tokens(const char* value) {
  std::vector<std::string> tokens;
  std::string token;
  for (const char* p = value ? value : ""; ; ++p) {
    if (*p == 0 || *p == ' ' || *p == ',' || *p == '\t') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
      if (*p == 0) break;
    } else {
      token += *p;
    }
  }
  return tokens;
}

// A decimal integer from the leading digits (after an optional sign), 0 when
// there are none; kept within 32 bits.
int32_t decimal(const std::string& token) {
  const char* p = token.c_str();
  bool negative = false;
  // Steps over either sign but remembers only the minus.
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Capping at every digit keeps the 64-bit sum from overflowing on long input; "-3000000000"
    // ends as -2147483647.
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

// Hexadecimal after 0x or 0X, else decimal; a minus negates modulo 2^32 and
// values past 32 bits stay at 0xFFFFFFFF.
uint32_t control_number(const std::string& token) {
  const char* p = token.c_str();
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  uint64_t v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2;; ++p) {
      int d;
      if (*p >= '0' && *p <= '9') d = *p - '0';
      else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
      else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
      else break;
      v = v * 16 + d;
      // Capped inside the loop so that a long run of digits cannot overflow 64 bits.
      if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
    }
  } else {
    for (; *p >= '0' && *p <= '9'; ++p) {
      v = v * 10 + (*p - '0');
      if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
    }
  }
  uint32_t r = static_cast<uint32_t>(v);
  // "-1" becomes 0xFFFFFFFF and "-0x10" becomes 0xFFFFFFF0; stored in a signed or narrower field,
  // they turn back into -1 and -16.
  return negative ? 0u - r : r;
}

// Writes up to count numbers of the key's list; false when the key is missing.
bool number_list(int32_t section, const char* key, int32_t* out, size_t count) {
  const char* value = ini_get_value(section, key, 1);
  if (!value) return false;
  std::vector<std::string> tokens = split_tokens(value);
  // A short list is filled up with zeros and surplus numbers are ignored: "5, 7" read for four
  // gives 5, 7, 0, 0.
  for (size_t i = 0; i < count; ++i) out[i] = i < tokens.size() ? decimal(tokens[i]) : 0;
  return true;
}

// The count may be at most 8, the size of the local buffer. Nothing is written when the key is
// missing, and each number keeps only what fits the target type, so -1 in a uint16_t becomes
// 65535.
template <typename T>
void number_list16(int32_t section, const char* key, T* out, size_t count) {
  int32_t v[8] = {};
  if (!number_list(section, key, v, count)) return;
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<T>(v[i]);
}

void colour(int32_t section, const char* key, uint16_t* out) {
  int32_t rgb[3];
  if (number_list(section, key, rgb, 3)) *out = menu_colour(rgb[0], rgb[1], rgb[2]);
}

// Joins the listed numbers with OR: "1 2 16" gives 19, and repeating a word changes nothing. A
// missing key gives 0.
uint32_t flag_words(int32_t section, const char* key) {
  uint32_t bits = 0;
  for (const std::string& token : split_tokens(ini_get_value(section, key, 1))) {
    int32_t v = 0;
    ini_parse_number(token.c_str(), &v);
    bits |= static_cast<uint32_t>(v);
  }
  return bits;
}

// The target keeps its value unless the read reports 1, which is how template defaults survive
// missing keys.
template <typename T>
void get_int(int32_t section, const char* key, T* out) {
  int32_t v;
  if (ini_get_int(section, key, 1, &v) == 1) *out = static_cast<T>(v);
}

// A section cut short or spoiled has lost its ID (a MENU its Range too): it
// is still read as it stands, and the debug output says which one it was.
void note_unreadable(int32_t section, const char* kind, bool needsRange) {
  int32_t id = 0;
  const bool hasId = ini_get_int(section, "ID", 1, &id) == 1;
  if (hasId && (!needsRange || ini_get_value(section, "Range", 1))) return;
  if (hasId) {
    dbg_printf("control.ini: %s %d has no Range\n", kind, static_cast<int>(id));
    return;
  }
  int32_t nth = 1;
  // Without an ID the section is named by its place among those of its kind, counted from 1.
  for (int32_t h = ini_find_section(kind); h != -1 && h != section; h = ini_next_section(kind, h)) ++nth;
  dbg_printf("control.ini: %s section %d has no readable ID\n", kind, static_cast<int>(nth));
}

uint16_t sound_index(const char* name) { return static_cast<uint16_t>(snd_index_of(name)); }

// One "Item" (with an ICON set) or "Bitmap" (without) value.
void read_control(const char* value, bool item, MenuControl* c) {
  // The order is fixed: id, text, icon set (Item only), two corners, text position, flags, then
  // optional sound and action tokens.
  std::vector<std::string> t = split_tokens(value);
  size_t i = 0;
  // When the tokens run out, the remaining fields keep their defaults. The number is cast to each
  // field's own type.
  auto next = [&](auto* field) {
    if (i < t.size()) *field = static_cast<std::remove_pointer_t<decltype(field)>>(control_number(t[i++]));
  };
  next(&c->id);
  if (i < t.size()) {
    const std::string& text = t[i++];
    // Drops the first and last character, which enclose the text, without checking what they are.
    // A token of two characters or fewer gives empty text.
    std::string inner = text.size() > 2 ? text.substr(1, text.size() - 2) : std::string();
    // A real space would have split the token, so an Item's text carries character 30 in its
    // place. A Bitmap's text is left as it is.
    if (item)
      for (char& ch : inner)
        if (ch == 30) ch = ' ';
    big5_copy(c->text, sizeof c->text, inner.c_str());
  }
  if (item) next(&c->iconSet);
  next(&c->x1);
  next(&c->y1);
  next(&c->x2);
  next(&c->y2);
  next(&c->textX);
  next(&c->textY);
  next(&c->flags);
  while (i < t.size()) {
    const std::string& token = t[i++];
    if (token[0] == '$') {
      c->sound = sound_index(token.c_str() + 1);
    } else if (token[0] == '@') {
      int32_t action = 0;
      ini_parse_number(token.c_str() + 1, &action);
      c->action = static_cast<uint16_t>(action);
      // The argument is whatever token follows the action, so "@3 12" sets action 3 with argument
      // 12. Trailing tokens with neither prefix are skipped.
      if (i < t.size()) c->actionArg = static_cast<uint32_t>(decimal(t[i++]));
    }
  }
}

}  // namespace

CMenuManager::CMenuManager() = default;

// Menus and icon sets are dropped before the file is opened, so a failed open leaves both tables
// empty, and earlier pointers into them must not be used after any call.
bool CMenuManager::Load(const char* path) {
  m_menus.clear();
  m_icons.clear();
  if (ini_open(path) != 1) {
    err_set_file(1, ERR_FILE_OPEN, kLineOpen, kSourceName);
    return false;
  }
  // Memory failure can arrive as a thrown CMemException pointer or as std::bad_alloc. Both close
  // the file and return false, with the sections read so far still in the tables.
  try {
    for (int32_t s = ini_find_section("MENU"); s != -1; s = ini_next_section("MENU", s)) ReadMenu(s);
    for (int32_t s = ini_find_section("ICON"); s != -1; s = ini_next_section("ICON", s)) ReadIcon(s);
    for (int32_t s = ini_find_section("LIFEBAR"); s != -1; s = ini_next_section("LIFEBAR", s)) ReadLifeBar(s);
    for (int32_t s = ini_find_section("SCROLLBAR"); s != -1; s = ini_next_section("SCROLLBAR", s))
      ReadScrollBar(s);
  } catch (CMemException*) {
    ini_close();
    err_set_file(1, ERR_OUT_OF_MEMORY, kLineMemory, kSourceName);
    return false;
  } catch (std::bad_alloc&) {
    ini_close();
    err_set_file(1, ERR_OUT_OF_MEMORY, kLineMemory, kSourceName);
    return false;
  }
  ini_close();
  return true;
}

void CMenuManager::ReadMenu(int32_t s) {
  note_unreadable(s, "MENU", true);
  auto t = std::make_unique<MenuTemplate>();
  get_int(s, "ID", &t->id);
  int32_t range[4];
  if (number_list(s, "Range", range, 4)) {
    // Signed 16-bit values, so a menu may start left of or above the origin.
    t->left = static_cast<int16_t>(range[0]);
    t->top = static_cast<int16_t>(range[1]);
    t->right = static_cast<int16_t>(range[2]);
    t->bottom = static_cast<int16_t>(range[3]);
  }
  get_int(s, "Back", &t->back);
  colour(s, "Fill", &t->fill);
  get_int(s, "Font", &t->font);
  colour(s, "NormalColor", &t->normalColour);
  colour(s, "FocusColor", &t->focusColour);
  colour(s, "DownColor", &t->downColour);
  colour(s, "DisableColor", &t->disableColour);
  t->style = flag_words(s, "Style");
  // Values of a repeated key are numbered from 1 and the first null ends the list. Items are
  // stored before Bitmaps whatever their order in the file: with three Items, the first Bitmap
  // gets index 3.
  for (int32_t n = 1;; ++n) {
    const char* v = ini_get_value(s, "Item", n);
    if (!v) break;
    auto c = std::make_unique<MenuControl>();
    c->kind = MC_ITEM;
    read_control(v, true, c.get());
    t->controls.push_back(std::move(c));
  }
  for (int32_t n = 1;; ++n) {
    const char* v = ini_get_value(s, "Bitmap", n);
    if (!v) break;
    auto c = std::make_unique<MenuControl>();
    c->kind = MC_BITMAP;
    read_control(v, false, c.get());
    t->controls.push_back(std::move(c));
  }
  const int32_t id = static_cast<int32_t>(t->id);
  // A later section with the same ID replaces the earlier template and frees it.
  m_menus[id] = std::move(t);
}

void CMenuManager::ReadIcon(int32_t s) {
  note_unreadable(s, "ICON", false);
  // A section without an ID is filed under 0.
  int32_t id = 0;
  get_int(s, "ID", &id);
  auto icon = std::make_unique<IconSet>();
  get_int(s, "Normal", &icon->normal);
  get_int(s, "Focus", &icon->focus);
  get_int(s, "Down", &icon->down);
  get_int(s, "Disable", &icon->disable);
  m_icons[id] = std::move(icon);
}

void CMenuManager::ReadLifeBar(int32_t s) {
  note_unreadable(s, "LIFEBAR", false);
  int32_t id = 0;
  get_int(s, "ID", &id);
  auto bar = std::make_unique<LifeBarTemplate>();
  get_int(s, "Fore", &bar->fore);
  get_int(s, "Back", &bar->back);
  // Starts at zero so that a missing Pos puts the bar at 0, 0.
  uint16_t pos[2] = {};
  number_list16(s, "Pos", pos, 2);
  bar->posX = pos[0];
  bar->posY = pos[1];
  number_list16(s, "BackOff", bar->backOff, 4);
  m_lifeBars[id] = std::move(bar);
}

void CMenuManager::ReadScrollBar(int32_t s) {
  note_unreadable(s, "SCROLLBAR", false);
  int32_t id = 0;
  get_int(s, "ID", &id);
  auto bar = std::make_unique<ScrollBarTemplate>();
  // The template keeps only the low 16 bits of the ID, while the table key below keeps all of it.
  bar->id = static_cast<uint16_t>(id);
  bar->style = static_cast<uint16_t>(flag_words(s, "Style"));
  number_list16(s, "Range", bar->range, 4);
  // The first number of Back and Thumb is a sprite and that of Up and Down an icon set; the rest
  // are offsets from the Range's left and top.
  number_list16(s, "Back", bar->back, 3);
  number_list16(s, "Up", bar->up, 3);
  number_list16(s, "Down", bar->down, 3);
  number_list16(s, "Thumb", bar->thumb, 5);
  if (const char* sound = ini_get_value(s, "Sound", 1)) bar->sound = sound_index(sound);
  m_scrollBars[id] = std::move(bar);
}

namespace {
// Uses find because indexing would add an empty entry for an unknown ID; the answer is then null.
template <typename Map>
auto find_in(const Map& map, int32_t id) -> decltype(map.begin()->second.get()) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second.get();
}
}  // namespace

const MenuTemplate* CMenuManager::FindMenuTemplate(int32_t id) const { return find_in(m_menus, id); }
const IconSet* CMenuManager::FindIconSet(int32_t id) const { return find_in(m_icons, id); }
const LifeBarTemplate* CMenuManager::FindLifeBarTemplate(int32_t id) const { return find_in(m_lifeBars, id); }
const ScrollBarTemplate* CMenuManager::FindScrollBarTemplate(int32_t id) const {
  return find_in(m_scrollBars, id);
}

// Returns a copy, which stays valid across a later Load.
std::vector<int32_t> CMenuManager::GetMenuTemplateIds() const {
  std::vector<int32_t> ids;
  for (const auto& entry : m_menus) ids.push_back(entry.first);
  return ids;
}


// Null until a manager is set, so the two lookups below test it and answer null, the same as for
// an unknown ID.
CMenuManager* g_menuManager = nullptr;
CMenuManager* GetMenuManager() { return g_menuManager; }

const MenuTemplate* ui_find_menu_template(int32_t id) {
  CMenuManager* m = GetMenuManager();
  return m ? m->FindMenuTemplate(id) : nullptr;
}

const IconSet* ui_find_icon_set(int32_t id) {
  CMenuManager* m = GetMenuManager();
  return m ? m->FindIconSet(id) : nullptr;
}
