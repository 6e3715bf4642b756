// The sharer's cast picture size and, on a meeting-room device, its local
// cast-screen view, over a stand-in capture and encoder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_cast_render.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/testing/ss_cast_picture.h"
#include "dataconf/screenshare/testing/ss_guarded_picture.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"

namespace ss_sharer_cast_test {

using ss_testing::ComparePictures;
using ss_testing::ExpectedBgra;
using ss_testing::FakeCapture;
using ss_testing::FakeEncoder;
using ss_testing::GuardedPlanarPicture;
using ss_testing::OddWidthPlanarCase;
using ss_testing::PictureDifference;
using ss_testing::RecordingNetwork;
using ss_testing::SinkRecorder;
using ss_testing::TestSharer;

constexpr uint64_t kUser = 91;
constexpr uint32_t kNode = 0x00460013;
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kMeetingRoom = SS_DEVICE_TYPE_MEETING_ROOM << 16;
// libyuv's fixed-point conversion against the equations: a channel may be
// this far off. A swapped plane or a wrong pitch is off by far more.
constexpr int kConversionTolerance = 4;
// A cursor pixel differs from the page by more than this.
constexpr int kCursorDiffers = 60;

void SetDataRendering(uint32_t on) {
  ASSERT_EQ(CSsSetting::GetInstance()->SetProp(AS_PROP_DATA_RENDERING, &on, sizeof(on)), SS_OK);
}

// The screen data of `sharer` into `pixels`: the query's answer.
uint32_t ScreenData(CSsRoleSharer& sharer, std::vector<uint8_t>* pixels, SsScreenDataRecord* record) {
  pixels->assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  *record = SsScreenDataRecord{};
  record->buffer = reinterpret_cast<uintptr_t>(pixels->data());
  record->capacity = pixels->size();
  record->userNo = kUser;
  return sharer.GetScreenData(record);
}

class SharerCastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SinkRecorder::Get().Clear();
    CapMgr_DestroyMonitor();
    CapMgr_GenerateMonitor(640, 360, 32);
    ss_testing::UseScreenCodecSettings();
    ASSERT_EQ(ss_testing::NegotiateScreenCodecs(), SS_OK);
    ASSERT_EQ(state_.AddUser(kUser), SS_OK);
    sharer_.SetUserNo(kUser);
    ASSERT_EQ(sharer_.Init(&SinkRecorder::Callback, kNode, &network_, &state_, kUser), SS_OK);
    // Every picture the stand-in captures is the same test picture.
    sharer_.makeCapture = [this] {
      FakeCapture* capture = new FakeCapture(kWidth, kHeight);
      capture->paint = [this](uint8_t* buffer, uint32_t) { memcpy(buffer, picture_.data(), picture_.size()); };
      return capture;
    };
  }
  void TearDown() override {
    sharer_.Stop(0);
    SetDataRendering(0);
    CapMgr_DestroyMonitor();
    SsDecodersInfo none{};
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&none);
  }
  // A prepared and started share.
  void StartSharing() {
    AuxStreamInfo info{};
    ASSERT_EQ(sharer_.PrepareAuxShare(&info), SS_OK);
    ASSERT_EQ(sharer_.StartAuxShare(), SS_OK);
  }
  // Waits until the cast view's picture holds the test picture with at
  // most `cursorPixels` other pixels; the last picture and its comparison
  // land in `shown` and `difference`.
  bool AwaitShown(std::vector<uint8_t>* shown, PictureDifference* difference,
                  uint32_t cursorPixels = 0) {
    return rtc_testing::WaitUntil([&] {
      SsScreenDataRecord record;
      if (ScreenData(sharer_, shown, &record) != SS_OK) return false;
      *difference = ComparePictures(*shown, expected_, kWidth, kConversionTolerance);
      return difference->beyond <= cursorPixels;
    });
  }

  // Before the sharer: the share's threads log until TearDown stopped it.
  mc_testing::LogCapture log_;
  RecordingNetwork network_;
  CSsState state_;
  TestSharer sharer_;
  const std::vector<uint8_t> picture_ = ss_testing::CastTestPicture(kWidth, kHeight);
  const std::vector<uint8_t> expected_ = ExpectedBgra(picture_, kWidth, kHeight);
};

