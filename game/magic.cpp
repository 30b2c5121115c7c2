/*
 * Implements magic books, which hold magic numbers in slots, and magic balls, which gain
 * experience and levels, and moves both between the party's pool and a member. Names, notes and
 * level thresholds are looked up by item id rather than stored in the objects. For each class one
 * Serialize does both saving and loading, the serializer's mode choosing the direction. The move
 * functions pass the same object from one holder to the other and make no copies.
 */
#include "game/magic.h"

#include <algorithm>

#include "game/accessors.h"
#include "game/character.h"
#include "game/player_data.h"
#include "game/items.h"
#include "game/save_file.h"
#include "game/tables_items.h"

namespace {
// Values from the setting files may be anything: sums wrap as 32-bit words.
int32_t wrap_add(int32_t a, int32_t b) {
  // Signed overflow is undefined in C++, so the sum is made unsigned: 2147483647 plus 1 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
}  // namespace

// ---- books

CMagicBook::CMagicBook(int32_t serial, int32_t id, int32_t slotCount) : m_serial(serial), m_id(id) {
  SetSlotCount(slotCount);
}

bool CMagicBook::WriteMagic(int32_t m) {
  // A magic can be in a book only once. As 0 marks a free slot, writing 0 fails too: it is found
  // here, or the book is full and the next search gives -1.
  if (FindMagic(m) != -1) return false;
  const int32_t free = FindMagic(0);
  if (free == -1) return false;
  m_slots[static_cast<size_t>(free)] = m;
  return true;
}

int32_t CMagicBook::FindMagic(int32_t m) const {
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i] == m) return static_cast<int32_t>(i);
  return -1;
}

void CMagicBook::ClearSlot(int32_t i) {
  if (i >= 0 && i < GetSlotCount()) m_slots[static_cast<size_t>(i)] = 0;
}

int32_t CMagicBook::GetSlot(int32_t i) const {
  // An empty slot gives 0, while -1 means the index is out of range.
  return i >= 0 && i < GetSlotCount() ? m_slots[static_cast<size_t>(i)] : -1;
}

const char* CMagicBook::GetName() const { return GetItemName(m_id); }
const char* CMagicBook::GetNote() const { return GetItemNote(m_id); }

int32_t CMagicBook::GetUsedSlotCount() const {
  return static_cast<int32_t>(std::count_if(m_slots.begin(), m_slots.end(), [](int32_t m) { return m != 0; }));
}

// Sets every slot to 0 as well as the count, so magic already written is lost. A negative count
// gives a book without slots.
void CMagicBook::SetSlotCount(int32_t n) { m_slots.assign(static_cast<size_t>(std::max(n, 0)), 0); }

bool CMagicBook::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  Serialize(s);
  return s.ok();
}

bool CMagicBook::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  Serialize(s);
  return s.ok();
}

void CMagicBook::Serialize(SaveSerializer& s) {
  // The order of these calls is the layout in the save, so moving or adding one changes what both
  // directions expect.
  s.Zeros(16);
  s.Field(m_serial);
  s.Field(m_id);
  uint32_t count = static_cast<uint32_t>(m_slots.size());
  s.Count(count, kMaxBookSlots, 4);
  // Loading needs the slots sized before the loop fills them; when saving, this would wipe the
  // slots about to be written.
  if (s.loading()) m_slots.assign(count, 0);
  for (int32_t& slot : m_slots) s.Field(slot);
}

// ---- balls

const char* CMagicBall::GetName() const { return GetItemName(m_id); }
const char* CMagicBall::GetNote() const { return GetItemNote(m_id); }

const MagicBallRecord* CMagicBall::GetRecord() const {
  CMagicBallTable* table = GetMagicBallTable();
  return table ? table->Find(ItemSequence(m_id)) : nullptr;
}

int32_t CMagicBall::Threshold(int32_t level) const {
  const MagicBallRecord* r = GetRecord();
  // The step is the experience needed to leave the given level, so the top level has none and
  // gives -1.
  if (!r || level < 1 || level >= kMagicBallTopLevel) return -1;
  return r->LevelStep[level];
}

// The result tells whether the level rose. AddExp on its own leaves the level as it was.
bool CMagicBall::GainExp(int32_t n) {
  AddExp(n);
  return UpdateLevel();
}

void CMagicBall::AddExp(int32_t n) { m_exp = wrap_add(m_exp, n); }

bool CMagicBall::CanLevelUp() const {
  if (m_level >= 3) return false;
  const int32_t t = Threshold(m_level);
  return t != -1 && m_exp >= t;
}

bool CMagicBall::UpdateLevel() {
  if (m_level >= kMagicBallTopLevel || m_exp < Threshold(m_level)) return false;
  bool rose = false;
  // One call can climb several levels: with a top level of 3, steps of 100 and 300 for levels 1
  // and 2 and 350 experience, level 1 becomes 3. Experience is compared, not spent, so the steps
  // are totals. Without a record the threshold of -1 lets 0 experience past the first test, and
  // this condition then stops it before a level is added.
  while (Threshold(m_level) != -1) {
    ++m_level;
    rose = true;
    if (m_level >= kMagicBallTopLevel || m_exp < Threshold(m_level)) break;
  }
  return rose;
}

bool CMagicBall::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  Serialize(s);
  return s.ok();
}

bool CMagicBall::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  Serialize(s);
  return s.ok();
}

void CMagicBall::Serialize(SaveSerializer& s) {
  s.Zeros(16);
  s.Field(m_id);
  s.Field(m_exp);
  // Threshold has steps only for levels from 1 to just below the top, so a level under 1 would
  // never rise.
  s.Bounded(m_level, 1, kMagicBallTopLevel);
}

// ---- moves between the party's pool and a member (the rule is in magic.h)

namespace {
// Compares addresses, not ids, so another ball or book with the same id does not count. The getter
// is passed as a member pointer so that one search serves both pools.
template <class T, class Get>
bool pool_holds(const CPlayerData& party, const T* object, int32_t count, Get get) {
  for (int32_t i = 0; i < count; ++i)
    if ((party.*get)(i) == object) return true;
  return false;
}
}  // namespace

int32_t MoveBallToMember(CPlayerData& party, CCharacter& member, CMagicBall* ball) {
  if (!ball || !pool_holds(party, ball, party.GetMagicBallCount(), &CPlayerData::GetMagicBall)) return -1;
  // The ball leaves the pool only after the member has taken it; on -1 it stays with the party.
  const int32_t slot = member.AddMagicBall(ball);
  if (slot != -1) party.RemoveMagicBall(ball);
  return slot;
}

CMagicBall* MoveBallToParty(CPlayerData& party, CCharacter& member, int32_t slot) {
  // The range is tested before the slot is read, and a bad or empty slot changes nothing on either
  // side.
  if (slot < 0 || slot >= member.GetMagicBallSlots() || !member.GetMagicBall(slot)) return nullptr;
  CMagicBall* ball = member.TakeMagicBall(slot);
  party.AppendMagicBall(ball);
  return ball;
}

bool MoveBookToMember(CPlayerData& party, CCharacter& member, CMagicBook* book) {
  if (!book || !pool_holds(party, book, party.GetMagicBookCount(), &CPlayerData::GetMagicBook)) return false;
  // The old book is taken off before the new one is set, since it must go back to the pool
  // afterwards. It is null when the member had none.
  CMagicBook* old = member.TakeMagicBook();
  party.RemoveMagicBook(book);
  member.SetMagicBook(book);
  if (old) party.AppendMagicBook(old);
  return true;
}
