/*
 * Gives UI tests a small working engine: made-up input, one-call frames, a recording double for
 * the sprite and script services, and a fixture that builds fonts, control files and shapes in a
 * temporary folder. A test usually passes an input record to ui_step, which dispatches, updates
 * and draws, and then reads the draw list through queued_draws or queued_glyphs, or renders it
 * into memory with RenderFrame. The menu manager, the input record and the key tables are globals
 * shared with the engine, so the fixture sets them up and resets them around each test.
 */
#include "tests/support/ui_harness.h"

#include <algorithm>

#include "engine/draw/dlist.h"
#include "engine/files/pak.h"
#include "engine/font/font.h"
#include "engine/memory/memory.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "tools/fontmake/fontmake.h"
#include "tools/shpmake/shpmake.h"
#include "ui/menu_manager.h"
#include "ui/window.h"

// ---- input ------------------------------------------------------------------

namespace ui_input {

namespace {
InputState record(int32_t x, int32_t y, uint32_t mouse, uint32_t keys = 0) {
  InputState s{};
  s.keyBits = keys;
  s.mouseBits = mouse | INPUT_VALID | INPUT_MOUSE_MOVED;
  s.x = static_cast<int16_t>(x);
  s.y = static_cast<int16_t>(y);
  return s;
}
}  // namespace

InputState At(int32_t x, int32_t y) { return record(x, y, 0); }
// A fresh press sets the held, down and repeat bits together. LeftHeld keeps only the held bit,
// and LeftRepeat adds the repeat bit without a new down edge.
InputState LeftPress(int32_t x, int32_t y) {
  return record(x, y, INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_LEFT_REPEAT);
}
InputState LeftHeld(int32_t x, int32_t y) { return record(x, y, INPUT_MOUSE_LEFT); }
InputState LeftRepeat(int32_t x, int32_t y) { return record(x, y, INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_REPEAT); }
InputState RightPress(int32_t x, int32_t y) {
  return record(x, y, INPUT_MOUSE_RIGHT | INPUT_MOUSE_RIGHT_DOWN | INPUT_MOUSE_RIGHT_REPEAT);
}
InputState Keys(uint32_t keyBits) {
  InputState s{};
  // The same keys go in twice, once as held and once shifted up as newly pressed, so they count as
  // pressed in this very step.
  s.keyBits = (keyBits & 0xFFFF) | (keyBits << kInputEdgeShift);
  return s;
}

void PressScanCode(int32_t code) {
  if (code < 0 || code >= 256) return;
  // Each word holds 32 codes: code 72 sets bit 8 of word 2. Codes outside 0 to 255 are dropped
  // above, since they would index past the tables. The bits stay set until ClearScanCodes.
  g_keyHeld[code >> 5] |= 1u << (code & 31);
  g_keyPressed[code >> 5] |= 1u << (code & 31);
}

void ClearScanCodes() {
  std::fill(std::begin(g_keyHeld), std::end(g_keyHeld), 0u);
  std::fill(std::begin(g_keyPressed), std::end(g_keyPressed), 0u);
}

}  // namespace ui_input

// ---- steps -----------------------------------------------------------------

void ui_draw() {
  // Emptying the list first means that it holds just this frame's draws when a test reads it.
  dlist_reset();
  DrawAllWindows();
  if (CMenuManager* m = GetMenuManager()) m->DrawMenus();
}

CProcess* MakeIdleProcess(int32_t) { return new IdleProcess; }

// Runs one frame: menus see the input first, then the windows, then windows update and everything
// is drawn. Both get the same g_input record by pointer, and the windows are called whatever the
// menus took. The result is the menus' answer, or 0 without a menu manager.
int32_t ui_step(const InputState& input) {
  g_input = input;
  int32_t taken = 0;
  if (CMenuManager* m = GetMenuManager()) taken = m->DispatchInput(g_input.x, g_input.y, &g_input);
  DispatchWindowInput(&g_input);
  UpdateAllWindows();
  ui_draw();
  return taken;
}

// Copies the queued commands by ascending layer and, within a layer, in list order, so the result
// outlives the next reset of the list. The bounds are clamped to 0 and 4095: asking for -5 to 5000
// walks every layer in that range.
std::vector<QueuedDraw> queued_draws(int32_t firstLayer, int32_t lastLayer) {
  std::vector<QueuedDraw> out;
  for (int32_t layer = std::max(firstLayer, 0); layer <= std::min(lastLayer, 4095); ++layer) {
    for (const LayerNode* n = dlist_layer_first(layer); n; n = n->next) {
      const DrawCommand* c = n->command;
      out.push_back({c->kind, layer, c->x, c->y, c->shadeLevel, c->clipLeft, c->clipTop, c->clipRight,
                     c->clipBottom, c->param, c->image, c->glyphIndex});
    }
  }
  return out;
}

std::vector<QueuedDraw> queued_glyphs(int32_t layer, uint16_t colour) {
  std::vector<QueuedDraw> out;
  for (const QueuedDraw& d : queued_draws(layer, layer))
    if (d.kind == DK_GLYPH && static_cast<uint16_t>(d.param) == colour) out.push_back(d);
  return out;
}

