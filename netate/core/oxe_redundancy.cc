/*
 * Adds copies of earlier audio frames to outgoing RTP packets, and on receipt takes them apart
 * again and hands the frames on in sequence order. An outgoing packet runs through ChooseBlocks,
 * BuildRed, StoreInHistory and Replace, which rewrites the caller's packet in place. An incoming
 * one is split by OXE_Red_Decode into Insert calls on a sorted list, from which OXE_Red_Release
 * takes at most one frame per call. Entries move between a free and a used list inside one record,
 * so OXE_Red_Create must come first. The depth seen in received packets sets how long Release
 * waits.
 */
#include "netate/core/oxe_redundancy.h"

#include <new>

#include "netate/log/netate_log_file.h"
#include "netate/netate_codes.h"
#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtp_info.h"
#include "netate/rtp/oxe_rtp_pack.h"

// Named (not file-local) because the redundancy record, declared in a
// header, holds these lists.
namespace oxe_red_lists {

// RFC 2198 describes a block's length in 10 bits.
constexpr uint32_t kMaxBlockLength = 0x3FF;

// One packet slot, used by both pools. Insert sets just the bytes, length, seq, holdStart and
// arrival; the header and payload fields belong to history entries and must not be read from a
// reorder entry.
struct RedEntry {
  RedEntry* next;
  RedEntry* prev;
  uint8_t data[OXE_RED_ENTRY_BYTES];
  uint32_t length;
  uint32_t fixedLength;   // 12 + 4 x CSRC count
  uint32_t headerLength;  // fixed header and extension: where the payload starts
  uint8_t payloadType;
  uint16_t seq;
  uint32_t ts;
  uint8_t level;
  uint8_t forced;
  uint32_t holdStart;
  uint32_t arrival;
};

// A doubly linked list; `head` is the oldest history entry, or the newest
// reorder entry.
struct EntryList {
  RedEntry* head;
  RedEntry* tail;
  uint32_t count;

  // `e` must be in no list, since its links are overwritten unread.
  void PushTail(RedEntry* e) {
    e->next = nullptr;
    e->prev = tail;
    if (tail != nullptr) tail->next = e;
    tail = e;
    if (head == nullptr) head = e;
    ++count;
  }
  // Puts `e` on the head side of `at`, which must be in this list; in the reorder list that is the
  // newer side.
  void InsertBefore(RedEntry* at, RedEntry* e) {
    e->next = at;
    e->prev = at->prev;
    if (at->prev != nullptr)
      at->prev->next = e;
    else
      head = e;
    at->prev = e;
    ++count;
  }
  // Membership isn't checked: removing through the wrong list would spoil the ends and counts of
  // both. The links are cleared, so a loop that removes entries must read `next` beforehand.
  void Remove(RedEntry* e) {
    if (e->prev != nullptr)
      e->prev->next = e->next;
    else
      head = e->next;
    if (e->next != nullptr)
      e->next->prev = e->prev;
    else
      tail = e->prev;
    e->next = e->prev = nullptr;
    --count;
  }
  RedEntry* PopHead() {
    RedEntry* e = head;
    if (e != nullptr) Remove(e);
    return e;
  }
};

}  // namespace oxe_red_lists

using oxe_red_lists::EntryList;
using oxe_red_lists::RedEntry;
using oxe_red_lists::kMaxBlockLength;

// The lists point into the arrays of the same record, so it must not be copied or moved.
struct OXE_RED_STRU {
  RedEntry history[OXE_RED_HISTORY_SIZE];
  EntryList historyFree;
  EntryList historyUsed;
  RedEntry reorder[OXE_RED_REORDER_SIZE];
  EntryList reorderFree;
  EntryList reorderList;
  uint32_t maxOccupancy;
  // Ring of the last released sequence numbers. -1 marks an empty place, which no 16-bit number
  // equals, so 0 remains a valid entry.
  int32_t released[OXE_RED_RELEASED_KEPT];
  uint32_t releasedNext;
  uint32_t duration;
  // Largest block count in the running period; OXE_Red_Release moves it to depthPrevSecond, from
  // which the hold is computed.
  uint32_t depthThisSecond;
  uint32_t depthPrevSecond;
  uint32_t periodStart;
  bool periodStarted;
  bool noRedYet;
  uint8_t redPt;
  uint32_t mode;
  uint32_t depth;
  uint32_t maxDepth;
  uint8_t scratch[OXE_PACKET_DATA_SIZE];
};

