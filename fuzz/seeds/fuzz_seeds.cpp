// Writes the seed corpus of every fuzz target with our own data tools:
//   fuzz_seeds <folder>   makes <folder>/<target>/<seed> files.
// Seeds are small, sound files of each format plus a few of the damaged
// forms the tools can make, so the fuzzers start from deep inside each
// reader rather than at its first check.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/files/pak.h"
#include "engine/memory/memory.h"
#include "engine/platform/fs.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "engine/script/script_state.h"
#include "engine/script/script_thread.h"
#include "fuzz/support/party_world.h"
#include "fuzz/support/save_world.h"
#include "fuzz/support/sprite_world.h"
#include "fuzz/support/walk_world.h"
#include "game/accessors.h"
#include "game/map_object.h"
#include "game/path.h"
#include "game/world.h"
#include "fuzz/support/state_module.h"
#include "game/event_list.h"
#include "tools/recmake/recording.h"
#include "game/character.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/route.h"
#include "game/save_file.h"
#include "game/save_game.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "tools/avimake/avi_writer.h"
#include "tools/fontmake/fontmake.h"
#include "tools/jpgmake/jpgmake.h"
#include "tools/modelmake/modelmake.h"
#include "tools/pakpack/pakpack.h"
#include "tools/sfxmake/sfxmake.h"
#include "tools/settingmake/settingmake.h"
#include "tools/soasm/soasm.h"
#include "tools/stagemake/stagemake.h"
#include "tools/texmake/texmake.h"
#include "tools/shpmake/shpmake.h"
#include "tools/wavmake/wav_writer.h"
#include "tools/zbufmake/zbufmake.h"

namespace fs = std::filesystem;

namespace {

// Absolute, set once in main. Several functions below change the current folder while they still
// write seeds, and a relative root would then land inside their work folder.
fs::path g_root;
// Counted by seed and fail and turned into the exit status by main, so one bad format does not
// keep the others from being written.
int g_failures = 0;

// Makes the target's folder if needed and replaces a seed of the same name. A file that did not
// open is caught by the same test as a failed write, since writing to a failed stream leaves it
// failed.
void seed(const char* target, const std::string& name, const std::string& bytes) {
  fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", target, name.c_str());
    ++g_failures;
  }
}
// Copies the bytes by range, so zero bytes stay in, and hands them to the string form above.
void seed(const char* target, const std::string& name, const std::vector<uint8_t>& bytes) {
  seed(target, name, std::string(bytes.begin(), bytes.end()));
}
// Returns nothing, so that a seed function can write "return fail(...)" to report and leave in one
// statement.
void fail(const char* what, const std::string& error) {
  std::fprintf(stderr, "fuzz_seeds: %s: %s\n", what, error.c_str());
  ++g_failures;
}

// Three archives: ordinary members, no members, and names without a terminator. The first has
// names in mixed case, an empty member, and "a" twice with different contents, so a lookup by name
// has two candidates. A failed build leaves the function, and the archives after it are not
// written.
void pak_seeds() {
  std::vector<pakpack::Member> members = {
      {"SETTING\\SYSTEM.INI", "[System]\r\nWidth = 640\r\n"},
      {"shape\\hero\\walk01.shp", std::string(100, 'x')},
      {"Shape\\Hero\\Walk02.SHP", std::string(3, 'y')},
      {"EMPTY.DAT", ""},
      {"a", "1"},
      {"a", "duplicate"},
      {"SOUND\\\xA4\xA4\xA4\xE5.WAV", "Big5 name"},  // 中文
  };
  std::string bytes, error;
  if (!pakpack::build(members, pakpack::Options{}, &bytes, &error)) return fail("pak", error);
  seed("pak", "members.pak", bytes);
  if (!pakpack::build({}, pakpack::Options{}, &bytes, &error)) return fail("pak", error);
  seed("pak", "empty.pak", bytes);
  // Only this archive uses changed options: the first header word has all its bits set, and the
  // builder is told to accept names that have no terminator, which the forty-letter name is for.
  pakpack::Options odd;
  odd.allow_unterminated_names = true;
  odd.header_words[0] = 0xFFFFFFFF;
  if (!pakpack::build({{std::string(40, 'N'), "no terminator"}, {"B\\C", "x"}}, odd, &bytes, &error))
    return fail("pak", error);
  seed("pak", "unterminated.pak", bytes);
}

void ini_seeds() {
  // Covers a key without an equals sign, an empty value, Volume given twice (0x7F, then -3) and a
  // [System] section that is opened again with another Width.
  seed("ini", "plain.ini",
       "; settings\r\n[System]\r\nWidth = 640\r\nHeight 480\r\nName = \xA8\x74\xB2\xCE\r\n"  // 系統
       "// comment\r\n[Sound]\r\nVolume=0x7F ; loud\r\nVolume=-3\r\nEmpty =\r\n[System]\r\nWidth=800\r\n");
  seed("ini", "lf.ini", "[a]\nk=1\nk=2\nk=3\n[b]\nx y z\n#define K 5\n");
  // The main part includes three files and three more parts follow. Hero's values are names, not
  // numbers: MAX_HP and START are defined in the second part, and ONE in the third.
  seed("ini", "include.ini",
       "#include common.h\r\n#include inc\\names.h\r\n#include global.h\r\n[Hero]\r\nHp = MAX_HP\r\nMp = "
       "START\r\nLevel = ONE\r\n\n#--\n#define MAX_HP 999\r\nSTART = 0x10\r\n\n#--\nONE 1\r\n#define TWO 2\n"
       "\n#--\n#define GLOBAL 4294967295\n");
  // Four separators in a row leave three empty parts, so the text that includes common.h and
  // defines DEEP is the fifth part. The value v in the first part depends on that definition.
  seed("ini", "nested.ini",
       "#include more.ini\n[S]\nv=DEEP\n\n#--\n\n#--\n\n#--\n\n#--\n#include common.h\nDEEP=7\n[inner]\nz=1\n");
}

