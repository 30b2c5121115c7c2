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

TEST(RecmakeSoak, EachPeriodPlaysTheEpisodesOneAfterTheOther) {
  recmake::SoakOptions o;
  o.updates = 5000;
  o.episodeEvery = 1000;
  o.episodes = {parse("mark first\nwait 5\n"), parse("mark second\nwait 5\n")};
  const recmake::Recording r = recmake::random_soak(o);
  EXPECT_EQ(r.records.size(), 5000u);
  ASSERT_EQ(r.marks.size(), 8u);  // periods start at 1000, 2000, 3000 and 4000
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r.marks[2 * k].name, "first");
    EXPECT_EQ(r.marks[2 * k + 1].name, "second");
    EXPECT_GE(r.marks[2 * k].record, 1000 * static_cast<int>(k + 1));
    EXPECT_EQ(r.marks[2 * k + 1].record, r.marks[2 * k].record + 5);
  }
  // The same seed makes the same recording.
  EXPECT_EQ(recmake::to_bytes(recmake::random_soak(o)), recmake::to_bytes(r));
}

// The first thing a run of records does: a key going down, or a button
// pressed at a place.
struct Act {
  enum Kind { kNothing, kKey, kLeft, kRight } kind = kNothing;
  int key = -1, x = 0, y = 0;
  size_t at = 0;
};
Act first_act(const std::vector<InputRecord>& rs) {
  for (size_t i = 0; i < rs.size(); ++i) {
    const InputRecord& r = rs[i];
    for (int k = 0; k < 256; ++k)
      if (held(r, k)) return {Act::kKey, k, r.x, r.y, i};
    if (r.mouseBits & INPUT_MOUSE_LEFT_DOWN) return {Act::kLeft, -1, r.x, r.y, i};
    if (r.mouseBits & INPUT_MOUSE_RIGHT_DOWN) return {Act::kRight, -1, r.x, r.y, i};
  }
  return {};
}

std::vector<InputRecord> play(recmake::SoakPlayer& p, const recmake::Sight& s, int n) {
  std::vector<InputRecord> rs;
  for (int i = 0; i < n; ++i) rs.push_back(p.Next(s));
  return rs;
}

bool anything_held(const InputRecord& r) {
  for (uint32_t w : r.keyHeld)
    if (w) return true;
  return (r.mouseBits & (INPUT_MOUSE_LEFT | INPUT_MOUSE_RIGHT)) != 0;
}

// A due episode waits for a calm map; while it waits the player closes what
// is open; one that cannot begin before the next period is dropped.
TEST(RecmakeSoak, EpisodesWaitForACalmMap) {
  recmake::SoakOptions o;
  o.episodeEvery = 200;
  o.episodes = {parse("mark a\nwait 3\n")};
  recmake::SoakPlayer p(o);
  recmake::Sight busy, open, calm;
  open.windowOpen = true;
  calm.calm = true;
  for (int i = 0; i < 210; ++i) {
    p.Next(busy);
    EXPECT_EQ(p.Episode(), -1) << i;
  }
  // Something open: Esc, the right button and Space in turn.
  bool esc = false, right = false, space = false;
  for (int i = 0; i < 100; ++i) {
    const InputRecord r = p.Next(open);
    EXPECT_EQ(p.Episode(), -1);
    esc = esc || held(r, KEY_ESC);
    space = space || held(r, KEY_SPACE);
    right = right || (r.mouseBits & INPUT_MOUSE_RIGHT_DOWN);
  }
  EXPECT_TRUE(esc && right && space);
  // What no key closes is clicked where the game says.
  open.closer = true;
  open.closerX = 380;
  open.closerY = 272;
  const Act close = first_act(play(p, open, 40));
  EXPECT_EQ(close.kind, Act::kLeft);
  EXPECT_EQ(close.x, 380);
  EXPECT_EQ(close.y, 272);
  EXPECT_EQ(p.Episode(), -1);
  // Calm: the episode starts once the waiting in hand is over.
  int waited = 0;
  for (p.Next(calm); p.Episode() != 0 && waited < 30; p.Next(calm)) ++waited;
  EXPECT_LT(waited, 30);
  EXPECT_EQ(p.Marks().size(), 1u);
  EXPECT_EQ(p.Marks()[0].record, p.Made() - 1);
  EXPECT_EQ(p.Scheduled(), 1);
  EXPECT_EQ(p.Started(), 1);
  // The period from 400 spent busy: its episode never begins, and the
  // next period's does.
  while (p.Made() < 600) p.Next(busy);
  EXPECT_EQ(p.Scheduled(), 2);
  EXPECT_EQ(p.Started(), 1);
  while (p.Made() < 700) p.Next(calm);
  EXPECT_EQ(p.Scheduled(), 3);
  EXPECT_EQ(p.Started(), 2);
}

