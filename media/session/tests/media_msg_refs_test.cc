// Who gives back the reference a queued message holds, for every object the
// media queues hold one on (a session's video, aux and audio objects, and the
// session itself, which a video or aux message holds besides its object),
// along every way a post can go: posted and run, refused by a full queue,
// refused by a queue that is finishing, still queued when the queue
// finishes, run without a procedure, and posted while the object's last
// holder lets go of it. Each row checks the counts come back to what they
// were: an extra release would free an object its session still uses (and
// destroy it a second time when the session goes), a missing one leaks it.
// The step hand-overs the posts counted come back too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "media/audio/rtc_audio.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_base.h"
#include "platform/os/step_clock.h"

namespace media_msg_refs_test {
namespace {

using media_testing::DrainQueue;
using media_testing::LogCapture;

constexpr uint32_t kBlockerId = 83;
constexpr int32_t kQueueLength = 4;

enum class Target { kVideo, kAux, kAudio };
enum class Path { kRun, kRefusedFull, kRefusedFinishing, QueuedAtFinish, kNoProcedure };

struct Row {
  const char* name;
  Target target;
  Path path;
};

const char* QueueOf(Target target) {
  return target == Target::kAudio ? kRtcAudioMsgQueue : kRtcVideoMsgQueue;
}

// The counts as each object's own increment answers them, given back at once.
struct Counts {
  int32_t video;
  int32_t aux;
  int32_t audio;
  int32_t session;
  bool operator==(const Counts& o) const {
    return video == o.video && aux == o.aux && audio == o.audio && session == o.session;
  }
};

std::string Text(const Counts& c) {
  return "video " + std::to_string(c.video) + ", aux " + std::to_string(c.aux) + ", audio " +
         std::to_string(c.audio) + ", session " + std::to_string(c.session);
}

class MediaMsgRefsTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    media_testing::ResetFakeStreams();
    RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
    SetProcs(true);
    CMediaMsg::SetQueueLengthForTesting(kQueueLength);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    initialized = true;
    for (const char* queue : {kRtcAudioMsgQueue, kRtcVideoMsgQueue}) {
      ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(queue, kBlockerId));
    }
    sessionId = MediaManager().CreatMedia(&media, 0);
    ASSERT_NE(sessionId, 0u);
    ASSERT_NE(media->m_pVideo, nullptr);
    ASSERT_NE(media->m_pAux, nullptr);
    ASSERT_NE(media->m_pAudio, nullptr);
  }
  void TearDown() override {
    media_testing::QueueBlocker::Open();
    if (initialized) {
      DrainQueue(kRtcAudioMsgQueue);
      DrainQueue(kRtcVideoMsgQueue);
    } else {
      SetProcs(true);
      EXPECT_EQ(g_MediaMsg.Init(), 0);
    }
    if (sessionId != 0) {
      MediaManager().DeleteMedia(sessionId);
      DrainQueue(kRtcAudioMsgQueue);
      DrainQueue(kRtcVideoMsgQueue);
    }
    EXPECT_EQ(MediaManager().SessionCount(), 0u);
    g_MediaMsg.Finish();
    CMediaMsg::SetQueueLengthForTesting(0);
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    RtcAudioSetStreamMgrFactory(nullptr);
  }

  static void SetProcs(bool withProcedures) {
    MediaMsgProcs procs = {};
    if (withProcedures) {
      procs.audio = CRTCAudio::ProcessQARNMsg;
      procs.video = CRTCVideo::ProcessVideoMsg;
      procs.data = CRTCAux::ProcessDataMsg;
    }
    CMediaMsg::SetMsgProcs(procs);
  }

  Counts Now() {
    Counts c;
    c.video = media->m_pVideo->GetRefCount();
    c.aux = media->m_pAux->GetRefCount();
    c.audio = media->m_pAudio->IncRef() - 1;
    media->m_pAudio->DecRef();
    c.session = media->IncRef() - 1;
    media->DecRef();
    return c;
  }

  // One post of a request whose work is harmless on an idle session.
  int32_t Post(Target target) {
    switch (target) {
      case Target::kVideo:
        return media->m_pVideo->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, 0, 0,
                                                 nullptr, 0);
      case Target::kAux:
        return media->m_pAux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_DISABLE_SRTP, 0, 0, nullptr, 0,
                                              kRtcAuxMsgModePost);
      case Target::kAudio:
        return media->m_pAudio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_DISABLE_RED, 0, 0, nullptr,
                                                 0, kRtcAudioMsgRecvId);
    }
    return -1;
  }

  void Block(Target target) { media_testing::QueueBlocker::Block(QueueOf(target), kBlockerId); }

  CMedia* media = nullptr;
  uint32_t sessionId = 0;
  bool initialized = false;
};

