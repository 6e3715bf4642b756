// A capture opened again: MEDIA_OpenCapture on a session whose capture is
// already open (its pictures flowing), just closed, or closed long since.
//
// A two-session call with video both ways (the call fixture of
// media_video_call_fixture.h). Session A's capture is opened with a first
// record and its pictures flow to its outputs and, encoded, to B. Each row
// then opens A's capture a second time, from the thread that opened it,
// from another application thread, or inside a capture output (A's own
// while its capture runs, B's once A's is closed), with the same record or
// another: another size and rate, an output the first did not name (the
// pre-processed pictures, the self-view's), another function for the
// pre-processed pictures, the self-view in another layout.
//
// An open answers 0 only for work that will be done: once it returned the
// capture delivers, to the outputs the second record names, and its
// pictures go on reaching the far side. It never stops a running capture.
// Closed once more afterwards, nothing of it is delivered.
#include "media/session/tests/media_video_call_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"

namespace media_capture_open_again_test {
namespace {

using media_video_call_test::kFps;
using media_video_call_test::kHeight;
using media_video_call_test::kWidth;
using media_video_call_test::MediaVideoCallTest;
using rtc_testing::CallWatchdog;

// What the two sessions deliver to the application.
enum Kind : uint32_t {
  kPreprocessed,       // the capture's pre-processed pictures
  kPreprocessedOther,  // the same, to the second function of kOtherFunction
  kSelfView,           // the capture's pictures as rendered for the self-view
  kFarPictures,        // the decoded pictures of the far side's capture
  kKinds,
};
const char* const kKindNames[kKinds] = {"Preprocessed", "PreprocessedOther", "SelfView",
                                        "FarPictures"};

// The state of A's capture when it is opened again.
enum class Before {
  kOpen,        // open, its pictures flowing
  kJustClosed,  // MEDIA_CloseCapture has just returned
  kClosed,      // closed, and MEDIA_IsCaptureClosed answered 1
};
const char* const kBeforeNames[] = {"Open", "JustClosed", "Closed"};

// Where the second open is made.
enum class Where {
  kSameThread,     // the test's thread, which made the first
  kOtherThread,    // another application thread
  kInsideCapture,  // inside a capture output (A's while it runs, else B's)
};
const char* const kWhereNames[] = {"SameThread", "OtherThread", "InsideCapture"};

// The two records, first and second.
enum class Records {
  kSame,            // both name the pre-processed pictures at the full size
  kOtherSize,       // the second asks for half the size and rate
  kOutputAdded,     // the first names the self-view only, the second adds the pre-processed
  kSelfViewAdded,   // the first names the pre-processed only, the second adds the self-view
  kOtherFunction,   // the second names another function for the pre-processed pictures
  kSelfViewFormat,  // both name the self-view, the second in RGBA instead of I420
};
const char* const kRecordsNames[] = {"Same",          "OtherSize",      "OutputAdded",
                                     "SelfViewAdded", "OtherFunction", "SelfViewFormat"};

struct Row {
  Before before;
  Where where;
  Records records;
};

// ---- what every delivery counts, and the one held ----

std::atomic<uint32_t> g_sessions[2] = {{0}, {0}};
std::atomic<uint64_t> g_count[kKinds][2];

int SideOf(uint32_t session) {
  if (session != 0 && session == g_sessions[0].load()) return 0;
  if (session != 0 && session == g_sessions[1].load()) return 1;
  return -1;
}
uint64_t Count(Kind kind, int side) { return g_count[kind][side].load(); }

// The first capture output of `side` once armed runs `work` there.
struct Held {
  int side = 0;
  std::function<void()> work;
  rtc_thread::Latch returned;
};
std::mutex g_holdLock;
Held* g_armed = nullptr;  // under g_holdLock

void Deliver(Kind kind, int side) {
  if (side < 0) return;
  g_count[kind][side].fetch_add(1);
  if (kind == kFarPictures) return;
  Held* held = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_holdLock);
    if (g_armed != nullptr && g_armed->side == side) {
      held = g_armed;
      g_armed = nullptr;
    }
  }
  if (held == nullptr) return;
  held->work();
  held->returned.CountDown();
}

