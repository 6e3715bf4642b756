// An encoder channel reconfigured while it runs: new parameters set while
// its data callback is running (the callback asks for a key frame, the
// function made for calling from there), and series of parameter changes,
// some of which the encoder refuses, each followed by the pictures the
// channel then delivers.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_coding/codecs/h264/h264_encoder.h"
#include "video_engine/video_coding/generic_encoder.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace oxe_encoder_reconfigure_test {
namespace {

using oxe_engine_testing::EngineFixture;
using oxe_engine_testing::TestEncoderParams;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;

// The data callback: on the first frame it waits for `release`, then asks
// for a key frame.
struct KeyFrameAsker {
  OXE_V_HANDLE enc = nullptr;
  std::atomic<int32_t> frames{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<int32_t> asked{-1};
  std::atomic<bool> returned{false};
};

void AskKeyFrameOnRelease(uint64_t user, const EncodedDataCallbackRecord*) {
  KeyFrameAsker* asker = reinterpret_cast<KeyFrameAsker*>(user);
  if (asker->frames.fetch_add(1) != 0) return;
  asker->entered.CountDown();
  asker->release.Wait(rtc_testing::kPatienceMs);
  asker->asked.store(OXE_V_Encoder_SetKeyFrame(asker->enc));
  asker->returned.store(true);
}

// The running channel's software H.264 encoder (the object stays while the
// parameters keep the codec).
oxe_engine::H264Encoder* RunningH264Encoder(OXE_V_HANDLE enc) {
  oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
  oxe_engine::ViEEncoder* encoder =
      scoped.Encoder(static_cast<oxe_engine::OxeEncoderChannel*>(enc)->channel_id);
  if (encoder == nullptr || encoder->Vcm() == nullptr) return nullptr;
  oxe_engine::VCMGenericEncoder* generic = encoder->Vcm()->CurrentEncoder();
  return generic != nullptr ? dynamic_cast<oxe_engine::H264Encoder*>(generic->Encoder()) : nullptr;
}

class EncoderReconfigure : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }
  static OXE_V_ENC_PARAMS Params(uint32_t kbit) {
    return TestEncoderParams(OXE_V_ENCODER_H264_SW, kW, kH, kbit, 100, 96);
  }
};

