// The built programs end to end: an update made by sfxmake from the built
// sfxunzip and svpatch, answered through a file of scripted answers; and the
// built svpatch stopped at each write, rename, flush, delete and permission
// change it makes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "engine/files/update_mark.h"
#include "engine/platform/message_box.h"
#include "engine/platform/text.h"
#include "tests/update/patch/patch_fixture.h"
#include "tools/sfxmake/sfxmake.h"

namespace {

using namespace patch_test;

// How many programs the sweeps run at once.
constexpr int kWidth = 4;

// "更新完成 !" and the start of "更新失敗，..." as the transcript writes them.
const char kDoneLine[] = "box Selvaris V1.04  \u66f4\u65b0\u7a0b\u5f0f | \u66f4\u65b0\u5b8c\u6210 !\n";
// "您已經更新過了。"
const char kAlreadyDoneLine[] =
    "box Selvaris V1.04  \u66f4\u65b0\u7a0b\u5f0f | \u60a8\u5df2\u7d93\u66f4\u65b0\u904e\u4e86\u3002\n";
const char kFailedLine[] =
    "box Selvaris V1.04  \u66f4\u65b0\u7a0b\u5f0f | \u66f4\u65b0\u5931\u6557\uff0c\u8acb\u6aa2\u67e5\uff1a";

class PatchProgram : public PatchFixture {};

std::string ended_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return std::to_string(pid);
}

TEST_F(PatchProgram, AnUpdateArchiveUnpacksAndAppliesItself) {
  std::vector<sfxmake::Member> members = {
      {"svpatch", update_test::read_file(update_test::built_program("svpatch"))},
      {"UPDATE.PAK", update_test::read_file(update_ + "/UPDATE.PAK")},
  };
  std::string bytes, error;
  ASSERT_TRUE(sfxmake::build(update_test::read_file(update_test::built_program("sfxunzip")), "svpatch",
                             members, {}, &bytes, &error))
      << error;
  std::string archive = root_.file("Selvaris-1.041-update");
  update_test::write_file(archive, bytes);
  chmod(archive.c_str(), 0755);
  fs::remove_all(update_);
  // No game folder recorded: it is asked for.
  SetSetting("GAMEDIR", "");
  update_test::write_file(answers_, "confirm ok\nfolder " + game_ + "\n");
  EXPECT_EQ(update_test::run(archive, Env(), root_.path(), log_), 0) << Log();
  // "Selvaris 更新程式" asks "要執行更新嗎？", the folder is asked for with
  // "請選擇遊戲資料夾：", and "更新完成 !" shows in the box captioned
  // "Selvaris V1.04  更新程式".
  EXPECT_EQ(Transcript(),
            "confirm Selvaris \u66f4\u65b0\u7a0b\u5f0f | \u8981\u57f7\u884c\u66f4\u65b0\u55ce\uff1f\n"
            "folder \u8acb\u9078\u64c7\u904a\u6232\u8cc7\u6599\u593e\uff1a | \n" +
                std::string(kDoneLine));
  ExpectUpdated();
  EXPECT_EQ(update_test::listing(tmp_), std::vector<std::string>{});

  // An update whose program fails says so in its own exit code.
  Reset();
  ASSERT_TRUE(sfxmake::build(update_test::read_file(update_test::built_program("sfxunzip")), "svpatch",
                             {members[0], {"NOT-THE-UPDATE", "x"}}, {}, &bytes, &error));
  update_test::write_file(archive, bytes);
  EXPECT_EQ(update_test::run(archive, Env(), root_.path(), log_), 1) << Log();
  ExpectUntouched();
}

TEST_F(PatchProgram, WithNobodyToAskItTouchesNothingAndSaysSoInItsExitCode) {
  std::map<std::string, std::string> env = Env();
  env["SV_UPDATE_ANSWERS"] = "";
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  EXPECT_EQ(update_test::run(update_test::built_program("svpatch"), env, update_, log_), 2) << Log();
  EXPECT_NE(Transcript().find("declined"), std::string::npos) << Transcript();
  ExpectUntouched();
}

