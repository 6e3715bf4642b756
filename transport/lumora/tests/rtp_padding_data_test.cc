// The padding block that carries the user stream id and the stream type in
// the RTP padding: what the sender appends and what the receiver reads back.
#include "transport/lumora/rtp_padding_data.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "transport/lumora/tests/lmr_log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 12-byte RTP header (timestamp 0x11223344) and `payload` bytes.
Bytes RtpPacket(uint32_t payload) {
  Bytes p = {0x80, 96, 0x12, 0x34, 0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
  for (uint32_t i = 0; i < payload; ++i) p.push_back(static_cast<uint8_t>(i + 1));
  return p;
}

struct Change {
  int32_t id;
  uint32_t timestamp;
  Bytes data;
};

class ChangeRecorder : public Lumora::PaddingDataChangeNotifyCallback {
 public:
  void PaddingDataChangeNotify(int32_t id, uint32_t ts, const uint8_t* data,
                               uint32_t length) override {
    changes.push_back({id, ts, Bytes(data, data + length)});
  }
  std::vector<Change> changes;
};

// The block a sender with user stream id 0x0102030405060708 and stream type
// 2 appends to a key-frame packet.
const Bytes kFullBlock = {0xBE, 0xDE, 0x18, 1, 2, 3, 4, 5, 6, 7, 8, 0x21, 0x02, 14};

int32_t Parse(Lumora::RtpPaddingData& pad, Bytes packet) {
  return pad.ParseRTPPadding(packet.data(), static_cast<uint32_t>(packet.size()));
}

Bytes WithBlock(Bytes packet, const Bytes& block) {
  packet[0] |= 0x20;
  packet.insert(packet.end(), block.begin(), block.end());
  return packet;
}

TEST(RtpPaddingDataTest, KeyFramePacketCarriesBothItemsInOneBlock) {
  Lumora::RtpPaddingData pad;
  pad.EnableStreamId(0x0102030405060708ull, true);
  pad.EnableStreamType(2, true);
  Bytes original = RtpPacket(20);
  Lumora::LmrPacket packet;
  packet.data = original.data();
  packet.length = static_cast<uint32_t>(original.size());
  ASSERT_EQ(pad.AddPaddingDataToPacket(packet, true), 0);
  const Bytes out(packet.data, packet.data + packet.length);
  EXPECT_EQ(out, WithBlock(original, kFullBlock))
      << "the packet must be followed by BE DE, item 1 (8 bytes), item 2 (1 byte) and the "
         "total length, with the padding bit set";
  EXPECT_EQ(original[0] & 0x20, 0) << "the caller's bytes must stay untouched";
}

TEST(RtpPaddingDataTest, NonKeyPacketLeavesOutTheUserStreamId) {
  struct Case {
    const char* name;
    bool carryType;
    uint32_t type;
    Bytes block;  // empty: packet unchanged
  };
  const Case cases[] = {
      {"type carried", true, 1, {0xBE, 0xDE, 0x21, 0x01, 5}},
      {"type not carried", false, 1, {}},
      {"type cleared", true, 0, {}},
  };
  for (const Case& c : cases) {
    Lumora::RtpPaddingData pad;
    pad.EnableStreamId(77, true);
    pad.EnableStreamType(c.type, c.carryType);
    Bytes original = RtpPacket(5);
    Lumora::LmrPacket packet;
    packet.data = original.data();
    packet.length = static_cast<uint32_t>(original.size());
    ASSERT_EQ(pad.AddPaddingDataToPacket(packet, false), 0) << c.name;
    if (c.block.empty()) {
      EXPECT_EQ(packet.data, original.data()) << c.name << ": the packet must be left as it was";
      EXPECT_EQ(packet.length, original.size()) << c.name;
    } else {
      EXPECT_EQ(Bytes(packet.data, packet.data + packet.length), WithBlock(original, c.block))
          << c.name;
    }
  }
}

TEST(RtpPaddingDataTest, PacketThatCannotGrowIsRefusedUnchanged) {
  Lumora::RtpPaddingData pad;
  pad.EnableStreamType(1, true);
  struct Case {
    uint32_t payload;
    int32_t result;
  };
  // 1500 bytes hold the packet and the 5-byte block up to a 1483-byte payload.
  for (const Case& c : {Case{1483, 0}, Case{1484, -1}, Case{1488, -1}, Case{1489, -1}}) {
    Bytes original = RtpPacket(c.payload);
    Lumora::LmrPacket packet;
    packet.data = original.data();
    packet.length = static_cast<uint32_t>(original.size());
    EXPECT_EQ(pad.AddPaddingDataToPacket(packet, true), c.result) << "payload " << c.payload;
    if (c.result != 0) {
      EXPECT_EQ(packet.data, original.data()) << "payload " << c.payload;
      EXPECT_EQ(packet.length, original.size()) << "payload " << c.payload;
    }
  }
}

TEST(RtpPaddingDataTest, ReceiverReadsItemsAndHearsOnlyOfChanges) {
  Lumora::RtpPaddingData pad;
  ChangeRecorder recorder;
  pad.RegisterPaddingDataChangeNotifyCallback(1, &recorder);
  pad.RegisterPaddingDataChangeNotifyCallback(2, &recorder);

  ASSERT_EQ(Parse(pad, WithBlock(RtpPacket(10), kFullBlock)), 0);
  ASSERT_EQ(recorder.changes.size(), 2u) << "both items are new";
  EXPECT_EQ(recorder.changes[0].id, 1);
  EXPECT_EQ(recorder.changes[0].timestamp, 0x11223344u);
  uint64_t userStreamId = 0;
  ASSERT_EQ(pad.AnalyzeStreamId(recorder.changes[0].data.data(),
                                static_cast<uint32_t>(recorder.changes[0].data.size()), &userStreamId),
            0);
  EXPECT_EQ(userStreamId, 0x0102030405060708ull);
  int32_t type = 0;
  ASSERT_EQ(pad.AnalyzeStreamType(recorder.changes[1].data.data(), 1, &type), 0);
  EXPECT_EQ(type, 2);

  recorder.changes.clear();
  ASSERT_EQ(Parse(pad, WithBlock(RtpPacket(10), kFullBlock)), 0);
  EXPECT_TRUE(recorder.changes.empty()) << "the same items again must notify nothing";

  ASSERT_EQ(Parse(pad, RtpPacket(10)), 0);
  ASSERT_EQ(recorder.changes.size(), 2u) << "a packet without padding clears both items";
  EXPECT_TRUE(recorder.changes[0].data.empty());
  EXPECT_TRUE(recorder.changes[1].data.empty());
  ASSERT_EQ(Parse(pad, RtpPacket(10)), 0);
  EXPECT_EQ(recorder.changes.size(), 2u) << "items already empty must not notify again";
}

TEST(RtpPaddingDataTest, SameStreamTypeTwiceNotifiesOnce) {
  Lumora::RtpPaddingData pad;
  ChangeRecorder recorder;
  pad.RegisterPaddingDataChangeNotifyCallback(2, &recorder);
  pad.EnableStreamType(1, true);
  pad.EnableStreamType(1, true);
  EXPECT_EQ(recorder.changes.size(), 1u);
  pad.DeRegisterPaddingDataChangeNotifyCallback(2);
  pad.EnableStreamType(2, true);
  EXPECT_EQ(recorder.changes.size(), 1u) << "a deregistered callback must not be called";
}

TEST(RtpPaddingDataTest, MalformedBlocksAreRefusedAndChangeNothing) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogDebug);
  struct Case {
    const char* name;
    Bytes packet;
    const char* line;
  };
  Bytes badFlag = WithBlock(RtpPacket(10), kFullBlock);
  badFlag[badFlag.size() - kFullBlock.size() + 1] = 0xDF;
  Bytes shortCount = WithBlock(RtpPacket(10), {0xBE, 0xDE});
  shortCount.push_back(2);
  Bytes longCount = WithBlock(RtpPacket(10), kFullBlock);
  longCount.back() = 200;  // more than the packet holds
  const Bytes header = {0xA0, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // 11 bytes
  const Case cases[] = {
      {"second flag byte not 0xDE", badFlag, "padding start flag invalid"},
      {"padding count below 3", shortCount, "packet length invalid"},
      {"padding count beyond the packet", longCount, "packet length invalid"},
      {"shorter than an RTP header", header, "packet length invalid"},
  };
  for (const Case& c : cases) {
    Lumora::RtpPaddingData pad;
    ChangeRecorder recorder;
    ASSERT_EQ(Parse(pad, WithBlock(RtpPacket(4), kFullBlock)), 0);
    pad.RegisterPaddingDataChangeNotifyCallback(1, &recorder);
    pad.RegisterPaddingDataChangeNotifyCallback(2, &recorder);
    log.video.Clear();
    EXPECT_EQ(Parse(pad, c.packet), -1) << c.name;
    EXPECT_TRUE(recorder.changes.empty()) << c.name << ": the stored items must stay";
    EXPECT_EQ(log.video.Count(c.line), 1u) << c.name;
  }
}

