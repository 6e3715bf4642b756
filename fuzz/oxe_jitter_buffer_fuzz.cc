// Fuzz target for the audio jitter buffer: arbitrary packet sequences
// (sequence numbers, timestamps, payload lengths and types, SSRCs and arrival
// spacing taken from the input) are stored, taken and pulled as the receive
// path and the render pull would. After every step the store must still be a
// consistent list in timestamp order, and every packet record must be either
// in the store or back in its pool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "platform/os/step_clock.h"

namespace {

// Packets come only from this pool, so the figure also bounds the store: a walk that meets more
// than 48 records has hit a loop in the links.
constexpr int32_t kPoolSize = 48;

// Milliseconds, moved only by the input's own steps. It runs on from one input to the next instead
// of restarting at 1000.
uint32_t g_now = 1000;
// The engine clock reads g_now.
class TickClock : public platform::os::Clock {
 public:
  // Widened before the multiplication: in 32 bits the product would wrap once g_now passed
  // 4294967.
  int64_t NowUs() const override { return int64_t{g_now} * 1000; }
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  // Past the end this yields 0, so an operation cut short by the end of the input still completes,
  // with zero fields.
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() << 8 | U8()); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) << 16 | U16(); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Takes due packets and releases them, 20 ms of output each, so the store
// drains as it would under a decoder.
struct DrainPcm {
  int32_t count = 0;
  static int32_t Init(void* pcm, OXE_JB*, uint32_t) {
    static_cast<DrainPcm*>(pcm)->count = 0;
    return 0;
  }
  static int32_t Fill(void* pcm, OXE_JB* jb) {
    DrainPcm* self = static_cast<DrainPcm*>(pcm);
    OXE_JB_Timing* timing = OXE_JB_GetTiming(jb);
    OXE_Packet* packet = nullptr;
    // One fiftieth of a second in samples: 960 at 48000 Hz, 160 at 8000 Hz.
    const int32_t unit = static_cast<int32_t>(timing->uiSampleRate / 50);
    if (OXE_JB_TakePacket(jb, &packet) == 0) {
      JBAdjustStatistcs(jb, packet);
      timing->uiPlayoutTs = packet->uiTimeStamp;
      timing->iSamplesPerPacket = unit;
      // Released last, because the statistics call and the playout timestamp above still read the
      // packet.
      OXE_PacketPool_ReleasePack(packet);
    } else if (timing->iPlayState == 1) {
      timing->uiPlayoutTs += static_cast<uint32_t>(unit);
    } else {
      timing->iConcealAcc += unit;
    }
    // Counted whether or not a packet was due, so an empty store still yields output.
    self->count += unit;
    return 0;
  }
  static int32_t Output(void* pcm) { return static_cast<DrainPcm*>(pcm)->count; }
  static void Read(void* pcm, int16_t* data, int32_t samples) {
    memset(data, 0, sizeof(int16_t) * static_cast<size_t>(samples));
    static_cast<DrainPcm*>(pcm)->count -= samples;
  }
  static int32_t Held(void* pcm) { return static_cast<DrainPcm*>(pcm)->count; }
};

