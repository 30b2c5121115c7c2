/*
 * Keeps the open windows as a stack below one focus window, and runs the draw, update, key, input
 * and drop passes over them. A CTopWindow takes the focus in its constructor and hands it back in
 * Close. Callbacks may open or close windows in the middle of a pass, so the walks go over copied
 * lists, a stamp marks windows already served, closes of lower windows can be queued until the
 * walk ends, and deletion waits for the outermost CWindowDeferScope. CWindow supplies the
 * parent-relative geometry that drawing, clipping and hit tests share.
 */
#include "ui/window.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/draw_api/draw.h"
#include "engine/font/font.h"
#include "engine/screen/screen.h"
#include "ui/widgets.h"

namespace {

// One drag is tracked at a time. The mask is matched against the drop targets' masks, the value is
// passed to OnDrop untouched, and the source draws the drag image.
struct WindowDrag {
  bool active = false;
  uint32_t mask = 0;
  uintptr_t value = 0;
  CWindow* source = nullptr;
};

CTopWindow* g_focusWindow = nullptr;
std::vector<CTopWindow*> g_windowStack;      // below the focus window, oldest first
std::vector<CTopWindow*> g_windowPassList;   // the walk of one pass, newest first
std::vector<CTopWindow*> g_windowCloseQueue;  // closes asked for during a walk
// A copy of the record being dispatched: the caller's record may be a local
// of its update, and windows read the latest one while they draw.
InputState g_windowInputCopy{};
const InputState* g_windowInput = nullptr;

void KeepWindowInput(const InputState* input) {
  g_windowInputCopy = *input;
  g_windowInput = &g_windowInputCopy;
}
// The number of the current pass. A window whose stamp equals it has been served already, so
// raising the number clears the old stamps at once.
uint32_t g_windowPass = 0;
// Bit 0 is set while the stack is walked; Close then queues a window below the focus instead of
// taking it out of the stack.
uint32_t g_windowPassBusy = 0;
WindowDrag g_windowDrag;

// Windows closed while any pass runs are deleted when the outermost pass
// returns, so the code that closed them (their own Update, a callback, a
// button's Fire) never runs on freed memory.
int32_t g_passDepth = 0;
std::vector<CTopWindow*> g_deleteLater;

void erase_all(std::vector<CTopWindow*>& list, CTopWindow* w) {
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

}  // namespace

// Access to the windows' private parts for the passes.
struct WindowPasses {
  static void Stamp(CWindow* w) { w->m_passStamp = g_windowPass; }
  static bool Stamped(const CWindow* w) { return w->m_passStamp == g_windowPass; }
  // Null counts as closed because ~CTopWindow overwrites its entries in the pass list with null.
  static bool Closed(const CTopWindow* w) { return w == nullptr || w->m_closed; }
  static bool& Queued(CTopWindow* w) { return w->m_closeQueued; }
  static void MarkClosed(CTopWindow* w) { w->m_closed = true; }
  static std::vector<CWindow*>& Children(CTopWindow* w) { return w->m_children; }
};

namespace {

void flush_deletes() {
  // Each batch is swapped out first, so a destructor that puts off more deletions does not change
  // the vector being walked; the loop then picks those up.
  while (!g_deleteLater.empty()) {
    std::vector<CTopWindow*> doomed;
    doomed.swap(g_deleteLater);
    for (CTopWindow* w : doomed) delete w;
  }
}

using PassScope = CWindowDeferScope;

void BeginWindowPass() { g_windowPassBusy |= 1u; }

void FlushWindowCloseQueue() {
  std::vector<CTopWindow*> queue;
  queue.swap(g_windowCloseQueue);
  for (CTopWindow* w : queue) {
    // Cleared before Close, so that the window could be queued again if Close has to put it off
    // once more.
    WindowPasses::Queued(w) = false;
    w->Close();
  }
}

void EndWindowPass() {
  // The bit must be cleared before the flush, or Close would put the windows straight back in the
  // queue.
  g_windowPassBusy &= ~1u;
  FlushWindowCloseQueue();
}

// A reversed copy, so the newest window is served first and windows opened during the walk do not
// shift the entries.
void BuildWindowPassList() { g_windowPassList.assign(g_windowStack.rbegin(), g_windowStack.rend()); }

void QueueWindowClose(CTopWindow* w) {
  // Each window is queued once: a second request before the flush would
  // close (and delete) it twice.
  if (WindowPasses::Queued(w)) return;
  WindowPasses::Queued(w) = true;
  g_windowCloseQueue.push_back(w);
}

// Calls op on every child of w, by index: a child's call may add children.
template <typename Op>
void for_children(CTopWindow* w, Op op) {
  std::vector<CWindow*>& children = WindowPasses::Children(w);
  for (size_t i = 0; i < children.size() && !WindowPasses::Closed(w); ++i) op(children[i]);
}

// The key and input passes walk alike.
template <typename Op>
void keys_or_input_pass(const InputState* input, Op op) {
  PassScope scope;
  KeepWindowInput(input);
  ++g_windowPass;
  CTopWindow* f = g_focusWindow;
  if (!f) return;
  WindowPasses::Stamp(f);
  op(f);
  // The focus window goes first because CTopWindow::OnInput picks the hover child, so a click
  // reaches the child under the pointer in the same pass. The checks cover a call that closed the
  // window or opened another over it.
  if (g_focusWindow == f && !WindowPasses::Closed(f) && f->GetHoverChild()) op(f->GetHoverChild());
  // Reads the focus again on purpose: a modal window opened by the calls above blocks the windows
  // below it at once.
  if (g_focusWindow && (g_focusWindow->GetFlags() & WF_MODAL)) return;
  BeginWindowPass();
  BuildWindowPassList();
  for (size_t i = 0; i < g_windowPassList.size(); ++i) {
    CTopWindow* w = g_windowPassList[i];
    // The stamp matters when f opened a window in its own call: f is now on the stack and would
    // otherwise be served twice. Unlike the focus window, a window served here passes the call to
    // its children in turn, not just to the hover child.
    if (WindowPasses::Closed(w) || !(w->GetFlags() & WF_INPUT_BELOW) || WindowPasses::Stamped(w)) continue;
    WindowPasses::Stamp(w);
    op(w);
    for_children(w, op);
  }
  EndWindowPass();
}

CWindow* first_child_drop_target(CTopWindow* w, int32_t x, int32_t y) {
  for (CWindow* c : w->GetChildren())
    if (c->IsDropTargetAt(x, y)) return c;
  return nullptr;
}

void WindowDropPass(const InputState* input) {
  // The drag goes on while the left button is held; the first record without it is the drop.
  if (input->mouseBits & INPUT_MOUSE_LEFT) return;
  PassScope scope;
  KeepWindowInput(input);
  ++g_windowPass;
  CTopWindow* f = g_focusWindow;
  if (!f) return;
  const uintptr_t value = g_windowDrag.value;
  const int32_t x = input->x, y = input->y;
  // The first taker ends the search: the focus window, then its children, then the lower windows
  // from newest to oldest, each before its own children.
  if (f->IsDropTargetAt(x, y)) {
    WindowPasses::Stamp(f);
    f->OnDrop(value);
  } else if (CWindow* c = first_child_drop_target(f, x, y)) {
    c->OnDrop(value);
  } else {
    BeginWindowPass();
    BuildWindowPassList();
    for (CTopWindow* w : g_windowPassList) {
      if (WindowPasses::Closed(w)) continue;
      if (!WindowPasses::Stamped(w) && w->IsDropTargetAt(x, y)) {
        WindowPasses::Stamp(w);
        w->OnDrop(value);
        break;
      }
      if (CWindow* wc = first_child_drop_target(w, x, y)) {
        wc->OnDrop(value);
        break;
      }
    }
  }
  EndWindowPass();
  // The drag ends whether or not a target was found, after OnDrop has run, so IsWindowDragActive
  // is still true inside OnDrop.
  g_windowDrag.active = false;
}

}  // namespace

CWindowDeferScope::CWindowDeferScope() { ++g_passDepth; }
CWindowDeferScope::~CWindowDeferScope() {
  // Nested scopes leave the deletions to the outermost one, so code further up the call chain can
  // still touch a window it has closed.
  if (--g_passDepth == 0) flush_deletes();
}

// ---- CWindow ---------------------------------------------------------------

CWindow::CWindow(int32_t x, int32_t y, int32_t height, int32_t width)
    : m_x(x), m_y(y), m_width(width), m_height(height) {}

CWindow::~CWindow() {
  // A drag whose source goes away ends: nobody is left to draw it.
  if (g_windowDrag.source == this) {
    g_windowDrag.source = nullptr;
    g_windowDrag.active = false;
  }
}

void CWindow::DrawText(const char* text, int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow) {
  int32_t sx, sy;
  ToScreen(x, y, &sx, &sy);
  font_draw_text(text, sx, sy, layer, colour, shadow);
}

void CWindow::DrawTextF(int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow, const char* format,
                        ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters and a terminator.
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DrawText(buffer, x, y, layer, colour, shadow);
}

void CWindow::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour, int32_t layer) {
  int32_t sx, sy;
  ToScreen(x, y, &sx, &sy);
  draw_fill_rect(sx, sy, width, height, colour, layer);
}

