// Received packet records handed to a channel's transport and on into the
// channel's receive stream, as the packet distribution does: the record's data
// length, CSRC count and payload/extension pointers come from the caller and
// must be checked against the record before anything is copied or rebased;
// what the transport accepts is decoded from the rebased payload pointer.
//
// Input: one configuration byte, then records, each a 20-byte description
//   data length (2, little-endian; may claim more than the data area),
//   payload offset (2, signed, from the data area; may point before or far
//   beyond it), payload length (2), extension offset (2, signed),
//   extension length in words (2), flags, payload type, CSRC count,
//   sequence (2), arrival step in ms, timestamp (4)
// followed by the record's data bytes (as many as the data length claims,
// at most the data area and what is left of the input).
// Flags: bit 0 no payload pointer, bit 1 no extension pointer, bit 2 RTCP,
// bit 3 a record one byte shorter than the smallest accepted, bit 4 second
// SSRC, bit 5 pull a 10 ms frame after it, bit 6 marker.
// Configuration byte: bits 0..1 the decoder rate, bit 2 timestamps on the
// 48 kHz clock, bits 4..6 extra pulls at the end.
//
// Pointers outside the record are formed from integers, never by pointer
// arithmetic past the data area; checks of what the transport queued are made
// on integer offsets too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/oxe_transport.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "platform/os/step_clock.h"

namespace {

constexpr int32_t kPoolSize = 48;
constexpr int32_t kMaxRecords = 24;
constexpr size_t kDescriptionBytes = 20;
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
  OXE_Transport* transport = nullptr;
  void* pair = nullptr;
  OXE_Packet* record = nullptr;  // the caller's record, rebuilt for every input record
  int16_t* frame = nullptr;
  Fixture() {
    OXE_OS_UseClock(&clock);
    oxe_engine::OXE_Codec_Mgr_CallBackRegCodec();
    OXE_PacketPool_Create(&pool, kPoolSize);
    oxe_engine::OXE_Transport_Create(&transport, 0, pool);
    OXE_Stream_Create(&pair, 3);
    record = new (std::nothrow) OXE_Packet();
    frame = new (std::nothrow) int16_t[kFrameSamples];
  }
  bool Ready() const {
    return pool != nullptr && transport != nullptr && pair != nullptr && record != nullptr &&
           frame != nullptr;
  }
};

Fixture& TheFixture() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The address `offset` bytes from `base`, made from integers: a caller's
// record may carry any address, and none of them is dereferenced here.
uint8_t* AddressAt(const uint8_t* base, int32_t offset) {
  const uintptr_t at =
      reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(static_cast<intptr_t>(offset));
  return reinterpret_cast<uint8_t*>(at);
}

// True when [inner, inner + length) lies inside the first `limit` bytes of `base`.
bool RangeInside(const uint8_t* base, uint32_t limit, const uint8_t* inner, uint64_t length) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  const uintptr_t at = reinterpret_cast<uintptr_t>(inner);
  return at >= start && at - start <= limit && length <= limit - (at - start);
}

void Pull(Fixture& f) {
  g_nowMs += 10;
  std::memset(f.frame, 0, sizeof(int16_t) * kFrameSamples);
  OXE_AudioFrame frame;
  std::memset(&frame, 0, sizeof(frame));
  frame.psData = f.frame;
  uint64_t sender = 0;
  if (OXE_Stream_GetFrame(f.pair, &frame, &sender) == 0 &&
      (frame.iLength < 0 ||
       frame.iLength > static_cast<int32_t>(sizeof(int16_t)) * kFrameSamples)) {
    __builtin_trap();
  }
}

