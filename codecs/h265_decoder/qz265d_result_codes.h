/* Result codes of the H.265 decoder (QZ264_ErrorCode), one name per code.
 *
 * 0 is success. 0xF04KNNNN is a failed call, with K 1 for a null argument or
 * a bad handle, 2 for parameters, limits and memory, 4 for stream syntax.
 * 0xE04KNNNN is a call that completed with a damaged picture or could not set
 * up its environment. The collecting path of thread type 1 can also answer
 * QZ265D_ERR_NAL_LIST (-1 as an unsigned word).
 *
 * The header is plain C so that the decoder's callers, tests and tools share
 * the same names. */
#ifndef CODECS_H265_DECODER_QZ265D_RESULT_CODES_H
#define CODECS_H265_DECODER_QZ265D_RESULT_CODES_H

#include <stdint.h>

#include "codecs/common/qz_codec_types.h"

#define QZ265D_OK 0x00000000u

/* A required pointer is null, the constant-table self-check failed, the
 * input holds no start code, a NAL unit is shorter than 4 bytes, or the
 * collected access unit would pass the stream buffer. */
#define QZ265D_ERR_NULL_POINTER 0xF0401000u
/* The handle's magic word is wrong. */
#define QZ265D_ERR_BAD_HANDLE 0xF0401001u

/* An allocation through MallocFxn failed during Create. */
#define QZ265D_ERR_MALLOC 0xF0402000u
/* iMaxWidth out of range, or a sequence wider than the created maximum. */
#define QZ265D_ERR_MAX_WIDTH 0xF0402001u
/* iMaxHeight out of range, or a sequence taller than the created maximum. */
#define QZ265D_ERR_MAX_HEIGHT 0xF0402002u
/* iMaxRefNum out of range, iBitDepth neither 8 nor 10, or a picture needing
 * more current reference pictures than iMaxRefNum. */
#define QZ265D_ERR_MAX_REF_NUM 0xF0402003u
#define QZ265D_ERR_MAX_VPS_NUM 0xF0402004u
#define QZ265D_ERR_MAX_SPS_NUM 0xF0402005u
#define QZ265D_ERR_MAX_PPS_NUM 0xF0402006u
#define QZ265D_ERR_THREAD_TYPE 0xF0402007u
#define QZ265D_ERR_MALLOC_FXN 0xF0402008u
#define QZ265D_ERR_FREE_FXN 0xF0402009u
#define QZ265D_ERR_LOG_FXN 0xF040200Au
/* SEI user data longer than the decoder keeps. */
#define QZ265D_ERR_SEI_LENGTH 0xF040200Cu
/* uiStreamLen above the stream buffer size. */
#define QZ265D_ERR_STREAM_TOO_LONG 0xF0402011u
/* The picture buffers made at Create are too small for the sequence. */
#define QZ265D_ERR_PIC_BUFFER_SIZE 0xF0402014u

/* NAL unit header error, or a NAL unit type that is not decoded. */
#define QZ265D_ERR_NAL_HEADER 0xF0404001u
#define QZ265D_ERR_VPS 0xF0404002u
#define QZ265D_ERR_SPS 0xF0404003u
#define QZ265D_ERR_PPS 0xF0404004u
/* Slice segment header error, or no free picture buffer. */
#define QZ265D_ERR_SLICE_HEADER 0xF0404005u
/* Slice data error: CTU address checks and coding-tree syntax. */
#define QZ265D_ERR_SLICE_DATA 0xF0404006u
/* The call completed, but a reference picture was missing or a slice
 * segment ran past its picture: the picture is damaged. */
#define QZ265D_WARN_MISSING_REFERENCE 0xE0404007u
/* Thread type 1 and the worker pool, or its second stream buffer, could not
 * be made. */
#define QZ265D_ERR_THREAD_POOL 0xE0404008u
/* The stream uses screen-content tools while bSccEnable is 0. */
#define QZ265D_ERR_SCC_DISABLED 0xE0404010u

/* The collecting path's list of NAL units overflowed (-1). */
#define QZ265D_ERR_NAL_LIST 0xFFFFFFFFu

#endif /* CODECS_H265_DECODER_QZ265D_RESULT_CODES_H */
