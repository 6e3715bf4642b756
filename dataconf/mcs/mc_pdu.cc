/*
 * Turns PDU bodies into wire bytes and back, and picks the body object that fits a packet type
 * byte. A receiver first obtains an empty body from the table at the end, then calls its decode,
 * which reads fields in the order encode writes them. Variable-length fields go through
 * read_block, so a decoded body holds pointers into the stream's buffer rather than copies.
 * Decoding returns no status: a block that does not fit is left null with length 0.
 */
#include "dataconf/mcs/mc_pdu.h"

#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_result.h"

void IMCC_Pdu_Channel_Join_Cfm::encode(MC_Byte_Stream* s) const {
  s->write_u8(result);
  s->write_u8(requested_channel_id);
  s->write_u8(assigned_channel_id);
}

// The three reads must keep the order of encode, because the bytes carry no field tags.
void IMCC_Pdu_Channel_Join_Cfm::decode(MC_Byte_Stream* s) {
  result = s->read_u8();
  requested_channel_id = s->read_u8();
  assigned_channel_id = s->read_u8();
}

void IMCC_Pdu_Keep_Alive_Req::encode(MC_Byte_Stream* s) const {
  s->write(payload, payload_length <= MC_KEEP_ALIVE_MAX ? payload_length : MC_KEEP_ALIVE_MAX);
}

// With 300 bytes left, 256 are taken and 44 stay unread in the stream; a failed read leaves
// payload_length at 0.
void IMCC_Pdu_Keep_Alive_Req::decode(MC_Byte_Stream* s) {
  uint32_t length = s->remaining();
  if (length > MC_KEEP_ALIVE_MAX) length = MC_KEEP_ALIVE_MAX;
  payload_length = s->read(payload, length) ? length : 0;
}

namespace {

// A length-prefixed block that points into the stream's buffer; false (and
// no block) when its bytes are not all there.
bool read_block(MC_Byte_Stream* s, uint32_t length, const uint8_t** at) {
  *at = nullptr;
  // An empty block succeeds with a null pointer, which the encoders in turn write as length 0.
  if (length == 0) return true;
  // The length comes from the wire, so it is compared with what remains before the stream moves.
  // On failure the position stays just after the length field.
  if (length > s->remaining()) return false;
  *at = s->current();
  s->skip(length);
  return true;
}

// A null pointer forces the length to 0, so the prefix agrees with the bytes that follow it.
void write_name(MC_Byte_Stream* s, const uint8_t* bytes, uint16_t length) {
  const uint16_t n = bytes != nullptr ? length : 0;
  s->write_u16(n);
  s->write(bytes, n);
}

}  // namespace

// These fields take 9 bytes plus both names. A joiner of segments measures the same layout to
// strip repeated copies, so a change of order or width here must be made there and in decode too.
void IMCC_Pdu_Parameter_Update_Req_New::encode_header_data(MC_Byte_Stream* s) const {
  write_name(s, key_name, key_name_length);
  s->write_u16(key_id);
  s->write_u16(obj_num);
  s->write_u8(obj_type);
  write_name(s, obj_name, obj_name_length);
}

void IMCC_Pdu_Parameter_Update_Req_New::encode(MC_Byte_Stream* s) const {
  encode_header_data(s);
  const uint32_t n = data != nullptr ? data_length : 0;
  if (obj_type == MC_PARAMETER_TYPE_LONG_DATA) {
    s->write_u32(n);
  } else {
    s->write_u16(static_cast<uint16_t>(n));
  }
  // The byte count gets the same 16-bit narrowing as the prefix, and get_length applies it as
  // well, so all three agree.
  s->write(data, obj_type == MC_PARAMETER_TYPE_LONG_DATA ? n : static_cast<uint16_t>(n));
}

// An early return leaves the fields not yet read at their earlier values, which are the zero
// defaults in a fresh body.
void IMCC_Pdu_Parameter_Update_Req_New::decode(MC_Byte_Stream* s) {
  key_name_length = s->read_u16();
  if (!read_block(s, key_name_length, &key_name)) {
    key_name_length = 0;
    return;
  }
  key_id = s->read_u16();
  obj_num = s->read_u16();
  obj_type = s->read_u8();
  obj_name_length = s->read_u16();
  if (!read_block(s, obj_name_length, &obj_name)) {
    obj_name_length = 0;
    return;
  }
  // obj_type decides the width of the length field, so it has to be read before this point.
  data_length = obj_type == MC_PARAMETER_TYPE_LONG_DATA ? s->read_u32() : s->read_u16();
  if (!read_block(s, data_length, &data)) data_length = 0;
}

// The fixed part is 2+2+2+1+2 = 9 bytes, plus a 4-byte or 2-byte data length. A 3-byte key name, a
// 4-byte object name and 10 bytes of type 12 data give 3+4+10+13 = 30.
uint32_t IMCC_Pdu_Parameter_Update_Req_New::get_length() const {
  const uint32_t fixed = obj_type == MC_PARAMETER_TYPE_LONG_DATA ? 13 : 11;
  const uint32_t n = obj_type == MC_PARAMETER_TYPE_LONG_DATA ? data_length : static_cast<uint16_t>(data_length);
  return key_name_length + obj_name_length + n + fixed;
}

void IMCC_Pdu_Parameter_Update_Req::encode(MC_Byte_Stream* s) const {
  s->write_u32(parameter_id);
  const uint16_t n = data != nullptr ? data_length : 0;
  s->write_u16(n);
  s->write(data, n);
}

