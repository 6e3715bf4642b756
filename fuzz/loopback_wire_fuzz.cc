// The example caller's readers of received bytes: the two-process call's
// signalling offers, the wire probes (RTP header, RED blocks, parity
// trailers, RTCP feedback, a clear call), and the WAV and Y4M files the user
// hands in.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "examples/loopback_call/signalling.h"
#include "examples/loopback_call/video_wire.h"
#include "examples/loopback_call/wav_file.h"
#include "examples/loopback_call/wire_analysis.h"
#include "examples/loopback_call/y4m_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loopback::Offer offer;
  loopback::ParseOffer(data, size, "HELLO", &offer);
  loopback::ParseOffer(data, size, "WELCOME", &offer);
  int64_t micStart = 0;
  loopback::ParseMicStart(data, size, &micStart);
  std::vector<loopback::CaptureTime> captures;
  if (loopback::ParseCaptures(data, size, &captures)) {
    for (const loopback::CaptureTime& c : captures) {
      if (c.number < 0 || c.monotonicUs < 0) __builtin_trap();
    }
  }

  std::vector<loopback::RedBlock> blocks;
  if (loopback::ParseRedPayload(data, size, 0, &blocks)) {
    for (const loopback::RedBlock& b : blocks) {
      // Every block must lie inside the payload.
      if (b.offset > size || b.length > size - b.offset) __builtin_trap();
    }
  }
  loopback::WireAnalysis wire;
  wire.Init(nullptr, 127, 100000);
  wire.OnPacket(data, size, false, 0, true, 0);
  wire.OnPacket(data, size, true, 0, true, 0);

  loopback::ParityTrailer trailer;
  if (loopback::ParseParityPayload(data, size, &trailer)) {
    if (trailer.n == 0 || trailer.k >= trailer.d) __builtin_trap();
  }
  loopback::RtcpFeedback feedback;
  loopback::ParseRtcpFeedback(data, size, &feedback);
  // The same bytes as a packet sent twice (the second a retransmission),
  // lost and delivered, and as RTCP.
  loopback::VideoWire video;
  video.Init(nullptr, 106);
  video.OnPacket(data, size, false, 0, false, 0);
  video.OnPacket(data, size, false, 1, true, 2);
  video.OnPacket(data, size, true, 2, true, 3);
  video.Totals();

  loopback::WavAudio wav;
  loopback::ParseWav(data, size, &wav);

  loopback::Y4mInfo y4m;
  if (loopback::ParseY4m(data, size, &y4m) == loopback::Y4mStatus::kOk) {
    // Every frame found must lie inside the data.
    const uint64_t frameBytes = loopback::I420Frame::Bytes(y4m.width, y4m.height);
    for (uint64_t at : y4m.frameAt) {
      if (at > size || size - at < frameBytes) __builtin_trap();
    }
  }
  return 0;
}