int32_t Preprocessed(uint32_t session, void*) {
  Deliver(kPreprocessed, SideOf(session));
  return 0;
}
int32_t PreprocessedOther(uint32_t session, void*) {
  Deliver(kPreprocessedOther, SideOf(session));
  return 0;
}
// The self-view's pictures of A by their layout, told apart by their
// length: I420 takes 1.5 bytes a pixel, RGBA 4.
std::atomic<bool> g_rgbaSeen{false};
std::atomic<uint64_t> g_i420AfterRgba{0};

int32_t SelfView(uint32_t session, void* frame) {
  if (SideOf(session) == 0 && frame != nullptr) {
    // The record: width at byte 20, height at 24, length at 40.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t length = 0;
    memcpy(&width, static_cast<const uint8_t*>(frame) + 20, sizeof(width));
    memcpy(&height, static_cast<const uint8_t*>(frame) + 24, sizeof(height));
    memcpy(&length, static_cast<const uint8_t*>(frame) + 40, sizeof(length));
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (pixels != 0 && length == pixels * 4) {
      g_rgbaSeen.store(true);
    } else if (pixels != 0 && length == pixels * 3 / 2 && g_rgbaSeen.load()) {
      g_i420AfterRgba.fetch_add(1);
    }
  }
  Deliver(kSelfView, SideOf(session));
  return 0;
}
void FarPictures(uint32_t session, void*) { Deliver(kFarPictures, SideOf(session)); }

const MEDIA_VIDEO_CALLBACK_INFO kVideoCallbacks = {
    .uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK,
    .uiExtDataFormat = 100,  // I420 pictures
    .pfnDecoderPostProcOutput = FarPictures,
    .pfnDecoderRenderOutput = nullptr,
    .pfnEncryptAfterEncode = nullptr,
    .pfnDecryptBeforeDecode = nullptr,
};

constexpr uint32_t kI420 = 100;
constexpr uint32_t kRgba = 206;

MEDIA_CAPTURE_PARAMS Record(MEDIA_CAPTURE_FRAME_FUNC preprocessed, MEDIA_CAPTURE_FRAME_FUNC selfView,
                            uint32_t divisor = 1, uint32_t selfViewFormat = kI420) {
  MEDIA_CAPTURE_PARAMS capture;
  memset(&capture, 0, sizeof(capture));
  capture.uiWidth = kWidth / divisor;
  capture.uiHeight = kHeight / divisor;
  capture.uiFrameRate = static_cast<uint32_t>(kFps) / divisor;
  capture.uiRenderOutputFormat = selfViewFormat;
  capture.pfnPreprocessingOutput = preprocessed;
  capture.pfnRenderOutput = selfView;
  capture.bNeedCallback = 1;
  return capture;
}

MEDIA_CAPTURE_PARAMS FirstRecord(Records records) {
  switch (records) {
    case Records::kOutputAdded:
      return Record(nullptr, SelfView);
    case Records::kSelfViewFormat:
      return Record(Preprocessed, SelfView);
    default:
      return Record(Preprocessed, nullptr);
  }
}

MEDIA_CAPTURE_PARAMS SecondRecord(Records records) {
  switch (records) {
    case Records::kSame:
      return Record(Preprocessed, nullptr);
    case Records::kOtherSize:
      return Record(Preprocessed, nullptr, 2);
    case Records::kOutputAdded:
    case Records::kSelfViewAdded:
      return Record(Preprocessed, SelfView);
    case Records::kOtherFunction:
      return Record(PreprocessedOther, nullptr);
    case Records::kSelfViewFormat:
      return Record(Preprocessed, SelfView, 1, kRgba);
  }
  return Record(Preprocessed, nullptr);
}

// The output of A's capture that is delivering before the second open.
Kind FirstOutput(Records records) {
  return records == Records::kOutputAdded ? kSelfView : kPreprocessed;
}

// The outputs the second record names.
std::vector<Kind> SecondOutputs(Records records) {
  switch (records) {
    case Records::kOutputAdded:
    case Records::kSelfViewAdded:
    case Records::kSelfViewFormat:
      return {kPreprocessed, kSelfView};
    case Records::kOtherFunction:
      return {kPreprocessedOther};
    default:
      return {kPreprocessed};
  }
}

// How many more pictures each output and the far side are to see once the
// second open returned: a capture that stopped gives none.
constexpr uint64_t kMore = 10;

