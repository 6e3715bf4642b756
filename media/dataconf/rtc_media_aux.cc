// CMediaAux: construction, the registry's statics, the use count, the
// connections, the direct operations and the media log of the aux side. The
// queue and the stream operations are in rtc_media_aux_msg.cc, the
// down-stream list steering in rtc_media_aux_downstreams.cc.
#include "media/dataconf/rtc_media_aux.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_srtp.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_data_trox_connection_log.h"
#include "media/dataconf/rtc_data_aux_trox_sendconnection.h"
#include "media/session/rtc_media_manager.h"
#include "media/video/rtc_trox_connection.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/heap_return.h"
#include "support/securec/securec.h"

namespace {

std::atomic<CMediaAux::Factory> g_mediaAuxFactory{nullptr};

// Offsets of the log set-up record (AuxLogConfig, or the application's
// record of the same layout).
constexpr size_t kAuxLogDirSize = 513;
constexpr size_t kAuxLogSwitchAt = 516;
constexpr size_t kAuxLogLevelAt = 520;
constexpr size_t kAuxLogSizeAt = 524;
// Levels 4 and above are not levels of the log facility: error only.
constexpr uint32_t kAuxLogLevelLimit = 4;
constexpr int32_t kAuxIoLogLevel = 2;
constexpr uint32_t kBytesPerKB = 1024;

uint32_t ReadLogWord(const uint8_t* record, size_t at) {
  uint32_t value = 0;
  memcpy(&value, record + at, sizeof(value));
  return value;
}

}  // namespace

// ---- registry ----

void CMediaAux::SetFactoryForTesting(Factory factory) { g_mediaAuxFactory.store(factory); }

CMediaAux* CMediaAux::MakeNoneForTesting(uint32_t) { return nullptr; }

CMediaAux* CMediaAux::Make(uint32_t sessionId) {
  const Factory factory = g_mediaAuxFactory.load();
  if (factory != nullptr) {
    return factory(sessionId);
  }
  return new (std::nothrow) CMediaAux(sessionId);
}

int32_t CMediaAux::CreateMediaObject(uint32_t* sessionId) {
  const uint32_t id = MediaManager().CreateMediaAux(nullptr);
  if (id == kMediaIdNone || sessionId == nullptr) {
    if (id != kMediaIdNone) {
      MediaManager().DeleteMediaAux(id);
    }
    MEDIA_LOG(kLogError, "Create media dataconf fail");
    return -1;
  }
  *sessionId = id;
  return 0;
}

void CMediaAux::DeleteMediaObject(uint32_t sessionId) { MediaManager().DeleteMediaAux(sessionId); }

CMediaAux* CMediaAux::GetMediaObject(uint32_t sessionId) { return MediaManager().GetMediaAux(sessionId); }

// ---- construction ----

CMediaAux::CMediaAux(uint32_t sessionId, BareForTesting) : m_sessionId(sessionId) { m_useCount.Set(1); }

CMediaAux::CMediaAux(uint32_t sessionId) : m_sessionId(sessionId) {
  m_upStream = new (std::nothrow) CRTCAuxUpStream(sessionId);
  if (m_upStream == nullptr) {
    MEDIA_LOG(kLogError, "new m_pDataConfUpStream failed");
  }
  for (CRTCAuxDownStream*& slot : m_slots) {
    slot = CRTCAuxDownStream::Make(this);
    if (slot == nullptr) {
      MEDIA_LOG(kLogError, "new pAuxDownStream failed");
    }
  }
  CreateTROXConnection();
  m_rtcpBlock = new (std::nothrow) uint8_t[kMediaAuxRtcpBlockSize]();
  if (m_rtcpBlock == nullptr) {
    MEDIA_LOG(kLogError, "CRTCData m_pRtcpBlockData is null");
  }
  m_auxSrtp = new (std::nothrow) CRTCDataConfAuxSrtp();
  if (m_auxSrtp == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCVideoSrtp failed");
  }
  m_useCount.Set(1);
  m_noAudioDeduction = WujGetGlobalInt32CfgWithDefVal(kMediaAuxCfgNoAudioDeduction, 0);
}

