// The audio engine's public interface: the flat OXE_ functions the media
// layer's audio objects call. There is one engine per process; all of its
// state is module-level.
//
// Conventions every entry shares: 0 on success, -1 on failure with the code
// stored as the engine's last error (a few entries return the code itself);
// each entry writes "--> name" on entry, "<-- name" on success and
// "!!<--Error occur (%x): %s" at level 1 on failure into the engine log
// (module "OXE_MediaEngine"). Engine codes: 2 invalid parameter, 3 invalid
// channel, 5 not initialised, 6 already or not in that state, 7 not supported,
// 8 log setting failed, 9 capture failed to start; module codes carry their
// module in the upper byte (0x10xx run state, 0x20xx device layer and chain,
// 0x30xx mixer, 0x40xx streams, 0x43xx transport, 0x60xx codec table, 0x70xx
// files, 0x80xx quality monitor).
//
// Lifecycle: OXE_Init counts; only the first call initialises. Every
// successful OXE_Init is balanced by one OXE_Terminate; the last one tears the
// engine down. Any thread may call the entries; the caller makes the first
// OXE_Init from one thread.
#ifndef AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_H
#define AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_H

#include <stdint.h>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_ERR_OK 0
#define OXE_ERR_INVALPARAM 2
#define OXE_ERR_INVALCHANNELID 3
#define OXE_ERR_UNINITIALIZE 5
#define OXE_ERR_STATE 6
#define OXE_ERR_NOTSUPPORT 7
#define OXE_ERR_LOG 8
#define OXE_ERR_CAPTURE_START 9

#define OXE_PATH_LEN 260
#define OXE_DEVICE_NAME_LEN 32

// The init record. Only the fields `iParaNum` says are present are read.
typedef struct OXE_InitParams {
  int32_t iParaNum;                    // valid fields that follow; negative is refused
  char acCodecLibPath[OXE_PATH_LEN];   // ignored
  char acLogPath[OXE_PATH_LEN];        // iParaNum >= 2: engine log directory
  char acDeviceName[OXE_DEVICE_NAME_LEN];  // ignored
  char acHookPath[OXE_PATH_LEN];       // iParaNum >= 4: data-hook directory
  // Address function of the Opus glue (writes the address of its operation
  // table into its argument); never called, but iParaNum >= 6 is what
  // registers the built-in codecs.
  void (*pfnRegCodec)(void** table);
} OXE_InitParams;

typedef void (*OXE_NetateProcFunc)(void* user);

// Initialises the engine (or counts a repeated call on an initialised engine).
// `params` may be null. 0, or -1 with the last error set; a failure undoes
// what was built.
RTC_EXPORT int32_t OXE_Init(const OXE_InitParams* params);
// Balances one OXE_Init; the last one shuts the engine down and switches the
// engine log off. Always 0.
RTC_EXPORT int32_t OXE_Terminate(void);
// Creates a channel with the lowest free id 0..17 and starts the engine
// threads with the first one. 0 and the id, or -1 (0x1006 when all 18 are
// taken, 2 for a null out-pointer, 5 before OXE_Init).
RTC_EXPORT int32_t OXE_CreateChannel(uint32_t* piChannel);
// Deletes a channel; the last one stops the engine threads. 0, or -1 with 3
// for an id above 17 or an empty slot, 5 before OXE_Init.
RTC_EXPORT int32_t OXE_DeleteChannel(int32_t iChannel);
// Stores the procedure the engine calls with `user` after every successful
// render pull (a null procedure removes it). Always 0.
RTC_EXPORT int32_t OXE_RegisterNetateProc(void* user, OXE_NetateProcFunc proc);

// ============================================================ channels ====
// Entries on one channel (the media layer's audio up and down streams).
// Common shape as above; "3" is an invalid channel, "6" the channel is
// already (or not) in the asked state.

