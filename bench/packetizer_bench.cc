// The send road of one 720p key frame at a 1,200-byte payload cap: list and
// classify the units, plan the packet lengths, packetise, and write each
// packet (header, extension block and the one payload copy) into a pooled
// packet, as the send stream does per frame. Reported per RTP packet. Also
// the receive side's header parse of one such packet.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/packetizer/frame_divide.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/rtp_header_parser.h"
#include "transport/trox/rtp_header_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Slice bodies are random non-zero bytes, so no start code appears inside.
void AppendNal(Bytes& frame, std::initializer_list<uint8_t> header, uint32_t bodyLength,
               std::mt19937& rng) {
  frame.insert(frame.end(), {0, 0, 0, 1});
  frame.insert(frame.end(), header);
  for (uint32_t i = 0; i < bodyLength; ++i) frame.push_back(uint8_t(1 + rng() % 255));
}

// About 90 KB: parameter sets, an SEI and four slices of 22.5 KB, the
// shape of a 1280x720 key frame at a meeting bit rate.
Bytes KeyFrame(TroxCodecType codec) {
  std::mt19937 rng(1);
  Bytes frame;
  if (codec == TROX_CODEC_H264) {
    AppendNal(frame, {0x67, 0x42, 0xC0, 0x1F}, 12, rng);
    AppendNal(frame, {0x68}, 4, rng);
    AppendNal(frame, {0x06}, 24, rng);
    for (int i = 0; i < 4; ++i) AppendNal(frame, {0x65}, 22500, rng);
  } else {
    AppendNal(frame, {0x40, 0x01}, 22, rng);
    AppendNal(frame, {0x42, 0x01}, 40, rng);
    AppendNal(frame, {0x44, 0x01}, 6, rng);
    AppendNal(frame, {0x4E, 0x01}, 24, rng);
    for (int i = 0; i < 4; ++i) AppendNal(frame, {0x26, 0x01}, 22500, rng);
  }
  return frame;
}

// The stream's part of the road: a pooled packet per raw packet, written
// by the header writer, then let go.
class PoolSink : public trox::PacketDeliverCallback {
 public:
  explicit PoolSink(trox::RtpSender* sender) : sender_(sender) { pool_.CreateStreamLock(0); }
  int32_t DeliverRawPacket(VideoRawPacket& packet) override {
    trox::RtpBufferWrapper* wrapper = pool_.AcquireBuffer(0);
    if (wrapper == nullptr) return -1;
    wrapper->AddRef();
    const int32_t result = sender_->BuildRtpPacket(packet, *wrapper->buffer);
    benchmark::DoNotOptimize(wrapper->buffer->length);
    wrapper->Release();
    ++packets;
    return result;
  }
  int32_t DeliverFecPacket(trox::RtpBufferWrapper*) override { return 0; }
  int32_t DeliverArqPacket(trox::RtpBufferWrapper*) override { return 0; }
  uint64_t packets = 0;

 private:
  trox::RtpSender* sender_;
  trox::RtpBufferPool pool_;
};

TroxRtpParams SendParams() {
  TroxRtpParams params;
  params.payloadType = 96;
  params.enableBwe = 1;
  params.bweId = 1;
  params.enableRef = 1;
  params.refId = 4;
  return params;
}

void BM_PacketiseKeyFrame(benchmark::State& state) {
  const TroxCodecType codec = static_cast<TroxCodecType>(state.range(0));
  Bytes bytes = KeyFrame(codec);
  trox::RtpSender sender(0);
  sender.SetRtpParams(SendParams());
  sender.SetCodecType(codec);
  PoolSink sink(&sender);
  std::unique_ptr<trox::FrameDivide> divide = trox::FrameDivide::Create(false, codec);
  divide->RegisterPacketDeliverCallback(&sink);
  std::vector<trox::NalInfo> nals;
  nals.reserve(16);
  trox::FrameFecInfo plan;
  for (auto _ : state) {
    TroxFrameInfo frame;
    frame.data = bytes.data();
    frame.length = uint32_t(bytes.size());
    frame.timestamp += 3000;
    divide->GetNalInfo(frame, nals);
    trox::CalcPktLenWithoutFec(nals, plan);
    divide->DivideFrame(frame, nals, plan);
  }
  state.SetItemsProcessed(int64_t(sink.packets));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["packets_per_frame"] =
      state.iterations() != 0 ? double(sink.packets) / double(state.iterations()) : 0.0;
  state.counters["frame_bytes"] = double(bytes.size());
}
BENCHMARK(BM_PacketiseKeyFrame)->Arg(TROX_CODEC_H264)->Arg(TROX_CODEC_H265);

void BM_ParseRtpHeader(benchmark::State& state) {
  trox::RtpSender sender(0);
  sender.SetRtpParams(SendParams());
  std::vector<uint8_t> payload(1200, 0x5A);
  VideoRawPacket raw;
  raw.AddSegment(payload.data(), uint32_t(payload.size()));
  auto packet = std::make_unique<trox::RtpPacket>();
  sender.BuildRtpPacket(raw, *packet);
  trox::RtpHeaderParseInfo info;
  for (auto _ : state) {
    trox::RTPHeader header;
    benchmark::DoNotOptimize(trox::RtpReceiver::ParseRtpHeader(
        static_cast<const uint8_t*>(packet->buffer), packet->length, header, info));
    benchmark::DoNotOptimize(header.payload);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ParseRtpHeader);

}  // namespace
