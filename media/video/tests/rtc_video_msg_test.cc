// Video messages on "rtc_m_v": the posting pattern (off the queue thread a
// request is posted and answered at once, on it the work runs), the ids
// refused after the up side was closed, the limits of a posted block, the
// references a queued message holds, and the procedure's dispatch.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "media/session/media_msg.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"

namespace rtc_video_msg_test {
namespace {

using media_testing::DrainQueue;
using media_testing::LogCapture;

// Receiver ids under which SetUp registers the blocker and the runner on the video queue. The test
// that fills the queue posts its ticks to kBlockerId + 40, that is 117, an id the fixture
// registers nothing for, so keep that number free when adding ids.
constexpr uint32_t kBlockerId = 77;
constexpr uint32_t kRunnerId = 78;
// The expected log lines spell this number out as "MediaId 5151", so changing it means changing
// those strings too.
constexpr uint32_t kSessionId = 5151;

// Starts the message bus with the video procedure and creates one video object. The fixture holds
// one reference to that object, so the tests read a count of 1 as "nothing waits", and each queued
// message adds one to it.
class VideoMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is zeroed and given the video procedure alone, and it is installed before Init
    // starts the bus. TearDown puts an empty table back after Finish, so the procedure does not
    // stay installed for later tests.
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    // A fatal assertion inside a helper only returns from that helper. The wrapper makes SetUp
    // stop as well, instead of going on with a queue that has no blocker or runner.
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, kBlockerId));
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Register(kRtcVideoMsgQueue, kRunnerId));
    video = CRTCVideo::Create(kSessionId);
    ASSERT_NE(video, nullptr);
  }
  void TearDown() override {
    // The order matters. A test that stopped at a fatal assertion may leave the queue blocked, so
    // it is opened before the drain. The drain comes before the release and Finish, so that
    // waiting messages are handled while the bus still runs. The pointer is null when a test gave
    // up the reference itself or when creation failed.
    OpenQueue();
    DrainQueue(kRtcVideoMsgQueue);
    if (video != nullptr) {
      video->Release();
    }
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    media_testing::QueueRunner::Clear();
  }

  void BlockQueue() { media_testing::QueueBlocker::Block(kRtcVideoMsgQueue, kBlockerId); }
  void OpenQueue() { media_testing::QueueBlocker::Open(); }
  // Runs the body on the video queue's own thread. Callers read locals that the body writes by
  // reference as soon as this returns, so they rely on Run waiting until the body has finished.
  void RunOnVideoThread(std::function<void()> body) {
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, std::move(body));
  }

  CRTCVideo* video = nullptr;
};

TEST_F(VideoMsgTest, OffTheQueueThreadARequestIsPostedAndAnsweredAtOnce) {
  LogCapture log;
  // The second argument, 7, is the number the record below starts with, which is how the bit-rate
  // request names its up stream.
  video->GetUpStream(2)->SetIdentityForTesting(1000, 7);
  // With the queue thread held, the state between posting and handling stands still and can be
  // checked: two references (the fixture's and the message's), one message waiting, and no handler
  // line in the log yet.
  BlockQueue();
  const uint32_t record[3] = {7, 800, 900};
  EXPECT_EQ(video->SetEncBitrate(record), 0) << "the poster is answered before the handler runs";
  EXPECT_EQ(video->GetRefCount(), 2) << "the queued message holds a reference";
  EXPECT_EQ(GetRtcVideoMsgRemain(), 1u);
  EXPECT_FALSE(log.Contains("ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE"));
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("Send Msg MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE"));
  EXPECT_TRUE(log.Contains("ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE MediaId 5151"));
  EXPECT_EQ(video->GetRefCount(), 1) << "the handler gave its reference back";
}

