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
#include "codecs/h264_encoder/testing/qz264e_marking_model.h"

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

// ------------------------------------------------------------ marking

struct MarkingCase {
  const char* name;
  int32_t layers;       // temporal layers, 1 none
  int32_t smallP;       // iSmallPFrame_num
  int32_t shortRefs;
  int32_t longRefs;
  int32_t threads;
  int32_t keyInterval;  // 0: one IDR picture
  int32_t markEvery;    // > 0: ask every markEvery-th picture to be kept long-term
  int32_t useEvery;     // > 0: ask every useEvery-th picture to predict from the last kept one
};

// Streams with long-term references, read back slice header by slice
// header through the test-side model of the standard's marking: every
// frame_num, list modification and memory management operation is one the
// standard allows where it stands, and the long-term pictures asked for are
// kept.
TEST(Qz264eLongTermMarking, StreamsFollowTheStandardsMarkingRules) {
  const MarkingCase cases[] = {
      {"one long-term slot, nothing asked", 1, 1, 1, 1, 1, 0, 0, 0},
      {"ring of two, kept and used in turn", 1, 1, 1, 2, 1, 0, 4, 6},
      {"ring of four, two short-term slots, two threads", 1, 1, 2, 4, 2, 0, 3, 5},
      {"ring of two across IDR pictures", 1, 1, 1, 2, 1, 9, 4, 5},
      {"two layers, marks on any picture", 2, 2, 1, 2, 1, 0, 2, 7},
      {"three layers, ring of two", 3, 1, 2, 2, 1, 0, 5, 9},
      {"three layers, ring of one, IDR pictures", 3, 1, 2, 1, 2, 12, 3, 0},
  };
  constexpr int32_t kPictures = 40;
  for (const MarkingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderHarness h;
    EncoderHarness::Options o;
    o.maxWidth = kW;
    o.maxHeight = kH;
    o.threads = c.threads;
    o.shortRefs = c.shortRefs;
    o.longRefs = c.longRefs;
    o.longInterval = 30;
    ASSERT_EQ(h.Create(o), QZ264E_OK);
    h.keepLogs = false;
    QZ264E_CtrlParam p = DefaultParams(kW, kH, 77, 1, 0);
    p.iKeyInterval = c.keyInterval;
    if (c.layers > 1) {
      p.svc_extension_flag = 1;
      p.temporallayer_num = c.layers;
      p.iSmallPFrame_num = c.smallP;
    }
    ASSERT_EQ(h.Control(p), QZ264E_OK);
    int32_t lastKept = -1;
    int32_t kept = 0;
    for (int32_t t = 0; t < kPictures; ++t) {
      const Picture pic = MakePicture(Content::kPan, kW, kH, t);
      QZ264E_InArgs in = EncoderHarness::InArgs(pic);
      if (c.markEvery > 0 && t % c.markEvery == c.markEvery - 1) in.bCurFrmMarkLTR = 1;
      if (c.useEvery > 0 && t % c.useEvery == c.useEvery - 1 && lastKept >= 0) {
        in.bRefBaseLTRF = 1;
        in.iLTRFIdxArray[0] = lastKept;
      }
      QZ264E_OutArgs out{};
      ASSERT_EQ(IQZ264E_Encode(h.handle, &in, &out), QZ264E_OK) << "picture " << t;
      if (out.bIsMarkedLTR) {
        lastKept = out.iLTRFPoc;
        kept += out.eFrmType == QZ264E_FRAME_P ? 1 : 0;
      }
    }
    const std::vector<std::string> faults = CheckMarking(h.nals);
    for (const std::string& f : faults) ADD_FAILURE() << f;
    if (c.markEvery > 0) {
      EXPECT_GT(kept, 1) << "no P picture was kept long-term";
    }
  }
}

// The model itself catches the marking an encoder once wrote: an IDR
// picture kept long-term (MaxLongTermFrameIdx 0), then operation 1 naming
// the IDR picture as if it were short-term, and operation 6 with index 1
// before any operation 4 raised the maximum.
TEST(Qz264eLongTermMarking, TheModelFindsForbiddenMarking) {
  Sps sps;
  sps.log2MaxFrameNum = 16;
  sps.numRefFrames = 3;
  NalHeader idrNal{0, 3, 5};
  NalHeader pNal{0, 2, 1};
  SliceHeader idr;
  idr.firstMb = 0;
  idr.sliceType = 7;
  idr.frameNum = 0;
  idr.longTermReference = true;
  SliceHeader p1;
  p1.firstMb = 0;
  p1.sliceType = 5;
  p1.frameNum = 1;
  p1.numRefIdxL0 = 1;
  p1.adaptiveMarking = true;
  p1.mmco = {{1, 0, -1}};
  SliceHeader p2 = p1;
  p2.frameNum = 2;
  p2.mmco = {{6, -1, 1}, {1, 0, -1}};
  SliceHeader p3 = p1;
  p3.frameNum = 3;
  p3.mmco = {{4, -1, 2}, {6, -1, 1}, {1, 0, -1}};
  MarkingModel m;
  m.SetSps(sps);
  m.Picture(idrNal, {idr});
  m.Picture(pNal, {p1});
  ASSERT_EQ(m.faults().size(), 1u) << "operation 1 on a long-term picture";
  m.Picture(pNal, {p2});
  ASSERT_EQ(m.faults().size(), 2u) << "operation 6 above MaxLongTermFrameIdx";
  m.Picture(pNal, {p3});
  for (size_t i = 2; i < m.faults().size(); ++i) ADD_FAILURE() << m.faults()[i];
  EXPECT_EQ(m.LongTermCount(), 2) << "operation 4 then 6 keep the picture at index 1 beside the IDR picture";
}

}  // namespace
}  // namespace qz264e_test