// What the player meant for the map goes when a fight starts, with the keys
// and buttons it held.
TEST(RecmakeSoak, ChangingBetweenMapAndFightDropsWhatWasMeant) {
  recmake::SoakOptions o;
  recmake::SoakPlayer p(o);
  recmake::Sight calm, fight;
  calm.calm = true;
  fight.fight = true;
  int drops = 0;
  for (int i = 0; i < 4000 && drops < 20; ++i) {
    if (!anything_held(p.Next(calm))) continue;
    // Mid-key or mid-click: the fight's first record lets go of it all,
    // and the fight waits with nothing pressed.
    for (const InputRecord& r : play(p, fight, 30)) EXPECT_FALSE(anything_held(r)) << i;
    ++drops;
  }
  EXPECT_EQ(drops, 20);
}

recmake::Sight command_sight() {
  recmake::Sight s;
  s.fight = true;
  s.ask = recmake::Sight::Ask::kCommand;
  s.turn = 1;
  s.attack = 0;
  s.defend = 1;
  s.leave[0] = 5;
  s.leave[1] = 4;
  s.foe = true;
  s.foeX = 300;
  s.foeY = 200;
  return s;
}

// In a fight the player attacks the foe in reach, walks toward one out of
// reach (twice a turn at most), defends when it cannot do either, and turns
// back, targets and turns the results pages with its clicks.
TEST(RecmakeSoak, TheFightIsPlayedTurnByTurn) {
  using Ask = recmake::Sight::Ask;
  recmake::SoakOptions o;
  o.leavePercent = 0;
  struct Case {
    const char* what;
    Ask ask;
    bool inReach, step;
    Act::Kind kind;
    int key, x, y;
  } cases[] = {
      {"attack in reach", Ask::kCommand, true, true, Act::kKey, 2, 0, 0},
      {"walk toward", Ask::kCommand, false, true, Act::kLeft, -1, 400, 300},
      {"defend", Ask::kCommand, false, false, Act::kKey, 3, 0, 0},
      {"target in reach", Ask::kTarget, true, false, Act::kLeft, -1, 300, 200},
      {"target out of reach", Ask::kTarget, false, false, Act::kRight, -1, 320, 240},
      {"out of a list", Ask::kBack, false, false, Act::kRight, -1, 320, 240},
      {"results", Ask::kResults, false, false, Act::kLeft, -1, 320, 240},
  };
  for (const Case& c : cases) {
    recmake::SoakPlayer p(o);
    recmake::Sight s = command_sight();
    s.ask = c.ask;
    s.foeInReach = c.inReach;
    s.step = c.step;
    s.stepX = 400;
    s.stepY = 300;
    const std::vector<InputRecord> rs = play(p, s, 40);
    const Act a = first_act(rs);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    if (c.kind == Act::kKey) {
      EXPECT_EQ(a.key, c.key) << c.what;
      // The menu takes a command on the key's release.
      EXPECT_FALSE(held(rs[a.at + 2], c.key)) << c.what;
    } else {
      EXPECT_EQ(a.x, c.x) << c.what;
      EXPECT_EQ(a.y, c.y) << c.what;
    }
    // A click on the field comes after the pointer got there.
    if (c.kind == Act::kLeft && c.ask != Ask::kResults) {
      ASSERT_GT(a.at, 0u);
      EXPECT_EQ(rs[a.at - 1].x, c.x) << c.what;
      EXPECT_FALSE(rs[a.at - 1].mouseBits & INPUT_MOUSE_LEFT) << c.what;
    }
  }

  // A walk the field does not take is tried twice, then the member defends;
  // the next turn walks again.
  recmake::SoakPlayer p(o);
  recmake::Sight s = command_sight();
  s.step = true;
  s.stepX = 400;
  s.stepY = 300;
  std::vector<Act> acts;
  for (int i = 0; i < 3; ++i) acts.push_back(first_act(play(p, s, 13)));
  EXPECT_EQ(acts[0].kind, Act::kLeft);
  EXPECT_EQ(acts[1].kind, Act::kLeft);
  EXPECT_EQ(acts[2].kind, Act::kKey);
  EXPECT_EQ(acts[2].key, 3);
  s.turn = 2;
  EXPECT_EQ(first_act(play(p, s, 13)).kind, Act::kLeft);
}

// A fight the player leaves: escape or retreat from the first command on,
// and the next fight is decided afresh.
TEST(RecmakeSoak, SomeFightsAreLeft) {
  recmake::SoakOptions o;
  o.leavePercent = 100;
  recmake::SoakPlayer p(o);
  recmake::Sight s = command_sight();
  s.foeInReach = true;
  const Act a = first_act(play(p, s, 13));
  EXPECT_EQ(a.kind, Act::kKey);
  EXPECT_TRUE(a.key == 2 + 5 || a.key == 2 + 4) << a.key;

  // Over many fights, both endings, about as often as asked.
  o.leavePercent = 25;
  recmake::SoakPlayer q(o);
  recmake::Sight map;
  int left = 0;
  for (int fight = 0; fight < 200; ++fight) {
    play(q, map, 5);
    const Act b = first_act(play(q, s, 13));
    ASSERT_EQ(b.kind, Act::kKey);
    if (b.key != 2) ++left;
  }
  EXPECT_GT(left, 25);
  EXPECT_LT(left, 75);
}

}  // namespace