TEST_F(VideoMsgTest, OnTheQueueThreadTheWorkRunsAndNothingIsPosted) {
  LogCapture log;
  // Both start at values the checks reject, 1 and 99, so the test fails if the body never runs.
  int32_t result = 1;
  uint32_t posted = 99;
  RunOnVideoThread([&] {
    // Both readings are taken on the queue's thread. While the body occupies that thread no
    // message can be taken off, so one posted by SendKeyFrame would still be waiting at the second
    // reading and show up in the difference.
    const uint32_t before = GetRtcVideoMsgRemain();
    result = video->SendKeyFrame();
    posted = GetRtcVideoMsgRemain() - before;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(posted, 0u) << "nothing was posted";
  EXPECT_TRUE(log.Contains("SendKeyFrame"));
  EXPECT_FALSE(log.Contains("Send Msg MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME"));
}

// The network layer's notices (key-frame pacing, bit-rate decisions) reach
// the video object with the layer's own locks held: they only post, also on
// the queue thread, and the work runs later from the queue.
TEST_F(VideoMsgTest, NetworkNoticesArePostedEvenFromTheQueueThread) {
  LogCapture log;
  video->GetUpStream(3)->SetIdentityForTesting(2000, 9);
  const uint32_t record[3] = {9, 100, 200};
  struct Case {
    const char* name;
    std::function<void()> notice;
    const char* handled;
  };
  const Case cases[] = {
      {"key-frame reissue", [&] { video->ReissueIDR(7); },
       "ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR MediaId 5151"},
      {"bit-rate decision", [&] { EXPECT_EQ(video->SetEncBitrate(record), 0); },
       "ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE MediaId 5151"},
  };
  // Each notice is made on the queue thread, where SendKeyFrame would do its work directly. The
  // "ProcessQARNMsg" line counted here comes from the message procedure, so exactly one of them
  // shows that the notice took the way through the queue. The drain has to come first because the
  // work runs only after the notice has returned.
  for (const Case& c : cases) {
    RunOnVideoThread(c.notice);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    EXPECT_EQ(log.Count(c.handled), 1u) << c.name << " was handled from the queue";
  }
}

// A peer's reports can set off a rate decision each (the strategy's rates
// for the receive tracks and the up streams, the network layer's bit-rate
// notice per up stream): while one of a kind waits, later ones only replace
// the record it carries out, so a flood leaves one message per kind and up
// stream, and the handler applies the latest decision.
TEST_F(VideoMsgTest, AFloodOfRateDecisionsWaitsAsOneMessagePerKindCarryingTheLatest) {
  LogCapture log;
  video->GetUpStream(1)->SetIdentityForTesting(1000, 7);
  video->GetUpStream(2)->SetIdentityForTesting(2000, 9);
  // Holding the queue keeps the first message of each kind waiting during the whole loop, so every
  // later decision finds one to merge into.
  BlockQueue();
  constexpr uint32_t kDecisions = 2000;
  // Each round makes three decisions, one table and one record for stream 7 and for stream 9. Over
  // 2000 rounds that is 6000 decisions: the first three are queued and the other 5997, which is 3
  // * 1999, are counted as merged.
  for (uint32_t n = 1; n <= kDecisions; ++n) {
    SvcDownTmmbrTable table = {};
    table.count = 1;
    table.entries[0].ssrc = 0x3333;
    table.entries[0].tmmbr = n;
    ASSERT_EQ(video->UpdateDownStreamTmmbr(&table), 0);
    for (uint32_t stream : {7u, 9u}) {
      // The stream number leads the record and keeps the two streams apart. A merge that looked at
      // the message id alone would let stream 9 overwrite the decision for stream 7 and leave two
      // messages instead of three.
      const uint32_t record[3] = {stream, n, 2 * n};
      ASSERT_EQ(video->SetEncBitrate(record), 0);
    }
  }
  EXPECT_EQ(GetRtcVideoMsgRemain(), 3u) << "one rate table, one notice per up stream";
  EXPECT_EQ(video->GetMergedNetworkWork(), 3u * (kDecisions - 1));
  EXPECT_EQ(video->GetRefCount(), 4) << "each waiting message holds one reference";
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  // The rounds count upwards, so a value of 2000 proves that the table of the last round was
  // applied and not the one first queued.
  EXPECT_EQ(video->GetStatistics()->GetDownStreamTmmbr(), kDecisions) << "the latest table was applied";
  EXPECT_EQ(log.Count("ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR"), 1u);
  EXPECT_EQ(log.Count("ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE"), 2u);
  EXPECT_EQ(video->GetRefCount(), 1);

  // Once handled, the next decision is posted again.
  SvcDownTmmbrTable table = {};
  table.count = 1;
  table.entries[0].ssrc = 0x3333;
  // A value other than the 2000 already applied, so that the check below can only pass if this new
  // decision was handled.
  table.entries[0].tmmbr = 77;
  ASSERT_EQ(video->UpdateDownStreamTmmbr(&table), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(video->GetStatistics()->GetDownStreamTmmbr(), 77u);
}

// Work that can come without limit (ticks, reissues) is shed once the
// queue is half full; a coalesced rate decision is bounded (one waiting
// message) and goes on the request lane, so it still finds room behind a
// queue whose thread stalled long enough for the ticks to fill their half.
TEST_F(VideoMsgTest, ARateDecisionFindsRoomWhenTicksFilledTheNetworksHalf) {
  BlockQueue();
  uint32_t ticks = 0;
  // Fills the queue with ticks on the network lane until the bus refuses one. They go straight to
  // the bus and not through the video object, so they take no reference to it. The bound on the
  // count ends the loop even if nothing is refused: it then stops at 2049 ticks, and the check
  // against 1024 below fails.
  while (g_MediaMsg.MediaMsgAsynSend(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, 0, 0, nullptr, 0, kRtcVideoMsgQueue, 0,
                                     kRtcVideoMsgQueue, kBlockerId + 40, kMediaMsgSpare,
                                     MediaMsgLane::kNetwork) == 0 &&
         ticks <= 2048) {
    ++ticks;
  }
  ASSERT_GT(ticks, 0u);
  ASSERT_LE(ticks, 1024u) << "the network's work stops at half the queue";
  const uint32_t queued = GetRtcVideoMsgRemain();
  SvcDownTmmbrTable table = {};
  table.count = 1;
  table.entries[0].ssrc = 0x3333;
  table.entries[0].tmmbr = 640;
  // Created after the loop, so that the refusal which ended the loop lies before the watched span
  // and only the rate decision is judged.
  const CMediaRefusalWatch watch;
  ASSERT_EQ(video->UpdateDownStreamTmmbr(&table), 0);
  EXPECT_FALSE(watch.Refused()) << "the decision was shed with the ticks";
  EXPECT_EQ(GetRtcVideoMsgRemain(), queued + 1);
  OpenQueue();
  ASSERT_TRUE(media_testing::WaitFor([] { return GetRtcVideoMsgRemain() == 0; }));
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(video->GetStatistics()->GetDownStreamTmmbr(), 640u);
}

TEST_F(VideoMsgTest, StatisticsTmmbrAndKeyFrameIdsAreRefusedWhileTheUpSideIsClosed) {
  LogCapture log;
  BlockQueue();
  const uint32_t word = 0;
  // The close is only posted and the queue is blocked, yet the object stops accepting at once. The
  // switch is therefore made on the posting side, before the close itself has been handled.
  ASSERT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(video->IsAcceptStreamMsg(), 0u);
  struct Case {
    uint32_t id;
    int32_t whileClosed;
  };
  // The first three ids are refused after the close, while the last two still get through. When an
  // id is added to or taken from the refused ones, its expected result belongs in this table.
  const Case cases[] = {{MEDIA_MSG_ASYN_VIDEO_INSPECT, -1},
                        {MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR, -1},
                        {MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR, -1},
                        {MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, 0},
                        {MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR, 0}};
  // Read after the close was posted, so the reference held by the close message is already
  // included. The two accepted ids must then add exactly 2, and the three refused ones nothing.
  const int32_t refsBefore = video->GetRefCount();
  int32_t accepted = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(video->VideoSendAsynMsg(c.id, 0, 0, &word, sizeof(word)), c.whileClosed)
        << "id " << c.id << " while closed";
    accepted += c.whileClosed == 0 ? 1 : 0;
  }
  EXPECT_EQ(video->GetRefCount(), refsBefore + accepted) << "a refused post takes no reference";
  EXPECT_TRUE(log.Contains(
      "Can't send any asyn msg for CRTCVideo obj has been deleted, ulMsgId=63"));
  // Posting the open lifts the refusal at once, again before any handler has run. All five ids are
  // accepted from here on.
  ASSERT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM, 0, 0, nullptr, 0), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(video->VideoSendAsynMsg(c.id, 0, 0, &word, sizeof(word)), 0)
        << "id " << c.id << " after the open was posted";
  }
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(video->GetRefCount(), 1) << "every handled message gave its reference back";
}

