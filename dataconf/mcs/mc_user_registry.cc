// MC_User: the registry requests, the common sender that cuts a request
// into segments, the handlers of the registry PDUs that reach the user and
// the user's local numbering of keys and objects.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_provider.h"
#include "dataconf/mcs/mc_user.h"
#include "support/securec/securec.h"

namespace {

// The part of the repeated lead that does not depend on the names. parameter_update_request_new
// adds both name lengths to it, so names of 8 and 3 bytes give 9 + 8 + 3 = 20.
// generate_send_header_data compares that sum with what encode_header_data really writes, so this
// number and that encoder have to change together.
constexpr uint32_t kParameterLeadFixed = 9;

// Copies at most capacity - 1 characters, so a longer name is cut and the terminator still fits. A
// null source leaves the target as it was, which is why the handlers zero their records before
// calling this. A failed copy is only logged; the caller is not told.
void copy_name(char* to, uint32_t capacity, const char* from) {
  if (from == nullptr) return;
  const errno_t ret = strncpy_s(to, capacity, from, capacity - 1);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

// Reads four bytes with the most significant first, whatever the host order: 00 01 02 03 gives
// 0x00010203. The caller must have checked that four bytes are there.
uint32_t read_word(const uint8_t* at) {
  // Each byte is widened before the shift because a plain uint8_t would be promoted to a signed
  // int, and a top byte of 0x80 or more shifted by 24 would run into the sign bit.
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

// Refuses null, empty and over-long names. The scan stops at the capacity, so an unterminated name
// is not read beyond it, and a name that fills the whole capacity counts as bad because no room is
// left for its terminator.
bool bad_key_name(const char* key_name) {
  return key_name == nullptr || key_name[0] == '\0' || strnlen(key_name, MC_KEY_NAME_CAPACITY) >= MC_KEY_NAME_CAPACITY;
}

// Priority 0 is sent as 1. Larger values are masked, not clamped, so bits outside the mask are
// simply lost.
uint8_t wire_priority(uint32_t priority) {
  return static_cast<uint8_t>((priority == 0 ? 1 : priority) & MC_HDR_PRIORITY_MASK);
}

}  // namespace

// ---- the common sender ---------------------------------------------------------------

uint8_t* MC_User::generate_send_header_data(uint8_t packet_type, const MC_Pdu* body, uint32_t* lead_length) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]header_size=" << *lead_length;
  if (packet_type != MC_PDU_PARAMETER_UPDATE || *lead_length == 0) return nullptr;
  uint8_t* lead = new (std::nothrow) uint8_t[*lead_length]();
  if (lead == nullptr) return nullptr;
  MC_Byte_Stream stream(*lead_length);
  body->encode_header_data(&stream);
  // The caller has already shortened its segments by exactly *lead_length, so a lead of any other
  // size would break that reckoning and is dropped here.
  if (stream.data() == nullptr || stream.cur_pos() != *lead_length) {
    delete[] lead;
    return nullptr;
  }
  // The bytes are copied out because the stream is local to this function, while the lead has to
  // last through the whole segment loop.
  const errno_t ret = memcpy_s(lead, *lead_length, stream.data(), *lead_length);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  return lead;
}

