// The engine adapter's capture, encoder, decoder and render operations over
// the real video engine (failures scripted through the probe).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_util.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"

namespace ss_qel_adapter_ops_test {

using ss_testing::QelEngineProbe;
using ss_testing::QelFixture;

// Holds one sharer record and one viewer record, and closes whatever a test leaves open on either.
// A test that plants an invented handle must clear it before it ends, or TearDown passes that
// number to the adapter.
class QelAdapterOps : public QelFixture {
 protected:
  void TearDown() override {
    for (QELPARAM* p : {&enc_, &dec_}) {
      // Each record is taken down from the consuming end: render, decoder, encoder, then capture.
      // This has to precede the base TearDown, because the closes still go through `adapter_`.
      if (p->hRender != nullptr) adapter_->RenderStop(p);
      if (p->hDecChannel != nullptr) adapter_->DecoderClose(p);
      if (p->hEncChannel != nullptr) adapter_->EncoderClose(p);
      // An external capture handle belongs to someone else, so it is not closed here.
      if (p->hCapture != nullptr && p->bExternalCapHandle == 0) adapter_->CaptureClose(p);
    }
    SsSetCodecListSource(nullptr);
    CSsUtil::InvalidateProbes();
    QelFixture::TearDown();
  }
  // A sharer's record of `width` x `height` on codec family `encodeType`.
  void Sharer(uint32_t encodeType, uint32_t width, uint32_t height) {
    // Only settings are written. Handles stay as they are, so a capture opened earlier remains in
    // the record, and `bEnableHardEncoder` has to be set separately.
    enc_.encodeType = encodeType;
    enc_.encodeWidth = width;
    enc_.encodeHeight = height;
    enc_.frameRate = 15;
    enc_.targetFrameRate = 15;
    enc_.minFrameRate = 1;
    enc_.bitRate = 2000;
    enc_.minBitRate = 64;
    enc_.payloadType = 125;
    enc_.keyInterval = 1000;
    enc_.sccQualityLevel = 4;
    enc_.threadNum = 2;
  }
  // Zero-initialising the records matters: TearDown takes a null handle to mean that there is
  // nothing to close.
  QELPARAM enc_{};
  QELPARAM dec_{};
};

TEST_F(QelAdapterOps, ExternalCaptureHandleIsNeverCreatedStartedStoppedOrDeleted) {
  enc_.bExternalCapHandle = 1;
  // The number is not a real object. It only has to come through all four calls unchanged, without
  // the engine being called.
  enc_.hCapture = reinterpret_cast<OXE_V_HANDLE>(0x1234);
  EXPECT_EQ(adapter_->CaptureOpen(&enc_), 0);
  EXPECT_EQ(adapter_->CaptureStart(&enc_), 0);
  EXPECT_EQ(adapter_->CaptureStop(&enc_), 0);
  EXPECT_EQ(adapter_->CaptureClose(&enc_), 0);
  EXPECT_TRUE(QelEngineProbe::Get().Calls().empty());
  EXPECT_EQ(enc_.hCapture, reinterpret_cast<OXE_V_HANDLE>(0x1234));
  enc_.hCapture = nullptr;
}

// At item 5120, H.264 is sent the full 5120 while H.265 is held to 3072; an item of 2048 passes
// unchanged. The ARS maximum follows the item itself, so H.265 at 5120 still gets 5120 there.
TEST_F(QelAdapterOps, PptRateIsForH264OnlyAndArsClampsTheItem) {
  struct Case {
    const char* name;
    uint32_t encodeType;
    int32_t item;
    int32_t codec;
    uint32_t rate;
    uint32_t arsMax;
  } cases[] = {
      {"H.264 at the PPT item", 0, 5120, OXE_V_ENCODER_H264_SW, 5120, 5120},
      {"H.265 at the PPT item", 2, 5120, OXE_V_ENCODER_H265_SCC_SW, 3072, 5120},
      {"H.265 at 2048", 2, 2048, OXE_V_ENCODER_H265_SCC_SW, 2048, 2048},
  };
  ASSERT_EQ(adapter_->CaptureOpen(&enc_), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The probe is emptied for each case so that exactly one parameter record is expected, while
    // the capture opened before the loop serves all three.
    QelEngineProbe::Get().Reset();
    log_.Clear();
    // The item has to be in place before the open, since the bit rate sent during EncoderOpen
    // depends on it.
    WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, c.item);
    Sharer(c.encodeType, 1920, 1080);
    ASSERT_EQ(adapter_->EncoderOpen(&enc_), 0);
    const auto sent = QelEngineProbe::Get().EncParams();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].eCodecType, c.codec);
    EXPECT_EQ(sent[0].uiBitRate, c.rate);
    EXPECT_EQ(sent[0].uiMaxBitRate, c.rate);
    EXPECT_EQ(log_.Count("H264 PPT mode."), c.codec == OXE_V_ENCODER_H264_SW ? 1u : 0u);
    EXPECT_EQ(enc_.captureConnected, 1u);
    ASSERT_EQ(adapter_->EncoderSetARSParams(&enc_), 0);
    EXPECT_EQ(QelEngineProbe::Get().Ars().back().uiMaxBitRate, c.arsMax);
    EXPECT_EQ(adapter_->EncoderClose(&enc_), 0);
  }
  // ARS takes the item clamped to 32..10240, whatever the engine says of it.
  Sharer(2, 1920, 1080);
  // The encoder is opened while the item is still 2048 from the last case. With the item at 0 the
  // open itself would fail, so the extreme values are set only afterwards.
  ASSERT_EQ(adapter_->EncoderOpen(&enc_), 0);
  for (const auto& [item, expected] : std::vector<std::pair<int32_t, uint32_t>>{{0, 32}, {20000, 10240}}) {
    WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, item);
    adapter_->EncoderSetARSParams(&enc_);
    EXPECT_EQ(QelEngineProbe::Get().Ars().back().uiMaxBitRate, expected) << "item " << item;
  }
}

