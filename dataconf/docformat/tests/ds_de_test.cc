// Data elements: headers, compressed and stored bodies, general elements,
// the class chosen for a received element, and bodies that lie about their
// sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_de.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_test_util.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/temp_dir.h"

namespace ds_de_test {

using ds_testing::Builder;
using ds_testing::Bytes;
using ds_testing::ReadArchive;
using ds_testing::WriteArchive;

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> Stripes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i / 64) % 3);
  return v;
}

std::vector<uint8_t> WritePageBody(const std::vector<uint8_t>& payload, CDsPageBodyDe* out = nullptr) {
  CDsPageBodyDe de(nullptr, nullptr);
  de.Create(payload.data(), static_cast<uint32_t>(payload.size()), DS_PIC_ENCODED_1, 640, 480, nullptr);
  de.SetDeID(0x01000042);
  WriteArchive ar;
  de.Write(&ar, 0);
  if (out != nullptr) out->m_DeHeader.m_byDeFlags = de.m_DeHeader.m_byDeFlags;
  return Bytes(ar);
}

// Element header offsets: size 0, version 2, kind 6, flags 7, id 8, body 12.
constexpr size_t kFlagsAt = 7;

TEST(DsDeTest, PageBodiesRoundTripCompressedOrStored) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    bool compressed;
  };
  const Case cases[] = {
      {"incompressible (a JPEG-like body)", Noise(5000, 1), false},
      {"stripes", Stripes(20000), true},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = WritePageBody(c.payload);
    EXPECT_EQ((bytes[kFlagsAt] & DS_DE_FLAG_COMPRESSED) != 0, c.compressed) << c.name;
    EXPECT_EQ(ds_testing::Get32(bytes, 12), c.payload.size()) << c.name << ": body size";
    ReadArchive in(bytes);
    CDsDe* de = ReadDe(&in, nullptr, nullptr);
    ASSERT_NE(de, nullptr) << c.name;
    ASSERT_EQ(de->GetDeKind(), DS_DE_KIND_PAGE_BODY) << c.name;
    EXPECT_TRUE(de->IsLoaded()) << c.name;
    EXPECT_EQ(in.GetPosition(), bytes.size()) << c.name;
    CDsPageBodyDe* body = static_cast<CDsPageBodyDe*>(de);
    EXPECT_EQ(Bytes(body->m_payload), c.payload) << c.name;
    EXPECT_EQ(de->GetData(nullptr), c.payload.size() + 72) << c.name;
    WriteArchive again;
    de->Write(&again, 0);
    EXPECT_EQ(Bytes(again), bytes) << c.name;
    de->Release();
  }
}

TEST(DsDeTest, CompressedBodiesInflateWithAnIndependentZlib) {
  rtc_testing::TempDir dir("ds_zlib");
  const std::vector<uint8_t> payload = Stripes(30000);
  const std::vector<uint8_t> bytes = WritePageBody(payload);
  ASSERT_NE(bytes[kFlagsAt] & DS_DE_FLAG_COMPRESSED, 0);
  const uint32_t packed = ds_testing::Get32(bytes, 16);
  // Element header 24 bytes (with compressed size), kind header 14 + 4.
  const size_t body_at = bytes.size() - packed;
  rtc_testing::WriteFile(dir.File("body.z"), std::string(bytes.begin() + body_at, bytes.end()));
  rtc_testing::WriteFile(dir.File("payload"), std::string(payload.begin(), payload.end()));
  const std::string command = "/usr/bin/python3 -c \"import sys,zlib; "
                              "a=zlib.decompress(open(sys.argv[1],'rb').read()); "
                              "b=open(sys.argv[2],'rb').read(); sys.exit(0 if a==b else 3)\" " +
                              dir.File("body.z") + " " + dir.File("payload");
  EXPECT_EQ(std::system(command.c_str()), 0) << "zlib.decompress does not give the payload back";
}

