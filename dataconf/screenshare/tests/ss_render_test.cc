// The screen render: the BMP image it builds for the screen display, the
// cursor drawn scaled from the announced screen size, pictures saved as BMP
// files (read back by ImageMagick), and the engine render instance over a
// fake engine: render modes with their downgrade, display of a region.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dataconf/docformat/testing/mge_test_util.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/testing/ss_cast_picture.h"
#include "dataconf/screenshare/testing/ss_guarded_picture.h"
#include "dataconf/screenshare/testing/ss_render_fakes.h"
#include "support/testing/temp_dir.h"

namespace ss_render_test {

using ss_testing::ComparePictures;
using ss_testing::FakeEngineRender;
using ss_testing::GuardedPlanarPicture;
using ss_testing::OddWidthPlanarCase;
using ss_testing::PictureDifference;
using ss_testing::RecordingDisplay;

// Frames are fed to CSsRenderInternalQel as SsFrameSlot records, and the output is read back at
// the far end. RenderTest attaches a window, and the finished BMP images arrive at a
// RecordingDisplay or, for saved pictures, in a file. RenderInstanceTest stores a window without
// marking it attached and creates an engine instance, whose modes, messages and displayed frames a
// FakeEngineRender records. Window, event and message sinks are globals, so the fixture clears the
// recorded events and messages before each test.
struct Picture {
  // Fills the buffer with one 32-bit pixel value and describes it as tightly packed rows, so a 64
  // by 32 picture has a line size of 256 and 8192 bytes.
  Picture(uint32_t w, uint32_t h, uint32_t fill = 0x00404040) : bytes(static_cast<size_t>(w) * h * 4) {
    for (size_t i = 0; i < bytes.size() / 4; ++i) memcpy(&bytes[i * 4], &fill, 4);
    slot = {};
    slot.pBuffer = bytes.data();
    slot.dwSize = static_cast<uint32_t>(bytes.size());
    slot.dwWidth = w;
    slot.dwHeight = h;
    slot.dwLineSize = w * 4;
    slot.dwBitCount = 32;
  }
  std::vector<uint8_t> bytes;
  // Points into bytes without owning them, so the Picture must outlive each use of the slot and
  // bytes must not be resized.
  SsFrameSlot slot;
};

// Copies instead of casting, because the BMP header fields read here (offsets 2, 10, 18, 22) are
// not aligned to four bytes. The caller makes sure that at + 4 lies within the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}

// Only its address matters, as a window handle that is not null.
int g_owner_wnd = 0;

class RenderTest : public ::testing::Test {
 protected:
  // Declared before render_, so the display is there first and is destroyed last.
  RecordingDisplay display_;
  CSsRenderInternalQel render_{77};
};

TEST_F(RenderTest, PicturesBeforeAttachAreDroppedAsFailures) {
  Picture p(64, 32);
  // A picture without a window is not an error to the caller: the result is 0 and only the fail
  // count shows the drop. A null slot, in contrast, returns an error code.
  EXPECT_EQ(render_.RendeFrame(&p.slot, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(render_.dwRenderFailCount.load(), 1u);
  EXPECT_EQ(render_.dwRenderCount.load(), 0u);
  EXPECT_EQ(display_.ImageCount(), 0u);
  EXPECT_EQ(render_.RendeFrame(nullptr, 0, nullptr, 0, nullptr), SS_ERR_NULL_ARG);
  EXPECT_EQ(render_.AttachWnd(nullptr, 0), SS_ERR_NULL_ARG);
}

TEST_F(RenderTest, ImageIsBuiltOncePerSizeWithATopDownHeader) {
  ASSERT_EQ(render_.AttachWnd(&g_owner_wnd, 0), 0u);
  EXPECT_EQ(display_.attached, &g_owner_wnd);
  Picture p(1280, 720, 0x00112233);
  ASSERT_EQ(render_.RendeFrame(&p.slot, 0, nullptr, 0, nullptr), 0u);
  ASSERT_EQ(display_.ImageCount(), 1u);
  const std::vector<uint8_t> image = display_.Images()[0];
  // 1280 * 720 * 4 is 3686400 bytes of pixels, plus 54 bytes of header.
  ASSERT_EQ(image.size(), 3686454u);
  EXPECT_EQ(image[0], 'B');
  EXPECT_EQ(image[1], 'M');
  EXPECT_EQ(U32(image, 2), 3686454u);
  EXPECT_EQ(U32(image, 10), 54u);
  EXPECT_EQ(static_cast<int32_t>(U32(image, 18)), 1280);
  // A negative height marks the rows as stored from the top down, so the pixel at offset 54 is the
  // top left one and rows need no flipping.
  EXPECT_EQ(static_cast<int32_t>(U32(image, 22)), -720);
  EXPECT_EQ(U32(image, 54), 0x00112233u);
  EXPECT_EQ(display_.Sizes(), (std::vector<std::pair<int, int>>{{1280, 720}}));
  // Kept to compare addresses: a second picture of the same size must reuse this buffer and must
  // not announce its size to the display again.
  const uint8_t* first = render_.GetUpdateBuffer();

  render_.RendeFrame(&p.slot, 0, nullptr, 0, nullptr);
  EXPECT_EQ(render_.GetUpdateBuffer(), first) << "the same size rebuilds nothing";
  EXPECT_EQ(display_.Sizes().size(), 1u);
  Picture big(1920, 1080);
  render_.RendeFrame(&big.slot, 0, nullptr, 0, nullptr);
  EXPECT_EQ(render_.GetUpdateBufferSize(), 54u + 1920u * 1080u * 4u);
  EXPECT_EQ(display_.Sizes().back(), std::make_pair(1920, 1080));
  EXPECT_EQ(render_.dwRenderCount.load(), 3u);
  EXPECT_EQ(render_.m_dwViewStreamWidth.load(), 1920u);
}

TEST_F(RenderTest, PictureShorterThanItsGeometryIsRefused) {
  ASSERT_EQ(render_.AttachWnd(&g_owner_wnd, 0), 0u);
  Picture p(64, 32);
  // The geometry needs 64 * 32 * 4 = 8192 bytes and the slot now claims 8188. The refusal must
  // come before any pixel is read, and it also counts as a failed render.
  p.slot.dwSize -= 4;
  EXPECT_EQ(render_.RendeFrame(&p.slot, 0, nullptr, 0, nullptr), SS_ERR_NULL_ARG);
  EXPECT_EQ(display_.ImageCount(), 0u);
  EXPECT_EQ(render_.dwRenderFailCount.load(), 1u);
}

TEST_F(RenderTest, CursorIsScaledFromTheAnnouncedSizeAndThePictureKept) {
  ASSERT_EQ(render_.AttachWnd(&g_owner_wnd, 0), 0u);
  // The announced screen is twice the picture in both directions, so cursor positions are halved:
  // (1000, 500) lands on (500, 250). An x of -40 would land on -20 and is held at column 0.
  render_.SetAnnouncedSize(2560, 1440);
  CSsCursorPlayer player;
  const uint32_t colour = 0x00ABCDEF;
  uint8_t mask[2] = {0, 0};
  player.InputBitmap(1, 1, 0, 0, mask, 2, 2, reinterpret_cast<const uint8_t*>(&colour), 4);
  Picture p(1280, 720);
  const std::vector<uint8_t> original = p.bytes;
  struct Case {
    int16_t x, y;
    uint32_t drawnX, drawnY;
  } cases[] = {{1000, 500, 500, 250}, {-40, 500, 0, 250}};
  for (const Case& c : cases) {
    // x sits in the low 16 bits and y in the high 16. Going through uint16_t keeps the sign bits
    // of a negative x out of y: -40 becomes 0xFFD8.
    const uint32_t pos = static_cast<uint16_t>(c.x) | (static_cast<uint32_t>(static_cast<uint16_t>(c.y)) << 16);
    ASSERT_EQ(render_.RendeFrame(&p.slot, pos, player.GetBitmap(), 0, nullptr), 0u);
    const std::vector<uint8_t> image = display_.LastImage();
    // The cursor colour has a zero top byte but is drawn opaque, hence 0xFF in front. For the
    // first case the offset is 54 + (250 * 1280 + 500) * 4 = 1282054.
    EXPECT_EQ(U32(image, 54 + (c.drawnY * 1280 + c.drawnX) * 4), 0xFFABCDEFu) << c.x << "," << c.y;
    // The same picture serves both cases, so a cursor left in it would also show up in the next
    // image.
    EXPECT_EQ(p.bytes, original) << "the decoded picture stays as it was";
  }
}

// A decoded picture (planar 4:2:0 with the decoder's line size, its slot
// larger than the planes) is saved as the 32-bit picture it shows: grey
// luma 200 with neutral chroma comes out as grey pixels, not as plane bytes.
TEST_F(RenderTest, DecodedPlanarPictureIsSavedAsItsColours) {
  // The line size is wider than the picture, so 16 bytes at the end of each luma row are padding
  // that must not turn into pixels.
  const uint32_t w = 64, h = 32, ls = 80;
  std::vector<uint8_t> planes(static_cast<size_t>(w) * h * 4, 0x11);
  memset(planes.data(), 200, static_cast<size_t>(ls) * h);
  // Sets both chroma planes in one go: each has 16 rows of 40 bytes, 1280 bytes together. With
  // 2560 bytes of luma the planes end at 3840, and the rest of the 8192 byte slot keeps the 0x11
  // filler.
  memset(planes.data() + ls * h, 128, static_cast<size_t>(ls / 2) * (h / 2) * 2);
  SsFrameSlot slot{};
  slot.pBuffer = planes.data();
  slot.dwSize = static_cast<uint32_t>(planes.size());
  slot.dwWidth = w;
  slot.dwHeight = h;
  slot.dwLineSize = ls;
  slot.dwBitCount = 12;
  slot.dwFormat = SS_FRAME_FORMAT_I420;
  const std::string path = rtc_testing::ProcessTempDir() + "ss_render_save_i420.bmp";
  ASSERT_EQ(render_.OnSaveAsPic(path.c_str(), &slot), 0u);
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Larger than the expected 8246 bytes, so a file with extra data would fail the size check
  // instead of being cut to fit.
  std::vector<uint8_t> file(20000);
  file.resize(fread(file.data(), 1, file.size(), f));
  fclose(f);
  ASSERT_EQ(file.size(), 54u + w * h * 4);
  EXPECT_EQ(file[28], 32) << "bits per pixel";
  for (size_t at = 54; at < file.size(); at += 4) {
    ASSERT_NEAR(file[at], file[at + 2], 1) << "grey at byte " << at;
    // Limited-range luma expands as (200 - 16) * 255 / 219, about 214; the tolerance covers
    // integer rounding in the converter.
    ASSERT_NEAR(file[at + 1], 213, 3) << "the luma's grey at byte " << at;
  }
  // 80 * 32 = 2560 bytes hold the luma alone, while the chroma planes need 1280 more.
  slot.dwSize = ls * h;  // shorter than its planes
  EXPECT_EQ(render_.OnSaveAsPic(path.c_str(), &slot), SS_ERR_NULL_ARG);
}

TEST_F(RenderTest, SavedPictureIsABmpFileImageMagickReads) {
  Picture p(100, 50, 0x80FF0000);
  const std::string path = rtc_testing::ProcessTempDir() + "ss_render_save.bmp";
  ASSERT_EQ(render_.OnSaveAsPic(path.c_str(), &p.slot), 0u);
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> file(30000);
  file.resize(fread(file.data(), 1, file.size(), f));
  fclose(f);
  ASSERT_EQ(file.size(), 54u + 20000u);
  EXPECT_EQ(file[28], 32) << "bits per pixel";
  EXPECT_EQ(render_.OnSaveAsPic(nullptr, &p.slot), SS_ERR_NULL_ARG);
  // A path that cannot be opened has its own result, distinct from the one for a null argument.
  EXPECT_EQ(render_.OnSaveAsPic("/nonexistent-dir/x.bmp", &p.slot), SS_ERR_MISSING);
  const std::string identify = "/usr/bin/identify";
  // Skipping this late keeps the byte checks above running on machines without the tool.
  if (!mge_testing::HaveTool(identify)) GTEST_SKIP() << "ImageMagick not installed";
  int status = 0;
  const std::string seen = mge_testing::Run(identify + " -format '%w %h %[bit-depth] %[channels]' " + path, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen.substr(0, 6), "100 50") << seen;
  EXPECT_NE(seen.find("a"), std::string::npos) << "four channels with alpha: " << seen;
}

TEST_F(RenderTest, CostAverageCoversTheLast32Calls) {
  uint32_t avg = 12345;
  // With no calls recorded the output is left as it was, so callers must set it beforehand.
  render_.GetRenderCostAverage(&avg);
  EXPECT_EQ(avg, 12345u) << "nothing written before the first call";
  for (uint32_t ms = 1; ms <= 40; ++ms) render_.RecordRenderCost(ms);
  render_.GetRenderCostAverage(&avg);
  // The sum of 1 to 40 is 820 and the first eight calls, which have dropped out of the window, add
  // up to 36. That leaves 784 / 32 = 24 in integer division. The call count itself keeps growing
  // past 32.
  EXPECT_EQ(avg, (820u - 36u) / 32u) << "calls 9 to 40";
  EXPECT_EQ(render_.renderCostCount, 40u);
}

// ---- the engine render instance --------------------------------------------

std::vector<std::string> g_track;
// Keeps only event-track lines and copies the text at once, so nothing depends on the data pointer
// after the call.
uint32_t TrackSink(uint32_t category, uint64_t, uint64_t, uint64_t, void* data, uint64_t) {
  if (category == SS_CB_EVENT_TRACK && data != nullptr) g_track.emplace_back(static_cast<const char*>(data));
  return 0;
}
std::vector<std::pair<uint32_t, uint32_t>> g_msgs;
// A missing payload and an error of 0 are both recorded as 0.
void MsgSink(void*, uint32_t msg, void* data) {
  uint32_t error = 0;
  if (data != nullptr) memcpy(&error, data, 4);
  g_msgs.emplace_back(msg, error);
}

class RenderInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_track.clear();
    g_msgs.clear();
  }
  // A render whose view is stored while it is not marked attached.
  uint32_t Create(CSsRenderInternalQel& r, uint32_t clientInfo) {
    r.Init(nullptr, clientInfo, &track_, 77);
    r.SetCallback(nullptr, &MsgSink);
    // The view must be stored before the instance is created; a render on which nothing was set
    // gets SS_ERR_NULL_ARG.
    r.SetWndForTesting(&g_owner_wnd);
    return r.CreateRenderInstance();
  }
  SsComponentCallback sink_ = &TrackSink;
  // Holds the address of sink_, which therefore has to be declared before it.
  CSsEventTrack track_{1, &sink_};
  FakeEngineRender engine_;
  RecordingDisplay display_;
};

TEST_F(RenderInstanceTest, ModeFollowsTheDeviceAndTheDowngrade) {
  struct Case {
    const char* name;
    // Carries the device number in the high 16 bits and the client number in the low 16: (7 << 16)
    // | 1 is device 7, client 1. A plain 4 is client 4 with device 0.
    uint32_t clientInfo;
    bool downgraded;
    uint32_t mode;
  } cases[] = {{"device 7, client 1", (7u << 16) | 1, false, 10},
               {"device 1, client 1", (1u << 16) | 1, false, 13},
               {"device 1 after a downgrade", (1u << 16) | 1, true, 11},
               {"client 4", 4, false, 20},
               {"client 6", 6, false, 30},
               {"client 9", 9, false, 0}};
  for (const Case& c : cases) {
    CSsRenderInternalQel r(77);
    // Has to come before Create, because the mode is chosen when the instance is created. For
    // device 1, client 1 it turns 13 into 11.
    if (c.downgraded) r.OnRenderDowngrade();
    ASSERT_EQ(Create(r, c.clientInfo), 0u) << c.name;
    EXPECT_EQ(engine_.create_modes.back(), c.mode) << c.name;
    EXPECT_EQ(r.m_dwFinalUseRenderMode, c.mode) << c.name;
    EXPECT_EQ(engine_.params.eKeepLastFrame, 1u);
    EXPECT_EQ(engine_.params.bDataChannel, 1u);
    r.Uninit(0);
    EXPECT_EQ(r.GetRenderInstance(), nullptr);
  }
  // One delete for each of the six cases, since each ends with its own Uninit.
  EXPECT_EQ(engine_.decoder_deletes, 6) << "the stream source goes with Uninit";
}

TEST_F(RenderInstanceTest, RefusedDowngradedModeFallsBackTo13AndIsTracked) {
  CSsRenderInternalQel r(77);
  r.OnRenderDowngrade();
  engine_.refused_modes = {11};
  ASSERT_EQ(Create(r, (1u << 16) | 1), 0u);
  // The downgraded mode is tried first and 13 only after its refusal; the mode in use is then the
  // one the engine accepted.
  EXPECT_EQ(engine_.create_modes, (std::vector<uint32_t>{11, 13}));
  EXPECT_EQ(r.m_dwFinalUseRenderMode, 13u);
  bool tracked = false;
  for (const std::string& line : g_track) tracked |= line.find("\"Send\",\"1230\"") != std::string::npos;
  EXPECT_TRUE(tracked);

  CSsRenderInternalQel refused(77);
  // This render was not downgraded, so 13 is its first choice and nothing is left to fall back to:
  // creation fails.
  engine_.refused_modes = {13};
  EXPECT_EQ(Create(refused, (1u << 16) | 1), SS_ERR_MISSING);
  CSsRenderInternalQel noView(77);
  EXPECT_EQ(noView.CreateRenderInstance(), SS_ERR_NULL_ARG);
}

TEST_F(RenderInstanceTest, RegionIsCopiedRowByRowAndBadRegionsShowTheWholePicture) {
  CSsRenderInternalQel r(77);
  ASSERT_EQ(Create(r, 4), 0u);
  Picture p(1280, 720);
  for (uint32_t y = 0; y < 720; ++y) {
    for (uint32_t x = 0; x < 1280; ++x) {
      // Each pixel stores its own row in the high half and its column in the low half, so a copied
      // value tells where it came from.
      const uint32_t v = (y << 16) | x;
      memcpy(&p.bytes[(y * 1280 + x) * 4], &v, 4);
    }
  }
  // Covers columns 100 to 299 and rows 50 to 149, as right and bottom are exclusive: 200 * 100 * 4
  // = 80000 bytes.
  SsRegionRenderInfo region = {1, 100, 50, 300, 150};
  ASSERT_EQ(r.InputToRenderInstance(&p.slot, &region), 0u);
  OXE_V_IMAGE_FRAME shown = engine_.displayed.back();
  EXPECT_EQ(shown.uiDataLen, 80000u);
  EXPECT_EQ(shown.eFormat, OXE_V_IMAGE_ARGB);
  ASSERT_EQ(shown.pcData, r.GetRegionBuffer());
  // Checks the corners of the copy. Its rows are packed to 800 bytes, so the last pixel starts at
  // 796, and row 99 comes from picture row 149. Keeping the picture's own pitch of 5120 would fail
  // here.
  for (uint32_t row : {0u, 99u}) {
    uint32_t first, last;
    memcpy(&first, shown.pcData + row * 800, 4);
    memcpy(&last, shown.pcData + row * 800 + 796, 4);
    EXPECT_EQ(first, ((50 + row) << 16) | 100u) << "row " << row;
    EXPECT_EQ(last, ((50 + row) << 16) | 299u) << "row " << row;
  }
  // One region reaches a column past the picture (1281 of 1280), one has left and right swapped,
  // one has top and bottom swapped. Each call still succeeds, and the engine gets the picture's
  // own buffer, not a copy.
  const SsRegionRenderInfo bad[] = {{1, 100, 50, 1281, 150}, {1, 300, 50, 100, 150}, {1, 100, 150, 300, 50}};
  for (const SsRegionRenderInfo& b : bad) {
    ASSERT_EQ(r.InputToRenderInstance(&p.slot, &b), 0u);
    EXPECT_EQ(engine_.displayed.back().pcData, p.bytes.data()) << "right " << b.right << " left " << b.left;
    EXPECT_EQ(engine_.displayed.back().uiDataLen, p.slot.dwSize);
  }
  // The good region and the three bad ones count alike, both as engine input and as timed calls.
  EXPECT_EQ(r.dwEngineInputCount.load(), 4u);
  EXPECT_EQ(r.renderCostCount, 4u);
}

TEST_F(RenderInstanceTest, EngineMessagesReachTheRoleAndDisplayModesFollowTheSettings) {
  CSsRenderInternalQel r(77);
  ASSERT_EQ(Create(r, (1u << 16) | 1), 0u);
  ASSERT_EQ(engine_.registered.size(), 2u);
  EXPECT_EQ(engine_.registered[0].msg, OXE_V_MSG_RENDER_FAIL);
  EXPECT_EQ(engine_.registered[1].msg, OXE_V_MSG_RENDER_DOWNGRADE);
  const uint64_t record = engine_.registered[0].record;
  OXE_V_MSG_CALLBACK fn = engine_.registered[0].fn;
  uint32_t error = 42;
  // Of these five calls two reach the role. A failure carries its error code along, while a
  // downgrade arrives with 0 although 42 was passed in. A failure without payload, an unknown
  // message and a zero record are dropped.
  fn(record, OXE_V_MSG_RENDER_FAIL, &error);
  fn(record, OXE_V_MSG_RENDER_DOWNGRADE, &error);
  fn(record, OXE_V_MSG_RENDER_FAIL, nullptr);
  fn(record, 777, &error);
  fn(0, OXE_V_MSG_RENDER_FAIL, &error);
  EXPECT_EQ(g_msgs, (std::vector<std::pair<uint32_t, uint32_t>>{{SS_RENDER_MSG_FAIL, 42}, {SS_RENDER_MSG_DOWNGRADE, 0}}));
  EXPECT_EQ(r.UpdateDisplayMode(1), 0u);
  EXPECT_EQ(engine_.params.eDisplayMode, 0u) << "stretch";
  // Show mode 1 with offsets 10 and 20: the display mode moves from stretch to 3, and the offsets
  // are handed to the engine as the region position.
  SsPaintProp prop = {1, 10, 20, 77};
  r.SetPaintProp(&prop);
  EXPECT_EQ(engine_.params.eDisplayMode, 3u) << "show mode 1 follows the offsets";
  EXPECT_EQ(engine_.region_x, 10u);
  EXPECT_EQ(engine_.region_y, 20u);
  engine_.region_scale = 0.5f;
  Picture p(64, 32);
  // Create stored the view without marking it attached, and RendeFrame would drop the picture in
  // that state.
  r.SetAttachedForTesting(1);
  ASSERT_EQ(r.RendeFrame(&p.slot, 0, nullptr, 0, nullptr), 0u);
  EXPECT_FLOAT_EQ(r.GetScale(), 0.5f) << "the engine's scale";
}

}  // namespace ss_render_test

