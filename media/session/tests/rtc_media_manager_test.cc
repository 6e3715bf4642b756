// The session registry: ids, references across threads, deletion.
#include "media/session/rtc_media_manager.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/session/media_msg.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_capture.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "support/thread/callback_slot.h"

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

// The application deletes a session from inside one of the layer's
// deliveries while something else still holds it, and the holder's release
// comes inside a delivery too: the session's teardown waits for its own
// threads' deliveries, so it is never done there. The last reference goes
// to the video queue, which destroys the session on its own thread (its
// audio object with the close the teardown posts to the audio queue); while
// the queues are stopping, it waits for the shutdown. Until then the
// session's own objects still find it for the work they post.
TEST_F(MediaManagerTest, ALastReleaseInsideADeliveryIsDestroyedByTheVideoQueue) {
  MediaMsgProcs procs = {};
  procs.video = CRTCVideo::ProcessVideoMsg;
  CMediaMsg::SetMsgProcs(procs);
  ASSERT_EQ(g_MediaMsg.Init(), 0);
  constexpr uint32_t kRunnerId = 78;
  ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Register(kRtcVideoMsgQueue, kRunnerId));
  unsigned long videoThread = 0;
  ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, [&] {
    videoThread = static_cast<unsigned long>(pthread_self());
  }));
  media_testing::QueueRunner::Clear();

  struct Case {
    const char* name;
    bool queueRuns;
  };
  for (const Case& c : {Case{"the video queue runs", true}, Case{"the queues stopped", false}}) {
    SCOPED_TRACE(c.name);
    media_testing::ResetFakeStreams();
    const uint32_t id = Create();
    ASSERT_NE(id, kMediaIdNone);
    CMedia* held = GetMediaObject(id);
    ASSERT_NE(held, nullptr);
    const void* video = held->m_pVideo;
    MediaManager().DeleteMedia(id);
    created_.clear();
    CMedia* found = MediaManager().HoldSessionOf(id, video);
    EXPECT_EQ(found, held) << "the deleted session's own object still finds it";
    EXPECT_EQ(MediaManager().HoldSessionOf(id, &found), nullptr) << "nothing else does";
    if (found != nullptr) ReleaseMediaObject(found);
    if (!c.queueRuns) {
      ASSERT_EQ(g_MediaMsg.Finish(), 0);
    }
    {
      rtc_thread::CallOutMark delivery;
      ReleaseMediaObject(held);
    }
    EXPECT_EQ(FakeStreams().destroyed.load(), 0) << "not destroyed inside the delivery";
    if (c.queueRuns) {
      ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
      EXPECT_EQ(MediaManager().HoldSessionOf(id, video), nullptr)
          << "the session destroyed by the video queue";
      // Its audio object goes with the close its teardown posts behind the
      // application's, on the audio queue.
      ASSERT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue));
      EXPECT_NE(FakeStreams().destroyThread.load(), static_cast<unsigned long>(pthread_self()))
          << "its audio freed by a queue, not inside the delivery";
    } else {
      MediaManager().ReleaseOrphans();
      EXPECT_NE(FakeStreams().destroyThread.load(), videoThread) << "destroyed at shutdown";
    }
    EXPECT_EQ(FakeStreams().destroyed.load(), 1);
    EXPECT_EQ(MediaManager().HoldSessionOf(id, video), nullptr) << "gone";
  }
  CMediaMsg::SetMsgProcs(MediaMsgProcs{});
}

TEST_F(MediaManagerTest, ConcurrentLookupsAndDeletionNeverUseAFreedSession) {
  const uint32_t id = Create();
  ASSERT_NE(id, kMediaIdNone);
  std::atomic<bool> stop{false};
  std::atomic<int> holding{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      bool counted = false;
      while (!stop.load()) {
        CMediaHold media(id);
        if (media) {
          EXPECT_EQ(media->GetSessionId(), id);
          if (!counted) {
            counted = true;
            holding.fetch_add(1);
          }
        }
      }
    });
  }
  // Every reader holds the session at least once before it goes.
  ASSERT_TRUE(media_testing::WaitFor([&] { return holding.load() == 3; }, 30000));
  MediaManager().DeleteMedia(id);
  created_.clear();
  stop = true;
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(FakeStreams().destroyed.load(), 1) << "destroyed exactly once";
}