namespace {

// Relinks every entry as free whatever the lists held, so waiting frames are dropped. Clearing the
// released numbers lets a restarted stream use them again. The history and the measured depth
// stay.
void ResetReorder(OXE_RED_STRU* r) {
  r->reorderFree = EntryList{nullptr, nullptr, 0};
  r->reorderList = EntryList{nullptr, nullptr, 0};
  for (RedEntry& e : r->reorder) r->reorderFree.PushTail(&e);
  for (int32_t& s : r->released) s = -1;
  r->releasedNext = 0;
}

// usExtLen counts 32-bit words without the extension's own four-byte header: two words make 12
// bytes.
uint32_t ExtensionBytes(const OXE_Packet* p) {
  return p->ucExtension != 0 ? 4u + 4u * p->usExtLen : 0u;
}

// Builds the RED form of `p` with `n` blocks (oldest first) into the scratch
// area: answers its length.
uint32_t BuildRed(OXE_RED_STRU* r, const OXE_Packet* p, RedEntry* const* blocks, uint32_t n) {
  // Built apart from the packet, because `p` is still read up to the last copy below.
  uint8_t* out = r->scratch;
  const uint32_t fixed = OXE_RTP_HEADER_SIZE + 4u * p->ucCsrcCount;
  NetATE_mmcpy(out, OXE_PACKET_DATA_SIZE, p->aucData, static_cast<int32_t>(fixed));
  // The marker bit stays; the packet's own payload type moves to the single byte after the block
  // headers.
  out[1] = static_cast<uint8_t>((out[1] & 0x80) | (r->redPt & 0x7F));
  uint32_t at = fixed;
  if (p->ucExtension != 0) {
    uint8_t levels[OXE_RED_HISTORY_SIZE + 1];
    uint8_t forced = p->ucLevelOff != 0 ? 1 : 0;
    for (uint32_t i = 0; i < n; ++i) {
      levels[i] = blocks[i]->level;
      forced |= blocks[i]->forced;
    }
    // The area carries one level per block, in block order, and the packet's own level last.
    levels[n] = p->ucAudioLevel;
    uint8_t area[OXE_RTP_EXT_AREA_MAX];
    const uint32_t areaLen =
        OXE_Rtp_WriteExtensionArea(p, p->usSeqNum, levels, n + 1, forced, area);
    NetATE_Write16(out + at, OXE_RTP_EXT_PROFILE);
    NetATE_Write16(out + at + 2, areaLen / 4);
    NetATE_mmcpy(out + at + 4, static_cast<int32_t>(OXE_PACKET_DATA_SIZE - at - 4), area,
                 static_cast<int32_t>(areaLen));
    at += 4 + areaLen;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const RedEntry* e = blocks[i];
    const uint32_t offset = p->uiTimeStamp - e->ts;
    const uint32_t length = e->length - e->headerLength;
    // Top bit for "another header follows", then 7 bits of type, 14 of offset and 10 of length.
    // Type 111, offset 960 and length 100 give 0xEF0F0064. ChooseBlocks keeps offset and length
    // within their fields; a larger value would spill into its neighbour.
    NetATE_Write32(out + at, 0x80000000u | static_cast<uint32_t>(e->payloadType & 0x7F) << 24 |
                                 offset << 10 | length);
    at += 4;
  }
  out[at++] = p->ucPayloadType & 0x7F;
  for (uint32_t i = 0; i < n; ++i) {
    const RedEntry* e = blocks[i];
    const uint32_t length = e->length - e->headerLength;
    NetATE_mmcpy(out + at, static_cast<int32_t>(OXE_PACKET_DATA_SIZE - at),
                 e->data + e->headerLength, static_cast<int32_t>(length));
    at += length;
  }
  // On 0 OXE_Red_Encode leaves the packet in its plain form.
  if (at + p->uiPayloadLen > OXE_PACKET_DATA_SIZE) return 0;
  NetATE_mmcpy(out + at, static_cast<int32_t>(OXE_PACKET_DATA_SIZE - at), p->pucPayload,
               static_cast<int32_t>(p->uiPayloadLen));
  return at + p->uiPayloadLen;
}

// Chooses the blocks for depth `depth`: the most recent packets, oldest first,
// leaving out those too far back in time and lowering the depth when the
// packet would grow too large. Answers the count.
uint32_t ChooseBlocks(OXE_RED_STRU* r, const OXE_Packet* p, uint32_t depth, RedEntry** blocks) {
  const uint32_t base = OXE_RTP_HEADER_SIZE + 4u * p->ucCsrcCount + ExtensionBytes(p);
  for (;;) {
    // However large the set depth, d stays within the ten history entries, which is the room that
    // `blocks` in the caller and `levels` in BuildRed offer.
    const uint32_t d = depth < r->historyUsed.count ? depth : r->historyUsed.count;
    RedEntry* first = r->historyUsed.tail;
    for (uint32_t i = 1; i < d && first != nullptr; ++i) first = first->prev;
    uint32_t placed = 0;
    uint32_t size = base;
    bool restart = false;
    for (RedEntry* e = first; e != nullptr && d > 0;) {
      RedEntry* next = e->next;
      const uint32_t length = e->length - e->headerLength;
      // Starting again with the count placed so far drops the oldest frames, not the newest. With
      // a 12-byte base, depth 3 and blocks of 400 bytes, the third would reach 820 + 400, over
      // 1187; the second pass then takes the two most recent. Depth falls on every restart, so the
      // loop ends.
      if (size + length > OXE_RED_MAX_PACKET - 4u * depth) {
        depth = placed;
        restart = true;
        break;
      }
      // The offset field ends at 16383. The subtraction is unsigned, so an entry with a later
      // timestamp than the packet wraps to a huge value and is discarded too.
      if (p->uiTimeStamp - e->ts >= OXE_RED_MAX_OFFSET) {
        r->historyUsed.Remove(e);
        r->historyFree.PushTail(e);
      } else if (length <= kMaxBlockLength) {
        blocks[placed++] = e;
        size += 4 + length;
      }
      e = next;
    }
    if (!restart) return placed;
  }
}

void StoreInHistory(OXE_RED_STRU* r, const OXE_Packet* p) {
  // A packet larger than an entry isn't kept, so later packets carry no copy of it.
  if (p->uiDataLen > OXE_RED_ENTRY_BYTES || p->pucPayload == nullptr) return;
  // A full history gives up its oldest entry for reuse.
  RedEntry* e = r->historyUsed.count >= OXE_RED_HISTORY_SIZE ? r->historyUsed.PopHead()
                                                             : r->historyFree.PopHead();
  if (e == nullptr) return;
  NetATE_mmcpy(e->data, OXE_RED_ENTRY_BYTES, p->aucData, static_cast<int32_t>(p->uiDataLen));
  e->length = p->uiDataLen;
  e->fixedLength = OXE_RTP_HEADER_SIZE + 4u * p->ucCsrcCount;
  e->headerLength = p->uiDataLen - p->uiPayloadLen;
  e->payloadType = p->ucPayloadType;
  e->seq = p->usSeqNum;
  e->ts = p->uiTimeStamp;
  e->level = p->ucAudioLevel;
  e->forced = p->ucLevelOff != 0 ? 1 : 0;
  r->historyUsed.PushTail(e);
}

// Copies the scratch form over the packet and brings its parsed fields into line. The payload
// pointer is worked out afresh, since the added headers move the payload.
void Replace(OXE_RED_STRU* r, OXE_Packet* p, uint32_t length) {
  const uint32_t fixed = OXE_RTP_HEADER_SIZE + 4u * p->ucCsrcCount;
  NetATE_mmcpy(p->aucData, OXE_PACKET_DATA_SIZE, r->scratch, static_cast<int32_t>(length));
  // Read from the new bytes: the rebuilt area may differ in length from the one usExtLen still
  // describes.
  const uint32_t ext = p->ucExtension != 0 ? 4u + 4u * NetATE_Read16(p->aucData + fixed + 2) : 0u;
  if (p->ucExtension != 0) {
    p->usExtLen = NetATE_Read16(p->aucData + fixed + 2);
    p->pucExtData = p->aucData + fixed + 4;
  }
  p->uiDataLen = length;
  p->pucPayload = p->aucData + fixed + ext;
  p->uiPayloadLen = length - fixed - ext;
  p->ucPayloadType = r->redPt & 0x7F;
}

// Keeps a copy that arrives in a later packet from being played a second time, as far back as the
// last 33 releases.
bool RecentlyReleased(const OXE_RED_STRU* r, uint16_t seq) {
  for (int32_t s : r->released) {
    if (s == static_cast<int32_t>(seq)) return true;
  }
  return false;
}

// Files one frame by sequence number. It is dropped when it was released lately, is too long, is
// already waiting, or finds all 100 entries in use.
void Insert(OXE_RED_STRU* r, const uint8_t* bytes, uint32_t length, uint16_t seq, uint32_t backDate,
            uint32_t arrival) {
  if (RecentlyReleased(r, seq) || length > OXE_RED_ENTRY_BYTES) return;
  RedEntry* e = r->reorderFree.PopHead();
  if (e == nullptr) return;
  NetATE_mmcpy(e->data, OXE_RED_ENTRY_BYTES, bytes, static_cast<int32_t>(length));
  e->length = length;
  e->seq = seq;
  // A recovered frame is dated back to about when its own packet was due, so it doesn't wait a
  // full hold again. Two packets back at 60 ms means 120 ms already waited.
  e->holdStart = NetATE_GetTimeMs() - backDate * r->duration;
  e->arrival = arrival;
  for (RedEntry* it = r->reorderList.head; it != nullptr; it = it->next) {
    // The signed 16-bit difference keeps the order across the wrap: 2 against 65535 gives 3, so 2
    // is newer.
    const int16_t ahead = static_cast<int16_t>(seq - it->seq);
    if (ahead == 0) {
      r->reorderFree.PushTail(e);
      return;
    }
    if (ahead > 0) {
      r->reorderList.InsertBefore(it, e);
      if (r->reorderList.count > r->maxOccupancy) r->maxOccupancy = r->reorderList.count;
      return;
    }
  }
  // Older than everything waiting, or the list is empty.
  r->reorderList.PushTail(e);
  if (r->reorderList.count > r->maxOccupancy) r->maxOccupancy = r->reorderList.count;
}

}  // namespace

