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

// The engine's frame type to the network library's: 0 key, 1 and 2 the
// two non-key kinds, anything else unknown.
uint32_t LmrFrameTypeOf(uint32_t frameType) {
  switch (frameType) {
    case 0:
      return Lumora::LMR_FRAME_KEY;
    case 1:
      return Lumora::LMR_FRAME_NON_KEY_1;
    case 2:
      return Lumora::LMR_FRAME_NON_KEY_2;
    default:
      return Lumora::LMR_FRAME_UNKNOWN;
  }
}

}  // namespace

Lumora::LmrFrameInfo LmrFrameOfEncoded(const EncodedDataCallbackRecord& record) {
  Lumora::LmrFrameInfo frame;
  frame.data = record.pData;
  frame.length = record.uiLength;
  frame.timestamp = record.uiRtpTimeStamp;
  frame.frameType = LmrFrameTypeOf(record.uiFrameType);
  frame.width = record.uiWidth;
  frame.height = record.uiHeight;
  frame.isLtrf = record.bIsLtrf;
  frame.markLtrf = record.bMarkLtrf;
  frame.useLtrf = record.bUseLtrf;
  return frame;
}

void PushEncodedFrame(CRTCMutex* upStreamLock, CRTCDataConfTroxUpStream* const* glue,
                      const EncodedDataCallbackRecord& record) {
  const Lumora::LmrFrameInfo frame = LmrFrameOfEncoded(record);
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
