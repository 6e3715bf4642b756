// Picture detection: switching the detectors, black and grey pictures,
// the darkness measure's corner cases, the sampled check, records that are
// not I420 or describe no usable picture, and the GPU resampler holder's
// rebuild rules and beauty-filter ownership.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/metal_resample_holder.h"
#include "video_engine/video_engine/video_detect.h"

namespace video_detect_test {
namespace {

using namespace oxe_engine;

// An I420 picture of one luma and one chroma value.
std::vector<uint8_t> Flat(int w, int h, uint8_t luma, uint8_t chroma = 128) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3 / 2, chroma);
  // The luma plane comes first, so its w * h bytes are overwritten and the rest keeps the chroma
  // value: 64x48 gives 3072 luma bytes out of 4608.
  std::fill(p.begin(), p.begin() + static_cast<size_t>(w) * h, luma);
  return p;
}

// The picture only borrows the bytes, so the vector must outlive it and must not be resized
// meanwhile. The non-const reference also keeps a temporary vector from being passed.
VideoDetectPicture Picture(std::vector<uint8_t>& bytes, int w, int h, int type = 0) {
  VideoDetectPicture picture;
  picture.width = w;
  picture.height = h;
  picture.data = bytes.data();
  picture.videoType = type;
  return picture;
}

TEST(VideoDetectTest, BlackAndNormalPictures) {
  struct Case {
    const char* name;
    int w, h;
    uint8_t luma;
    bool noisy;  // a bright patch breaks uniformity
    int32_t type;
    int32_t expect;
  };
  // The luma rows pin the threshold from both sides: 24 still counts as dark and 25 does not. The
  // same zero bytes that give 1 as type 0 give 0 as type 3, and a black picture three rows high is
  // not judged black.
  const Case cases[] = {
      {"all black", 64, 48, 0, false, 0, 1},
      {"mid grey", 64, 48, 128, false, 0, 0},
      {"near black below 24", 64, 48, 10, false, 0, 1},
      {"flat 24 blocks", 64, 48, 24, false, 0, 1},
      {"just above dark", 64, 48, 25, false, 0, 0},
      {"black but not uniform", 64, 48, 0, true, 0, 0},
      {"not an I420 picture", 64, 48, 0, false, 3, 0},
      {"three rows only", 64, 3, 0, false, 0, 0},
      {"odd size black", 37, 21, 0, false, 0, 1},
  };
  VideoDetectImpl detect;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = Flat(c.w, c.h, c.luma);
    // For 64x48 this is byte 3071, the bottom right luma pixel; byte 3072 is already chroma. One
    // bright value there must be enough to turn the verdict from 1 to 0.
    if (c.noisy) bytes[static_cast<size_t>(c.w) * c.h - 1] = 200;  // last luma probe
    EXPECT_EQ(detect.BlackDetect(Picture(bytes, c.w, c.h, c.type)), c.expect);
  }
}

TEST(VideoDetectTest, DarknessMeasure) {
  // Columns 0 to 7 dark: visited columns are 0, 2, ..., 12 (a 4-wide block
  // must fit), four of the seven are dark.
  const int w = 16, h = 16;
  auto bytes = Flat(w, h, 100);
  for (int r = 0; r < h; ++r) {
    // The dark value is 5 and not 0, because an all-zero block would end the measure with 1.0 and
    // hide the ratio. Of the visited columns 0, 2, 4 and 6 are dark, while 8, 10 and 12 are not.
    for (int c = 0; c < w / 2; ++c) bytes[r * w + c] = 5;
  }
  EXPECT_NEAR(VideoDetectorStub0::DarknessMeasure(bytes.data(), w, h), 4.0 / 7.0, 1e-9);
  // One all-zero 4x4 block decides at once.
  auto spot = Flat(w, h, 100);
  for (int r = 4; r < 8; ++r) {
    for (int c = 4; c < 8; ++c) spot[r * w + c] = 0;
  }
  EXPECT_EQ(VideoDetectorStub0::DarknessMeasure(spot.data(), w, h), 1.0);
  // Three rows cannot hold a 4x4 block and a null plane has no pixels; both must measure 0.0
  // instead of being read.
  EXPECT_EQ(VideoDetectorStub0::DarknessMeasure(bytes.data(), w, 3), 0.0);
  EXPECT_EQ(VideoDetectorStub0::DarknessMeasure(nullptr, w, h), 0.0);
}