TEST_P(MediaMsgRefsTest, EveryPathGivesBackWhatThePostTook) {
  const Row row = GetParam();
  const Counts before = Now();
  // An audio post counts a step hand-over, served however the message ends
  // (a driver on the virtual clock waits for every one of the process).
  platform::os::ServeHeldHandOvers();
  const uint32_t handOversBefore = platform::os::HandOversOutstanding();
  const char* queue = QueueOf(row.target);
  switch (row.path) {
    case Path::kRun: {
      Block(row.target);
      ASSERT_EQ(Post(row.target), 0);
      const Counts held = Now();
      EXPECT_FALSE(held == before) << "a queued message holds its object: " << Text(held);
      media_testing::QueueBlocker::Open();
      ASSERT_TRUE(DrainQueue(queue));
      break;
    }
    case Path::kRefusedFull: {
      Block(row.target);
      int accepted = 0;
      while (accepted <= kQueueLength && Post(row.target) == 0) {
        ++accepted;
      }
      EXPECT_EQ(accepted, kQueueLength) << "the queue takes as many requests as it is long";
      media_testing::QueueBlocker::Open();
      // Room first: the marker that tells the queue ran dry is posted too.
      ASSERT_TRUE(media_testing::WaitFor(
          [&] { return GetRtcVideoMsgRemain() + GetRtcAudioMsgRemain() < kQueueLength; }, 30000));
      ASSERT_TRUE(DrainQueue(queue));
      break;
    }
    case Path::kRefusedFinishing:
      ASSERT_EQ(g_MediaMsg.Finish(), 0);
      initialized = false;
      EXPECT_NE(Post(row.target), 0) << "a finished queue refuses posts";
      break;
    case Path::QueuedAtFinish: {
      Block(row.target);
      for (int i = 0; i < kQueueLength - 1; ++i) {
        ASSERT_EQ(Post(row.target), 0);
      }
      std::atomic<int32_t> finished{-1};
      std::thread closer([&finished] { finished.store(g_MediaMsg.Finish()); });
      // The closer's exit message goes in behind what waits: the queue
      // refuses posts from then on.
      const bool closing = media_testing::WaitFor(
          [&] { return GetRtcVideoMsgRemain() + GetRtcAudioMsgRemain() >= kQueueLength; }, 30000);
      media_testing::QueueBlocker::Open();
      closer.join();
      ASSERT_TRUE(closing) << "the closer never queued its exit message";
      EXPECT_EQ(finished.load(), 0);
      initialized = false;
      break;
    }
    case Path::kNoProcedure:
      SetProcs(false);
      Block(row.target);
      ASSERT_EQ(Post(row.target), 0);
      media_testing::QueueBlocker::Open();
      ASSERT_TRUE(DrainQueue(queue));
      SetProcs(true);
      break;
  }
  if (!initialized) {
    SetProcs(true);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    initialized = true;
  }
  EXPECT_EQ(Text(Now()), Text(before)) << "every reference the posts took came back, once";
  EXPECT_TRUE(media_testing::WaitFor([&] {
    platform::os::ServeHeldHandOvers();
    return platform::os::HandOversOutstanding() <= handOversBefore;
  })) << platform::os::HandOversOutstanding() << " hand-overs outstanding, " << handOversBefore
      << " before the posts";
}

