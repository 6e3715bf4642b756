// The per-stream input queue: packets copied on the caller's thread, handed
// on by the stream's input thread in order, RTCP first, with the RTP ring
// growing in blocks up to its limit.
#include "transport/lumora/lmr_input_packet_async.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"
#include "transport/lumora/tests/lmr_log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds values copied out of the packet rather than its data pointer, so a test can check them
// after the hand-over has returned.
struct Delivered {
  int32_t streamId;
  uint32_t packetType;
  uint8_t isMain;
  uint32_t serial;  // first four bytes of the packet
  uint32_t length;
};

// Records every hand-over. While gated, the first hand-over blocks until
// Open(), so tests can fill the rings behind a busy input thread.
class Receiver : public Lumora::LmrInputPacketAsyncCallback {
 public:
  explicit Receiver(bool gated) : gated_(gated) {}

  int32_t OnInputPacketAsync(int32_t streamId, Lumora::LmrPacket& packet) override {
    std::unique_lock<std::mutex> lock(mutex_);
    uint32_t serial = 0;
    // Reads the number most significant byte first, as Sender writes it: bytes 0, 0, 1, 0 give
    // 256. The length check keeps a packet shorter than four bytes from being read past its end.
    for (uint32_t i = 0; i < 4 && i < packet.length; ++i) serial = (serial << 8) | packet.data[i];
    got_.push_back({streamId, packet.packetType, packet.isMain, serial, packet.length});
    changed_.notify_all();
    // The record is stored before this wait, so WaitFor(1) can succeed while the input thread is
    // still held here. Waiting gives up the mutex, which lets Got and Open lock it meanwhile.
    if (gated_) changed_.wait(lock, [this] { return !gated_; });
    return 0;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The gate never closes again, so later hand-overs pass straight through.
    gated_ = false;
    changed_.notify_all();
  }
  // Waits (at most 10 s) until `n` packets were handed over.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // False means the time ran out. More than `n` also counts, so tests that need an exact number
    // check Got() as well.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return got_.size() >= n; });
  }
  std::vector<Delivered> Got() {
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool gated_;
  std::vector<Delivered> got_;
};

// Sends numbered packets from one buffer that each Send overwrites, so the serials come out right
// only if the queue copies the bytes before InputPacketAsync returns. The buffer has 2001 bytes so
// that a packet one byte over the limit is still backed by real memory. The queue is held by
// reference and must be alive for every Send.
class Sender {
 public:
  explicit Sender(Lumora::LmrInputPacketAsync& queue) : queue_(queue), bytes_(2001, 0) {}
  int32_t Send(uint32_t serial, uint32_t packetType, uint32_t length = 100, uint8_t isMain = 1) {
    for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<uint8_t>(serial >> (24 - 8 * i));
    Lumora::LmrPacket packet;
    packet.data = bytes_.data();
    packet.length = length;
    packet.packetType = packetType;
    packet.isMain = isMain;
    return queue_.InputPacketAsync(7, packet);
  }

 private:
  Lumora::LmrInputPacketAsync& queue_;
  Bytes bytes_;
};

constexpr uint32_t kRtp = 0;
constexpr uint32_t kRtcp = 1;

TEST(LmrInputPacketAsyncTest, RtpRingGrowsBy128UpToItsLimit) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogInfo);
  Receiver receiver(true);
  Lumora::LmrInputPacketAsync queue(7, &receiver);
  ASSERT_EQ(queue.Init(), 0);
  Sender sender(queue);
  ASSERT_EQ(sender.Send(0, kRtp), 0);
  // With packet 0 held in the receiver nothing leaves the ring, so the counts below depend only on
  // what is sent.
  ASSERT_TRUE(receiver.WaitFor(1)) << "the input thread must take the first packet";

  // The busy entry and 254 more fill all but one of the 256 entries.
  for (uint32_t i = 1; i < 255; ++i) ASSERT_EQ(sender.Send(i, kRtp), 0) << "packet " << i;
  EXPECT_EQ(queue.TotalMallocRtpNum(), 256) << "255 packets must fit the first ring";
  ASSERT_EQ(sender.Send(255, kRtp), 0) << "the 256th packet must be stored";
  // One entry stays free: 256 entries hold 255 unread packets, the one in hand included, so serial
  // 255 forces the growth.
  EXPECT_EQ(queue.TotalMallocRtpNum(), 384) << "the 256th packet grows the ring by 128";

  // The loop below ends at the first refusal and leaves `serial` at the number that was refused.
  uint32_t serial = 256;
  while (sender.Send(serial, kRtp) == 0) ++serial;
  // 256 + 13 * 128 = 1920; one more block would make 2048.
  EXPECT_EQ(queue.TotalMallocRtpNum(), 1920) << "growth must stop before 2000 entries";
  EXPECT_EQ(serial, 1919u) << "a ring of 1920 entries holds 1919 unread packets";
  EXPECT_EQ(log.video.Count("m_totalMallocRtpNum:1920 too large id:7"), 1u);

  receiver.Open();
  ASSERT_TRUE(receiver.WaitFor(1919));
  const std::vector<Delivered> got = receiver.Got();
  ASSERT_EQ(got.size(), 1919u) << "the refused packet must not be delivered";
  for (uint32_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].serial, i) << "packets must come out in the order they went in";
    ASSERT_EQ(got[i].packetType, kRtp);
  }
}

