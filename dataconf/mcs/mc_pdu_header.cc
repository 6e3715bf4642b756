/*
 * Builds complete core PDUs inside a packet's buffer, finds the body in a received one, and joins
 * the bodies of segments into one buffer. The writers work out the full size first, have the
 * packet allocate a zeroed buffer, then fill in header, optional words, extension and body. The
 * readers work out the same offsets from the flags in byte 1, so the order and size of the
 * optional words must match on both sides. The joiners call find_body on each segment and drop the
 * leading fields that later parameter-update segments repeat. The sequence counter is the one
 * piece of state shared between packets.
 */
#include "dataconf/mcs/mc_pdu_header.h"

#include <atomic>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_result.h"
#include "support/securec/securec.h"

namespace {

// Process-wide, shared by every thread that writes a header: atomic so two
// threads never hand out one number.
std::atomic<uint32_t> g_header_sequence{0};

// Writing byte by byte gives big-endian output on any host and needs no alignment of the target.
void put_u32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

void put_u64(uint8_t* at, uint64_t value) {
  put_u32(at, static_cast<uint32_t>(value >> 32));
  put_u32(at + 4, static_cast<uint32_t>(value));
}

// Each byte is widened before its shift; left as a promoted int, a top byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t get_u32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

// Writers and find_body both take the size from here, which keeps them agreed on where an edit
// body starts. A result of 0 means the type has no extension.
uint32_t annot_size(uint8_t packet_type) {
  if (packet_type == MC_PDU_EDIT_UPDATE) return MC_ANNOT_EXT_SIZE;
  if (packet_type == MC_PDU_EDIT_UPDATE_EX) return MC_ANNOT_EXT_EX_SIZE;
  return 0;
}

// A failed copy is logged but not reported, so the caller carries on. A null source leaves the
// target as it was, which is zeros in a freshly allocated packet.
void copy_bytes(uint8_t* to, uint32_t room, const uint8_t* from, uint32_t length) {
  if (length == 0 || from == nullptr) return;
  const errno_t ret = memcpy_s(to, room, from, length);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

// Bytes 0-16 common to the writers.
void put_base(MC_Packet* packet, uint8_t byte0, uint8_t flags, uint8_t type, uint8_t channel,
              uint32_t sender_node_id) {
  // The buffer must already hold at least 17 bytes. Bytes 17 to 19 are not written here and keep
  // the zeros from allocate.
  uint8_t* d = packet->m_data;
  d[0] = byte0;
  d[1] = flags;
  d[2] = type;
  d[3] = channel;
  // A sender of 0 means the caller named none, and the packet's own m_port_chan_id goes out
  // instead.
  put_u32(d + 4, sender_node_id != 0 ? sender_node_id : packet->m_port_chan_id);
  put_u64(d + 8, packet->m_user_No);
  d[16] = packet->m_pkt_type;
}

}  // namespace

MC_Packet::~MC_Packet() {
  // A chain released link by link from here would recurse once per
  // segment, and a peer decides how many segments a chain has: each one
  // this chain alone holds is unlinked before its release, so the walk is
  // a loop. A segment someone else also holds keeps the rest behind it.
  MC_Packet* next = m_next;
  m_next = nullptr;
  while (next != nullptr) {
    MC_Packet* after = nullptr;
    // With a chain A, B, C and nobody else holding B, destroying A saves C, unlinks and releases
    // B, then does the same for C. If B is also held elsewhere, only A's reference is dropped and
    // the loop ends with B still linked to C. The successor has to be read before the release,
    // which may destroy the segment.
    if (next->get_ref_cnt() == 1) {
      after = next->m_next;
      next->m_next = nullptr;
    }
    next->release_reference();
    next = after;
  }
  delete[] m_data;
  end_by_value();
}

// The new buffer is obtained before the old one is freed, so a failure leaves the packet's data
// and length unchanged. A size of 0 still gets one byte, which keeps m_data non-null after
// success. Pointers into the old buffer, such as those of a decoded body, must not be used after
// this call.
bool MC_Packet::allocate(uint32_t size) {
  if (size > m_capacity || m_data == nullptr) {
    uint8_t* fresh = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
    if (fresh == nullptr) return false;
    delete[] m_data;
    m_data = fresh;
    m_capacity = size == 0 ? 1 : size;
  }
  // The whole capacity is cleared, not just size bytes, so nothing of a longer earlier PDU remains
  // behind a shorter one.
  memset(m_data, 0, m_capacity);
  m_data_length = size;
  return true;
}

// The source must not lie in this packet's own buffer, because allocate clears or frees that
// buffer before the copy.
bool MC_Packet::assign(const uint8_t* bytes, uint32_t length) {
  if (!allocate(length)) return false;
  copy_bytes(m_data, m_capacity, bytes, length);
  return true;
}

// The answer is only a snapshot: another thread may take that number before the caller acts on it.
uint32_t mc_peek_sequence_number() { return g_header_sequence.load() + 1; }

// The number fills bytes 8 to 15, hence the minimum of 16. A shorter packet is left unchanged
// without any report.
void set_user_No(MC_Packet* packet, uint64_t user_no) {
  if (packet->m_data != nullptr && packet->m_data_length >= 16) put_u64(packet->m_data + 8, user_no);
}

// Writers may call this for any type, since a type without an extension returns at once. The
// fields take 8+4+4+4 = 20 bytes, and the longer form adds 8 for the producer.
void set_annot_data_ext(MC_Packet* packet, uint8_t packet_type, uint32_t offset) {
  const uint32_t size = annot_size(packet_type);
  if (size == 0 || packet->m_data == nullptr || offset + size > packet->m_data_length) return;
  uint8_t* at = packet->m_data + offset;
  put_u64(at, packet->shareUserNo);
  put_u32(at + 8, packet->docId);
  put_u32(at + 12, packet->pageId);
  put_u32(at + 16, packet->m_annot_word3);
  // Without a producer the last 8 bytes are left alone, so they read as zero in a newly allocated
  // packet.
  if (size == MC_ANNOT_EXT_EX_SIZE && packet->m_producer_user_No != 0) {
    put_u64(at + 20, packet->m_producer_user_No);
  }
}

// Sizes are settled and checked before anything is written, and the sequence number is taken only
// after the allocation, so a refused PDU uses up no number.
int32_t set_header_data(MC_Packet* packet, const MC_Header_Args& a) {
  if (packet == nullptr) return MC_RESULT_FAILED;
  const bool has_ext = a.extension_data != nullptr && a.extension_length != 0;
  // The stored length also counts its own 4-byte header and must fit 16 bits, so the data may be
  // at most 65531 bytes.
  if (has_ext && a.extension_length > 0xFFFFu - 4) return MC_RESULT_PDU_REFUSED;
  uint32_t words = MC_PDU_BASE_HEADER + 4;  // the sequence number is always there
  if (a.dest_node_id != 0) words += 4;
  if (a.length_high != 0) words += 4;
  // With a destination node and 10 bytes of extension data this is 20+4+4 = 28, plus 14, so user
  // data starts at 42.
  const uint32_t user_data_offset = words + (has_ext ? a.extension_length + 4u : 0u);
  uint32_t lead = annot_size(a.packet_type);
  if (a.packet_type == MC_PDU_PARAMETER_UPDATE && a.lead_flag && a.lead != nullptr) lead = a.lead_length;
  // lead_length is a full 32-bit value; the sum is made in 64 bits so that it cannot wrap and slip
  // under the limit.
  const uint64_t header_size = static_cast<uint64_t>(user_data_offset) + lead;
  if (header_size + a.data_length > MC_BYTE_STREAM_MAX_SIZE) return MC_RESULT_PDU_REFUSED;
  if (!packet->allocate(static_cast<uint32_t>(header_size) + a.data_length)) return MC_RESULT_PDU_NO_MEMORY;

  uint8_t byte0 = MC_HDR_VERSION_1 | (a.priority & MC_HDR_PRIORITY_MASK) | (a.segment_bits & MC_SEG_MASK);
  if (a.is_uniform) byte0 |= MC_HDR_UNIFORM;
  uint8_t flags = MC_FLAG_SEQ_NUM;
  if (a.is_reliable) flags |= MC_FLAG_RELIABLE;
  if (a.is_key_packet) flags |= MC_FLAG_KEY_PACKET;
  // Each flag repeats the condition used when sizing the optional words. If one differed, readers
  // would look for the body at the wrong offset.
  if (a.dest_node_id != 0) flags |= MC_FLAG_DEST_NODE;
  if (a.length_high != 0) flags |= MC_FLAG_LENGTH_HIGH;
  if (has_ext) flags |= MC_FLAG_USER_EXT;
  put_base(packet, byte0, flags, a.packet_type, a.channel_id, a.sender_node_id);

  uint8_t* d = packet->m_data;
  uint32_t at = MC_PDU_BASE_HEADER;
  // The order is destination, length-high, sequence number; get_seq_num depends on it to find its
  // word.
  if (a.dest_node_id != 0) { put_u32(d + at, a.dest_node_id); at += 4; }
  if (a.length_high != 0) { put_u32(d + at, a.length_high); at += 4; }
  // fetch_add returns the old value, so adding 1 makes the first number 1 and each caller gets its
  // own. The counter wraps to 0 after 0xFFFFFFFF.
  put_u32(d + at, g_header_sequence.fetch_add(1) + 1);
  at += 4;
  if (has_ext) {
    d[at] = static_cast<uint8_t>(a.extension_type >> 8);
    d[at + 1] = static_cast<uint8_t>(a.extension_type);
    // For 10 bytes of data 14 is stored, and get_user_data_offset adds that value whole to step
    // over type, length and data.
    const uint16_t stored = static_cast<uint16_t>(a.extension_length + 4);
    d[at + 2] = static_cast<uint8_t>(stored >> 8);
    d[at + 3] = static_cast<uint8_t>(stored);
    copy_bytes(d + at + 4, packet->m_data_length - at - 4, a.extension_data, a.extension_length);
  }
  // The space between header and data holds either the repeated leading fields or the edit
  // extension, never both.
  if (a.packet_type == MC_PDU_PARAMETER_UPDATE) {
    if (lead != 0) copy_bytes(d + user_data_offset, packet->m_data_length - user_data_offset, a.lead, lead);
  } else {
    set_annot_data_ext(packet, a.packet_type, user_data_offset);
  }
  packet->m_time_stamp = get_tick_count();
  copy_bytes(d + header_size, packet->m_data_length - static_cast<uint32_t>(header_size), a.data,
             a.data_length);
  return MC_RESULT_OK;
}

// Unlike set_header_data, this writes no sequence number word, so its header is 20 bytes, or 24
// with a destination node. Packet fields used by the header and the edit extension must be set
// before the call.
int32_t encode_core_reg_pdu(MC_Packet* packet, uint32_t sender_node_id, uint32_t dest_node_id,
                            uint8_t channel_id, bool is_uniform, uint8_t priority,
                            uint8_t segment_bits, uint8_t packet_type, const MC_Pdu* body) {
  if (packet == nullptr || body == nullptr) return MC_RESULT_FAILED;
  const uint32_t offset = MC_PDU_BASE_HEADER + (dest_node_id != 0 ? 4u : 0u);
  const uint64_t size = static_cast<uint64_t>(offset) + annot_size(packet_type) + body->get_length();
  if (size > MC_BYTE_STREAM_MAX_SIZE) return MC_RESULT_PDU_REFUSED;
  if (!packet->allocate(static_cast<uint32_t>(size))) return MC_RESULT_PDU_NO_MEMORY;
  uint8_t byte0 = MC_HDR_VERSION_1 | (priority & MC_HDR_PRIORITY_MASK) | (segment_bits & MC_SEG_MASK);
  if (is_uniform) byte0 |= MC_HDR_UNIFORM;
  const uint8_t flags = MC_FLAG_RELIABLE | (dest_node_id != 0 ? MC_FLAG_DEST_NODE : 0);
  put_base(packet, byte0, flags, packet_type, channel_id, sender_node_id);
  if (dest_node_id != 0) put_u32(packet->m_data + MC_PDU_BASE_HEADER, dest_node_id);
  set_annot_data_ext(packet, packet_type, offset);
  // Encoding starts behind the extension, where find_body will place the body for the same type.
  MC_Byte_Stream view(packet->m_data, offset + annot_size(packet_type), packet->m_data_length);
  body->encode(&view);
  // get_length may be larger than what encode wrote, so the packet is cut back to where writing
  // stopped.
  packet->m_data_length = view.cur_pos();
  packet->m_time_stamp = get_tick_count();
  return MC_RESULT_OK;
}

// Only the first three header bytes are filled in; sender, user number and m_pkt_type stay zero on
// the wire. Byte 0 carries the whole-segment bits without the version bit.
int32_t encode_core_ctl_pdu(MC_Packet* packet, uint8_t packet_type, const MC_Pdu* body) {
  if (packet == nullptr || body == nullptr) return MC_RESULT_FAILED;
  const uint64_t size = static_cast<uint64_t>(body->get_length()) + MC_PDU_BASE_HEADER;
  if (size > MC_BYTE_STREAM_MAX_SIZE) return MC_RESULT_PDU_REFUSED;
  if (!packet->allocate(static_cast<uint32_t>(size))) return MC_RESULT_PDU_NO_MEMORY;
  packet->m_data[1] = MC_FLAG_RELIABLE;
  packet->m_data[0] = MC_SEG_WHOLE;
  packet->m_data[2] = packet_type;
  packet->m_time_stamp = get_tick_count();
  MC_Byte_Stream view(packet->m_data, MC_PDU_BASE_HEADER, packet->m_data_length);
  body->encode(&view);
  // A channel join request reserves 20+32 bytes but writes a single body byte, so the final length
  // is 21.
  packet->m_data_length = view.cur_pos();
  return MC_RESULT_OK;
}

// A packet too short for the base header also answers 20, so the result alone does not prove that
// the offset lies inside the data; find_body makes that check.
uint32_t get_user_data_offset(const MC_Packet* packet) {
  if (packet == nullptr || packet->m_data == nullptr || packet->m_data_length < MC_PDU_BASE_HEADER) {
    return MC_PDU_BASE_HEADER;
  }
  const uint8_t flags = packet->m_data[1];
  uint32_t offset = MC_PDU_BASE_HEADER;
  if (flags & MC_FLAG_DEST_NODE) offset += 4;
  if (flags & MC_FLAG_LENGTH_HIGH) offset += 4;
  if (flags & MC_FLAG_SEQ_NUM) offset += 4;
  if (flags & MC_FLAG_USER_EXT) {
    if (packet->m_data_length < offset + 4) {
      MC_LOG(MC_LOG_ERROR) << "get_user_data_offset m_data_length=" << packet->m_data_length
                           << ",offset=" << offset;
      // This value is below the end of the extension's own 4-byte header, which is how find_body
      // recognises it as malformed.
      return offset + 2;
    }
    offset += (static_cast<uint32_t>(packet->m_data[offset + 2]) << 8) | packet->m_data[offset + 3];
  }
  return offset;
}

// The optional words are counted again without the extension, to give the lowest offset an
// extension may legally end at. On failure out is not touched.
int32_t find_body(MC_Packet* packet, MC_Body_Location* out) {
  if (packet == nullptr || out == nullptr || packet->m_data == nullptr ||
      packet->m_data_length < MC_PDU_BASE_HEADER) {
    return MC_RESULT_PDU_MALFORMED;
  }
  const uint8_t* d = packet->m_data;
  const uint32_t length = packet->m_data_length;
  uint32_t words = MC_PDU_BASE_HEADER;
  if (d[1] & MC_FLAG_DEST_NODE) words += 4;
  if (d[1] & MC_FLAG_LENGTH_HIGH) words += 4;
  if (d[1] & MC_FLAG_SEQ_NUM) words += 4;
  const uint32_t offset = get_user_data_offset(packet);
  // An extension whose length field lies outside, or whose length is less
  // than its own 4 bytes or beyond the PDU: nothing trustworthy follows.
  if ((d[1] & MC_FLAG_USER_EXT) && (length < words + 4 || offset < words + 4)) return MC_RESULT_PDU_MALFORMED;
  // An offset equal to the length is accepted and means an empty body.
  if (offset > length) return MC_RESULT_PDU_MALFORMED;
  uint32_t body = offset;
  const uint32_t annot = annot_size(d[2]);
  if (annot != 0) {
    // The subtraction cannot wrap, because offset was just shown to be no larger than length.
    if (length - offset < annot) return MC_RESULT_PDU_MALFORMED;
    // Only the first 8 bytes of the extension are read back into the packet; the rest is skipped.
    packet->shareUserNo = (static_cast<uint64_t>(get_u32(d + offset)) << 32) | get_u32(d + offset + 4);
    body += annot;
  }
  out->user_data_offset = offset;
  out->body_offset = body;
  out->body_length = length - body;
  return MC_RESULT_OK;
}

namespace {

// The length of the leading fields a later parameter-update segment
// repeats, taken from the first segment's body; 0 when they do not fit.
uint32_t parameter_lead_length(const uint8_t* body, uint32_t length) {
  // For a 3-byte key name and a 4-byte object name, the object name's length sits at 2+3+5 = 10
  // and the result is 9+3+4 = 16. A valid result is at least 9, so 0 can stand for failure.
  if (length < 2) return 0;
  const uint32_t key = (static_cast<uint32_t>(body[0]) << 8) | body[1];
  const uint64_t at = 2ull + key + 5;  // key id, obj_num, obj_type
  if (at + 2 > length) return 0;
  const uint32_t obj = (static_cast<uint32_t>(body[at]) << 8) | body[at + 1];
  const uint64_t lead = 9ull + key + obj;
  return lead <= length ? static_cast<uint32_t>(lead) : 0;
}

}  // namespace

// The first pass validates and measures, the second copies, and the segments must not change in
// between. Array order is taken as segment order. After the argument check, a failure leaves *out
// null; on success the caller frees the buffer with delete[].
int32_t join_segment_bodies(MC_Packet* const* segments, uint32_t count, uint8_t** out,
                            uint32_t* out_length) {
  if (segments == nullptr || count == 0 || out == nullptr || out_length == nullptr) return MC_RESULT_FAILED;
  *out = nullptr;
  *out_length = 0;
  uint64_t total = 0;
  uint32_t lead = 0;
  for (uint32_t i = 0; i < count; ++i) {
    MC_Body_Location where;
    if (find_body(segments[i], &where) != MC_RESULT_OK) return MC_RESULT_PDU_MALFORMED;
    // A single segment has no repeated fields to strip, so its leading fields are not examined
    // here.
    if (i == 0 && segments[0]->m_data[2] == MC_PDU_PARAMETER_UPDATE && count > 1) {
      lead = parameter_lead_length(segments[0]->m_data + where.body_offset, where.body_length);
      if (lead == 0) return MC_RESULT_PDU_MALFORMED;
    }
    const uint32_t skip = i == 0 ? 0 : lead;
    // The lengths are unsigned, so a body shorter than the skipped part would wrap to a huge
    // count.
    if (where.body_length < skip) return MC_RESULT_PDU_MALFORMED;
    // With a lead of 16, bodies of 100 and 66 bytes add up to 100+50 = 150.
    total += where.body_length - skip;
  }
  if (total > MC_BYTE_STREAM_MAX_SIZE) return MC_RESULT_PDU_MALFORMED;
  // An empty result still gets one byte, so success hands back a non-null pointer with length 0.
  uint8_t* joined = new (std::nothrow) uint8_t[total == 0 ? 1 : total];
  if (joined == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "decode_packet error. INSUFFICIENT MEMORY: " << static_cast<unsigned long long>(total);
    return MC_RESULT_PDU_NO_MEMORY;
  }
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    MC_Body_Location where;
    // The result can be ignored because the first pass already accepted this same segment.
    find_body(segments[i], &where);
    const uint32_t skip = i == 0 ? 0 : lead;
    copy_bytes(joined + at, static_cast<uint32_t>(total) - at, segments[i]->m_data + where.body_offset + skip,
               where.body_length - skip);
    at += where.body_length - skip;
  }
  *out = joined;
  *out_length = at;
  return MC_RESULT_OK;
}

