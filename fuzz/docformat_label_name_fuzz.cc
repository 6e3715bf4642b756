// A user name as the owner-name label shortens it: the first three bytes
// choose the widths (so the rescaling branch is reached too), the rest
// fills a 256-byte name buffer of exactly that size, terminated or not;
// the address sanitizer reports any read or write beyond it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/docformat/ds_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t max_width = data[0];
  const int32_t head_width = data[1];
  const int32_t tail_width = data[2];
  std::vector<char> name(256, '\0');
  std::memcpy(name.data(), data + 3, size - 3 < name.size() ? size - 3 : name.size());
  (void)EllipsisMiddleByPixelWidth(name.data(), 224, 104, 80);
  (void)EllipsisMiddleByPixelWidth(name.data(), max_width, head_width, tail_width);
  return 0;
}