// What the video and auxiliary objects of the session being deleted held
// when each of its connections was destroyed.
struct DetachCheck {
  CRTCVideo* video = nullptr;
  CRTCAux* aux = nullptr;
  std::atomic<int> destroyed{0};
  std::atomic<int> stillAttached{0};
};
DetachCheck* g_detach = nullptr;

void CheckDetachedBeforeDestroy(const void* connection) {
  const CRTCVideoBase* objects[2] = {g_detach->video, g_detach->aux};
  for (const CRTCVideoBase* object : objects) {
    if (object != nullptr && (static_cast<const void*>(object->GetSendConnection()) == connection ||
                              static_cast<const void*>(object->GetRecvConnection()) == connection)) {
      g_detach->stillAttached.fetch_add(1);
    }
  }
  g_detach->destroyed.fetch_add(1);
}

// A session's connections are taken from its video and auxiliary objects
// before they are destroyed, so a packet those objects handle meanwhile never
// reaches a connection being torn down.
TEST_F(MediaManagerTest, DeletedSessionDetachesItsConnectionsBeforeDestroyingThem) {
  CMedia* media = nullptr;
  const uint32_t id = MediaManager().CreatMedia(&media, 1);
  ASSERT_NE(id, kMediaIdNone);
  ASSERT_NE(media, nullptr);
  ASSERT_TRUE(media->HasTroxConnections());
  DetachCheck check;
  check.video = media->m_pVideo;
  check.aux = media->m_pAux;
  ASSERT_NE(check.video->GetSendConnection(), nullptr) << "the session handed its connections on";
  g_detach = &check;
  RtcTroxSetDestroyObserverForTesting(CheckDetachedBeforeDestroy);
  MediaManager().DeleteMedia(id);
  RtcTroxSetDestroyObserverForTesting(nullptr);
  g_detach = nullptr;
  EXPECT_EQ(check.destroyed.load(), 2) << "the send and the receive connection";
  EXPECT_EQ(check.stillAttached.load(), 0) << "a connection was destroyed while still attached";
}

// The video and auxiliary objects outlive their session while a queued
// message or a timer holds them, and what runs then (a TMMBR resend, a
// received report left waiting for busy tables) still protects or
// unprotects with the session's SRTP holder: the holder goes with the last
// of the three, not with the session.
TEST_F(MediaManagerTest, TheVideoSrtpHolderLivesAsLongAsAnObjectThatUsesIt) {
  CMedia* media = nullptr;
  const uint32_t id = MediaManager().CreatMedia(&media, 0);
  ASSERT_NE(id, kMediaIdNone);
  ASSERT_NE(media, nullptr);
  CRTCVideo* video = media->m_pVideo;
  CRTCAux* aux = media->m_pAux;
  CRTCVideoSrtp* holder = media->m_pVideoSrtp;
  ASSERT_NE(video, nullptr);
  ASSERT_NE(aux, nullptr);
  ASSERT_NE(holder, nullptr);
  // As the stream opens hand it over, and as queued messages hold them.
  video->SetMediaSrtpPtr(holder);
  aux->SetMediaSrtpPtr(holder);
  video->AddMsgRef();
  aux->AddMsgRef();
  MediaManager().DeleteMedia(id);
  EXPECT_EQ(MediaManager().SessionCount(), 0u) << "the session itself is gone";
  constexpr uint32_t kSsrc = 0x1234;
  // Under AddressSanitizer a holder freed with the session is a report here.
  const uint32_t sent = video->GetVideoSrtp()->OXE_SrtpGetLastSendSn(kSsrc);
  video->ReleaseMsgRef();
  EXPECT_EQ(aux->GetVideoSrtp()->OXE_SrtpGetLastSendSn(kSsrc), sent)
      << "the auxiliary object still reads the holder once the video object is gone";
  aux->ReleaseMsgRef();
}

// The capture object of a session, with the camera it reports as current.
CRTCVideoCapture* CaptureOf(uint32_t id, const char* cameraId) {
  CMediaHold media(id);
  CRTCVideoCapture* capture = media ? media->GetVideoCapture() : nullptr;
  if (capture != nullptr) {
    capture->SetCurrentCameraForTesting(cameraId, "a camera name");
  }
  return capture;
}

