// The session audio control: engine notifications and audio events, the
// process-wide device, route, volume and level operations, the audio caps
// record with its parameter dispatch and capability queries, file playback
// and recording, and the send-interval jitter figures of the send path.
//
// Every engine call made here goes through one table of function pointers
// (RtcAudioControlOps), so that tests see which calls are made and with what;
// the default table binds the engine's exports (through shims where the
// engine's record shapes differ). A failed engine call is kept as
// an engine-interface error ("err>NAME err! errorCode: (N)") and the caller
// goes on with its next step.
//
// Threads: notification handlers run on the engine's threads; the device,
// caps and file operations on "rtc_m_a" or the caller's thread. The
// process-wide values they share are atomics or sit behind a lock.
#ifndef MEDIA_AUDIO_RTC_AUDIO_CONTROL_H
#define MEDIA_AUDIO_RTC_AUDIO_CONTROL_H

#include <cstddef>
#include <cstdint>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "media/audio/rtc_audio_engine_port.h"

// ---- engine notification ids ----
constexpr int32_t kOxeNotifyPlayPcmEnd = 7;
constexpr int32_t kOxeNotifyDevPlugin = 15;
constexpr int32_t kOxeNotifyIosInterruption = 22;
constexpr int32_t kOxeNotifyIosAudiounitInit = 24;
constexpr int32_t kOxeNotifyHowlUp = 30;
constexpr int32_t kOxeNotifyHowlDown = 31;
constexpr int32_t kOxeNotifyNoAction = 32;
constexpr int32_t kOxeNotifyDeviceSysapiError = 33;
constexpr int32_t kOxeNotifyVoiceDetect = 34;
constexpr int32_t kOxeNotifySpeakerPlayErr = 35;
constexpr int32_t kOxeNotifyMicRecordErr = 36;
constexpr int32_t kOxeNotifyDecodeFirstPkt = 37;
constexpr int32_t kOxeNotifyAudioReport = 40;

// Alarm types of event 7 raised here.
constexpr uint32_t kRtcAlarmMicRecord = 8;
constexpr uint32_t kRtcAlarmSpeakerPlay = 9;
constexpr uint32_t kRtcAlarmKeyInfo = 10;

// The alarm record of event 7 (556 bytes).
struct RtcAudioAlarm {
  uint32_t uiAlarmType;
  uint32_t uiReserved;
  int32_t iErrorCode;
  char acTypeDesc[32];
  char acText[512];
};
static_assert(sizeof(RtcAudioAlarm) == 556, "the alarm record is 556 bytes");

// The device error record of event 23 (276 bytes).
struct RtcAudioDeviceError {
  uint32_t uiErrorCode;
  uint32_t uiDeviceType;
  uint8_t aucZero[268];
};
static_assert(sizeof(RtcAudioDeviceError) == 276, "the device error record is 276 bytes");

// The audio report record of event 26 (5152 bytes), and the parameters the
// engine hands with notification 40.
struct RtcAudioReport {
  char acKey[32];
  char acText[5120];
};
static_assert(sizeof(RtcAudioReport) == 5152, "the audio report record is 5152 bytes");
typedef RtcAudioReport RtcAudioReportNotifyParams;

// The device system-API error the engine hands with notification 33.
struct RtcAudioDeviceErrorNotifyParams {
  uint32_t uiErrorCode;
  uint32_t uiDeviceType;
};

// The update-result record of event 17.
constexpr int32_t kRtcUpdateStateFailed = 3;
constexpr int32_t kRtcUpdateReasonSendFailed = 2;
constexpr int32_t kRtcUpdateReasonStopFailed = 4;
struct RtcAudioUpdateResult {
  int32_t iState;
  int32_t iReason;
  int32_t iReserved;
  int32_t iSessionId;
};
static_assert(sizeof(RtcAudioUpdateResult) == 16, "the update-result record is 16 bytes");

