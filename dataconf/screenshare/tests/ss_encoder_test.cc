// The screen encoder over the engine adapter and the real video engine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_encoder.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"

namespace ss_encoder_test {

using ss_testing::QelEngineProbe;
using ss_testing::QelFixture;

// Checks how CSsEncoderQel turns Init arguments, frames and runtime changes into engine calls, by
// reading back what QelEngineProbe recorded. Start prepares the ring, the codec, rate and
// parameter records and a new encoder, then answers Init's result; Frame supplies a picture for
// EncodeFrame. The records and the ring are members because the encoder is given pointers to them.
// The probe's records add up over a test, so a test that starts several encoders destroys the old
// one and resets the probe before the next Start.
class EncoderQel : public QelFixture {
 protected:
  // Init at `width` x `height` on codec type `codec` (1..4).
  uint32_t Start(uint32_t width, uint32_t height, uint32_t codec = 4, uint32_t strategy = 0) {
    // The size is that of an I420 picture, width x height x 3 / 2, and the `true` below selects
    // the ring's sharer layout. Start returns a value, so it has to use EXPECT_EQ: ASSERT_EQ
    // compiles only in functions returning void.
    const SsFrameSlot tmpl = ss_testing::I420Slot(width, height, width * height * 3 / 2);
    EXPECT_EQ(ring_.InitBuffer(nullptr, nullptr, tmpl, true), 0u);
    codec_.eType = codec;
    codec_.ucPT = codec <= 2 ? 107 : 125;
    rate_ = SsEncoderRateInfo{2000, width, height, {0, 0}, 4096, 64};
    // param_ refers to codec_ and rate_ by address, so a later change to either member is visible
    // through it.
    param_.codecDesc = &codec_;
    param_.rateInfo = &rate_;
    param_.frameRate = 15;
    param_.shareStrategy = strategy;
    SsEncoderCaptureDesc capture{width, height, 15, 0, 0, nullptr};
    encoder_ = std::make_unique<CSsEncoderQel>();
    return encoder_->Init(&capture, &param_, &ring_, &dispatcher_, 7, 0, 0, 0, 0);
  }
  void TearDown() override {
    // The encoder holds pointers to ring_ and dispatcher_ and uses the engine, so it goes before
    // the base fixture is torn down.
    encoder_.reset();
    QelFixture::TearDown();
  }
  // A sharer slot of `width` x `height` holding `bytes` bytes.
  SsFrameSlot Frame(uint32_t width, uint32_t height, uint32_t bytes) {
    // The returned slot points into pixels_, which the next call to Frame refills and may
    // reallocate; use one frame up before asking for another. `bytes` is independent of the
    // dimensions so that a test can make a buffer too short for its picture.
    pixels_.assign(bytes, 0x80);
    SsFrameSlot slot = ss_testing::I420Slot(width, height, bytes);
    slot.pBuffer = pixels_.data();
    return slot;
  }

