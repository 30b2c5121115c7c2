/*
 * Builds an overlay from shape or texture frames, a row of digit pictures or a line of text, and
 * draws it where a world point falls on screen. The constructors fill the frames or copy the text
 * first and then call Register, which picks the starting frame and takes a free slot in the
 * battle's overlay table. Update moves a clock that steps through the frames by their end times.
 * Draw projects the stored position and hands the screen point to DrawAt, which chooses between
 * text, strip and the current frame. The destructor gives back the slot, the text and the
 * textures.
 */
#include "battle/hud/fight_text.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "battle/core/battle.h"
#include "battle/core/battle_handles.h"
#include "battle/core/battlefield.h"
#include "engine/draw_api/draw.h"
#include "engine/shape/shape.h"
#include "gfx3d/renderer.h"

namespace {
constexpr int32_t kOverlayLayer = 1;
constexpr size_t kItemBytes = 255;
constexpr float kPi = 3.14159265358979f;

// The kind is the frame's own; a draw mode with low bits set cannot change it.
uint32_t kind_and_mode(uint32_t kind, uint32_t mode) { return kind | (mode & ~FRAME_KIND_MASK); }

// A decimal number as "%d" reads it: leading blanks, an optional sign, then
// digits; false when no digit follows. Values past the int range stop at its
// ends.
bool read_number(const char* text, int32_t* out) {
  // On failure the target is left untouched, so a script item without a valid number keeps the
  // setting that was in force before it.
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Clamping after each digit keeps the next multiplication well inside 64 bits however long the
    // input is. The limit is one above INT32_MAX so that a negated value can still reach
    // INT32_MIN; a positive one is cut down by the last check.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  *out = static_cast<int32_t>(value);
  return true;
}

// Compares without regard to case, from the last dot on. A shorter extension fails at its
// terminating zero, so the loop does not read past the string, and the final test rejects longer
// ones such as ".shpx".
bool has_shape_extension(const char* file) {
  const char* dot = std::strrchr(file, '.');
  if (!dot) return false;
  const char* want = ".SHP";
  for (int i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(dot[i])) != want[i]) return false;
  return dot[4] == 0;
}

void draw_shape_by_mode(int32_t x, int32_t y, ShapeRecord* shape, uint32_t mode) {
  switch (mode & FRAME_MODE_MASK) {
    case FRAME_PLAIN: draw_shape(x, y, shape, kOverlayLayer); break;
    case FRAME_ADDITIVE: draw_shape_add(x, y, shape, kOverlayLayer); break;
    case FRAME_SUBTRACTIVE: draw_shape_sub(x, y, shape, kOverlayLayer); break;
    default: break;  // "&" frames hold a place in the timing only
  }
}
}  // namespace

// ---- construction -----------------------------------------------------------------

CFightText::CFightText(CBattle* battle, const char* frameScript) : m_battle(battle) {
  ParseScript(frameScript);
  Register();
}

CFightText::CFightText(CBattle* battle, const char* file, int32_t width, int32_t height, uint32_t mode)
    : m_battle(battle) {
  AddFrame(0, file, width, height, mode);
  Register();
}

CFightText::CFightText(CBattle* battle, const char* file, const char* alphaFile, int32_t width,
                       int32_t height, uint32_t mode)
    : m_battle(battle) {
  AddFrameWithAlpha(0, file, alphaFile, width, height, mode);
  Register();
}

// Makes one shape frame per character of the number, so 125 in style 0 loads w1, w2 and w5 in that
// order. The end times are all 0 because a strip is drawn as a whole and not played. A style
// outside 0 to 2 leaves the overlay without frames, though it still registers.
CFightText::CFightText(CBattle* battle, int32_t style, int32_t number) : m_battle(battle) {
  m_strip = 1;
  static const char* const kStyles[3] = {"FightText\\w%d.shp", "FightText\\c%d.shp",
                                         "FightText\\g%d.shp"};
  if (style >= 0 && style < 3) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    for (const char* c = digits; *c; ++c) {
      char name[32];
      // A minus sign names picture -3 ('-' - '0').
      std::snprintf(name, sizeof name, kStyles[style], *c - '0');
      AddFrame(0, name, 32, 32, FRAME_PLAIN);
    }
  }
  Register();
}

CFightText::CFightText(CBattle* battle, const char* text, uint8_t r, uint8_t g, uint8_t b)
    : m_battle(battle), m_red(r), m_green(g), m_blue(b) {
  // The text is copied, so the caller's buffer need not outlive the constructor. With null text
  // there are neither words nor frames, and nothing is drawn.
  if (text) {
    const size_t n = std::strlen(text);
    m_text = new char[n + 1];
    std::memcpy(m_text, text, n + 1);
  }
  Register();
}

