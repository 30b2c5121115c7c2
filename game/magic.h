// Magic books and magic balls, the two kinds of item that carry magic.
//
// A book holds the magics written into it, one per slot (0 marks a free
// slot); a character carries one book, the party keeps the rest. A ball
// gains experience and levels (1 to 4); through its element mask and level
// it decides which plain magics its carrier can cast and the party learns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CSaveFile;
class SaveSerializer;
class CCharacter;
class CPlayerData;
struct MagicBallRecord;

// Bounds of what a save may claim: more slots than this cannot be a book of
// the tables (there are 128 magics).
constexpr int32_t kMaxBookSlots = 256;
constexpr int32_t kMagicBallTopLevel = 4;
// Bytes a saved book or ball takes at least, for bounding counts.
constexpr size_t kMagicBookMinBytes = 16 + 12;
constexpr size_t kMagicBallBytes = 16 + 12;

class CMagicBook {
 public:
  CMagicBook() = default;
  CMagicBook(int32_t serial, int32_t id, int32_t slotCount);

  // False when the book already holds m or has no free slot.
  bool WriteMagic(int32_t m);
  // The slot holding m, -1 when none.
  int32_t FindMagic(int32_t m) const;
  void ClearSlot(int32_t i);
  // The magic in slot i (0 when free), -1 outside the slots.
  int32_t GetSlot(int32_t i) const;
  int32_t GetId() const { return m_id; }
  const char* GetName() const;
  const char* GetNote() const;
  int32_t GetSerial() const { return m_serial; }
  int32_t GetSlotCount() const { return static_cast<int32_t>(m_slots.size()); }
  int32_t GetUsedSlotCount() const;
  // Replaces the slots by n free ones (n below 0 counts as 0).
  void SetSlotCount(int32_t n);

  bool Save(CSaveFile& file);
  bool Load(CSaveFile& file);
  // Both directions; loading, a slot count beyond the bounds fails.
  void Serialize(SaveSerializer& s);

 private:
  int32_t m_serial = 0;
  int32_t m_id = 0;
  std::vector<int32_t> m_slots;
};

class CMagicBall {
 public:
  CMagicBall() = default;
  explicit CMagicBall(int32_t id) : m_id(id) {}
  virtual ~CMagicBall() {}

  int32_t GetId() const { return m_id; }
  const char* GetName() const;
  const char* GetNote() const;
  // The ball's MAGICBALL record, null when the tables have none.
  const MagicBallRecord* GetRecord() const;
  int32_t GetLevel() const { return m_level; }
  int32_t GetExp() const { return m_exp; }
  // Experience += n, then UpdateLevel: whether the level rose (up to 4).
  bool GainExp(int32_t n);
  // Experience += n without a level check (the battle's way: its results
  // screen levels the ball afterwards, to 3 at most).
  void AddExp(int32_t n);
  bool CanLevelUp() const;
  bool UpdateLevel();

  bool Save(CSaveFile& file);
  bool Load(CSaveFile& file);
  // Both directions; loading, a level outside 1 to 4 fails.
  void Serialize(SaveSerializer& s);

 private:
  // The experience that leaves level (Level(level + 1)), -1 for none.
  int32_t Threshold(int32_t level) const;

  int32_t m_id = 0;
  int32_t m_exp = 0;
  int32_t m_level = 1;
};

// Who owns a magic ball or book. Every one has exactly one owner at a time:
// the party's spare pool (CPlayerData's lists) or one member's place (a ball
// slot or the book place of CCharacter); a ball or book leaves the game only
// when the shop sells it, and the seller deletes what the pool hands over.
// These three moves are the only way between pool and member: each checks
// that the object is where it is said to be and changes nothing when the new
// owner has no room for it, so no object is ever held twice or by nobody.

// A spare ball into the member's first empty ball slot: the slot, or -1
// (nothing moved) when every slot is full or the pool does not hold the ball.
int32_t MoveBallToMember(CPlayerData& party, CCharacter& member, CMagicBall* ball);
// The ball of the member's slot to the end of the spare pool: the ball, or
// null (nothing moved) for a slot outside the member's slots or an empty one.
CMagicBall* MoveBallToParty(CPlayerData& party, CCharacter& member, int32_t slot);
// A spare book becomes the member's book; the book the member had goes to
// the end of the spare pool. False (nothing moved) when the pool does not
// hold the book.
bool MoveBookToMember(CPlayerData& party, CCharacter& member, CMagicBook* book);
