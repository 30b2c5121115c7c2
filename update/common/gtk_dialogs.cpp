// The update programs' dialogs in GTK: a modal question with OK and Cancel,
// the folder chooser and message boxes, each centred and run to its answer.
#include <gtk/gtk.h>

#include "engine/platform/message_box.h"
#include "engine/platform/text.h"
#include "update/common/update_dialogs.h"

namespace {

// Null gives an empty string. The result is a temporary in most calls below, so its c_str() lasts
// only to the end of that statement; GTK copies the text it is handed.
std::string utf8(const char* big5) { return os_big5_to_utf8(big5 ? big5 : ""); }

// Lets GTK take a closed dialog off the screen before the program goes on.
void settle() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Each method builds a dialog without a parent window, blocks in gtk_dialog_run, then destroys the
// dialog and settles before it returns. gtk_dialog_run leaves the dialog alive, so the destroy is
// needed on every path.
class GtkDialogs : public UpdateDialogs {
 public:
  bool Confirm(const char* title, const char* question) override {
    // "確定" (OK) and "取消" (Cancel)
    std::string ok = utf8("\xbd\x54\xa9\x77"), cancel = utf8("\xa8\xfa\xae\xf8");
    GtkWidget* dialog = gtk_dialog_new_with_buttons(utf8(title).c_str(), nullptr, GTK_DIALOG_MODAL,
                                                    ok.c_str(), GTK_RESPONSE_OK, cancel.c_str(),
                                                    GTK_RESPONSE_CANCEL, nullptr);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    // Makes OK the button that Enter presses.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 10);
    GtkWidget* label = gtk_label_new(utf8(question).c_str());
    gtk_widget_set_margin_top(label, 16);
    gtk_widget_set_margin_bottom(label, 16);
    gtk_widget_set_margin_start(label, 40);
    gtk_widget_set_margin_end(label, 40);
    gtk_container_add(GTK_CONTAINER(frame), label);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), frame);
    gtk_widget_show_all(dialog);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    settle();
    // Closing the window or pressing Escape gives another response code, so both count as Cancel.
    return response == GTK_RESPONSE_OK;
  }

  bool BrowseForFolder(const char* title, std::string* folder) override {
    std::string ok = utf8("\xbd\x54\xa9\x77"), cancel = utf8("\xa8\xfa\xae\xf8");
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        utf8(title).c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, cancel.c_str(),
        GTK_RESPONSE_CANCEL, ok.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // Keeps the choice to folders with a local path, since the result is handed back as a file
    // name.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    // An empty start leaves the first folder to GTK.
    if (!folder->empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder->c_str());
    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // The name can be null even after OK; then *folder stays as it was and the answer is false.
      // The string belongs to the caller and needs g_free.
      if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        *folder = name;
        g_free(name);
        chosen = true;
      }
    }
    gtk_widget_destroy(dialog);
    settle();
    return chosen;
  }

  int MessageBox(const char* text, const char* caption, uint32_t style) override {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // The style packs the icon in bits 4 to 7 and the buttons in bits 0 to 3, so each is masked
    // out before it is compared.
    switch (style & 0xF0) {
      case MB_ICONHAND: type = GTK_MESSAGE_ERROR; break;
      case MB_ICONQUESTION: type = GTK_MESSAGE_QUESTION; break;
      case MB_ICONEXCLAMATION: type = GTK_MESSAGE_WARNING; break;
      case MB_ICONASTERISK: type = GTK_MESSAGE_INFO; break;
      default: break;
    }
    bool yesNo = (style & 0x0F) == MB_YESNO;
    // The text goes in through "%s" because this argument is a printf format; a percent sign in
    // the text would otherwise be read as a directive.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type,
                                               yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                               utf8(text).c_str());
    if (caption) gtk_window_set_title(GTK_WINDOW(dialog), utf8(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    settle();
    // Only the Yes button gives IDYES; closing the box counts as No. A box with just OK returns
    // IDOK however it was closed.
    if (yesNo) return response == GTK_RESPONSE_YES ? IDYES : IDNO;
    return IDOK;
  }
};

}  // namespace

// GTK is initialised on the first call only, and the outcome is kept: later calls return the same
// object, or null again if no display opened then.
UpdateDialogs* gtk_update_dialogs() {
  static GtkDialogs* dialogs = [] { return gtk_init_check(nullptr, nullptr) ? new GtkDialogs : nullptr; }();
  return dialogs;
}
