// Luma quarter-sample interpolation: the 6-tap half-sample planes, the
// centre plane from unrounded horizontal sums, and the 64 position kernels
// (widths 16, 8, 4, 2) that average them. A kernel of width W reads rows and
// columns -2 to W + 2 around the block and overwrites only its W x W block.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"

namespace qz264d {

namespace {

// Maps a table index to the sample it stands for: the index carries a bias of 1024, so 1024 gives
// 0, 1124 gives 100, 1279 gives 255, and indices outside 1024..1279 clamp to 0 or 255.
constexpr uint8_t MakeCrop(int32_t i) {
  return static_cast<uint8_t>(i < 1024 ? 0 : (i > 1279 ? 255 : i - 1024));
}

// The weights 1, -5, 20, 20, -5, 1 sum to 32, so the result is 32 times the half sample between g
// and h and the caller must scale it down. For 8-bit inputs it lies in -2550..10710.
inline int32_t Tap6(int32_t e, int32_t f, int32_t g, int32_t h, int32_t i, int32_t j) {
  return e - 5 * f + 20 * g + 20 * h - 5 * i + j;
}

// Output x lies halfway between source columns x and x + 1, hence two columns read to the left and
// three to the right. dst must not overlap src, because later outputs still need the unfiltered
// neighbours.
template <int W>
void HLowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < W; ++y) {
    const uint8_t* s = src + y * ss;
    for (int32_t x = 0; x < W; ++x) {
      const int32_t v = Tap6(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]);
      // Adding 16 rounds the division by 32. A step 0, 0, 0, 255, 255, 255 sums to 4080 and gives
      // 128; a ridge 0, 0, 255, 255, 0, 0 sums to 10200 and gives 319, which is why the clip is
      // needed.
      dst[y * ds + x] = crop_u8((v + 16) >> 5);
    }
  }
}

// Same filter turned by 90 degrees: the taps step by ss, so output row y lies halfway between
// source rows y and y + 1, and rows -2 to W + 2 must be readable.
template <int W>
void VLowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < W; ++y) {
    const uint8_t* s = src + y * ss;
    for (int32_t x = 0; x < W; ++x) {
      const int32_t v = Tap6(s[x - 2 * ss], s[x - ss], s[x], s[x + ss], s[x + 2 * ss], s[x + 3 * ss]);
      dst[y * ds + x] = crop_u8((v + 16) >> 5);
    }
  }
}

// Centre plane: unrounded horizontal sums of rows -2..W+2 (16 bits), then
// the vertical taps over them.
template <int W>
void HvLowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src, int32_t ds, int32_t ts,
               int32_t ss) {
  // The vertical taps need two rows above and three below the block, so W + 5 rows are filtered.
  // Row y goes to scratch row y + 2 to keep the index from going negative.
  for (int32_t y = -2; y < W + 3; ++y) {
    const uint8_t* s = src + y * ss;
    int16_t* t = tmp + (y + 2) * ts;
    for (int32_t x = 0; x < W; ++x) {
      // The cast loses nothing, since a single pass over bytes stays within -2550..10710.
      t[x] = static_cast<int16_t>(Tap6(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]));
    }
  }
  for (int32_t y = 0; y < W; ++y) {
    // Skipping two scratch rows lines t up with source row y, so the tap at -2 * ts lands on
    // scratch row y.
    const int16_t* t = tmp + (y + 2) * ts;
    for (int32_t x = 0; x < W; ++x) {
      // The second pass can reach several hundred thousand, so this sum has to stay in 32 bits.
      const int32_t v = Tap6(t[x - 2 * ts], t[x - ts], t[x], t[x + ts], t[x + 2 * ts], t[x + 3 * ts]);
      // Two passes scale by 32 * 32 = 1024, so rounding happens once, here: a flat area of 100
      // gives (102400 + 512) >> 10 = 100. Rounding after the first pass as well would change the
      // samples.
      dst[y * ds + x] = crop_u8((v + 512) >> 10);
    }
  }
}

template <int W>
void Copy(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < W; ++y) {
    std::memcpy(dst + y * ds, src + y * ss, W);
  }
}

