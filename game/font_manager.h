// The game's thin layer over the engine's fonts: it reads the FONT sections
// of "setting\system.ini" into the engine's slots and forwards selection and
// the size queries. All font state is the engine's.
#pragma once
#include <cstdint>

class CFontManager {
 public:
  CFontManager() {}
  virtual ~CFontManager() {}

  // Registers every FONT section of "setting\system.ini", loads the fonts
  // and selects font 0. A missing file registers nothing.
  void LoadFonts();
  // The same for any setting file (the game's is "setting\system.ini").
  void LoadFontsFrom(const char* path);
  void SelectFont(int32_t n);
  int32_t PushFont();
  int32_t PopFont();
  int32_t GetCurrentFont() const;
  int32_t GetNarrowWidth() const;
  int32_t GetNarrowHeight() const;
  int32_t GetWideWidth() const;
  int32_t GetWideHeight() const;
  // Releases the current font's glyph buffers.
  void FreeFonts();
};
