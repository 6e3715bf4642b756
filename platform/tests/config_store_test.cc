/*
 * Exercises the process-wide item store through its free functions: integers and raw bytes go in
 * under a numeric id and come back either with a default or into a caller's buffer. The tests
 * share that one store, so the fixture resets it before and after each of them. The status codes
 * pinned down are 0 for success, 1 for an absent item and 2 for a refused argument or a buffer
 * that is too short. Later tests cover callbacks run by a set and access from several threads.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/config_store/wuj_global_cfg.h"

namespace {

class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { WujGlobalCfgReset(); }
  void TearDown() override { WujGlobalCfgReset(); }
};

TEST_F(ConfigStoreTest, AbsentItemGivesDefaultAndLeavesBufferUntouched) {
  EXPECT_EQ(WujGetGlobalInt32CfgWithDefVal(81, 7), 7);
  uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(WujGetGlobalCfg(81, buf, sizeof(buf)), 1);
  for (uint8_t b : buf) EXPECT_EQ(b, 0xAA);
}

TEST_F(ConfigStoreTest, SetThenGetRoundTrips) {
  ASSERT_EQ(WujSetGlobalInt32Cfg(2, -12345), 0);
  EXPECT_EQ(WujGetGlobalInt32CfgWithDefVal(2, 0), -12345);

  const char text[] = "hello";
  ASSERT_EQ(WujSetGlobalCfg(9, text, sizeof(text)), 0);
  char out[16] = {};
  EXPECT_EQ(WujGetGlobalCfg(9, out, sizeof(out)), 0);
  EXPECT_STREQ(out, "hello");
}

TEST_F(ConfigStoreTest, ShortItemsAndShortBuffersAreRefused) {
  const uint8_t two[2] = {1, 2};
  ASSERT_EQ(WujSetGlobalCfg(5, two, sizeof(two)), 0);
  EXPECT_EQ(WujGetGlobalInt32CfgWithDefVal(5, 99), 99) << "a 2-byte item is not an int32";

  uint8_t small[1] = {0xEE};
  EXPECT_EQ(WujGetGlobalCfg(5, small, sizeof(small)), 2);
  EXPECT_EQ(small[0], 0xEE) << "a refused read must not write";
  EXPECT_EQ(WujSetGlobalCfg(5, nullptr, 4), 2);
}

struct Seen {
  std::atomic<int> calls{0};
  std::atomic<int32_t> valueInside{0};
};

void ReadInside(uint32_t id, void* user) {
  Seen* seen = static_cast<Seen*>(user);
  // Reading the store from inside the callback must not deadlock.
  seen->valueInside = WujGetGlobalInt32CfgWithDefVal(id, -1);
  seen->calls++;
}

TEST_F(ConfigStoreTest, CallbacksFireOncePerSetAndMayReadTheStore) {
  Seen seen;
  ASSERT_EQ(WujGlobalCfgAddCallback(10001, ReadInside, &seen), 0);
  ASSERT_EQ(WujGlobalCfgAddCallback(10001, ReadInside, &seen), 0);  // same pair kept once
  EXPECT_EQ(WujGlobalCfgAddCallback(10001, nullptr, &seen), 2);

  WujSetGlobalInt32Cfg(10002, 5);  // another item: no call
  EXPECT_EQ(seen.calls, 0);
  WujSetGlobalInt32Cfg(10001, 1);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.valueInside, 1);
  // Storing 0 still counts as a set. The callback reads with a default of -1, so a 0 in
  // valueInside proves that the item was found.
  WujSetGlobalInt32Cfg(10001, 0);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.valueInside, 0);
}

TEST_F(ConfigStoreTest, ConcurrentSettersAndReadersSeeWholeValues) {
  std::vector<std::thread> threads;
  std::atomic<bool> torn{false};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &torn] {
      for (int i = 0; i < 2000; ++i) {
        // Both halves carry the thread number, so t = 3 stores 0x00030003. A value mixed from two
        // writers would have unequal halves.
        WujSetGlobalInt32Cfg(77, (t << 16) | t);
        int32_t v = WujGetGlobalInt32CfgWithDefVal(77, 0);
        if ((v >> 16) != (v & 0xFFFF)) torn = true;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(torn) << "a reader saw a value no writer stored";
}

}  // namespace
