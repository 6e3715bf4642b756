/*
 * Checks how the engine moves captured frames to its channels and packets to the transport, with
 * the process thread stepped by hand. Frames enter a shared pool through OXE_EngineRun_PutFrame, a
 * step lets the process thread take them out, and the fakes record what was mixed, prepared, sent
 * or restarted. Step(false) stands for a normal wake-up and Step(true) for one that timed out. A
 * step must have run with a sending channel before the pool accepts frames, so most tests begin
 * with an empty one. The send thread is not stepped, and the tests wait for its results.
 */
#include "audio_engine/engine/oxe_engine_run.h"

#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/testing/oxe_engine_fakes.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"
#include "support/testing/alloc_counter.h"

namespace {

using oxe_test::CountOf;
using oxe_test::ReadFile;

// An initialised engine whose process thread is stepped by the test, with
// recording neighbours and a fixed clock.
class OxeRunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmpdir_.Point(dir_.path());
    // The fixed clock is installed before OXE_Init so that the engine's times come from it from
    // the start.
    clock_.Install();
    OXE_Log_Enable(1);
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 2;
    strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
    ASSERT_EQ(OXE_Init(&params), 0);
  }
  void TearDown() override {
    // The process thread is let go first; held in the stepper, it could not finish when
    // OXE_Terminate shuts the engine down. The clock is removed once the engine is gone.
    waiter_.Release();
    OXE_Terminate();
    OXE_Log_Enable(0);
    oxe_test::FakeClock::Uninstall();
    tmpdir_.Restore();
  }

  OXE_Channel* NewChannel(uint32_t dataType, uint32_t sending) {
    uint32_t id = 0;
    EXPECT_EQ(OXE_CreateChannel(&id), 0);
    OXE_Channel* channel = nullptr;
    EXPECT_EQ(OXE_EngineRun_GetChannel(&channel, id), 0);
    // Stored directly instead of through the entries, which have effects of their own: switching
    // the type from 1 to 0, for instance, starts the mute countdown.
    channel->uiDataType.store(dataType);
    channel->uiSendState.store(sending);
    return channel;
  }

  void PutFrames(int count) {
    for (int i = 0; i < count; ++i) {
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = samples_;
      frame.iLength = sizeof(samples_);
      frame.iSampleRate = 48000;
      frame.iBitsPerSample = 16;
      frame.iChannels = 1;
      frame.iFrameStamp = i;
      // The result is ignored, as a dropped frame is an expected outcome; tests look at Queued
      // instead. Each frame is 480 samples, 10 ms at 48 kHz.
      OXE_EngineRun_PutFrame(&frame);
    }
  }

  int32_t Queued() { return OXE_PCMPool_GetDataCount(OXE_EngineRun_GetUpPool(), nullptr); }
  std::string Log() const { return ReadFile(dir_.File("OXE_MediaEngine.txt")); }

  oxe_test::TempDir dir_;
  oxe_test::TmpDirVariable tmpdir_;
  oxe_test::FakeClock clock_;
  oxe_test::FakeNeighbours fakes_;
  oxe_test::StepWaiter waiter_;
  int16_t samples_[480] = {};
};

TEST_F(OxeRunLoopTest, CaptureIsDroppedUntilAChannelSends) {
  OXE_Channel* channel = NewChannel(0, 0);
  PutFrames(3);
  EXPECT_EQ(Queued(), 0) << "no channel sends: frames dropped";
  ASSERT_TRUE(waiter_.Step(false));
  EXPECT_EQ(OXE_EngineRun_IsUpActive(), 0);
  EXPECT_EQ(fakes_.mixCalls.load(), 0);

  // Setting the state does not open the pool by itself: the process thread has to notice it in a
  // pass, which is why a step comes before the next frames.
  channel->uiSendState.store(1);
  ASSERT_TRUE(waiter_.Step(false));
  EXPECT_EQ(OXE_EngineRun_IsUpActive(), 1) << "the first pass with work accepts capture";
  PutFrames(2);
  EXPECT_EQ(Queued(), 2);
  ASSERT_TRUE(waiter_.Step(false));
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(fakes_.mixCalls.load(), 2);
  EXPECT_EQ(fakes_.Prepared(), (std::vector<uint32_t>{0, 0}));
}

