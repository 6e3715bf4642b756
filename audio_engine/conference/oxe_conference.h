// The conference mixer: the one meeting point of every audio stream of the
// engine.
//
// Render side (every pull): the decoded 10 ms frame of each receive channel
// (up to 18) is brought to one mix rate (48 kHz when a channel runs at
// 48 kHz, else 16 kHz), scaled by the channel's output gain; of the channels
// not silenced locally at most the three loudest are played, together with
// the local files being played (five play slots) and the microphone-check
// loopback. Send side (every captured frame): each send channel gets the
// local microphone frame with its input gain at its own send rate. The mixer
// also feeds the record-all recording (send side and speaker mix in one file)
// through a thread of its own, and the microphone recording.
//
// Files are opened, read and written by the file layer
// (oxe_multimedia_seams.h, implemented in audio_engine/file/).
//
// Threads: the render pull (the device's render thread), "VARN_Process", API
// threads and the record-all thread. The channel-table lock guards
// registration, the mix-rate computation and the record-all thread's start
// and stop; each channel lock guards its send frame and send rate; each play
// slot's lock its file; the play-index lock the index table. Switches and
// gains are plain words written by the API and read by the mix. Nothing is
// allocated per frame except a resampler after a rate change.
#ifndef AUDIO_ENGINE_CONFERENCE_OXE_CONFERENCE_H
#define AUDIO_ENGINE_CONFERENCE_OXE_CONFERENCE_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/file/oxe_file.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_pcm_pool.h"
#include "audio_engine/vqm/oxe_pcm_level.h"

#define OXE_CONF_CHANNELS 18
#define OXE_CONF_PLAY_SLOTS 5
#define OXE_CONF_FRAME_BYTES 960
#define OXE_CONF_POOL_FRAMES 20
#define OXE_CONF_RECORD_ALL_KEEP 5

// Mixer result codes.
#define OXE_CONF_ERR_PARAM 0x3001
#define OXE_CONF_ERR_NOMEM 0x3002
#define OXE_CONF_ERR_POOL_FULL 0x300B
#define OXE_CONF_ERR_NO_MIXER 0x300C
#define OXE_CONF_ERR_NOT_CREATED 0x2001

// Play-slot states and play-index states.
enum { OXE_PLAY_IDLE = 0, OXE_PLAY_PLAYING = 1, OXE_PLAY_MARKED = 3, OXE_PLAY_STOPPED = 4 };
enum { OXE_PLAY_INDEX_FREE = 0, OXE_PLAY_INDEX_USED = 1, OXE_PLAY_INDEX_FAILED = 2 };

// A playing or recording context. The file belongs to the file layer.
typedef struct OXE_PlayCommon {
  OXE_OS_CriticalSection* hLock;
  // Null: no file open. Written under hLock; the audio threads test it
  // without the lock (is a recording on?).
  std::atomic<void*> pstFile;
  float fScale;
  uint8_t ucPause;
  int32_t iState;
  int32_t iSampleRate;  // of the open file
} OXE_PlayCommon;

typedef struct OXE_MixSource {
  void* pStream;
  uint32_t uiEnergy;
  int32_t iSelected;
  int16_t* psData;
} OXE_MixSource;

typedef struct OXE_ConfChannel {
  std::atomic<int32_t> iSendRate;  // 0 until set
  int32_t iSendSrcRate;            // pair of the send resampler
  int32_t iSendDstRate;
  int16_t asSendFrame[OXE_CONF_FRAME_BYTES / 2];
  int16_t asRecvFrame[OXE_CONF_FRAME_BYTES / 2];
  std::atomic<float> fInputScale;
  float fPrevInputGain;
  std::atomic<float> fOutputScale;
  float fPrevOutputGain;
  void* pSendResampler;
  void* pRecvResampler;
  OXE_OS_CriticalSection* hLock;
  int32_t iRecvSrcRate;      // rate of the frame last put
  // Its value at the previous pull. Written by the render thread's mix and
  // read by the send side's thread when it asks for the mix rate.
  std::atomic<int32_t> iRecvPrevSrcRate;
  int32_t iFrameTag;
  OXE_MixSource stSource;
  std::atomic<int32_t> iPlayout;
  std::atomic<int32_t> iSend;
} OXE_ConfChannel;

