/*
 * Follows a key from its window message to the game's input record. Key messages change the held
 * set at once, kbd_update turns the presses since the last update into edges that last one update,
 * and the game handler packs held keys and edges into keyBits when input_poll runs. Tests of edges
 * therefore keep the order message, update, poll. The key state and the handler slots are global,
 * so the table tests clear them between cases.
 */
#include <cstddef>
#include <vector>

#include "input_fixture.h"

namespace {
using Keyboard = InputTest;

// The extended flag adds 128 to the scan code: scan 29 alone is key 29, left Ctrl, and extended it
// is 157, right Ctrl.
TEST_F(Keyboard, KeyNumberIsTheScanCodePlus128WhenExtended) {
  struct Case {
    uint32_t scan;
    bool extended;
    int key;
  };
  const Case cases[] = {
      {29, false, KEY_LCTRL}, {29, true, KEY_RCTRL}, {72, true, KEY_UP},
      {80, true, KEY_DOWN},   {75, true, KEY_LEFT},  {77, true, KEY_RIGHT},
      {1, false, KEY_ESC},    {57, false, KEY_SPACE}, {88, false, KEY_F12},
      {0, false, 0},          {127, true, 255},
  };
  for (const Case& c : cases) {
    // Empties the held set of the previous case's key, since the loop below expects exactly one of
    // the 256 keys down.
    SetUp();
    kbd_key_down(1u | c.scan << 16 | (c.extended ? 1u << 24 : 0u) |
                 0x40000000u);  // "previous key state" bit: ignored
    for (int k = 0; k < 256; ++k)
      ASSERT_EQ(kbd_is_held(k), k == c.key) << "scan " << c.scan << " key " << k;
  }
}

TEST_F(Keyboard, LeftAndRightCtrlAreDifferentKeys) {
  kbd_key_down(key_lparam(KEY_LCTRL));
  kbd_key_down(key_lparam(KEY_RCTRL));
  kbd_key_up(key_lparam(KEY_LCTRL));
  EXPECT_FALSE(kbd_is_held(KEY_LCTRL));
  EXPECT_TRUE(kbd_is_held(KEY_RCTRL));
}

// With the extended flag, scan codes from 128 up give numbers past 255: 200 + 128 = 328 and 255 +
// 128 = 383. Neither message may change a word of the set.
TEST_F(Keyboard, KeyOutsideTheSetIsIgnored) {
  uint32_t before[kKeyWords];
  memcpy(before, g_keyHeld, sizeof before);
  kbd_key_down(1u | 0xC8u << 16 | 1u << 24);  // would be key 328
  EXPECT_EQ(memcmp(before, g_keyHeld, sizeof before), 0);
  kbd_key_up(1u | 0xFFu << 16 | 1u << 24);
  EXPECT_EQ(memcmp(before, g_keyHeld, sizeof before), 0);
}

TEST_F(Keyboard, HeldKeyHasOneEdge) {
  kbd_key_down(key_lparam(KEY_SPACE));
  int edges = 0;
  // The first of the 20 updates reports the press; the repeated down messages find the key already
  // held and add no edge.
  for (int update = 0; update < 20; ++update) {
    kbd_update();
    if (kbd_was_pressed(KEY_SPACE)) ++edges;
    kbd_key_down(key_lparam(KEY_SPACE));  // the system's key repeat
    EXPECT_TRUE(kbd_is_held(KEY_SPACE));
  }
  EXPECT_EQ(edges, 1);
  kbd_key_up(key_lparam(KEY_SPACE));
  kbd_update();
  EXPECT_FALSE(kbd_was_pressed(KEY_SPACE));
  kbd_key_down(key_lparam(KEY_SPACE));
  kbd_update();
  EXPECT_TRUE(kbd_was_pressed(KEY_SPACE));
}

// A press that falls between two updates is the next update's edge, also
// when its key is up again by then; the held set says how the key stands.
TEST_F(Keyboard, EveryPressBetweenUpdatesIsSeenByTheNextUpdate) {
  // In "udu" the held key goes up, down and up: the press in the middle still gives one edge,
  // though the key ends up released.
  struct Case {
    const char* name;
    bool startHeld;
    const char* messages;  // d down, u up, all between two updates
    std::vector<bool> pressed;  // the edge after each of the next updates
    bool heldAfter;
  } cases[] = {
      {"tapped", false, "du", {true, false}, false},
      {"tapped and pressed again", false, "dud", {true, false}, true},
      {"held, released and pressed again", true, "ud", {true, false}, true},
      {"held, tapped again", true, "udu", {true, false}, false},
      {"pressed", false, "d", {true, false}, true},
      {"released", true, "u", {false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(g_keyHeld, 0, sizeof g_keyHeld);
    // Clearing the words sends no key-up message, so two updates let the previous case's state
    // settle.
    kbd_update();
    kbd_update();
    if (c.startHeld) {
      kbd_key_down(key_lparam(KEY_F1));
      // The first update reports the starting press and the second ends that edge, so an edge seen
      // later comes from the case's own messages.
      kbd_update();
      kbd_update();
    }
    for (const char* m = c.messages; *m; ++m)
      (*m == 'd' ? kbd_key_down : kbd_key_up)(key_lparam(KEY_F1));
    for (size_t i = 0; i < c.pressed.size(); ++i) {
      kbd_update();
      EXPECT_EQ(kbd_was_pressed(KEY_F1), c.pressed[i]) << "update " << i;
    }
    EXPECT_EQ(kbd_is_held(KEY_F1), c.heldAfter);
  }
}

TEST_F(Keyboard, HeldSetIsLaidOutKeyByBitInByteOrder) {
  // The input recording copies the 32 raw bytes.
  kbd_key_down(key_lparam(KEY_RCTRL));
  // Key k is bit k % 8 of byte k / 8: right Ctrl, 157, is bit 5 of byte 19, and Esc, 1, is bit 1
  // of byte 0.
  kbd_key_down(key_lparam(KEY_ESC));
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(g_keyHeld);
  for (int k = 0; k < 256; ++k)
    EXPECT_EQ((bytes[k / 8] >> (k % 8)) & 1, k == KEY_RCTRL || k == KEY_ESC) << k;
}

// There is one slot and no queue: a new character replaces an untaken one, and 0 means nothing is
// waiting.
TEST_F(Keyboard, LastTypedCharacterIsTakenOnce) {
  EXPECT_EQ(kbd_get_char(), 0u);
  kbd_set_char('a');
  kbd_set_char('b');  // nobody took the first
  EXPECT_EQ(kbd_get_char(), static_cast<uint32_t>('b'));
  EXPECT_EQ(kbd_get_char(), 0u);
}

TEST(InputStateLayout, TwelveBytesInRecordOrder) {
  EXPECT_EQ(sizeof(InputState), 12u);
  EXPECT_EQ(offsetof(InputState, keyBits), 0u);
  EXPECT_EQ(offsetof(InputState, mouseBits), 4u);
  EXPECT_EQ(offsetof(InputState, x), 8u);
  EXPECT_EQ(offsetof(InputState, y), 10u);
}

using GameHandler = InputTest;

TEST_F(GameHandler, KeysGiveHeldBitsAndOneEdge) {
  struct Case {
    int key;
    uint32_t bit;
  };
  const Case cases[] = {
      {KEY_UP, 0x1},     {KEY_DOWN, 0x2},   {KEY_LEFT, 0x4},  {KEY_RIGHT, 0x8},
      {KEY_SPACE, 0x10}, {KEY_ESC, 0x20},   {KEY_LSHIFT, 0x40}, {KEY_F10, 0x80},
      {KEY_F11, 0x100},  {KEY_F12, 0x200},  {KEY_F1, 0x400},  {KEY_F2, 0x800},
  };
  InstallGameInputHandler();
  for (const Case& c : cases) {
    SetUp();
    // SetUp empties the handler slots, so the handler has to go in again for each case.
    InstallGameInputHandler();
    kbd_key_down(key_lparam(c.key));
    input_poll();  // the update the key went down in: not yet an edge
    EXPECT_EQ(input_state()->keyBits, c.bit) << c.key;
    // The edge sits 16 bits above the held bit: Up gives 0x1 when held and 0x10001 in the update
    // that reports its press.
    kbd_update();
    input_poll();
    EXPECT_EQ(input_state()->keyBits, c.bit | c.bit << 16) << c.key;
    kbd_update();
    input_poll();
    EXPECT_EQ(input_state()->keyBits, c.bit) << c.key;
    EXPECT_NE(input_state()->mouseBits & INPUT_VALID, 0u);
  }
}

TEST_F(GameHandler, OtherKeysGiveNoBits) {
  InstallGameInputHandler();
  // The keypad arrows share scan codes with the extended arrows.
  const int others[] = {72, 80, 75, 77, KEY_LCTRL, KEY_RCTRL, 54 /* right Shift */, 58};
  // All the keys go down together and one update follows, so a wrong mapping would show as a held
  // bit or as an edge.
  for (int key : others)
    kbd_key_down(key_lparam(key));
  kbd_update();
  input_poll();
  EXPECT_EQ(input_state()->keyBits, 0u);
}
}  // namespace
