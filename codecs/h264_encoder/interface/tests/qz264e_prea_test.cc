// The stand-alone pre-analyser: its checks of the creation record and the
// in-args, and what it measures: a still picture has no motion and no
// intra blocks, a pan has motion that grows with the pan and is predicted
// from the previous picture, a cut to unrelated content is coded intra, and
// sizes that are not multiples of 16 work like the others.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/iqz264e.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace qz264e_test {
namespace {

void* TestMalloc(uint64_t /*user*/, uint32_t size) { return std::malloc(size); }
void TestFree(uint64_t /*user*/, void* p) { std::free(p); }
// Drops the messages, since the tests of the pre-analyser judge it by return codes and results
// only.
void TestLog(uint64_t /*user*/, int32_t /*level*/, const char* /*format*/, ...) {}

QZ264PreA_InitParam Init(int32_t w, int32_t h) {
  QZ264PreA_InitParam p{};
  p.iMaxWidth = w;
  p.iMaxHeight = h;
  p.MallocFxn = &TestMalloc;
  p.FreeFxn = &TestFree;
  p.LogFxn = &TestLog;
  return p;
}

// Owns one pre-analyser handle for the length of a test. The handle keeps the previous picture
// between calls, so the order of the Analyse calls decides what is measured.
class PreAnalyser {
 public:
  PreAnalyser(int32_t w, int32_t h) : w_(w), h_(h) {
    const QZ264PreA_InitParam p = Init(w, h);
    // The code is stored because GoogleTest's ASSERT macros cannot be used in a constructor; a
    // test has to check created() before it analyses.
    result_ = IQZ264PreA_Create(&handle_, &p);
  }
  ~PreAnalyser() {
    // A refused creation leaves the handle null, and then there is nothing to delete.
    if (handle_ != nullptr) IQZ264PreA_Delete(handle_);
  }
  // A copy would hold the same handle and delete it a second time.
  PreAnalyser(const PreAnalyser&) = delete;
  PreAnalyser& operator=(const PreAnalyser&) = delete;

  QZ264_ErrorCode created() const { return result_; }

  // Intra ratio and motion measure of pic.
  QZ264_ErrorCode Analyse(const Picture& pic, uint32_t isIdr, double out[2]) {
    QZ264PreA_InArgs in{};
    // Only pointers into pic are passed. A picture built in the argument list still works, because
    // a temporary lives until the full call expression ends.
    in.pucY = pic.y.data();
    in.pucU = pic.u.data();
    in.pucV = pic.v.data();
    in.isIdr = isIdr;
    return IQZ264_PreAnalyse(handle_, &in, out);
  }

  IQZ264PreA_HANDLE handle() const { return handle_; }
  int32_t w() const { return w_; }
  int32_t h() const { return h_; }