CMediaAux::~CMediaAux() {
  MEDIA_LOG_FUNC("~CMediaAux", kLogInfo, "Enter");
  // The connections are gone already (DeleteTROXConnection runs first), so
  // no packet reaches the up stream while it goes. The send connection is
  // deleted here too for the case of a construction that failed half-way.
  DeleteTROXConnection();
  delete m_upStream;
  m_upStream = nullptr;
  for (CRTCAuxDownStream*& slot : m_slots) {
    delete slot;
    slot = nullptr;
  }
  delete[] m_rtcpBlock;
  m_rtcpBlock = nullptr;
  delete m_auxSrtp;
  m_auxSrtp = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_srtpParamLock);
    memset_s(&m_srtpParams, sizeof(m_srtpParams), 0, sizeof(m_srtpParams));
  }
  MEDIA_LOG_FUNC("~CMediaAux", kLogInfo, "Leave");
}

// ---- use count ----

int32_t CMediaAux::IncRef() { return m_useCount.IncRef(); }

int32_t CMediaAux::DecRef() { return ReleaseRef("DecRef"); }

void CMediaAux::ReleaseMsgRef() { ReleaseRef("ProcessQARNMsg"); }

int32_t CMediaAux::ReleaseRef(const char* func) {
  const int32_t count = m_useCount.DecRef();
  if (count != 0) {
    return count;
  }
  MEDIA_LOG_FUNC(func, kLogInfo, "ref is zero, try to delete object");
  if (MediaManager().HoldsMediaAux(m_sessionId, this)) {
    // The registry's own reference was miscounted; the registry's delete
    // takes the session later.
    return count;
  }
  MEDIA_LOG_FUNC(func, kLogInfo, "media is deleted, delete object");
  SessionLastRelease<CMediaAux>::Destroy(this);
  return count;
}

int32_t CMediaAux::PostLastRelease() {
  return DataSendAsynMsg(MEDIA_SESSION_MSG_ASYN_LAST_RELEASE, 0, 0, nullptr, 0, kMediaAuxMsgRecvId);
}

void CMediaAux::DestroyNow() {
  DeleteTROXConnection();
  delete this;
  // What the session held goes back to the system, not to the arena of the
  // thread that happened to destroy it.
  platform::os::ReturnFreedHeap();
}

// ---- connections ----

int32_t CMediaAux::CreateTROXConnection() {
  m_sendConnection = new (std::nothrow) CRTCDataTroxSendConnection(m_upStream);
  if (m_sendConnection == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCSendConnection failed");
    return -1;
  }
  m_recvConnection = new (std::nothrow) CRTCDataTroxRecvConnection(this);
  if (m_recvConnection == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCRecvConnection failed");
  }
  if (m_upStream != nullptr) {
    m_upStream->SetSendConnection(m_sendConnection);
  }
  for (CRTCAuxDownStream* slot : m_slots) {
    if (slot != nullptr) {
      slot->SetRecvConnection(m_recvConnection);
    }
  }
  return 0;
}

int32_t CMediaAux::DeleteTROXConnection() {
  if (m_sendConnection == nullptr && m_recvConnection == nullptr) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "delete TROXConnection");
  // A session deleted while it still shares: the up stream's network stream
  // lives on the send connection, so it is closed (encoder callback
  // deregistered, stream deleted) while the connection exists; then the up
  // stream forgets the connection, so a late call of its own never reaches
  // a deleted one.
  if (m_upStream != nullptr) {
    if (m_upStream->IsOpen() || m_upStream->HasNetworkStream()) {
      m_upStream->CloseTROXUpStream();
    }
    m_upStream->SetSendConnection(nullptr);
  }
  // Open shares live on the receive connection: their network halves go
  // first, then the slots forget the connection.
  for (CRTCAuxDownStream* slot : m_slots) {
    if (slot != nullptr) {
      if (slot->IsStarted()) {
        slot->CloseDownStreamTrox();
      }
      slot->SetRecvConnection(nullptr);
    }
  }
  delete m_sendConnection;
  m_sendConnection = nullptr;
  delete m_recvConnection;
  m_recvConnection = nullptr;
  return 0;
}

