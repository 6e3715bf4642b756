/*
 * Keeps a bitmap as a header, an optional palette, one pixel block and an array of row pointers in
 * memory order, and loads, edits and saves it. Opening an archive sniffs its first bytes and picks
 * a decoder, which comes back through Open or Create to fill the same fields. The row pointers are
 * derived from the header and the block, so code that changes either must call CreateLineArray
 * afterwards. own_bits_ and own_bmi_ tell whether the blocks are freed here, and a bits_bytes_ of
 * 0 means that the block's size is unknown.
 */
#include "dataconf/docformat/mge_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dataconf/docformat/mge_codecs.h"
#include "dataconf/docformat/mge_scale.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_system.h"

namespace mge_image {
namespace {

uint32_t Le32(const uint8_t* p) {
  // The last byte is widened before the shift, because a value of 0x80 or more moved up by 24 does
  // not fit a signed int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool SupportedBitCount(int32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A request for zero bytes gives null like a failed one, so callers need one test. The zero fill
// also keeps row padding defined.
uint8_t* Zeroed(uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes)));
}

// A zero mask gives 32; the bound on n comes first because shifting by the full width is
// undefined.
int TrailingZeros(uint32_t mask) {
  int n = 0;
  while (n < 32 && ((mask >> n) & 1u) == 0) ++n;
  return n;
}
// Needs a nonzero mask, since a zero one would be shifted by 32; MaskedChannel turns that case
// away beforehand.
int OnesRun(uint32_t mask) {
  int n = 0;
  mask >>= TrailingZeros(mask);
  while (n < 32 && ((mask >> n) & 1u) != 0) ++n;
  return n;
}
// Scales a masked field to eight bits by shifting alone. For mask 0x07E0 and all its bits set, the
// field is 63 in a run of 6, so the result is 63 << 2 = 252; a 10-bit field of 1023 is shifted
// down to 255.
uint8_t MaskedChannel(uint32_t v, uint32_t mask) {
  if (mask == 0) return 0;
  uint32_t value = (v & mask) >> TrailingZeros(mask);
  int run = OnesRun(mask);
  return static_cast<uint8_t>(run <= 8 ? value << (8 - run) : value >> (run - 8));
}

void PutPixel(uint8_t* out, int32_t order, uint8_t b, uint8_t g, uint8_t r) {
  if (order == 1) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
  } else {
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }
}

}  // namespace
}  // namespace mge_image

namespace mi = mge_image;

// Each longer signature is tried only when enough bytes are present, so a short head is never read
// past its length.
int32_t MgeDetectImageType(const uint8_t* head, uint32_t length) {
  if (head == nullptr || length < 2) return kMgeTypeUnknown;
  const char* marks[] = {"BM", "BA", "CI", "CP", "IC"};
  for (const char* m : marks) {
    if (head[0] == static_cast<uint8_t>(m[0]) && head[1] == static_cast<uint8_t>(m[1])) {
      return kMgeTypeBmp;
    }
  }
  if (length >= 4) {
    uint32_t word = mi::Le32(head);
    // A first word of 40 is the size field of a bitmap info header, which means a BMP without its
    // file header.
    if (word == 40) return kMgeTypeBmp;
    // These are the two byte orders of TIFF, "II" and "MM" followed by 42, both read here as
    // little-endian words.
    if (word == 0x002A4949u || word == 0x2A004D4Du) return kMgeTypeTiff;
    if (std::memcmp(head, "GIF8", 4) == 0) return kMgeTypeGif;
  }
  switch (head[0]) {
    case 0x0A:
      if (length >= 3 && head[2] == 1) return kMgeTypePcx;
      break;
    case 0x50:
      if (head[1] == '2' || head[1] == '5') return kMgeTypePgm;
      if (head[1] == '3' || head[1] == '6') return kMgeTypePpm;
      break;
    case 0x89:
      if (length >= 4 && std::memcmp(head + 1, "PNG", 3) == 0) return kMgeTypePng;
      break;
    case 0xFF:
      if (length >= 3 && head[1] == 0xD8 && head[2] == 0xFF) return kMgeTypeJpeg;
      break;
    default:
      break;
  }
  if (length >= 4 && std::memcmp(head, "8BPS", 4) == 0) return kMgeTypePsd;
  return kMgeTypeUnknown;
}

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes. The product is formed in 64 bits, so a large 32-bit width cannot overflow
// it. Nonpositive input gives 0.
uint64_t MgeStride(int64_t width, int32_t bit_count) {
  if (width <= 0 || bit_count <= 0) return 0;
  return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bit_count) + 31) / 32 * 4;
}