void CWindow::DrawShape(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer) {
  int32_t sx, sy;
  ToScreen(x, y, &sx, &sy);
  draw_shape(sx, sy, shape, layer);
}

void CWindow::DrawShapeScaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t scaleX,
                              int32_t scaleY) {
  int32_t sx, sy;
  ToScreen(x, y, &sx, &sy);
  draw_shape_scaled(sx, sy, shape, layer, scaleX, scaleY);
}

void CWindow::DrawShapeOp60(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, ShapeRecord* mask) {
  int32_t sx, sy;
  ToScreen(x, y, &sx, &sy);
  draw_shape_masked(sx, sy, shape, layer, mask);
}

void CWindow::DrawShapeOp4(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer) {
  int32_t sx, sy;
  ToScreen(x, y, &sx, &sy);
  draw_shape_add(sx, sy, shape, layer);
}

void CWindow::Show() { m_flags &= ~WF_HIDDEN; }
void CWindow::Hide() { m_flags |= WF_HIDDEN; }
void CWindow::SetFlags(uint32_t bits) { m_flags |= bits; }
void CWindow::ClearFlags(uint32_t bits) { m_flags &= ~bits; }
void CWindow::Fire(int32_t) {}
void CWindow::OnInput(const InputState*) {}
void CWindow::OnCommand(int32_t) {}
bool CWindow::OnDrop(uintptr_t) { return true; }
void CWindow::DrawDragImage(uintptr_t) {}

