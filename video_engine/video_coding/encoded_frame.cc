#include "video_engine/video_coding/encoded_frame.h"

#include <cstring>
#include <new>

#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

VCMEncodedFrame::VCMEncodedFrame(const EncodedImage& source)
    : EncodedImage(source) {
  // Shares the source's bytes; the creator sets the length it means.
  _length = 0;
  _size = 0;
  _buffer = source._buffer;
}

VCMEncodedFrame::~VCMEncodedFrame() {
  // Runs this class's Reset: a derived frame has already been destroyed.
  VCMEncodedFrame::Reset();
  FreeOwnedBuffer();
  _buffer = nullptr;
}

void VCMEncodedFrame::FreeOwnedBuffer() {
  if (_ownsBuffer != 0 && _buffer != nullptr) {
    delete[] _buffer;
  }
  _buffer = nullptr;
  _ownsBuffer = 0;
}

int32_t VCMEncodedFrame::EngineFrameType() const {
  return CodecToEngineFrameType(_frameType);
}

void VCMEncodedFrame::Reset() {
  _renderTimeMs = -1;
  _timeStamp = 0;
  _captureTimeMs = 0;
  _payloadType = 0;
  _codecInfo = nullptr;
  _encodedWidth = 0;
  _encodedHeight = 0;
  _captureTimeKind = 0;
  _completeFrame = false;
  _framesMissing = 0;
  _length = 0;
  _frameType = kCodecFrameDelta;
  _frameCodecType = kVideoCodecUnknown;
}

int32_t VCMEncodedFrame::VerifyAndAllocate(uint32_t minimumSize) {
  if (_size >= minimumSize) {
    return VCM_OK;
  }
  if (minimumSize > kEncodedFrameMaxSize) {
    return VCM_GENERAL_ERROR;
  }
  uint8_t* block = new (std::nothrow) uint8_t[minimumSize + kEncodedFramePadding];
  if (block == nullptr) {
    return VCM_GENERAL_ERROR;
  }
  if (_buffer != nullptr && _size > 0) {
    std::memcpy(block, _buffer, _size);
  }
  FreeOwnedBuffer();
  _buffer = block;
  _size = minimumSize;
  _ownsBuffer = 1;
  return VCM_OK;
}

int32_t VCMEncodedFrame::CopyPayload(const uint8_t* data, uint32_t length) {
  if (data == nullptr && length != 0) {
    return VCM_GENERAL_ERROR;
  }
  if (_ownsBuffer == 0 && _buffer != nullptr) {
    // Never write into bytes this frame only shares: take a block of its own.
    // The old bytes are not needed (they are all replaced).
    uint8_t* block =
        length <= kEncodedFrameMaxSize
            ? new (std::nothrow) uint8_t[length + kEncodedFramePadding]
            : nullptr;
    if (block == nullptr) {
      return VCM_GENERAL_ERROR;
    }
    _buffer = block;
    _size = length;
    _ownsBuffer = 1;
  } else if (VerifyAndAllocate(length) != VCM_OK) {
    return VCM_GENERAL_ERROR;
  }
  if (length > 0) {
    std::memcpy(_buffer, data, length);
  }
  _length = length;
  return VCM_OK;
}

int32_t VCMEncodedFrame::AppendPayload(const uint8_t* data, uint32_t length) {
  if (data == nullptr && length != 0) {
    return VCM_GENERAL_ERROR;
  }
  if (length == 0) {
    return VCM_OK;
  }
  if (_length > _size || (_buffer == nullptr && _length != 0)) {
    return VCM_GENERAL_ERROR;  // a length that no buffer backs
  }
  if (length > kEncodedFrameMaxSize - _length) {
    return VCM_GENERAL_ERROR;
  }
  const uint32_t total = _length + length;
  if (_ownsBuffer == 0 && _buffer != nullptr) {
    // Shared bytes: move what is already there into an owned block first.
    uint8_t* block = new (std::nothrow) uint8_t[total + kEncodedFramePadding];
    if (block == nullptr) {
      return VCM_GENERAL_ERROR;
    }
    if (_length > 0) {
      std::memcpy(block, _buffer, _length);
    }
    _buffer = block;
    _size = total;
    _ownsBuffer = 1;
  } else if (total > _size) {
    // Packets arrive one by one: grow geometrically so a frame of n packets
    // reallocates O(log n) times, not n times.
    const uint32_t doubled = _size <= kEncodedFrameMaxSize / 2 ? _size * 2 : kEncodedFrameMaxSize;
    if (VerifyAndAllocate(doubled > total ? doubled : total) != VCM_OK) {
      return VCM_GENERAL_ERROR;
    }
  }
  std::memcpy(_buffer + _length, data, length);
  _length = total;
  return VCM_OK;
}

int32_t VCMEncodedFrame::SetLength(uint32_t length) {
  if (length > _size || (_buffer == nullptr && length != 0)) {
    return VCM_GENERAL_ERROR;
  }
  _length = length;
  return VCM_OK;
}

}  // namespace oxe_engine