TEST_F(MediaManagerTest, CameraSearchFindsAnotherSessionOnTheSameCamera) {
  media_testing::LogCapture log;
  const uint32_t picture = Create();
  const uint32_t front = Create();
  const uint32_t back = Create();
  const uint32_t frontToo = Create();
  ASSERT_NE(CaptureOf(picture, nullptr), nullptr) << "sessions have a video capture";
  CaptureOf(front, "usb:front");
  CaptureOf(back, "usb:back");
  CRTCVideoCapture* asking = CaptureOf(frontToo, "usb:front");

  struct Case {
    const char* name;
    uint32_t own;
    const char* camera;
    uint32_t found;
  };
  const Case cases[] = {
      {"the other session on the camera", frontToo, "usb:front", front},
      {"the first match in id order", kMediaIdNone, "usb:front", front},
      {"its own session is skipped", back, "usb:back", kMediaIdNone},
      {"ids are compared whole", frontToo, "usb:fron", kMediaIdNone},
      {"no session on that camera", frontToo, "usb:side", kMediaIdNone},
      {"no camera shares nothing", front, "", kMediaIdNone},
  };
  for (const Case& c : cases) {
    RtcCurrentCameraInfo request = {};
    snprintf(request.szCameraID, sizeof(request.szCameraID), "%s", c.camera);
    snprintf(request.szCameraName, sizeof(request.szCameraName), "another name");
    CMedia* media = MediaManager().GetAnotherMediaObjectByCameraInfo(c.own, &request);
    EXPECT_EQ(media != nullptr ? media->GetSessionId() : kMediaIdNone, c.found) << c.name;
    if (media != nullptr) {
      ReleaseMediaObject(media);
    }
  }

  // The process-wide entry asks with the capture's own current camera and
  // hands out a reference: the session outlives its deletion until released.
  CMedia* other = GetAnotherMediaObjectByCameraInfo(frontToo, asking);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetSessionId(), front);
  MediaManager().DeleteMedia(front);
  EXPECT_NE(other->GetVideoCapture(), nullptr) << "the reference keeps the session";
  ReleaseMediaObject(other);
  EXPECT_EQ(GetAnotherMediaObjectByCameraInfo(frontToo, asking), nullptr)
      << "a deleted session is not found";

  EXPECT_EQ(GetAnotherMediaObjectByCameraInfo(frontToo, nullptr), nullptr);
  EXPECT_TRUE(log.Contains("reqCameraInfo is null."));
  EXPECT_EQ(MediaManager().GetAnotherMediaObjectByCameraInfo(frontToo, nullptr), nullptr);
  EXPECT_TRUE(log.Contains("reqCameraInfo is NULL!"));
}

// Three sessions or more on one camera: a session that joins it joins the
// engine capture that runs it, not the first session in id order (which may
// still be opening, or stopped), and a picture of the camera reaches every
// other session on it.
TEST_F(MediaManagerTest, CameraSearchAmongSeveralSessionsPrefersTheRunningCapture) {
  const uint32_t opening = Create();
  const uint32_t running = Create();
  const uint32_t elsewhere = Create();
  const uint32_t joining = Create();
  CaptureOf(opening, "usb:front");
  CRTCVideoCapture* runs = CaptureOf(running, "usb:front");
  CaptureOf(elsewhere, "usb:back");
  CRTCVideoCapture* asking = CaptureOf(joining, "usb:front");
  ASSERT_NE(runs, nullptr);
  int engineCapture = 0;
  runs->SetCaptureForTesting(&engineCapture, kRtcCaptureTypeCamera);
  runs->SetStartedForTesting(true);

  CMedia* found = GetAnotherMediaObjectByCameraInfo(joining, asking);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetSessionId(), running) << "the session whose capture runs the camera";
  ReleaseMediaObject(found);
  runs->SetStartedForTesting(false);
  found = GetAnotherMediaObjectByCameraInfo(joining, asking);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetSessionId(), opening) << "none runs: the first in id order";
  ReleaseMediaObject(found);

  struct Case {
    const char* name;
    size_t max;
    std::vector<uint32_t> found;
  };
  const Case cases[] = {
      {"every other session on the camera, in id order", 8, {opening, running}},
      {"no more than asked for", 1, {opening}},
      {"none asked for", 0, {}},
  };
  for (const Case& c : cases) {
    CMedia* out[8] = {};
    const size_t count = GetOtherMediaObjectsByCameraInfo(joining, asking, out, c.max);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < count; ++i) {
      ids.push_back(out[i]->GetSessionId());
      ReleaseMediaObject(out[i]);
    }
    EXPECT_EQ(ids, c.found) << c.name;
  }
  runs->SetCaptureForTesting(nullptr, kRtcCaptureTypeCamera);
}

