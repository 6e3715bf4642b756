// The glue between a session's video object and its two transport
// connections, and the sink of the network layer's log lines.
#include "media/video/rtc_trox_connection.h"

#include <atomic>
#include <new>

#include "media/common/media_log.h"
#include "media/video/rtc_video.h"

namespace rtc_trox_connection {

// The level given to SetPrintLevel last (2 until then).
constexpr int32_t kDefaultPrintLevel = 2;
// Keeps the caller's number as given, even out of range: after SetPrintLevel(9), GetPrintLevel
// answers 9 although the network layer runs at its information level. Atomic because setter and
// getter may run on different threads without a lock.
std::atomic<int32_t> g_printLevel{kDefaultPrintLevel};

// The media layer's levels 0..3 are the network layer's 1..4; anything else
// is its information level.
int32_t LibraryLevelOf(int32_t level) {
  // Shifts by one: 0 becomes 1 and 3 becomes 4, while -1 or 4 falls through to the information
  // level instead of being clamped to the nearest end.
  if (level >= 0 && level <= 3) {
    return level + 1;
  }
  return Lumora::kLmrLogInfo;
}

std::atomic<RtcTroxDestroyObserver> g_destroyObserver{nullptr};

// Has to run before the delete, so that the observer gets the address of an object that still
// exists. A null connection is not reported.
void NoteDestroy(const void* connection) {
  // Loaded once into a local: if another thread clears the observer between the test and the call,
  // the call still uses the pointer that was tested.
  const RtcTroxDestroyObserver observer = g_destroyObserver.load();
  if (observer != nullptr && connection != nullptr) {
    observer(connection);
  }
}

// Wraps the caller's bytes without copying them, so the buffer must stay valid while the record is
// in use. Kind and flag are taken over unchecked; the flag becomes isMain, the same field
// OnSendPacket uses to choose a packet's receiver.
Lumora::LmrPacket MakePacket(const uint8_t* data, uint32_t length, uint32_t kind, uint8_t flag) {
  Lumora::LmrPacket packet;
  // The layer's record carries a mutable pointer; received packets are only
  // read on their way in.
  packet.data = const_cast<uint8_t*>(data);
  packet.length = length;
  packet.packetType = kind;
  packet.isMain = flag;
  return packet;
}

}  // namespace rtc_trox_connection

// ---- send connection ----

CRTCTroxSendConnection* CRTCTroxSendConnection::Create(CRTCVideo* video) {
  // A failed allocation gives null instead of an exception. The data owner is null, so an object
  // made here refuses packets whose isMain is 0.
  return new (std::nothrow) CRTCTroxSendConnection(video, nullptr);
}

void RtcTroxSetDestroyObserverForTesting(RtcTroxDestroyObserver observer) {
  rtc_trox_connection::g_destroyObserver = observer;
}

// Null is accepted: the observer is skipped and deleting a null pointer does nothing.
void CRTCTroxSendConnection::Destroy(CRTCTroxSendConnection* connection) {
  rtc_trox_connection::NoteDestroy(connection);
  delete connection;
}

// m_video and m_data are set in the initialiser list, before the connection exists, so a callback
// from the connection's own thread finds them in place. If creation fails, the object stays alive
// with an empty pointer, which the later operations test before using the connection.
CRTCTroxSendConnection::CRTCTroxSendConnection(CRTCVideo* video, IRtcTroxDataOwner* data)
    : m_video(video), m_data(data) {
  m_troxSendConnectionUptr.reset(Lumora::LmrTroxSendConnection::Create(m_connectionId, 0));
  if (m_troxSendConnectionUptr != nullptr) {
    m_troxSendConnectionUptr->RegisterDataCallback(this);
  } else {
    MEDIA_LOG(kLogError, "LmrTroxSendConnection::Create failed");
  }
}

