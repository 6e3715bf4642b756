// The real network of a two-process call: one UDP socket on 127.0.0.1 that
// carries both RTP and RTCP (told apart as RFC 5761 describes), to a peer
// that is also on 127.0.0.1. The listening side learns its peer from the
// first datagram it receives; the calling side knows it from the start.
//
// One thread sends and one receives; Send and Receive may run at the same
// time (the peer address is an atomic once learnt).
#ifndef EXAMPLES_LOOPBACK_CALL_UDP_LINK_H
#define EXAMPLES_LOOPBACK_CALL_UDP_LINK_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "examples/loopback_call/pcap_writer.h"

namespace loopback {

// True when a datagram is RTCP rather than RTP: its second byte (marker bit
// and payload type of RTP) lies in 192..223, the RTCP packet types SR to
// the feedback range; or it is the layer's 8-byte keep-alive of its RTCP
// path (0x78 0x80 0 0, SSRC), which goes to the layer as RTCP. Too short to
// tell: false.
bool IsRtcpDatagram(const uint8_t* data, size_t len);

class UdpLink {
 public:
  UdpLink() = default;
  ~UdpLink();
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;

  // Binds 127.0.0.1:port and waits for the peer. False with a one-line
  // reason ("port 5004 is in use") when the port cannot be taken.
  bool Listen(uint16_t port, std::string* error);
  // Binds an ephemeral port on 127.0.0.1 and sends to 127.0.0.1:peerPort.
  bool Connect(uint16_t peerPort, std::string* error);
  // Sends one datagram to the peer; false before the peer is known or on a
  // send error (a peer not listening yet is not an error for UDP).
  bool Send(const uint8_t* data, size_t len);
  // Waits up to `timeoutMs` for a datagram: its length, 0 on time-out, -1 on
  // an error. The listening side takes the first sender as its peer and
  // ignores datagrams from anyone else.
  int Receive(uint8_t* buffer, size_t capacity, int timeoutMs);
  void Close();

  bool has_peer() const { return peerPort_.load() != 0; }
  UdpAddress local() const { return local_; }
  UdpAddress peer() const;

 private:
  int fd_ = -1;
  UdpAddress local_;
  std::atomic<uint16_t> peerPort_{0};
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_UDP_LINK_H
