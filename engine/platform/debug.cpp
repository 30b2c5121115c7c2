#include "engine/platform/debug.h"

#include <cstdio>
#include <cstring>

void os_debug_output(const char* text) {
  size_t n = strlen(text);
  fputs(text, stderr);
  if (n == 0 || text[n - 1] != '\n') fputc('\n', stderr);
}