// ---- the cast size ----------------------------------------------------------

// Counts the positions it is handed that do not belong to one of the two
// sizes the writer alternates between.
class PairCheckingCursor : public CSsCursorSender {
 public:
  void SetDisplayOrigin(int32_t, int32_t) override {}
  uint32_t Start(uint32_t) override { return 0; }
  uint32_t OnPicture() override { return 0; }
  void SetScaleFactor(double, double) override {}
  uint32_t SendPosition(uint32_t, int16_t x, int16_t y) override {
    ++sent;
    const bool landscape = x == 1920 && y == 1080;
    const bool portrait = x == 1080 && y == 1920;
    if (!landscape && !portrait && torn.fetch_add(1) == 0) {
      firstX.store(x);
      firstY.store(y);
    }
    return 0;
  }
  std::atomic<uint32_t> sent{0};
  std::atomic<uint32_t> torn{0};
  std::atomic<int32_t> firstX{0};
  std::atomic<int32_t> firstY{0};
};

// The application turns its device while it reports its pointer: one
// thread sets the cast size to landscape and portrait in turn, the other
// reports the pointer at the far corner of its picture, so each report
// scales to the cast size it saw. Every one must be one whole size, never
// the width of one and the height of the other.
TEST_F(SharerCastTest, PointerReportsNeverPairTheWidthOfOneCastSizeWithTheHeightOfAnother) {
  PairCheckingCursor cursor;
  sharer_.SetCursorSender(&cursor);
  sharer_.UpdateCastResolution(1920, 1080);
  constexpr uint32_t kReports = 20000;
  std::atomic<bool> done{false};
  std::thread rotator([&] {
    for (uint32_t turn = 0; !done.load(); ++turn) {
      if (turn % 2 == 0) {
        sharer_.UpdateCastResolution(1080, 1920);
      } else {
        sharer_.UpdateCastResolution(1920, 1080);
      }
    }
  });
  for (uint32_t i = 0; i < kReports && cursor.torn.load() == 0; ++i) sharer_.UpdateMouseInfo(500, 500, 500, 500, 0);
  done.store(true);
  rotator.join();
  sharer_.SetCursorSender(nullptr);
  EXPECT_EQ(cursor.torn.load(), 0u) << "a report scaled to " << cursor.firstX.load() << " x " << cursor.firstY.load()
                                    << " after " << cursor.sent.load() << " reports";
  EXPECT_GT(cursor.sent.load(), 0u);
}

// ---- the cast-screen view ------------------------------------------------------