// Starts receiving: the jitter buffer is set up and packets given to
// OXE_PacketRecvEX are played once playout runs. 6 when already listening.
RTC_EXPORT int32_t OXE_StartListen(int32_t iChannel);
// 0 also when not listening.
RTC_EXPORT int32_t OXE_StopListen(int32_t iChannel);
// Switches the channel into the speaker mix and starts the playback device.
// 0 (with an error line of code 6) when already playing; -1 when the device
// fails to start (the channel stays switched on).
RTC_EXPORT int32_t OXE_StartPlayout(int32_t iChannel);
RTC_EXPORT int32_t OXE_StopPlayout(int32_t iChannel);
// Starts sending: capture starts for channels of data type 0 or 2 and every
// encoded packet goes to the channel's send callback on "VARN_UDPSend".
// Returns 9 (itself) when the capture device did not start.
RTC_EXPORT int32_t OXE_StartSend(int32_t iChannel);
RTC_EXPORT int32_t OXE_StopSend(int32_t iChannel);

// The send callback is registered with OXE_SetSendTransport (oxe_transport.h).
// A received packet record in the layout of OXE_Packet (`size` at least
// 4,248 bytes); `kind` 0 RTP, 1 RTCP. Only the first and every 250th failure
// writes an error line.
RTC_EXPORT int32_t OXE_PacketRecvEX(int32_t iChannel, const void* packet, uint32_t size,
                                    int32_t kind);
// Counts a packet the media layer received (before its own processing): 0, or
// -1 without engine or channel.
RTC_EXPORT int32_t OXE_NetworkPacketRecv(int32_t iChannel, int32_t kind);

RTC_EXPORT int32_t OXE_SetSendCodec(int32_t iChannel, OXE_CodecInst* codec,
                                    const OXE_EncoderMode* mode);
RTC_EXPORT int32_t OXE_GetCurrentSendCodec(int32_t iChannel, OXE_CodecInst* codec,
                                           OXE_EncoderMode* mode);
// "opus" takes 16000, 24000 or 48000 Hz; another rate is written back as
// 16000. Payload types of 128 and above are refused with 2.
RTC_EXPORT int32_t OXE_SetRecvPayloadType(int32_t iChannel, OXE_CodecInst* codec);
RTC_EXPORT int32_t OXE_SetRTPTimeStampFormat(int32_t iChannel, int32_t format);
RTC_EXPORT int32_t OXE_SetChannelParams(int32_t iChannel, const uint64_t* userId);
RTC_EXPORT int32_t OXE_GetChannelParams(int32_t iChannel, uint64_t* userId);
RTC_EXPORT int32_t OXE_SetChannelDataTypeOnly(int32_t iChannel, int32_t dataType);
RTC_EXPORT int32_t OXE_SetChannelDataType(int32_t iChannel, int32_t dataType);
// Gains 0 to 10.
RTC_EXPORT int32_t OXE_SetChannelOutputVolumeScale(int32_t iChannel, float fLevel);
RTC_EXPORT int32_t OXE_SetChannelInputVolumeScale(int32_t iChannel, float fLevel);
RTC_EXPORT int32_t OXE_GetChannelInputVolumeScale(int32_t iChannel, float* pfLevel);
RTC_EXPORT int32_t OXE_GetVQMResult(int32_t iChannel, int32_t delay, float* mos);

