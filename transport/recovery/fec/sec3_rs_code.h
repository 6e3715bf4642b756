// The byte-wise Reed-Solomon code of the SEC3 scheme over GF(2^8) (0x11D,
// alpha = 2). For e parity symbols (e even, 2..12) the generator is
// g(x) = (x - alpha^1)...(x - alpha^e); a group of n source symbols and e
// parity symbols forms, column by column, codewords c_0..c_(N-1) (N = n + e,
// position k the coefficient of x^(N-1-k)) that are multiples of g(x).
//
// Sec3RsEncoder computes the parity of whole symbols at once (one shift
// register of e symbols, advanced with region operations). Sec3RsErasureDecoder
// rebuilds erased positions: it solves the syndrome equations
// S_i = sum_m Y_m X_m^i (i = 1..v) for the v erased values, inverting the
// v x v Vandermonde matrix once per group and applying it to every symbol
// kind. Both own their work areas (allocated once); coding allocates nothing.
#ifndef TRANSPORT_RECOVERY_FEC_SEC3_RS_CODE_H
#define TRANSPORT_RECOVERY_FEC_SEC3_RS_CODE_H

#include <cstdint>
#include <memory>

namespace trox {

constexpr uint32_t kSec3MaxParity = 12;
constexpr uint32_t kSec3MaxSources = 40;
constexpr uint32_t kSec3MaxPositions = kSec3MaxSources + kSec3MaxParity;  // 52
constexpr uint32_t kSec3MaxSymbol = 1500;

// The e low coefficients g_0..g_(e-1) of the generator, as logarithms (the
// leading 1 is implicit); null unless e is even and 2..12.
const uint8_t* Sec3GeneratorLogs(uint32_t e);

class Sec3RsEncoder {
 public:
  Sec3RsEncoder();
  bool valid() const { return regs_ != nullptr; }
  // Parity of n source symbols of `length` bytes each (sources[k] must hold
  // `length` readable bytes) into parity[0..e-1], `length` bytes each.
  // False for an invalid e or length.
  bool Encode(const uint8_t* const* sources, uint32_t n, uint32_t length, uint8_t* const* parity,
              uint32_t e);

 private:
  std::unique_ptr<uint8_t[]> regs_;  // kSec3MaxParity x kSec3MaxSymbol
};

class Sec3RsErasureDecoder {
 public:
  Sec3RsErasureDecoder();
  bool valid() const { return syndromes_ != nullptr; }
  // Prepares the rebuild of `count` erased positions (ascending or not,
  // distinct, each below total) of codewords with `parity` parity symbols
  // and `total` positions. False when count exceeds parity, parity exceeds
  // 13, total exceeds 52 or the positions are invalid.
  bool Prepare(uint32_t total, uint32_t parity, const uint32_t* erased, uint32_t count);
  // Rebuilds erased values of `length`-byte symbols: symbols[k] for every
  // position not erased (length readable bytes each); out[m] receives the
  // value of erased[m] (a null out[m] is skipped). False when length
  // exceeds 1500 or Prepare did not succeed.
  bool Solve(const uint8_t* const* symbols, uint32_t length, uint8_t* const* out);

 private:
  std::unique_ptr<uint8_t[]> syndromes_;  // kSec3MaxParity x kSec3MaxSymbol
  uint8_t inverse_[kSec3MaxParity * kSec3MaxParity] = {};
  uint8_t work_[kSec3MaxParity * kSec3MaxParity] = {};
  uint32_t erased_[kSec3MaxParity] = {};
  bool isErased_[kSec3MaxPositions] = {};
  uint32_t count_ = 0;
  uint32_t total_ = 0;
  bool prepared_ = false;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_SEC3_RS_CODE_H
