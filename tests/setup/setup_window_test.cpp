/*
 * Drives the setup dialog through real GTK widgets on a virtual X display, then checks what the
 * widgets show, what the dialog object holds and what lands in the settings store. Each dialog
 * test builds a CSetupDlg from a device source, wraps it in a CSetupWindow and calls Create before
 * it touches a control. Keys go in as X events and are read once RunModal runs its loop, while
 * button clicks and list changes act at once and need no loop. The picture test paints into a
 * memory surface instead and compares pixels.
 */
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>

#include "setup/setup_dialog.h"
#include "setup/setup_window_gtk.h"
#include "tests/setup/setup_fixture.h"
#include "tests/setup/virtual_display.h"

namespace {
class SetupWindowTest : public SetupFixture {
 protected:
  // The base fixture goes first, so the store and the message box recorder are in place before a
  // skip or failure leaves this method; TearDown still runs then and puts the old hook back. A
  // machine without Xvfb skips the test, but an Xvfb that does not start fails it.
  void SetUp() override {
    SetupFixture::SetUp();
    if (!virtual_display_installed()) GTEST_SKIP() << "Xvfb is not installed: no display to show the window on";
    ASSERT_FALSE(virtual_display().empty()) << "Xvfb is installed but gave no display";
    // The tests' keys are sent events of the core protocol, which GDK reads
    // only on its core input path.
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    // GTK is initialised once for the whole test program, and later tests reuse the result. It has
    // to come after virtual_display(), which sets DISPLAY, and after the variable above, because
    // GDK reads both while it opens the display.
    static const bool gtk = gtk_init_check(nullptr, nullptr);
    ASSERT_TRUE(gtk) << "GTK cannot open " << virtual_display();
  }

  // Shows the window and waits until the server has it on screen.
  static bool ShowAndWait(GtkWidget* window) {
    gtk_widget_show_all(window);
    gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    // The window only gets mapped while events are handled, so each round empties the event queue
    // before it looks, then sleeps 10 ms to keep from spinning.
    while (g_get_monotonic_time() < until) {
      while (gtk_events_pending()) gtk_main_iteration();
      GdkWindow* w = gtk_widget_get_window(window);
      if (w && gdk_window_is_viewable(w)) return true;
      g_usleep(10000);
    }
    return false;
  }

  // Runs the dialog with one key pressed once it is shown; a dialog that
  // never reacts is closed after ten seconds and the test fails.
  static int RunWithKey(CSetupWindow& window, CSetupDlg& dlg, guint key) {
    // -1 is neither IDOK nor IDCANCEL, so a window that never appears fails the caller's
    // comparison.
    if (!ShowAndWait(window.Window())) return -1;
    // Both events are sent before the modal loop starts and wait in the connection until RunModal
    // reads them.
    gdk_test_simulate_key(gtk_widget_get_window(window.Window()), -1, -1, key,
                          static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(gtk_widget_get_window(window.Window()), -1, -1, key,
                          static_cast<GdkModifierType>(0), GDK_KEY_RELEASE);
    // The timer callback is a plain C function pointer and can capture nothing, so the dialog and
    // the flag travel through this struct. It lives on the stack, which means the timer must be
    // gone before this function returns.
    struct Guard {
      CSetupDlg* dlg;
      bool fired;
    } guard = {&dlg, false};
    guint source = g_timeout_add(
        10000,
        [](gpointer d) -> gboolean {
          auto* g = static_cast<Guard*>(d);
          g->fired = true;
          g->dlg->OnCancel();
          return G_SOURCE_REMOVE;
        },
        &guard);
    int result = window.RunModal();
    // A timer that fired has already removed itself by returning G_SOURCE_REMOVE; removing it
    // again would make GLib complain about an unknown source.
    if (guard.fired)
      ADD_FAILURE() << "the key never reached the dialog";
    else
      g_source_remove(source);
    return result;
  }

  // GTK returns null for a button without a label, and a std::string must not be built from null.
  static std::string Label(GtkWidget* w) {
    const char* t = gtk_button_get_label(GTK_BUTTON(w));
    return t ? t : "";
  }
};

// The devices arrive as "Zeta 3D" (record 0) and "alpha 3D" (record 1). A plain byte comparison
// would leave Zeta first, since 'Z' is 0x5A and 'a' is 0x61, so the expected order also shows that
// sorting ignores case.
TEST_F(SetupWindowTest, TheDialogShowsTheSortedListAndItsChoiceAndEnterSavesIt) {
  CSetupDlg dlg(two_devices_reversed);
  CSetupWindow window(&dlg);
  ASSERT_TRUE(window.Create());
  // The Big5 labels reach the toolkit as UTF-8.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window.Window())),
               "Selvaris\xe8\xa8\xad\xe5\xae\x9a\xe7\xa8\x8b\xe5\xbc\x8f");  // Selvaris設定程式
  EXPECT_EQ(Label(window.Control(IDC_SOFTWARE_3D)),
            "\xe4\xbd\xbf\xe7\x94\xa8\xe8\xbb\x9f\xe9\xab\x94\xef\xbc\x93\xef\xbc\xa4");  // 使用軟體３Ｄ
  EXPECT_EQ(Label(window.Control(IDC_RUN_OK)), "\xe7\xb5\x90\xe6\x9d\x9f");  // 結束

