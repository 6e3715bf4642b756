// The engine's device and channel entries on an initialised engine whose
// device layer runs a recording device factory: results and last errors as
// one table per entry family, the capture entry's length rule, volumes and
// routes as the device sees them, packet input and the music feed.
#include <string.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/oxe_stream_recv.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_file.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/engine/tests/oxe_recv_test_util.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/vqm/oxe_complexity_control.h"
#include "audio_engine/vqm/oxe_vqm.h"

namespace {

// A device that only records what it is asked.
struct FakeDevice {
  // Kept in call order, so one comparison of the whole vector checks the values, their order and
  // that no further setter call arrived.
  std::vector<std::pair<int32_t, int32_t>> caps;  // (id, value) set
  int32_t starts = 0;
  // The answer of StreamGetCap for the route. StreamSetCap does not change it, so a route read
  // after setting 1 still gives 3, which tells a device answer from a remembered setting.
  int32_t route = 3;
};
// At namespace scope because the device table holds plain functions with no user pointer through
// which to reach a test's own object.
FakeDevice g_device;

int32_t Zero(void) { return 0; }
// 160 samples are 10 ms at the 16,000 Hz that FactoryRate reports.
int32_t StreamLatency(uint32_t* samples, int32_t) {
  *samples = 160;
  return 0;
}
int32_t StreamParam(OXE_AudDevStreamParam* out) {
  memset(out, 0, sizeof(*out));
  out->uiCapture = 1;
  out->uiPlayback = 1;
  return 0;
}
int32_t StreamGetCap(int32_t cap, int32_t* value) {
  // The route is the one capability that can be read; an error for the others keeps a wrong query
  // from passing unnoticed.
  if (cap != OXE_AUDDEV_CAP_ROUTE) return OXE_AUDDEV_ERR_ARG;
  *value = g_device.route;
  return 0;
}
int32_t StreamSetCap(int32_t cap, int32_t value) {
  // Accepts each id and value as it comes, so a refusal that a test sees was decided above the
  // device, and a refused value must leave no record here.
  g_device.caps.emplace_back(cap, value);
  return 0;
}
int32_t StreamStart(int32_t) {
  ++g_device.starts;
  return 0;
}
int32_t StreamStop(int32_t) { return 0; }

// The initialisers are matched by position: each function has to stay in the slot of its
// signature, and Zero fills the slots that need no behaviour.
const OXE_AudDevStream kStream = {Zero, Zero, StreamLatency, StreamParam, StreamGetCap,
                                  StreamSetCap, Zero, StreamStart, StreamStop, Zero};

int32_t FactoryRate(uint32_t* rate, int32_t) {
  *rate = 16000;
  return 0;
}
int32_t FactoryChannels(uint32_t* channels, int32_t) {
  *channels = 1;
  return 0;
}
int32_t FactoryInfo(OXE_AudDevInfo*) { return 0; }
int32_t FactoryCount(void) { return 1; }
// Every stream is the same constant table, so nothing is allocated per stream and all records end
// up in g_device.
const OXE_AudDevStream* FactoryCreate(const OXE_AudDevStreamParam*) { return &kStream; }

const OXE_AudDevFactory kFactory = {Zero, Zero, FactoryCount, FactoryInfo, FactoryRate,
                                    FactoryChannels, FactoryCreate};

class OxeEntriesTest : public ::testing::Test {
 protected:
  // The temporary directory, the factory and the log switch are in place before Init, because
  // OXE_Init brings up the engine that uses them. The channel comes last since it needs an
  // initialised engine.
  void SetUp() override {
    // Drops what the previous test recorded; the object outlives the fixture.
    g_device = FakeDevice();
    tmpdir_.Point(dir_.path());
    // Pulls run on the test's own thread here: keep its scheduling policy.
    OXE_RenderPull_SetSkipPriorityRaise(1);
    OXE_AudDev_SetFactory(&kFactory);
    OXE_Log_Enable(1);
    // A failed ASSERT inside Init returns from Init alone; this wrapper makes SetUp stop as well,
    // instead of creating a channel on an engine that did not start.
    ASSERT_NO_FATAL_FAILURE(Init());
    ASSERT_EQ(OXE_CreateChannel(&id_), 0);
    channel_ = static_cast<int32_t>(id_);
  }
  void Init() {
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 6;
    // One byte less than the field is copied, so the zero written by memset stays as terminator
    // even if the path is cut.
    strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
    params.pfnRegCodec = Get_OPUS_Addr;
    ASSERT_EQ(OXE_Init(&params), 0);
  }
  // The engine goes down first: it may use the device table and the log directory until
  // OXE_Terminate returns, so the factory and the directory setting are taken back after it.
  void TearDown() override {
    OXE_Terminate();
    OXE_Log_Enable(0);
    OXE_AudDev_SetFactory(nullptr);
    tmpdir_.Restore();
  }

