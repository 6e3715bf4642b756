/*
 * Converts 10 ms PCM frames between sample rates, mixes one mono frame into another and averages
 * interleaved channels into one. The resampling calls share a table that maps an integer handle to
 * its rates and its engine resampler: a handle is created, applied to any number of frames,
 * cleared if wanted, and closed. Mixing and down-mixing use no table and take no lock, so their
 * callers keep other threads off the frames. The checks come before the first write to a target,
 * so a frame they refuse leaves the target as it was.
 */
#include "media/audio/rtc_audio_resample.h"

#include <cstring>
#include <map>
#include <new>

#include "media/audio/rtc_audio_engine_port.h"
#include "media/common/media_lock.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"

namespace {

constexpr int32_t kFramesPerSecond = 100;  // 10 ms frames
constexpr int32_t kSampleMax = 32767;
constexpr int32_t kSampleMin = -32768;
// The magnitudes of the most negative and the most positive 16-bit sample; dividing by them brings
// the product of two samples back to the scale of one.
constexpr int32_t kMixDivisorNegative = 32768;
constexpr int32_t kMixDivisorOther = 32767;

// What one handle stands for. The sample counts are fixed at creation, so applying just compares
// them with the frame. The engine handle belongs to this record and is closed before the record is
// deleted.
struct ResampleInfo {
  int32_t srcRate;
  int32_t dstRate;
  int32_t srcSamples;
  int32_t dstSamples;
  void* engineHandle;
};

struct ResampleTable {
  // Holds raw pointers: whoever removes an entry also closes its engine resampler and deletes the
  // record.
  std::map<int32_t, ResampleInfo*> handles;
  // The last number handed out; the next handle is one more.
  int32_t created = 0;
  CRTCMutex lock;
};

// Built on first use, which the language makes safe against two threads arriving at once.
ResampleTable& Table() {
  static ResampleTable table;
  return table;
}

// The table lock must be held during the lookup and for as long as the record is used, because
// Audio_ResampleClose deletes records under that lock.
ResampleInfo* FindLocked(int32_t handle) {
  auto it = Table().handles.find(handle);
  return it == Table().handles.end() ? nullptr : it->second;
}

// Copies the two bytes instead of casting the pointer, so the frame data needs no 16-bit
// alignment. The index counts samples, not bytes.
int16_t ReadSample(const uint8_t* bytes, uint32_t index) {
  int16_t value;
  memcpy(&value, bytes + 2 * static_cast<size_t>(index), sizeof(value));
  return value;
}

void WriteSample(uint8_t* bytes, uint32_t index, int16_t value) {
  memcpy(bytes + 2 * static_cast<size_t>(index), &value, sizeof(value));
}

// One target sample a mixed with one source sample b: the sum less the
// product term, so two loud signals approach full scale instead of wrapping.
int16_t MixSample(int32_t a, int32_t b) {
  // The product is at most 2^30 and fits 32 bits. 16384 with 16384 gives 32768 - 8192 = 24576, and
  // -16384 with -16384 gives -32768 + 8192 = -24576; two samples of -32768 give exactly -32768.
  int32_t mixed = 0;
  if (a < 0 && b < 0) {
    mixed = a + b + (a * b) / kMixDivisorNegative;
  } else {
    mixed = a + b - (a * b) / kMixDivisorOther;
  }
  if (mixed > kSampleMax) {
    mixed = kSampleMax;
  } else if (mixed < kSampleMin) {
    mixed = kSampleMin;
  }
  return static_cast<int16_t>(mixed);
}

}  // namespace