// Counts the four-byte slots behind the header, which are colours or channel masks. The count
// comes from the header unchecked and a huge biClrUsed can turn negative, so callers must test for
// 0 to 256 before sizing memory with it.
int32_t MgePaletteEntries(const MgeBitmapInfoHeader& h) {
  switch (h.biBitCount) {
    case 1:
      return 2;
    case 4:
      return h.biClrUsed != 0 ? static_cast<int32_t>(h.biClrUsed) : 16;
    case 8:
      return h.biClrUsed != 0 ? static_cast<int32_t>(h.biClrUsed) : 256;
    case 16:
    case 32:
      if (h.biCompression == 3) return 3;
      return static_cast<int32_t>(h.biClrUsed);
    default:
      return static_cast<int32_t>(h.biClrUsed);
  }
}

CMgeImage::CMgeImage() { std::memset(&m_bih, 0, sizeof(m_bih)); }

CMgeImage::~CMgeImage() { Clean(); }

// The line array is not touched and still points into the old block, so it must be rebuilt or
// dropped afterwards.
void CMgeImage::FreeBits() {
  if (own_bits_) std::free(m_pBits);
  m_pBits = nullptr;
  bits_bytes_ = 0;
}

void CMgeImage::FreeBmi() {
  if (own_bmi_) std::free(m_pBMI);
  m_pBMI = nullptr;
}

void CMgeImage::Clean() {
  std::free(m_pPalette);
  m_pPalette = nullptr;
  delete[] m_ppLineArray;
  m_ppLineArray = nullptr;
  // Both calls read the ownership flags, so the flags may be reset only after them. Blocks
  // attached without ownership are merely forgotten.
  FreeBits();
  FreeBmi();
  // Nothing is held now: whatever the image allocates next is its own.
  own_bits_ = own_bmi_ = true;
  m_nPaletteEntries = m_nColors = 0;
  std::memset(&m_bih, 0, sizeof(m_bih));
}

// Hands over the pointers without copying pixels. The target must be another image, because its
// Clean runs first and would free the very blocks to be moved.
void CMgeImage::MoveTo(CMgeImage* target) {
  target->Clean();
  target->m_nPaletteEntries = m_nPaletteEntries;
  target->m_nColors = m_nColors;
  target->m_ppLineArray = m_ppLineArray;
  target->m_pBits = m_pBits;
  target->m_pPalette = m_pPalette;
  target->m_pBMI = m_pBMI;
  target->m_bOwnBits = m_bOwnBits;
  target->m_bih = m_bih;
  target->own_bits_ = own_bits_;
  target->own_bmi_ = own_bmi_;
  target->bits_bytes_ = bits_bytes_;
  // Cleared so that a later Clean or Release of this image frees nothing the target now holds.
  m_ppLineArray = nullptr;
  m_pBits = m_pPalette = m_pBMI = nullptr;
  m_nPaletteEntries = m_nColors = 0;
  bits_bytes_ = 0;
  std::memset(&m_bih, 0, sizeof(m_bih));
}

// Only for images made with new; the pointer is dead afterwards.
void CMgeImage::Release() {
  Clean();
  delete this;
}

// A null path or a file that cannot be opened leaves the current picture in place, since Clean
// runs only in the archive overload.
int32_t CMgeImage::Open(const char* path) {
  if (path == nullptr) return kMgeBadArgument;
  CMufArchiveFile file;
  if (file.Open(path, "rb") == nullptr) return kMgeCannotOpenFile;
  return Open(static_cast<CMufArchive*>(&file));
}

int32_t CMgeImage::Open(CMufArchive* archive) {
  Clean();
  if (archive == nullptr) return kMgeBadArgument;
  const uint32_t position = archive->GetPosition();
  uint8_t head[kMgeSniffBytes] = {};
  uint32_t got = archive->Read(head, kMgeSniffBytes);
  // Sniffing moved the position, and the decoders read from the current position, so it goes back
  // to the picture's first byte.
  archive->Seek(static_cast<int32_t>(position), MUF_SEEK_BEGIN);
  int32_t type = MgeDetectImageType(head, got);
  int32_t result;
  switch (type) {
    case kMgeTypeUnknown:
      return kMgeUnknownType;
    case kMgeTypeBmp: {
      CMgeBMPDecoder decoder;
      result = decoder.Do(archive, this);
      break;
    }
    case kMgeTypeJpeg: {
      CMgeJpegDecoder decoder;
      result = decoder.Do(archive, this);
      break;
    }
    case kMgeTypePng: {
      CMgePNGDecoder decoder;
      result = decoder.Do(archive, this);
      break;
    }
    case kMgeTypeTiff:
      // Recognised, not decoded: an empty image.
      return kMgeOk;
    default:
      return kMgeNoDecoder;
  }
  // Success or failure, the archive ends up at the start of the picture; a caller that wants what
  // follows must move on by itself.
  archive->Seek(static_cast<int32_t>(position), MUF_SEEK_BEGIN);
  return result;
}

