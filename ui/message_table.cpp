#include "ui/message_table.h"

#include "engine/ini/ini.h"

bool CMessageTable::Load(const char* path) {
  m_messages.clear();
  if (ini_open(path) != 1) {
    err_set_file(1, ERR_FILE_OPEN, __LINE__, "MessageData");
    return false;
  }
  ini_close();
  return true;
}

const MessageRecord* CMessageTable::Find(int32_t sequence) const {
  auto it = m_messages.find(sequence);
  return it == m_messages.end() ? nullptr : &it->second;
}
