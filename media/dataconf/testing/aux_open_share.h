// Opens a remote share on one slot of an aux session the way the aux
// manager does on the conference's messages (aux half, then network half
// with one H.264 entry), for the fuzz targets and benchmarks that need a
// slot that takes packets. The decoder handle is whatever the caller's
// engine table accepts.
#ifndef MEDIA_DATACONF_TESTING_AUX_OPEN_SHARE_H
#define MEDIA_DATACONF_TESTING_AUX_OPEN_SHARE_H

#include <cstdint>

#include "media/dataconf/rtc_media_aux.h"

namespace aux_testing {

// 0, or the network half's open result.
inline int32_t OpenShareOnSlot(CMediaAux* session, uint32_t slotIndex, uint32_t ssrc, uint64_t userNo,
                               uint64_t decoder, uint32_t bandwidth) {
  CRTCAuxDownStream* slot = session->Slot(slotIndex);
  if (slot == nullptr) return -1;
  AuxDownStreamDesc desc{};
  desc.ssrc = ssrc;
  desc.userNo = userNo;
  desc.type = 1;
  desc.width = 1280;
  desc.height = 720;
  slot->OpenDownStreamAux(desc);
  AuxDownStreamParams params{};
  params.codecs[0].codecType = 1;
  params.codecs[0].payloadType = 106;
  params.codecNum = 1;
  params.currBandwidth = bandwidth;
  params.maxBandwidth = bandwidth * 2;
  params.decoder = decoder;
  params.userNo = userNo;
  params.upStreamSsrc = 0x11223344;
  slot->SetAuxSrtp(session->AuxSrtp());
  return slot->OpenDownStreamTrox(params);
}

}  // namespace aux_testing

#endif  // MEDIA_DATACONF_TESTING_AUX_OPEN_SHARE_H
