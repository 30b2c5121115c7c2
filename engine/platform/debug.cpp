/*
 * Cuts Big5 debug text into lines and writes each to up to two streams, one in full and one with
 * repeats folded into counts. os_debug_output passes text to one process-wide log, where Write
 * splits it and Line handles each piece. Write and Flush take the lock; Line and SayRepeats rely
 * on their caller holding it.
 */
#include "engine/platform/debug.h"

#include <cstdlib>
#include <cstring>

#include "engine/platform/text.h"

namespace {
bool power_of_ten(uint64_t n) {
  // Rules out 1, so a single repeat waits for Flush, and 0, on which the loop below would never
  // end. 100 shrinks to 1 and passes; 120 stops at 12 and fails.
  if (n < 10) return false;
  while (n % 10 == 0) n /= 10;
  return n == 1;
}

void put_line(std::FILE* to, const std::string& text) {
  std::fputs(text.c_str(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

DebugLog* g_log = nullptr;

void flush_at_exit() {
  if (g_log) g_log->Flush();
}
}  // namespace

DebugLog::DebugLog(std::FILE* terminal, std::FILE* all) : m_terminal(terminal), m_all(all) {}

DebugLog::~DebugLog() {
  if (m_ownsAll && m_all) std::fclose(m_all);
}

std::unique_ptr<DebugLog> DebugLog::FromSetting(const char* value) {
  if (!value || !*value) return std::make_unique<DebugLog>(stderr, nullptr);
  if (!std::strcmp(value, "-")) return std::make_unique<DebugLog>(nullptr, stderr);
  // Appended: a program and the one it starts may share the setting.
  std::FILE* all = std::fopen(value, "a");
  if (!all) {
    std::fprintf(stderr, "SV_DEBUG_LOG: %s cannot be written; debug lines show here in short form\n",
                 value);
    return std::make_unique<DebugLog>(stderr, nullptr);
  }
  auto log = std::make_unique<DebugLog>(stderr, all);
  // Makes the destructor close this file; stderr, passed in the other branches, stays open.
  log->m_ownsAll = true;
  return log;
}

void DebugLog::Write(std::string_view big5) {
  std::lock_guard<std::mutex> hold(m_lock);
  while (!big5.empty()) {
    size_t end = big5.find_first_of("\r\n");
    if (end == std::string_view::npos) end = big5.size();
    // Drops the empty piece between the \r and \n of a CRLF.
    if (end > 0) Line(big5.substr(0, end));
    big5.remove_prefix(end < big5.size() ? end + 1 : end);
  }
}

void DebugLog::Line(std::string_view big5) {
  if (m_all) put_line(m_all, os_big5_to_utf8_escaped(big5));
  if (!m_terminal) return;
  auto found = m_index.find(std::string(big5));
  if (found == m_index.end()) {
    // Once full, a new line is neither stored nor counted, so it prints at each arrival.
    if (m_seen.size() < kMaxRemembered) {
      m_index.emplace(std::string(big5), m_seen.size());
      m_seen.push_back({std::string(big5)});
    }
    put_line(m_terminal, os_big5_to_utf8_escaped(big5));
    return;
  }
  Seen& seen = m_seen[found->second];
  // The first showing is no repeat, so "repeated 10 times" comes with the eleventh arrival.
  if (power_of_ten(++seen.repeats)) SayRepeats(seen);
}

void DebugLog::SayRepeats(Seen& seen) {
  const std::string count =
      seen.repeats == 1 ? "once" : std::to_string(seen.repeats) + " times";
  put_line(m_terminal, os_big5_to_utf8_escaped(seen.big5) + " (repeated " + count + ")");
  // Keeps Flush from saying the same count again.
  seen.said = seen.repeats;
}

void DebugLog::Flush() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_terminal) return;
  for (Seen& seen : m_seen)
    if (seen.repeats > seen.said) SayRepeats(seen);
}

void os_debug_output(const char* text) {
  // Made at first use and never destroyed: lines may come from other
  // objects' destructors at exit.
  static DebugLog* log = [] {
    g_log = DebugLog::FromSetting(std::getenv("SV_DEBUG_LOG")).release();
    std::atexit(flush_at_exit);
    return g_log;
  }();
  log->Write(text ? text : "");
}