TEST_F(OxeRunLoopTest, AtMostFourFramesPerWakeUp) {
  NewChannel(0, 1);
  ASSERT_TRUE(waiter_.Step(false));
  PutFrames(10);
  ASSERT_EQ(Queued(), 10);
  // Each round takes up to four frames: 10 leaves 6, then 2, and the last round takes the
  // remaining 2.
  for (int32_t left : {6, 2, 0}) {
    ASSERT_TRUE(waiter_.Step(false));
    EXPECT_EQ(Queued(), left);
  }
  EXPECT_EQ(fakes_.mixCalls.load(), 10);
}

TEST_F(OxeRunLoopTest, StaleFramesAreDiscardedWhenSendingResumes) {
  OXE_Channel* channel = NewChannel(0, 1);
  ASSERT_TRUE(waiter_.Step(false));
  PutFrames(5);
  ASSERT_TRUE(waiter_.Step(false));
  // Five frames went in and one round took four.
  EXPECT_EQ(Queued(), 1);
  channel->uiSendState.store(0);
  ASSERT_TRUE(waiter_.Step(false));
  EXPECT_EQ(OXE_EngineRun_IsUpActive(), 0);
  EXPECT_EQ(Queued(), 1) << "left over while nobody sends";
  channel->uiSendState.store(1);
  ASSERT_TRUE(waiter_.Step(false));
  // The pass that resumes work empties the pool without processing, so old sound is not sent after
  // the pause.
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(fakes_.mixCalls.load(), 4) << "the stale frame never reached the mixer";
  EXPECT_EQ(CountOf(Log(), "OXE_Process_ThreadFunc begin 1"), 1u);
}

TEST_F(OxeRunLoopTest, OnlyDataTypesZeroAndTwoGetUpProcessing) {
  NewChannel(0, 1);
  NewChannel(1, 1);
  NewChannel(2, 1);
  NewChannel(3, 1);
  ASSERT_TRUE(waiter_.Step(false));
  PutFrames(1);
  ASSERT_TRUE(waiter_.Step(false));
  // The channels are created in order, so number and data type coincide here; types 1 and 3 are
  // passed over although they send.
  EXPECT_EQ(fakes_.Prepared(), (std::vector<uint32_t>{0, 2}));
}

TEST_F(OxeRunLoopTest, CaptureStallSendsSilenceAndRestartsEverySixthTimeOut) {
  NewChannel(0, 1);
  NewChannel(2, 1);
  ASSERT_TRUE(waiter_.Step(false));
  struct Expect {
    int timeouts;
    int restarts;
    int limitErrors;
  };
  // Restarts come at time-outs 6, 12 and 18. The 24th would be the fourth and reports the limit
  // instead. The marks 5 and 23 show that nothing happens one step early.
  const Expect marks[] = {{5, 0, 0}, {6, 1, 0}, {12, 2, 0}, {18, 3, 0}, {23, 3, 0}, {24, 3, 1}};
  int done = 0;
  for (const Expect& mark : marks) {
    // `done` carries over between rows, so the marks are totals: the second row adds one time-out,
    // the third six.
    for (; done < mark.timeouts; ++done) {
      ASSERT_TRUE(waiter_.Step(true));
    }
    EXPECT_EQ(OXE_EngineRun_GetThreadTimeoutCount(), static_cast<uint32_t>(mark.timeouts));
    EXPECT_EQ(fakes_.restarts.load(), mark.restarts) << "after " << mark.timeouts;
    EXPECT_EQ(fakes_.restartLimitErrors.load(), mark.limitErrors) << "after " << mark.timeouts;
    EXPECT_EQ(OXE_EngineRun_GetRestartCount(), static_cast<uint32_t>(mark.restarts));
  }
  // One silence frame per channel and time-out, each reported.
  EXPECT_EQ(fakes_.stallNotifies.load(), 48);
  EXPECT_EQ(fakes_.stallErrors.load(), 48);
  EXPECT_EQ(fakes_.Prepared().size(), 48u);
  std::string log = Log();
  EXPECT_EQ(CountOf(log,
                    "[OXE_ChannelUpSchedule] schedel is timeout. set 0 data: g_upThreadTimeout=500, "
                    "g_upProcessTimeout=500, muteFrameNum=1, ibadReadCounter=1, ibadLogCounter=1"),
            1u);
  EXPECT_EQ(CountOf(log, "mic(1) or play(2) err, type[1], restart input device, times=3"), 1u);
  EXPECT_EQ(CountOf(log, "mic record err, ibadLogCounter=10"), 2u);

  // A captured frame ends the stall.
  PutFrames(1);
  ASSERT_TRUE(waiter_.Step(false));
  EXPECT_EQ(OXE_EngineRun_GetThreadTimeoutCount(), 0u);
}

