/*
 * Hands pictures from one producer to its consumers through slots whose state decides who may
 * touch them. In the viewer layout a slot goes EMPTY, READY, HANDLING, HANDLED and back to the
 * producer; the slot lock is held only while a state changes, not while pixels are written or
 * read. In the sharer layout the lock itself guards the single slot and travels with it from the
 * get call to the matching release. Inserting publishes a picture and wakes the consumer through a
 * callback, an event or both; taking one re-arms that notification.
 */
#include "dataconf/screenshare/ss_frame_data.h"

#include <initializer_list>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_util.h"
#include "support/securec/securec.h"

namespace {

// Zeroes the whole record, pBuffer included, and frees nothing, so a buffer must be released
// before this call. The slot ends up EMPTY, as that state is 0.
void ClearSlot(SsFrameSlot* slot) { (void)memset_s(slot, sizeof(*slot), 0, sizeof(*slot)); }

// Keeps the low 16 bits for log lines: 0x7f12345678a0 becomes 0x78a0. Two different pointers can
// therefore log the same value.
unsigned short Addr(const void* p) { return static_cast<unsigned short>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CSsFrameData::CSsFrameData() {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "==> SsFrameBuffer::CSsFrameData() ";
  // The slot record has no default values, so without this the first ClearBuffer would free an
  // indeterminate pointer.
  for (SsFrameSlot& slot : m_slots) ClearSlot(&slot);
  ClearSlot(&m_sharerSlot);
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "<== SsFrameBuffer::CSsFrameData()  ";
}

CSsFrameData::~CSsFrameData() {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "==> SsFrameBuffer::~CSsFrameData() ";
  m_handledFrame = nullptr;
  m_handleTime = 0;
  UninitBuffer();
  m_notifyPending = 0;
  m_owner = nullptr;
  m_sharerLayout = false;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "<== SsFrameBuffer::~CSsFrameData()  ";
}

// The depth is touched only once the lock is taken, and the holder is recorded on the outermost
// take.
void CSsFrameData::LockSlots() {
  m_slotLock.lock();
  if (m_slotDepth++ == 0) m_slotHolder.store(pthread_self());
}

// Returns false and changes nothing when the calling thread is not the holder. The thread that
// received a sharer slot must therefore also be the one that gives it back.
bool CSsFrameData::UnlockSlotsIfHeld() {
  // The holder is compared first: only the holder reads or writes the depth.
  if (!pthread_equal(m_slotHolder.load(), pthread_self()) || m_slotDepth == 0) return false;
  // The holder is cleared before the unlock; done afterwards, it could wipe the id that the next
  // holder has just stored.
  if (--m_slotDepth == 0) m_slotHolder.store(pthread_t{});
  m_slotLock.unlock();
  return true;
}

bool CSsFrameData::IsSlotLockFree() {
  if (!m_slotLock.try_lock()) return false;
  m_slotLock.unlock();
  return true;
}

bool CSsFrameData::IsNewer(const SsFrameSlot& a, const SsFrameSlot& b) {
  // Unsigned subtraction carries the order across the tick wrap: for a = 5 and b = 0xFFFFFFFB the
  // difference is 10, so a is newer, while the reverse gives 0xFFFFFFF6, outside the window. Equal
  // stamps make neither one newer.
  const uint32_t diff = a.dwTime - b.dwTime;
  return diff != 0 && diff < SS_FRAME_NEWER_WINDOW;
}

// Pictures of one burst may carry the same millisecond stamp: among them
// the insertion order decides.
bool CSsFrameData::IsOlder(const SsFrameSlot& a, const SsFrameSlot& b) const {
  if (a.dwTime != b.dwTime) return IsNewer(b, a);
  const int ia = FindSlot(&a), ib = FindSlot(&b);
  // Two pictures stamped 1000 with sequence numbers 7 and 8 are drawn in that order. A record
  // outside the viewer slots has no sequence number and is not older than one with the same stamp.
  return ia >= 0 && ib >= 0 && m_insertSeq[ia] < m_insertSeq[ib];
}

// Compares addresses only and does not dereference the argument, so null or a foreign pointer
// simply yields -1.
int CSsFrameData::FindSlot(const SsFrameSlot* slot) const {
  for (uint32_t i = 0; i < SS_FRAME_VIEWER_SLOTS; ++i) {
    if (slot == &m_slots[i]) return static_cast<int>(i);
  }
  return -1;
}

// Leaves pBuffer alone, which lets InitBuffer reuse memory. dwSize becomes the size of the current
// picture and may be smaller than the allocation, whose size is kept in m_capacity.
void CSsFrameData::CopyTemplate(SsFrameSlot* slot, const SsFrameSlot& tmpl, bool withLineSize) {
  slot->dwSize = tmpl.dwSize;
  slot->dwBitCount = tmpl.dwBitCount;
  slot->dwWidth = tmpl.dwWidth;
  slot->dwHeight = tmpl.dwHeight;
  slot->dwFormat = tmpl.dwFormat;
  if (withLineSize) slot->dwLineSize = tmpl.dwLineSize;
  slot->dwState = SS_FRAME_STATE_EMPTY;
  slot->dwTime = 0;
}

uint32_t CSsFrameData::InitBuffer(void* owner, SsFrameUpdateCallback updateCallback, const SsFrameSlot& tmpl,
                                  bool sharerLayout) {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "==> SsFrameBuffer::InitBuffer() Size:" << tmpl.dwSize
                      << ", bSharer: " << (sharerLayout ? "true" : "false");
  m_sharerLayout = sharerLayout;
  {
    MC_Lock_Guard hold(m_callbackLock);
    m_notifyPending = 0;
  }
  m_handledFrame = nullptr;
  m_handleTime = 0;
  // A viewer ring sized for 3110400 bytes keeps its buffers when a later viewer template needs
  // 1382400; only the descriptions and states are reset.
  if (tmpl.dwSize <= m_capacity) {
    m_frameEvent.reset();
    if (sharerLayout) {
      LockSlots();
      CopyTemplate(&m_sharerSlot, tmpl, false);
      (void)UnlockSlotsIfHeld();
    } else {
      for (SsFrameSlot& slot : m_slots) CopyTemplate(&slot, tmpl, true);
    }
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "<== SsFrameBuffer::InitBuffer() Same size. ret:" << 0;
    return SS_OK;
  }
  // Frees the old buffers before allocating and sets the capacity to 0, so after a failed
  // allocation the next InitBuffer with a nonzero size allocates again.
  ClearBuffer();
  if (sharerLayout) {
    LockSlots();
    m_sharerSlot.pBuffer = CSsUtil::AllocMemery(tmpl.dwSize);
    const bool ok = m_sharerSlot.pBuffer != nullptr;
    if (ok) CopyTemplate(&m_sharerSlot, tmpl, false);
    (void)UnlockSlotsIfHeld();
    if (!ok) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "<== SsFrameBuffer::InitBuffer() m_buffer  Alloc memery failed! ";
      return SS_ERR_ALLOC;
    }
  } else {
    for (uint32_t i = 0; i < SS_FRAME_VIEWER_SLOTS; ++i) {
      m_slots[i].pBuffer = CSsUtil::AllocMemery(tmpl.dwSize);
      if (m_slots[i].pBuffer == nullptr) {
        MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "<== SsFrameBuffer::InitBuffer()  Alloc memery failed! i:" << i;
        // Slots allocated before the failure keep their buffers. They are not lost: the next
        // ClearBuffer in this layout, or UninitBuffer, frees them.
        return SS_ERR_ALLOC;
      }
      const errno_t ret = memset_s(m_slots[i].pBuffer, tmpl.dwSize, 0, tmpl.dwSize);
      if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
      CopyTemplate(&m_slots[i], tmpl, true);
    }
  }
  // Set only after each allocation has succeeded, because a nonzero capacity is what lets a later
  // call skip allocating.
  m_capacity = tmpl.dwSize;
  m_owner = owner;
  m_updateCallback = updateCallback;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "<== SsFrameBuffer::InitBuffer()  ret:" << 0;
  return SS_OK;
}

void CSsFrameData::ClearBuffer() {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "==> SsFrameBuffer::ClearBuffer() ";
  m_frameEvent.reset();
  if (m_sharerLayout.load()) {
    LockSlots();
    CSsUtil::FreeMemery(m_sharerSlot.pBuffer);
    ClearSlot(&m_sharerSlot);
    (void)UnlockSlotsIfHeld();
  } else {
    for (SsFrameSlot& slot : m_slots) {
      CSsUtil::FreeMemery(slot.pBuffer);
      ClearSlot(&slot);
    }
  }
  m_capacity = 0;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "<== SsFrameBuffer::ClearBuffer()  ";
}

void CSsFrameData::UninitBuffer() {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "==> SsFrameBuffer::UninitBuffer() ";
  ClearBuffer();
  // A buffer of the other layout may remain from an earlier InitBuffer.
  LockSlots();
  CSsUtil::FreeMemery(m_sharerSlot.pBuffer);
  ClearSlot(&m_sharerSlot);
  (void)UnlockSlotsIfHeld();
  for (SsFrameSlot& slot : m_slots) {
    CSsUtil::FreeMemery(slot.pBuffer);
    ClearSlot(&slot);
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "<== SsFrameBuffer::UninitBuffer()";
}

// ---- producer ----------------------------------------------------------------

SsFrameSlot* CSsFrameData::GetFrameToInsert() {
  if (m_sharerLayout.load()) {
    LockSlots();
    return &m_sharerSlot;
  }
  LockSlots();
  SsFrameSlot* slot = ViewerInsertSlot();
  (void)UnlockSlotsIfHeld();
  return slot;
}

// Picks the slot to write, under the slot lock: an empty one first, then one already drawn, and an
// undrawn one last. With one slot HANDLING and two READY at 100 and 140, the picture at 100 is
// given up. HANDLING slots are not considered, so the result is null when consumers hold all
// three.
SsFrameSlot* CSsFrameData::ViewerInsertSlot() {
  static const uint32_t kOrder[] = {SS_FRAME_STATE_EMPTY, SS_FRAME_STATE_HANDLED, SS_FRAME_STATE_READY};
  for (uint32_t state : kOrder) {
    SsFrameSlot* oldest = nullptr;
    for (SsFrameSlot& slot : m_slots) {
      if (slot.dwState != state) continue;
      if (oldest == nullptr || IsNewer(*oldest, slot)) oldest = &slot;
    }
    if (oldest == nullptr) continue;
    if (state == SS_FRAME_STATE_READY) {
      MC_LOG_OPER(MC_LOG_WARNING) << "[O]" << "[Frame] SsFrameBuffer::GetFrameToInsert() SS_FRAME_STATE_READY pBuffer="
                                  << Addr(oldest->pBuffer);
    }
    // The consumer side looks only at READY and HANDLED slots, so EMPTY hides this one while the
    // producer writes it without the lock.
    oldest->dwState = SS_FRAME_STATE_EMPTY;
    oldest->bRepeat = 0;
    return oldest;
  }
  MC_LOG_OPER(MC_LOG_WARNING) << "[O]" << "[Frame] SsFrameBuffer::GetFrameToInsert()  Get buffer NULL";
  return nullptr;
}

uint32_t CSsFrameData::SetFrameInserted(SsFrameSlot* slot) {
  if (m_sharerLayout.load()) {
    if (slot != &m_sharerSlot) return SS_ERR_MISSING;
    m_sharerSlot.dwState = SS_FRAME_STATE_READY;
    (void)UnlockSlotsIfHeld();
    // Set after the unlock, so a woken consumer does not run straight into a lock still held here.
    m_frameEvent.set();
    return SS_OK;
  }
  {
    LockSlots();
    const int index = FindSlot(slot);
    if (index >= 0) {
      slot->dwState = SS_FRAME_STATE_READY;
      // The number is assigned in the same lock hold as READY, so a consumer cannot see the new
      // picture with the sequence number of the old one.
      m_insertSeq[index] = ++m_lastInsertSeq;
    }
    (void)UnlockSlotsIfHeld();
    if (index < 0) return SS_ERR_MISSING;
  }
  void* owner = nullptr;
  SsFrameUpdateCallback callback = nullptr;
  {
    MC_Lock_Guard hold(m_callbackLock);
    // Three inserts without a take between them give one callback: the first sets the flag, the
    // other two return here and skip the event as well. A woken consumer has to take a picture to
    // re-arm both.
    if (m_notifyPending == 1) return SS_OK;
    m_notifyPending = 1;
    owner = m_owner;
    callback = m_updateCallback;
  }
  // Called with no lock of the ring held: the owner may take a picture from
  // inside the callback, and the slot lock must never be taken under the
  // callback lock. A take between the flag and the call only makes the
  // callback wake a consumer that finds the picture already taken.
  if (owner != nullptr && callback != nullptr) (void)callback(owner, 0);
  m_frameEvent.set();
  return SS_OK;
}

// In the viewer layout the producer holds no lock, so this does nothing and the slot simply stays
// EMPTY.
void CSsFrameData::CancelInsert() { (void)UnlockSlotsIfHeld(); }

// ---- consumer ----------------------------------------------------------------

SsFrameSlot* CSsFrameData::GetFrameToDraw() {
  if (m_sharerLayout.load()) return GetFrameToHandle();
  LockSlots();
  SsFrameSlot* slot = ViewerHandleSlot(true);
  {
    MC_Lock_Guard hold(m_callbackLock);
    // Cleared while the slot lock is still held, so a picture inserted after this take finds the
    // flag at 0 and notifies again.
    m_notifyPending = 0;
  }
  // The event is reset even if more pictures are READY. After a burst, HasReadyFrame tells whether
  // to take again without waiting.
  m_frameEvent.reset();
  (void)UnlockSlotsIfHeld();
  return slot;
}

SsFrameSlot* CSsFrameData::GetFrameToHandle() {
  if (m_sharerLayout.load()) {
    LockSlots();
    // The slot stays READY after handling, so the same picture is returned on each call until
    // DropFrame or a re-initialisation empties it.
    if (m_sharerSlot.dwState != SS_FRAME_STATE_EMPTY) return &m_sharerSlot;
    (void)UnlockSlotsIfHeld();
    return nullptr;
  }
  LockSlots();
  SsFrameSlot* slot = ViewerHandleSlot(false);
  {
    MC_Lock_Guard hold(m_callbackLock);
    m_notifyPending = 0;
  }
  m_frameEvent.reset();
  (void)UnlockSlotsIfHeld();
  return slot;
}

// Searches the READY slots first and the HANDLED ones only if none is READY, then marks the choice
// HANDLING. The caller holds the slot lock.
SsFrameSlot* CSsFrameData::ViewerHandleSlot(bool toDraw) {
  SsFrameSlot* chosen = nullptr;
  for (uint32_t state : {SS_FRAME_STATE_READY, SS_FRAME_STATE_HANDLED}) {
    // Undrawn pictures go out oldest first: a burst of decoded pictures
    // (the ones queued behind a large picture arrive together) is drawn
    // picture by picture instead of all but the newest being skipped. The
    // decoder still overwrites the oldest undrawn picture when all slots
    // are taken, so a consumer that falls behind lags at most two
    // pictures. Without an undrawn one the newest drawn picture repeats.
    const bool oldest = state == SS_FRAME_STATE_READY;
    for (SsFrameSlot& slot : m_slots) {
      if (slot.dwState != state) continue;
      if (chosen == nullptr) {
        // With READY stamps 100 and 140 the result is 100; with the same stamps both HANDLED it is
        // 140.
        chosen = &slot;
      } else if (oldest ? IsOlder(slot, *chosen) : !IsNewer(*chosen, slot)) {
        chosen = &slot;
      }
    }
    if (chosen != nullptr) {
      if (state == SS_FRAME_STATE_HANDLED) {
        // The picture handed out last is newer and still taken: drawing
        // this one would show an older picture after a newer one.
        if (toDraw && m_handledFrame != nullptr && m_handledFrame != chosen &&
            m_handledFrame->dwState == SS_FRAME_STATE_HANDLING && IsOlder(*chosen, *m_handledFrame)) {
          return nullptr;
        }
        // Marks the picture as coming from the HANDLED slots; SetFrameHandled or the next insert
        // into the slot clears the mark.
        chosen->bRepeat = 1;
        if (chosen->dwTime != m_handleTime) {
          MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "=== SsFrameBuffer::GetLatestFrame() dwType:SS_FRAME_STATE_HANDLED pBuffer:"
                                   << Addr(chosen->pBuffer) << ", dwTime=" << chosen->dwTime
                                   << ", preHandleTime=" << m_handleTime;
        }
      }
      break;
    }
  }
  if (chosen == nullptr) return nullptr;
  // This check only logs; the picture is handed out all the same.
  if (m_handleTime > chosen->dwTime) {
    MC_LOG(MC_LOG_WARNING) << "[O]" << "=== SsFrameBuffer::GetLatestFrame() pBuffer:" << Addr(chosen->pBuffer)
                           << ", dwState=" << chosen->dwState << ", dwTime=" << chosen->dwTime
                           << ", preHandledFrame=" << Addr(m_handledFrame) << ", preHandleTime=" << m_handleTime;
  }
  m_handleTime = chosen->dwTime;
  m_handledFrame = chosen;
  // From here the producer cannot pick the slot until SetFrameHandled or DropFrame changes its
  // state.
  chosen->dwState = SS_FRAME_STATE_HANDLING;
  return chosen;
}

uint32_t CSsFrameData::SetFrameHandled(SsFrameSlot* slot) {
  if (m_sharerLayout.load()) {
    (void)UnlockSlotsIfHeld();
    // The lock has been released whatever slot was passed; the result only reports whether it was
    // the right one.
    return slot == &m_sharerSlot ? SS_OK : SS_ERR_MISSING;
  }
  LockSlots();
  const uint32_t result = ViewerSetHandled(slot);
  (void)UnlockSlotsIfHeld();
  return result;
}

uint32_t CSsFrameData::ViewerSetHandled(SsFrameSlot* slot) {
  if (FindSlot(slot) < 0) {
    MC_LOG_OPER(MC_LOG_WARNING) << "[O]" << "[Frame]SsFrameBuffer::SetFrameHandled() Search buffer failed, pBuffer:"
                                << Addr(slot != nullptr ? slot->pBuffer : nullptr);
    return SS_ERR_MISSING;
  }
  slot->bRepeat = 0;
  // A repeated call for the same picture succeeds and leaves the other slots as they are.
  if (slot->dwState == SS_FRAME_STATE_HANDLED) return SS_OK;
  slot->dwState = SS_FRAME_STATE_HANDLED;
  // An older picture must never be drawn after a newer one.
  for (SsFrameSlot& other : m_slots) {
    // If the picture at 140 is done while one stamped 100 is still READY, the latter becomes
    // HANDLED undrawn, and the producer may reuse it before any READY slot.
    if (other.dwState == SS_FRAME_STATE_READY && IsOlder(other, *slot)) other.dwState = SS_FRAME_STATE_HANDLED;
  }
  return SS_OK;
}

// Unlike SetFrameHandled this discards the picture: the slot becomes EMPTY, so it is not repeated
// and is among the first to be refilled. A null slot in the sharer layout only releases the lock.
uint32_t CSsFrameData::DropFrame(SsFrameSlot* slot) {
  if (m_sharerLayout.load()) {
    if (slot == &m_sharerSlot) m_sharerSlot.dwState = SS_FRAME_STATE_EMPTY;
    (void)UnlockSlotsIfHeld();
    return slot == &m_sharerSlot || slot == nullptr ? SS_OK : SS_ERR_MISSING;
  }
  if (slot == nullptr) return SS_OK;
  LockSlots();
  const int index = FindSlot(slot);
  if (index >= 0 && slot->dwState != SS_FRAME_STATE_EMPTY) slot->dwState = SS_FRAME_STATE_EMPTY;
  (void)UnlockSlotsIfHeld();
  return index >= 0 ? SS_OK : SS_ERR_MISSING;
}

// ---- other ----------------------------------------------------------------------

bool CSsFrameData::HasReadyFrame() {
  if (m_sharerLayout.load()) return false;
  LockSlots();
  bool ready = false;
  for (const SsFrameSlot& slot : m_slots) ready = ready || slot.dwState == SS_FRAME_STATE_READY;
  (void)UnlockSlotsIfHeld();
  return ready;
}

int CSsFrameData::WaitFrameUpdate(uint32_t timeoutMs) { return m_frameEvent.wait(timeoutMs); }

uint32_t CSsFrameData::GetFrameBufferInfo(uint32_t* width, uint32_t* height, uint32_t* bitCount) {
  MC_LOG(MC_LOG_DEBUG) << "[TCSS]" << "==> SsFrameBuffer::GetFrameBufferInfo() ";
  // InitBuffer gives the viewer slots one common template, so the first slot stands for all of
  // them.
  const SsFrameSlot& slot = m_sharerLayout.load() ? m_sharerSlot : m_slots[0];
  if (width != nullptr) *width = slot.dwWidth;
  if (height != nullptr) *height = slot.dwHeight;
  if (bitCount != nullptr) *bitCount = slot.dwBitCount;
  MC_LOG(MC_LOG_DEBUG) << "[TCSS]" << "<== SsFrameBuffer::GetFrameBufferInfo()  ret:" << 0;
  return SS_OK;
}

void CSsFrameData::CopyFrameBufferInfo(SsFrameSlot* out) {
  if (out == nullptr) return;
  const SsFrameSlot& slot = m_sharerLayout.load() ? m_sharerSlot : m_slots[0];
  const errno_t ret = memcpy_s(out, sizeof(*out), &slot, sizeof(slot));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  // The copy describes the picture only; without this it would share the ring's pixel memory.
  out->pBuffer = nullptr;
}

// The sharer slot is returned whatever its state, even EMPTY, unlike in GetFrameToHandle. In the
// viewer layout this is a plain pointer, with no lock taken and no state changed.
SsFrameSlot* CSsFrameData::GetSecondSlot() {
  if (m_sharerLayout.load()) {
    LockSlots();
    return &m_sharerSlot;
  }
  return &m_slots[1];
}
