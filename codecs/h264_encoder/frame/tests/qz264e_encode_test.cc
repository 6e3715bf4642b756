// The picture pipeline: argument checks, picture types, the input copy,
// slice bands, quality against QP, the out record and the absence of
// allocations per picture.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"
#include "codecs/h264_encoder/testing/qz264e_header_reader.h"
#include "support/testing/alloc_counter.h"

namespace qz264e_test {
namespace {

using namespace qz264e;

// Sets only the size limits given at creation; the coded size comes separately from the record
// passed to Control, so a test can code a 100 x 100 picture in a 112 x 112 encoder.
EncoderHarness::Options Size(int32_t w, int32_t h) {
  EncoderHarness::Options o;
  o.maxWidth = w;
  o.maxHeight = h;
  return o;
}

// Slice NAL units of everything collected, with their headers.
struct SliceInfo {
  // Points into the harness's own list, so use it while the harness lives and before another
  // picture adds units.
  const Nal* nal;
  SliceHeader header;
};
// Walks the units in delivery order and parses each slice with the latest parameter sets seen, so
// a stream must carry its SPS and PPS ahead of its slices.
std::vector<SliceInfo> Slices(const EncoderHarness& h) {
  std::vector<SliceInfo> out;
  Sps sps;
  Pps pps;
  for (const Nal& n : h.nals) {
    const std::vector<uint8_t> rbsp = UnitRbsp(n.bytes);
    // Types 7 and 8 are the SPS and PPS; the layout of a slice header depends on both, for example
    // the bit length of frame_num.
    if (n.type == 7) sps = ReadSps(rbsp);
    if (n.type == 8) pps = ReadPps(rbsp);
    // Type 5 is a slice of an IDR picture, type 1 a slice of any other picture.
    if (n.type == 1 || n.type == 5) out.push_back({&n, ReadSliceHeader(rbsp, sps, pps)});
  }
  return out;
}

// The slice payloads only, for comparing the coded pictures of two streams
// whose parameter sets may differ.
std::vector<std::vector<uint8_t>> SliceUnits(const EncoderHarness& h) {
  std::vector<std::vector<uint8_t>> out;
  for (const Nal& n : h.nals) {
    // Whole units are kept, so comparing two results also compares the number and order of the
    // slices.
    if (n.type == 1 || n.type == 5) out.push_back(n.bytes);
  }
  return out;
}

// Each case spoils one field of an otherwise valid record and expects both the result code and the
// log message; the accepted limit and the null records follow.
TEST(Qz264eEncode, RefusesBadPictureArguments) {
  EncoderHarness h;
  EncoderHarness::Options o;
  // Without long-term slots a mark flag of 1, valid in itself, must be refused; one of the cases
  // below relies on this.
  o.longRefs = 0;
  ASSERT_EQ(h.Create(o), QZ264E_OK);
  ASSERT_EQ(h.Control(DefaultParams(320, 240)), QZ264E_OK);
  const Picture pic = MakePicture(Content::kGradient, 320, 240, 0);
  QZ264E_OutArgs out{};
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*mutate)(QZ264E_InArgs&);
    uint32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"null plane", [](QZ264E_InArgs& in) { in.pucV = nullptr; }, QZ264E_ERR_NULL_PLANE,
       "IQZ264E_Encode : input YUV Addresses is NULL!"},
      {"bForceIdr 2", [](QZ264E_InArgs& in) { in.bForceIdr = 2; }, QZ264E_ERR_ARG,
       "IQZ264E_Encode : input args bForceIdr =2 is error!"},
      {"six regions", [](QZ264E_InArgs& in) { in.uiROINum = 6; }, QZ264E_ERR_ROI_NUM,
       "IQZ264E_Encode : uiROINum is invalidate: 6 !"},
      {"mark flag 2", [](QZ264E_InArgs& in) { in.bCurFrmMarkLTR = 2; }, QZ264E_ERR_ARG,
       "IQZ264E_Encode : bCurFrmMarkLTR:2 invalid!"},
      {"use flag 2", [](QZ264E_InArgs& in) { in.bRefBaseLTRF = 2; }, QZ264E_ERR_ARG,
       "IQZ264E_Encode : bRefBaseLTRF:2 invalid!"},
      {"marking without long-term slots", [](QZ264E_InArgs& in) { in.bCurFrmMarkLTR = 1; }, QZ264E_ERR_ARG,
       "IQZ264E_Encode : iLongTermRefFrmCnt:0  bCurFrmMarkLTR:1  bCurFrmUseLTR:0  invalid!"},
      {"index below -1", [](QZ264E_InArgs& in) { in.iLTRFIdxArray[0] = -2; }, QZ264E_ERR_ARG,
       "IQZ264E_Encode : iLTRFIdxArray:-2 !"},
  };
  for (const Case& c : cases) {
    // A fresh record for each case keeps the previous case's bad field from causing this refusal.
    QZ264E_InArgs in = EncoderHarness::InArgs(pic);
    c.mutate(in);
    // Clearing the log means a message left by an earlier case cannot satisfy the check below.
    h.logs.clear();
    EXPECT_EQ(IQZ264E_Encode(h.handle, &in, &out), c.code) << c.name;
    EXPECT_TRUE(h.Logged(c.message)) << c.name;
  }
  // Control has already accepted parameters at this point, so this also shows that a refused
  // picture sends no parameter sets.
  EXPECT_TRUE(h.nals.empty()) << "a refused picture produced output";
  QZ264E_InArgs in = EncoderHarness::InArgs(pic);
  // The record has room for five regions, so 5 is the largest valid count and 6, tried above, the
  // first invalid one.
  in.uiROINum = 5;
  EXPECT_EQ(IQZ264E_Encode(h.handle, &in, &out), QZ264E_OK) << "five regions are accepted";
  EXPECT_EQ(IQZ264E_Encode(h.handle, nullptr, &out), QZ264E_ERR_ARG);
  EXPECT_EQ(IQZ264E_Encode(h.handle, &in, nullptr), QZ264E_ERR_ARG);
}