// ---- the audio caps record (7080 bytes) ----
struct RtcAudioVqeBlock {
  int32_t aiUp[17];    // enable, AEC, ANR, TNR, AI VAD, AGC, AVC, dereverb, HC, -, aiDrb, aiRes, PNR, -, -, -, MD
  int32_t aiDown[11];  // enable, ANR, AGC, AI VAD, -, DRC, -, -, -, -, -
  uint32_t uiVqeMask;  // bit 0 capture side, bit 1 render side
};
enum RtcVqeUpIndex {
  kVqeUpEnable = 0, kVqeUpAec, kVqeUpAnr, kVqeUpTnr, kVqeUpAiVad, kVqeUpAgc, kVqeUpAvc,
  kVqeUpDereverb, kVqeUpHc, kVqeUpAiDrb = 10, kVqeUpAiRes, kVqeUpPnr, kVqeUpMd = 16
};
enum RtcVqeDownIndex { kVqeDownEnable = 0, kVqeDownAnr, kVqeDownAgc, kVqeDownAiVad, kVqeDownDrc = 5 };

typedef int32_t (*RtcAudioAppCallback)(int32_t first, void* frame);

// The bits of a caps record's callback mask, one per application callback.
constexpr uint32_t kRtcAudioCallbackPostProcess = 0;
constexpr uint32_t kRtcAudioCallbackExternalPlay = 1;
constexpr uint32_t kRtcAudioCallbackRecordAll = 2;
constexpr uint32_t kRtcAudioCallbackAfterEncode = 3;
constexpr uint32_t kRtcAudioCallbackBeforeDecode = 4;
constexpr uint32_t kRtcAudioCallbackBeforeEncode = 5;
constexpr uint32_t kRtcAudioCallbackNodeVqe = 6;
constexpr uint32_t kRtcAudioCallbackNodeMicIn = 7;
// The application callback stored for a mask bit (null when none or out of range).
RtcAudioAppCallback RtcAudioAppDataCallback(uint32_t bit);

// GetStat kinds: 0 the receive streams' RTP/RTCP counts.
constexpr uint32_t kRtcAudioStatRxTx = 0;

struct RTC_AUDIO_CAPS {
  uint32_t uiSessionId;
  uint32_t bEnableAudioRouteManager;
  uint32_t bInterruptDealByOXE;
  uint32_t uiAudioRoute;
  uint32_t uiDefaultRoute;
  uint32_t bExtInput, uiInputSamplesPerSec, uiInputChannels;
  char acInputDeviceName[256];
  uint8_t aucReserved1[4];
  uint32_t bExtOutput, uiOutputSamplesPerSec, uiOutputChannels;
  char acOutputDeviceName[256];
  uint8_t aucReserved2[520];
  float fMicScale;
  uint32_t uiDeviceOptionMask;
  uint32_t uiDeviceMask;
  uint8_t aucReserved3[8];
  uint32_t bMicMute;
  uint32_t bSpeakerMute;
  uint32_t uiVolumeInfoMask;
  uint8_t aucReserved4[4];
  uint32_t bBgmShare;
  uint32_t uiNotifyTime;
  uint32_t bHowlingDetect;
  uint32_t bPassDeviceVqe;
  uint8_t aucReserved5[4];
  int32_t iVqeVersion;
  uint32_t uiVadFlag;
  uint32_t uiVqeMode;
  uint8_t aucReserved6[16];
  uint32_t uiAudioParamMask;
  RtcAudioVqeBlock stVqe;
  uint8_t ucReserved7;
  uint8_t ucSpeakerVolume;
  uint8_t aucReserved8[2];
  uint32_t uiVolumeMask;
  uint8_t aucReserved9[8];
  uint32_t uiMuteMask;
  uint32_t uiCallbackMask;
  uint8_t aucReserved10[4];
  RtcAudioAppCallback apfnCallbacks[8];
  struct {
    uint32_t bLoad;
    char acPath[260];
    uint8_t aucPad[256];
  } stAiModel;
  uint32_t uiAiModelMask;
  uint32_t uiCapsMask;
  uint32_t bBypassHwVqe;
  uint32_t uiMicPermission;
  uint8_t aucReserved11[1040];
  uint32_t bTrace;
  uint32_t uiRecordAudioLevel;
  uint8_t aucReserved12[4120];
};
static_assert(sizeof(void*) != 8 || sizeof(RTC_AUDIO_CAPS) == 7080, "the caps record is 7080 bytes");
static_assert(offsetof(RTC_AUDIO_CAPS, apfnCallbacks) == 1312, "callbacks sit at 1312");

