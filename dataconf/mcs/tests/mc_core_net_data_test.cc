// The network data manager: frames written byte for byte, frames cut out
// of received chunks, the prefix and optional header groups, keep-alives
// and decryption that fails closed.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_provider.h"
#include "dataconf/mcs/mc_user.h"
#include "dataconf/mcs/testing/mc_core_host.h"

namespace mc_core_net_data_test {

using mc_testing::CoreHost;
using mc_testing::UserRecorder;

// Builds one unsegmented, reliable data PDU whose byte i is seed + i modulo 256, so frames made
// from different seeds carry different bytes. The length is cast to 16 bits and must therefore
// stay below 65536.
std::vector<uint8_t> DataPdu(uint8_t channel, uint32_t length, uint8_t seed) {
  std::vector<uint8_t> data(length);
  for (uint32_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(seed + i);
  MC_Packet packet;
  MC_Header_Args args;
  args.channel_id = channel;
  args.is_reliable = true;
  args.segment_bits = MC_SEG_WHOLE;
  args.packet_type = 1;
  args.data = data.data();
  args.data_length = static_cast<uint16_t>(length);
  set_header_data(&packet, args);
  return mc_testing::Bytes(packet);
}

// Here `mgr_` is still null, and `Feed` and `Mgr` go through it, so a test that uses them has to
// derive from `CoreNetDataDirect`, which creates the manager.
class CoreNetData : public ::testing::Test {
 protected:
  void SetUp() override {
    // In both numbers each byte differs from its neighbours, so the keep-alive test can recognise
    // them in the frame and check their byte order.
    domain_ = host_.CreateDomain(1, 7, 0x0A0B0C0Du, 0x0102030405060708ull);
    ASSERT_TRUE(host_.Link(domain_, 3));
    user_ = host_.Attach(domain_, 65, &recorder_);
    ASSERT_NE(user_, nullptr);
  }
  // Hands the bytes straight to the test's manager so that its result can be checked: 0 once the
  // chunk is used up, -1 when an unfinished frame is left waiting or the chunk is refused.
  int Feed(const std::vector<uint8_t>& bytes) {
    MC_Net_Data_Mgr* mgr = Mgr();
    return mgr->data_recv_package(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  MC_Net_Data_Mgr* Mgr() { return mgr_; }
  // Data indications pass through the provider's callback queue, so it is pumped empty before
  // counting. The count covers the whole test, which is why looping tests take a reading first and
  // compare the difference.
  size_t Delivered() {
    MC_Provider* provider = static_cast<MC_Provider*>(MC_Svr_Find_Engine("RQMX"));
    host_.Pump([&] { return provider->callback_queue_size() == 0; });
    return recorder_.Count(IMCC_CB_DATA_INDICATION);
  }

  CoreHost host_;
  MC_Domain* domain_ = nullptr;
  MC_User* user_ = nullptr;
  UserRecorder recorder_;
  // A manager of the test's own over the same domain and provider, whose
  // results and counters the tests read.
  MC_Net_Data_Mgr* mgr_ = nullptr;
};

class CoreNetDataDirect : public CoreNetData {
 protected:
  // The base `SetUp` has to run first, because the manager is built from the domain and provider
  // that it creates. The auxiliary session gets the same number, 3, that the domain was linked
  // with.
  void SetUp() override {
    CoreNetData::SetUp();
    mgr_ = new MC_Net_Data_Mgr(domain_, static_cast<MC_Provider*>(MC_Svr_Find_Engine("RQMX")));
    ASSERT_EQ(mgr_->init_aux_session(3), 0);
  }
  // Gives back the reference the test holds on the manager. `TearDown` runs before the fixture's
  // members are destroyed, so the host and domain still exist at this point.
  void TearDown() override { mgr_->release_reference(); }
};

TEST_F(CoreNetDataDirect, DataFramesAreTwelveBytesLongerAndNumbered) {
  std::vector<uint8_t> buffer(1600, 0xAB);
  uint32_t length = 100;
  // `length` goes in as the payload size and comes back as the frame size, so it has to be set to
  // 100 again before the second call.
  ASSERT_EQ(imcc_data_add_t120_header(domain_, 0, buffer.data(), &length, 1600), 0);
  ASSERT_EQ(length, 112u);
  // The low half of 0x66 is the frame kind, 6, and the high half is the header length in units of
  // two bytes, 6 * 2 = 12. Bytes 2 and 3 hold the payload length without the header: 0x0064 = 100.
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), (std::vector<uint8_t>{0x66, 0x00, 0x00, 0x64}));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 4, buffer.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0}));
  // The test does not fix where numbering starts; it takes the first number as found and requires
  // the next frame to carry one more.
  const uint32_t first = (buffer[8] << 24) | (buffer[9] << 16) | (buffer[10] << 8) | buffer[11];
  EXPECT_EQ(buffer[12], 0xAB);
  length = 100;
  ASSERT_EQ(imcc_data_add_t120_header(domain_, 0, buffer.data(), &length, 1600), 0);
  const uint32_t second = (buffer[8] << 24) | (buffer[9] << 16) | (buffer[10] << 8) | buffer[11];
  EXPECT_EQ(second, first + 1);
}