// Codes count more pictures on a stream that may already be running; the entries of forced count
// from the start of this call, not of the stream. An encoding failure returns an empty list, which
// the callers' comparisons then reject.
std::vector<int32_t> FrameTypes(EncoderHarness& h, int32_t count, const std::vector<int32_t>& forced = {}) {
  std::vector<int32_t> types;
  for (int32_t i = 0; i < count; ++i) {
    QZ264E_OutArgs out{};
    uint32_t force = 0;
    for (int32_t f : forced) force |= f == i ? 1u : 0u;
    // The 0 before the force flag is the QP argument and means that no QP is forced.
    if (h.Encode(MakePicture(Content::kGradient, 64, 64, i), &out, 0, force) != QZ264E_OK) return {};
    types.push_back(out.eFrmType);
  }
  return types;
}

// The two blocks use separate encoders, so the key interval of the first cannot influence the
// second.
TEST(Qz264eEncode, KeyIntervalAndForcedPicturesChooseIdr) {
  {
    EncoderHarness h;
    ASSERT_EQ(h.Create(Size(64, 64)), QZ264E_OK);
    QZ264E_CtrlParam p = DefaultParams(64, 64);
    p.iKeyInterval = 30;
    ASSERT_EQ(h.Control(p), QZ264E_OK);
    // 61 pictures span two whole intervals and one more picture, so IDR pictures are due at 0, 30
    // and 60.
    const std::vector<int32_t> t = FrameTypes(h, 61);
    // Must stop the test on a mismatch, because the loop below indexes all 61 entries.
    ASSERT_EQ(t.size(), 61u);
    for (int32_t i = 0; i < 61; ++i) {
      EXPECT_EQ(t[i], i % 30 == 0 ? QZ264E_FRAME_IDR : QZ264E_FRAME_P) << "picture " << i;
    }
  }
  {
    EncoderHarness h;
    ASSERT_EQ(h.Create(Size(64, 64)), QZ264E_OK);
    QZ264E_CtrlParam p = DefaultParams(64, 64);
    p.iKeyInterval = 0;
    ASSERT_EQ(h.Control(p), QZ264E_OK);
    const std::vector<int32_t> t = FrameTypes(h, 8, {5});
    // 3 is an IDR picture and 0 a P picture: the first is IDR by itself, the one at index 5
    // because it was forced.
    const std::vector<int32_t> want = {3, 0, 0, 0, 0, 3, 0, 0};
    EXPECT_EQ(t, want) << "without a key interval only the first and the forced pictures are IDR";
    // A bit-rate change keeps the sequence, any full change restarts it.
    p.iBitRate = 500;
    ASSERT_EQ(h.Control(p), QZ264E_OK);
    // Picture 0 of this call is the ninth of the stream; type P shows that the new bit rate did
    // not restart the sequence.
    EXPECT_EQ(FrameTypes(h, 1), std::vector<int32_t>{0});
    p.iQuality = 1;
    ASSERT_EQ(h.Control(p), QZ264E_OK);
    // The quality change counts as a full one, so an IDR picture opens a new sequence and a P
    // picture follows it.
    EXPECT_EQ(FrameTypes(h, 2), (std::vector<int32_t>{3, 0}));
  }
}