// The encoder's worker is inside the data callback when the application
// sets new parameters on another thread; then the callback asks for a key
// frame, which takes the coding module's encoder lock. New parameters of
// the same codec (a new rate) reconfigure the running encoder under that
// lock; those of a stored picture replace it, and the old encoder's worker
// (the one in the callback) is joined. Both return, the old worker's
// delivery ends before the replacement returns, and the channel goes on
// encoding.
TEST_F(EncoderReconfigure, NewParametersWhileTheDataCallbackAsksForAKeyFrame) {
  struct Case {
    const char* name;
    uint32_t dataType;  // of the new parameters
  } cases[] = {
      {"the same codec at a new rate", 0},
      {"a stored picture, which replaces the running encoder", 4},
  };
  std::vector<uint8_t> picture(kW * kH * 3 / 2);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(16 + i % 200);
  OXE_V_ENC_INPUT_FRAME in{100, kW, kH, picture.data(), static_cast<uint32_t>(picture.size())};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OXE_V_HANDLE enc = nullptr;
    ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
    OXE_V_ENC_PARAMS first = Params(600);
    ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &first), 0);
    KeyFrameAsker asker;
    asker.enc = enc;
    ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(&asker),
                                            &AskKeyFrameOnRelease),
              0);
    ASSERT_EQ(OXE_V_Encoder_Start(enc), 0);
    // The encoder keeps to its frame rate: pictures are offered until the
    // worker is inside the callback.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      OXE_V_Encoder_InputData(enc, &in);
      return asker.entered.IsReleased();
    })) << "no frame reached the data callback";
    // Read only while the callback is held: a replaced encoder is freed
    // once its delivery ended.
    oxe_engine::H264Encoder* h264 = RunningH264Encoder(enc);
    ASSERT_NE(h264, nullptr) << "not the software H.264 encoder";

    std::atomic<int32_t> set{-1};
    std::atomic<bool> set_done{false};
    std::thread setter([&] {
      OXE_V_ENC_PARAMS second = Params(500);
      second.eCodecDataType = c.dataType;
      set.store(OXE_V_Encoder_SetParams(enc, &second));
      set_done.store(true);
    });
    // The new parameters either wait for the delivery in flight or have
    // returned (a reconfiguration need not wait for a callback it does
    // not replace).
    const bool reached = rtc_testing::WaitUntil(
        [&] { return set_done.load() || h264->RegistrationsWaitingForTesting() == 1; });
    const bool waited = !set_done.load();
    asker.release.CountDown();
    const bool ended =
        rtc_testing::WaitUntil([&] { return set_done.load() && asker.returned.load(); });
    if (!ended) {
      setter.detach();
      ADD_FAILURE() << "deadlock: the new parameters and the key-frame request from the data "
                       "callback never returned";
      fflush(stdout);
      std::abort();
    }
    setter.join();
    EXPECT_TRUE(reached);
    if (c.dataType != 0) {
      EXPECT_TRUE(waited) << "the replacement returned during the delivery";
    }
    EXPECT_EQ(set.load(), 0) << "the new parameters";
    EXPECT_EQ(asker.asked.load(), 0) << "the key-frame request from the callback";
    const int32_t before = asker.frames.load();
    EXPECT_TRUE(rtc_testing::WaitUntil([&] {
      OXE_V_Encoder_InputData(enc, &in);
      return asker.frames.load() > before;
    })) << "the channel stopped encoding";
    EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
  }
}

}  // namespace
}  // namespace oxe_encoder_reconfigure_test

namespace oxe_encoder_parameter_changes_test {
namespace {

using oxe_engine_testing::EngineFixture;
using oxe_engine_testing::TestEncoderParams;

// Pictures awaited after each change: enough to show the channel runs on.
constexpr size_t kPicturesPerStep = 3;
// The watchdog of each wait; never reached when the channel encodes.
constexpr uint32_t kStepPatienceMs = 10000;

enum class Family { kUnknown, kH264, kH265 };

const char* FamilyName(Family f) {
  return f == Family::kH264 ? "H.264" : f == Family::kH265 ? "H.265" : "unknown";
}

// The codec of a key picture, from its first NAL unit: a key picture opens
// with its parameter sets, an SPS in H.264 (type 7 in the low five bits of
// its one-byte header) and a VPS in H.265 (type 32 in bits 1 to 6 of the
// first byte of its two-byte header). The two readings never both hold.
Family KeyPictureFamily(const uint8_t* data, uint32_t length) {
  for (uint32_t i = 0; i + 3 < length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const uint8_t header = data[i + 3];
    if ((header & 0x1f) == 7) return Family::kH264;
    if (((header >> 1) & 0x3f) == 32) return Family::kH265;
    return Family::kUnknown;
  }
  return Family::kUnknown;
}

// One picture as the data callback saw it.
struct Seen {
  int32_t payloadType;
  uint32_t width;
  uint32_t height;
  bool key;
  Family family;  // kUnknown for pictures that are not key pictures
};

// What the channel delivers under some parameters.
struct Shape {
  int32_t payloadType;
  uint32_t width;  // of the pictures delivered
  uint32_t height;
  Family family;
};

bool Fits(const Seen& s, const Shape& want) {
  return s.payloadType == want.payloadType && s.width == want.width &&
         s.height == want.height && (!s.key || s.family == want.family);
}

std::string Describe(const Seen& s) {
  char text[96];
  snprintf(text, sizeof(text), "payload type %d, %ux%u, %s%s", s.payloadType, s.width, s.height,
           s.key ? "key picture of " : "delta picture", s.key ? FamilyName(s.family) : "");
  return text;
}

std::string Describe(const Shape& s) {
  char text[96];
  snprintf(text, sizeof(text), "payload type %d, %ux%u, %s", s.payloadType, s.width, s.height,
           FamilyName(s.family));
  return text;
}

struct Pictures {
  std::mutex mutex;
  std::vector<Seen> seen;