// Each case is a set of encoder options stored by value, and the loop at the end encodes them all.
// A case that fails is reported and the loop goes on to the next.
void jpeg_seeds() {
  struct Case {
    const char* name;
    JpgMakeOptions options;
  };
  std::vector<Case> cases;
  cases.push_back({"gradient.jpg", {}});
  JpgMakeOptions o;
  o.width = 33;
  o.height = 17;
  o.pattern = JpgPattern::Checker;
  o.grayscale = true;
  o.comments = {"made for fuzzing"};
  cases.push_back({"gray.jpg", o});
  // Reset to the defaults before each new case; otherwise grayscale, the comment or the checker
  // pattern of the case before would carry over.
  o = JpgMakeOptions{};
  o.width = 24;
  o.height = 40;
  o.pattern = JpgPattern::Noise;
  o.progressive = true;
  o.app12 = {"Ducky"};
  cases.push_back({"progressive.jpg", o});
  o = JpgMakeOptions{};
  o.width = 700;
  o.height = 8;
  o.quality = 30;
  o.pattern = JpgPattern::Bars;
  cases.push_back({"wide.jpg", o});
  o = JpgMakeOptions{};
  o.cutAt = 300;
  cases.push_back({"cut.jpg", o});
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    if (!jpgmake_encode(c.options, out, &error)) fail(c.name, error);
    else seed("jpeg", c.name, out);
  }
}

void stage_seeds() {
  // A .MAP file and an object file, split at "\n#--\n" as stage_fuzz reads them.
  struct Case {
    const char* name;
    std::string map, objs;
  };
  // The header promises 12 by 8 cells, so each of the four layers below must give 8 rows of
  // exactly 12 cells. Keep the row strings at 12 characters, or 12 hex pairs for the flags, when
  // changing them.
  std::string yard = "map 12 8 16\nlevels\n";
  for (int r = 0; r < 8; ++r) yard += r == 0 || r == 7 ? "############\n" : "#..123~....#\n";
  yard += "regions\n";
  for (int r = 0; r < 8; ++r) yard += r == 3 ? ".1111..222..\n" : "............\n";
  yard += "markers\n";
  for (int r = 0; r < 8; ++r) yard += r == 2 ? "..7....3....\n" : "............\n";
  yard += "flags hex\n";
  for (int r = 0; r < 8; ++r) yard += "00 80 01 10 20 40 08 7E 00 00 00 00\n";
  // Three event lists of different length: the first has one event, the second two, and the last
  // none.
  yard += "list 0 0\nevent 5 1 1 2 3 4 5\nlist 1 3\nevent 3 2 0 0 0 0 0\nevent 2 3 0 0 0 0 0\nlist 2 200\n";
  // Besides the full yard there is a 3 x 2 map whose two files both state an older version number,
  // and a map with 32 as its third header number and an object file that holds no objects.
  const Case cases[] = {
      {"yard", yard, "objs\nobject 1 20 10 0 2 5 7 treasure=3 mapflags=1\nobject 2 -5 127 4 7 0 0\n"},
      {"small_old", "map 3 2 16 version 0x200\nlevels\n1~#\n...\n", "objs version 0x100\nobject 1 1 1 0 0 0 1\n"},
      {"cells_32", "map 2 2 32\nlevels\n..\n.#\nlist 7 1\nevent 3 1 0 0 0 0 0\n", "objs\n"},
  };
  for (const Case& c : cases) {
    stagemake::MapData map;
    stagemake::ObjsData objs;
    std::string error;
    // The object text is parsed only if the map text was accepted, so error holds the message of
    // the first one that failed.
    if (!stagemake::parse_map(c.map, map, &error) || !stagemake::parse_objs(c.objs, objs, &error)) {
      fail(c.name, error);
      continue;
    }
    const std::vector<uint8_t> m = stagemake::write_map(map), o = stagemake::write_objs(objs);
    seed("stage", c.name, std::string(m.begin(), m.end()) + "\n#--\n" + std::string(o.begin(), o.end()));
  }
}

void zbuf_seeds() {
  struct Case {
    const char* name;
    uint32_t width, height, cell;
  };
  // The last number is the cell size. The sizes are chosen around it: 16 x 16 is exactly one cell,
  // 700 is not a multiple of 32, a width of 8 is far less than 256, and the last case has cells of
  // one pixel.
  const Case cases[] = {{"small.zbf", 16, 16, 16}, {"wide.zbf", 700, 64, 32}, {"tall.zbf", 8, 1024, 256},
                        {"cells.zbf", 40, 48, 1}};
  for (const Case& c : cases) {
    // Widened before multiplying, so the product is computed as size_t and not in 32 bits.
    std::vector<uint16_t> depth(size_t{c.width} * c.height);
    // Integer division makes flat steps 5 rows high and 7 columns wide. The largest value is in
    // the tall case: row 1023 gives 204 * 300 = 61200, plus 1 for column 7, which still fits in 16
    // bits.
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) depth[size_t{y} * c.width + x] = static_cast<uint16_t>((y / 5) * 300 + (x / 7));
    std::vector<uint8_t> out;
    std::string error;
    if (!zbufmake_encode(depth, c.width, c.height, c.cell, out, &error)) fail(c.name, error);
    else seed("zbuf", c.name, out);
  }
}

// Assembles three modules from source text. Together they cover calls, strings and floats, loops
// and threads, and case jumps with indexed variables. A source the assembler refuses is reported
// and the others are still written.
void script_seeds() {
  // In calls.so main passes 3 and 4 to add, which returns 7, and floats pushes 0 right before
  // divi. In loops.so loop goes round while variable 1 is below 3, forever never leaves its jump,
  // and natives calls 16 and 17, the two numbers script_fuzz registers as waiting natives. In
  // cases.so pick answers 10 for 1 and 9 for a value with no case.
  const std::pair<const char*, const char*> sources[] = {
      {"calls.so",
       ".vars 4\n.string \"hello\"\n.string \"\xA4\xA4\"\n"  // 中
       ".func main 0\n reserve 1\n push 3\n push 4\n call add\n stl 1\n pushs \"hello\"\n push 2\n"
       " native 1, 2, 3\n stm 1\n ldl 1\n itos\n pushs \"x\"\n concat\n pop\n retv 0\n"
       ".func add 2\n ldl -3\n ldl -2\n addi\n retv 2\n"
       ".func floats 1\n pushf 1.5\n ldl -2\n itof\n divf\n ftoi\n push 0\n divi\n retv 1\n"},
      {"loops.so",
       ".vars 2\n.func loop 0\ntop: incm 1\n push 1\n sleep\n ldm 1\n push 3\n lti\n jnz top\n retv 0\n"
       ".func forever 0\nspin: jmp spin\n"
       ".func spawner 0\n pushs \"loop\"\n push 1\n push 2\n push 3\n push 4\n spawn\n pushs \"loop\"\n waitfn\n"
       " pushs \"loop\"\n running\n retv 0\n"
       ".func natives 0\n push 5\n native 16, 1, 0\n pushs \"loop\"\n native 17, 1, 0\n retv 0\n"},
      {"cases.so",
       ".vars 3\n.func pick 1\n ldl -2\n case 1, one\n case 2, two\n pop\n push 9\n retv 1\n"
       "one: push 10\n retv 1\ntwo: pushs \"two\"\n stoi\n retv 1\n"
       ".func strings 0\n pushs \"a\"\n pushs \"b\"\n lts\n pushs \"a\"\n pushs \"a\"\n eqs\n land\n retv 0\n"
       ".func index 0\n push 1\n ldmx 0\n push 2\n stmx 0\n push 7\n push 2\n shl\n push 1\n sar\n retv 0\n"},
  };
  for (const auto& [name, source] : sources) {
    soasm::AsmResult r = soasm::assemble(source);
    if (!r.ok) fail(name, r.error);
    else seed("script", name, r.image);
  }
}

