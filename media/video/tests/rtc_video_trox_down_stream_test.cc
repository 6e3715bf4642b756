// The glue between a receive stream of the video network layer and a
// receive track: frames handed to the decoder with the engine's frame
// types, user stream ids per RTP time stamp, the notices that reach (or,
// once deregistered, no longer reach) the track, end-to-end decryption
// through the owner's hook, and set-up without a library stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_decoder.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_trox_down_stream.h"
#include "support/testing/alloc_counter.h"

namespace rtc_video_trox_down_stream_test {
namespace {

using media_testing::LogCapture;

// Holds the pointer as the engine got it, not a copy of the bytes, so a test can compare
// addresses. It may be read through only while the test's own buffer is alive.
struct SeenFrame {
  const uint8_t* data;
  uint32_t length;
  uint32_t timeStamp;
  uint8_t flag;
  uint32_t type;
};
// Null means "count only". The vector has no lock, so a test that delivers frames from another
// thread has to leave this null.
std::vector<SeenFrame>* g_frames = nullptr;
// Atomic because frames may arrive on a second thread. The fixture does not reset it, so a test
// that reads it sets it to zero first.
std::atomic<uint32_t> g_inputs{0};
int g_handle = 0;

// Hands out the address of a static int. FakeInput ignores its handle, so a non-null value is all
// that is needed here.
int32_t FakeCreateEx(OXE_V_HANDLE* handle, OXE_V_DEC_CREATE_EX_PARAMS*) {
  *handle = &g_handle;
  return 0;
}
// The count rises before the null check, so frames are counted even when none are recorded.
int32_t FakeInput(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME* frame) {
  g_inputs++;
  if (g_frames != nullptr) {
    g_frames->push_back(
        {frame->pcData, frame->uiLength, frame->uiTimeStamp, frame->ucFrameFlag, frame->uiFrameType});
  }
  return 0;
}

// The owner whose decryption hook the glue reaches.
class Owner : public CRTCVideoBase {
 public:
  ~Owner() override = default;
  uint32_t IsStatisticsInspecting() override { return 0; }
  void ReleaseMsgRef() override {}
};

// Must point to a live vector before XorDecrypt runs, as the hook does not check for null.
std::vector<RtcVideoPayloadRequest>* g_requests = nullptr;
int32_t XorDecrypt(uint32_t, RtcVideoPayloadRequest* request) {
  // Copied before the payload changes, but the copy holds the same pData pointer: the bytes seen
  // through it afterwards are the decrypted ones.
  g_requests->push_back(*request);
  for (uint32_t i = 0; i < request->uiLength; ++i) {
    request->pData[i] ^= 0x5A;
  }
  return 0;
}

// Puts a fake engine under a real decoder. Each glue that is connected to this decoder is a local
// of its test, so it is gone before TearDown deletes the decoder.
class TroxDownStreamGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from the default table, so entries other than the two replaced below keep their usual
    // functions.
    api = *OxeVideoDefaultEngine();
    api.Decoder_Create_Ex = FakeCreateEx;
    api.Decoder_InputData = FakeInput;
    // Installed before CreateDecoder, so that creation already finds the fakes. The table is
    // passed by address and therefore has to be a member that lives until TearDown withdraws it.
    OxeVideoSetEngineForTesting(&api);
    g_frames = &frames;
    decoder = CRTCVideoDecoder::CreateDecoder(0, 0);
    ASSERT_NE(decoder, nullptr);
  }
  void TearDown() override {
    // Deleted while the test table is still installed; the table is withdrawn only after the
    // decoder is gone.
    delete decoder;
    g_frames = nullptr;
    OxeVideoSetEngineForTesting(nullptr);
  }

  OxeVideoEngineApi api;
  std::vector<SeenFrame> frames;
  CRTCVideoDecoder* decoder = nullptr;
};

