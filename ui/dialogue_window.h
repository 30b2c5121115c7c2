// The dialogue window: the speaker's face and name, typed and paged text,
// options and the message's script hooks. The game-play process owns the one
// window; scripts wait on its open flag.
#pragma once
#include <cstdint>

#include "engine/core/error.h"
#include "engine/input/input.h"

struct RoleRecord;

// How the game-play process lays the dialogue out: the font, the text
// rectangle, character and line spacing, and the typing delay.
struct DialogueLayout {
  int32_t font = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t charSpacing = 0, lineSpacing = 0;
  int32_t delay = 0;
};

// Start-up and shutdown hooks of the text windows; the start-up ignores the
// result.
bool InitTextWindows();
void FreeTextWindows();

// The dialogue itself is not built yet: until it is, nothing opens (Open and
// OpenRole give false), the open flag stays 0, the role is 0, and drawing and
// input do nothing.
class CDialogueWindow : public CEngineObject {
 public:
  CDialogueWindow() = default;
  ~CDialogueWindow() override = default;

  void Draw() {}
  int32_t OnInput(const InputState*) { return 0; }
  void Update() {}

  bool Open(const RoleRecord* role, int32_t message, const DialogueLayout* layout);
  bool OpenRole(int32_t role, const DialogueLayout* layout);
  void Close() { SlideOut(); }
  void SlideOut() {}
  int32_t GetRoleId() const { return 0; }
  // Non-zero from a successful open until the slide-out starts.
  uint8_t IsOpen() const { return m_open; }

 private:
  uint8_t m_open = 0;
};
