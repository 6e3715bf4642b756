// A decoder channel's own picture output through the flat interface: a
// render without a render module hands its window and display parameters
// to the decoder, which draws by itself (this platform's decoders draw
// nothing, so the decode channel keeps what it was given and the test reads
// that back); its snapshot is the decoder's last picture; a render with a
// module tells the decoder its window too; a merging decoder leaves the
// merged picture; and the codec interface's operations that no channel
// function calls (the IDR request, the merge position update, the scale
// rate, super resolution) reach the channel of a running engine.
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_picture_window.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_frame_merge_base.h"

namespace oxe_decoder_display_test {
namespace {

using oxe_engine::ViEChannelDisplaySettings;
using oxe_engine_testing::EncodedFrames;
using oxe_engine_testing::EngineFixture;
using oxe_engine_testing::StartTestDecoder;
using oxe_engine_testing::TestEncoderParams;
using oxe_engine_testing::PictureWindow;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
constexpr uint32_t kFrameBytes = kW * kH * 3 / 2;
constexpr uint32_t kPayloadType = 96;
// The codec interface's last errors: no such channel; the channel refused.
constexpr int32_t kNoChannel = 12104;
constexpr int32_t kRefused = 12106;

// A moving gradient with a bright square, different in every frame.
std::vector<uint8_t> Picture(uint32_t n) {
  std::vector<uint8_t> p(kFrameBytes);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const bool square = x >= (n * 8) % kW && x < (n * 8) % kW + 32 && y >= 64 && y < 96;
      p[y * kW + x] = square ? 235 : static_cast<uint8_t>(16 + (x + 2 * y + 3 * n) % 200);
    }
  }
  for (uint32_t i = kW * kH; i < kFrameBytes; ++i) p[i] = static_cast<uint8_t>(100 + (i % 50));
  return p;
}

double LumaPsnr(const uint8_t* a, const uint8_t* b) {
  double sum = 0.0;
  for (uint32_t i = 0; i < kW * kH; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * kW * kH / sum);
}

// The luma of a JPEG as TurboJPEG decodes it (the reference decode); empty
// when it is not a kW x kH JPEG.
std::vector<uint8_t> JpegLuma(const uint8_t* jpeg, uint32_t size) {
  std::vector<uint8_t> luma;
  tjhandle handle = tjInitDecompress();
  int w = 0, h = 0, sampling = 0, colours = 0;
  if (tjDecompressHeader3(handle, jpeg, size, &w, &h, &sampling, &colours) == 0 &&
      w == static_cast<int>(kW) && h == static_cast<int>(kH)) {
    luma.resize(kW * kH);
    if (tjDecompress2(handle, jpeg, size, luma.data(), w, 0, h, TJPF_GRAY, 0) != 0) luma.clear();
  }
  tjDestroy(handle);
  return luma;
}

// The decoder's output pictures as the application's I420 hook sees them:
// the last one is kept.
struct DecodedPictures {
  std::mutex lock;
  std::vector<uint8_t> last;
  std::atomic<uint32_t> count{0};
  static int32_t Keep(uint64_t user, uint64_t, void* data) {
    DecodedPictures* self = reinterpret_cast<DecodedPictures*>(user);
    const oxe_engine::ViEHookRecord* r = static_cast<const oxe_engine::ViEHookRecord*>(data);
    std::lock_guard<std::mutex> hold(self->lock);
    self->last.assign(r->data, r->data + r->length);
    self->count.fetch_add(1);
    return 0;
  }
  std::vector<uint8_t> Last() {
    std::lock_guard<std::mutex> hold(lock);
    return last;
  }
};

// IDR requests the application receives.
std::mutex g_idr_lock;
std::vector<OXE_V_HANDLE> g_idr_requests;
int32_t OnIdrRequest(uint64_t, uint32_t type, void* record) {
  if (type != OXE_V_MSG_IDR_REQUEST) return 0;
  std::lock_guard<std::mutex> hold(g_idr_lock);
  g_idr_requests.push_back(record);
  return 0;
}

oxe_engine::ViECodec* Codec() { return oxe_engine::OxeCodec(); }

int32_t ChannelIdOf(OXE_V_HANDLE decoder) {
  return static_cast<oxe_engine::OxeDecoderChannel*>(decoder)->channel_id;
}

