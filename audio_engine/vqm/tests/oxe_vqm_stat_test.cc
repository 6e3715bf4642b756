// The monitor's statistics: send and receive reports rolled once a second
// into the channel statistics words, the send-path maxima restarted by each
// read-out, levels of the four points harvested every fifth second and read
// out as positive dB, the user lists, and no allocation per frame or packet.
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/vqm/oxe_vqm.h"
#include "audio_engine/vqm/oxe_vqm_level.h"
#include "audio_engine/vqm/tests/oxe_test_signals.h"
#include "support/testing/alloc_counter.h"

namespace {

// Not 0, because channel 0 has its records as soon as the module exists. Channel 3 gets them on
// creation and loses them on deletion, which the tests rely on.
constexpr uint32_t kChannel = 3;

class OxeVqmStatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetMs(100000);
    clock_.Install();
    links_ = *OXE_EngineLinks_Default();
    links_.pfnNotify = [](int32_t, void*) {};
    OXE_EngineLinks_Set(&links_);
    // Set before the module and the channel are created, so that the seconds of the statistics are
    // the OXE_VQM_Tick calls a test makes and not real time.
    OXE_VQM_SetManualTicks(1);
    ASSERT_EQ(OXE_VQM_CreateModule(), 0);
    OXE_VQM_ChannelStatusChange(kChannel, OXE_VQM_CH_CREATED);
  }
  void TearDown() override {
    // The module goes first, while the links and the clock it was created with are still in place.
    // The links were handed over by address, so they are reset before the member is destroyed.
    OXE_VQM_DeleteModule();
    OXE_VQM_SetManualTicks(0);
    OXE_EngineLinks_Set(nullptr);
    oxe_test::FakeClock::Uninstall();
  }

  std::vector<uint32_t> ReadOut() {
    // The filler shows which words a read-out leaves alone: a word still holding 0xDEAD was not
    // written.
    std::vector<uint32_t> words(OXE_VQM_STAT_WORDS, 0xDEADu);
    EXPECT_EQ(OXE_VQM_GetChannelStatInfo(kChannel, words.data()), 0);
    return words;
  }
  // Reports one packet with its rate in bit/s. The flags name the fields that count, so the zeros
  // in the rest of the struct are not taken as values.
  static void Send(uint32_t rate, uint32_t second) {
    OXE_VQM_SendStat s = {};
    s.uiRate = rate;
    s.uiSecond = second;
    s.uiPackets = 1;
    OXE_VQM_UpdateSendStatInfo(kChannel, &s,
                               OXE_VQM_SEND_RATE | OXE_VQM_SEND_SECOND | OXE_VQM_SEND_PACKETS);
  }
  // `total` is a running total, not an increment: reports of 1, 2 and 3 give 3 received packets,
  // not 6.
  static void Recv(uint32_t jitter, uint32_t total) {
    OXE_VQM_RecvStat r = {jitter, total, 0};
    OXE_VQM_UpdateRecvStat(kChannel, &r,
                           OXE_VQM_RECV_JITTER | OXE_VQM_RECV_TOTAL | OXE_VQM_RECV_SECOND);
  }
  // Feeds `pcm` in 10 ms frames at a point.
  static void Measure(const std::vector<int16_t>& pcm, int32_t rate, int32_t point) {
    const size_t frame = static_cast<size_t>(rate / 100);
    for (size_t at = 0; at + frame <= pcm.size(); at += frame) {
      // The length is passed in bytes, two per sample: 160 samples at 16 kHz go in as 320.
      OXE_VQM_CalcChannelPcmLevel(&pcm[at], static_cast<int32_t>(frame * 2), rate, kChannel,
                                  point);
    }
  }

  oxe_test::FakeClock clock_;
  OXE_EngineLinks links_;
};

