/*
 * Carries datagrams between two processes over one IPv4 UDP socket bound to loopback. Listen and
 * Connect both bind through OpenBound and differ in the peer port: Connect sets it, while Listen
 * leaves it 0 until Receive accepts a first datagram and stores its sender's port. Send reads the
 * same atomic, so a listener has to receive before it can send.
 */
#include "examples/loopback_call/udp_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace loopback {

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr uint8_t kRtcpFirstType = 192;
constexpr uint8_t kRtcpLastType = 223;
// The layer's keep-alive on its RTCP path: 0x78 0x80, two zero bytes and
// the sender's SSRC. Its second byte is no RTCP type, and on a socket that
// carries RTP and RTCP alike only its form tells where it came from.
constexpr uint8_t kKeepAliveFirst = 0x78;
constexpr uint8_t kKeepAliveSecond = 0x80;
constexpr size_t kRtcpKeepAliveLength = 8;

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(kLoopback);
  return a;
}

}  // namespace

bool IsRtcpDatagram(const uint8_t* data, size_t len) {
  if (data == nullptr || len < 2) return false;
  // Tested before the range: 0x80 is 128, below 192, so the keep-alive would otherwise pass for
  // RTP.
  if (len == kRtcpKeepAliveLength && data[0] == kKeepAliveFirst && data[1] == kKeepAliveSecond) return true;
  // RTP payload type 96 reads as 96, or as 224 with the marker bit, both outside 192..223.
  return data[1] >= kRtcpFirstType && data[1] <= kRtcpLastType;
}

UdpLink::~UdpLink() { Close(); }

void UdpLink::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

static bool OpenBound(uint16_t port, int* fd, UdpAddress* local, std::string* error) {
  *fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (*fd < 0) {
    *error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in a = LoopbackAddress(port);
  if (::bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    // Saved first, because close may overwrite errno before the message is built.
    const int e = errno;
    ::close(*fd);
    *fd = -1;
    *error = e == EADDRINUSE ? "port " + std::to_string(port) + " on 127.0.0.1 is in use"
                             : "cannot bind 127.0.0.1:" + std::to_string(port) + ": " +
                                   std::strerror(e);
    return false;
  }
  // For port 0 the kernel picks the port, so the bound address is read back.
  socklen_t len = sizeof(a);
  ::getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len);
  local->ip = kLoopback;
  local->port = ntohs(a.sin_port);
  return true;
}

bool UdpLink::Listen(uint16_t port, std::string* error) {
  Close();
  peerPort_ = 0;
  return OpenBound(port, &fd_, &local_, error);
}

bool UdpLink::Connect(uint16_t peerPort, std::string* error) {
  Close();
  if (!OpenBound(0, &fd_, &local_, error)) return false;
  peerPort_ = peerPort;
  return true;
}

UdpAddress UdpLink::peer() const {
  UdpAddress p;
  p.ip = kLoopback;
  p.port = peerPort_.load();
  return p;
}

bool UdpLink::Send(const uint8_t* data, size_t len) {
  const uint16_t port = peerPort_.load();
  if (fd_ < 0 || port == 0) return false;
  sockaddr_in to = LoopbackAddress(port);
  // With a full send buffer this fails at once instead of blocking the sending thread.
  const ssize_t sent = ::sendto(fd_, data, len, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
                                sizeof(to));
  return sent == static_cast<ssize_t>(len);
}

int UdpLink::Receive(uint8_t* buffer, size_t capacity, int timeoutMs) {
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
  if (ready < 0) return -1;
  sockaddr_in from{};
  socklen_t fromLen = sizeof(from);
  // MSG_TRUNC returns the datagram's real length: 3000 bytes for a 2048-byte buffer give 3000,
  // which the capacity check below rejects.
  const ssize_t got = ::recvfrom(fd_, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
  if (got < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  // Only 127.0.0.1 is ever a peer; a datagram larger than the buffer is
  // dropped rather than handed on cut.
  if (ntohl(from.sin_addr.s_addr) != kLoopback || static_cast<size_t>(got) > capacity) return 0;
  const uint16_t fromPort = ntohs(from.sin_port);
  uint16_t expected = 0;
  // Port 0 is swapped for the sender's port. Otherwise the exchange fails and loads the stored
  // port into `expected`, so a known peer passes and a stranger yields 0, like a time-out.
  if (!peerPort_.compare_exchange_strong(expected, fromPort) && expected != fromPort) return 0;
  return static_cast<int>(got);
}

}  // namespace loopback
