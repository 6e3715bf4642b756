// A decoder channel opened after another one in the same process decodes
// the same stream as the first did: nothing of one channel's decoding
// (parameter sets, reference pictures, time stamps, key-frame gating)
// reaches another. The stream an encoder channel made once (a key picture
// first) is fed whole to one decoder channel, then to a second one opened
// while the first still runs, after it was deleted, or after the engine
// was ended and started again; each one decodes every picture and asks for
// no key picture. Each channel gets the frames in buffers of its own, as
// the network layer hands them: the decode rewrites the bytes it is given
// (oxe_video_records.h, OXE_V_DEC_INPUT_FRAME).
#include <atomic>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_decoder_later_channel_test {
namespace {

using oxe_engine_testing::EngineFixture;

constexpr uint32_t kW = 640;
constexpr uint32_t kH = 360;
constexpr uint32_t kFrameBytes = kW * kH * 3 / 2;
constexpr uint32_t kRawI420 = 100;
constexpr uint32_t kPictures = 4;
constexpr int64_t kSpacingMs = 40;
constexpr int64_t kStartUs = int64_t{7000} * 1000 * 1000;

// A text-like page with a block that moves, so no encoder leaves a
// picture out as unchanged.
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

struct Frame {
  std::vector<uint8_t> bytes;
  uint32_t rtp = 0;
  uint32_t type = 0;
};

struct Sent {
  std::mutex mutex;
  std::vector<Frame> frames;
  std::atomic<uint32_t> count{0};

  static void Keep(uint64_t user, const EncodedDataCallbackRecord* record) {
    Sent* self = reinterpret_cast<Sent*>(user);
    if (record == nullptr || record->uiLength == 0) return;
    {
      std::lock_guard<std::mutex> hold(self->mutex);
      self->frames.push_back({std::vector<uint8_t>(record->pData, record->pData + record->uiLength),
                              record->uiRtpTimeStamp, record->uiFrameType});
    }
    self->count.fetch_add(1);
  }
};

// What one decoder channel put out and asked for.
struct Seen {
  std::atomic<uint32_t> pictures{0};
  std::atomic<uint32_t> key_requests{0};
};

int32_t OnPicture(uint64_t user, uint64_t, void*) {
  reinterpret_cast<Seen*>(user)->pictures.fetch_add(1);
  return 0;
}

int32_t OnMessage(uint64_t user, uint32_t type, void*) {
  if (type == OXE_V_MSG_IDR_REQUEST) reinterpret_cast<Seen*>(user)->key_requests.fetch_add(1);
  return 0;
}

struct Codec {
  const char* name;
  int32_t encoder;
  uint32_t decoder;
  bool data_channel;  // the screen share's channels
  uint8_t payload;
};

// How the later channel comes.
enum class Later { kBeside, kAfterDelete, kAfterRestart };

struct Case {
  std::string name;
  Codec codec;
  Later later;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DecoderLaterChannel : public EngineFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }

