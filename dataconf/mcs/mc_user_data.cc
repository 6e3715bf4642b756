// MC_User: sending user data in segments, the gate received PDUs pass on
// the delivering thread, and reassembly and the data indication on the
// callback thread.
#include <algorithm>
#include <new>

#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_provider.h"
#include "dataconf/mcs/mc_user.h"

namespace {

// Cuts outgoing user data into segment packets for the engine and, on the way in, filters,
// reassembles and delivers received PDUs. send_data checks state and backlog and then only queues
// the packet. handle_cb_message later takes it on the callback thread, gathers segments in
// m_pending, and gives the finished body to the application or to the registry handlers. The
// pending lists and their two counters have to change together, which append_rcv_packets and
// take_chain see to. The queued reference follows a packet into its chain and is given up once,
// after delivery or discard.
constexpr uint32_t kHeaderSenderOffset = 4;
constexpr uint32_t kHeaderUserNoOffset = 8;
constexpr uint32_t kEditKeyWordOffset = 40;
constexpr uint32_t kCombinationLogMs = 41;
constexpr uint32_t kWaitLogMs = 20;

uint32_t read_u32(const uint8_t* at) {
  // Big-endian, so 00 00 01 02 reads as 258. The cast comes before the shift because a top byte of
  // 128 or more would overflow a signed int.
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

uint64_t read_u64(const uint8_t* at) { return (static_cast<uint64_t>(read_u32(at)) << 32) | read_u32(at + 4); }

uint8_t user_data_class(uint8_t packet_type) {
  if (packet_type == 15 || packet_type == 16) return 7;
  if (packet_type == 11 || packet_type == 36) return 4;
  return MC_PKT_CLASS_USER_DATA;
}

// The length test keeps later reads of the destination inside the PDU; a flagged PDU shorter than
// 24 bytes counts as having no destination.
bool has_dest(const MC_Packet* p) { return (p->m_data[1] & MC_FLAG_DEST_NODE) != 0 && p->m_data_length >= 24; }

// Whether two segments belong to one chain: the same header fields except
// the segment bits.
bool same_chain(const MC_Packet* a, const MC_Packet* b) {
  const uint8_t* x = a->m_data;
  const uint8_t* y = b->m_data;
  if ((x[0] & ~MC_SEG_MASK) != (y[0] & ~MC_SEG_MASK)) return false;
  const uint8_t flag_mask = MC_FLAG_RELIABLE | MC_FLAG_DEST_NODE;
  // Only these two flags have to agree. A user extension travels in the first segment alone, so
  // comparing the whole byte would cut later segments off from their chain.
  if ((x[1] & flag_mask) != (y[1] & flag_mask)) return false;
  if (x[2] != y[2] || x[3] != y[3]) return false;
  if (read_u32(x + kHeaderSenderOffset) != read_u32(y + kHeaderSenderOffset)) return false;
  if (read_u64(x + kHeaderUserNoOffset) != read_u64(y + kHeaderUserNoOffset)) return false;
  if (has_dest(a) != has_dest(b)) return false;
  return !has_dest(a) || read_u32(x + MC_PDU_BASE_HEADER) == read_u32(y + MC_PDU_BASE_HEADER);
}

void log_lost(const char* what, const MC_Packet* s, const MC_Packet* e) {
  const uint8_t* d = s->m_data;
  MC_Log_Line line(MC_LOG_MODULE_NORMAL, MC_LOG_WARNING, __FUNCTION__, __FILE__, __LINE__);
  line << what << " channel_id=" << static_cast<uint32_t>(d[3])
       << ", priority=" << static_cast<uint32_t>(d[0] & MC_HDR_PRIORITY_MASK)
       << ", packet_type=" << static_cast<uint32_t>(d[2]) << ", sender_node_id=" << read_u32(d + kHeaderSenderOffset)
       << ", data_length=" << s->m_data_length << ", seg=" << static_cast<uint32_t>(d[0] & MC_SEG_MASK);
  if (e != nullptr) {
    const uint32_t at = has_dest(e) ? 24 : 20;
    const uint32_t lost = e->m_data_length >= at + 4 ? read_u32(e->m_data + at) : 0;
    line << ", lost checksum=" << lost << ", lost data_length=" << e->m_data_length
         << ", lost seg=" << static_cast<uint32_t>(e->m_data[0] & MC_SEG_MASK);
  }
}

}  // namespace

// ---- sending (application thread) ----------------------------------------------

void MC_User::fill_packet_fields(MC_Packet* packet, uint8_t, uint8_t pkt_class) {
  MC_Domain* domain = m_domain.load();
  if (domain == nullptr) return;
  packet->m_port_chan_id = domain->port_channel_id();
  packet->m_user_No = domain->sess_user_No();
  packet->m_pkt_type = pkt_class;
}

int MC_User::send_data_request(uint32_t source_node, uint32_t dest_node_id, uint8_t chan_id, uint32_t priority,
                               uint8_t is_uniform, uint8_t is_reliable, uint8_t is_key_packet, uint8_t packet_type,
                               uint16_t ext_type, uint16_t ext_length, const uint8_t* ext_data, const uint8_t* data,
                               uint32_t data_length, uint32_t packet_id) {
  if (m_closing.load() || m_domain.load() == nullptr || m_provider.load() == nullptr) return IMCC_ERROR_USER_CLOSING;
  // The state can turn to closing between the checks above and this one, because on_detach sets it
  // before it clears m_domain.
  if (m_state.load() == USER_CLOSEING) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]send_data_request packet_type="
                           << static_cast<uint32_t>(packet_type) << ", USER_CLOSEING";
    return IMCC_ERROR_USER_CLOSING;
  }
  const int32_t refs = get_ref_cnt();
  // A send with a count from 32768 to 43690 is logged and goes on; from 43691 it is refused until
  // the backlog drains.
  if (refs >= MC_USER_REF_REFUSE) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]user send data request ref_cnt = " << refs
                           << " cann't send";
    return IMCC_ERROR_NOT_LIVE;
  }
  if (refs >= MC_USER_REF_WARNING) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]user send data request ref_cnt = " << refs;
  }
  if (ext_length > MC_USER_EXT_MAX) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]user_header_ext_length is too large: " << ext_length;
    return IMCC_ERROR_NOT_ALLOWED;
  }
  // Types from 128 up go to dispatch_registry on the receiving side, so user data must stay below
  // that.
  if (packet_type >= 128) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]invalid user packet type : "
                           << static_cast<uint32_t>(packet_type);
    return IMCC_ERROR_NOT_ALLOWED;
  }
  if (is_reliable == 0 && data_length > MC_UNRELIABLE_MAX) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]Unreliable pdu size can't be bigger than "
                           << MC_UNRELIABLE_MAX << ", user_data_length=" << data_length;
  }
  // Tested before the null check, so a null pointer with length 0 succeeds; nothing is sent then,
  // not even an extension.
  if (data_length == 0) return IMCC_ERROR_SUCCESS;
  if (data == nullptr) return IMCC_ERROR_INVALID_PARAM;
  // The loop below needs a size above 0, and one that fits 16 bits, since each piece is narrowed
  // to uint16_t.
  const uint32_t segment = get_max_segment_size();
  MC_Header_Args args;
  args.sender_node_id = source_node != 0 ? source_node : m_node_id;
  args.dest_node_id = dest_node_id;
  args.channel_id = chan_id;
  args.is_key_packet = is_key_packet != 0;
  args.is_uniform = is_uniform != 0;
  args.is_reliable = is_reliable != 0;
  // Masked so that a large value cannot spill into the segment and uniform bits of the same header
  // byte.
  args.priority = static_cast<uint8_t>(priority & MC_HDR_PRIORITY_MASK);
  args.packet_type = packet_type;
  for (uint32_t offset = 0; offset < data_length; offset += segment) {
    const uint32_t piece = std::min(segment, data_length - offset);
    MC_Packet* packet = new (std::nothrow) MC_Packet();
    if (packet == nullptr) return IMCC_ERROR_NO_MEMORY;
    fill_packet_fields(packet, packet_type, user_data_class(packet_type));
    // For 2500 bytes and a segment of 1000 the pieces are 1000, 1000 and 500, marked first,
    // unmarked and last. Data that fits one piece gets both bits.
    args.segment_bits = static_cast<uint8_t>((offset == 0 ? MC_SEG_FIRST : 0) |
                                             (offset + piece == data_length ? MC_SEG_LAST : 0));
    const bool first = offset == 0;
    args.extension_type = first ? ext_type : 0;
    args.extension_length = first ? ext_length : 0;
    args.extension_data = first ? ext_data : nullptr;
    args.data = data + offset;
    args.data_length = static_cast<uint16_t>(piece);
    if (set_header_data(packet, args) != MC_RESULT_OK) {
      packet->release_reference();
      return IMCC_ERROR_NO_MEMORY;
    }
    post_packet(MC_MSG_USER_SEND_PDU, packet);
    packet->release_reference();
  }
  (void)packet_id;
  return IMCC_ERROR_SUCCESS;
}

