// The received-PDU ring: order, key-PDU jumps, discards, slot buffers and
// the hand-over between a producer and a consumer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_pdu_buffer.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"

namespace ss_pdu_buffer_test {

// Inserts a PDU whose bytes all hold `fill`; answers the discard flag.
int Insert(CSsPduBuffer& ring, uint32_t size, uint8_t fill, uint32_t key = 0, uint32_t type = 5) {
  std::vector<uint8_t> data(size, fill);
  SsPduInput in = {0, key, type, data.data(), size, 0};
  int discarded = -1;
  EXPECT_EQ(ring.InsertPDU(in, &discarded), SS_OK);
  return discarded;
}

TEST(SsPduBuffer, UnreadyRingsRefuseAndAnEmptyRingGivesNothing) {
  CSsPduBuffer ring;
  const uint8_t byte = 1;
  SsPduInput in = {0, 0, 5, &byte, 1, 0};
  int discarded = 7;
  EXPECT_EQ(ring.InsertPDU(in, &discarded), SS_ERR_NULL_ARG);
  EXPECT_EQ(discarded, 7) << "untouched on failure";
  EXPECT_EQ(ring.GetPdu(), nullptr);
  EXPECT_EQ(ring.ReleasePdu(nullptr), SS_ERR_NULL_ARG);
  ASSERT_EQ(ring.InitBuffer(SS_PDU_RING_SLOTS), SS_OK);
  EXPECT_EQ(ring.GetPdu(), nullptr);
}

TEST(SsPduBuffer, TheRingDiscardsWhenOnlyOneSlotIsLeft) {
  CSsPduBuffer ring;
  ring.InitBuffer(SS_PDU_RING_SLOTS);
  for (uint32_t i = 1; i < SS_PDU_RING_SLOTS - 1; ++i) {
    ASSERT_EQ(Insert(ring, 10, static_cast<uint8_t>(i)), 0) << "insertion " << i;
  }
  EXPECT_EQ(Insert(ring, 10, 0xEE), 1) << "the 1999th insertion discards";
  EXPECT_EQ(ring.GetDiscardCount(), 1u);
  // Without a key PDU the ten oldest went.
  EXPECT_EQ(ring.GetHandleIndex(), SS_PDU_DISCARD_STEP);
  for (uint32_t i = 0; i < SS_PDU_DISCARD_STEP; ++i) EXPECT_EQ(ring.PeekSlot(i).bReady, 0u) << "slot " << i;
  EXPECT_EQ(ring.PeekSlot(SS_PDU_DISCARD_STEP).bReady, 1u);
  EXPECT_EQ(Insert(ring, 10, 0xEF), 0) << "the flag is for that call only";
}

TEST(SsPduBuffer, ADiscardJumpsToTheNewestWaitingKeyPdu) {
  CSsPduBuffer ring;
  ring.InitBuffer(20);
  for (uint32_t i = 0; i < 19; ++i) {
    const int discarded = Insert(ring, 10, static_cast<uint8_t>(i), i == 5 || i == 12 ? 1 : 0);
    EXPECT_EQ(discarded, i == 18 ? 1 : 0) << "insertion " << i;
  }
  EXPECT_EQ(ring.GetHandleIndex(), 12u);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(ring.PeekSlot(i).bReady, 0u) << "slot " << i;
  for (uint32_t i = 12; i < 19; ++i) EXPECT_EQ(ring.PeekSlot(i).bReady, 1u) << "slot " << i;
}

TEST(SsPduBuffer, GetPduJumpsToAWaitingKeyPduAndRepeatsUntilReleased) {
  CSsPduBuffer ring;
  ring.InitBuffer(SS_PDU_RING_SLOTS);
  Insert(ring, 10, 1);
  Insert(ring, 10, 2);
  Insert(ring, 10, 3, 1);
  SsPduSlot* pdu = ring.GetPdu();
  ASSERT_NE(pdu, nullptr);
  EXPECT_EQ(pdu->pBuffer[0], 3) << "decoding resumes at the key PDU";
  EXPECT_EQ(pdu->bKey, 1u);
  EXPECT_EQ(ring.PeekSlot(0).bReady, 0u);
  EXPECT_EQ(ring.PeekSlot(1).bReady, 0u);
  EXPECT_EQ(ring.GetPdu(), pdu) << "the same PDU until it is released";
  EXPECT_EQ(ring.ReleasePdu(pdu), SS_OK);
  EXPECT_EQ(ring.GetPdu(), nullptr);
  EXPECT_EQ(ring.GetHandleIndex(), ring.GetInsertIndex());
  SsPduSlot foreign = {};
  EXPECT_EQ(ring.ReleasePdu(&foreign), SS_ERR_NULL_ARG);
}

TEST(SsPduBuffer, SlotBuffersOnlyGrow) {
  CSsPduBuffer ring;
  ring.InitBuffer(1 + 1 + 1);  // slot 0 comes round every third insertion
  const struct {
    uint32_t size;
    uint32_t capacity;
  } steps[] = {{100, 1600}, {5000, 5000}, {3000, 5000}};
  for (const auto& step : steps) {
    ASSERT_EQ(ring.GetInsertIndex(), 0u);
    Insert(ring, step.size, 0x5A);
    EXPECT_EQ(ring.PeekSlot(0).dwBufferSize, step.capacity) << "PDU of " << step.size;
    EXPECT_EQ(ring.PeekSlot(0).dwSizePDU, step.size);
    Insert(ring, 1, 0);
    Insert(ring, 1, 0);  // a discard keeps the ring from filling
  }
}

TEST(SsPduBuffer, ControlPdusOfType6AreNeitherCountedNorLogged) {
  mc_testing::LogCapture log;
  CSsPduBuffer ring;
  ring.InitBuffer(SS_PDU_RING_SLOTS);
  Insert(ring, 10, 1, 0, 6);
  Insert(ring, 10, 1, 1, 6);
  EXPECT_EQ(ring.GetTotalCount(), 0u);
  EXPECT_EQ(log.Count("CSsPduBuffer::InsertPDU"), 0u);
  Insert(ring, 10, 1, 0, 4);
  EXPECT_EQ(ring.GetTotalCount(), 1u);
  EXPECT_EQ(log.Count("CSsPduBuffer::InsertPDU"), 1u);
}

// Writing a line calls the log's observers, which may do anything, such as
// ask the ring from another thread how it fares: every line of the ring is
// written with its lock released. The observer asks once per line and
// waits for the answer with the usual bound; the first line written under
// the lock ends the asking.
struct RingLineProbe {
  CSsPduBuffer* ring = nullptr;
  std::vector<std::string> held;
  std::vector<std::thread> askers;
  uint32_t lines = 0;