  static void Keep(uint64_t user, const EncodedDataCallbackRecord* record) {
    if (record == nullptr || record->pData == nullptr || record->uiLength == 0) return;
    Pictures* self = reinterpret_cast<Pictures*>(user);
    const bool key = record->uiFrameType == 0;
    const Seen s{record->iPayloadType & 0xff, record->uiWidth, record->uiHeight, key,
                 key ? KeyPictureFamily(record->pData, record->uiLength) : Family::kUnknown};
    std::lock_guard<std::mutex> hold(self->mutex);
    self->seen.push_back(s);
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return seen.size();
  }
  std::vector<Seen> From(size_t first) {
    std::lock_guard<std::mutex> hold(mutex);
    return std::vector<Seen>(seen.begin() + static_cast<std::ptrdiff_t>(first), seen.end());
  }
};

// A picture whose content moves from one to the next, so that no encoder
// skips it as a repeat.
std::vector<uint8_t> Input(uint32_t width, uint32_t height, uint32_t n) {
  std::vector<uint8_t> p(width * height * 3 / 2, 128);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      p[y * width + x] = static_cast<uint8_t>(((x + 3 * n) / 8 + (y + n) / 8) % 2 ? 200 : 40);
    }
  }
  return p;
}

enum class Call {
  kParams,      // OXE_V_Encoder_SetParams with `params`
  kH265Record,  // OXE_V_Encoder_SetH265Params with `h265`
};

struct Step {
  const char* name;
  Call call;
  OXE_V_ENC_PARAMS params;
  OXE_V_H265_PARAMS h265;
  int32_t answer;  // 0, or the code of the refusal
  Shape after;     // what the channel delivers from then on
};

struct Case {
  const char* name;
  // An H.265 record stored before the channel starts (the screen encoder
  // takes no H.265 parameters without one).
  bool h265Record;
  OXE_V_ENC_PARAMS first;
  Shape firstShape;
  std::vector<Step> steps;
};

// The screen-share channel's parameters (a data channel, which takes the
// variable bit rate only): `type` at `w` x `h`.
OXE_V_ENC_PARAMS Screen(uint32_t type, uint32_t w, uint32_t h, uint32_t payloadType) {
  OXE_V_ENC_PARAMS p = TestEncoderParams(type, w, h, 600, 100, payloadType);
  p.bDataChannel = 1;
  p.eRCType = 1;
  return p;
}

OXE_V_ENC_PARAMS H264(uint32_t w, uint32_t h, uint32_t payloadType) {
  return Screen(OXE_V_ENCODER_H264_SW, w, h, payloadType);
}

OXE_V_ENC_PARAMS H265Screen(uint32_t w, uint32_t h, uint32_t payloadType) {
  return Screen(OXE_V_ENCODER_H265_SCC_SW, w, h, payloadType);
}

// A stored-picture stream: one of the compiled-in key pictures per input.
OXE_V_ENC_PARAMS StoredPicture(uint32_t w, uint32_t h, uint32_t payloadType) {
  OXE_V_ENC_PARAMS p = H264(w, h, payloadType);
  p.eCodecDataType = 4;
  return p;
}

// An H.265 record the screen encoder takes (flat coding, one layer).
OXE_V_H265_PARAMS FlatH265() {
  OXE_V_H265_PARAMS h;
  memset(&h, 0, sizeof(h));
  h.uiPeakRatio = 5;
  h.uiWppThreadNum = 1;
  h.eQualityLevel = 3;
  h.iTemporallayerNum = 1;
  return h;
}

