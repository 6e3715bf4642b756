// The arithmetic coder of the encoder's CABAC mode: coder state, the 460
// context states of frame coding, context initialisation for a slice, and
// regular, bypass and terminating bins written into the slice's buffer.
//
// The arithmetic is the standard's (its informative encoder) arranged with a
// byte queue so that whole bytes are written: `low` holds the 10-bit codILow
// plus the bits above it not yet emitted; a byte goes out when `queue`
// reaches 0; a byte of 0xFF is held back (`outstanding`) until a later carry
// decides whether it becomes 0x00. Every byte written stays below `end`
// (bytes that would not fit are dropped and the slice is then corrupt; the
// slice loop closes slices well before that). A carry may add to the byte
// before `start`, which belongs to the slice header.
//
// Context states are kept in the standard's preCtxState form, 1..126:
// s >= 64 means valMPS 1 and pStateIdx s - 64, s <= 63 valMPS 0 and
// pStateIdx 63 - s. Each encoder context and slice-thread clone owns its
// coder; nothing here is shared except the read-only tables.
#ifndef CODECS_H264_ENCODER_ENTROPY_QZ264E_CABAC_H
#define CODECS_H264_ENCODER_ENTROPY_QZ264E_CABAC_H

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

constexpr int32_t CABAC_CONTEXT_COUNT = 460;

// Slice types the encoder codes.
enum : int32_t {
  SLICE_TYPE_P = 0,
  SLICE_TYPE_I = 2,
};

struct CabacCoder {
  int32_t iLow;
  int32_t iRange;
  int32_t iQueue;        // bits waiting beyond the next byte, minus 8
  int32_t iOutstanding;  // held 0xFF bytes
  uint8_t* pStart;
  uint8_t* pCur;
  uint8_t* pEnd;
  uint8_t aState[CABAC_CONTEXT_COUNT];
};

// The standard's coding tables, re-indexed by the state s.
extern const uint8_t CABAC_RANGE_LPS_TABLE[128][4];
extern const uint8_t CABAC_TRANSITION_TABLE[2][128];
extern const uint8_t RENORM_SHIFT_TABLE[64];
// Initial (m, n) of every context: I slices, and P slices per cabac_init_idc.
extern const int8_t CABAC_CONTEXT_INIT_I_TABLE[CABAC_CONTEXT_COUNT][2];
extern const int8_t CABAC_CONTEXT_INIT_PB_TABLE[3][CABAC_CONTEXT_COUNT][2];

// Starts the coder writing at `start`; nothing is written at or beyond `end`.
void QZ264E_CabacEncodeInit(CabacCoder* cb, uint8_t* start, uint8_t* end);
// Initial context states of a slice: the I table for slice type 2, the P
// table of cabac_init_idc otherwise; s = Clip3(1, 126, ((m * qp) >> 4) + n).
void QZ264E_CabacContextInit(CabacCoder* cb, int32_t sliceType, int32_t qp, int32_t cabacInitIdc);
// One regular bin (0 or 1) in context ctx.
void QZ264E_CabacEncodeDecision(CabacCoder* cb, int32_t ctx, int32_t bin);
// One bypass bin.
void QZ264E_CabacEncodeBypass(CabacCoder* cb, int32_t bin);
// A terminating bin: end_of_slice_flag, or the bin after the I_PCM prefix.
void QZ264E_CabacEncodeTerminal(CabacCoder* cb, int32_t bin);
// Completes the code after a terminating 1: the last byte written holds the
// final one bit (the rbsp stop bit, or the end before PCM samples) followed
// by zero bits; the coder's output then ends byte-aligned at pCur.
void QZ264E_CabacEncodeFlush(CabacCoder* cb);
// Bit position, -9 right after QZ264E_CabacEncodeInit; callers use
// differences of positions.
int64_t QZ264E_CabacPos(const CabacCoder* cb);

// Precomputed context states in the packed form (min(s, 127 - s) << 1) |
// (s >> 6), for the I table then cabac_init_idc 0..2, every QP.
extern uint8_t QZ264_cabac_contexts[4][52][1024];
// Fills QZ264_cabac_contexts; safe to call from several threads, the first
// call fills and the others wait for it.
void QZ264_cabac_init();

}  // namespace qz264e

// mb_skip_flag of the current macroblock (1 skipped, 0 coded), with the
// context chosen from the left and top neighbours in the cache.
void QZ264E_CabacWriteMbSkip(QZ264ENCODER* enc, int32_t skip);

#endif  // CODECS_H264_ENCODER_ENTROPY_QZ264E_CABAC_H
