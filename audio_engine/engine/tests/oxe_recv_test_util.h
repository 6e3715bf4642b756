// Received-packet records for the receive-side tests: a libopus encoder turns
// a sine (or silence) into 20 ms packets, each filled into an OXE_Packet
// record as the media layer's network adaptation would hand it over, and
// helpers to judge decoded output (longest near-silent run, largest jump).
#ifndef AUDIO_ENGINE_ENGINE_TESTS_OXE_RECV_TEST_UTIL_H
#define AUDIO_ENGINE_ENGINE_TESTS_OXE_RECV_TEST_UTIL_H

#include <stdint.h>
#include <string.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <opus/opus.h>

#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/utility/oxe_packet_pool.h"

namespace oxe_test {

constexpr uint8_t kOpusPt = 111;
constexpr uint32_t kSsrc = 0x5151;

class OpusPacketSource {
 public:
  OpusPacketSource(int32_t rate, double frequency, int32_t tsClock)
      : rate_(rate), tsClock_(tsClock), sine_(frequency, rate) {
    int error = 0;
    encoder_ = opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &error);
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(32000));
  }
  ~OpusPacketSource() { opus_encoder_destroy(encoder_); }
  OpusPacketSource(const OpusPacketSource&) = delete;
  OpusPacketSource& operator=(const OpusPacketSource&) = delete;

  // Encodes the next 20 ms into `record` with the given arrival time.
  void Next(OXE_Packet* record, uint32_t arrivalMs) {
    const int32_t samples = rate_ / 50;
    std::vector<int16_t> pcm(static_cast<size_t>(samples));
    sine_.Fill(pcm.data(), samples);
    const int len = opus_encode(encoder_, pcm.data(), samples, record->aucData, 1500);
    record->pucPayload = record->aucData;
    record->uiPayloadLen = len > 0 ? static_cast<uint32_t>(len) : 0;
    record->uiDataLen = record->uiPayloadLen;
    record->ucPayloadType = kOpusPt;
    record->usSeqNum = seq_++;
    record->uiTimeStamp = ts_;
    ts_ += static_cast<uint32_t>(tsClock_ / 50);
    record->uiSsrc = kSsrc;
    record->ucAudioLevel = 127;
    record->ullUserId = 77;
    record->uiArrivalTime = arrivalMs;
    record->enPackType = OXE_PACK_RTP;
  }

 private:
  int32_t rate_;
  int32_t tsClock_;
  SineSource sine_;
  OpusEncoder* encoder_ = nullptr;
  uint16_t seq_ = 100;
  uint32_t ts_ = 9600;
};

// A zeroed record big enough for any record-size check.
inline std::unique_ptr<OXE_Packet> NewRecord() {
  std::unique_ptr<OXE_Packet> record(new OXE_Packet);
  memset(static_cast<void*>(record.get()), 0, sizeof(OXE_Packet));
  return record;
}

// Longest run of samples whose magnitude stays below `threshold`.
inline int32_t LongestQuietRun(const std::vector<int16_t>& samples, int32_t threshold) {
  int32_t best = 0;
  int32_t run = 0;
  for (int16_t s : samples) {
    run = std::abs(s) < threshold ? run + 1 : 0;
    if (run > best) best = run;
  }
  return best;
}

inline int32_t LargestJump(const std::vector<int16_t>& samples) {
  int32_t best = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const int32_t jump = std::abs(samples[i] - samples[i - 1]);
    if (jump > best) best = jump;
  }
  return best;
}

}  // namespace oxe_test

#endif  // AUDIO_ENGINE_ENGINE_TESTS_OXE_RECV_TEST_UTIL_H
