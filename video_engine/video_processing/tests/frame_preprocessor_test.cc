// The frame preprocessor: decimation and its one-second and five-second
// windows on the virtual clock, the pass-through flag, scaling and the
// mirror (each frame keeps its description, nothing allocated per frame),
// texture and pixel-buffer frames, the capture source's notices and the
// pending frame rate, and refused arguments.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_processing/frame_preprocessor.h"
#include "video_engine/video_processing/tests/processing_test_fakes.h"

namespace frame_preprocessor_test {
namespace {

using namespace oxe_engine;
namespace fakes = processing_test_fakes;

// Neighbouring bytes differ by 7 and each row is shifted by one more, so the picture is not
// symmetric and a mirrored or misplaced row shows up in a byte comparison. The seed varies the
// picture between tests, and the fixed time stamps let a test check that the description travels
// with the frame.
void MakeFrame(VideoFrame& frame, uint32_t w, uint32_t h, uint8_t seed) {
  std::vector<uint8_t> bytes(w * h * 3 / 2);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + i / w);
  ASSERT_EQ(frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  frame.width = w;
  frame.height = h;
  frame.timeStamp = 1234;
  frame.renderTimeMs = 5678;
  frame.rawType = kRawTypeI420;
}

class FramePreprocessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pre_ = new VPMFramePreprocessor();
    ASSERT_TRUE(pre_->Valid());
    pre_->SetId(0x12345);
    // Time moves only when a test advances clock_, so every window boundary is hit exactly.
    // TearDown deletes the preprocessor before the clock member is destroyed, so its clock pointer
    // stays valid for its whole life.
    pre_->SetClock(&clock_);
  }
  void TearDown() override { delete pre_; }

  // Frames arrive 33 ms apart (30 a second), as the decimator expects
  // from a camera.
  void NextFrameTime() { clock_.AdvanceMs(33); }
  // `out` starts as null, so a dropped frame can be recognised by a pointer that was left null as
  // well as by the status. The returned frame is not the caller's to delete: it may even be the
  // input itself.
  VideoFrame* Preprocess(VideoFrame& frame, int32_t* result) {
    VideoFrame* out = nullptr;
    *result = pre_->PreprocessFrame(&frame, &out, 1);
    return out;
  }

  platform::os::ManualClock clock_{1000000000};
  VPMFramePreprocessor* pre_ = nullptr;
};

TEST_F(FramePreprocessorTest, DecimationAndItsWindows) {
  vci_testing::TraceLines trace;
  // 30 frames a second in, 15 wanted: about every second frame goes.
  ASSERT_EQ(pre_->SetTargetResolution(320, 180, 15, nullptr), kVpmOk);
  VideoFrame frame;
  MakeFrame(frame, 640, 360, 1);
  int kept = 0;
  int dropped = 0;
  // Frames arrive at 0, 33, ... 957 ms, and the final advance leaves the clock at 990 ms, still
  // inside the first one-second window.
  for (int i = 0; i < 30; ++i) {
    int32_t result = 0;
    VideoFrame* out = Preprocess(frame, &result);
    if (result == kVpmFrameDropped) {
      ++dropped;
      EXPECT_EQ(out, nullptr);
    } else {
      ASSERT_EQ(result, kVpmOk);
      ++kept;
      EXPECT_EQ(out->width, 320u);
    }
    NextFrameTime();
  }
  // A range is accepted instead of an exact half, so between 15 and 17 of the 30 frames may be
  // kept.
  EXPECT_GE(dropped, 13);
  EXPECT_LE(dropped, 15);
  EXPECT_EQ(pre_->KeptCount(), kept);
  // 990 ms in: the window still counts; the next frame after 1,000 ms
  // restarts it with a rate line (counts changed from nothing).
  EXPECT_EQ(pre_->IncomingCount(), 30);
  EXPECT_FALSE(trace.Saw("_inComeRate:"));
  // This takes the clock from 990 to 1,010 ms, just past the end of the window.
  clock_.AdvanceMs(20);
  int32_t result = 0;
  Preprocess(frame, &result);
  // The line reports the window that has just closed, so it shows 30 incoming frames and not the
  // one that triggered it. That frame opens the new window, hence the count of 1 afterwards.
  EXPECT_TRUE(trace.Saw("_inComeRate:30, _newRate:" + std::to_string(kept) +
                        ", TargetRate:15, w:640, h:360"));
  EXPECT_EQ(pre_->IncomingCount(), 1);
  // The drop line comes once 5,001 ms have passed since the first drop.
  EXPECT_FALSE(trace.Saw("Drop frame due to frame rate"));
  // 160 frames 33 ms apart cover 5,280 ms: enough to pass the 5,001 ms limit once, too little to
  // reach it a second time.
  for (int i = 0; i < 160; ++i) {
    NextFrameTime();
    Preprocess(frame, &result);
  }
  EXPECT_EQ(trace.Count("id(9029) Drop frame due to frame rate"), 1);  // 0x12345 & 0xFFFF = 9029
}

