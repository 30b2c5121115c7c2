/*
 * Builds the settings dialog as GTK widgets from the template's texts and sizes and keeps them in
 * step with a CSetupDlg, which holds the state. Create makes the widgets, lets the dialog
 * initialise, then fills the device list; RunModal handles events until the dialog has ended. User
 * input goes through the static handlers to Clicked, Selected or Key, which update or call the
 * dialog, and Refresh carries its state back to the widgets. m_refreshing marks that return trip,
 * so signals raised by it are not taken for user input.
 */
#include "setup/setup_window_gtk.h"

#include <string>

#include "engine/platform/message_box.h"
#include "engine/platform/text.h"
#include "setup/artwork.h"

namespace {
std::string utf8(const char* big5) { return big5 ? os_big5_to_utf8(big5) : std::string(); }

const char* control_text(int id) {
  const DialogControl* c = FindDialogControl(id);
  return c ? c->text : nullptr;
}

const char* group_box_text() {
  for (const DialogControl& c : kDialogControls)
    if (c.kind == DialogControlKind::GroupBox) return c.text;
  return nullptr;
}

void free_pixels(guchar* pixels, gpointer) { g_free(pixels); }

// The pixbuf only points at its pixels, so it gets a heap copy that outlives the vector;
// free_pixels releases it with the pixbuf. Rows have no padding: a 32-pixel RGBA icon has a stride
// of 128 bytes. The caller owns the result; empty input gives null.
GdkPixbuf* pixbuf_from(const std::vector<uint8_t>& bytes, bool alpha, int width, int height) {
  if (bytes.empty()) return nullptr;
  auto* copy = static_cast<guchar*>(g_memdup2(bytes.data(), bytes.size()));
  const int channels = alpha ? 4 : 3;
  return gdk_pixbuf_new_from_data(copy, GDK_COLORSPACE_RGB, alpha, 8, width, height,
                                  width * channels, free_pixels, nullptr);
}

// The rule matches every widget the program puts on the screen, message boxes included, so it is
// installed once; further calls would only stack more providers.
void use_dialog_font() {
  static bool done = false;
  if (done) return;
  done = true;
  // The template's 9-point Ming face; AR PL UMing is Debian's traditional
  // Chinese Ming font.
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "* { font-family: \"AR PL UMing TW\", serif; font-size: " +
                     std::to_string(kDialogFontPoints) + "pt; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void line(cairo_t* cr, double r, double g, double b, double x0, double y0, double x1,
          double y1) {
  cairo_set_source_rgb(cr, r / 255, g / 255, b / 255);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}
}  // namespace

GdkPixbuf* NewSetupPicture() {
  return pixbuf_from(MakeSetupPicture(), false, kSetupPictureWidth, kSetupPictureHeight);
}

GdkPixbuf* NewSetupIcon(int size) { return pixbuf_from(MakeSetupIcon(size), true, size, size); }

