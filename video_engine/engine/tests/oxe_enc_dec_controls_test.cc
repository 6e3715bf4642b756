// The encoder's codec parameters, runtime controls and statistics and the
// decoder's post-processing, output buffers, statistics and freeze
// accounting through the flat interface: the checks and in-place
// corrections of each record, the figures counted from frames that really
// went through an encoder and a decoder channel, the application's buffer
// receiving decoded pictures, and freezes measured on a virtual clock.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_picture_window.h"
#include "video_engine/video_coding/video_coding_impl.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace oxe_enc_dec_controls_test {
namespace {

using oxe_engine_testing::EngineFixture;
using oxe_engine_testing::StartTestDecoder;
using oxe_engine_testing::TestEncoderParams;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
// I420 size: a full luma plane of 320 * 192 = 61440 bytes and two quarter-size chroma planes of
// 15360 bytes, 92160 in total. Picture, the encoder input records and AppBuffer rely on this one
// figure, so a change of kW or kH carries through to them; both must stay even for the chroma
// planes to come out whole.
constexpr uint32_t kFrameBytes = kW * kH * 3 / 2;

// A moving pattern: a gradient that shifts with the frame number and a
// bright square that travels across.
std::vector<uint8_t> Picture(uint32_t n) {
  std::vector<uint8_t> p(kFrameBytes);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      // The square is 32 columns wide on rows 64 to 95 and its left edge moves 4 columns per
      // picture: columns 12 to 43 for n = 3. It does not wrap at the right border: for n = 79 it
      // starts at column 316 and just 4 columns of it are left in the picture.
      const bool square = x >= (n * 4) % kW && x < (n * 4) % kW + 32 && y >= 64 && y < 96;
      // The gradient stays within 16 to 215, so the square at 235 stands out wherever it is. No
      // luma value of the source is 0, which lets the merged-render test tell a picture from the
      // blank background.
      p[y * kW + x] = square ? 235 : static_cast<uint8_t>(16 + (x + y + n) % 200);
    }
  }
  for (uint32_t i = kW * kH; i < kFrameBytes; ++i) p[i] = static_cast<uint8_t>(128 + (i % 7));
  return p;
}

// Peak signal-to-noise ratio of the luma planes in dB. Both buffers must hold at least kW * kH
// bytes with no padding between rows; chroma is not compared. A mean squared error of about 65 per
// pixel gives 10 * log10(65025 / 65) = 30 dB, the limit the buffer test uses.
double LumaPsnr(const uint8_t* a, const uint8_t* b) {
  double sum = 0.0;
  for (uint32_t i = 0; i < kW * kH; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  // Identical planes would divide by zero, so they are reported as 99 dB. The product starts with
  // 255.0 and is therefore computed in double throughout.
  return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * kW * kH / sum);
}

// A self-contained copy of one sent frame. The time stamp and the frame type are kept beside the
// bytes because Feed hands them to the decoder unchanged; type 0 is what FiguresOf counts as a key
// frame.
struct EncodedFrame {
  std::vector<uint8_t> bytes;
  uint32_t rtp = 0;
  uint32_t type = 0;
};

// What the data callback received.
struct Sink {
  // Guards `frames`, which the data callback appends to while a test may be reading. `count` is
  // atomic so that the feeding loop can poll the progress without taking this lock.
  std::mutex lock;
  std::vector<EncodedFrame> frames;
  std::atomic<uint32_t> count{0};
};

// The data callback of the encoder tests; `user` is the address of a Sink passed as an integer, so
// the Sink has to live as long as the channel may call back. The bytes are copied, and the sink
// does not depend on the record's buffer once this returns.
void OnEncoded(uint64_t user, const EncodedDataCallbackRecord* record) {
  Sink* sink = reinterpret_cast<Sink*>(user);
  EncodedFrame frame;
  frame.bytes.assign(record->pData, record->pData + record->uiLength);
  frame.rtp = record->uiRtpTimeStamp;
  frame.type = record->uiFrameType;
  std::lock_guard<std::mutex> hold(sink->lock);
  sink->frames.push_back(std::move(frame));
  // Counted after the append and still under the lock: whoever reads a count of n and then takes
  // the lock finds at least n frames in the list.
  sink->count.fetch_add(1);
}

oxe_engine::VideoEngineImpl* Engine() { return oxe_engine::OxeEngineObject(); }

// An encoder handle is the address of the channel's record, so the id is read by a plain cast with
// no check. The handle must belong to an existing encoder; a decoder handle goes through
// ChannelIdOfDecoder, whose record is another type.
int32_t ChannelIdOfEncoder(OXE_V_HANDLE h) {
  return static_cast<oxe_engine::OxeEncoderChannel*>(h)->channel_id;
}
int32_t ChannelIdOfDecoder(OXE_V_HANDLE h) {
  return static_cast<oxe_engine::OxeDecoderChannel*>(h)->channel_id;
}

class EncDecControls : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }

  static OXE_V_ENC_PARAMS EncParams(int32_t type) {
    // The 96 at the end is the number StartedDecoder and Feed use as well. The three have to agree
    // for a decoder here to accept what this encoder sends.
    return TestEncoderParams(static_cast<uint32_t>(type), kW, kH, 600, 100, 96);
  }
  // Creates a channel and gives it parameters, but does not start it. The checks are EXPECT
  // because gtest's ASSERT macros need a function that returns void; after a failure the test goes
  // on with whatever handle it got.
  OXE_V_HANDLE ConfiguredEncoder(int32_t type) {
    OXE_V_HANDLE enc = nullptr;
    EXPECT_EQ(OXE_V_Encoder_Create(&enc), 0);
    OXE_V_ENC_PARAMS p = EncParams(type);
    EXPECT_EQ(OXE_V_Encoder_SetParams(enc, &p), 0);
    return enc;
  }
  // An H.264 encoder channel fed pictures through the raw-frame entry until
  // it sent `frames` of them; what it sent is in `sink`.
  OXE_V_HANDLE EncodeFrames(Sink* sink, uint32_t frames, OXE_V_ENC_STATISTICS* before = nullptr) {
    OXE_V_HANDLE enc = ConfiguredEncoder(OXE_V_ENCODER_H264_SW);
    // The callback is set before the start, so the first frame sent, which a decoder needs to
    // begin with, cannot be missed.
    EXPECT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(sink), &OnEncoded), 0);
    EXPECT_EQ(OXE_V_Encoder_Start(enc), 0);
    // The statistics are read between the start and the first picture: before the start the call
    // is refused with OXE_V_ERR_NOT_STARTED, and after the first picture the frame count might no
    // longer be 0.
    if (before != nullptr) {
      EXPECT_EQ(OXE_V_Encoder_GetStatistics(enc, 1, before), 0);
    }
    // The encoder keeps to its frame rate on the process clock (real time
    // here) and drops what comes faster: pictures are offered until enough
    // were sent (bounded far above any real delay).
    uint32_t n = 0;
    // One new picture is offered per poll. `n` counts pictures offered, not sent, so after a
    // dropped picture the index of a frame in the sink no longer equals the number given to
    // Picture. The sink may also end up with more than `frames` entries.
    EXPECT_TRUE(rtc_testing::WaitUntil([&] {
      std::vector<uint8_t> picture = Picture(n++);
      OXE_V_ENC_INPUT_FRAME in{100, kW, kH, picture.data(), kFrameBytes};
      EXPECT_EQ(OXE_V_Encoder_InputData(enc, &in), 0) << n;
      return sink->count.load() >= frames;
    }));
    return enc;
  }
  // What an H.264 encoder channel sent of its first `frames` pictures, once
  // it stopped (`sink` outlives the channel's last call).
  std::vector<EncodedFrame> EncodeAndStop(Sink* sink, uint32_t frames) {
    // The channel is stopped before the list is copied, and the copy is made under the sink's
    // lock. The result can be longer than `frames`, so callers index the first few entries and do
    // not rely on the exact size.
    OXE_V_HANDLE enc = EncodeFrames(sink, frames);
    EXPECT_EQ(OXE_V_Encoder_Stop(enc), 0);
    std::lock_guard<std::mutex> hold(sink->lock);
    return sink->frames;
  }
  static OXE_V_HANDLE StartedDecoder() {
    OXE_V_HANDLE dec = nullptr;
    EXPECT_EQ(OXE_V_Decoder_Create(&dec), 0);
    EXPECT_EQ(StartTestDecoder(dec, 96), 0);
    return dec;
  }
  static int32_t Feed(OXE_V_HANDLE dec, const EncodedFrame& frame) {
    OXE_V_DEC_INPUT_FRAME in;
    // Clearing the record first gives the fields not set below a defined value of 0. The
    // const_cast is needed because the input record takes a non-const pointer even though the
    // frame is passed here as const.
    memset(&in, 0, sizeof(in));
    in.pcData = const_cast<uint8_t*>(frame.bytes.data());
    in.uiLength = static_cast<uint32_t>(frame.bytes.size());
    in.uiTimeStamp = frame.rtp;
    in.ucFrameFlag = 96;
    in.uiFrameType = frame.type;
    return OXE_V_Decoder_InputData(dec, &in);
  }
};

