// The results screen driven through its input seam: the pump stands in for
// the battle's input dispatch, moves the manual clock one update a pass and
// answers every wait (a key release) while recording what was waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/battle_result.h"
#include "engine/platform/clock.h"
#include "gfx3d/display_device.h"
#include "game/character.h"
#include "game/magic.h"
#include "tests/battle/hud/hud_fixture.h"

namespace {
using hudtest::HudFixture;
using hudtest::kElixir;
using hudtest::kFireBall;
using hudtest::kHerb;

constexpr int32_t kWaterBall = MakeItemId(ITEM_KIND_MAGIC_BALL, 2);

struct Popup {
  int kind;
  int32_t member;
  int32_t level;  // the member's level while the popup waited
  std::vector<int32_t> learned;
};

class BattleResult : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    if (HasFatalFailure()) return;
    // The window is not full screen: frames are blitted into it, as the
    // battle's run sets them up.
    g_battleDisplay->SetPresentMode(1);
    result_ = std::make_unique<CBattleResult>(g_battle);
    result_->m_pump = [this] { return Pump(); };
    CCharacter* c = Member(0);
    c->m_level = 3;  // the next level is far off
    c->m_hp = c->m_maxHP = 100;
  }
  void TearDown() override {
    result_.reset();
    HudFixture::TearDown();
  }
  CCharacter* Member(int32_t c) { return party_->GetCharacter(c); }
  // Characters 1 to n - 1 join behind character 0, each with some HP.
  void PartyOf(int32_t n) {
    for (int32_t c = 1; c < n; ++c) {
      Member(c)->m_joinedBefore = 1;
      Member(c)->m_hp = Member(c)->m_maxHP = 10;
      ASSERT_TRUE(party_->Join(c));
    }
  }
  bool Pump() {
    ++pumps_;
    trace_.push_back(Member(traced_)->m_exp);
    // Whether a frame was presented since the last pump: presents draw the
    // page (its background at the corner) over this mark.
    auto* corner = static_cast<uint16_t*>(g_battle->m_renderer->GetFrameBuffer());
    drawn_.push_back(*corner != kMark);
    *corner = kMark;
    os_clock_advance(17);  // one update's time
    CBattleResult& r = *result_;
    if (!r.m_closed && (!r.m_popupShown || r.m_popupMember != -1)) {
      if (r.m_popupShown) {
        Popup p{r.m_popupKind, r.m_popupMember, Member(r.m_popupMember)->m_level, {}};
        p.learned.assign(r.m_learned, r.m_learned + r.m_learnedCount);
        popups_.push_back(p);
      }
      EXPECT_TRUE(r.OnInput(BATTLE_KEY_RELEASE, 30));
    }
    return !quit_;
  }
  // The steps by which the traced member's experience grew.
  std::vector<int32_t> Steps() const {
    std::vector<int32_t> out;
    std::vector<int32_t> values = trace_;
    values.push_back(party_->GetCharacter(traced_)->m_exp);
    for (size_t i = 1; i < values.size(); ++i)
      if (values[i] != values[i - 1]) out.push_back(values[i] - values[i - 1]);
    return out;
  }

  static constexpr uint16_t kMark = 0x1234;
  std::unique_ptr<CBattleResult> result_;
  std::vector<int32_t> trace_;
  std::vector<bool> drawn_;
  std::vector<Popup> popups_;
  int32_t traced_ = 0;
  int32_t pumps_ = 0;
  bool quit_ = false;
};

TEST_F(BattleResult, ExperienceCountsInOneStepAnUpdate) {
  g_battle->m_expTotal = 2345;
  const uint32_t ticks = frame_tick_get();
  result_->AwardExperience();
  EXPECT_EQ(Steps(), (std::vector<int32_t>{1000, 1000, 100, 100, 100, 10, 10, 10, 10, 1, 1, 1, 1, 1}));
  EXPECT_EQ(frame_tick_get() - ticks, 14u);
  EXPECT_EQ(Member(0)->m_exp, 2345);
  EXPECT_TRUE(popups_.empty());
}

