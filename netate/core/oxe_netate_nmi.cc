/*
 * Measures loss patterns and arrival delays of received packets and the byte rate of sent ones,
 * all in one record. OXE_NetATE_NMI_Recv passes timing to one of two delay analyses and files the
 * sequence number in a sorted list, which CloseWindow turns into the short-term table and adds to
 * the long-term sums once a packet passes the window. OXE_NetATE_NMI_GetReport hands those tables
 * out. A delay analysis may leave a block total in the record, which OXE_NetATE_NMI_Send writes
 * into an outgoing RTP header. OXE_NetATE_NMI_Init must run first, as it clears the record and
 * sets the starting rate.
 */
#include "netate/core/oxe_netate_nmi.h"

#include <string.h>

#include "netate/log/netate_log_file.h"
#include "netate/netate_codes.h"
#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtp_info.h"

namespace {

constexpr int32_t kInitialRate = 16000;
constexpr uint32_t kNoMinDelay = 0xFFFFFF;
// Larger than real excesses, so the first late packet of a series sets the minimum.
constexpr int32_t kNoExcess = 0x7FFFFFFF;
constexpr uint32_t kBurstLong = 9;  // pair of 10 or more lost
constexpr uint32_t kRunFirst = 10;  // pair of runs of 1
constexpr uint32_t kRunLong = 19;   // pair of 10 or more received
constexpr uint16_t kMinBlockTotal = 24;

// Compares across the 16-bit wrap: 3 is ahead of 65534 because the difference is 5. Equal numbers
// are not ahead, and the answer holds only while the two are less than 32768 apart.
bool Ahead(uint16_t a, uint16_t b) { return static_cast<int16_t>(a - b) > 0; }

// Both ends count windows on one grid: the multiples of 50 of the 16-bit
// sequence space. 65536 is not one of them, so the grid's last window
// (65500..65535) is 36 numbers long and the next one starts at 0 again.
uint16_t NextWindow(uint16_t start) {
  // A start already on the grid moves on to the following window: 100 and 120 both give 150, while
  // 65500 gives 65550, which does not fit and becomes 0.
  const uint32_t next =
      (static_cast<uint32_t>(start) + OXE_NMI_WINDOW) / OXE_NMI_WINDOW * OXE_NMI_WINDOW;
  return next > 0xFFFFu ? 0 : static_cast<uint16_t>(next);
}

// Puts the whole node array back on the free list, so dropping the packet list needs no walk. The
// links point into the record itself, so a copied record would still refer to the nodes of the
// first one.
void ResetNodes(OXE_NETATE_NMI_STRU* n) {
  n->pstList = nullptr;
  n->pstFree = nullptr;
  for (int i = OXE_NMI_NODES - 1; i >= 0; --i) {
    n->astNode[i].pstNext = n->pstFree;
    n->pstFree = &n->astNode[i];
  }
  n->uiNodes = 0;
}

// Rate and mode are settings rather than measurements, so they survive the clearing. The send
// window in the same record does not: the next OXE_NetATE_NMI_Send starts a fresh one.
void Reset(OXE_NETATE_NMI_STRU* n) {
  const int32_t rate = n->iRecvRate;
  const int32_t mode = n->iMode;
  memset(n, 0, sizeof(*n));
  n->iRecvRate = rate;
  n->iMode = mode;
  n->uiMinDelay = kNoMinDelay;
  n->iMinExcess = kNoExcess;
  ResetNodes(n);
}

// Counts extra packets of the open-ended pairs beside the table.
struct Packets {
  uint32_t lost;
  uint32_t received;
};

// Lengths 1 to 9 have a pair each at index length - 1. Bursts of 10 or more share one pair, whose
// count no longer tells the packets lost, so their lengths are summed separately for the share.
void CountBurst(OXE_NMI_PAIR* s, Packets* p, uint32_t length) {
  if (length == 0) return;
  if (length >= 10) {
    s[kBurstLong].uiCount++;
    p->lost += length;
  } else {
    s[length - 1].uiCount++;
  }
}

void CountRun(OXE_NMI_PAIR* s, Packets* p, uint32_t length) {
  if (length == 0) return;
  if (length >= 10) {
    s[kRunLong].uiCount++;
    p->received += length;
  } else {
    s[kRunFirst + length - 1].uiCount++;
  }
}

// Walks the list from newest to oldest and turns gaps into bursts and neighbours into runs. With
// 100-109 and 112-149 received in window 100-149, it finds a run of 38, a burst of 2 and a run of
// 10. Both runs go to the open pair (count 2, share 48 * 1000 / 50 = 960) and the burst gets share
// 40. An empty list leaves the table zero.
void CloseWindow(OXE_NETATE_NMI_STRU* n) {
  OXE_NMI_PAIR* s = n->astShort;
  memset(s, 0, sizeof(n->astShort));
  Packets packets = {0, 0};
  if (n->pstList != nullptr) {
    const uint16_t last = static_cast<uint16_t>(NextWindow(n->usWindowStart) - 1);
    const OXE_NMI_NODE* node = n->pstList;
    // Signed, because after a jump over several windows the newest entry can lie beyond this
    // window's last number; the gap is then negative and no burst is counted.
    const int16_t endGap = static_cast<int16_t>(last - node->usSeq);
    if (endGap >= 1) CountBurst(s, &packets, static_cast<uint32_t>(endGap));
    uint32_t run = 1;
    for (; node->pstNext != nullptr; node = node->pstNext) {
      const uint32_t o = static_cast<uint16_t>(node->usSeq - node->pstNext->usSeq);
      if (o == 1) {
        ++run;
      } else if (o >= 2) {
        CountRun(s, &packets, run);
        CountBurst(s, &packets, o - 1);
        run = 1;
      }
    }
    // The loop counts a run only when a gap ends it, so the oldest run is still open here; node
    // now points at the oldest packet, which the head gap needs.
    CountRun(s, &packets, run);
    const int16_t headGap = static_cast<int16_t>(node->usSeq - n->usWindowStart);
    if (headGap >= 1) CountBurst(s, &packets, static_cast<uint32_t>(headGap));
  }
  for (uint32_t k = 0; k < kBurstLong; ++k) {
    // Per mille of the window's packets: two bursts of length 3 give 2 * 3 * 1000 / 50 = 120.
    s[k].uiShare = s[k].uiCount * (k + 1) * 1000u / OXE_NMI_WINDOW;
    s[kRunFirst + k].uiShare = s[kRunFirst + k].uiCount * (k + 1) * 1000u / OXE_NMI_WINDOW;
  }
  s[kBurstLong].uiShare = packets.lost * 1000u / OXE_NMI_WINDOW;
  s[kRunLong].uiShare = packets.received * 1000u / OXE_NMI_WINDOW;
  n->ucShortReady = 1;
  for (uint32_t k = 0; k < OXE_NMI_PAIRS; ++k) {
    n->astLongSum[k].uiCount += s[k].uiCount;
    n->astLongSum[k].uiShare += s[k].uiShare;
  }
  if (++n->uiLongWindows >= OXE_NMI_LONG_WINDOWS) {
    // The averages are handed out from their own copy so that the next
    // windows accumulate from zero while the report is still being sent.
    for (uint32_t k = 0; k < OXE_NMI_PAIRS; ++k) {
      n->astLongReady[k].uiCount = n->astLongSum[k].uiCount / OXE_NMI_LONG_WINDOWS;
      n->astLongReady[k].uiShare = n->astLongSum[k].uiShare / OXE_NMI_LONG_WINDOWS;
    }
    memset(n->astLongSum, 0, sizeof(n->astLongSum));
    n->ucLongReady = 1;
    n->uiLongHandouts = 0;
    n->uiLongWindows = 0;
  }
  ResetNodes(n);
  // Moved only after the gaps were measured against the old start. From here on usWindowStart - 1
  // is the end of the window just closed, which OXE_NetATE_NMI_GetReport relies on.
  n->usWindowStart = NextWindow(n->usWindowStart);
}

// Inserts in descending order, newest first, as CloseWindow expects. Numbers before the window and
// duplicates are ignored with OK, so a packet arriving after its window closed changes nothing.
int32_t Record(OXE_NETATE_NMI_STRU* n, uint16_t seq) {
  if (Ahead(n->usWindowStart, seq)) return OXE_NETATE_OK;
  // Stops one short of the array size, so the free list still has a node when one is taken below.
  // The test comes before the duplicate search, so a full list refuses duplicates too.
  if (n->uiNodes >= OXE_NMI_NODES - 1) return OXE_NETATE_ERR_LIST_FULL;
  OXE_NMI_NODE** at = &n->pstList;
  while (*at != nullptr && !Ahead(seq, (*at)->usSeq)) {
    if ((*at)->usSeq == seq) return OXE_NETATE_OK;
    at = &(*at)->pstNext;
  }
  OXE_NMI_NODE* node = n->pstFree;
  n->pstFree = node->pstNext;
  node->usSeq = seq;
  node->pstNext = *at;
  *at = node;
  n->uiNodes++;
  return OXE_NETATE_OK;
}

// The signed cast makes a timestamp that steps back negative, and the 64-bit product keeps the
// multiplication by 1000 from overflowing. At rate 16000, 320 ticks are 20 ms. The rate must not
// be 0, which OXE_NetATE_NMI_Recv checks.
int32_t ToMs(uint32_t tsDiff, int32_t rate) {
  return static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(tsDiff)) * 1000 / rate);
}

