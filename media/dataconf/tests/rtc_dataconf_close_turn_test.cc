// The data-conference streams' closes against their neighbours: whatever
// an application does around a close of the up or the down stream (an open
// still waiting on the session's queue, an open right after it, a delete,
// a call held running in the send function, a close made inside another
// object's callback or inside the send function itself), no call of the
// application's send function starts once the close has returned, save the
// one already running elsewhere; and an open made after the close still
// gets its packets out.
//
// A "poke" is what the network layer or the session's own work does with
// the send function: the up stream's RTP and RTCP and its TMMBN answer, the
// down stream's receiver RTCP and its TMMBR request. Pokes are made on the
// session's queue thread (a message posted behind the application's calls,
// so it runs where the stream's queued work runs) or on a thread of the
// test.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_data_aux_trox_sendconnection.h"
#include "media/dataconf/rtc_data_trox_recvconnection.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "media/dataconf/testing/dataconf_stream_params.h"
#include "media/dataconf/testing/queue_gate.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "support/msg/qarn_msg.h"
#include "support/thread/rtc_latch.h"

namespace rtc_dataconf_close_turn_test {
namespace {

using media_testing::DrainQueue;

OXE_V_HANDLE const kEncoder = reinterpret_cast<OXE_V_HANDLE>(0x5A5A7712);
constexpr uint64_t kUpUser = 0x11;
constexpr uint64_t kDownUser = 0x22;
constexpr int kUp = 0;
constexpr int kDown = 1;
constexpr uint32_t kPokeRecvId = 97;

int Side(uint64_t user) { return user == kUpUser ? kUp : kDown; }

// What the application's send function saw, per stream. A call that starts
// while its stream is marked closed (a close of it returned and no open
// since) is late.
struct SendLog {
  std::atomic<bool> closed[2] = {{false}, {false}};
  std::atomic<uint32_t> calls[2] = {{0}, {0}};
  std::atomic<uint32_t> late[2] = {{0}, {0}};
  // Run inside the next call of a stream's send function made on one of
  // the test's own threads (once): the network halves' own threads send
  // too, at moments of their own.
  std::mutex lock;
  std::function<void()> inside[2];
};
SendLog& Log() {
  static SendLog log;
  return log;
}

// True on a thread of the test's, and on the queue thread while it runs
// a poke of the test's.
thread_local bool t_testThread = false;

int32_t SendFunction(uint64_t user, uint32_t, const uint8_t*, uint32_t, uint32_t) {
  const int side = Side(user);
  if (Log().closed[side].load()) Log().late[side].fetch_add(1);
  Log().calls[side].fetch_add(1);
  if (!t_testThread) return 0;
  std::function<void()> inside;
  {
    std::lock_guard<std::mutex> hold(Log().lock);
    inside.swap(Log().inside[side]);
  }
  if (inside) inside();
  return 0;
}

// Work posted to the session's queue behind what the application posted.
std::mutex g_pokeLock;
std::vector<std::function<void()>> g_pokes;
void RunPoke(MsgBlock* block) {
  uint32_t index = 0;
  std::memcpy(&index, reinterpret_cast<const uint8_t*>(block + 1), sizeof(index));
  std::function<void()> poke;
  {
    std::lock_guard<std::mutex> hold(g_pokeLock);
    poke = g_pokes[index];
  }
  t_testThread = true;
  poke();
  t_testThread = false;
}
void PostPoke(std::function<void()> poke) {
  uint32_t index = 0;
  {
    std::lock_guard<std::mutex> hold(g_pokeLock);
    index = static_cast<uint32_t>(g_pokes.size());
    g_pokes.push_back(std::move(poke));
  }
  QARN_MSG_RegisterMIDByName(kDataConfMsgQueue, kPokeRecvId, &RunPoke);
  ASSERT_EQ(QARN_MSG_AsynSend(&index, sizeof(index), kDataConfMsgQueue, 0, kDataConfMsgQueue, kPokeRecvId, 0, 0),
            0u);
}

class QueueGate : public aux_testing::QueueGate {
 public:
  QueueGate() : aux_testing::QueueGate(kDataConfMsgQueue, 96) {}
};

// The rows' steps are handed the fixture, so its parts are public.
class DataConfCloseTurnTest : public aux_testing::AuxManagerTest {
 public:
  DataConfCloseTurnTest() {
    for (int side : {kUp, kDown}) {
      Log().closed[side].store(false);
      Log().calls[side].store(0);
      Log().late[side].store(0);
      std::lock_guard<std::mutex> hold(Log().lock);
      Log().inside[side] = nullptr;
    }
    engine_ = *OxeVideoDefaultEngine();
    engine_.Encoder_SetDataCallBack = [](OXE_V_HANDLE h, uint64_t, OXE_V_ENC_DATA_CALLBACK) -> int32_t {
      return h == kEncoder ? 0 : 0xF00001;
    };
    OxeVideoSetEngineForTesting(&engine_);
    MediaMsgProcs procs = {};
    procs.dataConf = CMediaDataConf::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    CMediaDataConf::SetFactoryForTesting(nullptr);
    EXPECT_EQ(MEDIA_DataConf_Init(nullptr), 0);
    EXPECT_EQ(MEDIA_DataConf_CreateSession(&id_), 0);
    session_ = CMediaDataConf::GetMediaObject(id_);
  }
  ~DataConfCloseTurnTest() override {
    if (session_ != nullptr) {
      session_->DecRef();
      MEDIA_DataConf_DeleteSession(id_);
    }
    EXPECT_TRUE(DrainQueue(kDataConfMsgQueue));
    for (const aux_testing::AuxEvent& e : events_.Events()) {
      if (e.subCode == kAuxSubCommonTrack) free(e.At<void*>(8));
    }
    events_.Clear();
    MEDIA_DataConf_UnInit();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    OxeVideoSetEngineForTesting(nullptr);
  }