// Caps mask bits.
constexpr uint32_t kCapsDevices = 1u << 0;
constexpr uint32_t kCapsParams = 1u << 1;
constexpr uint32_t kCapsRoute = 1u << 3;
constexpr uint32_t kCapsVolume = 1u << 4;
constexpr uint32_t kCapsMute = 1u << 5;
constexpr uint32_t kCapsCallbacks = 1u << 7;
constexpr uint32_t kCapsDefaultRoute = 1u << 8;
constexpr uint32_t kCapsRouteManager = 1u << 9;
constexpr uint32_t kCapsAiModel = 1u << 10;
constexpr uint32_t kCapsVqe = 1u << 11;
constexpr uint32_t kCapsInterrupt = 1u << 12;
constexpr uint32_t kCapsBypassVqe = 1u << 13;
constexpr uint32_t kCapsTrace = 1u << 17;
// Audio-parameters mask bits.
constexpr uint32_t kParamVolumeInfo = 1u << 2;
constexpr uint32_t kParamVad = 1u << 4;
constexpr uint32_t kParamBgmShare = 1u << 5;
constexpr uint32_t kParamNotifyTime = 1u << 6;
constexpr uint32_t kParamHowling = 1u << 7;
constexpr uint32_t kParamDeviceVqe = 1u << 9;
constexpr uint32_t kParamVqeVersion = 1u << 11;
constexpr uint32_t kParamVqeMode = 1u << 12;

// ---- the caps-info record ----
struct RtcAudioDeviceEntry {
  char acName[256];
  char acText1[1024];
  char acText2[1024];
  uint64_t ullValue;
  uint32_t uiValue;
};
static_assert(sizeof(RtcAudioDeviceEntry) == 2320, "a device entry is 2320 bytes");
struct RtcAudioCodecEntry {
  char acName[32];
  uint32_t uiPayloadType;
  uint8_t aucReserved[8];
};
static_assert(sizeof(RtcAudioCodecEntry) == 44, "a codec entry is 44 bytes");

constexpr uint32_t kCapsInfoDevices = 1u << 0;
constexpr uint32_t kCapsInfoRoute = 1u << 3;
constexpr uint32_t kCapsInfoCodecs = 1u << 6;
constexpr uint32_t kCapsInfoVqe = 1u << 11;
constexpr uint32_t kCapabilityWord = 183919616;
constexpr uint32_t kDeviceTypeInput = 1;
constexpr uint32_t kDeviceTypeOutput = 4096;
// Answers of the queries.
constexpr int32_t kRtcAudioQueryUninit = 2;
constexpr int32_t kRtcAudioQueryNullArg = 4;

struct RTC_AUDIO_CAPS_INFO {
  uint32_t uiParamMask;
  char acVersion[128];
  uint8_t aucReserved1[4];
  uint8_t ucInputCount;
  uint8_t ucOutputCount;
  uint8_t aucReserved2[6];
  RtcAudioDeviceEntry* pstInputDevices;
  RtcAudioDeviceEntry* pstOutputDevices;
  uint32_t uiDeviceMask;
  uint8_t aucReserved3[4];
  uint8_t ucCodecCount;
  uint32_t uiInputScale;
  uint32_t uiSecondCodec;
  uint8_t aucReserved4[12];
  uint32_t uiCapability;
  uint8_t aucReserved5[48];
  uint32_t uiCodecMask;
  RtcAudioCodecEntry* pstCodecs;
  uint8_t aucReserved6[4];
  uint32_t uiVolumeMask;
  uint8_t aucReserved7[12];
  uint32_t uiAudioRoute;
  RtcAudioVqeBlock stVqe;
};

// ---- file playback ----
constexpr int32_t kFilePlayLocal = 0;
enum RtcFileOper { kFileOperStart = 0, kFileOperPause, kFileOperResume, kFileOperStop, kFileOperVolume };
enum RtcFileFormat { kFileFormatPcm = 0, kFileFormatWav = 1, kFileFormatMp3 = 3 };
struct RTC_AUDIO_FILE_PLAY {
  int32_t iPlayType;
  int32_t iPlayIndex;
  int32_t iOperType;
  int32_t iLoop;
  uint8_t aucReserved[4];
  float fVolumeScaling;
  char acFileName[516];
};
static_assert(sizeof(RTC_AUDIO_FILE_PLAY) == 540, "the file-play record is 540 bytes");

