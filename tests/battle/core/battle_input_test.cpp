// The battle's input dispatch (edges, order, the chain, the screenshot key)
// and its object factory.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "battle/core/battle_handles.h"
#include "battle/core/battle_input.h"
#include "battle/units/battle_object.h"
#include "battle/units/battle_unit.h"
#include "battle/units/party_unit.h"
#include "engine/input/input.h"
#include "engine/platform/window.h"
#include "game/player_data.h"
#include "tests/battle/battle_fixture.h"

namespace {
using battletest::BattleFixture;

// Writes down every event it is offered; takes those `take` accepts.
class Recorder : public CInputListener {
 public:
  Recorder(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
  bool OnInput(int32_t event, int32_t key) override {
    m_log->push_back(m_name + ":" + std::to_string(event) + "/" + std::to_string(key));
    return take && take(event, key);
  }
  bool (*take)(int32_t, int32_t) = nullptr;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// Keys and buttons go in at the window, through the platform's injection,
// the game's input handler and the battle's pump, as the player's do.
class BattleInput : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    InstallGameInputHandler();
    // Units read the fight's set-up as they are made.
    setup_.party = &party_;
    g_battle->m_setup = &setup_;
  }
  void TearDown() override {
    input_set_handler(1, nullptr);
    BattleFixture::TearDown();
  }
  std::vector<std::string> Dispatch() {
    log_.clear();
    EXPECT_TRUE(g_battle->DispatchInput());
    return log_;
  }
  std::vector<std::string> log_;
  BattleSetup setup_;
  CPlayerData party_{"missing.ini"};
};

// The keys these tests press and the numbers the battle knows them by:
// A 30, 1 2, Up 200, Q 16, W 17, numpad * 55.
constexpr int kOsQ = OSKEY_A + ('Q' - 'A'), kOsW = OSKEY_A + ('W' - 'A');

using Events = std::vector<std::string>;

TEST_F(BattleInput, EdgesBecomeEvents_KeysInScanCodeOrderBeforeTheMouse) {
  Recorder r("r", &log_);
  g_battle->SetInputListener(&r);
  EXPECT_EQ(Dispatch(), Events{});

  // Tapped between two dispatches: its press at the first, its release at
  // the next, so no tap is lost.
  Tap(OSKEY_A);
  EXPECT_EQ(Dispatch(), Events{"r:7/30"});
  EXPECT_EQ(Dispatch(), Events{"r:6/30"});
  EXPECT_EQ(Dispatch(), Events{});

  // Held over three dispatches: one press, then one release.
  Key(OSKEY_UP, true);
  Key(OSKEY_1, true);
  Button(1, true, 17, 300);
  EXPECT_EQ(Dispatch(), (Events{"r:7/2", "r:7/200", "r:0/0"}));
  EXPECT_EQ(g_battle->m_pointerX, 17);
  EXPECT_EQ(g_battle->m_pointerY, 300);
  EXPECT_EQ(Dispatch(), Events{});
  Key(OSKEY_UP, false);
  Key(OSKEY_1, false);
  Button(1, false, 17, 300);
  Button(3, true, 17, 300);
  EXPECT_EQ(Dispatch(), (Events{"r:6/2", "r:6/200", "r:3/0", "r:2/0"}));
  Button(3, false, 600, 5);
  EXPECT_EQ(Dispatch(), Events{"r:5/0"});
  EXPECT_EQ(g_battle->m_pointerX, 600);
  EXPECT_EQ(g_battle->m_pointerY, 5);
  // A click between two dispatches is a press and then a release.
  Button(1, true, 20, 20);
  Button(1, false, 20, 20);
  EXPECT_EQ(Dispatch(), Events{"r:0/0"});
  EXPECT_EQ(Dispatch(), Events{"r:3/0"});

  // Quitting: no events at all.
  Key(OSKEY_1, true);
  host_.quitting = true;
  log_.clear();
  EXPECT_FALSE(g_battle->DispatchInput());
  EXPECT_EQ(log_, Events{});
}

TEST_F(BattleInput, TheNewestListenerIsAskedFirstAndATakenEventGoesNoFurther) {
  Recorder first("first", &log_), second("second", &log_), only("only", &log_);
  second.take = [](int32_t event, int32_t key) { return event == BATTLE_KEY_PRESS && key == 16; };
  g_battle->SetInputListener(&first);
  g_battle->AddInputListener(&second);
  Key(kOsQ, true);
  Key(kOsW, true);
  EXPECT_EQ(Dispatch(), (Events{"second:7/16", "second:7/17", "first:7/17"}));

  g_battle->SetInputListener(&only);
  EXPECT_EQ(only.m_next, nullptr);
  Key(kOsQ, false);
  EXPECT_EQ(Dispatch(), Events{"only:6/16"});
}

TEST_F(BattleInput, TheScreenshotKeyShootsOnItsPressEvenWhenAListenerTookIt) {
  Recorder r("r", &log_);
  r.take = [](int32_t, int32_t) { return true; };
  g_battle->SetInputListener(&r);
  int shots = 0;
  g_battle->m_onScreenshot = [&] { ++shots; };
  Key(OSKEY_KP_MULTIPLY, true);
  EXPECT_EQ(Dispatch(), Events{"r:7/55"});
  EXPECT_EQ(shots, 1);
  Dispatch();
  Dispatch();
  Key(OSKEY_KP_MULTIPLY, false);
  EXPECT_EQ(Dispatch(), Events{"r:6/55"});
  EXPECT_EQ(shots, 1);
  // A tap shoots once.
  Tap(OSKEY_KP_MULTIPLY);
  Dispatch();
  Dispatch();
  EXPECT_EQ(shots, 2);
}

// An object that says when it is deleted.
class Probe : public CBattleObject {
 public:
  Probe(CBattle* battle, bool* gone) : CBattleObject(battle), m_gone(gone) {}
  ~Probe() override { *m_gone = true; }
  bool* m_gone;
};

TEST_F(BattleInput, ObjectsTakeTheFirstFreeSlotsUntilTheTableIsFull) {
  bool gone = false;
  g_battle->m_objects[0] = new Probe(g_battle, &gone);
  CBattleObject* a = g_battle->CreateObject(1, 2, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(g_battle->m_objects[1], a);
  EXPECT_EQ(a->m_x, 1);
  EXPECT_EQ(a->m_y, 2);
  EXPECT_EQ(a->m_z, 3);
  CBattleObject* child = g_battle->CreateChildObject(a);
  EXPECT_EQ(g_battle->m_objects[2], child);
  EXPECT_EQ(g_battle->CreateChildObject(nullptr), nullptr);
  for (int i = 3; i < kBattleObjects; ++i) ASSERT_NE(g_battle->CreateObject(0, 0, 0), nullptr);
  EXPECT_EQ(g_battle->CreateObject(0, 0, 0), nullptr);
  EXPECT_EQ(g_battle->CreateChildObject(a), nullptr);

  g_battle->DeleteObject(g_battle->m_objects[0]);
  EXPECT_TRUE(gone);
  EXPECT_EQ(g_battle->m_objects[0], nullptr);
  for (int i = kBattleObjects - 1; i >= 0; --i) g_battle->DeleteObject(g_battle->m_objects[i]);
  for (CBattleObject* o : g_battle->m_objects) EXPECT_EQ(o, nullptr);
}

TEST_F(BattleInput, DeleteObjectDeletesOnlyWhatTheBattleKnows) {
  bool twiceGone = false, foreignGone = false, refGone = false;
  auto* twice = new Probe(g_battle, &twiceGone);
  g_battle->m_objects[7] = twice;
  g_battle->m_objects[9] = twice;
  g_battle->DeleteObject(twice);
  EXPECT_TRUE(twiceGone);
  EXPECT_EQ(g_battle->m_objects[7], nullptr);
  EXPECT_EQ(g_battle->m_objects[9], nullptr);

  // Neither in the table nor holding a reference: left alone.
  auto* foreign = new Probe(g_battle, &foreignGone);
  g_battle->DeleteObject(foreign);
  EXPECT_FALSE(foreignGone);
  // Out of the table but still referenced by a script: the battle's.
  const uint32_t ref = foreign->Ref();
  g_battle->DeleteObject(foreign);
  EXPECT_TRUE(foreignGone);
  EXPECT_EQ(battle_handles().Resolve(ref, BattleRefKind::Object), nullptr);

  auto* referenced = new Probe(g_battle, &refGone);
  referenced->Ref();
  g_battle->DeleteObject(nullptr);
  g_battle->DeleteObject(referenced);
  EXPECT_TRUE(refGone);
}

TEST_F(BattleInput, ADeletedUnitLeavesNoTurn_SlotOrListenerBehind) {
  auto* unit = new CPartyUnit(g_battle, 0, 0);
  g_battle->m_objects[3] = unit;
  g_battle->m_unitSlots[0] = 3;
  // A party unit joins the listener chain when it is made.
  g_battle->QueueTurn(unit);
  g_battle->m_activeUnit = unit;
  auto* departed = new CPartyUnit(g_battle, 1, 1);
  g_battle->m_departed[0] = departed;

  g_battle->DeleteObject(unit);
  EXPECT_EQ(g_battle->m_objects[3], nullptr);
  EXPECT_EQ(g_battle->m_unitSlots[0], -1);
  EXPECT_EQ(g_battle->m_activeUnit, nullptr);
  EXPECT_EQ(g_battle->m_turnRing[0], nullptr);
  // Only the other unit is left in the chain; the dispatch walks it.
  EXPECT_EQ(g_battle->m_listeners, static_cast<CInputListener*>(departed));
  EXPECT_EQ(departed->m_next, nullptr);
  Key(OSKEY_1 + 1, true);
  Dispatch();

  g_battle->DeleteObject(departed);
  EXPECT_EQ(g_battle->m_departed[0], nullptr);
  EXPECT_EQ(g_battle->m_listeners, nullptr);
}
}  // namespace
