// The screen-share signals' byte stream.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dataconf/mcs/ss_stream.h"

namespace ss_stream_test {

// Pins down how CSsStream grows, moves its position, and stops at the end of its data or at the
// size limit. Capacity, length and position are checked apart, because a write can change one
// without the others. Most tests fill a stream, seek back and then look at the results, since
// Write leaves the position behind the bytes it wrote. The third constructor argument is the slack
// added on growth; with 0 the capacity is just what was needed.
TEST(SsStreamTest, GrowsByTheStepBeyondTheNeed) {
  CSsStream s(nullptr, 0, SS_STREAM_GROW_STEP);
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  s.Write(five, sizeof(five));
  // 5 bytes needed plus a step of 4096 give 4101.
  EXPECT_EQ(s.GetCapacity(), 4101u);
  EXPECT_EQ(s.GetLength(), 5u);
  EXPECT_EQ(s.GetPosition(), 5u);
  EXPECT_EQ(s.GetModeFlag(), 1);
  // Within the capacity: no growth.
  s.Write(five, sizeof(five));
  EXPECT_EQ(s.GetCapacity(), 4101u);
  EXPECT_EQ(s.GetLength(), 10u);
}

TEST(SsStreamTest, WritesAtThePositionKeepTheLengthOrDropTheTailWhenGrowing) {
  CSsStream s(nullptr, 0, 0);  // no slack: every write past the end grows
  const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  s.Write(ten, sizeof(ten));
  s.Seek(2, SS_SEEK_BEGIN);
  const uint8_t one = 0xAA;
  s.Write(&one, 1);
  // One byte written at position 2 fits within the data, so the length stays 10 and only the
  // position moves to 3.
  EXPECT_EQ(s.GetLength(), 10u);
  EXPECT_EQ(s.GetPosition(), 3u);
  // A growing write at position 3 keeps only what lay before it.
  const uint8_t more[8] = {};
  s.Write(more, sizeof(more));
  // Position 3 plus 8 new bytes make 11. That exceeds the capacity of 10, so the stream grows and
  // the old bytes 3 to 9 are gone.
  EXPECT_EQ(s.GetLength(), 11u);
  EXPECT_EQ(s.GetPosition(), 11u);
  EXPECT_EQ(s.GetBuffer()[2], 0xAA);
  // Null or empty writes change nothing.
  s.Write(static_cast<const void*>(nullptr), 4);
  s.Write(ten, 0);
  EXPECT_EQ(s.GetLength(), 11u);
}

TEST(SsStreamTest, ReadsStopAtTheEndOfTheData) {
  CSsStream s(nullptr, 0, 16);
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  s.Write(six, sizeof(six));
  s.Seek(0, SS_SEEK_BEGIN);
  uint8_t out[10];
  memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(s.Read(out, 4), 4u);
  EXPECT_EQ(s.Read(out, 10), 2u) << "across the end: what remains";
  EXPECT_EQ(out[0], 5);
  // The 3 comes from the first read; the second one wrote only out[0] and out[1].
  EXPECT_EQ(out[2], 3) << "the rest of the destination is left as it was";
  EXPECT_EQ(s.GetPosition(), 6u);
  EXPECT_EQ(s.Read(out, 1), 0u);
  EXPECT_EQ(s.Read(nullptr, 1), 0u);
}

TEST(SsStreamTest, SeekOriginsClampToTheData) {
  struct Case {
    const char* name;
    int64_t offset;
    int32_t origin;
    uint32_t expected;
  };
  const Case cases[] = {
      {"begin inside", 3, SS_SEEK_BEGIN, 3},   {"begin past end", 50, SS_SEEK_BEGIN, 10},
      {"begin negative", -1, SS_SEEK_BEGIN, 5}, {"current forward", 2, SS_SEEK_CURRENT, 7},
      {"current past end", 9, SS_SEEK_CURRENT, 10}, {"current back", -3, SS_SEEK_CURRENT, 2},
      {"current before start", -9, SS_SEEK_CURRENT, 0}, {"end back", -4, SS_SEEK_END, 6},
      {"end before start", -40, SS_SEEK_END, 0}, {"end forward", 1, SS_SEEK_END, 5},
      {"unknown origin", 1, 7, 5},
  };
  for (const Case& c : cases) {
    CSsStream s(nullptr, 0, 0);
    const uint8_t ten[10] = {};
    s.Write(ten, sizeof(ten));
    // Starting at 5 tells an ignored seek, which stays at 5, from one clamped to 0 or to 10. From
    // here, current -3 gives 2, and end -4 gives 10 - 4 = 6.
    s.Seek(5, SS_SEEK_BEGIN);
    s.Seek(c.offset, c.origin);
    EXPECT_EQ(s.GetPosition(), c.expected) << c.name;
  }
}

TEST(SsStreamTest, AppendCompactAndStrings) {
  // A capacity of 4 holds the first append; the second needs 6 bytes and makes the stream grow.
  CSsStream s(nullptr, 4, 0);
  const uint8_t abc[3] = {'a', 'b', 'c'};
  EXPECT_EQ(s.Append(abc, 3), 3u);
  EXPECT_EQ(s.Append(abc, 3), 3u);
  EXPECT_EQ(s.GetLength(), 6u);
  EXPECT_EQ(s.GetPosition(), 0u) << "append does not move the position";
  EXPECT_EQ(s.Append(nullptr, 3), 0u);
  s.Seek(4, SS_SEEK_BEGIN);
  // Of abcabc the first four bytes are consumed; the remaining b and c move to the front and the
  // position returns to 0.
  EXPECT_EQ(s.Compact(), 2u);
  EXPECT_EQ(s.GetBuffer()[0], 'b');
  EXPECT_EQ(s.GetPosition(), 0u);

  CSsStream t(nullptr, 0, 64);
  t.WriteString16("hello");
  // A null string is written as an empty one: a length of 0 and no text.
  t.WriteString16(nullptr);
  t.Seek(0, SS_SEEK_BEGIN);
  char small[4];
  EXPECT_EQ(t.ReadString16(small, 3), 2u) << "too long: only the length is consumed";
  // The refused read stands behind the length, in the middle of the string, so the stream goes
  // back before the next attempt.
  t.Seek(0, SS_SEEK_BEGIN);
  // Five characters and the terminator; the size passed below leaves the terminator out.
  char text[6];
  // 2 length bytes and 5 characters.
  EXPECT_EQ(t.ReadString16(text, 5), 7u);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(t.ReadString16(text, 5), 2u);
  EXPECT_STREQ(text, "");
}

TEST(SsStreamTest, AttachedStreamLeavesTheBlockToItsOwner) {
  std::vector<uint8_t> block = {9, 8, 7};
  {
    CSsStream s(block.data(), static_cast<uint32_t>(block.size()), 0);
    s.SetAttached(true);
    // The block already holds data, so its length is declared before reading.
    s.SetLength(3);
    uint8_t out[3] = {};
    EXPECT_EQ(s.Read(out, 3), 3u);
    EXPECT_EQ(out[2], 7);
  }  // a free of the vector's storage here would be caught by the sanitizer
  EXPECT_EQ(block[0], 9);
}

TEST(SsStreamTest, NothingBeyondTheSizeLimit) {
  CSsStream over(nullptr, SS_STREAM_MAX_SIZE + 1, 0);
  EXPECT_EQ(over.GetCapacity(), 0u);
  EXPECT_EQ(over.GetBuffer(), nullptr);
  CSsStream s(nullptr, 0, 0);
  const uint8_t one = 1;
  s.Write(&one, 1);
  // One byte is stored already, so a write of the full limit from position 1 would need one byte
  // too many.
  s.Seek(1, SS_SEEK_BEGIN);
  // A write whose grown buffer would pass the limit writes nothing; the
  // source is never read.
  const uint8_t* const huge_source = &one;
  s.Write(huge_source, SS_STREAM_MAX_SIZE);
  EXPECT_EQ(s.GetLength(), 1u);
  EXPECT_EQ(s.GetCapacity(), 1u);
  EXPECT_EQ(s.Append(huge_source, SS_STREAM_MAX_SIZE), 0u);
  // Exactly at the limit is allowed.
  CSsStream edge(nullptr, 0, 0);
  std::vector<uint8_t> big(SS_STREAM_MAX_SIZE);
  edge.Write(big.data(), SS_STREAM_MAX_SIZE);
  EXPECT_EQ(edge.GetLength(), SS_STREAM_MAX_SIZE);
}

TEST(SsStreamTest, WriteFromAnotherStream) {
  CSsStream source(nullptr, 0, 0);
  const uint8_t four[4] = {1, 2, 3, 4};
  source.Write(four, 4);
  // The copy starts at the source's own position: bytes 2, 3 and 4 are taken, and the source ends
  // at 4.
  source.Seek(1, SS_SEEK_BEGIN);
  CSsStream target(nullptr, 0, 8);
  target.Write(&source, 3);
  EXPECT_EQ(target.GetLength(), 3u);
  EXPECT_EQ(target.GetBuffer()[0], 2);
  EXPECT_EQ(source.GetPosition(), 4u);
}

}  // namespace ss_stream_test