TEST_F(MediaManagerTest, SecondSessionOnACameraFindsTheFirstOnesPreprocessingOutput) {
  const uint32_t first = Create();
  const uint32_t second = Create();
  CaptureOf(first, "usb:front");
  CRTCVideoCapture* asking = CaptureOf(second, "usb:front");
  auto output = [](uint32_t, void*) -> int32_t { return 0; };
  {
    CMediaHold media(first);
    ASSERT_TRUE(media);
    media->m_pVideo->SetFrameOutputsForTesting(output, nullptr, nullptr);
  }
  uint32_t otherId = 0;
  EXPECT_EQ(GetAnotherPreProcessCallbackByCameraInfo(second, asking, &otherId),
            static_cast<RtcPreprocessOutputFunc>(output));
  EXPECT_EQ(otherId, first) << "the session whose callback it is";
  otherId = 0;
  EXPECT_EQ(GetAnotherPreProcessCallbackByCameraInfo(first, CaptureOf(first, "usb:back"), &otherId),
            nullptr)
      << "no other session on that camera";
  EXPECT_EQ(otherId, 0u) << "the id is left alone";
}

// A camera's notices and pictures are no longer the application's news once
// it closed (or deleted) every capture on that camera, before that close has
// run on the media thread; while one capture on it is open they still are.
TEST_F(MediaManagerTest, ACameraWhoseCapturesTheApplicationClosedIsNoLongerItsNews) {
  const uint32_t first = Create();
  const uint32_t second = Create();
  const uint32_t elsewhere = Create();
  CaptureOf(first, "usb:front");
  CRTCVideoCapture* asking = CaptureOf(second, "usb:front");
  CaptureOf(elsewhere, "usb:back");
  auto output = [](uint32_t, void*) -> int32_t { return 0; };
  {
    CMediaHold media(first);
    ASSERT_TRUE(media);
    media->m_pVideo->SetFrameOutputsForTesting(output, nullptr, nullptr);
  }
  const uint32_t front = RtcCameraCrcId("usb:front");
  const uint32_t back = RtcCameraCrcId("usb:back");
  auto stop = [](uint32_t id) {
    CMediaHold media(id);
    ASSERT_TRUE(media);
    media->m_pVideo->CaptureDeliveries().Stop();
  };

  EXPECT_FALSE(MediaManager().CameraClosedByApplication(front)) << "both captures open";
  EXPECT_FALSE(MediaManager().CameraClosedByApplication(RtcCameraCrcId("usb:side")))
      << "a camera no session captures from is news as ever";
  stop(second);
  EXPECT_FALSE(MediaManager().CameraClosedByApplication(front))
      << "the first session still captures from it";
  uint32_t otherId = 0;
  EXPECT_NE(GetAnotherPreProcessCallbackByCameraInfo(second, asking, &otherId), nullptr)
      << "the first session still takes the pictures it shares";
  stop(first);
  EXPECT_TRUE(MediaManager().CameraClosedByApplication(front)) << "both closed";
  EXPECT_EQ(GetAnotherPreProcessCallbackByCameraInfo(second, asking, &otherId), nullptr)
      << "a session that closed its capture gets no shared pictures";
  EXPECT_FALSE(MediaManager().CameraClosedByApplication(back)) << "another camera is not";

  {
    CMediaHold media(first);
    ASSERT_TRUE(media);
    media->m_pVideo->CaptureDeliveries().Resume();
  }
  EXPECT_FALSE(MediaManager().CameraClosedByApplication(front)) << "opened again";
  // A deleted session is still looked at while it lives on (a reference
  // held elsewhere): its capture delivers nothing, whatever it was.
  CMedia* held = GetMediaObject(first);
  ASSERT_NE(held, nullptr);
  MediaManager().DeleteMedia(first);
  EXPECT_TRUE(MediaManager().CameraClosedByApplication(front)) << "deleted while held";
  ReleaseMediaObject(held);
}

TEST_F(MediaManagerTest, LastDeletionIsLogged) {
  media_testing::LogCapture log;
  const uint32_t id = Create();
  MediaManager().DeleteMedia(id);
  created_.clear();
  EXPECT_TRUE(log.Contains("all media objs have deleted, stop max spokesman timer!"));
}

}  // namespace
