// The encoder through its QZE_ interface: intra pictures of desktop-like
// content come out as Annex B NAL units, parameter sets first, with a
// reconstruction close to the source; the checks of the create, control and
// input records refuse what the encoder cannot code.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "support/testing/alloc_counter.h"

namespace qze_encoder_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::MakeDesktop;
using qze_testing::Psnr;
using qze_testing::Yuv420;

// NAL unit types in the order they appear in an Annex B stream.
std::vector<int> NalTypes(const std::vector<uint8_t>& s) {
  std::vector<int> types;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      types.push_back((s[i + 3] >> 1) & 0x3F);
      i += 3;
    }
  }
  return types;
}

TEST(QzeEncoderTest, IntraPictureStartsWithParameterSetsAndReconstructsCloseToSource) {
  const int w = 200;  // neither dimension a multiple of the CTU size
  const int h = 136;
  EncoderDriver d;
  QZE_CreateParams p = EncoderDriver::Defaults(w, h);
  ASSERT_EQ(d.Open(p), 0);
  const Yuv420 src = MakeDesktop(w, h, 2, 7);
  ASSERT_EQ(d.Encode(src), 0);
  ASSERT_EQ(d.pictures.size(), 1u) << "one coded picture per submitted picture";
  const auto& pic = d.pictures[0];
  EXPECT_EQ(pic.frameType, static_cast<uint32_t>(QZE_FRAME_IDR));
  EXPECT_EQ(pic.poc, 0u);
  const std::vector<int> types = NalTypes(pic.bytes);
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[0], 32) << "VPS first";
  EXPECT_EQ(types[1], 33) << "then SPS";
  EXPECT_EQ(types[2], 34) << "then PPS";
  EXPECT_EQ(types[3], 19) << "then the IDR slice";
  ASSERT_EQ(pic.recon.y.size(), src.y.size());
  EXPECT_GT(Psnr(src.y, pic.recon.y), 33.0) << "luma reconstruction far from the source at QP 27";
  EXPECT_GT(Psnr(src.u, pic.recon.u), 33.0);
  EXPECT_GT(Psnr(src.v, pic.recon.v), 33.0);
}

TEST(QzeEncoderTest, QualityFallsAsQpRises) {
  const int w = 128;
  const int h = 96;
  const Yuv420 src = MakeDesktop(w, h, 1, 3);
  double previous = 100.0;
  size_t previousBytes = SIZE_MAX;
  for (uint8_t qp : {12, 22, 32, 42}) {
    EncoderDriver d;
    QZE_CreateParams p = EncoderDriver::Defaults(w, h);
    p.rcParam.initQP = qp;
    ASSERT_EQ(d.Open(p), 0);
    ASSERT_EQ(d.Encode(src), 0);
    ASSERT_EQ(d.pictures.size(), 1u);
    const double psnr = Psnr(src.y, d.pictures[0].recon.y);
    EXPECT_LT(psnr, previous) << "PSNR did not fall at QP " << int{qp};
    EXPECT_LT(d.pictures[0].bytes.size(), previousBytes) << "size did not fall at QP " << int{qp};
    previous = psnr;
    previousBytes = d.pictures[0].bytes.size();
  }
}

TEST(QzeEncoderTest, FlatPictureCodesToItselfInAFewBytes) {
  const int w = 128;
  const int h = 128;
  Yuv420 src(w, h);
  std::memset(src.y.data(), 90, src.y.size());
  std::memset(src.u.data(), 100, src.u.size());
  std::memset(src.v.data(), 150, src.v.size());
  EncoderDriver d;
  ASSERT_EQ(d.Open(EncoderDriver::Defaults(w, h)), 0);
  ASSERT_EQ(d.Encode(src), 0);
  ASSERT_EQ(d.pictures.size(), 1u);
  EXPECT_EQ(d.pictures[0].recon.y, src.y) << "a flat picture must reconstruct exactly";
  EXPECT_EQ(d.pictures[0].recon.u, src.u);
  EXPECT_LT(d.pictures[0].bytes.size(), 200u);
}