// Input read in place, copied because misaligned, and copied because the
// sizes are not multiples of 16: the coded pictures depend on the samples
// only.
TEST(Qz264eEncode, InputLayoutDoesNotChangeTheCodedPicture) {
  // Each call uses a new encoder, so no reference picture or rate state carries over between
  // layouts. The checks inside are EXPECT because ASSERT needs a function returning void.
  auto encode = [](const Picture& pic, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t stride) {
    EncoderHarness h;
    EXPECT_EQ(h.Create(Size(320, 240)), QZ264E_OK);
    QZ264E_CtrlParam p = DefaultParams(pic.width, pic.height);
    p.iImgStride = stride;
    EXPECT_EQ(h.Control(p), QZ264E_OK);
    QZ264E_InArgs in = EncoderHarness::InArgs(pic);
    in.pucY = y;
    in.pucU = u;
    in.pucV = v;
    // A fixed QP keeps the comparison about the samples alone.
    in.iForceQP = 24;
    QZ264E_OutArgs out{};
    EXPECT_EQ(IQZ264E_Encode(h.handle, &in, &out), QZ264E_OK);
    return SliceUnits(h);
  };
  const Picture plain = MakePicture(Content::kText, 320, 240, 3);
  const std::vector<std::vector<uint8_t>> reference = encode(plain, plain.y.data(), plain.u.data(), plain.v.data(), 320);
  // Two empty lists would compare equal, so an empty reference would let failed runs pass.
  ASSERT_FALSE(reference.empty());

  // The same samples with rows 352 bytes apart, at misaligned addresses.
  const int32_t stride = 352;
  // The 64 spare bytes cover the shifts below: at most 15 + 3 for luma and 7 + 5 for chroma.
  std::vector<uint8_t> y(static_cast<size_t>(stride) * 240 + 64), u(static_cast<size_t>(stride / 2) * 120 + 64),
      v(static_cast<size_t>(stride / 2) * 120 + 64);
  // Rounds up to a multiple of 16, then adds 3. With an address that is 5 modulo 16 the offset is
  // 11 + 3 = 14, leaving 3 modulo 16; the outer modulo keeps an already aligned address from
  // moving by 16.
  uint8_t* py = y.data() + (16 - reinterpret_cast<uintptr_t>(y.data()) % 16) % 16 + 3;
  // Chroma is rounded to 8 bytes instead, then moved by different odd offsets for the two planes.
  uint8_t* pu = u.data() + (8 - reinterpret_cast<uintptr_t>(u.data()) % 8) % 8 + 1;
  uint8_t* pv = v.data() + (8 - reinterpret_cast<uintptr_t>(v.data()) % 8) % 8 + 5;
  for (int32_t r = 0; r < 240; ++r) std::memcpy(py + r * stride, plain.y.data() + r * 320, 320);
  for (int32_t r = 0; r < 120; ++r) {
    // The product is formed before halving, and the stride is even, so row r starts exactly 176 *
    // r bytes in.
    std::memcpy(pu + r * stride / 2, plain.u.data() + r * 160, 160);
    std::memcpy(pv + r * stride / 2, plain.v.data() + r * 160, 160);
  }
  EXPECT_EQ(encode(plain, py, pu, pv, stride), reference) << "misaligned rows wider than the picture";
  // Aligned rows wider than the picture are read in place.
  uint8_t* ay = py - 3;
  for (int32_t r = 0; r < 240; ++r) std::memcpy(ay + r * stride, plain.y.data() + r * 320, 320);
  uint8_t* au = pu - 1;
  uint8_t* av = pv - 5;
  for (int32_t r = 0; r < 120; ++r) {
    std::memcpy(au + r * stride / 2, plain.u.data() + r * 160, 160);
    std::memcpy(av + r * stride / 2, plain.v.data() + r * 160, 160);
  }
  EXPECT_EQ(encode(plain, ay, au, av, stride), reference) << "aligned rows wider than the picture";
}

