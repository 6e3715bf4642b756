/*
 * Times one audio frame through the send and receive pipeline by recognising its RTP timestamp at
 * numbered points, and separately writes RTP packets to a dump file in rtpplay format. The delay
 * half is one process-wide set of atomics without a lock: point 0 picks a frame and computes the
 * timestamps to expect, later points store the time since the previous match, and the last point
 * logs all stages. The dump half is a heap object per file whose own lock serialises open, write
 * and close.
 */
#include "audio_engine/utility/oxe_delay_monitor.h"

#include <stdint.h>
#include <string.h>
#include <atomic>
#include <new>

#include "audio_engine/utility/oxe_log.h"

namespace {

struct DelayMonitor {
  std::atomic<int32_t> enabled{0};
  std::atomic<int32_t> traced{0};  // a capture timestamp is being followed
  std::atomic<uint32_t> captureTs{0};
  std::atomic<uint32_t> playoutTs{0};
  std::atomic<uint32_t> lastMs{0};
  std::atomic<uint32_t> srcRate{0};
  std::atomic<uint32_t> procRate{0};
  std::atomic<int32_t> captureOffsetMs{0};
  std::atomic<int32_t> playoutOffsetMs{0};
  std::atomic<int32_t> renderExtraMs{0};
  std::atomic<uint32_t> stages[OXE_DELAY_MONITOR_STAGES];
  std::atomic<uint32_t> calls{0};
};

DelayMonitor g_monitor;

// Stage durations since the last stage passed, for a matching timestamp.
void Stage(int32_t point, uint32_t ts, uint32_t expected) {
  // Frames other than the traced one pass through here constantly and must leave both the stages
  // and lastMs untouched.
  if (ts != expected) {
    return;
  }
  const uint32_t now = OXE_OS_GetTickMs();
  // Point n fills slot n - 1, so with lastMs 100 and a tick of 112 at point 3, stages[2] becomes
  // 12. Unsigned subtraction keeps this right when the tick counter wraps. A point that never
  // matches keeps its old value, and its time falls into the next point that does match.
  g_monitor.stages[point - 1].store(now - g_monitor.lastMs.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
  g_monitor.lastMs.store(now, std::memory_order_relaxed);
}

uint32_t StageMs(int32_t index) { return g_monitor.stages[index].load(std::memory_order_relaxed); }

}  // namespace

void OXE_DelayMonitor_Init(uint32_t srcRate, uint32_t procRate) {
  g_monitor.enabled.store(0);
  g_monitor.traced.store(0);
  g_monitor.captureTs.store(0);
  g_monitor.playoutTs.store(0);
  g_monitor.lastMs.store(0);
  g_monitor.captureOffsetMs.store(0);
  g_monitor.playoutOffsetMs.store(0);
  g_monitor.renderExtraMs.store(0);
  g_monitor.calls.store(0);
  for (std::atomic<uint32_t>& stage : g_monitor.stages) {
    stage.store(0);
  }
  g_monitor.srcRate.store(srcRate);
  g_monitor.procRate.store(procRate);
}

void OXE_DelayMonitor_SetProcRate(uint32_t procRate) { g_monitor.procRate.store(procRate); }

void OXE_DelayMonitor_SetRenderExtra(int32_t ms) { g_monitor.renderExtraMs.store(ms); }

// Counters and expected timestamps are not reset here; new offsets take effect when point 0 next
// picks a frame.
void OXE_DelayMonitor_Enable(int32_t on, int32_t captureOffsetMs, int32_t playoutOffsetMs) {
  g_monitor.captureOffsetMs.store(captureOffsetMs);
  g_monitor.playoutOffsetMs.store(playoutOffsetMs);
  g_monitor.enabled.store(on != 0 ? 1 : 0);
}

int32_t OXE_DelayMonitor_IsOn(void) { return g_monitor.enabled.load(); }

void OXE_DelayMonitor_Process(int32_t point, uint32_t ts) {
  if (g_monitor.enabled.load(std::memory_order_relaxed) == 0 || point < 0 ||
      point > OXE_DELAY_MONITOR_STAGES) {
    return;
  }
  if (point == 0) {
    // The count goes back to zero only once a frame is picked, so while the source rate is 0 it
    // stays past the threshold and the first call after a rate is set starts a trace.
    if (g_monitor.calls.fetch_add(1, std::memory_order_relaxed) + 1 < OXE_DELAY_MONITOR_TRACE_EVERY) {
      return;
    }
    const uint32_t src = g_monitor.srcRate.load(std::memory_order_relaxed);
    const uint32_t proc = g_monitor.procRate.load(std::memory_order_relaxed);
    if (src == 0) {
      return;  // no rates yet: nothing can be traced
    }
    // Later points see timestamps in the processing rate. With src 48000, proc 16000 and an offset
    // of 20 ms, ts 48000 becomes 16000 + 20 * 16 = 16320.
    const double scaled = static_cast<double>(ts) / src * proc;
    // Upsampling can push the product past 32 bits; going through uint64_t keeps the low 32 bits,
    // as RTP timestamps wrap, where a direct cast from double would be undefined. A negative
    // offset also works, by modular arithmetic.
    const uint32_t capture =
        static_cast<uint32_t>(static_cast<uint64_t>(scaled)) +
        static_cast<uint32_t>(g_monitor.captureOffsetMs.load(std::memory_order_relaxed)) *
            (proc / 1000);
    g_monitor.captureTs.store(capture, std::memory_order_relaxed);
    g_monitor.playoutTs.store(
        capture + static_cast<uint32_t>(g_monitor.playoutOffsetMs.load(std::memory_order_relaxed)),
        std::memory_order_relaxed);
    g_monitor.lastMs.store(OXE_OS_GetTickMs(), std::memory_order_relaxed);
    g_monitor.traced.store(1, std::memory_order_relaxed);
    g_monitor.calls.store(0, std::memory_order_relaxed);
    return;
  }
  if (g_monitor.traced.load(std::memory_order_relaxed) == 0) {
    return;
  }
  // Points 1 and 2 are matched against the capture timestamp, the later ones against the playout
  // timestamp.
  Stage(point, ts,
        point <= 2 ? g_monitor.captureTs.load(std::memory_order_relaxed)
                   : g_monitor.playoutTs.load(std::memory_order_relaxed));
  if (point == OXE_DELAY_MONITOR_STAGES && ts == g_monitor.playoutTs.load(std::memory_order_relaxed)) {
    // The extra render time is added after Stage has stored the last slot and before logging, so
    // the log and OXE_DelayMonitor_GetStages both include it.
    g_monitor.stages[OXE_DELAY_MONITOR_STAGES - 1].fetch_add(
        static_cast<uint32_t>(g_monitor.renderExtraMs.load(std::memory_order_relaxed)),
        std::memory_order_relaxed);
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
            "......OXE_DelayMonitor_Process vqeup:%u, confUp:%u, encAndPack:%u, NetatePack:%u, "
            "srtpEnc:%u, Net:%u",
            StageMs(0), StageMs(1), StageMs(2), StageMs(3), StageMs(4), StageMs(5));
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
            "......srtpDec:%u, netateParse:%u, jbPm:%u, jbDec:%u, confDown:%u, vqeDown:%u",
            StageMs(6), StageMs(7), StageMs(8), StageMs(9), StageMs(10), StageMs(11));
  }
}

