/*
 * Drives two fixed-size pools through their C functions: one hands out network packets, the other
 * copies PCM audio into equal frames. Both follow the same cycle: an item leaves the free list,
 * waits on a data queue, is read by a consumer and goes back through a release call. The tests
 * check the counts at each stage, the refusals when a pool runs dry or gets bad arguments, and
 * that destroying a pool also frees what is still queued. One test runs both cycles under an
 * allocation counter, and the last pins the byte layout of the packet record.
 */
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "audio_engine/utility/oxe_pcm_pool.h"
#include "support/testing/alloc_counter.h"

namespace {

// Holds all 30 packets at once so that the next request must fail, then releases one and shows
// that exactly this makes another request succeed.
TEST(OxePacketPool, GivesEveryPacketOnceThenRefusesUntilOneIsReleased) {
  OXE_PacketPool* pool = nullptr;
  ASSERT_EQ(OXE_PacketPool_Create(&pool, 30), 0);
  ASSERT_NE(pool, nullptr);
  std::vector<OXE_Packet*> taken;
  for (int i = 0; i < 30; ++i) {
    OXE_Packet* packet = nullptr;
    ASSERT_EQ(OXE_Packet_GetEmptyPack(pool, &packet), 0) << "packet " << i;
    EXPECT_EQ(packet->pstOwner, pool);
    EXPECT_EQ(packet->uiDataLen, 0u) << "created cleared";
    taken.push_back(packet);
  }
  // Starts from a non-null value, so the null check below proves that the failing call writes its
  // output and does not merely leave it alone.
  OXE_Packet* none = reinterpret_cast<OXE_Packet*>(0x1);
  EXPECT_EQ(OXE_Packet_GetEmptyPack(pool, &none), -1) << "the 31st";
  EXPECT_EQ(none, nullptr);
  OXE_PacketPool_ReleasePack(taken.back());
  taken.pop_back();
  OXE_Packet* again = nullptr;
  EXPECT_EQ(OXE_PacketPool_GetFreePack(pool, &again), 0);
  taken.push_back(again);
  for (OXE_Packet* packet : taken) {
    OXE_PacketPool_ReleasePack(packet);
  }
  // 29 packets kept from the loop plus the one taken again make 30, so neither the refusal nor the
  // second take lost a packet.
  EXPECT_EQ(OXE_PacketPool_GetFreeCount(pool), 30);
  OXE_PacketPool_Destroy(pool);
}

// Sequence numbers 1, 2, 3 go in and must come out in that order.
TEST(OxePacketPool, DataQueueIsFirstInFirstOut) {
  OXE_PacketPool* pool = nullptr;
  ASSERT_EQ(OXE_PacketPool_Create(&pool, 4), 0);
  for (uint16_t seq = 1; seq <= 3; ++seq) {
    OXE_Packet* packet = nullptr;
    ASSERT_EQ(OXE_Packet_GetEmptyPack(pool, &packet), 0);
    packet->usSeqNum = seq;
    OXE_PacketPool_PutPack(pool, packet);
  }
  EXPECT_EQ(OXE_PacketPool_GetDataCount(pool), 3);
  for (uint16_t seq = 1; seq <= 3; ++seq) {
    OXE_Packet* packet = nullptr;
    ASSERT_EQ(OXE_PacketPool_GetPack(pool, &packet), 0);
    EXPECT_EQ(packet->usSeqNum, seq);
    // A packet read from the queue must be unlinked from it, or the consumer would hold a pointer
    // to a packet that is still queued.
    EXPECT_EQ(packet->pstNext, nullptr);
    OXE_PacketPool_ReleasePack(packet);
  }
  OXE_Packet* packet = nullptr;
  EXPECT_EQ(OXE_PacketPool_GetPack(pool, &packet), -1);
  OXE_PacketPool_Destroy(pool);
}

// A packet borrowed from one pool may travel through the data queue of another. Release must
// follow the packet's pstOwner and not the queue it was last on.
TEST(OxePacketPool, ReleaseAlwaysReturnsToTheOwner) {
  OXE_PacketPool* a = nullptr;
  OXE_PacketPool* b = nullptr;
  ASSERT_EQ(OXE_PacketPool_Create(&a, 2), 0);
  ASSERT_EQ(OXE_PacketPool_Create(&b, 2), 0);
  OXE_Packet* packet = nullptr;
  ASSERT_EQ(OXE_Packet_GetEmptyPack(a, &packet), 0);
  // Queued on b's data queue, released by whoever consumes it.
  OXE_PacketPool_PutPack(b, packet);
  OXE_Packet* consumed = nullptr;
  ASSERT_EQ(OXE_PacketPool_GetPack(b, &consumed), 0);
  OXE_PacketPool_ReleasePack(consumed);
  // Pool a went from 2 free to 1 and back to 2. Had the packet gone to b, the counts would read 1
  // and 3.
  EXPECT_EQ(OXE_PacketPool_GetFreeCount(a), 2);
  EXPECT_EQ(OXE_PacketPool_GetFreeCount(b), 2);
  OXE_PacketPool_Destroy(a);
  OXE_PacketPool_Destroy(b);
}

TEST(OxePacketPool, DestroyFreesPacketsStillQueued) {
  OXE_PacketPool* pool = nullptr;
  ASSERT_EQ(OXE_PacketPool_Create(&pool, 5), 0);
  // Leaves three packets on the data queue and two on the free list, so destruction has to walk
  // both.
  for (int i = 0; i < 3; ++i) {
    OXE_Packet* packet = nullptr;
    ASSERT_EQ(OXE_Packet_GetEmptyPack(pool, &packet), 0);
    OXE_PacketPool_PutPack(pool, packet);
  }
  // The leak checker fails the run if any of the five stays allocated.
  OXE_PacketPool_Destroy(pool);
}

TEST(OxePacketPool, BadArgumentsAreRefused) {
  EXPECT_EQ(OXE_PacketPool_Create(nullptr, 3), -1);
  // A refused creation must overwrite this non-null value with null, so that a caller can't go on
  // to use a stale handle.
  OXE_PacketPool* pool = reinterpret_cast<OXE_PacketPool*>(0x1);
  EXPECT_EQ(OXE_PacketPool_Create(&pool, -1), -1);
  EXPECT_EQ(pool, nullptr);
  OXE_Packet* packet = nullptr;
  EXPECT_EQ(OXE_Packet_GetEmptyPack(nullptr, &packet), -1);
  EXPECT_EQ(OXE_PacketPool_GetPack(nullptr, &packet), -1);
  // These three calls return nothing to compare; the test passes them if they come back without
  // crashing.
  OXE_PacketPool_PutPack(nullptr, nullptr);
  OXE_PacketPool_ReleasePack(nullptr);
  OXE_PacketPool_Destroy(nullptr);
  // Zero packets is a legal size, unlike -1: creation succeeds and the first request is refused.
  ASSERT_EQ(OXE_PacketPool_Create(&pool, 0), 0);
  EXPECT_EQ(OXE_Packet_GetEmptyPack(pool, &packet), -1);
  EXPECT_EQ(OXE_Packet_GetEmptyPack(pool, nullptr), -1);
  OXE_PacketPool_Destroy(pool);
}

// The frame points into `bytes` and does not own the samples, so the vector must outlive it.
// Calling again with the same vector may move its storage and leave an earlier frame's psData
// dangling. A negative length gives no bytes but is still stored in iLength.
OXE_AudioFrame MakeFrame(std::vector<uint8_t>& bytes, int32_t length) {
  bytes.resize(static_cast<size_t>(length > 0 ? length : 0));
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The pattern makes a wrong source offset visible: byte 0 is 3, while byte 960, where a second
    // piece starts, is 6723 mod 256 = 67.
    bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = reinterpret_cast<int16_t*>(bytes.data());
  frame.iLength = length;
  frame.iSampleRate = 48000;
  frame.iBitsPerSample = 16;
  frame.iChannels = 2;
  frame.iFrameStamp = 17;
  frame.iTimeStamp = 1234;
  frame.iProcessTime = 99;  // not carried by the pool
  frame.iInterval = 10;
  // Larger than 32 bits can hold, so a truncated copy of the capture time would fail the
  // comparison.
  frame.llCaptureTime = 5000000000LL;
  frame.ucProcessed = 1;
  return frame;
}

// iLength counts bytes. With 960-byte pool frames, 1000 bytes become pieces of 960 and 40, each
// carrying the metadata of the source frame. Zero and negative lengths succeed and queue nothing.
TEST(OxePcmPool, WriteSplitsIntoPoolFramesWithTheSameFields) {
  struct Case {
    const char* name;
    int32_t length;
    std::vector<int32_t> pieces;
  };
  const Case cases[] = {
      {"two full frames", 1920, {960, 960}},
      {"a full and a partial frame", 1000, {960, 40}},
      {"exactly one frame", 960, {960}},
      {"empty writes nothing", 0, {}},
      {"negative writes nothing", -4, {}},
  };
  for (const Case& c : cases) {
    OXE_PCMPool* pool = nullptr;
    ASSERT_EQ(OXE_PCMPool_Init(&pool, 30, 960), 0);
    std::vector<uint8_t> bytes;
    OXE_AudioFrame frame = MakeFrame(bytes, c.length);
    EXPECT_EQ(OXE_PCMPool_Write(pool, &frame), 0) << c.name;
    EXPECT_EQ(OXE_PCMPool_GetDataCount(pool, nullptr), static_cast<int32_t>(c.pieces.size()))
        << c.name;
    // Tracks where the current piece began in the source, so the pieces together must cover it
    // without gap or overlap.
    size_t offset = 0;
    for (int32_t piece : c.pieces) {
      OXE_AudioFrame* out = nullptr;
      ASSERT_EQ(OXE_PCMPool_Read(pool, &out), 0) << c.name;
      EXPECT_EQ(out->iLength, piece) << c.name;
      EXPECT_EQ(memcmp(out->psData, bytes.data() + offset, static_cast<size_t>(piece)), 0)
          << c.name;
      EXPECT_EQ(out->iSampleRate, 48000) << c.name;
      EXPECT_EQ(out->iBitsPerSample, 16) << c.name;
      EXPECT_EQ(out->iChannels, 2) << c.name;
      EXPECT_EQ(out->iFrameStamp, 17) << c.name;
      EXPECT_EQ(out->iTimeStamp, 1234) << c.name;
      EXPECT_EQ(out->iInterval, 10) << c.name;
      EXPECT_EQ(out->llCaptureTime, 5000000000LL) << c.name;
      EXPECT_EQ(out->ucProcessed, 1) << c.name;
      offset += static_cast<size_t>(piece);
      OXE_PCMPool_Release(out);
    }
    OXE_PCMPool_Destroy(pool);
  }
}

// A write that runs out of free frames reports failure but does not roll back: what was copied
// before the shortage stays queued.
TEST(OxePcmPool, ExhaustionKeepsThePiecesWritten) {
  OXE_PCMPool* pool = nullptr;
  ASSERT_EQ(OXE_PCMPool_Init(&pool, 2, 960), 0);
  std::vector<uint8_t> bytes;
  OXE_AudioFrame one = MakeFrame(bytes, 960);
  ASSERT_EQ(OXE_PCMPool_Write(pool, &one), 0);
  EXPECT_EQ(OXE_PCMPool_GetFreeCount(pool), 1);
  // Resizes the vector behind `one`, which is not used again after this point.
  OXE_AudioFrame two = MakeFrame(bytes, 1920);
  EXPECT_EQ(OXE_PCMPool_Write(pool, &two), -1) << "only one free frame for 1,920 bytes";
  int32_t count = 0;
  // The count is both returned and stored through the pointer, which other calls here pass as
  // null.
  EXPECT_EQ(OXE_PCMPool_GetDataCount(pool, &count), 2);
  EXPECT_EQ(count, 2);
  OXE_AudioFrame* out = nullptr;
  // The first read returns the frame of the first write; the second returns the leading half of
  // the failed one.
  ASSERT_EQ(OXE_PCMPool_Read(pool, &out), 0);
  OXE_PCMPool_Release(out);
  ASSERT_EQ(OXE_PCMPool_Read(pool, &out), 0);
  EXPECT_EQ(out->iLength, 960) << "the first 960 bytes were queued";
  OXE_PCMPool_Release(out);
  EXPECT_EQ(OXE_PCMPool_Read(pool, &out), -1);
  EXPECT_EQ(out, nullptr);
  OXE_PCMPool_Destroy(pool);
}

TEST(OxePcmPool, SlotsShareOneBlockAndDestroyFreesQueuedFrames) {
  OXE_PCMPool* pool = nullptr;
  ASSERT_EQ(OXE_PCMPool_Init(&pool, 30, 960), 0);
  // 30 frames of 960 bytes, in a single block.
  EXPECT_EQ(pool->iBlockSize, 28800);
  std::vector<uint8_t> bytes;
  OXE_AudioFrame frame = MakeFrame(bytes, 960);
  std::vector<OXE_AudioFrame*> frames;
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(OXE_PCMPool_Write(pool, &frame), 0);
  }
  EXPECT_EQ(OXE_PCMPool_Write(pool, &frame), -1);
  for (int i = 0; i < 30; ++i) {
    OXE_AudioFrame* out = nullptr;
    ASSERT_EQ(OXE_PCMPool_Read(pool, &out), 0);
    uint8_t* data = reinterpret_cast<uint8_t*>(out->psData);
    EXPECT_GE(data, pool->pucBlock);
    EXPECT_LT(data, pool->pucBlock + pool->iBlockSize);
    // Each frame starts at a multiple of 960 from the block's start, so slots lie back to back
    // without padding.
    EXPECT_EQ((data - pool->pucBlock) % 960, 0);
    frames.push_back(out);
  }
  // All 30 slots are held at first, so the first write finds none free and its result is not
  // checked. Each release then frees the slot that the next write takes, which ends with 29 frames
  // queued and one free.
  for (OXE_AudioFrame* out : frames) {
    OXE_PCMPool_Write(pool, out);  // requeue copies while the originals are held
    OXE_PCMPool_Release(out);
  }
  // Some frames are queued: destruction frees them too (leak checker).
  OXE_PCMPool_Destroy(pool);
}

