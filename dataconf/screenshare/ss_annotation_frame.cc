// The annotation layer's pictures: the background under the page, the
// annotated picture the RENDER task draws (the model's surface copied in
// after every redraw) and a spare picture of the same size. Sizes are
// computed in 64 bits: a picture whose buffers would not fit 32 bits is
// refused rather than wrapped into a short buffer.
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_util.h"
#include "support/securec/securec.h"

// Moves pixels in both directions between the layer's buffers and the annotation model. On the way
// in, UpdateBackground sizes the buffers, BackgroundTrans copies the pixels and describes them
// with a bitmap header in m_stDsBmpInfo, and UpdatePageDe hands that pair to the model. On the way
// back, OnSurfaceDataNotify locks the model's surface, TransDataToFrameBuffer copies it into the
// annotated picture, and the callback is told. InitFrameBuffer and UpdateOrNewPage start a page;
// the latter uses the header as BackgroundTrans last left it. m_csFrame guards the annotated
// picture for readers, who bracket their access with LockAnnoFrame and UnlockAnnoFrame.
#define SSAF_LOG(level) MC_LOG(level) << "[TCSS]"
#define SSAF_LOG_OPER(level) MC_LOG_OPER(level) << "[TCSS]"

namespace {

constexpr uint32_t kSsAnnoBitsRgb32 = 32;

// Only logs: a copy or fill that the secure function refuses does not stop the caller, which
// carries on with whatever the destination then holds.
void SsAnnoSecureFailed(errno_t ret) {
  if (ret != 0) SSAF_LOG(MC_LOG_ERROR) << "secure function return=" << ret;
}

// Goes through memcpy because the bitmap fields read with it can lie at offsets such as 18 and 22,
// which are not 4-byte aligned. The bytes are taken in the machine's own order.
uint32_t SsAnnoRead32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

void SsAnnoWrite32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Line size of a picture: its width times its bits per pixel, in bytes.
uint32_t SsAnnoLineSize(uint32_t width, uint32_t bits) {
  // 1920 pixels at 32 bits give 1920 * 32 / 8 = 7680 bytes. A line beyond 32 bits becomes 0, which
  // TransDataToFrameBuffer takes as no picture to copy into.
  const uint64_t line = static_cast<uint64_t>(width) * bits / 8;
  return line > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(line);
}

}  // namespace

// Width, height and line size stay as they were; the null pointer is what marks a slot as empty
// for GetAnnoBmpBuffer, TransDataToFrameBuffer and UpdateBackground. No lock is taken here.
void CSsAnnotation::FreeFrameBuffers() {
  SsFrameSlot* slots[3] = {&m_stBgBuffer, &m_stAnnoBmpBuffer, &m_stAnnoRecordBuffer};
  for (SsFrameSlot* slot : slots) {
    CSsUtil::FreeMemery(slot->pBuffer);
    slot->pBuffer = nullptr;
    slot->dwSize = 0;
  }
}

namespace {

// A fresh zero-filled buffer of `size` bytes for `slot` (its size 0 when
// memory is short); false on failure, logged with `what`.
bool SsAnnoRealloc(SsFrameSlot* slot, uint32_t size, const char* what) {
  // The old pixels go before the new buffer is requested, so a failure leaves the slot empty
  // rather than with its former picture.
  CSsUtil::FreeMemery(slot->pBuffer);
  slot->pBuffer = CSsUtil::AllocMemery(size);
  slot->dwSize = slot->pBuffer != nullptr ? size : 0;
  if (slot->pBuffer != nullptr) return true;
  SSAF_LOG(MC_LOG_ERROR) << "<== SsFrameBuffer::InitFrameBuffer() " << what
                         << "Alloc memery failed! size:" << size;
  return false;
}

}  // namespace

