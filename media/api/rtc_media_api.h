// The media layer's exported interface: what a meeting application calls to
// drive the layer, and the records it gets back through its event callback.
//
// Every function here has C linkage and is exported from librtcmedia; the
// header compiles as C and as C++. Records passed in by pointer belong to the
// caller and are read during the call only; records handed to the event
// callback live for the duration of the callback only. Results are media
// result codes (MEDIA_RESULT below); each function says which it answers, in
// particular what an unknown session id gives (-1, 1 or 0 by function). No
// function lets an exception out.
//
// A caller's order: MEDIA_SetMediaLog, MEDIA_Init, MEDIA_SetCallback,
// MEDIA_CreateSession, MEDIA_OpenStream per media kind (with the send
// function that carries the layer's outgoing packets), then MEDIA_RecvPacket
// for every received datagram; MEDIA_CloseStream, MEDIA_DeleteSession and
// MEDIA_Uninit end it. Record layouts are fixed for 64-bit targets (the
// static assertions below hold there).
//
// Closing: MEDIA_CloseStream, MEDIA_CloseCapture and MEDIA_DeleteSession
// take effect in their own call, on any thread, inside a callback or not:
// once one has returned, nothing of what it closed starts any more (no
// packet to the send function, no picture, payload or capture frame, no
// event about it; the audio data callbacks likewise), save the callback the
// caller is in and one another thread had already begun when the close was
// made, which runs to its end. The close's work (encoders, decoders, the
// camera) runs afterwards on the media thread, as before, and
// MEDIA_IsStreamClosed / MEDIA_IsCaptureClosed turn 1 once it has run and
// no callback of the closed object is running on any thread: from then on
// the application may free what those callbacks use. A session deleted
// without waiting for that is torn down once its last callback has
// returned; its callbacks use what the application gave them until then.
//
// Calling the layer from inside its callbacks (the event callback, the
// send function, the frame outputs, the payload hooks, the capture
// outputs): every MEDIA_ function may be called there and none waits for
// another thread's callback. Work that belongs to the layer's media thread
// (a close's work, a stop, an update, an open) is handed to it and runs
// once the callback has returned: the call answers 0 (or its usual code)
// at once. MEDIA_Uninit answers MEDIA_ERR_IN_CALLBACK there and changes
// nothing. The rule for the whole flat interface, with the video engine's
// and the data conference's callbacks: media/README.md ("Calling the layer
// from its callbacks"); there a wuj_conf_ function that hands a value back
// from "MAIN" answers 440000011 inside a callback on any other thread, and
// one that only changes something is posted to "MAIN".
//
// Requests and received packets: the work a request hands to a media
// thread (an open, update, close, a capture's change, a deletion, the
// shut-down) waits in that thread's queue beside the work received packets
// set off (a rate decision per receiver report, a key-frame request per FIR
// or picture loss, the rate a TMMBR asks for). However fast a peer sends,
// that work never takes a request's place: MEDIA_RecvPacket says how much
// of each queue it may use and what is shed. A request whose work a queue
// refuses all the same (the application's own requests have filled it)
// answers MEDIA_FAILURE, never 0: its work is not done, and the request may
// be made again once the queue has room.
#ifndef MEDIA_API_RTC_MEDIA_API_H
#define MEDIA_API_RTC_MEDIA_API_H

#include <stddef.h>
#include <stdint.h>

#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- results ----

// Media result codes. Functions typed uint32_t answer MEDIA_ERR_FAILED as
// 0xFFFFFFFF (all bits set).
enum MEDIA_RESULT {
  MEDIA_SUCCESS = 0,
  MEDIA_FAILURE = 1,          // failure (also a request whose work a media queue refused);
                              // for some functions also an unknown session
  MEDIA_ERR_NOT_INIT = 2,     // MEDIA_Init has not run
  MEDIA_ERR_NULL_PARAM = 3,   // a required pointer is null, or a value is invalid
  MEDIA_ERR_IN_CALLBACK = 4,  // called from inside one of the layer's deliveries, where it
                              // is refused (MEDIA_Uninit); nothing was changed
  MEDIA_ERR_FAILED = -1,      // failure; for some functions an unknown session
};

// ---- events ----

// Events the layer raises. The record's `param` and `data` are given per id.
enum MEDIA_EVENT_ID {
  MEDIA_EVENT_AUDIO_DOTDATA = 5,            // session id; AUDIO_DOTDATA_STATISTICS
  MEDIA_EVENT_AUDIO_QOS_DOTDATA = 6,        // session id; AUDIO_DOTDATA_STATISTICS
  MEDIA_EVENT_AUDIO_ALARM = 7,              // 0; MEDIA_ALARM_INFO
  MEDIA_EVENT_AUDIO_STREAM_NOTIFY = 9,      // 0; 16 bytes
  MEDIA_EVENT_AUDIO_UI_REPORT = 10,         // session id; AUDIO_DOTDATA_STATISTICS
  MEDIA_EVENT_AUDIO_ACTIVE_SPEAKER = 11,    // session id; report (296)
  MEDIA_EVENT_AUDIO_FILE_PLAY_END = 14,     // 0; play index (4)
  MEDIA_EVENT_AUDIO_HOWLING_UP = 15,        // 0; 4 bytes
  MEDIA_EVENT_AUDIO_HOWLING_DOWN = 16,      // 0; 4 bytes
  MEDIA_EVENT_AUDIO_STREAM_STATE = 17,      // 0; 16 bytes
  MEDIA_EVENT_AUDIO_FIRST_KEY_PACKET = 18,  // 0; 64-bit key (8)
  MEDIA_EVENT_AUDIO_VOICE_DETECTED = 19,    // 0; none
  MEDIA_EVENT_AUDIO_MIC_LEVEL = 20,         // 0; level (4)
  MEDIA_EVENT_AUDIO_SPEAKER_LEVEL = 21,     // 0; level (4)
  MEDIA_EVENT_AUDIO_DEVICE_API_ERROR = 23,  // 0; 276 bytes
  MEDIA_EVENT_AUDIO_ANOMALY = 26,           // 0; MEDIA_REPORT_INFO
  MEDIA_EVENT_AUDIO_UNPROTECT_FLAG = 30,    // unprotection result; none
  MEDIA_EVENT_AUDIO_VQE_MODEL = 32,         // 0; 12 bytes
  MEDIA_EVENT_AUDIO_OXE_ERRORS = 33,        // 0; kept engine-interface errors
  MEDIA_EVENT_AUDIO_NETATE_ERROR = 34,      // 0; MEDIA_REPORT_INFO
  MEDIA_EVENT_AUDIO_MIC_RECORD_ERROR = 35,  // 0; 8 bytes
  MEDIA_EVENT_AUDIO_VAD = 36,               // voice-activity flag; none
  MEDIA_EVENT_AUDIO_FILE_PLAY_START = 38,   // 0; start result (4)
  MEDIA_EVENT_VIDEO_DECODE_SIZE = 1000,
  MEDIA_EVENT_VIDEO_UP_LAYERS = 1001,
  MEDIA_EVENT_VIDEO_STRATEGY_KIND7 = 1004,
  MEDIA_EVENT_VIDEO_ALARM = 1005,           // session id or 0; MEDIA_ALARM_INFO
  MEDIA_EVENT_VIDEO_CAPTURE_TYPE = 1007,
  MEDIA_EVENT_VIDEO_STATISTICS = 1009,
  MEDIA_EVENT_VIDEO_TMMBR_EFFECTIVE = 1010,
  MEDIA_EVENT_VIDEO_LOCAL_TMMBR = 1011,
  // Session id; three words: 1 opened, 0 closed, or 3 failed with the
  // reason second (2 the open failed, 111 the camera is busy, 4 the close
  // failed). An open answered 0 may fail here (no camera, every capture
  // channel of the engine taken): its record's bNeedCallback asks for it.
  MEDIA_EVENT_VIDEO_CAPTURE_STATE = 1012,
  MEDIA_EVENT_VIDEO_STREAM_ID_CHANGED = 1013,
  MEDIA_EVENT_VIDEO_RENDER_SIZE = 1014,
  MEDIA_EVENT_VIDEO_RENDER_START = 1015,
  MEDIA_EVENT_VIDEO_HW_ENCODE = 1016,
  MEDIA_EVENT_VIDEO_HW_DECODE = 1017,
  MEDIA_EVENT_VIDEO_ENGINE_MSG = 1019,
  MEDIA_EVENT_VIDEO_ERROR_CODE = 1020,
  MEDIA_EVENT_VIDEO_RECV_STREAMS_UPDATED = 1021,  // null data; length is a flag
  MEDIA_EVENT_VIDEO_BG_RESULT = 1022,
  MEDIA_EVENT_VIDEO_BG_RESULT_RECORD = 1024,
  MEDIA_EVENT_VIDEO_ABILITY_MASK = 1025,
  MEDIA_EVENT_VIDEO_REPORT = 1026,          // 0; MEDIA_REPORT_INFO
  MEDIA_EVENT_SRTP_CHECK_FAILED = 1027,
  MEDIA_EVENT_DATA_SOCKET = 1028,
  MEDIA_EVENT_VIDEO_ENCODER_CREATED = 1029,
  MEDIA_EVENT_VIDEO_OXE_ERRORS = 1030,      // 0; kept engine-interface errors
  MEDIA_EVENT_VIDEO_TIME_TAKEN = 1031,      // 0; TimeTakenReport (2,328)
  MEDIA_EVENT_VIDEO_ENGINE_MSG_415 = 1033,
  MEDIA_EVENT_VIDEO_ENCODER_NO_CAPTURE = 1034,
  MEDIA_EVENT_VIDEO_FIRST_CAMERA_FRAME = 1035,
  MEDIA_EVENT_DATA_DECODER_DOTDATA = 1500,
  MEDIA_EVENT_AUX_ALARM = 1501,             // session id or 0; MEDIA_ALARM_INFO
  MEDIA_EVENT_DATA_UI_STATISTICS = 1504,
  MEDIA_EVENT_DATA_DOTDATA = 1505,
  MEDIA_EVENT_AUX_NOTIFY = 1801,            // 0; MEDIA_AUX_EVENT_INFO
};

// Ids from this value on are never delivered.
#define MEDIA_EVENT_ID_LIMIT 2000u

// One event as the callback sees it.
typedef struct tagMEDIA_EVENT {
  uint32_t eventId;
  uint32_t param;   // per-event value (session id, error code, flag)
  void* data;       // the event's payload, or null
  uint32_t length;  // payload bytes (event 1021: a flag)
} MEDIA_EVENT;

// The application's event callback. It runs synchronously on whichever
// thread raised the event, possibly on several threads at once; the record
// and its payload are valid during the call only.
//
// Inside it any MEDIA_ function may be called (on camera unplugged, event
// 1012 with kind 3: MEDIA_CloseCapture, MEDIA_CloseStream, even
// MEDIA_DeleteSession of the session); none waits for another thread's
// callback, and each answers 0 or the code it answers outside a callback,
// except MEDIA_Uninit: MEDIA_ERR_IN_CALLBACK, nothing changed. A close
// takes effect at once (see "Closing" at the top): no event about the
// closed capture or stream starts after it returned, save one already
// being raised on another thread, and the answer of a MEDIA_CloseCapture
// with flag 1 (event 1012, kind 0), which comes once the close has run. A
// camera's failure notices stop once every capture on it was closed. The
// close's work, a stop or an update made inside runs on the media thread
// once the callback has returned (for an event raised on the media thread,
// once the work that raised it is done); MEDIA_IsCaptureClosed /
// MEDIA_IsStreamClosed answer 1 when it has run and nothing of the closed
// object runs any more. A session deleted inside is gone for every lookup
// at once, delivers nothing more, and is destroyed on the media thread
// afterwards.
//
// The threads of the audio events (ids below 1000). The system keeps 15
// characters of a thread's name, so a debugger or pthread_getname_np shows
// "RTCA-RecvPktProc" as "RTCA-RecvPktPro" and the timer wheel's
// "Timer_DoThreadFunc" as "Timer_DoThreadF":
// - "rtc_m_a", the audio queue's thread, in the work of a request or of the
//   once-a-second statistics tick: 5, 6 and 10 (the reports), 17 (a
//   stream's state at its close), 32 (the noise model of a caps change),
//   34 (the network adaptation refused a stream's open or update), 38 (a
//   file's playback started), and 7 for a stream that failed to start.
// - "VARN_Process", the engine's processing of what the microphone gives:
//   36 (voice activity of the encoded frames), 19 (voice detected), 15
//   (howling), 26 (the engine's reports, its howling report among them),
//   and 23 for the capture (stalled, running again).
// - "VARN_UDPSend", which carries the audio packets to the send function:
//   9 (the send stream's first packet left).
// - "audio io", the device's thread, in the render pull: 18 (the first
//   decoded packet of a sender) and 14 (a file's playback ended).
// - "RTCA-RecvPktProc", the session's receive thread, as the engine takes
//   the received packets in: 23 for the playout (running again).
// - "Timer_DoThreadF", the process timer wheel: 20 and 21 (the level
//   timers).
// Besides those six: 11 on the session's "RTCA-MaxSpokeMan", 30 on the
// application's thread inside MEDIA_RecvPacket, 33 where the audio object
// ends (the thread whose call or message let go of it last), 7 for the
// engine's key log lines on the engine thread that writes them, and 26 for
// a volume-scale report inside the application's call that changed it.
// This platform's engine never raises 16 and 35.
// On each of them the rule above holds: any MEDIA_ function may be called
// and none waits; the audio queue's work asked for there (a close, an
// update, an interruption) runs once the event has returned, on "rtc_m_a"
// once the work that raised it is done. "audio io", "VARN_Process" and
// "VARN_UDPSend" run the sound in real time: return quickly and hand long
// work to a thread of the application's.
typedef void (*MEDIA_EVENT_CALLBACK)(uintptr_t userValue, const MEDIA_EVENT* event);

