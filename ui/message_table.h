// The dialogue messages of "setting\message.ini", by message number. The game
// window makes the one table at start-up and loads it; the dialogue window
// and the shop visit look messages up in it.
#pragma once
#include <cstdint>
#include <map>

#include "engine/core/error.h"

struct MessageOption {
  int32_t message = 0;
  const char* text = nullptr;
};

struct MessageRecord {
  int32_t face = 0;
  const char* text = nullptr;  // "Msg"
  const char* name = nullptr;
  int32_t nextMessage = 0;
  uint8_t end = 0;
  const char* script = nullptr;
  MessageOption* options = nullptr;  // four entries, or null without a choice
};

// Reading the messages is not built yet: Load only checks that the file can
// be read (code -3 and false otherwise) and keeps no message, so Find finds
// none.
class CMessageTable : public CEngineObject {
 public:
  CMessageTable() = default;
  ~CMessageTable() override = default;

  bool Load(const char* path);
  const MessageRecord* Find(int32_t sequence) const;

 private:
  std::map<int32_t, MessageRecord> m_messages;
};