#define OXE_CHANNEL_STATISTICS_BYTES 512
typedef struct OXE_ChannelStatistics {
  uint32_t auiWords[OXE_CHANNEL_STATISTICS_BYTES / 4];
} OXE_ChannelStatistics;
// Word indices of the statistics record. The quality monitor's words (rates,
// levels, freezes, send-path timing) are listed with it (vqm/oxe_vqm.h); the
// stream and its jitter buffer fill these.
#define OXE_STAT_BUF_LEN 0          // current buffering delay, ms
#define OXE_STAT_ENC_RATE 1         // send bit rate, kbit/s (low 16 bits)
#define OXE_STAT_PACKET_TIME 2      // ms of audio per sent packet
#define OXE_STAT_PKT_LOSS 3         // lost packets (cumulative)
#define OXE_STAT_PKTS_DISCARDED 4   // packets the buffer dropped
#define OXE_STAT_LOSS_RATES 5       // byte 0 total loss, byte 1 cumulative loss, percent
#define OXE_STAT_JB_PKT_LOST 7      // lost packets
#define OXE_STAT_PLC_COUNT 81
#define OXE_STAT_TSM_COUNT 82
#define OXE_STAT_RECV_PKT_SIZE 83   // samples per received packet
#define OXE_STAT_JITTER_90 84       // 90 %, 95 % and 100 % points
#define OXE_STAT_JITTER_HIST 87     // nine counters
#define OXE_STAT_TS_JUMPS 98        // buffer restarts after a timestamp jump
#define OXE_STAT_SSRC_CHANGES 99    // buffer restarts for a new SSRC
#define OXE_STAT_BUF_MAX 107        // buffering delay: maximum, sum, samples
#define OXE_STAT_BUF_SUM 108
#define OXE_STAT_BUF_COUNT 109
#define OXE_STAT_PKT_CUR 110        // packets in the buffer: current, maximum
#define OXE_STAT_PKT_MAX 111
// Word index of the receive-pool high mark in the statistics record.
#define OXE_STAT_RECV_JB_MAX_PKT 112
#define OXE_STAT_JB_TARGET 124      // ms of buffering the depth algorithm aims at
#define OXE_STAT_JB_STRETCHED 125   // concealments that stretched the playout (late packets)
#define OXE_STAT_JB_TOO_LATE 126    // packets dropped for arriving after their playout time
RTC_EXPORT int32_t OXE_GetChannelStatistics(int32_t iChannel, OXE_ChannelStatistics* stats);
RTC_EXPORT int32_t OXE_EnableUpstreamSVC(int32_t iChannel, int32_t enable);

// ============================================================== devices ===
// Entries on the engine as a whole: the capture and render entries the
// device layer (or the application, in external mode) calls every 10 ms,
// routes, volumes, levels, processing switches, background music and data
// callbacks.

// A 10 ms frame of 16-bit mono at 8, 16, 44.1 or 48 kHz (exactly rate / 50
// bytes): 0, or -1.
RTC_EXPORT int32_t OXE_PutCaptureFrame(OXE_AudioFrame* frame);
// Fills `frame` (psData with 1,920 bytes of room, rate set to the device
// rate) with 10 ms to play: 0, 4105 or 4107, -1 for a bad frame.
RTC_EXPORT int32_t OXE_GetRenderFrame(OXE_AudioFrame* frame);
RTC_EXPORT int32_t OXE_External_Recording_SendData(const int16_t* data, int32_t sampleRate,
                                                   int64_t captureTimeMs, int32_t samples);
// Rebuilds the I/O unit with input enabled (once the microphone is allowed).
RTC_EXPORT int32_t OXE_StartCapture(void);

typedef struct OXE_AudioDeviceParams OXE_AudioDeviceParams;
// Returns the switch's code itself on failure.
RTC_EXPORT int32_t OXE_SetAudioDeviceParams(const OXE_AudioDeviceParams* params);

typedef struct OXE_PlayData OXE_PlayData;
typedef void (*OXE_PlayDataCallBackFunc)(const OXE_PlayData* data);
RTC_EXPORT int32_t OXE_RegPlayDataCallBack(int32_t type, OXE_PlayDataCallBackFunc callback,
                                           void* user);
RTC_EXPORT int32_t OXE_EnableMicCheck(int32_t enable);

// Routes 0 to 5.
RTC_EXPORT int32_t OXE_SetAudioRoute(int32_t route);
RTC_EXPORT int32_t OXE_SetAudioDefaultRoute(int32_t route);
RTC_EXPORT int32_t OXE_GetAudioRoute(int32_t* route);
RTC_EXPORT int32_t OXE_SetEnableAudioRouteManager(int32_t enable);
RTC_EXPORT int32_t OXE_SetRouteMode(int32_t mode);
RTC_EXPORT int32_t OXE_SetCategoryByOXE(int32_t on);
RTC_EXPORT int32_t OXE_SetDealInterruptByOXE(int32_t on);