// Replaces all three buffers and discards their pixels; the callers hold m_csFrame and set the
// geometry afterwards. A failed background ends it at once, while a failed annotated picture still
// lets the spare one be replaced before SS_ERR_ALLOC is returned.
uint32_t CSsAnnotation::ReallocFrameBuffer(uint32_t size) {
  if (!SsAnnoRealloc(&m_stBgBuffer, size, "")) return SS_ERR_ALLOC;
  uint32_t ret = SS_OK;
  if (!SsAnnoRealloc(&m_stAnnoBmpBuffer, size, "m_stAnnoBmpBuffer ")) ret = SS_ERR_ALLOC;
  CSsUtil::FreeMemery(m_stAnnoRecordBuffer.pBuffer);
  // Clearing the whole slot also nulls the pointer just freed; without that, SsAnnoRealloc below
  // would free the same buffer a second time.
  SsAnnoSecureFailed(memset_s(&m_stAnnoRecordBuffer, sizeof(m_stAnnoRecordBuffer), 0,
                              sizeof(m_stAnnoRecordBuffer)));
  if (!SsAnnoRealloc(&m_stAnnoRecordBuffer, size, "m_stAnnoRecordBuffer ")) return SS_ERR_ALLOC;
  return ret;
}

void CSsAnnotation::InitFrameBuffer(const SsFrameSlot* picture) {
  if (picture == nullptr) {
    SSAF_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::InitFrameBuffer. pBuffer is NULL.";
    return;
  }
  // Held to the end, so that a reader holding the frame lock does not see a new buffer with the
  // old width, height or line size.
  MC_Lock_Guard hold(m_csFrame);
  SSAF_LOG(MC_LOG_INFO) << "==>  CSsAnnotation::InitFrameBuffer pBuffer: "
                        << reinterpret_cast<uintptr_t>(picture->pBuffer)
                        << ", format: " << picture->dwFormat
                        << ", uiBmpHeight: " << picture->dwHeight
                        << ", uiBmpWidth:" << picture->dwWidth;
  uint64_t size = 0;
  uint32_t bits = kSsAnnoBitsRgb32;
  // An RGB picture brings its own size and depth, and an RGB32 one its size. An I420 picture is
  // smaller than the 32-bit buffers kept here, so the size comes from its dimensions: 1920 x 1080
  // gives 1920 * 1080 * 4 = 8294400 bytes. An unknown format leaves the size at 0.
  switch (picture->dwFormat) {
    case SS_ANNO_FORMAT_RGB:
      size = picture->dwSize;
      bits = picture->dwBitCount;
      break;
    case SS_ANNO_FORMAT_RGB32:
      size = picture->dwSize;
      break;
    case SS_ANNO_FORMAT_I420:
      size = static_cast<uint64_t>(picture->dwWidth) * picture->dwHeight * 4;
      break;
    default:
      break;
  }
  // Refused before ReallocFrameBuffer runs, so the existing buffers and their geometry stay
  // untouched.
  if (size > 0xFFFFFFFFull) {
    SSAF_LOG(MC_LOG_INFO) << "ReallocFrameBuffer ERROR  iRet: " << SS_ERR_ALLOC;
    return;
  }
  const uint32_t ret = ReallocFrameBuffer(static_cast<uint32_t>(size));
  if (ret != SS_OK) {
    SSAF_LOG(MC_LOG_INFO) << "ReallocFrameBuffer ERROR  iRet: " << ret;
    return;
  }
  const bool hasPixels = picture->pBuffer != nullptr;
  // The spare picture is left out: it gets a buffer of the same size, but its geometry stays zero
  // from the clearing in ReallocFrameBuffer.
  SsFrameSlot* targets[2] = {&m_stBgBuffer, &m_stAnnoBmpBuffer};
  for (SsFrameSlot* target : targets) {
    target->dwSize = static_cast<uint32_t>(size);
    target->dwWidth = picture->dwWidth;
    target->dwHeight = picture->dwHeight;
    target->dwBitCount = bits;
    target->dwState = 0;
    target->dwTime = 0;
    target->dwFormat = 0;
    target->dwLineSize = SsAnnoLineSize(picture->dwWidth, bits);
  }
  // Format 0 is the only one whose pixels are the picture's own; other
  // formats start from zero-filled buffers (the annotations lie over an
  // empty background until a picture of the right kind arrives).
  if (hasPixels) {
    if (picture->dwFormat == SS_ANNO_FORMAT_RGB && m_stBgBuffer.pBuffer != nullptr) {
      SsAnnoSecureFailed(
          memcpy_s(m_stBgBuffer.pBuffer, m_stBgBuffer.dwSize, picture->pBuffer, size));
    }
    // The size test covers the four bytes read for the log line below.
    if (picture->dwSize >= 4) {
      SSAF_LOG(MC_LOG_INFO) << "=== SsFrameBuffer::InitFrameBuffer()  Copy memery from Input. [0]:"
                            << static_cast<uint32_t>(picture->pBuffer[0])
                            << ", [1]:" << static_cast<uint32_t>(picture->pBuffer[1])
                            << ", [2]:" << static_cast<uint32_t>(picture->pBuffer[2])
                            << ", [3]:" << static_cast<uint32_t>(picture->pBuffer[3]);
    }
    // The annotated picture starts as a copy of the background, so a reader has something to show
    // before the model's first redraw is copied in.
    if (m_stAnnoBmpBuffer.pBuffer != nullptr && m_stBgBuffer.pBuffer != nullptr) {
      SsAnnoSecureFailed(memcpy_s(m_stAnnoBmpBuffer.pBuffer, m_stAnnoBmpBuffer.dwSize,
                                  m_stBgBuffer.pBuffer, m_stBgBuffer.dwSize));
    }
  } else {
    // Without pixels every byte becomes 255, so at 32 bits both pictures start out white.
    for (SsFrameSlot* target : targets) {
      if (target->pBuffer != nullptr)
        SsAnnoSecureFailed(memset_s(target->pBuffer, target->dwSize, 255, target->dwSize));
    }
    SSAF_LOG(MC_LOG_INFO) << "=== SsFrameBuffer::InitFrameBuffer()  Set memery 255.";
  }
  SSAF_LOG(MC_LOG_INFO) << "<== CSsAnnotation::InitFrameBuffer()... m_stAnnoBmpBuffer.dwSize:"
                        << m_stAnnoBmpBuffer.dwSize
                        << ", eColorFormat:" << m_stAnnoBmpBuffer.dwFormat;
}