TEST(QzeEncoderTest, LaterPicturesAreCodedAsPPicturesAndForcedIdrRestarts) {
  const int w = 128;
  const int h = 80;
  EncoderDriver d;
  ASSERT_EQ(d.Open(EncoderDriver::Defaults(w, h)), 0);
  const Yuv420 src = MakeDesktop(w, h, 1, 5);
  ASSERT_EQ(d.Encode(src), 0);
  ASSERT_EQ(d.Encode(src), 0);
  ASSERT_EQ(d.Encode(src, true), 0);
  ASSERT_EQ(d.pictures.size(), 3u);
  EXPECT_EQ(d.pictures[1].frameType, static_cast<uint32_t>(QZE_FRAME_P));
  EXPECT_EQ(d.pictures[1].poc, 1u);
  EXPECT_EQ(NalTypes(d.pictures[1].bytes), std::vector<int>{1}) << "a P picture is one TRAIL_R slice";
  EXPECT_EQ(d.pictures[2].frameType, static_cast<uint32_t>(QZE_FRAME_IDR));
  EXPECT_EQ(d.pictures[2].poc, 0u);
}

// One row thread codes without wavefront substreams; two to four code the
// same wavefront stream whatever the number of threads that ran it.
TEST(QzeEncoderTest, WppStreamDoesNotDependOnTheNumberOfRowThreads) {
  const int w = 256;
  const int h = 192;
  const Yuv420 src = MakeDesktop(w, h, 2, 11);
  std::vector<uint8_t> reference;
  for (uint32_t threads = 2; threads <= 4; ++threads) {
    EncoderDriver d;
    QZE_CreateParams p = EncoderDriver::Defaults(w, h);
    p.wppThreadNum = threads;
    ASSERT_EQ(d.Open(p), 0);
    ASSERT_EQ(d.Encode(src), 0);
    ASSERT_EQ(d.pictures.size(), 1u);
    EXPECT_GT(Psnr(src.y, d.pictures[0].recon.y), 33.0);
    if (threads == 2) {
      reference = d.pictures[0].bytes;
    } else {
      EXPECT_EQ(d.pictures[0].bytes, reference) << "stream differs with " << threads << " row threads";
    }
  }
}

TEST(QzeEncoderTest, PictureLargerThanTheOutputBufferFailsInsteadOfOverrunning) {
  // Noise at the lowest QP needs far more bytes than any screen picture.
  const int w = 256;
  const int h = 256;
  Yuv420 src(w, h);
  qze_testing::Lcg rng(1);
  for (auto& s : src.y) s = static_cast<uint8_t>(rng.Next());
  for (auto& s : src.u) s = static_cast<uint8_t>(rng.Next());
  for (auto& s : src.v) s = static_cast<uint8_t>(rng.Next());
  EncoderDriver d;
  QZE_CreateParams p = EncoderDriver::Defaults(w, h);
  p.rcParam.initQP = 1;
  ASSERT_EQ(d.Open(p), 0);
  const int32_t rc = d.Encode(src);
  if (rc == 0) {
    // The buffer was large enough after all: the picture must be whole.
    ASSERT_EQ(d.pictures.size(), 1u);
    EXPECT_GT(Psnr(src.y, d.pictures[0].recon.y), 45.0);
  } else {
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(d.pictures.empty());
  }
  // The failure leaves the encoder usable: the next picture is coded, as
  // an IDR picture since the decoder never saw the failed one.
  const Yuv420 calm = MakeDesktop(w, h, 1, 2);
  ASSERT_EQ(d.Encode(calm), 0) << "the encoder must recover after a picture that did not fit";
  ASSERT_FALSE(d.pictures.empty());
  EXPECT_GT(Psnr(calm.y, d.pictures.back().recon.y), 45.0);
  if (rc != 0) {
    EXPECT_EQ(d.pictures.back().frameType, static_cast<uint32_t>(QZE_FRAME_IDR));
    EXPECT_EQ(d.pictures.back().poc, 0u);
  }
  ASSERT_EQ(d.Encode(calm), 0);
  EXPECT_EQ(d.pictures.back().frameType, static_cast<uint32_t>(QZE_FRAME_P)) << "then P pictures again";
}