  static DataConfUpStreamParams UpParams() {
    DataConfUpStreamParams params{};
    params.startBandwidth = 1000;
    params.maxBandwidth = 2000;
    params.sendPktCb = &SendFunction;
    params.encoderHandle = reinterpret_cast<uintptr_t>(kEncoder);
    params.userValue = kUpUser;
    params.payloadType = 106;
    params.lossType = 1;
    return params;
  }
  static DataConfDownStreamParams DownParams() {
    return aux_testing::DataConfDownParams(0x7000, &SendFunction, kDownUser);
  }

  // The application's calls; a close that returned marks its stream
  // closed, an open unmarks it before it is made.
  void Open(int side) {
    Log().closed[side].store(false);
    if (side == kUp) {
      const DataConfUpStreamParams params = UpParams();
      EXPECT_EQ(MEDIA_DataConf_OpenUpStream(id_, &params), 0);
    } else {
      const DataConfDownStreamParams params = DownParams();
      EXPECT_EQ(MEDIA_DataConf_OpenDownStream(id_, &params), 0);
    }
  }
  void Close(int side) {
    EXPECT_EQ(side == kUp ? MEDIA_DataConf_CloseUpStream(id_) : MEDIA_DataConf_CloseDownStream(id_), 0);
    Log().closed[side].store(true);
  }
  void OpenNow(int side) {
    Open(side);
    ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
    if (side == kUp) {
      ASSERT_TRUE(session_->UpStream()->HasNetworkStream());
    } else {
      ASSERT_TRUE(session_->DownStream()->IsStarted());
    }
  }

  // Every way the stream reaches the send function, made here.
  static void PokeStream(CMediaDataConf* session, int side) {
    const uint8_t rtp[8] = {0x80, 106, 0, 1, 0, 0, 0, 1};
    const uint8_t rtcp[8] = {0x80, kRtcpTypeRR, 0, 1, 0, 0, 0, 1};
    if (side == kUp) {
      CRTCDataConfUpStream* up = session->UpStream();
      up->DataRtpSendProc(0, rtp, sizeof(rtp), 0);
      up->DataRtcpSendProc(0, 0, 1, rtcp, sizeof(rtcp), 0);
      const RtcpTmmbrItem entry{0x44556677, 800};
      up->SendTMMBNPacket(&entry);
    } else {
      CRTCDataConfDownStream* down = session->DownStream();
      down->DataRtcpSendProc(0, 0, 1, rtcp, sizeof(rtcp), 0);
      down->SendAssignedTmmbr(600, 1);
    }
  }
  void Poke(int side) { PokeStream(session_, side); }
  void PokeOnQueue(int side) {
    CMediaDataConf* session = session_;
    PostPoke([session, side] { PokeStream(session, side); });
  }
  // Runs `fn` on a thread of its own, as a network thread would, and waits.
  static void OnOtherThread(const std::function<void()>& fn) {
    std::thread([&fn] {
      t_testThread = true;
      fn();
    }).join();
  }

