// A peer (faulty, hostile, or just fast while this device is slow) feeds
// feedback into every receive path as fast as two threads can, while the
// application updates, opens, closes, deletes and shuts down. The work the
// feedback sets off (rate decisions, bit-rate notices, key-frame requests,
// the rates TMMBRs ask for) must never crowd the application's requests out
// of the media queues: every request answers 0 and completes, in every
// round.
//
// The receive paths: video RTCP (MEDIA_RecvPacket kind 3) about the up
// stream and about the receive track, shared-screen RTCP (kind 5), audio
// RTCP (kind 1), and the data-conference session's RTCP to its up stream
// and to its down stream (MEDIA_DataConf_RecvPacket). The feedback, each
// report different from the one before: receiver reports, FIRs, picture
// loss, NACKs and TMMBRs.
//
// A slow device is the queues' threads held in a handler of the test's
// while the feeders go on; each request is made once the feeders have sent
// enough to fill a queue twice over had every report left its work in it.
// The queues are made 32 long here (1,024 in the product, with the same
// half for network work), so that takes about a thousand packets. Each
// round sets up a session (audio, video with an up stream and a receive
// track, a shared screen with its track) and a data-conference session,
// starts the flood and then, each under a hold: the updates and the data
// conference's open; the closes; the deletions and the shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "support/msg/qarn_msg.h"
#include "support/thread/rtc_latch.h"
#include "support/testing/wait_until.h"

namespace rtc_media_feedback_flood_test {
namespace {

// The media queues' length in this test; network work may fill half.
constexpr int32_t kQueueLength = 32;
// Bursts (every kind of feedback to every path) sent while the queues are
// held, before each request: twice what filled a queue when every report
// left its work there (half as many did, every time).
constexpr uint32_t kBurstsHeld = kQueueLength;
constexpr uint32_t kFeeders = 2;
// 500 rounds, in parts that the test program's shares spread over the
// cores (about 15 s a part under the sanitizers on a busy machine).
constexpr uint32_t kRoundsPerPart = 50;
constexpr uint32_t kParts = 10;

constexpr uint32_t kUpSsrc = 0x51000001;
constexpr uint32_t kTrackSsrc = 0x62000001;
constexpr uint32_t kAuxSsrc = 0x53000000;
constexpr uint32_t kAuxTrackSsrc = 0x64000001;
constexpr uint32_t kAudioSsrc = 0xABCD;
constexpr uint32_t kPeerSsrc = 0x77000001;
constexpr uint16_t kPayloadType = 106;
constexpr uint32_t kSoftwareH264Table = 8;
constexpr uint32_t kHoldRecvId = 95;
constexpr uint32_t kWaitMs = rtc_testing::kPatienceMs;
// A queue's thread reaches a hold only after the network work the flood
// queued before it; under ThreadSanitizer on two busy cores that backlog
// alone took longer than the usual patience.
constexpr uint32_t kHoldWaitMs = 6 * rtc_testing::kPatienceMs;

// ---- the feedback ----

using Bytes = std::vector<uint8_t>;

void Put32(Bytes* p, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) p->push_back(static_cast<uint8_t>(v >> shift));
}
Bytes Header(uint8_t countOrFormat, uint8_t type, uint16_t words) {
  Bytes p = {static_cast<uint8_t>(0x80 | countOrFormat), type, static_cast<uint8_t>(words >> 8),
             static_cast<uint8_t>(words)};
  Put32(&p, kPeerSsrc);
  return p;
}
// A receiver report about `media` whose loss and sequence figures move on
// with `n`.
Bytes ReceiverReport(uint32_t media, uint32_t n) {
  Bytes p = Header(1, 201, 7);
  Put32(&p, media);
  Put32(&p, ((n * 37u) % 256u) << 24 | (n & 0xFFFF));
  Put32(&p, 0x00010000 + n);
  Put32(&p, n % 90);
  Put32(&p, 0);
  Put32(&p, 0);
  return p;
}
Bytes Fir(uint32_t media, uint32_t n) {
  Bytes p = Header(4, 206, 4);
  Put32(&p, 0);
  Put32(&p, media);
  Put32(&p, (n & 0xFF) << 24);
  return p;
}
Bytes PictureLoss(uint32_t media, uint32_t) {
  Bytes p = Header(1, 206, 2);
  Put32(&p, media);
  return p;
}
Bytes Nack(uint32_t media, uint32_t n) {
  Bytes p = Header(1, 205, 3);
  Put32(&p, media);
  Put32(&p, (n & 0xFFFF) << 16 | 0x3);
  return p;
}
// A TMMBR for `media` whose rate changes with `n` (300 to 900 kbit/s).
Bytes Tmmbr(uint32_t media, uint32_t n) {
  Bytes p = Header(3, 205, 4);
  Put32(&p, 0);
  Put32(&p, media);
  const uint32_t bps = (300 + (n % 7) * 100) * 1024;
  Put32(&p, (bps & 0x1FFFF) << 9 | 40);
  return p;
}

using Make = Bytes (*)(uint32_t media, uint32_t n);
const Make kFeedback[] = {ReceiverReport, Fir, PictureLoss, Nack, Tmmbr};

// One receive path: where a packet goes and the SSRC its feedback is about.
struct Path {
  const char* name;
  std::function<void(const Bytes&)> receive;
  uint32_t about;
};

// ---- holding the queues' threads ----

// Parks a media queue's thread in a handler of its own until Release(): a
// device too slow to keep up with what it is sent. The handler shares the
// latches with the hold, so they outlive a hold that ends while the
// handler is still waking.
class QueueHold {
 public:
  explicit QueueHold(const char* queue) : queue_(queue), state_(std::make_shared<State>()) {}
  ~QueueHold() { Release(); }
  QueueHold(const QueueHold&) = delete;
  QueueHold& operator=(const QueueHold&) = delete;

