/*
 * Builds windows from menu templates and answers questions about those templates.
 * CreateFromTemplate sizes the dialog, makes its background sprite and adds a CFormButton for each
 * control that forms do not skip. Dialog and buttons keep their sprites as handles, fetch the
 * image through the handle when drawing, and remove the sprite when destroyed. A button's Update
 * chooses the frame its sprite shows, and its Draw paints the text and then that image. The query
 * functions at the end read the template directly and need no dialog.
 */
#include "ui/form_dialog.h"

#include "engine/core/error.h"
#include "engine/screen/screen.h"
#include "ui/menu_manager.h"
#include "ui/ui_services.h"

namespace {

// The control's rectangle relative to its template: corners, or a size
// with MC_SIZE_FORM.
void control_rect(const MenuControl& c, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  *x = c.x1;
  *y = c.y1;
  // With x1 = 10 and x2 = 110 the corner form gives a width of 100, the size form one of 110. The
  // far corner itself is not counted.
  if (c.flags & MC_SIZE_FORM) {
    *w = c.x2;
    *h = c.y2;
  } else {
    *w = c.x2 - c.x1;
    *h = c.y2 - c.y1;
  }
}

// If an id occurs twice the first control wins. The template keeps ownership of the result.
const MenuControl* control_by_id(int32_t layoutId, int32_t controlId) {
  const MenuTemplate* t = ui_find_menu_template(layoutId);
  if (!t) return nullptr;
  for (const auto& c : t->controls)
    if (c->id == controlId) return c.get();
  return nullptr;
}

// The index counts skipped controls too, so it is not the position among a dialog's buttons: if
// control 0 is skipped, the first button is control 1.
const MenuControl* control_at(int32_t layoutId, int32_t index) {
  const MenuTemplate* t = ui_find_menu_template(layoutId);
  if (!t || index < 0 || index >= static_cast<int32_t>(t->controls.size())) return nullptr;
  return t->controls[index].get();
}

// On 0 the four outputs are left untouched, so callers must not read them.
int32_t give_rect(const MenuControl* c, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  if (!c) return 0;
  control_rect(*c, x, y, w, h);
  return 1;
}

}  // namespace

// ---- CFormDialog -----------------------------------------------------------

CFormDialog::CFormDialog() : CTopWindow(0, 0, 0, 0) {}

CFormDialog::~CFormDialog() {
  if (m_background) ui_services()->RemoveScreenSprite(m_background);
}

bool CFormDialog::CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) {
  OnCreate();
  m_parentWindow = parentWindow;
  m_layoutId = layoutId;
  const MenuTemplate* t = ui_find_menu_template(layoutId);
  if (!t) {
    dbg_printf("control.ini: a window asks for MENU %d, which is not there\n", static_cast<int>(layoutId));
    return true;
  }
  // Has to come before the sprites, which are placed from m_x and m_y.
  SetRect(t->left, t->top, t->right - t->left, t->bottom - t->top);
  CUiServices* services = ui_services();
  // Sprite positions carry 16 fraction bits, so 100 pixels are passed as 6553600.
  if (t->back) m_background = services->CreateScreenSprite(t->back, m_x << 16, m_y << 16, kWindowLayer);
  for (const auto& c : t->controls) {
    if (c->flags & MC_SKIP_IN_FORMS) continue;
    int32_t x, y, w, h;
    control_rect(*c, &x, &y, &w, &h);
    auto* button = new CFormButton(x, y, w, h, c->text, UI_TEXT, UI_SHADOW, UI_HOVER_TEXT, UI_HOVER_SHADOW);
    button->SetTextOffset(c->textX, c->textY);
    AddChild(button, 0, c->id);
    // Icon set 0 means no icon. A set that is not found is logged, and the button stays with its
    // text alone.
    const IconSet* icon = c->iconSet ? ui_find_icon_set(c->iconSet) : nullptr;
    if (c->iconSet && !icon)
      dbg_printf("control.ini: MENU %d asks for ICON %d, which is not there\n", static_cast<int>(layoutId),
                 static_cast<int>(c->iconSet));
    if (icon) {
      button->SetFrames(icon->normal, icon->focus, icon->disable, icon->down);
      // Sprites are placed on the screen, not in the dialog, so the dialog's corner is added: a
      // dialog at 100 with a control at 20 puts it at 120.
      if (icon->normal)
        button->SetFrameSprite(
            services->CreateScreenSprite(icon->normal, (m_x + x) << 16, (m_y + y) << 16, kWindowLayer));
    }
  }
  return true;
}

void CFormDialog::OnDrawControl(CFormButton*, int32_t) {}

void CFormDialog::Draw() {
  if (ShapeRecord* image = ui_services()->ScreenSpriteImage(m_background)) DrawShape(0, 0, image, kWindowLayer);
}

