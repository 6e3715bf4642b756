#include "dataconf/screenshare/ss_cursor_bitmap.h"

#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_setting.h"

#define SS_CURSOR_LOG(level) MC_LOG(level) << "[TCSS]"

namespace ss_cursor_bitmap {

inline bool Bit(const uint8_t* plane, uint32_t index, uint32_t bit) { return (plane[index] >> (7 - bit)) & 1; }

// Alpha mode of a colour image: any pixel with a non-zero alpha byte.
bool AnyAlpha(const uint8_t* pixels, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (pixels[i * 4 + 3] != 0) return true;
  }
  return false;
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

inline uint32_t MonoValue32(bool a, bool b, uint32_t old) {
  if (!a) return b ? 0xFFFFFFFFu : 0x00000000u;
  return b ? ~old : old;
}

}  // namespace ss_cursor_bitmap

namespace scb = ss_cursor_bitmap;

SsRestoreList::SsRestoreList()
    : m_entries(new (std::nothrow) uint32_t[SS_CURSOR_RESTORE_CAPACITY * 2]),
      m_capacity(m_entries != nullptr ? SS_CURSOR_RESTORE_CAPACITY : 0) {}

SsRestoreList::~SsRestoreList() { delete[] m_entries; }

void SsRestoreList::push_back(uint32_t offset, uint32_t value) {
  // One draw covers at most 64 x 64 pixels and every draw starts with an
  // empty list, so the list never overflows; an entry beyond the capacity
  // would only be a pixel the restore leaves drawn.
  if (m_count >= m_capacity) return;
  const uint32_t slot = (m_head + m_count) % m_capacity;
  m_entries[slot * 2] = offset;
  m_entries[slot * 2 + 1] = value;
  ++m_count;
}

void SsRestoreList::pop_front() {
  if (m_count == 0) return;
  m_head = (m_head + 1) % m_capacity;
  --m_count;
}

CSsCursorBitmap::CSsCursorBitmap() {
  maskBuffer = new (std::nothrow) uint8_t[SS_CURSOR_MASK_BYTES]();
  colorBuffer = new (std::nothrow) uint8_t[SS_CURSOR_COLOR_BYTES]();
  if (maskBuffer == nullptr || colorBuffer == nullptr) {
    SS_CURSOR_LOG(MC_LOG_ERROR) << "E== CSsCursorBitmap::CSsCursorBitmap, new failed";
  }
}

CSsCursorBitmap::~CSsCursorBitmap() {
  ClearBigCursorCache();
  delete[] maskBuffer;
  delete[] colorBuffer;
}

void CSsCursorBitmap::ClearBigCursorCache() {
  for (auto& entry : bigCursorCache) {
    if (entry.second != nullptr) {
      delete[] entry.second->mask;
      delete[] entry.second->color;
      delete entry.second;
    }
  }
  bigCursorCache.clear();
}

void CSsCursorBitmap::InsertBigCursor(uint32_t id, BigColorCursor* record) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = bigCursorCache.find(id);
  if (found != bigCursorCache.end() && found->second != nullptr) {
    delete[] found->second->mask;
    delete[] found->second->color;
    delete found->second;
  }
  bigCursorCache[id] = record;
}

void CSsCursorBitmap::Put32(uint8_t* frame, uint32_t offset, uint32_t value) {
  restoreList.push_back(offset, scb::Load32(frame + offset));
  memcpy(frame + offset, &value, 4);
}

void CSsCursorBitmap::Put8(uint8_t* frame, uint32_t offset, uint8_t value) {
  restoreList.push_back(offset, frame[offset]);
  frame[offset] = value;
}

void CSsCursorBitmap::DrawCursor(uint8_t* frame, uint32_t frameWidth, uint32_t frameHeight, uint32_t stride,
                                 uint32_t x, uint32_t y, uint32_t format) {
  std::lock_guard<std::mutex> hold(m_lock);
  DrawLocked(frame, frameWidth, frameHeight, stride, x, y, format);
}

