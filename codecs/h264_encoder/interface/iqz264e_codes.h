/* Result codes of the H.264 encoder (the QZ264_ErrorCode family 0xF01KNNN;
 * 0 is success). Code, tests and comments use these names.
 *
 * Kind 1: the handle and the arguments; kind 2: creation, parameters and
 * memory; kind 3: encoding parameters; kind 4: the input picture. */
#ifndef CODECS_H264_ENCODER_INTERFACE_IQZ264E_CODES_H
#define CODECS_H264_ENCODER_INTERFACE_IQZ264E_CODES_H

#define QZ264E_OK 0x00000000u

/* A required pointer or record is null, an unknown control command, an
 * invalid per-picture flag or long-term index, a level outside the accepted
 * set, or parameter sets longer than the query's buffer. */
#define QZ264E_ERR_ARG 0xF0101000u
#define QZ264E_ERR_HANDLE_NULL 0xF0101001u
/* Control or Delete on a handle that is not created, configured or encoded. */
#define QZ264E_ERR_HANDLE_STATE 0xF0101002u
/* Encode or GetLongIndex before parameters were applied. */
#define QZ264E_ERR_NOT_CONFIGURED 0xF0101003u

/* An allocation or a bounds-checked copy failed. */
#define QZ264E_ERR_MEMORY 0xF0102000u
#define QZ264E_ERR_MAX_WIDTH 0xF0102003u
#define QZ264E_ERR_MAX_HEIGHT 0xF0102004u
#define QZ264E_ERR_KEY_INTERVAL 0xF0102005u
#define QZ264E_ERR_SLICE_BYTES 0xF0102006u
#define QZ264E_ERR_PROFILE 0xF0102007u
/* iRefNum, the reference counts, or the temporal-layer rules on them. */
#define QZ264E_ERR_REF_COUNT 0xF0102008u
#define QZ264E_ERR_CABAC 0xF0102009u
#define QZ264E_ERR_DCT8x8 0xF010200Au
#define QZ264E_ERR_PEAK_RATIO 0xF010200Cu
#define QZ264E_ERR_NO_MALLOC_FXN 0xF010200Eu
#define QZ264E_ERR_NO_FREE_FXN 0xF010200Fu
#define QZ264E_ERR_NO_STREAM_FXN 0xF0102010u
#define QZ264E_ERR_NO_LOG_FXN 0xF0102011u
#define QZ264E_ERR_RC_TYPE 0xF0102012u
#define QZ264E_ERR_MIR 0xF0102013u
#define QZ264E_ERR_HIERARCHICAL 0xF0102014u
#define QZ264E_ERR_SVC 0xF0102015u
/* iSmallPFrame_num or temporallayer_num out of range. */
#define QZ264E_ERR_LAYERS 0xF0102016u
#define QZ264E_ERR_DESKTOP_SHARE 0xF0102017u
#define QZ264E_ERR_SKIP_MODE 0xF0102018u
#define QZ264E_ERR_QP_LIMITS 0xF0102019u
#define QZ264E_ERR_FAST_ENCODE 0xF010201Au
/* iThreadNum outside 1 to 4, or a slice size limit with several threads. */
#define QZ264E_ERR_THREADS 0xF010201Bu

#define QZ264E_ERR_QUALITY 0xF0103000u
#define QZ264E_ERR_WIDTH 0xF0103001u
/* Height out of range, or a picture that does not fit the creation limits. */
#define QZ264E_ERR_HEIGHT 0xF0103002u
#define QZ264E_ERR_STRIDE 0xF0103003u
#define QZ264E_ERR_BIT_RATE 0xF0103004u
#define QZ264E_ERR_MAX_BIT_RATE 0xF0103005u
#define QZ264E_ERR_FRAME_RATE 0xF0103006u
/* isAdaptQPmax or isEnhanceRegion above 1. */
#define QZ264E_ERR_SWITCH 0xF0103007u
#define QZ264E_ERR_FME_THRESH 0xF0103008u

#define QZ264E_ERR_NULL_PLANE 0xF0104000u
#define QZ264E_ERR_ROI_NUM 0xF0104001u

#endif /* CODECS_H264_ENCODER_INTERFACE_IQZ264E_CODES_H */
