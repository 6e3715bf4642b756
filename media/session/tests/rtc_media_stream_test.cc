// Stream operations through the exported functions on an initialised layer:
// opening, SRTP, updating, sending, interrupting and closing a session's
// audio, and what the other media kinds answer while their objects are not
// there.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/session/rtc_statistics.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_capture.h"

namespace rtc_media_stream_test {
namespace {

using media_testing::FakeStreams;
using media_testing::LogCapture;
using media_testing::WaitFor;

// Stands in for the first two startup hooks and reports success.
int32_t QuietSrtp() { return 0; }
const MediaStartupHooks kQuietHooks = {QuietSrtp, QuietSrtp, nullptr};

// `packets` and `kinds` run in parallel: the same index in both belongs to one send. The lock
// covers both, since sends can come from threads other than the test's.
struct Sent {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint32_t> kinds;
};
Sent g_sent;

long AppSend(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  // The session's empty-packet sender keeps the path open from its own
  // thread with 12-byte RTP and 8-byte RTCP packets; they are not what these
  // tests send.
  if (length <= 12) {
    // Answers the full length, as for a recorded packet, so the sender sees a normal send.
    return static_cast<long>(length);
  }
  std::lock_guard<std::mutex> hold(g_sent.lock);
  g_sent.packets.emplace_back(data, data + length);
  g_sent.kinds.push_back(kind);
  return static_cast<long>(length);
}

// Both directions get the same suite and key. The 30 bytes are the 16-byte key and 14-byte salt
// that AES_CM_128 takes, filled with 0xA0 to 0xBD. The SSRC 0xABCD has to agree with the one in
// Rtp() and in the stream updates.
MEDIA_STREAM_PARAMS AudioParams(uint32_t srtp, int32_t suite) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUDIO;
  params.bSrtpEnable = srtp;
  params.pfnSendPacket = AppSend;
  params.unCodec.stAudio.uiLocalSsrc = 0xABCD;
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&params.stSrtpParams.stSend, &params.stSrtpParams.stRecv}) {
    dir->iCryptoSuiteType = suite;
    dir->ulSrtpKeyLen = 30;
    for (uint32_t i = 0; i < 30; ++i) {
      dir->acSrtpKey[i] = static_cast<uint8_t>(0xA0 + i);
    }
  }
  return params;
}

