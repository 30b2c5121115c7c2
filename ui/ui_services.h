// What the interface uses of the game core that the game installs at start-up:
// the screen sprite list that holds the backgrounds and button frames of
// dialogs, and the interface sound volume. Until the game installs its own,
// the services behave as a game without a screen sprite list would: no sprite
// is made, none exists, and sounds play at full volume. Interface sounds and
// script calls go through here too, so that tests can record them.
#pragma once
#include <cstdint>
#include <initializer_list>

struct ShapeRecord;

class CUiServices {
 public:
  virtual ~CUiServices() = default;

  // A screen sprite from object definition objectDef at a 16.16 screen
  // position, drawn on the given layer: its handle, or 0 when none was made.
  virtual uint32_t CreateScreenSprite(int32_t objectDef, int32_t x16, int32_t y16, int32_t layer);
  // False for 0 and for a handle whose sprite is gone.
  virtual bool ScreenSpriteExists(uint32_t handle);
  // The image the sprite shows now: its set shape, else the first shape of
  // its object definition; null when the sprite is gone or has none.
  virtual ShapeRecord* ScreenSpriteImage(uint32_t handle);
  // Makes the sprite show that object definition; nothing when it is gone.
  virtual void SetScreenSpriteShape(uint32_t handle, int32_t objectDef);
  virtual void RemoveScreenSprite(uint32_t handle);
  // 0 to 255: the game's sound volume that interface sounds play at.
  virtual int32_t SoundVolume();
  // Plays sound-list entry index at the sound volume.
  virtual void PlaySound(int32_t index);
  // Starts the named script function (scr_call_by_name): its thread id, or 0.
  virtual int32_t CallScript(int32_t owner, const char* name, std::initializer_list<int32_t> args);
};

// The installed services (never null); install null to go back to the
// defaults. The caller keeps the object alive while it is installed.
CUiServices* ui_services();
void ui_set_services(CUiServices* services);