  // Reads the whole file again at each call, so two counts taken at different moments can be
  // subtracted to get the lines written in between.
  std::string Log() { return oxe_test::ReadFile(dir_.File("OXE_MediaEngine.txt")); }

  struct Case {
    const char* name;
    // Runs when Check reaches the row, not when the table is built; the lambdas capture by
    // reference and see what earlier rows changed.
    std::function<int32_t()> call;
    int32_t result;
    int32_t lastError;  // -1: not checked
  };
  // Runs the rows in order on one engine, so a row may rely on the state the rows before it left.
  // Reordering a table can therefore change its expected results.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Checked last errors are 0 or more, so -7 never matches one: an expected 0 shows that the
      // entry wrote it, and that it is no leftover of the previous row.
      OXE_Engine_SetLastError(-7);
      EXPECT_EQ(c.call(), c.result) << c.name;
      if (c.lastError >= 0) {
        EXPECT_EQ(OXE_Engine_GetLastError(), c.lastError) << c.name;
      }
    }
  }

  OXE_CodecInst Opus(int32_t rate, int32_t pt) {
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.cCodecName, "opus");
    codec.iPayloadType = pt;
    codec.iSampleFreq = rate;
    codec.iChannels = 1;
    codec.iRate = 9;
    // Samples in a 20 ms packet: 16,000 / 50 = 320, and 32,000 / 50 = 640. The packet time of 20
    // in the statistics test comes from here.
    codec.iPacketSize = rate / 50;
    return codec;
  }

  oxe_test::TempDir dir_;
  oxe_test::TmpDirVariable tmpdir_;
  // The channel number is kept twice because OXE_CreateChannel and the OXE_EngineRun functions
  // take it unsigned, while the public channel entries take it signed.
  uint32_t id_ = 0;
  int32_t channel_ = 0;
};

TEST_F(OxeEntriesTest, ChannelEntriesRefuseRepeatsBadIdsAndOutOfRangeValues) {
  // A named variable and not a temporary, as the entry writes the usable rate back into it and the
  // test reads it after the table has run.
  OXE_CodecInst at32k = Opus(32000, 111);
  OXE_CodecInst badPt = Opus(16000, 128);
  // The rows form one sequence. A second listen fails with -1, but a second playout start answers
  // 0 and reports the state through the last error alone, and a repeated stop of listening is no
  // error at all. The scale rows fix the range at 0 to 10 with both ends included: 10.0 and 0.0
  // pass, 10.5 and -0.1 do not. Type 128 is the first value beyond RTP's seven-bit payload type.
  std::vector<Case> cases = {
      {"first listen", [&] { return OXE_StartListen(channel_); }, 0, 0},
      {"second listen", [&] { return OXE_StartListen(channel_); }, -1, OXE_ERR_STATE},
      {"stop listening", [&] { return OXE_StopListen(channel_); }, 0, 0},
      {"stop again", [&] { return OXE_StopListen(channel_); }, 0, 0},
      {"listen on channel 18", [&] { return OXE_StartListen(18); }, -1, OXE_ERR_INVALCHANNELID},
      {"opus at 32 kHz", [&] { return OXE_SetRecvPayloadType(channel_, &at32k); }, 0, 0},
      {"payload type 128", [&] { return OXE_SetRecvPayloadType(channel_, &badPt); }, -1,
       OXE_ERR_INVALPARAM},
      {"null codec", [&] { return OXE_SetRecvPayloadType(channel_, nullptr); }, -1, OXE_ERR_INVALPARAM},
      {"output scale 10", [&] { return OXE_SetChannelOutputVolumeScale(channel_, 10.0f); }, 0, 0},
      {"output scale 0", [&] { return OXE_SetChannelOutputVolumeScale(channel_, 0.0f); }, 0, 0},
      {"output scale 10.5", [&] { return OXE_SetChannelOutputVolumeScale(channel_, 10.5f); }, -1,
       OXE_ERR_INVALPARAM},
      {"output scale -0.1", [&] { return OXE_SetChannelOutputVolumeScale(channel_, -0.1f); }, -1,
       OXE_ERR_INVALPARAM},
      {"data type on id 18", [&] { return OXE_SetChannelDataTypeOnly(18, 0); }, -1,
       OXE_ENGINERUN_ERR_CHANNEL_EMPTY},
      {"timestamp format 2", [&] { return OXE_SetRTPTimeStampFormat(channel_, 2); }, -1,
       OXE_ERR_INVALPARAM},
      {"stop playout not playing", [&] { return OXE_StopPlayout(channel_); }, -1, OXE_ERR_STATE},
      {"start playout", [&] { return OXE_StartPlayout(channel_); }, 0, 0},
      {"start playout again", [&] { return OXE_StartPlayout(channel_); }, 0, OXE_ERR_STATE},
  };
  Check(cases);
  EXPECT_EQ(at32k.iSampleFreq, 16000) << "an unusable Opus rate is written back as 16,000";
  EXPECT_NE(Log().find("This Channel is Already Listening"), std::string::npos);
  EXPECT_NE(Log().find("This Channel is Already Playing"), std::string::npos);
}

