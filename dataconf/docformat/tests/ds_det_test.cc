// Element tables: filling rules, offsets in both widths, empty slots,
// stacking order of annotations, and direct access through the offsets.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/docformat/ds_det.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "dataconf/docformat/testing/ds_test_util.h"

namespace ds_det_test {

using ds_testing::Builder;
using ds_testing::Bytes;
using ds_testing::ReadArchive;
using ds_testing::WriteArchive;

// A general element of `raw` bytes after its 20-byte header.
CDsGeneralDe* General(CDsDoc* doc, uint32_t raw, uint8_t fill = 0x5A) {
  // The ID stays unset so that AddDe can give one. AddDe takes over the caller's reference when it
  // accepts the element; when it refuses, the caller still owns it and must call Release.
  CDsGeneralDe* de = new CDsGeneralDe(doc, nullptr);
  de->m_DeHeader.m_byDeKind = 9;
  std::vector<uint8_t> bytes(raw, fill);
  // An empty vector may hand out a null data pointer, so for raw = 0 the write is left out and
  // m_raw stays empty.
  if (raw != 0) de->m_raw.Write(bytes.data(), raw);
  de->m_DeHeader.m_dwBodySize = 20 + raw;
  de->m_bLoaded = true;
  return de;
}

TEST(DsDetTest, TablesFillUpTo8001ElementsOfOneKind) {
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_DOC);
  // Nothing is written in between, so the byte limit has no size to work with: 8,002 bodies of 20
  // bytes make 160,040 bytes, yet it is the element count that opens the second table.
  for (int i = 0; i < 8002; ++i) dets.AddDe(General(&doc, 0));
  ASSERT_EQ(dets.TableCount(), 2);
  EXPECT_EQ(dets.Table(0)->Count(), 8001);
  EXPECT_EQ(dets.Table(1)->Count(), 1);
  EXPECT_EQ(dets.GetDeCount(), 8002u);
  EXPECT_EQ(dets.Table(0)->At(5)->GetDeState(), DS_DETS_KIND_DOC);
}

TEST(DsDetTest, AWrittenTableFullOfBytesStartsANewOne) {
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_DOC);
  dets.AddDe(General(&doc, 30000));
  WriteArchive w;
  dets.Write(&w);  // the body size the capacity test uses
  dets.AddDe(General(&doc, 2000));
  EXPECT_EQ(dets.TableCount(), 1) << "30,044 + 2,020 bytes fit in 32,768";
  // The size that counts is still the one from the last Write. 30,044 + 2,020 = 32,064 was within
  // 32,768, but 30,044 + 3,020 = 33,064 is over it.
  dets.AddDe(General(&doc, 3000));
  EXPECT_EQ(dets.TableCount(), 2) << "30,044 + 3,020 bytes do not";
}

TEST(DsDetTest, AlternatingKindsMakeOneTableEach) {
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_PAGE);
  // An element goes to the table that already holds its kind, even when another table was added
  // later. Comparing with the last table alone would give six tables here.
  for (int i = 0; i < 6; ++i) {
    if (i % 2 == 0) {
      dets.AddDe(new CDsPageBodyDe(&doc, nullptr));
    } else {
      dets.AddDe(new CDsBitmapCacheDe(&doc, nullptr));
    }
  }
  ASSERT_EQ(dets.TableCount(), 2);
  EXPECT_EQ(dets.Table(0)->m_DetHeader.m_byDeKind, DS_DE_KIND_PAGE_BODY);
  EXPECT_EQ(dets.Table(1)->Count(), 3);
}

TEST(DsDetTest, IdsComeFromTheDocumentUnlessSet) {
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_DOC);
  CDsGeneralDe* fresh = General(&doc, 1);
  CDsGeneralDe* named = General(&doc, 1);
  named->SetDeID(0x42);
  dets.AddDe(fresh);
  dets.AddDe(named);
  EXPECT_NE(fresh->GetDeID(), 0u);
  EXPECT_EQ(named->GetDeID(), 0x42u);
  EXPECT_EQ(dets.GetDe(0x42), named);
  CDsDet orphan(9, nullptr, nullptr, 3);
  CDsGeneralDe* lost = General(nullptr, 1);
  orphan.AddDe(lost);
  EXPECT_EQ(orphan.Count(), 0) << "a table without document takes nothing";
  lost->Release();
}

