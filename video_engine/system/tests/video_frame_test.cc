// VideoFrame: defaults, deep copy and its field rules, buffer growth and
// reuse, swapping, freeing, and the checks on sizes and strides that come
// from capture and decoders. Copies of same-sized pictures allocate nothing
// after the first.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/system/frame_errors.h"
#include "video_engine/system/video_frame.h"

namespace video_frame_test {
namespace {

using oxe_engine::FrameRect;
using oxe_engine::VideoFrame;

// A frame with every field set to a distinct value and `length` bytes of a
// counting pattern.
void FillFrame(VideoFrame& frame, uint32_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  ASSERT_EQ(frame.CopyBuffer(bytes.data(), length), oxe_engine::kFrameOk);
  frame.timeStamp = 90000u + seed;
  frame.captureTimeMs = 1234567890123ull + seed;
  frame.captureTimeKind = oxe_engine::kCaptureTimeAbsolute;
  frame.width = 16u + seed;
  frame.height = 8u + seed;
  frame.renderTimeMs = 555 + seed;
  frame.orientation = static_cast<uint16_t>(90 + seed);
  frame.carriedByte0 = static_cast<uint8_t>(1 + seed);
  frame.carriedByte1 = static_cast<uint8_t>(2 + seed);
  frame.carriedValue0 = 3 + seed;
  frame.rawType = oxe_engine::kRawTypeNV12;
  frame.targetWidth = 4u + seed;
  frame.targetHeight = 5u + seed;
  frame.beforeEncodeTimeMs = 6 + seed;
  frame.carriedValue1 = 7 + seed;
  frame.carriedValue2 = 8u + seed;
  frame.carriedValue3 = 9 + seed;
  frame.crop = FrameRect{1, 2, 3, 4 + seed};
  frame.carriedValue4 = 10 + seed;
  frame.carriedValue5 = 11u + seed;
}

TEST(VideoFrame, NewFrameIsEmptyWithRawTypeUnset) {
  VideoFrame frame;
  EXPECT_EQ(frame.Buffer(), nullptr);
  EXPECT_EQ(frame.Size(), 0u);
  EXPECT_EQ(frame.Length(), 0u);
  EXPECT_EQ(frame.width, 0u);
  EXPECT_EQ(frame.height, 0u);
  EXPECT_EQ(frame.captureTimeMs, 0u);
  EXPECT_EQ(frame.cropRef, nullptr);
  EXPECT_EQ(frame.rawType, oxe_engine::kRawTypeUnset) << "a new frame's raw type must be 99";
}

TEST(VideoFrame, CopyTakesEveryFieldButTheBufferAndTheTwoThatStay) {
  VideoFrame source;
  FillFrame(source, 64, 7);
  FrameRect outside{5, 6, 7, 8};
  source.cropRef = &outside;
  VideoFrame copy;
  copy.carriedByte0 = 0xAA;
  copy.carriedValue0 = -5;
  ASSERT_EQ(copy.CopyFrame(source), oxe_engine::kFrameOk);
  ASSERT_NE(copy.Buffer(), source.Buffer()) << "a copy must not share the buffer";
  EXPECT_EQ(copy.Length(), 64u);
  EXPECT_EQ(std::memcmp(copy.Buffer(), source.Buffer(), 64), 0) << "picture bytes differ";
  EXPECT_EQ(copy.timeStamp, source.timeStamp);
  EXPECT_EQ(copy.captureTimeMs, source.captureTimeMs);
  EXPECT_EQ(copy.captureTimeKind, source.captureTimeKind);
  EXPECT_EQ(copy.width, source.width);
  EXPECT_EQ(copy.height, source.height);
  EXPECT_EQ(copy.renderTimeMs, source.renderTimeMs);
  EXPECT_EQ(copy.orientation, source.orientation);
  EXPECT_EQ(copy.carriedByte1, source.carriedByte1);
  EXPECT_EQ(copy.rawType, source.rawType);
  EXPECT_EQ(copy.targetWidth, source.targetWidth);
  EXPECT_EQ(copy.targetHeight, source.targetHeight);
  EXPECT_EQ(copy.beforeEncodeTimeMs, source.beforeEncodeTimeMs);
  EXPECT_EQ(copy.carriedValue1, source.carriedValue1);
  EXPECT_EQ(copy.carriedValue2, source.carriedValue2);
  EXPECT_EQ(copy.carriedValue3, source.carriedValue3);
  EXPECT_EQ(copy.crop.height, source.crop.height);
  EXPECT_EQ(copy.carriedValue4, source.carriedValue4);
  EXPECT_EQ(copy.cropRef, &outside) << "the crop pointer is copied as a pointer";
  EXPECT_EQ(copy.carriedValue5, source.carriedValue5);
  EXPECT_EQ(copy.carriedByte0, 0xAA) << "the first carried byte stays with its frame";
  EXPECT_EQ(copy.carriedValue0, -5) << "the carried value after it stays with its frame";
}

TEST(VideoFrame, CopyFromAFrameWithoutBufferFailsAndLeavesTheDestination) {
  VideoFrame empty;
  VideoFrame destination;
  FillFrame(destination, 32, 1);
  const uint8_t* before = destination.Buffer();
  EXPECT_EQ(destination.CopyFrame(empty), oxe_engine::kFrameError);
  EXPECT_EQ(destination.Buffer(), before);
  EXPECT_EQ(destination.Length(), 32u);
  EXPECT_EQ(destination.width, 17u);
}

TEST(VideoFrame, CopyGrowsASmallBufferToExactlyTheLengthAndReusesALargeOne) {
  VideoFrame source;
  FillFrame(source, 100, 3);
  VideoFrame small;
  ASSERT_EQ(small.VerifyAndAllocate(10), oxe_engine::kFrameOk);
  ASSERT_EQ(small.CopyFrame(source), oxe_engine::kFrameOk);
  EXPECT_EQ(small.Size(), 100u) << "a grown buffer has exactly the needed size";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small.Buffer()) % 16, 0u);