TEST_F(TroxDownStreamGlueTest, FramesReachTheDecoderWithTheEngineFrameType) {
  CRTCVideoTroxDownStream glue(nullptr, nullptr);
  uint8_t bytes[8] = {1, 2, 3};
  Lumora::LmrProcessedFrame frame;
  frame.data = bytes;
  frame.length = sizeof(bytes);
  frame.timestamp = 9000;
  frame.frameFlags = 0xA5;
  frame.frameType = Lumora::LMR_FRAME_KEY;
  EXPECT_EQ(glue.DeliverFrame(frame), kRtcTroxDownErr) << "no decoder connected";
  EXPECT_TRUE(frames.empty());

  glue.ConnectDecoder(decoder);
  struct Case {
    uint32_t layer;
    uint32_t engine;
  };
  // Layer types 1 to 3 map to the engine's type one lower, so 3 becomes 2. Values outside that
  // range, here 0 below it and 7 above it, both become 3.
  const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {0, 3}, {7, 3}};
  for (const Case& c : cases) {
    frame.frameType = c.layer;
    // This entry point gives no status to check, so the result is read from what the fake engine
    // recorded.
    glue.OnProcessedData(frame);
  }
  ASSERT_EQ(frames.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(frames[i].type, cases[i].engine) << "layer type " << cases[i].layer;
  }
  EXPECT_EQ(frames[0].data, bytes) << "the layer's buffer is handed on, not copied";
  EXPECT_EQ(frames[0].length, sizeof(bytes));
  EXPECT_EQ(frames[0].timeStamp, 9000u);
  EXPECT_EQ(frames[0].flag, 0xA5) << "the frame flag byte";
}

TEST_F(TroxDownStreamGlueTest, FramePathAllocatesNothingAfterWarmUp) {
  CRTCVideoTroxDownStream glue(nullptr, nullptr);
  glue.ConnectDecoder(decoder);
  // Recording would make the vector grow, and those allocations would be counted against the frame
  // path.
  g_frames = nullptr;  // the fake engine keeps nothing
  uint8_t bytes[1200] = {};
  Lumora::LmrProcessedFrame frame;
  frame.data = bytes;
  frame.length = sizeof(bytes);
  for (uint32_t i = 0; i < 400; ++i) {  // past the first sampled log line
    // Cycles through layer types 1, 2 and 3, so each known type is used during warm-up as well as
    // in the measured run.
    frame.frameType = 1 + i % 3;
    glue.OnProcessedData(frame);
  }
  // Opened only after the warm-up, so that one-time allocations made there stay out of the count.
  rtc_testing::AllocScope scope;
  for (uint32_t i = 0; i < 1000; ++i) {
    frame.frameType = 1 + i % 3;
    // A new time stamp for each frame, so that state kept per time stamp would show up as
    // allocations.
    frame.timestamp = i * 3000;
    glue.OnProcessedData(frame);
  }
  EXPECT_EQ(scope.Count(), 0u) << "allocations on the frame path";
}

TEST_F(TroxDownStreamGlueTest, FirstAnnouncedUserStreamIdPerTimeStampStays) {
  CRTCVideoTroxDownStream glue(nullptr, nullptr);
  glue.NotifyUserDefinedStreamId(3000, 11);
  glue.NotifyUserDefinedStreamId(3000, 22);
  glue.NotifyUserDefinedStreamId(6000, 33);
  EXPECT_EQ(glue.GetUserStreamID(3000), 11u) << "the first announcement stays";
  EXPECT_EQ(glue.GetUserStreamID(6000), 33u);
  // The lookup is exact: 4500 lies between two announced stamps and takes the id of neither. Zero
  // is the answer for "not found".
  EXPECT_EQ(glue.GetUserStreamID(4500), 0u) << "a time stamp never announced";

  // A sender announcing a new id with every frame keeps the table bounded;
  // the latest announcements stay answerable.
  for (uint32_t i = 0; i < 5000; ++i) {
    // Stamps run from 10000 to 14999 with ids 1000 to 5999. The checks below need stamp 14999 to
    // give 5999 and stamp 10000 to be forgotten; they do not fix the exact size of the table.
    glue.NotifyUserDefinedStreamId(10000 + i, 1000 + i);
  }
  EXPECT_EQ(glue.GetUserStreamID(10000 + 4999), 1000u + 4999) << "the latest is kept";
  EXPECT_EQ(glue.GetUserStreamID(10000), 0u) << "the oldest went";
}

