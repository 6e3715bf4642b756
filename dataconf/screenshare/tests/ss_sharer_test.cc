// The screen sharer over a stand-in capture and encoder: share data,
// preparation and task control, the start/stop/restart sequences with
// their journals and codec fall-back, the ENCODE pass on a virtual clock,
// the engine's messages, remote-control input and the CPU verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/mcs/ss_stream.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "platform/os/device_profile.h"
#include "dataconf/screenshare/testing/ss_render_fakes.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/secure_random.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"

namespace ss_sharer_test {

using ss_testing::EchoPlayer;
using ss_testing::FakeEngineRender;
using ss_testing::RecordingDisplay;
using ss_testing::FakeCapture;
using ss_testing::FakeEncoder;
using ss_testing::RecordingNetwork;
using ss_testing::RecordingSimulator;
using ss_testing::SinkCall;
using ss_testing::SinkRecorder;
using ss_testing::TestSharer;

// The sharer's record in the state store is found under this id, so AddUser, SetUserNo, Init and
// the GetState calls in the tests must all be given the same one.
constexpr uint64_t kUser = 77;
constexpr uint32_t kNode = 0x00450012;
constexpr uint32_t kCfgCpuLevel = MC_CPU_LEVEL_CFG_ITEM;
// The level an unset item reads as: what every test leaves behind.
constexpr int32_t kCpuLevelDefault = MC_CPU_LEVEL_NONE;

// The negotiated list every test shares (the settings are process-wide).
void NegotiateCodecs(uint32_t h265Mmbps = 0xFFFFFFF) {
  // A fatal assertion in a helper returns from the helper alone. Called from SetUp, a failure here
  // still keeps the test body from running, because gtest skips the body after a fatal failure in
  // SetUp; called from a test body, the test goes on.
  ASSERT_EQ(ss_testing::NegotiateScreenCodecs(h265Mmbps), SS_OK);
}

// Lines of the journal with `tag`.
std::vector<std::string> Journal(mc_testing::LogCapture& log, const std::string& tag) {
  // Callers give the tag without its leading [O], which is put in front here. The texts are
  // copied, so the result stays usable after the log is cleared.
  std::vector<std::string> lines;
  for (const auto& line : log.Matching("[O]" + tag)) lines.push_back(line.text);
  return lines;
}

// Each test gets a sharer that is initialised but idle, with its user already in the state store
// and the fakes in place of capture and encoder. The monitor, the config items, the codec settings
// and the sink recorder are process-wide, so SetUp writes them fresh and TearDown undoes the ones
// that would reach into the next test.
class SharerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SinkRecorder::Get().Clear();
    // A monitor may still exist from an earlier test. Dropping it first makes sure that the size
    // read later is 640 x 360 and not the size that test left.
    CapMgr_DestroyMonitor();
    CapMgr_GenerateMonitor(640, 360, 32);
    ss_testing::UseScreenCodecSettings();
    WujSetGlobalInt32Cfg(kCfgCpuLevel, 0);
    NegotiateCodecs();
    // The user has to be in the store before the sharer works on it: without a record, calls such
    // as Stop answer SS_ERR_UNKNOWN_USER, as FailingBaseStillAnswersZero shows.
    ASSERT_EQ(state_.AddUser(kUser), SS_OK);
    sharer_.SetUserNo(kUser);
    ASSERT_EQ(sharer_.Init(&SinkRecorder::Callback, kNode, &network_, &state_, kUser), SS_OK);
    // These two values come back as the high 32 bits of every share stream id, 0x12345678 here,
    // and the stream id tests check for them.
    sharer_.SetSinkContext(0x1234, 0x5678);
  }
  void TearDown() override {
    // Stopping comes first, so that the share's tasks have ended before the monitor and the
    // settings they work with are taken away. It also runs for tests that never started a share.
    sharer_.Stop(0);
    CapMgr_DestroyMonitor();
    WujSetGlobalInt32Cfg(SS_CFG_ENCODER_SWITCH, 0);
    WujSetGlobalInt32Cfg(kCfgCpuLevel, kCpuLevelDefault);
    // The settings object outlives the fixture. A zeroed list with no entries replaces the
    // negotiated codecs, so a later test has to negotiate its own.
    SsDecodersInfo none{};
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&none);
  }
  // A prepared and started share over the stand-ins.
  void StartSharing() {
    // Preparation has to succeed before the start. Once this returns, the share's tasks run on
    // their own threads, so a test that reads a frame rate or a picture count afterwards must wait
    // for it instead of expecting it at once.
    AuxStreamInfo info{};
    ASSERT_EQ(sharer_.PrepareAuxShare(&info), SS_OK);
    ASSERT_EQ(sharer_.StartAuxShare(), SS_OK);
    ASSERT_EQ(sharer_.GetMajorState(), SS_MAJOR_STATE_RUNNING);
  }

  // Before the sharer: the share's threads log until TearDown stopped it.
  mc_testing::LogCapture log_;
  // Members are destroyed in reverse order. The sharer is declared last and so goes first, while
  // the network and the state store that Init received by address still exist.
  RecordingNetwork network_;
  CSsState state_;
  TestSharer sharer_;
};

// ---- share data -----------------------------------------------------------

TEST(SharerRules, ShareDataFrameRate) {
  mc_testing::LogCapture log;
  struct Case {
    // The rate is MBPS divided by MFS, held between 1 and 30. 3000 / 100 gives 30; 6000 / 100
    // gives 60, which is cut to 30 and logged; 50 / 100 truncates to 0 and is raised to 1. An MFS
    // of 0 cannot divide and gives 8.
    uint32_t mfs, mbps, rate;
    bool errorLine;
  } cases[] = {{0, 0, 8, false}, {100, 3000, 30, false}, {100, 6000, 30, true}, {100, 50, 1, false}};
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(SsShareDataFrameRate(c.mfs, c.mbps), c.rate) << "MFS " << c.mfs << ", MBPS " << c.mbps;
    EXPECT_EQ(log.Count("max framerate error. framerate: 60"), c.errorLine ? 1u : 0u) << "MBPS " << c.mbps;
  }
}

TEST_F(SharerTest, ShareDataReportsTheRecordsRate) {
  SsShareState record = CSsState::FreshRecord();
  ASSERT_EQ(state_.GetState(kUser, record), SS_OK);
  ShareDataInfo data{};
  ASSERT_EQ(sharer_.GetShareData(&data, 1), SS_OK);
  // The refresh stored the negotiated H.265 entry with the monitor's MFS.
  ASSERT_EQ(state_.GetState(kUser, record), SS_OK);
  EXPECT_EQ(data.codecType, SS_CODEC_H265_SCC);
  // The expected rate is worked out from the stored record and not written as a number, so the
  // check holds whatever MFS the monitor and the negotiated entry lead to.
  EXPECT_EQ(data.frameRate, SsShareDataFrameRate(record.stEncInfo.dwMFS, record.stEncInfo.dwMMBPS));
  // The reported data says 1 while the stored record still says 0: asking for share data must not
  // move the real state of an idle share.
  EXPECT_EQ(data.majorState, 1u);
  EXPECT_EQ(record.dwMajorState, 0u) << "the reported record is a copy";
  EXPECT_TRUE(sharer_.IsInitSharing());
  EXPECT_EQ(sharer_.GetShareData(nullptr, 0), SS_ERR_NULL_ARG);
}

// The share data carries the screen's density: a viewer annotates in page
// units of it, and with an unknown density its strokes land elsewhere.
TEST_F(SharerTest, ShareDataCarriesTheScreensDensity) {
  // The device profile is process-wide, so it is kept here and put back after the loop. Each case
  // changes nothing but the machine name, which shows that the density is derived from that name.
  const platform::DeviceProfile saved = platform::CurrentDeviceProfile();
  struct Case {
    const char* machine;
    uint32_t ppi;
  } cases[] = {{"iPad13,4", 132}, {"iPhone16,1", 163}, {"x86_64", 160}};
  for (const Case& c : cases) {
    platform::DeviceProfile profile = saved;
    profile.machine = c.machine;
    platform::SetDeviceProfile(profile);
    ShareDataInfo data{};
    ASSERT_EQ(sharer_.GetShareData(&data, 0), SS_OK);
    EXPECT_EQ(data.ppiX, c.ppi) << c.machine;
    EXPECT_EQ(data.ppiY, c.ppi) << c.machine;
  }
  platform::SetDeviceProfile(saved);
}

TEST_F(SharerTest, UpdateShareWhileSharingOnlyReports) {
  StartSharing();
  FakeCapture* capture = sharer_.capture();
  SinkRecorder::Get().Clear();
  EXPECT_EQ(sharer_.UpdateShare(), SS_OK);
  EXPECT_EQ(sharer_.capture(), capture) << "no restart";
  const std::vector<SinkCall> states = SinkRecorder::Get().Of(SS_CB_SHARE_STATE, SHCBK_STATE_SHARINGSTATE);
  ASSERT_EQ(states.size(), 2u);
  // Both calls use the same channel and message and differ in v2 alone, so their order is part of
  // the check: 5 comes first and 2 after it.
  EXPECT_EQ(states[0].v2, 5u);
  EXPECT_EQ(states[1].v2, 2u) << "then the own state: sharing";
}

// An update of an idle share starts it; a start the encoder refuses
// answers the encoder's own code (the video engine refusing its capture,
// encoder or decoder gives 8), tells the sink and leaves the share idle.
TEST_F(SharerTest, UpdateShareOfAnIdleShareAnswersTheStartsFailure) {
  for (const uint32_t code : {SS_ENC_ERR_INVALID, SS_ENC_ERR_NO_CODEC, SS_ENC_ERR_ENGINE}) {
    SinkRecorder::Get().Clear();
    // The code is captured by value because the sharer keeps this factory after the loop pass, and
    // its variable, is gone.
    sharer_.makeEncoder = [code] {
      FakeEncoder* encoder = new FakeEncoder();
      encoder->initResult = code;
      return encoder;
    };
    ASSERT_EQ(sharer_.GetMajorState(), SS_MAJOR_STATE_IDLE) << code;
    // An idle share goes through a whole start here, so the factory above is asked for an encoder
    // and the code of its failed initialisation travels back unchanged through every layer.
    EXPECT_EQ(sharer_.UpdateShare(), code);
    const std::vector<SinkCall> failed = SinkRecorder::Get().Of(SS_CB_SHARE_STATE, SHCBK_STATE_START_SHARE);
    ASSERT_EQ(failed.size(), 1u) << code;
    EXPECT_EQ(failed[0].v2, code);
    EXPECT_EQ(sharer_.GetMajorState(), SS_MAJOR_STATE_IDLE) << "stopped again after " << code;
  }
  // A working factory goes back in, so nothing after the loop meets an encoder that refuses.
  sharer_.makeEncoder = [] { return new FakeEncoder(); };
}

TEST(SharerInit, FailingBaseStillAnswersZero) {
  // Init is given no network and still answers SS_OK, so its result does not tell a caller that
  // the base failed. That shows in later calls: the preparation is refused, and Stop finds no
  // user.
  TestSharer sharer;
  CSsState state;
  EXPECT_EQ(sharer.Init(&SinkRecorder::Callback, kNode, nullptr, &state, kUser), SS_OK);
  EXPECT_EQ(sharer.PrepareAuxShare(nullptr), SS_ERR_NULL_ARG) << "no state store: refused";
  EXPECT_EQ(sharer.Stop(0), SS_ERR_UNKNOWN_USER);
}

// ---- preparation and tasks -----------------------------------------------

TEST_F(SharerTest, OddCaptureSizeIsStoredEven) {
  mc_testing::LogCapture& log = log_;
  log.Clear();
  // The factory has to be replaced before PrepareShare, which is where the capture object is made.
  sharer_.makeCapture = [] { return new FakeCapture(1365, 767); };
  ASSERT_EQ(sharer_.PrepareShare(1), SS_OK);
  SsShareState record = CSsState::FreshRecord();
  ASSERT_EQ(state_.GetState(kUser, record), SS_OK);
  // An odd dimension loses its last column or row: 1365 becomes 1364 and 767 becomes 766. The
  // pictures are I420, whose chroma planes have half the width and height, so both sizes must
  // divide by two.
  EXPECT_EQ(record.wWidth, 1364);
  EXPECT_EQ(record.wHeight, 766);
  EXPECT_EQ(log.Count("W:1365, H:767, Need change!"), 1u);
  EXPECT_EQ(SinkRecorder::Get().Of(SS_CB_UPDATE_SHARE_DATA, SS_MSG_UPDATE_SHARE_DATA).size(), 1u);
  // Prepared again with the size the record holds: no start signal.
  sharer_.StopShare(0, 0);
  // The record keeps 1364 x 766 across the stop. A capture of exactly that size is therefore no
  // change, and the signal sent for the first preparation must not come again.
  sharer_.makeCapture = [] { return new FakeCapture(1364, 766); };
  SinkRecorder::Get().Clear();
  ASSERT_EQ(sharer_.PrepareShare(1), SS_OK);
  EXPECT_TRUE(SinkRecorder::Get().Of(SS_CB_UPDATE_SHARE_DATA, SS_MSG_UPDATE_SHARE_DATA).empty());
}

