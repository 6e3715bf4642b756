// A received core PDU of arbitrary bytes: finding the body, decoding it as
// its own type and as every body class, joining it as a segment chain, and
// writing each decoded body again. Nothing may be read outside the bytes
// (the copy is exactly the input's size, so the sanitizer sees any overrun)
// and nothing is leaked.
#include <cstddef>
#include <cstdint>

#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_result.h"

namespace {

const uint8_t kAllTypes[] = {136, 137, 138, 161, 162, 163, 166, 167, 168,
                             169, 170, 173, 174, 200, 203, 222, 223};

void decode_as(uint8_t type, uint8_t* body, uint32_t length) {
  MC_Pdu* pdu = mc_create_body(type);
  if (pdu == nullptr) return;
  MC_Byte_Stream in(body, 0, length);
  pdu->decode(&in);
  MC_Byte_Stream out(0);
  pdu->encode(&out);
  (void)pdu->get_length();
  delete pdu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  MC_Packet packet;
  if (!packet.assign(data, static_cast<uint32_t>(size))) return 0;
  (void)get_user_data_offset(&packet);
  MC_Body_Location where;
  if (find_body(&packet, &where) == MC_RESULT_OK) {
    decode_as(packet.m_data[2], packet.m_data + where.body_offset, where.body_length);
    MC_Packet* chain[3] = {&packet, &packet, &packet};
    uint8_t* joined = nullptr;
    uint32_t joined_length = 0;
    if (join_segment_bodies(chain, 3, &joined, &joined_length) == MC_RESULT_OK) delete[] joined;
  }
  // The whole input as the body of every class, then as a record list.
  for (uint8_t type : kAllTypes) decode_as(type, packet.m_data, packet.m_data_length);
  MC_Byte_Stream records(packet.m_data, 0, packet.m_data_length);
  while (records.remaining() >= MC_REG_OBJECT_MIN_BYTES) {
    const uint32_t before = records.cur_pos();
    MC_Reg_Obj_Record* record = decode_reg_object(&records);
    if (record == nullptr) break;
    MC_Byte_Stream out(0);
    encode_reg_object(record, &out);
    delete record;
    if (records.cur_pos() == before) break;
  }
  return 0;
}