TEST(DsDetTest, OffsetWidthsAndEmptySlotsAsOneTable) {
  struct Case {
    const char* name;
    uint32_t raw;
    bool narrow;
  };
  const Case cases[] = {{"100-byte body", 40, true}, {"70,000-byte body", 34980, false}};
  for (const Case& c : cases) {
    CDsDoc doc(nullptr);
    CDsDet table(9, &doc, nullptr, DS_DETS_KIND_DOC);
    table.AddDe(General(&doc, c.raw, 1));
    table.AddDe(General(&doc, 0));
    table.AddDe(General(&doc, c.raw, 2));
    CDsDe* middle = table.At(1);
    // SetAt does not release what the slot held. The pointer is therefore fetched before it is
    // overwritten and released by hand afterwards.
    table.m_des.SetAt(1, nullptr);  // an empty slot
    middle->Release();
    WriteArchive w;
    table.Write(&w, 0);
    EXPECT_EQ((table.m_DetHeader.m_byTableFlags & DS_DET_FLAG_NARROW) != 0, c.narrow) << c.name;
    // The empty slot adds nothing to the body. With raw = 34,980 the two live elements make 2 x
    // 35,000 = 70,000 bytes, more than a 16-bit offset can reach, so the table switches to 32-bit
    // offsets.
    EXPECT_EQ(table.m_DetHeader.m_dwTableBodySize, 2 * (20 + c.raw)) << c.name;
    const std::vector<uint8_t> bytes = Bytes(w);
    // Table header: size, version, kind, flags, reserved, count (14
    // bytes), then the body size and the offsets.
    const size_t offsets_at = 14 + (c.narrow ? 2 : 4);
    if (c.narrow) {
      // The middle slot has index 1, so its offset lies one offset width after the first. All bits
      // set in that width mark a slot as empty.
      EXPECT_EQ(ds_testing::Get16(bytes, offsets_at + 2), 0xFFFF) << c.name;
    } else {
      EXPECT_EQ(ds_testing::Get32(bytes, offsets_at + 4), 0xFFFFFFFFu) << c.name;
    }
    ReadArchive in(bytes);
    CDsDet back(0, &doc, nullptr, DS_DETS_KIND_DOC);
    back.Read(&in);
    EXPECT_EQ(back.Count(), 2) << c.name << ": the empty slot is skipped";
    EXPECT_EQ(back.m_DetHeader.m_wDeCount, 2) << c.name;
    EXPECT_EQ(in.GetPosition(), bytes.size()) << c.name;
    // Fill byte 2 belongs to the third element added. Finding it at index 1 shows that the slots
    // close up over the empty one and keep their order.
    EXPECT_EQ(static_cast<CDsGeneralDe*>(back.At(1))->m_raw.m_pData[0], c.raw != 0 ? 2 : 0) << c.name;
  }
}

TEST(DsDetTest, SlotReachedThroughItsOffsetAlone) {
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_DOC);
  for (int i = 0; i < 8001; ++i) {
    CDsGeneralDe* de = General(&doc, 0);
    de->SetDeID(100000 + i);
    dets.AddDe(de);
  }
  ASSERT_EQ(dets.TableCount(), 1);
  WriteArchive table;
  dets.Table(0)->Write(&table, 0);
  std::vector<uint8_t> bytes = Bytes(table);
  // Spoil every element but the last one: reading slot 8000 must not care.
  const uint32_t header = ds_testing::Get16(bytes, 0);
  // The loop bound leaves the last 24 bytes untouched, so the element in slot 8000 stays readable.
  // ReadSlot has to go straight to it, since parsing the earlier elements would run into the
  // spoiled bytes.
  for (size_t k = header; k + 24 <= bytes.size() - 24; k += 24) bytes[k + 6] = 0xFF;
  ReadArchive in(bytes);
  CDsDe* de = CDsDet::ReadSlot(&in, 8000, &doc, nullptr);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->GetDeID(), 108000u);
  // ReadSlot puts the archive back to where the table starts, which lets the second call below use
  // the same archive without a seek.
  EXPECT_EQ(in.GetPosition(), 0u);
  de->Release();
  EXPECT_EQ(CDsDet::ReadSlot(&in, 8001, &doc, nullptr), nullptr);
}

ds_testing::TestDrawingAnnotation* Annot(CDsDoc* doc, int32_t z, uint32_t creator) {
  auto* a = new ds_testing::TestDrawingAnnotation(doc, nullptr, DS_ANNOT_DRAWING);
  // Both sort keys must be set before AddDe, because the place in the stack is chosen while the
  // annotation is added.
  a->m_nZOrder = z;
  a->m_CreatorID = creator;
  return a;
}

std::vector<std::pair<int32_t, uint32_t>> Order(CDsAnnotationDets& dets) {
  std::vector<std::pair<int32_t, uint32_t>> order;
  for (int32_t t = 0; t < dets.TableCount(); ++t) {
    for (int32_t i = 0; i < dets.Table(t)->Count(); ++i) {
      CDsAnnotation* a = static_cast<CDsAnnotation*>(dets.Table(t)->At(i));
      order.push_back({a->GetZOrder(), a->GetCreatorID()});
    }
  }
  return order;
}

