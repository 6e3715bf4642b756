// DTMF: the in-band tone pairs checked by a Goertzel detector (the digit's
// two frequencies and nothing else, all sixteen digits told apart), the
// tone-then-pause timing, the resonator tables, the generator's refusals,
// and the telephone-event records with their RFC 4733 payload.
#include "audio_engine/engine/oxe_dtmf.h"

#include <stdint.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"

namespace {

// The first four entries are the row tones and the last four the column tones, so a column number
// is its index here less 4. The resonator table test passes the same indices to the generator's
// lookup functions, so the order must not change.
constexpr double kDtmfFreqs[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
// Digits 0-15 as (low, high) frequency indices: the keypad rows and columns.
constexpr int kRowOf[16] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 2, 3};
// Read together with the row table: digit 5 has row 1 and column 1, which gives 770 Hz and, at
// index 4 + 1, 1336 Hz. Digits 12 to 15 are the four rows of the 1633 Hz column.
constexpr int kColOf[16] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 3, 3, 3, 3};

// Amplitude of the component at `freq`: Goertzel over a Hann-windowed block
// (the window keeps a strong tone from leaking into neighbouring
// frequencies), normalised so a pure sine of amplitude A reads A.
double Goertzel(const int16_t* x, size_t n, double freq, int rate) {
  // Phase step in radians per sample. It need not fall on a whole number of cycles per block, so
  // any frequency can be probed.
  const double w = 2.0 * M_PI * freq / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0, windowSum = 0;
  for (size_t i = 0; i < n; ++i) {
    // Divides by n - 1, so a block needs at least two samples.
    const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / (n - 1));
    windowSum += hann;
    const double s0 = hann * x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Squared magnitude from the last two states alone. Rounding can leave it slightly below zero
  // when the component is absent, hence the clamp before the square root.
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  // A sine of amplitude A yields a magnitude of about A * windowSum / 2, which this factor undoes
  // for any block length.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

// Plays one digit from creation to the end of its pause, in 10 ms frames, and returns tone and
// pause joined. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value.
std::vector<int16_t> Generate(int digit, int rate, uint8_t level, int* chunks = nullptr) {
  OXE_Dtmf* dtmf = nullptr;
  EXPECT_EQ(OXE_Dtmf_Create(&dtmf, nullptr, 0), OXE_DTMF_OK);
  OXE_DtmfParams params{OXE_DTMF_DEFAULT_TONE_MS, OXE_DTMF_DEFAULT_PAUSE_MS, level};
  EXPECT_EQ(OXE_Dtmf_Init(dtmf, &params, 1, rate), OXE_DTMF_OK);
  EXPECT_EQ(OXE_Dtmf_Start(dtmf, digit), OXE_DTMF_OK);
  std::vector<int16_t> out;
  int count = 0;
  // The cap of 100 frames, one second, ends the loop even if the generator never goes inactive.
  while (OXE_Dtmf_IsActive(dtmf) && count < 100) {
    // The filler is nonzero so that samples the generator counts but does not write show up, for
    // instance as a broken pause.
    std::vector<int16_t> frame(static_cast<size_t>(rate / 100), 12345);
    int32_t samples = static_cast<int32_t>(frame.size());
    EXPECT_EQ(OXE_Dtmf_Generate(dtmf, frame.data(), &samples), OXE_DTMF_OK);
    out.insert(out.end(), frame.begin(), frame.begin() + samples);
    ++count;
  }
  if (chunks != nullptr) *chunks = count;
  OXE_Dtmf_Free(dtmf);
  return out;
}

TEST(OxeDtmf, DigitFiveIs120MsOf770And1336HzThen120MsOfSilence) {
  int frames = 0;
  const std::vector<int16_t> out = Generate(5, 8000, 10, &frames);
  ASSERT_EQ(out.size(), 1920u) << "240 ms at 8 kHz";
  EXPECT_EQ(frames, 24);
  const int16_t* tone = out.data();
  const size_t toneSamples = 960;
  for (size_t i = toneSamples; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "pause at " << i;
  const double low = Goertzel(tone, toneSamples, 770, 8000);
  const double high = Goertzel(tone, toneSamples, 1336, 8000);
  EXPECT_NEAR(low, 7200, 200) << "770 Hz component";
  EXPECT_NEAR(high, 7200, 200) << "1336 Hz component";
  // Nothing else above -30 dB relative to the tones, across the band.
  const double limit = low * std::pow(10.0, -30.0 / 20.0);
  for (double f = 300; f <= 3600; f += 25) {
    // The tones' own peaks have width, so their surroundings are skipped. On this 25 Hz grid 750,
    // 775 and 800 are left out around 770 Hz, while 725 is still tested.
    if (std::fabs(f - 770) < 40 || std::fabs(f - 1336) < 40) continue;
    EXPECT_LT(Goertzel(tone, toneSamples, f, 8000), limit) << "stray component at " << f << " Hz";
  }
  int peak = 0;
  for (size_t i = 0; i < toneSamples; ++i) peak = std::max(peak, std::abs(static_cast<int>(tone[i])));
  EXPECT_LT(peak, 32767) << "the sum of both tones does not clip";
}

TEST(OxeDtmf, EverySixteenDigitsAreToldApartAtEveryRate) {
  for (int rate : {8000, 16000, 24000, 48000}) {
    for (int digit = 0; digit < 16; ++digit) {
      const std::vector<int16_t> out = Generate(digit, rate, 10);
      // Length of the tone alone, 960 samples at 8 kHz and 5760 at 48 kHz. The pause is equally
      // long, and keeping it out of the detector's block keeps the amplitudes comparable.
      const size_t tone = static_cast<size_t>(rate) * 120 / 1000;
      ASSERT_EQ(out.size(), 2 * tone) << "digit " << digit << " at " << rate;
      double energy[8];
      for (int f = 0; f < 8; ++f) energy[f] = Goertzel(out.data(), tone, kDtmfFreqs[f], rate);
      // Each search starts inside its own group, so a row tone can never win as the column.
      int bestLow = 0, bestHigh = 4;
      for (int f = 0; f < 4; ++f) bestLow = energy[f] > energy[bestLow] ? f : bestLow;
      for (int f = 4; f < 8; ++f) bestHigh = energy[f] > energy[bestHigh] ? f : bestHigh;
      EXPECT_EQ(bestLow, kRowOf[digit]) << "row of digit " << digit << " at " << rate;
      EXPECT_EQ(bestHigh - 4, kColOf[digit]) << "column of digit " << digit << " at " << rate;
      for (int f = 0; f < 8; ++f) {
        if (f == bestLow || f == bestHigh) continue;
        // The values are amplitudes, so a tenth means 20 dB below the row tone.
        EXPECT_LT(energy[f], 0.1 * energy[bestLow]) << "digit " << digit << " leaks into "
                                                    << kDtmfFreqs[f] << " Hz at " << rate;
      }
    }
  }
}

TEST(OxeDtmf, ResonatorTablesAt8kHz) {
  const int32_t coefficients[8] = {6995, 6739, 6425, 6055, 4768, 4081, 3271, 2329};
  const int32_t starts[8] = {-2132, -2329, -2541, -2759, -3331, -3552, -3755, -3927};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(OXE_Dtmf_Coefficient(8000, i), coefficients[i]) << kDtmfFreqs[i] << " Hz";
    EXPECT_EQ(OXE_Dtmf_StartState(8000, i), starts[i]) << kDtmfFreqs[i] << " Hz";
    EXPECT_EQ(OXE_Dtmf_Coefficient(11025, i), coefficients[i]) << "other rates use 8 kHz";
  }
}

TEST(OxeDtmf, RefusalsAndStates) {
  // A plain byte array guarantees no alignment beyond one byte, so it is requested for the object
  // built in it.
  alignas(8) uint8_t memory[OXE_DTMF_SIZE];
  OXE_Dtmf* dtmf = nullptr;
  EXPECT_EQ(OXE_Dtmf_Create(&dtmf, memory, OXE_DTMF_SIZE - 1), OXE_DTMF_ERR_MEMORY);
  ASSERT_EQ(OXE_Dtmf_Create(&dtmf, memory, OXE_DTMF_SIZE), OXE_DTMF_OK);
  struct Case {
    const char* name;
    OXE_DtmfParams params;
    int32_t digits;
    int32_t expected;
  } cases[] = {
      {"45 ms tone", {45, 120, 10}, 1, OXE_DTMF_ERR_PARAM},
      {"30 ms tone", {30, 120, 10}, 1, OXE_DTMF_ERR_PARAM},
      {"210 ms pause", {120, 210, 10}, 1, OXE_DTMF_ERR_PARAM},
      {"level 3", {120, 120, 3}, 1, OXE_DTMF_ERR_PARAM},
      {"level 24", {120, 120, 24}, 1, OXE_DTMF_ERR_PARAM},
      {"two digits", {120, 120, 10}, 2, OXE_DTMF_ERR_PARAM},
      {"40 ms and level 23", {40, 200, 23}, 1, OXE_DTMF_OK},
  };
  // One object takes all the rows in turn. The accepted row stands last because its 40 ms tone and
  // 200 ms pause are what the frame counts further down rely on.
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_Dtmf_Init(dtmf, &c.params, c.digits, 8000), c.expected) << c.name;
  }
  int16_t frame[80];
  int32_t samples = 80;
  // Initialised but not started, the generator has nothing to play.
  EXPECT_EQ(OXE_Dtmf_Generate(dtmf, frame, &samples), OXE_DTMF_ERR_INACTIVE);
  EXPECT_EQ(OXE_Dtmf_Start(dtmf, 16), OXE_DTMF_ERR_PARAM) << "digit 16";
  ASSERT_EQ(OXE_Dtmf_Start(dtmf, 11), OXE_DTMF_OK);
  // The refused start must leave digit 11 running, since the loop below still expects its full 24
  // frames.
  EXPECT_EQ(OXE_Dtmf_Start(dtmf, 3), OXE_DTMF_ERR_BUSY) << "starting while active";
  EXPECT_EQ(OXE_Dtmf_Generate(nullptr, frame, &samples), OXE_DTMF_ERR_NULL);
  // 40 ms of tone and 200 ms of pause: 24 frames, the fifth is silent.
  int frames = 0;
  std::vector<int16_t> all;
  while (OXE_Dtmf_IsActive(dtmf)) {
    // Set again before each call because the generator receives it by pointer and may change it.
    samples = 80;
    ASSERT_EQ(OXE_Dtmf_Generate(dtmf, frame, &samples), OXE_DTMF_OK);
    all.insert(all.end(), frame, frame + samples);
    ASSERT_LT(++frames, 100);
  }
  EXPECT_EQ(frames, 24);
  // 40 ms at 8 kHz is 320 samples, indices 0 to 319. The check needs a waveform that does not
  // cross zero exactly there, so another digit or level could upset it.
  EXPECT_NE(all[319], 0) << "last sample of the tone";
  EXPECT_EQ(all[320], 0) << "first sample of the pause";
  OXE_Dtmf_Free(dtmf);  // caller memory: nothing to free
}