TEST_F(QelAdapterOps, RefusedQualityModeOrConnectFailureIsReportedByEncoderOpen) {
  ASSERT_EQ(adapter_->CaptureOpen(&enc_), 0);
  // Item 2 unset: the engine refuses the quality-mode record, so the
  // encoder would run on parameters nobody chose.
  WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, 0);
  Sharer(2, 1280, 720);
  // The quality mode goes to the engine before the encoder parameters, so its refusal leaves the
  // parameter list empty.
  EXPECT_EQ(adapter_->EncoderOpen(&enc_), SS_QEL_ERR_FAILED);
  EXPECT_TRUE(QelEngineProbe::Get().EncParams().empty()) << "parameters sent after a refused quality mode";
  EXPECT_EQ(adapter_->EncoderClose(&enc_), 0);

  WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, 2048);
  // A valid item carries the second open past the quality mode to the capture connection. The
  // engine's code is turned into the adapter's general failure, and the record must not claim to
  // be connected.
  QelEngineProbe::Get().Fail("Capture_Connect", OXE_V_ERR_ALREADY_CONNECTED);
  EXPECT_EQ(adapter_->EncoderOpen(&enc_), SS_QEL_ERR_FAILED);
  EXPECT_EQ(enc_.captureConnected, 0u);
}

