// The screen encoder's parameter sets on the wire, read by an independent
// dissector: an IDR picture is packetised into RTP by the transport's H.265
// packetiser, the packets are written into a pcap with text2pcap (dummy UDP
// headers), and tshark's H.265 dissector must read the VPS, SPS and PPS with
// the profile, picture size and tools the encoder was asked for. Skipped
// when tshark or text2pcap is not installed.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/testing/screen_content.h"
#include "tests/video_rtp_wire.h"

namespace screen_rtp_wire_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::MakeDesktop;

constexpr int32_t kPort = 5006;
constexpr video_rtp_wire::RtpStream kStream = {TROX_CODEC_H265, 98, 200, 0x5C2EE265};

class ScreenRtpWire : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!video_rtp_wire::Have("tshark") || !video_rtp_wire::Have("text2pcap")) {
      GTEST_SKIP() << "tshark or text2pcap is not installed";
    }
    ASSERT_TRUE(files_.Ready());
  }
  video_rtp_wire::WireFiles files_{"screen_rtp_wire"};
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
    const std::vector<std::vector<uint8_t>> packets = video_rtp_wire::Packetise(frame, kStream);
    ASSERT_GE(packets.size(), 4u) << "VPS, SPS, PPS and the slice";
    const std::string fields = files_.Dissect(
        packets, kPort,
        "-d rtp.pt==98,h265 -T fields -E separator=/t -E occurrence=f -e h265.nal_unit_type"
        " -e h265.general_profile_idc -e h265.pic_width_in_luma_samples -e h265.pic_height_in_luma_samples"
        " -e h265.sps_scc_extension_flag -e h265.entropy_coding_sync_enabled_flag");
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
}  // namespace screen_rtp_wire_test
