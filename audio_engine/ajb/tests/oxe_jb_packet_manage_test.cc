#include <stdint.h>
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb_packet_manage.h"
#include "audio_engine/ajb/tests/oxe_jb_test_util.h"

namespace oxe_jb_packet_manage_test {
namespace {

using oxe_jb_test::PacketSource;

constexpr uint32_t kRate = 16000;
constexpr uint32_t kStep = 320;  // 20 ms at 16 kHz

class OxeJbStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&store_, 0, sizeof(store_));
    memset(&timing_, 0, sizeof(timing_));
    OXE_JB_Timing_Init(&timing_, kRate);
    timing_.iSamplesPerPacket = kStep;
    ASSERT_EQ(OXE_JB_PM_Init(&store_, &timing_, 1000), 0);
  }
  void TearDown() override { OXE_JB_PM_Clear(&store_); }

  int32_t Store(uint16_t seq, uint32_t ts, int32_t staticMode = 0, uint8_t pt = 111) {
    return OXE_JB_PM_StorePacket(&store_, staticMode, source_.Make(seq, ts, 0, 0x1234, pt));
  }
  // Timestamps from the oldest (next to play) to the newest.
  std::vector<uint32_t> Order() const {
    std::vector<uint32_t> out;
    for (const OXE_Packet* p = store_.pstTail; p != nullptr; p = p->pstPrev) {
      out.push_back(p->uiTimeStamp);
    }
    return out;
  }
  // Takes the oldest due packet, returning its sequence number or -1.
  int32_t Take(uint32_t enJBMode = 1, uint32_t now = 0) {
    OXE_Packet* packet = nullptr;
    if (OXE_JB_PM_GetPacket(&store_, &packet, 40, enJBMode, now) != 0) {
      return -1;
    }
    const int32_t seq = packet->usSeqNum;
    // The PCM processing moves the playout timestamp to the decoded packet.
    timing_.uiPlayoutTs = packet->uiTimeStamp;
    OXE_PacketPool_ReleasePack(packet);
    return seq;
  }

  PacketSource source_{64};
  OXE_JB_PacketStore store_;
  OXE_JB_Timing timing_;
};

TEST_F(OxeJbStoreTest, KeepsTimestampOrderWhateverTheArrivalOrder) {
  const uint32_t base = 1000;
  const int32_t arrival[] = {0, 2, 1, 4, 3, 6, 5};
  for (int32_t n : arrival) {
    EXPECT_EQ(Store(static_cast<uint16_t>(10 + n), base + n * kStep), 0) << n;
  }
  std::vector<uint32_t> expected;
  for (int32_t n = 0; n <= 6; ++n) {
    expected.push_back(base + n * kStep);
  }
  EXPECT_EQ(Order(), expected);
  EXPECT_EQ(store_.iPacketNum, 7);
  EXPECT_EQ(store_.uiTotalRecvNum, 7u);
  EXPECT_EQ(store_.pstHead->uiTimeStamp, base + 6 * kStep) << "head is the newest";
  EXPECT_EQ(timing_.uiPlayoutTs, base) << "the first packet sets the playout timestamp";
  // Two gaps opened (2 before 1, 4 before 3, 6 before 5) and were filled.
  EXPECT_EQ(store_.iLostNum, 0);
  EXPECT_EQ(store_.iTotalLostNum, 0);
}

TEST_F(OxeJbStoreTest, OrderAndLossCountingSurviveSequenceAndTimestampWrap) {
  // Sequence numbers cross 65535 -> 0 and timestamps cross 2^32 together.
  const uint32_t ts0 = 4294967296u - 2 * kStep;
  const uint16_t seq0 = 65534;
  const int32_t arrival[] = {0, 1, 3, 2, 4};
  for (int32_t n : arrival) {
    EXPECT_EQ(Store(static_cast<uint16_t>(seq0 + n), ts0 + n * kStep), 0) << n;
  }
  std::vector<uint32_t> expected;
  for (int32_t n = 0; n <= 4; ++n) {
    expected.push_back(ts0 + n * kStep);
  }
  EXPECT_EQ(Order(), expected);
  EXPECT_EQ(store_.iTotalLostNum, 0) << "gap at the wrap opened and was filled";
  for (int32_t n = 0; n <= 4; ++n) {
    EXPECT_EQ(Take(), static_cast<uint16_t>(seq0 + n)) << n;
  }
  // A gap of two after the wrap, seen from an empty store while playing.
  EXPECT_EQ(Store(static_cast<uint16_t>(seq0 + 7), ts0 + 7 * kStep), 0);
  EXPECT_EQ(store_.iTotalLostNum, 2);
}