// Encodes the body once into a single buffer, then posts it as a row of packets that each carry
// one slice. The segment argument is the data room per packet, already reduced for any lead or
// extension, and must be above 0 because the loop advances by it.
int MC_User::send_reg_segments(uint32_t dest_node_id, uint8_t chan_id, uint8_t is_uniform, uint8_t priority,
                               uint8_t packet_type, const MC_Pdu* body, const MC_Packet* edit_fields,
                               uint32_t segment, uint32_t lead_length, bool lead_mode) {
  const uint32_t hint = body->get_length();
  uint8_t* encoded = new (std::nothrow) uint8_t[hint == 0 ? 1 : hint];
  if (encoded == nullptr) return IMCC_ERROR_NO_MEMORY;
  MC_Byte_Stream view(encoded, 0, hint);
  body->encode(&view);
  // The loop is bounded by the bytes the encoder actually wrote, not by the length the body
  // announced for the allocation.
  const uint32_t total = view.cur_pos();
  uint8_t* lead = nullptr;
  if (lead_mode) {
    // From here on there are two arrays to free, so the failure branch below releases the encoded
    // body before it returns.
    lead = generate_send_header_data(packet_type, body, &lead_length);
    if (lead == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]header_data is null";
      delete[] encoded;
      return IMCC_ERROR_NO_MEMORY;
    }
  }
  // These fields are the same for all segments and are set once; the loop changes only the segment
  // bits, the lead flag and the data slice.
  MC_Header_Args args;
  args.sender_node_id = m_node_id;
  args.dest_node_id = dest_node_id;
  args.channel_id = chan_id;
  args.is_key_packet = true;
  args.is_uniform = is_uniform != 0;
  args.is_reliable = true;
  args.priority = priority;
  args.packet_type = packet_type;
  args.lead = lead;
  args.lead_length = lead_length;
  int result = IMCC_ERROR_SUCCESS;
  for (uint32_t offset = 0; offset < total; offset += segment) {
    // The last piece takes what is left. With total 2500 and segment 1000 the offsets 0, 1000 and
    // 2000 give pieces of 1000, 1000 and 500.
    const uint32_t piece = std::min(segment, total - offset);
    MC_Packet* packet = new (std::nothrow) MC_Packet();
    // Failures inside the loop use break instead of return so that both arrays are still freed
    // below. Segments posted before the failure stay posted.
    if (packet == nullptr) {
      result = IMCC_ERROR_NO_MEMORY;
      break;
    }
    fill_packet_fields(packet, packet_type, MC_PKT_CLASS_REGISTRY);
    // The edit fields are copied into each segment's packet, not just the first one, so every
    // piece carries the same document, page and user values.
    if (edit_fields != nullptr) {
      packet->shareUserNo = edit_fields->shareUserNo;
      packet->docId = edit_fields->docId;
      packet->pageId = edit_fields->pageId;
      packet->m_annot_word3 = edit_fields->m_annot_word3;
      packet->m_producer_user_No = edit_fields->m_producer_user_No;
    }
    // In the 2500 byte example the first piece has only MC_SEG_FIRST, the middle one no bit, and
    // the last only MC_SEG_LAST. A body that fits in one piece would get both.
    args.segment_bits = static_cast<uint8_t>((offset == 0 ? MC_SEG_FIRST : 0) |
                                             (offset + piece == total ? MC_SEG_LAST : 0));
    // Off for the piece at offset 0, which holds the beginning of the encoded body and so the
    // names themselves, and on for all later pieces, which would otherwise not say what they
    // belong to.
    args.lead_flag = offset != 0;
    args.data = encoded + offset;
    args.data_length = static_cast<uint16_t>(piece);
    if (set_header_data(packet, args) != MC_RESULT_OK) {
      packet->release_reference();
      result = IMCC_ERROR_NO_MEMORY;
      break;
    }
    post_packet(MC_MSG_USER_SEND_PDU, packet);
    // Gives up the reference held since the packet was created. Each way out of an iteration after
    // creation does this exactly once, and the packet must not be touched afterwards.
    packet->release_reference();
  }
  delete[] lead;
  delete[] encoded;
  return result;
}

// The single way out for all the requests below. It works out how much data one packet may hold,
// then either posts the body as one packet or hands it to send_reg_segments. Success means that
// the packets were posted; the outcome of a registration comes back later through the confirm
// handlers.
int MC_User::send_core_reg_pdu_request(uint32_t dest_node_id, uint8_t chan_id, uint8_t is_uniform, uint32_t priority,
                                       uint8_t packet_type, const MC_Pdu* body, const MC_Packet* edit_fields,
                                       uint32_t lead_length) {
  // The requests test m_closing before they build a body; this looks at m_state, a separate value,
  // so a user can be turned away here after passing the first test.
  if (m_state.load() == USER_CLOSEING) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]send_core_reg_pdu_request packet_type="
                           << static_cast<uint32_t>(packet_type) << ", USER_CLOSEING";
    return IMCC_ERROR_USER_CLOSING;
  }
  uint32_t segment = get_max_segment_size();
  bool lead_mode = false;
  // Only a user attached to a domain gives up segment room for a lead or extension. Without one,
  // the full segment size applies and lead_mode stays false.
  if (m_domain.load() != nullptr) {
    uint32_t reduction = 0;
    if (packet_type == MC_PDU_PARAMETER_UPDATE) {
      lead_mode = true;
      // A parameter update repeats its names, so the cost varies with them, while the two edit
      // types lose a fixed extension size. With a segment size of 1000 and a lead of 20, 980 bytes
      // of data remain per packet.
      reduction = lead_length;
    } else if (packet_type == MC_PDU_EDIT_UPDATE_EX) {
      reduction = MC_ANNOT_EXT_EX_SIZE;
    } else if (packet_type == MC_PDU_EDIT_UPDATE) {
      reduction = MC_ANNOT_EXT_SIZE;
    }
    // Names so long that their repeated lead fills a whole segment leave
    // no room for data: refused rather than cut into empty pieces.
    if (reduction >= segment) {
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]send_core_reg_pdu_request lead too long: " << reduction;
      return IMCC_ERROR_NOT_ALLOWED;
    }
    // The test above leaves at least 1 here. Without it the unsigned subtraction could wrap to a
    // huge value or give 0, and the segment loop would then never advance.
    segment -= reduction;
  }
  const uint8_t wire = wire_priority(priority);
  // The comparison uses the reduced size, and a body of exactly that size still goes whole. With
  // 980 bytes of room, 980 is one packet and 981 becomes pieces of 980 and 1.
  if (body->get_length() > segment) {
    return send_reg_segments(dest_node_id, chan_id, is_uniform, wire, packet_type, body, edit_fields, segment,
                             lead_length, lead_mode);
  }
  MC_Packet* packet = new (std::nothrow) MC_Packet();
  if (packet == nullptr) return IMCC_ERROR_NO_MEMORY;
  fill_packet_fields(packet, packet_type, MC_PKT_CLASS_REGISTRY);
  // Only edit updates pass these fields; the other requests give null and leave the packet as
  // fill_packet_fields set it up.
  if (edit_fields != nullptr) {
    packet->shareUserNo = edit_fields->shareUserNo;
    packet->docId = edit_fields->docId;
    packet->pageId = edit_fields->pageId;
    packet->m_annot_word3 = edit_fields->m_annot_word3;
    packet->m_producer_user_No = edit_fields->m_producer_user_No;
  }
  if (encode_core_reg_pdu(packet, m_node_id, dest_node_id, chan_id, is_uniform != 0, wire, MC_SEG_WHOLE, packet_type,
                          body) != MC_RESULT_OK) {
    packet->release_reference();
    return IMCC_ERROR_NO_MEMORY;
  }
  post_packet(MC_MSG_USER_SEND_PDU, packet);
  packet->release_reference();
  return IMCC_ERROR_SUCCESS;
}

