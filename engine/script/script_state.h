// The script state image: every loaded module with its variables, the
// globals, and every queued thread with its stack, waits and place in the run
// list, as one self-contained little-endian byte image (saved games keep it).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/script/script_value.h"

enum : uint32_t {
  SCRIPT_STATE_VERSION = 0x10000,
  SCRIPT_STATE_HEADER = 320,
  SCRIPT_STATE_MODULE_RECORD = 16,
  SCRIPT_STATE_THREAD_RECORD = 52,
  SCRIPT_STATE_VALUE_RECORD = 8,
};

using ScriptStateWriter = std::function<void(const uint8_t* image, uint32_t size)>;

// Builds the image and hands it to the writer once; the image is freed when
// the writer returns. A null writer builds and drops it.
void scr_save_state(const ScriptStateWriter& writer);
// Rebuilds the script system from an image; the caller keeps its buffer.
// An image whose counts, offsets, ids or indices do not fit its bytes is
// refused whole (false) and the script system is left as it was; so is a
// call from inside a running script.
bool scr_load_state(const uint8_t* image, size_t size);

class CScriptStateImage {
 public:
  struct ModuleRecord {
    uint32_t name;  // string index
    int32_t slot;
    int32_t varCount;
    uint32_t firstValue;
  };
  struct ThreadRecord {
    uint32_t name;  // string index of the start function's name
    int32_t id;
    uint32_t codeOffset;
    uint32_t pcDelta;
    int32_t frame;
    int32_t count;
    uint32_t flags;
    uint32_t firstValue;
    int32_t capacity;
    int32_t owner;
    int32_t waitHook;
    int32_t waitArgCount;
    uint32_t lastType;
  };

  uint32_t AddString(const std::string& text);
  // A string value becomes an image string: type 0x10002 with a new index.
  uint32_t AddValue(const ScriptValue& v);
  const char* GetString(uint32_t index) const;
  // A live value (an image string becomes a new string object), or false
  // when the index is out of range.
  bool GetValue(uint32_t index, ScriptValue* out) const;

  std::vector<uint8_t> Build();
  // Reads and checks an image; false leaves the lists unusable.
  bool Parse(const uint8_t* image, size_t size);
  void Restore();

 private:
  uint32_t m_globals[64] = {};
  std::vector<ModuleRecord> m_modules;
  std::vector<ThreadRecord> m_threads;
  std::vector<ScriptValue> m_values;
  std::vector<std::string> m_strings;
};
