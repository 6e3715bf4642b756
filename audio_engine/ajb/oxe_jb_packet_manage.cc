#include "audio_engine/ajb/oxe_jb_packet_manage.h"

#include <stdint.h>
#include <string.h>

#include "audio_engine/utility/oxe_log.h"

namespace {

// The longest audio an RTP packet of the call's codecs carries (an Opus
// packet holds at most 120 ms).
constexpr int32_t kLongestPacketMs = 120;

void Unlink(OXE_JB_PacketStore* store, OXE_Packet* packet) {
  if (packet->pstPrev != nullptr) {
    packet->pstPrev->pstNext = packet->pstNext;
  } else {
    store->pstHead = packet->pstNext;
  }
  if (packet->pstNext != nullptr) {
    packet->pstNext->pstPrev = packet->pstPrev;
  } else {
    store->pstTail = packet->pstPrev;
  }
  packet->pstNext = nullptr;
  packet->pstPrev = nullptr;
  store->iPacketNum--;
}

void Release(OXE_Packet* packet) {
  packet->pstNext = nullptr;
  packet->pstPrev = nullptr;
  OXE_PacketPool_ReleasePack(packet);
}

// Releases the oldest packet, counted as dropped by the buffer.
void DropOldest(OXE_JB_PacketStore* store) {
  OXE_Packet* oldest = store->pstTail;
  Unlink(store, oldest);
  Release(oldest);
  store->uiJBLostNum++;
}

int32_t AddSaturating(int32_t count, int32_t change) {
  const int64_t sum = static_cast<int64_t>(count) + change;
  if (sum > INT32_MAX) {
    return INT32_MAX;
  }
  return sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

// Moves both loss counters by `change`. A sender's sequence numbers can jump
// by up to half their range with every packet, so the counters saturate
// rather than wrap: the cumulative one is never restarted.
void CountLost(OXE_JB_PacketStore* store, int32_t change) {
  store->iLostNum = AddSaturating(store->iLostNum, change);
  store->iTotalLostNum = AddSaturating(store->iTotalLostNum, change);
}

// Links `packet` just before `older` (towards the head); at the tail when
// `older` is null.
void LinkBefore(OXE_JB_PacketStore* store, OXE_Packet* packet, OXE_Packet* older) {
  packet->pstNext = older;
  if (older != nullptr) {
    packet->pstPrev = older->pstPrev;
    older->pstPrev = packet;
  } else {
    packet->pstPrev = store->pstTail;
    store->pstTail = packet;
  }
  if (packet->pstPrev != nullptr) {
    packet->pstPrev->pstNext = packet;
  } else {
    store->pstHead = packet;
  }
  store->iPacketNum++;
}

// Drops the oldest packets while the stored span (newest minus oldest
// timestamp) exceeds `limit` samples. Returns 1 when `added` was among them;
// *count (when given) is the number dropped.
int32_t TrimToSpan(OXE_JB_PacketStore* store, const OXE_Packet* added, int32_t limit,
                   int32_t* count) {
  OXE_JB_Timing* timing = store->pstTiming;
  if (count != nullptr) *count = 0;
  if (store->pstTail == nullptr) {
    return 0;
  }
  const uint32_t oldestBefore = store->pstTail->uiTimeStamp;
  int32_t removedAdded = 0;
  int32_t removed = 0;
  while (store->pstTail != nullptr && store->pstTail != store->pstHead &&
         OXE_JB_TimestampDif(store->pstHead->uiTimeStamp, store->pstTail->uiTimeStamp) > limit) {
    removedAdded |= store->pstTail == added ? 1 : 0;
    DropOldest(store);
    ++removed;
  }
  if (removed > 0 && store->pstTail != nullptr) {
    if (store->iPlayingFlag != 0) {
      timing->uiPlayoutTs += static_cast<uint32_t>(
          OXE_JB_TimestampDif(store->pstTail->uiTimeStamp, oldestBefore));
    } else {
      timing->uiPlayoutTs = store->pstTail->uiTimeStamp;
    }
  }
  if (count != nullptr) *count = removed;
  return removedAdded;
}

int32_t TrimToMaxDelay(OXE_JB_PacketStore* store, const OXE_Packet* added) {
  return TrimToSpan(store, added,
                    OXE_JB_MsToSamples(store->iMaxDelay, store->pstTiming->uiSampleRate), nullptr);
}

void TakeOldest(OXE_JB_PacketStore* store, OXE_Packet** out) {
  OXE_Packet* oldest = store->pstTail;
  Unlink(store, oldest);
  store->iPlayingFlag = 1;
  store->iForceFlag = 0;
  if (oldest->ucPayloadType != OXE_JB_PT_COMFORT_NOISE) {
    store->iLastPayloadType = oldest->ucPayloadType;
  }
  store->usSnNewlyUsed = oldest->usSeqNum;
  *out = oldest;
}

}  // namespace

void OXE_JB_PM_Clear(OXE_JB_PacketStore* store) {
  if (store == nullptr) {
    return;
  }
  if (store->pstHead != nullptr || store->uiJBLostNum != 0 || store->iTotalLostNum != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "Tip: OXE_JB_PM jb lost %d,net lost = %d",
            static_cast<int32_t>(store->uiJBLostNum), store->iTotalLostNum);
  }
  while (store->pstTail != nullptr) {
    OXE_Packet* oldest = store->pstTail;
    Unlink(store, oldest);
    Release(oldest);
  }
  store->iPacketNum = 0;
}

