#include "examples/loopback_call/child_channel.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>

namespace loopback {

ChannelRead ReadChannelMessage(int fd, uint8_t* buffer, size_t capacity, size_t* len) {
  *len = 0;
  // A reset is reported once and cleared by the read that reports it: the
  // read after it finds what is still queued, or the end. Two resets in a
  // row cannot come from one peer; the bound only keeps a broken socket
  // from holding the caller.
  constexpr int kMostResets = 2;
  for (int resets = 0; resets <= kMostResets; ++resets) {
    const ssize_t got = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (got > 0) {
      *len = static_cast<size_t>(got);
      return ChannelRead::kMessage;
    }
    if (got == 0) return ChannelRead::kClosed;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ChannelRead::kNothing;
    if (errno != ECONNRESET) return ChannelRead::kClosed;
  }
  return ChannelRead::kClosed;
}

}  // namespace loopback
