/*
 * Decodes H.265 access units with the IQZ265D library and delivers I420 pictures to a callback.
 * InitDecode creates the library decoder; Decode runs one call on it, PreparePicture packs the
 * output planes into the single picture_ buffer, and the callback then reads that buffer. Methods
 * ending in Locked run with decodeLock_ held, taken by the public method of the same stem. The
 * deliveries_ gate covers the picture once that lock is left. InitDecode has to succeed before
 * Decode or Reset does any work, and Release ends that until the next InitDecode.
 */
#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/video_coding/codec_log_bridge.h"
#include "video_engine/video_coding/codecs/h265/h265_codec_codes.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {
namespace {

const int32_t kDecTraceId = VcmTraceId(0);

#define DEC_TRACE(level, ...) OXEV_TRACE(kVcmTraceTypeCoding, (level), kDecTraceId, __VA_ARGS__)

void* DecoderMalloc(uint32_t /*user*/, uint32_t size) { return CodecMalloc(size); }
void DecoderFree(uint32_t /*user*/, void* block) { CodecFree(block); }

void DecoderLog(uint32_t /*user*/, uint32_t level, const char* format, ...) {
  if (level > kH265DecMaxLogLevel) return;
  va_list args;
  va_start(args, format);
  CodecLogWrite(H265DecoderBridgeTraceLevel(level), kDecTraceId, kCodecLogBufferSize, true,
                format, args);
  va_end(args);
}

// The decoder's user word is 32 bits: a process-unique number stands for
// the object.
std::atomic<uint32_t> g_nextDecoderUserValue{1};

}  // namespace

H265SoftDecoder::H265SoftDecoder(uint64_t uiDecoderUserId, platform::os::Clock* clock)
    : decodeLock_(CriticalSectionWrapper::Create()),
      callbackLock_(CriticalSectionWrapper::Create()),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      decoderUserId_(uiDecoderUserId),
      userValue_(g_nextDecoderUserValue.fetch_add(1)) {}

// Release enters decodeLock_, so the locks can go only after it. The owner must have ended its
// other calls by now, because they would use the same locks.
H265SoftDecoder::~H265SoftDecoder() {
  Release();
  delete decodeLock_;
  delete callbackLock_;
}

// Takes the next multiple of 8 above each side, never the side itself. 1920x1080 becomes
// 1928x1088, which gives 3146496 bytes and, with bit 3 set, 3146504; the packed picture needs
// 3110400 of them. A 0x0 picture still gives 96, then 104. The sides are widened first because
// their product can pass 32 bits.
uint64_t H265SoftDecoder::OutputBufferSize(uint32_t width, uint32_t height) {
  const uint64_t w = (static_cast<uint64_t>(width) + 8) & ~static_cast<uint64_t>(7);
  const uint64_t h = (static_cast<uint64_t>(height) + 8) & ~static_cast<uint64_t>(7);
  return ((w * h * 3) / 2) | 8;
}

int32_t H265SoftDecoder::InitDecode(const VideoCodec* settings, int32_t numberOfCores) {
  LockWithoutDeliveries();
  const int32_t result = InitDecodeLocked(settings, numberOfCores);
  decodeLock_->Leave();
  return result;
}