TEST(OxeDtmf, GenerationAllocatesNothing) {
  OXE_Dtmf* dtmf = nullptr;
  ASSERT_EQ(OXE_Dtmf_Create(&dtmf, nullptr, 0), OXE_DTMF_OK);
  OXE_DtmfParams params{120, 120, 10};
  int16_t frame[480];
  // Opened after creation, so only Init, Start and Generate are measured; the count is read before
  // the object is freed.
  rtc_testing::AllocScope scope;
  for (int digit = 0; digit < 16; ++digit) {
    ASSERT_EQ(OXE_Dtmf_Init(dtmf, &params, 1, 48000), OXE_DTMF_OK);
    ASSERT_EQ(OXE_Dtmf_Start(dtmf, digit), OXE_DTMF_OK);
    while (OXE_Dtmf_IsActive(dtmf)) {
      int32_t samples = 480;
      ASSERT_EQ(OXE_Dtmf_Generate(dtmf, frame, &samples), OXE_DTMF_OK);
    }
  }
  EXPECT_EQ(scope.Count(), 0u);
  OXE_Dtmf_Free(dtmf);
}

// 130 ms at 16 kHz is 2080 samples, or 6.5 packets of 320, which rounds up to seven packets and
// 2240 samples. The end record adds no time.
TEST(OxeDtmfEvents, OneHundredThirtyMsIn20MsPacketsAt16kHz) {
  OXE_DtmfEventParams params{130, 10};
  OXE_DtmfEventRecords records{};
  records.iCapacity = OXE_DTMF_MAX_EVENT_RECORDS;
  ASSERT_EQ(OXE_Dtmf_BuildEventRecords(&params, 5, 320, &records, 16000), OXE_DTMF_EVENT_OK);
  ASSERT_EQ(records.iCount, 8) << "seven records and the end record (140 ms)";
  for (int k = 0; k < 7; ++k) {
    const uint32_t r = records.auiRecord[k];
    EXPECT_EQ(r & 0xFF, 5u);
    EXPECT_EQ(r & OXE_DTMF_RECORD_END, 0u);
    EXPECT_EQ((r >> 10) & 0x3F, 10u) << "volume";
    // Durations accumulate from the start of the event: 320, 640, and so on up to 2240.
    EXPECT_EQ(r >> 16, 320u * (k + 1)) << "duration of record " << k;
  }
  // The end record repeats the last duration and differs only in its end flag.
  EXPECT_EQ(records.auiRecord[7], records.auiRecord[6] | OXE_DTMF_RECORD_END);
  uint8_t payload[4];
  OXE_Dtmf_RecordToPayload(records.auiRecord[7], payload);
  EXPECT_EQ(payload[0], 5);
  EXPECT_EQ(payload[1], 0x80 | 10) << "end bit and volume";
  // 2240 is 8 * 256 + 192, so the high byte comes first.
  EXPECT_EQ(payload[2] * 256 + payload[3], 2240) << "duration in network order";
}