class FailingCursor : public CSsCursorSender {
 public:
  void SetDisplayOrigin(int32_t, int32_t) override {}
  // 1206 is the number of SS_ERR_INVALIDSTATE, as the logs of the refused calls show. In
  // TaskControl the same code therefore comes back from ResumeTask for two reasons, a task in the
  // wrong state and this refusal, and the task state read afterwards tells them apart.
  uint32_t Start(uint32_t) override { return 1206; }
  uint32_t OnPicture() override { return 0; }
  void SetScaleFactor(double, double) override {}
};

TEST_F(SharerTest, TaskControl) {
  mc_testing::LogCapture& log = log_;
  log.Clear();
  FailingCursor cursor;
  sharer_.SetCursorSender(&cursor);
  ASSERT_EQ(sharer_.PrepareShare(1), SS_OK);
  ASSERT_EQ(sharer_.StartTask(), SS_OK) << "a failing cursor does not stop the start";
  EXPECT_EQ(log.Count("[start cursor][Ret:1206]"), 1u);
  EXPECT_TRUE(sharer_.GetDecodeTask()->IsRunning());
  EXPECT_TRUE(sharer_.GetMediaDotTask()->IsRunning());
  EXPECT_EQ(sharer_.ResumeTask(), SS_ERR_INVALIDSTATE) << "resume while running";
  // The two pauses and the two resumes check that each call is accepted from one state alone:
  // pause while running, resume while paused. A repeated call is refused and changes nothing.
  EXPECT_EQ(sharer_.PauseTask(), SS_OK);
  EXPECT_EQ(sharer_.PauseTask(), SS_ERR_INVALIDSTATE) << "second pause";
  EXPECT_EQ(sharer_.ResumeTask(), SS_ERR_INVALIDSTATE) << "the failing cursor's code";
  // The resume handed back the cursor's code, yet the tasks run again. As at the start, a failing
  // cursor costs the pointer and not the share.
  EXPECT_EQ(sharer_.GetTaskStateValue(), SS_TASK_STATE_RUNNING);
  // The cursor sender is a local of this test, and TearDown's Stop runs after it is gone, so it
  // must be detached before the test returns.
  sharer_.SetCursorSender(nullptr);
  EXPECT_EQ(sharer_.StopTask(1, 0), SS_OK);
  EXPECT_FALSE(sharer_.GetDecodeTask()->IsRunning());
  EXPECT_FALSE(sharer_.GetMediaDotTask()->IsRunning());
  EXPECT_EQ(sharer_.GetMajorState(), SS_MAJOR_STATE_IDLE);
}

TEST_F(SharerTest, EachEncoderInitialisationDrawsANewLowHalf) {
  ASSERT_EQ(sharer_.PrepareShare(1), SS_OK);
  const uint64_t first = sharer_.GetShareStreamId();
  // The encoder is initialised a second time without a new preparation. That alone has to draw a
  // new low half, since a restarted encoder must not go on under the old stream id.
  ASSERT_EQ(sharer_.InitEncoder(1), SS_OK);
  const uint64_t second = sharer_.GetShareStreamId();
  EXPECT_EQ(first >> 32, (0x1234ull << 16) | 0x5678ull) << "the sink contexts form the high half";
  EXPECT_EQ(second >> 32, first >> 32);
  // The low halves are random 32-bit values, so two draws are equal by chance about once in four
  // billion runs.
  EXPECT_NE(second & 0xFFFFFFFFu, first & 0xFFFFFFFFu);
  EXPECT_EQ(sharer_.encoder()->lastStreamId, second) << "handed to the encoder";
  EXPECT_EQ(sharer_.GetMediaDotData()->GetShareStreamId(), second) << "and to the statistics";
}

TEST_F(SharerTest, FailedCaptureOrEncoderStartReachesTheSink) {
  struct Case {
    const char* name;
    // `value` is the sink call's v1 and names the piece that failed, 0 for the capture and 1 for
    // the encoder. v2 carries the code of that piece unchanged.
    uint32_t capture, encoder, value;
  } cases[] = {{"capture", 1271, 0, 0}, {"encoder", 0, 24, 1}};
  for (const Case& c : cases) {
    SinkRecorder::Get().Clear();
    sharer_.makeCapture = [&] {
      FakeCapture* capture = new FakeCapture(640, 360);
      capture->startResult = c.capture;
      return capture;
    };
    sharer_.makeEncoder = [&] {
      FakeEncoder* encoder = new FakeEncoder();
      encoder->initResult = c.encoder;
      return encoder;
    };
    // Each row lets one piece fail, so the nonzero one of the two codes is what PrepareShare has
    // to answer.
    const uint32_t code = c.capture != 0 ? c.capture : c.encoder;
    EXPECT_EQ(sharer_.PrepareShare(1), code) << c.name;
    const std::vector<SinkCall> fails = SinkRecorder::Get().Of(SS_CB_SHARE_STATE, SHCBK_STATE_SHARE_INIT_FAIL);
    ASSERT_EQ(fails.size(), 1u) << c.name;
    EXPECT_EQ(fails[0].v1, c.value) << c.name;
    EXPECT_EQ(fails[0].v2, code) << c.name;
    // A failed preparation is taken down here, so the next row prepares from an idle share with
    // its own factories.
    sharer_.StopShare(0, 0);
  }
}

// ---- start, stop, reset ---------------------------------------------------

TEST_F(SharerTest, JournalsShowTheirTotals) {
  mc_testing::LogCapture& log = log_;
  log.Clear();
  StartSharing();
  // Reset on a running share stops it and starts it again, so the two journals below hold a start,
  // a restart and the final stop.
  ASSERT_EQ(sharer_.Reset(4), SS_OK);
  EXPECT_EQ(sharer_.Stop(1), SS_OK);
  const std::vector<std::string> start = Journal(log, "[Sharer][Start][Step][");
  const std::vector<std::string> stop = Journal(log, "[Sharer][Stop][Step][");
  EXPECT_GE(start.size(), 10u);
  EXPECT_GE(stop.size(), 10u);
  // Every start step names the same total of 14, and every stop step 15. Whoever adds a step to a
  // sequence has to raise the total in all of its lines.
  for (const std::string& line : start) EXPECT_NE(line.find("/14]["), std::string::npos) << line;
  for (const std::string& line : stop) EXPECT_NE(line.find("/15]["), std::string::npos) << line;
  // The capture is initialised twice, once by the first start and once by the restart inside
  // Reset.
  EXPECT_EQ(log.Count("[O][Sharer][Start][Step][5/14][init cap][Ret:0, W:640, H:360"), 2u);
  // Reset takes the old share down too, but the closing step of the stop journal stands in the log
  // once, not twice.
  EXPECT_EQ(log.Count("[O][Sharer][Stop][Step][15/15][stop share end][NULL]"), 1u);
}

TEST_F(SharerTest, ResetOutsideAShareIsRefusedSilently) {
  mc_testing::LogCapture& log = log_;
  log.Clear();
  EXPECT_EQ(sharer_.Reset(6), SS_ERR_INVALIDSTATE);
  // The refusal comes before the first journal step and before the event record, so an idle share
  // leaves one error line and nothing at the sink.
  EXPECT_EQ(log.Count("[O][Sharer]"), 0u);
  EXPECT_EQ(log.Count("Invalid State.iRet:1206"), 1u);
  EXPECT_TRUE(SinkRecorder::Get().Of(SS_CB_EVENT_TRACK, SS_ET_ID_BASE + SS_ET_RESET).empty());
}

