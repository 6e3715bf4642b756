// The capture records: defaults of a new capability, the rules of the one
// deep frame copy, and the control interface's defaults.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/video_capture/video_capture_defines.h"

namespace video_capture_defines_test {
namespace {

using oxe_engine::VideoCaptureCapability;
using oxe_engine::VideoFrame;

// Builds a record with no assignment at all, so the checks see the member initialisers alone. The
// 24 is what kVideoCodecUnknown holds, the codec type that sends a frame down the raw conversion
// path in IncomingFrame.
TEST(VideoCaptureRecords, NewCapabilityIsZeroButItsTypes) {
  VideoCaptureCapability capability;
  EXPECT_EQ(capability.rawType, 99);
  EXPECT_EQ(capability.codecType, 24) << "no codec: raw pixels";
  const uint32_t scalars[] = {capability.nativeWidth, capability.nativeHeight, capability.width,
                              capability.height,      capability.maxFPS,       capability.fpsNumerator,
                              capability.fpsDenominator, capability.fpsIndex,  capability.FPSNum,
                              capability.originalRatioWidth, capability.originalRatioHeight};
  for (uint32_t value : scalars) EXPECT_EQ(value, 0u);
  EXPECT_EQ(capability.interlaced, 0);
  EXPECT_EQ(capability.eCapSource, 0);
  EXPECT_EQ(capability.isDataChannel, 0);
  // ASSERT ends the test at the first bad index, so a broken list gives one message instead of up
  // to 256.
  for (int i = 0; i < oxe_engine::kCaptureFpsListSize; ++i) {
    ASSERT_EQ(capability.FPS[i], 0u) << i;
    ASSERT_EQ(capability.fpsTimeInterval[i], 0) << i;
  }
}

TEST(VideoCaptureRecords, CopyVideoFrameGrowsExactlyOrReuses) {
  VideoFrame source;
  const std::vector<uint8_t> bytes(300, 0x5A);
  ASSERT_EQ(source.CopyBuffer(bytes.data(), 300), 0);
  source.width = 20;
  source.timeStamp = 1234;
  // 7 differs from the 0 of a new frame, so the check after the copy can tell a copied byte from
  // one left alone.
  source.carriedByte0 = 7;

  VideoFrame empty;
  VideoFrame untouched;
  // Marks the destination before the refused copy, so a copy that took fields over before failing
  // would show.
  untouched.width = 99;
  EXPECT_EQ(oxe_engine::CopyVideoFrame(untouched, empty), -1) << "a source without a buffer";
  EXPECT_EQ(untouched.width, 99u) << "the destination stays as it was";
  EXPECT_EQ(untouched.Buffer(), nullptr);

  VideoFrame small;
  ASSERT_EQ(small.VerifyAndAllocate(100), 0);
  ASSERT_EQ(oxe_engine::CopyVideoFrame(small, source), 0);
  EXPECT_EQ(small.Size(), 300u) << "grown to exactly the source's length";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small.Buffer()) % 16, 0u) << "16-byte aligned";
  EXPECT_EQ(small.Length(), 300u);
  EXPECT_EQ(small.timeStamp, 1234u);
  EXPECT_EQ(small.carriedByte0, 0) << "the first carried byte stays with its frame";

  VideoFrame large;
  ASSERT_EQ(large.VerifyAndAllocate(1000), 0);
  // The address is kept because an unchanged size alone would not prove that the buffer was not
  // replaced by another of 1000 bytes.
  const uint8_t* kept = large.Buffer();
  ASSERT_EQ(oxe_engine::CopyVideoFrame(large, source), 0);
  EXPECT_EQ(large.Buffer(), kept) << "a larger buffer is reused";
  EXPECT_EQ(large.Size(), 1000u);
}

// A refused request must not give up the buffer already held, so the address and the size of 64
// are compared again after the failure.
TEST(VideoCaptureRecords, BufferRequestsBeyondTheLimitFailAndChangeNothing) {
  VideoFrame frame;
  ASSERT_EQ(frame.VerifyAndAllocate(64), 0);
  const uint8_t* kept = frame.Buffer();
  // 2,147,483,631 is the largest request; one byte more must fail.
  EXPECT_NE(frame.VerifyAndAllocate(2147483632u), 0);
  EXPECT_EQ(frame.Buffer(), kept);
  EXPECT_EQ(frame.Size(), 64u);
}

// Uses the base class itself, because VideoCaptureImpl overrides CVS_SetFrameRate and would hide
// the default answer.
TEST(VideoCaptureRecords, ControlInterfaceDefaultsAnswerZero) {
  oxe_engine::ControlVideoSourceCallback control;
  EXPECT_EQ(control.CVS_SetFrameRate(1, 15), 0);
  EXPECT_EQ(control.CVS_RequestResolution(1, 640, 480), 0);
  EXPECT_EQ(control.CVS_NotifySizes(1280, 720, 640, 360), 0);
}

}  // namespace
}  // namespace video_capture_defines_test
