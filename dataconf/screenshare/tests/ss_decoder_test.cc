// The screen decoder over the engine adapter: codec entries, the decoded
// picture's way into the frame ring, the black check and PDU input.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"

namespace ss_decoder_test {

using ss_testing::QelEngineProbe;
using ss_testing::QelFixture;

// Plays the engine's side against CSsDecoderQel. Open runs Init on a list of codec entries, and
// Deliver then asks GetPtrCallbackQel for a buffer, fills it and passes the finished picture to
// DecoderOutputDataCallbackQel, with the address of the decoder's QELPARAM as the user value of
// both calls. Results are read from the slot, the decoder's atomic counters and the captured log.
// A test that delivers pictures calls Ring first, since the buffers are slots of that ring; tests
// of codec entries, PDU input and failed opens leave it uninitialised.
SsCodecCapability Entry(uint32_t type, uint8_t pt, uint8_t flags = 0, uint8_t harq = 0) {
  SsCodecCapability entry{};
  entry.eType = type;
  entry.ucPT = pt;
  entry.ucNetworkFlag = flags;
  entry.ucHaqHeadID = harq;
  return entry;
}

// Init receives pointers to params_, to the storage of entries_ and to ring_, so these are members
// that live as long as the decoder and not locals of Open.
class DecoderQel : public QelFixture {
 protected:
  void SetUp() override {
    QelFixture::SetUp();
    // With the fixture's clock in place, the black check's one-second limit can be stepped with
    // AdvanceMs instead of sleeping.
    clock_use_.use(&clock_);
    // A static call: what it clears belongs to no single decoder, so without it a check made in
    // one test could use up the second of the next.
    CSsDecoderQel::ResetBlackCheckForTesting();
  }
  void TearDown() override {
    // As a member, decoder_ would otherwise be destroyed after the base fixture has already been
    // torn down.
    decoder_.reset();
    QelFixture::TearDown();
  }
  // Answers Init's own result, so a test can expect a failure. decoder_ stays set even then, which
  // lets the test inspect its QELPARAM afterwards.
  uint32_t Open(std::vector<SsCodecCapability> entries, uint32_t redundant = 1, uint32_t width = 1920,
                uint32_t height = 1080) {
    entries_ = std::move(entries);
    params_ = SsDecoderInitParams{};
    params_.width = width;
    params_.height = height;
    // The count is cast to eight bits: 255 entries is the most it can express, and 256 would
    // arrive as 0.
    params_.codecCount = static_cast<uint8_t>(entries_.size());
    params_.codecs = entries_.data();
    params_.uiEnableRedundant = redundant;
    decoder_ = std::make_unique<CSsDecoderQel>();
    return decoder_->Init(&params_, &ring_, nullptr);
  }
  // A viewer ring whose slots hold `bytes` bytes.
  void Ring(uint32_t width, uint32_t height, uint32_t bytes) {
    // The last argument selects the viewer layout; the sharer layout takes true. ASSERT_EQ needs a
    // function returning void, so Ring has no result to check.
    ASSERT_EQ(ring_.InitBuffer(nullptr, nullptr, ss_testing::I420Slot(width, height, bytes), false), 0u);
  }
  // One picture through the engine's two callbacks; the slot it went to.
  SsFrameSlot* Deliver(uint32_t color, uint32_t width, uint32_t height, uint8_t fill) {
    QELPARAM* p = decoder_->GetQelParam();
    // I420 averages 12 bits a pixel: 8 of luma plus two chroma planes at quarter size. 640 x 480
    // gives 460800 bytes, while the same picture in BGRA takes 1228800.
    const uint32_t bits = color == SS_DEC_COLOR_I420 ? 12 : 32;
    uint32_t size = width * height * bits / 8;
    uint8_t* buffer = static_cast<uint8_t*>(GetPtrCallbackQel(reinterpret_cast<uintptr_t>(p), &size));
    if (buffer == nullptr) return nullptr;
    memset(buffer, fill, size);
    // Only the luma plane carries `fill`. Chroma at its neutral 128 makes fill 0 true black and
    // 200 a light grey; zero chroma would give a green picture.
    if (color == SS_DEC_COLOR_I420) memset(buffer + width * height, 128, size - width * height);
    SsQelPicture picture{};
    picture.eVideoFormat = color;
    picture.uiWidth = width;
    picture.uiHeight = height;
    picture.pData = buffer;
    picture.uiDataLen = size;
    CSsDecoderQel::DecoderOutputDataCallbackQel(reinterpret_cast<uintptr_t>(p), 1, &picture);
    // Reached for refused pictures too, so a test can look at the state in which the slot was
    // left.
    return p->currentFrameSlot;
  }