// ---- requests -----------------------------------------------------------------------------

int MC_User::registry_register_key_request(const char* key_name, uint32_t permission, uint32_t monitor_channel,
                                           uint32_t owner_node_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]registry_register_key_request, key_name="
                      << (key_name != nullptr ? key_name : "") << ", monitor_channel=" << monitor_channel
                      << ", owner_node_id=" << owner_node_id << ", permission=" << permission;
  if (m_closing.load()) return IMCC_ERROR_USER_CLOSING;
  if (bad_key_name(key_name)) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]registry_register_key_request failed, invalid key_name.";
    return IMCC_ERROR_INVALID_PARAM;
  }
  IMCC_Pdu_Reg_Register_Key_Req body;
  copy_name(body.key_name, sizeof(body.key_name), key_name);
  // Permission and channel are narrowed to 8 bits without a range check, so 256 would be sent as
  // 0.
  body.permission = static_cast<uint8_t>(permission);
  body.monitor_channel = static_cast<uint8_t>(monitor_channel);
  body.owner_node_id = owner_node_id;
  return send_core_reg_pdu_request(0, m_channel_id.load(), 1, 1, MC_PDU_REG_REGISTER_KEY_REQ, &body, nullptr, 0);
}

int MC_User::registry_delete_key_request(const char* key_name, uint16_t key_id) {
  // Tested ahead of the log line, which prints the name directly; the later bad_key_name test
  // covers empty and over-long names.
  if (key_name == nullptr) return IMCC_ERROR_INVALID_PARAM;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]registry_delete_key_request, key_name=" << key_name
                      << ", key_id=" << key_id;
  if (m_closing.load()) return IMCC_ERROR_USER_CLOSING;
  if (bad_key_name(key_name)) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]registry_delete_key_request failed, invalid key_name.";
    return IMCC_ERROR_INVALID_PARAM;
  }
  IMCC_Pdu_Reg_Delete_Key_Req body;
  copy_name(body.key_name, sizeof(body.key_name), key_name);
  body.key_id = key_id;
  return send_core_reg_pdu_request(0, m_channel_id.load(), 1, 1, MC_PDU_REG_DELETE_KEY_REQ, &body, nullptr, 0);
}

// Registers a table of objects under one key. An empty or null table is refused before anything
// else, even before the closing test, so that error wins when both apply.
int MC_User::registry_register_obj_request(const char* key_name, uint16_t key_id, uint16_t number_of_objects,
                                           MC_Reg_Obj_Record** objects) {
  if (number_of_objects == 0 || objects == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]registry_register_obj_request, key_name="
                           << (key_name != nullptr ? key_name : "") << ", key_id=" << key_id
                           << ", number_of_objects=" << 0;
    return IMCC_ERROR_INVALID_PARAM;
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]registry_register_obj_request, key_name="
                      << (key_name != nullptr ? key_name : "") << ", key_id=" << key_id
                      << ", number_of_objects=" << number_of_objects;
  // This walk is for the log only and ends at the first null entry. The body below still gets the
  // whole table with the full count.
  for (uint32_t i = 0; i < number_of_objects && objects[i] != nullptr; ++i) {
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]registry_register_obj_request, obj_name="
                        << objects[i]->name << ", obj_type=" << static_cast<uint32_t>(objects[i]->type)
                        << ", obj_ID=" << objects[i]->obj_id;
  }
  if (m_closing.load()) return IMCC_ERROR_USER_CLOSING;
  if (bad_key_name(key_name)) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]registry_register_obj_request failed, invalid key_name.";
    return IMCC_ERROR_INVALID_PARAM;
  }
  IMCC_Pdu_Reg_Register_Obj_Req body;
  copy_name(body.key_name, sizeof(body.key_name), key_name);
  body.key_id = key_id;
  body.number_of_objects = number_of_objects;
  body.objects = objects;
  // The result is kept in a variable so that the caller's table can be detached from the body
  // before the body is destroyed.
  const int result =
      send_core_reg_pdu_request(0, m_channel_id.load(), 1, 1, MC_PDU_REG_REGISTER_OBJ_REQ, &body, nullptr, 0);
  // The body only borrowed the caller's table.
  body.objects = nullptr;
  body.number_of_objects = 0;
  return result;
}