TEST_F(OxeRunLoopTest, NoRestartWhileCaptureIsNotRunningOrInterrupted) {
  NewChannel(0, 1);
  fakes_.captureRunning.store(0);
  // Six time-outs are the number that leads to a restart in the stall test, so both loops reach
  // the point of decision.
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(waiter_.Step(true));
  }
  EXPECT_EQ(fakes_.restarts.load(), 0);
  fakes_.captureRunning.store(1);
  fakes_.interrupted.store(1);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(waiter_.Step(true));
  }
  EXPECT_EQ(fakes_.restarts.load(), 0);
  EXPECT_EQ(OXE_EngineRun_GetThreadTimeoutCount(), 0u) << "an interruption clears the count";
}

TEST_F(OxeRunLoopTest, NoAllocationPerFrameOnTheProcessThread) {
  NewChannel(0, 1);
  NewChannel(2, 1);
  ASSERT_TRUE(waiter_.Step(false));
  PutFrames(4);
  ASSERT_TRUE(waiter_.Step(false));  // warm-up
  {
    rtc_testing::AllocScope scope;
    PutFrames(4);
    EXPECT_EQ(scope.Count(), 0u) << "capture entry";
  }
  // Counts on the process thread for the next step only; the scope above covers the capture entry.
  waiter_.CountAllocationsOfNextRound();
  ASSERT_TRUE(waiter_.Step(false));
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(waiter_.allocations(), 0u) << "process thread round of four frames";
  // Four warm-up frames and four counted ones: the round without allocations did process its
  // frames.
  EXPECT_EQ(fakes_.mixCalls.load(), 8);
}

TEST_F(OxeRunLoopTest, SendThreadHandsOnePacketPerChannelPerPassInOrder) {
  OXE_Channel* first = NewChannel(0, 0);
  OXE_Channel* second = NewChannel(0, 0);
  // Data type 1 gets no up-processing, so this channel can open the gate without adding packets of
  // its own.
  OXE_Channel* gate = NewChannel(1, 0);
  clock_.SetMs(1000);
  auto queue = [](OXE_Channel* channel, int32_t entryTime) {
    OXE_Packet* packet = nullptr;
    ASSERT_EQ(OXE_Packet_GetEmptyPack(channel->pstSendPool, &packet), 0);
    packet->iEntryTime = entryTime;
    OXE_PacketPool_PutPack(channel->pstSendPool, packet);
  };
  // The thread polls every channel once any channel sends: queue everything
  // first, then open the gate with one store so it sees all three at once.
  queue(first, 900);
  queue(first, 950);
  queue(second, 990);
  gate->uiSendState.store(1);
  OXE_EngineRun_WakeSendThread();
  ASSERT_TRUE(fakes_.WaitSent(3));
  // The first pass takes one packet from each of channels 0 and 1, the second the one left on
  // channel 0; a channel with a long queue cannot hold up the others.
  EXPECT_EQ(fakes_.Sent(), (std::vector<uint32_t>{0, 1, 0}));
  ASSERT_TRUE(fakes_.WaitDelays(3));
  // The delay is the clock minus the entry time, in sending order: 1000 - 900 = 100, 1000 - 990 =
  // 10, 1000 - 950 = 50.
  EXPECT_EQ(fakes_.Delays(), (std::vector<int32_t>{100, 10, 50}));
  EXPECT_TRUE(oxe_test::WaitUntil([&] {
    return OXE_PacketPool_GetFreeCount(first->pstSendPool) == OXE_SEND_POOL_PACKETS &&
           OXE_PacketPool_GetFreeCount(second->pstSendPool) == OXE_SEND_POOL_PACKETS;
  })) << "every packet back in its pool";
}

