/*
 * Checks, stores and turns encoded pictures by decoding them into an image object and, where
 * needed, encoding that image again. Each path starts at CreateMegImageWithData, which hands over
 * an image that the caller must end with Release(). OptimizePic passes both the image and the
 * source bytes to SaveJpeg, which uses one or the other by the format code. Raw bytes are wrapped
 * in an archive first, because decoding reads from archives.
 */
#include "dataconf/docformat/mge_pic_helpers.h"

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_system.h"

namespace mge_pic_helpers {
namespace {

// The bytes wrapped for reading, neither copied nor owned.
class WrappedBytes {
 public:
  // The archive points straight at the caller's bytes, so they must outlive this object; the
  // const_cast only serves the archive's constructor.
  WrappedBytes(const uint8_t* data, uint32_t length)
      : archive_(const_cast<uint8_t*>(data), length, MUF_ARCHIVE_GROW_STEP) {
    archive_.m_nLength = length;
    archive_.m_bAttached = true;
  }
  CMufArchive* get() { return &archive_; }

 private:
  CMufArchive archive_;
};

// The one-entry list {"quality": 88 as an unsigned 16-bit value}.
class QualityList {
 public:
  // The list points at the entry inside this same object, so the object must stay alive until Save
  // returns.
  QualityList() {
    entry_.name.SetText("quality");
    entry_.value.m_nType = MUF_VT_UINT16;
    entry_.value.m_value.u16 = kPicJpegQuality;
    list_.count = 1;
    list_.entries = &entry_;
  }
  const MgeParameterList* get() const { return &list_; }

 private:
  MgeParameter entry_;
  MgeParameterList list_;
};

}  // namespace
}  // namespace mge_pic_helpers

namespace mp = mge_pic_helpers;

CMgeImage* CreateMegImageWithData(CMufArchive* archive) {
  CMgeImage* image = nullptr;
  if (CreateMgeImage(&image) != 0 || image == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CreateMegImageWithData()... CreateImageObject error";
    return nullptr;
  }
  int32_t result = image->Open(archive);
  if (result != kMgeOk) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CreateMegImageWithData()... Open error, ret = "
                         << result;
    image->Release();
    return nullptr;
  }
  return image;
}

int IsPicValid(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) return 0;
  mp::WrappedBytes bytes(data, length);
  CMgeImage* image = CreateMegImageWithData(bytes.get());
  if (image == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "IsPicValid()... CreateMegImageWithData return NULL";
    return 0;
  }
  image->Release();
  return 1;
}

int OptimizePic(CMufArchive* destination, const uint8_t* data, uint32_t length,
                int32_t* pic_format, int32_t* width, int32_t* height) {
  if (destination == nullptr || data == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "OptimizePic()... distArch == NULL || pData == NULL";
    return 0;
  }
  // Decoding comes first even when the bytes are later stored unchanged, so data that does not
  // open is refused.
  mp::WrappedBytes bytes(data, length);
  CMgeImage* image = CreateMegImageWithData(bytes.get());
  if (image == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "OptimizePic()... CreateMegImageWithData return NULL";
    return 0;
  }
  const MgeBitmapInfoHeader* header = image->GetBitmapInfoHeader();
  // Only a zero is filled in: a caller's 640 stays 640 whatever the picture's real width.
  if (width != nullptr && *width == 0) *width = header->biWidth;
  if (height != nullptr && *height == 0) *height = header->biHeight;
  int result = SaveJpeg(destination, image, data, length, pic_format);
  image->Release();
  return result;
}

int SaveJpeg(CMufArchive* destination, CMgeImage* image, const uint8_t* data, uint32_t length,
             int32_t* pic_format) {
  if (destination == nullptr || image == nullptr || data == nullptr) return 0;
  // A null format pointer means the bytes are kept as they are. The code changes from 1002 to 1000
  // only after a successful Save, so a failed one leaves the request standing.
  if (pic_format != nullptr && *pic_format == kPicFormatReencode) {
    mp::QualityList quality;
    int32_t result = image->Save(destination, kMgeTypeJpeg, quality.get());
    if (result != kMgeOk) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "OptimizePic()... Save error, ret = " << result;
      return 0;
    }
    *pic_format = kPicFormatStored;
    return 1;
  }
  destination->Write(data, length);
  return 1;
}

int RotateImg(CMufArchive* archive, int32_t type) {
  CMgeImage* image = CreateMegImageWithData(archive);
  if (image == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "Rotate()... CreateMegImageWithData return NULL";
    return 0;
  }
  // An unknown target type keeps the picture rather than emptying it.
  if ((type != kRotateToJpeg && type != kRotateToPng) || image->Rotate() == 0) {
    image->Release();
    return 0;
  }
  // The clockwise quarter turn needs both steps, Rotate() and then this mirroring.
  image->Mirror(0);
  // The result is encoded into a separate archive, so a failed Save leaves the caller's picture
  // intact.
  CMufArchive turned(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  int32_t result;
  if (type == kRotateToPng) {
    result = image->Save(&turned, kMgeTypePng, nullptr);
    if (result != kMgeOk) MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "RotateImg()... Save PNG error.";
  } else {
    mp::QualityList quality;
    result = image->Save(&turned, kMgeTypeJpeg, quality.get());
    if (result != kMgeOk) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "RotateImg()... Save JPG error , ret = " << result;
    }
  }
  image->Release();
  if (result != kMgeOk) return 0;
  // Encoding left the position behind the data; the rewind makes the transfer below start at the
  // first byte.
  turned.Seek(0, MUF_SEEK_BEGIN);
  archive->ReleaseBuffer();
  archive->Write(&turned, turned.GetLength());
  archive->Seek(0, MUF_SEEK_BEGIN);
  return 1;
}