// The entry returns just a score, so the test also reads the delay stored in the channel's stream
// to see the halving and the cap separately from the model.
TEST_F(OxeEntriesTest, QualityResultRatesHalfTheDelayBeyond350MsCappedAt500) {
  float mos = -1.0f;
  // These refusals run before the channel listens; the third row needs a channel that has no
  // jitter-buffer statistics yet.
  Check({
      {"null output", [&] { return OXE_GetVQMResult(channel_, 0, nullptr); }, -1, OXE_ERR_INVALPARAM},
      {"channel 18", [&] { return OXE_GetVQMResult(18, 0, &mos); }, -1, OXE_ERR_INVALCHANNELID},
      {"not listening: no jitter-buffer statistics",
       [&] { return OXE_GetVQMResult(channel_, 0, &mos); }, -1, OXE_STREAMRECV_ERR_JB},
  });
  OXE_CodecInst codec = Opus(16000, oxe_test::kOpusPt);
  ASSERT_EQ(OXE_SetRecvPayloadType(channel_, &codec), 0);
  ASSERT_EQ(OXE_StartListen(channel_), 0);
  OXE_Channel* channel = nullptr;
  ASSERT_EQ(OXE_EngineRun_GetChannel(&channel, id_), 0);
  // Points into the live channel, so each read in the loop below sees the value stored by the
  // latest query.
  const OXE_Stream* pair = static_cast<const OXE_Stream*>(channel->pStream);

  struct Case {
    const char* name;
    int32_t delay;   // the caller's delay value, ms
    int32_t oneWay;  // what the estimator is given
  };
  // The one-way value is delay / 2 in integers, held between 0 and 500: 201 gives 100, 202 gives
  // 101, 1002 gives 501 and is cut to 500, and -400 gives 0. The checks after the loop address
  // scores by row number, so a row inserted in the middle shifts them.
  const Case cases[] = {
      {"no delay", 0, 0},
      {"negative value", -400, 0},
      {"half within 100", 200, 100},
      {"integer halving keeps 201 within", 201, 100},
      {"first millisecond beyond", 202, 101},
      {"half beyond 100", 900, 450},
      {"exactly at the cap", 1000, 500},
      {"just over the cap", 1002, 500},
      {"far beyond the cap", 4000, 500},
  };
  std::vector<float> scores;
  for (const Case& c : cases) {
    // Lies outside the accepted 1 to 5, so an entry that answers 0 without writing a score fails
    // the range checks.
    mos = -1.0f;
    OXE_Engine_SetLastError(-7);
    // Stops the test on failure, since a skipped row would leave the scores out of step with the
    // cases.
    ASSERT_EQ(OXE_GetVQMResult(channel_, c.delay, &mos), 0) << c.name;
    EXPECT_EQ(OXE_Engine_GetLastError(), 0) << c.name;
    EXPECT_EQ(pair->iOneWayDelay, c.oneWay) << c.name;
    EXPECT_GE(mos, 1.0f) << c.name;
    EXPECT_LE(mos, 5.0f) << c.name;
    scores.push_back(mos);
  }
  // Row 2 has a one-way delay of 100 and row 0 has none; equal scores show that delay costs
  // nothing up to that point.
  EXPECT_FLOAT_EQ(scores[2], scores[0])
      << "round trips up to 200 ms (100 ms one way, where the model's delay impairment starts) "
         "rate alike";
  EXPECT_LT(scores[5], scores[0]) << "a longer one-way delay lowers the score";
  // Row 8 halves to 2000 and row 6 to 500; both reach the model as 500, so the scores must agree.
  EXPECT_FLOAT_EQ(scores[8], scores[6]) << "beyond the cap the score stays";
  EXPECT_LT(scores[6], scores[5]);
}

