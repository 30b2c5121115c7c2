// The built programs end to end: an update made by sfxmake from the built
// sfxunzip and svpatch, answered through a file of scripted answers.
#include <gtest/gtest.h>

#include "tests/update/patch/patch_fixture.h"
#include "tools/sfxmake/sfxmake.h"

namespace {

using namespace patch_test;

class PatchProgram : public PatchFixture {
 public:
  PatchProgram() {
    update_test::write_file(answers_, "confirm ok\n");
    fs::create_directories(tmp_);
  }
  std::map<std::string, std::string> Env(const std::string& failingWrite = "") {
    return {{"SV_REGISTRY", registry_},         {"TMPDIR", tmp_},
            {"SV_UPDATE_ANSWERS", answers_},    {"SV_UPDATE_TRANSCRIPT", transcript_},
            {"SV_FAIL_WRITE", failingWrite}};
  }
  // svpatch as the self-extractor starts it: in the folder it was unpacked to.
  int RunPatch(const std::string& failingWrite = "") {
    fs::remove(transcript_);
    return update_test::run(update_test::built_program("svpatch"), Env(failingWrite), update_,
                            root_.file("log"));
  }
  std::string Transcript() { return update_test::read_file(transcript_); }

  std::string answers_ = root_.file("answers");
  std::string transcript_ = root_.file("transcript");
  std::string tmp_ = root_.file("tmp");
};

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
  EXPECT_EQ(update_test::run(archive, Env(), root_.path(), root_.file("log")), 0)
      << update_test::read_file(root_.file("log"));
  // "Selvaris 更新程式" asks "要執行更新嗎？", the folder is asked for with
  // "請選擇遊戲資料夾：", and "更新完成 !" shows in the box captioned
  // "Selvaris V1.04  更新程式".
  EXPECT_EQ(Transcript(),
            "confirm Selvaris \u66f4\u65b0\u7a0b\u5f0f | \u8981\u57f7\u884c\u66f4\u65b0\u55ce\uff1f\n"
            "folder \u8acb\u9078\u64c7\u904a\u6232\u8cc7\u6599\u593e\uff1a | \n"
            "box Selvaris V1.04  \u66f4\u65b0\u7a0b\u5f0f | \u66f4\u65b0\u5b8c\u6210 !\n");
  ExpectUpdated();
  EXPECT_EQ(update_test::listing(tmp_), std::vector<std::string>{});
}

// Each write in turn fails, as on a full disk: the programs are never
// partly written, the version is recorded only after everything was, and a
// run without the fault finishes the update.
TEST_F(PatchProgram, AFailedWriteAnywhereLeavesAGameTheNextRunCanFinish) {
  int n = 1;
  for (; n < 64; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    Reset();
    int rc = RunPatch(std::to_string(n));
    bool done = Setting("VERSION") == "1.041";
    std::string sv = update_test::read_file(game_ + "/SV");
    std::string setup = update_test::read_file(game_ + "/SVSetup");
    EXPECT_TRUE(sv == kOldSV || sv == kNewSV) << sv;
    EXPECT_TRUE(setup == kOldSetup || setup == kNewSetup) << setup;
    EXPECT_TRUE(is_program(game_ + "/SV"));
    EXPECT_TRUE(is_program(game_ + "/SVSetup"));
    EXPECT_EQ(update_test::listing(game_), (std::vector<std::string>{"SV", "SV.PAK", "SVSetup"}));
    read_pak(game_ + "/SV.PAK");  // the directory stays readable
    EXPECT_EQ(update_test::listing(tmp_), std::vector<std::string>{});
    if (done) {
      // Past the last write: nothing failed.
      EXPECT_EQ(rc, 0);
      EXPECT_NE(Transcript().find("\u66f4\u65b0\u5b8c\u6210 !"), std::string::npos) << Transcript();
      ExpectUpdated();
      break;
    }
    EXPECT_EQ(rc, 1);
    // "更新失敗": the box says the update failed, and what failed.
    EXPECT_NE(Transcript().find("box Selvaris V1.04  \u66f4\u65b0\u7a0b\u5f0f | \u66f4\u65b0\u5931\u6557"),
              std::string::npos)
        << Transcript();
    EXPECT_EQ(RunPatch(), 0) << Transcript();
    ExpectUpdated();
  }
  EXPECT_GT(n, 8);  // the sweep went through the programs and all four members
}

}  // namespace
