// A received screen stream drawn in a view: screens encoded by the screen
// encoder over the real engine are fed into the decoder channel the viewer
// opened (as the aux down stream feeds it); the engine decodes into the
// viewer's frame ring, the RENDER task draws each picture into the BMP
// image (converting the engine's planar pictures to 32-bit rows) and the
// screen display shows it in a headless image view. Every
// pushed picture must appear in the view close to what was pushed, by the
// test's luma PSNR and by ImageMagick's, which must agree.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include "codecs/screen_encoder/testing/screen_content.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_encoder.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "dataconf/screenshare/testing/ss_screen_scenes.h"
#include "platform/draw/raster_image.h"
#include "platform/os/main_queue.h"
#include "platform/ui/image_view.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"

namespace ss_viewer_end_to_end_test {

// Runs a sending half and a receiving half in one process and compares pictures at both ends. The
// fixture prepares the viewer, its user state and the view; the test owns a separate ring and
// encoder for the sender. Encoded frames pass from the encoder's callback into a locked store, and
// the test thread moves them on to the viewer's decoder channel. Each screen is offered again
// until the view shows it well enough, and only then does the next one start.
constexpr uint32_t kW = 640, kH = 360, kLuma = kW * kH, kI420 = kLuma * 3 / 2;
constexpr uint64_t kSharer = 4711;
constexpr double kMinPsnr = 38.0;
constexpr uint32_t kKbps = 5120;

// Shared by the encoder callback and the test thread. The lock guards the three vectors, whose
// entries at one index describe the same frame; count can be polled without the lock.
struct Encoded {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint32_t> rtp, type;
  std::atomic<uint32_t> count{0};
};

// The user value is the address of an Encoded, passed as an integer. The payload is copied, so the
// test does not rely on the record's buffer after the return. The count rises last, so a reader
// that sees it grow finds all three entries in place.
void KeepEncoded(uint64_t user, const EncodedDataCallbackRecord* r) {
  Encoded* e = reinterpret_cast<Encoded*>(static_cast<uintptr_t>(user));
  std::lock_guard<std::mutex> hold(e->lock);
  e->frames.emplace_back(r->pData, r->pData + r->uiLength);
  e->rtp.push_back(r->uiRtpTimeStamp);
  e->type.push_back(r->uiFrameType);
  e->count.fetch_add(1);
}

uint32_t Sink(uint32_t, uint64_t, uint64_t, uint64_t, void*, uint64_t) { return 0; }

// Luma (full-range, the same formula for both sides) of a B, G, R, A picture.
std::vector<uint8_t> Luma(const uint8_t* bgra, uint32_t w, uint32_t h) {
  std::vector<uint8_t> y(w * h);
  // libyuv names formats by the little-endian word, so its ARGB is B, G, R, A in memory. The
  // output stride equals the width, leaving no padding between rows.
  libyuv::ARGBToJ400(bgra, static_cast<int>(w * 4), y.data(), static_cast<int>(w), static_cast<int>(w),
                     static_cast<int>(h));
  return y;
}

std::vector<uint8_t> BgraOf(const std::vector<uint8_t>& i420) {
  std::vector<uint8_t> bgra(kLuma * 4);
  const uint8_t* y = i420.data();
  // The planes are packed without gaps: U starts at 230400 and V at 230400 * 5 / 4 = 288000, and
  // the picture ends at 345600, which is kI420.
  libyuv::I420ToARGB(y, kW, y + kLuma, kW / 2, y + kLuma * 5 / 4, kW / 2, bgra.data(), kW * 4, kW, kH);
  return bgra;
}

// A grey PNG of a luma plane (R = G = B), for ImageMagick.
void WriteGreyPng(const std::vector<uint8_t>& luma, const std::string& path) {
  std::vector<uint8_t> bgr(luma.size() * 3);
  for (size_t i = 0; i < luma.size(); ++i) bgr[i * 3] = bgr[i * 3 + 1] = bgr[i * 3 + 2] = luma[i];
  platform::draw::PixelRows rows;
  rows.data = bgr.data();
  rows.width = kW;
  rows.height = kH;
  rows.channels = 3;
  rows.stride = kW * 3;
  std::vector<uint8_t> png;
  // A failed assertion returns from this helper only, before the file is written; the calling test
  // continues.
  ASSERT_EQ(platform::draw::EncodePng(rows, &png), 0);
  mge_testing::WriteFile(path, png);
}

class ViewerEndToEnd : public ss_testing::QelFixture {
 protected:
  void SetUp() override {
    QelFixture::SetUp();
    ScreenDisplayReset();
    SsCodecCapability entry{};
    entry.eType = 4;
    entry.ucPT = 125;
    SsDecodersInfo info{};
    info.wSize = 32;
    info.ucInfoCount = 1;
    info.pDcodeInfo = &entry;
    info.wMaxBitRate = kKbps;
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&info);
    ASSERT_EQ(state_.AddUser(kSharer), 0u);
    ASSERT_EQ(viewer_.Init(&Sink, 0x10002, &network_, &state_, 3), 0u);
    view_ = new platform::ui::ImageView();
  }
  void TearDown() override {
    // The viewer stops while the view attached to it still exists; the fixture gives up its own
    // reference afterwards, and the base fixture is torn down last.
    viewer_.Stop(0, 0);
    ScreenDisplayReset();
    view_->Release();
    QelFixture::TearDown();
  }
  std::shared_ptr<const platform::draw::Raster> Shown() {
    // Work queued for the main queue runs first, so display updates already posted there are
    // applied before the image is read.
    platform::os::Main().Drain();
    return view_->image();
  }

