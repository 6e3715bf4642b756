// The packetiser and header writer checked by an independent dissector
// (tshark): packetised H.264 and H.265 frames are written into a pcap as UDP
// datagrams, and the NAL unit types, fragment start and end bits, markers,
// sequence numbers and one-byte header-extension ids and lengths tshark reads
// are compared with what was meant. Skipped when tshark is not installed.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/packetizer/frame_divide.h"
#include "transport/recovery/packetizer/tests/packetizer_test_util.h"
#include "transport/trox/rtp_header_writer.h"
#include "transport/trox/tests/wire_dissect_util.h"

namespace trox {
namespace {

using packetizer_test::AnnexB;
using packetizer_test::Bytes;
using packetizer_test::MakeNal;

constexpr uint16_t kPort = 5004;

// Reads the pcap with tshark as RTP (payload type 96) in `codec`'s format;
// see wire_test::Dissect.
std::vector<std::vector<std::string>> Dissect(const std::string& pcap, const char* codec,
                                              const std::vector<std::string>& fields) {
  return wire_test::Dissect(
      pcap, "-d udp.port==" + std::to_string(kPort) + ",rtp -d rtp.pt==96," + codec, fields);
}

class PacketizerWireTest : public wire_test::WireTest {
 protected:
  PacketizerWireTest() : WireTest("packetizer_wire", "rtp.pcap") {}


