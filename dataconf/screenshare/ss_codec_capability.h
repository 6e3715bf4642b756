// The codec capability records both ends of a screen share exchange in
// codec negotiation, and the encode parameters the settings derive from the
// negotiated list. Host byte order; the layouts are fixed (the negotiation
// signal copies the 24-byte entries and the 32-byte record byte for byte).
//
// Codec types: 1 hardware H.264, 2 software H.264, 3 H.265, 4 H.265 with
// screen-content coding. Frame sizes are macroblocks (pixels / 256) for
// types 1 and 2, pixels with both sides rounded up to 64 for types 3 and 4.
#ifndef DATACONF_SCREENSHARE_SS_CODEC_CAPABILITY_H
#define DATACONF_SCREENSHARE_SS_CODEC_CAPABILITY_H

#include <cstdint>

enum SsCodecType : uint32_t {
  SS_CODEC_H264_HARD = 1,
  SS_CODEC_H264_SOFT = 2,
  SS_CODEC_H265 = 3,
  SS_CODEC_H265_SCC = 4,
};

// One codec entry.
struct SsCodecCapability {
  uint16_t wSize;  // 24
  uint32_t eType;
  uint32_t dwMFS;    // largest frame size, in the codec type's unit
  uint32_t dwMMBPS;  // frame-size units per second
  uint8_t ucPT;
  uint8_t ucSecVersion;
  uint8_t ucNetworkFlag;
  uint8_t ucSVCLevel;
  uint8_t ucHaqHeadID;
};
static_assert(sizeof(SsCodecCapability) == 24, "codec entry layout");

// A decoder capability record; owns its entry array (null when empty).
struct SsDecodersInfo {
  uint16_t wSize;  // 32
  uint8_t ucKeyReq;
  uint8_t ucInfoCount;
  SsCodecCapability* pDcodeInfo;
  uint16_t wMaxBitRate;
  uint16_t ucEncrypt;
  uint16_t wDetectHighEncodeBiteRate;
  uint16_t wDetectHighDecodeBiteRate;
  uint16_t udpPort;
  uint16_t tcpPort;
};
static_assert(sizeof(SsDecodersInfo) == 32, "decoder record layout");

// The local encoder capability record; owns its entry array.
struct SsEncodersInfo {
  uint8_t ucInfoCount;
  SsCodecCapability* pEncodeInfo;
};

// Property 33: the data capability the application sets.
struct SsDataCapInfo {
  uint32_t ulDecodeVerType;
  uint32_t ulMaxBitRate;
  uint32_t ulMaxDecodeBitRate;
  uint32_t ulEnableDetectHigh;
  uint32_t ulDetectHighEncodeBitRate;
  uint32_t ulDetectHighDecodeBitRate;
};
static_assert(sizeof(SsDataCapInfo) == 24, "data capability layout");

// What GetEncodeParams fills. `pEncoderInfo` points into the settings'
// list and stays valid until that list is next replaced.
struct SsEncodeParam {
  const SsCodecCapability* pEncoderInfo;
  uint8_t reserved0[8];
  uint32_t dwMaxBitRate;
  uint32_t dwRemoteMaxBitRate;
  uint8_t reserved1[8];
  uint32_t dwShareStrategy;
  uint8_t reserved2[20];
  uint32_t dwEnableDetectHigh;
  uint8_t reserved3[28];
};
static_assert(sizeof(SsEncodeParam) == 88, "encode parameter layout");

#endif  // DATACONF_SCREENSHARE_SS_CODEC_CAPABILITY_H
