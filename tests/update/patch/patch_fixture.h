// An installed game and an update for the patch applier's tests: a game
// folder with SV.PAK (the four members the update replaces and bystanders),
// the two programs, a settings store naming the folder and version "1.04",
// and an update folder with UPDATE.PAK.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/registry.h"
#include "tests/support/temp_dir.h"
#include "tests/update/update_run.h"
#include "tools/pakpack/pakpack.h"

namespace patch_test {

namespace fs = std::filesystem;

struct Members {
  std::vector<pakpack::Member> list;
  bool parsed = false;
  std::string get(const std::string& name) const {
    for (const auto& m : list)
      if (m.name == name) return m.data;
    return "<missing>";
  }
};

// Old and new contents: FIXMESSAGE grows, SYSTEM shrinks, MAP290 keeps its
// size, ACTION grows past the end of the archive.
inline const std::map<std::string, std::pair<std::string, std::string>>& replaced() {
  static const std::map<std::string, std::pair<std::string, std::string>> m = {
      {"SETTING\\FIXMESSAGE.INI", {"[Fix]\r\nA=old\r\n", "[Fix]\r\nA=new text, longer than before\r\n"}},
      {"SCRIPT\\SYSTEM.SO", {std::string(300, 's'), std::string(40, 'S')}},
      {"STAGE\\MAP290\\MAP290.SO", {std::string(64, 'm'), std::string(64, 'M')}},
      {"SCRIPT\\ACTION.SO", {std::string(10, 'a'), std::string(600, 'A')}},
  };
  return m;
}
inline const std::map<std::string, std::string>& bystanders() {
  static const std::map<std::string, std::string> m = {
      {"SETTING\\SYSTEM.INI", "[System]\r\nWidth=640\r\n"},
      {"SHAPE\\DEFAULT01.SHP", std::string(777, 'x')},
      {"STAGE\\MAP290\\MAP290.MAP", std::string(123, 'p')},
  };
  return m;
}
inline const char* kOldSV = "#!/bin/sh\necho old game\n";
inline const char* kNewSV = "#!/bin/sh\necho new game, version 1.041\n";
inline const char* kOldSetup = "#!/bin/sh\necho old setup\n";
inline const char* kNewSetup = "#!/bin/sh\necho new setup, version 1.041\n";

inline std::string build_pak(const std::vector<pakpack::Member>& members) {
  std::string bytes, error;
  EXPECT_TRUE(pakpack::build(members, pakpack::Options{}, &bytes, &error)) << error;
  return bytes;
}

inline Members read_pak(const std::string& path) {
  Members out;
  std::string bytes = update_test::read_file(path);
  pakpack::Listing listing;
  std::string error;
  out.parsed = pakpack::parse(bytes, &listing, &error);
  EXPECT_TRUE(out.parsed) << path << ": " << error;
  for (const auto& e : listing.entries) out.list.push_back({e.name, bytes.substr(e.offset, e.size)});
  return out;
}

inline bool is_program(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

// One installed game with its update, settings store and temporary folder,
// all below a folder of its own.
class Install {
 public:
  Install() { Reset(); }

  // The game as installed and the update as unpacked, afresh.
  void Reset() {
    fs::remove_all(game_);
    fs::remove_all(update_);
    fs::remove_all(tmp_);
    fs::remove(registry_);
    fs::create_directories(game_);
    fs::create_directories(update_);
    fs::create_directories(tmp_);
    std::vector<pakpack::Member> game;
    for (const auto& [name, contents] : replaced()) game.push_back({name, contents.first});
    for (const auto& [name, data] : bystanders()) game.push_back({name, data});
    update_test::write_file(game_ + "/SV.PAK", build_pak(game));
    update_test::write_file(game_ + "/SV", kOldSV);
    update_test::write_file(game_ + "/SVSetup", kOldSetup);
    chmod((game_ + "/SV").c_str(), 0755);
    chmod((game_ + "/SVSetup").c_str(), 0755);
    std::vector<pakpack::Member> update = {{"UPDATE\\SV.EXE", kNewSV}, {"UPDATE\\SVSETUP.EXE", kNewSetup}};
    for (const auto& [name, contents] : replaced()) {
      std::string base = name.substr(name.find_last_of('\\') + 1);
      update.push_back({"UPDATE\\" + base, contents.second});
    }
    update_test::write_file(update_ + "/UPDATE.PAK", build_pak(update));
    update_test::write_file(answers_, "confirm ok\n");
    SetSetting("GAMEDIR", game_);
    SetSetting("VERSION", "1.04");
  }

  // The settings store is this install's from here on.
  void UseStore() const { setenv("SV_REGISTRY", registry_.c_str(), 1); }
  void SetSetting(const char* name, const std::string& value) const {
    UseStore();
    OsRegKey* key = os_reg_create_key("Software\\ROZUREZUR\\Selvaris");
    ASSERT_NE(key, nullptr);
    os_reg_set_value(key, name, REG_SZ, value.data(), static_cast<uint32_t>(value.size()));
    ASSERT_TRUE(os_reg_close_key(key));
  }
  std::string Setting(const char* name) const {
    UseStore();
    OsRegKey* key = os_reg_open_key("Software\\ROZUREZUR\\Selvaris");
    if (!key) return "<no key>";
    char buf[300] = {};
    uint32_t type = 0, size = sizeof buf - 1;
    int32_t r = os_reg_query_value(key, name, &type, buf, &size);
    os_reg_close_key(key);
    return r == REG_OK ? std::string(buf) : "<missing>";
  }

  // The environment of the built svpatch run on this install, with a fault
  // when given ("SV_KILL_AT", "3").
  std::map<std::string, std::string> Env(const std::string& fault = "", const std::string& n = "") const {
    std::map<std::string, std::string> env = {{"SV_REGISTRY", registry_},         {"TMPDIR", tmp_},
                                              {"SV_UPDATE_ANSWERS", answers_},    {"SV_UPDATE_TRANSCRIPT", transcript_},
                                              {"SV_FAIL_WRITE", ""},              {"SV_KILL_AT", ""}};
    if (!fault.empty()) env[fault] = n;
    return env;
  }
  // svpatch as the self-extractor starts it: in the folder it was unpacked to.
  update_test::Job PatchJob(const std::string& fault = "", const std::string& n = "") const {
    fs::remove(transcript_);
    return {{update_test::built_program("svpatch")}, Env(fault, n), update_, log_};
  }
  // svpatch declined at its question, and svpatch with nobody to ask.
  update_test::Job DeclinedJob() const {
    update_test::Job job = PatchJob();
    update_test::write_file(declined_, "confirm cancel\n");
    job.vars["SV_UPDATE_ANSWERS"] = declined_;
    return job;
  }
  update_test::Job NoDisplayJob() const {
    update_test::Job job = PatchJob();
    job.vars["SV_UPDATE_ANSWERS"] = "";
    job.vars["DISPLAY"] = "";
    job.vars["WAYLAND_DISPLAY"] = "";
    return job;
  }
  int RunPatch(const std::string& fault = "", const std::string& n = "") const {
    update_test::Job job = PatchJob(fault, n);
    update_test::run_all({&job}, 1);
    return job.rc;
  }
  std::string Transcript() const { return update_test::read_file(transcript_); }
  std::string Log() const { return update_test::read_file(log_); }
  bool Marked() const { return fs::exists(game_ + "/UPDATE.RUN"); }
  std::string SettingsFolder() const { return fs::path(registry_).parent_path().string(); }

  // Keeps a copy of the game, temporary and settings folders as they are,
  // and puts it back over them.
  void Keep() const {
    fs::remove_all(kept_);
    fs::create_directories(kept_);
    for (const std::string& f : {game_, tmp_, SettingsFolder()})
      fs::copy(f, kept_ + "/" + fs::path(f).filename().string(), fs::copy_options::recursive);
  }
  void PutBack() const {
    for (const std::string& f : {game_, tmp_, SettingsFolder()}) {
      fs::remove_all(f);
      fs::copy(kept_ + "/" + fs::path(f).filename().string(), f, fs::copy_options::recursive);
    }
  }

  // Every replaced member new, every other member as it was, the
  // directory valid, both programs new and runnable, nothing else left.
  void ExpectUpdated(const std::string& svsetup = "SVSetup") const {
    Members pak = read_pak(game_ + "/SV.PAK");
    EXPECT_EQ(pak.list.size(), replaced().size() + bystanders().size());
    for (const auto& [name, contents] : replaced()) EXPECT_EQ(pak.get(name), contents.second) << name;
    for (const auto& [name, data] : bystanders()) EXPECT_EQ(pak.get(name), data) << name;
    EXPECT_EQ(update_test::read_file(game_ + "/SV"), kNewSV);
    EXPECT_EQ(update_test::read_file(game_ + "/" + svsetup), kNewSetup);
    EXPECT_TRUE(is_program(game_ + "/SV"));
    EXPECT_TRUE(is_program(game_ + "/" + svsetup));
    EXPECT_EQ(update_test::listing(game_), (std::vector<std::string>{"SV", "SV.PAK", svsetup}));
    EXPECT_EQ(Setting("VERSION"), "1.041");
  }

  // The game exactly as it was installed, nothing beside it.
  void ExpectUntouched(const std::string& version = "1.04") const {
    Members pak = read_pak(game_ + "/SV.PAK");
    EXPECT_EQ(pak.list.size(), replaced().size() + bystanders().size());
    for (const auto& [name, contents] : replaced()) EXPECT_EQ(pak.get(name), contents.first) << name;
    for (const auto& [name, data] : bystanders()) EXPECT_EQ(pak.get(name), data) << name;
    EXPECT_EQ(update_test::read_file(game_ + "/SV"), kOldSV);
    EXPECT_EQ(update_test::read_file(game_ + "/SVSetup"), kOldSetup);
    EXPECT_EQ(update_test::listing(game_), (std::vector<std::string>{"SV", "SV.PAK", "SVSetup"}));
    EXPECT_EQ(Setting("VERSION"), version);
  }

  TempDir root_;
  std::string game_ = root_.file("Game");
  std::string update_ = root_.file("update");
  std::string registry_ = root_.file("settings/Selvaris.reg");
  std::string tmp_ = root_.file("tmp");
  std::string answers_ = root_.file("answers");
  std::string declined_ = root_.file("declined");
  std::string kept_ = root_.file("kept");
  std::string transcript_ = root_.file("transcript");
  std::string log_ = root_.file("log");
};

class PatchFixture : public ::testing::Test, public Install {
 public:
  ~PatchFixture() override { unsetenv("SV_REGISTRY"); }
};

}  // namespace patch_test
