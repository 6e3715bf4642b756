// The row kernels under the RGB conversions of conversion_kernels.cc: the
// integer BT.601 equations (studio range) on one row pair at a time, read
// from or written in each RGB layout, in plain C++ and, on x86 processors
// that have it, in AVX2. Every entry of every table gives the same bytes as
// the plain one (the checker in vplib_rows_test.cc holds them to it).
// libyuv's own RGB conversions round differently, and on this kind of
// processor its 3-byte and 16-bit packers alone take longer than these rows
// do with the arithmetic, so the layouts are written here too.
//
// The table is chosen once, on first use, from rtc_simd::SimdFeatures()
// (so "RTC_SIMD=plain" runs the plain rows). Entries keep no state,
// allocate nothing and may run on any thread; callers have checked sizes
// and pointers.
#ifndef VIDEO_ENGINE_COMMON_VIDEO_VPLIB_CONVERSION_ROWS_H
#define VIDEO_ENGINE_COMMON_VIDEO_VPLIB_CONVERSION_ROWS_H

#include <cstdint>

namespace oxe_engine {
namespace vplib {

// Layouts the rows read RGB from.
enum class RgbSource : uint8_t {
  kPlanes,  // three planes R, G, B
  kBgr,     // bytes B, G, R per pixel
  kRgb,     // bytes R, G, B per pixel
  kRgb565,  // little-endian words, R in bits 11-15, G 5-10, B 0-4 (widened as
            // R << 3, G << 2, B << 3)
};

// Layouts the rows write from I420.
enum class RgbDestination : uint8_t {
  kArgb,      // bytes B, G, R, 255
  kRaw,       // bytes R, G, B
  kRgb565,    // words: top 5, 6, 5 bits of R, G, B
  kArgb1555,  // words: alpha bit set, top 5 bits of R, G, B
  kArgb4444,  // words: alpha 15, top 4 bits of R, G, B
};

// Two source rows: for kPlanes rows[row][0..2] are the R, G and B planes'
// rows, for the packed layouts rows[row][0] is the row.
struct RgbRowPair {
  RgbSource source;
  const uint8_t* rows[2][3];
};

struct ConversionRows {
  // Two I420 luma rows sharing one row of U and V into two rows of
  // `destination` (`pairs` pixel pairs per row; `out0` gets the first).
  void (*i420ToRgb)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                    uint8_t* out0, uint8_t* out1, uint32_t pairs, RgbDestination destination);
  // Two rows of RGB into two luma rows and one row of U and V (`pairs`
  // samples each). With `meanChroma` each U and V is the truncated mean of
  // its block's four per-pixel values, else the value of the block's
  // top-left pixel.
  void (*rgbToI420)(const RgbRowPair& in, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                    uint32_t pairs, bool meanChroma);
};

// The plain rows, on any processor.
const ConversionRows& PlainConversionRows();
// The AVX2 rows (x86 only; the processor must have AVX2), else null.
const ConversionRows* Avx2ConversionRows();
// The fastest table the processor may use under "RTC_SIMD", fixed at first
// call.
const ConversionRows& SelectedConversionRows();

}  // namespace vplib
}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_VPLIB_CONVERSION_ROWS_H
