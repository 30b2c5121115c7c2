// One game-play update's input as the "-Save" and "-Load" switches record it:
// 48 bytes, little-endian, no padding, also the record of the recording file.
#pragma once
#include <cstdint>

struct InputRecord {
  uint32_t keyBits = 0;
  uint32_t mouseBits = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint32_t keyHeld[8] = {};  // key k in word k / 32, bit k % 32
  uint32_t lastChar = 0;
};

constexpr int kInputRecordSize = 48;
constexpr int kInputBufferRecords = 4096;

void input_record_pack(const InputRecord& r, uint8_t out[kInputRecordSize]);
InputRecord input_record_unpack(const uint8_t in[kInputRecordSize]);
