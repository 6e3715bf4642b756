// An encoder channel reconfigured while its data callback is running: the
// callback asks for a key frame (the function made for calling from there)
// while the application sets new parameters on another thread.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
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
    if (c.dataType != 0) EXPECT_TRUE(waited) << "the replacement returned during the delivery";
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
