// The kernel type must not show in the stream: a short generated screen
// session (typing, a moving window, scrolling, a slide change, a still
// screen; intra and P pictures) coded once with the plain kernel row and
// once with the NEON row (or the row the processor gets) gives the same
// bytes and the same reconstruction picture by picture, for every quality
// set. Whatever vector kernels the
// tables hold are covered: a slot whose vector kernel differs from its plain
// kernel on real content shows here as a differing picture.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"
#include "support/simd/cpu_features.h"

namespace qze_kernel_rows_stream_test {
namespace {

using qze_testing::CodedPicture;
using qze_testing::EncoderDriver;
using qze_testing::ScreenSession;
using qze_testing::Yuv420;

constexpr int kWidth = 192;
constexpr int kHeight = 128;
constexpr int kPictures = 10;

struct SessionRun {
  std::vector<CodedPicture> pictures;
  uint32_t kernelType = 0;
};

// Codes the session with the given kernel row (disableSimd 1 plain, 0 the
// vector row) and quality set.
SessionRun Encode(const ScreenSession& session, uint32_t disableSimd, uint32_t qualitySet, uint32_t threads) {
  SessionRun run;
  EncoderDriver d;
  QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
  p.disableSimd = disableSimd;
  p.qualitySet = qualitySet;
  p.wppThreadNum = threads;
  EXPECT_EQ(d.Open(p), 0) << "create, quality set " << qualitySet;
  run.kernelType = qze::QZE_GetKernelType();
  for (int i = 0; i < kPictures; ++i) {
    EXPECT_EQ(d.Encode(session.Picture(i)), 0) << "picture " << i << ", quality set " << qualitySet;
  }
  run.pictures = d.pictures;
  return run;
}

TEST(QzeKernelRowsStreamTest, VectorRowCodesTheSameStreamAsThePlainRow) {
  const ScreenSession session(kWidth, kHeight, kPictures);
  struct Setting {
    uint32_t qualitySet;
    uint32_t threads;
  };
  const Setting settings[] = {{2, 1}, {3, 1}, {4, 1}, {3, 2}};
  for (const Setting& s : settings) {
    const SessionRun plain = Encode(session, 1, s.qualitySet, s.threads);
    qze::QZE_ForceVectorRowForTesting(true);
    const SessionRun vector = Encode(session, 0, s.qualitySet, s.threads);
    qze::QZE_ForceVectorRowForTesting(false);
    ASSERT_EQ(plain.kernelType, 0u) << "disableSimd must select the plain row";
    ASSERT_EQ(vector.kernelType, 1u) << "the vector row must be selected when it is asked for";
    ASSERT_EQ(plain.pictures.size(), static_cast<size_t>(kPictures)) << "quality set " << s.qualitySet;
    ASSERT_EQ(vector.pictures.size(), plain.pictures.size()) << "quality set " << s.qualitySet;
    bool sawP = false;
    for (int i = 0; i < kPictures; ++i) {
      const CodedPicture& a = plain.pictures[static_cast<size_t>(i)];
      const CodedPicture& b = vector.pictures[static_cast<size_t>(i)];
      sawP = sawP || a.frameType == static_cast<uint32_t>(QZE_FRAME_P);
      ASSERT_EQ(b.frameType, a.frameType) << "picture " << i << ", quality set " << s.qualitySet;
      ASSERT_EQ(b.bytes, a.bytes) << "the vector row coded picture " << i << " differently, quality set "
                                  << s.qualitySet << ", " << s.threads << " row threads";
      ASSERT_TRUE(b.recon.y == a.recon.y && b.recon.u == a.recon.u && b.recon.v == a.recon.v)
          << "reconstruction of picture " << i << " differs, quality set " << s.qualitySet;
    }
    EXPECT_TRUE(sawP) << "the session must code P pictures too, quality set " << s.qualitySet;
  }
  qze::QZE_InitKernelType(1);
}

TEST(QzeKernelRowsStreamTest, ChosenRowFollowsTheProcessor) {
  qze::QZE_InitKernelType(0);
  const uint32_t features = rtc_simd::SimdFeatures();
  const uint32_t expected = rtc_simd::SimdHas(features, rtc_simd::kSimdNeon) ? qze::kKernelNeon
                            : (RTC_SIMD_X86 && rtc_simd::SimdHas(features, rtc_simd::kSimdSse2))
                                ? qze::kKernelX86
                                : qze::kKernelPlain;
  EXPECT_EQ(qze::QZE_GetKernelType(), expected)
      << "off ARM the emulated NEON row is slower than the plain one and must not be chosen; "
         "x86-64 takes its own row";
  qze::QZE_InitKernelType(1);
}

// The row the processor gets (the x86 row here on x86-64) codes the same
// stream as the plain row.
TEST(QzeKernelRowsStreamTest, DetectedRowCodesTheSameStreamAsThePlainRow) {
  const ScreenSession session(kWidth, kHeight, kPictures);
  for (uint32_t qualitySet : {2u, 3u, 4u}) {
    const SessionRun plain = Encode(session, 1, qualitySet, 1);
    const SessionRun detected = Encode(session, 0, qualitySet, 1);
    ASSERT_EQ(detected.pictures.size(), plain.pictures.size()) << "quality set " << qualitySet;
    for (size_t i = 0; i < plain.pictures.size(); ++i) {
      ASSERT_EQ(detected.pictures[i].bytes, plain.pictures[i].bytes)
          << "kernel row " << detected.kernelType << " coded picture " << i
          << " differently, quality set " << qualitySet;
    }
  }
  qze::QZE_InitKernelType(1);
}

}  // namespace
}  // namespace qze_kernel_rows_stream_test