// One the record checks pass and the screen encoder refuses: hierarchical
// coding needs at least two temporal layers.
OXE_V_H265_PARAMS HierarchicalOneLayerH265() {
  OXE_V_H265_PARAMS h = FlatH265();
  h.iHierarchical = 1;
  return h;
}

Step Params(const char* name, OXE_V_ENC_PARAMS p, int32_t answer, Shape after) {
  return Step{name, Call::kParams, p, OXE_V_H265_PARAMS{}, answer, after};
}

Step H265Record(const char* name, OXE_V_H265_PARAMS h, int32_t answer, Shape after) {
  return Step{name, Call::kH265Record, OXE_V_ENC_PARAMS{}, h, answer, after};
}

class EncoderParameterChanges : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }

  // Offers pictures of the channel's size until `kPicturesPerStep` pictures
  // of `want` came after the first `from`. A refused change (`strict`)
  // allows nothing else after `from`; an accepted one allows older
  // pictures only before the first of the new parameters, which opens with
  // a key picture when the parameters change what the pictures are.
  // Empty when they came; otherwise what went wrong.
  std::string Delivers(OXE_V_HANDLE enc, Pictures& pictures, size_t from, const Shape& want,
                       uint32_t inputW, uint32_t inputH, bool strict, bool keyFirst) {
    std::string fault;
    const bool came = rtc_testing::WaitUntil([&] {
      std::vector<uint8_t> in = Input(inputW, inputH, next_++);
      OXE_V_ENC_INPUT_FRAME frame{100, inputW, inputH, in.data(), static_cast<uint32_t>(in.size())};
      const int32_t taken = OXE_V_Encoder_InputData(enc, &frame);
      if (taken != 0) {
        fault = "the input was refused: " + std::to_string(taken);
        return true;
      }
      size_t fitting = 0;
      for (const Seen& s : pictures.From(from)) {
        if (Fits(s, want)) {
          if (fitting == 0 && keyFirst && !s.key) {
            fault = "the first picture of the new parameters is no key picture";
            return true;
          }
          ++fitting;
        } else if (strict || fitting > 0) {
          fault = "a picture of other parameters: " + Describe(s);
          return true;
        }
      }
      return fitting >= kPicturesPerStep;
    }, kStepPatienceMs);
    if (!came) {
      const std::vector<Seen> after = pictures.From(from);
      fault = "no " + std::to_string(kPicturesPerStep) + " pictures within " +
              std::to_string(kStepPatienceMs) + " ms (" + std::to_string(after.size()) +
              " pictures came";
      if (!after.empty()) fault += ", the last: " + Describe(after.back());
      fault += ")";
    }
    if (!fault.empty()) fault += "; wanted " + Describe(want);
    return fault;
  }

  uint32_t next_ = 0;
};

