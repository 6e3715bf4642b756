// A decoder channel's own picture output through a running engine: the
// codec interface's operations that no channel function calls (the IDR
// request, the merge position update, the scale rate, super resolution)
// reach the channel, and a merging decoder leaves the merged picture.
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_picture_window.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_frame_merge_base.h"

namespace oxe_decoder_display_test {
namespace {

using oxe_engine::ViEChannelDisplaySettings;
using oxe_engine_testing::EncodedFrames;
using oxe_engine_testing::EngineFixture;
using oxe_engine_testing::PictureWindow;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
constexpr uint32_t kFrameBytes = kW * kH * 3 / 2;
constexpr uint32_t kPayloadType = 96;
// The codec interface's last errors: no such channel; the channel refused.
constexpr int32_t kNoChannel = 12104;
constexpr int32_t kRefused = 12106;

// A moving gradient with a bright square, different in every frame.
std::vector<uint8_t> Picture(uint32_t n) {
  std::vector<uint8_t> p(kFrameBytes);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const bool square = x >= (n * 8) % kW && x < (n * 8) % kW + 32 && y >= 64 && y < 96;
      p[y * kW + x] = square ? 235 : static_cast<uint8_t>(16 + (x + 2 * y + 3 * n) % 200);
    }
  }
  for (uint32_t i = kW * kH; i < kFrameBytes; ++i) p[i] = static_cast<uint8_t>(100 + (i % 50));
  return p;
}

// IDR requests the application receives.
std::mutex g_idr_lock;
std::vector<OXE_V_HANDLE> g_idr_requests;
int32_t OnIdrRequest(uint64_t, uint32_t type, void* record) {
  if (type != OXE_V_MSG_IDR_REQUEST) return 0;
  std::lock_guard<std::mutex> hold(g_idr_lock);
  g_idr_requests.push_back(record);
  return 0;
}

oxe_engine::ViECodec* Codec() { return oxe_engine::OxeCodec(); }

int32_t ChannelIdOf(OXE_V_HANDLE decoder) {
  return static_cast<oxe_engine::OxeDecoderChannel*>(decoder)->channel_id;
}

// What the decode channel was last given for its own drawing.
ViEChannelDisplaySettings DisplayOf(OXE_V_HANDLE decoder) {
  oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
  oxe_engine::ViEChannel* channel = scoped.Channel(ChannelIdOf(decoder));
  EXPECT_NE(channel, nullptr);
  return channel != nullptr ? channel->DisplaySettings() : ViEChannelDisplaySettings();
}

class DecoderDisplay : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }
  static OXE_V_HANDLE StartedDecoder(uint32_t merge) {
    OXE_V_HANDLE dec = nullptr;
    OXE_V_DEC_CREATE_EX_PARAMS create;
    memset(&create, 0, sizeof(create));
    create.uiMergeEnable = merge;
    EXPECT_EQ(OXE_V_Decoder_Create_Ex(&dec, &create), 0);
    OXE_V_DEC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.eCodecType = OXE_V_DECODER_H264_SW;
    p.uiPayloadType = kPayloadType;
    p.uiMaxWidth = 1280;
    p.uiMaxHeight = 720;
    EXPECT_EQ(OXE_V_Decoder_SetParams(dec, &p), 0);
    EXPECT_EQ(OXE_V_Decoder_Start(dec), 0);
    return dec;
  }
  // `count` encoded frames of the software H.264 encoder (key frame
  // first), whose bytes `encoded_` keeps.
  std::vector<OXE_V_DEC_INPUT_FRAME> Encode(uint32_t count) {
    OXE_V_HANDLE enc = nullptr;
    EXPECT_EQ(OXE_V_Encoder_Create(&enc), 0);
    OXE_V_ENC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.eCodecType = OXE_V_ENCODER_H264_SW;
    p.uiPayloadType = kPayloadType;
    p.uiWidth = kW;
    p.uiHeight = kH;
    p.fFrameRate = 30.0f;
    p.uiBitRate = 600;
    p.uiMaxBitRate = 600;
    p.uiKeyInterval = 100;
    EXPECT_EQ(OXE_V_Encoder_SetParams(enc, &p), 0);
    EncodedFrames* sink = &sink_;
    EXPECT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(sink),
                                            &EncodedFrames::Keep),
              0);
    EXPECT_EQ(OXE_V_Encoder_Start(enc), 0);
    // The encoder keeps to its frame rate on the process clock and drops
    // what comes faster: pictures are offered until enough were sent
    // (bounded far above any real delay).
    uint32_t n = 0;
    EXPECT_TRUE(rtc_testing::WaitUntil([&] {
      std::vector<uint8_t> picture = Picture(n++);
      OXE_V_ENC_INPUT_FRAME in{100, kW, kH, picture.data(), kFrameBytes};
      EXPECT_EQ(OXE_V_Encoder_InputData(enc, &in), 0);
      return sink_.encoded.load() >= count;
    }));
    EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
    std::vector<OXE_V_DEC_INPUT_FRAME> frames = sink_.Take(&encoded_);
    if (frames.size() > count) frames.resize(count);
    return frames;
  }

  EncodedFrames sink_;
  std::vector<std::vector<uint8_t>> encoded_;
};

