// The stream manager over a fake engine: SSRC demultiplexing of RTP, RTCP
// and muted-SSRC lists, the update records that open, update and close
// streams, the information and statistics polls, the directional switches,
// and the routing's allocations.
#include "media/audio/rtc_audio_stream_mgr.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media/audio/rtc_audio_downstream.h"
#include "media/audio/testing/rtc_audio_fake_engine.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "netate/tests/netate_test_util.h"
#include "netate/varn_netate_down.h"
#include "support/testing/alloc_counter.h"

namespace {

using rtc_audio_testing::Bytes;
using rtc_audio_testing::FakeAudioEngine;
using rtc_audio_testing::OpusParams;
using rtc_audio_testing::Rtcp;
using rtc_audio_testing::Rtp;
using rtc_audio_testing::Sink;

// The numeric order matters: the polls list streams by ascending SSRC, so the local stream comes
// first, then remote 1, then remote 2.
constexpr uint32_t kLocal = 0x10000001;
constexpr uint32_t kRemote1 = 0x20000002;
constexpr uint32_t kRemote2 = 0x30000003;
constexpr uint32_t kUnknown = 0x40000004;

// Serves only as a non-null callback whose registration can be seen in the fake channel's hook
// bits.
int32_t BeforeDecode(int32_t, void*) { return 0; }

// Each case starts with a session coder but no streams. The manager is declared last and so
// destroyed first, while the clock, engine, sink and callback table it was given still exist.
class StreamMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mgr_.RTCAudioOpenStream(OpusParams(16, 20)), RTC_AUDIO_OK);
  }
  void TearDown() override { mgr_.RTCAudioCloseStream(); }

  int32_t OpenUp(uint32_t ssrc = kLocal, int32_t sendRtp = 1) {
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = sendRtp;
    up.ullUserNo = 5;
    up.uiStreamSsrc = ssrc;
    return mgr_.RTCAudioUpdateStream(9, &sink_, RTC_AUDIO_UPDATE_SEND, &up, &callbacks_, netate_test::LogDir());
  }
  // Sends one receive update for the listed streams, each an SSRC with its gain. The entries are
  // copied into the record's fixed array, so a list must fit it. With the close mode, an empty
  // list means every receive stream.
  int32_t Down(int32_t mode, std::vector<RTCAudioDownStreamEntry> entries) {
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = mode;
    down.uiStreamNum = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) down.astStream[i] = entries[i];
    return mgr_.RTCAudioUpdateStream(9, &sink_, RTC_AUDIO_UPDATE_RECV, &down, &callbacks_, netate_test::LogDir());
  }
  // Counters of the stream of `ssrc` (0, 0 without one).
  std::pair<uint32_t, uint32_t> Counts(uint32_t ssrc) {
    // The lookup hands out a reference, which has to be released on each path that got a stream;
    // otherwise the stream would outlive its close.
    CRTCAudioStream* s = mgr_.GetStreamBySsrc(ssrc);
    if (s == nullptr) return {0, 0};
    const std::pair<uint32_t, uint32_t> c{s->RtpReceived(), s->RtcpReceived()};
    s->Release();
    return c;
  }
  uint32_t Queued(uint32_t ssrc) {
    CRTCAudioStream* s = mgr_.GetStreamBySsrc(ssrc);
    if (s == nullptr) return 0;
    // The cast holds for receive streams only, so this helper must not be given the local SSRC.
    auto* down = static_cast<CRTCAudioDownStream*>(s);
    const uint32_t n = static_cast<VarnNetATEDownImpl*>(down->GetNetATEDown())->QueuedCount();
    s->Release();
    return n;
  }
  void Route(int32_t kind, const std::vector<uint8_t>& bytes) {
    mgr_.RecvPacket(kind, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  netate_test::VirtualClock clock_;
  FakeAudioEngine engine_;
  Sink sink_;
  RTCAudioStreamCallbacks callbacks_{&Sink::Send, &Sink::Hook};
  CRTCAudioStreamMgr mgr_;
};

// The rows run in order over the same three streams and their counters add up, so each row
// compares differences. A row moved or inserted can change the receiving state that later rows
// expect.
TEST_F(StreamMgrTest, DemultiplexingBySsrcAndRtcpType) {
  ASSERT_EQ(OpenUp(), RTC_AUDIO_OK);
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote1, 10}, {kRemote2, 10}}), RTC_AUDIO_OK);
  EXPECT_EQ(mgr_.LocalSsrc(), kLocal);
  struct Case {
    const char* what;
    int32_t kind;
    std::vector<uint8_t> bytes;
    // RTP and RTCP counts added to the local, first and second stream.
    uint32_t local[2], first[2], second[2];
    // The state after the packet, not a change: 0 while only an unknown SSRC has been heard, then
    // 1 from the first accepted RTP packet on, whatever follows.
    int32_t receiving;
  };
  // The short row uses the first 7 bytes of this packet. The sender SSRC takes bytes 4 to 7, so it
  // is cut by one byte and cannot be used for routing.
  const std::vector<uint8_t> bye = Rtcp(203, kRemote1);
  // The two muted lists differ in length: 4 + 4 + 2 = 10 bytes is below the 12-byte minimum, while
  // the other has 12 bytes followed by two SSRCs, one of them unknown.
  const Case cases[] = {
      {"RTP of an unknown SSRC is dropped", RTC_AUDIO_PKT_RTP, Rtp(kUnknown, 1, 1), {0, 0},
       {0, 0}, {0, 0}, 0},
      {"RTP of a known SSRC", RTC_AUDIO_PKT_RTP, Rtp(kRemote1, 1, 1), {0, 0}, {1, 0}, {0, 0}, 1},
      {"a sender report reaches every stream", RTC_AUDIO_PKT_RTCP, Rtcp(200, kRemote1), {0, 1},
       {0, 1}, {0, 1}, 1},
      {"a receiver report reaches the send stream only", RTC_AUDIO_PKT_RTCP, Rtcp(201, kRemote2),
       {0, 1}, {0, 0}, {0, 0}, 1},
      {"type 203 from a remote sender is dropped", RTC_AUDIO_PKT_RTCP, bye, {0, 0}, {0, 0}, {0, 0},
       1},
      {"type 203 from the local sender goes to it", RTC_AUDIO_PKT_RTCP, Rtcp(203, kLocal), {0, 1},
       {0, 0}, {0, 0}, 1},
      {"RTCP too short for its type is dropped", RTC_AUDIO_PKT_RTCP,
       std::vector<uint8_t>(bye.begin(), bye.begin() + 7), {0, 0}, {0, 0}, {0, 0}, 1},
      {"a muted list under 12 bytes changes nothing", RTC_AUDIO_PKT_MUTED_LIST,
       Bytes().U32(0).U32(0).U16(0).data, {0, 0}, {0, 0}, {0, 0}, 1},
      {"a muted list is not counted as RTP or RTCP", RTC_AUDIO_PKT_MUTED_LIST,
       Bytes().U32(0).U32(0).U32(0).U32(kRemote2).U32(kUnknown).data, {0, 0}, {0, 0}, {0, 0}, 1},
      {"other kinds are ignored", 7, Rtp(kRemote1, 2, 2), {0, 0}, {0, 0}, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    // Taken before routing, as the packet may change any of the three streams.
    const auto local = Counts(kLocal);
    const auto first = Counts(kRemote1);
    const auto second = Counts(kRemote2);
    const uint32_t queued = Queued(kRemote2);
    Route(c.kind, c.bytes);
    EXPECT_EQ(Counts(kLocal).first - local.first, c.local[0]) << c.what;
    EXPECT_EQ(Counts(kLocal).second - local.second, c.local[1]) << c.what;
    EXPECT_EQ(Counts(kRemote1).first - first.first, c.first[0]) << c.what;
    EXPECT_EQ(Counts(kRemote1).second - first.second, c.first[1]) << c.what;
    EXPECT_EQ(Counts(kRemote2).first - second.first, c.second[0]) << c.what;
    EXPECT_EQ(Counts(kRemote2).second - second.second, c.second[1]) << c.what;
    EXPECT_EQ(mgr_.IsReceivingRtp(), c.receiving) << c.what;
    if (c.kind == RTC_AUDIO_PKT_MUTED_LIST) {
      EXPECT_EQ(Queued(kRemote2), queued) << c.what << ": only the jitter estimate restarts";
    }
  }
}