// ---- the gate (delivering thread) ---------------------------------------------------

int MC_User::send_data(MC_Packet* packet) {
  if (packet == nullptr || packet->m_data == nullptr || packet->m_data_length < MC_PDU_BASE_HEADER) return -1;
  if (m_state.load() == USER_CLOSEING) return -1;
  const uint8_t type = packet->m_data[2];
  // The confirm arrives while the user is still attaching, so it has to be taken before the
  // attached test below. It is handled on this thread; only its callback record is queued.
  if (type == MC_PDU_CHAN_JOIN_CFM) {
    handle_pdu_chan_join_cfm(packet);
    return 0;
  }
  if (m_state.load() != MC_USER_ATTACHED) return -1;
  const int32_t refs = get_ref_cnt();
  if (refs >= MC_USER_REF_WARNING) {
    // Between the two limits user data is dropped first and core PDUs still pass: at a count of
    // 40000 type 11 is lost, while type 130 is logged and queued. From 43691 both are dropped.
    if (refs >= MC_USER_REF_REFUSE || type < 128) {
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key()
                             << "]data from network too quickly! client not process! lose data_len = "
                             << packet->m_data_length << ", packet_type = " << static_cast<uint32_t>(type)
                             << ", ref_cnt = " << refs;
      return -1;
    }
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key()
                           << "]data from network too quickly! client not process! ref_cnt = " << refs;
  }
  const uint32_t now = get_tick_count();
  // Both the reference and the queue time have to be set before the push, since the callback
  // thread may process and release the packet at once.
  packet->add_reference();
  packet->m_queued_time = now;
  // A stamp of 0 skips the test. The unsigned difference stays right when the tick counter wraps:
  // 10 minus 4294967290 is 16.
  if (packet->m_time_stamp != 0 && now - packet->m_time_stamp > kWaitLogMs) {
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]receive packet, waiting for business thread processing. seq_num="
                        << get_seq_num(packet) << ", create_interval=" << now - packet->m_time_stamp
                        << ", reliability=" << static_cast<uint32_t>(packet->m_data[1] & MC_FLAG_RELIABLE);
  }
  MC_Provider* provider = m_provider.load();
  if (provider == nullptr || !provider->push_callback(this, IMCC_CB_DATA_INDICATION, packet)) {
    packet->release_reference();
  }
  return 0;
}