// What the decode channel was last given for its own drawing.
ViEChannelDisplaySettings DisplayOf(OXE_V_HANDLE decoder) {
  oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
  oxe_engine::ViEChannel* channel = scoped.Channel(ChannelIdOf(decoder));
  EXPECT_NE(channel, nullptr);
  return channel != nullptr ? channel->DisplaySettings() : ViEChannelDisplaySettings();
}

OXE_V_RENDER_PARAMS Params(uint32_t mode, uint32_t angle, uint32_t mirror_x, uint32_t mirror_y) {
  OXE_V_RENDER_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.eDisplayMode = mode;
  p.eRotateAngle = angle;
  p.bMirrorXAxis = mirror_x;
  p.bMirrorYAxis = mirror_y;
  p.uiFrameRate = 15;
  return p;
}

// The display mode as the engine hands it on (6 is the engine's 4).
int32_t EngineMode(uint32_t mode) { return mode == 6 ? 4 : static_cast<int32_t>(mode); }

class DecoderDisplay : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }
  static OXE_V_HANDLE StartedDecoder(uint32_t merge) {
    OXE_V_HANDLE dec = nullptr;
    OXE_V_DEC_CREATE_EX_PARAMS create;
    memset(&create, 0, sizeof(create));
    create.uiMergeEnable = merge;
    EXPECT_EQ(OXE_V_Decoder_Create_Ex(&dec, &create), 0);
    EXPECT_EQ(StartTestDecoder(dec, kPayloadType), 0);
    return dec;
  }
  // `count` encoded frames of the software H.264 encoder (key frame
  // first), whose bytes `encoded_` keeps.
  std::vector<OXE_V_DEC_INPUT_FRAME> Encode(uint32_t count) {
    OXE_V_HANDLE enc = nullptr;
    EXPECT_EQ(OXE_V_Encoder_Create(&enc), 0);
    OXE_V_ENC_PARAMS p = TestEncoderParams(OXE_V_ENCODER_H264_SW, kW, kH, 600, 100, kPayloadType);
    EXPECT_EQ(OXE_V_Encoder_SetParams(enc, &p), 0);
    EncodedFrames* sink = &sink_;
    EXPECT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(sink),
                                            &EncodedFrames::Keep),
              0);
    EXPECT_EQ(OXE_V_Encoder_Start(enc), 0);
    // The encoder keeps to its frame rate on the process clock and drops
    // what comes faster: pictures are offered until enough were sent
    // (bounded far above any real delay).
    uint32_t n = 0;
    EXPECT_TRUE(rtc_testing::WaitUntil([&] {
      std::vector<uint8_t> picture = Picture(n++);
      OXE_V_ENC_INPUT_FRAME in{100, kW, kH, picture.data(), kFrameBytes};
      EXPECT_EQ(OXE_V_Encoder_InputData(enc, &in), 0);
      return sink_.encoded.load() >= count;
    }));
    EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
    std::vector<OXE_V_DEC_INPUT_FRAME> frames = sink_.Take(&encoded_);
    if (frames.size() > count) frames.resize(count);
    return frames;
  }

  EncodedFrames sink_;
  std::vector<std::vector<uint8_t>> encoded_;
};