// Alarm of a device or engine (events 7, 1005 and 1501).
typedef struct tagMEDIA_ALARM_INFO {
  uint32_t alarmType;
  uint32_t reserved;    // 0
  int32_t errorCode;
  char key[32];         // NUL-terminated, e.g. "audio_mic_record"
  char info[512];       // NUL-terminated text, e.g. "%s err:%d"
} MEDIA_ALARM_INFO;

// Keyed text report (events 26, 34 and 1026).
typedef struct tagMEDIA_REPORT_INFO {
  char key[32];         // e.g. "netate_error"
  char info[5120];
} MEDIA_REPORT_INFO;

// Data-conference and auxiliary notification (event 1801). A non-null
// payload block is allocated by the data-conference side for each event.
typedef struct tagMEDIA_AUX_EVENT_INFO {
  uint32_t auxEventType;
  uint32_t value;
  uint32_t value2;
  void* payload;
  uint32_t payloadLength;
} MEDIA_AUX_EVENT_INFO;

#ifdef __cplusplus
static_assert(sizeof(MEDIA_ALARM_INFO) == 556, "the alarm record is 556 bytes");
static_assert(sizeof(MEDIA_REPORT_INFO) == 5152, "the report record is 5,152 bytes");
static_assert(sizeof(void*) != 8 || sizeof(MEDIA_AUX_EVENT_INFO) == 32,
              "the auxiliary event record is 32 bytes on 64-bit targets");
#endif

// ---- audio statistics (events 5, 6 and 10) ----

#define MEDIA_AUDIO_STATS_MAX_RECV_STREAMS 17

// One receive stream's figures in the audio statistics (256 bytes).
// "Period" figures cover the report's period; the others are cumulative or
// current. Levels are the engine's speech and noise levels.
typedef struct tagAUDIO_DOWN_STREAM_STATISTICS {
  uint32_t Ssrc;
  uint8_t aucPad0[4];
  uint64_t streamUuid;          // the sending user's number
  uint32_t DstRcvVEL;           // voice energy level received
  int32_t DstRcvNEL;            // noise energy level received
  int32_t RcvSpeech[5];
  int32_t RcvNoise[5];
  uint32_t DstAudioBitRate;     // kbit/s over the period
  uint32_t RTT;                 // ms
  uint32_t Jitter;              // ms, the network adaptation's interarrival jitter
  uint32_t DstBytesReceived;
  uint32_t SampleRate;
  uint32_t Channels;
  uint32_t CodecType;
  uint32_t PktRecd;
  uint32_t CumulativeLost;      // packets the jitter buffer counted lost
  uint32_t PktLoss;             // of those, in the period
  uint32_t MaxContLostPkts;
  float Mos;                    // the engine's estimate, 1 to 5 (0 before any packet)
  uint32_t SrtpUnpackErrCnt;
  uint32_t RenderErrCnt;
  uint32_t BufferLength;        // ms the last packet played had waited since it arrived
  uint32_t BufferMaxLength;     // its period maximum
  uint32_t BufferLengthSum;
  uint32_t BufferSampleCount;
  uint32_t BufferMeanLength;    // its period mean
  uint32_t NetAteMaxDelay;      // ms held by the network adaptation's reorder buffer
  uint32_t NetAteCurDelay;
  uint32_t JbPktMaxNumDelay;    // packets in the jitter buffer: period maximum
  uint32_t JbPktCurNumDelay;    // and current
  uint32_t PktRecvMaxInterval;  // ms between received packets: period maximum
  uint32_t PktRecvMeanInterval;
  uint32_t RecPktCnt;
  int32_t ChannelId;
  uint32_t Activity;
  uint32_t DstIncBytes;
  uint32_t RecvRednRate;        // redundancy depth of the received stream
  // The jitter buffer. The delays are those of the last packet played.
  uint32_t JbCurrentDelay;      // ms the packet waited from its arrival until it played
  uint32_t JbTargetDelay;       // ms of waiting the buffer's depth algorithm aims at
  uint32_t ConcealedFrames;     // packets the decoder concealed (cumulative)
  uint32_t StretchedFrames;     // of those, stand-ins for a packet that came late and
                                // played after them: the playout stretched (cumulative)
  uint32_t ShrunkFrames;        // 20 ms blocks played shorter to bring the delay down
  uint32_t LatePackets;         // dropped for arriving after their playout time
  uint32_t JbDroppedPackets;    // dropped by the buffer: late, repeated or beyond its span
  uint16_t EngineFigure16;
  uint16_t ParseErrors;
  uint32_t BurstLostPkts;
  uint32_t Bursts;
  uint32_t BurstDensity;
  uint8_t EngineByte;
  uint8_t NetLoss;              // percent
  uint8_t DstAudioRealLostRate; // percent, after redundancy
  uint8_t MeanRtpLoss;          // percent
  uint32_t FreezeTime;
  uint32_t FreezeLossTime;
  uint32_t FreezeLongLossTime;
  uint32_t PlayTotalTime;
  float DownAfterDecod;
  uint8_t aucPad1[4];
} AUDIO_DOWN_STREAM_STATISTICS;

// The audio statistics of one session, the payload of events 5, 6 and 10
// (4,808 bytes, little-endian; `param` is the session id). The send stream's
// part is zero unless ECount is 1; Down holds DownCount receive streams.
typedef struct tagAUDIO_DOTDATA_STATISTICS {
  uint8_t AUDIO_CAP_PLAY_STATISTICS[88];
  uint32_t SrcCapVEL;
  int32_t SrcCapNEL;
  float SrcMicVolumeScale;
  uint8_t MicVolume;
  uint8_t aucPad0[3];
  uint32_t MicRecoderErrNum;
  int32_t MicSpeech[5];
  int32_t MicNoise[5];
  uint32_t DstDownVEL;
  int32_t DstDownNEL;
  uint8_t SpeakerVolume;
  uint8_t aucPad1[3];
  float SpeakerVolumeScale;
  uint32_t SpeakerPlayErrNum;
  int32_t DownSpeech[5];
  int32_t DownNoise[5];
  uint32_t UpBitRateTotal;      // kbit/s
  uint32_t ECount;              // 1 when the session sends
  uint32_t Ssrc;
  uint8_t aucPad2[4];
  uint64_t streamUuid;
  float SrcChanInputVolumeSacle;
  uint32_t SrcSndVEL;
  int32_t SrcSndNEL;
  int32_t SendSpeech[5];
  int32_t SendNoise[5];
  uint32_t SrcAudioBitRate;     // kbit/s over the period
  uint32_t RTT;
  uint32_t Jitter;
  uint32_t SrcAudioBytesCount;
  uint8_t SrcLossFormRtcp;      // percent
  uint8_t aucPad3[3];
  uint32_t SampleRate;
  uint32_t CodecSampleRate;
  uint32_t Channels;
  uint32_t CodecType;
  uint32_t PktSnd;
  uint32_t PktRate;
  uint16_t RednRate;
  uint8_t aucPad4[2];
  int32_t ChannelId;
  uint32_t Activity;
  uint32_t SrcIncBytes;
  uint8_t aucZero[8];
  uint8_t aucPad5[8];
  uint32_t UpCaptureCnt;
  uint32_t UpVqeMaxDelay;
  uint32_t UpVqeMeanDelay;
  uint32_t UpVqeDelaySum;
  uint32_t UpCaptureMaxInterval;
  uint32_t UpCaptureMeanInterval;
  uint32_t PreSendMaxDelay;
  uint32_t PreSendDelaySum;
  uint32_t PreSendMeanDelay;
  uint32_t UpEncSendPktCnt;
  uint32_t UpEncSendMaxDelay;
  uint32_t UpEncSendDelaySum;
  uint32_t UpEncSendMeanDelay;
  float UpMosBeforeVqe;
  float UpMosAfterVqe;
  uint32_t UpCaptureMaxJitter;
  uint32_t UpCaptureMeanJitter;
  uint8_t aucPad6[4];
  uint32_t Capability;
  uint8_t aucPad7[4];
  uint32_t DownBitRateTotal;    // kbit/s
  uint32_t DownCount;           // receive streams in Down, 0 to 17
  AUDIO_DOWN_STREAM_STATISTICS Down[MEDIA_AUDIO_STATS_MAX_RECV_STREAMS];
  uint32_t Capability2;
  uint8_t aucPad8[4];
} AUDIO_DOTDATA_STATISTICS;

#ifdef __cplusplus
static_assert(sizeof(AUDIO_DOWN_STREAM_STATISTICS) == 256, "a receive-stream entry is 256 bytes");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, DstAudioBitRate) == 64, "bit rate at 64");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, Mos) == 108, "Mos at 108");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, ChannelId) == 168, "ChannelId at 168");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, JbCurrentDelay) == 184, "jitter buffer at 184");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, ParseErrors) == 214, "parse errors at 214");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, DstAudioRealLostRate) == 230, "loss at 230");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, DownAfterDecod) == 248, "DownAfterDecod at 248");
static_assert(sizeof(AUDIO_DOTDATA_STATISTICS) == 4808, "the statistics record is 4,808 bytes");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, SrcCapVEL) == 88, "SrcCapVEL at 88");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, SpeakerVolume) == 156, "SpeakerVolume at 156");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, UpBitRateTotal) == 208, "up total at 208");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, streamUuid) == 224, "streamUuid at 224");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, SrcAudioBitRate) == 284, "bit rate at 284");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, SampleRate) == 304, "SampleRate at 304");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, ChannelId) == 332, "ChannelId at 332");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, UpCaptureCnt) == 360, "UpCaptureCnt at 360");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, UpCaptureMeanJitter) == 424, "jitter at 424");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, Capability) == 432, "capability at 432");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, DownBitRateTotal) == 440, "down total at 440");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, Down) == 448, "entries at 448");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, Capability2) == 4800, "capability again at 4800");
#endif

// Registers the event callback and the value passed back as its first
// argument; null stops delivery. May be called before MEDIA_Init. Any thread,
// but register before creating sessions and do not change it while events
// may flow. Always 0.
RTC_EXPORT int32_t MEDIA_SetCallback(MEDIA_EVENT_CALLBACK callback, uintptr_t userValue);

// ---- media logs ----

typedef struct tagMEDIA_LOG_PARAMS {
  char logPath[256];        // log directory (pathKind 0), at most 227 characters
  uint32_t audioLogLevel;   // kept for the audio engine's initialisation
  uint32_t audioLogSizeKB;
  int8_t audioLogMode;
  uint32_t videoLogLevel;   // kept for the video engine's loading
  uint32_t videoLogSizeMB;
  uint32_t logEnable;       // non-zero: apply the record
  uint8_t pathKind;         // 0: logPath; 1: pathPointer
  const char* pathPointer;  // directory text when pathKind is 1
  uint8_t logLevel;         // 0..3 (other values mean 0)
  uint32_t logSizeMB;       // size limit of "qel_media" in MB
} MEDIA_LOG_PARAMS;

// Opens the media logs in the record's directory (first call) or moves them
// there and sets the level (later calls). 3 for a null record or, with
// logEnable set, a logPath of 228 characters or more (pathKind 0) or a null
// pathPointer (pathKind 1); else the result of applying the record (0, or -1
// when "qel_media" could not be opened). Application thread.
RTC_EXPORT int32_t MEDIA_SetMediaLog(const MEDIA_LOG_PARAMS* params);