// The game itself refuses to start in a folder an update did not finish in,
// and says which update to run again.
TEST_F(PatchProgram, TheGameDoesNotStartWhereAnUpdateDidNotFinish) {
  update_test::write_file(game_ + "/UPDATE.RUN", "1.041\r\n");
  UseStore();
  OsRegKey* key = os_reg_create_key("Software\\ROZUREZUR\\Selvaris");
  ASSERT_NE(key, nullptr);
  const uint32_t zero = 0;
  os_reg_set_value(key, "Hardware", REG_DWORD, &zero, 4);
  ASSERT_TRUE(os_reg_close_key(key));
  EXPECT_EQ(update_test::run(update_test::built_program("SV"),
                             {{"SV_REGISTRY", registry_}, {"TMPDIR", tmp_}, {"SDL_VIDEODRIVER", "dummy"}},
                             game_, log_),
            0);
  EXPECT_NE(Log().find(os_big5_to_utf8(update_unfinished_text("1.041").c_str())), std::string::npos) << Log();
  EXPECT_EQ(update_test::listing(game_), (std::vector<std::string>{"SV", "SV.PAK", "SVSetup", "UPDATE.RUN"}));
}

// What killed runs left behind (provably theirs: their name holds the id of
// a process that has ended) goes; what a running process uses stays.
TEST_F(PatchProgram, TheNextRunTakesAwayWhatKilledRunsLeft) {
  const std::string dead = ended_pid();
  for (const std::string& name : {".SV.new" + dead + "-0", ".SVSetup.new" + dead + "-0",
                                  ".SV.PAK.new" + dead + "-0", ".UPDATE.RUN.new" + dead + "-3"})
    update_test::write_file(game_ + "/" + name, "left by a killed run");
  update_test::write_file(game_ + "/.SV.new1-0", "its maker runs");
  update_test::write_file(tmp_ + "/sv." + dead + ".AbCdEf/PAK00001.TMP", "left");
  update_test::write_file(tmp_ + "/sfxunzip." + dead + ".AbCdEf/svpatch", "left");
  update_test::write_file(tmp_ + "/sv.1.AbCdEf/PAK00001.TMP", "its maker runs");
  std::string settings = fs::path(registry_).parent_path();
  update_test::write_file(settings + "/.Selvaris.reg.new" + dead + "-0", "a store never put in place");
  EXPECT_EQ(RunPatch(), 0) << Log();
  EXPECT_EQ(update_test::listing(settings), (std::vector<std::string>{"Selvaris.reg", "svpatch.lock"}));
  EXPECT_NE(Transcript().find(kDoneLine), std::string::npos) << Transcript();
  EXPECT_EQ(update_test::listing(game_), (std::vector<std::string>{".SV.new1-0", "SV", "SV.PAK", "SVSetup"}));
  EXPECT_EQ(update_test::listing(tmp_), (std::vector<std::string>{"sv.1.AbCdEf", "sv.1.AbCdEf/PAK00001.TMP"}));
}

// The state of an install after a stopped run.
struct Look {
  bool archiveParses = false, membersOldOrNew = true, allOld = true, allNew = true;
  std::string version;
  bool marked = false;
  bool operator==(const Look&) const = default;
};

Look look_at(const Install& in) {
  Look l;
  Members pak = read_pak(in.game_ + "/SV.PAK");
  l.archiveParses = pak.parsed && pak.list.size() == replaced().size() + bystanders().size();
  for (const auto& [name, contents] : replaced()) {
    std::string got = pak.get(name);
    l.membersOldOrNew &= got == contents.first || got == contents.second;
    l.allOld &= got == contents.first;
    l.allNew &= got == contents.second;
  }
  for (const auto& [name, data] : bystanders()) l.membersOldOrNew &= pak.get(name) == data;
  const char* programs[2][3] = {{"SV", kOldSV, kNewSV}, {"SVSetup", kOldSetup, kNewSetup}};
  for (auto [file, oldBytes, newBytes] : programs) {
    std::string got = update_test::read_file(in.game_ + "/" + file);
    l.membersOldOrNew &= (got == oldBytes || got == newBytes) && is_program(in.game_ + "/" + file);
    l.allOld &= got == oldBytes;
    l.allNew &= got == newBytes;
  }
  l.version = in.Setting("VERSION");
  l.allOld &= l.version == "1.04";
  l.allNew &= l.version == "1.041";
  l.marked = in.Marked();
  return l;
}

std::vector<std::string> g_boxes;
int capture_box(OsWindow, const char* text, const char*, uint32_t) {
  g_boxes.push_back(text);
  return IDOK;
}

