// The engine's record of one encoded picture. Every encoder wrapper fills
// one and hands it to its EncodedImageCallback; the decode channel builds one
// around each received frame; the decoders read one. The per-frame words
// (_frameWord, _flagByte1, _flagByte2, _decodeHint, ...) travel from the
// producer to the transport or the decoder unchanged.
//
// An EncodedImage never owns its bytes: copying one copies the pointer, and
// destroying one frees nothing. VCMEncodedFrame (encoded_frame.h) adds
// ownership for the decoding side.
//
// Two frame-type numberings meet here. `_frameType` holds the codec-level
// code (kCodecFrame*); the coding module works with the engine's code
// (kEngineFrame*). The two free functions below convert between them.
#ifndef VIDEO_ENGINE_VIDEO_CODING_ENCODED_IMAGE_H
#define VIDEO_ENGINE_VIDEO_CODING_ENCODED_IMAGE_H

#include <cstdint>

#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/video_codec_types.h"

namespace oxe_engine {

// Codec-level frame types: what encoders write into `_frameType` and what
// an encoder receives as its requested type.
constexpr int32_t kCodecFrameKey = 0;
constexpr int32_t kCodecFrameDelta = 1;
constexpr int32_t kCodecFrameGolden = 2;
constexpr int32_t kCodecFrameAltRef = 3;
constexpr int32_t kCodecFrameSkipped = 4;
constexpr int32_t kCodecFrameStatic = 5;  // static-picture frame

// The engine's frame types, used by the coding module.
constexpr int32_t kEngineFrameEmpty = 0;
constexpr int32_t kEngineFrameKey = 3;
constexpr int32_t kEngineFrameDelta = 4;
constexpr int32_t kEngineFrameGolden = 5;
constexpr int32_t kEngineFrameAltRef = 6;
constexpr int32_t kEngineFrameStatic = 8;

// Codec-level type -> engine type: 0..5 map to 3, 4, 5, 6, 0, 8; anything
// else (a corrupt or unknown code) is an empty frame.
int32_t CodecToEngineFrameType(int32_t codecFrameType);
// Engine type -> codec-level type: key, delta, golden and alternate
// reference map to 0..3; every other engine type becomes 4 (skipped).
int32_t EngineToCodecFrameType(int32_t engineFrameType);

class EncodedImage {
 public:
  // Constructed state every producer starts from: everything zero except
  // `_frameType` (delta) and `_codecType` (unknown).
  EncodedImage() = default;
  EncodedImage(uint8_t* buffer, uint32_t length, uint32_t size)
      : _buffer(buffer), _length(length), _size(size) {}
  EncodedImage(const EncodedImage&) = default;
  EncodedImage& operator=(const EncodedImage&) = default;
  // Clears the pointer; frees nothing (the bytes belong to someone else).
  virtual ~EncodedImage() { _buffer = nullptr; }

  // True when `_length` fits the buffer that `_buffer` and `_size` describe
  // (a null buffer holds nothing). Lengths come from codecs and the network;
  // consumers check them before reading.
  bool LengthValid() const {
    return _buffer != nullptr ? _length <= _size : _length == 0;
  }

  uint32_t _encodedWidth = 0;
  uint32_t _encodedHeight = 0;
  uint32_t _timeStamp = 0;  // RTP, 90 kHz
  int64_t _captureTimeMs = 0;
  // 0: `_captureTimeMs` is a local capture tick; non-zero: an external
  // wall-clock stamp. Carried unchanged.
  uint32_t _captureTimeKind = 0;
  int32_t _frameType = kCodecFrameDelta;
  uint8_t* _buffer = nullptr;  // never owned by an EncodedImage
  uint32_t _length = 0;        // bytes used
  uint32_t _size = 0;          // bytes available at _buffer
  bool _completeFrame = false;
  uint32_t _frameWord = 0;
  uint16_t _rotation = 0;  // degrees
  uint8_t _flagByte1 = 0;
  uint32_t _decodeHint = 0;
  uint8_t _flagByte2 = 0;
  uint8_t _payloadType = 0;
  uint32_t _ltrEnabled = 0;
  uint32_t _ltrMarked = 0;
  uint32_t _ltrUsed = 0;
  int32_t _codecType = kVideoCodecUnknown;
  uint32_t _hardwareHevc = 0;
  int64_t _submitTimeMs = 0;
  // Set by the generic decoder before a decode (at most once a second,
  // otherwise 0); decoders carry it into the decoded picture.
  int64_t _decodeTraceTimeMs = 0;
  // Placement when the receiver merges several streams (left, top, width,
  // height); 0 unless the decode channel sets it.
  FrameRect _positionRect;
  uint32_t _storedPicture = 0;  // 1: sent from a stored picture
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_ENCODED_IMAGE_H