TEST_F(OxeEntriesTest, ChannelStatisticsCarryTheMonitorsWords) {
  // With manual ticks the monitor's second ends when the test says so, not with the clock, and the
  // update below falls into exactly one interval.
  OXE_VQM_SetManualTicks(1);
  const OXE_VQM_RecvStat recv = {25, 1, 0};
  // The flags name the parts of the record that are to be counted, here the jitter value and the
  // packet total.
  OXE_VQM_UpdateRecvStat(id_, &recv, OXE_VQM_RECV_JITTER | OXE_VQM_RECV_TOTAL);
  OXE_VQM_Tick();  // one second rolls
  OXE_ChannelStatistics stats;
  ASSERT_EQ(OXE_GetChannelStatistics(channel_, &stats), 0);
  // TearDown does not reset this mode, so the test switches it back itself.
  OXE_VQM_SetManualTicks(0);
  EXPECT_EQ(stats.auiWords[OXE_VQM_STAT_RECV_PKTS], 1u) << "JBPktRecv";
  EXPECT_EQ(stats.auiWords[OXE_VQM_STAT_JITTER_MAX], 25u) << "JBMaxBufLen";
  // With a single sample of 25 in the interval the maximum and the mean are the same number.
  EXPECT_EQ(stats.auiWords[OXE_VQM_STAT_JITTER_MAX + 2], 25u) << "JBMeanBufLen";
}

TEST_F(OxeEntriesTest, ChannelStatisticsCarryTheSendCodecsRateAndPacketTime) {
  OXE_ChannelStatistics stats;
  ASSERT_EQ(OXE_GetChannelStatistics(channel_, &stats), 0);
  EXPECT_EQ(stats.auiWords[OXE_STAT_ENC_RATE], 0u) << "no send codec yet";
  OXE_CodecInst codec = Opus(16000, 111);
  ASSERT_EQ(OXE_SetSendCodec(channel_, &codec, nullptr), 0);
  OXE_CodecInst current;
  memset(&current, 0, sizeof(current));
  ASSERT_EQ(OXE_GetCurrentSendCodec(channel_, &current, nullptr), 0);
  // Guards the comparison below: a rate under 1000 would divide to 0, which is also the answer
  // when there is no send codec.
  ASSERT_GE(current.iRate, 1000) << "the engine keeps the rate in bit/s";
  ASSERT_EQ(OXE_GetChannelStatistics(channel_, &stats), 0);
  EXPECT_EQ(stats.auiWords[OXE_STAT_ENC_RATE], static_cast<uint32_t>(current.iRate / 1000))
      << "kbit/s";
  // 320 samples per packet at 16,000 Hz last 20 ms.
  EXPECT_EQ(stats.auiWords[OXE_STAT_PACKET_TIME], 20u) << "ms per packet";
}

// The key lines the engine hands over (on its log's writer thread).
struct KeyLines {
  // KeyLine appends on the log's writer thread while the test thread reads, so every access to
  // texts goes through this lock.
  std::mutex lock;
  std::vector<std::string> texts;
  // Returns a copy, so the caller can compare it after the lock is released while further lines
  // may still arrive.
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> hold(lock);
    return texts;
  }
};
// The text is copied into a string before the function returns, so nothing depends on how long the
// engine keeps its buffer.
void KeyLine(void* user, const char* text) {
  KeyLines* lines = static_cast<KeyLines*>(user);
  std::lock_guard<std::mutex> hold(lines->lock);
  lines->texts.push_back(text);
}