// Number and table change only on success: after a failure *piHandle is untouched and the next
// creation tries the same number again.
extern "C" int32_t Audio_ResampleCreate(int32_t iSrcRate, int32_t iDstRate, int32_t* piHandle) {
  if (piHandle == nullptr) {
    MEDIA_LOG(kLogError, "id is NULL!");
    return kAudioResampleErr;
  }
  ResampleTable& table = Table();
  CRTCAutoLock hold(&table.lock);
  const int32_t handle = table.created + 1;
  if (table.handles.count(handle) != 0) {
    MEDIA_LOG(kLogError, "this id is already create,close it first!");
    return kAudioResampleErr;
  }
  ResampleInfo* info = new (std::nothrow) ResampleInfo{};
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "new resampleInfo err!");
    return kAudioResampleErr;
  }
  info->srcRate = iSrcRate;
  info->dstRate = iDstRate;
  // Samples in 10 ms: 48000 Hz gives 480, 44100 gives 441, 16000 gives 160.
  info->srcSamples = iSrcRate / kFramesPerSecond;
  info->dstSamples = iDstRate / kFramesPerSecond;
  const int32_t ret = RtcAudioEngine()->OpenResample(iSrcRate, iDstRate, &info->engineHandle);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_OpenResample:ret(%d)", ret);
    delete info;
    return kAudioResampleErr;
  }
  try {
    table.handles.emplace(handle, info);
  } catch (const std::bad_alloc&) {
    // The map could not take the entry, so no handle would ever reach this engine resampler: it is
    // closed here or not at all.
    RtcAudioEngine()->CloseResample(info->engineHandle);
    delete info;
    MEDIA_LOG(kLogError, "new resampleInfo err!");
    return kAudioResampleErr;
  }
  *piHandle = handle;
  table.created = handle;
  return kAudioResampleOk;
}

// Has the engine reinitialize the resampler behind the handle; the handle and its two rates stay
// valid.
extern "C" int32_t Audio_ResampleClear(int32_t iHandle) {
  CRTCAutoLock hold(&Table().lock);
  ResampleInfo* info = FindLocked(iHandle);
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "this id is not created!");
    return kAudioResampleErr;
  }
  const int32_t ret = RtcAudioEngine()->ReinitResample(info->engineHandle);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_ReinitResample:ret(%d)", ret);
    return kAudioResampleErr;
  }
  return kAudioResampleOk;
}

// Takes exactly one 10 ms frame at the rate given on creation. From 48000 to 16000 Hz the source
// must hold 480 samples in 960 bytes, and the target buffer needs at least 160 * 2 = 320 bytes.
extern "C" int32_t Audio_ResampleApply(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst,
                                       int32_t iHandle) {
  CRTCAutoLock hold(&Table().lock);
  ResampleInfo* info = FindLocked(iHandle);
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "handle is NULL!");
    return kAudioResampleErr;
  }
  if (pstSrc == nullptr || pstDst == nullptr || pstSrc->pData == nullptr ||
      pstDst->pData == nullptr) {
    MEDIA_LOG(kLogError, "input/output frame is NULL! srcBuf(%u) dstBuf(%u)", Low16(pstSrc),
              Low16(pstDst));
    return kAudioResampleErr;
  }
  if (pstSrc->iSampleRate != info->srcRate) {
    MEDIA_LOG(kLogError, "srcFreq(%d) is not equal with the value(%d) while create resample. ",
              pstSrc->iSampleRate, info->srcRate);
    return kAudioResampleErr;
  }
  if (pstSrc->iSamples != info->srcSamples) {
    MEDIA_LOG(kLogError, "iSamples(%d) is not the length of 10ms.", pstSrc->iSamples);
    return kAudioResampleErr;
  }
  // The resampler reads and writes 16-bit samples whatever the record says.
  if (pstSrc->iBytesPerSample != kAudioBytesPerSample ||
      static_cast<int64_t>(pstSrc->uiDataLen) !=
          static_cast<int64_t>(pstSrc->iSamples) * pstSrc->iBytesPerSample) {
    MEDIA_LOG(kLogError, "uiDataLen(%d) is not the length of 10ms.",
              static_cast<int32_t>(pstSrc->uiDataLen));
    return kAudioResampleErr;
  }
  // The engine call below is given no buffer length, so the room for its output has to be proved
  // here. The product is formed in 64 bits and cannot wrap.
  const int64_t needed = static_cast<int64_t>(info->dstSamples) * pstSrc->iBytesPerSample;
  if (static_cast<int64_t>(pstDst->uiBufferLen) < needed) {
    MEDIA_LOG(kLogError, "dst uiBufferLen(%d) is not enough for 10ms.",
              static_cast<int32_t>(pstDst->uiBufferLen));
    return kAudioResampleErr;
  }
  int16_t* in = reinterpret_cast<int16_t*>(pstSrc->pData);
  int16_t* out = reinterpret_cast<int16_t*>(pstDst->pData);
  const int32_t ret = RtcAudioEngine()->ApplyResample(in, out, info->engineHandle);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_ApplyResample:ret(%d)", ret);
    return kAudioResampleErr;
  }
  // The target's description is written only after the engine succeeded. Rate and sample count
  // come from the handle, the rest from the source.
  pstDst->eFrameType = pstSrc->eFrameType;
  pstDst->iBytesPerSample = pstSrc->iBytesPerSample;
  pstDst->iChannels = pstSrc->iChannels;
  pstDst->iSampleRate = info->dstRate;
  pstDst->iSamples = info->dstSamples;
  pstDst->uiDataLen = static_cast<uint32_t>(needed);
  return kAudioResampleOk;
}

