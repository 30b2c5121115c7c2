/*
 * Looks up a setup text by number in a small Big5 table and copies it, shortened if need be, into
 * the caller's buffer.
 */
#include "setup/setup_strings.h"

#include <cstring>

#include "setup/dialog_template.h"

namespace {
struct Entry {
  uint32_t id;
  const char* text;
};

const Entry kStrings[] = {
    // 找不到遊戲程式，或無法啟動它。
    {1, "\xa7\xe4\xa4\xa3\xa8\xec\xb9\x43\xc0\xb8\xb5\x7b\xa6\xa1\xa1\x41\xa9\xce\xb5\x4c"
        "\xaa\x6b\xb1\xd2\xb0\xca\xa5\xa6\xa1\x43"},
    {2, kDialogCaption},  // Selvaris設定程式
};
}  // namespace

int LoadSetupString(uint32_t id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  for (const Entry& e : kStrings) {
    if (e.id != id) continue;
    size_t n = strlen(e.text);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    // Cut only between characters: a Big5 lead byte is never left alone.
    size_t keep = 0;
    // A size of 4 allows n = 3 bytes: the first two-byte character fits, the second would end at
    // 4, so keep stays 2.
    for (size_t i = 0; i < n;) {
      size_t len = static_cast<unsigned char>(e.text[i]) >= 0x81 ? 2 : 1;
      if (i + len > n) break;
      i += len;
      keep = i;
    }
    memcpy(buffer, e.text, keep);
    buffer[keep] = 0;
    return static_cast<int>(keep);
  }
  return 0;
}
