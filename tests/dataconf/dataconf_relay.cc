// The test relay (rules in dataconf_relay.h). Its command line, kept stable
// because other programs start the relay:
//
//   dataconf_relay --participants N --pcap FILE [--seconds LIMIT]
//                  [--aux-dump FILE] [--silence-limit SECONDS]
//                  [--corrupt FROM-TO | --corrupt-frames FROM-TO] [--seed N]
//
//   --participants N   hellos (kind 0xF1, byte 1 the participant's number)
//                      awaited before everyone gets the start (0xF2); a
//                      hello after that is admitted at once (a late or
//                      returning participant, who then gets the registry's
//                      history once its link is up)
//   --pcap FILE        every datagram received, written when the relay ends
//   --seconds LIMIT    the relay ends after this long at the latest (120)
//   --aux-dump FILE    every screen-share RTP packet (kind 4) received
//   --silence-limit S  a participant silent this long is taken as gone (a
//                      killed process): off by default
//   --corrupt FROM-TO, --corrupt-frames FROM-TO, --seed N
//                      damaged kind-6 frames inside the window (seconds
//                      since the start, or numbers of the frames sent)
//
// The first line on stdout is the UDP port on 127.0.0.1. The relay ends
// when every participant not taken as gone has said bye (0xF5), exit code
// 0, or at the time limit, exit code 1 (2: a command line it cannot read).
#include "tests/dataconf/dataconf_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_byte_stream.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "examples/loopback_call/pcap_writer.h"
#include "tests/dataconf/dataconf_relay_corrupt.h"
#include "tests/dataconf/relay_wire.h"

extern char** environ;

namespace {

using namespace relay_wire;

// The pcap's destination ports of the screen share's RTP and RTCP.
constexpr uint32_t kLoopbackIp = 0x7F000001;
constexpr uint16_t kPcapAuxRtpPort = 5004;
constexpr uint16_t kPcapAuxRtcpPort = 5005;

using Clock = std::chrono::steady_clock;

struct Participant {
  sockaddr_in addr = {};
  int number = 0;
  // Its barriers (relay_wire.h): the highest it said done to, the highest
  // it was sent the finish of. Waiting at one while done_round is ahead.
  int done_round = 0;
  int finished_round = 0;
  bool bye = false;
  uint32_t sequence = 0;  // frames the relay sent it
  relay_corrupt::Corrupter::Rotation damage;  // the damage it meets next
  Clock::time_point heard;  // its last datagram
  bool gone = false;        // silent too long, or replaced by a newer hello of its number
  bool late = false;        // admitted after the start: owed the registry's history
  bool linked = false;      // a late one whose media link is up: its history is due at replay_at
  Clock::time_point replay_at;
};

// How long after a late participant's first media packet (its empty and
// keep-alive packets toward the server, which its media layer sends once
// its streams are open) the server sends it the registry's history. The
// participant's data conference links its session to the network on its
// own engine thread, which may idle for tens of milliseconds after the
// streams opened; data arriving before that link is dropped there.
constexpr double kLinkSettleSeconds = 0.5;

struct KeyState {
  uint16_t id;
  uint16_t next_index;
  std::map<std::string, uint16_t> objects;
};

// The test switch RTC_RELAY_DROP_FIRST_CONTROL=1 (environment): the relay
// acts as if the network lost the first control datagram of each kind
// that each participant sends it and the first of each kind it sends each
// participant (dataconf_relay.h), so every run shows its participants
// carry their control exchanges over a lost datagram.
class ControlLoss {
 public:
  explicit ControlLoss(bool on) : on_(on) {}
  // True when this one is to be lost: the first of its kind between the
  // relay and the participant on `port` in that direction.
  bool Lose(uint16_t port, uint8_t kind, bool toward_relay) {
    if (!on_ || !IsControlKind(kind)) return false;
    const uint32_t key = (static_cast<uint32_t>(port) << 9) | (toward_relay ? 0x100u : 0u) | kind;
    if (!seen_.insert(key).second) return false;
    ++(toward_relay ? lost_received_ : lost_sent_);
    return true;
  }
  bool on() const { return on_; }
  uint32_t lost_received() const { return lost_received_; }
  uint32_t lost_sent() const { return lost_sent_; }

