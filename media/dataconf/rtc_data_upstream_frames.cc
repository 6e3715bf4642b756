#include "media/dataconf/rtc_data_upstream_frames.h"

#include <cstdlib>
#include <string>

#include "media/common/media_utils.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_data_aux_trox_upstream.h"
#include "support/securec/securec.h"

namespace {

// "[" + text + "]" + terminator.
constexpr size_t kFirstFrameBracketsAndEnd = 3;

}  // namespace

void PushEncodedFrame(CRTCMutex* upStreamLock, CRTCDataConfTroxUpStream* const* glue,
                      const EncodedDataCallbackRecord& record) {
  const Lumora::LmrFrameInfo frame = LmrFrameOfEncoded(record, false);
  CRTCAutoLock hold(upStreamLock);
  if (*glue != nullptr) {
    (*glue)->InputFrame(frame);
  }
}

bool ReportFirstEncodedFrameEvent(int32_t eventId, uint32_t streamId) {
  std::string text = "\"-\"";
  Media_StrAppendInt(text, streamId);
  const size_t size = text.size() + kFirstFrameBracketsAndEnd;
  // The block goes with the event; the application frees it.
  char* block = static_cast<char*>(calloc(1, size));
  if (block == nullptr) {
    MEDIA_LOG(kLogError, "new failed");
    return false;
  }
  const int written = snprintf_s(block, size, size - 1, "[%s]", text.c_str());
  if (written < 0) {
    MEDIA_LOG(kLogError, "snprintf_s error: %d", written);
  }
  CRTCAuxManager::GetInstance()->NotifyAuxEvent(kAuxSubEventTrack, eventId, 0, block,
                                                static_cast<int32_t>(size));
  return true;
}

bool BuildTmmbnAnswer(const RtcpTmmbrItem& entry, uint8_t* packet, uint32_t room, uint32_t* length) {
  RtcpTmmbrItem item;
  const int32_t ret = memset_s(&item, sizeof(item), 0, sizeof(item));
  if (ret != EOK) {
    MEDIA_LOG(kLogError, "STATIC_ASSERT_MEMZERO failed! ret:%d", ret);
    return false;
  }
  item = entry;
  *length = 0;
  if (room < kRtcpTmmbrPacketMaxLen || OXE_BuildTMMBNPacket(0, &item, 1, packet, length) != 0) {
    MEDIA_LOG(kLogError, "build tmmbn failed");
    return false;
  }
  return true;
}