// Runs the receive path with RTP, both report types and muted lists, first to warm up and then
// under an allocation count.
TEST_F(StreamMgrTest, RoutingAndProcessingAllocateNothing) {
  ASSERT_EQ(OpenUp(), RTC_AUDIO_OK);
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote1, 10}, {kRemote2, 10}}), RTC_AUDIO_OK);
  std::vector<std::vector<uint8_t>> rtp;
  // Packets alternate between the streams, each with its own sequence: i = 0 and 1 are number 0 of
  // remote 2 and remote 1, i = 2 and 3 are number 1 with timestamp 320. They are all built up
  // front, so the counted loop allocates nothing of its own.
  for (uint16_t i = 0; i < 400; ++i) rtp.push_back(Rtp(i % 2 ? kRemote1 : kRemote2, i / 2, 320u * (i / 2)));
  const std::vector<uint8_t> sr = Rtcp(200, kRemote1);
  const std::vector<uint8_t> rr = Rtcp(201, kRemote2);
  const std::vector<uint8_t> muted = Bytes().U32(0).U32(0).U32(0).U32(kRemote1).U32(kRemote2).data;
  // The first 100 packets warm up both streams. The clock moves 10 for each packet, so each stream
  // gets one every 20.
  for (int i = 0; i < 100; ++i) {
    Route(RTC_AUDIO_PKT_RTP, rtp[static_cast<size_t>(i)]);
    mgr_.ProcessDownStreams();
    clock_.Advance(10);
  }
  // Sources are made when first heard; after that nothing is allocated.
  Route(RTC_AUDIO_PKT_RTCP, sr);
  // Each kind of packet is routed once before counting, so that first-time allocations on these
  // paths fall outside the scope.
  Route(RTC_AUDIO_PKT_RTCP, rr);
  Route(RTC_AUDIO_PKT_MUTED_LIST, muted);
  sink_.keep = false;
  rtc_testing::AllocScope scope;
  for (size_t i = 100; i < rtp.size(); ++i) {
    Route(RTC_AUDIO_PKT_RTP, rtp[i]);
    // True six times, at i = 100, 150 and so on up to 350.
    if (i % 50 == 0) {
      Route(RTC_AUDIO_PKT_RTCP, sr);
      Route(RTC_AUDIO_PKT_RTCP, rr);
      Route(RTC_AUDIO_PKT_MUTED_LIST, muted);
    }
    mgr_.ProcessDownStreams();
    clock_.Advance(10);
  }
  EXPECT_EQ(scope.Count(), 0u);
  // Shows that audio did reach the engine; a count of zero allocations would also come from
  // packets that were all dropped.
  EXPECT_GT(engine_.received.size(), 300u);
}