void CSsCursorBitmap::DrawLocked(uint8_t* frame, uint32_t frameWidth, uint32_t frameHeight, uint32_t stride,
                                 uint32_t x, uint32_t y, uint32_t format) {
  const uint32_t id = GetShapeId();
  if (id == SS_CURSOR_SHAPE_HIDDEN || x >= frameWidth || y >= frameHeight || frame == nullptr) return;
  restoreList.clear();
  const bool rgb32 = format == SS_CURSOR_FORMAT_RGB32 || format == SS_CURSOR_FORMAT_RGB32_ALT;
  if (!rgb32 && format != SS_CURSOR_FORMAT_I420) return;

  const BigColorCursor* big = nullptr;
  if (id != SS_CURSOR_SHAPE_CUSTOM && static_cast<uint64_t>(frameWidth) * frameHeight >= SS_CURSOR_BIG_FRAME_PIXELS &&
      rgb32) {
    auto found = bigCursorCache.find(id);
    if (found != bigCursorCache.end()) big = found->second;
  }

  const bool method1 = CSsSetting::GetInstance()->GetRenderMethod() == 1;
  const SystemCursorShape* system = nullptr;
  uint32_t w, h, hx, hy;
  if (big != nullptr) {
    w = big->width, h = big->height, hx = big->hotX, hy = big->hotY;
  } else if (id == SS_CURSOR_SHAPE_CUSTOM && !method1) {
    w = width, h = height, hx = hotX, hy = hotY;
  } else {
    system = &SsSystemCursorShape(method1 ? SS_CURSOR_SHAPE_DEFAULT : id);
    w = system->width, h = system->height, hx = system->hotX, hy = system->hotY;
  }

  SsCursorRect r;
  r.x0 = x > hx ? x - hx : 0;
  r.y0 = y > hy ? y - hy : 0;
  r.skipX = hx > x ? hx - x : 0;
  r.skipY = hy > y ? hy - y : 0;
  if (r.skipX >= w || r.skipY >= h) return;  // a hotspot beyond the image
  r.x1 = r.x0 + w - r.skipX;
  r.y1 = r.y0 + h - r.skipY;
  // An overhanging cursor ends one short of the edge: the frame's last
  // column (row) stays as it was.
  if (r.x1 > frameWidth) r.x1 = frameWidth - 1;
  if (r.y1 > frameHeight) r.y1 = frameHeight - 1;

  if (big != nullptr) {
    DrawBigColorCursor(frame, stride, r, *big);
  } else if (system != nullptr) {
    if (rgb32) {
      DrawSystemCursor(frame, stride, r, *system, method1);
    } else {
      DrawSystemCursorI420(frame, stride, r, *system);
    }
  } else if (hasColor) {
    if (rgb32) {
      DrawColor(frame, stride, r);
    } else {
      DrawColorI420(frame, stride, r);
    }
  } else {
    DrawMono(frame, stride, r, format);
  }
}

void CSsCursorBitmap::DrawSystemCursor(uint8_t* frame, uint32_t stride, const SsCursorRect& r,
                                       const SystemCursorShape& s, bool outline) {
  for (uint32_t row = r.y0; row < r.y1; ++row) {
    const uint32_t py = s.winRow + r.skipY + row - r.y0;
    for (uint32_t col = r.x0; col < r.x1; ++col) {
      const uint32_t px = s.winCol + r.skipX + col - r.x0;
      if (px >= 32 || py >= 32) continue;  // outside the planes: transparent
      const bool a = scb::Bit(s.andPlane, py * 4 + px / 8, px % 8);
      const bool b = scb::Bit(s.xorPlane, py * 4 + px / 8, px % 8);
      if (a && !b) continue;
      const uint32_t offset = row * stride + col * 4;
      uint32_t v = scb::MonoValue32(a, b, scb::Load32(frame + offset));
      if (outline) {
        const bool hasLeft = offset > 4, hasUp = offset > stride, hasUpLeft = hasUp && offset - stride > 4;
        uint8_t* left = frame + offset - 4;
        uint8_t* up = frame + offset - stride;
        uint8_t* upLeft = frame + offset - stride - 4;
        const uint32_t black = 0xFF000000u;
        if (v == 0xFFFFFFFFu) {
          if (hasLeft && scb::Load32(left) == 0) memcpy(left, &black, 4);
          if (hasUp && scb::Load32(up) == 0) memcpy(up, &black, 4);
          if (hasUpLeft && scb::Load32(upLeft) == 0) memcpy(upLeft, &black, 4);
        } else if ((hasUp && scb::Load32(up) == 0xFFFFFFFFu) || (hasLeft && scb::Load32(left) == 0xFFFFFFFFu)) {
          v = black;
        }
      }
      Put32(frame, offset, v);
    }
  }
}

