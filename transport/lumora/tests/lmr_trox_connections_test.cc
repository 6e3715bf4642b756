// The send and receive connections: which packets they route and what they
// answer for the rest, stream numbering, and the drop-frame decision on the
// pacer's status. Each connection is given a transport connection on a
// manual clock and runs no process thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "transport/lumora/lmr_trox_recv_connection_impl.h"
#include "transport/lumora/lmr_trox_send_connection_impl.h"
#include "transport/lumora/tests/lmr_log_capture.h"
#include "transport/lumora/tests/lmr_recording_trox_stream.h"
#include "transport/lumora/tests/lmr_test_packet.h"
#include "transport/trox/trox_connection_impl.h"

namespace lmr_connections_test {

using Bytes = std::vector<uint8_t>;

using lmr_test::Packet;

// A receiver report (PT 201) with no blocks.
Bytes Rtcp() { return {0x80, 201, 0, 1, 0x61, 0x62, 0x63, 0x64}; }

// Records what the send connection hands out. The bytes are copied inside the call, because with
// padding on the packet lies in a buffer owned by the stream and need not outlast the callback.
class Sink : public Lumora::LmrSendConnectionDataCallback {
 public:
  int32_t OnSendPacket(uint32_t, uint32_t streamId, const Lumora::LmrPacket& p) override {
    streams.push_back(streamId);
    packets.emplace_back(p.data, p.data + p.length);
    types.push_back(p.packetType);
    return 0;
  }
  std::vector<uint32_t> streams;
  std::vector<Bytes> packets;
  std::vector<uint32_t> types;
};

// Counts drop-frame notices in a plain integer. The tests read it right after NotifyPacingStatus
// returns, on the same thread, so a notice moved to another thread would need an atomic here.
class Drops : public Lumora::LmrUpStreamEventCallback {
 public:
  void NotifyDropFrame() override { ++count; }
  uint32_t count = 0;
};

// Member order matters: the connection is built on lmrClock, so it is declared after it, and being
// last it is also destroyed before the clocks and the log capture. Checks in the constructor have
// to be EXPECT, since ASSERT returns from the function and does not compile there.
class SendConnectionTest : public ::testing::Test {
 protected:
  SendConnectionTest() : log(Lumora::kLmrLogWarning), troxClock(10000 * 1000), send(&lmrClock) {
    EXPECT_EQ(send.AttachTransport(
                  1, new trox::TroxConnectionImpl(1, TROX_CONNECTION_SEND, false, &troxClock)),
              0);
  }
  // Checks the id the connection assigns, then enables only the drop-frame notice; the other
  // switches stay zero. CreateStream fills id by reference, and expectedId depends on how many
  // streams the test has created before.
  std::shared_ptr<Lumora::LmrTroxUpStream> Stream(uint32_t expectedId, Drops* drops) {
    uint32_t id = 0;
    std::shared_ptr<Lumora::LmrTroxUpStream> s = send.CreateStream(id);
    EXPECT_EQ(id, expectedId);
    Lumora::LmrUpStreamEventEnabled enabled{};
    enabled.enableDropFrameNotify = 1;
    s->RegisterEventCallback(enabled, drops);
    return s;
  }

