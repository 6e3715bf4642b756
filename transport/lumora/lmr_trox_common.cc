/*
 * Creates connections, runs their process loop and keeps the parameter records of a stream. A
 * factory call takes the creation lock, initialises the transport library if that has not happened
 * yet, runs the maker and turns either kind of maker failure into a null return with id 0.
 * Initialize registers the callbacks before it starts the process thread, which then repeats one
 * Process call and a short sleep until the destructor or another Initialize waits for it to end.
 * The stream setters change records under the stream lock; SetAllParamsToTrox hands those records
 * to the transport, so it has to run after them.
 */
#include "transport/lumora/lmr_trox_common.h"

#include <cstdlib>

#include "transport/lumora/lmr_log.h"

namespace Lumora {

namespace {

std::atomic<uint32_t> g_nextSendConnectionId{kFirstSendConnectionId};
std::atomic<uint32_t> g_nextRecvConnectionId{kFirstRecvConnectionId};
std::atomic<uint64_t> g_sleepOverruns{0};
std::atomic<bool> g_troxInitialized{false};

// Serialises the factories: the one-time transport initialisation and the
// take-and-advance of the connection ids.
rtc_thread::RecursiveMutex& CreationMutex() {
  // Allocated once and never deleted, so the lock still exists for a factory call made while other
  // static objects are being destroyed.
  static rtc_thread::RecursiveMutex* mutex = new rtc_thread::RecursiveMutex();
  return *mutex;
}

// A function rather than a constant because the defaults are needed twice: for the initial value
// of g_makers and when SetConnectionMakersForTesting gets null.
LmrConnectionMakers DefaultMakers() {
  LmrConnectionMakers makers;
  makers.makeSend = &MakeSendConnectionImpl;
  makers.makeRecv = &MakeRecvConnectionImpl;
  return makers;
}

LmrConnectionMakers g_makers = DefaultMakers();  // under CreationMutex

void* TroxMalloc(size_t size) { return malloc(size); }
void TroxFree(void* block) { free(block); }

// Called with the creation lock held.
void TroxConnectionInit() {
  // The caller's creation lock keeps two first factory calls from both passing this check.
  if (g_troxInitialized.load()) {
    return;
  }
  TroxOps ops;
  ops.logCallback = &OXE_TroxLog;
  ops.dataConfLogCallback = &OXE_TroxLog_DataConf;
  ops.logLevel = static_cast<uint32_t>(GetInitialTroxLogLevel());
  ops.mallocFunc = &TroxMalloc;
  ops.freeFunc = &TroxFree;
  LMR_LOG(kLmrLogInfo, "trox loglevel:%d", GetInitialTroxLogLevel());
  g_troxInitialized.store(true);
  TroxInit(ops);
}

}  // namespace

// Reading does not consume the id: repeated calls give 1 until AdvanceSendConnectionId runs, then
// 3. The read and the advance are two separate atomic steps, so a creation must hold the creation
// lock across both or two connections could take one id.
uint32_t NextSendConnectionId() { return g_nextSendConnectionId.load(); }
void AdvanceSendConnectionId() { g_nextSendConnectionId.fetch_add(kConnectionIdStep); }
uint32_t NextRecvConnectionId() { return g_nextRecvConnectionId.load(); }
void AdvanceRecvConnectionId() { g_nextRecvConnectionId.fetch_add(kConnectionIdStep); }

void ResetConnectionIdsForTesting() {
  // The lock keeps the reset from falling between a running factory's read of an id and its
  // advance.
  std::lock_guard<rtc_thread::RecursiveMutex> creation(CreationMutex());
  g_nextSendConnectionId.store(kFirstSendConnectionId);
  g_nextRecvConnectionId.store(kFirstRecvConnectionId);
}

void ReportSleepOverrun(uint32_t wantedMs, int64_t realMs) {
  // fetch_add returns the count before this overrun, so the 1st, 51st and 101st calls see 0, 50
  // and 100 and are logged. The others are only counted.
  uint64_t seen = g_sleepOverruns.fetch_add(1);
  // The layer's log, not the standard output: the output belongs to the
  // application that links the layer, and a warning in it would interleave
  // with what the application prints there.
  if (seen % 50 == 0) {
    LMR_LOG(kLmrLogWarning, "SleepMs Exception, Need sleep time :%d but Real Sleep time :%lld",
            static_cast<int>(wantedMs), static_cast<long long>(realMs));
  }
}

uint64_t SleepOverrunCount() { return g_sleepOverruns.load(); }

bool IsTroxInitialized() { return g_troxInitialized.load(); }

void SetConnectionMakersForTesting(const LmrConnectionMakers* makers) {
  std::lock_guard<rtc_thread::RecursiveMutex> creation(CreationMutex());
  // The makers are copied, so the caller's struct need not outlive this call.
  g_makers = makers != nullptr ? *makers : DefaultMakers();
}

void EnableNoMarkDecode(int flag) { TroxEnableNoMarkDecode(flag != 0); }

// The lock is held across the maker, which covers its reading and advancing of the id. A failed
// creation has two forms: no object at all, or an object whose result is not LMR_OK, which is
// deleted here. Either way the caller gets null.
LmrTroxSendConnection* LmrTroxSendConnection::Create(uint32_t& connectionId, int isDataConf) {
  connectionId = 0;
  std::lock_guard<rtc_thread::RecursiveMutex> creation(CreationMutex());
  TroxConnectionInit();
  // A maker that leaves the result untouched counts as successful.
  int32_t result = LMR_OK;
  LmrTroxSendConnection* connection =
      g_makers.makeSend != nullptr ? g_makers.makeSend(connectionId, isDataConf, &result)
                                   : nullptr;
  if (connection == nullptr) {
    connectionId = 0;
    LMR_LOG(kLmrLogError, "LmrTroxSendConnection create failed");
    return nullptr;
  }
  if (result != LMR_OK) {
    delete connection;
    // The maker writes straight into the caller's variable, so an id it had already stored is
    // cleared again.
    connectionId = 0;
    LMR_LOG(kLmrLogError, "LmrTroxSendConnection initialize failed");
    return nullptr;
  }
  LMR_LOG(kLmrLogInfo, "LmrTroxSendConnection create success.ConnectionId:%u", connectionId);
  return connection;
}

// Follows the same steps as the send factory under the same lock, so a send and a receive creation
// never overlap.
LmrTroxRecvConnection* LmrTroxRecvConnection::Create(uint32_t& connectionId,
                                                     int enableAsyncInput, int isDataConf) {
  connectionId = 0;
  std::lock_guard<rtc_thread::RecursiveMutex> creation(CreationMutex());
  TroxConnectionInit();
  int32_t result = LMR_OK;
  LmrTroxRecvConnection* connection =
      g_makers.makeRecv != nullptr
          ? g_makers.makeRecv(connectionId, enableAsyncInput, isDataConf, &result)
          : nullptr;
  if (connection == nullptr) {
    connectionId = 0;
    LMR_LOG(kLmrLogError, "LmrTroxRecvConnection create failed");
    return nullptr;
  }
  if (result != LMR_OK) {
    delete connection;
    connectionId = 0;
    LMR_LOG(kLmrLogError, "LmrTroxRecvConnection initialize failed");
    return nullptr;
  }
  LMR_LOG(kLmrLogInfo, "LmrTroxRecvConnection create success.ConnectionId:%u", connectionId);
  return connection;
}

// --- Connection base. ---

LmrTroxCommonConnection::LmrTroxCommonConnection(platform::os::Clock* clock)
    : m_clock(clock != nullptr ? clock : platform::os::Clock::Process()) {}

LmrTroxCommonConnection::~LmrTroxCommonConnection() {
  // Set before the wait, so that a turn starting from now on skips the transport's Process. The
  // transport connection may be deleted only after the thread has ended, because a turn uses it
  // without a lock.
  m_stopping.store(true);
  LogPrint(kLmrLogInfo, __LINE__, "~LmrTroxCommonConnection", "Enter");
  WaitForCommonConnetionThreadStop();
  delete m_troxConnection;
  m_troxConnection = nullptr;
  LogPrint(kLmrLogInfo, __LINE__, "~LmrTroxCommonConnection", "Leave");
  delete m_processThread;
  m_processThread = nullptr;
}

bool LmrTroxCommonConnection::WaitForCommonConnetionThreadStop() {
  // m_threadStopped starts out true and turns false only after a successful Start. A thread that
  // was created but never started is therefore not waited for, and a second stop returns at once.
  if (m_processThread == nullptr || m_threadStopped) {
    return true;
  }
  // A late turn (its transport connection or a callback still busy) runs on
  // this connection and its transport connection: both stay until it ended.
  StopWaitingForLate(m_processThread, "Connection process");
  m_threadStopped = true;
  LMR_LOG(kLmrLogInfo, "Connection:%u thread stop successfully", m_connectionId);
  return true;
}

TroxConnection* LmrTroxCommonConnection::CreateTroxConnection(
    uint32_t connectionId, TroxConnectionDirection direction, bool isDataConf) {
  return TroxConnection::Create(connectionId, direction, isDataConf);
}

// The order matters: the old thread ends before its transport connection is deleted, and the
// callbacks are registered before the new thread can run a turn. After a failure, whatever was
// already created stays in the members for the destructor or the next Initialize to delete.
int32_t LmrTroxCommonConnection::Initialize(uint32_t connectionId, uint32_t direction,
                                            const char* threadName, int isDataConf) {
  if (direction != TROX_CONNECTION_SEND && direction != TROX_CONNECTION_RECV) {
    return LMR_ERR_BAD_ARGUMENT;
  }
  // A second Initialize replaces what the first made; the old loop must
  // not outlive the transport connection it drives.
  WaitForCommonConnetionThreadStop();
  delete m_processThread;
  m_processThread = nullptr;
  delete m_troxConnection;
  m_troxConnection = CreateTroxConnection(
      connectionId, static_cast<TroxConnectionDirection>(direction), isDataConf != 0);
  if (m_troxConnection == nullptr) {
    return LMR_ERR_TROX_CREATE;
  }
  m_troxConnection->RegisterOutputCallback(this);
  ConnectionEventEnabled enabled;
  // A receive connection is notified of bandwidth, a send connection of pacing; neither gets the
  // application notice.
  enabled.bandwidthNotify = direction == TROX_CONNECTION_RECV ? 1 : 0;
  enabled.appNotify = 0;
  enabled.pacingNotify = direction == TROX_CONNECTION_SEND ? 1 : 0;
  m_troxConnection->RegisterEventCallback(enabled, this);

  m_processThread = ThreadWrapper::CreateThread(&TroxConnectionProcessThreadFunc, this,
                                                kRealtimePriority, threadName, m_clock);
  if (m_processThread == nullptr) {
    LMR_LOG(kLmrLogError, "Create TroxConnectionProcessThreadFunc failed connection:%u",
            connectionId);
    return LMR_ERR_TROX_CREATE;
  }
  if (!m_processThread->Start()) {
    LMR_LOG(kLmrLogError, "TroxConnectionProcessThreadFunc start failed connection:%u",
            connectionId);
    return LMR_ERR_TROX_CREATE;
  }
  m_threadStopped = false;
  LMR_LOG(kLmrLogInfo, "%s create success, threadId:%u connectionId:%u",
          threadName != nullptr ? threadName : "", 0u, connectionId);
  m_connectionId = connectionId;
  return LMR_OK;
}

int32_t LmrTroxCommonConnection::PushBweParams(const LmrBweParams& params) {
  if (m_troxConnection == nullptr) {
    return LMR_ERR_PARAM;
  }
  TroxBweParams bwe;
  bwe.curBw = params.currBandwidth;
  bwe.minBw = params.miniBandwidth;
  bwe.maxBw = params.maxBandwidth;
  bwe.type = 0;
  bwe.extId = kBweExtensionId;
  // The integer switch becomes a bool: any nonzero delayBasedBwe turns it on.
  bwe.bDelaySensitiveNetwork = params.delayBasedBwe != 0;
  m_troxConnection->SetBweParams(bwe);
  return LMR_OK;
}

int32_t LmrTroxCommonConnection::PushPacingParams(uint32_t pacing, uint32_t bandwidth,
                                                  uint32_t maxBandwidth) {
  if (m_troxConnection == nullptr) {
    return LMR_ERR_PARAM;
  }
  TroxPacingParams pacingParams;
  pacingParams.pacing = pacing;
  pacingParams.bw = bandwidth;
  pacingParams.interval = kPacingNotifyIntervalMs;
  pacingParams.maxBw = maxBandwidth;
  m_troxConnection->SetPacingParams(pacingParams);
  return LMR_OK;
}

int32_t LmrTroxCommonConnection::PushRtcpPacket(TroxStream* stream, const LmrPacket& packet) {
  if (m_troxConnection == nullptr) {
    return LMR_ERR_PARAM;
  }
  TroxPacketInfo info;
  // The record points at the caller's packet bytes and takes no copy here, so they must stay valid
  // for the duration of InputPacket.
  info.data = packet.data;
  info.length = packet.length;
  info.length2 = packet.length;
  info.isRtcp = 1;
  return m_troxConnection->InputPacket(stream, info);
}

bool LmrTroxCommonConnection::TroxConnectionProcessThreadFunc(void* connection) {
  if (connection == nullptr) {
    return false;
  }
  return static_cast<LmrTroxCommonConnection*>(connection)->TroxConnectionProcess();
}

// Process is skipped while stopping, but the sleep is not, so a thread waiting to be ended does
// not spin. The sleep is timed with the same clock that performs it: a measured 13 ms is still
// accepted, 14 ms is reported as an overrun of the wanted 3 ms.
bool LmrTroxCommonConnection::TroxConnectionProcess() {
  if (m_troxConnection != nullptr && !m_stopping.load()) {
    m_troxConnection->Process(nullptr, 0xFFFFFFFFu);
  }
  const int64_t before = m_clock->NowMs();
  m_clock->SleepUs(kProcessTurnSleepUs);
  const int64_t slept = m_clock->NowMs() - before;
  if (slept > kProcessTurnOverrunMs) {
    ReportSleepOverrun(kProcessTurnWantedMs, slept);
  }
  return true;
}

// --- Stream base. ---

LmrTroxCommonStream::LmrTroxCommonStream(uint32_t connectionId, uint32_t streamId,
                                         TroxStream* troxStream)
    : m_connectionId(connectionId), m_streamId(streamId), m_troxStream(troxStream) {
  // These defaults are only recorded here. A derived class or a setter can still change them
  // before SetAllParamsToTrox pushes them.
  m_errorCorrectionParams.fecType = TROX_FEC_SEC3;
  m_errorCorrectionParams.enableArq = 1;
  m_errorCorrectionParams.arqTimeoutThres = kDefaultArqTimeoutMs;
  m_errorCorrectionParams.redRate = 0;
  m_errorCorrectionParams.init = 0;
  m_errorCorrectionParams.enableMulti = 0;

  m_codecParams.codecType = TROX_CODEC_H264;
  m_codecParams.enableE2EE = 0;
  m_codecParams.bitRate = 0;
  m_codecParams.enableLtrf = 0;
  m_codecParams.maxWidth = 0;
  m_codecParams.maxHeight = 0;

  m_streamAttr.priority = kMainStreamPacingPriority;
  m_streamAttr.isMain = 1;

  m_rtpParams.payloadType = 0;
  m_rtpParams.enableCvo = 0;
  m_rtpParams.cvoId = 0;
  m_rtpParams.enableRef = 0;
  m_rtpParams.refId = kDefaultRefExtensionId;
  m_rtpParams.enableBwe = 1;
  m_rtpParams.bweId = kDefaultBweExtensionId;
  m_rtpParams.initSeq = 0;
  m_rtpParams.maxDivideLength = kDefaultMaxDivideLength;
  m_rtpParams.enableServiceStreamId = 0;
  m_rtpParams.serviceStreamId = kDefaultServiceStreamIdExtensionId;
}

// An unknown stream type keeps the previous priority and flags and still returns LMR_OK. The
// change reaches the transport with the next SetAllParamsToTrox.
int32_t LmrTroxCommonStream::SetAttrParams(uint32_t streamType) {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (streamType == LMR_STREAM_MAIN) {
    m_streamAttr.priority = kMainStreamPacingPriority;
    m_streamAttr.isMain = 1;
    // Atomic because the log macros read this flag to route a line, also from code that does not
    // hold the stream lock.
    m_isAux.store(false);
  } else if (streamType == LMR_STREAM_AUX) {
    m_streamAttr.priority = kAuxStreamPacingPriority;
    m_streamAttr.isMain = 0;
    m_isAux.store(true);
  }
  LMR_STREAM_LOG(kLmrLogInfo, "isMain:%d pacingPriority:%d", static_cast<int>(m_streamAttr.isMain),
                 static_cast<int>(m_streamAttr.priority));
  return LMR_OK;
}

int32_t LmrTroxCommonStream::SetSsrcParams(uint32_t rtpSsrc, uint32_t rtcpSsrc) {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  m_sendSsrc.rtpSsrc = rtpSsrc;
  m_sendSsrc.rtcpSsrc = rtcpSsrc;
  m_recvSsrc = m_sendSsrc;
  LMR_STREAM_LOG(kLmrLogInfo, "SetSsrcParams:rtpSsrc:%u rtcpSsrc:%u", rtpSsrc, rtcpSsrc);
  return LMR_OK;
}

// The lock is recursive, so a caller already holding it, such as a derived stream's setter, can
// call this.
int32_t LmrTroxCommonStream::SetAllParamsToTrox() {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  // The chain stops at the first refusal and undoes nothing: if SetCodecParams refuses, the RTP
  // and attribute records have already been handed over, while the error correction and SSRC
  // records have not. A missing transport stream gives the same error code as a refusal.
  const char* failure = nullptr;
  if (m_troxStream == nullptr) {
    failure = "m_troxStream is null";
  } else if (m_troxStream->SetRtpParams(m_rtpParams) != 0) {
    failure = "SetRtpParams failed";
  } else if (m_troxStream->SetAttr(m_streamAttr) != 0) {
    failure = "m_streamAttr failed";
  } else if (m_troxStream->SetCodecParams(m_codecParams) != 0) {
    failure = "SetCodecParams failed";
  } else if (m_troxStream->SetErrorCorrectionParams(m_errorCorrectionParams) != 0) {
    failure = "SetErrorCorrectionParams failed";
  } else if (m_troxStream->SetSendSsrc(m_sendSsrc) != 0) {
    failure = "SetSendSsrc failed";
  } else if (m_troxStream->SetReceiveSsrc(m_recvSsrc) != 0) {
    failure = "SetReceiveSsrc failed";
  }
  if (failure != nullptr) {
    LMR_STREAM_LOG(kLmrLogError, "%s", failure);
    return LMR_ERR_TROX_PARAM_REFUSED;
  }
  return LMR_OK;
}

}  // namespace Lumora
