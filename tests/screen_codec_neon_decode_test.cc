// The screen encoder's streams decoded by the project's H.265 decoder twice,
// once with its plain kernel table and once with the NEON entries filled in
// (SIMDe's emulation off ARM): both give the encoder's reconstruction byte
// for byte, on desktop pictures and on camera-like gradients with noise, in
// the Main and screen-content quality sets, with one and several wavefront
// row threads, for an intra picture and the inter picture after it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_kernel_table.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"

namespace screen_codec_neon_decode_test {

using qze_testing::EncoderDriver;
using qze_testing::Yuv420;

void* DecMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void DecFree(uint32_t, void* block) { std::free(block); }
void DecLog(uint32_t, uint32_t, const char*, ...) {}

// Smooth gradients with noise, moved a little from picture to picture: what
// a camera shows, unlike the flat areas and sharp edges of a desktop.
Yuv420 MakeCameraLike(int w, int h, uint32_t seed) {
  Yuv420 p(w, h);
  qze_testing::Lcg random(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int base = (x * 3 + y * 2 + static_cast<int>(seed) * 5) % 400;
      const int ramp = base < 200 ? base : 400 - base;
      p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(20 + ramp + static_cast<int>(random.Next() % 13));
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      p.u[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(100 + (x + y) % 50);
      p.v[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(150 - (2 * x + y) % 60);
    }
  }
  return p;
}

// Decodes the access units with a decoder whose table is plain, or plain
// with the NEON entries over it; empty `failure` when every picture came out.
struct DecodeRun {
  std::vector<Yuv420> pictures;
  std::string failure;
};

DecodeRun Decode(const EncoderDriver& enc, int w, int h, bool screenContent, bool neon) {
  DecodeRun run;
  IQZ265D_InitParam p{};
  p.iMaxWidth = w;
  p.iMaxHeight = h;
  p.iMaxRefNum = 4;
  p.iMaxVPSNum = p.iMaxSPSNum = p.iMaxPPSNum = 1;
  p.iBitDepth = 8;
  p.bSccEnable = screenContent ? 1 : 0;
  p.eThreadType = IH265D_SINGLE_THREAD;
  p.eOutputOrder = IH265D_DISPLAY_ORDER;
  p.MallocFxn = DecMalloc;
  p.FreeFxn = DecFree;
  p.LogFxn = DecLog;
  IQZ265D_Handle handle = nullptr;
  if (IQZ265D_Create(&handle, &p) != 0) {
    run.failure = "create failed";
    return run;
  }
  // The table is only read while decoding: it may be replaced before the
  // first access unit.
  QZ265D_FillKernelTablePlain(&handle->kernels);
  if (neon) {
    QZ265D_FillKernelTableNeon(&handle->kernels);
  }
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    std::vector<uint8_t> bytes = enc.pictures[i].bytes;
    IQZ265D_InArgs in{};
    in.pStream = bytes.data();
    in.uiStreamLen = static_cast<uint32_t>(bytes.size());
    IQZ265D_OutArgs o{};
    const uint32_t rc = IQZ265D_Decode(handle, &in, &o);
    if (rc != 0 || o.uiDecodeStatus != 0 || o.pY == nullptr) {
      run.failure = "picture " + std::to_string(i) + " failed with " + std::to_string(rc);
      break;
    }
    Yuv420 pic(static_cast<int>(o.uiWidth), static_cast<int>(o.uiHeight));
    for (uint32_t y = 0; y < o.uiHeight; ++y) {
      std::memcpy(&pic.y[y * o.uiWidth], o.pY + y * o.uiYStride, o.uiWidth);
    }
    for (uint32_t y = 0; y < o.uiHeight / 2; ++y) {
      std::memcpy(&pic.u[y * (o.uiWidth / 2)], o.pU + y * o.uiUVStride, o.uiWidth / 2);
      std::memcpy(&pic.v[y * (o.uiWidth / 2)], o.pV + y * o.uiUVStride, o.uiWidth / 2);
    }
    run.pictures.push_back(std::move(pic));
  }
  IQZ265D_Delete(handle);
  return run;
}

struct Case {
  const char* name;
  int width, height;
  uint32_t qualitySet;
  uint32_t threads;
  uint8_t qp;
  bool camera;
};

TEST(ScreenCodecNeonDecode, NeonAndPlainTablesBothGiveTheEncodersReconstruction) {
  const Case cases[] = {
      {"desktop, set 2, 1 thread", 256, 200, 2, 1, 22, false},
      {"desktop, set 3, 2 threads", 192, 136, 3, 2, 27, false},
      {"desktop, set 4, 4 threads", 320, 264, 4, 4, 32, false},
      {"camera-like, set 2, 1 thread", 200, 136, 2, 1, 27, true},
      {"camera-like, set 2, 3 threads, low QP", 256, 192, 2, 3, 17, true},
  };
  for (const Case& c : cases) {
    EncoderDriver enc;
    QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
    p.qualitySet = c.qualitySet;
    p.wppThreadNum = c.threads;
    p.rcParam.initQP = c.qp;
    ASSERT_EQ(enc.Open(p), 0) << c.name;
    for (uint32_t seed = 3; seed <= 4; ++seed) {
      const Yuv420 src = c.camera ? MakeCameraLike(c.width, c.height, seed)
                                  : qze_testing::MakeDesktop(c.width, c.height, 3, seed);
      ASSERT_EQ(enc.Encode(src), 0) << c.name;
    }
    ASSERT_EQ(enc.pictures.size(), 2u) << c.name;
    for (bool neon : {false, true}) {
      const DecodeRun run = Decode(enc, c.width, c.height, c.qualitySet >= 3, neon);
      const char* table = neon ? "NEON table" : "plain table";
      ASSERT_EQ(run.failure, "") << c.name << ", " << table;
      ASSERT_EQ(run.pictures.size(), enc.pictures.size()) << c.name << ", " << table;
      for (size_t i = 0; i < run.pictures.size(); ++i) {
        const Yuv420& rec = enc.pictures[i].recon;
        EXPECT_TRUE(run.pictures[i].y == rec.y && run.pictures[i].u == rec.u && run.pictures[i].v == rec.v)
            << c.name << ", " << table << ", picture " << i << ": differs from the encoder's reconstruction";
      }
    }
  }
}

}  // namespace screen_codec_neon_decode_test
