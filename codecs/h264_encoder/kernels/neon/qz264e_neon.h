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

int32_t qzenc_decimate_score15_neon_arch64(const int16_t* levels, const uint8_t table[16]);
int32_t qzenc_decimate_score16_neon_arch64(const int16_t* levels, const uint8_t table[16]);
int32_t qzenc_decimate_score15_arch64(const int16_t* levels);
int32_t qzenc_decimate_score16_arch64(const int16_t* levels);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_NEON_QZ264E_NEON_H
