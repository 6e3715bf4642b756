// Picture files for the virtual background.
//
// ReadImgFromFile loads a JPEG file (other common formats are recognised
// by their signature and refused) and hands back two I420 pictures that
// fill the requested size, one portrait and one landscape, so the
// background can follow the camera's orientation without reading the file
// again. The file is untrusted: a corrupt or truncated JPEG is answered
// with a negative code (the decoder's error handler returns instead of
// ending the process), the file is always closed, and pictures or decoder
// work areas beyond fixed bounds are refused before they are allocated.
//
// Stateless functions; any thread. I420 pictures are packed: Y, then U and
// V of (width / 2) x (height / 2).
#ifndef VIDEO_ENGINE_COMMON_VIDEO_READ_IMG_H
#define VIDEO_ENGINE_COMMON_VIDEO_READ_IMG_H

#include <cstddef>
#include <cstdint>

namespace oxe_engine {

// Results of ReadImgFromFile and ScaleImageToI420.
constexpr int32_t kReadImgOk = 0;
constexpr int32_t kReadImgNoMemory = -2;    // a buffer could not be had, or a copy failed
constexpr int32_t kReadImgOpenFailed = -4;
constexpr int32_t kReadImgNotJpeg = -5;
constexpr int32_t kReadImgEmptyPicture = -6;  // the header gives a zero width or height
constexpr int32_t kReadImgBadComponents = -7;
constexpr int32_t kReadImgCorrupt = -8;       // the JPEG data could not be decoded

// File kinds by signature, as written in the refusal trace.
constexpr int32_t kImgTypeOther = 0;
constexpr int32_t kImgTypePng = 1;
constexpr int32_t kImgTypeJpeg = 2;
constexpr int32_t kImgTypeGif = 3;
constexpr int32_t kImgTypeBmp = 4;

// Bounds on what a picture file may make the reader allocate: the decoded
// picture (after DCT scaling) and libjpeg's own working memory.
constexpr size_t kReadImgMaxDecodedBytes = 64u << 20;
constexpr long kReadImgMaxDecoderMemory = 256L << 20;

struct ImgSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Classifies the first bytes of a file (at least 8 are needed for PNG).
int32_t ClassifyImgSignature(const uint8_t* head, size_t length);

// The DCT scale denominator (1, 2, 4 or 8) for a W x H picture that is to
// fill `target` in either orientation.
int32_t ChooseJpegScaleDenom(int32_t width, int32_t height, ImgSize target);

// Reads `path` and writes the portrait and landscape I420 pictures (each
// target.width x target.height x 3 / 2 bytes, the caller's buffers). The
// turned picture is made first; when it fails the other output is not
// touched. kReadImgOpenFailed also answers null arguments.
int32_t ReadImgFromFile(ImgSize target, const char* path, uint8_t* portrait, uint8_t* landscape);

// Fills `dst` (dst_size, I420) from interleaved pixels of 1 (grey), 3
// (R, G, B) or 4 bytes (the first three taken as R, G, B): scaled to cover
// the target and cropped at the centre. kReadImgBadComponents for other
// counts, kReadImgNoMemory when a work buffer cannot be had.
int32_t ScaleImageToI420(const uint8_t* pixels, ImgSize src_size, int32_t bytes_per_pixel,
                         uint8_t* dst, ImgSize dst_size);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_READ_IMG_H