// The engine's file-I/O record: a file name (kind 2) or a sink (kind 3).
constexpr int32_t kFileIoName = 2;
constexpr int32_t kFileIoCallback = 3;
typedef void (*RtcAudioRecordSink)(void* user, const void* data);
struct RtcAudioSinkRecord {
  RtcAudioRecordSink pfnSink;
  void* pUser;
};
struct RtcAudioFileIo {
  int32_t iKind;
  const void* pTarget;  // the file name or an RtcAudioSinkRecord
  uint64_t ullReserved;
};
static_assert(sizeof(void*) != 8 || sizeof(RtcAudioFileIo) == 24, "the file-I/O record is 24 bytes");

// The engine's device parameter record for external devices.
struct RtcAudioDevParam {
  uint32_t uiDevice;  // 1 input, 2 output
  uint8_t bExternal;
  uint32_t uiSampleRate;
  uint32_t uiChannels;
};

// ---- engine table ----
// What the engine hands a play-data tap: the frame about to be played at
// `position` (0 post-processing, 1 external playback).
struct RtcAudioPlayRecord {
  int32_t iPosition;
  int32_t iSamples;
  int16_t* psData;
  int32_t iLength;  // bytes
  int32_t iSampleRate;
  int32_t iBitsPerSample;
};
typedef void (*RtcAudioPlayTap)(const RtcAudioPlayRecord* record);
// What the engine hands a capture-node tap (position 0 processed capture,
// 1 raw microphone input), in the format asked for at registration.
struct RtcAudioNodeRecord {
  int32_t iSampleRate;
  int32_t iBitsPerSample;
  int32_t iChannels;
  void* pData;
  int32_t iLength;  // bytes
};
typedef void (*RtcAudioNodeTap)(const RtcAudioNodeRecord* record);
struct RtcAudioNodeFormat {
  int32_t iSampleRate;
  int32_t iBitsPerSample;
  int32_t iChannels;
};
// The specified-node VQE option record (16 bytes): the first word is not read.
struct RtcAudioNodeOption {
  uint32_t uiReserved;
  int32_t iSampleRate;
  int32_t iBitsPerSample;
  int32_t iChannels;
};
static_assert(sizeof(RtcAudioNodeOption) == 16, "the node option record is 16 bytes");
// The application's PCM for the send-side mix.
struct RtcAudioMixFeed {
  int16_t* psData;
  uint32_t uiSamples;
  uint32_t uiSampleRate;
  uint32_t uiChannels;
  uint32_t uiBitsPerSample;
};
// The engine's mix input: length in bytes.
struct RtcAudioEngineFeed {
  int16_t* psData;
  uint32_t uiLength;
  uint32_t uiSampleRate;
  uint32_t uiBitsPerSample;
  uint32_t uiChannels;
};

struct RtcAudioControlOps {
  int32_t (*SetAudioDeviceParams)(const RtcAudioDevParam* params);
  int32_t (*SetMicVolumeScale)(float level);
  int32_t (*GetMicVolumeScale)(float* level);
  int32_t (*SetSpeakerVolume)(int32_t level);
  int32_t (*SetSpeakerVolumeScale)(float level);
  int32_t (*GetSpeakerVolumeScale)(float* level);
  int32_t (*SetAudioRoute)(int32_t route);
  int32_t (*SetAudioDefaultRoute)(int32_t route);
  int32_t (*GetAudioRoute)(int32_t* route);
  int32_t (*SetRouteMode)(int32_t mode);
  int32_t (*SetCategoryByOXE)(int32_t on);
  int32_t (*GetInputLevel)(int32_t* level);
  int32_t (*GetOutputLevel)(int32_t* level);
  int32_t (*EnableMicCheck)(int32_t on);
  int32_t (*EnableVoiceDetect)(int32_t on);
  int32_t (*SetEnableAudioRouteManager)(int32_t on);
  int32_t (*SetDealInterruptByOXE)(int32_t on);
  int32_t (*SetVqeVersion)(int32_t version);
  int32_t (*EnableHowlingCheck)(int32_t direction, int32_t on);
  int32_t (*EnableVQM)(int32_t direction, int32_t on);
  int32_t (*EnableUpstreamSVC)(int32_t channel, int32_t on);
  int32_t (*SetTNRStatus)(int32_t status);
  // The eight capture switches in RtcVqeUpIndex order from AEC on.
  int32_t (*SetUpVqeStatus)(int32_t enable, const int32_t* switches);
  int32_t (*SetDownVqeStatus)(int32_t enable, int32_t anr, int32_t agc);
  int32_t (*OpenBGMShare)();
  int32_t (*CloseBGMShare)();
  int32_t (*VqeSetParamPath)(uint32_t load, uint32_t mask, const char* path);
  int32_t (*GetVersion)(char* out, uint32_t size);
  int32_t (*GetNofCodecs)(int32_t* count);
  int32_t (*GetCodecInfor)(int32_t index, OXE_CodecInst* codec, OXE_EncoderMode* mode);
  // Files and recording.
  int32_t (*PlayPCMCreateIndex)(int32_t* index);
  int32_t (*PlayPCMStartDevice)(int32_t index, const RtcAudioFileIo* io, int32_t loop,
                                int32_t format, float scaling);
  int32_t (*PausePlayingFile)(int32_t index, int32_t pause);
  int32_t (*StopPlayingFile)(int32_t index);
  int32_t (*SetFilePlayoutScaling)(int32_t index, float scaling);
  int32_t (*StartRecordingAll)(const RtcAudioFileIo* io, const OXE_CodecInst* codec);
  int32_t (*StopRecordingAll)();
  int32_t (*StartRecordingMicrophone)(const RtcAudioFileIo* io, const OXE_CodecInst* codec);
  int32_t (*StopRecordingMicrophone)();
  // Application taps and the send-side mix. A null tap unregisters.
  int32_t (*RegPlayDataCallBack)(int32_t position, RtcAudioPlayTap tap);
  int32_t (*RegisterAudioDataCallback)(int32_t position, const RtcAudioNodeFormat* format,
                                       RtcAudioNodeTap tap);
  int32_t (*UnRegisterAudioDataCallback)(int32_t position);
  int32_t (*FeedAudioMixData)(const RtcAudioEngineFeed* feed);
};