 private:
  bool on_;
  std::set<uint32_t> seen_;
  uint32_t lost_received_ = 0;
  uint32_t lost_sent_ = 0;
};

// After the last bye the relay stays until it has heard nothing for this
// long (at most kLingerMaxSeconds): a participant whose farewell was lost
// says bye again and must hear the answer.
constexpr double kLingerQuietSeconds = 0.3;
constexpr double kLingerMaxSeconds = 3;

// When the relay damages kind-6 traffic: seconds since its start, or the
// numbers (from 1) of the genuine frames it sends, both ends included.
struct CorruptWindow {
  bool on = false;
  bool by_frames = false;
  double from = 0;
  double to = 0;
};

class Relay {
 public:
  Relay(int expected, const std::string& pcap, const std::string& aux_dump,
        const CorruptWindow& corrupt, uint32_t seed, double silence_limit, bool lose_first_control)
      : expected_(expected),
        pcap_(pcap),
        aux_dump_path_(aux_dump),
        corrupt_(corrupt),
        corrupter_(seed),
        silence_limit_(silence_limit),
        loss_(lose_first_control) {}
  bool Open();
  int Run(int seconds);

 private:
  void Handle(const sockaddr_in& from, const uint8_t* data, size_t length);
  void HandleControl(const sockaddr_in& from, const uint8_t* data, size_t length);
  void HandlePdu(Participant* from, const uint8_t* pdu, uint32_t length);
  void HandleAux(Participant* from, const uint8_t* data, size_t length);
  void Forward(Participant& to, const uint8_t* data, size_t length);
  void SendControl(Participant& to, uint8_t kind);
  void SendControl(const sockaddr_in& to, const uint8_t* data, size_t length);
  void HandleDone(Participant& p, const uint8_t* data, size_t length);
  void SendPdu(Participant& to, const uint8_t* pdu, uint32_t length);
  static bool MakePdu(uint8_t type, uint8_t channel, const MC_Byte_Stream& body, MC_Packet* packet);
  void SendBody(Participant& to, uint8_t type, uint8_t channel, const MC_Byte_Stream& body);
  // To every participant present, and into the registry's history.
  void Announce(uint8_t type, uint8_t channel, const MC_Byte_Stream& body);
  void Admit(const sockaddr_in& from, int number);
  void Replay(Participant& to);
  void NoteLinkUp(Participant& p);
  void ReplayDue();
  void SweepSilent();
  void FinishBarrierIfDone();
  void RegisterKey(Participant* from, uint8_t channel, const uint8_t* body, uint32_t length);
  void RegisterObjects(Participant* from, uint8_t channel, const uint8_t* body, uint32_t length);
  void Corrupt(Participant& to, const uint8_t* pdu, uint32_t length);
  void Dump(uint16_t src_port, uint16_t dst_port, const uint8_t* data, size_t length);
  bool WritePcap();
  Participant* Find(const sockaddr_in& from);
  bool AllDone() const;
  bool AllBye() const;

