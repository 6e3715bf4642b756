// The aux object's requests on "rtc_m_v": the posting pattern and the
// references a queued message holds, the records refused before anything is
// posted, the inspect message refused between a close and the next open, the
// up-stream table and down-stream description handlers, and what an open
// stores for the later handlers, and what its statistics report reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "media/session/media_msg.h"
#include "media/session/rtc_statistics.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_statistics.h"

namespace rtc_video_aux_test {
namespace {

using media_testing::DrainQueue;
using media_testing::LogCapture;

// Both helpers register on the same queue, so each needs an id of its own.
constexpr uint32_t kBlockerId = 81;
constexpr uint32_t kRunnerId = 82;
constexpr uint32_t kSessionId = 6161;

// A data up-stream table with `count` entries and one entry filled.
std::vector<uint8_t> UpTable(uint32_t count, uint32_t ssrc) {
  // Zero-filled first, so a field not written below reads as 0. That is why the handler later logs
  // "encode type : 0" for a table built here.
  std::vector<uint8_t> table(kRtcAuxUpTableSize, 0);
  // The count is written as given, while just the first entry is ever filled. `UpTable(2, 510)`
  // thus claims a second entry that is all zeros, which is enough for a test where the count alone
  // decides.
  memcpy(table.data() + kRtcAuxUpTableCountAt, &count, 4);
  uint8_t* entry = table.data() + kRtcAuxUpTableEntryAt;
  // In an up entry the 16-bit height lies before the width, at offsets 4 and 6. The handler's log
  // turns them round: ssrc 510 gives "[510][1280][720][15]".
  const uint16_t height = 720, width = 1280, bitrate = 1500;
  const uint32_t frameRate = 15;
  memcpy(entry, &ssrc, 4);
  memcpy(entry + 4, &height, 2);
  memcpy(entry + 6, &width, 2);
  memcpy(entry + 8, &bitrate, 2);
  memcpy(entry + 20, &frameRate, 4);
  return table;
}

// A down-stream description with `count` entries, the first for `ssrc`.
std::vector<uint8_t> DownRecord(uint32_t count, uint32_t ssrc) {
  std::vector<uint8_t> record(kRtcAuxDownRecordSize, 0);
  memcpy(record.data(), &count, 4);
  uint8_t* entry = record.data() + kRtcAuxDownEntryAt;
  // Unlike the up table, this entry holds width before height, both as 32-bit values, and its SSRC
  // sits at offset 8 instead of 0.
  const uint32_t width = 1280, height = 720;
  memcpy(entry + 8, &ssrc, 4);
  memcpy(entry + 12, &width, 4);
  memcpy(entry + 16, &height, 4);
  return record;
}

// Global because the send callback is a plain function without a user pointer. A test that reads
// it has to clear it first, or kinds from an earlier test remain in front.
std::vector<uint32_t> g_sentKinds;
long RecordKind(uint32_t, uint32_t kind, const uint8_t*, uint32_t) {
  g_sentKinds.push_back(kind);
  return 0;
}

// The aux object's dot-data reports, as its event callback got them.
std::vector<RtcStatsRecord> g_auxDots;
int32_t RecordAuxReport(uint32_t eventId, uint32_t, void* data, uint32_t length) {
  // The callback may get other events too, so the id, the pointer and the exact length are checked
  // before the copy. A record of another size is ignored rather than read past its end.
  if (eventId == kRtcEventDataDotData && data != nullptr && length == kRtcStatsRecordSize) {
    g_auxDots.emplace_back();
    memcpy(&g_auxDots.back(), data, kRtcStatsRecordSize);
  }
  return 0;
}

class AuxMsgTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the codec configuration is already loaded
  // when any aux object is made.
  static void SetUpTestSuite() { CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit(); }
  void SetUp() override {
    // Just the data procedure is filled in; the other entries stay null. `ProcessDataMsg` is the
    // way by which queued messages come back to the aux object.
    MediaMsgProcs procs = {};
    procs.data = CRTCAux::ProcessDataMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    // A fatal failure inside a helper ends the helper alone, not its caller. The macro turns it
    // into an early return from SetUp, so no object is made on a queue without its blocker or
    // runner.
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, kBlockerId));
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Register(kRtcVideoMsgQueue, kRunnerId));
    // The statistics count their reports by the default dot periods, which
    // are process-wide and read when the object is made.
    MediaDotCfgResetForTesting();
    // The new object carries one reference, which belongs to the fixture and is given back in
    // TearDown. The counts in the tests start from this 1.
    aux = CRTCAux::Create(kSessionId);
    ASSERT_NE(aux, nullptr);
    ASSERT_TRUE(aux->IsFullyBuilt());
  }
  void TearDown() override {
    // A test may end on a failed ASSERT while the queue is still blocked. Opening comes first so
    // that the drain can finish, and the drain comes before the release so that pending messages
    // are handled while the queue still runs.
    OpenQueue();
    DrainQueue(kRtcVideoMsgQueue);
    // The pointer is null when a test has given up the fixture's reference itself, or when Create
    // failed. Releasing again in the first case would touch a deleted object.
    if (aux != nullptr) {
      aux->Release();
    }
    g_MediaMsg.Finish();
    // The procedure table is static, so it is emptied here; otherwise a later test in the same
    // process would inherit the aux procedure.
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    media_testing::QueueRunner::Clear();
  }
  void BlockQueue() { media_testing::QueueBlocker::Block(kRtcVideoMsgQueue, kBlockerId); }
  void OpenQueue() { media_testing::QueueBlocker::Open(); }
  void RunOnVideoThread(std::function<void()> body) {
    // Callers capture locals by reference and check results right after this call, so they count
    // on `Run` coming back only when the body has finished.
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, std::move(body));
  }
  MEDIA_STREAM_PARAMS OpenParams() {
    MEDIA_STREAM_PARAMS params;
    // Fields not set below stay zero, `uiBweBandwidth` among them, so an open with this record
    // falls back to the default receive bandwidth.
    memset(&params, 0, sizeof(params));
    params.enMediaType = MEDIA_TYPE_AUX;
    params.uiBandwidth = 2000;
    // The range 500 to 599 contains 510, the SSRC that the up-stream tables use.
    params.uiSendSsrcStart = 500;
    params.uiSendSsrcEnd = 599;
    params.uiAntiLossType = 1;
    // One codec each way gives the up-stream handler a payload type to find after an open. The two
    // payload numbers differ, 122 to send and 123 to receive, so the directions stay
    // distinguishable.
    params.unCodec.stVideo.usSendCodecNum = 1;
    params.unCodec.stVideo.astSendCodec[0].uiProtocolType = 1;
    params.unCodec.stVideo.astSendCodec[0].usPayloadType = 122;
    params.unCodec.stVideo.usRecvCodecNum = 1;
    params.unCodec.stVideo.astRecvCodec[0].uiProtocolType = 1;
    params.unCodec.stVideo.astRecvCodec[0].usPayloadType = 123;
    return params;
  }

  CRTCAux* aux = nullptr;
};

