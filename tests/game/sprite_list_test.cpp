#include "game/sprite_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "game/map_object.h"
#include "tests/game/sprite_fixture.h"

namespace {

using SpriteListTest = SpriteFixture;

TEST_F(SpriteListTest, HandlesCountSerialsAndReuseTheLowestSlot) {
  CSprite* a = Make(1);
  CSprite* b = Make(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->m_handle, 0x00010001u);
  EXPECT_EQ(b->m_handle, 0x00020002u);
  CSprite* c = Make(1);
  CSprite* d = Make(1);
  EXPECT_EQ(c->m_handle & 0xFFFF, 3u);
  map_.Remove(c->m_handle);
  EXPECT_EQ(map_.Find(0x00030003), nullptr);
  // The next slot was chosen before the removal; the one after is the freed.
  CSprite* e = Make(1);
  CSprite* f = Make(1);
  EXPECT_EQ(e->m_handle, 0x00050005u);
  EXPECT_EQ(f->m_handle, 0x00060003u);
  EXPECT_EQ(map_.Find(0x00030003), nullptr);  // the stale handle stays stale
  EXPECT_EQ(map_.Find(0x00060003), f);
  EXPECT_EQ(map_.Find(d->m_handle), d);
  for (uint32_t h : {0u, 0x00010000u, 0x00010801u, 0xFFFFFFFFu, 0x00020001u})
    EXPECT_EQ(map_.Find(h), nullptr) << std::hex << h;
  EXPECT_EQ(map_.FindByObjectId(1), a);
  EXPECT_EQ(map_.FindByObjectId(2), nullptr);
  EXPECT_EQ(Make(99), nullptr);  // no definition
}

TEST_F(SpriteListTest, SerialWrapsFromFFFFToOne) {
  for (int i = 0; i < 65534; ++i) {
    CSprite* s = Make(1);
    ASSERT_NE(s, nullptr);
    map_.Remove(s->m_handle);
  }
  CSprite* last = Make(1);
  EXPECT_EQ(last->m_handle >> 16, 0xFFFFu);
  map_.Remove(last->m_handle);
  CSprite* wrapped = Make(1);
  EXPECT_EQ(wrapped->m_handle >> 16, 1u);
}

TEST_F(SpriteListTest, FullTableRefusesAndTakesAgainAfterARemoval) {
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < kSpriteListSlots; ++i) {
    CSprite* s = Make(1);
    ASSERT_NE(s, nullptr) << i;
    handles.push_back(s->m_handle);
  }
  EXPECT_EQ(map_.GetNextFree(), 0);
  EXPECT_EQ(Make(1), nullptr);
  map_.Remove(handles[700]);
  CSprite* s = Make(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_handle & 0xFFFF, 701u);
  uint32_t h = s->m_handle;
  map_.Clear();
  EXPECT_EQ(map_.GetNextFree(), 1);
  EXPECT_EQ(map_.Find(h), nullptr);
}

TEST_F(SpriteListTest, MapObjectTypesBuildTheirKinds) {
  // Without a grid the map objects stand nowhere, but they are made.
  for (int32_t type : {2, 5, 9, 13, 14, 19}) {
    EXPECT_EQ(SpriteClassOf(type), SPRITE_CLASS_MAP_OBJECT);
    CSprite* s = Make(10 + type);
    ASSERT_NE(s, nullptr) << type;
    EXPECT_NE(dynamic_cast<CMapObject*>(s), nullptr) << type;
  }
  // The flat kinds are plain sprites made by the same factory.
  for (int32_t type : {16, 18}) {
    CSprite* s = Make(10 + type);
    ASSERT_NE(s, nullptr) << type;
    EXPECT_EQ(dynamic_cast<CMapObject*>(s), nullptr) << type;
  }
  EXPECT_EQ(SpriteClassOf(3), SPRITE_CLASS_PLAIN);
  EXPECT_EQ(SpriteClassOf(200), SPRITE_CLASS_PLAIN);
}

TEST_F(SpriteListTest, ChildrenAreTrackedByHandle) {
  CSprite* parent = Make(1);
  CSprite* a = Make(1, 0, 0, 0, parent->m_handle);
  CSprite* b = Make(1, 0, 0, 0, parent->m_handle);
  CSprite* orphan = Make(1, 0, 0, 0, 0x12340099);  // no such parent
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(parent->m_children, (std::vector<uint32_t>{a->m_handle, b->m_handle}));
  map_.Remove(a->m_handle);
  EXPECT_EQ(parent->m_children, std::vector<uint32_t>{b->m_handle});
  map_.Remove(parent->m_handle);
  uint32_t hb = b->m_handle;
  map_.Remove(hb);  // its parent is gone: nothing to tell
  EXPECT_EQ(map_.Find(hb), nullptr);
}

