// The long-term reference policy as a caller sees it in the out record:
// the IDR picture is long-term picture 0 and the first P picture predicts
// from it unasked; a request for a held long-term picture is honoured, one
// for a picture no longer held falls back to the newest short-term picture;
// the ring of two replaces its oldest picture; and with two temporal
// layers a request to keep a non-reference picture moves to the next base
// picture.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace qz264e_test {
namespace {

constexpr int32_t kW = 176;
constexpr int32_t kH = 144;

struct Step {
  uint32_t mark;     // bCurFrmMarkLTR
  int32_t usePoc;    // bRefBaseLTRF with this POC, -1 none
  int32_t marked;    // expected bIsMarkedLTR
  int32_t used;      // expected bUsedLTRF, -1 any (the automatic rule may take
                     // the newest long-term picture when the POCs line up)
  int32_t nalRefIdc; // expected, -1 any
};

struct PolicyCase {
  const char* name;
  int32_t layers;
  std::vector<Step> steps;  // picture t has POC 2t
};

void RunPolicy(const PolicyCase& c) {
  SCOPED_TRACE(c.name);
  EncoderHarness h;
  EncoderHarness::Options o;
  o.maxWidth = kW;
  o.maxHeight = kH;
  o.shortRefs = 1;
  o.longRefs = 2;
  o.longInterval = 30;
  ASSERT_EQ(h.Create(o), QZ264E_OK);
  h.keepNals = false;
  h.keepLogs = false;
  QZ264E_CtrlParam p = DefaultParams(kW, kH, 77, 1, 0);
  p.iKeyInterval = 0;
  if (c.layers > 1) {
    p.svc_extension_flag = 1;
    p.temporallayer_num = c.layers;
    p.iSmallPFrame_num = 1;
  }
  ASSERT_EQ(h.Control(p), QZ264E_OK);
  for (size_t t = 0; t < c.steps.size(); ++t) {
    const Step& s = c.steps[t];
    const Picture pic = MakePicture(Content::kPan, kW, kH, static_cast<int32_t>(t));
    QZ264E_InArgs in = EncoderHarness::InArgs(pic);
    in.bCurFrmMarkLTR = s.mark;
    if (s.usePoc >= 0) {
      in.bRefBaseLTRF = 1;
      in.iLTRFIdxArray[0] = s.usePoc;
    }
    QZ264E_OutArgs out{};
    ASSERT_EQ(IQZ264E_Encode(h.handle, &in, &out), QZ264E_OK) << "picture " << t;
    EXPECT_EQ(out.bIsMarkedLTR, s.marked) << "picture " << t << " (POC " << 2 * t << "): marked long-term";
    EXPECT_EQ(out.iLTRFPoc, s.marked ? static_cast<int32_t>(2 * t) : -1) << "picture " << t;
    if (s.used >= 0) {
      EXPECT_EQ(out.bUsedLTRF, s.used) << "picture " << t << " (POC " << 2 * t << "): predicted from long-term";
    }
    if (s.nalRefIdc >= 0) {
      EXPECT_EQ(out.iNalRefIdc, s.nalRefIdc) << "picture " << t;
    }
  }
}

TEST(Qz264eLongTermPolicy, OutRecordFollowsThePolicy) {
  const PolicyCase cases[] = {
      {"IDR is long-term 0, the first P picture uses it unasked",
       1,
       {{0, -1, 1, 0, -1}, {0, -1, 0, 1, -1}, {0, -1, 0, -1, -1}, {0, -1, 0, 0, -1}}},
      {"a held picture is used, one never held falls back",
       1,
       {{0, -1, 1, 0, -1}, {0, -1, 0, 1, -1}, {1, -1, 1, -1, -1}, {0, -1, 0, -1, -1}, {0, 4, 0, 1, -1},
        {0, 0, 0, 1, -1}, {0, 998, 0, 0, -1}}},
      {"the ring of two replaces its oldest picture",
       1,
       {{0, -1, 1, 0, -1}, {0, -1, 0, 1, -1}, {1, -1, 1, -1, -1}, {0, -1, 0, -1, -1}, {1, -1, 1, -1, -1},
        {0, -1, 0, -1, -1}, {0, -1, 0, -1, -1}, {0, 0, 0, 0, -1}, {0, 4, 0, 1, -1}, {0, 8, 0, 1, -1}}},
      {"two layers: a mark on a non-reference picture moves to the next base picture",
       2,
       {{0, -1, 1, 0, -1}, {1, -1, 0, -1, 0}, {0, -1, 1, -1, -1}, {0, -1, 0, -1, 0}, {0, 4, 0, 1, -1}}},
  };
  for (const PolicyCase& c : cases) {
    RunPolicy(c);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace qz264e_test