// Only the meeting-room device prepares the view: its ring (the viewer's
// three slots, sized as the sharer's), its render and its cursor player.
TEST_F(SharerCastTest, OnlyAMeetingRoomDevicePreparesTheCastView) {
  struct Case {
    const char* name;
    uint32_t device;
    bool view;
  } const cases[] = {
      {"an ordinary device", 0, false}, {"device type 3", 3u << 16, false}, {"a meeting-room device", kMeetingRoom, true}};
  for (const Case& c : cases) {
    TestSharer sharer;
    sharer.SetUserNo(kUser);
    sharer.SetDeviceDescriptor(c.device);
    ASSERT_EQ(sharer.Init(&SinkRecorder::Callback, kNode, &network_, &state_, kUser), SS_OK) << c.name;
    log_.Clear();
    ASSERT_EQ(sharer.PrepareShare(1), SS_OK) << c.name;
    EXPECT_EQ(sharer.GetCastFrameData() != nullptr, c.view) << c.name;
    EXPECT_EQ(sharer.GetCastScreenRender() != nullptr, c.view) << c.name;
    EXPECT_EQ(sharer.GetCastCursorPlayer() != nullptr, c.view) << c.name;
    EXPECT_EQ(log_.Count("=== PrepareShare [Share] InitRenderFrameData success! ret:0"), c.view ? 1u : 0u) << c.name;
    EXPECT_EQ(log_.Count("=== PrepareShare [Share] InitCastScreenRender success! ret:0"), c.view ? 1u : 0u) << c.name;
    if (c.view) {
      CSsFrameData* ring = sharer.GetCastFrameData();
      EXPECT_FALSE(ring->IsSharerLayout()) << "the cast ring lets the ENCODE task write while the view draws";
      EXPECT_EQ(ring->GetCapacity(), kWidth * kHeight * 3 / 2) << "sized as the sharer's ring";
      uint32_t w = 0, h = 0, bits = 0;
      ring->GetFrameBufferInfo(&w, &h, &bits);
      EXPECT_EQ(w, kWidth);
      EXPECT_EQ(h, kHeight);
      EXPECT_EQ(sharer.GetCastScreenRender()->IsInternalRender(), 1u);
    }
    sharer.StopShare(0, 0);
  }
}

// A sharer made while the application has the view switched on starts
// with it on (the component makes its sharer once, at initialisation).
TEST_F(SharerCastTest, ANewSharerTakesTheViewSwitchFromTheSettings) {
  for (uint32_t on : {1u, 0u}) {
    SetDataRendering(on);
    TestSharer sharer;
    EXPECT_EQ(sharer.GetCSRendering(), on == 1) << "property 42 = " << on;
  }
}

// The view waits, drawing nothing, until the application switches it on;
// then the picture the share encodes is what the screen-data query gives,
// pixel for pixel as a viewer would show it.
TEST_F(SharerCastTest, TheCastViewShowsTheSharedPictureOnceSwitchedOn) {
  sharer_.SetDeviceDescriptor(kMeetingRoom);
  StartSharing();
  FakeEncoder* encoder = sharer_.encoder();
  ASSERT_NE(sharer_.GetCastScreenTask(), nullptr) << "the task of the view";
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return encoder->framesFed.load() >= 3; })) << "the share encodes";
  std::vector<uint8_t> shown;
  SsScreenDataRecord record;
  EXPECT_EQ(ScreenData(sharer_, &shown, &record), SS_ERR_NO_SCREEN_DATA) << "switched off: nothing drawn";
  EXPECT_EQ(sharer_.GetCastScreenRender()->dwRenderCount.load(), 0u);
  EXPECT_FALSE(sharer_.GetCastFrameData()->HasReadyFrame()) << "switched off: no picture copied";

  sharer_.SetCSRendering(true);
  PictureDifference difference;
  ASSERT_TRUE(AwaitShown(&shown, &difference))
      << difference.beyond << " pixels off by more than " << kConversionTolerance << " (at most " << difference.maxError
      << ") over (" << difference.left << ", " << difference.top << ")-(" << difference.right << ", "
      << difference.bottom << ")";
  ASSERT_EQ(ScreenData(sharer_, &shown, &record), SS_OK);
  EXPECT_EQ(record.width, kWidth);
  EXPECT_EQ(record.height, kHeight);
  EXPECT_EQ(record.capacity, uint64_t{kWidth} * kHeight * 4);

  // Switched off again: the loop waits again and a stop still ends it.
  sharer_.SetCSRendering(false);
  EXPECT_EQ(sharer_.StopTask(0, 0), SS_OK);
  EXPECT_FALSE(sharer_.GetCastScreenTask()->IsRunning());
}