// ---- process-wide video switches (read when streams open) ----

RTC_EXPORT int32_t MEDIA_SetEnableEncodedStream(uint32_t enable);
RTC_EXPORT int32_t MEDIA_SetHardCodecForced(uint32_t isForced);
RTC_EXPORT int32_t MEDIA_SetH265Disabled(uint32_t isDisabled);
// Mode 0 selects the default resolution mode; any other mode leaves it.
RTC_EXPORT int32_t MEDIA_SetVideoResolutionMode(uint32_t mode);
RTC_EXPORT int32_t MEDIA_SetKeyFrameInterval(uint32_t keyFrameInterval);
RTC_EXPORT int32_t MEDIA_SetSupportHdSvc(uint32_t isSupport);
RTC_EXPORT int32_t MEDIA_SetEnableFHD(uint32_t enable);
RTC_EXPORT int32_t MEDIA_SetKorvixCodeTableType(uint32_t type);
// Non-zero closes the "qel_io" log, zero (re)opens it. Always 0.
RTC_EXPORT int32_t Media_SetEnableCHRParam(uint32_t enable);
// The still image sent while the camera is muted; the video side's result.
RTC_EXPORT int32_t Media_EnableVideoMuteForceImage(uint32_t enable);
// H.264 hardware coding on or off; the video side's result.
RTC_EXPORT int32_t Media_EnableVideoH264HW(uint32_t enable);

// ---- active speakers (event 11) ----

#define MEDIA_MAX_SPOKESMAN_USERS 18

typedef struct tagMEDIA_SPOKESMAN_ENTRY {
  uint64_t userNo;  // user number of the RTP header extension
  uint8_t energy;   // 0 (silent) to 100 (loudest)
  uint32_t ssrc;    // SSRC of the user's last packet in the batch
} MEDIA_SPOKESMAN_ENTRY;

// One report per period: the users heard in the latest batch of ten
// received packets, in ascending user number; entries past userCount are 0.
typedef struct tagMEDIA_SPOKESMAN_REPORT {
  uint8_t totalEnergy;  // sum of the entries' energies, modulo 256
  uint8_t userCount;    // at most MEDIA_MAX_SPOKESMAN_USERS
  MEDIA_SPOKESMAN_ENTRY entries[MEDIA_MAX_SPOKESMAN_USERS];
} MEDIA_SPOKESMAN_REPORT;

// ---- start-up ----

// The record of MEDIA_Init; bytes past acAppVersion are not interpreted.
typedef struct tagMEDIA_INIT_PARAMS {
  uint32_t bAudioEnable;  // non-zero: initialise the audio engine
  uint32_t bVideoEnable;  // non-zero: load the video engine
  char acDeviceName[32];  // NUL-terminated; 31 or more characters reach the engine empty
  char acAppVersion[32];  // NUL-terminated, handed to the video engine
  uint8_t aucReserved[632];
} MEDIA_INIT_PARAMS;

// Starts the layer once: audio engine, video engine, SRTP library, the media
// queues "rtc_m_a" and "rtc_m_v", the engine's render hook. 3 for a null
// record; 0 when already initialised ("Leave.Already initialized") or
// started; 1 when the SRTP library failed to start ("MEDIA_Init fail": the
// layer still counts as initialised). A video engine that did not load is
// only logged: MEDIA_GetVideoState tells. Application control thread, never
// concurrently with MEDIA_Uninit.
// With glibc, the process's first start fixes the allocator's mapping and
// trimming bounds at their initial 128 KiB (mallopt), unless the
// environment sets them (MALLOC_MMAP_THRESHOLD_ and its kin, or
// GLIBC_TUNABLES): left to move, they rise with the first call's freed
// buffers, and every later call leaves most of what it used resident.
//
// The layer owns the data-conference library's life (dataconf/apiproxy/
// wuj_conf_api.h): MEDIA_Init starts it (wuj_conf_init, with the layer's
// log settings), so an application's own wuj_conf_init afterwards answers
// 440000002 (and replaces the configuration and logs); MEDIA_Uninit stops
// it (wuj_conf_uninit), releasing every conference not yet released, also
// those the application made itself; and the layer restarts it (uninit,
// then init, which releases the conferences likewise) when a join's
// session cannot be ended or its heartbeat finds the conference's thread
// stuck. An application that uses the wuj_conf_ functions beside the layer
// makes its conferences after MEDIA_Init, releases them before
// MEDIA_Uninit, and treats 440000002 as "the library is (re)starting or
// stopped".
RTC_EXPORT uint32_t MEDIA_Init(const MEDIA_INIT_PARAMS* pstMediaInit);
// Takes the layer down in the opposite order. 0, 0xFFFFFFFF when not
// initialised, or the failing step's result (the layer then counts as not
// initialised all the same). A full media queue does not stop it: its
// last message is never refused. Also stops the data-conference library
// (see MEDIA_Init). Sessions that were not deleted stay, their streams and
// captures stopped as by their closes: nothing of them starts once it
// returned (save one delivery another thread had already been let
// through); a stream or capture opened after the next MEDIA_Init delivers
// again, one opened while the shutdown runs stays stopped until then. From
// inside any callback of the layer (its own, the video engine's or the
// data conference's) it answers MEDIA_ERR_IN_CALLBACK (4) at once,
// whatever the state, and changes nothing: shutting down waits for every
// thread of the layer, the callback's own included.
RTC_EXPORT uint32_t MEDIA_Uninit(void);

// Whether the video engine is there (MEDIA_GetVideoState).
typedef struct tagMEDIA_VIDEO_STATE {
  uint32_t bInitialized;  // MEDIA_Init has run (and MEDIA_Uninit not since)
  uint32_t bRequested;    // the last MEDIA_Init asked for video (bVideoEnable)
  uint32_t bLoaded;       // the video engine is loaded now
  int32_t iLoadResult;    // the last load's result: 0, or the engine's failure
  uint32_t auiReserved[4];
} MEDIA_VIDEO_STATE;
// Fills the record, synchronously: a caller learns before opening video
// streams whether they can run. 0; 1 for a null record. Any thread.
RTC_EXPORT int32_t MEDIA_GetVideoState(MEDIA_VIDEO_STATE* pstState);

// ---- sessions ----

// Creates a session of type 1 (with transport connections) and writes its
// id (1, 2, ...; ids still in use are skipped after the wrap). 0; 1 when the
// session could not be made; 2 not initialised; 3 null out argument.
RTC_EXPORT uint32_t MEDIA_CreateSession(uint32_t* puiSessionId);
// The same with the given type (0: no transport connections).
RTC_EXPORT uint32_t MEDIA_CreateSessionByType(uint32_t* puiSessionId, uint32_t uiSessionType);
// Removes the session from the registry: from the return on nothing of
// the session reaches the application any more (save the callback the
// caller is in and one another thread had already begun). It is destroyed
// when the last call working on it returns, on that call's thread, or,
// when that call is inside a callback of the layer, on the media thread
// afterwards; its teardown first waits for the callbacks still running on
// other threads (never from inside a callback). The teardown closes what
// the application left open (its streams, the capture, the local render and
// the audio), so a deletion alone is enough; a close made right before
// still runs first (it keeps the session until it has). To free what its
// callbacks use while the session lives on, wait for MEDIA_IsStreamClosed /
// MEDIA_IsCaptureClosed after the close. Once the
// session is torn down the allocator's free pages go back to the system
// (malloc_trim, a few milliseconds). 0 (also for an unknown id); 2 not
// initialised.
RTC_EXPORT uint32_t MEDIA_DeleteSession(uint32_t uiSessionId);

// ---- packets ----

// Packet kinds exchanged with the application in both directions.
typedef enum {
  MEDIA_PACKET_AUDIO_RTP = 0,
  MEDIA_PACKET_AUDIO_RTCP = 1,
  MEDIA_PACKET_VIDEO_RTP = 2,
  MEDIA_PACKET_VIDEO_RTCP = 3,
  MEDIA_PACKET_AUX_RTP = 4,
  MEDIA_PACKET_AUX_RTCP = 5,
  MEDIA_PACKET_DATA = 6,
  MEDIA_PACKET_AUDIO_KEEPALIVE = 7,
  MEDIA_PACKET_VIDEO_KEEPALIVE = 8,
  MEDIA_PACKET_AUX_KEEPALIVE = 9,
  MEDIA_PACKET_DATA_KEEPALIVE = 10,
  MEDIA_PACKET_AUDIO_MUTED_SSRCS = 11,  // received only
} MEDIA_PACKET_TYPE;

// Hands one received datagram of `uiPktType` to the session. The bytes are
// read during the call only. 0 when the session exists, whatever became of
// the packet; 0xFFFFFFFF for an unknown session. Any application thread,
// also several at once; no allocation after the session's first packets
// (video RTCP makes its buffers with its first report), except that a
// screen-share TMMBR goes to the video thread in a message. It does not wait
// for a receive track's open: a video RTCP report that arrives while the
// video thread holds its stream tables is kept, with the reports after it,
// and they are routed in arrival order once the tables are free. The
// session may answer a report within the call (the TMMBN for a received
// TMMBR goes to the send function on the caller's thread): the send
// function must not wait for anything the caller holds around this call.
//
// A flood of received packets (a faulty or hostile peer, or this device too
// slow for what it is sent) never crowds out the application's requests.
// Each media queue ("rtc_m_a", "rtc_m_v", and the data-conference and
// screen-share sessions' "media_dataconf_queue" and "media_auxconf_queue")
// holds 1,024 messages. What only counts by its latest value is coalesced:
// one message of each kind waits per stream and carries out the latest
// (the strategy's rates for the up streams and the receive tracks, the
// network layer's bit-rate notice per up stream, the rate a shared
// screen's or a data-conference session's TMMBR asks for, that session's
// bit-rate notices and its key-frame requests), so a flood adds one
// message per kind, not one per report, and such a message is never shed.
// The rest of the work that received packets and the layer's own ticks
// set off may fill 512 of the messages; beyond that it is shed, and it
// comes again (a statistics tick, a TMMBR resend, a key-frame reissue).
// The application's requests may fill the whole queue, and the shut-down's
// last message is never refused. Every received TMMBR is still answered at
// once, and video RTCP waiting for a receive track's open keeps 32 reports
// and drops (and counts) the rest.
RTC_EXPORT uint32_t MEDIA_RecvPacket(uint32_t uiSessionId, uint32_t uiPktType,
                                     const uint8_t* pucData, uint32_t uiLen);

// The application's send function: (session id, MEDIA_PACKET_TYPE, bytes,
// length). Must not block for long; the bytes are valid during the call
// only. Its result is not examined.
//
// It is called from several threads, for one session at the same time as
// for another, and for one session from several threads at once, even for
// one packet kind: audio RTP and RTCP from the network adaptation's send
// thread ("VARN_UDPSend"), audio RTCP also from the audio receive thread
// ("RTCA-RecvPktProc"); video RTP and the sender's RTCP from the send
// connection's process thread ("TroxSendConnect"), the receiver's RTCP
// (reports, NACK) from the receive connection's ("TroxRecvConnect"), TMMBR
// from the video thread ("rtc_m_v") and TMMBN from the application's own
// thread inside MEDIA_RecvPacket; empty packets and keep-alives of every
// kind from the session's "RTC-EmptyPkt" thread, STUN keep-alives also
// from the caller of MEDIA_SendKeepAlive; the screen share and data conference
// from their own threads. A send function that keeps state (a socket, a
// queue, counters) must make it safe for concurrent calls.
//
// Inside it any MEDIA_ function may be called, as from the event callback
// (see there): a close of the stream or the session returns 0 at once and
// takes effect at once: no packet of the closed stream is handed over
// after it returned, on any thread, save one another thread had already
// begun handing over; its work runs once the send function has returned,
// and MEDIA_IsStreamClosed answers 1 once that packet, too, has returned.
// MEDIA_Uninit answers MEDIA_ERR_IN_CALLBACK.
typedef long (*MEDIA_SEND_PACKET_FUNC)(uint32_t uiSessionId, uint32_t uiPktType,
                                       const uint8_t* pucData, uint32_t uiLen);

// ---- streams ----

enum MEDIA_TYPE_E {
  MEDIA_TYPE_AUDIO = 0,
  MEDIA_TYPE_VIDEO = 1,
  MEDIA_TYPE_AUX = 2,   // screen share
  MEDIA_TYPE_DATA = 3,  // data conference
};