// ---- reassembly and delivery (callback thread) -------------------------------------

MC_User::Pending_List* MC_User::get_recv_packets_pending(const MC_Packet* packet) {
  Pending_Key key{read_u64(packet->m_data + kHeaderUserNoOffset), 0};
  const uint8_t type = packet->m_data[2];
  if (type == MC_PDU_EDIT_UPDATE || type == MC_PDU_EDIT_UPDATE_EX) {
    // Edits are also split by this word, because finishing one chain discards the rest of its
    // list, and edits with different words would otherwise wipe each other out. A PDU too short
    // for the word uses 0.
    key.word = packet->m_data_length >= kEditKeyWordOffset + 4 ? read_u32(packet->m_data + kEditKeyWordOffset) : 0;
  }
  auto found = m_pending.find(key);
  if (found != m_pending.end()) return &found->second;
  if (m_pending.size() >= MC_PENDING_MAX_KEYS) {
    // Lists of senders with nothing pending make room first.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
      // Empty lists are erased only here, before a pointer is handed out, so the one
      // handle_cb_message holds stays valid while it works.
      it = it->second.empty() ? m_pending.erase(it) : std::next(it);
    }
    if (m_pending.size() >= MC_PENDING_MAX_KEYS) {
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]handle_cb_message pRecvPktPending NULL type="
                             << static_cast<uint32_t>(type);
      return nullptr;
    }
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]add pending node, keyStr: " << key.user_no << "_" << key.word;
  return &m_pending[key];
}

MC_Packet* MC_User::take_chain(Pending_List* list, size_t index) {
  const Pending_Chain chain = (*list)[index];
  list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
  // m_follower_count leaves out the first packet, so a chain of three segments has 2 and takes 3
  // off the total.
  m_pending_segments -= chain.first->m_follower_count + 1;
  m_pending_bytes -= chain.bytes;
  return chain.first;
}

void MC_User::discard_chain(Pending_List* list, size_t index, const char* why) {
  MC_Packet* first = take_chain(list, index);
  // Logged before the handover, after which the packet may be freed at any time. A null reason
  // discards silently.
  if (why != nullptr) log_lost(why, first, nullptr);
  release_on_engine(first);
}