extern "C" int32_t Audio_ResampleClose(int32_t iHandle) {
  ResampleTable& table = Table();
  CRTCAutoLock hold(&table.lock);
  auto it = table.handles.find(iHandle);
  if (it == table.handles.end()) {
    MEDIA_LOG(kLogError, "this id is not created!");
    return kAudioResampleErr;
  }
  const int32_t ret = RtcAudioEngine()->CloseResample(it->second->engineHandle);
  // When the engine refuses, the record stays in the table, so the handle remains valid and
  // closing can be tried again.
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_CloseResample:ret(%d)", ret);
    return kAudioResampleErr;
  }
  delete it->second;
  table.handles.erase(it);
  return kAudioResampleOk;
}

// Mixes the source into the target in place. Where both have data the samples are mixed, where
// only the source has data it is copied, and the target ends up as long as the source. With 640
// source and 320 target bytes, 160 samples are mixed and the last 320 bytes copied.
extern "C" int32_t Audio_AudioMix(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst) {
  if (pstSrc == nullptr || pstDst == nullptr) {
    MEDIA_LOG(kLogError, "frame is NULL! srcFrame=%u, dstFrame=%u", Low16(pstSrc), Low16(pstDst));
    return kAudioResampleErr;
  }
  if (pstSrc->iBytesPerSample != kAudioBytesPerSample ||
      pstDst->iBytesPerSample != kAudioBytesPerSample) {
    MEDIA_LOG(kLogError, "BytesPerSample is not support! SrcFrame(%d),DstFrame(%d)",
              pstSrc->iBytesPerSample, pstDst->iBytesPerSample);
    return kAudioResampleErr;
  }
  if (pstSrc->eFrameType != kAudioFrameType16k || pstDst->eFrameType != kAudioFrameType16k) {
    MEDIA_LOG(kLogError, "eFrameType is not 16k ! SrcFrame(%d),DstFrame(%d)", pstSrc->eFrameType,
              pstDst->eFrameType);
    return kAudioResampleErr;
  }
  if (pstSrc->iChannels != 1 || pstDst->iChannels != 1) {
    MEDIA_LOG(kLogError, "iChannels is not 1 ! SrcFrame(%d),DstFrame(%d)", pstSrc->iChannels,
              pstDst->iChannels);
    return kAudioResampleErr;
  }
  if (pstDst->uiBufferLen < pstSrc->uiDataLen) {
    MEDIA_LOG(kLogError, "dst uiBufferLen is not enough ! uiBufferLen(%d),at least(%d)",
              static_cast<int32_t>(pstDst->uiBufferLen), static_cast<int32_t>(pstSrc->uiDataLen));
    return kAudioResampleErr;
  }
  // A null data pointer is accepted as long as its length is 0, since nothing is then read or
  // written through it.
  if ((pstSrc->uiDataLen != 0 && pstSrc->pData == nullptr) ||
      (pstDst->uiBufferLen != 0 && pstDst->pData == nullptr) ||
      pstDst->uiDataLen > pstDst->uiBufferLen) {
    MEDIA_LOG(kLogError, "frame data is NULL or longer than its buffer");
    return kAudioResampleErr;
  }
  const uint32_t common =
      pstSrc->uiDataLen < pstDst->uiDataLen ? pstSrc->uiDataLen : pstDst->uiDataLen;
  const uint32_t mixedSamples = common / kAudioBytesPerSample;
  for (uint32_t i = 0; i < mixedSamples; ++i) {
    WriteSample(pstDst->pData, i,
                MixSample(ReadSample(pstDst->pData, i), ReadSample(pstSrc->pData, i)));
  }
  const uint32_t mixedBytes = mixedSamples * kAudioBytesPerSample;
  // The copy starts at the last whole mixed sample, so an odd trailing byte of a shorter target is
  // overwritten. An empty target mixes nothing and receives the whole source.
  if (pstSrc->uiDataLen > mixedBytes && pstSrc->uiDataLen > pstDst->uiDataLen) {
    memcpy(pstDst->pData + mixedBytes, pstSrc->pData + mixedBytes, pstSrc->uiDataLen - mixedBytes);
  }
  // A target longer than the source is cut: 640 bytes mixed with a 320-byte source end as 320.
  pstDst->uiDataLen = pstSrc->uiDataLen;
  return kAudioResampleOk;
}