class CaptureOpenAgainTest : public MediaVideoCallTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    hooks_.videoCallbacks = &kVideoCallbacks;
    hooks_.preprocessingOutput = Preprocessed;
    ASSERT_NO_FATAL_FAILURE(MediaVideoCallTest::SetUp());
    for (int side = 0; side < 2; ++side) {
      g_sessions[side].store(ids_[side]);
      for (auto& count : g_count) count[side].store(0);
    }
    g_rgbaSeen.store(false);
    g_i420AfterRgba.store(0);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> hold(g_holdLock);
      g_armed = nullptr;
    }
    MediaVideoCallTest::TearDown();
    for (std::atomic<uint32_t>& session : g_sessions) session.store(0);
  }

  const Row& R() const { return GetParam(); }

  // A's video both ways, its capture opened with the row's first record.
  void OpenA() {
    SetUpVideo(0);
    const uint32_t a = ids_[0];
    MEDIA_STREAM_PARAMS stream = media_video_call_test::VideoStream(0, keys_);
    ASSERT_EQ(MEDIA_OpenStream(a, &stream), 0u);
    MEDIA_VIDEO_DOWN_STREAMS down = media_video_call_test::ReceiveStreams(0, windows_[0]);
    MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
    ASSERT_EQ(MEDIA_UpdateStream(a, &recv), 0u);
    MEDIA_CAPTURE_PARAMS capture = FirstRecord(R().records);
    ASSERT_EQ(MEDIA_OpenCapture(a, &capture), 0);
    MEDIA_VIDEO_UP_UPDATE watch = media_video_call_test::WatchRequest(0);
    MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
    ASSERT_EQ(MEDIA_UpdateStream(a, &send), 0u);
  }

  void CloseA(CallWatchdog& dog) {
    CallWatchdog::Pending pending(dog, "MEDIA_CloseCapture(A)");
    answers_.push_back({"MEDIA_CloseCapture(A)", MEDIA_CloseCapture(ids_[0], 0)});
  }

  void OpenAgain(CallWatchdog& dog) {
    CallWatchdog::Pending pending(dog, "MEDIA_OpenCapture(A) again");
    MEDIA_CAPTURE_PARAMS capture = SecondRecord(R().records);
    const int32_t answer = MEDIA_OpenCapture(ids_[0], &capture);
    for (uint32_t kind = 0; kind < kKinds; ++kind) {
      countsAtReturn_[kind] = Count(static_cast<Kind>(kind), kind == kFarPictures ? 1 : 0);
    }
    answers_.push_back({"MEDIA_OpenCapture(A) again", answer});
  }

  std::vector<std::pair<std::string, int64_t>> answers_;
  // A's outputs and B's pictures of A when the second open returned.
  uint64_t countsAtReturn_[kKinds] = {};
};