TEST_F(CoreNetDataDirect, KeepAliveFrameByteForByte) {
  // The four payload bytes start at the front of the buffer and must end up at offset 32, behind a
  // 12-byte frame header and a 20-byte PDU header: 12 + 20 + 4 = 36.
  uint8_t buffer[64] = {0xDE, 0xAD, 0xBE, 0xEF};
  uint32_t length = 4;
  ASSERT_EQ(imcc_data_add_t120_header(domain_, 1, buffer, &length, sizeof(buffer)), 0);
  ASSERT_EQ(length, 36u);
  // The sequence number is read out of the result and put into the expected bytes, so every other
  // byte is compared exactly without assuming a starting number.
  const uint32_t seq = (buffer[8] << 24) | (buffer[9] << 16) | (buffer[10] << 8) | buffer[11];
  // The payload length 0x18 is 24, the 20-byte PDU header plus the 4 bytes of data. The numbers
  // given to `CreateDomain` follow, most significant byte first.
  const std::vector<uint8_t> expected = {
      0x66, 0x00, 0x00, 0x18, 0, 0, 0, 0, static_cast<uint8_t>(seq >> 24), static_cast<uint8_t>(seq >> 16),
      static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
      0x79, 0x01, 222, 65, 0x0A, 0x0B, 0x0C, 0x0D, 1, 2, 3, 4, 5, 6, 7, 8, 128, 0, 0, 0,
      0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 36), expected);
}

TEST_F(CoreNetDataDirect, FramingRefusesWhatDoesNotFitAndLeavesTheBufferAlone) {
  // Each case is one byte past a limit. Data grows by 12, so 100 bytes need 112 and 111 is too
  // small; a keep-alive grows by 32, so 4 bytes need 36 and 35 is too small.
  struct Case {
    const char* name;
    int keep_alive;
    uint32_t length;
    uint32_t capacity;
  } cases[] = {
      {"data above 1500", 0, 1501, 4000},
      {"data into a buffer one byte short", 0, 100, 111},
      {"keep-alive above 256", 1, 257, 4000},
      {"keep-alive into a buffer one byte short", 1, 4, 35},
  };
  for (const Case& c : cases) {
    // The real buffer is 4000 bytes in every case, whatever capacity is claimed, so a stray write
    // would show up in the comparison below instead of corrupting memory.
    std::vector<uint8_t> buffer(4000, 0x5A);
    uint32_t length = c.length;
    EXPECT_EQ(imcc_data_add_t120_header(domain_, c.keep_alive, buffer.data(), &length, c.capacity), -1) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_EQ(buffer, std::vector<uint8_t>(4000, 0x5A)) << c.name;
  }
  EXPECT_EQ(imcc_data_add_t120_header(domain_, 0, nullptr, nullptr, 10), -1);
}