// Collects how much longer each arrival gap was than its timestamp gap: 20 ms of audio arriving 60
// ms after the previous packet gives 40. Packets repeating the last timestamp are skipped. The
// verdict falls once per full set of OXE_NMI_DELTAS values, not on a sliding window.
void DeltaAnalysis(OXE_NETATE_NMI_STRU* n, uint32_t ts, uint32_t arrival) {
  if (n->aucDelayStarted[0] == 0) {
    n->aucDelayStarted[0] = 1;
    n->auiLastTs[0] = ts;
    n->auiLastArrival[0] = arrival;
    return;
  }
  if (ts == n->auiLastTs[0]) return;
  const int32_t delta = static_cast<int32_t>(arrival - n->auiLastArrival[0]) -
                        ToMs(ts - n->auiLastTs[0], n->iRecvRate);
  n->auiLastTs[0] = ts;
  n->auiLastArrival[0] = arrival;
  n->asDelta[n->uiDeltaCount++] = static_cast<int16_t>(delta);
  if (n->uiDeltaCount < OXE_NMI_DELTAS) return;
  n->uiDeltaCount = 0;
  int32_t noBlock = 0;
  int32_t block = 0;
  int32_t total = 0;
  for (int16_t d : n->asDelta) {
    if (d == 0 || d == -1) {
      ++noBlock;
    } else if (d > 0) {
      ++block;
    }
    total += d;
  }
  // A delta below -1 is in neither count, so a single early packet makes the sum fall short and
  // rejects the set. Rejection also withdraws a total not yet sent.
  if (noBlock <= 2 && noBlock + block == OXE_NMI_DELTAS) {
    NETATE_LOG(NETATE_MOD_RTP, 2,
               ". OXE_NetATE_NMI_DelayAnalyse, total time %d NoBlockCount %d ,iBlockCount %d ",
               total, noBlock, block);
    n->usBlockTotal = static_cast<uint16_t>(total < kMinBlockTotal ? kMinBlockTotal : total);
    n->ucBlockReady = 1;
  } else {
    n->usBlockTotal = 0;
    n->ucBlockReady = 0;
  }
}