typedef struct OXE_Conference {
  int32_t iOutChannels;  // 1
  int32_t iOutBits;      // 16
  OXE_PlayCommon stMicRecord;
  int16_t asLocalSendFrame[OXE_CONF_FRAME_BYTES / 2];
  std::atomic<int32_t> iSendConfRate;
  std::atomic<int32_t> iMixRate;
  int32_t iPrevMixRate;
  OXE_ConfChannel* apChannel[OXE_CONF_CHANNELS];
  OXE_OS_CriticalSection* hChannelLock;
  std::atomic<uint8_t> ucMicCheck;
  OXE_PCMPool* pstMicCheckPool;
  OXE_PlayCommon astSlot[OXE_CONF_PLAY_SLOTS];
  int16_t asFileMix[OXE_CONF_FRAME_BYTES / 2];
  int32_t aiPlayIndex[OXE_CONF_PLAY_SLOTS];
  int32_t iLastPlayIndex;
  OXE_OS_CriticalSection* hPlayIndexLock;
  std::atomic<int32_t> iConfOutRate;
  OXE_PlayCommon stRecordAll;
  OXE_PCMPool* pstRecordAllSendPool;
  OXE_PCMPool* pstRecordAllSpeakerPool;
  uint8_t ucSendPrimed;
  uint8_t ucSpeakerPrimed;
  OXE_OS_ThreadHandle hRecordAllThread;
  uint8_t ucHasRecordAllThread;
  OXE_OS_Event* hRecordAllExit;
  std::atomic<uint8_t> ucRecordAllRun;
  void* pfnRecordGetFrame;
  // Scratch of the render mix (render thread only).
  int16_t asScratch[OXE_CONF_FRAME_BYTES / 2];
  int16_t asRecordFrame[OXE_CONF_FRAME_BYTES / 2];
  int32_t aiAcc[OXE_CONF_FRAME_BYTES / 2];
  int16_t asFileFrame[OXE_CONF_PLAY_SLOTS][OXE_CONF_FRAME_BYTES / 2];
} OXE_Conference;

extern "C" {

// 0, or 0x3002 when an allocation fails (nothing stays). A second call while
// the mixer exists does nothing.
int32_t OXE_Conf_Create(void);
void OXE_Conf_Destroy(void);
// 0 and the mixer, or 0x300C.
int32_t OXE_Conference_GetHandle(void** handle);
// 0 (also when it exists), 0x3002, 0x300C without mixer, 0x3001 for an id above 17.
int32_t OXE_Conf_RegChannel(uint32_t channel);
void OXE_Conf_UnRegChannel(uint32_t channel);
int32_t OXE_Conf_OutFreqSet(uint32_t channel, int32_t rate);
int32_t OXE_Conf_SetPlayout(uint32_t channel, int32_t on);
int32_t OXE_Conf_GetPlayout(uint32_t channel, int32_t* out);
int32_t OXE_Conf_SetSend(uint32_t channel, int32_t on);
int32_t OXE_Conf_SetOutputScale(uint32_t channel, float scale);
int32_t OXE_Conf_SetInputScale(uint32_t channel, float scale);
int32_t OXE_Conf_GetInputScale(uint32_t channel, float* out);
void OXE_Conf_SetMicCheck(int32_t on);
int32_t OXE_Conf_GetMicCheck(void);

// Per 10 ms.
int32_t OXE_Conf_Channel_Mix_Output(OXE_AudioFrame* frame);
// The channel's send frame into `out` (psData with 960 bytes of room).
int32_t OXE_Conf_UpGetFrame(uint32_t channel, OXE_AudioFrame* out);
// One decoded receive frame of the channel (its own rate, at most 960 bytes);
// always 0.
int32_t OXE_ConfDown_PutFrame(uint32_t channel, const OXE_AudioFrame* frame, void* stream);
// The mixed speaker frame into `out` (psData with 960 bytes of room).
int32_t OXE_Conf_DownGetFrame(OXE_AudioFrame* out);
// The render mix rate: 48000 or 16000. 0 (16000 without mixer).
int32_t OXE_Conf_GetMixFreq(int32_t* out);
int32_t OXE_Conf_IsFilePlaying(void);

// Play slots.
int32_t OXE_Conf_PlayPCM_GetIndex(int32_t* index);
// Starts the described file in slot `index` (see OXE_MultiMedia_StartPlayingFileCommon).
int32_t OXE_Conf_PlayPCM_Index(int32_t index, const OXE_FileDesc* description,
                               const OXE_PlayParams* play);
int32_t OXE_Conf_StopPlayPCM(int32_t index);

// Recording.
int32_t OXE_Conf_PutRecordAll(OXE_AudioFrame* frame);
int32_t OXE_StartRecordAllThread(void);
int32_t OXE_StopRecordAllThread(void);
int32_t OXE_RecordGetFrameRegister(void* function);

// Queries of the run loop.
int32_t OXE_Conf_PutMicCheckFrame(OXE_AudioFrame* frame);
int32_t OXE_Conf_GetUpMixOutput(int16_t** data, int32_t* rate);
int32_t OXE_Conf_GetChannelPlayoutStatus(uint32_t channel);
int32_t OXE_Conf_GetLocalPlayStatus(int32_t slot);
int32_t OXE_Conf_GetMicCheckStatus(void);
int32_t OXE_Conf_GetMicRecordStatus(void);

// The record-all context (whose file the file layer opens) and the mixer's
// state, for the file layer and tests; null without mixer.
OXE_PlayCommon* OXE_Conf_GetRecordAllContext(void);
OXE_Conference* OXE_Conf_Get(void);

}  // extern "C"

#endif  // AUDIO_ENGINE_CONFERENCE_OXE_CONFERENCE_H