TEST_F(BattleResult, TwoLevelsAtOnceShowTwoPopupsEachWaiting) {
  CCharacter* c = Member(0);
  c->m_level = 1;
  c->m_hp = 50;
  c->m_maxMP = 10;
  c->m_attack = 7;
  g_battle->m_expTotal = 2345;
  result_->AwardExperience();
  // The first step (1000) passes both 500 and 900.
  ASSERT_EQ(popups_.size(), 2u);
  EXPECT_EQ(popups_[0].kind, 1);
  EXPECT_EQ(popups_[0].member, 0);
  EXPECT_EQ(popups_[0].level, 1);
  EXPECT_EQ(popups_[1].level, 2);
  EXPECT_EQ(c->m_level, 3);
  EXPECT_EQ(c->m_exp, 2345);
  EXPECT_EQ(c->m_maxHP, 120);
  EXPECT_EQ(c->m_hp, 120);
  EXPECT_EQ(c->m_maxMP, 14);
  EXPECT_EQ(c->m_mp, 14);
  EXPECT_EQ(c->m_attack, 9);
  EXPECT_EQ(result_->m_popupMember, -1);
}

TEST_F(BattleResult, TheReserveGetsHalfAtOnceWithoutPopupsAndTheFallenNothing) {
  PartyOf(4);  // slots 0-2 travel, character 3 waits in the reserve
  Member(1)->m_hp = 0;
  Member(3)->m_exp = 0;
  g_battle->m_expTotal = 2345;
  const uint32_t ticks = frame_tick_get();
  traced_ = 3;
  result_->AwardExperience();
  EXPECT_EQ(Member(0)->m_exp, 2345);
  EXPECT_EQ(Member(1)->m_exp, 0);
  EXPECT_EQ(Member(2)->m_exp, 2345);
  EXPECT_EQ(Member(3)->m_exp, 1172);
  EXPECT_EQ(Member(3)->m_level, 2);  // at 1000, with no popup
  EXPECT_TRUE(popups_.empty());
  // The two travelling members count in over 14 updates each; the reserve
  // takes one point a pump, with no update and no frame in between.
  EXPECT_EQ(Steps(), std::vector<int32_t>(1172, 1));
  EXPECT_EQ(frame_tick_get() - ticks, 14u + 14u);
  ASSERT_EQ(trace_.size(), drawn_.size());
  EXPECT_NE(std::count(drawn_.begin(), drawn_.end(), true), 0);  // the front's frames
  for (size_t i = 0; i < trace_.size(); ++i) {
    if (trace_[i] > 0) {
      ASSERT_FALSE(drawn_[i]) << "a frame before the reserve's pump " << i;
    }
  }
}

// Each entry pays its whole count, one AddItem a piece: a stack of items
// stops at its own limit, books and balls are one apiece.
TEST_F(BattleResult, EveryLootEntryPaysItsWholeCount) {
  g_battle->m_loot[0] = {kHerb, 150};
  g_battle->m_loot[1] = {kFireBall, 120};
  g_battle->m_loot[2] = {kElixir, 0};
  g_battle->m_lootCount = 3;
  result_->Run();
  EXPECT_EQ(party_->CountItem(kHerb), 99);
  EXPECT_EQ(party_->CountItem(kFireBall), 120);
  EXPECT_EQ(party_->CountItem(kElixir), 0);
}

