// Small boxes over whatever is on screen, each a form dialog of its own
// layout: the timed message box (up to three lines, fades in and out, closes
// itself), the question box (stays until yes or no is chosen and reports the
// answer through a callback), the status line and the script line (one line
// each; the script line never fades). Nobody keeps a pointer to a box.
#pragma once
#include <cstdint>

#include "ui/form_dialog.h"


enum : int32_t {
  LAYOUT_MESSAGE_BOX = 13,
  LAYOUT_YES_NO_BOX = 14,
  LAYOUT_STATUS_LINE = 16,
  LAYOUT_SCRIPT_LINE = 19,
};

enum : int32_t {
  CMD_YES = 1431,
  CMD_NO = 1432,
};

enum : int32_t { ALIGN_LEFT = 1, ALIGN_CENTRE = 2, ALIGN_RIGHT = 3 };

class CMessageBox : public CFormDialog {
 public:
  static constexpr int32_t kTextSize = 256;
  static constexpr int32_t kLineBytes = 24;
  static constexpr int32_t kMaxLines = 3;

  CMessageBox();
  ~CMessageBox() override = default;

  void Draw() override;
  void Update() override;
  void OnKeys() override {}
  void OnInput(const InputState* input) override;
  bool CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  // Kept only when shorter than 256 bytes; a longer text leaves the old one.
  void SetText(const char* text);
  void SetColours(uint16_t colour, uint16_t shadow);
  // 1 left, 2 centred, any other value right.
  void SetAlignment(int32_t mode) { m_alignment = mode; }
  void SetTimeout(int32_t updates) { m_remaining = updates; }

  const char* GetText() const { return m_text; }
  int32_t GetLevel() const { return m_level; }
  int32_t GetRemaining() const { return m_remaining; }
  int32_t GetAlignment() const { return m_alignment; }
  uint16_t GetColour() const { return m_colour; }
  uint16_t GetShadowColour() const { return m_shadow; }

  // The text broken into lines of at most 24 bytes, never inside a two-byte
  // character; at most three lines. For tests and drawing alike.
  struct Lines {
    int32_t count = 0;
    char text[kMaxLines][kLineBytes + 1] = {};
  };
  static Lines BreakLines(const char* text);

 protected:
  // The id range of text controls this kind of box asks its template for.
  virtual int32_t FirstTextControl() const { return 1300; }
  virtual int32_t LastTextControl() const { return 1330; }
  virtual bool KeepsCountingBelow() const { return true; }
  void DrawMessage(CFormButton* control);
  void DrawLine(CFormButton* control, const char* line, int32_t y);
  void DrawCentredLine(CFormButton* control);

  char m_text[kTextSize] = {};
  uint16_t m_colour = 0xFFFF;
  uint16_t m_shadow = 0x2104;
  int32_t m_alignment = ALIGN_CENTRE;
  int32_t m_remaining = 180;
  int32_t m_fadeCount = 0;
  int32_t m_level = 0;
};

// The answer callback: (owner, value, yes) with yes 1 or 0.
using YesNoCallback = void (*)(void* owner, int32_t value, int32_t yes);

// While a question box exists the current process's input is locked; the
// lock is counted, so boxes opened from each other's callbacks release it in
// any order and only the last one unlocks.
class CYesNoBox : public CMessageBox {
 public:
  CYesNoBox();
  ~CYesNoBox() override;

  void OnCommand(int32_t id) override;
  bool CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  void SetCallback(YesNoCallback callback, void* owner, int32_t value);

 protected:
  int32_t FirstTextControl() const override { return 1400; }
  int32_t LastTextControl() const override { return 1430; }
  bool KeepsCountingBelow() const override { return false; }

 private:
  YesNoCallback m_callback = nullptr;
  void* m_owner = nullptr;
  int32_t m_value = 0;
  // The number of the process whose input this box locked (-1 when there was
  // none), looked up again when the lock is released: the process manager
  // may be gone by then.
  int32_t m_lockedProcess = -1;
};

class CStatusMessageBox : public CMessageBox {
 public:
  bool CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

 protected:
  int32_t FirstTextControl() const override { return 1600; }
  int32_t LastTextControl() const override { return 1630; }
};

class CScriptMessageBox : public CMessageBox {
 public:
  void Update() override;
  bool CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

 protected:
  int32_t FirstTextControl() const override { return 1900; }
  int32_t LastTextControl() const override { return 1900; }
};

// The game's builders: each makes its box, builds it from its layout with no
// parent and sets it up; the box then lives on its own. The one-line boxes
// are not made for a null or empty text.
// ShowMessageBox answers whether the box can be seen: false when its layout
// is missing and the box is an empty window waiting out its time.
bool ShowMessageBox(const char* text, int32_t updates, uint16_t colour, uint16_t shadow, int32_t alignment);
void AskYesNo(const char* text, uint16_t colour, uint16_t shadow, int32_t alignment, YesNoCallback callback,
              void* owner, int32_t value);
void ShowStatusMessage(const char* text, int32_t updates, uint16_t colour, uint16_t shadow);
void ShowScriptMessage(const char* text, int32_t updates, uint16_t colour, uint16_t shadow);
