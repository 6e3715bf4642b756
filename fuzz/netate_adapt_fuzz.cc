// Received bytes at the network adaptation's adapter: RTP packet records
// through OXE_AdaptNetATE_Parse (header parse, redundancy decoder, network
// model identification, block times) with the reorder buffer drained after
// each, and RTCP through OXE_AdaptNetATE_PutRtcpForIdentify (feedback APP
// reader and the bandwidth and redundancy control it drives).
//
// Input: one configuration byte (bit 0 automatic control, bit 1 redundancy
// on, bit 2 feedback reports built after every packet), then records of
//   kind (bit 0: 0 RTP, 1 RTCP; bits 4..7 arrival step in 5 ms units),
//   length (2 bytes, big-endian), then `length` bytes
// (the last record takes what is left). An RTCP record is walked as a
// compound packet: every APP in it is handed over with the length its header
// declares (cut at the record's end), then the whole record once more. Each
// piece handed over lives in its own heap block of exactly its size.
// An adapter instance (all of its state fixed-size) serves 64 inputs, with
// its reorder buffer reset between them, and is then made afresh: creating
// one per input would spend the run in allocation. A fresh instance first
// packs 200 outgoing packets (sequence 0..199) so that feedback naming them
// reaches the control's rate and redundancy decisions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "netate/core/oxe_netate.h"
#include "netate/core/oxe_redundancy.h"
#include "netate/osbase/oxe_string.h"
#include "platform/os/step_clock.h"

