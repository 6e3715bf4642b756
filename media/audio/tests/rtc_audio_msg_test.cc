// Audio messages: posting with a reference held on the object, the limits
// of a posted block, the inspection refused after a close, and the object
// deleted by the handling of its last queued message.
#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"

namespace rtc_audio_msg_test {
namespace {

using media_testing::FakeStreams;
using media_testing::LogCapture;
using media_testing::WaitFor;

// Posts CRTCAudio messages through the real message hub and its audio queue, with fake streams
// counting what the handlers do. The fixture installs the fakes and the dispatcher, starts the hub
// and registers a handler that can park the queue's worker. A test parks the worker, posts from
// its own thread, checks counts and refusals while nothing can run, then opens the queue and waits
// for the fakes to show the outcome. g_blocker is shared by the test thread and the worker.
constexpr uint32_t kBlockerId = 77;
constexpr uint32_t kSessionId = 4242;

// Holds the audio queue's worker until opened, so messages pile up behind.
struct QueueBlocker {
  // Guards the fields below while the worker and the test hand over to each other.
  std::mutex lock;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  // The worker's thread id, kept so that a test can check which thread deleted the object.
  unsigned long worker = 0;
};
QueueBlocker g_blocker;

// Announces itself first and then waits. The wait gives up the lock, so OpenQueue can take it, and
// the predicate keeps a spurious wakeup from letting the queue run early.
void BlockingHandler(MsgBlock*) {
  std::unique_lock<std::mutex> hold(g_blocker.lock);
  g_blocker.worker = static_cast<unsigned long>(pthread_self());
  g_blocker.entered = true;
  g_blocker.cv.notify_all();
  g_blocker.cv.wait(hold, [] { return g_blocker.open; });
}

class AudioMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetFakeStreams();
    RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
    MediaMsgProcs procs = {};
    procs.audio = CRTCAudio::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    ASSERT_EQ(QARN_MSG_RegisterMIDByName(kRtcAudioMsgQueue, kBlockerId, BlockingHandler), 0u);
  }
  void TearDown() override {
    // Comes first because a test that failed while the queue was blocked leaves the worker parked
    // in BlockingHandler, where nothing else would wake it during Finish.
    OpenQueue();
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    RtcAudioSetStreamMgrFactory(nullptr);
  }

  void BlockQueue() {
    {
      // Clears what an earlier block left behind; a stale entered would end the wait below before
      // the worker is parked.
      std::lock_guard<std::mutex> hold(g_blocker.lock);
      g_blocker.open = false;
      g_blocker.entered = false;
    }
    ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(1, 0, 0, 0, 0, nullptr, 0, kRtcAudioMsgQueue, 0,
                                          kRtcAudioMsgQueue, kBlockerId, kMediaMsgSpare),
              0);
    std::unique_lock<std::mutex> hold(g_blocker.lock);
    // Returning only once the worker is inside the handler ensures that whatever is posted next
    // stays queued until OpenQueue.
    g_blocker.cv.wait(hold, [] { return g_blocker.entered; });
  }
  void OpenQueue() {
    std::lock_guard<std::mutex> hold(g_blocker.lock);
    g_blocker.open = true;
    g_blocker.cv.notify_all();
  }
};

TEST_F(AudioMsgTest, OwnerReleaseWithQueuedMessagesDeletesAfterTheLastOnTheQueueThread) {
  CRTCAudio* audio = new CRTCAudio(kSessionId);
  BlockQueue();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(audio->SetDisableRed(1), 0) << "posted off the queue thread, answered at once";
  }
  // IncRef answers the new count: one owner, three messages and this probe make 5. The DecRef
  // below takes the probe back.
  EXPECT_EQ(audio->IncRef(), 5) << "the owner and the three messages hold it";
  audio->DecRef();
  audio->Release();
  EXPECT_EQ(FakeStreams().destroyed.load(), 0) << "queued messages keep the object";
  OpenQueue();
  // The deletion happens on the worker, so the test polls for it instead of checking at once.
  ASSERT_TRUE(WaitFor([] { return FakeStreams().destroyed.load() == 1; }));
  EXPECT_EQ(FakeStreams().disableRedAtDestroy.load(), 3) << "deleted only after the third";
  EXPECT_EQ(FakeStreams().destroyThread.load(), g_blocker.worker)
      << "deleted on the audio queue's thread";
}