TEST_F(SharerTest, ResetAfterTheMonitorWentStopsTheShare) {
  StartSharing();
  // The monitor goes away under a running share, so the Reset that follows has nothing to capture
  // from and ends the share instead of restarting it.
  CapMgr_DestroyMonitor();
  SinkRecorder::Get().Clear();
  // This is the same code as for a Reset outside a share. What differs is the trace at the sink:
  // the stop is reported there, and the share that was running is idle afterwards.
  EXPECT_EQ(sharer_.Reset(6), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(SinkRecorder::Get().Of(SS_CB_USER_STOP, 0).size(), 1u);
  EXPECT_EQ(SinkRecorder::Get().Of(SS_CB_USER_DEFINED, 6).size(), 1u);
  EXPECT_EQ(sharer_.GetMajorState(), SS_MAJOR_STATE_IDLE);
  EXPECT_EQ(sharer_.GetCapture(), nullptr);
  EXPECT_EQ(sharer_.GetEncoder(), nullptr);
}

TEST_F(SharerTest, PrepareWhileSharingOnlyRefreshes) {
  StartSharing();
  FakeCapture* capture = sharer_.capture();
  SinkRecorder::Get().Clear();
  AuxStreamInfo info{};
  EXPECT_EQ(sharer_.PrepareAuxShare(&info), SS_OK);
  const std::vector<SinkCall> calls = SinkRecorder::Get().Calls();
  // The refresh may report other things as well, so the calls are searched for the one that
  // matters and their number is left open.
  bool reported = false;
  for (const SinkCall& c : calls) {
    if (c.channel == SS_CB_SHARE_STATE && c.msg == SHCBK_STATE_SHARINGSTATE && c.v2 == 5) reported = true;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(sharer_.capture(), capture) << "nothing prepared again";
  EXPECT_EQ(sharer_.StartAuxShare(), SS_OK) << "a second start does nothing";
}

TEST_F(SharerTest, RestartFallsBackFromH265ToH264) {
  struct Case {
    const char* name;
    int32_t item151;
    // With the switch on, a failing start is tried twice more, which makes three encoders, and the
    // codec kept for resets moves from H.265 to the software H.264. With the switch off the first
    // failure is final and the codec stays.
    uint32_t encoders;  // encoders made by the restart
    uint32_t resetCodecType;
  } cases[] = {{"switch on", 1, 3, SS_CODEC_H264_SOFT}, {"switch off", 0, 1, SS_CODEC_H265_SCC}};
  for (const Case& c : cases) {
    StartSharing();
    // The switch is set after the share started, so it affects the restart and not the start that
    // precedes it.
    WujSetGlobalInt32Cfg(SS_CFG_ENCODER_SWITCH, c.item151);
    // The first row leaves the reset codec at software H.264, and the setting is process-wide, so
    // every row puts H.265 back before it restarts.
    CSsSetting::GetInstance()->SetResetCodecType(SS_CODEC_H265_SCC);
    // Counting starts after the share is running. The encoder of the first start is not included,
    // and the number is that of the restart alone.
    uint32_t made = 0;
    sharer_.makeEncoder = [&] {
      ++made;
      FakeEncoder* encoder = new FakeEncoder();
      encoder->initResult = SS_ENC_ERR_START;
      return encoder;
    };
    SinkRecorder::Get().Clear();
    EXPECT_EQ(sharer_.Reset(6), SS_ENC_ERR_START) << c.name;
    EXPECT_EQ(made, c.encoders) << c.name;
    EXPECT_EQ(CSsSetting::GetInstance()->GetResetCodecType(), c.resetCodecType) << c.name;
    const std::vector<SinkCall> failed = SinkRecorder::Get().Of(SS_CB_SHARE_STATE, SHCBK_STATE_START_SHARE);
    // However many encoders were tried, the sink hears of one failed start.
    ASSERT_EQ(failed.size(), 1u) << c.name;
    EXPECT_EQ(failed[0].v2, SS_ENC_ERR_START) << c.name;
    // The next row begins with StartSharing, which needs an encoder that initialises.
    sharer_.makeEncoder = [] { return new FakeEncoder(); };
    sharer_.Stop(0);
    WujSetGlobalInt32Cfg(SS_CFG_ENCODER_SWITCH, 0);
  }
}

TEST_F(SharerTest, RefreshStoresAnEvenSizeAndBoundsTheRate) {
  CapMgr_DestroyMonitor();
  // Both dimensions are odd, so the refresh has to store 1000 x 600.
  CapMgr_GenerateMonitor(1001, 601, 32);
  NegotiateCodecs(1000);  // far below MFS x 30
  ASSERT_EQ(sharer_.RefreshEncodeInfo(), SS_OK);
  SsShareState record = CSsState::FreshRecord();
  ASSERT_EQ(state_.GetState(kUser, record), SS_OK);
  EXPECT_EQ(record.wWidth, 1000);
  EXPECT_EQ(record.wHeight, 600);
  // The record keeps the smaller of the negotiated rate and MFS x 30. Here the entry's 1000 is the
  // smaller one; after the second negotiation the entry is 0xFFFFFFF and MFS x 30 takes its place.
  EXPECT_EQ(record.stEncInfo.dwMMBPS, 1000u) << "the entry's smaller rate stays";
  NegotiateCodecs();
  ASSERT_EQ(sharer_.RefreshEncodeInfo(), SS_OK);
  ASSERT_EQ(state_.GetState(kUser, record), SS_OK);
  EXPECT_EQ(record.stEncInfo.dwMMBPS, record.stEncInfo.dwMFS * 30) << "MFS x 30 bounds a larger entry";
}

// The statistics report runs on the DECODE task while the ENCODE task
// counts pictures in the encoder and the component's thread replaces the
// encoder at every start and stop. A reporter thread stands in for the
// DECODE task's report (at a shorter period) while the share starts and
// stops twice: each report reads the encoder of the moment, never a freed
// one, and its counters while they change (the sanitizers' builds judge
// both; this build checks what the report says).
TEST_F(SharerTest, TheReportReadsTheEncoderWhileItIsReplaced) {
  log_.Clear();
  // The flag and the counter are shared between the reporter thread and the test thread, so both
  // are atomic.
  std::atomic<bool> done{false};
  std::atomic<uint32_t> reports{0};
  std::thread reporter([&] {
    while (!done.load()) {
      sharer_.PrintInfo();
      ++reports;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    AuxStreamInfo info{};
    // No ASSERT may be used while the reporter runs. It would return from the test with the thread
    // still joinable, and the destructor of std::thread would end the process. The results are
    // kept in a flag, and a failure leaves by the break below, which still reaches the join.
    const bool started = sharer_.PrepareAuxShare(&info) == SS_OK && sharer_.StartAuxShare() == SS_OK;
    EXPECT_TRUE(started);
    FakeEncoder* encoder = sharer_.encoder();
    if (!started || encoder == nullptr) break;
    // The count is taken while the share runs, so the three further reports waited for fall into
    // the time in which the encoder counts.
    const uint32_t before = reports.load();
    EXPECT_TRUE(rtc_testing::WaitUntil(
        [&] { return encoder->dwEncodeCount.load() >= 3 && reports.load() >= before + 3; }))
        << "no pictures encoded or no reports made while the share ran";
    // The encoder pointer fetched above must not be used after this call, which gives the encoder
    // up.
    sharer_.Stop(0);
    // A whole report after the stop: it finds no encoder.
    const uint32_t stopped = reports.load();
    // A report is counted when it ends, so the first one counted after the stop may have begun
    // before it. The second one has run completely without an encoder.
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return reports.load() >= stopped + 2; }));
  }
  // The reporter must have ended before the test reads the log for the last time and returns,
  // because it uses the sharer and the two locals above.
  done = true;
  reporter.join();
  uint32_t counted = 0;
  for (const auto& line : log_.Matching("Encode info, Frame S:")) {
    // The number follows the label directly, and strtoul stops at the first character that is no
    // digit. The largest value of all reports is kept, since early reports may show 0.
    const size_t at = line.text.find("Frame S:") + strlen("Frame S:");
    counted = std::max(counted, static_cast<uint32_t>(strtoul(line.text.c_str() + at, nullptr, 10)));
  }
  EXPECT_GE(counted, 1u) << "no report showed the encoder's count";
  EXPECT_GE(log_.Count("PrintInfo [Share] m_pEncoder is NULL"), 2u) << "no report after each stop";
}

TEST_F(SharerTest, StopWithSignalTellsTheViewers) {
  StartSharing();
  ss_testing::SinkRecorder::Get().Clear();
  mc_testing::LogCapture& log = log_;
  log.Clear();
  // The argument decides whether the viewers hear of it. With 1 the stop signal goes out and the
  // sink gets its stop message; with 0 the share ends without the signal.
  EXPECT_EQ(sharer_.Stop(1), SS_OK);
  EXPECT_EQ(log.Count("==> CSsRoleSharer::SendStopSingnal"), 1u);
  EXPECT_EQ(SinkRecorder::Get().Of(SS_CB_STOP_AUX, SS_MSG_STOP_AUX).size(), 1u);
  log.Clear();
  StartSharing();
  EXPECT_EQ(sharer_.Stop(0), SS_OK);
  EXPECT_EQ(log.Count("==> CSsRoleSharer::SendStopSingnal"), 0u);
}

// ---- ENCODE ---------------------------------------------------------------

TEST(SharerRules, Pacing) {
  EXPECT_EQ(SsClampMaxFrameRate(0), 1u);
  // The maximum rate is held between 1 and 30, so the 0 of an unset limit cannot stop the share or
  // reach a division.
  EXPECT_EQ(SsClampMaxFrameRate(60), 30u);
  // The interval is 1000 / rate in whole milliseconds, so 15 pictures a second give 66. A rate of
  // 0 cannot divide and gives a fixed 30.
  EXPECT_EQ(SsEncodeInterval(15), 66u);
  EXPECT_EQ(SsEncodeInterval(0), 30u);
  // A pass sleeps for what is left of its interval, but at least 3 ms. 10 of 66 ms used leave 56;
  // 64 leave 2, which is raised to 3; 70 is over the interval, and the difference must not wrap
  // round to a huge unsigned sleep.
  EXPECT_EQ(SsEncodeSleep(70, 66), 3u);
  EXPECT_EQ(SsEncodeSleep(10, 66), 56u);
  EXPECT_EQ(SsEncodeSleep(64, 66), 3u);
}

// The ENCODE pass driven on the test thread over a virtual clock.
class EncodePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock goes in before anything is made, so every time stored by the ring, the
    // capture and the sharer comes from it.
    clock_use_.use(&clock_);
    SsFrameSlot tmpl{};
    capture_ = new FakeCapture(320, 240);
    encoder_ = new FakeEncoder();
    capture_->Init(0, 0, &tmpl, 0, 0, 0);
    // The ring must be set up before the capture starts, because StartCap is handed the ring that
    // the capture fills.
    ASSERT_EQ(ring_.InitBuffer(nullptr, nullptr, tmpl, true), SS_OK);
    capture_->StartCap(&ring_, 0);
    sharer_.Install(capture_, encoder_);
    sharer_.SetFrameDataForTest(&ring_);
    // No task is started in this fixture, so the state is set by hand. EncodeFrame skips its
    // picture in the paused state, as EveryPathHandsTheSlotBack shows.
    sharer_.SetTaskState(SS_TASK_STATE_RUNNING);
  }
  void TearDown() override {
    sharer_.SetTaskState(SS_TASK_STATE_NULL);
    // The ring is a member of this fixture. The sharer lets go of it here, so that its own
    // clean-up does not touch an object it did not make.
    sharer_.SetFrameDataForTest(nullptr);
  }
  // Passes until `n` more pictures were encoded (bounded).
  void Passes(uint32_t n, uint32_t* interval) {
    // The target counts pictures and not passes, because a pass may end without encoding. The
    // limit of 1000 passes ends the loop when the encoder is never reached, and the caller's
    // checks on the number of pictures then fail.
    const size_t target = encoder_->Calls().size() + n;
    for (int i = 0; i < 1000 && encoder_->Calls().size() < target; ++i) sharer_.EncodePass(interval);
  }

  // A sleep moves this clock forward and returns at once. Pacing can therefore be compared to the
  // exact millisecond, and the test takes no real time for it.
  platform::os::ManualClock clock_{5000000, platform::os::ManualClock::kSleepAdvances};
  MC_Scoped_Clock clock_use_;
  CSsFrameData ring_;
  // Both objects are made in SetUp and handed to the sharer with Install. The fixture keeps the
  // pointers to look at them and never deletes them.
  FakeCapture* capture_;
  FakeEncoder* encoder_;
  TestSharer sharer_;
};

TEST_F(EncodePassTest, PacesAtTheShareRate) {
  std::vector<uint32_t> at;
  // The tick of every encoded picture is written down, so the distance between two entries is the
  // pace of the loop including its sleep.
  encoder_->onEncode = [&] { at.push_back(get_tick_count()); };
  uint32_t interval = SsEncodeInterval(15);
  sharer_.SetNewFrameRate(15);
  Passes(4, &interval);
  ASSERT_GE(at.size(), 4u);
  for (size_t i = at.size() - 3; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 66u) << "pass " << i;
  // A slow encoder: the next pass still sleeps 3 ms.
  encoder_->onEncode = [&] {
    at.push_back(get_tick_count());
    // Moving the clock by 70 ms inside the encoder makes the pass longer than its 66 ms interval,
    // so the shortest sleep of 3 ms applies and the pictures lie 70 + 3 = 73 ms apart.
    clock_.AdvanceMs(70);
  };
  Passes(3, &interval);
  EXPECT_EQ(at[at.size() - 1] - at[at.size() - 2], 73u);
  // A new rate reaches capture and encoder once and re-paces.
  encoder_->onEncode = [&] { at.push_back(get_tick_count()); };
  // Both counters are read before the change, because the rate of 15 set earlier may have been
  // passed on already.
  const uint32_t captureUpdates = capture_->rateUpdates.load();
  const uint32_t encoderUpdates = encoder_->rateSets.load();
  sharer_.SetNewFrameRate(5);
  Passes(4, &interval);
  EXPECT_EQ(interval, 200u);
  // Four pictures follow the change, but the pass that notices the new rate hands it on once and
  // the others find nothing to do. The interval becomes 1000 / 5 = 200 ms.
  EXPECT_EQ(capture_->rateUpdates.load(), captureUpdates + 1);
  EXPECT_EQ(encoder_->rateSets.load(), encoderUpdates + 1);
  EXPECT_EQ(encoder_->lastRate.load(), 5u);
  EXPECT_EQ(at[at.size() - 1] - at[at.size() - 2], 200u);
}

TEST_F(EncodePassTest, FailingCaptureEncodesOnlyADueKeyFrame) {
  ASSERT_EQ(sharer_.Encode(), SS_OK);
  ASSERT_EQ(encoder_->Calls().size(), 1u);
  // The first byte identifies the captured picture, so the key frame below can be shown to carry
  // the same content.
  const uint8_t picture = encoder_->Calls()[0].firstByte;
  capture_->capResult = SS_ERR_NO_SCREEN_DATA;
  // A failed capture with no key frame due counts as an unchanged screen. The code of the capture
  // itself is not passed on in this case.
  EXPECT_EQ(sharer_.Encode(), SS_ERR_N0_CHANGE);
  EXPECT_EQ(encoder_->Calls().size(), 1u) << "nothing encoded";
  EXPECT_TRUE(ring_.IsSlotLockFree());
  sharer_.SetKeyFrameReq(0);
  // A request is due once more than its delay has passed. Even a delay of 0 therefore needs the
  // clock to move before the next pass sees it.
  clock_.AdvanceMs(10);
  // The pass answers the capture's failure although it did encode: the ring still holds the last
  // good picture, and that one serves as the key frame.
  EXPECT_EQ(sharer_.Encode(), SS_ERR_NO_SCREEN_DATA);
  ASSERT_EQ(encoder_->Calls().size(), 2u);
  EXPECT_EQ(encoder_->Calls()[1].frameType, SS_FRAME_TYPE_KEY);
  EXPECT_EQ(encoder_->Calls()[1].firstByte, picture) << "the ring's last picture again";
  EXPECT_EQ(sharer_.GetKeyFrameCalls(), 1u);
  EXPECT_TRUE(ring_.IsSlotLockFree());
}