  // Members are destroyed in reverse order, so the viewer goes before the network and the state
  // whose addresses it was given.
  ss_testing::RecordingNetwork network_;
  CSsState state_;
  CSsRoleViewer viewer_;
  platform::ui::ImageView* view_ = nullptr;
};

TEST_F(ViewerEndToEnd, EveryPushedScreenIsShownInTheView) {
  const SsRecvStartInfo start{kW, kH, kSharer, 0};
  ASSERT_EQ(viewer_.RecvStart(&start), 0u);
  ASSERT_EQ(viewer_.AttachWnd(view_, 0), 0u);
  OXE_V_HANDLE decoderChannel = viewer_.GetDecoder()->GetQelParam()->hDecChannel;
  ASSERT_NE(decoderChannel, nullptr);

  CSsDispatcher dispatcher(nullptr);
  // The sender's ring, separate from the frame ring inside the viewer that receives decoded
  // pictures.
  CSsFrameData sharerRing;
  ASSERT_EQ(sharerRing.InitBuffer(nullptr, nullptr, ss_testing::I420Slot(kW, kH, kI420), true), 0u);
  SsCodecCapability codec{};
  codec.eType = 4;
  codec.ucPT = 125;
  WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, kKbps);
  const SsEncoderRateInfo rate{kKbps, kW, kH, {0, 0}, kKbps, 64};
  SsEncoderInitParam params{};
  params.codecDesc = &codec;
  params.rateInfo = &rate;
  params.frameRate = 15;
  params.uiEnableRedundant = 1;
  const SsEncoderCaptureDesc capture{kW, kH, 15, 0, 0, nullptr};
  CSsEncoderQel encoder;
  Encoded encoded;
  ASSERT_EQ(encoder.Init(&capture, &params, &sharerRing, &dispatcher, 7, 0, 0, 0, 0), 0u);
  // Set after Init because the channel handle is taken from the initialised encoder.
  ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(encoder.GetQELParam()->hEncChannel, reinterpret_cast<uintptr_t>(&encoded),
                                          &KeepEncoded),
            0);

  const ss_testing::Scene scenes[] = {ss_testing::kTextPage, ss_testing::kScroll, ss_testing::kSlide};
  // Counts frames handed to the decoder over all screens. It is not reset per screen, so a frame
  // that arrives late is still fed once and in order.
  size_t fed = 0;
  const std::string dir = rtc_testing::ProcessTempDir();
  for (uint32_t i = 0; i < 9; ++i) {
    // Three consecutive steps of each scene: i = 5 gives scenes[1], the scroll, at step 2.
    const std::vector<uint8_t> screen = ss_testing::SceneI420(kW, kH, scenes[i / 3], i % 3, 8);
    // The pushed picture takes the I420 to BGRA to luma path too, so the conversion formula does
    // not count as a coding loss.
    const std::vector<uint8_t> pushedLuma = Luma(BgraOf(screen).data(), kW, kH);
    double best = 0.0;
    std::vector<uint8_t> shownLuma;
    // Offered (and its frames fed to the viewer's channel) until the view
    // shows it: the engine keeps its frame rate on the wall clock.
    const bool shown = rtc_testing::WaitUntil([&] {
      SsFrameSlot* in = sharerRing.GetFrameToInsert();
      // With no free slot this attempt ends, and the outer wait tries again.
      if (in == nullptr) return false;
      memcpy(in->pBuffer, screen.data(), kI420);
      // The slot is filled before it is marked as inserted, since from then on it can be fetched
      // for encoding.
      sharerRing.SetFrameInserted(in);
      SsFrameSlot* out = sharerRing.GetFrameToHandle();
      if (out != nullptr) {
        encoder.EncodeFrame(out, 0, 0, 0);
        sharerRing.SetFrameHandled(out);
      }
      // The result is ignored on purpose: the encoder may produce nothing for this attempt, and
      // the view is still checked below.
      rtc_testing::WaitUntil([&] { return encoded.count.load() > fed; }, 100);
      std::vector<std::vector<uint8_t>> frames;
      std::vector<uint32_t> rtp, type;
      {
        // New entries are copied under the lock and decoded after it is released, so the callback
        // is not held up. With fed = 4 and six entries stored, entries 4 and 5 are taken.
        std::lock_guard<std::mutex> hold(encoded.lock);
        frames.assign(encoded.frames.begin() + static_cast<std::ptrdiff_t>(fed), encoded.frames.end());
        rtp.assign(encoded.rtp.begin() + static_cast<std::ptrdiff_t>(fed), encoded.rtp.end());
        type.assign(encoded.type.begin() + static_cast<std::ptrdiff_t>(fed), encoded.type.end());
      }
      for (size_t k = 0; k < frames.size(); ++k) {
        OXE_V_DEC_INPUT_FRAME f{};
        f.pcData = frames[k].data();
        f.uiLength = static_cast<uint32_t>(frames[k].size());
        f.uiTimeStamp = rtp[k];
        f.ucFrameFlag = 125;
        f.uiFrameType = type[k];
        EXPECT_EQ(OXE_V_Decoder_InputData(decoderChannel, &f), 0);
        // Advances even when the expectation above fails, so a rejected frame is not offered
        // again.
        ++fed;
      }
      // The RENDER task draws within its pass; the view is read on the
      // main queue.
      return rtc_testing::WaitUntil(
          [&] {
            std::shared_ptr<const platform::draw::Raster> image = Shown();
            // The size is checked before Luma, which reads kW * kH * 4 bytes from the image.
            if (image == nullptr || image->width != static_cast<int32_t>(kW) ||
                image->height != static_cast<int32_t>(kH)) {
              return false;
            }
            std::vector<uint8_t> luma = Luma(image->pixels.data(), kW, kH);
            const double psnr = qze_testing::Psnr(luma, pushedLuma);
            // The best value and its luma plane are kept together, across attempts too, so the PNG
            // written later is the picture that the number describes.
            if (psnr > best) {
              best = psnr;
              shownLuma = std::move(luma);
            }
            return best >= kMinPsnr;
          },
          300);
    }, 60000);
    ASSERT_TRUE(shown) << "screen " << i << " best luma PSNR " << best;

    const std::string a = dir + "ss_view_" + std::to_string(i) + ".png";
    const std::string b = dir + "ss_pushed_" + std::to_string(i) + ".png";
    WriteGreyPng(shownLuma, a);
    WriteGreyPng(pushedLuma, b);
    // Without the tool only the cross-check is skipped; the PSNR limit has already been met at
    // this point.
    if (!mge_testing::HaveTool("/usr/bin/compare")) continue;
    int status = 0;
    // compare prints the metric on stderr, hence the redirection, and null: discards the
    // difference image. The status is not checked because compare also exits nonzero for pictures
    // that merely differ.
    const std::string out = mge_testing::Run("/usr/bin/compare -metric PSNR " + a + " " + b + " null: 2>&1", &status);
    const double magick = std::atof(out.c_str());
    EXPECT_NEAR(magick, best, 0.1) << "screen " << i << ": ImageMagick says " << out;
    std::printf("screen %u: luma PSNR %.2f dB, ImageMagick %.2f dB\n", i, best, magick);
  }
  EXPECT_EQ(viewer_.GetFrameData()->GetFirstSlot()->dwFormat, SS_FRAME_FORMAT_I420)
      << "the engine writes planar pictures into the ring; the render converts them";
  EXPECT_GT(viewer_.GetRender()->dwRenderCount.load(), 0u);
  EXPECT_EQ(viewer_.GetRender()->dwRenderFailCount.load(), 0u);
  EXPECT_EQ(encoder.Uninit(), 0u);
}

}  // namespace ss_viewer_end_to_end_test
