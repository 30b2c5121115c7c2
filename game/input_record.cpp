/*
 * Converts an input record to and from its 48-byte form with shifts, so the layout depends on
 * neither the machine's byte order nor struct padding. Pack and unpack use the same offsets and
 * must change together.
 */
#include "game/input_record.h"

namespace {
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

void input_record_pack(const InputRecord& r, uint8_t out[kInputRecordSize]) {
  put32(out, r.keyBits);
  put32(out + 4, r.mouseBits);
  // Unsigned copies keep the bits of a negative position: -2 becomes 0xFFFE, stored as FE FF.
  uint16_t x = static_cast<uint16_t>(r.x), y = static_cast<uint16_t>(r.y);
  out[8] = static_cast<uint8_t>(x);
  out[9] = static_cast<uint8_t>(x >> 8);
  out[10] = static_cast<uint8_t>(y);
  out[11] = static_cast<uint8_t>(y >> 8);
  // Eight words from offset 12 end at 44, where lastChar starts.
  for (int i = 0; i < 8; ++i) put32(out + 12 + 4 * i, r.keyHeld[i]);
  put32(out + 44, r.lastChar);
}

InputRecord input_record_unpack(const uint8_t in[kInputRecordSize]) {
  InputRecord r;
  r.keyBits = get32(in);
  r.mouseBits = get32(in + 4);
  // The cast through int16_t brings the sign back: FE FF gives -2.
  r.x = static_cast<int16_t>(static_cast<uint16_t>(in[8] | (in[9] << 8)));
  r.y = static_cast<int16_t>(static_cast<uint16_t>(in[10] | (in[11] << 8)));
  for (int i = 0; i < 8; ++i) r.keyHeld[i] = get32(in + 12 + 4 * i);
  r.lastChar = get32(in + 44);
  return r;
}