  GtkComboBox* combo = GTK_COMBO_BOX(window.Control(IDC_DEVICE_LIST));
  GtkTreeModel* model = gtk_combo_box_get_model(combo);
  const char* want[2] = {"alpha 3D", "Zeta 3D"};
  // Column 1 of the model carries the record's index in the order the source added it, which
  // differs from the row here: row 0 holds record 1 and row 1 holds record 0.
  const int record[2] = {1, 0};
  GtkTreeIter it;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &it));
  for (int row = 0; row < 2; ++row) {
    gchar* text = nullptr;
    gint data = -1;
    gtk_tree_model_get(model, &it, 0, &text, 1, &data, -1);
    EXPECT_STREQ(text, want[row]);
    EXPECT_EQ(data, record[row]);
    g_free(text);
    bool more = gtk_tree_model_iter_next(model, &it);
    // Advancing succeeds after row 0 and fails after row 1, which proves that the list has exactly
    // two rows.
    EXPECT_EQ(more, row == 0);
  }
  // With nothing stored yet, record 0 is the choice, and after sorting it sits in row 1.
  EXPECT_EQ(gtk_combo_box_get_active(combo), 1);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(window.Control(IDC_ACCELERATOR))));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(combo)));

  EXPECT_EQ(RunWithKey(window, dlg, GDK_KEY_Return), IDOK);
  EXPECT_EQ(StoredDword("Hardware"), 1);
  // The store keeps the record index 0, not the selected row 1.
  EXPECT_EQ(StoredDword("D3DDevice"), 0);
  EXPECT_EQ(Value("DeviceName").bytes, "Zeta 3D");
}

TEST_F(SetupWindowTest, EscapeClosesTheDialogWithoutWriting) {
  CSetupDlg dlg(one_device);
  CSetupWindow window(&dlg);
  ASSERT_TRUE(window.Create());
  EXPECT_EQ(RunWithKey(window, dlg, GDK_KEY_Escape), IDCANCEL);
  // The folder is new and nothing was seeded, so the file could only exist if the dialog had
  // saved.
  EXPECT_FALSE(g_file_test(store_.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(SetupWindowTest, TheWidgetsReportTheUsersChoicesToTheDialog) {
  CSetupDlg dlg(two_devices_reversed);
  CSetupWindow window(&dlg);
  ASSERT_TRUE(window.Create());
  GtkWidget* combo = window.Control(IDC_DEVICE_LIST);
  // GTK emits the change signal inside this call, so the dialog can be checked on the next line
  // without running a loop.
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);  // "alpha 3D", record 1
  EXPECT_EQ(dlg.Controls().devices.GetCurSel(), 0);

  gtk_button_clicked(GTK_BUTTON(window.Control(IDC_SOFTWARE_3D)));
  EXPECT_EQ(dlg.Controls().radio, 0);
  // The list can be used only while the accelerator is the chosen radio button.
  EXPECT_FALSE(gtk_widget_get_sensitive(combo));
  gtk_button_clicked(GTK_BUTTON(window.Control(IDC_ACCELERATOR)));
  EXPECT_EQ(dlg.Controls().radio, 1);
  EXPECT_TRUE(gtk_widget_get_sensitive(combo));
  gtk_button_clicked(GTK_BUTTON(window.Control(IDC_SOFTWARE_3D)));
  EXPECT_FALSE(dlg.Ended());

  gtk_button_clicked(GTK_BUTTON(window.Control(IDC_RUN_OK)));
  EXPECT_EQ(dlg.Result(), IDOK);
  // Choosing software clears Hardware, yet the device picked earlier is still saved: row 0, which
  // is record 1.
  EXPECT_EQ(StoredDword("Hardware"), 0);
  EXPECT_EQ(StoredDword("D3DDevice"), 1);
  EXPECT_EQ(Value("DeviceName").bytes, "alpha 3D");
}

TEST_F(SetupWindowTest, WithoutDevicesTheAcceleratorAndTheListAreOff) {
  CSetupDlg dlg(no_devices);
  CSetupWindow window(&dlg);
  ASSERT_TRUE(window.Create());
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(window.Control(IDC_SOFTWARE_3D))));
  EXPECT_FALSE(gtk_widget_get_sensitive(window.Control(IDC_ACCELERATOR)));
  EXPECT_FALSE(gtk_widget_get_sensitive(window.Control(IDC_DEVICE_LIST)));
  EXPECT_TRUE(gtk_widget_get_sensitive(window.Control(IDC_RUN_GAME)));
}