extern "C" {

int32_t OXE_Red_Create(OXE_RED_STRU** red) {
  if (red == nullptr) return OXE_RTP_ERR_ARG;
  *red = new (std::nothrow) OXE_RED_STRU();
  if (*red == nullptr) return OXE_RTP_ERR_MEMORY;
  OXE_RED_STRU* r = *red;
  // The record was value-initialised, so the lists start empty and mode and depth are 0.
  for (RedEntry& e : r->history) r->historyFree.PushTail(&e);
  ResetReorder(r);
  r->duration = 60;
  r->noRedYet = true;
  r->redPt = OXE_RED_DEFAULT_PT;
  return OXE_RTP_OK;
}

void OXE_Red_Destroy(OXE_RED_STRU* red) { delete red; }

int32_t OXE_Red_Encode(OXE_RED_STRU* r, OXE_Packet* p, uint32_t* length) {
  if (r == nullptr || p == nullptr || p->pucPayload == nullptr) return OXE_NETATE_ERR_PARSE;
  if (length != nullptr) *length = p->uiDataLen;
  if (r->mode == 0 && r->depth == 0) return OXE_NETATE_OK;
  uint32_t built = 0;
  // Copies begin once ten packets are stored; until then mode 1 sends a RED form without blocks
  // and mode 0 the plain packet. ChooseBlocks can discard stale entries, which starts this wait
  // again.
  if (r->historyUsed.count < OXE_RED_HISTORY_SIZE || r->depth == 0) {
    if (r->mode == 1) built = BuildRed(r, p, nullptr, 0);
  } else {
    RedEntry* blocks[OXE_RED_HISTORY_SIZE];
    const uint32_t n = ChooseBlocks(r, p, r->depth, blocks);
    built = BuildRed(r, p, blocks, n);
  }
  // Stored after the blocks are chosen, so a packet never carries itself, and before Replace, so
  // the history holds the plain frame and not the RED form.
  StoreInHistory(r, p);
  if (built > 0) Replace(r, p, built);
  if (length != nullptr) *length = p->uiDataLen;
  return OXE_NETATE_OK;
}

int32_t OXE_Red_Decode(OXE_RED_STRU* r, const OXE_Packet* p, uint32_t length, uint32_t arrival) {
  if (r == nullptr || p == nullptr || length > OXE_PACKET_DATA_SIZE || p->pucPayload == nullptr ||
      p->pucPayload < p->aucData) {
    return OXE_NETATE_ERR_PARSE;
  }
  const uint32_t headerLength = static_cast<uint32_t>(p->pucPayload - p->aucData);
  if (headerLength > length || p->uiPayloadLen > length - headerLength) return OXE_NETATE_ERR_PARSE;
  // A plain packet is one frame and goes in whole, so both kinds share one release order.
  if (p->ucPayloadType != (r->redPt & 0x7F)) {
    Insert(r, p->aucData, length, p->usSeqNum, 0, arrival);
    return OXE_NETATE_OK;
  }
  const uint8_t* payload = p->pucPayload;
  const uint32_t payloadLength = p->uiPayloadLen;
  uint32_t n = 0;
  uint32_t sum = 0;
  uint32_t at = 0;
  // This pass only measures the block headers, so that an inconsistent packet is refused before
  // any frame is inserted.
  while (at < payloadLength && (payload[at] & 0x80) != 0) {
    if (at + 4 > payloadLength) return OXE_NETATE_ERR_PARSE;
    sum += NetATE_Read32(payload + at) & 0x3FFu;
    at += 4;
    ++n;
  }
  // At least one byte must remain for the primary frame. Two blocks of 100 and 80 bytes need 180 +
  // 8 + 1, so a payload of 189 is refused and 190 accepted.
  if (sum + 4u * n + 1u >= payloadLength) return OXE_NETATE_ERR_PARSE;
  uint8_t* out = r->scratch;
  NetATE_mmcpy(out, OXE_PACKET_DATA_SIZE, p->aucData, static_cast<int32_t>(headerLength));
  out[0] &= static_cast<uint8_t>(~0x20);  // rebuilt frames carry no padding
  uint32_t dataAt = 4u * n + 1u;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t word = NetATE_Read32(payload + 4 * i);
    const uint32_t blockLength = word & 0x3FFu;
    // Blocks carry no sequence number; position stands for it. With n = 2 and packet 50, the
    // blocks become 48 and 49.
    const uint32_t back = n - i;
    out[1] = static_cast<uint8_t>((p->aucData[1] & 0x80) | ((word >> 24) & 0x7F));
    NetATE_Write16(out + 2, static_cast<uint16_t>(p->usSeqNum - back));
    NetATE_Write32(out + 4, p->uiTimeStamp - ((word >> 10) & 0x3FFFu));
    if (headerLength + blockLength <= OXE_PACKET_DATA_SIZE) {
      NetATE_mmcpy(out + headerLength, static_cast<int32_t>(OXE_PACKET_DATA_SIZE - headerLength),
                   payload + dataAt, static_cast<int32_t>(blockLength));
      Insert(r, out, headerLength + blockLength, static_cast<uint16_t>(p->usSeqNum - back), back,
             arrival);
    }
    dataAt += blockLength;
  }
  out[1] = static_cast<uint8_t>((p->aucData[1] & 0x80) | (payload[4 * n] & 0x7F));
  NetATE_Write16(out + 2, p->usSeqNum);
  NetATE_Write32(out + 4, p->uiTimeStamp);
  const uint32_t primaryLength = payloadLength - dataAt;
  if (headerLength + primaryLength <= OXE_PACKET_DATA_SIZE) {
    NetATE_mmcpy(out + headerLength, static_cast<int32_t>(OXE_PACKET_DATA_SIZE - headerLength),
                 payload + dataAt, static_cast<int32_t>(primaryLength));
    Insert(r, out, headerLength + primaryLength, p->usSeqNum, 0, arrival);
  }
  if (n > r->depthThisSecond) r->depthThisSecond = n;
  // The first RED packet sets the depth at once; otherwise the hold would be 0 until the first
  // period ended.
  if (r->noRedYet) {
    r->noRedYet = false;
    r->depthPrevSecond = n;
  }
  return OXE_NETATE_OK;
}