// Runs the exported functions against a fake engine and fake streams. Most requests are only
// posted to the audio queue, so the helpers wait for counters or drain the queue before a test
// looks at the result.
class MediaStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fakes and the quiet hooks go in before MEDIA_Init, so that initialisation and session
    // creation already find them. The counters are reset because they are shared by all tests in
    // the process.
    media_testing::ResetFakeEngine();
    media_testing::ResetFakeStreams();
    RtcAudioSetEngineOps(media_testing::FakeEngineOps());
    RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
    MediaSetStartupHooksForTesting(&kQuietHooks);
    MEDIA_INIT_PARAMS init = {};
    init.bAudioEnable = 1;
    ASSERT_EQ(MEDIA_Init(&init), 0u);
    ASSERT_EQ(MEDIA_CreateSessionByType(&id_, 0), 0u);
    {
      std::lock_guard<std::mutex> hold(g_sent.lock);
      g_sent.packets.clear();
      g_sent.kinds.clear();
    }
  }
  void TearDown() override {
    // The application closes its streams before deleting the session.
    MEDIA_CloseStream(id_, MEDIA_TYPE_AUDIO);
    // The close is only posted. Draining lets it run while the session still exists.
    media_testing::DrainQueue(kRtcAudioMsgQueue);
    MEDIA_DeleteSession(id_);
    MEDIA_Uninit();
    // The replacements stay in place until MEDIA_Uninit has returned, so the shutdown runs against
    // the same fakes as the start.
    MediaSetStartupHooksForTesting(nullptr);
    RtcAudioSetStreamMgrFactory(nullptr);
    RtcAudioSetEngineOps(nullptr);
    CRTCAudio::ResetProcessStateForTesting();
  }
  // The hold ends when this returns, so the pointer is good only as long as the session lives,
  // which here is until TearDown deletes it. It is null when the id finds no session.
  CRTCAudio* Audio() {
    CMediaHold media(id_);
    return media ? media->GetAudio() : nullptr;
  }
  void OpenAndWait(const MEDIA_STREAM_PARAMS& params) {
    // Read before the request, so the wait looks for one more open than before. That lets a test
    // reopen: the first call waits for 1, the second for 2. A failing ASSERT leaves this helper,
    // not the calling test.
    const int before = FakeStreams().opened.load();
    ASSERT_EQ(MEDIA_OpenStream(id_, &params), 0u) << "the open is posted and answers 0";
    ASSERT_TRUE(WaitFor([&] { return FakeStreams().opened.load() == before + 1; }));
    // The SRTP message follows the open on the same queue.
    ASSERT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue));
  }
  void CloseAndWait() {
    ASSERT_EQ(MEDIA_CloseStream(id_, MEDIA_TYPE_AUDIO), 0u);
    ASSERT_TRUE(WaitFor([&] { return MEDIA_IsStreamClosed(id_, MEDIA_TYPE_AUDIO) == 1; }));
  }
  // Sends through the stream send function the streams were given.
  long SendThroughStream(uint32_t kind, std::vector<uint8_t> packet, uint32_t capacity) {
    // The buffer really has 1600 bytes, whatever `capacity` says, so protection can add its tag in
    // place. A small `capacity` thus tests the check on the number without risking an overrun. The
    // packet's length is passed as 92, the size Rtp() builds.
    packet.resize(1600);
    const RTCAudioSendFunc send = FakeStreams().sendFunc.load();
    return static_cast<long>(send(FakeStreams().lastOwner.load(),
                                  kind == MEDIA_PACKET_AUDIO_RTCP ? 1 : 0, packet.data(), 92,
                                  capacity));
  }
  // The update is posted too, so the counter is read only after the queue has been drained.
  void UpdateSendStream() {
    RTCAudioUpStreamUpdate up = {};
    up.bSendRTPData = 1;
    up.uiStreamSsrc = 0xABCD;
    MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
    ASSERT_EQ(MEDIA_UpdateStream(id_, &update), 0u);
    ASSERT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue));
    ASSERT_GE(FakeStreams().updated.load(), 1);
  }

  uint32_t id_ = 0;
};

// A 12-byte header and 80 bytes of 0x33: version 2, payload type 111, SSRC 0xABCD. Only the low
// byte of the sequence number is set and the high byte keeps the fill, so `seq` 1 gives 0x3301.
// Distinct values keep protected packets from repeating a sequence number.
std::vector<uint8_t> Rtp(uint8_t seq = 0) {
  std::vector<uint8_t> packet(92, 0x33);
  packet[0] = 0x80;
  packet[1] = 111;
  packet[3] = seq;
  packet[8] = 0;
  packet[9] = 0;
  packet[10] = 0xAB;
  packet[11] = 0xCD;
  return packet;
}

TEST_F(MediaStreamTest, AudioWithoutSrtpOpensAndSendsClear) {
  OpenAndWait(AudioParams(0, MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80));
  EXPECT_FALSE(Audio()->IsSendSrtpOn());
  EXPECT_FALSE(Audio()->IsRecvSrtpOn());
  EXPECT_EQ(MEDIA_IsStreamClosed(id_, MEDIA_TYPE_AUDIO), 0);
  UpdateSendStream();
  EXPECT_EQ(SendThroughStream(MEDIA_PACKET_AUDIO_RTP, Rtp(), 1500), 92);
  // AppSend takes this lock as well, so it is acquired only after the send has returned.
  std::lock_guard<std::mutex> hold(g_sent.lock);
  ASSERT_EQ(g_sent.packets.size(), 1u);
  EXPECT_EQ(g_sent.packets[0], Rtp()) << "sent as given";
  EXPECT_EQ(g_sent.kinds[0], static_cast<uint32_t>(MEDIA_PACKET_AUDIO_RTP));
}