void CWindow::SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
}

// Adds the offsets up the parent chain: point (5, 5) in a child at (10, 20) of a window at (100,
// 50) is (115, 75) on the screen.
void CWindow::ToScreen(int32_t x, int32_t y, int32_t* sx, int32_t* sy) const {
  for (const CWindow* w = this; w; w = w->m_parent) {
    x += w->m_x;
    y += w->m_y;
  }
  *sx = x;
  *sy = y;
}

// The right and bottom edges are cut to the parent's own visible size: a child at x 150 with width
// 80 in a parent 200 wide keeps 50. A child wholly beyond that edge gets a zero or negative size,
// which HitTest cannot match.
void CWindow::GetScreenRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const {
  if (!m_parent) {
    *x = m_x;
    *y = m_y;
    *w = m_width;
    *h = m_height;
    return;
  }
  int32_t px, py, pw, ph;
  m_parent->GetScreenRect(&px, &py, &pw, &ph);
  *x = px + m_x;
  *y = py + m_y;
  *w = m_x + m_width > pw ? pw - m_x : m_width;
  *h = m_y + m_height > ph ? ph - m_y : m_height;
}

bool CWindow::HitTest(int32_t sx, int32_t sy) const {
  int32_t x, y, w, h;
  GetScreenRect(&x, &y, &w, &h);
  // The right and bottom edges are outside, so widgets that touch do not both claim a pixel.
  return x <= sx && sx < x + w && y <= sy && sy < y + h;
}

void CWindow::ClipToWindow() const {
  int32_t sx, sy;
  ToScreen(0, 0, &sx, &sy);
  screen_clip_intersect(sx, sy, m_width, m_height);
}

// Replaces the current clip instead of narrowing it as ClipToWindow does, so a caller saves and
// restores the clip around it, as CScrollBarWidget::Draw does.
void CWindow::SetClip(int32_t x, int32_t y, int32_t w, int32_t h) const {
  int32_t sx, sy;
  ToScreen(x, y, &sx, &sy);
  if (!m_parent) {
    screen_set_clip(sx, sy, w, h);
    return;
  }
  int32_t px, py, pw, ph;
  m_parent->GetScreenRect(&px, &py, &pw, &ph);
  const int32_t left = std::max(px, sx);
  const int32_t top = std::max(py, sy);
  const int32_t right = std::min(px + pw, left + w);
  const int32_t bottom = std::min(py + ph, top + h);
  screen_set_clip(left, top, right - left, bottom - top);
}