TEST_F(OxeVqmStatTest, SendAndReceiveReportsRollIntoTheLastSecond) {
  // The largest value comes second, so a maximum that merely kept the first or the last report
  // would fail. The averages are (24 + 32 + 16) / 3 = 24, (1 + 3 + 2) * 100 / 3 = 200 and (40 + 60
  // + 20) / 3 = 40.
  Send(24000, 1);
  Send(32000, 3);
  Send(16000, 2);
  Recv(40, 1);
  Recv(60, 2);
  Recv(20, 3);
  OXE_VQM_Tick();
  std::vector<uint32_t> w = ReadOut();
  struct Case {
    const char* name;
    int32_t word;
    uint32_t value;
  };
  const Case first[] = {
      {"received packets", OXE_VQM_STAT_RECV_PKTS, 3},
      {"rate maximum, kbit/s", OXE_VQM_STAT_RATE_MAX, 32},
      {"rate minimum, kbit/s", OXE_VQM_STAT_RATE_MAX + 1, 16},
      {"rate average over three packets", OXE_VQM_STAT_RATE_MAX + 2, 24},
      {"second value maximum x 100", OXE_VQM_STAT_SECOND_MAX, 300},
      {"second value minimum x 100", OXE_VQM_STAT_SECOND_MAX + 1, 100},
      {"second value average x 100", OXE_VQM_STAT_SECOND_MAX + 2, 200},
      {"jitter maximum", OXE_VQM_STAT_JITTER_MAX, 60},
      {"jitter minimum", OXE_VQM_STAT_JITTER_MAX + 1, 20},
      {"jitter average", OXE_VQM_STAT_JITTER_MAX + 2, 40},
  };
  for (const Case& c : first) EXPECT_EQ(w[c.word], c.value) << c.name;

  // A second without reports: each group restarted from its current value.
  OXE_VQM_Tick();
  w = ReadOut();
  const Case quiet[] = {
      {"rate maximum is the current rate", OXE_VQM_STAT_RATE_MAX, 16},
      {"rate minimum is the current rate", OXE_VQM_STAT_RATE_MAX + 1, 16},
      {"no packets, no rate average", OXE_VQM_STAT_RATE_MAX + 2, 0},
      {"jitter maximum is the current value", OXE_VQM_STAT_JITTER_MAX, 20},
      {"no packets, no jitter average", OXE_VQM_STAT_JITTER_MAX + 2, 0},
  };
  for (const Case& c : quiet) EXPECT_EQ(w[c.word], c.value) << c.name;
  EXPECT_EQ(w[0], 0xDEADu) << "words the stream owns stay untouched";
}

TEST_F(OxeVqmStatTest, SendPathMaximaRestartWithEachReadOut) {
  OXE_VQM_SendStat e = {};
  e.uiE1 = 5;
  e.uiE2 = 7;
  e.uiE3 = 9;
  OXE_VQM_UpdateSendStatInfo(kChannel, &e, OXE_VQM_SEND_ENCODE);
  e.uiE1 = 3;
  e.uiE2 = 1;
  e.uiE3 = 11;
  OXE_VQM_UpdateSendStatInfo(kChannel, &e, OXE_VQM_SEND_ENCODE);
  OXE_VQM_UpdateSendStat(kChannel, 30);
  OXE_VQM_UpdateSendStat(kChannel, 50);
  OXE_VQM_UpdateSendStat(kChannel, -5);  // stamped after "now": no delay
  std::vector<uint32_t> w = ReadOut();
  // In order: two encode reports; uiE1 maximum 5 and sum 5 + 3; uiE3 maximum 11; uiE2 maximum 7
  // and sum 7 + 1; then three delay reports with maximum 50 and sum 30 + 50 + 0. The negative
  // delay still counts as a report but adds nothing.
  const uint32_t expected[] = {2, 5, 8, 11, 7, 8, 3, 50, 80};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(w[OXE_VQM_STAT_ENCODE + i], expected[i]) << "send-path word " << i;
  }
  w = ReadOut();
  // Only the four maxima drop to 0. Counts and sums run on, so a reader that wants figures per
  // interval has to subtract the previous read-out.
  const uint32_t after[] = {2, 0, 8, 0, 0, 8, 3, 0, 80};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(w[OXE_VQM_STAT_ENCODE + i], after[i]) << "second read-out, send-path word " << i;
  }
}