TEST_F(EncDecControls, H264RecordsAreCheckedCorrectedAndStored) {
  OXE_V_HANDLE enc = ConfiguredEncoder(OXE_V_ENCODER_H264_SW);
  OXE_V_H264_PARAMS defaults;
  // Filled with 0xff so that the values expected below must have been written by the call: an
  // untouched uiPeakRatio would read 4294967295, not 2.
  memset(&defaults, 0xff, sizeof(defaults));
  ASSERT_EQ(OXE_V_Encoder_GetH264Params(enc, &defaults), 0);
  EXPECT_EQ(defaults.eProfile, OXE_V_H264_BP) << "defaults without a record";
  EXPECT_EQ(defaults.uiPeakRatio, 2u);
  EXPECT_EQ(defaults.iShortTermRefFrmCnt, 1);

  // A record that is accepted as it stands. Each case starts from a fresh copy and changes just
  // the fields it is about, so a refusal can be put down to those fields.
  auto base = [] {
    OXE_V_H264_PARAMS h;
    memset(&h, 0, sizeof(h));
    h.eProfile = OXE_V_H264_HP;
    h.uiPeakRatio = 3;
    h.uiSliceBytes = 1200;
    return h;
  };
  // The order of the rows matters: the row with 100 slice bytes is the last one accepted and two
  // refused rows follow it. Reading back 100 afterwards therefore shows that a refused record does
  // not replace the stored one. A new accepted row at the end would change that expectation.
  struct Case {
    const char* name;
    OXE_V_H264_PARAMS h;
    int32_t want;
  } cases[] = {
      {"high profile, four long-term refs asked", [&] { auto h = base(); h.iLongTermRefFrmCnt = 4;
         h.iLongTermRefFrmInterval = 30; return h; }(), 0},
      {"scale-P 4", [&] { auto h = base(); h.uiScalePNum = 4; return h; }(), OXE_V_ERR_BAD_PARAM},
      {"peak ratio 0", [&] { auto h = base(); h.uiPeakRatio = 0; return h; }(), OXE_V_ERR_BAD_PARAM},
      {"slice bytes 99", [&] { auto h = base(); h.uiSliceBytes = 99; return h; }(),
       OXE_V_ERR_BAD_PARAM},
      {"slice bytes 100", [&] { auto h = base(); h.uiSliceBytes = 100; return h; }(), 0},
      {"profile 88", [&] { auto h = base(); h.eProfile = 88; return h; }(), OXE_V_ERR_BAD_PARAM},
      {"empty frames with scale-P", [&] { auto h = base(); h.bEnableEmptyFrame = 5;
         h.uiScalePNum = 1; return h; }(), OXE_V_ERR_BAD_PARAM},
  };
  for (Case& c : cases) {
    // The call gets the address of the row itself, since it corrects the record in place. The
    // checks that follow run for refused rows too: the row with bEnableEmptyFrame = 5 is answered
    // with an error and must still come back with the switch at 0 or 1.
    EXPECT_EQ(OXE_V_Encoder_SetH264Params(enc, &c.h), c.want) << c.name;
    // The reference structure is always the encoder's own.
    EXPECT_EQ(c.h.iShortTermRefFrmCnt, 1) << c.name;
    EXPECT_EQ(c.h.iLongTermRefFrmCnt, 0) << c.name;
    EXPECT_EQ(c.h.iLongTermRefFrmInterval, 0) << c.name;
    EXPECT_LE(c.h.bEnableEmptyFrame, 1u) << c.name;
  }
  OXE_V_H264_PARAMS stored;
  ASSERT_EQ(OXE_V_Encoder_GetH264Params(enc, &stored), 0);
  EXPECT_EQ(stored.uiSliceBytes, 100u) << "the last accepted record, not a refused one";
  EXPECT_EQ(stored.eProfile, OXE_V_H264_HP);
  // The first row asked for four long-term references and was accepted; neither that request nor a
  // later one may show up in what is stored.
  EXPECT_EQ(stored.iLongTermRefFrmCnt, 0);

  // The empty-frame switch of an accepted record reaches the channel's
  // coding module.
  auto media_opt_mode = [&] {
    // The scoped object lives for one call of the lambda, so the channel manager is not held while
    // the test calls the interface again. A missing encoder gives -1, which cannot be mistaken for
    // mode 0 or 1.
    oxe_engine::ViEChannelManagerScoped scoped(*Engine()->channel_manager());
    oxe_engine::ViEEncoder* encoder = scoped.Encoder(ChannelIdOfEncoder(enc));
    return encoder == nullptr ? -1
                              : static_cast<oxe_engine::VideoCodingModuleImpl*>(encoder->Vcm())
                                    ->MediaOpt()
                                    .MediaOptMode();
  };
  EXPECT_EQ(media_opt_mode(), 0);
  OXE_V_H264_PARAMS empty_frames = base();
  empty_frames.bEnableEmptyFrame = 1;
  ASSERT_EQ(OXE_V_Encoder_SetH264Params(enc, &empty_frames), 0);
  EXPECT_EQ(media_opt_mode(), 1);

  OXE_V_H265_PARAMS h265;
  memset(&h265, 0, sizeof(h265));
  // The figures lie inside the limits that the H.265 test probes, so the refusal has to come from
  // the codec type of the channel and not from a value in the record.
  h265.uiPeakRatio = 5, h265.uiWppThreadNum = 1, h265.eQualityLevel = 4, h265.iTemporallayerNum = 1;
  EXPECT_EQ(OXE_V_Encoder_SetH265Params(enc, &h265), OXE_V_ERR_BAD_PARAM)
      << "H.265 record on an H.264 channel";

  OXE_V_HANDLE unconfigured = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&unconfigured), 0);
  OXE_V_H264_PARAMS h = base();
  EXPECT_NE(OXE_V_Encoder_SetH264Params(unconfigured, &h), 0) << "no codec to apply it to";
}