TEST_F(OxeEntriesTest, KeyLinesReachTheRegisteredFunctionUntilTerminate) {
  KeyLines lines;
  OXE_Engine_SetLastError(-7);
  // A null function is refused even with a valid user pointer; this entry cannot be used to
  // unregister.
  EXPECT_EQ(OXE_RegKeyLogCallback(&lines, nullptr), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_INVALPARAM);
  EXPECT_EQ(OXE_RegKeyLogCallback(&lines, KeyLine), 0);
  EXPECT_EQ(OXE_Engine_GetLastError(), 0);

  // A refused log mode or size is one of the engine's key error lines; the
  // entry's other lines are not key lines.
  OXE_LogParams bad;
  memset(&bad, 0, sizeof(bad));
  bad.iParaNum = 2;
  strncpy(bad.acLogPath, dir_.path().c_str(), sizeof(bad.acLogPath) - 1);
  bad.iMode = 99;
  OXE_SetParam(&bad);
  const std::string modeError = "OXE_SetParam--- set log mode error! ";
  // The line is delivered on another thread and may arrive after OXE_SetParam has returned, hence
  // the wait.
  ASSERT_TRUE(oxe_test::WaitUntil([&] { return !lines.Texts().empty(); }));
  // Comparing the whole vector also shows that none of the entry's ordinary lines came through.
  EXPECT_EQ(lines.Texts(), std::vector<std::string>{modeError});
  EXPECT_NE(Log().find(modeError), std::string::npos) << "the line stays in the engine's own log";

  // OXE_Terminate removes the function: a new engine keeps its key lines
  // until a function is registered again.
  OXE_Terminate();
  OXE_SetLogStatus(1);  // the last OXE_Terminate switched the log off
  ASSERT_NO_FATAL_FAILURE(Init());
  // Logged while no function is registered. If the engine stored such lines for later, this one
  // would turn up in `again` and break the comparison below.
  OXE_SetParam(&bad);
  KeyLines again;
  EXPECT_EQ(OXE_RegKeyLogCallback(&again, KeyLine), 0);
  OXE_LogParams badSize = bad;
  badSize.iParaNum = 3;
  // Unlike 99, mode 11 passes the mode check, so the size of 0 is the one thing left to complain
  // about.
  badSize.iMode = 11;
  badSize.iSizeinKbytes = 0;
  OXE_SetParam(&badSize);
  ASSERT_TRUE(oxe_test::WaitUntil([&] { return !again.Texts().empty(); }));
  EXPECT_EQ(again.Texts(), std::vector<std::string>{"OXE_SetParam--- set log size error! "})
      << "the mode error logged before the registration was not kept";
  EXPECT_EQ(lines.Texts().size(), 1u) << "the removed function got nothing more";
  // TearDown runs after this body has ended and terminates the engine; a function still registered
  // then could be handed a pointer to a destroyed object.
  OXE_Log_SetKeyLineFunc(nullptr, nullptr);  // `again` ends with this scope
}

TEST_F(OxeEntriesTest, ChannelsReadTheComplexityRecordMadeByInit) {
  int32_t level = 0;
  EXPECT_EQ(OXE_ComplexityControl_Get(&level), 0);
  EXPECT_EQ(level, OXE_COMPLEXITY_INITIAL_LEVEL);
  // The channel was created in SetUp, before this body runs, so a failed read at that time would
  // show in the log alone.
  EXPECT_EQ(Log().find("OXE_ComplexityControl_Get Error"), std::string::npos)
      << "the channel of SetUp found the record";
}

// The encoder the channel's send stream encodes with, as the library sees it.
OXE_CodecDesc SendEncoder(uint32_t id) {
  OXE_CodecDesc desc;
  memset(&desc, 0, sizeof(desc));
  OXE_Channel* channel = nullptr;
  EXPECT_EQ(OXE_EngineRun_GetChannel(&channel, id), 0);
  // ASSERT macros need a function returning void, so this helper uses EXPECT and has to leave by
  // hand before the pointer is used.
  if (channel == nullptr) return desc;
  OXE_StreamSend* send = static_cast<OXE_Stream*>(channel->pStream)->pstSend;
  EXPECT_NE(send->pstEncoder, nullptr);
  if (send->pstEncoder != nullptr) {
    // Asks the encoder itself through its control function, so the answer is what the codec runs
    // with and not what the channel was configured with.
    EXPECT_EQ(send->pstEncoder->pstOps->pfnEncoderControl(send->pstEncoder->pHandle,
                                                          OXE_CODEC_CTL_QUERY, &desc),
              0);
  }
  return desc;
}