TEST_F(MediaStreamTest, AudioWithSrtpProtectsAndRefusesToSendClear) {
  OpenAndWait(AudioParams(1, MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80));
  ASSERT_TRUE(Audio()->IsSendSrtpOn());
  ASSERT_TRUE(Audio()->IsRecvSrtpOn());
  UpdateSendStream();
  EXPECT_EQ(SendThroughStream(MEDIA_PACKET_AUDIO_RTP, Rtp(1), 1500), 102) << "10-byte tag";
  // 92 bytes plus the 10-byte tag need 102, and 95 is too little. The answer is 0 and nothing
  // reaches AppSend, which is why two packets are recorded for three sends.
  EXPECT_EQ(SendThroughStream(MEDIA_PACKET_AUDIO_RTP, Rtp(2), 95), 0)
      << "no room for the tag: dropped, not sent clear";
  EXPECT_EQ(SendThroughStream(MEDIA_PACKET_AUDIO_RTP, Rtp(3), 1600), 102)
      << "a later packet is protected again";
  std::lock_guard<std::mutex> hold(g_sent.lock);
  ASSERT_EQ(g_sent.packets.size(), 2u);
  // The comparison starts at byte 12 because SRTP leaves the RTP header readable and encrypts only
  // what follows. The differing sequence number lies in the skipped part, so it cannot cause the
  // mismatch by itself.
  EXPECT_NE(memcmp(g_sent.packets[0].data() + 12, Rtp().data() + 12, 80), 0)
      << "the payload left encrypted";
}

TEST_F(MediaStreamTest, UnknownSuiteLeavesSrtpOffAndPacketsRefused) {
  // Created before the open, since the refusal is logged while the open is being worked off. The
  // open itself still completes, as OpenAndWait asserts.
  LogCapture log;
  OpenAndWait(AudioParams(1, 9));
  EXPECT_FALSE(Audio()->IsSendSrtpOn()) << "no null cipher for an unknown suite";
  EXPECT_TRUE(log.Contains("unknown crypto suite 9 refused"));
  EXPECT_FALSE(log.Contains("acSrtpKey")) << "keys never reach the log";
}

TEST_F(MediaStreamTest, CloseFinishesOnTheQueueAndReopenWorks) {
  OpenAndWait(AudioParams(1, MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80));
  CloseAndWait();
  EXPECT_EQ(FakeStreams().closed.load(), 1);
  // CloseAndWait returns once the stream counts as closed, which may be before the SRTP work
  // posted after it has run. That is why this is polled rather than checked at once.
  ASSERT_TRUE(WaitFor([this] { return !Audio()->IsSendSrtpOn(); }))
      << "SRTP is disabled behind the close";
  EXPECT_EQ(media_testing::FakeEngine().lastEncoding.load(), 1) << "encoding switched back on";
  // The second open uses no SRTP, so it also shows that the first stream's protection is not
  // needed to start again.
  OpenAndWait(AudioParams(0, 0));
  EXPECT_EQ(MEDIA_IsStreamClosed(id_, MEDIA_TYPE_AUDIO), 0);
  CloseAndWait();
}

// A request whose work the queue refuses (here the application's own
// requests filled it while its thread was held) answers 1, not 0: the work
// will not be done, and once the queue has room the same request works.
TEST_F(MediaStreamTest, RequestsWhoseWorkTheQueueRefusedDoNotAnswerZero) {
  // Has to come before the queue is blocked, because the open waits for work on that same queue.
  OpenAndWait(AudioParams(0, 0));
  media_testing::QueueBlocker::Register(kRtcAudioMsgQueue, 71);
  media_testing::QueueBlocker::Block(kRtcAudioMsgQueue, 71);
  RTCAudioUpStreamUpdate up = {};
  up.bSendRTPData = 1;
  up.uiStreamSsrc = 0xABCD;
  MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
  // Counts the updates that answered 0 until the first refusal. The bound of 4096 ends the loop if
  // the queue never refuses, and the check after it then fails on an answer of 0 instead of the
  // test running forever.
  uint32_t accepted = 0;
  uint32_t answer = 0;
  while ((answer = MEDIA_UpdateStream(id_, &update)) == 0 && accepted <= 4096) ++accepted;
  EXPECT_EQ(answer, static_cast<uint32_t>(MEDIA_FAILURE)) << "an update whose work was refused";
  // At most, not equal: the queue may also hold messages other than these updates.
  EXPECT_LE(accepted, GetRtcAudioMsgRemain()) << "every update that answered 0 is queued";
  EXPECT_EQ(MEDIA_InterruptStream(id_, MEDIA_TYPE_AUDIO, MEDIA_STREAM_DIR_SEND),
            static_cast<uint32_t>(MEDIA_FAILURE));
  EXPECT_EQ(MEDIA_CloseStream(id_, MEDIA_TYPE_AUDIO), static_cast<uint32_t>(MEDIA_FAILURE))
      << "a close whose work was refused";
  // The thread must be released before the waits below, since nothing leaves the queue while it is
  // held.
  media_testing::QueueBlocker::Open();
  // The queue has room again once it has worked off what it holds.
  ASSERT_TRUE(WaitFor([] { return GetRtcAudioMsgRemain() == 0; }));
  ASSERT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue));
  EXPECT_EQ(FakeStreams().interrupted.load(), 0) << "the refused interruption did nothing";
  EXPECT_EQ(MEDIA_IsStreamClosed(id_, MEDIA_TYPE_AUDIO), 0) << "nor did the refused close";
  // The same close that was refused is now taken, so the refusal left the stream in a state that
  // can be closed.
  CloseAndWait();
}