// A tie rounds up: 10 and 11 give (10 + 11 + 1) >> 1 = 11. The sum is formed in int, so 255 + 255
// + 1 does not wrap.
template <int W>
void Avg(uint8_t* dst, int32_t ds, const uint8_t* a, int32_t as, const uint8_t* b, int32_t bs) {
  for (int32_t y = 0; y < W; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      dst[y * ds + x] = static_cast<uint8_t>((a[y * as + x] + b[y * bs + x] + 1) >> 1);
    }
  }
}

// The 16-wide planes are built from 8x8 quadrants.
template <int W>
void HPlane(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  // W is a template constant, so each instantiation takes one fixed branch. The 16-wide function
  // is defined further down and must already be declared by the included header.
  if (W == 16) {
    qzdec_put_h264_qpel16_h_lowpass(dst, src, ds, ss);
  } else {
    HLowpass<W>(dst, src, ds, ss);
  }
}

template <int W>
void VPlane(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  if (W == 16) {
    qzdec_put_h264_qpel16_v_lowpass(dst, src, ds, ss);
  } else {
    VLowpass<W>(dst, src, ds, ss);
  }
}

template <int W>
void CPlane(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  // Sized for the largest case, 16 + 5 rows of 16 sums. Smaller widths pack their rows at stride
  // W, so width 8 uses 13 * 8 = 104 entries.
  int16_t tmp[16 * 21];
  if (W == 16) {
    qzdec_put_h264_qpel16_hv_lowpass(dst, tmp, src, ds, 16, ss);
  } else {
    HvLowpass<W>(dst, tmp, src, ds, W, ss);
  }
}

// One position kernel: X horizontal, Y vertical quarter phase.
template <int W, int X, int Y>
void Mc(uint8_t* dst, const uint8_t* src, int32_t stride) {
  // Intermediate planes are packed at stride W, and dst is written only by the final step of the
  // chosen branch.
  uint8_t a[W * W];
  uint8_t b[W * W];
  if (X == 0 && Y == 0) {
    Copy<W>(dst, src, stride, stride);
  } else if (Y == 0) {
    if (X == 2) {
      HPlane<W>(dst, src, stride, stride);
    } else {
      HPlane<W>(a, src, W, stride);
      // The quarter sample is the mean of the half sample and the nearer full sample: column x for
      // phase 1, column x + 1 for phase 3. With full samples 10 and 20 and a half sample of 15,
      // phase 1 gives 13 and phase 3 gives 18.
      Avg<W>(dst, stride, a, W, src + (X == 3 ? 1 : 0), stride);
    }
  } else if (X == 0) {
    if (Y == 2) {
      VPlane<W>(dst, src, stride, stride);
    } else {
      VPlane<W>(a, src, W, stride);
      // Phase 3 is nearer to the full sample one row down, so the second operand starts a stride
      // later.
      Avg<W>(dst, stride, a, W, src + (Y == 3 ? stride : 0), stride);
    }
  } else if (X != 2 && Y != 2) {
    // e, g, p, r: a horizontal and a vertical half sample.
    HPlane<W>(a, src + (Y == 3 ? stride : 0), W, stride);
    // The planes shift independently: Y == 3 moves the horizontal one down a row, X == 3 moves
    // this one right a column. Neither shift reads past W + 2, because each moves across its own
    // filter direction.
    VPlane<W>(b, src + (X == 3 ? 1 : 0), W, stride);
    Avg<W>(dst, stride, a, W, b, W);
  } else if (X == 2 && Y == 2) {
    CPlane<W>(dst, src, stride, stride);
  } else if (X == 2) {
    // f, q: centre and the horizontal half sample above or below it.
    CPlane<W>(a, src, W, stride);
    // The centre plane is already rounded and clipped to bytes when it is averaged with this one.
    HPlane<W>(b, src + (Y == 3 ? stride : 0), W, stride);
    Avg<W>(dst, stride, a, W, b, W);
  } else {
    // i, k: centre and the vertical half sample left or right of it.
    CPlane<W>(a, src, W, stride);
    VPlane<W>(b, src + (X == 3 ? 1 : 0), W, stride);
    Avg<W>(dst, stride, a, W, b, W);
  }
}

}  // namespace