TEST_F(CoreNetDataDirect, ChunksAreCutIntoFramesAndUnfinishedFramesWait) {
  const std::vector<uint8_t> a = mc_testing::Frame(DataPdu(65, 50, 1));
  const std::vector<uint8_t> b = mc_testing::Frame(DataPdu(65, 60, 2));
  const std::vector<uint8_t> c = mc_testing::Frame(DataPdu(65, 70, 3));
  std::vector<uint8_t> chunk = a;
  chunk.insert(chunk.end(), b.begin(), b.end());
  chunk.insert(chunk.end(), c.begin(), c.begin() + 20);
  // The result is -1 although two frames were consumed and delivered. It tells that bytes are left
  // over, not that the chunk was rejected, so a caller must not send the same chunk again.
  EXPECT_EQ(Feed(chunk), -1) << "an unfinished frame is waiting";
  EXPECT_EQ(Delivered(), 2u);
  EXPECT_EQ(Mgr()->kept_bytes(), 20u);
  EXPECT_EQ(Feed(std::vector<uint8_t>(c.begin() + 20, c.end())), 0);
  EXPECT_EQ(Delivered(), 3u);
  EXPECT_EQ(recorder_.Of(IMCC_CB_DATA_INDICATION)[2].data.size(), 70u);
}

TEST_F(CoreNetDataDirect, EveryRemainderIsKeptHoweverShort) {
  // Bytes that do not yet make a frame header are not thrown away: a
  // stream cut anywhere must come out whole.
  const std::vector<uint8_t> a = mc_testing::Frame(DataPdu(65, 40, 1));
  const std::vector<uint8_t> b = mc_testing::Frame(DataPdu(65, 40, 2));
  // The cuts fall on both sides of the 12-byte header: 1 and 10 leave it incomplete, 12 leaves
  // exactly the header, 13 and 30 end inside the payload.
  for (uint32_t cut : {1u, 10u, 12u, 13u, 30u}) {
    const size_t before = Delivered();
    std::vector<uint8_t> first = a;
    first.insert(first.end(), b.begin(), b.begin() + cut);
    EXPECT_EQ(Feed(first), -1) << cut;
    EXPECT_EQ(Mgr()->kept_bytes(), cut);
    EXPECT_EQ(Feed(std::vector<uint8_t>(b.begin() + cut, b.end())), 0) << cut;
    EXPECT_EQ(Delivered(), before + 2) << cut;
  }
  EXPECT_EQ(Feed(std::vector<uint8_t>(10, 0x66)), -1) << "ten bytes alone are not a frame";
}

TEST_F(CoreNetDataDirect, PrefixGroupsKeepAlivesAndOversizedChunks) {
  const std::vector<uint8_t> pdu = DataPdu(65, 30, 9);
  // The prefix is 24 bytes, of which only the first two are non-zero. The ordinary frame follows
  // it unchanged.
  std::vector<uint8_t> prefixed(24, 0);
  prefixed[0] = 0xFF;
  prefixed[1] = 0xCF;
  const std::vector<uint8_t> frame = mc_testing::Frame(pdu);
  prefixed.insert(prefixed.end(), frame.begin(), frame.end());
  EXPECT_EQ(Feed(prefixed), 0);
  EXPECT_EQ(Delivered(), 1u) << "a frame after 0xFFCF0000 is read from byte 24";

  // Flags 0x01 and 0x04: 2 + 4 bytes of groups, an 18-byte header.
  std::vector<uint8_t> grouped = mc_testing::Frame(pdu);
  // Only the flag byte changes. The first byte still says 12, so the reader has to add the groups
  // from the flags: 12 + 2 + 4 = 18. The payload length stays correct because it does not count
  // the header.
  grouped[1] = 0x05;
  grouped.insert(grouped.begin() + 12, 6, 0xEE);
  EXPECT_EQ(Feed(grouped), 0);
  EXPECT_EQ(Delivered(), 2u);

  uint8_t ka[64] = {1, 2, 3, 4};
  uint32_t length = 4;
  ASSERT_EQ(Mgr()->data_add_t120_header(1, ka, &length, sizeof(ka)), 0);
  // The result 0 shows that the keep-alive was recognised and consumed, so the unchanged count
  // below does not come from a frame still waiting in the buffer.
  EXPECT_EQ(Feed(std::vector<uint8_t>(ka, ka + length)), 0);
  EXPECT_EQ(Delivered(), 2u) << "a keep-alive never reaches the domain";

  // One byte more than the receive buffer and its spare can hold together. Since nothing of it is
  // kept, the good frame fed afterwards is read from its own first byte.
  std::vector<uint8_t> huge(MC_RCV_BUFFER_SIZE + MC_DATA_SPARE + 1, 0x66);
  EXPECT_EQ(Feed(huge), -1);
  EXPECT_EQ(Mgr()->kept_bytes(), 0u) << "a chunk longer than the free space is refused whole";
  EXPECT_EQ(Feed(frame), 0);
  EXPECT_EQ(Delivered(), 3u);
}