  // Packetises `frames` with the plan a stream without FEC makes and
  // returns the RTP packets; the writer sends send information and frame
  // reference (ids 1 and 4), and orientation (id 3) on the last packet of a
  // rotated frame.
  std::vector<Bytes> Packetise(TroxCodecType codec, std::vector<Bytes>& frames,
                               uint16_t initSeq) {
    RtpSender sender(0);
    TroxRtpParams params;
    params.payloadType = 96;
    params.enableCvo = 1;
    params.cvoId = 3;
    params.enableBwe = 1;
    params.bweId = 1;
    params.enableRef = 1;
    params.refId = 4;
    params.initSeq = initSeq;
    sender.SetRtpParams(params);
    sender.SetCodecType(codec);
    sender.SetLocalSsrc(0x12345678);
    packetizer_test::RtpWritingSink sink(&sender);
    std::unique_ptr<FrameDivide> divide = FrameDivide::Create(false, codec);
    divide->RegisterPacketDeliverCallback(&sink);
    std::vector<NalInfo> nals;
    for (size_t i = 0; i < frames.size(); ++i) {
      TroxFrameInfo frame;
      frame.data = frames[i].data();
      frame.length = uint32_t(frames[i].size());
      frame.timestamp = uint32_t(3000 * (i + 1));
      frame.rotation = 90;
      EXPECT_EQ(divide->GetNalInfo(frame, nals), 0);
      FrameFecInfo plan;
      EXPECT_EQ(CalcPktLenWithoutFec(nals, plan), 0);
      EXPECT_EQ(divide->DivideFrame(frame, nals, plan), 0);
    }
    return sink.wire;
  }
};

// What tshark must read from one packet.
struct Row {
  const char* seq;
  const char* marker;
  const char* extLen;  // words after the BE DE head
  const char* ids;
  const char* lens;    // tshark prints L + 1
  const char* type;    // NAL header type (H.265 FU: payload header and FU type)
  const char* extra;   // H.264: the FU header's type, "" without; H.265: LayerId
  const char* start;
  const char* end;
};

void ExpectRows(const std::vector<std::vector<std::string>>& rows, const Row* expected,
                size_t count) {
  ASSERT_EQ(rows.size(), count) << "tshark read every packet";
  for (size_t i = 0; i < count; ++i) {
    const Row& e = expected[i];
    const std::vector<std::string> want = {e.seq,  e.marker, e.extLen, e.ids,  e.lens,
                                           e.type, e.extra,  e.start,  e.end};
    for (size_t f = 0; f < want.size(); ++f) {
      EXPECT_EQ(rows[i][f], want[f]) << "packet " << i << ", field " << f;
    }
  }
}

// A key frame (AUD, SPS, PPS, SEI, two 3000-byte IDR slices) and a P frame
// (slices of 801 and 1501 bytes), numbered across the 16-bit wrap.
TEST_F(PacketizerWireTest, H264SingleUnitsAndFuA) {
  std::vector<Bytes> frames = {packetizer_test::H264KeyFrame(2, 3000),
                               AnnexB({MakeNal({0x41}, 800, 5), MakeNal({0x41}, 1500, 6)})};
  const std::vector<Bytes> packets = Packetise(TROX_CODEC_H264, frames, 65533);
  ASSERT_TRUE(wire_test::WritePcap(pcap_, kPort, packets));
  const std::vector<std::vector<std::string>> rows =
      Dissect(pcap_, "h264",
              {"rtp.seq", "rtp.marker", "rtp.ext.len", "rtp.ext.rfc5285.id",
               "rtp.ext.rfc5285.len", "h264.nal_unit_hdr", "h264.nal_unit_type",
               "h264.start.bit", "h264.end.bit"});
  // The plan cuts each 3000-byte slice into pieces of 1001 bytes; the P
  // frame's 1501-byte slice into two of 751. The key frame's last packet
  // carries the orientation element first.
  const Row expected[] = {
      {"65534", "0", "5", "1,4", "11,7", "7", "", "", ""},
      {"65535", "0", "5", "1,4", "11,7", "8", "", "", ""},
      {"0", "0", "5", "1,4", "11,7", "28", "5", "1", "0"},
      {"1", "0", "5", "1,4", "11,7", "28", "5", "0", "0"},
      {"2", "0", "5", "1,4", "11,7", "28", "5", "0", "1"},
      {"3", "0", "5", "1,4", "11,7", "28", "5", "1", "0"},
      {"4", "0", "5", "1,4", "11,7", "28", "5", "0", "0"},
      {"5", "1", "6", "3,1,4", "3,11,7", "28", "5", "0", "1"},
      {"6", "0", "5", "1,4", "11,7", "1", "", "", ""},
      {"7", "0", "5", "1,4", "11,7", "28", "1", "1", "0"},
      {"8", "1", "5", "1,4", "11,7", "28", "1", "0", "1"},
  };
  ExpectRows(rows, expected, sizeof(expected) / sizeof(expected[0]));
}

// VPS, SPS, PPS, prefix SEI and two 3000-byte IDR_W_RADL slices.
TEST_F(PacketizerWireTest, H265SingleUnitsAndFu) {
  std::vector<Bytes> frames = {packetizer_test::H265KeyFrame(2, 3000)};
  const std::vector<Bytes> packets = Packetise(TROX_CODEC_H265, frames, 10);
  ASSERT_TRUE(wire_test::WritePcap(pcap_, kPort, packets));
  const std::vector<std::vector<std::string>> rows =
      Dissect(pcap_, "h265",
              {"rtp.seq", "rtp.marker", "rtp.ext.len", "rtp.ext.rfc5285.id",
               "rtp.ext.rfc5285.len", "h265.nal_unit_type", "h265.layer_id",
               "h265.start.bit", "h265.end.bit", "h265.temporal_id"});
  // tshark lists the payload header's type and the FU type together.
  const Row expected[] = {
      {"11", "0", "5", "1,4", "11,7", "32", "0", "", ""},
      {"12", "0", "5", "1,4", "11,7", "33", "0", "", ""},
      {"13", "0", "5", "1,4", "11,7", "34", "0", "", ""},
      {"14", "0", "5", "1,4", "11,7", "49,19", "0", "1", "0"},
      {"15", "0", "5", "1,4", "11,7", "49,19", "0", "0", "0"},
      {"16", "0", "5", "1,4", "11,7", "49,19", "0", "0", "1"},
      {"17", "0", "5", "1,4", "11,7", "49,19", "0", "1", "0"},
      {"18", "0", "5", "1,4", "11,7", "49,19", "0", "0", "0"},
      {"19", "1", "6", "3,1,4", "3,11,7", "49,19", "0", "0", "1"},
  };
  ExpectRows(rows, expected, sizeof(expected) / sizeof(expected[0]));
  for (const std::vector<std::string>& row : rows) {
    EXPECT_EQ(row[9], "1") << "TID kept in the payload header";
  }
}

// A 720p-sized key frame (about 90 KB in four slices): every packet is read
// as RTP with H.264, numbers run on, one marker ends the frame, every
// fragmented unit opens with a start bit and closes with an end bit, and no
// payload exceeds the plan's cut.
TEST_F(PacketizerWireTest, H264LargeKeyFrame) {
  std::vector<Bytes> frames = {packetizer_test::H264KeyFrame(4, 22500)};
  const std::vector<Bytes> packets = Packetise(TROX_CODEC_H264, frames, 1000);
  ASSERT_TRUE(wire_test::WritePcap(pcap_, kPort, packets));
  const std::vector<std::vector<std::string>> rows =
      Dissect(pcap_, "h264",
              {"rtp.seq", "rtp.marker", "h264.nal_unit_hdr", "h264.start.bit",
               "h264.end.bit", "udp.length"});
  ASSERT_EQ(rows.size(), packets.size());
  ASSERT_GT(rows.size(), 70u);
  bool open = false;
  uint32_t units = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], std::to_string(1001 + i)) << i;
    EXPECT_EQ(rows[i][1], i + 1 == rows.size() ? "1" : "0") << i;
    EXPECT_LE(std::stoul(rows[i][5]), 8u + 12u + 24u + 2u + 1200u) << i;
    if (rows[i][2] != "28") {
      EXPECT_FALSE(open) << i;
      EXPECT_TRUE(rows[i][2] == "7" || rows[i][2] == "8") << rows[i][2];
      continue;
    }
    if (rows[i][3] == "1") {
      EXPECT_FALSE(open) << i;
      open = true;
      ++units;
    }
    EXPECT_TRUE(open) << i;
    if (rows[i][4] == "1") open = false;
  }
  EXPECT_FALSE(open);
  EXPECT_EQ(units, 4u);
}

}  // namespace
}  // namespace trox
