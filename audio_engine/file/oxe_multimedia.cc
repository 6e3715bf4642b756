/*
 * Keeps at most one open file in an OXE_PlayCommon and forwards pause, scale, reads and writes to
 * it under that context's lock. A start call turns its arguments into OXE_FileOpenParams, creates
 * the file into a local pointer and only then swaps it in through MmInstall; a stop call swaps in
 * null. Play and record contexts share this path and differ in the direction given to
 * OXE_File_Create. The recording rate lives outside the contexts, in one atomic shared by the
 * whole process.
 */
#include "audio_engine/file/oxe_multimedia.h"

#include <string.h>

#include <atomic>

#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"

namespace {

constexpr int32_t kMmDefaultRecordRate = 8000;
constexpr int32_t kMmCodedRecordRate = 8000;

// One value for all contexts, so the last successful PCM or coded format request sets it. It is
// atomic because OXE_MultiMedia_GetRecordFreq and OXE_MultiMedia_ResetRecordFreq touch it without
// holding a context lock.
std::atomic<int32_t> g_mmRecordRate{kMmDefaultRecordRate};

#define MM_LOG(level, ...) OXE_LOG(OXE_LOG_MEDIAENGINE, (level), __VA_ARGS__)

// Scoped hold on a context's lock, so that early returns release it too. A context whose hLock is
// null runs unlocked. The pointer is kept in lock_, so the section left is the one that was
// entered; copying is deleted because a second destructor would leave it twice.
class MmContextLock {
 public:
  explicit MmContextLock(OXE_PlayCommon* context) : lock_(context->hLock) {
    if (lock_ != nullptr) OXE_OS_CriticalSection_Enter(lock_);
  }
  ~MmContextLock() {
    if (lock_ != nullptr) OXE_OS_CriticalSection_Leave(lock_);
  }
  MmContextLock(const MmContextLock&) = delete;
  MmContextLock& operator=(const MmContextLock&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

// Each accepted rate gives a whole number of samples in 10 ms: 44100 Hz gives 441. Other rates are
// refused even where they would divide evenly, such as 32000.
bool MmContextFrameRate(int32_t rate) {
  return rate == 8000 || rate == 16000 || rate == 24000 || rate == 44100 || rate == 48000;
}

// Every result other than bad parameters and lack of memory becomes the open failure, so an I/O
// error is reported as OXE_FILE_ERR_OPEN.
int32_t MmOpenResultToCode(int32_t result) {
  if (result == OXE_FILE_RES_PARAM) return OXE_FILE_ERR_PARAM;
  if (result == OXE_FILE_RES_NOMEM) return OXE_FILE_ERR_NOMEM;
  return OXE_FILE_ERR_OPEN;
}

// The atomic load does not keep the file alive. Callers hold the context lock for as long as they
// use the pointer, since MmInstall may free it.
OXE_File* MmFileOf(const OXE_PlayCommon* context) {
  return static_cast<OXE_File*>(context->pstFile.load());
}

// Call with the context lock held: between the free and the store, pstFile still points at the
// freed file. A null file closes the current one.
void MmInstall(OXE_PlayCommon* context, OXE_File* file) {
  OXE_File_Free(MmFileOf(context));
  context->pstFile = file;
  context->iSampleRate = OXE_File_GetRate(file);
}

}  // namespace

int32_t OXE_Codec_GetWaveFormat(OXE_FileOpenParams* out, const OXE_FileDesc* request,
                                const OXE_RecordCodec* codec) {
  if (out == nullptr || request == nullptr || codec == nullptr) return OXE_FILE_ERR_PARAM;
  memset(out, 0, sizeof(*out));
  out->stDesc = *request;
  out->iSampleRate = codec->iSampleFreq;
  out->iChannels = 1;
  out->fScale = 1.0f;
  // Caller functions take samples at the codec's rate, so the codec name is not looked at and the
  // shared recording rate stays as it was.
  if (request->iType == OXE_FILE_SRC_CALLBACK) return 0;
  // acName may fill all its 30 bytes without a terminator; the extra byte makes strcmp stop inside
  // the copy.
  char name[OXE_RECORD_CODEC_NAME_LEN + 1];
  memcpy(name, codec->acName, OXE_RECORD_CODEC_NAME_LEN);
  name[OXE_RECORD_CODEC_NAME_LEN] = '\0';
  out->iFormat = OXE_FILE_FMT_WAV;
  if (strcmp(name, "L8") == 0 || strcmp(name, "L16") == 0) {
    out->iWavTag = OXE_WAV_TAG_PCM;
    // The second character tells the two names apart: '8' in "L8", '1' in "L16".
    out->iBitsPerSample = name[1] == '8' ? 8 : 16;
  } else if (strcmp(name, "PCMA") == 0 || strcmp(name, "PCMU") == 0) {
    out->iWavTag = name[3] == 'A' ? OXE_WAV_TAG_ALAW : OXE_WAV_TAG_MULAW;
    out->iSampleRate = kMmCodedRecordRate;
    out->iBitsPerSample = 8;
  } else {
    return OXE_FILE_ERR_PARAM;
  }
  // Reached only for a known name, so an unknown one leaves the previous rate in place.
  g_mmRecordRate.store(out->iSampleRate);
  return 0;
}

int32_t OXE_MultiMedia_StartPlayingFileCommon(OXE_PlayCommon* context,
                                              const OXE_FileDesc* description,
                                              const OXE_PlayParams* play) {
  MM_LOG(OXE_LOG_INFO, "pstPlayCommon");
  if (context == nullptr || description == nullptr || play == nullptr) {
    return OXE_FILE_ERR_PARAM;
  }
  context->fScale = play->fScale;
  context->ucPause = 0;
  OXE_FileOpenParams params;
  memset(&params, 0, sizeof(params));
  params.stDesc = *description;
  params.iFormat = play->iFormat;
  params.fScale = play->fScale;
  params.iLoopCount = play->iLoopCount;
  MmContextLock hold(context);
  OXE_File* file = nullptr;
  const int32_t result = OXE_File_Create(&file, &params, OXE_FILE_DIR_READ);
  if (result != OXE_FILE_RES_OK) return MmOpenResultToCode(result);
  MmInstall(context, file);
  context->iState = OXE_PLAY_PLAYING;
  return 0;
}

int32_t OXE_MultiMedia_StopPlayingFileCommon(OXE_PlayCommon* context) {
  MM_LOG(OXE_LOG_INFO, "OXE_MultiMedia_StopPlayingFileCommon pstPlayCommon");
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  MmContextLock hold(context);
  MmInstall(context, nullptr);
  context->iState = OXE_PLAY_STOPPED;
  return 0;
}

int32_t OXE_MultiMedia_PausePlayingFile(OXE_PlayCommon* context, uint8_t paused) {
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  MmContextLock hold(context);
  if (context->pstFile != nullptr && context->iState != OXE_PLAY_STOPPED) {
    context->ucPause = paused;
    OXE_File_SetPause(MmFileOf(context), paused);
    context->iState |= 2;
  }
  return 0;
}

int32_t OXE_MultiMedia_SetPlayingScale(OXE_PlayCommon* context, float scale) {
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  MmContextLock hold(context);
  if (context->pstFile != nullptr && context->iState != OXE_PLAY_STOPPED) {
    context->fScale = scale;
    OXE_File_SetScale(MmFileOf(context), scale);
    context->iState |= 2;
  }
  return 0;
}

// Stricter than OXE_MultiMedia_IsRecording: besides an open file, the state must not be stopped.
int32_t OXE_MultiMedia_IsPlaying(OXE_PlayCommon* context, int32_t* playing) {
  if (context == nullptr || playing == nullptr) return OXE_FILE_ERR_PARAM;
  MmContextLock hold(context);
  *playing = context->pstFile != nullptr && context->iState != OXE_PLAY_STOPPED ? 1 : 0;
  return 0;
}

int32_t OXE_MultiMedia_ReadPlayingFile(OXE_PlayCommon* context, OXE_AudioFrame* frame) {
  if (context == nullptr || frame == nullptr || frame->psData == nullptr ||
      !MmContextFrameRate(frame->iSampleRate)) {
    return OXE_FILE_ERR_PARAM;
  }
  MmContextLock hold(context);
  if (context->pstFile == nullptr) return OXE_FILE_ERR_NO_FILE;
  frame->iBitsPerSample = 16;
  frame->iChannels = 1;
  // Length in bytes of 10 ms of 16-bit mono: 16000 / 50 = 320 bytes, or 160 samples. The caller
  // chooses only the rate and the buffer, which must have room for that much.
  frame->iLength = frame->iSampleRate / 50;
  return OXE_File_Read(MmFileOf(context), frame);
}

int32_t OXE_MultiMedia_StartRecordingCommon(OXE_PlayCommon* context,
                                            const OXE_FileDesc* description,
                                            const OXE_RecordCodec* codec) {
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  OXE_FileOpenParams params;
  const int32_t format = OXE_Codec_GetWaveFormat(&params, description, codec);
  if (format != 0) return format;
  MmContextLock hold(context);
  OXE_File* file = nullptr;
  const int32_t result = OXE_File_Create(&file, &params, OXE_FILE_DIR_WRITE);
  if (result != OXE_FILE_RES_OK) return MmOpenResultToCode(result);
  MmInstall(context, file);
  context->iState = OXE_PLAY_PLAYING;
  return 0;
}

int32_t OXE_MutiMedia_StopRecordingCommon(OXE_PlayCommon* context) {
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  MmContextLock hold(context);
  MmInstall(context, nullptr);
  context->iState = OXE_PLAY_STOPPED;
  g_mmRecordRate.store(kMmDefaultRecordRate);
  return 0;
}

int32_t OXE_MultiMedia_ResetRecordFreq(void) {
  g_mmRecordRate.store(kMmDefaultRecordRate);
  return 0;
}

int32_t OXE_MultiMedia_GetRecordFreq(int32_t* rate) {
  if (rate != nullptr) *rate = g_mmRecordRate.load();
  return 0;
}

int32_t OXE_MultiMedia_IsRecording(OXE_PlayCommon* context, int32_t* recording) {
  if (context == nullptr || recording == nullptr) return OXE_FILE_ERR_PARAM;
  MmContextLock hold(context);
  *recording = context->pstFile != nullptr ? 1 : 0;
  return 0;
}

int32_t OXE_MultiMedia_RecordSound(OXE_PlayCommon* context, const OXE_AudioFrame* frame) {
  if (context == nullptr || frame == nullptr || frame->psData == nullptr ||
      !MmContextFrameRate(frame->iSampleRate)) {
    return OXE_FILE_ERR_PARAM;
  }
  MmContextLock hold(context);
  if (context->pstFile == nullptr) return OXE_FILE_ERR_NO_FILE;
  // The format fields are forced on a copy, as the caller's frame is const; psData still points at
  // the caller's samples.
  OXE_AudioFrame block = *frame;
  block.iLength = frame->iSampleRate / 50;
  block.iBitsPerSample = 16;
  block.iChannels = 1;
  const int32_t result = OXE_File_Write_PreProcess(MmFileOf(context), &block, nullptr);
  if (result != 0) OXE_LOG(OXE_LOG_KEYINFO, OXE_LOG_ERR, "MultiMedia File Write err %d\n", result);
  return result;
}

#undef MM_LOG