namespace ss_render_test {

TEST_F(RenderTest, PlanarPicturesAreConvertedAndTheCursorDrawnOnTheImage) {
  ASSERT_EQ(render_.AttachWnd(&g_owner_wnd, 0), 0u);
  const uint32_t w = 64, h = 32;
  // Grey 4:2:0 (Y 128, neutral chroma), as the engine writes the slots.
  std::vector<uint8_t> i420(w * h * 3 / 2, 128);
  SsFrameSlot slot{};
  // The slot describes 64 * 32 * 3 / 2 = 3072 bytes: one luma plane and two chroma planes of a
  // quarter its size.
  slot.pBuffer = i420.data();
  slot.dwSize = static_cast<uint32_t>(i420.size());
  slot.dwWidth = w;
  slot.dwHeight = h;
  slot.dwLineSize = w;
  slot.dwFormat = SS_FRAME_FORMAT_I420;
  CSsCursorPlayer player;
  const uint32_t colour = 0x00123456;
  uint8_t mask[2] = {0, 0};
  player.InputBitmap(1, 1, 0, 0, mask, 2, 2, reinterpret_cast<const uint8_t*>(&colour), 4);
  const std::vector<uint8_t> original = i420;
  // No screen size was announced, so the position is used unscaled: column 10, row 5.
  ASSERT_EQ(render_.RendeFrame(&slot, 10 | (5u << 16), player.GetBitmap(), 0, nullptr), 0u);
  const std::vector<uint8_t> image = display_.LastImage();
  ASSERT_EQ(image.size(), 54u + w * h * 4);
  const uint32_t grey = U32(image, 54);
  EXPECT_EQ(grey >> 24, 0xFFu) << "opaque";
  // Luma 128 expands to (128 - 16) * 255 / 219, about 130.
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 130, 3) << "limited-range grey";
  EXPECT_EQ(U32(image, 54 + (5 * w + 10) * 4), 0xFF123456u) << "the cursor on the converted image";
  EXPECT_EQ(i420, original) << "the planar picture is not written";
  // The cursor went onto the converted image and not into the source, so there are no covered
  // pixels to put back.
  EXPECT_TRUE(player.GetBitmap()->GetRestoreList().empty());
  slot.dwSize -= 1;
  EXPECT_EQ(render_.RendeFrame(&slot, 0, nullptr, 0, nullptr), SS_ERR_NULL_ARG) << "short planar picture";
}