// Tests the Escape bit moved up by kInputEdgeShift, not the plain one. Without input nothing is
// cancelled.
void CFormDialog::OnKeys() {
  const InputState* input = GetWindowInput();
  if (input && (input->keyBits & (INPUT_KEY_ESC << kInputEdgeShift))) Cancel();
}

// Null for a control that was skipped when the dialog was built, though the template queries still
// find it.
CWindow* CFormDialog::FindControl(int32_t id) const {
  for (CWindow* c : m_children)
    if (c->GetCommandId() == id) return c;
  return nullptr;
}

// ---- CFormButton -----------------------------------------------------------

CFormButton::CFormButton(int32_t x, int32_t y, int32_t width, int32_t height, const char* text, uint16_t colour,
                         uint16_t shadow, uint16_t hoverColour, uint16_t hoverShadow)
    : CLabelWidget(x, y, width, height, text, colour, shadow, hoverColour, hoverShadow) {}

CFormButton::~CFormButton() {
  if (m_frameSprite) ui_services()->RemoveScreenSprite(m_frameSprite);
}

// Only stores the numbers; the sprite changes when Update next calls ShowFrame.
void CFormButton::SetFrames(int32_t normal, int32_t hover, int32_t disabled, int32_t down) {
  m_normal = normal;
  m_hover = hover;
  m_disabled = disabled;
  m_down = down;
}

void CFormButton::ShowFrame(int32_t frame) {
  CUiServices* services = ui_services();
  // The current frame is noted only when the sprite really took it, so a button whose sprite
  // arrives later still gets its frame set.
  if (frame != m_currentFrame && services->ScreenSpriteExists(m_frameSprite)) {
    services->SetScreenSpriteShape(m_frameSprite, frame);
    m_currentFrame = frame;
  }
}

void CFormButton::Update() {
  const InputState* input = GetWindowInput();
  // Without input the button falls back to its normal frame.
  ShowFrame(input && HitTest(input->x, input->y) ? m_hover : m_normal);
}

void CFormButton::DrawButton() {
  // The text colour follows IsHovered, while the frame follows the hit test in Update.
  if (IsHovered())
    DrawText(m_text.c_str(), m_textX, m_textY, kWindowLayer, m_hoverColour, m_hoverShadow);
  else
    DrawText(m_text.c_str(), m_textX, m_textY, kWindowLayer, m_colour, m_shadow);
  if (ShapeRecord* image = ui_services()->ScreenSpriteImage(m_frameSprite)) {
    // The clip keeps an image larger than the button inside it. The push and pop must stay paired,
    // or later drawing would be cut to this button.
    screen_push_clip();
    SetClip(0, 0, m_width, m_height);
    DrawShape(0, 0, image, kWindowLayer);
    screen_pop_clip();
  }
}

void CFormButton::Draw() {
  if (IsHidden()) return;
  DrawButton();
}

// Under a parent that is not a form dialog the button draws nothing.
void CDialogButton::Draw() {
  const CFormDialog* dialog = dynamic_cast<const CFormDialog*>(m_parent);
  if (dialog && dialog->IsFullyOpen()) CFormButton::Draw();
}

CTemplateButton::CTemplateButton(int32_t x, int32_t y, int32_t width, int32_t height)
    : CDialogButton(x, y, width, height, nullptr, UI_TEXT, 0, UI_HOVER_TEXT, 0) {}

// Does not go through CDialogButton, so OnDrawControl is called during an opening animation and
// for a hidden control too.
void CTemplateButton::Draw() {
  if (CFormDialog* dialog = dynamic_cast<CFormDialog*>(m_parent)) dialog->OnDrawControl(this, m_commandId);
}

// ---- template queries ------------------------------------------------------

int32_t GetFormControlRect(int32_t layoutId, int32_t controlId, int32_t* x, int32_t* y, int32_t* width,
                           int32_t* height) {
  return give_rect(control_by_id(layoutId, controlId), x, y, width, height);
}

int32_t GetFormControlRectAt(int32_t layoutId, int32_t index, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height) {
  return give_rect(control_at(layoutId, index), x, y, width, height);
}

int32_t GetFormControlId(int32_t layoutId, int32_t index) {
  const MenuControl* c = control_at(layoutId, index);
  return c ? c->id : -1;
}

// -1 means the control is missing, while 0 is a control without an icon.
int32_t GetFormControlIcon(int32_t layoutId, int32_t index) {
  const MenuControl* c = control_at(layoutId, index);
  return c ? c->iconSet : -1;
}

// Hands out the template's own text, not a copy. Null can also mean a control that has no text.
const char* GetFormControlText(int32_t layoutId, int32_t controlId) {
  const MenuControl* c = control_by_id(layoutId, controlId);
  return c ? c->text : nullptr;
}
