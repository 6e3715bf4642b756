/*
 * Copies bytes through a one-entry kernel table that is filled once, on first use, with either the
 * C library copy or the NEON loop. MacroMemcpyNEON checks sizes and pointers before it calls
 * through the table; the kernels themselves check nothing.
 */
#include "dataconf/mcs/mc_memcpy_neon.h"

#include <cstring>

#include "support/simd/cpu_features.h"
#include "support/simd/neon.h"

namespace {

constexpr size_t kVector = 16;
constexpr size_t kBlock = 4 * kVector;

MC_Copy_Kernels ChooseKernels() {
  MC_Copy_Kernels kernels{};
  kernels.copy = &mc_copy_plain;
  if (rtc_simd::SimdHas(rtc_simd::SimdFeatures(), rtc_simd::kSimdNeon)) kernels.copy = &mc_copy_neon;
  return kernels;
}

}  // namespace

void mc_copy_plain(uint8_t* dst, const uint8_t* src, size_t count) { memcpy(dst, src, count); }

void mc_copy_neon(uint8_t* dst, const uint8_t* src, size_t count) {
  // Align the destination so every vector store is whole.
  size_t head = (kVector - (reinterpret_cast<uintptr_t>(dst) & (kVector - 1))) & (kVector - 1);
  // A count smaller than the distance to alignment ends in this first memcpy: an address ending in
  // 5 gives head 11, and a count of 4 cuts it to 4.
  if (head > count) head = count;
  memcpy(dst, src, head);
  dst += head;
  src += head;
  count -= head;
  for (; count >= kBlock; count -= kBlock, dst += kBlock, src += kBlock) {
    const uint8x16_t a = vld1q_u8(src);
    const uint8x16_t b = vld1q_u8(src + kVector);
    const uint8x16_t c = vld1q_u8(src + 2 * kVector);
    const uint8x16_t d = vld1q_u8(src + 3 * kVector);
    vst1q_u8(dst, a);
    vst1q_u8(dst + kVector, b);
    vst1q_u8(dst + 2 * kVector, c);
    vst1q_u8(dst + 3 * kVector, d);
  }
  for (; count >= kVector; count -= kVector, dst += kVector, src += kVector) vst1q_u8(dst, vld1q_u8(src));
  // Fewer than 16 bytes are left: 100 bytes to an aligned dst go as 64, then 32, then 4 here.
  memcpy(dst, src, count);
}

const MC_Copy_Kernels& mc_copy_kernels() {
  // Initialising a function-local static is thread-safe, so concurrent first calls see one
  // finished table.
  static const MC_Copy_Kernels kernels = ChooseKernels();
  return kernels;
}

void* MacroMemcpyNEON(void* dst, size_t dst_size, const void* src, size_t count) {
  if (count == 0 || dst_size < count || dst == nullptr || src == nullptr) return dst;
  mc_copy_kernels().copy(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), count);
  return dst;
}