// Slots are read one by one, so a copy taken during a trace can mix values of two frames.
void OXE_DelayMonitor_GetStages(uint32_t out[OXE_DELAY_MONITOR_STAGES]) {
  if (out == nullptr) {
    return;
  }
  for (int32_t i = 0; i < OXE_DELAY_MONITOR_STAGES; ++i) {
    out[i] = StageMs(i);
  }
}

// ------------------------------------------------------------- RTP dump ----

namespace {

// Most significant byte first, whatever the host order: 0x1234 is written as 0x12, 0x34.
void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

void PutU32(uint8_t* at, uint32_t value) {
  PutU16(at, value >> 16);
  PutU16(at + 2, value & 0xFFFF);
}

// A record's 16-bit length field also counts its 8-byte header, which leaves 65527 bytes for the
// packet.
constexpr uint32_t kMaxDumpPacket = 65535 - 8;

}  // namespace

// On failure *out is null, provided out itself is not, and nothing stays allocated.
int32_t OXE_RtpDump_New(OXE_RtpDump** out) {
  if (out == nullptr) {
    return -1;
  }
  *out = nullptr;
  OXE_RtpDump* dump = new (std::nothrow) OXE_RtpDump;
  if (dump == nullptr) {
    return -1;
  }
  memset(dump, 0, sizeof(*dump));
  dump->hLock = OXE_OS_CriticalSection_Create();
  if (dump->hLock == nullptr) {
    delete dump;
    return -1;
  }
  *out = dump;
  return 0;
}