  int expected_;
  std::string pcap_;
  std::string aux_dump_path_;
  loopback::PcapWriter pcap_writer_;
  bool pcap_failed_ = false;
  FILE* aux_dump_ = nullptr;
  Participant* sharer_ = nullptr;
  uint32_t aux_rtp_ = 0;
  uint32_t aux_rtcp_ = 0;
  int fd_ = -1;
  uint16_t port_ = 0;
  // Never shrinks, and a deque keeps pointers into it valid as it grows.
  std::deque<Participant> participants_;
  std::map<std::string, KeyState> keys_;
  bool started_ = false;
  uint32_t keep_alives_ = 0;
  uint32_t malformed_ = 0;
  uint32_t unknown_ = 0;  // screen-share and keep-alive packets from before their sender's hello
  CorruptWindow corrupt_;
  relay_corrupt::Corrupter corrupter_;
  std::chrono::steady_clock::time_point start_time_ = std::chrono::steady_clock::now();
  uint32_t frames_sent_ = 0;  // genuine kind-6 frames
  // When the first and the last damaged frame went out (microseconds of
  // the monotonic clock, which the endpoints' records on this host share).
  int64_t first_damage_us_ = -1;
  int64_t last_damage_us_ = -1;
  double silence_limit_ = 0;  // seconds; 0: nobody is ever taken as gone
  // Every PDU that changed the registry, as sent, in order: what a late
  // participant is sent before anything else of the registry.
  std::vector<std::vector<uint8_t>> history_;
  ControlLoss loss_;
};

bool Relay::Open() {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return false;
  int size = 4 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
  socklen_t len = sizeof(addr);
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  port_ = ntohs(addr.sin_port);
  if (!pcap_writer_.Open(pcap_)) return false;
  if (!aux_dump_path_.empty()) {
    aux_dump_ = fopen(aux_dump_path_.c_str(), "wb");
    if (aux_dump_ == nullptr) return false;
  }
  return true;
}

Participant* Relay::Find(const sockaddr_in& from) {
  for (Participant& p : participants_) {
    if (p.addr.sin_port == from.sin_port) return &p;
  }
  return nullptr;
}

// A participant taken as gone no longer holds up a barrier or the end.
bool Relay::AllDone() const {
  for (const Participant& p : participants_) {
    if (p.done_round <= p.finished_round && !p.gone) return false;
  }
  return started_;
}

bool Relay::AllBye() const {
  for (const Participant& p : participants_) {
    if (!p.bye && !p.gone) return false;
  }
  return started_;
}

void Relay::FinishBarrierIfDone() {
  if (!AllDone()) return;
  // A barrier: each is sent the finish of the round it waits at, and the
  // next round starts with nobody waiting.
  for (Participant& each : participants_) {
    if (each.gone) continue;
    each.finished_round = each.done_round;
    const uint8_t finish[2] = {kKindFinish, static_cast<uint8_t>(each.finished_round)};
    SendControl(each.addr, finish, sizeof(finish));
  }
}

// A done of a barrier already passed is a repeat whose finish was lost:
// it gets that finish again, and holds up nothing. A done without its
// round (a participant of the one-byte kind) is the next round.
void Relay::HandleDone(Participant& p, const uint8_t* data, size_t length) {
  const int round = length >= 2 ? data[1] : p.finished_round + 1;
  if (round <= p.finished_round) {
    const uint8_t finish[2] = {kKindFinish, static_cast<uint8_t>(round)};
    SendControl(p.addr, finish, sizeof(finish));
    return;
  }
  if (round > p.done_round) p.done_round = round;
  FinishBarrierIfDone();
}

// A participant that sent nothing for the silence limit (killed, or its
// network gone) is taken as gone: nothing more is sent to it, and the
// others' barriers and the end no longer wait for it.
void Relay::SweepSilent() {
  if (silence_limit_ <= 0) return;
  const Clock::time_point now = Clock::now();
  bool changed = false;
  for (Participant& p : participants_) {
    if (p.gone || p.bye || std::chrono::duration<double>(now - p.heard).count() < silence_limit_) continue;
    p.gone = true;
    changed = true;
    if (sharer_ == &p) sharer_ = nullptr;
    fprintf(stderr, "relay: participant %d silent for %.1f s, taken as gone\n", p.number, silence_limit_);
  }
  if (changed && started_) FinishBarrierIfDone();
}

void Relay::SendControl(Participant& to, uint8_t kind) { SendControl(to.addr, &kind, 1); }

void Relay::SendControl(const sockaddr_in& to, const uint8_t* data, size_t length) {
  if (loss_.Lose(ntohs(to.sin_port), data[0], false)) return;
  sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void Relay::SendPdu(Participant& to, const uint8_t* pdu, uint32_t length) {
  if (to.gone) return;
  std::vector<uint8_t> datagram(1 + MC_UDP_HEADER_SIZE + length);
  datagram[0] = kKindData;
  uint8_t* frame = datagram.data() + 1;
  frame[0] = MC_UDP_KIND_DATA;
  frame[2] = static_cast<uint8_t>(length >> 8);
  frame[3] = static_cast<uint8_t>(length);
  const uint32_t sequence = ++to.sequence;
  for (int i = 0; i < 4; ++i) frame[8 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
  memcpy(frame + MC_UDP_HEADER_SIZE, pdu, length);
  sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to.addr), sizeof(to.addr));
  ++frames_sent_;
  if (corrupt_.on) Corrupt(to, pdu, length);
}

// Behind the genuine frame, inside the window: one damaged frame, modelled
// on it, to the same participant.
void Relay::Corrupt(Participant& to, const uint8_t* pdu, uint32_t length) {
  const double at = corrupt_.by_frames
                        ? static_cast<double>(frames_sent_)
                        : std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time_).count();
  if (at < corrupt_.from || at > corrupt_.to) return;
  for (const std::vector<uint8_t>& d : corrupter_.Next(pdu, length, &to.sequence, &to.damage)) Forward(to, d.data(), d.size());
  const int64_t now_us =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  if (first_damage_us_ < 0) first_damage_us_ = now_us;
  last_damage_us_ = now_us;
}

