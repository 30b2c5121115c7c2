// The whole game program run in-process on the built sample game folder,
// on the manual clock, with a game window whose main loop calls back before
// every update. Shared by the end-to-end test and the replay benchmarks.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/game_window.h"
#include "app/processes.h"
#include "engine/platform/clock.h"
#include "engine/platform/registry.h"
#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/process.h"
#include "game/process_manager.h"
#include "tools/pakpack/pakpack.h"

namespace sample {

// The sample folder the build made beside the tools ($SV_TOOLS_DIR/../game),
// or the one named by $SV_GAME_DIR.
inline std::string built_folder() {
  if (const char* g = std::getenv("SV_GAME_DIR")) return g;
  const char* tools = std::getenv("SV_TOOLS_DIR");
  return tools ? (std::filesystem::path(tools) / ".." / "game").lexically_normal().string() : std::string();
}

// A copy of the folder to play in: the game writes its saves and its
// screenshots into the folder it runs in.
inline void copy_folder(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Turns the folder's SV.PAK into loose files beside it (which the game
// reads before an archive's members) and removes the archive, so that a
// test can change or damage one file of the game's data.
inline bool unpack_archive(const std::string& folder) {
  const std::string pak = (std::filesystem::path(folder) / "SV.PAK").string();
  std::string bytes, error;
  pakpack::Listing listing;
  if (!pakpack::read_file(pak, &bytes, &error) || !pakpack::parse(bytes, &listing, &error) ||
      !pakpack::extract(bytes, listing, "", folder, &error))
    return false;
  return std::filesystem::remove(pak);
}

// The display choice is stored, so the game starts itself instead of the
// settings program.
inline bool seed_settings(const std::string& store) {
  setenv("SV_REGISTRY", store.c_str(), 1);
  OsRegKey* k = os_reg_create_key(kSettingsKey);
  if (!k) return false;
  const uint32_t zero = 0;
  os_reg_set_value(k, "Hardware", REG_DWORD, &zero, 4);
  // The frame-rate meter would make every frame differ.
  os_reg_set_value(k, "ShowFPS", REG_DWORD, &zero, 4);
  return os_reg_close_key(k);
}

class ReplayWnd : public CGameWnd {
 public:
  ReplayWnd() { proxy_.wnd = this; }
  // Before every update of the current process.
  std::function<void(ReplayWnd&)> beforeUpdate;
  long updates = 0;

  // Recorded updates played back so far.
  long RecordsPlayed() const {
    if (!m_inputBuffer || m_inputAvailable < 0) return 0;
    return m_inputFilePos / kInputRecordSize - m_inputAvailable + m_inputCount;
  }
  bool PlaybackEnded() const { return m_inputBuffer && m_inputAvailable == 0; }
  CProcess* Real() { return CGameWnd::CurrentProcess(); }
  bool In(int process) {
    CProcessManager* pm = GetProcessManager();
    return pm && Real() && Real() == pm->GetProcess(process);
  }

 protected:
  CProcess* CurrentProcess() override {
    proxy_.real = CGameWnd::CurrentProcess();
    return proxy_.real ? &proxy_ : nullptr;
  }

 private:
  struct Proxy : CProcess {
    ReplayWnd* wnd = nullptr;
    CProcess* real = nullptr;
    bool Release() override { return real->Release(); }
    bool Enter() override { return real->Enter(); }
    bool Leave() override { return real->Leave(); }
    bool Update() override {
      if (wnd->beforeUpdate) wnd->beforeUpdate(*wnd);
      ++wnd->updates;
      // The callback may have ended the game or switched the process.
      CProcess* now = wnd->Real();
      return now ? now->Update() : true;
    }
    bool Draw() override { return real->Draw(); }
  };
  Proxy proxy_;
};

// Runs the program inside `folder` (made the current directory by the
// caller) with the given switches, calling `hook` before every update; the
// hook ends the run with Quit(). Returns the program's exit code.
inline int run(const std::vector<std::string>& switches, std::function<void(ReplayWnd&)> hook) {
  static std::function<void(ReplayWnd&)>* s_hook = nullptr;
  s_hook = &hook;
  std::vector<std::string> args = {"SV"};
  args.insert(args.end(), switches.begin(), switches.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool manual = os_clock_is_manual();
  os_clock_set_manual(true);
  // The battle seeds its generator from the clock: every run starts at the
  // same time, so that every fight draws alike.
  os_clock_set(1000000);
  // And the engine's generator from its start-up seeds, as in a new process,
  // whatever an earlier run drew.
  rand_reset_seeds();
  const int rc = GameMain(static_cast<int>(args.size()), argv.data(), []() -> CGameWnd* {
    auto* w = new ReplayWnd;
    w->beforeUpdate = *s_hook;
    return w;
  });
  os_clock_set_manual(manual);
  s_hook = nullptr;
  return rc;
}

}  // namespace sample