TEST_F(EncDecControls, H265RecordsAreCheckedAndNormalised) {
  OXE_V_HANDLE enc = ConfiguredEncoder(OXE_V_ENCODER_H265_SCC_SW);
  // The accepted starting point for the rows below. They step just outside its limits: a peak
  // ratio of 1 or 11, 0 or 5 WPP threads, quality level 2 and 4 temporal layers are refused.
  auto base = [] {
    OXE_V_H265_PARAMS h;
    memset(&h, 0, sizeof(h));
    h.uiPeakRatio = 5;
    h.uiWppThreadNum = 2;
    h.eQualityLevel = 3;
    h.iTemporallayerNum = 2;
    return h;
  };
  struct Case {
    const char* name;
    OXE_V_H265_PARAMS h;
    int32_t want;
  } cases[] = {
      {"peak ratio 1", [&] { auto h = base(); h.uiPeakRatio = 1; return h; }(), OXE_V_ERR_BAD_PARAM},
      {"peak ratio 11", [&] { auto h = base(); h.uiPeakRatio = 11; return h; }(), OXE_V_ERR_BAD_PARAM},
      {"no WPP thread", [&] { auto h = base(); h.uiWppThreadNum = 0; return h; }(),
       OXE_V_ERR_BAD_PARAM},
      {"five WPP threads", [&] { auto h = base(); h.uiWppThreadNum = 5; return h; }(),
       OXE_V_ERR_BAD_PARAM},
      {"quality level 2", [&] { auto h = base(); h.eQualityLevel = 2; return h; }(),
       OXE_V_ERR_BAD_PARAM},
      {"four temporal layers", [&] { auto h = base(); h.iTemporallayerNum = 4; return h; }(),
       OXE_V_ERR_BAD_PARAM},
      {"switches given as 7 and adaptive LTR without a count", [&] { auto h = base();
         // Switches of 7 and 9 are not refused but brought to 1. With adaptive LTR on, a
         // maxLTRFrameNum of -2 is not usable as a count and is replaced by 3.
         h.bTransformSkipOn = 7; h.enableAdaptiveLTR = 7; h.maxLTRFrameNum = -2; h.enableSAO = 9;
         return h; }(), 0},
  };
  for (Case& c : cases) EXPECT_EQ(OXE_V_Encoder_SetH265Params(enc, &c.h), c.want) << c.name;
  // Index 6 is the seventh row, the one accepted record, as the loop above left it after the
  // in-place corrections. A row inserted before it shifts the index.
  const OXE_V_H265_PARAMS& last = cases[6].h;
  EXPECT_EQ(last.bTransformSkipOn, 1u);
  EXPECT_EQ(last.enableAdaptiveLTR, 1u);
  EXPECT_EQ(last.enableSAO, 1u);
  EXPECT_EQ(last.maxLTRFrameNum, 3);
  // The stored record has to hold the corrected values and not those the application passed: 3 for
  // the LTR count where -2 was given, and the 2 WPP threads of the base record.
  OXE_V_H265_PARAMS stored;
  ASSERT_EQ(OXE_V_Encoder_GetH265Params(enc, &stored), 0);
  EXPECT_EQ(stored.uiWppThreadNum, 2u);
  EXPECT_EQ(stored.maxLTRFrameNum, 3);
  OXE_V_H264_PARAMS h264;
  EXPECT_EQ(OXE_V_Encoder_GetH264Params(enc, &h264), OXE_V_ERR_BAD_PARAM) << "not an H.264 channel";
}

TEST_F(EncDecControls, QualityModeRangesReachTheArsRecord) {
  OXE_V_HANDLE enc = ConfiguredEncoder(OXE_V_ENCODER_H264_SW);
  // Builds a record whose ranges rise by 1 per level, so that each level can be recognised later:
  // with min 100 and max 700, level 10 has 110 and 710. The ranges of the whole array are filled,
  // whatever `levels` says.
  auto ranges = [](uint16_t levels, uint16_t min, uint16_t max) {
    OXE_V_QM_PARAMS q;
    memset(&q, 0, sizeof(q));
    q.uiResolutionLevel = levels;
    for (uint32_t i = 0; i < OXE_V_MAX_RESOLUTION_LEVEL; ++i) {
      q.qmRateArch[i].uiMinQmRate = static_cast<uint16_t>(min + i);
      q.qmRateArch[i].uiMaxQmRate = static_cast<uint16_t>(max + i);
    }
    return q;
  };
  // For the row with a minimum of 11, just level 0 is at 11, as level 1 already has 12. The row
  // with three levels must stay last, because the ARS record read after the loop is expected to
  // hold its ranges.
  struct Case {
    const char* name;
    tBOOL enable;
    OXE_V_QM_PARAMS q;
    int32_t want;
  } cases[] = {
      {"disabled: nothing is checked", 0, ranges(0, 0, 0), 0},
      {"level 0", 1, ranges(0, 100, 200), OXE_V_ERR_BAD_PARAM},
      {"level 12", 1, ranges(12, 100, 200), OXE_V_ERR_BAD_PARAM},
      {"minimum above maximum", 1, ranges(2, 300, 200), OXE_V_ERR_BAD_PARAM},
      {"minimum 11 kbit/s", 1, ranges(2, 11, 200), OXE_V_ERR_BAD_PARAM},
      {"maximum 8001 kbit/s", 1, ranges(1, 100, 8001), OXE_V_ERR_BAD_PARAM},
      {"three levels", 1, ranges(3, 100, 700), 0},
  };
  for (Case& c : cases) {
    EXPECT_EQ(OXE_V_Encoder_SetQulityModeParams(enc, c.enable, &c.q), c.want) << c.name;
  }
  oxe_engine::ArsParamRecord ars;
  ASSERT_EQ(oxe_engine::OxeBase()->GetArsParam(ChannelIdOfEncoder(enc), &ars), 0);
  EXPECT_EQ(ars.qualityMode, 1u);
  // Every level's range is taken, also those above the level count.
  EXPECT_EQ(ars.levels[0][4], 100u);
  EXPECT_EQ(ars.levels[0][5], 700u);
  EXPECT_EQ(ars.levels[10][4], 110u);
  EXPECT_EQ(ars.levels[10][5], 710u);
  // The width comes from the earlier SetParams call; setting the ranges must update the ARS record
  // and not rebuild it from scratch.
  EXPECT_EQ(ars.width, kW) << "the rest of the record is kept";
}