TEST_F(SpriteListTest, HitTestReportsTheLowerSlotAndMovesTheHighlight) {
  CSprite* low = Make(1, 300, 700);
  CSprite* high = Make(1, 302, 700);
  low->m_hitTestable = high->m_hitTestable = 1;
  EXPECT_EQ(map_.HitTest(201, 99), low->m_handle);
  EXPECT_TRUE(low->m_flags & SPR_HIGHLIGHTED);
  EXPECT_FALSE(high->m_flags & SPR_HIGHLIGHTED);
  // Only the higher one is under this pixel.
  EXPECT_EQ(map_.HitTest(211, 99), high->m_handle);
  EXPECT_FALSE(low->m_flags & SPR_HIGHLIGHTED);
  EXPECT_TRUE(high->m_flags & SPR_HIGHLIGHTED);
  EXPECT_EQ(map_.GetHighlighted(), high->m_handle);
  EXPECT_EQ(map_.HitTest(0, 0), 0u);
  EXPECT_FALSE(high->m_flags & SPR_HIGHLIGHTED);
  EXPECT_EQ(map_.GetHighlighted(), 0u);
  // A highlighted sprite that is gone is simply forgotten.
  EXPECT_EQ(map_.HitTest(201, 99), low->m_handle);
  map_.Remove(low->m_handle);
  EXPECT_EQ(map_.HitTest(211, 99), high->m_handle);
}

TEST_F(SpriteListTest, DrawAllQueuesEverySprite) {
  Make(1, 300, 700);
  Make(1, 300, 100);
  Make(17, 300, 700);
  map_.DrawAll();
  EXPECT_EQ(Queued(2013).size(), 1u);
  EXPECT_EQ(Queued(2100 - 12).size(), 1u);
  EXPECT_EQ(Queued(2).size(), 1u);
}

// Sprites of type 6 that act on the list from inside its passes.
struct ActingSprite : CSprite {
  static std::vector<uint32_t>* log;
  std::function<void(ActingSprite*)> onUpdate;
  bool refuseInit = false;
  int32_t Update(const InputRecord* input) override {
    log->push_back(m_handle & 0xFFFF);
    if (onUpdate) onUpdate(this);
    return CSprite::Update(input);
  }
  bool Init() override { return !refuseInit; }
  void OnRemove() override { log->push_back(1000 + (m_handle & 0xFFFF)); }
};
std::vector<uint32_t>* ActingSprite::log = nullptr;

struct ActingList : CSpriteList {
  bool refuse = false;
  CSprite* MakeObject(int32_t type) override {
    if (type != 6) return CSpriteList::MakeObject(type);
    auto* s = new ActingSprite;
    s->refuseInit = refuse;
    return s;
  }
};

TEST_F(SpriteListTest, UpdateAllSkipsRemovedSpritesAndReachesNewOnes) {
  std::vector<uint32_t> log;
  ActingSprite::log = &log;
  ActingList list;
  ASSERT_TRUE(list.Init());
  auto* a = static_cast<ActingSprite*>(list.Create(&stage_, 0, 0, 0, 0, 16));
  auto* b = static_cast<ActingSprite*>(list.Create(&stage_, 0, 0, 0, 0, 16));
  auto* c = static_cast<ActingSprite*>(list.Create(&stage_, 0, 0, 0, 0, 16));
  ASSERT_NE(c, nullptr);
  uint32_t hc = c->m_handle;
  // Slot 1 removes slot 3 and makes a sprite in slot 4; slot 2 removes itself.
  a->onUpdate = [&](ActingSprite*) {
    list.Remove(hc);
    list.Create(&stage_, 0, 0, 0, 0, 16);
    a->onUpdate = nullptr;
  };
  b->onUpdate = [&](ActingSprite* self) { self->m_effectKind = SPR_EFFECT_REMOVE, self->m_effectCount = 1; };
  SetSpriteLists(&list, &ui_);
  list.UpdateAll(nullptr);
  EXPECT_EQ(log, (std::vector<uint32_t>{1, 1003, 2, 1002, 4}));
  EXPECT_EQ(list.SlotSprite(2), nullptr);
  EXPECT_EQ(list.SlotSprite(3), nullptr);

  // Clear deletes without OnRemove; a refused Init takes the sprite out again.
  log.clear();
  list.refuse = true;
  EXPECT_EQ(list.Create(&stage_, 0, 0, 0, 0, 16), nullptr);
  EXPECT_EQ(list.GetNextFree(), 2);
  list.Clear();
  EXPECT_TRUE(log.empty());
  SetSpriteLists(&map_, &ui_);
}

