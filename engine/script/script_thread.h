// A cooperative script thread and the word-code interpreter that runs it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "engine/script/script_module.h"
#include "engine/script/script_value.h"

enum : uint32_t {
  SCRIPT_OPCODE_COUNT = 90,
  SCRIPT_STACK_STEP = 32,
  // A stack this deep only comes from runaway or corrupt code; the thread ends.
  SCRIPT_STACK_LIMIT = 1u << 16,
  SCRIPT_THREAD_PAUSED = 1,
};

class CScriptThread : public CEngineObject {
 public:
  CScriptThread();
  ~CScriptThread() override;
  CScriptThread(const CScriptThread&) = delete;
  CScriptThread& operator=(const CScriptThread&) = delete;

  // 0: yielded or held; -1: ended.
  int Run();
  // 1 continue, 0 yield, -1 end.
  int Step();
  // 1 held (paused, or its wait hook still waits), 0 free.
  int CheckWait();

  void PushInt(int32_t v) { PushValue(ScriptValue{static_cast<uint32_t>(v), SCRIPT_NUMBER}); }
  void PushFloat(float f) { PushValue(ScriptValue{scr_float_to_bits(f), SCRIPT_NUMBER}); }
  // Hands the string object to the stack.
  void PushString(uint32_t handle) { PushValue(ScriptValue{handle, SCRIPT_STRING}); }
  void PushText(std::string_view text) { PushString(scr_string_new(text)); }
  void PushValue(ScriptValue v) {
    if (count + 2 >= capacity) Grow(count + 2, v);
    stack[count++] = v;
  }
  // The value word; a string's ownership passes to the caller.
  uint32_t Pop() { return PopValue().value; }
  ScriptValue PopValue() {
    if (count < 1) {
      lastType = SCRIPT_NUMBER;
      return ScriptValue{0, SCRIPT_NUMBER};
    }
    ScriptValue v = stack[--count];
    lastType = v.type;
    return v;
  }
  void Reserve(int32_t n);
  // Replaces the stack array by one of the given capacity (state image).
  void SetCapacity(int32_t cap);

  // Sets up a wait on this thread: hook, then its arguments pushed in order.
  struct WaitArg {
    uint32_t type;  // SCRIPT_STRING: text; anything else: word as an int
    uint32_t word;
    const char* text;
  };
  void SetWait(int32_t hook, int32_t argCount, const WaitArg* args, int32_t given);

  // Fields; the creator fills function, module, id and owner.
  const ScriptFunction* function = nullptr;
  CScriptModule* module = nullptr;
  int32_t id = 0;
  int32_t moduleSlot = 0;
  uint32_t pc = 0;
  int32_t frame = 0;
  int32_t count = 0;
  uint32_t flags = 0;
  ScriptValue* stack = nullptr;
  int32_t capacity = 0;
  int32_t owner = 0;
  int32_t waitHook = -1;
  int32_t waitArgCount = 0;
  uint32_t lastType = 0;
  CScriptThread* previous = nullptr;

  // Kept by the scheduler: a thread killed while it runs is only marked and
  // is deleted once its run has returned.
  bool killed = false;
  int32_t runDepth = 0;

  // Ends the thread from inside an opcode, with a debug line.
  [[noreturn]] void Fault(const char* what);
  uint32_t Operand();

 private:
  void Grow(int32_t need, ScriptValue pending);
  std::unique_ptr<ScriptValue[]> m_stack;
  int32_t m_alloc = 0;  // slots allocated; at least capacity
};

using ScriptOpcode = int (*)(CScriptThread* t);
extern const ScriptOpcode g_scriptOpcodes[SCRIPT_OPCODE_COUNT];

// For each code word of an image, which fused run of the interpreter starts
// there (0 for none); made once when a module loads.
std::vector<uint8_t> scr_build_fusion(const uint8_t* image, uint32_t size);

// Operand words of each opcode (0, 1 or 2), for tools that read code.
extern const uint8_t g_scriptOperandCount[SCRIPT_OPCODE_COUNT];
