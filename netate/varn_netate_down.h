// VarnNetATEDownImpl: the receive front behind VarnNetATEDown::Create
// (netate/varn_netate.h has the contract).
//
// Two mutexes. The operations mutex serialises InputFrame (caller's receive
// thread) and the operations of the media message thread; the processing
// mutex guards everything PacketProcess touches (session, core, network
// statistics, arrival and packet-duration bookkeeping, output record), so the
// operations that change those take it too. InputFrame and PacketProcess
// meet only in the pool's data queue, which has its own lock. The
// DataCallback runs inside PacketProcess: OnProcessedData under the
// processing mutex (it feeds the engine), OnSendData (the receiver report,
// bound for the application) after it is released.
// Lock order: operations mutex, then processing mutex.
#ifndef NETATE_VARN_NETATE_DOWN_H
#define NETATE_VARN_NETATE_DOWN_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/core/oxe_net_stat.h"
#include "netate/core/oxe_netate.h"
#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtp_session.h"
#include "netate/varn_netate.h"
#include "netate/varn_netate_front.h"

// Packets of the receive front's pool: what arrives between two render pulls.
#define VARN_NETATE_DOWN_POOL 120
// A shorter packet duration is applied after this many measurements of it.
#define VARN_NETATE_SHORTER_DURATION_COUNT 51
// Spacing of the statistics log lines (a read more than 4499 ms after the
// previous logged one writes them).
#define VARN_NETATE_STAT_LOG_MS 4500

class VarnNetATEDownImpl final : public VarnNetATEDown {
 public:
  VarnNetATEDownImpl();
  ~VarnNetATEDownImpl() override;
  VarnNetATEDownImpl(const VarnNetATEDownImpl&) = delete;
  VarnNetATEDownImpl& operator=(const VarnNetATEDownImpl&) = delete;

  bool Ready() const { return m_opsLock != nullptr && m_procLock != nullptr; }

  int32_t Init(uint32_t remoteSsrc, uint32_t localSsrc, const char* logPath) override;
  int32_t UnInit() override;
  int32_t Start() override;
  int32_t Stop() override;
  int32_t SetLogPath(const char* path, int32_t enable) override;
  int32_t RegisterDataOutputCallback(DataCallback* callback) override;
  int32_t InputFrame(const NetATEInputPacket* packet) override;
  int32_t SetDecFrequency(int32_t sampleRate) override;
  int32_t GetNetStatistics(NetATEStatistics* stats) override;
  int32_t SetNetATEParams(const int32_t* mode) override;
  int32_t GetActiveTime() override;
  void PacketProcess() override;
  void ResetJitter(int32_t unused) override;

  // Test views.
  int32_t State() const { return m_state.load(); }
  uint32_t AppliedPacketMs() const;
  uint32_t QueuedCount() const;
  uint32_t ParseErrorCount() const;

 private:
  void ReleaseAll();
  // Processing mutex held.
  void ProcessRtcp(OXE_Packet* packet);
  void ProcessRtp(OXE_Packet* packet);
  void DetectPacketDuration(const OXE_Packet* packet);
  void ApplyPacketDuration(uint32_t ms);
  // False when a released packet failed to parse (the round ends).
  bool ReleaseOrdered(DataCallback* callback);
  // Builds the receiver report that falls due into `report` (room for
  // OXE_PACKET_DATA_SIZE bytes); its length, 0 when none. Processing mutex
  // held.
  uint32_t RtcpScheduleLocked(uint8_t* report);
  void NoteRoundTrip(uint32_t jitterOff);
  void LogStatistics(const NetATEStatistics& s);

  std::atomic<int32_t> m_state{VARN_NETATE_CREATED};
  NetATE_Mutex* m_opsLock = nullptr;
  NetATE_Mutex* m_procLock = nullptr;
  std::atomic<DataCallback*> m_dataCallback{nullptr};
  uint32_t m_remoteSsrc = 0;
  OXE_RTP_SESSION_STRU* m_session = nullptr;
  OXE_ADAPT_NETATE_HANDLE* m_core = nullptr;
  OXE_NETATE_RTP_LINK m_link{};
  OXE_NETSTAT_STRU m_netStat;
  OXE_PacketPool* m_pool = nullptr;
  OXE_Packet* m_out = nullptr;  // records the core releases in order
  // Processing mutex.
  uint32_t m_lastArrival = 0;
  uint32_t m_maxInterval = 0;  // since the last statistics read
  uint32_t m_packetMs = 0;     // last measured packet duration
  uint32_t m_lastSsrc = 0;
  uint32_t m_lastTs = 0;
  uint16_t m_lastSeq = 0;
  bool m_detecting = false;
  uint32_t m_shorterCount = 0;
  uint32_t m_appliedMs = 0;
  int32_t m_recvRate = 0;
  bool m_rttSeen = false;
  uint32_t m_parseErrors = 0;
  uint32_t m_lastStatLog = 0;
  std::atomic<uint32_t> m_jitterRestart{0};
  varn_netate::EveryHundred m_stateLog;
  varn_netate::EveryHundred m_poolFullLog;
  varn_netate::EveryHundred m_coreErrorLog;
};

#endif  // NETATE_VARN_NETATE_DOWN_H
