/*
 * Tests the archive layer through the same file calls that also serve plain files, on archives
 * built in a temporary folder. A member opened for writing works on a temporary copy; closing it
 * stores the copy into a staging file beside the archive, and unmounting renames that file over
 * the archive. The tests therefore compare bytes at three moments: while the handle is open, after
 * the close, and after the unmount. The byte positions they use come from the layout: a 24-byte
 * header with the count at 4 and the directory offset at 8, then the member data, then directory
 * entries of 64 bytes that begin with size and offset.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/files/file_util.h"
#include "engine/files/pak.h"
#include "engine/memory/memory.h"
#include "engine/platform/tempdir.h"
#include "tests/support/temp_dir.h"
#include "tools/pakpack/pakpack.h"

namespace fs = std::filesystem;

namespace {

// Reads little-endian, so the bytes 01 02 00 00 give 513. The step through uint8_t matters where
// char is signed: a byte of 0xFF would otherwise widen to -1 and set all the higher bits.
uint32_t u32_at(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

void set_u32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Repeats after 23 bytes, an odd length, so data shifted by a few bytes or by a power of two does
// not compare equal.
std::string pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}

// The path ends in a slash, so a caller can append a file name directly.
std::string temp_folder() {
  char buf[512];
  EXPECT_GT(os_temp_path(buf, sizeof buf), 0u);
  return buf;
}

// The folder belongs to this process alone, which is why tests may demand that it be empty or hold
// an exact number of files.
std::set<std::string> temp_files() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(temp_folder())) names.insert(e.path().filename().string());
  return names;
}

// Goes through file_open(), so it finds plain files as well as members. Failures come back as
// marker texts, which lets a test compare the result with one string and still tell a missing file
// from a short read.
std::string read_member(const char* name) {
  int32_t h = file_open(name, 0);
  if (h == -1) return "<missing>";
  std::string out(static_cast<size_t>(file_size(h)), '\0');
  int32_t n = file_read(h, out.data(), static_cast<int32_t>(out.size()));
  file_close(h);
  return n == static_cast<int32_t>(out.size()) ? out : "<short>";
}

class Pak : public ::testing::Test {
 protected:
  void SetUp() override { pak_init(); }
  // Runs before dir_ and cd_ are destroyed, so changes that are still pending can be stored while
  // the folder and the relative archive names are valid.
  void TearDown() override { pak_unmount_all(); }

  // Hands back the exact bytes it wrote, so that a test can compute the expected file after a
  // change.
  std::string make(const std::string& file, const std::vector<pakpack::Member>& members,
                   pakpack::Options options = {}) {
    std::string bytes, error;
    EXPECT_TRUE(pakpack::build(members, options, &bytes, &error)) << error;
    dir_.write(file, bytes);
    return bytes;
  }

  // The order of these two matters: cd_ needs the path of dir_, and as members die in reverse
  // order, the working directory is released before the folder under it.
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
};

// The name lookup ignores case and slash direction but needs the full name: "only" does not find
// "only1", and neither does "only1" with a separator behind it.
TEST_F(Pak, LookupOrderPlainFileThenArchivesInMountOrder) {
  make("first.pak", {{"SETTING\\SYSTEM.INI", "first"}, {"same", "one"}, {"SAME", "two"}, {"only1", "x"}});
  make("second.pak", {{"setting\\system.ini", "second"}, {"only2", "y"}});
  ASSERT_NE(pak_mount("first.pak"), nullptr);
  ASSERT_NE(pak_mount("Second.PAK"), nullptr);  // the file name resolves too

  struct Case {
    const char* name;
    const char* contents;
  } cases[] = {
      {"setting\\system.ini", "first"},  // the earlier mount shadows the later
      {"Setting/System.ini", "first"},
      {"same", "one"},                   // a second entry of one name is never found
      {"sAmE", "one"},
      {"ONLY2", "y"},
      {"only", "<missing>"},
      {"only1\\", "<missing>"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_member(c.name), c.contents) << c.name;

  // The same name now exists outside the archives, and the plain file wins over both mounted
  // members.
  dir_.write("Setting/SYSTEM.ini", "plain");
  EXPECT_EQ(read_member("setting\\system.ini"), "plain");
  EXPECT_EQ(file_exists("only2"), 1);
  EXPECT_EQ(file_exists("none"), 0);
  void* block = nullptr;
  ASSERT_EQ(file_load("ONLY1", &block), 1);
  EXPECT_EQ(*static_cast<char*>(block), 'x');
  // file_load() allocates the block and the caller has to free it.
  mem_free(block);
  EXPECT_EQ(file_load("none", &block), 0);
}

TEST_F(Pak, ReadsAndSeeksStayInsideTheMember) {
  make("a.pak", {{"m1", "0123456789"}, {"m2", "NEXTMEMBER"}});
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  int32_t h = file_open("m1", 0);
  ASSERT_NE(h, -1);
  EXPECT_TRUE(pak_is_member_handle(h));
  EXPECT_EQ(file_size(h), 10);
  char buf[32] = {};
  // From position 6 of 10 a request for 32 bytes yields 4, and the next read yields 0 as the end
  // is reached.
  EXPECT_EQ(file_seek(h, 6, 0), 6);
  EXPECT_EQ(file_read(h, buf, 32), 4);  // never bytes of the next member
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(file_read(h, buf, 1), 0);
  struct Seek {
    int32_t offset, origin, expect;
  } seeks[] = {{-5, 0, 0}, {20, 0, 10}, {3, 0, 3}, {2, 1, 5}, {-9, 1, 0},
               {-2, 2, 8}, {10, 2, 10}, {4, 9, 10}, {1, 0, 1}};
  // The rows depend on each other, because each seek begins where the last one ended. Results are
  // held between 0 and the size: from 3, +2 gives 5, then -9 would give -4 and stops at 0. The
  // unknown origin 9 leaves the position at 10, and the last row leaves it at 1 for the read
  // below.
  for (const Seek& s : seeks) EXPECT_EQ(file_seek(h, s.offset, s.origin), s.expect) << s.offset << "," << s.origin;
  EXPECT_EQ(file_read(h, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "123");
  EXPECT_EQ(file_read(h, buf, -1), -1);
  EXPECT_EQ(file_write(h, "zz", 2), -1);  // opened for reading
  EXPECT_EQ(file_close(h), 1);
}

// A handle holds the slot in its low 16 bits and a generation above them. A slot that is used
// again gets a new generation, so the old handle no longer matches.
TEST_F(Pak, HandlesCarryGenerationsAndSlotsRunOut) {
  make("a.pak", {{"m", "abc"}});
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  int32_t first = file_open("m", 0);
  ASSERT_NE(first, -1);
  EXPECT_EQ(first & 0xFFFF, 0);
  file_close(first);
  char c;
  EXPECT_EQ(file_read(first, &c, 1), -1);  // stale: no member, no plain file
  // Zero-byte calls have to fail too, or a stale handle would look usable.
  EXPECT_EQ(file_read(first, &c, 0), -1);
  EXPECT_EQ(file_write(first, &c, 0), -1);
  EXPECT_EQ(file_close(first), -1);
  int32_t again = file_open("m", 0);
  EXPECT_EQ(again & 0xFFFF, 0);
  EXPECT_NE(again, first);

  std::vector<int32_t> open{again};
  // Begins at 1 because the handle already open takes the first of the slots.
  for (int i = 1; i < kPakMaxOpenMembers; ++i) open.push_back(file_open("m", 0));
  for (int32_t h : open) ASSERT_NE(h, -1);
  EXPECT_EQ(file_open("m", 0), -1);  // the 33rd
  for (int32_t h : open) file_close(h);

  // After generation 65535 comes 1 again.
  pak_init();
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  int32_t gen1 = file_open("m", 0);
  file_close(gen1);
  // With the open before it, this loop makes 65535 opens of slot 0. The next one returns the first
  // handle again, which fits a cycle from 1 to 65535 that leaves out 0.
  for (int i = 2; i <= 65535; ++i) file_close(file_open("m", 0));
  int32_t wrapped = file_open("m", 0);
  EXPECT_EQ(wrapped, gen1);
  file_close(wrapped);
}

// One archive may be mounted several times, and each mount takes its own record. Unmounting gives
// the record back, and a second unmount of the same pointer returns 0.
TEST_F(Pak, NinthMountFailsAndRecordsComeBack) {
  make("a.pak", {{"m", "abc"}});
  std::vector<PakArchive*> mounted;
  for (int i = 0; i < kPakMaxArchives; ++i) {
    mounted.push_back(pak_mount("a.pak"));
    ASSERT_NE(mounted.back(), nullptr);
  }
  EXPECT_EQ(pak_mount("a.pak"), nullptr);
  EXPECT_EQ(pak_unmount(mounted[3]), 1);
  EXPECT_EQ(pak_unmount(mounted[3]), 0);  // no longer mounted
  EXPECT_EQ(pak_unmount(nullptr), 0);
  EXPECT_NE(pak_mount("a.pak"), nullptr);
  pak_unmount_all();
  EXPECT_EQ(read_member("m"), "<missing>");
}

// Each case damages one field of a good archive, so a refusal can be traced to a single check. The
// good archive is then mounted as often as the limit allows, which would fail if a refused mount
// had kept its record.
TEST_F(Pak, DamagedArchivesAreRefusedAtMount) {
  std::string good = make("good.pak", {{"a\\one", pattern(100, 'a')}, {"b", pattern(50, 'b')}});
  const size_t dir = u32_at(good, 8);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"no magic", "PAKX" + good.substr(4)});
  // Ten bytes end in the middle of the directory offset, which takes up bytes 8 to 11.
  cases.push_back({"short header", good.substr(0, 10)});
  cases.push_back({"only the magic", "PAKS"});
  cases.push_back({"cut inside the directory", good.substr(0, good.size() - 10)});
  {
    std::string b = good;
    // The file has two entries, so a third would need 64 bytes beyond its end.
    set_u32(&b, 4, 3);
    cases.push_back({"count too large for the bytes", b});
    // The count times 64 does not fit in 32 bits, so the check must not be fooled by a wrapped
    // product.
    set_u32(&b, 4, 0xFFFFFFFFu);
    cases.push_back({"huge count", b});
  }
  {
    std::string b = good;
    set_u32(&b, 8, static_cast<uint32_t>(good.size()) + 1);
    cases.push_back({"directory past the end", b});
    // Offset 4 lies within the file, but in the 24-byte header, where no directory can be.
    set_u32(&b, 8, 4);
    cases.push_back({"directory inside the header", b});
  }
  {
    std::string b = good;
    // The second entry begins 64 bytes after the first, with its size in front and its offset 4
    // bytes later.
    set_u32(&b, dir + 64, 1000);  // second member's size
    cases.push_back({"member size past the end", b});
    // Starts again from the good bytes, so that the bad size does not hide the test of the offset.
    b = good;
    // Added to the size of 50 in 32 bits this wraps to 34, which looks like a place inside the
    // file. The sum has to be checked without wrapping.
    set_u32(&b, dir + 64 + 4, 0xFFFFFFF0u);
    cases.push_back({"member offset past the end", b});
  }
  for (const Case& c : cases) {
    dir_.write("bad.pak", c.bytes);
    EXPECT_EQ(pak_mount("bad.pak"), nullptr) << c.what;
  }
  // None of the refusals kept a record.
  for (int i = 0; i < kPakMaxArchives; ++i) EXPECT_NE(pak_mount("good.pak"), nullptr);
  EXPECT_EQ(pak_mount("missing.pak"), nullptr);
}

TEST_F(Pak, AnUnterminatedNameIsCutAt39Characters) {
  // Forty characters leave no room for a terminator in the name field, so a reader that trusted
  // one would run on into the bytes behind it.
  std::string name(40, 'N');
  pakpack::Options options;
  options.allow_unterminated_names = true;
  make("a.pak", {{name, "data"}, {"after", "more"}}, options);
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  EXPECT_EQ(read_member(std::string(39, 'n').c_str()), "data");
  // The full 40 characters do not match, since the stored name was cut to 39 when it was read.
  EXPECT_EQ(read_member(name.c_str()), "<missing>");
  EXPECT_EQ(read_member("after"), "more");
  char found[kPakNameSize];
  ASSERT_EQ(pak_find_first("N*", 0, found), 1);
  EXPECT_EQ(strlen(found), 39u);
}

TEST_F(Pak, WritingInPlaceChangesOnlyTheWrittenBytes) {
  std::string before = make("a.pak", {{"m1", pattern(100, 'a')}, {"m2", pattern(30, 'A')}});
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  // Mode 0 opens for reading, 1 for writing and 2 for both. Opening for writing does not empty the
  // member, so the 90 bytes after the written ones remain.
  int32_t h = file_open("M1", 1);
  ASSERT_NE(h, -1);
  EXPECT_EQ(file_write(h, "0123456789", 10), 10);
  EXPECT_EQ(file_size(h), 100);
  EXPECT_EQ(temp_files().count("PAK00001.TMP"), 1u);
  EXPECT_EQ(file_close(h), 1);
  EXPECT_EQ(temp_files().count("PAK00001.TMP"), 0u);  // the copy is gone
  EXPECT_EQ(read_member("m1"), "0123456789" + pattern(100, 'a').substr(10));
  pak_unmount_all();
  std::string after = dir_.read("a.pak");
  std::string expect = before;
  // The first member's data begins at 24, right after the header; the other bytes of the file must
  // be the same as before.
  expect.replace(24, 10, "0123456789");
  EXPECT_EQ(after, expect);
}

TEST_F(Pak, AGrownMemberIsAppendedAndTheDirectoryRewrittenAtUnmount) {
  pakpack::Options options;
  // A header word other than zero shows whether the rewrite keeps the header fields or clears
  // them.
  options.header_words[0] = 16447;
  std::string before = make("a.pak", {{"m1", pattern(100, 'a')}, {"m2", pattern(30, 'A')}}, options);
  const uint32_t dir = u32_at(before, 8);
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  std::string grown = pattern(150, 'k');
  int32_t h = file_open("m1", 2);
  ASSERT_NE(h, -1);
  EXPECT_EQ(file_write(h, grown.data(), 150), 150);
  EXPECT_EQ(file_size(h), 150);
  // Before the close, the handle reads its temporary copy; other opens still
  // see the archive.
  EXPECT_EQ(file_seek(h, 140, 0), 140);
  char tail[20];
  // Ten bytes are left between position 140 and the new size of 150.
  EXPECT_EQ(file_read(h, tail, 20), 10);
  EXPECT_EQ(std::string(tail, 10), grown.substr(140));
  EXPECT_EQ(read_member("m1"), pattern(100, 'a'));
  EXPECT_EQ(file_close(h), 1);
  EXPECT_EQ(read_member("m1"), grown);
  EXPECT_EQ(read_member("m2"), pattern(30, 'A'));
  ASSERT_EQ(pak_find_first("m1", 0, nullptr), 1);
  // The search already reports the new place after the close, although the archive file itself
  // changes at the unmount. The member now begins where the old file ended.
  EXPECT_EQ(pak_found_offset(), before.size());
  EXPECT_EQ(pak_found_size(), 150u);
  pak_unmount_all();

  std::string after = dir_.read("a.pak");
  ASSERT_EQ(after.size(), before.size() + 150);
  EXPECT_EQ(after.substr(0, 24), before.substr(0, 24));            // header untouched
  // The 130 bytes are the old data of both members, 100 and 30. The former data of the grown
  // member stays in the file, but its directory entry no longer points there.
  EXPECT_EQ(after.substr(24, 130), before.substr(24, 130));        // old bytes stay
  EXPECT_EQ(after.substr(before.size()), grown);                   // appended behind the directory
  EXPECT_EQ(u32_at(after, dir), 150u);                             // directory where it was
  EXPECT_EQ(u32_at(after, dir + 4), before.size());
  // The second member's whole entry is compared, as growing its neighbour must not touch it.
  EXPECT_EQ(after.substr(dir + 64, 64), before.substr(dir + 64, 64));

  ASSERT_NE(pak_mount("a.pak"), nullptr);  // and the result mounts again
  EXPECT_EQ(read_member("m1"), grown);
}

TEST_F(Pak, UnmountStoresMembersStillOpen) {
  make("a.pak", {{"m", "abcdef"}});
  PakArchive* a = pak_mount("a.pak");
  int32_t h = file_open("m", 1);
  EXPECT_EQ(file_seek(h, 4, 0), 4);
  // Three bytes from position 4 reach past the old end at 6, so the member grows to 7 bytes. It is
  // left open on purpose, and the unmount has to store it.
  EXPECT_EQ(file_write(h, "XYZ", 3), 3);
  EXPECT_EQ(pak_unmount(a), 1);
  EXPECT_FALSE(pak_is_member_handle(h));
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  EXPECT_EQ(read_member("m"), "abcdXYZ");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(Pak, ReadOnlyMountsRefuseWrites) {
  make("a.pak", {{"m", "abc"}});
  ASSERT_NE(pak_mount("a.pak", PAK_MOUNT_READ), nullptr);
  int32_t h = file_open("m", 2);
  // Opening for reading and writing succeeds on a read-only mount; it is the write that is
  // refused, and the close then has nothing to store.
  ASSERT_NE(h, -1);
  EXPECT_EQ(file_write(h, "x", 1), -1);
  EXPECT_EQ(file_close(h), 1);
  EXPECT_EQ(read_member("m"), "abc");
}

TEST_F(Pak, TemporaryCopiesNeverReuseAnExistingFile) {
  make("a.pak", {{"m", "abc"}});
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  std::string planted = temp_folder() + "PAK00001.TMP";
  // Takes the first name that the copies would use, so the copy has to move on to PAK00002.TMP and
  // leave this file's contents alone.
  pakpack::write_file(planted, "not ours", nullptr);
  int32_t h = file_open("m", 1);
  EXPECT_EQ(file_write(h, "X", 1), 1);
  EXPECT_EQ(temp_files().count("PAK00002.TMP"), 1u);
  EXPECT_EQ(file_close(h), 1);
  std::string kept;
  pakpack::read_file(planted, &kept, nullptr);
  EXPECT_EQ(kept, "not ours");
  // Other tests expect the first name to be free or the folder to be empty, so the planted file
  // must go.
  fs::remove(planted);
  EXPECT_EQ(read_member("m"), "Xbc");
}

// A store-back that cannot write keeps the member open with its copy.
TEST_F(Pak, AFailedStoreBackLosesNothing) {
  std::string before = make("a.pak", {{"m", pattern(100, 'a')}});
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  int32_t h = file_open("m", 1);
  std::string grown = pattern(150, 'q');
  ASSERT_EQ(file_write(h, grown.data(), 150), 150);

  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Just the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  struct rlimit tight = old;
  tight.rlim_cur = before.size();  // the append cannot go past the old end
  // Writing past the limit raises SIGXFSZ, which would end the process. With the signal ignored,
  // the write returns an error instead, and that is the case to test.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  // Results are kept in variables and checked after the limit is lifted, because output from a
  // failed check could itself run into the limit.
  int32_t failed = file_close(h);
  PakArchive* a = nullptr;
  int32_t index = -1;
  bool still = pak_lookup("m", &a, &index);
  int32_t unmount_failed = pak_unmount(a);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(failed, -1);
  EXPECT_TRUE(still);
  EXPECT_EQ(unmount_failed, 0);  // stays mounted rather than drop the member
  EXPECT_TRUE(pak_is_member_handle(h));
  EXPECT_EQ(temp_files().size(), 1u);
  // The same handle closes successfully once there is room, from the temporary copy that the
  // failed attempt left in place.
  EXPECT_EQ(file_close(h), 1);
  EXPECT_EQ(read_member("m"), grown);
  EXPECT_EQ(pak_unmount(a), 1);
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  EXPECT_EQ(read_member("m"), grown);
}

// The archive's file is never written while mounted: every change goes
// into a staging copy beside it, which the unmount renames over it.
TEST_F(Pak, ChangesReachTheArchiveOnlyAtTheUnmountInOneSwitch) {
  std::string before = make("a.pak", {{"grow", pattern(100, 'g')}, {"shrink", pattern(80, 's')},
                                      {"same", pattern(30, 'm')}, {"keep", pattern(20, 'k')}});
  const uint32_t dir = u32_at(before, 8);
  PakArchive* a = pak_mount("a.pak");
  ASSERT_NE(a, nullptr);
  // The old sizes are 100, 80 and 30, so the three members cover a longer, a shorter and an equal
  // replacement.
  std::string grown = pattern(150, 'G'), shrunk = pattern(25, 'S'), same = pattern(30, 'M');
  for (auto [name, data] : {std::pair<const char*, std::string*>{"grow", &grown}, {"shrink", &shrunk}, {"same", &same}}) {
    int32_t h = file_open(name, 1);
    ASSERT_NE(h, -1) << name;
    EXPECT_EQ(file_write(h, data->data(), static_cast<int32_t>(data->size())), static_cast<int32_t>(data->size()));
    // Writing 25 bytes into a member of 80 leaves its size at 80, so the shorter member has to be
    // cut explicitly. For the other two the size is already right and the call changes nothing.
    EXPECT_EQ(pak_member_set_size(h, static_cast<int32_t>(data->size())), static_cast<int32_t>(data->size()));
    EXPECT_EQ(file_close(h), 1);
    // Stored back, yet the archive on the disk is still the old one.
    EXPECT_EQ(dir_.read("a.pak"), before) << name;
  }
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir_.path())) beside.push_back(e.path().filename().string());
  std::sort(beside.begin(), beside.end());
  // The name is built from the archive's name, the process id and a counter. It sorts first
  // because of its leading dot.
  std::string staging = ".a.pak.new" + std::to_string(getpid()) + "-0";
  EXPECT_EQ(beside, (std::vector<std::string>{staging, "a.pak"}));
  // Reads while mounted see the changes.
  EXPECT_EQ(read_member("grow"), grown);
  EXPECT_EQ(read_member("shrink"), shrunk);
  EXPECT_EQ(read_member("keep"), pattern(20, 'k'));

  EXPECT_EQ(pak_unmount(a), 1);
  EXPECT_FALSE(fs::exists(dir_.file(staging)));
  // The bytes a store-back in place would have left: the shorter member in
  // place with its new size, the longer one appended, the directory where it
  // was, the header as it was.
  std::string expect = before;
  // The data begins at 24, so the second member is at 24 + 100 and the third at 24 + 100 + 80. Of
  // the shortened member's old bytes, the 55 behind the new ones stay in the file.
  expect.replace(24 + 100, 25, shrunk);
  expect.replace(24 + 180, 30, same);
  // The grown member gets a new size and offset in the first entry. The shortened one gets just a
  // new size in the second, and the third entry needs no change.
  set_u32(&expect, dir, 150);
  set_u32(&expect, dir + 4, static_cast<uint32_t>(before.size()));
  set_u32(&expect, dir + 64, 25);
  expect += grown;
  EXPECT_EQ(dir_.read("a.pak"), expect);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(Pak, DiscardLeavesTheArchiveAsItWasAndNothingBehind) {
  std::string before = make("a.pak", {{"m1", pattern(100, 'a')}, {"m2", pattern(30, 'b')}});
  PakArchive* a = pak_mount("a.pak");
  ASSERT_NE(a, nullptr);
  // One change is already stored in the staging copy and another is still in an open handle; the
  // discard has to drop both.
  int32_t stored = file_open("m1", 1);
  ASSERT_EQ(file_write(stored, "changed", 7), 7);
  ASSERT_EQ(file_close(stored), 1);
  int32_t open = file_open("m2", 1);
  ASSERT_EQ(file_write(open, pattern(200, 'c').data(), 200), 200);
  EXPECT_EQ(pak_discard(a), 1);
  EXPECT_FALSE(pak_is_member_handle(open));
  EXPECT_EQ(pak_discard(a), 0);
  EXPECT_EQ(dir_.read("a.pak"), before);
  // A single directory entry remains, the archive itself, so the staging file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(temp_files().empty());
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  EXPECT_EQ(read_member("m1"), pattern(100, 'a'));
}

// The name exists in a plain file and in both archives, each with other contents, so the text that
// is read shows which one was opened.
TEST_F(Pak, OpeningInOneArchiveSkipsPlainFilesAndOtherArchives) {
  make("first.pak", {{"UPDATE\\SV.EXE", "first"}});
  make("second.pak", {{"update\\sv.exe", "second"}, {"only", "x"}});
  dir_.write("UPDATE/SV.EXE", "plain");
  ASSERT_NE(pak_mount("first.pak"), nullptr);
  PakArchive* second = pak_mount("second.pak", PAK_MOUNT_READ);
  ASSERT_NE(second, nullptr);
  int32_t h = pak_open(second, "Update\\Sv.Exe", 0);
  ASSERT_TRUE(pak_is_member_handle(h));
  char buf[16] = {};
  EXPECT_EQ(file_read(h, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "second");
  EXPECT_EQ(file_close(h), 1);
  EXPECT_EQ(pak_open(second, "missing", 0), -1);
  // Mode 3 is refused although the member exists.
  EXPECT_EQ(pak_open(second, "only", 3), -1);
  EXPECT_EQ(pak_open(nullptr, "only", 0), -1);
  // The pointer is used again after this, and pak_open() has to recognise that it no longer stands
  // for a mounted archive.
  pak_unmount(second);
  EXPECT_EQ(pak_open(second, "only", 0), -1);  // no longer mounted
}

// Cutting needs both a handle opened for writing and an archive mounted for writing. The member
// may shrink but not grow, so 51 is refused for a size of 50.
TEST_F(Pak, SettingTheSizeCutsAMemberOnlyWhereItMay) {
  make("a.pak", {{"m", pattern(50, 'a')}, {"n", "next"}});
  make("ro.pak", {{"r", "read only"}});
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  ASSERT_NE(pak_mount("ro.pak", PAK_MOUNT_READ), nullptr);
  int32_t h = file_open("m", 2);
  EXPECT_EQ(file_seek(h, 40, 0), 40);
  EXPECT_EQ(pak_member_set_size(h, 51), -1);  // never longer
  EXPECT_EQ(pak_member_set_size(h, -1), -1);
  EXPECT_EQ(pak_member_set_size(h, 10), 10);
  EXPECT_EQ(file_size(h), 10);
  // A seek by 0 from the current position reports where the handle stands. It was at 40, which is
  // beyond the new end, so it was moved back to 10.
  EXPECT_EQ(file_seek(h, 0, 1), 10);  // the position follows
  EXPECT_EQ(file_close(h), 1);
  int32_t reading = file_open("n", 0);
  EXPECT_EQ(pak_member_set_size(reading, 1), -1);
  file_close(reading);
  int32_t ro = file_open("r", 2);
  EXPECT_EQ(pak_member_set_size(ro, 1), -1);
  file_close(ro);
  pak_unmount_all();
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  EXPECT_EQ(read_member("m"), pattern(10, 'a'));
  EXPECT_EQ(read_member("n"), "next");
}

// A trailing star matches the beginning of a name without regard to case and passes through
// subfolders. The search walks the archives in mount order; "soundtrack" is left out because the
// backslash belongs to the prefix.
TEST_F(Pak, PrefixAndExactSearches) {
  make("a.pak", {{"SOUND\\hit.wav", std::string(5, 'h')},
                 {"Shape\\x.shp", "x"},
                 {"sound\\sub\\deep.wav", "dd"},
                 {"soundtrack", "t"}});
  make("b.pak", {{"Sound\\late.wav", "late"}});
  ASSERT_NE(pak_mount("a.pak"), nullptr);
  PakArchive* b = pak_mount("b.pak");
  ASSERT_NE(b, nullptr);

  std::vector<std::string> names;
  char name[kPakNameSize];
  for (int32_t ok = pak_find_first("sound\\*", 0x80000000u, name); ok; ok = pak_find_next(name))
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"SOUND\\hit.wav", "sound\\sub\\deep.wav", "Sound\\late.wav"}));
  // A search that has run out clears what it found, so the archive reads as null and the size as
  // 0.
  EXPECT_EQ(pak_found_archive(), nullptr);
  EXPECT_EQ(pak_found_size(), 0u);
  EXPECT_EQ(pak_find_next(name), 0);

  int all = 0;
  for (int32_t ok = pak_find_first("*", 0, name); ok; ok = pak_find_next(name)) ++all;
  EXPECT_EQ(all, 5);

  EXPECT_EQ(pak_find_first("sound\\*", 16, name), 0);
  EXPECT_EQ(pak_find_first("music\\*", 0, name), 0);
  EXPECT_EQ(pak_found_archive(), nullptr);

  // A pattern without a star is an exact lookup with one result at most, and the name comes back
  // as the caller wrote it, not as the archive stores it.
  ASSERT_EQ(pak_find_first("sound\\LATE.WAV", 0, name), 1);
  EXPECT_STREQ(name, "sound\\LATE.WAV");  // the caller's own spelling
  EXPECT_EQ(pak_found_archive(), b);
  EXPECT_STREQ(pak_archive_path(b), "b.pak");
  EXPECT_EQ(pak_found_size(), 4u);
  EXPECT_EQ(pak_found_offset(), 24u);
  EXPECT_EQ(pak_find_next(name), 0);
  EXPECT_EQ(pak_find_first("sound\\*x", 0, name), 0);  // '*' inside is a character
  // A pattern longer than a member name can be must simply find nothing.
  EXPECT_EQ(pak_find_first(std::string(300, 'a').append("*").c_str(), 0, name), 0);

  // Unmounting the archive a search stands in ends the search.
  ASSERT_EQ(pak_find_first("Sound\\l*", 0, name), 1);
  pak_unmount(b);
  EXPECT_EQ(pak_found_archive(), nullptr);
  EXPECT_EQ(pak_find_next(name), 0);
}

}  // namespace