// ---- the services double -----------------------------------------------------

FakeUiServices::FakeUiServices() { ui_set_services(this); }
FakeUiServices::~FakeUiServices() {
  // Unregisters only itself, so a double installed later stays in place.
  if (ui_services() == this) ui_set_services(nullptr);
}

uint32_t FakeUiServices::CreateScreenSprite(int32_t objectDef, int32_t x16, int32_t y16, int32_t layer) {
  // Definitions listed in refused let a test play out a failed creation, which gives handle 0.
  if (std::find(refused.begin(), refused.end(), objectDef) != refused.end()) return 0;
  // The counter fills the high half and the low half is 1, so a count of 3 gives 0x00030001 and a
  // handle cannot be mistaken for the failure value 0.
  const uint32_t handle = (m_next++ << 16) | 1;
  sprites[handle] = Sprite{objectDef, objectDef, x16, y16, layer};
  return handle;
}

bool FakeUiServices::ScreenSpriteExists(uint32_t handle) { return sprites.count(handle) != 0; }

ShapeRecord* FakeUiServices::ScreenSpriteImage(uint32_t handle) {
  auto it = sprites.find(handle);
  if (it == sprites.end()) return nullptr;
  // The image follows the shape shown now, not the definition the sprite was created with.
  auto image = images.find(it->second.shown);
  return image == images.end() ? nullptr : image->second;
}

void FakeUiServices::SetScreenSpriteShape(uint32_t handle, int32_t objectDef) {
  auto it = sprites.find(handle);
  if (it == sprites.end()) return;
  it->second.shown = objectDef;
  // Counts every call, even one that sets the shape already shown, so tests can spot needless
  // changes.
  ++it->second.shapeChanges;
}

// Children survive the removal and become sprites without a parent; unlike moving or hiding a
// tree, this does not descend.
void FakeUiServices::RemoveScreenSprite(uint32_t handle) {
  sprites.erase(handle);
  for (auto& [h, s] : sprites)
    if (s.parent == handle) s.parent = 0;
}

uint32_t FakeUiServices::CreateChildScreenSprite(uint32_t parent, int32_t objectDef, int32_t x16, int32_t y16,
                                                 int32_t layer) {
  const uint32_t handle = CreateScreenSprite(objectDef, x16, y16, layer);
  // With an unknown parent the sprite is still created, but stands alone.
  if (handle && sprites.count(parent)) sprites[handle].parent = parent;
  return handle;
}

// Applies the same offset to the sprite and, by recursion, to all its descendants. Nothing is
// added to or erased from the map on the way, so the iterators stay valid.
void FakeUiServices::MoveScreenSpriteTree(uint32_t handle, int32_t dx16, int32_t dy16) {
  auto it = sprites.find(handle);
  if (it == sprites.end()) return;
  it->second.x16 += dx16;
  it->second.y16 += dy16;
  for (auto& [h, s] : sprites)
    if (s.parent == handle) MoveScreenSpriteTree(h, dx16, dy16);
}

void FakeUiServices::SetScreenSpriteTreeVisible(uint32_t handle, bool visible) {
  auto it = sprites.find(handle);
  if (it == sprites.end()) return;
  it->second.visible = visible;
  for (auto& [h, s] : sprites)
    if (s.parent == handle) SetScreenSpriteTreeVisible(h, visible);
}

void FakeUiServices::SetScreenSpriteVisible(uint32_t handle, bool visible) {
  if (auto it = sprites.find(handle); it != sprites.end()) it->second.visible = visible;
}

void FakeUiServices::SetScreenSpritePosition(uint32_t handle, int32_t x16, int32_t y16) {
  if (auto it = sprites.find(handle); it != sprites.end()) {
    it->second.x16 = x16;
    it->second.y16 = y16;
  }
}

void FakeUiServices::SetScreenSpriteClip(uint32_t handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (auto it = sprites.find(handle); it != sprites.end()) {
    it->second.clipX = x;
    it->second.clipY = y;
    it->second.clipW = width;
    it->second.clipH = height;
  }
}

int32_t FakeUiServices::CallScript(int32_t owner, const char* name, std::initializer_list<int32_t> args) {
  // Scripts are not run; the call is noted for the test, and the caller gets whatever result the
  // test has set.
  scripts.push_back({owner, name ? name : "", std::vector<int32_t>(args)});
  return scriptResult;
}

// ---- the fixture -------------------------------------------------------------

namespace {
constexpr uint16_t kShapeKey = 0xF81F;
}

