// User data through the core: segments out, the receive gate, reassembly
// of segment chains and the data indication.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_provider.h"
#include "dataconf/mcs/mc_user.h"
#include "dataconf/mcs/testing/mc_core_host.h"

namespace mc_core_user_data_test {

using mc_testing::CoreHost;
using mc_testing::UserRecorder;

// Byte i is seed + i * 7 modulo 256. The seed sets the first byte, so segments joined in the wrong
// order do not compare equal.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// One user-data PDU as a remote sender would write it.
std::vector<uint8_t> Segment(uint8_t channel, uint8_t bits, const std::vector<uint8_t>& data, uint64_t user_no = 77,
                             uint8_t type = 1) {
  MC_Packet packet;
  // These fields belong to the packet, not to the arguments, and are filled in before the header
  // is written from both.
  packet.m_user_No = user_no;
  packet.m_port_chan_id = 5;
  MC_Header_Args args;
  args.channel_id = channel;
  args.is_reliable = true;
  args.priority = 1;
  args.segment_bits = bits;
  args.packet_type = type;
  args.data = data.data();
  args.data_length = static_cast<uint16_t>(data.size());
  // `EXPECT` is used because `ASSERT` needs a function that returns void.
  EXPECT_EQ(set_header_data(&packet, args), MC_RESULT_OK);
  return mc_testing::Bytes(packet);
}

// Both directions meet at the host: `Receive` plays the remote sender, and `Outgoing` holds what
// the user sent. Received data reaches `recorder_` only after `Drain`.
class CoreUserData : public ::testing::Test {
 protected:
  void SetUp() override {
    domain_ = host_.CreateDomain(1, 7);
    ASSERT_TRUE(host_.Link(domain_, 1));
    user_ = host_.Attach(domain_, 0, &recorder_);
    ASSERT_NE(user_, nullptr);
    // Leaves the list empty so that the tests can count and index only their own segments.
    host_.ClearOutgoing();
  }
  void Receive(const std::vector<uint8_t>& pdu) {
    const std::vector<uint8_t> frame = mc_testing::Frame(pdu);
    imcc_data_recv_package(domain_, frame.data(), static_cast<uint32_t>(frame.size()));
  }
  // Beats until the callback queue is empty.
  void Drain() {
    MC_Provider* provider = static_cast<MC_Provider*>(MC_Svr_Find_Engine("RQMX"));
    host_.Pump([&] { return provider->callback_queue_size() == 0; });
  }

  CoreHost host_;
  MC_Domain* domain_ = nullptr;
  MC_User* user_ = nullptr;
  UserRecorder recorder_;
};

TEST_F(CoreUserData, DataIsCutIntoSegmentsWithTheExtensionOnTheFirstOnly) {
  // 2500 bytes make 1140 + 1140 + 220. The bits are 0x10 for the first segment and 0x20 for the
  // last, so a middle one has neither and a single segment has both, 0x30.
  struct Case {
    uint32_t length;
    std::vector<uint8_t> bits;
    std::vector<uint32_t> pieces;
  } cases[] = {
      {2500, {0x10, 0x00, 0x20}, {1140, 1140, 220}},
      {1140, {0x30}, {1140}},
      {1, {0x30}, {1}},
  };
  const uint8_t ext[6] = {1, 2, 3, 4, 5, 6};
  for (const Case& c : cases) {
    host_.ClearOutgoing();
    const std::vector<uint8_t> data = Pattern(c.length, 3);
    ASSERT_EQ(imcc_send_data_request(user_, 0, 65, 1, 0, 1, 0, 11, 9, sizeof(ext), ext, data.data(), c.length), 0);
    ASSERT_TRUE(host_.WaitOutgoing(c.bits.size()));
    const auto out = host_.Outgoing();
    // The wait above is for the expected number of segments; this also rejects an extra one.
    ASSERT_EQ(out.size(), c.bits.size()) << c.length;
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < out.size(); ++i) {
      MC_Packet p;
      p.assign(out[i].data(), static_cast<uint32_t>(out[i].size()));
      EXPECT_EQ(p.m_data[0] & MC_SEG_MASK, c.bits[i]) << c.length << " segment " << i;
      EXPECT_EQ((p.m_data[1] & MC_FLAG_USER_EXT) != 0, i == 0) << "extension on the first segment only";
      EXPECT_EQ(p.m_data[16], 4) << "packet type 11 travels as class 4";
      MC_Body_Location where;
      ASSERT_EQ(find_body(&p, &where), MC_RESULT_OK);
      // The first segment still carries the full 1140 bytes of data, so the extension is added on
      // top and does not shorten the piece.
      EXPECT_EQ(where.body_length, c.pieces[i]);
      joined.insert(joined.end(), p.m_data + where.body_offset, p.m_data + p.m_data_length);
    }
    EXPECT_EQ(joined, data);
  }
}