TEST(DsDeTest, HeaderSizeWidthsAndVersions) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint32_t version;
    size_t size_width;
    bool reads_has_send;
  };
  const Case cases[] = {
      {"bits 0 and 4: one byte", 0x11, 99, 1, true},
      {"bit 0: two bytes", 0x01, 99, 2, true},
      {"neither: four bytes", 0x00, 1, 4, true},
      {"version 2 keeps has-send unread", 0x00, 2, 4, false},
  };
  for (const Case& c : cases) {
    Builder b;
    b.u16(0).u32(c.version).u8(9).u8(c.flags).u32(77);
    if (c.size_width == 1) b.u8(5);
    if (c.size_width == 2) b.u16(5);
    if (c.size_width == 4) b.u32(5);
    b.i32(1);
    b.set16(0, static_cast<uint16_t>(b.size()));
    ReadArchive in(b.bytes);
    CDsDeHeader header(0);
    header.Read(&in);
    EXPECT_EQ(header.m_dwBodySize, 5u) << c.name;
    EXPECT_EQ(header.m_dwHasSend, c.reads_has_send ? 1 : 0) << c.name;
    EXPECT_EQ(in.GetPosition(), b.size()) << c.name;
    WriteArchive w;
    header.Write(&w);
    EXPECT_EQ(w.m_nLength, 2u + 4 + 1 + 1 + 4 + 4 + 4) << c.name << ": four-byte size on writing";
    EXPECT_EQ(header.m_byDeFlags & 0x11, 0) << c.name;
    EXPECT_EQ(header.m_dwVersion, 99u) << c.name;
  }
}

TEST(DsDeTest, BitmapCacheMatchesByKeysAndRoundTrips) {
  CDsBitmapCacheDe a(nullptr, nullptr);
  a.m_DeHeader.m_nKey1 = 1;
  a.m_DeHeader.m_nKey2 = 2;
  a.m_DeHeader.m_dwKey3 = 3;
  const std::vector<uint8_t> data = Stripes(900);
  a.m_payload.Write(data.data(), static_cast<uint32_t>(data.size()));
  WriteArchive w;
  a.Write(&w, 0);
  const std::vector<uint8_t> bytes = Bytes(w);
  ReadArchive in(bytes);
  CDsDe* b = ReadDe(&in, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetDeKind(), DS_DE_KIND_BITMAP_CACHE);
  EXPECT_TRUE(a.IsSameDe(b));
  static_cast<CDsBitmapCacheDe*>(b)->m_DeHeader.m_dwKey3 = 4;
  EXPECT_FALSE(a.IsSameDe(b));
  CDsDe* copy = a.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(a.IsSameDe(copy));
  EXPECT_EQ(copy->GetData(nullptr), 900u + 64);
  copy->Release();
  b->Release();
}

// A general element whose body size counts from its first byte.
std::vector<uint8_t> GeneralRecord(uint8_t kind, const std::vector<uint8_t>& body) {
  Builder b;
  b.u16(20).u32(99).u8(kind).u8(0).u32(0x09000001).u32(0).i32(0);
  b.append(body);
  b.set32(12, static_cast<uint32_t>(b.size()));
  return b.bytes;
}

TEST(DsDeTest, GeneralElementsAreKeptAsBytes) {
  const std::vector<uint8_t> bytes = GeneralRecord(9, {1, 2, 3, 4, 5});
  ReadArchive in(bytes);
  CDsDe* de = ReadDe(&in, nullptr, nullptr);
  ASSERT_NE(de, nullptr);
  bool general = false;
  EXPECT_EQ(de->GetData(&general), bytes.size());
  EXPECT_TRUE(general);
  WriteArchive w;
  de->Write(&w, 0);
  EXPECT_EQ(Bytes(w), bytes);
  de->Release();
}

TEST(DsDeTest, AnnotationOfUnknownTypeComesBackGeneral) {
  mc_testing::LogCapture log;
  // Element header, then a common annotation record of type 15.
  Builder rec;
  rec.u16(44).u32(15).u16(0x30).i32(1000).u32(7).i32(0).i32(0).i32(10).i32(10).u32(0).u64(0);
  const std::vector<uint8_t> bytes = GeneralRecord(DS_DE_KIND_ANNOTATION, rec.bytes);
  ReadArchive in(bytes);
  CDsDe* de = ReadDe(&in, nullptr, nullptr);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->GetDeKind(), DS_DE_KIND_GENERAL);
  EXPECT_EQ(log.Count("ReadAnnotation not support type : 15"), 1u);
  EXPECT_EQ(log.Count("pAnnotation new fail"), 1u);
  WriteArchive w;
  de->Write(&w, 0);
  EXPECT_EQ(Bytes(w), bytes);
  de->Release();
}

