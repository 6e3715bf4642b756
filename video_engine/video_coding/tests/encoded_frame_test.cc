// Encoded pictures: the two frame-type numberings, the constructed states,
// buffer sharing and ownership, growth and reuse, and the checked copies
// that take sizes from codecs and the network.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/encoded_frame.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace encoded_frame_test {
namespace {

using namespace oxe_engine;

// Checks the mapping between codec-level and engine frame types, EncodedImage as a plain view of
// bytes it does not own, and VCMEncodedFrame, which either shares a caller's bytes or owns a block
// that can grow. A frame made from an image starts out sharing, with length and size 0, and moves
// to its own block when a call needs room; _ownsBuffer tells the two states apart. The later tests
// take a frame through growth, refused requests, appends and Reset, and end by showing that a
// grown block is reused without allocating.
struct TypeCase {
  const char* name;
  int32_t from;
  int32_t to;
};

// Skipped pictures and values outside the known range all map to the empty type, so a bad number
// from a codec can't turn into a coded picture.
TEST(FrameTypeTest, CodecLevelToEngine) {
  const TypeCase cases[] = {
      {"key", kCodecFrameKey, kEngineFrameKey},
      {"delta", kCodecFrameDelta, kEngineFrameDelta},
      {"golden", kCodecFrameGolden, kEngineFrameGolden},
      {"altref", kCodecFrameAltRef, kEngineFrameAltRef},
      {"skipped is empty", kCodecFrameSkipped, kEngineFrameEmpty},
      {"static picture", kCodecFrameStatic, kEngineFrameStatic},
      {"unknown 6", 6, kEngineFrameEmpty},
      {"unknown 7", 7, kEngineFrameEmpty},
      {"negative", -1, kEngineFrameEmpty},
      {"huge", 0x7FFFFFFF, kEngineFrameEmpty},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(c.to, CodecToEngineFrameType(c.from)) << c.name;
    VCMEncodedFrame frame;
    // The frame stores the codec-level number unchanged, even an invalid one, and converts it when
    // EngineFrameType is called.
    frame._frameType = c.from;
    EXPECT_EQ(c.to, frame.EngineFrameType()) << c.name << " through the frame";
  }
}

// The two mappings are not exact inverses: a static picture keeps its type on the way to the
// engine but comes back as skipped, like the empty type and unknown values.
TEST(FrameTypeTest, EngineToCodecLevel) {
  const TypeCase cases[] = {
      {"key", kEngineFrameKey, kCodecFrameKey},
      {"delta", kEngineFrameDelta, kCodecFrameDelta},
      {"golden", kEngineFrameGolden, kCodecFrameGolden},
      {"altref", kEngineFrameAltRef, kCodecFrameAltRef},
      {"empty", kEngineFrameEmpty, kCodecFrameSkipped},
      {"static picture becomes skipped", kEngineFrameStatic, kCodecFrameSkipped},
      {"2", 2, kCodecFrameSkipped},
      {"7", 7, kCodecFrameSkipped},
      {"negative", -3, kCodecFrameSkipped},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(c.to, EngineToCodecFrameType(c.from)) << c.name;
  }
}

TEST(FrameTypeTest, RoundTripOfTheFourCodedTypes) {
  // Counting from key to altref relies on the four codec-level values being consecutive.
  for (int32_t t = kCodecFrameKey; t <= kCodecFrameAltRef; ++t) {
    EXPECT_EQ(t, EngineToCodecFrameType(CodecToEngineFrameType(t)))
        << "codec-level type " << t << " must survive the round trip";
  }
}

TEST(EncodedImageTest, ConstructedState) {
  EncodedImage image;
  // An untouched image passes for a delta frame, so whoever fills one in has to mark a key frame
  // explicitly.
  EXPECT_EQ(kCodecFrameDelta, image._frameType);
  EXPECT_EQ(kVideoCodecUnknown, image._codecType);
  EXPECT_EQ(nullptr, image._buffer);
  EXPECT_EQ(0u, image._length);
  EXPECT_EQ(0u, image._size);
  EXPECT_FALSE(image._completeFrame);
  EXPECT_EQ(0, image._captureTimeMs);
  EXPECT_EQ(0u, image._storedPicture);
  EXPECT_EQ(0, image._positionRect.x);
  EXPECT_EQ(0, image._positionRect.height);
  EXPECT_TRUE(image.LengthValid()) << "an empty image is consistent";
}

// An image is consistent while its length does not exceed its size: 16 of 16 passes, 17 of 16
// fails. Without a buffer, only length 0 is accepted.
TEST(EncodedImageTest, LengthValidity) {
  uint8_t bytes[16] = {};
  struct Case {
    const char* name;
    uint8_t* buffer;
    uint32_t length;
    uint32_t size;
    bool valid;
  } cases[] = {
      {"fits", bytes, 10, 16, true},
      {"exactly full", bytes, 16, 16, true},
      {"longer than buffer", bytes, 17, 16, false},
      {"length without buffer", nullptr, 1, 0, false},
      {"empty without buffer", nullptr, 0, 0, true},
  };
  for (const Case& c : cases) {
    EncodedImage image(c.buffer, c.length, c.size);
    EXPECT_EQ(c.valid, image.LengthValid()) << c.name;
  }
}

TEST(EncodedImageTest, CopyIsShallowAndDestructionFreesNothing) {
  // The vector owns the bytes throughout. If an image freed them on destruction, the vector would
  // free them a second time at the end.
  std::vector<uint8_t> bytes(100, 7);
  EncodedImage copy;
  {
    EncodedImage image(bytes.data(), 50, 100);
    image._timeStamp = 9000;
    copy = image;
  }  // destroying the original must not touch the bytes
  EXPECT_EQ(bytes.data(), copy._buffer) << "copies share the bytes";
  EXPECT_EQ(50u, copy._length);
  EXPECT_EQ(9000u, copy._timeStamp);
  EXPECT_EQ(7, bytes[0]);
}

TEST(EncodedFrameTest, DefaultState) {
  VCMEncodedFrame frame;
  EXPECT_EQ(-1, frame._renderTimeMs);
  EXPECT_EQ(0u, frame._framesMissing);
  EXPECT_EQ(nullptr, frame._codecInfo);
  EXPECT_EQ(kVideoCodecUnknown, frame._frameCodecType);
  EXPECT_EQ(0u, frame._ownsBuffer);
  EXPECT_EQ(kCodecFrameDelta, frame._frameType);
  EXPECT_EQ(kVideoCodecUnknown, frame._codecType);
}

// Building a frame from an image carries over the pointer and the descriptive fields, but not
// length and size. Until the creator sets those, the frame vouches for no bytes, although _buffer
// is already set.
TEST(EncodedFrameTest, FromImageSharesTheBytesWithoutOwningThem) {
  // A stack buffer: freeing it would be caught by the sanitizers.
  uint8_t bytes[1000];
  std::memset(bytes, 0x5A, sizeof(bytes));
  EncodedImage image(bytes, 1000, 1000);
  image._timeStamp = 1234;
  image._captureTimeMs = 55;
  image._frameType = kCodecFrameKey;
  image._payloadType = 122;
  // Distinct values in the less common fields show that each is carried over and that none ends up
  // in another's place.
  image._frameWord = 0xABCD;
  image._flagByte2 = 3;
  image._positionRect.width = 640;
  image._storedPicture = 1;
  {
    VCMEncodedFrame frame(image);
    EXPECT_EQ(bytes, frame._buffer);
    EXPECT_EQ(0u, frame._length) << "the creator sets the length it means";
    EXPECT_EQ(0u, frame._size);
    EXPECT_EQ(0u, frame._ownsBuffer);
    EXPECT_EQ(1234u, frame._timeStamp);
    EXPECT_EQ(55, frame._captureTimeMs);
    EXPECT_EQ(kEngineFrameKey, frame.EngineFrameType());
    EXPECT_EQ(122, frame._payloadType);
    EXPECT_EQ(0xABCDu, frame._frameWord);
    EXPECT_EQ(3, frame._flagByte2);
    EXPECT_EQ(640, frame._positionRect.width);
    EXPECT_EQ(1u, frame._storedPicture);
    EXPECT_EQ(-1, frame._renderTimeMs) << "added fields take their defaults";
  }
  EXPECT_EQ(0x5A, bytes[999]) << "destroying the frame must leave shared bytes alone";
}

TEST(EncodedFrameTest, VerifyAndAllocateOnASharedBufferTakesAnOwnedOne) {
  uint8_t bytes[1000] = {};
  EncodedImage image(bytes, 1000, 1000);
  VCMEncodedFrame frame(image);
  frame._length = 1000;  // as a creator would set it
  // The shared frame's size is 0, so even 100 bytes count as growth and lead to an owned block.
  // The length stays at 1000, more than the new size, so a caller must set the length to match
  // before relying on it.
  ASSERT_EQ(VCM_OK, frame.VerifyAndAllocate(100));
  EXPECT_NE(bytes, frame._buffer) << "a block of its own";
  EXPECT_EQ(100u, frame._size);
  EXPECT_EQ(1u, frame._ownsBuffer);
  EXPECT_EQ(1000u, frame._length) << "growth keeps the length";
  uint8_t* const owned = frame._buffer;
  // The block has room for the padding behind the requested size.
  owned[100 + kEncodedFramePadding - 1] = 1;
  // A request below the current size neither shrinks nor replaces the block, so pointers into it
  // stay valid.
  ASSERT_EQ(VCM_OK, frame.VerifyAndAllocate(50));
  EXPECT_EQ(owned, frame._buffer) << "a smaller request changes nothing";
  EXPECT_EQ(100u, frame._size);
}  // the owned block is freed here (a leak would fail under the sanitizers)

TEST(EncodedFrameTest, GrowthKeepsTheBytesAlreadyThere) {
  VCMEncodedFrame frame;
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(VCM_OK, frame.CopyPayload(data, 5));
  // 5000 is far more than the five bytes stored, which forces a new block and with it the move of
  // the old content.
  ASSERT_EQ(VCM_OK, frame.VerifyAndAllocate(5000));
  EXPECT_EQ(5000u, frame._size);
  EXPECT_EQ(5u, frame._length);
  EXPECT_EQ(0, std::memcmp(frame._buffer, data, 5)) << "old bytes must move into the new block";
}

TEST(EncodedFrameTest, RequestsBeyondTheLimitAreRefused) {
  VCMEncodedFrame frame;
  ASSERT_EQ(VCM_OK, frame.VerifyAndAllocate(64));
  uint8_t* const before = frame._buffer;
  // The first request is one past the limit. The other two lie so close to 2^32 that adding a
  // padding of 3 or more would wrap to a tiny allocation that still claims a huge size.
  for (uint32_t request : {kEncodedFrameMaxSize + 1, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
    EXPECT_EQ(VCM_GENERAL_ERROR, frame.VerifyAndAllocate(request))
        << request << ": size plus padding must not wrap";
    EXPECT_EQ(before, frame._buffer) << "a refused growth leaves the frame as it was";
    EXPECT_EQ(64u, frame._size);
  }
}

TEST(EncodedFrameTest, ResetKeepsTheBufferForReuse) {
  VCMEncodedFrame frame;
  ASSERT_EQ(VCM_OK, frame.VerifyAndAllocate(2000));
  uint8_t* const owned = frame._buffer;
  // Each field gets a value other than its default, so that a field Reset missed would show up
  // below.
  frame._renderTimeMs = 77;
  frame._timeStamp = 90000;
  frame._captureTimeMs = 12;
  frame._payloadType = 122;
  frame._encodedWidth = 640;
  frame._encodedHeight = 360;
  frame._captureTimeKind = 1;
  frame._completeFrame = true;
  frame._framesMissing = 1;
  frame._length = 1500;
  frame._frameType = kCodecFrameKey;
  frame._frameCodecType = kVideoCodecH264;
  frame.Reset();
  EXPECT_EQ(-1, frame._renderTimeMs);
  EXPECT_EQ(0u, frame._timeStamp);
  EXPECT_EQ(0, frame._captureTimeMs);
  EXPECT_EQ(0, frame._payloadType);
  EXPECT_EQ(0u, frame._encodedWidth);
  EXPECT_EQ(0u, frame._encodedHeight);
  EXPECT_EQ(0u, frame._captureTimeKind);
  EXPECT_FALSE(frame._completeFrame);
  EXPECT_EQ(0u, frame._framesMissing);
  EXPECT_EQ(0u, frame._length);
  EXPECT_EQ(kCodecFrameDelta, frame._frameType);
  EXPECT_EQ(kVideoCodecUnknown, frame._frameCodecType);
  EXPECT_EQ(owned, frame._buffer) << "Reset must keep the buffer";
  EXPECT_EQ(2000u, frame._size);
  EXPECT_EQ(1u, frame._ownsBuffer);

  // Counting starts after Reset: the 2000-byte block is still there, so a request for 1000 has to
  // be met from it.
  rtc_testing::AllocScope scope;
  ASSERT_EQ(VCM_OK, frame.VerifyAndAllocate(1000));
  EXPECT_EQ(0u, scope.Count()) << "a smaller picture after Reset must not allocate";
}

TEST(EncodedFrameTest, CheckedCopiesRefuseBadInput) {
  VCMEncodedFrame frame;
  const uint8_t data[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Gives the frame a known good state of 8 bytes, which the refused calls below must leave in
  // place.
  ASSERT_EQ(VCM_OK, frame.CopyPayload(data, 8));

  EXPECT_EQ(VCM_GENERAL_ERROR, frame.CopyPayload(nullptr, 4)) << "null data with a length";
  EXPECT_EQ(8u, frame._length) << "a refused copy leaves the length";
  EXPECT_EQ(VCM_GENERAL_ERROR, frame.AppendPayload(nullptr, 1));
  // 8 + 0xFFFFFFFF wraps to 7 in 32 bits, which would seem to fit the buffer. The sum must
  // therefore be checked for overflow, or the copy would run far past both blocks.
  EXPECT_EQ(VCM_GENERAL_ERROR, frame.AppendPayload(data, 0xFFFFFFFFu))
      << "a length sum that overflows must be refused before any copy";
  // data holds just 8 bytes, so the size must be refused before anything is read from it.
  EXPECT_EQ(VCM_GENERAL_ERROR, frame.CopyPayload(data, kEncodedFrameMaxSize + 1));
  EXPECT_EQ(VCM_GENERAL_ERROR, frame.SetLength(frame._size + 1))
      << "a length beyond the buffer must be refused";
  EXPECT_EQ(8u, frame._length);

  VCMEncodedFrame empty;
  EXPECT_EQ(VCM_GENERAL_ERROR, empty.SetLength(1)) << "no buffer holds no bytes";
  EXPECT_EQ(VCM_OK, empty.SetLength(0));
  // Null data is an error only together with a length; copying nothing succeeds even on a frame
  // without a buffer.
  EXPECT_EQ(VCM_OK, empty.CopyPayload(nullptr, 0));
}

TEST(EncodedFrameTest, AppendRefusesALengthNoBufferBacks) {
  uint8_t bytes[10] = {};
  EncodedImage image(bytes, 10, 10);
  VCMEncodedFrame frame(image);
  // Appending would first have to move the 10 old bytes into an owned block, and with size 0 the
  // frame has no proof that they can be read. The call is refused and the shared pointer stays.
  frame._length = 10;  // shared, _size 0: nothing says the 10 bytes are there
  frame._size = 0;
  const uint8_t more[2] = {1, 2};
  EXPECT_EQ(VCM_GENERAL_ERROR, frame.AppendPayload(more, 2))
      << "appending behind a length larger than the buffer would read past it";
  EXPECT_EQ(bytes, frame._buffer);
}

TEST(EncodedFrameTest, CopiesNeverWriteIntoSharedBytes) {
  uint8_t shared[64];
  std::memset(shared, 0x11, sizeof(shared));
  EncodedImage image(shared, 64, 64);
  VCMEncodedFrame frame(image);
  // With 64 bytes claimed, the 4 new ones would fit, so a check of the size alone would write into
  // the caller's array. Ownership has to be checked as well.
  frame._size = 64;  // even a creator that claims the room
  const uint8_t data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(VCM_OK, frame.CopyPayload(data, 4));
  EXPECT_NE(shared, frame._buffer);
  EXPECT_EQ(1u, frame._ownsBuffer);
  EXPECT_EQ(0x11, shared[0]) << "the source's bytes must stay untouched";
  EXPECT_EQ(0, std::memcmp(frame._buffer, data, 4));
}

// Unlike the refused append above, length and size agree here, so the 4 shared bytes may be read.
// They are copied to an owned block of at least 4 + 2 = 6 bytes, and the tail goes behind them.
TEST(EncodedFrameTest, AppendOnSharedBytesMovesThemFirst) {
  uint8_t shared[4] = {1, 2, 3, 4};
  EncodedImage image(shared, 4, 4);
  VCMEncodedFrame frame(image);
  frame._size = 4;
  frame._length = 4;
  const uint8_t tail[2] = {5, 6};
  ASSERT_EQ(VCM_OK, frame.AppendPayload(tail, 2));
  const uint8_t expected[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(6u, frame._length);
  EXPECT_EQ(0, std::memcmp(frame._buffer, expected, 6));
  EXPECT_NE(shared, frame._buffer);
  EXPECT_EQ(4, shared[3]);
}

TEST(EncodedFrameTest, ReuseAfterWarmUpAllocatesNothing) {
  VCMEncodedFrame frame;
  std::vector<uint8_t> packet(1200, 0x42);
  // Warm-up: the largest picture first.
  ASSERT_EQ(VCM_OK, frame.CopyPayload(packet.data(), 1200));
  // Together with the first copy this makes 5 * 1200 = 6000 bytes, which fixes the capacity for
  // the measured part.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(VCM_OK, frame.AppendPayload(packet.data(), 1200));
  }
  frame.Reset();

  rtc_testing::AllocScope scope;
  for (int pictureIndex = 0; pictureIndex < 50; ++pictureIndex) {
    frame.Reset();
    // The first part grows from 200 to 690 bytes, and three appends of 1000 follow, so the largest
    // picture is 3690 bytes, well within the 6000 from the warm-up.
    const uint32_t first = 200 + static_cast<uint32_t>(pictureIndex) * 10;
    ASSERT_EQ(VCM_OK, frame.CopyPayload(packet.data(), first));
    for (int p = 0; p < 3; ++p) {
      ASSERT_EQ(VCM_OK, frame.AppendPayload(packet.data(), 1000));
    }
    // The bytes are already stored, so the size covers the length and this request must return
    // without touching the block.
    ASSERT_EQ(VCM_OK, frame.VerifyAndAllocate(frame._length));
  }
  EXPECT_EQ(0u, scope.Count()) << "pictures no larger than the first must reuse the buffer";
}

}  // namespace
}  // namespace encoded_frame_test