TEST(LmrInputPacketAsyncTest, RtcpRingHoldsThirtyAndGoesFirst) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogWarning);
  Receiver receiver(true);
  Lumora::LmrInputPacketAsync queue(7, &receiver);
  ASSERT_EQ(queue.Init(), 0);
  Sender sender(queue);
  ASSERT_EQ(sender.Send(1000, kRtp), 0);
  ASSERT_TRUE(receiver.WaitFor(1));
  // These RTP packets go in before the RTCP ones, so RTCP coming out first shows priority and not
  // arrival order.
  for (uint32_t i = 1001; i < 1004; ++i) ASSERT_EQ(sender.Send(i, kRtp), 0);
  // Length 60 and isMain 0 differ from Send's defaults, so the checks on them below cannot pass by
  // accident.
  for (uint32_t i = 0; i < 30; ++i) ASSERT_EQ(sender.Send(i, kRtcp, 60, 0), 0) << "rtcp " << i;
  EXPECT_EQ(sender.Send(30, kRtcp), -1) << "the 31st RTCP packet must be dropped";
  EXPECT_EQ(log.video.Count("rtcp input packet occurs covering! id:7"), 1u);

  receiver.Open();
  // 34 is the RTP packet in hand, 30 RTCP packets and 3 waiting RTP packets; the refused RTCP
  // packet is not among them.
  ASSERT_TRUE(receiver.WaitFor(34));
  const std::vector<Delivered> got = receiver.Got();
  ASSERT_EQ(got.size(), 34u);
  EXPECT_EQ(got[0].serial, 1000u) << "the packet in hand is finished first";
  for (uint32_t i = 0; i < 30; ++i) {
    EXPECT_EQ(got[1 + i].packetType, kRtcp) << "every waiting RTCP packet goes before RTP";
    EXPECT_EQ(got[1 + i].serial, i);
    EXPECT_EQ(got[1 + i].isMain, 0) << "isMain is passed through";
    EXPECT_EQ(got[1 + i].length, 60u);
    EXPECT_EQ(got[1 + i].streamId, 7);
  }
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(got[31 + i].serial, 1001 + i);

  // The ring is reusable once drained.
  for (uint32_t i = 0; i < 30; ++i) ASSERT_EQ(sender.Send(100 + i, kRtcp), 0);
  ASSERT_TRUE(receiver.WaitFor(64));
}

TEST(LmrInputPacketAsyncTest, PacketOver2000BytesIsDropped) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogError);
  Receiver receiver(false);
  Lumora::LmrInputPacketAsync queue(7, &receiver);
  ASSERT_EQ(queue.Init(), 0);
  Sender sender(queue);
  // Each type gives one refusal and one delivery, hence the two log lines and two packets expected
  // below.
  for (uint32_t type : {kRtp, kRtcp}) {
    EXPECT_EQ(sender.Send(1, type, 2001), -1) << "type " << type;
    EXPECT_EQ(sender.Send(2, type, 2000), 0) << "type " << type;
  }
  EXPECT_EQ(log.video.Count("memcpy_s error id:7"), 2u);
  ASSERT_TRUE(receiver.WaitFor(2));
  for (const Delivered& d : receiver.Got()) EXPECT_EQ(d.length, 2000u);
}

