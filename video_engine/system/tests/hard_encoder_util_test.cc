// Hardware-encoder utilities: the capability probe against the codec
// stand-in (no hardware by default, scripted outcomes otherwise), the start
// code measure and the NAL reference-priority rewrite.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "video_engine/system/frame_errors.h"
#include "video_engine/system/hard_encoder_util.h"

namespace hard_encoder_util_test {
namespace {

namespace hw = platform::codec;

// Drives the encoder probe through a scripted codec backend and runs the two NAL byte helpers over
// tables of inputs. The probe tests set backend, system version and script first, then call the
// probe and compare its result, the layer count, the codec asked for and the number of live
// sessions. The backend's settings are shared by the whole process, so they are reset around each
// probe test. Layer outputs are preset to 77, which no scripted outcome reports, so an output left
// alone can be told from a written 0 or 3.
constexpr uint32_t kUntouched = 77;

class HardEncoderProbe : public ::testing::Test {
 protected:
  void SetUp() override { hw::HwCodecReset(); }
  void TearDown() override { hw::HwCodecReset(); }
};

TEST_F(HardEncoderProbe, NoHardwareOnThisMachineAnswersUnsupported) {
  for (int32_t codec : {0, 1}) {
    uint32_t layers = kUntouched;
    EXPECT_EQ(oxe_engine::IsSupportAppleHardEncoder(codec, &layers), oxe_engine::kHardEncoderUnsupported)
        << "codec " << codec;
    EXPECT_EQ(layers, kUntouched) << "a failed probe must not report layers";
  }
  EXPECT_EQ(hw::HwCodecLiveSessions(), 0);
}

// Expected `layers` is 77 where the probe must not write its output. `created_codec` is the codec
// last asked for, even when the creation fails; 0 means the probe gave up before asking for a
// session, as for H.265 on system version 10.
struct ProbeCase {
  const char* name;
  int32_t codec;
  int32_t system_major;
  hw::HwFakeScript script;
  int32_t result;
  uint32_t layers;
  uint32_t created_codec;
};

TEST_F(HardEncoderProbe, ScriptedOutcomes) {
  hw::HwFakeScript ok;
  // Each script below breaks one step and leaves the rest at its defaults. A failed create or
  // prepare makes the codec unusable (result 0), while a refused frame rate, overall or for the
  // base layer, costs H.265 just its layers: the result stays 256 and the count becomes 0 instead
  // of 3.
  hw::HwFakeScript create_fails;
  create_fails.create_status = hw::kHwStatusScriptedFailure;
  hw::HwFakeScript fps_fails;
  fps_fails.expected_frame_rate_status = hw::kHwStatusPropertyUnsupported;
  hw::HwFakeScript base_refused;
  base_refused.base_layer_frame_rate_status = hw::kHwStatusPropertyUnsupported;
  hw::HwFakeScript prepare_fails;
  prepare_fails.prepare_status = hw::kHwStatusScriptedFailure;
  const ProbeCase cases[] = {
      {"h264 works, layers untouched", 0, 17, ok, 256, kUntouched, hw::kHwCodecH264},
      {"h264 prepare fails", 0, 17, prepare_fails, 0, kUntouched, hw::kHwCodecH264},
      {"h264 create fails", 0, 17, create_fails, 0, kUntouched, hw::kHwCodecH264},
      {"h265 works with three layers", 1, 17, ok, 256, 3, hw::kHwCodecH265},
      {"h265 any non-zero type", 7, 17, ok, 256, 3, hw::kHwCodecH265},
      {"h265 base layer refused", 1, 17, base_refused, 256, 0, hw::kHwCodecH265},
      {"h265 frame rate fails still usable", 1, 17, fps_fails, 256, 0, hw::kHwCodecH265},
      {"h265 create fails", 1, 17, create_fails, 0, kUntouched, hw::kHwCodecH265},
      {"h265 on too old a system", 1, 10, ok, 0, kUntouched, 0},
      {"h264 on an old system", 0, 10, ok, 256, kUntouched, hw::kHwCodecH264},
  };
  for (const ProbeCase& c : cases) {
    // The fixture resets once per test, not per row; without this the script and the last created
    // codec of one row would leak into the next.
    hw::HwCodecReset();
    hw::HwCodecSetBackend(hw::kHwBackendFake);
    hw::HwCodecSetSystemMajorVersion(c.system_major);
    hw::HwCodecSetFakeScript(c.script);
    uint32_t layers = kUntouched;
    EXPECT_EQ(oxe_engine::IsSupportAppleHardEncoder(c.codec, &layers), c.result) << c.name;
    EXPECT_EQ(layers, c.layers) << c.name;
    EXPECT_EQ(hw::HwCodecLastCreatedCodec(), c.created_codec) << c.name;
    // Checked for failing rows too: a session that was created has to be released even when a
    // later step such as prepare fails.
    EXPECT_EQ(hw::HwCodecLiveSessions(), 0) << c.name << ": the probe leaked its session";
  }
}

// Uses codec 1 because H.265 is the path that writes a layer count on success; H.264 leaves the
// output alone and would not exercise the null pointer.
TEST_F(HardEncoderProbe, NullLayerOutputIsAccepted) {
  hw::HwCodecSetBackend(hw::kHwBackendFake);
  EXPECT_EQ(oxe_engine::IsSupportAppleHardEncoder(1, nullptr), oxe_engine::kHardEncoderSupported);
}

// The code must stand at the very start of the data: 0,0,0,0,1 gives -1 although 0,0,0,1 begins
// one byte later. The rows of exactly three and four bytes pin the length checks, since a
// three-byte input has no fourth byte to read.
TEST(StartCodeLength, Table) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t expected;
  };
  const Case cases[] = {
      {"four-byte start code", {0, 0, 0, 1, 0x65}, 4},
      {"three-byte start code", {0, 0, 1, 0x65}, 3},
      {"exactly three bytes", {0, 0, 1}, 3},
      {"exactly four bytes", {0, 0, 0, 1}, 4},
      {"five zeros then one", {0, 0, 0, 0, 1}, -1},
      {"leading non-zero", {1, 0, 0, 1}, -1},
      {"three bytes wrong", {0, 0, 2}, -1},
      {"two bytes", {0, 1}, -1},
      {"empty", {}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oxe_engine::GetStartCodeLength(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
              c.expected)
        << c.name;
  }
  EXPECT_EQ(oxe_engine::GetStartCodeLength(nullptr, 4), -1) << "null data";
}

// In an H.264 NAL header bits 5 and 6 hold the reference priority and the low five bits the type.
// The rewrite sets the priority to 2 and keeps the other bits: 0x61 (priority 3, type 1) becomes
// 0x41, and 0x81 becomes 0xC1. IDR, SPS and PPS units keep their byte, and the result is the
// priority the byte ends up with, 3 in those rows.
TEST(LayerIdRewrite, Table) {
  struct Case {
    const char* name;
    uint8_t in;
    int32_t result;
    uint8_t out;
  };
  const Case cases[] = {
      {"non-IDR slice priority 0", 0x01, 2, 0x41},
      {"non-IDR slice priority 1", 0x21, 2, 0x41},
      {"non-IDR slice priority 3", 0x61, 2, 0x41},
      {"forbidden bit kept", 0x81, 2, 0xC1},
      {"IDR slice untouched", 0x65, 3, 0x65},
      {"SPS untouched", 0x67, 3, 0x67},
      {"PPS untouched", 0x68, 3, 0x68},
      {"SEI rewritten", 0x06, 2, 0x46},
  };
  for (const Case& c : cases) {
    // The header sits at position 1 between two marker bytes, so a write at a wrong offset shows
    // up.
    uint8_t bytes[3] = {0xEE, c.in, 0xEE};
    EXPECT_EQ(oxe_engine::SetAppleHardEncoderLayerIdTo2(bytes, 3, 1), c.result) << c.name;
    EXPECT_EQ(bytes[1], c.out) << c.name;
    EXPECT_EQ(bytes[0], 0xEE) << c.name << ": neighbour byte changed";
    EXPECT_EQ(bytes[2], 0xEE) << c.name << ": neighbour byte changed";
  }
  uint8_t one = 0x01;
  EXPECT_EQ(oxe_engine::SetAppleHardEncoderLayerIdTo2(&one, 1, 1), oxe_engine::kLayerIdNoData)
      << "a position at the length is outside the data";
  EXPECT_EQ(one, 0x01);
  EXPECT_EQ(oxe_engine::SetAppleHardEncoderLayerIdTo2(nullptr, 4, 0), oxe_engine::kLayerIdNoData);
  EXPECT_EQ(oxe_engine::CheckReuseFrameTexture(), 0);
}

}  // namespace
}  // namespace hard_encoder_util_test
