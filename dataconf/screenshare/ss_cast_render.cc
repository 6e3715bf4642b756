/*
 * Draws shared pictures with the cursor into an image held in memory and hands out copies of it on
 * request. RendeFrame checks a picture, makes room for it, converts or copies its pixels, lays the
 * cursor over them and then records the new width and height. GetScreenData takes those sizes as
 * the sign that an image exists, so Uninit drops the image by zeroing them. A draw refused by the
 * checks or for lack of memory leaves the previous image in place for the next query.
 */
#include "dataconf/screenshare/ss_cast_render.h"

#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_capture.h"
#include "dataconf/screenshare/ss_cursor_bitmap.h"
#include "dataconf/screenshare/ss_i420_planes.h"
#include "dataconf/screenshare/ss_result_codes.h"

#define SS_CAST_RENDER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace ss_cast_render {

// The largest picture drawn: an 8K screen, far above any screen a sharer
// captures; sizes are computed in 64 bits and a larger one is refused.
constexpr uint64_t kMaxPixels = 8192ull * 4320ull;
constexpr uint32_t kBitsRgb32 = 32;

// The row pitch of a 32-bit picture: its line size, or packed rows.
uint64_t Rgb32Pitch(const SsFrameSlot& p) {
  return p.dwLineSize != 0 ? p.dwLineSize : static_cast<uint64_t>(p.dwWidth) * SS_SCREEN_DATA_BYTES_PER_PIXEL;
}

// Whether the picture's buffer holds what its geometry says, in a format
// drawn here (planar 4:2:0 or 32-bit rows).
bool Drawable(const SsFrameSlot& p) {
  if (p.pBuffer == nullptr || p.dwWidth == 0 || p.dwHeight == 0) return false;
  // The limit is on the product, not on each side: 10000 x 3000 passes. It also keeps width x 4
  // and the whole image, at most 141,557,760 bytes, within 32 bits, which RendeFrame's 32-bit
  // pitch relies on.
  if (static_cast<uint64_t>(p.dwWidth) * p.dwHeight > kMaxPixels) return false;
  if (p.dwFormat == SS_FRAME_FORMAT_I420) return SsI420Drawable(p);
  if (p.dwBitCount != kBitsRgb32) return false;
  const uint64_t pitch = Rgb32Pitch(p);
  // A 1920 x 1080 picture with line size 0 gets a pitch of 7680 and needs dwSize of at least
  // 8,294,400. The last row counts with its full pitch, padding included.
  return pitch >= static_cast<uint64_t>(p.dwWidth) * SS_SCREEN_DATA_BYTES_PER_PIXEL && pitch * p.dwHeight <= p.dwSize;
}

}  // namespace ss_cast_render

namespace scr = ss_cast_render;

CSsCastScreenRender::CSsCastScreenRender(uint64_t sharer) : m_sharerUserNo(sharer) {
  SS_CAST_RENDER_LOG(MC_LOG_INFO) << "=== CSsCastScreenRender::CSsCastScreenRender. sharer:" << sharer;
}

CSsCastScreenRender::~CSsCastScreenRender() {
  std::lock_guard<std::mutex> hold(m_lock);
  delete[] m_image;
  m_image = nullptr;
}

uint32_t CSsCastScreenRender::Init(SsComponentCallback owner, uint32_t clientInfo, CSsEventTrack* track,
                                   uint64_t sharer) {
  m_owner = owner;
  m_clientInfo = clientInfo;
  m_pTrack = track;
  m_sharerUserNo = sharer;
  SS_CAST_RENDER_LOG(MC_LOG_INFO) << "CSsCastScreenRender::Init. sharer:" << sharer;
  return SS_OK;
}

uint32_t CSsCastScreenRender::Uninit(uint32_t) {
  std::lock_guard<std::mutex> hold(m_lock);
  // The buffer and its capacity stay, so a draw after Uninit can reuse the memory.
  m_imageWidth = 0;
  m_imageHeight = 0;
  return SS_OK;
}

void CSsCastScreenRender::SetPaintProp(const SsPaintProp* prop) {
  if (prop != nullptr) m_paintProp = *prop;
}

void CSsCastScreenRender::SetCursorSpace(uint32_t width, uint32_t height) {
  m_cursorSpace.store(static_cast<uint64_t>(width) | (static_cast<uint64_t>(height) << 32));
}

// Called with m_lock held. The old pixels are not carried over, since the caller redraws the whole
// image. The new block is taken before the old one is freed, so a failed allocation leaves the
// last image and its sizes intact.
bool CSsCastScreenRender::Reserve(uint64_t bytes) {
  if (bytes <= m_imageCapacity && m_image != nullptr) return true;
  uint8_t* fresh = new (std::nothrow) uint8_t[bytes];
  if (fresh == nullptr) return false;
  delete[] m_image;
  m_image = fresh;
  m_imageCapacity = bytes;
  return true;
}