TEST_F(OxeVqmStatTest, ReadOutNeedsTheChannelsStatistics) {
  uint32_t words[OXE_VQM_STAT_WORDS] = {};
  EXPECT_EQ(OXE_VQM_GetChannelStatInfo(5, words), OXE_VQM_ERR_NO_STAT) << "channel never created";
  EXPECT_EQ(OXE_VQM_GetChannelStatInfo(18, words), OXE_VQM_ERR_NO_STAT) << "channel out of range";
  // Asked while channel 3 still has its records, so the null buffer is the only reason to refuse.
  EXPECT_EQ(OXE_VQM_GetChannelStatInfo(kChannel, nullptr), OXE_VQM_ERR_PARAM);
  OXE_VQM_ChannelStatusChange(kChannel, OXE_VQM_CH_DELETED);
  EXPECT_EQ(OXE_VQM_GetChannelStatInfo(kChannel, words), OXE_VQM_ERR_NO_STAT) << "deleted";
  // Reports for a channel without records change nothing and do not crash.
  OXE_VQM_UpdateSendStat(kChannel, 10);
  const int16_t frame[160] = {};
  OXE_VQM_CalcChannelPcmLevel(frame, 320, 16000, kChannel, OXE_VQM_POINT_CHANNEL_IN);
  EXPECT_EQ(OXE_VQM_GetChannelStatInfo(0, words), 0) << "channel 0's records live with the module";
}

TEST_F(OxeVqmStatTest, LevelsOfTheFourPointsAreHarvestedEveryFifthSecond) {
  // Microphone: digital silence at 48 kHz (measured after conversion).
  Measure(std::vector<int16_t>(48000 * 6, 0), 48000, OXE_VQM_POINT_MIC);
  // Channel in: noise falling by 10 dB each second after a second of warm-up.
  const double steps[] = {-30, -30, -40, -50, -60, -70};
  for (int s = 0; s < 6; ++s) {
    // The first -30 second is used up by the warm-up; the other five fill the noise ring with 30,
    // 40, 50, 60 and 70. A new seed per second keeps the noise from repeating.
    Measure(oxe_vqm_test::Noise(16000, 1.0, steps[s], 11 + s), 16000, OXE_VQM_POINT_CHANNEL_IN);
  }
  // Channel out: silence, every measured frame low-level.
  Measure(std::vector<int16_t>(16000 * 6, 0), 16000, OXE_VQM_POINT_CHANNEL_OUT);
  std::vector<uint32_t> w = ReadOut();
  // 0 can be told from a harvested silence, which reads 90.
  EXPECT_EQ(w[OXE_VQM_STAT_LEVELS + 2], 0u) << "nothing harvested before the fifth second";
  // The audio was all measured beforehand; the ticks only carry the finished levels into the
  // statistics, on the fifth one.
  for (int t = 0; t < 5; ++t) OXE_VQM_Tick();
  w = ReadOut();

  // The four points follow one another in blocks of OXE_VQM_STAT_LEVEL_WORDS: microphone, channel
  // in, channel out, speaker. Within a block, word 2 is the current speech level, word 3 the noise
  // maximum and word 5 the current noise level.
  const uint32_t* mic = &w[OXE_VQM_STAT_LEVELS];
  for (int i = 0; i < OXE_VQM_STAT_LEVEL_WORDS; ++i) {
    EXPECT_EQ(mic[i], 90u) << "silence reads 90 dB below full scale, microphone word " << i;
  }
  const uint32_t* in = &w[OXE_VQM_STAT_LEVELS + OXE_VQM_STAT_LEVEL_WORDS];
  const uint32_t* noiseRing = &in[6 + OXE_VQM_LEVEL_RING];
  for (int i = 0; i < OXE_VQM_LEVEL_RING; ++i) {
    EXPECT_NEAR(static_cast<double>(noiseRing[i]), 30.0 + 10 * i, 2.0)
        << "channel-in noise ring, oldest first, entry " << i;
  }
  // The mean is taken over the dB values: (30 + 40 + 50 + 60 + 70) / 5 = 50. Averaging power
  // instead would give about 36.5, outside the tolerance.
  EXPECT_NEAR(static_cast<double>(in[5]), 50.0, 3.0) << "current noise: the five-second mean";
  EXPECT_EQ(in[3], in[5]) << "first harvest: the noise maximum is the current value";
  const uint32_t* out = &w[OXE_VQM_STAT_LEVELS + 2 * OXE_VQM_STAT_LEVEL_WORDS];
  EXPECT_EQ(out[2], 90u) << "channel-out speech";
  EXPECT_EQ(out[5], 90u) << "channel-out noise";
  EXPECT_EQ(w[OXE_VQM_STAT_LOW_OUT], 500u) << "five seconds of silent frames after warm-up";
  const uint32_t* speaker = &w[OXE_VQM_STAT_LEVELS + 3 * OXE_VQM_STAT_LEVEL_WORDS];
  EXPECT_EQ(speaker[5], 90u) << "a point never fed reads as silence";
}