// Whether the game would start in the install's folder, and what it says.
bool game_refuses(const Install& in, std::string* said) {
  OsMessageBoxHook old = os_set_message_box_hook(capture_box);
  g_boxes.clear();
  bool refused;
  {
    ScopedChdir cd(in.game_);
    refused = update_refuses_start();
  }
  os_set_message_box_hook(old);
  *said = g_boxes.empty() ? "" : g_boxes[0];
  return refused;
}

// Runs svpatch on fresh installs with the fault at point 1, 2, ... (a few at
// once) until a run gets past its last such point. Returns the installs of
// the runs the fault stopped (the index is the point less one) and calls
// check on each.
std::vector<std::unique_ptr<Install>> sweep(const char* fault, const char* suffix,
                                            const std::function<void(Install&, int rc)>& check) {
  std::vector<std::unique_ptr<Install>> stopped;
  for (int first = 1; first < 200; first += kWidth) {
    std::vector<std::unique_ptr<Install>> batch;
    std::vector<update_test::Job> jobs;
    for (int n = first; n < first + kWidth; ++n) {
      batch.push_back(std::make_unique<Install>());
      jobs.push_back(batch.back()->PatchJob(fault, std::to_string(n) + suffix));
    }
    std::vector<update_test::Job*> all;
    for (auto& j : jobs) all.push_back(&j);
    update_test::run_all(all, kWidth);
    for (size_t i = 0; i < batch.size(); ++i) {
      Install& in = *batch[i];
      SCOPED_TRACE(std::string(fault) + "=" + std::to_string(first + static_cast<int>(i)) + suffix);
      bool finished = jobs[i].rc == 0 && in.Transcript().find(kDoneLine) != std::string::npos;
      if (finished) {
        // Past the last point: nothing failed.
        in.ExpectUpdated();
        EXPECT_EQ(update_test::listing(in.tmp_), std::vector<std::string>{});
        return stopped;
      }
      check(in, jobs[i].rc);
      stopped.push_back(std::move(batch[i]));
    }
  }
  ADD_FAILURE() << "the run never got past its last point";
  return stopped;
}

// Each run, once stopped, is run again without a fault: it finishes the
// update (or finds it finished) and takes away what the stopped run left.
void rerun_all(std::vector<std::unique_ptr<Install>>& installs) {
  std::vector<update_test::Job> jobs;
  std::vector<bool> done;
  for (auto& in : installs) {
    Look l = look_at(*in);
    done.push_back(l.allNew && !l.marked);
    jobs.push_back(in->PatchJob());
  }
  std::vector<update_test::Job*> all;
  for (auto& j : jobs) all.push_back(&j);
  update_test::run_all(all, kWidth);
  for (size_t i = 0; i < installs.size(); ++i) {
    SCOPED_TRACE("the run again after point " + std::to_string(i + 1));
    EXPECT_EQ(jobs[i].rc, 0) << installs[i]->Log();
    EXPECT_NE(installs[i]->Transcript().find(done[i] ? kAlreadyDoneLine : kDoneLine), std::string::npos)
        << installs[i]->Transcript();
    installs[i]->ExpectUpdated();
    EXPECT_EQ(update_test::listing(installs[i]->tmp_), std::vector<std::string>{});
    EXPECT_EQ(update_test::listing(fs::path(installs[i]->registry_).parent_path()),
              (std::vector<std::string>{"Selvaris.reg", "svpatch.lock"}));
  }
}

// Whether the game folder holds a staging file of that name's.
bool holds_staging_of(const Install& in, const std::string& name) {
  for (const std::string& entry : update_test::listing(in.game_))
    if (entry.rfind("." + name + ".new", 0) == 0) return true;
  return false;
}