  // Returns once the queue's thread sits in the hold.
  ::testing::AssertionResult Hold() {
    if (QARN_MSG_RegisterMIDByName(queue_, kHoldRecvId, &QueueHold::OnHold) != 0) {
      return ::testing::AssertionFailure() << queue_ << " has no queue to hold";
    }
    auto* shared = new std::shared_ptr<State>(state_);
    if (QARN_MSG_AsynSend(&shared, sizeof(shared), queue_, 0, queue_, kHoldRecvId, 0, 0) != 0) {
      delete shared;
      return ::testing::AssertionFailure() << queue_ << " refused the hold";
    }
    if (!state_->entered.Wait(kHoldWaitMs)) {
      return ::testing::AssertionFailure() << queue_ << "'s thread never reached the hold";
    }
    return ::testing::AssertionSuccess();
  }
  void Release() { state_->release.CountDown(); }

 private:
  struct State {
    rtc_thread::Latch entered;
    rtc_thread::Latch release;
  };
  static void OnHold(MsgBlock* block) {
    std::shared_ptr<State>* shared = nullptr;
    memcpy(&shared, MsgBlockPayload(block), sizeof(shared));
    const std::shared_ptr<State> state = *shared;
    delete shared;
    state->entered.CountDown();
    state->release.Wait(rtc_thread::kWaitForever);
  }

  const char* queue_;
  std::shared_ptr<State> state_;
};

// ---- what the application sends and is sent ----

long AppSend(uint32_t, uint32_t, const uint8_t*, uint32_t length) { return static_cast<long>(length); }
int32_t DataSend(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t) { return 0; }

MEDIA_STREAM_PARAMS VideoParams(uint32_t kind, uint32_t ssrcStart) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = kind;
  params.uiBandwidth = 800;
  params.pfnSendPacket = AppSend;
  MEDIA_VIDEO_CODEC_PARAMS& codec = params.unCodec.stVideo;
  codec.astSendCodec[0].usPayloadType = kPayloadType;
  codec.astSendCodec[0].uiProtocolType = kind == MEDIA_TYPE_AUX ? 2 : 0;
  codec.usSendCodecNum = 1;
  codec.astRecvCodec[0] = codec.astSendCodec[0];
  codec.usRecvCodecNum = 1;
  params.uiSendSsrcStart = ssrcStart;
  params.uiSendSsrcEnd = ssrcStart + 15;
  return params;
}

