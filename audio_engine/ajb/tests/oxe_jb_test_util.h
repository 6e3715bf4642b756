// Packet records for the jitter-buffer tests: a pool and a helper that fills
// one record as the network adaptation would for a received RTP packet.
#ifndef AUDIO_ENGINE_AJB_TESTS_OXE_JB_TEST_UTIL_H
#define AUDIO_ENGINE_AJB_TESTS_OXE_JB_TEST_UTIL_H

#include <stdint.h>

#include <gtest/gtest.h>

#include "audio_engine/utility/oxe_packet_pool.h"

namespace oxe_jb_test {

class PacketSource {
 public:
  explicit PacketSource(int32_t count = 64) : count_(count) {
    EXPECT_EQ(OXE_PacketPool_Create(&pool_, count), 0);
  }
  ~PacketSource() { OXE_PacketPool_Destroy(pool_); }
  PacketSource(const PacketSource&) = delete;
  PacketSource& operator=(const PacketSource&) = delete;

  // A record with the given header fields, or null when the pool is empty.
  OXE_Packet* Make(uint16_t seq, uint32_t ts, uint32_t arrivalMs = 0, uint32_t ssrc = 0x1234,
                   uint8_t pt = 111) {
    OXE_Packet* packet = nullptr;
    if (OXE_Packet_GetEmptyPack(pool_, &packet) != 0) {
      return nullptr;
    }
    packet->usSeqNum = seq;
    packet->uiTimeStamp = ts;
    packet->uiArrivalTime = arrivalMs;
    packet->uiSsrc = ssrc;
    packet->ucPayloadType = pt;
    packet->uiPayloadLen = 0;
    packet->pstNext = nullptr;
    packet->pstPrev = nullptr;
    return packet;
  }
  // Records not currently in the pool's free queue.
  int32_t Outstanding() const { return count_ - OXE_PacketPool_GetFreeCount(pool_); }
  OXE_PacketPool* pool() { return pool_; }

 private:
  int32_t count_;
  OXE_PacketPool* pool_ = nullptr;
};

}  // namespace oxe_jb_test

#endif  // AUDIO_ENGINE_AJB_TESTS_OXE_JB_TEST_UTIL_H
