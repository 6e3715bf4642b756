/*
 * Fills the logarithm, antilogarithm, product and quotient tables of the field and inverts
 * matrices over it. The logarithm tables are built first because products and quotients are
 * derived from them by adding or subtracting logarithms. Matrix inversion then needs only lookups
 * and XOR, which serves as both addition and subtraction here.
 */
#include "transport/recovery/fec/gf256.h"

#include <cstring>

namespace trox {
namespace {

constexpr unsigned kPolynomial = 0x11D;

void Build(Gf256Tables* t) {
  unsigned x = 1;
  for (int i = 0; i < 255; ++i) {
    t->expTable[i] = static_cast<uint8_t>(x);
    t->logTable[x] = static_cast<int16_t>(i);
    x <<= 1;
    // Doubling 0x80 gives 0x100, which no longer fits a byte; the XOR reduces it to 0x1D.
    if (x & 0x100) x ^= kPolynomial;
  }
  for (int i = 255; i < 512; ++i) t->expTable[i] = t->expTable[i - 255];
  t->logTable[0] = -1;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      if (a == 0 || b == 0) {
        t->mul[a][b] = 0;
        t->div[a][b] = 0;
        continue;
      }
      const int la = t->logTable[a];
      const int lb = t->logTable[b];
      t->mul[a][b] = t->expTable[la + lb];
      // Adding 255 keeps the index non-negative: la = 0 and lb = 254 read entry 1, and the largest
      // index is 509.
      t->div[a][b] = t->expTable[la + 255 - lb];
    }
  }
}

}  // namespace

const Gf256Tables& Gf256() {
  static const Gf256Tables* const tables = [] {
    static Gf256Tables storage;
    Build(&storage);
    return &storage;
  }();
  return *tables;
}

bool GfInvertMatrix(uint8_t* a, uint8_t* inv, int size) {
  const Gf256Tables& t = Gf256();
  const int n = size;
  std::memset(inv, 0, static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i) inv[i * n + i] = 1;
  for (int col = 0; col < n; ++col) {
    if (a[col * n + col] == 0) {
      int pivot = col + 1;
      while (pivot < n && a[pivot * n + col] == 0) ++pivot;
      if (pivot == n) return false;
      // Adding the pivot row works without a swap: the diagonal is zero here, so it takes the
      // pivot's nonzero value.
      for (int j = 0; j < n; ++j) {
        a[col * n + j] ^= a[pivot * n + j];
        inv[col * n + j] ^= inv[pivot * n + j];
      }
    }
    const uint8_t* scale = t.div[1];
    const uint8_t s = scale[a[col * n + col]];
    for (int j = 0; j < n; ++j) {
      a[col * n + j] = t.mul[s][a[col * n + j]];
      inv[col * n + j] = t.mul[s][inv[col * n + j]];
    }
    for (int row = 0; row < n; ++row) {
      if (row == col) continue;
      const uint8_t f = a[row * n + col];
      if (f == 0) continue;
      for (int j = 0; j < n; ++j) {
        a[row * n + j] ^= t.mul[f][a[col * n + j]];
        inv[row * n + j] ^= t.mul[f][inv[col * n + j]];
      }
    }
  }
  return true;
}

}  // namespace trox
