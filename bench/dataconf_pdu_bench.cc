// Core PDUs per PDU: writing and reading a user-data header, a 1,140-byte
// data PDU, a registry PDU of 16 objects and a newer-form parameter update.
// Each reports heap allocations per PDU after warm-up ("allocs"): writing
// into a warmed packet and reading a single PDU in place allocate nothing;
// decoding a registry PDU allocates its records, as it must.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "support/testing/alloc_counter.h"

namespace {

// Must run after the timed loop, because state.iterations() is the divisor. The scope has to be
// opened after the warm-up call, or the first growth of the packet's buffer would be counted as a
// cost of every PDU.
void Report(benchmark::State& state, const rtc_testing::AllocScope& scope, uint32_t bytes) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(scope.Count()) / static_cast<double>(state.iterations()));
  // The callers pass the length of one encoded PDU, so the rate covers header and payload
  // together.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void WriteUserData(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
  MC_Packet packet;
  MC_Header_Args args;
  args.channel_id = 65;
  args.priority = 2;
  args.is_reliable = true;
  args.packet_type = 5;
  args.data = data.data();
  args.data_length = static_cast<uint16_t>(data.size());
  set_header_data(&packet, args);  // warm-up: the packet keeps its buffer
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    set_header_data(&packet, args);
    benchmark::DoNotOptimize(packet.m_data);
  }
  Report(state, scope, packet.m_data_length);
}
BENCHMARK(WriteUserData)->Arg(16)->Arg(1140);

// The PDU is encoded once, before the scope opens, so only locating the body is timed and counted,
// not the writing.
void ReadUserData(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
  MC_Packet packet;
  MC_Header_Args args;
  args.channel_id = 65;
  args.packet_type = 5;
  args.data = data.data();
  args.data_length = static_cast<uint16_t>(data.size());
  set_header_data(&packet, args);
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    MC_Body_Location where;
    find_body(&packet, &where);
    benchmark::DoNotOptimize(where);
  }
  Report(state, scope, packet.m_data_length);
}
BENCHMARK(ReadUserData)->Arg(16)->Arg(1140);

// A registration body with 16 records that alternate between two shapes: even indexes have type 0
// and carry 32 bytes, odd indexes have type 7 and carry none. That makes 8 data blocks, 256 bytes
// of object data in all.
struct Registry16 {
  Registry16() {
    strcpy(body.key_name, "meeting.whiteboard.pages");
    body.key_id = 12;
    body.number_of_objects = 16;
    body.objects = new MC_Reg_Obj_Record*[16];
    for (int i = 0; i < 16; ++i) {
      MC_Reg_Obj_Record* r = new MC_Reg_Obj_Record();
      r->type = static_cast<uint8_t>(i % 2 ? 7 : 0);
      strcpy(r->name, "page-object");
      r->owner = 1000 + i;
      r->flags = 0x08;
      r->extra = i;
      // Type 7 records keep the data fields their constructor gave them. The trailing parentheses
      // on the array new zero the 32 bytes, so the encoder never reads uninitialised memory.
      if (r->type == 0) {
        r->data_length = 32;
        r->data = new uint8_t[32]();
      }
      body.objects[i] = r;
    }
  }
  IMCC_Pdu_Reg_Register_Obj_Req body;
};

void WriteRegistry16(benchmark::State& state) {
  Registry16 reg;
  MC_Packet packet;
  // Warm-up with exactly the arguments of the loop, so the buffer already has the size each timed
  // call needs.
  encode_core_reg_pdu(&packet, 0, 0, 0, false, 0, MC_SEG_WHOLE, MC_PDU_REG_REGISTER_OBJ_REQ, &reg.body);
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    encode_core_reg_pdu(&packet, 0, 0, 0, false, 0, MC_SEG_WHOLE, MC_PDU_REG_REGISTER_OBJ_REQ, &reg.body);
    benchmark::DoNotOptimize(packet.m_data);
  }
  Report(state, scope, packet.m_data_length);
}
BENCHMARK(WriteRegistry16);

void ReadRegistry16(benchmark::State& state) {
  Registry16 reg;
  MC_Packet packet;
  encode_core_reg_pdu(&packet, 0, 0, 0, false, 0, MC_SEG_WHOLE, MC_PDU_REG_REGISTER_OBJ_REQ, &reg.body);
  // Kept outside the loop, so from the second pass on decode runs on an object that has been
  // decoded into before, and the count includes whatever that reuse costs.
  IMCC_Pdu_Reg_Register_Obj_Req decoded;
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    MC_Body_Location where;
    find_body(&packet, &where);
    // Limited to the body that find_body located, and built anew each pass so that decoding starts
    // at the body's first byte again.
    MC_Byte_Stream in(packet.m_data + where.body_offset, 0, where.body_length);
    decoded.decode(&in);
    benchmark::DoNotOptimize(decoded.objects);
  }
  Report(state, scope, packet.m_data_length);
}
BENCHMARK(ReadRegistry16);

// Fills the body and encodes it once, which also warms the packet for the writer. The body only
// borrows its pointers: data must outlive every later encode of it, and the key is static because
// the body is used after this function returns.
void ParameterPdu(MC_Packet* packet, IMCC_Pdu_Parameter_Update_Req_New* body, const std::vector<uint8_t>& data) {
  static const char kKey[] = "meeting.whiteboard.pages";
  body->key_name = reinterpret_cast<const uint8_t*>(kKey);
  // Drops the terminating zero: the array holds 25 bytes, the key name 24.
  body->key_name_length = sizeof(kKey) - 1;
  body->key_id = 12;
  body->obj_num = 3;
  body->obj_type = 0;
  body->obj_name = reinterpret_cast<const uint8_t*>("page-object");
  // Has to match the literal above by hand; "page-object" is 11 characters without its terminator.
  body->obj_name_length = 11;
  body->data = data.data();
  body->data_length = static_cast<uint32_t>(data.size());
  encode_core_reg_pdu(packet, 0, 0, 0, false, 0, MC_SEG_WHOLE, MC_PDU_PARAMETER_UPDATE, body);
}

// ParameterPdu has already encoded this body into the packet, so no separate warm-up call is
// needed before the scope.
void WriteParameterUpdate(benchmark::State& state) {
  std::vector<uint8_t> data(512, 0x33);
  MC_Packet packet;
  IMCC_Pdu_Parameter_Update_Req_New body;
  ParameterPdu(&packet, &body, data);
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    encode_core_reg_pdu(&packet, 0, 0, 0, false, 0, MC_SEG_WHOLE, MC_PDU_PARAMETER_UPDATE, &body);
    benchmark::DoNotOptimize(packet.m_data);
  }
  Report(state, scope, packet.m_data_length);
}
BENCHMARK(WriteParameterUpdate);

void ReadParameterUpdate(benchmark::State& state) {
  std::vector<uint8_t> data(512, 0x33);
  MC_Packet packet;
  IMCC_Pdu_Parameter_Update_Req_New body;
  ParameterPdu(&packet, &body, data);
  // Separate from the body that was encoded, so the values read come from the packet and not from
  // the writer's fields.
  IMCC_Pdu_Parameter_Update_Req_New decoded;
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    MC_Body_Location where;
    find_body(&packet, &where);
    MC_Byte_Stream in(packet.m_data + where.body_offset, 0, where.body_length);
    decoded.decode(&in);
    benchmark::DoNotOptimize(decoded.data);
  }
  Report(state, scope, packet.m_data_length);
}
BENCHMARK(ReadParameterUpdate);

}  // namespace
