#include "video_engine/video_coding/picture_encoder.h"

#include <cstring>
#include <new>

#include "video_engine/system/trace.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {
namespace {

constexpr int32_t kPictureEncoderTraceId = -1;

#define PICTURE_TRACE(level, ...) \
  OXEV_TRACE(kVcmTraceTypeCoding, (level), kPictureEncoderTraceId, __VA_ARGS__)

bool IsH264CodecType(int32_t codecType) {
  return codecType == kVideoCodecH264 || codecType == kVideoCodecH264Hard ||
         codecType == kVideoCodecH264Alt;
}

constexpr uint32_t kLevel3Long = 640, kLevel3Short = 360;
constexpr uint32_t kLevel2Long = 320, kLevel2Short = 180;

}  // namespace

int32_t StoredPictureLevel(uint32_t width, uint32_t height) {
  const bool landscape = height < width;
  const uint32_t along = landscape ? width : height;   // the long side
  const uint32_t across = landscape ? height : width;  // the short side
  if (along >= kLevel3Long && across >= kLevel3Short) return 3;
  if (along >= kLevel2Long && across >= kLevel2Short) return 2;
  return 1;
}

PictureEncoder::PictureEncoder(platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      lock_(CriticalSectionWrapper::Create()) {}

PictureEncoder::~PictureEncoder() {
  callback_ = nullptr;
  delete[] copy_;
  delete lock_;
}

int32_t PictureEncoder::InitEncode(const VideoCodec* settings, int32_t, uint32_t) {
  if (settings == nullptr) {
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  PICTURE_TRACE(kTraceInfo,
                "InitEncode codecType:%d, w:%d, h:%d, fps:%d, rate:%d, dataType:%d, bIsData:%d, "
                "keyInterval:%d",
                settings->codecType, settings->width, settings->height, settings->maxFramerate,
                settings->startBitrate, settings->dataType, settings->bIsData,
                settings->keyInterval);
  CriticalSectionScoped scoped(lock_);
  payloadType_ = settings->plType;
  codecType_ = settings->codecType;
  width_ = settings->width;
  height_ = settings->height;
  h264_ = IsH264CodecType(codecType_);
  level_ = StoredPictureLevel(width_, height_);
  return OXE_VIDEO_CODEC_OK;
}

int32_t PictureEncoder::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  bool replaced = false;
  {
    CriticalSectionScoped scoped(lock_);
    PICTURE_TRACE(kTraceInfo, "RegisterEncodeCompleteCallbac is %s null",
                  callback != nullptr ? "not" : "");
    replaced = callback_ != callback;
    callback_ = callback;
  }
  // Registered again by the coding module, under its encoder lock, each
  // time it reconfigures this encoder: the same callback replaces nothing
  // and waits for no delivery (one in flight may be asking the coding
  // module for a key frame). A replaced callback may be freed once this
  // returns.
  if (replaced) deliveries_.WaitForCallsElsewhere();
  return OXE_VIDEO_CODEC_OK;
}

int32_t PictureEncoder::Encode(const RawImage&, const CodecSpecificInfo*, int32_t*, uint32_t) {
  return SendStoredPicture();
}

int32_t PictureEncoder::EncodeTexture(const VideoTextureFrame&, const CodecSpecificInfo*,
                                      int32_t*, uint32_t) {
  return SendStoredPicture();
}

int32_t PictureEncoder::EncodePixelBuffer(PixelBufferFrame&, const CodecSpecificInfo*,
                                          int32_t*, uint32_t) {
  return SendStoredPicture();
}

int32_t PictureEncoder::EncodeCodedFrame(const EncodedImage&, const CodecSpecificInfo*,
                                         int32_t*) {
  return SendStoredPicture();
}

void PictureEncoder::LockWithoutDeliveries() const {
  // The copy a delivery hands out is only rewritten with the lock held and
  // no delivery of it in flight on another thread; deliveries start under
  // the lock, so none can start once the check below passed.
  for (;;) {
    lock_->Enter();
    if (!deliveries_.BusyElsewhere()) return;
    lock_->Leave();
    deliveries_.WaitForCallsElsewhere();
  }
}

int32_t PictureEncoder::SendStoredPicture() {
  std::optional<CallGate::Call> delivery;
  EncodedImageCallback* callback = nullptr;
  EncodedImage image;
  LockWithoutDeliveries();
  const int32_t result = PreparePicture(&image, &delivery, &callback);
  lock_->Leave();
  // The picture leaves with no lock held: the callback may ask for the
  // statistics or register another callback from inside the delivery.
  if (callback != nullptr) callback->Encoded(image, nullptr, nullptr);
  return result;
}

int32_t PictureEncoder::PreparePicture(EncodedImage* out, std::optional<CallGate::Call>* delivery,
                                       EncodedImageCallback** callback) {
  if (callback_ == nullptr) {
    return OXE_VIDEO_CODEC_ERROR;
  }
  const bool landscape = height_ < width_;
  const uint32_t minWidth = landscape ? kStoredPictureMinLong : kStoredPictureMinShort;
  const uint32_t minHeight = landscape ? kStoredPictureMinShort : kStoredPictureMinLong;
  if (width_ < minWidth || height_ < minHeight) {
    return OXE_VIDEO_CODEC_ERROR;
  }

  EncodedImage& image = *out;
  image._frameType = kCodecFrameKey;
  image._completeFrame = true;
  image._payloadType = payloadType_;
  image._codecType = codecType_;
  const int64_t nowMs = clock_->NowMs();
  // An RTP time stamp, as every other picture of the stream carries: the
  // H.264 and H.265 payload formats clock it at 90 kHz, and the receivers'
  // spacing, jitter and send-time readings take it so (the low 32 bits).
  image._timeStamp = static_cast<uint32_t>(static_cast<uint64_t>(nowMs) * kStoredPictureRtpTicksPerMs);
  image._captureTimeMs = nowMs;
  image._storedPicture = 1;

  const StoredPictureEntry* entry = FindStoredPicture(h264_, level_);
  if (entry == nullptr) {
    PICTURE_TRACE(kTraceError, "%s", "sendEncodedImage dataMap no found!");
    return OXE_VIDEO_CODEC_ERROR;
  }
  if (copySize_ < entry->length) {
    uint8_t* block = new (std::nothrow) uint8_t[entry->length];
    if (block == nullptr) {
      return OXE_VIDEO_CODEC_MEMORY;
    }
    delete[] copy_;
    copy_ = block;
    copySize_ = entry->length;
  }
  std::memcpy(copy_, entry->buffer, entry->length);
  image._encodedWidth = entry->width;
  image._encodedHeight = entry->height;
  image._buffer = copy_;
  image._length = entry->length;
  image._size = entry->size;
  if (picturesSent_ == 0) {
    PICTURE_TRACE(kTraceInfo, "sendEncodedImage _encodedWidth:%d, _encodedHeight:%d, _size:%d, _length:%d",
                  image._encodedWidth, image._encodedHeight, image._size, image._length);
  }
  sentWidth_ = entry->width;
  sentHeight_ = entry->height;
  ++picturesSent_;
  delivery->emplace(deliveries_);
  *callback = callback_;
  return OXE_VIDEO_CODEC_OK;
}

int32_t PictureEncoder::GetEncoderStatistics(VideoEncoderStatistics* statistics) {
  if (statistics == nullptr) {
    return OXE_VIDEO_CODEC_ERROR;
  }
  CriticalSectionScoped scoped(lock_);
  statistics->width = sentWidth_;
  statistics->height = sentHeight_;
  const uint32_t count =
      picturesSent_ > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(picturesSent_);
  statistics->frameCount = count;
  statistics->keyFrameCount = count;
  statistics->byteCount = 0;
  statistics->lastEncodeDelay = 0;
  statistics->lastEncodeDuration = 0;
  return OXE_VIDEO_CODEC_OK;
}

int32_t PictureEncoder::Level() const {
  CriticalSectionScoped scoped(lock_);
  return level_;
}

bool PictureEncoder::IsH264() const {
  CriticalSectionScoped scoped(lock_);
  return h264_;
}

}  // namespace oxe_engine