// A sender whose sequence numbers jump by half their range with every packet
// adds 32766 to the loss counters each time: after 65,542 packets (22
// minutes of 20 ms packets) the cumulative counter would pass 2^31. It
// stops at the top instead, and so does the period's.
TEST_F(OxeJbStoreTest, LossCountersSaturateUnderSequenceJumps) {
  uint16_t seq = 0;
  uint32_t ts = 1000;
  for (int32_t n = 0; n < 65600; ++n) {
    ASSERT_EQ(Store(seq, ts), 0) << n;
    ASSERT_EQ(Take(), seq) << n;
    seq = static_cast<uint16_t>(seq + 32767);
    ts += kStep;
  }
  EXPECT_EQ(store_.iTotalLostNum, INT32_MAX);
  EXPECT_EQ(store_.iLostNum, INT32_MAX);
}

TEST_F(OxeJbStoreTest, DropsLateDuplicateAndOutOfRangePacketsWithTheirCounters) {
  ASSERT_EQ(Store(100, 32000), 0);
  ASSERT_EQ(Store(101, 32000 + kStep), 0);
  ASSERT_EQ(Take(), 100);
  ASSERT_EQ(Take(), 101);

  struct Drop {
    const char* name;
    uint16_t seq;
    uint32_t ts;
    int32_t result;
    int32_t tooLate;
    uint32_t dropped;
    uint32_t duplicates;
  };
  // Counters are cumulative down the table.
  const Drop drops[] = {
      {"behind the playout timestamp", 99, 32000 - kStep, -12, 1, 1, 0},
      {"repeat of the last packet taken", 101, 32000 + kStep, -1, 1, 1, 1},
  };
  for (const Drop& d : drops) {
    EXPECT_EQ(Store(d.seq, d.ts), d.result) << d.name;
    EXPECT_EQ(store_.iTooLateNum, d.tooLate) << d.name;
    EXPECT_EQ(store_.uiJBLostNum, d.dropped) << d.name;
    EXPECT_EQ(store_.uiDuplicateNum, d.duplicates) << d.name;
  }
  ASSERT_EQ(Store(102, 32000 + 2 * kStep), 0);
  EXPECT_EQ(Store(102, 32000 + 2 * kStep), -1) << "repeat of a held packet";
  EXPECT_EQ(store_.uiDuplicateNum, 2u);
  EXPECT_EQ(store_.iPacketNum, 1);
  EXPECT_EQ(store_.uiTotalRecvNum, 3u) << "drops are not counted as received";
  EXPECT_EQ(source_.Outstanding(), 1) << "every dropped record went back to its pool";
}

TEST_F(OxeJbStoreTest, StaticModeDropsPacketsLessThanOnePacketAheadOncePlaying) {
  ASSERT_EQ(Store(1, 1000, 1), 0);
  ASSERT_EQ(Take(0), 1);
  EXPECT_EQ(Store(3, 1000 + kStep - 1, 1), -1) << "less than one packet ahead";
  EXPECT_EQ(store_.iTooLateNum, 1);
  EXPECT_EQ(store_.uiJBLostNum, 1u);
  EXPECT_EQ(Store(2, 1000 + kStep, 1), 0) << "exactly one packet ahead is kept";
}

TEST_F(OxeJbStoreTest, BurstBeyondMaxDelayIsTrimmedAndPlayoutMovesByTheRemovedSpan) {
  ASSERT_EQ(Store(0, 0), 0);
  ASSERT_EQ(Take(), 0);  // playing; playout timestamp 0
  // 1200 ms of packets (61 x 20 ms spans 1200 ms) arrive in one burst.
  int32_t removedAdded = 0;
  for (int32_t n = 1; n <= 61; ++n) {
    const int32_t result = Store(static_cast<uint16_t>(n), n * kStep);
    removedAdded += result != 0 ? 1 : 0;
  }
  EXPECT_EQ(removedAdded, 0) << "only older packets are trimmed";
  const uint32_t span = store_.pstHead->uiTimeStamp - store_.pstTail->uiTimeStamp;
  EXPECT_LE(span, 1000u * 16u);
  EXPECT_EQ(span, 1000u * 16u);
  EXPECT_EQ(store_.iPacketNum, 51);
  EXPECT_EQ(store_.uiJBLostNum, 10u) << "ten oldest packets dropped";
  EXPECT_EQ(timing_.uiPlayoutTs, 10u * kStep) << "playout moved by the removed span";
  // A straggler older than everything now is removed with the trim itself.
  EXPECT_EQ(Store(200, 10 * kStep + 10), -1);
  EXPECT_EQ(store_.uiTotalRecvNum, 63u);
}

