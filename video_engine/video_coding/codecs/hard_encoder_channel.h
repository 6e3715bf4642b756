// The outer layer of the hardware encoders (H.264 and H.265): the object
// the codec database creates. It validates the settings, keeps the
// initialised flag and forwards every call to the encoder's driver, which
// owns the compression session. The two encoders differ only in their
// driver type and the name their trace lines carry; each declares its
// channel as a class over this one (the H.265 one adds the encode with a
// key-frame request).
//
// No lock: the generic encoder calls a channel from one thread at a time.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_ENCODER_CHANNEL_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_ENCODER_CHANNEL_H

#include <cstdint>
#include <new>

#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codecs/hard_codec_common.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

// `Driver` is a VideoEncoder with IsReferenceFrame; it is created here
// (a null driver, when memory ran out, answers OXE_VIDEO_CODEC_ERROR).
// `codecName` ("h264", "h265") names the encoder in trace lines.
template <class Driver>
class HardEncoderChannel : public VideoEncoder {
 public:
  explicit HardEncoderChannel(const char* codecName)
      : driver_(new (std::nothrow) Driver), codecName_(codecName) {}
  ~HardEncoderChannel() override { delete driver_; }
  HardEncoderChannel(const HardEncoderChannel&) = delete;
  HardEncoderChannel& operator=(const HardEncoderChannel&) = delete;

  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                     uint32_t maxPayloadSize) override {
    const int32_t checked = CheckHardEncoderSettings(settings, numberOfCores);
    if (checked != OXE_VIDEO_CODEC_OK) return checked;
    const int32_t released = Release();
    if (released < 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, -1, "%s enc release failed!", codecName_);
      return released;
    }
    inited_ = 1;
    if (driver_ == nullptr) {
      TraceNoDriver();
      return released;
    }
    return driver_->InitEncode(settings, numberOfCores, maxPayloadSize);
  }
  int32_t Encode(const RawImage& image, const CodecSpecificInfo* codecInfo, int32_t* frameType,
                 uint32_t skip) override {
    const int32_t usable = CheckUsable();
    if (usable != OXE_VIDEO_CODEC_OK) return usable;
    return driver_->Encode(image, codecInfo, frameType, skip);
  }
  int32_t EncodePixelBuffer(PixelBufferFrame& frame, const CodecSpecificInfo* codecInfo,
                            int32_t* frameType, uint32_t skip) override {
    const int32_t usable = CheckUsable();
    if (usable != OXE_VIDEO_CODEC_OK) return usable;
    return driver_->EncodePixelBuffer(frame, codecInfo, frameType, skip);
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "%s hard driver:%p, callback:%p", codecName_,
               static_cast<void*>(driver_), static_cast<void*>(callback));
    if (callback == nullptr || driver_ == nullptr) return OXE_VIDEO_CODEC_ERROR;
    return driver_->RegisterEncodeCompleteCallback(callback);
  }
  void RegisterHardEncoderErrorCallback(HardEncoderErrorCallback* callback) override {
    if (driver_ != nullptr) driver_->RegisterHardEncoderErrorCallback(callback);
  }
  int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics) override {
    if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
    return driver_ != nullptr ? driver_->GetEncoderStatistics(statistics) : OXE_VIDEO_CODEC_ERROR;
  }
  int32_t Release() override {
    inited_ = 0;
    return driver_ != nullptr ? driver_->Release() : OXE_VIDEO_CODEC_OK;
  }
  int32_t Reset() override {
    if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
    return driver_ != nullptr ? driver_->Reset() : OXE_VIDEO_CODEC_ERROR;
  }
  int32_t SetRates(uint32_t newBitRateKbit, uint32_t newFrameRate) override {
    if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
    return driver_ != nullptr ? driver_->SetRates(newBitRateKbit, newFrameRate)
                              : OXE_VIDEO_CODEC_ERROR;
  }
  virtual int32_t IsReferenceFrame(const EncodedImage& image) {
    if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
    return driver_ != nullptr ? driver_->IsReferenceFrame(image) : OXE_VIDEO_CODEC_ERROR;
  }

  Driver* DriverForTesting() { return driver_; }

 protected:
  // OXE_VIDEO_CODEC_OK when a frame may go to the driver: initialised and
  // a driver there (its absence is traced).
  int32_t CheckUsable() const {
    if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
    if (driver_ == nullptr) {
      TraceNoDriver();
      return OXE_VIDEO_CODEC_ERROR;
    }
    return OXE_VIDEO_CODEC_OK;
  }

  Driver* const driver_;

 private:
  void TraceNoDriver() const {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "%s ios hard encoder is NULL!", codecName_);
  }

  const char* const codecName_;
  int32_t inited_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_ENCODER_CHANNEL_H
