#include "tools/recmake/recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "game/input_record.h"

namespace {

recmake::Recording parse(const std::string& text) {
  recmake::Recording r;
  std::string error;
  EXPECT_TRUE(recmake::parse_script(text, &r, &error)) << error;
  return r;
}

bool held(const InputRecord& r, int key) { return (r.keyHeld[key >> 5] >> (key & 31)) & 1u; }

TEST(RecmakeScript, AClickIsAPressWithItsEdgesThenARelease) {
  const recmake::Recording r = parse("click 100 200\n");
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0].x, 100);
  EXPECT_EQ(r.records[0].y, 200);
  EXPECT_EQ(r.records[0].mouseBits, INPUT_VALID | INPUT_MOUSE_MOVED | INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN |
                                        INPUT_MOUSE_LEFT_REPEAT);
  EXPECT_EQ(r.records[1].mouseBits, INPUT_VALID);  // up, not moved
  const recmake::Recording right = parse("rclick cell 2 3\n");
  EXPECT_EQ(right.records[0].x, 2 * 16 + 8);
  EXPECT_EQ(right.records[0].y, 3 * 16 + 8);
  EXPECT_TRUE(right.records[0].mouseBits & INPUT_MOUSE_RIGHT_DOWN);
  // A press and a release apart: the button stays down between them.
  const recmake::Recording held = parse("press 5 6\nwait 1\nrelease 5 6\n");
  ASSERT_EQ(held.records.size(), 5u);
  EXPECT_EQ(held.records[1].mouseBits, INPUT_VALID | INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_LEFT_REPEAT);
  EXPECT_EQ(held.records[2].mouseBits, INPUT_VALID | INPUT_MOUSE_LEFT);
  EXPECT_EQ(held.records[4].mouseBits, INPUT_VALID);
}

// A live keyboard's press edge reaches the game's key bits one update after
// the key goes down: the recording gives the same.
TEST(RecmakeScript, AKeyIsHeldTwoUpdatesWithItsEdgeOnTheSecond) {
  const recmake::Recording r = parse("key esc\nkey a\n");
  ASSERT_EQ(r.records.size(), 6u);
  EXPECT_EQ(r.records[0].keyBits, INPUT_KEY_ESC);
  EXPECT_EQ(r.records[1].keyBits, INPUT_KEY_ESC | INPUT_KEY_ESC << kInputEdgeShift);
  EXPECT_EQ(r.records[2].keyBits, 0u);
  EXPECT_TRUE(held(r.records[0], KEY_ESC) && held(r.records[1], KEY_ESC) && !held(r.records[2], KEY_ESC));
  EXPECT_TRUE(held(r.records[3], 30));  // a, a key without a game bit
  EXPECT_EQ(r.records[4].keyBits, 0u);
}

TEST(RecmakeScript, WaitsMarksCharactersAndComments) {
  const recmake::Recording r = parse("# start\nwait 3 ; three\nmark here\ntype x\nmark there\n\n");
  ASSERT_EQ(r.records.size(), 4u);
  EXPECT_EQ(r.MarkAt("here"), 3);
  EXPECT_EQ(r.MarkAt("there"), 4);
  EXPECT_EQ(r.MarkAt("nowhere"), -1);
  EXPECT_EQ(r.records[3].lastChar, static_cast<uint32_t>('x'));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.records[i].mouseBits, INPUT_VALID);
}

TEST(RecmakeScript, ABadLineIsRefusedWithItsNumber) {
  for (const char* bad : {"jump 1 2", "click 1", "click x 2", "key nosuch", "wait -1", "click cell 1", "mark"}) {
    recmake::Recording r;
    std::string error;
    EXPECT_FALSE(recmake::parse_script(std::string("wait 1\n") + bad + "\n", &r, &error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
  recmake::Recording r;
  std::string error;
  EXPECT_TRUE(recmake::parse_script("wait 10\nclick 1 1\n", &r, &error, 12));
  EXPECT_FALSE(recmake::parse_script("wait 10\nclick 1 1\nwait 1\n", &r, &error, 12));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

// Our writer and the game's own reader agree on every field.
TEST(RecmakeFile, TheGamesReaderReadsEveryFieldBack) {
  recmake::Recording r = parse("click 640 -5\nkey shift\ntype Z\n");
  r.records[0].keyHeld[7] = 0x80000001u;
  const std::string bytes = recmake::to_bytes(r);
  ASSERT_EQ(bytes.size(), r.records.size() * kInputRecordSize);
  for (size_t i = 0; i < r.records.size(); ++i) {
    const InputRecord g = input_record_unpack(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kInputRecordSize);
    const InputRecord& w = r.records[i];
    EXPECT_EQ(g.keyBits, w.keyBits);
    EXPECT_EQ(g.mouseBits, w.mouseBits);
    EXPECT_EQ(g.x, w.x);
    EXPECT_EQ(g.y, w.y);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(g.keyHeld[k], w.keyHeld[k]);
    EXPECT_EQ(g.lastChar, w.lastChar);
  }
  // A trailing partial record is dropped, as playback drops it.
  EXPECT_EQ(recmake::from_bytes(bytes + "abc").records.size(), r.records.size());
}

TEST(RecmakeSoak, TheRandomPlayerFillsItsSpanAndPlaysEachEpisodeInTurn) {
  recmake::SoakOptions o;
  o.updates = 5000;
  o.episodeEvery = 1000;
  o.episodes = {parse("mark first\nwait 5\n"), parse("mark second\nwait 5\n")};
  const recmake::Recording r = recmake::random_soak(o);
  EXPECT_EQ(r.records.size(), 5000u);
  ASSERT_GE(r.marks.size(), 4u);
  EXPECT_EQ(r.marks[0].name, "first");
  EXPECT_EQ(r.marks[1].name, "second");
  EXPECT_EQ(r.marks[2].name, "first");
  EXPECT_GE(r.marks[0].record, 1000);
  // The same seed makes the same recording.
  EXPECT_EQ(recmake::to_bytes(recmake::random_soak(o)), recmake::to_bytes(r));
}

}  // namespace