// A 100 x 100 picture is coded as 112 x 112 with its last column and row
// repeated: the slices equal those of the repeated picture itself.
TEST(Qz264eEncode, PicturesOfOddSizesRepeatTheirEdges) {
  const Picture small = MakePicture(Content::kText, 100, 100, 1);
  Picture padded(112, 112, 112);
  for (int32_t r = 0; r < 112; ++r) {
    // Clamping repeats the edge: column 105 of row 3 reads index 3 * 100 + 99 = 399, the last
    // sample of that row.
    for (int32_t c = 0; c < 112; ++c) padded.Y(c, r) = small.y[std::min(r, 99) * 100 + std::min(c, 99)];
  }
  for (int32_t r = 0; r < 56; ++r) {
    for (int32_t c = 0; c < 56; ++c) {
      // Chroma is 50 x 50 stretched to 56 x 56, so row 52, column 53 reads index 49 * 50 + 49 =
      // 2499, the plane's last sample.
      padded.U(c, r) = small.u[std::min(r, 49) * 50 + std::min(c, 49)];
      padded.V(c, r) = small.v[std::min(r, 49) * 50 + std::min(c, 49)];
    }
  }
  std::vector<std::vector<uint8_t>> coded[2];
  const Picture* pics[2] = {&small, &padded};
  for (int32_t i = 0; i < 2; ++i) {
    EncoderHarness h;
    ASSERT_EQ(h.Create(Size(112, 112)), QZ264E_OK);
    ASSERT_EQ(h.Control(DefaultParams(pics[i]->width, pics[i]->height)), QZ264E_OK);
    QZ264E_OutArgs out{};
    ASSERT_EQ(h.Encode(*pics[i], &out, 20), QZ264E_OK);
    // Only slices are kept, because the parameter sets describe different picture sizes.
    coded[i] = SliceUnits(h);
  }
  EXPECT_EQ(coded[0], coded[1]);
}

