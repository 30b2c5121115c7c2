#pragma once
// The debugger-output stand-in. Debug lines are the developer's, never the
// player's: a shape missing from a stage says so at every frame it is
// drawn, so the terminal gets each line in its short form: once, in UTF-8,
// then only its count, when that reaches 10, 100, 1000 ... and when the
// program ends. $SV_DEBUG_LOG names a file that gets every line as it
// comes ("-": every line on stderr in place of the short form).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One piece of debug text in Big5: one line or several; line breaks before,
// between and after the lines only end them.
void os_debug_output(const char* text);

// What os_debug_output writes through, over streams of the caller's choice.
class DebugLog {
 public:
  // terminal gets the short form, all every line; either may be null.
  DebugLog(std::FILE* terminal, std::FILE* all);
  // From the value of $SV_DEBUG_LOG (null or empty: the short form on
  // stderr alone). A file that cannot be opened is said once on stderr.
  static std::unique_ptr<DebugLog> FromSetting(const char* value);
  ~DebugLog();

  void Write(std::string_view big5);
  // Writes the counts of the repeats not yet said.
  void Flush();

  // Lines past this many distinct ones are written as they come, not
  // remembered.
  static constexpr size_t kMaxRemembered = 4096;

 private:
  struct Seen {
    std::string big5;
    uint64_t repeats = 0;
    uint64_t said = 0;
  };
  void Line(std::string_view big5);
  void SayRepeats(Seen& seen);

  std::mutex m_lock;
  std::FILE* m_terminal;
  std::FILE* m_all;
  bool m_ownsAll = false;
  std::unordered_map<std::string, size_t> m_index;
  std::vector<Seen> m_seen;
};