// ---- direct operations ----

uint32_t CMediaAux::GetSsrcByUserNo(uint64_t userNo) {
  uint32_t ssrc = 0;
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(m_userMapLock);
    const auto it = m_userNoToSsrc.find(userNo);
    if (it != m_userNoToSsrc.end()) {
      ssrc = it->second;
      found = true;
    }
  }
  if (!found) {
    MEDIA_LOG(kLogError, "get ssrc error. userNo: %llu", static_cast<unsigned long long>(userNo));
    return 0;
  }
  MEDIA_LOG(kLogInfo, "get ssrc: %u by userNo: %llu", ssrc, static_cast<unsigned long long>(userNo));
  return ssrc;
}

CRTCAuxDownStream* CMediaAux::GetDownStreamBySsrc(uint32_t ssrc) {
  for (CRTCAuxDownStream* slot : m_slots) {
    if (slot != nullptr && slot->Ssrc() == ssrc) {
      return slot;
    }
  }
  MEDIA_LOG(kLogError, "invalid down stream. ssrc: %u", ssrc);
  return nullptr;
}

bool CMediaAux::IsDecChannelChanged(uint32_t ssrc, uint64_t decoderHandle, uint32_t width, uint32_t height) {
  for (CRTCAuxDownStream* slot : m_slots) {
    if (slot != nullptr && slot->Ssrc() == ssrc) {
      return slot->IsDecoderChanged(decoderHandle, width, height);
    }
  }
  return true;
}

bool CMediaAux::IsUpStreamOpen() { return m_upStream != nullptr && m_upStream->IsOpen(); }

bool CMediaAux::IsDownStreamStarted() {
  for (CRTCAuxDownStream* slot : m_slots) {
    if (slot != nullptr && slot->IsStarted()) {
      return true;
    }
  }
  return false;
}

uint32_t CMediaAux::GetUpStreamBandwidth() { return m_upStream != nullptr ? m_upStream->GetMaxBwe() : 0; }

void CMediaAux::GetQosData(void* records, uint32_t* count) {
  if (records == nullptr || count == nullptr || *count == 0) {
    MEDIA_LOG(kLogError, "pCodecInfo or codecInfolength is null");
    return;
  }
  AuxCodecQosInfo* infos = static_cast<AuxCodecQosInfo*>(records);
  uint32_t filled = 0;
  if (m_upStream != nullptr && m_upStream->IsOpen()) {
    m_upStream->GetEncoderQosInfo(&infos[0]);
    infos[0].isDecoder = 0;
    filled = 1;
  }
  for (CRTCAuxDownStream* slot : m_slots) {
    if (filled >= *count) {
      break;
    }
    if (slot != nullptr && slot->IsStarted()) {
      slot->GetDecoderQosInfo(&infos[filled]);
      infos[filled].isDecoder = 1;
      ++filled;
    }
  }
  *count = filled;
}

void CMediaAux::UpdateFec(uint32_t type) {
  MEDIA_LOG(kLogInfo, "UpdateFec. type: %d", static_cast<int32_t>(type));
  m_fecType.store(type);
  if (m_upStream != nullptr) {
    m_upStream->UpdateFec(type);
  }
}

void CMediaAux::UpdateSendCb(MEDIA_SEND_PACKET_FUNC send) {
  MEDIA_LOG(kLogInfo, "UpdateSendCb. func:%u",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(send) & 0xFFFFu));
  if (m_upStream != nullptr) {
    m_upStream->UpdateSendCb(send);
  }
  m_sendFunc.store(send);
}

void CMediaAux::UpStreamBandWidthChanged(uint32_t bandwidth) {
  MEDIA_LOG(kLogInfo, "UpStreamBandWidthChanged, bandwidth: %u", bandwidth);
  if (m_upStream != nullptr) {
    m_upStream->UpStreamBandWidthChanged(bandwidth);
  }
}