// A due key frame that reaches no encoder stays due: the next pass asks
// for it again (the screen may stand still, so no later picture would).
TEST_F(EncodePassTest, AKeyFrameThatReachesNoEncoderIsAskedForAgain) {
  // This counts every key frame handed to the encoder, the refused ones included. The count
  // therefore rises with each attempt and not with each success.
  const auto keyFrameCalls = [&] {
    size_t n = 0;
    for (const ss_testing::EncodedCall& call : encoder_->Calls()) n += call.frameType == SS_FRAME_TYPE_KEY ? 1 : 0;
    return n;
  };
  const auto requestKeyFrame = [&] {
    sharer_.SetKeyFrameReq(0);
    clock_.AdvanceMs(10);
  };
  // No picture captured yet: the pass ends before the encoder.
  capture_->capResult = SS_ERR_NO_SCREEN_DATA;
  requestKeyFrame();
  sharer_.Encode();
  EXPECT_EQ(keyFrameCalls(), 0u);
  capture_->capResult = SS_OK;
  // Time has to move on again before the repeated request is due, as for a new one.
  clock_.AdvanceMs(1);
  sharer_.Encode();
  EXPECT_EQ(keyFrameCalls(), 1u) << "the first picture is the key frame asked for before it";

  // The encoder refuses the key picture on a still screen.
  capture_->capResult = SS_ERR_NO_SCREEN_DATA;
  // The capture still fails, so the picture offered to the encoder is the one left in the ring,
  // and it is the encoder that turns it down.
  encoder_->encodeResult = 8;
  requestKeyFrame();
  sharer_.Encode();
  EXPECT_EQ(keyFrameCalls(), 2u);
  encoder_->encodeResult = 0;
  clock_.AdvanceMs(1);
  sharer_.Encode();
  EXPECT_EQ(keyFrameCalls(), 3u) << "asked again after the refusal";
  clock_.AdvanceMs(1);
  // With the request cleared the pass is back to an unchanged screen. A request that stayed set
  // would encode a key frame on every pass.
  EXPECT_EQ(sharer_.Encode(), SS_ERR_N0_CHANGE) << "and only once it was taken";
  EXPECT_EQ(keyFrameCalls(), 3u);

  // A dropped black picture left the ring empty when the key frame fell due.
  capture_->capResult = SS_OK;
  capture_->black = true;
  // A single black picture is the first of its run and is dropped. The picture in the ring before
  // it is gone too, so the ring has nothing to offer to the key frame requested next.
  sharer_.Encode();
  capture_->capResult = SS_ERR_NO_SCREEN_DATA;
  requestKeyFrame();
  sharer_.Encode();
  EXPECT_EQ(keyFrameCalls(), 3u) << "no picture in the ring";
  capture_->capResult = SS_OK;
  capture_->black = false;
  clock_.AdvanceMs(1);
  // The screen shows a picture again, and the request left over from the pass before turns it into
  // a key frame.
  sharer_.Encode();
  EXPECT_EQ(keyFrameCalls(), 4u) << "the next picture is the key frame";
  EXPECT_EQ(encoder_->Calls().back().frameType, SS_FRAME_TYPE_KEY);
  EXPECT_TRUE(ring_.IsSlotLockFree());
}

TEST_F(EncodePassTest, BlackRunsCostOnePictureInTen) {
  mc_testing::LogCapture log;
  SinkRecorder::Get().Clear();
  capture_->black = true;
  // Pictures 1 to 9 of a run are dropped, the 10th is encoded, and 11 to 19 are dropped again.
  // Stopping at 19 keeps the run just short of its 20th picture, which would be encoded too.
  for (int i = 1; i <= 19; ++i) {
    sharer_.Encode();
    EXPECT_TRUE(ring_.IsSlotLockFree()) << "picture " << i;
  }
  ASSERT_EQ(encoder_->Calls().size(), 1u) << "only the 10th of 19 black pictures";
  EXPECT_EQ(sharer_.GetBlackRun(), 19u);
  capture_->black = false;
  // The first picture with content is encoded at once, sets the run back to 0 and logs how long it
  // was.
  sharer_.Encode();
  EXPECT_EQ(encoder_->Calls().size(), 2u);
  EXPECT_EQ(sharer_.GetBlackRun(), 0u);
  EXPECT_EQ(log.Count("Black Detected! continueBlackDetectCount:19"), 1u);
  // Presentation content: black pictures are pictures.
  sharer_.SetMotionType(MOTION_TYPE_PPT);
  capture_->black = true;
  // Two pictures were encoded so far. All three black ones are added here, because a dark slide is
  // content in a presentation and must not be held back.
  for (int i = 0; i < 3; ++i) sharer_.Encode();
  EXPECT_EQ(encoder_->Calls().size(), 5u);
}

TEST_F(EncodePassTest, EveryPathHandsTheSlotBack) {
  encoder_->encodeResult = 8;  // the encoder fails
  sharer_.Encode();
  EXPECT_TRUE(ring_.IsSlotLockFree()) << "after an encoder failure";
  sharer_.SetTaskState(SS_TASK_STATE_PAUSED);
  // EncodeFrame is called on its own below, without the capture step that Encode performs, so a
  // picture has to be put into the ring by hand first.
  capture_->CapFrame();
  EXPECT_EQ(sharer_.EncodeFrame(SS_FRAME_TYPE_P, 1) != nullptr, true);
  // Every way out of a pass must give the slot back, also the one that encodes nothing. A slot
  // that stays locked would block the next user of the ring.
  EXPECT_TRUE(ring_.IsSlotLockFree()) << "after a paused skip";
  capture_->black = true;
  sharer_.SetTaskState(SS_TASK_STATE_RUNNING);
  sharer_.Encode();
  EXPECT_TRUE(ring_.IsSlotLockFree()) << "after a dropped black picture";
}

// ---- engine messages --------------------------------------------------------

TEST_F(SharerTest, EngineMessages) {
  mc_testing::LogCapture& log = log_;
  log.Clear();
  // The callback gets its sharer as a number. With 0 there is no sharer to act on, so the message
  // is logged and answered with 0.
  EXPECT_EQ(CSsRoleSharer::EncodeMsgCallBack(0, SS_ENC_MSG_CHANGE_TO_SOFTENCODER, nullptr), 0);
  EXPECT_EQ(log.Count("=== EncodeMsgCallBack, eMsg:9"), 1u);
  StartSharing();
  FakeEncoder* encoder = sharer_.encoder();
  encoder->SendMessage(SS_ENC_MSG_CHANGE_TO_SOFTENCODER, nullptr);
  EXPECT_EQ(encoder->softSwitches, 0u) << "switch off: nothing changes";
  WujSetGlobalInt32Cfg(SS_CFG_ENCODER_SWITCH, 1);
  encoder->SendMessage(SS_ENC_MSG_CHANGE_TO_SOFTENCODER, nullptr);
  EXPECT_EQ(encoder->softSwitches, 1u);
  EXPECT_EQ(encoder->softError, 1u) << "no data: error code 1";
  // The message data is a pointer to a value whose type depends on the message: here a 32-bit
  // number, which the sharer copies out during the call.
  uint32_t tmmbr = 900;
  encoder->SendMessage(SS_ENC_MSG_TMMBR, &tmmbr);
  EXPECT_EQ(sharer_.GetSenderTmmbr(), 900u);
  uint32_t type = 1;
  encoder->SendMessage(SS_ENC_MSG_FORCE_KEY_FRAME, &type);
  EXPECT_EQ(sharer_.GetForcedKeyFrameCount(false), 1u);
  // The ENCODE loop takes its first rate over on its own thread. Waiting for that keeps the loop
  // from changing the rate between the reading below and the comparison.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return sharer_.GetOldFrameRate() != 0; })) << "the loop took its rate";
  const uint32_t rate = sharer_.GetNewFrameRate();
  // 0 and 31 lie outside the range of 1 to 30 and are ignored; they are not drawn to the nearest
  // limit.
  sharer_.UpdateMobileMaxFrameRate(0);
  sharer_.UpdateMobileMaxFrameRate(31);
  EXPECT_EQ(sharer_.GetNewFrameRate(), rate);
  // The new rate must differ from the present one, or the check could not tell an accepted value
  // from an ignored one. 8 stands in when the share already runs at 7.
  sharer_.UpdateMobileMaxFrameRate(rate == 7 ? 8 : 7);
  EXPECT_EQ(sharer_.GetNewFrameRate(), rate == 7 ? 8u : 7u);
}

TEST_F(SharerTest, SoftEncoderSwitchSetsTheRateOneBelow) {
  WujSetGlobalInt32Cfg(SS_CFG_ENCODER_SWITCH, 1);
  struct Case {
    uint32_t width, height;
    int32_t cpuLevel;
    // The old rate is set one below the new one on purpose. The ENCODE pass hands a rate on when
    // the two differ, so the switched encoder and the capture are sure to be given it.
    uint32_t oldRate, newRate;
  } cases[] = {{2880, 1080, 10, 1, 2}, {2304, 1080, 0, 24, 25}};
  for (const Case& c : cases) {
    CapMgr_DestroyMonitor();
    CapMgr_GenerateMonitor(c.width, c.height, 32);
    WujSetGlobalInt32Cfg(kCfgCpuLevel, c.cpuLevel);
    sharer_.makeCapture = [] {
      FakeCapture* capture = new FakeCapture(640, 360);
      capture->curRate = 30;
      return capture;
    };
    // Prepared, not started: no ENCODE loop takes the new rate over.
    AuxStreamInfo info{};
    ASSERT_EQ(sharer_.PrepareAuxShare(&info), SS_OK);
    sharer_.ChangeToSoftEncoder(5);
    EXPECT_EQ(sharer_.GetOldFrameRate(), c.oldRate) << c.width;
    EXPECT_EQ(sharer_.GetNewFrameRate(), c.newRate) << c.width;
    EXPECT_EQ(sharer_.encoder()->softRateChanged, 1u);
    EXPECT_EQ(sharer_.encoder()->softError, 5u);
    sharer_.Stop(0);
  }
}

