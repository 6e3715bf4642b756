// What the test relay and its participants agree on: every datagram starts
// with one byte, the packet kind. Kinds 4, 5, 6 and 9 are the media layer's
// packet kinds (kind 6 a data-conference frame, UDP_Header and one core
// PDU, as the core frames it); the kinds from 0xF1 are the test's own
// control messages. Also the generated content both sides
// derive from a participant's number, so a receiver checks what arrived
// without it ever being sent twice.
#ifndef TESTS_DATACONF_RELAY_WIRE_H
#define TESTS_DATACONF_RELAY_WIRE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace relay_wire {

// The media layer's packet kinds, as its send function names them.
constexpr uint8_t kKindAuxRtp = 4;     // a sharer's screen-share RTP (empty: a keep-alive)
constexpr uint8_t kKindAuxRtcp = 5;    // screen-share RTCP (empty: a keep-alive)
constexpr uint8_t kKindData = 6;       // a core frame
constexpr uint8_t kKindKeepAlive = 9;  // the STUN keep-alive toward the server
// The test's control messages, outside the media layer's kinds. Each is one
// UDP datagram, which a busy machine may lose: the participant says its
// message again every kControlResend until the answer comes, and the relay
// answers every repeat alike (a repeated hello with the start, a repeated
// done of a barrier already passed with that barrier's finish, every bye
// with a farewell).
constexpr uint8_t kKindHello = 0xF1;   // participant → relay: here I am (byte 1: its number)
constexpr uint8_t kKindStart = 0xF2;   // relay → all: everybody is here
// participant → relay: I reached barrier R (byte 1: R, counted from 1 by
// each participant over its own run).
constexpr uint8_t kKindDone = 0xF3;
// relay → participant: everybody reached the barrier (byte 1: the R of the
// participant's done it answers).
constexpr uint8_t kKindFinish = 0xF4;
constexpr uint8_t kKindBye = 0xF5;     // participant → relay: I am leaving
// participant → relay → every other participant: the participants' own note
// (what a test sequences its steps by), passed on as it came. The relay
// answers nothing: a note that must arrive is said again until what it
// asked for happens.
constexpr uint8_t kKindNote = 0xF6;
constexpr uint8_t kKindFarewell = 0xF7;  // relay → participant: your bye came
constexpr bool IsControlKind(uint8_t kind) { return kind >= kKindHello && kind <= kKindFarewell; }
// How long a participant waits for an answer before it says its message
// again: well above a loopback round trip and well below the waits' bounds
// (a done waits for the slowest participant: its repeats cost the relay a
// datagram each, answered with nothing until the barrier is passed).
constexpr int kControlResendMs = 100;

constexpr uint8_t kSessionId = 4;
constexpr uint32_t kConfId = 77;
constexpr int kObjectsPerParticipant = 50;
constexpr int kObjectsPerRequest = 10;
constexpr uint32_t kBigValue = 70000;
constexpr int kSmallUpdates = 4;
constexpr int kEditUpdates = 2;
constexpr uint8_t kMessageType = 5;
constexpr uint32_t kWindowBytes = 96 * 1024;  // a sender's bytes not yet echoed back
constexpr uint32_t kUdpMax = 65535;

// Message k of a participant: 1 byte to 64 KiB, mostly small.
inline uint32_t MessageSize(int k) {
  if (k % 250 == 0) return 65536;
  if (k % 25 == 0) return 4096 + static_cast<uint32_t>(k);
  return 1 + static_cast<uint32_t>((k * 37) % 300);
}

inline uint8_t PatternByte(int participant, int k, uint32_t i) {
  return static_cast<uint8_t>(participant * 59 + k * 7 + i * 13 + (i >> 8));
}

inline std::vector<uint8_t> Message(int participant, int k) {
  std::vector<uint8_t> m(MessageSize(k));
  for (uint32_t i = 0; i < m.size(); ++i) m[i] = PatternByte(participant, k, i);
  return m;
}

inline std::string ParamName(int participant, int k) {
  return "p" + std::to_string(participant) + "_" + std::to_string(k);
}
inline std::string EditName(int participant) { return "e" + std::to_string(participant); }

inline std::vector<uint8_t> InitialValue(int participant, int k) {
  const std::string text = "initial " + ParamName(participant, k);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Update u of parameter u (0: the long type-12 value).
inline std::vector<uint8_t> UpdateValue(int participant, int u) {
  std::vector<uint8_t> v(u == 0 ? kBigValue : 40u + static_cast<uint32_t>(u));
  for (uint32_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(participant * 3 + u * 11 + i * 5);
  return v;
}

inline std::vector<uint8_t> EditData(int participant, int e) {
  std::vector<uint8_t> v(3000 + static_cast<uint32_t>(e) * 100);
  for (uint32_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(participant + e * 17 + i * 3);
  return v;
}

inline uint64_t Fnv(const uint8_t* data, size_t length) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < length; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace relay_wire

#endif  // TESTS_DATACONF_RELAY_WIRE_H
