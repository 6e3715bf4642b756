// The example's stand-in for signalling in a call between two processes:
// before any media, each side declares over the call's UDP socket its audio
// SSRC, whether it protects with SRTP, and the master key and salt it sends
// audio with (each side takes the other's as its receive key, as SDES does);
// then whether it sends video, the first SSRC of its video range, the video
// key, the picture size it sends and whether its camera shows the example's
// pattern (the peer can then measure what it shows against it). The caller
// offers "HELLO" until answered; the listener answers "WELCOME".
//
//   "LCv1 HELLO ssrc=0123abcd srtp=1 key=<60 hex digits> video=1 vssrc=0123ab10
//    vkey=<60 hex digits> size=0640x0360 pattern=1"   (one line)
//
// Datagrams that start with "LCv1 " are signalling; RTP and RTCP never do
// (their first byte has version 2 in its top bits). Received offers are
// untrusted: anything that does not match exactly is refused.
#ifndef EXAMPLES_LOOPBACK_CALL_SIGNALLING_H
#define EXAMPLES_LOOPBACK_CALL_SIGNALLING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "examples/loopback_call/wire_analysis.h"

namespace loopback {

struct Offer {
  uint32_t ssrc = 0;
  bool srtp = false;
  uint8_t key[kSrtpMasterKeyAndSaltBytes] = {};
  bool video = false;
  uint32_t videoSsrc = 0;
  uint8_t videoKey[kSrtpMasterKeyAndSaltBytes] = {};
  uint16_t width = 0, height = 0;  // at most 9999 each
  bool pattern = false;
};

// `verb` is "HELLO" or "WELCOME".
std::string FormatOffer(const char* verb, const Offer& offer);
// False for anything but a well-formed offer with that verb.
bool ParseOffer(const uint8_t* data, size_t len, const char* verb, Offer* out);
bool IsSignalling(const uint8_t* data, size_t len);

// "LCv1 MIC t=<decimal ns>": when a side's microphone took its first sample
// on the machine's monotonic clock, sent once a second during the call so
// the peer can line up what it played with what was said.
std::string FormatMicStart(int64_t monotonicNs);
bool ParseMicStart(const uint8_t* data, size_t len, int64_t* monotonicNs);

// "LCv1 CAP <number>=<us> <number>=<us> ...": when this side's camera
// captured its stamped pictures, on the machine's monotonic clock, so the
// peer (a process on the same machine reads the same clock) can tell each
// picture's capture-to-shown delay. A datagram holds at most
// kMaxCaptureDatagram bytes; the sender splits longer lists.
struct CaptureTime {
  int64_t number = 0;
  int64_t monotonicUs = 0;
};
constexpr size_t kMaxCaptureDatagram = 1200;
std::string FormatCaptures(const std::vector<CaptureTime>& captures);
// False (and `out` empty) for anything but a well-formed, non-empty list.
bool ParseCaptures(const uint8_t* data, size_t len, std::vector<CaptureTime>* out);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_SIGNALLING_H