TEST_F(AuxMsgTest, OffTheQueueThreadRequestsArePostedAndHoldAReference) {
  LogCapture log;
  // Blocking freezes the moment between posting and handling. Without it the handler could run
  // first, and the count of 2 (the fixture's reference and the message's) might already be back at
  // 1.
  BlockQueue();
  const std::vector<uint8_t> down = DownRecord(0, 0);
  EXPECT_EQ(aux->UpdateDownStream(down.data()), 0) << "answered before the handler runs";
  EXPECT_EQ(aux->GetRefCount(), 2) << "the queued message holds a reference";
  EXPECT_EQ(GetRtcVideoMsgRemain(), 1u);
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  // The three lines follow one message along its path: posted by the caller, taken up by the
  // procedure, then run by its handler.
  EXPECT_TRUE(log.Contains("Send Msg MEDIA_MSG_ASYN_DATA_DOWNSTREAM"));
  EXPECT_TRUE(log.Contains("ProcessQARNMsg MEDIA_MSG_ASYN_DATA_DOWNSTREAM"));
  EXPECT_TRUE(log.Contains("Handle Msg MEDIA_MSG_ASYN_DATA_DOWNSTREAM"));
  EXPECT_EQ(aux->GetRefCount(), 1) << "the handler gave its reference back";
}

