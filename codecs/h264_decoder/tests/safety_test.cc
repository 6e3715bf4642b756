// Untrusted input: the caller's buffer is never written, over-long codes
// are refused, the picture store a stream may ask for is capped, and a
// parameter set replaced in the middle of a picture fails cleanly.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"
#include "codecs/h264_decoder/testing/stream_model.h"

namespace {

using h264_test::Harness;
using h264_test::Nal;

TEST(SafetyTest, TheCallersBufferStaysUntouched) {
  Harness h;
  h264_test::SpsParams sps;
  ASSERT_EQ(h.Decode(Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(Nal(3, 8, h264_test::PpsRbsp(h264_test::PpsParams{}))), IQZ264D_OK);
  // An I_PCM picture of zero samples is full of emulation-prevention bytes.
  h264_test::BitWriter w;
  h264_test::WriteSliceHeader(w, h264_test::SliceParams{});
  std::vector<uint8_t> zeros(384, 0);
  for (int mb = 0; mb < 4; ++mb) h264_test::WritePcmMb(w, false, zeros.data());
  w.Trailing();
  const std::vector<uint8_t> unit = Nal(3, 5, w.Bytes());
  std::vector<uint8_t> buffer = unit;
  QZ264D_InArgs in{buffer.data(), static_cast<int32_t>(buffer.size()), 1};
  QZ264D_OutArgs out{};
  ASSERT_EQ(IQZ264D_Decode(h.handle(), &in, &out), IQZ264D_OK);
  ASSERT_EQ(out.iPicReady, 1);
  EXPECT_EQ(buffer, unit) << "the decoder wrote into the caller's stream buffer";
  EXPECT_EQ(out.pY[0], 0);
}

TEST(SafetyTest, OverlongLevelPrefixIsRefused) {
  Harness h;
  ASSERT_EQ(h.Decode(Nal(3, 7, h264_test::SpsRbsp(h264_test::SpsParams{}))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(Nal(3, 8, h264_test::PpsRbsp(h264_test::PpsParams{}))), IQZ264D_OK);
  h264_test::BitWriter w;
  h264_test::WriteSliceHeader(w, h264_test::SliceParams{});
  w.Ue(1 + 2 + 12);  // Intra 16x16, DC mode, no chroma, luma AC coded
  w.Ue(0);           // intra_chroma_pred_mode
  w.Se(0);           // mb_qp_delta
  w.Bits("000100");  // coeff_token (nC 0): TrailingOnes 1, TotalCoeff 2
  w.Bit(0);          // the trailing one's sign
  for (int i = 0; i < 40; ++i) w.Bit(0);  // the other level: a level_prefix longer than 32
  w.Bit(1);
  w.Trailing();
  EXPECT_EQ(h.Decode(Nal(3, 5, w.Bytes())), IQZ264D_ERR_BITSTREAM);
  EXPECT_EQ(h.out().iPicReady, 0);
}

TEST(SafetyTest, PictureStoreRequestsAreCapped) {
  Harness h;
  h264_test::SpsParams sps;
  sps.profile_idc = 100;
  sps.level_idc = 51;
  sps.width_mbs = 240;
  sps.height_mbs = 135;  // 3840x2160: 32400 macroblocks
  sps.num_ref_frames = 16;
  ASSERT_EQ(h.Decode(Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(Nal(3, 8, h264_test::PpsRbsp(h264_test::PpsParams{}))), IQZ264D_OK);
  h264_test::BitWriter w;
  h264_test::WriteSliceHeader(w, h264_test::SliceParams{});
  w.Ue(25);
  w.Trailing();
  EXPECT_EQ(h.Decode(Nal(3, 5, w.Bytes())), IQZ264D_ERR_BITSTREAM);
  EXPECT_TRUE(h.Logged("reference frames exceed the picture buffer limit"));
  EXPECT_LT(h.state().allocations, 40) << "no picture memory should have been asked for";
}

TEST(SafetyTest, SpsReplacedInsideAPictureFailsTheRestCleanly) {
  const int wm = 3, hm = 2;
  Harness h;
  h264_test::SpsParams sps;
  sps.width_mbs = wm;
  sps.height_mbs = hm;
  sps.num_ref_frames = 3;
  h264_test::PpsParams pps;
  pps.num_ref_idx_l0_default_minus1 = 2;
  ASSERT_EQ(h.Decode(Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
  h264_test::StreamModel model(wm, hm, 3);
  model.EnablePartitions(3);
  model.EnableSlices();
  std::vector<std::vector<uint8_t>> units;
  while (units.size() < 2) units = model.PictureSlices(true, 0);
  ASSERT_EQ(h.Decode(units[0]), IQZ264D_OK);
  // A new SPS of another size under the same id, then the rest of the
  // picture: it must fail without touching freed or resized memory.
  h264_test::SpsParams bigger = sps;
  bigger.width_mbs = 6;
  bigger.height_mbs = 4;
  ASSERT_EQ(h.Decode(Nal(3, 7, h264_test::SpsRbsp(bigger))), IQZ264D_OK);
  for (size_t u = 1; u < units.size(); ++u) {
    EXPECT_NE(h.Decode(units[u]), IQZ264D_OK) << "slice " << u << " of the old size";
    EXPECT_EQ(h.out().iPicReady, 0);
  }
  // A new IDR picture of the new size decodes.
  h264_test::StreamModel model2(6, 4, 4);
  const std::vector<uint8_t> idr = model2.Picture(true, 0);
  ASSERT_EQ(h.Decode(idr), IQZ264D_OK);
  EXPECT_EQ(h.out().iPicReady, 1);
  EXPECT_EQ(h.out().iWidth, 96);
  EXPECT_EQ(h.Luma(), model2.Current().y);
}

}  // namespace
