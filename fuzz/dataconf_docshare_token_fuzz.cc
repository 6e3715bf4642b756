// The stored share token handed over after a join: its big-endian header
// is read without reading past the data, fields beyond it read as 0, and
// the session re-delivers it at most once.
//
// Input: the token's bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataconf/docshare/testing/ds_session_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  const DsShareTokenHeader h = DsReadShareTokenHeader(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (size < 12 && h.ulExtendDataLen != 0) __builtin_trap();
  ds_testing::RecordingComponent component;
  component.token_bytes = bytes;
  component.token.data = component.token_bytes.data();
  component.token.length = static_cast<uint32_t>(size);
  component.has_token = true;
  MC_Conference* conf = new MC_Conference(0, 0);
  ds_testing::WatchedSession* session = new ds_testing::WatchedSession(&component, conf);
  session->on_session_join_cfm(0);
  session->on_session_join_cfm(0);
  size_t delivered = 0;
  for (const auto& c : component.calls) delivered += c.rfind("OnShareTokenMsg", 0) == 0;
  if (delivered > 1 || !session->HasSynced()) __builtin_trap();
  session->release_reference();
  conf->release_reference();
  return 0;
}
