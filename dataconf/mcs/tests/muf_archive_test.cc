// The typed archive in memory and in files, the logged-allocation archive
// and the table buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dataconf/mcs/muf_archive.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/temp_dir.h"

namespace muf_archive_test {

// Drives the archive through its public fields as well as its methods, checking how cursor, length
// and capacity move together. Length is the amount of valid data, position is where the next read
// or write happens, and capacity is the room behind both. Tests often set length or position by
// hand to reach a state directly, and must rewind the position before reading back what they
// wrote. Later tests pass the same bytes through files and check the logged allocations and the
// table buffer.
std::vector<uint8_t> Bytes(const CMufArchive& ar) {
  return std::vector<uint8_t>(ar.m_pData, ar.m_pData + ar.m_nLength);
}

// Fills `length` bytes 0, 1, 2, ...
void Fill(CMufArchive& ar, uint32_t length) {
  // Stores straight into the buffer, so the capacity has to cover `length` already. The position
  // is left where it was.
  for (uint32_t i = 0; i < length; ++i) ar.m_pData[i] = static_cast<uint8_t>(i);
  ar.m_nLength = length;
}

TEST(MufArchiveTest, CursorRulesAsOneTable) {
  struct Case {
    const char* name;
    uint32_t got;
    uint32_t want;
  };
  CMufArchive empty(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  EXPECT_EQ(empty.WriteInt32(0x01020304), 4u);
  // Integers are stored with the low byte first. The table below expects a capacity of 4 + 4096:
  // the bytes needed plus one grow step.
  EXPECT_EQ(Bytes(empty), (std::vector<uint8_t>{4, 3, 2, 1}));

  CMufArchive in_place(nullptr, 16, MUF_ARCHIVE_GROW_STEP);
  // The position is still 0, so the ten bytes overwrite existing data and the length stays 12. A
  // write raises the length only when it ends beyond it.
  in_place.m_nLength = 12;
  const uint8_t ten[10] = {};
  in_place.Write(ten, 10);

  CMufArchive short_read(nullptr, 20, MUF_ARCHIVE_GROW_STEP);
  short_read.m_nLength = 10;
  short_read.m_nPosition = 7;
  uint8_t eight[8];
  // Only 10 - 7 = 3 bytes are left, so the read returns 3 instead of failing and the position
  // stops at the length.
  const uint32_t read = short_read.Read(eight, 8);

  CMufArchive seek(nullptr, 32, MUF_ARCHIVE_GROW_STEP);
  seek.m_nLength = 20;
  seek.m_nPosition = 3;
  seek.Seek(-5, MUF_SEEK_CURRENT);
  // The same archive is moved several times, so each result is copied before the next seek. Going
  // back 5 from 3 stops at 0, going to 100 stops at the length of 20 and not at the capacity of
  // 32, and a positive offset from the end is ignored, leaving 7.
  const uint32_t back = seek.m_nPosition;
  seek.m_nPosition = 7;
  seek.Seek(5, MUF_SEEK_END);
  const uint32_t end_positive = seek.m_nPosition;
  seek.Seek(100, MUF_SEEK_BEGIN);
  const uint32_t far = seek.m_nPosition;
  seek.Seek(-4, MUF_SEEK_END);
  const uint32_t from_end = seek.m_nPosition;
  seek.Seek(INT32_MIN, MUF_SEEK_CURRENT);  // computed wide: stops at 0
  const uint32_t min_back = seek.m_nPosition;

  CMufArchive compact(nullptr, 16, MUF_ARCHIVE_GROW_STEP);
  Fill(compact, 10);
  compact.m_nPosition = 4;
  // The four bytes already passed are dropped and the rest moves to the front: 10 - 4 = 6 remain,
  // the first of them is 4, and the position returns to 0.
  const uint32_t compacted = compact.Compact();

  const Case cases[] = {
      {"int32 capacity", empty.m_nCapacity, 4 + 4096},
      {"int32 length", empty.m_nLength, 4},
      {"int32 position", empty.m_nPosition, 4},
      {"in place length", in_place.m_nLength, 12},
      {"in place position", in_place.m_nPosition, 10},
      {"short read", read, 3},
      {"short read position", short_read.m_nPosition, 10},
      {"seek back", back, 0},
      {"seek end positive", end_positive, 7},
      {"seek far", far, 20},
      {"seek from end", from_end, 16},
      {"seek min", min_back, 0},
      {"compact length", compacted, 6},
      {"compact position", compact.m_nPosition, 0},
      {"compact first byte", compact.m_pData[0], 4},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(MufArchiveTest, StringsTypedValuesAndAppend) {
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ar.WriteUInt16(300);
  ar.Write(std::string(300, 'x').data(), 300);
  ar.WriteString16("hello");
  ar.WriteString16(nullptr);
  ar.WriteDouble(2.5);
  EXPECT_EQ(ar.Append("zz", 2), 2u);
  ar.m_nPosition = 0;
  char text[256];
  // The stored length of 300 exceeds the limit of 255, so only the two length bytes are consumed.
  // The position is then at the text, which the caller has to skip itself before the next value
  // can be read.
  EXPECT_EQ(ar.ReadString16(text, 255), 2u);
  EXPECT_EQ(ar.m_nPosition, 2u);
  ar.Skip(300);
  // The result counts the two length bytes too: 2 + 5 for "hello", and just 2 for the null string,
  // which was written as an empty one.
  EXPECT_EQ(ar.ReadString16(text, 255), 7u);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(ar.ReadString16(text, 255), 2u);
  EXPECT_STREQ(text, "");
  double value = 0;
  EXPECT_EQ(ar.ReadDouble(&value), 8u);
  EXPECT_EQ(value, 2.5);
  int32_t untouched = 77;
  EXPECT_EQ(ar.ReadInt32(&untouched), 2u);  // only "zz" left
  // Only the low two bytes were there to be read, so the comparison masks off the upper half.
  EXPECT_EQ(untouched & 0xFFFF, 'z' | ('z' << 8));
}

TEST(MufArchiveTest, AttachedBytesAreNeverReplaced) {
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CMufArchive reader(bytes, sizeof(bytes), MUF_ARCHIVE_GROW_STEP);
  // The constructor is given the capacity; the valid length and the attached mark are set by hand.
  // The mark matters because the bytes are a local array that the archive must neither free nor
  // replace.
  reader.m_nLength = sizeof(bytes);
  reader.m_bAttached = true;
  CMufArchive second(reader);
  uint32_t a = 0, b = 0;
  reader.ReadUInt32(&a);
  reader.ReadUInt32(&b);
  uint32_t c = 0;
  second.ReadUInt32(&c);
  EXPECT_EQ(a, c);  // two cursors read independently
  EXPECT_NE(a, b);
  // A write past an attached buffer's capacity is refused, nothing written.
  reader.m_nPosition = 6;
  // Four bytes at position 6 would end at 10, beyond the capacity of 8. The whole write is
  // refused, including the two bytes that would fit, so bytes[6] is still 7.
  reader.WriteInt32(-1);
  EXPECT_EQ(reader.m_pData, bytes);
  EXPECT_EQ(bytes[6], 7);
  EXPECT_EQ(reader.Append("x", 1), 0u);
  reader.Expand(100);
  EXPECT_EQ(reader.m_nCapacity, 8u);
  // Position + count beyond 32 bits is refused.
  CMufArchive big(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which would pass for a small request. The null
  // data pointer shows that nothing was allocated.
  big.m_nPosition = 0xFFFFFFF0u;
  big.Write(bytes, 0x20);
  EXPECT_EQ(big.m_pData, nullptr);
}

TEST(MufArchiveTest, GrowthReallocatesAboutOncePerStep) {
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  for (int i = 0; i < 10000; ++i) ar.WriteInt32(i);
  EXPECT_EQ(ar.m_nLength, 40000u);
  // With a step of 4096 the bound is 40000 / 4096 + 1 = 10 reallocations for 10000 writes. Growing
  // to the exact size each time would go far beyond it.
  EXPECT_LE(ar.m_nReallocations, 40000u / MUF_ARCHIVE_GROW_STEP + 1);
}

TEST(MufArchiveTest, SaveToFileReadsBackThroughAFileArchive) {
  rtc_testing::TempDir dir("muf_archive");
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  for (int i = 0; i < 3000; ++i) ar.WriteUInt16(static_cast<uint16_t>(i * 7));
  const std::string saved = dir.File("saved.bin");
  // The position is at the end after the writes, and still all 6000 bytes are saved, so saving
  // goes by the length and not by the cursor.
  ar.SaveToFile(saved.c_str());
  CMufArchiveFile file;
  ASSERT_NE(file.Open(saved.c_str(), "rb"), nullptr);
  EXPECT_EQ(file.GetLength(), ar.m_nLength);
  CMufArchive back(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  EXPECT_EQ(back.Write(&file, file.GetLength()), ar.m_nLength);
  EXPECT_EQ(Bytes(back), Bytes(ar));
  // A copy through the file archive's chunked path, checked with cmp.
  CMufArchiveFile copy;
  const std::string copied = dir.File("copy.bin");
  ASSERT_NE(copy.Open(copied.c_str(), "wb"), nullptr);
  // The previous copy read the file to its end, so it has to be rewound before it can serve as the
  // source again.
  file.Reset();
  EXPECT_EQ(copy.Write(&file, ar.m_nLength), ar.m_nLength);
  // Closing comes before cmp, so that no written bytes are still held back in a buffer when the
  // other process reads the file.
  copy.Close();
  EXPECT_EQ(std::system(("cmp -s " + saved + " " + copied).c_str()), 0);
  EXPECT_EQ(copy.Delete(), 0);
}

TEST(MufArchiveTest, LoggedAllocation) {
  mc_testing::LogCapture capture;
  EXPECT_EQ(AllocMemery(0), nullptr);
  EXPECT_EQ(capture.Count("=== CSsUtil::AllocMemery. Memery size: 0"), 1u);
  {
    // The inner scope ends the archive before the log is examined, so its release is among the
    // lines. One allocation and one release make the two lines expected below; a second growth
    // would add more.
    CMufArchiveEx ex(MUF_ARCHIVE_GROW_STEP);
    ex.WriteInt64(5);
    EXPECT_EQ(ex.m_nCapacity, 8 + MUF_ARCHIVE_GROW_STEP);
  }
  const auto oper = capture.Matching("[Mem]");
  ASSERT_EQ(oper.size(), 2u);
  EXPECT_EQ(oper[0].module, "aux_oper");
  EXPECT_NE(oper[1].text.find("FreeMemery"), std::string::npos);

  CDynamicBuffer table(8, 8);
  table.m_pData[0] = 9;
  table.m_nLength = 4;
  // Expanding sets the capacity to the requested 64 without an added step and carries the existing
  // content over.
  table.Expand(64);
  EXPECT_EQ(table.m_nCapacity, 64u);
  EXPECT_EQ(table.m_pData[0], 9);
}

}  // namespace muf_archive_test
