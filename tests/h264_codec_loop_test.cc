// The H.264 encoder and the project's decoder in a closed loop: every
// picture the encoder codes decodes to the encoder's own reconstruction,
// byte for byte, for synthetic content (moving gradients, text-like edges,
// noise) at 320x240, 640x360 and 1280x720, CAVLC and CABAC, profiles 66,
// 77 and 100, with and without the 8x8 transform, at QP 0, 26 and 51; and
// for stream structures beyond single IDR pictures (P pictures, long-term
// references, temporal layers with prefix units, slice bands, size-limited
// slices, slices cut by a full buffer).
//
// Pictures are IDR pictures a later picture could reference (key interval
// 0, forced IDR), so the encoder deblocks its reconstruction as the decoder
// does.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/h264_codec_test_util.h"

namespace h264_codec_test {
namespace {

using qz264e_test::Content;
using qz264e_test::ContentName;
using qz264e_test::DefaultParams;
using qz264e_test::MakePicture;
using qz264e_test::Picture;

struct Tools {
  int32_t profile, cabac, dct8x8;
};

struct LoopCase {
  int32_t width, height;
  Content content;
  Tools tools;
  int32_t qp;
};

std::string CaseName(const ::testing::TestParamInfo<LoopCase>& info) {
  const LoopCase& c = info.param;
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + ContentName(c.content) + "_p" +
         std::to_string(c.tools.profile) + (c.tools.cabac ? "_cabac" : "_cavlc") + (c.tools.dct8x8 ? "_8x8" : "") +
         "_qp" + std::to_string(c.qp);
}

const Tools kTools[] = {{66, 0, 0}, {77, 0, 0}, {77, 1, 0}, {100, 0, 0}, {100, 0, 1}, {100, 1, 0}, {100, 1, 1}};
const Content kContents[] = {Content::kGradient, Content::kText, Content::kNoise};
const int32_t kQps[] = {0, 26, 51};

// Every tool set, content and QP at 320x240 and 640x360; at 1280x720 each
// tool set at each QP, the content turning.
std::vector<LoopCase> Cases() {
  std::vector<LoopCase> out;
  for (int32_t size = 0; size < 2; ++size) {
    for (const Tools& t : kTools) {
      for (Content c : kContents) {
        for (int32_t qp : kQps) out.push_back({size == 0 ? 320 : 640, size == 0 ? 240 : 360, c, t, qp});
      }
    }
  }
  int32_t turn = 0;
  for (const Tools& t : kTools) {
    for (int32_t qp : kQps) out.push_back({1280, 720, kContents[turn++ % 3], t, qp});
  }
  return out;
}

class H264CodecLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(H264CodecLoop, DecodesToTheEncodersReconstruction) {
  const LoopCase& c = GetParam();
  EncoderHarness enc;
  EncoderHarness::Options o;
  o.maxWidth = c.width;
  o.maxHeight = c.height;
  ASSERT_EQ(enc.Create(o), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(c.width, c.height, c.tools.profile, c.tools.cabac, c.tools.dct8x8);
  p.iKeyInterval = 0;
  if (c.qp == 0) {
    p.iSkipMode = 1;  // a new encoder's QP without rate control is 0
    p.iMaxQP = 51;    // explicit limits from 0
  }
  ASSERT_EQ(enc.Control(p), QZ264E_OK);
  h264_test::Harness dec;
  ASSERT_EQ(dec.create_result(), 0u);
  const int32_t pictures = c.width > 640 ? 1 : 2;
  for (int32_t t = 0; t < pictures; ++t) {
    const Picture pic = MakePicture(c.content, c.width, c.height, t);
    QZ264E_OutArgs out{};
    const size_t first = enc.nals.size();
    ASSERT_EQ(enc.Encode(pic, &out, c.qp, 1), QZ264E_OK) << "picture " << t;
    std::string why;
    const bool decoded = DecodeUnits(dec, enc.nals, first, enc.nals.size(), &why);
    const std::string diff = decoded ? CompareWithReconstruction(dec, out, c.width, c.height) : why;
    ASSERT_EQ(diff, "") << "picture " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, H264CodecLoop, ::testing::ValuesIn(Cases()), CaseName);

// ------------------------------------------------------------ structures

struct Structure {
  const char* name;
  EncoderHarness::Options options;
  Tools tools;
  int32_t pictures;
  int32_t sliceBytes;
  int32_t layers;       // temporal layers with prefix units, 1 none
  int32_t skipModeQp0;  // code at QP 0
  Content content;
};

void RunStructure(const Structure& s) {
  EncoderHarness enc;
  ASSERT_EQ(enc.Create(s.options), QZ264E_OK) << s.name;
  const int32_t w = s.options.maxWidth;
  const int32_t h = s.options.maxHeight;
  QZ264E_CtrlParam p = DefaultParams(w, h, s.tools.profile, s.tools.cabac, s.tools.dct8x8);
  p.iKeyInterval = 0;
  p.iSliceBytes = s.sliceBytes;
  p.iSkipMode = s.skipModeQp0;
  if (s.skipModeQp0) p.iMaxQP = 51;
  if (s.layers > 1) {
    p.svc_extension_flag = 1;
    p.temporallayer_num = s.layers;
    p.iSmallPFrame_num = 2;
  }
  ASSERT_EQ(enc.Control(p), QZ264E_OK) << s.name;
  h264_test::Harness dec;
  for (int32_t t = 0; t < s.pictures; ++t) {
    const Picture pic = MakePicture(s.content, w, h, t);
    QZ264E_OutArgs out{};
    const size_t first = enc.nals.size();
    ASSERT_EQ(enc.Encode(pic, &out, s.skipModeQp0 ? 0 : 28), QZ264E_OK) << s.name << " picture " << t;
    std::string why;
    ASSERT_TRUE(DecodeUnits(dec, enc.nals, first, enc.nals.size(), &why)) << s.name << " picture " << t << ": " << why;
    // The encoder deblocks only the pictures later ones may reference.
    if (out.iNalRefIdc == 0) continue;
    EXPECT_EQ(CompareWithReconstruction(dec, out, w, h), "") << s.name << " picture " << t;
  }
}

EncoderHarness::Options Opts(int32_t w, int32_t h, int32_t threads = 1, int32_t shortRefs = 1, int32_t longRefs = 0) {
  EncoderHarness::Options o;
  o.maxWidth = w;
  o.maxHeight = h;
  o.threads = threads;
  o.shortRefs = shortRefs;
  o.longRefs = longRefs;
  o.longInterval = longRefs > 0 ? 30 : 0;
  return o;
}

TEST(H264CodecLoopStructures, StreamsBeyondSingleIdrPicturesDecode) {
  const Structure cases[] = {
      {"P pictures, CAVLC", Opts(320, 240, 1, 2), {66, 0, 0}, 4, 0, 1, 0, Content::kGradient},
      {"P pictures, CABAC", Opts(320, 240, 1, 2), {77, 1, 0}, 4, 0, 1, 0, Content::kText},
      {"long-term references", Opts(320, 240, 1, 1, 2), {77, 1, 0}, 4, 0, 1, 0, Content::kGradient},
      {"three temporal layers", Opts(320, 240, 1, 2), {66, 0, 0}, 6, 0, 3, 0, Content::kGradient},
      {"two temporal layers", Opts(320, 240, 1, 1), {77, 1, 0}, 4, 0, 2, 0, Content::kText},
      {"three bands", Opts(320, 240, 3), {77, 1, 0}, 2, 0, 1, 0, Content::kNoise},
      {"four bands with odd rows", Opts(176, 144, 4), {66, 0, 0}, 2, 0, 1, 0, Content::kGradient},
      {"slices of 300 bytes", Opts(320, 240), {77, 1, 0}, 2, 300, 1, 0, Content::kText},
      {"slices cut by a full buffer", Opts(320, 240), {77, 0, 0}, 1, 0, 1, 1, Content::kNoise},
  };
  for (const Structure& s : cases) {
    SCOPED_TRACE(s.name);
    RunStructure(s);
  }
}

}  // namespace
}  // namespace h264_codec_test
