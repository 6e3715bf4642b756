#include "audio_engine/file/oxe_multimedia.h"

#include <string.h>

#include <atomic>

#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"

namespace {

constexpr int32_t kDefaultRecordRate = 8000;
constexpr int32_t kCodedRecordRate = 8000;

std::atomic<int32_t> g_recordRate{kDefaultRecordRate};

#define MM_LOG(level, ...) OXE_LOG(OXE_LOG_MEDIAENGINE, (level), __VA_ARGS__)

class ContextLock {
 public:
  explicit ContextLock(OXE_PlayCommon* context) : lock_(context->hLock) {
    if (lock_ != nullptr) OXE_OS_CriticalSection_Enter(lock_);
  }
  ~ContextLock() {
    if (lock_ != nullptr) OXE_OS_CriticalSection_Leave(lock_);
  }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

bool ContextFrameRate(int32_t rate) {
  return rate == 8000 || rate == 16000 || rate == 24000 || rate == 44100 || rate == 48000;
}

int32_t OpenResultToCode(int32_t result) {
  if (result == OXE_FILE_RES_PARAM) return OXE_FILE_ERR_PARAM;
  if (result == OXE_FILE_RES_NOMEM) return OXE_FILE_ERR_NOMEM;
  return OXE_FILE_ERR_OPEN;
}

OXE_File* FileOf(const OXE_PlayCommon* context) {
  return static_cast<OXE_File*>(context->pstFile);
}

void Install(OXE_PlayCommon* context, OXE_File* file) {
  OXE_File_Free(FileOf(context));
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
  if (request->iType == OXE_FILE_SRC_CALLBACK) return 0;
  char name[OXE_RECORD_CODEC_NAME_LEN + 1];
  memcpy(name, codec->acName, OXE_RECORD_CODEC_NAME_LEN);
  name[OXE_RECORD_CODEC_NAME_LEN] = '\0';
  out->iFormat = OXE_FILE_FMT_WAV;
  if (strcmp(name, "L8") == 0 || strcmp(name, "L16") == 0) {
    out->iWavTag = OXE_WAV_TAG_PCM;
    out->iBitsPerSample = name[1] == '8' ? 8 : 16;
  } else if (strcmp(name, "PCMA") == 0 || strcmp(name, "PCMU") == 0) {
    out->iWavTag = name[3] == 'A' ? OXE_WAV_TAG_ALAW : OXE_WAV_TAG_MULAW;
    out->iSampleRate = kCodedRecordRate;
    out->iBitsPerSample = 8;
  } else {
    return OXE_FILE_ERR_PARAM;
  }
  g_recordRate.store(out->iSampleRate);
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
  ContextLock hold(context);
  OXE_File* file = nullptr;
  const int32_t result = OXE_File_Create(&file, &params, OXE_FILE_DIR_READ);
  if (result != OXE_FILE_RES_OK) return OpenResultToCode(result);
  Install(context, file);
  context->iState = OXE_PLAY_PLAYING;
  return 0;
}

int32_t OXE_MultiMedia_StopPlayingFileCommon(OXE_PlayCommon* context) {
  MM_LOG(OXE_LOG_INFO, "OXE_MultiMedia_StopPlayingFileCommon pstPlayCommon");
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  ContextLock hold(context);
  Install(context, nullptr);
  context->iState = OXE_PLAY_STOPPED;
  return 0;
}

int32_t OXE_MultiMedia_PausePlayingFile(OXE_PlayCommon* context, uint8_t paused) {
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  ContextLock hold(context);
  if (context->pstFile != nullptr && context->iState != OXE_PLAY_STOPPED) {
    context->ucPause = paused;
    OXE_File_SetPause(FileOf(context), paused);
    context->iState |= 2;
  }
  return 0;
}

int32_t OXE_MultiMedia_SetPlayingScale(OXE_PlayCommon* context, float scale) {
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  ContextLock hold(context);
  if (context->pstFile != nullptr && context->iState != OXE_PLAY_STOPPED) {
    context->fScale = scale;
    OXE_File_SetScale(FileOf(context), scale);
    context->iState |= 2;
  }
  return 0;
}

int32_t OXE_MultiMedia_IsPlaying(OXE_PlayCommon* context, int32_t* playing) {
  if (context == nullptr || playing == nullptr) return OXE_FILE_ERR_PARAM;
  ContextLock hold(context);
  *playing = context->pstFile != nullptr && context->iState != OXE_PLAY_STOPPED ? 1 : 0;
  return 0;
}

int32_t OXE_MultiMedia_ReadPlayingFile(OXE_PlayCommon* context, OXE_AudioFrame* frame) {
  if (context == nullptr || frame == nullptr || frame->psData == nullptr ||
      !ContextFrameRate(frame->iSampleRate)) {
    return OXE_FILE_ERR_PARAM;
  }
  ContextLock hold(context);
  if (context->pstFile == nullptr) return OXE_FILE_ERR_NO_FILE;
  frame->iBitsPerSample = 16;
  frame->iChannels = 1;
  frame->iLength = frame->iSampleRate / 50;
  return OXE_File_Read(FileOf(context), frame);
}

int32_t OXE_MultiMedia_StartRecordingCommon(OXE_PlayCommon* context,
                                            const OXE_FileDesc* description,
                                            const OXE_RecordCodec* codec) {
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  OXE_FileOpenParams params;
  const int32_t format = OXE_Codec_GetWaveFormat(&params, description, codec);
  if (format != 0) return format;
  ContextLock hold(context);
  OXE_File* file = nullptr;
  const int32_t result = OXE_File_Create(&file, &params, OXE_FILE_DIR_WRITE);
  if (result != OXE_FILE_RES_OK) return OpenResultToCode(result);
  Install(context, file);
  context->iState = OXE_PLAY_PLAYING;
  return 0;
}

int32_t OXE_MutiMedia_StopRecordingCommon(OXE_PlayCommon* context) {
  if (context == nullptr) return OXE_FILE_ERR_PARAM;
  ContextLock hold(context);
  Install(context, nullptr);
  context->iState = OXE_PLAY_STOPPED;
  g_recordRate.store(kDefaultRecordRate);
  return 0;
}

int32_t OXE_MultiMedia_ResetRecordFreq(void) {
  g_recordRate.store(kDefaultRecordRate);
  return 0;
}

int32_t OXE_MultiMedia_GetRecordFreq(int32_t* rate) {
  if (rate != nullptr) *rate = g_recordRate.load();
  return 0;
}

int32_t OXE_MultiMedia_IsRecording(OXE_PlayCommon* context, int32_t* recording) {
  if (context == nullptr || recording == nullptr) return OXE_FILE_ERR_PARAM;
  ContextLock hold(context);
  *recording = context->pstFile != nullptr ? 1 : 0;
  return 0;
}

int32_t OXE_MultiMedia_RecordSound(OXE_PlayCommon* context, const OXE_AudioFrame* frame) {
  if (context == nullptr || frame == nullptr || frame->psData == nullptr ||
      !ContextFrameRate(frame->iSampleRate)) {
    return OXE_FILE_ERR_PARAM;
  }
  ContextLock hold(context);
  if (context->pstFile == nullptr) return OXE_FILE_ERR_NO_FILE;
  OXE_AudioFrame block = *frame;
  block.iLength = frame->iSampleRate / 50;
  block.iBitsPerSample = 16;
  block.iChannels = 1;
  const int32_t result = OXE_File_Write_PreProcess(FileOf(context), &block, nullptr);
  if (result != 0) OXE_LOG(OXE_LOG_KEYINFO, OXE_LOG_ERR, "MultiMedia File Write err %d\n", result);
  return result;
}