TEST_F(CoreUserData, SendRefusals) {
  const uint8_t byte = 1;
  std::vector<uint8_t> ext(MC_USER_EXT_MAX + 1, 9);
  // The extension limit is inclusive: exactly `MC_USER_EXT_MAX` bytes are accepted and one more is
  // refused.
  EXPECT_EQ(imcc_send_data_request(user_, 0, 65, 1, 0, 1, 0, 1, 1, MC_USER_EXT_MAX, ext.data(), &byte, 1), 0);
  EXPECT_EQ(imcc_send_data_request(user_, 0, 65, 1, 0, 1, 0, 1, 1, MC_USER_EXT_MAX + 1, ext.data(), &byte, 1),
            IMCC_ERROR_NOT_ALLOWED);
  EXPECT_EQ(imcc_send_data_request(user_, 0, 65, 1, 0, 1, 0, 128, 0, 0, nullptr, &byte, 1), IMCC_ERROR_NOT_ALLOWED);
  // Sending no bytes is not an error and returns 0.
  EXPECT_EQ(imcc_send_data_request(user_, 0, 65, 1, 0, 1, 0, 1, 0, 0, nullptr, &byte, 0), 0);
  EXPECT_EQ(imcc_send_data_request(nullptr, 0, 65, 1, 0, 1, 0, 1, 0, 0, nullptr, &byte, 1), IMCC_ERROR_INVALID_PARAM);
  // A null handle is a bad parameter, while a handle that points to something other than a user is
  // reported as not live. Callers can tell the two apart.
  EXPECT_EQ(imcc_send_data_request(domain_, 0, 65, 1, 0, 1, 0, 1, 0, 0, nullptr, &byte, 1), IMCC_ERROR_NOT_LIVE)
      << "a live object of another class is not a user";
}

TEST_F(CoreUserData, ExtendedLengthCarriesThePacketIdInItsHighHalf) {
  const std::vector<uint8_t> data = Pattern(16, 1);
  // The value is 4294967301. Its low 32 bits are 5, the length to send, and its high half is 1.
  // The buffer holds only 16 bytes, so the full value must never be taken as the length.
  const uint64_t length = (1ull << 32) + 5;
  ASSERT_EQ(imcc_send_data_request_ex(user_, 0, 65, 1, 0, 1, 0, 1, 0, 0, nullptr, data.data(), length), 0);
  ASSERT_TRUE(host_.WaitOutgoing(1));
  MC_Packet p;
  p.assign(host_.Outgoing()[0].data(), static_cast<uint32_t>(host_.Outgoing()[0].size()));
  MC_Body_Location where;
  ASSERT_EQ(find_body(&p, &where), MC_RESULT_OK);
  EXPECT_EQ(where.body_length, 5u);
}

TEST_F(CoreUserData, ReassemblyTable) {
  // The pieces differ in seed and the last one in length, so the expected 2580 bytes match only
  // when all three are joined in order.
  const std::vector<uint8_t> a = Pattern(1140, 1), b = Pattern(1140, 2), c = Pattern(300, 3);
  std::vector<uint8_t> whole = a;
  whole.insert(whole.end(), b.begin(), b.end());
  whole.insert(whole.end(), c.begin(), c.end());
  struct Case {
    const char* name;
    // Segments in arrival order: indexes into the sent chain (first chain
    // 0-2, second chain 3-5); -1 skips.
    std::vector<int> order;
    bool delivered;
  } cases[] = {
      {"first middle last", {0, 1, 2}, true},
      {"middle missing", {0, 2}, false},
      {"last only", {2}, false},
      {"two first segments: the older chain is dropped", {0, 3, 4, 5}, true},
  };
  for (const Case& k : cases) {
    recorder_.Events();
    // Taken anew in each round, because the recorder keeps earlier events and the whole segment
    // sent at the end of every round adds one more.
    const size_t before = recorder_.Count(IMCC_CB_DATA_INDICATION);
    // Written in one go: consecutive sequence numbers within each chain.
    std::vector<std::vector<uint8_t>> sent = {Segment(65, 0x10, a), Segment(65, 0x00, b), Segment(65, 0x20, c),
                                              Segment(65, 0x10, a), Segment(65, 0x00, b), Segment(65, 0x20, c)};
    for (int i : k.order) Receive(sent[i]);
    Drain();
    const auto got = recorder_.Of(IMCC_CB_DATA_INDICATION);
    ASSERT_EQ(got.size() - before, k.delivered ? 1u : 0u) << k.name;
    if (k.delivered) {
      EXPECT_EQ(got.back().data, whole) << k.name;
    }
    EXPECT_EQ(user_->pending_chains(), 0u) << k.name << ": nothing may stay pending after a chain completes"
                                           << " or is discarded";
    // Leftover first segments of failed cases are cleared by the next whole chain.
    Receive(Segment(65, 0x30, c));
    Drain();
  }
}