int MC_User::registry_delete_obj_request(const char* key_name, uint16_t key_id, const char* obj_name,
                                         uint32_t obj_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]registry_delete_obj_request, key_name="
                      << (key_name != nullptr ? key_name : "") << ", key_id=" << key_id
                      << ", obj_name=" << (obj_name != nullptr ? obj_name : "") << ", obj_id=" << obj_id;
  if (m_closing.load()) return IMCC_ERROR_USER_CLOSING;
  // Unlike bad_key_name, this accepts an empty key name, and the object name below may be empty
  // too; only null and over-long names are refused.
  if (key_name == nullptr || strnlen(key_name, MC_KEY_NAME_CAPACITY) >= MC_KEY_NAME_CAPACITY) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]registry_delete_obj_request failed, invalid key_name.";
    return IMCC_ERROR_INVALID_PARAM;
  }
  if (obj_name == nullptr || strnlen(obj_name, MC_OBJ_NAME_CAPACITY) >= MC_OBJ_NAME_CAPACITY) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]registry_delete_obj_request failed, invalid obj_name.";
    return IMCC_ERROR_INVALID_PARAM;
  }
  IMCC_Pdu_Reg_Delete_Obj_Req body;
  copy_name(body.key_name, sizeof(body.key_name), key_name);
  copy_name(body.obj_name, sizeof(body.obj_name), obj_name);
  body.key_id = key_id;
  body.obj_id = obj_id;
  return send_core_reg_pdu_request(0, m_channel_id.load(), 1, 1, MC_PDU_REG_DELETE_OBJ_REQ, &body, nullptr, 0);
}

int MC_User::parameter_update_request(uint32_t priority, uint8_t is_uniform, uint32_t parameter_id,
                                      uint32_t data_length, const uint8_t* data) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]parameter_update_request, parameter_id=" << parameter_id
                      << ", priority=" << priority << ", uniform=" << static_cast<uint32_t>(is_uniform)
                      << ", data_len=" << data_length;
  if (m_closing.load()) return IMCC_ERROR_USER_CLOSING;
  // Compared at full 32-bit width, before the length is narrowed to 16 bits for the body; after
  // the cast an oversized length could look small.
  if (data_length > MC_OLD_PARAMETER_MAX) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]parameter_update_request failed: DATA_SIZE_EXCEEDED...";
    return IMCC_ERROR_NOT_ALLOWED;
  }
  IMCC_Pdu_Parameter_Update_Req body;
  body.parameter_id = parameter_id;
  body.data = data;
  // Null data forces the length to 0, so the encoder is never told to read bytes from a null
  // pointer.
  body.data_length = static_cast<uint16_t>(data != nullptr ? data_length : 0);
  return send_core_reg_pdu_request(0, m_channel_id.load(), is_uniform, priority, MC_PDU_PARAMETER_UPDATE, &body,
                                   nullptr, 0);
}

