// The one process-wide error record: a failing function fills it in and
// returns false; the caller that gives up shows it once through err_report.
#pragma once
#include <cstdint>

class CBaseWnd;

// Engine codes (flag 1).
enum : int32_t {
  ERR_OUT_OF_MEMORY = -1,
  ERR_DECOMPRESSOR = -2,
  ERR_FILE_OPEN = -3,
  ERR_READ = -4,
  ERR_PICTURE = -5,
  ERR_BAD_DATA = -6,
};

// Module ids: 0 is game code, whose report shows file and line.
enum : int32_t {
  ERR_MODULE_GAME = 0,
  ERR_MODULE_BACKGROUND = 1,
  ERR_MODULE_MOVIE = 3,
  ERR_MODULE_STREAM = 4,
  ERR_MODULE_DEPTHMAP = 5,
};

struct EngineError {
  char text[128];
  char file[64];
  int32_t code;
  int32_t flag;
  int32_t line;
  int32_t module;
  CBaseWnd* owner;
  int32_t state;
};

extern EngineError g_engineError;

void err_set(int32_t flag, int32_t code, int32_t line, int32_t module);
void err_set_file(int32_t flag, int32_t code, int32_t line, const char* file);
void err_set_text_file(const char* text, int32_t line, const char* file);
// Shows the pending error (if any) over the owner window; prefix may be null.
void err_report(const char* prefix);

// Warnings that never reach the user.
void dbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Base of every engine class: constructing one clears the message part of the
// record (text, module, state) but leaves a pending code in place.
class CEngineObject {
 public:
  CEngineObject();
  virtual ~CEngineObject() {}
};