TEST_F(OxeRunLoopTest, DeletionWaitsForTheSendThreadToLeaveTheChannel) {
  OXE_Channel* channel = NewChannel(0, 1);
  // Static because the replacement callback is a plain function pointer and its lambda may not
  // capture locals.
  static std::atomic<int> inCallback{0};
  static std::mutex gateLock;
  static std::condition_variable gate;
  static bool releaseCallback = false;
  // Statics keep their values when the test is repeated in one process, so both are reset.
  inCallback.store(0);
  releaseCallback = false;
  fakes_.links.pfnTransportDataSend = [](void*, OXE_EncodedFrame* frame) -> int32_t {
    inCallback.store(1);
    {
      // Blocks rather than spins: the send thread may run at a real-time
      // priority.
      std::unique_lock<std::mutex> hold(gateLock);
      // The condition is tested before and after each wait, so neither an early release nor a
      // spurious wake-up does harm.
      gate.wait(hold, [] { return releaseCallback; });
    }
    // The channel's packet must still be alive here.
    volatile uint8_t byte = frame->pstPacket->aucData[0];
    (void)byte;
    return 0;
  };
  OXE_Packet* packet = nullptr;
  ASSERT_EQ(OXE_Packet_GetEmptyPack(channel->pstSendPool, &packet), 0);
  OXE_PacketPool_PutPack(channel->pstSendPool, packet);
  OXE_EngineRun_WakeSendThread();
  // From here the send thread is known to be inside the callback and to hold the packet; deleting
  // earlier would not test the overlap.
  ASSERT_TRUE(oxe_test::WaitUntil([] { return inCallback.load() == 1; }));
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    EXPECT_EQ(OXE_DeleteChannel(0), 0);
    deleted.store(true);
  });
  // Give the deleter time to reach the table locks; correctness does not
  // depend on it, only the chance of catching a wrong order does.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(deleted.load()) << "deletion must wait for the send mutex";
  waiter_.Release();
  {
    std::lock_guard<std::mutex> hold(gateLock);
    // Set under the lock, so the callback cannot miss it between testing the condition and going
    // to sleep.
    releaseCallback = true;
  }
  gate.notify_all();
  deleter.join();
  EXPECT_TRUE(deleted.load());
}

TEST_F(OxeRunLoopTest, CaptureEntryStampsTheFrame) {
  NewChannel(0, 1);
  ASSERT_TRUE(waiter_.Step(false));
  clock_.SetMs(2000);
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = samples_;
  frame.iLength = sizeof(samples_);
  EXPECT_EQ(OXE_EngineRun_PutFrame(&frame), 0);
  clock_.SetMs(2010);
  EXPECT_EQ(OXE_EngineRun_PutFrame(&frame), 0);
  EXPECT_EQ(frame.iTimeStamp, 2010);
  // The second call came at 2010 and the first at 2000.
  EXPECT_EQ(frame.iInterval, 10);
  EXPECT_EQ(frame.llCaptureTime, 2010);
  // A null frame is ignored and answers 0, not an error.
  EXPECT_EQ(OXE_EngineRun_PutFrame(nullptr), 0);
}

