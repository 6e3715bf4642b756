/*
 * Queues received PDUs in a ring of slots and lends them to a consumer one at a time. InsertPDU
 * fills the slot at the insert index, and GetPdu takes from the handle index, jumping ahead to the
 * newest ready key PDU. Equal indices mean an empty ring. A lent PDU's buffer moves out of its
 * slot into m_lent and returns as the spare in ReleasePdu, so each buffer has one owner at a time.
 * Public calls gather what they want to log under the lock and write it afterwards.
 */
#include "dataconf/screenshare/ss_pdu_buffer.h"

#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_result_codes.h"

#define SS_PDU_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_PDU_LOG_OPER(level) MC_LOG_OPER(level) << "[TCSS]"

CSsPduBuffer::~CSsPduBuffer() { UninitBuffer(); }

// Expects the lock to be held and leaves the slot array itself in place. It also frees the lent
// buffer, which is why the consumer must hold no PDU when the ring is cleared or resized.
void CSsPduBuffer::FreeBuffers() {
  for (uint32_t i = 0; m_pPDU != nullptr && i < m_dwPDUCount; ++i) {
    delete[] m_pPDU[i].pBuffer;
    m_pPDU[i].pBuffer = nullptr;
    m_pPDU[i].dwBufferSize = 0;
  }
  delete[] m_lent.pBuffer;
  m_lent = SsPduSlot{};
  m_bLent = false;
  delete[] m_pSpare;
  m_pSpare = nullptr;
  m_dwSpareSize = 0;
}

uint32_t CSsPduBuffer::InitBuffer(uint32_t count) {
  // The lines are written after the lock is released: writing a line calls
  // the log's observers, which must not run under the ring's lock.
  uintptr_t previous = 0;
  bool remade = false;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    previous = reinterpret_cast<uintptr_t>(m_pPDU);
    // A count of 0 or the present count keeps the slot array and only empties it.
    if (count != 0 && count != m_dwPDUCount) {
      FreeBuffers();
      // The slots hold the only pointers to their buffers, so the buffers have to be freed first.
      delete[] m_pPDU;
      m_pPDU = new (std::nothrow) SsPduSlot[count]();
      // After a failed allocation the count is 0 and InsertPDU answers SS_ERR_NULL_ARG, although
      // InitBuffer still returns SS_OK.
      m_dwPDUCount = m_pPDU != nullptr ? count : 0;
      remade = true;
    }
    // Buffers are kept (they only grow); the PDUs they held are gone.
    for (uint32_t i = 0; m_pPDU != nullptr && i < m_dwPDUCount; ++i) {
      uint8_t* buffer = m_pPDU[i].pBuffer;
      const uint32_t size = m_pPDU[i].dwBufferSize;
      m_pPDU[i] = SsPduSlot{};
      m_pPDU[i].pBuffer = buffer;
      m_pPDU[i].dwBufferSize = size;
    }
    // m_dwSeq is left running, so a PDU lent before this point does not share its number with one
    // inserted soon after.
    m_dwInsertIndex = 0;
    m_dwHandleIndex = 0;
    m_dwTotalCount = 0;
    m_dwDiscardPduCount = 0;
  }
  SS_PDU_LOG(MC_LOG_INFO) << "==> CSsPduBuffer::InitBuffer() dwCount:" << count << ", m_pPDU:" << previous;
  if (remade) SS_PDU_LOG(MC_LOG_INFO) << "<== CSsPduBuffer::InitBuffer()  [Mem]dwCount = " << count;
  SS_PDU_LOG(MC_LOG_INFO) << "<== CSsPduBuffer::InitBuffer()  ret:" << SS_OK;
  return SS_OK;
}