TEST(OxePcmPool, BadArgumentsAreRefused) {
  OXE_PCMPool* pool = nullptr;
  EXPECT_EQ(OXE_PCMPool_Init(nullptr, 2, 960), -1);
  EXPECT_EQ(OXE_PCMPool_Init(&pool, 0, 960), -1);
  EXPECT_EQ(OXE_PCMPool_Init(&pool, 2, 0), -1);
  // 2147483647 frames of 960 bytes come to about 2 * 10^12 bytes, which no 32-bit size can
  // express.
  EXPECT_EQ(OXE_PCMPool_Init(&pool, 0x7FFFFFFF, 960), -1);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(OXE_PCMPool_Write(nullptr, nullptr), -1);
  OXE_AudioFrame* out = nullptr;
  EXPECT_EQ(OXE_PCMPool_Read(nullptr, &out), -1);
  EXPECT_EQ(OXE_PCMPool_Read(nullptr, nullptr), -1);
  // A null pool counts as empty and gives 0, not the -1 of the other calls.
  EXPECT_EQ(OXE_PCMPool_GetDataCount(nullptr, nullptr), 0);
  OXE_PCMPool_Release(nullptr);
  OXE_PCMPool_Destroy(nullptr);
  ASSERT_EQ(OXE_PCMPool_Init(&pool, 2, 960), 0);
  OXE_AudioFrame noData;
  memset(&noData, 0, sizeof(noData));
  noData.iLength = 10;
  EXPECT_EQ(OXE_PCMPool_Write(pool, &noData), -1) << "length without data";
  OXE_PCMPool_Destroy(pool);
}