CFightText::~CFightText() {
  // The handle and the table slot go first, so neither still refers to the overlay once its memory
  // is released. Register fills at most one slot, hence the break.
  battle_handles().Forget(this);
  if (m_battle) {
    for (CFightText*& slot : m_battle->m_overlays)
      if (slot == this) {
        slot = nullptr;
        break;
      }
  }
  delete[] m_text;
  CRenderer* renderer = m_battle ? m_battle->m_renderer : nullptr;
  if (renderer)
    for (const FightTextFrame& f : m_frames)
      if ((f.kindAndMode & FRAME_KIND_MASK) == FRAME_TEXTURE && f.texture >= 0)
        renderer->DeleteTextures(1, &f.texture);
}

void CFightText::Register() {
  // Must run after the frames are in place: with none the current frame stays -1, and neither
  // Update nor DrawAt will play frames added later.
  m_current = m_frames.empty() ? -1 : 0;
  if (!m_battle) return;
  for (CFightText*& slot : m_battle->m_overlays)
    if (!slot) {
      slot = this;
      m_registered = true;
      return;
    }
}

bool CFightText::IsRegistered() const { return m_registered; }

CFightText* CFightText::Registered(CFightText* overlay) {
  if (overlay && !overlay->IsRegistered()) {
    delete overlay;
    return nullptr;
  }
  return overlay;
}

// ---- the frame script -----------------------------------------------------------

void CFightText::ParseScript(const char* script) {
  if (!script) return;
  int32_t kind = 0, time = 0, step = 1, width = 32, height = 32;
  uint32_t mode = FRAME_PLAIN;
  const char* p = script;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    switch (*p) {
      case '#':
        kind = 1;
        ++p;
        break;
      case '%':
        switch (p[1]) {
          case 'F': case 'f': kind = 4; p += 2; break;
          case 'T': case 't': kind = 1; p += 2; break;
          case 'X': case 'x': kind = 2; p += 2; break;
          case 'Y': case 'y': kind = 3; p += 2; break;
          default: ++p; break;
        }
        break;
      case '=': mode = FRAME_PLAIN; ++p; break;
      case '+': mode = FRAME_ADDITIVE; ++p; break;
      case '-': mode = FRAME_SUBTRACTIVE; ++p; break;
      case '&': mode = FRAME_HIDDEN; ++p; break;
      // The pointer stays where it is, since this character already belongs to the file name.
      default: kind = 0; break;
    }
    // The item runs to the next comma; what does not fit is dropped.
    const char* end = std::strchr(p, ',');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    char item[kItemBytes + 1];
    const size_t kept = length < kItemBytes ? length : kItemBytes;
    std::memcpy(item, p, kept);
    item[kept] = 0;
    p = end ? end + 1 : p + length;
    // An empty item adds no frame, but its marker has already taken effect: a lone "+" before a
    // comma makes the following frames additive.
    if (kept == 0) continue;
    switch (kind) {
      case 0:
        AddFrame(time, item, width, height, mode);
        time += step;
        break;
      case 1: read_number(item, &time); break;
      case 2: read_number(item, &width); break;
      case 3: read_number(item, &height); break;
      case 4: read_number(item, &step); break;
      default: break;
    }
  }
}

// ---- frames and settings ----------------------------------------------------------

void CFightText::AddFrame(int32_t endTime, const char* file, int32_t width, int32_t height,
                          uint32_t mode) {
  FightTextFrame f;
  f.endTime = endTime;
  f.width = static_cast<uint16_t>(width);
  f.height = static_cast<uint16_t>(height);
  const char* name = file ? file : "";
  // The extension alone decides the kind; any other name, even an empty one, is loaded as a
  // texture. Without a battle the texture is -1, which the destructor skips.
  if (has_shape_extension(name)) {
    f.kindAndMode = kind_and_mode(FRAME_SHAPE, mode);
    f.shape = shape_load(name);
  } else {
    f.kindAndMode = kind_and_mode(FRAME_TEXTURE, mode);
    f.texture = m_battle ? m_battle->LoadTexture(name, 0) : -1;
  }
  m_frames.push_back(f);
}

void CFightText::AddFrameWithAlpha(int32_t endTime, const char* file, const char* alphaFile,
                                   int32_t width, int32_t height, uint32_t mode) {
  FightTextFrame f;
  f.endTime = endTime;
  f.width = static_cast<uint16_t>(width);
  f.height = static_cast<uint16_t>(height);
  f.kindAndMode = kind_and_mode(FRAME_TEXTURE, mode);
  f.texture = m_battle ? m_battle->LoadTextureWithAlpha(file ? file : "", alphaFile ? alphaFile : "", 5) : -1;
  m_frames.push_back(f);
}

void CFightText::SetPosition(float x, float y, float z) {
  m_x = x;
  m_y = y;
  m_z = z;
}