// Works in two passes like join_segment_bodies, but follows m_next until null instead of using a
// count. The chain must be in segment order and stay unchanged during the call; its references are
// not touched.
int32_t join_packet_chain(MC_Packet* first, uint8_t** out, uint32_t* out_length) {
  if (first == nullptr || out == nullptr || out_length == nullptr) return MC_RESULT_FAILED;
  *out = nullptr;
  *out_length = 0;
  uint64_t total = 0;
  uint32_t lead = 0;
  uint32_t index = 0;
  for (MC_Packet* p = first; p != nullptr; p = p->m_next, ++index) {
    MC_Body_Location where;
    if (find_body(p, &where) != MC_RESULT_OK) return MC_RESULT_PDU_MALFORMED;
    // Having a successor plays the part of count > 1: only then are there repeated fields to
    // remove.
    if (index == 0 && first->m_data[2] == MC_PDU_PARAMETER_UPDATE && first->m_next != nullptr) {
      lead = parameter_lead_length(first->m_data + where.body_offset, where.body_length);
      if (lead == 0) return MC_RESULT_PDU_MALFORMED;
    }
    const uint32_t skip = index == 0 ? 0 : lead;
    // A slice shorter than its repeated lead would have a negative length.
    if (where.body_length < skip) return MC_RESULT_PDU_MALFORMED;
    total += where.body_length - skip;
  }
  if (total > MC_BYTE_STREAM_MAX_SIZE) return MC_RESULT_PDU_MALFORMED;
  uint8_t* joined = new (std::nothrow) uint8_t[total == 0 ? 1 : total];
  if (joined == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "decode_packet error. INSUFFICIENT MEMORY: " << static_cast<unsigned long long>(total);
    return MC_RESULT_PDU_NO_MEMORY;
  }
  uint32_t at = 0;
  index = 0;
  for (MC_Packet* p = first; p != nullptr; p = p->m_next, ++index) {
    MC_Body_Location where;
    // Every packet passed this check in the measuring pass, so where is filled in here.
    find_body(p, &where);
    const uint32_t skip = index == 0 ? 0 : lead;
    copy_bytes(joined + at, static_cast<uint32_t>(total) - at, p->m_data + where.body_offset + skip,
               where.body_length - skip);
    at += where.body_length - skip;
  }
  *out = joined;
  *out_length = at;
  return MC_RESULT_OK;
}

// The word lies at 20, 24 or 28, depending on which of the two earlier words are present. With
// both, the packet needs at least 32 bytes.
uint32_t get_seq_num(const MC_Packet* packet) {
  if (packet == nullptr || packet->m_data == nullptr || packet->m_data_length < MC_PDU_BASE_HEADER) return 0;
  const uint8_t flags = packet->m_data[1];
  if ((flags & MC_FLAG_SEQ_NUM) == 0) return 0;
  uint32_t at = MC_PDU_BASE_HEADER;
  if (flags & MC_FLAG_DEST_NODE) at += 4;
  if (flags & MC_FLAG_LENGTH_HIGH) at += 4;
  if (packet->m_data_length < at + 4) return 0;
  return get_u32(packet->m_data + at);
}
