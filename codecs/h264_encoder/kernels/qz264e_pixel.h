// Pixel metrics of the H.264 encoder: the plain kernels of the PixelFxn group
// of KernelFxnTable (single-block metrics, multi-candidate and intra
// mode-cost kernels, variance, level check, chroma residual energy).
//
// A block is a pointer to its top-left sample and a stride in bytes; the
// plain kernels need no alignment. Compare kernels take (pix1, stride1, pix2,
// stride2) and measure pix1 against pix2. SATD is half the sum of the
// absolute 4x4 Hadamard coefficients of the differences; SA8D is the sum of
// the absolute 8x8 Hadamard coefficients over the whole block, (S + 2) >> 2.
// Multi-candidate kernels score a fenc block (stride 16) against three or
// four candidates sharing one stride. The intra three-mode kernels predict
// the vertical, horizontal and DC modes of a block and score each against
// fenc: in place in fdec for 16x16, 4x4 and chroma (fdec keeps the last
// mode: DC for luma, vertical for chroma), in a private buffer from the
// filtered edge array for 8x8. They assume both the left and top neighbours
// exist. All are pure functions apart from those documented writes.
#ifndef CODECS_H264_ENCODER_KERNELS_QZ264E_PIXEL_H
#define CODECS_H264_ENCODER_KERNELS_QZ264E_PIXEL_H

#include <cstdint>

namespace qz264e {

#define QZ264E_DECLARE_CMP(name)                                                          \
  int32_t name##_16x16(const uint8_t*, int32_t, const uint8_t*, int32_t);                 \
  int32_t name##_16x8(const uint8_t*, int32_t, const uint8_t*, int32_t);                  \
  int32_t name##_8x16(const uint8_t*, int32_t, const uint8_t*, int32_t);                  \
  int32_t name##_8x8(const uint8_t*, int32_t, const uint8_t*, int32_t);                   \
  int32_t name##_8x4(const uint8_t*, int32_t, const uint8_t*, int32_t);                   \
  int32_t name##_4x8(const uint8_t*, int32_t, const uint8_t*, int32_t);                   \
  int32_t name##_4x4(const uint8_t*, int32_t, const uint8_t*, int32_t);

QZ264E_DECLARE_CMP(QZ264E_SAD)
QZ264E_DECLARE_CMP(QZ264E_SSD)
QZ264E_DECLARE_CMP(QZ264E_SATD4)
#undef QZ264E_DECLARE_CMP

int32_t QZ264E_SATD8_16x16(const uint8_t*, int32_t, const uint8_t*, int32_t);
int32_t QZ264E_SATD8_16x8(const uint8_t*, int32_t, const uint8_t*, int32_t);
int32_t QZ264E_SATD8_8x16(const uint8_t*, int32_t, const uint8_t*, int32_t);
int32_t QZ264E_SATD8_8x8(const uint8_t*, int32_t, const uint8_t*, int32_t);

// SA8D of a width x height block (multiples of 8).
int32_t Satd8Blocks(const uint8_t* pix1, const uint8_t* pix2, int32_t width, int32_t height,
                    int32_t stride1, int32_t stride2);

#define QZ264E_DECLARE_MULTI(name)                                                                \
  void name##_16x16_M3(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,   \
                       int32_t[3]);                                                               \
  void name##_16x8_M3(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,    \
                      int32_t[3]);                                                                \
  void name##_8x16_M3(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,    \
                      int32_t[3]);                                                                \
  void name##_8x8_M3(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,     \
                     int32_t[3]);                                                                 \
  void name##_8x4_M3(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,     \
                     int32_t[3]);                                                                 \
  void name##_4x8_M3(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,     \
                     int32_t[3]);                                                                 \
  void name##_4x4_M3(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,     \
                     int32_t[3]);                                                                 \
  void name##_16x16_M4(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,            \
                       const uint8_t*, int32_t, int32_t[4]);                                      \
  void name##_16x8_M4(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,             \
                      const uint8_t*, int32_t, int32_t[4]);                                       \
  void name##_8x16_M4(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,             \
                      const uint8_t*, int32_t, int32_t[4]);                                       \
  void name##_8x8_M4(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,              \
                     const uint8_t*, int32_t, int32_t[4]);                                        \
  void name##_8x4_M4(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,              \
                     const uint8_t*, int32_t, int32_t[4]);                                        \
  void name##_4x8_M4(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,              \
                     const uint8_t*, int32_t, int32_t[4]);                                        \
  void name##_4x4_M4(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,              \
                     const uint8_t*, int32_t, int32_t[4]);

QZ264E_DECLARE_MULTI(QZ264E_SAD)
QZ264E_DECLARE_MULTI(QZ264E_SATD)
#undef QZ264E_DECLARE_MULTI

// res: V, H, DC for luma; DC, H, V for chroma (the standard's mode numbers).
void IPredict_V_H_DC_SATD_16x16_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]);
void IPredict_V_H_DC_SAD_16x16_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]);
void IPredict_V_H_DC_SATD_8x8_M3(const uint8_t* fenc, uint8_t* edge, int32_t res[3]);
void IPredict_V_H_DC_SAD_8x8_M3(const uint8_t* fenc, uint8_t* edge, int32_t res[3]);
void IPredict_V_H_DC_SATD_4x4_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]);
void IPredict_V_H_DC_SAD_4x4_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]);
void IPredict_V_H_DC_SATD_Chroma_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]);
void IPredict_V_H_DC_SAD_Chroma_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]);

uint64_t PixelVar16x16(const uint8_t* pix, int32_t stride);
uint64_t PixelVar8x8(const uint8_t* pix, int32_t stride);

// 1 when 120 to 253 samples of the 16x16 block have one of the values 15..18
// or 142..145, else 0.
int32_t PixelLevelCheck16x16(const uint8_t* pix, int32_t stride);

// Chroma residual energy of the macroblock: ssd[0] and ssd[1] the squared
// differences of U and V (fenc U columns 0-7 and V 8-15, fdec U 0-7 and V
// 16-23); returns their sum less (sum of differences)^2 / 64 per plane.
int32_t QZ264E_pixel_var2_8x8(const uint8_t* fenc, const uint8_t* fdec, int32_t ssd[2]);
// The pre-analysis' profile kernels (see PlaneProfilesFxnPtr and
// ProfileErrorFxnPtr).
void PlaneProfiles(const uint8_t* plane, int32_t stride, int32_t w, int32_t h, int32_t* rows, int32_t* cols);
int64_t ProfileError(const int32_t* a, const int32_t* b, int32_t n, int32_t cap);

// Sum of squared differences of any block; 0 for a non-positive size.
int64_t PixelSSD(const uint8_t* pix1, const uint8_t* pix2, int32_t width, int32_t height,
                 int32_t stride1, int32_t stride2);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_QZ264E_PIXEL_H
