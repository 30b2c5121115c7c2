/*
 * Tests a key and value store kept in a text file, whose path comes from the environment. A handle
 * from os_reg_create_key writes and one from os_reg_open_key only reads, so a typical test writes
 * through the first, closes it, and then checks through the second what reached the file. The
 * fixture gives each of its tests a folder and store path of its own. Other tests put hand-written
 * text in the file to see what the reader rejects.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {
const char kKey[] = "Software\\ROZUREZUR\\Selvaris";

class RegistryStore : public ::testing::Test {
 protected:
  // Runs before the test opens a handle, so tests cannot see each other's values or touch the
  // user's own store.
  void SetUp() override {
    path_ = dir_.file("store.reg");
    setenv("SV_REGISTRY", path_.c_str(), 1);
  }
  // The variable belongs to the whole process; left set, it would still name this test's folder in
  // later tests.
  void TearDown() override { unsetenv("SV_REGISTRY"); }

  // Does one complete write: create, set, close. An ASSERT that fails here only leaves this
  // helper, and the calling test carries on.
  void SetDword(const char* name, uint32_t v) {
    OsRegKey* k = os_reg_create_key(kKey);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(os_reg_set_value(k, name, REG_DWORD, &v, 4), REG_OK);
    ASSERT_TRUE(os_reg_close_key(k));
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(RegistryStore, MissingStoreOrKeyCannotBeOpenedForReading) {
  // Nothing has been written yet, so opening for reading fails and does not create a store.
  EXPECT_EQ(os_reg_open_key(kKey), nullptr);
  SetDword("Hardware", 0);
  EXPECT_EQ(os_reg_open_key("Software\\Other"), nullptr);
  // Lookup ignores case and a trailing backslash, so this finds the key that was written as kKey.
  OsRegKey* k = os_reg_open_key("software\\rozurezur\\SELVARIS\\");
  ASSERT_NE(k, nullptr);
  os_reg_close_key(k);
}

TEST_F(RegistryStore, TypedValuesRoundTripThroughTheFile) {
  OsRegKey* w = os_reg_create_key(kKey);
  ASSERT_NE(w, nullptr);
  uint32_t dw = 0xC0FFEE01;
  // The zero, 0xFF and 0x80 bytes would expose code that stops at a terminator or mixes up signed
  // and unsigned bytes.
  const uint8_t id[16] = {0, 1, 2, 0xFF, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x80};
  // Big5 text, a quote, a backslash and a newline must all survive.
  const char text[] = "C:\\\xb9\x43\xc0\xb8 \"x\"\n";
  EXPECT_EQ(os_reg_set_value(w, "SoundVol", REG_DWORD, &dw, 4), REG_OK);
  EXPECT_EQ(os_reg_set_value(w, "ID", REG_BINARY, id, 16), REG_OK);
  // strlen leaves the terminator out: 12 bytes go in here and 13 are reported when the value is
  // read back.
  EXPECT_EQ(os_reg_set_value(w, "GAMEDIR", REG_SZ, text, strlen(text)), REG_OK);
  EXPECT_EQ(os_reg_set_value(w, "Empty", REG_SZ, "", 0), REG_OK);
  ASSERT_TRUE(os_reg_close_key(w));

  OsRegKey* r = os_reg_open_key(kKey);
  ASSERT_NE(r, nullptr);
  uint32_t type = 0, v = 0, size = 4;
  ASSERT_EQ(os_reg_query_value(r, "soundvol", &type, &v, &size), REG_OK);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(v, dw);
  uint8_t got[16] = {};
  // size is the buffer's capacity on the way in and the value's length on the way out, so it must
  // be set again before each query.
  size = sizeof got;
  ASSERT_EQ(os_reg_query_value(r, "ID", &type, got, &size), REG_OK);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(memcmp(got, id, 16), 0);
  char buf[64];
  size = sizeof buf;
  ASSERT_EQ(os_reg_query_value(r, "GameDir", &type, buf, &size), REG_OK);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, strlen(text) + 1);  // read back with its terminator
  EXPECT_STREQ(buf, text);
  size = sizeof buf;
  ASSERT_EQ(os_reg_query_value(r, "Empty", &type, buf, &size), REG_OK);
  // An empty string still reads back with its terminator, hence one byte and not zero.
  EXPECT_EQ(size, 1u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(os_reg_query_value(r, "Missing", &type, buf, &size), REG_NOT_FOUND);
  // A read handle writes nothing.
  EXPECT_EQ(os_reg_set_value(r, "X", REG_DWORD, &dw, 4), REG_FAILED);
  os_reg_close_key(r);
}

TEST_F(RegistryStore, SmallBuffersGetTheSizeNeededAndNothingCopied) {
  OsRegKey* w = os_reg_create_key(kKey);
  uint8_t big[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  os_reg_set_value(w, "Eight", REG_BINARY, big, 8);
  // Strings stored with or without a counted terminator read the same.
  os_reg_set_value(w, "S1", REG_SZ, "Story500", 8);
  os_reg_set_value(w, "S2", REG_SZ, "Story500", 9);
  os_reg_close_key(w);

  OsRegKey* r = os_reg_open_key(kKey);
  ASSERT_NE(r, nullptr);
  // The pattern shows whether a refused query wrote part of the value: eight bytes do not fit in
  // four, so v must keep it.
  uint32_t v = 0x55555555, type, size = 4;
  EXPECT_EQ(os_reg_query_value(r, "Eight", &type, &v, &size), REG_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(v, 0x55555555u);
  size = 0;
  // With no buffer and a size of 0 the call is a question about length and succeeds: 8 characters
  // and a terminator make 9.
  EXPECT_EQ(os_reg_query_value(r, "S1", &type, nullptr, &size), REG_OK);
  EXPECT_EQ(size, 9u);
  size = 0;
  EXPECT_EQ(os_reg_query_value(r, "S2", &type, nullptr, &size), REG_OK);
  EXPECT_EQ(size, 9u);
  os_reg_close_key(r);
}

TEST_F(RegistryStore, CorruptStoreReadsAsEmptyWithALineOnStderrAndIsWrittenAnew) {
  // The dword has four digits, while the accepted form further down has eight. One such line makes
  // the whole store unreadable, though its key line is well formed.
  dir_.write("store.reg", "[Software\\ROZUREZUR\\Selvaris]\n\"Hardware\"=dword:0000\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(os_reg_open_key(kKey), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("store.reg"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  SetDword("Gamma", 8);
  testing::internal::GetCapturedStderr();
  OsRegKey* r = os_reg_open_key(kKey);
  ASSERT_NE(r, nullptr);
  uint32_t size = 0;
  // Nothing from the corrupt file is carried over: the new store holds only what was written after
  // it.
  EXPECT_EQ(os_reg_query_value(r, "Hardware", nullptr, nullptr, &size), REG_NOT_FOUND);
  EXPECT_EQ(os_reg_query_value(r, "Gamma", nullptr, nullptr, &size), REG_OK);
  os_reg_close_key(r);
}

TEST_F(RegistryStore, BadLinesOfEveryKindAreCaught) {
  const char* bad[] = {
      "\"A\"=dword:1234567g\n",  // not hex
      "\"A\"=hex:123\n",         // odd digits
      "\"A\"=\"open\n",          // unterminated text
      "\"A\"=\"x\\q\"\n",        // unknown escape
      "\"A\"=dword:00000001\n",  // before any key
      "[Key\n",                  // cut key line
      "A=dword:00000001\n",      // unquoted name
  };
  for (const char* line : bad) {
    // The dword line is wrong only because no key precedes it, so it is written bare. The other
    // lines go under a valid key line, which leaves the line itself as the one fault.
    std::string text = (std::string(line) == "\"A\"=dword:00000001\n")
                           ? std::string(line)
                           : std::string("[Software\\ROZUREZUR\\Selvaris]\n") + line;
    dir_.write("store.reg", text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(os_reg_open_key(kKey), nullptr) << line;
    testing::internal::GetCapturedStderr();
  }
  // CRLF line ends and comments are fine.
  dir_.write("store.reg", "# x\r\n[Software\\ROZUREZUR\\Selvaris]\r\n\"A\"=dword:00000001\r\n");
  OsRegKey* r = os_reg_open_key(kKey);
  ASSERT_NE(r, nullptr);
  os_reg_close_key(r);
}

TEST_F(RegistryStore, WritersMergeAndLeaveNoTemporaryFiles) {
  // Both handles are open before either is closed, so neither can have seen the other's value when
  // it was created.
  OsRegKey* a = os_reg_create_key(kKey);
  OsRegKey* b = os_reg_create_key("Software\\ROZUREZUR\\Other");
  uint32_t one = 1, two = 2;
  os_reg_set_value(a, "A", REG_DWORD, &one, 4);
  os_reg_set_value(b, "B", REG_DWORD, &two, 4);
  ASSERT_TRUE(os_reg_close_key(b));
  ASSERT_TRUE(os_reg_close_key(a));  // written after b: b's key must survive
  OsRegKey* r = os_reg_open_key("Software\\ROZUREZUR\\Other");
  ASSERT_NE(r, nullptr);
  uint32_t v = 0, size = 4;
  EXPECT_EQ(os_reg_query_value(r, "B", nullptr, &v, &size), REG_OK);
  EXPECT_EQ(v, 2u);
  os_reg_close_key(r);

  OsRegKey* d = os_reg_create_key(kKey);
  EXPECT_EQ(os_reg_delete_value(d, "A"), REG_OK);
  // The handle sees its own deletion at once, before it is closed.
  EXPECT_EQ(os_reg_delete_value(d, "A"), REG_NOT_FOUND);
  os_reg_close_key(d);
  r = os_reg_open_key(kKey);
  // The key can still be opened although its only value is gone.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(os_reg_query_value(r, "A", nullptr, nullptr, &size), REG_NOT_FOUND);
  os_reg_close_key(r);

  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.path())) {
    (void)e;
    ++files;
  }
  // Just the store itself may remain; any leftover working file would raise the count.
  EXPECT_EQ(files, 1);
}

TEST_F(RegistryStore, RefusesValuesOfTheWrongShape) {
  OsRegKey* w = os_reg_create_key(kKey);
  uint8_t two[2] = {1, 2};
  // A dword must be exactly four bytes long. The next two lines refuse a type the store does not
  // know and a null pointer with a length that is not zero.
  EXPECT_EQ(os_reg_set_value(w, "D", REG_DWORD, two, 2), REG_BAD_ARGUMENT);
  EXPECT_EQ(os_reg_set_value(w, "D", 7, two, 2), REG_BAD_ARGUMENT);
  EXPECT_EQ(os_reg_set_value(w, "D", REG_BINARY, nullptr, 2), REG_BAD_ARGUMENT);
  os_reg_close_key(w);
  // Key names stand between brackets on a line of their own, so a bracket or line break in a name
  // could end that line early or start another key.
  for (const char* bad : {"", "Software\\x]\n[y", "Software\\[z]"})
    EXPECT_EQ(os_reg_create_key(bad), nullptr) << bad;
}

TEST(RegistryStorePath, FollowsTheEnvironment) {
  TempDir dir;
  setenv("SV_REGISTRY", dir.file("a.reg").c_str(), 1);
  EXPECT_EQ(os_reg_store_path(), dir.file("a.reg"));
  // With this variable gone the path is built from XDG_CONFIG_HOME, and without that from .config
  // under HOME.
  unsetenv("SV_REGISTRY");
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(os_reg_store_path(), dir.path() + "/ROZUREZUR/Selvaris.reg");
  // The folders are made on the first write.
  OsRegKey* k = os_reg_create_key(kKey);
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(os_reg_close_key(k));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/ROZUREZUR/Selvaris.reg"));
  unsetenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(os_reg_store_path(), std::string(home) + "/.config/ROZUREZUR/Selvaris.reg");
  }
}
}  // namespace
