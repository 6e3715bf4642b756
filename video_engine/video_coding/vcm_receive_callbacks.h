// Interfaces through which the coding module reaches its owners: the decode
// channel's picture sink and notifications, the key-frame request paths of
// the receive side, and the send side's statistics sink. The channel and
// the encoder object implement them; the coding module never owns them.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VCM_RECEIVE_CALLBACKS_H
#define VIDEO_ENGINE_VIDEO_CODING_VCM_RECEIVE_CALLBACKS_H

#include <cstdint>

namespace oxe_engine {

class PixelBufferFrame;
class VideoFrame;

// A decoded picture that stays in a texture (nine 64-bit words).
struct VCMTextureFrameRecord {
  uint64_t textureHandle = 0;
  int64_t textureId = -1;  // -1: empty
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t reserved0[3] = {};
  uint64_t timeStamp = 0;
  uint64_t reserved1[2] = {};
};

// The decode channel's picture sink. Pictures arrive on the decoding thread
// (or a hardware decoder's output thread) with no coding-module lock held.
class VCMReceiveCallback {
 public:
  // `frame` is the module's own frame; the receiver may swap its buffer
  // out (SwapFrame) to keep the picture without copying.
  virtual int32_t FrameToRender(VideoFrame& frame) = 0;
  virtual int32_t FrameToRender(PixelBufferFrame& frame) {
    (void)frame;
    return -1;
  }
  virtual int32_t FrameToRender(const VCMTextureFrameRecord& frame) {
    (void)frame;
    return -1;
  }
  virtual int32_t DecoderFrameChange(int32_t channel, uint32_t width, uint32_t height) {
    (void)channel;
    (void)width;
    (void)height;
    return 0;
  }
  virtual ~VCMReceiveCallback() = default;
};

// The channel's notification sides.
class ViEDecoderFreezeCallback {
 public:
  virtual void DecoderFreeze(int64_t gapMs) = 0;
  virtual ~ViEDecoderFreezeCallback() = default;
};
class ViEDecoderFrameChange {
 public:
  virtual void DecoderFrameChange(uint32_t width, uint32_t height) = 0;
  virtual ~ViEDecoderFrameChange() = default;
};
class ViEDecoderKeyFrameCallback {
 public:
  virtual void DecoderKeyFrame(uint32_t timeStamp, uint32_t width, uint32_t height) = 0;
  virtual ~ViEDecoderKeyFrameCallback() = default;
};
class ViEDecoderSuperFailedCallBack {
 public:
  virtual void DecodeSuperFailed() = 0;
  virtual ~ViEDecoderSuperFailedCallBack() = default;
};
class ViEDecoderPtCallback {
 public:
  virtual void DecoderPTChanged(int32_t codecType, uint8_t payloadType) = 0;
  virtual ~ViEDecoderPtCallback() = default;
};

// Key-frame requests of the receive side: the frame-type callback (the
// sender's encoder is asked for `frameType`) and the channel's IDR request.
class VCMFrameTypeCallback {
 public:
  virtual int32_t RequestKeyFrame(int32_t frameType) = 0;
  virtual ~VCMFrameTypeCallback() = default;
};
class VideoDecoderIDRRequest {
 public:
  virtual void RequestIDR() = 0;
  virtual ~VideoDecoderIDRRequest() = default;
};
class VCMHardDecodeErrorNotify {
 public:
  virtual void HardDecodeErrorNotify(int32_t code) = 0;
  virtual ~VCMHardDecodeErrorNotify() = default;
};

// The send side's once-a-second figures.
class VCMSendStatisticsCallback {
 public:
  virtual int32_t SendStatistics(uint32_t bitRateKbit, uint32_t frameRate) = 0;
  virtual ~VCMSendStatisticsCallback() = default;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VCM_RECEIVE_CALLBACKS_H