uint32_t CSsPduBuffer::InsertPDU(const SsPduInput& input, int* discarded) {
  // Every line is written after the lock is released (see InitBuffer).
  InsertNotes notes;
  const uint32_t result = InsertLocked(input, discarded, &notes);
  if (notes.failed_size != 0) SS_PDU_LOG(MC_LOG_ERROR) << "<== CSsPduBuffer::InsertPDU() Size:" << notes.failed_size;
  if (notes.oper) {
    SS_PDU_LOG_OPER(MC_LOG_INFO) << "=== CSsPduBuffer::InsertPDU....dwSenderID:" << input.dwSenderID
                                 << ", InsertIndex:" << notes.insert_index << ", HandleIndex:" << notes.handle_index
                                 << ", Total Count:" << notes.total_count << ", dwSizePDU:" << input.dwSizePDU
                                 << ", bKey:" << input.bKey << ", bReady:" << 1 << ", type :" << input.type;
  }
  if (notes.discard_logged) {
    SS_PDU_LOG(MC_LOG_WARNING) << " CSsPduBuffer::DiscardPdu  m_dwDiscardPduCount: " << notes.discard_count;
  }
  return result;
}

uint32_t CSsPduBuffer::InsertLocked(const SsPduInput& input, int* discarded, InsertNotes* notes) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (m_pPDU == nullptr || m_dwPDUCount == 0) return SS_ERR_NULL_ARG;
  if (input.pData == nullptr && input.dwSizePDU != 0) return SS_ERR_NULL_ARG;
  // A PDU of 200 bytes gets a 1600-byte buffer, one of 4000 bytes gets 4000. The minimum spares
  // small PDUs repeated reallocation.
  const uint32_t needed = input.dwSizePDU > SS_PDU_MIN_BUFFER ? input.dwSizePDU : SS_PDU_MIN_BUFFER;
  SsPduSlot& s = m_pPDU[m_dwInsertIndex];
  // A slot that lent its buffer may hold a smaller spare or none with size 0; both cases are made
  // good here.
  if (s.dwBufferSize < needed) {
    delete[] s.pBuffer;
    s.pBuffer = nullptr;
    // Pointer and size are cleared together so that a failed allocation leaves a slot that owns
    // nothing and is retried later.
    s.dwBufferSize = 0;
    s.pBuffer = new (std::nothrow) uint8_t[needed]();
    if (s.pBuffer == nullptr) {
      notes->failed_size = needed;
      // The insert index does not move, so the next PDU tries this same slot.
      s.bReady = 0;
      return SS_ERR_ALLOC;
    }
    s.dwBufferSize = needed;
  }
  if (input.dwSizePDU != 0) memcpy(s.pBuffer, input.pData, input.dwSizePDU);
  s.dwSenderID = input.dwSenderID;
  s.dwSizePDU = input.dwSizePDU;
  s.bReady = 1;
  s.bKey = input.bKey;
  s.dwInsertTime = get_tick_count();
  s.type = input.type;
  s.dwUserValue = input.dwUserValue;
  // The number tells ReleasePdu whether the slot still holds the PDU that was lent from it.
  s.dwSeq = ++m_dwSeq;
  if (input.type != SS_PDU_TYPE_RTCP_UNCOUNTED) {
    // Key PDUs are logged, and otherwise the first counted PDU and every hundredth after it.
    if (input.bKey != 0 || m_dwTotalCount % 100 == 0) {
      notes->oper = true;
      notes->insert_index = m_dwInsertIndex;
      notes->handle_index = m_dwHandleIndex;
      notes->total_count = m_dwTotalCount;
    }
    ++m_dwTotalCount;
  }
  int flag = 0;
  m_dwInsertIndex = Next(m_dwInsertIndex);
  // Equal indices would read as empty, so the discard runs one slot earlier. With 2000 slots and
  // the handle at 0, filling slot 1998 moves the insert index to 1999 and triggers it.
  if (m_dwHandleIndex == Next(m_dwInsertIndex)) {
    if (m_dwDiscardPduCount % 50 == 0) {
      notes->discard_logged = true;
      notes->discard_count = m_dwDiscardPduCount;
    }
    DiscardPdu();
    flag = 1;
  }
  if (discarded != nullptr) *discarded = flag;
  return SS_OK;
}