// Averages each group of interleaved samples into one. Stereo data of 1280 bytes has 320 groups
// and gives 640 mono bytes.
extern "C" int32_t Audio_MultiToMono(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst) {
  if (pstSrc == nullptr || pstDst == nullptr) {
    MEDIA_LOG(kLogError, "frame is NULL! srcFrame=%u, dstFrame=%u", Low16(pstSrc), Low16(pstDst));
    return kAudioResampleErr;
  }
  if (pstSrc->eFrameType != kAudioFrameType16k || pstSrc->iBytesPerSample != kAudioBytesPerSample) {
    MEDIA_LOG(kLogError,
              "eFrameType is not 16 or BytesPerSample is not support! SrcFrame(%d),"
              "iBytesPerSample(%d)",
              pstSrc->eFrameType, pstSrc->iBytesPerSample);
    return kAudioResampleErr;
  }
  if (pstSrc->iChannels < 1) {
    MEDIA_LOG(kLogError, "iChannel is Invaild ! iChannels(%d)", pstSrc->iChannels);
    return kAudioResampleErr;
  }
  const uint32_t channels = static_cast<uint32_t>(pstSrc->iChannels);
  const uint32_t monoLength = pstSrc->uiDataLen / channels;
  if (pstDst->uiBufferLen < monoLength) {
    MEDIA_LOG(kLogError, "dst buffer is not enough ! bufferLen(%d), at least need %d",
              static_cast<int32_t>(pstDst->uiBufferLen), static_cast<int32_t>(monoLength));
    return kAudioResampleErr;
  }
  if ((pstSrc->uiDataLen != 0 && pstSrc->pData == nullptr) ||
      (monoLength != 0 && pstDst->pData == nullptr)) {
    MEDIA_LOG(kLogError, "frame data is NULL");
    return kAudioResampleErr;
  }
  // Source and target must be two separate records: this length is written before the source's
  // length is read again for the group count.
  pstDst->uiDataLen = monoLength;
  const uint32_t frames = pstSrc->uiDataLen / (channels * kAudioBytesPerSample);
  for (uint32_t f = 0; f < frames; ++f) {
    // Summed in 64 bits, so the channel count cannot overflow it; the average lies between the
    // smallest and largest sample and fits 16 bits. Division drops the fraction towards zero: -3
    // over two channels gives -1.
    int64_t sum = 0;
    for (uint32_t c = 0; c < channels; ++c) {
      sum += ReadSample(pstSrc->pData, f * channels + c);
    }
    WriteSample(pstDst->pData, f, static_cast<int16_t>(sum / static_cast<int64_t>(channels)));
  }
  pstDst->eFrameType = kAudioFrameType16k;
  pstDst->iBytesPerSample = kAudioBytesPerSample;
  pstDst->iChannels = 1;
  pstDst->iSamples = pstSrc->iSamples;
  pstDst->iSampleRate = pstSrc->iSampleRate;
  return kAudioResampleOk;
}

void AudioResampleResetForTesting() {
  ResampleTable& table = Table();
  CRTCAutoLock hold(&table.lock);
  for (auto& entry : table.handles) {
    // The engine's answer is ignored here, unlike in Audio_ResampleClose, so the table ends up
    // empty whatever it says. Handles still held by callers are void, and their numbers are given
    // out again.
    RtcAudioEngine()->CloseResample(entry.second->engineHandle);
    delete entry.second;
  }
  table.handles.clear();
  table.created = 0;
}
