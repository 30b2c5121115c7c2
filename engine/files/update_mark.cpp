/*
 * Looks for the mark in a folder, takes a name from its first line and builds a Big5 message
 * around that name. update_refuses_start joins these steps: the mark's presence alone decides the
 * result, while the name only changes the log line and the wording of the box.
 */
#include "engine/files/update_mark.h"

#include "engine/core/error.h"
#include "engine/platform/fs.h"
#include "engine/platform/message_box.h"

bool update_mark_read(const std::string& folder, std::string* update) {
  std::string path = folder.empty() ? std::string(kUpdateMarkName) : folder + "\\" + kUpdateMarkName;
  int32_t fd = os_open(path.c_str(), OS_OPEN_READ);
  if (fd < 0) return false;
  char text[kUpdateMarkNameMax + 1];
  // When n is zero or negative the loop is skipped, so the mark still counts, with an empty name.
  int32_t n = os_read(fd, text, sizeof text - 1);
  os_close(fd);
  std::string name;
  for (int32_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n' || c == 0) break;
    // Bytes from 0x80 up fail one of these two tests whether char is signed or not.
    if (c < 0x20 || c > 0x7E) {
      name.clear();  // not a name this system writes
      break;
    }
    name += c;
  }
  if (update) *update = name;
  return true;
}

std::string update_unfinished_text(const std::string& update) {
  std::string text = "\xa7\xf3\xb7\x73";  // "更新"
  if (!update.empty()) text += " " + update;
  // " 沒有完成，遊戲無法啟動。" and, on the next line, "請再執行一次這個更新。"
  text += " \xa8\x53\xa6\xb3\xa7\xb9\xa6\xa8\xa1\x41\xb9\x43\xc0\xb8\xb5\x4c\xaa\x6b\xb1\xd2\xb0\xca\xa1\x43\n"
          "\xbd\xd0\xa6\x41\xb0\xf5\xa6\xe6\xa4\x40\xa6\xb8\xb3\x6f\xad\xd3\xa7\xf3\xb7\x73\xa1\x43";
  return text;
}

bool update_refuses_start() {
  std::string update;
  if (!update_mark_read("", &update)) return false;
  dbg_printf("%s: an update (%s) did not finish in this folder", kUpdateMarkName,
             update.empty() ? "unnamed" : update.c_str());
  os_message_box(nullptr, update_unfinished_text(update).c_str(), nullptr, MB_ICONHAND);
  return true;
}
