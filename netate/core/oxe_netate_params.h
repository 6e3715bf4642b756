// Records shared by the network-adaptation core, its control and the send
// front: the adaptation parameters the stream hands in, the send codec record
// through which the control reads and changes the encoder, and the two codec
// access functions the front registers with the core.
//
// The codec functions are the front's wrappers around the stream's codec
// callback: they run on the thread that delivers received RTCP to the send
// front and answer 0 on success.
#ifndef NETATE_CORE_OXE_NETATE_PARAMS_H
#define NETATE_CORE_OXE_NETATE_PARAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_CODEC_NAME_SIZE 32

// Ten signed 32-bit fields, 40 bytes, in wire order of the stream record.
typedef struct OXE_NETATE_PARAMS_STRU {
  int32_t iMode;           // 0 manual, 1 automatic
  int32_t iStartBitRate;   // bit/s
  int32_t iMinBitRate;     // bit/s
  int32_t iMaxBitRate;     // bit/s
  int32_t iMaxPacketSize;  // samples
  int32_t iMinPacketSize;  // samples
  int32_t iRedDepth;       // redundancy depth
  int32_t iMaxRedDepth;    // largest redundancy depth
  int32_t iCoverage;       // burst-coverage target, per mille
  int32_t iLossThreshold;  // per mille
} OXE_NETATE_PARAMS_STRU;

typedef struct OXE_SendCodecInfo {
  char cCodecName[OXE_CODEC_NAME_SIZE];  // compared with "opus"
  int32_t iPayloadType;
  int32_t iSampleFreq;  // Hz
  int32_t iChannels;
  int32_t iRate;        // bit/s
  int32_t iPacketSize;  // samples
  int8_t cFecFlag;      // in-band FEC on
  int8_t cLossPercent;  // expected loss for the encoder
} OXE_SendCodecInfo;

typedef int32_t (*OXE_NETATE_SET_CODEC_FN)(void* user, const OXE_SendCodecInfo* codec);
typedef int32_t (*OXE_NETATE_GET_CODEC_FN)(void* user, OXE_SendCodecInfo* codec);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(OXE_NETATE_PARAMS_STRU) == 40, "parameters are 40 bytes");
#endif

#endif  // NETATE_CORE_OXE_NETATE_PARAMS_H