// Level 0 to 100; the device gets level x 255 / 100.
RTC_EXPORT int32_t OXE_SetSpeakerVolume(int32_t level);
RTC_EXPORT int32_t OXE_SetMicVolumeScale(float level);
RTC_EXPORT int32_t OXE_GetMicVolumeScale(float* level);
RTC_EXPORT int32_t OXE_SetSpeakerVolumeScale(float level);
RTC_EXPORT int32_t OXE_GetSpeakerVolumeScale(float* level);
RTC_EXPORT int32_t OXE_GetInputLevel(int32_t* level);
RTC_EXPORT int32_t OXE_GetOutputLevel(int32_t* level);
typedef struct OXE_ClkBufStatistics OXE_ClkBufStatistics;
RTC_EXPORT int32_t OXE_GetRecAndPlayStats(OXE_ClkBufStatistics* stats);

RTC_EXPORT int32_t OXE_EnableEncoding(int32_t enable);
typedef struct OXE_UpVqeParam {
  int32_t iTnr;
  int32_t iHc;
} OXE_UpVqeParam;
RTC_EXPORT int32_t OXE_SetUpVqeStatus(int32_t status, const OXE_UpVqeParam* param);
RTC_EXPORT int32_t OXE_GetUpVqeStatus(uint8_t* enable, const OXE_UpVqeParam* param);
RTC_EXPORT int32_t OXE_SetDownVqeStatus(int32_t status, uint64_t anrAgc);
RTC_EXPORT int32_t OXE_GetdownVqeStatus(uint8_t* enable, uint32_t* pair);
RTC_EXPORT int32_t OXE_GetDownNRStatus(uint32_t* status);
RTC_EXPORT int32_t OXE_GetDownAGCStatus(void);
RTC_EXPORT int32_t OXE_SetVqeVersion(int32_t version);
RTC_EXPORT int32_t OXE_EnableVQM(int32_t direction, int32_t enable);
RTC_EXPORT int32_t OXE_SetTNRStatus(int32_t status);
RTC_EXPORT int32_t OXE_EnableHowlingCheck(int32_t direction, int32_t enable);
RTC_EXPORT int32_t OXE_EnableVoiceDetect(int32_t enable);
typedef struct OXE_VqeParamPath {
  int32_t iMode;      // 1 loads the file, anything else releases
  int32_t iDataType;
  char acPath[OXE_PATH_LEN];
} OXE_VqeParamPath;
RTC_EXPORT int32_t OXE_VqeSetParamPath(const OXE_VqeParamPath* param);

RTC_EXPORT int32_t OXE_Open_BGM_Share(void);
RTC_EXPORT int32_t OXE_Close_BGM_Share(void);
// 10 ms of 16-bit mono music at 16 or 48 kHz, exactly 2 x rate / 100 bytes.
RTC_EXPORT int32_t OXE_FeedAudioMixData(OXE_AudioFrame* frame);

typedef struct OXE_AudioDataFormat {
  int32_t iFrequency;
  int32_t iBitPerSample;
  int32_t iChannels;
} OXE_AudioDataFormat;
typedef struct OXE_AudioDataCallbackFrame OXE_AudioDataCallbackFrame;
typedef void (*OXE_AudioDataCallbackFunc)(const OXE_AudioDataCallbackFrame* frame);
// Position 0 processed capture frames, 1 raw capture frames.
RTC_EXPORT int32_t OXE_Register_AudioData_Callback(int32_t position,
                                                   const OXE_AudioDataFormat* format,
                                                   OXE_AudioDataCallbackFunc callback);
RTC_EXPORT int32_t OXE_UnRegister_AudioData_Callback(int32_t position);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_H
