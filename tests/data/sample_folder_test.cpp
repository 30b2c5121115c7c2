// The built sample game folder: every file the start-up and the tables read is
// there, each setting file parses with the engine's reader into the records
// the game looks up, and the shapes, fonts and scripts those records name
// exist in the forms their readers take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/error.h"
#include "engine/files/pak.h"
#include "engine/ini/ini.h"
#include "game/object_data.h"
#include "game/roles.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/data/sample_data.h"
#include "tests/support/temp_dir.h"
#include "tools/fontmake/fontmake.h"
#include "tools/pakpack/pakpack.h"
#include "tools/soasm/soasm.h"

namespace fs = std::filesystem;

namespace {

using sample_data::game_dir;
using sample_data::present;
using sample_data::read;

// The bytes of every string literal of a C++ source, or of a script module's
// text form (';' comments), with their escapes undone; each literal ends in a
// 0. Comments are left out: they repeat the texts in UTF-8, or quote them.
std::string literal_bytes(const std::string& src, bool script) {
  std::string out;
  enum { kCode, kString, kChar, kLineComment, kBlockComment } state = kCode;
  for (size_t i = 0; i < src.size(); ++i) {
    const char c = src[i];
    const char next = i + 1 < src.size() ? src[i + 1] : 0;
    switch (state) {
      case kCode:
        if (!script && c == '"' && i > 0 && src[i - 1] == 'R') {
          // A raw string, as it stands.
          const size_t open = src.find('(', i);
          const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
          const size_t end = open == std::string::npos ? std::string::npos : src.find(close, open);
          if (end == std::string::npos) return out;
          out += src.substr(open + 1, end - open - 1) + '\0';
          i = end + close.size() - 1;
        } else if (c == '"') state = kString;
        else if (script ? c == ';' : (c == '/' && next == '/')) state = kLineComment;
        else if (!script && c == '/' && next == '*') state = kBlockComment, ++i;
        else if (!script && c == '\'') state = kChar;
        break;
      case kLineComment:
        if (c == '\n') state = kCode;
        break;
      case kBlockComment:
        if (c == '*' && next == '/') state = kCode, ++i;
        break;
      case kChar:
        if (c == '\\') ++i;
        else if (c == '\'' || c == '\n') state = kCode;
        break;
      case kString:
        if (c == '"' || c == '\n') {
          out += '\0';
          state = kCode;
        } else if (c != '\\') {
          out += c;
        } else if (next == 'x') {
          // Our sources write a Big5 byte as \xHH; a third hex digit starts
          // the text again only after a closed literal.
          int v = 0;
          for (int k = 0; k < 2 && i + 2 < src.size() && std::isxdigit(static_cast<unsigned char>(src[i + 2])); ++k)
            v = v * 16 + std::stoi(src.substr(i + 2, 1), nullptr, 16), ++i;
          out += static_cast<char>(v);
          ++i;
        } else if (next >= '0' && next <= '7') {
          int v = 0;
          for (int k = 0; k < 3 && i + 1 < src.size() && src[i + 1] >= '0' && src[i + 1] <= '7'; ++k)
            v = v * 8 + (src[++i] - '0');
          out += static_cast<char>(v);
        } else {
          out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
          ++i;
        }
        break;
    }
  }
  return out;
}

// Every Big5 character of the bytes (lead 0x81 to 0xFE, a trail byte the
// index takes), noted with where it was found.
void big5_characters(const std::string& bytes, const std::string& where, std::map<uint16_t, std::string>* out) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x81 || lead == 0xFF) continue;
    const auto trail = static_cast<uint8_t>(bytes[i + 1]);
    if (fontmake::big5_index(lead, trail) < 0) continue;
    out->emplace(static_cast<uint16_t>(lead << 8 | trail), where);
    ++i;
  }
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sample_data::built()) FAIL() << "the sample game folder is not built (SV_TOOLS_DIR/../game)";
    cd_ = std::make_unique<ScopedChdir>(game_dir());
    pak_init();
    ASSERT_TRUE(sample_data::mount());
    ini_close();
    g_engineError = EngineError{};
  }
  void TearDown() override {
    ini_close();
    pak_unmount_all();
    cd_.reset();
  }

  // Values of every occurrence of key in every section of that name.
  std::vector<std::string> values(const std::string& file, const char* section, const char* key) {
    std::vector<std::string> out;
    EXPECT_EQ(ini_open(file.c_str()), 1) << file;
    for (int32_t s = ini_find_section(section); s > 0; s = ini_next_section(section, s))
      for (int32_t n = 1; const char* v = ini_get_value(s, key, n); ++n) out.push_back(v);
    ini_close();
    return out;
  }

  std::unique_ptr<ScopedChdir> cd_;
};