  CSsFrameData ring_;
  CSsDispatcher dispatcher_{nullptr};
  SsCodecCapability codec_{};
  SsEncoderRateInfo rate_{};
  SsEncoderInitParam param_{};
  std::unique_ptr<CSsEncoderQel> encoder_;
  std::vector<uint8_t> pixels_;
};

// Odd sides are rounded down to even ones, as I420 halves both for chroma: 1365 x 767 becomes 1364
// x 766. A portrait size has its sides exchanged, so 768 x 1024 is configured as 1024 x 768.
TEST_F(EncoderQel, OddAndPortraitSizesBecomeEvenLandscapeEncodeSizes) {
  ASSERT_EQ(Start(1365, 767), 0u);
  const auto sent = QelEngineProbe::Get().EncParams();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().uiWidth, 1364u);
  EXPECT_EQ(sent.back().uiHeight, 766u);
  SsFrameSlot frame = Frame(1365, 767, 1365 * 767 * 3 / 2);
  EXPECT_EQ(encoder_->EncodeFrame(&frame, 0, 0, 0), 0u);
  const auto frames = QelEngineProbe::Get().Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].uiWidth, 1364u);
  EXPECT_EQ(frames[0].uiHeight, 766u);
  // 1364 x 766 x 3 / 2: the length follows the rounded size, not the 1570432 bytes of the slot
  // that was passed in.
  EXPECT_EQ(frames[0].uiDataLen, 1567236u);
  EXPECT_EQ(frames[0].eVideoFormat, 100u);
  EXPECT_EQ(encoder_->dwEncodeCount.load(), 1u);
  EXPECT_EQ(encoder_->GetEncodeFrameCount(), 1u);

  // Too few bytes for the picture: refused before the engine.
  SsFrameSlot shortFrame = Frame(1365, 767, 1364 * 766 * 3 / 2 - 1);
  // The buffer is 1567235 bytes, one less than the rounded picture needs, which pins the limit to
  // the encode size and not to the slot's 1365 x 767.
  EXPECT_EQ(encoder_->EncodeFrame(&shortFrame, 0, 0, 0), SS_ENC_ERR_INVALID);
  EXPECT_EQ(encoder_->EncodeFrame(nullptr, 0, 0, 0), SS_ENC_ERR_INVALID);
  // Both refusals, the short buffer and the null slot, count as failures, while the engine still
  // has just the one frame from before.
  EXPECT_EQ(encoder_->dwEncodeFailCount.load(), 2u);
  EXPECT_EQ(QelEngineProbe::Get().Frames().size(), 1u);

  // Destroyed before the probe is reset, so that whatever the old encoder does on closing is wiped
  // from the record as well.
  encoder_.reset();
  QelEngineProbe::Get().Reset();
  ASSERT_EQ(Start(768, 1024), 0u);
  ASSERT_FALSE(QelEngineProbe::Get().EncParams().empty());
  EXPECT_EQ(QelEngineProbe::Get().EncParams().back().uiWidth, 1024u);
  EXPECT_EQ(QelEngineProbe::Get().EncParams().back().uiHeight, 768u);
}

// The third argument of EncodeFrame is the caller's wish to skip static frames, passed as 1 in
// each round. It takes effect under strategy 0 and is overridden to 0 under 1 and 2, both in the
// encoder's own parameters and in the H.265 settings last sent to the engine.
TEST_F(EncoderQel, SkipStaticSwitchFollowsTheCallerExceptUnderStrategyOneOrTwo) {
  for (uint32_t strategy : {0u, 1u, 2u}) {
    SCOPED_TRACE(strategy);
    encoder_.reset();
    QelEngineProbe::Get().Reset();
    ASSERT_EQ(Start(640, 480, 4, strategy), 0u);
    SsFrameSlot frame = Frame(640, 480, 640 * 480 * 3 / 2);
    EXPECT_EQ(encoder_->EncodeFrame(&frame, 0, 1, 0), 0u);
    EXPECT_EQ(encoder_->GetQELParam()->bSkipStaticFrameOn, strategy == 0 ? 1u : 0u);
    const auto h265 = QelEngineProbe::Get().H265();
    ASSERT_FALSE(h265.empty());
    EXPECT_EQ(h265.back().bSkipStaticFrameOn, strategy == 0 ? 1u : 0u);
  }
}

TEST_F(EncoderQel, RuntimeRateAndBandwidthChanges) {
  ASSERT_EQ(Start(1280, 720), 0u);
  EXPECT_EQ(encoder_->GetQELParam()->frameRate, 15u);
  // Start has already sent parameters, so the checks below count from this number instead of from
  // zero.
  const size_t before = QelEngineProbe::Get().EncParams().size();
  // 2048 is the smallest accepted bandwidth. One below it is refused, and nothing is sent.
  EXPECT_EQ(encoder_->UpdateEncodeMaxBandwidth(2047), SS_ENC_ERR_INVALID);
  EXPECT_EQ(QelEngineProbe::Get().EncParams().size(), before);
  EXPECT_EQ(encoder_->UpdateEncodeMaxBandwidth(2048), 0u);
  ASSERT_EQ(QelEngineProbe::Get().EncParams().size(), before + 1);
  // Index before - 1 is the last set sent before the change and index `before` the one sent for
  // it. Comparing the raw bytes covers the whole structure, so a changed bandwidth must not alter
  // any field of it.
  EXPECT_EQ(memcmp(&QelEngineProbe::Get().EncParams()[before - 1], &QelEngineProbe::Get().EncParams()[before],
                   sizeof(OXE_V_ENC_PARAMS)),
            0)
      << "the re-sent parameters changed";
  EXPECT_EQ(encoder_->UpdateEncodeMaxBandwidth(2048), 0u);
  EXPECT_EQ(QelEngineProbe::Get().EncParams().size(), before + 1) << "an unchanged bandwidth was re-sent";

  // Beyond Init's cap of 30; the engine itself refuses more than 30 and
  // keeps its rate, which the encoder does not act on.
  EXPECT_EQ(encoder_->SetEncodeMaxFramerate(0), SS_ENC_ERR_INVALID);
  EXPECT_EQ(encoder_->SetEncodeMaxFramerate(60), 0u);
  EXPECT_EQ(encoder_->GetQELParam()->frameRate, 60u);
  // The probe shows what was sent to the engine, which is not necessarily the rate the engine runs
  // at.
  EXPECT_EQ(QelEngineProbe::Get().EncParams().back().fFrameRate, 60.0f);
}

