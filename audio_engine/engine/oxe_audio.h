// The processing chain: the one process-wide instance (OXE_Audio) between the
// device layer and the run loop, holding what both directions need - the
// resamplers between the device rates and the processing rate (16 or
// 48 kHz, the conference rate), the echo-reference ring (oxe_clk_compensate),
// the voice-enhancement instance, gains, level and energy records, the
// switches the engine's API turns, and the locks that keep the capture chain,
// the render chain and control calls apart.
//
// Per frame: OXE_Audio_VQEUp (capture side, on "VARN_Process") converts the
// microphone frame to the processing rate, takes the time-aligned far-end
// reference from the ring, runs the voice enhancement, applies the microphone
// gain, serves the data callbacks and mixes in shared background music;
// OXE_Audio_VQEDown (render side, on the render thread) applies the playout
// gain, writes the far-end reference into the ring and converts the mix to
// the render device rate. The voice enhancement runs only on the capture side.
//
// Lock order: rate-update, up, down, VQE-up, VQE-down. The capture chain holds
// the up lock for its whole frame, the render chain the down lock; a rate
// rebuild holds both; every voice-enhancement call holds the VQE locks. Gains
// and switches are plain words. Nothing is allocated per frame except a
// resampler created on first use.
#ifndef AUDIO_ENGINE_ENGINE_OXE_AUDIO_H
#define AUDIO_ENGINE_ENGINE_OXE_AUDIO_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/engine/oxe_clk_compensate.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/vqm/oxe_pcm_level.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

// Chain result codes.
#define OXE_AUDIO_ERR_CREATE 0x2002   // 8194: allocation, locks, resamplers, echo reference
#define OXE_AUDIO_ERR_DEVFREQ 0x2003  // 8195: device rates unreadable
#define OXE_AUDIO_ERR_ARG 0x2013      // 8211: null argument or no instance

#define OXE_AUDIO_PROC_RATE_DEFAULT 16000
#define OXE_AUDIO_PROC_RATE_HIGH 48000
#define OXE_AUDIO_FRAME_BYTES 960
#define OXE_AUDIO_RENDER_BYTES 1920
#define OXE_AUDIO_CLK_FRAMES 100
#define OXE_AUDIO_VQE_SCENARIO 3
#define OXE_AUDIO_DATA_CALLBACKS 2
#define OXE_AUDIO_PATH_LEN 260

// Data-callback positions: processed and raw capture frames.
#define OXE_AUDIO_DATA_PROCESSED 0
#define OXE_AUDIO_DATA_RAW 1

typedef struct OXE_AudioDataCallbackCfg {
  int32_t iSampleRate;
  int32_t iSampleFormat;  // 16: 16-bit integers; any other value: 32-bit floats
  uint8_t aucReserved[4];
} OXE_AudioDataCallbackCfg;

typedef struct OXE_AudioDataCallbackFrame {
  int32_t iSampleRate;
  int32_t iSampleFormat;
  int32_t iChannels;  // 1
  void* pData;
  int32_t iLength;    // bytes
} OXE_AudioDataCallbackFrame;

typedef void (*OXE_AudioDataCallback)(const OXE_AudioDataCallbackFrame* frame);

// What OXE_Audio_GetClkBufStatistics reports (108 bytes).
typedef struct OXE_ClkBufStatistics {
  uint32_t uiCurrentMs;
  uint32_t uiMaxMs;
  uint32_t uiRecordingLatency;
  uint32_t uiPlaybackLatency;
  uint32_t uiMaxTarget;
  uint32_t uiWrites;
  uint32_t uiReads;
  uint32_t uiOverflows;
  uint32_t uiUnderflows;
  uint32_t uiAdjustments;
  int32_t iLargestAdjust;
  int32_t iSmallestAdjust;
  int32_t iSumAdjust;
  uint32_t uiSecondAdjustments;
  uint32_t auiReserved[7];
  uint32_t uiHowlingSpectrumCount;  // byte 84
  uint32_t uiCaptureCount;          // filled by OXE_GetRecAndPlayStats
  uint32_t uiRenderCount;
  uint32_t auiRest[3];
} OXE_ClkBufStatistics;

