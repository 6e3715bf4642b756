// Screen pictures through the real video engine and codecs: 60 generated
// 640 x 360 screens (text pages, a scrolling document, slide changes) go
// from a sharer-layout ring through the screen encoder (the H.265 screen
// content encoder, then H.264); the encoder channel's frames are carried
// into the decoder channel of a screen decoder, as the aux streams carry
// them, and its pictures land in
// the slots of a viewer-layout ring as planar 4:2:0 (colour format 100),
// written there by the channel itself. Every picture must arrive, in order,
// close to the pushed one; and the same frames decoded on their own by the
// project's decoder must give the ring's pictures byte for byte (nothing
// between the codec and the slot changes a sample).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_encoder.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"
#include "dataconf/screenshare/testing/ss_screen_scenes.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_errors.h"

namespace ss_codec_end_to_end_test {

using ss_testing::QelEngineProbe;
using ss_testing::QelFixture;

constexpr uint32_t kW = 640;
constexpr uint32_t kH = 360;
constexpr uint32_t kLuma = kW * kH;
constexpr uint32_t kI420 = kLuma * 3 / 2;
constexpr uint32_t kPictures = 60;
constexpr uint32_t kMaxKbps = 5120;
constexpr uint32_t kScrollStep = 8;
// Single pictures dip below the mean by the codecs' own QP rules, not for
// want of bits (the dipping pictures take less than half their budget):
// the screen-content encoder codes screen content at a constant rate
// factor whose QP falls by at most one a picture, so the first slide after
// the scroll (QP 34) starts at QP 33, about 32.5 dB; the H.264 encoder in
// desktop-share mode codes a changed picture at QP 31 or above (about
// 39 dB here) and refines it in the pictures after. The picture shown
// must still be the pushed one.
constexpr double kMeanPsnr = 40.0;
constexpr double kLowestPsnr = 30.0;

// The 60 screens: 20 text pages, 20 steps of a scroll, 20 slides.
std::vector<std::vector<uint8_t>> Screens() {
  std::vector<std::vector<uint8_t>> screens;
  const ss_testing::Scene scenes[] = {ss_testing::kTextPage, ss_testing::kScroll, ss_testing::kSlide};
  for (uint32_t i = 0; i < kPictures; ++i) {
    // Pages change every fifth picture: a text page stays still a while.
    const ss_testing::Scene scene = scenes[i / 20];
    const uint32_t step = scene == ss_testing::kTextPage ? (i % 20) / 5 : i % 20;
    screens.push_back(ss_testing::SceneI420(kW, kH, scene, step, kScrollStep));
  }
  return screens;
}

double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return qze_testing::Psnr(std::vector<uint8_t>(a.begin(), a.begin() + kLuma),
                           std::vector<uint8_t>(b.begin(), b.begin() + kLuma));
}

// What the encoder channel put out, in order (engine thread).
struct EncodedFrame {
  std::vector<uint8_t> bytes;
  uint32_t rtp;
  uint32_t type;
};

struct Encoded {
  std::mutex lock;
  std::vector<EncodedFrame> frames;
  std::atomic<uint32_t> count{0};
};

void KeepEncoded(uint64_t user, const EncodedDataCallbackRecord* r) {
  Encoded* encoded = reinterpret_cast<Encoded*>(static_cast<uintptr_t>(user));
  std::lock_guard<std::mutex> hold(encoded->lock);
  encoded->frames.push_back({std::vector<uint8_t>(r->pData, r->pData + r->uiLength), r->uiRtpTimeStamp, r->uiFrameType});
  encoded->count.fetch_add(1);
}

