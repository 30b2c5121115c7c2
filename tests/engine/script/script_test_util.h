// Shared fixture for the script machine tests: modules are assembled at test
// time and served to the loader from memory through its file hooks.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "engine/script/script_thread.h"
#include "tools/soasm/soasm.h"

namespace script_test {

struct MemFile {
  std::vector<uint8_t> bytes;
  int32_t pos = 0;
};

inline std::map<std::string, std::vector<uint8_t>>& files() {
  static std::map<std::string, std::vector<uint8_t>> f;
  return f;
}
inline std::vector<MemFile>& open_files() {
  static std::vector<MemFile> o;
  return o;
}
// Largest piece one read hands back; tests lower it to check short reads.
inline int32_t& read_chunk() {
  static int32_t n = 1 << 30;
  return n;
}
inline int& opens() {
  static int n = 0;
  return n;
}

inline int32_t mem_open(const char* path, int32_t) {
  ++opens();
  auto it = files().find(path);
  if (it == files().end()) return -1;
  open_files().push_back(MemFile{it->second, 0});
  return static_cast<int32_t>(open_files().size() - 1);
}
inline int32_t mem_read(int32_t h, void* buf, int32_t n) {
  MemFile& f = open_files().at(h);
  int32_t left = static_cast<int32_t>(f.bytes.size()) - f.pos;
  if (n > left) n = left;
  if (n > read_chunk()) n = read_chunk();
  if (n <= 0) return 0;
  memcpy(buf, f.bytes.data() + f.pos, static_cast<size_t>(n));
  f.pos += n;
  return n;
}
inline int32_t mem_seek(int32_t h, int32_t off, int32_t origin) {
  MemFile& f = open_files().at(h);
  int32_t base = origin == 0 ? 0 : origin == 1 ? f.pos : static_cast<int32_t>(f.bytes.size());
  f.pos = base + off;
  return f.pos;
}
inline int32_t mem_close(int32_t) { return 0; }

inline std::vector<uint8_t> assemble(const std::string& src) {
  soasm::AsmResult r = soasm::assemble(src);
  EXPECT_TRUE(r.ok) << r.error << "\n" << src;
  return r.image;
}

inline void put32(std::vector<uint8_t>& img, size_t off, uint32_t v) { memcpy(img.data() + off, &v, 4); }
inline uint32_t get32(const std::vector<uint8_t>& img, size_t off) {
  uint32_t v;
  memcpy(&v, img.data() + off, 4);
  return v;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files().clear();
    open_files().clear();
    read_chunk() = 1 << 30;
    scr_init();
    scr_set_open_hook(mem_open);
    scr_set_read_hook(mem_read);
    scr_set_seek_hook(mem_seek);
    scr_set_close_hook(mem_close);
    strings_before_ = scr_string_live_count();
  }
  void TearDown() override {
    scr_shutdown();
    scr_reset_file_hooks();
    for (int i = 0; i < SCRIPT_NATIVE_COUNT; ++i) scr_register_native(i, nullptr);
    for (int i = 0; i < 80; ++i) scr_set_wait_hook(i, nullptr);
    // Every string object made during the test has been released.
    EXPECT_EQ(scr_string_live_count(), strings_before_);
  }

  // Assembles src under a name and loads it; the slot or -1.
  int32_t Load(const std::string& name, const std::string& src) {
    files()[name] = assemble(src);
    return scr_load_module(name.c_str());
  }
  int32_t LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    files()[name] = bytes;
    return scr_load_module(name.c_str());
  }
  // Starts a queued thread and gives it (still alive) to the caller.
  CScriptThread* Start(const char* fn, std::initializer_list<int32_t> args = {}, int32_t owner = 0) {
    int32_t id = scr_call_by_name(owner, fn, args);
    EXPECT_NE(id, 0) << fn;
    return scr_get_thread(id);
  }
  // Runs the thread with the scheduler's bookkeeping but keeps it for
  // inspection even after it ended.
  int RunKeep(CScriptThread* t) {
    CScriptThread* prev = g_scriptCurrentThread;
    g_scriptCurrentThread = t;
    ++t->runDepth;
    int r = t->Run();
    --t->runDepth;
    g_scriptCurrentThread = prev;
    return r;
  }
  size_t strings_before_ = 0;
};

inline ScriptValue top(const CScriptThread* t) {
  EXPECT_GT(t->count, 0);
  return t->count > 0 ? t->stack[t->count - 1] : ScriptValue{0xDEADBEEF, 99};
}

}  // namespace script_test
