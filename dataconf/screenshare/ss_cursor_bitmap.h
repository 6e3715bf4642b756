// CSsCursorBitmap: the cursor shape of one cursor player and the drawing of
// that cursor into a frame just before the frame is shown. It knows
// thirteen built-in monochrome shapes and a default arrow, keeps the custom
// image the sharer sent (a monochrome mask or a colour image of at most
// 64 x 64 pixels), and records every pixel it overwrites so the caller can
// put the frame back afterwards (RestoreFrame).
//
// Shape ids: 1 hidden, 2 to 14 built-in, 255 the custom image, anything
// else the default arrow. Frame formats: 0 and 1 are 32-bit pixels (alpha
// in the high byte), 4 is I420 where only the luma plane is touched.
//
// Threads: the player writes the shape and the image on the thread that
// handles received session data, the render draws on its RENDER task. Both
// sides hold the bitmap's lock (Lock/Unlock, or the *Locked helpers) so a
// draw always sees one whole image; the restore list belongs to the render
// task alone.
#ifndef DATACONF_SCREENSHARE_SS_CURSOR_BITMAP_H
#define DATACONF_SCREENSHARE_SS_CURSOR_BITMAP_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "dataconf/screenshare/ss_signal.h"

constexpr uint32_t SS_CURSOR_SHAPE_DEFAULT = 0;
constexpr uint32_t SS_CURSOR_SHAPE_HIDDEN = 1;
constexpr uint32_t SS_CURSOR_SHAPE_FIRST_BUILTIN = 2;
constexpr uint32_t SS_CURSOR_SHAPE_LAST_BUILTIN = 14;
constexpr uint32_t SS_CURSOR_SHAPE_CUSTOM = 255;

constexpr uint32_t SS_CURSOR_MASK_BYTES = SS_CURSOR_MAX_MASK;
constexpr uint32_t SS_CURSOR_COLOR_BYTES = 16384;
// Frames at least this large (2880 x 1620) may use the big colour cursors.
constexpr uint32_t SS_CURSOR_BIG_FRAME_PIXELS = 4665600;
// A draw writes at most one entry per cursor pixel.
constexpr uint32_t SS_CURSOR_RESTORE_CAPACITY = SS_CURSOR_MAX_SIDE * SS_CURSOR_MAX_SIDE;

constexpr uint32_t SS_CURSOR_FORMAT_RGB32 = 0;
constexpr uint32_t SS_CURSOR_FORMAT_RGB32_ALT = 1;
constexpr uint32_t SS_CURSOR_FORMAT_I420 = 4;

// One built-in shape: the W x H window at (window column, row) of two
// 32 x 32 one-bit planes, most significant bit leftmost.
struct SystemCursorShape {
  uint8_t width;
  uint8_t height;
  uint8_t hotX;
  uint8_t hotY;
  uint8_t winCol;
  uint8_t winRow;
  uint8_t andPlane[128];
  uint8_t xorPlane[128];
};
// The built-in record of `shapeId` (the default arrow for ids outside 2..14).
const SystemCursorShape& SsSystemCursorShape(uint32_t shapeId);

struct BigColorCursor {
  uint8_t width;
  uint8_t height;
  uint8_t hotX;
  uint8_t hotY;
  uint8_t* mask;
  uint32_t maskSize;
  uint32_t* color;
  uint32_t colorSize;
};

// Clipped placement of one draw: frame columns [x0, x1) and rows [y0, y1)
// show cursor pixels from (skipX, skipY) on.
struct SsCursorRect {
  uint32_t x0, y0, x1, y1, skipX, skipY;
};

// The restore list: (byte offset, value before drawing) pairs in drawing
// order, appended at the back and taken from the front. Fixed capacity
// (one draw's worth), allocated once, so drawing allocates nothing.
class SsRestoreList {
 public:
  SsRestoreList();
  ~SsRestoreList();
  SsRestoreList(const SsRestoreList&) = delete;
  SsRestoreList& operator=(const SsRestoreList&) = delete;
  void push_back(uint32_t offset, uint32_t value);
  bool empty() const { return m_count == 0; }
  uint32_t size() const { return m_count; }
  uint32_t front_offset() const { return m_entries[m_head * 2]; }
  uint32_t front_value() const { return m_entries[m_head * 2 + 1]; }
  void pop_front();
  void clear() { m_head = m_count = 0; }

 private:
  uint32_t* m_entries;  // offset, value
  uint32_t m_capacity;
  uint32_t m_head = 0;
  uint32_t m_count = 0;
};

class CSsCursorBitmap {
 public:
  CSsCursorBitmap();
  ~CSsCursorBitmap();
  CSsCursorBitmap(const CSsCursorBitmap&) = delete;
  CSsCursorBitmap& operator=(const CSsCursorBitmap&) = delete;

  // Draws the current shape with its hotspot at (x, y). `stride` is the row
  // pitch in bytes (of the luma plane for I420). Takes the bitmap's lock.
  void DrawCursor(uint8_t* frame, uint32_t frameWidth, uint32_t frameHeight, uint32_t stride, uint32_t x,
                  uint32_t y, uint32_t format);
  // Writes the recorded values back, oldest first, up to the first entry
  // beyond `bufferSize`; those written leave the list. Render task only.
  void RestoreFrame(uint8_t* buffer, uint32_t format, uint32_t bufferSize);
  void ClearBigCursorCache();
  // Takes ownership of `record` (its arrays allocated with new[]).
  void InsertBigCursor(uint32_t shapeId, BigColorCursor* record);

  void Lock() { m_lock.lock(); }
  void Unlock() { m_lock.unlock(); }
  uint32_t GetShapeId() const { return shapeId.load(std::memory_order_relaxed); }
  // Under the lock (Lock held by the caller).
  void SetShapeIdLocked(uint32_t id) { shapeId.store(id, std::memory_order_relaxed); }
  const SsRestoreList& GetRestoreList() const { return restoreList; }

  // The custom image, written by the player under the lock.
  std::atomic<uint32_t> shapeId{0};
  uint8_t hotX = 0;
  uint8_t hotY = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t hasColor = 0;
  uint32_t maskStride = 0;
  uint32_t colorStride = 0;
  uint16_t maskSize = 0;
  uint16_t colorSize = 0;
  uint8_t* maskBuffer = nullptr;
  uint8_t* colorBuffer = nullptr;

 private:
  void DrawLocked(uint8_t* frame, uint32_t frameWidth, uint32_t frameHeight, uint32_t stride, uint32_t x,
                  uint32_t y, uint32_t format);
  void DrawSystemCursor(uint8_t* frame, uint32_t stride, const SsCursorRect& r, const SystemCursorShape& s,
                        bool outline);
  void DrawSystemCursorI420(uint8_t* frame, uint32_t stride, const SsCursorRect& r, const SystemCursorShape& s);
  void DrawMono(uint8_t* frame, uint32_t stride, const SsCursorRect& r, uint32_t format);
  void DrawColor(uint8_t* frame, uint32_t stride, const SsCursorRect& r);
  void DrawColorI420(uint8_t* frame, uint32_t stride, const SsCursorRect& r);
  void DrawBigColorCursor(uint8_t* frame, uint32_t stride, const SsCursorRect& r, const BigColorCursor& c);
  void Put32(uint8_t* frame, uint32_t offset, uint32_t value);
  void Put8(uint8_t* frame, uint32_t offset, uint8_t value);

  std::mutex m_lock;
  SsRestoreList restoreList;
  std::map<uint32_t, BigColorCursor*> bigCursorCache;
};

#endif  // DATACONF_SCREENSHARE_SS_CURSOR_BITMAP_H