// The 10 ms path: after the pools exist, moving frames and packets through
// them allocates nothing.
TEST(OxePools, NoAllocationPerFrameAfterCreation) {
  OXE_PCMPool* pcm = nullptr;
  OXE_PacketPool* packets = nullptr;
  ASSERT_EQ(OXE_PCMPool_Init(&pcm, 30, 960), 0);
  ASSERT_EQ(OXE_PacketPool_Create(&packets, 30), 0);
  std::vector<uint8_t> bytes;
  // 1920 bytes fill two frames per pass. 100 passes need 200 frames from a pool of 30, so the loop
  // can only finish if slots are recycled. The vector is filled before counting starts.
  OXE_AudioFrame frame = MakeFrame(bytes, 1920);
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(OXE_PCMPool_Write(pcm, &frame), 0);
      OXE_AudioFrame* out = nullptr;
      // Reads until the queue is empty, which releases both pieces before the next write.
      while (OXE_PCMPool_Read(pcm, &out) == 0) {
        OXE_PCMPool_Release(out);
      }
      OXE_Packet* packet = nullptr;
      ASSERT_EQ(OXE_Packet_GetEmptyPack(packets, &packet), 0);
      OXE_PacketPool_PutPack(packets, packet);
      ASSERT_EQ(OXE_PacketPool_GetPack(packets, &packet), 0);
      OXE_PacketPool_ReleasePack(packet);
    }
    EXPECT_EQ(scope.Count(), 0u);
  }
  OXE_PacketPool_Destroy(packets);
  OXE_PCMPool_Destroy(pcm);
}

TEST(OxePacketLayout, ReceiveRecordSizeAndKinds) {
  EXPECT_EQ(sizeof(OXE_Packet), 4280u);
  // The owner pointer sits directly behind the record's fixed bytes, so the pool's own bookkeeping
  // does not shift any field of the record.
  EXPECT_EQ(offsetof(OXE_Packet, pstOwner), static_cast<size_t>(OXE_PACKET_RECORD_SIZE));
  EXPECT_EQ(offsetof(OXE_Packet, uiArrivalTime), 4244u);
  EXPECT_EQ(offsetof(OXE_Packet, ucMuteMark), 2166u);
}

}  // namespace