struct CreateCase {
  const char* name;
  void (*edit)(QZE_CreateParams*);
};

TEST(QzeEncoderTest, CreateRefusesWhatTheEncoderCannotCode) {
  const CreateCase cases[] = {
      {"odd width", [](QZE_CreateParams* p) { p->picWidth = 199; }},
      {"width below 80", [](QZE_CreateParams* p) { p->picWidth = 78; }},
      {"B-frames", [](QZE_CreateParams* p) { p->bframesNum = 1; }},
      {"five row threads", [](QZE_CreateParams* p) { p->wppThreadNum = 5; }},
      {"quality set 1", [](QZE_CreateParams* p) { p->qualitySet = 1; }},
      {"QP 0", [](QZE_CreateParams* p) { p->rcParam.initQP = 0; }},
      {"201 fps", [](QZE_CreateParams* p) { p->fpsNum = 201; }},
      {"hierarchy without layers", [](QZE_CreateParams* p) { p->isHierarchical = 1; }},
      {"adaptive LTR without slots", [](QZE_CreateParams* p) { p->enableAdaptiveLTR = 1; }},
      {"picture above the maximum", [](QZE_CreateParams* p) { p->picWidth = 320; }},
  };
  for (const CreateCase& c : cases) {
    QZE_CreateParams p = EncoderDriver::Defaults(256, 128);
    c.edit(&p);
    QZE_Handle h = reinterpret_cast<QZE_Handle>(0x1);
    EXPECT_EQ(QZE_Create(&h, &p), 1) << c.name;
    EXPECT_EQ(h, nullptr) << c.name << ": the handle must be cleared on failure";
  }
  QZE_CreateParams p = EncoderDriver::Defaults(256, 128);
  p.fpsNum = 1;
  p.fpsDen = 2;  // a quotient of 0 passes
  QZE_Handle h = nullptr;
  ASSERT_EQ(QZE_Create(&h, &p), 0);
  EXPECT_EQ(QZE_Delete(&h), 0);
  EXPECT_EQ(h, nullptr);
}

TEST(QzeEncoderTest, PicturesBeforeControlAndShortPlanesAreRefused) {
  const int w = 128;
  const int h = 96;
  QZE_CreateParams p = EncoderDriver::Defaults(w, h);
  QZE_Handle handle = nullptr;
  ASSERT_EQ(QZE_Create(&handle, &p), 0);
  Yuv420 src = MakeDesktop(w, h, 1, 1);
  QZE_InputFrame in;
  std::memset(&in, 0, sizeof(in));
  in.strideY = w;
  in.strideU = in.strideV = w / 2;
  in.pixelSizeY = static_cast<uint32_t>(src.y.size());
  in.pixelSizeU = static_cast<uint32_t>(src.u.size());
  in.pixelSizeV = static_cast<uint32_t>(src.v.size()) - 1;  // one byte short
  in.planeY = src.y.data();
  in.planeU = src.u.data();
  in.planeV = src.v.data();
  EXPECT_EQ(QZE_Process(handle, &in), 1) << "a picture before the first control";
  ControlParams c = EncoderDriver::Control(w, h);
  ASSERT_EQ(QZE_Control(handle, &c), 0);
  EXPECT_EQ(QZE_Process(handle, &in), 1) << "a chroma plane one byte short";
  in.pixelSizeV += 1;
  in.strideY = w - 2;
  EXPECT_EQ(QZE_Process(handle, &in), 1) << "a stride below the width";
  ControlParams bad = c;
  bad.crf = 41;
  EXPECT_EQ(QZE_Control(handle, &bad), 1);
  bad = c;
  bad.picWidth = w + 2;
  EXPECT_EQ(QZE_Control(handle, &bad), 1) << "a width above the maximum";
  EXPECT_EQ(QZE_Delete(&handle), 0);
}

