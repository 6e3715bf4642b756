// P pictures of the H.264 encoder through the project's decoder: moving
// content (a panning texture, drifting text, a turning pinwheel) under rate
// control decodes to the encoder's reconstruction with one to four slice
// threads, temporal layers and long-term references; the vectors found on a
// pure pan are the pan; a pooled encode equals a serial one with the same
// bands; and a P picture predicted from a long-term reference decodes after
// the short-term pictures in between were lost.
//
// Sizes and picture counts stay small (the suite runs under sanitizers);
// the 720p, 300-picture run of the same loop is DISABLED_ here and run on
// demand with --gtest_also_run_disabled_tests in an optimised build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/frame/qz264e_frame.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "tests/h264_codec_test_util.h"

namespace h264_codec_test {
namespace {

using qz264e_test::Content;
using qz264e_test::ContentName;
using qz264e_test::DefaultParams;
using qz264e_test::MakePicture;
using qz264e_test::Picture;

struct LoopConfig {
  const char* name;
  int32_t threads, shortRefs, longRefs, refNum;
  int32_t profile, cabac, dct8x8;
  int32_t quality;
  int32_t layers;      // temporal layers, 1 none
  int32_t sliceBytes;  // 0: one slice per band
  int32_t ltrEvery;    // > 0: mark a long-term picture and predict from it in turn
};

const LoopConfig kConfigs[] = {
    {"one band, CAVLC, fastest", 1, 2, 0, 1, 66, 0, 0, 0, 1, 0, 0},
    {"one band, CABAC, 8x8, best", 1, 1, 0, 1, 100, 1, 1, 2, 1, 0, 0},
    {"two threads, two references", 2, 2, 0, 2, 100, 0, 1, 1, 1, 0, 0},
    {"three threads, CABAC", 3, 1, 0, 1, 77, 1, 0, 1, 1, 0, 0},
    {"four threads, CAVLC", 4, 1, 0, 1, 66, 0, 0, 0, 1, 0, 0},
    {"slices of 400 bytes", 1, 1, 0, 1, 77, 1, 0, 1, 1, 400, 0},
    {"two temporal layers, two threads", 2, 1, 0, 1, 77, 1, 0, 1, 2, 0, 0},
    {"three temporal layers, four threads", 4, 2, 0, 1, 100, 1, 1, 1, 3, 0, 0},
    {"long-term references", 1, 1, 2, 1, 77, 1, 0, 1, 1, 0, 3},
    {"long-term references, two threads", 2, 2, 2, 1, 66, 0, 0, 0, 1, 0, 4},
    {"long-term references, three temporal layers", 1, 2, 2, 1, 100, 1, 1, 1, 3, 0, 3},
    {"long-term references, two temporal layers, two threads", 2, 1, 1, 1, 77, 0, 0, 1, 2, 0, 2},
};

EncoderHarness::Options OptionsOf(const LoopConfig& c, int32_t w, int32_t h) {
  EncoderHarness::Options o;
  o.maxWidth = w;
  o.maxHeight = h;
  o.threads = c.threads;
  o.shortRefs = c.shortRefs;
  o.longRefs = c.longRefs;
  o.longInterval = c.longRefs > 0 ? 30 : 0;
  o.refNum = c.refNum;
  return o;
}

QZ264E_CtrlParam ParamsOf(const LoopConfig& c, int32_t w, int32_t h, int32_t kbps) {
  QZ264E_CtrlParam p = DefaultParams(w, h, c.profile, c.cabac, c.dct8x8);
  p.iQuality = c.quality;
  p.iKeyInterval = 0;
  p.eRcType = 2;
  p.iBitRate = kbps;
  p.iMaxBitRate = 2 * kbps;
  p.iSliceBytes = c.sliceBytes;
  if (c.layers > 1) {
    p.svc_extension_flag = 1;
    p.temporallayer_num = c.layers;
    p.iSmallPFrame_num = 2;
  }
  return p;
}

// The encoder's in-args for picture t of a long-term pattern: every
// `every` pictures one is kept long-term, and the picture after the next
// one predicts from it.
QZ264E_InArgs LtrInArgs(const Picture& pic, int32_t t, int32_t every, int32_t lastLtrPoc) {
  QZ264E_InArgs in = EncoderHarness::InArgs(pic);
  if (every <= 0 || t == 0) return in;
  if (t % every == 1) in.bCurFrmMarkLTR = 1;
  if (t % every == 0 && lastLtrPoc >= 0) {
    in.bRefBaseLTRF = 1;
    in.iLTRFIdxArray[0] = lastLtrPoc;
  }
  return in;
}

struct LoopResult {
  int32_t referencePictures = 0;
  int32_t usedLtr = 0;
};

// Codes `pictures` pictures of content c, decodes each and compares every
// reference picture with the decoder's output.
void RunLoop(const LoopConfig& c, Content content, int32_t w, int32_t h, int32_t pictures, int32_t kbps,
             LoopResult* result) {
  SCOPED_TRACE(std::string(c.name) + ", " + ContentName(content));
  EncoderHarness enc;
  ASSERT_EQ(enc.Create(OptionsOf(c, w, h)), QZ264E_OK);
  enc.keepLogs = false;
  ASSERT_EQ(enc.Control(ParamsOf(c, w, h, kbps)), QZ264E_OK);
  h264_test::Harness dec;
  ASSERT_EQ(dec.create_result(), 0u);
  int32_t lastLtrPoc = -1;
  for (int32_t t = 0; t < pictures; ++t) {
    const Picture pic = MakePicture(content, w, h, t);
    const QZ264E_InArgs in = LtrInArgs(pic, t, c.ltrEvery, lastLtrPoc);
    QZ264E_OutArgs out{};
    const size_t first = enc.nals.size();
    ASSERT_EQ(IQZ264E_Encode(enc.handle, &in, &out), QZ264E_OK) << "picture " << t;
    if (out.bIsMarkedLTR) lastLtrPoc = out.iLTRFPoc;
    if (out.bUsedLTRF && t > 1) ++result->usedLtr;
    std::string why;
    ASSERT_TRUE(DecodeUnits(dec, enc.nals, first, enc.nals.size(), &why)) << "picture " << t << ": " << why;
    enc.nals.clear();
    // The encoder deblocks only the pictures later ones may reference.
    if (out.iNalRefIdc == 0) continue;
    ++result->referencePictures;
    ASSERT_EQ(CompareWithReconstruction(dec, out, w, h), "") << "picture " << t;
  }
}

const Content kMoving[] = {Content::kPan, Content::kText, Content::kRotating};

TEST(H264CodecPPictures, MovingContentDecodesToTheReconstruction) {
  for (const LoopConfig& c : kConfigs) {
    for (Content content : kMoving) {
      LoopResult r;
      RunLoop(c, content, 224, 144, 7, 150, &r);
      if (::testing::Test::HasFatalFailure()) return;
      EXPECT_GT(r.referencePictures, 2) << c.name << ": too few reference pictures were compared";
      if (c.ltrEvery > 0) {
        EXPECT_GT(r.usedLtr, 0) << c.name << ": no picture predicted from a long-term reference";
      }
    }
  }
}

// The full-size run: 300 pictures of 1280x720 per content and configuration.
TEST(H264CodecPPictures, DISABLED_MovingContent720pFor300Pictures) {
  for (const LoopConfig& c : kConfigs) {
    for (Content content : kMoving) {
      LoopResult r;
      RunLoop(c, content, 1280, 720, 300, 2000, &r);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// ------------------------------------------------------------ motion

// The slot holding the reconstruction the out record points at.
const qz264e::QZ264E_DecFrame* SlotOf(IQZ264E_HANDLE enc, const QZ264E_OutArgs& out) {
  const qz264e::QZ264E_RefState& rs = enc->stRef;
  const int32_t stride = enc->stGeom.iRecStride;
  auto holds = [&](const qz264e::QZ264E_DecFrame& f) {
    return f.apLuma[0] != nullptr &&
           f.apLuma[0] + qz264e::LUMA_BORDER * stride + qz264e::LUMA_BORDER == out.pucRecY;
  };
  for (int32_t i = 0; i < rs.iShortCount; ++i) {
    if (holds(rs.astShort[i])) return &rs.astShort[i];
  }
  for (int32_t i = 0; i < rs.iLongCount; ++i) {
    if (holds(rs.astLong[i])) return &rs.astLong[i];
  }
  return nullptr;
}

struct PanCase {
  int32_t pan;  // samples per picture
  int32_t quality;
  int32_t cabac;
};

TEST(H264CodecPPictures, VectorsOfAPurePanAreThePan) {
  const PanCase cases[] = {{1, 0, 0}, {3, 1, 1}, {4, 2, 1}, {6, 0, 1}, {9, 2, 0}};
  const int32_t w = 320;
  const int32_t h = 192;
  for (const PanCase& c : cases) {
    SCOPED_TRACE("pan " + std::to_string(c.pan) + ", quality " + std::to_string(c.quality));
    EncoderHarness enc;
    EncoderHarness::Options o;
    o.maxWidth = w;
    o.maxHeight = h;
    ASSERT_EQ(enc.Create(o), QZ264E_OK);
    enc.keepLogs = false;
    QZ264E_CtrlParam p = DefaultParams(w, h, c.cabac ? 77 : 66, c.cabac, 0);
    p.iQuality = c.quality;
    p.iKeyInterval = 0;
    ASSERT_EQ(enc.Control(p), QZ264E_OK);
    int32_t iBytes = 0;
    int32_t pBytes = 0;
    int32_t inter = 0;
    int32_t onPan = 0;
    const int32_t pictures = 5;
    for (int32_t t = 0; t < pictures; ++t) {
      const Picture pic = MakePicture(Content::kPan, w, h, t, 0, c.pan);
      QZ264E_OutArgs out{};
      ASSERT_EQ(enc.Encode(pic, &out, 28), QZ264E_OK) << "picture " << t;
      if (t == 0) {
        iBytes = out.iFrmBytes;
        continue;
      }
      pBytes += out.iFrmBytes;
      const qz264e::QZ264E_DecFrame* f = SlotOf(enc.handle, out);
      ASSERT_NE(f, nullptr) << "picture " << t << ": its slot was not found";
      const int32_t mbs = enc.handle->stGeom.iMbWidth * enc.handle->stGeom.iMbHeight;
      for (int32_t m = 0; m < mbs; ++m) {
        if (f->pMbType[m] != qz264e::P_L0 && f->pMbType[m] != qz264e::P_SKIP) continue;
        ++inter;
        if (f->pMbMv[m][0][0] == 4 * c.pan && f->pMbMv[m][0][1] == 0) ++onPan;
      }
    }
    const int32_t mbs = (w / 16) * (h / 16) * (pictures - 1);
    EXPECT_GT(inter, mbs * 9 / 10) << "most macroblocks of a pan should be predicted";
    EXPECT_GT(onPan, inter * 8 / 10) << onPan << " of " << inter << " inter macroblocks took the pan's vector";
    EXPECT_LT(pBytes / (pictures - 1), iBytes / 10)
        << "a P picture of a pan should cost far less than the I picture at the same QP (I " << iBytes
        << " bytes, P " << pBytes / (pictures - 1) << " bytes on average)";
  }
}

// ------------------------------------------------------------ threads

struct Coded {
  std::vector<Nal> nals;
  std::vector<int32_t> sizes;
};

void CodeBands(bool serial, int32_t threads, int32_t quality, int32_t cabac, Coded* coded) {
  const int32_t w = 320;
  const int32_t h = 240;
  EncoderHarness enc;
  EncoderHarness::Options o;
  o.maxWidth = w;
  o.maxHeight = h;
  o.threads = threads;
  o.shortRefs = 2;
  o.refNum = 2;
  ASSERT_EQ(enc.Create(o), QZ264E_OK);
  enc.keepLogs = false;
  enc.handle->bSerialBands = serial ? 1 : 0;
  QZ264E_CtrlParam p = DefaultParams(w, h, 100, cabac, 1);
  p.iQuality = quality;
  p.iKeyInterval = 0;
  p.eRcType = 2;
  p.iBitRate = 400;
  p.iMaxBitRate = 800;
  ASSERT_EQ(enc.Control(p), QZ264E_OK);
  for (int32_t t = 0; t < 6; ++t) {
    const Picture pic = MakePicture(t % 2 ? Content::kRotating : Content::kPan, w, h, t);
    QZ264E_OutArgs out{};
    ASSERT_EQ(enc.Encode(pic, &out), QZ264E_OK) << "picture " << t;
    coded->sizes.push_back(out.iFrmBytes);
  }
  coded->nals = enc.nals;
}

TEST(H264CodecPPictures, PooledBandsEqualSerialBands) {
  const struct {
    int32_t threads, quality, cabac;
  } cases[] = {{4, 0, 0}, {4, 2, 1}, {2, 1, 1}, {3, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, quality " + std::to_string(c.quality) +
                 (c.cabac ? ", CABAC" : ", CAVLC"));
    Coded serial;
    Coded pooled;
    CodeBands(true, c.threads, c.quality, c.cabac, &serial);
    CodeBands(false, c.threads, c.quality, c.cabac, &pooled);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(serial.sizes, pooled.sizes) << "picture sizes differ";
    ASSERT_EQ(serial.nals.size(), pooled.nals.size()) << "unit counts differ";
    for (size_t i = 0; i < serial.nals.size(); ++i) {
      EXPECT_EQ(serial.nals[i].index, pooled.nals[i].index) << "unit " << i << " came from another band";
      ASSERT_TRUE(serial.nals[i].bytes == pooled.nals[i].bytes) << "unit " << i << " differs";
    }
  }
}

// ------------------------------------------------------------ loss

// A picture kept long-term, then short-term pictures the receiver never
// gets, then a picture the sender asks to predict from the long-term one:
// the receiver decodes it to the sender's reconstruction.
TEST(H264CodecPPictures, LongTermReferenceRecoversFromLostPictures) {
  const int32_t w = 320;
  const int32_t h = 240;
  const struct {
    const char* name;
    int32_t cabac;
    int32_t threads;
    int32_t lost;
  } cases[] = {{"CAVLC, three lost", 0, 1, 3}, {"CABAC, five lost, two threads", 1, 2, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderHarness enc;
    EncoderHarness::Options o;
    o.maxWidth = w;
    o.maxHeight = h;
    o.threads = c.threads;
    o.shortRefs = 1;
    o.longRefs = 2;
    o.longInterval = 30;
    ASSERT_EQ(enc.Create(o), QZ264E_OK);
    enc.keepLogs = false;
    QZ264E_CtrlParam p = DefaultParams(w, h, c.cabac ? 77 : 66, c.cabac, 0);
    p.iKeyInterval = 0;
    p.eRcType = 2;
    p.iBitRate = 300;
    p.iMaxBitRate = 600;
    ASSERT_EQ(enc.Control(p), QZ264E_OK);
    h264_test::Harness dec;
    int32_t ltrPoc = -1;
    const int32_t marked = 2;
    const int32_t recovery = marked + c.lost + 1;
    for (int32_t t = 0; t <= recovery; ++t) {
      const Picture pic = MakePicture(Content::kPan, w, h, t);
      QZ264E_InArgs in = EncoderHarness::InArgs(pic);
      if (t == marked) in.bCurFrmMarkLTR = 1;
      if (t == recovery) {
        in.bRefBaseLTRF = 1;
        in.iLTRFIdxArray[0] = ltrPoc;
      }
      QZ264E_OutArgs out{};
      const size_t first = enc.nals.size();
      ASSERT_EQ(IQZ264E_Encode(enc.handle, &in, &out), QZ264E_OK) << "picture " << t;
      if (t == marked) {
        ASSERT_EQ(out.bIsMarkedLTR, 1) << "the picture asked to be kept was not marked long-term";
        ltrPoc = out.iLTRFPoc;
      }
      if (t > marked && t < recovery) continue;  // lost in transport
      std::string why;
      ASSERT_TRUE(DecodeUnits(dec, enc.nals, first, enc.nals.size(), &why)) << "picture " << t << ": " << why;
      if (t == recovery) {
        EXPECT_EQ(out.bUsedLTRF, 1) << "the recovery picture did not predict from the long-term picture";
        EXPECT_EQ(out.eFrmType, QZ264E_FRAME_P);
      }
      EXPECT_EQ(CompareWithReconstruction(dec, out, w, h), "") << "picture " << t;
    }
  }
}

// ------------------------------------------------------------ rate control

// Picture t of a rate-control sequence: the panning texture with a
// rotating pinwheel over its centre and film grain of +-grain, so that
// every extra bit buys quality up to high rates.
Picture RateContent(int32_t w, int32_t h, int32_t t, int32_t grain) {
  Picture pic = MakePicture(Content::kPan, w, h, t, 0, 2);
  const Picture wheel = MakePicture(Content::kRotating, w, h, t);
  std::mt19937 rng(static_cast<uint32_t>(7 * t + 1));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * pic.stride + x;
      int32_t v = x > w / 4 && x < 3 * w / 4 && y > h / 4 && y < 3 * h / 4 ? wheel.y[i] : pic.y[i];
      if (grain > 0) v += static_cast<int32_t>(rng() % (2 * grain + 1)) - grain;
      pic.y[i] = qz264e_test::Clamp255(v);
    }
  }
  return pic;
}

struct RateRun {
  double kbps = 0;      // over the whole run
  double psnr = 0;      // mean luma PSNR
  int32_t worstFill = 0;  // lowest buffer fill seen before a frame was taken out, bits
};

// Codes `seconds` of 30 fps content under the buffer-model rate control
// at `kbps` and runs the same leaky bucket the rate control models: five
// seconds of bits, half full at the start, each picture taken out whole,
// one picture's worth of the rate added per picture.
void RunRate(int32_t w, int32_t h, int32_t seconds, int32_t kbps, int32_t grain, RateRun* run) {
  EncoderHarness enc;
  EncoderHarness::Options o;
  o.maxWidth = w;
  o.maxHeight = h;
  ASSERT_EQ(enc.Create(o), QZ264E_OK);
  enc.keepLogs = false;
  enc.keepNals = false;
  QZ264E_CtrlParam p = DefaultParams(w, h, 100, 1, 1);
  p.iQuality = 0;
  p.iKeyInterval = 0;
  p.eRcType = 2;
  p.iBitRate = kbps;
  p.iMaxBitRate = 2 * kbps;
  ASSERT_EQ(enc.Control(p), QZ264E_OK);
  const int32_t pictures = 30 * seconds;
  const double perPicture = kbps * 1000.0 / 30.0;
  const double size = 5.0 * kbps * 1000.0;
  double fill = size / 2;
  double bits = 0;
  double psnr = 0;
  run->worstFill = static_cast<int32_t>(fill);
  for (int32_t t = 0; t < pictures; ++t) {
    const Picture pic = RateContent(w, h, t, grain);
    QZ264E_OutArgs out{};
    ASSERT_EQ(enc.Encode(pic, &out), QZ264E_OK) << "picture " << t;
    const double b = 8.0 * out.iFrmBytes;
    bits += b;
    psnr += qz264e_test::LumaPsnr(pic, out);
    fill -= b;
    if (fill < run->worstFill) run->worstFill = static_cast<int32_t>(fill);
    fill = std::min(fill + perPicture, size);
  }
  run->kbps = bits / seconds / 1000.0;
  run->psnr = psnr / pictures;
}

void CheckRates(int32_t w, int32_t h, int32_t seconds, const int32_t (&rates)[3], int32_t grain) {
  double lastPsnr = 0;
  for (int32_t kbps : rates) {
    SCOPED_TRACE(std::to_string(kbps) + " kbit/s");
    RateRun r;
    RunRate(w, h, seconds, kbps, grain, &r);
    if (::testing::Test::HasFatalFailure()) return;
    std::printf("%dx%d, %d s at %d kbit/s: %.1f kbit/s (%+.1f %%), PSNR %.2f dB, lowest buffer fill %d bits\n", w, h,
                seconds, kbps, r.kbps, 100.0 * (r.kbps - kbps) / kbps, r.psnr, r.worstFill);
    EXPECT_NEAR(r.kbps, kbps, 0.1 * kbps) << "the stream missed the target by more than 10 %";
    EXPECT_GE(r.worstFill, 0) << "a picture was larger than the buffer held";
    EXPECT_GT(r.psnr, lastPsnr) << "a higher rate did not buy quality";
    lastPsnr = r.psnr;
  }
}

TEST(H264CodecRateControl, BitRateFollowsTheTargetWithinTheBuffer) {
  const int32_t rates[3] = {100, 200, 400};
  CheckRates(176, 144, 3, rates, 12);
}

// The full-size figures: 10 s of 1280x720 at 500, 1000 and 2000 kbit/s.
TEST(H264CodecRateControl, DISABLED_BitRateOf720pOver10Seconds) {
  const int32_t rates[3] = {500, 1000, 2000};
  CheckRates(1280, 720, 10, rates, 6);
}

}  // namespace
}  // namespace h264_codec_test