void PaintSetupPicture(cairo_t* cr, int width, int height, GdkPixbuf* picture) {
  const DialogRect frame = {0, 0, width, height};
  const DialogRect pic = PictureRectFromFrame(frame);
  cairo_save(cr);
  // An empty rectangle is skipped because a scale of 0 would put the cairo context into an error
  // state, and the edge would then be lost as well.
  if (picture && pic.width > 0 && pic.height > 0) {
    // Stretched from its full size with smoothing, as a halftone stretch does.
    cairo_save(cr);
    // The clip is set before the translate and scale, so it is in frame pixels. PAD repeats the
    // picture's edge pixels without end, which stops the smoothing from blending the border with
    // transparency; only the clip keeps cairo_paint inside pic.
    cairo_rectangle(cr, pic.x, pic.y, pic.width, pic.height);
    cairo_clip(cr);
    cairo_translate(cr, pic.x, pic.y);
    cairo_scale(cr, static_cast<double>(pic.width) / gdk_pixbuf_get_width(picture),
                static_cast<double>(pic.height) / gdk_pixbuf_get_height(picture));
    gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // The sunken edge: an outer border dark above and left, light below and
  // right, and an inner one darker above and left, lighter below and right.
  cairo_set_line_width(cr, 1);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Half-pixel coordinates put a 1-wide stroke on exactly one row or column: for a width of 100, l
  // is 0.5 and r is 99.5, the middles of columns 0 and 99. Later lines overwrite earlier ones at
  // shared corners, so their order matters.
  const double l = 0.5, t = 0.5, r = width - 0.5, b = height - 0.5;
  line(cr, 128, 128, 128, l, b - 1, l, t);
  line(cr, 128, 128, 128, l, t, r, t);
  line(cr, 255, 255, 255, l, b, r, b);
  line(cr, 255, 255, 255, r, b, r, t);
  line(cr, 64, 64, 64, l + 1, b - 2, l + 1, t + 1);
  line(cr, 64, 64, 64, l + 1, t + 1, r - 1, t + 1);
  line(cr, 212, 208, 200, l + 1, b - 1, r - 1, b - 1);
  line(cr, 212, 208, 200, r - 1, b - 1, r - 1, t + 1);
  cairo_restore(cr);
}

int SetupMessageBox(OsWindow, const char* text, const char* caption, uint32_t style) {
  GtkMessageType type = GTK_MESSAGE_INFO;
  switch (style & 0xF0) {
    case MB_ICONHAND: type = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: type = GTK_MESSAGE_QUESTION; break;
    case MB_ICONEXCLAMATION: type = GTK_MESSAGE_WARNING; break;
    default: break;
  }
  const bool yesNo = (style & 0x0F) == MB_YESNO;
  const bool okCancel = (style & 0x0F) == MB_OKCANCEL;
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* box = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, type,
      yesNo ? GTK_BUTTONS_YES_NO : (okCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK), "%s",
      utf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), utf8(caption).c_str());
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  switch (response) {
    case GTK_RESPONSE_YES: return IDYES;
    case GTK_RESPONSE_NO: return IDNO;
    case GTK_RESPONSE_OK: return IDOK;
    // Closing the box without a button ends here, as does the cancel button. It counts as IDNO or
    // IDCANCEL, or as IDOK when OK is the only button.
    default: return yesNo ? IDNO : (okCancel ? IDCANCEL : IDOK);
  }
}

CSetupWindow::CSetupWindow(CSetupDlg* dlg) : m_dlg(dlg) {}

// The window goes first because its draw handler reads m_picture.
CSetupWindow::~CSetupWindow() {
  if (m_window) gtk_widget_destroy(m_window);
  if (m_picture) g_object_unref(m_picture);
  if (m_icon) g_object_unref(m_icon);
}

