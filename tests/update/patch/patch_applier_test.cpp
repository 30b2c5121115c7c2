/*
 * Runs the whole patch program against a small game folder and update folder made by the fixture,
 * with a double answering its dialogs. Each test damages or rearranges those folders or the stored
 * settings, calls Run with the answers in the order they will be asked for, and checks the exit
 * code, the dialogs shown and what became of the game. The double is put in place for the life of
 * a test and the former dialogs come back afterwards. Tests that run the program over several
 * cases use Reset where a case needs the folders made anew.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <deque>
#include <functional>

#include "tests/update/patch/patch_fixture.h"
#include "update/common/update_dialogs.h"
#include "update/patch/patch_applier.h"
#include "update/patch/patch_texts.h"

namespace {

using namespace patch_test;

// Answers in order; records every question and box.
class DialogDouble : public UpdateDialogs {
 public:
  std::deque<std::string> answers;  // "ok", "cancel" or a folder
  std::vector<std::string> shown;   // "confirm", "folder <start>", "box <text>"

  // Ignores the texts it is given. Any answer other than "ok" counts as a refusal.
  bool Confirm(const char*, const char*) override {
    shown.push_back("confirm");
    return Next() == "ok";
  }
  // The string is read and written: it comes in holding the folder the search starts from, which
  // is recorded first, and leaves holding the answer. On "cancel" it keeps its value.
  bool BrowseForFolder(const char*, std::string* folder) override {
    shown.push_back("folder " + *folder);
    std::string a = Next();
    if (a == "cancel") return false;
    *folder = a;
    return true;
  }
  // Takes no answer from the queue, so tests list answers for questions only. The caption is
  // checked here for every box shown.
  int MessageBox(const char* text, const char* caption, uint32_t) override {
    EXPECT_STREQ(caption, kPatchCaption);
    shown.push_back(std::string("box ") + text);
    return 1;
  }

 private:
  // An empty queue gives "cancel", so a program that asks more often than a test foresaw is turned
  // down instead of being fed a stale answer.
  std::string Next() {
    if (answers.empty()) return "cancel";
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
};

class PatchApplier : public PatchFixture {
 protected:
  PatchApplier() { old_ = set_update_dialogs(&dialogs_); }
  // Runs before dialogs_ is destroyed, so the program is never left with a pointer to a dead
  // double.
  ~PatchApplier() override { set_update_dialogs(old_); }

  // Makes the update folder the working directory for the length of the run and returns the
  // program's exit code. The record of dialogs is cleared at the start and not at the end, so a
  // test can read it until its next run.
  int Run(std::deque<std::string> answers) {
    dialogs_.answers = std::move(answers);
    dialogs_.shown.clear();
    ScopedChdir cd(update_);
    return patch_main();
  }
  // The one box shown last starts with this text.
  void ExpectBox(const char* text) {
    // Leaves only this helper when it fails, not the calling test, but it keeps back() from being
    // called on an empty list.
    ASSERT_FALSE(dialogs_.shown.empty());
    // Compares the start only, so a box may carry more text after the given one.
    EXPECT_EQ(dialogs_.shown.back().rfind(std::string("box ") + text, 0), 0u) << dialogs_.shown.back();
  }

  DialogDouble dialogs_;
  UpdateDialogs* old_ = nullptr;
};

TEST(PatchVersion, NewerOnlyByPlainByteOrder) {
  // The limit is 1.041. "1.0409" is older because its fifth character, 0, is below 1, however long
  // the string is; an empty string comes before everything.
  for (const char* older : {"0.00", "0.99", "1.04", "1.040", "", "1.0409"}) EXPECT_TRUE(IsOlderVersion(older)) << older;
  // The limit itself is not older. "10.0" counts as newer because the character 0 sorts after the
  // point, and "\xA4\xA4" only if bytes are compared as unsigned.
  for (const char* newer : {"1.041", "1.05", "10.0", "1.0410", "2", "\xA4\xA4"}) EXPECT_FALSE(IsOlderVersion(newer)) << newer;
}

TEST_F(PatchApplier, SettingsOfAnyTypeOrLengthReadSafely) {
  OsRegKey* key = os_reg_create_key(kPatchRegistryKey);
  ASSERT_NE(key, nullptr);
  // Nine bytes: four of version, the zero and four more. The type is not a string type either, and
  // the value is still read.
  os_reg_set_value(key, "VERSION", REG_BINARY, "1.05\0junk", 9);  // cut at its zero
  std::string longFolder(300, 'g');
  os_reg_set_value(key, "GAMEDIR", REG_SZ, longFolder.data(), 300);  // too long: the default
  ASSERT_TRUE(os_reg_close_key(key));
  PatchSettings s = ReadPatchSettings();
  EXPECT_EQ(s.version, "1.05");
  EXPECT_EQ(s.game_folder, "");
  // A version longer than 260 bytes gives its first 260, not the default.
  std::string longVersion = "1.05" + std::string(300, '7');
  SetSetting("VERSION", longVersion);
  // The stored version has 4 + 300 = 304 bytes, so the last 44 are dropped.
  EXPECT_EQ(ReadPatchSettings().version, longVersion.substr(0, 260));
  unsetenv("SV_REGISTRY");
  // Names a registry file that does not exist, so both settings fall back to their defaults.
  setenv("SV_REGISTRY", root_.file("none/missing.reg").c_str(), 1);
  s = ReadPatchSettings();
  EXPECT_EQ(s.version, "0.00");
  EXPECT_EQ(s.game_folder, "");
}

TEST_F(PatchApplier, UpdatesAReadOnlyArchiveAndProgramsOfAnyCaseWithoutFollowingLinks) {
  // The update has to change this file although its mode forbids writing.
  chmod((game_ + "/SV.PAK").c_str(), 0444);
  // The settings program spelled in lower case, the game a link to a file
  // outside: the one is replaced in place, the other replaced, not followed.
  fs::rename(game_ + "/SVSetup", game_ + "/svsetup");
  update_test::write_file(root_.file("elsewhere"), "not the game");
  fs::remove(game_ + "/SV");
  // If the link were followed, the new game would be written over the outside file and the folder
  // would still hold a link.
  fs::create_symlink(root_.file("elsewhere"), game_ + "/SV");

  EXPECT_EQ(Run({"ok"}), 0);
  // The question and the closing box, nothing else.
  EXPECT_EQ(dialogs_.shown.size(), 2u);
  ExpectBox(kPatchDone);
  ExpectUpdated("svsetup");
  EXPECT_EQ(update_test::read_file(root_.file("elsewhere")), "not the game");
  // The update folder's own files are left as they came.
  EXPECT_EQ(update_test::listing(update_), std::vector<std::string>{"UPDATE.PAK"});
}

TEST_F(PatchApplier, CancelTouchesNothingAndShowsNoBox) {
  EXPECT_EQ(Run({"cancel"}), 0);
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"confirm"});
  ExpectUntouched();
}

TEST_F(PatchApplier, AnUpToDateGameIsLeftAlone) {
  // The same version and a newer one. Both end with exit code 0, as nothing has failed.
  for (const char* version : {"1.041", "1.05"}) {
    SetSetting("VERSION", version);
    EXPECT_EQ(Run({"ok"}), 0);
    ExpectBox(kPatchAlreadyDone);
    ExpectUntouched(version);
  }
}

// Whatever fails before anything is switched leaves the game as it was:
// the box shows its text as it stands, what failed goes to stderr.
TEST_F(PatchApplier, AFailureSaysWhatFailedOnStderrAndLeavesTheGameAsItWas) {
  auto without = [](const std::string& left_out) {
    std::vector<pakpack::Member> update = {{"UPDATE\\SV.EXE", kNewSV}, {"UPDATE\\SVSETUP.EXE", kNewSetup}};
    for (const auto& [name, contents] : replaced())
      update.push_back({"UPDATE\\" + name.substr(name.find_last_of('\\') + 1), contents.second});
    std::erase_if(update, [&](const pakpack::Member& m) { return m.name == left_out; });
    return build_pak(update);
  };
  // The damage is done to freshly made folders. The box must match in full, while the detail need
  // only occur somewhere in what goes to stderr.
  struct Case {
    const char* what;
    std::function<void(PatchApplier*)> damage;
    const char* box;
    const char* detail;
  } cases[] = {
      {"no update archive", [](PatchApplier* t) { fs::remove(t->update_ + "/UPDATE.PAK"); },
       kPatchUpdateArchiveFailed, "UPDATE.PAK"},
      {"a member missing from the game's archive",
       [](PatchApplier* t) {
         std::vector<pakpack::Member> game;
         for (const auto& [name, contents] : replaced())
           if (name != "SCRIPT\\ACTION.SO") game.push_back({name, contents.first});
         for (const auto& [name, data] : bystanders()) game.push_back({name, data});
         update_test::write_file(t->game_ + "/SV.PAK", build_pak(game));
       },
       kPatchFailed, "SCRIPT\\ACTION.SO"},
      {"the game missing from the update",
       [&](PatchApplier* t) { update_test::write_file(t->update_ + "/UPDATE.PAK", without("UPDATE\\SV.EXE")); },
       kPatchFailed, "UPDATE\\SV.EXE"},
      {"a member missing from the update",
       [&](PatchApplier* t) { update_test::write_file(t->update_ + "/UPDATE.PAK", without("UPDATE\\MAP290.SO")); },
       kPatchFailed, "UPDATE\\MAP290.SO"},
      {"a damaged game archive",
       [](PatchApplier* t) { update_test::write_file(t->game_ + "/SV.PAK", "PAKS and nothing more"); },
       kPatchGameArchiveFailed, "SV.PAK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    std::string before = update_test::read_file(game_ + "/SV.PAK");
    c.damage(this);
    // Read again because two of the cases change the game's archive themselves. The run must leave
    // the archive as the damage left it, not as it was before.
    std::string damaged = update_test::read_file(game_ + "/SV.PAK");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"ok"}), 1);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(dialogs_.shown.empty());
    // Compared in full, unlike in ExpectBox, so a file name added to the text would fail the test.
    EXPECT_EQ(dialogs_.shown.back(), std::string("box ") + c.box);
    EXPECT_NE(err.find(c.detail), std::string::npos) << err;
    EXPECT_EQ(Setting("VERSION"), "1.04");
    EXPECT_EQ(update_test::read_file(game_ + "/SV.PAK"), damaged);
    EXPECT_EQ(update_test::read_file(game_ + "/SV"), kOldSV);
    EXPECT_EQ(update_test::read_file(game_ + "/SVSetup"), kOldSetup);
    // The exact list also shows that neither the mark of an unfinished run nor a temporary file
    // stays behind.
    EXPECT_EQ(update_test::listing(game_), (std::vector<std::string>{"SV", "SV.PAK", "SVSetup"}));
    // Holds for the cases that damage only the update; for the others the archive already differs
    // from what the fixture made.
    if (damaged == before) ExpectUntouched();
  }
}

// The sources come from UPDATE.PAK alone and the members go into SV.PAK
// alone: a plain file or a member of the game's archive of the same name
// is neither copied nor written.
TEST_F(PatchApplier, ReadsOnlyFromTheUpdateArchiveAndWritesOnlyIntoTheGames) {
  // These carry names the update uses for its sources, so a search through both archives could
  // pick them up by mistake.
  std::vector<pakpack::Member> game = {{"UPDATE\\SYSTEM.SO", "an impostor in the game's archive"},
                                       {"UPDATE\\SV.EXE", "another"}};
  for (const auto& [name, contents] : replaced()) game.push_back({name, contents.first});
  for (const auto& [name, data] : bystanders()) game.push_back({name, data});
  update_test::write_file(game_ + "/SV.PAK", build_pak(game));
  update_test::write_file(update_ + "/update/action.so", "a plain file");
  update_test::write_file(update_ + "/script/system.so", "a plain file");
  EXPECT_EQ(Run({"ok"}), 0);
  ExpectBox(kPatchDone);
  Members pak = read_pak(game_ + "/SV.PAK");
  for (const auto& [name, contents] : replaced()) EXPECT_EQ(pak.get(name), contents.second) << name;
  // The same name exists in the update's archive, yet the game's member of that name keeps its
  // contents.
  EXPECT_EQ(pak.get("UPDATE\\SYSTEM.SO"), "an impostor in the game's archive");
  EXPECT_EQ(update_test::read_file(game_ + "/SV"), kNewSV);
  EXPECT_EQ(update_test::read_file(update_ + "/script/system.so"), "a plain file");
  EXPECT_EQ(update_test::read_file(update_ + "/update/action.so"), "a plain file");
}

// A run of this update that did not finish left its mark: the next run
// does it all again even though the version already says 1.041, and a run
// that fails in such a folder keeps the mark.
TEST_F(PatchApplier, TheMarkOfAnUnfinishedRunMakesTheNextRunFinishIt) {
  SetSetting("VERSION", "1.041");
  // Stands for a run that stopped partway: the new game is in place, the version is set and the
  // mark is still there, but the archive is the old one.
  update_test::write_file(game_ + "/SV", kNewSV);
  update_test::write_file(game_ + "/UPDATE.RUN", "1.041\r\n");
  fs::remove(update_ + "/UPDATE.PAK");
  EXPECT_EQ(Run({"ok"}), 1);
  // This box and not the one for a finished update: the mark outweighed the version, and the run
  // got as far as looking for its archive.
  ExpectBox(kPatchUpdateArchiveFailed);
  EXPECT_TRUE(Marked());
  Reset();
  SetSetting("VERSION", "1.041");
  update_test::write_file(game_ + "/UPDATE.RUN", "1.041\r\n");
  EXPECT_EQ(Run({"ok"}), 0);
  ExpectBox(kPatchDone);
  ExpectUpdated();
  // Another update's mark does not make this one run again.
  Reset();
  SetSetting("VERSION", "1.05");
  update_test::write_file(game_ + "/UPDATE.RUN", "1.05\r\n");
  EXPECT_EQ(Run({"ok"}), 0);
  ExpectBox(kPatchAlreadyDone);
  // The mark stays, since it belongs to the other update.
  EXPECT_TRUE(Marked());
}

TEST_F(PatchApplier, AskForTheFolderUntilOneHoldsTheGame) {
  SetSetting("GAMEDIR", root_.file("moved"));
  std::string wrong = root_.file("wrong");
  fs::create_directories(wrong);
  EXPECT_EQ(Run({"ok", wrong, game_ + "/"}), 0);
  // The question, the folder dialog, the box refusing the wrong folder, the dialog again and the
  // closing box. The second dialog starts from the folder just refused, and the accepted one may
  // end in a slash.
  EXPECT_EQ(dialogs_.shown.size(), 5u);
  EXPECT_EQ(dialogs_.shown[1], "folder " + root_.file("moved"));
  EXPECT_EQ(dialogs_.shown[2], std::string("box ") + kPatchWrongFolder);
  EXPECT_EQ(dialogs_.shown[3], "folder " + wrong);
  ExpectBox(kPatchDone);
  ExpectUpdated();
}

TEST_F(PatchApplier, FoldersReachedThroughLinksOrWithoutTheArchiveDoNotCount) {
  fs::create_directory_symlink(game_, root_.file("link"));
  std::string linkedPak = root_.file("linked-pak");
  fs::create_directories(linkedPak);
  fs::create_symlink(game_ + "/SV.PAK", linkedPak + "/SV.PAK");
  std::string pakFolder = root_.file("pak-folder");
  fs::create_directories(pakFolder + "/SV.PAK");
  // The link appears with a slash too, because a path ending in one leads the system through the
  // link to the folder behind it, so a plain check of the path would no longer see a link. The
  // last two are a relative path and an empty one.
  for (std::string gamedir : {root_.file("link"), root_.file("link") + "/", linkedPak, pakFolder,
                              std::string("Game"), std::string("")}) {
    SCOPED_TRACE(gamedir);
    SetSetting("GAMEDIR", gamedir);
    // The folder is asked for; cancelling it opens the question again.
    EXPECT_EQ(Run({"ok", "cancel", "cancel"}), 0);
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"confirm", "folder " + gamedir, "confirm"}));
    ExpectUntouched();
  }
}

TEST_F(PatchApplier, ASecondInstanceEndsAtOnce) {
  std::string lock = patch_lock_path();
  fs::create_directories(fs::path(lock).parent_path());
  // The test plays the other instance. Locks made with flock belong to the opened file, so this
  // one shuts out the program even though both run in the same process.
  int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Run({"ok"}), 0);
  // Not even the first question is asked, and the exit code is still 0.
  EXPECT_TRUE(dialogs_.shown.empty());
  ExpectUntouched();
  // Gives up the lock but leaves the file, so the next run shows that the lock counts and not the
  // file's presence.
  close(fd);
  EXPECT_EQ(Run({"ok"}), 0);
  ExpectUpdated();
}

}  // namespace
