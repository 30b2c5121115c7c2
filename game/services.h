// The small services beside the game window: the gamma ramp, random draws,
// stretched shapes, the script state inside a save, and the folders that
// named music, voices and movies come from.
#pragma once
#include <cstddef>
#include <cstdint>

class CSaveFile;

// The ramp level of a gamma setting 0 to 16: 100 (neutral) at 8, six steps a
// unit below it and sixteen above.
int32_t GammaLevel(int32_t gamma);
// One colour's ramp for a level: 100 the identity, 0 all black.
void BuildGammaRamp(int32_t level, uint16_t ramp[256]);

// A random integer from the smaller to the larger of a and b, both included.
int32_t RandomBetween(int32_t a, int32_t b);

// A shape scaled to width x height; nothing when it cannot be loaded.
void DrawShapeStretched(int32_t x, int32_t y, int32_t width, int32_t height, int32_t layer,
                        const char* name);
void DrawShapeStretchedBlend(int32_t x, int32_t y, int32_t width, int32_t height, int32_t blend,
                             int32_t layer, const char* name);

// The script state as pieces of a u32 size and the bytes. Loading refuses a
// size larger than what is left of the file, and an image the script system
// refuses.
bool SaveScriptState(CSaveFile* file);
bool LoadScriptState(CSaveFile* file);

// True when every module a script state image names is one the game loads
// itself (setting\system.ini's [SCRIPT] list or a stage's script), inside
// the game folder, and the image's module and string tables fit its bytes.
bool ScriptImageModulesAllowed(const uint8_t* image, size_t size);

// True for a name scripts may hand to the file paths: relative, and with no
// ".." part, so that it stays inside the game folder.
bool IsSafeDataName(const char* name);
// "music\", "voice\" and "movie\" followed by the name; false (and an empty
// buffer) when the name is unsafe or the result does not fit.
bool MusicPath(const char* name, char* buffer, size_t size);
bool VoicePath(const char* name, char* buffer, size_t size);
bool MoviePath(const char* name, char* buffer, size_t size);