void CSsAnnotation::BackgroundTrans(const SsFrameSlot* picture) {
  // Cleared first so that an early return below leaves no pointer to a buffer that may since have
  // been replaced. The header is zeroed too, so UpdatePageDe then reads a width and height of 0.
  m_stDsBmpInfo.pBits = nullptr;
  // The header block is allocated once and reused by later calls. If that fails, pInfo stays null
  // and UpdatePageDe answers SS_ERR_NULL_ARG.
  if (m_stDsBmpInfo.pInfo == nullptr) {
    m_stDsBmpInfo.pInfo = new (std::nothrow) uint8_t[SS_ANNO_BMP_INFO_SIZE]();
    if (m_stDsBmpInfo.pInfo == nullptr) return;
  }
  SsAnnoSecureFailed(
      memset_s(m_stDsBmpInfo.pInfo, SS_ANNO_BMP_INFO_SIZE, 0, SS_ANNO_BMP_INFO_SIZE));
  if (picture == nullptr || m_stBgBuffer.pBuffer == nullptr || picture->pBuffer == nullptr) {
    SSAF_LOG_OPER(MC_LOG_ERROR) << "m_stBgBuffer.pBuffer is null";
  }
  if (picture == nullptr || picture->pBuffer == nullptr || picture->dwSize == 0 ||
      m_stBgBuffer.pBuffer == nullptr || m_stBgBuffer.dwSize == 0) {
    return;
  }
  // When the caller passes the background slot itself, its pixels are already in place and only
  // the header has to be rebuilt.
  if (picture != &m_stBgBuffer) {
    SSAF_LOG_OPER(MC_LOG_INFO) << "=== CSsAnnotation::BackgroundTrans()... memcpy_s Dst Buffer:"
                               << reinterpret_cast<uintptr_t>(m_stBgBuffer.pBuffer)
                               << " destSz = " << m_stBgBuffer.dwSize
                               << ", Src Buffer:" << reinterpret_cast<uintptr_t>(picture->pBuffer)
                               << " count = " << picture->dwSize;
    // I420 pixels are not laid out like the 32-bit background, so they are not copied. The
    // background keeps its content, which is all zero right after a reallocation.
    if (picture->dwFormat != SS_ANNO_FORMAT_I420) {
      SsAnnoSecureFailed(
          memcpy_s(m_stBgBuffer.pBuffer, m_stBgBuffer.dwSize, picture->pBuffer, picture->dwSize));
    }
  }
  // Fills a 40-byte BITMAPINFOHEADER field by field: its own size, width, height, planes, bit
  // depth, compression 0 for uncompressed pixels, and image size.
  uint8_t* info = m_stDsBmpInfo.pInfo;
  SsAnnoWrite32(info + 0, 40);
  SsAnnoWrite32(info + 4, picture->dwWidth);
  // A negative height marks the rows as stored top-down. A height of 1080 is written as -1080
  // (0xFFFFFBC8), and UpdatePageDe reads it back as signed and passes it on with its sign.
  SsAnnoWrite32(info + 8, static_cast<uint32_t>(-static_cast<int32_t>(picture->dwHeight)));
  const uint16_t planes = 1;
  const uint16_t bits = 32;
  std::memcpy(info + 12, &planes, 2);
  std::memcpy(info + 14, &bits, 2);
  SsAnnoWrite32(info + 16, 0);
  SsAnnoWrite32(info + 20, m_stBgBuffer.dwSize);
  // Points at the layer's own buffer, not at the caller's picture, so this has to run again after
  // each reallocation of the background.
  m_stDsBmpInfo.pBits = m_stBgBuffer.pBuffer;
}