  static void Observe(void* self, const char*, int32_t, const char* text) {
    auto* probe = static_cast<RingLineProbe*>(self);
    if (text == nullptr || std::strstr(text, "CSsPduBuffer::") == nullptr || !probe->held.empty()) return;
    ++probe->lines;
    auto answered = std::make_shared<rtc_testing::Latch>(1);
    CSsPduBuffer* ring = probe->ring;
    probe->askers.emplace_back([ring, answered] {
      (void)ring->GetTotalCount();
      answered->CountDown();
    });
    if (!answered->Wait(rtc_testing::kPatienceMs)) probe->held.push_back(text);
  }
};

TEST(SsPduBuffer, LinesAreWrittenWithTheRingUnlocked) {
  CSsPduBuffer ring;
  RingLineProbe probe;
  probe.ring = &ring;
  mc_set_log_observer(&RingLineProbe::Observe, &probe);
  ring.InitBuffer(4);
  Insert(ring, 10, 1, 1);  // a key PDU is always logged
  for (int i = 0; i < 4; ++i) Insert(ring, 10, 1);  // the first discard is logged
  SsPduSlot foreign = {};
  EXPECT_EQ(ring.ReleasePdu(&foreign), SS_ERR_NULL_ARG);
  ring.ClearBuffer();
  ring.UninitBuffer();
  mc_set_log_observer(nullptr, nullptr);
  for (std::thread& asker : probe.askers) asker.join();
  EXPECT_GE(probe.lines, 6u) << "the ring's lines were not seen";
  EXPECT_EQ(probe.held, std::vector<std::string>{}) << "lines written under the ring's lock";
}

TEST(SsPduBuffer, APduHandedOutSurvivesDiscardsAndLapsUntilReleased) {
  CSsPduBuffer ring;
  ring.InitBuffer(4);
  Insert(ring, 100, 0x11);
  SsPduSlot* pdu = ring.GetPdu();
  ASSERT_NE(pdu, nullptr);
  const uint8_t* bytes = pdu->pBuffer;
  // The producer laps the ring twice, with larger PDUs, while the consumer
  // still reads: discards drop the PDU from the ring, not from its reader.
  for (uint8_t fill = 0x20; fill < 0x28; ++fill) Insert(ring, 3000, fill);
  EXPECT_EQ(pdu->pBuffer, bytes) << "the buffer handed out was replaced";
  EXPECT_EQ(pdu->dwSizePDU, 100u);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(pdu->pBuffer[i], 0x11) << "byte " << i << " was overwritten";
  const uint32_t handle = ring.GetHandleIndex();
  const uint32_t ready_before = ring.PeekSlot(handle).bReady;
  EXPECT_EQ(ring.ReleasePdu(pdu), SS_OK);
  EXPECT_EQ(ring.GetHandleIndex(), handle) << "a dropped PDU's release must not move the handle";
  EXPECT_EQ(ring.PeekSlot(handle).bReady, ready_before) << "nor consume the newer PDU in its slot";
  SsPduSlot* next = ring.GetPdu();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->dwSizePDU, 3000u);
  EXPECT_EQ(ring.ReleasePdu(next), SS_OK);
}

