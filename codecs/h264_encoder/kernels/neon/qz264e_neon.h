// NEON kernels of the H.264 encoder. Each takes the same arguments and gives
// exactly the same result as the plain kernel of its slot; they are written
// with NEON intrinsics over support/simd/neon.h, so they build and are
// checked on every processor (through SIMDe's emulation off ARM).
#ifndef CODECS_H264_ENCODER_KERNELS_NEON_QZ264E_NEON_H
#define CODECS_H264_ENCODER_KERNELS_NEON_QZ264E_NEON_H

#include <cstdint>

namespace qz264e {

// Byte-shuffle controls of the scans: two bytes per output coefficient. The
// 8x8 table holds offsets into the 32-coefficient window each group of eight
// outputs is looked up in; offsets of 64 and above select nothing, and those
// eight outputs are moved in singly.
extern const uint8_t scan4x4_table[32];
extern const uint8_t scan8x8_table[128];

void qzenc_zigzag_scan_4x4_frame_neon_arch64(int16_t level[16], const int16_t dct[16],
                                             const uint8_t table[32]);
void qzenc_zigzag_scan_8x8_frame_neon_arch64(int16_t level[64], const int16_t dct[64],
                                             const uint8_t table[128]);
// The slot entries: they only add the table argument.
void qzenc_zigzag_scan_4x4_frame_arch64(int16_t level[16], const int16_t dct[16]);
void qzenc_zigzag_scan_8x8_frame_arch64(int16_t level[64], const int16_t dct[64]);

// Transforms (arguments as the slots of the same name).
void qzenc_sub4x4_dct_neon_arch64(int16_t dct[16], const uint8_t* fenc, const uint8_t* fdec);
void qzenc_sub8x8_dct_neon_arch64(int16_t dct[4][16], const uint8_t* fenc, const uint8_t* fdec);
void qzenc_sub16x16_dct_neon_arch64(int16_t dct[16][16], const uint8_t* fenc, const uint8_t* fdec);
void qzenc_sub8x8_dct8_neon_arch64(int16_t dct[64], const uint8_t* fenc, const uint8_t* fdec);
void qzenc_sub16x16_dct8_neon_arch64(int16_t dct[4][64], const uint8_t* fenc, const uint8_t* fdec);
void qzenc_sub8x8_dct_dc_neon_arch64(int16_t dc[4], const uint8_t* fenc, const uint8_t* fdec);
void qzenc_add4x4_idct_neon_arch64(uint8_t* fdec, int16_t dct[16]);
void qzenc_add8x8_idct_neon_arch64(uint8_t* fdec, int16_t dct[4][16]);
void qzenc_add16x16_idct_neon_arch64(uint8_t* fdec, int16_t dct[16][16]);
void qzenc_add8x8_idct8_neon_arch64(uint8_t* fdec, int16_t dct[64]);
void qzenc_add8x8_idct_dc_neon_arch64(uint8_t* fdec, int16_t dc[4]);
void qzenc_add16x16_idct_dc_neon_arch64(uint8_t* fdec, int16_t dc[16]);
void qzenc_dct4x4dc_neon_arch64(int16_t d[16]);
void qzenc_idct4x4dc_neon_arch64(int16_t d[16]);

// Quantisation: the quantisers answer 1 when a level is non-zero (the
// 4x4x4 form a mask of its blocks), the dequantisers work in place.
int32_t qzenc_quant_4x4_neon_arch64(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]);
int32_t qzenc_quant_8x8_neon_arch64(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]);
int32_t qzenc_quant_4x4x4_neon_arch64(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]);
int32_t qzenc_quant_4x4_dc_neon_arch64(int16_t dct[16], int32_t mf, int32_t bias);
int32_t qzenc_quant_2x2_dc_neon_arch64(int16_t dct[4], int32_t mf, int32_t bias);
void qzenc_dequant_4x4_neon_arch64(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp);
void qzenc_dequant_8x8_neon_arch64(int16_t dct[64], const int32_t dequant_mf[6][64], int32_t qp);
void qzenc_dequant_4x4_dc_neon_arch64(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp);

int32_t qzenc_decimate_score15_neon_arch64(const int16_t* levels, const uint8_t table[16]);
int32_t qzenc_decimate_score16_neon_arch64(const int16_t* levels, const uint8_t table[16]);
int32_t qzenc_decimate_score15_arch64(const int16_t* levels);
int32_t qzenc_decimate_score16_arch64(const int16_t* levels);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_NEON_QZ264E_NEON_H