typedef enum {
  MEDIA_STREAM_DIR_SEND = 0,
  MEDIA_STREAM_DIR_RECV = 1,
} MEDIA_STREAM_DIR_E;

// SRTP crypto suites (RFC 4568 names).
enum MEDIA_SRTP_SUITE {
  MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80 = 1,
  MEDIA_SRTP_AES_CM_128_HMAC_SHA1_32 = 2,
};

// SRTP keys of one direction.
typedef struct tagMEDIA_SRTP_DIR_PARAMS {
  int32_t iCryptoSuiteType;  // MEDIA_SRTP_SUITE
  uint8_t acSrtpKey[64];     // master key followed by master salt
  uint32_t ulSrtpKeyLen;     // bytes of acSrtpKey in use
  uint32_t uiWindowSize;     // replay window (0: the library's default)
  uint8_t ucFlag;
  uint8_t aucReserved[3];
} MEDIA_SRTP_DIR_PARAMS;

typedef struct tagMEDIA_SRTP_PARAMS {
  MEDIA_SRTP_DIR_PARAMS stSend;
  MEDIA_SRTP_DIR_PARAMS stRecv;
  uint32_t uiReserved;  // passed on unchanged
} MEDIA_SRTP_PARAMS;

// Audio codec entry of the stream parameters.
typedef struct tagMEDIA_AUDIO_CODEC_ENTRY {
  uint32_t enProtocolType;  // codec type; 14 Opus, 12 selects stCodecExtParams
  uint32_t uiPayloadType;
  uint32_t uiPacketTime;  // ms; 0 means 20
  uint32_t uiSampleRateKHz;
  uint32_t uiSecondRateKHz;
} MEDIA_AUDIO_CODEC_ENTRY;

typedef struct tagMEDIA_AUDIO_CODEC_PARAMS {
  MEDIA_AUDIO_CODEC_ENTRY stCodec;
  uint32_t uiCodecValue;  // a further codec value for the audio coder
  uint32_t uiLocalSsrc;   // the SSRC the audio empty packets carry
  uint8_t aucUnused[60];
} MEDIA_AUDIO_CODEC_PARAMS;

typedef struct tagMEDIA_VIDEO_CODEC_ENTRY {
  uint32_t uiProtocolType;
  uint16_t usPayloadType;
  uint8_t aucUnused[14];
} MEDIA_VIDEO_CODEC_ENTRY;

typedef struct tagMEDIA_VIDEO_CODEC_PARAMS {
  MEDIA_VIDEO_CODEC_ENTRY astSendCodec[2];
  uint16_t usSendCodecNum;  // at most 2
  uint16_t usPad1;
  MEDIA_VIDEO_CODEC_ENTRY astRecvCodec[2];
  uint16_t usRecvCodecNum;  // at most 2
  uint16_t usPad2;
} MEDIA_VIDEO_CODEC_PARAMS;

// Jitter-buffer parameters of the audio receive streams.
typedef struct tagMEDIA_JB_PARAMS {
  uint32_t auiValue[3];
} MEDIA_JB_PARAMS;

// The record of MEDIA_OpenStream, as signalling negotiated it (800 bytes).
typedef struct tagMEDIA_STREAM_PARAMS {
  uint32_t enMediaType;  // MEDIA_TYPE_E
  uint32_t bSrtpEnable;  // non-zero: protect with stSrtpParams
  uint32_t uiBandwidth;  // audio: codec bit rate; video: encode bandwidth
  uint32_t uiPad0;
  MEDIA_SEND_PACKET_FUNC pfnSendPacket;
  MEDIA_SRTP_PARAMS stSrtpParams;
  union {
    MEDIA_AUDIO_CODEC_PARAMS stAudio;
    MEDIA_VIDEO_CODEC_PARAMS stVideo;
  } unCodec;
  uint32_t uiStrategyFlag;
  uint32_t uiBweBandwidth;
  uint32_t uiSendSsrcStart;
  uint32_t uiSendSsrcEnd;
  uint32_t uiAntiLossType;
  uint8_t aucUnused1[28];
  uint32_t bRedEnable;        // audio: RED on
  uint32_t uiRedPayloadType;  // taken only with bRedEnable
  uint32_t uiRedParam;        // taken only with bRedEnable
  uint32_t bDisableRed;       // audio: RED forbidden
  uint8_t stCodecExtParams[428];
  uint32_t bKeepaliveEnable;  // data: send keep-alives
  MEDIA_JB_PARAMS stJitterBufferParams;
  uint32_t uiSendPktType;           // data: packet type of the data channel
  uint32_t bEnableSpokesManReport;  // audio: active-speaker reports (event 11)
  uint32_t uiAuxUpStreamSsrc;
  uint32_t encryptMouse;
} MEDIA_STREAM_PARAMS;

// The video receive streams of MEDIA_UpdateStream (direction receive, kind
// video): one entry per remote picture the application shows (3,968 bytes
// on 64-bit targets). pWindow is the view the stream renders into (on this
// platform a window made by VCAMERA_CreateWindow). Entries past uiCount are
// not read; at most MEDIA_VIDEO_MAX_DOWN_STREAMS.
//
// The layer's render thread draws into pWindow until the stream's render
// is removed, on the video thread: after MEDIA_CloseStream once
// MEDIA_IsStreamClosed answers 1, or, for a close still under way, once
// the session is deleted and MEDIA_Uninit has answered 0. The view must stay
// valid until then: a view freed earlier is drawn into after its memory is
// gone. An update that leaves an entry out removes its render with no
// answer to wait for: keep its view until the stream is closed.
#define MEDIA_VIDEO_MAX_DOWN_STREAMS 26
typedef struct tagMEDIA_VIDEO_DOWN_COMBINE {
  uint32_t isCombine;
  uint32_t renderWidth;
  uint32_t renderHeight;
  uint32_t left;
  uint32_t top;
  uint32_t extWidth;
  uint32_t extHeight;
  uint32_t isMain;
  uint32_t combineCount;
  uint32_t decodeWidth;
  uint32_t reserved;
} MEDIA_VIDEO_DOWN_COMBINE;
typedef struct tagMEDIA_VIDEO_DOWN_ENTRY {
  void* pWindow;
  uint32_t uiSsrc;       // the remote layer's SSRC
  uint32_t uiWidth;      // the size the application wants to watch
  uint32_t uiHeight;
  uint32_t uiRenderValue;
  uint32_t eRenderMode;
  uint32_t uiRmtDisplayType;
  uint32_t uiRmtRotateType;
  uint32_t uiRmtMirrorType;
  uint32_t uiDevideOrientation;
  uint32_t uiFinishLabel;
  uint32_t bForceRestartRender;
  uint32_t uiFrameSkipMode;
  uint32_t uiRenderFrameRate;
  uint8_t aucReserved[36];
  MEDIA_VIDEO_DOWN_COMBINE stCombine;
  uint32_t isZero;
  uint32_t uiRenderStreamId;
  uint32_t uiReserved;
} MEDIA_VIDEO_DOWN_ENTRY;
typedef struct tagMEDIA_VIDEO_DOWN_STREAMS {
  uint32_t uiCount;
  uint32_t uiReserved;
  MEDIA_VIDEO_DOWN_ENTRY astEntries[MEDIA_VIDEO_MAX_DOWN_STREAMS];
  uint32_t uiReserved2;
  uint32_t uiSeq;
} MEDIA_VIDEO_DOWN_STREAMS;

// What the remote watchers ask of the local camera video: one row per layer
// (SSRC out of the session's send range, size, bit rate). The send strategy
// chooses the layers the session encodes from these rows, the negotiated
// bandwidth and the MEDIA_VIDEO_RES_TBL of MEDIA_SetVideoCaps (its table
// type 8 for the software H.264 encoder). No rows stops every encoder. The
// strategy's answer, event 1001, is a record of the same layout: the
// sequence text, one row per requested layer with the size and bit rate
// chosen, and in usFrameRate the status (0 sent, 1 not sent).
#define MEDIA_VIDEO_WATCH_MAX_ROWS 16
typedef struct tagMEDIA_VIDEO_WATCH_ROW {
  uint32_t uiSsrc;
  uint16_t usHeight;
  uint16_t usWidth;
  uint16_t usBandwidth;  // kbit/s
  uint16_t usFrameRate;  // logged only
  uint32_t uiProtocol;   // 0 H.264, 1 H.265
  uint32_t uiResolutionClass;  // 0 90p, 1 180p, 2 360p, 3 720p, 4 1080p, 5 any
  uint32_t uiReserved;
  uint64_t ulStreamId;
  uint32_t uiReserved2;
  uint32_t bEnableLtrf;
  uint32_t bForceUpdateStream;
  uint32_t uiReserved3;
} MEDIA_VIDEO_WATCH_ROW;
typedef struct tagMEDIA_VIDEO_WATCH_REQUEST {
  char acSeqNo[136];  // NUL-terminated; echoed in the response (event 1001)
  uint32_t uiCount;   // rows in use, at most MEDIA_VIDEO_WATCH_MAX_ROWS
  uint32_t uiReserved;
  MEDIA_VIDEO_WATCH_ROW astRows[MEDIA_VIDEO_WATCH_MAX_ROWS];
  uint32_t uiFrameRateFlag;
  uint32_t bEncAdjustRes;
} MEDIA_VIDEO_WATCH_REQUEST;
// The video send update of MEDIA_UpdateStream.
#define MEDIA_VIDEO_UP_APPLY_WATCH 0x1u    // re-read the camera, apply stRequest
#define MEDIA_VIDEO_UP_APPLY_ENCODER 0x2u  // apply uiEncoderMirror
typedef struct tagMEDIA_VIDEO_UP_UPDATE {
  uint32_t uiFlags;
  uint32_t uiReserved;
  MEDIA_VIDEO_WATCH_REQUEST stRequest;
  uint32_t uiEncoderMirror;  // 1: the encoder mirrors the picture
} MEDIA_VIDEO_UP_UPDATE;

// The record of MEDIA_UpdateStream. pParams: audio send 40 bytes, audio
// receive 144 bytes; video send MEDIA_VIDEO_UP_UPDATE, video receive
// MEDIA_VIDEO_DOWN_STREAMS; auxiliary tables of their own.
typedef struct tagMEDIA_STREAM_UPDATE {
  uint32_t enDirection;  // MEDIA_STREAM_DIR_E
  uint32_t enMediaType;  // MEDIA_TYPE_E
  void* pParams;
} MEDIA_STREAM_UPDATE;

// Opens the streams of the record's media kind. Audio and video answer the
// open's result (an SRTP failure wins over a successful open); auxiliary,
// data and other kinds 0; MEDIA_FAILURE when a media queue refused the
// open's work (see the top). 0xFFFFFFFF for an unknown session, a null
// record or a missing media object.
RTC_EXPORT uint32_t MEDIA_OpenStream(uint32_t uiSessionId, const MEDIA_STREAM_PARAMS* pstChanParam);
// Closes the streams of one media kind: nothing of them reaches the
// application once this returned (see "Closing" at the top); the close
// finishes on the media thread (MEDIA_IsStreamClosed tells when, and that
// none of the streams' callbacks still runs). 0 (also for an unknown
// session); never waits. MEDIA_FAILURE when the media queue refused the
// close's work (see the top): the streams deliver nothing, but are not
// closed (MEDIA_IsStreamClosed stays 0) until a later close gets through.
// Made inside a callback of the layer, the close's work runs once that
// callback has returned.
RTC_EXPORT uint32_t MEDIA_CloseStream(uint32_t uiSessionId, uint32_t enMediaType);
// Pauses / resumes audio in one direction (others are not supported). 0;
// MEDIA_FAILURE when the audio queue refused the work.
RTC_EXPORT uint32_t MEDIA_InterruptStream(uint32_t uiSessionId, uint32_t enMediaType,
                                          uint32_t enDirection);
RTC_EXPORT uint32_t MEDIA_ResumeStream(uint32_t uiSessionId, uint32_t enMediaType,
                                       uint32_t enDirection);
// Changes running streams. 0; MEDIA_FAILURE when a media queue refused the
// work (see the top); 0xFFFFFFFF for a null record or an unknown session.
RTC_EXPORT uint32_t MEDIA_UpdateStream(uint32_t uiSessionId,
                                       const MEDIA_STREAM_UPDATE* pstMediaStream);

// ---- dot (periodic statistics report) configuration ----

typedef struct tagMEDIA_DOT_CFG {
  uint32_t uiMediaDotFrequency;  // s between media dot reports, at most 3600
  uint32_t uiQosDotFrequency;    // s between QoS dot reports, at most 3600
  uint32_t uiCapability;
} MEDIA_DOT_CFG;

