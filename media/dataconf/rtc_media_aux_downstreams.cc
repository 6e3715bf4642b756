// CMediaAux: the two down-stream slots follow the list of remote shares the
// caller wants to see (MEDIA_AUX_UpdateDownStream). Runs on the queue
// thread; the user-number map changes only here, under its lock.
#include "media/common/media_log.h"
#include "media/dataconf/rtc_media_aux.h"

namespace {

// Equal to the slot count, so it can never be a real index (0 or 1), and the search loop in
// AddNewDownStream can use it as "still looking".
constexpr uint32_t kNoFreeSlot = 2;

// Both values must match. A user who shares again under a new SSRC is a different share: the old
// slot is closed and the new share is opened from scratch.
bool SlotServes(const CRTCAuxDownStream* slot, const AuxDownStreamDesc& desc) {
  return slot->Ssrc() == desc.ssrc && slot->UserNo() == desc.userNo;
}

}  // namespace

// Closing comes before opening because there are only two slots. If they serve A and B and the
// list names B and C, the first pass closes A, then the second updates B in place and puts C into
// the slot A left. In the other order C would find no free slot.
void CMediaAux::UpdateDownStreamsProc(const AuxDownStreamInfo& list) {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_AUX_MSG_ASYN_UPDATE_DOWN_STREAMS. count(%u),seq(%u)", list.streamNum,
            list.seq);
  // Only two descriptions exist in the record.
  const uint32_t count = list.streamNum < kMediaAuxSlots ? list.streamNum : kMediaAuxSlots;
  for (uint32_t i = 0; i < kMediaAuxSlots; ++i) {
    CRTCAuxDownStream* slot = m_slots[i];
    if (slot == nullptr) {
      continue;
    }
    MEDIA_LOG(kLogInfo, "current downstream, i: %d,  ssrc: %u, isStarted: %d, userNo: %llu", static_cast<int32_t>(i),
              slot->Ssrc(), slot->IsStarted() ? 1 : 0, static_cast<unsigned long long>(slot->UserNo()));
    if (slot->Ssrc() == 0) {
      continue;
    }
    bool listed = false;
    for (uint32_t d = 0; d < count; ++d) {
      listed = listed || SlotServes(slot, list.streams[d]);
    }
    if (!listed) {
      CloseDownStream(slot);
    }
  }
  for (uint32_t d = 0; d < count; ++d) {
    const AuxDownStreamDesc& desc = list.streams[d];
    MEDIA_LOG(kLogInfo, "update downstream, i: %d,  ssrc: %u, render: %u, userNo: %llu, ", static_cast<int32_t>(d),
              desc.ssrc, static_cast<uint32_t>(desc.render), static_cast<unsigned long long>(desc.userNo));
    CRTCAuxDownStream* found = nullptr;
    for (CRTCAuxDownStream* slot : m_slots) {
      if (found == nullptr && slot != nullptr && SlotServes(slot, desc)) {
        found = slot;
      }
    }
    if (found != nullptr && found->AuxOpened()) {
      MEDIA_LOG(kLogInfo, "no need recreate. update downstream. ssrc: %u", desc.ssrc);
      found->UpdateDownStream(desc);
    } else {
      AddNewDownStream(list, d);
    }
  }
  MEDIA_LOG(kLogInfo, "step out UpdateDownStreams");
}

// Takes the lowest slot with SSRC 0. With both slots in use the share is only logged and left out,
// and the caller is not told.
void CMediaAux::AddNewDownStream(const AuxDownStreamInfo& list, uint32_t index) {
  uint32_t free = kNoFreeSlot;
  for (uint32_t i = 0; i < kMediaAuxSlots && free == kNoFreeSlot; ++i) {
    if (m_slots[i] == nullptr || m_slots[i]->Ssrc() == 0) {
      free = i;
    }
  }
  if (free == kNoFreeSlot) {
    MEDIA_LOG(kLogError, "no down stream. streamIndex: %d", static_cast<int32_t>(kNoFreeSlot));
    return;
  }
  MEDIA_LOG(kLogInfo, "add new down stream. streamIndex: %d", static_cast<int32_t>(free));
  CRTCAuxDownStream* slot = m_slots[free];
  if (slot == nullptr || index >= kMediaAuxSlots) {
    return;
  }
  const AuxDownStreamDesc desc = list.streams[index];
  bool inserted = false;
  {
    // The lock covers the map change alone, so a lookup on another thread does not wait while the
    // slot opens.
    std::lock_guard<std::mutex> hold(m_userMapLock);
    inserted = m_userNoToSsrc.emplace(desc.userNo, desc.ssrc).second;  // an existing entry is kept
  }
  // Only an entry inserted by this call is taken back. One that was there before was not made for
  // this share and stays.
  if (slot->OpenDownStreamAux(desc) != 0 && inserted) {
    // The slot did not take the share: the map names only slots in use.
    ForgetUser(desc.userNo);
  }
}

void CMediaAux::CloseDownStream(CRTCAuxDownStream* slot) {
  if (slot == nullptr || slot->Ssrc() == 0) {
    return;
  }
  MEDIA_LOG(kLogInfo, "close down stream. ssrc: %u", slot->Ssrc());
  // The user leaves the map first, so other threads stop finding the SSRC by user number before
  // the slot starts to close.
  ForgetUser(slot->UserNo());
  slot->CloseDownStreamTrox();
  slot->CloseDownStreamAux(0);
}

void CMediaAux::ForgetUser(uint64_t userNo) {
  std::lock_guard<std::mutex> hold(m_userMapLock);
  m_userNoToSsrc.erase(userNo);
}