void CSsAnnotation::UpdateOrNewPage(DsSize viewSize, bool isNotPage) {
  // A nonzero m_dwPageDeID means the page already has its background element, so it is updated in
  // place. A second NewPageDe would replace the id, and later updates would no longer reach the
  // first element.
  if (m_dwPageDeID != 0) {
    if (UpdatePageDe(m_stDsBmpInfo.pInfo, m_stDsBmpInfo.pBits, 0, 0) != SS_OK) {
      SSAF_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::UpdateOrNewPage UpdatePageDe Error!";
    }
    return;
  }
  if (m_pFormat == nullptr) {
    SSAF_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::UpdateOrNewPage m_pFormat NULL!";
    return;
  }
  m_dwPageDeID =
      m_pFormat->NewPageDe(m_dwDocID, m_dwPageID, &m_stDsBmpInfo, 0, SS_ANNO_DE_FORMAT_BITMAP,
                           viewSize.cx, viewSize.cy, nullptr, isNotPage);
  uint32_t de = m_dwPageDeID;
  (void)m_pFormat->SetPageParam(m_dwDocID, m_dwPageID, SS_ANNO_PAGE_PARAM_BG_DE, &de);
  (void)m_pFormat->SetCurrentPage(m_dwDocID, m_dwPageID);
}