TEST_F(VideoMsgTest, ParameterLimitsAreCheckedBeforeAnythingIsTaken) {
  LogCapture log;
  struct Case {
    const char* name;
    uint32_t length;
    int32_t result;
  };
  // The limits are checked in two places with different results. The video object answers -1 for
  // 10,217 bytes, whereas 10,153 bytes get past it and are turned down by the bus with its own
  // code. One byte less is posted.
  const Case cases[] = {
      {"10,217 bytes: refused before allocating", 10217, -1},
      {"10,153 bytes: refused by the bus", 10153, kMediaMsgTooLarge},
      {"10,152 bytes: the largest block the bus takes", 10152, 0},
  };
  // As long as the longest case, so every length passed below stays inside the buffer.
  std::vector<uint8_t> params(10217, 0x5A);
  // Keeps the one accepted message waiting, so its reference still shows when the count is read: 1
  // for the fixture plus 1 for the message. A refusal that kept its reference would raise the
  // count above 2.
  BlockQueue();
  for (const Case& c : cases) {
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, 0, 0, params.data(),
                                      c.length),
              c.result)
        << c.name;
  }
  EXPECT_EQ(video->GetRefCount(), 2) << "only the posted message holds a reference";
  EXPECT_TRUE(log.Contains("TAINTED_SCALAR fail!"));
  EXPECT_TRUE(log.Contains("msg size err"));
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(video->GetRefCount(), 1);
}