// Uses find, since operator[] would add a null widget that Refresh would then pass to GTK.
GtkWidget* CSetupWindow::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// The widgets come first, then OnInitDialog, then the rows and Refresh, which both read the state
// the dialog has set up. On false the window stays until the destructor. The template must contain
// the picture, the list and both buttons, as their places are read directly.
bool CSetupWindow::Create() {
  use_dialog_font();
  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(m_window);
  gtk_window_set_title(win, utf8(kDialogCaption).c_str());
  gtk_window_set_resizable(win, FALSE);
  // The template's place: the desktop's top-left corner.
  gtk_window_move(win, DialogUnitsToPixelsX(kDialogPlace.x), DialogUnitsToPixelsY(kDialogPlace.y));
  gtk_window_set_default_size(win, DialogUnitsToPixelsX(kDialogPlace.width), -1);
  m_icon = NewSetupIcon(32);
  if (m_icon) gtk_window_set_icon(win, m_icon);
  m_picture = NewSetupPicture();

  const int margin = DialogUnitsToPixelsX(7);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, DialogUnitsToPixelsY(4));
  gtk_container_set_border_width(GTK_CONTAINER(column), static_cast<guint>(margin));
  gtk_container_add(GTK_CONTAINER(m_window), column);

  const DialogControl* frame = FindDialogControl(IDC_PICTURE);
  GtkWidget* picture = gtk_drawing_area_new();
  gtk_widget_set_size_request(picture, DialogUnitsToPixelsX(frame->place.width),
                              DialogUnitsToPixelsY(frame->place.height));
  gtk_widget_set_halign(picture, GTK_ALIGN_CENTER);
  g_signal_connect(picture, "draw", G_CALLBACK(on_draw), this);
  gtk_box_pack_start(GTK_BOX(column), picture, FALSE, FALSE, 0);
  m_controls[IDC_PICTURE] = picture;

  GtkWidget* group = gtk_frame_new(utf8(group_box_text()).c_str());
  gtk_box_pack_start(GTK_BOX(column), group, FALSE, FALSE, 0);
  GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, DialogUnitsToPixelsY(2));
  gtk_container_set_border_width(GTK_CONTAINER(inner),
                                 static_cast<guint>(DialogUnitsToPixelsX(13) - margin));
  gtk_widget_set_margin_start(inner, DialogUnitsToPixelsX(13) - margin);
  gtk_container_add(GTK_CONTAINER(group), inner);

  GtkWidget* software =
      gtk_radio_button_new_with_label(nullptr, utf8(control_text(IDC_SOFTWARE_3D)).c_str());
  // Joining the first button's group makes GTK switch one off when the other goes on.
  GtkWidget* accelerator = gtk_radio_button_new_with_label_from_widget(
      GTK_RADIO_BUTTON(software), utf8(control_text(IDC_ACCELERATOR)).c_str());
  m_controls[IDC_SOFTWARE_3D] = software;
  m_controls[IDC_ACCELERATOR] = accelerator;
  // Only the list and the two buttons are tab stops; the radio buttons are
  // reached by the mouse.
  gtk_widget_set_can_focus(software, FALSE);
  gtk_widget_set_can_focus(accelerator, FALSE);

  GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
  GtkWidget* combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(store));
  // The combo now holds the store, so the pointer stays good for the rows appended below.
  g_object_unref(store);
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), cell, TRUE);
  gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(combo), cell, "text", 0, nullptr);
  gtk_widget_set_size_request(combo, DialogUnitsToPixelsX(FindDialogControl(IDC_DEVICE_LIST)->place.width), -1);
  gtk_widget_set_halign(combo, GTK_ALIGN_START);
  m_controls[IDC_DEVICE_LIST] = combo;
  for (GtkWidget* w : {software, accelerator, combo})
    gtk_box_pack_start(GTK_BOX(inner), w, FALSE, FALSE, 0);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(column), buttons, FALSE, FALSE, 0);
  GtkWidget* run = gtk_button_new_with_label(utf8(control_text(IDC_RUN_GAME)).c_str());
  GtkWidget* ok = gtk_button_new_with_label(utf8(control_text(IDC_RUN_OK)).c_str());
  gtk_widget_set_size_request(run, DialogUnitsToPixelsX(FindDialogControl(IDC_RUN_GAME)->place.width), -1);
  gtk_widget_set_size_request(ok, DialogUnitsToPixelsX(FindDialogControl(IDC_RUN_OK)->place.width), -1);
  gtk_box_pack_start(GTK_BOX(buttons), run, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(buttons), ok, FALSE, FALSE, 0);
  m_controls[IDC_RUN_GAME] = run;
  m_controls[IDC_RUN_OK] = ok;
  gtk_widget_set_can_default(run, TRUE);
  // This marks the button as the default, but Enter does not press it: Key handles Enter first and
  // calls OnOK.
  gtk_widget_grab_default(run);

  for (int id : {IDC_SOFTWARE_3D, IDC_ACCELERATOR, IDC_RUN_GAME, IDC_RUN_OK}) {
    GtkWidget* w = m_controls[id];
    // The id travels on the widget, so one handler serves all four buttons.
    g_object_set_data(G_OBJECT(w), "setup-id", GINT_TO_POINTER(id));
    g_signal_connect(w, "clicked", G_CALLBACK(on_clicked), this);
  }
  g_signal_connect(combo, "changed", G_CALLBACK(on_changed), this);
  g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);

  if (!m_dlg->OnInitDialog()) return false;
  const SortedComboBox& list = m_dlg->Controls().devices;
  // Rows are appended in list order so that a row index equals a position in devices; Refresh and
  // Selected pass the index across unchanged.
  for (int pos = 0; pos < list.GetCount(); ++pos) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, utf8(list.GetText(pos)).c_str(), 1,
                       static_cast<gint>(list.GetItemData(pos)), -1);
  }
  Refresh();
  // The focus starts on the first tab stop that is enabled.
  for (int id : {IDC_DEVICE_LIST, IDC_RUN_GAME, IDC_RUN_OK}) {
    if (gtk_widget_get_sensitive(m_controls[id])) {
      gtk_widget_grab_focus(m_controls[id]);
      break;
    }
  }
  return true;
}

