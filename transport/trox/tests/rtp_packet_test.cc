/*
 * Dirties a packet's buffer and fields, calls Reset() and checks what it leaves, so a field that
 * Reset() misses shows up with its old value.
 */
#include "transport/trox/rtp_packet.h"

#include <cstring>

#include <gtest/gtest.h>

namespace trox {
namespace {

TEST(RtpPacketTest, ResetRestoresTheValuesOfANewPacket) {
  RtpPacket packet;
  std::memset(packet.buffer, 0x5A, sizeof(packet.buffer));
  packet.length = 1200;
  packet.payload = packet.buffer + 12;
  packet.padding = packet.buffer + 1000;
  packet.payloadType = 96;
  packet.streamIndex = 3;
  packet.idConnectionId = 1;
  packet.idStreamId = 2;
  // Zero here, since the value expected after the reset is 1.
  packet.isMain = 0;
  packet.lastResendMs = 55;
  packet.Reset();

  // ASSERT stops at the first stale byte instead of reporting each one.
  for (uint8_t byte : packet.buffer) {
    ASSERT_EQ(byte, 0);
  }
  EXPECT_EQ(packet.length, 0u);
  EXPECT_EQ(packet.payload, nullptr);
  EXPECT_EQ(packet.padding, nullptr);
  EXPECT_EQ(packet.payloadType, kNoPayloadType);
  EXPECT_EQ(packet.streamIndex, 0xFFFFFFFFu);
  EXPECT_EQ(packet.idConnectionId, 0xFFFFFFFFu);
  EXPECT_EQ(packet.idStreamId, 0xFFFFFFFFu);
  EXPECT_EQ(packet.isMain, 1);
  EXPECT_EQ(packet.lastResendMs, 0u);
  // The buffer must stay at offset 0: a member or virtual function put ahead of it fails here.
  EXPECT_EQ(static_cast<void*>(&packet), static_cast<void*>(packet.buffer));
}

}  // namespace
}  // namespace trox
