// Reader slots over the platform's extended audio file service, and the
// engine resampler handed to the platform for its rate conversion.
#include "audio_engine/file/oxe_ext_audio_file.h"

#include <string.h>

#include <mutex>
#include <new>

#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_resampler.h"
#include "platform/audio/ext_audio_file.h"

namespace {

namespace pa = platform::audio;

#define EA_LOG(level, ...) OXE_LOG(OXE_LOG_MEDIAENGINE, (level), __VA_ARGS__)

// Reads go in pieces of 10 ms, so a rate of 16000 gives 16000 / 100 = 160 frames.
constexpr int32_t kEaFramesPerSecond = 100;

// A slot is first taken and only later opened, so taken can be true while both pointers are null.
// A non-null file is what marks the slot as open.
struct EaSlot {
  bool taken = false;
  pa::ExtAudioFileRef file = nullptr;
  pa::AudioBufferList* list = nullptr;
};

// Open and the read functions use file and list without this lock, so calls on one slot must not
// overlap.
std::mutex g_eaLock;  // guards the `taken` words
EaSlot g_eaSlots[OXE_EXT_AUDIO_FILE_SLOTS];
std::once_flag g_eaResamplerOnce;

// ---- the engine resampler, as the platform's converter ----

int32_t EaResamplerCreate(void*, int32_t fromRate, int32_t toRate, int32_t inFrames,
                          int32_t outFrames, void** state) {
  return pcm_resample_create(fromRate, toRate, inFrames, outFrames, state);
}
// The platform passes the state first and the resampler expects it last, hence the changed order.
int32_t EaResamplerConvert(void* state, const int16_t* in, int16_t* out) {
  return pcm_resample_apply(in, out, state);
}
void EaResamplerReset(void* state) { pcm_resample_reinit(state); }
void EaResamplerDestroy(void* state) { pcm_resample_close(state); }

// Runs once per process, from the first open that passes its argument checks and before that file
// is opened.
void EaInstallResampler() {
  pa::ExtAudioResampler ops{};
  ops.create = EaResamplerCreate;
  ops.convert = EaResamplerConvert;
  ops.reset = EaResamplerReset;
  ops.destroy = EaResamplerDestroy;
  pa::ExtAudioFileSetResampler(&ops, nullptr);
}

bool EaSlotValid(int32_t slot) { return slot >= 0 && slot < OXE_EXT_AUDIO_FILE_SLOTS; }

// Serves both Close and the failure paths of Open. A failed dispose is logged and the pointer
// dropped all the same, so the slot can be opened again. Slots that were never opened pass through
// unchanged, as deleting a null list does nothing. The taken word is left to the caller.
void EaRelease(EaSlot* s) {
  if (s->file != nullptr) {
    const pa::OSStatus status = pa::ExtAudioFileDispose(s->file);
    if (status != pa::kNoErr) {
      EA_LOG(OXE_LOG_ERR, "OXE_IOS_ExtAudioFileClose ExtAudioFileDispose inIndex:%d, status:%d",
             static_cast<int32_t>(s - g_eaSlots), status);
    }
  }
  delete s->list;
  s->file = nullptr;
  s->list = nullptr;
}

}  // namespace

// Hands out the lowest free slot, and leaves *slot alone when there is none. The reservation lasts
// until Close, even if Open fails in between.
int32_t OXE_IOS_ExtAudioFileTakeSlot(int32_t* slot) {
  if (slot == nullptr) return OXE_EXT_AUDIO_FILE_ERR_PARAM;
  std::lock_guard<std::mutex> hold(g_eaLock);
  for (int32_t i = 0; i < OXE_EXT_AUDIO_FILE_SLOTS; ++i) {
    if (!g_eaSlots[i].taken) {
      g_eaSlots[i].taken = true;
      *slot = i;
      return OXE_EXT_AUDIO_FILE_OK;
    }
  }
  return OXE_EXT_AUDIO_FILE_ERR_SLOT;
}

// Expects a slot from OXE_IOS_ExtAudioFileTakeSlot with no file open in it. Failures return either
// one of this module's codes or the platform's status unchanged. After a failure past the slot
// check the slot holds no file or list but is still taken, so the caller may try again or has to
// close it.
int32_t OXE_IOS_ExtAudioFileOpen(const char* path, int32_t rate, int32_t channels, int32_t slot) {
  if (path == nullptr) return OXE_EXT_AUDIO_FILE_ERR_PARAM;
  if (!EaSlotValid(slot) || g_eaSlots[slot].file != nullptr) return OXE_EXT_AUDIO_FILE_ERR_SLOT;
  std::call_once(g_eaResamplerOnce, EaInstallResampler);
  EA_LOG(OXE_LOG_INFO, "ExtAudioFileOpenURL inIndex:%d, filePath:%s", slot, path);
  EaSlot* s = &g_eaSlots[slot];
  pa::OSStatus status = pa::ExtAudioFileOpenURL(path, &s->file);
  if (status != pa::kNoErr) {
    // The pointer is the mark of an open slot, so nothing may be left in it after a failed open.
    s->file = nullptr;
    EA_LOG(OXE_LOG_ERR, "ExtAudioFileOpenURL inIndex:%d, status:%d", slot, status);
    return status;
  }
  s->list = new (std::nothrow) pa::AudioBufferList();
  if (s->list == nullptr) {
    EA_LOG(OXE_LOG_ERR, "malloc AudioBufferList");
    EaRelease(s);
    return OXE_EXT_AUDIO_FILE_ERR_NOMEM;
  }
  // The single buffer has no memory of its own; each read points it at the caller's samples.
  s->list->mNumberBuffers = 1;
  s->list->mBuffers[0].mNumberChannels = 1;
  pa::AudioStreamBasicDescription format{};
  uint32_t size = sizeof(format);
  status = pa::ExtAudioFileGetProperty(s->file, pa::kExtAudioFileProperty_FileDataFormat, &size,
                                       &format);
  if (status != pa::kNoErr) {
    EA_LOG(OXE_LOG_ERR, "ExtAudioFileGetProperty inIndex:%d, status:%d", slot, status);
    EaRelease(s);
    return status;
  }
  // This is what reads deliver whatever the file holds: signed 16-bit linear PCM at the caller's
  // rate.
  pa::AudioStreamBasicDescription client{};
  client.mSampleRate = rate;
  client.mFormatID = pa::kAudioFormatLinearPCM;
  client.mFormatFlags = pa::kAudioFormatFlagIsSignedInteger;
  client.mBytesPerPacket = 2;
  client.mFramesPerPacket = 1;
  client.mBytesPerFrame = 2;
  client.mChannelsPerFrame = static_cast<uint32_t>(channels);
  client.mBitsPerChannel = 16;
  status = pa::ExtAudioFileSetProperty(s->file, pa::kExtAudioFileProperty_ClientDataFormat,
                                       sizeof(client), &client);
  if (status != pa::kNoErr) {
    EA_LOG(OXE_LOG_ERR, "ExtAudioFileSetProperty inIndex:%d, status:%d", slot, status);
    EaRelease(s);
    return status;
  }
  EA_LOG(OXE_LOG_INFO, "ExtAudioFileOpenURL success inIndex:%d", slot);
  return OXE_EXT_AUDIO_FILE_OK;
}

