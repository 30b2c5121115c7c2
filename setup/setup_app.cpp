/*
 * Starts GTK, then runs the settings dialog in its window. The dialog object is declared before
 * the window that points to it, so it is destroyed after it.
 */
#include "setup/setup_app.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "engine/platform/message_box.h"
#include "setup/setup_dialog.h"
#include "setup/setup_window_gtk.h"

int CSetupApp::Run(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "SVSetup: cannot open the display\n");
    return 1;
  }
  os_set_message_box_hook(SetupMessageBox);
  CSetupDlg dlg;
  CSetupWindow window(&dlg);
  if (window.Create()) window.RunModal();
  return 0;
}
