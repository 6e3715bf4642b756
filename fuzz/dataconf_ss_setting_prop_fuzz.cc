// The screen share's properties as the application sets and reads them
// (as_setparam / as_getparam reach CSsSetting::SetProp and GetProp with an
// id, a buffer and the buffer's length). The input is a list of requests:
// a flags byte (bit 0: read, else write), the property id, the length the
// caller states, then for a write that many bytes. Every buffer is a heap
// block of exactly the stated length, so a property that reads or writes
// past what it was given shows; a read that is refused must leave the
// caller's buffer as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/screenshare/ss_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSsSetting setting;
  size_t at = 0;
  for (int requests = 0; requests < 48 && size - at >= 3; ++requests) {
    const bool read = (data[at] & 1) != 0;
    // Ids just past the table are asked for too: they must be refused.
    const uint32_t id = data[at + 1] % 72;
    const uint32_t length = data[at + 2];
    at += 3;
    std::vector<uint8_t> buffer(length);
    if (read) {
      if (length != 0) std::memset(buffer.data(), 0xC3, buffer.size());
      const uint32_t result = setting.GetProp(id, length != 0 ? buffer.data() : nullptr, length);
      if (result != SS_OK) {
        for (uint8_t byte : buffer) {
          if (byte != 0xC3) __builtin_trap();
        }
      }
    } else {
      const size_t given = length < size - at ? length : size - at;
      if (given != 0) std::memcpy(buffer.data(), data + at, given);
      at += given;
      (void)setting.SetProp(id, length != 0 ? buffer.data() : nullptr, length);
    }
  }
  return 0;
}