TEST_F(QelAdapterOps, HardwareH265IsChosenOnlyBelowItsSizeLimits) {
  // Static storage keeps the list valid after the test body, until TearDown restores the engine's
  // own source.
  static const SsCodecListSource kList = {
      .getCodecCount = [](uint32_t* count) -> int32_t { *count = 1; return 0; },
      .enumCodec = [](uint32_t, OXE_V_CODEC_CAPABILITY* codec) -> int32_t {
        memset(codec, 0, sizeof(*codec));
        codec->eCodecType = SS_ENGINE_CODEC_H265_HARD;
        return 0;
      },
  };
  SsSetCodecListSource(&kList);
  // A cached hardware answer from an earlier list would hide the one just installed.
  CSsUtil::InvalidateProbes();
  struct Case {
    uint32_t width, height;
    // The four results fit a longer side of up to 3840 and a shorter one of up to 2160, in either
    // orientation. Pixel count does not decide: 2560x2400 has fewer pixels than 3840x2160, yet
    // goes to software because 2400 exceeds 2160.
    int32_t codec;
  } cases[] = {{3840, 2160, OXE_V_ENCODER_H265_HW}, {4096, 2160, OXE_V_ENCODER_H265_SCC_SW},
               {2160, 3840, OXE_V_ENCODER_H265_HW}, {2560, 2400, OXE_V_ENCODER_H265_SCC_SW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    QelEngineProbe::Get().Reset();
    Sharer(2, c.width, c.height);
    enc_.bEnableHardEncoder = 1;
    enc_.hEncChannel = reinterpret_cast<OXE_V_HANDLE>(0x20);
    // A scripted result of 0 makes the call succeed without the engine having to accept the
    // invented handle. The probe still records the parameters, which are checked below.
    QelEngineProbe::Get().Fail("Encoder_SetParams", 0);
    QelEngineProbe::Get().Fail("Encoder_SetQulityModeParams", 0);
    QelEngineProbe::Get().Fail("Encoder_SetChrParams", 0);
    EXPECT_EQ(adapter_->EncoderSetBasicParams(&enc_, 0), 0);
    ASSERT_EQ(QelEngineProbe::Get().EncParams().size(), 1u);
    EXPECT_EQ(QelEngineProbe::Get().EncParams()[0].eCodecType, c.codec);
  }
  // Cleared so that TearDown does not try to close the invented channel.
  enc_.hEncChannel = nullptr;
}

TEST_F(QelAdapterOps, StartWithFalseFlagAndViewerStopLeaveTheEngineAlone) {
  Sharer(2, 1280, 720);
  EXPECT_EQ(adapter_->EncoderStart(&enc_, false), 0);
  EXPECT_TRUE(QelEngineProbe::Get().Calls().empty());

  // In mode 2 opening only creates the channel: no parameters are sent and no capture is
  // connected. Stopping likewise calls Encoder_Stop alone.
  dec_.encChannelMode = 2;
  ASSERT_EQ(adapter_->EncoderOpen(&dec_), 0);
  EXPECT_EQ(QelEngineProbe::Get().Calls(), std::vector<std::string>{"Encoder_Create"});
  QelEngineProbe::Get().Reset();
  EXPECT_EQ(adapter_->EncoderStop(&dec_), 0);
  EXPECT_EQ(QelEngineProbe::Get().Calls(), std::vector<std::string>{"Encoder_Stop"});
}

TEST_F(QelAdapterOps, EncoderStartFailureIsPassedThroughAndReported) {
  // The callback is a plain function pointer, so its lambda cannot capture; a static can be used
  // without capturing. It is cleared first because it keeps its contents if the test is repeated
  // in one process.
  static std::vector<uint32_t> reported;
  reported.clear();
  adapter_->reportCallback = [](uint32_t msg, uint32_t sub, uint32_t, uint32_t v2, void*, uint32_t) -> int32_t {
    if (msg == 10 && sub == 9) reported.push_back(v2);
    return 0;
  };
  enc_.hEncChannel = reinterpret_cast<OXE_V_HANDLE>(0x30);
  QelEngineProbe::Get().Fail("Encoder_Start", OXE_V_ERR_NO_MEMORY);
  // The engine's code comes back unchanged, unlike in EncoderOpen, and the same code is reported
  // as the callback's second value.
  EXPECT_EQ(adapter_->EncoderStart(&enc_, true), OXE_V_ERR_NO_MEMORY);
  adapter_->reportCallback = nullptr;
  EXPECT_EQ(reported, std::vector<uint32_t>{static_cast<uint32_t>(OXE_V_ERR_NO_MEMORY)});
  enc_.hEncChannel = nullptr;
}

TEST_F(QelAdapterOps, DeleteAndKeyFrameFailuresStaySuccessButAreCounted) {
  // The test compares against a starting value, so failures ignored earlier do not matter.
  const uint32_t before = adapter_->GetIgnoredFailureCount();
  enc_.hEncChannel = reinterpret_cast<OXE_V_HANDLE>(0x50);
  QelEngineProbe::Get().Fail("Encoder_SetKeyFrame", OXE_V_ERR_NOT_STARTED);
  QelEngineProbe::Get().Fail("Encoder_Delete", OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(adapter_->EncoderForceKeyFrame(&enc_), 0);
  EXPECT_EQ(adapter_->EncoderClose(&enc_), 0);
  // The handle is cleared even though the engine refused the delete, so the channel is not closed
  // a second time.
  EXPECT_EQ(enc_.hEncChannel, nullptr);
  EXPECT_EQ(adapter_->GetIgnoredFailureCount(), before + 2);
  EXPECT_EQ(adapter_->EncoderForceKeyFrame(nullptr), SS_QEL_ERR_NO_RECORD);
}

// ---- decoder and render ----

class QelAdapterDecode : public QelAdapterOps {
 protected:
  // Does nothing; it gives the record a valid output hook to point to.
  static int32_t Hook(uint64_t, uint64_t, void*) { return 0; }
  void Viewer() {
    dec_.decChannelMode = 0;
    dec_.encChannelMode = 2;
    dec_.decOutputHook = &QelAdapterDecode::Hook;
    dec_.decMaxWidth = 1920;
    dec_.decMaxHeight = 1088;
    Attach(&dec_);
  }
};

TEST_F(QelAdapterDecode, DecoderEntriesBecomeEngineParameters) {
  struct Case {
    const char* name;
    std::vector<uint32_t> kinds;
    int32_t result;
    // Kind 7 yields one parameter record with codec 0 and a failed open, and the valid kind behind
    // it adds no record.
    std::vector<uint32_t> codecs;
  } cases[] = {
      {"no entries", {}, 0, {}},
      {"H.264 then H.265", {0, 2}, 0, {OXE_V_DECODER_H264_SW, OXE_V_DECODER_H265_SW}},
      {"unknown first kind", {7, 0}, SS_QEL_ERR_FAILED, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelEngineProbe::Get().Reset();
    // The record can be wiped because the previous round closed its decoder channel; otherwise the
    // handle would be lost.
    dec_ = QELPARAM{};
    Viewer();
    dec_.decoderCount = static_cast<uint16_t>(c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      dec_.decKinds[i] = c.kinds[i];
      dec_.decPayloadTypes[i] = static_cast<uint16_t>(106 + i);
    }
    EXPECT_EQ(adapter_->DecoderOpen(&dec_), c.result);
    std::vector<uint32_t> codecs;
    for (const auto& p : QelEngineProbe::Get().DecParams()) codecs.push_back(p.eCodecType);
    EXPECT_EQ(codecs, c.codecs);
    // The channel exists even after a failed open, so the caller still has to close it.
    ASSERT_NE(dec_.hDecChannel, nullptr);
    EXPECT_EQ(adapter_->DecoderClose(&dec_), 0);
    EXPECT_EQ(dec_.hDecChannel, nullptr);
  }
}

TEST_F(QelAdapterDecode, StartSkippedAndRenderFailureLeavesNoRender) {
  Viewer();
  ASSERT_EQ(adapter_->DecoderOpen(&dec_), 0);
  QelEngineProbe::Get().Reset();
  // The start reports success although the engine's Decoder_Start is not called.
  EXPECT_EQ(adapter_->DecoderStart(&dec_, true), 0);
  EXPECT_EQ(adapter_->DecoderStop(&dec_), 0);
  EXPECT_EQ(QelEngineProbe::Get().Count("Decoder_Start"), 0);

  for (const char* failing : {"Render_AddStream", "Render_Start"}) {
    SCOPED_TRACE(failing);
    QelEngineProbe::Get().Reset();
    log_.Clear();
    // The engine draws into a platform view that a test cannot hand over
    // as the record's 32-bit view id: the render itself is scripted.
    dec_.hRender = reinterpret_cast<OXE_V_HANDLE>(0x40);
    for (const char* scripted : {"Render_Create", "Render_SetParams", "Render_RemoveStream", "Render_Delete"}) {
      QelEngineProbe::Get().Fail(scripted, 0);
    }
    QelEngineProbe::Get().Fail(failing, OXE_V_ERR_BAD_PARAM);
    EXPECT_EQ(adapter_->RenderStart(&dec_), SS_QEL_ERR_ENGINE);
    EXPECT_EQ(dec_.hRender, nullptr);
    // When a later step fails, RenderStart itself deletes the render, exactly once, and clears the
    // handle.
    EXPECT_EQ(QelEngineProbe::Get().Count("Render_Delete"), 1) << "the created render was left behind";
    QelEngineProbe::Get().Reset();
    // With the handle already cleared, a stop succeeds without engine calls but still writes its
    // end line. The count of one also shows that the failed start did not write it.
    EXPECT_EQ(adapter_->RenderStop(&dec_), 0);
    EXPECT_TRUE(QelEngineProbe::Get().Calls().empty());
    EXPECT_EQ(log_.Count("CSsQELAdapter::RenderStop end"), 1u);
  }
}

TEST_F(QelAdapterDecode, BufferCallbackHandsOnlySlotsThatHoldThePicture) {
  Viewer();
  CSsFrameData ring;
  // An I420 picture takes a full luma plane and two quarter-size chroma planes: 2048 + 512 + 512 =
  // 3072 bytes.
  const SsFrameSlot tmpl = ss_testing::I420Slot(64, 32, 64 * 32 * 3 / 2);
  ASSERT_EQ(ring.InitBuffer(nullptr, nullptr, tmpl, false), 0u);
  dec_.pFrameData = &ring;
  // The callback receives the record's address as an integer, so `dec_` must outlive its use.
  const uint64_t user = reinterpret_cast<uintptr_t>(&dec_);

  uint32_t fits = tmpl.dwSize;
  void* buffer = GetPtrCallbackQel(user, &fits);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer, dec_.currentFrameSlot->pBuffer) << "the slot's own memory, no copy";
  EXPECT_TRUE(messages_.empty());

  // One byte more than the slot holds, 3073, is refused, and the refusal sends a request for an
  // IDR frame.
  uint32_t tooLarge = tmpl.dwSize + 1;
  EXPECT_EQ(GetPtrCallbackQel(user, &tooLarge), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].msg, SS_QEL_MSG_IDR_REQUEST);

  // A slot whose described picture would overflow 32 bits is not handed
  // out, even for a small request.
  SsFrameSlot* slot = ring.GetFrameToInsert();
  ring.CancelInsert();
  // Every viewer slot is changed, so the outcome does not depend on which one the callback picks.
  for (uint32_t i = 0; i < SS_FRAME_VIEWER_SLOTS; ++i) {
    ring.GetFirstSlot()[i].dwWidth = 0x10000;
    ring.GetFirstSlot()[i].dwHeight = 0x10000;
    ring.GetFirstSlot()[i].dwBitCount = 32;
  }
  (void)slot;
  // 65536 x 65536 pixels wrap to 0 in 32 bits, so with wrapped arithmetic a 16-byte request would
  // seem to fit.
  uint32_t small = 16;
  EXPECT_EQ(GetPtrCallbackQel(user, &small), nullptr);
  uint32_t zero = 0;
  EXPECT_EQ(GetPtrCallbackQel(user, &zero), nullptr);
  EXPECT_EQ(GetPtrCallbackQel(0, &small), nullptr);
}

}  // namespace ss_qel_adapter_ops_test
