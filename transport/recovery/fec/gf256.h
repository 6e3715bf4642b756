// Arithmetic in GF(2^8) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1
// (0x11D) and generator alpha = 2: the field both FEC schemes code over.
//
// The tables are built once per process and never change afterwards, so any
// thread may read them. The Cauchy codec looks products and quotients up in
// the 256 x 256 tables; the SEC3 Reed-Solomon code works with the logarithm
// and antilogarithm tables. The region operations over whole symbols live in
// gf_region.h.
#ifndef TRANSPORT_RECOVERY_FEC_GF256_H
#define TRANSPORT_RECOVERY_FEC_GF256_H

#include <cstdint>

namespace trox {

struct Gf256Tables {
  // expTable[i] = alpha^i for i in 0..509: long enough to index by the sum of
  // two logarithms without reducing modulo 255.
  uint8_t expTable[512];
  // logTable[x] = log_alpha(x); logTable[0] = -1 (zero has no logarithm).
  int16_t logTable[256];
  // mul[a][b] = a * b; a * 0 = 0 * b = 0.
  uint8_t mul[256][256];
  // div[a][b] = a / b for b != 0; div[a][0] = 0 (never a valid quotient).
  uint8_t div[256][256];
};

// The process-wide tables, built on first use (thread-safe).
const Gf256Tables& Gf256();

inline uint8_t GfMul(uint8_t a, uint8_t b) { return Gf256().mul[a][b]; }
inline uint8_t GfDiv(uint8_t a, uint8_t b) { return Gf256().div[a][b]; }
// Multiplicative inverse; 0 for 0.
inline uint8_t GfInv(uint8_t a) { return Gf256().div[1][a]; }
// alpha^e for any non-negative exponent.
inline uint8_t GfExp(uint32_t e) { return Gf256().expTable[e % 255]; }

// Inverts the size x size matrix `a` (row-major) into `inv` by Gauss-Jordan
// elimination; `a` is destroyed. Returns false when the matrix is singular.
// size must be at most 255.
bool GfInvertMatrix(uint8_t* a, uint8_t* inv, int size);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_GF256_H