// The display parameters of a render with no render module (mode 32 with a
// decoder stream) reach the decoder: those given before the stream when it
// is attached, later ones at once, the device orientation too; removing the
// stream or deleting the render takes the window back from the decoder.
TEST_F(DecoderDisplay, RenderWithoutModuleHandsItsDisplayToTheDecoder) {
  static int window;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 32), 0);
  EXPECT_FALSE(oxe_engine::OxeRender()->IsWindowInUse(&window)) << "no render module";
  OXE_V_HANDLE dec = StartedDecoder(0);
  OXE_V_HANDLE other = StartedDecoder(0);

  OXE_V_RENDER_PARAMS early = Params(6, 90, 1, 0);
  early.renderDataType = 1;
  ASSERT_EQ(OXE_V_Render_SetParams(render, &early), 0) << "kept for the stream to come";
  OXE_V_RENDER_PARAMS stored;
  ASSERT_EQ(OXE_V_Render_GetParams(render, &stored), 0);
  EXPECT_EQ(memcmp(&stored, &early, sizeof(stored)), 0) << "read back as given";
  EXPECT_EQ(DisplayOf(dec).window, nullptr) << "nothing reaches a decoder before it is attached";

  ASSERT_EQ(OXE_V_Render_AddStream(render, dec), 0);
  ViEChannelDisplaySettings shown = DisplayOf(dec);
  EXPECT_EQ(shown.window, &window);
  EXPECT_EQ(shown.cropType, 0);
  EXPECT_EQ(shown.orientation, 90);
  EXPECT_EQ(shown.displayMode, 4) << "mode 6 as the engine knows it";
  EXPECT_EQ(shown.mirrorX, 1);
  EXPECT_EQ(shown.mirrorY, 0);
  EXPECT_EQ(DisplayOf(other).window, nullptr) << "only the attached decoder";

  struct Case {
    const char* name;
    OXE_V_RENDER_PARAMS params;
  } later[] = {
      {"no rotation, fill, mirrored about Y", Params(2, 0, 0, 1)},
      {"rotation 270, fit, mirrored both ways", Params(0, 270, 1, 1)},
      {"rotation 180, mode 1, mirrored about X", Params(1, 180, 1, 0)},
  };
  for (Case& c : later) {
    ASSERT_EQ(OXE_V_Render_SetParams(render, &c.params), 0) << c.name;
    shown = DisplayOf(dec);
    EXPECT_EQ(shown.orientation, static_cast<int32_t>(c.params.eRotateAngle)) << c.name;
    EXPECT_EQ(shown.displayMode, EngineMode(c.params.eDisplayMode)) << c.name;
    EXPECT_EQ(shown.mirrorX, static_cast<int32_t>(c.params.bMirrorXAxis)) << c.name;
    EXPECT_EQ(shown.mirrorY, static_cast<int32_t>(c.params.bMirrorYAxis)) << c.name;
  }
  Case refused[] = {{"display mode 5", Params(5, 90, 1, 1)}, {"data type 2", Params(0, 90, 1, 1)}};
  refused[1].params.renderDataType = 2;
  for (Case& c : refused) {
    EXPECT_EQ(OXE_V_Render_SetParams(render, &c.params), OXE_V_ERR_BAD_PARAM) << c.name;
    shown = DisplayOf(dec);
    EXPECT_EQ(shown.orientation, 180) << c.name << ": nothing of it applied";
    EXPECT_EQ(shown.displayMode, 1) << c.name;
    EXPECT_EQ(shown.mirrorY, 0) << c.name;
  }

  for (uint8_t on : {1, 0, 1}) {
    ASSERT_EQ(OXE_V_Render_SetHighExtAttribute(render, OXE_V_RENDER_DEV_ORITATION, &on), 0);
    EXPECT_EQ(DisplayOf(dec).devOrientation, on);
  }

  ASSERT_EQ(OXE_V_Render_RemoveStream(render), 0);
  EXPECT_EQ(DisplayOf(dec).window, nullptr) << "the removed stream lets the window go";
  uint8_t on = 1;
  EXPECT_EQ(OXE_V_Render_SetHighExtAttribute(render, OXE_V_RENDER_DEV_ORITATION, &on), kNoChannel)
      << "no decoder to tell";

  ASSERT_EQ(OXE_V_Render_AddStream(render, other), 0);
  shown = DisplayOf(other);
  EXPECT_EQ(shown.window, &window);
  EXPECT_EQ(shown.orientation, 180) << "the parameters in force reach a new stream";
  EXPECT_EQ(shown.displayMode, 1);
  EXPECT_EQ(shown.mirrorX, 1);
  ASSERT_EQ(OXE_V_Render_Delete(render), 0);
  EXPECT_EQ(DisplayOf(other).window, nullptr) << "a deleted render's window is not kept";
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(other), 0);
}