void OXE_Red_Release(OXE_RED_STRU* r, OXE_Packet* out, uint32_t* length, uint32_t* ready) {
  if (ready != nullptr) *ready = 0;
  if (r == nullptr || out == nullptr || length == nullptr || ready == nullptr) return;
  const uint32_t now = NetATE_GetTimeMs();
  if (!r->periodStarted) {
    r->periodStarted = true;
    r->periodStart = now;
  } else if (now - r->periodStart >= 1001) {
    r->periodStart = now;
    r->depthPrevSecond = r->depthThisSecond;
    r->depthThisSecond = 0;
  }
  RedEntry* oldest = r->reorderList.tail;
  if (oldest == nullptr) return;
  const uint32_t depth = r->depthPrevSecond;
  uint32_t hold = depth * r->duration;
  // Depth 4 at 60 ms would be 240 ms and is cut to 200.
  if (hold > OXE_RED_MAX_HOLD_MS) hold = OXE_RED_MAX_HOLD_MS;
  const uint32_t ahead = static_cast<uint16_t>(r->reorderList.head->seq - oldest->seq);
  // The wait is for frames missing before the oldest one, which a later
  // packet's redundancy may still bring. The frame right after the last one
  // released has nothing missing before it: holding it would only add the
  // hold to every packet's delay.
  const int32_t lastReleased =
      r->released[(r->releasedNext + OXE_RED_RELEASED_KEPT - 1) % OXE_RED_RELEASED_KEPT];
  // The cast lets 0 follow 65535. After a reset the last entry is -1, so the first frame goes
  // through the hold test.
  const bool nextInSequence =
      lastReleased >= 0 && oldest->seq == static_cast<uint16_t>(lastReleased + 1);
  // Once the newest frame is more than `depth` ahead, packets still to come can't reach back
  // before the oldest. At depth 2, missing frame 9 could come with 10 or 11, so there is no use
  // waiting when 13 is here.
  if (!nextInSequence && now - oldest->holdStart < hold && ahead <= depth) return;
  r->reorderList.Remove(oldest);
  // Recorded for both the duplicate test in Insert and the in-sequence test above.
  r->released[r->releasedNext] = oldest->seq;
  r->releasedNext = (r->releasedNext + 1) % OXE_RED_RELEASED_KEPT;
  NetATE_mmcpy(out->aucData, OXE_PACKET_DATA_SIZE, oldest->data,
               static_cast<int32_t>(oldest->length));
  out->uiDataLen = oldest->length;
  OXE_Rtp_ParseHeader(out);
  out->usSeqNum = oldest->seq;
  out->uiRecvTime = oldest->arrival;
  *length = oldest->length;
  *ready = 1;
  // Given back last, after its bytes and length have been read.
  r->reorderFree.PushTail(oldest);
}