// Setting a toggle or the combo from code emits the same signals as the user does, so m_refreshing
// is held for the whole update; without it Clicked would call the dialog again and come back here.
// A radio value other than 0 or 1 leaves the toggles as they are.
void CSetupWindow::Refresh() {
  m_refreshing = true;
  SetupControls& c = m_dlg->Controls();
  if (c.radio == 0 || c.radio == 1)
    gtk_toggle_button_set_active(
        GTK_TOGGLE_BUTTON(m_controls[c.radio == 0 ? IDC_SOFTWARE_3D : IDC_ACCELERATOR]), TRUE);
  gtk_combo_box_set_active(GTK_COMBO_BOX(m_controls[IDC_DEVICE_LIST]), c.devices.GetCurSel());
  for (auto& [id, w] : m_controls) gtk_widget_set_sensitive(w, c.IsEnabled(id));
  m_refreshing = false;
}

void CSetupWindow::Clicked(int id) {
  SetupControls& c = m_dlg->Controls();
  switch (id) {
    case IDC_SOFTWARE_3D:
    case IDC_ACCELERATOR:
      // The button being switched off reports a click too; only the one
      // now on counts.
      if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_controls[id]))) return;
      // The new choice is stored before the dialog is called, so its handler can see it; for
      // IDC_ACCELERATOR radio becomes 1. The Refresh at the end then shows whatever the handler
      // changed.
      c.radio = id == IDC_SOFTWARE_3D ? 0 : 1;
      if (id == IDC_SOFTWARE_3D)
        m_dlg->OnSoftware3D();
      else
        m_dlg->OnAccelerator();
      break;
    case IDC_RUN_GAME: m_dlg->OnRun(); break;
    case IDC_RUN_OK: m_dlg->OnOK(); break;
    default: return;
  }
  Refresh();
}

// No Refresh follows, as the combo already shows the choice. With no active row GTK reports -1,
// and that is passed on.
void CSetupWindow::Selected() {
  m_dlg->Controls().devices.SetCurSel(
      gtk_combo_box_get_active(GTK_COMBO_BOX(m_controls[IDC_DEVICE_LIST])));
}

// Runs before the focused widget sees the key, so Enter means OnOK even with the focus on the run
// button. True stops the key here; false leaves it to GTK, Tab for instance.
bool CSetupWindow::Key(const GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: m_dlg->OnOK(); return true;
    case GDK_KEY_Escape: m_dlg->OnCancel(); return true;
    default: return false;
  }
}

bool CSetupWindow::Draw(cairo_t* cr) {
  GtkWidget* area = m_controls[IDC_PICTURE];
  PaintSetupPicture(cr, gtk_widget_get_allocated_width(area),
                    gtk_widget_get_allocated_height(area), m_picture);
  return true;
}

// gtk_main_iteration blocks until something happens, and Ended is tested after each pass, so a
// handler closes the window by ending the dialog. Without a window the answer is IDCANCEL.
int CSetupWindow::RunModal() {
  if (!m_window) return IDCANCEL;
  gtk_widget_show_all(m_window);
  gtk_window_present(GTK_WINDOW(m_window));
  while (!m_dlg->Ended()) gtk_main_iteration();
  // The loop after hiding works off the events still queued, so the hide is dealt with before the
  // caller goes on.
  gtk_widget_hide(m_window);
  while (gtk_events_pending()) gtk_main_iteration();
  return m_dlg->Result();
}

void CSetupWindow::on_clicked(GtkWidget* widget, gpointer self) {
  auto* w = static_cast<CSetupWindow*>(self);
  if (w->m_refreshing) return;
  w->Clicked(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "setup-id")));
}

void CSetupWindow::on_changed(GtkWidget*, gpointer self) {
  auto* w = static_cast<CSetupWindow*>(self);
  if (!w->m_refreshing) w->Selected();
}

gboolean CSetupWindow::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  return static_cast<CSetupWindow*>(self)->Key(event) ? TRUE : FALSE;
}

gboolean CSetupWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // Closing writes nothing; the window itself goes when the dialog ends.
  static_cast<CSetupWindow*>(self)->m_dlg->OnCancel();
  // TRUE keeps GTK from destroying the window, which RunModal still has to hide and the destructor
  // to destroy.
  return TRUE;
}

gboolean CSetupWindow::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  return static_cast<CSetupWindow*>(self)->Draw(cr) ? TRUE : FALSE;
}
