/*
 * Checks the global pool, the local pool and the plain heap calls. Both pools hand out aligned
 * steps from a block, but differ when it is full: the global pool moves to a fresh block, while
 * the local pool calls an overflow hook and tries once more. Pool tests start with no pools and
 * choose their own sizes, global first, then local.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/memory/memory.h"

namespace {

std::vector<std::string> g_fatal;
int g_overflows = 0;

// Returns to the allocator, so a test can check both the message and the null result that follows.
void capture_fatal(const char* m) { g_fatal.push_back(m); }
// Empties the pool from inside the hook, which lets the waiting request succeed when it is tried
// again.
void count_and_reset() {
  ++g_overflows;
  lmem_reset();
}
void count_only() { ++g_overflows; }

class Pools : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fatal.clear();
    g_overflows = 0;
    set_fatal_hook(capture_fatal);
    lmem_set_overflow_hook(nullptr);
    mem_pools_free();
  }
  void TearDown() override {
    // Pools outlive a test unless freed, and the test of use before set-up depends on there being
    // none.
    mem_pools_free();
    set_fatal_hook(nullptr);
    lmem_set_overflow_hook(nullptr);
  }
};

// Sizes round up to whole steps: 1 and 3 take one each, 17 takes two, and 0 takes none, which
// makes four. The free at the end gives no space back.
TEST_F(Pools, SmallRequestsTakeOneAlignedStep) {
  mem_pools_init(1024, 1024);
  auto* a = static_cast<uint8_t*>(gmem_alloc(1));
  auto* b = static_cast<uint8_t*>(gmem_alloc(3));
  auto* c = static_cast<uint8_t*>(gmem_alloc(17));
  auto* d = static_cast<uint8_t*>(gmem_alloc(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b - a, static_cast<ptrdiff_t>(kPoolAlign));
  EXPECT_EQ(c - b, static_cast<ptrdiff_t>(kPoolAlign));
  EXPECT_EQ(d - c, static_cast<ptrdiff_t>(2 * kPoolAlign));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kPoolAlign, 0u);
  EXPECT_EQ(gmem_free_space(), 1024 - 4 * static_cast<int32_t>(kPoolAlign));
  gmem_free(b);
  EXPECT_EQ(gmem_free_space(), 1024 - 4 * static_cast<int32_t>(kPoolAlign));
}

TEST_F(Pools, FullGlobalPoolMovesToAFreshBlockAndKeepsTheOld) {
  mem_pools_init(256, 64);
  auto* first = static_cast<char*>(gmem_alloc(200));
  ASSERT_NE(first, nullptr);
  memset(first, 'x', 200);
  // The first request took 208 of the 256 bytes, leaving 48; this one needs 112, so it comes from
  // a new block with 144 left over.
  auto* second = static_cast<char*>(gmem_alloc(100));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second + 100 <= first || second >= first + 208);
  memset(second, 'y', 100);
  EXPECT_EQ(gmem_free_space(), 256 - 112);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(first[i], 'x');
  EXPECT_TRUE(g_fatal.empty());
}

TEST_F(Pools, LocalOverflowCallsTheHookOnceAndRestartsThePool) {
  mem_pools_init(64, 256);
  lmem_set_overflow_hook(count_and_reset);
  auto* start = static_cast<uint8_t*>(lmem_alloc(160));
  ASSERT_NE(lmem_alloc(64), nullptr);
  EXPECT_EQ(g_overflows, 0);
  // 160 + 64 leaves 32 bytes, too few for 64, so the hook resets the pool and the request is
  // served from its start.
  auto* again = static_cast<uint8_t*>(lmem_alloc(64));
  EXPECT_EQ(g_overflows, 1);
  EXPECT_EQ(again, start);
  EXPECT_EQ(lmem_free_space(), 256 - 64);
  lmem_reset();
  EXPECT_EQ(lmem_free_space(), 256);
}

// Requests that no block can hold are refused instead of served past its end.
TEST_F(Pools, RequestsNoBlockCanHoldGiveNull) {
  mem_pools_init(64, 64);
  EXPECT_EQ(gmem_alloc(65), nullptr);
  EXPECT_EQ(lmem_alloc(65), nullptr);  // the default hook does nothing
  lmem_set_overflow_hook(count_only);
  ASSERT_NE(lmem_alloc(48), nullptr);
  // 48 + 32 is more than 64. The hook runs once, and a second failure gives null instead of
  // calling it again.
  EXPECT_EQ(lmem_alloc(32), nullptr);  // the hook left the pool full
  EXPECT_EQ(g_overflows, 1);
  EXPECT_NE(gmem_alloc(64), nullptr);  // exactly the pool size still fits
}

TEST_F(Pools, PoolsUsedBeforeSetUpReportAndGiveNull) {
  EXPECT_EQ(gmem_alloc(4), nullptr);
  EXPECT_EQ(lmem_alloc(4), nullptr);
  // One report for each refused call, in call order.
  ASSERT_EQ(g_fatal.size(), 2u);
  // "全域記憶體沒有初使化" and "臨時記憶體沒有初使化"
  EXPECT_EQ(g_fatal[0], "\xA5\xFE\xB0\xEC\xB0\x4F\xBE\xD0\xC5\xE9\xA8\x53\xA6\xB3\xAA\xEC\xA8\xCF\xA4\xC6");
  EXPECT_EQ(g_fatal[1], "\xC1\x7B\xAE\xC9\xB0\x4F\xBE\xD0\xC5\xE9\xA8\x53\xA6\xB3\xAA\xEC\xA8\xCF\xA4\xC6");
}

TEST_F(Pools, SetUpAgainWithLargerSizesNeverOverrunsTheOldBlock) {
  mem_pools_init(32, 32);
  // No free comes between the two set-ups, so the second itself has to provide blocks of the
  // larger size.
  mem_pools_init(4096, 4096);
  auto* g = static_cast<uint8_t*>(gmem_alloc(4000));
  auto* l = static_cast<uint8_t*>(lmem_alloc(4000));
  ASSERT_NE(g, nullptr);
  ASSERT_NE(l, nullptr);
  memset(g, 1, 4000);  // ASan catches a block kept at its old size
  memset(l, 1, 4000);
}

TEST(Heap, ReallocKeepsContentsAndNullAllocates) {
  auto* p = static_cast<char*>(mem_realloc(nullptr, 4));
  ASSERT_NE(p, nullptr);
  memcpy(p, "abcd", 4);
  // The block may move as it grows, so only the returned pointer is used from here on.
  p = static_cast<char*>(mem_realloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 4), "abcd");
  mem_free(p);
  mem_free(nullptr);
  void* z = mem_alloc(0);
  EXPECT_NE(z, nullptr);
  mem_free(z);
}

}  // namespace