// Packed I420 of each picture the project's decoders give for the units.
std::vector<std::vector<uint8_t>> DecodeH265(const std::vector<EncodedFrame>& units) {
  std::vector<std::vector<uint8_t>> out;
  h265_test_decoder::Decoder decoder(kW, kH, true);
  EXPECT_TRUE(decoder.ok());
  for (const EncodedFrame& frame : units) {
    const std::vector<uint8_t>& unit = frame.bytes;
    qze_testing::Yuv420 picture;
    bool got = false;
    EXPECT_EQ(decoder.Decode(unit.data(), static_cast<uint32_t>(unit.size()), &picture, &got), 0u)
        << h265_test_decoder::LastLine();
    if (!got) continue;
    std::vector<uint8_t> packed(picture.y);
    packed.insert(packed.end(), picture.u.begin(), picture.u.end());
    packed.insert(packed.end(), picture.v.begin(), picture.v.end());
    out.push_back(std::move(packed));
  }
  return out;
}

void* H264Malloc(void*, uint32_t size) { return std::malloc(size); }
void H264Free(void*, void* block) { std::free(block); }
void H264Log(void*, int32_t, const char*, ...) {}

void AppendPlane(const uint8_t* p, int32_t stride, int32_t w, int32_t h, std::vector<uint8_t>* to) {
  for (int32_t y = 0; y < h; ++y) to->insert(to->end(), p + y * stride, p + y * stride + w);
}

std::vector<std::vector<uint8_t>> DecodeH264(const std::vector<EncodedFrame>& units) {
  std::vector<std::vector<uint8_t>> out;
  QZ264D_InitParam init{};
  init.iRsolutionInterval = 15;
  init.MallocFxn = H264Malloc;
  init.FreeFxn = H264Free;
  init.LogFxn = H264Log;
  IQZ264D_HANDLE decoder = nullptr;
  EXPECT_EQ(IQZ264D_Create(&decoder, &init), 0u);
  if (decoder == nullptr) return out;
  for (const EncodedFrame& frame : units) {
    const std::vector<uint8_t>& unit = frame.bytes;
    // One NAL unit (with its start code) a call.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= unit.size(); ++i) {
      if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) starts.push_back(i > 0 && unit[i - 1] == 0 ? i - 1 : i);
    }
    for (size_t n = 0; n < starts.size(); ++n) {
      const size_t end = n + 1 < starts.size() ? starts[n + 1] : unit.size();
      QZ264D_InArgs in{unit.data() + starts[n], static_cast<int32_t>(end - starts[n]), 1};
      QZ264D_OutArgs o{};
      EXPECT_EQ(IQZ264D_Decode(decoder, &in, &o), 0u);
      if (o.iPicReady != 1) continue;
      std::vector<uint8_t> packed;
      AppendPlane(o.pY, o.iStride, o.iWidth, o.iHeight, &packed);
      AppendPlane(o.pU, o.iStride / 2, o.iWidth / 2, o.iHeight / 2, &packed);
      AppendPlane(o.pV, o.iStride / 2, o.iWidth / 2, o.iHeight / 2, &packed);
      out.push_back(std::move(packed));
    }
  }
  IQZ264D_Delete(decoder);
  return out;
}

// The viewer ring's owner callback: one call per picture committed while
// the previous one was taken.
int CountCommit(void* owner, int) {
  static_cast<std::atomic<uint32_t>*>(owner)->fetch_add(1);
  return 0;
}

struct Case {
  const char* name;
  uint32_t codecType;  // of the codec entry: 4 H.265, 1 H.264
  uint8_t payloadType;
  int32_t engineEncoder;
};

class CodecEndToEnd : public QelFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(CodecEndToEnd, EveryPictureArrivesInOrderAsTheStandaloneDecoderDecodesIt) {
  const Case& c = GetParam();
  const std::vector<std::vector<uint8_t>> screens = Screens();

  // The viewer: its ring of decoded slots and its decoder on the codec.
  CSsFrameData viewerRing;
  std::atomic<uint32_t> committed{0};
  ASSERT_EQ(viewerRing.InitBuffer(&committed, &CountCommit, ss_testing::I420Slot(kW, kH, kI420), false), 0u);
  SsCodecCapability entry{};
  entry.eType = c.codecType;
  entry.ucPT = c.payloadType;
  SsDecoderInitParams decodeParams{};
  decodeParams.width = kW;
  decodeParams.height = kH;
  decodeParams.codecCount = 1;
  decodeParams.codecs = &entry;
  decodeParams.uiEnableRedundant = 1;
  CSsDecoderQel decoder;
  ASSERT_EQ(decoder.Init(&decodeParams, &viewerRing, nullptr), 0u);

