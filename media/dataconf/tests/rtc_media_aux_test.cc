#include "media/dataconf/rtc_media_aux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "media/dataconf/testing/queue_gate.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_test_support.h"
#include "support/testing/temp_dir.h"

namespace rtc_media_aux_test {
namespace {

using aux_testing::AuxManagerTest;
using media_testing::DrainQueue;
using media_testing::LogCapture;
using media_testing::WaitFor;

// Holds the queue thread so what is posted behind the gate stays queued.
class QueueGate : public aux_testing::QueueGate {
 public:
  QueueGate() : aux_testing::QueueGate(kAuxConfMsgQueue, 98) {}
};

// Runs `fn` on the queue thread and waits for it.
void RunOnQueue(std::function<void()> fn) {
  static std::function<void()>* pending = nullptr;
  static constexpr uint32_t kRunRecvId = 97;
  pending = &fn;
  QARN_MSG_RegisterMIDByName(kAuxConfMsgQueue, kRunRecvId, [](MsgBlock*) { (*pending)(); });
  const uint8_t marker = 0;
  ASSERT_EQ(QARN_MSG_AsynSend(&marker, 1, kAuxConfMsgQueue, 0, kAuxConfMsgQueue, kRunRecvId, 0, 0), 0u);
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
}

// A session without parts that counts its destruction and the dot
// frequencies its queue thread applied.
struct ProbeState {
  std::atomic<int> destroyed{0};
  std::atomic<int> dotRuns{0};
};
ProbeState& Probe() {
  static ProbeState state;
  return state;
}
class ProbeSession : public CMediaAux {
 public:
  explicit ProbeSession(uint32_t id) : CMediaAux(id, BareForTesting{}) {}
  ~ProbeSession() override { Probe().destroyed++; }
  static CMediaAux* Make(uint32_t id) { return new ProbeSession(id); }
  int32_t SetDotFeq(uint32_t frequency) override {
    const int32_t ret = CMediaAux::SetDotFeq(frequency);
    if (IsAuxConfMsgThread() != 0) Probe().dotRuns++;
    return ret;
  }
};

// The aux queue running with the session's procedure, and sessions made
// by `factory`.
class MediaAuxQueueTest : public AuxManagerTest {
 protected:
  explicit MediaAuxQueueTest(CMediaAux::Factory factory = &ProbeSession::Make) {
    Probe().destroyed = 0;
    Probe().dotRuns = 0;
    MediaMsgProcs procs = {};
    procs.auxConf = CMediaAux::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    EXPECT_EQ(g_MediaMsg.AuxInit(), 0);
    CMediaAux::SetFactoryForTesting(factory);
  }
  ~MediaAuxQueueTest() override {
    g_MediaMsg.AuxUnInit();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
  }
  // A new session in the registry, with a lookup reference held.
  CMediaAux* NewSession(uint32_t* id) {
    EXPECT_EQ(CMediaAux::CreateMediaObject(id), 0);
    return CMediaAux::GetMediaObject(*id);
  }
};

TEST_F(MediaAuxQueueTest, QueuedOperationWorksLaterOffTheQueueAndAtOnceOnIt) {
  uint32_t id = 0;
  CMediaAux* session = NewSession(&id);
  ASSERT_NE(session, nullptr);
  {
    QueueGate gate;
    EXPECT_EQ(session->SetDotFeq(7), 0) << "a posted operation answers at once";
    EXPECT_EQ(session->DotFrequency(), 5u) << "the work waits for the queue thread";
    EXPECT_EQ(session->UseCountForTesting(), 3) << "registry, lookup and the queued message";
  }
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  EXPECT_EQ(session->DotFrequency(), 7u);
  EXPECT_EQ(session->UseCountForTesting(), 2) << "the message gave its reference back";

  RunOnQueue([session] {
    EXPECT_EQ(session->SetDotFeq(9), 0);
    EXPECT_EQ(session->DotFrequency(), 9u) << "on the queue thread the work is done at once";
    EXPECT_EQ(session->UseCountForTesting(), 2) << "and nothing was posted";
  });
  session->DecRef();
  CMediaAux::DeleteMediaObject(id);
  EXPECT_EQ(Probe().destroyed.load(), 1);
}

TEST_F(MediaAuxQueueTest, DeletedSessionLivesThroughItsQueuedMessages) {
  LogCapture log;
  uint32_t id = 0;
  CMediaAux* session = NewSession(&id);
  ASSERT_NE(session, nullptr);
  {
    QueueGate gate;
    session->SetDotFeq(1);
    session->SetDotFeq(2);
    session->DecRef();
    CMediaAux::DeleteMediaObject(id);
    EXPECT_EQ(Probe().destroyed.load(), 0) << "two messages still hold it";
    EXPECT_EQ(CMediaAux::GetMediaObject(id), nullptr) << "but the registry no longer has it";
  }
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  EXPECT_EQ(Probe().dotRuns.load(), 2) << "both operations ran on the session";
  EXPECT_EQ(Probe().destroyed.load(), 1) << "deleted after the second";
  const std::string text = log.Text();
  EXPECT_NE(text.find("ref is not zero"), std::string::npos);
  const size_t zero = text.find("ref is zero, try to delete object");
  ASSERT_NE(zero, std::string::npos);
  EXPECT_NE(text.find("media is deleted, delete object", zero), std::string::npos);
}

TEST_F(MediaAuxQueueTest, LookupDroppedAfterTheRegistryLeftDeletesTheSession) {
  uint32_t id = 0;
  CMediaAux* session = NewSession(&id);
  ASSERT_NE(session, nullptr);
  CMediaAux::DeleteMediaObject(id);
  EXPECT_EQ(Probe().destroyed.load(), 0);
  EXPECT_EQ(session->DecRef(), 0);
  EXPECT_EQ(Probe().destroyed.load(), 1) << "the last holder deletes it; nothing leaks";
}

TEST_F(MediaAuxQueueTest, ParameterSizesAtTheLimits) {
  LogCapture log;
  uint32_t id = 0;
  CMediaAux* session = NewSession(&id);
  ASSERT_NE(session, nullptr);
  const std::vector<uint8_t> params(10300, 0x5A);
  constexpr uint32_t kNoOperationId = 16;
  struct Case {
    uint32_t size;
    int32_t result;
    const char* line;
  };
  const Case cases[] = {
      {10160, 0, nullptr},
      {10161, -1, "msg size err"},
      {10224, -1, "msg size err"},
      {10225, -1, "TAINTED_SCALAR fail!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session->DataSendAsynMsg(kNoOperationId, 0, 0, params.data(), c.size, kMediaAuxMsgRecvId), c.result)
        << c.size;
    ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
    EXPECT_EQ(session->UseCountForTesting(), 2) << c.size << ": every reference given back";
    if (c.line != nullptr) {
      EXPECT_TRUE(log.Contains(c.line)) << c.size;
    }
  }
  EXPECT_EQ(log.Count("TAINTED_SCALAR fail!"), 1u) << "only the largest is refused before the bus";
  EXPECT_EQ(session->DataSendAsynMsg(kNoOperationId, 0, 0, params.data(), 8, 5), 0) << "another receiver posts nothing";
  EXPECT_EQ(session->UseCountForTesting(), 2);
  session->DecRef();
  CMediaAux::DeleteMediaObject(id);
}

TEST_F(AuxManagerTest, OpenMediaLogTakesLevelZeroForUnknownLevelsAndEndsTheDirectoryWithASlash) {
  rtc_testing::TempDir dir("aux_media_log");
  MediaLog_UnInit();
  AuxLogConfig config{};
  std::string path = dir.dir();
  while (!path.empty() && path.back() == '/') path.pop_back();
  ASSERT_LT(path.size(), sizeof(config.logDir));
  memcpy(config.logDir, path.data(), path.size());
  config.enabled = 1;
  config.level = 5;
  config.maxSize = 1024 * 1024;
  ASSERT_EQ(CMediaAux::OpenMediaLog(&config), 0);
  char stored[512] = {};
  MediaLog_GetLogPath(stored, sizeof(stored));
  EXPECT_EQ(std::string(stored), path + "/");
  MEDIA_LOG(kLogInfo, "aux log probe info");
  MEDIA_LOG(kLogError, "aux log probe error");
  LogFlushForTest(5000);
  const std::string text = rtc_testing::ReadFile(dir.File("qel_media.txt"));
  EXPECT_NE(text.find("aux log probe error"), std::string::npos);
  EXPECT_EQ(text.find("aux log probe info"), std::string::npos) << "level 5 opens at level 0";

  config.enabled = 0;
  EXPECT_EQ(CMediaAux::OpenMediaLog(&config), 0) << "switched off: nothing to open";
  MediaLog_UnInit();
}

// ---- down-stream list steering ----

// A slot that takes every share it is given.
class RecordingSlot : public CRTCAuxDownStream {
 public:
  explicit RecordingSlot(CMediaAux* owner) : CRTCAuxDownStream(owner) {}
  static CRTCAuxDownStream* Make(CMediaAux* owner) { return new RecordingSlot(owner); }
  int32_t OpenDownStreamAux(const AuxDownStreamDesc& desc) override {
    m_ssrc = desc.ssrc;
    m_userNo = desc.userNo;
    m_auxOpened = 1;
    opens++;
    return 0;
  }
  void UpdateDownStream(const AuxDownStreamDesc&) override { updates++; }
  void DropAux() { m_auxOpened = 0; }
  std::atomic<int> opens{0};
  std::atomic<int> updates{0};
};

class MediaAuxSteeringTest : public MediaAuxQueueTest {
 protected:
  MediaAuxSteeringTest() : MediaAuxQueueTest(nullptr) {
    CRTCAuxDownStream::SetFactoryForTesting(&RecordingSlot::Make);
    session_ = NewSession(&id_);
  }
  ~MediaAuxSteeringTest() override {
    if (session_ != nullptr) session_->DecRef();
    CMediaAux::DeleteMediaObject(id_);
    CRTCAuxDownStream::SetFactoryForTesting(nullptr);
  }
  void Update(std::vector<std::pair<uint32_t, uint64_t>> shares) {
    AuxDownStreamInfo list{};
    list.streamNum = static_cast<uint32_t>(shares.size());
    for (size_t i = 0; i < shares.size() && i < 2; ++i) {
      list.streams[i].ssrc = shares[i].first;
      list.streams[i].userNo = shares[i].second;
    }
    EXPECT_EQ(session_->UpdateDownStreams(&list), 0);
    ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  }
  RecordingSlot* Slot(uint32_t i) { return static_cast<RecordingSlot*>(session_->Slot(i)); }

  uint32_t id_ = 0;
  CMediaAux* session_ = nullptr;
};

TEST_F(MediaAuxSteeringTest, SlotsFollowTheList) {
  LogCapture log;
  ASSERT_NE(session_, nullptr);
  ASSERT_NE(Slot(0), nullptr);
  ASSERT_NE(Slot(1), nullptr);
  Update({{101, 1}});
  EXPECT_EQ(Slot(0)->Ssrc(), 101u);
  EXPECT_EQ(session_->GetSsrcByUserNo(1), 101u);

  // A list of two other users frees slot 0 first and then fills both.
  Update({{102, 2}, {103, 3}});
  EXPECT_EQ(Slot(0)->Ssrc(), 102u);
  EXPECT_EQ(Slot(1)->Ssrc(), 103u);
  EXPECT_EQ(session_->GetSsrcByUserNo(1), 0u) << "the closed share left the map";
  EXPECT_TRUE(log.Contains("get ssrc error. userNo: 1"));

  // The same share again only updates its slot.
  Update({{102, 2}, {103, 3}});
  EXPECT_TRUE(log.Contains("no need recreate. update downstream. ssrc: 102"));
  EXPECT_EQ(Slot(0)->opens.load(), 2);
  EXPECT_EQ(Slot(0)->updates.load(), 1);

  // A third share finds no slot.
  Update({{102, 2}, {104, 4}});
  EXPECT_EQ(Slot(1)->Ssrc(), 104u) << "103 was not listed: its slot went to 104";
  AuxDownStreamInfo three{};
  three.streamNum = 5;  // more than the record holds: two are read
  three.streams[0] = AuxDownStreamDesc{0, 102, 0, 2, 0, 0, 0, 0};
  three.streams[1] = AuxDownStreamDesc{0, 104, 0, 4, 0, 0, 0, 0};
  EXPECT_EQ(session_->UpdateDownStreams(&three), 0);
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  EXPECT_EQ(Slot(0)->Ssrc(), 102u);
  EXPECT_EQ(Slot(1)->Ssrc(), 104u);

  // A network open for a user nobody shares fails.
  AuxDownStreamParams open{};
  open.userNo = 77;
  RunOnQueue([this, &open] { EXPECT_EQ(session_->OpenDownStreamTrox(&open), -1); });
  EXPECT_TRUE(log.Contains("not found down stream. or status false."));

  // An empty list closes every slot in use.
  Update({});
  EXPECT_EQ(Slot(0)->Ssrc(), 0u);
  EXPECT_EQ(Slot(1)->Ssrc(), 0u);
  EXPECT_EQ(session_->UpdateDownStreams(nullptr), -1);
}

TEST_F(MediaAuxSteeringTest, ShareWithoutAFreeSlotIsSkipped) {
  LogCapture log;
  Update({{201, 1}, {202, 2}});
  // Slot 0 still carries its share but its aux half went: the listed share
  // needs a new slot, and both are in use.
  Slot(0)->DropAux();
  Update({{201, 1}, {202, 2}});
  EXPECT_TRUE(log.Contains("no down stream. streamIndex: 2"));
  EXPECT_EQ(Slot(0)->opens.load(), 1);
  EXPECT_EQ(Slot(1)->Ssrc(), 202u);
}

TEST_F(MediaAuxQueueTest, RealSlotsTakeAnAnnouncedShare) {
  CMediaAux::SetFactoryForTesting(nullptr);
  uint32_t id = 0;
  CMediaAux* session = NewSession(&id);
  ASSERT_NE(session, nullptr);
  ASSERT_NE(session->RtcpBlock(), nullptr);
  EXPECT_NE(session->UpStream(), nullptr);
  EXPECT_NE(session->SendConnection(), nullptr);
  EXPECT_NE(session->RecvConnection(), nullptr);
  AuxDownStreamInfo list{};
  list.streamNum = 1;
  list.streams[0].ssrc = 301;
  list.streams[0].userNo = 9;
  session->UpdateDownStreams(&list);
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  EXPECT_EQ(session->Slot(0)->Ssrc(), 301u) << "the first free slot takes the share";
  EXPECT_TRUE(session->Slot(0)->AuxOpened());
  EXPECT_EQ(session->GetSsrcByUserNo(9), 301u);
  EXPECT_FALSE(session->IsDownStreamStarted()) << "the network half waits for the conference's open";
  session->DecRef();
  CMediaAux::DeleteMediaObject(id);
}

}  // namespace
}  // namespace rtc_media_aux_test