// Derives header, palette and row pointers from the m_pBMI and m_pBits already in place. On
// failure those two blocks stay held until the next Clean, but the header stays zeroed and there
// are no rows.
int32_t CMgeImage::Open() {
  std::free(m_pPalette);
  m_pPalette = nullptr;
  delete[] m_ppLineArray;
  m_ppLineArray = nullptr;
  m_nPaletteEntries = m_nColors = 0;
  std::memset(&m_bih, 0, sizeof(m_bih));
  if (m_pBMI == nullptr || m_pBits == nullptr) return kMgeBadArgument;
  MgeBitmapInfoHeader header;
  std::memcpy(&header, m_pBMI, sizeof(header));
  // A height must be positive, so bitmaps that mark top-down order with a negative height are
  // refused.
  if (header.biSize != 40 || !mi::SupportedBitCount(header.biBitCount) ||
      header.biCompression > 3 || header.biWidth <= 0 || header.biHeight <= 0) {
    return kMgeBadArgument;
  }
  // The rows must fit the pixel block (when its size is known) and the cap.
  uint64_t needed = MgeStride(header.biWidth, header.biBitCount) *
                    static_cast<uint64_t>(header.biHeight);
  // A 100 by 100 image of 24 bits needs 300 * 100 = 30000 bytes. After Attach the block's size is
  // unknown, and then only the cap is checked.
  if (needed > kMgeMaxBitsBytes || (bits_bytes_ != 0 && needed > bits_bytes_)) {
    return kMgeBadArgument;
  }
  int32_t entries = MgePaletteEntries(header);
  if (entries < 0 || entries > 256) return kMgeBadArgument;
  m_bih = header;
  if (entries > 0) {
    m_pPalette = mi::Zeroed(static_cast<uint64_t>(entries) * 4);
    if (m_pPalette == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "pNewPalette is nullptr";
    } else {
      std::memcpy(m_pPalette, m_pBMI + 40, static_cast<size_t>(entries) * 4);
      m_nPaletteEntries = m_nColors = entries;
    }
  }
  CreateLineArray();
  return kMgeOk;
}

// Copies both blocks, so the caller keeps its own. bmi must hold 40 bytes plus four for each
// implied entry, and bits must hold biSizeImage bytes; a biSizeImage of 0 is refused by
// AllocateBits.
int32_t CMgeImage::Open(const uint8_t* bmi, const uint8_t* bits) {
  Clean();
  if (bmi == nullptr || bits == nullptr) return kMgeBadArgument;
  MgeBitmapInfoHeader header;
  std::memcpy(&header, bmi, sizeof(header));
  int32_t entries = MgePaletteEntries(header);
  if (header.biSize != 40 || entries < 0 || entries > 256) return kMgeBadArgument;
  uint32_t bmi_size = header.biSize + 4u * static_cast<uint32_t>(entries);
  uint8_t* own_bmi = AllocateBMI(bmi_size);
  if (own_bmi == nullptr) return kMgeBadArgument;
  std::memcpy(own_bmi, bmi, bmi_size);
  // The header is still zeroed from Clean, so no row pointers are made at this point; the closing
  // Open call builds them once the header is known.
  uint8_t* own_bits = AllocateBits(header.biSizeImage);
  if (own_bits == nullptr) return kMgeBadArgument;
  std::memcpy(own_bits, bits, header.biSizeImage);
  return Open();
}

// Uses the caller's blocks without copying. With owner nonzero they are later released with
// std::free, so they must come from malloc or calloc; with 0 they must outlive their use here, and
// edits in place write into them.
int32_t CMgeImage::Attach(uint8_t* bmi, uint8_t* bits, int32_t owner) {
  Clean();
  m_pBMI = bmi;
  m_pBits = bits;
  m_bOwnBits = owner;
  own_bits_ = own_bmi_ = owner != 0;
  bits_bytes_ = 0;
  return Open();
}