  uint32_t Late(int side) const { return Log().late[side].load(); }
  uint32_t Calls(int side) const { return Log().calls[side].load(); }

  OxeVideoEngineApi engine_;
  uint32_t id_ = 0;
  CMediaDataConf* session_ = nullptr;
};

const char* SideName(int side) { return side == kUp ? "up stream" : "down stream"; }

// Orders of the application's open and close against the queue: what runs
// on the queue after the close returned must not call the send function.
TEST_F(DataConfCloseTurnTest, QueuedWorkAfterACloseNeverCallsTheSendFunction) {
  struct Row {
    const char* name;
    // Made with the queue held; the pokes posted among them run after.
    std::function<void(DataConfCloseTurnTest&, int)> calls;
    bool openAtEnd;  // the last call is an open: its packets go out
  };
  const Row rows[] = {
      {"open, then close before the queue ran the open",
       [](DataConfCloseTurnTest& t, int side) {
         t.Open(side);
         t.PokeOnQueue(side);
         t.Close(side);
         t.PokeOnQueue(side);
       },
       false},
      {"open, open again, then close",
       [](DataConfCloseTurnTest& t, int side) {
         t.Open(side);
         t.Open(side);
         t.PokeOnQueue(side);
         t.Close(side);
         t.PokeOnQueue(side);
       },
       false},
      {"open, close, open, close",
       [](DataConfCloseTurnTest& t, int side) {
         t.Open(side);
         t.Close(side);
         t.Open(side);
         t.PokeOnQueue(side);
         t.Close(side);
         t.PokeOnQueue(side);
       },
       false},
      {"close, then open: the queued close leaves the later open alone",
       [](DataConfCloseTurnTest& t, int side) {
         t.Close(side);
         t.PokeOnQueue(side);
         t.Open(side);
         t.PokeOnQueue(side);
       },
       true},
      {"open, close, open: only the latest open opens",
       [](DataConfCloseTurnTest& t, int side) {
         t.Open(side);
         t.Close(side);
         t.Open(side);
         t.PokeOnQueue(side);
       },
       true},
  };
  for (const Row& row : rows) {
    for (int side : {kUp, kDown}) {
      SCOPED_TRACE(std::string(row.name) + ", " + SideName(side));
      OpenNow(side);
      const uint32_t lateBefore = Late(side);
      {
        QueueGate gate;
        row.calls(*this, side);
      }
      ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
      const uint32_t callsBefore = Calls(side);
      Poke(side);
      if (row.openAtEnd) {
        EXPECT_GT(Calls(side), callsBefore) << "the open made last does not send";
        if (side == kUp) {
          EXPECT_TRUE(session_->UpStream()->HasNetworkStream()) << "the open made last did not open";
        } else {
          EXPECT_TRUE(session_->DownStream()->IsStarted()) << "the open made last did not open";
        }
        // Each row starts from an open stream; the next one opens it again.
        Close(side);
        ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
      } else {
        EXPECT_FALSE(side == kUp ? session_->UpStream()->HasNetworkStream() : session_->DownStream()->IsStarted())
            << "the close made last left the stream open";
      }
      EXPECT_EQ(Late(side), lateBefore) << "a send function call started after the close had returned";
    }
  }
}

// Closes made from other places than a plain application call on an idle
// stream; each row ends with the stream closed by a close that returned.
TEST_F(DataConfCloseTurnTest, ClosesFromEveryWhereLeaveTheSendFunctionSilent) {
  struct Row {
    const char* name;
    std::function<void(DataConfCloseTurnTest&, int)> close;
  };
  const Row rows[] = {
      {"close from an application thread while a send is held running on another thread",
       [](DataConfCloseTurnTest& t, int side) {
         std::mutex lock;
         std::condition_variable cv;
         bool entered = false, release = false, ended = false;
         {
           std::lock_guard<std::mutex> hold(Log().lock);
           Log().inside[side] = [&] {
             std::unique_lock<std::mutex> wait(lock);
             entered = true;
             cv.notify_all();
             EXPECT_TRUE(cv.wait_for(wait, std::chrono::seconds(10), [&] { return release; }));
             ended = true;
           };
         }
         std::thread network([&] {
           t_testThread = true;
           PokeStream(t.session_, side);
         });
         {
           std::unique_lock<std::mutex> wait(lock);
           ASSERT_TRUE(cv.wait_for(wait, std::chrono::seconds(10), [&] { return entered; }));
         }
         bool endedAtReturn = false;
         std::thread application([&] {
           t.Close(side);
           std::lock_guard<std::mutex> hold(lock);
           endedAtReturn = ended;
         });
         // The close has emptied the function once a packet handed over
         // here no longer reaches it; it then waits for the held send.
         EXPECT_TRUE(media_testing::WaitFor([&] {
           const uint32_t before = t.Calls(side);
           PokeStream(t.session_, side);
           return t.Calls(side) == before;
         }));
         {
           std::lock_guard<std::mutex> hold(lock);
           release = true;
           cv.notify_all();
         }
         application.join();
         network.join();
         EXPECT_TRUE(endedAtReturn) << "the close returned while the send it let through still ran";
         OnOtherThread([&] { PokeStream(t.session_, side); });
       }},
      {"close inside the other stream's send function, right after an assigned TMMBR",
       [](DataConfCloseTurnTest& t, int side) {
         const int other = side == kUp ? kDown : kUp;
         t.OpenNow(other);
         {
           QueueGate gate;
           {
             std::lock_guard<std::mutex> hold(Log().lock);
             Log().inside[other] = [&t, side] {
               EXPECT_EQ(MEDIA_DataConf_DownStream_SetAssignedTMMBR(t.id_, 700), 0);
               EXPECT_EQ(MEDIA_DataConf_UpStream_SetAssignedTMMBR(t.id_, 700), 0);
               t.Close(side);
             };
           }
           OnOtherThread([&] { PokeStream(t.session_, other); });
           t.PokeOnQueue(side);
         }
         ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
         OnOtherThread([&] { PokeStream(t.session_, side); });
         t.Close(other);
         ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
       }},
      {"close inside the stream's own send function, on the network's thread",
       [](DataConfCloseTurnTest& t, int side) {
         {
           std::lock_guard<std::mutex> hold(Log().lock);
           Log().inside[side] = [&t, side] {
             t.Close(side);
             PokeStream(t.session_, side);  // the same network thread goes on sending
           };
         }
         OnOtherThread([&] { PokeStream(t.session_, side); });
         ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
         PokeStream(t.session_, side);
       }},
      {"close inside the stream's own send function on the queue thread, an open waiting behind",
       [](DataConfCloseTurnTest& t, int side) {
         {
           QueueGate gate;
           t.Open(side);
           {
             std::lock_guard<std::mutex> hold(Log().lock);
             Log().inside[side] = [&t, side] { t.Close(side); };
           }
           t.PokeOnQueue(side);
           t.PokeOnQueue(side);
         }
         ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
         PokeStream(t.session_, side);
       }},
  };
  for (const Row& row : rows) {
    for (int side : {kUp, kDown}) {
      SCOPED_TRACE(std::string(row.name) + ", " + SideName(side));
      OpenNow(side);
      const uint32_t lateBefore = Late(side);
      row.close(*this, side);
      {
        std::lock_guard<std::mutex> hold(Log().lock);
        Log().inside[kUp] = nullptr;
        Log().inside[kDown] = nullptr;
      }
      ASSERT_TRUE(Log().closed[side].load()) << "the row's close was not made";
      EXPECT_EQ(Late(side), lateBefore) << "a send function call started after the close had returned";
    }
  }
}

// The up stream's open stores the send function before it is queued, so
// that its first packet goes out: the queued part of a close made before
// it must not empty it again.
TEST_F(DataConfCloseTurnTest, AQueuedCloseLeavesTheLaterOpensSendFunction) {
  OpenNow(kUp);
  std::atomic<uint32_t> reached{0};
  {
    QueueGate gate;
    Close(kUp);
    CMediaDataConf* session = session_;
    // Runs after the close's queued part, before the open's.
    PostPoke([session, &reached] {
      const uint32_t before = Log().calls[kUp].load();
      PokeStream(session, kUp);
      reached.store(Log().calls[kUp].load() - before);
    });
    Open(kUp);
  }
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  EXPECT_EQ(reached.load(), 3u) << "packets handed over after the open returned did not go out";
  EXPECT_TRUE(session_->UpStream()->HasNetworkStream());
  EXPECT_EQ(Late(kUp), 0u);
  Close(kUp);
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
}

// Opening again from inside the send function, right after a close made
// there: the new open's packets go out.
TEST_F(DataConfCloseTurnTest, CloseAndOpenInsideTheSendFunctionOpensAgain) {
  for (int side : {kUp, kDown}) {
    SCOPED_TRACE(SideName(side));
    OpenNow(side);
    {
      std::lock_guard<std::mutex> hold(Log().lock);
      Log().inside[side] = [this, side] {
        Close(side);
        Open(side);
      };
    }
    OnOtherThread([&] { Poke(side); });
    ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
    const uint32_t before = Calls(side);
    Poke(side);
    EXPECT_GT(Calls(side), before) << "the open made inside the send function does not send";
    EXPECT_EQ(Late(side), 0u);
    Close(side);
    ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  }
}

// The session deleted right after the closes, with an open of each stream
// still waiting on the queue: nothing reaches the application after.
TEST_F(DataConfCloseTurnTest, CloseThenDeleteWithAnOpenWaiting) {
  OpenNow(kUp);
  OpenNow(kDown);
  {
    QueueGate gate;
    Open(kUp);
    Open(kDown);
    PokeOnQueue(kUp);
    PokeOnQueue(kDown);
    Close(kUp);
    Close(kDown);
    EXPECT_EQ(MEDIA_DataConf_DeleteSession(id_), 0);
    PokeOnQueue(kUp);
    PokeOnQueue(kDown);
  }
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  Poke(kUp);
  Poke(kDown);
  EXPECT_EQ(Late(kUp), 0u) << "the up stream's send function after its close";
  EXPECT_EQ(Late(kDown), 0u) << "the down stream's send function after its close";
  session_->DecRef();
  session_ = nullptr;
}

// A receiver that calls the layer back from inside the send function, or
// from another thread while a send is held there: the session deleted, the
// data conference shut down, a close and a deletion together. Each row must
// return (a hang is caught by the bound and ends the program, the engine's
// locks being held) and nothing reaches the send function after the call
// that ended the stream returned.
TEST_F(DataConfCloseTurnTest, AReceiverThatEndsTheSessionFromTheSendFunctionDoesNotHang) {
  struct Row {
    const char* name;
    bool shutsDown;
    bool held;  // the call is made on another thread while a send is held
    std::function<void(DataConfCloseTurnTest&, int)> end;
  };
  const auto del = [](DataConfCloseTurnTest& t, int side) {
    EXPECT_EQ(MEDIA_DataConf_DeleteSession(t.id_), 0);
    Log().closed[side].store(true);
  };
  const auto closeAndDelete = [](DataConfCloseTurnTest& t, int side) {
    t.Close(side);
    EXPECT_EQ(MEDIA_DataConf_DeleteSession(t.id_), 0);
  };
  // A shutdown leaves the sessions to the application (it deletes them
  // after bringing the data conference up again): only its return is
  // judged.
  const auto shutDown = [](DataConfCloseTurnTest&, int) { EXPECT_EQ(MEDIA_DataConf_UnInit(), 0); };
  const Row rows[] = {
      {"the session deleted inside the send function", false, false, del},
      {"a close and the session's deletion inside the send function", false, false, closeAndDelete},
      {"the data conference shut down inside the send function", true, false, shutDown},
      {"the session deleted on another thread while a send is held", false, true, del},
      {"the data conference shut down on another thread while a send is held", true, true, shutDown},
  };
  for (const Row& row : rows) {
    for (int side : {kUp, kDown}) {
      SCOPED_TRACE(std::string(row.name) + ", " + SideName(side));
      OpenNow(side);
      const uint32_t lateBefore = Late(side);
      std::promise<void> done;
      std::future<void> finished = done.get_future();
      std::thread body([&] {
        if (!row.held) {
          std::lock_guard<std::mutex> hold(Log().lock);
          Log().inside[side] = [&] { row.end(*this, side); };
        } else {
          rtc_thread::Latch entered{1};
          rtc_thread::Latch release{1};
          {
            std::lock_guard<std::mutex> hold(Log().lock);
            Log().inside[side] = [&] {
              entered.CountDown();
              EXPECT_TRUE(release.Wait(20000));
            };
          }
          std::thread network([&] {
            t_testThread = true;
            PokeStream(session_, side);
          });
          EXPECT_TRUE(entered.Wait(20000));
          std::thread application([&] { row.end(*this, side); });
          // The ending call may wait for the held send; it is let go once
          // the call has begun, whether or not it waits.
          release.CountDown();
          application.join();
          network.join();
          done.set_value();
          return;
        }
        OnOtherThread([&] { PokeStream(session_, side); });
        done.set_value();
      });
      if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the call made from the receiver did not return";
        fflush(stdout);
        std::abort();
      }
      body.join();
      {
        std::lock_guard<std::mutex> hold(Log().lock);
        Log().inside[kUp] = nullptr;
        Log().inside[kDown] = nullptr;
      }
      if (!row.shutsDown) {
        ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
      }
      EXPECT_EQ(Late(side), lateBefore) << "a send function call started after the session was ended";
      // A fresh session (and data conference) for the next row.
      session_->DecRef();
      session_ = nullptr;
      if (row.shutsDown) {
        EXPECT_EQ(MEDIA_DataConf_Init(nullptr), 0);
        EXPECT_EQ(MEDIA_DataConf_DeleteSession(id_), 0);
        ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
      }
      ASSERT_EQ(MEDIA_DataConf_CreateSession(&id_), 0);
      session_ = CMediaDataConf::GetMediaObject(id_);
      ASSERT_NE(session_, nullptr);
    }
  }
}

// A connection's own threads call the send function with no hold of the
// session: the receive connection for the down stream's receiver reports,
// the send connection for the up stream's packets. The application may
// delete the session from inside such a call while nothing else holds it;
// the call then returns into the stream, and the connection it came from
// must not be deleted from under its own thread: the session outlives the
// call and goes on a thread of its own.
TEST_F(DataConfCloseTurnTest, ASessionDeletedInsideAConnectionsSendWithNoHoldOutlivesTheSend) {
  struct Row {
    const char* name;
    int side;
    Lumora::LmrPacketType type;
  };
  const Row rows[] = {
      {"the down stream's receiver report from the receive connection", kDown, Lumora::LMR_PACKET_RTCP},
      {"the up stream's RTP from the send connection", kUp, Lumora::LMR_PACKET_RTP},
      {"the up stream's RTCP from the send connection", kUp, Lumora::LMR_PACKET_RTCP},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenNow(row.side);
    CRTCDataTroxSendConnection* sendConnection = session_->SendConnection();
    CRTCDataTroxRecvConnection* recvConnection = session_->RecvConnection();
    ASSERT_NE(sendConnection, nullptr);
    ASSERT_NE(recvConnection, nullptr);
    // From here only the registry holds the session.
    session_->DecRef();
    session_ = nullptr;
    const uint32_t lateBefore = Late(row.side);
    std::atomic<bool> deleted{false};
    {
      std::lock_guard<std::mutex> hold(Log().lock);
      Log().inside[row.side] = [&] {
        EXPECT_EQ(MEDIA_DataConf_DeleteSession(id_), 0);
        Log().closed[row.side].store(true);
        deleted.store(true);
      };
    }
    OnOtherThread([&] {
      uint8_t bytes[8] = {0x80, row.type == Lumora::LMR_PACKET_RTCP ? kRtcpTypeRR : uint8_t{106}, 0, 1, 0, 0, 0, 1};
      Lumora::LmrPacket packet;
      packet.data = bytes;
      packet.length = sizeof(bytes);
      packet.packetType = row.type;
      if (row.side == kDown) {
        recvConnection->OnSendPacket(recvConnection->GetConnectionId(), 7, packet);
      } else {
        sendConnection->OnSendPacket(sendConnection->GetConnectionId(), 7, packet);
      }
    });
    EXPECT_TRUE(deleted.load()) << "the send function was not called";
    ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
    EXPECT_EQ(CMediaDataConf::GetMediaObject(id_), nullptr);
    EXPECT_EQ(Late(row.side), lateBefore) << "a send function call started after the session was deleted";
    ASSERT_EQ(MEDIA_DataConf_CreateSession(&id_), 0);
    session_ = CMediaDataConf::GetMediaObject(id_);
    ASSERT_NE(session_, nullptr);
  }
}

}  // namespace
}  // namespace rtc_dataconf_close_turn_test