void OXE_Red_Reset(OXE_RED_STRU* red) {
  if (red != nullptr) ResetReorder(red);
}

void OXE_Red_SetDepth(OXE_RED_STRU* red, uint32_t depth) {
  if (red == nullptr) return;
  red->depth = depth;
  if (depth > red->maxDepth) red->maxDepth = depth;
}

void OXE_Red_SetPayloadType(OXE_RED_STRU* red, uint8_t payloadType) {
  if (red != nullptr) red->redPt = payloadType & 0x7F;
}

// Mode 0 doesn't stop redundancy by itself; the depth must be 0 as well.
void OXE_Red_SetMode(OXE_RED_STRU* red, uint32_t mode) {
  if (red != nullptr) red->mode = mode;
}

// Used for the hold in OXE_Red_Release and for back-dating in Insert, so a change also affects
// frames already waiting.
void OXE_Red_SetPacketDuration(OXE_RED_STRU* red, uint32_t ms) {
  if (red != nullptr) red->duration = ms;
}

uint32_t OXE_Red_GetDepth(const OXE_RED_STRU* red) { return red != nullptr ? red->depth : 0; }

uint32_t OXE_Red_GetMaxDepth(const OXE_RED_STRU* red) { return red != nullptr ? red->maxDepth : 0; }

// The depth of the last full period, the same value the hold is based on.
uint32_t OXE_Red_GetRecvDepth(const OXE_RED_STRU* red) {
  return red != nullptr ? red->depthPrevSecond : 0;
}

uint32_t OXE_Red_GetOccupancy(const OXE_RED_STRU* red) {
  return red != nullptr ? red->reorderList.count : 0;
}

uint32_t OXE_Red_GetMaxOccupancy(OXE_RED_STRU* red) {
  if (red == nullptr) return 0;
  const uint32_t value = red->maxOccupancy;
  // Starts again from 0, so the next reading covers the inserts after this one.
  red->maxOccupancy = 0;
  return value;
}

}  // extern "C"