// Sends a parameter addressed by key and object names. The body only points at the caller's names
// and data, so all three must stay valid until this returns.
int MC_User::parameter_update_request_new(uint32_t priority, uint8_t is_uniform, const char* key_name,
                                          uint16_t key_id, uint16_t obj_num, uint8_t obj_type, const char* obj_name,
                                          uint32_t data_length, const uint8_t* data) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]parameter_update_request_new, keyname="
                      << (key_name != nullptr ? key_name : "") << ", keyId=" << key_id << ", obj_num=" << obj_num
                      << ", obj_type=" << static_cast<uint32_t>(obj_type)
                      << ", objname=" << (obj_name != nullptr ? obj_name : "") << ", data_len=" << data_length;
  if (m_closing.load()) return IMCC_ERROR_USER_CLOSING;
  if (key_name == nullptr || obj_name == nullptr) return IMCC_ERROR_INVALID_PARAM;
  IMCC_Pdu_Parameter_Update_Req_New body;
  // Names travel with a 16-bit length; the registry keeps them far shorter.
  body.key_name = reinterpret_cast<const uint8_t*>(key_name);
  // Over-long names are cut here to capacity - 1 bytes, not refused as in the registration
  // requests. The same shortened lengths feed the lead sum below, so the two agree.
  body.key_name_length = static_cast<uint16_t>(strnlen(key_name, MC_KEY_NAME_CAPACITY - 1));
  body.key_id = key_id;
  body.obj_num = obj_num;
  body.obj_type = obj_type;
  body.obj_name = reinterpret_cast<const uint8_t*>(obj_name);
  body.obj_name_length = static_cast<uint16_t>(strnlen(obj_name, MC_OBJ_NAME_CAPACITY - 1));
  body.data = data;
  body.data_length = data != nullptr ? data_length : 0;
  // Logs the data length twice, whole and as its low 16 bits, which differ above 65535: 70000
  // shows as 70000 and 4464.
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]parameter_update_request_new, keyname_len="
                      << body.key_name_length << ", keyId=" << key_id << ", obj_num=" << obj_num
                      << ", obj_type=" << static_cast<uint32_t>(obj_type) << ", objname_len=" << body.obj_name_length
                      << ", data_length_ex=" << body.data_length
                      << ", data_length=" << static_cast<uint32_t>(static_cast<uint16_t>(body.data_length));
  // Must equal what encode_header_data writes for this body, or a segmented send fails. An update
  // that fits in one packet never builds the lead, but the sum still lowers the size at which
  // cutting starts.
  const uint32_t lead = kParameterLeadFixed + body.key_name_length + body.obj_name_length;
  return send_core_reg_pdu_request(0, m_channel_id.load(), is_uniform, priority, MC_PDU_PARAMETER_UPDATE, &body,
                                   nullptr, lead);
}

// Sends an edit. The values that belong to the packet and not to the body travel in a second,
// temporary packet whose fields the sender copies into each real one.
int MC_User::edit_update_request(uint32_t priority, uint8_t is_uniform, uint32_t edit_id, uint32_t begin_pos,
                                 uint32_t end_pos, const uint8_t* edit_data, uint32_t edit_data_length,
                                 uint64_t annotation_value, uint64_t producer_user_No) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]edit_update_request, edit_id=" << edit_id
                      << ", priority=" << priority << ", begin_position=" << begin_pos
                      << ", end_position=" << end_pos << ", edit_data_length=" << edit_data_length
                      << ", producer_user_No=" << producer_user_No;
  if (m_closing.load()) return IMCC_ERROR_USER_CLOSING;
  IMCC_Pdu_Edit_Update_Req body;
  body.edit_id = edit_id;
  body.begin_pos = begin_pos;
  body.end_pos = end_pos;
  body.edit_data = edit_data;
  body.edit_data_length = edit_data != nullptr ? edit_data_length : 0;
  // Lives on the stack purely as a carrier of five fields. It is never posted, so it takes no part
  // in the reference counting.
  MC_Packet fields;
  fields.shareUserNo = annotation_value;
  fields.m_producer_user_No = producer_user_No;
  // Document id, page id and a third word: bytes 4 to 15 of the edit data,
  // in host order. Shorter edit data leaves the missing words 0.
  uint32_t words[3] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    // Word i ends at byte 8 + 4 * i, so the words need 8, 12 and 16 bytes. Edit data of 13 bytes
    // fills the document and page ids and leaves the third word 0. memcpy is used because the data
    // may not be aligned.
    if (edit_data != nullptr && edit_data_length >= 8 + 4 * i) memcpy(&words[i], edit_data + 4 + 4 * i, 4);
  }
  fields.docId = words[0];
  fields.pageId = words[1];
  fields.m_annot_word3 = words[2];
  // A non-zero producer number selects the extended type, which also makes the sender reserve the
  // larger-named extension size, MC_ANNOT_EXT_EX_SIZE, in each segment.
  const uint8_t type = producer_user_No != 0 ? MC_PDU_EDIT_UPDATE_EX : MC_PDU_EDIT_UPDATE;
  return send_core_reg_pdu_request(0, m_channel_id.load(), is_uniform, priority, type, &body, &fields, 0);
}

// ---- local numbering ------------------------------------------------------------------------

uint16_t MC_User::trans_to_local_keyid(const char* key_name) {
  const std::string name(key_name != nullptr ? key_name : "");
  auto found = m_keyid_map.find(name);
  uint16_t id = 0;
  if (found != m_keyid_map.end()) {
    id = found->second;
  } else {
    id = m_next_key_id++;
    update_keyid_map(name.c_str(), id);
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]trans_to_local_keyid, keyname=" << name.c_str()
                      << ", local keyid=" << id;
  return id;
}

void MC_User::update_keyid_map(const char* key_name, uint16_t key_id) {
  // Number 0 is never stored, nor is a null name. Any other call replaces the number the name had
  // before.
  if (key_name == nullptr || key_id == 0) return;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]update_keyid_map, keyname=" << key_name
                      << ", keyid=" << key_id;
  m_keyid_map[key_name] = key_id;
}