// A render of mode 32 or 33 gets its render module only with a capture
// stream that needs one: any capture for 32, the set-top box's YUV camera
// for 33. Without a module a capture is not drawn, and no decoder takes
// display parameters for it.
TEST_F(DecoderDisplay, CaptureOnARenderWithoutModule) {
  struct PictureWindowsOn {
    PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(true); }
    ~PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(false); }
  } windows_on;
  struct Case {
    const char* name;
    int32_t mode;
    const char* camera_name;  // null: a caller-fed capture
    bool module;
  } cases[] = {
      {"mode 32, a camera", 32, "back camera", true},
      {"mode 32, a caller-fed capture", 32, nullptr, true},
      {"mode 33, the set-top box's YUV camera", 33, "STB_V4L2_YUV", true},
      {"mode 33, another camera", 33, "STB_V4L2_YUV_2", false},
      {"mode 33, a caller-fed capture", 33, nullptr, false},
  };
  for (const Case& c : cases) {
    PictureWindow window;
    OXE_V_HANDLE render = nullptr;
    ASSERT_EQ(OXE_V_Render_Create(&render, &window, c.mode), 0) << c.name;
    OXE_V_CAMERA_INFO camera;
    memset(&camera, 0, sizeof(camera));
    snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "camera.back.0");
    OXE_V_HANDLE capture = nullptr;
    if (c.camera_name != nullptr) {
      snprintf(camera.szCameraName, sizeof(camera.szCameraName), "%s", c.camera_name);
      ASSERT_EQ(OXE_V_Capture_Create(&capture, &camera, 0), 0) << c.name;
    } else {
      ASSERT_EQ(OXE_V_Capture_Create(&capture, nullptr, 0), 0) << c.name;
    }
    ASSERT_EQ(OXE_V_Render_AddStream(render, capture), 0) << c.name;
    EXPECT_EQ(oxe_engine::OxeRender()->IsWindowInUse(&window), c.module) << c.name;
    OXE_V_RENDER_PARAMS p = Params(2, 90, 0, 1);
    EXPECT_EQ(OXE_V_Render_SetParams(render, &p), c.module ? 0 : OXE_V_ERR_BAD_PARAM) << c.name;
    EXPECT_EQ(OXE_V_Render_Delete(render), 0) << c.name;
    EXPECT_EQ(OXE_V_Capture_Delete(capture), 0) << c.name;
  }
}

// A render of mode 32 whose window already has a render module (another
// render's) cannot make one for a capture stream: the attach fails and the
// render channel is deleted with it (its handle is no longer valid, its
// slot is free), while the other render keeps its module. The set-top
// box's camera on a render of mode 33 takes the same path.
TEST_F(DecoderDisplay, ARenderWhoseModuleCannotBeMadeForItsCaptureIsDeleted) {
  struct PictureWindowsOn {
    PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(true); }
    ~PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(false); }
  } windows_on;
  auto renders = [] {
    int32_t count = 0;
    OXE_V_HANDLE* slots = oxe_engine::OxeHandleTable(oxe_engine::OxeTable::kRender, &count);
    int32_t taken = 0;
    for (int32_t i = 0; i < count; ++i) taken += slots[i] != nullptr ? 1 : 0;
    return taken;
  };
  struct Case {
    const char* name;
    int32_t mode;
    const char* camera_name;
  } cases[] = {
      {"mode 32, a camera", 32, "back camera"},
      {"mode 33, the set-top box's YUV camera", 33, "STB_V4L2_YUV"},
  };
  for (const Case& c : cases) {
    PictureWindow window;
    OXE_V_HANDLE render = nullptr;
    ASSERT_EQ(OXE_V_Render_Create(&render, &window, c.mode), 0) << c.name;
    OXE_V_HANDLE holder = nullptr;
    ASSERT_EQ(OXE_V_Render_Create(&holder, &window, 21), 0) << c.name << ": the window has no module yet";
    ASSERT_TRUE(oxe_engine::OxeRender()->IsWindowInUse(&window)) << c.name;
    const int32_t before = renders();
    OXE_V_CAMERA_INFO camera;
    memset(&camera, 0, sizeof(camera));
    snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "camera.back.0");
    snprintf(camera.szCameraName, sizeof(camera.szCameraName), "%s", c.camera_name);
    OXE_V_HANDLE capture = nullptr;
    ASSERT_EQ(OXE_V_Capture_Create(&capture, &camera, 0), 0) << c.name;
    EXPECT_NE(OXE_V_Render_AddStream(render, capture), 0) << c.name;
    EXPECT_EQ(renders(), before - 1) << c.name << ": the render's slot is free";
    EXPECT_EQ(OXE_V_Render_Start(render), OXE_V_ERR_BAD_HANDLE) << c.name << ": the handle is no longer valid";
    EXPECT_EQ(OXE_V_Render_Delete(render), OXE_V_ERR_BAD_HANDLE) << c.name;
    EXPECT_TRUE(oxe_engine::OxeRender()->IsWindowInUse(&window)) << c.name << ": the other render keeps its module";
    EXPECT_EQ(OXE_V_Render_Delete(holder), 0) << c.name;
    EXPECT_EQ(OXE_V_Capture_Delete(capture), 0) << c.name;
    EXPECT_EQ(renders(), before - 2) << c.name;
  }
}