// Running out of memory is passed on as the engine's own code, cast to unsigned, while a bad
// parameter becomes SS_ENC_ERR_START. Whichever code comes back, the capture, encode and decode
// handles must be null.
TEST_F(EncoderQel, EncodeStartFailureCodesAndFailedInitClosesEverything) {
  struct Case {
    int32_t engine;
    uint32_t expected;
  } cases[] = {{OXE_V_ERR_NO_MEMORY, static_cast<uint32_t>(OXE_V_ERR_NO_MEMORY)},
               {OXE_V_ERR_BAD_PARAM, SS_ENC_ERR_START}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    encoder_.reset();
    QelEngineProbe::Get().Reset();
    QelEngineProbe::Get().Fail("Encoder_Start", c.engine);
    EXPECT_EQ(Start(640, 480), c.expected);
    const QELPARAM* p = encoder_->GetQELParam();
    EXPECT_EQ(p->hCapture, nullptr);
    EXPECT_EQ(p->hEncChannel, nullptr);
    EXPECT_EQ(p->hDecChannel, nullptr);
  }
  // A refused quality mode (item 2 unset) fails Init with 8.
  encoder_.reset();
  QelEngineProbe::Get().Reset();
  // A global setting and not part of Init's arguments, so it has to be in place before Start runs
  // Init.
  WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, 0);
  EXPECT_EQ(Start(640, 480), SS_ENC_ERR_ENGINE);
  EXPECT_EQ(encoder_->GetQELParam()->hCapture, nullptr);
  EXPECT_EQ(encoder_->GetQELParam()->hEncChannel, nullptr);
}

// Calls Init directly because Start would fill in everything. Each step supplies what the previous
// one lacked: without rateInfo the answer is SS_ENC_ERR_INVALID, then without codecDesc
// SS_ENC_ERR_NO_CODEC, and finally type 5, just past the supported 1 to 4, gives
// SS_ENC_ERR_INVALID again.
TEST_F(EncoderQel, InvalidInitArguments) {
  encoder_ = std::make_unique<CSsEncoderQel>();
  SsEncoderCaptureDesc capture{640, 480, 15, 0, 0, nullptr};
  SsEncoderInitParam param{};
  EXPECT_EQ(encoder_->Init(&capture, &param, &ring_, &dispatcher_, 0, 0, 0, 0, 0), SS_ENC_ERR_INVALID);
  SsEncoderRateInfo rate{2000, 640, 480, {0, 0}, 4096, 64};
  param.rateInfo = &rate;
  EXPECT_EQ(encoder_->Init(&capture, &param, &ring_, &dispatcher_, 0, 0, 0, 0, 0), SS_ENC_ERR_NO_CODEC);
  SsCodecCapability codec{};
  codec.eType = 5;
  param.codecDesc = &codec;
  EXPECT_EQ(encoder_->Init(&capture, &param, &ring_, &dispatcher_, 0, 0, 0, 0, 0), SS_ENC_ERR_INVALID);
  // The refusals must come before the engine is touched, so there is nothing to close after them.
  EXPECT_TRUE(QelEngineProbe::Get().Calls().empty());
}

}  // namespace ss_encoder_test