void CWindow::SetDropTarget(uint32_t mask) {
  m_flags |= WF_DROP_TARGET;
  m_dropMask = mask;
}

void CWindow::ClearDropTarget() { m_flags &= ~WF_DROP_TARGET; }

bool CWindow::IsDropTargetAt(int32_t sx, int32_t sy) const {
  // One shared mask bit is enough: a target with mask 3 takes a drag with mask 2. A target with
  // mask 0 takes nothing.
  return (m_flags & WF_DROP_TARGET) && (m_dropMask & g_windowDrag.mask) && HitTest(sx, sy);
}

// ---- CTopWindow ------------------------------------------------------------

CTopWindow::CTopWindow(int32_t x, int32_t y, int32_t width, int32_t height) : CWindow(x, y, height, width) {
  // The window is on the stack from construction on and Close may delete it, so it has to be
  // created with new.
  if (g_focusWindow) g_windowStack.push_back(g_focusWindow);
  g_focusWindow = this;
  // Called during construction, this reaches CTopWindow's own OnCreate, not an override in a
  // derived class.
  OnCreate();
  m_hover = nullptr;
}

CTopWindow::~CTopWindow() {
  // A window deleted without Close (at shutdown) leaves no pointer behind.
  if (!m_closed) {
    erase_all(g_windowStack, this);
    if (g_focusWindow == this) {
      g_focusWindow = nullptr;
      if (!g_windowStack.empty()) {
        g_focusWindow = g_windowStack.back();
        g_windowStack.pop_back();
      }
    }
  }
  // Overwritten, not erased, so a walk in progress keeps its place in the list.
  std::replace(g_windowPassList.begin(), g_windowPassList.end(), this, static_cast<CTopWindow*>(nullptr));
  erase_all(g_windowCloseQueue, this);
  // The window owns its children, so they must come from new and must not be deleted elsewhere.
  // Deleting one also ends a drag it started.
  for (CWindow* child : m_children) delete child;
  m_children.clear();
  m_hover = nullptr;
}

void CTopWindow::Fire(int32_t) { OnCommand(m_commandId); }

void CTopWindow::Cancel() { Close(); }

void CTopWindow::AddChild(CLabelWidget* child, uintptr_t value, int32_t id) {
  child->SetParent(this);
  child->SetCommand(value, id);
  m_children.push_back(child);
  // The first child added becomes the hover child, so keys have a receiver before the pointer has
  // moved.
  if (!m_hover) m_hover = child;
}

// Takes window-relative coordinates. Where children overlap, the one added first wins.
CWindow* CTopWindow::FindChildAt(int32_t x, int32_t y) const {
  for (CWindow* c : m_children) {
    if (c->GetX() <= x && x < c->GetX() + c->GetWidth() && c->GetY() <= y && y < c->GetY() + c->GetHeight())
      return c;
  }
  return nullptr;
}

void CTopWindow::OnInput(const InputState* input) {
  int32_t ox, oy;
  ToScreen(0, 0, &ox, &oy);
  CWindow* found = FindChildAt(input->x - ox, input->y - oy);
  // Over empty space the last hover child stays, so it is still highlighted and still gets the
  // keys.
  if (found && found != m_hover) {
    if (m_hover) m_hover->OnHoverLeave();
    m_hover = found;
    found->OnHoverEnter();
  }
  if (input->mouseBits & INPUT_MOUSE_RIGHT_DOWN) Cancel();
}

void CTopWindow::Close() {
  if (!g_focusWindow || m_closed) return;
  if (g_focusWindow == this) {
    // Set before OnClose, so a Close called from inside it returns at the first check and the
    // window is not deleted twice.
    m_closed = true;
    OnClose();
    if (g_windowStack.empty()) {
      g_focusWindow = nullptr;
    } else {
      // The window opened before this one gets the focus back: with A, B and C open, closing C
      // focuses B and leaves A on the stack.
      g_focusWindow = g_windowStack.back();
      g_windowStack.pop_back();
      g_focusWindow->OnFocusRestored();
    }
  } else if (g_windowPassBusy & 1u) {
    QueueWindowClose(this);
    return;
  } else {
    m_closed = true;
    erase_all(g_windowStack, this);
    OnClose();
  }
  erase_all(g_windowCloseQueue, this);
  // Inside a pass the window stays allocated until the scope ends; outside one it is gone when
  // Close returns, so the caller must not touch it again.
  if (g_passDepth > 0)
    g_deleteLater.push_back(this);
  else
    delete this;
}

