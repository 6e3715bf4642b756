/*
 * Tests how media events travel from the functions that raise them to the callback registered with
 * MEDIA_SetCallback. The recording cases register Record, raise events through HandleExternalEvent
 * or the audio, video and aux functions, and compare what Record stored in g_seen. A second
 * callback instead calls MEDIA_Uninit from inside a delivery, and the last test reads the debug
 * log with no callback set. The recorded list and the registration outlive a test, so the fixture
 * empties the list beforehand and removes the callback afterwards.
 */
#include "media/session/rtc_media_callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "support/testing/temp_dir.h"
#include "support/thread/callback_slot.h"

namespace rtc_media_callback_test {
namespace {

// event is a shallow copy whose data still points at the producer's buffer; payload keeps the
// bytes as they were during the call.
struct Seen {
  uintptr_t user;
  MEDIA_EVENT event;
  std::thread::id thread;
  std::string payload;
};

std::mutex g_seenLock;
std::vector<Seen> g_seen;

// Runs on the raising thread, hence the lock around g_seen. The length counts bytes only when data
// is set; with null data it may be a flag, so payload stays empty.
void Record(uintptr_t user, const MEDIA_EVENT* event) {
  Seen seen{user, *event, std::this_thread::get_id(), std::string()};
  if (event->data != nullptr) {
    seen.payload.assign(static_cast<const char*>(event->data), event->length);
  }
  std::lock_guard<std::mutex> hold(g_seenLock);
  g_seen.push_back(seen);
}

class MediaCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override { g_seen.clear(); }
  void TearDown() override { MEDIA_SetCallback(nullptr, 0); }
};

TEST_F(MediaCallbackTest, DeliversSynchronouslyOnTheRaisingThread) {
  ASSERT_EQ(MEDIA_SetCallback(Record, 0), 0);
  char payload[] = "abc";
  std::thread::id raiser;
  std::thread producer([&] {
    raiser = std::this_thread::get_id();
    // Length 3 leaves out the terminating zero, so the recorded payload compares equal to "abc".
    MediaAudioEventCallback(MEDIA_EVENT_AUDIO_ALARM, 12, payload, 3);
    // Delivered before the producer's call returned.
    std::lock_guard<std::mutex> hold(g_seenLock);
    EXPECT_EQ(g_seen.size(), 1u);
  });
  producer.join();
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].user, 0u) << "user value 0 is passed as it is";
  EXPECT_EQ(g_seen[0].event.eventId, 7u);
  EXPECT_EQ(g_seen[0].event.param, 12u);
  EXPECT_EQ(g_seen[0].event.data, payload) << "the producer's payload, not a copy";
  EXPECT_EQ(g_seen[0].payload, "abc");
  // The join above makes raiser and g_seen readable here without the lock.
  EXPECT_EQ(g_seen[0].thread, raiser);
}

TEST_F(MediaCallbackTest, EventsWithoutCallbackAreLost) {
  HandleExternalEvent(8, 0, nullptr, 0);
  ASSERT_EQ(MEDIA_SetCallback(Record, 0x12345), 0);
  HandleExternalEvent(9, 1, nullptr, 0);
  ASSERT_EQ(MEDIA_SetCallback(nullptr, 0), 0);
  HandleExternalEvent(10, 2, nullptr, 0);
  ASSERT_EQ(g_seen.size(), 1u) << "only the event raised while registered arrives";
  EXPECT_EQ(g_seen[0].event.eventId, 9u);
  EXPECT_EQ(g_seen[0].user, 0x12345u);
}

TEST_F(MediaCallbackTest, EventFunctionsDropIdsFrom2000) {
  ASSERT_EQ(MEDIA_SetCallback(Record, 1), 0);
  using EventFunc = int32_t (*)(uint32_t, uint32_t, void*, uint32_t);
  const struct {
    const char* name;
    EventFunc func;
  } funcs[] = {{"audio", MediaAudioEventCallback},
               {"video", MediaVideoEventCallback},
               {"aux", MediaAuxEventCallback}};
  for (const auto& f : funcs) {
    // Emptied for each function, so the size of 1 below counts that function's deliveries alone.
    g_seen.clear();
    EXPECT_EQ(f.func(1999, 0, nullptr, 0), 0) << f.name;
    // A dropped id still returns 0, so only g_seen tells it from the delivered 1999. 0xFFFFFFFF
    // would be -1 in a signed comparison and slip under the limit.
    EXPECT_EQ(f.func(2000, 0, nullptr, 0), 0) << f.name;
    EXPECT_EQ(f.func(0xFFFFFFFFu, 0, nullptr, 0), 0) << f.name;
    ASSERT_EQ(g_seen.size(), 1u) << f.name;
    EXPECT_EQ(g_seen[0].event.eventId, 1999u) << f.name;
  }
}

