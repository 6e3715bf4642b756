// Codec type codes of the video engine: the `codecType` of the codec
// settings, the `_codecType` of an encoded picture, and the keys by which
// the codec database chooses an encoder or a decoder.
//
// Encoding: 1 and 3 build the software H.264 encoder, 2 the hardware H.264
// encoder, 6 the software screen-content H.265 encoder, 7 the hardware H.265
// encoder; any type from 1 to 8 with data type 4 the stored-picture encoder.
// Decoding: 10 the hardware H.264 decoder, 16 the software H.265 decoder, 17
// and 19 nothing, any other type the software H.264 decoder. The codec list
// also uses 8 (H.265, automatic choice), 9, 11 to 14 (further H.264 and H.265
// entries) and 19 (JPEG).
#ifndef VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_TYPES_H
#define VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_TYPES_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kVideoCodecH264 = 1;          // software H.264
constexpr int32_t kVideoCodecH264Hard = 2;      // hardware H.264 encoder
constexpr int32_t kVideoCodecH264Alt = 3;       // software H.264, second entry
constexpr int32_t kVideoCodecH265Scc = 6;       // software screen-content H.265
constexpr int32_t kVideoCodecH265Hard = 7;      // hardware H.265 encoder
constexpr int32_t kVideoCodecH265Auto = 8;      // H.265, automatic choice
constexpr int32_t kVideoCodecH264Entry9 = 9;
constexpr int32_t kVideoCodecH264HardDecode = 10;  // hardware H.264 decoder
constexpr int32_t kVideoCodecEntry11 = 11;
constexpr int32_t kVideoCodecEntry12 = 12;
constexpr int32_t kVideoCodecH265Entry13 = 13;
constexpr int32_t kVideoCodecEntry14 = 14;
constexpr int32_t kVideoCodecH265SoftDecode = 16;  // software H.265 decoder
constexpr int32_t kVideoCodecH265NoDecoder = 17;   // no decoder is built
constexpr int32_t kVideoCodecJpeg = 19;            // no decoder is built
constexpr int32_t kVideoCodecUnknown = 24;         // no codec

// `dataType` of a stored-picture stream.
constexpr int32_t kVideoDataTypeStoredPicture = 4;

// Smallest and largest codec types that a stored-picture stream may carry.
constexpr int32_t kStoredPictureCodecMin = 1;
constexpr int32_t kStoredPictureCodecMax = 8;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_TYPES_H