  CSsFrameData ring_;
  std::vector<SsCodecCapability> entries_;
  SsDecoderInitParams params_{};
  std::unique_ptr<CSsDecoderQel> decoder_;
};

// In this table types 1, 3 and 4 become kinds 0, 3 and 2. With redundancy enabled, a reference
// flag of 2 gives mode 0 and flags 0 or 1 give mode 1; with it disabled the mode is 2. The second
// case passes HARQ id 9 with the H.265 entry, yet expects 0. GetCodecType reports the last entry's
// type even if that entry was not recorded, hence 7 in the third case.
TEST_F(DecoderQel, CodecEntriesBecomeDecoderKindsWithTheReferenceEntry) {
  struct Case {
    const char* name;
    std::vector<SsCodecCapability> entries;
    uint32_t redundant;
    std::vector<uint32_t> kinds;
    uint32_t harq;
    uint32_t redundancy;
    uint32_t lastType;
  } cases[] = {
      {"one H.264 entry is the reference", {Entry(1, 106, 1, 5)}, 1, {0}, 5, 1, 1},
      {"the H.265 entry replaces the first as reference",
       {Entry(1, 106, 1, 5), Entry(4, 125, 2, 9)}, 1, {0, 2}, 0, 0, 4},
      {"types 0 and 7 are not recorded", {Entry(0, 100), Entry(3, 124), Entry(7, 101)}, 1, {3}, 0, 1, 7},
      {"no redundancy whatever the flags", {Entry(4, 125, 2)}, 0, {2}, 0, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message count below is per case, so lines from the previous case must go.
    log_.Clear();
    ASSERT_EQ(Open(c.entries, c.redundant), 0u);
    const QELPARAM* p = decoder_->GetQelParam();
    std::vector<uint32_t> kinds(p->decKinds, p->decKinds + p->decoderCount);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(p->harqId, c.harq);
    EXPECT_EQ(p->redundancyMode, c.redundancy);
    EXPECT_EQ(decoder_->GetCodecType(), c.lastType);
    EXPECT_EQ(log_.Count("the codec type(7) is invalid."), c.lastType == 7 ? 1u : 0u);
    // Open overwrites entries_ before it replaces decoder_, so the old decoder is removed while
    // the entries it was given still exist.
    decoder_.reset();
  }
}

TEST_F(DecoderQel, PicturesAreDescribedByColourFormatAndCommitted) {
  // Slots are sized for the larger format: 8294400 bytes hold the BGRA picture, and the I420 one
  // needs 3110400 of them.
  Ring(1920, 1080, 1920 * 1080 * 4);
  ASSERT_EQ(Open({Entry(4, 125)}), 0u);
  struct Case {
    uint32_t color;
    uint32_t bits;
    // Bytes from one row to the next: one per pixel in the I420 luma plane, so 1920, and four per
    // pixel in BGRA, so 7680.
    uint32_t line;
  } cases[] = {{SS_DEC_COLOR_I420, 12, 1920}, {SS_DEC_COLOR_BGRA, 32, 7680}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    SsFrameSlot* slot = Deliver(c.color, 1920, 1080, 200);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->dwBitCount, c.bits);
    EXPECT_EQ(slot->dwLineSize, c.line);
    EXPECT_EQ(slot->dwState, SS_FRAME_STATE_READY);
  }
  EXPECT_EQ(decoder_->dwFrameOutputCount.load(), 2u);

  // Wider than Init's maximum: dropped, not counted, the slot left empty.
  SsFrameSlot* wide = Deliver(SS_DEC_COLOR_I420, 1922, 1080, 200);
  // The picture needs 3113640 bytes and would fit the slot, so it is the width, 1922 against
  // Init's 1920, that gets it refused.
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->dwState, SS_FRAME_STATE_EMPTY);
  EXPECT_EQ(decoder_->dwFrameOutputCount.load(), 2u);
  EXPECT_EQ(log_.Count("DecoderOutputDataCallbackQel, size error."), 1u);
}

