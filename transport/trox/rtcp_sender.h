// The RTCP writer of one transport stream.
//
// The stream marks what it wants to report or request (sender report,
// receiver report block, NACK list, key-frame request, TMMBN answer,
// long-term-reference messages, expected frame rate, loss map) and, once per
// connection processing turn, calls BuildRtcp, which assembles one compound
// packet from whatever is pending into a packet buffer of the connection's
// pool. Every compound packet starts with an SR or an RR followed by the SDES
// that carries our CNAME and our latest RTT.
//
// The writer also remembers when it sent its last 60 SRs, so that the
// stream's RtcpReceiver can turn the last-SR field of a received report block
// back into a send time (GetSrSendTime) and compute the round-trip time.
//
// Threads: BuildRtcp, GetNackInfo, SetNackList, SendRrBlockInfo and
// SetPktBitList run on the connection's processing thread; the other setters
// may come from any thread that calls the stream, and GetSrSendTime from the
// packet input thread. The writer takes no lock: the values those threads
// share are atomic words, and a stale SR history entry costs one RTT sample.
#ifndef TRANSPORT_TROX_RTCP_SENDER_H
#define TRANSPORT_TROX_RTCP_SENDER_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "transport/trox/rtcp_packet.h"
#include "transport/trox/rtp_packet.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_types.h"

namespace trox {

class RtcpSender {
 public:
  static constexpr uint32_t kSrHistorySize = 60;
  static constexpr uint32_t kAppDataSize = 1500;
  static constexpr uint32_t kXrBitListSize = 300;

  // `clock` (not owned) gives the steady time; null means the process clock.
  explicit RtcpSender(uint32_t streamId, platform::os::Clock* clock = nullptr);
  RtcpSender(const RtcpSender&) = delete;
  RtcpSender& operator=(const RtcpSender&) = delete;

  void SetPacketId(const TroxPacketId& id);
  void SetLocalSsrc(uint32_t ssrc);
  void SetRemoteSsrc(uint32_t ssrc);

  // Marks an SR for the next compound packet.
  void SetSendSr();
  // Keeps `block` as the report block of the next RR and marks an RR.
  void SendRrBlockInfo(const RTCPReportBlock& block);
  // Replaces the NACK list (only its first 450 numbers are ever sent) and
  // marks a NACK.
  void SetNackList(const uint16_t* numbers, uint32_t count);
  void SetNackList(const std::vector<uint16_t>& numbers);
  // Marks a FIR unless one was marked within the last 100 ms.
  void RequestFir();
  // Asks the peer for `rate` frames per second (APP "MREQ"); also marks an SR.
  void SetExpectFrameRate(uint32_t rate);
  // Confirms a TMMBR with `kbps`.
  void SetTmmbn(uint32_t kbps);
  // A new non-zero long-term-reference id, sent as RPSI until acknowledged.
  void SetLtrfId(uint32_t id);
  // Acknowledges the peer's long-term reference `pictureId`.
  void SetRpsiAck(uint32_t pictureId);
  // The peer acknowledged our RPSI: stop repeating it.
  void SetRpsiAcked();
  // Loss map for the XR loss RLE block: numbers `begin`..`end` (inclusive),
  // one 16-bit chunk per 15 numbers in `bits` (`length` bytes; a set bit means
  // received). A range whose chunks would not fit the 300-byte list, or that
  // runs backwards, is refused and logged.
  void SetPktBitList(uint16_t begin, uint16_t end, const uint8_t* bits, uint32_t length);

  // Writes one compound packet of what is pending into `packet` and sets its
  // length. 0 on success; -1 when nothing is pending, a step failed or
  // nothing could be written.
  int32_t BuildRtcp(const BuildRtcpPacketParam& param, RtpPacket* packet);

  // Compound packets in which a FIR was due.
  uint32_t GetFirCount() const { return firRequestCount_.load(); }

  // For a combined multi-stream NACK: when a NACK is pending, fills `record`
  // (at most 450 numbers), clears the NACK and returns 1; else 0.
  int32_t GetNackInfo(StreamNackRecord* record);

  // Send time in ms of the SR whose compact NTP is `lastSr`, among the last
  // 60 sent; 0 for 0, before any SR, or when not found. Any thread.
  uint32_t GetSrSendTime(uint32_t lastSr) const;

 private:
  int32_t BuildSR(uint8_t* buffer, uint32_t& position);
  int32_t BuildRR(uint8_t* buffer, uint32_t& position);
  int32_t BuildFIR(uint8_t* buffer, uint32_t& position);
  int32_t BuildTMMBN(uint8_t* buffer, uint32_t& position);
  void BuildExpectFrameRate();
  bool BuildRPSI(uint8_t* buffer, uint32_t& position, uint8_t format, uint32_t value);
  int32_t BuildAPP(uint8_t* buffer, uint32_t& position);
  int32_t BuildXR(uint8_t* buffer, uint32_t& position);
  int32_t BuildNACK(uint8_t* buffer, uint32_t& position);
  bool AnyPending() const;
  uint32_t NowMs() const { return static_cast<uint32_t>(clock_->NowMs()); }

  platform::os::Clock* const clock_;
  const uint32_t mode_ = 1;  // every compound packet starts with SR or RR

  // SR history, newest first: compact NTP and send time in ms.
  std::atomic<uint32_t> srCompactNtp_[kSrHistorySize];
  std::atomic<uint32_t> srSendTimeMs_[kSrHistorySize];

  std::atomic<uint32_t> rpsiAckPictureId_{0};
  uint32_t packetCount_ = 0;
  uint32_t octetCount_ = 0;
  uint32_t lastFirSeqChangeMs_ = 0;

  std::atomic<uint32_t> localSsrc_{0};
  std::atomic<uint32_t> remoteSsrc_{0};

  uint32_t appName_ = 0;
  uint16_t appDataLength_ = 0;

  std::atomic<uint32_t> pendingTmmbn_{0};
  std::atomic<uint32_t> pendingExpectFrameRate_{0};
  std::atomic<uint32_t> pendingNack_{0};
  std::atomic<uint32_t> pendingSr_{0};
  std::atomic<uint32_t> pendingRr_{0};
  std::atomic<uint32_t> pendingFir_{0};
  std::atomic<uint32_t> pendingXr_{0};
  std::atomic<uint32_t> pendingNewLtrf_{0};
  std::atomic<uint32_t> pendingRpsiAck_{0};
  std::atomic<uint32_t> pendingApp_{0};
  std::atomic<uint32_t> rpsiAcked_{0};

  std::atomic<uint32_t> ltrfId_{0};
  uint16_t nackList_[kMaxStreamNackNumbers] = {};
  uint32_t nackCount_ = 0;
  std::atomic<uint32_t> tmmbnKbps_{0};
  std::atomic<uint32_t> expectFrameRate_{0};
  std::atomic<uint32_t> lastFirArmedMs_{0};
  RTCPReportBlock reportBlock_;
  uint32_t reportBlockFresh_ = 0;

  [[maybe_unused]] const uint32_t streamId_;
  uint8_t appSubType_ = 0;
  uint8_t firSeq_ = 0;
  char cname_[kRtcpMaxCname + 1] = "OXE";

  uint8_t appData_[kAppDataSize] = {};
  std::atomic<uint32_t> firRequestCount_{0};
  uint8_t xrBitList_[kXrBitListSize] = {};
  uint16_t xrBegin_ = 0;
  uint16_t xrEnd_ = 0;
  uint16_t xrChunkBytes_ = 0;

  TroxPacketId packetId_;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_RTCP_SENDER_H
