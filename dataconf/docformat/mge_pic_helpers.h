// Picture helpers of the picture annotations: check an encoded picture,
// decode it into a device-independent image, re-encode it for storage
// (JPEG at quality 88 when the caller's format code asks for it) and turn
// it 90 degrees clockwise. They work on archive buffers on the caller's
// thread.
#ifndef DATACONF_DOCFORMAT_MGE_PIC_HELPERS_H
#define DATACONF_DOCFORMAT_MGE_PIC_HELPERS_H

#include <cstdint>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/mcs/muf_archive.h"

// Picture format codes a picture annotation keeps with its picture.
constexpr int32_t kPicFormatStored = 1000;
constexpr int32_t kPicFormatKept = 1001;
constexpr int32_t kPicFormatReencode = 1002;
// Quality of re-encoded and turned JPEG pictures.
constexpr uint16_t kPicJpegQuality = 88;
// Target types of RotateImg.
constexpr int32_t kRotateToJpeg = 1;
constexpr int32_t kRotateToPng = 2;

// A new image opened from the archive's picture (position unchanged), or
// null. Release it with Release().
CMgeImage* CreateMegImageWithData(CMufArchive* archive);
// 1 when the bytes open as an image, else 0.
int IsPicValid(const uint8_t* data, uint32_t length);
// Decodes the picture, fills a zero width or height with the picture's own
// and stores it with SaveJpeg: 1 when the destination holds it, else 0.
int OptimizePic(CMufArchive* destination, const uint8_t* data, uint32_t length,
                int32_t* pic_format, int32_t* width, int32_t* height);
// Format 1002: the image as JPEG (format becomes 1000); any other: the
// bytes appended unchanged. 1 when stored, else 0.
int SaveJpeg(CMufArchive* destination, CMgeImage* image, const uint8_t* data, uint32_t length,
             int32_t* pic_format);
// Replaces the archive's picture by the picture turned 90 degrees
// clockwise, as JPEG (type 1) or PNG (type 2), rewound to 0: 1, or 0 with
// the archive unchanged (an unknown type included).
int RotateImg(CMufArchive* archive, int32_t type);

#endif  // DATACONF_DOCFORMAT_MGE_PIC_HELPERS_H