// Close takes the lock, so it has to run before the lock is destroyed. No other thread may still
// be using the dump.
void OXE_RtpDump_Destroy(OXE_RtpDump* dump) {
  if (dump == nullptr) {
    return;
  }
  OXE_RtpDump_Close(dump);
  OXE_OS_CriticalSection_Destroy(dump->hLock);
  delete dump;
}

int32_t OXE_RtpDump_Open(OXE_RtpDump* dump, const char* path) {
  if (dump == nullptr || path == nullptr) {
    return -1;
  }
  OXE_OS_CriticalSection_Enter(dump->hLock);
  int32_t result = -1;
  // A dump that is already open is refused with -1 and its current file is left alone.
  if (dump->iOpen == 0) {
    FILE* file = OXE_OS_FileOpen(path, "wb");
    if (file != nullptr) {
      // Text line, then the binary file header: start time (s, us), source
      // address, port, padding; all zero where unknown.
      static const char kLine[] = "#!rtpplay1.0 0.0.0.0/0\n";
      uint8_t header[16] = {};
      const uint32_t now = OXE_OS_GetTickMs();
      // The start time is the engine tick, not the wall clock: 12345 ms gives 12 s and 345000 us.
      PutU32(header, now / 1000);
      PutU32(header + 4, (now % 1000) * 1000);
      if (OXE_OS_FileWrite(kLine, 1, sizeof(kLine) - 1, file) == sizeof(kLine) - 1 &&
          OXE_OS_FileWrite(header, 1, sizeof(header), file) == sizeof(header)) {
        // The object takes the file only after both headers are written in full; otherwise the
        // file is closed and a later Open can try again.
        dump->pFile = file;
        dump->iOpen = 1;
        dump->uiStartMs = now;
        result = 0;
      } else {
        OXE_OS_FileClose(file);
      }
    }
  }
  OXE_OS_CriticalSection_Leave(dump->hLock);
  return result;
}

int32_t OXE_RtpDump_Write(OXE_RtpDump* dump, const uint8_t* data, uint32_t len) {
  if (dump == nullptr || data == nullptr || len == 0 || len > kMaxDumpPacket) {
    return -1;
  }
  OXE_OS_CriticalSection_Enter(dump->hLock);
  int32_t result = -1;
  if (dump->iOpen != 0) {
    uint8_t record[8];
    // Total record length, packet length, then milliseconds since Open: a 172-byte packet stores
    // 180 and 172.
    PutU16(record, len + 8);
    PutU16(record + 2, len);
    PutU32(record + 4, OXE_OS_GetTickMs() - dump->uiStartMs);
    if (OXE_OS_FileWrite(record, 1, sizeof(record), dump->pFile) == sizeof(record) &&
        OXE_OS_FileWrite(data, 1, len, dump->pFile) == len) {
      result = 0;
    }
  }
  OXE_OS_CriticalSection_Leave(dump->hLock);
  return result;
}

// Closing a dump that is not open does nothing and still returns 0, which lets Destroy call it
// unconditionally.
int32_t OXE_RtpDump_Close(OXE_RtpDump* dump) {
  if (dump == nullptr) {
    return -1;
  }
  OXE_OS_CriticalSection_Enter(dump->hLock);
  if (dump->iOpen != 0) {
    OXE_OS_FileFlush(dump->pFile);
    OXE_OS_FileClose(dump->pFile);
    dump->pFile = nullptr;
    dump->iOpen = 0;
  }
  OXE_OS_CriticalSection_Leave(dump->hLock);
  return 0;
}
