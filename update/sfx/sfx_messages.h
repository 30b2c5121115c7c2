// The self-extractor's messages.
#pragma once

enum SfxMessage {
  SFX_UNKNOWN_ERROR = 1,
  SFX_CANNOT_OPEN = 2,
  SFX_UNUSABLE = 7,
  SFX_NO_MEMORY = 8,
  SFX_CANNOT_READ = 9,
  SFX_ZIP_NOT_OPENED = 11,
};

const char* sfx_message_text(int id);
// The text in a box with the error icon and no caption.
void sfx_error_box(int id);
// The system's text for errno, in a box with the information icon.
void sfx_show_last_error();