TEST_F(MediaStreamTest, InterruptAndResumeReachTheStreamsForAudioOnly) {
  LogCapture log;
  OpenAndWait(AudioParams(0, 0));
  EXPECT_EQ(MEDIA_InterruptStream(id_, MEDIA_TYPE_AUDIO, MEDIA_STREAM_DIR_SEND), 0u);
  EXPECT_EQ(MEDIA_ResumeStream(id_, MEDIA_TYPE_AUDIO, MEDIA_STREAM_DIR_RECV), 0u);
  // Waiting for the resume is enough: the interruption was posted first on the same queue, so it
  // has been carried out by then.
  ASSERT_TRUE(WaitFor([] { return FakeStreams().resumed.load() == 1; }));
  EXPECT_EQ(FakeStreams().interrupted.load(), 1);
  // An answer of 0 does not mean that anything was done. Video and an unknown direction are both
  // answered 0 and show only in the log, which is read at once without draining the queue.
  EXPECT_EQ(MEDIA_InterruptStream(id_, MEDIA_TYPE_VIDEO, MEDIA_STREAM_DIR_SEND), 0u);
  EXPECT_TRUE(log.Contains("not support yet"));
  EXPECT_EQ(MEDIA_ResumeStream(id_, MEDIA_TYPE_AUDIO, 5), 0u);
  EXPECT_TRUE(log.Contains("MEDIA_STREAM_DIR_E error 5"));
}

TEST_F(MediaStreamTest, AudioCapsWithASessionApplyTheProcessWidePartToo) {
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiSessionId = id_;
  // Two masks work together: the first selects the parameter block, the second the field inside
  // it. The rest of the record is zero and not selected.
  caps.uiCapsMask = kCapsParams;
  caps.uiAudioParamMask = kParamNotifyTime;
  caps.uiNotifyTime = 700;
  ASSERT_EQ(MEDIA_SetAudioCaps(&caps), 0u) << "posted, answered at once";
  ASSERT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue));
  EXPECT_EQ(CRTCAudio::GetSpokesmanPeriodMs(), 700u)
      << "a record for a session still sets the process-wide notify time";
  caps.uiSessionId = 0;
  // Differs from the 700 set before, so the second record's effect can be told from the first's.
  caps.uiNotifyTime = 900;
  ASSERT_EQ(MEDIA_SetAudioCaps(&caps), 0u) << "id 0: the first session";
  ASSERT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue));
  EXPECT_EQ(CRTCAudio::GetSpokesmanPeriodMs(), 900u);
}

TEST_F(MediaStreamTest, OtherKindsAnswerAsTheirObjectsAllow) {
  MEDIA_STREAM_PARAMS params = AudioParams(0, 0);
  params.enMediaType = MEDIA_TYPE_VIDEO;
  EXPECT_EQ(MEDIA_OpenStream(id_, &params), 0u) << "the video object takes the open";
  params.enMediaType = MEDIA_TYPE_AUX;
  EXPECT_EQ(MEDIA_OpenStream(id_, &params), 0u);
  params.enMediaType = MEDIA_TYPE_DATA;
  EXPECT_EQ(MEDIA_OpenStream(id_, &params), 0u) << "the data channel opens";
  // An unknown kind still answers 0, whereas a null record is an error. Callers cannot take 0 as
  // proof that a stream exists.
  params.enMediaType = 7;
  EXPECT_EQ(MEDIA_OpenStream(id_, &params), 0u);
  EXPECT_EQ(MEDIA_OpenStream(id_, nullptr), 0xFFFFFFFFu);
  uint8_t table[64] = {};
  MEDIA_STREAM_UPDATE video = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, table};
  EXPECT_EQ(MEDIA_UpdateStream(id_, &video), 0u) << "a type-0 session ignores video updates";
  // Data counts as closed right after an open that answered 0, so this query is not simply the
  // opposite of an open.
  EXPECT_EQ(MEDIA_IsStreamClosed(id_, MEDIA_TYPE_DATA), 1);
  EXPECT_EQ(MEDIA_IsStreamClosed(id_, MEDIA_TYPE_VIDEO), 0)
      << "a video object whose streams were never closed is not closed";
  EXPECT_EQ(MEDIA_OpenCapture(id_, table), 0) << "the open is posted to the video thread";
  EXPECT_EQ(MEDIA_IsCaptureClosed(id_), 0) << "no capture was closed: 0";
}