TEST_F(OxeEntriesTest, SharedMusicSwitchesTheOpusEncodersAndBack) {
  EXPECT_EQ(OXE_Open_BGM_Share(), 0) << "a channel without a send codec has nothing to switch";
  EXPECT_EQ(OXE_Close_BGM_Share(), 0);

  OXE_CodecInst codec = Opus(16000, 111);
  ASSERT_EQ(OXE_SetSendCodec(channel_, &codec, nullptr), 0);
  // The codec takes over at the channel's next frame; one frame through the
  // pair as "VARN_Process" hands it (the channel does not send, so the
  // process thread leaves it alone).
  int16_t pcm[160] = {};
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = pcm;
  // The length counts bytes: 160 samples, 10 ms at 16 kHz, make 320.
  frame.iLength = sizeof(pcm);
  frame.iSampleRate = 16000;
  frame.iBitsPerSample = 16;
  frame.iChannels = 1;
  OXE_Channel* channel = nullptr;
  ASSERT_EQ(OXE_EngineRun_GetChannel(&channel, id_), 0);
  OXE_OS_CriticalSection_Enter(OXE_EngineRun_GetProcessMutex());
  // EXPECT and not ASSERT: a failing ASSERT would return with the process mutex still held, and
  // the engine could then hang in OXE_Terminate.
  EXPECT_EQ(OXE_Stream_PutFrame(channel->pStream, &frame), 0);
  OXE_OS_CriticalSection_Leave(OXE_EngineRun_GetProcessMutex());
  EXPECT_EQ(SendEncoder(id_).iApplication, OXE_OPUS_APP_VOIP);

  EXPECT_EQ(OXE_Open_BGM_Share(), 0);
  // No frame is put in between, unlike after OXE_SetSendCodec: the switch reaches the running
  // encoder within the call. The sample rate stays at 16,000.
  OXE_CodecDesc music = SendEncoder(id_);
  EXPECT_EQ(music.iApplication, OXE_OPUS_APP_AUDIO);
  EXPECT_EQ(music.iSignal, OXE_OPUS_SIGNAL_MUSIC);
  EXPECT_EQ(music.usSampleFreq, 16000);
  EXPECT_NE(Log().find("[BGM]channelId=0, audio share sample rate 16000"), std::string::npos);

  EXPECT_EQ(OXE_Close_BGM_Share(), 0);
  OXE_CodecDesc voice = SendEncoder(id_);
  EXPECT_EQ(voice.iApplication, OXE_OPUS_APP_VOIP);
  EXPECT_EQ(voice.iSignal, OXE_OPUS_SIGNAL_AUTO);
  // The switch reports a failed encoder in the log, so the absence of this text covers both
  // directions.
  EXPECT_EQ(Log().find("codec exchange BGM mode failed"), std::string::npos);
}

TEST_F(OxeEntriesTest, SendingStartsOnceAndTheTelephoneEventTypeIsRefused) {
  OXE_CodecInst codec = Opus(16000, 111);
  // Differs from the accepted codec in the payload type alone, so the refusal rests on type 101.
  OXE_CodecInst event = Opus(16000, 101);
  // As with playout, a second start of sending answers 0 and leaves OXE_ERR_STATE as last error,
  // while a wrong parameter answers -1.
  std::vector<Case> cases = {
      {"send codec", [&] { return OXE_SetSendCodec(channel_, &codec, nullptr); }, 0, 0},
      {"telephone-event payload type", [&] { return OXE_SetSendCodec(channel_, &event, nullptr); },
       -1, OXE_ERR_INVALPARAM},
      {"both null", [&] { return OXE_SetSendCodec(channel_, nullptr, nullptr); }, -1,
       OXE_ERR_INVALPARAM},
      {"start sending", [&] { return OXE_StartSend(channel_); }, 0, 0},
      {"start sending again", [&] { return OXE_StartSend(channel_); }, 0, OXE_ERR_STATE},
      {"stop sending", [&] { return OXE_StopSend(channel_); }, 0, 0},
  };
  Check(cases);
  EXPECT_EQ(codec.ucFecFlag, OXE_CODEC_LIB_DEFAULT) << "the library keeps its own FEC setting";
}