TEST(LmrInputPacketAsyncTest, InitNeedsACallback) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogError);
  Lumora::LmrInputPacketAsync queue(9, nullptr);
  // The queue is destroyed after this failed Init, so its destructor has to cope with a queue that
  // never started.
  EXPECT_EQ(queue.Init(), -1);
  EXPECT_EQ(log.video.Count("m_asyncCallback is nullptr id:9"), 1u);
}

TEST(LmrInputPacketAsyncTest, QueueingAllocatesNothing) {
  Receiver receiver(false);
  Lumora::LmrInputPacketAsync queue(7, &receiver);
  ASSERT_EQ(queue.Init(), 0);
  Sender sender(queue);
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    // Every tenth packet is RTCP, which makes 20 RTCP and 180 RTP. Both fit their rings (30 and
    // 255) even if the input thread drains nothing, so no growth can add an allocation.
    for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(sender.Send(i, i % 10 == 0 ? kRtcp : kRtp), 0);
    allocations = scope.Count();
  }
  EXPECT_EQ(allocations, 0u) << "a queued packet must reuse a ring entry";
  ASSERT_TRUE(receiver.WaitFor(200));
}

// Destruction stops the input thread before it frees the rings (a grown
// RTP ring included: the leak checker sees any block left); what was
// handed over before is an in-order prefix of what was queued.
TEST(LmrInputPacketAsyncTest, DestroyedWithPacketsWaiting) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogInfo);
  Receiver receiver(true);
  {
    // The receiver and the log are declared outside this block because the input thread and the
    // destructor still use them while the queue goes away.
    Lumora::LmrInputPacketAsync queue(7, &receiver);
    ASSERT_EQ(queue.Init(), 0);
    Sender sender(queue);
    ASSERT_EQ(sender.Send(0, kRtp), 0);
    ASSERT_TRUE(receiver.WaitFor(1));
    // 300 packets are more than the 255 the first ring holds, so the ring has grown by the time it
    // is freed.
    for (uint32_t i = 1; i < 300; ++i) ASSERT_EQ(sender.Send(i, kRtp), 0);
    // The gate must open before the block ends: the destructor waits for the hand-over in
    // progress, and nobody else would open it.
    receiver.Open();
  }
  EXPECT_EQ(log.video.Count("InputPacketThread stop success id:7"), 1u)
      << "the rings were freed without the thread having stopped";
  EXPECT_EQ(log.video.Count("Clear packet list success id:7"), 1u);
  const std::vector<Delivered> got = receiver.Got();
  // How many packets got out before the stop depends on scheduling; only packet 0 is certain, as
  // WaitFor saw it.
  ASSERT_GE(got.size(), 1u);
  ASSERT_LE(got.size(), 300u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].serial, i) << "hand-overs out of order or repeated";
  }
}

// The input thread reads the queue's rings and position after its receiver
// returns: a receiver still busy when the stop's bound passes must be
// waited for, not have the queue freed under it.
TEST(LmrInputPacketAsyncTest, DestroyWaitsForAHandOverPastTheStopBound) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogInfo);
  // A small bound makes the stop report its late thread soon, instead of after the normal waiting
  // time.
  Lumora::ScopedStopBoundForTesting bound(50);
  Receiver receiver(true);
  auto queue = std::make_unique<Lumora::LmrInputPacketAsync>(7, &receiver);
  ASSERT_EQ(queue->Init(), 0);
  Sender sender(*queue);
  ASSERT_EQ(sender.Send(1, kRtp), 0);
  ASSERT_TRUE(receiver.WaitFor(1)) << "the input thread must take the packet";
  std::atomic<bool> destroyed{false};
  // Destruction blocks until the receiver returns, so it runs on its own thread and leaves this
  // one free to open the gate.
  std::thread owner([&] {
    queue.reset();
    destroyed.store(true);
  });
  // Either outcome ends the wait, so a destructor that returns too early is caught by the next
  // check and not by a timeout.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    return destroyed.load() || log.video.Count("InputPacketAsync thread late") > 0;
  })) << "the stop neither reported its late thread nor returned";
  EXPECT_FALSE(destroyed.load()) << "the queue was freed while its thread was still in a hand-over";
  // Opening must come before the join, since the owner thread cannot finish while the hand-over is
  // held.
  receiver.Open();
  owner.join();
  EXPECT_EQ(log.video.Count("InputPacketAsync late thread ended"), 1u);
}

}  // namespace