// Clamps each frequency to 3600 (written back into the record) and, when the
// values changed, hands them to every session. No result.
RTC_EXPORT void MEDIA_SetMediaDotCfg(MEDIA_DOT_CFG* pstDotParam);
RTC_EXPORT void MEDIA_GetMediaDotCfg(MEDIA_DOT_CFG* pstDotParam);

// ---- PCM utilities ----

// A 10 ms block of interleaved 16-bit PCM.
typedef struct tag_AUDIO_FRAME {
  int32_t eFrameType;       // 0 for the 16 kHz frame type mixing requires
  int32_t iSamples;         // samples per channel
  int32_t iSampleRate;      // Hz
  int32_t iBytesPerSample;  // 2
  int32_t iChannels;
  uint8_t* pData;
  uint32_t uiDataLen;    // valid bytes
  uint32_t uiBufferLen;  // bytes available at pData
} _AUDIO_FRAME;

// Resampling handles: 1, 2, ... never reused. 0 or -1 (logged).
RTC_EXPORT int32_t Audio_ResampleCreate(int32_t iSrcRate, int32_t iDstRate, int32_t* piHandle);
RTC_EXPORT int32_t Audio_ResampleClear(int32_t iHandle);
RTC_EXPORT int32_t Audio_ResampleApply(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst, int32_t iHandle);
RTC_EXPORT int32_t Audio_ResampleClose(int32_t iHandle);
// Mixes mono 16-bit `pstSrc` into `pstDst` in place, never wrapping.
RTC_EXPORT int32_t Audio_AudioMix(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst);
// Averages the channels of `pstSrc` into mono `pstDst`.
RTC_EXPORT int32_t Audio_MultiToMono(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst);

RTC_EXPORT int32_t MEDIA_AudioResampleCreate(int32_t iSrcRate, int32_t iDstRate, int32_t* piHandle);
RTC_EXPORT int32_t MEDIA_AudioResampleClear(int32_t iHandle);
RTC_EXPORT int32_t MEDIA_AudioResampleApply(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst,
                                            int32_t iHandle);
RTC_EXPORT int32_t MEDIA_AudioResampleClose(int32_t iHandle);
RTC_EXPORT int32_t MEDIA_AudioMix(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst);
RTC_EXPORT int32_t MEDIA_AudioToMono(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst);

// ---- layer-wide settings and services ----

// Video-engine configuration text. The video engine's result.
RTC_EXPORT int32_t MEDIA_SetOxeMediaConfig(const char* pcConfig);
RTC_EXPORT int32_t MEDIA_SetDataFolder(const char* pcFolder);
// Writes item `uiCfgId` of the platform configuration store. -1 for a null
// buffer (the store is not touched); otherwise 0 whatever the store answers.
RTC_EXPORT int32_t MEDIA_SetGlobalCfg(uint32_t uiCfgId, const void* pBuf, uint32_t uiBufLen);
// Called on the thread whose message-bus operation failed; from inside it
// the MEDIA_ functions answer as from the event callback (MEDIA_Uninit:
// MEDIA_ERR_IN_CALLBACK).
typedef void (*MEDIA_DOT_DATA_CALLBACK)(uint32_t uiEvent, uint32_t uiCode);
// Replaces the dot-data function (null clears it). Outside any callback it
// returns once no call of the old function runs on another thread: what the
// old one used may be freed then. From inside a callback (this one's
// included) it returns at once: reports made from then on reach the new
// function, a call of the old one already running on another thread may
// still be running.
RTC_EXPORT void MEDIA_QarnMsgDotDataCallback(MEDIA_DOT_DATA_CALLBACK pfnCallback);
// 1 when not initialised or for a null engine; else the video engine's result.
RTC_EXPORT int32_t MEDIA_RegisterExtCodecEngine(void* pExtCodecEngine);
RTC_EXPORT int32_t MEDIA_UnRegisterExtCodecEngine(void);
RTC_EXPORT int32_t MEDIA_ReInitVideo(uint32_t uiMode);
RTC_EXPORT int32_t MEDIA_UpdateCpuLevel(uint32_t uiLevel);
RTC_EXPORT void MEDIA_GetAlgoInfo(void* pAlgoInfo);
RTC_EXPORT uint32_t MEDIA_GetAbilityMask(void);
// The largest capture height of camera iValue (its index) into the uint32 at
// pValue: 0, or -1 for a null pointer, an index outside the cameras or an
// engine failure.
RTC_EXPORT int32_t MEDIA_GetMaxCapture(void* pValue, int32_t iValue);
// Video caps record; its leading words as the layer reads them.
typedef struct tagMEDIA_VIDEO_CAPS_INFO {
  uint32_t uiSessionId;
  uint32_t uiParamMask;
} MEDIA_VIDEO_CAPS_INFO;
RTC_EXPORT int32_t MEDIA_GetVideoCaps(MEDIA_VIDEO_CAPS_INFO* pstVideoCapsInfo);

// ---- video set-up of a session (MEDIA_SetVideoCaps) ----
// The parts the layer reads of each record are named; the rest is the video
// side's and passes through unchanged.

// Capture device (544 bytes): the changes uiParamMask names are applied to
// the session's capture (in the order camera index, rotation, capture type,
// data format, picture path, picture frame rate, maximum frame rate); a
// running capture whose camera or type changes restarts. A session's
// capture shows a still picture until it is given the camera type.
#define MEDIA_VIDEO_CAPTURE_CHANGE_PICTURE_PATH 0x2u
#define MEDIA_VIDEO_CAPTURE_CHANGE_ROTATION 0x4u
#define MEDIA_VIDEO_CAPTURE_CHANGE_TYPE 0x8u
#define MEDIA_VIDEO_CAPTURE_CHANGE_CAMERA_INDEX 0x10u  // the camera of that enumeration index
#define MEDIA_VIDEO_CAPTURE_CHANGE_PICTURE_FPS 0x20u
#define MEDIA_VIDEO_CAPTURE_CHANGE_DATA_FORMAT 0x40u
#define MEDIA_VIDEO_CAPTURE_CHANGE_MAX_FPS 0x80u
#define MEDIA_VIDEO_CAPTURE_TYPE_CAMERA 0u
#define MEDIA_VIDEO_CAPTURE_TYPE_PICTURE 1u
#define MEDIA_VIDEO_CAPTURE_TYPE_EXTERNAL 2u
typedef struct tagMEDIA_VIDEO_CAPTURE_INFO {
  uint32_t uiParamMask;       // MEDIA_VIDEO_CAPTURE_CHANGE_ bits
  uint32_t uiCameraCRCId;     // not read: the camera is chosen by uiCameraIndex
  uint8_t ucRotation;
  uint8_t ucUserRotation;     // not read
  char szPicturePath[513];    // NUL-terminated; the still picture of a picture capture
  uint16_t usPictureFrameRate;
  uint16_t usMaxFrameRate;
  uint32_t uiCaptureType;     // MEDIA_VIDEO_CAPTURE_TYPE_
  uint32_t bNeedCallBack;     // 1: capture events (1012) for this session
  uint32_t uiDataFormat;
  uint32_t uiCameraIndex;
} MEDIA_VIDEO_CAPTURE_INFO;

// Local, preview-local or preview render view (544 bytes). The layer draws
// the camera into hRenderHandle until the capture is closed
// (MEDIA_CloseCapture, then MEDIA_IsCaptureClosed answers 1) or, for a
// close still under way, the session is deleted and MEDIA_Uninit has
// answered 0: the view must stay valid until then.
typedef struct tagMEDIA_VIDEO_RENDER_INFO {
  uint32_t uiParamMask;
  void* hRenderHandle;
  uint32_t eRenderMode;
  uint8_t uiDisplayType;
  uint8_t ucMirrorCopy;  // carries uiMirrorType in the copy the layer hands on
  uint8_t uiMirrorType;
  uint8_t uiRotateType;
  char startImage[512];  // file path of the picture shown before the first frame
  uint8_t uiDevideOrientation;
} MEDIA_VIDEO_RENDER_INFO;

// The record of the video payload hooks (80 bytes, zero where not said).
// The application's encryption hook (after the encoder) and decryption hook
// (before the decoder) are called from two places, told apart by uiMarker:
//   MEDIA_VIDEO_PAYLOAD_FRAME: a whole frame from the video engine's hooks;
//     the frame fields (format, width, height, SSRC) are set.
//   MEDIA_VIDEO_PAYLOAD_SEND (100): a frame's payload before the transport
//     packetises it (end-to-end encryption).
//   MEDIA_VIDEO_PAYLOAD_RECV (999): a frame's payload after the transport
//     reassembled it.
// The hook rewrites the bytes at pData in place and writes their new length
// to uiLength; a length beyond uiBufferSize (or, when that is 0, beyond the
// length it was given) is not taken.
#define MEDIA_VIDEO_PAYLOAD_FRAME 0u
#define MEDIA_VIDEO_PAYLOAD_SEND 100u
#define MEDIA_VIDEO_PAYLOAD_RECV 999u
struct RtcVideoPayloadRequest {
  uint32_t uiMediaKind;    /* 0: 1 video, 2 aux */
  uint32_t uiFormat;       /* 4: frame hooks: the engine's data format */
  uint32_t uiSsrc;         /* 8: frame hooks: the receive track's SSRC (0 sending) */
  uint32_t uiReserved12;   /* 12 */
  uint32_t uiMarker;       /* 16: MEDIA_VIDEO_PAYLOAD_FRAME, _SEND or _RECV */
  uint32_t uiWidth;        /* 20: frame hooks */
  uint32_t uiHeight;       /* 24: frame hooks */
  uint32_t uiReserved28;   /* 28 */
  uint8_t* pData;          /* 32: the bytes, rewritten in place */
  uint32_t uiLength;       /* 40: in, and out: the new length */
  uint32_t uiBufferSize;   /* 44: the room at pData; 0 when unknown */
  uint32_t auiReserved[8]; /* 48 */
};
// A decoded picture for the application (session id, picture record), on
// the receive track's decoding thread.
// The application's payload encryption or decryption (session id, payload),
// on the encoder's or decoder's threads (frame hooks) or the transport's
// (MEDIA_VIDEO_PAYLOAD_SEND, MEDIA_VIDEO_PAYLOAD_RECV).
// Inside either any MEDIA_ function may be called, as from the event
// callback (see there): closing the stream or deleting the session (this
// one's or another's, whose own output may be running on another thread
// meanwhile) returns 0 at once and takes effect at once: no picture or
// payload of the closed stream starts after it returned, save one another
// thread had already begun (a payload the encryption hook is no longer
// asked for goes on empty, never in the clear). The close's work runs once
// the call has returned; MEDIA_IsStreamClosed answers 1 once it has run
// and no picture or payload of the stream is running anywhere.
// MEDIA_Uninit answers MEDIA_ERR_IN_CALLBACK.
typedef void (*MEDIA_VIDEO_FRAME_OUTPUT_FUNC)(uint32_t uiSessionId, void* pstFrame);
typedef int32_t (*MEDIA_VIDEO_PAYLOAD_HOOK_FUNC)(uint32_t uiSessionId,
                                                 struct RtcVideoPayloadRequest* pstPayload);

// Mask bits of the video and data callback records.
#define MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK 0x1u
#define MEDIA_VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK 0x2u
#define MEDIA_VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK 0x4u
#define MEDIA_VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK 0x8u

typedef struct tagMEDIA_VIDEO_CALLBACK_INFO {
  uint32_t uiParamMask;
  uint32_t uiExtDataFormat;
  MEDIA_VIDEO_FRAME_OUTPUT_FUNC pfnDecoderPostProcOutput;
  MEDIA_VIDEO_FRAME_OUTPUT_FUNC pfnDecoderRenderOutput;
  MEDIA_VIDEO_PAYLOAD_HOOK_FUNC pfnEncryptAfterEncode;
  MEDIA_VIDEO_PAYLOAD_HOOK_FUNC pfnDecryptBeforeDecode;
} MEDIA_VIDEO_CALLBACK_INFO;

// Data format of the data stream's decoded pictures when the application
// gives an output function without one.
#define MEDIA_DATA_DEFAULT_DATA_FORMAT 100u
typedef struct tagMEDIA_DATA_CALLBACK_INFO {
  uint32_t uiParamMask;
  uint32_t uiDataFormat;
  MEDIA_VIDEO_FRAME_OUTPUT_FUNC pfnDecoderOutput;
  MEDIA_VIDEO_PAYLOAD_HOOK_FUNC pfnEncryptAfterEncode;
  MEDIA_VIDEO_PAYLOAD_HOOK_FUNC pfnDecryptBeforeDecode;
} MEDIA_DATA_CALLBACK_INFO;