// Walks from the handle to the insert index and keeps the last ready key it meets. m_dwPDUCount
// means none, since it is no valid index. The lock must be held, and GetPduLocked rules out an
// empty ring before calling.
uint32_t CSsPduBuffer::JumpTarget() const {
  uint32_t target = IsReadyKey(m_dwHandleIndex) ? m_dwHandleIndex : m_dwPDUCount;
  for (uint32_t i = Next(m_dwHandleIndex); i != m_dwInsertIndex; i = Next(i)) {
    if (IsReadyKey(i)) target = i;
  }
  return target;
}

void CSsPduBuffer::DiscardPdu() {
  ++m_dwDiscardPduCount;
  // Reached only from an insertion into a ring that has its slots.
  if (m_pPDU == nullptr || m_dwPDUCount == 0) return;
  // With the handle at 0 and the newest key at 500, slots 0 to 499 are dropped and decoding
  // resumes at 500. Without a key, a handle at 1995 in a ring of 2000 wraps to 5.
  uint32_t target = JumpTarget();
  if (target == m_dwPDUCount) target = (m_dwHandleIndex + SS_PDU_DISCARD_STEP) % m_dwPDUCount;
  // When the target is the handle slot itself the walk goes once round
  // the ring: every waiting PDU, the key one included, is dropped.
  uint32_t i = m_dwHandleIndex;
  do {
    m_pPDU[i].bReady = 0;
    i = Next(i);
  } while (i != target);
  m_dwHandleIndex = target;
}

SsPduSlot* CSsPduBuffer::GetPdu() {
  bool no_ring = false;
  SsPduSlot* slot = GetPduLocked(&no_ring);
  if (no_ring) SS_PDU_LOG(MC_LOG_ERROR) << "<== CSsPduBuffer::GetPdu() m_pPDU is Null.  pBuffer:NULL";
  return slot;
}

SsPduSlot* CSsPduBuffer::GetPduLocked(bool* no_ring) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // This comes before any look at the indices, because the lent PDU stays valid even if a discard
  // has since moved the handle.
  if (m_bLent) return &m_lent;
  // This also covers a ring without slots, where both indices are 0; Next would otherwise divide
  // by a zero count.
  if (m_dwInsertIndex == m_dwHandleIndex) return nullptr;
  if (m_pPDU == nullptr) {
    *no_ring = true;
    return nullptr;
  }
  const uint32_t target = JumpTarget();
  const uint32_t candidate = target == m_dwPDUCount ? m_dwHandleIndex : target;
  if (m_pPDU[candidate].bReady == 0) return nullptr;
  if (candidate != m_dwHandleIndex) {
    // PDUs ahead of the key are given up: with the handle at 3 and the key at 8, slots 3 to 7 are
    // cleared. They do not count as discards.
    while (m_dwHandleIndex != candidate) {
      m_pPDU[m_dwHandleIndex].bReady = 0;
      m_dwHandleIndex = Next(m_dwHandleIndex);
    }
  }
  // Lend the PDU: its buffer leaves the slot for the consumer, the slot
  // takes the spare, so the producer can write the slot meanwhile.
  SsPduSlot& s = m_pPDU[candidate];
  // The copy takes the buffer pointer along, so the slot's own pointer has to be replaced before
  // the lock is released.
  m_lent = s;
  s.pBuffer = m_pSpare;
  s.dwBufferSize = m_dwSpareSize;
  m_pSpare = nullptr;
  m_dwSpareSize = 0;
  m_bLent = true;
  // The slot stays ready and the handle stays on it until ReleasePdu, so a discard in between can
  // still drop it.
  m_dwLentIndex = candidate;
  return &m_lent;
}

