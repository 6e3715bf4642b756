// Header-only H.265 decoder for frame reference analysis.
//
// The frame reference analysis (refdec/frame_ref.h) needs, for every H.265
// frame, its picture order count, the POC of its first reference and whether
// its SPS enables screen-content tools. This decoder reads Annex B byte
// streams: NAL unit headers, VPS, SPS, PPS, SEI and slice segment headers,
// derives POCs, reference picture sets and reference lists, and keeps a
// decoded-picture store that holds no samples. It never reads slice data.
//
// It is a flat, handle-based component: every block of memory comes from the
// caller's MallocFxn at creation, every diagnostic goes through the caller's
// log function, and decoding allocates nothing and copies no stream data
// (emulation-prevention bytes are removed in place in the caller's buffer).
// A decoder is used by one thread at a time; separate decoders are
// independent.
#ifndef TRANSPORT_RECOVERY_H265HDR_IQZ265D_REF_H
#define TRANSPORT_RECOVERY_H265HDR_IQZ265D_REF_H

#include <cstdint>

extern "C" {

// Result codes (0 is success).
#define IQZ265DREF_ERR_NULL_POINTER 0xF0401000u     // null handle/record, no start code
#define IQZ265DREF_ERR_HANDLE 0xF0401001u           // magic word wrong
#define IQZ265DREF_ERR_MALLOC 0xF0402000u
#define IQZ265DREF_ERR_MAX_WIDTH 0xF0402001u        // also: picture wider than the maximum
#define IQZ265DREF_ERR_MAX_HEIGHT 0xF0402002u       // also: picture taller than the maximum
#define IQZ265DREF_ERR_MAX_REF_NUM 0xF0402003u      // also: iBitDepth; too many references
#define IQZ265DREF_ERR_MAX_VPS_NUM 0xF0402004u
#define IQZ265DREF_ERR_MAX_SPS_NUM 0xF0402005u
#define IQZ265DREF_ERR_MAX_PPS_NUM 0xF0402006u
#define IQZ265DREF_ERR_THREAD_TYPE 0xF0402007u
#define IQZ265DREF_ERR_MALLOC_FXN 0xF0402008u
#define IQZ265DREF_ERR_FREE_FXN 0xF0402009u
#define IQZ265DREF_ERR_LOG_FXN 0xF040200Au
#define IQZ265DREF_ERR_NAL_HEADER 0xF0404001u       // header error or unhandled type
#define IQZ265DREF_ERR_VPS 0xF0404002u
#define IQZ265DREF_ERR_SPS 0xF0404003u
#define IQZ265DREF_ERR_PPS 0xF0404004u
#define IQZ265DREF_ERR_SLICE 0xF0404005u
// Not a stream error: the picture was read but is not kept in the store
// (a non-IDR picture that uses no reference, with a nonzero POC).
#define IQZ265DRef_NOT_ACCOUNTED 0xE040400Au

#define IQZ265DREF_DISPLAY_ORDER 1

typedef void* (*IQZ265DRef_MallocFxn)(uint32_t channelId, uint32_t size);
typedef void (*IQZ265DRef_FreeFxn)(uint32_t channelId, void* block);
// printf-style; level 0 error, 1 warning. Every line ends with '\n'.
typedef void (*IQZ265DRef_LogFxn)(uint32_t channelId, int32_t level, const char* format, ...);

typedef struct IQZ265DRef_InitParam {
  uint32_t uiChannelId;   // first argument of every MallocFxn, FreeFxn and log call
  int32_t iMaxWidth;      // 8..16384 luma samples
  int32_t iMaxHeight;     // 8..16384
  int32_t iMaxRefNum;     // 0..15; the store has iMaxRefNum + 2 pictures
  int32_t iMaxVPSNum;     // 1..16
  int32_t iMaxSPSNum;     // 1..16
  int32_t iMaxPPSNum;     // 1..64
  int32_t iBitDepth;      // 8 or 10 (streams must be 8-bit regardless)
  uint32_t uiReserved;
  int32_t bSccEnable;     // 1: the small header-analysis allocation profile
  int32_t eThreadType;    // 0 or 1; stored only
  int32_t eOutputOrder;   // 0 or 1; 2 or more is rewritten to 1 here
  void* pUserData;        // not read
  IQZ265DRef_MallocFxn MallocFxn;
  IQZ265DRef_FreeFxn FreeFxn;
  IQZ265DRef_LogFxn LogFxn;
} IQZ265DRef_InitParam;

typedef struct IQZ265DRef_InArgs {
  uint8_t* pStream;       // Annex B bytes; rewritten in place
  uint32_t iStreamLen;
  uint32_t uiReserved;
  uint64_t ulUserValue;   // carried into the decoder; no effect on results
  uint32_t uiFlag;        // set to 0 by the decoder
} IQZ265DRef_InArgs;

enum { IQZ265DRef_MAX_REF_POC = 15 };

// Output of one decode call. Words 0..20 describe the last NAL unit handled
// (reset before each unit); iSccFlag is reset once per call.
typedef struct IQZ265DRef_OutArgs {
  int32_t eNalKind;     // 9 slice, 32 VPS, 33 SPS, 34 PPS, 37 end of sequence/stream, 40 SEI; 64 failed
  int32_t iPicWidth;    // size in SPS slot 0 (slice, SPS, PPS and SEI units)
  int32_t iPicHeight;
  int32_t iPoc;         // POC of a first slice segment of a non-IDR picture, else 0
  int32_t aiRefPoc[IQZ265DRef_MAX_REF_POC];  // RefPicList0 POCs
  int32_t iNumRefPoc;
  int32_t iPicType;     // slice_type, or after output 0 intra, 1 P, 2 B; 3 unset
  int32_t iSccFlag;     // -1 no SPS in the call; 1 palette or current-picture referencing
} IQZ265DRef_OutArgs;

typedef struct H265RefDecObj H265RefDecObj;

// Checks `param` (rewriting an out-of-range eOutputOrder), allocates a
// decoder and stores it in *handle on success. Result code.
uint32_t IQZ265DRef_Create(H265RefDecObj** handle, IQZ265DRef_InitParam* param);

// Decodes every NAL unit of one Annex B buffer in order, stopping at the
// first unit that fails, and fills `outArgs`. The buffer is modified.
uint32_t IQZ265DRef_Decode(H265RefDecObj* handle, IQZ265DRef_InArgs* inArgs,
                           IQZ265DRef_OutArgs* outArgs);

// Frees every block of the decoder. Result code.
uint32_t IQZ265DRef_Delete(H265RefDecObj* handle);

}  // extern "C"

#endif  // TRANSPORT_RECOVERY_H265HDR_IQZ265D_REF_H
