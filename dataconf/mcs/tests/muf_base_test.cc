// The archive's strings and variants, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "dataconf/mcs/muf_base.h"

namespace muf_base_test {

// Checks the exact bytes that CMufString and CMufVariant write into a CMufArchive, and that the
// same bytes read back to equal values. Each test fills a growing archive through Write and takes
// its content with Bytes, which copies only the m_nLength bytes in use, not the capacity. Reading
// goes the other way: Reader puts an attached archive over a vector, and each variant read starts
// where the one before left m_nPosition. Where m_nPosition is checked, it shows how many input
// bytes a read consumed.
std::vector<uint8_t> Bytes(const CMufArchive& ar) {
  return std::vector<uint8_t>(ar.m_pData, ar.m_pData + ar.m_nLength);
}

// An attached reader over `bytes`.
struct Reader {
  // The archive works directly on the vector's storage, so the vector must outlive the Reader and
  // must not be resized meanwhile. The non-const reference also keeps a temporary from being
  // passed.
  explicit Reader(std::vector<uint8_t>& bytes) : ar(bytes.data(), static_cast<uint32_t>(bytes.size()), 0) {
    // The length is set along with the size, so that the whole vector counts as data to read.
    ar.m_nLength = static_cast<uint32_t>(bytes.size());
    ar.m_bAttached = true;
  }
  CMufArchive ar;
};

TEST(MufBaseTest, GoldenEncodingsAsOneTable) {
  CMufString narrow;
  narrow.SetText("abc");
  narrow.m_nFlags = 1;
  narrow.m_nExtra = 7;
  CMufArchive narrow_ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  narrow.Write(&narrow_ar);

  CMufVariant wide;
  CMufString* e_acute = new CMufString();
  e_acute->SetWideText(L"\u00E9");
  wide.SetString(e_acute, MUF_VT_WSTRING);
  CMufArchive wide_ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  wide.Write(&wide_ar);

  CMufVariant u16;
  u16.m_nType = MUF_VT_UINT16;
  // 513 is 0x0201, so the low byte 01 comes first on the wire and 02 after it, behind the type
  // byte 05.
  u16.m_value.u16 = 513;
  CMufArchive u16_ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  u16.Write(&u16_ar);

  CMufVariant astral;
  CMufString* face = new CMufString();
  // U+1F600 lies above 0xFFFF and is written as the two units D83D and DE00, so this text of two
  // characters has a unit count of 3.
  face->SetWideText(L"a\U0001F600");
  astral.SetString(face, MUF_VT_WSTRING);
  CMufArchive astral_ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  astral.Write(&astral_ar);

  struct Case {
    const char* name;
    std::vector<uint8_t> got;
    std::vector<uint8_t> want;
  } cases[] = {
      {"narrow string", Bytes(narrow_ar), {0x00, 0x01, 0x07, 0x01, 0x07, 0x03, 0x00, 0x61, 0x62, 0x63}},
      {"wide variant", Bytes(wide_ar), {0x0E, 0x00, 0x01, 0x00, 0xE9, 0x00}},
      {"uint16 variant", Bytes(u16_ar), {0x05, 0x01, 0x02}},
      {"surrogate pair", Bytes(astral_ar), {0x0E, 0x00, 0x03, 0x00, 0x61, 0x00, 0x3D, 0xD8, 0x00, 0xDE}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  // Read back: the pair is joined again.
  std::vector<uint8_t> bytes = Bytes(astral_ar);
  Reader reader(bytes);
  CMufVariant back;
  back.Read(&reader.ar);
  ASSERT_EQ(back.m_nType, MUF_VT_WSTRING);
  // Fatal, because the next line dereferences the string.
  ASSERT_NE(back.m_value.str, nullptr);
  EXPECT_EQ(std::wstring(back.m_value.str->wide()), std::wstring(L"a\U0001F600"));
}

TEST(MufBaseTest, BlobRereadAndWrittenAgainKeepsItsBytes) {
  // One type byte, four length bytes and three payload bytes make a blob of 8 bytes; the second
  // variant starts at offset 8.
  std::vector<uint8_t> bytes = {0x10, 0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0x0C, 0x05, 0x01, 0x02};
  Reader reader(bytes);
  CMufVariant blob;
  blob.Read(&reader.ar);
  EXPECT_EQ(reader.ar.m_nPosition, 8u);
  ASSERT_NE(blob.m_value.blob, nullptr);
  EXPECT_EQ(blob.m_value.blob->m_nPosition, 3u);  // its position stands at its end
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  blob.Write(&out);
  EXPECT_EQ(Bytes(out), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
  CMufVariant twelve;
  twelve.Read(&reader.ar);
  EXPECT_EQ(twelve.m_nType, 12);
  EXPECT_EQ(reader.ar.m_nPosition, 9u);  // type 12 consumes one byte
  // The clone is taken after the blob was read and written once, and must still give the same 8
  // bytes.
  CMufVariant clone;
  clone.Clone(blob);
  CMufArchive cloned(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  clone.Write(&cloned);
  EXPECT_EQ(Bytes(cloned), Bytes(out));
}

TEST(MufBaseTest, ForgedBlobLengthIsRefusedBeforeAllocating) {
  // The length field reads 0x7FFFFFFF, low byte first, while only three bytes follow it.
  std::vector<uint8_t> bytes = {0x10, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  Reader reader(bytes);
  CMufVariant blob;
  blob.Read(&reader.ar);
  EXPECT_EQ(blob.m_value.blob, nullptr);
  // After a refusal the position stands at the end, so nothing more is read from this input.
  EXPECT_EQ(reader.ar.m_nPosition, reader.ar.m_nLength);
}

TEST(MufBaseTest, EqualityAcrossKinds) {
  CMufString wide;
  wide.SetWideText(L"abc");
  EXPECT_EQ(wide.EqualsText("abc"), 1);
  EXPECT_EQ(wide.EqualsText("abd"), 0);
  CMufString e_wide;
  e_wide.SetWideText(L"\u00E9t\u00E9");
  // Three wide characters against five UTF-8 bytes: equality has to compare characters, not sizes.
  EXPECT_EQ(e_wide.EqualsText("\xC3\xA9t\xC3\xA9"), 1);
  CMufString narrow;
  narrow.SetText("abc");
  EXPECT_EQ(narrow.Equals(wide), 1);
  CMufString other;
  // A prefix of the other text is not equal to it.
  other.SetText("ab");
  EXPECT_EQ(narrow.Equals(other), 0);
  CMufString empty_a, empty_b;
  EXPECT_EQ(empty_a.Equals(empty_b), 1);
  EXPECT_EQ(empty_a.Equals(narrow), 0);
}

TEST(MufBaseTest, RandomVariantsRoundTrip) {
  std::mt19937 rng(56);
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  std::vector<std::vector<uint8_t>> each;
  for (int i = 0; i < 500; ++i) {
    CMufVariant v;
    // 0 to 16, so types without a value are drawn too.
    const uint8_t type = static_cast<uint8_t>(rng() % 17);
    if (type == MUF_VT_STRING || type == MUF_VT_WSTRING) {
      CMufString* s = new CMufString();
      if (type == MUF_VT_STRING) {
        s->SetText(std::string(rng() % 20, static_cast<char>('a' + rng() % 26)).c_str());
      } else {
        // Characters from 0x400 to 0x13FF lie below the surrogates, so each takes one 16-bit unit.
        s->SetWideText(std::wstring(rng() % 20, static_cast<wchar_t>(0x400 + rng() % 0x1000)).c_str());
      }
      v.SetString(s, type);
    } else if (type == MUF_VT_BLOB) {
      CMufArchive* blob = new CMufArchive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
      for (uint32_t n = rng() % 40; n > 0; --n) blob->WriteUInt8(static_cast<uint8_t>(rng()));
      v.SetBlob(blob);
    } else {
      v.m_nType = type;
      // All 64 bits are filled even for narrower types, which is why the test compares written
      // bytes and not m_value.
      v.m_value.u64 = (static_cast<uint64_t>(rng()) << 32) | rng();
    }
    // An offset rather than a pointer: it stays right if Write moves the buffer while growing it.
    const uint32_t start = ar.m_nLength;
    v.Write(&ar);
    each.emplace_back(ar.m_pData + start, ar.m_pData + ar.m_nLength);
  }
  std::vector<uint8_t> bytes = Bytes(ar);
  Reader reader(bytes);
  for (int i = 0; i < 500; ++i) {
    CMufVariant v;
    v.Read(&reader.ar);
    CMufArchive again(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    v.Write(&again);
    ASSERT_EQ(Bytes(again), each[static_cast<size_t>(i)]) << "variant " << i;
  }
  EXPECT_EQ(reader.ar.m_nPosition, reader.ar.m_nLength);
}

}  // namespace muf_base_test