void MC_User::enforce_pending_bounds(const MC_Packet* incoming) {
  // Makes room before the incoming segment is counted: with 131072 segments held, one more would
  // exceed the limit and the oldest chain goes.
  while (m_pending_segments + 1 > MC_PENDING_MAX_SEGMENTS ||
         m_pending_bytes + incoming->m_data_length > MC_PENDING_MAX_BYTES) {
    const uint32_t now = get_tick_count();
    Pending_List* oldest_list = nullptr;
    size_t oldest_index = 0;
    uint32_t oldest_age = 0;
    for (auto& entry : m_pending) {
      for (size_t i = 0; i < entry.second.size(); ++i) {
        const uint32_t age = now - entry.second[i].first->m_queued_time;
        if (oldest_list == nullptr || age > oldest_age) {
          oldest_list = &entry.second;
          oldest_index = i;
          oldest_age = age;
        }
      }
    }
    // With nothing left to discard the loop must end, even if the segment alone is over the byte
    // limit.
    if (oldest_list == nullptr) return;
    discard_chain(oldest_list, oldest_index, "Data lost detected... pending limit, discard oldest packets.");
  }
}

// Returns the first packet of a chain that s has completed. On null, s has been stored or released
// and the caller must not use it again.
MC_Packet* MC_User::append_rcv_packets(MC_Packet* s, Pending_List* list) {
  // Must run before the search, because it may remove chains from this same list and shift their
  // indices.
  enforce_pending_bounds(s);
  const uint8_t bits = s->m_data[0] & MC_SEG_MASK;
  size_t match = list->size();
  for (size_t i = 0; i < list->size(); ++i) {
    if (same_chain((*list)[i].first, s)) {
      match = i;
      break;
    }
  }
  // A second first segment means the older chain will not be finished. It is discarded, and s
  // falls through to start a new chain at the end.
  if (match < list->size() && (bits & MC_SEG_FIRST) != 0) {
    log_lost("Data lost detected... discard previous pending packets.", s, (*list)[match].first);
    discard_chain(list, match, nullptr);
  } else if (match < list->size()) {
    Pending_Chain& chain = (*list)[match];
    chain.last->m_next = s;  // the queued reference now belongs to the chain
    chain.last = s;
    chain.bytes += s->m_data_length;
    chain.first->m_follower_count += 1;
    m_pending_segments += 1;
    m_pending_bytes += s->m_data_length;
    if ((bits & MC_SEG_LAST) == 0) return nullptr;
    MC_Packet* e = take_chain(list, match);
    const uint32_t interval = s->m_time_stamp - e->m_time_stamp;
    if (interval >= kCombinationLogMs) {
      MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]receive package combination. seq_num=" << get_seq_num(e)
                          << ":" << get_seq_num(s) << ", interval=" << interval << ", count=" << e->m_follower_count
                          << ", packet_type=" << static_cast<uint32_t>(e->m_data[2])
                          << ", data_length=" << e->m_data_length;
    }
    // Relies on consecutive numbers within a chain: first 100 and last 103 need 3 followers. With
    // only 2 received a segment is missing, and the whole chain is dropped.
    const uint32_t expected = get_seq_num(s) - get_seq_num(e);
    if (e->m_follower_count == expected) return e;
    MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]receive package combination lost. totalCount=" << expected
                         << " , hasRcvedCount: " << e->m_follower_count;
    log_lost("Data lost detected... discard this packet.", s, nullptr);
    release_on_engine(e);
    return nullptr;
  } else if ((bits & MC_SEG_FIRST) == 0) {
    log_lost("Data lost detected... discard this packet.", s, nullptr);
    release_on_engine(s);
    return nullptr;
  }
  list->push_back(Pending_Chain{s, s, s->m_data_length});
  m_pending_segments += 1;
  m_pending_bytes += s->m_data_length;
  MC_ASSERT_TEXT(list->size() < 0xAAAA, "pending_packets.size() < 0xAAAA");
  return nullptr;
}

const uint8_t* MC_User::decode_packet(MC_Packet* packet, uint32_t* length, bool* copied) {
  *copied = false;
  *length = 0;
  // A single packet without the copy flag is read in place, so the body lives only as long as the
  // packet. Otherwise the bytes come back in a buffer that the caller frees with delete[], as
  // copied tells it.
  if (packet->m_next == nullptr && (packet->m_data[1] & MC_FLAG_COPY) == 0) {
    MC_Body_Location where;
    if (find_body(packet, &where) != MC_RESULT_OK) return nullptr;
    *length = where.body_length;
    return packet->m_data + where.body_offset;
  }
  uint8_t* joined = nullptr;
  if (join_packet_chain(packet, &joined, length) != MC_RESULT_OK) return nullptr;
  *copied = true;
  return joined;
}