int32_t OXE_JB_PM_Init(OXE_JB_PacketStore* store, OXE_JB_Timing* timing, int32_t maxDelay) {
  if (store == nullptr || timing == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  while (store->pstTail != nullptr) {
    OXE_Packet* oldest = store->pstTail;
    Unlink(store, oldest);
    Release(oldest);
  }
  memset(store, 0, sizeof(*store));
  store->pstTiming = timing;
  store->iMaxDelay = maxDelay;
  store->iFirstPacketFlag = 1;
  store->iLastPayloadType = -1;
  return OXE_JB_OK;
}

int32_t OXE_JB_PM_StorePacket(OXE_JB_PacketStore* store, int32_t staticMode, OXE_Packet* packet) {
  if (packet == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  if (store == nullptr || store->pstTiming == nullptr) {
    Release(packet);
    return OXE_JB_ERR_NULL;
  }
  OXE_JB_Timing* timing = store->pstTiming;
  packet->pstNext = nullptr;
  packet->pstPrev = nullptr;

  if (store->iFirstPacketFlag != 0) {
    timing->uiPlayoutTs = packet->uiTimeStamp;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". OXE_JB_PM_StorePacket, store first packet %u, sn=%u, ssrc=%u, timestamp=%u",
            packet->uiTimeStamp, packet->usSeqNum, packet->uiSsrc, packet->uiTimeStamp);
    store->iFirstPacketFlag = 0;
  }

  const int32_t ahead = OXE_JB_TimestampDif(packet->uiTimeStamp, timing->uiPlayoutTs);
  if (staticMode != 0 && store->iPlayingFlag != 0) {
    if (ahead < timing->iSamplesPerPacket) {
      store->iTooLateNum++;
      store->uiTooLateTotal++;
      store->uiJBLostNum++;
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
              ". OXE_JB_PM_StorePacket, JB_STATIC  Packet too late to lost (pstJBPacketManage, "
              "TotalLostNum = %10d)",
              static_cast<int32_t>(store->uiJBLostNum));
      Release(packet);
      return OXE_JB_ERR_FAIL;
    }
  } else if (ahead < 0) {
    store->iTooLateNum++;
    store->uiTooLateTotal++;
    store->uiJBLostNum++;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". OXE_JB_PM_StorePacket, Packet too late to lost (usSnNewlyUsed = %d, packetNum %d "
            "TotalLostNum = %d, seqNum=%d, currTimestamp=%u, newlyUsedTimestamp=%u)",
            store->usSnNewlyUsed, store->iPacketNum, static_cast<int32_t>(store->uiJBLostNum),
            packet->usSeqNum, packet->uiTimeStamp, timing->uiPlayoutTs);
    Release(packet);
    return OXE_JB_ERR_TOO_LATE;
  }

  // Nothing has been taken before the playing flag is set, so there is no
  // last sequence number to repeat yet.
  if (store->iPlayingFlag != 0 && packet->usSeqNum == store->usSnNewlyUsed) {
    store->uiDuplicateNum++;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". OXE_JB_PM_StorePacket, SN Repeat Packet (pstJBPacketManage, SN = %5d)",
            packet->usSeqNum);
    Release(packet);
    return OXE_JB_ERR_FAIL;
  }

  OXE_Packet* stop = store->pstHead;
  while (stop != nullptr && OXE_JB_TimestampLater(stop->uiTimeStamp, packet->uiTimeStamp) != 0) {
    stop = stop->pstNext;
  }
  if (stop != nullptr && stop->uiTimeStamp == packet->uiTimeStamp) {
    store->uiDuplicateNum++;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". OXE_JB_PM_StorePacket, TS Repeat Packet (pstJBPacketManage, TS = %10u)",
            packet->uiTimeStamp);
    Release(packet);
    return OXE_JB_ERR_FAIL;
  }

  int32_t trimmedAdded = 0;
  if (store->pstHead == nullptr) {
    LinkBefore(store, packet, nullptr);
    if (store->iPlayingFlag != 0) {
      const int32_t gap = OXE_JB_SeqDif(packet->usSeqNum, store->usSnNewlyUsed);
      CountLost(store, gap - 1);
      if (gap > 1) {
        OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
                ". OXE_JB_PM_StorePacket, SN Lost Packet (CurrentSN = %u, lastSN = %u)",
                packet->usSeqNum, store->usSnNewlyUsed);
      }
    }
  } else if (stop == store->pstHead) {
    const int32_t gap = OXE_JB_SeqDif(packet->usSeqNum, store->pstHead->usSeqNum);
    CountLost(store, gap - 1);
    LinkBefore(store, packet, stop);
    trimmedAdded = TrimToMaxDelay(store, packet);
  } else if (stop == nullptr) {
    CountLost(store, -1);
    LinkBefore(store, packet, nullptr);
    trimmedAdded = TrimToMaxDelay(store, packet);
  } else {
    CountLost(store, -1);
    LinkBefore(store, packet, stop);
  }

  store->iRecvNum++;
  store->uiTotalRecvNum++;
  if (trimmedAdded != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". OXE_JB_PM_StorePacket, Current Packet Removed, (pstJBPacketManage))");
    return OXE_JB_ERR_FAIL;
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
          ". OXE_JB_PM_StorePacket, (pstJBPacketManage, PacketNumber = %3d, ReceivedNum = %10d, "
          "LostNum = %10d, JBLostNum = %10d, DataLenBlocked = %4d)",
          store->iPacketNum, static_cast<int32_t>(store->uiTotalRecvNum), store->iTotalLostNum,
          static_cast<int32_t>(store->uiJBLostNum), store->iDataLenBlocked);
  return OXE_JB_OK;
}

