// The encoder's parameter sets on the wire, read by an independent
// dissector: an IDR picture of the encoder is packetised into RTP by the
// transport's H.264 packetiser, the packets are written into a pcap with
// text2pcap (dummy UDP headers), and tshark's H.264 dissector must read the
// profile, level and picture size the parameters asked for. Skipped when
// tshark or text2pcap is not installed.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"
#include "tests/video_rtp_wire.h"

namespace h264_codec_test {
namespace {

using qz264e_test::DefaultParams;
using qz264e_test::EncoderHarness;
using qz264e_test::MakePicture;

constexpr int32_t kPort = 5004;
constexpr video_rtp_wire::RtpStream kStream = {TROX_CODEC_H264, 96, 100, 0x5EED264E};

class H264RtpWire : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!video_rtp_wire::Have("tshark") || !video_rtp_wire::Have("text2pcap")) {
      GTEST_SKIP() << "tshark or text2pcap is not installed";
    }
    ASSERT_TRUE(files_.Ready());
  }
  video_rtp_wire::WireFiles files_{"h264_rtp_wire"};
};

TEST_F(H264RtpWire, TsharkReadsProfileLevelAndSizeOfTheParameterSets) {
  struct Case {
    int32_t width, height, profile, cabac, dct8x8;
  };
  const Case cases[] = {{320, 240, 66, 0, 0}, {640, 360, 77, 1, 0}, {1280, 720, 100, 1, 1}};
  for (const Case& c : cases) {
    EncoderHarness enc;
    EncoderHarness::Options o;
    o.maxWidth = c.width;
    o.maxHeight = c.height;
    ASSERT_EQ(enc.Create(o), QZ264E_OK);
    ASSERT_EQ(enc.Control(DefaultParams(c.width, c.height, c.profile, c.cabac, c.dct8x8)), QZ264E_OK);
    QZ264E_OutArgs out{};
    ASSERT_EQ(enc.Encode(MakePicture(qz264e_test::Content::kGradient, c.width, c.height, 0), &out, 30), QZ264E_OK);
    std::vector<uint8_t> frame = enc.Stream();
    const std::vector<std::vector<uint8_t>> packets = video_rtp_wire::Packetise(frame, kStream);
    ASSERT_GE(packets.size(), 3u) << c.profile << ": SPS, PPS and the slice";
    const std::string fields = files_.Dissect(packets, kPort,
                                              "-d rtp.pt==96,h264 -T fields -E separator=/t -E occurrence=f"
                                              " -e h264.nal_unit_hdr -e h264.profile_idc -e h264.level_id"
                                              " -e h264.pic_width_in_mbs_minus1 -e h264.pic_height_in_map_units_minus1"
                                              " -e h264.frame_crop_bottom_offset -e h264.entropy_coding_mode_flag");
    std::istringstream lines(fields);
    std::string sps;
    std::string pps;
    std::getline(lines, sps);
    std::getline(lines, pps);
    const int32_t crop = (16 * ((c.height + 15) / 16) - c.height) / 2;
    std::ostringstream want;
    want << "7\t" << c.profile << "\t51\t" << (c.width / 16 - 1) << "\t" << ((c.height + 15) / 16 - 1) << "\t"
         << (crop != 0 ? std::to_string(crop) : "") << "\t";
    EXPECT_EQ(sps, want.str()) << "profile " << c.profile << ": nal type, profile, level, width and height in "
                               << "macroblocks less one, bottom crop";
    EXPECT_EQ(pps, "8\t\t\t\t\t\t" + std::string(c.cabac ? "1" : "0")) << "profile " << c.profile << ": the PPS";
  }
}

}  // namespace
}  // namespace h264_codec_test
