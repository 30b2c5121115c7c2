/*
 * Maps the self-extractor's message ids to fixed texts, an unknown id giving an empty one, and
 * shows them in update dialogs.
 */
#include "update/sfx/sfx_messages.h"

#include <cerrno>
#include <cstring>

#include "engine/platform/message_box.h"
#include "update/common/update_dialogs.h"

const char* sfx_message_text(int id) {
  switch (id) {
    case SFX_UNKNOWN_ERROR: return "Unknown error.";
    case SFX_CANNOT_OPEN: return "Cannot open the file.";
    case SFX_UNUSABLE: return "This file is unusable. File maybe corrupted.";
    case SFX_NO_MEMORY: return "Insufficient memory.";
    case SFX_CANNOT_READ: return "Cannot read the file.";
    case SFX_ZIP_NOT_OPENED: return "11212";
    default: return "";
  }
}

void sfx_error_box(int id) { update_dialogs().MessageBox(sfx_message_text(id), nullptr, MB_ICONHAND); }

// Reads errno when called, so a caller must restore a saved value first if other calls came
// between.
void sfx_show_last_error() {
  update_dialogs().MessageBox(strerror(errno), nullptr, MB_ICONASTERISK);
}