// Every spec starts as a copy of an earlier one and changes only what its seed is about, so a
// change to spec or mono8 also reaches the seeds derived from it.
void wav_seeds() {
  wavmake::WavSpec spec;
  seed("wav", "stereo16.wav", wavmake::build_wav(spec, wavmake::make_ramp(spec, 300)));
  wavmake::WavSpec mono8;
  mono8.channels = 1;
  mono8.bits = 8;
  mono8.rate = 11025;
  mono8.fmtSize = 18;
  seed("wav", "mono8.wav", wavmake::build_wav(mono8, wavmake::make_tone(mono8, 257, 440, 0.5)));
  // Extra chunks before, between and after the two required ones. RIFF pads chunks to an even
  // length, so the bodies of 3 and 1 bytes make a reader's step to the next chunk matter.
  wavmake::WavSpec odd = spec;
  odd.beforeFmt = {{"LIST", "abc"}};
  odd.betweenFmtAndData = {{"fact", "1234"}, {"junk", "x"}};
  odd.afterData = {{"cue ", "12345678"}};
  seed("wav", "chunks.wav", wavmake::build_wav(odd, wavmake::make_ramp(odd, 41)));
  wavmake::WavSpec lying = spec;
  // The header claims about 2 GB of samples while only a short ramp is given, so a reader that
  // trusts the field would run past the end of the file.
  lying.dataSizeField = 0x7FFFFFFF;
  seed("wav", "data-size-lies.wav", wavmake::build_wav(lying, wavmake::make_ramp(lying, 16)));
  wavmake::WavSpec old = mono8;
  // A format chunk of 14 bytes stops before the bits-per-sample field, which takes up bytes 14 and
  // 15 of the usual 16.
  old.fmtSize = 14;
  seed("wav", "old-format.wav", wavmake::build_wav(old, wavmake::make_ramp(old, 30)));
  wavmake::WavSpec extended = spec;
  extended.fmtSize = 22;
  extended.extra = "ab";
  seed("wav", "extended.wav", wavmake::build_wav(extended, wavmake::make_ramp(extended, 9)));
}

void shp_seeds() {
  shpmake::Picture p;
  p.width = 5;
  p.height = 4;
  const uint16_t k = 0xF81F;
  // Five pixels a row, arranged around k: the first row has it at both ends, the second is nothing
  // but k, the third has it in the middle only, and the last has none.
  p.pixels = {k, 0xFFFF, 0xF800, 0x07E0, k, k, k, k, k, k, 0x001F, 0x8410, k, 0x4208, 0xFFE0,
              0x0001, 0x0020, 0x0800, 0x7BEF, 0xC618};
  std::vector<uint8_t> small = shpmake::write_shp(p, k, 2, 3);
  seed("shp", "small.shp", small);
  shpmake::Picture big;
  big.width = 90;
  big.height = 70;
  // Pixels where x + y divides by 11 become k, which draws diagonals. The others reach at most 89
  // * 700 + 69 = 62369, so they fit in 16 bits and never equal k, which is 63519.
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.pixels.push_back((x + y) % 11 == 0 ? k : static_cast<uint16_t>(x * 700 + y));
  seed("shp", "big.shp", shpmake::write_shp(big, k, 45, 69));
  // One file for each kind of damage the tool lists, all made from the small shape and named after
  // the damage. A name the tool cannot turn back into a damage is passed over without counting as
  // a failure.
  for (const std::string& name : shpmake::damage_names()) {
    shpmake::Damage d;
    if (shpmake::damage_from_name(name, &d)) seed("shp", name + ".shp", shpmake::damage(small, d));
  }
}

// The shape names and the sounds A and B are those objdef_fuzz puts in place, while $Nope has no
// sound there. Chain is defined through Link before Link itself appears, and the second object
// takes its sequence, 5, from HERO.
void objdef_seeds() {
  seed("objdef", "things.obd",
       "[DEFINE]\r\nFLY = 0x10\r\nHERO = 5\r\nChain = Link\r\nLink = 0x20\r\n"
       "[OBJECT]\r\nSequence = 1\r\nDirectory = Hero\r\nFlags = FLY\r\n"
       "Sprite = Walk, Run00 Run01 Run02\r\nSprite = Once, Run00 Run01 SCROVER Run02\r\n"
       "Sprite = Timed, #4 Run00 Run01 #2 Run02\r\n"
       "Sprite = Items, $A @5 !Early Run00 $B @0x10 !OnStep Run01 $Nope\r\n"
       "Sprite = Blocks, Run00* Run01** Stand\r\n"
       "[OBJECT]\r\nSequence = HERO\r\nDirectory = Hero\r\nSprite = Stand, Stand\r\n");
}

