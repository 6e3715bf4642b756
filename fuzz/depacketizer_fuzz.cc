// The depacketiser over arbitrary packet sequences: each input is one
// frame's worth of payloads (any codec, any flags), classified, checked for
// completeness and built, fully and partially, into a new buffer and into a
// caller's buffer that may be too small. Every payload lives in its own
// exact-size heap block, so any read beyond a payload is caught by the
// address sanitiser; a built frame must never claim more bytes than its
// buffer holds.
//
// Input: byte 0 picks the format (bits 0-1: H.264, H.265, E2EE), no-mark
// (bit 2), the reference check (bit 3) and a caller buffer (bit 4, its size
// from byte 1). Then records: [length][flags][payload bytes]; flags bit 0
// is the marker, bits 1-3 a sequence step (0 repeats the previous
// number), bit 4 leaves a hole in the list, bit 5 marks a parity packet.
// The same records then go into a jitter buffer as a packet stream (bit 6
// of byte 0 picks its policy).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "transport/recovery/depacketizer/frame_build.h"
#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/rtp_packet.h"
#include "platform/os/step_clock.h"

namespace {

constexpr uint32_t kMaxPackets = 48;

trox::RtpBufferPool& Pool() {
  static trox::RtpBufferPool* pool = [] {
    auto* p = new trox::RtpBufferPool();
    p->CreateStreamLock(0);
    return p;
  }();
  return *pool;
}

// The same records as a packet stream into a jitter buffer: every record is
// one received packet (its timestamp stepping with the flags), with a
// process turn, output and a NACK scan after each. Nothing may leak a
// packet reference: the pool must get every wrapper back.
void FeedJitterBuffer(const uint8_t* data, size_t size, bool e2ee, TroxCodecType codec,
                      uint32_t policy) {
  platform::os::ManualClock clock(1000 * 1000);
  trox::RtpBufferPool& pool = Pool();
  const uint32_t idleBefore = pool.GetFreeCount();
  {
    trox::JitterBuffer jb(TroxPacketId{}, &clock);
    TroxCodecParams codecParams;
    codecParams.codecType = codec;
    codecParams.enableE2EE = e2ee ? 1 : 0;
    jb.SetCodecParams(codecParams);
    TroxJitterBufferParams params;
    params.policy = policy;
    jb.SetParams(params);
    std::vector<uint16_t> lost;
    uint16_t seq = 65500;
    uint32_t ts = 0xFFFFF000u;
    size_t pos = 2;
    uint32_t count = 0;
    while (pos + 2 <= size && count++ < 200) {
      const uint32_t length = data[pos];
      const uint8_t flags = data[pos + 1];
      pos += 2;
      const uint32_t take = length <= size - pos ? length : static_cast<uint32_t>(size - pos);
      seq = static_cast<uint16_t>(seq + ((flags >> 1) & 7) - 1);
      if ((flags & 16) != 0) ts += 3000;
      trox::RtpBufferWrapper* w = pool.AcquireBuffer(0);
      if (w == nullptr || w->buffer == nullptr) break;
      w->AddRef();
      trox::RtpPacket& p = *w->buffer;
      p.Reset();
      if (take > 0) std::memcpy(p.buffer + 12, data + pos, take);
      pos += take;
      p.payload = p.buffer + 12;
      p.payloadLength = take;
      p.length = take + 12;
      p.sequenceNumber = seq;
      p.timestamp = ts;
      p.sendTimeMs = ts / 90;
      p.mark = flags & 1;
      p.frameMark = static_cast<uint8_t>(flags >> 6);
      jb.InputPacket(w);
      w->Release();
      clock.AdvanceMs(1 + (flags & 7) * 20);
      jb.Process();
      lost.clear();
      if (jb.GetLostPacketSn(lost) == 0 && lost.size() > 1000) __builtin_trap();
    }
  }
  if (pool.GetFreeCount() != idleBefore) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const uint32_t callerBufferSize = static_cast<uint32_t>(data[1]) * 8;
  const bool e2ee = (mode & 3) == 2;
  const TroxCodecType codec = (mode & 3) == 1 ? TROX_CODEC_H265 : TROX_CODEC_H264;
  const bool noMark = (mode & 4) != 0;
  const bool checkRef = (mode & 8) != 0;
  const bool useCallerBuffer = (mode & 16) != 0;

  std::unique_ptr<trox::FrameBuild> build = trox::FrameBuild::Create(e2ee, codec);
  if (build == nullptr) return 0;
  build->EnableReferenceExt((mode & 32) != 0);

  static trox::RtpPacket packets[kMaxPackets];
  trox::RtpBufferWrapper wrappers[kMaxPackets];
  trox::RtpBufferWrapper* entries[kMaxPackets] = {};
  std::vector<std::unique_ptr<uint8_t[]>> payloads;
  uint32_t count = 0;
  uint16_t seq = 65530;  // runs cross the wrap
  size_t pos = 2;
  while (pos + 2 <= size && count < kMaxPackets) {
    const uint32_t length = data[pos];
    const uint8_t flags = data[pos + 1];
    pos += 2;
    const uint32_t take = length <= size - pos ? length : static_cast<uint32_t>(size - pos);
    seq = static_cast<uint16_t>(seq + ((flags >> 1) & 7));
    if ((flags & 16) != 0) {
      entries[count++] = nullptr;
      pos += take;
      continue;
    }
    trox::RtpPacket& p = packets[count];
    p.Reset();
    std::unique_ptr<uint8_t[]> copy(take > 0 ? new uint8_t[take] : nullptr);
    if (take > 0) std::memcpy(copy.get(), data + pos, take);
    pos += take;
    p.payload = copy.get();
    p.payloadLength = take;
    p.length = take + 12;
    p.sequenceNumber = seq;
    p.timestamp = 3000;
    p.mark = flags & 1;
    p.isFec = (flags & 32) != 0 ? 1 : 0;
    p.frameMark = static_cast<uint8_t>(flags >> 6);
    trox::PacketParseInfo info;
    info.frameMark = p.frameMark;
    if (build->ParsePacket(p.payload, p.payloadLength, info) == 0) {
      p.frameType = info.nalKind;
      p.isKeyFrame = info.keyFrame;
      p.firstPkt = info.firstPkt;
      p.firstMb = info.firstMb;
    } else {
      p.frameType = (flags >> 6) + 5;  // unparsed: keep it as some kind anyway
    }
    payloads.push_back(std::move(copy));
    wrappers[count].buffer = &p;
    entries[count] = &wrappers[count];
    (void)build->GetFrameType(p);
    ++count;
  }
  const trox::PacketRun run{entries, count};
  int32_t refOutput = 0;
  const int32_t complete = build->CheckComplete(run, noMark, checkRef, refOutput);
  if (complete < 0 || complete > 7) __builtin_trap();

  for (bool full : {true, false}) {
    TroxFrameInfo frame;
    std::unique_ptr<uint8_t[]> callerBuffer;
    if (useCallerBuffer && callerBufferSize > 0) {
      callerBuffer.reset(new uint8_t[callerBufferSize]);
      frame.data = callerBuffer.get();
      frame.bufferSize = callerBufferSize;
    }
    const int32_t r = build->BuildFrame(run, frame, full);
    if (r != 0 && r != -1) __builtin_trap();
    if (frame.length > frame.bufferSize) __builtin_trap();
    if (frame.data != callerBuffer.get()) delete[] frame.data;
  }
  FeedJitterBuffer(data, size, e2ee, codec, (mode & 64) != 0 ? 1 : 0);
  return 0;
}