TEST_F(FramePreprocessorTest, ResampleFlagPassesFramesUntouched) {
  ASSERT_EQ(pre_->SetTargetResolution(320, 180, 30, nullptr), kVpmOk);
  pre_->SetResampleFlag(1);
  VideoFrame frame;
  MakeFrame(frame, 640, 360, 2);
  int32_t result = 0;
  // The very same pointer comes back, so there is no copy and no scaling although the target is
  // 320 x 180. The incoming count staying at 0 shows that decimation is bypassed too.
  EXPECT_EQ(Preprocess(frame, &result), &frame);
  EXPECT_EQ(result, kVpmOk);
  EXPECT_EQ(pre_->IncomingCount(), 0);
  ViETextureFrame texture;
  texture.nativeHandle = 1;
  texture.width = 1280;
  texture.height = 720;
  ViETextureFrame out;
  ASSERT_EQ(pre_->PreprocessTextureFrame(&texture, &out), kVpmOk);
  EXPECT_EQ(out.width, 1280);
  EXPECT_EQ(pre_->IncomingCount(), 0);
}

TEST_F(FramePreprocessorTest, MirrorKeepsTheDescriptionAndAllocatesNothing) {
  ASSERT_EQ(pre_->SetTargetResolution(640, 360, 30, nullptr), kVpmOk);
  pre_->EnableMirrorLeftRight(1);
  VideoFrame frame;
  MakeFrame(frame, 1280, 720, 3);
  // This differs from the value MakeFrame sets, so the check below proves that this frame's own
  // render time was carried over.
  frame.renderTimeMs = 777;
  int32_t result = 0;
  VideoFrame* out = Preprocess(frame, &result);
  ASSERT_EQ(result, kVpmOk);
  ASSERT_EQ(out->width, 640u);
  EXPECT_EQ(out->renderTimeMs, 777);
  EXPECT_EQ(out->timeStamp, 1234u);
  // The reference: box-scaled, then mirrored.
  std::vector<uint8_t> scaled(640 * 360 * 3 / 2);
  std::vector<uint8_t> mirrored(scaled.size());
  const uint8_t* s = frame.Buffer();
  // The source planes lie back to back: U starts at 1280 x 720 = 921,600 and V a quarter of that
  // later, at 1,152,000, both with a stride of 640. The comparison is byte for byte, so the filter
  // used here has to give exactly what the preprocessor gives.
  libyuv::I420Scale(s, 1280, s + 1280 * 720, 640, s + 1280 * 720 * 5 / 4, 640, 1280, 720,
                    scaled.data(), 640, scaled.data() + 640 * 360, 320,
                    scaled.data() + 640 * 360 * 5 / 4, 320, 640, 360, libyuv::kFilterBox);
  libyuv::I420Mirror(scaled.data(), 640, scaled.data() + 640 * 360, 320,
                     scaled.data() + 640 * 360 * 5 / 4, 320, mirrored.data(), 640,
                     mirrored.data() + 640 * 360, 320, mirrored.data() + 640 * 360 * 5 / 4, 320,
                     640, 360);
  // The length is asserted first, so that memcmp cannot read past the end of a shorter output.
  ASSERT_EQ(out->Length(), mirrored.size());
  EXPECT_EQ(0, std::memcmp(out->Buffer(), mirrored.data(), mirrored.size()));
  // The two buffers change places from frame to frame; nothing new.
  NextFrameTime();
  // A second frame runs before counting starts because the two buffers alternate, and each has to
  // reach its full size once. From then on both are reused.
  Preprocess(frame, &result);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 3; ++i) {
    NextFrameTime();
    out = Preprocess(frame, &result);
    ASSERT_EQ(result, kVpmOk);
  }
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(0, std::memcmp(out->Buffer(), mirrored.data(), mirrored.size()));
}