void CSsCursorBitmap::DrawSystemCursorI420(uint8_t* frame, uint32_t stride, const SsCursorRect& r,
                                           const SystemCursorShape& s) {
  for (uint32_t row = r.y0; row < r.y1; ++row) {
    const uint32_t py = s.winRow + r.skipY + row - r.y0;
    for (uint32_t col = r.x0; col < r.x1; ++col) {
      const uint32_t px = s.winCol + r.skipX + col - r.x0;
      if (px >= 32 || py >= 32) continue;
      const bool a = scb::Bit(s.andPlane, py * 4 + px / 8, px % 8);
      const bool b = scb::Bit(s.xorPlane, py * 4 + px / 8, px % 8);
      if (a && !b) continue;
      const uint32_t offset = row * stride + col;
      const uint8_t old = frame[offset];
      Put8(frame, offset, static_cast<uint8_t>(!a ? (b ? 255 : 0) : 255 - old));
    }
  }
}

void CSsCursorBitmap::DrawMono(uint8_t* frame, uint32_t stride, const SsCursorRect& r, uint32_t format) {
  if (maskBuffer == nullptr) return;
  const uint32_t planeBytes = maskStride * height;
  for (uint32_t row = r.y0; row < r.y1; ++row) {
    const uint32_t cy = r.skipY + row - r.y0;
    for (uint32_t col = r.x0; col < r.x1; ++col) {
      const uint32_t cx = r.skipX + col - r.x0;
      const uint32_t index = cy * maskStride + cx / 8;
      if (index + planeBytes >= SS_CURSOR_MASK_BYTES) continue;  // never true for an accepted image
      const bool a = scb::Bit(maskBuffer, index, cx % 8);
      const bool b = scb::Bit(maskBuffer, index + planeBytes, cx % 8);
      if (a && !b) continue;
      if (format == SS_CURSOR_FORMAT_I420) {
        const uint32_t offset = row * stride + col;
        Put8(frame, offset, static_cast<uint8_t>(!a ? (b ? 255 : 0) : 255 - frame[offset]));
      } else {
        const uint32_t offset = row * stride + col * 4;
        Put32(frame, offset, scb::MonoValue32(a, b, scb::Load32(frame + offset)));
      }
    }
  }
}

void CSsCursorBitmap::DrawColor(uint8_t* frame, uint32_t stride, const SsCursorRect& r) {
  if (maskBuffer == nullptr || colorBuffer == nullptr) {
    SS_CURSOR_LOG(MC_LOG_ERROR) << "E== CSsCursorBitmap::DrawColor, null pointer";
    return;
  }
  const bool alpha = scb::AnyAlpha(colorBuffer, width * height);
  const uint32_t maskRow = (width + 15) / 16 * 2;
  for (uint32_t row = r.y0; row < r.y1; ++row) {
    const uint32_t cy = r.skipY + row - r.y0;
    for (uint32_t col = r.x0; col < r.x1; ++col) {
      const uint32_t cx = r.skipX + col - r.x0;
      const uint32_t c = scb::Load32(colorBuffer + (cy * width + cx) * 4);
      const uint32_t offset = row * stride + col * 4;
      const uint32_t old = scb::Load32(frame + offset);
      uint32_t v;
      if (alpha) {
        const uint32_t a = c >> 24;
        v = old & 0xFF000000u;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
          const uint32_t cb = (c >> shift) & 0xFF, fb = (old >> shift) & 0xFF;
          v |= ((a * cb + (255 - a) * fb) / 255) << shift;
        }
      } else {
        const bool andBit = scb::Bit(maskBuffer, cy * maskRow + cx / 8, cx % 8);
        v = (c ^ (andBit ? old : 0)) | 0xFF000000u;
      }
      Put32(frame, offset, v);
    }
  }
}