TEST_F(VideoMsgTest, IdsWithoutHandlerAreLoggedAndGiveTheirReferenceBack) {
  LogCapture log;
  // Posting succeeds because an id is matched to a handler only when the message is processed. The
  // log prints the ids in hexadecimal, so 40 appears as 0x28 and 89 as 0x59.
  for (uint32_t id : {40u, 50u, 60u, 80u, 89u}) {
    ASSERT_EQ(video->VideoSendAsynMsg(id, 0, 0, nullptr, 0), 0) << "id " << id;
  }
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  for (const char* line : {"Error App Msg ID=0x28", "Error App Msg ID=0x32",
                           "Error App Msg ID=0x3c", "Error App Msg ID=0x50",
                           "Error App Msg ID=0x59"}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
  EXPECT_EQ(video->GetRefCount(), 1);
}

TEST_F(VideoMsgTest, ShortRecordsAreNotHandedToTheirHandler) {
  LogCapture log;
  // Eight bytes are too few for both requests: the open expects 800, and the bit-rate record used
  // elsewhere here is three 32-bit words, 12 bytes. Both posts still return 0, since the length is
  // judged on the queue side, and the references must come back although neither record is used.
  const uint8_t shortRecord[8] = {};
  ASSERT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM, 0, 0, shortRecord,
                                    sizeof(shortRecord)),
            0);
  ASSERT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE, 0, 0, shortRecord,
                                    sizeof(shortRecord)),
            0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("msg(31) param too short: 8 < 800"));
  EXPECT_TRUE(log.Contains("MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE pInfo is null"));
  EXPECT_EQ(video->GetRefCount(), 1);
}