TEST(DsDeTest, LyingBodySizesLeaveTheElementNotLoaded) {
  mc_testing::LogCapture log;
  const std::vector<uint8_t> good = WritePageBody(Stripes(20000));
  const uint32_t packed = ds_testing::Get32(good, 16);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"body size beyond the cap", 12, DS_DE_MAX_BODY_BYTES + 1},
      {"body size 4 GiB", 12, 0xFFFFFFFF},
      {"inflates to less than stated", 12, 20001},
      {"inflates to more than stated", 12, 19999},
      {"compressed size beyond the data", 16, packed + 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    memcpy(&bytes[c.at], &c.value, 4);
    ReadArchive in(bytes);
    CDsDe* de = ReadDe(&in, nullptr, nullptr);
    ASSERT_NE(de, nullptr) << c.name;
    EXPECT_FALSE(de->IsLoaded()) << c.name;
    EXPECT_EQ(static_cast<CDsPageBodyDe*>(de)->m_DeHeader.m_dwBodySize, c.value == packed + 1 ? 20000u : c.value)
        << c.name << ": header kept";
    de->Release();
  }
  // A stored body longer than the data.
  std::vector<uint8_t> stored = WritePageBody(Noise(100, 3));
  stored.resize(stored.size() - 1);
  ReadArchive in(stored);
  CDsDe* de = ReadDe(&in, nullptr, nullptr);
  EXPECT_FALSE(de->IsLoaded());
  de->Release();
  // A general element whose body ends inside its header, or past the data.
  for (uint32_t size : {3u, 5000u}) {
    std::vector<uint8_t> general = GeneralRecord(9, {1, 2, 3});
    memcpy(&general[12], &size, 4);
    ReadArchive gin(general);
    CDsDe* g = ReadDe(&gin, nullptr, nullptr);
    EXPECT_FALSE(g->IsLoaded()) << size;
    g->Release();
  }
  EXPECT_GE(log.Count("CDsGeneralDe::Read dwRemainData = -17"), 1u);
}

TEST(DsDeTest, CreateBuildsBmpFilesAndCopiesOtherFormats) {
  // Info header: 40 bytes, width 3, height -2, 24 bits, image size 0.
  Builder info;
  info.u32(40).i32(3).i32(-2).u16(1).u16(24).u32(0).u32(0).i32(0).i32(0).u32(0).u32(0);
  const std::vector<uint8_t> bits(24, 0x7E);
  const DsDibSource dib{info.bytes.data(), bits.data()};
  CDsPageBodyDe de(nullptr, nullptr);
  const DsRect where{10, 20, 110, 220};
  de.Create(&dib, 0, DS_PIC_DIB, 3, 2, &where);
  ASSERT_TRUE(de.IsLoaded());
  const std::vector<uint8_t> bmp = Bytes(de.m_payload);
  ASSERT_EQ(bmp.size(), 14u + 40 + 0 + 24);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(ds_testing::Get32(bmp, 2), 78u);
  EXPECT_EQ(ds_testing::Get32(bmp, 10), 54u);
  EXPECT_EQ(de.m_DeHeader.m_byBodyFlags & DS_PAGE_BODY_FULL_FRAME, 0);

  CDsPageBodyDe again(nullptr, nullptr);
  again.Create(bmp.data(), static_cast<uint32_t>(bmp.size()), DS_PIC_BMP, 3, 2, nullptr);
  EXPECT_EQ(Bytes(again.m_payload), bmp);
  EXPECT_NE(again.m_DeHeader.m_byBodyFlags & DS_PAGE_BODY_FULL_FRAME, 0);

  mc_testing::LogCapture log;
  const DsDibSource missing{info.bytes.data(), nullptr};
  CDsPageBodyDe none(nullptr, nullptr);
  none.Create(&missing, 0, DS_PIC_DIB, 3, 2, nullptr);
  EXPECT_FALSE(none.IsLoaded());
  EXPECT_EQ(log.Count("CDsPageBodyDe::Create()... NULL image source."), 1u);
  none.Create(nullptr, 0, DS_PIC_DIB, 3, 2, nullptr);
  EXPECT_EQ(log.Count("CDsPageBodyDe::Create()... ImageSource is NULL"), 1u);
}

TEST(DsDeTest, ElementMessageCarriesDocumentPageAndElementIds) {
  CDsDoc doc(nullptr);
  doc.m_DocHeader.m_dwDocID = 0x11;
  CDsPage page(&doc);
  page.m_PageHeader.m_dwPageID = 0x22;
  CDsGeneralDe de(&doc, &page);
  de.SetDeID(0x33);
  WriteArchive w;
  de.WriteWithID(&w, 0);
  const std::vector<uint8_t> bytes = Bytes(w);
  EXPECT_EQ(ds_testing::Get32(bytes, 0), 0x11u);
  EXPECT_EQ(ds_testing::Get32(bytes, 4), 0x22u);
  EXPECT_EQ(ds_testing::Get32(bytes, 8), 0x33u);
  CDsGeneralDe orphan(nullptr, nullptr);
  WriteArchive none;
  orphan.WriteWithID(&none, 0);
  EXPECT_EQ(none.m_nLength, 0u);
}

}  // namespace ds_de_test