TEST_F(AuxMsgTest, TheLastReferenceDroppedByTheProcedureDeletesTheObject) {
  BlockQueue();
  // The count goes from 1 to 2 with this post, back to 1 with the owner's Release, and to 0 when
  // the procedure lets go after the handler. The queue is blocked so that the owner's Release
  // surely comes before the handler.
  ASSERT_EQ(aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM, 0, 0, nullptr, 0,
                                 kRtcAuxMsgModePost),
            0);
  aux->Release();  // the owner goes first; the message keeps the object
  // Cleared so that TearDown does not release a reference the fixture no longer has.
  aux = nullptr;
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue)) << "the handler ran on a live object";
}

TEST_F(AuxMsgTest, RecordsThatCannotBeServedAreRefusedBeforeAnythingIsPosted) {
  LogCapture log;
  const std::vector<uint8_t> twoUp = UpTable(2, 510);
  const std::vector<uint8_t> twoDown = DownRecord(2, 77);
  struct Case {
    const char* name;
    // A callable lets one table mix different requests with a direct post. The lambdas capture the
    // two records by reference, so those must outlive the loop.
    std::function<int32_t()> call;
    const char* line;
  };
  const Case cases[] = {
      {"null up-stream table", [&] { return aux->UpdateUpStream(nullptr); },
       "UpdateUpStream pstResTable is null!"},
      {"two up-stream entries", [&] { return aux->UpdateUpStream(twoUp.data()); },
       "pstDownStreams count[2] is error, only support one data!"},
      {"null down-stream description", [&] { return aux->UpdateDownStream(nullptr); },
       "pstDownStreams is null!"},
      {"two down-stream entries", [&] { return aux->UpdateDownStream(twoDown.data()); },
       "pstDownStreams count[2] is error, only support one data!"},
      {"null stream parameters", [&] { return aux->OpenStream(nullptr); },
       "err>Open stream error, pstChanParam is null"},
      {"parameters too long for a message",
       [&] {
         // The length equals the limit and is already refused, so the limit itself is exclusive:
         // an accepted message must be shorter.
         return aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPSTREAM, 0, 0, twoUp.data(),
                                     kRtcAuxMaxMsgParams, kRtcAuxMsgModePost);
       },
       "TAINTED_SCALAR fail!"},
  };
  // With the queue held, a message posted by mistake would still be waiting when the remaining
  // count is read, instead of being handled unnoticed.
  BlockQueue();
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.name;
    EXPECT_EQ(GetRtcVideoMsgRemain(), 0u) << c.name << ": nothing may be posted";
    EXPECT_TRUE(log.Contains(c.line)) << c.name << ": missing \"" << c.line << "\"";
  }
  // The single reference is the fixture's. A refusal that had taken one for its message and kept
  // it would leave the object alive for good.
  EXPECT_EQ(aux->GetRefCount(), 1) << "no reference is left behind by a refusal";
}

TEST_F(AuxMsgTest, InspectionIsRefusedBetweenAPostedCloseAndTheNextOpen) {
  LogCapture log;
  BlockQueue();
  ASSERT_EQ(aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, 0, 0, nullptr, 0,
                                 kRtcAuxMsgModePost),
            0)
      << "accepted from construction";
  // Off the queue thread a close becomes two messages, first for the up side and then for the down
  // side, which the total at the end counts separately.
  EXPECT_EQ(aux->CloseStream(), 0);
  // The queue is still blocked, so neither close message has been handled. The refusal therefore
  // starts with the posting of the close, not with its work.
  EXPECT_EQ(aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, 0, 0, nullptr, 0,
                                 kRtcAuxMsgModePost),
            -1)
      << "refused after the close was posted";
  EXPECT_TRUE(log.Contains(
      "Can't send any asyn msg for CRTCData obj has been deleted, ulMsgId=103"));
  const MEDIA_STREAM_PARAMS params = OpenParams();
  // The open lifts the refusal in the same way, at the moment it is posted, with its handler still
  // waiting.
  EXPECT_EQ(aux->OpenStream(&params), 0);
  EXPECT_EQ(aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, 0, 0, nullptr, 0,
                                 kRtcAuxMsgModePost),
            0)
      << "accepted again once an open was posted";
  EXPECT_EQ(aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, 0, 0, nullptr, 0, 0), 0)
      << "another mode posts nothing and answers 0";
  // The sum is 1 + 2 + 1 + 1 = 5. The refused inspection and the one sent with mode 0 add nothing.
  EXPECT_EQ(GetRtcVideoMsgRemain(), 5u) << "inspect, close up, close down, open, inspect";
}

