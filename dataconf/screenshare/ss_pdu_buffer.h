// CSsPduBuffer: the ring of received screen PDUs between the receive path
// (InsertPDU) and a role's DECODE task (GetPdu / ReleasePdu). It keeps the
// insertion order, lets the consumer jump to the newest complete key PDU,
// and drops old PDUs when the consumer falls behind (in front of the
// newest key PDU, or ten at a time without one), so that decoding always
// resumes where the decoder can start.
//
// The two sides run on different threads: every operation holds the
// ring's lock, and writes its log lines after releasing it. The consumer reads the PDU it was handed without the lock,
// so GetPdu lends it: the slot's buffer moves into a lent record the
// producer never writes, and the slot takes a spare buffer in exchange
// (no copy, no allocation once every buffer has its size). A PDU handed
// out is thus never overwritten, reallocated or torn before ReleasePdu,
// even when a discard dropped it or the producer laps the ring.
#ifndef DATACONF_SCREENSHARE_SS_PDU_BUFFER_H
#define DATACONF_SCREENSHARE_SS_PDU_BUFFER_H

#include <cstdint>
#include <mutex>

// PDU types: 3 and 5 carry media (RTP), 4 and 6 control (RTCP) data.
constexpr uint32_t SS_PDU_TYPE_FIRST = 3;
constexpr uint32_t SS_PDU_TYPE_RTCP_UNCOUNTED = 6;
constexpr uint32_t SS_PDU_TYPE_LAST = 6;
constexpr uint32_t SS_PDU_RING_SLOTS = 2000;
constexpr uint32_t SS_PDU_MIN_BUFFER = 1600;
// Without a key PDU to jump to, a discard drops this many of the oldest.
constexpr uint32_t SS_PDU_DISCARD_STEP = 10;

struct SsPduSlot {
  uint32_t dwSenderID;
  uint8_t* pBuffer;  // owned by the ring
  uint32_t dwSizePDU;
  uint32_t dwBufferSize;
  uint32_t dwInsertTime;  // get_tick_count at insertion
  uint32_t bReady;
  uint32_t bKey;
  uint32_t type;
  uint32_t dwUserValue;
  uint32_t dwSeq;  // the ring's insertion number of the PDU it holds
};

struct SsPduInput {
  uint32_t dwSenderID;
  uint32_t bKey;
  uint32_t type;
  const uint8_t* pData;  // copied; the caller keeps it
  uint32_t dwSizePDU;
  uint32_t dwUserValue;
};

class CSsPduBuffer {
 public:
  CSsPduBuffer() = default;
  ~CSsPduBuffer();
  CSsPduBuffer(const CSsPduBuffer&) = delete;
  CSsPduBuffer& operator=(const CSsPduBuffer&) = delete;

  // Sizes the ring for `count` slots (a different non-zero count frees and
  // reallocates the slot array) and empties it. Always 0.
  uint32_t InitBuffer(uint32_t count);
  // Copies the PDU into the slot at the insert index. 0; 1202 before
  // InitBuffer succeeded or without data; 1215 when the slot's buffer
  // could not grow (the PDU is lost). `discarded` (may be null) is 1 when
  // this insertion made the ring drop old PDUs, else 0; untouched on failure.
  uint32_t InsertPDU(const SsPduInput& input, int* discarded);
  // The next PDU to decode (after a jump to the newest waiting key PDU),
  // or null. It stays the consumer's until ReleasePdu; a second GetPdu
  // before that answers the same PDU.
  SsPduSlot* GetPdu();
  // Hands back what GetPdu answered. 0, or 1202 for null or a foreign slot.
  uint32_t ReleasePdu(SsPduSlot* slot);
  // Frees every buffer and empties the ring; keeps the slot array. No PDU
  // may be out with the consumer.
  void ClearBuffer();
  uint32_t UninitBuffer();

  // Counters and indices, for logs and tests.
  uint32_t GetTotalCount() const;
  uint32_t GetDiscardCount() const;
  uint32_t GetInsertIndex() const;
  uint32_t GetHandleIndex() const;
  uint32_t GetSlotCount() const;
  // A copy of slot `index` (zeroed when out of range), for tests.
  SsPduSlot PeekSlot(uint32_t index) const;

 private:
  uint32_t Next(uint32_t i) const { return (i + 1) % m_dwPDUCount; }
  bool IsReadyKey(uint32_t i) const { return m_pPDU[i].bReady != 0 && m_pPDU[i].bKey != 0; }
  // The newest ready key slot waiting from the handle on, or m_dwPDUCount.
  uint32_t JumpTarget() const;
  void DiscardPdu();
  void FreeBuffers();
  // What an insertion has to log once the lock is released (writing a line
  // calls the log's observers, which never run under the ring's lock).
  struct InsertNotes {
    uint32_t failed_size = 0;
    bool oper = false;
    uint32_t insert_index = 0;
    uint32_t handle_index = 0;
    uint32_t total_count = 0;
    bool discard_logged = false;
    uint32_t discard_count = 0;
  };
  uint32_t InsertLocked(const SsPduInput& input, int* discarded, InsertNotes* notes);
  SsPduSlot* GetPduLocked(bool* no_ring);

  mutable std::mutex m_mutex;
  uint32_t m_dwTotalCount = 0;
  uint32_t m_dwDiscardPduCount = 0;
  uint32_t m_dwInsertIndex = 0;
  uint32_t m_dwHandleIndex = 0;
  SsPduSlot* m_pPDU = nullptr;
  uint32_t m_dwPDUCount = 0;
  uint32_t m_dwSeq = 0;
  // The PDU out with the consumer: its slot index and insertion number.
  SsPduSlot m_lent = {};
  bool m_bLent = false;
  uint32_t m_dwLentIndex = 0;
  // The buffer a lending slot receives in exchange for its own.
  uint8_t* m_pSpare = nullptr;
  uint32_t m_dwSpareSize = 0;
};

#endif  // DATACONF_SCREENSHARE_SS_PDU_BUFFER_H
