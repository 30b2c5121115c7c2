// The open menus, life bars and scroll bars of the menu manager: slots, the
// focus stack, the input walk and the drawing pass.
#include <algorithm>
#include <new>

#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "ui/menu.h"
#include "ui/menu_bars.h"
#include "ui/menu_manager.h"

namespace {
constexpr const char* kSourceName = "MenuManager";
constexpr int32_t kLineOpenMenu = 2416, kLineCreateMenu = 2461, kLineLifeBar = 2783, kLineScrollBar = 2854;
constexpr uint32_t kEscPressed = 0x200000;

// Returns null for a null pointer and for a bar, so callers can test and cast in one step. The
// cast rests on GetWidgetKind alone.
CMenu* as_menu(CMenuWidget* w) { return w && w->GetWidgetKind() == MW_MENU ? static_cast<CMenu*>(w) : nullptr; }

// The first free slot from next upward (the search does not wrap), or -1.
template <typename T, size_t N>
int32_t free_slot(T* const (&slots)[N], int32_t next) {
  // With next at 5 and slots 5 and 6 taken, the answer is 7. A negative next counts as 0.
  for (int32_t i = std::max(0, next); i < static_cast<int32_t>(N); ++i)
    if (!slots[i]) return i;
  return -1;
}
}  // namespace

