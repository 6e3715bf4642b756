#include "transport/recovery/fec/sec3_rs_code.h"

#include <cstring>
#include <new>

#include "transport/recovery/fec/gf256.h"
#include "transport/recovery/fec/gf_region.h"

namespace trox {
namespace {

struct GeneratorTable {
  // logs[e / 2 - 1][i] = log of g_i for the generator with e roots.
  uint8_t logs[6][kSec3MaxParity];
  // parity[e / 2 - 1][d][i]: parity symbol i of a lone source 1 followed by
  // d zero sources, that is the coefficient of x^(e-1-i) in x^(e+d) mod g(x).
  // The parity of a group is linear in its sources, so parity i is the sum
  // over sources k of parity[..][n-1-k][i] * source k.
  uint8_t parity[6][kSec3MaxSources][kSec3MaxParity];
};

// The shift register of the encoder, on single bytes: one source value in.
void RegisterStep(uint8_t* reg, const uint8_t* g, uint32_t e, uint8_t in) {
  const uint8_t t = static_cast<uint8_t>(reg[0] ^ in);
  for (uint32_t i = 0; i + 1 < e; ++i) {
    reg[i] = static_cast<uint8_t>(reg[i + 1] ^ GfMul(g[e - 1 - i], t));
  }
  reg[e - 1] = GfMul(g[0], t);
}

GeneratorTable BuildGenerators() {
  GeneratorTable table = {};
  for (uint32_t e = 2; e <= kSec3MaxParity; e += 2) {
    // Coefficients of prod (x - alpha^i), lowest degree first; poly[e] = 1.
    uint8_t poly[kSec3MaxParity + 1] = {1};
    for (uint32_t root = 1; root <= e; ++root) {
      const uint8_t a = GfExp(root);
      for (uint32_t j = root; j > 0; --j) poly[j] = static_cast<uint8_t>(poly[j - 1] ^ GfMul(poly[j], a));
      poly[0] = GfMul(poly[0], a);
    }
    for (uint32_t i = 0; i < e; ++i) {
      table.logs[e / 2 - 1][i] = static_cast<uint8_t>(Gf256().logTable[poly[i]]);
    }
    uint8_t reg[kSec3MaxParity] = {};
    RegisterStep(reg, poly, e, 1);
    for (uint32_t d = 0; d < kSec3MaxSources; ++d) {
      std::memcpy(table.parity[e / 2 - 1][d], reg, e);
      RegisterStep(reg, poly, e, 0);
    }
  }
  return table;
}

const GeneratorTable& Generators() {
  static const GeneratorTable table = BuildGenerators();
  return table;
}

}  // namespace

const uint8_t* Sec3GeneratorLogs(uint32_t e) {
  if (e < 2 || e > kSec3MaxParity || (e & 1u)) return nullptr;
  return Generators().logs[e / 2 - 1];
}

Sec3RsEncoder::Sec3RsEncoder()
    : regs_(new (std::nothrow) uint8_t[kSec3MaxParity * kSec3MaxSymbol]) {}

bool Sec3RsEncoder::Encode(const uint8_t* const* sources, uint32_t n, uint32_t length,
                           uint8_t* const* parity, uint32_t e) {
  if (Sec3GeneratorLogs(e) == nullptr || !regs_ || length > kSec3MaxSymbol || n > kSec3MaxSources) {
    return false;
  }
  // Each register row is the dot product of the sources with one column of
  // the parity table: all rows in one pass over each source.
  const auto& rows = Generators().parity[e / 2 - 1];
  uint8_t coef[kSec3MaxParity * kSec3MaxSources];
  uint8_t* reg[kSec3MaxParity];
  for (uint32_t i = 0; i < e; ++i) {
    reg[i] = regs_.get() + static_cast<size_t>(i) * kSec3MaxSymbol;
    std::memset(reg[i], 0, length);
    for (uint32_t k = 0; k < n; ++k) coef[i * n + k] = rows[n - 1 - k][i];
  }
  GfRegionDotAdd(reg, e, sources, n, coef, length);
  for (uint32_t i = 0; i < e; ++i) std::memcpy(parity[i], reg[i], length);
  return true;
}

Sec3RsErasureDecoder::Sec3RsErasureDecoder()
    : syndromes_(new (std::nothrow) uint8_t[kSec3MaxParity * kSec3MaxSymbol]) {}

bool Sec3RsErasureDecoder::Prepare(uint32_t total, uint32_t parity, const uint32_t* erased,
                                   uint32_t count) {
  prepared_ = false;
  if (parity > kSec3MaxParity + 1 || count > parity || count > kSec3MaxParity ||
      total > kSec3MaxPositions || total == 0) {
    return false;
  }
  std::memset(isErased_, 0, sizeof(isErased_));
  for (uint32_t m = 0; m < count; ++m) {
    if (erased[m] >= total || isErased_[erased[m]]) return false;
    isErased_[erased[m]] = true;
    erased_[m] = erased[m];
  }
  count_ = count;
  total_ = total;
  if (count == 0) {
    prepared_ = true;
    return true;
  }
  // V[i][m] = X_m^(i+1), X_m = alpha^(N-1-p_m).
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t m = 0; m < count; ++m) {
      work_[i * count + m] = GfExp((i + 1) * (total - 1 - erased_[m]));
    }
  }
  if (!GfInvertMatrix(work_, inverse_, static_cast<int>(count))) return false;
  prepared_ = true;
  return true;
}

bool Sec3RsErasureDecoder::Solve(const uint8_t* const* symbols, uint32_t length,
                                 uint8_t* const* out) {
  if (!prepared_ || !syndromes_ || length > kSec3MaxSymbol) return false;
  if (count_ == 0 || length == 0) return true;
  // Syndromes: one dot product of the received symbols with the powers of
  // their positions, every syndrome in one pass over each symbol.
  uint8_t* syn[kSec3MaxParity];
  for (uint32_t i = 0; i < count_; ++i) {
    syn[i] = syndromes_.get() + static_cast<size_t>(i) * kSec3MaxSymbol;
    std::memset(syn[i], 0, length);
  }
  const uint8_t* received[kSec3MaxPositions];
  uint8_t coef[kSec3MaxParity * kSec3MaxPositions];
  uint32_t kept = 0;
  for (uint32_t k = 0; k < total_; ++k) {
    if (!isErased_[k]) received[kept++] = symbols[k];
  }
  for (uint32_t i = 0, col = 0; i < count_; ++i) {
    for (uint32_t k = 0; k < total_; ++k) {
      if (!isErased_[k]) coef[col++] = GfExp((i + 1) * (total_ - 1 - k));
    }
  }
  GfRegionDotAdd(syn, count_, received, kept, coef, length);
  // Erased values: the inverse applied to the syndromes, rows of the wanted
  // outputs only.
  uint8_t* wanted[kSec3MaxParity];
  uint32_t outs = 0;
  for (uint32_t m = 0; m < count_; ++m) {
    if (out[m] == nullptr) continue;
    std::memset(out[m], 0, length);
    std::memcpy(coef + outs * count_, inverse_ + m * count_, count_);
    wanted[outs++] = out[m];
  }
  GfRegionDotAdd(wanted, outs, syn, count_, coef, length);
  return true;
}

}  // namespace trox