TEST_F(StreamMgrTest, UpdatesOpenUpdateAndCloseStreams) {
  // Set before the streams are opened, so that their opening registers the hook. The other two
  // callbacks stay null.
  mgr_.RTCAudioSetDataCallBack(nullptr, nullptr, &BeforeDecode);
  ASSERT_EQ(OpenUp(), RTC_AUDIO_OK);
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote1, 10}, {kRemote2, 20}}), RTC_AUDIO_OK);
  // This reference is kept on purpose until after the close below, to show that the object
  // survives it.
  CRTCAudioStream* first = mgr_.GetStreamBySsrc(kRemote1);
  ASSERT_NE(first, nullptr);
  const int32_t channel = first->Channel();
  // Gains are given in tenths: 10 becomes 1.0, and the 5 further down becomes 0.5.
  EXPECT_FLOAT_EQ(engine_.Find(channel)->outScale, 1.0f);
  EXPECT_NE(engine_.Find(channel)->hooks & (1u << RTC_AUDIO_HOOK_BEFORE_DECODE), 0u);

  // Opening an existing SSRC keeps the stream and its gain, and still
  // registers the before-decode hook.
  engine_.Find(channel)->hooks = 0;
  // Were the new gain applied, 30 would show as a scale of 3.0; the expected scale stays 1.0.
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote1, 30}}), RTC_AUDIO_OK);
  CRTCAudioStream* again = mgr_.GetStreamBySsrc(kRemote1);
  EXPECT_EQ(again, first);
  // Gives back only the reference of this second lookup; the one held in first stays.
  again->Release();
  EXPECT_FLOAT_EQ(engine_.Find(channel)->outScale, 1.0f);
  EXPECT_NE(engine_.Find(channel)->hooks & (1u << RTC_AUDIO_HOOK_BEFORE_DECODE), 0u);

  // The unknown SSRC in the list does not make the update fail, and the known one beside it still
  // gets its gain.
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_UPDATE, {{kRemote1, 5}, {kUnknown, 7}}), RTC_AUDIO_OK);
  EXPECT_FLOAT_EQ(engine_.Find(channel)->outScale, 0.5f);
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_UPDATE, {{kRemote1, -3}}), RTC_AUDIO_OK);
  EXPECT_FLOAT_EQ(engine_.Find(channel)->outScale, -1.0f) << "a negative gain is -1";

  // The statistics' reference keeps a closed stream alive until released.
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_CLOSE, {}), RTC_AUDIO_OK);
  // A closed stream can no longer be looked up, even while a reference keeps the object itself
  // alive.
  EXPECT_EQ(mgr_.GetStreamBySsrc(kRemote1), nullptr);
  EXPECT_EQ(mgr_.GetStreamBySsrc(kRemote2), nullptr);
  EXPECT_EQ(first->Ssrc(), kRemote1) << "still valid while referenced";
  first->Release();
  CRTCAudioStream* up = mgr_.GetStreamBySsrc(kLocal);
  ASSERT_NE(up, nullptr) << "closing every receive stream keeps the send stream";
  up->Release();
  // Both receive channels have been given back by now, and the one left belongs to the send
  // stream.
  EXPECT_EQ(engine_.UsedChannels(), 1);

  EXPECT_EQ(Down(5, {{kRemote1, 10}}), RTC_AUDIO_OK) << "an unknown mode changes nothing";
  EXPECT_EQ(mgr_.GetStreamBySsrc(kRemote1), nullptr);
}

