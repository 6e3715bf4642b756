/*
 * Frames outgoing PDUs and cuts incoming byte chunks back into PDUs for one link, held in m_tc.
 * init_aux_session must run first, as it creates both the link and the receive buffer. Received
 * bytes are appended to m_rcv_buffer, each complete frame is decrypted through the provider and
 * handed to the domain, and an unfinished rest waits at the front of the buffer. The link is
 * swapped and fetched under m_tc_lock, and get_tc adds a reference so that it survives a
 * concurrent uninit_aux_session.
 */
#include "dataconf/mcs/mc_net_data_mgr.h"

#include <cstring>
#include <new>

#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_provider.h"

namespace {

constexpr uint32_t kRcvCapacity = MC_RCV_BUFFER_SIZE + MC_DATA_SPARE;
// The optional header groups in their order on the wire, with their sizes.
struct Udp_Group {
  uint8_t flag;
  uint32_t size;
};
// mc_read_udp_header just adds up the sizes of the groups whose flag is set, so the order does not
// affect its result.
constexpr Udp_Group kUdpGroups[] = {{0x01, 2}, {0x02, 2}, {0x20, 4}, {0x04, 4}, {0x08, 4}, {0x10, 4}};

// Reading byte by byte works at any address, which matters because frames can start at any offset
// in the receive buffer.
uint32_t be32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

void put_be32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

}  // namespace

// False covers both bad arguments and too few bytes, and leaves out untouched. payload_length is
// taken from the header as it stands; comparing it with the bytes present is left to the caller.
bool mc_read_udp_header(const uint8_t* bytes, uint32_t length, MC_Udp_Header_View* out) {
  if (bytes == nullptr || out == nullptr) return false;
  uint32_t prefix = 0;
  if (length >= 4 && be32(bytes) == MC_UDP_PREFIX_MAGIC) prefix = MC_UDP_PREFIX_SIZE;
  if (length < prefix + MC_UDP_HEADER_SIZE) return false;
  const uint8_t* h = bytes + prefix;
  const uint8_t flags = h[1];
  uint32_t header = MC_UDP_HEADER_SIZE;
  for (const Udp_Group& group : kUdpGroups) {
    if (flags & group.flag) header += group.size;
  }
  const uint32_t align = flags >= 0x20 ? 4 : 2;
  // Rounds the header up to its alignment: a sum of 18 stays 18 with align 2 and becomes 20 with
  // align 4.
  header = (header + align - 1) / align * align;
  if (length < prefix + header) return false;
  out->kind = h[0] & 0x0F;
  out->flags = flags;
  out->header_length = prefix + header;
  out->payload_length = (static_cast<uint32_t>(h[2]) << 8) | h[3];
  out->word1 = be32(h + 4);
  out->sequence = be32(h + 8);
  return true;
}

// The domain is kept alive by a reference for the life of this object. No reference is taken on
// the provider, so it has to outlive the object.
MC_Net_Data_Mgr::MC_Net_Data_Mgr(MC_Domain* domain, MC_Provider* provider) : m_domain(domain), m_provider(provider) {
  if (m_domain != nullptr) m_domain->add_reference();
}

MC_Net_Data_Mgr::~MC_Net_Data_Mgr() {
  // The link is let go before the domain reference, so the domain still exists while the link is
  // torn down.
  uninit_aux_session();
  delete[] m_rcv_buffer;
  if (m_domain != nullptr) m_domain->release_reference();
}