// Puts the local key number in the upper 16 bits and keeps the low 16 bits of the object id, so
// equal ids under different keys stay apart. Key 3 with object 0x00050007 gives 0x00030007; the
// original upper half is dropped.
uint32_t MC_User::trans_to_local_objid(uint16_t local_key_id, uint32_t obj_id) {
  const uint32_t local = (static_cast<uint32_t>(local_key_id) << 16) | (obj_id & 0xFFFFu);
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]trans_to_local_objid, ori_objid=" << obj_id
                      << ", local objid=" << local;
  return local;
}

// Builds a key name for an edit update from the packet's channel and the three ids at the start of
// its user data. On unusable input it returns without touching the buffer, so the caller should
// pass one that already holds an empty string.
void MC_User::generate_key_name(const MC_Packet* packet, char* buffer, uint32_t capacity) {
  if (packet == nullptr || buffer == nullptr || capacity == 0 || packet->m_data == nullptr ||
      packet->m_data_length < MC_PDU_BASE_HEADER) {
    return;
  }
  const uint8_t* d = packet->m_data;
  const uint32_t at = get_user_data_offset(packet);
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]generate_key_name, channel_id="
                      << static_cast<uint32_t>(d[3]) << ", header=" << at
                      << ", sem_flag=" << static_cast<uint32_t>((d[0] & MC_SEG_MASK) >> 4);
  uint64_t share_user_no = 0;
  uint32_t doc_id = 0;
  uint32_t page_id = 0;
  // The ids take 16 bytes: 8 for the user number, then 4 each for document and page. If fewer are
  // present all three stay 0 and a name is still built.
  if (at + 16 <= packet->m_data_length) {
    share_user_no = (static_cast<uint64_t>(read_word(d + at)) << 32) | read_word(d + at + 4);
    doc_id = read_word(d + at + 8);
    page_id = read_word(d + at + 12);
  }
  const unsigned channel = d[3];
  // Channel 4 has its own form. User 77, document 5 and page 2 give
  // /SESS4/Documents/Document_77_5/Page2 there and /SESS6/ShAnnotation_77_5/Page2 on channel 6. A
  // name too long for the buffer is cut but terminated, and only a negative return is logged.
  const int written =
      channel == 4 ? snprintf(buffer, capacity, "/SESS%u/Documents/Document_%llu_%u/Page%u", channel,
                              static_cast<unsigned long long>(share_user_no), doc_id, page_id)
                   : snprintf(buffer, capacity, "/SESS%u/ShAnnotation_%llu_%u/Page%u", channel,
                              static_cast<unsigned long long>(share_user_no), doc_id, page_id);
  if (written < 0) MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]snprintf_s failed.";
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]generate_key_name, shareUserNo=" << share_user_no
                      << ", docId=" << doc_id << ", pageId=" << page_id << ", keyname_str=" << buffer;
}

// ---- handlers (callback thread) -------------------------------------------------------------

void MC_User::dispatch_registry(MC_Packet* packet, const uint8_t* body, uint32_t length) {
  switch (packet->m_data[2]) {
    case MC_PDU_REG_REGISTER_KEY_CFM:
      handle_cb_msg_reg_register_key_cfm(body, length);
      break;
    case MC_PDU_REG_REGISTER_KEY_IND:
      handle_cb_msg_reg_register_key_ind(body, length);
      break;
    case MC_PDU_REG_DELETE_KEY_IND:
      handle_cb_msg_reg_delete_key_ind(body, length);
      break;
    case MC_PDU_REG_REGISTER_OBJ_CFM:
      handle_cb_msg_reg_register_obj_cfm(body, length);
      break;
    case MC_PDU_REG_REGISTER_OBJ_IND:
      handle_cb_msg_reg_register_obj_ind(body, length);
      break;
    case MC_PDU_REG_DELETE_OBJ_IND:
      handle_cb_msg_reg_delete_obj_ind(body, length);
      break;
    case MC_PDU_PARAMETER_UPDATE:
      handle_cb_msg_parameter_update_ind(body, length);
      break;
    case MC_PDU_EDIT_UPDATE:
      handle_cb_msg_edit_update_ind(packet, body, length);
      break;
    default:
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]unrecognized packet type: "
                             << static_cast<uint32_t>(packet->m_data[2]);
      break;
  }
}

void MC_User::handle_cb_msg_reg_register_key_cfm(const uint8_t* body, uint32_t length) {
  IMCC_Pdu_Reg_Register_Key_Cfm pdu;
  // Has to be set before decode, since it tells the PDU which layout to expect. Only the two
  // confirm handlers set it.
  pdu.lead_word = true;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  pdu.decode(&in);
  IMCC_Key_Confirm record = {};
  copy_name(record.key_name, sizeof(record.key_name), pdu.key_name);
  // The application is given the user's own number for the name, not an id taken from the PDU. The
  // other handlers do the same, so one name has one number in all callbacks.
  record.key_id = trans_to_local_keyid(pdu.key_name);
  record.result = pdu.result;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]reg_register_key_cfm, key_name=" << record.key_name
                      << ", key_id=" << record.key_id << ", result=" << record.result;
  call_app(IMCC_CB_REGISTER_KEY_CONFIRM, &record);
}