// Video processing (4,224 bytes); bit 28 of the mask: the process-resource
// part, which starts right after the mask.
#define MEDIA_VIDEO_PROCESS_RESOURCE_MASK 0x10000000u
typedef struct tagMEDIA_VIDEO_PROCESS_INFO {
  uint32_t uiParamMask;
  uint8_t aucRest[4220];
} MEDIA_VIDEO_PROCESS_INFO;

// SVC resolution table (328 bytes): one row per layer, at most 16.
#define MEDIA_VIDEO_RES_TBL_MAX_NUM 16
typedef struct tagMEDIA_VIDEO_RES_TBL_ENTRY {
  uint16_t usWidth;
  uint16_t usHeight;
  uint8_t ucMaxFrameRate;
  uint16_t usMaxBitrate;
  uint8_t ucMinFrameRate;
  uint16_t usMinBitrate;
  uint32_t uiResolutionClass;
  uint16_t usBandwidthThreshold;
} MEDIA_VIDEO_RES_TBL_ENTRY;
typedef struct tagMEDIA_VIDEO_RES_TBL {
  uint32_t enTblType;
  uint16_t usTblNum;
  MEDIA_VIDEO_RES_TBL_ENTRY astTbl[MEDIA_VIDEO_RES_TBL_MAX_NUM];
} MEDIA_VIDEO_RES_TBL;

// Extra platform information (12 bytes).
typedef struct tagMEDIA_VIDEO_EXTRA_INFO {
  uint32_t isAndroidNativeWnd;
  uint32_t auiRest[2];
} MEDIA_VIDEO_EXTRA_INFO;

// Which parts of MEDIA_VIDEO_CAPS are present.
#define MEDIA_VIDEO_CAPS_DEVICE_MASK 0x1u
#define MEDIA_VIDEO_CAPS_LCL_RENDER_MASK 0x2u
#define MEDIA_VIDEO_CAPS_VIDEO_CALLBACK_MASK 0x4u
#define MEDIA_VIDEO_CAPS_DATA_CALLBACK_MASK 0x8u
#define MEDIA_VIDEO_CAPS_RES_TBL_MASK 0x10u
#define MEDIA_VIDEO_CAPS_PROCESS_MASK 0x20u
#define MEDIA_VIDEO_CAPS_EXTRA_INFO_MASK 0x80u
#define MEDIA_VIDEO_CAPS_PADDING_MASK 0x100u
#define MEDIA_VIDEO_CAPS_PREVIEW_LCL_RENDER_MASK 0x200u
#define MEDIA_VIDEO_CAPS_PREVIEW_MASK 0x400u
#define MEDIA_VIDEO_CAPS_CPU_AUTO_CONTROL_MASK 0x800u

typedef struct tagMEDIA_VIDEO_CAPS {
  uint32_t sessionId;
  MEDIA_VIDEO_CAPTURE_INFO stVideoDevice;
  MEDIA_VIDEO_RENDER_INFO stVideoLclRender;
  MEDIA_VIDEO_CALLBACK_INFO stVideoCallback;
  MEDIA_DATA_CALLBACK_INFO stDataCallback;
  MEDIA_VIDEO_PROCESS_INFO stVideoProcess;
  MEDIA_VIDEO_RES_TBL stVideoResTbl;
  MEDIA_VIDEO_EXTRA_INFO stVideoExtraInfo;
  uint32_t cpuAutoControl;
  uint32_t paddingSwitch;
  uint32_t uiParamMask;
} MEDIA_VIDEO_CAPS;

// Applies the present parts in a fixed order (capture, local render, preview
// local render, resolution table, video callbacks, data callbacks,
// processing, extra information, padding, preview, CPU auto control) and
// answers the result of the last part that has one: 3 for a null record; 2
// before MEDIA_Init and -1 for an unknown session, except that a
// process-resource part (processing with bit 28) is applied process-wide
// first and its result is answered instead.
RTC_EXPORT int32_t MEDIA_SetVideoCaps(MEDIA_VIDEO_CAPS* pstVideoCaps);
enum MEDIA_FREE_TYPE { ENUM_FREE_AUDIO_CAPS = 1, ENUM_FREE_VIDEO_CAPS = 2 };
RTC_EXPORT int32_t MEDIA_ReleaseMem(void* pFreeMem, uint32_t eFreeType);
RTC_EXPORT int32_t MEDIA_SetAndroidObjects(void);
RTC_EXPORT void MEDIA_SetEnvObjects(void* pEnv);
RTC_EXPORT int32_t MEDIA_StunSetIceInfo(const char* pcKey, const void* pstIceInfo, int32_t iType1);
RTC_EXPORT int32_t MEDIA_StunClearIceInfo(const char* pcKey);

// ---- audio devices, processing and switches ----

RTC_EXPORT int32_t MEDIA_GetAudioCaps(void* pstAudioCapsInfo);
// The record's first word is a session id (0: the first session).
//
// Its callback part (caps bit 7: a mask and eight pointers) sets the
// application's audio data hooks, which serve every session: before the
// encoder, after it and before the decoder (called with the session's id),
// and the speaker mix, the external render's output, the record-all mix and
// the two capture nodes (called with 0, the record-all mix with -1). They
// run once per 10 ms block or payload on the engine's audio threads ("audio
// io", "VARN_Process", the record-all thread, which carries the name
// "rtc_m_a", and the external render's); the block is valid during the call
// only. Inside a hook any MEDIA_ function may be called, as from the event
// callback (MEDIA_Uninit: MEDIA_ERR_IN_CALLBACK).
//
// A pointer the mask names replaces its hook in this call, on any thread:
// from the return on no call of the old hook starts, in any session (a hook
// newly set where none was reaches a session's engine hook point at the
// stream's next update; a replacement or a removal, a null pointer, takes
// effect at once). Outside any callback the call returns only once no call
// of a replaced hook is still running on another thread: what the old hook
// used may be freed then. Inside a callback (the replaced hook's own
// included) it returns at once, and a call of the old hook another thread
// had already begun may still be running. A session's hooks hold their
// session while they run, as its other deliveries do: MEDIA_CloseStream or
// MEDIA_DeleteSession made on another thread meanwhile returns at once, and
// from its return on no hook call of the closed or deleted session starts
// (save one another thread had already begun).
RTC_EXPORT int32_t MEDIA_SetAudioCaps(void* pstAudioCaps);
RTC_EXPORT int32_t MEDIA_SetDisableRed(uint32_t bDisable);
RTC_EXPORT int32_t MEDIA_SetBGMDetectSensitivity(void);
RTC_EXPORT int32_t MEDIA_StartBGMDetect(void);
RTC_EXPORT int32_t MEDIA_StopBGMDetect(void);
RTC_EXPORT int32_t MEDIA_SetBGMCaptureExcludeApp(int32_t bEnable);
// Engine encoding on (1) or off (other values). -1 for an unknown session.
RTC_EXPORT int32_t MEDIA_AudioEnableEncoding(uint32_t uiSessionId, int32_t bEnable);
RTC_EXPORT int32_t MEDIA_AudioEnableVoiceDetect(int32_t bEnable);
typedef struct tagMEDIA_ORIGINAL_VOICE_OPTION {
  int32_t iHq;
  int32_t iAec;
} MEDIA_ORIGINAL_VOICE_OPTION;
RTC_EXPORT int32_t MEDIA_AudioEnableOriginalVoice(int32_t bEnable,
                                                  const MEDIA_ORIGINAL_VOICE_OPTION* pstOption);
RTC_EXPORT int32_t MEDIA_AudioSetOutputDevicesRawPlay(int32_t bEnable);
RTC_EXPORT int32_t MEDIA_SetCategoryByOXE(int32_t bSetByOXE);
RTC_EXPORT int32_t MEDIA_AudioFilePlay(void* pstAudioFilePlay);
RTC_EXPORT int32_t MEDIA_AudioMicCheck(void* pstMicCheck);
// The audio device test request. testMask: bit 0 record test, bit 1 loopback
// test, bit 2 file play (acFilePlay holds the record of MEDIA_AudioFilePlay),
// bit 3 volume notification every uiInterTime ms.
typedef struct tagMEDIA_AUDIO_DEVICE_TEST {
  uint32_t uiTestMask;
  uint32_t uiRecordSwitch;
  uint32_t uiLoopbackSwitch;
  uint8_t acFilePlay[540];
  uint32_t uiInterTime;
} MEDIA_AUDIO_DEVICE_TEST;
// 0; 3 for a null request; or the result of the step that failed.
RTC_EXPORT int32_t MEDIA_AudioDeviceTest(const MEDIA_AUDIO_DEVICE_TEST* pstTest);
// Start (non-zero) or stop the 200 ms level polls that raise events 20 and
// 21 when the level changed. 0, or -1 (stopping a timer that does not run).
RTC_EXPORT int32_t MEDIA_SetMicLevelTimer(int32_t bOn);
RTC_EXPORT int32_t MEDIA_SetSpkLevelTimer(int32_t bOn);
RTC_EXPORT int32_t MEDIA_GetSpeakerDeviceType(const char* pszDeviceName, int32_t* piType);
RTC_EXPORT int32_t MEDIA_GetMicDeviceType(const char* pszDeviceName, int32_t* piType);
RTC_EXPORT int32_t MEDIA_SetOxeDeviceTypeQueryEnable(int32_t bEnable);
RTC_EXPORT int32_t MEDIA_SetRouteMode(int32_t iMode);
RTC_EXPORT int32_t MEDIA_AudioSetVqeFloatOptimization(uint32_t bEnable);
RTC_EXPORT int32_t MEDIA_StartRecordingMicrophone(void);
RTC_EXPORT int32_t MEDIA_StopRecordingMicrophone(void);
RTC_EXPORT int32_t MEDIA_GetAppVolumeInfo(void);
RTC_EXPORT int32_t MEDIA_SetSpecifyNodesVQEOption(const void* pstOption);
RTC_EXPORT int32_t MEDIA_GetPNRStatistics(uint32_t uiSessionId, uint32_t uiValue);
RTC_EXPORT int32_t MEDIA_SetNlpCombinedStatus(uint32_t uiSessionId, uint32_t uiValue);
RTC_EXPORT int32_t MEDIA_SetIsTcEnvironment(uint32_t uiSessionId, uint32_t uiValue);
RTC_EXPORT int32_t Media_SetAudioForcedForwarding(uint32_t uiSessionId, uint32_t bEnable);
RTC_EXPORT int32_t Media_ControlVoiceprintRecord(uint32_t uiSessionId, uint32_t uiValue);
RTC_EXPORT int32_t Media_SaveVoiceprintRecordFile(uint32_t uiSessionId, uint32_t uiValue);
RTC_EXPORT int32_t Media_RegisterVoiceprint(uint32_t uiSessionId, uint32_t uiValue);
RTC_EXPORT int32_t Meida_DisableVoiceprintRecordSaveFile(uint32_t uiSessionId, uint32_t uiValue);
RTC_EXPORT int32_t MEDIA_AUX_FeedAudioMixData(void* pstFrame);
RTC_EXPORT void MEDIA_EnableAutoExtractAuidoEmb(uint32_t uiSessionId, uint32_t bEnable);

// ---- session operations ----
// Unknown sessions answer 1 or -1 as each line says ("unknown: ...").

// Records whose first word selects the media kind (0 audio, 1 video, 2 aux).
typedef struct tagMEDIA_KIND_RECORD {
  uint32_t enMediaType;
  uint32_t uiValue;
} MEDIA_KIND_RECORD;

// MEDIA_CaptureInput's record for the video (1) and aux (2) kinds: the kind
// word, then the picture an external capture takes (the engine's raw types:
// 100 planar YUV 4:2:0, 300 NV12, ...; 400 keeps the capture's rotation
// off). The picture's own first word cannot double as the kind (its types
// start at 100), so it follows the kind. The audio kind's record is the
// audio frame itself, whose first word (its frame kind) is 0.
typedef struct tagMEDIA_VIDEO_CAPTURE_INPUT {
  uint32_t enMediaType;
  uint32_t eVideoFormat;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint8_t* pData;
  uint32_t uiDataLen;
} MEDIA_VIDEO_CAPTURE_INPUT;

