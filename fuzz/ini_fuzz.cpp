// The setting-file reader over a small set of files: the input is the opened
// file and up to four more, split at "\n#--\n"; the opened one can #include
// the others by their names (with or without its folder). Every section and
// key name the text holds is then asked for in every way the loaders ask.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ini/ini.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr const char* kOpened = "setting\\main.ini";
// Names the opened file can include: relative to its folder, or from the game folder.
constexpr const char* kOthers[] = {"setting\\common.h", "setting\\inc\\names.h", "global.h", "setting\\more.ini"};
constexpr size_t kMaxNames = 24;

bool is_name_char(char c) { return c != '\r' && c != '\n' && c != '\0'; }

// Section names ("[...]") and the first word of other lines, as the text spells them.
void collect_names(std::string_view text, std::vector<std::string>* sections, std::vector<std::string>* keys) {
  size_t p = 0;
  while (p < text.size() && (sections->size() < kMaxNames || keys->size() < kMaxNames)) {
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    std::string_view line = text.substr(p, e - p);
    p = e + 1;
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string_view::npos) continue;
    line = line.substr(b);
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close != std::string_view::npos && sections->size() < kMaxNames)
        sections->emplace_back(line.substr(1, close - 1));
      continue;
    }
    size_t w = 0;
    while (w < line.size() && is_name_char(line[w]) && line[w] != ' ' && line[w] != '\t' && line[w] != '=') ++w;
    if (w > 0 && keys->size() < kMaxNames) keys->emplace_back(line.substr(0, w));
  }
}

void ask_section(int32_t handle, const std::vector<std::string>& keys) {
  char small[5];
  char big[300];
  int32_t value = 0;
  int32_t counted = 0;
  for (int32_t n = 1; n < 512 && ini_get_value(handle, nullptr, n); ++n) ++counted;
  (void)counted;
  for (const std::string& key : keys) {
    for (int32_t n = 0; n <= 3; ++n) {
      if (const char* v = ini_get_value(handle, key.c_str(), n)) ini_parse_number(v, &value);
      ini_get_string(handle, key.c_str(), n, small);
      ini_get_string(handle, key.c_str(), n, big);
      ini_get_int(handle, key.c_str(), n, &value);
    }
  }
  ini_get_value(handle, "", 1);
  ini_get_string(handle, "no such key", 1, big);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  std::vector<std::string_view> parts = fuzz::split(data, size, "\n#--\n");
  fuzz::put_file(kOpened, parts[0]);
  for (size_t i = 1; i < parts.size() && i <= std::size(kOthers); ++i) fuzz::put_file(kOthers[i - 1], parts[i]);

  std::vector<std::string> sections, keys;
  collect_names(parts[0], &sections, &keys);
  keys.push_back("#define");
  keys.push_back("#include");

  if (ini_open(kOpened) == 1) {
    char big[300];
    int32_t value = 0;
    for (const std::string& section : sections) {
      int32_t h = ini_find_section(section.c_str());
      for (int i = 0; h > 0 && i < 4; ++i) {
        ask_section(h, keys);
        h = ini_next_section(section.c_str(), h);
      }
      for (size_t k = 0; k < keys.size() && k < 8; ++k) {
        std::string path = section + "\\" + keys[k];
        ini_get_string_path(0, path.c_str(), 1, big);
        ini_get_int_path(0, path.c_str(), 2, &value);
      }
    }
    ini_find_section("");
    ini_get_int_path(0, "no section\\no key", 1, &value);
    ini_get_string_path(0, "no backslash", 1, big);
    // Every key line's word also stands as a named constant when included.
    for (const std::string& key : keys) ini_parse_number(key.c_str(), &value);
  }
  ini_close();
  return 0;
}