void IMCC_Pdu_Parameter_Update_Req::decode(MC_Byte_Stream* s) {
  parameter_id = s->read_u32();
  data_length = s->read_u16();
  if (!read_block(s, data_length, &data)) data_length = 0;
}

void IMCC_Pdu_Edit_Update_Req::encode(MC_Byte_Stream* s) const {
  s->write_u32(edit_id);
  s->write_u32(begin_pos);
  s->write_u32(end_pos);
  uint32_t n = edit_data_length;
  // Null or oversized data still yields a well-formed PDU: the id and positions are already
  // written, and a zero length follows. A length of exactly MC_EDIT_DATA_MAX is accepted.
  if (edit_data == nullptr || n > MC_EDIT_DATA_MAX) {
    if (n != 0) {
      MC_LOG(MC_LOG_ERROR) << "IMCC_Pdu_Edit_Update_Req::encode edit_id=" << edit_id
                           << ", edit_data=" << (edit_data != nullptr ? "set" : "null")
                           << ", edit_data_length=" << n;
    }
    n = 0;
  }
  s->write_u32(n);
  s->write(edit_data, n);
}

void IMCC_Pdu_Edit_Update_Req::decode(MC_Byte_Stream* s) {
  edit_id = s->read_u32();
  begin_pos = s->read_u32();
  end_pos = s->read_u32();
  edit_data_length = s->read_u32();
  // The log has to come before the reset, or it would show 0 instead of the length received.
  if (!read_block(s, edit_data_length, &edit_data)) {
    MC_LOG(MC_LOG_ERROR) << "IMCC_Pdu_Edit_Update_Req edit_id=" << edit_id
                         << ", edit_data_length=" << edit_data_length << ", buffer_size=" << s->remaining();
    edit_data_length = 0;
  }
}

namespace {

// One signature for every class lets the table hold plain function pointers. The caller owns the
// object.
template <typename T>
MC_Pdu* make_body() {
  return new (std::nothrow) T();
}

MC_Pdu* make_key_cfm() {
  IMCC_Pdu_Reg_Register_Key_Cfm* body = new (std::nothrow) IMCC_Pdu_Reg_Register_Key_Cfm();
  if (body != nullptr) body->lead_word = true;
  return body;
}

MC_Pdu* make_obj_cfm() {
  IMCC_Pdu_Reg_Register_Obj_Cfm* body = new (std::nothrow) IMCC_Pdu_Reg_Register_Obj_Cfm();
  if (body != nullptr) body->lead_word = true;
  return body;
}

struct Body_Maker {
  uint8_t type;
  MC_Pdu* (*make)();
};

// Some types share a class, such as both edit updates and the request and indication of a key
// deletion. A type without a row gets no body.
const Body_Maker kBodyMakers[] = {
    {MC_PDU_CHAN_JOIN_REQ, &make_body<IMCC_Pdu_Channel_Join_Req>},
    {MC_PDU_CHAN_JOIN_CFM, &make_body<IMCC_Pdu_Channel_Join_Cfm>},
    {MC_PDU_CHAN_LEAVE_IND, &make_body<IMCC_Pdu_Channel_Leave_Ind>},
    {MC_PDU_REG_REGISTER_KEY_REQ, &make_body<IMCC_Pdu_Reg_Register_Key_Req>},
    {MC_PDU_REG_REGISTER_KEY_CFM, &make_key_cfm},
    {MC_PDU_REG_REGISTER_KEY_IND, &make_body<IMCC_Pdu_Reg_Register_Key_Ind>},
    {MC_PDU_REG_DELETE_KEY_REQ, &make_body<IMCC_Pdu_Reg_Delete_Key_Req>},
    {MC_PDU_REG_DELETE_KEY_IND, &make_body<IMCC_Pdu_Reg_Delete_Key_Req>},
    {MC_PDU_REG_REGISTER_OBJ_REQ, &make_body<IMCC_Pdu_Reg_Register_Obj_Req>},
    {MC_PDU_REG_REGISTER_OBJ_CFM, &make_obj_cfm},
    {MC_PDU_REG_REGISTER_OBJ_IND, &make_body<IMCC_Pdu_Reg_Register_Obj_Req>},
    {MC_PDU_REG_DELETE_OBJ_REQ, &make_body<IMCC_Pdu_Reg_Delete_Obj_Req>},
    {MC_PDU_REG_DELETE_OBJ_IND, &make_body<IMCC_Pdu_Reg_Delete_Obj_Req>},
    {MC_PDU_PARAMETER_UPDATE, &make_body<IMCC_Pdu_Parameter_Update_Req_New>},
    {MC_PDU_EDIT_UPDATE, &make_body<IMCC_Pdu_Edit_Update_Req>},
    {MC_PDU_KEEP_ALIVE_REQ, &make_body<IMCC_Pdu_Keep_Alive_Req>},
    {MC_PDU_EDIT_UPDATE_EX, &make_body<IMCC_Pdu_Edit_Update_Req>},
};

}  // namespace

// Null can mean an unlisted type or a failed allocation; the caller cannot tell which from the
// result.
MC_Pdu* mc_create_body(uint8_t packet_type) {
  for (const Body_Maker& maker : kBodyMakers) {
    if (maker.type == packet_type) return maker.make();
  }
  return nullptr;
}