void MC_User::handle_cb_msg_data_ind(MC_Packet* packet, const uint8_t* body, uint32_t length) {
  // For a joined chain these are the header bytes of the first segment, while body and length
  // cover the whole chain.
  const uint8_t* d = packet->m_data;
  IMCC_Data_Indication record = {};
  record.sender_node_id = read_u32(d + kHeaderSenderOffset);
  record.dest_node_id = has_dest(packet) ? read_u32(d + MC_PDU_BASE_HEADER) : 0;
  record.channel_id = d[3];
  record.priority = d[0] & MC_HDR_PRIORITY_MASK;
  record.is_uniform = (d[0] & MC_HDR_UNIFORM) != 0;
  record.is_reliable = (d[1] & MC_FLAG_RELIABLE) != 0;
  record.is_key_packet = (d[1] & MC_FLAG_KEY_PACKET) != 0;
  record.packet_type = d[2];
  record.user_No = read_u64(d + kHeaderUserNoOffset);
  if (d[1] & MC_FLAG_USER_EXT) {
    // The optional fields come ahead of the extension, 4 bytes each: with a destination and a
    // sequence number it starts 8 bytes after the base header.
    uint32_t at = MC_PDU_BASE_HEADER;
    if (d[1] & MC_FLAG_DEST_NODE) at += 4;
    if (d[1] & MC_FLAG_LENGTH_HIGH) at += 4;
    if (d[1] & MC_FLAG_SEQ_NUM) at += 4;
    // find_body checked that the extension lies inside the PDU.
    const uint32_t ext_length = (static_cast<uint32_t>(d[at + 2]) << 8) | d[at + 3];
    record.ext_type = static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
    // The stored length includes the 4 bytes of type and length, so 12 leaves 8 bytes of data.
    record.ext_data_length = static_cast<uint16_t>(ext_length - 4);
    record.ext_data = d + at + 4;
  }
  record.user_data = body;
  record.user_data_length = length;
  const uint32_t now = get_tick_count();
  const uint32_t wait = packet->m_queued_time != 0 ? now - packet->m_queued_time : 0;
  // Reassembled chains are left out, as their first packet also waited for the others. The last
  // test allows at most one such line in 500 ms.
  if (wait > MC_SLOW_DELIVERY_MS && packet->m_follower_count == 0 && now - m_last_slow_log > MC_SLOW_LOG_INTERVAL_MS) {
    MC_LOG_OPER(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]receive packet, business thread processing. seq_num="
                                << get_seq_num(packet) << ", interval=" << now - m_last_slow_log
                                << ", wait_interval=" << wait << ", dest_chan_id=" << static_cast<uint32_t>(d[3])
                                << ", packet_type=" << static_cast<uint32_t>(d[2])
                                << ", user_data_length=" << length;
    m_last_slow_log = now;
  }
  // The record is on the stack and points into the packet and body, so the application may use it
  // only until the callback returns.
  call_app(IMCC_CB_DATA_INDICATION, &record);
}

void MC_User::handle_cb_message(MC_Packet* packet) {
  if (packet == nullptr) return;
  if (m_closing.load()) {
    release_on_engine(packet);
    return;
  }
  const uint8_t type = packet->m_data_length >= MC_PDU_BASE_HEADER ? packet->m_data[2] : 0;
  if (m_state.load() == USER_CLOSEING) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]handle_cb_message packet_type="
                           << static_cast<uint32_t>(type) << ", USER_CLOSEING";
    release_on_engine(packet);
    return;
  }
  MC_Packet* whole = packet;
  Pending_List* list = nullptr;
  const bool segmented = (packet->m_data[0] & MC_SEG_MASK) != MC_SEG_WHOLE;
  if (segmented) {
    list = get_recv_packets_pending(packet);
    if (list == nullptr) {
      release_on_engine(packet);
      return;
    }
    whole = append_rcv_packets(packet, list);
    if (whole == nullptr) return;
  }
  uint32_t length = 0;
  bool copied = false;
  const uint8_t* body = decode_packet(whole, &length, &copied);
  if (body != nullptr) {
    if (type < 128) {
      handle_cb_msg_data_ind(whole, body, length);
    } else {
      dispatch_registry(whole, body, length);
    }
  }
  if (copied) delete[] body;
  if (segmented) {
    // Another chain of this sender completed: unfinished older ones are lost.
    while (!list->empty()) discard_chain(list, 0, nullptr);
  }
  // Comes last, since a body read in place lies inside this packet. For a chain this one release
  // covers the followers too.
  whole->release_reference();
}
