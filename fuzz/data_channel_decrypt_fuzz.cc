// Received data-channel packets: the first input byte picks the packet type
// (bit 0: mouse data, which follows its own switch) and which switches are
// on (bits 1 and 2); the second is the T.120 header length; the rest is the
// packet, in a buffer of exactly its size so a read or write past its end
// is caught. Both directions use the keys derived from one fixed master
// key, so the seeds can carry correctly protected payloads and reach the
// decryption. A success must shorten the packet by the 11-byte trailer and
// keep the header.
//
// Mutated bytes almost never carry a valid tag, so each input is also sent
// the way the peer sends it: the rest is taken as a plain PDU, protected by
// the channel's own send path (with the same keys) and handed to the
// receive check, which must accept it and give the PDU back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/video/rtc_data.h"

namespace {

// RFC 3711, appendix B.3: master key and salt.
const uint8_t kMaster[30] = {0xE1, 0xF9, 0x7A, 0x0D, 0x3E, 0x01, 0x8B, 0xE0, 0xD6, 0x4F,
                             0xA3, 0x2C, 0x06, 0xDE, 0x41, 0x39, 0x0E, 0xC6, 0x75, 0xAD,
                             0x49, 0x8A, 0xFE, 0xEB, 0xB6, 0x96, 0x0B, 0x3A, 0xAB, 0xE6};

CRTCData* Channel() {
  static CRTCData* channel = nullptr;
  if (channel == nullptr) {
    channel = CRTCData::Create(1);
    if (channel == nullptr) __builtin_trap();
  }
  return channel;
}

// What the channel's send path hands to the network: one PDU at a time.
std::vector<uint8_t> g_sent;
long CaptureSend(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  g_sent.assign(data, data + length);
  return static_cast<long>(length);
}

// The PDU `data` protected by the send path and checked by the receive path.
void DecryptWhatWasSent(uint32_t type, uint32_t header, const uint8_t* data, size_t size) {
  // A PDU without payload is protected by the sender but refused by the
  // receiver (a trailer alone is too short): nothing to compare.
  if (header >= size || size > kRtcDataBufferSize) return;
  g_sent.clear();
  if (DataSendPacket(1, type, data, static_cast<uint32_t>(size), header) < 0 || g_sent.empty()) {
    return;
  }
  std::vector<uint8_t> packet = g_sent;
  uint32_t length = static_cast<uint32_t>(packet.size());
  // A framing added in front by the auxiliary manager moves the header.
  const uint32_t framing = length > size + kRtcDataTrailerSize
                               ? length - static_cast<uint32_t>(size) - kRtcDataTrailerSize
                               : 0;
  if (DataDecryptPacket(packet.data(), &length, header + framing, type) != kRtcDataOk) {
    __builtin_trap();
  }
  if (length != framing + size || memcmp(packet.data() + framing, data, size) != 0) {
    __builtin_trap();
  }
}

void SetSwitches(uint32_t all, uint32_t mouse) {
  static int current = -1;
  const int wanted = static_cast<int>(all * 2 + mouse);
  if (wanted == current) return;
  MEDIA_SRTP_PARAMS keys;
  memset(&keys, 0, sizeof(keys));
  memcpy(keys.stSend.acSrtpKey, kMaster, sizeof(kMaster));
  memcpy(keys.stRecv.acSrtpKey, kMaster, sizeof(kMaster));
  if (Channel()->InitDataEncrypt(all, mouse, &keys) != 0) __builtin_trap();
  Channel()->SetSendPktCallback(CaptureSend);
  current = wanted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t type = (data[0] & 1) != 0 ? kRtcDataMouseType : 1;
  SetSwitches((data[0] >> 1) & 1, (data[0] >> 2) & 1);
  const uint32_t header = data[1];
  std::vector<uint8_t> packet(data + 2, data + size);
  const std::vector<uint8_t> before = packet;
  uint32_t length = static_cast<uint32_t>(packet.size());
  const int32_t ret = DataDecryptPacket(packet.data(), &length, header, type);
  if (ret == kRtcDataOk && length != before.size()) {
    if (length + kRtcDataTrailerSize != before.size()) __builtin_trap();
    if (memcmp(packet.data(), before.data(), header) != 0) __builtin_trap();
  }
  if (ret != kRtcDataOk && (length != before.size() || packet != before)) __builtin_trap();
  DecryptWhatWasSent(type, header, data + 2, size - 2);
  // The payload check alone, with an output shorter than some payloads.
  if (!packet.empty()) {
    uint8_t out[64];
    uint32_t outLen = sizeof(out);
    if (DataDecrypt(before.data(), static_cast<uint32_t>(before.size()), out, &outLen) ==
            kRtcDataOk &&
        outLen > sizeof(out)) {
      __builtin_trap();
    }
  }
  return 0;
}