// Builds one settings file from structures and adds a short one written by hand. Fields that are
// not set keep the defaults of their type.
void control_seeds() {
  settingmake::ControlIni ini;
  ini.includes = {"consts.h"};
  settingmake::Menu box;
  box.id = "13";
  box.range = {{200, 150, 460, 250}};
  box.back = 900;
  box.fill = {{255, 128, 0}};
  box.style = "MS_PLAIN, 0x8";
  settingmake::Control text;
  text.id = "1300";
  text.x2 = 240;
  text.y2 = 80;
  text.flags = "0x80000000";
  settingmake::Control item;
  item.id = "0x1F";
  item.text = "Go on";
  item.icon = 2;
  item.x1 = 10;
  item.y1 = 80;
  item.x2 = 40;
  item.y2 = 20;
  item.flags = "0x40000000";
  item.sound = "Menu1";
  item.action = "2";
  item.actionArg = 14;
  settingmake::Control bitmap;
  bitmap.bitmap = true;
  bitmap.id = "-1";
  // One Big5 character whose second byte is 0x40, the ASCII code of "@", so a reader that goes
  // byte by byte can take half of it for a sign of its own.
  bitmap.text = "\xa4\x40";
  bitmap.x2 = 5;
  bitmap.y2 = 5;
  box.controls = {text, item, bitmap};
  // Copied after the controls are in place, so both menus hold the same three controls and differ
  // only in their id.
  settingmake::Menu ask = box;
  ask.id = "14";
  ini.menus = {box, ask};
  // Icon 2 is the one the item above asks for; keep the two numbers equal.
  ini.icons = {{2, 601, 602, 603, 604}};
  ini.lifeBars = {{1, 300, 301, 10, 20, {{1, 2, 3, 4}}}};
  settingmake::ScrollBar bar;
  bar.id = 3;
  bar.style = "1";
  bar.sound = "Accept";
  ini.scrollBars = {bar};
  // The part after the separator defines MS_PLAIN, the name used in the style of both menus.
  seed("control", "control.ini", settingmake::control_ini(ini) + "\n#--\nMS_PLAIN 0x1\r\n");
  // Lines end in LF alone here. The items differ in length, one value ends in @1, and 0xFFFFFFFFFF
  // needs 40 bits, more than a 32-bit number holds.
  seed("control", "lf.ini", "[MENU]\nID = 4\nRange = 0,0,50,50\nItem = 1,\"A\",0,0,0,5,5,0,0,0,@1\n"
                            "Item = 2,\"\",0,-1,0xFFFFFFFFFF,3,3\n[ICON]\nID = 1\nNormal = 5\n");
}

// Three linked messages and a hand-written file. The numbers 2, 3 and 1 used as links belong to
// messages that exist; the 0 of the option "Skipped" belongs to none.
void message_seeds() {
  settingmake::Message talk;
  talk.sequence = 1;
  talk.face = 1;
  talk.name = "\xa4\x40";
  talk.next = 2;
  // The doubled backslashes put a backslash and the letter n into the text, not a line feed. That
  // makes five lines, the last with a backslash that starts no line break.
  talk.text = "Line one\\nline \xa4\x40 two\\nthree\\nfour\\nfive, a lone \\ and more";
  talk.script = "Talk";
  settingmake::Message ask;
  ask.sequence = 2;
  ask.text = "Which?";
  ask.script = "Ask";
  ask.options = {{3, "Yes"}, {0, "Skipped"}, {1, "Again"}};
  settingmake::Message last;
  last.sequence = 3;
  last.end = 1;
  // Three hundred characters without a space or a break, so nothing in the text itself says where
  // to wrap it.
  last.text = std::string(300, 'x');
  seed("message", "message.ini", settingmake::message_ini({talk, ask, last}));
  // OptionNum says 9 but only one option follows, sequence 5 is used twice, and the last message
  // has no sequence at all.
  seed("message", "lf.ini", "[MSG]\nSequence = 5\nMsg = a\\nb\nOptionNum = 9\nOption1 = 5\nOptionMsg1 = \xa4\n"
                            "[MSG]\nSequence = 5\nEndMsg = 2\nScript =\n[MSG]\nMsg = none\n");
}

void font_seeds() {
  fontmake::Font wide;  // 16 x 16, 2 bytes a line
  for (int i = 0; i < 4; ++i) wide.glyphs.push_back(fontmake::id_glyph(i, 16, 16));
  fontmake::Index index;
  // Three Big5 codes lead to glyphs 1 to 3; glyph 0 is in the file, but no code leads to it.
  index.map = {{0xA440, 1}, {0xA441, 2}, {0xA442, 3}};
  fontmake::Font narrow;
  narrow.width = 8;
  narrow.bytes_per_line = 1;
  // All 128 narrow glyphs are present but only 16 pictures are used, so glyph 65 looks like glyph
  // 1.
  for (int i = 0; i < 128; ++i) narrow.glyphs.push_back(fontmake::id_glyph(i % 16, 8, 16));
  std::string w, x, n, error;
  if (!fontmake::build_glyphs(wide, &w, &error) || !fontmake::build_index(index, &x, &error) ||
      !fontmake::build_glyphs(narrow, &n, &error))
    return fail("font", error);
  // The length is given because the last byte is zero: built from the bare literal, the string
  // would stop after three bytes.
  const std::string metrics("\x0f\x0f\x02\x00", 4);
  // The four metric bytes stand directly before the wide glyphs, with no separator. The text at
  // the end mixes one-byte and two-byte characters and stops on 0xA4, a first byte whose second
  // never comes.
  seed("font", "big5.font", metrics + w + "#--#" + x + "#--#" + n + "#--#" + "AB \xA4\x40\xA4\x41\xA4\x42 z\xA4");  // 一乙丁
  // The same font with the index cut to 7 bytes and the narrow glyphs to 100, so codes and letters
  // in range can still point past what is there.
  seed("font", "short-index.font", metrics + w + "#--#" + x.substr(0, 7) + "#--#" + n.substr(0, 100) + "#--#" + "\xA4\x42\xF9\xFE!");
}

// A saved state of the state target's module with threads at work.
void state_seeds() {
  soasm::AsmResult a = soasm::assemble(fuzz::kStateModuleSource);
  if (!a.ok) return fail("state module", a.error);
  fs::path folder = g_root / "state-work";
  fs::create_directories(folder / "script");
  {
    // The braces close the stream, so the whole module is on disk before the loader opens it.
    std::ofstream out(folder / "script" / "state.so", std::ios::binary);
    out.write(reinterpret_cast<const char*>(a.image.data()), static_cast<std::streamsize>(a.image.size()));
  }
  fs::path back = fs::current_path();
  // The module is loaded by a relative name, so the work folder has to be the current one until
  // the script machine is shut down.
  fs::current_path(folder);
  scr_set_open_hook(file_open);
  scr_set_read_hook(file_read);
  scr_set_write_hook(file_write);
  scr_set_seek_hook(file_seek);
  scr_set_close_hook(file_close);
  scr_init();
  if (scr_load_module(fuzz::kStateModuleName) < 0) {
    fail("state module", "does not load");
  } else {
    scr_call_by_name(3, "main", {});
    scr_call_by_name(4, "waiter", {});
    // Three ticks let both started threads run before the state is taken, so the image holds
    // threads already at work.
    for (int i = 0; i < 3; ++i) scr_tick();
    std::string image;
    // Assigns instead of appending, which relies on the state arriving in one call; if it came in
    // pieces, only the last would be kept.
    scr_save_state([&image](const uint8_t* p, uint32_t n) { image.assign(reinterpret_cast<const char*>(p), n); });
    seed("state", "running.state", image);
    // With every thread gone, a second save gives the same module's state with nothing running.
    scr_kill_all_threads();
    scr_save_state([&image](const uint8_t* p, uint32_t n) { image.assign(reinterpret_cast<const char*>(p), n); });
    seed("state", "idle.state", image);
  }
  // Reached whether or not the module loaded. The old folder is made current again before the work
  // folder, which lies beside the seed folders, is deleted.
  scr_shutdown();
  fs::current_path(back);
  fs::remove_all(folder);
}