CRTCTroxSendConnection::~CRTCTroxSendConnection() {
  MEDIA_LOG(kLogInfo, "Enter destructor connectionId:%u", m_connectionId);
  // Deleting the connection stops its process thread, so no packet reaches
  // this object afterwards.
  m_troxSendConnectionUptr.reset();
  MEDIA_LOG(kLogInfo, "Leave destructor connectionId:%u", m_connectionId);
}

// Two choices route a packet: isMain picks the video object or the data owner, then packetType
// picks the RTCP or the RTP call. The result tells only whether a receiver existed. What the
// receiver does next is not reported, so a packet the video object drops because SRTP could not
// protect it still answers 0.
int32_t CRTCTroxSendConnection::OnSendPacket(uint32_t, uint32_t streamId,
                                             const Lumora::LmrPacket& packet) {
  if (packet.isMain != 0) {
    if (m_video == nullptr) {
      MEDIA_LOG(kLogError, "m_video is nullptr");
      return kTroxGlueRefused;
    }
    if (packet.packetType == kTroxPacketRtcp) {
      m_video->VideoRtcpSendProc(1, packet.data, packet.length);
    } else {
      m_video->VideoRtpSendProc(packet.data, packet.length);
    }
    return kTroxGlueOk;
  }
  if (m_data == nullptr) {
    MEDIA_LOG(kLogError, "m_data is nullptr");
    return kTroxGlueRefused;
  }
  if (packet.packetType == kTroxPacketRtcp) {
    m_data->SendRtcp(0, streamId, 1, packet.data, packet.length, 0);
  } else {
    m_data->SendRtp(0, packet.data, packet.length, 0);
  }
  return kTroxGlueOk;
}

void CRTCTroxSendConnection::NotifyBandwidth(const BweChangeInfo&, uint32_t bandwidth) {
  MEDIA_LOG(kLogInfo, "bandwidth:%u", bandwidth);
}

// Without a connection the values are logged and dropped, not kept for later, and the answer is
// still 0. The three numbers are passed on as given; their order is not checked here.
int32_t CRTCTroxSendConnection::SetBweParams(uint32_t current, uint32_t minimum,
                                             uint32_t maximum) {
  MEDIA_LOG(kLogInfo, "SetBweParams send currBandwidth:%u miniBandwidth:%u maxBandwidth:%u",
            current, minimum, maximum);
  if (m_troxSendConnectionUptr != nullptr) {
    Lumora::LmrBweParams params;
    params.currBandwidth = current;
    params.miniBandwidth = minimum;
    params.maxBandwidth = maximum;
    params.delayBasedBwe = 0;
    m_troxSendConnectionUptr->SetBweParams(params);
  }
  return kTroxGlueOk;
}

void CRTCTroxSendConnection::InputPacket(uint32_t streamId, const uint8_t* data, uint32_t length,
                                         uint32_t kind, uint8_t flag) {
  // Dropped without a log line, unlike the stream operations below, which log an error when there
  // is no connection.
  if (m_troxSendConnectionUptr == nullptr) {
    return;
  }
  m_troxSendConnectionUptr->InputPacket(
      streamId, rtc_trox_connection::MakePacket(data, length, kind, flag));
}

std::shared_ptr<Lumora::LmrTroxUpStream> CRTCTroxSendConnection::CreateStream(
    uint32_t& streamId) {
  MEDIA_LOG(kLogInfo, "CreateStream");
  // On this path streamId is left as the caller had it, so the returned pointer must be checked
  // before the id is used.
  if (m_troxSendConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr!");
    return nullptr;
  }
  return m_troxSendConnectionUptr->CreateStream(streamId);
}

int32_t CRTCTroxSendConnection::DeleteStream(uint32_t streamId) {
  MEDIA_LOG(kLogInfo, "DeleteStream streamId:%u", streamId);
  if (m_troxSendConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr!");
    // This is the layer's own bad-argument code, so the result alone does not separate a missing
    // connection from an argument the layer rejects. HasConnection does.
    return kTroxGlueNoConnection;
  }
  return m_troxSendConnectionUptr->DeleteStream(streamId);
}

