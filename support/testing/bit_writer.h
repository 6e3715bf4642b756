// Test-side bit writer for video bitstreams: fixed-width fields, Exp-Golomb
// codes (ue(v), se(v)), RBSP trailing bits, and the emulation prevention that
// turns an RBSP into NAL unit payload bytes. The codecs' and the transport's
// stream writers build their NAL headers and syntax on top of it.
//
// Header only: tests, fuzz seeds and benchmarks include it directly.
#ifndef SUPPORT_TESTING_BIT_WRITER_H
#define SUPPORT_TESTING_BIT_WRITER_H

#include <cstdint>
#include <vector>

namespace rtc_testing {

// Writes bits most significant first. Bytes() holds only whole bytes, so
// read it after Trailing() or AlignZero().
class BitWriter {
 public:
  void U(uint32_t bits, uint64_t value) {
    for (uint32_t i = bits; i > 0; --i) {
      Bit(static_cast<uint32_t>((value >> (i - 1)) & 1u));
    }
  }
  void Bit(uint32_t b) {
    cur_ = static_cast<uint8_t>((cur_ << 1) | (b & 1u));
    if (++n_ == 8) {
      bytes_.push_back(cur_);
      cur_ = 0;
      n_ = 0;
    }
  }
  void Ue(uint64_t value) {
    const uint64_t code = value + 1;
    uint32_t len = 0;
    while ((code >> len) > 1) {
      ++len;
    }
    U(len, 0);
    U(len + 1, code);
  }
  void Se(int64_t value) {
    Ue(value > 0 ? static_cast<uint64_t>(2 * value - 1) : static_cast<uint64_t>(-2 * value));
  }
  void Trailing() {
    Bit(1);
    AlignZero();
  }
  void AlignZero() {
    while (n_ != 0) {
      Bit(0);
    }
  }
  // Bits given as text, e.g. "0001011", for codes copied from a table.
  void Bits(const char* s) {
    for (; *s != '\0'; ++s) {
      Bit(*s == '1' ? 1u : 0u);
    }
  }
  bool Aligned() const { return n_ == 0; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t cur_ = 0;
  uint32_t n_ = 0;
};

// Appends the RBSP to `out`, inserting 03 after two zero bytes whenever the
// next byte is 00..03.
inline void AppendEmulationPrevented(std::vector<uint8_t>& out, const std::vector<uint8_t>& rbsp) {
  uint32_t zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
}

}  // namespace rtc_testing

#endif  // SUPPORT_TESTING_BIT_WRITER_H