// A render module that can make no drawing channel for a stream.
oxe_engine::VideoRenderChannel* MakeNoChannel(uint32_t) { return nullptr; }

// An attach that fails after the decoder stream was found leaves the
// decoder's window as it was: the decoder of a render whose module cannot
// take the stream (no drawing channel for it, merged or not) is not left
// drawing into a window that is not its render's (and that may go with the
// render). A decoder already drawing into another render's window keeps
// that one.
TEST_F(DecoderDisplay, AFailedAttachLeavesTheDecodersWindowAsItWas) {
  struct Case {
    const char* name;
    uint32_t merge;
    bool drawsElsewhere;
  } cases[] = {
      {"a single stream", 0, false},
      {"a merged stream", 1, false},
      {"a single stream of a decoder drawing elsewhere", 0, true},
  };
  for (const Case& c : cases) {
    oxe_engine::RenderChannelCreators creators;
    creators.createGlesChannel = &MakeNoChannel;
    creators.createGpuChannel = &MakeNoChannel;
    oxe_engine::InstallRenderChannelCreators(&creators);
    PictureWindow window;
    OXE_V_HANDLE render = nullptr;
    ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0) << c.name;
    OXE_V_HANDLE dec = StartedDecoder(c.merge);
    static int elsewhere;
    OXE_V_HANDLE other = nullptr;
    if (c.drawsElsewhere) {
      ASSERT_EQ(OXE_V_Render_Create(&other, &elsewhere, 32), 0) << c.name;
      ASSERT_EQ(OXE_V_Render_AddStream(other, dec), 0) << c.name;
    }
    void* const drawnInto = DisplayOf(dec).window;
    int32_t attached = 0;
    if (c.merge != 0) {
      OXE_V_RENDER_MERGE_PARAMS geometry = {1280, 720, 1920, 1080};
      ASSERT_EQ(OXE_V_Render_SetWindowResolution_Ex(render, &geometry), 0) << c.name;
      OXE_V_RENDER_ADDSTREAM_EX_PARAMS merge = {1};
      attached = OXE_V_Render_AddStream_Ex(render, dec, &merge);
    } else {
      attached = OXE_V_Render_AddStream(render, dec);
    }
    EXPECT_NE(attached, 0) << c.name;
    EXPECT_EQ(DisplayOf(dec).window, drawnInto) << c.name << ": the decoder was given the window of a failed attach";
    oxe_engine::InstallRenderChannelCreators(nullptr);
    EXPECT_EQ(OXE_V_Render_Delete(render), 0) << c.name;
    EXPECT_EQ(DisplayOf(dec).window, drawnInto) << c.name;
    if (other != nullptr) {
      EXPECT_EQ(OXE_V_Render_Delete(other), 0) << c.name;
    }
    EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0) << c.name;
  }
}

// A render with a render module draws itself, but its decoder stream is
// told the window as well (merged or not); its display parameters stay the
// render module's.
TEST_F(DecoderDisplay, RenderWithModuleTellsTheDecoderItsWindowOnly) {
  struct PictureWindowsOn {
    PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(true); }
    ~PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(false); }
  } windows_on;
  struct Case {
    const char* name;
    uint32_t merge;
  } cases[] = {{"single stream", 0}, {"merged stream", 1}};
  for (const Case& c : cases) {
    PictureWindow window;
    OXE_V_HANDLE render = nullptr;
    ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0) << c.name;
    OXE_V_RENDER_PARAMS p = Params(2, 90, 0, 1);
    ASSERT_EQ(OXE_V_Render_SetParams(render, &p), 0) << c.name;
    OXE_V_HANDLE dec = StartedDecoder(c.merge);
    if (c.merge != 0) {
      OXE_V_RENDER_MERGE_PARAMS geometry = {1280, 720, 1920, 1080};
      ASSERT_EQ(OXE_V_Render_SetWindowResolution_Ex(render, &geometry), 0) << c.name;
      OXE_V_RENDER_ADDSTREAM_EX_PARAMS merge = {1};
      ASSERT_EQ(OXE_V_Render_AddStream_Ex(render, dec, &merge), 0) << c.name;
    } else {
      ASSERT_EQ(OXE_V_Render_AddStream(render, dec), 0) << c.name;
    }
    ViEChannelDisplaySettings shown = DisplayOf(dec);
    EXPECT_EQ(shown.window, &window) << c.name;
    EXPECT_EQ(shown.orientation, 0) << c.name << ": the module rotates, not the decoder";
    EXPECT_EQ(shown.displayMode, 0) << c.name;
    ASSERT_EQ(OXE_V_Render_RemoveStream(render), 0) << c.name;
    EXPECT_EQ(DisplayOf(dec).window, nullptr) << c.name;
    EXPECT_EQ(OXE_V_Render_Delete(render), 0) << c.name;
    EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0) << c.name;
  }
}