TEST_F(EncDecControls, RefusalsBeforeTheChannelIsTouched) {
  OXE_V_HANDLE unconfigured = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&unconfigured), 0);
  OXE_V_HANDLE enc = ConfiguredEncoder(OXE_V_ENCODER_H264_SW);
  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  // A handle that was valid once. Calls with it must answer OXE_V_ERR_BAD_HANDLE, so the interface
  // has to recognise a handle as gone without relying on the record it pointed to.
  OXE_V_HANDLE gone = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&gone), 0);
  ASSERT_EQ(OXE_V_Encoder_Delete(gone), 0);
  OXE_V_ENC_STATISTICS es;
  OxeDecChrStatistics ds;
  OXE_V_BITRATE_PARAMS rates{300, 400};
  // The calls run while this table is being built, in the order of the rows, as a braced list is
  // evaluated from left to right; the loop afterwards just compares. Neither `enc` nor `dec` is
  // started, which the two statistics rows depend on.
  struct Case {
    const char* name;
    int32_t got;
    int32_t want;
  } cases[] = {
      {"H.264 record null", OXE_V_Encoder_SetH264Params(enc, nullptr), OXE_V_ERR_BAD_PARAM},
      {"H.265 record null", OXE_V_Encoder_SetH265Params(enc, nullptr), OXE_V_ERR_BAD_PARAM},
      {"quality record null", OXE_V_Encoder_SetQulityModeParams(enc, 1, nullptr),
       OXE_V_ERR_BAD_PARAM},
      {"CHR record null", OXE_V_Encoder_SetChrParams(enc, nullptr), OXE_V_ERR_BAD_PARAM},
      {"statistics kind 4", OXE_V_Encoder_GetStatistics(enc, 4, &es), OXE_V_ERR_BAD_PARAM},
      {"encoder statistics before start", OXE_V_Encoder_GetStatistics(enc, 0, &es),
       OXE_V_ERR_NOT_STARTED},
      {"bit-rate pair null", OXE_V_Encoder_SetBitrate_Ext(enc, nullptr), OXE_V_ERR_BAD_PARAM},
      {"bit rate before parameters", OXE_V_Encoder_SetBitrate_Ext(unconfigured, &rates),
       OXE_V_ERR_FAILED},
      {"bit rate configured", OXE_V_Encoder_SetBitrate_Ext(enc, &rates), 0},
      {"LTR feedback on a deleted channel", OXE_V_Encoder_SetLtrfInfo(gone, 1, 1),
       OXE_V_ERR_BAD_HANDLE},
      {"LTR feedback", OXE_V_Encoder_SetLtrfInfo(enc, (uint64_t{80} << 32) | 9000, 1), 0},
      {"post-processing record null", OXE_V_Decoder_SetPostProcessParams(dec, nullptr),
       OXE_V_ERR_BAD_PARAM},
      {"decoder statistics kind 4", OXE_V_Decoder_GetStatistics(dec, 4, &ds), OXE_V_ERR_BAD_PARAM},
      {"decoder statistics before start", OXE_V_Decoder_GetStatistics(dec, 0, &ds),
       OXE_V_ERR_NOT_STARTED},
      {"no buffer callback to remove", OXE_V_Decoder_SetBufPtrCallback(dec, 1, nullptr), 0},
      {"freeze accounting on a deleted handle", OXE_V_Decoder_EnableCaculateFreezeTime(gone, 1),
       OXE_V_ERR_BAD_HANDLE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  OXE_V_ENC_CHR_PARAMS chr{3000, 500};
  EXPECT_EQ(OXE_V_Encoder_SetChrParams(enc, &chr), 0);
  OXE_V_POST_PROCESS_PARAMS post;
  memset(&post, 0, sizeof(post));
  post.bSharpness = 1, post.bDering = 1, post.vqaInterval = 5;
  EXPECT_EQ(OXE_V_Decoder_SetPostProcessParams(dec, &post), 0);
  // The record's fields are read directly through the handle to show that the accepted settings
  // arrived in the channel, not merely that the call answered 0.
  EXPECT_EQ(static_cast<oxe_engine::OxeDecoderChannel*>(dec)->dering, 1u);
  EXPECT_EQ(static_cast<oxe_engine::OxeDecoderChannel*>(dec)->vqa_interval, 5u);
}

TEST_F(EncDecControls, EngineSettingsAtRunTime) {
  EXPECT_EQ(OXE_V_Engine_SetParams(nullptr), OXE_V_ERR_BAD_PARAM);
  // A copy of the fixture's own parameters, so that the log directory is the one thing wrong with
  // the first call. The copy is reset from params_ before the next one.
  OXE_V_INIT_PARAMS p = params_;
  snprintf(p.szLogDirectory, sizeof(p.szLogDirectory), "%s/missing", dir_.c_str());
  EXPECT_EQ(OXE_V_Engine_SetParams(&p), OXE_V_ERR_BAD_PARAM) << "a directory that does not exist";
  p = params_;
  EXPECT_EQ(OXE_V_Engine_SetParams(&p), 0);
  // The same directory given again is accepted, and the API log shows that it was recognised as
  // unchanged.
  EXPECT_TRUE(ApiLogHas("isSameDirectory"));
  p.eLogLevel = 7;
  p.uiLogSize = 1u << 20;
  EXPECT_EQ(OXE_V_Engine_SetParams(&p), 0);
  EXPECT_EQ(oxe_engine::OxeSettings().log_level, 3u) << "level 7 is taken as 3";

  // These are static because `store` must convert to a plain function pointer, which a lambda with
  // captures cannot do. They are atomic, so the callback may run on another thread.
  static std::atomic<uint32_t> asked{0};
  static std::atomic<void*> seen_user{nullptr};
  auto store = [](void* user, uint32_t* request) -> int32_t {
    seen_user.store(user);
    asked.store(*request);
    return 0;
  };
  int cookie = 0;
  ASSERT_EQ(OXE_V_Engine_SetStorageCallback(&cookie, store), 0);
  void* user = nullptr;
  oxe_engine::ViEEventFn fn = nullptr;
  // Fetches the function the engine itself would call, so the test can make the engine's call
  // without an event to cause it. Just the two ends are checked: the request value 42 and the
  // application's own `cookie` must arrive in `store`.
  oxe_engine::GetStorageCallback(&user, &fn);
  ASSERT_NE(fn, nullptr);
  uint32_t request = 42;
  fn(user, 0, &request);
  EXPECT_EQ(asked.load(), 42u) << "the engine's call reaches the application's function";
  EXPECT_EQ(seen_user.load(), &cookie);
  ASSERT_EQ(OXE_V_Engine_SetStorageCallback(nullptr, nullptr), 0);
  oxe_engine::GetStorageCallback(&user, &fn);
  EXPECT_EQ(fn, nullptr);

  while (oxe_engine::OxeEngineInitialized()) ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  // The same record was accepted a moment ago, so the refusal is due to the engine having ended.
  // The loop before it calls Exit until the engine reports that it is no longer initialised, since
  // one call need not be the last.
  EXPECT_EQ(OXE_V_Engine_SetParams(&p), OXE_V_ERR_NOT_INITED);
  EXPECT_EQ(OXE_V_Engine_SetStorageCallback(&cookie, store), OXE_V_ERR_NOT_INITED);
}

// What one channel sent, from its own sink.
struct SentFigures {
  uint32_t frames = 0;
  uint32_t keys = 0;
  uint64_t bytes = 0;
};

// Recounts from the sink what the channel's statistics claim to have counted. It takes the sink's
// lock itself, so a caller must not already hold that lock: std::mutex is not recursive.
SentFigures FiguresOf(Sink* sink) {
  std::lock_guard<std::mutex> hold(sink->lock);
  SentFigures f;
  for (const EncodedFrame& frame : sink->frames) {
    ++f.frames;
    f.keys += frame.type == 0 ? 1 : 0;
    f.bytes += frame.bytes.size();
  }
  return f;
}

TEST_F(EncDecControls, StatisticsCountTheFramesThatWentThrough) {
  // Moves only when the test says so; the engine's threads read it.
  platform::os::ManualClock clock(int64_t{1000000} * 1000);
  // Set before the decoders exist, so their freeze accounting sees just the time the test lets
  // pass. The encoders below still run on real time. The clock is a local of this test and has to
  // be taken out again before it goes out of scope.
  Engine()->channel_manager()->SetReceiveClock(&clock);
  Sink sink;
  OXE_V_ENC_STATISTICS before;
  OXE_V_HANDLE enc = EncodeFrames(&sink, 12, &before);
  EXPECT_EQ(before.auiValue[OXE_V_ENC_STAT_ENCODED_FRAMES], 0u) << "a new channel counts from 0";
  // A second channel sends too: each channel reports its own frames, not
  // the sum of the encoders of the process.
  Sink other_sink;
  OXE_V_HANDLE other = EncodeFrames(&other_sink, 3);
  const struct {
    const char* name;
    OXE_V_HANDLE handle;
    Sink* sink;
  } channels[] = {{"first channel", enc, &sink}, {"second channel", other, &other_sink}};
  for (const auto& c : channels) {
    // A picture still queued when the feeding stopped may yet come out:
    // the figures are read once the channel's counters and its sink agree.
    OXE_V_ENC_STATISTICS es;
    SentFigures sent;
    // Both sides are read again in each round. A frame that arrives between the two reads makes
    // them differ and costs one more round; on success `es` and `sent` describe the same moment,
    // and the checks below use that pair.
    EXPECT_TRUE(rtc_testing::WaitUntil([&] {
      EXPECT_EQ(OXE_V_Encoder_GetStatistics(c.handle, 1, &es), 0) << c.name;
      sent = FiguresOf(c.sink);
      return es.auiValue[OXE_V_ENC_STAT_ENCODED_FRAMES] == sent.frames;
    })) << c.name;
    EXPECT_EQ(es.auiValue[OXE_V_ENC_STAT_ENCODED_FRAMES], sent.frames) << c.name;
    EXPECT_EQ(es.auiValue[OXE_V_ENC_STAT_KEY_FRAMES], sent.keys) << c.name;
    // The byte count is split over two 32-bit words. The high word is widened before the shift, as
    // shifting a 32-bit value by 32 is undefined; a high word of 1 and a low word of 5 give
    // 4294967301.
    const uint64_t bytes = es.auiValue[OXE_V_ENC_STAT_BYTES_LOW] |
                           static_cast<uint64_t>(es.auiValue[OXE_V_ENC_STAT_BYTES_HIGH]) << 32;
    EXPECT_EQ(bytes, sent.bytes) << c.name;
    EXPECT_GE(sent.keys, 1u) << c.name;
    EXPECT_EQ(es.auiValue[OXE_V_ENC_STAT_WIDTH], kW) << c.name;
    EXPECT_EQ(es.auiValue[OXE_V_ENC_STAT_HEIGHT], kH) << c.name;
    EXPECT_EQ(es.auiValue[OXE_V_ENC_STAT_PROTOCOL], 1u) << c.name;
  }
  ASSERT_EQ(OXE_V_Encoder_Delete(other), 0);
  std::vector<EncodedFrame> frames;
  {
    std::lock_guard<std::mutex> hold(sink.lock);
    frames = sink.frames;
  }
  // Called after the block above has released the sink's lock, because FiguresOf takes it again.
  const uint32_t keys = FiguresOf(&sink).keys;

  OXE_V_HANDLE dec = StartedDecoder();
  ASSERT_EQ(OXE_V_Decoder_EnableCaculateFreezeTime(dec, 1), 0);
  for (size_t i = 0; i < frames.size(); ++i) {
    // The ordinary gap between frames is 33 ms and must count as no freeze. At the middle frame,
    // index 6 of 12, the two advances add up to 733 ms before the frame is fed.
    clock.AdvanceMs(33);
    // One pause of 700 ms in the middle: a "middle" freeze.
    if (i == frames.size() / 2) clock.AdvanceMs(700);
    ASSERT_EQ(Feed(dec, frames[i]), 0) << i;
  }
  OxeDecChrStatistics ds;
  // Read straight after the last Feed with no wait: the test relies on a frame having been decoded
  // and counted by the time the input call returns.
  ASSERT_EQ(OXE_V_Decoder_GetStatistics(dec, 0, &ds), 0);
  EXPECT_EQ(ds.uiMaxWidth, 1280u);
  EXPECT_EQ(ds.uiDecodedWidth, kW);
  EXPECT_EQ(ds.uiDecodedHeight, kH);
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_DECODED_FRAMES], frames.size());
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_KEY_FRAMES], keys);
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_DECODE_ERRORS], 0u);
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_MIDDLE_FREEZES], 1u);
  // The figure is the whole gap of 33 + 700 ms and not just the part beyond a normal frame
  // interval. The little and long counters must stay at 0, so one pause is counted in a single
  // class.
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_MIDDLE_FREEZE_MS], 733u);
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_LITTLE_FREEZES], 0u);
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_LONG_FREEZES], 0u);

  // Without freeze accounting the same pause counts nothing.
  OXE_V_HANDLE quiet = StartedDecoder();
  for (size_t i = 0; i < frames.size(); ++i) {
    // One advance of 733 ms stands for the 33 + 700 above, so both decoders meet the same gaps and
    // differ just in whether EnableCaculateFreezeTime was called.
    clock.AdvanceMs(i == frames.size() / 2 ? 733 : 33);
    ASSERT_EQ(Feed(quiet, frames[i]), 0) << i;
  }
  ASSERT_EQ(OXE_V_Decoder_GetStatistics(quiet, 0, &ds), 0);
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_DECODED_FRAMES], frames.size());
  EXPECT_EQ(ds.auiRest[OXE_V_DEC_STAT_MIDDLE_FREEZES], 0u);
  ASSERT_EQ(OXE_V_Decoder_Delete(dec), 0);
  ASSERT_EQ(OXE_V_Decoder_Delete(quiet), 0);
  // The decoders that were given this clock's time are deleted first, then the manager lets go of
  // the clock, and last the clock itself ends with the test.
  Engine()->channel_manager()->SetReceiveClock(nullptr);
}

