// The sharer's mouse pointer beside the encoded picture.
// - CSsCursor (sharing side) turns each new pointer position into a
//   cursor-move signal carrying the newest position and up to two earlier
//   ones, newest first, and dispatches it 1 + repeatCount times.
// - CSsCursorPlayer (viewing side) takes those positions one record at a
//   time, drops copies and out-of-order positions, keeps the latest
//   position and shape for the render, and asks the render to redraw at
//   most once every 200 ms across all players. Cursor images go to its
//   CSsCursorBitmap, which also draws the cursor.
//
// Threads: positions and images arrive on the thread that handles received
// session data; the RENDER task reads the position (one 32-bit word) and
// draws with the bitmap. Every write of the player and every draw hold the
// bitmap's lock, so a draw sees one whole image and shape.
#ifndef DATACONF_SCREENSHARE_SS_CURSOR_H
#define DATACONF_SCREENSHARE_SS_CURSOR_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dataconf/screenshare/ss_cursor_bitmap.h"
#include "dataconf/screenshare/ss_signal.h"

class CSsDispatcher;

typedef SsCursorPos CursorPosition;

// Redraw requests are at least this far apart (ms), across players.
constexpr uint32_t SS_CURSOR_WAKE_INTERVAL_MS = 200;
// A position is suspect when it is this many sequence numbers ahead ...
constexpr uint32_t SS_CURSOR_DISORDER_SEQ = 6;
// ... and at least this many ms after the last one.
constexpr uint32_t SS_CURSOR_DISORDER_MS = 2151;
// Followers in a row that make the viewer resynchronise.
constexpr uint32_t SS_CURSOR_RESYNC_RUN = 3;
constexpr uint32_t SS_CURSOR_SEND_LOG_EVERY = 500;

class CSsCursor {
 public:
  // `sender` null: nothing is sent (and no position recorded).
  explicit CSsCursor(CSsDispatcher* sender = nullptr, int32_t repeatCount = 0)
      : sender(sender), repeatCount(repeatCount) {}
  // Records a position; answers how many earlier ones travel with it.
  uint32_t PreSendPosition(uint32_t shape, int16_t x, int16_t y);
  // The result of the last dispatch, or 0 without a sender.
  uint32_t SendPosition(uint32_t shape, int16_t x, int16_t y);
  void SetCursorPauseSendFlag(bool flag);
  const CursorPosition* GetHistory() const { return positionHistory; }
  uint32_t GetSentCount() const { return m_dwMouseSendNum; }
  // The process-wide sequence counter (tests).
  static void SetSequenceCounterForTesting(uint8_t value);

  CSsDispatcher* sender;
  int32_t repeatCount;
  int32_t displayOrigin[2] = {0, 0};
  uint8_t bPauseCursorSend = 0;

 private:
  CursorPosition positionHistory[3] = {};
  uint32_t historyCount = 0;
  uint32_t m_dwMouseSendNum = 0;
};

typedef int (*SsCursorRenderCallback)(void* context, int value);

class CSsCursorPlayer {
 public:
  CSsCursorPlayer();
  virtual ~CSsCursorPlayer();
  CSsCursorPlayer(const CSsCursorPlayer&) = delete;
  CSsCursorPlayer& operator=(const CSsCursorPlayer&) = delete;

  uint32_t Start(void* context, SsCursorRenderCallback callback, uint8_t flag);
  uint32_t Stop();
  // A record of a cursor-move signal: `red` for every record but the
  // first, `bFlagSeq` when the signal carried sequences and timestamps.
  // A timestamp of 0 means "no position" (the placeholder the viewer feeds
  // at start) and is ignored: such a record carries nothing to order it by.
  // The sharer's own cast-screen view feeds its local positions with the
  // tick as their timestamp. Always 0.
  uint32_t InputPosition(uint32_t shape, int16_t x, int16_t y, uint8_t sequence, uint16_t timestamp, bool red,
                         bool bFlagSeq);
  // A custom cursor image. Refused (logged, shape and image kept) when a
  // side exceeds 64, when the mask does not fit the 1024-byte buffer
  // (maskSize, or the two monochrome planes maskStride x height x 2), or
  // when a colour image is shorter than width x height x 4. Always 0.
  uint32_t InputBitmap(uint32_t width, uint32_t height, uint8_t hotX, uint8_t hotY, const uint8_t* mask,
                       uint32_t maskSize, uint32_t maskStride, const uint8_t* color, uint32_t colorSizeAndStride);
  // A received cursor-move signal: its current position and the earlier
  // ones that travel with it (marked redundant), newest first, with the
  // signal's sequence flag. Always 0.
  uint32_t InputMoveSignal(const CSsSharerCursorMovePDUSignal& signal);
  // A received cursor-bitmap signal: its shape through InputBitmap, the
  // colour format in bits 16 to 23 of the colour word. Always 0.
  uint32_t InputBitmapSignal(const CSsSharerCursorBitmapPDUSignal& signal);
  bool DoPacketDiscard(uint8_t sequence, uint16_t timestamp, bool red);
  bool IsDiscardIncreasingRedPkt(uint8_t sequence, bool red);

  // x in the low 16 bits, y in the high 16 bits.
  uint32_t GetPositionWord() const { return lastPos.load(std::memory_order_relaxed); }
  CSsCursorBitmap* GetBitmap() const { return m_pBitmap; }
  // The process-wide tick of the last wake-up (tests start it over).
  static void ResetWakeTickForTesting(uint32_t tick);

 private:
  // Guards the fields below; taken before the bitmap's lock.
  std::mutex m_lock;
  std::atomic<uint32_t> lastPos{0};
  CSsCursorBitmap* m_pBitmap = nullptr;
  void* renderContext = nullptr;
  SsCursorRenderCallback renderCallback = nullptr;
  uint8_t startFlag = 0;
  uint8_t lastSeq = 0;
  uint16_t lastTs = 0;
  uint8_t m_bWaitFirstPkt = 1;
  uint8_t suspectSeq = 0;
  uint8_t suspectRun = 0;
};

#endif  // DATACONF_SCREENSHARE_SS_CURSOR_H
