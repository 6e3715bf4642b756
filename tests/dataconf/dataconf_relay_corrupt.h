// The test relay's corrupt mode: damaged data-conference frames (kind 6)
// that the relay sends a participant right behind a genuine one, so every
// endpoint's receive path meets malformed PDUs while the conference goes on.
//
// What is damaged: the genuine frames always go through unchanged; each
// damaged frame is an extra datagram (two for a frame split across
// datagrams, whose second half completes it, so the receiver's stream of
// frames stays aligned and no genuine frame is swallowed). Damage that
// stays well-formed enough to be acted on carries a user number, key names,
// key ids, object names and edit ids no participant uses, so a receiver
// that parses it correctly drops it or files it away harmlessly; what the
// damage tests is that parsing it never crashes, overreads or leaks.
//
// Kinds, one after the other (parameters from a seeded generator):
//   truncated        a user-data PDU cut short inside a whole frame, or a
//                    frame split across two datagrams (cut anywhere, even
//                    inside its 12-byte header) whose tail is random bytes
//   random           a frame header around 20 to 1400 random bytes on the
//                    genuine frame's channel
//   oversized-length a frame header announcing 65535 bytes; a PDU whose
//                    length-high word or user-extension length runs past
//                    its end; a parameter update (type 12) or an edit whose
//                    data length is far beyond the bytes present
//   wrong-type       a user-data PDU relabelled as an unknown type, a
//                    registry request or a confirm
//   cursor-mask      a screen-share cursor-bitmap signal (type 36) with a
//                    4096-byte mask, whole or announced but cut, or with an
//                    oversized colour block
//   registry-length  a register-object indication whose records' value,
//                    text and name lengths do not match what follows, or
//                    whose object count exceeds the records present
//   key-digits       register-key and register-object indications whose
//                    document, page, annotation and session keys carry
//                    30-digit numbers
//   annotation-garbage an edit update (203, 223) with its annotation
//                    extension and a garbage body
#ifndef TESTS_DATACONF_DATACONF_RELAY_CORRUPT_H
#define TESTS_DATACONF_DATACONF_RELAY_CORRUPT_H

#include <cstdint>
#include <random>
#include <vector>

namespace relay_corrupt {

enum Kind : int {
  kTruncated = 0,
  kRandom,
  kOversizedLength,
  kWrongType,
  kCursorMask,
  kRegistryLength,
  kKeyDigits,
  kAnnotationGarbage,
  kKindCount,
};

const char* KindName(int kind);

// The user number every damaged PDU that names a sender carries.
constexpr uint64_t kForeignUserNo = 0xBAD0000000000BADull;

class Corrupter {
 public:
  explicit Corrupter(uint32_t seed) : rng_(seed) {}

  // One receiver's place in the rotation of kinds and variants: kept per
  // receiver, so each meets every kind whatever order the sends take.
  struct Rotation {
    int next_kind = 0;
    uint32_t step = 0;
  };

  // The datagrams (each starting with kind 6) of the next damaged frame for
  // the receiver of `rotation`, modelled on `pdu`, the genuine PDU just
  // sent to it; `sequence` numbers the frame headers (the caller's counter
  // for that receiver, advanced here).
  std::vector<std::vector<uint8_t>> Next(const uint8_t* pdu, uint32_t length, uint32_t* sequence,
                                         Rotation* rotation);

  uint32_t count(int kind) const { return counts_[kind]; }
  uint32_t total() const;

 private:
  uint32_t Uniform(uint32_t low, uint32_t high);  // inclusive
  std::vector<uint8_t> RandomBytes(uint32_t n);
  std::vector<uint8_t> Frame(const std::vector<uint8_t>& pdu, uint32_t* sequence, uint32_t announced);
  // A user-data PDU: the genuine one when it is user data, else one made.
  std::vector<uint8_t> UserData(const uint8_t* pdu, uint32_t length, uint8_t channel);
  std::vector<uint8_t> Pdu(uint8_t type, uint8_t channel, const std::vector<uint8_t>& body, uint8_t flags_extra,
                           uint32_t length_high);

  std::vector<std::vector<uint8_t>> Truncated(const uint8_t* pdu, uint32_t length, uint8_t channel, uint32_t* seq);
  std::vector<uint8_t> Oversized(uint8_t channel);
  std::vector<uint8_t> WrongType(const uint8_t* pdu, uint32_t length, uint8_t channel);
  std::vector<uint8_t> CursorMask(uint8_t channel);
  std::vector<uint8_t> RegistryLength(uint8_t channel);
  std::vector<uint8_t> KeyDigits(uint8_t channel);
  std::vector<uint8_t> AnnotationGarbage(uint8_t channel);

  std::mt19937 rng_;
  uint32_t step_ = 0;  // the current receiver's variant within a kind
  uint32_t counts_[kKindCount] = {};
};

}  // namespace relay_corrupt

#endif  // TESTS_DATACONF_DATACONF_RELAY_CORRUPT_H
