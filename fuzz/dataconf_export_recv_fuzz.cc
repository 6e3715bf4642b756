// Received datagrams through the exported receive function: the export's
// frame, the proxy, the conference logic and the core together, with the
// decrypt function of the media layer registered (accepting, optionally
// shortening the payload, or refusing as the input says).
//
// Set up once for the process: the library initialised, one conference of
// the real logic whose session is open and linked.
//
// Input: a flags byte (bits 0-2: bytes the decrypt function takes off the
// payload; bit 3: it refuses), then the core's receive layout: a chunk
// count byte, per chunk a 16-bit length (cut to what is left) and a byte
// the harness ignores, then the byte stream handed in chunk by chunk.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "support/testing/wait_until.h"

namespace {

uint32_t g_trim = 0;
bool g_refuse = false;

int32_t Decrypt(uint8_t*, uint32_t* length, uint32_t, uint8_t) {
  if (g_refuse) return 1;
  if (*length >= g_trim) *length -= g_trim;
  return 0;
}

void IgnoreMsg(uint64_t, uint32_t, uint32_t, int64_t, const void*, uint32_t) {}

int32_t DropSend(uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t) { return 0; }

// Framing succeeds only once the session's link is up.
bool Linked(uint64_t handle) {
  uint8_t buffer[64] = {};
  uint32_t length = 20;
  return wuj_conf_data_add_t120_header(handle, 0, buffer, &length, sizeof(buffer)) == WUJ_CONF_OK && length != 20;
}

// "MAIN" ends at exit before the crypto library cleans up (exit handlers run
// in reverse order and the crypto library registers its own when the
// conference is made, so this one is registered after that), and is waited
// for until it has gone: its crypto state is freed as the thread exits,
// after the end it reports to the controller.
void Uninit() {
  wuj_conf_uninit();
  rtc_testing::WaitUntil([] { return dc_testing::ThreadsNamed("MEETING_", true) == 0; });
}

uint64_t Conference() {
  static uint64_t handle = [] {
    if (wuj_conf_init(nullptr) != WUJ_CONF_OK) return uint64_t{0};
    WujConfInfo info;
    memset(&info, 0, sizeof(info));
    info.conf_id = 77;
    info.userid = 1;
    memcpy(info.site_id, "ABCD", 4);
    memcpy(info.ms_server_ip, "127.0.0.1", 9);
    uint64_t made = 0;
    if (wuj_conf_new(IgnoreMsg, &info, 5189, &made) != WUJ_CONF_OK) return uint64_t{0};
    wuj_conf_data_reg_send_package_callback(made, 1, DropSend);
    wuj_conf_data_reg_recv_package_decrypt_callback(made, 1, Decrypt);
    WujConfSessionInfo session;
    memset(&session, 0, sizeof(session));
    session.channelId = 0x01020301u;
    session.sessionId = 4;
    session.userNo = 1001;
    memcpy(session.serverIp, "127.0.0.1", 9);
    memcpy(session.udpPort, "9", 1);
    wuj_conf_init_session(made, &session);
    rtc_testing::WaitUntil([made] { return Linked(made); });
    if (!Linked(made)) fprintf(stderr, "dataconf_export_recv_fuzz: the session never linked\n");
    atexit(Uninit);
    return made;
  }();
  return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 17)) return 0;
  const uint64_t handle = Conference();
  g_trim = data[0] & 0x07;
  g_refuse = (data[0] & 0x08) != 0;
  data += 1;
  size -= 1;
  const uint32_t chunks = (data[0] & 0x0F) + 1;
  size_t at = 1;
  const size_t plan = at + chunks * 3;
  if (size < plan) return 0;
  size_t stream = plan;
  for (uint32_t i = 0; i < chunks && stream <= size; ++i) {
    size_t length = static_cast<size_t>(data[at] << 8 | data[at + 1]);
    at += 3;
    if (i + 1 == chunks || length > size - stream) length = size - stream;
    // A zero-length datagram still carries a pointer, as a socket read does.
    wuj_conf_data_recv_package(handle, data + stream, static_cast<uint32_t>(length));
    stream += length;
  }
  return 0;
}