// Refused rows expect result 1 and no records. Among the accepted ones, 40 ms at 8 kHz is 320
// samples, less than the 480 of a packet, so one record and the end record remain. 200 ms in
// packets of 80 would need 20 records and the end, but a capacity of 5 leaves four and the end.
TEST(OxeDtmfEvents, RefusedRecords) {
  struct Case {
    const char* name;
    int32_t duration, volume, packet, capacity, rate;
    int32_t expected, count;
  } cases[] = {
      {"volume 64", 120, 64, 160, 21, 8000, 1, 0},
      {"packet above 3840", 120, 10, 3841, 21, 8000, 1, 0},
      {"duration 30", 30, 10, 160, 21, 8000, 1, 0},
      {"duration 210", 210, 10, 160, 21, 8000, 1, 0},
      {"no capacity", 120, 10, 160, 0, 8000, 1, 0},
      {"packet of 0 samples", 120, 10, 0, 21, 8000, 1, 0},
      {"packet shorter than 1 ms", 120, 10, 4, 21, 8000, 1, 0},
      {"duration below one packet becomes one packet", 40, 10, 480, 21, 8000, 0, 2},
      {"capacity keeps room for the end record", 200, 10, 80, 5, 8000, 0, 5},
      {"200 ms in 10 ms packets", 200, 63, 160, 21, 16000, 0, 21},
  };
  for (const Case& c : cases) {
    OXE_DtmfEventParams params{c.duration, c.volume};
    OXE_DtmfEventRecords records{};
    records.iCapacity = c.capacity;
    EXPECT_EQ(OXE_Dtmf_BuildEventRecords(&params, 1, c.packet, &records, c.rate), c.expected)
        << c.name;
    EXPECT_EQ(records.iCount, c.count) << c.name;
    // Refused rows have no last record, and the index would be -1.
    if (c.count > 0) {
      EXPECT_NE(records.auiRecord[c.count - 1] & OXE_DTMF_RECORD_END, 0u) << c.name;
    }
  }
}

}  // namespace