TEST_F(SharerTest, ForcedKeyFramesComeAfterTheirDelay) {
  platform::os::ManualClock clock(10000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  struct Case {
    // The delay runs until it is exceeded. For type 1 the frame at exactly 1000 ms is still a
    // delta frame and the one at 1001 ms is the key frame; for type 2 the limit is 3000 ms.
    uint32_t type, delay;
  } cases[] = {{1, 1000}, {2, 3000}};
  for (const Case& c : cases) {
    // A key frame is requested and taken before each case. Both cases then begin right after a key
    // frame, with no request left over from the one before.
    sharer_.SetKeyFrameReq(0);
    clock.AdvanceMs(1);
    ASSERT_EQ(sharer_.GetNextFrameType(), SS_FRAME_TYPE_KEY);
    sharer_.RTSPForceKeyFrame(c.type);
    clock.AdvanceMs(c.delay);
    EXPECT_EQ(sharer_.GetNextFrameType(), SS_FRAME_TYPE_P) << "type " << c.type;
    clock.AdvanceMs(1);
    EXPECT_EQ(sharer_.GetNextFrameType(), SS_FRAME_TYPE_KEY) << "type " << c.type;
  }
  // The two counters are kept apart by type: false reads the requests of type 1 and true those of
  // type 2. One of each was made.
  EXPECT_EQ(sharer_.GetForcedKeyFrameCount(false), 1u);
  EXPECT_EQ(sharer_.GetForcedKeyFrameCount(true), 1u);
}

// ---- statistics -----------------------------------------------------------

TEST(MediaDotData, FiveSampleWindows) {
  // The window is shared by all objects of the class, so samples left by another test have to be
  // cleared before counting to five.
  MediaDotData::ResetEncoderWindow();
  MediaDotData dot(nullptr);
  SsEncExtendInfo ext{};
  std::unique_ptr<SsEncChrInfo> chr(new SsEncChrInfo());
  // One call feeds one sample: the float, and a counter in the 8-byte word at index 18 of the
  // block. The block is plain bytes, so the counter is copied in with memcpy and not written
  // through a cast pointer.
  auto sample = [&](float value, uint64_t counter) {
    ext.firstFloat = value;
    memcpy(chr->leadingBlock + 18 * 8, &counter, sizeof(counter));
    dot.ProcessEncoderDotdataStatisticsInfo(&ext, chr.get());
  };
  // Results appear when a window is full. The five samples here give a mean of 1.0 and leave 1000
  // as the counter value from which the next window measures its increase.
  for (int i = 0; i < 5; ++i) sample(1.0f, 200u * (i + 1));  // a window ending at 1000
  for (int i = 0; i < 4; ++i) sample(12.0f, 2000u + i);
  EXPECT_FLOAT_EQ(dot.EncoderWindow().floatMean, 1.0f) << "four samples change nothing";
  strcpy(chr->texts[0], "codec");
  // The fifth sample closes the window: (4 x 12 + 24) / 5 = 14.4, the largest value is 24, and the
  // counter rose by (6000 - 1000) / 5 = 1000 per sample.
  sample(24.0f, 6000);
  EXPECT_FLOAT_EQ(dot.EncoderWindow().floatMean, 14.4f);
  EXPECT_FLOAT_EQ(dot.EncoderFloatMax(), 24.0f);
  EXPECT_EQ(dot.EncoderWindow().counterMeanIncrease, 1000u);
  chr->texts[0][0] = '\0';
  sample(1.0f, 6000);
  EXPECT_STREQ(dot.EncoderChr().texts[0], "codec") << "an empty text keeps the stored one";
  // A missing float record must be taken without a crash; there is no result to compare.
  dot.ProcessEncoderDotdataStatisticsInfo(nullptr, chr.get());
}

// ---- load and remote control ------------------------------------------------

TEST(SharerRules, CpuVerdict) {
  // Verdict 1 raises the rate but not beyond the maximum: 10 becomes 13, and 25 stops at 30.
  // Verdict 2 halves it in whole numbers: 3 becomes 1 and 4 becomes 2. Any other verdict in the
  // list leaves it alone.
  struct Case {
    uint32_t verdict, oldRate, maxRate, rate;
  } cases[] = {{1, 10, 30, 13}, {1, 25, 30, 30}, {2, 3, 30, 1}, {2, 4, 30, 2}, {0, 9, 30, 9}, {7, 9, 30, 9}};
  for (const Case& c : cases) {
    EXPECT_EQ(SsCpuVerdictRate(c.verdict, c.oldRate, c.maxRate), c.rate)
        << "verdict " << c.verdict << ", old " << c.oldRate;
  }
}

TEST_F(SharerTest, CpuVerdictNeedsAShare) {
  EXPECT_EQ(sharer_.SetCpuDetectResult(1), 0u) << "no share";
  StartSharing();
  // The ENCODE task takes the capture's rate (15) and maximum (15) over.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return sharer_.GetOldFrameRate() == 15; }));
  // The answer is the new rate, or 0 when the call changed nothing. An unchanged verdict and a
  // raise at the maximum look the same to the caller.
  EXPECT_EQ(sharer_.SetCpuDetectResult(0), 0u) << "unchanged";
  EXPECT_EQ(sharer_.SetCpuDetectResult(1), 0u) << "already at the maximum";
  // Half of 15 in whole numbers is 7.
  EXPECT_EQ(sharer_.SetCpuDetectResult(2), 7u);
  EXPECT_EQ(sharer_.GetNewFrameRate(), 7u);
}

// A mouse PDU carrying `count` events at (x, y), built as a peer sends it
// (the signal itself never writes more than six).
std::vector<uint8_t> MousePdu(uint32_t count, uint16_t x, uint16_t y) {
  std::vector<SsMouseEventEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The position is packed into one 32-bit word with y in the upper and x in the lower 16 bits:
    // (100, 50) becomes 0x00320064. The event number and one further byte count up, so the events
    // differ from each other.
    entries[i] = {0x201u + i, (static_cast<uint32_t>(y) << 16) | x, 0x77u, static_cast<uint8_t>(i), 0, 0};
  }
  CSsCoreMouseEventPDUSignal signal;
  signal.Create(count < 6 ? count : 6, entries.data(), false);
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  EXPECT_EQ(CSsSessionSignal::HandleSerialize(&signal, &stream), SS_OK);
  // The bytes are copied out of the stream, which is a local and gone when the PDU is used.
  std::vector<uint8_t> pdu(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
  if (count > 6) {
    // Events beyond the sixth are appended as raw entries in the layout of the first six, and the
    // size field grows by the same number of bytes. Otherwise the PDU would state a size that
    // leaves them out.
    const uint32_t extra = (count - 6) * sizeof(SsMouseEventEntry);
    const uint8_t* more = reinterpret_cast<const uint8_t*>(&entries[6]);
    pdu.insert(pdu.end(), more, more + extra);
    // The size field follows the prefix, the owner id, type and flag.
    const size_t at = SS_REMOTE_PREFIX_SIZE + 6;
    uint32_t size = 0;
    memcpy(&size, &pdu[at], 4);
    size += extra;
    memcpy(&pdu[at], &size, 4);
  }
  return pdu;
}

TEST_F(SharerTest, RemoteMouseEventsAreScaledAndPlaced) {
  // A 1280 x 540 monitor captured at 640 x 360: factors 2.0 and 1.5.
  FakeCapture* capture = new FakeCapture(640, 360);
  // The monitor's size is set before Init is called, and the scale factors come from the two
  // sizes: 1280 / 640 and 540 / 360.
  capture->monitorWidth = 1280;
  capture->monitorHeight = 540;
  SsFrameSlot tmpl{};
  capture->Init(0, 0, &tmpl, 0, 0, 0);
  sharer_.Install(capture, nullptr);
  // The shared display begins 1920 pixels to the right. The expected position is 100 x 2.0 + 1920
  // = 2120 and 50 x 1.5 + 0 = 75.
  sharer_.SetDisplayOrigin(1920, 0);
  RecordingSimulator simulator;
  EchoPlayer cursor(&sharer_);
  EchoPlayer keys(&sharer_);
  sharer_.AttachRemoteControl(&simulator, &cursor, &keys);
  const std::vector<uint8_t> pdu = MousePdu(8, 100, 50);
  ASSERT_EQ(sharer_.OnReceiveMouseInputPDU(pdu.data(), static_cast<uint32_t>(pdu.size())), SS_OK);
  // The PDU is well formed and announces eight events. The receiver still plays no more than six,
  // the most a sender writes.
  ASSERT_EQ(simulator.mouse.size(), 6u) << "six of eight events";
  for (const auto& m : simulator.mouse) {
    EXPECT_EQ(m.x, 2120);
    EXPECT_EQ(m.y, 75);
  }
  EXPECT_DOUBLE_EQ(sharer_.GetFactorX(), 2.0);
  EXPECT_DOUBLE_EQ(sharer_.GetFactorY(), 1.5);
  // The simulator and the players are locals, so the sharer must forget them before they go out of
  // scope; TearDown still calls it.
  sharer_.AttachRemoteControl(nullptr, nullptr, nullptr);
}

TEST_F(SharerTest, RemoteInputWithoutSimulatorIsCountedOnly) {
  platform::os::ManualClock clock(60000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  const std::vector<uint8_t> pdu = MousePdu(2, 1, 2);
  EXPECT_EQ(sharer_.OnReceiveMouseInputPDU(pdu.data(), static_cast<uint32_t>(pdu.size())), SS_ERR_NULL_ARG);
  // Without a simulator the content is not needed for the answer, so a mouse PDU serves for the
  // key input as well. The call with no data at all is counted too, which makes two.
  EXPECT_EQ(sharer_.OnReceiveKeyInputPDU(pdu.data(), static_cast<uint32_t>(pdu.size())), SS_ERR_NULL_ARG);
  EXPECT_EQ(sharer_.OnReceiveKeyInputPDU(nullptr, 0), SS_ERR_NULL_ARG);
  EXPECT_EQ(sharer_.GetMouseRecvCount(), 1u);
  EXPECT_EQ(sharer_.GetKeyRecvCount(), 2u);
  // Three inputs arrive without any time passing between them, and mouse and key input share one
  // record interval.
  EXPECT_EQ(SinkRecorder::Get().Of(SS_CB_EVENT_TRACK, SS_ET_ID_BASE + SS_ET_CONTROL_DATA).size(), 1u)
      << "tracked at most once per 5 s";
}

// With a simulator but nothing to play the events, the input is lost: the
// caller hears a failure, not success.
TEST_F(SharerTest, RemoteInputWithoutItsPlayerIsReportedLost) {
  RecordingSimulator simulator;
  EchoPlayer player(&sharer_);
  const std::vector<uint8_t> pdu = MousePdu(2, 1, 2);
  // Each part leaves out the player that its input needs and supplies the other one, so a failure
  // cannot come from missing both.
  sharer_.AttachRemoteControl(&simulator, nullptr, &player);
  EXPECT_EQ(sharer_.OnReceiveMouseInputPDU(pdu.data(), static_cast<uint32_t>(pdu.size())), SS_ERR_NULL_ARG)
      << "no cursor player";
  sharer_.AttachRemoteControl(&simulator, &player, nullptr);
  CSsCoreKeyEventPDUSignal key;
  const SsKeyEventEntry entry = {0x41, 1, 1, 0};
  key.Create(1, &entry, false);
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  ASSERT_EQ(CSsSessionSignal::HandleSerialize(&key, &stream), SS_OK);
  EXPECT_EQ(sharer_.OnReceiveKeyInputPDU(stream.GetBuffer(), stream.GetLength()), SS_ERR_NULL_ARG)
      << "no key player";
  // A reported loss has to be a real one: no event may have reached the simulator before the call
  // failed.
  EXPECT_TRUE(simulator.mouse.empty());
  EXPECT_TRUE(simulator.keys.empty());
  sharer_.AttachRemoteControl(nullptr, nullptr, nullptr);
}

// A peer's pointer position times a capture's scale factor beyond the
// 32-bit range lands on the range's end.
TEST_F(SharerTest, PointerScaledPastThe32BitRangeIsClamped) {
  struct Case {
    const char* name;
    // The capture is one pixel wide, so the monitor's width is the factor itself. 100 x 2 = 200
    // fits; 65535 x 65535 = 4294836225 and 1 x 4294967295 are both above 2147483647 and end there;
    // 0 stays 0 whatever the factor.
    uint32_t monitor_width;  // over a capture 1 pixel wide: the factor
    uint16_t x;
    int32_t want_x;
  } cases[] = {
      {"factor 2", 2, 100, 200},
      {"factor 65535 at the right edge", 65535, 65535, INT32_MAX},
      {"factor 2^32 - 1 one pixel in", 0xFFFFFFFFu, 1, INT32_MAX},
      {"factor 65535 at the left edge", 65535, 0, 0},
  };
  FakeCapture* capture = new FakeCapture(1, 1);
  sharer_.Install(capture, nullptr);
  sharer_.SetDisplayOrigin(0, 0);
  RecordingSimulator simulator;
  EchoPlayer cursor(&sharer_);
  sharer_.AttachRemoteControl(&simulator, &cursor, nullptr);
  for (const Case& c : cases) {
    capture->monitorWidth = c.monitor_width;
    SsFrameSlot tmpl{};
    // Init runs again for every row, so that the factor follows the monitor width just set.
    capture->Init(0, 0, &tmpl, 0, 0, 0);
    // The recorder adds up its events, so it is emptied before each row to make entry 0 the one of
    // this row.
    simulator.mouse.clear();
    const std::vector<uint8_t> pdu = MousePdu(1, c.x, 0);
    ASSERT_EQ(sharer_.OnReceiveMouseInputPDU(pdu.data(), static_cast<uint32_t>(pdu.size())), SS_OK) << c.name;
    ASSERT_EQ(simulator.mouse.size(), 1u) << c.name;
    EXPECT_EQ(simulator.mouse[0].x, c.want_x) << c.name;
  }
  sharer_.AttachRemoteControl(nullptr, nullptr, nullptr);
}

std::string Text(const SinkCall& call) { return std::string(call.data.begin(), call.data.end()); }

// The "control data" record of taken input: the first one of the role is
// made at once, also in a process younger than the record interval, then
// at most one per interval.
TEST_F(SharerTest, TakenInputIsTrackedFromTheFirstOneOn) {
  // The clock starts at tick 1000, which is less than the record interval. A sharer that took 0 as
  // the time of its last record would wrongly hold the first one back.
  platform::os::ManualClock clock(1000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  const std::vector<uint8_t> pdu = MousePdu(1, 1, 2);
  auto records = [] { return SinkRecorder::Get().Of(SS_CB_EVENT_TRACK, SS_ET_ID_BASE + SS_ET_CONTROL_DATA); };
  auto input = [&] { sharer_.OnReceiveMouseInputPDU(pdu.data(), static_cast<uint32_t>(pdu.size())); };
  input();
  ASSERT_EQ(records().size(), 1u) << "the first input at tick 1000";
  const std::string first = Text(records()[0]);
  EXPECT_NE(first.find("\"Recv\",\"1\",\"0\",\"0\",\"1\"]"), std::string::npos) << first;
  // Exactly one interval is still within it, so the second input makes no record; one millisecond
  // more does.
  clock.AdvanceMs(SS_CTRL_TRACK_INTERVAL_MS);
  input();
  EXPECT_EQ(records().size(), 1u) << "within the interval";
  clock.AdvanceMs(1);
  input();
  ASSERT_EQ(records().size(), 2u) << "after the interval";
  const std::string third = Text(records()[1]);
  // The last field is the number of inputs received so far. It reads 3 in the second record, so
  // the input that made no record was still counted.
  EXPECT_NE(third.find("\"Recv\",\"1\",\"0\",\"0\",\"3\"]"), std::string::npos) << "the running count: " << third;
}

// "control input" records: a refusal burst, then one a refill period with
// the running totals; a record for a change of control is never held back.
TEST_F(SharerTest, RefusalRecordsAreBoundedAndCarryTheTotals) {
  platform::os::ManualClock clock(1000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  auto records = [] { return SinkRecorder::Get().Of(SS_CB_EVENT_TRACK, SS_ET_ID_BASE + SS_ET_CONTROL_INPUT); };
  uint32_t refused = 0;
  // The first argument is the running total of refusals, the second the reason. 100 refusals at
  // one moment use up the whole burst, and the last record let through carries the total of 16.
  for (int i = 0; i < 100; ++i) sharer_.TrackControlInput(++refused, 42);
  ASSERT_EQ(records().size(), SS_CTRL_REFUSAL_REPORT_BURST);
  EXPECT_NE(Text(records().back()).find("\"Recv\",\"16\",\"0\",\"0\",\"42\"]"), std::string::npos)
      << Text(records().back());
  clock.AdvanceMs(SS_CTRL_REFUSAL_REPORT_REFILL_MS - 1);
  // This refusal, number 101, comes one millisecond too early and leaves no record.
  sharer_.TrackControlInput(++refused, 42);
  EXPECT_EQ(records().size(), SS_CTRL_REFUSAL_REPORT_BURST) << "the bucket is empty until a refill";
  clock.AdvanceMs(1);
  sharer_.TrackControlInput(++refused, 42);
  // Refusal 102 takes the one refilled place, so 103 goes unreported. The running total in a later
  // record makes up for it.
  sharer_.TrackControlInput(++refused, 42);
  ASSERT_EQ(records().size(), SS_CTRL_REFUSAL_REPORT_BURST + 1) << "one refill, one record";
  EXPECT_NE(Text(records().back()).find("\"102\""), std::string::npos) << "what went unreported is counted";
  // A reason of 0 stands for a change of control. It is sent although the bucket is empty, and it
  // carries the total of 103 with the refusals that were held back.
  sharer_.TrackControlInput(refused, 0);
  ASSERT_EQ(records().size(), SS_CTRL_REFUSAL_REPORT_BURST + 2);
  EXPECT_NE(Text(records().back()).find("\"Recv\",\"103\",\"0\",\"0\",\"0\"]"), std::string::npos)
      << "a change of control reports at once";
  // A long quiet spell refills the burst and no more.
  SinkRecorder::Get().Clear();
  // A thousand refill periods pass, but the bucket holds no more than one burst, so another 100
  // refusals yield the same number of records as at the start.
  clock.AdvanceMs(1000 * SS_CTRL_REFUSAL_REPORT_REFILL_MS);
  for (int i = 0; i < 100; ++i) sharer_.TrackControlInput(++refused, 42);
  EXPECT_EQ(records().size(), SS_CTRL_REFUSAL_REPORT_BURST);
}

TEST_F(SharerTest, DynamicEncoderSwitch) {
  StartSharing();
  FakeEncoder* encoder = sharer_.encoder();
  sharer_.DynamicSwitchEncoder(0);
  // The sharer remembers a switch the encoder accepted, so asking for the same one again does not
  // reach the encoder.
  sharer_.DynamicSwitchEncoder(0);
  EXPECT_EQ(encoder->hardSwitches, 1u) << "an accepted switch is not repeated";
  encoder->hardResult = 6;
  sharer_.DynamicSwitchEncoder(1);
  sharer_.DynamicSwitchEncoder(1);
  EXPECT_EQ(encoder->hardSwitches, 3u) << "a refused switch is tried again";
  // A refused switch is not remembered: the applied value is still the 0 accepted before, and that
  // is why both attempts at 1 reached the encoder.
  EXPECT_EQ(sharer_.GetHardEncoderApplied(), 0u);
}

TEST_F(SharerTest, DisplayChanges) {
  StartSharing();
  FakeCapture* capture = sharer_.capture();
  // Of the display events tried in this test, 1 restarts the share. These three must leave the
  // running capture as it is.
  for (uint32_t id : {0u, 2u, 4u}) EXPECT_EQ(sharer_.HandleDisplayEvent(id, 0, 0), SS_OK);
  EXPECT_EQ(sharer_.capture(), capture) << "other events change nothing";
  sharer_.SetSharingDisplayIndex(0);
  EXPECT_EQ(sharer_.capture(), capture) << "the same display without force";
  EXPECT_EQ(sharer_.HandleDisplayEvent(1, 0, 0), SS_OK);
  EXPECT_NE(sharer_.GetCapture(), nullptr);
  EXPECT_EQ(sharer_.GetMajorState(), SS_MAJOR_STATE_RUNNING) << "restarted";
  sharer_.Stop(0);
  // With no share running there is nothing to restart, so the index is just stored.
  sharer_.SetSharingDisplayIndex(3);
  EXPECT_EQ(sharer_.GetMonitorIndex(), 3u) << "kept for the next share";
}

// RAND_priv_bytes answers 1 for success, so 0 reports a failure. The buffer is left as it was, and
// a caller that ignored the result would use bytes nobody wrote.
int FailingPrivRand(unsigned char*, int) { return 0; }

TEST_F(SharerTest, StreamIdNeverCarriesUnsetBits) {
  // OpenSSL failing: the platform source fills the low half.
  SsSharerSetPrivRand(&FailingPrivRand);
  ASSERT_EQ(sharer_.PrepareShare(1), SS_OK);
  const uint64_t first = sharer_.GetShareStreamId();
  ASSERT_EQ(sharer_.InitEncoder(1), SS_OK);
  EXPECT_NE(sharer_.GetShareStreamId() & 0xFFFFFFFFu, first & 0xFFFFFFFFu) << "still random";
  // Each encoder initialisation draws anew and falls back anew, so the preparation and the
  // InitEncoder call both leave a line.
  EXPECT_GE(log_.Count("RAND_priv_bytes failed, platform source used"), 2u);
  // Both failing: a defined 0, logged.
  platform::SecureRandomSetFailing(true);
  ASSERT_EQ(sharer_.InitEncoder(1), SS_OK);
  // Both sources are process-wide switches and are put back before the results are checked, so the
  // id drawn above is the last one made without randomness.
  platform::SecureRandomSetFailing(false);
  SsSharerSetPrivRand(nullptr);
  EXPECT_EQ(sharer_.GetShareStreamId() & 0xFFFFFFFFu, 0u);
  // The high half does not depend on a random source and stays right when both fail.
  EXPECT_EQ(sharer_.GetShareStreamId() >> 32, (0x1234ull << 16) | 0x5678ull);
  EXPECT_EQ(log_.Count("no random source, stream id low half 0"), 1u);
}


// ---- annotation, view, pictures and inputs ----------------------------------

// A render that counts what it was asked to do.
class CountingRender : public CSsRender {
 public:
  explicit CountingRender(uint32_t internal = 1) : internal_(internal) {}
  uint32_t Init(SsComponentCallback owner, uint32_t clientInfo, CSsEventTrack*, uint64_t) override {
    // The base class's Init is replaced and not called, so the owner and the client info are
    // stored here as the base members expect them.
    m_owner = owner;
    m_clientInfo = clientInfo;
    ++inits;
    return 0;
  }
  // The comma expression counts the call and then answers 0.
  uint32_t Uninit(uint32_t) override { return ++uninits, 0; }
  uint32_t RendeFrame(SsFrameSlot*, uint32_t, CSsCursorBitmap*, uint32_t, void*) override { return ++draws, 0; }
  uint32_t AttachWnd(void* view, uint32_t) override {
    attached = view;
    return 0;
  }
  uint32_t IsInternalRender() override { return internal_; }

  // The RENDER task draws on its own thread while the test reads the number, so this counter is
  // atomic.
  std::atomic<uint32_t> draws{0};
  uint32_t inits = 0;
  uint32_t uninits = 0;
  void* attached = nullptr;

 private:
  uint32_t internal_;
};

// A cursor sender that records the positions it was handed.
class RecordingCursor : public CSsCursorSender {
 public:
  void SetDisplayOrigin(int32_t, int32_t) override {}
  // Start succeeds here, unlike in FailingCursor, so resuming the share after an annotation
  // answers SS_OK.
  uint32_t Start(uint32_t) override { return 0; }
  uint32_t OnPicture() override { return 0; }
  void SetScaleFactor(double, double) override {}
  uint32_t SendPosition(uint32_t shape, int16_t x, int16_t y) override {
    sent.push_back({shape, x, y});
    return 0;
  }
  void SetCursorPauseSendFlag(bool flag) override { paused = flag; }
  struct Sent {
    uint32_t shape;
    int16_t x, y;
  };
  std::vector<Sent> sent;
  bool paused = false;
};

// An I420 picture of width x height in a ring of the sharer layout.
struct I420Ring {
  // The ring is laid out for I420 with 12 bits a pixel, so 100 x 50 needs 100 x 50 x 3 / 2 = 7500
  // bytes. The line size is that of the luma plane.
  I420Ring(uint32_t width, uint32_t height) {
    SsFrameSlot tmpl{};
    tmpl.dwSize = width * height * 3 / 2;
    tmpl.dwBitCount = 12;
    tmpl.dwWidth = width;
    tmpl.dwHeight = height;
    tmpl.dwLineSize = width;
    tmpl.dwFormat = SS_FRAME_FORMAT_I420;
    EXPECT_EQ(ring.InitBuffer(nullptr, nullptr, tmpl, true), SS_OK);
    SsFrameSlot* slot = ring.GetFrameToInsert();
    memset(slot->pBuffer, 200, width * height);
    // The two chroma planes follow the luma plane and have a quarter of its size each, hence half
    // of it together. A value of 128 in both is a grey without colour.
    memset(slot->pBuffer + width * height, 128, width * height / 2);
    slot->dwWidth = width;
    slot->dwHeight = height;
    slot->dwLineSize = width;
    slot->dwFormat = SS_FRAME_FORMAT_I420;
    // The picture counts as present from this call on, so its bytes, size and format have to be
    // complete before it.
    ring.SetFrameInserted(slot);
  }
  CSsFrameData ring;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  // A file that cannot be opened and an empty one give the same empty result. The tests use that
  // to check that nothing was written.
  if (f == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The value is put together byte by byte, so it does not depend on the machine's byte order. The
  // top byte is made unsigned before the shift, since shifting it into the sign bit of an int
  // would overflow. The bytes CE FF FF FF give -50.
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

class SharerAnnoTest : public SharerTest {
 protected:
  void SetUp() override {
    SharerTest::SetUp();
    // The fixture notes the newest render, and the sharer keeps and releases it. The pointer is
    // therefore good to use while that render is in place, not after a later one took over.
    sharer_.makeRender = [this] { return render_ = new CountingRender(); };
  }
  // A running share whose ENCODE task encoded at least one picture.
  void StartEncoding() {
    StartSharing();
    FakeEncoder* encoder = sharer_.encoder();
    // One encoded picture means that the ring has been filled, so an annotation started next finds
    // a background.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return encoder->framesFed.load() > 0; }));
  }
  // True once the ENCODE task encodes again (it is not blocked).
  bool EncodesAgain() {
    // A picture already under way when the number is read may still be counted although the task
    // then blocks. Waiting for two more shows that a new pass really began.
    const uint32_t fed = sharer_.encoder()->framesFed.load();
    return rtc_testing::WaitUntil([&] { return sharer_.encoder()->framesFed.load() > fed + 1; });
  }
  size_t Count(const std::string& text) { return log_.Count(text); }

  CountingRender* render_ = nullptr;
};

TEST_F(SharerAnnoTest, StartAndEndPauseAndResumeTheShare) {
  EXPECT_EQ(sharer_.BeginAnno(), SS_ERR_INVALIDSTATE);
  // 99 is no step of the sequence. It marks the lines with which the journal reports an early end,
  // for a refusal as well as for a call that had nothing to do.
  EXPECT_EQ(Count("[O][Sharer][AnnoStart][Step][99/13][start failed, No Share exist][Ret:1206"), 1u);
  EXPECT_EQ(sharer_.EndAnno(1), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(Count("[O][Sharer][AnnoStop][Step][99/12][stop failed, No Share exist][Ret:1206"), 1u);

  StartEncoding();
  RecordingCursor cursor;
  sharer_.SetCursorSender(&cursor);
  SinkRecorder::Get().Clear();
  ASSERT_EQ(sharer_.BeginAnno(), SS_OK);
  EXPECT_EQ(sharer_.GetTaskStateValue(), SS_TASK_STATE_PAUSED) << "the ENCODE task pauses";
  EXPECT_EQ(sharer_.GetSubState(), SS_SUB_STATE_ANNO);
  EXPECT_TRUE(cursor.paused);
  EXPECT_EQ(Count("[O][Sharer][AnnoStart][Step][8/13][get background][Ret:0, pBuffer:"), 1u);
  EXPECT_EQ(Count("pBuffer:NULL"), 0u);
  EXPECT_EQ(Count("[O][Sharer][AnnoStart][Step][6/13][notify to session for obj creation][Ret:0"), 1u);
  EXPECT_EQ(Count("[O][Sharer][AnnoStart][Step][12/13][start render][Ret:0, TaskID:"), 1u);
  EXPECT_EQ(Count("[O][Sharer][AnnoStart][Step][13/13][start annotation end][Ret:0]"), 1u);
  const std::vector<SinkCall> states = SinkRecorder::Get().Of(SS_CB_SHARE_STATE, SHCBK_STATE_SHARINGSTATE);
  ASSERT_FALSE(states.empty());
  ASSERT_EQ(states.back().data.size(), 8u);
  // The record is little-endian, so 0x200 has 0x00 in its first byte and 0x02 in its second.
  EXPECT_EQ(states.back().data[1], 0x02) << "the state record says annotating (0x200)";
  ASSERT_NE(render_, nullptr);
  // RENDER draws on its own thread and may not have had its turn when BeginAnno returns, so the
  // drawing is waited for.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return render_->draws.load() > 0; })) << "RENDER shows the picture";
  EXPECT_TRUE(sharer_.GetFrameData()->IsSlotLockFree()) << "the background went back to the ring";

  ASSERT_EQ(sharer_.BeginAnno(), SS_OK);
  EXPECT_EQ(Count("[O][Sharer][AnnoStart][Step][99/13][start annotation end, annotation has been started][Ret:0"),
            1u);
  EXPECT_EQ(Count("[O][Sharer][AnnoStart][Step][2/13]"), 1u) << "the second start changed nothing";

  ASSERT_EQ(sharer_.EndAnno(1), SS_OK);
  // Ending the annotation has to undo the pause, the sub-state, the render task and the cursor's
  // pause flag together. A leftover pause would freeze the picture for the viewers.
  EXPECT_EQ(sharer_.GetTaskStateValue(), SS_TASK_STATE_RUNNING);
  EXPECT_EQ(sharer_.GetSubState(), SS_SUB_STATE_NONE);
  EXPECT_EQ(sharer_.GetRenderTaskState(), 0u);
  EXPECT_FALSE(cursor.paused);
  EXPECT_EQ(Count("[O][Sharer][AnnoStop][Step][12/12][stop annotation end][Ret:0]"), 1u);
  EXPECT_TRUE(EncodesAgain()) << "the share resumed";

  EXPECT_EQ(sharer_.EndAnno(1), SS_OK);
  EXPECT_EQ(Count("[O][Sharer][AnnoStop][Step][99/12][stop annotation end, annotation has NOT been started][Ret:0"),
            1u);
  // The component's end runs the whole stop whatever the state.
  log_.Clear();
  // This end does not look at the sub-state first, unlike EndAnno above, which stopped at step 99.
  // The log shows the whole sequence although no annotation is running.
  EXPECT_EQ(sharer_.EndAnnoNew(0), SS_OK);
  EXPECT_EQ(Count("==> CSsRoleSharer::EndAnnoBase()"), 1u);
  EXPECT_EQ(Count("==> CSsRoleSharer::ResumeTask"), 1u);
  EXPECT_EQ(Count("==> CSsAnnotation::EndAnno"), 1u);
  EXPECT_EQ(Count("[O][Sharer][AnnoStop][Step][12/12][stop annotation end]"), 1u);
  sharer_.SetCursorSender(nullptr);
}

TEST_F(SharerAnnoTest, StartWithoutACapturedFrameHasNoBackground) {
  sharer_.makeCapture = [] {
    FakeCapture* capture = new FakeCapture(640, 360);
    capture->capResult = SS_ERR_NO_SCREEN_DATA;
    return capture;
  };
  // StartSharing is used here and not StartEncoding, because the latter waits for an encoded
  // picture and this capture never delivers one.
  StartSharing();
  EXPECT_EQ(sharer_.BeginAnno(), SS_OK);
  EXPECT_EQ(Count("[O][Sharer][AnnoStart][Step][8/13][get background][Ret:0, pBuffer:NULL]"), 1u);
  EXPECT_EQ(sharer_.EndAnno(0), SS_OK);
}

TEST_F(SharerAnnoTest, EveryPathHandsTheBackgroundSlotBack) {
  StartEncoding();
  const std::string path = rtc_testing::ProcessTempDir() + "sharer_slot_paths.bmp";
  struct Case {
    const char* name;
    // The rows build on one another and must stay in this order. The second drops the annotation
    // layer and fails, but leaves the share in the annotation state; the third relies on both.
    std::function<uint32_t()> run;
    uint32_t result;
  } cases[] = {
      {"save while sharing", [&] { return sharer_.OnSaveAsPic(path.c_str()); }, SS_OK},
      {"start without a layer",
       [&] {
         sharer_.DropAnnotationForTest();
         return sharer_.BeginAnno();
       },
       SS_ERR_NULL_ARG},
      {"save while annotating without a layer", [&] { return sharer_.OnSaveAsPic(path.c_str()); },
       SS_ERR_INVALIDSTATE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), c.result) << c.name;
    EXPECT_TRUE(sharer_.GetFrameData()->IsSlotLockFree()) << c.name;
  }
  // The resumed ENCODE task takes the slot lock again.
  EXPECT_EQ(sharer_.EndAnnoNew(0), SS_OK);
  // A slot still held by one of the rows above would keep the ENCODE task waiting, and no new
  // picture would come.
  EXPECT_TRUE(EncodesAgain());
  remove(path.c_str());
}

TEST_F(SharerAnnoTest, SavedPictureIsATopDownBmp) {
  I420Ring picture(100, 50);
  // The sharer reads its ring from this test and runs no task, so the picture cannot change
  // between the save and the comparison.
  sharer_.SetFrameDataForTest(&picture.ring);
  const std::string path = rtc_testing::ProcessTempDir() + "sharer_save.bmp";
  remove(path.c_str());
  EXPECT_EQ(sharer_.OnSaveAsPic(path.c_str()), SS_ERR_MISSING) << "outside a running share";
  EXPECT_TRUE(ReadFile(path).empty()) << "and no file";
  EXPECT_EQ(sharer_.OnSaveAsPic(nullptr), SS_ERR_NULL_ARG);
  // Saving is allowed in the running state, so the state is set by hand without starting the tasks
  // of a real share.
  sharer_.SetMajorState(SS_MAJOR_STATE_RUNNING);
  ASSERT_EQ(sharer_.OnSaveAsPic(path.c_str()), SS_OK);
  EXPECT_TRUE(picture.ring.IsSlotLockFree());
  const std::vector<uint8_t> file = ReadFile(path);
  // 54 bytes are the two BMP headers of 14 and 40 bytes. The rest is 100 x 50 pixels of 4 bytes
  // each, which gives the 20054 in the size field.
  ASSERT_EQ(file.size(), 54u + 20000u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(Le32(file, 2), 20054);
  EXPECT_EQ(Le32(file, 10), 54);
  EXPECT_EQ(Le32(file, 18), 100);
  // A BMP with positive height stores its last row first. The minus sign states that the first row
  // stored is the top one, so a reader without regard for it would show the picture upside down.
  EXPECT_EQ(Le32(file, 22), -50) << "rows run top-down";
  EXPECT_EQ(file[28], 32);
  EXPECT_EQ(Le32(file, 34), 20000);
  EXPECT_EQ(file[54 + 3], 0xFF) << "opaque";
  // An independent reader takes the file as a 100 x 50 picture.
  const std::string out = path + ".txt";
  const std::string command = "identify -format '%w %h' '" + path + "' > '" + out + "' 2>/dev/null";
  // The command fails where the identify tool is not installed, and this part of the test is then
  // left out.
  if (system(command.c_str()) == 0) {
    const std::vector<uint8_t> text = ReadFile(out);
    EXPECT_EQ(std::string(text.begin(), text.end()), "100 50");
  }
  remove(out.c_str());
  remove(path.c_str());
  // The state goes back to idle before TearDown, whose Stop would otherwise find a running share
  // that was never started.
  sharer_.SetMajorState(SS_MAJOR_STATE_IDLE);
  sharer_.SetFrameDataForTest(nullptr);
}

TEST(SharerSavePicture, RefusesFramesShorterThanTheirSize) {
  // The buffer holds 5000 bytes, the luma plane alone, where a 100 x 50 I420 picture needs 7500.
  // The stated size has to be compared with the dimensions before any pixel is read.
  std::vector<uint8_t> pixels(100 * 50);  // the chroma planes are missing
  SsFrameSlot frame{};
  frame.pBuffer = pixels.data();
  frame.dwSize = static_cast<uint32_t>(pixels.size());
  frame.dwWidth = 100;
  frame.dwHeight = 50;
  frame.dwFormat = SS_FRAME_FORMAT_I420;
  const std::string path = rtc_testing::ProcessTempDir() + "sharer_short.bmp";
  EXPECT_EQ(SsSaveFrameAsBmp(path.c_str(), &frame), SS_ERR_NULL_ARG);
  // 9900 bytes are more than the 7425 that 99 x 50 needs, so the odd width is what gets the frame
  // refused and not its size.
  std::vector<uint8_t> odd(99 * 50 * 2);
  frame.pBuffer = odd.data();
  frame.dwSize = static_cast<uint32_t>(odd.size());
  frame.dwWidth = 99;  // the converter would read past the last chroma row
  EXPECT_EQ(SsSaveFrameAsBmp(path.c_str(), &frame), SS_ERR_NULL_ARG);
  frame.dwWidth = 0x40000000;  // 4 bytes a pixel would not fit the file's size fields
  // 0x40000000 pixels of 4 bytes make a row of 2^32 bytes, which is 0 in 32 bits. The stated size
  // is as large as it can be, so the check on missing bytes cannot be what refuses the frame.
  frame.dwSize = 0xFFFFFFFFu;
  EXPECT_EQ(SsSaveFrameAsBmp(path.c_str(), &frame), SS_ERR_MISSING);
  EXPECT_TRUE(ReadFile(path).empty());
}

TEST(SharerRules, RenderPacing) {
  struct Case {
    // A pass is filled up to 17 ms but sleeps at least 3. 5 ms used leave 12; 15 ms leave 2, which
    // is raised to 3; 20 ms are past the period and still give 3.
    uint32_t elapsed, sleep;
  } cases[] = {{0, 17}, {5, 12}, {14, 3}, {15, 3}, {20, 3}};
  for (const Case& c : cases) EXPECT_EQ(SsRenderSleep(c.elapsed), c.sleep) << "pass of " << c.elapsed << " ms";
}

TEST_F(SharerAnnoTest, RenderDrawsOnAnUpdateOrAfter201ms) {
  platform::os::ManualClock clock(10000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  CSsFrameData ring;  // only needs to exist
  sharer_.SetFrameDataForTest(&ring);
  std::vector<uint8_t> pixels(64 * 32 * 4, 0x40);
  SsFrameSlot picture{};
  picture.pBuffer = pixels.data();
  picture.dwSize = static_cast<uint32_t>(pixels.size());
  picture.dwWidth = 64;
  picture.dwHeight = 32;
  picture.dwBitCount = 32;
  picture.dwLineSize = 64 * 4;
  // The annotation layer needs a picture before the first pass, since it is what RenderFrame
  // draws.
  sharer_.GetAnnotation()->InitFrameBuffer(&picture);
  ASSERT_EQ(sharer_.InitRender(), SS_OK);
  ASSERT_NE(render_, nullptr);
  EXPECT_EQ(sharer_.RenderFrame(), SS_OK);
  EXPECT_EQ(render_->draws.load(), 1u) << "the first pass draws";
  clock.AdvanceMs(150);
  sharer_.RenderFrame();
  EXPECT_EQ(render_->draws.load(), 1u) << "nothing new 150 ms later";
  // The 51 ms are added to the 150 before them. The pass in between drew nothing and did not
  // restart the count, which runs from the last drawing.
  clock.AdvanceMs(51);
  sharer_.RenderFrame();
  EXPECT_EQ(render_->draws.load(), 2u) << "redrawn 201 ms after the last drawing";
  sharer_.RenderFrame();
  EXPECT_EQ(render_->draws.load(), 2u);
  // The event is used up by the next pass, so one update gives one drawing without waiting for the
  // 201 ms.
  sharer_.SetAnnoUpdateEvent();
  sharer_.RenderFrame();
  EXPECT_EQ(render_->draws.load(), 3u) << "an update draws at once";
  EXPECT_EQ(sharer_.FlushScreenData(), SS_ERR_INVALIDSTATE) << "outside annotation";
  sharer_.SetFrameDataForTest(nullptr);
  EXPECT_EQ(sharer_.RenderFrame(), SS_ERR_INVALIDSTATE) << "without a ring";
}

TEST_F(SharerAnnoTest, ViewIsAttachedOnlyWhileAnnotating) {
  StartEncoding();
  // The share is running but not annotating, so there is no render that could take the view.
  EXPECT_EQ(sharer_.AttachWnd(reinterpret_cast<void*>(0x10)), SS_ERR_NULL_ARG);
  // The factory is changed before BeginAnno, which makes the render; this one says that it is not
  // internal.
  sharer_.makeRender = [this] { return render_ = new CountingRender(0); };
  ASSERT_EQ(sharer_.BeginAnno(), SS_OK);
  CountingRender* external = render_;
  ASSERT_NE(external, nullptr);
  // An external render is replaced by an internal one that keeps its settings.
  void* view = reinterpret_cast<void*>(0x20);
  FakeEngineRender engine;
  RecordingDisplay display;
  EXPECT_EQ(sharer_.AttachWnd(view), SS_OK);
  ASSERT_NE(sharer_.GetRender(), nullptr);
  EXPECT_EQ(sharer_.GetRender()->IsInternalRender(), 1u);
  EXPECT_EQ(sharer_.GetRenderTaskState(), 1u) << "the render task restarted";
  // The address is a made-up number that the test compares and never reads through.
  EXPECT_EQ(sharer_.GetRender()->GetWnd(), view);
  EXPECT_EQ(sharer_.FlushScreenData(), SS_OK);
  EXPECT_EQ(sharer_.EndAnno(0), SS_OK);
}

TEST_F(SharerAnnoTest, PointerPositionsAreScaledToTheCastSize) {
  RecordingCursor cursor;
  sharer_.SetCursorSender(&cursor);
  sharer_.UpdateMouseInfo(640, 360, 1280, 720, 3);
  // Without a cast size there is nothing to scale to, so the position is dropped and logged
  // instead of being sent unscaled.
  EXPECT_TRUE(cursor.sent.empty()) << "no cast size yet";
  EXPECT_EQ(Count("CSsRoleSharer::UpdateMouseInfo()...nWidth = 1280, nHeight = 720, m_castWidth = 0"), 1u);
  sharer_.UpdateCastResolution(1920, 1080);
  sharer_.UpdateMouseInfo(640, 360, 1280, 720, 3);
  ASSERT_EQ(cursor.sent.size(), 1u);
  // The position keeps its place relative to the picture: 640 x 1920 / 1280 = 960 and 360 x 1080 /
  // 720 = 540.
  EXPECT_EQ(cursor.sent[0].x, 960);
  EXPECT_EQ(cursor.sent[0].y, 540);
  EXPECT_EQ(cursor.sent[0].shape, 3u);
  sharer_.SetCursorSender(nullptr);
  sharer_.UpdateMouseInfo(640, 360, 1280, 720, 3);
  EXPECT_EQ(Count("CSsRoleSharer::UpdateMouseInfo()...m_pCursor is NULL"), 1u);
}

// The RENDER task draws the annotated picture while another thread (the
// component's) begins annotation, draws, edits, deletes and ends it, three
// times over; the ENCODE task pauses and resumes around each. Each round
// waits until RENDER drew after the edits, so the two really overlap.
TEST_F(SharerAnnoTest, RenderTaskRunsWhileAnotherThreadAnnotates) {
  StartEncoding();
  std::atomic<uint32_t> rounds{0};
  std::atomic<uint32_t> failures{0};
  // The annotating thread counts its failures, and the test thread judges them after the join. A
  // fatal assertion there would leave the lambda and not the test.
  auto check = [&](bool ok) {
    if (!ok) failures.fetch_add(1);
  };
  std::thread annotator([&] {
    for (uint32_t round = 0; round < 3; ++round) {
      check(sharer_.BeginAnno() == SS_OK);
      // Each BeginAnno makes a render of its own, so the pointer is fetched anew in every round
      // and used until EndAnno.
      CountingRender* render = render_;
      check(render != nullptr);
      if (render == nullptr) return;
      // The number is taken before the first stroke, so the wait after the edits needs at least
      // one drawing made in the meantime.
      const uint32_t drawn = render->draws.load();
      check(sharer_.CreateAnnotStart(DS_ANNOT_DRAWING, 1, DsPoint{10, 10}) == SS_OK);
      for (int32_t step = 1; step <= 20; ++step) {
        DsPoint point{10 + step * 5, 10 + step * 3};
        sharer_.NewAnnotData(&point);
      }
      uint32_t id = 0;
      // The finished stroke gets an id that must not be 0, and the edit below refers to the stroke
      // by it.
      check(sharer_.CreateAnnotDone(0, &id) == SS_OK && id != 0);
      check(sharer_.EditAnnotStart(&id, 1, id, 1, DsPoint{50, 40}) == SS_OK);
      for (int32_t step = 1; step <= 10; ++step)
        sharer_.EditAnnotUpdate(DsPoint{50 + step, 40 + step});
      check(sharer_.EditAnnotDone(0) == SS_OK);
      check(rtc_testing::WaitUntil([&] { return render->draws.load() > drawn; }));
      check(sharer_.DeleteAllAnoots() == SS_OK);
      check(sharer_.EndAnno(0) == SS_OK);
      rounds.fetch_add(1);
    }
  });
  annotator.join();
  EXPECT_EQ(rounds.load(), 3u);
  EXPECT_EQ(failures.load(), 0u);
  EXPECT_EQ(sharer_.GetSubState(), SS_SUB_STATE_NONE);
  EXPECT_TRUE(EncodesAgain()) << "the ENCODE task runs after the last end";
}

TEST_F(SharerAnnoTest, OwnCursorSenderSendsThroughTheSession) {
  ASSERT_NE(sharer_.GetCursorSender(), nullptr) << "Init made one";
  sharer_.UpdateCastResolution(1920, 1080);
  // All three stores of the recording network are added up. The test asks whether something was
  // sent and not by which path.
  const size_t before = network_.session_data.size() + network_.packets.size() + network_.msp.size();
  sharer_.UpdateMouseInfo(10, 10, 1920, 1080, 1);
  EXPECT_GT(network_.session_data.size() + network_.packets.size() + network_.msp.size(), before);
}

TEST_F(SharerAnnoTest, TexturesNeedARunningShareAndAContext) {
  // The context is an opaque pointer to the test, so the address of any variable will do as one
  // that is not null.
  int context = 0;
  EXPECT_EQ(sharer_.UpdateViewTextureId(&context, 7, 1280, 720), SS_ERR_NULL_ARG) << "no encoder";
  StartEncoding();
  EXPECT_EQ(sharer_.UpdateViewTextureId(nullptr, 7, 1280, 720), SS_ERR_NULL_ARG);
  EXPECT_EQ(sharer_.UpdateViewTextureId(&context, 7, 1280, 720), SS_OK);
  // An accepted texture also sets the cast size, which is the size that pointer positions are
  // scaled to.
  EXPECT_EQ(sharer_.GetCastWidth(), 1280u);
  sharer_.Pause();
  // The same call that succeeded a moment ago is refused while the share is paused, so a caller
  // has to be ready for it at any frame.
  EXPECT_EQ(sharer_.UpdateViewTextureId(&context, 7, 1280, 720), SS_ERR_INVALIDSTATE);
  sharer_.ResumeTask();
}

TEST_F(SharerAnnoTest, DynamicBackgroundSwitches) {
  sharer_.SetHaveOldTypeUser(1);
  EXPECT_EQ(sharer_.GetDynamicBg(), 0u) << "an old-type user freezes the background";
  sharer_.SetUSGDynamicBg(0);
  EXPECT_EQ(sharer_.GetDynamicBg(), 0u) << "switching the forced mode off changes nothing";
  sharer_.SetUSGDynamicBg(1);
  EXPECT_EQ(sharer_.GetDynamicBg(), 1u);
  sharer_.SetHaveOldTypeUser(1);
  EXPECT_EQ(sharer_.GetDynamicBg(), 1u) << "forced dynamic wins";
  // With the forced mode off again the user's type decides once more. Reporting that no old-type
  // user is left makes the background dynamic.
  sharer_.SetUSGDynamicBg(0);
  sharer_.SetHaveOldTypeUser(0);
  EXPECT_EQ(sharer_.GetDynamicBg(), 1u);
}

TEST_F(SharerAnnoTest, StalledCaptureIsReportedAfter1501ms) {
  platform::os::ManualClock clock(20000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  // A capture without a share: no task may outlive the clock.
  sharer_.Install(new FakeCapture(640, 360), new FakeEncoder());
  // An argument of 1 forgets what was seen and answers true; with 0 the call compares the frame
  // count with the last one.
  EXPECT_TRUE(sharer_.CheckFrameState(1)) << "reset";
  sharer_.captureFrames = 5;
  EXPECT_TRUE(sharer_.CheckFrameState(0)) << "first look at a running capture";
  EXPECT_TRUE(sharer_.CheckFrameState(0)) << "a new count";
  // The count stays at 5 from here on. Exactly 1500 ms are logged but still accepted, and the
  // stall is reported once the limit is exceeded.
  clock.AdvanceMs(1500);
  EXPECT_TRUE(sharer_.CheckFrameState(0)) << "still within 1500 ms";
  EXPECT_EQ(Count("frame no increase, intervalTime: 1500"), 1u);
  clock.AdvanceMs(1);
  EXPECT_FALSE(sharer_.CheckFrameState(0)) << "stalled at 1501 ms";
  // Reporting a stall also resets the detector, so one stall is reported once and not on every
  // following check.
  EXPECT_TRUE(sharer_.CheckFrameState(0)) << "the detector starts over";
  sharer_.captureRunning = false;
  // A capture that is not running delivers no frames by right, so its unchanged count is no stall.
  EXPECT_TRUE(sharer_.CheckFrameState(0));
  EXPECT_TRUE(sharer_.CheckFrameState(1));
}

TEST_F(SharerAnnoTest, ControlPdusReachTheEncoderAndAreReleased) {
  StartSharing();
  FakeEncoder* encoder = sharer_.encoder();
  // One result is used for each PDU in order, so the second one is refused while its neighbours
  // are accepted.
  encoder->controlResults = {0, 8, 0};
  // Stop the DECODE task so this test drains the ring itself.
  sharer_.StopDecodeHandler();
  for (uint8_t i = 1; i <= 3; ++i) {
    const uint8_t data[4] = {i, i, i, i};
    ASSERT_EQ(sharer_.HandleMspData(3, data, sizeof(data)), 1u);
  }
  log_.Clear();
  // One call empties the ring. Its answer is that of the third PDU, so the refusal of the second
  // shows in the log and not in the result.
  EXPECT_EQ(sharer_.DecodeFrame(), SS_OK) << "the last PDU's result";
  ASSERT_EQ(encoder->controlData.size(), 3u);
  // The second entry holds the bytes of the second PDU: a refusal neither ends the draining nor
  // changes the order.
  EXPECT_EQ(encoder->controlData[1][0], 2);
  EXPECT_EQ(Count("CSsRoleSharer::DecodeFrame ERROR"), 1u);
  EXPECT_EQ(sharer_.GetPdu(), nullptr) << "all released";
}

}  // namespace ss_sharer_test