// The table in use (never null) and the default one. Install before use;
// null installs the default.
const RtcAudioControlOps* RtcAudioControl();
const RtcAudioControlOps* RtcAudioDefaultControlOps();
void RtcAudioSetControlOps(const RtcAudioControlOps* ops);

// ---- events ----
// Raises an event through the audio event callback (dropped while none is
// set) or, for the events the media layer must always see, through its
// forwarder.
void RtcAudioRaiseEvent(uint32_t eventId, uint32_t param, void* data, uint32_t length);
void RtcAudioForwardEvent(uint32_t eventId, uint32_t param, void* data, uint32_t length);

// The notification handlers (any engine thread).
void ProcOxePlayPcmEndNotify(const RtcAudioEngineNotify* notify);
void ProcOxeAudioDevPluginNotify(const RtcAudioEngineNotify* notify);
void ProcOxeNoActionNotify(const RtcAudioEngineNotify* notify);
void ProcOxeIosInterruptionNotify(const RtcAudioEngineNotify* notify);
void ProcOxeIosAudiounitInitNotify(const RtcAudioEngineNotify* notify);
void ProcOxeDeviceSysapiErrorNotify(const RtcAudioEngineNotify* notify);
void ProcOxeVoiceDetectNotify(const RtcAudioEngineNotify* notify);
void ProcOxeAudioReportNotify(const RtcAudioEngineNotify* notify);
void ProcOxeMicRecordErr(const RtcAudioEngineNotify* notify);
void ProcOxeSpeakerPlayErr(const RtcAudioEngineNotify* notify);
void ProcOxeVqeHowlUpFlagNotify(const RtcAudioEngineNotify* notify);
void ProcOxeVqeHowlDownFlagNotify(const RtcAudioEngineNotify* notify);
void ProcOxeAudioDecodeFirstPktNotify(const RtcAudioEngineNotify* notify);
// The engine's notification procedure (registered at start-up): runs the
// handler of the notification's id; nothing while no audio event callback
// is set.
void RTCAudioNotifyDispatch(const RtcAudioEngineNotify* notify);
// The engine's key-log line function (registered at start-up): raises the
// line as audio alarm 7 of type 10 ("audio_key_info"). Any engine thread.
void RTCAudioRegKeyLogCallback(void* user, const char* text);
// Forgets which first decoded packets were reported (on a close).
void RTCAudioClearFirstDecodedKeys();