// Cutting the store to a depth keeps the newest packets; the next packet
// taken must be the new oldest, at once, whether playout has begun or not.
TEST_F(OxeJbStoreTest, DepthTrimKeepsTheNewestAndMakesTheNewOldestDue) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "while playing" : "before playout");
    TearDown();
    SetUp();
    uint16_t seq = 0;
    if (playing) {
      ASSERT_EQ(Store(seq, 1000), 0);
      ASSERT_EQ(Take(), 0);
      ++seq;
    }
    for (int32_t n = 0; n < 6; ++n, ++seq) {
      ASSERT_EQ(Store(seq, 1000 + seq * kStep), 0);
    }
    EXPECT_EQ(OXE_JB_PM_TrimToDepth(&store_, 40, 20), 4);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1000 + (seq - 2) * kStep, 1000 + (seq - 1) * kStep}));
    EXPECT_EQ(store_.uiJBLostNum, 4u);
    EXPECT_EQ(Take(), seq - 2) << "the new oldest plays next";
    EXPECT_EQ(Take(), seq - 1);
    EXPECT_EQ(OXE_JB_PM_TrimToDepth(&store_, 40, 20), 0) << "an empty store";
  }
}

TEST_F(OxeJbStoreTest, ReleasingTheOldestKeepsTheNewestAndMakesTheNewOldestDue) {
  ASSERT_EQ(Store(0, 1000), 0);
  ASSERT_EQ(Take(), 0);
  for (uint16_t seq = 1; seq <= 5; ++seq) {
    ASSERT_EQ(Store(seq, 1000 + seq * kStep), 0);
  }
  EXPECT_EQ(OXE_JB_PM_ReleaseOldest(&store_, 2), 2);
  EXPECT_EQ(store_.uiJBLostNum, 2u);
  EXPECT_EQ(Take(), 3) << "the new oldest plays next";
  EXPECT_EQ(OXE_JB_PM_ReleaseOldest(&store_, 10), 1) << "the newest stays";
  EXPECT_EQ(Take(), 5);
  EXPECT_EQ(OXE_JB_PM_ReleaseOldest(&store_, 1), 0) << "an empty store";
}