// Keeps closed widgets alive until the outermost walk over them returns.
class CMenuManager::Walk {
 public:
  // Walks nest: a menu closed from inside DispatchInput takes the depth from 1 to 2 and back to 1,
  // and only the return to 0 deletes the retired widgets.
  explicit Walk(CMenuManager& m) : m_(m) { ++m_.m_walkDepth; }
  ~Walk() {
    if (--m_.m_walkDepth == 0) m_.EndWalk();
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

 private:
  CMenuManager& m_;
};

// The slots and the retired list own the widgets, while the focus stack merely points at them. A
// retired widget has already left its slot, so nothing is deleted twice. Listeners get no
// NotifyClosed from here.
CMenuManager::~CMenuManager() {
  m_focus.clear();
  for (CMenu*& m : m_slots) {
    delete m;
    m = nullptr;
  }
  for (CLifeBar*& b : m_lifeBarSlots) {
    delete b;
    b = nullptr;
  }
  for (CMenuScrollBar*& b : m_scrollBarSlots) {
    delete b;
    b = nullptr;
  }
  for (CMenuWidget* w : m_retired) delete w;
  m_retired.clear();
}

// The caller must have taken the widget out of its slot and off the focus stack first, because
// outside a walk it is gone when this returns.
void CMenuManager::Retire(CMenuWidget* widget) {
  if (m_walkDepth > 0)
    m_retired.push_back(widget);
  else
    delete widget;
}

void CMenuManager::EndWalk() {
  std::vector<CMenuWidget*> retired;
  // The list is emptied before anything is deleted. If a destructor closes another menu, the
  // nested EndWalk finds only new entries and cannot delete these a second time.
  retired.swap(m_retired);
  for (CMenuWidget* w : retired) delete w;
}

void CMenuManager::Unstack(CMenuWidget* widget) {
  m_focus.erase(std::remove(m_focus.begin(), m_focus.end(), widget), m_focus.end());
}

// Doubles as the test for "still open" during a walk. Closed widgets are not freed until the walk
// ends, so a new widget cannot turn up at an old address and be mistaken for one.
bool CMenuManager::OnStack(const CMenuWidget* widget) const {
  return std::find(m_focus.begin(), m_focus.end(), widget) != m_focus.end();
}

int32_t CMenuManager::OpenMenu(CMenu* menu, int32_t templateId, int32_t kind, CMenuListener* listener,
                               uintptr_t owner, int32_t depthOffset) {
  if (!menu) return 0;
  const MenuTemplate* t = ui_find_menu_template(templateId);
  if (!t) {
    dbg_printf("control.ini: a menu asks for MENU %d, which is not there\n", static_cast<int>(templateId));
    delete menu;
    return 0;
  }
  const bool modal = kind == MENU_MODAL;
  // Counted before Create so that a modal menu lies above what was open. With offset 0, the first
  // modal menu gets depth 32, a plain menu opened over it also 32, and a second modal menu 64.
  if (modal) ++m_modalCount;
  // A menu that never opens takes its share of the depth back, so that later
  // menus do not draw one level too high.
  auto fail = [&] {
    if (modal) --m_modalCount;
    delete menu;
    return 0;
  };
  try {
    if (!menu->Create(t, kind, m_modalCount * 32 + depthOffset, listener, owner)) return fail();
    const int32_t slot = free_slot(m_slots, m_nextSlot);
    if (slot < 0) return fail();
    // The stack comes first because push_back can throw, and the slot is written only once it has
    // succeeded.
    m_focus.push_back(menu);
    m_slots[slot] = menu;
    // Steps on from the previous start, not from the slot found: a search from 5 that ended at 7
    // leaves 6. The remainder keeps it within 0 to 255.
    m_nextSlot = (m_nextSlot + 1) % kMenuSlots;
    // Numbers are slot plus one, which leaves 0 free to mean failure.
    menu->SetMenuNumber(slot + 1);
    return slot + 1;
  } catch (CMemException*) {
  } catch (std::bad_alloc&) {
  }
  // Reached only after an exception. It may have come before or after the menu was linked, so both
  // links are cleared before fail() deletes the object.
  Unstack(menu);
  for (CMenu*& m : m_slots)
    if (m == menu) m = nullptr;
  err_set_file(1, ERR_OUT_OF_MEMORY, kLineOpenMenu, kSourceName);
  return fail();
}

int32_t CMenuManager::CreateMenu(int32_t templateId, int32_t kind, CMenuListener* listener, uintptr_t owner,
                                 int32_t depthOffset) {
  CMenu* menu = new (std::nothrow) CMenu();
  if (!menu) {
    err_set_file(1, ERR_OUT_OF_MEMORY, kLineCreateMenu, kSourceName);
    return 0;
  }
  // OpenMenu owns the object from here, even when it fails, so there is nothing to free on a
  // result of 0.
  return OpenMenu(menu, templateId, kind, listener, owner, depthOffset);
}

// A number out of range or already closed is ignored, so closing twice is harmless.
void CMenuManager::CloseMenu(int32_t number) {
  if (number < 1 || number > kMenuSlots || !m_slots[number - 1]) return;
  CMenu* menu = m_slots[number - 1];
  if (menu->GetKind() == MENU_MODAL) --m_modalCount;
  // Unlinked before the listener hears of it, so a listener that closes
  // again, or opens, finds the slot and the stack as they now are.
  m_slots[number - 1] = nullptr;
  Unstack(menu);
  // The next search starts at the freed slot: closing menu 3 sets this to 2, and the next menu
  // opened is number 3 again.
  m_nextSlot = number - 1;
  // Keeps the menu in memory through its own NotifyClosed, and makes Retire queue it. If this is
  // the outermost walk, it is deleted as the function returns.
  Walk walk(*this);
  menu->NotifyClosed();
  Retire(menu);
}

CMenu* CMenuManager::GetMenu(int32_t number) const {
  return number >= 1 && number <= kMenuSlots ? m_slots[number - 1] : nullptr;
}

bool CMenuManager::IsTopModalMenu(int32_t number) const {
  // Bars and menus of other kinds above the modal one are passed over.
  for (auto it = m_focus.rbegin(); it != m_focus.rend(); ++it)
    if (CMenu* m = as_menu(*it); m && m->GetKind() == MENU_MODAL) return m->GetMenuNumber() == number;
  return true;
}

int32_t CMenuManager::DispatchInput(int32_t x, int32_t y, const InputState* input) {
  Walk walk(*this);
  // Widgets closed by a callback stay in the copy but leave the stack; they
  // are not offered anything more. Widgets opened on the way wait for the
  // next update.
  const std::vector<CMenuWidget*> stack = m_focus;
  // A menu that was told of Esc has taken it, even when no widget takes the
  // rest of the input: the game must not act on that Esc as well.
  bool escTaken = false;
  // Esc goes to the topmost menu with MS_REPORT_ESC. The style is tested before the kind, so a
  // modal menu that has it is told. One that lacks it ends the whole dispatch, and the mouse is
  // not offered to anyone.
  if (input && (input->keyBits & kEscPressed)) {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      CMenu* m = as_menu(*it);
      if (!m || !OnStack(m)) continue;
      if (m->GetStyle() & MS_REPORT_ESC) {
        m->Notify(ME_ESC, nullptr);
        escTaken = true;
        break;
      }
      if (m->GetKind() == MENU_MODAL) return -2;
    }
  }
  // Looks at the live stack, since the Esc listener may have closed everything.
  if (m_focus.empty()) return escTaken ? -1 : 0;
  const uint32_t mouse = input ? input->mouseBits : 0;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    CMenuWidget* w = *it;
    if (!OnStack(w)) continue;
    CMenu* m = as_menu(w);
    int32_t button = 0;
    // The left button wins when both are down. The right one counts only for menus with
    // MS_RIGHT_BUTTON and never for bars. Without a button OnInput still runs, with 0.
    if (mouse & 0x1) button = 1;
    else if ((mouse & 0x2) && m && (m->GetStyle() & MS_RIGHT_BUTTON)) button = 2;
    const bool modal = m && m->GetKind() == MENU_MODAL;
    const int32_t r = w->OnInput(x, y, button);
    if (r) return r;
    // A modal menu stops the walk even if it closed itself inside OnInput, so nothing beneath it
    // sees this input.
    if (modal) return -1;
  }
  return escTaken ? -1 : 0;
}

void CMenuManager::DrawMenus() {
  Walk walk(*this);
  // Goes by slot, not by focus order, and reads each slot as it gets there. A menu closed by an
  // earlier Draw is skipped.
  for (int32_t i = 0; i < kMenuSlots; ++i)
    if (CMenu* m = m_slots[i]) m->Draw();
}