// With three bands of 17 macroblock rows: rows 0-4, 5-9 and 10-16, each
// band's slice delivered with its index after the parameter sets.
TEST(Qz264eEncode, BandsSplitTheRowsAndDeliverEverySlice) {
  EncoderHarness h;
  EncoderHarness::Options o = Size(64, 272);
  // 272 / 16 gives 17 rows; 17 / 3 is 5, and the last band takes the remaining 7.
  o.threads = 3;
  ASSERT_EQ(h.Create(o), QZ264E_OK);
  ASSERT_EQ(h.Control(DefaultParams(64, 272, 77, 1, 0)), QZ264E_OK);
  QZ264E_OutArgs out{};
  ASSERT_EQ(h.Encode(MakePicture(Content::kNoise, 64, 272, 0), &out, 30), QZ264E_OK);
  // One SPS, one PPS and one slice for each of the three bands.
  ASSERT_EQ(h.nals.size(), 5u);
  EXPECT_EQ(h.nals[0].index, 0);
  EXPECT_EQ(h.nals[1].index, 0);
  const std::vector<SliceInfo> slices = Slices(h);
  ASSERT_EQ(slices.size(), 3u);
  const int32_t firstRows[3] = {0, 5, 10};
  int64_t bytes = 0;
  for (const Nal& n : h.nals) bytes += static_cast<int64_t>(n.bytes.size());
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(slices[k].nal->index, k) << "band " << k;
    // A row is 64 / 16 = 4 macroblocks wide, so the bands start at macroblocks 0, 20 and 40.
    EXPECT_EQ(slices[k].header.firstMb, firstRows[k] * 4) << "band " << k;
    EXPECT_EQ(slices[k].nal->first, 1u) << "band " << k << " opens with its first slice";
    // Only the slice that ends with the picture's last macroblock is flagged, not the end of each
    // band.
    EXPECT_EQ(slices[k].nal->last, k == 2 ? 1u : 0u) << "band " << k;
    // A 4-byte start code is 0 0 0 1 and a 3-byte one 0 0 1, so the third byte tells them apart.
    EXPECT_EQ(slices[k].nal->bytes[2], 0) << "band " << k << " slice 0 has a 4-byte start code";
  }
  EXPECT_EQ(out.iFrmBytes, bytes) << "every band's bytes are counted";
}

// A picture larger than one slice's buffer is cut into several slices, each
// delivered.
TEST(Qz264eEncode, AFullSliceBufferStartsANewSlice) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(Size(320, 240)), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(320, 240, 66, 0, 0);
  // QP 0: no rate control, and limits that let the macroblocks keep the
  // QP a new encoder starts from.
  p.iSkipMode = 1;
  p.iMinQP = 0;
  p.iMaxQP = 51;
  ASSERT_EQ(h.Control(p), QZ264E_OK);
  QZ264E_OutArgs out{};
  ASSERT_EQ(h.Encode(MakePicture(Content::kNoise, 320, 240, 0), &out), QZ264E_OK);
  const std::vector<SliceInfo> slices = Slices(h);
  ASSERT_GE(slices.size(), 2u) << "noise at QP 0 overflows one slice's buffer";
  // Read from the encoder's own context, so the test follows the real buffer size instead of
  // repeating a number.
  const int32_t capacity = h.handle->stNal.iCapacity;
  for (size_t i = 0; i < slices.size(); ++i) {
    EXPECT_LT(static_cast<int64_t>(UnitRbsp(slices[i].nal->bytes).size()), capacity) << "slice " << i;
    // The delta counts from a base of 26, so -26 means QP 0, and every further slice must start
    // from it too.
    EXPECT_EQ(slices[i].header.qpDelta, -26) << "slice " << i;
  }
}