// The codec interface's operations that no channel function calls reach
// the channel of a running engine; each refuses a channel that does not
// exist, except where a channel id past 255 (a capture's) needs none.
TEST_F(DecoderDisplay, CodecOperationsReachTheDecodeChannel) {
  OXE_V_HANDLE dec = StartedDecoder(0);
  const int32_t id = ChannelIdOf(dec);
  {
    std::lock_guard<std::mutex> hold(g_idr_lock);
    g_idr_requests.clear();
  }
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(5, OXE_V_MSG_IDR_REQUEST, dec, &OnIdrRequest), 0);
  oxe_engine::OxeLastError();
  EXPECT_EQ(Codec()->ForceIdrRequest(id), -1)
      << "advisory: a decode channel has no frame-type receiver";
  EXPECT_EQ(oxe_engine::OxeLastError(), kRefused);
  {
    std::lock_guard<std::mutex> hold(g_idr_lock);
    ASSERT_EQ(g_idr_requests.size(), 1u) << "the request still went out";
    EXPECT_EQ(g_idr_requests[0], dec);
  }
  EXPECT_EQ(Codec()->SetEnableSuperResolution(id, 1, 2), 0);
  EXPECT_EQ(DisplayOf(dec).superResolution, 1);
  EXPECT_EQ(DisplayOf(dec).superResolutionValue, 2);
  EXPECT_EQ(Codec()->SetScaleRate(id), 0);
  EXPECT_EQ(Codec()->UpdatePostion(id), 0);
  EXPECT_EQ(Codec()->RemoveStreamEx(id), 0) << "a channel that does not merge";
  EXPECT_EQ(Codec()->GetSnapshot(id, nullptr), 0);
  oxe_engine::ViEPicture picture;
  EXPECT_EQ(Codec()->GetSnapshot(id, &picture), -1) << "nothing decoded";
  EXPECT_EQ(oxe_engine::OxeLastError(), kRefused);
  EXPECT_EQ(picture.data, nullptr);

  const int32_t gone = id + 20;  // no channel has it
  int window = 0;
  struct Case {
    const char* name;
    int32_t (*call)(int32_t channel, void* window);
  } missing[] = {
      {"ForceIdrRequest", [](int32_t c, void*) { return Codec()->ForceIdrRequest(c); }},
      {"UpdatePostion", [](int32_t c, void*) { return Codec()->UpdatePostion(c); }},
      {"RemoveStreamEx", [](int32_t c, void*) { return Codec()->RemoveStreamEx(c); }},
      {"SetNativeWindow", [](int32_t c, void* w) { return Codec()->SetNativeWindow(c, w, 0); }},
      {"GetSnapshot", [](int32_t c, void*) { return Codec()->GetSnapshot(c, nullptr); }},
      {"SetDisplayMode", [](int32_t c, void*) { return Codec()->SetDisplayMode(c, 2); }},
      {"SetDevOrientation", [](int32_t c, void*) { return Codec()->SetDevOrientation(c, 1, 1); }},
      {"SetScaleRate", [](int32_t c, void*) { return Codec()->SetScaleRate(c); }},
      {"MirrorRenderStream", [](int32_t c, void*) { return Codec()->MirrorRenderStream(c, 1, 0); }},
      {"SetDisplayOrientation", [](int32_t c, void*) { return Codec()->SetDisplayOrientation(c, 90); }},
      {"SetEnableSuperResolution",
       [](int32_t c, void*) { return Codec()->SetEnableSuperResolution(c, 1, 0); }},
  };
  for (const Case& c : missing) {
    oxe_engine::OxeLastError();
    EXPECT_EQ(c.call(gone, &window), -1) << c.name;
    EXPECT_EQ(oxe_engine::OxeLastError(), kNoChannel) << c.name;
  }
  EXPECT_EQ(Codec()->SetNativeWindow(4097, &window, 0), 0) << "a capture's id: nothing to do";
  EXPECT_EQ(Codec()->GetSnapshot(4097, nullptr), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
}

