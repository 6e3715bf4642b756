// The spatial resampler: which path each frame takes (copy, orientation
// swap, fixed-factor up-scaling, fit and halving, the resizer), the
// pictures each path makes against references built from the helpers and
// libyuv, frames the resizer must move planes for, bad frames and targets,
// and no allocation per frame once the sizes are steady.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv/scale.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/common_video/i420_frame_helpers.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_processing/spatial_resampler.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace spatial_resampler_test {
namespace {

using namespace oxe_engine;

// One full luma plane and two chroma planes of half width and height: 640 x 360 gives 230,400 + 2
// x 57,600 = 345,600. Odd sides are truncated, so 65 x 36 gives 2340 + 2 x 32 x 18 = 3492.
uint32_t I420Bytes(uint32_t w, uint32_t h) { return w * h + 2 * (w / 2) * (h / 2); }

void MakeFrame(VideoFrame& frame, uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> bytes(I420Bytes(w, h));
  // mt19937 yields the same sequence for a given seed everywhere, so a picture can be reproduced
  // from its size and seed.
  std::mt19937 rng(seed);
  // Smooth content with some noise, like a camera picture.
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) bytes[y * w + x] = static_cast<uint8_t>((x + 2 * y + rng() % 8) & 255);
  }
  // Chroma is pure noise, so U and V differ and a swap of the two planes would show in a
  // comparison.
  for (size_t i = static_cast<size_t>(w) * h; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(rng());
  ASSERT_EQ(frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  frame.width = w;
  frame.height = h;
  frame.rawType = kRawTypeI420;
  // Non-zero times, so a resampler that left the output's times at zero would be noticed.
  frame.timeStamp = 9000;
  frame.renderTimeMs = 100;
}

std::vector<uint8_t> Bytes(const VideoFrame& frame) {
  return std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length());
}

// libyuv box scaling of a packed picture.
std::vector<uint8_t> BoxScaled(const VideoFrame& in, uint32_t w, uint32_t h) {
  // The planes lie back to back without row padding: U starts at w * h, V at a further (w / 2) *
  // (h / 2), and each stride equals its plane's width.
  std::vector<uint8_t> out(I420Bytes(w, h));
  const uint8_t* src = in.Buffer();
  const int sw = static_cast<int>(in.width), sh = static_cast<int>(in.height);
  libyuv::I420Scale(src, sw, src + sw * sh, sw / 2, src + sw * sh + (sw / 2) * (sh / 2), sw / 2, sw,
                    sh, out.data(), static_cast<int>(w), out.data() + w * h, static_cast<int>(w / 2),
                    out.data() + w * h + (w / 2) * (h / 2), static_cast<int>(w / 2),
                    static_cast<int>(w), static_cast<int>(h), libyuv::kFilterBox);
  return out;
}

// The helpers' up-scaling of `in` as a reference: doublings then
// three-halves steps.
std::vector<uint8_t> Upscaled(const VideoFrame& in, int doublings, int three_halves) {
  // The helpers scale within the frame they are given, so they work on a copy and the input stays
  // usable. Each call also updates w and h, which the next step starts from: 640 x 360 doubles to
  // 1280 x 720, then becomes 1920 x 1080.
  VideoFrame ref;
  EXPECT_EQ(ref.CopyFrame(in), 0);
  uint32_t w = in.width, h = in.height;
  for (int i = 0; i < doublings; ++i) EXPECT_GT(UpscaleI420Double(w, h, ref, ref.Size(), &w, &h), 0);
  for (int i = 0; i < three_halves; ++i) {
    EXPECT_GT(UpscaleI420ThreeHalves(w, h, ref, ref.Size(), &w, &h), 0);
  }
  return std::vector<uint8_t>(ref.Buffer(), ref.Buffer() + I420Bytes(w, h));
}

// Truncated 2 x 2 means, as many times as asked.
std::vector<uint8_t> Halved(std::vector<uint8_t> pic, uint32_t w, uint32_t h, int times) {
  for (int t = 0; t < times; ++t) {
    std::vector<uint8_t> out(I420Bytes(w / 2, h / 2));
    size_t in_off = 0, out_off = 0;
    for (int p = 0; p < 3; ++p) {
      // Planes are taken in the order Y, U, V; the last two have half the width and height.
      const uint32_t pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
      for (uint32_t y = 0; y < ph / 2; ++y) {
        for (uint32_t x = 0; x < pw / 2; ++x) {
          const uint8_t* a = &pic[in_off + (2 * y) * pw + 2 * x];
          // The shift drops the remainder: 10, 11, 12 and 14 add up to 47, and 47 >> 2 is 11 where
          // rounding would give 12. A rounding reference would not match byte for byte.
          out[out_off + y * (pw / 2) + x] = static_cast<uint8_t>((a[0] + a[1] + a[pw] + a[pw + 1]) >> 2);
        }
      }
      // The input offset moves by a whole plane and the output offset by a quarter of it, which
      // keeps both at the start of the next plane.
      in_off += static_cast<size_t>(pw) * ph;
      out_off += static_cast<size_t>(pw / 2) * (ph / 2);
    }
    pic = out;
    w /= 2;
    h /= 2;
  }
  return pic;
}