TEST_F(MediaCallbackTest, RecvStreamsUpdatedCarriesFlagInLength) {
  ASSERT_EQ(MEDIA_SetCallback(Record, 1), 0);
  MediaVideoEventCallback(MEDIA_EVENT_VIDEO_RECV_STREAMS_UPDATED, 77, nullptr, 1);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].event.data, nullptr);
  EXPECT_EQ(g_seen[0].event.length, 1u);
  EXPECT_EQ(g_seen[0].event.param, 77u);
}

// Inside the callback the layer knows it runs inside one of its
// deliveries: a shutdown from there is refused at once, whatever the state,
// and nothing is marked once the callback returned.
std::atomic<bool> g_insideCallOut{false};
std::atomic<bool> g_insideApplication{false};
std::atomic<uint32_t> g_uninitInside{0};

void ShutDownFromInside(uintptr_t, const MEDIA_EVENT*) {
  g_insideCallOut = rtc_thread::InsideCallOut();
  g_insideApplication = MediaInsideApplicationCall();
  // The answer is kept in an atomic because this runs on the producer's thread while the test
  // thread checks it.
  g_uninitInside = MEDIA_Uninit();
}

TEST_F(MediaCallbackTest, TheCallbackRunsAsADeliveryWhereShutdownIsRefused) {
  ASSERT_EQ(MEDIA_SetCallback(ShutDownFromInside, 0), 0);
  EXPECT_FALSE(rtc_thread::InsideCallOut());
  std::thread producer(
      [] { MediaVideoEventCallback(MEDIA_EVENT_VIDEO_CAPTURE_STATE, 0, nullptr, 0); });
  producer.join();
  EXPECT_TRUE(g_insideCallOut.load()) << "the callback is marked as a call out";
  EXPECT_TRUE(g_insideApplication.load()) << "and as the application's";
  EXPECT_EQ(g_uninitInside.load(), static_cast<uint32_t>(MEDIA_ERR_IN_CALLBACK))
      << "refused also before MEDIA_Init";
  EXPECT_FALSE(rtc_thread::InsideCallOut());
  EXPECT_FALSE(MediaInsideApplicationCall());
  // The layer is equally uninitialised here, yet the code differs from the one inside the
  // callback: the callback check has to come before the state check.
  EXPECT_EQ(MEDIA_Uninit(), static_cast<uint32_t>(MEDIA_ERR_FAILED)) << "outside: not initialised";
}

TEST(MediaCallbackQuietSetTest, QuietEventsHaveNoDebugLines) {
  for (uint32_t id : {0u, 7u, 10u, 11u, 20u, 21u, 38u, 1009u, 1504u}) {
    EXPECT_TRUE(IsQuietMediaEvent(id)) << id;
  }
  for (uint32_t id : {1u, 8u, 33u, 1030u, 1801u}) {
    EXPECT_FALSE(IsQuietMediaEvent(id)) << id;
  }
  rtc_testing::TempDir dir("media_cb");
  MediaLog_UnInit();
  ASSERT_EQ(MediaLog_Init(kLogDebug, 1024, dir.dir().c_str()), 0);
  HandleExternalEvent(7, 4242, nullptr, 0);
  // Length 5 with null data is only logged here, as no callback is registered to read it. The
  // distinct params 4242 and 4343 tell the two events apart in the text.
  HandleExternalEvent(8, 4343, nullptr, 5);
  // The log must be flushed before the file is read, or the missing 4242 would prove nothing.
  ASSERT_TRUE(LogFlushForTest(5000));
  const std::string text = rtc_testing::ReadFile(dir.File("qel_media.txt"));
  MediaLog_UnInit();
  EXPECT_EQ(text.find("uiUserID(4242)"), std::string::npos) << "event 7 is quiet";
  EXPECT_NE(text.find("Enter uiEventId(8) uiUserID(4343) uiParamLen(5)"), std::string::npos)
      << "event 8 is framed even without a callback";
}

}  // namespace
}  // namespace rtc_media_callback_test