TEST_F(AuxMsgTest, CloseTakesBothSidesDownAndReportsThemClosed) {
  LogCapture log;
  const MEDIA_STREAM_PARAMS params = OpenParams();
  ASSERT_EQ(aux->OpenStream(&params), 0);
  // The closed and empty-packet states checked here are the result of the handlers' work, so each
  // request is drained before they are read.
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(aux->IsStreamClosed(), 0u) << "open streams are not closed";
  EXPECT_EQ(aux->IsEmptyPktSend(), 1u) << "the open starts empty packets";
  EXPECT_EQ(aux->CloseStream(), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("Handle Msg MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM end"));
  EXPECT_TRUE(log.Contains("Handle Msg MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM"));
  EXPECT_EQ(aux->IsStreamClosed(), 1u) << "both sides closed, no SRTP change pending";
  EXPECT_EQ(aux->IsEmptyPktSend(), 0u) << "the closed up side stops empty packets";

  // The same close called on the queue thread does its work there.
  RunOnVideoThread([&] { aux->CloseStream(); });
  EXPECT_EQ(aux->IsStreamClosed(), 1u);
}

TEST_F(AuxMsgTest, OpenStoresWhatTheLaterHandlersNeed) {
  MEDIA_STREAM_PARAMS params = OpenParams();
  // Already zero from OpenParams, but written out because the default receive bandwidth checked
  // below depends on it.
  params.uiBweBandwidth = 0;
  ASSERT_EQ(aux->OpenStream(&params), 0);
  // The bandwidths are read without a drain, so they have to be stored by the caller's side of
  // OpenStream, unlike the payload-type map, which the open's queued work stores.
  EXPECT_EQ(aux->GetSendBandwidth(), 2000u);
  EXPECT_EQ(aux->GetRecvBandwidth(), 2000u) << "no receive bandwidth: the default one";
  params.uiBweBandwidth = 800;
  ASSERT_EQ(aux->OpenStream(&params), 0);
  EXPECT_EQ(aux->GetRecvBandwidth(), 800u);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(aux->IsAuxObject(), 1u);
}