  // The stream of kPictures moving pictures 40 ms apart on the encoder's
  // clock, each offered once the one before came out.
  std::vector<Frame> Encode(const Codec& codec) {
    platform::os::ManualClock clock{kStartUs};
    oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(&clock);
    Sent sent;
    OXE_V_HANDLE enc = nullptr;
    EXPECT_EQ(OXE_V_Encoder_Create(&enc), 0);
    OXE_V_ENC_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.eCodecType = static_cast<uint32_t>(codec.encoder);
    p.bDataChannel = codec.data_channel ? 1 : 0;
    p.eRCType = 1;
    p.uiPayloadType = codec.payload;
    p.uiWidth = kW;
    p.uiHeight = kH;
    p.fFrameRate = 30.0f;
    p.uiBitRate = 2000;
    p.uiMaxBitRate = 2000;
    p.uiKeyInterval = 300;
    EXPECT_EQ(OXE_V_Encoder_SetParams(enc, &p), 0);
    if (codec.encoder == OXE_V_ENCODER_H265_SCC_SW) {
      OXE_V_H265_PARAMS h;
      std::memset(&h, 0, sizeof(h));
      h.uiPeakRatio = 5;
      h.uiWppThreadNum = 1;
      h.eQualityLevel = 3;
      h.iTemporallayerNum = 1;
      EXPECT_EQ(OXE_V_Encoder_SetH265Params(enc, &h), 0);
    }
    EXPECT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(&sent), &Sent::Keep), 0);
    EXPECT_EQ(OXE_V_Encoder_Start(enc), 0);
    for (uint32_t n = 0; n < kPictures; ++n) {
      clock.AdvanceMs(kSpacingMs);
      std::vector<uint8_t> picture = Picture(n);
      OXE_V_ENC_INPUT_FRAME in{kRawI420, kW, kH, picture.data(), kFrameBytes};
      EXPECT_EQ(OXE_V_Encoder_InputData(enc, &in), 0) << "picture " << n;
      EXPECT_TRUE(rtc_testing::WaitUntil([&] { return sent.count.load() > n; }))
          << "picture " << n << " never came out";
    }
    EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
    oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(nullptr);
    std::lock_guard<std::mutex> hold(sent.mutex);
    return sent.frames;
  }

  static OXE_V_HANDLE OpenDecoder(const Codec& codec, Seen* seen) {
    OXE_V_HANDLE dec = nullptr;
    EXPECT_EQ(OXE_V_Decoder_Create(&dec), 0);
    OXE_V_DEC_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.eCodecType = codec.decoder;
    p.bDataChannel = codec.data_channel ? 1 : 0;
    p.uiPayloadType = codec.payload;
    p.uiMaxWidth = 1280;
    p.uiMaxHeight = 720;
    EXPECT_EQ(OXE_V_Decoder_SetParams(dec, &p), 0);
    EXPECT_EQ(OXE_V_DFX_SetHookCallback(dec, reinterpret_cast<uint64_t>(seen),
                                        OXE_V_HOOK_DECODER_OUTPUT, &OnPicture),
              0);
    EXPECT_EQ(OXE_V_Engine_SetMsgCallback(reinterpret_cast<uint64_t>(seen), OXE_V_MSG_IDR_REQUEST,
                                          dec, &OnMessage),
              0);
    EXPECT_EQ(OXE_V_Decoder_Start(dec), 0);
    return dec;
  }

  // Feeds the whole stream, each frame from a buffer of its own as the
  // network layer hands every receiver its frames (the decode may rewrite
  // the bytes it is given: the H.265 decoder removes the emulation-
  // prevention bytes in place). A picture that comes out later than its
  // input returned is waited for (bounded far above any real delay).
  static ::testing::AssertionResult Decodes(OXE_V_HANDLE dec, const Codec& codec,
                                            std::vector<Frame> frames, Seen* seen,
                                            const char* which) {
    for (Frame& f : frames) {
      OXE_V_DEC_INPUT_FRAME in;
      std::memset(&in, 0, sizeof(in));
      in.pcData = f.bytes.data();
      in.uiLength = static_cast<uint32_t>(f.bytes.size());
      in.uiTimeStamp = f.rtp;
      in.ucFrameFlag = codec.payload;
      in.uiFrameType = f.type;
      const int32_t result = OXE_V_Decoder_InputData(dec, &in);
      if (result != 0) {
        return ::testing::AssertionFailure() << which << " refused a picture: " << result;
      }
    }
    const uint32_t want = static_cast<uint32_t>(frames.size());
    if (!rtc_testing::WaitUntil([&] { return seen->pictures.load() >= want; })) {
      return ::testing::AssertionFailure()
             << which << " decoded " << seen->pictures.load() << " of " << want
             << " pictures and asked " << seen->key_requests.load() << " times for a key picture";
    }
    if (seen->key_requests.load() != 0) {
      return ::testing::AssertionFailure()
             << which << " asked " << seen->key_requests.load() << " times for a key picture";
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_P(DecoderLaterChannel, DecodesTheStreamTheFirstChannelDecoded) {
  const Case& c = GetParam();
  const std::vector<Frame> frames = Encode(c.codec);
  if (HasFailure()) return;
  ASSERT_EQ(frames.size(), kPictures);
  ASSERT_EQ(frames[0].type, 0u) << "a key picture first";

  Seen first_seen;
  OXE_V_HANDLE first = OpenDecoder(c.codec, &first_seen);
  ASSERT_TRUE(Decodes(first, c.codec, frames, &first_seen, "the first channel"));
  if (c.later != Later::kBeside) {
    ASSERT_EQ(OXE_V_Decoder_Delete(first), 0);
    first = nullptr;
  }
  if (c.later == Later::kAfterRestart) {
    ASSERT_EQ(OXE_V_Engine_Exit(), 0);
    Start();
  }
  Seen later_seen;
  OXE_V_HANDLE later = OpenDecoder(c.codec, &later_seen);
  EXPECT_TRUE(Decodes(later, c.codec, frames, &later_seen, "the later channel"));
  EXPECT_EQ(OXE_V_Decoder_Delete(later), 0);
  if (first != nullptr) {
    EXPECT_EQ(OXE_V_Decoder_Delete(first), 0);
  }
}

std::vector<Case> Cases() {
  const Codec codecs[] = {
      {"H264Camera", OXE_V_ENCODER_H264_SW, OXE_V_DECODER_H264_SW, false, 96},
      {"H265Screen", OXE_V_ENCODER_H265_SCC_SW, OXE_V_DECODER_H265_SW, true, 125},
  };
  struct Way {
    const char* name;
    Later later;
  };
  const Way ways[] = {{"Beside", Later::kBeside},
                      {"AfterDelete", Later::kAfterDelete},
                      {"AfterRestart", Later::kAfterRestart}};
  std::vector<Case> cases;
  for (const Codec& codec : codecs) {
    for (const Way& w : ways) cases.push_back({std::string(codec.name) + "_" + w.name, codec, w.later});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, DecoderLaterChannel, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace oxe_decoder_later_channel_test