// The application's buffer for decoded pictures.
struct AppBuffer {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kFrameBytes);
  std::atomic<uint32_t> asked{0};
  std::atomic<uint32_t> last_size{0};
};

// The request begins with the size needed as a 32-bit word. A picture larger than the buffer is
// answered with null, so the application's memory is not handed out for more than it can hold. The
// size is stored before the call is counted.
void* GiveBuffer(uint64_t user, void* request) {
  AppBuffer* app = reinterpret_cast<AppBuffer*>(user);
  const uint32_t size = *static_cast<uint32_t*>(request);
  app->last_size.store(size);
  app->asked.fetch_add(1);
  return size <= app->bytes.size() ? app->bytes.data() : nullptr;
}

// A decoded-picture hook: where each picture was handed over.
class PictureHook : public oxe_engine::DataHook {
 public:
  // Keeps the address of the picture and not its contents. The addresses are good for comparing
  // which buffer was used; they must not be read through later, as the buffer may have been reused
  // or freed.
  void OutputHookData(oxe_engine::DataHookFrame& frame) override {
    std::lock_guard<std::mutex> hold(lock_);
    data_.push_back(frame.data);
    lengths_.push_back(frame.length);
  }
  // Returns a copy made under the lock, so a test can poll it while decoder threads go on adding
  // pictures.
  std::vector<uint8_t*> Data() {
    std::lock_guard<std::mutex> hold(lock_);
    return data_;
  }

 private:
  std::mutex lock_;
  std::vector<uint8_t*> data_;
  std::vector<uint32_t> lengths_;
};

TEST_F(EncDecControls, BufferCallbackReceivesDecodedPictures) {
  Sink sink;
  const std::vector<EncodedFrame> frames = EncodeAndStop(&sink, 2);
  OXE_V_HANDLE dec = StartedDecoder();
  PictureHook hook;
  {
    // The block ends the hold on the channel manager before the first frame is fed. The same
    // pattern is used again where the hook is taken off.
    oxe_engine::ViEChannelManagerScoped scoped(*Engine()->channel_manager());
    ASSERT_EQ(scoped.Channel(ChannelIdOfDecoder(dec))->RegisterDecodedDataHook(&hook), 0);
  }
  AppBuffer app;
  // From here on the decoder asks GiveBuffer where to put a picture. `app` is passed as an integer
  // and must outlive the registration, which at the end of the test lasts until the decoder is
  // deleted.
  ASSERT_EQ(OXE_V_Decoder_SetBufPtrCallback(dec, reinterpret_cast<uint64_t>(&app), &GiveBuffer),
            0);
  ASSERT_EQ(Feed(dec, frames[0]), 0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return hook.Data().size() >= 1; }));
  EXPECT_EQ(app.last_size.load(), kFrameBytes);
  EXPECT_EQ(hook.Data()[0], app.bytes.data()) << "the hook saw the application's buffer";
  // The comparison is with Picture(0), so it relies on the first picture offered also being the
  // first one sent. Coding is lossy, hence a limit of 30 dB and not equal bytes.
  const std::vector<uint8_t> first = Picture(0);
  EXPECT_GT(LumaPsnr(app.bytes.data(), first.data()), 30.0) << "it holds the decoded picture";

  ASSERT_EQ(OXE_V_Decoder_SetBufPtrCallback(dec, 0, nullptr), 0);
  // The number is noted after the removal and compared again once the next picture has come
  // through, so it does not matter how often the buffer was asked for during the first picture.
  const uint32_t asked = app.asked.load();
  ASSERT_EQ(Feed(dec, frames[1]), 0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return hook.Data().size() >= 2; }));
  EXPECT_EQ(app.asked.load(), asked) << "a removed callback is not asked again";
  EXPECT_NE(hook.Data()[1], app.bytes.data());
  {
    oxe_engine::ViEChannelManagerScoped scoped(*Engine()->channel_manager());
    // The hook is a local object, so it is taken off the channel before the test ends and before
    // the decoder is deleted.
    scoped.Channel(ChannelIdOfDecoder(dec))->DeregisterDecodedDataHook();
  }
  // A callback left registered is released by the channel's deletion.
  ASSERT_EQ(OXE_V_Decoder_SetBufPtrCallback(dec, reinterpret_cast<uint64_t>(&app), &GiveBuffer),
            0);
  ASSERT_EQ(OXE_V_Decoder_Delete(dec), 0);
}

// What an application's decoder data hook saw.
struct HookLog {
  std::mutex lock;
  std::vector<oxe_engine::ViEHookRecord> records;
  std::vector<uint64_t> kinds;
  std::atomic<uint32_t> count{0};
};

// The record is copied by value, so its size and format remain valid after the call; its data
// pointer is just an address by then. The count is raised last, so a test that sees it and then
// takes the lock finds the record in the list.
int32_t LogHook(uint64_t user, uint64_t kind, void* data) {
  HookLog* log = reinterpret_cast<HookLog*>(user);
  std::lock_guard<std::mutex> hold(log->lock);
  log->records.push_back(*static_cast<const oxe_engine::ViEHookRecord*>(data));
  log->kinds.push_back(kind);
  log->count.fetch_add(1);
  return 0;
}

