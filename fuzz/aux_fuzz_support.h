// What the aux-side receive fuzz targets share: a stand-in decoder channel
// that reads every frame it is handed (so a frame shorter than it claims
// is caught), and the application's event callback that takes every event
// block, with the track copy of a common-track event, as the application
// does.
#ifndef FUZZ_AUX_FUZZ_SUPPORT_H
#define FUZZ_AUX_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdlib>

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "video_engine/engine/oxe_video_records.h"

namespace aux_fuzz {

inline int32_t ReadFrame(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME* frame) {
  if (frame != nullptr && frame->pcData != nullptr && frame->uiLength > 0) {
    volatile uint8_t last = frame->pcData[frame->uiLength - 1];
    (void)last;
  }
  return 0;
}

inline void FreeEventBlock(uintptr_t, const MEDIA_EVENT* event) {
  if (event == nullptr || event->eventId != MEDIA_EVENT_AUX_NOTIFY || event->data == nullptr) return;
  const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
  if (info->auxEventType == static_cast<uint32_t>(kAuxSubCommonTrack) && info->payload != nullptr &&
      info->payloadLength >= sizeof(AuxCommonTrack)) {
    free(static_cast<AuxCommonTrack*>(info->payload)->data);
  }
  free(info->payload);
}

}  // namespace aux_fuzz

#endif  // FUZZ_AUX_FUZZ_SUPPORT_H