RTC_EXPORT int32_t MEDIA_CaptureInput(uint32_t uiSessionId, void* pstCapture);      // unknown: -1
RTC_EXPORT int32_t MEDIA_EncoderInput(uint32_t uiSessionId, void* pstInput);        // unknown: -1
RTC_EXPORT int32_t MEDIA_SupportMaxStream(uint32_t uiValue, uint32_t uiSessionId);  // unknown: 1
// Moves the kind's stream to the record's send function and loss mode. A
// stream the application closed stays closed, also while its close is still
// under way: only MEDIA_OpenStream opens it again.
RTC_EXPORT int32_t MEDIA_MediaTransModeSwitch(uint32_t uiSessionId,
                                              const MEDIA_STREAM_PARAMS* pstParam);  // unknown: -1
RTC_EXPORT int32_t MEDIA_UpdatePacketLossMode(uint32_t uiSessionId,
                                              uint32_t uiMode);  // unknown: -1
RTC_EXPORT int32_t MEDIA_SendKeyFrame(uint32_t uiSessionId);     // unknown: -1
// 1 when the kind's streams are closed (also for an unknown session).
RTC_EXPORT int32_t MEDIA_IsStreamClosed(uint32_t uiSessionId, uint32_t enMediaType);
// The record of MEDIA_OpenCapture and MEDIA_UpdateCapture (40 bytes on
// 64-bit targets): the picture size and frame rate the capture is asked for
// (all three non-zero, else the capture keeps its own), and optional
// outputs of the captured pictures: after preprocessing, and as rendered
// for the self-view in uiRenderOutputFormat. An update reads the size and
// the rate only. Both are answered once the video thread took the record.
//
// The outputs run on the capture's thread. Inside them any MEDIA_ function
// may be called, as from the event callback (see there): MEDIA_CloseCapture
// (and then MEDIA_OpenCapture, to start again) returns 0 at once and takes
// effect at once: no picture of the closed capture starts after it
// returned (until it is opened again), save one another thread had already
// begun (a session sharing the camera hands its pictures on from its own
// capture's thread). The close's work runs once the output has returned;
// MEDIA_IsCaptureClosed answers 1 once it has run and no picture of the
// capture is running anywhere. MEDIA_Uninit answers MEDIA_ERR_IN_CALLBACK.
typedef int32_t (*MEDIA_CAPTURE_FRAME_FUNC)(uint32_t uiSessionId, void* pstFrame);
typedef struct tagMEDIA_CAPTURE_PARAMS {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;
  uint32_t uiRenderOutputFormat;
  MEDIA_CAPTURE_FRAME_FUNC pfnPreprocessingOutput;  // null: none
  MEDIA_CAPTURE_FRAME_FUNC pfnRenderOutput;         // null: none
  uint32_t uiReserved;
  uint32_t bNeedCallback;
} MEDIA_CAPTURE_PARAMS;
// The capture's open, check, update and close below answer MEDIA_FAILURE
// when the video queue refused their work (see the top).
// An open of a capture that is already open leaves it running, with its
// camera, its encoders and its self-view: the outputs the record names
// take over from that open on (a null one leaves that output as it was),
// and the size and rate are kept for the capture's next start
// (MEDIA_UpdateCapture applies them to the running capture).
RTC_EXPORT int32_t MEDIA_OpenCapture(uint32_t uiSessionId, void* pstCameraParam);    // unknown: -1
RTC_EXPORT int32_t MEDIA_CameraCheck(uint32_t uiSessionId, uint32_t bIsStart);       // unknown: -1
RTC_EXPORT int32_t MEDIA_UpdateCapture(uint32_t uiSessionId, void* pstCameraParam);  // unknown: -1
// Nothing of the capture reaches the application once this returned (see
// "Closing" at the top), but the answer of a close with flag 1; the close
// runs on the video thread (inside a callback: once it has returned) and
// MEDIA_IsCaptureClosed answers 1 once it has run and none of the
// capture's outputs still runs. Never waits.
RTC_EXPORT int32_t MEDIA_CloseCapture(uint32_t uiSessionId, uint32_t uiFlag);        // unknown: -1
RTC_EXPORT int32_t MEDIA_IsCaptureClosed(uint32_t uiSessionId);                      // unknown: 1
RTC_EXPORT int32_t MEDIA_SetStrategyCaps(uint32_t uiSessionId, int32_t iFlag,
                                         void* pstCameraCaps);  // unknown: 1
RTC_EXPORT int32_t MEDIA_SetTmmbr(uint32_t uiSessionId, int32_t iDirection,
                                  uint32_t uiBandwidth);  // unknown: 1
// The record of MEDIA_AdjustTmmbr: which send path, what the application
// saw on its socket, and which way the rate should go. puiStatus gets the
// adjust status (1 at the floor, 2 raised, 3 at the base, 4 lowered, 5 below
// the base) and keeps its value when the rate does not change.
typedef struct tagMEDIA_TMMBR_ADJUST {
  uint32_t enMediaType;   // 1 video, 2 auxiliary
  uint32_t uiAdjustType;  // 0 send failures, 1 unsent buffer, 2 check against the base,
                          // 3 unsent buffer very high
  uint32_t uiAdjustDir;   // 0 up, 1 down
} MEDIA_TMMBR_ADJUST;
RTC_EXPORT int32_t MEDIA_AdjustTmmbr(uint32_t uiSessionId, const MEDIA_TMMBR_ADJUST* pstAdjust,
                                     uint32_t* puiStatus);  // unknown: 1
RTC_EXPORT int32_t MEDIA_GetSessionStat(uint32_t uiSessionId, uint32_t uiDomain, uint32_t uiKind,
                                        void* pstStat);  // unknown: -1
typedef struct tagMEDIA_REMOTE_STREAM_STATUS {
  uint32_t enMediaType;
  uint32_t uiStatus;  // 0 is refused
  uint32_t uiSsrc;
} MEDIA_REMOTE_STREAM_STATUS;
RTC_EXPORT int32_t
MEDIA_RemoteStreamStatusNotify(uint32_t uiSessionId,
                               const MEDIA_REMOTE_STREAM_STATUS* pstStatus);        // unknown: -1
RTC_EXPORT int32_t Media_SetWatchParam(uint32_t uiSessionId, void* pstWatchParam);  // unknown: 0
RTC_EXPORT int32_t Media_SetVideoStatusBySsrc(uint32_t uiSessionId, int32_t iStatus,
                                              int32_t iSsrc);  // unknown: 1
RTC_EXPORT void Media_SetWindowResolution(uint32_t uiSessionId, void* pstResolution);
RTC_EXPORT int32_t Media_SetSelfVideoEncode(uint32_t uiSessionId,
                                            void* pstEncodeParam);  // unknown: 1
RTC_EXPORT void MEDIA_SetCameraMode(uint32_t uiSessionId, uint32_t uiMode);
RTC_EXPORT void MEDIA_SetEmptyPacketSendStart(uint32_t uiSessionId, uint32_t enMediaType,
                                              uint32_t bStart);
RTC_EXPORT void MEDIA_RestartFastSend(uint32_t uiSessionId, uint32_t enMediaType);
RTC_EXPORT void MEDIA_UpdateCaptureEncodeParams(uint32_t uiSessionId, uint32_t uiValue);
RTC_EXPORT void MEDIA_SetMutiStreamRTCPType(uint32_t uiSessionId, uint32_t enMediaType,
                                            uint32_t uiRtcpType);
RTC_EXPORT int32_t MEDIA_SendKeepAlive(uint32_t uiSessionId, uint32_t enMediaType);  // unknown: 1
// The data channel's sending: once the session's data stream is started,
// MEDIA_SendDataPacket hands the bytes to the send function its open gave
// (shared by every data channel), and MEDIA_SendPacket calls the function
// MEDIA_RegAuxSendPacketFunc gave for the data type; each answers what
// that function answered, and -1 when the stream is not started or has no
// function.
RTC_EXPORT int32_t MEDIA_SendDataPacket(uint32_t uiSessionId, uint32_t uiValue,
                                        const uint8_t* pucData, uint32_t uiLen);  // unknown: -1
RTC_EXPORT int32_t MEDIA_RegRecvDataPacket(uint32_t uiSessionId, void* pfnRecv,
                                           uintptr_t userValue);                 // unknown: 1
RTC_EXPORT int32_t MEDIA_RegSendKeepAlive(uint32_t uiSessionId, void* pfnSend);  // unknown: 1
RTC_EXPORT int32_t MEDIA_RegAuxSendPacketFunc(uint32_t uiSessionId, int32_t iMediaType,
                                              MEDIA_SEND_PACKET_FUNC pfnSend);  // unknown: 1
RTC_EXPORT int32_t MEDIA_SendPacket(uint32_t uiSessionId, uint32_t uiValue1, uint32_t uiValue2,
                                    uint32_t uiValue3);                         // unknown: -1
RTC_EXPORT int32_t MEDIA_SetDataSocket(uint32_t uiSessionId, int32_t iSocket);  // unknown: 1
RTC_EXPORT int32_t MEDIA_SendEmptyPacket(uint32_t uiSessionId, uint32_t enMediaType);  // unknown: 1
RTC_EXPORT int32_t MEDIA_Aux_SetSrtpInfo(uint32_t uiSessionId, uint32_t uiValue,
                                         const MEDIA_SRTP_PARAMS* pstSrtp);  // unknown: 1
RTC_EXPORT int32_t MEDIA_Aux_DataConf_RecvPacket(uint32_t uiSessionId, uint32_t uiValue,
                                                 const uint8_t* pucData,
                                                 uint32_t uiLen);  // unknown: -1
RTC_EXPORT int32_t MEDIA_TrackTmmbr(const void* pstTrack);

// ---- auxiliary manager (screen share, annotation, data-conference join) ----
// Records are the auxiliary manager's; the fronts pass them through.
RTC_EXPORT int32_t MEDIA_AuxConf_Init(const void* pstAuxConfig);    // 0
RTC_EXPORT int32_t MEDIA_AuxConf_UnInit(void);                      // 0
RTC_EXPORT int32_t MEDIA_AUX_UpdateUpStream(const void* pstReq);    // 0; -1 for null
// Carried out later on the aux queue: a view the record names may still be
// attached after the call returns, so keep it alive until the aux session
// is closed.
RTC_EXPORT void MEDIA_AUX_UpdateDownStream(const void* pstReq);
RTC_EXPORT int32_t MEDIA_AUX_UnInitSession(void);                   // 0
RTC_EXPORT int32_t MEDIA_AUX_LeaveConf(void);                       // 0
// The rest hand their arguments to the manager and answer what it answers
// (-1 while the data conference is not available in this build).
RTC_EXPORT void MEDIA_AUX_AuxSetInitParam(const void* pstParam);
RTC_EXPORT void MEDIA_AUX_JoinDataConf(const void* pstParam);  // no effect: joining is at negotiation
// Joins the conference on first use, tells the application the join has
// reached negotiation (event 1801) and fills the caller's record.
RTC_EXPORT void MEDIA_AUX_GetNegotiateData(void* pstNegoData);
RTC_EXPORT void MEDIA_AUX_InitSession(const void* pstInitParam);
RTC_EXPORT void MEDIA_AUX_GetStartShareParams(void* pstParams);
RTC_EXPORT int32_t MEDIA_AUX_SetCpuDetectResult(const void* pstResult);
RTC_EXPORT void MEDIA_AUX_SetAnnoNameDisplay(const void* pstRecord);
RTC_EXPORT int32_t MEDIA_AUX_SetRecordCallback(void* pfnCallback);
RTC_EXPORT int32_t MEDIA_AUX_SetCastShareParam(const void* pstParam);
RTC_EXPORT int32_t MEDIA_AUX_SetASRenderViewSize(void* pView, int32_t iWidth, int32_t iHeight);
RTC_EXPORT int32_t MEDIA_AUX_GetPaintProp(void* pView, int32_t* piProp1, int32_t* piProp2,
                                          int32_t* piProp3);
RTC_EXPORT int32_t MEDIA_AUX_SetPaintProp(void* pView, int32_t iProp1, int32_t iProp2,
                                          int32_t iProp3);
RTC_EXPORT void MEDIA_AUX_SetForegroundAnnoWindow(void);
RTC_EXPORT int32_t MEDIA_AUX_GetShareRenderScaleOffset(void* pView, float* pfScaleX,
                                                       float* pfScaleY, float* pfOffsetX,
                                                       float* pfOffsetY);
