#include <vector>

#include "input_fixture.h"

namespace {
using Mouse = InputTest;

TEST_F(Mouse, InitClearsThePointerAndCountsButtons) {
  mouse_on_message(MK_L, pos_lparam(100, 50));
  EXPECT_GE(mouse_init(), 2);
  int32_t x = -1, y = -1;
  uint32_t b = 99;
  mouse_get_scaled(&x, &y, &b);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(b, 0u);
}

TEST_F(Mouse, PositionScaledFromTheClientAreaToTheNearestPixel) {
  struct Case {
    int32_t cw, ch;
    uint32_t x, y;
    int32_t sx, sy;
  };
  const Case cases[] = {
      {640, 480, 0, 0, 0, 0},
      {640, 480, 639, 479, 639, 479},
      {1280, 960, 639, 479, 320, 240},  // 319.5, 239.5 round up
      {1280, 960, 1279, 959, 640, 480},
      {1280, 960, 2, 2, 1, 1},
      {800, 600, 400, 300, 320, 240},
      {800, 600, 1, 1, 1, 1},           // 0.8 rounds to 1
      {320, 240, 319, 239, 638, 478},
      {0, 480, 100, 100, 0, 0},         // no client area
      {640, 0, 100, 100, 0, 0},
      {640, 480, 65535, 65535, 65535, 65535},
  };
  for (const Case& c : cases) {
    os_input_set_client_size(c.cw, c.ch);
    mouse_on_message(0, pos_lparam(c.x, c.y));
    int32_t x = -1, y = -1;
    mouse_get_scaled(&x, &y, nullptr);
    EXPECT_EQ(x, c.sx) << c.cw << "x" << c.ch << " at " << c.x << "," << c.y;
    EXPECT_EQ(y, c.sy) << c.cw << "x" << c.ch << " at " << c.x << "," << c.y;
  }
}

TEST_F(Mouse, ButtonsFromTheMessageBits) {
  struct Case {
    uint32_t wParam, buttons;
  };
  const Case cases[] = {
      {0, 0},
      {MK_L, MOUSE_LEFT},
      {MK_R, MOUSE_RIGHT},
      {MK_M, MOUSE_MIDDLE},
      {MK_CTRL_KEY, MOUSE_CTRL},
      {MK_SHIFT_KEY, MOUSE_SHIFT},
      {MK_L | MK_R | MK_M | MK_CTRL_KEY | MK_SHIFT_KEY, 31},
      {0x20 /* first X button */, 0},
  };
  for (const Case& c : cases) {
    mouse_on_message(c.wParam, pos_lparam(1, 2));
    uint32_t b = 99;
    mouse_get_scaled(nullptr, nullptr, &b);
    EXPECT_EQ(b, c.buttons) << std::hex << c.wParam;
  }
}

TEST_F(Mouse, EdgesAndMovement) {
  mouse_on_message(MK_L, pos_lparam(10, 20));
  InputState s = poll_mouse();
  EXPECT_EQ(s.mouseBits, INPUT_VALID | INPUT_MOUSE_MOVED | INPUT_MOUSE_LEFT |
                             INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_LEFT_REPEAT);
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(s.y, 20);
  // Still held, not moved.
  s = poll_mouse();
  EXPECT_EQ(s.mouseBits, INPUT_VALID | INPUT_MOUSE_LEFT);
  // The right button joins; the left stays down.
  mouse_on_message(MK_L | MK_R, pos_lparam(10, 20));
  s = poll_mouse();
  EXPECT_EQ(s.mouseBits, INPUT_VALID | INPUT_MOUSE_LEFT | INPUT_MOUSE_RIGHT |
                             INPUT_MOUSE_RIGHT_DOWN | INPUT_MOUSE_RIGHT_REPEAT);
  // Both up, pointer moved.
  mouse_on_message(0, pos_lparam(11, 20));
  s = poll_mouse();
  EXPECT_EQ(s.mouseBits, INPUT_VALID | INPUT_MOUSE_MOVED);
  int32_t x = 0, y = 0;
  input_get_mouse_pos(&x, &y);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 20);
  // Playback overwrites the remembered position: the next poll measures from it.
  input_set_mouse_pos(300, 200);
  s = poll_mouse();
  EXPECT_EQ(s.mouseBits, INPUT_VALID | INPUT_MOUSE_MOVED);
  input_set_mouse_pos(11, 20);
  s = poll_mouse();
  EXPECT_EQ(s.mouseBits, INPUT_VALID);
}