// The interface's decoded-picture hooks reach the application: every
// picture the decoder puts out, as an I420 record of its size; a second
// registration takes over in place, a null one stops the calls, and one
// left registered goes with the channel.
TEST_F(EncDecControls, DecoderOutputHookSeesEveryDecodedPicture) {
  Sink sink;
  const std::vector<EncodedFrame> frames = EncodeAndStop(&sink, 4);
  OXE_V_HANDLE dec = StartedDecoder();
  HookLog first;
  HookLog second;
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(dec, reinterpret_cast<uint64_t>(&first),
                                      OXE_V_HOOK_DECODER_OUTPUT, &LogHook),
            0);
  ASSERT_EQ(Feed(dec, frames[0]), 0);
  ASSERT_EQ(Feed(dec, frames[1]), 0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return first.count.load() >= 2; }));
  {
    std::lock_guard<std::mutex> hold(first.lock);
    for (size_t i = 0; i < first.records.size(); ++i) {
      const oxe_engine::ViEHookRecord& r = first.records[i];
      EXPECT_EQ(first.kinds[i], OXE_V_HOOK_DECODER_OUTPUT) << "the hook id as the kind word";
      EXPECT_EQ(r.format, oxe_engine::kHookFormatI420) << "picture " << i;
      EXPECT_EQ(static_cast<uint32_t>(r.width), kW) << "picture " << i;
      EXPECT_EQ(static_cast<uint32_t>(r.height), kH) << "picture " << i;
      EXPECT_NE(r.data, nullptr) << "picture " << i;
      // The length may exceed the 92160 bytes of the bare picture, so just the lower bound is
      // checked.
      EXPECT_GE(r.length, kFrameBytes) << "picture " << i;
    }
  }

  ASSERT_EQ(OXE_V_DFX_SetHookCallback(dec, reinterpret_cast<uint64_t>(&second),
                                      OXE_V_HOOK_DECODER_OUTPUT, &LogHook),
            0);
  // Taken after the second registration returned. The slot was not cleared in between, so this
  // covers replacing a function that is still registered.
  const uint32_t seen_by_first = first.count.load();
  ASSERT_EQ(Feed(dec, frames[2]), 0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return second.count.load() >= 1; }));
  EXPECT_EQ(first.count.load(), seen_by_first) << "the replaced function is not called again";

  // Removing twice must succeed both times: clearing a slot that is already empty is not an error.
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(dec, 0, OXE_V_HOOK_DECODER_OUTPUT, nullptr), 0);
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(dec, 0, OXE_V_HOOK_DECODER_OUTPUT, nullptr), 0)
      << "removing an empty slot";
  // The decoder's own picture hook tells when the last picture went by.
  PictureHook done;
  {
    // That a removed hook stays silent cannot be waited for. A second, independent hook gives a
    // positive sign that the fourth picture came through, and after it the count of `second` can
    // be checked: it must still be 1, from the third picture.
    oxe_engine::ViEChannelManagerScoped scoped(*Engine()->channel_manager());
    ASSERT_EQ(scoped.Channel(ChannelIdOfDecoder(dec))->RegisterDecodedDataI420Hook(&done), 0);
  }
  ASSERT_EQ(Feed(dec, frames[3]), 0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return done.Data().size() >= 1; }));
  EXPECT_EQ(second.count.load(), 1u) << "a removed hook is not called";
  {
    oxe_engine::ViEChannelManagerScoped scoped(*Engine()->channel_manager());
    // `done` is a local object, so it is taken off the channel before the decoder goes on to be
    // deleted.
    scoped.Channel(ChannelIdOfDecoder(dec))->DeregisterDecodedDataI420Hook();
  }

  EXPECT_EQ(OXE_V_DFX_SetHookCallback(dec, 1, 9, &LogHook), OXE_V_ERR_BAD_HANDLE)
      << "a render hook id on a decoder";
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(dec, reinterpret_cast<uint64_t>(&first),
                                      OXE_V_HOOK_DECODER_OUTPUT_I420, &LogHook),
            0);
  ASSERT_EQ(OXE_V_Decoder_Delete(dec), 0) << "a hook left registered goes with the channel";
}

// The data callback asks for a key frame while another thread ends the
// engine (which holds the engine lock while it waits for the callback to
// return); both must finish.
struct KeyFrameAsker {
  std::atomic<OXE_V_HANDLE> encoder{nullptr};
  std::atomic<uint32_t> calls{0};
  std::atomic<bool> exiting{false};
};

// The result is ignored on purpose: once the engine is ending, the request may be refused, and the
// test is about the call returning at all.
void AskKeyFrame(uint64_t user, const EncodedDataCallbackRecord*) {
  KeyFrameAsker* asker = reinterpret_cast<KeyFrameAsker*>(user);
  asker->calls.fetch_add(1);
  OXE_V_Encoder_SetKeyFrame(asker->encoder.load());
}

TEST_F(EncDecControls, DataCallbackAskingForAKeyFrameDoesNotBlockExit) {
  KeyFrameAsker asker;
  OXE_V_HANDLE enc = ConfiguredEncoder(OXE_V_ENCODER_H264_SW);
  asker.encoder.store(enc);
  ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(&asker), &AskKeyFrame),
            0);
  ASSERT_EQ(OXE_V_Encoder_Start(enc), 0);
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    const std::vector<uint8_t> picture = Picture(3);
    OXE_V_ENC_INPUT_FRAME in{100, kW, kH, const_cast<uint8_t*>(picture.data()), kFrameBytes};
    while (feeding.load()) {
      // A refused input alone does not end the loop. The feeder goes on until the engine is also
      // no longer initialised, or until the test clears `feeding`, so pictures keep coming while
      // the exit is under way.
      if (OXE_V_Encoder_InputData(enc, &in) != 0 && !oxe_engine::OxeEngineInitialized()) break;
    }
  });
  // Three calls show that the callback is running repeatedly before the exit begins, which makes
  // it likely that the exit meets a callback in progress.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return asker.calls.load() >= 3; }));
  std::atomic<bool> exited{false};
  std::thread exiter([&] {
    while (oxe_engine::OxeEngineInitialized()) OXE_V_Engine_Exit();
    exited.store(true);
  });
  const bool done = rtc_testing::WaitUntil([&] { return exited.load(); });
  // Cleared before the join, as the feeder may otherwise still be looping if the engine never
  // reported its end.
  feeding.store(false);
  feeder.join();
  if (!done) {
    // A deadlock: nothing can be joined safely; fail loudly.
    ADD_FAILURE() << "exit did not finish while the data callback called the engine";
    std::abort();
  }
  exiter.join();
}

}  // namespace
}  // namespace oxe_enc_dec_controls_test

namespace oxe_enc_dec_controls_test {
namespace {

// A channel's data callback that keeps calling a function of the engine
// (one that takes a lock: the channel's family's, another family's, the
// general one) until the engine refuses it, while another thread ends the
// engine or deletes the channel. The teardown waits for the callback in
// flight to return before it frees the channel: it must not hold the lock
// while it waits, and the callback's calls must be answered (not
// initialised, or the handle is gone) rather than kept waiting for it.
struct RefusedCaller {
  std::atomic<OXE_V_HANDLE> channel{nullptr};
  // Set before the channel starts and not changed afterwards, so the callback reads it without a
  // lock. It returns 0 to be called again; the first other value ends the loop and is kept in
  // `refused_with`.
  int32_t (*call)(OXE_V_HANDLE channel) = nullptr;
  std::atomic<bool> entered{false};
  std::atomic<int32_t> refused_with{0};
};

void CallUntilRefused(uint64_t user, const EncodedDataCallbackRecord*) {
  RefusedCaller* caller = reinterpret_cast<RefusedCaller*>(user);
  // Reported before the loop, so the test can begin the teardown while this callback is still in
  // progress.
  caller->entered.store(true);
  // Bounded so that a test that never ends the channel does not hang here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int32_t result = 0;
  while (result == 0 && std::chrono::steady_clock::now() < deadline) {
    result = caller->call(caller->channel.load());
  }
  // A 0 here means that the time ran out without a refusal. The tests read the value after the
  // teardown has finished, which rests on the teardown waiting for this callback to return.
  caller->refused_with.store(result);
}

// Starts `enc` with `caller` as its data callback and feeds it pictures
// until the callback runs.
void StartUntilTheCallbackRuns(OXE_V_HANDLE enc, RefusedCaller* caller, const char* what) {
  // The handle is stored before the callback is registered, because the callback may run as soon
  // as the channel is started and fed.
  caller->channel.store(enc);
  // A failed ASSERT returns from this helper but not from the test that called it. Callers
  // therefore check HasFatalFailure before they go on.
  ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(caller), &CallUntilRefused),
            0);
  ASSERT_EQ(OXE_V_Encoder_Start(enc), 0);
  const std::vector<uint8_t> picture = Picture(1);
  OXE_V_ENC_INPUT_FRAME in{100, kW, kH, const_cast<uint8_t*>(picture.data()), kFrameBytes};
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    EXPECT_EQ(OXE_V_Encoder_InputData(enc, &in), 0);
    return caller->entered.load();
  })) << what;
}