TEST_F(SampleFolder, HoldsEveryFileTheStartUpAndTheTablesRead) {
  const std::vector<std::string> files = {
      "setting\\system.ini",     "setting\\stage.ini",      "setting\\objects.ini",   "setting\\roles.ini",
      "setting\\message.ini",    "setting\\control.ini",    "setting\\strings.ini",   "setting\\player.ini",
      "setting\\things.obd",     "setting\\monster.ini",    "setting\\weapon.ini",    "setting\\defense.ini",
      "setting\\magic.ini",      "setting\\item.ini",       "setting\\magicball.ini", "setting\\magicbook.ini",
      "setting\\treasure.ini",   "setting\\store.ini",      "setting\\group.ini",     "setting\\area.ini",
      "setting\\level.ini",      "setting\\FixMessage.ini", "SHAPE\\Default01.SHP",   "SHAPE\\menu\\loading.SHP",
      "SHAPE\\shadow.SHP",       "Script\\system.so",       "Music\\title.wav",       "Sound\\open.wav",
      "Sound\\click.wav"};
  for (const auto& f : files) EXPECT_TRUE(present(f)) << f;
  // Every stage's files, as stage.ini names them.
  for (const char* key : {"Jpg", "Z", "Map", "Script", "Object"}) {
    auto v = values("setting\\stage.ini", "stage990", key);
    auto w = values("setting\\stage.ini", "stage991", key);
    ASSERT_EQ(v.size(), 1u) << key;
    ASSERT_EQ(w.size(), 1u) << key;
    EXPECT_TRUE(present(v[0])) << v[0];
    EXPECT_TRUE(present(w[0])) << w[0];
  }
  // The start-up modules.
  auto modules = values("setting\\system.ini", "SCRIPT", "Load");
  ASSERT_FALSE(modules.empty());
  for (const auto& m : modules) EXPECT_TRUE(present(m)) << m;
}

// What the game reads through its file layer is in SV.PAK and nowhere else
// (a loose copy would hide the member an update writes); what it reads only
// as a plain file (the music, the shapes beside their own archive) is loose.
TEST_F(SampleFolder, PacksTheDataAndLeavesLooseWhatIsReadAsPlainFiles) {
  std::string bytes, error;
  pakpack::Listing listing;
  ASSERT_TRUE(pakpack::read_file("SV.PAK", &bytes, &error)) << error;
  ASSERT_TRUE(pakpack::parse(bytes, &listing, &error)) << error;
  std::set<std::string> members;
  for (const auto& e : listing.entries) members.insert(e.name);
  for (const char* name : {"setting\\system.ini", "setting\\FixMessage.ini", "Script\\system.so", "Script\\990.so",
                           "Map\\990.map", "Map\\990.jpg", "font\\NewMing.20", "Sound\\open.wav",
                           // what an update replaces
                           "Script\\action.so", "STAGE\\MAP290\\MAP290.SO"}) {
    EXPECT_TRUE(members.count(name)) << name << " is not packed";
    std::string rel = name;
    for (char& c : rel)
      if (c == '\\') c = '/';
    EXPECT_FALSE(fs::exists(rel)) << name << " is loose as well";
  }
  for (const char* loose : {"Music/title.wav", "SHAPE/Default01.SHP", "shape.pak"}) {
    EXPECT_TRUE(fs::is_regular_file(loose)) << loose;
    std::string member = loose;
    for (char& c : member)
      if (c == '/') c = '\\';
    EXPECT_FALSE(members.count(member)) << loose << " is packed";
  }
}