// The device-parameter record of OXE_SetAudioDeviceParams.
typedef struct OXE_AudioDeviceParams {
  uint32_t uiDevDir;          // 1 capture, 2 render
  uint8_t bEnableExternal;    // 1 external, 0 device
  uint32_t uiSampleRate;      // 0 means 48000
  uint32_t uiChannels;        // 0 means 1 (render only)
} OXE_AudioDeviceParams;

typedef struct OXE_Audio {
  void* pCaptureResampler;
  void* apPlayResampler[2];
  OXE_ClkComp* pstClkComp;
  OXE_OS_CriticalSection* hVQEUpLock;
  OXE_OS_CriticalSection* hVQEDownLock;
  OXE_PCM_LevelMeter stCaptureLevel;
  OXE_EnergyQue stCaptureEnergy;
  OXE_PCM_LevelMeter stPlayLevel;
  OXE_EnergyQue stPlayEnergy;
  OXE_OS_CriticalSection* hCriticalUp;
  OXE_OS_CriticalSection* hCriticalDown;
  OXE_OS_CriticalSection* hUpdateReSample;
  std::atomic<uint32_t> uiProcRate;
  uint32_t uiRecordRate;  // last given to the voice enhancement
  std::atomic<float> fMicGain;
  std::atomic<float> fPlayGain;
  float fLastMicGain;
  float fLastPlayGain;
  std::atomic<uint32_t> uiRecAudioRate;
  std::atomic<uint32_t> uiPlayRate;
  std::atomic<uint8_t> bIsRichMeida;
  std::atomic<uint8_t> tUpVqeDisable;
  std::atomic<uint8_t> tDownVqeDisable;
  std::atomic<uint8_t> ucUpVqm;
  std::atomic<uint8_t> ucDownVqm;
  std::atomic<uint8_t> ucEncoding;
  std::atomic<uint8_t> ucOutputResetDone;
  std::atomic<uint32_t> uiVqeVersion;
  uint8_t ucAiNrStatus;
  QZ_VQE_Handle* pstVqeHandle;
  uint8_t ucNeon;
  std::atomic<uint8_t> ucMicFrame;
  OXE_OS_CriticalSection* hDataCallbackLock;
  void* apDataResampler[OXE_AUDIO_DATA_CALLBACKS];
  OXE_AudioDataCallbackCfg astDataCfg[3];
  OXE_AudioDataCallback apfnDataCallback[OXE_AUDIO_DATA_CALLBACKS];
  int32_t aiDataResamplerRate[OXE_AUDIO_DATA_CALLBACKS];  // frame rate it was made for
} OXE_Audio;

