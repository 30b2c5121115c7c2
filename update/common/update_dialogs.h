// The dialogs of the update programs: the confirmation question, the folder
// chooser and the message boxes. All texts are Big5.
//
// The programs ask through update_dialogs(), which is, in this order: the
// double a test installed with set_update_dialogs; the answers file named by
// $SV_UPDATE_ANSWERS; GTK when a display opens; otherwise stderr, where a
// question counts as declined (nothing happens unasked).
//
// An answers file holds one answer a line, taken in the order the questions
// come: "confirm ok" or "confirm cancel", "folder <path>" or "folder cancel".
// A question with no answer left, or with an answer for another kind of
// question, is declined. Boxes need no answer. What was shown is appended,
// one line each in UTF-8, to the file $SV_UPDATE_TRANSCRIPT names (stderr
// when unset): "confirm <title> | <question>", "folder <title> | <start>",
// "box <caption> | <text>", newlines in texts written as "\n".
#pragma once
#include <cstdint>
#include <string>

class UpdateDialogs {
 public:
  virtual ~UpdateDialogs() = default;
  // True for the OK button.
  virtual bool Confirm(const char* title, const char* question) = 0;
  // Starts at *folder; true when a folder was chosen (its path then in
  // *folder, as the disk spells it).
  virtual bool BrowseForFolder(const char* title, std::string* folder) = 0;
  // style is the platform's MB_ value (buttons and icon); the button pressed.
  virtual int MessageBox(const char* text, const char* caption, uint32_t style) = 0;
  // False when there is nobody to ask (no display): every question is then
  // declined unasked.
  virtual bool CanAsk() const { return true; }
};

UpdateDialogs& update_dialogs();
// Null goes back to the choice above; returns the previous double.
UpdateDialogs* set_update_dialogs(UpdateDialogs* dialogs);

// The GTK dialogs; null when no display opens.
UpdateDialogs* gtk_update_dialogs();