TEST_F(SampleFolder, TablesLoadWithTheirRecords) {
  CObjDataTable objects;
  EXPECT_TRUE(objects.Load("setting\\objects.ini"));
  CRoleTable roles;
  ASSERT_TRUE(roles.Load("setting\\roles.ini"));
  CItemTable items;
  ASSERT_TRUE(items.Load("setting\\item.ini"));
  CStoreTable stores;
  ASSERT_TRUE(stores.Load("setting\\store.ini"));
  CTreasureTable treasure;
  ASSERT_TRUE(treasure.Load("setting\\treasure.ini"));
  // The village's shop sells both items, and the chest holds the herb.
  EXPECT_EQ(roles.Count(), 3u);
  ASSERT_NE(items.Find(1), nullptr);
  ASSERT_NE(items.Find(2), nullptr);
  EXPECT_GT(items.Find(1)->Buy, 0);
  const StoreRecord* shop = stores.Find(1);
  ASSERT_NE(shop, nullptr);
  ASSERT_EQ(shop->TOTALITEM, 2);
  EXPECT_EQ(shop->goods[0], 3 << 16 | 1);
  EXPECT_EQ(shop->goods[1], 3 << 16 | 2);
  ASSERT_NE(treasure.Find(1), nullptr);
  EXPECT_EQ(treasure.Find(1)->Item, 3 << 16 | 1);
  // Tables the sample has no records for still load.
  CMonsterTable monsters;
  EXPECT_TRUE(monsters.Load("setting\\monster.ini"));
  CWeaponTable weapons;
  EXPECT_TRUE(weapons.Load("setting\\weapon.ini"));
  CThingTable things;
  EXPECT_TRUE(things.Load("setting\\defense.ini"));
  CMagicTable magic;
  EXPECT_TRUE(magic.Load("setting\\magic.ini"));
  CMagicBallTable balls;
  EXPECT_TRUE(balls.Load("setting\\magicball.ini"));
  CMagicBookTable books;
  EXPECT_TRUE(books.Load("setting\\magicbook.ini"));
  CGroupTable groups;
  EXPECT_TRUE(groups.Load("setting\\group.ini"));
  CAreaTable areas;
  EXPECT_TRUE(areas.Load("setting\\area.ini"));
  CLevelTable levels;
  EXPECT_TRUE(levels.Load("setting\\level.ini"));
  CFixMessageTable fixes;
  EXPECT_TRUE(fixes.Load("setting\\FixMessage.ini"));
  CStringTable strings;
  EXPECT_TRUE(strings.Load("setting\\strings.ini", "MISC"));

  // Every role's first message is in message.ini.
  std::set<std::string> messages;
  for (const auto& s : values("setting\\message.ini", "MSG", "Sequence")) messages.insert(s);
  for (const auto& m : values("setting\\roles.ini", "ROLE", "Message")) {
    if (m != "0") {
      EXPECT_TRUE(messages.count(m)) << "message " << m;
    }
  }
}