// An open while the streams run (the application opened the audio again
// without closing it) makes a new session coder; the running streams, which
// the engine's threads use through their coder, keep the one they were built
// with (before, it was freed under the send thread's next packet), and the
// streams made afterwards take the new one.
TEST_F(StreamMgrTest, OpenAgainWhileStreamsRunKeepsTheirCoder) {
  // Both directions are running before the second open, so both hold the first coder when the
  // session's coder is replaced.
  ASSERT_EQ(OpenUp(), RTC_AUDIO_OK);
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote1, 10}}), RTC_AUDIO_OK);
  uint32_t rate = 0;
  uint32_t channels = 0;
  ASSERT_TRUE(mgr_.GetCoderFormat(&rate, &channels));
  // Remembered because the second query overwrites rate.
  const uint32_t firstRate = rate;

  ASSERT_EQ(mgr_.RTCAudioOpenStream(OpusParams(48, 20)), RTC_AUDIO_OK);
  ASSERT_TRUE(mgr_.GetCoderFormat(&rate, &channels));
  EXPECT_NE(rate, firstRate) << "the session's coder is the new one";

  // Held across the close below, so that this stream is the last user of the first coder.
  CRTCAudioStream* up = mgr_.GetStreamBySsrc(kLocal);
  ASSERT_NE(up, nullptr);
  rtc_audio_testing::EngineFrames frames(960);
  // Five frames of 960 samples with the clock moved 20 after each; at least one packet has to come
  // out of the old coder.
  for (int i = 0; i < 5; ++i) {
    engine_.Deliver(up->Channel(), frames.Next(111, 60, 0));
    clock_.Advance(20);
  }
  EXPECT_GT(sink_.rtpSent, 0u) << "the running send stream still sends with its coder";
  Route(RTC_AUDIO_PKT_RTP, Rtp(kRemote1, 1, 1));
  EXPECT_EQ(Counts(kRemote1).first, 1u);

  // A stream the statistics hold past the close goes with its coder.
  mgr_.RTCAudioCloseStream();
  up->Release();
  // The close ended the session, so a coder is opened again before the next receive stream is
  // made.
  ASSERT_EQ(mgr_.RTCAudioOpenStream(OpusParams(16, 20)), RTC_AUDIO_OK);

  // A new SSRC, so the stream is created here and not taken over from before the close.
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote2, 10}}), RTC_AUDIO_OK);
  Route(RTC_AUDIO_PKT_RTP, Rtp(kRemote2, 1, 1));
  EXPECT_EQ(Counts(kRemote2).first, 1u) << "a stream made after the open runs on the new coder";
}