TEST(QzeEncoderTest, VersionRecordNamesTheEncoder) {
  QZE_VersionInfo v;
  ASSERT_EQ(QZE_GetVersion(&v), 0);
  EXPECT_EQ(std::string(v.CodecVersion).rfind("LOG-Zorvia Video II 5.0.3 ", 0), 0u);
  EXPECT_NE(std::string(v.CodecVersion).find("Encode 1.0"), std::string::npos);
  EXPECT_EQ(v.uiCompileVersion, 4u);
  EXPECT_EQ(QZE_GetVersion(nullptr), 1);
}

}  // namespace

namespace {

// Quality sets 3 and 4 declare the screen-content tools; their IDR pictures
// are P slices that may refer to the picture itself. Until block copy and
// palette decisions land they code the same intra CUs inside that syntax.
TEST(QzeEncoderTest, ScreenContentQualitySetsCodeIntraAndPPictures) {
  const int w = 192;
  const int h = 128;
  const Yuv420 src = MakeDesktop(w, h, 2, 9);
  for (uint32_t set : {3u, 4u}) {
    for (uint32_t threads : {1u, 3u}) {
      EncoderDriver d;
      QZE_CreateParams p = EncoderDriver::Defaults(w, h);
      p.qualitySet = set;
      p.wppThreadNum = threads;
      ASSERT_EQ(d.Open(p), 0) << "set " << set;
      ASSERT_EQ(d.Encode(src), 0) << "set " << set;
      ASSERT_EQ(d.Encode(src), 0) << "set " << set;
      ASSERT_EQ(d.pictures.size(), 2u);
      EXPECT_GT(Psnr(src.y, d.pictures[0].recon.y), 33.0) << "set " << set << " threads " << threads;
      EXPECT_GT(Psnr(src.y, d.pictures[1].recon.y), 33.0) << "set " << set << " threads " << threads;
    }
  }
}

}  // namespace

namespace {

int g_memAllocCalls = 0;
void* CountingAlloc(uint32_t, uint64_t size) {
  ++g_memAllocCalls;
  return std::malloc(size);
}
void CountingFree(uint32_t, void* block) { std::free(block); }

// After the first pictures every buffer, pool node and queue node exists:
// coding more pictures (P and IDR, with row threads) allocates nothing,
// neither from the caller's allocator nor from the heap.
TEST(QzeEncoderTest, PicturesAfterWarmUpAllocateNothing) {
  const int w = 192;
  const int h = 128;
  const Yuv420 src = MakeDesktop(w, h, 2, 21);
  for (uint32_t threads : {1u, 3u}) {
    EncoderDriver d;
    QZE_CreateParams p = EncoderDriver::Defaults(w, h);
    p.wppThreadNum = threads;
    p.memAlloc = CountingAlloc;
    p.memFree = CountingFree;
    ASSERT_EQ(d.Open(p), 0);
    ASSERT_EQ(d.Encode(src), 0);
    ASSERT_EQ(d.Encode(src), 0);
    ASSERT_EQ(d.Encode(src, true), 0);
    d.pictures.clear();
    d.pictures.reserve(8);
    g_memAllocCalls = 0;
    size_t heap = 0;
    {
      rtc_testing::AllocScope scope;
      // The driver copies each picture out in its callback; only the
      // encoder's own work is inside the scope.
      QZE_InputFrame in = qze_testing::InputOf(src);
      ASSERT_EQ(QZE_RegisterEncodeDoneCallback(d.handle(), &heap,
                                               [](uint32_t, void*, QZE_OutputFrame*) -> int32_t { return 0; }),
                0);
      for (int i = 0; i < 3; ++i) {
        in.isForceIdr = i == 1 ? 1 : 0;
        in.pts = 10000 + i;
        ASSERT_EQ(QZE_Process(d.handle(), &in), 0);
      }
      heap = scope.Count();
    }
    EXPECT_EQ(heap, 0u) << "heap allocations while coding, " << threads << " row threads";
    EXPECT_EQ(g_memAllocCalls, 0) << "allocator calls while coding, " << threads << " row threads";
  }
}

}  // namespace
}  // namespace qze_encoder_test
