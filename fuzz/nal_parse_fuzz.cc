// NAL classification and slice-start parsing over arbitrary bytes: the
// input is used as a received payload (classified and parsed for the start
// of a picture) and as an Annex B frame (listed, classified and packetised).
// Every listed unit and every packet segment must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/packetizer/frame_divide.h"
#include "transport/recovery/stream_parse/nal_classify.h"
#include "transport/recovery/stream_parse/stream_parse.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

// Checks that every segment is either the packetiser's own header bytes
// (at most 3) or inside the frame.
class BoundsSink : public trox::PacketDeliverCallback {
 public:
  int32_t DeliverRawPacket(VideoRawPacket& packet) override {
    if (packet.segmentCount > VideoRawPacket::kMaxSegments) __builtin_trap();
    for (uint32_t i = 0; i < packet.segmentCount; ++i) {
      const VideoRawSegment& s = packet.segments[i];
      const bool inFrame = s.data >= g_begin && s.data + s.length <= g_end;
      if (!inFrame && s.length > 3) __builtin_trap();
    }
    return 0;
  }
  int32_t DeliverFecPacket(trox::RtpBufferWrapper*) override { return 0; }
  int32_t DeliverArqPacket(trox::RtpBufferWrapper*) override { return 0; }
};

void CheckList(const std::vector<trox::NalInfo>& list) {
  for (const trox::NalInfo& nal : list) {
    if (nal.data < g_begin || nal.data + nal.length > g_end) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const uint32_t length = static_cast<uint32_t>(size);
  g_begin = data;
  g_end = data + size;

  trox::H264Info::ParseNalType(data, length);
  trox::H265Info::ParseNalType(data, length);
  for (uint32_t pos = 0; pos < 4; ++pos) {
    trox::H264Info::AnalysisLayerId(data, length, pos);
    trox::H265Info::AnalysisLayerId(data, length, pos);
  }
  trox::FindNalHeader(data, length);
  uint32_t value = 0;
  trox::StreamParseH264 h264;
  trox::StreamParseH265 h265;
  h264.ParseFirstMb(data, static_cast<int32_t>(length), value);
  h265.ParseFirstMb(data, static_cast<int32_t>(length), value);

  std::vector<trox::NalInfo> list;
  trox::H264Info::GetNalInfo(data, length, list);
  CheckList(list);
  trox::H265Info::GetNalInfo(data, length, list);
  CheckList(list);

  // The same bytes as an encoded frame through each packetiser.
  BoundsSink sink;
  const bool e2ee[] = {false, false, true};
  const TroxCodecType codecs[] = {TROX_CODEC_H264, TROX_CODEC_H265, TROX_CODEC_H264};
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<trox::FrameDivide> divide = trox::FrameDivide::Create(e2ee[i], codecs[i]);
    if (!divide) continue;
    divide->RegisterPacketDeliverCallback(&sink);
    TroxFrameInfo frame;
    frame.data = const_cast<uint8_t*>(data);
    frame.length = length;
    frame.frameType = size > 0 ? data[0] & 3 : 0;
    if (divide->GetNalInfo(frame, list) != 0) continue;
    CheckList(list);
    trox::FrameFecInfo plan;
    trox::CalcPktLenWithoutFec(list, plan);
    // Small cuts make many fragments out of short inputs.
    for (uint32_t n = 0; n < trox::kMaxPlanNals; ++n) {
      plan.packetLength[n] = size > 1 ? 1 + data[1] % 64 : plan.packetLength[n];
    }
    divide->DivideFrame(frame, list, plan);
  }
  return 0;
}
