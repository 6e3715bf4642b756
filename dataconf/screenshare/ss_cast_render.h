// The render of the sharer's cast-screen view on a meeting-room device
// (device type 14). That device shows what it shares on its own output:
// its application pulls the picture with the screen-data query
// (SH_GetScreenData for its own user number) instead of handing the
// library a window. So this render draws each picture the cast-screen
// task gives it, with the local cursor, into a 32-bit image of its own and
// copies that image into the caller's buffer on request. It never needs a
// window or an engine render instance, which the drawing-surface render
// (CSsRenderInternalQel) cannot do without.
//
// Threads: RendeFrame runs on the sharer's cast-screen task, GetScreenData
// and Uninit on the component's thread, SetCursorSpace on the thread that
// delivers the application's pointer positions. The image is written and
// read only under the render's lock; the cursor bitmap's lock is taken
// inside it (render lock, then bitmap lock) and nothing else is called
// while it is held.
#ifndef DATACONF_SCREENSHARE_SS_CAST_RENDER_H
#define DATACONF_SCREENSHARE_SS_CAST_RENDER_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dataconf/screenshare/ss_render.h"

// The screen-data record of SH_GetScreenData, 40 bytes. The caller names
// its own buffer: the picture is copied there, so no pointer into a picture
// that the cast-screen task redraws sixty times a second ever leaves the
// library.
struct SsScreenDataRecord {
  uint64_t buffer;    // in: the caller's pixels; 0 asks only for the sizes
  uint64_t capacity;  // in: bytes at `buffer`; out: bytes of the picture
  uint64_t width;     // out: pixels a row
  uint64_t height;    // out: rows
  uint64_t userNo;    // in: whose screen (the component picks the role by it)
};
static_assert(sizeof(SsScreenDataRecord) == 40, "the screen-data record is 40 bytes");

// The picture is 32-bit B, G, R, A rows, top-down, width x 4 bytes a row.
constexpr uint32_t SS_SCREEN_DATA_BYTES_PER_PIXEL = 4;

class CSsCastScreenRender : public CSsRender {
 public:
  explicit CSsCastScreenRender(uint64_t sharer);
  ~CSsCastScreenRender() override;

  uint32_t Init(SsComponentCallback owner, uint32_t clientInfo, CSsEventTrack* track, uint64_t sharer) override;
  // Forgets the picture (the next query answers SS_ERR_NO_SCREEN_DATA).
  uint32_t Uninit(uint32_t reset) override;
  // Draws `picture` (planar 4:2:0 with its chroma planes at half the luma
  // pitch, or 32-bit rows) with the cursor of `cursor` at `cursorPos` (x
  // low 16 bits, y high 16 bits, in the cursor space) into the image. 0;
  // SS_ERR_NULL_ARG for a missing picture, a buffer shorter than its
  // geometry, rows wider than their pitch (a planar picture of odd width
  // needs a pitch of at least its width plus one), a format this render
  // does not draw or a size beyond 8192 x 4320; SS_ERR_ALLOC when memory is
  // short.
  uint32_t RendeFrame(SsFrameSlot* picture, uint32_t cursorPos, CSsCursorBitmap* cursor, uint32_t,
                      void*) override;
  uint32_t IsInternalRender() override { return 1; }
  void SetPaintProp(const SsPaintProp* prop) override;
  using CSsRender::GetScreenData;
  // Copies the last drawn image into the record's buffer. 0 with the sizes
  // filled (also for a size query, buffer 0); SS_ERR_NULL_ARG without a
  // record, or with a buffer smaller than the picture (the sizes are filled
  // so the caller can retry); SS_ERR_NO_SCREEN_DATA before the first draw.
  uint32_t GetScreenData(SsScreenDataRecord* record) override;
  // The size of the picture the application reports pointer positions in;
  // positions are scaled from it onto the drawn picture. 0 x 0: positions
  // are in the picture's own pixels. One word, so a draw never pairs the
  // width of one size with the height of another.
  void SetCursorSpace(uint32_t width, uint32_t height);

 private:
  // Makes room for `bytes` (memory is taken only when the picture grows).
  bool Reserve(uint64_t bytes);
  void DrawCursor(uint32_t cursorPos, CSsCursorBitmap* cursor, uint32_t width, uint32_t height);

  std::mutex m_lock;
  uint8_t* m_image = nullptr;      // under m_lock
  uint64_t m_imageCapacity = 0;    // under m_lock
  uint32_t m_imageWidth = 0;       // under m_lock; 0 until the first draw
  uint32_t m_imageHeight = 0;      // under m_lock
  std::atomic<uint64_t> m_cursorSpace{0};  // width | height << 32
  SsPaintProp m_paintProp = {};    // component thread
  uint64_t m_sharerUserNo = 0;
};

#endif  // DATACONF_SCREENSHARE_SS_CAST_RENDER_H
