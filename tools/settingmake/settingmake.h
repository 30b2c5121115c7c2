// Writes the interface's setting files for tests and the sample game:
// "setting\control.ini" (MENU, ICON, LIFEBAR and SCROLLBAR sections),
// "setting\strings.ini" (section MISC) and "setting\message.ini" (MSG
// sections). Text is written as given (Big5 bytes); lines end with CR LF.
// from_source turns a readable UTF-8 source of one of the files into the
// file itself.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace settingmake {

using Rgb = std::array<int, 3>;

// One Item (with an ICON set) or Bitmap (without). Spaces in the text are
// written as byte 30, since the reader splits tokens at blanks.
struct Control {
  bool bitmap = false;
  std::string id = "0";  // any control-number text: "801", "0x321", "-1"
  std::string text;
  int icon = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int textX = 0, textY = 0;
  std::string flags = "0";
  std::string sound;   // a sound name, written as $name
  std::string action;  // an action word, written as @word
  std::optional<int> actionArg;
  std::string raw;     // when set, the whole value as it stands
};

struct Menu {
  std::string id;  // a number or a defined name
  std::optional<std::array<int, 4>> range;
  std::optional<int> back;
  std::optional<Rgb> fill;
  std::optional<int> font;
  std::optional<Rgb> normal, focus, down, disable;
  std::string style;  // flag words as written; none when empty
  std::vector<Control> controls;
  std::vector<std::string> extraLines;  // written at the end of the section
};

struct Icon {
  int id = 0;
  int normal = 0, focus = 0, down = 0, disable = 0;
};

struct LifeBar {
  int id = 0;
  int fore = 0, back = 0;
  int posX = 0, posY = 0;
  std::array<int, 4> backOff{};
};

struct ScrollBar {
  int id = 0;
  std::string style;
  std::array<int, 4> range{};
  std::array<int, 3> back{}, up{}, down{};
  std::array<int, 5> thumb{};
  std::string sound;  // none when empty
};

struct ControlIni {
  std::vector<std::string> includes;          // "#include name" lines
  std::vector<std::string> defines;           // "#define NAME VALUE" lines
  std::vector<Menu> menus;
  std::vector<Icon> icons;
  std::vector<LifeBar> lifeBars;
  std::vector<ScrollBar> scrollBars;
};

std::string control_value(const Control& c);
std::string control_ini(const ControlIni& ini);

// Section MISC: Max, then one String line per text (blanks as byte 30).
std::string strings_ini(int max, const std::map<int, std::string>& texts);

struct MessageOptionSpec {
  int message = 0;
  std::string text;
};

struct Message {
  int sequence = 0;
  std::optional<int> face;
  std::string name;
  std::optional<int> next;
  std::optional<int> end;
  std::string text;
  std::string script;
  std::vector<MessageOptionSpec> options;  // OptionNum is their count
};

std::string message_ini(const std::vector<Message>& messages);

enum class Kind { CONTROL, STRINGS, MESSAGE };

// A readable UTF-8 source made into the file: its text in Big5 and CR LF.
// control: the file's own lines; inside double quotes blanks become byte 30.
// strings: "Max N" and "N text" lines (the text may hold blanks); '#' lines
//   are comments.
// message: the file's own lines.
// False, with the reason, on a strings line that is neither.
bool from_source(Kind kind, const std::string& utf8, std::string* out, std::string* error);

bool write_file(const std::string& path, const std::string& bytes);

}  // namespace settingmake
