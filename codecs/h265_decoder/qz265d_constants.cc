/*
 * Sums the bytes of the default dequantisation table at compile time, then compares that at run
 * time with a sum over the stored copy.
 */
#include "codecs/h265_decoder/qz265d_constants.h"

#include <cstddef>

namespace {

constexpr uint32_t ByteSum(const QZ265D_DefaultDequant8x8& t) {
  uint32_t sum = 0;
  for (int m = 0; m < 2; ++m) {
    for (int k = 0; k < 6; ++k) {
      for (int i = 0; i < 64; ++i) {
        // Adding both halves makes byte order irrelevant: 115 * 72 = 8280 = 0x2058 gives 0x58 +
        // 0x20 = 120.
        sum += static_cast<uint32_t>(t.v[m][k][i] & 0xFFu) + static_cast<uint32_t>(t.v[m][k][i] >> 8);
      }
    }
  }
  return sum;
}

constexpr QZ265D_DefaultDequant8x8 kBuilt = QZ265D_MakeDefaultDequant8x8();
constexpr uint32_t kStoredSum = ByteSum(kBuilt);
// 2 * 6 * 64 two-byte entries leave no padding, which only the run-time loop would count.
static_assert(sizeof(QZ265D_DefaultDequant8x8) == 1536, "the self-check sums 1536 bytes");

}  // namespace

const QZ265D_DefaultDequant8x8 kQz265dDefaultDequant8x8 = kBuilt;

bool QZ265D_ConstantTablesIntact() {
  // Read through a volatile pointer so that the sum is taken from memory.
  const volatile uint8_t* bytes = reinterpret_cast<const volatile uint8_t*>(&kQz265dDefaultDequant8x8);
  uint32_t sum = 0;
  for (size_t i = 0; i < sizeof(kQz265dDefaultDequant8x8); ++i) {
    sum += bytes[i];
  }
  return sum == kStoredSum;
}