// ---- passes ----------------------------------------------------------------

void DrawAllWindows() {
  PassScope scope;
  // A copy, because a Draw may open or close windows. Oldest first, so newer windows paint over
  // older ones.
  const std::vector<CTopWindow*> stack = g_windowStack;
  for (CTopWindow* w : stack) {
    if (WindowPasses::Closed(w) || w->IsHidden()) continue;
    screen_push_clip();
    w->ClipToWindow();
    w->Draw();
    for_children(w, [](CWindow* c) { c->Draw(); });
    screen_pop_clip();
  }
  screen_push_clip();
  if (CTopWindow* f = g_focusWindow; f && !f->IsHidden()) {
    f->ClipToWindow();
    f->Draw();
    // The focus is read again because Draw itself may have closed the window or opened another.
    if (CTopWindow* now = g_focusWindow; now && !WindowPasses::Closed(now))
      for_children(now, [](CWindow* c) { c->Draw(); });
  }
  screen_pop_clip();
  // Drawn after the clip is restored and after the windows, so the image can cross window edges
  // and lies on top.
  if (g_windowDrag.active && g_windowDrag.source) g_windowDrag.source->DrawDragImage(g_windowDrag.value);
}

void UpdateAllWindows() {
  PassScope scope;
  ++g_windowPass;
  CTopWindow* f = g_focusWindow;
  if (!f) return;
  WindowPasses::Stamp(f);
  f->Update();
  if (g_focusWindow == f) {
    std::vector<CWindow*>& children = WindowPasses::Children(f);
    // The focus is checked at each step, so the remaining children are skipped once one of them
    // opens or closes a window.
    for (size_t i = 0; i < children.size() && g_focusWindow == f && !WindowPasses::Closed(f); ++i)
      children[i]->Update();
  }
  BeginWindowPass();
  BuildWindowPassList();
  for (size_t i = 0; i < g_windowPassList.size(); ++i) {
    CTopWindow* w = g_windowPassList[i];
    // There is no modal test here, unlike in the input pass: windows with WF_UPDATE_BELOW keep
    // running under a modal window.
    if (WindowPasses::Closed(w) || !(w->GetFlags() & WF_UPDATE_BELOW) || WindowPasses::Stamped(w)) continue;
    WindowPasses::Stamp(w);
    w->Update();
    for_children(w, [](CWindow* c) { c->Update(); });
  }
  EndWindowPass();
}

void DispatchWindowInput(const InputState* input) {
  // Keys run even when the record lacks INPUT_VALID. The drag is tested afterwards, so one started
  // by a key handler already counts, and while a drag is active OnInput is not called.
  keys_or_input_pass(input, [](CWindow* w) { w->OnKeys(); });
  if (g_windowDrag.active)
    WindowDropPass(input);
  else if (input->mouseBits & INPUT_VALID)
    keys_or_input_pass(input, [input](CWindow* w) { w->OnInput(input); });
}

void CloseAllWindows() {
  while (CTopWindow* before = g_focusWindow) {
    before->Close();
    // Stops when Close leaves the focus where it was, since the loop would otherwise not end.
    if (g_focusWindow == before) break;
  }
}

bool HasFocusWindow() { return g_focusWindow != nullptr; }
CTopWindow* GetFocusWindow() { return g_focusWindow; }
// Null until the first dispatch that builds a copy; later dispatches overwrite the same record, so
// a caller that needs old values must copy them.
const InputState* GetWindowInput() { return g_windowInput; }

int32_t GetOpenWindowCount() {
  // The focus window is not on the stack, so it is counted separately: three open windows are two
  // on the stack and one in focus.
  return static_cast<int32_t>(g_windowStack.size()) + (g_focusWindow ? 1 : 0);
}

// Replaces a drag already under way. A null source is allowed and just means that no image is
// drawn.
void BeginWindowDrag(CWindow* source, uint32_t mask, uintptr_t value) {
  g_windowDrag.active = true;
  g_windowDrag.mask = mask;
  g_windowDrag.value = value;
  g_windowDrag.source = source;
}

// Clears the active flag alone; the value and mask can still be read until the next drag.
void EndWindowDrag() { g_windowDrag.active = false; }
bool IsWindowDragActive() { return g_windowDrag.active; }
uintptr_t GetWindowDragValue() { return g_windowDrag.value; }
uint32_t GetWindowDragMask() { return g_windowDrag.mask; }