TEST_F(TroxDownStreamGlueTest, NoticesReachOnlyARegisteredTrack) {
  std::vector<uint32_t> notices;
  // The hook is a plain function pointer, so its lambda cannot capture; it reaches the local
  // vector through this static.
  static std::vector<uint32_t>* s_notices = nullptr;
  s_notices = &notices;
  RtcDownStreamSetTrackNotifyForTesting(
      [](uint32_t type, const void*, uint32_t) { s_notices->push_back(type); });
  CRTCVideoDownStream track;
  CRTCVideoTroxDownStream glue(nullptr, nullptr);
  LogCapture log;
  EXPECT_EQ(glue.RegisterDownStream(nullptr), kRtcTroxDownErr) << "a null track";
  ASSERT_EQ(glue.RegisterDownStream(&track), kRtcTroxDownOk);
  glue.NotifySendIdrRequest(3);
  glue.JbReinitDotdata(2);
  EXPECT_EQ(notices, (std::vector<uint32_t>{kRtcTrackIdrRequest, kRtcTrackJbReinit}))
      << "both notices reach the track";
  // The expected code is the track's own constant, which shows that the call was passed on. After
  // deregistration the same call is expected to give the glue's constant.
  EXPECT_EQ(glue.DeliverUserStreamType(1), kRtcDownErr)
      << "the track's answer (no decoder yet) comes back";

  glue.DeregisterDownStream();
  notices.clear();
  glue.NotifySendIdrRequest(3);
  glue.JbReinitDotdata(2);
  EXPECT_TRUE(notices.empty()) << "a deregistered track hears nothing";
  EXPECT_EQ(glue.DeliverUserStreamType(1), kRtcTroxDownErr) << "no track";
  EXPECT_TRUE(log.Contains("m_stream is null")) << "the missing track is logged";
  glue.NotifyJbUsedLevel(5);  // no effect on a video track
  glue.NotifyDecodeTimeTaken(5);
  // The hook is global and writes to a vector on this stack, so it is removed before the test
  // returns.
  RtcDownStreamSetTrackNotifyForTesting(nullptr);
}

TEST_F(TroxDownStreamGlueTest, DecryptionGoesThroughTheOwnersHookInPlace) {
  uint8_t bytes[4] = {1, 2, 3, 4};
  Lumora::LmrPayloadData payload;
  payload.data = bytes;
  payload.length = 4;
  // Differs from the length on purpose: if the two were swapped in the request, the checks at
  // bytes 40 and 44 would fail.
  payload.capacity = 16;
  CRTCVideoTroxDownStream noOwner(nullptr, nullptr);
  EXPECT_EQ(noOwner.DecryptPayload(payload), 0);
  EXPECT_EQ(bytes[0], 1) << "without an owner the payload is unchanged";

  // Declared before the glue that points to it, so it is destroyed after that glue.
  Owner ownerObject;
  Owner* owner = &ownerObject;
  std::vector<RtcVideoPayloadRequest> requests;
  g_requests = &requests;
  CRTCVideoTroxDownStream glue(nullptr, owner);
  EXPECT_EQ(glue.DecryptPayload(payload), 0) << "no hook installed";
  EXPECT_EQ(bytes[0], 1) << "a session without decryption leaves the frame";
  owner->SetDecryptBeforeDecoderCallback(XorDecrypt);
  EXPECT_EQ(glue.DecryptPayload(payload), 0);
  // Exactly one request also shows that the earlier call on this glue, made before the hook was
  // set, did not reach it.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(bytes[0], 1 ^ 0x5A) << "decrypted in place";
  EXPECT_EQ(payload.length, 4u) << "the delivered length stands";
  // Read by byte offset and not by member name, so that a moved or resized field fails the test.
  // The offsets assume 8-byte pointers: the pointer at 32 ends at 40, where the length starts, and
  // the buffer size follows at 44.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&requests[0]);
  uint32_t marker = 0, length = 0, capacity = 0;
  uint8_t* data = nullptr;
  memcpy(&marker, raw + 16, 4);
  memcpy(&data, raw + 32, sizeof(data));
  memcpy(&length, raw + 40, 4);
  memcpy(&capacity, raw + 44, 4);
  EXPECT_EQ(marker, MEDIA_VIDEO_PAYLOAD_RECV) << "marker word at byte 16";
  EXPECT_EQ(data, bytes) << "payload pointer at byte 32";
  EXPECT_EQ(length, 4u) << "length at byte 40";
  EXPECT_EQ(capacity, 16u) << "buffer size at byte 44";
  EXPECT_EQ(requests[0].uiMediaKind, 1u) << "the owner marks video";
  g_requests = nullptr;
}