// Replaces the whole decoder and commits the new settings last. A null pointer returns before the
// release, so a running decoder stays as it was. A failure after the release leaves inited_ false,
// and Decode and Reset then refuse work until an InitDecode succeeds.
int32_t H265SoftDecoder::InitDecodeLocked(const VideoCodec* settings, int32_t numberOfCores) {
  if (settings == nullptr) {
    DEC_TRACE(kTraceError, "param error, VideoCodec == NULL");
    return OXE_VIDEO_CODEC_ERROR;
  }
  // `settings` may be our own kept copy (Reset): take it before Release
  // forgets it.
  const VideoCodec copy = *settings;
  isData_ = copy.bIsData;
  const int32_t released = ReleaseLocked();
  if (released < 0) return released;

  if (decoder_ == nullptr) {
    IQZ265D_InitParam param;
    std::memset(&param, 0, sizeof(param));
    param.uiUserData = userValue_;
    param.iMaxWidth = copy.width;
    param.iMaxHeight = copy.height;
    // One reference picture unless a data stream asks for more: bIsData 1 with uiMaxRefNumData 4
    // gives 4, while uiMaxRefNumData 0 or bIsData 0 gives 1.
    param.iMaxRefNum = 1;
    if (copy.bIsData == 1 && copy.uiMaxRefNumData != 0) {
      param.iMaxRefNum = static_cast<int32_t>(copy.uiMaxRefNumData);
    }
    param.iMaxVPSNum = kH265DecMaxParamSets;
    param.iMaxSPSNum = kH265DecMaxParamSets;
    param.iMaxPPSNum = kH265DecMaxParamSets;
    param.iBitDepth = kH265DecBitDepth;
    param.iReserved = 0;
    param.bSccEnable = copy.bIsData;
    param.eThreadType = IH265D_SINGLE_THREAD;
    param.eOutputOrder = kH265DecDisplayOrder;
    param.pReserved = 0;
    param.MallocFxn = DecoderMalloc;
    param.FreeFxn = DecoderFree;
    param.LogFxn = DecoderLog;

    QZ264_VersionInfo version;
    std::memset(&version, 0, sizeof(version));
    const uint32_t versionResult = IQZ265D_GetVersion(&version);
    if (versionResult != kH265DecOk) {
      DEC_TRACE(kTraceError, "IQZ265D_GetVersion Failed! Return Code:0x%x", versionResult);
      return OXE_VIDEO_CODEC_ERROR;
    }
    DEC_TRACE(kTraceInfo, "CodecVersion:%s, ReleaseTime:%s, uiCompileVersion:%d",
              version.CodecVersion, version.ReleaseTime,
              static_cast<int>(version.uiCompileVersion));
    DEC_TRACE(kTraceInfo,
              "iMaxWidth:%d,iMaxHeight:%d,bSccEnable:%d,iMaxRefNum:%diMaxVPSNum:%d,"
              "iMaxPPSNum:%d,iMaxWidth:%d,iMaxHeight:%d",
              param.iMaxWidth, param.iMaxHeight, param.bSccEnable, param.iMaxRefNum,
              param.iMaxVPSNum, param.iMaxPPSNum, param.iMaxWidth, param.iMaxHeight);
    IQZ265D_Handle handle = nullptr;
    const uint32_t created = IQZ265D_Create(&handle, &param);
    if (created != kH265DecOk) {
      DEC_TRACE(kTraceError, "IQZ265D_Create Failed! Return Code:0x%x", created);
      ReportOpsMsg("LOG_MSG_TAG", "IQZ265D_Create_Failed: %x", created);
      ReportOpsWithCount(nullptr, 0, kOpsEventDecoder, isData_, decoderUserId_,
                         kOpsErrorH265DecoderCreate, created, "IQZ265D_Create_Failed: %x",
                         created);
      return OXE_VIDEO_CODEC_ERROR;
    }
    decoder_ = handle;
  }
  settings_ = copy;
  haveSettings_ = true;
  numberOfCores_ = numberOfCores;
  inited_ = true;
  decodeState_ = kDecodeStateNormal;
  carriedDecodeState_ = kDecodeStateNormal;
  DEC_TRACE(kTraceInfo, "IH265DEC_Create Successful!");
  return OXE_VIDEO_CODEC_OK;
}

void H265SoftDecoder::LockWithoutDeliveries() {
  // The picture buffer is only touched with the decode lock held and no
  // delivery of it in flight on another thread. Deliveries start under the
  // decode lock, so none can start once the check below passed.
  for (;;) {
    decodeLock_->Enter();
    if (!deliveries_.BusyElsewhere()) return;
    // The lock is left before the wait: the callback being waited for may itself call Reset or
    // Release, which need this lock, and both threads would block for good. The loop tests again
    // because another Decode may have started a delivery meanwhile.
    decodeLock_->Leave();
    deliveries_.WaitForCallsElsewhere();
  }
}

int32_t H265SoftDecoder::Decode(const EncodedImage& image, DecodedPictureSize* size,
                                bool /*missingFrames*/, const CodecSpecificInfo* /*codecInfo*/,
                                int64_t renderTimeMs, int32_t /*dropAfterDecode*/) {
  // Lives outside the locked part on purpose: DecodeLocked fills it, and its destructor ends the
  // delivery when Decode returns, after the callback. Inside DecodeLocked the mark would end
  // before the callback ran.
  std::optional<CallGate::Call> delivery;
  DecodedImageCallback* callback = nullptr;
  int32_t frameType = 0;
  int32_t result = OXE_VIDEO_CODEC_OK;
  LockWithoutDeliveries();
  result = DecodeLocked(image, size, renderTimeMs, &delivery, &callback, &frameType);
  // From here the gate alone holds other threads off the picture. It does not hold back this one,
  // so a callback that calls Reset or Release frees picture_.buffer at once and must be done with
  // the pixels by then.
  decodeLock_->Leave();
  // The picture leaves with no lock held: the callback may call the
  // setters (Reset, Release, SetDecodeTimeThreshold, a new callback).
  if (callback != nullptr) callback->Decoded(picture_, frameType);
  return result;
}