  VideoFrame large;
  ASSERT_EQ(large.VerifyAndAllocate(500), oxe_engine::kFrameOk);
  const uint8_t* kept = large.Buffer();
  ASSERT_EQ(large.CopyFrame(source), oxe_engine::kFrameOk);
  EXPECT_EQ(large.Buffer(), kept) << "a large enough buffer must be reused";
  EXPECT_EQ(large.Size(), 500u);
  EXPECT_EQ(large.Length(), 100u);
}

TEST(VideoFrame, GrowingKeepsTheBytesInUseAndRefusesOversizedRequests) {
  VideoFrame frame;
  FillFrame(frame, 20, 0);
  ASSERT_EQ(frame.VerifyAndAllocate(4096), oxe_engine::kFrameOk);
  for (uint32_t i = 0; i < 20; ++i) {
    ASSERT_EQ(frame.Buffer()[i], i) << "byte " << i << " lost when the buffer grew";
  }
  const uint8_t* before = frame.Buffer();
  EXPECT_EQ(frame.VerifyAndAllocate(0x7FFFFFF0u), oxe_engine::kFrameError);
  EXPECT_EQ(frame.Buffer(), before) << "a refused request must leave the frame";
  EXPECT_EQ(frame.Size(), 4096u);
  EXPECT_EQ(frame.SetLength(4097), oxe_engine::kFrameError) << "length beyond the buffer";
  EXPECT_EQ(frame.Length(), 20u);
  EXPECT_EQ(frame.CopyBuffer(nullptr, 5), oxe_engine::kFrameError);
}

TEST(VideoFrame, SwapExchangesBuffersAndFields) {
  VideoFrame a;
  VideoFrame b;
  FillFrame(a, 40, 1);
  FillFrame(b, 80, 2);
  const uint8_t* buffer_a = a.Buffer();
  const uint8_t* buffer_b = b.Buffer();
  a.SwapFrame(b);
  EXPECT_EQ(a.Buffer(), buffer_b);
  EXPECT_EQ(b.Buffer(), buffer_a);
  EXPECT_EQ(a.Length(), 80u);
  EXPECT_EQ(b.Length(), 40u);
  EXPECT_EQ(a.width, 18u);
  EXPECT_EQ(b.width, 17u);
  EXPECT_EQ(a.carriedByte0, 3) << "a swap exchanges every field, the staying ones too";
  a.SwapFrame(a);
  EXPECT_EQ(a.Buffer(), buffer_b) << "swapping with itself changes nothing";
}

