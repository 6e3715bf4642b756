// The aux manager's conference message callback (ReceiveMsg): each message
// the conference raises becomes an action on the share control, the
// whiteboard manager or the monitor, and an event 1801 for the application.
//
// The message data is lent for the call and comes from the conference's
// components, so it is read as untrusted bytes: a message that carries less
// than the record its id promises is dropped with an error line, and every
// block handed to the application is a copy of its own (allocated with
// calloc; the application or NotifyAuxEvent frees it).
#include <cstdlib>
#include <cstring>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_monitor.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_wb_manager.h"
#include "support/securec/securec.h"

#define MSG_LOG(level, ...) MEDIA_LOG_FUNC("ReceiveMsg", (level), __VA_ARGS__)

namespace {

// One conference message as ReceiveMsg got it; without data its length is 0.
struct AuxConfMsg {
  uint32_t id;
  int32_t value1;
  uint64_t value2;
  const uint8_t* data;
  uint32_t length;

  // Value2 reaches the application as its low 32 bits.
  int32_t Value2Low() const { return static_cast<int32_t>(static_cast<uint32_t>(value2)); }
  template <typename T>
  T Word(size_t offset = 0) const {
    T value{};
    memcpy(&value, data + offset, sizeof(value));
    return value;
  }
};

// Where an event value comes from.
enum class MsgValueFrom : uint8_t { kZero, kValue1, kValue2 };

using MsgHandler = void (*)(CRTCAuxManager& manager, const AuxConfMsg& msg);

struct MsgRow {
  uint32_t id;
  const char* name;        // logged before the action, or null
  uint32_t minLength;      // data the handler reads; a shorter message is dropped
  bool nullData;           // a message without data still reaches the handler
  MsgHandler handler;      // null: the plain event below
  int32_t subCode;
  MsgValueFrom value1;
  MsgValueFrom value2;
};

int32_t PickMsgValue(const AuxConfMsg& msg, MsgValueFrom from) {
  switch (from) {
    case MsgValueFrom::kValue1:
      return msg.value1;
    case MsgValueFrom::kValue2:
      return msg.Value2Low();
    case MsgValueFrom::kZero:
      break;
  }
  return 0;
}

void* NewMsgBlock(size_t size) { return calloc(1, size == 0 ? 1 : size); }

void IgnoreMsg(CRTCAuxManager&, const AuxConfMsg&) {}

void OnScreenDataChanged(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  uint32_t* block = static_cast<uint32_t*>(NewMsgBlock(2 * sizeof(uint32_t)));
  if (block == nullptr) {
    MSG_LOG(kLogInfo, "new error");
    return;
  }
  block[0] = static_cast<uint32_t>(msg.value1);
  block[1] = static_cast<uint32_t>(msg.value2);
  manager.NotifyAuxEvent(kAuxSubScreenDataChanged, 0, 0, block, 2 * sizeof(uint32_t));
}

void OnOriginSize(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  if (msg.data == nullptr) {
    return;
  }
  void* block = NewMsgBlock(kAuxOriginSizeLen);
  if (block == nullptr) {
    MSG_LOG(kLogInfo, "new error");
    return;
  }
  // The size alone leaves the sharer 0; nothing beyond the message is read.
  memcpy(block, msg.data, msg.length < kAuxOriginSizeLen ? msg.length : kAuxOriginSizeLen);
  manager.NotifyAuxEvent(kAuxSubOriginSize, 0, 0, block, kAuxOriginSizeLen);
}

void OnScreenKeyFrame(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  void* block = NewMsgBlock(kAuxUserWordLen);
  if (block == nullptr) {
    MSG_LOG(kLogError, "userNo new failed!");
    return;
  }
  memcpy(block, msg.data, kAuxUserWordLen);
  // The block holds the one word, whatever length the message had: the
  // application reads no further than the length it is given.
  manager.NotifyAuxEvent(kAuxSubScreenKeyFrame, 0, 0, block, kAuxUserWordLen);
}

void OnShareState(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  if (msg.value2 == 2) {
    manager.NotifyAuxEvent(kAuxSubShareState, 0, 0, nullptr, 0);
  }
}

void OnStateReady(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  if (msg.value1 == 1 && msg.value2 == 0) {
    manager.NotifyAuxEvent(kAuxSubStateReady, 0, 0, nullptr, 0);
  }
}

void OnUserText(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  if (msg.data == nullptr || msg.length == 0) {
    return;
  }
  const size_t size = static_cast<size_t>(msg.length) + 1;
  char* block = static_cast<char*>(NewMsgBlock(size));
  if (block == nullptr) {
    MSG_LOG(kLogInfo, "new failed, size: %d", static_cast<int32_t>(size));
    return;
  }
  // At most the message's bytes: the text need not be terminated inside them.
  const errno_t ret = strncpy_s(block, size, reinterpret_cast<const char*>(msg.data), msg.length);
  if (ret != EOK) {
    MSG_LOG(kLogInfo, "strcpy_s error: %d", ret);
    free(block);
    return;
  }
  manager.NotifyAuxEvent(kAuxSubUserText, 0, 0, block, static_cast<int32_t>(msg.length));
}

void OnShareCodecType(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  MSG_LOG(kLogInfo, "COMPT_MSG_AS_ON_SHARE_CODEC_TYPE: %lu", static_cast<unsigned long>(msg.value2));
  manager.ConfigStatisticEncodeType(msg.value2);
  manager.NotifyAuxEvent(kAuxSubShareCodecType, 0, msg.Value2Low(), nullptr, 0);
}

void OnUpdateShareData(CRTCAuxManager& manager, const AuxConfMsg&) {
  manager.NotifyAuxEvent(kAuxSubUpdateShareData, 0, 0, nullptr, 0);
}

void OnRecvAux(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  if (msg.data == nullptr) {
    manager.OpenDownStreamTrox(nullptr);
  } else {
    AuxRecvShareMsg share;
    memcpy(&share, msg.data, sizeof(share));
    manager.OpenDownStreamTrox(&share);
  }
  manager.NotifyAuxEvent(kAuxSubRecvAux, 0, 0, nullptr, 0);
}

void OnStartAux(CRTCAuxManager& manager, const AuxConfMsg& msg) { manager.StartAuxStep(msg.data, msg.length); }

void OnStopAux(CRTCAuxManager& manager, const AuxConfMsg&) { manager.StopStartShareNotify(); }

void OnIdrRequest(CRTCAuxManager& manager, const AuxConfMsg& msg) { manager.SendIdrRequest(msg.Word<uint64_t>()); }

void OnMotionType(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  manager.PvcMotionTypeChanged(static_cast<uint32_t>(msg.value2));
}

void OnExpectFrameRate(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  MSG_LOG(kLogInfo, "COMPT_MSG_AS_UPDATE_EXPECT_FRAME_RATE expectFrameRate: %u", static_cast<uint32_t>(msg.value2));
  manager.SendExpectFrameRateRequest(msg.Word<uint64_t>(), static_cast<uint32_t>(msg.value2));
}

void OnWbCurrentPageInd(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  if (msg.data == nullptr) {
    MSG_LOG(kLogError, "invalid param");
    return;
  }
  // {u64 0, u32 document, u32 page}
  manager.HandleCurrentPageInd(msg.Word<uint32_t>(8), msg.Word<uint32_t>(12));
}

void OnWbCurrentPage(CRTCAuxManager&, const AuxConfMsg&) { CRTCAuxWbManager::GetInstance()->HandleCurrentPageLocal(); }

void OnAnnotRecord(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  uint8_t* block = static_cast<uint8_t*>(NewMsgBlock(kAuxAnnotRecordLen));
  if (block == nullptr) {
    MSG_LOG(kLogError, "new error");
    return;
  }
  // The share's user word, the name region and the trailing word; the rest
  // of the component's record stays behind.
  constexpr size_t kNameAt = 264;
  constexpr size_t kNameLen = 16;
  constexpr size_t kTailAt = 280;
  memcpy(block, msg.data, sizeof(uint64_t));
  memcpy(block + kNameAt, msg.data + kNameAt, kNameLen);
  memcpy(block + kTailAt, msg.data + kTailAt, sizeof(uint64_t));
  manager.NotifyAuxEvent(kAuxSubAnnotRecord, msg.value1, msg.Value2Low(), block, kAuxAnnotRecordLen);
}

void OnEventTrack(CRTCAuxManager& manager, const AuxConfMsg& msg) {
  uint8_t* block = static_cast<uint8_t*>(NewMsgBlock(msg.length));
  if (block == nullptr) {
    MSG_LOG(kLogInfo, "new failed");
    return;
  }
  if (msg.length > 0) {
    const errno_t ret = memcpy_s(block, msg.length, msg.data, msg.length);
    if (ret != EOK) {
      MSG_LOG(kLogInfo, "strncpy_s error: %d", ret);
      free(block);
      return;
    }
  }
  manager.NotifyAuxEvent(kAuxSubEventTrack, msg.value1, msg.Value2Low(), block, static_cast<int32_t>(msg.length));
}

void OnHeartbeatAnswer(CRTCAuxManager&, const AuxConfMsg&) { CRTCAuxMonitor::GetInstance()->AuxSendHeartBeat(); }

// Sorted by id.
constexpr MsgRow kAuxMsgRows[] = {
    {kAuxMsgScreenDataChanged, nullptr, 0, false, OnScreenDataChanged, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgOriginSize, nullptr, kAuxScreenSizeLen, true, OnOriginSize, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgScreenKeyFrame, "COMPT_MSG_AS_ON_SCREEN_KEYFRAME", kAuxUserWordLen, false, OnScreenKeyFrame, 0, MsgValueFrom::kZero,
     MsgValueFrom::kZero},
    {kAuxMsgScreenDataIgnored, nullptr, 0, false, IgnoreMsg, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgShareState, nullptr, 0, false, OnShareState, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgStateIgnored, nullptr, 0, false, IgnoreMsg, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgStateReady, nullptr, 0, false, OnStateReady, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgState2127, nullptr, 0, false, nullptr, kAuxSubState21, MsgValueFrom::kValue2, MsgValueFrom::kZero},
    {kAuxMsgUserText, nullptr, 0, false, OnUserText, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgCaptureTypeSwitched, nullptr, 0, false, nullptr, kAuxSubCaptureTypeSwitched, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgSuperResolution, nullptr, 0, false, nullptr, kAuxSubState33, MsgValueFrom::kValue1, MsgValueFrom::kZero},
    {kAuxMsgAppNotForeground, nullptr, 0, false, nullptr, kAuxSubAppNotForeground, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgCaptureFallback, nullptr, 0, false, nullptr, kAuxSubCaptureFallback, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgState2155, nullptr, 0, false, nullptr, kAuxSubState8, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgState2156, nullptr, 0, false, nullptr, kAuxSubState9, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgState2168, nullptr, 0, false, nullptr, kAuxSubState11, MsgValueFrom::kValue1, MsgValueFrom::kZero},
    {kAuxMsgStateIgnored2169, nullptr, 0, false, IgnoreMsg, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgShareCodecType, nullptr, 0, false, OnShareCodecType, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgUpdateShareData, "COMPT_MSG_AS_ON_UPDATE_SHARE_DATA", 0, false, OnUpdateShareData, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgShareStartResult, nullptr, 0, false, nullptr, kAuxSubShareStartResult, MsgValueFrom::kZero, MsgValueFrom::kValue2},
    {kAuxMsgShareInitFailed, nullptr, 0, false, nullptr, kAuxSubShareInitFailed, MsgValueFrom::kValue1, MsgValueFrom::kValue2},
    {kAuxMsgState2174, nullptr, 0, false, nullptr, kAuxSubState15, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgRecvAux, "COMPT_MSG_AS_ON_RECV_AUX", sizeof(AuxRecvShareMsg), true, OnRecvAux, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgStartAux, "COMPT_MSG_AS_ON_START_AUX", sizeof(AuxShareInfo), true, OnStartAux, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgStopAux, "COMPT_MSG_AS_ON_STOP_AUX", 0, false, OnStopAux, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgIdrRequest, "COMPT_MSG_AS_IDR_REQUEST", kAuxUserWordLen, false, OnIdrRequest, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgMotionType, nullptr, 0, false, OnMotionType, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgExpectFrameRate, nullptr, kAuxUserWordLen, false, OnExpectFrameRate, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgWbCurrentPageInd, "COMPT_MSG_WB_ON_CURRENT_PAGE_IND", kAuxPageIndLen, true, OnWbCurrentPageInd, 0, MsgValueFrom::kZero,
     MsgValueFrom::kZero},
    {kAuxMsgWbCurrentPage, "COMPT_MSG_WB_ON_CURRENT_PAGE", 0, false, OnWbCurrentPage, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgWbDocData, nullptr, 0, false, nullptr, kAuxSubWbDocData, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgAnnotNoRecord, nullptr, 0, false, nullptr, kAuxSubAnnotNoRecord, MsgValueFrom::kValue1, MsgValueFrom::kZero},
    {kAuxMsgAnnotRecord, nullptr, kAuxAnnotRecordLen, false, OnAnnotRecord, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgEventTrack, nullptr, 0, false, OnEventTrack, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgCaptureState, nullptr, 0, false, nullptr, kAuxSubCaptureState, MsgValueFrom::kValue1, MsgValueFrom::kValue2},
    {kAuxMsgCapOsModule, nullptr, 0, false, nullptr, kAuxSubCapOsModule, MsgValueFrom::kValue1, MsgValueFrom::kValue2},
    {kAuxMsgScreenLocked, nullptr, 0, false, nullptr, kAuxSubScreenLocked, MsgValueFrom::kZero, MsgValueFrom::kZero},
    {kAuxMsgUserSelectDisplay, nullptr, 0, false, nullptr, kAuxSubUserSelectDisplay, MsgValueFrom::kValue1, MsgValueFrom::kValue2},
    {kAuxMsgUserSelected, nullptr, 0, false, nullptr, kAuxSubUserSelected, MsgValueFrom::kValue1, MsgValueFrom::kValue2},
    {kAuxMsgPrivacyProtect, nullptr, 0, false, nullptr, kAuxSubPrivacyProtect, MsgValueFrom::kValue1, MsgValueFrom::kValue2},
    {kAuxMsgHeartbeatAnswer, nullptr, 0, false, OnHeartbeatAnswer, 0, MsgValueFrom::kZero, MsgValueFrom::kZero},
};

const MsgRow* FindMsgRow(uint32_t id) {
  size_t lo = 0;
  size_t hi = sizeof(kAuxMsgRows) / sizeof(kAuxMsgRows[0]);
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (kAuxMsgRows[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return (lo < sizeof(kAuxMsgRows) / sizeof(kAuxMsgRows[0]) && kAuxMsgRows[lo].id == id) ? &kAuxMsgRows[lo] : nullptr;
}

}  // namespace

void CRTCAuxManager::ReceiveMsg(uint64_t confHandle, uint32_t msgId, int32_t value1, uint64_t value2,
                                const void* data, uint32_t length) {
  const uint64_t own = m_confHandle.load();
  if (confHandle != own) {
    MSG_LOG(kLogInfo, "conf handle not match! confHandle: %u, m_confHandle: %u", static_cast<uint32_t>(confHandle),
            static_cast<uint32_t>(own));
    return;
  }
  const MsgRow* row = FindMsgRow(msgId);
  if (row == nullptr) {
    MSG_LOG(kLogError, "nType(%d) unknow", static_cast<int32_t>(msgId));
    return;
  }
  const AuxConfMsg msg = {msgId, value1, value2, static_cast<const uint8_t*>(data), data == nullptr ? 0 : length};
  if (row->name != nullptr) {
    MSG_LOG(kLogInfo, "%s", row->name);
  }
  if (msg.length < row->minLength && !(msg.data == nullptr && row->nullData)) {
    MSG_LOG(kLogError, "nType(%d) data too short: %u, need %u. dropped", static_cast<int32_t>(msgId), msg.length,
            row->minLength);
    return;
  }
  if (row->handler != nullptr) {
    row->handler(*this, msg);
    return;
  }
  NotifyAuxEvent(row->subCode, PickMsgValue(msg, row->value1), PickMsgValue(msg, row->value2), nullptr, 0);
}

void CRTCAuxManager::StartAuxStep(const void* data, uint32_t length) {
  uint8_t* block = static_cast<uint8_t*>(calloc(1, kAuxStartAuxBlockLen));
  if (block == nullptr) {
    MEDIA_LOG_FUNC("ReceiveMsg", kLogError, "new error");
    return;
  }
  if (data == nullptr) {
    free(block);
    MEDIA_LOG_FUNC("ReceiveMsg", kLogError, "aux info is null");
    return;
  }
  if (length < sizeof(AuxShareInfo)) {
    free(block);
    MEDIA_LOG_FUNC("ReceiveMsg", kLogError, "aux info too short: %u, need %u. dropped", length,
                   static_cast<uint32_t>(sizeof(AuxShareInfo)));
    return;
  }
  AuxShareInfo info;
  memcpy(&info, data, sizeof(info));
  MEDIA_LOG_FUNC("ReceiveMsg", kLogInfo, "update aux info. handler: %u",
                 static_cast<uint32_t>(info.encoderHandle & 0xFFFF));
  memcpy(block + kAuxStartAuxBlockLen - sizeof(info.userValue), &info.userValue, sizeof(info.userValue));
  {
    // The up stream sends with the manager's own SSRC, not the conference's.
    CRTCAutoLock hold(&m_auxInfoLock);
    info.ssrc = m_auxInfo.ssrc;
  }
  NotifyAuxEvent(kAuxSubStartAux, 0, 0, block, static_cast<int32_t>(kAuxStartAuxBlockLen));
  if (m_shareStarted.load() == 1) {
    OpenUpStream(info);
  }
  CRTCAutoLock hold(&m_auxInfoLock);
  m_auxInfo = info;
  m_auxInfoPrepared = 1;
}

#undef MSG_LOG