Lumora::LmrSendConnectionStatistics CRTCTroxSendConnection::GetStatistics() {
  if (m_troxSendConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr!");
    return Lumora::LmrSendConnectionStatistics();
  }
  return m_troxSendConnectionUptr->GetStatistics();
}

void CRTCTroxSendConnection::SetMutiStreamRTCPType(uint32_t type) {
  if (m_troxSendConnectionUptr != nullptr) {
    m_troxSendConnectionUptr->SetMutiStreamRTCPType(type);
  }
}

// Needs only the video object, not the library connection, so the figures are forwarded even when
// creating the connection failed.
int32_t CRTCTroxSendConnection::UpdateSrRrStatistics(int32_t lossRate, int32_t rtt,
                                                     int32_t redRate, int32_t headRate) {
  if (m_video == nullptr) {
    MEDIA_LOG(kLogError, "m_video is nullptr");
    return kTroxGlueRefused;
  }
  m_video->UpdateSrRrStatistics(lossRate, rtt, redRate, headRate);
  return kTroxGlueOk;
}

// Static, so it changes the level for the whole process, not for one session. Two scales meet
// here: the media layer's number is stored, the mapped one goes to the library. Level 1, for
// example, is stored as 1 and handed over as 2.
void CRTCTroxSendConnection::SetPrintLevel(int32_t level) {
  MEDIA_LOG(kLogInfo, "log level: %d", level);
  rtc_trox_connection::g_printLevel = level;
  const int32_t libraryLevel = rtc_trox_connection::LibraryLevelOf(level);
  MEDIA_LOG(kLogInfo, "connection level: %d", libraryLevel);
  Lumora::SetLogLevel(libraryLevel);
}

int32_t CRTCTroxSendConnection::GetPrintLevel() { return rtc_trox_connection::g_printLevel.load(); }

// ---- receive connection ----

CRTCTroxRecvConnection* CRTCTroxRecvConnection::Create(CRTCVideo* video) {
  return new (std::nothrow) CRTCTroxRecvConnection(video, nullptr);
}

void CRTCTroxRecvConnection::Destroy(CRTCTroxRecvConnection* connection) {
  rtc_trox_connection::NoteDestroy(connection);
  delete connection;
}

CRTCTroxRecvConnection::CRTCTroxRecvConnection(CRTCVideo* video, IRtcTroxDataOwner* data)
    : m_video(video), m_data(data) {
  constexpr int kAsyncInput = 1;
  m_troxRecvConnectionUptr.reset(
      Lumora::LmrTroxRecvConnection::Create(m_connectionId, kAsyncInput, 0));
  // Leaves before both registrations, which would otherwise go through a null pointer.
  if (m_troxRecvConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "LmrTroxRecvConnection::Create failed");
    return;
  }
  m_troxRecvConnectionUptr->RegisterDataCallback(this);
  Lumora::LmrConnectionEventEnabled enabled;
  // Asks for the bandwidth notices that reach NotifyBandwidth and from there become the session's
  // TMMBR report.
  enabled.enableBandwidthChangeNotify = 1;
  m_troxRecvConnectionUptr->RegisterEventCallback(enabled, this);
}

CRTCTroxRecvConnection::~CRTCTroxRecvConnection() {
  MEDIA_LOG(kLogInfo, "Enter destructor connectionId:%u", m_connectionId);
  // Released in the body, while this is still a complete CRTCTroxRecvConnection: a callback
  // running on the process thread then still reaches this class's overrides and its fields. Left
  // to the member destructors, the release would come after the closing log line.
  m_troxRecvConnectionUptr.reset();
  MEDIA_LOG(kLogInfo, "Leave destructor connectionId:%u", m_connectionId);
}

