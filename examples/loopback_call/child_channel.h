// The coordinator's end of the channel to an endpoint process: a
// SOCK_SEQPACKET socket pair, one message per datagram.
//
// An endpoint process ends right after its last message, usually with
// packets the coordinator sent it still unread. Linux then marks the
// coordinator's socket with ECONNRESET, and the next read reports that
// error before the messages still queued on this side; a read after it
// gets them, and the end of the stream comes only once they are all read.
// Reading stops at that end, not at the reset, so a side's last message
// (its final counters) is never lost, however the scheduler ordered the
// two processes.
#ifndef EXAMPLES_LOOPBACK_CALL_CHILD_CHANNEL_H
#define EXAMPLES_LOOPBACK_CALL_CHILD_CHANNEL_H

#include <cstddef>
#include <cstdint>

namespace loopback {

enum class ChannelRead {
  kMessage,  // *len bytes of one message are in the buffer
  kNothing,  // nothing waiting now
  kClosed,   // the peer is gone and everything it sent has been read
};

// Reads one waiting message from `fd` without blocking (a message longer
// than `capacity` is cut to it). Any thread; the socket is the caller's.
ChannelRead ReadChannelMessage(int fd, uint8_t* buffer, size_t capacity, size_t* len);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CHILD_CHANNEL_H
