// Input recordings and their scripts: the input is read as a recmake script
// (one step a line); a script that reads becomes records, which must come
// back the same from their bytes. The same input is then read as a recording
// file by the game's own record reader, record by record.
#include <cstdint>
#include <string>

#include "game/input_record.h"
#include "tools/recmake/recording.h"

namespace {
volatile uint32_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t sum = 0;
  recmake::Recording r;
  std::string error;
  // Scripts may wait a day of updates; one input here stays small.
  if (recmake::parse_script(text, &r, &error, 20000)) {
    const std::string bytes = recmake::to_bytes(r);
    if (recmake::to_bytes(recmake::from_bytes(bytes)) != bytes) __builtin_trap();
    sum += static_cast<uint32_t>(r.records.size() + r.marks.size());
  } else {
    sum += static_cast<uint32_t>(error.size());
  }
  for (size_t at = 0; at + kInputRecordSize <= size; at += kInputRecordSize) {
    const InputRecord x = input_record_unpack(data + at);
    sum += x.keyBits ^ x.mouseBits ^ static_cast<uint32_t>(x.x) ^ x.lastChar ^ x.keyHeld[7];
  }
  g_sink = sum;
  return 0;
}