// The payload-type map and the receive codec lists an up stream's open
// reads on "rtc_m_v" are stored by the open's work there: an open made on
// the video thread itself (from inside one of its callbacks) stores them as
// a posted one does (before, only the caller's side stored them, so that
// open found no payload type), and an open on another thread while the video
// thread opens up streams writes nothing they read (ThreadSanitizer reported
// the map written on the caller's thread while the table's handler read it).
TEST_F(AuxMsgTest, UpStreamsFindThePayloadTypeOfTheOpenWhereverItWasMade) {
  const MEDIA_STREAM_PARAMS params = OpenParams();
  const std::vector<uint8_t> table = UpTable(1, 510);
  {
    // The inner scope gives this half its own capture, so its lines cannot decide the check made
    // for the second half.
    LogCapture log;
    RunOnVideoThread([&] { EXPECT_EQ(aux->OpenStream(&params), 0); });
    ASSERT_EQ(aux->UpdateUpStream(table.data()), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    EXPECT_FALSE(log.Contains("Can't find payload type")) << "an open on the video thread";
  }

  LogCapture log;
  // Fifty opens run here while the fixture's thread posts fifty tables, so opens and table
  // handlers overlap on the shared object.
  std::thread opener([&] {
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(aux->OpenStream(&params), 0);
    }
  });
  const std::vector<uint8_t> none = UpTable(0, 0);
  for (int i = 0; i < 50; ++i) {
    // Even rounds send an empty table and odd rounds one entry, 25 of each, so the handler keeps
    // switching between its path for no stream and the one that looks up a payload type.
    ASSERT_EQ(aux->UpdateUpStream((i % 2 == 0 ? none : table).data()), 0);
  }
  opener.join();
  // Posted after the join, so the last table handled has one entry and its lookup comes after all
  // fifty opens.
  ASSERT_EQ(aux->UpdateUpStream(table.data()), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_FALSE(log.Contains("Can't find payload type")) << "opens on another thread";
}

TEST_F(AuxMsgTest, AnUpStreamTableWithoutAnOpenFindsNoPayloadTypeButStopsEmptyPackets) {
  LogCapture log;
  const std::vector<uint8_t> table = UpTable(1, 510);
  ASSERT_EQ(aux->UpdateUpStream(table.data()), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("up stream info:[510][1280][720][15]"));
  EXPECT_TRUE(log.Contains("Can't find payload type of encode type : 0"));
  // The failed lookup leaves the up stream unopened, yet the empty packets stop below: that switch
  // follows the number of entries in the table, not the success of the open.
  EXPECT_EQ(aux->GetUpStream()->GetSSRC(), 0u) << "no up stream was opened";
  EXPECT_EQ(aux->IsEmptyPktSend(), 0u) << "one entry stops empty packets anyway";

  const std::vector<uint8_t> none = UpTable(0, 0);
  ASSERT_EQ(aux->UpdateUpStream(none.data()), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(aux->IsEmptyPktSend(), 1u) << "no entry starts them again";
  EXPECT_TRUE(log.Contains("UpdateUpStream process success"));
}

TEST_F(AuxMsgTest, ANewSsrcClosesTheTrackAndTheNextDescriptionOpensIt) {
  // Makes the down stream look as if it already served 0x1111, without opening a real track. The
  // 700 stored next gives the close something to forget.
  aux->GetDownStream()->SetSsrcForTesting(0x1111);
  aux->SetDownStreamTmmbrStatistic(700);
  const std::vector<uint8_t> other = DownRecord(1, 0x2222);
  // A changed SSRC takes two descriptions. The track's SSRC goes from 0x1111 to 0 with this one,
  // to 0x2222 when the same record is posted again, and back to 0 with the empty one.
  ASSERT_EQ(aux->UpdateDownStream(other.data()), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(aux->GetDownStream()->GetSSRC(), 0u) << "the old stream is closed, nothing opened";
  EXPECT_EQ(aux->GetDownStreamTmmbr(), 0u) << "the old stream's receive TMMBR is forgotten";

  ASSERT_EQ(aux->UpdateDownStream(other.data()), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(aux->GetDownStream()->GetSSRC(), 0x2222u) << "the next description opens the track";

  const std::vector<uint8_t> none = DownRecord(0, 0);
  ASSERT_EQ(aux->UpdateDownStream(none.data()), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(aux->GetDownStream()->GetSSRC(), 0u) << "no entry closes the open track";
}

TEST_F(AuxMsgTest, SrtpSwitchesFollowTheRequests) {
  MEDIA_SRTP_PARAMS params;
  memset(&params, 0, sizeof(params));
  // The pending SRTP change can be seen only before its handler runs, so the queue is held until
  // IsStreamClosed has been read.
  BlockQueue();
  EXPECT_EQ(aux->EnableDataSRTP(&params), 0);
  EXPECT_EQ(aux->IsStreamClosed(), 0u) << "an SRTP change is pending";
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(aux->IsSendSrtpEnabled(), 1u);
  EXPECT_EQ(aux->IsRecvSrtpEnabled(), 1u);
  EXPECT_EQ(aux->DisableDataSRTP(), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(aux->IsSendSrtpEnabled(), 0u);
  EXPECT_EQ(aux->IsRecvSrtpEnabled(), 0u);
}

TEST_F(AuxMsgTest, MalformedAndUnknownMessagesAreLoggedAndReleased) {
  LogCapture log;
  // An id without a handler still gives its reference back.
  ASSERT_EQ(aux->DataSendAsynMsg(105, 0, 0, nullptr, 0, kRtcAuxMsgModePost), 0);
  // A message whose record is short is skipped.
  const uint8_t shortRecord[16] = {};
  // Posting accepts the 16 bytes, since the sender checks the upper limit and not what the message
  // id requires. The minimum size is checked by the procedure's side, before the record is read.
  ASSERT_EQ(aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPSTREAM, 0, 0, shortRecord,
                                 sizeof(shortRecord), kRtcAuxMsgModePost),
            0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  // 0x69 is 105, the id posted above.
  EXPECT_TRUE(log.Contains("Error App Msg ID=0x69"));
  EXPECT_TRUE(log.Contains("MEDIA_MSG_ASYN_DATA_UPSTREAM record too short"));
  EXPECT_EQ(aux->GetRefCount(), 1);
  // Called directly, without the queue. A null message names no object, so there is no reference
  // to give back and the call can only log.
  CRTCAux::ProcessDataMsg(nullptr);
  EXPECT_TRUE(log.Contains("ProcessQARNMsg input para error!"));
}

TEST_F(AuxMsgTest, EmptyPacketsGoOutAsAuxKindsWithoutAnOpen) {
  // The session opens the aux kind elsewhere and never calls OpenStream:
  // the object must still speak as the aux stream.
  g_sentKinds.clear();
  aux->SetStreamCallbacks(kSessionId, nullptr, RecordKind);
  // Runs on the test's own thread, so the kinds are recorded before it returns, and their order is
  // the sending order: RTP, then RTCP.
  aux->SendEmptyPacket();
  const std::vector<uint32_t> expected = {kRtcPktAuxRtp, kRtcPktAuxRtcp};
  EXPECT_EQ(g_sentKinds, expected) << "the empty RTP and RTCP of the aux kind";
}

TEST_F(AuxMsgTest, StrategyValuesReachTheStatisticsAndTheUpStream) {
  // The values 900 and 1200 differ so that a mix-up between the down-stream and the data TMMBR
  // would show.
  aux->SetDownStreamTmmbrStatistic(900);
  aux->SetDataTmmbrStatistic(1200);
  aux->SetPaddingSwitch(1);
  EXPECT_EQ(aux->GetDownStreamTmmbr(), 900u);
  EXPECT_EQ(aux->GetStatistics()->GetDataTmmbr(), 1200u);
  EXPECT_EQ(aux->GetPaddingSwitch(), 1u);
  // A null argument is not an error for these two calls; both answer 0.
  EXPECT_EQ(aux->SetEncBitrate(nullptr), 0);
  EXPECT_EQ(aux->InputExternData(nullptr), 0);
  EXPECT_EQ(aux->IsStatisticsInspecting(), 0u);
}

// The report reads the session's two connections through the object, and
// nothing of them once the session took them back.
TEST_F(AuxMsgTest, StatisticsReportTheSessionsConnectionsWhileAttached) {
  g_auxDots.clear();
  aux->SetStreamCallbacks(kSessionId, RecordAuxReport, RecordKind);
  CRTCTroxSendConnection* send = CRTCTroxSendConnection::Create(nullptr);
  CRTCTroxRecvConnection* recv = CRTCTroxRecvConnection::Create(nullptr);
  ASSERT_NE(send, nullptr);
  ASSERT_NE(recv, nullptr);
  // The object only borrows the two connections: the test created them and destroys them itself
  // below.
  aux->SetConnection(send, recv);
  auto inspectOnePeriod = [&] {
    RunOnVideoThread([&] {
      // Five inspections make up one dot period under the defaults that SetUp restored before
      // creating the object, so calling this lambda twice gives two reports. It runs on the video
      // thread, like the object's other queued work.
      for (int i = 0; i < 5; ++i) aux->GetStatistics()->DataInspectProcess();
    });
  };
  inspectOnePeriod();
  // Detaching must come before the Destroy calls. The second period then reports without the
  // connections, and no pointer to a destroyed one stays in the object.
  aux->SetConnection(nullptr, nullptr);
  inspectOnePeriod();
  CRTCTroxSendConnection::Destroy(send);
  CRTCTroxRecvConnection::Destroy(recv);
  // Fatal on purpose, because the checks below index both records.
  ASSERT_EQ(g_auxDots.size(), 2u) << "one dot report each period";
  EXPECT_GT(g_auxDots[0].stSendConn.uiPoolMax, 0u) << "the send connection's packet pool";
  EXPECT_GT(g_auxDots[0].stRecvConn.uiPoolMax, 0u) << "the receive connection's packet pool";
  EXPECT_EQ(g_auxDots[0].uiEncCount, 0u) << "no up stream open";
  EXPECT_EQ(g_auxDots[0].uiDecCount, 0u) << "no track decoding";
  EXPECT_EQ(g_auxDots[1].stSendConn.uiPoolMax, 0u) << "detached: the block stays zero";
  EXPECT_EQ(g_auxDots[1].stRecvConn.uiPoolMax, 0u);
}

}  // namespace
}  // namespace rtc_video_aux_test
