/*
 * Keeps the tree of scene nodes and the named actions they play. A parent owns its children
 * through a first-child and next-sibling list, so deleting a node deletes its subtree. Prepare and
 * DrawImmediate walk down the tree with the matrix stack, while the setters pass a value on to all
 * descendants. Shared copies are chained behind their source, and the action list is freed with
 * the last of them. Time is kept in the CAction, so nodes that share an action share its clock.
 */
#include "gfx3d/scene_node.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "gfx3d/renderer.h"

namespace {
// An upper-case copy of at most 255 bytes.
void upper_name(const char* name, char* out) {
  // A null name becomes the empty string, and names that differ only after byte 255 compare equal.
  // The unsigned cast keeps toupper within its defined range for bytes above 127.
  size_t n = 0;
  if (name)
    for (; name[n] && n < (size_t)kActionNameMax; ++n)
      out[n] = (char)std::toupper((unsigned char)name[n]);
  out[n] = 0;
}

float clamp01(float v) { return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); }
}  // namespace

// ---------------------------------------------------------------- actions

CAction::CAction(const char* name, int32_t keys, bool loop) : m_loop(loop) {
  char upper[kActionNameMax + 1];
  upper_name(name ? name : "NONAME", upper);
  m_name = new char[strlen(upper) + 1];
  strcpy(m_name, upper);
  m_keyCount = std::max(keys, 0);
  m_keys = new Key[(size_t)m_keyCount + 1]();
}

CAction::~CAction() {
  delete[] m_keys;
  delete[] m_name;
}

// Clamps t between the first and last key times; without keys the time stays as it was.
void CAction::Restart(int32_t t) {
  if (m_keyCount < 1) return;
  t = std::max(t, m_keys[0].time);
  m_time = std::min(t, m_keys[m_keyCount - 1].time);
}

// A looping action wraps by the length of its key span. With keys from 0 to 100 and time 90, a
// step of 30 gives 120 and wraps to 20; a step of 250 is first cut to 50, giving 140 and then 40.
// A time exactly on the last key is not wrapped. A one-shot action stops at the ends. The sums run
// in 64 bits so that they cannot overflow before the final clamp.
void CAction::Advance(int32_t step) {
  if (m_keyCount < 1) return;
  const int64_t first = m_keys[0].time;
  int64_t last = m_keys[m_keyCount - 1].time;
  int64_t t = m_time;
  if (m_loop) {
    // Equal end times would leave a length of 0 and nothing to wrap by.
    if (last == first) last = first + 1;
    const int64_t length = last - first;
    int64_t s = step;
    if (length > 0 && s > length) s %= length;
    t += s;
    if (t < first) t += last - first;
    if (t > last) t -= last - first;
  } else {
    t = std::clamp<int64_t>(t + step, std::min(first, last), std::max(first, last));
  }
  m_time = (int32_t)std::clamp<int64_t>(t, INT32_MIN, INT32_MAX);
}

bool CAction::IsFinished() const {
  if (m_loop) return false;
  return m_keyCount < 1 || m_time >= m_keys[m_keyCount - 1].time;
}

// ---------------------------------------------------------------- nodes

CSceneNode::CSceneNode(CScene* scene, uint32_t kind) : m_scene(scene), m_kind(kind) {}

CSceneNode::~CSceneNode() {
  if (m_parent) {
    CSceneNode** link = &m_parent->m_firstChild;
    while (*link && *link != this) link = &(*link)->m_nextSibling;
    if (*link) {
      *link = m_nextSibling;
      --m_parent->m_childCount;
    }
  }
  // Clearing the child's parent makes its destructor skip the unlinking above, since this loop
  // moves the list head itself. Children go before the copy chain is examined, so a copy of this
  // node hanging below it has left the chain by then.
  while (m_firstChild) {
    CSceneNode* child = m_firstChild;
    child->m_parent = nullptr;
    m_firstChild = child->m_nextSibling;
    delete child;
  }
  if (m_source) {
    // A copy leaves its source's chain.
    for (CSceneNode** link = &m_source->m_nextCopy; *link; link = &(*link)->m_nextCopy)
      if (*link == this) {
        *link = m_nextCopy;
        break;
      }
  } else if (m_nextCopy) {
    // The first copy takes over the shared data and becomes the source of the rest.
    CSceneNode* heir = m_nextCopy;
    // The heir's m_nextCopy already leads to the remaining copies, so only their m_source changes.
    // Nothing is freed, as the heir goes on using the data.
    heir->m_source = nullptr;
    for (CSceneNode* c = heir->m_nextCopy; c; c = c->m_nextCopy) c->m_source = heir;
  } else {
    FreeOwned();
  }
}

void CSceneNode::FreeOwned() {
  if (!m_actions) return;
  for (int32_t i = 0; i < m_actions->count; ++i) delete m_actions->items[i];
  delete[] m_actions->items;
  delete m_actions;
  m_actions = nullptr;
}

void CSceneNode::Release(CSceneNode* node) { delete node; }

void CSceneNode::AddChild(CSceneNode* node) {
  if (!node || node == this) return;
  // A node that hangs elsewhere moves here alone; otherwise it would stand in
  // two lists at once. A free node brings the siblings chained behind it.
  if (CSceneNode* old = node->m_parent) {
    CSceneNode** at = &old->m_firstChild;
    while (*at && *at != node) at = &(*at)->m_nextSibling;
    if (*at) {
      *at = node->m_nextSibling;
      --old->m_childCount;
    }
    node->m_nextSibling = nullptr;
    node->m_parent = nullptr;
  }
  CSceneNode** link = &m_firstChild;
  while (*link) link = &(*link)->m_nextSibling;
  *link = node;
  // Replaces the node's flags instead of merging them, so flags set before attaching are lost.
  // Chained siblings and deeper descendants keep theirs.
  node->m_flags = m_flags;
  for (CSceneNode* n = node; n; n = n->m_nextSibling) {
    n->m_parent = this;
    ++m_childCount;
  }
}