TEST_F(CoreNetDataDirect, DecryptionFailsClosed) {
  const std::vector<uint8_t> frame = mc_testing::Frame(DataPdu(65, 30, 9));
  // Only an explicit answer of 0 lets a frame through. A callback that does nothing counts as a
  // failure, just like a refusal, and each such frame raises the drop counter by one.
  struct Case {
    const char* name;
    mc_testing::Decrypt policy;
    bool delivered;
  } cases[] = {
      {"answered 0", mc_testing::Decrypt::kAccept, true},
      {"not answered", mc_testing::Decrypt::kIgnore, false},
      {"refused", mc_testing::Decrypt::kReject, false},
  };
  for (const Case& c : cases) {
    host_.SetDecrypt(c.policy);
    const size_t before = Delivered();
    const uint32_t drops = Mgr()->undecrypted_drops();
    Feed(frame);
    EXPECT_EQ(Delivered() - before, c.delivered ? 1u : 0u) << c.name;
    EXPECT_EQ(Mgr()->undecrypted_drops() - drops, c.delivered ? 0u : 1u) << c.name;
  }
  host_.SetDecrypt(mc_testing::Decrypt::kAccept);
  // Takes the host callback away altogether. This has to come last in the test, since the cases
  // above depend on the callback answering.
  imcc_unregister_nc_application();
  const uint32_t drops = Mgr()->undecrypted_drops();
  Feed(frame);
  EXPECT_EQ(Mgr()->undecrypted_drops(), drops + 1) << "without a host callback nothing is decrypted";
}

TEST(MC_Udp_Header, ReaderStaysWithinTheBytesPresent) {
  // The base header is 12 bytes; flags 0x10 and 0x20 add 4 bytes each here and 0x01 adds 2. With
  // 0x10 set, 15 bytes are one too few and 16 are enough. The 5 payload bytes announced in the
  // header are absent throughout, so completeness concerns the header alone.
  struct Case {
    std::vector<uint8_t> bytes;
    bool complete;
    uint32_t header_length;
  } cases[] = {
      {{0x66, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1}, true, 12},
      {{0x66, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, false, 0},
      {{0x66, 0x10, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9, 9}, false, 0},
      {{0x66, 0x10, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9, 9, 9}, true, 16},
      {{0x66, 0x20, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9, 9, 9}, true, 16},
      {{0x66, 0x01, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9}, true, 14},
  };
  for (const Case& c : cases) {
    MC_Udp_Header_View view;
    EXPECT_EQ(mc_read_udp_header(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &view), c.complete)
        << c.bytes.size();
    // For an incomplete header only the return value counts; the zero lengths in the table are
    // placeholders and are not compared.
    if (c.complete) {
      EXPECT_EQ(view.header_length, c.header_length);
    }
  }
}

}  // namespace mc_core_net_data_test
