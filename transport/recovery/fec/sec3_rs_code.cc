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
};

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
  }
  return table;
}

}  // namespace

const uint8_t* Sec3GeneratorLogs(uint32_t e) {
  static const GeneratorTable table = BuildGenerators();
  if (e < 2 || e > kSec3MaxParity || (e & 1u)) return nullptr;
  return table.logs[e / 2 - 1];
}

Sec3RsEncoder::Sec3RsEncoder()
    : regs_(new (std::nothrow) uint8_t[kSec3MaxParity * kSec3MaxSymbol]) {}

bool Sec3RsEncoder::Encode(const uint8_t* const* sources, uint32_t n, uint32_t length,
                           uint8_t* const* parity, uint32_t e) {
  const uint8_t* logs = Sec3GeneratorLogs(e);
  if (logs == nullptr || !regs_ || length > kSec3MaxSymbol) return false;
  uint8_t g[kSec3MaxParity];
  for (uint32_t i = 0; i < e; ++i) g[i] = GfExp(logs[i]);
  // reg[i] points at the buffer holding register r_i; each source rotates
  // the buffers by one instead of moving bytes.
  uint8_t* reg[kSec3MaxParity];
  for (uint32_t i = 0; i < e; ++i) {
    reg[i] = regs_.get() + static_cast<size_t>(i) * kSec3MaxSymbol;
    std::memset(reg[i], 0, length);
  }
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t* t = reg[0];
    GfRegionAdd(t, sources[k], length);
    for (uint32_t i = 0; i + 1 < e; ++i) {
      GfRegionMulAdd(reg[i + 1], t, length, g[e - 1 - i]);
      reg[i] = reg[i + 1];
    }
    GfRegionMul(t, t, length, g[0]);
    reg[e - 1] = t;
  }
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
  uint8_t* syn[kSec3MaxParity];
  for (uint32_t i = 0; i < count_; ++i) {
    syn[i] = syndromes_.get() + static_cast<size_t>(i) * kSec3MaxSymbol;
    std::memset(syn[i], 0, length);
  }
  for (uint32_t k = 0; k < total_; ++k) {
    if (isErased_[k]) continue;
    const uint32_t power = total_ - 1 - k;
    for (uint32_t i = 0; i < count_; ++i) {
      GfRegionMulAdd(syn[i], symbols[k], length, GfExp((i + 1) * power));
    }
  }
  for (uint32_t m = 0; m < count_; ++m) {
    if (out[m] == nullptr) continue;
    std::memset(out[m], 0, length);
    for (uint32_t i = 0; i < count_; ++i) {
      GfRegionMulAdd(out[m], syn[i], length, inverse_[m * count_ + i]);
    }
  }
  return true;
}

}  // namespace trox
