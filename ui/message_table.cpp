/*
 * Reads dialogue records from an INI file into a map keyed by sequence number and answers lookups
 * from it. Loading empties the table, walks the MSG sections one by one and copies the strings it
 * keeps, so that the records do not depend on the INI reader once it is closed. The records hold
 * bare pointers into storage owned by the table, so records, texts and option arrays have to be
 * dropped together.
 */
#include "ui/message_table.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/mem_exception.h"
#include "engine/ini/ini.h"
#include "ui/text_util.h"

namespace {
constexpr const char* kSourceName = "MessageData";
constexpr int32_t kLineOpen = 33;
constexpr int32_t kLineMemory = 49;
constexpr size_t kTextBuffer = 512;
}  // namespace

bool CMessageTable::Load(const char* path) {
  Clear();
  if (ini_open(path) != 1) {
    err_set_file(1, ERR_FILE_OPEN, kLineOpen, kSourceName);
    return false;
  }
  try {
    for (int32_t s = ini_find_section("MSG"); s != -1; s = ini_next_section("MSG", s)) ReadMessage(s);
  } catch (CMemException*) {
    ini_close();
    err_set_file(1, ERR_OUT_OF_MEMORY, kLineMemory, kSourceName);
    return false;
  } catch (std::bad_alloc&) {
    ini_close();
    err_set_file(1, ERR_OUT_OF_MEMORY, kLineMemory, kSourceName);
    return false;
  }
  ini_close();
  return true;
}

// A record pointer obtained from Find, or a text reached through it, must not be used after this
// call.
void CMessageTable::Clear() {
  m_messages.clear();
  m_options.clear();
  m_texts.clear();
}

// A copy of the value as read into the 512-byte buffer (cut at a character
// boundary); null for a missing key.
const char* CMessageTable::Keep(const char* value) {
  if (!value) return nullptr;
  char buffer[kTextBuffer];
  big5_copy(buffer, sizeof buffer, value);
  const size_t n = strlen(buffer) + 1;
  auto copy = std::make_unique<char[]>(n);
  memcpy(copy.get(), buffer, n);
  m_texts.push_back(std::move(copy));
  return m_texts.back().get();
}

void CMessageTable::ReadMessage(int32_t s) {
  int32_t sequence = 0;
  if (ini_get_int(s, "Sequence", 1, &sequence) != 1) return;
  MessageRecord r;
  auto number = [s](const char* key) {
    int32_t v = 0;
    if (ini_get_int(s, key, 1, &v) != 1) v = 0;
    return v;
  };
  r.face = number("Face");
  r.name = Keep(ini_get_value(s, "Name", 1));
  r.nextMessage = number("NextMsg");
  r.end = number("EndMsg") == 1 ? 1 : 0;
  r.text = Keep(ini_get_value(s, "Msg", 1));
  const char* script = ini_get_value(s, "Script", 1);
  r.script = script && *script ? Keep(script) : nullptr;
  int32_t count = number("OptionNum");
  if (count > 0) {
    if (count > kMessageOptions) count = kMessageOptions;
    // Four entries exist whatever the count: an OptionNum of 2 fills the first two and leaves the
    // others at message 0 with null text, while 6 is cut to 4.
    auto options = std::make_unique<MessageOption[]>(kMessageOptions);
    for (int32_t i = 1; i <= count; ++i) {
      char key[24];
      snprintf(key, sizeof key, "Option%d", i);
      options[i - 1].message = number(key);
      snprintf(key, sizeof key, "OptionMsg%d", i);
      options[i - 1].text = Keep(ini_get_value(s, key, 1));
    }
    m_options.push_back(std::move(options));
    // When the vector grows it moves its unique_ptrs, not the arrays they own, so this pointer
    // stays good.
    r.options = m_options.back().get();
  }
  // A repeated number replaces the earlier record, whose texts stay in m_texts until Clear.
  m_messages[sequence] = r;
}

const MessageRecord* CMessageTable::Find(int32_t sequence) const {
  auto it = m_messages.find(sequence);
  return it == m_messages.end() ? nullptr : &it->second;
}

CMessageTable* g_messageTable = nullptr;
CMessageTable* GetMessageTable() { return g_messageTable; }

const MessageRecord* ui_find_message(int32_t sequence) {
  return g_messageTable ? g_messageTable->Find(sequence) : nullptr;
}
