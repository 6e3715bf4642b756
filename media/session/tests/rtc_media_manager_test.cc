// The session registry: ids, references across threads, deletion.
#include "media/session/rtc_media_manager.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/testing/media_test_support.h"

namespace {

using media_testing::FakeStreams;

class MediaManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetFakeStreams();
    RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
    ASSERT_EQ(MediaManager().SessionCount(), 0u) << "a test left sessions behind";
  }
  void TearDown() override {
    for (uint32_t id : created_) {
      MediaManager().DeleteMedia(id);
    }
    RtcAudioSetStreamMgrFactory(nullptr);
    MediaManager().SetLastIdForTesting(0);
  }
  uint32_t Create() {
    const uint32_t id = MediaManager().CreatMedia(nullptr, 0);
    if (id != kMediaIdNone) {
      created_.push_back(id);
    }
    return id;
  }

  std::vector<uint32_t> created_;
};

TEST_F(MediaManagerTest, IdsCountFromOneAndWrapPastLiveSessions) {
  MediaManager().SetLastIdForTesting(0);
  EXPECT_EQ(Create(), 1u) << "the first id after start";
  EXPECT_EQ(Create(), 2u) << "ids are consecutive";

  MediaManager().SetLastIdForTesting(0xFFFFFFFDu);
  EXPECT_EQ(Create(), 0xFFFFFFFEu) << "4,294,967,294 is still an id";
  const uint32_t wrapped = Create();
  EXPECT_EQ(wrapped, 3u) << "after the wrap ids 1 and 2, still in use, are skipped";
  EXPECT_EQ(MediaManager().SessionCount(), 4u) << "no session was lost to a colliding id";

  CMedia* one = GetMediaObject(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetSessionId(), 1u) << "id 1 still names its first session";
  ReleaseMediaObject(one);
}

TEST_F(MediaManagerTest, IdZeroAndAbsentIdsAreNotFound) {
  media_testing::LogCapture log;
  EXPECT_EQ(GetMediaObject(0), nullptr);
  EXPECT_TRUE(log.Contains("MediaId is invalid"));
  EXPECT_EQ(GetMediaObject(123456), nullptr);
  EXPECT_TRUE(log.Contains("Media is null"));
  MediaManager().DeleteMedia(123456);
  EXPECT_TRUE(log.Contains("Media Id[123456] is not in map do not need delete!"));
}

TEST_F(MediaManagerTest, SessionDeletedWhileHeldIsDestroyedByTheLastHolderOnItsThread) {
  const uint32_t id = Create();
  ASSERT_NE(id, kMediaIdNone);
  CMedia* held = GetMediaObject(id);
  ASSERT_NE(held, nullptr);

  MediaManager().DeleteMedia(id);
  created_.clear();
  EXPECT_EQ(GetMediaObject(id), nullptr) << "a deleted session is not found any more";
  EXPECT_EQ(FakeStreams().destroyed.load(), 0) << "the holder keeps it alive";

  unsigned long releasingThread = 0;
  std::thread holder([&] {
    releasingThread = static_cast<unsigned long>(pthread_self());
    ReleaseMediaObject(held);
  });
  holder.join();
  EXPECT_EQ(FakeStreams().destroyed.load(), 1) << "the last release destroys the session";
  EXPECT_EQ(FakeStreams().destroyThread.load(), releasingThread)
      << "destroyed on the thread that dropped the last reference";
}

TEST_F(MediaManagerTest, ConcurrentLookupsAndDeletionNeverUseAFreedSession) {
  const uint32_t id = Create();
  ASSERT_NE(id, kMediaIdNone);
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        CMediaHold media(id);
        if (media) {
          EXPECT_EQ(media->GetSessionId(), id);
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  MediaManager().DeleteMedia(id);
  created_.clear();
  stop = true;
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(FakeStreams().destroyed.load(), 1) << "destroyed exactly once";
}

TEST_F(MediaManagerTest, LastDeletionIsLogged) {
  media_testing::LogCapture log;
  const uint32_t id = Create();
  MediaManager().DeleteMedia(id);
  created_.clear();
  EXPECT_TRUE(log.Contains("all media objs have deleted, stop max spokesman timer!"));
}

}  // namespace