// Runs `end` on another thread; one that does not finish is a deadlock,
// which nothing can be joined out of: the test aborts.
template <typename End>
int32_t EndOnAnotherThread(const char* what, End end) {
  // `result` is written before `ended`, so once `ended` is seen the answer is there. The start
  // value of -2 is neither success nor a value the tests expect. The thread refers to these
  // locals, so it must be joined before the function returns.
  std::atomic<bool> ended{false};
  std::atomic<int32_t> result{-2};
  std::thread ender([&] {
    result.store(end());
    ended.store(true);
  });
  if (!rtc_testing::WaitUntil([&] { return ended.load(); })) {
    ADD_FAILURE() << what << ": the teardown did not finish while a callback called the engine";
    std::abort();
  }
  ender.join();
  return result.load();
}

TEST_F(EncDecControls, ExitEndsChannelsWhoseCallbacksCallTheEngine) {
  struct Case {
    const char* name;
    int32_t (*call)(OXE_V_HANDLE encoder);
  } cases[] = {
      {"the encoder family's lock",
       [](OXE_V_HANDLE enc) { return OXE_V_Encoder_SetBitrate(enc, 500); }},
      {"another family's lock",
       [](OXE_V_HANDLE) {
         // The address of a local record is no decoder, so a running engine answers
         // OXE_V_ERR_BAD_HANDLE. That answer is turned into 0 to keep CallUntilRefused going, and
         // any other answer into OXE_V_ERR_NOT_INITED, which the test expects at the end.
         OXE_V_DEC_PARAMS p;
         return OXE_V_Decoder_GetParams(reinterpret_cast<OXE_V_HANDLE>(&p), &p) ==
                        OXE_V_ERR_BAD_HANDLE
                    ? 0
                    : OXE_V_ERR_NOT_INITED;
       }},
      {"the general lock, exclusive",
       [](OXE_V_HANDLE) {
         return OXE_V_Engine_SetMsgCallback(0, OXE_V_MSG_KEY_LOG, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    // The row before ended the engine, so it is started again here; for the first row the fixture
    // has already done so.
    if (!oxe_engine::OxeEngineInitialized()) Start();
    RefusedCaller caller;
    caller.call = c.call;
    StartUntilTheCallbackRuns(ConfiguredEncoder(OXE_V_ENCODER_H264_SW), &caller, c.name);
    if (HasFatalFailure()) return;
    // One Exit must be enough to end the engine here, with the channel still running and its
    // callback in progress. The encoder is not deleted by the test, as the exit does away with it.
    EXPECT_EQ(EndOnAnotherThread(c.name, [] { return OXE_V_Engine_Exit(); }), 0) << c.name;
    EXPECT_EQ(caller.refused_with.load(), OXE_V_ERR_NOT_INITED) << c.name;
    EXPECT_FALSE(oxe_engine::OxeEngineInitialized()) << c.name;
  }
}

}  // namespace
}  // namespace oxe_enc_dec_controls_test

namespace oxe_enc_dec_controls_test {
namespace {

using oxe_engine_testing::PictureWindow;

// Luma of a merged picture, read back from the window.
uint8_t LumaAt(const std::vector<uint8_t>& picture, uint32_t width, uint32_t x, uint32_t y) {
  // The product is widened to size_t before it is added. There is no range check: the caller first
  // makes sure that the picture holds a full luma plane of `width` columns without padding.
  return picture[static_cast<size_t>(y) * width + x];
}

// A render shows the merged picture of two merging decoders, each in the
// place its input gave, through OXE_V_ functions only: window 1280x720,
// merged picture 1920x1080; a 320x192 picture placed at (640, 0, 640, 360)
// of the window owns the rectangle (960, 0, 960, 540) of the merged picture
// and is fitted into it at 900x540 from x 990 (aspect kept, centred), one
// placed at (0, 360, 640, 360) likewise at 900x540 from (30, 540); the rest
// stays blank (luma 0).
TEST_F(EncDecControls, MergedRenderShowsEachStreamInItsPlace) {
  // Switches the test windows on for this test and off again in the destructor, so that an ASSERT
  // which leaves the test early does not leave them on for the next one. Declared first, it is
  // destroyed after the other locals.
  struct PictureWindowsOn {
    PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(true); }
    ~PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(false); }
  } windows_on;
  Sink sink;
  OXE_V_HANDLE enc = EncodeFrames(&sink, 3);
  ASSERT_EQ(OXE_V_Encoder_Stop(enc), 0);
  std::vector<EncodedFrame> frames;
  {
    std::lock_guard<std::mutex> hold(sink.lock);
    frames = sink.frames;
  }

  PictureWindow window;
  window.keep = PictureWindow::Keep::kLast;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  OXE_V_RENDER_MERGE_PARAMS geometry = {1280, 720, 1920, 1080};
  ASSERT_EQ(OXE_V_Render_SetWindowResolution_Ex(render, &geometry), 0);
  // Places are given in window coordinates and scale by 1920 / 1280 = 1.5: 640 becomes 960 and 360
  // becomes 540. A 320x192 picture fitted to a height of 540 is 900 wide, which leaves (960 - 900)
  // / 2 = 30 blank columns on either side.
  const OXE_V_DEC_FRAME_EXT_INFO places[] = {{640, 0, 640, 360}, {0, 360, 640, 360}};
  OXE_V_HANDLE decoders[2] = {};
  for (OXE_V_HANDLE& dec : decoders) {
    OXE_V_DEC_CREATE_EX_PARAMS create;
    memset(&create, 0, sizeof(create));
    create.uiMergeEnable = 1;
    ASSERT_EQ(OXE_V_Decoder_Create_Ex(&dec, &create), 0);
    OXE_V_DEC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.eCodecType = OXE_V_DECODER_H264_SW;
    p.uiPayloadType = 96;
    p.uiMaxWidth = 1280;
    p.uiMaxHeight = 720;
    ASSERT_EQ(OXE_V_Decoder_SetParams(dec, &p), 0);
    ASSERT_EQ(OXE_V_Decoder_Start(dec), 0);
  }
  OXE_V_RENDER_ADDSTREAM_EX_PARAMS merge = {1};
  // Just the first decoder is added to the render. The second one is created with merging on as
  // well and is not added, yet its picture is expected in the merged output.
  ASSERT_EQ(OXE_V_Render_AddStream_Ex(render, decoders[0], &merge), 0);
  ASSERT_EQ(OXE_V_Render_Start(render), 0);
  for (int d = 0; d < 2; ++d) {
    for (const EncodedFrame& f : frames) {
      OXE_V_DEC_INPUT_FRAME in;
      memset(&in, 0, sizeof(in));
      in.pcData = const_cast<uint8_t*>(f.bytes.data());
      in.uiLength = static_cast<uint32_t>(f.bytes.size());
      in.uiTimeStamp = f.rtp;
      in.ucFrameFlag = 96;
      in.uiFrameType = f.type;
      // A fresh copy for each call, because the function takes a non-const pointer and the table
      // is const.
      OXE_V_DEC_FRAME_EXT_INFO place = places[d];
      ASSERT_EQ(OXE_V_Decoder_InputData_Ex(decoders[d], &in, &place), 0);
    }
  }
  // The merged picture is handed to the window every 50 ms; wait until one
  // holds both streams' pictures.
  std::vector<uint8_t> merged;
  uint32_t width = 0;
  uint32_t height = 0;
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    // The picture is copied out under the window's lock, so the probes below work on a fixed
    // picture while the render goes on. The two points lie inside the first and the second
    // stream's area; as the source has no luma below 16, a 0 there means that the stream has not
    // been drawn yet.
    std::lock_guard<std::mutex> hold(window.mutex);
    if (window.pictures.empty()) return false;
    merged = window.pictures.back();
    width = window.widths.back();
    height = window.heights.back();
    return width == 1920 && height == 1080 && merged.size() >= 1920u * 1080u &&
           LumaAt(merged, width, 1000, 100) != 0 && LumaAt(merged, width, 100, 600) != 0;
  })) << "no merged picture with both streams reached the window";
  ASSERT_EQ(width, 1920u);
  ASSERT_EQ(height, 1080u);
  ASSERT_EQ(merged.size(), 1920u * 1080u * 3 / 2);
  // The probes sit on both sides of the edges: the first picture covers columns 990 to 1889 and
  // rows 0 to 539, the second columns 30 to 929 and rows 540 to 1079. An error of one pixel in
  // placing or scaling makes a probe fail.
  struct Probe {
    const char* name;
    uint32_t x, y;
    bool picture;
  } probes[] = {
      {"first stream, top left", 990, 0, true},
      {"first stream, bottom right", 1889, 539, true},
      {"left of the first picture (its rectangle's margin)", 989, 100, false},
      {"right of the first picture", 1890, 100, false},
      {"below the first picture", 1400, 540, false},
      {"second stream, top left", 30, 540, true},
      {"second stream, bottom right", 929, 1079, true},
      {"left of the second picture", 29, 700, false},
      {"right of the second picture", 930, 700, false},
      {"no stream placed here", 100, 100, false},
      {"no stream placed here either", 1400, 800, false},
  };
  for (const Probe& p : probes) {
    const uint8_t luma = LumaAt(merged, width, p.x, p.y);
    if (p.picture) {
      // The source luma is at least 16; the limit of 8 leaves room for losses in coding and
      // scaling. Blank areas must be exactly 0.
      EXPECT_GE(luma, 8) << p.name;
    } else {
      EXPECT_EQ(luma, 0) << p.name;
    }
  }

  // Deleting a merged decoder lets the render go of it, so the render can
  // still be deleted.
  ASSERT_EQ(OXE_V_Decoder_Delete(decoders[0]), 0);
  // decoders[0] was the stream added to the render, and its deletion has already detached it, so
  // the removal finds nothing and must still answer 0.
  EXPECT_EQ(OXE_V_Render_RemoveStream(render), 0) << "nothing left to remove";
  EXPECT_EQ(OXE_V_Render_Delete(render), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(decoders[1]), 0);
  EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
}

}  // namespace
}  // namespace oxe_enc_dec_controls_test