int32_t CMgeImage::Save(const char* path, int32_t type, const MgeParameterList* params) {
  if (path == nullptr) return kMgeBadArgument;
  CMufArchiveFile file;
  if (file.Open(path, "w+b") == nullptr) return kMgeCannotOpenFile;
  return Save(static_cast<CMufArchive*>(&file), type, params);
}

int32_t CMgeImage::Save(CMufArchive* archive, int32_t type, const MgeParameterList* params) {
  switch (type) {
    case kMgeTypeBmp: {
      CMgeBMPEncoder encoder;
      return encoder.Do(archive, this);
    }
    case kMgeTypeJpeg: {
      CMgeJpegEncoder encoder;
      encoder.SetParameters(params);
      return encoder.Do(archive, this);
    }
    case kMgeTypePng: {
      CMgePNGEncoder encoder;
      encoder.SetParameters(params);
      return encoder.Do(archive, this);
    }
    // Known formats without an encoder get a code of their own, apart from the one for types this
    // method does not know.
    case kMgeTypeGif:
    case kMgeTypeTiff:
      return kMgeNoEncoder;
    default:
      return kMgeUnknownSaveType;
  }
}

// Leaves this image to be the source and puts the result in a new one, which the caller must
// Release. *out is cleared first, so it is null after each failure.
int32_t CMgeImage::ApplyFilter1(CMgeImage** out, int32_t filter,
                                const MgeParameterList* params) {
  if (out != nullptr) *out = nullptr;
  if (filter != kMgeFilterScale) return kMgeUnknownFilter;
  CMgeImage* image = new (std::nothrow) CMgeImage();
  if (image == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "pImage is nullptr";
    return kMgeNoMemory;
  }
  CMgeImageFilterScale scale;
  scale.SetParameters(params);
  int32_t result = scale.Apply(this, image);
  if (result == kMgeOk && out != nullptr) {
    *out = image;
  } else {
    // A failed result, or one nobody asked for because out is null, is freed here.
    image->Release();
  }
  return result;
}

int32_t CMgeImage::ApplyFilter(int32_t filter, const MgeParameterList* params) {
  CMgeImage* image = nullptr;
  int32_t result = ApplyFilter1(&image, filter, params);
  if (result == kMgeOk && image != nullptr) {
    // The result replaces this image only after success, so a failed filter leaves the picture
    // intact. Release then frees just the emptied shell.
    image->MoveTo(this);
    image->Release();
  }
  return result;
}

int32_t CMgeImage::ApplyFilter(CMgeImage** out, int32_t filter, const MgeParameterList* params) {
  return ApplyFilter1(out, filter, params);
}

// The block belongs to the image and must not be freed by the caller. It is built on first demand
// and kept, which is why StoreSize has to update it too.
uint8_t* CMgeImage::GetBitmapInfo() {
  if (m_pBMI != nullptr) return m_pBMI;
  uint8_t* bmi = AllocateBMI(40u + 4u * static_cast<uint32_t>(m_nPaletteEntries));
  if (bmi == nullptr) return nullptr;
  // A palette shorter than the bit depth implies must be stated in the header: with 16 entries at
  // 8 bits, a biClrUsed of 0 would be read as 256.
  if (m_bih.biBitCount <= 8 && m_nPaletteEntries != (1 << m_bih.biBitCount)) {
    m_bih.biClrUsed = static_cast<uint32_t>(m_nPaletteEntries);
  }
  std::memcpy(bmi, &m_bih, sizeof(m_bih));
  if (m_pPalette != nullptr && m_nPaletteEntries > 0) {
    std::memcpy(bmi + 40, m_pPalette, static_cast<size_t>(m_nPaletteEntries) * 4);
  }
  return bmi;
}

uint8_t* CMgeImage::AllocateBMI(uint32_t size) {
  // Refused before anything is freed, so the existing block survives a size too small for the
  // header.
  if (size < 40) return nullptr;
  FreeBmi();
  m_pBMI = mi::Zeroed(size);
  own_bmi_ = true;
  if (m_pBMI == nullptr) MC_LOG(MC_LOG_ERROR) << "p is nullptr";
  return m_pBMI;
}