// The relay's own PDUs go as reliable key packets of priority 1.
bool Relay::MakePdu(uint8_t type, uint8_t channel, const MC_Byte_Stream& body, MC_Packet* packet) {
  MC_Header_Args args;
  args.channel_id = channel;
  args.is_reliable = true;
  args.is_key_packet = true;
  args.priority = 1;
  args.packet_type = type;
  args.data = body.data();
  args.data_length = static_cast<uint16_t>(body.cur_pos());
  return set_header_data(packet, args) == 0 && packet->m_data != nullptr;
}

void Relay::Announce(uint8_t type, uint8_t channel, const MC_Byte_Stream& body) {
  MC_Packet packet;
  if (!MakePdu(type, channel, body, &packet)) return;
  history_.emplace_back(packet.m_data, packet.m_data + packet.m_data_length);
  // A late participant gets this with its history, in order.
  for (Participant& p : participants_) {
    if (!p.late) SendPdu(p, packet.m_data, packet.m_data_length);
  }
}

// The registry as it stands, in the order it came about.
void Relay::Replay(Participant& to) {
  to.late = false;
  to.linked = false;
  for (const std::vector<uint8_t>& pdu : history_) SendPdu(to, pdu.data(), static_cast<uint32_t>(pdu.size()));
  fprintf(stderr, "relay: participant %d sent the registry's %zu PDUs\n", to.number, history_.size());
}

// A late participant's first media packet: its link is up, its history
// follows after the settle time (or at once with its first kind-6 frame).
void Relay::NoteLinkUp(Participant& p) {
  if (!p.late || p.linked) return;
  p.linked = true;
  const std::chrono::duration<double> settle(kLinkSettleSeconds);
  p.replay_at = Clock::now() + std::chrono::duration_cast<Clock::duration>(settle);
}

void Relay::ReplayDue() {
  const Clock::time_point now = Clock::now();
  for (Participant& p : participants_) {
    if (p.late && p.linked && !p.gone && now >= p.replay_at) Replay(p);
  }
}

void Relay::SendBody(Participant& to, uint8_t type, uint8_t channel, const MC_Byte_Stream& body) {
  MC_Packet packet;
  if (!MakePdu(type, channel, body, &packet)) return;
  SendPdu(to, packet.m_data, packet.m_data_length);
}

void Relay::RegisterKey(Participant* from, uint8_t channel, const uint8_t* body, uint32_t length) {
  IMCC_Pdu_Reg_Register_Key_Req req;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  req.decode(&in);
  KeyState& key = keys_[req.key_name];
  if (key.id == 0) key.id = static_cast<uint16_t>(keys_.size());
  IMCC_Pdu_Reg_Register_Key_Cfm cfm;
  memcpy(cfm.key_name, req.key_name, sizeof(cfm.key_name));
  cfm.permission = req.permission;
  cfm.monitor_channel = req.monitor_channel;
  cfm.owner_node_id = req.owner_node_id;
  cfm.key_id = key.id;
  cfm.result = 0;
  MC_Byte_Stream answer(0);
  answer.write_u32(0);  // the leading word a server's confirm carries
  cfm.encode(&answer);
  SendBody(*from, MC_PDU_REG_REGISTER_KEY_CFM, channel, answer);
  MC_Byte_Stream ind(0);
  cfm.IMCC_Pdu_Reg_Register_Key_Ind::encode(&ind);
  Announce(MC_PDU_REG_REGISTER_KEY_IND, channel, ind);
}

void Relay::RegisterObjects(Participant* from, uint8_t channel, const uint8_t* body, uint32_t length) {
  IMCC_Pdu_Reg_Register_Obj_Cfm cfm;
  MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
  cfm.IMCC_Pdu_Reg_Register_Obj_Req::decode(&in);
  KeyState& key = keys_[cfm.key_name];
  if (key.id == 0) key.id = static_cast<uint16_t>(keys_.size());
  for (uint32_t i = 0; cfm.objects != nullptr && i < cfm.number_of_objects; ++i) {
    MC_Reg_Obj_Record* object = cfm.objects[i];
    if (object == nullptr) continue;
    uint16_t& index = key.objects[object->name];
    if (index == 0) index = ++key.next_index;
    object->obj_id = index;
  }
  MC_Byte_Stream answer(0);
  answer.write_u32(0);
  cfm.encode(&answer);
  SendBody(*from, MC_PDU_REG_REGISTER_OBJ_CFM, channel, answer);
  MC_Byte_Stream ind(0);
  cfm.IMCC_Pdu_Reg_Register_Obj_Req::encode(&ind);
  Announce(MC_PDU_REG_REGISTER_OBJ_IND, channel, ind);
}