TEST_F(OxeVqmStatTest, FramesAndPacketsAllocateNothingAfterWarmUp) {
  std::vector<int16_t> frame48(480, 300);
  std::vector<int16_t> frame16(160, 300);
  OXE_AudioFrame up = {};
  up.psData = frame16.data();
  up.iLength = 320;
  up.iSampleRate = 16000;
  OXE_VQM_UserInfoList users = {};
  // Warm-up: the microphone's resampler and the list's ten nodes.
  OXE_VQM_CalcPcmLevel(frame48.data(), 960, 48000, OXE_VQM_POINT_MIC);
  // Fills the list to its limit, so that each store inside the scope replaces an entry instead of
  // adding one.
  for (uint32_t u = 0; u < OXE_VQM_USER_LIST_MAX; ++u) OXE_VQM_UserInfoList_Store(&users, u, u);
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    // 600 frames of 10 ms take the level measurement through its warm-up second and a whole
    // five-second period.
    for (int i = 0; i < 600; ++i) {
      OXE_VQM_CalcPcmLevel(frame48.data(), 960, 48000, OXE_VQM_POINT_MIC);
      OXE_VQM_MeasureUpLevel(kChannel, &up);
      OXE_VQM_MeasureDownLevel(kChannel, &up);
      OXE_VQM_UpdateSendStat(kChannel, 20);
      Recv(30, static_cast<uint32_t>(i));
      OXE_VQM_UserInfoList_Store(&users, 100 + i, 5);
    }
    // Read before the scope closes and checked after it, so that the test framework's own
    // allocations cannot count.
    allocations = scope.Count();
  }
  EXPECT_EQ(allocations, 0u) << "per-frame and per-packet paths allocated";
  OXE_VQM_UserInfoList_Free(&users);
}

TEST(OxeVqmUserListTest, KeepsTheLatestTenOldestFirst) {
  OXE_VQM_UserInfoList list = {};
  for (uint32_t i = 1; i <= 11; ++i) OXE_VQM_UserInfoList_Store(&list, 1000 + i, i);
  ASSERT_EQ(list.uiCount, 10u);
  std::vector<uint64_t> forward;
  for (const OXE_VQM_UserInfoNode* n = list.head; n != nullptr; n = n->next) {
    forward.push_back(n->ullUserId);
    EXPECT_EQ(n->uiValue + 1000, n->ullUserId) << "user and value stay paired";
  }
  std::vector<uint64_t> backward;
  for (const OXE_VQM_UserInfoNode* n = list.tail; n != nullptr; n = n->prev) {
    // Inserting at the front turns the walk from the tail around, so both directions can be
    // compared with one expected list.
    backward.insert(backward.begin(), n->ullUserId);
  }
  const std::vector<uint64_t> expected = {1002, 1003, 1004, 1005, 1006,
                                          1007, 1008, 1009, 1010, 1011};
  EXPECT_EQ(forward, expected) << "the 11th entry drops the oldest";
  EXPECT_EQ(backward, expected) << "the back links agree";
  OXE_VQM_UserInfoList_Free(&list);
  EXPECT_EQ(list.uiCount, 0u);
  EXPECT_EQ(list.head, nullptr);
  OXE_VQM_UserInfoList_Store(nullptr, 1, 1);  // no list: nothing happens
}

}  // namespace
