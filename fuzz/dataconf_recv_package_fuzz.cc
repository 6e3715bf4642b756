// Received bytes of arbitrary chunk sequences into a linked domain: frames
// cut out of chunks (prefix, header groups, unfinished frames kept across
// chunks), decryption, delivery to the user and its reassembly and
// handlers on the heartbeat. Input: a chunk count byte, then for each chunk
// a 16-bit length (cut to what is left) and a trim byte for the decrypt
// step; the rest of the input is the byte stream.
#include <cstddef>
#include <cstdint>

#include "fuzz/dataconf_core_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 17)) return 0;
  dataconf_core_fuzz::Host& h = dataconf_core_fuzz::SetUp();
  const uint32_t chunks = (data[0] & 0x0F) + 1;
  size_t at = 1;
  const size_t plan = at + chunks * 3;
  if (size < plan) return 0;
  size_t stream = plan;
  for (uint32_t i = 0; i < chunks && stream <= size; ++i) {
    size_t length = static_cast<size_t>(data[at] << 8 | data[at + 1]);
    h.trim = data[at + 2] & 0x07;
    at += 3;
    if (i + 1 == chunks || length > size - stream) length = size - stream;
    imcc_data_recv_package(h.domain, data + stream, static_cast<uint32_t>(length));
    stream += length;
  }
  imcc_nc_heartbeat();
  return 0;
}
