/*
 * Tests the plain-file layer on real folders: name lookup that ignores case and slash direction,
 * file handles, directory search, temporary and staging files with their cleanup, the update mark
 * that blocks a start, and small text and path helpers. Most tests work in a fresh temporary
 * folder that is also the working directory, so the names they pass are relative. The cleanup
 * tests rely on process ids inside file names: an entry is removed if its process has ended or if
 * it bears this process's id without having been made by it. State that outlives a test, such as
 * TMPDIR and the message box hook, is put back by the test that changes it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/files/file_util.h"
#include "engine/files/pak.h"
#include "engine/files/update_mark.h"
#include "engine/platform/fs.h"
#include "engine/platform/fs_staging.h"
#include "engine/platform/message_box.h"
#include "engine/platform/tempdir.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Reads in pieces of 64 bytes until a read returns 0 or less. An error therefore ends the loop
// just like the end of the file and shows up as missing text.
std::string read_all(int32_t h) {
  std::string out;
  char buf[64];
  int32_t n;
  while ((n = os_read(h, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

class PlainFiles : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
};

// Each part of the path is matched on its own, folders included, and a doubled backslash counts as
// one separator. A folder, an empty name or a missing part on the way gives -1.
TEST_F(PlainFiles, DataNamesResolveRegardlessOfSlashAndCase) {
  dir_.write("Setting/System.ini", "sys");
  dir_.write("Shape/Sub/Default01.SHP", "shp");
  struct Case {
    const char* name;
    const char* contents;
  } cases[] = {
      {"setting\\system.ini", "sys"},
      {"SETTING\\SYSTEM.INI", "sys"},
      {"Setting/System.ini", "sys"},
      {"shape\\SUB\\default01.shp", "shp"},
      {"shape\\\\sub\\Default01.SHP", "shp"},
  };
  for (const Case& c : cases) {
    int32_t h = os_open(c.name, OS_OPEN_READ);
    ASSERT_GE(h, 0) << c.name;
    EXPECT_EQ(read_all(h), c.contents) << c.name;
    os_close(h);
  }
  EXPECT_EQ(os_open("setting\\missing.ini", OS_OPEN_READ), -1);
  EXPECT_EQ(os_open("nosuch\\system.ini", OS_OPEN_READ), -1);
  EXPECT_EQ(os_open("setting", OS_OPEN_READ), -1);  // folders are no files
  EXPECT_EQ(os_open("", OS_OPEN_READ), -1);
}

// Needs a file system that tells case apart, as both spellings exist side by side. An exact match
// has to be preferred, or either name could open the other's file.
TEST_F(PlainFiles, TheExactSpellingWinsOverOtherCases) {
  dir_.write("a.txt", "lower");
  dir_.write("A.TXT", "upper");
  int32_t h = os_open("a.txt", OS_OPEN_READ);
  EXPECT_EQ(read_all(h), "lower");
  os_close(h);
  h = os_open("A.TXT", OS_OPEN_READ);
  EXPECT_EQ(read_all(h), "upper");
  os_close(h);
}

TEST_F(PlainFiles, CreatingReusesTheCaseOfExistingParts) {
  dir_.write("Saves/Old.SAV", "old");
  dir_.write("SVSetup", "old program");
  int32_t h = os_create("SAVES\\Temp.SAV", OS_ATTR_NORMAL);
  ASSERT_GE(h, 0);
  EXPECT_EQ(os_write(h, "new", 3), 3);
  os_close(h);
  EXPECT_EQ(dir_.read("Saves/Temp.SAV"), "new");

  h = os_create("SVSETUP", OS_ATTR_NORMAL);  // replaces the existing file
  ASSERT_GE(h, 0);
  os_write(h, "v2", 2);
  os_close(h);
  EXPECT_EQ(dir_.read("SVSetup"), "v2");
  // Counts the entries other than the Saves folder. A second file named SVSETUP beside SVSetup
  // would make it 2.
  int copies = 0;
  for (const auto& e : fs::directory_iterator(dir_.path())) copies += e.path().filename() != "Saves";
  EXPECT_EQ(copies, 1);

  // Creating a file does not create the folders leading to it.
  EXPECT_EQ(os_create("NoFolder\\x.sav", OS_ATTR_NORMAL), -1);
  // Folder creation and deletion return nonzero for success and 0 for failure, unlike the open
  // calls, which fail with -1.
  EXPECT_NE(os_create_dir("saves\\Sub"), 0);
  EXPECT_TRUE(fs::is_directory(dir_.file("Saves/Sub")));
  EXPECT_EQ(os_create_dir("saves\\sub"), 0);  // exists already
  EXPECT_NE(os_delete("SAVES\\OLD.sav"), 0);
  EXPECT_FALSE(fs::exists(dir_.file("Saves/Old.SAV")));
  EXPECT_EQ(os_delete("SAVES\\OLD.sav"), 0);
}

TEST_F(PlainFiles, CreateNewNeverReplacesAFileOrFollowsALink) {
  dir_.write("target", "keep");
  EXPECT_EQ(os_create_new("target", OS_ATTR_HIDDEN), -1);
  // The link points to a file that does not exist. A create that followed it would make
  // "elsewhere", so the check below looks for that file.
  fs::create_symlink(dir_.file("elsewhere"), dir_.file("link"));
  EXPECT_EQ(os_create_new("link", OS_ATTR_HIDDEN), -1);
  EXPECT_FALSE(fs::exists(dir_.file("elsewhere")));
  int32_t h = os_create_new("fresh", OS_ATTR_HIDDEN);
  ASSERT_GE(h, 0);
  os_close(h);
  EXPECT_EQ(dir_.read("target"), "keep");
}

// The steps build on each other's position: 4, then 5 after one byte is read, then 7 after the
// seek by 2. A seek before the start fails with -1, whereas a seek inside an archive member stops
// at 0.
TEST_F(PlainFiles, OpenModesSeekAndSize) {
  dir_.write("data.bin", "0123456789");
  EXPECT_EQ(os_open("nothere.bin", OS_OPEN_WRITE), -1);  // opening never creates
  EXPECT_EQ(os_open("data.bin", 3), -1);
  int32_t h = os_open("DATA.BIN", OS_OPEN_READ_WRITE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(os_seek(h, 4, OS_SEEK_SET), 4);
  EXPECT_EQ(os_file_size(h), 10);
  char c = 0;
  EXPECT_EQ(os_read(h, &c, 1), 1);  // the size query left the position at 4
  EXPECT_EQ(c, '4');
  EXPECT_EQ(os_seek(h, 2, OS_SEEK_CUR), 7);
  EXPECT_EQ(os_seek(h, -1, OS_SEEK_END), 9);
  EXPECT_EQ(os_seek(h, -20, OS_SEEK_SET), -1);
  EXPECT_EQ(os_seek(h, 0, 7), -1);
  // A position past the end is allowed, and the write there extends the file: one byte at 12 makes
  // the size 13.
  EXPECT_EQ(os_seek(h, 12, OS_SEEK_SET), 12);
  EXPECT_EQ(os_write(h, "X", 1), 1);
  EXPECT_EQ(os_file_size(h), 13);
  EXPECT_EQ(os_seek(h, 0, OS_SEEK_END), 13);
  EXPECT_EQ(os_read(h, &c, 1), 0);
  EXPECT_EQ(os_read(h, &c, -1), -1);
  EXPECT_EQ(os_read(h, &c, 0), 0);
  EXPECT_EQ(os_write(h, "X", 0), 0);
  EXPECT_EQ(os_close(h), 0);
  // The handle is already closed, so the second close must report failure.
  EXPECT_EQ(os_close(h), -1);

  h = os_open("data.bin", OS_OPEN_READ);
  EXPECT_EQ(os_write(h, "Y", 1), -1);
  os_close(h);
}

// The system's failure comes through whatever the count: a zero-byte call on
// a closed handle must not look like a successful empty transfer.
TEST_F(PlainFiles, ZeroCountsOnABadHandleFail) {
  dir_.write("data.bin", "0123");
  int32_t h = os_open("data.bin", OS_OPEN_READ_WRITE);
  ASSERT_GE(h, 0);
  os_close(h);
  char c = 0;
  // Covers a handle just closed, the usual failure value, and a number that was never opened. The
  // last has the form of an archive member handle, with slot 0 in its low half, so file_read() and
  // file_write() have to reject it as well.
  for (int32_t bad : {h, -1, 0x7FFF0000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(os_read(bad, &c, 0), -1);
    EXPECT_EQ(os_write(bad, &c, 0), -1);
    EXPECT_EQ(file_read(bad, &c, 0), -1);
    EXPECT_EQ(file_write(bad, &c, 0), -1);
  }
}

// Collects into a set because the order of a directory listing is not fixed. The search is shared
// state with one search at a time, so it is closed here before the next begins.
std::set<std::string> find_all(const char* pattern, uint32_t filter) {
  std::set<std::string> names;
  char name[kOsMaxPath];
  for (int32_t ok = os_find_first(pattern, filter, name); ok; ok = os_find_next(name)) names.insert(name);
  os_find_close();
  return names;
}

TEST_F(PlainFiles, DirectorySearchFiltersAndMatchesAnyCase) {
  dir_.write("Shape/One.SHP", "12345");
  dir_.write("Shape/two.shp", "1");
  dir_.write("Shape/readme.txt", "");
  fs::create_directories(dir_.file("Shape/Monsters"));

  using Set = std::set<std::string>;
  EXPECT_EQ(find_all("SHAPE\\*.shp", OS_FIND_NO_DIRECTORIES), (Set{"One.SHP", "two.shp"}));
  EXPECT_EQ(find_all("shape\\*", OS_FIND_NO_DIRECTORIES), (Set{"One.SHP", "readme.txt", "two.shp"}));
  // The pattern *.* also matches names without a dot, such as Monsters, and a directory search
  // lists the two dot entries too.
  EXPECT_EQ(find_all("shape\\*.*", OS_ATTR_DIRECTORY), (Set{".", "..", "Monsters"}));
  EXPECT_EQ(find_all("shape\\?WO.SHP", OS_FIND_NO_DIRECTORIES), (Set{"two.shp"}));
  EXPECT_EQ(find_all("shape\\*.wav", OS_FIND_NO_DIRECTORIES), Set{});
  EXPECT_EQ(find_all("missing\\*", OS_FIND_NO_DIRECTORIES), Set{});

  char name[kOsMaxPath];
  ASSERT_EQ(os_find_first("shape\\one.shp", OS_FIND_NO_DIRECTORIES, name), 1);
  // The name comes back as it is spelled on the disk, not as in the pattern.
  EXPECT_STREQ(name, "One.SHP");
  EXPECT_EQ(os_find_size(), 5u);
  EXPECT_EQ(os_find_next(name), 0);
  // A new search replaces the old one.
  ASSERT_EQ(os_find_first("shape\\*.txt", OS_FIND_NO_DIRECTORIES, name), 1);
  EXPECT_STREQ(name, "readme.txt");
  EXPECT_EQ(os_find_size(), 0u);
  EXPECT_EQ(os_find_close(), 1);
  EXPECT_EQ(os_find_next(name), 0);
}

TEST(PrivateTemp, IsOneFolderOfOurOwn) {
  char a[512], b[512];
  size_t n = os_temp_path(a, sizeof a);
  ASSERT_GT(n, 0u);
  // The returned length leaves out the terminator, so the last character is at n - 1. Callers
  // append file names directly and rely on the slash.
  EXPECT_EQ(a[n - 1], '/');
  // Named after this process, so a later one can tell it from a leftover.
  EXPECT_NE(std::string(a).find("/sv." + std::to_string(getpid()) + "."), std::string::npos) << a;
  EXPECT_TRUE(fs::is_directory(a));
  struct stat st;
  ASSERT_EQ(stat(a, &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // nobody else may plant files there
  // A second call must give the same folder, and a buffer that is too small gives 0 instead of a
  // cut path.
  os_temp_path(b, sizeof b);
  EXPECT_STREQ(a, b);
  EXPECT_EQ(os_temp_path(b, 3), 0u);
}

// The id of a process that has ended (and been waited for).
std::string ended_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return std::to_string(pid);
}

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A staging name is a dot, the target's file name, ".new", the process id, a dash and a number.
// Names that miss one of these parts are someone else's files and have to stay.
TEST_F(PlainFiles, OnlyStagingFilesOfEndedProcessesAreTakenAway) {
  const std::string dead = ended_pid(), me = std::to_string(getpid());
  // Asking for the name marks it as used by this process, which is why it is kept below while the
  // same id with -7 is removed.
  const std::string given = os_staging_name("Game/SV", 0);
  EXPECT_EQ(given, ".SV.new" + me + "-0");
  std::set<std::string> stale = {".SV.new" + dead + "-0", ".SV.PAK.new" + dead + "-12",
                                 ".X.new" + me + "-7"};  // an earlier process of our id
  std::set<std::string> kept = {given,
                                ".SV.new1-0",  // its maker runs
                                ".SV.new" + dead, "SV.new" + dead + "-0", ".new" + dead + "-0",
                                ".SV.new" + dead + "-x", "notes.txt"};
  for (const auto& name : stale) dir_.write(name, "left");
  for (const auto& name : kept) dir_.write(name, "ours");
  // These two have perfectly stale names but are a folder and a link. The cleanup takes plain
  // files, so they join the kept set after it has been written out.
  fs::create_directory(dir_.file(".D.new" + dead + "-0"));
  fs::create_symlink(dir_.file("notes.txt"), dir_.file(".L.new" + dead + "-0"));
  kept.insert({".D.new" + dead + "-0", ".L.new" + dead + "-0"});
  EXPECT_EQ(os_remove_stale_staging(dir_.path().c_str()), 3);
  EXPECT_EQ(entries(dir_.path()), kept);
  EXPECT_EQ(os_remove_stale_staging("missing"), 0);

  // A new staging file takes the next free name and the target's mode.
  dir_.write("prog", "old");
  // Set by chmod() because the process's umask could remove bits from a mode given at creation.
  chmod(dir_.file("prog").c_str(), 0751);
  // Occupies number 0, so the new staging file has to take number 1.
  dir_.write(".prog.new" + me + "-0", "taken");
  std::string path;
  int32_t h = os_create_staging("PROG", &path);
  ASSERT_GE(h, 0);
  EXPECT_EQ(path, ".prog.new" + me + "-1");  // beside the resolved name
  struct stat st;
  ASSERT_EQ(fstat(h, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  os_close(h);
  // The target is found as "prog" whatever the case, and the new file is empty, so reading it back
  // as empty shows that the old contents were replaced.
  EXPECT_EQ(os_rename(path.c_str(), "Prog"), 1);
  EXPECT_EQ(dir_.read("prog"), "");
  EXPECT_EQ(os_fsync_dir("."), 1);
}

TEST_F(PlainFiles, OnlyPrivateFoldersOfEndedProcessesAreTakenAway) {
  const char* old = getenv("TMPDIR");
  // Copied at once, because the text returned by getenv() may change or vanish when setenv() runs.
  std::string saved = old ? old : "";
  setenv("TMPDIR", dir_.path().c_str(), 1);
  const std::string dead = ended_pid(), me = std::to_string(getpid());
  std::string mine = os_make_private_folder("sv");
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // tests the prefix; the random ending is left open.
  ASSERT_EQ(mine.rfind(dir_.path() + "/sv." + me + ".", 0), 0u) << mine;
  struct stat st;
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  dir_.write("sv." + dead + ".abcdef/PAK00001.TMP", "left");
  dir_.write("sv." + me + ".zzzzzz/PAK00002.TMP", "an earlier process of our id");
  // The kept names are each wrong in one way: a running process, another program's prefix, an
  // ending of three characters instead of six, and a longer prefix. DEAD stands in for the id,
  // which is known only at run time.
  for (const char* name : {"sv.1.abcdef/x", "sfxunzip.DEAD.abcdef/x", "sv.DEAD.abc/x", "svx.DEAD.abcdef/x"}) {
    std::string n = name;
    size_t at = n.find("DEAD");
    if (at != std::string::npos) n.replace(at, 4, dead);
    dir_.write(n, "kept");
  }
  // These have the right name and an ended process, but one is a file and the other a link to a
  // folder, and the cleanup must not follow or remove them.
  dir_.write("sv." + dead + ".filefi", "a file, not a folder");
  fs::create_directory_symlink(dir_.path(), dir_.file("sv." + dead + ".linkli"));
  EXPECT_EQ(os_remove_stale_private_folders("sv"), 2);
  std::set<std::string> expect = {mine.substr(mine.find_last_of('/') + 1),
                                  "sv.1.abcdef",
                                  "sfxunzip." + dead + ".abcdef",
                                  "sv." + dead + ".abc",
                                  "svx." + dead + ".abcdef",
                                  "sv." + dead + ".filefi",
                                  "sv." + dead + ".linkli"};
  EXPECT_EQ(entries(dir_.path()), expect);
  // The same leftover goes when the cleanup is run for its own prefix.
  EXPECT_EQ(os_remove_stale_private_folders("sfxunzip"), 1);
  fs::remove_all(mine);
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

std::vector<std::string> g_boxes;
// Stands in for the real message box, so that the test does not wait for a user. It keeps the text
// and answers as if OK had been pressed.
int capture_box(OsWindow, const char* text, const char*, uint32_t) {
  g_boxes.push_back(text);
  return IDOK;
}

// The mark counts by its existence alone. Its first line gives the update's name, and when that
// line holds bytes outside plain printable text the name is empty but the start is still refused.
TEST_F(PlainFiles, AFolderWithAnUpdatesMarkIsNotStartedIn) {
  struct Case {
    const char* contents;  // null: no mark
    bool marked;
    std::string update;
  } cases[] = {
      {nullptr, false, ""},
      {"1.041\r\n", true, "1.041"},
      {"1.041\nmore lines", true, "1.041"},
      {"", true, ""},
      {"\xa7\xf3\xb7\x73", true, ""},  // not a name this system writes
      {"1.0\x01", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents ? c.contents : "(none)");
    fs::remove(dir_.file("update.run"));
    if (c.contents) dir_.write("update.run", c.contents);  // any case
    // Set to another text beforehand, so an empty result must come from the call itself.
    std::string update = "unchanged";
    EXPECT_EQ(update_mark_read("", &update), c.marked);
    if (c.marked) {
      EXPECT_EQ(update, c.update);
    }
    EXPECT_EQ(update_mark_read(dir_.path(), nullptr), c.marked);
  }
  // Removes the lower-case file first, so that the upper-case one is the only mark in the folder.
  fs::remove(dir_.file("update.run"));
  dir_.write("UPDATE.RUN", std::string(100, '9'));
  std::string update;
  ASSERT_TRUE(update_mark_read("", &update));
  // An overlong name is cut to the limit rather than rejected.
  EXPECT_EQ(update, std::string(kUpdateMarkNameMax, '9'));

  OsMessageBoxHook old = os_set_message_box_hook(capture_box);
  g_boxes.clear();
  dir_.write("UPDATE.RUN", "1.041\r\n");
  EXPECT_TRUE(update_refuses_start());
  fs::remove(dir_.file("UPDATE.RUN"));
  EXPECT_FALSE(update_refuses_start());
  // The hook is process-wide, so the earlier one is put back before any check can leave the test.
  os_set_message_box_hook(old);
  // "更新 1.041 沒有完成，遊戲無法啟動。" "請再執行一次這個更新。"
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], update_unfinished_text("1.041"));
  // Compares with the literal bytes as well, because the line above would still pass if the text
  // function itself changed.
  EXPECT_EQ(g_boxes[0],
            "\xa7\xf3\xb7\x73 1.041 \xa8\x53\xa6\xb3\xa7\xb9\xa6\xa8\xa1\x41\xb9\x43\xc0\xb8\xb5\x4c\xaa\x6b"
            "\xb1\xd2\xb0\xca\xa1\x43\n\xbd\xd0\xa6\x41\xb0\xf5\xa6\xe6\xa4\x40\xa6\xb8\xb3\x6f\xad\xd3"
            "\xa7\xf3\xb7\x73\xa1\x43");
}

// Leading spaces are skipped, but another separator in front gives an empty word. In "  a b" the
// word is at 2 and the space at 3, so the rest begins at 4; without a separator the rest points at
// the terminator.
TEST(TextNextWord, CutsAtEachSeparatorOnce) {
  struct Case {
    const char* text;
    const char* word;
    size_t rest;  // offset of the rest pointer
  } cases[] = {
      {",abc", "", 1},        {"  word", "word", 6},   {"a+b", "a", 2},   {"key=v", "key", 4},
      {"a\tb", "a", 2},       {"a\nb", "a", 2},        {"a,,b", "a", 2},  {"", "", 0},
      {"  a b", "a", 4},      {"SCROVER", "SCROVER", 7},
  };
  for (const Case& c : cases) {
    const char* rest = nullptr;
    EXPECT_STREQ(text_next_word(c.text, &rest), c.word) << c.text;
    EXPECT_EQ(static_cast<size_t>(rest - c.text), c.rest) << c.text;
  }
  const char* rest = nullptr;
  text_next_word("a,,b", &rest);
  // The same variable is passed as the text and as the place for the rest, so words can be taken
  // one after another in a loop.
  EXPECT_STREQ(text_next_word(rest, &rest), "");  // two separators: an empty word
  EXPECT_STREQ(text_next_word(rest, nullptr), "b");
}

TEST(TextNextWord, CutsAnOverlongWordAndStepsPastIt) {
  std::string text(600, 'w');
  text += ",next";
  const char* rest = nullptr;
  // The word is cut at the limit, but the rest moves past all 600 letters and the comma. Otherwise
  // the leftover letters would come back as a word of their own.
  EXPECT_EQ(strlen(text_next_word(text.c_str(), &rest)), kTextWordMax);
  EXPECT_STREQ(text_next_word(rest, nullptr), "next");
}

// An empty path and a drive such as "C:" stay as they are, since a backslash would change what
// they refer to. Only a backslash at the end counts as already present, so "/tmp/x/" still gets
// one.
TEST(PathHelpers, BackslashExtensionAndUpperCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"C:", "C:"}, {"dir", "dir\\"}, {"dir\\", "dir\\"}, {"/tmp/x/", "/tmp/x/\\"}};
  for (const Case& c : cases) {
    char buf[32];
    strcpy(buf, c.in);
    path_add_backslash(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  // Three letters and the terminator fill all 4 bytes, and the longer text needs 5. The call has
  // to refuse and leave the text unchanged instead of writing past the array.
  char tight[4] = "abc";
  EXPECT_FALSE(path_add_backslash(tight, sizeof tight));
  EXPECT_STREQ(tight, "abc");
  char room[5] = "abc";
  EXPECT_TRUE(path_add_backslash(room, sizeof room));
  EXPECT_STREQ(room, "abc\\");

  const char* two = "name.tar.gz";
  // The result points at the last dot itself, 8 characters in, not at the first dot or the letter
  // after it.
  EXPECT_EQ(path_find_extension(two), two + 8);
  EXPECT_EQ(path_find_extension("noext"), nullptr);

  // "兀" (0xA4 0x61) has a trail byte that looks like 'a'; "中" is 0xA4 0xA4.
  char text[] = "ab\xA4\x61 cd\xA4\xA4z";
  // Works in place, so it needs an array rather than a literal. Two-byte characters have to be
  // stepped over whole, or changing 0x61 to 0x41 would turn one character into another.
  str_upper_ascii(text);
  EXPECT_STREQ(text, "AB\xA4\x61 CD\xA4\xA4Z");
}

}  // namespace
