// Wire helpers of the transport library: big-endian writers and readers,
// wrap-around arithmetic for RTP sequence numbers and timestamps, NTP time
// from the steady clock, the Annex B start-code scanner and two packet
// predicates. Every function is reentrant and allocation-free except the
// scanner, which appends to the caller's vector.
//
// The fixed-width readers and writers touch exactly 2, 3, 4 or 8 bytes at the
// pointer they are given; the caller checks that those bytes exist.
#ifndef TRANSPORT_TROX_WIRE_HELPERS_H
#define TRANSPORT_TROX_WIRE_HELPERS_H

#include <cstdint>
#include <vector>

namespace trox {

// Each writes `value` most significant byte first and returns `dest`; a null
// destination is left alone. WriteBigEndian24 writes the low 24 bits.
uint8_t* WriteBigEndian16(uint8_t* dest, uint16_t value);
uint8_t* WriteBigEndian24(uint8_t* dest, uint32_t value);
uint8_t* WriteBigEndian32(uint8_t* dest, uint32_t value);
uint8_t* WriteBigEndian64(uint8_t* dest, uint64_t value);

// The big-endian value at `src`, or 0 for a null source.
uint16_t ReadBigEndian16(const uint8_t* src);
uint32_t ReadBigEndian32(const uint8_t* src);

// a - b of two RTP timestamps, as a signed distance across the wrap.
int32_t TimestampDiff(uint32_t a, uint32_t b);

// Signed distance from sequence number b to a, in -32768..32768: a distance
// of exactly half the space is forward (32768) when a - b = 32768 and
// backward (-32768) when a - b = -32768.
int32_t SeqNumDiff(uint16_t a, uint16_t b);

// True when b follows a: b == (a + 1) mod 65536.
bool IsNextSeqNum(uint16_t a, uint16_t b);

// NTP seconds and fraction to milliseconds (wrapping at 32 bits); the
// fraction term is taken in single precision and truncated.
uint32_t NtpToMs(uint32_t seconds, uint32_t fraction);

// NTP-format time of a steady-clock reading in ms: seconds since the NTP era
// (ms / 1000 + 2208988800, wrapping) and the fraction of the second.
void NtpFromMs(uint64_t ms, uint32_t* seconds, uint32_t* fraction);

// NtpFromMs of the process's steady clock (not wall time).
void NtpNow(uint32_t* seconds, uint32_t* fraction);

// True for NAL kinds 1, 2, 3 and 6 (VPS, SPS, PPS, IDR slice) or frame
// class 3.
bool IsKeyFramePacket(uint32_t nalKind, uint32_t frameClass);

// One NAL unit of an Annex B buffer.
struct NalInfo {
  const uint8_t* data = nullptr;  // first byte after the start code
  uint32_t length = 0;            // bytes up to the next start code
  uint32_t nalType = 0;           // codec NAL type, set by the classifier
  uint32_t kind = 0;              // VideoStreamNalType, set by the classifier
};

class VideoStreamInfo {
 public:
  static constexpr int32_t kFindNalTooShort = -1;
  static constexpr int32_t kFindNalNone = -2;

  // Appends the NAL units of `data` (Annex B, `length` bytes) to `list`.
  // Units shorter than 2 bytes are left out. Returns 0; -1 for fewer than
  // 4 bytes or no data; -2 when no start code is found ("No nal" is logged).
  // Reads nothing outside [data, data + length).
  static int32_t FindNal(const uint8_t* data, uint32_t length,
                         std::vector<NalInfo>& list);
};

}  // namespace trox

#endif  // TRANSPORT_TROX_WIRE_HELPERS_H
