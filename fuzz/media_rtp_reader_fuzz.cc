// Received packets read for routing, as the audio stream manager's
// demultiplexer does with what the application hands over: the input is a
// sequence of packets, each a kind byte, a signed 16-bit length (which may be
// negative or claim more than is there) and the packet's bytes.
//   kind 0: RTP: the SSRC is read and looked up in a small stream table;
//   kind 1: RTCP: the first packet's type and sender SSRC are read, and for
//           a sender or receiver report the sender is looked up;
//   kind 11: a muted-SSRC list: every listed SSRC is read and looked up.
// Every answer is checked against the bytes it came from; each packet is
// also read at the lengths just below its own, where the thresholds are.
// The media log is open (in a scratch folder) so the short-packet log lines
// are formatted and written as they would be in a call.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "media/common/media_log.h"
#include "media/common/media_rtp.h"

namespace {

constexpr uint8_t kKindRtp = 0;
constexpr uint8_t kKindRtcp = 1;
constexpr uint8_t kKindMuted = 11;
constexpr int32_t kRtcpSenderReport = 200;
constexpr int32_t kRtcpReceiverReport = 201;
constexpr size_t kStreams = 8;
constexpr size_t kMaxPackets = 32;
constexpr size_t kMaxPacketBytes = 1500;

uint32_t Word(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The streams a call has open; packets are routed to them by SSRC. A packet
// of an unknown SSRC takes a free slot, as a new remote stream would.
struct StreamTable {
  uint32_t ssrc[kStreams] = {};
  uint32_t packets[kStreams] = {};
  size_t used = 0;

  void Route(uint32_t id) {
    for (size_t i = 0; i < used; ++i) {
      if (ssrc[i] == id) {
        ++packets[i];
        return;
      }
    }
    if (used < kStreams) {
      ssrc[used] = id;
      packets[used++] = 1;
    }
  }
  void Mute(uint32_t id) {
    for (size_t i = 0; i < used; ++i) {
      if (ssrc[i] == id) packets[i] = 0;
    }
  }
};

std::string* g_logDir = nullptr;

// Closes the log and removes its scratch folder when the run ends.
void RemoveLogFolder() {
  MediaLog_UnInit();
  std::error_code ignored;
  std::filesystem::remove_all(*g_logDir, ignored);
}

void OpenLog() {
  if (g_logDir != nullptr) return;
  char tmpl[] = "/tmp/media_rtp_reader_fuzz_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return;
  g_logDir = new std::string(std::string(tmpl) + "/");
  // Files of 1 MB with 4 backups: the folder's size stays bounded.
  MediaLog_Init(kLogDebug, 1024, g_logDir->c_str());
  std::atexit(&RemoveLogFolder);
}

// Reads `data` at `length` as packet `kind` and checks every answer; `data`
// holds max(length, 0) bytes.
void ReadPacket(uint8_t kind, const uint8_t* data, int32_t length, StreamTable* table) {
  const uint32_t ssrc = Media_GetRtpSsrc(data, length);
  if (data != nullptr && length >= 12 ? ssrc != Word(data + 8) : ssrc != 0) __builtin_trap();
  const int32_t type = GetRtcpPacketPtType(data, length);
  const uint32_t sender = GetRtcpPacketSsrc(data, length);
  if (data != nullptr && length >= 8) {
    if (type != data[1] || sender != Word(data + 4)) __builtin_trap();
  } else if (type != 0 || sender != 0) {
    __builtin_trap();
  }
  std::vector<uint32_t> list;
  const int32_t read = GetMutedChannelSsrc(data, length, &list);
  if (data == nullptr || length < 12) {
    if (read != 0 || !list.empty()) __builtin_trap();
  } else {
    if (read != 1 || list.size() != static_cast<size_t>(length - 12) / 4) __builtin_trap();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] != Word(data + 12 + 4 * i)) __builtin_trap();
    }
  }
  // A null list is refused without touching the packet.
  if (GetMutedChannelSsrc(data, length, nullptr) != 0) __builtin_trap();

  switch (kind) {
    case kKindRtp:
      if (ssrc != 0) table->Route(ssrc);
      break;
    case kKindRtcp:
      if (type == kRtcpSenderReport || type == kRtcpReceiverReport) table->Route(sender);
      break;
    case kKindMuted:
      if (read == 1) {
        for (uint32_t id : list) table->Mute(id);
      }
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OpenLog();
  StreamTable table;
  for (size_t n = 0; n < kMaxPackets && size >= 3; ++n) {
    const uint8_t kind = data[0];
    const int16_t claimed = static_cast<int16_t>((data[1] << 8) | data[2]);
    data += 3;
    size -= 3;
    size_t count = static_cast<size_t>(claimed < 0 ? -static_cast<int32_t>(claimed) : claimed);
    if (count > kMaxPacketBytes) count = kMaxPacketBytes;
    if (count > size) count = size;
    // An exact-size copy so any read past the packet is caught.
    std::vector<uint8_t> packet(data, data + count);
    data += count;
    size -= count;
    const uint8_t* bytes = packet.empty() ? nullptr : packet.data();
    // A negative claimed length reaches the readers as it is, with its bytes
    // behind it; a positive one is cut to the bytes that are there.
    const int32_t length = claimed < 0 ? claimed : static_cast<int32_t>(count);
    ReadPacket(kind, bytes, length, &table);
    for (int32_t shorter = length - 1; shorter >= 0 && shorter >= length - 4; --shorter) {
      ReadPacket(kind, bytes, shorter, &table);
    }
  }
  return 0;
}