// The snapshot of a render without a module is the picture its decoder
// drew: the last decoded picture, byte for byte as I420, or as a JPEG whose
// decode matches it.
TEST_F(DecoderDisplay, SnapshotWithoutModuleIsTheDecodedPicture) {
  const std::vector<OXE_V_DEC_INPUT_FRAME> frames = Encode(3);
  ASSERT_EQ(frames.size(), 3u);
  static int window;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 32), 0);
  OXE_V_HANDLE dec = StartedDecoder(0);
  DecodedPictures decoded;
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(dec, reinterpret_cast<uint64_t>(&decoded),
                                      OXE_V_HOOK_DECODER_OUTPUT_I420, &DecodedPictures::Keep),
            0);
  ASSERT_EQ(OXE_V_Render_AddStream(render, dec), 0);
  std::vector<uint8_t> buffer(kFrameBytes * 2, 0xEE);
  auto shot = [&](uint32_t format, uint32_t length) {
    OXE_V_IMAGE_FRAME f;
    memset(&f, 0, sizeof(f));
    f.eFormat = format;
    f.uiWidth = 7;
    f.pcData = buffer.data();
    f.uiDataLen = length;
    return f;
  };
  OXE_V_IMAGE_FRAME f = shot(OXE_V_IMAGE_I420, kFrameBytes);
  EXPECT_EQ(OXE_V_Render_GetSnapshot(render, &f), 0) << "not started";
  EXPECT_EQ(f.uiWidth, 7u) << "the frame is left as it was";
  ASSERT_EQ(OXE_V_Render_Start(render), 0);
  EXPECT_EQ(OXE_V_Render_GetSnapshot(render, &f), OXE_V_ERR_FAILED) << "nothing decoded yet";
  EXPECT_EQ(f.uiWidth, 0u);
  EXPECT_EQ(f.uiDataLen, 0u);

  // Decoding is synchronous on the caller's thread: once InputData
  // returned, the picture is the channel's.
  for (const OXE_V_DEC_INPUT_FRAME& frame : frames) {
    OXE_V_DEC_INPUT_FRAME in = frame;
    ASSERT_EQ(OXE_V_Decoder_InputData(dec, &in), 0);
  }
  ASSERT_EQ(decoded.count.load(), 3u);
  const std::vector<uint8_t> last = decoded.Last();
  ASSERT_EQ(last.size(), kFrameBytes);

  f = shot(OXE_V_IMAGE_I420, kFrameBytes - 1);
  EXPECT_EQ(OXE_V_Render_GetSnapshot(render, &f), OXE_V_ERR_BAD_PARAM) << "a buffer too small";
  f = shot(OXE_V_IMAGE_I420, kFrameBytes);
  ASSERT_EQ(OXE_V_Render_GetSnapshot(render, &f), 0);
  EXPECT_EQ(f.uiWidth, kW);
  EXPECT_EQ(f.uiHeight, kH);
  ASSERT_EQ(f.uiDataLen, kFrameBytes);
  EXPECT_EQ(memcmp(buffer.data(), last.data(), kFrameBytes), 0) << "the decoded picture itself";
  // The interface asks for a compressed picture for both other formats.
  for (uint32_t format : {OXE_V_IMAGE_JPEG, OXE_V_IMAGE_ARGB}) {
    f = shot(format, static_cast<uint32_t>(buffer.size()));
    ASSERT_EQ(OXE_V_Render_GetSnapshot(render, &f), 0) << format;
    EXPECT_EQ(f.uiWidth, kW) << format;
    EXPECT_EQ(f.uiHeight, kH) << format;
    ASSERT_GT(f.uiDataLen, 2u) << format;
    EXPECT_LT(f.uiDataLen, kFrameBytes) << format;
    const std::vector<uint8_t> luma = JpegLuma(buffer.data(), f.uiDataLen);
    ASSERT_EQ(luma.size(), kW * kH) << format << ": not a JPEG of the picture";
    EXPECT_GT(LumaPsnr(luma.data(), last.data()), 30.0) << format;
  }
  EXPECT_EQ(OXE_V_Render_Delete(render), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
}