// The end of the file is not an error here: the result is OK with *outBytes at 0, and
// buffer->iBytes keeps its old value.
int32_t OXE_IOS_ExtAudioFileReadFrame(OXE_ExtPcmBuffer* buffer, int32_t slot, int32_t* outBytes) {
  if (buffer == nullptr || buffer->psData == nullptr || outBytes == nullptr) {
    return OXE_EXT_AUDIO_FILE_ERR_PARAM;
  }
  if (!EaSlotValid(slot) || g_eaSlots[slot].file == nullptr) return OXE_EXT_AUDIO_FILE_ERR_SLOT;
  EaSlot* s = &g_eaSlots[slot];
  // Goes in as the frames wanted and comes back as the frames read. With 160 delivered, *outBytes
  // becomes 320.
  uint32_t frames = static_cast<uint32_t>(buffer->iFrequency / kEaFramesPerSecond);
  s->list->mBuffers[0].mData = buffer->psData;
  // A negative capacity would turn into a huge unsigned size, so it is passed as 0.
  s->list->mBuffers[0].mDataByteSize =
      static_cast<uint32_t>(buffer->iCapacity > 0 ? buffer->iCapacity : 0);
  const pa::OSStatus status = pa::ExtAudioFileRead(s->file, &frames, s->list);
  if (status != pa::kNoErr) {
    EA_LOG(OXE_LOG_ERR, "ExtAudioFileRead Failed inIndex:%d, status:%d,inNumberFrames:%d", slot,
           status, static_cast<int32_t>(frames));
    return status;
  }
  *outBytes = static_cast<int32_t>(frames * 2);
  if (*outBytes != 0) buffer->iBytes = *outBytes;
  // Every 10 ms: detail level only, so a normal log never formats it.
  EA_LOG(OXE_LOG_DETAIL, "inIndex:%d, iFrequency:%d,pPcmBuff->iBytes:%d", slot, buffer->iFrequency,
         buffer->iBytes);
  return OXE_EXT_AUDIO_FILE_OK;
}

// Plays the file in a loop. When a read yields nothing, the end flag is set, the file goes back to
// frame 0 and its first piece is read, so the caller gets samples in the same call. The flag is
// only ever set here, so clearing it is up to the caller.
int32_t OXE_IOS_ExtAudioFileRead(OXE_ExtPcmBuffer* buffer, int32_t slot) {
  int32_t bytes = 0;
  int32_t status = OXE_IOS_ExtAudioFileReadFrame(buffer, slot, &bytes);
  if (status != OXE_EXT_AUDIO_FILE_OK || bytes != 0) return status;
  EA_LOG(OXE_LOG_INFO, "OXE_IOS_ExtAudioFileRead inIndex:%d, outByte:%d", slot, bytes);
  buffer->iFlags |= OXE_EXT_AUDIO_FILE_FLAG_END;
  // ReadFrame leaves iBytes alone when it gets no data, so without this a failed seek or a file
  // with no frames would leave the previous length standing.
  buffer->iBytes = 0;
  status = pa::ExtAudioFileSeek(g_eaSlots[slot].file, 0);
  if (status != pa::kNoErr) {
    EA_LOG(OXE_LOG_ERR, "OXE_IOS_ExtAudioFileRead ExtAudioFileSeek Failed inIndex:%d, status:%d",
           slot, status);
    return status;
  }
  status = OXE_IOS_ExtAudioFileReadFrame(buffer, slot, &bytes);
  EA_LOG(OXE_LOG_INFO,
         "OXE_IOS_ExtAudioFileRead inIndex:%d, iFrequency:%d,pPcmBuff->iBytes:%d，status：%d", slot,
         buffer->iFrequency, buffer->iBytes, status);
  return status;
}

// The file is released before the slot is marked free, both under the lock, so TakeSlot cannot
// hand out a slot that still holds the old file. Closing a slot twice, or one out of range, has no
// effect.
void OXE_IOS_ExtAudioFileClose(int32_t slot) {
  if (!EaSlotValid(slot)) return;
  std::lock_guard<std::mutex> hold(g_eaLock);
  EaRelease(&g_eaSlots[slot]);
  g_eaSlots[slot].taken = false;
}

#undef EA_LOG
