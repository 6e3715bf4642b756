// The video figures of a direction from synthetic shown frames: PSNR of a
// known error, freezes of known gaps, delays of known captures, and the
// per-second rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "examples/loopback_call/video_quality.h"

namespace loopback {
namespace video_quality_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMs = 1000;

TEST(VideoQualityTest, PsnrOfKnownErrors) {
  I420Frame ref;
  ref.Resize(64, 36);
  for (size_t i = 0; i < ref.data.size(); ++i) ref.data[i] = static_cast<uint8_t>(60 + i % 100);
  I420Frame scratch;
  EXPECT_EQ(PsnrI420(ref, ref, &scratch), kPsnrIdenticalDb);
  for (int32_t d : {1, 4, 16}) {
    I420Frame shown = ref;
    // Every sample off by d, alternating up and down: MSE d^2.
    for (size_t i = 0; i < shown.data.size(); ++i) {
      shown.data[i] = static_cast<uint8_t>(shown.data[i] + (i % 2 ? d : -d));
    }
    EXPECT_NEAR(PsnrI420(ref, shown, &scratch), 10 * std::log10(255.0 * 255.0 / (d * d)), 1e-9)
        << d;
  }
  // A lower layer is scaled up to the input's size, as a window shows it: a
  // flat picture loses nothing, fine detail is lost and counts.
  I420Frame flat;
  flat.Resize(64, 36);
  std::fill(flat.data.begin(), flat.data.end(), 77);
  I420Frame half;
  half.Resize(32, 18);
  std::fill(half.data.begin(), half.data.end(), 77);
  EXPECT_EQ(PsnrI420(flat, half, &scratch), kPsnrIdenticalDb);
  I420Frame stripes = flat;
  for (int32_t y = 0; y < 36; ++y) {
    for (int32_t x = 0; x < 64; ++x) stripes.Y()[y * 64 + x] = (x % 2) != 0 ? 200 : 40;
  }
  I420Frame stripesHalf;
  ScaleI420(stripes, 32, 18, &stripesHalf);  // what the lower layer can carry: the mean
  const double lost = PsnrI420(stripes, stripesHalf, &scratch);
  EXPECT_LT(lost, 20.0) << "the stripes the lower layer cannot carry must cost";
  // A smooth ramp survives the lower layer almost whole.
  I420Frame ramp = flat;
  for (int32_t y = 0; y < 36; ++y) {
    for (int32_t x = 0; x < 64; ++x) ramp.Y()[y * 64 + x] = static_cast<uint8_t>(40 + 2 * x);
  }
  I420Frame rampHalf;
  ScaleI420(ramp, 32, 18, &rampHalf);
  EXPECT_GT(PsnrI420(ramp, rampHalf, &scratch), 40.0);
  I420Frame broken;
  broken.width = 64;
  broken.height = 36;
  EXPECT_TRUE(std::isnan(PsnrI420(ref, broken, &scratch))) << "no samples: no figure";
}

TEST(VideoQualityTest, PercentileByNearestRank) {
  std::vector<double> v = {5, 1, 4, 2, 3, 6, 7, 8, 9, 10};
  EXPECT_EQ(Percentile(&v, 0.05), 1);
  EXPECT_EQ(Percentile(&v, 0.95), 10);
  EXPECT_EQ(Percentile(&v, 0.5), 5);
  std::vector<double> none;
  EXPECT_EQ(Percentile(&none, 0.5), 0);
}

// The tail kept for a percentile gives the percentile of the whole series:
// sized for the series (exact up to that many values) or unbounded.
TEST(VideoQualityTest, TailValuesGiveThePercentileOfTheWholeSeries) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> spread(20.0, 50.0);
  std::uniform_int_distribution<int> coarse(0, 5);
  enum Kind { kAscending, kDescending, kRandom, kFewValues, kConstant };
  struct Case {
    Kind kind;
    size_t n;
  };
  const Case cases[] = {{kAscending, 1},    {kAscending, 20},  {kAscending, 1000},
                        {kDescending, 21},  {kDescending, 999}, {kRandom, 19},
                        {kRandom, 20000},   {kFewValues, 777}, {kConstant, 50}};
  for (const Case& c : cases) {
    std::vector<double> series;
    for (size_t i = 0; i < c.n; ++i) {
      switch (c.kind) {
        case kAscending: series.push_back(static_cast<double>(i)); break;
        case kDescending: series.push_back(static_cast<double>(c.n - i)); break;
        case kRandom: series.push_back(spread(rng)); break;
        case kFewValues: series.push_back(coarse(rng)); break;
        case kConstant: series.push_back(3.5); break;
      }
    }
    for (const bool low : {true, false}) {
      const double share = low ? 0.05 : 0.95;
      std::vector<double> all = series;
      const double want = Percentile(&all, share);
      for (const size_t expected : {c.n, c.n * 3, size_t{0}}) {
        TailValues tail;
        tail.Start(share, low, expected);
        for (double v : series) tail.Add(v);
        EXPECT_EQ(tail.Percentile(), want)
            << "kind " << c.kind << " n " << c.n << " low " << low << " expected " << expected;
        EXPECT_EQ(tail.count(), c.n);
      }
    }
  }
  TailValues none;
  none.Start(0.05, true, 100);
  EXPECT_EQ(none.Percentile(), 0.0);
}