void CSceneNode::PrepareChildren(CMatrix& world) {
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->Prepare(world);
}

void CSceneNode::DrawChildrenImmediate(CMatrix& world) {
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->DrawImmediate(world);
}

// The hidden test comes before Push, so a hidden node drops its whole subtree and leaves the stack
// balanced.
void CSceneNode::Prepare(CMatrix& world) {
  if (m_hidden) return;
  world.Push();
  world.Multiply(m_local);
  PrepareChildren(world);
  world.Pop();
}

void CSceneNode::DrawImmediate(CMatrix& world) {
  if (m_hidden) return;
  world.Push();
  world.Multiply(m_local);
  DrawChildrenImmediate(world);
  world.Pop();
}

void CSceneNode::SetEnableStates(uint32_t bits) {
  m_enable = bits;
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->SetEnableStates(bits);
}
void CSceneNode::SetDisableStates(uint32_t bits) {
  m_disable = bits;
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->SetDisableStates(bits);
}
void CSceneNode::SetAlpha(float a) {
  m_alpha = clamp01(a);
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->SetAlpha(a);
}
// Each node scales its own alpha, and the clamp discards what passes 1: 0.8 scaled by 2 and then
// by 0.5 ends at 0.5, not 0.8.
void CSceneNode::ScaleAlpha(float f) {
  m_alpha = clamp01(m_alpha * f);
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->ScaleAlpha(f);
}
// Only the lower end is limited, so factors above 1 are kept until a scaling call clamps them.
void CSceneNode::SetAllFactors(float v) {
  const float x = v >= 0.0f ? v : 0.0f;
  m_red = m_green = m_blue = x;
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->SetAllFactors(v);
}
void CSceneNode::SetFactors(float r, float g, float b) {
  m_red = r;
  m_green = g >= 0.0f ? g : 0.0f;
  m_blue = clamp01(b);
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->SetFactors(r, g, b);
}
void CSceneNode::ScaleAllFactors(float f) {
  m_red = clamp01(m_red * f), m_green = clamp01(m_green * f), m_blue = clamp01(m_blue * f);
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->ScaleAllFactors(f);
}
void CSceneNode::ScaleFactors(float r, float g, float b) {
  m_red = clamp01(m_red * r), m_green = clamp01(m_green * g), m_blue = clamp01(m_blue * b);
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->ScaleFactors(r, g, b);
}
void CSceneNode::SetFlags(uint32_t bits) {
  m_flags |= bits;
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->SetFlags(bits);
}
void CSceneNode::ClearFlags(uint32_t bits) {
  m_flags &= ~bits;
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->ClearFlags(bits);
}
// Children get n as passed, since each tests it against its own list; a node without that action
// gets -1 and plays none. The action's time is not reset.
void CSceneNode::SetActionIndex(int32_t n) {
  m_currentAction = n >= 0 && n < ActionCount() ? n : -1;
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->SetActionIndex(n);
}
void CSceneNode::SetActionByName(const char* name) {
  char upper[kActionNameMax + 1];
  upper_name(name, upper);
  m_currentAction = -1;
  for (int32_t i = 0; i < ActionCount(); ++i)
    if (strcmp(m_actions->items[i]->m_name, upper) == 0) {
      m_currentAction = i;
      break;
    }
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->SetActionByName(name);
}
void CSceneNode::RestartAction(int32_t t) {
  if (CAction* a = CurrentAction()) a->Restart(t);
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->RestartAction(t);
}
void CSceneNode::UpdateAction(int32_t step) {
  if (CAction* a = CurrentAction()) a->Advance(step);
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling) c->UpdateAction(step);
}

CAction* CSceneNode::ActionAt(int32_t i) const {
  return m_actions && i >= 0 && i < m_actions->count ? m_actions->items[i] : nullptr;
}

CAction* CSceneNode::CurrentAction() const { return ActionAt(m_currentAction); }

// Grows the pointer array by one per call. The CAction objects do not move, so pointers returned
// earlier stay valid. The current action is unchanged.
CAction* CSceneNode::AddAction(const char* name, int32_t keys, bool loop) {
  if (!m_actions) m_actions = new ActionList;
  auto** items = new CAction*[(size_t)m_actions->count + 1];
  std::copy(m_actions->items, m_actions->items + m_actions->count, items);
  delete[] m_actions->items;
  m_actions->items = items;
  CAction* a = new CAction(name, keys, loop);
  items[m_actions->count++] = a;
  return a;
}

// Searches this node's list and then each child's subtree in order, so the result may belong to a
// descendant.
CAction* CSceneNode::FindAction(const char* name) {
  char upper[kActionNameMax + 1];
  upper_name(name, upper);
  for (int32_t i = 0; i < ActionCount(); ++i)
    if (strcmp(m_actions->items[i]->m_name, upper) == 0) return m_actions->items[i];
  for (CSceneNode* c = m_firstChild; c; c = c->m_nextSibling)
    if (CAction* a = c->FindAction(name)) return a;
  return nullptr;
}