// A run on each stopped install that does not go ahead: declined at its
// question, or with nobody to ask. Before the question it takes away what
// the stopped run left (staging files beside the game, the store's, the
// private temporary folders); the mark stays where there was one, and the
// game goes on refusing to start there; nothing else changes.
enum class NotAhead { kDeclined, kNoDisplay };
void run_without_going_ahead(std::vector<std::unique_ptr<Install>>& installs, NotAhead how) {
  std::vector<Look> before;
  std::vector<update_test::Job> jobs;
  for (auto& in : installs) {
    before.push_back(look_at(*in));
    jobs.push_back(how == NotAhead::kDeclined ? in->DeclinedJob() : in->NoDisplayJob());
  }
  std::vector<update_test::Job*> all;
  for (auto& j : jobs) all.push_back(&j);
  update_test::run_all(all, kWidth);
  for (size_t i = 0; i < installs.size(); ++i) {
    const Install& in = *installs[i];
    SCOPED_TRACE(std::string(how == NotAhead::kDeclined ? "declined" : "no display") + " after point " +
                 std::to_string(i + 1));
    EXPECT_EQ(jobs[i].rc, how == NotAhead::kDeclined ? 0 : 2) << in.Log();
    EXPECT_TRUE(look_at(in) == before[i]);
    std::vector<std::string> game = {"SV", "SV.PAK", "SVSetup"};
    if (before[i].marked) game.push_back("UPDATE.RUN");
    EXPECT_EQ(update_test::listing(in.game_), game);
    EXPECT_EQ(update_test::listing(in.tmp_), std::vector<std::string>{});
    EXPECT_EQ(update_test::listing(in.SettingsFolder()), (std::vector<std::string>{"Selvaris.reg", "svpatch.lock"}));
    std::string said;
    EXPECT_EQ(game_refuses(in, &said), before[i].marked);
  }
}

// Killed at each write, rename, flush, delete and permission change in
// turn: every member reads back old or new, never a mix; the game folder is
// the old game, or the new one with the new version, or it holds the
// update's mark and the game refuses to start there; the version says 1.041
// only once all of it is new. A run that does not go ahead leaves nothing
// of the killed one but the mark, and the next run that does finishes.
TEST(PatchKill, KilledAtAnyPointTheGameIsOldNewOrMarkedAndTheNextRunFinishes) {
  int killed = 0, leftArchive = 0, leftPrograms = 0;
  auto installs = sweep("SV_KILL_AT", "", [&](Install& in, int rc) {
    leftArchive += holds_staging_of(in, "SV.PAK");
    leftPrograms += holds_staging_of(in, "SV") && holds_staging_of(in, "SVSetup");
    EXPECT_EQ(rc, -1) << in.Log();
    ++killed;
    Look l = look_at(in);
    EXPECT_TRUE(l.archiveParses);
    EXPECT_TRUE(l.membersOldOrNew);
    EXPECT_TRUE(l.version == "1.04" || l.version == "1.041") << l.version;
    if (l.version == "1.041") {
      EXPECT_TRUE(l.allNew);
    }
    if (!l.marked) {
      EXPECT_TRUE(l.allOld || l.allNew);
    }
    std::string said;
    EXPECT_EQ(game_refuses(in, &said), l.marked);
    if (l.marked) {
      EXPECT_EQ(said, update_unfinished_text("1.041"));
    }
  });
  // The sweep went through the mark, the programs, the four members, the
  // archive's switch and the version, and runs stopped while the staging
  // copy of SV.PAK and the staged programs were on the disk.
  EXPECT_GT(killed, 20);
  EXPECT_GT(leftArchive, 0);
  EXPECT_GT(leftPrograms, 0);
  for (auto& in : installs) in->Keep();
  run_without_going_ahead(installs, NotAhead::kDeclined);
  for (auto& in : installs) in->PutBack();
  run_without_going_ahead(installs, NotAhead::kNoDisplay);
  rerun_all(installs);
  unsetenv("SV_REGISTRY");
}

// A write failing at any point, alone or with every later one (a full
// disk): the box says the update failed, the exit code says so, the game
// and its version are as they were, every member byte for byte, nothing is
// left beside them; once the disk takes writes again, the next run
// finishes.
TEST(PatchDiskFull, AWriteFailingAtAnyPointLeavesTheOldGame) {
  for (const char* persistent : {"", "+"}) {
    SCOPED_TRACE(*persistent ? "every write from there on fails" : "that write alone fails");
    int failed = 0;
    auto installs = sweep("SV_FAIL_WRITE", persistent, [&](Install& in, int rc) {
      ++failed;
      EXPECT_EQ(rc, 1) << in.Log();
      EXPECT_NE(in.Transcript().find(kFailedLine), std::string::npos) << in.Transcript();
      in.ExpectUntouched();
      std::string said;
      EXPECT_FALSE(game_refuses(in, &said));
      EXPECT_EQ(update_test::listing(in.tmp_), std::vector<std::string>{});
      EXPECT_EQ(update_test::listing(fs::path(in.registry_).parent_path()),
                (std::vector<std::string>{"Selvaris.reg", "svpatch.lock"}));
    });
    EXPECT_GT(failed, 10);  // the mark, the programs, all four members, the version
    if (*persistent) rerun_all(installs);
  }
  unsetenv("SV_REGISTRY");
}

}  // namespace
