// Core PDU headers byte for byte: the writers' golden vectors, the optional
// words, the annotation extension's two places, finding the body and
// dropping PDUs whose offsets point outside.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_user.h"
#include "dataconf/mcs/mc_result.h"
#include "support/testing/alloc_counter.h"

namespace mc_pdu_header_test {

// Reads a word with the high byte first. The first byte is widened to unsigned before the shift,
// because a value of 0x80 or more moved up 24 places would not fit a signed int.
uint32_t U32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (at[1] << 16) | (at[2] << 8) | at[3];
}

// Writes one recognisable word, which lets a test see exactly where the body starts behind an
// extension. get_length has to match the four bytes written.
class EditBody : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override { s->write_u32(0xA1A2A3A4); }
  void decode(MC_Byte_Stream*) override {}
  uint32_t get_length() const override { return 4; }
};

TEST(MCPduHeaderTest, UserDataHeaderGoldenAndSequenceAdvancesByOne) {
  MC_Packet first;
  MC_Header_Args args;
  args.channel_id = 65;
  args.priority = 2;
  args.is_reliable = true;
  args.packet_type = 5;
  const uint8_t data[3] = {0xD0, 0xD1, 0xD2};
  args.data = data;
  args.data_length = 3;
  ASSERT_EQ(set_header_data(&first, args), MC_RESULT_OK);
  MC_Packet second;
  ASSERT_EQ(set_header_data(&second, args), MC_RESULT_OK);
  for (MC_Packet* p : {&first, &second}) {
    // 20 bytes of fixed header, 4 of sequence number and 3 of data make 27, which is why the data
    // begins at 24.
    ASSERT_EQ(p->m_data_length, 27u);
    EXPECT_EQ(p->m_data[0], 0x72);
    // 0x20 says that a sequence word is present and 0x01 that the PDU is reliable.
    EXPECT_EQ(p->m_data[1], 0x21);
    EXPECT_EQ(p->m_data[2], 0x05);
    EXPECT_EQ(p->m_data[3], 0x41);
    EXPECT_EQ(p->m_data[24], 0xD0);
    EXPECT_EQ(p->m_data[26], 0xD2);
    EXPECT_EQ(get_user_data_offset(p), 24u);
  }
  // The counter is shared between packets, not kept in each one. Earlier writers may have moved
  // it, so only the difference is checked.
  EXPECT_EQ(U32(second.m_data + 20), U32(first.m_data + 20) + 1);
}

TEST(MCPduHeaderTest, OptionalWordsLandInOrderAndSetTheOffset) {
  struct Case {
    uint32_t dest;
    uint32_t length_high;
    uint16_t ext_length;
    uint8_t flags;
    uint32_t offset;
  };
  // The offset starts at 24. A destination adds 4 and flag 0x10, a high length word adds 4 and
  // flag 0x80, and the extension adds its own 4 bytes plus 6 of data and flag 0x40. With all three
  // that is 24 + 4 + 4 + 10 = 42 and 0x21 | 0x10 | 0x80 | 0x40 = 0xF1.
  const Case cases[] = {
      {0, 0, 0, 0x21, 24},
      {0x11223344, 0, 0, 0x31, 28},
      {0, 7, 0, 0xA1, 28},
      {0, 0, 6, 0x61, 34},
      {0x11223344, 7, 6, 0xF1, 42},
  };
  const uint8_t ext[6] = {1, 2, 3, 4, 5, 6};
  for (const Case& c : cases) {
    MC_Packet p;
    p.m_port_chan_id = 0x01020304;
    p.m_user_No = 0x1112131415161718ULL;
    p.m_pkt_type = MC_PKT_CLASS_USER_DATA;
    MC_Header_Args a;
    a.is_reliable = true;
    a.packet_type = 9;
    a.dest_node_id = c.dest;
    a.length_high = c.length_high;
    a.extension_type = 0xBEEF;
    a.extension_length = c.ext_length;
    a.extension_data = c.ext_length != 0 ? ext : nullptr;
    const uint8_t data[1] = {0x99};
    a.data = data;
    a.data_length = 1;
    ASSERT_EQ(set_header_data(&p, a), MC_RESULT_OK);
    EXPECT_EQ(p.m_data[1], c.flags) << c.offset;
    EXPECT_EQ(get_user_data_offset(&p), c.offset);
    EXPECT_EQ(p.m_data[c.offset], 0x99) << c.offset;
    EXPECT_EQ(U32(p.m_data + 4), 0x01020304u);
    EXPECT_EQ(U32(p.m_data + 8), 0x11121314u);
    EXPECT_EQ(p.m_data[16], MC_PKT_CLASS_USER_DATA);
    // Walks the optional words in wire order: destination, high length word, sequence number,
    // extension. An absent word takes no space, so the later ones move forward.
    uint32_t at = 20;
    if (c.dest != 0) { EXPECT_EQ(U32(p.m_data + at), c.dest); at += 4; }
    if (c.length_high != 0) { EXPECT_EQ(U32(p.m_data + at), c.length_high); at += 4; }
    at += 4;  // sequence number
    if (c.ext_length != 0) {
      // The type fills the upper half of the word. The length in the lower half includes this word
      // itself, so 6 bytes of data give 0xBEEF000A.
      EXPECT_EQ(U32(p.m_data + at), 0xBEEF0000u | (c.ext_length + 4u));
      EXPECT_EQ(p.m_data[at + 4], 1);
    }
  }
}