void UiFixture::SetUp() {
  // The current directory changes first, because the font, setting and shape names used below are
  // relative to it.
  cd_ = std::make_unique<ScopedChdir>(dir_.path());
  pak_init();
  mem_pools_init(1 << 20, 1 << 18);
  target_.assign(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, 0);
  ASSERT_TRUE(dlist_init(DL_FORMAT_565, 1 << 20));
  // The target has 16-bit pixels, so a row takes two bytes per pixel.
  dlist_set_target(target_.data(), DL_SCREEN_W * 2);
  screen_set_clip(0, 0, DL_SCREEN_W, DL_SCREEN_H);

  // Font slot 0: 16 x 16 two-byte glyphs and 8 x 16 one-byte glyphs.
  fontmake::Font wide;
  wide.width = 16;
  wide.height = 16;
  wide.bytes_per_line = 2;
  for (int i = 0; i < 4; ++i) wide.glyphs.push_back(fontmake::id_glyph(i, 16, 16));
  fontmake::Font narrow;
  narrow.width = 8;
  narrow.height = 16;
  narrow.bytes_per_line = 1;
  for (int i = 0; i < 128; ++i) narrow.glyphs.push_back(fontmake::id_glyph(i, 8, 16));
  std::string bytes, error;
  ASSERT_TRUE(fontmake::build_glyphs(wide, &bytes, &error)) << error;
  dir_.write("font/Wide.16", bytes);
  fontmake::Index index;
  index.entries = fontmake::kBig5Entries;
  // Only two codes are mapped, 0xA440 to glyph 1 and 0xA4A1 to glyph 2, so text for these tests
  // has to keep to them for its two-byte characters.
  index.map = {{0xA440, 1}, {0xA4A1, 2}};
  ASSERT_TRUE(fontmake::build_index(index, &bytes, &error)) << error;
  dir_.write("font/Wide.idx", bytes);
  ASSERT_TRUE(fontmake::build_glyphs(narrow, &bytes, &error)) << error;
  dir_.write("font/Narrow.16", bytes);
  font_reset();
  font_set_file(0, FONT_WIDE, "font\\Wide.16");
  font_set_index_file(0, FONT_WIDE, "font\\Wide.idx");
  // A wide glyph takes 32 bytes, 2 per line over 16 lines; a narrow one takes 16, 1 per line.
  // These sizes must agree with the fonts built above.
  font_set_metrics(0, FONT_WIDE, 16, 16, 32, 2);
  font_set_file(0, FONT_NARROW, "font\\Narrow.16");
  font_set_type(0, FONT_NARROW, FONT_TYPE_BITMAP);
  font_set_metrics(0, FONT_NARROW, 8, 16, 16, 1);
  font_load_all();
  font_select(0);

  menus_ = std::make_unique<CMenuManager>();
  // The global only borrows the manager; menus_ owns it.
  g_menuManager = menus_.get();
  services_ = std::make_unique<FakeUiServices>();
  g_input = InputState{};
  ui_input::ClearScanCodes();
}

void UiFixture::TearDown() {
  // Windows close while the menus and services still exist, since closing them may call on either.
  // The engine parts are shut down after that.
  CloseAllWindows();
  EXPECT_FALSE(HasFocusWindow());
  EndWindowDrag();
  services_.reset();
  // Cleared before the manager is destroyed, so the global never points at a dead object.
  g_menuManager = nullptr;
  menus_.reset();
  font_reset();
  if (shapesStarted_) shape_shutdown();
  pak_unmount_all();
  dlist_shutdown();
  mem_pools_free();
  // Leaves the temporary folder before dir_, which is destroyed later, removes it.
  cd_.reset();
}

void UiFixture::LoadControls(const settingmake::ControlIni& ini) {
  dir_.write("setting/control.ini", settingmake::control_ini(ini));
  ASSERT_TRUE(menus_->Load("setting\\control.ini"));
}

std::vector<ShapeRecord*> UiFixture::MakeShapes(const std::vector<ShapeSpec>& shapes) {
  for (const ShapeSpec& spec : shapes) {
    shpmake::Picture p;
    p.width = spec.w;
    p.height = spec.h;
    p.pixels.assign(static_cast<size_t>(spec.w) * spec.h, spec.colour);
    std::vector<uint8_t> bytes = shpmake::write_shp(p, kShapeKey, 0, 0);
    dir_.write("SHAPE/ui/" + spec.name + ".SHP", std::string(bytes.begin(), bytes.end()));
  }
  // The files are written before the directory is added. On a second call the shape system starts
  // over, so fetch the records anew instead of keeping those of an earlier call.
  if (shapesStarted_) shape_shutdown();
  shape_init("SHAPE\\", 256);
  shapesStarted_ = true;
  shape_add_directory("SHAPE\\");
  shape_sort_table();
  std::vector<ShapeRecord*> out;
  // The records come back in the order of the specs, whatever order the sorted table has.
  for (const ShapeSpec& spec : shapes) out.push_back(shape_load(("ui\\" + spec.name).c_str()));
  return out;
}

void UiFixture::RenderFrame() {
  // Clears the old picture first, so the target shows this frame alone. The list is emptied at the
  // end, so queued_draws has to be called before this method, not after.
  std::fill(target_.begin(), target_.end(), 0);
  dlist_set_target(target_.data(), DL_SCREEN_W * 2);
  dlist_render();
  dlist_reset();
}
