// Log privacy masks over arbitrary text: values masked before logging may come
// from the network (addresses, URLs, user names). The first byte picks the
// rule, the rest is the value. Every rule must come back with a result and
// never read outside the value; the bounded form must fit or stay empty.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/commonlib/loghelper/log_privacy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t rule = static_cast<int32_t>(data[0] % 18) - 1;  // -1 .. 16
  // Values are NUL-terminated texts: an embedded NUL ends the value.
  const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string masked = LogPrivacyMaskString(value.c_str(), rule);
  char small[16];
  LogPrivacyMask(value.c_str(), rule, small, sizeof(small));
  if (masked.size() < sizeof(small) && masked != small) __builtin_trap();
  if (masked.size() >= sizeof(small) && small[0] != '\0') __builtin_trap();
  return 0;
}