void Relay::HandlePdu(Participant* from, const uint8_t* pdu, uint32_t length) {
  MC_Packet packet;
  MC_Body_Location where;
  if (!packet.assign(pdu, length) || length < MC_PDU_BASE_HEADER || find_body(&packet, &where) != 0) {
    ++malformed_;
    return;
  }
  const uint8_t type = pdu[2];
  const uint8_t channel = pdu[3];
  const bool uniform = (pdu[0] & 0x08) != 0;
  const uint8_t* body = packet.m_data + where.body_offset;
  switch (type) {
    case MC_PDU_REG_REGISTER_KEY_REQ:
      RegisterKey(from, channel, body, where.body_length);
      return;
    case MC_PDU_REG_REGISTER_OBJ_REQ:
      RegisterObjects(from, channel, body, where.body_length);
      return;
    case MC_PDU_REG_DELETE_KEY_REQ:
    case MC_PDU_REG_DELETE_OBJ_REQ: {
      MC_Byte_Stream copy(0);
      copy.write(body, where.body_length);
      const uint8_t answer = type == MC_PDU_REG_DELETE_KEY_REQ ? MC_PDU_REG_DELETE_KEY_IND : MC_PDU_REG_DELETE_OBJ_IND;
      Announce(answer, channel, copy);
      return;
    }
    case MC_PDU_KEEP_ALIVE_REQ:
      ++keep_alives_;
      return;
    default:
      break;
  }
  const bool update = type == MC_PDU_PARAMETER_UPDATE || type == MC_PDU_EDIT_UPDATE || type == MC_PDU_EDIT_UPDATE_EX;
  if (type < 128 || update) {
    if (update) history_.emplace_back(pdu, pdu + length);
    // Nothing reaches a late participant ahead of its history: the updates
    // come with it, user data sent meanwhile is not for it.
    for (Participant& p : participants_) {
      if ((&p != from || uniform) && !p.late) SendPdu(p, pdu, length);
    }
    return;
  }
  ++malformed_;
}

void Relay::Forward(Participant& to, const uint8_t* data, size_t length) {
  if (to.gone) return;
  sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&to.addr), sizeof(to.addr));
}

