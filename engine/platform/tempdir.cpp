#include "engine/platform/tempdir.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

std::string g_temp;  // empty until made, or when it cannot be made
std::once_flag g_once;

void remove_temp() {
  std::error_code ec;
  if (!g_temp.empty()) std::filesystem::remove_all(g_temp, ec);
}

void make_temp() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = (base && *base) ? base : "/tmp";
  if (tmpl.back() != '/') tmpl += '/';
  tmpl += "sv.XXXXXX";
  if (!mkdtemp(tmpl.data())) return;
  g_temp = tmpl + "/";
  atexit(remove_temp);
}

}  // namespace

size_t os_temp_path(char* buffer, size_t size) {
  std::call_once(g_once, make_temp);
  if (g_temp.empty() || !buffer || g_temp.size() + 1 > size) return 0;
  memcpy(buffer, g_temp.c_str(), g_temp.size() + 1);
  return g_temp.size();
}