void CMediaAux::ConfigSrtpInfo(uint32_t enable, const MEDIA_SRTP_PARAMS* params) {
  MEDIA_LOG(kLogInfo, "update srtp info. enableEncrypt: %d", static_cast<int32_t>(enable));
  m_enableEncrypt.store(enable);
  MEDIA_SRTP_PARAMS copy{};
  if (params != nullptr) {
    copy = *params;
  }
  {
    // Keys are kept only while SRTP is on.
    std::lock_guard<std::mutex> hold(m_srtpParamLock);
    if (enable != 0) {
      m_srtpParams = copy;
    } else {
      memset_s(&m_srtpParams, sizeof(m_srtpParams), 0, sizeof(m_srtpParams));
    }
  }
  if (m_auxSrtp != nullptr) {
    if (enable != 0) {
      m_auxSrtp->EnableSRTP(params != nullptr ? &copy : nullptr);
    } else {
      m_auxSrtp->DisableSRTP();
    }
  }
  memset_s(&copy, sizeof(copy), 0, sizeof(copy));
}

void CMediaAux::ChangeFramePolicy(uint32_t ssrc) {
  MEDIA_LOG(kLogInfo, "change frame policy. ssrc: %u", ssrc);
  CRTCAuxDownStream* slot = GetDownStreamBySsrc(ssrc);
  if (slot == nullptr || !slot->AuxOpened()) {
    MEDIA_LOG(kLogError, "not found down stream. or status false.");
    return;
  }
  slot->ChangeFramePolicy();
}

// ---- media log ----

int32_t CMediaAux::OpenMediaLog(const void* config) {
  if (config == nullptr) {
    MEDIA_LOG(kLogError, "log config is null");
    return -1;
  }
  const uint8_t* record = static_cast<const uint8_t*>(config);
  const uint32_t logSwitch = ReadLogWord(record, kAuxLogSwitchAt);
  const uint32_t logLevel = record[kAuxLogLevelAt];
  const uint32_t logSize = ReadLogWord(record, kAuxLogSizeAt);
  MEDIA_LOG(kLogInfo, "Enter, logSize: %d, logLevel: %d, logSwitch: %d", static_cast<int32_t>(logSize),
            static_cast<int32_t>(logLevel), static_cast<int32_t>(logSwitch));
  // The directory may fill its whole field without a terminator.
  std::string dir(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), kAuxLogDirSize));
  if (!dir.empty() && dir.back() != '/') {
    dir += '/';
  }
  if (logSwitch == 0) {
    return 0;
  }
  if (MediaLog_IsOpen()) {
    MEDIA_LOG(kLogInfo, "add dataconf log");
    CRTCDataTroxConnectionLog::OpenDataConfConnectionLog();
    MEDIA_LOG(kLogInfo, "Leave");
    return 0;
  }
  const int32_t level = logLevel < kAuxLogLevelLimit ? static_cast<int32_t>(logLevel) : kLogError;
  // The aux record holds its size in bytes; the media log takes kilobytes.
  const int32_t sizeKB = static_cast<int32_t>(logSize / kBytesPerKB);
  if (MediaLog_Init(level, sizeKB, dir.c_str()) != 0) {
    MEDIA_LOG(kLogError, "CMedia::SetMediaLogParams, call Wendle_Open Failed!");
    return -1;
  }
  MEDIA_LOG(kLogInfo, "CreateIoLog");
  if (MediaLog_InitIoLog(kAuxIoLogLevel, "qel_io.txt") != 0) {
    MEDIA_LOG(kLogError, "CMedia::SetMediaLogParams, call Wendle_Open Failed!");
    return -1;
  }
  if (MediaLog_InitBackgroundProcessLog(level, "qel_background_process.txt") != 0) {
    MEDIA_LOG(kLogError, "CMedia::SetMediaLogParams, call Wendle_Open Failed!");
  }
  CRTCTroxSendConnection::SetPrintLevel(level);
  CRTCTroxConnection::OpenConnectionLog();
  MEDIA_LOG(kLogInfo, "RTC Media, built at %s,%s", __DATE__, __TIME__);
  MEDIA_LOG(kLogInfo, "Leave");
  return 0;
}
