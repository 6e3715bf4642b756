/* Result codes of the H.264 decoder (the QZ264_ErrorCode family 0xF02KNNN;
 * 0 is success). Code, tests and comments use these names.
 *
 * Group 1: the handle and memory; group 2: the caller's arguments; group 4:
 * the stream (parameter-set limits, NAL units, syntax and reference errors). */
#ifndef CODECS_H264_DECODER_INTERFACE_IQZ264D_CODES_H
#define CODECS_H264_DECODER_INTERFACE_IQZ264D_CODES_H

#define IQZ264D_OK 0x00000000u

/* Handle null (Decode, Delete, GetLongIndex). */
#define IQZ264D_ERR_NULL_HANDLE 0xF0201000u
/* The handle word is not the decoder's. */
#define IQZ264D_ERR_BAD_HANDLE 0xF0201001u
/* An allocation failed (or an earlier one did: the decoder stays unable to
 * allocate until it is deleted and created again). */
#define IQZ264D_ERR_MALLOC 0xF0201002u

/* A required pointer argument is null. */
#define IQZ264D_ERR_NULL_ARG 0xF0202000u
#define IQZ264D_ERR_NO_MALLOC_FXN 0xF0202001u
#define IQZ264D_ERR_NO_FREE_FXN 0xF0202002u
#define IQZ264D_ERR_NO_LOG_FXN 0xF0202003u
/* iRsolutionInterval below 15. */
#define IQZ264D_ERR_RESOLUTION_INTERVAL 0xF0202004u
#define IQZ264D_ERR_NULL_STREAM 0xF0202005u
/* iStreamSize at most 5, or an SVC prefix unit shorter than 4 bytes. */
#define IQZ264D_ERR_STREAM_SIZE 0xF0202006u

/* Parameter-set limits. */
#define IQZ264D_ERR_SPS_PROFILE 0xF0204001u
#define IQZ264D_ERR_SPS_LEVEL 0xF0204002u
#define IQZ264D_ERR_SPS_PIC_SIZE 0xF0204003u
#define IQZ264D_ERR_SPS_REF_FRAMES 0xF0204005u
#define IQZ264D_ERR_SPS_FIELD 0xF0204006u
#define IQZ264D_ERR_PPS_WEIGHTED 0xF0204007u
#define IQZ264D_ERR_SPS 0xF0204008u
#define IQZ264D_ERR_PPS 0xF0204009u
/* No usable start code or NAL unit, a unit refused while waiting for a
 * key picture, a NAL header error, or a picture whose size differs from the
 * last SPS. */
#define IQZ264D_ERR_NAL 0xF020400Au
/* A syntax error or a limit in the stream (slice header, slice data,
 * picture buffer), or no picture to output. */
#define IQZ264D_ERR_BITSTREAM 0xF020400Bu
/* A slice before any SPS, or its PPS names a missing SPS. */
#define IQZ264D_ERR_NO_SPS 0xF020400Cu
/* A slice before any PPS, or it names a missing PPS. */
#define IQZ264D_ERR_NO_PPS 0xF020400Du
/* Stateless slice-header parser: length, log2_max_frame_num_minus4 or NAL
 * type wrong. */
#define IQZ264D_ERR_SLICE_INFO 0xF020400Eu
/* A refused Intra_4x4 prediction mode (reconstruction only; the macroblock
 * layer does not pass it on). */
#define IQZ264D_WARN_INTRA4x4_MODE 0xE0204000u

#endif /* CODECS_H264_DECODER_INTERFACE_IQZ264D_CODES_H */