// Tiny movies: a few frames with and without sound, 5:5:5 stored frames,
// frames whose every pixel differs, and sound alone.
void avi_seeds() {
  avimake::AviSpec spec;
  spec.width = 16;
  spec.height = 12;
  spec.fps = 10;
  spec.frames = 4;
  spec.audioRate = 8000;
  struct Case {
    const char* name;
    avimake::AviSpec spec;
  };
  // The vector holds copies, so later changes to a spec do not reach a case already added, while
  // each new spec still inherits the size, rate and frame count of the one it copies.
  std::vector<Case> cases = {{"sound.avi", spec}};
  avimake::AviSpec silent = spec;
  silent.audio = false;
  cases.push_back({"silent.avi", silent});
  // Copied from silent, so it has no sound. Seven pixels of 16 bits are 14 bytes, and bitmap rows
  // are padded to a multiple of 4, so each stored row needs 2 bytes of filling.
  avimake::AviSpec rgb555 = silent;
  rgb555.bits = 16;
  rgb555.width = 7;
  rgb555.height = 5;
  cases.push_back({"rgb555.avi", rgb555});
  avimake::AviSpec patterned = spec;
  patterned.width = 19;
  patterned.height = 6;
  patterned.pattern = true;
  cases.push_back({"patterned.avi", patterned});
  avimake::AviSpec stereo = spec;
  stereo.video = false;
  stereo.channels = 2;
  stereo.audioMs = 150;
  cases.push_back({"sound-only.avi", stereo});
  for (const Case& c : cases) {
    std::string bytes = avimake::build_avi(c.spec);
    // The writer reports a spec it cannot use by returning no bytes.
    if (bytes.empty()) fail(c.name, "unusable movie spec");
    else {
      seed("avi", c.name, bytes);
      // The players take the same movies.
      seed("movie_player", c.name, bytes);
    }
  }
}

// Setting files of every data table, written as our tools write them (CR LF),
// each with a roles block of a save after the separator.
void tables_seeds() {
  auto lines = [](std::initializer_list<const char*> ls) {
    std::string out;
    for (const char* l : ls) out += std::string(l) + "\r\n";
    return out;
  };
  // Builds 16 zero bytes, a count, and then two words for each pair, all words low byte first. An
  // empty list gives 20 bytes; the two pairs used for world.ini give 16 + 4 + 2 * 8 = 36.
  auto roles_block = [](std::initializer_list<std::pair<int32_t, int32_t>> pairs) {
    std::string b(16, '\0');
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(static_cast<uint32_t>(pairs.size()));
    for (auto [seq, msg] : pairs) {
      put(static_cast<uint32_t>(seq));
      put(static_cast<uint32_t>(msg));
    }
    return b;
  };
  const std::string sep = "\n#--\n";
  // TotalMixed says 2 but three Mixed lines follow, so the count and the lines disagree. The roles
  // block after it is valid and empty.
  seed("tables", "combat.ini",
       lines({"[MONSTER]", "Sequence = 0", "Name = Slime", "Level = 3", "HP = 500", "ATT01 = 2", "Status10 = 1",
              "Boss = 1", "[WEAPON]", "Sequence = 12", "Name = Sword", "Special = 1", "[THING]", "Sequence = 1",
              "Pos = 0x60", "STATUS01 = 4", "[MAGIC]", "Sequence = 1", "Attrib = 0x3", "TotalMixed = 2",
              "Mixed = 1", "Mixed = 2", "Mixed = 3"}) +
           sep + roles_block({}));
  // The first store's lines separate their numbers with a space, a comma and a tab, and write them
  // in decimal, hex and with a leading zero. The second store claims 40 items and lists one.
  seed("tables", "items.ini",
       lines({"[ITEM]", "Sequence = 1", "Name = Herb", "Sell = 5", "Time = 2", "[MAGICBALL]", "Sequence = 1",
              "Level1 = 10", "[MAGICBOOK]", "Sequence = 1", "Write = 3", "[TREASURE]", "Sequence = 1",
              "Item = -1", "Number1 = 2", "[STORE]", "Sequence = 1", "TOTALITEM = 3", "ITEM = 1 12",
              "ITEM = 3,0x1", "ITEM = 2\t010", "[STORE]", "Sequence = 2", "TOTALITEM = 40", "ITEM = 5"}));
  // String 9 lies above Max = 3, and the level lines carry three and eight numbers. In the block,
  // role 1 gets message 11 where the settings say 10, and role 77 has no settings section.
  seed("tables", "world.ini",
       lines({"[MONSTER]", "Sequence = 1", "Level = 9", "[GROUP]", "Sequence = 1", "Rate = 10", "Mob1 = 1",
              "Pos1 = 1 2 0x3 04 5", "[AREA]", "Sequence = 1", "Group = 1", "Group = 0", "Group = 1",
              "Music = Track02.wav", "[LEVEL]", "Player = 0", "Level00 = 0 10 5", "Level99 = 1,2,3,4,5,6,7,8",
              "[FIXMESSAGE]", "Event = 3", "Role = 1", "Message = 20", "[MISC]", "Max = 3",
              "String = 0 Hello\x1eWorld", "String = 2 Bye", "String = 9 Far", "[ROLE]", "Sequence = 1",
              "Name = Elder", "Face = Elder", "Message = 10"}) +
           sep + roles_block({{1, 11}, {77, 5}}));
}

