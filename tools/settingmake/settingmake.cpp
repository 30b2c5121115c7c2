/*
 * Produces interface setting files in Big5 with CR LF line ends, by two routes. The *_ini
 * functions write a file from filled-in structs, while from_source turns a UTF-8 text into one. Of
 * the source kinds only strings is parsed, into a map that strings_ini then writes; control and
 * message sources keep their lines and are re-encoded, with the blanks inside quotes replaced for
 * control. The struct writers do no encoding of their own, so the texts given to them go out byte
 * for byte, apart from replaced blanks.
 */
#include "tools/settingmake/settingmake.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <iconv.h>

#include <cerrno>

namespace settingmake {

namespace {

constexpr const char* kEol = "\r\n";

// UTF-8 to Big5; a character Big5 lacks becomes '?'.
std::string to_big5(const std::string& utf8) {
  std::string out;
  iconv_t cd = iconv_open("BIG5", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  char* src = const_cast<char*>(utf8.data());
  size_t left = utf8.size();
  char buf[256];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    // Kept before the error is looked at, since a call that fails has still converted everything
    // ahead of the character it stopped on.
    out.append(buf, static_cast<size_t>(dst - buf));
    // E2BIG only means that buf is full: iconv has already moved src and left past what it
    // converted, so the next pass goes on from there.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++src;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

// Replaces each blank by the byte 30, so "New game" stays one run without a space. This works on
// Big5 text too, because the second byte of a Big5 character is never below 0x40 and so cannot be
// mistaken for a blank.
std::string blanks_as_30(std::string s) {
  for (char& c : s)
    if (c == ' ') c = 30;
  return s;
}

std::string rgb(const Rgb& c) {
  return std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]);
}

void key(std::string& out, const char* name, const std::string& value) {
  out += name;
  out += " = ";
  out += value;
  out += kEol;
}

}  // namespace

// A non-empty raw value replaces all the other fields. Otherwise the order is fixed: id 7, text
// OK, icon 2, box 10,20,110,40, text at 5,4 and flags 0 give 7,"OK",2,10,20,110,40,5,4,0. A bitmap
// has no icon field, which moves the later ones up by one. Sound and action follow, marked by $
// and @, and an argument is written only after an action.
std::string control_value(const Control& c) {
  if (!c.raw.empty()) return c.raw;
  std::string v = c.id + ",\"" + blanks_as_30(c.text) + "\",";
  if (!c.bitmap) v += std::to_string(c.icon) + ",";
  v += std::to_string(c.x1) + "," + std::to_string(c.y1) + "," + std::to_string(c.x2) + "," +
       std::to_string(c.y2) + "," + std::to_string(c.textX) + "," + std::to_string(c.textY) + "," + c.flags;
  if (!c.sound.empty()) v += ",$" + c.sound;
  if (!c.action.empty()) {
    v += ",@" + c.action;
    if (c.actionArg) {
      v += ',';
      v += std::to_string(*c.actionArg);
    }
  }
  return v;
}

// Optional menu settings that are not set leave no line at all, rather than a default value. An
// empty line closes each section.
std::string control_ini(const ControlIni& ini) {
  std::string out;
  for (const std::string& inc : ini.includes) out += "#include " + inc + kEol;
  for (const std::string& def : ini.defines) out += "#define " + def + kEol;
  for (const Menu& m : ini.menus) {
    out += std::string("[MENU]") + kEol;
    key(out, "ID", m.id);
    if (m.range)
      key(out, "Range",
          std::to_string((*m.range)[0]) + ", " + std::to_string((*m.range)[1]) + ", " +
              std::to_string((*m.range)[2]) + ", " + std::to_string((*m.range)[3]));
    if (m.back) key(out, "Back", std::to_string(*m.back));
    if (m.fill) key(out, "Fill", rgb(*m.fill));
    if (m.font) key(out, "Font", std::to_string(*m.font));
    if (m.normal) key(out, "NormalColor", rgb(*m.normal));
    if (m.focus) key(out, "FocusColor", rgb(*m.focus));
    if (m.down) key(out, "DownColor", rgb(*m.down));
    if (m.disable) key(out, "DisableColor", rgb(*m.disable));
    if (!m.style.empty()) key(out, "Style", m.style);
    // The key name and the field list must agree: control_value leaves out the icon for exactly
    // the controls written here as Bitmap.
    for (const Control& c : m.controls) key(out, c.bitmap ? "Bitmap" : "Item", control_value(c));
    for (const std::string& line : m.extraLines) out += line + kEol;
    out += kEol;
  }
  for (const Icon& i : ini.icons) {
    out += std::string("[ICON]") + kEol;
    key(out, "ID", std::to_string(i.id));
    key(out, "Normal", std::to_string(i.normal));
    key(out, "Focus", std::to_string(i.focus));
    key(out, "Down", std::to_string(i.down));
    key(out, "Disable", std::to_string(i.disable));
    out += kEol;
  }
  for (const LifeBar& b : ini.lifeBars) {
    out += std::string("[LIFEBAR]") + kEol;
    key(out, "ID", std::to_string(b.id));
    key(out, "Fore", std::to_string(b.fore));
    key(out, "Back", std::to_string(b.back));
    key(out, "Pos", std::to_string(b.posX) + ", " + std::to_string(b.posY));
    key(out, "BackOff",
        std::to_string(b.backOff[0]) + ", " + std::to_string(b.backOff[1]) + ", " + std::to_string(b.backOff[2]) +
            ", " + std::to_string(b.backOff[3]));
    out += kEol;
  }
  for (const ScrollBar& b : ini.scrollBars) {
    // Joins arrays of any length, with the separator before each element but the first: 1, 2, 3.
    auto list = [](const auto& a) {
      std::string s;
      for (size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + std::to_string(a[i]);
      return s;
    };
    out += std::string("[SCROLLBAR]") + kEol;
    key(out, "ID", std::to_string(b.id));
    if (!b.style.empty()) key(out, "Style", b.style);
    key(out, "Range", list(b.range));
    key(out, "Back", list(b.back));
    key(out, "Up", list(b.up));
    key(out, "Down", list(b.down));
    key(out, "Thumb", list(b.thumb));
    if (!b.sound.empty()) key(out, "Sound", b.sound);
    out += kEol;
  }
  return out;
}

// The map puts the strings in rising order of index, each index once. max is written as given and
// is not compared with the indices.
std::string strings_ini(int max, const std::map<int, std::string>& texts) {
  std::string out = std::string("[MISC]") + kEol;
  key(out, "Max", std::to_string(max));
  for (const auto& [index, text] : texts) key(out, "String", std::to_string(index) + "," + blanks_as_30(text));
  return out;
}

// Unlike the strings and the controls, names and texts keep their blanks here.
std::string message_ini(const std::vector<Message>& messages) {
  std::string out;
  for (const Message& m : messages) {
    out += std::string("[MSG]") + kEol;
    key(out, "Sequence", std::to_string(m.sequence));
    if (m.face) key(out, "Face", std::to_string(*m.face));
    if (!m.name.empty()) key(out, "Name", m.name);
    if (m.next) key(out, "NextMsg", std::to_string(*m.next));
    if (m.end) key(out, "EndMsg", std::to_string(*m.end));
    if (!m.text.empty()) key(out, "Msg", m.text);
    if (!m.script.empty()) key(out, "Script", m.script);
    if (!m.options.empty()) {
      key(out, "OptionNum", std::to_string(m.options.size()));
      for (size_t i = 0; i < m.options.size(); ++i) {
        // Options are numbered from 1 in the file, so options[0] becomes Option1 and OptionMsg1.
        const std::string n = std::to_string(i + 1);
        key(out, ("Option" + n).c_str(), std::to_string(m.options[i].message));
        key(out, ("OptionMsg" + n).c_str(), m.options[i].text);
      }
    }
    out += kEol;
  }
  return out;
}

// Sets *out only on success and *error only on failure.
bool from_source(Kind kind, const std::string& utf8, std::string* out, std::string* error) {
  std::istringstream in(utf8);
  std::string line;
  std::string result;
  int lineNo = 0;
  std::string stringsMax;
  std::map<int, std::string> strings;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string big5 = to_big5(line);
    if (kind == Kind::STRINGS) {
      size_t start = big5.find_first_not_of(" \t");
      if (start == std::string::npos || big5[start] == '#') continue;
      big5 = big5.substr(start);
      // Tests for the prefix only; "Max 200" leaves "200", and a bare Max leaves an empty text,
      // which counts as no maximum given.
      if (big5.rfind("Max", 0) == 0) {
        stringsMax = big5.substr(3);
        size_t s = stringsMax.find_first_not_of(" \t");
        stringsMax = s == std::string::npos ? "" : stringsMax.substr(s);
        continue;
      }
      char* end = nullptr;
      const long index = std::strtol(big5.c_str(), &end, 10);
      // There must be a number with a blank or tab right after it, so "5" alone is refused.
      if (end == big5.c_str() || (*end != ' ' && *end != '\t')) {
        *error = "line " + std::to_string(lineNo) + ": expected \"Max N\" or \"N text\"";
        return false;
      }
      // Drops just the one separator, so further blanks belong to the text. A repeated index
      // replaces the earlier text.
      strings[static_cast<int>(index)] = std::string(end + 1);
      continue;
    }
    if (kind == Kind::CONTROL) {
      // Starts afresh on each line, so an unclosed quote does not reach into the next one.
      bool quoted = false;
      for (char& c : big5) {
        if (c == '"') quoted = !quoted;
        else if (quoted && c == ' ') c = 30;
      }
    }
    result += big5 + kEol;
  }
  if (kind == Kind::STRINGS) {
    // Without a maximum it is the highest index plus one: indices 0, 3 and 7 give 8, and no
    // strings give 0.
    int max = stringsMax.empty() ? (strings.empty() ? 0 : strings.rbegin()->first + 1) : std::atoi(stringsMax.c_str());
    result = strings_ini(max, strings);
  }
  *out = result;
  return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the CR LF pairs as built; text mode on Windows would add a second carriage
  // return. An existing file is emptied first.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace settingmake
