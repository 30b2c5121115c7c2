#include "engine/core/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/platform/debug.h"

EngineError g_engineError = {};

namespace {
void copy_cut(char* dst, size_t size, const char* src) {
  if (!src) src = "";
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}
}  // namespace

void err_set(int32_t flag, int32_t code, int32_t line, int32_t module) {
  g_engineError.flag = flag;
  g_engineError.code = code;
  g_engineError.line = line;
  g_engineError.module = module;
  g_engineError.state = 2;
}

void err_set_file(int32_t flag, int32_t code, int32_t line, const char* file) {
  g_engineError.flag = flag;
  g_engineError.code = code;
  g_engineError.line = line;
  copy_cut(g_engineError.file, sizeof g_engineError.file, file);
  g_engineError.state = 2;
}

void err_set_text_file(const char* text, int32_t line, const char* file) {
  copy_cut(g_engineError.text, sizeof g_engineError.text, text);
  copy_cut(g_engineError.file, sizeof g_engineError.file, file);
  g_engineError.line = line;
  g_engineError.module = 0;
  g_engineError.state = 1;
}

void dbg_printf(const char* format, ...) {
  char buf[500];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  os_debug_output(buf);
}

CEngineObject::CEngineObject() {
  g_engineError.module = 0;
  g_engineError.text[0] = 0;
  g_engineError.state = 0;
}