namespace {

constexpr int32_t kMaxRecords = 32;
constexpr size_t kRecordHeader = 3;
constexpr uint8_t kRtcpApp = 204;
constexpr uint32_t kInputsPerInstance = 64;

platform::os::ManualClock g_clock(INT64_C(1000000) * 1000);
uint32_t NowMs() { return static_cast<uint32_t>(g_clock.NowMs()); }

OXE_SendCodecInfo g_codec;

int32_t GetCodec(void*, OXE_SendCodecInfo* out) {
  *out = g_codec;
  return 0;
}
int32_t SetCodec(void*, const OXE_SendCodecInfo* in) {
  g_codec = *in;
  return 0;
}

void ResetCodec() {
  std::memset(&g_codec, 0, sizeof(g_codec));
  std::strcpy(g_codec.cCodecName, "opus");
  g_codec.iPayloadType = 111;
  g_codec.iSampleFreq = 16000;
  g_codec.iChannels = 1;
  g_codec.iRate = 20000;
  g_codec.iPacketSize = 320;
}

struct Fixture {
  OXE_Packet* packet = nullptr;
  OXE_Packet* out = nullptr;
  OXE_Packet* rtcp = nullptr;
  OXE_ADAPT_NETATE_HANDLE* handle = nullptr;
  uint32_t inputs = 0;
  Fixture() {
    NetATE_UseClock(&g_clock);
    packet = new OXE_Packet;
    out = new OXE_Packet;
    rtcp = new OXE_Packet;
  }
};

Fixture& TheFixture() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void Check(const OXE_Packet* p) {
  const uint8_t* begin = p->aucData;
  const uint8_t* end = p->aucData + p->uiDataLen;
  if (p->uiDataLen > OXE_NETATE_MAX_PACKET) __builtin_trap();
  if (p->pucPayload < begin || p->pucPayload + p->uiPayloadLen > end) __builtin_trap();
  if (p->ucExtension != 0 && (p->pucExtData < begin || p->pucExtData + 4u * p->usExtLen > end)) {
    __builtin_trap();
  }
}

void PutRtcp(OXE_ADAPT_NETATE_HANDLE* h, const uint8_t* bytes, size_t length) {
  uint8_t* block = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
  if (block == nullptr) return;
  if (length != 0) std::memcpy(block, bytes, length);
  int32_t claimed = 7;
  OXE_AdaptNetATE_PutRtcpForIdentify(h, block, static_cast<uint32_t>(length), &claimed);
  if (claimed != 0 && claimed != 1) __builtin_trap();
  std::free(block);
}

void Rtp(Fixture& f, OXE_ADAPT_NETATE_HANDLE* h, const uint8_t* bytes, size_t length) {
  OXE_Packet* p = f.packet;
  std::memset(p, 0, sizeof(OXE_Packet));
  std::memcpy(p->aucData, bytes, length);
  p->uiDataLen = static_cast<uint32_t>(length);
  p->uiArrivalTime = NowMs();
  p->enPackType = OXE_PACK_RTP;
  if (OXE_AdaptNetATE_Parse(h, p) == 0) Check(p);
  for (int i = 0; i < OXE_RED_REORDER_SIZE + 1; ++i) {
    std::memset(f.out, 0, sizeof(OXE_Packet));
    if (OXE_AdaptNetATE_GetPacket(h, f.out) != 0) break;
    if (f.out->uiDataLen > OXE_RED_ENTRY_BYTES) __builtin_trap();
  }
}

void Prime(Fixture& f, OXE_ADAPT_NETATE_HANDLE* h) {
  OXE_AdaptNetATE_RegCodecCallback(h, &SetCodec, &GetCodec, nullptr);
  const OXE_NETATE_PARAMS_STRU params = {1, 30000, 7000, 100000, 640, 320, 0, 6, 950, 50};
  OXE_AdaptNetATE_SetParams(h, &params);
  OXE_AdaptNetATE_SetMode(h, 1);
  OXE_Packet* p = f.packet;
  for (uint32_t seq = 0; seq < 200; ++seq) {
    std::memset(p, 0, sizeof(OXE_Packet));
    uint8_t* b = p->aucData;
    b[0] = 0x80;
    b[1] = 111;
    NetATE_Write16(b + 2, static_cast<uint16_t>(seq));
    NetATE_Write32(b + 4, 320u * seq);
    NetATE_Write32(b + 8, 0x1111AAAAu);
    std::memset(b + 12, static_cast<int>(seq), 40);
    p->uiDataLen = 52;
    OXE_AdaptNetATE_Pack(h, p);
    g_clock.AdvanceMs(20);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = TheFixture();
  if (size < 1 || size > 16384) return 0;
  const uint8_t config = data[0];
  ++data;
  --size;
  if (f.handle == nullptr || f.inputs++ % kInputsPerInstance == 0) {
    OXE_AdaptNetATE_Delete(f.handle);
    f.handle = nullptr;
    if (OXE_AdaptNetATE_Create(&f.handle) != 0 || f.handle == nullptr) return 0;
    ResetCodec();
    Prime(f, f.handle);
  }
  OXE_ADAPT_NETATE_HANDLE* h = f.handle;
  const OXE_NETATE_PARAMS_STRU params = {config & 1, 30000, 7000, 100000, 640, 320, 0, 6, 950, 50};
  OXE_AdaptNetATE_SetParams(h, &params);
  OXE_AdaptNetATE_SetMode(h, config & 1);
  OXE_AdaptNetATE_SetREDMode(h, (config >> 1) & 1);

  for (int32_t n = 0; n < kMaxRecords && size >= kRecordHeader; ++n) {
    const uint8_t kind = data[0];
    size_t length = static_cast<size_t>((data[1] << 8) | data[2]);
    data += kRecordHeader;
    size -= kRecordHeader;
    if (length > size) length = size;
    if (length > OXE_PACKET_DATA_SIZE) length = OXE_PACKET_DATA_SIZE;
    g_clock.AdvanceMs(5u * (kind >> 4));
    if ((kind & 1) == 0) {
      Rtp(f, h, data, length);
    } else {
      for (size_t at = 0; at + 4 <= length;) {
        const size_t declared = 4u * (static_cast<size_t>((data[at + 2] << 8) | data[at + 3]) + 1u);
        const size_t piece = declared < length - at ? declared : length - at;
        if (data[at + 1] == kRtcpApp) PutRtcp(h, data + at, piece);
        at += declared;
      }
      PutRtcp(h, data, length);
    }
    if (config & 4) {
      int32_t compound = 0;
      std::memset(f.rtcp, 0, sizeof(OXE_Packet));
      if (OXE_AdaptNetATE_GetRtcpApp(h, f.rtcp, 0x2222BBBBu, &compound) == 0 &&
          (f.rtcp->uiDataLen == 0 || f.rtcp->uiDataLen > OXE_NETATE_MAX_PACKET)) {
        __builtin_trap();
      }
    }
    data += length;
    size -= length;
  }
  OXE_AdaptNetATE_Reset(h);
  return 0;
}