TEST(VideoFrame, FreeBufferKeepsSizesButNoLaterCallTrustsThem) {
  VideoFrame bare;
  FrameRect outside;
  bare.cropRef = &outside;
  bare.FreeBuffer();
  EXPECT_EQ(bare.cropRef, nullptr) << "freeing a frame without buffer clears the pointer";

  VideoFrame frame;
  FillFrame(frame, 64, 0);
  frame.cropRef = &outside;
  frame.FreeBuffer();
  EXPECT_EQ(frame.Buffer(), nullptr);
  EXPECT_EQ(frame.cropRef, nullptr);
  EXPECT_EQ(frame.Size(), 64u) << "size stays as it was";
  EXPECT_EQ(frame.Length(), 64u) << "length stays as it was";
  // A stale size must not pass for a buffer.
  EXPECT_EQ(frame.SetLength(10), oxe_engine::kFrameError);
  ASSERT_EQ(frame.VerifyAndAllocate(32), oxe_engine::kFrameOk);
  ASSERT_NE(frame.Buffer(), nullptr) << "a freed frame must allocate again";
  EXPECT_EQ(frame.Size(), 32u);
  VideoFrame copy;
  frame.FreeBuffer();
  EXPECT_EQ(copy.CopyFrame(frame), oxe_engine::kFrameError) << "a freed frame is no source";
}

TEST(VideoFrame, I420SizesAreCheckedForZeroOddAndOverflow) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    int32_t result;
    uint32_t size;
  };
  const Case cases[] = {
      {"720p", 1280, 720, oxe_engine::kFrameOk, 1280 * 720 * 3 / 2},
      {"odd sizes keep their last chroma row and column", 3, 3, oxe_engine::kFrameOk, 9 + 2 * 4},
      {"one pixel", 1, 1, oxe_engine::kFrameOk, 3},
      {"zero width", 0, 720, oxe_engine::kFrameError, 0},
      {"zero height", 1280, 0, oxe_engine::kFrameError, 0},
      {"product wraps 32 bits", 65536, 65536, oxe_engine::kFrameError, 0},
      {"just over the buffer limit", 65535, 21846, oxe_engine::kFrameError, 0},
      {"huge width", 0xFFFFFFFFu, 2, oxe_engine::kFrameError, 0},
  };
  for (const Case& c : cases) {
    uint32_t size = 0;
    EXPECT_EQ(oxe_engine::CalcI420BufferSize(c.width, c.height, &size), c.result) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
}

TEST(VideoFrame, PlaneCopiesRefuseBadGeometryAndLeaveTheFrame) {
  std::vector<uint8_t> plane(64 * 64, 0x11);
  const uint8_t* p = plane.data();
  struct Case {
    const char* name;
    uint32_t width, height;
    const uint8_t *y, *u, *v;
    int32_t sy, su, sv;
  };
  const Case cases[] = {
      {"zero width", 0, 16, p, p, p, 16, 8, 8},
      {"zero height", 16, 0, p, p, p, 16, 8, 8},
      {"overflowing size", 65536, 65536, p, p, p, 65536, 32768, 32768},
      {"luma stride short", 16, 16, p, p, p, 15, 8, 8},
      {"chroma stride short", 16, 16, p, p, p, 16, 7, 8},
      {"odd width chroma stride short", 15, 16, p, p, p, 15, 8, 7},
      {"negative stride", 16, 16, p, p, p, -16, 8, 8},
      {"null luma", 16, 16, nullptr, p, p, 16, 8, 8},
      {"null chroma", 16, 16, p, p, nullptr, 16, 8, 8},
  };
  for (const Case& c : cases) {
    VideoFrame frame;
    FillFrame(frame, 10, 0);
    const uint8_t* before = frame.Buffer();
    EXPECT_EQ(frame.CopyFromI420Planes(c.width, c.height, c.y, c.sy, c.u, c.su, c.v, c.sv),
              oxe_engine::kFrameError)
        << c.name;
    EXPECT_EQ(frame.Buffer(), before) << c.name;
    EXPECT_EQ(frame.Length(), 10u) << c.name;
    EXPECT_EQ(frame.width, 16u) << c.name;
  }
}