// The far side watches this side's camera at `bandwidth` from its layer
// `ssrc`.
MEDIA_VIDEO_UP_UPDATE Watch(uint32_t round, uint32_t ssrc, uint16_t bandwidth) {
  MEDIA_VIDEO_UP_UPDATE update;
  memset(&update, 0, sizeof(update));
  update.uiFlags = MEDIA_VIDEO_UP_APPLY_WATCH;
  snprintf(update.stRequest.acSeqNo, sizeof(update.stRequest.acSeqNo), "flood-%u", round);
  update.stRequest.uiCount = 1;
  MEDIA_VIDEO_WATCH_ROW& row = update.stRequest.astRows[0];
  row.uiSsrc = ssrc;
  row.usWidth = 640;
  row.usHeight = 360;
  row.usBandwidth = bandwidth;
  row.usFrameRate = 30;
  row.uiResolutionClass = 2;
  return update;
}

MEDIA_VIDEO_DOWN_STREAMS Receive(uint32_t ssrc) {
  MEDIA_VIDEO_DOWN_STREAMS down;
  memset(&down, 0, sizeof(down));
  down.uiCount = 1;
  down.astEntries[0].uiSsrc = ssrc;
  down.astEntries[0].uiWidth = 640;
  down.astEntries[0].uiHeight = 360;
  down.astEntries[0].uiRenderFrameRate = 30;
  return down;
}

// The receive record of the shared screen: one 1280 x 720 entry.
Bytes AuxReceive(uint32_t ssrc) {
  Bytes record(kRtcAuxDownRecordSize, 0);
  const uint32_t entries = 1;
  const uint32_t size[2] = {1280, 720};
  memcpy(record.data(), &entries, sizeof(entries));
  memcpy(record.data() + kRtcAuxDownEntryAt + 8, &ssrc, sizeof(ssrc));
  memcpy(record.data() + kRtcAuxDownEntryAt + 12, size, sizeof(size));
  return record;
}

// What the round's objects show of the requests' work.
bool HasUpStream(uint32_t session, uint32_t ssrc) {
  CMediaHold media(session);
  if (!media || media->m_pVideo == nullptr) return false;
  for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
    CRTCVideoUpStream* up = media->m_pVideo->GetUpStream(i);
    if (up != nullptr && up->GetSSRC() == ssrc) return true;
  }
  return false;
}
bool HasTrack(uint32_t session, uint32_t ssrc) {
  CMediaHold media(session);
  if (!media || media->m_pVideo == nullptr) return false;
  for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
    CRTCVideoDownStream* track = media->m_pVideo->GetDownStream(i);
    if (track != nullptr && track->GetSSRC() == ssrc) return true;
  }
  return false;
}
bool HasAuxTrack(uint32_t session, uint32_t ssrc) {
  CMediaHold media(session);
  return media && media->m_pAux != nullptr && media->m_pAux->GetDownStream() != nullptr &&
         media->m_pAux->GetDownStream()->GetSSRC() == ssrc;
}
bool DataConfUpStreamOpen(uint32_t session) {
  CMediaDataConf* conf = CMediaDataConf::GetMediaObject(session);
  if (conf == nullptr) return false;
  const bool open = conf->UpStream() != nullptr && conf->UpStream()->HasNetworkStream();
  conf->DecRef();
  return open;
}

// ---- the round ----

// One answer the application got, and what it must have been.
struct Answer {
  std::string call;
  int64_t got;
  int64_t want;
};

class FeedbackFloodTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    CMediaMsg::SetQueueLengthForTesting(kQueueLength);
    media_testing::ResetFakeEngine();
    media_testing::ResetFakeStreams();
    RtcAudioSetEngineOps(media_testing::FakeEngineOps());
    RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
  }
  void TearDown() override {
    StopFeeders();
    if (encoder_ != nullptr) OxeVideoEngine()->Encoder_Delete(encoder_);
    MEDIA_DataConf_UnInit();
    MEDIA_Uninit();
    RtcAudioSetStreamMgrFactory(nullptr);
    RtcAudioSetEngineOps(nullptr);
    CRTCAudio::ResetProcessStateForTesting();
    CMediaMsg::SetQueueLengthForTesting(0);
  }

  void Expect(const char* call, int64_t got, int64_t want = 0) { answers_.push_back({call, got, want}); }
  // Every answer of the round so far was the one it must be.
  void CheckAnswers(uint32_t round) {
    for (const Answer& a : answers_) {
      EXPECT_EQ(a.got, a.want) << "round " << round << ": " << a.call;
    }
    answers_.clear();
  }

  // The session and the data-conference session the flood is aimed at.
  void SetUpRound(uint32_t round) {
    MEDIA_INIT_PARAMS init = {};
    init.bAudioEnable = 1;
    init.bVideoEnable = 1;
    ASSERT_EQ(MEDIA_Init(&init), 0u);
    ASSERT_EQ(MEDIA_DataConf_Init(nullptr), 0);
    ASSERT_EQ(MEDIA_CreateSessionByType(&id_, 1), 0u);
    MEDIA_VIDEO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.sessionId = id_;
    caps.uiParamMask = MEDIA_VIDEO_CAPS_RES_TBL_MASK;
    caps.stVideoResTbl.enTblType = kSoftwareH264Table;
    caps.stVideoResTbl.usTblNum = 1;
    caps.stVideoResTbl.astTbl[0] = {640, 360, 30, 800, 15, 300, 2, 300};
    ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0);
    const MEDIA_STREAM_PARAMS video = VideoParams(MEDIA_TYPE_VIDEO, kUpSsrc);
    ASSERT_EQ(MEDIA_OpenStream(id_, &video), 0u);
    const MEDIA_STREAM_PARAMS aux = VideoParams(MEDIA_TYPE_AUX, kAuxSsrc);
    ASSERT_EQ(MEDIA_OpenStream(id_, &aux), 0u);
    MEDIA_STREAM_PARAMS audio;
    memset(&audio, 0, sizeof(audio));
    audio.enMediaType = MEDIA_TYPE_AUDIO;
    audio.pfnSendPacket = AppSend;
    audio.unCodec.stAudio.uiLocalSsrc = kAudioSsrc;
    ASSERT_EQ(MEDIA_OpenStream(id_, &audio), 0u);
    MEDIA_VIDEO_UP_UPDATE watch = Watch(round, kUpSsrc, 800);
    MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
    ASSERT_EQ(MEDIA_UpdateStream(id_, &send), 0u);
    MEDIA_VIDEO_DOWN_STREAMS down = Receive(kTrackSsrc);
    MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
    ASSERT_EQ(MEDIA_UpdateStream(id_, &recv), 0u);
    ASSERT_EQ(MEDIA_DataConf_CreateSession(&dc_), 0);
    ASSERT_EQ(OxeVideoEngine()->Encoder_Create(&encoder_), 0);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return HasUpStream(id_, kUpSsrc) && HasTrack(id_, kTrackSsrc); },
                                       kWaitMs))
        << "round " << round << ": the session's streams never opened";
  }

  void StartFeeders() {
    const uint32_t id = id_;
    const uint32_t dc = dc_;
    paths_ = {
        {"video RTCP about the up stream",
         [id](const Bytes& p) { MEDIA_RecvPacket(id, MEDIA_PACKET_VIDEO_RTCP, p.data(), p.size()); }, kUpSsrc},
        {"video RTCP about the receive track",
         [id](const Bytes& p) { MEDIA_RecvPacket(id, MEDIA_PACKET_VIDEO_RTCP, p.data(), p.size()); }, kTrackSsrc},
        {"shared-screen RTCP",
         [id](const Bytes& p) { MEDIA_RecvPacket(id, MEDIA_PACKET_AUX_RTCP, p.data(), p.size()); }, kAuxSsrc},
        {"audio RTCP",
         [id](const Bytes& p) { MEDIA_RecvPacket(id, MEDIA_PACKET_AUDIO_RTCP, p.data(), p.size()); }, kAudioSsrc},
        {"data-conference RTCP to the up stream",
         [dc](const Bytes& p) { MEDIA_DataConf_RecvPacket(dc, 1, p.data(), p.size(), 1); }, 0},
        {"data-conference RTCP to the down stream",
         [dc](const Bytes& p) { MEDIA_DataConf_RecvPacket(dc, 1, p.data(), p.size(), 0); }, 0},
    };
    stop_.store(false);
    bursts_.store(0);
    for (uint32_t f = 0; f < kFeeders; ++f) {
      feeders_.emplace_back([this, f] {
        for (uint32_t n = f; !stop_.load(); n += kFeeders) {
          for (const Make make : kFeedback) {
            for (const Path& path : paths_) path.receive(make(path.about, n));
          }
          bursts_.fetch_add(1);
        }
      });
    }
  }
  void StopFeeders() {
    stop_.store(true);
    for (std::thread& feeder : feeders_) feeder.join();
    feeders_.clear();
  }
  // Waits until the feeders have sent kBurstsHeld more bursts.
  ::testing::AssertionResult FloodWhileHeld() {
    const uint64_t target = bursts_.load() + kBurstsHeld;
    if (!rtc_testing::WaitUntil([&] { return bursts_.load() >= target; }, kWaitMs)) {
      return ::testing::AssertionFailure() << "the feeders stalled at " << bursts_.load() << " bursts";
    }
    return ::testing::AssertionSuccess();
  }

  void RunRound(uint32_t round) {
    ASSERT_NO_FATAL_FAILURE(SetUpRound(round));
    StartFeeders();
    const uint32_t watched = round % 2 == 0 ? kUpSsrc + 1 : kUpSsrc;
    const uint32_t track = kTrackSsrc + 1 + round % 2;
    int updatedBefore = 0;
    {
      // A slow device: the updates and the data conference's open wait
      // behind the flood.
      QueueHold video(kRtcVideoMsgQueue), audio(kRtcAudioMsgQueue), conf(kDataConfMsgQueue);
      ASSERT_TRUE(video.Hold());
      ASSERT_TRUE(audio.Hold());
      ASSERT_TRUE(conf.Hold());
      ASSERT_TRUE(FloodWhileHeld());
      MEDIA_VIDEO_UP_UPDATE watch = Watch(round, watched, 600);
      MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
      Expect("MEDIA_UpdateStream (video send)", MEDIA_UpdateStream(id_, &send));
      MEDIA_VIDEO_DOWN_STREAMS down = Receive(track);
      MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
      Expect("MEDIA_UpdateStream (video receive)", MEDIA_UpdateStream(id_, &recv));
      Bytes shared = AuxReceive(kAuxTrackSsrc);
      MEDIA_STREAM_UPDATE auxRecv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUX, shared.data()};
      Expect("MEDIA_UpdateStream (shared screen receive)", MEDIA_UpdateStream(id_, &auxRecv));
      updatedBefore = media_testing::FakeStreams().updated.load();
      RTCAudioUpStreamUpdate up = {};
      up.bSendRTPData = 1;
      up.uiStreamSsrc = kAudioSsrc;
      MEDIA_STREAM_UPDATE audioSend = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
      Expect("MEDIA_UpdateStream (audio send)", MEDIA_UpdateStream(id_, &audioSend));
      DataConfUpStreamParams open{};
      open.startBandwidth = 1000;
      open.maxBandwidth = 2000;
      open.sendPktCb = &DataSend;
      open.encoderHandle = reinterpret_cast<uintptr_t>(encoder_);
      open.payloadType = kPayloadType;
      open.lossType = 1;
      Expect("MEDIA_DataConf_OpenUpStream", MEDIA_DataConf_OpenUpStream(dc_, &open));
    }
    EXPECT_TRUE(rtc_testing::WaitUntil(
        [&] {
          return HasUpStream(id_, watched) && HasTrack(id_, track) && HasAuxTrack(id_, kAuxTrackSsrc) &&
                 media_testing::FakeStreams().updated.load() > updatedBefore && DataConfUpStreamOpen(dc_);
        },
        kWaitMs))
        << "round " << round << ": an update or the open never completed (up stream " << HasUpStream(id_, watched)
        << ", track " << HasTrack(id_, track) << ", shared-screen track " << HasAuxTrack(id_, kAuxTrackSsrc)
        << ", audio " << media_testing::FakeStreams().updated.load() << ", data conference "
        << DataConfUpStreamOpen(dc_) << ")";
    {
      QueueHold video(kRtcVideoMsgQueue), audio(kRtcAudioMsgQueue), conf(kDataConfMsgQueue);
      ASSERT_TRUE(video.Hold());
      ASSERT_TRUE(audio.Hold());
      ASSERT_TRUE(conf.Hold());
      ASSERT_TRUE(FloodWhileHeld());
      Expect("MEDIA_CloseStream (video)", MEDIA_CloseStream(id_, MEDIA_TYPE_VIDEO));
      Expect("MEDIA_CloseStream (audio)", MEDIA_CloseStream(id_, MEDIA_TYPE_AUDIO));
      Expect("MEDIA_CloseStream (shared screen)", MEDIA_CloseStream(id_, MEDIA_TYPE_AUX));
      Expect("MEDIA_DataConf_CloseUpStream", MEDIA_DataConf_CloseUpStream(dc_));
    }
    EXPECT_TRUE(rtc_testing::WaitUntil(
        [&] {
          return MEDIA_IsStreamClosed(id_, MEDIA_TYPE_VIDEO) == 1 && MEDIA_IsStreamClosed(id_, MEDIA_TYPE_AUDIO) == 1 &&
                 MEDIA_IsStreamClosed(id_, MEDIA_TYPE_AUX) == 1 && !DataConfUpStreamOpen(dc_);
        },
        kWaitMs))
        << "round " << round << ": a close never completed (video " << MEDIA_IsStreamClosed(id_, MEDIA_TYPE_VIDEO)
        << ", audio " << MEDIA_IsStreamClosed(id_, MEDIA_TYPE_AUDIO) << ", shared screen "
        << MEDIA_IsStreamClosed(id_, MEDIA_TYPE_AUX) << ", data conference open " << DataConfUpStreamOpen(dc_) << ")";
    {
      QueueHold video(kRtcVideoMsgQueue), audio(kRtcAudioMsgQueue), conf(kDataConfMsgQueue);
      ASSERT_TRUE(video.Hold());
      ASSERT_TRUE(audio.Hold());
      ASSERT_TRUE(conf.Hold());
      ASSERT_TRUE(FloodWhileHeld());
      Expect("MEDIA_DeleteSession", MEDIA_DeleteSession(id_));
      Expect("MEDIA_DataConf_DeleteSession", MEDIA_DataConf_DeleteSession(dc_));
      conf.Release();
      // The shut-down waits for each queue to finish what it holds; its
      // exit message must find room in the video queue while that queue's
      // thread is still held behind the network's work.
      std::atomic<bool> shutDown{false};
      std::atomic<int64_t> answer{-1};
      const uint32_t videoQueued = GetRtcVideoMsgRemain();
      std::thread shutter([&] {
        answer.store(MEDIA_Uninit());
        shutDown.store(true);
      });
      audio.Release();
      EXPECT_TRUE(rtc_testing::WaitUntil([&] { return shutDown.load() || GetRtcVideoMsgRemain() > videoQueued; },
                                         kWaitMs))
          << "round " << round << ": the shut-down never reached the video queue";
      video.Release();
      shutter.join();
      Expect("MEDIA_Uninit", answer.load());
    }
    Expect("MEDIA_DataConf_UnInit", MEDIA_DataConf_UnInit());
    StopFeeders();
    OxeVideoEngine()->Encoder_Delete(encoder_);
    encoder_ = nullptr;
    Expect("MEDIA_RecvPacket to the deleted session", MEDIA_RecvPacket(id_, MEDIA_PACKET_VIDEO_RTCP,
                                                                        kRtcpProbe, sizeof(kRtcpProbe)),
           0xFFFFFFFFu);
    CheckAnswers(round);
  }

  static constexpr uint8_t kRtcpProbe[8] = {0x80, 201, 0, 1, 0, 0, 0, 1};

  uint32_t id_ = 0;
  uint32_t dc_ = 0;
  OXE_V_HANDLE encoder_ = nullptr;
  std::vector<Path> paths_;
  std::vector<std::thread> feeders_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bursts_{0};
  std::vector<Answer> answers_;
};

TEST_P(FeedbackFloodTest, EveryRequestCompletesAndAnswersZeroWhileFeedbackFloodsEveryPath) {
  for (uint32_t i = 0; i < kRoundsPerPart; ++i) {
    const uint32_t round = GetParam() * kRoundsPerPart + i;
    ASSERT_NO_FATAL_FAILURE(RunRound(round)) << "round " << round;
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, FeedbackFloodTest, ::testing::Range(0u, kParts),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return "Part" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace rtc_media_feedback_flood_test
