// Named values of the media layer's audio streams: results, stream
// directions, packet kinds, engine data types and hook points, codec types
// and kinds, the configuration items the streams read, and the answers of
// the SRTP packet paths of the audio base.
#ifndef MEDIA_AUDIO_RTC_AUDIO_DEFS_H
#define MEDIA_AUDIO_RTC_AUDIO_DEFS_H

#include <cstdint>

// Results of the audio stream, coder and base operations.
constexpr int32_t RTC_AUDIO_OK = 0;
constexpr int32_t RTC_AUDIO_FAIL = -1;

// Stream directions (a stream's fixed kind).
constexpr int32_t RTC_AUDIO_DIR_SEND = 1;
constexpr int32_t RTC_AUDIO_DIR_RECV = 2;

// Packet kinds of received and outgoing audio (the application's packet
// kinds for audio).
constexpr int32_t RTC_AUDIO_PKT_RTP = 0;
constexpr int32_t RTC_AUDIO_PKT_RTCP = 1;
constexpr int32_t RTC_AUDIO_PKT_MUTED_LIST = 11;

// Engine channel data types.
constexpr int32_t RTC_AUDIO_DATA_SEND = 0;  // capture, encode and send
constexpr int32_t RTC_AUDIO_DATA_PLAY = 1;  // receive and play
constexpr int32_t RTC_AUDIO_DATA_IDLE = 3;

// Engine data hook points.
constexpr int32_t RTC_AUDIO_HOOK_AFTER_ENCODE = 9;
constexpr int32_t RTC_AUDIO_HOOK_BEFORE_DECODE = 10;
constexpr int32_t RTC_AUDIO_HOOK_BEFORE_ENCODE = 34;

// Codec types of the stream parameters and the coder's codec kinds.
constexpr uint32_t RTC_AUDIO_CODEC_TYPE_AAC_LD = 12;
constexpr uint32_t RTC_AUDIO_CODEC_TYPE_OPUS = 14;
constexpr uint32_t RTC_AUDIO_CODEC_KIND_OTHER = 0;
constexpr uint32_t RTC_AUDIO_CODEC_KIND_OPUS = 3;
constexpr uint32_t RTC_AUDIO_CODEC_KIND_AAC_LD = 8;

// The RED payload type meaning "no redundancy".
constexpr uint8_t RTC_AUDIO_NO_RED_PT = 255;
// The RED payload type manual redundancy uses.
constexpr uint8_t RTC_AUDIO_MANUAL_RED_PT = 127;

// Every outgoing packet is copied into a buffer of this size, and every
// received one into the audio base's packet buffer.
constexpr uint32_t RTC_AUDIO_PACKET_BUFFER = 1500;

// Platform configuration items: run lengths of the voice-activity report.
constexpr uint32_t kCfgAudioVadSilenceRun = 45;
constexpr uint32_t kCfgAudioVadVoiceRun = 46;

// Answers of the audio base's SRTP packet paths.
constexpr int32_t RTC_AUDIO_SRTP_CLEAR = 0;  // SRTP off: the packet goes on as it is
constexpr int32_t RTC_AUDIO_SRTP_DONE = 1;   // protected or unprotected
constexpr int32_t RTC_AUDIO_SRTP_DROP = -1;  // must not go on (counted)

#endif  // MEDIA_AUDIO_RTC_AUDIO_DEFS_H