uint8_t* CMgeImage::AllocateBits(uint32_t size) {
  FreeBits();
  if (size == 0 || size > kMgeMaxBitsBytes) {
    MC_LOG(MC_LOG_ERROR) << "dwSize is invalid: " << size;
    return nullptr;
  }
  m_pBits = mi::Zeroed(size);
  own_bits_ = true;
  if (m_pBits == nullptr) return nullptr;
  // Set before CreateLineArray, which checks the rows against this size.
  bits_bytes_ = size;
  CreateLineArray();
  return m_pBits;
}

// Sizes the block from m_bih, so width, height and bit count must be set before the call.
uint8_t* CMgeImage::AllocateBits1() {
  FreeBits();
  uint64_t bytes = MgeStride(m_bih.biWidth, m_bih.biBitCount) *
                   static_cast<uint64_t>(m_bih.biHeight > 0 ? m_bih.biHeight : 0);
  if (bytes == 0 || bytes > kMgeMaxBitsBytes) {
    MC_LOG(MC_LOG_ERROR) << "dwSize is invalid: " << static_cast<unsigned long long>(bytes);
    // The old block is already gone, so the row pointers into it are dropped too.
    delete[] m_ppLineArray;
    m_ppLineArray = nullptr;
    return nullptr;
  }
  m_pBits = mi::Zeroed(bytes);
  own_bits_ = true;
  if (m_pBits == nullptr) return nullptr;
  bits_bytes_ = bytes;
  CreateLineArray();
  return m_pBits;
}

// Gives a zeroed picture without a palette. Failure shows only as a null line array or null bits.
void CMgeImage::Create(int32_t width, int32_t height, int32_t bit_count) {
  std::memset(&m_bih, 0, sizeof(m_bih));
  m_bih.biSize = 40;
  m_bih.biWidth = width;
  m_bih.biHeight = height;
  m_bih.biPlanes = 1;
  m_bih.biBitCount = static_cast<uint16_t>(bit_count);
  std::free(m_pPalette);
  m_pPalette = nullptr;
  m_nPaletteEntries = m_nColors = 0;
  // The old BMI described another picture; GetBitmapInfo builds a new one when it is asked for.
  FreeBmi();
  AllocateBits1();
}

bool CMgeImage::CreateLineArray() {
  delete[] m_ppLineArray;
  m_ppLineArray = nullptr;
  if (m_pBits == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "m_pBits is nullptr";
    return false;
  }
  // With no height there are no rows to point at; this counts as success although the array stays
  // null.
  if (m_bih.biHeight <= 0) return true;
  uint64_t stride = MgeStride(m_bih.biWidth, m_bih.biBitCount);
  // Refusing here keeps each row pointer inside the block whenever the block's size is known.
  if (bits_bytes_ != 0 && stride * static_cast<uint64_t>(m_bih.biHeight) > bits_bytes_) {
    return false;
  }
  m_ppLineArray = new (std::nothrow) uint8_t*[m_bih.biHeight];
  if (m_ppLineArray == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "m_ppLineArray is nullptr";
    return false;
  }
  for (int32_t i = 0; i < m_bih.biHeight; ++i) m_ppLineArray[i] = m_pBits + stride * i;
  return true;
}

// Computed from the dimensions and not taken from biSizeImage, which Create leaves at 0.
uint32_t CMgeImage::GetImageSize() {
  return static_cast<uint32_t>(MgeStride(m_bih.biWidth, m_bih.biBitCount) *
                               static_cast<uint64_t>(m_bih.biHeight > 0 ? m_bih.biHeight : 0));
}

// Takes ownership of block, which must come from malloc or calloc because FreeBits uses std::free.
// Callers must have finished reading the old rows.
void CMgeImage::ReplaceBits(uint8_t* block, uint64_t bytes) {
  FreeBits();
  m_pBits = block;
  own_bits_ = true;
  bits_bytes_ = bytes;
}

void CMgeImage::StoreSize(int32_t width, int32_t height, int32_t bit_count,
                          uint32_t image_size) {
  m_bih.biWidth = width;
  m_bih.biHeight = height;
  m_bih.biBitCount = static_cast<uint16_t>(bit_count);
  m_bih.biSizeImage = image_size;
  // GetBitmapInfo hands out this block when it exists, so its header must agree with m_bih.
  if (m_pBMI != nullptr) {
    MgeBitmapInfoHeader* header = reinterpret_cast<MgeBitmapInfoHeader*>(m_pBMI);
    header->biWidth = width;
    header->biHeight = height;
    header->biBitCount = static_cast<uint16_t>(bit_count);
    header->biSizeImage = image_size;
  }
}

