// What the codec wire tests share: an encoded picture packetised into RTP as
// the send stream writes it (the transport's packetiser and RTP writer), and
// those packets written into a pcap with text2pcap (dummy UDP headers) and
// read back through tshark's dissectors, both independent of this project.
#ifndef TESTS_VIDEO_RTP_WIRE_H
#define TESTS_VIDEO_RTP_WIRE_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/packetizer/frame_divide.h"
#include "transport/recovery/packetizer/tests/packetizer_test_util.h"
#include "transport/trox/rtp_header_writer.h"
#include "transport/trox/trox_types.h"

namespace video_rtp_wire {

inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

inline bool Have(const char* tool) {
  return system((std::string(tool) + " -v > /dev/null 2>&1").c_str()) == 0;
}

// The packets in text2pcap's hex-dump form: offset, then sixteen bytes a
// line, a blank line between packets.
inline std::string HexDump(const std::vector<std::vector<uint8_t>>& packets) {
  std::ostringstream s;
  char buf[24];
  for (const std::vector<uint8_t>& p : packets) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (i % 16 == 0) {
        snprintf(buf, sizeof(buf), "%s%06zx", i == 0 ? "" : "\n", i);
        s << buf;
      }
      snprintf(buf, sizeof(buf), " %02x", p[i]);
      s << buf;
    }
    s << "\n\n";
  }
  return s.str();
}

struct RtpStream {
  TroxCodecType codec;
  uint8_t payloadType;
  uint16_t initSeq;
  uint32_t ssrc;
};

// The RTP packets of one encoded picture (Annex B units as the encoder
// delivered them), written as the send stream writes them; empty when the
// packetiser refuses the picture.
inline std::vector<std::vector<uint8_t>> Packetise(std::vector<uint8_t>& frameBytes, const RtpStream& stream) {
  trox::RtpSender sender(0);
  TroxRtpParams params;
  params.payloadType = stream.payloadType;
  params.initSeq = stream.initSeq;
  sender.SetRtpParams(params);
  sender.SetCodecType(stream.codec);
  sender.SetLocalSsrc(stream.ssrc);
  packetizer_test::RtpWritingSink sink(&sender);
  std::unique_ptr<trox::FrameDivide> divide = trox::FrameDivide::Create(false, stream.codec);
  if (divide == nullptr) return {};
  divide->RegisterPacketDeliverCallback(&sink);
  TroxFrameInfo frame;
  frame.data = frameBytes.data();
  frame.length = static_cast<uint32_t>(frameBytes.size());
  frame.timestamp = 90000;
  std::vector<trox::NalInfo> nals;
  trox::FrameFecInfo plan;
  if (divide->GetNalInfo(frame, nals) != 0 || trox::CalcPktLenWithoutFec(nals, plan) != 0 ||
      divide->DivideFrame(frame, nals, plan) != 0) {
    return {};
  }
  return sink.wire;
}

// A scratch folder for one test's hex dump and pcap, removed with them.
class WireFiles {
 public:
  explicit WireFiles(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      dir_ = pattern;
      dump_ = dir_ + "/rtp.txt";
      pcap_ = dir_ + "/rtp.pcap";
    }
  }
  ~WireFiles() {
    if (dir_.empty()) return;
    unlink(dump_.c_str());
    unlink(pcap_.c_str());
    rmdir(dir_.c_str());
  }
  WireFiles(const WireFiles&) = delete;
  WireFiles& operator=(const WireFiles&) = delete;

  bool Ready() const { return !dir_.empty(); }

  // Writes the packets as UDP on `port` into the pcap and returns tshark's
  // output for `tsharkArgs` (decode-as and field options), one line a
  // packet; empty when writing or text2pcap failed.
  std::string Dissect(const std::vector<std::vector<uint8_t>>& packets, int32_t port,
                      const std::string& tsharkArgs) const {
    FILE* f = fopen(dump_.c_str(), "w");
    if (f == nullptr) return {};
    const std::string dump = HexDump(packets);
    const bool written = fwrite(dump.data(), 1, dump.size(), f) == dump.size();
    if (fclose(f) != 0 || !written) return {};
    const std::string p = std::to_string(port);
    if (system(("text2pcap -q -u " + p + "," + p + " " + dump_ + " " + pcap_ + " > /dev/null 2>&1").c_str()) != 0) {
      return {};
    }
    return RunCommand("tshark -n -r " + pcap_ + " -d udp.port==" + p + ",rtp " + tsharkArgs + " 2>/dev/null");
  }

 private:
  std::string dir_, dump_, pcap_;
};

}  // namespace video_rtp_wire

#endif  // TESTS_VIDEO_RTP_WIRE_H