TEST_F(SampleFolder, LayoutsAndFontsAreComplete) {
  std::set<std::string> ids;
  for (const auto& id : values("setting\\control.ini", "MENU", "ID")) ids.insert(id);
  for (int id : {3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19}) EXPECT_TRUE(ids.count(std::to_string(id))) << id;

  // Both font slots: glyph files a whole number of glyphs, full index files
  // whose every entry names a glyph that exists.
  ASSERT_EQ(ini_open("setting\\system.ini"), 1);
  std::set<int32_t> slots;
  struct Wide {
    std::string glyphs, index;
    int32_t perGlyph;
  };
  std::vector<Wide> wide;
  for (int32_t s = ini_find_section("FONT"); s > 0; s = ini_next_section("FONT", s)) {
    int32_t id = -1, per = 0, narrowPer = 0;
    ini_get_int(s, "ID", 1, &id);
    slots.insert(id);
    ini_get_int(s, "ChineseBytesPerWord", 1, &per);
    ini_get_int(s, "EnglishBytesPerWord", 1, &narrowPer);
    wide.push_back({ini_get_value(s, "ChineseFont", 1), ini_get_value(s, "ChineseIndex", 1), per});
    const std::string narrow = read(ini_get_value(s, "EnglishFont", 1));
    EXPECT_EQ(narrow.size(), static_cast<size_t>(narrowPer) * 256);
  }
  ini_close();
  EXPECT_EQ(slots, (std::set<int32_t>{0, 4}));
  // Every Big5 character of the dialogue has a glyph in both fonts.
  const std::string dialogue = read("setting\\message.ini");
  for (const auto& w : wide) {
    const std::string glyphs = read(w.glyphs);
    const std::string index = read(w.index);
    ASSERT_GT(w.perGlyph, 0);
    ASSERT_EQ(glyphs.size() % w.perGlyph, 0u) << w.glyphs;
    ASSERT_EQ(index.size(), 2u * fontmake::kBig5Entries) << w.index;
    const size_t count = glyphs.size() / w.perGlyph;
    size_t characters = 0;
    for (size_t i = 0; i + 1 < dialogue.size(); ++i) {
      const auto lead = static_cast<uint8_t>(dialogue[i]);
      if (lead < 0x81) continue;
      const int at = fontmake::big5_index(lead, static_cast<uint8_t>(dialogue[i + 1]));
      ++i;
      ASSERT_GE(at, 0);
      const unsigned glyph = static_cast<uint8_t>(index[2 * at]) | static_cast<uint8_t>(index[2 * at + 1]) << 8;
      EXPECT_NE(glyph, 0u) << w.glyphs << " lacks the character at " << at;
      EXPECT_LT(glyph, count);
      ++characters;
    }
    EXPECT_GT(characters, 20u);
  }
}