// Needs OXE_NMI_LATE packets in a row that each exceed their timestamp gap by over 5 percent; one
// on time, or a timestamp stepping back, restarts the series. It keeps its own reference packet in
// slot 1, apart from DeltaAnalysis, but reports through the same block total.
void LateAnalysis(OXE_NETATE_NMI_STRU* n, uint32_t ts, uint32_t arrival) {
  if (n->aucDelayStarted[1] == 0) {
    n->aucDelayStarted[1] = 1;
    n->auiLastTs[1] = ts;
    n->auiLastArrival[1] = arrival;
    return;
  }
  const int32_t f = static_cast<int32_t>(arrival - n->auiLastArrival[1]);
  const int32_t h = ToMs(ts - n->auiLastTs[1], n->iRecvRate);
  n->auiLastTs[1] = ts;
  n->auiLastArrival[1] = arrival;
  const int32_t expected = static_cast<int32_t>(h * 1.05);
  if (h < 0 || f <= expected) {
    n->uiLateCount = 0;
    n->iMinExcess = kNoExcess;
    return;
  }
  n->asLate[n->uiLateCount++] = static_cast<int16_t>(f > 32767 ? 32767 : f);
  if (f - expected < n->iMinExcess) n->iMinExcess = f - expected;
  if (n->uiLateCount < OXE_NMI_LATE) return;
  // Limits outliers using the smallest excess of the series. With an expected gap of 21 ms and a
  // smallest excess of 3, the cap is 36, so a single 90 ms gap adds only 36 to the total.
  const int32_t cap = expected + 5 * n->iMinExcess;
  int32_t total = 0;
  for (int16_t& late : n->asLate) {
    NETATE_LOG(NETATE_MOD_RTP, 2, ". OXE_NetATE_NMI_DelayAnalyse,time %d", late);
    if (late > cap) late = static_cast<int16_t>(cap);
    total += late;
  }
  n->usBlockTotal = static_cast<uint16_t>(total);
  n->ucBlockReady = 1;
  NETATE_LOG(NETATE_MOD_RTP, 2, ". OXE_NetATE_NMI_DelayAnalyse,total time %d mindeltatime %d",
             total, n->iMinExcess);
  n->uiLateCount = 0;
  n->iMinExcess = kNoExcess;
}

}  // namespace

