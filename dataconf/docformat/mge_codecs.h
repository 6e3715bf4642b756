// The picture codecs of the device-independent image: BMP, JPEG and PNG
// decoders and encoders, each made on the caller's stack for one Do call.
// They stand on the drawing stand-in's codecs (platform/draw), which check
// every received header against the 50 MiB pixel cap and answer damaged
// data with a code.
//
// A decoder reads the picture from the archive's position to its end and,
// on success, leaves the image as Open (BMI, pixels) does: BMP keeps its
// bit count and palette; JPEG gives 24 bits; PNG gives 24 bits, or 32 bits
// with alpha in the fourth byte when the picture has transparency. An
// encoder writes the image at the archive's position.
#ifndef DATACONF_DOCFORMAT_MGE_CODECS_H
#define DATACONF_DOCFORMAT_MGE_CODECS_H

#include <cstdint>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/docformat/mge_parameter.h"
#include "dataconf/mcs/muf_archive.h"

// A codec's own failure: the data could not be decoded or encoded.
constexpr int32_t kMgeCodecFailed = 10;
// Encoded pictures larger than this are not read.
constexpr uint32_t kMgeMaxEncodedBytes = 134217728;
// JPEG quality when the parameter list names none.
constexpr int32_t kMgeDefaultJpegQuality = 75;

class CMgeBMPDecoder {
 public:
  int32_t Do(CMufArchive* archive, CMgeImage* image);
};
class CMgeJpegDecoder {
 public:
  int32_t Do(CMufArchive* archive, CMgeImage* image);
};
class CMgePNGDecoder {
 public:
  int32_t Do(CMufArchive* archive, CMgeImage* image);
};

class CMgeBMPEncoder {
 public:
  int32_t Do(CMufArchive* archive, CMgeImage* image);
};
// Reads "quality" (16- or 32-bit integer, 1 to 100).
class CMgeJpegEncoder : public CMgeParameterMgr {
 public:
  int32_t Do(CMufArchive* archive, CMgeImage* image);
};
class CMgePNGEncoder : public CMgeParameterMgr {
 public:
  int32_t Do(CMufArchive* archive, CMgeImage* image);
};

#endif  // DATACONF_DOCFORMAT_MGE_CODECS_H
