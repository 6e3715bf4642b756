// An independent writer and reader of archive variants, written from the
// variant and string tables alone (host order, little-endian here), sharing
// no code with the library: 500 random variants of every type written here
// are read by the library value by value, and the library writes them back
// to the same bytes, which the reader here parses to the same values.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dataconf/mcs/muf_archive.h"
#include "dataconf/mcs/muf_base.h"

namespace muf_variant_independent_test {

// Builds random variants in a plain form of its own, Value, and carries them through the library
// in both directions. Random draws a Value, Put appends its bytes to the wire, CMufVariant reads
// them and FromLibrary turns the result back into a Value to compare. The library's own output
// must then equal the wire and be parsed by LeCursor to the same values. Put and LeCursor::Read
// must keep the same field order, and fields that do not travel must stay 0 or empty, because
// operator== compares each field whatever the type.
struct Value {
  uint8_t type = 0;
  uint64_t bits = 0;  // numbers, in their width
  uint8_t flags = 0;
  uint8_t extra = 0;
  std::vector<uint16_t> units;  // narrow bytes or wide units
  std::string blob;
  bool operator==(const Value& o) const {
    return type == o.type && bits == o.bits && flags == o.flags && extra == o.extra && units == o.units &&
           blob == o.blob;
  }
};

// Bytes of the fixed-size number after the type byte. Types that give 0 have no number: they are
// either bare or carry a string or blob, which Put and Read handle themselves.
int Width(uint8_t type) {
  switch (type) {
    case 2: case 3: return 1;
    case 4: case 5: return 2;
    case 1: case 6: case 7: case 10: return 4;
    case 8: case 9: case 11: return 8;
    default: return 0;
  }
}

// Low byte first: 513 with width 2 gives 01 02. A width of 0 appends nothing.
void PutLe(std::string* out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Put(std::string* out, const Value& v) {
  out->push_back(static_cast<char>(v.type));
  PutLe(out, v.bits, Width(v.type));
  if (v.type == 13 || v.type == 14) {
    out->push_back(static_cast<char>(v.flags));
    // The extra byte is on the wire only when bit 0 of the flags is set; Read must test the same
    // bit or all later fields shift.
    if (v.flags & 1) out->push_back(static_cast<char>(v.extra));
    PutLe(out, v.units.size(), 2);
    for (uint16_t u : v.units) PutLe(out, u, v.type == 13 ? 1 : 2);
  }
  if (v.type == 16) {
    PutLe(out, v.blob.size(), 4);
    *out += v.blob;
  }
}

// Holds a reference, so the string must outlive the cursor.
struct LeCursor {
  const std::string& s;
  size_t at = 0;
  // The inverse of PutLe. Bytes missing at the end count as 0, and the position does not pass the
  // end here.
  uint64_t Take(int width) {
    uint64_t v = 0;
    for (int i = 0; i < width && at < s.size(); ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(s[at++])) << (8 * i);
    return v;
  }
  Value Read() {
    Value v;
    v.type = static_cast<uint8_t>(Take(1));
    v.bits = Take(Width(v.type));
    if (v.type == 13 || v.type == 14) {
      v.flags = static_cast<uint8_t>(Take(1));
      if (v.flags & 1) v.extra = static_cast<uint8_t>(Take(1));
      const size_t count = Take(2);
      for (size_t i = 0; i < count; ++i) v.units.push_back(static_cast<uint16_t>(Take(v.type == 13 ? 1 : 2)));
    }
    if (v.type == 16) {
      const size_t n = Take(4);
      v.blob = s.substr(at, n);
      at += n;
    }
    return v;
  }
};

Value Random(std::mt19937* rng) {
  auto u = [rng](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(*rng); };
  Value v;
  v.type = static_cast<uint8_t>(u(17));
  const int width = Width(v.type);
  // A full 64-bit range has 2^64 values, a count that does not fit the argument of u, so 8-byte
  // numbers are joined from two 32-bit halves.
  v.bits = width == 8 ? (u(1ull << 32) << 32) | u(1ull << 32) : width == 0 ? 0 : u(1ull << (8 * width));
  if (v.type == 10) {
    // Replaces the random bits by a finite float between about -142857 and 142857.
    const float f = static_cast<float>(static_cast<int64_t>(u(2000001)) - 1000000) / 7.0f;
    uint32_t b;
    memcpy(&b, &f, 4);
    v.bits = b;
  }
  if (v.type == 11) {
    const double d = static_cast<double>(static_cast<int64_t>(u(2000001)) - 1000000) / 3.0;
    memcpy(&v.bits, &d, 8);
  }
  if (v.type == 13 || v.type == 14) {
    v.flags = static_cast<uint8_t>(u(256));
    // Without bit 0 the extra byte is not written, so it must be 0 here to match what is read
    // back.
    v.extra = (v.flags & 1) ? static_cast<uint8_t>(u(256)) : 0;
    const size_t count = u(40);
    for (size_t i = 0; i < count; ++i) {
      if (v.type == 13) {
        v.units.push_back(static_cast<uint16_t>('a' + u(26)));
      } else {
        uint16_t unit;
        // Draws 1 to 0xFFFF and repeats inside D800 to DFFF, so no unit is a terminator or half of
        // a surrogate pair.
        do unit = static_cast<uint16_t>(1 + u(0xFFFF)); while (unit >= 0xD800 && unit <= 0xDFFF);
        v.units.push_back(unit);
      }
    }
  }
  if (v.type == 16) {
    v.blob.resize(u(100));
    for (char& ch : v.blob) ch = static_cast<char>(u(256));
  }
  return v;
}

// What the library holds, as a Value.
Value FromLibrary(const CMufVariant& lib) {
  Value v;
  v.type = lib.m_nType;
  const int width = Width(v.type);
  // Copies only the type's own width; the upper bytes of bits stay 0, as in the expected Value.
  if (width != 0) memcpy(&v.bits, &lib.m_value, width);  // little-endian host
  if ((v.type == 13 || v.type == 14) && lib.m_value.str != nullptr) {
    const CMufString* s = lib.m_value.str;
    v.flags = s->m_nFlags;
    v.extra = (s->m_nFlags & 1) ? s->m_nExtra : 0;
    for (uint16_t i = 0; i < s->m_nCount; ++i) {
      // Going through uint8_t keeps a narrow character above 0x7F from being sign-extended into
      // the 16-bit unit.
      v.units.push_back(v.type == 13 ? static_cast<uint8_t>(s->narrow()[i]) : static_cast<uint16_t>(s->wide()[i]));
    }
  }
  if (v.type == 16 && lib.m_value.blob != nullptr) {
    v.blob.assign(reinterpret_cast<const char*>(lib.m_value.blob->m_pData), lib.m_value.blob->m_nLength);
  }
  return v;
}

TEST(MufVariantIndependentTest, FiveHundredRandomVariantsBothWays) {
  std::mt19937 rng(57);
  std::vector<Value> values;
  std::string wire;
  for (int i = 0; i < 500; ++i) {
    values.push_back(Random(&rng));
    Put(&wire, values.back());
  }
  std::vector<uint8_t> bytes(wire.begin(), wire.end());
  CMufArchive in(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  // The vector counts as filled up to its end, and below as attached; it has to outlive the
  // archive.
  in.m_nLength = static_cast<uint32_t>(bytes.size());
  in.m_bAttached = true;
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  for (int i = 0; i < 500; ++i) {
    CMufVariant lib;
    lib.Read(&in);
    EXPECT_EQ(FromLibrary(lib), values[i]) << i << " type " << int(values[i].type);
    lib.Write(&out);
  }
  EXPECT_EQ(in.m_nPosition, in.m_nLength);
  const std::string written(reinterpret_cast<const char*>(out.m_pData), out.m_nLength);
  EXPECT_EQ(written, wire);
  LeCursor c{written};
  for (int i = 0; i < 500; ++i) EXPECT_EQ(c.Read(), values[i]) << i;
}

}  // namespace muf_variant_independent_test
