/*
 * Reads fields out of hand-made RTP and RTCP packets and checks the length limits on both sides.
 * The packets hold counting bytes, so an expected value spells out the offsets it was read from.
 * Input that is null, too short or of negative length must give 0.
 */
#include "media/common/media_rtp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Bytes 0, 1, 2, ... so every field has a known value.
std::vector<uint8_t> Counting(size_t length) {
  std::vector<uint8_t> bytes(length);
  // Byte i holds i, so 0x08090A0B means bytes 8 to 11 in network order; the values would repeat
  // from index 256 on.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

TEST(MediaRtpTest, RtpSsrcNeedsTheWholeFixedHeader) {
  struct Case {
    int32_t length;
    uint32_t expected;
  } cases[] = {{12, 0x08090A0Bu}, {200, 0x08090A0Bu}, {11, 0}, {0, 0}, {-1, 0}, {INT32_MIN, 0}};
  std::vector<uint8_t> packet = Counting(200);
  // The buffer has 200 bytes in every case, so a refusal depends on the length passed, not on the
  // memory behind it.
  for (const Case& c : cases) {
    EXPECT_EQ(Media_GetRtpSsrc(packet.data(), c.length), c.expected) << "length " << c.length;
  }
  EXPECT_EQ(Media_GetRtpSsrc(nullptr, 12), 0u);
}

TEST(MediaRtpTest, RtcpTypeAndSenderNeedEightBytes) {
  std::vector<uint8_t> packet = Counting(8);
  // Only the type byte is overwritten; the sender still comes from bytes 4 to 7. 200 needs all
  // eight bits, so a signed read would show as negative.
  packet[1] = 200;
  EXPECT_EQ(GetRtcpPacketPtType(packet.data(), 8), 200);
  EXPECT_EQ(GetRtcpPacketSsrc(packet.data(), 8), 0x04050607u);
  packet[1] = 201;
  EXPECT_EQ(GetRtcpPacketPtType(packet.data(), 8), 201);
  for (int32_t length : {7, 0, -8}) {
    EXPECT_EQ(GetRtcpPacketPtType(packet.data(), length), 0) << "length " << length;
    EXPECT_EQ(GetRtcpPacketSsrc(packet.data(), length), 0u) << "length " << length;
  }
  EXPECT_EQ(GetRtcpPacketPtType(nullptr, 8), 0);
  EXPECT_EQ(GetRtcpPacketSsrc(nullptr, 8), 0u);
}

TEST(MediaRtpTest, MutedSsrcListReadsWholeWordsAfterTheHeader) {
  struct Case {
    const char* name;
    int32_t length;
    int32_t result;
    std::vector<uint32_t> ssrcs;
  } cases[] = {
      {"22 bytes: two SSRCs, 2 bytes ignored", 22, 1, {0x0C0D0E0Fu, 0x10111213u}},
      {"12 bytes: none", 12, 1, {}},
      {"15 bytes: none", 15, 1, {}},
      {"16 bytes: one", 16, 1, {0x0C0D0E0Fu}},
      {"11 bytes: too short", 11, 0, {}},
      {"negative", -4, 0, {}},
  };
  std::vector<uint8_t> packet = Counting(64);
  for (const Case& c : cases) {
    std::vector<uint32_t> list{7};  // entries already there are kept
    // For 22 bytes, 22 - 12 = 10 bytes follow the header, which makes two words of 4 and leaves 2
    // over.
    EXPECT_EQ(GetMutedChannelSsrc(packet.data(), c.length, &list), c.result) << c.name;
    std::vector<uint32_t> expected{7};
    expected.insert(expected.end(), c.ssrcs.begin(), c.ssrcs.end());
    EXPECT_EQ(list, expected) << c.name;
  }
  std::vector<uint32_t> list;
  EXPECT_EQ(GetMutedChannelSsrc(nullptr, 22, &list), 0);
  EXPECT_EQ(GetMutedChannelSsrc(packet.data(), 22, nullptr), 0);
}

}  // namespace
