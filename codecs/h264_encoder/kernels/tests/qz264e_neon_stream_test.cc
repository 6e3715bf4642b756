// The encoder with its NEON kernels writes the same stream as with its plain
// kernels: every coding decision, every reconstruction and every bit. The
// kernel checker compares each slot on its own; this runs them together on
// generated sequences, where a slot that differs only on inputs the checker
// never draws (or a caller leaning on a side effect of a plain kernel) shows
// up as a different stream. Off ARM the NEON kernels run through SIMDe.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace qz264e {
namespace neon_stream_test {

using qz264e_test::Content;
using qz264e_test::EncoderHarness;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 96;
constexpr int32_t kPictures = 5;

struct Encoded {
  std::vector<uint8_t> stream;
  std::vector<uint8_t> recon;  // every picture's luma reconstruction
};

// Encodes a generated sequence; with `neon` the context's table (and each
// slice-thread clone's copy) is replaced by the NEON-filled one before the
// first picture, as the create path fills it on an ARM processor.
Encoded EncodeSequence(bool neon, Content content, int32_t profile, int32_t cabac, int32_t dct8x8,
                       int32_t threads) {
  EncoderHarness h;
  EncoderHarness::Options o;
  o.maxWidth = kWidth;
  o.maxHeight = kHeight;
  o.threads = threads;
  Encoded e;
  EXPECT_EQ(h.Create(o), QZ264E_OK);
  if (h.handle == nullptr) return e;
  KernelFxnTable table{};
  KernelFillTable(&table, neon);
  for (int32_t i = 0; i < h.handle->iThreadNum; ++i) {
    QZ264ENCODER* ctx = i == 0 ? h.handle : h.handle->apThread[i];
    if (ctx != nullptr) ctx->stKernel = table;
  }
  QZ264E_CtrlParam p = qz264e_test::DefaultParams(kWidth, kHeight, profile, cabac, dct8x8);
  p.iKeyInterval = 30;  // P pictures after the first: motion search and compensation run
  EXPECT_EQ(h.Control(p), QZ264E_OK);
  for (int32_t t = 0; t < kPictures; ++t) {
    const qz264e_test::Picture pic = qz264e_test::MakePicture(content, kWidth, kHeight, t);
    QZ264E_OutArgs out{};
    // Low and high fixed QPs in turn reach both sides of the dequantisers'
    // shift thresholds and both dense and sparse residuals.
    const int32_t qp = t % 2 == 0 ? 0 : (t == 1 ? 12 : 38);
    EXPECT_EQ(h.Encode(pic, &out, qp), QZ264E_OK) << "picture " << t;
    for (int32_t y = 0; y < kHeight && out.pucRecY != nullptr; ++y) {
      e.recon.insert(e.recon.end(), out.pucRecY + y * out.iRecStrideY, out.pucRecY + y * out.iRecStrideY + kWidth);
    }
  }
  e.stream = h.Stream();
  return e;
}

TEST(Qz264eNeonStream, NeonTableDiffersFromThePlainOne) {
  // Otherwise the stream comparison below would compare plain with plain.
  KernelFxnTable p{}, n{};
  KernelFillTable(&p, false);
  KernelFillTable(&n, true);
  EXPECT_NE(std::memcmp(&p, &n, sizeof(p)), 0) << "no NEON kernel is installed";
}

TEST(Qz264eNeonStream, SameStreamAsThePlainKernels) {
  struct Case {
    const char* name;
    Content content;
    int32_t profile;
    int32_t cabac;
    int32_t dct8x8;
    int32_t threads;
  };
  const Case cases[] = {
      {"high profile, CABAC, 8x8 transform, panning texture", Content::kPan, 100, 1, 1, 1},
      {"main profile, CABAC, rotating pattern", Content::kRotating, 77, 1, 0, 1},
      {"baseline, CAVLC, text drifting", Content::kText, 66, 0, 0, 1},
      {"high profile, two slice threads, noise", Content::kNoise, 100, 1, 1, 2},
  };
  for (const Case& c : cases) {
    const Encoded plain = EncodeSequence(false, c.content, c.profile, c.cabac, c.dct8x8, c.threads);
    const Encoded neon = EncodeSequence(true, c.content, c.profile, c.cabac, c.dct8x8, c.threads);
    ASSERT_FALSE(plain.stream.empty()) << c.name;
    EXPECT_TRUE(plain.recon == neon.recon) << c.name << ": the NEON kernels reconstruct differently";
    EXPECT_TRUE(plain.stream == neon.stream) << c.name << ": the NEON kernels write a different stream ("
                                             << neon.stream.size() << " bytes against " << plain.stream.size()
                                             << ")";
  }
}

}  // namespace neon_stream_test
}  // namespace qz264e