// A stop must end a view that waits for the switch: the stop wakes it.
TEST_F(SharerCastTest, AStopEndsACastViewThatWaitsToBeSwitchedOn) {
  sharer_.SetDeviceDescriptor(kMeetingRoom);
  StartSharing();
  CSsTask* task = sharer_.GetCastScreenTask();
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return task->IsRunning(); }));
  std::packaged_task<uint32_t()> stop([&] { return sharer_.StopTask(0, 0); });
  std::future<uint32_t> stopped = stop.get_future();
  std::thread component(std::move(stop));
  const bool ended = stopped.wait_for(std::chrono::milliseconds(rtc_testing::kPatienceMs)) == std::future_status::ready;
  // A loop the stop did not wake would hold the stop for ever: switching
  // the view on releases it so the test ends either way.
  if (!ended) sharer_.SetCSRendering(true);
  component.join();
  EXPECT_TRUE(ended) << "the stop waited for a cast view that was never woken";
  EXPECT_EQ(stopped.get(), SS_OK);
  EXPECT_FALSE(task->IsRunning());
  EXPECT_EQ(sharer_.GetCastRenderTaskState(), 0u);
}

// The application's pointer is drawn in the view where it points, scaled
// from the size it reports in, as the shape it gives; hidden, it leaves the
// picture alone.
TEST_F(SharerCastTest, TheCastViewDrawsTheApplicationsPointer) {
  sharer_.SetDeviceDescriptor(kMeetingRoom);
  StartSharing();
  sharer_.SetCSRendering(true);
  sharer_.UpdateCastResolution(kWidth, kHeight);
  struct Case {
    const char* name;
    int32_t x, y, width, height;
    uint32_t shape;
    int32_t atX, atY;  // the hotspot in the picture; atX < 0: nothing drawn
  } const cases[] = {
      {"the arrow in the picture's pixels", 100, 50, kWidth, kHeight, SS_CURSOR_SHAPE_DEFAULT, 100, 50},
      {"the arrow reported at twice the size", 800, 400, kWidth * 2, kHeight * 2, SS_CURSOR_SHAPE_DEFAULT, 400, 200},
      {"the hidden cursor", 300, 100, kWidth, kHeight, SS_CURSOR_SHAPE_HIDDEN, -1, -1},
  };
  for (const Case& c : cases) {
    sharer_.UpdateMouseInfo(c.x, c.y, c.width, c.height, c.shape);
    std::vector<uint8_t> shown;
    PictureDifference d;
    const bool drawn = rtc_testing::WaitUntil([&] {
      SsScreenDataRecord record;
      if (ScreenData(sharer_, &shown, &record) != SS_OK) return false;
      d = ComparePictures(shown, expected_, kWidth, kCursorDiffers);
      if (c.atX < 0) return d.beyond == 0;
      // The arrow's outline lies 0 to 11 pixels right of the hotspot and
      // 0 to 20 below it.
      return d.beyond >= 40 && d.left >= c.atX && d.right <= c.atX + 11 && d.top >= c.atY && d.bottom <= c.atY + 20;
    });
    EXPECT_TRUE(drawn) << c.name << ": " << d.beyond << " pixels differ over (" << d.left << ", " << d.top << ")-("
                       << d.right << ", " << d.bottom << ")";
  }
}

