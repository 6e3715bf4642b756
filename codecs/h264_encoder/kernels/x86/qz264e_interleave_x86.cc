// x86 (SSE2) chroma layout moves of the H.264 encoder: the macroblock's
// eight-sample Cb and Cr rows to and from the interleaved CbCr plane, one
// row per vector. Each writes exactly the bytes the plain kernel writes.
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {
namespace {
// Named apart from the plain kernels' helpers, which may share a unity batch.
namespace interleave_sse2 {

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Eight CbCr pairs to eight Cb bytes then eight Cr bytes.
inline __m128i Split(const uint8_t* p) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_packus_epi16(_mm_and_si128(s, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(s, 8));
}

}  // namespace interleave_sse2
}  // namespace

void StoreInterleaveX86Sse2(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu, const uint8_t* srcv,
                            int32_t height) {
  using namespace interleave_sse2;
  for (int32_t y = 0; y < height; ++y, dst += dst_stride, srcu += FDEC_STRIDE, srcv += FDEC_STRIDE) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(Load8(srcu), Load8(srcv)));
  }
}

void LoadDeinterleaveFencX86Sse2(uint8_t* dst, const uint8_t* src, int32_t src_stride, int32_t height) {
  using namespace interleave_sse2;
  for (int32_t y = 0; y < height; ++y, dst += FENC_STRIDE, src += src_stride) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), Split(src));
  }
}

void LoadDeinterleaveFdecX86Sse2(uint8_t* dst, const uint8_t* src, int32_t src_stride, int32_t height) {
  using namespace interleave_sse2;
  for (int32_t y = 0; y < height; ++y, dst += FDEC_STRIDE, src += src_stride) {
    const __m128i p = Split(src);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), p);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_srli_si128(p, 8));
  }
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86