TEST_F(VideoMsgTest, MalformedMessagesAreLoggedAndDropped) {
  LogCapture log;
  // These blocks go directly to the bus, because VideoSendAsynMsg would put a real object into the
  // message. The same zeroed buffer is sent twice, first with all 24 bytes and then with only 4,
  // and the two log lines below show that both are dropped.
  const uint8_t noObject[24] = {};
  ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, 0, 0, 0, 0, noObject,
                                        sizeof(noObject), kRtcVideoMsgQueue, 0, kRtcVideoMsgQueue,
                                        kRtcVideoMsgRecvId, kMediaMsgSpare),
            0);
  ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, 0, 0, 0, 0, noObject,
                                        4, kRtcVideoMsgQueue, 0, kRtcVideoMsgQueue,
                                        kRtcVideoMsgRecvId, kMediaMsgSpare),
            0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("pVideo is null!"));
  EXPECT_TRUE(log.Contains("ProcessQARNMsg input para error!"));
}

TEST_F(VideoMsgTest, ObjectReleasedWhileMessagesWaitIsDeletedAfterTheLastHandler) {
  LogCapture log;
  BlockQueue();
  ASSERT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, 0, 0, nullptr, 0), 0);
  ASSERT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP, 0, 0, nullptr, 0), 0);
  video->Release();
  // The fixture's reference is gone, so the pointer is cleared to keep TearDown from releasing it
  // a second time. From here only the two queued messages keep the object alive.
  video = nullptr;
  EXPECT_FALSE(log.Contains("~CRTCVideo]")) << "queued messages keep the object alive";
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  const std::string text = log.Text();
  const size_t lastHandler = text.find("ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP");
  const size_t deleted = text.find("~CRTCVideo]");
  // Both positions are checked before they are compared. npos is the largest size_t, so a missing
  // destructor line would otherwise pass as "later than the last handler".
  ASSERT_NE(lastHandler, std::string::npos) << "the last handler still ran";
  ASSERT_NE(deleted, std::string::npos) << "the procedure deleted the object";
  EXPECT_LT(lastHandler, deleted) << "deleted only after its last handler";
}

TEST_F(VideoMsgTest, QueuedMessageKeepsItsSessionUntilHandled) {
  LogCapture log;
  media_testing::ResetFakeStreams();
  // The factory is global and has to be in place before the session is created. It is reset at the
  // end of the test so that later tests do not get fake streams.
  RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
  CMedia* media = nullptr;
  const uint32_t id = MediaManager().CreatMedia(&media, 0);
  ASSERT_NE(id, 0u);
  ASSERT_NE(media->m_pVideo, nullptr) << "every session has its video object";
  // The count as IncRef answers it, given back at once.
  auto refs = [media] {
    const int32_t count = media->IncRef() - 1;
    media->DecRef();
    return count;
  };
  // Taken as a baseline because the session may already be held by more than one owner. Only the
  // difference of one made by the queued message matters.
  const int32_t before = refs();
  BlockQueue();
  ASSERT_EQ(media->m_pVideo->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, 0, 0, nullptr,
                                              0),
            0);
  EXPECT_EQ(refs(), before + 1) << "the queued message holds the session";
  // The manager gives up the session while the message still waits. From here on the media pointer
  // must not be used, since the drain below lets the last reference go.
  MediaManager().DeleteMedia(id);
  EXPECT_FALSE(log.Contains("~CRTCVideo]")) << "the session and its video wait for the message";
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME MediaId " +
                           std::to_string(id)));
  EXPECT_TRUE(log.Contains("~CRTCVideo]")) << "the last reference went with the handler";
  EXPECT_EQ(MediaManager().SessionCount(), 0u);
  RtcAudioSetStreamMgrFactory(nullptr);
}

}  // namespace
}  // namespace rtc_video_msg_test
