// The dialogue messages of "setting\message.ini", by message number. The game
// window makes the one table at start-up and loads it; the dialogue window
// and the shop visit look messages up in it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/error.h"

struct MessageOption {
  int32_t message = 0;
  const char* text = nullptr;
};

struct MessageRecord {
  int32_t face = 0;
  const char* text = nullptr;  // "Msg"; the two characters \ and n break a line
  const char* name = nullptr;
  int32_t nextMessage = 0;
  uint8_t end = 0;
  const char* script = nullptr;
  MessageOption* options = nullptr;  // four entries, or null without a choice
};

constexpr int32_t kMessageOptions = 4;

// Records and their texts stay valid until the table is cleared or loaded
// again; users keep the message number and look it up again.
class CMessageTable : public CEngineObject {
 public:
  CMessageTable() = default;
  ~CMessageTable() override { Clear(); }
  CMessageTable(const CMessageTable&) = delete;
  CMessageTable& operator=(const CMessageTable&) = delete;

  // Empties the table and reads every MSG section. False with code -3 when
  // the file cannot be opened (the table stays empty), with code -1 when
  // memory runs out (the records read so far are kept).
  bool Load(const char* path);
  const MessageRecord* Find(int32_t sequence) const;
  void Clear();
  size_t GetCount() const { return m_messages.size(); }

 private:
  void ReadMessage(int32_t section);
  const char* Keep(const char* text);

  std::map<int32_t, MessageRecord> m_messages;
  // The texts and option arrays of the records. They belong to the table,
  // not to the global pool, so that reloading it does not use the pool up.
  std::vector<std::unique_ptr<char[]>> m_texts;
  std::vector<std::unique_ptr<MessageOption[]>> m_options;
};

// The one table, which the game window makes at start-up: null before and
// after.
extern CMessageTable* g_messageTable;
CMessageTable* GetMessageTable();
// The message with that number in the game's table, or null.
const MessageRecord* ui_find_message(int32_t sequence);
