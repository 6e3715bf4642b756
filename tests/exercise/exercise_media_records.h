// Records the application hands the media layer that the public header
// types only as bytes (the audio stream updates, as the example caller
// lays them out), and the feedback packets a peer sends: RTCP receiver
// reports with a picture-loss indication, a full intra request or a
// generic NACK (RFC 3550, RFC 4585, RFC 5104), for the floods.
#ifndef TESTS_EXERCISE_EXERCISE_MEDIA_RECORDS_H
#define TESTS_EXERCISE_EXERCISE_MEDIA_RECORDS_H

#include <cstdint>
#include <vector>

#include "examples/loopback_call/media_records.h"

namespace exercise {

using loopback::AudioRecvUpdate;
using loopback::AudioSendUpdate;

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A compound RTCP packet: a receiver report about `mediaSsrc` from
// `senderSsrc`, then by `kind` nothing (0), a PLI (1), a FIR (2) or a
// NACK (3) for it.
inline std::vector<uint8_t> FeedbackPacket(uint32_t kind, uint32_t mediaSsrc, uint32_t senderSsrc) {
  std::vector<uint8_t> p;
  // Receiver report: V=2, one report block, PT 201, 7 words after the first.
  p.push_back(0x81);
  p.push_back(201);
  p.push_back(0);
  p.push_back(7);
  Put32(p, senderSsrc);
  Put32(p, mediaSsrc);
  Put32(p, 0x01000010u);  // fraction lost, cumulative lost
  Put32(p, 0x00001000u);  // extended highest sequence number
  Put32(p, 20);           // jitter
  Put32(p, 0);            // last SR
  Put32(p, 0);            // delay since last SR
  switch (kind) {
    case 1:  // PLI: payload-specific feedback, FMT 1
      p.push_back(0x81);
      p.push_back(206);
      p.push_back(0);
      p.push_back(2);
      Put32(p, senderSsrc);
      Put32(p, mediaSsrc);
      break;
    case 2:  // FIR: FMT 4, one entry
      p.push_back(0x84);
      p.push_back(206);
      p.push_back(0);
      p.push_back(4);
      Put32(p, senderSsrc);
      Put32(p, 0);
      Put32(p, mediaSsrc);
      Put32(p, 0x01000000u);  // sequence number 1
      break;
    case 3:  // generic NACK: transport-layer feedback, FMT 1
      p.push_back(0x81);
      p.push_back(205);
      p.push_back(0);
      p.push_back(3);
      Put32(p, senderSsrc);
      Put32(p, mediaSsrc);
      Put32(p, 0x0010FFFFu);  // packet 16 and the sixteen after it
      break;
    default:
      break;
  }
  return p;
}

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_MEDIA_RECORDS_H
