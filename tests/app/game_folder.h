// A game folder for tests that start the whole game: the
// minimal setting files (tests/game/folder) and an empty shape archive, in a fresh
// folder that a test can make its current directory.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/pakpack/pakpack.h"

inline void make_game_folder(const TempDir& dir) {
  namespace fs = std::filesystem;
  fs::copy(fs::path(SV_SOURCE_DIR) / "tests" / "game" / "folder", dir.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::string bytes, error;
  pakpack::build({}, pakpack::Options{}, &bytes, &error);
  dir.write("shape.pak", bytes);
}
