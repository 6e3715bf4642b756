// MC_Byte_Stream reads over arbitrary bytes, driven by the bytes
// themselves: every width, text fields into small and large destinations,
// skips and reads past the end. A view must never read or write outside its
// size; an owning stream grows to take whatever it is given.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dataconf/mcs/mc_byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  uint8_t* copy = new uint8_t[size];
  memcpy(copy, data, size);
  MC_Byte_Stream in(copy, 0, static_cast<uint32_t>(size));
  MC_Byte_Stream out(1);
  MC_Byte_Stream view(copy, 0, static_cast<uint32_t>(size / 2));
  char small[32];
  char large[512];
  uint8_t chunk[300];
  while (in.remaining() > 0) {
    const uint8_t op = in.read_u8();
    switch (op % 9) {
      case 0: out.write_u16(in.read_u16()); break;
      case 1: out.write_u32(in.read_u32()); break;
      case 2: out.write_u64(in.read_u64()); break;
      case 3: if (in.read_string(small, sizeof(small)) == 0) out.write_string(small); break;
      case 4: if (in.read_string(large, sizeof(large)) == 0) out.write_string(large); break;
      case 5: in.read_string(nullptr, 128); break;
      case 6: in.skip(op); break;
      case 7: if (in.read(chunk, op)) view.write(chunk, op); break;
      default: view.write(copy, in.remaining()); break;
    }
  }
  delete[] copy;
  return 0;
}