// Each failing call lacks one thing: the session coder, the callback table, or the update record.
TEST_F(StreamMgrTest, UpdatesNeedTheCoderAndTheCallbacks) {
  // Never opened, so it has no coder; the other arguments match those that work on an opened
  // manager.
  CRTCAudioStreamMgr fresh;
  RTCAudioUpStreamUpdate up;
  memset(&up, 0, sizeof(up));
  EXPECT_EQ(fresh.RTCAudioUpdateStream(1, &sink_, RTC_AUDIO_UPDATE_SEND, &up, &callbacks_, nullptr),
            RTC_AUDIO_FAIL);
  EXPECT_EQ(mgr_.RTCAudioUpdateStream(1, &sink_, RTC_AUDIO_UPDATE_SEND, &up, nullptr, nullptr),
            RTC_AUDIO_FAIL);
  EXPECT_EQ(mgr_.RTCAudioUpdateStream(1, &sink_, RTC_AUDIO_UPDATE_RECV, nullptr, &callbacks_,
                                      nullptr),
            RTC_AUDIO_FAIL);
  // An update type that is neither send nor receive is reported as success, not as an error.
  EXPECT_EQ(mgr_.RTCAudioUpdateStream(1, &sink_, 4, &up, &callbacks_, nullptr), RTC_AUDIO_OK);
}

// The engine data hooks a stream registered with the manager as their user
// value are gone before the stream's channel is deleted, however the
// stream is closed and whatever the callbacks are by then: the engine
// keeps some hooks of a deleted channel, and a removed callback leaves its
// registration in place until the stream's next update.
std::vector<uint32_t> g_hooksAtDeletion;
// The fake's own deletion, kept so that the noting function can pass the call on. It is a plain
// function pointer without user data, which is why this state is global.
int32_t (*g_deleteChannel)(int32_t) = nullptr;
FakeAudioEngine* g_noting = nullptr;
// Reads the hook bits before passing the deletion on, since the channel may not be found
// afterwards. A channel that is already unknown is noted as all ones, which cannot match the
// expected 0.
int32_t DeleteChannelNotingHooks(int32_t channel) {
  const rtc_audio_testing::FakeChannel* ch = g_noting->Find(channel);
  g_hooksAtDeletion.push_back(ch != nullptr ? ch->hooks : 0xFFFFFFFFu);
  return g_deleteChannel(channel);
}