// Both branches test for a receiver first and for the packet kind second, so an RTP packet without
// a receiver is logged as a null pointer, not as a wrong kind.
int32_t CRTCTroxRecvConnection::OnSendPacket(uint32_t, uint32_t streamId,
                                             const Lumora::LmrPacket& packet) {
  if (packet.isMain != 0) {
    if (m_video == nullptr) {
      MEDIA_LOG(kLogError, "m_video is nullptr");
      return kTroxGlueRefused;
    }
    if (packet.packetType != kTroxPacketRtcp) {
      MEDIA_LOG(kLogError, "Send packet err");
      return kTroxGlueRefused;
    }
    m_video->VideoRtcpSendProc(1, packet.data, packet.length);
    return kTroxGlueOk;
  }
  if (m_data == nullptr) {
    MEDIA_LOG(kLogError, "m_data is nullptr");
    return kTroxGlueRefused;
  }
  if (packet.packetType != kTroxPacketRtcp) {
    MEDIA_LOG(kLogError, "Send packet err");
    return kTroxGlueRefused;
  }
  // A call of its own, separate from the SendRtcp used by the send connection, lets the owner tell
  // which side the RTCP comes from.
  m_data->RecvSideSendRtcp(0, streamId, 1, packet.data, packet.length, 0);
  return kTroxGlueOk;
}

// The callback has no result to give, so the one from ReportBandwidth is dropped; a missing video
// object has been logged there by then.
void CRTCTroxRecvConnection::NotifyBandwidth(const BweChangeInfo& netState,
                                             uint32_t bandwidth) {
  ReportBandwidth(&netState, bandwidth);
}

// Takes a pointer so that a caller without a network state can pass null, which ReportLocalTmmbr
// accepts.
int32_t CRTCTroxRecvConnection::ReportBandwidth(const BweChangeInfo* netState,
                                                uint32_t bandwidth) {
  if (m_video == nullptr) {
    MEDIA_LOG(kLogError, "m_video is nullptr");
    return kTroxGlueRefused;
  }
  m_video->ReportLocalTmmbr(netState, bandwidth);
  return kTroxGlueOk;
}

// Sets the receive connection only. The send connection has its own call, so the two can run with
// different rates.
int32_t CRTCTroxRecvConnection::SetBweParams(uint32_t current, uint32_t minimum,
                                             uint32_t maximum) {
  MEDIA_LOG(kLogInfo, "SetBweParams recv currBandwidth:%u miniBandwidth:%u maxBandwidth:%u",
            current, minimum, maximum);
  if (m_troxRecvConnectionUptr != nullptr) {
    Lumora::LmrBweParams params;
    params.currBandwidth = current;
    params.miniBandwidth = minimum;
    params.maxBandwidth = maximum;
    params.delayBasedBwe = 0;
    m_troxRecvConnectionUptr->SetBweParams(params);
  }
  return kTroxGlueOk;
}

void CRTCTroxRecvConnection::InputPacket(uint32_t streamId, const uint8_t* data, uint32_t length,
                                         uint32_t kind, uint8_t flag) {
  if (m_troxRecvConnectionUptr == nullptr) {
    return;
  }
  // The kind is not checked on the way in, whereas OnSendPacket lets nothing but RTCP out of this
  // connection.
  m_troxRecvConnectionUptr->InputPacket(
      streamId, rtc_trox_connection::MakePacket(data, length, kind, flag));
}

std::shared_ptr<Lumora::LmrTroxDownStream> CRTCTroxRecvConnection::CreateStream(
    uint32_t& streamId) {
  MEDIA_LOG(kLogInfo, "CreateStream");
  // As on the send side, streamId stays unwritten when null is returned.
  if (m_troxRecvConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxRecvConnectionUptr is nullptr!");
    return nullptr;
  }
  return m_troxRecvConnectionUptr->CreateStream(streamId);
}

int32_t CRTCTroxRecvConnection::DeleteStream(uint32_t streamId) {
  MEDIA_LOG(kLogInfo, "DeleteStream streamId:%u", streamId);
  if (m_troxRecvConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxRecvConnectionUptr is nullptr!");
    return kTroxGlueNoConnection;
  }
  return m_troxRecvConnectionUptr->DeleteStream(streamId);
}