// May be called again: the buffer is reused, its unfinished bytes are dropped and the old link is
// replaced. If an allocation fails, the old link and session id stay in force.
int MC_Net_Data_Mgr::init_aux_session(uint32_t session_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][]sdk_session_id: " << session_id;
  if (m_rcv_buffer == nullptr) m_rcv_buffer = new (std::nothrow) uint8_t[kRcvCapacity];
  MC_TC* tc = new (std::nothrow) MC_TC(m_provider, "0.0.0.0", 0, 0, 0);
  if (tc == nullptr || m_rcv_buffer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[T120][]new MC_TC failed";
    if (tc != nullptr) tc->release_reference();
    return MC_RESULT_FAILED;
  }
  m_rcv_length = 0;
  m_session_id = session_id;
  MC_TC* previous = nullptr;
  {
    MC_Lock_Guard hold(m_tc_lock);
    previous = m_tc.exchange(tc);
  }
  // Released after the lock is gone, so a destruction triggered here does not run under m_tc_lock.
  if (previous != nullptr) previous->release_reference();
  return MC_RESULT_OK;
}

// Repeating the call is harmless, since the second exchange yields null. The receive buffer stays
// allocated until the destructor.
int MC_Net_Data_Mgr::uninit_aux_session() {
  MC_TC* tc = nullptr;
  {
    MC_Lock_Guard hold(m_tc_lock);
    tc = m_tc.exchange(nullptr);
  }
  if (tc != nullptr) tc->release_reference();
  return MC_RESULT_OK;
}

MC_TC* MC_Net_Data_Mgr::get_tc() {
  MC_Lock_Guard hold(m_tc_lock);
  MC_TC* tc = m_tc.load();
  // The reference is added while the lock is held; otherwise uninit_aux_session could drop the
  // last one between the load and this line. The caller must release it.
  if (tc != nullptr) tc->add_reference();
  return tc;
}

int MC_Net_Data_Mgr::send_packet(MC_Packet* packet) {
  if (packet == nullptr || packet->m_data == nullptr || !is_linked()) return IMCC_ERROR_INVALID_PARAM;
  if (m_provider == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[T120][]m_provider is null";
    return IMCC_ERROR_SUCCESS;
  }
  // The record lives on this stack frame, so it is valid only until notify_outgoing_packet
  // returns.
  IMCC_Send_Record record;
  record.session_id = m_session_id;
  record.m_pkt_type = packet->m_pkt_type;
  record.data = packet->m_data;
  record.length = packet->m_data_length;
  record.header_length = MC_PDU_BASE_HEADER;
  m_provider->notify_outgoing_packet(&record);
  return IMCC_ERROR_SUCCESS;
}

// ---- framing ------------------------------------------------------------------------

int MC_Net_Data_Mgr::write_frame(uint8_t* buffer, uint32_t* length, uint32_t capacity) {
  // The link can vanish after the caller's is_linked check, so it is fetched again here, before
  // the buffer is changed.
  MC_TC* tc = get_tc();
  if (tc == nullptr) return MC_RESULT_FAILED;
  const uint32_t payload = *length;
  // The payload moves up within the same buffer to make room for the header; the ranges may
  // overlap, hence memmove.
  memmove(buffer + MC_UDP_HEADER_SIZE, buffer, payload);
  // The upper four bits carry the header size in units of two bytes, so a 12-byte header gives 6.
  buffer[0] = static_cast<uint8_t>(MC_UDP_KIND_DATA | ((MC_UDP_HEADER_SIZE / 2) << 4));
  buffer[1] = 0;
  // The length goes out in 16 bits, high byte first: 300 is sent as 0x01 0x2C.
  buffer[2] = static_cast<uint8_t>(payload >> 8);
  buffer[3] = static_cast<uint8_t>(payload);
  put_be32(buffer + 4, 0);
  put_be32(buffer + 8, tc->next_frame_number());
  tc->release_reference();
  *length = payload + MC_UDP_HEADER_SIZE;
  (void)capacity;
  return MC_RESULT_OK;
}

int MC_Net_Data_Mgr::data_add_data_header(uint8_t* buffer, uint32_t* length, uint32_t capacity) {
  if (*length > MC_FRAME_MAX_PAYLOAD || capacity < *length + MC_UDP_HEADER_SIZE || !is_linked()) {
    return MC_RESULT_FAILED;
  }
  return write_frame(buffer, length, capacity);
}

