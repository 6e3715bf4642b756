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

void IMCC_Pdu_Channel_Join_Cfm::decode(MC_Byte_Stream* s) {
  result = s->read_u8();
  requested_channel_id = s->read_u8();
  assigned_channel_id = s->read_u8();
}

void IMCC_Pdu_Keep_Alive_Req::encode(MC_Byte_Stream* s) const {
  s->write(payload, payload_length <= MC_KEEP_ALIVE_MAX ? payload_length : MC_KEEP_ALIVE_MAX);
}

void IMCC_Pdu_Keep_Alive_Req::decode(MC_Byte_Stream* s) {
  uint32_t length = s->remaining();
  if (length > MC_KEEP_ALIVE_MAX) length = MC_KEEP_ALIVE_MAX;
  payload_length = s->read(payload, length) ? length : 0;
}
