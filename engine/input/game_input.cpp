/*
 * Packs the key sets and mouse state into one input record, each time input_poll runs the handler
 * in slot 1.
 */
#include "engine/input/input.h"

namespace {
struct KeyBit {
  int32_t key;
  uint32_t bit;
};
// Bits must stay below 0x10000 so shifted edges never overlap held bits: 0x800 becomes 0x8000000.
constexpr KeyBit kGameKeys[] = {
    {KEY_UP, INPUT_KEY_UP},       {KEY_DOWN, INPUT_KEY_DOWN},
    {KEY_LEFT, INPUT_KEY_LEFT},   {KEY_RIGHT, INPUT_KEY_RIGHT},
    {KEY_SPACE, INPUT_KEY_SPACE}, {KEY_ESC, INPUT_KEY_ESC},
    {KEY_LSHIFT, INPUT_KEY_SHIFT}, {KEY_F10, INPUT_KEY_F10},
    {KEY_F11, INPUT_KEY_F11},     {KEY_F12, INPUT_KEY_F12},
    {KEY_F1, INPUT_KEY_F1},       {KEY_F2, INPUT_KEY_F2},
};
}  // namespace

void GameInputHandler(InputState* record) {
  if (!record) return;
  // Consumes the latched button edges, so call it once per poll.
  input_read_mouse(record);
  uint32_t bits = 0;
  for (const KeyBit& k : kGameKeys) {
    // A key tapped and released between updates sets only this edge bit.
    if (kbd_was_pressed(k.key)) bits |= k.bit << kInputEdgeShift;
    if (kbd_is_held(k.key)) bits |= k.bit;
  }
  record->keyBits = bits;
}

void InstallGameInputHandler() { input_set_handler(1, GameInputHandler); }