// The caller's bytes become the payload of a keep-alive PDU, and the encoded PDU then overwrites
// them in the same buffer before it is framed.
int MC_Net_Data_Mgr::data_add_keeplive_header(uint8_t* buffer, uint32_t* length, uint32_t capacity) {
  if (*length > MC_KEEP_ALIVE_MAX || capacity < *length + MC_KEEP_ALIVE_FRAME_OVERHEAD || !is_linked()) {
    return MC_RESULT_FAILED;
  }
  IMCC_Pdu_Keep_Alive_Req body;
  memcpy(body.payload, buffer, *length);
  body.payload_length = *length;
  MC_Packet packet;
  packet.m_port_chan_id = m_domain->port_channel_id();
  packet.m_user_No = m_domain->sess_user_No();
  packet.m_pkt_type = MC_PKT_CLASS_KEEP_ALIVE;
  if (encode_core_reg_pdu(&packet, 0, 0, m_domain->primary_channel_id(), true, 1, MC_SEG_WHOLE,
                          MC_PDU_KEEP_ALIVE_REQ, &body) != MC_RESULT_OK) {
    return MC_RESULT_FAILED;
  }
  const uint32_t count = m_send_alive_package_count.fetch_add(1);
  if (count % MC_KEEP_ALIVE_LOG_EVERY == 0) {
    MC_LOG(MC_LOG_INFO) << "[T120][]send_alive_package_count=" << count << ", data_len=" << packet.m_data_length;
  }
  // Framing works on a copy of the length, so *length keeps the caller's value if write_frame
  // fails, although the buffer already holds the PDU by then.
  uint32_t framed = packet.m_data_length;
  memcpy(buffer, packet.m_data, framed);
  if (write_frame(buffer, &framed, capacity) != MC_RESULT_OK) return MC_RESULT_FAILED;
  *length = framed;
  return MC_RESULT_OK;
}

int MC_Net_Data_Mgr::data_add_t120_header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity) {
  // The two functions chosen below dereference these pointers without checking them again.
  if (buffer == nullptr || length == nullptr || m_domain == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[T120][]param error, pBuffer = " << (buffer != nullptr ? "set" : "null")
                         << ", pDataLen = " << (length != nullptr ? *length : 0u) << ", uiBufferLen " << capacity;
    return MC_RESULT_FAILED;
  }
  return keep_alive != 0 ? data_add_keeplive_header(buffer, length, capacity)
                         : data_add_data_header(buffer, length, capacity);
}

// ---- receiving -------------------------------------------------------------------------

bool MC_Net_Data_Mgr::decrypt(MC_Packet* packet) {
  // Fail closed: a PDU nobody decrypted never reaches a user.
  if (m_provider == nullptr || !m_provider->has_callback()) {
    m_undecrypted_drops.fetch_add(1);
    return false;
  }
  // The callback gets a pointer to this copy, so the packet's own length changes only after the
  // check below.
  uint32_t length = packet->m_data_length;
  IMCC_Decrypt_Record record;
  record.data = packet->m_data;
  record.length = &length;
  record.header_length = MC_PDU_BASE_HEADER;
  record.decrypt_result = MC_DECRYPT_NOT_DONE;
  record.m_pkt_type = packet->m_data[16];
  m_provider->notify_decrypt_request(&record);
  if (record.decrypt_result != 0) {
    const uint32_t drops = m_undecrypted_drops.fetch_add(1) + 1;
    // Logs drops 1, 101, 201 and so on. Drops for want of a callback advance the same counter
    // without logging.
    if (drops % 100 == 1) {
      MC_LOG(MC_LOG_WARNING) << "[T120][]decryption failure occurred! decrypt_result = " << record.decrypt_result
                             << ", dropped=" << drops;
    }
    return false;
  }
  // Decryption can shorten a packet but not lengthen it: a larger reported length is ignored. A
  // result shorter than the base header is refused.
  if (length <= packet->m_data_length) packet->m_data_length = length;
  return packet->m_data_length >= MC_PDU_BASE_HEADER;
}