TEST_F(TroxDownStreamGlueTest, SetUpWithoutALibraryStreamFails) {
  LogCapture log;
  CRTCVideoTroxDownStream glue(nullptr, nullptr);
  // Starts at a non-zero value, so that a failed Initialize that still wrote zero would be
  // noticed.
  uint32_t id = 5;
  EXPECT_EQ(glue.Initialize(id), kRtcTroxDownErr) << "no receive connection";
  EXPECT_EQ(id, 5u) << "no id written";
  EXPECT_EQ(glue.Start(), kRtcTroxDownErr);
  EXPECT_EQ(glue.SendIdrRequest(), kRtcTroxDownErr);
  EXPECT_EQ(glue.SetIsZero(1), kRtcTroxDownErr);
  // The call returns a record and no status, so zeroed fields and the log line are the visible
  // signs of a missing stream.
  const Lumora::LmrDownStreamStatistics stats = glue.GetStatistics();
  // Field by field: the record has padding, which a byte compare would read.
  EXPECT_EQ(stats.recvBitrate, 0u) << "statistics all zero";
  EXPECT_EQ(stats.lostRate, 0u);
  EXPECT_EQ(stats.totalRecvBits, 0u);
  EXPECT_EQ(stats.totalPacketNum, 0u);
  EXPECT_EQ(stats.outputFrames, 0u);
  EXPECT_EQ(stats.outputGapTotal, 0u);
  EXPECT_TRUE(log.Contains("m_troxDownStream is nullptr"));
}

// The glue and the bounds the notice tests below share with their track
// hook (a plain function).
CRTCVideoTroxDownStream* g_glue = nullptr;
// An upper limit for waits that should succeed. They return as soon as the result is there, so a
// passing run does not spend this time.
constexpr std::chrono::seconds kBound{10};

// Deregistering on the thread that is delivering the notice must return at once, whereas
// DeregisteringWaitsForANoticeInProgress requires the same call from another thread to wait. A
// change to the glue's locking has to keep both.
TEST_F(TroxDownStreamGlueTest, ATrackMayDeregisterFromInsideItsNotice) {
  static std::atomic<int> s_deregistered{0};
  RtcDownStreamSetTrackNotifyForTesting([](uint32_t, const void*, uint32_t) {
    g_glue->DeregisterDownStream();
    // Counted only after DeregisterDownStream has returned, so a count of 1 shows that the nested
    // call came back.
    s_deregistered++;
  });
  struct Case {
    const char* name;
    void (*notice)(CRTCVideoTroxDownStream*);
  };
  const Case cases[] = {
      {"key-frame request", [](CRTCVideoTroxDownStream* g) { g->NotifySendIdrRequest(3); }},
      {"jitter-buffer re-initialisation",
       [](CRTCVideoTroxDownStream* g) { g->JbReinitDotdata(2); }},
  };
  for (const Case& c : cases) {
    CRTCVideoDownStream track;
    // Shared with the thread below, because a stuck thread may outlive this test and would
    // otherwise use a destroyed glue.
    auto glue = std::make_shared<CRTCVideoTroxDownStream>(nullptr, nullptr);
    g_glue = glue.get();
    ASSERT_EQ(glue->RegisterDownStream(&track), kRtcTroxDownOk);
    s_deregistered = 0;
    // On the layer's thread as in a session; a glue that held its lock
    // across the notice would wait for itself there, so the wait is bounded
    // and such a thread is left behind with its glue.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // Everything is captured by value, including the function pointer, since the case table is on
    // this stack. Detached because joining a stuck thread would hang the test.
    std::thread([glue, done, notice = c.notice] {
      notice(glue.get());
      done->set_value();
    }).detach();
    ASSERT_EQ(finished.wait_for(kBound), std::future_status::ready)
        << c.name << ": the track could not deregister from inside the notice";
    EXPECT_EQ(s_deregistered, 1) << c.name;
    EXPECT_EQ(glue->DeliverUserStreamType(1), kRtcTroxDownErr) << c.name << ": no track left";
  }
  g_glue = nullptr;
  RtcDownStreamSetTrackNotifyForTesting(nullptr);
}

