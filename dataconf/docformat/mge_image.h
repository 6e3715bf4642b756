// The device-independent image of the document model: a BMP information
// header with its palette or bit masks, one block of pixel rows (row 0 is
// the first row in memory, the bottom row of a bottom-up picture) and the
// row pointers into it. Opened from an archive, a file or a caller's
// header and pixels (BMP, JPEG and PNG through the codec objects of
// mge_codecs.h), saved through them, and zoomed, cropped, mirrored,
// transposed, widened from 24 to 32 bits or scaled (mge_scale.h).
//
// Pixel blocks are limited to kMgeMaxBitsBytes. An image belongs to the
// caller that created it (no locking).
#ifndef DATACONF_DOCFORMAT_MGE_IMAGE_H
#define DATACONF_DOCFORMAT_MGE_IMAGE_H

#include <cstdint>

#include "dataconf/docformat/mge_parameter.h"
#include "dataconf/mcs/muf_archive.h"

// Result codes of the image operations.
constexpr int32_t kMgeOk = 0;
constexpr int32_t kMgeUnknownType = 1;
constexpr int32_t kMgeUnknownSaveType = 2;
constexpr int32_t kMgeNoDecoder = 3;
constexpr int32_t kMgeUnknownFilter = 4;
constexpr int32_t kMgeBadArgument = 5;
constexpr int32_t kMgeNoMemory = 6;
constexpr int32_t kMgeCannotOpenFile = 8;
constexpr int32_t kMgeNoEncoder = 1000;

// Image type codes of opening and saving.
constexpr int32_t kMgeTypeUnknown = 0;
constexpr int32_t kMgeTypeBmp = 1;
constexpr int32_t kMgeTypeJpeg = 4;
constexpr int32_t kMgeTypePng = 5;
constexpr int32_t kMgeTypeGif = 6;
constexpr int32_t kMgeTypeTiff = 7;
constexpr int32_t kMgeTypePcx = 8;
constexpr int32_t kMgeTypePsd = 9;
constexpr int32_t kMgeTypePgm = 11;
constexpr int32_t kMgeTypePpm = 12;

// The only filter: scaling.
constexpr int32_t kMgeFilterScale = 1;

constexpr uint32_t kMgeMaxBitsBytes = 52428800;
constexpr int32_t kMgeMaxZoomWidth = 81920;
// Bytes read to recognise a picture.
constexpr uint32_t kMgeSniffBytes = 512;

struct MgeBitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(MgeBitmapInfoHeader) == 40, "BMP information header");

// The type code of a picture from its first bytes (up to 512).
int32_t MgeDetectImageType(const uint8_t* head, uint32_t length);
// Bytes per row of `width` pixels at `bit_count`, padded to 4 (64 bits).
uint64_t MgeStride(int64_t width, int32_t bit_count);
// Palette entries (or 3 for bit masks) that follow a header.
int32_t MgePaletteEntries(const MgeBitmapInfoHeader& header);

class CMgeImage;

class IMgeImage {
 public:
  virtual ~IMgeImage() = default;
  virtual int32_t Open(const char* path) = 0;
  virtual int32_t Open(CMufArchive* archive) = 0;
  virtual int32_t Open() = 0;
  virtual int32_t Open(const uint8_t* bmi, const uint8_t* bits) = 0;
  virtual int32_t Attach(uint8_t* bmi, uint8_t* bits, int32_t owner) = 0;
  virtual int32_t Save(const char* path, int32_t type, const MgeParameterList* params) = 0;
  virtual int32_t Save(CMufArchive* archive, int32_t type, const MgeParameterList* params) = 0;
  virtual int32_t ApplyFilter(int32_t filter, const MgeParameterList* params) = 0;
  virtual int32_t ApplyFilter(CMgeImage** out, int32_t filter,
                              const MgeParameterList* params) = 0;
  virtual uint8_t* GetBits() = 0;
  virtual uint8_t** GetLineArray() = 0;
  virtual uint8_t* GetPalette() = 0;
  virtual MgeBitmapInfoHeader* GetBitmapInfoHeader() = 0;
  virtual uint8_t* GetBitmapInfo() = 0;
  virtual uint8_t* AllocateBMI(uint32_t size) = 0;
  virtual uint8_t* AllocateBits(uint32_t size) = 0;
  virtual int32_t GetPaletteSize() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetBitCount() = 0;
  virtual uint32_t GetImageSize() = 0;
  virtual void ZoomImage(int32_t width, int32_t height) = 0;
  virtual void Crop(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void Mirror(int32_t direction) = 0;
  virtual int32_t Rotate() = 0;
  virtual void ChangeBitCount(int32_t bit_count) = 0;
  virtual void Release() = 0;
  virtual int32_t ApplyFilter1(CMgeImage** out, int32_t filter,
                               const MgeParameterList* params) = 0;
};

class CMgeImage : public IMgeImage {
 public:
  CMgeImage();
  ~CMgeImage() override;
  CMgeImage(const CMgeImage&) = delete;
  CMgeImage& operator=(const CMgeImage&) = delete;