namespace {

// Releases the oldest packets while `more` says so, never the newest, and
// keeps the playout where it stood against the oldest packet kept.
template <typename More>
int32_t ReleaseOldestWhile(OXE_JB_PacketStore* store, More more) {
  if (store->pstTail == nullptr) {
    return 0;
  }
  const uint32_t oldestBefore = store->pstTail->uiTimeStamp;
  int32_t removed = 0;
  while (store->pstTail != store->pstHead && more(removed)) {
    DropOldest(store);
    ++removed;
  }
  if (removed > 0) {
    OXE_JB_Timing* timing = store->pstTiming;
    if (store->iPlayingFlag != 0) {
      timing->uiPlayoutTs += static_cast<uint32_t>(
          OXE_JB_TimestampDif(store->pstTail->uiTimeStamp, oldestBefore));
    } else {
      timing->uiPlayoutTs = store->pstTail->uiTimeStamp;
    }
  }
  return removed;
}

}  // namespace

int32_t OXE_JB_PM_TrimToDepth(OXE_JB_PacketStore* store, int32_t depthMs, int32_t packetMs) {
  if (store == nullptr || store->pstTiming == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  const int64_t perPacket = packetMs > 0 ? packetMs : 1;
  return ReleaseOldestWhile(store,
                            [&](int32_t) { return perPacket * store->iPacketNum > depthMs; });
}

int32_t OXE_JB_PM_ReleaseOldest(OXE_JB_PacketStore* store, int32_t count) {
  if (store == nullptr || store->pstTiming == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  return ReleaseOldestWhile(store, [count](int32_t removed) { return removed < count; });
}

int32_t OXE_JB_PM_ReleaseAudio(OXE_JB_PacketStore* store, int64_t samples, int32_t keep,
                               int64_t* released) {
  if (released != nullptr) *released = 0;
  if (store == nullptr || store->pstTiming == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  int64_t left = samples;
  const int32_t count = ReleaseOldestWhile(store, [&](int32_t) {
    const OXE_Packet* oldest = store->pstTail;
    const OXE_Packet* next = oldest->pstPrev;
    if (store->iPacketNum <= keep || next == nullptr) {
      return false;
    }
    // A packet is as long as the timestamps step to the next one, a step
    // over missing sequence numbers shared among them.
    const int32_t packets = OXE_JB_SeqDif(next->usSeqNum, oldest->usSeqNum);
    const int64_t length =
        static_cast<int64_t>(OXE_JB_TimestampDif(next->uiTimeStamp, oldest->uiTimeStamp)) /
        (packets > 1 ? packets : 1);
    if (length <= 0 || length > left) {
      return false;
    }
    left -= length;
    return true;
  });
  if (released != nullptr) *released = samples - left;
  return count;
}

int32_t OXE_JB_PM_ShedPause(OXE_JB_PacketStore* store, int32_t depthMs) {
  if (store == nullptr || store->pstTiming == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  OXE_JB_Timing* timing = store->pstTiming;
  if (store->iPlayingFlag == 0 || store->pstHead == nullptr) {
    return -1;
  }
  const int32_t packet = timing->iSamplesPerPacket;
  // A step no packet can be as long as: the stream's packets may be longer
  // than the last one decoded (a sender that changes its packet length),
  // up to the longest an audio packet carries.
  const int32_t longest = OXE_JB_MsToSamples(kLongestPacketMs, timing->uiSampleRate);
  const int32_t pause = packet > longest ? packet : longest;
  OXE_Packet* after = nullptr;
  for (OXE_Packet* held = store->pstHead; held != nullptr && after == nullptr;
       held = held->pstNext) {
    const OXE_Packet* older = held->pstNext;
    const uint16_t olderSeq = older != nullptr ? older->usSeqNum : store->usSnNewlyUsed;
    const uint32_t olderTs = older != nullptr ? older->uiTimeStamp : timing->uiPlayoutTs;
    if (OXE_JB_SeqDif(held->usSeqNum, olderSeq) == 1 &&
        OXE_JB_TimestampDif(held->uiTimeStamp, olderTs) > pause) {
      after = held;
    }
  }
  if (after == nullptr) {
    return -1;
  }
  int32_t released = 0;
  for (; store->pstTail != after; ++released) {
    DropOldest(store);
  }
  // A packet is taken once it lies at most a packet ahead of the playout.
  const int64_t depth = OXE_JB_MsToSamples(depthMs, timing->uiSampleRate);
  // Timestamps from the sender may lie up to 2^31 from the playout: the
  // distances are taken wide before anything is subtracted from them.
  const int64_t keepsDepth =
      static_cast<int64_t>(OXE_JB_TimestampDif(store->pstHead->uiTimeStamp, timing->uiPlayoutTs)) -
      depth;
  const int64_t toAfter =
      static_cast<int64_t>(OXE_JB_TimestampDif(after->uiTimeStamp, timing->uiPlayoutTs)) - packet;
  const int64_t move = keepsDepth < toAfter ? keepsDepth : toAfter;
  if (move > 0) {
    timing->uiPlayoutTs += static_cast<uint32_t>(move);
    timing->iConcealAcc = 0;
  } else if (released == 0) {
    return -1;
  }
  return released;
}

int32_t OXE_JB_PM_SkipGap(OXE_JB_PacketStore* store, int32_t keepSamples, int32_t heldSamples) {
  if (store == nullptr || store->pstTiming == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  OXE_JB_Timing* timing = store->pstTiming;
  if (store->iPlayingFlag == 0 || timing->iPlayState != 1 || store->pstTail == nullptr) {
    return 0;
  }
  const int64_t packet = timing->iSamplesPerPacket;
  // Taken wide: a sender's timestamps may lie up to 2^31 from the playout.
  const int64_t gap =
      static_cast<int64_t>(OXE_JB_TimestampDif(store->pstTail->uiTimeStamp, timing->uiPlayoutTs)) -
      packet;
  if (gap <= 0) {
    return 0;
  }
  // Packets lost in talk are concealed: the concealment joins the talk on
  // either side of them, where a skip would jump from one to the other. A
  // pause of the sender (no packet missing) holds its silence, and a loss
  // longer than any packet fades to silence in its concealment.
  const int64_t longest = OXE_JB_MsToSamples(kLongestPacketMs, timing->uiSampleRate);
  if (OXE_JB_SeqDif(store->pstTail->usSeqNum, store->usSnNewlyUsed) > 1 && gap < longest) {
    return 0;
  }
  // The audio queued behind the oldest packet: the newest's start less the
  // oldest's.
  const int64_t held =
      OXE_JB_TimestampDif(store->pstHead->uiTimeStamp, store->pstTail->uiTimeStamp);
  const int64_t surplus = static_cast<int64_t>(heldSamples) + held + gap - keepSamples;
  const int64_t skip = surplus < gap ? surplus : gap;
  if (skip < packet || skip <= 0) {
    return 0;
  }
  timing->uiPlayoutTs += static_cast<uint32_t>(skip);
  timing->iConcealAcc = 0;
  return static_cast<int32_t>(skip > INT32_MAX ? INT32_MAX : skip);
}

int32_t OXE_JB_PM_GetPacket(OXE_JB_PacketStore* store, OXE_Packet** packet, int32_t initDepth,
                            uint32_t enJBMode, uint32_t now) {
  if (store == nullptr || packet == nullptr || store->pstTiming == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  *packet = nullptr;
  OXE_JB_Timing* timing = store->pstTiming;
  OXE_Packet* oldest = store->pstTail;
  if (oldest == nullptr) {
    timing->iPlayState = 0;
    return 1;
  }

  if (store->iPlayingFlag != 0 && store->iLastPayloadType >= 0 &&
      oldest->ucPayloadType != OXE_JB_PT_COMFORT_NOISE &&
      oldest->ucPayloadType != store->iLastPayloadType) {
    if (enJBMode == OXE_JB_MODE_ADAPTIVE ||
        static_cast<int32_t>(now - oldest->uiArrivalTime) >= initDepth) {
      store->iForceFlag = 1;
    }
  }

  const int32_t distance = OXE_JB_TimestampDif(oldest->uiTimeStamp, timing->uiPlayoutTs);
  if (timing->iPlayState == 1 && store->iForceFlag == 0) {
    if (distance > timing->iSamplesPerPacket) {
      return 1;
    }
  } else if (timing->iPlayState == 0) {
    timing->iPlayState = 1;
    const int32_t concealed = timing->iConcealAcc;
    const int64_t reach = static_cast<int64_t>(concealed) + timing->iSamplesPerPacket;
    timing->iConcealAcc = 0;
    if (distance > reach) {
      timing->uiPlayoutTs += static_cast<uint32_t>(concealed);
      return 1;
    }
    const int64_t blocked = static_cast<int64_t>(store->iDataLenBlocked) + (reach - distance);
    store->iDataLenBlocked = blocked > INT32_MAX ? INT32_MAX : static_cast<int32_t>(blocked);
  } else {
    timing->iPlayState = 1;
    timing->iConcealAcc = 0;
  }
  TakeOldest(store, packet);
  return 0;
}