// While the sharer annotates the view draws nothing and leaves the picture
// where it is; once the annotation ends it draws it.
TEST_F(SharerCastTest, TheCastViewLeavesThePictureWhileTheShareIsAnnotated) {
  sharer_.SetDeviceDescriptor(kMeetingRoom);
  ASSERT_EQ(sharer_.PrepareShare(1), SS_OK);
  ASSERT_EQ(state_.SetMajorState(kUser, SS_MAJOR_STATE_RUNNING), SS_OK);
  sharer_.SetCSRendering(true);
  SsFrameSlot picture = ss_testing::I420Slot(kWidth, kHeight, static_cast<uint32_t>(picture_.size()));
  std::vector<uint8_t> bytes = picture_;
  picture.pBuffer = bytes.data();
  sharer_.CastPicture(picture);
  CSsFrameData* ring = sharer_.GetCastFrameData();
  ASSERT_TRUE(ring->HasReadyFrame());
  ASSERT_EQ(state_.SetSubState(kUser, SS_SUB_STATE_ANNO), SS_OK);
  EXPECT_EQ(sharer_.CastScreenRenderFrame(), SS_ERR_INVALIDSTATE);
  EXPECT_TRUE(ring->HasReadyFrame()) << "the picture waits";
  EXPECT_EQ(sharer_.GetCastScreenRender()->dwRenderCount.load(), 0u);
  ASSERT_EQ(state_.SetSubState(kUser, SS_SUB_STATE_NONE), SS_OK);
  // The ring's wake-up, as at the next insertion.
  EXPECT_EQ(CSsRoleSharer::CastScreenRenderFrameCallBack(&sharer_, 0), 0);
  EXPECT_EQ(sharer_.CastScreenRenderFrame(), SS_OK);
  EXPECT_FALSE(ring->HasReadyFrame());
  EXPECT_EQ(sharer_.GetCastScreenRender()->dwRenderCount.load(), 1u);
  ASSERT_EQ(state_.SetMajorState(kUser, SS_MAJOR_STATE_IDLE), SS_OK);
}

// Per picture the view copies, draws and hands over without allocating,
// once its first picture made the image. (No log capture here: the lines
// it keeps are allocations of the test's own.)
TEST(SharerCastAllocation, TheCastViewAllocatesNothingPerPictureAfterTheFirst) {
  CapMgr_DestroyMonitor();
  CapMgr_GenerateMonitor(kWidth, kHeight, 32);
  ss_testing::UseScreenCodecSettings();
  ASSERT_EQ(ss_testing::NegotiateScreenCodecs(), SS_OK);
  RecordingNetwork network;
  CSsState state;
  ASSERT_EQ(state.AddUser(kUser), SS_OK);
  TestSharer sharer;
  sharer.SetUserNo(kUser);
  sharer.SetDeviceDescriptor(kMeetingRoom);
  ASSERT_EQ(sharer.Init(&SinkRecorder::Callback, kNode, &network, &state, kUser), SS_OK);
  ASSERT_EQ(sharer.PrepareShare(1), SS_OK);
  ASSERT_EQ(state.SetMajorState(kUser, SS_MAJOR_STATE_RUNNING), SS_OK);
  sharer.SetCSRendering(true);
  std::vector<uint8_t> bytes = ss_testing::CastTestPicture(kWidth, kHeight);
  SsFrameSlot picture = ss_testing::I420Slot(kWidth, kHeight, static_cast<uint32_t>(bytes.size()));
  picture.pBuffer = bytes.data();
  std::vector<uint8_t> shown(static_cast<size_t>(kWidth) * kHeight * 4);
  SsScreenDataRecord record{reinterpret_cast<uintptr_t>(shown.data()), shown.size(), 0, 0, kUser};
  sharer.CastPicture(picture);
  ASSERT_EQ(sharer.CastScreenRenderFrame(), SS_OK);
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 5; ++i) {
      sharer.CastPicture(picture);
      EXPECT_EQ(sharer.CastScreenRenderFrame(), SS_OK);
      EXPECT_EQ(sharer.GetScreenData(&record), SS_OK);
    }
    allocations = scope.Count();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(sharer.GetCastScreenRender()->dwRenderCount.load(), 6u);
  ASSERT_EQ(state.SetMajorState(kUser, SS_MAJOR_STATE_IDLE), SS_OK);
  sharer.StopShare(0, 0);
  CapMgr_DestroyMonitor();
  SsDecodersInfo none{};
  CSsSetting::GetInstance()->SetDecoderInfoRemote(&none);
}

// ---- the cast render --------------------------------------------------------

