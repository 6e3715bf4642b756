// The records shared by the codec table (oxe_codec_mgr), the codecs it
// registers (oxe_codec_opus) and the streams that use them: the API's codec
// parameter record, the encoder mode record, a codec's descriptor, the
// sixteen-slot operation table every codec fills, and the argument records of
// its encode, pack and decode operations.
//
// The streams never call a codec library: they build a descriptor through the
// codec table, obtain an encoder or decoder object (a codec handle plus the
// codec's operation table) and call the operations through it.
#ifndef AUDIO_ENGINE_CODEC_OXE_CODEC_DEFS_H
#define AUDIO_ENGINE_CODEC_OXE_CODEC_DEFS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_CODEC_NAME_LEN 30
// The FEC switch and loss percentage value meaning "leave the library's own".
#define OXE_CODEC_LIB_DEFAULT 255

// The API's codec parameter record (60 bytes).
typedef struct OXE_CodecInst {
  char cCodecName[OXE_CODEC_NAME_LEN];  // compared exactly ("opus")
  int32_t iPayloadType;
  int32_t iSampleFreq;  // Hz
  int32_t iChannels;
  int32_t iRate;        // bit/s, or an index 0-9 into the codec's bit-rate list
  int32_t iPacketSize;  // samples per packet
  int32_t iComplexity;  // level 0, 1 or 2
  uint8_t ucFecFlag;    // 0/1, 255 = library default
  uint8_t ucLossPerc;   // 0-100, 255 = library default
} OXE_CodecInst;

// The encoder mode record: discontinuous transmission and a second switch
// that Opus ignores.
typedef struct OXE_EncoderMode {
  int32_t iDtx;
  int32_t iMode2;
} OXE_EncoderMode;

// Opus application and signal words of a descriptor.
enum { OXE_OPUS_APP_VOIP = 1, OXE_OPUS_APP_AUDIO = 2, OXE_OPUS_APP_LOWDELAY = 3 };
enum { OXE_OPUS_SIGNAL_VOICE = 1, OXE_OPUS_SIGNAL_MUSIC = 2, OXE_OPUS_SIGNAL_AUTO = 3 };

// A codec's private view of one configuration.
typedef struct OXE_CodecDesc {
  int32_t iState;  // 2 after filling defaults, 0 after an encoder query
  char acCodecName[OXE_CODEC_NAME_LEN];
  uint8_t ucDefaultPt;
  uint16_t usSampleFreq;
  int32_t iChannels;
  uint8_t ucFrameSizeNum;
  const int32_t* piFrameSizes;  // samples; static lists owned by the codec
  uint8_t ucRateNum;
  const int32_t* piRates;  // bit/s, ascending
  int32_t iEncRate;
  int32_t iEncFrameSize;  // samples
  uint8_t ucDtx;          // mode value 1
  uint8_t ucMode2;        // mode value 2, 255 by default
  int32_t iDecRate;
  int32_t iDecFrameSize;
  int32_t iComplexity;  // level 0-2
  uint8_t ucFec;
  uint8_t ucLossPerc;
  uint8_t ucPlcMode;    // 0/1, 255
  int32_t iApplication;  // OXE_OPUS_APP_*
  int32_t iSignal;       // OXE_OPUS_SIGNAL_*
} OXE_CodecDesc;

// Encode one frame: `iSamples` samples (per channel) from `psIn` into at most
// `iOutSize` bytes of `pucOut`; the operation stores the encoded length.
typedef struct OXE_CodecEncArgs {
  const int16_t* psIn;
  int32_t iSamples;
  uint8_t* pucOut;
  int32_t iOutSize;
  int32_t iOutLen;  // out
} OXE_CodecEncArgs;

// One encoded frame handed to the pack operation.
typedef struct OXE_CodecFrame {
  const uint8_t* pucData;
  int32_t iLen;
} OXE_CodecFrame;

// Decode one payload (or conceal when `pucIn` is null or `iLost` is set) into
// `psOut`, which holds `iOutCapacity` samples in all channels together.
typedef struct OXE_CodecDecArgs {
  const uint8_t* pucIn;
  int32_t iInLen;
  int32_t iLost;
  int16_t* psOut;
  int32_t iOutCapacity;
  int32_t iOutSamples;  // out: samples per channel
} OXE_CodecDecArgs;

// Encoder and decoder control commands.
enum { OXE_CODEC_CTL_QUERY = 0, OXE_CODEC_CTL_SET = 1, OXE_CODEC_CTL_REINIT = 2 };

// The sixteen operations of a codec in slot order. A codec leaves a slot null
// when it has no such operation (Opus: 11 and 13).
typedef struct OXE_CodecOps {
  int32_t (*pfnSetDefaults)(OXE_CodecDesc* desc);                                // 0
  int32_t (*pfnGetConstant)(int32_t which, int32_t* value);                      // 1
  int32_t (*pfnGetVersion)(char* buffer, uint32_t size);                         // 2
  int32_t (*pfnCreateEncoder)(void** handle);                                    // 3
  int32_t (*pfnDestroyEncoder)(void* handle);                                    // 4
  int32_t (*pfnCreateDecoder)(void** handle);                                    // 5
  int32_t (*pfnDestroyDecoder)(void* handle);                                    // 6
  int32_t (*pfnEncoderControl)(void* handle, int32_t command, OXE_CodecDesc* desc);  // 7
  int32_t (*pfnPack)(void* encoder, const OXE_CodecFrame* frames, int32_t count,
                     uint8_t* out, int32_t outSize, int32_t* outLen);           // 8
  int32_t (*pfnEncode)(void* handle, OXE_CodecEncArgs* args);                    // 9
  int32_t (*pfnDecoderControl)(void* handle, int32_t command, OXE_CodecDesc* desc);  // 10
  int32_t (*pfnUnpack)(void* handle, const uint8_t* payload, int32_t length);    // 11
  int32_t (*pfnDecode)(void* handle, OXE_CodecDecArgs* args);                    // 12
  void (*pfnReserved)(void);                                                     // 13
  int32_t (*pfnCreateEncoderCh)(void** handle, int32_t channels);                // 14
  int32_t (*pfnCreateDecoderCh)(void** handle, int32_t channels);                // 15
} OXE_CodecOps;

// An encoder or decoder object: the codec handle its create operation fills
// and the operation table to call it with. Owned by the stream that made it.
typedef struct OXE_CodecObject {
  void* pHandle;
  const OXE_CodecOps* pstOps;
} OXE_CodecObject;

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(OXE_CodecInst) == 60, "the API's codec record is 60 bytes");
#endif

#endif  // AUDIO_ENGINE_CODEC_OXE_CODEC_DEFS_H
