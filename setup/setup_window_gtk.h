// The settings dialog's window in GTK 3. Texts stay Big5 up to here and are
// converted to UTF-8 only as they are handed to the toolkit.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <map>

#include "engine/platform/window.h"
#include "setup/setup_dialog.h"

class CSetupWindow {
 public:
  explicit CSetupWindow(CSetupDlg* dlg);
  ~CSetupWindow();
  CSetupWindow(const CSetupWindow&) = delete;
  CSetupWindow& operator=(const CSetupWindow&) = delete;

  // Builds the window from the template and runs the dialog's
  // initialisation; false when the dialog refused.
  bool Create();
  // Shows the window and runs until the dialog ends; its result.
  int RunModal();

  GtkWidget* Window() const { return m_window; }
  // The toolkit's widget of a control of the template (null for none).
  GtkWidget* Control(int id) const;

 private:
  // The controls' state into the widgets.
  void Refresh();
  void Clicked(int id);
  void Selected();
  bool Key(const GdkEventKey* event);
  bool Draw(cairo_t* cr);

  static void on_clicked(GtkWidget* widget, gpointer self);
  static void on_changed(GtkWidget* widget, gpointer self);
  static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);

  CSetupDlg* m_dlg;
  GtkWidget* m_window = nullptr;
  std::map<int, GtkWidget*> m_controls;
  GdkPixbuf* m_picture = nullptr;
  GdkPixbuf* m_icon = nullptr;
  bool m_refreshing = false;
};

// Draws the picture stretched into the frame's rectangle less 2 pixels each
// side, and the sunken edge on the frame's own rectangle (0, 0, width,
// height). The same call gives the same pixels however often it runs.
void PaintSetupPicture(cairo_t* cr, int width, int height, GdkPixbuf* picture);
GdkPixbuf* NewSetupPicture();
GdkPixbuf* NewSetupIcon(int size);

// The program's message boxes as GTK message dialogs (no owner window:
// modal for the whole program).
int SetupMessageBox(OsWindow owner, const char* text, const char* caption, uint32_t style);