// Repeats are told by number across the set's pages and beyond the
// stamp's range.
TEST(VideoQualityTest, FrameNumberSetTellsRepeats) {
  FrameNumberSet set;
  const int64_t numbers[] = {0, 63, 64, 4095, 4096, 8191, (int64_t{1} << 24) - 1,
                             int64_t{1} << 24, int64_t{1} << 40, -7};
  for (int64_t n : numbers) EXPECT_FALSE(set.Insert(n)) << n;
  for (int64_t n : numbers) EXPECT_TRUE(set.Insert(n)) << n;
  for (int64_t n : {1, 62, 65, 4094, 4097, 8190, (1 << 24) - 2}) EXPECT_FALSE(set.Insert(n)) << n;
}

// A meter sized for the call gives the figures of one that keeps every
// picture's values.
TEST(VideoQualityTest, SizedMeterGivesTheSameFigures) {
  VideoQualityMeter sized, unbounded;
  constexpr size_t kPictures = 30000;
  sized.Start(0, kPictures);
  unbounded.Start(0);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> psnr(25.0, 45.0);
  std::uniform_int_distribution<int> delayMs(40, 400);
  std::uniform_int_distribution<int> event(0, 99);
  int64_t t = 100 * kMs;
  int64_t number = 0;
  for (size_t i = 0; i < kPictures; ++i) {
    const int e = event(rng);
    const int64_t shownNumber = e < 2 ? number - 1 : (e < 4 ? -1 : number++);
    const double p = e == 4 ? kNaN : psnr(rng);
    const int64_t capture = e == 5 ? -1 : t - delayMs(rng) * kMs;
    sized.OnShown(t, shownNumber, p, capture);
    unbounded.OnShown(t, shownNumber, p, capture);
    t += (e == 6 ? 500 : 33) * kMs;
  }
  const VideoQualitySummary a = sized.Summary(t);
  const VideoQualitySummary b = unbounded.Summary(t);
  EXPECT_EQ(a.shown, b.shown);
  EXPECT_EQ(a.matched, b.matched);
  EXPECT_EQ(a.repeats, b.repeats);
  EXPECT_GT(a.repeats, 0);
  EXPECT_EQ(a.psnrMeanDb, b.psnrMeanDb);
  EXPECT_EQ(a.psnrP5Db, b.psnrP5Db);
  EXPECT_EQ(a.psnrMinDb, b.psnrMinDb);
  EXPECT_EQ(a.delayMeanMs, b.delayMeanMs);
  EXPECT_EQ(a.delayP95Ms, b.delayP95Ms);
  EXPECT_EQ(a.delaySamples, b.delaySamples);
  EXPECT_EQ(a.freezes.count, b.freezes.count);
}

