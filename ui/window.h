// The window framework: every 2D interface window except the control.ini
// menus. A top window makes itself the focus window when it is constructed
// (always with new) and deletes itself when it closes; nobody keeps a pointer
// to one. The newest window gets input first and is drawn last; windows below
// it keep being drawn and, when their flags ask, updated and fed input.
//
// Re-entrancy: windows open and close from inside the calls the passes make.
// A window closed during a pass is unlinked at once (the focus moves back)
// and deleted when the outermost pass returns, so a caller that touches the
// window after Close, Fire or a callback touches live memory; a closed window
// is never visited again.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/input/input.h"

struct ShapeRecord;
class CLabelWidget;

enum : uint32_t {
  WF_HIDDEN = 0x1,
  WF_UPDATE_BELOW = 0x2,  // updated while below the focus window
  WF_INPUT_BELOW = 0x4,   // gets input and keys while below the focus window
  WF_MODAL = 0x10,        // as focus window, nothing below it gets input or keys
  WF_DROP_TARGET = 0x80,
};

// Interface windows draw their texts and images on this layer.
constexpr int32_t kWindowLayer = 2400;

class CWindow {
 public:
  // Note the order: height before width (CTopWindow takes width first).
  CWindow(int32_t x, int32_t y, int32_t height, int32_t width);
  virtual ~CWindow();
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  virtual void DrawText(const char* text, int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow);
  // The format is the caller's own literal; the text is cut at 1023 bytes.
  virtual void DrawTextF(int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow, const char* format,
                         ...) __attribute__((format(printf, 7, 8)));
  virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour, int32_t layer);
  virtual void DrawShape(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer);
  virtual void DrawShapeScaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy);
  virtual void DrawShapeOp60(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, ShapeRecord* mask);
  virtual void DrawShapeOp4(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer);
  virtual void Show();
  virtual void Hide();
  virtual void SetFlags(uint32_t bits);
  virtual void ClearFlags(uint32_t bits);
  virtual void OnCreate() {}
  virtual void Draw() {}
  virtual void Fire(int32_t ignored);
  virtual void Update() {}
  virtual void OnKeys() {}
  virtual void OnClose() {}
  virtual void OnHoverEnter() {}
  virtual void OnHoverLeave() {}
  virtual void OnInput(const InputState* input);
  virtual void Close() {}
  virtual void LineUp() {}
  virtual void LineDown() {}
  virtual void PageUp() {}
  virtual void PageDown() {}
  virtual void OnScrollChanged() {}
  virtual void Cancel() {}
  virtual void OnFocusRestored() {}
  virtual void OnCommand(int32_t id);
  virtual bool OnDrop(uintptr_t value);
  virtual void DrawDragImage(uintptr_t value);

  void SetParent(CWindow* parent) { m_parent = parent; }
  CWindow* GetParent() const { return m_parent; }
  void ToScreen(int32_t x, int32_t y, int32_t* sx, int32_t* sy) const;
  void GetScreenRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
  bool HitTest(int32_t sx, int32_t sy) const;
  void ClipToWindow() const;
  void SetClip(int32_t x, int32_t y, int32_t w, int32_t h) const;
  void SetDropTarget(uint32_t mask);
  void ClearDropTarget();
  bool IsDropTargetAt(int32_t sx, int32_t sy) const;

  int32_t GetX() const { return m_x; }
  int32_t GetY() const { return m_y; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
  uint32_t GetFlags() const { return m_flags; }
  bool IsHidden() const { return (m_flags & WF_HIDDEN) != 0; }
  int32_t GetCommandId() const { return m_commandId; }
  void SetCommandId(int32_t id) { m_commandId = id; }

 protected:
  CWindow* m_parent = nullptr;
  uint32_t m_passStamp = 0;
  int32_t m_x, m_y;
  int32_t m_width, m_height;
  uint32_t m_flags = 0;
  int32_t m_commandId = 0;
  uint32_t m_dropMask = 0;

  friend struct WindowPasses;
};

class CTopWindow : public CWindow {
 public:
  CTopWindow(int32_t x, int32_t y, int32_t width, int32_t height);
  ~CTopWindow() override;

  void OnCreate() override {}
  void Fire(int32_t ignored) override;
  void OnInput(const InputState* input) override;
  void Close() override;
  void Cancel() override;

  // The child becomes this window's; every child is a widget (the family
  // of CLabelWidget), which stores the value and takes the id.
  void AddChild(CLabelWidget* child, uintptr_t value, int32_t id);
  CWindow* FindChildAt(int32_t x, int32_t y) const;
  CWindow* GetHoverChild() const { return m_hover; }
  const std::vector<CWindow*>& GetChildren() const { return m_children; }
  // True once Close took the window off the screen (it may still await its
  // deletion at the end of the running pass).
  bool IsClosed() const { return m_closed; }

 protected:
  std::vector<CWindow*> m_children;
  CWindow* m_hover = nullptr;

 private:
  bool m_closed = false;
  bool m_closeQueued = false;
  friend struct WindowPasses;
};

// ---- passes, called by the processes that show windows
void DrawAllWindows();
void UpdateAllWindows();
void DispatchWindowInput(const InputState* input);
void CloseAllWindows();
bool HasFocusWindow();
CTopWindow* GetFocusWindow();
// The record being dispatched (the latest one between dispatches); null
// before the first.
const InputState* GetWindowInput();

// ---- drag and drop by mask
void BeginWindowDrag(CWindow* source, uint32_t mask, uintptr_t value);
void EndWindowDrag();
bool IsWindowDragActive();
uintptr_t GetWindowDragValue();
uint32_t GetWindowDragMask();

// While one exists, windows that close are unlinked at once but deleted only
// when the last such scope ends (every pass holds one). Code that runs a
// callback which may close the window running it holds one too.
class CWindowDeferScope {
 public:
  CWindowDeferScope();
  ~CWindowDeferScope();
  CWindowDeferScope(const CWindowDeferScope&) = delete;
  CWindowDeferScope& operator=(const CWindowDeferScope&) = delete;
};

// The number of open top windows (focus and stack), for tests and checks.
int32_t GetOpenWindowCount();