TEST_F(FramePreprocessorTest, TextureAndPixelBufferFrames) {
  ASSERT_EQ(pre_->SetTargetResolution(640, 360, 30, nullptr), kVpmOk);
  struct Case {
    const char* name;
    int32_t w, h;
    int32_t ow, oh;
  };
  // Shape is compared as a ratio with the 640 x 360 target. 1280 x 720 matches it and 720 x 1280
  // matches it turned, so those take the target size, with the sides swapped for the second. 640 x
  // 480 is 4:3 and fits neither way.
  const Case cases[] = {
      {"same shape", 1280, 720, 640, 360},
      {"turned by a quarter", 720, 1280, 360, 640},
      {"other shape keeps its size", 640, 480, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViETextureFrame texture;
    texture.nativeHandle = 42;
    texture.width = c.w;
    texture.height = c.h;
    texture.arrivalTimeMs = 99;
    ViETextureFrame out;
    // Without moving the clock, the frames would all arrive at one instant and the decimator could
    // drop some of them.
    NextFrameTime();
    ASSERT_EQ(pre_->PreprocessTextureFrame(&texture, &out), kVpmOk);
    EXPECT_EQ(out.width, c.ow);
    EXPECT_EQ(out.height, c.oh);
    EXPECT_EQ(out.arrivalTimeMs, 99);
  }
  ViETextureFrame bad;
  ViETextureFrame out;
  EXPECT_EQ(pre_->PreprocessTextureFrame(&bad, &out), kVpmParameterError);  // no texture
  // With a handle present, the negative count is the only thing left to refuse.
  bad.nativeHandle = 1;
  bad.handleCount = -1;
  EXPECT_EQ(pre_->PreprocessTextureFrame(&bad, &out), kVpmParameterError);
  EXPECT_EQ(pre_->PreprocessTextureFrame(nullptr, &out), kVpmParameterError);

  PixelBufferFrame pixels;
  pixels.m_width = 1280;
  pixels.m_height = 720;
  PixelBufferFrame scaled;
  // There is no GPU here: the frame is counted and sized, not scaled.
  NextFrameTime();
  EXPECT_EQ(pre_->PreprocessPixelBufferFrame(&pixels, &scaled), kVpmOk);
  EXPECT_EQ(scaled.m_width, 640);
  EXPECT_EQ(scaled.m_height, 360);
  // `pixels` is still a good frame here, so the missing output alone causes the refusal; the next
  // case restores the output and spoils the height instead.
  EXPECT_EQ(pre_->PreprocessPixelBufferFrame(&pixels, nullptr), kVpmParameterError);
  pixels.m_height = 0;
  EXPECT_EQ(pre_->PreprocessPixelBufferFrame(&pixels, &scaled), kVpmParameterError);
}

TEST_F(FramePreprocessorTest, CaptureSourceNotices) {
  fakes::RecordingSource source;
  // Calls for the source are first collected in this structure and reach it only through
  // DeliverSourceNotices. A null callback in it means there is nothing to deliver.
  SourceNotices notices;
  // Without a callback the rate waits for one.
  ASSERT_EQ(pre_->SetTargetResolution(640, 360, 24, &notices), kVpmOk);
  EXPECT_EQ(notices.callback, nullptr);
  // Registering picks up the rate of 24 that was set while no callback was present.
  ASSERT_EQ(pre_->RegisterControlVideoSourceCallback(&source, &notices), kVpmOk);
  DeliverSourceNotices(notices);
  EXPECT_EQ(source.Take(), std::vector<std::string>{"rate 9029 24"});
  // With one: request, rate and the size notice from the last target
  // (no native size yet), then from the native size.
  notices = SourceNotices();
  ASSERT_EQ(pre_->SetTargetResolution(320, 180, 15, &notices), kVpmOk);
  DeliverSourceNotices(notices);
  // Take also empties the record, so each check sees just the calls made since the previous one.
  // The size notice starts from 640 x 360 because that was the target before this call.
  EXPECT_EQ(source.Take(), (std::vector<std::string>{"request 9029 320x180", "rate 9029 15",
                                                     "size 640x360 -> 320x180"}));
  ASSERT_EQ(pre_->SetNativeResolution(1280, 720), kVpmOk);
  notices = SourceNotices();
  ASSERT_EQ(pre_->SetTargetResolution(640, 360, 30, &notices), kVpmOk);
  DeliverSourceNotices(notices);
  // The native size now replaces the previous target, 320 x 180, as the starting size. Only the
  // last entry is looked at, since the size notice comes after the request and the rate.
  EXPECT_EQ(source.Take().back(), "size 1280x720 -> 640x360");
  // Removing the callback tells it rate 0 and forgets the pending rate.
  notices = SourceNotices();
  // The rate 0 goes to the callback being removed, so the notices must still carry the old one
  // although the new pointer is null.
  ASSERT_EQ(pre_->RegisterControlVideoSourceCallback(nullptr, &notices), kVpmOk);
  DeliverSourceNotices(notices);
  EXPECT_EQ(source.Take(), std::vector<std::string>{"rate 9029 0"});
  notices = SourceNotices();
  ASSERT_EQ(pre_->RegisterControlVideoSourceCallback(&source, &notices), kVpmOk);
  // Registering the same source again yields no notice, which shows that the earlier rate of 30
  // was not kept as pending.
  EXPECT_EQ(notices.callback, nullptr);
}

TEST_F(FramePreprocessorTest, RefusedArguments) {
  struct Case {
    const char* name;
    uint32_t w, h, rate;
  };
  // Each case has exactly one zero, so a refusal can be traced to that argument.
  const Case cases[] = {{"zero width", 0, 360, 30}, {"zero height", 640, 0, 30}, {"zero rate", 640, 360, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pre_->SetTargetResolution(c.w, c.h, c.rate, nullptr), kVpmParameterError);
  }
  EXPECT_EQ(pre_->SetMaxFrameRate(0), kVpmParameterError);
  EXPECT_EQ(pre_->SetNativeResolution(0, 720), kVpmParameterError);
  VideoFrame frame;
  MakeFrame(frame, 640, 360, 4);
  VideoFrame* out = nullptr;
  // Resize modes run from 0 to 6, so 7 is the first value out of range; the frame itself is valid.
  EXPECT_EQ(pre_->ResampleFrame(&frame, &out, 7), kVpmParameterError);
  EXPECT_EQ(pre_->ResampleFrame(nullptr, &out, 2), kVpmParameterError);
  EXPECT_EQ(pre_->PreprocessFrame(nullptr, &out, 1), kVpmParameterError);
  VideoFrame empty;
  // This frame object exists but has no picture in it, a separate case from the null pointer
  // above.
  EXPECT_EQ(pre_->PreprocessFrame(&empty, &out, 1), kVpmParameterError);
  // ResampleFrame scales without counting or mirroring.
  ASSERT_EQ(pre_->SetTargetResolution(320, 180, 30, nullptr), kVpmOk);
  pre_->EnableMirrorLeftRight(1);
  ASSERT_EQ(pre_->ResampleFrame(&frame, &out, 2), kVpmOk);
  EXPECT_EQ(out->width, 320u);
  EXPECT_EQ(pre_->IncomingCount(), 0);
  // Starting from -1 shows that the call writes its result. A width of 0 also confirms that the
  // refused SetNativeResolution(0, 720) stored no native width.
  int32_t w = -1, h = -1;
  pre_->GetNativeResolution(&w, &h);
  EXPECT_EQ(w, 0);
  pre_->Reset();
  EXPECT_EQ(pre_->TargetFrameRate(), 30u);
}

}  // namespace
}  // namespace frame_preprocessor_test