TEST_F(CoreUserData, TheGateKeepsRegistryPdusUnderPressureAndDropsData) {
  const std::vector<uint8_t> data = Pattern(10, 1);
  // Extra references stand in for a user with a great deal of work outstanding, which is the
  // pressure the receive gate reacts to.
  for (int i = 0; i < 40000; ++i) user_->add_reference();
  Receive(Segment(65, 0x30, data));
  IMCC_Pdu_Reg_Register_Key_Ind ind;
  snprintf(ind.key_name, sizeof(ind.key_name), "/SESS4");
  MC_Packet reg;
  ASSERT_EQ(encode_core_reg_pdu(&reg, 0, 0, 65, true, 1, MC_SEG_WHOLE, MC_PDU_REG_REGISTER_KEY_IND, &ind),
            MC_RESULT_OK);
  // Sent while the count is still high, right after the data PDU, so the two differ in kind and
  // not in load.
  Receive(mc_testing::Bytes(reg));
  // Gives back exactly as many references as were taken. The count is low again before the queue
  // is drained and the data still does not appear, so the decision to drop was made on receipt.
  for (int i = 0; i < 40000; ++i) user_->release_reference();
  Drain();
  EXPECT_EQ(recorder_.Count(IMCC_CB_DATA_INDICATION), 0u);
  EXPECT_EQ(recorder_.Count(IMCC_CB_REGISTER_KEY_INDICATION), 1u);
}

TEST_F(CoreUserData, TheIndicationCarriesTheExtensionAndTheHeader) {
  MC_Packet packet;
  packet.m_user_No = 99;
  // Six characters without a terminating zero, so the text has to be rebuilt from the length sent
  // with it.
  const uint8_t ext[6] = {'e', 'x', 't', 'e', 'n', 'd'};
  const std::vector<uint8_t> data = Pattern(20, 4);
  MC_Header_Args args;
  args.channel_id = 65;
  args.is_reliable = true;
  args.is_uniform = true;
  args.priority = 3;
  args.packet_type = 15;
  // The extension type comes back in the event's `extra` field, and the packet's user number, 99,
  // in `value`.
  args.extension_type = 0x0102;
  args.extension_length = sizeof(ext);
  args.extension_data = ext;
  args.data = data.data();
  args.data_length = static_cast<uint16_t>(data.size());
  ASSERT_EQ(set_header_data(&packet, args), MC_RESULT_OK);
  Receive(mc_testing::Bytes(packet));
  Drain();
  ASSERT_EQ(recorder_.Count(IMCC_CB_DATA_INDICATION), 1u);
  const mc_testing::UserEvent e = recorder_.Of(IMCC_CB_DATA_INDICATION)[0];
  EXPECT_EQ(e.ext, "extend");
  EXPECT_EQ(e.extra, 0x0102u);
  EXPECT_EQ(e.value, 99u);
  // Type 15 arrives unchanged at the user.
  EXPECT_EQ(e.packet_type, 15);
  EXPECT_EQ(e.data, data);
}

TEST_F(CoreUserData, APduForAChannelNobodyJoinedIsDropped) {
  // The user was attached with 0 and still receives channel 65 in the tests above, but neither
  // channel 7 nor channel 0 itself. Both PDUs are whole segments, so nothing but the channel keeps
  // them from being delivered.
  Receive(Segment(7, 0x30, Pattern(10, 1)));
  Receive(Segment(0, 0x30, Pattern(10, 1)));
  Drain();
  EXPECT_EQ(recorder_.Count(IMCC_CB_DATA_INDICATION), 0u);
}

}  // namespace mc_core_user_data_test