TEST_F(OxeRunLoopTest, DataTypeSwitchMutesTheNextHundredFrames) {
  OXE_Channel* channel = NewChannel(1, 0);
  struct Case {
    const char* name;
    uint32_t type;
    uint8_t flag;
    uint8_t countdown;
  };
  // The rows run in sequence, each switching from the type left by the one before. Type 7 is
  // stored as given, since the function does not check the range.
  const Case cases[] = {
      {"0 to 1 mutes nothing", 1, 0, 0},       {"1 to 0 starts the countdown", 0, 2, 100},
      {"0 to 3 keeps it", 3, 2, 100},          {"3 to 2 while counting keeps it", 2, 2, 100},
      {"out-of-range types are stored", 7, 2, 100},
  };
  EXPECT_EQ(OXE_EngineRun_SetChannelDataType(channel->uiId, 0), 0);
  EXPECT_EQ(OXE_EngineRun_SetChannelDataType(channel->uiId, 1), 0);
  // The switch from 1 to 0 just above started a countdown; clearing it lets the table begin at
  // type 1 without one.
  channel->ucMuteFlag.store(0);
  channel->ucMuteCountdown.store(0);
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_EngineRun_SetChannelDataType(channel->uiId, c.type), 0) << c.name;
    EXPECT_EQ(channel->uiDataType.load(), c.type) << c.name;
    EXPECT_EQ(channel->ucMuteFlag.load(), c.flag) << c.name;
    EXPECT_EQ(channel->ucMuteCountdown.load(), c.countdown) << c.name;
  }
  EXPECT_EQ(OXE_EngineRun_SetChannelDataType(17, 0), OXE_ENGINERUN_ERR_CHANNEL_EMPTY);
}

TEST_F(OxeRunLoopTest, MuteMarkTravelsWithTheHundredFramesAfterASwitch) {
  fakes_.encodeFrames.store(true);
  OXE_Channel* channel = NewChannel(1, 1);
  ASSERT_EQ(OXE_EngineRun_SetChannelDataType(channel->uiId, 0), 0);
  ASSERT_TRUE(waiter_.Step(false));
  // 26 x 4 = 104, four more than the countdown, so the end of the muting is seen as well.
  for (int round = 0; round < 26; ++round) {  // 104 frames, four per wake-up
    PutFrames(4);
    ASSERT_TRUE(waiter_.Step(false));
  }
  std::vector<uint8_t> marks = fakes_.MuteMarks();
  ASSERT_EQ(marks.size(), 104u);
  // The countdown of 100 goes down by one per frame; frames 0 to 99 carry the mark 2 and the last
  // four carry 0.
  EXPECT_EQ(std::vector<uint8_t>(marks.begin(), marks.begin() + 100),
            std::vector<uint8_t>(100, 2));
  EXPECT_EQ(std::vector<uint8_t>(marks.begin() + 100, marks.end()), std::vector<uint8_t>(4, 0));
  // Frame stamps count the 10 ms units sent on the channel.
  std::vector<int32_t> stamps = fakes_.FrameStamps();
  ASSERT_EQ(stamps.size(), 104u);
  for (int32_t i = 0; i < 104; ++i) {
    // PutFrames stamps each batch 0 to 3 again, so a run from 0 to 103 shows that the channel
    // counts for itself.
    EXPECT_EQ(stamps[static_cast<size_t>(i)], i);
  }
}

// Uses no fixture, so OXE_Init has not run and the functions must cope without run state.
TEST(OxeRunStateAlone, ChecksWithoutRunState) {
  uint32_t id = 5;
  EXPECT_EQ(OXE_EngineRun_ChannelCreate(&id), OXE_ENGINERUN_ERR_NOT_READY);
  // The failed creation overwrites the 5 with an id that belongs to no channel, so a caller that
  // ignores the result does not go on with an old one.
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_EQ(OXE_CheckChID(0), OXE_ENGINERUN_ERR_CHANNEL_EMPTY);
  EXPECT_EQ(OXE_CheckChID(18), OXE_ENGINERUN_ERR_CHANNEL_EMPTY);
  OXE_Channel* channel = nullptr;
  EXPECT_EQ(OXE_EngineRun_GetChannel(&channel, 99), OXE_ENGINERUN_ERR_CHANNEL_EMPTY);
  EXPECT_EQ(OXE_EngineRun_GetChannel(nullptr, 0), OXE_ENGINERUN_ERR_CHANNEL_EMPTY);
  // Neither call returns anything to check; the test is that both come back when there is nothing
  // to delete.
  OXE_EngineRun_ChannelDelete(3);
  OXE_EngineRun_Delete();
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  EXPECT_EQ(OXE_EngineRun_PutFrame(&frame), 0);
}

}  // namespace