const Row kRows[] = {
    {"VideoRun", Target::kVideo, Path::kRun},
    {"VideoRefusedFull", Target::kVideo, Path::kRefusedFull},
    {"VideoRefusedFinishing", Target::kVideo, Path::kRefusedFinishing},
    {"VideoQueuedAtFinish", Target::kVideo, Path::QueuedAtFinish},
    {"VideoNoProcedure", Target::kVideo, Path::kNoProcedure},
    {"AuxRun", Target::kAux, Path::kRun},
    {"AuxRefusedFull", Target::kAux, Path::kRefusedFull},
    {"AuxRefusedFinishing", Target::kAux, Path::kRefusedFinishing},
    {"AuxQueuedAtFinish", Target::kAux, Path::QueuedAtFinish},
    {"AuxNoProcedure", Target::kAux, Path::kNoProcedure},
    {"AudioRun", Target::kAudio, Path::kRun},
    {"AudioRefusedFull", Target::kAudio, Path::kRefusedFull},
    {"AudioRefusedFinishing", Target::kAudio, Path::kRefusedFinishing},
    {"AudioQueuedAtFinish", Target::kAudio, Path::QueuedAtFinish},
    {"AudioNoProcedure", Target::kAudio, Path::kNoProcedure},
};

INSTANTIATE_TEST_SUITE_P(Paths, MediaMsgRefsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

// Posted while the last holder lets go: the streams' encoders and timers
// reach the video and aux objects without a reference of their own, also
// while the destructor takes those streams apart. A post then must take
// nothing: a count raised from 0 would have the handler destroy the object
// a second time, on the video thread, beside the destructor already
// running. The object is held at the count its destructor starts with.
enum class Dying { kVideo, kAux };

class MediaMsgDyingTargetTest : public ::testing::TestWithParam<Dying> {
 protected:
  void SetUp() override {
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    procs.data = CRTCAux::ProcessDataMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, kBlockerId));
  }
  void TearDown() override {
    media_testing::QueueBlocker::Open();
    DrainQueue(kRtcVideoMsgQueue);
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
  }
};

TEST_P(MediaMsgDyingTargetTest, APostOnceTheLastHolderLetGoTakesNothing) {
  constexpr uint32_t kOwnSessionId = 7171;
  CRTCVideo* video = nullptr;
  CRTCAux* aux = nullptr;
  CRTCVideoBase* object = nullptr;
  if (GetParam() == Dying::kVideo) {
    object = video = CRTCVideo::Create(kOwnSessionId);
  } else {
    object = aux = CRTCAux::Create(kOwnSessionId);
  }
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->DecRef(), 0) << "the last holder let go";
  media_testing::QueueBlocker::Block(kRtcVideoMsgQueue, kBlockerId);
  const uint32_t record[3] = {1, 800, 900};
  const int32_t posted =
      video != nullptr
          ? video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE, 0, 0, record,
                                    sizeof(record))
          : aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR, 0, 0, record,
                                 sizeof(uint32_t), kRtcAuxMsgModePost);
  const int32_t count = object->GetRefCount();
  EXPECT_NE(posted, 0) << "an object being destroyed takes no more work";
  EXPECT_EQ(count, 0) << "the post raised the count of an object being destroyed";
  media_testing::QueueBlocker::Open();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  if (count == 0) {
    // The destructor's own end: taken back once, given back once.
    object->AddMsgRef();
    if (video != nullptr) {
      video->Release();
    } else {
      aux->Release();
    }
  }
  // Otherwise the handler gave the raised count back and destroyed it.
}

INSTANTIATE_TEST_SUITE_P(Objects, MediaMsgDyingTargetTest,
                         ::testing::Values(Dying::kVideo, Dying::kAux),
                         [](const ::testing::TestParamInfo<Dying>& info) {
                           return std::string(info.param == Dying::kVideo ? "Video" : "Aux");
                         });

}  // namespace
}  // namespace media_msg_refs_test
