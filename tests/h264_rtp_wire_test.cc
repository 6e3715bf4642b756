// The encoder's parameter sets on the wire, read by an independent
// dissector: an IDR picture of the encoder is packetised into RTP by the
// transport's H.264 packetiser, the packets are written into a pcap with
// text2pcap (dummy UDP headers), and tshark's H.264 dissector must read the
// profile, level and picture size the parameters asked for. Skipped when
// tshark or text2pcap is not installed.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"
#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/packetizer/frame_divide.h"
#include "transport/recovery/packetizer/tests/packetizer_test_util.h"
#include "transport/trox/rtp_header_writer.h"

namespace h264_codec_test {
namespace {

using qz264e_test::DefaultParams;
using qz264e_test::EncoderHarness;
using qz264e_test::MakePicture;

constexpr int32_t kPort = 5004;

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

// The packets in text2pcap's hex-dump form: offset, then sixteen bytes a
// line, a blank line between packets.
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

// The RTP packets of one encoded picture (Annex B units as the encoder
// delivered them), written as the send stream writes them.
std::vector<std::vector<uint8_t>> Packetise(std::vector<uint8_t>& frameBytes) {
  trox::RtpSender sender(0);
  TroxRtpParams params;
  params.payloadType = 96;
  params.initSeq = 100;
  sender.SetRtpParams(params);
  sender.SetCodecType(TROX_CODEC_H264);
  sender.SetLocalSsrc(0x5EED264E);
  packetizer_test::RtpWritingSink sink(&sender);
  std::unique_ptr<trox::FrameDivide> divide = trox::FrameDivide::Create(false, TROX_CODEC_H264);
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

class H264RtpWire : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("tshark") || !Have("text2pcap")) GTEST_SKIP() << "tshark or text2pcap is not installed";
    char pattern[] = "/tmp/h264_rtp_wire_XXXXXX";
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
    const std::vector<std::vector<uint8_t>> packets = Packetise(frame);
    ASSERT_GE(packets.size(), 3u) << c.profile << ": SPS, PPS and the slice";

    FILE* f = fopen(dump_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string dump = HexDump(packets);
    ASSERT_EQ(fwrite(dump.data(), 1, dump.size(), f), dump.size());
    ASSERT_EQ(fclose(f), 0);
    const std::string port = std::to_string(kPort);
    ASSERT_EQ(system(("text2pcap -q -u " + port + "," + port + " " + dump_ + " " + pcap_ + " > /dev/null 2>&1").c_str()),
              0);
    const std::string fields = RunCommand("tshark -n -r " + pcap_ + " -d udp.port==" + port + ",rtp -d rtp.pt==96,h264" +
                                   " -T fields -E separator=/t -E occurrence=f -e h264.nal_unit_hdr" +
                                   " -e h264.profile_idc -e h264.level_id -e h264.pic_width_in_mbs_minus1" +
                                   " -e h264.pic_height_in_map_units_minus1 -e h264.frame_crop_bottom_offset" +
                                   " -e h264.entropy_coding_mode_flag 2>/dev/null");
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