// The codec interface's operations that no channel function calls reach
// the channel of a running engine; each refuses a channel that does not
// exist, except where a channel id past 255 (a capture's) needs none.
TEST_F(DecoderDisplay, CodecOperationsReachTheDecodeChannel) {
  OXE_V_HANDLE dec = StartedDecoder(0);
  const int32_t id = ChannelIdOf(dec);
  {
    std::lock_guard<std::mutex> hold(g_idr_lock);
    g_idr_requests.clear();
  }
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(5, OXE_V_MSG_IDR_REQUEST, dec, &OnIdrRequest), 0);
  oxe_engine::OxeLastError();
  EXPECT_EQ(Codec()->ForceIdrRequest(id), -1)
      << "advisory: a decode channel has no frame-type receiver";
  EXPECT_EQ(oxe_engine::OxeLastError(), kRefused);
  {
    std::lock_guard<std::mutex> hold(g_idr_lock);
    ASSERT_EQ(g_idr_requests.size(), 1u) << "the request still went out";
    EXPECT_EQ(g_idr_requests[0], dec);
  }
  EXPECT_EQ(Codec()->SetEnableSuperResolution(id, 1, 2), 0);
  EXPECT_EQ(DisplayOf(dec).superResolution, 1);
  EXPECT_EQ(DisplayOf(dec).superResolutionValue, 2);
  EXPECT_EQ(Codec()->SetScaleRate(id), 0);
  EXPECT_EQ(Codec()->UpdatePostion(id), 0);
  EXPECT_EQ(Codec()->RemoveStreamEx(id), 0) << "a channel that does not merge";
  EXPECT_EQ(Codec()->GetSnapshot(id, nullptr), 0);
  oxe_engine::ViEPicture picture;
  EXPECT_EQ(Codec()->GetSnapshot(id, &picture), -1) << "nothing decoded";
  EXPECT_EQ(oxe_engine::OxeLastError(), kRefused);
  EXPECT_EQ(picture.data, nullptr);

  const int32_t gone = id + 20;  // no channel has it
  int window = 0;
  struct Case {
    const char* name;
    int32_t (*call)(int32_t channel, void* window);
  } missing[] = {
      {"ForceIdrRequest", [](int32_t c, void*) { return Codec()->ForceIdrRequest(c); }},
      {"UpdatePostion", [](int32_t c, void*) { return Codec()->UpdatePostion(c); }},
      {"RemoveStreamEx", [](int32_t c, void*) { return Codec()->RemoveStreamEx(c); }},
      {"SetNativeWindow", [](int32_t c, void* w) { return Codec()->SetNativeWindow(c, w, 0); }},
      {"GetSnapshot", [](int32_t c, void*) { return Codec()->GetSnapshot(c, nullptr); }},
      {"SetDisplayMode", [](int32_t c, void*) { return Codec()->SetDisplayMode(c, 2); }},
      {"SetDevOrientation", [](int32_t c, void*) { return Codec()->SetDevOrientation(c, 1, 1); }},
      {"SetScaleRate", [](int32_t c, void*) { return Codec()->SetScaleRate(c); }},
      {"MirrorRenderStream", [](int32_t c, void*) { return Codec()->MirrorRenderStream(c, 1, 0); }},
      {"SetDisplayOrientation",
       [](int32_t c, void*) { return Codec()->SetDisplayOrientation(c, 90); }},
      {"SetEnableSuperResolution",
       [](int32_t c, void*) { return Codec()->SetEnableSuperResolution(c, 1, 0); }},
  };
  for (const Case& c : missing) {
    oxe_engine::OxeLastError();
    EXPECT_EQ(c.call(gone, &window), -1) << c.name;
    EXPECT_EQ(oxe_engine::OxeLastError(), kNoChannel) << c.name;
  }
  EXPECT_EQ(Codec()->SetNativeWindow(4097, &window, 0), 0) << "a capture's id: nothing to do";
  EXPECT_EQ(Codec()->GetSnapshot(4097, nullptr), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
}