// Every text the game can show, the program's own among them (its messages,
// boxes, status lines and the battle's words are Big5 literals of its
// sources), draws in both font slots and in each of the three styles the
// system screen offers. A style replaces the glyph files of the slots and
// keeps the index the start-up loaded, so each style's files must be as long
// as the default's and hold the same characters in the same places; and the
// styles must really look different, or the choice does nothing.
TEST_F(SampleFolder, EveryTextTheGameCanShowHasItsGlyphsInEveryFontAndStyle) {
  std::map<uint16_t, std::string> characters;
  size_t sources = 0;
  for (const char* room : {"engine", "game", "ui", "battle", "app"})
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(SV_SOURCE_DIR) / room)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      big5_characters(literal_bytes(slurp(entry.path()), false), entry.path().string(), &characters);
      ++sources;
    }
  EXPECT_GT(sources, 100u);
  const size_t programTexts = characters.size();
  EXPECT_GT(programTexts, 100u);
  // The data as the game reads it: the setting files and the scripts'
  // strings, read back from the modules.
  std::string bytes, error;
  pakpack::Listing listing;
  ASSERT_TRUE(pakpack::read_file("SV.PAK", &bytes, &error)) << error;
  ASSERT_TRUE(pakpack::parse(bytes, &listing, &error)) << error;
  size_t settings = 0, modules = 0;
  for (const auto& e : listing.entries) {
    std::string name = e.name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string data = read(e.name);
    if (name.rfind("setting\\", 0) == 0) {
      big5_characters(data, e.name, &characters);
      ++settings;
    } else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) {
      const auto d = soasm::disassemble(reinterpret_cast<const uint8_t*>(data.data()), data.size());
      ASSERT_TRUE(d.ok) << e.name << ": " << d.error;
      big5_characters(literal_bytes(d.text, true), e.name, &characters);
      ++modules;
    }
  }
  EXPECT_GT(settings, 15u);
  EXPECT_GT(modules, 4u);
  EXPECT_GT(characters.size(), programTexts);

  // The index and the default style's files, as the start-up loads them.
  struct Slot {
    int32_t id, perGlyph, narrowPerGlyph;
    std::string index;
    std::string files[3][2];  // per style: double-byte, single-byte
  };
  std::vector<Slot> slots = {
      {0, 0, 0, "", {{"font\\NewMing.20", "font\\NewMingAsc.20"}, {"font\\CFont.20", "font\\EFont.20"},
                    {"font\\Font2Cht.20", "font\\Font2Eng.20"}}},
      {4, 0, 0, "", {{"font\\NewMing.16", "font\\NewMingASC.16"}, {"font\\mbcht.16", "font\\mbeng.16"},
                    {"font\\Font2Cht.16", "font\\Font2Eng.16"}}},
  };
  ASSERT_EQ(ini_open("setting\\system.ini"), 1);
  for (int32_t s = ini_find_section("FONT"); s > 0; s = ini_next_section("FONT", s)) {
    int32_t id = -1;
    ini_get_int(s, "ID", 1, &id);
    for (Slot& slot : slots) {
      if (slot.id != id) continue;
      ini_get_int(s, "ChineseBytesPerWord", 1, &slot.perGlyph);
      ini_get_int(s, "EnglishBytesPerWord", 1, &slot.narrowPerGlyph);
      slot.index = ini_get_value(s, "ChineseIndex", 1);
      EXPECT_EQ(std::string(ini_get_value(s, "ChineseFont", 1)), slot.files[1][0]) << "the default style is loaded";
      EXPECT_EQ(std::string(ini_get_value(s, "EnglishFont", 1)), slot.files[1][1]) << "the default style is loaded";
    }
  }
  ini_close();

  for (const Slot& slot : slots) {
    SCOPED_TRACE("slot " + std::to_string(slot.id));
    ASSERT_GT(slot.perGlyph, 0);
    ASSERT_GT(slot.narrowPerGlyph, 0);
    const std::string index = read(slot.index);
    ASSERT_EQ(index.size(), 2u * fontmake::kBig5Entries) << slot.index;
    unsigned highest = 0;
    for (size_t at = 0; at < fontmake::kBig5Entries; ++at)
      highest = std::max(highest, static_cast<unsigned>(static_cast<uint8_t>(index[2 * at]) |
                                                        static_cast<uint8_t>(index[2 * at + 1]) << 8));
    std::string wide[3], narrow[3];
    for (int style = 0; style < 3; ++style) {
      bool found = false;
      wide[style] = read(slot.files[style][0], &found);
      ASSERT_TRUE(found) << slot.files[style][0];
      narrow[style] = read(slot.files[style][1], &found);
      ASSERT_TRUE(found) << slot.files[style][1];
      // As long as what the start-up loaded: a shorter file leaves the old
      // style's glyphs at its end, a longer one is cut.
      EXPECT_EQ(wide[style].size(), static_cast<size_t>(highest + 1) * slot.perGlyph) << slot.files[style][0];
      EXPECT_EQ(narrow[style].size(), 256u * slot.narrowPerGlyph) << slot.files[style][1];
    }
    const size_t count = wide[1].size() / slot.perGlyph;
    auto glyph_of = [&](const std::string& file, unsigned glyph) {
      return file.substr(static_cast<size_t>(glyph) * slot.perGlyph, slot.perGlyph);
    };
    auto blank = [](const std::string& bits) { return bits.find_first_not_of('\0') == std::string::npos; };
    const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    size_t differ[3] = {};
    for (const auto& [code, where] : characters) {
      const int at = fontmake::big5_index(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF));
      const unsigned glyph = static_cast<uint8_t>(index[2 * at]) | static_cast<uint8_t>(index[2 * at + 1]) << 8;
      ASSERT_TRUE(glyph != 0 && glyph < count)
          << slot.index << " has no glyph for the Big5 character " << std::hex << code << " of " << where;
      std::string bits[3];
      for (int style = 0; style < 3; ++style) bits[style] = glyph_of(wide[style], glyph);
      // The full-width space is the one character every style leaves blank.
      for (int style = 0; style < 3; ++style)
        EXPECT_EQ(blank(bits[style]), code == 0xA140)
            << slot.files[style][0] << " draws nothing for the Big5 character " << std::hex << code << " of " << where;
      for (int p = 0; p < 3; ++p) differ[p] += bits[pairs[p][0]] != bits[pairs[p][1]];
    }
    // Styles drawn from different faces: next to no character looks the same.
    for (int p = 0; p < 3; ++p)
      EXPECT_GT(differ[p], characters.size() * 9 / 10) << "styles " << pairs[p][0] << " and " << pairs[p][1];
    // The one-byte halves: every printable character drawn in each style, and
    // the letters drawn differently from style to style.
    for (int style = 0; style < 3; ++style)
      for (int c = 33; c < 127; ++c)
        EXPECT_FALSE(blank(narrow[style].substr(static_cast<size_t>(c) * slot.narrowPerGlyph, slot.narrowPerGlyph)))
            << slot.files[style][1] << " draws nothing for " << static_cast<char>(c);
    EXPECT_NE(narrow[0], narrow[1]);
    EXPECT_NE(narrow[1], narrow[2]);
    EXPECT_NE(narrow[0], narrow[2]);
  }
}