  // The sharer: its ring and the encoder (at the share's highest bit-rate
  // item: 5120 kbit/s for H.264, 3072 for the screen-content encoder); the
  // encoder channel's frames are taken where the aux up stream takes them.
  CSsDispatcher dispatcher(nullptr);
  CSsFrameData sharerRing;
  ASSERT_EQ(sharerRing.InitBuffer(nullptr, nullptr, ss_testing::I420Slot(kW, kH, kI420), true), 0u);
  SsCodecCapability codec{};
  codec.eType = c.codecType;
  codec.ucPT = c.payloadType;
  WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, kMaxKbps);
  const SsEncoderRateInfo rate{kMaxKbps, kW, kH, {0, 0}, kMaxKbps, 64};
  SsEncoderInitParam encodeParams{};
  encodeParams.codecDesc = &codec;
  encodeParams.rateInfo = &rate;
  encodeParams.frameRate = 15;
  encodeParams.uiEnableRedundant = 1;
  const SsEncoderCaptureDesc capture{kW, kH, 15, 0, 0, nullptr};
  CSsEncoderQel encoder;
  Encoded encoded;
  ASSERT_EQ(encoder.Init(&capture, &encodeParams, &sharerRing, &dispatcher, 7, 0, 0, 0, 0), 0u);
  ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(encoder.GetQELParam()->hEncChannel, reinterpret_cast<uintptr_t>(&encoded),
                                          &KeepEncoded),
            0);
  // The engine takes every message registration the two make, except the
  // viewer's hardware-encoder error: it has no encoder channel to hold it.
  std::vector<std::string> registered;
  for (const QelEngineProbe::MsgResult& r : QelEngineProbe::Get().MsgResults()) {
    const bool viewerEncoderError = r.type == OXE_V_MSG_HARD_ENCODER_ERROR && r.handle == nullptr;
    EXPECT_EQ(r.result, viewerEncoderError ? OXE_V_ERR_BAD_HANDLE : 0) << "message " << r.type;
    registered.push_back(std::to_string(r.type) + (r.handle == decoder.GetQelParam()->hDecChannel ? " viewer" : ""));
  }
  EXPECT_EQ(registered, (std::vector<std::string>{"400 viewer", "401 viewer", "302", "400", "401", "302"}));
  const std::vector<OXE_V_ENC_PARAMS> sent = QelEngineProbe::Get().EncParams();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().eCodecType, c.engineEncoder);

  auto offer = [&](uint32_t i) {
    SsFrameSlot* in = sharerRing.GetFrameToInsert();
    ASSERT_NE(in, nullptr);
    memcpy(in->pBuffer, screens[i].data(), kI420);
    ASSERT_EQ(sharerRing.SetFrameInserted(in), 0u);
    SsFrameSlot* toEncode = sharerRing.GetFrameToHandle();
    ASSERT_NE(toEncode, nullptr);
    EXPECT_EQ(encoder.EncodeFrame(toEncode, 0, 0, 0), 0u) << "picture " << i;
    sharerRing.SetFrameHandled(toEncode);
  };
  // Each encoded frame is fed to the decoder channel and its picture taken
  // from the viewer ring before the next is fed, so none can hide another.
  std::vector<std::vector<uint8_t>> shown;
  std::vector<uint32_t> shownOf;  // the pushed picture each one is closest to
  size_t fed = 0;
  auto feedAndTake = [&](uint32_t i) {
    std::vector<EncodedFrame> frames;
    {
      std::lock_guard<std::mutex> hold(encoded.lock);
      frames.assign(encoded.frames.begin() + static_cast<std::ptrdiff_t>(fed), encoded.frames.end());
    }
    for (EncodedFrame& frame : frames) {
      OXE_V_DEC_INPUT_FRAME in{};
      in.pcData = frame.bytes.data();
      in.uiLength = static_cast<uint32_t>(frame.bytes.size());
      in.uiTimeStamp = frame.rtp;
      in.ucFrameFlag = c.payloadType;
      in.uiFrameType = frame.type;
      ASSERT_EQ(OXE_V_Decoder_InputData(decoder.GetQelParam()->hDecChannel, &in), 0);
      ++fed;
      ASSERT_TRUE(rtc_testing::WaitUntil([&] { return committed.load() >= fed; }))
          << c.name << ": frame " << fed << " did not reach the viewer ring";
      SsFrameSlot* out = viewerRing.GetFrameToHandle();
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->dwWidth, kW);
      EXPECT_EQ(out->dwHeight, kH);
      EXPECT_EQ(out->dwBitCount, 12u);
      EXPECT_EQ(out->dwFormat, SS_FRAME_FORMAT_I420);
      EXPECT_EQ(out->dwLineSize, kW);
      shown.emplace_back(out->pBuffer, out->pBuffer + kI420);
      viewerRing.SetFrameHandled(out);
      EXPECT_EQ(decoder.dwFrameOutputCount.load(), fed);
      // A frame encoded twice (the engine keeps to its frame rate on the
      // wall clock, so a picture may be offered more than once) is still
      // the pushed picture or its predecessor.
      const double now = qze_testing::Psnr(shown.back(), screens[i]);
      const double before = i > 0 ? qze_testing::Psnr(shown.back(), screens[i - 1]) : 0.0;
      shownOf.push_back(now >= before ? i : i - 1);
    }
  };
  for (uint32_t i = 0; i < kPictures; ++i) {
    // Offered until a frame of it came out of the decoder.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      const uint32_t count = encoded.count.load();
      offer(i);
      if (!rtc_testing::WaitUntil([&] { return encoded.count.load() > count; }, 100)) return false;
      feedAndTake(i);
      return HasFatalFailure() || (!shownOf.empty() && shownOf.back() == i);
    })) << c.name << ": picture " << i << " never came through";
    if (HasFatalFailure()) return;
  }
  for (size_t k = 1; k < shownOf.size(); ++k) EXPECT_LE(shownOf[k - 1], shownOf[k]) << "in order, frame " << k;
  EXPECT_EQ(decoder.dwFrameOutputFailCount.load(), 0u);

  EXPECT_EQ(encoder.Uninit(), 0u);
  EXPECT_EQ(decoder.Uninit(), 0u);
  std::vector<EncodedFrame> stream;
  {
    std::lock_guard<std::mutex> hold(encoded.lock);
    stream.assign(encoded.frames.begin(), encoded.frames.begin() + static_cast<std::ptrdiff_t>(fed));
  }
  const std::vector<std::vector<uint8_t>> alone = c.codecType == 4 ? DecodeH265(stream) : DecodeH264(stream);
  ASSERT_EQ(alone.size(), shown.size()) << c.name;
  double lowest = 99.0;
  double sum = 0.0;
  for (size_t k = 0; k < shown.size(); ++k) {
    EXPECT_TRUE(alone[k] == shown[k]) << c.name << ", frame " << k;
    const double psnr = LumaPsnr(alone[k], screens[shownOf[k]]);
    EXPECT_GE(psnr, kLowestPsnr) << c.name << ", frame " << k << " of picture " << shownOf[k];
    lowest = std::min(lowest, psnr);
    sum += psnr;
  }
  const double mean = shown.empty() ? 0.0 : sum / static_cast<double>(shown.size());
  EXPECT_GE(mean, kMeanPsnr) << c.name;
  std::printf("%s: %zu frames for %u pictures, luma PSNR mean %.2f dB, lowest %.2f dB\n", c.name, shown.size(),
              kPictures, mean, lowest);
}

INSTANTIATE_TEST_SUITE_P(ScreenCodecs, CodecEndToEnd,
                         ::testing::Values(Case{"H.265 screen content", 4, 125, 1030},
                                           Case{"H.264", 1, 107, 1000}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.codecType == 4 ? std::string("H265ScreenContent")
                                                            : std::string("H264");
                         });

}  // namespace ss_codec_end_to_end_test
