// A screen share end to end through the real pieces: the sharer prepared
// with PrepareAuxShare and started with StartAuxShare makes its capture
// object in the capture manager, its frame ring and its encoder over the
// video engine. Generated 640 x 360 screens (text pages, a scroll, a slide
// change, a black screen) are pushed into the capture; the encoded frames
// are taken from the encoder channel the sharer announced, as the
// auxiliary up stream takes them, and decoded with the project's H.265
// decoder: every pushed screen must come out (luma PSNR at least 40 dB),
// the stream must open with a key frame and every key-frame request must
// bring one more. Stop releases capture, encoder and tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "dataconf/capture/capture_manager.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "dataconf/screenshare/testing/ss_screen_scenes.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"

namespace ss_sharer_end_to_end_test {

using ss_testing::QelFixture;
using ss_testing::SinkRecorder;

constexpr uint32_t kW = 640;
constexpr uint32_t kH = 360;
constexpr uint32_t kLuma = kW * kH;
constexpr uint64_t kUser = 31;
constexpr double kMinPsnr = 40.0;
constexpr uint32_t kEngineKeyFrame = 0;
// The engine encodes at most one key frame a second from requests: a request
// within a second of its last key frame is encoded as a delta frame (the
// viewer that asked asks again).
constexpr int64_t kEngineKeyFrameGapMs = 1000;

// What the encoder channel put out, decoded as it arrives (engine thread
// adds, the test thread decodes).
struct Output {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint32_t> types;
  int64_t lastKeyMs = 0;  // process clock, when the last key frame came out
};

void Keep(uint64_t user, const EncodedDataCallbackRecord* r) {
  Output* out = reinterpret_cast<Output*>(static_cast<uintptr_t>(user));
  std::lock_guard<std::mutex> hold(out->lock);
  out->frames.emplace_back(r->pData, r->pData + r->uiLength);
  out->types.push_back(r->uiFrameType);
  if (r->uiFrameType == kEngineKeyFrame) out->lastKeyMs = platform::os::ClockNowMs();
}

std::vector<uint8_t> Black() {
  std::vector<uint8_t> picture(kLuma * 3 / 2, 128);
  memset(picture.data(), 0, kLuma);
  return picture;
}

// Pushes packed I420 as the application's planes.
void Push(CSsCapture* capture, const std::vector<uint8_t>& i420) {
  const uint8_t* planes[3] = {i420.data(), i420.data() + kLuma, i420.data() + kLuma * 5 / 4};
  const uint32_t lengths[3] = {kLuma, kLuma / 4, kLuma / 4};
  const uint32_t rows[3] = {kW, kW / 2, kW / 2};
  const uint32_t pixels[3] = {1, 1, 1};
  capture->UpdateYuvData(kW, kH, planes, lengths, rows, pixels, 3);
}

class SharerEndToEnd : public QelFixture {
 protected:
  void SetUp() override {
    QelFixture::SetUp();
    SinkRecorder::Get().Clear();
    CapMgr_DestroyMonitor();
    CapMgr_GenerateMonitor(kW, kH, 32);
    static SsCodecCapability entries[1];
    entries[0] = SsCodecCapability{sizeof(SsCodecCapability), SS_CODEC_H265_SCC, 0xFFFFFF, 0xFFFFFFF, 125, 0, 0, 0, 0};
    SsDecodersInfo peer{};
    peer.wSize = 32;
    peer.ucInfoCount = 1;
    peer.pDcodeInfo = entries;
    peer.wMaxBitRate = 4096;
    CSsSetting* setting = CSsSetting::GetInstance();
    ASSERT_EQ(setting->SetDecoderInfoRemote(&peer), SS_OK);
    setting->SetResetShare(0);
    setting->SetPropShareStrategy(0);
    ASSERT_EQ(state_.AddUser(kUser), SS_OK);
    sharer_.SetUserNo(kUser);
    ASSERT_EQ(sharer_.Init(&SinkRecorder::Callback, 0x00230001, &network_, &state_, kUser), SS_OK);
    sharer_.SetSinkContext(3, 4);
  }
  void TearDown() override {
    sharer_.Stop(0);
    CapMgr_DestroyMonitor();
    SsDecodersInfo none{};
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&none);
    QelFixture::TearDown();
  }

  // Decodes what arrived since the last call; answers the decoded pictures.
  void DecodeNew(h265_test_decoder::Decoder& decoder) {
    std::vector<std::vector<uint8_t>> frames;
    {
      std::lock_guard<std::mutex> hold(output_.lock);
      frames.assign(output_.frames.begin() + static_cast<std::ptrdiff_t>(decodedFrames_), output_.frames.end());
    }
    decodedFrames_ += frames.size();
    for (const std::vector<uint8_t>& frame : frames) {
      qze_testing::Yuv420 picture;
      bool got = false;
      ASSERT_EQ(decoder.Decode(frame.data(), static_cast<uint32_t>(frame.size()), &picture, &got), 0u)
          << h265_test_decoder::LastLine();
      if (got) shown_.push_back(picture.y);
    }
  }
  // Whether a picture decoded since `from` shows `i420`.
  bool Shown(size_t from, const std::vector<uint8_t>& i420, double* best) {
    const std::vector<uint8_t> luma(i420.begin(), i420.begin() + kLuma);
    for (size_t k = from; k < shown_.size(); ++k) {
      const double psnr = qze_testing::Psnr(shown_[k], luma);
      *best = std::max(*best, psnr);
      if (psnr >= kMinPsnr) return true;
    }
    return false;
  }
  uint32_t KeyFrames() {
    std::lock_guard<std::mutex> hold(output_.lock);
    return static_cast<uint32_t>(std::count(output_.types.begin(), output_.types.end(), kEngineKeyFrame));
  }

