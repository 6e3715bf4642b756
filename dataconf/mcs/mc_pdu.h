// Core PDU bodies: the base every body class derives from, and the body of
// every PDU type. Integers are big-endian; text fields are a 16-bit length
// and the bytes; decoded data blocks point into the received buffer (which
// must outlive the body) except the data of registry object records, which
// the record owns.
#ifndef DATACONF_MCS_MC_PDU_H
#define DATACONF_MCS_MC_PDU_H

#include <cstdint>

#include "dataconf/mcs/mc_byte_stream.h"

// packet_type values.
enum MC_Pdu_Type : uint8_t {
  MC_PDU_CHAN_JOIN_REQ = 136,
  MC_PDU_CHAN_JOIN_CFM = 137,
  MC_PDU_CHAN_LEAVE_IND = 138,
  MC_PDU_REG_REGISTER_KEY_REQ = 161,
  MC_PDU_REG_REGISTER_KEY_CFM = 162,
  MC_PDU_REG_REGISTER_KEY_IND = 163,
  MC_PDU_REG_DELETE_KEY_REQ = 166,
  MC_PDU_REG_DELETE_KEY_IND = 167,
  MC_PDU_REG_REGISTER_OBJ_REQ = 168,
  MC_PDU_REG_REGISTER_OBJ_CFM = 169,
  MC_PDU_REG_REGISTER_OBJ_IND = 170,
  MC_PDU_REG_DELETE_OBJ_REQ = 173,
  MC_PDU_REG_DELETE_OBJ_IND = 174,
  MC_PDU_PARAMETER_UPDATE = 200,
  MC_PDU_EDIT_UPDATE = 203,
  MC_PDU_KEEP_ALIVE_REQ = 222,
  MC_PDU_EDIT_UPDATE_EX = 223,
};

constexpr uint32_t MC_KEY_NAME_CAPACITY = 512;
constexpr uint32_t MC_OBJ_NAME_CAPACITY = 32;
constexpr uint32_t MC_OBJ_TEXT_CAPACITY = 128;
constexpr uint32_t MC_KEEP_ALIVE_MAX = 256;
constexpr uint32_t MC_EDIT_DATA_MAX = 134217728;
// The fewest bytes a registry object record takes on the wire.
constexpr uint32_t MC_REG_OBJECT_MIN_BYTES = 10;
constexpr uint8_t MC_REG_OBJECT_FLAG_EXTRA = 0x08;
constexpr uint8_t MC_PARAMETER_TYPE_LONG_DATA = 12;

class MC_Pdu {
 public:
  virtual ~MC_Pdu() = default;
  virtual void encode(MC_Byte_Stream* stream) const = 0;
  virtual void decode(MC_Byte_Stream* stream) = 0;
  // An upper bound of the encoded length, used to size buffers.
  virtual uint32_t get_length() const = 0;
  // The leading fields a later segment repeats (only the parameter update
  // has them).
  virtual void encode_header_data(MC_Byte_Stream*) const {}
};

class IMCC_Pdu_Channel_Join_Req : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override { s->write_u8(channel_id); }
  void decode(MC_Byte_Stream* s) override { channel_id = s->read_u8(); }
  uint32_t get_length() const override { return 32; }
  uint8_t channel_id = 0;  // 0 = any
};

class IMCC_Pdu_Channel_Join_Cfm : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override { return 32; }
  uint8_t result = 0;
  uint8_t requested_channel_id = 0;
  uint8_t assigned_channel_id = 0;
};

class IMCC_Pdu_Channel_Leave_Ind : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override { s->write_u8(channel_id); }
  void decode(MC_Byte_Stream* s) override { channel_id = s->read_u8(); }
  uint32_t get_length() const override { return 32; }
  uint8_t channel_id = 0;
};

class IMCC_Pdu_Keep_Alive_Req : public MC_Pdu {
 public:
  // The payload has no length field: it is every byte left (at most 256).
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override { return payload_length; }
  uint8_t payload[MC_KEEP_ALIVE_MAX] = {};
  uint32_t payload_length = 0;
};

// A registry object record: the common fields, then the fields of its type.
// Types 0 and 11 own their data block.
struct MC_Reg_Obj_Record {
  MC_Reg_Obj_Record() = default;
  ~MC_Reg_Obj_Record() { delete[] data; }
  MC_Reg_Obj_Record(const MC_Reg_Obj_Record&) = delete;
  MC_Reg_Obj_Record& operator=(const MC_Reg_Obj_Record&) = delete;
  uint32_t get_length() const;

  uint8_t type = 0;  // 0 parameter, 7 edit
  char name[MC_OBJ_NAME_CAPACITY] = {};
  uint32_t owner = 0;
  uint32_t obj_id = 0;  // 0 until the server assigns one
  uint8_t flags = 0;    // bits 0-1 permission; 0x08 the extra value follows
  uint32_t extra = 0;
  uint32_t data_length = 0;  // types 0 and 11
  uint8_t* data = nullptr;
  uint8_t text_kind = 0;  // type 1: a byte, a value (only when the byte is 1), a text
  uint32_t text_value = 0;
  char text[MC_OBJ_TEXT_CAPACITY] = {};
  uint16_t value16 = 0;  // types 3, 5, 6, 9
  uint32_t value32 = 0;  // type 5
  uint8_t byte_a = 0;    // type 10
  uint8_t byte_b = 0;
};