TEST_F(OxeEntriesTest, DeviceEntriesScaleVolumesToTheDeviceAndRefuseOutOfRangeValues) {
  // Rows with -1 in the last column check the result alone. The volume limits are tried one step
  // outside 0 to 100.
  std::vector<Case> cases = {
      {"speaker volume 100", [] { return OXE_SetSpeakerVolume(100); }, 0, -1},
      {"speaker volume 50", [] { return OXE_SetSpeakerVolume(50); }, 0, -1},
      {"speaker volume 101", [] { return OXE_SetSpeakerVolume(101); }, -1, OXE_ERR_INVALPARAM},
      {"speaker volume -1", [] { return OXE_SetSpeakerVolume(-1); }, -1, OXE_ERR_INVALPARAM},
      {"route 6", [] { return OXE_SetAudioRoute(6); }, -1, OXE_ERR_INVALPARAM},
      {"route -1", [] { return OXE_SetAudioRoute(-1); }, -1, OXE_ERR_INVALPARAM},
      {"route 1", [] { return OXE_SetAudioRoute(1); }, 0, -1},
      {"mic scale 2.5", [] { return OXE_SetMicVolumeScale(2.5f); }, 0, -1},
      {"mic scale 10.5", [] { return OXE_SetMicVolumeScale(10.5f); }, -1, OXE_ERR_INVALPARAM},
      {"TNR 5", [] { return OXE_SetTNRStatus(5); }, -1, OXE_ERR_INVALPARAM},
  };
  Check(cases);
  // Volume 100 gives 100 x 255 / 100 = 255; volume 50 gives 127.5, cut to 127. The refused rows
  // leave no entry, and neither does the accepted microphone scale, so that scale is not set
  // through this device call.
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {OXE_AUDDEV_CAP_OUTPUT_VOLUME, 255},
      {OXE_AUDDEV_CAP_OUTPUT_VOLUME, 127},
      {OXE_AUDDEV_CAP_ROUTE, 1},
  };
  EXPECT_EQ(g_device.caps, expected) << "volume x 255 / 100 and the route reach the device";
  float scale = 0.0f;
  ASSERT_EQ(OXE_GetMicVolumeScale(&scale), 0);
  EXPECT_FLOAT_EQ(scale, 2.5f) << "the refused 10.5 changed nothing";
  int32_t route = 0;
  ASSERT_EQ(OXE_GetAudioRoute(&route), 0);
  // The route set above was 1; reading 3 shows that the getter asks the device instead of
  // repeating the last setting.
  EXPECT_EQ(route, 3);

  // With render external, a valid route answers 0 without the device.
  OXE_AudioDeviceParams params;
  memset(&params, 0, sizeof(params));
  params.uiDevDir = OXE_DEV_RENDER;
  params.bEnableExternal = 1;
  params.uiSampleRate = 48000;
  ASSERT_EQ(OXE_SetAudioDeviceParams(&params), 0);
  // Forgets the earlier records, so the emptiness check below speaks about the next call alone.
  g_device.caps.clear();
  EXPECT_EQ(OXE_SetAudioRoute(2), 0);
  EXPECT_TRUE(g_device.caps.empty()) << "no device was asked";
  EXPECT_EQ(OXE_SetAudioDeviceParams(nullptr), -1);
  // A null pointer is reported here as OXE_ERR_UNINITIALIZE, not as OXE_ERR_INVALPARAM as in the
  // other entries with null arguments.
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_UNINITIALIZE);
}

TEST_F(OxeEntriesTest, CaptureEntryTakesExactlyTenMilliseconds) {
  // Room for 10 ms of mono at 48 kHz, the largest accepted frame: 480 samples or 960 bytes.
  int16_t data[480] = {0};
  struct Frame {
    const char* name;
    int32_t rate;
    int32_t bytes;
    int32_t result;
  };
  // The accepted length is rate / 100 samples of two bytes: 44,100 gives 441 samples and 882
  // bytes. At 22,050 Hz, 10 ms would be 220.5 samples, so the 441 bytes that match by plain
  // arithmetic are still refused.
  const Frame frames[] = {
      {"44.1 kHz, 882 bytes", 44100, 882, 0}, {"44.1 kHz, 880 bytes", 44100, 880, -1},
      {"22.05 kHz", 22050, 441, -1},          {"16 kHz, 320 bytes", 16000, 320, 0},
      {"48 kHz, 960 bytes", 48000, 960, 0},   {"48 kHz, 962 bytes", 48000, 962, -1},
  };
  for (const Frame& f : frames) {
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = data;
    frame.iLength = f.bytes;
    frame.iSampleRate = f.rate;
    frame.iBitsPerSample = 16;
    frame.iChannels = 1;
    EXPECT_EQ(OXE_PutCaptureFrame(&frame), f.result) << f.name;
  }
  EXPECT_EQ(OXE_PutCaptureFrame(nullptr), -1);
}

TEST_F(OxeEntriesTest, MusicFeedTakesOnlyTenMillisecondsOfMonoSixteenBit) {
  int16_t data[480] = {0};
  struct Frame {
    const char* name;
    int32_t rate;
    int32_t bytes;
    int32_t channels;
    int32_t result;
  };
  // The length rule is that of the capture entry, 16,000 / 100 x 2 = 320 bytes, but the choice of
  // rates is narrower: 44.1 kHz is refused here although 882 bytes are exactly 10 ms.
  const Frame frames[] = {
      {"16 kHz, 320 bytes", 16000, 320, 1, 0}, {"48 kHz, 960 bytes", 48000, 960, 1, 0},
      {"16 kHz, 318 bytes", 16000, 318, 1, -1}, {"48 kHz, 2 bytes", 48000, 2, 1, -1},
      {"44.1 kHz", 44100, 882, 1, -1},          {"stereo", 16000, 320, 2, -1},
  };
  for (const Frame& f : frames) {
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = data;
    frame.iLength = f.bytes;
    frame.iSampleRate = f.rate;
    frame.iBitsPerSample = 16;
    frame.iChannels = f.channels;
    EXPECT_EQ(OXE_FeedAudioMixData(&frame), f.result) << f.name;
  }
}