class CountingListener : public VPMUpscaleListener {
 public:
  void OnUpscaleNeeded() override { ++calls; }
  int calls = 0;
};

TEST(SpatialResamplerTest, PathsAndTheirPictures) {
  // Names the way the expected picture is built. The step counts in each case matter only for
  // kUpscale and kHalved.
  enum class Ref { kCopy, kBox, kUpscale, kHalved };
  struct Case {
    const char* name;
    int32_t mode;
    uint32_t tw, th;      // target set
    uint32_t iw, ih;      // input
    int32_t resize_mode;
    uint32_t ow, oh;      // output size
    Ref ref;
    int doublings, three_halves, halvings;
  };
  // The last two sizes are chosen by plane offset. At 180 x 100, U starts at 18,000, a multiple of
  // 8, and V at 22,500, which is not. At 182 x 102, U already starts at 18,564, 4 bytes past a
  // multiple of 8. The up-scale rows multiply out as 640 x 2 x 1.5 = 1920 and 640 x 1.5 x 1.5 =
  // 1440.
  const Case cases[] = {
      {"portrait input turns a landscape target", 2, 640, 360, 360, 640, 0, 360, 640, Ref::kCopy, 0, 0, 0},
      {"same size is copied", 2, 640, 360, 640, 360, 1, 640, 360, Ref::kCopy, 0, 0, 0},
      {"fixed-factor fit then two halvings", 0, 320, 180, 1280, 720, 1, 320, 180, Ref::kHalved, 0, 0, 2},
      {"one doubling", 2, 1280, 720, 640, 360, 1, 1280, 720, Ref::kUpscale, 1, 0, 0},
      {"double then three halves", 2, 1920, 1080, 640, 360, 1, 1920, 1080, Ref::kUpscale, 1, 1, 0},
      {"three halves twice", 2, 1440, 810, 640, 360, 1, 1440, 810, Ref::kUpscale, 0, 2, 0},
      {"resizer halves 720p", 2, 640, 360, 1280, 720, 1, 640, 360, Ref::kBox, 0, 0, 0},
      {"resizer to a 4:3 stretch", 2, 640, 480, 1280, 720, 0, 640, 480, Ref::kBox, 0, 0, 0},
      {"resizer, V plane off 8 bytes", 2, 128, 72, 180, 100, 0, 128, 72, Ref::kBox, 0, 0, 0},
      {"resizer, U plane off 8 bytes", 2, 128, 72, 182, 102, 0, 128, 72, Ref::kBox, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new resampler for each case, so no target or buffer carries over from the one before.
    VPMSimpleSpatialResampler resampler;
    resampler.SetResampleMode(c.mode);
    ASSERT_EQ(resampler.SetTargetFrameSize(c.tw, c.th), kVpmOk);
    VideoFrame in;
    MakeFrame(in, c.iw, c.ih, 5);
    const std::vector<uint8_t> before = Bytes(in);
    VideoFrame out;
    ASSERT_EQ(resampler.ResampleFrame(in, out, c.resize_mode), kVpmOk);
    // More than a side check: the box and up-scale references below are built from the input after
    // the call, so they are right only if it is unchanged.
    EXPECT_EQ(Bytes(in), before) << "input changed";
    ASSERT_EQ(out.width, c.ow);
    ASSERT_EQ(out.height, c.oh);
    // Sizes are asserted first, since the references are built for them and a byte comparison
    // would say little about a wrong size.
    ASSERT_EQ(out.Length(), I420Bytes(c.ow, c.oh));
    EXPECT_EQ(out.timeStamp, in.timeStamp);
    EXPECT_EQ(out.renderTimeMs, in.renderTimeMs);
    std::vector<uint8_t> expect;
    switch (c.ref) {
      case Ref::kCopy:
        expect = before;
        break;
      case Ref::kBox:
        expect = BoxScaled(in, c.ow, c.oh);
        break;
      case Ref::kUpscale:
        expect = Upscaled(in, c.doublings, c.three_halves);
        break;
      case Ref::kHalved:
        expect = Halved(before, c.iw, c.ih, c.halvings);
        break;
    }
    // Compares with == inside EXPECT_TRUE, so a mismatch does not print two whole pictures.
    EXPECT_TRUE(Bytes(out) == expect) << "picture differs from the reference";
  }
}

TEST(SpatialResamplerTest, EightTimesUpscaleReachesTheTarget) {
  // Needs above four used to leave a picture smaller than its stated size.
  VPMSimpleSpatialResampler resampler;
  VideoFrame in;
  MakeFrame(in, 80, 48, 1);
  // Both sides grow eightfold, 80 to 640 and 48 to 384, which takes three doublings: 160, 320,
  // 640.
  ASSERT_EQ(resampler.SetTargetFrameSize(640, 384), kVpmOk);
  VideoFrame out;
  ASSERT_EQ(resampler.ResampleFrame(in, out, 1), kVpmOk);
  EXPECT_EQ(out.width, 640u);
  EXPECT_EQ(out.height, 384u);
  EXPECT_TRUE(Bytes(out) == Upscaled(in, 3, 0));
}

TEST(SpatialResamplerTest, FailuresAreReported) {
  VPMSimpleSpatialResampler resampler;
  // The refused size leaves no target behind, which the first resampling below relies on.
  EXPECT_EQ(resampler.SetTargetFrameSize(0, 360), kVpmParameterError);
  VideoFrame in;
  MakeFrame(in, 64, 36, 2);
  VideoFrame out;
  // No target yet.
  EXPECT_EQ(resampler.ResampleFrame(in, out, 1), kVpmParameterError);
  // A failed up-scale (18 is not a multiple of 4 for three halves) is an
  // error, never a frame that claims the target's size.
  VideoFrame small;
  MakeFrame(small, 18, 10, 3);
  ASSERT_EQ(resampler.SetTargetFrameSize(27, 15), kVpmOk);
  EXPECT_EQ(resampler.ResampleFrame(small, out, 1), kVpmGeneralError);
  // A frame whose buffer is shorter than its picture.
  ASSERT_EQ(resampler.SetTargetFrameSize(32, 18), kVpmOk);
  VideoFrame short_frame;
  MakeFrame(short_frame, 64, 36, 4);
  // The picture needs 64 x 36 + 2 x 32 x 18 = 3456 bytes and the frame now claims 3455. One byte
  // too few is enough for a refusal.
  short_frame.SetLength(I420Bytes(64, 36) - 1);
  EXPECT_EQ(resampler.ResampleFrame(short_frame, out, 1), kVpmParameterError);
  // Odd sizes on the resizer path are refused before anything moves.
  VideoFrame odd;
  MakeFrame(odd, 65, 36, 6);
  const std::vector<uint8_t> before = Bytes(odd);
  // The target is still 32 x 18 from the step above; only the odd width of 65 is new.
  EXPECT_EQ(resampler.ResampleFrame(odd, out, 1), kVpmParameterError);
  EXPECT_EQ(Bytes(odd), before);
  // Sizes the resizer refuses (source below 16 rows).
  VideoFrame flat;
  MakeFrame(flat, 640, 8, 7);
  ASSERT_EQ(resampler.SetTargetFrameSize(320, 2), kVpmOk);
  EXPECT_EQ(resampler.ResampleFrame(flat, out, 0), kVpmParameterError);
}

TEST(SpatialResamplerTest, TargetsModesAndTheListener) {
  VPMSimpleSpatialResampler resampler;
  CountingListener listener;
  resampler.SetUpscaleListener(&listener);
  ASSERT_EQ(resampler.SetTargetFrameSize(640, 360), kVpmOk);
  ASSERT_EQ(resampler.SetTargetFrameSize(320, 180), kVpmOk);
  ASSERT_EQ(resampler.SetTargetFrameSize(1280, 720), kVpmOk);
  // The last size set is the current one, while smallest and largest are tracked over all three
  // calls. The first size, 640 x 360, is neither.
  EXPECT_EQ(resampler.GetTargetWidth(kTargetCurrent), 1280u);
  EXPECT_EQ(resampler.GetTargetWidth(kTargetSmallest), 320u);
  EXPECT_EQ(resampler.GetTargetHeight(kTargetLargest), 720u);
  // An unknown selector gives 0 instead of one of the stored sizes.
  EXPECT_EQ(resampler.GetTargetHeight(9), 0u);
  VideoFrame in;
  MakeFrame(in, 640, 360, 8);
  EXPECT_EQ(resampler.IsResampleNeeded(in), 1);
  VideoFrame out;
  ASSERT_EQ(resampler.ResampleFrame(in, out, 1), kVpmOk);
  ASSERT_EQ(resampler.ResampleFrame(in, out, 1), kVpmOk);
  // Both frames were up-scaled from 640 x 360 to 1280 x 720, but the listener hears of it only
  // once.
  EXPECT_EQ(listener.calls, 1);
  VideoFrame turned;
  MakeFrame(turned, 720, 1280, 9);
  // A 720 x 1280 frame has the size of the 1280 x 720 target once that is turned, so nothing needs
  // resampling.
  EXPECT_EQ(resampler.IsResampleNeeded(turned), 0);
  // Resize modes 4 and 5 keep the target's orientation.
  ASSERT_EQ(resampler.SetTargetFrameSize(640, 360), kVpmOk);
  VideoFrame portrait;
  MakeFrame(portrait, 720, 1280, 10);
  // With mode 0 a portrait frame turns the target, as the first case of PathsAndTheirPictures
  // shows; here the output stays landscape.
  ASSERT_EQ(resampler.ResampleFrame(portrait, out, 4), kVpmOk);
  EXPECT_EQ(out.width, 640u);
  EXPECT_EQ(out.height, 360u);
  // Pass-through mode copies every frame and ignores new targets.
  resampler.SetResampleMode(kResampleModePassThrough);
  // The same zero size is a parameter error outside pass-through mode.
  EXPECT_EQ(resampler.SetTargetFrameSize(0, 0), kVpmOk);
  ASSERT_EQ(resampler.ResampleFrame(portrait, out, 1), kVpmOk);
  // 720 is the input's own width; the 640 x 360 target set earlier has no effect on the copy.
  EXPECT_EQ(out.width, 720u);
  resampler.Reset();
  EXPECT_EQ(resampler.GetTargetWidth(kTargetCurrent), 0u);
  EXPECT_EQ(resampler.Release(), kVpmOk);
}

TEST(SpatialResamplerTest, CaptureSizedFramesPassForSomeCodecs) {
  struct Case {
    const char* name;
    int32_t codec;
    uint32_t second_w, second_h;
    bool passes;
  };
  const Case cases[] = {
      {"codec 7, same shape", 7, 640, 360, true},
      {"codec 2, same shape", 2, 1280, 720, true},
      {"codec 7, other shape", 7, 640, 480, false},
      {"codec 1", 1, 640, 360, false},
      {"no second size", 7, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VPMSimpleSpatialResampler resampler;
    resampler.SetTargetCodecType(c.codec);
    ASSERT_EQ(resampler.SetTargetFrameSize(320, 180), kVpmOk);
    VideoFrame in;
    MakeFrame(in, 1280, 720, 11);
    // The second size travels with the frame and is separate from the resampler's target. Shapes
    // compare by ratio: 1280 x 360 equals 720 x 640, so 640 x 360 matches, while 640 x 480 does
    // not. Zero sides would satisfy such a product too, so the row without a second size has to be
    // turned away for itself.
    in.targetWidth = c.second_w;
    in.targetHeight = c.second_h;
    VideoFrame out;
    ASSERT_EQ(resampler.ResampleFrame(in, out, 1), kVpmOk);
    // A passing frame keeps its captured width of 1280 although the target is 320 wide.
    EXPECT_EQ(out.width, c.passes ? 1280u : 320u);
  }
}

TEST(SpatialResamplerTest, GrayResamplingWritesGreyChroma) {
  VPMSimpleSpatialResampler resampler;
  ASSERT_EQ(resampler.SetTargetFrameSize(320, 180), kVpmOk);
  VideoFrame in;
  MakeFrame(in, 1280, 720, 12);
  VideoFrame out;
  ASSERT_EQ(resampler.ResampleFrameGray(in, out, 0), kVpmOk);
  ASSERT_EQ(out.width, 320u);
  const std::vector<uint8_t> box = BoxScaled(in, 320, 180);
  // Only the 57,600 luma bytes are compared, because the chroma is not scaled from the input.
  EXPECT_EQ(0, std::memcmp(out.Buffer(), box.data(), 320 * 180));
  // 128 is the neutral chroma value, which shows as grey. The first U byte and the last V byte are
  // checked, the two ends of the chroma area.
  EXPECT_EQ(out.Buffer()[320 * 180], 128);
  EXPECT_EQ(out.Buffer()[out.Length() - 1], 128);
}

TEST(SpatialResamplerTest, SteadyFramesAllocateNothing) {
  struct Case {
    const char* name;
    int32_t mode;
    uint32_t tw, th;
  };
  const Case cases[] = {{"resizer", 2, 640, 360}, {"fixed factor", 0, 320, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VPMSimpleSpatialResampler resampler;
    resampler.SetResampleMode(c.mode);
    ASSERT_EQ(resampler.SetTargetFrameSize(c.tw, c.th), kVpmOk);
    VideoFrame in;
    MakeFrame(in, 1280, 720, 13);
    VideoFrame out;
    // The first frame may allocate while buffers grow to size, so it runs before counting starts.
    // The same output frame is then reused, since a new one would need its own buffer.
    ASSERT_EQ(resampler.ResampleFrame(in, out, 1), kVpmOk);
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(resampler.ResampleFrame(in, out, 1), kVpmOk);
    EXPECT_EQ(scope.Count(), 0u);
  }
}

}  // namespace
}  // namespace spatial_resampler_test
