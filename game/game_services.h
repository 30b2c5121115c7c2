// What the model and the interface ask of the program above them: the game
// window's music and voice, the four settings whose change also acts on the
// streams, the screen and the fonts, and the interface's one-line status box.
// The program sits above both rooms, so it implements this and hands it over
// at start-up: the game window installs itself when it is made. Without it
// nothing plays or shows, and a changed setting is only stored.
#pragma once
#include <cstdint>

class CGameServices {
 public:
  virtual ~CGameServices() = default;

  // Music by name ("NULL" or empty stops it); true.
  virtual bool PlayMusic(const char* name, bool loop, int32_t fadeInSteps);
  virtual void StopVoice();
  virtual void SetMusicVolume(int32_t v);
  virtual void SetSoundVolume(int32_t v);
  virtual void SetGamma(int32_t g);
  virtual void SetFontStyle(int32_t style);
  // The game's one-line feedback (a chest's find, a locked chest).
  virtual void ShowStatusMessage(const char* text, int32_t updates, uint16_t colour, uint16_t shadow);
};

// The installed services (never null); install null to go back to the
// defaults. The caller keeps the object alive while it is installed.
CGameServices* game_services();
void game_set_services(CGameServices* services);