RTC_EXPORT int32_t MEDIA_AUX_GetRemotePPIVal(void* pView, float* pfPpiX, float* pfPpiY);
RTC_EXPORT int32_t MEDIA_AUX_SetSharePreview(void* pSurface);
RTC_EXPORT void MEDIA_AUX_ChangeResolution(const void* pstRecord, uint32_t uiValue);
RTC_EXPORT int32_t MEDIA_AUX_UpdateViewDataInfo(const void* pstViewData);
RTC_EXPORT int32_t MEDIA_AUX_GetScreenData(void* pstScreenData);
RTC_EXPORT void MEDIA_AUX_GetQosData(void* pstQos, uint32_t* puiValue);
RTC_EXPORT int32_t MEDIA_AUX_SetAnnoPen(int32_t iValue1, int32_t iValue2, int32_t iValue3,
                                        int32_t iValue4);
RTC_EXPORT int32_t MEDIA_AUX_SetAnnoBrush(int32_t iValue1, int32_t iValue2);
RTC_EXPORT int32_t MEDIA_AUX_DrawAnnotationStart(void* pAnno, int32_t iX, int32_t iY);
RTC_EXPORT int32_t MEDIA_AUX_DrawAnnotationUpdate(void* pAnno, int32_t iX, int32_t iY);
RTC_EXPORT int32_t MEDIA_AUX_DrawAnnotationDone(void* pAnno, uint32_t uiValue);
RTC_EXPORT int32_t MEDIA_AUX_EndAnnoShare(void* pAnno);
RTC_EXPORT int32_t MEDIA_Aux_NativeSDKFunc(void* pstCall);
RTC_EXPORT void MEDIA_AUX_SendKeyFrame(void);
RTC_EXPORT void MEDIA_AUX_UpdateNetLossType(uint32_t uiLossType);
RTC_EXPORT int32_t MEDIA_AUX_PrepareDataShare(const void* pstDisplay);
RTC_EXPORT int32_t MEDIA_AUX_ReleasePreparedDataShare(void);
RTC_EXPORT int32_t MEDIA_AUX_UpdateDisplayInfo(const void* pstDisplay);
RTC_EXPORT int32_t MEDIA_AUX_SetSkipPrivacyWindowInfo(void* pWindows, uint32_t uiCount);
RTC_EXPORT int32_t MEDIA_AUX_SetAudioMixInfo(const void* pstMixInfo);
RTC_EXPORT void MEDIA_AUX_UpdateConfRunningMode(int32_t iMode);
RTC_EXPORT int32_t MEDIA_AUX_UpdateShareRenderFrameMode(int32_t iMode);

// ---- data-conference media sessions ----
// Init and UnInit guard only session creation and deletion (2 before Init).
// The per-session fronts answer -1 for an unknown session, MEDIA_FAILURE
// when the session's queue refused their work (the application's own
// requests filled it: the work is not done), else 0 whatever the session's
// operation answered. MEDIA_DataConf_RecvPacket answers only whether the
// session exists; the work received packets set off is bounded as
// MEDIA_RecvPacket says.
RTC_EXPORT int32_t MEDIA_DataConf_Init(const void* pstConfig);
RTC_EXPORT int32_t MEDIA_DataConf_UnInit(void);
RTC_EXPORT int32_t MEDIA_DataConf_CreateSession(uint32_t* puiSessionId);  // 0, 1 or 2
RTC_EXPORT int32_t MEDIA_DataConf_DeleteSession(uint32_t uiSessionId);    // 0 or 2
RTC_EXPORT int32_t MEDIA_DataConf_OpenUpStream(uint32_t uiSessionId, const void* pstParams);
RTC_EXPORT int32_t MEDIA_DataConf_CloseUpStream(uint32_t uiSessionId);
RTC_EXPORT int32_t MEDIA_DataConf_OpenDownStream(uint32_t uiSessionId, const void* pstParams);
RTC_EXPORT int32_t MEDIA_DataConf_CloseDownStream(uint32_t uiSessionId);
RTC_EXPORT int32_t MEDIA_DataConf_RecvPacket(uint32_t uiSessionId, uint32_t uiKind,
                                             const uint8_t* pucData, uint32_t uiLen,
                                             uint32_t uiValue);
RTC_EXPORT int32_t MEDIA_DataConf_UpStreamChrStatistics(uint32_t uiSessionId, void* pstStat);
RTC_EXPORT int32_t MEDIA_DataConf_DownStreamChrStatistics(uint32_t uiSessionId, void* pstStat);
RTC_EXPORT int32_t MEDIA_DataConf_UpdateMaxRecvBandwidth(uint32_t uiSessionId,
                                                         uint32_t uiBandWidth,
                                                         uint32_t uiMaxBitRate);
RTC_EXPORT int32_t MEDIA_DataConf_UpStream_SetAssignedTMMBR(uint32_t uiSessionId,
                                                            uint32_t uiTmmbr);  // always 0
RTC_EXPORT int32_t MEDIA_DataConf_DownStream_SetAssignedTMMBR(uint32_t uiSessionId,
                                                              uint32_t uiTmmbr);
RTC_EXPORT int32_t MEDIA_DataConf_DownStream_SendIdrRequest(uint32_t uiSessionId);
RTC_EXPORT int32_t MEDIA_DataConf_DownStream_SetExpectFrameRate(uint32_t uiSessionId,
                                                                uint32_t uiFrameRate);
RTC_EXPORT int32_t MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken(uint32_t uiSessionId,
                                                                     uint32_t* puiTime);
RTC_EXPORT int32_t MEDIA_DataConf_UpStream_SetHighExtAttribute(uint32_t uiSessionId,
                                                               int32_t iType, void* pData);
RTC_EXPORT int32_t MEDIA_DataConf_DownStream_SetHighExtAttribute(uint32_t uiSessionId,
                                                                 int32_t iType, void* pData);
RTC_EXPORT int32_t MEDIA_DataConf_SetMsgCallback(uint32_t uiSessionId, uint32_t uiDirection,
                                                 void* pUser, uint32_t uiValue);

#ifdef __cplusplus
}  // extern "C"

// Layouts fixed by the interface with the application (64-bit targets).
static_assert(sizeof(MEDIA_SPOKESMAN_REPORT) == 296, "the active-speaker report is 296 bytes");
static_assert(sizeof(MEDIA_VIDEO_CAPTURE_INFO) == 544, "the capture record is 544 bytes");
static_assert(offsetof(MEDIA_VIDEO_CAPTURE_INFO, usPictureFrameRate) == 524, "picture rate at 524");
static_assert(offsetof(MEDIA_VIDEO_CAPTURE_INFO, uiCaptureType) == 528, "capture type at 528");
static_assert(offsetof(MEDIA_VIDEO_CAPTURE_INFO, uiCameraIndex) == 540, "camera index at 540");
static_assert(sizeof(void*) != 8 || sizeof(MEDIA_VIDEO_RENDER_INFO) == 544,
              "the render record is 544 bytes");
static_assert(sizeof(MEDIA_VIDEO_PROCESS_INFO) == 4224, "the processing record is 4,224 bytes");
static_assert(sizeof(MEDIA_VIDEO_RES_TBL) == 328, "the resolution table is 328 bytes");
static_assert(offsetof(MEDIA_VIDEO_RES_TBL, astTbl) == 8, "table rows at 8");
static_assert(sizeof(MEDIA_VIDEO_RES_TBL_ENTRY) == 20, "a table row is 20 bytes");
static_assert(sizeof(MEDIA_VIDEO_EXTRA_INFO) == 12, "the extra record is 12 bytes");
static_assert(sizeof(MEDIA_INIT_PARAMS) == 704, "the init record is 704 bytes");
static_assert(offsetof(MEDIA_INIT_PARAMS, bVideoEnable) == 4, "bVideoEnable at 4");
static_assert(offsetof(MEDIA_INIT_PARAMS, acDeviceName) == 8, "acDeviceName at 8");
static_assert(offsetof(MEDIA_INIT_PARAMS, acAppVersion) == 40, "acAppVersion at 40");
static_assert(sizeof(MEDIA_SRTP_DIR_PARAMS) == 80, "an SRTP direction entry is 80 bytes");
static_assert(offsetof(MEDIA_SRTP_DIR_PARAMS, ulSrtpKeyLen) == 68, "ulSrtpKeyLen at 68");
static_assert(sizeof(MEDIA_SRTP_PARAMS) == 164, "stSrtpParams is 164 bytes");
static_assert(sizeof(void*) != 8 || sizeof(MEDIA_STREAM_PARAMS) == 800,
              "the stream record is 800 bytes");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, pfnSendPacket) == 16,
              "send function at 16");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, stSrtpParams) == 24,
              "SRTP at 24");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, unCodec) == 188,
              "codec region at 188");
static_assert(sizeof(void*) != 8 ||
                  offsetof(MEDIA_STREAM_PARAMS, unCodec.stAudio.uiCodecValue) == 208,
              "codec value at 208");
static_assert(sizeof(void*) != 8 ||
                  offsetof(MEDIA_STREAM_PARAMS, unCodec.stAudio.uiLocalSsrc) == 212,
              "local SSRC at 212");
static_assert(sizeof(void*) != 8 ||
                  offsetof(MEDIA_STREAM_PARAMS, unCodec.stVideo.usSendCodecNum) == 228,
              "send codec count at 228");
static_assert(sizeof(void*) != 8 ||
                  offsetof(MEDIA_STREAM_PARAMS, unCodec.stVideo.astRecvCodec) == 232,
              "receive codecs at 232");
static_assert(sizeof(void*) != 8 ||
                  offsetof(MEDIA_STREAM_PARAMS, unCodec.stVideo.usRecvCodecNum) == 272,
              "receive codec count at 272");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, uiStrategyFlag) == 276,
              "strategy flag at 276");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, uiAntiLossType) == 292,
              "anti-loss type at 292");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, bRedEnable) == 324,
              "bRedEnable at 324");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, bDisableRed) == 336,
              "bDisableRed at 336");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, stCodecExtParams) == 340,
              "codec block at 340");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, bKeepaliveEnable) == 768,
              "keep-alive at 768");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, stJitterBufferParams) == 772,
              "jitter buffer at 772");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, uiSendPktType) == 784,
              "packet type at 784");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, bEnableSpokesManReport) == 788,
              "speaker reports at 788");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, uiAuxUpStreamSsrc) == 792,
              "aux SSRC at 792");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_STREAM_PARAMS, encryptMouse) == 796,
              "encryptMouse at 796");
static_assert(sizeof(MEDIA_DOT_CFG) == 12, "the dot configuration is three words");
static_assert(sizeof(MEDIA_VIDEO_STATE) == 32, "the video state is 32 bytes");
static_assert(sizeof(void*) != 8 || sizeof(MEDIA_CAPTURE_PARAMS) == 40,
              "the capture record is 40 bytes");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_CAPTURE_PARAMS, pfnPreprocessingOutput) == 16,
              "the preprocessing output at 16");
static_assert(sizeof(MEDIA_VIDEO_WATCH_ROW) == 48, "a watch row is 48 bytes");
static_assert(offsetof(MEDIA_VIDEO_WATCH_ROW, ulStreamId) == 24, "the stream id at 24");
static_assert(offsetof(MEDIA_VIDEO_WATCH_ROW, bEnableLtrf) == 36, "LTRF at 36");
static_assert(sizeof(MEDIA_VIDEO_WATCH_REQUEST) == 920, "the watch request is 920 bytes");
static_assert(offsetof(MEDIA_VIDEO_WATCH_REQUEST, astRows) == 144, "the rows at 144");
static_assert(offsetof(MEDIA_VIDEO_WATCH_REQUEST, bEncAdjustRes) == 916, "adjust flag at 916");
static_assert(sizeof(MEDIA_VIDEO_UP_UPDATE) == 936, "the video send update is 936 bytes");
static_assert(offsetof(MEDIA_VIDEO_UP_UPDATE, stRequest) == 8, "the request at 8");
static_assert(offsetof(MEDIA_VIDEO_UP_UPDATE, uiEncoderMirror) == 928, "the mirror at 928");
static_assert(sizeof(MEDIA_VIDEO_DOWN_COMBINE) == 44, "the combine placement is 44 bytes");
static_assert(sizeof(void*) != 8 || sizeof(MEDIA_VIDEO_DOWN_ENTRY) == 152,
              "a down-stream entry is 152 bytes");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_VIDEO_DOWN_ENTRY, stCombine) == 96,
              "the combine placement at 96");
static_assert(sizeof(void*) != 8 || offsetof(MEDIA_VIDEO_DOWN_ENTRY, uiRenderStreamId) == 144,
              "the render stream id at 144");
static_assert(sizeof(void*) != 8 || sizeof(MEDIA_VIDEO_DOWN_STREAMS) == 3968,
              "the down-stream description is 3,968 bytes");
#endif

#endif  // MEDIA_API_RTC_MEDIA_API_H