// Builds a mixed list: plain, screen-fixed, ground, underlay, scaled ground
// and screen sprites, with holes, children, a fixed shape and effects.
void Populate(SpriteFixture& f, CSpriteList& list, CStage* stage) {
  CSprite* a = list.Create(stage, 0, 1 << 16, 2 << 16, 0, 1);
  CSprite* hole = list.Create(stage, 0, 0, 0, 0, 1);
  list.Create(stage, a->m_handle, 3 << 16, 4 << 16, 5 << 16, 27);
  list.Create(stage, a->m_handle, 0, 0, 0, 17);
  list.Create(stage, 0, 0, 0, 0, 18)->SetFixedShape("Fx\\Glow");
  list.Create(stage, 0, 0, 0, 0, 21)->m_effectKind = SPR_EFFECT_FADE_OUT;
  list.Create(stage, 0, 0, 0, 0, 11);  // a screen sprite: no chunk
  CSprite* b = list.Create(stage, 0, 0, 0, 0, 1);
  b->SetAction("Dir");
  b->m_facing = 0x300000;
  list.Remove(hole->m_handle);
  (void)f;
}

TEST_F(SpriteListTest, SaveLoadSaveGivesTheSameBytes) {
  Populate(*this, map_, &stage_);
  std::vector<uint8_t> bytes = SaveList(map_);
  EXPECT_EQ(bytes[16] | bytes[17] << 8, map_.GetSerial());
  EXPECT_EQ(bytes[18] | bytes[19] << 8, map_.GetNextFree());
  EXPECT_EQ(bytes[20 + 0], 3);      // slot 1
  EXPECT_EQ(bytes[20 + 1], 0xFF);   // slot 2 removed
  EXPECT_EQ(bytes[20 + 2], 17);
  EXPECT_EQ(bytes[20 + 6], 1);
  EXPECT_EQ(bytes[20 + 9], 0xFF);

  CSpriteList back;
  ASSERT_TRUE(back.Init());
  CSaveFile f;
  f.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(back.Load(f));
  EXPECT_EQ(f.Remaining(), 0u);
  EXPECT_EQ(SaveList(back), bytes);
  for (uint32_t slot = 1; slot <= 9; ++slot) {
    CSprite* was = map_.SlotSprite(slot);
    CSprite* now = back.SlotSprite(slot);
    ASSERT_EQ(was == nullptr, now == nullptr) << slot;
    if (!now) continue;
    // A screen sprite keeps no chunk: its handle is lost with it.
    if (SpriteClassOf(was->m_type) != SPRITE_CLASS_SCREEN) {
      EXPECT_EQ(now->m_handle, was->m_handle);
    }
    EXPECT_EQ(back.Find(now->m_handle), now);
    EXPECT_EQ(now->m_stage, &stage_);
    EXPECT_EQ(typeid(*now), typeid(*was)) << slot;
  }
  EXPECT_EQ(back.GetSerial(), map_.GetSerial());
  // The next creation in the loaded list takes the saved free slot.
  CSprite* n = back.Create(&stage_, 0, 0, 0, 0, 1);
  EXPECT_EQ(n->m_handle & 0xFFFF, map_.GetNextFree());
}

TEST_F(SpriteListTest, ADefinitionThatIsGoneLeavesItsSlotEmpty) {
  Make(1);
  Make(2);
  Make(1);
  std::vector<uint8_t> bytes = SaveList(map_);
  // Slot 2's chunk names definition 2; make it name one that does not exist.
  size_t second = 16 + 4 + kSpriteListSlots + 214;
  ASSERT_EQ(bytes[second + 20], 2);
  bytes[second + 20] = 98;
  CSpriteList back;
  ASSERT_TRUE(back.Init());
  CSaveFile f;
  f.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(back.Load(f));
  EXPECT_NE(back.SlotSprite(1), nullptr);
  EXPECT_EQ(back.SlotSprite(2), nullptr);
  EXPECT_NE(back.SlotSprite(3), nullptr);
}

TEST_F(SpriteListTest, DamagedBlocksFailAndLeaveTheListEmpty) {
  Populate(*this, map_, &stage_);
  const std::vector<uint8_t> good = SaveList(map_);
  const size_t chunks = 16 + 4 + kSpriteListSlots;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  for (size_t cut : {size_t(10), size_t(19), size_t(500), chunks, chunks + 100, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  auto nextFree = good;
  nextFree[18] = 0x01;
  nextFree[19] = 0x08;  // 2049
  cases.push_back({"next free beyond the table", nextFree});
  auto slot = good;
  slot[chunks + 28] = 7;  // slot 1's chunk names slot 7
  cases.push_back({"handle of another slot", slot});
  auto kind = good;
  kind[20] = 9;  // a chest the game cannot build yet
  cases.push_back({"map-object kind", kind});
  auto type = good;
  type[chunks + 24] = 7;  // the chunk says ground sprite, its slot byte plain
  cases.push_back({"type of another class", type});
  auto extra = good;
  extra[20 + 100] = 3;  // a slot with no chunk: the rest is short
  cases.push_back({"one chunk too many", extra});
  for (auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    CSpriteList back;
    ASSERT_TRUE(back.Init());
    CSaveFile f;
    f.OpenInMemory(bytes.data(), bytes.size());
    EXPECT_FALSE(back.Load(f));
    for (uint32_t s = 1; s <= kSpriteListSlots; ++s) ASSERT_EQ(back.SlotSprite(s), nullptr) << s;
  }
}

}  // namespace