// Codes one picture with a new encoder, so the result is for an IDR picture, and returns the luma
// PSNR of the reconstruction against the input.
double EncodePsnr(Content c, int32_t w, int32_t hgt, int32_t qp, int32_t profile, int32_t cabac, int32_t dct,
                  int32_t* bytes) {
  EncoderHarness h;
  EXPECT_EQ(h.Create(Size(w, hgt)), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(w, hgt, profile, cabac, dct);
  // QP 0 cannot be forced, since a forced value of 0 means none; it is reached through the
  // encoder's starting QP instead.
  if (qp == 0) {
    p.iSkipMode = 1;  // a new encoder's QP without rate control is 0
    p.iMaxQP = 51;    // explicit limits from 0
  }
  EXPECT_EQ(h.Control(p), QZ264E_OK);
  const Picture pic = MakePicture(c, w, hgt, 2);
  QZ264E_OutArgs out{};
  EXPECT_EQ(h.Encode(pic, &out, qp), QZ264E_OK);
  *bytes = out.iFrmBytes;
  // The reconstruction belongs to the encoder, so it has to be measured before the harness goes
  // out of scope.
  return LumaPsnr(pic, out);
}

TEST(Qz264eEncode, QualityAndSizeFallAsQpRises) {
  struct Config {
    int32_t profile, cabac, dct;
  };
  // Covers both entropy coders: CAVLC with profile 66, and CABAC with the 8x8 transform, which
  // needs profile 100.
  for (const Config& cfg : {Config{66, 0, 0}, Config{100, 1, 1}}) {
    for (Content c : {Content::kGradient, Content::kText, Content::kNoise}) {
      // Starting values beyond any real result let QP 0 pass; they are reset for each content, as
      // different contents are not comparable.
      double lastPsnr = 1e9;
      int32_t lastBytes = 1 << 30;
      for (int32_t qp : {0, 10, 20, 26, 35, 45, 51}) {
        int32_t bytes = 0;
        const double psnr = EncodePsnr(c, 320, 240, qp, cfg.profile, cfg.cabac, cfg.dct, &bytes);
        EXPECT_LT(psnr, lastPsnr) << ContentName(c) << " profile " << cfg.profile << " QP " << qp;
        EXPECT_LT(bytes, lastBytes) << ContentName(c) << " profile " << cfg.profile << " QP " << qp;
        lastPsnr = psnr;
        lastBytes = bytes;
      }
    }
  }
}

TEST(Qz264eEncode, GradientsKeepAbove45DecibelsAtQp10) {
  struct Size2 {
    int32_t w, h;
  };
  // 360 is not a multiple of 16, so the middle size also covers a picture whose last rows are
  // extended.
  for (const Size2& s : {Size2{320, 240}, Size2{640, 360}, Size2{1280, 720}}) {
    for (int32_t cabac : {0, 1}) {
      int32_t bytes = 0;
      // The cabac value also switches the 8x8 transform, so the two runs differ in profile,
      // entropy coder and transform.
      const double psnr = EncodePsnr(Content::kGradient, s.w, s.h, 10, cabac ? 100 : 66, cabac, cabac, &bytes);
      EXPECT_GT(psnr, 45.0) << s.w << "x" << s.h << (cabac ? " CABAC" : " CAVLC");
    }
  }
}

TEST(Qz264eEncode, OutRecordDescribesThePicture) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(Size(320, 240)), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(320, 240);
  // With no key interval, the second picture below must be a P picture.
  p.iKeyInterval = 0;
  ASSERT_EQ(h.Control(p), QZ264E_OK);
  const Picture pic = MakePicture(Content::kGradient, 320, 240, 0);
  QZ264E_OutArgs out{};
  ASSERT_EQ(h.Encode(pic, &out, 12), QZ264E_OK);
  // The harness passes its own address as the user value, which must come back unchanged.
  EXPECT_EQ(out.pUserData, reinterpret_cast<uint64_t>(&h));
  EXPECT_EQ(out.eFrmType, QZ264E_FRAME_IDR);
  EXPECT_EQ(out.iLTRFPoc, -1);
  EXPECT_EQ(out.bIsMarkedLTR, 0);
  EXPECT_EQ(out.bUsedLTRF, 0);
  EXPECT_EQ(out.iNalRefIdc, 2);
  EXPECT_EQ(out.iRecStrideY, 320 + 64);
  // A row of interleaved chroma holds 160 Cb and 160 Cr bytes, as many as the 320 luma samples, so
  // both planes share one pitch.
  EXPECT_EQ(out.iRecStrideUV, out.iRecStrideY);
  int64_t bytes = 0;
  for (const Nal& n : h.nals) bytes += static_cast<int64_t>(n.bytes.size());
  EXPECT_EQ(out.iFrmBytes, bytes);
  EXPECT_GT(LumaPsnr(pic, out), 40.0);
  const double cb = PlanePsnr(pic.u.data(), 160, out.pucRecUV, out.iRecStrideUV, 160, 120, 2);
  const double cr = PlanePsnr(pic.v.data(), 160, out.pucRecUV + 1, out.iRecStrideUV, 160, 120, 2);
  EXPECT_GT(cb, 40.0) << "Cb is at even bytes of the interleaved plane";
  EXPECT_GT(cr, 40.0) << "Cr is at odd bytes of the interleaved plane";
  // Must run before the second picture is coded, since the list keeps the units of both.
  for (const Nal& n : h.nals) EXPECT_EQ(n.frameCnt, 0u) << "the first picture's units carry counter 0";
  ASSERT_EQ(h.Encode(pic, &out, 12), QZ264E_OK);
  EXPECT_EQ(out.eFrmType, QZ264E_FRAME_P);
  // The counter holds the pictures before this one, so it is 1 for the second.
  EXPECT_EQ(h.nals.back().frameCnt, 1u);
}

