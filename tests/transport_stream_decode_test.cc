// The H.264 stream the transport's loopback tests send is a real one: every
// frame the generator makes decodes with the project's decoder, and the raw
// macroblocks it carries come out as they were written. (The transport may
// not include the codecs, so the check lives here.)
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "transport/trox/tests/trox_loopback.h"

namespace {

using trox_loopback::Bytes;

// The units of an Annex B frame, each with its four-byte start code.
std::vector<Bytes> UnitsWithStartCodes(const Bytes& frame) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= frame.size(); ++i) {
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) starts.push_back(i + 3);
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : frame.size();
    while (end > starts[k] && frame[end - 1] == 0) --end;
    Bytes unit = {0, 0, 0, 1};
    unit.insert(unit.end(), frame.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                frame.begin() + static_cast<std::ptrdiff_t>(end));
    units.push_back(unit);
  }
  return units;
}

TEST(TransportStreamDecode, LoopbackH264FramesDecodeWithTheirRawMacroblocks) {
  constexpr int32_t kWidth = 1280;
  constexpr int32_t kHeight = 720;
  trox_loopback::StreamSource source(TROX_CODEC_H264, 30000, 7000, 3);
  h264_test::Harness dec;
  ASSERT_EQ(dec.create_result(), 0u);
  for (uint32_t i = 0; i < 40; ++i) {
    const trox_loopback::EncodedFrame f = source.Next(i == 25);
    const std::vector<Bytes> units = UnitsWithStartCodes(f.data);
    ASSERT_FALSE(units.empty()) << "frame " << i;
    for (size_t u = 0; u < units.size(); ++u) {
      const uint32_t r = dec.Decode(units[u]);
      ASSERT_EQ(r, 0u) << "frame " << i << " unit " << u << " refused"
                       << (dec.state().logs.empty() ? "" : ": " + dec.state().logs.back());
    }
    ASSERT_EQ(dec.out().iPicReady, 1) << "frame " << i << " gave no picture";
    ASSERT_EQ(dec.out().iWidth, kWidth);
    ASSERT_EQ(dec.out().iHeight, kHeight);
    // The slice ends with the last macroblock's raw samples (256 luma, 64 +
    // 64 chroma) and the trailing byte; no filter touches raw macroblocks.
    const Bytes& slice = units.back();
    ASSERT_GT(slice.size(), 385u);
    const uint8_t* luma = slice.data() + slice.size() - 385;
    const std::vector<uint8_t> picture = dec.Luma();
    int32_t differing = 0;
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        const size_t at = static_cast<size_t>((kHeight - 16 + y) * kWidth + (kWidth - 16 + x));
        if (picture[at] != luma[y * 16 + x]) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "frame " << i << ": the last macroblock's samples changed";
  }
}

}  // namespace
