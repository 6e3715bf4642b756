// The outside check of a screen share's protection: every packet of the
// test relay's aux dump (a 32-bit big-endian length and the packet, as the
// relay saw it) must be unprotected by a bare libsrtp session holding the
// sharer's send key (AES-CM-128, HMAC-SHA1-80), and read as RTP version 2
// of the expected SSRC afterwards.
//   aux_srtp_dump_check DUMP SHARER_KEY_HEX SSRC_HEX MIN_PACKETS
// Exit code 0 when every packet was unprotected and there were at least
// MIN_PACKETS of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <srtp2/srtp.h>

namespace {

// One direction's master key and salt (AES-CM-128).
constexpr size_t kKeyBytes = 30;
// Room for a reordered or resent packet in the replay window.
constexpr unsigned long kReplayWindow = 4096;
constexpr size_t kRtpHeader = 12;

int Fail(const char* what) {
  fprintf(stderr, "aux srtp dump check: %s\n", what);
  return 1;
}

bool FromHex(const char* text, std::vector<uint8_t>* bytes) {
  const size_t length = strlen(text);
  if (length % 2 != 0) return false;
  for (size_t i = 0; i < length; i += 2) {
    unsigned value = 0;
    if (sscanf(text + i, "%2x", &value) != 1) return false;
    bytes->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Fail("usage: aux_srtp_dump_check DUMP SHARER_KEY_HEX SSRC_HEX MIN_PACKETS");
  std::vector<uint8_t> key;
  if (!FromHex(argv[2], &key) || key.size() != kKeyBytes) return Fail("the key is not 30 bytes of hex");
  const uint32_t ssrc = static_cast<uint32_t>(strtoul(argv[3], nullptr, 16));
  const long minPackets = atol(argv[4]);
  FILE* dump = fopen(argv[1], "rb");
  if (dump == nullptr) return Fail("no dump");

  if (srtp_init() != srtp_err_status_ok) return Fail("srtp_init");
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_inbound;
  policy.key = key.data();
  policy.window_size = kReplayWindow;
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) return Fail("srtp_create");

  long packets = 0;
  long refused = 0;
  long foreign = 0;
  size_t plainBytes = 0;
  uint8_t prefix[4];
  std::vector<uint8_t> packet;
  while (fread(prefix, 1, sizeof(prefix), dump) == sizeof(prefix)) {
    const uint32_t length = Be32(prefix);
    if (length > 65535) return Fail("a length beyond a datagram");
    packet.resize(length);
    if (fread(packet.data(), 1, length, dump) != length) return Fail("a cut packet");
    ++packets;
    int plain = static_cast<int>(length);
    const srtp_err_status_t status = srtp_unprotect(session, packet.data(), &plain);
    if (status != srtp_err_status_ok) {
      if (refused < 5) fprintf(stderr, "packet %ld (%u bytes): libsrtp refused it (%d)\n", packets, length, status);
      ++refused;
      continue;
    }
    if (plain < static_cast<int>(kRtpHeader) || (packet[0] >> 6) != 2 || Be32(packet.data() + 8) != ssrc) ++foreign;
    plainBytes += static_cast<size_t>(plain);
  }
  fclose(dump);
  srtp_dealloc(session);
  srtp_shutdown();
  printf("aux srtp dump check: %ld packets, %ld unprotected (%zu bytes plain), %ld refused, %ld not the share's RTP\n",
         packets, packets - refused, plainBytes, refused, foreign);
  if (packets < minPackets) return Fail("fewer packets than expected");
  if (refused != 0) return Fail("a packet libsrtp could not unprotect");
  if (foreign != 0) return Fail("a packet that is not the share's RTP");
  return 0;
}