// A pause of the sender (its timestamps run on, no sequence number missing)
// is shed: what waits before it goes and the playout moves over the
// silence, to the packet after it or as far as leaves the depth. A gap with
// sequence numbers missing holds audio that may still come, and stays.
TEST_F(OxeJbStoreTest, APauseOfTheSenderIsShedAndALossIsNot) {
  constexpr uint32_t kPause = 500 * kRate / 1000;
  constexpr int32_t kDepthMs = 40;
  struct Case {
    const char* name;
    std::vector<uint16_t> seqs;   // held after packet 0 was taken, with their
    std::vector<uint32_t> steps;  // timestamps as steps after packet 0's
    int32_t released;
    int32_t nextTaken;  // after the concealment `concealedSteps` packets long
    int32_t concealedSteps;
  };
  const Case cases[] = {
      {"a pause among what is held",
       {1, 2, 3, 4},
       {1, 2, 3 + kPause / kStep, 4 + kPause / kStep},
       2,
       3,
       0},
      {"a pause between the packet taken and what is held", {1}, {1 + kPause / kStep}, 0, 1, 1},
      {"the talk spurt after the pause already holds the depth",
       {1, 2, 3},
       {1 + kPause / kStep, 2 + kPause / kStep, 3 + kPause / kStep},
       0,
       1,
       0},
      {"a loss: sequence numbers missing",
       {3, 4},
       {3 + kPause / kStep, 4 + kPause / kStep},
       -1,
       -1,
       0},
      {"no pause", {1, 2, 3}, {1, 2, 3}, -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(Store(0, 1000), 0);
    EXPECT_EQ(OXE_JB_PM_ShedPause(&store_, kDepthMs), -1) << "nothing is shed before playout";
    ASSERT_EQ(Take(), 0);
    for (size_t i = 0; i < c.seqs.size(); ++i) {
      ASSERT_EQ(Store(c.seqs[i], 1000 + c.steps[i] * kStep), 0);
    }
    EXPECT_EQ(OXE_JB_PM_ShedPause(&store_, kDepthMs), c.released);
    EXPECT_EQ(store_.uiJBLostNum, static_cast<uint32_t>(c.released > 0 ? c.released : 0));
    for (int32_t n = 0; n < c.concealedSteps; ++n) {
      EXPECT_EQ(Take(), -1) << "the playout conceals what is left of the depth";
      timing_.uiPlayoutTs += kStep;
    }
    EXPECT_EQ(Take(), c.nextTaken);
  }
}

// A gap before the oldest packet (a pause of the sender, a loss, a jump)
// is concealed in real time only as far as the buffer then holds what it
// aims at: the rest of the gap is skipped, so that what piles up behind it
// plays instead of waiting (or being trimmed). A gap the audio after it
// does not cover is concealed; so is a lost packet with the buffer at its
// aim.
TEST_F(OxeJbStoreTest, AGapIsSkippedOfWhatWouldPileUpBeyondTheAim) {
  struct Case {
    const char* name;
    uint32_t gapSteps;   // from the packet taken to the oldest held, less one
    uint32_t heldSteps;  // queued behind the oldest
    int32_t keepSteps;
    int32_t decodedSteps;  // decoded, not yet played
    uint32_t skippedSteps;
  };
  const Case cases[] = {
      {"a long pause, what came after it beyond the aim", 50, 4, 2, 0, 50},
      {"the audio after the gap still short of the aim", 50, 1, 60, 0, 0},
      {"part of the gap", 10, 2, 8, 0, 4},
      {"decoded audio counts", 10, 2, 8, 2, 6},
      {"a lost packet with the buffer at its aim", 1, 1, 2, 0, 0},
      {"the oldest due", 0, 3, 1, 0, 0},
      {"the sender's clock an hour on", 3600 * 50, 3, 2, 0, 3600 * 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(Store(0, 1000), 0);
    EXPECT_EQ(OXE_JB_PM_SkipGap(&store_, 0, 0), 0) << "nothing is skipped before playout";
    ASSERT_EQ(Take(), 0);
    const uint32_t oldest = 1000 + (1 + c.gapSteps) * kStep;
    for (uint32_t n = 0; n <= c.heldSteps; ++n) {
      ASSERT_EQ(Store(static_cast<uint16_t>(1 + n), oldest + n * kStep), 0);
    }
    const uint32_t playout = timing_.uiPlayoutTs;
    EXPECT_EQ(OXE_JB_PM_SkipGap(&store_, c.keepSteps * static_cast<int32_t>(kStep),
                                c.decodedSteps * static_cast<int32_t>(kStep)),
              static_cast<int32_t>(c.skippedSteps * kStep));
    EXPECT_EQ(timing_.uiPlayoutTs - playout, c.skippedSteps * kStep);
    EXPECT_EQ(Take(), c.skippedSteps == c.gapSteps ? 1 : -1)
        << "the oldest plays next when the whole gap went";
    EXPECT_EQ(store_.uiJBLostNum, 0u) << "nothing held is dropped";
  }
}

// Releasing audio counts each held packet as long as its own timestamp
// step: a sender that went from 20 to 60 ms packets, and a step over lost
// packets shared among them.
TEST_F(OxeJbStoreTest, ReleasingAudioCountsEachPacketsOwnLength) {
  ASSERT_EQ(Store(0, 1000), 0);
  ASSERT_EQ(Take(), 0);
  // 20 ms packets 1 and 2, packet 3 lost, then 60 ms packets 4 to 6.
  const uint32_t ts[] = {1 * kStep, 2 * kStep, 4 * kStep, 7 * kStep, 10 * kStep};
  const uint16_t seqs[] = {1, 2, 4, 5, 6};
  for (size_t n = 0; n < 5; ++n) {
    ASSERT_EQ(Store(seqs[n], 1000 + ts[n]), 0);
  }
  int64_t released = 0;
  EXPECT_EQ(OXE_JB_PM_ReleaseAudio(&store_, 3 * kStep + kStep / 2, 1, &released), 2)
      << "packets 1 and 2 (its share of the step over the lost one) fit, packet 4 does not";
  EXPECT_EQ(released, 2 * kStep);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{1000 + 4 * kStep, 1000 + 7 * kStep, 1000 + 10 * kStep}));
  EXPECT_EQ(OXE_JB_PM_ReleaseAudio(&store_, 100 * kStep, 2, &released), 1) << "two are kept";
  EXPECT_EQ(released, 3 * kStep);
  EXPECT_EQ(OXE_JB_PM_ReleaseAudio(&store_, 100 * kStep, 0, &released), 1) << "the newest stays";
  EXPECT_EQ(Take(), 6);
  EXPECT_EQ(store_.uiJBLostNum, 4u);
}