// Takes the size from the header bytes, so info must be a block filled by BackgroundTrans. Without
// a model nothing is set, yet the result is still SS_OK.
uint32_t CSsAnnotation::UpdatePageDe(const uint8_t* info, const uint8_t* pixels, uint8_t recordOnly,
                                     uint8_t noRefresh) {
  if (info == nullptr) return SS_ERR_NULL_ARG;
  SSAF_LOG_OPER(MC_LOG_DEBUG) << "==> CSsAnnotation::UpdatePageDe()... m_dwDocID = " << m_dwDocID
                              << " m_dwPageID = " << m_dwPageID
                              << " m_dwPageDeID = " << m_dwPageDeID;
  const int32_t width = static_cast<int32_t>(SsAnnoRead32(info + 4));
  const int32_t height = static_cast<int32_t>(SsAnnoRead32(info + 8));
  uint32_t ret = SS_OK;
  if (m_pFormat != nullptr) {
    SsAnnoBmpInfo pair;
    pair.pInfo = const_cast<uint8_t*>(info);
    pair.pBits = const_cast<uint8_t*>(pixels);
    ret = m_pFormat->SetPageDe(m_dwDocID, m_dwPageID, m_dwPageDeID, &pair, 0,
                               SS_ANNO_DE_FORMAT_BITMAP, width, height, nullptr, recordOnly != 0);
  }
  // Only the lowest bit suppresses the refresh: 1 or 3 skips it, 0 or 2 does not. The refresh also
  // runs when SetPageDe failed.
  if ((noRefresh & 1u) == 0) OnSurfaceDataNotify(m_dwDocID, m_dwPageID, nullptr, 0, 0, 0);
  SSAF_LOG_OPER(MC_LOG_DEBUG) << "<== CSsAnnotation::UpdatePageDe()... bmpinfo.sz = (" << width
                              << "," << height << ")";
  return ret;
}

uint32_t CSsAnnotation::UpdateBackground(const SsFrameSlot* picture, uint8_t recordOnly,
                                         uint8_t noRefresh) {
  if (picture == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[O]"
                         << "E== CSsAnnotation::UpdateBackground()  Null pBackground.";
    return SS_ERR_NULL_ARG;
  }
  // A change of width or height forces new buffers only for I420; other formats get them only
  // while there is no background buffer.
  if ((picture->dwFormat == SS_ANNO_FORMAT_I420 &&
       (picture->dwWidth != m_stBgBuffer.dwWidth || picture->dwHeight != m_stBgBuffer.dwHeight)) ||
      m_stBgBuffer.pBuffer == nullptr || m_stBgBuffer.dwSize == 0) {
    MC_Lock_Guard hold(m_csFrame);
    uint64_t stride = 0;
    uint64_t size = 0;
    if (picture->dwHeight != 0) {
      // The luma row length of a 4:2:0 picture of this size.
      const uint64_t luma = (2ull * picture->dwSize) / (3ull * picture->dwHeight);
      // The size of a 4:2:0 picture is 1.5 * row length * height, so the row length can be
      // recovered from it. For 640 x 480 with 506880 bytes, luma is 1013760 / 1440 = 704; the rows
      // are padded, so the stride is 704 rather than 640, a line takes 2816 bytes and the buffer
      // 480 * 704 * 4 = 1351680.
      stride = picture->dwWidth > luma ? picture->dwWidth : luma;
      size = static_cast<uint64_t>(picture->dwHeight) * stride * 4;
    }
    const uint64_t line = stride * 4;
    const uint32_t ret = (size > 0xFFFFFFFFull || line > 0xFFFFFFFFull)
                             ? SS_ERR_ALLOC
                             : ReallocFrameBuffer(static_cast<uint32_t>(size));
    if (ret != SS_OK) {
      MC_LOG(MC_LOG_ERROR)
          << "[O]"
          << "E== CSsAnnotation::UpdateBackground() ReallocFrameBuffer failed! ret:" << ret
          << " width:" << picture->dwWidth << " height:" << picture->dwHeight;
      return ret;
    }
    SsFrameSlot* targets[2] = {&m_stBgBuffer, &m_stAnnoBmpBuffer};
    for (SsFrameSlot* target : targets) {
      target->dwSize = static_cast<uint32_t>(size);
      target->dwWidth = picture->dwWidth;
      target->dwHeight = picture->dwHeight;
      target->dwState = 0;
      target->dwTime = 0;
      target->dwLineSize = static_cast<uint32_t>(line);
      target->dwBitCount = kSsAnnoBitsRgb32;
    }
    MC_LOG(MC_LOG_INFO)
        << "[O]"
        << "CSsAnnotation::UpdateBackground() realloc buffer for resolution change, width:"
        << picture->dwWidth << " height:" << picture->dwHeight << " lineOffset:" << line
        << " dwSize:" << picture->dwSize << " format:" << picture->dwFormat;
  }
  // The frame lock has been released by here. UpdatePageDe can lead to OnSurfaceDataNotify, which
  // locks the model's surface before the frame; holding the frame lock across that call would
  // reverse the order.
  BackgroundTrans(picture);
  const uint32_t ret =
      UpdatePageDe(m_stDsBmpInfo.pInfo, m_stDsBmpInfo.pBits, recordOnly, noRefresh);
  if (ret != SS_OK) {
    MC_LOG(MC_LOG_ERROR) << "[O]"
                         << "E== CSsAnnotation::UpdateBackground(), Call UpdatePageDe failed! ret:"
                         << ret;
  }
  return ret;
}