// A merging decoder leaves the merged picture: through the codec interface
// while it lives (its place turns blank and stays so while it decodes on),
// and when it is deleted, while another stream keeps the merged picture.
TEST_F(DecoderDisplay, MergingDecoderLeavesTheMergedPicture) {
  struct PictureWindowsOn {
    PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(true); }
    ~PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(false); }
  } windows_on;
  const std::vector<OXE_V_DEC_INPUT_FRAME> frames = Encode(3);
  ASSERT_EQ(frames.size(), 3u);
  PictureWindow window;
  window.keep = PictureWindow::Keep::kNone;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  OXE_V_RENDER_MERGE_PARAMS geometry = {1280, 720, 1920, 1080};
  ASSERT_EQ(OXE_V_Render_SetWindowResolution_Ex(render, &geometry), 0);
  OXE_V_HANDLE decoders[2] = {StartedDecoder(1), StartedDecoder(1)};
  OXE_V_RENDER_ADDSTREAM_EX_PARAMS merge = {1};
  ASSERT_EQ(OXE_V_Render_AddStream_Ex(render, decoders[0], &merge), 0);
  // Window quarters top right and bottom left; in the 1920x1080 merged
  // picture each 640x360 quarter is 960x540, the 320x192 picture fitted
  // into it at full height (900 wide, centred).
  const OXE_V_DEC_FRAME_EXT_INFO places[] = {{640, 0, 640, 360}, {0, 360, 640, 360}};
  const size_t probes[] = {300 * 1920 + 1400, 800 * 1920 + 480};
  auto feed = [&](int d, const OXE_V_DEC_INPUT_FRAME& frame) {
    OXE_V_DEC_INPUT_FRAME in = frame;
    OXE_V_DEC_FRAME_EXT_INFO place = places[d];
    return OXE_V_Decoder_InputData_Ex(decoders[d], &in, &place);
  };
  for (int d = 0; d < 2; ++d) {
    ASSERT_EQ(feed(d, frames[0]), 0) << d;
    ASSERT_EQ(feed(d, frames[1]), 0) << d;
  }
  // Each decoder's delivery thread draws its picture into the merged one.
  oxe_engine::VideoFrame merged;
  auto luma = [&](size_t at) {
    EXPECT_EQ(oxe_engine::ViEFrameMergeBase::CopySpliceFrame(&merged), 0);
    return merged.Length() > at ? merged.Buffer()[at] : uint8_t{0};
  };
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    return luma(probes[0]) != oxe_engine::kMergeBlankLuma &&
           luma(probes[1]) != oxe_engine::kMergeBlankLuma;
  })) << "both streams placed";

  ASSERT_EQ(Codec()->RemoveStreamEx(ChannelIdOf(decoders[0])), 0);
  EXPECT_EQ(luma(probes[0]), oxe_engine::kMergeBlankLuma) << "removed at once";
  EXPECT_NE(luma(probes[1]), oxe_engine::kMergeBlankLuma) << "the other stream stays";
  // The removal holds the channel's deliver lock: no picture of it is
  // drawn afterwards, whenever its delivery thread runs (the channel's own
  // test drives that thread step by step).
  ASSERT_EQ(feed(0, frames[2]), 0);
  EXPECT_EQ(luma(probes[0]), oxe_engine::kMergeBlankLuma) << "a removed stream does not come back";

  ASSERT_EQ(OXE_V_Decoder_Delete(decoders[0]), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(decoders[1]), 0);
  EXPECT_EQ(ErrorLog().find("DeleteDecChannel(ChannelId["), std::string::npos)
      << "the merged decoders left without a failure";
  EXPECT_EQ(OXE_V_Render_Delete(render), 0);
}

}  // namespace
}  // namespace oxe_decoder_display_test