  // Null path: 5; a file that cannot be opened: 8.
  int32_t Open(const char* path) override;
  // Recognises the picture at the archive's position and decodes BMP, JPEG
  // or PNG (the decoder's result); 1 unknown, 3 known without a decoder,
  // 0 and an empty image for TIFF. The position is restored afterwards.
  int32_t Open(CMufArchive* archive) override;
  // Rebuilds header copy, palette and row pointers from the BMI and
  // pixels held: 5 unless they make a valid picture.
  int32_t Open() override;
  // Copies the caller's BMI (the 40-byte header and the palette entries
  // MgePaletteEntries gives for it: the caller's block must hold them all)
  // and its biSizeImage pixel bytes, then Open().
  int32_t Open(const uint8_t* bmi, const uint8_t* bits) override;
  // Takes the two blocks without copying; the image frees them only when
  // `owner` is set.
  int32_t Attach(uint8_t* bmi, uint8_t* bits, int32_t owner) override;
  // Types 1 BMP, 4 JPEG, 5 PNG (the encoder's result); 6 and 7: 1000;
  // others: 2.
  int32_t Save(const char* path, int32_t type, const MgeParameterList* params) override;
  int32_t Save(CMufArchive* archive, int32_t type, const MgeParameterList* params) override;
  int32_t ApplyFilter(int32_t filter, const MgeParameterList* params) override;
  int32_t ApplyFilter(CMgeImage** out, int32_t filter, const MgeParameterList* params) override;
  uint8_t* GetBits() override { return m_pBits; }
  uint8_t** GetLineArray() override { return m_ppLineArray; }
  uint8_t* GetPalette() override { return m_pPalette; }
  MgeBitmapInfoHeader* GetBitmapInfoHeader() override { return &m_bih; }
  uint8_t* GetBitmapInfo() override;
  uint8_t* AllocateBMI(uint32_t size) override;
  uint8_t* AllocateBits(uint32_t size) override;
  int32_t GetPaletteSize() override { return m_nPaletteEntries; }
  int32_t GetWidth() override { return m_bih.biWidth; }
  int32_t GetHeight() override { return m_bih.biHeight; }
  int32_t GetBitCount() override { return m_bih.biBitCount; }
  uint32_t GetImageSize() override;
  void ZoomImage(int32_t width, int32_t height) override;
  void Crop(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void Mirror(int32_t direction) override;
  int32_t Rotate() override;
  void ChangeBitCount(int32_t bit_count) override;
  void Release() override;
  int32_t ApplyFilter1(CMgeImage** out, int32_t filter, const MgeParameterList* params) override;

  // A blank image of the size (compression 0, no palette).
  void Create(int32_t width, int32_t height, int32_t bit_count);
  // One row as 24-bit pixels: order 1 red-green-blue, else blue-green-red.
  // Null for a row outside the image or without row pointers.
  uint8_t* GetLine24(int32_t row, int32_t order, uint8_t* out);
  void Clean();
  // Hands every field to `target` (cleaned first) and leaves this empty.
  void MoveTo(CMgeImage* target);

  int32_t m_nPaletteEntries = 0;
  int32_t m_nColors = 0;
  uint8_t** m_ppLineArray = nullptr;
  uint8_t* m_pBits = nullptr;
  uint8_t* m_pPalette = nullptr;
  uint8_t* m_pBMI = nullptr;
  int32_t m_bOwnBits = 1;
  MgeBitmapInfoHeader m_bih;

 private:
  bool CreateLineArray();
  uint8_t* AllocateBits1();
  // Replaces the pixel block with `block` (freeing the old one when owned).
  void ReplaceBits(uint8_t* block, uint64_t bytes);
  // The new size in the header copy and, when present, in the BMI.
  void StoreSize(int32_t width, int32_t height, int32_t bit_count, uint32_t image_size);
  void FreeBits();
  void FreeBmi();

  // Who frees the blocks: set by Attach's owner flag, and for every block
  // the image allocates itself.
  bool own_bits_ = true;
  bool own_bmi_ = true;
  // Size of the pixel block when known (0: attached, unknown).
  uint64_t bits_bytes_ = 0;
};

#endif  // DATACONF_DOCFORMAT_MGE_IMAGE_H