// Map sprite-list blocks saved by the list itself over the target's own
// definitions, each followed by a route block.
void sprite_seeds() {
  // Builds a small game folder, makes it current, and starts the pools, the display list and the
  // sprite definitions over it. Sprites are then created in a real list, so the list's own Save
  // decides the format of the seeds.
  fs::path work = g_root / ".sprite-world";
  fs::path back = fs::current_path();
  fs::create_directories(work / "setting");
  {
    std::ofstream t(work / "setting" / "things.obd", std::ios::binary);
    t << fuzz::sprite_things();
    std::vector<uint8_t> shp = fuzz::sprite_shape();
    // Taken by value because the name is changed: the game's backslashes become slashes, so that
    // the host file system sees folders and not one long file name.
    for (std::string name : fuzz::sprite_shape_names()) {
      for (char& c : name)
        if (c == '\\') c = '/';
      fs::create_directories((work / name).parent_path());
      std::ofstream o(work / name, std::ios::binary);
      o.write(reinterpret_cast<const char*>(shp.data()), static_cast<std::streamsize>(shp.size()));
    }
  }
  fs::current_path(work);
  mem_pools_init(1 << 20, 1 << 16);
  dlist_init(DL_FORMAT_565, 1 << 16);
  fuzz::sprite_world_begin();
  CStage stage;
  stage.m_mapHeight = 960;
  SetCurrentMap(&stage);
  CSpriteList list, screen;
  list.Init();
  screen.Init();
  SetSpriteLists(&list, &screen);

  ObjDataRecord od{};
  od.classId = kRouteClassWithPoints;
  std::strcpy(od.name, "Patrol");
  ParseObjDataPaseo("0 1 2 3 4 5 6 7", &od);
  CRoute* route = CRoute::CreateFromRecord(4, od);
  // Only the saved bytes of the route are needed. They are complete once Finish has run, and the
  // route itself is deleted right after; every sprite seed then ends with these same bytes.
  std::vector<uint8_t> routeBytes;
  {
    CSaveFile f;
    f.CreateInMemory(&routeBytes);
    route->Save(f);
    f.Finish();
  }
  delete route;

  // Holds the list by reference, so each call writes the list as it is at that moment. That is why
  // empty.list is saved before the first Create.
  auto save = [&](const std::string& name) {
    std::vector<uint8_t> bytes;
    CSaveFile f;
    f.CreateInMemory(&bytes);
    list.Save(f);
    f.Finish();
    std::string text(bytes.begin(), bytes.end());
    seed("sprite", name, text + "\n#--\n" + std::string(routeBytes.begin(), routeBytes.end()));
  };
  save("empty.list");
  // Positions are shifted left by 16, leaving the low 16 bits for fractions: 100 becomes 6553600.
  // The handle of this first sprite is passed to the next two, so it has to exist before them.
  CSprite* a = list.Create(&stage, 0, 100 << 16, 200 << 16, 0, 1);
  list.Create(&stage, a->m_handle, 10 << 16, 20 << 16, 3 << 16, 17);
  list.Create(&stage, a->m_handle, 0, 0, 0, 18)->SetFixedShape("Fx\\Glow");
  list.Create(&stage, 0, 0, 0, 0, 21)->m_effectKind = SPR_EFFECT_FADE_OUT;
  list.Create(&stage, 0, 0, 0, 0, 27)->m_flags |= SPR_AIRBORNE;
  list.Create(&stage, 0, 0, 0, 0, 11);
  CSprite* turning = list.Create(&stage, 0, 0, 0, 0, 1);
  turning->SetAction("Dir");
  // The same scale as the positions: 0x500000 is 80 shifted left by 16.
  turning->m_facing = 0x500000;
  list.Create(&stage, 0, 0, 0, 0, 1)->SetAction("Zero");
  save("mixed.list");

  // The lists are emptied while the definitions and pools still exist, then the global pointers to
  // these local objects are cleared, and only then is the world taken down.
  list.Clear();
  screen.Clear();
  SetSpriteLists(nullptr, nullptr);
  SetCurrentMap(nullptr);
  fuzz::sprite_world_end();
  dlist_shutdown();
  mem_pools_free();
  fs::current_path(back);
  fs::remove_all(work);
}

// Walkers saved mid-walk by the list itself over the sprite world's
// definitions and the walk map, a path block and a world block.
void walk_seeds() {
  // Set up like the sprite seeds, plus a map file and the path pools, which have to be ready
  // before a walker is told to walk.
  fs::path work = g_root / ".walk-world";
  fs::path back = fs::current_path();
  fs::create_directories(work / "setting");
  {
    std::ofstream t(work / "setting" / "things.obd", std::ios::binary);
    t << fuzz::sprite_things();
    std::vector<uint8_t> shp = fuzz::sprite_shape();
    for (std::string name : fuzz::sprite_shape_names()) {
      for (char& c : name)
        if (c == '\\') c = '/';
      fs::create_directories((work / name).parent_path());
      std::ofstream o(work / name, std::ios::binary);
      o.write(reinterpret_cast<const char*>(shp.data()), static_cast<std::streamsize>(shp.size()));
    }
    std::vector<uint8_t> map = fuzz::walk_map();
    std::ofstream m(work / "walk.map", std::ios::binary);
    m.write(reinterpret_cast<const char*>(map.data()), static_cast<std::streamsize>(map.size()));
  }
  fs::current_path(work);
  mem_pools_init(1 << 20, 1 << 16);
  dlist_init(DL_FORMAT_565, 1 << 16);
  PathPoolsInit();
  fuzz::sprite_world_begin();
  CStage stage;
  // 384 by 256, which contains the starting points of all the walkers as well as the point (330,
  // 60) that one of them is sent to.
  stage.m_mapWidth = 24 * 16;
  stage.m_mapHeight = 16 * 16;
  stage.ReadMap("walk.map");
  stage.ReadMapEvents("walk.map");
  SetCurrentMap(&stage);
  CSpriteList list, screen;
  list.Init();
  screen.Init();
  SetSpriteLists(&list, &screen);
  // A generic lambda, so the sprite list, the path and the world can share it; all it asks of them
  // is a Save that takes a CSaveFile.
  auto bytes_of = [](auto& thing) {
    std::vector<uint8_t> bytes;
    CSaveFile f;
    f.CreateInMemory(&bytes);
    thing.Save(f);
    f.Finish();
    return std::string(bytes.begin(), bytes.end());
  };
  CAStarPath path(0);
  path.AddPoint(200, 40);
  path.AddPoint(50, 60);
  const std::string pathBytes = bytes_of(path);
  CWorld world;
  world.NewGame();
  world.SetFlag(235, true);
  world.SetVehicle(1, 12, 100 << 16, 50 << 16, 0x400000);
  const std::string worldBytes = bytes_of(world);
  const std::string sep = "\n#--\n";
  // The parts come in a fixed order: list, path, world. Both walk seeds carry the same path and
  // world bytes and differ only in the list.
  seed("walk", "empty.list", bytes_of(list) + sep + pathBytes + sep + worldBytes);
  CMapObject* a = AsMapObject(list.Create(&stage, 0, 40 << 16, 40 << 16, 0, 12));
  CMapObject* b = AsMapObject(list.Create(&stage, 0, 300 << 16, 200 << 16, 0, 23));
  list.Create(&stage, 0, 60 << 16, 100 << 16, 0, 1);
  // The conversion to a map object can give null, so the walk is set up only when both are there;
  // the list is saved either way.
  if (a && b) {
    a->WalkTo(330, 60);
    ClearPathSearchFlag();
    b->WalkToAndTalk(a->m_handle);
    // Eight updates get the walkers moving before the list is saved. The search flag is cleared
    // ahead of each update, as it is between the two walk orders above.
    for (int i = 0; i < 8; ++i) {
      ClearPathSearchFlag();
      list.UpdateAll(nullptr);
    }
  }
  seed("walk", "walking.list", bytes_of(list) + sep + pathBytes + sep + worldBytes);

  list.Clear();
  screen.Clear();
  SetSpriteLists(nullptr, nullptr);
  SetCurrentMap(nullptr);
  fuzz::sprite_world_end();
  PathPoolsShutdown();
  dlist_shutdown();
  mem_pools_free();
  fs::current_path(back);
  fs::remove_all(work);
}

