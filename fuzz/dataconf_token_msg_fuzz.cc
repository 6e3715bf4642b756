// The share-token message a conference proxy receives from the registry
// (other participants' bytes, relayed by the server): the reader must never
// read past the buffer, must read every field that lies past it as 0 and
// every whole field as its big-endian value, and the proxy's decision over
// what it read (3000 record, session event, engine pace) must not fault.
//
// Input: the message bytes as they arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/conf_token_msg.h"

namespace {

// The field at `offset` of `width` bytes, or 0 when it does not fit.
uint32_t Expected(const std::vector<uint8_t>& bytes, size_t offset, size_t width) {
  if (offset + width > bytes.size()) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | bytes[offset + i];
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // A copy of exactly the input's size: a read past it is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* buffer = bytes.empty() ? nullptr : bytes.data();
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  const ConfTokenMsg msg = ReadConfTokenMsg(buffer, length);
  if (msg.msg_type != Expected(bytes, 0, 1) || msg.token_type != Expected(bytes, 1, 1) ||
      msg.user_type != Expected(bytes, 2, 1) || msg.user_id != Expected(bytes, 3, 4) ||
      msg.result != Expected(bytes, 7, 1) || msg.extend_data_len != Expected(bytes, 8, 4)) {
    abort();
  }
  // A proxy without a conference: every user is unknown and no component
  // is loaded, so the decision runs on what the bytes say alone.
  static CConfProxy* proxy = new CConfProxy(1);
  proxy->on_conf_token_msg(buffer, length);
  proxy->onDsTokenMsg(buffer, length);
  return 0;
}