// One record read from the stream; null when it cannot be allocated.
MC_Reg_Obj_Record* decode_reg_object(MC_Byte_Stream* stream);
void encode_reg_object(const MC_Reg_Obj_Record* record, MC_Byte_Stream* stream);

class IMCC_Pdu_Reg_Register_Key_Req : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override;
  char key_name[MC_KEY_NAME_CAPACITY] = {};
  uint8_t permission = 0;
  uint8_t monitor_channel = 0;
  uint32_t owner_node_id = 0;
};

class IMCC_Pdu_Reg_Register_Key_Ind : public IMCC_Pdu_Reg_Register_Key_Req {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override { return IMCC_Pdu_Reg_Register_Key_Req::get_length() + 8; }
  uint16_t key_id = 0;
};

class IMCC_Pdu_Reg_Register_Key_Cfm : public IMCC_Pdu_Reg_Register_Key_Ind {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override { return IMCC_Pdu_Reg_Register_Key_Ind::get_length() + 4; }
  uint8_t result = 0;
  // As received from the server: a 32-bit word precedes the fields.
  bool lead_word = false;
};

class IMCC_Pdu_Reg_Retrieve_Key_Req : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override { s->write_string(key_name); }
  void decode(MC_Byte_Stream* s) override { s->read_string(key_name, MC_KEY_NAME_CAPACITY); }
  uint32_t get_length() const override;
  char key_name[MC_KEY_NAME_CAPACITY] = {};
};

class IMCC_Pdu_Reg_Delete_Key_Req : public IMCC_Pdu_Reg_Retrieve_Key_Req {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override { return IMCC_Pdu_Reg_Retrieve_Key_Req::get_length() + 6; }
  uint16_t key_id = 0;
};

class IMCC_Pdu_Reg_Register_Obj_Req : public MC_Pdu {
 public:
  ~IMCC_Pdu_Reg_Register_Obj_Req() override { free_objects(); }
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override;
  // Frees the records and the table.
  void free_objects();

  char key_name[MC_KEY_NAME_CAPACITY] = {};
  uint16_t key_id = 0;
  uint16_t number_of_objects = 0;
  MC_Reg_Obj_Record** objects = nullptr;  // new[] of number_of_objects
};

class IMCC_Pdu_Reg_Register_Obj_Cfm : public IMCC_Pdu_Reg_Register_Obj_Req {
 public:
  ~IMCC_Pdu_Reg_Register_Obj_Cfm() override { delete[] results; }
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override {
    return IMCC_Pdu_Reg_Register_Obj_Req::get_length() + number_of_objects;
  }
  uint8_t* results = nullptr;  // new[] of number_of_objects, or null (all 0)
  bool lead_word = false;      // as received from the server
};

class IMCC_Pdu_Reg_Retrieve_Obj_Req : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override;
  char key_name[MC_KEY_NAME_CAPACITY] = {};
  uint16_t key_id = 0;
  char obj_name[MC_OBJ_NAME_CAPACITY] = {};
};

class IMCC_Pdu_Reg_Delete_Obj_Req : public IMCC_Pdu_Reg_Retrieve_Obj_Req {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override { return IMCC_Pdu_Reg_Retrieve_Obj_Req::get_length() + 8; }
  uint32_t obj_id = 0;
};

// The newer parameter update. Names and data point into the buffer the body
// was decoded from (or the caller's bytes when encoding).
class IMCC_Pdu_Parameter_Update_Req_New : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override;
  void encode_header_data(MC_Byte_Stream* s) const override;
  const uint8_t* key_name = nullptr;
  uint16_t key_name_length = 0;
  uint16_t key_id = 0;
  uint16_t obj_num = 0;
  uint8_t obj_type = 0;  // 12: a 32-bit data length
  const uint8_t* obj_name = nullptr;
  uint16_t obj_name_length = 0;
  const uint8_t* data = nullptr;
  uint32_t data_length = 0;
};

class IMCC_Pdu_Parameter_Update_Req : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override { return data_length + 8u; }
  uint32_t parameter_id = 0;
  const uint8_t* data = nullptr;
  uint16_t data_length = 0;
};

class IMCC_Pdu_Edit_Update_Req : public MC_Pdu {
 public:
  void encode(MC_Byte_Stream* s) const override;
  void decode(MC_Byte_Stream* s) override;
  uint32_t get_length() const override { return edit_data_length + 16u; }
  uint32_t edit_id = 0;
  uint32_t begin_pos = 0;
  uint32_t end_pos = 0;
  uint32_t edit_data_length = 0;
  const uint8_t* edit_data = nullptr;
};

// A new body of the class `packet_type` carries (received form: the two
// confirms expect their leading word); null for user data and unknown types.
MC_Pdu* mc_create_body(uint8_t packet_type);

#endif  // DATACONF_MCS_MC_PDU_H
