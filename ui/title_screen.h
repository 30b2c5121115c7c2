// The title screen: the title picture built up from a picture sequence, then
// the version text and three buttons over it: new game, load and quit.
#pragma once
#include <cstdint>
#include <functional>

#include "ui/form_dialog.h"

enum : uint32_t {
  TITLE_FIRST = 0x1,
  TITLE_SECOND = 0x2,
  TITLE_THIRD = 0x4,
  TITLE_PICTURE = 0x8,
  TITLE_GLOW_FADING = 0x10,
  TITLE_FINISHED = 0x100,  // alone: the sequence is over and the buttons work
};

enum : int32_t { TITLE_CMD_NEW_GAME = 300, TITLE_CMD_LOAD = 301, TITLE_CMD_QUIT = 302 };

class CTitleScreen : public CFormDialog {
 public:
  CTitleScreen();

  // The title process's way in: builds the screen from the layout; the mode
  // is unused (the screen neither slides nor closes on Esc). Always true.
  bool Open(CWindow* owner, int32_t layout, int32_t mode);
  bool CreateFromTemplate(CWindow* parent, int32_t layout) override;
  // What the new-game and quit buttons start: the title process's
  // StartNewGame and the game window's Quit, both above the interface, which
  // the title process hands over when it opens the screen. Without them the
  // two buttons do nothing.
  void SetCommands(std::function<void()> startNewGame, std::function<void()> quit);

  // False while a load screen opened from here is above it: the title
  // process then holds its idle countdown.
  bool CanTimeOut() const { return m_canTimeOut != 0; }

  void Draw() override;
  void Update() override;
  void OnKeys() override {}
  void OnInput(const InputState* input) override;
  void OnFocusRestored() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  int32_t GetCounter() const { return m_counter; }
  uint32_t GetPhase() const { return m_phase; }

 private:
  int32_t m_counter = 0;
  uint32_t m_phase = TITLE_FIRST;
  int32_t m_firstLevel = 0, m_secondLevel = 0, m_thirdLevel = 0, m_titleLevel = 0;
  uint8_t m_canTimeOut = 1;
  std::function<void()> m_startNewGame;
  std::function<void()> m_quit;
};