TEST(DsDetTest, AnnotationsStackByZOrderThenCreator) {
  CDsDoc doc(nullptr);
  CDsAnnotationDets dets(&doc, nullptr, DS_DETS_KIND_PAGE);
  dets.AddDe(Annot(&doc, 1000, 5));
  dets.AddDe(Annot(&doc, 1002, 5));
  dets.AddDe(Annot(&doc, 1001, 5));
  using P = std::vector<std::pair<int32_t, uint32_t>>;
  EXPECT_EQ(Order(dets), (P{{1000, 5}, {1001, 5}, {1002, 5}}));
  dets.AddDe(Annot(&doc, 1001, 3));
  EXPECT_EQ(Order(dets), (P{{1000, 5}, {1001, 3}, {1001, 5}, {1002, 5}})) << "smaller creator below";
  dets.AddDe(Annot(&doc, 1001, 9));
  EXPECT_EQ(Order(dets), (P{{1000, 5}, {1001, 3}, {1001, 5}, {1001, 9}, {1002, 5}})) << "larger creator above";
  dets.AddDe(Annot(&doc, 0, 1));
  // 999 goes below 1000 although an annotation with z-order 0 is already at the end: 0 means no
  // fixed place and does not count as the lowest value.
  dets.AddDe(Annot(&doc, 999, 1));
  EXPECT_EQ(Order(dets).front(), (std::pair<int32_t, uint32_t>{999, 1}));
  EXPECT_EQ(Order(dets).back(), (std::pair<int32_t, uint32_t>{0, 1})) << "z-order 0 is appended";
  CDsGeneralDe* other = General(&doc, 1);
  dets.AddDe(other);  // not an annotation: ignored
  EXPECT_EQ(dets.GetDeCount(), 7u);
  other->Release();
}

TEST(DsDetTest, ForgedCountsAndOffsetsStayInsideTheBody) {
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_DOC);
  dets.AddDe(General(&doc, 4));
  dets.AddDe(General(&doc, 4));
  WriteArchive w;
  dets.Write(&w);
  const std::vector<uint8_t> good = Bytes(w);
  struct Case {
    const char* name;
    size_t at;
    uint16_t value;
    int32_t elements;
  };
  // Narrow table: body size at 6 + 14, offsets at 6 + 16 and 6 + 18.
  const Case cases[] = {
      {"offset past the body", 6 + 18, 0x7000, 1},
      {"body size past the data", 6 + 14, 0x7000, 2},
      {"more tables than bytes", 0, 0x7000, 2},
      // Cut to the 4 narrow words left in the header: the 2 offsets and the
      // empty additional-data length read as two offsets 0.
      {"more offsets than the header holds", 6 + 12, 0x7000, 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // The damage goes into a fresh copy, so the cases do not add up. In the last case the two
    // extra offsets of 0 lead to the first element again, which gives 4 elements from 2.
    memcpy(&bytes[c.at], &c.value, 2);
    ReadArchive in(bytes);
    CDsDets back(&doc, nullptr, DS_DETS_KIND_DOC);
    back.Read(&in);
    EXPECT_EQ(back.GetDeCount(), static_cast<uint32_t>(c.elements)) << c.name;
    EXPECT_LE(back.TableCount(), 1) << c.name;
  }
}

TEST(DsDetTest, ListOperations) {
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_DOC);
  CDsBitmapCacheDe* a = new CDsBitmapCacheDe(&doc, nullptr);
  a->m_DeHeader.m_nKey1 = 7;
  dets.AddDe(a);
  CDsBitmapCacheDe probe(&doc, nullptr);
  probe.m_DeHeader.m_nKey1 = 7;
  // The match is made by kind and keys, not by address: `probe` is a separate object on the stack
  // that was not added to the list.
  EXPECT_EQ(dets.FindSameDe(&probe), a);
  EXPECT_FALSE(dets.IsAllLoaded());
  CDsBitmapCacheDe* b = new CDsBitmapCacheDe(&doc, nullptr);
  // ReplaceDe and DetachDe give the list's reference back instead of releasing it, which is why
  // both elements are released by hand below.
  EXPECT_TRUE(dets.ReplaceDe(a, b));
  EXPECT_TRUE(dets.DetachDe(b));
  EXPECT_FALSE(dets.RemoveDe(b));
  a->Release();
  b->Release();
  EXPECT_EQ(dets.GetDeCount(), 0u);
  WriteArchive w;
  dets.Serialize(&w, true);
  EXPECT_EQ(ds_testing::Get32(Bytes(w), 4), 0u) << "page id 0 without page";
  EXPECT_FALSE(dets.m_bForSend);
}

}  // namespace ds_det_test