void CMenuManager::CloseTopModalGroup() {
  // Numbers are collected first because closing changes m_focus under the iterator. From bottom to
  // top, a stack of menu 1, modal menu 2, life bar 1 and menu 3 closes the bar, then menus 3 and
  // 2, and leaves menu 1. Without a modal menu, everything on the stack closes.
  std::vector<int32_t> lifeBars, scrollBars, menus;
  for (auto it = m_focus.rbegin(); it != m_focus.rend(); ++it) {
    CMenuWidget* w = *it;
    if (w->GetWidgetKind() == MW_LIFE_BAR) {
      lifeBars.push_back(static_cast<CLifeBar*>(w)->GetNumber());
    } else if (w->GetWidgetKind() == MW_SCROLL_BAR) {
      scrollBars.push_back(static_cast<CMenuScrollBar*>(w)->GetNumber());
    } else if (CMenu* m = as_menu(w)) {
      menus.push_back(m->GetMenuNumber());
      if (m->GetKind() == MENU_MODAL) break;
    }
  }
  for (int32_t n : lifeBars) CloseLifeBar(n);
  for (int32_t n : scrollBars) CloseScrollBar(n);
  for (int32_t n : menus) CloseMenu(n);
}

// ---- life bars and scroll bars ---------------------------------------------------

namespace {
template <typename Bar, typename Template>
int32_t open_bar(Bar* (&slots)[CMenuManager::kBarSlots], int32_t* next, std::vector<CMenuWidget*>& focus,
                 const Template* t, int32_t depthBase, CMenuListener* listener, uintptr_t owner, int32_t line,
                 const char* section, int32_t templateId) {
  if (!t) {
    dbg_printf("control.ini: a bar asks for %s %d, which is not there\n", section, static_cast<int>(templateId));
    return 0;
  }
  // Declared outside the try so that the cleanup can reach it. If new itself threw it is still
  // null, matches only empty slots below, and deleting it does nothing.
  Bar* bar = nullptr;
  try {
    bar = new Bar();
    const int32_t slot = free_slot(slots, *next);
    // The slot is tested first, so Setup does not run when no slot was found.
    if (slot < 0 || !bar->Setup(t, depthBase, listener, owner)) {
      delete bar;
      return 0;
    }
    focus.push_back(bar);
    slots[slot] = bar;
    *next = (*next + 1) % CMenuManager::kBarSlots;
    bar->SetNumber(slot + 1);
    return slot + 1;
  } catch (CMemException*) {
  } catch (std::bad_alloc&) {
  }
  focus.erase(std::remove(focus.begin(), focus.end(), bar), focus.end());
  for (Bar*& b : slots)
    if (b == bar) b = nullptr;
  delete bar;
  err_set_file(1, ERR_OUT_OF_MEMORY, line, kSourceName);
  return 0;
}
}  // namespace

int32_t CMenuManager::OpenLifeBar(int32_t templateId, CMenuListener* listener, uintptr_t owner) {
  // The depth base is the plain modal count, not multiplied by 32 as it is for menus.
  return open_bar(m_lifeBarSlots, &m_nextLifeBar, m_focus, FindLifeBarTemplate(templateId), m_modalCount, listener,
                  owner, kLineLifeBar, "LIFEBAR", templateId);
}

int32_t CMenuManager::OpenScrollBar(int32_t templateId, CMenuListener* listener, uintptr_t owner) {
  // Scroll bars have their own slots and counter, so a life bar and a scroll bar can both be
  // number 1.
  return open_bar(m_scrollBarSlots, &m_nextScrollBar, m_focus, FindScrollBarTemplate(templateId), m_modalCount,
                  listener, owner, kLineScrollBar, "SCROLLBAR", templateId);
}

// No listener is called here, so no Walk is needed. Retire still waits if one is already running.
void CMenuManager::CloseLifeBar(int32_t number) {
  if (number < 1 || number > kBarSlots || !m_lifeBarSlots[number - 1]) return;
  CLifeBar* bar = m_lifeBarSlots[number - 1];
  m_lifeBarSlots[number - 1] = nullptr;
  Unstack(bar);
  m_nextLifeBar = number - 1;
  Retire(bar);
}

void CMenuManager::CloseScrollBar(int32_t number) {
  if (number < 1 || number > kBarSlots || !m_scrollBarSlots[number - 1]) return;
  CMenuScrollBar* bar = m_scrollBarSlots[number - 1];
  m_scrollBarSlots[number - 1] = nullptr;
  Unstack(bar);
  m_nextScrollBar = number - 1;
  Retire(bar);
}

CLifeBar* CMenuManager::GetLifeBar(int32_t number) const {
  return number >= 1 && number <= kBarSlots ? m_lifeBarSlots[number - 1] : nullptr;
}

CMenuScrollBar* CMenuManager::GetScrollBar(int32_t number) const {
  return number >= 1 && number <= kBarSlots ? m_scrollBarSlots[number - 1] : nullptr;
}
