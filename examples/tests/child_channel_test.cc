// The coordinator's reading of an endpoint's channel: every message the
// endpoint sent before it ended is read, also when the endpoint ended with
// messages of the coordinator still unread (the kernel then reports a reset
// ahead of them).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "examples/loopback_call/child_channel.h"

namespace loopback {
namespace child_channel_test {
namespace {

// Reads until the channel says nothing waits or it is closed; the messages
// read, then "<closed>" or "<nothing>".
std::vector<std::string> ReadAll(int fd) {
  std::vector<std::string> seen;
  uint8_t buf[64];
  for (int i = 0; i < 16; ++i) {
    size_t len = 0;
    const ChannelRead r = ReadChannelMessage(fd, buf, sizeof(buf), &len);
    if (r == ChannelRead::kMessage) {
      seen.emplace_back(reinterpret_cast<const char*>(buf), len);
      continue;
    }
    seen.push_back(r == ChannelRead::kClosed ? "<closed>" : "<nothing>");
    break;
  }
  return seen;
}

TEST(ChildChannelTest, AnEndedPeersMessagesAreAllReadBeforeTheEnd) {
  struct Case {
    const char* name;
    int unreadByPeer;  // messages of ours the peer never read
    std::vector<std::string> peerSends;
    bool peerEnds;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"peer ended with our packets unread", 3, {"counters", "stopped"}, true,
       {"counters", "stopped", "<closed>"}},
      {"peer ended having read everything", 0, {"stopped"}, true, {"stopped", "<closed>"}},
      {"peer ended with our packets unread, said nothing", 2, {}, true, {"<closed>"}},
      {"peer still there, nothing more to say", 1, {"counters"}, false,
       {"counters", "<nothing>"}},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    for (int i = 0; i < c.unreadByPeer; ++i) {
      ASSERT_EQ(::send(pair[0], "rtp", 3, MSG_NOSIGNAL), 3);
    }
    for (const std::string& m : c.peerSends) {
      ASSERT_EQ(::send(pair[1], m.data(), m.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(m.size()));
    }
    if (c.peerEnds) ::close(pair[1]);
    EXPECT_EQ(ReadAll(pair[0]), c.expected) << c.name;
    ::close(pair[0]);
    if (!c.peerEnds) ::close(pair[1]);
  }
}

}  // namespace
}  // namespace child_channel_test
}  // namespace loopback