TEST(CastScreenRender, DrawsWhatItCanAndRefusesTheRest) {
  const std::vector<uint8_t> i420 = ss_testing::CastTestPicture(64, 32);
  const std::vector<uint8_t> expected = ExpectedBgra(i420, 64, 32);
  // The same picture as 32-bit rows with 16 bytes of padding a row.
  constexpr uint32_t kPitch = 64 * 4 + 16;
  std::vector<uint8_t> rgb(kPitch * 32, 0xEE);
  for (uint32_t y = 0; y < 32; ++y) memcpy(&rgb[y * kPitch], &expected[y * 64 * 4], 64 * 4);
  std::vector<uint8_t> planes = i420;
  struct Case {
    const char* name;
    uint32_t format, bits, lineSize, size, width;
    uint8_t* buffer;
    uint32_t result;
  } const cases[] = {
      {"planar 4:2:0", SS_FRAME_FORMAT_I420, 12, 64, static_cast<uint32_t>(planes.size()), 64, planes.data(), SS_OK},
      {"32-bit rows with padding", 0, 32, kPitch, static_cast<uint32_t>(rgb.size()), 64, rgb.data(), SS_OK},
      {"a buffer shorter than its planes", SS_FRAME_FORMAT_I420, 12, 64, static_cast<uint32_t>(planes.size() - 1), 64,
       planes.data(), SS_ERR_NULL_ARG},
      {"a pitch narrower than the picture", SS_FRAME_FORMAT_I420, 12, 32, static_cast<uint32_t>(planes.size()), 64,
       planes.data(), SS_ERR_NULL_ARG},
      {"24-bit pixels", 2, 24, 64 * 3, static_cast<uint32_t>(rgb.size()), 64, rgb.data(), SS_ERR_NULL_ARG},
      {"no pixels", SS_FRAME_FORMAT_I420, 12, 64, static_cast<uint32_t>(planes.size()), 64, nullptr, SS_ERR_NULL_ARG},
      {"no width", SS_FRAME_FORMAT_I420, 12, 64, static_cast<uint32_t>(planes.size()), 0, planes.data(),
       SS_ERR_NULL_ARG},
  };
  for (const Case& c : cases) {
    CSsCastScreenRender render(kUser);
    SsFrameSlot slot{};
    slot.dwFormat = c.format;
    slot.dwBitCount = c.bits;
    slot.dwLineSize = c.lineSize;
    slot.dwSize = c.size;
    slot.dwWidth = c.width;
    slot.dwHeight = 32;
    slot.pBuffer = c.buffer;
    EXPECT_EQ(render.RendeFrame(&slot, 0, nullptr, 0, nullptr), c.result) << c.name;
    std::vector<uint8_t> shown(64 * 32 * 4, 0);
    SsScreenDataRecord record{reinterpret_cast<uintptr_t>(shown.data()), shown.size(), 0, 0, kUser};
    if (c.result != SS_OK) {
      EXPECT_EQ(render.GetScreenData(&record), SS_ERR_NO_SCREEN_DATA) << c.name << ": nothing drawn";
      EXPECT_EQ(render.dwRenderFailCount.load(), 1u) << c.name;
      continue;
    }
    ASSERT_EQ(render.GetScreenData(&record), SS_OK) << c.name;
    const PictureDifference d = ComparePictures(shown, expected, 64, kConversionTolerance);
    EXPECT_EQ(d.beyond, 0u) << c.name << ": off by up to " << d.maxError;
    EXPECT_EQ(render.dwRenderCount.load(), 1u) << c.name;
  }
  CSsCastScreenRender render(kUser);
  EXPECT_EQ(render.RendeFrame(nullptr, 0, nullptr, 0, nullptr), SS_ERR_NULL_ARG);
}