TEST(MCPduHeaderTest, RegistryKeepAliveAndControlWriters) {
  // A registry PDU that fits one segment: 0x30, reliable only, no sequence.
  MC_Packet reg;
  reg.m_pkt_type = MC_PKT_CLASS_REGISTRY;
  // The body's class does not belong to the PDU type passed below. All that matters here is that
  // it encodes to one byte, which gives the total of 20 + 1 = 21.
  IMCC_Pdu_Channel_Leave_Ind tiny;
  tiny.channel_id = 9;
  ASSERT_EQ(encode_core_reg_pdu(&reg, 0, 0, 0, false, 0, MC_SEG_WHOLE, MC_PDU_REG_DELETE_KEY_REQ, &tiny),
            MC_RESULT_OK);
  EXPECT_EQ(reg.m_data[0] & MC_SEG_MASK, 0x30);
  EXPECT_EQ(reg.m_data[1], 0x01);
  EXPECT_EQ(get_user_data_offset(&reg), 20u);
  EXPECT_EQ(reg.m_data_length, 21u);

  MC_Packet ka;
  ka.m_port_chan_id = 0xCAFEF00D;
  ka.m_user_No = 0x0102030405060708ULL;
  ka.m_pkt_type = MC_PKT_CLASS_KEEP_ALIVE;
  IMCC_Pdu_Keep_Alive_Req body;
  const uint8_t payload[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  memcpy(body.payload, payload, 4);
  body.payload_length = 4;
  ASSERT_EQ(encode_core_reg_pdu(&ka, 0, 0, 65, true, 1, MC_SEG_WHOLE, MC_PDU_KEEP_ALIVE_REQ, &body),
            MC_RESULT_OK);
  // Channel 65 is 0x41 in the fourth byte, followed by the channel id word, the eight bytes of the
  // user number, the class 0x80 and three zero bytes. The payload follows at byte 20 with no
  // length in front of it.
  const std::vector<uint8_t> expected = {0x79, 0x01, 0xDE, 0x41, 0xCA, 0xFE, 0xF0, 0x0D,
                                         1,    2,    3,    4,    5,    6,    7,    8,
                                         0x80, 0,    0,    0,    0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(std::vector<uint8_t>(ka.m_data, ka.m_data + ka.m_data_length), expected);

  MC_Packet ctl;
  ctl.m_user_No = 77;  // stays out of a control PDU
  IMCC_Pdu_Channel_Join_Cfm cfm;
  cfm.requested_channel_id = 0;
  cfm.assigned_channel_id = 44;
  ASSERT_EQ(encode_core_ctl_pdu(&ctl, MC_PDU_CHAN_JOIN_CFM, &cfm), MC_RESULT_OK);
  // 23 bytes: the header of 20, then the result 0, the requested channel 0 and the assigned
  // channel 44. The user number's place, bytes 8 to 15, stays zero even though the packet has one.
  const std::vector<uint8_t> ctl_expected = {0x30, 0x01, 137, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0,    0,    0,   0, 0, 0, 0, 0, 0, 0, 44};
  EXPECT_EQ(std::vector<uint8_t>(ctl.m_data, ctl.m_data + ctl.m_data_length), ctl_expected);
}

TEST(MCPduHeaderTest, EditAnnotationExtensionWholeAndInSegments) {
  EditBody body;
  for (uint8_t type : {MC_PDU_EDIT_UPDATE, MC_PDU_EDIT_UPDATE_EX}) {
    // The share user number takes 8 bytes and three words take 12, which makes 20. The EX type
    // adds an 8-byte producer number, which makes 28.
    const uint32_t ext = type == MC_PDU_EDIT_UPDATE ? 20 : 28;
    MC_Packet whole;
    whole.shareUserNo = 0x0A0B0C0D0E0F1011ULL;
    whole.docId = 3;
    whole.pageId = 4;
    whole.m_annot_word3 = 5;
    whole.m_producer_user_No = 0x55;
    ASSERT_EQ(encode_core_reg_pdu(&whole, 0, 0, 0, false, 0, MC_SEG_WHOLE, type, &body), MC_RESULT_OK);
    // A whole registry PDU has no sequence word, so its extension starts at 20. The segment below
    // does have one, and everything moves on to 24.
    EXPECT_EQ(U32(whole.m_data + 20), 0x0A0B0C0Du);
    EXPECT_EQ(U32(whole.m_data + 28), 3u);
    EXPECT_EQ(U32(whole.m_data + 32), 4u);
    EXPECT_EQ(U32(whole.m_data + 36), 5u);
    if (type == MC_PDU_EDIT_UPDATE_EX) {
      // The producer number occupies bytes 40 to 47 with the high half first, so a small value
      // shows up at 44.
      EXPECT_EQ(U32(whole.m_data + 44), 0x55u);
    }
    EXPECT_EQ(U32(whole.m_data + 20 + ext), 0xA1A2A3A4u);

    MC_Packet seg;
    seg.shareUserNo = whole.shareUserNo;
    MC_Header_Args a;
    a.packet_type = type;
    a.segment_bits = MC_SEG_FIRST;
    const uint8_t data[2] = {0xE1, 0xE2};
    a.data = data;
    a.data_length = 2;
    ASSERT_EQ(set_header_data(&seg, a), MC_RESULT_OK);
    EXPECT_EQ(U32(seg.m_data + 24), 0x0A0B0C0Du);
    EXPECT_EQ(seg.m_data[24 + ext], 0xE1);

    for (MC_Packet* p : {&whole, &seg}) {
      // A new packet filled from the bytes alone, so the share user number checked below must have
      // been read from the wire by find_body.
      MC_Packet received;
      received.assign(p->m_data, p->m_data_length);
      MC_Body_Location where;
      ASSERT_EQ(find_body(&received, &where), MC_RESULT_OK);
      // The extension is stepped over as well, so the body offset is 40 or 48 for the whole PDU
      // and 44 or 52 for the segment.
      EXPECT_EQ(where.body_offset, (p == &whole ? 20u : 24u) + ext);
      EXPECT_EQ(received.shareUserNo, 0x0A0B0C0D0E0F1011ULL);
    }
  }
}

TEST(MCPduHeaderTest, MalformedOffsetsAreDropped) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> base(20, 0);
  base[0] = 0x70;
  // Copies the valid 20-byte header, sets the flags byte and appends the tail. Each case then has
  // just the one defect that its name gives.
  auto with = [&](uint8_t flags, std::vector<uint8_t> tail) {
    std::vector<uint8_t> v = base;
    v[1] = flags;
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  // The extension cases leave flag 0x20 clear, so the extension header is expected right at byte
  // 20. Its length counts its own 4 bytes, which makes 2 impossible, and 40 claims far more than
  // the 6 bytes present. The edit has 10 bytes where its extension needs 20.
  const Case cases[] = {
      {"shorter than the base header", std::vector<uint8_t>(19, 0)},
      {"sequence word missing", with(0x20, {0, 0})},
      {"extension length field outside", with(0x40, {0, 1})},
      {"extension length beyond the PDU", with(0x40, {0, 1, 0, 40, 0, 0})},
      {"extension length under its own 4 bytes", with(0x40, {0, 1, 0, 2, 9, 9})},
      {"edit without room for its extension", [&] {
         std::vector<uint8_t> v = with(0x01, std::vector<uint8_t>(10, 0));
         v[2] = MC_PDU_EDIT_UPDATE;
         return v;
       }()},
  };
  for (const Case& c : cases) {
    MC_Packet p;
    p.assign(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    MC_Body_Location where;
    EXPECT_EQ(find_body(&p, &where), MC_RESULT_PDU_MALFORMED) << c.what;
  }
}

TEST(MCPduHeaderTest, ParameterSegmentsJoinWithTheLeadingFieldsOnce) {
  // Body: key "ky", key id 7, obj_num 1, obj_type 0, object name "o", data
  // length 6 and six bytes, split over three segments.
  const std::vector<uint8_t> body = {0, 2, 'k', 'y', 0, 7, 0, 1, 0, 0, 1, 'o',
                                     0, 6, 1, 2, 3, 4, 5, 6};
  // 9 is the sum of the fixed fields: two name lengths of 2 bytes each, key id 2, object number 2
  // and object type 1. The names "ky" and "o" add 3, so the leading part is 12 bytes long.
  const uint32_t lead = 9 + 2 + 1;
  const std::vector<uint8_t> lead_bytes(body.begin(), body.begin() + lead);
  // The segments carry 15, 3 and 2 bytes of the body. The first cut lies behind the leading fields
  // and the data length, one byte into the data.
  const uint32_t cuts[4] = {0, 15, 18, static_cast<uint32_t>(body.size())};
  MC_Packet segs[3];
  for (int i = 0; i < 3; ++i) {
    MC_Header_Args a;
    a.packet_type = MC_PDU_PARAMETER_UPDATE;
    a.segment_bits = i == 0 ? MC_SEG_FIRST : i == 2 ? MC_SEG_LAST : 0;
    // The first segment already has the leading fields inside its own data. The later ones carry a
    // copy in front, which joining must remove: the second is 24 + 12 + 3 = 39 bytes long but adds
    // just 3 to the result.
    a.lead_flag = i != 0;
    a.lead = lead_bytes.data();
    a.lead_length = lead;
    a.data = body.data() + cuts[i];
    a.data_length = static_cast<uint16_t>(cuts[i + 1] - cuts[i]);
    ASSERT_EQ(set_header_data(&segs[i], a), MC_RESULT_OK);
    if (i != 0) {
      EXPECT_EQ(segs[i].m_data_length, 24 + lead + a.data_length);
    }
  }
  MC_Packet* chain[3] = {&segs[0], &segs[1], &segs[2]};
  // A successful join hands over a new array, which the caller frees with delete[].
  uint8_t* joined = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(join_segment_bodies(chain, 3, &joined, &length), MC_RESULT_OK);
  EXPECT_EQ(std::vector<uint8_t>(joined, joined + length), body);
  delete[] joined;

  // A later segment shorter than the copy it must carry is malformed.
  MC_Packet cut;
  MC_Header_Args a;
  a.packet_type = MC_PDU_PARAMETER_UPDATE;
  // No data and no leading copy are set, so this segment ends at its header and cannot hold the 12
  // bytes that joining has to skip.
  ASSERT_EQ(set_header_data(&cut, a), MC_RESULT_OK);
  MC_Packet* bad[2] = {&segs[0], &cut};
  EXPECT_EQ(join_segment_bodies(bad, 2, &joined, &length), MC_RESULT_PDU_MALFORMED);
}

TEST(MCPduHeaderTest, ConcurrentWritersNeverShareASequenceNumber) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  // Sized before the threads start, so each thread appends to its own element and the outer vector
  // never moves. The sequence counter is then the one thing the writers share.
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] {
      MC_Packet p;
      MC_Header_Args a;
      for (int i = 0; i < kEach; ++i) {
        // With no destination and no high length word, the sequence number is always at byte 20.
        set_header_data(&p, a);
        seen[t].push_back(U32(p.m_data + 20));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<uint32_t> all;
  for (const auto& v : seen) all.insert(v.begin(), v.end());
  // A set drops duplicates, so it reaches 4 * 2000 = 8000 entries only if no number was handed out
  // twice.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

// Per PDU, after warm-up: writing into a warmed packet and reading a
// single PDU in place allocate nothing.
TEST(MCPduHeaderTest, WarmWritersAndInPlaceReadsAllocateNothing) {
  std::vector<uint8_t> data(1140, 0x5A);
  MC_Packet packet;
  MC_Header_Args args;
  args.channel_id = 65;
  args.packet_type = 5;
  args.data = data.data();
  args.data_length = 1140;
  IMCC_Pdu_Parameter_Update_Req_New param;
  param.key_name = reinterpret_cast<const uint8_t*>("key");
  param.key_name_length = 3;
  param.data = data.data();
  param.data_length = 512;
  MC_Packet param_packet;
  // These first writes happen before counting starts, so the packets already have buffers large
  // enough for the same sizes in the loop.
  ASSERT_EQ(set_header_data(&packet, args), MC_RESULT_OK);
  ASSERT_EQ(encode_core_reg_pdu(&param_packet, 0, 0, 0, false, 0, MC_SEG_WHOLE, MC_PDU_PARAMETER_UPDATE, &param),
            MC_RESULT_OK);
  IMCC_Pdu_Parameter_Update_Req_New decoded;
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 100; ++i) {
    set_header_data(&packet, args);
    encode_core_reg_pdu(&param_packet, 0, 0, 0, false, 0, MC_SEG_WHOLE, MC_PDU_PARAMETER_UPDATE, &param);
    MC_Body_Location where;
    ASSERT_EQ(find_body(&packet, &where), MC_RESULT_OK);
    // Reuses where, so after this call it describes the parameter packet. The decode below depends
    // on that order.
    ASSERT_EQ(find_body(&param_packet, &where), MC_RESULT_OK);
    MC_Byte_Stream in(param_packet.m_data + where.body_offset, 0, where.body_length);
    decoded.decode(&in);
  }
  EXPECT_EQ(scope.Count(), 0u);
  // The block of 512 bytes is decoded without an allocation because the body refers to the bytes
  // in the packet. The packet must therefore outlive the use of decoded.
  EXPECT_EQ(decoded.data_length, 512u);
}

// A reassembled chain is as long as a peer makes it: releasing its first
// packet frees every segment without one stack frame per segment, and a
// segment someone else still holds survives with the rest behind it.
TEST(MCPduHeaderTest, LongChainsAreFreedWithoutRecursion) {
  // As many as a user's pending bound lets one chain hold.
  constexpr int kSegments = static_cast<int>(MC_PENDING_MAX_SEGMENTS);
  // The creator's reference is never released for the later packets. It passes to the m_next link
  // of the packet in front.
  MC_Packet* first = new MC_Packet();
  MC_Packet* last = first;
  MC_Packet* held = nullptr;
  for (int i = 1; i < kSegments; ++i) {
    MC_Packet* next = new MC_Packet();
    last->m_next = next;  // the chain's reference
    last = next;
    // The tenth packet from the end gets a second reference, which leaves nine behind it.
    if (i == kSegments - 10) {
      held = next;
      held->add_reference();
    }
  }
  first->release_reference();
  // Also guards the arithmetic above: with ten segments or fewer the loop would never have picked
  // a packet to hold.
  ASSERT_NE(held, nullptr);
  // The count went from 2 to 1, so freeing the chain gave up its own reference here and stopped.
  EXPECT_EQ(held->get_ref_cnt(), 1) << "the chain let go of the held segment";
  int behind = 0;
  for (MC_Packet* p = held->m_next; p != nullptr; p = p->m_next) ++behind;
  EXPECT_EQ(behind, 9) << "the segments behind a held one stay with it";
  // Drops the last reference, which lets the held packet go together with the nine that it still
  // links to.
  held->release_reference();
}

}  // namespace mc_pdu_header_test
