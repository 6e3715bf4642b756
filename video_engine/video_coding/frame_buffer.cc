#include "video_engine/video_coding/frame_buffer.h"

namespace oxe_engine {

VCMFrameBuffer::VCMFrameBuffer(const EncodedImage& image) : VCMEncodedFrame(image) {
  if (image._buffer != nullptr) {
    _size = image._size;
    _length = image._length <= image._size ? image._length : image._size;
  }
}

void VCMFrameBuffer::Reset() {
  session_.Reset();
  VCMEncodedFrame::Reset();
}

}  // namespace oxe_engine
