// The engine's neighbour table names the delay monitor and the RTP dump by
// these C entries; they forward to the monitor and the dump writer.
#include <stdint.h>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_delay_monitor.h"

extern "C" {

void OXE_DelayMonitor_Point(int32_t point, int32_t frameStamp) {
  OXE_DelayMonitor_Process(point, static_cast<uint32_t>(frameStamp));
}

int32_t OXE_DelayMonitor_IsEnabled(void) { return OXE_DelayMonitor_IsOn(); }

// The channel and dump index name the file the dump writer chooses itself.
int32_t OXE_RtpDump_Create(void** dump, uint32_t /*channel*/, int32_t /*index*/) {
  if (dump == nullptr) {
    return -1;
  }
  OXE_RtpDump* made = nullptr;
  const int32_t result = OXE_RtpDump_New(&made);
  *dump = made;
  return result;
}

void OXE_RtpDump_Free(void* dump) { OXE_RtpDump_Destroy(static_cast<OXE_RtpDump*>(dump)); }

}  // extern "C"
