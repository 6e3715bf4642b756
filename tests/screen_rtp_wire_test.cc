// The screen encoder's parameter sets on the wire, read by an independent
// dissector: an IDR picture is packetised into RTP by the transport's H.265
// packetiser, the packets are written into a pcap with text2pcap (dummy UDP
// headers), and tshark's H.265 dissector must read the VPS, SPS and PPS with
// the profile, picture size and tools the encoder was asked for. Skipped
// when tshark or text2pcap is not installed.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/testing/screen_content.h"
#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/packetizer/frame_divide.h"
#include "transport/recovery/packetizer/tests/packetizer_test_util.h"
#include "transport/trox/rtp_header_writer.h"

namespace {

using qze_testing::EncoderDriver;
using qze_testing::MakeDesktop;

constexpr int32_t kPort = 5006;

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

bool Have(const char* tool) { return system((std::string(tool) + " -v > /dev/null 2>&1").c_str()) == 0; }

std::string HexDump(const std::vector<std::vector<uint8_t>>& packets) {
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

std::vector<std::vector<uint8_t>> Packetise(std::vector<uint8_t>& frameBytes) {
  trox::RtpSender sender(0);
  TroxRtpParams params;
  params.payloadType = 98;
  params.initSeq = 200;
  sender.SetRtpParams(params);
  sender.SetCodecType(TROX_CODEC_H265);
  sender.SetLocalSsrc(0x5C2EE265);
  packetizer_test::RtpWritingSink sink(&sender);
  std::unique_ptr<trox::FrameDivide> divide = trox::FrameDivide::Create(false, TROX_CODEC_H265);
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

class ScreenRtpWire : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("tshark") || !Have("text2pcap")) GTEST_SKIP() << "tshark or text2pcap is not installed";
    char pattern[] = "/tmp/screen_rtp_wire_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    dump_ = dir_ + "/rtp.txt";
    pcap_ = dir_ + "/rtp.pcap";
  }
  void TearDown() override {
    if (dir_.empty()) return;
    unlink(dump_.c_str());
    unlink(pcap_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, dump_, pcap_;
};

TEST_F(ScreenRtpWire, TsharkReadsTheParameterSetsOfEachQualitySet) {
  struct Case {
    uint32_t qualitySet;
    uint32_t threads;
    int width;
    int height;
    const char* profile;
    const char* scc;  // empty: no SPS extension at all
  };
  const Case cases[] = {{2, 1, 320, 180, "1", ""}, {2, 3, 480, 270, "1", ""}, {3, 2, 320, 192, "9", "1"}};
  for (const Case& c : cases) {
    EncoderDriver enc;
    QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
    p.qualitySet = c.qualitySet;
    p.wppThreadNum = c.threads;
    ASSERT_EQ(enc.Open(p), 0);
    ASSERT_EQ(enc.Encode(MakeDesktop(c.width, c.height, 2, 8)), 0);
    ASSERT_EQ(enc.pictures.size(), 1u);
    std::vector<uint8_t> frame = enc.pictures[0].bytes;
    const std::vector<std::vector<uint8_t>> packets = Packetise(frame);
    ASSERT_GE(packets.size(), 4u) << "VPS, SPS, PPS and the slice";

    FILE* f = fopen(dump_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string dump = HexDump(packets);
    ASSERT_EQ(fwrite(dump.data(), 1, dump.size(), f), dump.size());
    ASSERT_EQ(fclose(f), 0);
    const std::string port = std::to_string(kPort);
    ASSERT_EQ(system(("text2pcap -q -u " + port + "," + port + " " + dump_ + " " + pcap_ + " > /dev/null 2>&1").c_str()),
              0);
    const std::string fields =
        RunCommand("tshark -n -r " + pcap_ + " -d udp.port==" + port + ",rtp -d rtp.pt==98,h265" +
                   " -T fields -E separator=/t -E occurrence=f -e h265.nal_unit_type -e h265.general_profile_idc" +
                   " -e h265.pic_width_in_luma_samples -e h265.pic_height_in_luma_samples" +
                   " -e h265.sps_scc_extension_flag -e h265.entropy_coding_sync_enabled_flag 2>/dev/null");
    std::istringstream lines(fields);
    std::string vps, sps, pps;
    std::getline(lines, vps);
    std::getline(lines, sps);
    std::getline(lines, pps);
    const std::string name = "set " + std::to_string(c.qualitySet) + ", " + std::to_string(c.width) + "x" +
                             std::to_string(c.height);
    EXPECT_EQ(vps, "32\t" + std::string(c.profile) + "\t\t\t\t") << name << ": VPS type and profile";
    const int codedHeight = (c.height + 7) / 8 * 8;
    EXPECT_EQ(sps, "33\t" + std::string(c.profile) + "\t" + std::to_string(c.width) + "\t" +
                       std::to_string(codedHeight) + "\t" + c.scc + "\t")
        << name << ": SPS type, profile, coded size, screen-content extension";
    EXPECT_EQ(pps, "34\t\t\t\t\t" + std::string(c.threads > 1 ? "1" : "0")) << name << ": PPS wavefront switch";
  }
}

}  // namespace