// The frames the engine's external capture was handed.
std::mutex g_inputLock;
// The frame records are copied but their pixels are not: `pData` still points to the caller's
// picture, which must outlive the checks.
std::vector<OXE_V_EXTERNAL_FRAME> g_inputs;
int32_t RecordInput(OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME* frame) {
  std::lock_guard<std::mutex> hold(g_inputLock);
  g_inputs.push_back(*frame);
  return 0;
}

// An application's picture for the camera video or the shared screen
// reaches that object's external capture whole: the kind word selects the
// object, the picture that follows it is what the engine gets.
TEST_F(MediaStreamTest, CaptureInputHandsThePictureBehindTheKindToTheCapture) {
  // A copy of the default table with one entry replaced. It is a local handed over by address, so
  // the default engine is put back before the test returns.
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  api.Capture_InputData = RecordInput;
  OxeVideoSetEngineForTesting(&api);
  // Fetched under a hold but used after it ends, which works because the session is not deleted
  // before TearDown.
  CRTCVideoCapture* captures[2] = {};
  {
    CMediaHold media(id_);
    ASSERT_TRUE(media);
    ASSERT_NE(media->m_pVideo, nullptr);
    ASSERT_NE(media->m_pAux, nullptr);
    captures[0] = media->m_pVideo->GetCapture();
    captures[1] = media->m_pAux->GetCapture();
  }
  // Started external captures on a handle only the recording table sees.
  static uint8_t handle = 0;
  for (CRTCVideoCapture* capture : captures) {
    ASSERT_NE(capture, nullptr);
    // The handle is just the address of a static byte. RecordInput ignores it, so it must not
    // reach a real engine function.
    capture->SetCaptureForTesting(&handle, kRtcCaptureTypeExternal);
    capture->SetStartedForTesting(true);
  }
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t format;
    uint32_t width;
    uint32_t height;
  };
  const Case cases[] = {
      {"camera video, planar 4:2:0", MEDIA_TYPE_VIDEO, 100, 320, 180},
      {"shared screen, NV12", MEDIA_TYPE_AUX, 300, 640, 360},
      {"shared screen, type 400 (no rotation set)", MEDIA_TYPE_AUX, 400, 160, 96},
  };
  // Sized for the largest case, 640 x 360 x 3 / 2 = 345600 bytes. The smaller cases use the front
  // of it: 86400 bytes for 320 x 180 and 23040 for 160 x 96.
  std::vector<uint8_t> picture(640 * 360 * 3 / 2, 0x40);
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> hold(g_inputLock);
      g_inputs.clear();
    }
    MEDIA_VIDEO_CAPTURE_INPUT input = {};
    input.enMediaType = c.kind;
    input.eVideoFormat = c.format;
    input.uiWidth = c.width;
    input.uiHeight = c.height;
    input.pData = picture.data();
    input.uiDataLen = c.width * c.height * 3 / 2;
    EXPECT_EQ(MEDIA_CaptureInput(id_, &input), 0) << c.name;
    // Taken after the call, because RecordInput locks the same mutex, and holding it across the
    // call could deadlock. The picture is expected at once, without a wait.
    std::lock_guard<std::mutex> hold(g_inputLock);
    ASSERT_EQ(g_inputs.size(), 1u) << c.name << ": the engine got no picture";
    const OXE_V_EXTERNAL_FRAME& got = g_inputs[0];
    EXPECT_EQ(got.eVideoFormat, c.format) << c.name << ": the kind word was read as the picture's type";
    EXPECT_EQ(got.uiWidth, c.width) << c.name;
    EXPECT_EQ(got.uiHeight, c.height) << c.name;
    // The same address, not equal bytes: the picture is handed on without a copy.
    EXPECT_EQ(got.pData, picture.data()) << c.name;
    EXPECT_EQ(got.uiDataLen, input.uiDataLen) << c.name;
  }
  // The captures are stopped and lose the made-up handle before the default engine returns, so
  // neither that engine nor the later session deletion meets it.
  for (CRTCVideoCapture* capture : captures) {
    capture->SetStartedForTesting(false);
    capture->SetCaptureForTesting(nullptr, kRtcCaptureTypePicture);
  }
  OxeVideoSetEngineForTesting(nullptr);
}

