// The interface test harness: input records built by name, a step that runs
// the game's input, update and draw passes over the windows and menus, a view
// of the queued draw commands, a double of the game's interface services
// (screen sprites, sounds, script calls) that records what it is asked,
// stand-ins for the program's processes, and
// a fixture with a game folder, the display list, shapes, a font and a menu
// manager loaded from a control.ini written by settingmake.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "game/process.h"
#include "tests/support/temp_dir.h"
#include "tools/settingmake/settingmake.h"
#include "ui/menu_manager.h"
#include "ui/ui_services.h"

class CMenuManager;
struct ShapeRecord;

// ---- input records
namespace ui_input {
// The pointer at (x, y), no button.
InputState At(int32_t x, int32_t y);
// A left press at (x, y): held, went down and its repeat edge.
InputState LeftPress(int32_t x, int32_t y);
// The left button held at (x, y), no edge.
InputState LeftHeld(int32_t x, int32_t y);
// A left repeat edge while held (auto-repeat).
InputState LeftRepeat(int32_t x, int32_t y);
// A right press at (x, y).
InputState RightPress(int32_t x, int32_t y);
// Keys pressed now (the game's key bits: held and pressed); no mouse state.
InputState Keys(uint32_t keyBits);
// Marks the set-1 scan code (extended keys plus 128) as pressed and held.
void PressScanCode(int32_t code);
void ClearScanCodes();
}  // namespace ui_input

// ---- processes
// A process that does nothing: it stands in for the program's own, which sit
// above the interface, where a window locks the current one or asks for
// another.
class IdleProcess : public CProcess {
 public:
  bool Release() override { return true; }
  bool Enter() override { return true; }
  bool Leave() override { return true; }
  bool Update() override { return true; }
  bool Draw() override { return true; }
};
// The process manager's factory of those.
CProcess* MakeIdleProcess(int32_t n);

// One update and one frame as the game-play process runs them: the menus
// take the input first, then the window passes; the display list is emptied
// before the draw so that the view shows this frame alone. The menus'
// result is returned.
int32_t ui_step(const InputState& input);
// Only the draw (the display list emptied first).
void ui_draw();

// ---- the queued draw commands
struct QueuedDraw {
  int32_t kind;
  int32_t layer;
  int32_t x, y;
  int32_t shade;
  int32_t clipLeft, clipTop, clipRight, clipBottom;
  uint32_t param;  // colour, alpha
  const void* image;
  uint16_t glyph;
};
std::vector<QueuedDraw> queued_draws(int32_t firstLayer = 0, int32_t lastLayer = 4095);
// The glyph commands of one colour on a layer, in queue order.
std::vector<QueuedDraw> queued_glyphs(int32_t layer, uint16_t colour);

// ---- a double of the game's services
class FakeUiServices : public CUiServices {
 public:
  struct Sprite {
    int32_t objectDef;  // what it was made from
    int32_t shown;      // what it shows now
    int32_t x16, y16, layer;
    int32_t shapeChanges = 0;
    uint32_t parent = 0;
    bool visible = true;
    int32_t clipX = 0, clipY = 0, clipW = -1, clipH = -1;  // -1: never clipped
  };
  struct ScriptCall {
    int32_t owner;
    std::string name;
    std::vector<int32_t> args;
  };

  FakeUiServices();  // installs itself
  ~FakeUiServices() override;

  uint32_t CreateScreenSprite(int32_t objectDef, int32_t x16, int32_t y16, int32_t layer) override;
  bool ScreenSpriteExists(uint32_t handle) override;
  ShapeRecord* ScreenSpriteImage(uint32_t handle) override;
  void SetScreenSpriteShape(uint32_t handle, int32_t objectDef) override;
  void RemoveScreenSprite(uint32_t handle) override;
  int32_t SoundVolume() override { return volume; }
  void PlaySound(int32_t index) override { sounds.push_back(index); }
  int32_t CallScript(int32_t owner, const char* name, std::initializer_list<int32_t> args) override;
  uint32_t CreateChildScreenSprite(uint32_t parent, int32_t objectDef, int32_t x16, int32_t y16,
                                   int32_t layer) override;
  void MoveScreenSpriteTree(uint32_t handle, int32_t dx16, int32_t dy16) override;
  void SetScreenSpriteTreeVisible(uint32_t handle, bool visible) override;
  void SetScreenSpriteVisible(uint32_t handle, bool visible) override;
  void SetScreenSpritePosition(uint32_t handle, int32_t x16, int32_t y16) override;
  void SetScreenSpriteClip(uint32_t handle, int32_t x, int32_t y, int32_t width, int32_t height) override;
  uint32_t PointerHeldWord() override { return heldWord; }
  void RestoreTalkerFacing(int32_t roleSequence) override { facingsRestored.push_back(roleSequence); }
  void StopVoice() override { ++voiceStops; }

  // The image each object definition shows; definitions without one show
  // nothing. Definitions in refused are not made (as a failed Init).
  std::map<int32_t, ShapeRecord*> images;
  std::vector<int32_t> refused;
  std::map<uint32_t, Sprite> sprites;  // the live ones by handle
  std::vector<int32_t> sounds;
  std::vector<ScriptCall> scripts;
  int32_t volume = 200;
  int32_t scriptResult = 1;
  uint32_t heldWord = 0;
  std::vector<int32_t> facingsRestored;
  int32_t voiceStops = 0;

 private:
  uint32_t m_next = 1;
};

// ---- the fixture
class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes "setting\control.ini" and loads it into the menu manager.
  void LoadControls(const settingmake::ControlIni& ini);
  // Writes w x h shapes "ui\<name>" of one colour each and starts the shape
  // manager on them (once per test); their records in the given order.
  struct ShapeSpec {
    std::string name;
    int32_t w, h;
    uint16_t colour = 0x7BEF;
  };
  std::vector<ShapeRecord*> MakeShapes(const std::vector<ShapeSpec>& shapes);
  // Renders what is queued into the fixture's 640 x 480 target (cleared to
  // 0 first) and empties the list; Pixel reads the target.
  void RenderFrame();
  uint16_t Pixel(int32_t x, int32_t y) const { return target_[static_cast<size_t>(y) * 640 + x]; }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
  std::vector<uint16_t> target_;
  std::unique_ptr<CMenuManager> menus_;
  std::unique_ptr<FakeUiServices> services_;
  bool shapesStarted_ = false;
};
