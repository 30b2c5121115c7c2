// The five small processes: the title screen, the logos, the scripted
// announcement, game over and the staff roll. The game-play process has a
// header of its own.
#pragma once
#include <cstdint>

#include "game/process.h"

class CTitleScreen;

class CTitleProcess : public CProcess {
 public:
  // The title screen's new-game command: fades out, resets the game data and
  // enters the first stage; the switch to game play follows in the next
  // update. Returns the result of the stage change.
  bool StartNewGame();

  bool Release() override { return true; }
  bool Enter() override;
  bool Leave() override;
  bool Update() override;
  bool Draw() override;

  bool IsNewGame() const { return m_newGame != 0; }
  int32_t GetIdleCountdown() const { return m_idle; }

 private:
  uint8_t m_flags0 = 0;
  uint8_t m_newGame = 0;
  uint8_t m_flags2 = 0;
  int32_t m_idle = 0;
  // Only while it is being opened: the framework owns it afterwards.
  CTitleScreen* m_titleScreen = nullptr;
};

// The logos, game over and the staff roll: pictures shown in timed steps
// with a fade, each counting its updates.
class CTimedPictureProcess : public CProcess {
 public:
  bool Release() override { return true; }

  int32_t GetCounter() const { return m_counter; }
  int32_t GetStep() const { return m_step; }
  int32_t GetShade() const { return m_shade; }

 protected:
  int32_t m_counter = 0;
  int32_t m_step = 0;
  int32_t m_shade = 0;
};

class CLogoProcess : public CTimedPictureProcess {
 public:
  bool Enter() override;
  bool Leave() override;
  bool Update() override;
  bool Draw() override;
};

class CGameOverProcess : public CTimedPictureProcess {
 public:
  bool Enter() override;
  bool Leave() override;
  bool Update() override;
  bool Draw() override;

  int32_t GetClickLock() const { return m_clickLock; }

 private:
  int32_t m_clickLock = 0;
  // Counts every update of the process's whole life (it is not restarted
  // by Enter): the picture moves on the even counts only.
  int32_t m_beat = 0;
};

class CStaffRollProcess : public CTimedPictureProcess {
 public:
  bool Enter() override;
  bool Leave() override;
  bool Update() override;
  bool Draw() override;

  int32_t GetClickLock() const { return m_clickLock; }
  int32_t GetTop() const { return m_top; }

 private:
  int32_t m_clickLock = 0;
  int32_t m_top = 0;
};

// The game's own process n for the process manager: title, game play,
// announcement, logos, game over, staff roll (game/process_manager.h).
CProcess* MakeGameProcess(int32_t n);

class CAnnounceProcess : public CProcess {
 public:
  bool Release() override;
  bool Enter() override;
  bool Leave() override;
  bool Update() override;
  bool Draw() override;

  void SetDone() { m_done = 1; }

 private:
  uint8_t m_done = 0;
};