// Nine blocks of 256 entries: 1024 zeros, the ramp 0..255, then 1024 entries of 255. A value v
// from -1024 to 1279 is clipped by reading entry v + 1024.
const uint8_t AVC_CROP_TABLE[2304] = {
#define QZ_CROP_ROW(base)                                                                  \
  MakeCrop(base + 0), MakeCrop(base + 1), MakeCrop(base + 2), MakeCrop(base + 3),          \
      MakeCrop(base + 4), MakeCrop(base + 5), MakeCrop(base + 6), MakeCrop(base + 7),      \
      MakeCrop(base + 8), MakeCrop(base + 9), MakeCrop(base + 10), MakeCrop(base + 11),    \
      MakeCrop(base + 12), MakeCrop(base + 13), MakeCrop(base + 14), MakeCrop(base + 15)
#define QZ_CROP_BLOCK(base)                                                                 \
  QZ_CROP_ROW(base + 0), QZ_CROP_ROW(base + 16), QZ_CROP_ROW(base + 32),                    \
      QZ_CROP_ROW(base + 48), QZ_CROP_ROW(base + 64), QZ_CROP_ROW(base + 80),               \
      QZ_CROP_ROW(base + 96), QZ_CROP_ROW(base + 112), QZ_CROP_ROW(base + 128),             \
      QZ_CROP_ROW(base + 144), QZ_CROP_ROW(base + 160), QZ_CROP_ROW(base + 176),            \
      QZ_CROP_ROW(base + 192), QZ_CROP_ROW(base + 208), QZ_CROP_ROW(base + 224),            \
      QZ_CROP_ROW(base + 240)
    QZ_CROP_BLOCK(0),    QZ_CROP_BLOCK(256),  QZ_CROP_BLOCK(512),
    QZ_CROP_BLOCK(768),  QZ_CROP_BLOCK(1024), QZ_CROP_BLOCK(1280),
    QZ_CROP_BLOCK(1536), QZ_CROP_BLOCK(1792), QZ_CROP_BLOCK(2048),
#undef QZ_CROP_BLOCK
#undef QZ_CROP_ROW
};

// The fixed-size wrappers from here on give the file-local templates external linkage, with
// separate strides for destination and source.
void qzdec_put_h264_qpel2_h_lowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  HLowpass<2>(dst, src, ds, ss);
}
void qzdec_put_h264_qpel4_h_lowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  HLowpass<4>(dst, src, ds, ss);
}
void qzdec_put_h264_qpel8_h_lowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  HLowpass<8>(dst, src, ds, ss);
}
// Four 8x8 calls equal one 16x16 pass, because each output depends on source samples only.
// Neighbouring quadrants read across their shared border, so dst must not overlap src.
void qzdec_put_h264_qpel16_h_lowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  qzdec_put_h264_qpel8_h_lowpass(dst, src, ds, ss);
  qzdec_put_h264_qpel8_h_lowpass(dst + 8, src + 8, ds, ss);
  qzdec_put_h264_qpel8_h_lowpass(dst + 8 * ds, src + 8 * ss, ds, ss);
  qzdec_put_h264_qpel8_h_lowpass(dst + 8 * ds + 8, src + 8 * ss + 8, ds, ss);
}

void qzdec_put_h264_qpel2_v_lowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  VLowpass<2>(dst, src, ds, ss);
}
void qzdec_put_h264_qpel4_v_lowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  VLowpass<4>(dst, src, ds, ss);
}
void qzdec_put_h264_qpel8_v_lowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  VLowpass<8>(dst, src, ds, ss);
}
void qzdec_put_h264_qpel16_v_lowpass(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  qzdec_put_h264_qpel8_v_lowpass(dst, src, ds, ss);
  qzdec_put_h264_qpel8_v_lowpass(dst + 8, src + 8, ds, ss);
  qzdec_put_h264_qpel8_v_lowpass(dst + 8 * ds, src + 8 * ss, ds, ss);
  qzdec_put_h264_qpel8_v_lowpass(dst + 8 * ds + 8, src + 8 * ss + 8, ds, ss);
}

