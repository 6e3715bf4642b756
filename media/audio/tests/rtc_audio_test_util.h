// Helpers of the audio stream tests: the application's side of a session
// (a send function that keeps what it is given, an event recorder), encoded
// frames as the engine hands them over, stream parameters and RTP/RTCP bytes.
#ifndef MEDIA_AUDIO_TESTS_RTC_AUDIO_TEST_UTIL_H
#define MEDIA_AUDIO_TESTS_RTC_AUDIO_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_engine/engine/oxe_encoded_frame.h"
#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_base.h"
#include "media/audio/rtc_audio_coder.h"
#include "media/audio/rtc_audio_defs.h"

namespace rtc_audio_testing {

struct SentPacket {
  int32_t isRtcp;
  std::vector<uint8_t> bytes;
};

// The session's send function and packet hook, with an optional SRTP step
// (an audio base, as the session audio object protects before the
// application sees a packet). The owner pointer handed to the streams is the
// Sink itself.
class Sink {
 public:
  Sink() { packets.reserve(20000); }
  static int64_t Send(void* owner, int32_t isRtcp, uint8_t* data, uint32_t length,
                      uint32_t capacity) {
    Sink* self = static_cast<Sink*>(owner);
    int32_t len = static_cast<int32_t>(length);
    if (self->base != nullptr) {
      const int32_t step = self->base->ProtectOutgoing(
          isRtcp != 0 ? RTC_AUDIO_PKT_RTCP : RTC_AUDIO_PKT_RTP, data, &len,
          static_cast<int32_t>(capacity));
      if (step == RTC_AUDIO_SRTP_DROP) return 0;
    }
    ++(isRtcp != 0 ? self->rtcpSent : self->rtpSent);
    if (self->keep && self->packets.size() < self->packets.capacity()) {
      self->packets.push_back(SentPacket{isRtcp, std::vector<uint8_t>(data, data + len)});
    }
    if (self->onSend) self->onSend(isRtcp, data, static_cast<uint32_t>(len));
    return 0;
  }
  static int32_t Hook(void* owner, int32_t isRtcp, OXE_Packet*) {
    Sink* self = static_cast<Sink*>(owner);
    ++(isRtcp != 0 ? self->rtcpHooks : self->rtpHooks);
    return 0;
  }
  size_t Count(int32_t isRtcp) const {
    size_t n = 0;
    for (const SentPacket& p : packets) n += p.isRtcp == isRtcp ? 1 : 0;
    return n;
  }

  std::vector<SentPacket> packets;
  // Keeping a packet copies it; allocation-counting tests only count.
  bool keep = true;
  uint32_t rtpSent = 0;
  uint32_t rtcpSent = 0;
  CRTCAudioBase* base = nullptr;
  std::function<void(int32_t, const uint8_t*, uint32_t)> onSend;
  uint32_t rtpHooks = 0;
  uint32_t rtcpHooks = 0;
};

struct Event {
  uint32_t id;
  uint32_t param;
  std::vector<uint8_t> data;
};

// Keeps every event the layer raises while it exists.
class EventRecorder {
 public:
  EventRecorder() {
    Current() = this;
    MEDIA_SetCallback(&Record, 0);
  }
  ~EventRecorder() {
    MEDIA_SetCallback(nullptr, 0);
    Current() = nullptr;
  }
  std::vector<Event> All() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }
  std::vector<Event> Of(uint32_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Event> out;
    for (const Event& e : events_) {
      if (e.id == id) out.push_back(e);
    }
    return out;
  }

 private:
  static EventRecorder*& Current() {
    static EventRecorder* current = nullptr;
    return current;
  }
  static void Record(uintptr_t, const MEDIA_EVENT* event) {
    EventRecorder* self = Current();
    if (self == nullptr) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(event->data);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->events_.push_back(Event{event->eventId, event->param,
                                  bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + event->length)
                                                   : std::vector<uint8_t>()});
  }
  std::mutex lock_;
  std::vector<Event> events_;
};

// Encoded frames as the engine's send thread builds them.
class EngineFrames {
 public:
  explicit EngineFrames(uint32_t samples) : samples_(samples), payload_(new OXE_Packet) {
    memset(payload_.get(), 0, sizeof(OXE_Packet));
    memset(&frame_, 0, sizeof(frame_));
  }
  OXE_EncodedFrame* Next(uint32_t payloadType = 111, uint32_t bytes = 60, int32_t voice = 0) {
    for (uint32_t i = 0; i < bytes; ++i) payload_->aucData[i] = static_cast<uint8_t>(count_ + i);
    frame_.uiPayloadType = payloadType;
    frame_.uiNewSeq = 1;
    frame_.uiMediaTimeStamp = samples_ * count_;
    frame_.pstPacket = payload_.get();
    frame_.uiPayloadLen = bytes;
    frame_.ucAudioLevel = 25;
    frame_.ullUserId = 0x0102030405060708ull;
    frame_.iSilence = voice;
    ++count_;
    return &frame_;
  }
  const uint8_t* Payload() const { return payload_->aucData; }

 private:
  uint32_t samples_;
  uint32_t count_ = 0;
  std::unique_ptr<OXE_Packet> payload_;
  OXE_EncodedFrame frame_;
};

inline RTCAudioCodecParams OpusParams(uint32_t khz = 48, uint32_t packetTime = 0) {
  RTCAudioCodecParams p;
  memset(&p, 0, sizeof(p));
  p.stCodec.enProtocolType = RTC_AUDIO_CODEC_TYPE_OPUS;
  p.stCodec.uiPayloadType = 111;
  p.stCodec.uiPacketTime = packetTime;
  p.stCodec.uiSampleRate = khz;
  p.stCodec.uiSecondSampleRate = 16;
  p.uiCodecValue = 1;
  p.uiBandwidth = 32000;
  return p;
}

// Big-endian byte building.
class Bytes {
 public:
  Bytes& U8(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
  Bytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
  Bytes& Fill(size_t n, uint8_t v) {
    data.insert(data.end(), n, v);
    return *this;
  }
  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> Rtp(uint32_t ssrc, uint16_t seq, uint32_t ts, size_t payload = 40,
                                uint8_t pt = 111) {
  return Bytes().U8(0x80).U8(pt).U16(seq).U32(ts).U32(ssrc).Fill(payload, 0x5A).data;
}

// A compound RTCP packet whose first packet has `type` and sender `ssrc`.
inline std::vector<uint8_t> Rtcp(uint8_t type, uint32_t ssrc) {
  return Bytes().U8(0x80).U8(type).U16(2).U32(ssrc).U32(0).data;
}

inline uint16_t SeqOf(const std::vector<uint8_t>& rtp) {
  return static_cast<uint16_t>((rtp[2] << 8) | rtp[3]);
}

}  // namespace rtc_audio_testing

#endif  // MEDIA_AUDIO_TESTS_RTC_AUDIO_TEST_UTIL_H