TEST_F(DecoderQel, DescribedSizeBeyondTheSlotIsNotCommitted) {
  Ring(320, 240, 320 * 240 * 3 / 2);
  ASSERT_EQ(Open({Entry(4, 125)}, 1, 1920, 1080), 0u);
  QELPARAM* p = decoder_->GetQelParam();
  uint32_t size = 320 * 240 * 3 / 2;
  // Asking for a buffer comes first because it gives currentFrameSlot the slot that the output
  // callback then works on.
  ASSERT_NE(GetPtrCallbackQel(reinterpret_cast<uintptr_t>(p), &size), nullptr);
  // The engine claims a short length for a picture that cannot fit.
  SsQelPicture picture{};
  picture.eVideoFormat = SS_DEC_COLOR_BGRA;
  picture.uiWidth = 640;
  picture.uiHeight = 480;
  // 640 x 480 in BGRA takes 1228800 bytes and the slot has 115200. The claimed 16 would pass a
  // test of the length alone, so the size has to be worked out from the described dimensions. They
  // lie within Init's 1920 x 1080, which leaves the slot as the limit.
  picture.uiDataLen = 16;
  CSsDecoderQel::DecoderOutputDataCallbackQel(reinterpret_cast<uintptr_t>(p), 1, &picture);
  EXPECT_EQ(p->currentFrameSlot->dwState, SS_FRAME_STATE_EMPTY);
  EXPECT_EQ(p->currentFrameSlot->dwWidth, 320u) << "the slot was re-described";
  EXPECT_EQ(decoder_->dwFrameOutputCount.load(), 0u);
}

// Pictures arrive at 0, 400 and 1000 ms. The bright one at 400 ms leaves the black state as it
// was, and the one at exactly 1000 ms is checked again, so the limit includes the full second.
TEST_F(DecoderQel, BlackCheckRunsAtMostOnceASecond) {
  Ring(640, 480, 640 * 480 * 3 / 2);
  ASSERT_EQ(Open({Entry(4, 125)}), 0u);
  ASSERT_NE(Deliver(SS_DEC_COLOR_I420, 640, 480, 0), nullptr);  // black
  EXPECT_EQ(decoder_->dwBlackState.load(), SS_DEC_BLACK_YES);
  clock_.AdvanceMs(400);
  ASSERT_NE(Deliver(SS_DEC_COLOR_I420, 640, 480, 200), nullptr);
  EXPECT_EQ(decoder_->dwBlackState.load(), SS_DEC_BLACK_YES) << "checked again within the second";
  clock_.AdvanceMs(600);
  ASSERT_NE(Deliver(SS_DEC_COLOR_I420, 640, 480, 200), nullptr);
  EXPECT_EQ(decoder_->dwBlackState.load(), SS_DEC_BLACK_NO);
}

TEST_F(DecoderQel, PduTypesSelectControlOrMediaInput) {
  ASSERT_EQ(Open({Entry(4, 125)}), 0u);
  const uint8_t pdu[4] = {1, 2, 3, 4};
  EXPECT_EQ(decoder_->DecodeFrame(pdu, sizeof(pdu), 4), 0u);
  EXPECT_EQ(decoder_->DecodeFrame(pdu, sizeof(pdu), 3), 0u);
  EXPECT_EQ(decoder_->DecodeFrame(pdu, sizeof(pdu), 9), 0u);  // unknown: control data, logged
  EXPECT_EQ(decoder_->DecodeFrame(nullptr, 4, 3), SS_ERR_NULL_ARG);
  // Types 4 and 9 make up the two control inputs and type 3 the one media input; the null buffer,
  // though sent as type 3, is counted nowhere.
  EXPECT_EQ(decoder_->dwRtcpInputCount.load(), 2u);
  EXPECT_EQ(decoder_->dwRtpInputCount.load(), 1u);
  EXPECT_EQ(log_.Count("package type error. current package type is: 9"), 1u);
}

TEST_F(DecoderQel, FailedOpenLeavesNoChannel) {
  QelEngineProbe::Get().Fail("Decoder_SetParams", OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(Open({Entry(4, 125)}), SS_QEL_ERR_FAILED);
  EXPECT_EQ(decoder_->GetQelParam()->hDecChannel, nullptr);
  // Clears the first forced failure, so that the second Open gets past Decoder_SetParams and fails
  // at the later Decoder_Start.
  QelEngineProbe::Get().Reset();
  QelEngineProbe::Get().Fail("Decoder_Start", OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(Open({Entry(4, 125)}), SS_QEL_ERR_FAILED);
  EXPECT_EQ(decoder_->GetQelParam()->hDecChannel, nullptr);
}

}  // namespace ss_decoder_test