namespace oxe_enc_dec_controls_test {
namespace {

// What the encoder-event message callback received.
struct EventSeen {
  uint64_t user;
  uint32_t type;
  std::vector<uint32_t> record;
};
// The user value in this test is a plain number that has to arrive unchanged, so it cannot carry
// the address of a log. The events go to these globals instead, under their own lock.
std::mutex g_events_lock;
std::vector<EventSeen> g_events;

int32_t OnEncoderEvent(uint64_t user, uint32_t type, void* record) {
  const uint32_t* words = static_cast<const uint32_t*>(record);
  // The record has no length of its own: a motion message has three words and the other one used
  // here has one. Copying three words for the error message would read past its record.
  std::vector<uint32_t> copy(words, words + (type == OXE_V_MSG_ENCODER_MOTION ? 3 : 1));
  std::lock_guard<std::mutex> hold(g_events_lock);
  g_events.push_back({user, type, copy});
  return 0;
}

// The hardware-encoder error (302) and motion (303) messages reach the
// callback registered for them on an encoder channel, each with its own
// user value and record, and stop once the callback is removed.
TEST_F(EncDecControls, EncoderEventsReachTheirMessageCallbacks) {
  {
    // The globals outlive a single run, so events of an earlier run are dropped first.
    std::lock_guard<std::mutex> hold(g_events_lock);
    g_events.clear();
  }
  OXE_V_HANDLE enc = ConfiguredEncoder(OXE_V_ENCODER_H264_SW);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(7, OXE_V_MSG_HARD_ENCODER_ERROR, enc, &OnEncoderEvent), 0);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(8, OXE_V_MSG_ENCODER_MOTION, enc, &OnEncoderEvent), 0);
  // Raises both events on the encoder object itself, as no hardware encoder is present to do so.
  // The ASSERT inside leaves just the lambda. The events are checked right after the call with no
  // wait, so the callbacks must have run by the time it returns.
  auto raise = [&] {
    oxe_engine::ViEChannelManagerScoped scoped(*Engine()->channel_manager());
    oxe_engine::ViEEncoder* encoder = scoped.Encoder(ChannelIdOfEncoder(enc));
    ASSERT_NE(encoder, nullptr);
    encoder->HardEncoderErrorNotify(12);
    encoder->MotionChangedNotify(1, 640, 360);
  };
  raise();
  {
    std::lock_guard<std::mutex> hold(g_events_lock);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].user, 7u);
    EXPECT_EQ(g_events[0].type, OXE_V_MSG_HARD_ENCODER_ERROR);
    EXPECT_EQ(g_events[0].record, (std::vector<uint32_t>{12}));
    EXPECT_EQ(g_events[1].user, 8u);
    EXPECT_EQ(g_events[1].type, OXE_V_MSG_ENCODER_MOTION);
    EXPECT_EQ(g_events[1].record, (std::vector<uint32_t>{1, 640, 360}));
    g_events.clear();
  }
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(7, OXE_V_MSG_HARD_ENCODER_ERROR, enc, nullptr), 0);
  // Both events are raised again, though one callback was removed: the single remaining event has
  // to be the motion message, which shows that the removal did not affect the other registration.
  raise();
  {
    std::lock_guard<std::mutex> hold(g_events_lock);
    ASSERT_EQ(g_events.size(), 1u) << "the removed callback is not called";
    EXPECT_EQ(g_events[0].type, OXE_V_MSG_ENCODER_MOTION);
  }
  // The channel's deletion takes its remaining callback off the encoder.
  ASSERT_EQ(OXE_V_Encoder_Delete(enc), 0);
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(8, OXE_V_MSG_ENCODER_MOTION, enc, &OnEncoderEvent),
            OXE_V_ERR_BAD_HANDLE);
}

}  // namespace
}  // namespace oxe_enc_dec_controls_test

namespace oxe_enc_dec_controls_test {
namespace {

// Unlike the exit test, the engine stays up here and one channel goes. The callback's SetBitrate
// must then be refused with OXE_V_ERR_BAD_HANDLE and not with OXE_V_ERR_NOT_INITED, and that must
// happen while the deletion is still waiting for the callback.
TEST_F(EncDecControls, DeletingAnEncoderWhoseCallbackCallsItsFamilyFinishes) {
  RefusedCaller caller;
  caller.call = [](OXE_V_HANDLE enc) { return OXE_V_Encoder_SetBitrate(enc, 500); };
  OXE_V_HANDLE enc = ConfiguredEncoder(OXE_V_ENCODER_H264_SW);
  StartUntilTheCallbackRuns(enc, &caller, "encoder");
  if (HasFatalFailure()) return;
  EXPECT_EQ(EndOnAnotherThread("encoder", [enc] { return OXE_V_Encoder_Delete(enc); }), 0);
  EXPECT_EQ(caller.refused_with.load(), OXE_V_ERR_BAD_HANDLE) << "encoder";
}

}  // namespace
}  // namespace oxe_enc_dec_controls_test