// A merging decoder leaves the merged picture: through the codec interface
// while it lives (its place turns blank and stays so while it decodes on),
// and when it is deleted, while another stream keeps the merged picture.
TEST_F(DecoderDisplay, MergingDecoderLeavesTheMergedPicture) {
  struct PictureWindowsOn {
    PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(true); }
    ~PictureWindowsOn() { oxe_engine_testing::UsePictureWindows(false); }
  } windows_on;
  const std::vector<OXE_V_DEC_INPUT_FRAME> frames = Encode(3);
  ASSERT_EQ(frames.size(), 3u);
  PictureWindow window;
  window.keep = PictureWindow::Keep::kNone;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  OXE_V_RENDER_MERGE_PARAMS geometry = {1280, 720, 1920, 1080};
  ASSERT_EQ(OXE_V_Render_SetWindowResolution_Ex(render, &geometry), 0);
  OXE_V_HANDLE decoders[2] = {StartedDecoder(1), StartedDecoder(1)};
  OXE_V_RENDER_ADDSTREAM_EX_PARAMS merge = {1};
  ASSERT_EQ(OXE_V_Render_AddStream_Ex(render, decoders[0], &merge), 0);
  // Window quarters top right and bottom left; in the 1920x1080 merged
  // picture each 640x360 quarter is 960x540, the 320x192 picture fitted
  // into it at full height (900 wide, centred).
  const OXE_V_DEC_FRAME_EXT_INFO places[] = {{640, 0, 640, 360}, {0, 360, 640, 360}};
  const size_t probes[] = {300 * 1920 + 1400, 800 * 1920 + 480};
  auto feed = [&](int d, const OXE_V_DEC_INPUT_FRAME& frame) {
    OXE_V_DEC_INPUT_FRAME in = frame;
    OXE_V_DEC_FRAME_EXT_INFO place = places[d];
    return OXE_V_Decoder_InputData_Ex(decoders[d], &in, &place);
  };
  for (int d = 0; d < 2; ++d) {
    ASSERT_EQ(feed(d, frames[0]), 0) << d;
    ASSERT_EQ(feed(d, frames[1]), 0) << d;
  }
  // Each decoder's delivery thread draws its picture into the merged one.
  oxe_engine::VideoFrame merged;
  auto luma = [&](size_t at) {
    EXPECT_EQ(oxe_engine::ViEFrameMergeBase::CopySpliceFrame(&merged), 0);
    return merged.Length() > at ? merged.Buffer()[at] : uint8_t{0};
  };
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    return luma(probes[0]) != oxe_engine::kMergeBlankLuma &&
           luma(probes[1]) != oxe_engine::kMergeBlankLuma;
  })) << "both streams placed";

  ASSERT_EQ(Codec()->RemoveStreamEx(ChannelIdOf(decoders[0])), 0);
  EXPECT_EQ(luma(probes[0]), oxe_engine::kMergeBlankLuma) << "removed at once";
  EXPECT_NE(luma(probes[1]), oxe_engine::kMergeBlankLuma) << "the other stream stays";
  // The removal holds the channel's deliver lock: no picture of it is
  // drawn afterwards, whenever its delivery thread runs (the channel's own
  // test drives that thread step by step).
  ASSERT_EQ(feed(0, frames[2]), 0);
  EXPECT_EQ(luma(probes[0]), oxe_engine::kMergeBlankLuma) << "a removed stream does not come back";

  ASSERT_EQ(OXE_V_Decoder_Delete(decoders[0]), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(decoders[1]), 0);
  EXPECT_EQ(ErrorLog().find("DeleteDecChannel(ChannelId["), std::string::npos)
      << "the merged decoders left without a failure";
  EXPECT_EQ(OXE_V_Render_Delete(render), 0);
}

}  // namespace
}  // namespace oxe_decoder_display_test