// Matters for texture frames only, as shapes are drawn without a size. An index out of range is
// ignored.
void CFightText::SetFrameSize(int32_t i, int32_t width, int32_t height) {
  if (i < 0 || i >= static_cast<int32_t>(m_frames.size())) return;
  m_frames[i].width = static_cast<uint16_t>(width);
  m_frames[i].height = static_cast<uint16_t>(height);
}

// Only the upper end is capped here, which keeps the byte in DrawAt from passing 255; values below
// zero are dealt with there.
void CFightText::SetAlpha(float a) { m_alpha = a > 1.0f ? 1.0f : a; }

// ---- playing and drawing ----------------------------------------------------------

void CFightText::Update() {
  // A hidden overlay's clock stands still, so it resumes at the same frame when shown again.
  if (!m_shown || m_current == -1) return;
  ++m_clock;
  const int32_t last = static_cast<int32_t>(m_frames.size()) - 1;
  // Advances at most one frame per call, even if several end times have passed. The last frame is
  // never left, whatever its end time.
  if (m_current < last && m_clock > m_frames[m_current].endTime) ++m_current;
}

void CFightText::Draw() {
  if (!m_shown || !m_battle || !m_battle->m_field) return;
  const float point[3] = {m_x, m_y, m_z};
  int32_t x = 0, y = 0;
  // When the projection reports failure there is no usable screen point, so nothing is drawn this
  // time.
  if (!m_battle->m_field->ProjectToScreen(point, &x, &y)) return;
  DrawAt(x, y);
}

void CFightText::DrawStrip() {
  if (!m_battle || !m_battle->m_field) return;
  const float point[3] = {m_x, m_y, m_z};
  int32_t x = 0, y = 0;
  if (!m_battle->m_field->ProjectToScreen(point, &x, &y)) return;
  DrawStripAt(x, y);
}

void CFightText::DrawAt(int32_t x, int32_t y) {
  if (!m_shown || !m_battle) return;
  if (m_text) {
    m_battle->SetTextColor(m_red, m_green, m_blue);
    // Moves the start left by 4 pixels per character, which centres the line if characters are 8
    // pixels wide: ten characters begin 40 pixels left of the point.
    m_battle->DrawText(x - 4 * static_cast<int32_t>(std::strlen(m_text)), y, 1, m_text);
    return;
  }
  if (m_strip) {
    DrawStripAt(x, y);
    return;
  }
  if (m_current < 0 || m_current >= static_cast<int32_t>(m_frames.size())) return;
  const FightTextFrame& f = m_frames[m_current];
  if ((f.kindAndMode & FRAME_KIND_MASK) == FRAME_SHAPE) {
    draw_shape_by_mode(x, y, f.shape, f.kindAndMode);
    return;
  }
  CRenderer* renderer = m_battle->m_renderer;
  if (!renderer) return;
  // Both branches set the state, so the quad does not depend on what was drawn before it.
  if ((f.kindAndMode & FRAME_MODE_MASK) == FRAME_ADDITIVE) renderer->Enable(STATE_ADDITIVE);
  else renderer->Disable(STATE_ADDITIVE);
  renderer->BindTexture(f.texture);
  renderer->Begin(PRIM_QUADS);
  // Below zero is as good as invisible; the byte cannot hold less.
  const float a = m_alpha * 255;
  const uint8_t alpha = a > 0 ? static_cast<uint8_t>(a) : 0;
  renderer->Color(255, 255, 255, alpha);
  // Integer halves keep the quad symmetric about the point; an odd width of 33 gives 16 on each
  // side, 32 in all.
  const int32_t hw = f.width / 2, hh = f.height / 2;
  // The angle is counted in half turns: 1 is 180 degrees. At 0.5 the cosine is 0 and the sine 1,
  // so in a 32 by 32 frame the corner (-16, -16) moves to (16, -16).
  const float theta = m_angle * kPi;
  const float c = std::cos(theta), s = std::sin(theta);
  static const float kCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const int32_t corners[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
  for (int i = 0; i < 4; ++i) {
    const float dx = static_cast<float>(corners[i][0]), dy = static_cast<float>(corners[i][1]);
    renderer->TexCoord2(kCoords[i][0], kCoords[i][1]);
    renderer->Vertex3(static_cast<float>(x) + c * dx - s * dy, static_cast<float>(y) + s * dx + c * dy,
                      1.0f);
  }
  renderer->End();
}

void CFightText::DrawStripAt(int32_t x, int32_t y) {
  for (const FightTextFrame& f : m_frames) {
    // Frames of another kind are passed over and take no room in the row.
    if ((f.kindAndMode & FRAME_KIND_MASK) != FRAME_SHAPE) continue;
    draw_shape_by_mode(x, y, f.shape, f.kindAndMode);
    // Each shape moves the next one by its own width, so pictures of unequal width sit side by
    // side. The point given is where the first one is drawn, not the middle of the row.
    x += shape_width(f.shape);
  }
}