uint32_t CSsPduBuffer::ReleasePdu(SsPduSlot* slot) {
  if (slot == nullptr) return SS_ERR_NULL_ARG;
  // A unique_lock is used so that the error path can unlock before it logs.
  std::unique_lock<std::mutex> hold(m_mutex);
  if (slot != &m_lent || !m_bLent) {
    hold.unlock();
    SS_PDU_LOG(MC_LOG_ERROR) << "CSsPduBuffer::ReleasePdu() not the PDU handed out";
    return SS_ERR_NULL_ARG;
  }
  // Read before m_lent is cleared below, as the slot comparison needs it.
  const uint32_t seq = m_lent.dwSeq;
  // The buffer becomes the next spare; a larger one is worth keeping.
  if (m_pSpare == nullptr || m_dwSpareSize < m_lent.dwBufferSize) {
    delete[] m_pSpare;
    m_pSpare = m_lent.pBuffer;
    m_dwSpareSize = m_lent.dwBufferSize;
  } else {
    delete[] m_lent.pBuffer;
  }
  // Clearing the record also drops its buffer pointer, which now belongs to the spare or is freed;
  // FreeBuffers would otherwise delete it again.
  m_lent = SsPduSlot{};
  m_bLent = false;
  // A PDU a discard dropped meanwhile (or whose slot the producer has
  // written again) is gone already and the discard placed the handle.
  // Otherwise the slot is consumed and the handle moves on from it.
  if (m_pPDU != nullptr && m_dwLentIndex < m_dwPDUCount && m_pPDU[m_dwLentIndex].dwSeq == seq &&
      m_pPDU[m_dwLentIndex].bReady != 0) {
    m_pPDU[m_dwLentIndex].bReady = 0;
    if (m_dwLentIndex == m_dwHandleIndex) m_dwHandleIndex = Next(m_dwHandleIndex);
  }
  return SS_OK;
}

void CSsPduBuffer::ClearBuffer() {
  // The old indices are saved for the log line, which is written after they have been reset.
  uint32_t insert = 0, handle = 0, count = 0;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    insert = m_dwInsertIndex;
    handle = m_dwHandleIndex;
    count = m_dwPDUCount;
    FreeBuffers();
    // FreeBuffers has already nulled the buffer pointers, so wiping the slots loses no memory. The
    // array and its count remain, and the next insertion allocates afresh.
    for (uint32_t i = 0; m_pPDU != nullptr && i < m_dwPDUCount; ++i) m_pPDU[i] = SsPduSlot{};
    m_dwInsertIndex = 0;
    m_dwHandleIndex = 0;
    m_dwTotalCount = 0;
    m_dwDiscardPduCount = 0;
  }
  SS_PDU_LOG(MC_LOG_INFO) << "==> CSsPduBuffer::ClearBuffer()  Insert:" << insert << ", Handle:" << handle
                          << ",m_dwPDUCount:" << count;
  SS_PDU_LOG(MC_LOG_INFO) << "<== CSsPduBuffer::ClearBuffer() ";
}

uint32_t CSsPduBuffer::UninitBuffer() {
  SS_PDU_LOG(MC_LOG_INFO) << "==> CSsPduBuffer::UninitBuffer() ";
  // Runs before the lock is taken, because ClearBuffer locks the same non-recursive mutex. It must
  // also precede deleting the array that leads to the buffers.
  ClearBuffer();
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    delete[] m_pPDU;
    // With the pointer null and the count 0, a repeated call, such as the destructor's, frees
    // nothing twice.
    m_pPDU = nullptr;
    m_dwPDUCount = 0;
  }
  SS_PDU_LOG(MC_LOG_INFO) << "<== CSsPduBuffer::UninitBuffer()  ret:" << SS_OK;
  return SS_OK;
}

// Each getter locks by itself, so two values read one after the other may belong to different
// moments.
uint32_t CSsPduBuffer::GetTotalCount() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_dwTotalCount;
}

uint32_t CSsPduBuffer::GetDiscardCount() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_dwDiscardPduCount;
}

uint32_t CSsPduBuffer::GetInsertIndex() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_dwInsertIndex;
}

uint32_t CSsPduBuffer::GetHandleIndex() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_dwHandleIndex;
}

uint32_t CSsPduBuffer::GetSlotCount() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_dwPDUCount;
}

SsPduSlot CSsPduBuffer::PeekSlot(uint32_t index) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (m_pPDU == nullptr || index >= m_dwPDUCount) return SsPduSlot{};
  // The copy includes the raw buffer pointer, which the ring still owns and may free or lend once
  // the lock is released.
  return m_pPDU[index];
}
