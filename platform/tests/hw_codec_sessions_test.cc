// The hardware-codec stand-in's sessions and media buffers over the fake
// backend: what a compression session emits (length-prefixed units, the
// parameter sets in the format description, key and dependent pictures),
// scripted drops and failures, hangs that the test releases, properties read
// back, invalid sessions, decompression output, and bounds of the buffers.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/codec/hw_decompression_session.h"

namespace hw_codec_sessions_test {
namespace {

namespace hw = platform::codec;
namespace gfx = platform::graphics;
using Bytes = std::vector<uint8_t>;

// Keeps the latest output, while count adds up over the session. depends stays at -1 until a first
// sample arrives.
struct Output {
  int32_t status = 0;
  uint32_t flags = 0;
  Bytes data;
  int32_t depends = -1;
  Bytes sps;
  void* frame = nullptr;
  int count = 0;
};

// The session calls this for dropped frames too, with a null sample. Status, flags and frame are
// then renewed and data is emptied, but depends and sps keep what an earlier sample left.
void OnOutput(void* ref, void* frame, int32_t status, uint32_t flags, hw::HwSampleBuffer* sample) {
  auto* out = static_cast<Output*>(ref);
  ++out->count;
  out->status = status;
  out->flags = flags;
  out->frame = frame;
  out->data.clear();
  if (sample == nullptr) return;
  uint8_t* data = nullptr;
  size_t length = 0;
  hw::HwBlockBufferGetDataPointer(hw::HwSampleBufferGetDataBuffer(sample), 0, &length, nullptr,
                                  &data);
  // Copied, so the test can compare the bytes after the callback has returned.
  out->data.assign(data, data + length);
  out->depends = hw::HwSampleBufferGetDependsOnOthers(sample);
  const uint8_t* set = nullptr;
  size_t size = 0;
  // Index 0 of the H.264 sets. Any status other than OK leaves sps as it was.
  if (hw::HwFormatDescriptionGetH264ParameterSetAtIndex(
          hw::HwSampleBufferGetFormatDescription(sample), 0, &set, &size, nullptr, nullptr) ==
      hw::kHwStatusOk) {
    out->sps.assign(set, set + size);
  }
}

// Gives each test the fake backend and one 64 x 48 picture, the size the tests open their
// compression sessions with. Scripts are set by the tests themselves, and the reset at both ends
// keeps one test's script out of the next.
class FakeBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::HwCodecReset();
    ASSERT_EQ(hw::HwCodecSetBackend(hw::kHwBackendFake), hw::kHwStatusOk);
    picture_ = gfx::PixelBufferCreate(gfx::kPixelFormatI420, 64, 48, nullptr);
  }
  void TearDown() override {
    // Comes first, so that a call still blocked by a scripted hang can return before the picture
    // and the backend's state go away.
    hw::HwFakeReleaseHangs();
    gfx::PixelBufferRelease(picture_);
    hw::HwCodecReset();
  }
  // Submits the shared picture with a fixed time of 33333/1000000 s and no duration. Only the
  // key-frame wish and the frame's reference vary between calls.
  int32_t Encode(hw::HwCompressionSession* s, bool key, void* frame = nullptr) {
    hw::HwFrameProperties props;
    props.force_key_frame = key;
    return hw::HwCompressionSessionEncodeFrame(s, picture_, hw::HwTimeMake(33333, 1000000),
                                               hw::kHwTimeInvalid, &props, frame, nullptr);
  }
  gfx::PixelBuffer* picture_ = nullptr;
};