// After the first picture the encoder allocates nothing, neither through
// the caller's function nor from the heap: not for P pictures of moving
// content under rate control (motion search, half-sample planes, row
// control), with one band or with bands on the pool.
TEST(Qz264eEncode, NoAllocationPerPicture) {
  const struct {
    int32_t cabac, threads, quality;
  } cases[] = {{0, 2, 0}, {1, 1, 2}, {1, 4, 1}};
  std::vector<Picture> pictures;
  // All inputs are built up front, because making a picture allocates and would be counted in the
  // measured loop.
  for (int32_t t = 0; t < 7; ++t) pictures.push_back(MakePicture(t % 2 ? Content::kPan : Content::kRotating, 320, 240, t));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cabac ? "CABAC" : "CAVLC") + ", " + std::to_string(c.threads) + " threads");
    EncoderHarness h;
    EncoderHarness::Options o = Size(320, 240);
    o.threads = c.threads;
    o.shortRefs = 2;
    ASSERT_EQ(h.Create(o), QZ264E_OK);
    QZ264E_CtrlParam p = DefaultParams(320, 240, c.cabac ? 100 : 66, c.cabac, c.cabac);
    p.iQuality = c.quality;
    // An IDR picture falls due at picture 5, inside the measured range of 1 to 6, so a restart of
    // the sequence is covered as well.
    p.iKeyInterval = 5;
    p.eRcType = 2;
    p.iBitRate = 300;
    p.svc_extension_flag = 1;
    p.temporallayer_num = 2;
    p.iSmallPFrame_num = 1;
    ASSERT_EQ(h.Control(p), QZ264E_OK) << (h.logs.empty() ? "" : h.logs.back().text);
    // Storing units would make the harness itself allocate for every picture and spoil the count.
    h.keepNals = false;
    QZ264E_OutArgs out{};
    ASSERT_EQ(h.Encode(pictures[0], &out), QZ264E_OK);
    // Creation and the first picture may allocate, so the later count is compared with this value,
    // not with zero.
    const int32_t mallocs = h.mallocCalls;
    h.keepLogs = false;
    // Opened only after all setup, so that nothing but the remaining pictures is counted.
    rtc_testing::AllocScope scope;
    for (size_t i = 1; i < pictures.size(); ++i) ASSERT_EQ(h.Encode(pictures[i], &out), QZ264E_OK);
    EXPECT_EQ(scope.Count(), 0u) << "heap allocations per picture";
    EXPECT_EQ(h.mallocCalls, mallocs) << "allocations through MallocFxn per picture";
  }
}

}  // namespace
}  // namespace qz264e_test
