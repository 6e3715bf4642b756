// Checks the test relay's rules for participants that come and go
// (dataconf_relay.h), with bare participants, against a relay started with
// --participants 2 --silence-limit S:
//   - participant 1 registers a key and an object and publishes a value;
//   - participant 2 then falls silent: participant 1's barrier must
//     complete once the relay takes 2 as gone, though 2 never reached it;
//   - participant 3 says hello after the start: it must get the start at
//     once, and with its first frame the registry's history (the key, the
//     object, the value, in that order) before anything else;
//   - participant 2 comes back on its old socket: the same again;
//   - participant 4 says hello after the start and sends only keep-alives
//     (its link is up, it has nothing of the data conference to send): it
//     must get the history all the same, with nothing before it, though a
//     registry change and a message went round after its hello.
// Participant 1 keeps sending keep-alives whenever it waits, so only 2
// falls silent. The caller checks the relay's log and exit code.
//   dataconf_relay_join_probe RELAY_PORT
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dataconf/mcs/mc_byte_stream.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "tests/dataconf/relay_socket.h"
#include "tests/dataconf/relay_wire.h"

namespace {

using namespace relay_wire;
using Datagram = std::vector<uint8_t>;

constexpr uint8_t kChannel = 4;
constexpr uint32_t kFrameTypeAt = 1 + MC_UDP_HEADER_SIZE + 2;

// Kind 6, the frame header, then a PDU of `type` around `body`.
Datagram Frame(uint8_t type, const MC_Byte_Stream& body) {
  MC_Packet packet;
  packet.m_user_No = 1001;
  MC_Header_Args args;
  args.channel_id = kChannel;
  args.is_reliable = true;
  args.priority = 1;
  args.packet_type = type;
  args.data = body.data();
  args.data_length = static_cast<uint16_t>(body.cur_pos());
  set_header_data(&packet, args);
  // Sized once and filled: GCC 12 at -O3 took a growing insert behind the
  // header for a write past it (-Warray-bounds).
  Datagram d(1 + MC_UDP_HEADER_SIZE + packet.m_data_length);
  d[0] = kKindData;
  d[1] = MC_UDP_KIND_DATA;
  d[3] = static_cast<uint8_t>(packet.m_data_length >> 8);
  d[4] = static_cast<uint8_t>(packet.m_data_length);
  std::copy(packet.m_data, packet.m_data + packet.m_data_length, d.begin() + 1 + MC_UDP_HEADER_SIZE);
  return d;
}

// The PDU types of the kind-6 frames `socket` gets until `want` have come
// (or 20 s have passed); each of `alive` sends a keep-alive every 100 ms
// meanwhile.
using Alive = std::vector<const RelaySocket*>;

void KeepAlive(const Alive& alive, std::chrono::steady_clock::time_point* beat) {
  if (std::chrono::steady_clock::now() < *beat) return;
  for (const RelaySocket* s : alive) s->Control(kKindKeepAlive);
  *beat += std::chrono::milliseconds(100);
}

std::vector<uint8_t> Types(const RelaySocket& socket, size_t want, const Alive& alive) {
  std::vector<uint8_t> types;
  uint8_t buffer[4096];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto beat = std::chrono::steady_clock::now();
  while (types.size() < want && std::chrono::steady_clock::now() < end) {
    KeepAlive(alive, &beat);
    const size_t length = socket.Receive(buffer, sizeof(buffer));
    if (length > kFrameTypeAt && buffer[0] == kKindData) types.push_back(buffer[kFrameTypeAt]);
  }
  return types;
}

// Each of `asks` says its hello or done until its answer `kind` comes (a
// lost one is said again, as the participants do); each of `alive` sends
// its keep-alives meanwhile.
bool WaitFor(const std::vector<ControlAsk>& asks, uint8_t kind, const Alive& alive) {
  auto beat = std::chrono::steady_clock::now();
  return AskAll(asks, kind, 20000, [&] { KeepAlive(alive, &beat); });
}

int Fail(const char* what) {
  fprintf(stderr, "relay join probe: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: dataconf_relay_join_probe RELAY_PORT");
  const uint16_t port = static_cast<uint16_t>(atoi(argv[1]));
  RelaySocket one;
  RelaySocket two;
  RelaySocket three;
  if (!one.Open(port) || !two.Open(port) || !three.Open(port)) return Fail("no socket");
  const Alive both = {&one, &two};
  const Alive first = {&one};
  if (!WaitFor({{&one, HelloMessage(1)}, {&two, HelloMessage(2)}}, kKindStart, both)) {
    return Fail("no start");
  }

  IMCC_Pdu_Reg_Register_Key_Req key;
  snprintf(key.key_name, sizeof(key.key_name), "/SESS4");
  MC_Byte_Stream keyBody(0);
  key.encode(&keyBody);
  const Datagram registerKey = Frame(MC_PDU_REG_REGISTER_KEY_REQ, keyBody);
  one.Send(registerKey.data(), registerKey.size());
  if (Types(one, 2, both) != std::vector<uint8_t>{MC_PDU_REG_REGISTER_KEY_CFM, MC_PDU_REG_REGISTER_KEY_IND}) {
    return Fail("no key confirm and indication");
  }
  MC_Reg_Obj_Record record;
  snprintf(record.name, sizeof(record.name), "p1_0");
  record.owner = 1001;
  MC_Reg_Obj_Record* records[] = {&record};
  IMCC_Pdu_Reg_Register_Obj_Req objects;
  snprintf(objects.key_name, sizeof(objects.key_name), "/SESS4");
  objects.key_id = 1;
  objects.number_of_objects = 1;
  objects.objects = records;
  MC_Byte_Stream objectBody(0);
  objects.encode(&objectBody);
  objects.objects = nullptr;  // the records are the stack's
  objects.number_of_objects = 0;
  const Datagram registerObjects = Frame(MC_PDU_REG_REGISTER_OBJ_REQ, objectBody);
  one.Send(registerObjects.data(), registerObjects.size());
  if (Types(one, 2, both) != std::vector<uint8_t>{MC_PDU_REG_REGISTER_OBJ_CFM, MC_PDU_REG_REGISTER_OBJ_IND}) {
    return Fail("no object confirm and indication");
  }
  const uint8_t value[3] = {'v', 'a', 'l'};
  IMCC_Pdu_Parameter_Update_Req_New update;
  update.key_name = reinterpret_cast<const uint8_t*>("/SESS4");
  update.key_name_length = 6;
  update.key_id = 1;
  update.obj_num = 1;
  update.obj_name = reinterpret_cast<const uint8_t*>("p1_0");
  update.obj_name_length = 4;
  update.data = value;
  update.data_length = sizeof(value);
  MC_Byte_Stream updateBody(0);
  update.encode(&updateBody);
  const Datagram publish = Frame(MC_PDU_PARAMETER_UPDATE, updateBody);
  one.Send(publish.data(), publish.size());
  const std::vector<uint8_t> history = {MC_PDU_REG_REGISTER_KEY_IND, MC_PDU_REG_REGISTER_OBJ_IND,
                                        MC_PDU_PARAMETER_UPDATE};
  if (Types(two, 3, both) != history) return Fail("participant 2 missed the registry");

  // 2 falls silent; 1 reaches the barrier alone.
  if (!WaitFor({{&one, DoneMessage(1)}}, kKindFinish, first)) {
    return Fail("the barrier waited for the silent participant");
  }

  // A newcomer, then the silent one back: each gets the start, and with its
  // first frame the history before the frame's own echo.
  MC_Byte_Stream message(0);
  message.write("hi", 2);
  const Datagram data = Frame(kMessageType, message);
  const Alive withThree = {&one, &three};
  for (RelaySocket* late : {&three, &two}) {
    const Alive& alive = late == &three ? first : withThree;
    if (!WaitFor({{late, HelloMessage(late == &three ? 3 : 2)}}, kKindStart, alive)) {
      return Fail("no start after the start");
    }
    late->Send(data.data(), data.size());
    if (Types(*late, 3, alive) != history) return Fail("a late participant missed the registry's history");
  }
  // A viewer: hello, then only its media layer's keep-alives. What changes
  // the registry meanwhile comes after the history, in order; the message
  // sent before its link was up is not for it.
  RelaySocket four;
  if (!four.Open(port)) return Fail("no socket");
  const Alive withFour = {&one, &two, &three, &four};
  const Alive others = {&one, &two, &three};
  if (!WaitFor({{&four, HelloMessage(4)}}, kKindStart, others)) {
    return Fail("no start for the viewer");
  }
  one.Send(data.data(), data.size());
  one.Send(publish.data(), publish.size());
  std::vector<uint8_t> viewerHistory = history;
  viewerHistory.push_back(MC_PDU_PARAMETER_UPDATE);
  if (Types(four, viewerHistory.size(), withFour) != viewerHistory) {
    return Fail("a late participant that sent only keep-alives missed the registry's history");
  }
  for (const RelaySocket* leaving : withFour) {
    if (!leaving->Leave()) return Fail("no farewell");
  }
  printf("relay join probe: a silent participant released the barrier, late ones got the history\n");
  return 0;
}
