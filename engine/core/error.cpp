/*
 * Keeps one pending error for the process and turns it into a message box. The setters only fill
 * in the record, a later one overwriting an earlier one, and err_report formats and shows it, then
 * clears the code so it appears once. The window that owns the record supplies the wording for
 * codes, the caption and the box; with no owner, a bare box is used.
 */
#include "engine/core/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/basewnd.h"
#include "engine/platform/debug.h"
#include "engine/platform/message_box.h"

// Starts zeroed: code 0 means nothing is pending, and the owner is null until a window is created.
EngineError g_engineError = {};

namespace {
// Copies at most size - 1 characters and always terminates, so a 64-byte field keeps 63. A null
// source gives an empty string. The size must be at least 1, or size - 1 wraps around.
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

void err_report(const char* prefix) {
  EngineError& e = g_engineError;
  if (e.code == 0) return;
  CBaseWnd* owner = e.owner;
  char message[512] = "";
  // A text set by the caller takes precedence; only without one is the owner asked to word the
  // code.
  if (e.text[0] == 0) {
    if (owner) owner->GetErrorText(e.flag, e.code, message, sizeof message);
    // GetErrorText is virtual, and an override may fill the buffer without ending it.
    message[sizeof message - 1] = 0;
  } else {
    snprintf(message, sizeof message, "%s", e.text);
  }
  char report[2048];
  if (e.module != 0) {
    if (prefix)
      snprintf(report, sizeof report, "%s\n\n=>%s(Code=%d:%d:%d)", prefix, message, e.code,
               e.module, e.line);
    else
      snprintf(report, sizeof report, "%s(Code=%d:%d:%d)", message, e.code, e.module, e.line);
  } else {
    char file[sizeof e.file + 1];
    // The precision stops reading at the field's 64 bytes even if no terminator is there.
    snprintf(file, sizeof file, "%.*s", static_cast<int>(sizeof e.file), e.file);
    if (prefix)
      snprintf(report, sizeof report, "%s\n\n=>%s\nFile : %s\nLine : %d\nCode : %d", prefix,
               message, file, e.line, e.code);
    else
      snprintf(report, sizeof report, "%s\nFile : %s\nLine : %d\nCode : %d", message, file,
               e.line, e.code);
  }
  // Consumed before the box: a report from inside the box's own loop must
  // not show the same error twice.
  e.code = 0;
  e.line = 0;
  e.module = 0;
  char caption[64] = "";
  if (owner) {
    owner->GetTitle(caption, sizeof caption);
    owner->MessageBox(report, caption, MB_ICONHAND);
  } else {
    os_message_box(nullptr, report, caption, MB_ICONHAND);
  }
}

void dbg_printf(const char* format, ...) {
  char buf[500];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  os_debug_output(buf);
}

// Building an engine object between a failure and its report drops the text and module, so the
// report falls back to GetErrorText and the file layout.
CEngineObject::CEngineObject() {
  g_engineError.module = 0;
  g_engineError.text[0] = 0;
  g_engineError.state = 0;
}
