// The closed loop: the project's H.265 decoder reconstructs the screen
// encoder's pictures byte for byte as the encoder reconstructed them, for
// desktop pictures with text at 1280x720 and 1920x1080 and smaller
// pictures with odd CTU counts, with one to four wavefront row threads, in
// quality set 2 (Main) and in the screen-content sets 3 and 4.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "tests/screen_text_content.h"

namespace {

using qze_testing::EncoderDriver;
using qze_testing::Psnr;
using qze_testing::Yuv420;

std::string g_lastLine;
void* DecMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void DecFree(uint32_t, void* block) { std::free(block); }
void DecLog(uint32_t, uint32_t level, const char* format, ...) {
  if (level > 1) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_lastLine = text;
}

class Decoder {
 public:
  Decoder(int w, int h, bool scc) {
    IQZ265D_InitParam p{};
    p.iMaxWidth = w;
    p.iMaxHeight = h;
    p.iMaxRefNum = 4;
    p.iMaxVPSNum = p.iMaxSPSNum = p.iMaxPPSNum = 1;
    p.iBitDepth = 8;
    p.bSccEnable = scc ? 1 : 0;
    p.eThreadType = IH265D_SINGLE_THREAD;
    p.eOutputOrder = IH265D_DISPLAY_ORDER;
    p.MallocFxn = DecMalloc;
    p.FreeFxn = DecFree;
    p.LogFxn = DecLog;
    ok_ = IQZ265D_Create(&h_, &p) == 0;
  }
  ~Decoder() {
    if (ok_) IQZ265D_Delete(h_);
  }
  bool ok() const { return ok_; }
  // Decodes one access unit; appends the picture it outputs, if any.
  uint32_t Decode(const std::vector<uint8_t>& au, std::vector<Yuv420>* out) {
    std::vector<uint8_t> copy = au;
    IQZ265D_InArgs in{};
    in.pStream = copy.data();
    in.uiStreamLen = static_cast<uint32_t>(copy.size());
    IQZ265D_OutArgs o{};
    const uint32_t rc = IQZ265D_Decode(h_, &in, &o);
    if (o.uiDecodeStatus == 0 && o.pY != nullptr) {
      Yuv420 pic(static_cast<int>(o.uiWidth), static_cast<int>(o.uiHeight));
      for (uint32_t y = 0; y < o.uiHeight; ++y) std::memcpy(&pic.y[y * o.uiWidth], o.pY + y * o.uiYStride, o.uiWidth);
      for (uint32_t y = 0; y < o.uiHeight / 2; ++y) {
        std::memcpy(&pic.u[y * (o.uiWidth / 2)], o.pU + y * o.uiUVStride, o.uiWidth / 2);
        std::memcpy(&pic.v[y * (o.uiWidth / 2)], o.pV + y * o.uiUVStride, o.uiWidth / 2);
      }
      out->push_back(std::move(pic));
    }
    return rc;
  }

 private:
  IQZ265D_Handle h_ = nullptr;
  bool ok_ = false;
};

struct Case {
  const char* name;
  int width, height;
  uint32_t qualitySet;
  uint32_t threads;
  uint8_t qp;
  bool text;
};

void RunLoop(const Case& c) {
  const Yuv420 first = c.text ? screen_test::MakeTextDesktop(c.width, c.height, 3, 13.0, 3)
                              : qze_testing::MakeDesktop(c.width, c.height, 3, 3);
  const Yuv420 second = c.text ? screen_test::MakeTextDesktop(c.width, c.height, 3, 13.0, 4)
                               : qze_testing::MakeDesktop(c.width, c.height, 3, 4);
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = c.qp;
  ASSERT_EQ(enc.Open(p), 0) << c.name;
  ASSERT_EQ(enc.Encode(first), 0) << c.name;
  ASSERT_EQ(enc.Encode(second), 0) << c.name;
  ASSERT_EQ(enc.pictures.size(), 2u) << c.name;

  Decoder dec(c.width, c.height, c.qualitySet >= 3);
  ASSERT_TRUE(dec.ok()) << c.name;
  std::vector<Yuv420> decoded;
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    g_lastLine.clear();
    EXPECT_EQ(dec.Decode(enc.pictures[i].bytes, &decoded), 0u) << c.name << ", picture " << i << ": " << g_lastLine;
  }
  ASSERT_EQ(decoded.size(), enc.pictures.size()) << c.name << ": every picture must come out";
  for (size_t i = 0; i < decoded.size(); ++i) {
    const Yuv420& rec = enc.pictures[i].recon;
    EXPECT_TRUE(decoded[i].y == rec.y) << c.name << ", picture " << i << ": luma differs from the encoder's, "
                                       << Psnr(rec.y, decoded[i].y) << " dB apart";
    EXPECT_TRUE(decoded[i].u == rec.u) << c.name << ", picture " << i << ": Cb differs";
    EXPECT_TRUE(decoded[i].v == rec.v) << c.name << ", picture " << i << ": Cr differs";
  }
}

TEST(ScreenCodecDecode, SmallPicturesDecodeToTheEncodersReconstruction) {
  const Case cases[] = {
      {"set 2, 1 thread", 200, 136, 2, 1, 27, false},  {"set 2, 2 threads", 256, 200, 2, 2, 22, false},
      {"set 2, 3 threads", 136, 264, 2, 3, 32, false}, {"set 2, 4 threads", 320, 264, 2, 4, 17, false},
      {"set 3, 2 threads", 192, 128, 3, 2, 27, false}, {"set 4, 1 thread", 192, 136, 4, 1, 27, false},
  };
  for (const Case& c : cases) RunLoop(c);
}

TEST(ScreenCodecDecode, TextAt720pAnd1080pDecodesToTheEncodersReconstruction) {
  if (!screen_test::HaveTextRendering()) GTEST_SKIP() << "built without cairo";
  for (uint32_t threads = 1; threads <= 3; ++threads) {
    const std::string name = "1280x720, " + std::to_string(threads) + " row threads";
    RunLoop({name.c_str(), 1280, 720, 2, threads, 22, true});
  }
  RunLoop({"1920x1080, 4 row threads", 1920, 1080, 2, 4, 22, true});
}

}  // namespace