TEST_F(OxeEntriesTest, ReceivePathReturnsOtherPacketKindsAndThrottlesItsErrors) {
  OXE_CodecInst codec = Opus(16000, oxe_test::kOpusPt);
  ASSERT_EQ(OXE_SetRecvPayloadType(channel_, &codec), 0);
  ASSERT_EQ(OXE_StartListen(channel_), 0);
  oxe_test::OpusPacketSource source(16000, 440.0, 16000);
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  source.Next(record.get(), 1000);
  // A packet of another kind is no error: the entry answers 0 and just notes it in the log.
  EXPECT_EQ(OXE_PacketRecvEX(channel_, record.get(), OXE_PACKET_RECORD_SIZE, OXE_PACK_RTCP), 0);
  EXPECT_TRUE(oxe_test::WaitUntil([&] { return Log().find("enPackType is not RTP") != std::string::npos; }));
  EXPECT_EQ(OXE_PacketRecvEX(channel_, record.get(), OXE_PACKET_RECORD_SIZE - 1, OXE_PACK_RTP), -1)
      << "a record shorter than the packet layout";
  EXPECT_EQ(OXE_PacketRecvEX(channel_, nullptr, OXE_PACKET_RECORD_SIZE, OXE_PACK_RTP), -1);
  // Each CSRC entry takes four bytes in RTP, so 15 of them need 60 bytes while the record claims
  // 10. The header check must refuse this before the list is skipped.
  record->ucCsrcCount = 15;
  record->uiDataLen = 10;  // CSRC list longer than the data
  EXPECT_EQ(OXE_PacketRecvEX(channel_, record.get(), OXE_PACKET_RECORD_SIZE, OXE_PACK_RTP), -1);
  // The failures above may already have written lines, so the loop is judged by the difference.
  const size_t lines = oxe_test::CountOf(Log(), "OXE_PacketRecvEX---");
  // Any 300 calls in a row contain at most two multiples of 250, wherever the counter stood
  // before, which gives the limit of 2 below.
  for (int i = 0; i < 300; ++i) OXE_PacketRecvEX(18, record.get(), OXE_PACKET_RECORD_SIZE, OXE_PACK_RTP);
  const size_t after = oxe_test::CountOf(Log(), "OXE_PacketRecvEX---");
  EXPECT_LE(after - lines, 2u) << "failures write a line only every 250th call";
}

TEST_F(OxeEntriesTest, AListeningChannelWithoutPacketsFallsSilentAndWarnsOnSchedule) {
  OXE_CodecInst codec = Opus(16000, oxe_test::kOpusPt);
  ASSERT_EQ(OXE_SetRecvPayloadType(channel_, &codec), 0);
  ASSERT_EQ(OXE_StartListen(channel_), 0);
  ASSERT_EQ(OXE_StartPlayout(channel_), 0);
  OXE_Channel* channel = nullptr;
  ASSERT_EQ(OXE_EngineRun_GetChannel(&channel, id_), 0);
  int16_t out[960];
  // The channel tolerates 50 pulls without a packet, 500 ms at 10 ms each; the flag is still 0
  // after pull 50 and becomes 1 with pull 51.
  for (int pull = 1; pull <= 51; ++pull) {
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = out;
    frame.iSampleRate = 16000;
    ASSERT_EQ(OXE_GetRenderFrame(&frame), 0);
    EXPECT_EQ(channel->ucTimedOut.load(), pull > 50 ? 1 : 0) << "after pull " << pull;
  }
  // A warning each second up to 10 s, then every second one: 24 s without
  // packets give the totals 1..10, 12, 14, ... 24.
  for (int pull = 52; pull <= 2500; ++pull) {
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = out;
    frame.iSampleRate = 16000;
    ASSERT_EQ(OXE_GetRenderFrame(&frame), 0);
  }
  // Ten warnings for the totals 1 to 10 and seven for 12, 14, 16, 18, 20, 22 and 24.
  EXPECT_EQ(oxe_test::CountOf(Log(), "Failed to Receive RTP Packet Over 1000 MilliSecond"), 17u);
  EXPECT_EQ(oxe_test::CountOf(Log(), "Total Time: 11 Second"), 0u) << "odd totals after 10 s are skipped";
  EXPECT_EQ(oxe_test::CountOf(Log(), "Total Time: 24 Second"), 1u);
}

}  // namespace