void Relay::HandleAux(Participant* from, const uint8_t* data, size_t length) {
  // The media layer's empty packets toward the server (an RTP or RTCP
  // header whose version is not 2) keep its binding open and go nowhere.
  const bool emptyPacket = length > 1 && (data[1] >> 6) != 2;
  if (data[0] == kKindKeepAlive || length == 1 || emptyPacket) {
    ++keep_alives_;
    return;
  }
  if (data[0] == kKindAuxRtp) {
    ++aux_rtp_;
    sharer_ = from;
    if (aux_dump_ != nullptr) {
      const uint32_t size = static_cast<uint32_t>(length - 1);
      const uint8_t prefix[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
      fwrite(prefix, 1, sizeof(prefix), aux_dump_);
      fwrite(data + 1, 1, size, aux_dump_);
    }
  } else {
    ++aux_rtcp_;
    if (sharer_ != nullptr && from != sharer_) {
      Forward(*sharer_, data, length);
      return;
    }
  }
  for (Participant& p : participants_) {
    if (&p != from) Forward(p, data, length);
  }
}

// A hello after the start: a newcomer, or a participant back after it left
// (from a new socket, which replaces the entry of its number, or from the
// same one). It starts at once and is owed the registry's history, sent
// once its link is up (NoteLinkUp), or with its first data-conference
// frame, when its core is surely listening.
void Relay::Admit(const sockaddr_in& from, int number) {
  Participant* p = Find(from);
  if (p == nullptr) {
    for (Participant& old : participants_) {
      if (old.number == number && !old.gone) {
        old.gone = true;
        if (sharer_ == &old) sharer_ = nullptr;
      }
    }
    Participant fresh;
    fresh.addr = from;
    fresh.number = number;
    participants_.push_back(fresh);
    p = &participants_.back();
  } else {
    if (!p->bye && !p->gone) {
      // A repeated hello: its start was lost, or is on its way.
      SendControl(*p, kKindStart);
      return;
    }
    *p = Participant();
    p->addr = from;
    p->number = number;
  }
  p->heard = Clock::now();
  p->late = true;
  fprintf(stderr, "relay: participant %d joined after the start\n", number);
  SendControl(*p, kKindStart);
}

void Relay::HandleControl(const sockaddr_in& from, const uint8_t* data, size_t length) {
  Participant* p = Find(from);
  if (data[0] == kKindHello && length >= 2 && started_) {
    Admit(from, data[1]);
  } else if (data[0] == kKindHello && p == nullptr && length >= 2) {
    Participant fresh;
    fresh.addr = from;
    fresh.number = data[1];
    fresh.heard = Clock::now();
    participants_.push_back(fresh);
    if (static_cast<int>(participants_.size()) == expected_) {
      started_ = true;
      for (Participant& each : participants_) SendControl(each, kKindStart);
    }
  } else if (data[0] == kKindDone && p != nullptr && !p->gone) {
    HandleDone(*p, data, length);
  } else if (data[0] == kKindBye) {
    // Every bye is answered, a repeat too, and one from a participant the
    // relay does not know (or took as gone): it is leaving either way.
    if (p != nullptr && !p->gone) p->bye = true;
    SendControl(from, &kKindFarewell, 1);
  } else if (data[0] == kKindNote && p != nullptr && !p->gone) {
    for (Participant& other : participants_) {
      if (&other != p && !other.gone) SendControl(other.addr, data, length);
    }
  }
}

void Relay::Handle(const sockaddr_in& from, const uint8_t* data, size_t length) {
  // Lost on its way here: not seen, not captured.
  if (length > 0 && loss_.Lose(ntohs(from.sin_port), data[0], true)) return;
  // The screen share's RTP and RTCP go into the pcap as a server's media
  // ports would see them: without the kind byte, on ports of their own.
  const bool auxMedia = length > 1 && (data[0] == kKindAuxRtp || data[0] == kKindAuxRtcp) && (data[1] >> 6) == 2;
  if (auxMedia) {
    Dump(ntohs(from.sin_port), data[0] == kKindAuxRtp ? kPcapAuxRtpPort : kPcapAuxRtcpPort, data + 1, length - 1);
  } else {
    Dump(ntohs(from.sin_port), port_, data, length);
  }
  if (length == 0) return;
  Participant* p = Find(from);
  // Taken as gone: nothing it sends counts until it says hello again (its
  // bye is answered all the same, so it need not wait for the farewell).
  if (p != nullptr && p->gone && data[0] != kKindHello && data[0] != kKindBye) return;
  if (p != nullptr) p->heard = Clock::now();
  if (data[0] == kKindAuxRtp || data[0] == kKindAuxRtcp || data[0] == kKindKeepAlive) {
    // From a participant whose hello has not come (lost, or behind its
    // media layer's first keep-alive): nobody to pass it to yet.
    if (p == nullptr) {
      ++unknown_;
      return;
    }
    NoteLinkUp(*p);
    HandleAux(p, data, length);
    return;
  }
  if (data[0] != kKindData) {
    HandleControl(from, data, length);
    return;
  }
  MC_Udp_Header_View view;
  if (p == nullptr || !mc_read_udp_header(data + 1, static_cast<uint32_t>(length - 1), &view) ||
      view.header_length + view.payload_length > length - 1) {
    ++malformed_;
    return;
  }
  if (p->late) Replay(*p);
  HandlePdu(p, data + 1 + view.header_length, view.payload_length);
}

void Relay::Dump(uint16_t src_port, uint16_t dst_port, const uint8_t* data, size_t length) {
  // Stamped with the wall clock as it arrived, so the capture's timing
  // (gaps, rates, RTP jitter) reads true in Wireshark.
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t us = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  if (!pcap_writer_.Write(us, {kLoopbackIp, src_port}, {kLoopbackIp, dst_port}, data, length)) {
    pcap_failed_ = true;
  }
}

bool Relay::WritePcap() { return pcap_writer_.Close() && !pcap_failed_; }

int Relay::Run(int seconds) {
  printf("%u\n", port_);
  fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<uint8_t> buffer(kUdpMax);
  // Once everybody said bye: the time of the last bye, and of the last
  // datagram heard since (the relay lingers while byes are repeated).
  Clock::time_point all_bye;
  Clock::time_point last_heard;
  bool lingering = false;
  while (std::chrono::steady_clock::now() < end) {
    if (!lingering && AllBye()) {
      lingering = true;
      all_bye = last_heard = Clock::now();
    }
    if (lingering) {
      const Clock::time_point now = Clock::now();
      if (std::chrono::duration<double>(now - last_heard).count() >= kLingerQuietSeconds ||
          std::chrono::duration<double>(now - all_bye).count() >= kLingerMaxSeconds) {
        break;
      }
    }
    SweepSilent();
    ReplayDue();
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from = {};
    socklen_t len = sizeof(from);
    const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (got < 0) continue;
    last_heard = Clock::now();
    Handle(from, buffer.data(), static_cast<size_t>(got));
  }
  const bool complete = AllBye();
  if (loss_.on()) {
    fprintf(
        stderr,
        "relay: lost on purpose: the first control datagram of each kind, %u received, %u sent\n",
        loss_.lost_received(), loss_.lost_sent());
  }
  if (corrupt_.on) {
    std::string counts;
    for (int k = 0; k < relay_corrupt::kKindCount; ++k) {
      counts += std::string(k == 0 ? "" : ", ") + relay_corrupt::KindName(k) + " " +
                std::to_string(corrupter_.count(k));
    }
    fprintf(stderr, "relay: damaged frames sent: %s (%u in all)\n", counts.c_str(), corrupter_.total());
    if (first_damage_us_ >= 0) {
      fprintf(stderr, "relay: damage sent from monotonic us %lld to %lld\n", static_cast<long long>(first_damage_us_),
              static_cast<long long>(last_damage_us_));
    }
  }
  uint32_t gone = 0;
  for (const Participant& p : participants_) gone += p.gone ? 1 : 0;
  fprintf(stderr,
          "relay: %zu participants (%u taken as gone), keep-alives %u, aux rtp %u, aux rtcp %u, "
          "malformed %u, before their hello %u, %s\n",
          participants_.size(), gone, keep_alives_, aux_rtp_, aux_rtcp_, malformed_, unknown_,
          complete ? "all left" : "time limit");
  if (aux_dump_ != nullptr) fclose(aux_dump_);
  const bool written = WritePcap();
  close(fd_);
  return complete && written && malformed_ == 0 ? 0 : 1;
}

}  // namespace

