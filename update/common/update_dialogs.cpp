/*
 * Decides who answers the update programs' questions and supplies the two answerers that need no
 * display. A double, if set, is looked up on every call; otherwise the choice between answers
 * file, GTK and plain text is made at the first use and kept for the process. The scripted and
 * text answerers both write what they were asked through transcribe, one line per question or box,
 * before they answer.
 */
#include "update/common/update_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/platform/message_box.h"
#include "engine/platform/text.h"

namespace {

// Not owned: whoever sets it keeps it alive until it is replaced.
UpdateDialogs* g_double = nullptr;

// Keeps a text on one transcript line: a CR LF pair comes out as a backslash and an "n", with the
// CR dropped. Null gives an empty string.
std::string one_line(const char* big5) {
  std::string utf8 = os_big5_to_utf8(big5 ? big5 : "");
  std::string out;
  for (char c : utf8) {
    if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

// Opens and closes the file for each line, so a line is written out before the program goes on. A
// file that cannot be opened sends the line to stderr.
void transcribe(const std::string& line) {
  const char* path = getenv("SV_UPDATE_TRANSCRIPT");
  if (path && *path) {
    if (FILE* f = fopen(path, "a")) {
      fprintf(f, "%s\n", line.c_str());
      fclose(f);
      return;
    }
  }
  fprintf(stderr, "%s\n", line.c_str());
}

// Answers from a file; every question and box is written to the transcript.
class ScriptedDialogs : public UpdateDialogs {
 public:
  // Reads all answers at once. A file that does not open gives none, so every question is
  // declined; blank lines do not count as answers.
  explicit ScriptedDialogs(const char* path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) answers_.push_back(line);
    }
  }

  bool Confirm(const char* title, const char* question) override {
    transcribe("confirm " + one_line(title) + " | " + one_line(question));
    std::string a;
    return next("confirm", &a) && a == "ok";
  }

  bool BrowseForFolder(const char* title, std::string* folder) override {
    transcribe("folder " + one_line(title) + " | " + *folder);
    std::string a;
    // *folder is untouched when declined.
    if (!next("folder", &a) || a == "cancel") return false;
    *folder = a;
    return true;
  }

  int MessageBox(const char* text, const char* caption, uint32_t style) override {
    transcribe("box " + one_line(caption) + " | " + one_line(text));
    // Boxes use up no answer; a yes/no box is taken as Yes here, but as No in TextDialogs.
    return (style & 0x0F) == MB_YESNO ? IDYES : IDOK;
  }

 private:
  // The next answer when it is of this kind; any other leaves it unread.
  bool next(const char* kind, std::string* answer) {
    if (next_ >= answers_.size()) return false;
    const std::string& line = answers_[next_];
    std::string k = kind;
    // The kind must be followed by a space: for "folder /games/sv" the kind is 6 long, line[6] is
    // the space and the answer starts at 7.
    if (line.compare(0, k.size(), k) != 0 || line.size() < k.size() + 1 || line[k.size()] != ' ')
      return false;
    *answer = line.substr(k.size() + 1);
    // Moves on only after a match, so an answer of another kind blocks the queue until its own
    // kind is asked.
    ++next_;
    return true;
  }

  std::vector<std::string> answers_;
  size_t next_ = 0;
};

// No display: boxes go to stderr; questions are declined.
class TextDialogs : public UpdateDialogs {
 public:
  bool Confirm(const char* title, const char* question) override {
    transcribe("confirm " + one_line(title) + " | " + one_line(question) +
               " (no display to ask on: declined)");
    return false;
  }
  bool BrowseForFolder(const char* title, std::string* folder) override {
    transcribe("folder " + one_line(title) + " | " + *folder + " (no display to ask on: declined)");
    return false;
  }
  int MessageBox(const char* text, const char* caption, uint32_t style) override {
    transcribe("box " + one_line(caption) + " | " + one_line(text));
    return (style & 0x0F) == MB_YESNO ? IDNO : IDOK;
  }
  bool CanAsk() const override { return false; }
};

UpdateDialogs& chosen() {
  // Owns the scripted or text object; the GTK one belongs to gtk_update_dialogs and stays out of
  // it.
  static std::unique_ptr<UpdateDialogs> owned;
  static UpdateDialogs* dialogs = [] {
    const char* script = getenv("SV_UPDATE_ANSWERS");
    if (script && *script) {
      owned = std::make_unique<ScriptedDialogs>(script);
      return owned.get();
    }
    if (UpdateDialogs* g = gtk_update_dialogs()) return g;
    owned = std::make_unique<TextDialogs>();
    return owned.get();
  }();
  return *dialogs;
}

}  // namespace

UpdateDialogs& update_dialogs() { return g_double ? *g_double : chosen(); }

UpdateDialogs* set_update_dialogs(UpdateDialogs* dialogs) {
  UpdateDialogs* old = g_double;
  g_double = dialogs;
  return old;
}