TEST(SsPduBuffer, SteadyStateAllocatesNothingAndAFailedGrowthLosesOnlyThatPdu) {
  CSsPduBuffer ring;
  ring.InitBuffer(8);
  std::vector<uint8_t> data(1200, 1);
  SsPduInput in = {0, 0, 5, data.data(), 1200, 0};
  int discarded = 0;
  // Two laps give every slot and the spare their buffers.
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(ring.InsertPDU(in, &discarded), SS_OK);
    ASSERT_EQ(ring.ReleasePdu(ring.GetPdu()), SS_OK);
  }
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) {
      ring.InsertPDU(in, &discarded);
      ring.ReleasePdu(ring.GetPdu());
    }
    EXPECT_EQ(scope.Count(), 0u) << "insert, take and release of a 1200-byte PDU after warm-up";
  }
  if (!rtc_testing::NothrowFailScope::Supported()) return;
  std::vector<uint8_t> big(5000, 2);
  SsPduInput large = {0, 0, 5, big.data(), 5000, 0};
  const uint32_t insert = ring.GetInsertIndex();
  discarded = 7;
  {
    rtc_testing::NothrowFailScope fail;
    EXPECT_EQ(ring.InsertPDU(large, &discarded), SS_ERR_ALLOC);
  }
  EXPECT_EQ(discarded, 7);
  EXPECT_EQ(ring.GetInsertIndex(), insert) << "the insert index does not move";
  EXPECT_EQ(ring.GetPdu(), nullptr) << "nothing half-written is handed out";
  EXPECT_EQ(ring.InsertPDU(large, &discarded), SS_OK);
  SsPduSlot* pdu = ring.GetPdu();
  ASSERT_NE(pdu, nullptr);
  EXPECT_EQ(pdu->dwSizePDU, 5000u);
  EXPECT_EQ(ring.ReleasePdu(pdu), SS_OK);
}

// The producer writes numbered PDUs (every byte the number's low byte,
// the number in the first four bytes, size varying), the consumer checks
// each it gets whole, in order, once; jumps and discards may skip some.
TEST(SsPduBuffer, AProducerAndAConsumerThreadLoseDuplicateAndTearNothing) {
  CSsPduBuffer ring;
  ring.InitBuffer(64);
  constexpr uint32_t kCount = 20000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    std::vector<uint8_t> data(4000);
    for (uint32_t n = 1; n <= kCount; ++n) {
      const uint32_t size = 8 + (n * 37) % 3000;
      memset(data.data(), static_cast<int>(n & 0xFF), size);
      memcpy(data.data(), &n, 4);
      SsPduInput in = {0, n % 50 == 0 ? 1u : 0u, 5, data.data(), size, 0};
      int discarded = 0;
      ASSERT_EQ(ring.InsertPDU(in, &discarded), SS_OK);
    }
    done = true;
  });
  uint32_t last = 0;
  uint32_t received = 0;
  bool torn = false;
  while (true) {
    SsPduSlot* pdu = ring.GetPdu();
    if (pdu == nullptr) {
      if (done.load() && ring.GetPdu() == nullptr) break;
      std::this_thread::yield();
      continue;
    }
    uint32_t n = 0;
    memcpy(&n, pdu->pBuffer, 4);
    const uint32_t size = 8 + (n * 37) % 3000;
    torn |= pdu->dwSizePDU != size;
    for (uint32_t i = 4; i < pdu->dwSizePDU && !torn; ++i) torn |= pdu->pBuffer[i] != (n & 0xFF);
    EXPECT_GT(n, last) << "a PDU came twice or out of order";
    last = n;
    ++received;
    ASSERT_EQ(ring.ReleasePdu(pdu), SS_OK);
  }
  producer.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(last, kCount) << "the newest PDU is never dropped";
  EXPECT_GT(received, 0u);
}

}  // namespace ss_pdu_buffer_test