namespace {

// "FROM-TO": two non-negative numbers, FROM not above TO.
bool ParseWindow(const char* text, bool by_frames, CorruptWindow* out) {
  char* end = nullptr;
  const double from = strtod(text, &end);
  if (end == text || *end != '-') return false;
  const char* second = end + 1;
  const double to = strtod(second, &end);
  if (end == second || *end != '\0' || from < 0 || to < from) return false;
  *out = CorruptWindow{true, by_frames, from, to};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int expected = 3;
  int seconds = 120;
  std::string pcap = "relay.pcap";
  std::string aux_dump;
  CorruptWindow corrupt;
  uint32_t seed = 1;
  double silence_limit = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--participants") expected = atoi(argv[i + 1]);
    if (name == "--pcap") pcap = argv[i + 1];
    if (name == "--seconds") seconds = atoi(argv[i + 1]);
    if (name == "--aux-dump") aux_dump = argv[i + 1];
    if (name == "--seed") seed = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 10));
    if (name == "--silence-limit") silence_limit = strtod(argv[i + 1], nullptr);
    if ((name == "--corrupt" || name == "--corrupt-frames") &&
        !ParseWindow(argv[i + 1], name == "--corrupt-frames", &corrupt)) {
      fprintf(stderr, "relay: %s wants FROM-TO, got \"%s\"\n", name.c_str(), argv[i + 1]);
      return 2;
    }
  }
  const char* lose = getenv("RTC_RELAY_DROP_FIRST_CONTROL");
  const bool lose_first_control = lose != nullptr && strcmp(lose, "0") != 0 && *lose != '\0';
  Relay relay(expected, pcap, aux_dump, corrupt, seed, silence_limit, lose_first_control);
  if (!relay.Open()) {
    fprintf(stderr, "relay: cannot open its socket or dump file\n");
    return 1;
  }
  return relay.Run(seconds);
}
