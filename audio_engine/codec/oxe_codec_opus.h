// The Opus glue: the one codec the engine registers in its codec table. It
// maps descriptors (oxe_codec_defs.h) onto libopus: default configurations
// per sample rate, encoder and decoder objects, their controls, encode, decode
// and the repacketiser that joins 1 to 3 encoded frames into one payload.
//
// The glue is reached only through its operation table (Get_OPUS_Addr); every
// operation answers 0 or one of the OXE_OPUS_ERR_ codes below. An encoder or
// decoder handle belongs to one stream and is used under that stream's lock;
// the operations keep no state of their own, so different handles may be used
// on different threads at once.
#ifndef AUDIO_ENGINE_CODEC_OXE_CODEC_OPUS_H
#define AUDIO_ENGINE_CODEC_OXE_CODEC_OPUS_H

#include <stdint.h>

#include "audio_engine/codec/oxe_codec_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_OPUS_ERR_CONSTANT 201     // the constant query, unused by the engine
#define OXE_OPUS_ERR_CREATE 202       // library creation failed or out of memory
#define OXE_OPUS_ERR_ENCODE 203
#define OXE_OPUS_ERR_CHANNELS 204
#define OXE_OPUS_ERR_NULL_HANDLE 205
#define OXE_OPUS_ERR_PACK 209         // the repacketiser refused a frame or its output
#define OXE_OPUS_ERR_VERSION_BUF 210
#define OXE_OPUS_ERR_NULL_ARG 211     // null descriptor or argument record
#define OXE_OPUS_ERR_COMMAND 212
#define OXE_OPUS_ERR_SAMPLE_RATE 213
#define OXE_OPUS_ERR_BIT_RATE 214
#define OXE_OPUS_ERR_FRAME_SIZE 215   // also: decoding failed
#define OXE_OPUS_ERR_DTX 216
#define OXE_OPUS_ERR_COMPLEXITY 217
#define OXE_OPUS_ERR_FEC 218
#define OXE_OPUS_ERR_LOSS 219
#define OXE_OPUS_ERR_INIT 220
#define OXE_OPUS_ERR_NULL_INPUT 221
#define OXE_OPUS_ERR_NULL_OUTPUT 222
#define OXE_OPUS_ERR_NULL_FRAMES 223
#define OXE_OPUS_ERR_NULL_PACK_OUT 224
#define OXE_OPUS_ERR_NULL_LEN_OUT 225
#define OXE_OPUS_ERR_FRAME_COUNT 226
#define OXE_OPUS_ERR_PLC_MODE 238

// Largest payload the encoder and the repacketiser write.
#define OXE_OPUS_MAX_PAYLOAD 1500
// Opus payload type unless the caller negotiates another.
#define OXE_OPUS_DEFAULT_PT 112

#define OXE_OPUS_VERSION_TEXT \
  "OPUS 1.5.2 2026-05-12 upgrade to 1.5.2, Time: 14:10:27,  Date:Jul  3 2026 LLVM131"

// Writes the address of the Opus operation table (static, never freed) into
// *table. The shape of the init record's codec address function.
void Get_OPUS_Addr(void** table);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_CODEC_OXE_CODEC_OPUS_H
