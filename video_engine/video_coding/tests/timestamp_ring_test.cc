// The decode time-stamp ring: capacity and wrap-around, lookups of missing
// and stale time stamps, rings without entries.
#include <cstdint>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/timestamp_ring.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {
namespace {

// Records are opaque to the ring; tests use the addresses of these slots.
int gRecords[64];
// Distinct indices give distinct addresses, so comparing the pointer that Pop returns tells which
// Add it came from. i must stay within 0 to 63.
void* Rec(int i) { return &gRecords[i]; }

class TimestampRingTest : public ::testing::Test {
 protected:
  // Adds time stamps 1000, 2000, ... with records 0, 1, ...
  void Fill(VCMTimestampRing& ring, int count) {
    for (int i = 0; i < count; ++i) {
      // A failed ASSERT leaves only this helper, not the calling test, and gtest allows it only in
      // functions that return void.
      ASSERT_EQ(VCM_OK, ring.Add(1000u * (i + 1), Rec(i))) << "add " << i << " must fit";
    }
  }
};

// A ring of length n keeps at most n - 1 live entries. One more Add still stores the new entry,
// drops the oldest and reports that through its result.
TEST_F(TimestampRingTest, RingOfFifteenHoldsFourteenThenForgetsOldest) {
  VCMTimestampRing ring(15);
  Fill(ring, 14);
  EXPECT_EQ(VCM_RING_OVERWRITTEN, ring.Add(15000u, Rec(14)))
      << "the 15th add without a pop must report that the oldest entry is gone";
  EXPECT_EQ(nullptr, ring.Pop(1000u)) << "the oldest entry must have been forgotten";
  EXPECT_EQ(Rec(1), ring.Pop(2000u)) << "the second entry must now be the oldest";
  // Finding the newest entry also drops the older ones still live, 3000 to 14000, which is why the
  // ring is empty afterwards.
  EXPECT_EQ(Rec(14), ring.Pop(15000u)) << "the newest entry must be found";
  EXPECT_TRUE(ring.Empty());
}

TEST_F(TimestampRingTest, AddAndPopAcrossManyIndexWraps) {
  // Two frames in flight at a time through a ring of 4: the indices wrap
  // around the array many times and every record must come back.
  VCMTimestampRing ring(4);
  uint32_t ts = 0;
  for (int i = 0; i < 50; ++i) {
    // Records alternate between slots 0 and 1, and 2 and 3 below, so an entry left over from the
    // previous round would show up as the wrong pointer.
    ASSERT_EQ(VCM_OK, ring.Add(ts + 3000u, Rec(i % 2))) << "add " << i;
    ASSERT_EQ(VCM_OK, ring.Add(ts + 6000u, Rec(2 + i % 2))) << "add " << i;
    ASSERT_EQ(Rec(i % 2), ring.Pop(ts + 3000u)) << "round " << i << ": first record lost";
    ASSERT_EQ(Rec(2 + i % 2), ring.Pop(ts + 6000u)) << "round " << i << ": second record lost";
    ASSERT_TRUE(ring.Empty()) << "round " << i;
    ts += 6000u;
  }
}

// Elements not listed in remaining are zero-initialized, so a short list ends itself. Time stamp 0
// therefore cannot be used as a live entry in these cases.
struct PopCase {
  const char* name;
  uint32_t asked;
  void* expected;
  // What stays live afterwards, oldest first (0 ends the list).
  uint32_t remaining[4];
};

// Pop walks from the oldest entry, drops those older than the stamp asked for, and stops at the
// first that is equal or newer. Only an equal one is returned and removed: 1500 drops 1000, stops
// at 2000 and finds nothing.
TEST_F(TimestampRingTest, PopLookups) {
  // Live entries 1000, 2000, 3000 with records 0, 1, 2.
  const PopCase kPopCases[] = {
      {"exact_oldest", 1000u, Rec(0), {2000u, 3000u, 0}},
      {"exact_middle_drops_older", 2000u, Rec(1), {3000u, 0}},
      {"newest_drops_every_older", 3000u, Rec(2), {0}},
      {"older_than_all_removes_nothing", 500u, nullptr, {1000u, 2000u, 3000u, 0}},
      {"between_two_removes_older_only", 1500u, nullptr, {2000u, 3000u, 0}},
      {"newer_than_all_empties", 9000u, nullptr, {0}},
  };
  for (const PopCase& c : kPopCases) {
    // Pop changes the ring, so each case needs a new one.
    VCMTimestampRing ring(15);
    Fill(ring, 3);
    EXPECT_EQ(c.expected, ring.Pop(c.asked)) << c.name;
    for (int i = 0; i < 4 && c.remaining[i] != 0; ++i) {
      const int record = static_cast<int>(c.remaining[i] / 1000u) - 1;
      // The survivors must be popped oldest first, because popping a newer one would drop those
      // before it.
      EXPECT_EQ(Rec(record), ring.Pop(c.remaining[i])) << c.name << ": entry " << c.remaining[i]
                                                        << " must still be live";
    }
    EXPECT_TRUE(ring.Empty()) << c.name << ": no other entry may stay live";
  }
}

TEST_F(TimestampRingTest, PoppedEntryIsNotFoundTwice) {
  VCMTimestampRing ring(15);
  Fill(ring, 2);
  EXPECT_EQ(Rec(0), ring.Pop(1000u));
  EXPECT_EQ(nullptr, ring.Pop(1000u)) << "a taken record must not be handed out again";
  EXPECT_EQ(Rec(1), ring.Pop(2000u)) << "a failed lookup of an older stamp must keep newer ones";
}

TEST_F(TimestampRingTest, TimeStampWrapLeavesOldEntriesUntilOverwritten) {
  VCMTimestampRing ring(4);
  ASSERT_EQ(VCM_OK, ring.Add(0xFFFFFF00u, Rec(0)));
  ASSERT_EQ(VCM_OK, ring.Add(0xFFFFFFF0u, Rec(1)));
  ASSERT_EQ(VCM_OK, ring.Add(0x00000010u, Rec(2)));
  // Stamps are compared as plain unsigned numbers: the oldest, 0xFFFFFF00, is greater than 0x10,
  // so the walk ends there and the entry is not reached although it is in the ring.
  EXPECT_EQ(nullptr, ring.Pop(0x00000010u))
      << "after the 32-bit wrap the older entries compare greater: the lookup must stop";
  // Three live entries fill a ring of 4, so this Add pushes out 0xFFFFFF00. Pre-wrap entries leave
  // one by one in this way as new frames arrive.
  EXPECT_EQ(VCM_RING_OVERWRITTEN, ring.Add(0x00000020u, Rec(3)))
      << "the stale entries must still occupy the ring";
  EXPECT_EQ(Rec(1), ring.Pop(0xFFFFFFF0u)) << "the oldest pre-wrap entry must be the one forgotten";
}

TEST_F(TimestampRingTest, RingsWithoutEntriesStoreNothing) {
  // Negative lengths count as 0. INT32_MIN is included because it has no positive counterpart in
  // 32 bits, so negating it would overflow.
  for (int32_t length : {0, -1, INT32_MIN}) {
    VCMTimestampRing ring(length);
    EXPECT_EQ(0, ring.Length()) << "length " << length;
    EXPECT_EQ(VCM_RING_OVERWRITTEN, ring.Add(1000u, Rec(0))) << "length " << length;
    EXPECT_EQ(nullptr, ring.Pop(1000u)) << "length " << length;
  }
  VCMTimestampRing one(1);
  EXPECT_EQ(VCM_RING_OVERWRITTEN, one.Add(1000u, Rec(0)))
      << "a ring of one entry can hold no live pair";
  EXPECT_EQ(nullptr, one.Pop(1000u));
}

TEST_F(TimestampRingTest, AddAndPopAllocateNothing) {
  VCMTimestampRing ring(15);
  // The ring is built before the scope opens, so only Add and Pop are counted. With 15 slots, 100
  // rounds also cover several index wraps.
  rtc_testing::AllocScope scope;
  for (uint32_t i = 0; i < 100; ++i) {
    ring.Add(i * 3000u, Rec(0));
    ring.Pop(i * 3000u);
  }
  EXPECT_EQ(0u, scope.Count()) << "the per-frame ring operations must not allocate";
}

}  // namespace
}  // namespace oxe_engine