TEST_F(StreamMgrTest, ClosedStreamsLeaveNoEngineHookBehind) {
  const RTCAudioEngineOps* fake = RTCAudio_Engine();
  // A copy is changed, so the fake's own table stays intact and can be put back at the end.
  RTCAudioEngineOps ops = *fake;
  g_deleteChannel = ops.pfnDeleteChannel;
  g_noting = &engine_;
  ops.pfnDeleteChannel = DeleteChannelNotingHooks;
  // The manager's calls now go through a local table, which must not stay installed after this
  // function returns.
  RTCAudio_SetEngineForTesting(&ops);
  struct Case {
    const char* how;
    bool removedFirst;  // the callbacks were removed (null) before the close
    bool oneByOne;      // the receive stream closed alone, then everything
  };
  const Case cases[] = {
      {"closed with the callbacks set", false, false},
      {"closed after the callbacks were removed", true, false},
      {"the receive stream closed alone after a removal", true, true},
  };
  for (const Case& c : cases) {
    g_hooksAtDeletion.clear();
    // Set again for each row, before the streams are opened, because an earlier row may have
    // removed the callbacks. One function serves for all three, as only the registrations matter
    // here.
    mgr_.RTCAudioSetDataCallBack(&BeforeDecode, &BeforeDecode, &BeforeDecode);
    ASSERT_EQ(OpenUp(), RTC_AUDIO_OK) << c.how;
    ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote1, 10}}), RTC_AUDIO_OK) << c.how;
    if (c.removedFirst) mgr_.RTCAudioSetDataCallBack(nullptr, nullptr, nullptr);
    if (c.oneByOne) {
      // A list with one entry closes that stream alone and leaves the send stream to the full
      // close below.
      ASSERT_EQ(Down(RTC_AUDIO_STREAM_CLOSE, {{kRemote1, 0}}), RTC_AUDIO_OK) << c.how;
    }
    mgr_.RTCAudioCloseStream();
    // Two entries mean that the send and the receive channel were deleted once each; zeros mean
    // that no hook bit was left on either. The values are equal, so the order of deletion does not
    // matter.
    EXPECT_EQ(g_hooksAtDeletion, (std::vector<uint32_t>{0, 0})) << c.how;
    // Needed by the next row's streams; after the last row, TearDown closes this session.
    ASSERT_EQ(mgr_.RTCAudioOpenStream(OpusParams(16, 20)), RTC_AUDIO_OK);
  }
  // Puts the fake's table back before ops goes out of scope, because TearDown still closes the
  // manager afterwards.
  RTCAudio_SetEngineForTesting(fake);
}