// ---- devices, routes, volume, levels (process-wide) ----
int32_t RTCAudioModifyDevice(const RTC_AUDIO_CAPS* caps);
void RTCAudioModifyDeviceOption(const RTC_AUDIO_CAPS* caps);
void RTCAudioSetAudioDevParams(uint32_t device, uint32_t external, uint32_t rate, uint32_t channels);
void RTCAudioSetSpkVolume(uint32_t volume);
// 0, or 1 when an unmute failed.
int32_t RTCAudioSetGlobalVolumeInfo(const RTC_AUDIO_CAPS* caps);
// 0, or 1 while the route manager is switched off.
int32_t RTCAudioSetAudioRoute(uint32_t route);
int32_t RTCAudioSetAudioDefaultRoute(uint32_t route);
void RTCAudioGetAudioRoute(uint32_t* route);
int32_t RTCAudioDevGetMicInputLevel();
int32_t RTCAudioDevGetSpkOutputLevel();
void RTCAudioSetRouteManagerSwitch(uint32_t on);

// ---- caps ----
// Applies the audio algorithms' defaults after the engine started.
void RTCAudioInitCoreAlgorithmCaps();
int32_t RTCAudioSetGlobalAudioCaps(const RTC_AUDIO_CAPS* caps);
void RTCAudioSetParams(const RTC_AUDIO_CAPS* caps);
void RTCAudioSetVqeParams(const RTC_AUDIO_CAPS* caps);
int32_t RTCAudioOperateBGMShare(uint32_t on);
int32_t RTCAudioGetNumCodecs(uint32_t* count);
int32_t RTCAudioGetCodecCapsInfo(int32_t index, OXE_CodecInst* codec);
void RTCAudioGetCodecsCaps(RTC_AUDIO_CAPS_INFO* info);

// ---- files ----
int32_t RTCAudioFileLocalPlay(RTC_AUDIO_FILE_PLAY* record);
// The engine's format word for a file name.
int32_t RtcAudioFileFormatOf(const char* name);
// The callbacks a caps record selects (its callback mask), in two halves.
// The first runs in the application's own MEDIA_SetAudioCaps, on its
// thread: the record's callbacks replace the stored ones for every call
// that starts from its return on (the sessions' streams take a replaced
// encode or decode callback at once, RtcAudioHandDataCallbacks), and,
// outside any callback, it returns only once no call of a replaced callback
// that began before is still running on another thread (inside one it
// returns at once). It answers the mask bits it replaced. The second half
// runs on "rtc_m_a": the engine's taps and the record-all recording follow
// the callbacks stored by then, for the bits of `mask`.
uint32_t RtcAudioReplaceDataCallbacks(const RTC_AUDIO_CAPS* caps);
void RtcAudioFollowDataCallbacks(uint32_t mask);
// Both halves at once, on the calling thread.
void RTCAudioSetDataCallback(const RTC_AUDIO_CAPS* caps);
// Hands the stored before-encode, after-encode and before-decode callbacks
// to `manager` (before each stream update), in order with the replacements.
class IRTCAudioStreamMgr;
void RtcAudioHandDataCallbacks(IRTCAudioStreamMgr* manager);
void RTCAudioRecordAllCallBack(void* user, const void* data);
RtcAudioAppCallback RtcAudioRecordAllCallbackForTesting();
// The engine taps behind the post-process, external-play and specified-node
// callbacks: each registers or removes the engine's tap as `enable` says.
void RTCAudioSetPostProcessCallback(int32_t enable);
void RTCAudioSetExternalCallback(int32_t enable);
void RTCAudioSetSpecifyNodeVQECallback(int32_t enable);
void RTCAudioSetSpecifyNodeMicInCallback(int32_t enable);
// The engine's side of those taps (engine audio threads).
void RTCAudioPlayDataCallBack(const RtcAudioPlayRecord* record);
void RTCAudioSpecifyNodesVQEDataCallBack(const RtcAudioNodeRecord* record);
void RTCAudioSpecifyNodesMicInDataCallBack(const RtcAudioNodeRecord* record);
// The specified-node VQE option in force.
RtcAudioNodeOption RtcAudioSpecifyNodesVQEOption();

// ---- send-interval jitter (process-wide) ----
// `nowMs` is the caller's monotonic reading.
void MeasureSendInterval(uint64_t nowMs);
uint32_t GetSendIntervalJitterMax();
uint32_t GetSendIntervalJitterAvg();
double GetSendIntervalJitterSmoothed();
void ResetSendIntervalJitter();
void RequestSendIntervalFullReset();

// Test control: the process-wide control state back to its values at load.
void RtcAudioControlResetForTesting();

#endif  // MEDIA_AUDIO_RTC_AUDIO_CONTROL_H