std::mutex g_appliedLock;
std::vector<uint32_t> g_appliedTmmbr;

// Other events reach this callback too. Only id 1010 with exactly four bytes of data is kept, as
// the rate in kbit/s.
void RecordAppliedTmmbr(uintptr_t, const MEDIA_EVENT* event) {
  if (event->eventId == 1010 && event->data != nullptr && event->length == sizeof(uint32_t)) {
    uint32_t kbps = 0;
    memcpy(&kbps, event->data, sizeof(kbps));
    std::lock_guard<std::mutex> hold(g_appliedLock);
    g_appliedTmmbr.push_back(kbps);
  }
}

// The adjustment record's third word says which way the send rate goes: a
// very full unsent buffer drops the video rate to 160 kbit/s only when the
// application asks for a lower rate.
TEST_F(MediaStreamTest, TmmbrAdjustmentFollowsTheRecordsDirection) {
  {
    std::lock_guard<std::mutex> hold(g_appliedLock);
    g_appliedTmmbr.clear();
  }
  MEDIA_SetCallback(RecordAppliedTmmbr, 0);
  struct Case {
    const char* name;
    MEDIA_TMMBR_ADJUST adjust;
    uint32_t status;
    std::vector<uint32_t> applied;
  };
  const Case cases[] = {
      {"up: nothing to raise from", {MEDIA_TYPE_VIDEO, 3, 0}, 77, {}},
      {"down: dropped to the emergency rate", {MEDIA_TYPE_VIDEO, 3, 1}, 1, {160}},
  };
  for (const Case& c : cases) {
    uint32_t status = 77;
    EXPECT_EQ(MEDIA_AdjustTmmbr(id_, &c.adjust, &status), 0) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    // Locked after the call has returned, since the callback takes the same lock. The list is
    // emptied at the end of each round so that the next case sees only its own rates.
    std::lock_guard<std::mutex> hold(g_appliedLock);
    EXPECT_EQ(g_appliedTmmbr, c.applied) << c.name;
    g_appliedTmmbr.clear();
  }
  const MEDIA_TMMBR_ADJUST audio = {MEDIA_TYPE_AUDIO, 3, 1};
  uint32_t status = 0;
  EXPECT_EQ(MEDIA_AdjustTmmbr(id_, &audio, &status), -1) << "audio has no TMMBR to adjust";
  // Unregistered here because the fixture does not do it, and the session is still to be closed
  // and deleted.
  MEDIA_SetCallback(nullptr, 0);
}

TEST(RtcStatistcsTest, TimerStartsOnceAndStopsQuietly) {
  // Static so that the lambda can reach it without a capture, which a plain function pointer would
  // not allow.
  static std::atomic<int> fired{0};
  CRTCStatistcs statistics(nullptr, 1, nullptr, [](CRTCStatistcs*) { fired++; });
  LogCapture log;
  statistics.Stop();
  EXPECT_FALSE(log.Contains("shutting down inspect timer!")) << "nothing to stop, nothing logged";
  statistics.Start();
  ASSERT_TRUE(statistics.HasTimer());
  statistics.Start();
  // The log covers both starts, so a count of 1 shows that the second created no further timer.
  EXPECT_EQ(log.Count("create inspect timer successfully!"), 1u) << "a second start is a no-op";
  statistics.Stop();
  EXPECT_FALSE(statistics.HasTimer());
  EXPECT_TRUE(log.Contains("inspect timer has been shut down successfully!"));
}

}  // namespace
}  // namespace rtc_media_stream_test