extern "C" {

// ---- instance ----
int32_t OXE_Audio_Create(void);
// "Destory": spelled as the interface has it.
int32_t OXE_Audio_Destory(void);
// The instance (null before creation); for the chain's own files and tests.
OXE_Audio* OXE_Audio_Get(void);
// Callers hold the up and down locks.
void OXE_Audio_UpdateProcFreqHandles(OXE_Audio* audio);
int32_t OXE_Audio_StartPlay(void);
int32_t OXE_Audio_StopPlay(void);
int32_t OXE_Audio_StartRecord(void);
int32_t OXE_Audio_StopRecord(void);

// ---- controls ----
int32_t OXE_Audio_SetVqeDisable(uint8_t upDisable, uint8_t downDisable);
void OXE_Audio_SetUpVqeStatus(int32_t status);
void OXE_Audio_SetDownVqeStatus(int32_t status);
int32_t OXE_AUDIO_GetUpVqeStatus(void);
int32_t OXE_AUDIO_GetDownVqeStatus(void);
int32_t OXE_Audio_SetVqeVersion(int32_t version);
void OXE_Audio_EnableUpVQM(int32_t on);
void OXE_Audio_EnableDownVQM(int32_t on);
int32_t OXE_Audio_IsUpVqmEnabled(void);
int32_t OXE_Audio_IsDownVqmEnabled(void);
void OXE_Audio_EnableEncoding(int32_t on);
int32_t OXE_Audio_IsEncodingEnabled(void);
int32_t OXE_Audio_GetDownNRStatus(uint32_t* out);
void OXE_Audio_SetVqeTnrStatus(int32_t status);
int32_t OXE_Audio_SetHowlingSupStatus(int32_t status);
void OXE_Audio_EnableHowlingCheck(int32_t direction, int32_t on);
void OXE_Audio_EnableVoiceDetect(int32_t on);
// Route settings: route mode 1 headphones, 2 Bluetooth, 0 otherwise; echo
// cancellation and noise reduction on for every route.
void OXE_Audio_SetVQEStatus(int32_t route);
void OXE_Audio_EnableRichMedia(uint8_t on);
void OXE_Audio_SetMicVolumeScale(float scale);
float OXE_Audio_GetMicVolumeScale(void);
void OXE_Audio_SetSpeakerVolumeScale(float scale);
float OXE_Audio_GetSpeakerVolumeScale(void);
int32_t OXE_Audio_GetInputLevel(int32_t* out);
int32_t OXE_Audio_GetOutputLevel(int32_t* out);
int32_t OXE_Audio_GetUpEnergy(uint8_t* out);
void OXE_Audio_UpEnergyNorm(const int16_t* samples, int32_t count);
int32_t OXE_Audio_GetProcRate(uint32_t* out);
// The processing rate, 16000 without an instance.
int32_t OXE_Audio_GetProcessRate(void);
int32_t OXE_Audio_GetClkBufStatistics(OXE_ClkBufStatistics* out);
int32_t OXE_Audio_SetVqeAiPath(const char* path, int32_t dataType);
int32_t OXE_Audio_SetQzVqmPath(const char* path, int32_t dataType);
int32_t OXE_Audio_SetVqeParamPath(void);
void OXE_Audio_Set_Data_CallBack(int32_t position, const OXE_AudioDataCallbackCfg* cfg,
                                 OXE_AudioDataCallback callback);
int32_t OXE_Audio_OpenResample(int32_t inRate, int32_t outRate, void** handle);
int32_t OXE_Audio_ApplyResample(void* handle, const int16_t* in, int16_t* out);
void OXE_Audio_ReinitResample(void* handle);
void OXE_Audio_Interleave(int16_t* dest, const int16_t* left, const int16_t* right, int32_t count);
// The voice enhancement's notifications and log output.
void OXE_VQE_NotifyCallBackProc(const OXE_VqeNotify* notify);
void OXE_Audio_LogOutPut(uint32_t level, const char* line);

// ---- capture side ----
void OXE_Audio_MarkMicFrame(void);
// One microphone frame into `out` (psData with 960 bytes of room).
void OXE_Audio_VQEUp(OXE_AudioFrame* in, OXE_AudioFrame* out);
int32_t OXE_Audio_PutBgmCaptureData(OXE_AudioFrame* frame);
void OXE_Audio_StartBgmRemix(void);
void OXE_Audio_StopBgmRemix(void);
void OXE_Audio_DataCallBackProc(int32_t position, const OXE_AudioFrame* frame);

// ---- render side ----
// One mixed frame into `out` (psData with 1,920 bytes of room).
void OXE_Audio_VQEDown(OXE_AudioFrame* in, OXE_AudioFrame* out);
void OXE_Audio_PlayData_Resample(const int16_t* in, int16_t* out, uint32_t samples,
                                 uint32_t outSamples);

// ---- external capture and render switching ----
int32_t OXE_Audio_SetDeviceParams(const OXE_AudioDeviceParams* params);
int32_t OXE_Audio_HandleCapture(const OXE_AudioDeviceParams* params);
int32_t OXE_Audio_HandleRender(const OXE_AudioDeviceParams* params);
int32_t OXE_Audio_HandleCapture_Enable(const OXE_AudioDeviceParams* params);
int32_t OXE_Audio_HandleCapture_Disable(void);
int32_t OXE_Audio_HandleRender_Enable(const OXE_AudioDeviceParams* params);
int32_t OXE_Audio_HandleRender_Disable(void);

}  // extern "C"

#endif  // AUDIO_ENGINE_ENGINE_OXE_AUDIO_H