// Event blocks as a .MAP file carries them.
void event_seeds() {
  // Appends a 32-bit number low byte first. The cast to unsigned keeps the shifts well defined for
  // negative values too.
  auto word = [](std::string& s, int32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  };
  std::string empty;
  word(empty, 0);
  seed("event", "empty.events", empty);
  std::string lists;
  word(lists, 3);
  // The third number of each head is how many events follow it. Two heads share the first number,
  // 7, and differ in the second.
  const int32_t heads[3][3] = {{0, 0, 2}, {7, 3, 3}, {7, 4, 1}};
  for (const auto& h : heads) {
    for (int32_t v : h) word(lists, v);
    // Each event is seven words, its first alternating between 2 and 3. With 2, 3 and 1 events the
    // file has 1 + 17 + 24 + 10 = 52 words, or 208 bytes.
    for (int32_t r = 0; r < h[2]; ++r)
      for (int32_t v : {r % 2 ? 3 : 2, 10 + r, 1, 2, 3, 4, 5}) word(lists, v);
  }
  seed("event", "lists.events", lists);
}

}  // namespace

// Appends different member sets to one minimal ELF image: nested folders, members the tool spoils
// on purpose, names that lead out of the target folder, and nothing at all. A set the builder
// refuses ends the function, so the seeds after it are missing.
void sfx_seeds() {
  using sfxmake::Kind;
  std::string image = sfxmake::minimal_elf_image(), bytes, error;
  struct Seed {
    const char* name;
    std::string program;
    std::vector<sfxmake::Member> members;
    sfxmake::Options options;
  } seeds[] = {
      {"update.sfx", "svpatch",
       {{"svpatch", std::string(300, 'p')}, {"UPDATE.PAK", std::string(2000, 'u')}, {"a/", "", Kind::Directory},
        {"a/b/c.txt", "nested"}},
       {}},
      {"damaged.sfx", "x",
       {{"x", "program"}, {"lzma.bin", "data", Kind::Unsupported}, {"crc.bin", "data", Kind::BadCrc},
        {"short.bin", "data", Kind::Short}},
       {}},
      {"hostile.sfx", "x", {{"../up", "x"}, {"/abs", "x"}, {"a\\b", "x"}, {"link", "/etc", Kind::Link}}, {}},
      {"size-off.sfx", "x", {{"x", "program"}}, {1, false}},
      {"empty.sfx", "", {}, {}},
  };
  for (const Seed& s : seeds) {
    if (!sfxmake::build(image, s.program, s.members, s.options, &bytes, &error)) return fail("sfx", error);
    seed("sfx", s.name, bytes);
  }
  // The program image alone, with nothing appended, for the case where no archive is found.
  seed("sfx", "bare.elf", image);
}

// Player settings files over the target's tables, each with a party block
// the party itself saved: as read, and after play moved things about.
void party_seeds() {
  fs::path work = g_root / ".party-world";
  fs::path back = fs::current_path();
  fs::create_directories(work / "setting");
  fs::current_path(work);
  {
    // Declared before the party and in the same block, so the tables outlive the party that uses
    // them, and both are gone before the folder is deleted.
    fuzz::PartyTables tables;
    {
      // The inner braces close the settings file before the party reads it.
      std::ofstream f(work / "setting" / "player.ini", std::ios::binary);
      f << fuzz::party_settings();
    }
    CPlayerData party("setting\\player.ini");
    // Saves the party as it stands at each call, so the first use records it as read and the
    // second after the changes below.
    auto block = [&party] {
      std::vector<uint8_t> bytes;
      CSaveFile f;
      f.CreateInMemory(&bytes);
      party.Save(f);
      f.Finish();
      return std::string(bytes.begin(), bytes.end());
    };
    const std::string sep = "\n#--\n";
    seed("party", "settings.ini", fuzz::party_settings());
    seed("party", "as-read.ini", fuzz::party_settings() + sep + block());
    party.SortItems(4);
    party.Join(2);
    party.Join(4);
    party.SetFlagBit(42);
    party.SetMagicLearned(6);
    party.GetCharacter(0)->UnequipItem(0x10001);
    if (CCharacter* c = party.GetCharacter(1)) c->SetMagicBook(new CMagicBook(9, 0x50001, 4));
    // The settings here hold nothing but the gold, so the characters, books and order of the
    // played party can come only from the block.
    seed("party", "played.ini", std::string("[PLAYERDATA]\r\nGold = 1\r\n") + sep + block());
  }
  fs::current_path(back);
  fs::remove_all(work);
}