extern "C" {

// Maps a number to the last one of its window: 120 gives 149, and 65510 gives 65535.
uint16_t OXE_NetATE_NMI_WindowEnd(uint16_t seq) {
  return static_cast<uint16_t>(NextWindow(static_cast<uint16_t>(seq - seq % OXE_NMI_WINDOW)) - 1);
}

void OXE_NetATE_NMI_Init(OXE_NETATE_NMI_STRU* nmi) {
  if (nmi == nullptr) return;
  memset(nmi, 0, sizeof(*nmi));
  // Set before Reset, which carries the rate over its own clearing.
  nmi->iRecvRate = kInitialRate;
  Reset(nmi);
}

void OXE_NetATE_NMI_SetRecvRate(OXE_NETATE_NMI_STRU* nmi, int32_t rate) {
  if (nmi != nullptr) nmi->iRecvRate = rate;
}

void OXE_NetATE_NMI_SetMode(OXE_NETATE_NMI_STRU* nmi, int32_t mode) {
  if (nmi != nullptr) nmi->iMode = mode;
}

// The first packet of a source only fixes the window start and is neither analysed nor recorded. A
// changed SSRC starts over the same way, discarding the tables gathered so far.
int32_t OXE_NetATE_NMI_Recv(OXE_NETATE_NMI_STRU* n, const OXE_Packet* p, uint32_t arrival) {
  if (n == nullptr || p == nullptr) return OXE_NETATE_ERR_PARSE;
  if (n->ucInit == 0 || p->uiSsrc != n->uiSsrc) {
    Reset(n);
    n->uiSsrc = p->uiSsrc;
    // The first whole window of the grid after this packet, the one the
    // sender measures too. A window that began anywhere else would overlap
    // the next grid window, whose numbers already seen would then count as
    // a loss burst as long as the offset (a random first sequence number in
    // the second half of a window reported more than half of it lost).
    n->usWindowStart = NextWindow(p->usSeqNum);
    n->ucInit = 1;
    return OXE_NETATE_OK;
  }
  if (n->iRecvRate == 0) return OXE_NETATE_ERR_PARAM;
  if (n->iMode == OXE_NMI_MODE_LATE_DELAY) {
    LateAnalysis(n, p->uiTimeStamp, arrival);
  } else {
    DeltaAnalysis(n, p->uiTimeStamp, arrival);
  }
  if (n->usWindowStart % OXE_NMI_WINDOW != 0) {
    NETATE_LOG(NETATE_MOD_RTP, 3, ". NMI starsn %d ", static_cast<int32_t>(n->usWindowStart));
  }
  // Has to precede Record: the packet that passes the window belongs to a later one, and closing
  // empties the list. One packet closes at most one window.
  if (!Ahead(NextWindow(n->usWindowStart), p->usSeqNum)) CloseWindow(n);
  return Record(n, p->usSeqNum);
}

// A finished long-term report goes first and is repeated for OXE_NMI_LONG_HANDOUTS calls; a short
// one is handed out once. Meanwhile a waiting short table stays ready, but the next closed window
// overwrites it. A kind of -1 means that table and windowEnd were not written.
void OXE_NetATE_NMI_GetReport(OXE_NETATE_NMI_STRU* n, OXE_NMI_PAIR* table, uint16_t* windowEnd,
                              int32_t* kind) {
  if (kind != nullptr) *kind = -1;
  if (n == nullptr || table == nullptr || windowEnd == nullptr || kind == nullptr) return;
  if (n->ucLongReady != 0) {
    memcpy(table, n->astLongReady, sizeof(n->astLongReady));
    *kind = 'L';
    if (++n->uiLongHandouts >= OXE_NMI_LONG_HANDOUTS) {
      n->ucLongReady = 0;
      memset(n->astLongReady, 0, sizeof(n->astLongReady));
    }
  } else if (n->ucShortReady != 0) {
    n->ucShortReady = 0;
    memcpy(table, n->astShort, sizeof(n->astShort));
    *kind = 'S';
  } else {
    return;
  }
  *windowEnd = static_cast<uint16_t>(n->usWindowStart - 1);
}

// Returns 1 only for the packet that completes a send window, and only then writes rate and
// windowEnd. The marker goes in before the length is taken, so its 4 bytes count in both the
// returned length and the measured rate.
int32_t OXE_NetATE_NMI_Send(OXE_NETATE_NMI_STRU* n, OXE_Packet* p, uint32_t* length, uint32_t* rate,
                            uint16_t* windowEnd) {
  if (n == nullptr || p == nullptr) return 0;
  if (n->ucBlockReady != 0) {
    n->ucBlockReady = 0;
    // The marker takes the extension's place; a packet that already carries
    // an extension keeps it and the marker is dropped.
    const uint32_t fixed = OXE_RTP_HEADER_SIZE + 4u * (p->aucData[0] & 0x0F);
    if ((p->aucData[0] & 0x10) == 0 && p->uiDataLen >= fixed &&
        p->uiDataLen + 4 <= OXE_PACKET_DATA_SIZE) {
      if (NetATE_mmmove(p->aucData + fixed + 4,
                        static_cast<int32_t>(OXE_PACKET_DATA_SIZE - fixed - 4), p->aucData + fixed,
                        static_cast<int32_t>(p->uiDataLen - fixed)) != 0) {
        NETATE_LOG(NETATE_MOD_RTP, 0, "memmove_s failed");
      } else {
        // The total travels in the extension's 16-bit profile field and the length field of 0 says
        // that no extension words follow, so the header grows by exactly 4 bytes.
        NetATE_Write16(p->aucData + fixed, n->usBlockTotal);
        NetATE_Write16(p->aucData + fixed + 2, 0);
        p->aucData[0] |= 0x10;
        p->ucExtension = 1;
        p->usExtProfile = n->usBlockTotal;
        p->usExtLen = 0;
        p->pucExtData = p->aucData + fixed + 4;
        p->uiDataLen += 4;
        if (p->pucPayload != nullptr) p->pucPayload += 4;
      }
    }
  }
  if (length != nullptr) *length = p->uiDataLen;
  const uint16_t seq = p->usSeqNum;
  const uint32_t now = NetATE_GetTimeMs();
  if (n->ucSendStarted == 0) {
    n->ucSendStarted = 1;
    n->usSendWindowStart = NextWindow(seq);
    n->uiSendWindowTime = now;
    return 0;
  }
  const uint16_t last = static_cast<uint16_t>(NextWindow(n->usSendWindowStart) - 1);
  const uint16_t offset = static_cast<uint16_t>(seq - n->usSendWindowStart);
  // The unsigned offset covers both sides: a number before the window wraps to a large value and
  // is skipped like one beyond its end.
  if (offset > static_cast<uint16_t>(last - n->usSendWindowStart)) return 0;
  n->uiSendBytes += p->uiDataLen;
  if (seq != last) return 0;
  const float ft = static_cast<float>(now - n->uiSendWindowTime) / 1000.0f;
  NETATE_LOG(NETATE_MOD_RTP, 3, ". OXE_NetATE_NMI_Send_PutPacket,ft %f ", ft);
  // Bytes per second: 4000 bytes in 500 ms give 8000. A window completed within the same
  // millisecond yields 0 instead of a division by zero.
  const float fbw = ft > 0.0f ? static_cast<float>(n->uiSendBytes) / ft : 0.0f;
  const uint32_t bandwidth = static_cast<uint32_t>(fbw);
  NETATE_LOG(NETATE_MOD_RTP, 3,
             ". OXE_NetATE_NMI_Send_PutPacket,piPktLen %d iSendBandWidth %d fbw %f ",
             static_cast<int32_t>(n->uiSendBytes), static_cast<int32_t>(bandwidth), fbw);
  if (rate != nullptr) *rate = bandwidth;
  if (windowEnd != nullptr) *windowEnd = seq;
  n->usSendWindowStart = NextWindow(n->usSendWindowStart);
  n->uiSendBytes = 0;
  n->uiSendWindowTime = now;
  return 1;
}

}  // extern "C"