TEST_P(CaptureOpenAgainTest, TheCaptureDeliversToTheSecondRecord) {
  const Row& row = R();
  OpenA();
  OpenVideo(1);
  const Kind first = FirstOutput(row.records);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    return Count(first, 0) >= 3 && Count(kFarPictures, 1) >= 3 && Count(kPreprocessed, 1) >= 3;
  }, rtc_testing::kFlowPatienceMs)) << "A's " << kKindNames[first] << " " << Count(first, 0) << ", B's pictures of A "
      << Count(kFarPictures, 1) << ", B's pre-processed " << Count(kPreprocessed, 1);

  const std::string name = std::string(kBeforeNames[static_cast<int>(row.before)]) + "/" +
                           kWhereNames[static_cast<int>(row.where)] + "/" +
                           kRecordsNames[static_cast<int>(row.records)];
  if (row.before == Before::kClosed) {
    {
      CallWatchdog closing(name + " (the first close)");
      CloseA(closing);
    }
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsCaptureClosed(ids_[0]) == 1; }))
        << "A's first close completes";
  }
  std::unique_ptr<CallWatchdog> watchdog(new CallWatchdog(name));
  CallWatchdog& dog = *watchdog;
  // The calls the row makes where it makes them.
  const std::function<void()> calls = [&] {
    if (row.before == Before::kJustClosed) CloseA(dog);
    OpenAgain(dog);
  };
  switch (row.where) {
    case Where::kSameThread:
      calls();
      break;
    case Where::kOtherThread: {
      std::thread other(calls);
      other.join();
      break;
    }
    case Where::kInsideCapture: {
      Held held;
      held.side = row.before == Before::kClosed ? 1 : 0;
      held.work = calls;
      {
        std::lock_guard<std::mutex> lock(g_holdLock);
        g_armed = &held;
      }
      CallWatchdog::Pending pending(dog, "the capture output the calls are made in");
      ASSERT_TRUE(held.returned.Wait(rtc_testing::kPatienceMs))
          << "no capture output of " << "AB"[held.side] << " came to make the calls in";
      break;
    }
  }
  watchdog.reset();
  for (const auto& answer : answers_) {
    EXPECT_EQ(answer.second, 0) << answer.first << " answered " << answer.second;
  }
  // The capture delivers to every output the second record names, and its
  // pictures go on reaching B.
  std::vector<Kind> watched = SecondOutputs(row.records);
  watched.push_back(kFarPictures);
  const bool delivering = rtc_testing::WaitUntil([&] {
    for (Kind kind : watched) {
      if (Count(kind, kind == kFarPictures ? 1 : 0) < countsAtReturn_[kind] + kMore) return false;
    }
    return true;
  }, rtc_testing::kFlowPatienceMs);
  for (Kind kind : watched) {
    const uint64_t now = Count(kind, kind == kFarPictures ? 1 : 0);
    EXPECT_GE(now, countsAtReturn_[kind] + kMore)
        << kKindNames[kind] << ": " << now - countsAtReturn_[kind]
        << " after the second open returned";
  }
  EXPECT_TRUE(delivering);
  if (row.records == Records::kSelfViewFormat) {
    // The self-view comes in the second record's layout, and only in that
    // one once it came (save a picture already on its way).
    EXPECT_TRUE(g_rgbaSeen.load()) << "no self-view picture in RGBA";
    EXPECT_LE(g_i420AfterRgba.load(), 1u) << "I420 self-view pictures after the first in RGBA";
  }
  EXPECT_EQ(MEDIA_IsCaptureClosed(ids_[0]), 0) << "A's capture reads as closed";

  // Closed once more, the capture goes quiet: no output the two opens gave
  // it is left behind in the engine. B's capture runs on meanwhile.
  ASSERT_EQ(MEDIA_CloseCapture(ids_[0], 0), 0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsCaptureClosed(ids_[0]) == 1; }))
      << "A's close completes";
  uint64_t closedAt[kKinds] = {};
  for (uint32_t kind = 0; kind < kFarPictures; ++kind) closedAt[kind] = Count(static_cast<Kind>(kind), 0);
  const uint64_t bFrom = Count(kPreprocessed, 1);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return Count(kPreprocessed, 1) >= bFrom + kMore; },
                                      rtc_testing::kFlowPatienceMs))
      << "B's capture did not go on";
  for (uint32_t kind = 0; kind < kFarPictures; ++kind) {
    EXPECT_EQ(Count(static_cast<Kind>(kind), 0), closedAt[kind])
        << kKindNames[kind] << " of A delivered after its close had completed";
  }
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (Before before : {Before::kOpen, Before::kJustClosed, Before::kClosed}) {
    for (Where where : {Where::kSameThread, Where::kOtherThread, Where::kInsideCapture}) {
      for (Records records :
           {Records::kSame, Records::kOtherSize, Records::kOutputAdded, Records::kSelfViewAdded,
            Records::kOtherFunction, Records::kSelfViewFormat}) {
        // A closed capture opened again is judged with the plain record and
        // one that names an output the first did not; the running capture
        // with every record.
        if (before != Before::kOpen && records != Records::kSame &&
            records != Records::kOutputAdded) {
          continue;
        }
        rows.push_back(Row{before, where, records});
      }
    }
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return std::string(kBeforeNames[static_cast<int>(info.param.before)]) + "_" +
         kWhereNames[static_cast<int>(info.param.where)] + "_" +
         kRecordsNames[static_cast<int>(info.param.records)];
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureOpenAgainTest, ::testing::ValuesIn(AllRows()), RowName);

}  // namespace
}  // namespace media_capture_open_again_test
