/*
 * Supplies the default behaviour of the optional codec operations, plus two checks on raw buffers.
 * Defaults that would have to produce output or change a setting mostly answer an error, so a
 * caller learns that the codec lacks the operation; most hooks and registrations answer OK and do
 * nothing. The defaults keep no state. The two checks test lengths before the bytes are relied on.
 */
#include "video_engine/video_coding/video_codec_interface.h"

#include "video_engine/system/frame_errors.h"

namespace oxe_engine {

bool RawImageHoldsI420(const RawImage& image) {
  // Tested first so that the final comparison can trust `_length` as lying within the allocation.
  if (image._buffer == nullptr || image._length > image._size) {
    return false;
  }
  uint32_t needed = 0;
  if (CalcI420BufferSize(image._width, image._height, &needed) != kFrameOk) {
    return false;
  }
  // A longer buffer passes too: 640 x 480 needs 460800 bytes, and anything from there up to
  // `_size` is accepted.
  return image._length >= needed;
}

int32_t VideoEncoder::EncodeTexture(const VideoTextureFrame&,
                                    const CodecSpecificInfo*, int32_t*,
                                    uint32_t) {
  return OXE_VIDEO_CODEC_ERROR;
}

int32_t VideoEncoder::EncodePixelBuffer(PixelBufferFrame&,
                                        const CodecSpecificInfo*, int32_t*,
                                        uint32_t) {
  return OXE_VIDEO_CODEC_ERROR;
}

int32_t VideoEncoder::EncodeCodedFrame(const EncodedImage&,
                                       const CodecSpecificInfo*, int32_t*) {
  return OXE_VIDEO_CODEC_ERROR;
}

void VideoEncoder::RegisterHardEncoderErrorCallback(HardEncoderErrorCallback*) {}

void VideoEncoder::RegisterEncoderMotionCallback(EncoderMotionCallback*) {}

int32_t VideoEncoder::SetEncoderOption(uint32_t) { return OXE_VIDEO_CODEC_ERROR; }

// Answers OK although the callback is dropped, so success here does not prove that it will be
// called.
int32_t VideoEncoder::RegisterControlVideoSourceCallback(
    ControlVideoSourceCallback*) {
  return OXE_VIDEO_CODEC_OK;
}

int32_t VideoEncoder::SetExtendedParameters(int32_t, int32_t, int32_t, int32_t,
                                            int32_t, int32_t, int32_t) {
  return OXE_VIDEO_CODEC_OK;
}

int32_t VideoEncoder::ReservedHookA() { return OXE_VIDEO_CODEC_OK; }

int32_t VideoEncoder::ReservedHookB() { return OXE_VIDEO_CODEC_OK; }

void VideoEncoder::GetEncodedFrameInfo(double*, double*) {}

int32_t VideoEncoder::SetKeyFramePeriod(uint32_t) { return OXE_VIDEO_CODEC_ERROR; }

int32_t VideoEncoder::SetCodecQuality(uint32_t) { return OXE_VIDEO_CODEC_ERROR; }

int32_t VideoEncoder::GetResizeResolution(int32_t width, uint32_t height,
                                          uint32_t ratio, int32_t* outWidth,
                                          uint32_t* outHeight) {
  if (ratio == 0) {
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  // Both pointers are checked before either write, so a failed call leaves no half-written size.
  // The divisions below truncate: 641 x 481 at ratio 2 gives 320 x 240.
  if (outWidth == nullptr || outHeight == nullptr) {
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  // Widths arrive signed; divide in 64 bits so a large ratio cannot wrap.
  *outWidth = static_cast<int32_t>(static_cast<int64_t>(width) /
                                   static_cast<int64_t>(ratio));
  *outHeight = height / ratio;
  return OXE_VIDEO_CODEC_OK;
}

int32_t VideoEncoder::SetEncodeTimeThreshold(const int32_t*) {
  return OXE_VIDEO_CODEC_OK;
}

int32_t VideoEncoder::GetEncoderHint() { return kDefaultEncoderHint; }

// Never writes through the interval pointer; a caller that reads the value afterwards must set it
// beforehand.
void VideoEncoder::SetLtrfInfo(uint32_t, uint32_t, uint32_t, uint16_t*) {}

int32_t VideoEncoder::ReservedHookC() { return OXE_VIDEO_CODEC_OK; }

void VideoDecoder::SetDecoderOption(int32_t) {}

int32_t VideoDecoder::SetNativeWindow(void*, int32_t) {
  return OXE_VIDEO_CODEC_OK;
}

void* VideoDecoder::GetNativeWindow() { return nullptr; }

int32_t VideoDecoder::ReservedDecoderHookA() { return OXE_VIDEO_CODEC_ERROR; }

int32_t VideoDecoder::ReservedDecoderHookB() { return OXE_VIDEO_CODEC_OK; }

int32_t VideoDecoder::ReservedDecoderHookC() { return OXE_VIDEO_CODEC_OK; }

int32_t VideoDecoder::ReservedDecoderHookD() { return OXE_VIDEO_CODEC_OK; }

bool IsReferenceNalUnit(const uint8_t* data, uint32_t length) {
  if (data == nullptr) {
    return false;
  }
  uint32_t index = 3;
  if (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 &&
      data[3] == 1) {
    index = 4;
  }
  // Four bytes 00 00 00 01 put the index at 4, equal to the length, so a bare start code ends
  // here.
  if (index >= length) {
    return false;
  }
  // Mask 0x60 keeps the two nal_ref_idc bits: header 0x65 leaves 0x60 and is a reference, 0x01
  // leaves 0 and is not.
  return (data[index] & 0x60) != 0;
}

}  // namespace oxe_engine