// Frames every 33 ms from 100 ms into the call, one gap of `gapMs` at 1 s,
// until 3 s.
VideoQualitySummary WithGap(int64_t gapMs) {
  VideoQualityMeter m;
  m.Start(0);
  int64_t t = 100 * kMs;
  while (t < 1000 * kMs) {
    m.OnShown(t, -1, kNaN, -1);
    t += 33 * kMs;
  }
  t += (gapMs - 33) * kMs;
  while (t <= 3000 * kMs) {
    m.OnShown(t, -1, kNaN, -1);
    t += 33 * kMs;
  }
  return m.Summary(t - 33 * kMs);
}

TEST(VideoQualityTest, FreezesAreGapsOver200Ms) {
  struct Case {
    int64_t gapMs;
    int64_t count, little, middle, longOnes;
  };
  const Case cases[] = {
      {33, 0, 0, 0, 0},   {200, 0, 0, 0, 0},  {201, 1, 1, 0, 0}, {600, 1, 1, 0, 0},
      {601, 1, 0, 1, 0},  {999, 1, 0, 1, 0},  {1000, 1, 0, 0, 1}, {1500, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const VideoQualitySummary s = WithGap(c.gapMs);
    EXPECT_EQ(s.freezes.count, c.count) << c.gapMs;
    EXPECT_EQ(s.freezes.little, c.little) << c.gapMs;
    EXPECT_EQ(s.freezes.middle, c.middle) << c.gapMs;
    EXPECT_EQ(s.freezes.longOnes, c.longOnes) << c.gapMs;
    EXPECT_EQ(s.freezes.longestMs, c.count ? c.gapMs : 0) << c.gapMs;
    EXPECT_EQ(s.freezes.totalMs, c.count ? c.gapMs : 0) << c.gapMs;
    EXPECT_EQ(s.firstFrameMs, 100) << "the wait for the first frame is no freeze";
  }
  const VideoQualitySummary s = WithGap(500);
  EXPECT_GT(s.frozenShare, 0.0);
  EXPECT_NEAR(s.frozenShare, 500.0 / 2900.0, 0.02) << "over the time since the first frame";
}

TEST(VideoQualityTest, PictureStillFrozenAtTheEndCounts) {
  VideoQualityMeter m;
  m.Start(0);
  m.OnShown(0, 1, kNaN, -1);
  m.OnShown(33 * kMs, 2, kNaN, -1);
  const VideoQualitySummary s = m.Summary(2033 * kMs);
  EXPECT_EQ(s.freezes.count, 1);
  EXPECT_EQ(s.freezes.longestMs, 2000);
  EXPECT_NEAR(s.frozenShare, 2000.0 / 2033.0, 1e-3);
  EXPECT_EQ(s.watchedMs, 2033) << "from the first shown frame to the end";
  VideoQualityMeter none;
  none.Start(0);
  EXPECT_EQ(none.Summary(5000 * kMs).firstFrameMs, -1);
  EXPECT_EQ(none.Summary(5000 * kMs).freezes.count, 0) << "nothing shown: no freeze to count";
  EXPECT_EQ(none.Summary(5000 * kMs).watchedMs, 0);
}

TEST(VideoQualityTest, PsnrDelayAndOrderFigures) {
  VideoQualityMeter m;
  m.Start(0);
  // 20 frames: PSNR 40 dB but one at 20 dB; captured 50 ms before shown but
  // the last at 150 ms; one number repeated, one shown late.
  const int64_t numbers[] = {0, 1, 2, 3, 5, 4, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  for (int i = 0; i < 20; ++i) {
    const int64_t shown = (100 + 33 * i) * kMs;
    const double psnr = i == 7 ? 20.0 : 40.0;
    const int64_t delay = i == 19 ? 150 : 50;
    m.OnShown(shown, numbers[i], psnr, shown - delay * kMs);
  }
  const VideoQualitySummary s = m.Summary((100 + 33 * 20) * kMs);
  EXPECT_EQ(s.shown, 20);
  EXPECT_EQ(s.matched, 20);
  EXPECT_EQ(s.repeats, 1);
  EXPECT_EQ(s.outOfOrder, 1);
  EXPECT_NEAR(s.psnrMeanDb, (19 * 40.0 + 20.0) / 20, 1e-9);
  EXPECT_EQ(s.psnrP5Db, 20.0);
  EXPECT_EQ(s.psnrMinDb, 20.0);
  EXPECT_NEAR(s.delayMeanMs, (18 * 50.0 + 150.0) / 19, 1e-9) << "the repeat has no delay";
  EXPECT_EQ(s.delayP95Ms, 150.0) << "of nineteen delays the 95th percentile is the largest";
  EXPECT_EQ(s.delaySamples, 19);
  const std::string text = FormatVideoSummary("B -> A", s, 1.0);
  EXPECT_NE(text.find("PSNR mean 39.0 dB"), std::string::npos) << text;
  EXPECT_NE(text.find("1 repeated, 1 out of order"), std::string::npos) << text;
}

TEST(VideoQualityTest, ARepeatedPictureEndsNoFreeze) {
  VideoQualityMeter m;
  m.Start(0);
  m.OnShown(100 * kMs, 1, 40.0, 50 * kMs);
  // The render shows picture 1 again after 500 ms; the next new one comes
  // 900 ms after picture 1.
  m.OnShown(600 * kMs, 1, 40.0, 50 * kMs);
  m.OnShown(1000 * kMs, 2, 40.0, 950 * kMs);
  const VideoQualitySummary s = m.Summary(1000 * kMs);
  EXPECT_EQ(s.shown, 3);
  EXPECT_EQ(s.repeats, 1);
  EXPECT_EQ(s.freezes.count, 1);
  EXPECT_EQ(s.freezes.longestMs, 900) << "one freeze, through the repeat";
}

TEST(VideoQualityTest, SecondsCarryFramesPsnrAndFrozenTime) {
  VideoQualityMeter m;
  m.Start(0);
  for (int i = 0; i < 30; ++i) m.OnShown(i * 33 * kMs, i, i < 15 ? 30.0 : 40.0, -1);
  VideoQualityMeter::Second first = m.TakeSecond(1000 * kMs);
  EXPECT_EQ(first.frames, 30);
  EXPECT_NEAR(first.psnrMeanDb, 35.0, 1e-9);
  EXPECT_EQ(first.freezes, 0);
  // Nothing in the second second: frozen from the last frame (957 ms) on.
  m.ShownUpTo(2000 * kMs);
  VideoQualityMeter::Second second = m.TakeSecond(2000 * kMs);
  EXPECT_EQ(second.frames, 0);
  EXPECT_TRUE(std::isnan(second.psnrMeanDb));
  EXPECT_EQ(second.freezes, 1);
  EXPECT_EQ(second.frozenMs, 2000 - 957);
  // The freeze ends 300 ms into the third second: only that part is new.
  for (int i = 0; i < 21; ++i) m.OnShown((2300 + 33 * i) * kMs, 30 + i, 35.0, -1);
  VideoQualityMeter::Second third = m.TakeSecond(3000 * kMs);
  EXPECT_EQ(third.frames, 21);
  EXPECT_EQ(third.frozenMs, 300);
  EXPECT_EQ(m.Summary(3000 * kMs).freezes.longestMs, 2300 - 957);
}

// A picture is measured after it was shown, so a second can end before the
// meter knows of the pictures shown in it. Whatever comes late, no second
// has negative frozen time, none has frozen time the pictures do not show,
// and the seconds add up to the freezes of the call.
TEST(VideoQualityTest, PicturesMeasuredLateNeitherUndoNorInventFrozenTime) {
  struct Step {
    int64_t shownMs;  // >= 0: a picture shown then is measured now
    int64_t tickMs;   // >= 0: a second ends now
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int64_t> frozenMs;  // per second: what the shown times give
  };
  auto regular = [](int64_t fromMs, int64_t toMs, std::vector<Step>* out) {
    for (int64_t t = fromMs; t <= toMs; t += 50) out->push_back({t, -1});
  };
  std::vector<Case> cases;
  {
    // Pictures stop at 500 ms and come back at 977 ms, but the picture of
    // 977 ms is measured after the second ended: one 477 ms freeze.
    Case c{"freeze ended just before the tick", {}, {}};
    regular(0, 500, &c.steps);
    c.steps.push_back({-1, 1000});
    c.steps.push_back({977, -1});
    regular(1027, 1977, &c.steps);
    c.steps.push_back({-1, 2000});
    c.frozenMs = {0, 477};
    cases.push_back(c);
  }
  {
    // Pictures every 50 ms all along; the last 250 ms of the first second
    // are measured after it ended.
    Case c{"no freeze, measured late", {}, {}};
    regular(0, 700, &c.steps);
    c.steps.push_back({-1, 1000});
    regular(750, 1950, &c.steps);
    c.steps.push_back({-1, 2000});
    c.frozenMs = {0, 0};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    VideoQualityMeter m;
    m.Start(0);
    std::vector<int64_t> seconds;
    for (const Step& st : c.steps) {
      if (st.shownMs >= 0) m.OnShown(st.shownMs * kMs, st.shownMs, 40.0, -1);
      if (st.tickMs >= 0) seconds.push_back(m.TakeSecond(st.tickMs * kMs).frozenMs);
    }
    ASSERT_EQ(seconds.size(), c.frozenMs.size()) << c.name;
    int64_t sum = 0;
    for (size_t i = 0; i < seconds.size(); ++i) {
      EXPECT_GE(seconds[i], 0) << c.name << ", second " << i + 1;
      sum += seconds[i];
    }
    int64_t want = 0;
    for (int64_t ms : c.frozenMs) want += ms;
    EXPECT_EQ(sum, want) << c.name << ": the seconds add up to the freezes shown";
    EXPECT_EQ(m.Summary(2000 * kMs).freezes.totalMs, want) << c.name;
    if (want == 0) {
      EXPECT_EQ(seconds, c.frozenMs) << c.name << ": no second invents a freeze";
    }
  }
}

// While the pictures are known up to a time, a freeze still going on counts
// in each second up to that time; the picture that ends it adds the rest.
TEST(VideoQualityTest, AFreezeGoingOnCountsUpToWhereThePicturesAreKnown) {
  VideoQualityMeter m;
  m.Start(0);
  for (int64_t t = 0; t <= 400; t += 50) m.OnShown(t * kMs, t, 40.0, -1);
  m.ShownUpTo(950 * kMs);  // measured up to 950 ms when the second ends
  const VideoQualityMeter::Second first = m.TakeSecond(1000 * kMs);
  EXPECT_EQ(first.frozenMs, 550) << "from 400 ms to what is known";
  EXPECT_EQ(first.freezes, 1);
  m.ShownUpTo(1900 * kMs);
  const VideoQualityMeter::Second second = m.TakeSecond(2000 * kMs);
  EXPECT_EQ(second.frozenMs, 950);
  // The picture that ends it was shown at 1,960 ms.
  for (int64_t t = 1960; t <= 2960; t += 50) m.OnShown(t * kMs, t, 40.0, -1);
  m.ShownUpTo(2960 * kMs);
  const VideoQualityMeter::Second third = m.TakeSecond(3000 * kMs);
  EXPECT_EQ(third.frozenMs, 60);
  EXPECT_EQ(first.frozenMs + second.frozenMs + third.frozenMs, 1960 - 400);
  // Knowing a time past the tick counts up to the tick only.
  VideoQualityMeter n;
  n.Start(0);
  n.OnShown(0, 0, 40.0, -1);
  n.ShownUpTo(1500 * kMs);
  EXPECT_EQ(n.TakeSecond(1000 * kMs).frozenMs, 1000);
  EXPECT_EQ(n.TakeSecond(2000 * kMs).frozenMs, 500);
}

}  // namespace
}  // namespace video_quality_test
}  // namespace loopback