TEST_F(FakeBackend, EmitsLengthPrefixedUnitsWithParameterSetsAside) {
  hw::HwFakeScript script;
  script.key_frame_units = {{0x65, 1, 2, 3}, {0x65, 4, 5}};
  script.delta_frame_units = {{0x41, 9}};
  hw::HwCodecSetFakeScript(script);
  Output out;
  hw::HwCompressionSession* s = nullptr;
  ASSERT_EQ(hw::HwCompressionSessionCreateWithOutput(64, 48, hw::kHwCodecH264, OnOutput, &out, &s),
            hw::kHwStatusOk);
  // Only the address matters: it travels through the session as the frame's reference and is
  // compared below.
  int tag = 0;
  ASSERT_EQ(Encode(s, false, &tag), hw::kHwStatusOk);
  EXPECT_EQ(out.frame, &tag) << "the frame's reference comes back with its picture";
  // Each unit is preceded by its length in 4 bytes, highest byte first: 4 and four bytes, then 3
  // and three bytes, 15 in all. No key picture was asked for, yet the key units come out. The
  // result is checked at once, so the fake must deliver before the encode call returns.
  EXPECT_EQ(out.data, (Bytes{0, 0, 0, 4, 0x65, 1, 2, 3, 0, 0, 0, 3, 0x65, 4, 5}))
      << "the first picture of a session is a key picture";
  EXPECT_EQ(out.depends, 0);
  ASSERT_FALSE(out.sps.empty());
  // The low five bits of an H.264 unit's first byte are its type, and 7 is the sequence parameter
  // set. The check for empty above guards the index.
  EXPECT_EQ(out.sps[0] & 0x1F, 7) << "set 0 of an H.264 description is the SPS";
  ASSERT_EQ(Encode(s, false), hw::kHwStatusOk);
  EXPECT_EQ(out.data, (Bytes{0, 0, 0, 2, 0x41, 9}));
  EXPECT_EQ(out.depends, 1);
  ASSERT_EQ(Encode(s, true), hw::kHwStatusOk);
  EXPECT_EQ(out.depends, 0) << "a forced key frame";
  // One, not two: the first picture was a key picture without being asked for, and only asked-for
  // ones are counted.
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 1);
  EXPECT_EQ(hw::HwFakeGetStats().last_presentation.value, 33333);
  hw::HwCompressionSessionRelease(s);
  EXPECT_EQ(hw::HwCodecLiveSessions(), 0);
}

TEST_F(FakeBackend, ScriptedStatusesDropsAndInvalidation) {
  hw::HwFakeScript script;
  script.drop_outputs = 2;
  // Scripts a failure for this one property; the bit rate set further down must still be accepted.
  script.property_status[hw::kHwPropertyDataRateLimits] = -77;
  hw::HwCodecSetFakeScript(script);
  Output out;
  hw::HwCompressionSession* s = nullptr;
  ASSERT_EQ(hw::HwCompressionSessionCreateWithOutput(64, 48, hw::kHwCodecH265, OnOutput, &out, &s),
            hw::kHwStatusOk);
  EXPECT_EQ(hw::HwCompressionSessionSetProperty(s, hw::kHwPropertyDataRateLimits,
                                                hw::HwDataRateLimit(1000, 1)),
            -77);
  hw::HwPropertyValue value;
  EXPECT_FALSE(hw::HwCompressionSessionCopyProperty(s, hw::kHwPropertyDataRateLimits, &value))
      << "a refused value is not kept";
  ASSERT_EQ(hw::HwCompressionSessionSetProperty(s, hw::kHwPropertyAverageBitRate,
                                                hw::HwNumber(1040000)),
            hw::kHwStatusOk);
  ASSERT_TRUE(hw::HwCompressionSessionCopyProperty(s, hw::kHwPropertyAverageBitRate, &value));
  EXPECT_EQ(value.number, 1040000);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Encode(s, false), hw::kHwStatusOk);
  // Three frames, three callbacks: the two dropped outputs are reported as well, just without a
  // picture.
  EXPECT_EQ(out.count, 3);
  EXPECT_EQ(out.flags, 0u) << "the third output is a picture again";
  EXPECT_FALSE(out.data.empty());
  // The session stops accepting work here but still has to be released below.
  hw::HwCompressionSessionInvalidate(s);
  EXPECT_EQ(Encode(s, false), hw::kHwStatusInvalidSession);
  EXPECT_EQ(hw::HwCompressionSessionCompleteFrames(s, hw::kHwTimeInvalid),
            hw::kHwStatusInvalidSession);
  hw::HwCompressionSessionRelease(s);

  // A fresh script, so the drops and the property failure from above do not carry over.
  script = hw::HwFakeScript();
  script.create_status = -12345;
  hw::HwCodecSetFakeScript(script);
  EXPECT_EQ(hw::HwCompressionSessionCreate(64, 48, hw::kHwCodecH264, &s), -12345);
  // s still held the session released above, so null here shows that a failed creation overwrites
  // the caller's pointer.
  EXPECT_EQ(s, nullptr);
}

