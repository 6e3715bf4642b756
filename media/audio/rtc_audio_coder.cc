/*
 * Turns a stream's codec parameters into the settings the audio streams read, and works out packet
 * size and bit rate for an engine codec record. Construction clears the fields that InitParam sets
 * only conditionally and then runs it; InitParam gets the codec name from the type and the codec
 * kind from that name. SetCodecPacketParams is static and uses nothing but its arguments, so
 * callers pass it the kind, packet time and rate in Hz themselves.
 */
#include "media/audio/rtc_audio_coder.h"

#include <cstring>

#include "media/audio/rtc_audio_defs.h"
#include "media/common/media_log.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kDefaultPacketTimeMs = 20;
constexpr uint32_t kKhz = 1000;
constexpr uint32_t kCodecMode = 6;
constexpr int32_t kShortPacketSamples = 160;
constexpr uint32_t kSamplesPerMsAt8k = 8;

// Opus bit rate by sampling rate.
int32_t OpusRate(uint32_t sampleRate) {
  // 48000 Hz gives 64000 and 24000 Hz gives 31000; other rates, 16000 Hz among them, share 30000.
  if (sampleRate == 48000) return 64000;
  if (sampleRate == 24000) return 31000;
  return 30000;
}

}  // namespace

CRTCAudioCoder::CRTCAudioCoder(const RTCAudioCodecParams& params) {
  // InitParam writes the kind only for a name it knows, and the RED level only with RED enabled,
  // so both need a starting value here.
  m_uiCodecKind = RTC_AUDIO_CODEC_KIND_OTHER;
  m_uiRedLevel = 0;
  memset(m_aucAacLdParams, 0, sizeof(m_aucAacLdParams));
  InitParam(params);
}

void CRTCAudioCoder::GetAudioCodecName(uint32_t codecType, char* destination, uint32_t capacity) {
  const char* name = nullptr;
  if (codecType == RTC_AUDIO_CODEC_TYPE_OPUS) name = "opus";
  if (codecType == RTC_AUDIO_CODEC_TYPE_AAC_LD) name = "AAC_LD";
  if (name == nullptr) return;
  if (strncpy_s(destination, capacity, name, strlen(name)) != EOK) {
    MEDIA_LOG(kLogError, "strncpy_s failed");
  }
}

void CRTCAudioCoder::InitParam(const RTCAudioCodecParams& params) {
  m_uiCodecMode = kCodecMode;
  m_bRedEnable = params.bRedEnable;
  if (m_bRedEnable != 0) {
    m_ucRedPayloadType = static_cast<uint8_t>(params.uiRedPayloadType);
    m_uiRedLevel = params.uiRedParam;
  } else {
    m_ucRedPayloadType = RTC_AUDIO_NO_RED_PT;
  }
  m_bDisableRed = params.bDisableRed;
  m_uiCodecType = params.stCodec.enProtocolType;
  GetAudioCodecName(m_uiCodecType, m_acCodecName, sizeof(m_acCodecName));
  // An unknown type writes no name, so neither comparison matches on a new object and the kind
  // stays as the constructor set it.
  if (strcmp(m_acCodecName, "opus") == 0) m_uiCodecKind = RTC_AUDIO_CODEC_KIND_OPUS;
  if (strcmp(m_acCodecName, "AAC_LD") == 0) m_uiCodecKind = RTC_AUDIO_CODEC_KIND_AAC_LD;
  m_uiPayloadType = params.stCodec.uiPayloadType;
  // The entry carries kHz while the members hold Hz: 48 becomes 48000.
  m_uiSampleRate = params.stCodec.uiSampleRate * kKhz;
  m_uiSecondSampleRate = params.stCodec.uiSecondSampleRate * kKhz;
  m_uiBitRate = params.uiBandwidth;
  m_uiChannels = params.uiCodecValue;
  // The type test comes first, so the extra block is copied for AAC-LD only.
  if (m_uiCodecType == RTC_AUDIO_CODEC_TYPE_AAC_LD &&
      memcpy_s(m_aucAacLdParams, sizeof(m_aucAacLdParams), params.stCodecExtParams,
               sizeof(params.stCodecExtParams)) != EOK) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
  }
  m_uiPacketTime =
      params.stCodec.uiPacketTime != 0 ? params.stCodec.uiPacketTime : kDefaultPacketTimeMs;
  MEDIA_LOG(kLogInfo, "CodecName: %s pt:%u bitrate:%u uiSampleRate:%u, m_uiPacketTime=%u",
            m_acCodecName, m_uiPayloadType, m_uiBitRate, m_uiSampleRate, m_uiPacketTime);
}

void CRTCAudioCoder::SetCodecPacketParams(uint32_t kind, uint32_t packetTime, uint32_t sampleRate,
                                          OXE_CodecInst* record) {
  if (record == nullptr) return;
  if (kind == RTC_AUDIO_CODEC_KIND_AAC_LD) {
    record->iPacketSize = kShortPacketSamples;
  } else if (kind == RTC_AUDIO_CODEC_KIND_OPUS) {
    const bool usable = sampleRate != 0 && sampleRate % kDefaultPacketTimeMs == 0;
    const uint64_t t = usable ? packetTime : kDefaultPacketTimeMs;
    // At 48000 Hz, 20 ms gives 48000 * 20 / 1000 = 960 samples. The product is formed in 64 bits
    // so that it cannot wrap before the division.
    record->iPacketSize = static_cast<int32_t>(static_cast<uint64_t>(sampleRate) * t / kKhz);
    record->iRate = OpusRate(sampleRate);
  } else {
    // Only whole multiples of 20 ms are used: 60 ms gives 60 * 8 = 480 samples, while 0 or 30 ms
    // falls back to 160. The record's rate is not touched in this branch.
    const bool usable = packetTime != 0 && packetTime % kDefaultPacketTimeMs == 0;
    record->iPacketSize =
        usable ? static_cast<int32_t>(packetTime * kSamplesPerMsAt8k) : kShortPacketSamples;
  }
}