// Real saves, written by SaveGame in the small game the save target runs
// (without their picture, as the target takes them): as it started, after
// some play, and cut inside its blocks.
void save_seeds() {
  fs::path work = g_root / ".save-world";
  fs::path back = fs::current_path();
  std::string error;
  // Leaving at once is fine here, because the current folder has not been changed yet.
  if (!fuzz::make_save_world(work, &error)) return fail("save world", error);
  fs::current_path(work);
  {
    // The game lives in its own block so that it is destroyed while its folder is still current
    // and still exists.
    std::unique_ptr<CGameWnd> game = fuzz::start_save_world((work / "seeds.reg").string(), &error);
    // Reads a slot back through the game's own path rules, since the name has backslashes. The
    // name has one digit after SV0, so it works for slots 0 to 9.
    auto slot = [](int32_t n) {
      const std::string name = "Saves\\SV0" + std::to_string(n) + ".SAV";
      std::ifstream in(os_resolve_path(name.c_str()), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    if (!game) {
      fail("save world", error);
    } else if (!SaveGame(1)) {
      fail("start.sav", "SaveGame failed");
    } else {
      auto bare = [](const std::string& save) {
        return fuzz::save_without_picture(save, kSaveHeaderSize, kSaveThumbBytes);
      };
      const std::string start = bare(slot(1));
      seed("save", "start.sav", start);
      // Keeps the header and half of what follows: with 1000 bytes of blocks, 500 stay. The header
      // is therefore whole and loading gets as far as the blocks before the data ends.
      seed("save", "cut.sav", start.substr(0, kSaveHeaderSize + (start.size() - kSaveHeaderSize) / 2));
      // Ninety updates separate the two saves, so played.sav comes from a game that has moved on
      // from its start.
      for (int i = 0; i < 90; ++i) g_gamePlayProcess->Update();
      if (SaveGame(2)) seed("save", "played.sav", bare(slot(2)));
      else fail("played.sav", "SaveGame failed");
    }
  }
  fs::current_path(back);
  fs::remove_all(work);
}

// Input recordings: a script of every kind of step, and its records.
void recording_seeds() {
  const std::string script = "wait 2\nclick 100 200\nrclick cell 3 4\nmove 5 6\nkey esc\nkey a\ntype x\nmark m\n";
  seed("recording", "steps.txt", script);
  recmake::Recording r;
  std::string error;
  if (!recmake::parse_script(script, &r, &error)) fail("recording script", error);
  seed("recording", "steps.rec", recmake::to_bytes(r));
}

std::string as_string(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Battle textures, masks and pictures: an image and, after the separator,
// its transparency file, in both formats, odd widths among them.
void texture_seeds() {
  const std::string sep = "\n#--\n";
  texmake::Image image = texmake::make_pattern(texmake::Pattern::Gradient, 5, 3);
  // The alpha plane has to be the same 5 by 3 as the image; transparency_of then turns it into the
  // separate file used by the pairs below.
  image.alpha = texmake::make_plane(texmake::Pattern::Ramp, 5, 3);
  const std::string grey = as_string(texmake::write_bmp(texmake::transparency_of(image)));
  seed("texture", "plain.bmp", texmake::write_bmp(image));
  seed("texture", "pair.bmp", as_string(texmake::write_bmp(image)) + sep + grey);
  seed("texture", "alpha32.tga",
       as_string(texmake::write_tga(image, 32)) + sep + as_string(texmake::write_tga(texmake::transparency_of(image), 24)));
  auto sixteen = texmake::write_tga(texmake::make_pattern(texmake::Pattern::Bars, 8, 2), 24);
  // Byte 16 of a TGA header is the pixel depth. It now says 16 while the pixels are still those
  // written for 24 bits, so the header and the amount of data no longer agree.
  sixteen[16] = 16;
  seed("texture", "other-size.tga", sixteen);
  const auto cut = texmake::write_bmp(texmake::make_pattern(texmake::Pattern::Checker, 7, 4));
  // The header is untouched and the last five bytes are missing, so the file ends inside its pixel
  // data.
  seed("texture", "cut.bmp", std::vector<uint8_t>(cut.begin(), cut.end() - 5));

  seed("mask", "picture-and-mask.bmp", as_string(texmake::write_bmp(image)) + sep + grey);
  seed("mask", "picture32.tga", as_string(texmake::write_tga(image, 32)) + sep + grey);
  seed("mask", "width5.bmp", texmake::write_bmp(texmake::make_pattern(texmake::Pattern::Ramp, 5, 2)));
}

void model_seeds() {
  const std::string sep = "\n#--\n";
  // The last number of each face picks one of the three materials, 0 to 2. Both frames list the
  // same four vertices in the same order, as the faces refer to them by number.
  const char* text =
      "material double texture=T.tga\n"
      "material texture=T.bmp alpha=T.bmp\n"
      "material alpha=T.tga\n"
      "face 0 1 2 0\nface 0 2 3 1\nface 1 3 2 2\n"
      "frame\n"
      "v -50 0 0 0 0 0 0 -1\nv 50 0 0 1 0 0 0 -1\nv 50 80 0 1 1 0 0 -1\nv -50 80 0 0 1 0 0 -1\n"
      "frame\n"
      "v -60 0 0 0 0 0 0 -1\nv 60 0 0 1 0 0 0 -1\nv 60 90 0 1 1 0 0 -1\nv -60 90 0 0 1 0 0 -1\n"
      "action Walk loop 0:0 1:30\n"
      "action Hit once 1:0 0:12\n";
  modelmake::Model model;
  std::string error;
  if (!modelmake::parse_text(text, &model, &error)) {
    fail("model seed", error);
    return;
  }
  const std::string bytes = as_string(modelmake::write_model(model));
  const std::string texture = as_string(texmake::write_tga(texmake::make_pattern(texmake::Pattern::Checker, 8, 8), 24));
  seed("model", "textured.mdl", bytes + sep + texture);
  seed("model", "plain.mdl", bytes);
  // Three bytes short, so that reading fails only at the very end of the model.
  seed("model", "cut.mdl", bytes.substr(0, bytes.size() - 3));
  // The faces still name materials 0 to 2 after the list is emptied, so every one of those numbers
  // now points at nothing.
  model.materials.clear();
  seed("model", "no-materials.mdl", modelmake::write_model(model));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  // Has to come before the first seed function, as some of them change the current folder while
  // they work.
  g_root = fs::absolute(argv[1]);
  pak_seeds();
  ini_seeds();
  jpeg_seeds();
  zbuf_seeds();
  stage_seeds();
  script_seeds();
  wav_seeds();
  shp_seeds();
  objdef_seeds();
  state_seeds();
  font_seeds();
  avi_seeds();
  sfx_seeds();
  tables_seeds();
  sprite_seeds();
  walk_seeds();
  event_seeds();
  control_seeds();
  message_seeds();
  party_seeds();
  save_seeds();
  recording_seeds();
  texture_seeds();
  model_seeds();
  // 0 if everything was written and 1 if any seed failed; 2 above is kept for wrong usage.
  return g_failures == 0 ? 0 : 1;
}
