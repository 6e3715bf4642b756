// A relay participant's end of the test relay (dataconf_relay.h): one UDP
// socket on 127.0.0.1 (port chosen by the OS) that sends to the relay's
// port and receives what the relay sends. Every participant program keeps
// one for its whole run; any thread may send, one thread receives.
#ifndef TESTS_DATACONF_RELAY_SOCKET_H
#define TESTS_DATACONF_RELAY_SOCKET_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace relay_wire {

class RelaySocket {
 public:
  RelaySocket() = default;
  ~RelaySocket() {
    if (m_fd >= 0) close(m_fd);
  }
  RelaySocket(const RelaySocket&) = delete;
  RelaySocket& operator=(const RelaySocket&) = delete;

  // Binds the socket and aims it at the relay's port: false when it could
  // not be made.
  bool Open(uint16_t relay_port) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_fd < 0) return false;
    // Room for what the relay sends while this process is slow (a loaded
    // machine, a sanitizer): a datagram dropped here is a message lost.
    int size = 4 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return false;
    m_relay.sin_family = AF_INET;
    m_relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_relay.sin_port = htons(relay_port);
    return true;
  }
  void Send(const uint8_t* data, size_t length) const {
    sendto(m_fd, data, length, 0, reinterpret_cast<const sockaddr*>(&m_relay), sizeof(m_relay));
  }
  // One of the test's control kinds (relay_wire.h).
  void Control(uint8_t kind) const { Send(&kind, 1); }
  // One datagram into `buffer`, waiting at most 100 ms: its length, or 0
  // when none came (or it was empty).
  size_t Receive(uint8_t* buffer, size_t size) const {
    pollfd p = {m_fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return 0;
    const ssize_t got = recv(m_fd, buffer, size, 0);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  int m_fd = -1;
  sockaddr_in m_relay = {};
};

}  // namespace relay_wire

#endif  // TESTS_DATACONF_RELAY_SOCKET_H