// Resamples into a new block, and a refused size leaves the picture unchanged. The first and last
// source columns and rows land on the first and last of the destination.
void CMgeImage::ZoomImage(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  const int32_t bits = m_bih.biBitCount;
  uint64_t stride = MgeStride(width, bits);
  uint64_t bytes = stride * static_cast<uint64_t>(height);
  if (bytes == 0 || bytes > kMgeMaxBitsBytes) {
    MC_LOG(MC_LOG_ERROR) << "bufferSize is invalid: " << static_cast<unsigned long long>(bytes);
    return;
  }
  if (width > kMgeMaxZoomWidth) {
    MC_LOG(MC_LOG_ERROR) << "nDstWidth is invalid: " << width;
    return;
  }
  uint8_t* block = mi::Zeroed(bytes);
  if (block == nullptr) return;
  const int32_t sw = m_bih.biWidth, sh = m_bih.biHeight;
  const int32_t bpp = bits / 8;
  if ((bits == 16 || bits == 24 || bits == 32) && m_ppLineArray != nullptr && sw > 0 &&
      sh > 0) {
    // A destination of one column or row samples the first source column
    // or row instead of dividing by zero.
    const float sx = width > 1 ? static_cast<float>(sw - 1) / static_cast<float>(width - 1) : 0;
    // Going from 3 rows to 5 gives sy = 2 / 4 = 0.5, so the destination rows sample at 0, 0.5, 1,
    // 1.5 and 2.
    const float sy =
        height > 1 ? static_cast<float>(sh - 1) / static_cast<float>(height - 1) : 0;
    for (int32_t i = 0; i < height; ++i) {
      float y = sy * i;
      int32_t yp = std::min(static_cast<int32_t>(y), sh - 1);
      // yq is the nearest row, yp the one at or below: y = 1.75 blends rows 1 and 2, while y =
      // 1.25 takes row 1 for both. The limit to sh - 1 catches float rounding past the last row.
      int32_t yq = std::min(static_cast<int32_t>(y + 0.5f), sh - 1);
      float fy = y - static_cast<float>(static_cast<int32_t>(y));
      const uint8_t* p = m_ppLineArray[yp];
      const uint8_t* q = m_ppLineArray[yq];
      uint8_t* out = block + stride * i;
      for (int32_t j = 0; j < width; ++j) {
        float x = sx * j;
        int32_t x0 = std::min(static_cast<int32_t>(x), sw - 1);
        int32_t x1 = std::min(static_cast<int32_t>(x + 0.5f), sw - 1);
        float fx = x - static_cast<float>(x0);
        for (int32_t c = 0; c < bpp; ++c) {
          // The four weights add up to 1, so the sum stays in byte range; the cast cuts the
          // fraction off.
          float v = ((1 - fy) * (1 - fx) * p[x0 * bpp + c] + (1 - fy) * fx * p[x1 * bpp + c]) +
                    fy * (1 - fx) * q[x0 * bpp + c] + fy * fx * q[x1 * bpp + c];
          out[j * bpp + c] = static_cast<uint8_t>(static_cast<int32_t>(v));
        }
      }
    }
  }
  // The loops read the old rows, so the old block can be freed only now.
  ReplaceBits(block, bytes);
  StoreSize(width, height, bits, static_cast<uint32_t>(bytes));
  CreateLineArray();
}

// The rectangle must lie wholly inside the picture, or nothing changes. y counts rows in memory
// order, and the sums are taken in 64 bits so that a large width or height cannot overflow them.
void CMgeImage::Crop(int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t w = m_bih.biWidth, h = m_bih.biHeight;
  if (x < 0 || y < 0 || width < 1 || height < 1 || static_cast<int64_t>(x) + width > w ||
      static_cast<int64_t>(y) + height > h || m_ppLineArray == nullptr) {
    return;
  }
  const int32_t bits = m_bih.biBitCount;
  const uint64_t old_stride = MgeStride(w, bits);
  const uint64_t new_stride = MgeStride(width, bits);
  const uint64_t offset = static_cast<uint64_t>(x) * (bits / 8);
  uint8_t* line = mi::Zeroed(new_stride);
  if (line == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "lpLine is nullptr";
    return;
  }
  // The padded new row may reach past the old row's end (and past the
  // block on the last row): only the bytes inside the old row are taken.
  const uint64_t take = std::min(new_stride, old_stride - std::min(offset, old_stride));
  // Rows are packed towards the front of the same block. The new stride is no larger than the old
  // one, so row i is written before the start of the next source row and never over unread pixels.
  for (int32_t i = 0; i < height; ++i) {
    // Clears what the copy may not reach: 4 pixels of 24 bits make a 12-byte row, and cropping at
    // x = 3 to width 1 gives offset 9, a new stride of 4 and only 3 bytes to take.
    std::memset(line, 0, new_stride);
    std::memcpy(line, m_ppLineArray[y + i] + offset, take);
    std::memcpy(m_pBits + new_stride * i, line, new_stride);
  }
  std::free(line);
  StoreSize(width, height, bits, static_cast<uint32_t>(new_stride * height));
  // The block keeps its full size, but the stride has changed, so each row pointer has to be
  // computed again.
  CreateLineArray();
}

