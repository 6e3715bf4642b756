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

#endif  // DATACONF_MCS_MC_PDU_H