TEST_F(AudioMsgTest, BlockLimitsAndRefusedPostsLeaveTheCountAlone) {
  LogCapture log;
  CRTCAudio* audio = new CRTCAudio(kSessionId);
  // One byte more than a posted block may have, so the object's own check refuses it and the hub
  // is not reached.
  std::vector<uint8_t> block(10225, 0x11);
  EXPECT_EQ(audio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_SET_JB, 0, 0, block.data(), 10225,
                                    kRtcAudioMsgRecvId),
            -1);
  EXPECT_TRUE(log.Contains("TAINTED_SCALAR fail!"));
  EXPECT_EQ(audio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_SET_JB, 0, 0, block.data(), 10224,
                                    kRtcAudioMsgRecvId),
            -1)
      << "accepted here, refused by the hub's size limit";
  // The hub measures the whole message: the 10224 bytes of the block and 80 more make 10304.
  EXPECT_TRUE(log.Contains("msg size err(10304 too large)"));
  EXPECT_EQ(audio->IncRef(), 2) << "refused posts hold no reference";
  audio->DecRef();
  audio->Release();
  // No wait is needed: with nothing queued, Release drops the last reference and deletes on this
  // thread.
  EXPECT_EQ(FakeStreams().destroyed.load(), 1);
}

TEST_F(AudioMsgTest, InspectionIsRefusedAfterACloseUntilTheNextOpen) {
  LogCapture log;
  CRTCAudio* audio = new CRTCAudio(kSessionId);
  BlockQueue();
  EXPECT_EQ(
      audio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INSPECT, 0, 0, nullptr, 0, kRtcAudioMsgRecvId),
      0);
  EXPECT_EQ(audio->RTCAudioCloseStream(), 0);
  // The queue is still blocked, so the close has not run yet. The refusal therefore starts when
  // the close is posted, not when it is handled.
  EXPECT_EQ(
      audio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INSPECT, 0, 0, nullptr, 0, kRtcAudioMsgRecvId),
      -1);
  EXPECT_TRUE(
      log.Contains("Can't send any asyn msg for CRTCAudio obj has been deleted, ulMsgId=8"));
  MEDIA_STREAM_PARAMS params = {};
  EXPECT_EQ(audio->RTCAudioOpenStream(0, &params), 0);
  EXPECT_EQ(
      audio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INSPECT, 0, 0, nullptr, 0, kRtcAudioMsgRecvId),
      0)
      << "accepted again once an open was posted";
  EXPECT_EQ(audio->RTCAudioCloseStream(), 0);
  // The owner leaves while messages are still queued; their references carry the object through
  // the open and both closes.
  audio->Release();
  OpenQueue();
  ASSERT_TRUE(WaitFor([] { return FakeStreams().destroyed.load() == 1; }));
  EXPECT_EQ(FakeStreams().opened.load(), 1) << "the open ran on the queue thread";
  EXPECT_EQ(FakeStreams().closed.load(), 2);
}

TEST_F(AudioMsgTest, UnknownIdsAreLoggedAndDropped) {
  LogCapture log;
  ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(113, 0, 0, 0, 0, nullptr, 0, kRtcAudioMsgQueue, 0,
                                        kRtcAudioMsgQueue, kRtcAudioMsgRecvId, kMediaMsgSpare),
            0);
  // 0x71 is the 113 posted above. No CRTCAudio exists in this test, so the log is the only trace
  // of the message.
  ASSERT_TRUE(WaitFor([&] { return log.Contains("msgId(0x71) "); }));
  EXPECT_TRUE(log.Contains("Error App seqId: ("));
}

}  // namespace
}  // namespace rtc_audio_msg_test
