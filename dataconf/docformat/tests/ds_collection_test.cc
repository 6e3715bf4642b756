// The slot array, collections, properties and the additional-data block.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/docformat/ds_collection.h"
#include "dataconf/docformat/testing/ds_test_util.h"
#include "dataconf/mcs/mc_array.h"
#include "dataconf/mcs/testing/mc_log_capture.h"

namespace ds_collection_test {

using ds_testing::Builder;
using ds_testing::Bytes;
using ds_testing::ReadArchive;
using ds_testing::WriteArchive;

int g_items[40];

TEST(McArrayTest, GrowsByStepsAndKeepsOrder) {
  MC_Array<void*> array(0);  // a grow step of 0 is taken as 16
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(array.insert_at(array.size(), &g_items[i]));
  EXPECT_EQ(array.capacity(), 16);
  ASSERT_TRUE(array.insert_at(array.size(), &g_items[16]));
  EXPECT_EQ(array.capacity(), 32) << "the 17th element grows the storage by one step";
  EXPECT_EQ(array.expansions(), 2u);

  ASSERT_TRUE(array.insert_at(0, &g_items[20]));
  EXPECT_EQ(array.GetAt(0), &g_items[20]);
  EXPECT_EQ(array.GetAt(1), &g_items[0]) << "inserting at 0 moves every element up";
  EXPECT_EQ(array.GetAt(17), &g_items[16]);

  ASSERT_TRUE(array.remove_at(0));
  EXPECT_EQ(array.size(), 17);
  EXPECT_EQ(array.GetAt(0), &g_items[0]);
  EXPECT_EQ(array.ElementAt(16), &g_items[16]);
}

TEST(McArrayTest, BrokenPreconditionsLogAndChangeNothing) {
  mc_testing::LogCapture log;
  MC_Array<void*> array(16);
  ASSERT_TRUE(array.insert_at(0, &g_items[0]));
  EXPECT_FALSE(array.insert_at(-1, &g_items[1]));
  EXPECT_FALSE(array.insert_at(2, &g_items[1]));
  EXPECT_FALSE(array.remove_at(1));
  EXPECT_FALSE(array.remove_at(-1));
  EXPECT_EQ(array.GetAt(5), nullptr);
  EXPECT_EQ(array.size(), 1);
  EXPECT_EQ(log.Count("] failed index >= 0"), 3u);  // two "index >= 0", one "... && index < m_size"
  EXPECT_EQ(log.Count("] failed index < m_size"), 2u);
  for (const auto& line : log.Matching("] failed")) EXPECT_EQ(line.level, 1) << line.text;
}

TEST(DsCollectionTest, ListOperations) {
  CDsCollection c;
  c.Add(&g_items[0]);
  c.Add(nullptr);  // ignored
  c.Add(&g_items[1]);
  c.InsertAt(0, &g_items[2]);
  EXPECT_EQ(c.GetCount(), 3);
  EXPECT_EQ(c.GetAt(-1), nullptr);
  EXPECT_EQ(c.GetAt(3), nullptr);
  EXPECT_EQ(c.GetAt(0), &g_items[2]);
  c.Remove(&g_items[9]);  // absent: nothing
  EXPECT_EQ(c.GetCount(), 3);
  c.Remove(&g_items[0]);
  EXPECT_EQ(c.m_wCount, 2);
  c.SetAt(5, &g_items[3]);  // out of range: ignored
  c.SetAt(1, &g_items[3]);
  EXPECT_EQ(c.GetAt(1), &g_items[3]);
  c.RemoveAt(7);
  c.RemoveAt(0);
  EXPECT_EQ(c.GetCount(), 1);
  EXPECT_EQ(c.GetSize(), 6u);
}

TEST(DsCollectionTest, RecordSizesAsOneTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> (*write)();
    size_t bytes;
  };
  const Case cases[] = {
      {"empty collection", [] {
         WriteArchive ar;
         CDsCollection c;
         c.Write(&ar);
         return Bytes(ar);
       }, 6},
      {"empty properties", [] {
         WriteArchive ar;
         CDsProperties p;
         p.Write(&ar);
         return Bytes(ar);
       }, 6},
      {"property without value", [] {
         WriteArchive ar;
         CDsProperty p(7, nullptr, 0);
         p.Write(&ar);
         return Bytes(ar);
       }, 8},
      {"property of 3 bytes", [] {
         WriteArchive ar;
         const uint8_t v[3] = {1, 2, 3};
         CDsProperty p(7, v, 3);
         p.Write(&ar);
         return Bytes(ar);
       }, 11},
      {"property of 65,535 bytes", [] {
         WriteArchive ar;
         std::vector<uint8_t> v(65535, 0x5A);
         CDsProperty p(7, v.data(), 65535);
         p.Write(&ar);
         return Bytes(ar);
       }, 8 + 65535},
      {"property of 65,536 bytes is not stored", [] {
         WriteArchive ar;
         std::vector<uint8_t> v(65536, 0x5A);
         CDsProperty p(7, v.data(), 65536);
         p.Write(&ar);
         return Bytes(ar);
       }, 8},
      {"no additional data", [] {
         WriteArchive ar;
         WriteAdditionalData(&ar, nullptr);
         return Bytes(ar);
       }, 4},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = c.write();
    EXPECT_EQ(bytes.size(), c.bytes) << c.name;
  }
  WriteArchive ar;
  WriteAdditionalData(&ar, nullptr);
  EXPECT_EQ(Bytes(ar), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(DsCollectionTest, PropertiesRoundTripAndFixTheirSize) {
  CDsProperties props;
  const uint8_t a[3] = {1, 2, 3};
  props.Add(new CDsProperty(2, a, 3));
  props.Add(new CDsProperty(5, nullptr, 0));
  WriteArchive ar;
  ar.WriteUInt8(0xEE);  // the list need not start at 0
  props.Write(&ar);
  EXPECT_EQ(props.m_dwSize, 11u + 8u);
  EXPECT_EQ(ar.GetPosition(), ar.m_nLength) << "the archive ends after the records";
  const std::vector<uint8_t> bytes = Bytes(ar);
  EXPECT_EQ(ds_testing::Get16(bytes, 1), 2);
  EXPECT_EQ(ds_testing::Get32(bytes, 3), 19u);

  ReadArchive in(bytes);
  in.Skip(1);
  CDsProperties back;
  back.Read(&in);
  ASSERT_EQ(back.GetCount(), 2);
  CDsProperty* p2 = back.GetProperty(2);
  ASSERT_NE(p2, nullptr);
  ASSERT_EQ(p2->m_valLen, 3u);
  EXPECT_EQ(p2->m_pVal[2], 3);
  EXPECT_EQ(back.GetProperty(5)->m_pVal, nullptr);
  EXPECT_EQ(back.GetProperty(9), nullptr);

  CDsProperties copy;
  copy.Clone(&back);
  WriteArchive again;
  again.WriteUInt8(0xEE);
  copy.Write(&again);
  EXPECT_EQ(Bytes(again), bytes);
  copy.RemoveAll();
  EXPECT_EQ(copy.GetCount(), 0);
  EXPECT_EQ(copy.m_items.capacity(), 0);
}

TEST(DsCollectionTest, OversizedPropertyLengthLeavesTheValueUnread) {
  mc_testing::LogCapture log;
  Builder b;
  b.i32(4).u32(70000).zeros(16);
  ReadArchive in(b.bytes);
  CDsProperty p(0, nullptr, 0);
  p.Read(&in);
  EXPECT_EQ(p.m_pVal, nullptr);
  EXPECT_EQ(p.m_valLen, 70000u);
  EXPECT_EQ(in.GetPosition(), 8u) << "positioned just after the length";
  EXPECT_EQ(log.Count("CDsProperty::Read, m_valLen > 64K, =70000"), 1u);
}

TEST(DsCollectionTest, AdditionalDataBlocks) {
  CMufArchive* slot = nullptr;
  Builder b;
  b.u32(3).u8(9).u8(8).u8(7).u32(0).u32(100).u8(1);
  ReadArchive in(b.bytes);
  ReadAdditionalData(&in, &slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(Bytes(*slot), (std::vector<uint8_t>{9, 8, 7}));
  ReadAdditionalData(&in, &slot);  // length 0: kept as it was
  EXPECT_EQ(Bytes(*slot), (std::vector<uint8_t>{9, 8, 7}));
  const uint32_t before = in.GetPosition();
  ReadAdditionalData(&in, &slot);  // 100 bytes stated, 1 left: nothing stored or skipped
  EXPECT_EQ(in.GetPosition(), before + 4);
  EXPECT_EQ(Bytes(*slot), (std::vector<uint8_t>{9, 8, 7}));

  WriteArchive out;
  WriteAdditionalData(&out, slot);
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{3, 0, 0, 0, 9, 8, 7}));
  DeleteAdditionalData(&slot);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace ds_collection_test