  lmr_test::ScopedLmrLog log;
  platform::os::ManualClock troxClock;
  platform::os::ManualClock lmrClock{0, platform::os::ManualClock::kSleepAdvances};
  Lumora::LmrTroxSendConnectionImpl send;
};

// A send connection takes in only feedback for a stream it knows. RTP is refused even for existing
// stream 1, and RTCP is refused for stream 0 and for an id not in the table, each with answer 7
// and a log line of its own.
TEST_F(SendConnectionTest, TakesOnlyRtcpForItsStreams) {
  Drops drops;
  auto stream = Stream(1, &drops);
  Bytes bytes = Rtcp();
  struct Case {
    const char* name;
    uint32_t streamId;
    uint32_t type;
    int32_t result;
    const char* line;
  };
  const Case cases[] = {
      {"RTP", 1, Lumora::LMR_PACKET_RTP, 7, "InputPacket wrong packet connectionId:1"},
      {"stream 0", 0, Lumora::LMR_PACKET_RTCP, 7,
       "InputPacket rtcp packet without set streamId connectionId:1"},
      {"unknown stream", 5, Lumora::LMR_PACKET_RTCP, 7, "UpStream:5 not exist connectionId:1"},
      {"known stream", 1, Lumora::LMR_PACKET_RTCP, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the count of 1 below belongs to this case and not to an
    // earlier one.
    log.video.Clear();
    EXPECT_EQ(send.InputPacket(c.streamId, Packet(bytes, c.type)), c.result) << c.name;
    if (c.line != nullptr) { EXPECT_EQ(log.video.Count(c.line), 1u) << c.name; }
  }
}

// The four sends differ in one condition at a time: no callback, unknown stream, known stream,
// then the unknown stream again as RTCP. Only the last two reach the sink, which is why it ends
// with two packets of types 0 and 1.
TEST_F(SendConnectionTest, HandsOutPacketsOnlyToACallbackForKnownStreams) {
  Drops drops;
  auto stream = Stream(1, &drops);
  // A 12-byte RTP header and 3 payload bytes. No padding is configured on this stream, so the sink
  // must receive these 15 bytes unchanged.
  Bytes rtp = {0x80, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 1, 2, 3};
  TroxPacketInfo info;
  info.data = rtp.data();
  info.length = static_cast<uint32_t>(rtp.size());
  info.isMain = 1;
  EXPECT_EQ(send.SendPacket(1, 1, info), -1) << "without a data callback nothing leaves";
  Sink sink;
  send.RegisterDataCallback(&sink);
  EXPECT_EQ(send.SendPacket(1, 7, info), -1) << "RTP of an unknown stream";
  EXPECT_EQ(send.SendPacket(1, 1, info), 0);
  info.isRtcp = 1;
  EXPECT_EQ(send.SendPacket(1, 7, info), 0) << "RTCP needs no stream";
  ASSERT_EQ(sink.packets.size(), 2u);
  EXPECT_EQ(sink.types, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(sink.packets[0], rtp);
  // The sink is a local and goes away before the fixture's connection, so the connection must let
  // go of the pointer first.
  send.RegisterDataCallback(nullptr);
}

// With padding or the service stream id on, the packet the pacer hands out
// lies in the stream's own buffer. The media layer deletes a stream on its
// own thread while the pacer may be sending one of its packets: the stream
// must outlive the send callback. Here the callback itself deletes the
// stream (the connection's table holds the only reference) before it reads
// the packet; the sanitizer build reports a read of freed memory otherwise.
TEST_F(SendConnectionTest, AStreamDeletedWhileItsPacketIsSentOutlivesTheSend) {
  Drops drops;
  {
    // The inner block ends the test's own shared_ptr. Were it still held during the send, the
    // stream would survive DeleteStream anyway and the test would prove nothing.
    auto stream = Stream(1, &drops);
    Lumora::LmrUpRtpParam p = lmr_test::MainUpParam();
    p.enablePadding = 1;
    ASSERT_EQ(stream->SetRtpParam(p), 0);
    ASSERT_EQ(stream->CarryInfoInSendingPackets(1, 2, 2), 0);
  }
  class DeletingSink : public Lumora::LmrSendConnectionDataCallback {
   public:
    explicit DeletingSink(Lumora::LmrTroxSendConnectionImpl* send) : send_(send) {}
    int32_t OnSendPacket(uint32_t, uint32_t streamId, const Lumora::LmrPacket& p) override {
      // Deleting comes before copying on purpose: the copy on the next line is the read that
      // touches freed memory if the send path does not hold the stream itself.
      deleted = send_->DeleteStream(streamId);
      sent.assign(p.data, p.data + p.length);
      return 0;
    }
    int32_t deleted = -1;
    Bytes sent;

   private:
    Lumora::LmrTroxSendConnectionImpl* send_;
  } sink(&send);
  send.RegisterDataCallback(&sink);
  Bytes rtp = {0x80, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 1, 2, 3};
  TroxPacketInfo info;
  info.data = rtp.data();
  info.length = static_cast<uint32_t>(rtp.size());
  info.isMain = 1;
  EXPECT_EQ(send.SendPacket(1, 1, info), 0);
  EXPECT_EQ(sink.deleted, 0);
  // 15 bytes go in and 20 come out. The five extra bytes show that the packet was rebuilt with
  // padding and so is not simply the caller's rtp array passed through.
  ASSERT_EQ(sink.sent.size(), rtp.size() + 5) << "the packet with its padding item";
  EXPECT_EQ(sink.sent[0] & 0x20, 0x20) << "the padding bit";
  // Byte 0 is left out because the padding bit changes it from 0x80 to 0xA0. Bytes 1 to 14, the
  // rest of the header and the payload, must be untouched.
  EXPECT_EQ(Bytes(sink.sent.begin() + 1, sink.sent.begin() + 15), Bytes(rtp.begin() + 1, rtp.end()));
  EXPECT_EQ(send.SendPacket(1, 1, info), -1) << "the stream is gone";
  send.RegisterDataCallback(nullptr);
}

// After stream 2 is deleted the next one gets id 3, so a late packet or a second delete naming 2
// cannot hit the newer stream. An id that is not in the table answers 9.
TEST_F(SendConnectionTest, StreamIdsCountUpAndAreNotReused) {
  Drops drops;
  auto a = Stream(1, &drops);
  auto b = Stream(2, &drops);
  EXPECT_EQ(send.DeleteStream(9), 9) << "an unknown id";
  EXPECT_EQ(send.DeleteStream(2), 0);
  b.reset();
  auto c = Stream(3, &drops);
  EXPECT_EQ(send.DeleteStream(2), 9) << "deleted once only";
}

// With 100000 bytes standing for one frame, each stream may hold 300000 bytes and the two together
// 600000. The limit itself is still allowed: in the second case the total is 600001, the first
// stream sits at exactly 300000 and is spared, and the second at 300001 is told to drop.
TEST_F(SendConnectionTest, DropsFramesOnlyBeyondThreeFramesOfData) {
  Drops first;
  Drops second;
  auto a = Stream(1, &first);
  auto b = Stream(2, &second);
  // No frames yet: a frame counts as one second of bandwidth, 800 kbit/s
  // is 100000 bytes.
  struct Case {
    const char* name;
    uint32_t connectionCached;
    uint32_t firstCached;
    uint32_t secondCached;
    uint32_t firstDrops;
    uint32_t secondDrops;
  };
  const Case cases[] = {
      {"exactly three frames of both", 600000, 300000, 300000, 0, 0},
      {"one byte more, spread evenly", 600001, 300000, 300001, 0, 1},
      {"one stream piles up", 700000, 100000, 600000, 0, 1},
  };
  for (const Case& c : cases) {
    // NotifyPacingStatus is called once per case on the same two streams, so the counters start
    // again from zero each time.
    first.count = 0;
    second.count = 0;
    TroxPacingStatus status;
    status.cachedBytes = c.connectionCached;
    status.count = 2;
    // Each entry holds the stream id, its bandwidth in kbit/s and its cached bytes.
    status.streams[0] = {1, 800, c.firstCached};
    status.streams[1] = {2, 800, c.secondCached};
    EXPECT_EQ(send.NotifyPacingStatus(1, status), 0) << c.name;
    EXPECT_EQ(first.count, c.firstDrops) << c.name;
    EXPECT_EQ(second.count, c.secondDrops) << c.name;
  }
  // An entry naming a stream that is gone ends the whole check.
  log.video.Clear();
  TroxPacingStatus status;
  status.cachedBytes = 10000000;
  status.count = 2;
  status.streams[0] = {7, 800, 5000000};
  // 5000000 bytes is far beyond the 300000 allowed for stream 2, so a count of zero can only come
  // from the check having stopped at the missing stream 7. The call still answers 0.
  status.streams[1] = {2, 800, 5000000};
  second.count = 0;
  EXPECT_EQ(send.NotifyPacingStatus(1, status), 0);
  EXPECT_EQ(second.count, 0u) << "entries after a missing stream are not examined";
  EXPECT_EQ(log.video.Count("StreamId:7 not exist connectionId:1"), 1u);
}

// The type is written on the connection's input thread and polled by the test thread, hence the
// atomic. Zero means that nothing has been reported yet.
class Identity : public Lumora::LmrDownStreamEventCallback {
 public:
  void NotifyUserStreamType(uint32_t type) override { streamType = type; }
  std::atomic<uint32_t> streamType{0};
};

class RecvConnectionTest : public ::testing::Test {
 protected:
  RecvConnectionTest() : log(Lumora::kLmrLogWarning), troxClock(10000 * 1000) {}
  // Builds a receive connection on the fixture's clocks, which therefore have to outlive it. With
  // async set, packets are queued to an input thread instead of being handled inside InputPacket.
  std::unique_ptr<Lumora::LmrTroxRecvConnectionImpl> Make(bool async) {
    std::unique_ptr<Lumora::LmrTroxRecvConnectionImpl> c(
        new Lumora::LmrTroxRecvConnectionImpl(&lmrClock));
    EXPECT_EQ(c->AttachTransport(
                  2, new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &troxClock),
                  async),
              0);
    return c;
  }

  lmr_test::ScopedLmrLog log;
  platform::os::ManualClock troxClock;
  platform::os::ManualClock lmrClock{0, platform::os::ManualClock::kSleepAdvances};
};

// The answer depends on where the lookup fails. Without async the packet type is looked at first
// and a failure gives 7; with async the thread map is searched first, so RTCP for stream 0 gives 9
// there and not the 7 of the synchronous path.
TEST_F(RecvConnectionTest, UnroutablePacketsAnswerSevenOrNine) {
  Bytes rtcp = Rtcp();
  Bytes rtp = {0x80, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 1, 2, 3};
  struct Case {
    const char* name;
    bool async;
    uint32_t streamId;
    Bytes* bytes;
    uint32_t type;
    int32_t result;
    const char* line;
  };
  const Case cases[] = {
      {"RTP, unknown stream", false, 9, &rtp, 0, 7, "DownStream:9 is not exit connectionId:2"},
      {"RTCP, unknown stream", false, 9, &rtcp, 1, 7, "DownStream:9 not exist connectionId:2"},
      {"RTCP, stream 0", false, 0, &rtcp, 1, 7,
       "InputPacket rtcp packet without set streamId connectionId:2"},
      {"async, unknown stream", true, 9, &rtp, 0, 9, "streamIdInputPacketThreadMap does not find:9"},
      {"async, RTCP for stream 0", true, 0, &rtcp, 1, 9,
       "streamIdInputPacketThreadMap does not find:0"},
  };
  for (const Case& c : cases) {
    // A new connection for each case, since async is fixed when the transport is attached; the
    // first stream is then id 1 every time.
    auto recv = Make(c.async);
    uint32_t id = 0;
    auto stream = recv->CreateStream(id);
    ASSERT_EQ(id, 1u) << c.name;
    log.video.Clear();
    EXPECT_EQ(recv->InputPacket(c.streamId, Packet(*c.bytes, c.type)), c.result) << c.name;
    EXPECT_EQ(log.video.Count(c.line), 1u) << c.name << ": expected \"" << c.line << "\"";
    EXPECT_EQ(recv->DeleteStream(9), 9) << c.name;
    EXPECT_EQ(recv->DeleteStream(1), 0) << c.name;
  }
}

// Both sends carry the same RTCP bytes and differ only in isRtcp. The refusal thus follows the
// flag, not the content of the packet.
TEST_F(RecvConnectionTest, SendsNoRtp) {
  auto recv = Make(false);
  class RtcpSink : public Lumora::LmrRecvConnectionDataCallback {
   public:
    int32_t OnSendPacket(uint32_t, uint32_t, const Lumora::LmrPacket&) override {
      ++count;
      return 0;
    }
    int count = 0;
  } sink;
  recv->RegisterDataCallback(&sink);
  Bytes bytes = Rtcp();
  TroxPacketInfo info;
  info.data = bytes.data();
  info.length = static_cast<uint32_t>(bytes.size());
  EXPECT_EQ(recv->SendPacket(2, 1, info), -1) << "RTP through a receive connection";
  info.isRtcp = 1;
  EXPECT_EQ(recv->SendPacket(2, 1, info), 0);
  EXPECT_EQ(sink.count, 1);
  recv->RegisterDataCallback(nullptr);
}

TEST_F(RecvConnectionTest, AsyncInputReachesTheDownStreamOnItsThread) {
  auto recv = Make(true);
  uint32_t id = 0;
  auto stream = recv->CreateStream(id);
  ASSERT_EQ(id, 1u);
  Identity identity;
  Lumora::LmrDownStreamEventEnabled enabled{};
  enabled.enableUserStreamTypeNotify = 1;
  stream->RegisterEventCallback(enabled, &identity);
  // The first byte 0xA0 is 0x80 with the padding bit set. After 15 bytes of header and payload
  // come five bytes of padding: 0xBE 0xDE, the item 0x21 with value 2, and a last byte of 5 that
  // counts the padding including itself.
  Bytes rtp = {0xA0, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 1, 2, 3, 0xBE, 0xDE, 0x21, 2, 5};
  // An answer of 0 means only that the packet was accepted into the queue; whether it was
  // inspected shows up later, through the callback.
  EXPECT_EQ(recv->InputPacket(1, Packet(rtp, 0)), 0) << "queued";
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return identity.streamType.load() != 0; }))
      << "the input thread never inspected the packet";
  EXPECT_EQ(identity.streamType.load(), 2u) << "the input thread must inspect the packet";
  // Unregistered while the connection still exists, because identity is declared after it and is
  // destroyed first.
  stream->RegisterEventCallback(Lumora::LmrDownStreamEventEnabled{}, nullptr);
  EXPECT_EQ(recv->DeleteStream(1), 0);
}

}  // namespace lmr_connections_test
