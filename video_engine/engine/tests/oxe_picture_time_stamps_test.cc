// The time stamps of the pictures an encoder channel sends, whichever way a
// picture entered it: from a camera through the capture connected to it,
// from the application through an external capture connected to it, or
// through the encoder's own input (OXE_V_Encoder_InputData, whose record
// carries no time of its own); on the camera's channel and on a data
// channel (the screen share's), with the software H.264 encoder and with
// the H.265 screen encoder; and the stored pictures a stored-picture
// channel sends in their place.
//
// Thirty moving pictures go in 40 ms apart on virtual time (the engine's
// encoder and capture clocks, and the process clock the camera stamps its
// pictures with), each once the one before came out: every one comes out,
// and the RTP time stamps rise by 40 ms at 90 kHz from each to the next, so
// no two are equal (an encoder that skips a repeated time stamp, as the
// screen encoder does, would lose pictures) and a receiver reads the
// pictures' spacing from them.
#include <atomic>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/virtual_camera_api.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace oxe_picture_time_stamps_test {
namespace {

using oxe_engine_testing::EngineFixture;

// A size of one of the camera's presets: the capture takes a camera's
// pictures at the preset it chose, and leaves out pictures of another size.
constexpr uint32_t kW = 352;
constexpr uint32_t kH = 288;
constexpr uint32_t kFrameBytes = kW * kH * 3 / 2;
constexpr uint32_t kRawI420 = 100;
constexpr uint32_t kPictures = 30;
constexpr int64_t kSpacingMs = 40;
constexpr uint32_t kRtpTicksPerMs = 90;
constexpr uint32_t kPayloadType = 106;
constexpr uint32_t kStoredPictureDataType = 4;
constexpr const char* kCameraId = "camera.back.0";
constexpr double kCameraFps = 25.0;
// Far from 0 and from the wrap of 32-bit stamps.
constexpr int64_t kStartUs = int64_t{5000} * 1000 * 1000;

// Cameras running in the process: this case's, or one of an earlier case
// (engine) still stopping. A camera is stopped on its driver's session
// queue, which goes with its last driver and ends on its own thread, so an
// earlier case's camera may run on after that case ended.
int32_t RunningCameras() {
  int32_t running = 0;
  return VCAMERA_GetRunningCameras(&running) == VCAMERA_OK ? running : -1;
}

// A text-like page with a block that moves: every picture differs from the
// one before, so no encoder leaves one out as unchanged.
std::vector<uint8_t> Picture(uint32_t n) {
  std::vector<uint8_t> p(kFrameBytes, 128);
  std::memset(p.data(), 220, kW * kH);
  for (uint32_t y = 16; y + 8 < kH; y += 20) {
    for (uint32_t x = 8; x + 6 < kW; x += 9) {
      for (uint32_t dy = 0; dy < 8; ++dy) std::memset(&p[(y + dy) * kW + x], 40, 6);
    }
  }
  const uint32_t bx = (n * 8) % (kW - 64);
  for (uint32_t y = 64; y < 128; ++y) std::memset(&p[y * kW + bx], 250, 64);
  return p;
}

struct Sent {
  std::mutex mutex;
  std::vector<uint32_t> stamps;
  std::atomic<uint32_t> count{0};

