// The receive road of the video transport after header parsing: per
// packet, insertion into the jitter buffer (classification, ordered
// insert, frame entry, jitter estimate); per frame, the completeness
// check and the build, with the buffer's process turn and output. Also
// the depacketiser's assembly of one 720p key frame into a reused buffer.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "transport/trox/trox_ext_alloc.h"
#include "transport/recovery/depacketizer/frame_build.h"
#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/trox/buffer_pool.h"
#include "platform/os/step_clock.h"

namespace {

constexpr uint32_t kHeader = 12;

// Pool packets of a P-frame stream: `perFrame` FU-A packets of 1,200
// payload bytes per frame.
class Stream {
 public:
  Stream(uint32_t frames, uint32_t perFrame) {
    pool_.CreateStreamLock(0);
    std::mt19937 rng(5);
    uint16_t seq = 0;
    for (uint32_t f = 0; f < frames; ++f) {
      for (uint32_t k = 0; k < perFrame; ++k) {
        trox::RtpBufferWrapper* w = pool_.AcquireBuffer(0);
        w->AddRef();
        trox::RtpPacket& p = *w->buffer;
        p.Reset();
        uint8_t* payload = p.buffer + kHeader;
        payload[0] = 0x7C;  // FU-A, NRI 3
        payload[1] = static_cast<uint8_t>(0x01 | (k == 0 ? 0x80 : 0) |
                                          (k + 1 == perFrame ? 0x40 : 0));
        payload[2] = 0x88;  // first_mb_in_slice 0
        for (uint32_t i = 3; i < 1200; ++i) payload[i] = static_cast<uint8_t>(1 + rng() % 255);
        p.payload = payload;
        p.payloadLength = 1200;
        p.length = kHeader + 1200;
        p.sequenceNumber = seq++;
        p.timestamp = 3000 + f * 3000;
        p.sendTimeMs = p.timestamp / 90;
        p.mark = k + 1 == perFrame ? 1 : 0;
        packets.push_back(w);
      }
    }
  }
  ~Stream() {
    for (trox::RtpBufferWrapper* w : packets) w->Release();
  }
  std::vector<trox::RtpBufferWrapper*> packets;

 private:
  trox::RtpBufferPool pool_;
};

class NullSink : public StreamOutputCallback {
 public:
  void OutputFrame(const TroxPacketId&, TroxFrameInfo& frame) override {
    benchmark::DoNotOptimize(frame.data);
  }
  // Packet copies are the callee's (they come when the host installed an
  // allocator, as the video network layer does once per process).
  void OutputPacket(const TroxPacketId&, TroxOutputPacket& packet) override {
    if (packet.packet != nullptr) {
      packet.packet->~RtpPacket();
      trox::ExtFree(packet.packet);
    }
  }
};

// Per packet; policy 1 keeps frames as bookkeeping, policy 0 builds each
// frame's bytes (one frame buffer per frame).
void RunRoad(benchmark::State& state, uint32_t policy) {
  constexpr uint32_t kPerFrame = 8;
  Stream stream(40, kPerFrame);
  platform::os::ManualClock clock(1000 * 1000);
  NullSink sink;
  std::unique_ptr<trox::JitterBuffer> jb;
  auto fresh = [&]() {
    jb = std::make_unique<trox::JitterBuffer>(TroxPacketId{}, &clock);
    TroxCodecParams codec;
    codec.codecType = TROX_CODEC_H264;
    jb->SetCodecParams(codec);
    // Made-up slices: the reference analysis is measured with real streams
    // in trox_connection_bench.
    jb->frameBuild()->SetFrameRefCheck(
        trox::FrameRefCheck::CreateAllPresent(false, TROX_CODEC_H264));
    TroxJitterBufferParams params;
    params.policy = policy;
    jb->SetParams(params);
    jb->RegisterDataOutputCallback(&sink);
  };
  fresh();
  size_t i = 0;
  for (auto _ : state) {
    trox::RtpBufferWrapper* w = stream.packets[i];
    w->buffer->storeTimeMs = 0;
    jb->InputPacket(w);
    if (w->buffer->mark != 0) {
      clock.AdvanceMs(3);
      jb->Process();
    }
    if (++i == stream.packets.size()) {
      i = 0;
      state.PauseTiming();
      fresh();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["packets_per_frame"] = kPerFrame;
}

void BM_JitterBufferPacketBookkeeping(benchmark::State& state) { RunRoad(state, 1); }
void BM_JitterBufferPacketWithFrameBuild(benchmark::State& state) { RunRoad(state, 0); }

// Completeness check and full build of a 75-packet (90 KB) frame.
void BM_FrameBuildKeyFrame(benchmark::State& state) {
  Stream stream(1, 75);
  std::unique_ptr<trox::FrameBuild> build = trox::FrameBuild::Create(false, TROX_CODEC_H264);
  for (trox::RtpBufferWrapper* w : stream.packets) {
    trox::RtpPacket& p = *w->buffer;
    trox::PacketParseInfo info;
    build->ParsePacket(p.payload, p.payloadLength, info);
    p.frameType = info.nalKind;
    p.firstPkt = info.firstPkt;
    p.firstMb = info.firstMb;
    p.isKeyFrame = info.keyFrame;
  }
  const trox::PacketRun run{stream.packets.data(), static_cast<uint32_t>(stream.packets.size())};
  std::vector<uint8_t> buffer(128 * 1024);
  int32_t ref = 0;
  for (auto _ : state) {
    TroxFrameInfo frame;
    frame.data = buffer.data();
    frame.bufferSize = static_cast<uint32_t>(buffer.size());
    benchmark::DoNotOptimize(build->CheckComplete(run, false, true, ref));
    benchmark::DoNotOptimize(build->BuildFrame(run, frame, true));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 75 * 1200);
}

BENCHMARK(BM_JitterBufferPacketBookkeeping);
BENCHMARK(BM_JitterBufferPacketWithFrameBuild);
BENCHMARK(BM_FrameBuildKeyFrame);

}  // namespace