TEST_F(BattleResult, BallsThatRiseTeachTheirNewMagicsInOrder) {
  CCharacter* c = Member(0);
  auto* fire = new CMagicBall(kFireBall);
  fire->AddExp(350);
  auto* water = new CMagicBall(kWaterBall);
  water->AddExp(60);
  auto* idle = new CMagicBall(kWaterBall);
  ASSERT_GE(c->AddMagicBall(fire), 0);
  ASSERT_GE(c->AddMagicBall(idle), 0);
  ASSERT_GE(c->AddMagicBall(water), 0);
  party_->SetMagicLearned(9);
  party_->SetMagicLearned(3);  // the water ball has nothing new to teach
  result_->RaiseMagicBalls();
  ASSERT_EQ(popups_.size(), 2u);
  EXPECT_EQ(popups_[0].kind, 0);
  EXPECT_EQ(popups_[0].learned, (std::vector<int32_t>{1, 2, 4}));
  EXPECT_TRUE(popups_[1].learned.empty());
  EXPECT_EQ(fire->GetLevel(), 3);
  EXPECT_EQ(water->GetLevel(), 2);
  EXPECT_EQ(idle->GetLevel(), 1);
  EXPECT_EQ(party_->IsMagicLearned(11), 0);  // level 4
}

TEST_F(BattleResult, AnEscapeStillPaysAndSaysSo) {
  party_->SetGold(30);
  g_battle->m_escaped = 1;
  g_battle->m_goldTotal = 120;
  g_battle->m_expTotal = 20;
  g_battle->m_loot[0] = {kHerb, 2};
  g_battle->m_loot[1] = {kElixir, 1};
  g_battle->m_lootCount = 2;
  result_->Run();
  EXPECT_EQ(party_->GetGold(), 150);
  EXPECT_EQ(party_->CountItem(kHerb), 2);
  EXPECT_EQ(party_->CountItem(kElixir), 1);
  EXPECT_EQ(Member(0)->m_exp, 20);
  EXPECT_TRUE(popups_.empty());
  EXPECT_GT(pumps_, 60);  // both fades ran on the clock

  // The summary is the page's last formatted line when there is no loot.
  g_battle->m_lootCount = 0;
  result_->Draw(frame_.data(), 1280);
  EXPECT_STREQ(g_battle->m_textBuffer,
               // 逃跑成功! 獲得經驗值 20 點, 金錢 120。
               "\xB0\x6B\xB6\x5D\xA6\xA8\xA5\x5C! \xC0\xF2\xB1\x6F\xB8\x67\xC5\xE7\xAD\xC8 20 \xC2\x49, "
               "\xAA\xF7\xBF\xFA 120\xA1\x43");
  g_battle->m_escaped = 0;
  result_->Draw(frame_.data(), 1280);
  EXPECT_STREQ(g_battle->m_textBuffer,
               // 戰鬥勝利! 獲得經驗值 20 點, 金錢 120。
               "\xBE\xD4\xB0\xAB\xB3\xD3\xA7\x51! \xC0\xF2\xB1\x6F\xB8\x67\xC5\xE7\xAD\xC8 20 \xC2\x49, "
               "\xAA\xF7\xBF\xFA 120\xA1\x43");

  EXPECT_FALSE(result_->OnInput(BATTLE_KEY_PRESS, 30));
  EXPECT_FALSE(result_->OnInput(BATTLE_RIGHT_PRESS, 0));
  result_->m_closed = 0;
  EXPECT_TRUE(result_->OnInput(BATTLE_LEFT_PRESS, 0));
  EXPECT_EQ(result_->m_closed, 1);
}

TEST_F(BattleResult, AQuitPaysWhatIsLeftAtOnce) {
  PartyOf(4);
  CCharacter* c = Member(0);
  c->m_level = 1;
  Member(3)->m_exp = 0;
  g_battle->m_expTotal = 2345;
  g_battle->m_goldTotal = 5;
  quit_ = true;
  const uint32_t ticks = frame_tick_get();
  result_->Run();
  // One pump found the game quitting; nothing waited or counted after it.
  EXPECT_EQ(pumps_, 1);
  EXPECT_EQ(frame_tick_get(), ticks);
  EXPECT_EQ(party_->GetGold(), 5);
  EXPECT_EQ(c->m_exp, 2345);
  EXPECT_EQ(c->m_level, 3);
  EXPECT_EQ(Member(3)->m_exp, 1172);
  EXPECT_EQ(Member(3)->m_level, 2);
}

}  // namespace