TEST_F(FakeBackend, HangsBlockOnlyTheirCallerUntilReleased) {
  hw::HwFakeScript script;
  script.hang_complete = true;
  hw::HwCodecSetFakeScript(script);
  Output out;
  hw::HwCompressionSession* s = nullptr;
  ASSERT_EQ(hw::HwCompressionSessionCreateWithOutput(64, 48, hw::kHwCodecH264, OnOutput, &out, &s),
            hw::kHwStatusOk);
  // Atomic, because the flushing thread writes it while this one reads it.
  std::atomic<bool> returned{false};
  std::thread flusher([&] {
    hw::HwCompressionSessionCompleteFrames(s, hw::kHwTimeInvalid);
    returned = true;
  });
  // Waits until the call is known to be stuck. Without this the checks below could run before the
  // thread had even entered the session.
  ASSERT_TRUE(hw::HwFakeAwaitHungCalls(1, 20000));
  // Would block too if the hanging call kept the session locked.
  EXPECT_EQ(Encode(s, false), hw::kHwStatusOk) << "another call on the session still works";
  EXPECT_FALSE(returned.load());
  // Must come before the join, which would otherwise wait for a call that cannot return.
  hw::HwFakeReleaseHangs();
  flusher.join();
  EXPECT_TRUE(returned.load());
  // Only after the join, since the thread was using the session until then.
  hw::HwCompressionSessionRelease(s);
}

struct Picture {
  int count = 0;
  uint32_t format = 0;
  int32_t width = 0;
  uint8_t luma = 0;
  int32_t lock = 0;
};

void OnPicture(void* ref, void*, int32_t, uint32_t, gfx::PixelBuffer* image, hw::HwTime,
               hw::HwTime) {
  // Stores the result of the lock and reads the first luma byte only when it was obtained. After a
  // failed lock, luma keeps its earlier value and there is nothing to unlock.
  auto* p = static_cast<Picture*>(ref);
  ++p->count;
  p->format = gfx::PixelBufferGetPixelFormat(image);
  p->width = gfx::PixelBufferGetWidth(image);
  p->lock = gfx::PixelBufferLockBaseAddress(image);
  if (p->lock == gfx::kPixelBufferOk) {
    p->luma = gfx::PixelBufferGetBaseAddressOfPlane(image, 0)[0];
    gfx::PixelBufferUnlockBaseAddress(image);
  }
}