TEST_F(TroxDownStreamGlueTest, DeregisteringWaitsForANoticeInProgress) {
  static std::promise<void>* s_inside = nullptr;
  static std::shared_future<void>* s_release = nullptr;
  static std::atomic<int> s_notices{0};
  std::promise<void> inside;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  s_inside = &inside;
  s_release = &released;
  s_notices = 0;
  RtcDownStreamSetTrackNotifyForTesting([](uint32_t, const void*, uint32_t) {
    // Only the first notice blocks. A later one is just counted; setting the promise a second time
    // would throw.
    if (s_notices++ == 0) {
      s_inside->set_value();
      s_release->wait();
    }
  });
  CRTCVideoDownStream track;
  CRTCVideoTroxDownStream glue(nullptr, nullptr);
  ASSERT_EQ(glue.RegisterDownStream(&track), kRtcTroxDownOk);
  std::thread layer([&] { glue.NotifySendIdrRequest(3); });
  // Makes sure the notice is already inside the track before deregistration starts. Otherwise
  // deregistration could come first and there would be nothing to wait for.
  ASSERT_EQ(inside.get_future().wait_for(kBound), std::future_status::ready);
  // The future has to be kept: one from std::async blocks in its destructor, so dropping it here
  // would wait for a deregistration that cannot finish before the release.
  std::future<void> deregistered =
      std::async(std::launch::async, [&] { glue.DeregisterDownStream(); });
  // A timeout is the wanted result, so a passing run spends the full 50 milliseconds here.
  EXPECT_EQ(deregistered.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "deregistration returned while the track was still in a notice";
  release.set_value();
  ASSERT_EQ(deregistered.wait_for(kBound), std::future_status::ready);
  layer.join();
  // Sent after deregistration has returned, so the total has to stay at the one notice from the
  // layer thread.
  glue.NotifySendIdrRequest(3);
  EXPECT_EQ(s_notices, 1) << "a notice reached the track after it was deregistered";
  RtcDownStreamSetTrackNotifyForTesting(nullptr);
}

TEST_F(TroxDownStreamGlueTest, NoFrameReachesADisconnectedDecoder) {
  g_frames = nullptr;  // frames arrive on the layer's thread: only counted
  // Earlier tests in the same process may have left a count behind, and the wait for more than 100
  // inputs has to see frames from this test.
  g_inputs = 0;
  CRTCVideoTroxDownStream glue(nullptr, nullptr);
  glue.ConnectDecoder(decoder);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> refused{0};
  std::thread frameThread([&] {
    uint8_t bytes[64] = {};
    Lumora::LmrProcessedFrame frame;
    frame.data = bytes;
    frame.length = sizeof(bytes);
    frame.frameType = Lumora::LMR_FRAME_NON_KEY_1;
    while (!stop.load()) {
      if (glue.DeliverFrame(frame) == kRtcTroxDownErr) {
        refused++;
      }
    }
  });
  // The track reconnects while frames flow, then disconnects.
  ASSERT_TRUE(media_testing::WaitFor([] { return g_inputs.load() > 100; }));
  for (int i = 0; i < 100; ++i) {
    // Even rounds disconnect and odd rounds connect. The last round is 99, so the loop ends
    // connected and the call after it is a real disconnection.
    glue.ConnectDecoder(i % 2 == 0 ? nullptr : decoder);
  }
  glue.ConnectDecoder(nullptr);
  // Read after ConnectDecoder(nullptr) has returned. The final comparison holds only if that call
  // lets no frame still on its way reach the decoder later.
  const uint32_t atDisconnect = g_inputs.load();
  const uint32_t refusedBefore = refused.load();
  // More than 100 further refusals show that frames kept coming after the disconnection; without
  // them an unchanged input count would prove nothing.
  ASSERT_TRUE(media_testing::WaitFor([&] { return refused.load() > refusedBefore + 100; }));
  stop = true;
  frameThread.join();
  EXPECT_EQ(g_inputs.load(), atDisconnect)
      << "a frame reached the decoder after it was disconnected";
}

}  // namespace
}  // namespace rtc_video_trox_down_stream_test