// A running channel given series of new parameters. After each accepted
// change it delivers pictures of the new parameters; after each refused
// one it goes on delivering those of the parameters it had. The H.265
// screen encoder refuses parameters without an H.265 record (their
// defaults ask for hierarchical coding with one temporal layer), which is
// what an application meets when it tries the screen codec and falls back
// to H.264.
TEST_F(EncoderParameterChanges, RefusedChangesKeepTheChannelAndAcceptedOnesEncode) {
  constexpr int32_t kRefused = oxe_engine::kViECodecUnknownError;
  const Shape h264Qvga{96, 320, 192, Family::kH264};
  const std::vector<Case> cases = {
      {"refused, then the old parameters again", false, H264(320, 192, 96), h264Qvga,
       {Params("the screen encoder refuses", H265Screen(320, 192, 97), kRefused, h264Qvga),
        Params("the old parameters", H264(320, 192, 96), 0, h264Qvga)}},
      {"refused, then other H.264 parameters", false, H264(320, 192, 96), h264Qvga,
       {Params("the screen encoder refuses", H265Screen(320, 192, 97), kRefused, h264Qvga),
        Params("H.264 at CIF", H264(352, 288, 98), 0, {98, 352, 288, Family::kH264})}},
      {"accepted, refused, accepted", false, H264(320, 192, 96), h264Qvga,
       {Params("H.264 at CIF", H264(352, 288, 97), 0, {97, 352, 288, Family::kH264}),
        Params("the screen encoder refuses", H265Screen(352, 288, 98), kRefused,
               {97, 352, 288, Family::kH264}),
        Params("H.264 at 640x360", H264(640, 360, 99), 0, {99, 640, 360, Family::kH264})}},
      {"H.264 to the H.265 screen encoder and back", true, H264(320, 192, 96), h264Qvga,
       {Params("the screen encoder", H265Screen(352, 288, 97), 0, {97, 352, 288, Family::kH265}),
        H265Record("an H.265 record the screen encoder refuses", HierarchicalOneLayerH265(),
                   kRefused, {97, 352, 288, Family::kH265}),
        Params("H.264 again", H264(320, 192, 98), 0, {98, 320, 192, Family::kH264})}},
      // A stored picture is sent at the size level of the configured size:
      // 320x180 for 320x192.
      {"the stored picture", false, H264(320, 192, 96), h264Qvga,
       {Params("the stored picture", StoredPicture(320, 192, 97), 0, {97, 320, 180, Family::kH264}),
        Params("the screen encoder refuses", H265Screen(320, 192, 98), kRefused,
               {97, 320, 180, Family::kH264}),
        Params("H.264 again", H264(320, 192, 99), 0, {99, 320, 192, Family::kH264})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OXE_V_HANDLE enc = nullptr;
    ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
    if (c.h265Record) {
      OXE_V_ENC_PARAMS screen = H265Screen(c.first.uiWidth, c.first.uiHeight, 120);
      ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &screen), 0);
      OXE_V_H265_PARAMS h = FlatH265();
      ASSERT_EQ(OXE_V_Encoder_SetH265Params(enc, &h), 0);
    }
    OXE_V_ENC_PARAMS first = c.first;
    ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &first), 0);
    Pictures pictures;
    ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(&pictures),
                                            &Pictures::Keep),
              0);
    ASSERT_EQ(OXE_V_Encoder_Start(enc), 0);
    uint32_t inputW = c.first.uiWidth;
    uint32_t inputH = c.first.uiHeight;
    std::string fault = Delivers(enc, pictures, 0, c.firstShape, inputW, inputH, true, true);
    ASSERT_EQ(fault, "") << "the first parameters";
    Shape shape = c.firstShape;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.name);
      const size_t from = pictures.Count();
      int32_t answer = -1;
      if (step.call == Call::kParams) {
        OXE_V_ENC_PARAMS p = step.params;
        answer = OXE_V_Encoder_SetParams(enc, &p);
      } else {
        OXE_V_H265_PARAMS h = step.h265;
        answer = OXE_V_Encoder_SetH265Params(enc, &h);
      }
      ASSERT_EQ(answer, step.answer) << "the answer to the change";
      const bool accepted = step.answer == 0;
      if (accepted && step.call == Call::kParams) {
        inputW = step.params.uiWidth;
        inputH = step.params.uiHeight;
      }
      const bool changed = step.after.payloadType != shape.payloadType ||
                           step.after.width != shape.width || step.after.height != shape.height ||
                           step.after.family != shape.family;
      fault = Delivers(enc, pictures, from, step.after, inputW, inputH, !accepted, changed);
      EXPECT_EQ(fault, "") << (accepted ? "after the accepted change" : "after the refused change");
      if (!fault.empty()) break;
      shape = step.after;
    }
    EXPECT_EQ(OXE_V_Encoder_Stop(enc), 0);
    EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
  }
}

}  // namespace
}  // namespace oxe_encoder_parameter_changes_test