TEST_F(OxeJbStoreTest, LateFillerLowersLostCountersByOne) {
  ASSERT_EQ(Store(1, 1000), 0);
  ASSERT_EQ(Store(4, 1000 + 3 * kStep), 0);
  EXPECT_EQ(store_.iLostNum, 2);
  EXPECT_EQ(store_.iTotalLostNum, 2);
  ASSERT_EQ(Store(3, 1000 + 2 * kStep), 0);
  EXPECT_EQ(store_.iLostNum, 1);
  EXPECT_EQ(store_.iTotalLostNum, 1);
}

TEST_F(OxeJbStoreTest, TakesOnlyDuePacketsAndBlocksOverlapAfterSilence) {
  ASSERT_EQ(Store(1, 1000), 0);
  EXPECT_EQ(Take(), 1);
  EXPECT_EQ(store_.iPlayingFlag, 1);
  ASSERT_EQ(Store(3, 1000 + 2 * kStep), 0);
  EXPECT_EQ(Take(), -1) << "two packets ahead is not due: the gap is concealed";
  timing_.uiPlayoutTs += kStep;  // one concealed packet
  EXPECT_EQ(Take(), 3);
  EXPECT_EQ(Take(), -1);
  EXPECT_EQ(timing_.iPlayState, 0) << "ran dry";

  // After silence, 100 samples were concealed; a packet 320 + 50 ahead is
  // taken and its 50 overlapping samples are counted as blocked.
  timing_.iConcealAcc = 100;
  ASSERT_EQ(Store(4, timing_.uiPlayoutTs + kStep + 50), 0);
  EXPECT_EQ(Take(), 4);
  EXPECT_EQ(store_.iDataLenBlocked, 50);
  EXPECT_EQ(timing_.iConcealAcc, 0);
}

TEST_F(OxeJbStoreTest, AfterSilenceAFarPacketOnlyAdvancesPlayoutByTheConcealedSamples) {
  ASSERT_EQ(Store(1, 1000), 0);
  ASSERT_EQ(Take(), 1);
  ASSERT_EQ(Take(), -1);  // dry: play state 0
  timing_.iConcealAcc = 200;
  ASSERT_EQ(Store(2, 1000 + 10 * kStep), 0);
  EXPECT_EQ(Take(), -1);
  EXPECT_EQ(timing_.uiPlayoutTs, 1200u);
  EXPECT_EQ(timing_.iPlayState, 1);
}

TEST_F(OxeJbStoreTest, PayloadTypeChangeForcesTheOldestPacket) {
  ASSERT_EQ(Store(1, 1000, 0, 111), 0);
  ASSERT_EQ(Take(), 1);
  ASSERT_EQ(Store(2, 1000 + 5 * kStep, 0, 13), 0);  // comfort noise: no force
  EXPECT_EQ(Take(), -1);
  OXE_JB_PM_Clear(&store_);
  ASSERT_EQ(Store(3, 1000 + 5 * kStep, 0, 96), 0);
  EXPECT_EQ(Take(1), 3) << "adaptive mode switches codec at once";
  EXPECT_EQ(store_.iLastPayloadType, 96);
  EXPECT_EQ(store_.iForceFlag, 0);
}

TEST_F(OxeJbStoreTest, StaticModeWaitsInitDepthBeforeSwitchingCodec) {
  ASSERT_EQ(Store(1, 1000, 1, 111), 0);
  ASSERT_EQ(Take(0), 1);
  OXE_Packet* far = source_.Make(2, 1000 + 5 * kStep, 500, 0x1234, 96);
  ASSERT_EQ(OXE_JB_PM_StorePacket(&store_, 1, far), 0);
  EXPECT_EQ(Take(0, 520), -1) << "20 ms after arrival, below the 40 ms depth";
  EXPECT_EQ(Take(0, 540), 2);
}

TEST(OxeJbStoreNullTest, NullArgumentsAreRejected) {
  PacketSource source(2);
  OXE_Packet* packet = source.Make(1, 1);
  EXPECT_EQ(OXE_JB_PM_StorePacket(nullptr, 0, packet), -2);
  EXPECT_EQ(source.Outstanding(), 0) << "the record was released";
  OXE_JB_PacketStore store;
  memset(&store, 0, sizeof(store));
  EXPECT_EQ(OXE_JB_PM_StorePacket(&store, 0, nullptr), -2);
  EXPECT_EQ(OXE_JB_PM_GetPacket(&store, nullptr, 40, 1, 0), -2);
  EXPECT_EQ(OXE_JB_PM_Init(&store, nullptr, 1000), -2);
  EXPECT_EQ(OXE_JB_PM_ReleaseOldest(nullptr, 1), -2);
  EXPECT_EQ(OXE_JB_PM_ShedPause(nullptr, 40), -2);
}

}  // namespace
}  // namespace oxe_jb_packet_manage_test
