// Native commands scripts call, and the wait hooks that hold a thread across
// scheduler passes until a condition holds.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/script/script_value.h"

class CScriptThread;

enum : int32_t {
  SCRIPT_NATIVE_COUNT = 1024,
  SCRIPT_WAIT_HOOK_COUNT = 96,
  SCRIPT_WAIT_TICKS = 80,
  SCRIPT_WAIT_FUNCTION = 81,
  SCRIPT_MAX_WAIT_ARGS = 5,
};

// Result types of the native-call opcode.
enum : int32_t { SCRIPT_RESULT_NONE = 0, SCRIPT_RESULT_INT = 1, SCRIPT_RESULT_FLOAT = 2, SCRIPT_RESULT_TEXT = 3 };

// One argument word; text is set (never null) for a string argument and
// valid only during the call.
struct ScriptArg {
  uint32_t word;
  const char* text;
  int32_t Int() const { return static_cast<int32_t>(word); }
  float Float() const { return scr_bits_to_float(word); }
  const char* Str() const { return text ? text : ""; }
};

// What a native gives back; the calling opcode's result type decides which
// part it takes. A returned text stays the native's and is copied at once.
struct ScriptResult {
  uint32_t word;
  const char* text;
  static ScriptResult Int(int32_t v) { return {static_cast<uint32_t>(v), nullptr}; }
  static ScriptResult Float(float f) { return {scr_float_to_bits(f), nullptr}; }
  static ScriptResult Text(const char* s) { return {0, s}; }
  static ScriptResult None() { return {0, nullptr}; }
};

using ScriptNative = ScriptResult (*)(CScriptThread* thread, const ScriptArg* args, int32_t count);

// A wait argument's cell: an int in word, or the text of a string argument.
struct ScriptWaitCell {
  uint32_t word;
  const char* text;
};
// Gives non-zero while the thread must go on waiting; may change int cells.
using ScriptWaitHook = int32_t (*)(ScriptWaitCell* cells, int32_t count);

void scr_register_native(int32_t index, ScriptNative fn);
ScriptNative scr_get_native(int32_t index);
// The native a script's call runs: scr_get_native's, with one debug line the
// first time each number that holds no command is called.
ScriptNative scr_native_for_call(int32_t index);
void scr_set_wait_hook(int32_t index, ScriptWaitHook hook);
ScriptWaitHook scr_get_wait_hook(int32_t index);

// A typed wait argument for scr_wait.
struct ScriptWaitValue {
  uint32_t type;
  uint32_t word;
  const char* text;
  static ScriptWaitValue Int(int32_t v) { return {SCRIPT_NUMBER, static_cast<uint32_t>(v), nullptr}; }
  static ScriptWaitValue Text(const char* s) { return {SCRIPT_STRING, 0, s ? s : ""}; }
};
// Makes the running thread wait on a hook; arguments beyond the list are 0.
void scr_wait(int32_t hook, int32_t argCount, std::initializer_list<ScriptWaitValue> args);
void scr_wait_function_end(const char* name);

int32_t scr_wait_ticks_hook(ScriptWaitCell* cells, int32_t count);
int32_t scr_function_running(ScriptWaitCell* cells, int32_t count);
// 1 while a queued thread's start function has this name.
int32_t scr_function_running_name(const char* name);

// Typed adapters: scr_native<&fn> wraps an ordinary function taking int32_t,
// float or const char* arguments and returning void, an integer, float or
// const char*. Missing arguments are 0 (or ""). For example:
//
//   int32_t cmd_set_flag(int32_t flag, int32_t on) { ...; return 1; }
//   const char* cmd_role_name(int32_t role) { return roles[role].name; }
//   scr_register_native(12, scr_native<&cmd_set_flag>);
//   scr_register_native(40, scr_native<&cmd_role_name>);
//
// A command that needs its thread, or makes it wait, takes the raw form:
//
//   ScriptResult cmd_wait_walk(CScriptThread*, const ScriptArg* a, int32_t n) {
//     scr_wait(2, 1, {ScriptWaitValue::Int(n > 0 ? a[0].Int() : 0)});
//     return ScriptResult::None();   // declared with result type 0
//   }
namespace script_detail {
template <typename T>
T arg_as(const ScriptArg* args, int32_t count, int32_t i) {
  if constexpr (std::is_same_v<T, const char*>) {
    return i < count ? args[i].Str() : "";
  } else if constexpr (std::is_same_v<T, float>) {
    return i < count ? args[i].Float() : 0.0f;
  } else {
    static_assert(std::is_integral_v<T>, "native arguments are int32_t, float or const char*");
    return i < count ? static_cast<T>(args[i].Int()) : T{};
  }
}
template <typename R>
ScriptResult result_of(R r) {
  if constexpr (std::is_same_v<R, const char*> || std::is_same_v<R, char*>) return ScriptResult::Text(r);
  else if constexpr (std::is_same_v<R, float>) return ScriptResult::Float(r);
  else return ScriptResult::Int(static_cast<int32_t>(r));
}
template <typename Sig>
struct native_traits;
template <typename R, typename... A>
struct native_traits<R (*)(A...)> {
  template <auto F, size_t... I>
  static ScriptResult call(const ScriptArg* args, int32_t count, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      F(arg_as<A>(args, count, static_cast<int32_t>(I))...);
      return ScriptResult::None();
    } else {
      return result_of<R>(F(arg_as<A>(args, count, static_cast<int32_t>(I))...));
    }
  }
  static constexpr size_t arity = sizeof...(A);
};
}  // namespace script_detail

template <auto F>
ScriptResult scr_native(CScriptThread*, const ScriptArg* args, int32_t count) {
  using Traits = script_detail::native_traits<decltype(F)>;
  return Traits::template call<F>(args, count, std::make_index_sequence<Traits::arity>{});
}