  static void Keep(uint64_t user, const EncodedDataCallbackRecord* record) {
    Sent* self = reinterpret_cast<Sent*>(user);
    if (record == nullptr || record->uiLength == 0) return;
    {
      std::lock_guard<std::mutex> hold(self->mutex);
      self->stamps.push_back(record->uiRtpTimeStamp);
    }
    self->count.fetch_add(1);
  }
  std::vector<uint32_t> Stamps() {
    std::lock_guard<std::mutex> hold(mutex);
    return stamps;
  }
};

enum class Entry {
  kCamera,        // a camera's capture connected to the encoder
  kCapture,       // an external capture connected to the encoder
  kEncoderInput,  // OXE_V_Encoder_InputData
};

// The camera's pictures, one stepped frame each.
int32_t FillCamera(void*, const char*, uint32_t frameIndex, int64_t, VCAMERA_I420* out) {
  const std::vector<uint8_t> p = Picture(frameIndex);
  const uint32_t w = static_cast<uint32_t>(out->iWidth);
  const uint32_t h = static_cast<uint32_t>(out->iHeight);
  if (w != kW || h != kH) return 1;
  for (uint32_t y = 0; y < h; ++y) std::memcpy(out->pY + y * out->iStrideY, &p[y * w], w);
  const uint8_t* u = &p[w * h];
  const uint8_t* v = u + (w / 2) * (h / 2);
  for (uint32_t y = 0; y < h / 2; ++y) {
    std::memcpy(out->pU + y * out->iStrideU, u + y * (w / 2), w / 2);
    std::memcpy(out->pV + y * out->iStrideV, v + y * (w / 2), w / 2);
  }
  return 0;
}

struct Case {
  std::string name;
  Entry entry;
  int32_t codecType;
  bool dataChannel;
  uint32_t dataType;  // the channel's codec data type (4: stored pictures)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The RTP time stamps of pictures `spacingMs` apart, at 90 kHz.
::testing::AssertionResult RiseAt90kHz(const std::vector<uint32_t>& stamps, int64_t spacingMs) {
  const uint32_t step = static_cast<uint32_t>(spacingMs) * kRtpTicksPerMs;
  for (size_t i = 1; i < stamps.size(); ++i) {
    // Unsigned differences: a stamp may wrap around.
    if (stamps[i] - stamps[i - 1] != step) {
      return ::testing::AssertionFailure()
             << "picture " << i << " carries " << stamps[i] << " after " << stamps[i - 1]
             << ": " << static_cast<int64_t>(static_cast<int32_t>(stamps[i] - stamps[i - 1]))
             << " ticks, not " << step;
    }
  }
  return ::testing::AssertionSuccess();
}

class PictureTimeStamps : public EngineFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
    // Read when the channels are made: the encoder and the capture below
    // run on these.
    oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(&send_clock_);
    oxe_engine::OxeEngineObject()->input_manager()->SetCaptureClock(&capture_clock_);
  }
  void TearDown() override {
    if (cap_ != nullptr) OXE_V_Capture_Delete(cap_);
    if (enc_ != nullptr) OXE_V_Encoder_Delete(enc_);
    EngineFixture::TearDown();
    if (camera_) {
      VCAMERA_ClearSource(kCameraId);
      VCAMERA_SetStepMode(0);
      // Nothing of this case's camera is left to the next case.
      EXPECT_TRUE(rtc_testing::WaitUntil([] { return RunningCameras() == 0; }))
          << "the camera still runs after its capture and the engine went";
      platform::camera::CameraResetDevices();
      platform::os::ClearVirtualClock();
    }
  }

