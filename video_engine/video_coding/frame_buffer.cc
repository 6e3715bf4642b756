/*
 * Wraps received images without copying their bytes, either in a new frame buffer or by reusing an
 * existing one.
 */
#include "video_engine/video_coding/frame_buffer.h"

namespace oxe_engine {

VCMFrameBuffer::VCMFrameBuffer(const EncodedImage& image) : VCMEncodedFrame(image) {
  // The base constructor leaves both sizes at 0, so they are restored here.
  if (image._buffer != nullptr) {
    _size = image._size;
    _length = image._length <= image._size ? image._length : image._size;
  }
}

bool VCMFrameBuffer::Rewrap(const EncodedImage& image) {
  // The assignment below would overwrite the only pointer to an owned block and leak it.
  if (_ownsBuffer != 0) return false;
  VCMEncodedFrame::Reset();
  session_.Reset();
  // This copies only the EncodedImage part; the fields added by VCMEncodedFrame are set
  // separately.
  EncodedImage::operator=(image);
  _renderTimeMs = -1;
  _framesMissing = 0;
  _codecInfo = nullptr;
  _frameCodecType = kVideoCodecUnknown;
  if (image._buffer != nullptr) {
    _size = image._size;
    _length = image._length <= image._size ? image._length : image._size;
  } else {
    _size = 0;
    _length = 0;
  }
  return true;
}

void VCMFrameBuffer::Reset() {
  session_.Reset();
  VCMEncodedFrame::Reset();
}

}  // namespace oxe_engine
