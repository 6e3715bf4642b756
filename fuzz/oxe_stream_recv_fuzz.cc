// Received packet records fed into a channel's receive stream: payload-type
// mapping and refusal, telephone-event packets, Opus payloads through the
// jitter buffer and decoder, and the 10 ms pull.
//
// Input: one configuration byte, then packets, each
//   length (2 bytes, big-endian), payload type, sequence (2), timestamp (4),
//   flags (bit 0 second SSRC, bit 1 pull a frame after it, bit 2 marker,
//   bits 4..7 arrival step in 5 ms units), then `length` payload bytes
// (the last packet takes what is left). Configuration byte: bits 0..1 the
// decoder rate, bit 2 timestamps on the 48 kHz clock, bit 3 the Opus decoder
// on a second payload type, bits 4..6 extra pulls at the end.
// One stream pair serves every input (its state is all fixed-size); the
// jitter buffer is re-initialised after each input and every pool packet must
// then be back in the pool. Every pulled frame must fit its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "platform/os/step_clock.h"

namespace {

constexpr int32_t kPoolSize = 48;
constexpr int32_t kMaxPackets = 24;
constexpr size_t kHeaderBytes = 10;
constexpr size_t kRtpHeader = 12;
constexpr uint8_t kOpusPt = 111;
constexpr int32_t kFrameSamples = 960;  // 20 ms at 48 kHz

uint32_t g_nowMs = 1000;

// The engine clock reads g_nowMs.
class TickClock : public platform::os::Clock {
 public:
  int64_t NowUs() const override { return int64_t{g_nowMs} * 1000; }
};

struct Fixture {
  TickClock clock;
  OXE_PacketPool* pool = nullptr;
  void* pair = nullptr;
  int16_t* frame = nullptr;
  Fixture() {
    OXE_OS_UseClock(&clock);
    oxe_engine::OXE_Codec_Mgr_CallBackRegCodec();
    OXE_PacketPool_Create(&pool, kPoolSize);
    OXE_Stream_Create(&pair, 3);
    frame = new int16_t[kFrameSamples];
  }
};

Fixture& TheFixture() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Read32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void Pull(Fixture& f, void* pair) {
  g_nowMs += 10;
  std::memset(f.frame, 0, sizeof(int16_t) * kFrameSamples);
  OXE_AudioFrame frame;
  std::memset(&frame, 0, sizeof(frame));
  frame.psData = f.frame;
  uint64_t sender = 0;
  if (OXE_Stream_GetFrame(pair, &frame, &sender) == 0 &&
      (frame.iLength < 0 || frame.iLength > static_cast<int32_t>(sizeof(int16_t)) * kFrameSamples)) {
    __builtin_trap();
  }
}

// A pool packet filled as the transport hands a received RTP packet over.
OXE_Packet* Fill(Fixture& f, const uint8_t* header, const uint8_t* payload, size_t length) {
  OXE_Packet* p = nullptr;
  if (OXE_Packet_GetEmptyPack(f.pool, &p) != 0 || p == nullptr) {
    return nullptr;
  }
  OXE_PacketPool* owner = p->pstOwner;
  std::memset(static_cast<void*>(p), 0, sizeof(OXE_Packet));
  p->pstOwner = owner;
  const uint8_t pt = header[2] & 0x7F;
  const uint8_t flags = header[9];
  p->aucData[0] = 0x80;
  p->aucData[1] = static_cast<uint8_t>(((flags & 4) << 5) | pt);
  std::memcpy(p->aucData + 2, header + 3, 6);
  std::memcpy(p->aucData + kRtpHeader, payload, length);
  p->uiDataLen = static_cast<uint32_t>(kRtpHeader + length);
  p->pucPayload = p->aucData + kRtpHeader;
  p->uiPayloadLen = static_cast<uint32_t>(length);
  p->ucVersion = 2;
  p->ucMarker = (flags >> 2) & 1;
  p->ucPayloadType = pt;
  p->usSeqNum = Read16(header + 3);
  p->uiTimeStamp = Read32(header + 5);
  p->uiSsrc = (flags & 1) ? 0x5152u : 0x5151u;
  p->ucAudioLevel = 127;
  p->ullUserId = 77;
  p->uiRecvTime = g_nowMs;
  p->uiArrivalTime = g_nowMs;
  p->enPackType = OXE_PACK_RTP;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = TheFixture();
  if (f.pool == nullptr || f.pair == nullptr || size < 1) {
    return 0;
  }
  const uint8_t config = data[0];
  ++data;
  --size;
  void* pair = f.pair;
  static const int32_t kRates[4] = {8000, 16000, 24000, 48000};
  OXE_CodecInst codec;
  std::memset(&codec, 0, sizeof(codec));
  std::strcpy(codec.cCodecName, "opus");
  codec.iPayloadType = (config & 8) ? kOpusPt - 15 : kOpusPt;
  codec.iSampleFreq = kRates[config & 3];
  OXE_Stream_SetDecoderMap(pair, &codec);
  OXE_Stream_SetTimeStampFormat(pair, (config >> 2) & 1);
  OXE_Stream_InitJb(pair);

  for (int32_t n = 0; n < kMaxPackets && size >= kHeaderBytes; ++n) {
    const uint8_t* header = data;
    size_t length = Read16(header);
    data += kHeaderBytes;
    size -= kHeaderBytes;
    if (length > size) length = size;
    if (length > OXE_PACKET_DATA_SIZE - kRtpHeader) length = OXE_PACKET_DATA_SIZE - kRtpHeader;
    g_nowMs += 5u * (header[9] >> 4);
    OXE_Packet* packet = Fill(f, header, data, length);
    data += length;
    size -= length;
    if (packet != nullptr) {
      OXE_Stream_PutPacket(pair, packet);  // takes the packet in every case
    }
    if (header[9] & 2) {
      Pull(f, pair);
    }
  }
  for (int32_t i = 0; i < 2 + ((config >> 4) & 7); ++i) {
    Pull(f, pair);
  }
  OXE_Stream_InitJb(pair);
  if (OXE_PacketPool_GetFreeCount(f.pool) != kPoolSize) {
    __builtin_trap();  // a packet was lost by the stream or kept past the re-initialisation
  }
  return 0;
}