// The warning goes to the fixture's recorder, which answers IDOK at once, so the click returns
// without a box on screen. The settings are written even though the game does not start.
TEST_F(SetupWindowTest, RunWithoutTheGameWarnsAndTheDialogStaysOpen) {
  CSetupDlg dlg(one_device, "NoSuchGame.EXE");
  CSetupWindow window(&dlg);
  ASSERT_TRUE(window.Create());
  gtk_button_clicked(GTK_BUTTON(window.Control(IDC_RUN_GAME)));
  EXPECT_FALSE(dlg.Ended());
  EXPECT_EQ(setup_boxes().size(), 1u);
  EXPECT_EQ(StoredDword("Hardware"), 1);
}

// The box blocks its caller until it is answered, so a timer that runs inside the box's own loop
// has to inspect and close it.
TEST_F(SetupWindowTest, TheWarningBoxIsAToolkitWarningWithItsTextsInUtf8) {
  struct Seen {
    std::string title, text;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    bool found = false;
  } seen;
  // Answers the box once it is up, noting what it shows.
  g_timeout_add(
      50,
      [](gpointer p) -> gboolean {
        auto* s = static_cast<Seen*>(p);
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
          if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data)))
            continue;
          s->found = true;
          s->title = gtk_window_get_title(GTK_WINDOW(l->data));
          gchar* text = nullptr;
          g_object_get(l->data, "text", &text, "message-type", &s->type, nullptr);
          s->text = text ? text : "";
          g_free(text);
          // The response ends the box's loop and lets SetupMessageBox return, so everything of
          // interest is copied before it.
          gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
        }
        // Only the list belongs to the caller; the windows in it stay GTK's.
        g_list_free(all);
        // Until the box is visible the timer repeats every 50 ms; once found it stops, so it no
        // longer points at the local struct.
        return s->found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      &seen);
  // 結束 as the text, the caption from the dialog's own.
  EXPECT_EQ(SetupMessageBox(nullptr, "\xb5\xb2\xa7\xf4", kDialogCaption, MB_ICONEXCLAMATION), IDOK);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.type, GTK_MESSAGE_WARNING);
  EXPECT_EQ(seen.text, "\xe7\xb5\x90\xe6\x9d\x9f");
  EXPECT_EQ(seen.title, "Selvaris\xe8\xa8\xad\xe5\xae\x9a\xe7\xa8\x8b\xe5\xbc\x8f");
}

// ---- the picture: no display needed ----

uint32_t pixel(cairo_surface_t* s, int x, int y) {
  // The stride counts bytes and may include padding, so the row is found on the byte pointer
  // before the cast to 32-bit pixels.
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  // The RGB24 format leaves the top byte undefined, so it is masked off before any comparison.
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

TEST(SetupPicture, RepaintingGivesTheSamePictureAndSunkenEdgeInTheSamePlace) {
  GdkPixbuf* picture = NewSetupPicture();
  ASSERT_NE(picture, nullptr);
  const int w = DialogUnitsToPixelsX(172), h = DialogUnitsToPixelsY(69);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  PaintSetupPicture(cr, w, h, picture);
  // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
  cairo_surface_flush(s);
  std::vector<uint32_t> first;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) first.push_back(pixel(s, x, y));
  // Painting over the same surface twenty times would expose an edge that creeps inwards or a
  // colour that builds up with each pass.
  for (int i = 0; i < 20; ++i) PaintSetupPicture(cr, w, h, picture);
  cairo_surface_flush(s);
  size_t k = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(pixel(s, x, y), first[k++]) << x << "," << y;

  // Outer edge dark above and left, white below and right; the inner one
  // darker above and left.
  EXPECT_EQ(pixel(s, w / 2, 0), 0x808080u);
  EXPECT_EQ(pixel(s, 0, h / 2), 0x808080u);
  EXPECT_EQ(pixel(s, w / 2, h - 1), 0xFFFFFFu);
  EXPECT_EQ(pixel(s, w - 1, h / 2), 0xFFFFFFu);
  EXPECT_EQ(pixel(s, w / 2, 1), 0x404040u);
  EXPECT_EQ(pixel(s, 1, h / 2), 0x404040u);
  // Inside lies the picture: its top-left colour, stretched.
  const guchar* src = gdk_pixbuf_get_pixels(picture);
  // Packs the bytes in the order pixel() returns them: 0x12, 0x34, 0x56 become 0x123456.
  const uint32_t topLeft = static_cast<uint32_t>(src[0]) << 16 | src[1] << 8 | src[2];
  // The two edges are one pixel wide each, so (2, 2) is the first pixel of the picture itself.
  EXPECT_EQ(pixel(s, 2, 2), topLeft);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  g_object_unref(picture);
}
}  // namespace