  void OpenEncoder(const Case& c) {
    ASSERT_EQ(OXE_V_Encoder_Create(&enc_), 0);
    OXE_V_ENC_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.eCodecType = c.codecType;
    p.bDataChannel = c.dataChannel ? 1 : 0;
    p.eCodecDataType = c.dataType;
    p.eRCType = 1;
    p.uiPayloadType = kPayloadType;
    p.uiWidth = kW;
    p.uiHeight = kH;
    // Above the pictures' 25 a second: the channel thins none of them.
    p.fFrameRate = 30.0f;
    p.uiBitRate = 2000;
    p.uiMaxBitRate = 2000;
    p.uiKeyInterval = 300;
    ASSERT_EQ(OXE_V_Encoder_SetParams(enc_, &p), 0);
    if (c.codecType == OXE_V_ENCODER_H265_SCC_SW) {
      OXE_V_H265_PARAMS h;
      std::memset(&h, 0, sizeof(h));
      h.uiPeakRatio = 5;
      h.uiWppThreadNum = 1;
      h.eQualityLevel = 3;
      h.iTemporallayerNum = 1;
      ASSERT_EQ(OXE_V_Encoder_SetH265Params(enc_, &h), 0);
    }
    ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc_, reinterpret_cast<uint64_t>(&sent_), &Sent::Keep),
              0);
    ASSERT_EQ(OXE_V_Encoder_Start(enc_), 0);
    if (c.entry == Entry::kCapture) {
      ASSERT_EQ(OXE_V_Capture_Create(&cap_, nullptr, 0), 0);
      ASSERT_EQ(OXE_V_Capture_Connect(cap_, enc_), 0);
      ASSERT_EQ(OXE_V_Capture_Start(cap_), 0);
    }
    if (c.entry == Entry::kCamera) {
      // The camera stamps its pictures with the process clock: virtual
      // here, moved with the engine's two clocks.
      camera_ = true;
      // The wait below for a running camera, and every step, must meet this
      // case's camera only: a camera still running from an earlier case
      // would pass that wait before this one started, take the steps that
      // the driver's first pictures after its start are left out on, and
      // leave the case's first pictures to be left out in their place.
      ASSERT_TRUE(rtc_testing::WaitUntil([] { return RunningCameras() == 0; }))
          << "a camera of an earlier case still runs";
      platform::os::ResetVirtualClockUs(kStartUs);
      ASSERT_EQ(VCAMERA_SetStepMode(1), VCAMERA_OK);
      ASSERT_EQ(VCAMERA_SetSourceCallback(kCameraId, &FillCamera, nullptr, kW, kH, kCameraFps),
                VCAMERA_OK);
      ASSERT_EQ(oxe_engine_testing::CreateTestCapture(kCameraId, kW, kH,
                                                      static_cast<uint32_t>(kCameraFps), &cap_),
                0);
      ASSERT_EQ(OXE_V_Capture_Connect(cap_, enc_), 0);
      ASSERT_EQ(OXE_V_Capture_Start(cap_), 0);
      ASSERT_TRUE(rtc_testing::WaitUntil([] { return RunningCameras() > 0; }))
          << "the camera never ran";
    }
  }

  int32_t Offer(Entry entry, std::vector<uint8_t>& picture) {
    if (entry == Entry::kCamera) {
      platform::os::AdvanceVirtualClockMs(kSpacingMs);
      return VCAMERA_StepFrames(1, nullptr);
    }
    if (entry == Entry::kCapture) {
      OXE_V_EXTERNAL_FRAME frame = oxe_engine_testing::I420Frame(picture, kW, kH);
      return OXE_V_Capture_InputData(cap_, &frame);
    }
    OXE_V_ENC_INPUT_FRAME in{kRawI420, kW, kH, picture.data(), kFrameBytes};
    return OXE_V_Encoder_InputData(enc_, &in);
  }

  // The pictures go in one at a time, each 40 ms after the one before on
  // both clocks, once the one before came out.
  void SendPictures(Entry entry) {
    if (entry == Entry::kCamera) {
      // A camera's first pictures after its start are left out by its
      // driver: stepped first, they bring no picture in.
      for (int32_t i = 0; i < oxe_engine::kCameraDropAfterStart; ++i) {
        send_clock_.AdvanceMs(kSpacingMs);
        capture_clock_.AdvanceMs(kSpacingMs);
        std::vector<uint8_t> none;
        ASSERT_EQ(Offer(entry, none), 0) << "picture " << i << " left out after the start";
      }
    }
    for (uint32_t n = 0; n < kPictures; ++n) {
      send_clock_.AdvanceMs(kSpacingMs);
      capture_clock_.AdvanceMs(kSpacingMs);
      std::vector<uint8_t> picture = Picture(n);
      ASSERT_EQ(Offer(entry, picture), 0) << "picture " << n;
      ASSERT_TRUE(rtc_testing::WaitUntil([&] { return sent_.count.load() > n; }))
          << "picture " << n << " never came out (" << sent_.count.load() << " did)";
    }
  }

  platform::os::ManualClock send_clock_{kStartUs};
  platform::os::ManualClock capture_clock_{kStartUs};
  bool camera_ = false;
  OXE_V_HANDLE enc_ = nullptr;
  OXE_V_HANDLE cap_ = nullptr;
  Sent sent_;
};

TEST_P(PictureTimeStamps, EveryPictureComesOutStampedFortyMillisecondsAfterTheOneBefore) {
  const Case& c = GetParam();
  OpenEncoder(c);
  if (HasFatalFailure()) return;
  SendPictures(c.entry);
  if (HasFatalFailure()) return;
  const std::vector<uint32_t> stamps = sent_.Stamps();
  EXPECT_EQ(stamps.size(), kPictures) << "every picture came out once";
  EXPECT_TRUE(RiseAt90kHz(stamps, kSpacingMs));
}

std::vector<Case> Cases() {
  struct Codec {
    const char* name;
    int32_t type;
  };
  const Codec codecs[] = {{"H264", OXE_V_ENCODER_H264_SW}, {"H265Screen", OXE_V_ENCODER_H265_SCC_SW}};
  struct Way {
    const char* name;
    Entry entry;
  };
  const Way ways[] = {{"Camera", Entry::kCamera},
                      {"PushedCapture", Entry::kCapture},
                      {"EncoderInput", Entry::kEncoderInput}};
  std::vector<Case> cases;
  for (const Way& w : ways) {
    for (const Codec& codec : codecs) {
      const std::string name = std::string(w.name) + "_" + codec.name;
      cases.push_back({name + "_CameraChannel", w.entry, codec.type, false, 0});
      cases.push_back({name + "_DataChannel", w.entry, codec.type, true, 0});
      // A stored-picture channel sends its picture in place of each one.
      cases.push_back({name + "_StoredPicture", w.entry, codec.type, false, kStoredPictureDataType});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, PictureTimeStamps, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace oxe_picture_time_stamps_test
