// The core PDU header: the 20-byte base, the optional words announced by
// flags (destination node, length-high, sequence number, user header
// extension), the annotation data extension of edit PDUs and the repeated
// leading fields of later parameter-update segments; the three writers that
// build a whole PDU into a packet and the reader that finds a received
// PDU's body.
#ifndef DATACONF_MCS_MC_PDU_HEADER_H
#define DATACONF_MCS_MC_PDU_HEADER_H

#include <cstdint>

#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_pdu.h"

constexpr uint32_t MC_PDU_BASE_HEADER = 20;
constexpr uint32_t MC_ANNOT_EXT_SIZE = 20;     // edit_update
constexpr uint32_t MC_ANNOT_EXT_EX_SIZE = 28;  // edit_update_ex

// Byte 0.
constexpr uint8_t MC_HDR_PRIORITY_MASK = 0x07;
constexpr uint8_t MC_HDR_UNIFORM = 0x08;
constexpr uint8_t MC_SEG_FIRST = 0x10;
constexpr uint8_t MC_SEG_LAST = 0x20;
constexpr uint8_t MC_SEG_WHOLE = 0x30;
constexpr uint8_t MC_SEG_MASK = 0x30;
constexpr uint8_t MC_HDR_VERSION_1 = 0x40;
// Byte 1.
constexpr uint8_t MC_FLAG_RELIABLE = 0x01;
constexpr uint8_t MC_FLAG_KEY_PACKET = 0x02;
constexpr uint8_t MC_FLAG_COPY = 0x04;
constexpr uint8_t MC_FLAG_DEST_NODE = 0x10;
constexpr uint8_t MC_FLAG_SEQ_NUM = 0x20;
constexpr uint8_t MC_FLAG_USER_EXT = 0x40;
constexpr uint8_t MC_FLAG_LENGTH_HIGH = 0x80;

// m_pkt_type classes.
constexpr uint8_t MC_PKT_CLASS_CONTROL = 0;
constexpr uint8_t MC_PKT_CLASS_USER_DATA = 2;
constexpr uint8_t MC_PKT_CLASS_REGISTRY = 3;
constexpr uint8_t MC_PKT_CLASS_KEEP_ALIVE = 128;

// The in-process carrier of one core PDU: reference counted (created with
// one reference; a packet may also live by value as a writer's scratch).
// The packet owns its data buffer, which it keeps (and zero-fills) for the
// next PDU when large enough, so steady writing allocates nothing. A
// reassembled chain hangs off its first packet through m_next, each packet
// holding one reference on the next: releasing the first releases the chain.
struct MC_Packet : public MC_Object {
  MC_Packet() = default;
  ~MC_Packet() override;
  MC_Packet(const MC_Packet&) = delete;
  MC_Packet& operator=(const MC_Packet&) = delete;
  // A zero-filled buffer of `size` bytes; false when it cannot be had.
  bool allocate(uint32_t size);
  // Takes a copy of received bytes.
  bool assign(const uint8_t* bytes, uint32_t length);

  uint32_t m_port_chan_id = 0;
  uint64_t m_user_No = 0;
  uint8_t m_pkt_type = 0;
  uint64_t shareUserNo = 0;
  uint32_t docId = 0;
  uint32_t pageId = 0;
  uint32_t m_annot_word3 = 0;
  uint64_t m_producer_user_No = 0;  // 0 = none
  uint8_t* m_data = nullptr;
  uint32_t m_data_length = 0;
  uint32_t m_capacity = 0;
  uint32_t m_time_stamp = 0;
  MC_Packet* m_next = nullptr;     // the next segment of a chain (one reference)
  uint32_t m_queued_time = 0;      // when a user queued it for its application
  uint32_t m_follower_count = 0;   // first of a chain: segments chained behind it
};

// Everything set_header_data writes besides the packet's own fields.
struct MC_Header_Args {
  uint32_t sender_node_id = 0;
  uint32_t dest_node_id = 0;
  uint8_t channel_id = 0;
  bool is_key_packet = false;
  bool is_uniform = false;
  bool is_reliable = false;
  uint8_t priority = 0;
  uint8_t segment_bits = MC_SEG_WHOLE;
  uint8_t packet_type = 0;
  uint16_t extension_type = 0;
  uint16_t extension_length = 0;  // bytes of extension data
  const uint8_t* extension_data = nullptr;
  const uint8_t* data = nullptr;
  uint16_t data_length = 0;
  uint32_t length_high = 0;
  uint32_t lead_length = 0;
  const uint8_t* lead = nullptr;
  bool lead_flag = false;
};

// A whole header with the next sequence number, then the data.
int32_t set_header_data(MC_Packet* packet, const MC_Header_Args& args);
// A whole registry, parameter, edit or keep-alive PDU with its body.
int32_t encode_core_reg_pdu(MC_Packet* packet, uint32_t sender_node_id, uint32_t dest_node_id,
                            uint8_t channel_id, bool is_uniform, uint8_t priority,
                            uint8_t segment_bits, uint8_t packet_type, const MC_Pdu* body);
// A channel-control PDU.
int32_t encode_core_ctl_pdu(MC_Packet* packet, uint8_t packet_type, const MC_Pdu* body);

void set_user_No(MC_Packet* packet, uint64_t user_no);
// The annotation extension at the packet's user data offset; `whole` adds
// nothing but is kept for the writers' symmetry (the offset says where).
void set_annot_data_ext(MC_Packet* packet, uint8_t packet_type, uint32_t offset);

// The user data offset of a PDU: 20, 4 per flag 0x10/0x80/0x20, and the
// user extension's length. When the extension's length field is not inside
// the PDU, logs and answers offset + 2 (find_body drops such a PDU).
uint32_t get_user_data_offset(const MC_Packet* packet);

struct MC_Body_Location {
  uint32_t user_data_offset = 0;
  uint32_t body_offset = 0;
  uint32_t body_length = 0;
};
// Where a received PDU's body lies; reads shareUserNo of an edit PDU into
// the packet. A header, extension or body that does not fit inside the data
// answers MC_RESULT_PDU_MALFORMED.
int32_t find_body(MC_Packet* packet, MC_Body_Location* out);

// One body out of the segments of one parameter_update (or any PDU; for
// other types the slices are joined as they are): later segments lose their
// copy of the leading fields. Answers a new[] buffer in *out.
int32_t join_segment_bodies(MC_Packet* const* segments, uint32_t count, uint8_t** out,
                            uint32_t* out_length);

// One body out of a chain of segments linked by m_next (one packet: its
// body), with the rules of join_segment_bodies.
int32_t join_packet_chain(MC_Packet* first, uint8_t** out, uint32_t* out_length);

// The sequence number word of a PDU, 0 when it has none (or it is cut).
uint32_t get_seq_num(const MC_Packet* packet);

// The next value of the process-wide header sequence counter (tests).
uint32_t mc_peek_sequence_number();

#endif  // DATACONF_MCS_MC_PDU_HEADER_H