// Called with m_lock held, once m_image holds a picture of width x height.
void CSsCastScreenRender::DrawCursor(uint32_t cursorPos, CSsCursorBitmap* cursor, uint32_t width, uint32_t height) {
  if (cursor == nullptr || cursor->GetShapeId() == SS_CURSOR_SHAPE_HIDDEN) return;
  // Each half is a signed 16-bit number: 0xFFFF is -1, a pointer left of or above the origin, not
  // 65535.
  const int32_t px = static_cast<int16_t>(cursorPos & 0xFFFF);
  const int32_t py = static_cast<int16_t>(cursorPos >> 16);
  const uint64_t space = m_cursorSpace.load();
  const uint32_t spaceWidth = static_cast<uint32_t>(space), spaceHeight = static_cast<uint32_t>(space >> 32);
  int64_t x = px, y = py;
  if (spaceWidth != 0 && spaceHeight != 0) {
    // With a space of 1920 x 1080 and a picture 3840 wide, x 100 becomes 200. The product is taken
    // in 64 bits before the division, so no precision is lost early.
    x = static_cast<int64_t>(px) * width / spaceWidth;
    y = static_cast<int64_t>(py) * height / spaceHeight;
  }
  // A hotspot off the picture draws nothing (the bitmap clips the rest).
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  cursor->DrawCursor(m_image, width, height, width * SS_SCREEN_DATA_BYTES_PER_PIXEL, static_cast<uint32_t>(x),
                     static_cast<uint32_t>(y), SS_CURSOR_FORMAT_RGB32);
}

uint32_t CSsCastScreenRender::RendeFrame(SsFrameSlot* picture, uint32_t cursorPos, CSsCursorBitmap* cursor, uint32_t,
                                         void*) {
  if (picture == nullptr || !scr::Drawable(*picture)) {
    SS_CAST_RENDER_LOG(MC_LOG_ERROR) << "E== CSsCastScreenRender::RendeFrame. picture not drawable: "
                                     << (picture != nullptr ? picture->dwWidth : 0) << "x"
                                     << (picture != nullptr ? picture->dwHeight : 0) << ", format "
                                     << (picture != nullptr ? picture->dwFormat : 0) << ", size "
                                     << (picture != nullptr ? picture->dwSize : 0);
    ++dwRenderFailCount;
    return SS_ERR_NULL_ARG;
  }
  const uint32_t width = picture->dwWidth, height = picture->dwHeight;
  const uint32_t pitch = width * SS_SCREEN_DATA_BYTES_PER_PIXEL;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Reserve(static_cast<uint64_t>(pitch) * height)) {
      SS_CAST_RENDER_LOG(MC_LOG_ERROR) << "E== CSsCastScreenRender::RendeFrame. no memory for " << width << "x"
                                       << height;
      ++dwRenderFailCount;
      return SS_ERR_ALLOC;
    }
    if (picture->dwFormat == SS_FRAME_FORMAT_I420) {
      SsI420ToRgb32(*picture, m_image);
    } else {
      const uint64_t sourcePitch = scr::Rgb32Pitch(*picture);
      for (uint32_t row = 0; row < height; ++row) {
        // Rows are copied one at a time because the source pitch may include padding, while the
        // image is packed at exactly width x 4 bytes a row.
        memcpy(m_image + static_cast<size_t>(row) * pitch, picture->pBuffer + sourcePitch * row, pitch);
      }
    }
    DrawCursor(cursorPos, cursor, width, height);
    // Set under the same lock as the pixels, so a query never pairs new sizes with an old image.
    m_imageWidth = width;
    m_imageHeight = height;
  }
  ++dwRenderCount;
  UpdateViewStreamSize(width, height);
  return SS_OK;
}

uint32_t CSsCastScreenRender::GetScreenData(SsScreenDataRecord* record) {
  if (record == nullptr) return SS_ERR_NULL_ARG;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_imageWidth == 0 || m_imageHeight == 0) return SS_ERR_NO_SCREEN_DATA;
  const uint64_t bytes = static_cast<uint64_t>(m_imageWidth) * m_imageHeight * SS_SCREEN_DATA_BYTES_PER_PIXEL;
  // Saved first, because the field is overwritten with the needed size before the check below. The
  // picture may grow between a size query and the copy, so the second call can still fail and
  // report the larger size.
  const uint64_t capacity = record->capacity;
  record->width = m_imageWidth;
  record->height = m_imageHeight;
  record->capacity = bytes;
  if (record->buffer == 0) return SS_OK;
  if (capacity < bytes) {
    SS_CAST_RENDER_LOG(MC_LOG_WARNING) << "CSsCastScreenRender::GetScreenData. buffer of " << capacity
                                       << " bytes for a picture of " << bytes;
    return SS_ERR_NULL_ARG;
  }
  memcpy(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(record->buffer)), m_image, static_cast<size_t>(bytes));
  return SS_OK;
}
