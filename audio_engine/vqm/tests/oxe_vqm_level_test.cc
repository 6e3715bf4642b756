// Level measurement of one point: argument checks, digital silence at the
// floor, steady noise at its own level, speech-like input split into speech
// above the noise floor.
#include "audio_engine/vqm/oxe_vqm_level.h"

#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/vqm/tests/oxe_test_signals.h"

namespace {

// Feeds `pcm` in 10 ms frames.
void Feed(OXE_VQMPCMLevel* level, const std::vector<int16_t>& pcm, int32_t rate) {
  const size_t frame = static_cast<size_t>(rate / 100);
  for (size_t at = 0; at + frame <= pcm.size(); at += frame) {
    // A fatal assertion returns from this helper only; the calling test goes on to its own checks.
    ASSERT_EQ(OXE_VQMPCMLevel_Process(level, &pcm[at], static_cast<int32_t>(frame), rate), 0);
  }
}

TEST(OxeVqmLevelTest, RefusesWhatItCannotMeasure) {
  OXE_VQMPCMLevel level;
  EXPECT_EQ(OXE_VQMPCMLevel_Init(nullptr), OXE_VQM_LEVEL_ERR_NULL);
  ASSERT_EQ(OXE_VQMPCMLevel_Init(&level), OXE_VQM_LEVEL_OK);
  std::vector<int16_t> pcm(488, 100);
  struct Case {
    const char* name;
    const int16_t* samples;
    int32_t count;
    int32_t rate;
    int32_t result;
  };
  // Each refused row is wrong in one respect. 440 and 320 divide by 8, so only their rates are at
  // fault; 488 = 61 * 8 is only too long; 100 = 12 * 8 + 4 is only uneven. The rows share one
  // level, so the last two also show that refusals leave it usable.
  const Case cases[] = {
      {"null samples", nullptr, 160, 16000, OXE_VQM_LEVEL_ERR_NULL},
      {"44.1 kHz", pcm.data(), 440, 44100, OXE_VQM_LEVEL_ERR_RATE},
      {"32 kHz", pcm.data(), 320, 32000, OXE_VQM_LEVEL_ERR_RATE},
      {"more than 480 samples", pcm.data(), 488, 48000, OXE_VQM_LEVEL_ERR_LENGTH},
      {"no samples", pcm.data(), 0, 16000, OXE_VQM_LEVEL_ERR_LENGTH},
      {"not a multiple of 8", pcm.data(), 100, 8000, OXE_VQM_LEVEL_ERR_LENGTH},
      {"10 ms at 48 kHz", pcm.data(), 480, 48000, OXE_VQM_LEVEL_OK},
      {"10 ms at 8 kHz", pcm.data(), 80, 8000, OXE_VQM_LEVEL_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_VQMPCMLevel_Process(&level, c.samples, c.count, c.rate), c.result) << c.name;
  }
  EXPECT_EQ(OXE_VQMPCMLevel_Process(nullptr, pcm.data(), 160, 16000), OXE_VQM_LEVEL_ERR_NULL);
}

TEST(OxeVqmLevelTest, DigitalSilenceSitsAtTheFloorAndCountsAsLowLevel) {
  OXE_VQMPCMLevel level;
  ASSERT_EQ(OXE_VQMPCMLevel_Init(&level), 0);
  // One second of warm-up, then one whole five-second period.
  Feed(&level, std::vector<int16_t>(16000 * 6, 0), 16000);
  EXPECT_NEAR(level.report.dSpeechLevel, OXE_VQM_LEVEL_FLOOR, 1e-9);
  EXPECT_NEAR(level.report.dNoiseLevel, OXE_VQM_LEVEL_FLOOR, 1e-9);
  // Six seconds are 600 frames; the first 100 are warm-up and are not counted, which leaves 500.
  EXPECT_EQ(level.report.ullLowFrames, 500u) << "every measured frame of silence is low-level";
  for (int i = 0; i < OXE_VQM_LEVEL_RING; ++i) {
    EXPECT_NEAR(level.adSpeechRing[i], OXE_VQM_LEVEL_FLOOR, 1e-9) << "speech ring " << i;
    EXPECT_NEAR(level.adNoiseRing[i], OXE_VQM_LEVEL_FLOOR, 1e-9) << "noise ring " << i;
  }
}

TEST(OxeVqmLevelTest, SteadyNoiseIsMeasuredAtItsOwnLevel) {
  // A fresh level per rate keeps one rate's history out of the next. Six seconds give the warm-up
  // and one full period at each rate.
  for (int32_t rate : {8000, 16000, 48000}) {
    OXE_VQMPCMLevel level;
    ASSERT_EQ(OXE_VQMPCMLevel_Init(&level), 0);
    Feed(&level, oxe_vqm_test::Noise(rate, 6.0, -40.0, 7), rate);
    // A full-scale square wave is 0 dB, so noise of -40 dBFS RMS reads -40.
    EXPECT_NEAR(level.report.dNoiseLevel, -40.0, 1.0) << rate << " Hz";
    EXPECT_EQ(level.report.ullLowFrames, 0u) << rate << " Hz";
  }
}

TEST(OxeVqmLevelTest, SpeechRisesAboveItsNoiseFloor) {
  OXE_VQMPCMLevel level;
  ASSERT_EQ(OXE_VQMPCMLevel_Init(&level), 0);
  // Eleven seconds are the warm-up second and two whole five-second periods.
  Feed(&level, oxe_vqm_test::SpeechLike(16000, 11.0, 3), 16000);
  EXPECT_GT(level.report.dSpeechLevel, -45.0) << "voiced syllables at -16 to -24 dB peaks";
  EXPECT_LT(level.report.dSpeechLevel, -10.0);
  EXPECT_LT(level.report.dNoiseLevel, -55.0) << "the pauses hold a -65 dB floor";
  // Stricter than the two limits above together, which on their own would allow a distance of just
  // over 10 dB, from -45 to -55.
  EXPECT_GT(level.report.dSpeechLevel - level.report.dNoiseLevel, 20.0);
  EXPECT_GT(level.report.iAvgSnr, 0);
}

}  // namespace