 private:
  IQZ264PreA_HANDLE handle_ = nullptr;
  QZ264_ErrorCode result_ = QZ264E_OK;
  int32_t w_, h_;
};

TEST(Qz264ePreAnalyser, RefusesBadCreationRecords) {
  struct Case {
    const char* name;
    int32_t w, h;
    bool noMalloc, noFree;
    QZ264_ErrorCode expected;
  };
  const Case cases[] = {
      {"no allocation function", 320, 240, true, false, QZ264E_ERR_NO_MALLOC_FXN},
      {"no release function", 320, 240, false, true, QZ264E_ERR_NO_FREE_FXN},
      {"odd width", 321, 240, false, false, QZ264E_ERR_MAX_WIDTH},
      {"width below 64", 62, 240, false, false, QZ264E_ERR_MAX_WIDTH},
      {"odd height", 320, 241, false, false, QZ264E_ERR_MAX_HEIGHT},
      {"too many macroblocks", 3856, 2160, false, false, QZ264E_ERR_MAX_HEIGHT},
  };
  for (const Case& c : cases) {
    QZ264PreA_InitParam p = Init(c.w, c.h);
    if (c.noMalloc) p.MallocFxn = nullptr;
    if (c.noFree) p.FreeFxn = nullptr;
    // Set to null for each row, so the check below notices a handle written by a refused call.
    IQZ264PreA_HANDLE h = nullptr;
    EXPECT_EQ(IQZ264PreA_Create(&h, &p), c.expected) << c.name;
    EXPECT_EQ(h, nullptr) << c.name << ": a handle came back from a refused record";
  }
  const QZ264PreA_InitParam p = Init(320, 240);
  EXPECT_EQ(IQZ264PreA_Create(nullptr, &p), QZ264E_ERR_ARG);
}

TEST(Qz264ePreAnalyser, RefusesBadInArgs) {
  PreAnalyser a(320, 240);
  ASSERT_EQ(a.created(), QZ264E_OK);
  const Picture pic = MakePicture(Content::kText, 320, 240, 0);
  // Neither an intra ratio nor a motion measure is negative, so -1 shows whether a refused call
  // touched the results.
  double out[2] = {-1, -1};
  QZ264PreA_InArgs in{};
  in.pucY = pic.y.data();
  in.pucU = pic.u.data();
  in.pucV = nullptr;
  EXPECT_EQ(IQZ264_PreAnalyse(a.handle(), &in, out), QZ264E_ERR_NULL_PLANE);
  // Each fault is put right before the next is made, so each code has a single cause.
  in.pucV = pic.v.data();
  in.isIdr = 2;
  EXPECT_EQ(IQZ264_PreAnalyse(a.handle(), &in, out), QZ264E_ERR_ARG);
  in.isIdr = 0;
  EXPECT_EQ(IQZ264_PreAnalyse(a.handle(), nullptr, out), QZ264E_ERR_ARG);
  EXPECT_EQ(IQZ264_PreAnalyse(a.handle(), &in, nullptr), QZ264E_ERR_ARG);
  EXPECT_EQ(IQZ264_PreAnalyse(nullptr, &in, out), QZ264E_ERR_HANDLE_NULL);
  EXPECT_EQ(out[0], -1) << "a refused call wrote its results";
}

TEST(Qz264ePreAnalyser, StillPictureHasNoMotionAndNoIntraBlocks) {
  // 200 and 118 are not multiples of 16 (12.5 and 7.375 blocks), so the last column and row are
  // only partly covered by the picture.
  const int32_t sizes[][2] = {{320, 240}, {200, 118}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    PreAnalyser a(s[0], s[1]);
    ASSERT_EQ(a.created(), QZ264E_OK);
    const Picture pic = MakePicture(Content::kText, s[0], s[1], 3);
    double first[2];
    // isIdr is 0 here, so the ratio of 1 comes from the missing predecessor and not from the flag.
    ASSERT_EQ(a.Analyse(pic, 0, first), QZ264E_OK);
    EXPECT_EQ(first[0], 1.0) << "without a predecessor every block is intra";
    double out[2];
    // The same picture again: each block matches its predecessor exactly, so both results can be
    // compared with 0 without a tolerance.
    ASSERT_EQ(a.Analyse(pic, 0, out), QZ264E_OK);
    EXPECT_EQ(out[0], 0.0) << "intra ratio of a still picture";
    EXPECT_EQ(out[1], 0.0) << "motion of a still picture";
  }
}

TEST(Qz264ePreAnalyser, PanMotionGrowsWithThePan) {
  const int32_t w = 352;
  const int32_t h = 288;
  // Starts at 0, so even the smallest pan has to measure some motion.
  double last = 0;
  for (int32_t pan : {2, 6, 12}) {
    SCOPED_TRACE("pan " + std::to_string(pan));
    // A new analyser for each pan keeps the last picture of one pan from being the predecessor of
    // the next.
    PreAnalyser a(w, h);
    ASSERT_EQ(a.created(), QZ264E_OK);
    double out[2];
    double motion = 0;
    double intra = 0;
    for (int32_t t = 0; t < 4; ++t) {
      ASSERT_EQ(a.Analyse(MakePicture(Content::kPan, w, h, t, 0, pan), 0, out), QZ264E_OK);
      // The first picture has no predecessor and is all intra. The remaining three are averaged,
      // which is where the division by 3 comes from.
      if (t == 0) continue;
      motion += out[1] / 3;
      intra += out[0] / 3;
    }
    EXPECT_LT(intra, 0.1) << "a pan is predicted from the previous picture";
    EXPECT_GT(motion, last) << "a larger pan did not measure more motion";
    // Carries this mean to the next, larger pan, so the list of pans must stay in rising order.
    last = motion;
  }
}

TEST(Qz264ePreAnalyser, CutAndRestartAreIntra) {
  const int32_t w = 320;
  const int32_t h = 240;
  PreAnalyser a(w, h);
  ASSERT_EQ(a.created(), QZ264E_OK);
  double out[2];
  ASSERT_EQ(a.Analyse(MakePicture(Content::kGradient, w, h, 0), 0, out), QZ264E_OK);
  ASSERT_EQ(a.Analyse(MakePicture(Content::kGradient, w, h, 1), 0, out), QZ264E_OK);
  EXPECT_LT(out[0], 0.5) << "the next picture of a scene";
  ASSERT_EQ(a.Analyse(MakePicture(Content::kText, w, h, 0), 0, out), QZ264E_OK);
  EXPECT_GT(out[0], 0.5) << "a cut to other content";
  // This repeats the picture before it, which would otherwise measure 0 intra like the still
  // picture above. The ratio of 1 can therefore only come from isIdr.
  ASSERT_EQ(a.Analyse(MakePicture(Content::kText, w, h, 0), 1, out), QZ264E_OK);
  EXPECT_EQ(out[0], 1.0) << "isIdr analyses without the predecessor";
}

}  // namespace
}  // namespace qz264e_test
