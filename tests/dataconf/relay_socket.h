// A relay participant's end of the test relay (dataconf_relay.h): one UDP
// socket on 127.0.0.1 (port chosen by the OS) that sends to the relay's
// port and receives what the relay sends. Every participant program keeps
// one for its whole run; any thread may send, one thread receives.
// RepeatedControl and ControlAnswers carry the test's control messages
// across a lost datagram: the message is said again until its answer came.
#ifndef TESTS_DATACONF_RELAY_SOCKET_H
#define TESTS_DATACONF_RELAY_SOCKET_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/dataconf/relay_wire.h"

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
  // One datagram into `buffer`, waiting at most `ms` (100 ms by default):
  // its length, or 0 when none came (or it was empty).
  size_t Receive(uint8_t* buffer, size_t size, int ms = 100) const {
    pollfd p = {m_fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return 0;
    const ssize_t got = recv(m_fd, buffer, size, 0);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  // Says bye until the relay's farewell comes, at most `bound_ms`; reads
  // the socket itself, so only once no other thread receives on it. What
  // else arrives meanwhile is dropped. False when no farewell came (the
  // relay gone, or every answer lost): the participant leaves all the
  // same, and the relay's own exit code says whether it heard the bye.
  bool Leave(int bound_ms = 10000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    uint8_t buffer[2048];  // only the kind is read: a longer datagram comes cut
    while (std::chrono::steady_clock::now() < end) {
      Control(kKindBye);
      const auto again =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(kControlResendMs);
      while (std::chrono::steady_clock::now() < again) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            again - std::chrono::steady_clock::now());
        const size_t got = Receive(buffer, sizeof(buffer), static_cast<int>(left.count()) + 1);
        if (got >= 1 && buffer[0] == kKindFarewell) return true;
      }
    }
    return false;
  }

 private:
  int m_fd = -1;
  sockaddr_in m_relay = {};
};

// The hello of participant `number`, and the done of its barrier `round`.
inline std::vector<uint8_t> HelloMessage(int number) {
  return {kKindHello, static_cast<uint8_t>(number)};
}
inline std::vector<uint8_t> DoneMessage(int round) {
  return {kKindDone, static_cast<uint8_t>(round)};
}

// A control message that waits for an answer: sent when made, and again
// by Repeat() once kControlResendMs passed since the last send. The
// waiting loop calls Repeat() each time round; the relay answers a repeat
// as it answered the first, so an answer lost, or a message lost, costs
// one interval.
class RepeatedControl {
 public:
  RepeatedControl(const RelaySocket& socket, std::vector<uint8_t> message)
      : m_socket(socket), m_message(std::move(message)) {
    Send();
  }
  void Repeat() {
    if (std::chrono::steady_clock::now() - m_sent >= std::chrono::milliseconds(kControlResendMs)) {
      Send();
    }
  }

 private:
  void Send() {
    m_socket.Send(m_message.data(), m_message.size());
    m_sent = std::chrono::steady_clock::now();
  }
  const RelaySocket& m_socket;
  std::vector<uint8_t> m_message;
  std::chrono::steady_clock::time_point m_sent;
};

// The relay's answers as the receiving thread sees them, read by the
// thread that waits for them. Repeats change nothing: the start is a flag,
// the finishes are the highest barrier answered.
class ControlAnswers {
 public:
  // True when `datagram` was a start or a finish (and is taken).
  bool Take(const uint8_t* datagram, size_t length) {
    if (length >= 1 && datagram[0] == kKindStart) {
      m_started.store(true);
      return true;
    }
    if (length >= 2 && datagram[0] == kKindFinish) {
      int seen = m_finished.load();
      while (datagram[1] > seen && !m_finished.compare_exchange_weak(seen, datagram[1])) {
      }
      return true;
    }
    return false;
  }
  bool started() const { return m_started.load(); }
  // The highest barrier every participant reached, 0 before the first.
  int finished() const { return m_finished.load(); }

 private:
  std::atomic<bool> m_started{false};
  std::atomic<int> m_finished{0};
};

// One probe socket's question: what it says until the answer comes.
struct ControlAsk {
  const RelaySocket* socket;
  std::vector<uint8_t> request;
};

// For the probes, which read their sockets themselves: every one of `asks`
// says its request until a datagram of kind `answer` arrives on its socket,
// all within `bound_ms`; `between()` runs each time round (the probe's
// keep-alives). What else arrives meanwhile is dropped. True when every
// answer came.
template <class Between>
bool AskAll(const std::vector<ControlAsk>& asks, uint8_t answer, int bound_ms, Between between) {
  std::vector<RepeatedControl> again;
  again.reserve(asks.size());
  for (const ControlAsk& ask : asks) again.emplace_back(*ask.socket, ask.request);
  std::vector<bool> answered(asks.size(), false);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  uint8_t buffer[2048];
  while (std::chrono::steady_clock::now() < end) {
    between();
    bool all = true;
    for (size_t i = 0; i < asks.size(); ++i) {
      if (answered[i]) continue;
      again[i].Repeat();
      const size_t got = asks[i].socket->Receive(buffer, sizeof(buffer), 10);
      answered[i] = got >= 1 && buffer[0] == answer;
      all = all && answered[i];
    }
    if (all) return true;
  }
  return false;
}

}  // namespace relay_wire

#endif  // TESTS_DATACONF_RELAY_SOCKET_H