// A planar picture of odd width is drawn, and saved as a picture, only
// when its chroma rows fit the pitch (the cases of kOddWidthPlanarCases):
// both convert it alike. Each buffer holds exactly the planes at its pitch
// and ends at an unreadable page, so a refused picture that were read
// anyway would fault in the converter.
TEST_F(RenderTest, APlanarPictureOfOddWidthIsDrawnAndSavedOnlyWhenItsChromaRowsFitThePitch) {
  // The converter's integer arithmetic against the equations, per channel.
  constexpr int kConversionTolerance = 4;
  const std::string path = rtc_testing::ProcessTempDir() + "ss_render_save_odd_width.bmp";
  // Input shorter than the header gives an empty vector, so the size check below fails instead of
  // the iterators running past the end.
  auto pixelsOf = [](const std::vector<uint8_t>& bmp) {
    return bmp.size() < SS_BMP_HEADER_BYTES ? std::vector<uint8_t>()
                                            : std::vector<uint8_t>(bmp.begin() + SS_BMP_HEADER_BYTES, bmp.end());
  };
  for (const OddWidthPlanarCase& c : ss_testing::kOddWidthPlanarCases) {
    GuardedPlanarPicture picture(c);
    ASSERT_TRUE(picture.ok()) << c.name;
    // A new render for each case, so no image buffer sized for an earlier case is reused.
    CSsRenderInternalQel render(77);
    ASSERT_EQ(render.AttachWnd(&g_owner_wnd, 0), 0u) << c.name;
    // The display is shared by all cases, so a refused picture is recognised by a count that does
    // not move.
    const size_t shownBefore = display_.ImageCount();
    const uint32_t result = c.drawn ? SS_OK : SS_ERR_NULL_ARG;
    EXPECT_EQ(render.RendeFrame(&picture.slot, 0, nullptr, 0, nullptr), result) << c.name << ": drawing";
    // Without this, the file saved by an earlier case would still be there and a refused save
    // would look as if it had written one.
    remove(path.c_str());
    EXPECT_EQ(render.OnSaveAsPic(path.c_str(), &picture.slot), result) << c.name << ": saving";
    FILE* file = fopen(path.c_str(), "rb");
    if (!c.drawn) {
      EXPECT_EQ(display_.ImageCount(), shownBefore) << c.name << ": nothing drawn";
      EXPECT_EQ(file, nullptr) << c.name << ": nothing saved";
      if (file != nullptr) fclose(file);
      continue;
    }
    ASSERT_NE(file, nullptr) << c.name;
    // One byte more than expected, so a file that is too long shows up as a size mismatch.
    std::vector<uint8_t> saved(SS_BMP_HEADER_BYTES + picture.Expected().size() + 1);
    saved.resize(fread(saved.data(), 1, saved.size(), file));
    fclose(file);
    const std::vector<uint8_t> expected = picture.Expected();
    struct Output {
      const char* name;
      std::vector<uint8_t> pixels;
    } const outputs[] = {{"drawn", pixelsOf(display_.LastImage())}, {"saved", pixelsOf(saved)}};
    for (const Output& out : outputs) {
      ASSERT_EQ(out.pixels.size(), expected.size()) << c.name << ": " << out.name;
      const PictureDifference d = ComparePictures(out.pixels, expected, c.width, kConversionTolerance);
      EXPECT_EQ(d.beyond, 0u) << c.name << ": " << out.name << " off by up to " << d.maxError;
    }
  }
}

}  // namespace ss_render_test