int32_t H265SoftDecoder::DecodeLocked(const EncodedImage& image, DecodedPictureSize* size,
                                      int64_t renderTimeMs,
                                      std::optional<CallGate::Call>* delivery,
                                      DecodedImageCallback** callback, int32_t* frameType) {
  if (!inited_) {
    DEC_TRACE(kTraceError, "_inited == 0 in H265SoftDecoder::Decode!!");
    return OXE_VIDEO_CODEC_UNINITIALIZED;
  }
  if (image._buffer == nullptr) {
    DEC_TRACE(kTraceError, "inputImage._buffer == NULL in H265SoftDecoder::Decode!!");
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (image._length == 0) {
    if (renderTimeMs != 1) {
      DEC_TRACE(kTraceError, "inputImage._length <= 0 in H265SoftDecoder::Decode!timeStamp:0x%x",
                image._timeStamp);
    }
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  // A length the image's own buffer cannot hold would make the decoder read
  // past it: such an image is refused.
  if (!image.LengthValid()) {
    DEC_TRACE(kTraceError, "coded image of %u bytes refused: its buffer holds %u",
              image._length, image._size);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  decodeState_ = kDecodeStateNormal;
  if (!image._completeFrame) {
    DEC_TRACE(kTraceWarning,
              "inputImage._completeFrame == false!!_buffer:0x%08llx, _length:%d, timeStamp:0x%x",
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(image._buffer)),
              static_cast<int>(image._length), image._timeStamp);
    decodeState_ = kDecodeStateIncomplete;
  }
  frameType_ = image._frameType;
  if (image._rotation != 0xFFFF) lastRotation_ = image._rotation;
  // A state above 1 sticks to the stream: with carried state 2, an image of frame type 1 is marked
  // 2 even when it is complete, and a successful call stores 2 again at the end. An image of frame
  // type 0 does not inherit it, and its own state then replaces the carried one.
  if (frameType_ != 0 && carriedDecodeState_ > 1) decodeState_ = carriedDecodeState_;

  IQZ265D_InArgs in;
  std::memset(&in, 0, sizeof(in));
  in.pStream = image._buffer;
  in.uiStreamLen = image._length;
  in.ulUserValue = image._timeStamp;
  in.uiReserved = 0;
  if (decoder_ == nullptr) {
    DEC_TRACE(kTraceError, "_h265decoder is NULL!");
    return OXE_VIDEO_CODEC_UNINITIALIZED;
  }
  IQZ265D_OutArgs out;
  std::memset(&out, 0, sizeof(out));
  const int64_t startMs = clock_->NowMs();
  const uint32_t result = IQZ265D_Decode(decoder_, &in, &out);
  const int64_t endMs = clock_->NowMs();
  if (result != kH265DecOk) {
    DEC_TRACE(kTraceWarning, "dec_ret:%lx", static_cast<unsigned long>(result));
  }
  // A missing reference is only a warning, and the call goes on to deliver what was decoded. Other
  // failures return before timing_ and carriedDecodeState_ change, with a separate code for
  // running out of memory.
  if (result != kH265DecOk && result != kH265DecWarnMissingReference) {
    DEC_TRACE(kTraceError, "dec_ret:0x%lx in 265 Decode iHookFrameCnt %d",
              static_cast<unsigned long>(result), 0);
    return result == kH265DecErrMalloc ? OXE_VIDEO_CODEC_DECODER_ERROR : OXE_VIDEO_CODEC_ERROR;
  }
  // RASL pictures refer to pictures from before a random access point, so they cannot be rebuilt
  // when decoding started there. Nothing is delivered, yet the caller gets OK, and timing and
  // carried state stay untouched.
  if (out.bRaslSkipped != 0) {
    DEC_TRACE(kTraceWarning, "dec_ret:0x%lx in 265 Decode, displayPic error,ship memcpy",
              static_cast<unsigned long>(result));
    ReportOpsMsg("DEC_SCC_TAG", "SkipRender[w:%u,h:%u]", out.uiWidth, out.uiHeight);
    ReportOpsWithCount(nullptr, 0, kOpsEventDecoder, isData_, decoderUserId_,
                       kOpsErrorH265SkipRender, 0, "SkipRender[w:%u,h:%u]", out.uiWidth,
                       out.uiHeight);
    return OXE_VIDEO_CODEC_OK;
  }
  // A call that output no picture (parameter sets alone, say) delivers
  // nothing: an empty picture is of no use to any receiver.
  if (out.uiDecodeStatus == kH265DecPictureOutput) {
    const int32_t prepared = PreparePicture(image, size, out.uiWidth, out.uiHeight, out.uiYStride,
                                            out.uiUVStride, out.pY, out.pU, out.pV);
    if (prepared != OXE_VIDEO_CODEC_OK) return prepared;
    // Entered under the decode lock: Release, Reset and the next Decode
    // on other threads leave the picture alone until the delivery ends.
    delivery->emplace(deliveries_);
    {
      // callback_ is read after the gate was entered. RegisterDecodeCompleteCallback swaps the
      // pointer first and waits on the gate second, so a thread that read the old pointer is
      // already counted. In the other order the old callback could be freed before its call.
      CriticalSectionScoped lock(callbackLock_);
      *callback = callback_;
    }
    if (*callback == nullptr) {
      DEC_TRACE(kTraceError, "_decodeCompleteCallback == NULL in H265SoftDecoder::Decode!!");
      return OXE_VIDEO_CODEC_UNINITIALIZED;
    }
    *frameType = frameType_;
  }
  timing_.Update(startMs, endMs);
  carriedDecodeState_ = decodeState_;
  decodeState_ = kDecodeStateNormal;
  return OXE_VIDEO_CODEC_OK;
}

namespace {

// Copies `rows` rows of `rowBytes` from a plane with `stride` into `dst`,
// which has room for `room` bytes. False when the plane is missing, its
// stride is narrower than a row or the rows do not fit.
bool CopyPlane(const uint8_t* plane, uint32_t stride, uint32_t rowBytes, uint32_t rows,
               uint8_t* dst, uint64_t room) {
  if (rows == 0 || rowBytes == 0) return true;
  if (plane == nullptr || stride < rowBytes) return false;
  if (static_cast<uint64_t>(rowBytes) * rows > room) return false;
  // Rows are packed without the decoder's padding: with stride 2048 and rowBytes 1920, row 1 is
  // read at offset 2048 and written at 1920.
  for (uint32_t r = 0; r < rows; ++r) {
    std::memcpy(dst + static_cast<size_t>(r) * rowBytes, plane + static_cast<size_t>(r) * stride,
                rowBytes);
  }
  return true;
}

}  // namespace

// Makes room in picture_, packs the planes into it and fills in its fields last. After a failed
// copy the fields still describe the earlier picture, and the caller's size is not written.
int32_t H265SoftDecoder::PreparePicture(const EncodedImage& image, DecodedPictureSize* size,
                                        uint32_t width, uint32_t height, uint32_t yStride,
                                        uint32_t uvStride, const uint8_t* y, const uint8_t* u,
                                        const uint8_t* v) {
  const uint64_t needed = OutputBufferSize(width, height);
  if (picture_.buffer == nullptr || picture_.size < needed) {
    // The old pixels are not needed, so they go before the larger block is requested. Pointer and
    // size are cleared first, so after a failed allocation the next call simply tries again.
    CodecFree(picture_.buffer);
    picture_.buffer = nullptr;
    picture_.size = 0;
    if (needed <= UINT32_MAX) {
      picture_.buffer = static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(needed)));
    }
    if (picture_.buffer == nullptr) {
      DEC_TRACE(kTraceError, "buf==null in 265 Decode!!return OXE_VIDEO_CODEC_MEMORY(-3)");
      return OXE_VIDEO_CODEC_MEMORY;
    }
    picture_.size = static_cast<uint32_t>(needed);
  }
  // Chroma has half of each side, rounded down. For 640x480, Y takes 307200 bytes and U and V take
  // 76800 each, so U starts at 307200, V at 384000, and the length is 460800.
  const uint32_t cw = width / 2;
  const uint32_t ch = height / 2;
  const uint64_t lumaBytes = static_cast<uint64_t>(width) * height;
  const uint64_t chromaBytes = static_cast<uint64_t>(cw) * ch;
  uint8_t* dst = picture_.buffer;
  const uint64_t room = picture_.size;
  // The chain stops at the first plane that fails, so each subtraction from room happens after the
  // planes before it were found to fit and cannot wrap below zero.
  if (!CopyPlane(y, yStride, width, height, dst, room) ||
      !CopyPlane(u, uvStride, cw, ch, dst + lumaBytes, room - lumaBytes) ||
      !CopyPlane(v, uvStride, cw, ch, dst + lumaBytes + chromaBytes,
                 room - lumaBytes - chromaBytes)) {
    DEC_TRACE(kTraceError, "buf==null in 265 Decode !!");
    return OXE_VIDEO_CODEC_MEMORY;
  }
  picture_._timeStamp = image._timeStamp;
  picture_.captureTimeMs = image._captureTimeMs;
  picture_.decodeState = decodeState_;
  picture_.width = width;
  picture_.height = height;
  picture_.length = static_cast<uint32_t>(lumaBytes * 3 / 2);
  picture_.rotation = lastRotation_;
  picture_.decodeTraceTimeMs = image._decodeTraceTimeMs;
  lastTimeStamp_ = image._timeStamp;
  if (size != nullptr) {
    // The pixels stay unrotated and picture_ keeps their size; the caller gets the size as shown.
    // 1280x720 at rotation 90 is reported as 720x1280.
    const bool swap = lastRotation_ == 90 || lastRotation_ == 270;
    size->width = swap ? height : width;
    size->height = swap ? width : height;
    size->bytes = picture_.length;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Takes callbackLock_ alone, so the callback can be changed while another thread decodes. That
// lock is left before the wait, because a decode about to deliver needs it to read the pointer.
int32_t H265SoftDecoder::RegisterDecodeCompleteCallback(DecodedImageCallback* callback) {
  {
    CriticalSectionScoped lock(callbackLock_);
    callback_ = callback;
  }
  // The replaced callback may be freed once this returns.
  deliveries_.WaitForCallsElsewhere();
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265SoftDecoder::Release() {
  LockWithoutDeliveries();
  const int32_t result = ReleaseLocked();
  decodeLock_->Leave();
  return result;
}

// inited_ falls first, so decoding is refused even if the delete fails. In that case decoder_
// stays set and another Release can try again. The picture buffer is freed either way, which is
// why callers come through LockWithoutDeliveries.
int32_t H265SoftDecoder::ReleaseLocked() {
  DEC_TRACE(kTraceInfo, "Release decoder enter!");
  inited_ = false;
  CodecFree(picture_.buffer);
  picture_.buffer = nullptr;
  picture_.size = 0;
  picture_.length = 0;
  if (decoder_ != nullptr) {
    const uint32_t deleted = IQZ265D_Delete(decoder_);
    if (deleted != kH265DecOk) {
      DEC_TRACE(kTraceError, "IH265DEC_Delete Failed! Return Code:0x%x", deleted);
      return OXE_VIDEO_CODEC_ERROR;
    }
    decoder_ = nullptr;
  }
  haveSettings_ = false;
  DEC_TRACE(kTraceInfo, "Release decoder Successful!");
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265SoftDecoder::Reset() {
  LockWithoutDeliveries();
  const int32_t result = ResetLocked();
  decodeLock_->Leave();
  return result;
}

// Resets by building a new decoder from the kept settings, so its reference pictures and the
// picture buffer go too. timing_ is not cleared, and the statistics run on.
int32_t H265SoftDecoder::ResetLocked() {
  if (!inited_) return OXE_VIDEO_CODEC_UNINITIALIZED;
  decodeState_ = kDecodeStateNormal;
  carriedDecodeState_ = kDecodeStateNormal;
  if (!haveSettings_) return OXE_VIDEO_CODEC_OK;
  const VideoCodec kept = settings_;
  return InitDecodeLocked(&kept, numberOfCores_);
}

int32_t H265SoftDecoder::GetDecoderStatistics(VideoDecoderStatistics* statistics) {
  if (statistics == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  CriticalSectionScoped lock(decodeLock_);
  timing_.Fill(statistics);
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265SoftDecoder::SetDecodeTimeThreshold(const int32_t* thresholdMs) {
  if (thresholdMs == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  CriticalSectionScoped lock(decodeLock_);
  timing_.SetSlowThresholdMs(*thresholdMs);
  return OXE_VIDEO_CODEC_OK;
}

// Hands out the member itself without a lock: the next decoded picture overwrites it, and Release
// leaves its buffer null.
DecodedImage* H265SoftDecoder::GetDecodedImage() { return &picture_; }

#undef DEC_TRACE

}  // namespace oxe_engine