TEST(VideoDetectTest, SampledCheck) {
  VideoDetectImpl detect;
  auto black = Flat(32, 32, 0);
  auto grey = Flat(32, 32, 128);
  struct Case {
    const char* name;
    std::vector<uint8_t>* bytes;
    int32_t samples;
    int32_t expect;
  };
  // Both pictures are uniform, so the verdict cannot depend on which pixels are sampled. With a
  // count of 0 or -5 there is no evidence, and even the black picture must get 0.
  const Case cases[] = {
      {"black, many samples", &black, 200, 1},
      {"grey, many samples", &grey, 200, 0},
      {"full measure asked", &black, kVideoDetectFullMeasure, 1},
      {"no samples", &black, 0, 0},
      {"negative samples", &black, -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect.BlackDetectEx(Picture(*c.bytes, 32, 32), c.samples), c.expect);
  }
}

TEST(VideoDetectTest, RecordsThatDescribeNoPictureAreRefused) {
  VideoDetectImpl detect;
  auto bytes = Flat(8, 8, 0);
  // Each record breaks one field and leaves the others usable. The bytes are black, so a 0 below
  // comes from the refusal and not from bright content. The buffer holds only 96 bytes (8 * 8 * 3
  // / 2).
  const VideoDetectPicture bad[] = {
      {0, 8, bytes.data(), 0},
      {8, -8, bytes.data(), 0},
      {8, 8, nullptr, 0},
      {kVideoDetectMaxSide + 1, 8, bytes.data(), 0},
  };
  for (const VideoDetectPicture& picture : bad) {
    EXPECT_EQ(detect.BlackDetect(picture), 0);
    EXPECT_EQ(detect.BlackDetectEx(picture, 10), 0);
    EXPECT_EQ(detect.BlurredDetect(picture), nullptr);
  }
}

TEST(VideoDetectTest, SwitchingDetectors) {
  VideoDetectImpl detect;
  EXPECT_TRUE(detect.HasDetector(kVideoDetectAbnormal)) << "detectors start switched on";
  EXPECT_TRUE(detect.HasDetector(kVideoDetectSecond));
  auto black = Flat(16, 16, 0);
  detect.SetDetectType({2, 0});
  EXPECT_TRUE(detect.HasDetector(kVideoDetectAbnormal)) << "an unknown kind changed something";
  detect.SetDetectType({kVideoDetectAbnormal, 0});
  EXPECT_FALSE(detect.HasDetector(kVideoDetectAbnormal));
  // The same picture gives 1 once the detector is on again, so this 0 means not judged; a caller
  // cannot tell it from not black.
  EXPECT_EQ(detect.BlackDetect(Picture(black, 16, 16)), 0) << "a switched-off detector judged";
  detect.SetDetectType({kVideoDetectAbnormal, 1});
  detect.SetDetectType({kVideoDetectAbnormal, 1});
  EXPECT_EQ(detect.BlackDetect(Picture(black, 16, 16)), 1);
  detect.SetDetectType({kVideoDetectSecond, 0});
  EXPECT_FALSE(detect.HasDetector(kVideoDetectSecond));
  EXPECT_EQ(VideoDetectRelease(), 0);
}

TEST(VideoDetectTest, ChecksAllocateNothing) {
  VideoDetectImpl detect;
  auto bytes = Flat(1280, 720, 0);
  VideoDetectPicture picture = Picture(bytes, 1280, 720);
  // The picture is built before the scope opens, so its own 1.3 MB buffer is not counted and only
  // the two checks are.
  rtc_testing::AllocScope scope;
  EXPECT_EQ(detect.BlackDetect(picture), 1);
  EXPECT_EQ(detect.BlackDetectEx(picture, 64), 1);
  EXPECT_EQ(scope.Count(), 0u) << "a detection check allocated";
}

// --- Resampler holder ---------------------------------------------------------

struct FakeLog {
  int made = 0;
  int deleted = 0;
  int resamples = 0;
  int32_t last_type = -1;
  int32_t last_mirror = -1;
};
// Global because the factory is a plain function pointer with no user argument, and because the
// deletion count has to be readable after the resampler and its holder are gone.
FakeLog g_log;

