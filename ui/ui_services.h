// What the interface uses of the game core, in one place: the screen sprite
// list that holds the backgrounds and button frames of dialogs
// (GetUISpriteList), the game's sound volume, interface sounds and script
// calls. The default services are the game's own; without a screen sprite
// list no sprite is made and none exists, and without game settings sounds
// play at full volume. Tests install doubles that record what is asked.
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
  // A screen sprite made as a child of parent (moved and shown with it).
  virtual uint32_t CreateChildScreenSprite(uint32_t parent, int32_t objectDef, int32_t x16, int32_t y16,
                                           int32_t layer);
  // The sprite and its children move by (dx16, dy16) / are shown or hidden.
  virtual void MoveScreenSpriteTree(uint32_t handle, int32_t dx16, int32_t dy16);
  virtual void SetScreenSpriteTreeVisible(uint32_t handle, bool visible);
  // The hidden flag of the one sprite.
  virtual void SetScreenSpriteVisible(uint32_t handle, bool visible);
  virtual void SetScreenSpritePosition(uint32_t handle, int32_t x16, int32_t y16);
  // The part of a clipped screen sprite that shows, in screen pixels.
  virtual void SetScreenSpriteClip(uint32_t handle, int32_t x, int32_t y, int32_t width, int32_t height);
  // The pointer object's held word, which menus of style 0x20 read.
  virtual uint32_t PointerHeldWord();
  // The map object of the talking role turns back to its facing before the
  // talk.
  virtual void RestoreTalkerFacing(int32_t roleSequence);
  // Stops the voice stream.
  virtual void StopVoice();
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