// The arguments are ignored: the whole surface is copied on each call. With an annotation window
// set, or when the model gives no surface, the copy is skipped but the callback is still told.
void CSsAnnotation::OnSurfaceDataNotify(uint32_t, uint32_t, const uint8_t*, int32_t, int32_t,
                                        uint32_t) {
  if (m_pFormat != nullptr && hAnnoWnd.load() == nullptr) {
    uint8_t* image = m_pFormat->LockSurfaceBuffer(nullptr, nullptr, 0);
    if (image != nullptr) {
      // The model's timer thread comes here too: the picture's geometry is
      // read under the frame lock, like every write of it.
      MC_Lock_Guard hold(m_csFrame);
      TransDataToFrameBuffer(image, m_stAnnoBmpBuffer.dwWidth, m_stAnnoBmpBuffer.dwHeight);
      // Reached only when LockSurfaceBuffer returned an image, so each successful surface lock
      // gets one unlock.
      m_pFormat->UnlockSurfaceBuffer(0);
    }
  }
  if (m_pAnnoCB != nullptr) {
    m_pAnnoCB->OnAnnoSurfaceUpdate();
  } else {
    SSAF_LOG(MC_LOG_ERROR) << "CSsAnnotation::OnSurfaceDataNotify  m_pAnnoCB == NULL";
  }
}