class FakeResampler : public GpuResampler {
 public:
  FakeResampler(int32_t type, int32_t w, int32_t h) : type_(type), w_(w), h_(h) {}
  ~FakeResampler() override { ++g_log.deleted; }
  void SetMirror(int32_t mirror) override { g_log.last_mirror = mirror; }
  int32_t Resample(PixelBufferFrame&, PixelBufferFrame&) override {
    ++g_log.resamples;
    // Logs the type this resampler was built with, not the format of the incoming frame, so a test
    // can see which resampler handled the frame.
    g_log.last_type = type_;
    return 7;
  }
  int32_t OutputWidth() const override { return w_; }
  int32_t OutputHeight() const override { return h_; }

 private:
  int32_t type_, w_, h_;
};

GpuResampler* MakeFake(int32_t type, int32_t rotation, int32_t w, int32_t h) {
  EXPECT_EQ(rotation, 0);
  ++g_log.made;
  return new FakeResampler(type, w, h);
}

class ResampleHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = FakeLog();
    SetGpuResamplerFactory(&MakeFake);
  }
  // The factory is process-wide; left in place, the fake would also serve holders made by tests
  // outside this fixture.
  void TearDown() override { SetGpuResamplerFactory(nullptr); }
  static void Size(PixelBufferFrame& f, int32_t w, int32_t h, int32_t type = kRawTypeNV12) {
    f.m_width = w;
    f.m_height = h;
    f.m_imageType = type;
  }
};

TEST_F(ResampleHolder, RebuildsOnlyForANewOutputSize) {
  PixelBufferFrame in, out;
  {
    // The holder lives in its own block so that its destructor runs before the last check: one
    // deletion comes from the rebuild, the second from the end of the block.
    MetalResampleHolder holder;
    holder.SetMirror(1);  // before the first frame
    Size(in, 1920, 1080, kRawTypeNV12);
    Size(out, 1280, 720);
    EXPECT_EQ(holder.Process(in, out), 7) << "the resampler's result is the holder's";
    EXPECT_EQ(g_log.made, 1);
    EXPECT_EQ(g_log.last_mirror, 1) << "an early mirror flag must reach the new resampler";
    EXPECT_EQ(g_log.last_type, kRawTypeNV12);

    Size(out, 720, 1280);
    holder.Process(in, out);
    EXPECT_EQ(g_log.made, 1) << "a rotated output must not rebuild the resampler";

    // The format is taken up late: after this change the NV12 resampler keeps serving I420 input,
    // and only the new output size further down brings in one built for I420.
    Size(in, 1920, 1080, kRawTypeI420);
    holder.Process(in, out);
    EXPECT_EQ(g_log.made, 1) << "a new input format alone must not rebuild";
    EXPECT_EQ(g_log.last_type, kRawTypeNV12);

    Size(out, 640, 360);
    holder.Process(in, out);
    EXPECT_EQ(g_log.made, 2);
    EXPECT_EQ(g_log.deleted, 1);
    EXPECT_EQ(g_log.last_type, kRawTypeI420) << "a new size makes one for the input's format";

    holder.SetMirror(0);
    EXPECT_EQ(g_log.last_mirror, 0) << "the mirror flag must reach the current resampler";
    EXPECT_EQ(g_log.resamples, 4);
  }
  EXPECT_EQ(g_log.deleted, 2) << "the holder must delete its resampler";
}

TEST_F(ResampleHolder, NoResamplerForOtherFormatsOrWithoutGpu) {
  PixelBufferFrame in, out;
  MetalResampleHolder holder;
  Size(in, 640, 480, 5);
  Size(out, 320, 240);
  EXPECT_EQ(holder.Process(in, out), kMetalResampleUnavailable);
  EXPECT_EQ(g_log.made, 0) << "an input with no resampler format must not be resampled";

  SetGpuResamplerFactory(nullptr);  // the default: the GPU resamplers, and no GPU here
  Size(in, 640, 480, kRawTypeI420);
  EXPECT_EQ(holder.Process(in, out), kMetalResampleUnavailable);
  EXPECT_FALSE(holder.HasResampler());
}

}  // namespace
}  // namespace video_detect_test