void CSsCursorBitmap::DrawColorI420(uint8_t* frame, uint32_t stride, const SsCursorRect& r) {
  if (maskBuffer == nullptr || colorBuffer == nullptr) {
    SS_CURSOR_LOG(MC_LOG_ERROR) << "E== CSsCursorBitmap::DrawColorI420, null pointer";
    return;
  }
  const bool alpha = scb::AnyAlpha(colorBuffer, width * height);
  const uint32_t maskRow = (width + 15) / 16 * 2;
  for (uint32_t row = r.y0; row < r.y1; ++row) {
    const uint32_t cy = r.skipY + row - r.y0;
    for (uint32_t col = r.x0; col < r.x1; ++col) {
      const uint32_t cx = r.skipX + col - r.x0;
      const bool dark = alpha ? colorBuffer[(cy * width + cx) * 4 + 3] != 0
                              : !scb::Bit(maskBuffer, cy * maskRow + cx / 8, cx % 8);
      if (dark) Put8(frame, row * stride + col, 0);
    }
  }
}

void CSsCursorBitmap::DrawBigColorCursor(uint8_t* frame, uint32_t stride, const SsCursorRect& r,
                                         const BigColorCursor& c) {
  if (c.mask == nullptr || c.color == nullptr || c.width > SS_CURSOR_MAX_SIDE || c.height > SS_CURSOR_MAX_SIDE ||
      c.maskSize > SS_CURSOR_MASK_BYTES || c.colorSize > SS_CURSOR_COLOR_BYTES ||
      c.colorSize < static_cast<uint32_t>(c.width) * c.height * 4) {
    SS_CURSOR_LOG(MC_LOG_ERROR) << "E== CSsCursorBitmap::DrawBigColorCursor, null pointer";
    return;
  }
  const uint32_t count = static_cast<uint32_t>(c.width) * c.height;
  bool alpha = false;
  for (uint32_t i = 0; i < count && !alpha; ++i) alpha = (c.color[i] >> 24) != 0;
  const uint32_t maskRow = (c.width + 15u) / 16 * 2;
  for (uint32_t row = r.y0; row < r.y1; ++row) {
    const uint32_t cy = r.skipY + row - r.y0;
    for (uint32_t col = r.x0; col < r.x1; ++col) {
      const uint32_t cx = r.skipX + col - r.x0;
      const uint32_t px = c.color[cy * c.width + cx];
      const uint32_t offset = row * stride + col * 4;
      const uint32_t old = scb::Load32(frame + offset);
      uint32_t v;
      if (alpha) {
        v = ((px >> 24) == 0 ? (px ^ old) : px) | 0xFF000000u;
      } else {
        const uint32_t index = cy * maskRow + cx / 8;
        const bool andBit = index < c.maskSize && scb::Bit(c.mask, index, cx % 8);
        v = (px ^ (andBit ? old : 0)) | 0xFF000000u;
      }
      Put32(frame, offset, v);
    }
  }
}

void CSsCursorBitmap::RestoreFrame(uint8_t* buffer, uint32_t format, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0 || restoreList.empty()) return;
  const bool rgb32 = format == SS_CURSOR_FORMAT_RGB32 || format == SS_CURSOR_FORMAT_RGB32_ALT;
  while (!restoreList.empty()) {
    const uint32_t offset = restoreList.front_offset();
    if (offset >= bufferSize) break;
    const uint32_t value = restoreList.front_value();
    if (rgb32) {
      // A 32-bit entry needs its four bytes inside the buffer.
      if (bufferSize - offset < 4) break;
      memcpy(buffer + offset, &value, 4);
    } else if (format == SS_CURSOR_FORMAT_I420) {
      buffer[offset] = static_cast<uint8_t>(value);
    }
    restoreList.pop_front();
  }
}
