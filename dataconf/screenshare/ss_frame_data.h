// The frame ring: the hand-over point for uncompressed pictures between one
// producer and its consumers in a screen share. On the sharer the capture
// object copies each captured screen into it and the ENCODE task takes it;
// on the viewer the engine's decoder writes into it and the RENDER task
// draws from it.
//
// Two layouts, chosen per InitBuffer:
// - sharer: one slot, held under the slot lock for the whole time a
//   producer writes it or a consumer reads it; the picture stays after it
//   was handled, so the last picture can be taken again;
// - viewer: three slots with states and 32-bit tick stamps, so the
//   producer can always write while the consumer draws; undrawn pictures
//   are drawn oldest first, never one older than a picture already drawn,
//   and the oldest undrawn one is overwritten when the consumer falls
//   behind.
//
// A producer calls GetFrameToInsert, writes the picture, then
// SetFrameInserted (or CancelInsert in the sharer layout). A consumer calls
// GetFrameToHandle, reads, then exactly one of SetFrameHandled or
// DropFrame. Lock order: the slot lock before the callback lock;
// updateCallback runs with no lock of the ring held, so it may take a
// picture itself.
#ifndef DATACONF_SCREENSHARE_SS_FRAME_DATA_H
#define DATACONF_SCREENSHARE_SS_FRAME_DATA_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_thread.h"

constexpr uint32_t SS_FRAME_STATE_EMPTY = 0;
constexpr uint32_t SS_FRAME_STATE_READY = 1;
constexpr uint32_t SS_FRAME_STATE_HANDLING = 2;
constexpr uint32_t SS_FRAME_STATE_HANDLED = 3;

// Pixel formats of a slot: 0 to 4 for 32, 32, 24, 16 and 12 bits per pixel;
// 4 is planar YUV 4:2:0, the format of the sharer's captured pictures.
constexpr uint32_t SS_FRAME_FORMAT_I420 = 4;

// Slot A is newer than slot B when A.time - B.time (mod 2^32) is below
// this many milliseconds (about 28 hours): the order holds across the
// wrap of the 32-bit tick.
constexpr uint32_t SS_FRAME_NEWER_WINDOW = 0x5FFFFFF;

constexpr uint32_t SS_FRAME_VIEWER_SLOTS = 3;

// One picture; a plain record cleared and copied as a whole.
struct SsFrameSlot {
  uint32_t dwState;
  uint32_t dwTime;
  uint32_t dwSize;  // bytes of pBuffer
  uint8_t* pBuffer;
  uint32_t dwLineSize;
  uint32_t dwBitCount;
  uint32_t dwWidth;
  uint32_t dwHeight;
  uint32_t dwFormat;
  uint8_t bRepeat;
};

// Called once per batch of inserted pictures (viewer layout).
typedef int (*SsFrameUpdateCallback)(void* owner, int value);

class CSsFrameData {
 public:
  CSsFrameData();
  ~CSsFrameData();
  CSsFrameData(const CSsFrameData&) = delete;
  CSsFrameData& operator=(const CSsFrameData&) = delete;

  // Sizes the ring for `tmpl` (its size, line size, bits per pixel, width,
  // height and format). Memory is allocated only when the size grows. 0, or
  // SS_ERR_ALLOC when memory is short.
  uint32_t InitBuffer(void* owner, SsFrameUpdateCallback updateCallback, const SsFrameSlot& tmpl,
                      bool sharerLayout);
  void ClearBuffer();
  void UninitBuffer();

  // Producer side. In the sharer layout GetFrameToInsert returns with the
  // slot lock held; SetFrameInserted or CancelInsert releases it.
  SsFrameSlot* GetFrameToInsert();
  uint32_t SetFrameInserted(SsFrameSlot* slot);
  void CancelInsert();

  // Consumer side. In the sharer layout a returned slot comes with the slot
  // lock held; SetFrameHandled or DropFrame releases it.
  SsFrameSlot* GetFrameToHandle();
  // Viewer layout, for the task that draws: as GetFrameToHandle, but a
  // picture is never repeated while a newer one is in another consumer's
  // hands (the annotation layer copying its background takes the newest
  // picture for a while): nothing comes back then, and the display keeps
  // what it shows instead of going back in time.
  SsFrameSlot* GetFrameToDraw();
  uint32_t SetFrameHandled(SsFrameSlot* slot);
  uint32_t DropFrame(SsFrameSlot* slot);

  // 1 when a picture was inserted since the last wait or reset, 0 on
  // time-out.
  int WaitFrameUpdate(uint32_t timeoutMs);
  uint32_t GetFrameBufferInfo(uint32_t* width, uint32_t* height, uint32_t* bitCount);
  void CopyFrameBufferInfo(SsFrameSlot* out);
  SsFrameSlot* GetFirstSlot() { return &m_slots[0]; }
  // Sharer layout: takes the slot lock (released with SetFrameHandled).
  SsFrameSlot* GetSecondSlot();

  // Viewer layout: whether a picture waits to be drawn.
  bool HasReadyFrame();
  uint32_t GetCapacity() const { return m_capacity; }
  bool IsSharerLayout() const { return m_sharerLayout.load(); }
  // For tests, from a thread that does not hold it: whether the slot lock
  // is free.
  bool IsSlotLockFree();

 private:
  // The slot lock with its holder, so that a release by a thread that
  // holds nothing is refused instead of corrupting the lock.
  void LockSlots();
  bool UnlockSlotsIfHeld();
  int FindSlot(const SsFrameSlot* slot) const;
  static bool IsNewer(const SsFrameSlot& a, const SsFrameSlot& b);
  bool IsOlder(const SsFrameSlot& a, const SsFrameSlot& b) const;
  static void CopyTemplate(SsFrameSlot* slot, const SsFrameSlot& tmpl, bool withLineSize);
  SsFrameSlot* ViewerInsertSlot();
  SsFrameSlot* ViewerHandleSlot(bool toDraw);
  uint32_t ViewerSetHandled(SsFrameSlot* slot);

  uint32_t m_capacity = 0;
  SsFrameSlot m_slots[SS_FRAME_VIEWER_SLOTS];
  // Insertion order of the viewer slots (under the slot lock).
  uint64_t m_insertSeq[SS_FRAME_VIEWER_SLOTS] = {};
  uint64_t m_lastInsertSeq = 0;
  MC_Event m_frameEvent;
  void* m_owner = nullptr;
  SsFrameUpdateCallback m_updateCallback = nullptr;
  uint32_t m_notifyPending = 0;  // under m_callbackLock
  MC_Critical_Section m_callbackLock;
  SsFrameSlot m_sharerSlot;
  SsFrameSlot* m_handledFrame = nullptr;
  uint32_t m_handleTime = 0;
  MC_Critical_Section m_slotLock;
  std::atomic<pthread_t> m_slotHolder{};
  uint32_t m_slotDepth = 0;  // by the holder
  std::atomic<bool> m_sharerLayout{false};
};

#endif  // DATACONF_SCREENSHARE_SS_FRAME_DATA_H