void CheckStore(OXE_JB* jb, OXE_PacketPool* pool) {
  OXE_JB_Lock(jb);
  const OXE_JB_PacketStore* store = OXE_JB_GetStore(jb);
  int32_t count = 0;
  const OXE_Packet* newer = nullptr;
  for (const OXE_Packet* p = store->pstHead; p != nullptr; p = p->pstNext) {
    if (p->pstPrev != newer) abort();
    // The head holds the newest packet, so timestamps may only fall or stay equal towards the
    // tail.
    if (newer != nullptr && OXE_JB_TimestampLater(p->uiTimeStamp, newer->uiTimeStamp) != 0) abort();
    newer = p;
    if (++count > kPoolSize) abort();
  }
  // With an empty store the loop never runs, so the tail must be null and the recorded count 0.
  if (newer != store->pstTail || count != store->iPacketNum) abort();
  // Holds between steps only, when no packet is in a caller's hands.
  if (OXE_PacketPool_GetFreeCount(pool) + count != kPoolSize) abort();
  OXE_JB_Unlock(jb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TickClock clock;
  OXE_OS_UseClock(&clock);
  Reader in(data, size);
  static const uint32_t kRates[] = {8000, 16000, 24000, 32000, 48000};
  OXE_JB_Params params;
  params.enJBMode = in.U8() & 1u;
  params.plcMode = in.U8() & 1u;
  params.initDepth = in.U8() * 4;
  // Built on initDepth so the maximum is never below it: bytes 10 and 5 give depths of 40 and 60.
  params.maxDelay = params.initDepth + in.U8() * 4;
  const uint32_t rate = kRates[in.U8() % 5];

  OXE_PacketPool* pool = nullptr;
  OXE_JB* jb = nullptr;
  if (OXE_PacketPool_Create(&pool, kPoolSize) != 0 || OXE_JB_Create(&jb) != 0) {
    abort();
  }
  DrainPcm pcm;
  // The table carries the address of the local pcm, which therefore has to outlive the jitter
  // buffer.
  const OXE_JB_PcmOps ops = {&DrainPcm::Init, &DrainPcm::Fill, &DrainPcm::Output, &DrainPcm::Read,
                             &DrainPcm::Held, nullptr, nullptr, &pcm};
  OXE_JB_SetPcmProcess(jb, &ops);
  if (OXE_JB_Init(jb, &params, rate, 0) == 0) {
    int16_t out[OXE_JB_ZERO_BLOCK];
    int32_t samples = 0;
    while (!in.Empty()) {
      const uint8_t op = in.U8();
      // Of the 256 values, 160 store a packet, 80 pull audio and 16 read statistics.
      if (op < 0xA0) {
        OXE_Packet* packet = nullptr;
        const uint16_t seq = in.U16();
        const uint32_t ts = in.U32();
        const uint8_t pt = in.U8();
        const uint8_t len = in.U8();
        g_now += in.U8();
        // The fields are read before this test, so with an empty pool the packet is skipped but
        // the input stays aligned.
        if (OXE_Packet_GetEmptyPack(pool, &packet) == 0) {
          packet->usSeqNum = seq;
          packet->uiTimeStamp = ts;
          packet->ucPayloadType = pt & 0x7F;
          packet->uiPayloadLen = len;
          // Operations 0x80 to 0x9F carry the second SSRC, those below 0x80 the first.
          packet->uiSsrc = (op & 0x80) != 0 ? 0x2222 : 0x1111;
          packet->uiArrivalTime = g_now;
          // The packet is not released here whatever the result; CheckStore then proves it is
          // stored or back in the pool.
          if (OXE_JB_AddPacket(jb, packet) == OXE_JB_ERR_REINIT) {
            OXE_JB_Init(jb, &params, rate, 1);
          }
        }
      } else if (op < 0xF0) {
        g_now += 5;
        if (OXE_JB_CheckBufStatus(jb) == OXE_JB_ERR_REINIT) {
          OXE_JB_Init(jb, &params, rate, 1);
        }
        OXE_JB_GetPcmData(jb, out, &samples);
      } else {
        OXE_JB_ComputeStatInfo(jb, 0);
        OXE_JB_Stat stat;
        OXE_JB_GetStat(jb, &stat);
      }
      CheckStore(jb, pool);
    }
  }
  OXE_JB_Destroy(jb);
  // Destroying the jitter buffer must return the packets it still held, so this count comes after
  // that and before the pool goes.
  if (OXE_PacketPool_GetFreeCount(pool) != kPoolSize) abort();
  OXE_PacketPool_Destroy(pool);
  OXE_OS_UseClock(nullptr);
  return 0;
}