TEST_F(StreamMgrTest, PollsOfActivityAndReceiveCounts) {
  ASSERT_EQ(OpenUp(), RTC_AUDIO_OK);
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote1, 10}, {kRemote2, 10}}), RTC_AUDIO_OK);
  // Remote 2 gets two RTP packets, remote 1 none; the counts and the activity below rest on this
  // difference.
  Route(RTC_AUDIO_PKT_RTP, Rtp(kRemote2, 1, 1));
  Route(RTC_AUDIO_PKT_RTP, Rtp(kRemote2, 2, 2));
  Route(RTC_AUDIO_PKT_RTCP, Rtcp(200, kRemote2));

  AllStreamsInfo info;
  // Filled with a nonzero pattern, so the count and the checked fields must have been written by
  // the poll and cannot be leftover zeros.
  memset(&info, 0x5A, sizeof(info));
  mgr_.RTCAudioGetAllStreamInfo(&info);
  ASSERT_EQ(info.ucCount, 3);
  // Ascending by SSRC: local, remote 1 (no RTP yet: idle), remote 2.
  EXPECT_EQ(info.astStream[0].uiSsrc, kLocal);
  EXPECT_EQ(info.astStream[0].iDirection, RTC_AUDIO_DIR_SEND);
  EXPECT_EQ(info.astStream[0].iActive, 1);
  EXPECT_EQ(info.astStream[1].iChannel, -1);
  EXPECT_EQ(info.astStream[2].uiSsrc, kRemote2);
  EXPECT_NE(info.astStream[2].iChannel, -1);
  // No packet arrives between the two polls, so remote 2 now looks as idle as remote 1. Activity
  // therefore means RTP since the previous poll.
  mgr_.RTCAudioGetAllStreamInfo(&info);
  EXPECT_EQ(info.astStream[2].iChannel, -1) << "the poll cleared the RTP-seen flag";

  RTCAudioRxTxEntry entries[2];
  // The pattern makes visible which words the call leaves alone.
  memset(entries, 0xEE, sizeof(entries));
  // The count goes in as the number of entries there is room for and comes back as the number
  // written.
  RTCAudioRxTxRequest request{1, entries};
  EXPECT_EQ(mgr_.GetRecvStreamRxTxStat(&request), RTC_AUDIO_OK);
  EXPECT_EQ(request.iCount, 1) << "a capacity of one writes one entry";
  EXPECT_EQ(entries[0].auiWord[0], kRemote1);
  // Built anew because the previous call overwrote the count. Both receive streams fit now, and
  // the send stream is not listed.
  request = RTCAudioRxTxRequest{2, entries};
  EXPECT_EQ(mgr_.GetRecvStreamRxTxStat(&request), RTC_AUDIO_OK);
  ASSERT_EQ(request.iCount, 2);
  EXPECT_EQ(entries[1].auiWord[0], kRemote2);
  // Word 1 is the RTP count and word 3 the RTCP count: two audio packets and one sender report.
  EXPECT_EQ(entries[1].auiWord[1], 2u);
  EXPECT_EQ(entries[1].auiWord[3], 1u);
  EXPECT_EQ(entries[1].auiWord[2], 0xEEEEEEEEu) << "words 2 and 4 stay as the caller set them";
  // No room for any entry is treated as a bad request, unlike a list that is merely cut short.
  request = RTCAudioRxTxRequest{0, entries};
  EXPECT_EQ(mgr_.GetRecvStreamRxTxStat(&request), RTC_AUDIO_FAIL);
}

TEST_F(StreamMgrTest, InterruptedDirectionStaysInterruptedAcrossUpdates) {
  ASSERT_EQ(OpenUp(), RTC_AUDIO_OK);
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote1, 10}}), RTC_AUDIO_OK);
  // The interruption belongs to the direction as well as to the streams open at this moment, as
  // the stream opened further down shows.
  mgr_.InterruptStreams(RTC_AUDIO_DIR_RECV);
  CRTCAudioStream* first = mgr_.GetStreamBySsrc(kRemote1);
  // An interrupted stream keeps its channel, which goes idle and stops listening.
  EXPECT_EQ(engine_.Find(first->Channel())->dataType, RTC_AUDIO_DATA_IDLE);
  EXPECT_FALSE(engine_.Find(first->Channel())->listening);
  first->Release();
  ASSERT_EQ(Down(RTC_AUDIO_STREAM_OPEN, {{kRemote2, 10}}), RTC_AUDIO_OK);
  CRTCAudioStream* second = mgr_.GetStreamBySsrc(kRemote2);
  EXPECT_EQ(engine_.Find(second->Channel())->dataType, RTC_AUDIO_DATA_IDLE)
      << "a stream opened while its direction is interrupted is interrupted too";
  // Also resumes the stream that was opened during the interruption and had not played before.
  mgr_.ResumeStreams(RTC_AUDIO_DIR_RECV);
  EXPECT_EQ(engine_.Find(second->Channel())->dataType, RTC_AUDIO_DATA_PLAY);
  EXPECT_TRUE(engine_.Find(second->Channel())->listening);
  second->Release();
  // The send stream was open throughout, so its data type shows whether the receive-side calls
  // reached it.
  CRTCAudioStream* up = mgr_.GetStreamBySsrc(kLocal);
  EXPECT_EQ(engine_.Find(up->Channel())->dataType, RTC_AUDIO_DATA_SEND) << "the send side untouched";
  up->Release();
}

}  // namespace
