// The RTCP receiver of one transport stream.
//
// The connection finds the stream of an incoming RTCP packet and the stream
// hands the bytes here. The receiver walks the compound packet with
// RTCPParserV2 and fills one RtcpPacketInfo for the stream to act on: NACK
// lists for the retransmission cache, key-frame requests (FIR with
// duplicate suppression, PLI, the legacy FIR), TMMBR/TMMBN rates,
// long-term-reference messages, APP and XR data, and from report blocks about
// our own SSRC the round-trip time, which needs the send times our
// RtcpSender remembers for its SRs.
//
// Threads: IncomingRtcpPacket runs on the thread that delivers the packet;
// GetLastSrInfo, GetRtt and GetPeerRtt are read from the connection's
// processing thread. The last SR received and its arrival time are guarded
// by the receiver's lock; the other shared words are atomic.
#ifndef TRANSPORT_TROX_RTCP_RECEIVER_H
#define TRANSPORT_TROX_RTCP_RECEIVER_H

#include <atomic>
#include <cstdint>

#include "transport/trox/critical_section.h"
#include "transport/trox/rtcp_packet.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

namespace trox {

class RTCPParserV2;
class RtcpSender;

constexpr uint32_t kKeyRequestFir = 64;
constexpr uint32_t kKeyRequestOldFir = 0x10000;

class RtcpReceiver {
 public:
  // `clock` (not owned) gives the steady time; null means the process clock.
  explicit RtcpReceiver(platform::os::Clock* clock = nullptr);
  RtcpReceiver(const RtcpReceiver&) = delete;
  RtcpReceiver& operator=(const RtcpReceiver&) = delete;

  void SetPacketId(const TroxPacketId& id);
  // Our RTP SSRC; 0 turns off RTT and extension-block handling.
  void SetSSRC(uint32_t ssrc);
  // The peer's RTP SSRC; while 0, SRs are reported as flag 0x4.
  void SetRemoteSSRC(uint32_t ssrc);
  // The stream's writer, asked for SR send times; not owned, may be null.
  void SetRtcpSender(const RtcpSender* sender);
  // The stream's RTP parameters are of no use here.
  void SetRtpParams(const TroxRtpParams& params) { (void)params; }

  // Parses one compound packet and adds what it held to `info`. -1 when the
  // data is not RTCP (info untouched), else 0.
  int32_t IncomingRtcpPacket(const uint8_t* data, uint32_t length, RtcpPacketInfo* info);

  // 64 when the last packet held a FIR, 0x10000 for a legacy FIR, else 0.
  uint32_t GetLastKeyRequestType() const { return lastKeyRequestType_; }
  // Compact NTP of the last SR received and of its local arrival; both 0
  // before the first SR.
  void GetLastSrInfo(uint32_t* lastSr, uint32_t* arrival);
  // The peer's RTT from its SDES "RTT" item; 0 until one arrives.
  uint32_t GetPeerRtt() const { return peerRtt_; }
  // Our latest RTT in ms from report blocks about our SRs.
  uint16_t GetRtt() const { return lastRtt_; }

 private:
  struct LastSr {
    uint32_t ntpSeconds = 0;
    uint32_t ntpFraction = 0;
    uint32_t rtpTimestamp = 0;
    uint32_t packetCount = 0;
    uint32_t octetCount = 0;
    uint32_t arrivalCompactNtp = 0;
  };

  void HandleSrRr(RTCPParserV2& parser, RtcpPacketInfo* info);
  void HandleReportBlock(const RTCPParserV2& parser, uint8_t reportCount, RtcpPacketInfo* info);
  void HandleSdes(RTCPParserV2& parser);
  void HandleNack(RTCPParserV2& parser, RtcpPacketInfo* info);
  void HandleArqNack(const RTCPParserV2& parser, RtcpPacketInfo* info);
  void HandleRpsi(RTCPParserV2& parser, RtcpPacketInfo* info, bool ack);
  void HandleSli(RTCPParserV2& parser, RtcpPacketInfo* info);
  void HandleTmmb(RTCPParserV2& parser, RtcpPacketInfo* info, bool notification);
  void HandleFir(RTCPParserV2& parser, RtcpPacketInfo* info);
  void HandleOldFir(RTCPParserV2& parser, RtcpPacketInfo* info);
  void HandleXr(RTCPParserV2& parser, RtcpPacketInfo* info);
  void HandleApp(RTCPParserV2& parser, RtcpPacketInfo* info);
  uint32_t NowNtpMs() const;

  platform::os::Clock* const clock_;
  TroxPacketId packetId_;
  std::atomic<uint32_t> localSsrc_{0};
  std::atomic<uint32_t> remoteSsrc_{0};
  std::atomic<const RtcpSender*> sender_{nullptr};

  CriticalSection lock_;
  LastSr lastSr_;  // guarded by lock_

  std::atomic<uint16_t> lastRtt_{0};
  int32_t minOneWayDelay_ = INT32_MAX;
  uint16_t relativeDelay_ = 0;
  uint32_t lastFirSender_ = 0;
  uint32_t lastFirSequence_ = 0xFFFFFFFFu;
  uint64_t lastFirMs_ = 0;
  uint64_t lastOldFirMs_ = 0;
  std::atomic<uint32_t> lastKeyRequestType_{0};
  bool nackListFilled_ = false;
  std::atomic<uint32_t> peerRtt_{0};
  char peerCname_[kRtcpMaxCname + 2] = {};
};

}  // namespace trox

#endif  // TRANSPORT_TROX_RTCP_RECEIVER_H
