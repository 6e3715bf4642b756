// The codec table: the codecs the engine can use, each as a descriptor plus
// its operation table (oxe_codec_defs.h). The send and receive streams never
// call a codec library: they validate the caller's parameters here, build
// descriptors from them and obtain encoder and decoder objects, then call the
// codec's operations through those objects.
//
// The only codec registered is Opus (oxe_codec_opus), which also keeps one
// descriptor per stream rate (16000, 24000, 48000 Hz); a lookup for "opus"
// picks the one matching the parameters' rate, else the 16000 Hz one.
//
// Lifecycle and threads: OXE_Codec_Mgr_CallBackRegCodec fills the table once
// during engine initialisation (under the engine's init lock) and
// OXE_Codec_Mgr_Clear empties it at shutdown; in between the table is only
// read, from any thread. These are internal engine functions (C++ linkage).
#ifndef AUDIO_ENGINE_CODEC_OXE_CODEC_MGR_H
#define AUDIO_ENGINE_CODEC_OXE_CODEC_MGR_H

#include <stdint.h>

#include "audio_engine/codec/oxe_codec_defs.h"

#define OXE_CODEC_MAX_NUM 16
#define OXE_CODEC_ERR_NULL 0x6001      // null argument or incomplete descriptor
#define OXE_CODEC_ERR_NOT_FOUND 0x6002  // codec not in the table
#define OXE_CODEC_ERR_INVALID 0x6003    // invalid parameters or index

namespace oxe_engine {

// Registers the built-in codecs (Opus) and logs the Opus version text. 0.
int32_t OXE_Codec_Mgr_CallBackRegCodec();
// Empties the table.
void OXE_Codec_Mgr_Clear();
// The number of entries in *count: 0, or 0x6001 for null.
int32_t OXE_Codec_GetCount(int32_t* count);

// The parameters of entry `index`: name, channels, packet size (the largest
// listed frame size), default payload type, the highest listed bit rate, the
// rate, complexity, FEC switch and loss percentage; *mode (when not null)
// gets the two mode values, a stored 255 reported as -1. For "opus" the rate
// descriptor matching params->iSampleFreq on entry is used, else 16000 Hz.
// 0, 0x6001 for null params, 0x6003 for an index outside the table.
int32_t OXE_Codec_GetCodecInfo(int32_t index, OXE_CodecInst* params, OXE_EncoderMode* mode);
// The same derivation for the descriptor matching `params` (name and rate).
// 0 or the lookup's code.
int32_t OXE_Codec_GetDescriptorParams(OXE_CodecInst* params, OXE_EncoderMode* mode);

// The descriptor for `params` (exact name, and for "opus" the rate), kept by
// the table. 0; 0x6001 for null arguments or a descriptor without frame-size
// or bit-rate list; 0x6002 when no entry matches.
int32_t OXE_Codec_FindDescriptor(const OXE_CodecInst* params, const OXE_CodecDesc** desc);

// Validates encoder parameters against their descriptor. A bit-rate index
// (0 to the list length - 1) in iRate is replaced by that bit rate in
// `params`. 0, 0x6003 when a rule fails, or the lookup's code.
int32_t OXE_Codec_CheckEncParams(OXE_CodecInst* params);

// The matching descriptor with `params` applied (complexity, bit rate, FEC,
// loss percentage, channels when non-zero) and, when `mode` is given, its two
// mode values. 0 or the lookup's code.
int32_t OXE_Codec_BuildDescriptor(const OXE_CodecInst* params, const OXE_EncoderMode* mode,
                                  OXE_CodecDesc* out);

// A new codec object for `name` with an empty handle, owned by the caller
// (free with OXE_Codec_FreeObject after destroying its handle). 0; 0x6001 for
// null arguments or no memory; 0x6002 when no codec has that name.
int32_t OXE_Codec_GetCodecOps(const char* name, OXE_CodecObject** object);
void OXE_Codec_FreeObject(OXE_CodecObject* object);

}  // namespace oxe_engine

#endif  // AUDIO_ENGINE_CODEC_OXE_CODEC_MGR_H
