// A save file without its picture (the header and then the blocks): a blank
// picture is put between them, the file put into slot 1 of a running game
// and loaded by LoadGame, as the load screen does. A save that is refused must leave the game exactly
// as it was; one that loads is played for a few updates, and the game it
// made must save, load and save again to the same bytes. After each input
// the game goes back to the one it started as, so no input sees what the
// one before it did. Each input is loaded from the map and again from the
// title, where the world holds no stage.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/support/save_world.h"
#include "game/accessors.h"
#include "game/save_file.h"
#include "game/save_game.h"
#include "game/stage.h"
#include "game/world.h"

namespace {

struct Game {
  std::unique_ptr<CGameWnd> wnd;
  std::vector<uint8_t> start;  // the game as it started, as a whole save

  Game() {
    std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/save_fuzzXXXXXX";
    std::string error;
    if (!mkdtemp(dir.data()) || !fuzz::make_save_world(dir, &error) || chdir(dir.c_str()) != 0) {
      std::fprintf(stderr, "save_fuzz: no game folder: %s\n", error.c_str());
      std::abort();
    }
    wnd = fuzz::start_save_world(dir + "/fuzz.reg", &error);
    if (!wnd) {
      std::fprintf(stderr, "save_fuzz: %s\n", error.c_str());
      std::abort();
    }
    start = Blocks();
  }
  // The game as it stands, without its picture.
  static std::vector<uint8_t> Blocks() {
    std::vector<uint16_t> noPicture(kSaveThumbWidth * kSaveThumbHeight, 0);
    std::vector<uint8_t> bytes;
    if (!BuildSaveBytes(&bytes, noPicture.data())) {
      std::fprintf(stderr, "save_fuzz: the running game does not save\n");
      std::abort();
    }
    return bytes;
  }
  static bool Load(const std::vector<uint8_t>& bytes) {
    fuzz::save_world_write("Saves/SV02.SAV", bytes);
    return LoadGame(2);
  }
};

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "save_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  std::vector<uint8_t> save(data, data + size);
  const size_t header = std::min(size, static_cast<size_t>(kSaveHeaderSize));
  save.insert(save.begin() + static_cast<std::ptrdiff_t>(header), kSaveThumbBytes, 0);
  fuzz::save_world_write("Saves/SV01.SAV", save);
  if (!LoadGame(1)) {
    if (Game::Blocks() != game.start) fault("a refused save changed the running game");
  } else {
    const std::vector<uint8_t> loaded = Game::Blocks();
    if (!Game::Load(loaded) || Game::Blocks() != loaded) fault("a loaded game does not save and load back the same");
    for (int i = 0; i < 3; ++i) g_gamePlayProcess->Update();
  }
  // The same file from the title, where the world holds no stage.
  GetWorld()->Clear();
  const std::vector<uint8_t> title = Game::Blocks();
  if (!LoadGame(1) && Game::Blocks() != title) fault("a refused save changed the game at the title");
  if (!Game::Load(game.start) || Game::Blocks() != game.start) fault("the starting game does not load back");
  return 0;
}