void MC_User::handle_cb_msg_reg_register_key_ind(const uint8_t* body, uint32_t length) {
  IMCC_Pdu_Reg_Register_Key_Ind pdu;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  pdu.decode(&in);
  IMCC_Key_Indication record = {};
  copy_name(record.key_name, sizeof(record.key_name), pdu.key_name);
  record.key_id = trans_to_local_keyid(pdu.key_name);
  record.permission = pdu.permission;
  record.monitor_channel = pdu.monitor_channel;
  record.owner_node_id = pdu.owner_node_id;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]reg_register_key_ind, key_name=" << record.key_name
                      << ", key_id=" << record.key_id;
  call_app(IMCC_CB_REGISTER_KEY_INDICATION, &record);
}

void MC_User::handle_cb_msg_reg_delete_key_ind(const uint8_t* body, uint32_t length) {
  // The indication is decoded with the request's type, so a change to that layout affects both
  // directions. The object indications below reuse their request types in the same way.
  IMCC_Pdu_Reg_Delete_Key_Req pdu;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  pdu.decode(&in);
  IMCC_Key_Record record = {};
  copy_name(record.key_name, sizeof(record.key_name), pdu.key_name);
  // The name keeps its entry in the map here, so a key that is registered again under the same
  // name gets the same local number.
  record.key_id = trans_to_local_keyid(pdu.key_name);
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]reg_delete_key_ind, key_name=" << record.key_name
                      << ", key_id=" << record.key_id;
  call_app(IMCC_CB_DELETE_KEY_INDICATION, &record);
}

void MC_User::handle_cb_msg_reg_register_obj_cfm(const uint8_t* body, uint32_t length) {
  IMCC_Pdu_Reg_Register_Obj_Cfm pdu;
  pdu.lead_word = true;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  pdu.decode(&in);
  // Done before the empty test, so the key receives its local number even when no object follows
  // and the application is not called.
  const uint16_t key_id = trans_to_local_keyid(pdu.key_name);
  if (pdu.number_of_objects == 0 || pdu.objects == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]reg_register_obj_cfm, key_id=" << key_id
                           << ", number_of_objects=" << 0;
    return;
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]reg_register_obj_cfm, key_name=" << pdu.key_name
                      << ", key_id=" << key_id << ", number_of_objects=" << pdu.number_of_objects;
  IMCC_Obj_Confirm record = {};
  // The trailing parentheses zero all entries, which matters because the loop below skips null
  // objects and leaves their entries as they are.
  record.objects = new (std::nothrow) IMCC_Obj_Confirm_Entry[pdu.number_of_objects]();
  if (record.objects == nullptr) {
    MC_ASSERT_TEXT(false, "msg.reg_object_cfms");
    return;
  }
  copy_name(record.key_name, sizeof(record.key_name), pdu.key_name);
  record.key_id = key_id;
  record.number_of_objects = pdu.number_of_objects;
  for (uint32_t i = 0; i < pdu.number_of_objects; ++i) {
    const MC_Reg_Obj_Record* object = pdu.objects[i];
    IMCC_Obj_Confirm_Entry& entry = record.objects[i];
    // A skipped object keeps its place in the table, so entry i still lines up with object i and
    // result i.
    if (object == nullptr) continue;
    entry.obj_type = object->type;
    copy_name(entry.obj_name, sizeof(entry.obj_name), object->name);
    entry.owner = object->owner;
    entry.obj_id = trans_to_local_objid(key_id, object->obj_id);
    // When the PDU has no result table, each object is reported with result 0.
    entry.result = pdu.results != nullptr ? pdu.results[i] : 0;
  }
  call_app(IMCC_CB_REGISTER_OBJ_CONFIRM, &record);
  // The table is freed as soon as the callback returns, so the application must copy whatever it
  // wants to keep.
  delete[] record.objects;
}

void MC_User::handle_cb_msg_reg_register_obj_ind(const uint8_t* body, uint32_t length) {
  IMCC_Pdu_Reg_Register_Obj_Req pdu;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  pdu.decode(&in);
  const uint16_t key_id = trans_to_local_keyid(pdu.key_name);
  if (pdu.number_of_objects == 0 || pdu.objects == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]reg_register_obj_ind, key_id=" << key_id
                           << ", number_of_objects=" << 0;
    return;
  }
  for (uint32_t i = 0; i < pdu.number_of_objects; ++i) {
    // The ids are rewritten in place in the decoded PDU, because its own table is what the
    // application receives. Doing this twice with the same key would change nothing, as only the
    // upper half is replaced.
    if (pdu.objects[i] != nullptr) pdu.objects[i]->obj_id = trans_to_local_objid(key_id, pdu.objects[i]->obj_id);
  }
  IMCC_Obj_Indication record = {};
  copy_name(record.key_name, sizeof(record.key_name), pdu.key_name);
  record.key_id = key_id;
  record.number_of_objects = pdu.number_of_objects;
  // Borrowed from the PDU, so unlike in the confirm handler nothing is deleted here, and the table
  // is valid only while the PDU lives.
  record.objects = pdu.objects;
  call_app(IMCC_CB_REGISTER_OBJ_INDICATION, &record);
}

