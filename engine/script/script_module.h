// Compiled script modules (.SO files): the loader, the 32 module slots, the
// replaceable file functions and lookup of functions by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/script/script_value.h"

enum : int32_t { SCRIPT_MODULE_SLOTS = 32 };

// Offsets into the module file's 64-byte header.
enum : uint32_t {
  SO_HEADER_SIZE = 64,
  SO_FUNC_TABLE = 24,
  SO_FUNC_COUNT = 28,
  SO_STRING_TABLE = 32,
  SO_STRING_COUNT = 36,
  SO_MAX_VAR = 40,
  SO_FILE_SIZE = 44,
  SO_FUNC_RECORD_SIZE = 16,
};

// One function record as read from the file, with its name checked.
struct ScriptFunction {
  uint32_t codeOffset;
  int32_t argCount;
  uint32_t nameOffset;
  uint32_t id;
  const char* name;  // into the module image, zero-terminated
};

class CScriptModule : public CEngineObject {
 public:
  CScriptModule() = default;
  ~CScriptModule() override;
  CScriptModule(const CScriptModule&) = delete;
  CScriptModule& operator=(const CScriptModule&) = delete;

  bool Load(const char* path);
  // Checks an image already in memory and takes it over (Load's second half).
  bool LoadImage(std::vector<uint8_t> image);

  const ScriptFunction* FindFunction(const char* name) const;
  const char* GetString(int32_t index) const;

  const uint8_t* Code() const { return m_image.data(); }
  const uint8_t* Fusion() const { return m_fusion.data(); }
  uint32_t Size() const { return static_cast<uint32_t>(m_image.size()); }
  int32_t FunctionCount() const { return static_cast<int32_t>(m_functions.size()); }
  const ScriptFunction& Function(int32_t i) const { return m_functions[i]; }
  int32_t StringCount() const { return m_stringCount; }
  int32_t VarCount() const { return static_cast<int32_t>(m_vars.size()); }
  ScriptValue* Vars() { return m_vars.data(); }
  const std::string& Name() const { return m_name; }

 private:
  std::vector<uint8_t> m_image;
  std::vector<uint8_t> m_fusion;
  std::vector<ScriptFunction> m_functions;
  int32_t m_stringCount = 0;
  uint32_t m_stringTable = 0;  // offset of the string offset table in the image
  std::vector<ScriptValue> m_vars;
  std::string m_name;
};

extern CScriptModule* g_scriptModules[SCRIPT_MODULE_SLOTS];

// The file functions every module load goes through.
using ScriptOpenHook = int32_t (*)(const char* path, int32_t mode);
using ScriptReadHook = int32_t (*)(int32_t handle, void* buffer, int32_t count);
using ScriptWriteHook = int32_t (*)(int32_t handle, const void* buffer, int32_t count);
using ScriptSeekHook = int32_t (*)(int32_t handle, int32_t offset, int32_t origin);
using ScriptCloseHook = int32_t (*)(int32_t handle);

struct ScriptFileHooks {
  ScriptOpenHook open;
  ScriptReadHook read;
  ScriptWriteHook write;
  ScriptSeekHook seek;
  ScriptCloseHook close;
};
extern ScriptFileHooks g_scriptFileHooks;

void scr_set_open_hook(ScriptOpenHook hook);
void scr_set_read_hook(ScriptReadHook hook);
void scr_set_write_hook(ScriptWriteHook hook);
void scr_set_seek_hook(ScriptSeekHook hook);
void scr_set_close_hook(ScriptCloseHook hook);
// Puts the five default file functions back.
void scr_reset_file_hooks();

int32_t scr_load_module(const char* path);
int32_t scr_load_module_at(const char* path, int32_t slot);
void scr_unload_module(int32_t slot);
void scr_unload_all();

// Lowest slot first; the module slot is stored through slotOut when given.
const ScriptFunction* scr_find_function(const char* name, int32_t* slotOut);