// A click whose press and release both fall between two polls is seen as
// held and gone down at the next poll and released at the one after; a
// release and a new press between two polls give a release, then a press.
TEST_F(Mouse, EveryEdgeBetweenTwoPollsIsSeen) {
  constexpr uint32_t kDown = INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN;
  constexpr uint32_t kButton = INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_RIGHT |
                               INPUT_MOUSE_RIGHT_DOWN;
  struct Case {
    const char* name;
    uint32_t start;           // MK_ bits held before
    std::vector<uint32_t> messages;  // MK_ bits of each message between two polls
    std::vector<uint32_t> polls;     // held and went-down bits of the next polls
  } cases[] = {
      {"quick click", 0, {MK_L, 0}, {kDown, 0}},
      {"quick right click", 0, {MK_R, 0}, {INPUT_MOUSE_RIGHT | INPUT_MOUSE_RIGHT_DOWN, 0}},
      {"clicked and pressed again", 0, {MK_L, 0, MK_L}, {kDown, INPUT_MOUSE_LEFT}},
      {"held, released and pressed", MK_L, {0, MK_L}, {0, kDown, INPUT_MOUSE_LEFT}},
      {"held, clicked again", MK_L, {0, MK_L, 0}, {0, kDown, 0}},
      {"pressed", 0, {MK_L}, {kDown, INPUT_MOUSE_LEFT}},
      {"released", MK_L, {0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mouse_on_message(0, pos_lparam(5, 5));
    poll_mouse();
    poll_mouse();
    if (c.start) {
      mouse_on_message(c.start, pos_lparam(5, 5));
      poll_mouse();
    }
    for (uint32_t m : c.messages) mouse_on_message(m, pos_lparam(5, 5));
    for (size_t i = 0; i < c.polls.size(); ++i)
      EXPECT_EQ(poll_mouse().mouseBits & kButton, c.polls[i]) << "poll " << i;
  }
}

TEST_F(Mouse, MiddleButtonAndModifiersGiveNoBits) {
  mouse_on_message(MK_M | MK_CTRL_KEY | MK_SHIFT_KEY, 0);
  EXPECT_EQ(poll_mouse().mouseBits, INPUT_VALID);
}

// Polls at the given ticks with the left button held from tick 0 and
// returns the ticks at which the repeat edge fired.
struct RepeatCase {
  int32_t delay, interval;
  std::vector<int32_t> polls;
  std::vector<int32_t> repeats;
};

TEST_F(Mouse, AutoRepeatAfterTheDelayThenEveryInterval) {
  const RepeatCase cases[] = {
      // The game's times: more than 200 ticks, then more than 200 each.
      {200, 200, {0, 100, 200, 201, 300, 401, 402, 602, 603, 900}, {0, 201, 402, 603, 900}},
      // The start-up times, polled every 10 ticks.
      {250, 40, {0, 10, 250, 260, 290, 300, 310, 350, 360}, {0, 260, 310, 360}},
      // A late poll fires once, however long it was.
      {200, 200, {0, 5000, 5001, 5200, 5201, 5202}, {0, 5000, 5201}},
  };
  for (const RepeatCase& c : cases) {
    SetUp();
    input_set_repeat_times(c.delay, c.interval);
    mouse_on_message(MK_L, 0);
    std::vector<int32_t> fired;
    for (int32_t t : c.polls) {
      ASSERT_TRUE(at_tick(t)) << "tick " << t << " has no millisecond";
      const InputState s = poll_mouse();
      ASSERT_NE(s.mouseBits & INPUT_MOUSE_LEFT, 0u);
      if (s.mouseBits & INPUT_MOUSE_LEFT_REPEAT) fired.push_back(t);
      EXPECT_EQ(s.mouseBits & INPUT_MOUSE_LEFT_DOWN ? 1 : 0, t == 0 ? 1 : 0);
    }
    EXPECT_EQ(fired, c.repeats) << "delay " << c.delay << " interval " << c.interval;
  }
}

TEST_F(Mouse, ReleaseRestartsTheRepeatClock) {
  mouse_on_message(MK_R, 0);
  ASSERT_TRUE(at_tick(0));
  EXPECT_NE(poll_mouse().mouseBits & INPUT_MOUSE_RIGHT_REPEAT, 0u);
  ASSERT_TRUE(at_tick(150));
  mouse_on_message(0, 0);
  EXPECT_EQ(poll_mouse().mouseBits, INPUT_VALID);
  // Pressed again: an edge at once, and the delay counts from here.
  mouse_on_message(MK_R, 0);
  ASSERT_TRUE(at_tick(160));
  EXPECT_EQ(poll_mouse().mouseBits, INPUT_VALID | INPUT_MOUSE_RIGHT |
                                        INPUT_MOUSE_RIGHT_DOWN | INPUT_MOUSE_RIGHT_REPEAT);
  ASSERT_TRUE(at_tick(300));
  EXPECT_EQ(poll_mouse().mouseBits & INPUT_MOUSE_RIGHT_REPEAT, 0u);
  ASSERT_TRUE(at_tick(361));
  EXPECT_NE(poll_mouse().mouseBits & INPUT_MOUSE_RIGHT_REPEAT, 0u);
}

TEST_F(Mouse, HeldButtonRepeatsAcrossTheTickWrap) {
  // Ticks pass from positive to negative near 2097152 s and wrap to 0 near
  // 4194304 s; the repeat clock runs on through both.
  for (uint32_t startMs : {2097151900u, 4194303800u}) {
    SetUp();
    os_clock_set(startMs);
    rebase();
    mouse_on_message(MK_L, 0);
    ASSERT_TRUE(at_tick(0));
    EXPECT_NE(poll_mouse().mouseBits & INPUT_MOUSE_LEFT_REPEAT, 0u);
    ASSERT_TRUE(at_tick(200));
    EXPECT_EQ(poll_mouse().mouseBits & INPUT_MOUSE_LEFT_REPEAT, 0u);
    ASSERT_TRUE(at_tick(201));
    EXPECT_NE(poll_mouse().mouseBits & INPUT_MOUSE_LEFT_REPEAT, 0u) << startMs;
  }
}

using Polling = InputTest;

int g_calls[kInputHandlers];
template <int N>
void counting_handler(InputState* s) {
  ++g_calls[N];
  s->keyBits = 0x100 + N;
}

TEST_F(Polling, RunsTheHandlerInSlotOne) {
  memset(g_calls, 0, sizeof g_calls);
  input_set_handler(0, counting_handler<0>);
  input_set_handler(1, counting_handler<1>);
  input_set_handler(7, counting_handler<7>);
  input_set_handler(8, counting_handler<0>);  // no such slot
  input_set_handler(-1, counting_handler<0>);
  input_poll();
  input_poll();
  EXPECT_EQ(g_calls[0], 0);
  EXPECT_EQ(g_calls[1], 2);
  EXPECT_EQ(g_calls[7], 0);
  EXPECT_EQ(input_state(), &g_input);
  EXPECT_EQ(g_input.keyBits, 0x101u);
}

TEST_F(Polling, EmptySlotAndDebugFlagLeaveTheRecordAlone) {
  g_input = {0x12345678u, 0x9ABCDEF0u, -5, 7};
  const InputState before = g_input;
  input_poll();  // slot 1 empty: only a debug line
  EXPECT_EQ(memcmp(&before, &g_input, sizeof before), 0);

  memset(g_calls, 0, sizeof g_calls);
  input_set_handler(1, counting_handler<1>);
  g_engineDebug = kDebugNoInputPoll;
  input_poll();
  EXPECT_EQ(g_calls[1], 0);
  EXPECT_EQ(memcmp(&before, &g_input, sizeof before), 0);
  g_engineDebug = 0;

  input_set_handler(1, nullptr);  // back to the empty handler, not a null call
  input_poll();
  EXPECT_EQ(g_calls[1], 0);
}
}  // namespace
