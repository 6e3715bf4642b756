// The engine's external configuration text comes from the application's
// server: any bytes, parsed as JSON and applied to the engine's device
// lists. No input may crash, read past the text or let an exception out of
// the flat interface; the lists stay bounded.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "video_engine/engine/blacklist_impl.h"
#include "video_engine/engine/oxe_video_engine.h"

namespace {

bool StartEngineOnce() {
  static bool started = [] {
    OXE_V_INIT_PARAMS params;
    memset(&params, 0, sizeof(params));
    char pattern[] = "/tmp/oxe_config_fuzz_XXXXXX";
    const char* dir = mkdtemp(pattern);
    snprintf(params.szLogDirectory, sizeof(params.szLogDirectory), "%s", dir ? dir : "/tmp");
    params.eLogLevel = 0;
    return OXE_V_Engine_Init(&params) == 0;
  }();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16) || !StartEngineOnce()) return 0;
  // The interface takes a terminated text; the copy ends exactly there.
  std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t result = OXE_V_Engine_ExternalConfig(text.c_str(), static_cast<uint32_t>(size));
  if (result != 0 && result != -1) abort();
  if (oxe_engine::H265SccBlacklist().size() > 100 ||
      oxe_engine::H264AssemblerBlacklist().size() > 100) {
    abort();
  }
  return 0;
}
