// CRTCAudioCoder: a session's audio codec settings, taken from the stream
// parameters when its audio streams open. The stream manager creates one per
// open and owns it; every send and receive stream reads it as its encoder or
// decoder description (the send stream also writes the channel count and,
// in manual redundancy, the RED payload type). Written on the media message
// thread at open, read by the streams afterwards on the same thread.
#ifndef MEDIA_AUDIO_RTC_AUDIO_CODER_H
#define MEDIA_AUDIO_RTC_AUDIO_CODER_H

#include <atomic>
#include <cstdint>

#include "audio_engine/codec/oxe_codec_defs.h"

constexpr uint32_t RTC_AUDIO_CODEC_NAME_SIZE = 32;
constexpr uint32_t RTC_AUDIO_AAC_LD_PARAMS_SIZE = 428;

// The audio codec entry of the stream parameters (20 bytes at offset 188 of
// the application's stream record).
struct RTCAudioCodecEntry {
  uint32_t enProtocolType;  // codec type: 14 Opus, 12 AAC-LD
  uint32_t uiPayloadType;
  uint32_t uiPacketTime;  // ms; 0 means 20
  uint32_t uiSampleRate;  // kHz
  uint32_t uiSecondSampleRate;  // kHz
};
static_assert(sizeof(RTCAudioCodecEntry) == 20, "the codec entry is 20 bytes");

// What the coder reads of the application's stream parameters. The session
// audio object fills it from the record given to MEDIA_OpenStream (the codec
// entry, the codec value after it, the bandwidth, the RED fields and, for
// AAC-LD, the extra codec block).
struct RTCAudioCodecParams {
  RTCAudioCodecEntry stCodec;
  uint32_t uiCodecValue;  // the value after the codec entry (channels)
  uint32_t uiBandwidth;   // bit rate, bit/s
  uint32_t bRedEnable;
  uint32_t uiRedPayloadType;
  uint32_t uiRedParam;
  uint32_t bDisableRed;
  uint8_t stCodecExtParams[RTC_AUDIO_AAC_LD_PARAMS_SIZE];
};

class CRTCAudioCoder {
 public:
  // Zeroes the kind, the RED level and the AAC-LD area, then InitParam.
  explicit CRTCAudioCoder(const RTCAudioCodecParams& params);
  ~CRTCAudioCoder() = default;
  CRTCAudioCoder(const CRTCAudioCoder&) = delete;
  CRTCAudioCoder& operator=(const CRTCAudioCoder&) = delete;

  void InitParam(const RTCAudioCodecParams& params);

  // Writes "opus" (type 14) or "AAC_LD" (type 12) into `destination`; other
  // types leave it untouched.
  static void GetAudioCodecName(uint32_t codecType, char* destination, uint32_t capacity);

  // The packet size (samples) and rate of an engine codec record for a codec
  // of `kind` with `packetTime` ms at `sampleRate` Hz.
  static void SetCodecPacketParams(uint32_t kind, uint32_t packetTime, uint32_t sampleRate,
                                   OXE_CodecInst* record);

  uint32_t m_uiCodecType = 0;
  uint32_t m_uiCodecKind = 0;
  char m_acCodecName[RTC_AUDIO_CODEC_NAME_SIZE] = {};
  uint32_t m_uiPayloadType = 0;
  uint32_t m_uiSampleRate = 0;        // Hz
  uint32_t m_uiSecondSampleRate = 0;  // Hz
  uint32_t m_uiBitRate = 0;
  uint32_t m_uiPacketTime = 0;  // ms
  uint32_t m_uiChannels = 0;
  uint32_t m_bRedEnable = 0;
  // Read by the streams' packet threads while the send stream may switch it
  // to manual redundancy.
  std::atomic<uint8_t> m_ucRedPayloadType{0};
  uint32_t m_uiRedLevel = 0;
  uint32_t m_uiCodecMode = 0;
  uint32_t m_bDisableRed = 0;
  uint8_t m_aucAacLdParams[RTC_AUDIO_AAC_LD_PARAMS_SIZE] = {};
};

#endif  // MEDIA_AUDIO_RTC_AUDIO_CODER_H
