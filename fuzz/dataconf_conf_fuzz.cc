// The data conference's settings lookup over arbitrary file bytes: parsing
// and walking the document never crashes, reads out of bounds or leaves a
// text unterminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dataconf/mcs/mc_conf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kPaths[] = {"ms\\mtu", "ms", "a\\b\\c", "", "\\", "ms\\\\mtu"};
  for (const char* path : kPaths) {
    char text[MC_CONF_VALUE_SIZE];
    if (mc_conf_lookup(reinterpret_cast<const char*>(data), size, path, text, sizeof(text)) == 0) {
      if (strnlen(text, sizeof(text)) == sizeof(text)) __builtin_trap();
    }
  }
  return 0;
}