TEST_F(FakeBackend, DecompressionEmitsScriptedPicturesAndFailures) {
  const uint8_t sps[] = {0x67, 0x42, 0x00, 0x1E};
  const uint8_t pps[] = {0x68, 0xCE};
  const uint8_t* sets[] = {sps, pps};
  const size_t sizes[] = {sizeof(sps), sizeof(pps)};
  hw::HwFormatDescription* format = nullptr;
  ASSERT_EQ(hw::HwFormatDescriptionCreateFromH264ParameterSets(2, sets, sizes, 4, &format),
            hw::kHwStatusOk);
  const uint8_t* swapped[] = {pps, sps};
  hw::HwFormatDescription* bad = nullptr;
  EXPECT_EQ(hw::HwFormatDescriptionCreateFromH264ParameterSets(2, swapped, sizes, 4, &bad),
            hw::kHwStatusBadArgument)
      << "set 0 must be an SPS";
  hw::HwFakeScript script;
  script.decoded_luma = 130;
  // One failure, for the first decoded picture only; the second must lock normally and show the
  // luma of 130.
  script.decoded_lock_failures = 1;
  hw::HwCodecSetFakeScript(script);
  Picture picture;
  hw::HwDecompressionSession* s = nullptr;
  ASSERT_EQ(hw::HwDecompressionSessionCreate(format, gfx::kPixelFormatNV12Full, OnPicture,
                                             &picture, &s),
            hw::kHwStatusOk);
  // A length of 2 in 4 bytes, the prefix size given to the format description, and then the 2
  // bytes of the unit.
  uint8_t unit[] = {0, 0, 0, 2, 0x65, 0x88};
  hw::HwBlockBuffer* block = nullptr;
  ASSERT_EQ(hw::HwBlockBufferCreateWithMemoryBlock(unit, sizeof(unit), &block), hw::kHwStatusOk);
  hw::HwSampleBuffer* sample = nullptr;
  ASSERT_EQ(hw::HwSampleBufferCreateReady(block, format, 1, sizeof(unit), &sample),
            hw::kHwStatusOk);
  ASSERT_EQ(hw::HwDecompressionSessionDecodeFrame(s, sample, 0, nullptr, nullptr), hw::kHwStatusOk);
  // The decode itself succeeded and the callback ran; only access to the picture's memory failed.
  EXPECT_EQ(picture.lock, gfx::kPixelBufferLockFailed) << "the first picture's lock fails";
  // The same sample is decoded again, so decoding must not use it up.
  ASSERT_EQ(hw::HwDecompressionSessionDecodeFrame(s, sample, 0, nullptr, nullptr), hw::kHwStatusOk);
  EXPECT_EQ(picture.count, 2);
  EXPECT_EQ(picture.format, gfx::kPixelFormatNV12Full);
  EXPECT_EQ(picture.width, 64);
  EXPECT_EQ(picture.luma, 130);
  script.decode_status = hw::kHwStatusBadData;
  // The session is already open: a new script has to take effect for sessions that exist, not just
  // for those created later.
  hw::HwCodecSetFakeScript(script);
  EXPECT_EQ(hw::HwDecompressionSessionDecodeFrame(s, sample, 0, nullptr, nullptr),
            hw::kHwStatusBadData);
  // Still 2, so a failed decode answers through its status and does not call back.
  EXPECT_EQ(picture.count, 2);
  hw::HwSampleBufferRelease(sample);
  hw::HwBlockBufferRelease(block);
  hw::HwDecompressionSessionRelease(s);
  hw::HwFormatDescriptionRelease(format);
  // Everything created here has been released by now, so a count above 0 would mean that a
  // reference was kept somewhere.
  EXPECT_EQ(hw::HwCodecLiveDecompressionSessions(), 0);
  EXPECT_EQ(hw::HwMediaBuffersLive(), 0);
}

TEST(HwMediaBuffers, SamplesStayWithinTheirBlocks) {
  hw::HwBlockBuffer* block = nullptr;
  hw::HwSampleBuffer* sample = nullptr;
  ASSERT_EQ(hw::HwBlockBufferCreateOwned(16, &block), hw::kHwStatusOk);
  EXPECT_EQ(hw::HwSampleBufferCreateReady(block, nullptr, 1, 17, &sample), hw::kHwStatusBadArgument)
      << "a sample larger than its block";
  // 16 bytes do fit the block, so it is the count of 2 samples that is refused.
  EXPECT_EQ(hw::HwSampleBufferCreateReady(block, nullptr, 2, 16, &sample), hw::kHwStatusBadArgument);
  // An offset of 17 lies beyond the block's 16 bytes. The three results are not wanted and are
  // passed as null.
  EXPECT_EQ(hw::HwBlockBufferGetDataPointer(block, 17, nullptr, nullptr, nullptr),
            hw::kHwStatusBadArgument);
  hw::HwBlockBufferRelease(block);
}

TEST(HwPropertyNames, SymbolsAndTextsFindTheirKeys) {
  hw::HwCodecReset();
  EXPECT_EQ(hw::HwPropertyKeyFromName("kVTCompressionPropertyKey_ExpectedFrameRate"),
            hw::kHwPropertyExpectedFrameRate);
  // The bare text works as well as the full symbol name.
  EXPECT_EQ(hw::HwPropertyKeyFromName("PrioritizeEncodingSpeedOverQuality"),
            hw::kHwPropertyPrioritizeSpeed);
  // The lookup of a symbol depends on the system version set here, so callers have to be ready for
  // -1 even for a name that is spelled correctly.
  hw::HwCodecSetSystemMajorVersion(13);
  EXPECT_EQ(hw::HwPropertyKeyFromName("kVTCompressionPropertyKey_PrioritizeEncodingSpeedOverQuality"),
            -1)
      << "older systems do not export the symbol";
  EXPECT_EQ(hw::HwPropertyKeyFromName("NoSuchKey"), -1);
  hw::HwCodecReset();
}

}  // namespace
}  // namespace hw_codec_sessions_test