// Every icon the item records name is drawn, large and small: a missing one
// shows as the default shape.
TEST_F(SampleFolder, EveryItemsIconExistsLargeAndSmall) {
  int checked = 0;
  for (auto [file, section] : {std::pair{"setting\\weapon.ini", "WEAPON"}, std::pair{"setting\\defense.ini", "THING"},
                               std::pair{"setting\\item.ini", "ITEM"}, std::pair{"setting\\magicball.ini", "MAGICBALL"},
                               std::pair{"setting\\magicbook.ini", "MAGICBOOK"}})
    for (const std::string& icon : values(file, section, "Icon")) {
      char name[64];
      std::snprintf(name, sizeof name, "SHAPE\\icon\\icon%02d", std::atoi(icon.c_str()));
      EXPECT_TRUE(present(std::string(name) + ".SHP")) << file << ": " << name;
      EXPECT_TRUE(present(std::string(name) + "S.SHP")) << file << ": " << name << "S";
      ++checked;
    }
  EXPECT_GE(checked, 7);
}

TEST_F(SampleFolder, EveryShapeTheDefinitionsNameExists) {
  ASSERT_EQ(ini_open("setting\\things.obd"), 1);
  std::set<int32_t> sequences;
  int checked = 0;
  for (int32_t s = ini_find_section("OBJECT"); s > 0; s = ini_next_section("OBJECT", s)) {
    const char* seq = ini_get_value(s, "Sequence", 1);
    ASSERT_NE(seq, nullptr);
    if (std::isdigit(static_cast<unsigned char>(seq[0]))) sequences.insert(std::atoi(seq));
    const char* dirValue = ini_get_value(s, "Directory", 1);
    const std::string dir = dirValue ? std::string(dirValue) + "\\" : "";
    for (int32_t n = 1; const char* v = ini_get_value(s, "Sprite", n); ++n) {
      std::istringstream words(v);
      std::string word;
      words >> word;  // the animation's name
      while (words >> word) {
        if (word[0] == '#' || word[0] == '$' || word[0] == '@' || word[0] == '!' || word == "SCROVER") continue;
        int block = 1;
        while (!word.empty() && word.back() == '*') {
          word.pop_back();
          block = block == 1 ? 8 : block * 2;
        }
        // A block is the shapes that sort after the one named: ours end in
        // the direction's digit.
        std::string base = word;
        for (int k = 0; k < block; ++k) {
          std::string name = block == 1 ? base : base.substr(0, base.size() - 1) + std::to_string(k);
          EXPECT_TRUE(present("SHAPE\\" + dir + name + ".SHP")) << dir + name;
          ++checked;
        }
      }
    }
  }
  ini_close();
  EXPECT_GT(checked, 60);
  // The pointer's kinds.
  EXPECT_TRUE(sequences.count(2275));
  EXPECT_TRUE(sequences.count(2276));
  for (int k = 2285; k <= 2312; ++k) EXPECT_TRUE(sequences.count(k)) << k;
}

TEST_F(SampleFolder, ScriptModulesHoldTheFunctionsTheGameCalls) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> modules = {
      {"Script\\system.so", {"StoryInit", "Story500", "Loading", "systemAnnounce"}},
      {"Script\\990.so", {"stageEnterStage", "stageExitStage", "DefaultEvent001", "DefaultEvent002",
                           "object002Talk", "object003Talk"}},
      {"Script\\991.so", {"stageEnterStage", "stageExitStage", "DefaultEvent001", "DefaultEvent002"}},
  };
  for (const auto& [file, functions] : modules) {
    const std::string bytes = read(file);
    const auto d = soasm::disassemble(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(d.ok) << file << ": " << d.error;
    for (const auto& f : functions) EXPECT_NE(d.text.find(".func " + f + " "), std::string::npos) << file << " " << f;
  }
}

}  // namespace
