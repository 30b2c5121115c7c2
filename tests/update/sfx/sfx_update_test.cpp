/*
 * Runs the built sfxunzip program end to end on updates put together by sfxmake, and checks
 * sfx_image_end directly on hand-made ELF headers. The fixture joins the sfxunzip image, a header
 * and a zip into one file, starts it with its own temporary folder, and then judges the run by its
 * exit code, its transcript and the files it leaves. A small shell script serves as the started
 * program and leaves notes that outlive the unpack folder. Damaged updates come either from
 * sfxmake's options and member kinds or from bytes patched in the test itself.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/update/update_run.h"
#include "tools/sfxmake/sfxmake.h"
#include "update/sfx/sfx_format.h"

namespace fs = std::filesystem;
using sfxmake::Kind;
using sfxmake::Member;
using update_test::read_file;

namespace {

// A program the update starts: it notes where it runs and what it sees,
// takes a moment, and notes that it ended.
const char kProbe[] =
    "#!/bin/sh\n"
    "pwd > \"$PROBE_OUT/cwd\"\n"
    "find . | sort > \"$PROBE_OUT/seen\"\n"
    "sleep 0.3\n"
    "echo done > \"$PROBE_OUT/done\"\n";

// One transcript line without its newline. The refusal cases add the newline and compare the whole
// transcript, so a second box would fail them too.
const char kUnusable[] = "box  | This file is unusable. File maybe corrupted.";

// Keeps three folders apart: work_ for the update, its log and its transcript, tmp_ as the
// update's TMPDIR, and out_ for the probe's notes. Anything else written to tmp_ would break
// ExpectNothingLeft.
class SelfExtractor : public ::testing::Test {
 protected:
  // Runs an update built from these parts; its exit code.
  int Run(const std::string& program, const std::vector<Member>& members,
          const sfxmake::Options& options = {}) {
    // read_file gives an empty string for a missing file, so the next check catches a program that
    // was not built. It is EXPECT because gtest's ASSERT macros need a function returning void.
    std::string image = read_file(update_test::built_program("sfxunzip"));
    EXPECT_FALSE(image.empty());
    std::string bytes, error;
    EXPECT_TRUE(sfxmake::build(image, program, members, options, &bytes, &error)) << error;
    return RunBytes(bytes);
  }
  // Takes finished bytes, so a test can also run a file that sfxmake would not produce.
  int RunBytes(const std::string& bytes) {
    std::string path = work_.file("update");
    update_test::write_file(path, bytes);
    // write_file creates a plain file; without the execute bit the spawn fails and run gives -1.
    chmod(path.c_str(), 0755);
    // These variables replace inherited ones of the same name, so the caller's own TMPDIR does not
    // reach the update.
    return update_test::run(path,
                            {{"TMPDIR", tmp_.path()},
                             {"PROBE_OUT", out_.path()},
                             {"SV_UPDATE_ANSWERS", "/dev/null"},
                             {"SV_UPDATE_TRANSCRIPT", work_.file("transcript")}},
                            work_.path(), work_.file("log"));
  }
  // A missing transcript and an empty one both read as "".
  std::string Transcript() { return read_file(work_.file("transcript")); }
  // The probe writes this file last, after its sleep, so it shows that the script reached its end
  // and not merely that it started.
  bool ProbeRan() { return fs::exists(out_.file("done")); }
  // The temporary folder holds nothing after the update, whatever happened.
  void ExpectNothingLeft() { EXPECT_EQ(update_test::listing(tmp_.path()), std::vector<std::string>{}); }

  TempDir work_, tmp_, out_;
};

TEST_F(SelfExtractor, ThePlainProgramWithNothingAppendedEndsQuietly) {
  std::string copy = work_.file("sfxunzip");
  fs::copy_file(update_test::built_program("sfxunzip"), copy);
  // The image runs with no header or zip behind it, which has to count as nothing to do and not as
  // a damaged update.
  EXPECT_EQ(RunBytes(read_file(copy)), 0);
  EXPECT_EQ(Transcript(), "");
  ExpectNothingLeft();
}

TEST_F(SelfExtractor, RunsTheNamedProgramInItsFolderWaitsAndCleansUp) {
  EXPECT_EQ(Run("probe.sh", {{"probe.sh", kProbe},
                             {"UPDATE.PAK", std::string(70000, 'u')},
                             {"sub/dir/", "", Kind::Directory},
                             {"sub/dir/note.txt", "nested"},
                             {"skip.bin", "never read", Kind::Unsupported}}),
            0);
  // sfxunzip returned only after the program had ended.
  ASSERT_TRUE(ProbeRan()) << read_file(work_.file("log"));
  // rfind with position 0 is a test for the start of the string. The rest of the folder name
  // changes from run to run, and pwd adds a newline.
  std::string cwd = read_file(out_.file("cwd"));
  EXPECT_EQ(cwd.rfind(tmp_.path() + "/sfxunzip.", 0), 0u) << cwd;
  // skip.bin is absent although the run succeeded: a member of an unsupported kind is passed over,
  // not refused.
  EXPECT_EQ(read_file(out_.file("seen")),
            ".\n./UPDATE.PAK\n./probe.sh\n./sub\n./sub/dir\n./sub/dir/note.txt\n");
  EXPECT_EQ(Transcript(), "");
  ExpectNothingLeft();
}

TEST_F(SelfExtractor, TheCommandLineToolMakesAnUpdateOfAFolder) {
  TempDir members;
  members.write("probe.sh", kProbe);
  members.write("data/UPDATE.PAK", "pak");
  std::string update = work_.file("made");
  EXPECT_EQ(update_test::run(update_test::built_program("sfxmake"),
                             {{"TMPDIR", tmp_.path()}},
                             work_.path(), work_.file("log")),
            2);  // no arguments: its usage
  std::string cmd = update_test::built_program("sfxmake");
  // Arguments in order: the self-extractor image, the program to start, the folder to pack, the
  // file to make.
  ASSERT_EQ(update_test::run_args({cmd, update_test::built_program("sfxunzip"), "probe.sh", members.path(), update},
                                  {{"TMPDIR", tmp_.path()}}, work_.path(), work_.file("log")),
            0)
      << read_file(work_.file("log"));
  // The made file is not started in place; RunBytes writes its bytes again to get the execute bit
  // and the probe's environment.
  EXPECT_EQ(RunBytes(read_file(update)), 0);
  ASSERT_TRUE(ProbeRan());
  EXPECT_EQ(read_file(out_.file("seen")), ".\n./data\n./data/UPDATE.PAK\n./probe.sh\n");
  ExpectNothingLeft();
}

TEST_F(SelfExtractor, AnEmptyProgramNameUnpacksAndRemovesWithoutStartingAnything) {
  EXPECT_EQ(Run("", {{"probe.sh", kProbe}, {"a/b.txt", "x"}}), 0);
  EXPECT_FALSE(ProbeRan());
  EXPECT_EQ(Transcript(), "");
  ExpectNothingLeft();
}

TEST_F(SelfExtractor, TheStartedProgramsFailureIsItsExitCode) {
  // Writes its note before it exits, so the test can tell the script's own 3 from a run that never
  // started it.
  const char failing[] = "#!/bin/sh\necho done > \"$PROBE_OUT/done\"\nexit 3\n";
  EXPECT_EQ(Run("fail.sh", {{"fail.sh", failing}}), 3);
  EXPECT_TRUE(ProbeRan());
  ExpectNothingLeft();
}

// A self-extractor or patch applier that was killed left its folder behind
// (its name holds the id of a process that has ended): the next run takes
// it away, and leaves the folders of processes that still run.
TEST_F(SelfExtractor, TakesAwayWhatKilledRunsLeft) {
  // Yields the id of a process that has surely ended. waitpid matters here: until it is reaped,
  // the child still holds its id.
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  tmp_.write("sfxunzip." + dead + ".AbCdEf/UPDATE.PAK", "half unpacked");
  tmp_.write("sv." + dead + ".AbCdEf/PAK00001.TMP", "a member's copy");
  // Process 1 exists as long as the system runs, so this folder's maker counts as alive.
  tmp_.write("sfxunzip.1.AbCdEf/UPDATE.PAK", "its maker runs");
  EXPECT_EQ(Run("probe.sh", {{"probe.sh", kProbe}}), 0);
  EXPECT_TRUE(ProbeRan());
  EXPECT_EQ(update_test::listing(tmp_.path()),
            (std::vector<std::string>{"sfxunzip.1.AbCdEf", "sfxunzip.1.AbCdEf/UPDATE.PAK"}));
}

TEST_F(SelfExtractor, RefusesWhatItCannotTrustAndStartsNothing) {
  // Serves as the absolute member name and as the link's target. Nothing creates it beforehand, so
  // its presence would prove a write outside the unpack folder.
  std::string outside = work_.file("outside");
  // An empty box means that the transcript is not compared; the exit code and the leftovers still
  // are.
  struct Case {
    const char* what;
    std::string program;
    std::vector<Member> members;
    sfxmake::Options options;
    std::string box;
  } cases[] = {
      {"size field one byte over", "probe.sh", {{"probe.sh", kProbe}}, {1, false}, kUnusable},
      {"size field one byte under", "probe.sh", {{"probe.sh", kProbe}}, {-1, false}, kUnusable},
      {"name without its zero", "probe.sh", {{"probe.sh", kProbe}}, {0, true}, kUnusable},
      {"climbing out", "probe.sh", {{"probe.sh", kProbe}, {"../escaped", "x"}}, {}, kUnusable},
      {"climbing out below a folder", "probe.sh", {{"probe.sh", kProbe}, {"a/../../escaped", "x"}}, {},
       kUnusable},
      {"absolute", "probe.sh", {{"probe.sh", kProbe}, {outside, "x"}}, {}, kUnusable},
      {"backslashes", "probe.sh", {{"probe.sh", kProbe}, {"a\\..\\..\\escaped", "x"}}, {}, kUnusable},
      {"drive form", "probe.sh", {{"probe.sh", kProbe}, {"C:escaped", "x"}}, {}, kUnusable},
      {"a link", "probe.sh", {{"link", outside, Kind::Link}, {"probe.sh", kProbe}}, {}, kUnusable},
      {"a link as the program", "probe.sh", {{"probe.sh", "/bin/sh", Kind::Link}}, {}, kUnusable},
      {"a member twice", "probe.sh", {{"probe.sh", kProbe}, {"probe.sh", kProbe}}, {}, ""},
      {"CRC mismatch", "probe.sh", {{"probe.sh", kProbe}, {"UPDATE.PAK", "data", Kind::BadCrc}}, {},
       kUnusable},
      {"short member", "probe.sh", {{"probe.sh", kProbe}, {"UPDATE.PAK", "data", Kind::Short}}, {},
       kUnusable},
      {"program not in the zip", "missing.sh", {{"probe.sh", kProbe}}, {}, kUnusable},
      {"program only skipped", "probe.sh", {{"probe.sh", kProbe, Kind::Unsupported}}, {}, kUnusable},
      {"program climbing out", "../probe.sh", {{"probe.sh", kProbe}}, {}, kUnusable},
      {"program that does not start", "junk", {{"junk", "not a program"}, {"probe.sh", kProbe}}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A box left from the case before could otherwise pass for this one's.
    fs::remove(work_.file("transcript"));
    EXPECT_EQ(Run(c.program, c.members, c.options), 1);
    EXPECT_FALSE(ProbeRan());
    if (!c.box.empty()) {
      EXPECT_EQ(Transcript(), c.box + "\n");
    }
    EXPECT_FALSE(fs::exists(outside));
    // The unpack folder lies directly in tmp_, so both ../escaped and a/../../escaped would land
    // here.
    EXPECT_FALSE(fs::exists(tmp_.file("escaped")));
    EXPECT_FALSE(fs::exists(work_.file("escaped")));
    ExpectNothingLeft();
  }
}

TEST_F(SelfExtractor, AZipWhoseEndIsCutOffDoesNotOpen) {
  std::string image = read_file(update_test::built_program("sfxunzip"));
  std::string zip, error;
  ASSERT_TRUE(sfxmake::build_zip({{"probe.sh", kProbe}}, &zip, &error)) << error;
  // A zip end record without a comment takes 22 bytes, so cutting 30 also reaches what stands
  // before it.
  zip.resize(zip.size() - 30);  // into the end record
  std::string bytes;
  ASSERT_TRUE(sfxmake::build(image, "probe.sh", {}, {}, &bytes, &error));
  // The header of an empty zip, its size field made to fit the cut zip.
  std::string header = bytes.substr(image.size(), kSfxHeaderSize);
  // The size field counts the header as well as the zip. It has to match here, or the run would
  // stop at the size check with the other box and never try to open the zip.
  uint32_t size = static_cast<uint32_t>(kSfxHeaderSize + zip.size());
  // Little-endian at offset 12: a size of 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) header[12 + i] = static_cast<char>(size >> (8 * i));
  EXPECT_EQ(RunBytes(image + header + zip), 1);
  EXPECT_EQ(Transcript(), "box  | 11212\n");
  EXPECT_FALSE(ProbeRan());
  ExpectNothingLeft();
}

// The image end over damaged program headers: a wrong file is refused, never
// read past.
TEST(SfxImageEnd, TakesTheFurthestTableOrSectionAndRefusesWhatDoesNotFit) {
  TempDir dir;
  // sfx_image_end reads from a descriptor, so each variant goes through a real file.
  auto end_of = [&](const std::string& bytes, uint64_t* end) {
    update_test::write_file(dir.file("f"), bytes);
    int fd = open(dir.file("f").c_str(), O_RDONLY);
    bool ok = sfx_image_end(fd, bytes.size(), end);
    close(fd);
    return ok;
  };
  auto put = [](std::string& s, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  uint64_t end = 0;
  std::string elf = sfxmake::minimal_elf_image();
  ASSERT_TRUE(end_of(elf + "tail", &end));
  // The minimal image is a bare 64-byte ELF header; the four bytes of tail do not count.
  EXPECT_EQ(end, 64u);

  // One section of 16 bytes at 64, its table of one entry at 80.
  std::string withSection = elf + std::string(16 + 64, '\0');
  // The 64-bit ELF header holds the section table's offset at 0x28, its entry size at 0x3A and its
  // entry count at 0x3C.
  put(withSection, 0x28, 80, 8);
  put(withSection, 0x3A, 64, 2);
  put(withSection, 0x3C, 1, 2);
  put(withSection, 80 + 0x04, 1, 4);
  put(withSection, 80 + 0x18, 64, 8);
  put(withSection, 80 + 0x20, 16, 8);
  ASSERT_TRUE(end_of(withSection + "appended", &end));
  // 80 + 1 * 64 = 144, where the appended bytes begin.
  EXPECT_EQ(end, 144u);

  // What the sections point at is not looked at: the image ends with the
  // section table all the same.
  std::string beyond = withSection;
  put(beyond, 80 + 0x20, 1u << 30, 8);  // a section past the end of the file
  ASSERT_TRUE(end_of(beyond + "appended", &end));
  EXPECT_EQ(end, 144u);
  std::string wrapping = withSection;
  put(wrapping, 80 + 0x18, ~0ull, 8);
  // Nothing is appended this time: a table that ends exactly at the end of the file is accepted.
  ASSERT_TRUE(end_of(wrapping, &end));
  EXPECT_EQ(end, 144u);
  // The table itself must lie within the file.
  std::string tableBeyond = withSection;
  // 80 + 60000 * 64 is 3840080, far past a file of 144 bytes.
  put(tableBeyond, 0x3C, 60000, 2);
  EXPECT_FALSE(end_of(tableBeyond, &end));
  std::string tableWrapping = withSection;
  // Adding the 64-byte table to this offset wraps round to 53, which would look as if it fitted.
  put(tableWrapping, 0x28, ~0ull - 10, 8);
  EXPECT_FALSE(end_of(tableWrapping, &end));
  std::string smallEntries = withSection;
  // 40 is less than the 64 bytes of a 64-bit section entry.
  put(smallEntries, 0x3A, 40, 2);
  EXPECT_FALSE(end_of(smallEntries, &end));
  EXPECT_FALSE(end_of("MZ" + std::string(100, '\0'), &end));
  EXPECT_FALSE(end_of(elf.substr(0, 40), &end));
  std::string bigEndian = elf;
  // Byte 5 of an ELF file names its byte order; 2 is big-endian.
  bigEndian[5] = 2;
  EXPECT_FALSE(end_of(bigEndian, &end));
}

}  // namespace