Lumora::LmrRecvConnectionStatistics CRTCTroxRecvConnection::GetStatistics() {
  if (m_troxRecvConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxRecvConnectionUptr is nullptr!");
    return Lumora::LmrRecvConnectionStatistics();
  }
  return m_troxRecvConnectionUptr->GetStatistics();
}

// Takes raw bytes and no stream id, because no receive track owns the packet's SSRC and there is
// no stream to address.
void CRTCTroxRecvConnection::RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length) {
  if (m_troxRecvConnectionUptr != nullptr) {
    m_troxRecvConnectionUptr->RecvRtpSnWithInvalidSsrc(data, length);
  }
}

// Without a connection the type is lost: it is neither stored nor logged.
void CRTCTroxRecvConnection::SetMutiStreamRTCPType(uint32_t type) {
  if (m_troxRecvConnectionUptr != nullptr) {
    m_troxRecvConnectionUptr->SetMutiStreamRTCPType(type);
  }
}

// ---- the network layer's log ----

namespace rtc_trox_connection {
constexpr const char* kConnectionLogModule = "qel_connection";
constexpr const char* kConnectionErrorLogModule = "qel_connection_error";
constexpr const char* kConnectionLogFile = "qel_connection.txt";
constexpr const char* kConnectionErrorLogFile = "qel_connection_error.txt";
// These codes are on the network layer's scale, the one LibraryLevelOf maps to, and must not be
// mixed with the media layer's 0..3. The fourth level has no constant and falls to the default
// case of OnVideoLog.
constexpr uint32_t kLibraryError = 1;
constexpr uint32_t kLibraryWarning = 2;
constexpr uint32_t kLibraryInfo = 3;
}  // namespace rtc_trox_connection

// The length is ignored and the text is printed with %s, so it must end with a zero byte.
void CRTCTroxConnection::OutputLog(uint32_t level, const char* text, uint32_t) {
  OnVideoLog(level, text);
}

void CRTCTroxConnection::OnVideoLog(uint32_t level, const char* text) {
  using namespace rtc_trox_connection;
  if (text == nullptr) {
    return;
  }
  // The line carries the network layer's own prefix; the record still names
  // this function and file, because the log writer drops a record whose
  // source file name is empty.
  switch (level) {
    case kLibraryError:
      // The text is an argument and not the format string, so percent signs in it are printed as
      // they are. Code 1 with the text "timeout" gives "[Err]timeout" in the error module.
      DoLog(kConnectionErrorLogModule, kLogError, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "[Err]%s", text);
      break;
    case kLibraryWarning:
      DoLog(kConnectionLogModule, kLogWarning, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "[War]%s", text);
      break;
    case kLibraryInfo:
      DoLog(kConnectionLogModule, kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "[Inf]%s", text);
      break;
    // Catches code 4 as well as 0 and anything above 4, so a line with an unknown code is still
    // recorded, as debug.
    default:
      DoLog(kConnectionLogModule, kLogDebug, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "[Dbg]%s", text);
      break;
  }
}

CRTCTroxConnection* CRTCTroxConnection::Instance() {
  // Lives for the whole process: the network layer keeps a plain pointer.
  static CRTCTroxConnection* const instance = new CRTCTroxConnection();
  return instance;
}

// The order matters: both logs are opened and the level is handed to the library before the sink
// is registered, so the first line delivered already has a log to go to.
void CRTCTroxConnection::OpenConnectionLog() {
  using namespace rtc_trox_connection;
  // Read once, so the log file and the network layer start from the same value. A level set before
  // the logs were opened takes effect here.
  const int32_t level = g_printLevel.load();
  MediaLog_InitConnectionLog(level, kConnectionLogFile);
  MediaLog_InitConnectionErrorLog(kConnectionErrorLogFile);
  CRTCTroxSendConnection::SetPrintLevel(level);
  Lumora::SetVideoLogCallback(Instance());
}

// Only ends the delivery of lines. The sink object and the stored level remain, so a later
// OpenConnectionLog registers the same object at the same level.
void CRTCTroxConnection::CloseConnectionLog() { Lumora::SetVideoLogCallback(nullptr); }
