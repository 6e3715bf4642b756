/*
 * Tests the per-frame level tools: the level meter, the energy history, the gain ramp and the two
 * mixers. The meter, the energy queue and the loudest-input mixer carry state from frame to frame,
 * so their tests feed several frames and check what is remembered. The gain function leaves its
 * state to the caller, who passes the previous gain in and gets the new one back. One test reads
 * the meter from a second thread, and the last runs the tools together to show that they allocate
 * nothing per frame.
 */
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/vqm/oxe_pcm_level.h"
#include "audio_engine/vqm/tests/oxe_test_signals.h"
#include "support/testing/alloc_counter.h"

namespace {

using oxe_vqm_test::Sine;

// A period is 16 samples, so frames of 160 and 480 samples hold whole periods and a 32767 square
// averages to zero there. All of its power then counts as variance.
std::vector<int16_t> Square(int n, int16_t peak) {
  std::vector<int16_t> out(n);
  for (int i = 0; i < n; ++i) out[i] = (i / 8) % 2 ? peak : static_cast<int16_t>(-peak);
  return out;
}

// The meter must start zeroed. The 3200-sample signals make 20 frames, enough for two index
// updates. Starting from -1 shows whether the getter really wrote a level.
int16_t MeterLevel(const std::vector<int16_t>& pcm, int frame) {
  OXE_PCM_LevelMeter meter = {};
  for (size_t pos = 0; pos + frame <= pcm.size(); pos += frame) {
    EXPECT_EQ(OXE_PCM_CalcLevel(&pcm[pos], &meter, frame), 0);
  }
  int16_t level = -1;
  EXPECT_EQ(OXE_PCM_GetLevel(&meter, &level), 0);
  return level;
}

TEST(OxePcmLevel, MeterIndexFollowsSineLevel) {
  // 160-sample frames: index = trunc(dB / 3 + 10 + log10(1600)) above -50 dB,
  // with dB the mean square below full scale (a sine's is 3 dB under its peak).
  struct Case {
    const char* name;
    double dbfs;
    int16_t level;
  } cases[] = {
      {"0dBFS", 0, 10},   {"-6dBFS", -6, 10},   {"-10dBFS", -10, 8},
      {"-20dBFS", -20, 5}, {"-30dBFS", -30, 2}, {"-40dBFS", -40, 0},
      {"-60dBFS", -60, 0},
  };
  // For -20 dBFS the mean square is 23 dB down, so -7.67 + 10 + 3.20 = 5.53 gives index 5. At 0
  // dBFS the sum is 12.2 and is held at 10, and at -40 dBFS it is negative and gives 0.
  for (const Case& c : cases) {
    EXPECT_EQ(MeterLevel(Sine(16000, 0.2, 1000, c.dbfs), 160), c.level) << c.name;
  }
  EXPECT_EQ(MeterLevel(std::vector<int16_t>(3200, 0), 160), 0) << "silence";
  EXPECT_EQ(MeterLevel(Square(3200, -32768), 160), 10) << "full-scale square";
  EXPECT_EQ(MeterLevel(Square(9600, 32767), 480), 10) << "full scale, 48 kHz frames";
}

TEST(OxePcmLevel, MeterUpdatesEveryTenFramesAndReportsLargerOfLastTwo) {
  OXE_PCM_LevelMeter meter = {};
  const auto loud = Sine(16000, 0.1, 440, -10);
  const std::vector<int16_t> quiet(1600, 0);
  int16_t level = 0;
  for (int i = 0; i < 9; ++i) OXE_PCM_CalcLevel(&loud[i * 160], &meter, 160);
  OXE_PCM_GetLevel(&meter, &level);
  EXPECT_EQ(level, 0) << "no index before the tenth frame";
  OXE_PCM_CalcLevel(&loud[9 * 160], &meter, 160);
  OXE_PCM_GetLevel(&meter, &level);
  EXPECT_EQ(level, 8);
  for (int i = 0; i < 10; ++i) OXE_PCM_CalcLevel(&quiet[i * 160], &meter, 160);
  OXE_PCM_GetLevel(&meter, &level);
  EXPECT_EQ(level, 8) << "the previous loud index is still one of the last two";
  // The field holds just the newest index, here 0, while the getter returns the larger of it and
  // the one before. Ten more quiet frames push the loud index out.
  EXPECT_EQ(meter.level.load(), 0);
  for (int i = 0; i < 10; ++i) OXE_PCM_CalcLevel(&quiet[i * 160], &meter, 160);
  OXE_PCM_GetLevel(&meter, &level);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(OXE_PCM_CalcLevel(quiet.data(), &meter, 0), -1);
  EXPECT_EQ(OXE_PCM_GetLevel(nullptr, &level), -1);
}

// The engine meters on its processing thread while the statistics read the
// level from the media layer's queue: reads during metering see whole,
// valid indices, and the last one once metering ends.
TEST(OxePcmLevel, LevelIsReadFromAnotherThreadWhileMetering) {
  OXE_PCM_LevelMeter meter = {};
  const auto loud = Sine(16000, 1.0, 440, -10);
  std::atomic<bool> reading{false};
  std::atomic<bool> metered{false};
  // The worker waits for the reader's flag so that metering does not begin before the reader is
  // running. It then meters 2000 frames, which is 200 index updates for the reads to overlap with.
  std::thread process([&] {
    while (!reading.load()) std::this_thread::yield();  // the reader has started
    for (int round = 0; round < 20; ++round) {
      for (size_t pos = 0; pos + 160 <= loud.size(); pos += 160) {
        OXE_PCM_CalcLevel(&loud[pos], &meter, 160);
      }
    }
    metered.store(true);
  });
  // The extremes start at the opposite ends of the valid range, so the reads can only widen them.
  // An index below 0 or above 10 at any read shows up in the checks after the join.
  int16_t lowest = 10;
  int16_t highest = 0;
  uint32_t reads = 0;
  reading.store(true);
  while (!metered.load()) {
    int16_t level = -1;
    EXPECT_EQ(OXE_PCM_GetLevel(&meter, &level), 0);
    lowest = std::min(lowest, level);
    highest = std::max(highest, level);
    ++reads;
  }
  process.join();
  ASSERT_GT(reads, 0u);
  EXPECT_GE(lowest, 0);
  EXPECT_LE(highest, 10);
  // After the join no thread is metering. The last two indices both come from the tone, so the
  // level is settled.
  int16_t level = -1;
  ASSERT_EQ(OXE_PCM_GetLevel(&meter, &level), 0);
  EXPECT_EQ(level, 8) << "a -10 dBFS tone";
}

TEST(OxePcmLevel, EnergyValueAndItsTenFrameHistory) {
  OXE_EnergyQue q = {};
  const auto sine = Sine(16000, 0.2, 1000, -20);  // variance 1% / 2 of full scale: 23 dB
  const auto square = Square(160, 32767);
  const std::vector<int16_t> silent(160, 1234);  // constant: no variance
  // Without Init the queue has no entries and the call gives 0. Init has to come first for a
  // history to be kept.
  EXPECT_EQ(PCM_EnergyNorm(sine.data(), &q, 160), 0) << "no queue yet";
  OXE_EnergyQue_Init(&q);
  ASSERT_EQ(q.count, OXE_ENERGY_QUE_SIZE);
  OXE_EnergyQue_Init(&q);
  EXPECT_EQ(q.count, OXE_ENERGY_QUE_SIZE) << "a complete queue is left as it is";

  // Ten frames fill all ten places with 23, so the average is 23 as well. The value counts dB
  // below full scale, which makes a larger number quieter.
  for (int i = 0; i < 10; ++i) PCM_EnergyNorm(&sine[i * 160], &q, 160);
  uint8_t e = 0;
  ASSERT_EQ(OXE_PCM_GetEnergyNorm(&q, &e), 0);
  EXPECT_EQ(e, 23);
  // A constant frame counts as 127, and the average becomes (207 + 127) / 10 = 33. The smaller
  // value is returned, so one silent frame moves the result only a little, while the loud frame
  // that follows takes it to 0 at once.
  EXPECT_EQ(PCM_EnergyNorm(silent.data(), &q, 160), (9 * 23 + 127) / 10) << "smaller of average and 127";
  EXPECT_EQ(PCM_EnergyNorm(square.data(), &q, 160), 0) << "full-scale square";
  EXPECT_EQ(PCM_EnergyNorm(square.data(), &q, 0), 0) << "empty frame";
  OXE_EnergyQue_Free(&q);
  EXPECT_EQ(q.count, 0);
  EXPECT_EQ(q.head, nullptr);
}

TEST(OxePcmGain, UnityLeavesSamplesAlone) {
  auto pcm = Sine(16000, 0.01, 300, -3);
  const auto before = pcm;
  float g = 0;
  // The last two arguments are the wanted gain and the previous one; the gain really used comes
  // back through the pointer. The ramp is ten samples long, so a frame of nine is refused and left
  // unchanged.
  ASSERT_EQ(OXE_PCM_ApplyGain(pcm.data(), 160, &g, 1.0f, 1.0f), 0);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(pcm, before);
  EXPECT_EQ(OXE_PCM_ApplyGain(pcm.data(), 9, &g, 2.0f, 1.0f), -1) << "shorter than the ramp";
  EXPECT_EQ(pcm, before);
}

TEST(OxePcmGain, PeakLimitedGainRampsFromPrevious) {
  std::vector<int16_t> pcm(160, 10000);
  pcm[50] = 20000;
  float g = 0;
  ASSERT_EQ(OXE_PCM_ApplyGain(pcm.data(), 160, &g, 2.0f, 1.0f), 0);
  // The wanted gain of 2 would lift the peak of 20000 to 40000, so it is cut to 32767 / 20000. One
  // loud sample therefore lowers the gain of the whole frame.
  EXPECT_NEAR(g, 1.63835f, 1e-5);
  // The first sample already moves a tenth of the way, to a gain of 1.0638 and a value of 10638,
  // and the tenth reaches the final gain.
  for (int k = 0; k < 10; ++k) {
    const float gk = 1.0f + (g - 1.0f) * (k + 1) / 10.0f;
    EXPECT_EQ(pcm[k], static_cast<int16_t>(10000 * gk)) << "ramp sample " << k;
  }
  EXPECT_EQ(pcm[50], 32767);
  EXPECT_EQ(pcm[100], static_cast<int16_t>(10000 * g));
}

TEST(OxePcmGain, GainStepsDoNotClickOrOverflow) {
  struct Case {
    const char* name;
    int16_t dc;
    float prev, next;
  } cases[] = {
      {"up", 20000, 0.2f, 1.0f},
      {"down", 20000, 1.0f, 0.1f},
      {"full_scale_up", -32768, 1.0f, 4.0f},
      {"full_scale_from_loud", 32767, 4.0f, 1.0f},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> pcm(160, c.dc);
    float g = 0;
    ASSERT_EQ(OXE_PCM_ApplyGain(pcm.data(), 160, &g, c.next, c.prev), 0) << c.name;
    // The ramp moves at most a tenth of the gain step per sample.
    const float step = (c.next > c.prev ? c.next - c.prev : c.prev - c.next) / 10.0f;
    // For the first case the bound is 20000 x 0.08 + 2 = 1602. The extra 2 covers cutting two
    // neighbouring samples to integers. In the last case the ramp starts at 3.7 times full scale,
    // so its samples have to be clipped and must not wrap.
    for (int i = 1; i < 160; ++i) {
      EXPECT_LE(abs(pcm[i] - pcm[i - 1]), abs(c.dc) * step + 2) << c.name << " sample " << i;
    }
    EXPECT_LE(abs(static_cast<int32_t>(pcm.back())), 32768) << c.name;
    EXPECT_LE(g * abs(c.dc), 32767.5f) << c.name << ": the final gain keeps the peak in range";
  }
}

TEST(OxePcmMix, SoftSumStaysInRange) {
  // The product term shrinks the sum as the inputs near full scale: 1000 and 2000 give 3000 - 61 =
  // 2939. Two negative inputs divide by 32768, the other sign pairs by 32767. With opposite signs
  // the term is added, so -20000 and 30000 give 10000 + 18311 = 28311.
  struct Case {
    int16_t a, b, expected;
  } cases[] = {
      {0, 0, 0},
      {1000, 2000, 1000 + 2000 - 1000 * 2000 / 32767},
      {-1000, -2000, -1000 - 2000 + 1000 * 2000 / 32768},
      {32767, 32767, 32767},
      {-32768, -32768, -32768},
      {32767, -32768, 32767},
      {-20000, 30000, -20000 + 30000 + 600000000 / 32767},
  };
  for (const Case& c : cases) {
    const int16_t* inputs[2] = {&c.a, &c.b};
    int16_t out = 0;
    OXE_PCM_Mix(1, inputs, &out, 2);
    EXPECT_EQ(out, c.expected) << c.a << " + " << c.b;
  }
  // Three full-scale sines in phase stay within 16 bits.
  const auto s = Sine(16000, 0.01, 500, 0);
  const int16_t* inputs[3] = {s.data(), s.data(), s.data()};
  std::vector<int16_t> out(160);
  OXE_PCM_Mix(160, inputs, out.data(), 3);
  // Equal inputs in phase must come out no quieter than one of them, give or take one step of
  // rounding.
  for (int i = 0; i < 160; ++i) EXPECT_GE(abs(out[i]), abs(s[i]) - 1);
}

TEST(OxePcmMix, LoudestThreeAreSelectedAndSummed) {
  std::vector<std::vector<int16_t>> frames;
  const double levels[5] = {-40, -10, -30, -6, -20};
  for (double l : levels) frames.push_back(Sine(16000, 0.01, 700, l));
  OXE_PCM_MixInput in[5];
  for (int k = 0; k < 5; ++k) in[k] = {frames[k].data(), 0, 0};
  std::vector<int32_t> acc(160);
  OXE_PCM_MixLoudest(160, in, acc.data(), 5);
  EXPECT_TRUE(in[2].selected && in[3].selected && in[4].selected)
      << "equal energies: the later inputs win";
  // Selection follows state kept in the inputs, which starts at zero, so the levels need repeated
  // calls to show. After these the -10, -6 and -20 dB inputs have replaced the first choice.
  for (int i = 0; i < 200; ++i) OXE_PCM_MixLoudest(160, in, acc.data(), 5);
  EXPECT_FALSE(in[0].selected);
  EXPECT_TRUE(in[1].selected);
  EXPECT_FALSE(in[2].selected);
  EXPECT_TRUE(in[3].selected);
  EXPECT_TRUE(in[4].selected);
  // The output is the plain 32-bit sum of the selected inputs, without the soft limit of the other
  // mixer. It is written anew on each call; a running total would be far larger after 201 calls.
  for (int i = 0; i < 160; ++i) EXPECT_EQ(acc[i], frames[1][i] + frames[3][i] + frames[4][i]);

  OXE_PCM_MixInput two[2] = {{frames[0].data(), 0, 0}, {frames[1].data(), 0, 0}};
  OXE_PCM_SelectLoudest(two, 2);
  EXPECT_TRUE(two[0].selected && two[1].selected) << "three or fewer: all";
}

TEST(OxePcmLevelAlloc, PerFrameToolsAllocateNothing) {
  OXE_EnergyQue q = {};
  OXE_EnergyQue_Init(&q);
  OXE_PCM_LevelMeter meter = {};
  auto pcm = Sine(48000, 0.1, 440, -12);
  OXE_PCM_MixInput in[4];
  for (auto& i : in) i = {pcm.data(), 0, 0};
  std::vector<int32_t> acc(480);
  std::vector<int16_t> mixed(480);
  const int16_t* inputs[2] = {pcm.data(), pcm.data() + 480};
  float g = 1.0f;
  // The queue's Init and all the buffers come before this point, so setup is not counted.
  rtc_testing::AllocScope scope;
  for (int f = 0; f < 10; ++f) {
    OXE_PCM_CalcLevel(&pcm[f * 480], &meter, 480);
    PCM_EnergyNorm(&pcm[f * 480], &q, 480);
    // The gain is passed twice, by value as the previous gain and by pointer for the result. The
    // first frame ramps from 1.0 to 0.5 and later ones stay at 0.5.
    OXE_PCM_ApplyGain(&pcm[f * 480], 480, &g, 0.5f, g);
    OXE_PCM_MixLoudest(480, in, acc.data(), 4);
    OXE_PCM_Mix(480, inputs, mixed.data(), 2);
  }
  EXPECT_EQ(scope.Count(), 0u);
  OXE_EnergyQue_Free(&q);
}

}  // namespace