// Rebuilds the caller's record from one description and its data bytes.
void BuildRecord(OXE_Packet* record, const uint8_t* d, const uint8_t* bytes, size_t count) {
  std::memset(static_cast<void*>(record), 0, sizeof(OXE_Packet));
  std::memcpy(record->aucData, bytes, count);
  const uint8_t flags = d[10];
  record->uiDataLen = Read16(d);
  record->pucPayload =
      (flags & 1) ? nullptr : AddressAt(record->aucData, static_cast<int16_t>(Read16(d + 2)));
  record->uiPayloadLen = Read16(d + 4);
  record->pucExtData =
      (flags & 2) ? nullptr : AddressAt(record->aucData, static_cast<int16_t>(Read16(d + 6)));
  record->usExtLen = Read16(d + 8);
  record->ucPayloadType = d[11] & 0x7F;
  record->ucCsrcCount = d[12];
  record->usSeqNum = Read16(d + 13);
  record->uiTimeStamp = Read32(d + 16);
  record->ucVersion = 2;
  record->ucMarker = (flags >> 6) & 1;
  record->ucExtension = record->pucExtData != nullptr ? 1 : 0;
  record->uiSsrc = (flags & 0x10) ? 0x5152u : 0x5151u;
  record->ucAudioLevel = 127;
  record->ullUserId = 77;
  record->uiRecvTime = g_nowMs;
  record->uiArrivalTime = g_nowMs;
}

// Takes what the transport queued and hands RTP on to the receive stream, as
// the packet distribution does; RTCP goes back to the pool.
void Distribute(Fixture& f) {
  OXE_Packet* queued = nullptr;
  while (OXE_PacketPool_GetPack(f.pool, &queued) == 0 && queued != nullptr) {
    const uint32_t dataLen = queued->uiDataLen;
    if (dataLen > OXE_PACKET_DATA_SIZE ||
        (queued->pucPayload != nullptr &&
         !RangeInside(queued->aucData, dataLen, queued->pucPayload, queued->uiPayloadLen)) ||
        (queued->pucExtData != nullptr &&
         !RangeInside(queued->aucData, dataLen, queued->pucExtData, 4ull * queued->usExtLen)) ||
        queued->ucCsrcCount > OXE_PACKET_CSRC_NUM) {
      __builtin_trap();  // an accepted record must describe its own copy
    }
    if (queued->enPackType == OXE_PACK_RTP) {
      OXE_Stream_PutPacket(f.pair, queued);  // takes the packet in every case
    } else {
      OXE_PacketPool_ReleasePack(queued);
    }
    queued = nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = TheFixture();
  if (!f.Ready() || size < 1) {
    return 0;
  }
  const uint8_t config = data[0];
  ++data;
  --size;
  static const int32_t kRates[4] = {8000, 16000, 24000, 48000};
  OXE_CodecInst codec;
  std::memset(&codec, 0, sizeof(codec));
  std::strcpy(codec.cCodecName, "opus");
  codec.iPayloadType = kOpusPt;
  codec.iSampleFreq = kRates[config & 3];
  OXE_Stream_SetDecoderMap(f.pair, &codec);
  OXE_Stream_SetTimeStampFormat(f.pair, (config >> 2) & 1);
  OXE_Stream_InitJb(f.pair);

  for (int32_t n = 0; n < kMaxRecords && size >= kDescriptionBytes; ++n) {
    const uint8_t* d = data;
    data += kDescriptionBytes;
    size -= kDescriptionBytes;
    size_t count = Read16(d);
    if (count > OXE_PACKET_DATA_SIZE) count = OXE_PACKET_DATA_SIZE;
    if (count > size) count = size;
    BuildRecord(f.record, d, data, count);
    data += count;
    size -= count;
    g_nowMs += d[15];

    const uint8_t flags = d[10];
    const uint32_t recordSize = (flags & 8) ? OXE_PACKET_RECORD_SIZE - 1 : sizeof(OXE_Packet);
    const int32_t freeBefore = OXE_PacketPool_GetFreeCount(f.pool);
    const int32_t result = oxe_engine::OXE_Transport_DataRecvEX(f.transport, f.record, recordSize,
                                                                (flags & 4) ? 1 : 0);
    if (result != 0 && OXE_PacketPool_GetFreeCount(f.pool) != freeBefore) {
      __builtin_trap();  // a refused record must give its packet back
    }
    Distribute(f);
    if (flags & 0x20) {
      Pull(f);
    }
  }
  for (int32_t i = 0; i < 2 + ((config >> 4) & 7); ++i) {
    Pull(f);
  }
  OXE_Stream_InitJb(f.pair);
  if (OXE_PacketPool_GetFreeCount(f.pool) != kPoolSize) {
    __builtin_trap();  // a packet was lost on the way or kept past the re-initialisation
  }
  return 0;
}
