// Records the application hands the media layer that the public header
// types only as bytes (the audio stream updates, as the example caller
// lays them out), and the feedback packets a peer sends: RTCP receiver
// reports with a picture-loss indication, a full intra request or a
// generic NACK (RFC 3550, RFC 4585, RFC 5104), for the floods.
#ifndef TESTS_EXERCISE_EXERCISE_MEDIA_RECORDS_H
#define TESTS_EXERCISE_EXERCISE_MEDIA_RECORDS_H

#include <cstddef>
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

// ---- the data-conference media sessions (MEDIA_DataConf_) ----

// The send function of a data-conference stream: (user value, 0 RTP or 1
// RTCP, bytes, length, 0) -> 0.
typedef int32_t (*DataConfSendFunc)(uint64_t userValue, uint32_t isRtcp, const uint8_t* data, uint32_t length,
                                    uint32_t reserved);
// The message callbacks MEDIA_DataConf_SetMsgCallback registers: the up
// stream's gets a 64-bit user value, the down stream's a 32-bit user id.
typedef void (*DataConfUpMsgFunc)(uint64_t userValue, uint32_t msgId, void* value);
typedef void (*DataConfDownMsgFunc)(uint32_t userId, uint32_t msgId, void* value);

// MEDIA_DataConf_SetMsgCallback's direction, and the kind and flag of
// MEDIA_DataConf_RecvPacket: kind 1 is RTCP, and the flag 1 hands RTCP to
// the session's up stream (the receiver's reports and requests of a
// sharer), 0 to its down stream.
constexpr uint32_t kDataConfMsgUp = 0;
constexpr uint32_t kDataConfMsgDown = 1;
constexpr uint32_t kDataConfKindRtp = 0;
constexpr uint32_t kDataConfKindRtcp = 1;
// Messages of the up stream (a key frame asked for, a TMMBR received) and
// the down stream (201 to 206: stream changed, bit-rate report, jitter
// buffer full, TMMBR sent, jitter-buffer level, expected rate unanswered).
constexpr uint32_t kDataConfUpMsgKeyFrame = 101;
constexpr uint32_t kDataConfUpMsgTmmbr = 102;

// The up stream's open record (72 bytes).
struct DataConfUpRecord {
  uint32_t startBandwidth;     // 0, kbit/s
  uint32_t maxBandwidth;       // 4
  DataConfSendFunc send;       // 8
  uint64_t encoderHandle;      // 16: the video engine's encoder (0: none)
  uint64_t userValue;          // 24: the send function's first argument
  uint32_t encodeType;         // 32: 2 and 3 are H.265
  uint16_t payloadType;        // 36
  uint16_t reserved0;          // 38
  uint32_t lossType;           // 40: 0 SEC3, 1 RERS, else none
  uint8_t reserved1[28];       // 44
};
static_assert(sizeof(DataConfUpRecord) == 72, "the up-stream record is 72 bytes");
static_assert(offsetof(DataConfUpRecord, userValue) == 24, "the user value at 24");

// The down stream's open record (120 bytes).
struct DataConfDownRecord {
  struct Codec {
    uint32_t codecType;  // 1 H.264
    uint16_t payloadType;
    uint8_t unused[10];
  } codecs[4];               // 0
  uint16_t codecNum;         // 64
  uint16_t pad66;
  uint32_t currBandwidth;    // 68
  uint32_t maxBandwidth;     // 72
  uint32_t antiLossType;     // 76
  uint32_t unused80;
  uint32_t maxWidth;         // 84
  uint32_t maxHeight;        // 88
  uint32_t pad92;
  uint64_t decoder;          // 96: the video engine's decoder (0: none)
  DataConfSendFunc send;     // 104
  uint64_t userValue;        // 112
};
static_assert(sizeof(DataConfDownRecord) == 120, "the down-stream record is 120 bytes");
static_assert(offsetof(DataConfDownRecord, decoder) == 96, "the decoder at 96");
static_assert(offsetof(DataConfDownRecord, send) == 104, "the send function at 104");

// ---- the shared screen (a session's MEDIA_TYPE_AUX stream) ----

// The send update (MEDIA_UpdateStream, MEDIA_STREAM_DIR_SEND): 920 bytes,
// the entry count (0 stops the share, 1 shares) at 136 and the one entry
// at 144: SSRC (u32), height and width (u16 each), bit rate in kbit/s (u16
// at 8), frame rate (u32 at 20), loss protection mode (u32 at 32).
constexpr size_t kShareUpTableBytes = 920;
constexpr size_t kShareUpCountAt = 136;
constexpr size_t kShareUpEntryAt = 144;
// The receive update (MEDIA_STREAM_DIR_RECV): 3968 bytes, the entry count
// (0 or 1) first and the one entry at 8: the view (a pointer), then the
// SSRC at 8 and width and height (u32 each) at 12 and 16.
constexpr size_t kShareDownRecordBytes = 3968;
constexpr size_t kShareDownEntryAt = 8;

inline void PutAt(std::vector<uint8_t>& record, size_t at, const void* value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) record[at + i] = static_cast<const uint8_t*>(value)[i];
}

inline std::vector<uint8_t> ShareUpTable(bool share, uint32_t ssrc, uint16_t width, uint16_t height,
                                         uint16_t kbps, uint32_t fps) {
  std::vector<uint8_t> table(kShareUpTableBytes, 0);
  const uint32_t count = share ? 1 : 0;
  PutAt(table, kShareUpCountAt, &count, 4);
  PutAt(table, kShareUpEntryAt, &ssrc, 4);
  PutAt(table, kShareUpEntryAt + 4, &height, 2);
  PutAt(table, kShareUpEntryAt + 6, &width, 2);
  PutAt(table, kShareUpEntryAt + 8, &kbps, 2);
  PutAt(table, kShareUpEntryAt + 20, &fps, 4);
  return table;
}

inline std::vector<uint8_t> ShareDownRecord(bool view, uint32_t ssrc, uint32_t width, uint32_t height) {
  std::vector<uint8_t> record(kShareDownRecordBytes, 0);
  const uint32_t count = view ? 1 : 0;
  PutAt(record, 0, &count, 4);
  PutAt(record, kShareDownEntryAt + 8, &ssrc, 4);
  PutAt(record, kShareDownEntryAt + 12, &width, 4);
  PutAt(record, kShareDownEntryAt + 16, &height, 4);
  return record;
}

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_MEDIA_RECORDS_H