void MC_User::handle_cb_msg_reg_delete_obj_ind(const uint8_t* body, uint32_t length) {
  IMCC_Pdu_Reg_Delete_Obj_Req pdu;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  pdu.decode(&in);
  IMCC_Deleted_Object record = {};
  copy_name(record.key_name, sizeof(record.key_name), pdu.key_name);
  record.key_id = trans_to_local_keyid(pdu.key_name);
  copy_name(record.obj_name, sizeof(record.obj_name), pdu.obj_name);
  // Needs record.key_id, so the key has to be numbered first; otherwise the upper half would be
  // the 0 from the initialiser.
  record.obj_id = trans_to_local_objid(record.key_id, pdu.obj_id);
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]reg_delete_obj_ind, obj_id=" << record.obj_id
                      << ", obj_name=" << record.obj_name << ", key_id=" << record.key_id
                      << ", key_name=" << record.key_name;
  call_app(IMCC_CB_DELETE_OBJ_INDICATION, &record);
}

void MC_User::handle_cb_msg_parameter_update_ind(const uint8_t* body, uint32_t length) {
  IMCC_Pdu_Parameter_Update_Req_New pdu;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  pdu.decode(&in);
  // The name comes as a pointer and a length, while the numbering wants a terminated string, hence
  // the copy. If there is no name, body merely stands in as a pointer with length 0, which gives
  // the empty string.
  const std::string name(reinterpret_cast<const char*>(pdu.key_name != nullptr ? pdu.key_name : body),
                         pdu.key_name != nullptr ? pdu.key_name_length : 0);
  IMCC_Parameter_Update record = {};
  record.key_name_length = pdu.key_name_length;
  // The names and data are passed on as the PDU's pointers with separate lengths, so the
  // application must go by the lengths and not look for a terminator.
  record.key_name = pdu.key_name;
  record.key_id = trans_to_local_keyid(name.c_str());
  record.obj_num = pdu.obj_num;
  record.obj_type = pdu.obj_type;
  record.obj_name_length = pdu.obj_name_length;
  record.obj_name = pdu.obj_name;
  record.data_length = pdu.data != nullptr ? pdu.data_length : 0;
  record.data = pdu.data;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]parameter_update_ind, keyname_len=" << record.key_name_length
                      << ", keyId=" << record.key_id << ", obj_num=" << record.obj_num
                      << ", obj_type=" << static_cast<uint32_t>(record.obj_type)
                      << ", objname_len=" << record.obj_name_length << ", data_length=" << record.data_length;
  call_app(IMCC_CB_PARAMETER_UPDATE_INDICATION, &record);
}

// An edit update names no key in its body, so the name is rebuilt from the packet and numbered in
// the same map as the registered keys. An edit shares its key's number only if the rebuilt text
// equals the registered name exactly.
void MC_User::handle_cb_msg_edit_update_ind(MC_Packet* packet, const uint8_t* body, uint32_t length) {
  char key_name[MC_KEY_NAME_BUFFER] = {};
  generate_key_name(packet, key_name, sizeof(key_name));
  IMCC_Pdu_Edit_Update_Req pdu;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  pdu.decode(&in);
  const uint16_t key_id = trans_to_local_keyid(key_name);
  IMCC_Edit_Update record = {};
  // The edit id is treated like an object id: local key 2 and edit id 9 are reported as
  // 0x00020009.
  record.edit_id = trans_to_local_objid(key_id, pdu.edit_id);
  record.begin_pos = pdu.begin_pos;
  record.end_pos = pdu.end_pos;
  record.edit_data = pdu.edit_data;
  record.edit_data_length = pdu.edit_data != nullptr ? pdu.edit_data_length : 0;
  // Taken from the packet's field, not from the user number that generate_key_name reads out of
  // the data.
  record.annotation_value = packet->shareUserNo;
  // An edit without data is only worth a warning; the application is still called, with length 0.
  if (record.edit_data_length == 0) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key()
                           << "]handle_cb_msg_edit_update_ind edit_data_length = 0. edit_id=" << record.edit_id;
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]edit_update_ind, edit_id=" << record.edit_id
                      << ", begin_position=" << record.begin_pos << ", end_position=" << record.end_pos
                      << ", edit_data_length=" << record.edit_data_length;
  call_app(IMCC_CB_EDIT_UPDATE_INDICATION, &record);
}
