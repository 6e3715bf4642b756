// The project's H.265 decoder as the screen codec tests drive it: single
// thread, display order, heap memory, one access unit a call on a private
// copy of its bytes, each output picture copied into a Yuv420. The last
// warning or error line the decoder logged is kept for failure messages.
#ifndef CODECS_SCREEN_ENCODER_TESTING_H265_TEST_DECODER_H
#define CODECS_SCREEN_ENCODER_TESTING_H265_TEST_DECODER_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/screen_encoder/testing/screen_content.h"

namespace h265_test_decoder {

inline std::string& LastLine() {
  static std::string line;
  return line;
}

inline void* DecoderMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
inline void DecoderFree(uint32_t, void* block) { std::free(block); }
inline void DecoderLog(uint32_t, uint32_t level, const char* format, ...) {
  if (level > 1) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  LastLine() = text;
}

class Decoder {
 public:
  Decoder(int maxWidth, int maxHeight, bool screenContent) {
    IQZ265D_InitParam p{};
    p.iMaxWidth = maxWidth;
    p.iMaxHeight = maxHeight;
    p.iMaxRefNum = 4;
    p.iMaxVPSNum = p.iMaxSPSNum = p.iMaxPPSNum = 1;
    p.iBitDepth = 8;
    p.bSccEnable = screenContent ? 1 : 0;
    p.eThreadType = IH265D_SINGLE_THREAD;
    p.eOutputOrder = IH265D_DISPLAY_ORDER;
    p.MallocFxn = DecoderMalloc;
    p.FreeFxn = DecoderFree;
    p.LogFxn = DecoderLog;
    ok_ = IQZ265D_Create(&h_, &p) == 0;
  }
  ~Decoder() {
    if (ok_) IQZ265D_Delete(h_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool ok() const { return ok_; }

  // Decodes one access unit: the decoder's result, with *gotPicture set and
  // *picture filled when it output a picture. Clears LastLine() first.
  uint32_t Decode(const uint8_t* data, uint32_t length, qze_testing::Yuv420* picture, bool* gotPicture) {
    LastLine().clear();
    std::vector<uint8_t> copy(data, data + length);
    IQZ265D_InArgs in{};
    in.pStream = copy.data();
    in.uiStreamLen = length;
    IQZ265D_OutArgs o{};
    const uint32_t rc = IQZ265D_Decode(h_, &in, &o);
    *gotPicture = o.uiDecodeStatus == 0 && o.pY != nullptr;
    if (*gotPicture) {
      qze_testing::Yuv420 pic(static_cast<int>(o.uiWidth), static_cast<int>(o.uiHeight));
      for (uint32_t y = 0; y < o.uiHeight; ++y) std::memcpy(&pic.y[y * o.uiWidth], o.pY + y * o.uiYStride, o.uiWidth);
      for (uint32_t y = 0; y < o.uiHeight / 2; ++y) {
        std::memcpy(&pic.u[y * (o.uiWidth / 2)], o.pU + y * o.uiUVStride, o.uiWidth / 2);
        std::memcpy(&pic.v[y * (o.uiWidth / 2)], o.pV + y * o.uiUVStride, o.uiWidth / 2);
      }
      *picture = std::move(pic);
    }
    return rc;
  }

  // The decoder object, for tests that put models in its seams.
  IQZ265D_Handle handle() const { return h_; }

 private:
  IQZ265D_Handle h_ = nullptr;
  bool ok_ = false;
};

// The closed loop of the screen codec tests: decodes the coded pictures in
// order and checks each output against the encoder's reconstruction byte
// for byte; a failure names the case, the picture and its type.
inline void ExpectDecodesToReconstruction(const std::vector<qze_testing::CodedPicture>& coded, int width,
                                          int height, bool screenContent, const std::string& name) {
  Decoder dec(width, height, screenContent);
  EXPECT_TRUE(dec.ok()) << name;
  for (size_t i = 0; i < coded.size(); ++i) {
    const qze_testing::CodedPicture& pic = coded[i];
    qze_testing::Yuv420 decoded;
    bool got = false;
    EXPECT_EQ(dec.Decode(pic.bytes.data(), static_cast<uint32_t>(pic.bytes.size()), &decoded, &got), 0u)
        << name << ", picture " << i << ": " << LastLine();
    if (!got) {
      ADD_FAILURE() << name << ", picture " << i << " did not come out of the decoder";
      continue;
    }
    EXPECT_TRUE(decoded.y == pic.recon.y && decoded.u == pic.recon.u && decoded.v == pic.recon.v)
        << name << ", picture " << i << " (type " << pic.frameType
        << "): the decoder's picture differs from the encoder's reconstruction ("
        << qze_testing::Psnr(pic.recon.y, decoded.y) << " dB apart in luma)";
  }
}

}  // namespace h265_test_decoder

#endif  // CODECS_SCREEN_ENCODER_TESTING_H265_TEST_DECODER_H
