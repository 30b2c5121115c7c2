// Form dialogs: top windows built from a MENU template of control.ini (the
// layout id): its rectangle, its background sprite and one button per control.
// A click on a button calls the dialog's OnCommand with the control's id;
// screens derive from CFormDialog and replace OnCommand and OnDrawControl.
#pragma once
#include <cstdint>

#include "ui/widgets.h"

struct MenuTemplate;
class CFormButton;

class CFormDialog : public CTopWindow {
 public:
  CFormDialog();
  ~CFormDialog() override;

  void Draw() override;
  void OnKeys() override;
  void OnCommand(int32_t) override {}

  // The parent window is the window that opened the dialog (not the
  // framework parent, which a top window never has); null for none. Always
  // true, also when the template is missing (the dialog then stays empty).
  virtual bool CreateFromTemplate(CWindow* parentWindow, int32_t layoutId);
  virtual void OnDrawControl(CFormButton* button, int32_t id);

  CWindow* FindControl(int32_t id) const;
  int32_t GetLayoutId() const { return m_layoutId; }
  CWindow* GetParentWindow() const { return m_parentWindow; }
  // Whether the dialog shows itself fully open; dialogs that open with an
  // animation say no while they slide, and their dialog buttons hide then.
  virtual bool IsFullyOpen() const { return true; }
  uint32_t GetBackgroundSprite() const { return m_background; }

 protected:
  uint32_t m_background = 0;
  CWindow* m_parentWindow = nullptr;
  int32_t m_layoutId = 0;
};

class CFormButton : public CLabelWidget {
 public:
  CFormButton(int32_t x, int32_t y, int32_t width, int32_t height, const char* text, uint16_t colour,
              uint16_t shadow, uint16_t hoverColour, uint16_t hoverShadow);
  ~CFormButton() override;

  void Update() override;
  void Draw() override;

  void SetTextOffset(int32_t x, int32_t y) {
    m_textX = x;
    m_textY = y;
  }
  void SetFrames(int32_t normal, int32_t hover, int32_t disabled, int32_t down);
  void SetFrameSprite(uint32_t handle) { m_frameSprite = handle; }
  uint32_t GetFrameSprite() const { return m_frameSprite; }
  int32_t GetCurrentFrame() const { return m_currentFrame; }
  int32_t GetNormalFrame() const { return m_normal; }
  int32_t GetHoverFrame() const { return m_hover; }

 protected:
  void ShowFrame(int32_t frame);
  void DrawButton();

  int32_t m_normal = 0, m_hover = 0, m_disabled = 0, m_down = 0;
  uint32_t m_frameSprite = 0;
  int32_t m_currentFrame = 0;
  int32_t m_textX = 0, m_textY = 0;
};

// A button of a dialog that opens with an animation: drawn only while that
// dialog is open.
class CDialogButton : public CFormButton {
 public:
  using CFormButton::CFormButton;
  void Draw() override;
};

// A control whose content the dialog draws (OnDrawControl).
class CTemplateButton : public CDialogButton {
 public:
  CTemplateButton(int32_t x, int32_t y, int32_t width, int32_t height);
  void Draw() override;
};

// Template queries; they see every control, also those forms skip. The rect
// queries give 1 and the rectangle, or 0 when the template or control is
// missing.
int32_t GetFormControlRect(int32_t layoutId, int32_t controlId, int32_t* x, int32_t* y, int32_t* width,
                           int32_t* height);
int32_t GetFormControlRectAt(int32_t layoutId, int32_t index, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height);
int32_t GetFormControlId(int32_t layoutId, int32_t index);
int32_t GetFormControlIcon(int32_t layoutId, int32_t index);
const char* GetFormControlText(int32_t layoutId, int32_t controlId);