// Flips the picture top to bottom, for direction 0 only. It swaps row contents and not pointers,
// because readers of the raw block rely on rows lying in order.
void CMgeImage::Mirror(int32_t direction) {
  if (direction != 0 || m_ppLineArray == nullptr) return;
  const uint64_t stride = MgeStride(m_bih.biWidth, m_bih.biBitCount);
  uint8_t* row = mi::Zeroed(stride);
  if (row == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "pRowByte is nullptr";
    return;
  }
  const int32_t h = m_bih.biHeight;
  // Stops at half the height, or the rows would be swapped back; the middle row of an odd height
  // stays put.
  for (int32_t k = 0; k < h / 2; ++k) {
    std::memcpy(row, m_ppLineArray[k], stride);
    std::memcpy(m_ppLineArray[k], m_ppLineArray[h - 1 - k], stride);
    std::memcpy(m_ppLineArray[h - 1 - k], row, stride);
  }
  std::free(row);
}

// Exchanges the axes: the pixel at column i of row k moves to column k of row i. A 3 by 2 picture
// of 24 bits gets a stride of 8, and column 2 of row 1 lands at byte 8 * 2 + 3 = 19. Returns 1
// when done, 0 with the picture unchanged.
int32_t CMgeImage::Rotate() {
  if (m_pBits == nullptr || m_ppLineArray == nullptr) return 0;
  const int32_t w = m_bih.biWidth, h = m_bih.biHeight, bits = m_bih.biBitCount;
  const uint64_t new_stride = MgeStride(h, bits);
  const uint64_t bytes = static_cast<uint64_t>(w) * new_stride;
  if (bytes == 0 || bytes > kMgeMaxBitsBytes) {
    MC_LOG(MC_LOG_ERROR) << "bufferSize is invalid: " << static_cast<unsigned long long>(bytes);
    return 0;
  }
  uint8_t* block = mi::Zeroed(bytes);
  if (block == nullptr) return 0;
  const int32_t bpp = bits / 8;
  for (int32_t k = 0; k < h; ++k) {
    const uint8_t* row = m_ppLineArray[k];
    for (int32_t i = 0; i < w; ++i) {
      std::memcpy(block + new_stride * i + static_cast<uint64_t>(k) * bpp, row + i * bpp,
                  static_cast<size_t>(bpp));
    }
  }
  ReplaceBits(block, bytes);
  StoreSize(h, w, bits, static_cast<uint32_t>(bytes));
  CreateLineArray();
  return 1;
}

// Widens 24 bits to 32 and ignores other requests. A 32-bit row needs no padding, so width * 4 is
// already its stride.
void CMgeImage::ChangeBitCount(int32_t bit_count) {
  if (m_bih.biBitCount != 24 || bit_count != 32) return;
  const int32_t w = m_bih.biWidth, h = m_bih.biHeight;
  const uint64_t bytes = static_cast<uint64_t>(w) * h * 4;
  uint8_t* block = bytes <= kMgeMaxBitsBytes ? mi::Zeroed(bytes) : nullptr;
  if (block == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "lpNewBit is nullptr";
    return;
  }
  if (m_ppLineArray == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "m_ppLineArray is nullptr";
    std::free(block);
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = m_ppLineArray[y];
    uint8_t* out = block + static_cast<uint64_t>(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      std::memcpy(out + 4 * x, in + 3 * x, 3);
      // Zero in each fourth byte is what the PNG encoder takes for a picture without alpha.
      out[4 * x + 3] = 0;
    }
  }
  ReplaceBits(block, bytes);
  StoreSize(w, h, 32, static_cast<uint32_t>(bytes));
  CreateLineArray();
}