// The caller supplies the scratch: W + 5 rows at stride ts, so 7 rows here, 9 for width 4 and 13
// for width 8.
void qzdec_put_h264_qpel2_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src, int32_t ds,
                                     int32_t ts, int32_t ss) {
  HvLowpass<2>(dst, tmp, src, ds, ts, ss);
}
void qzdec_put_h264_qpel4_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src, int32_t ds,
                                     int32_t ts, int32_t ss) {
  HvLowpass<4>(dst, tmp, src, ds, ts, ss);
}
void qzdec_put_h264_qpel8_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src, int32_t ds,
                                     int32_t ts, int32_t ss) {
  HvLowpass<8>(dst, tmp, src, ds, ts, ss);
}
void qzdec_put_h264_qpel16_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src, int32_t ds,
                                      int32_t ts, int32_t ss) {
  // The right quadrants use the scratch 8 elements in; the lower quadrant
  // row reuses the same rows.
  qzdec_put_h264_qpel8_hv_lowpass(dst, tmp, src, ds, ts, ss);
  qzdec_put_h264_qpel8_hv_lowpass(dst + 8, tmp + 8, src + 8, ds, ts, ss);
  // Overwriting the upper quadrants' sums is harmless: their output is finished, and each call
  // fills its 13 rows before reading them.
  qzdec_put_h264_qpel8_hv_lowpass(dst + 8 * ds, tmp, src + 8 * ss, ds, ts, ss);
  qzdec_put_h264_qpel8_hv_lowpass(dst + 8 * ds + 8, tmp + 8, src + 8 * ss + 8, ds, ts, ss);
}

// Source and destination share one stride, and a height of zero or less copies nothing.
void qzdec_put_pixels2_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(dst + y * stride, src + y * stride, 2);
  }
}

void qzdec_put_pixels4_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(dst + y * stride, src + y * stride, 4);
  }
}

// Same rounding-up mean as Avg, but with the height given at run time and a separate stride for
// each of the three planes.
void qzdec_put_pixels2_l2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2, int32_t ds,
                          int32_t s1, int32_t s2, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < 2; ++x) {
      dst[y * ds + x] = static_cast<uint8_t>((src1[y * s1 + x] + src2[y * s2 + x] + 1) >> 1);
    }
  }
}

void qzdec_put_pixels4_l2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2, int32_t ds,
                          int32_t s1, int32_t s2, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      dst[y * ds + x] = static_cast<uint8_t>((src1[y * s1 + x] + src2[y * s2 + x] + 1) >> 1);
    }
  }
}

// The arguments are pasted into the name, horizontal phase first, so they must be plain numbers:
// (8, 1, 3) defines qzdec_put_h264_qpel8_mc13_c.
#define QZDEC_DEFINE_QPEL_POS(W, X, Y)                                                 \
  void qzdec_put_h264_qpel##W##_mc##X##Y##_c(uint8_t* dst, const uint8_t* src,         \
                                              int32_t stride) {                        \
    Mc<W, X, Y>(dst, src, stride);                                                     \
  }
#define QZDEC_DEFINE_QPEL(W)                                                           \
  QZDEC_DEFINE_QPEL_POS(W, 0, 0)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 1, 0)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 2, 0)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 3, 0)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 0, 1)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 1, 1)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 2, 1)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 3, 1)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 0, 2)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 1, 2)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 2, 2)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 3, 2)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 0, 3)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 1, 3)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 2, 3)                                                       \
  QZDEC_DEFINE_QPEL_POS(W, 3, 3)
// Expanded after the unnamed namespace has closed, so these functions are visible to other source
// files.
QZDEC_DEFINE_QPEL(16)
QZDEC_DEFINE_QPEL(8)
QZDEC_DEFINE_QPEL(4)
QZDEC_DEFINE_QPEL(2)
#undef QZDEC_DEFINE_QPEL
#undef QZDEC_DEFINE_QPEL_POS

}  // namespace qz264d
