// VarnNetATEUpImpl: the send front behind VarnNetATEUp::Create
// (netate/varn_netate.h has the contract).
//
// Two locks. The operations mutex serialises the front's operations (media
// message thread, and received RTCP on the caller's receive thread). The
// packet-path lock guards what the engine's send thread shares with them: the
// RTP session, the core, the network statistics, the pool and the cached send
// codec. The send thread takes only the packet-path lock, and nothing is ever
// called out of the front while it is held: packets leave through the
// DataCallback after it is released, and a codec change that the core decides
// under it is applied through the NetATECodecEventCallback once it is
// released. The core therefore reads the codec from the front's cached copy,
// which the front refreshes from the callback at Start, SetNetATEParams and
// SetRedundancyPT and after every change it applies.
// Lock order: operations mutex, then packet-path lock.
#ifndef NETATE_VARN_NETATE_UP_H
#define NETATE_VARN_NETATE_UP_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/core/oxe_net_stat.h"
#include "netate/core/oxe_netate.h"
#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtp_session.h"
#include "netate/varn_netate.h"
#include "netate/varn_netate_front.h"

// Packets of the send front's pool.
#define VARN_NETATE_UP_POOL 10

class VarnNetATEUpImpl final : public VarnNetATEUp {
 public:
  // Creates both mutexes; Create() refuses a front whose mutexes are missing.
  VarnNetATEUpImpl();
  ~VarnNetATEUpImpl() override;
  VarnNetATEUpImpl(const VarnNetATEUpImpl&) = delete;
  VarnNetATEUpImpl& operator=(const VarnNetATEUpImpl&) = delete;

  bool Ready() const { return m_opsLock != nullptr && m_pathLock != nullptr; }

  int32_t Init(uint32_t ssrc, NetATECodecEventCallback* codec, const char* logPath) override;
  int32_t UnInit() override;
  int32_t Start() override;
  int32_t Stop() override;
  int32_t SetLogPath(const char* path, int32_t enable) override;
  int32_t InputFrame(const OXE_SendFrameInfo* frame) override;
  int32_t InputFrame(const NetATEInputPacket* packet) override;
  int32_t RegisterDataOutputCallback(DataCallback* callback) override;
  int32_t UnRegisterDataOutputCallback() override;
  int32_t SetNetATEParams(const OXE_NETATE_PARAMS_STRU* params) override;
  int32_t GetNetATEParams(OXE_NETATE_PARAMS_STRU* params) override;
  int32_t SetRedundancyPT(uint32_t payloadType) override;
  int32_t SetRedundancyPTMode(uint32_t mode) override;
  int32_t GetRemoteReport(NetATERemoteReport* report) override;
  int32_t EnableRtpExtension(int32_t enable) override;
  int32_t GetNetStatistics(NetATEStatistics* stats) override;
  int32_t AudioForcedForwarding(int32_t enable) override;
  int32_t AutoEtractAudioEMB(int32_t enable) override;

  // Test views.
  int32_t State() const { return m_state.load(); }
  uint32_t Ssrc() const { return m_ssrc; }
  uint32_t PoolFreeCount() const;
  // The parameters the core stored (before the depth in use replaces the
  // depth, as GetNetATEParams does). False before Init.
  bool StoredParams(OXE_NETATE_PARAMS_STRU* out) const;

 private:
  // The core's codec access: the cached copy, read and changed under the
  // packet-path lock.
  static int32_t CoreSetCodec(void* user, const OXE_SendCodecInfo* codec);
  static int32_t CoreGetCodec(void* user, OXE_SendCodecInfo* codec);
  // Calls out to the stream (never under the packet-path lock); the first
  // refreshes the cached copy.
  int32_t NetATEGetSendCodec(OXE_SendCodecInfo* codec);
  int32_t NetATESetSendCodec(const OXE_SendCodecInfo* codec);
  // Applies a codec change the core asked for while the lock was held.
  void ApplyPendingCodec();
  void ReleaseAll();
  // Packet-path lock held: the due RTCP packet (or null) and the oldest RTP
  // packet of the data queue, reworked by the core and counted (or null).
  OXE_Packet* RtcpScheduleLocked();
  OXE_Packet* TakeRtpLocked();
  void HandOut(OXE_Packet* rtcp, OXE_Packet* rtp);

  std::atomic<int32_t> m_state{VARN_NETATE_CREATED};
  NetATE_Mutex* m_opsLock = nullptr;
  NetATE_Mutex* m_pathLock = nullptr;
  std::atomic<DataCallback*> m_dataCallback{nullptr};
  NetATECodecEventCallback* m_codecCallback = nullptr;
  uint32_t m_ssrc = 0;
  OXE_RTP_SESSION_STRU* m_session = nullptr;
  OXE_ADAPT_NETATE_HANDLE* m_core = nullptr;
  OXE_NETATE_RTP_LINK m_link{};
  OXE_NETSTAT_STRU m_netStat;
  OXE_PacketPool* m_pool = nullptr;
  bool m_rttSeen = false;
  std::atomic<uint8_t> m_forcedForwarding{0};
  std::atomic<uint8_t> m_embFlag{0};
  // Guarded by the packet-path lock.
  OXE_SendCodecInfo m_codec;
  bool m_codecValid = false;
  bool m_codecPending = false;
  varn_netate::EveryHundred m_poolFullLog;
  varn_netate::EveryHundred m_packErrorLog;
};

#endif  // NETATE_VARN_NETATE_UP_H