// A planar picture of odd width is drawn only when its chroma rows fit the
// pitch (the cases of kOddWidthPlanarCases); each buffer holds exactly the
// planes at its pitch and ends at an unreadable page, so a refused picture
// that were read anyway would fault in the converter.
TEST(CastScreenRender, APlanarPictureOfOddWidthIsDrawnOnlyWhenItsChromaRowsFitThePitch) {
  for (const OddWidthPlanarCase& c : ss_testing::kOddWidthPlanarCases) {
    GuardedPlanarPicture picture(c);
    ASSERT_TRUE(picture.ok()) << c.name;
    CSsCastScreenRender render(kUser);
    EXPECT_EQ(render.RendeFrame(&picture.slot, 0, nullptr, 0, nullptr), c.drawn ? SS_OK : SS_ERR_NULL_ARG) << c.name;
    std::vector<uint8_t> shown(static_cast<size_t>(c.width) * c.height * 4, 0);
    SsScreenDataRecord record{reinterpret_cast<uintptr_t>(shown.data()), shown.size(), 0, 0, kUser};
    if (!c.drawn) {
      EXPECT_EQ(render.GetScreenData(&record), SS_ERR_NO_SCREEN_DATA) << c.name << ": nothing drawn";
      continue;
    }
    ASSERT_EQ(render.GetScreenData(&record), SS_OK) << c.name;
    const PictureDifference d = ComparePictures(shown, picture.Expected(), c.width, kConversionTolerance);
    EXPECT_EQ(d.beyond, 0u) << c.name << ": off by up to " << d.maxError;
  }
}

// The caller's buffer receives the picture only when it holds it all; the
// sizes come back in every answer after the first drawing.
TEST(CastScreenRender, ScreenDataGoesOnlyIntoABufferThatHoldsIt) {
  CSsCastScreenRender render(kUser);
  std::vector<uint8_t> i420 = ss_testing::CastTestPicture(32, 16);
  SsFrameSlot slot = ss_testing::I420Slot(32, 16, static_cast<uint32_t>(i420.size()));
  slot.pBuffer = i420.data();
  const uint64_t bytes = 32 * 16 * 4;
  std::vector<uint8_t> buffer(bytes + 8, 0xAB);
  struct Case {
    const char* name;
    bool drawn;
    uint64_t buffer;
    uint64_t capacity;
    uint32_t result;
    bool written;
  } const cases[] = {
      {"before the first drawing", false, reinterpret_cast<uintptr_t>(buffer.data()), bytes, SS_ERR_NO_SCREEN_DATA,
       false},
      {"a size query", true, 0, 0, SS_OK, false},
      {"a buffer one byte short", true, reinterpret_cast<uintptr_t>(buffer.data()), bytes - 1, SS_ERR_NULL_ARG, false},
      {"a buffer that holds it", true, reinterpret_cast<uintptr_t>(buffer.data()), bytes + 8, SS_OK, true},
  };
  for (const Case& c : cases) {
    if (c.drawn) {
      ASSERT_EQ(render.RendeFrame(&slot, 0, nullptr, 0, nullptr), SS_OK);
    }
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    SsScreenDataRecord record{c.buffer, c.capacity, 0, 0, kUser};
    EXPECT_EQ(render.GetScreenData(&record), c.result) << c.name;
    if (c.result != SS_ERR_NO_SCREEN_DATA) {
      EXPECT_EQ(record.width, 32u) << c.name;
      EXPECT_EQ(record.height, 16u) << c.name;
      EXPECT_EQ(record.capacity, bytes) << c.name;
    }
    EXPECT_EQ(buffer[0] != 0xAB, c.written) << c.name;
    EXPECT_EQ(buffer[bytes], 0xAB) << c.name << ": nothing past the picture";
  }
  EXPECT_EQ(render.GetScreenData(nullptr), SS_ERR_NULL_ARG);
  render.Uninit(0);
  SsScreenDataRecord record{0, 0, 0, 0, kUser};
  EXPECT_EQ(render.GetScreenData(&record), SS_ERR_NO_SCREEN_DATA) << "forgotten by Uninit";
}

}  // namespace ss_sharer_cast_test
