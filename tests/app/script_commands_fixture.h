// Calling the map's script commands as the machine does: by id through the
// one native signature, with argument words built from ints, floats and
// texts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/script_commands_map.h"
#include "engine/script/script_native.h"
#include "engine/script/script_value.h"

using CommandArg = std::variant<int32_t, float, const char*>;

// Each argument becomes one word in the order given: an int as its bits, so -1 travels as
// 0xFFFFFFFF, a float as its bit pattern, and a text as word 0 with the pointer beside it. Texts
// are not copied here, so they must outlive the call. An id without a native fails the test but
// returns None, so the caller goes on.
inline ScriptResult CallCommand(int32_t id, std::vector<CommandArg> args = {}) {
  std::vector<ScriptArg> words;
  for (const CommandArg& a : args) {
    if (const int32_t* i = std::get_if<int32_t>(&a)) words.push_back({static_cast<uint32_t>(*i), nullptr});
    else if (const float* f = std::get_if<float>(&a)) words.push_back({scr_float_to_bits(*f), nullptr});
    else words.push_back({0, std::get<const char*>(a)});
  }
  ScriptNative fn = scr_get_native(id);
  EXPECT_NE(fn, nullptr) << "command " << id;
  if (!fn) return ScriptResult::None();
  return fn(nullptr, words.data(), static_cast<int32_t>(words.size()));
}
inline int32_t CallInt(int32_t id, std::vector<CommandArg> args = {}) {
  return static_cast<int32_t>(CallCommand(id, std::move(args)).word);
}
inline float CallFloat(int32_t id, std::vector<CommandArg> args = {}) {
  return scr_bits_to_float(CallCommand(id, std::move(args)).word);
}
// Every command id the map's blocks register.
inline const std::vector<int32_t>& MapCommandIds() {
  // Built on the first call and shared afterwards. Both ends of each range are included; the gaps,
  // such as 274 to 277 and 296, are ids the tests expect to be unregistered.
  static const std::vector<int32_t> ids = [] {
    std::vector<int32_t> v;
    for (int32_t i = 256; i <= 273; ++i) v.push_back(i);
    for (int32_t i = 278; i <= 295; ++i) v.push_back(i);
    for (int32_t i = 297; i <= 324; ++i) v.push_back(i);
    for (int32_t i = 384; i <= 407; ++i) v.push_back(i);
    for (int32_t i = 410; i <= 418; ++i) v.push_back(i);
    return v;
  }();
  return ids;
}