  ss_testing::RecordingNetwork network_;
  CSsState state_;
  CSsRoleSharer sharer_;
  Output output_;
  size_t decodedFrames_ = 0;
  std::vector<std::vector<uint8_t>> shown_;
};

TEST_F(SharerEndToEnd, PushedScreensComeOutOfTheAnnouncedChannel) {
  AuxStreamInfo info{};
  ASSERT_EQ(sharer_.PrepareAuxShare(&info), SS_OK);
  ASSERT_NE(sharer_.GetEncoder(), nullptr);
  ASSERT_EQ(info.encChannel, reinterpret_cast<uintptr_t>(sharer_.GetEncoder()->GetQELParam()->hEncChannel))
      << "the prepared share names its encoder channel";
  EXPECT_EQ(info.codecType, SS_CODEC_H265_SCC);
  EXPECT_EQ(info.payloadType, 125);
  ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(info.encChannel)),
                                          reinterpret_cast<uintptr_t>(&output_), &Keep),
            0);
  ASSERT_EQ(sharer_.StartAuxShare(), SS_OK);
  ASSERT_NE(sharer_.GetCapture(), nullptr);
  // The ENCODE loop paces at the capture's current rate.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return sharer_.GetOldFrameRate() != 0; }));
  EXPECT_EQ(sharer_.GetOldFrameRate(), sharer_.GetCapture()->GetCurFrameRate());

  h265_test_decoder::Decoder decoder(kW, kH, true);
  ASSERT_TRUE(decoder.ok());
  std::vector<std::vector<uint8_t>> script;
  for (uint32_t k = 0; k < 3; ++k) script.push_back(ss_testing::SceneI420(kW, kH, ss_testing::kTextPage, k));
  for (uint32_t k = 0; k < 4; ++k) script.push_back(ss_testing::SceneI420(kW, kH, ss_testing::kScroll, k, 8));
  for (uint32_t k = 0; k < 2; ++k) script.push_back(ss_testing::SceneI420(kW, kH, ss_testing::kSlide, k));
  script.push_back(Black());
  script.push_back(ss_testing::SceneI420(kW, kH, ss_testing::kTextPage, 0));
  for (size_t i = 0; i < script.size(); ++i) {
    const size_t from = shown_.size();
    Push(sharer_.GetCapture(), script[i]);
    double best = 0.0;
    // Each pushed screen is encoded until it shows (a black screen costs one
    // encoded picture in ten, so it takes longest).
    const bool shown = rtc_testing::WaitUntil([&] {
      DecodeNew(decoder);
      return HasFatalFailure() || Shown(from, script[i], &best);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(shown) << "screen " << i << " never came out; best " << best << " dB";
  }
  {
    std::lock_guard<std::mutex> hold(output_.lock);
    ASSERT_FALSE(output_.types.empty());
    EXPECT_EQ(output_.types.front(), kEngineKeyFrame) << "the stream opens with a key frame";
  }
  // Each request brings one more key frame (after the limiter's delay). A
  // request waits out the engine's second after the last key frame: the
  // sharer's limiter counts its second from when it hands a key frame out,
  // the engine from when it encodes one, and a key frame that reached the
  // encoder late would swallow the next request.
  for (uint32_t request = 0; request < 2; ++request) {
    const uint32_t before = KeyFrames();
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      std::lock_guard<std::mutex> hold(output_.lock);
      return platform::os::ClockNowMs() - output_.lastKeyMs > kEngineKeyFrameGapMs;
    }));
    sharer_.RTSPForceKeyFrame(1);
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return KeyFrames() > before; })) << "request " << request;
    DecodeNew(decoder);
  }
  EXPECT_GE(sharer_.GetKeyFrameCalls(), 2u);

  mc_testing::LogCapture& log = log_;
  log.Clear();
  EXPECT_EQ(sharer_.Stop(1), SS_OK);
  EXPECT_EQ(sharer_.GetCapture(), nullptr);
  EXPECT_EQ(sharer_.GetEncoder(), nullptr);
  EXPECT_EQ(sharer_.GetMajorState(), SS_MAJOR_STATE_IDLE);
  for (const char* step : {"[5/15][set the state of share]", "[6/15][stop cursor]", "[7/15][stop decoder]",
                           "[8/15][stop encoder]", "[9/15][stop cap]", "[10/15][uninit encoder]",
                           "[11/15][uninit cap][Ret:0", "[12/15][uninit buffer]"}) {
    EXPECT_EQ(log.Count(step), 1u) << step;
  }
  EXPECT_EQ(SinkRecorder::Get().Of(SS_CB_STOP_AUX, SS_MSG_STOP_AUX).size(), 1u);
}

}  // namespace ss_sharer_end_to_end_test
