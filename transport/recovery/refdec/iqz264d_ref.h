// Header-only H.264 decoder for reference analysis.
//
// The frame reference analysis (frame_ref.h) needs, for each received or
// sent H.264 frame, its picture order count, its frame_num and the POCs of
// the pictures its P slices predict from. This decoder parses NAL unit
// headers, sequence and picture parameter sets and the header of the first
// slice of each picture, and keeps the reference-picture bookkeeping of a
// real decoder (frame stores, sliding window, memory management control
// operations, list 0 construction and reordering, output order), but never
// touches macroblock data. It accepts Baseline, Main and High profile
// progressive 4:2:0 8-bit streams with one slice group, I and P slices, no
// weighted prediction and no redundant slices.
//
// All memory comes from the caller's MallocFxn/FreeFxn: the decoder object
// at creation, and the frame stores whenever the picture size or the number
// of reference frames changes. Decoding a slice allocates nothing else.
#ifndef TRANSPORT_RECOVERY_REFDEC_IQZ264D_REF_H
#define TRANSPORT_RECOVERY_REFDEC_IQZ264D_REF_H

#include <cstdint>

extern "C" {

typedef struct IQZ264DRef_Handle IQZ264DRef_Handle;

typedef void* (*IQZ264DRef_MallocFxn)(uint64_t userData, uint32_t size);
typedef void (*IQZ264DRef_FreeFxn)(uint64_t userData, void* block);
// printf-style; level 0 for errors, 1 for notes.
typedef void (*IQZ264DRef_LogFxn)(uint64_t userData, int32_t level, const char* format, ...);

typedef struct IQZ264DRef_InitParam {
  uint64_t pUserData;   // handed back as the first argument of every callback
  IQZ264DRef_MallocFxn MallocFxn;
  IQZ264DRef_FreeFxn FreeFxn;
  IQZ264DRef_LogFxn LogFxn;
} IQZ264DRef_InitParam;

typedef struct IQZ264DRef_InArgs {
  uint8_t* pStream;     // Annex B bytes; rewritten in place
  int32_t iStreamSize;  // bytes
  int32_t bSingleNal;   // 1: exactly one unit behind its start code; else search
} IQZ264DRef_InArgs;

enum { IQZ264DREF_MAX_REF_POC = 16 };

typedef struct IQZ264DRef_OutArgs {
  int32_t iNalType;    // type of the unit decoded; -1 for an empty unit
  int32_t iWidth;      // cropped size from the last SPS (SPS and PPS units)
  int32_t iHeight;
  int32_t iPoc;        // POC of the current picture
  int32_t iFrameNum;
  int32_t aiRefPoc[IQZ264DREF_MAX_REF_POC];  // POCs of list 0, in order
  int32_t iNumRefPoc;
  int32_t iKeyFlag;    // 3 after an IDR slice, an SPS or a PPS; else 0
} IQZ264DRef_OutArgs;

// Result codes; 0 is success.
#define IQZ264DREF_ERR_NO_HANDLE 0xF0201000u
#define IQZ264DREF_ERR_MAGIC 0xF0201001u
#define IQZ264DREF_ERR_MALLOC 0xF0201002u
#define IQZ264DREF_ERR_NULL_ARG 0xF0202000u
#define IQZ264DREF_ERR_NO_MALLOC 0xF0202001u
#define IQZ264DREF_ERR_NO_FREE 0xF0202002u
#define IQZ264DREF_ERR_NO_LOG 0xF0202003u
#define IQZ264DREF_ERR_NO_STREAM 0xF0202005u
#define IQZ264DREF_ERR_STREAM_SIZE 0xF0202006u
#define IQZ264DREF_ERR_SPS_PROFILE 0xF0204001u
#define IQZ264DREF_ERR_SPS_LEVEL 0xF0204002u
#define IQZ264DREF_ERR_SPS_PIC_SIZE 0xF0204003u
#define IQZ264DREF_ERR_SPS_REF_FRAMES 0xF0204005u
#define IQZ264DREF_ERR_SPS_FIELD 0xF0204006u
#define IQZ264DREF_ERR_PPS_WEIGHTED 0xF0204007u
#define IQZ264DREF_ERR_SPS 0xF0204008u
#define IQZ264DREF_ERR_PPS 0xF0204009u
#define IQZ264DREF_ERR_NAL 0xF020400Au
#define IQZ264DREF_ERR_SLICE 0xF020400Bu
#define IQZ264DREF_ERR_NO_SPS 0xF020400Cu
#define IQZ264DREF_ERR_NO_PPS 0xF020400Du
#define IQZ264DREF_ERR_FRAME_GAP 0xF020400Fu
#define IQZ264DREF_ERR_SAME_POC 0xF0204010u
#define IQZ264DREF_ERR_NOT_FIRST_SLICE 0xF0204011u

// Creates a decoder. 0 with *handle set, else a result code (nothing kept).
uint32_t IQZ264DRef_Create(IQZ264DRef_Handle** handle, IQZ264DRef_InitParam* init);

// Decodes exactly one NAL unit. The caller zeroes *out first; words the
// call does not write keep their values. One thread at a time per handle.
uint32_t IQZ264DRef_Decode(IQZ264DRef_Handle* handle, IQZ264DRef_InArgs* in,
                           IQZ264DRef_OutArgs* out);

// Frees every block the decoder holds, then the decoder.
uint32_t IQZ264DRef_Delete(IQZ264DRef_Handle* handle);

}  // extern "C"

#endif  // TRANSPORT_RECOVERY_REFDEC_IQZ264D_REF_H