// Expects a complete bitmap file in memory, file header included. The width and height passed in
// only serve to refuse an empty target; the copy itself uses the slot's geometry.
void CSsAnnotation::TransDataToFrameBuffer(const uint8_t* image, uint32_t width, uint32_t height) {
  SSAF_LOG(MC_LOG_DEBUG) << "==> CSsAnnotation::TransData2FrameBuffer() ";
  if (image == nullptr || width == 0 || height == 0) {
    SSAF_LOG(MC_LOG_ERROR) << "E== CSsAnnotation::TransData2FrameBuffer() pData: "
                           << reinterpret_cast<uintptr_t>(image) << ", width: " << width
                           << ", height: " << height;
    return;
  }
  // The info header follows the 14-byte file header, so its width at 4 is found at 18, its height
  // at 8 at 22, its depth at 14 at 28 and its image size at 20 at 34.
  const int32_t imageWidth = static_cast<int32_t>(SsAnnoRead32(image + 18));
  const int32_t imageHeight = static_cast<int32_t>(SsAnnoRead32(image + 22));
  uint16_t imageBits = 0;
  std::memcpy(&imageBits, image + 28, 2);
  const uint32_t imageSize = SsAnnoRead32(image + 34);
  // Once per redraw: logged at debug level to keep the log quiet while
  // a stroke is drawn.
  SSAF_LOG_OPER(MC_LOG_DEBUG) << "=== CSsAnnotation::TransData2FrameBuffer() [MAC] bmpinfo W:"
                              << imageWidth << ", H:" << imageHeight << ", BW:" << imageBits
                              << ", Size:" << imageSize << " m_stFrameBuffer.pBuffer = "
                              << reinterpret_cast<uintptr_t>(m_stAnnoBmpBuffer.pBuffer)
                              << " m_stFrameBuffer.dwSize = " << m_stAnnoBmpBuffer.dwSize
                              << " m_stFrameBuffer.dwState = " << m_stAnnoBmpBuffer.dwState
                              << " m_stFrameBuffer.dwTime = " << m_stAnnoBmpBuffer.dwTime
                              << " m_stFrameBuffer.uiBmpWidth = " << m_stAnnoBmpBuffer.dwWidth
                              << " m_stFrameBuffer.uiBmpHeight = " << m_stAnnoBmpBuffer.dwHeight
                              << " m_stFrameBuffer.iLineOffset = " << m_stAnnoBmpBuffer.dwLineSize;
  if (imageWidth <= 0) return;
  const uint64_t count = static_cast<uint64_t>(imageWidth) * imageBits / 8;
  SSAF_LOG_OPER(MC_LOG_DEBUG) << "=== CSsAnnotation::TransData2FrameBuffer  [MAC] dstSize = "
                              << m_stAnnoBmpBuffer.dwLineSize << " count = " << count;
  // OnSurfaceDataNotify already holds this lock on the same thread, so m_csFrame has to allow
  // being taken again by its owner.
  MC_Lock_Guard hold(m_csFrame);
  SsFrameSlot& dst = m_stAnnoBmpBuffer;
  if (dst.pBuffer == nullptr || dst.dwLineSize == 0) return;
  // Widened before the sign is changed, because the lowest 32-bit value, -2147483648, has no
  // positive 32-bit counterpart.
  const uint64_t absHeight = imageHeight < 0 ? -static_cast<int64_t>(imageHeight) : imageHeight;
  // The smaller height wins, which also keeps dwHeight - 1 - i below from going under zero.
  const uint64_t rows = absHeight < dst.dwHeight ? absHeight : dst.dwHeight;
  for (uint64_t i = 0; i < rows; ++i) {
    // Rows are written in reverse, the first image row to the bottom line of the picture. With
    // 1080 lines of 7680 bytes, row 0 goes to offset 1079 * 7680 = 8286720 and row 1079 to offset
    // 0.
    const uint64_t offset = static_cast<uint64_t>(dst.dwHeight - 1 - i) * dst.dwLineSize;
    // A row past the end of the picture's buffer is never written.
    if (offset + dst.dwLineSize > dst.dwSize) continue;
    // The limit is one line: an image row longer than dwLineSize is refused and logged instead of
    // running into the next line, and a shorter one leaves the rest of the line as it was.
    SsAnnoSecureFailed(memcpy_s(dst.pBuffer + offset, dst.dwLineSize,
                                image + SS_ANNO_BMP_FILE_HEADER + i * count,
                                static_cast<size_t>(count)));
  }
}

// The lock stays held on return, so every call needs an UnlockAnnoFrame from the same thread, and
// redraws wait until then. The slot is returned even when it has no buffer; check pBuffer before
// reading.
SsFrameSlot* CSsAnnotation::LockAnnoFrame() {
  SSAF_LOG_OPER(MC_LOG_INFO) << "==> CSsAnnotation::LockAnnoFrame()";
  m_csFrame.lock();
  return &m_stAnnoBmpBuffer;
}

void CSsAnnotation::UnlockAnnoFrame() {
  m_csFrame.unlock();
  SSAF_LOG_OPER(MC_LOG_INFO) << "<== CSsAnnotation::UnlockAnnoFrame()";
}

// Takes no lock: the pointer is to the live slot, whose buffer can be replaced by a later
// reallocation. Use LockAnnoFrame to read pixels while other threads may redraw.
SsFrameSlot* CSsAnnotation::GetAnnoBmpBuffer() {
  return m_stAnnoBmpBuffer.pBuffer == nullptr ? nullptr : &m_stAnnoBmpBuffer;
}

// The model writes the picture; the buffers here are not involved and the frame lock is not taken.
uint32_t CSsAnnotation::OnSaveAsPic(const char* path) {
  if (m_pFormat == nullptr) return SS_ERR_MISSING;
  const uint32_t ret = m_pFormat->OnSaveAsPic(path);
  if (ret != SS_OK) SSAF_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::OnSaveAsPic failed! iRet:" << ret;
  return ret;
}