TEST(RtpPaddingDataTest, TruncatedItemEndsTheWalk) {
  Lumora::RtpPaddingData pad;
  ChangeRecorder recorder;
  pad.RegisterPaddingDataChangeNotifyCallback(1, &recorder);
  pad.RegisterPaddingDataChangeNotifyCallback(2, &recorder);
  // Item 2 complete, then an item 1 header announcing 8 bytes with 3 left.
  const Bytes block = {0xBE, 0xDE, 0x21, 0x01, 0x18, 1, 2, 3, 9};
  ASSERT_EQ(Parse(pad, WithBlock(RtpPacket(6), block)), 0);
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].id, 2) << "only the complete item may be taken";
}

TEST(RtpPaddingDataTest, ItemDecodersRejectWhatTheyCannotRead) {
  Lumora::RtpPaddingData pad;
  uint64_t id = 0;
  int32_t type = 0;
  const uint8_t seven[7] = {};
  EXPECT_EQ(pad.AnalyzeStreamId(seven, 7, &id), -1) << "a user stream id has 8 bytes";
  const uint8_t three = 3;
  EXPECT_EQ(pad.AnalyzeStreamType(&three, 1, &type), -1) << "stream types end at 2";
  EXPECT_EQ(pad.AnalyzeStreamType(nullptr, 0, &type), 0) << "a cleared type reads as none";
  EXPECT_EQ(type, 0);
}

TEST(RtpPaddingDataTest, InvalidItemsAreIgnored) {
  Lumora::RtpPaddingData pad;
  ChangeRecorder recorder;
  pad.RegisterPaddingDataChangeNotifyCallback(3, &recorder);
  const uint8_t bytes[16] = {1};
  pad.SetPaddingData(0, 0, bytes, 1);
  pad.SetPaddingData(16, 0, bytes, 1);
  pad.SetPaddingData(3, 0, bytes, 16);
  pad.SetPaddingData(3, 0, nullptr, 4);
  EXPECT_TRUE(recorder.changes.empty());
  pad.SetPaddingData(3, 0, bytes, 15);
  EXPECT_EQ(recorder.changes.size(), 1u) << "15 bytes is the largest item";
}

}  // namespace