// out must have room for three bytes a pixel. Null means bad arguments only; a palette picture of
// 4 or 8 bits without its palette returns out with nothing written, so callers should clear the
// buffer first.
uint8_t* CMgeImage::GetLine24(int32_t row, int32_t order, uint8_t* out) {
  if (row < 0 || row >= m_bih.biHeight || m_ppLineArray == nullptr || out == nullptr) {
    return nullptr;
  }
  const int32_t bits = m_bih.biBitCount;
  if (bits < 1 || bits > 32) return out;
  const uint8_t* in = m_ppLineArray[row];
  const int32_t w = m_bih.biWidth;
  const uint8_t* pal = m_pPalette;
  const int32_t entries = m_nPaletteEntries;
  switch (bits) {
    case 1:
      if (pal == nullptr) {
        std::memcpy(out, in, MgeStride(w, 1));
        break;
      }
      for (int32_t i = 0; i < w; ++i) {
        // The leftmost pixel is the highest bit: pixel 10 is byte 1 shifted right by 5.
        int32_t index = (in[i / 8] >> (7 - (i % 8))) & 1;
        index = std::min(index, entries - 1);
        mi::PutPixel(out + 3 * i, order, pal[4 * index], pal[4 * index + 1], pal[4 * index + 2]);
      }
      break;
    case 4:
    case 8:
      if (pal == nullptr || entries <= 0) break;
      for (int32_t i = 0; i < w; ++i) {
        // With 4 bits the even pixel sits in the upper half: byte 0x3A gives index 3, then 10.
        int32_t index = bits == 8 ? in[i] : ((in[i / 2] >> ((i & 1) ? 0 : 4)) & 0x0F);
        // An index beyond a short palette takes the last colour, so the read stays inside the
        // palette block.
        index = std::min(index, entries - 1);
        mi::PutPixel(out + 3 * i, order, pal[4 * index], pal[4 * index + 1], pal[4 * index + 2]);
      }
      break;
    case 16:
      for (int32_t i = 0; i < w; ++i) {
        uint32_t v = in[2 * i] | in[2 * i + 1] << 8;
        if (m_bih.biCompression == 0) {
          // Without masks the layout is five bits a channel with red on top: 0x7C00 gives red 0xF8
          // and zero for the others.
          mi::PutPixel(out + 3 * i, order, static_cast<uint8_t>((v & 0x1F) << 3),
                       static_cast<uint8_t>((v >> 2) & 0xF8), static_cast<uint8_t>((v >> 7) & 0xF8));
        } else if (m_bih.biCompression == 3 && entries == 3 && pal != nullptr) {
          // The palette slots hold the red, green and blue masks in that order, so blue is read
          // from offset 8.
          mi::PutPixel(out + 3 * i, order, mi::MaskedChannel(v, mi::Le32(pal + 8)),
                       mi::MaskedChannel(v, mi::Le32(pal + 4)), mi::MaskedChannel(v, mi::Le32(pal)));
        }
      }
      break;
    case 24:
      if (order == 1) {
        for (int32_t i = 0; i < w; ++i) mi::PutPixel(out + 3 * i, 1, in[3 * i], in[3 * i + 1], in[3 * i + 2]);
      } else {
        std::memcpy(out, in, static_cast<size_t>(w) * 3);
      }
      break;
    case 32:
      for (int32_t i = 0; i < w; ++i) {
        const uint8_t* p = in + 4 * i;
        if (m_bih.biCompression == 0) {
          // The fourth byte is left out, so alpha does not survive this conversion.
          mi::PutPixel(out + 3 * i, order, p[0], p[1], p[2]);
        } else if (m_bih.biCompression == 3 && entries == 3 && pal != nullptr) {
          uint32_t v = mi::Le32(p);
          mi::PutPixel(out + 3 * i, order, mi::MaskedChannel(v, mi::Le32(pal + 8)),
                       mi::MaskedChannel(v, mi::Le32(pal + 4)), mi::MaskedChannel(v, mi::Le32(pal)));
        }
      }
      break;
    default:
      break;
  }
  return out;
}

// The caller owns the new image and gives it back through Release. When memory runs out, *out is
// set to null as well.
int32_t CreateMgeImage(CMgeImage** out) {
  if (out == nullptr) return MC_MGE_IMAGE_UNAVAILABLE;
  *out = new (std::nothrow) CMgeImage();
  return *out != nullptr ? 0 : MC_MGE_IMAGE_UNAVAILABLE;
}