void MC_Net_Data_Mgr::handle_frame_pdu(const uint8_t* pdu, uint32_t length, uint32_t frame_length) {
  if (length < MC_PDU_BASE_HEADER) {
    m_malformed_drops.fetch_add(1);
    return;
  }
  const uint8_t type = pdu[2];
  // Keep-alives have done their work by arriving and end here, before a packet is allocated or
  // decrypted.
  if (type == MC_PDU_KEEP_ALIVE_REQ) return;
  if (type != 11 && type != 16 && type >= 128) {
    MC_LOG(MC_LOG_INFO) << "[T120][]handle_domain_pdu packet_type=" << static_cast<uint32_t>(type)
                        << ", packetLen=" << frame_length << ", data_length=" << length;
  }
  MC_Packet* packet = new (std::nothrow) MC_Packet();
  if (packet == nullptr) return;
  if (!packet->assign(pdu, length)) {
    packet->release_reference();
    return;
  }
  packet->m_time_stamp = get_tick_count();
  if (decrypt(packet)) m_domain->handle_recv_pdu_data(packet);
  // Drops the creating reference, so whoever keeps the packet beyond handle_recv_pdu_data needs
  // one of its own.
  packet->release_reference();
}

// A chunk may hold part of a frame or several frames. MC_RESULT_FAILED is also the answer when the
// last frame is merely unfinished, and its bytes stay buffered. The buffer and its length are used
// without a lock, so calls must not overlap.
int MC_Net_Data_Mgr::data_recv_package(const uint8_t* bytes, uint32_t length) {
  if (m_rcv_buffer == nullptr || (bytes == nullptr && length != 0)) return MC_RESULT_FAILED;
  const uint32_t free_space = kRcvCapacity - m_rcv_length;
  if (length > free_space) {
    // Appending would run past the buffer: the chunk is refused whole.
    MC_LOG(MC_LOG_WARNING) << "[T120][]recv buffer not enough, uiLen" << length << " left buffer size: " << free_space;
    return MC_RESULT_FAILED;
  }
  if (length != 0) memcpy(m_rcv_buffer + m_rcv_length, bytes, length);
  const uint32_t total = m_rcv_length + length;
  uint32_t at = 0;
  int result = MC_RESULT_OK;
  // With 100 bytes buffered, a 60-byte frame followed by one announcing 70 is handled as follows:
  // the first is delivered, at becomes 60, and the remaining 40 bytes wait for more.
  while (at < total) {
    MC_Udp_Header_View header;
    const uint32_t left = total - at;
    if (!mc_read_udp_header(m_rcv_buffer + at, left, &header)) {
      if (at == 0 && left < MC_UDP_HEADER_SIZE) {
        MC_LOG(MC_LOG_WARNING) << "[T120][]less than udp header, recvBufLenLeft : " << left;
      }
      result = MC_RESULT_FAILED;
      break;
    }
    const uint32_t frame = header.header_length + header.payload_length;
    // This test has to come before the one for missing bytes, or an oversized frame would wait
    // forever for data the buffer cannot hold.
    if (frame > kRcvCapacity) {
      // A frame that could never fit: nothing behind it can be trusted.
      MC_LOG(MC_LOG_WARNING) << "[T120][]frame too long, packet_len = " << frame;
      m_malformed_drops.fetch_add(1);
      // Moving at to the end empties the buffer, so parsing starts afresh with the next chunk.
      at = total;
      result = MC_RESULT_FAILED;
      break;
    }
    if (left < frame) {
      result = MC_RESULT_FAILED;
      break;
    }
    handle_frame_pdu(m_rcv_buffer + at + header.header_length, header.payload_length, frame);
    at += frame;
  }
  // Every unfinished frame is kept for the next chunk, however short.
  m_rcv_length = total - at;
  // The rest moves to the front, where the next call appends and parses. With at still 0 it is
  // already there.
  if (m_rcv_length != 0 && at != 0) memmove(m_rcv_buffer, m_rcv_buffer + at, m_rcv_length);
  return result;
}