TEST(VideoFrame, PlaneCopyPacksAnOddSizedPictureFromPaddedPlanes) {
  // 5x3 picture, planes with 8-byte strides whose padding holds 0xEE.
  const uint32_t w = 5, h = 3, cw = 3, ch = 2;
  std::vector<uint8_t> y(8 * h, 0xEE), u(8 * ch, 0xEE), v(8 * ch, 0xEE);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) y[r * 8 + c] = static_cast<uint8_t>(r * 10 + c);
  for (uint32_t r = 0; r < ch; ++r)
    for (uint32_t c = 0; c < cw; ++c) {
      u[r * 8 + c] = static_cast<uint8_t>(100 + r * 10 + c);
      v[r * 8 + c] = static_cast<uint8_t>(200 + r * 10 + c);
    }
  VideoFrame frame;
  ASSERT_EQ(frame.CopyFromI420Planes(w, h, y.data(), 8, u.data(), 8, v.data(), 8),
            oxe_engine::kFrameOk);
  ASSERT_EQ(frame.Length(), w * h + 2 * cw * ch);
  EXPECT_EQ(frame.width, w);
  EXPECT_EQ(frame.height, h);
  EXPECT_EQ(frame.rawType, oxe_engine::kRawTypeI420);
  const uint8_t* out = frame.Buffer();
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) ASSERT_EQ(out[r * w + c], r * 10 + c) << "Y " << r << "," << c;
  out += w * h;
  for (uint32_t r = 0; r < ch; ++r)
    for (uint32_t c = 0; c < cw; ++c) ASSERT_EQ(out[r * cw + c], 100 + r * 10 + c) << "U";
  out += cw * ch;
  for (uint32_t r = 0; r < ch; ++r)
    for (uint32_t c = 0; c < cw; ++c) ASSERT_EQ(out[r * cw + c], 200 + r * 10 + c) << "V";
}

TEST(VideoFrame, CopiesOfSameSizedPicturesAllocateNothingAfterWarmUp) {
  const uint32_t w = 1280, h = 720;
  std::vector<uint8_t> y(w * h, 1), u(w * h / 4, 2), v(w * h / 4, 3);
  VideoFrame captured;
  VideoFrame staged;
  VideoFrame spare;
  // Warm-up: every frame gets its buffer once.
  ASSERT_EQ(captured.CopyFromI420Planes(w, h, y.data(), w, u.data(), w / 2, v.data(), w / 2),
            oxe_engine::kFrameOk);
  ASSERT_EQ(staged.CopyFrame(captured), oxe_engine::kFrameOk);
  ASSERT_EQ(spare.CopyFrame(captured), oxe_engine::kFrameOk);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(captured.CopyFromI420Planes(w, h, y.data(), w, u.data(), w / 2, v.data(), w / 2),
              oxe_engine::kFrameOk);
    ASSERT_EQ(staged.CopyFrame(captured), oxe_engine::kFrameOk);
    staged.SwapFrame(spare);
    ASSERT_EQ(staged.CopyBuffer(captured.Buffer(), captured.Length() / 2), oxe_engine::kFrameOk);
  }
  EXPECT_EQ(scope.Count(), 0u) << "frame copies allocated after warm-up";
}

TEST(VideoFrame, TheCounterSeesPictureBuffers) {
  // Guards the test above: a buffer that grows must be counted.
  VideoFrame source;
  FillFrame(source, 256, 0);
  VideoFrame fresh;
  rtc_testing::AllocScope scope;
  ASSERT_EQ(fresh.CopyFrame(source), oxe_engine::kFrameOk);
  EXPECT_GE(scope.Count(), 1u) << "a new picture buffer went uncounted";
}

}  // namespace
}  // namespace video_frame_test
