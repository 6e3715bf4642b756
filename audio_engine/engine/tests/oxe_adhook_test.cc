// Data hooks: an engine-wide hook fires in the capture chain whatever channel
// it was registered with, the record a PCM hook receives, the slow-hook
// warning on the engine clock, codec hooks rewriting a payload within its
// buffer (and refused beyond it, through the send stream), unregistering and
// clearing a channel's hooks.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/device/oxe_audio_device_core_audio.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_adhook.h"
#include "audio_engine/utility/oxe_log.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/main_queue.h"
#include "support/testing/alloc_counter.h"

namespace {

namespace pa = platform::audio;

// Shared by the tests, the fixtures and the hook: a test sets the knobs before it fires a hook,
// then reads `records` afterwards.
struct HookSeen {
  // Copies of the records, taken by value. Their pData still points into the buffer of whoever
  // fired the hook, so use it only while that buffer is alive.
  std::vector<OXE_ADHookData> records;
  // A separate flag because a newLength of 0 is itself a tested answer (payload removed) and
  // cannot double as "leave the length alone".
  bool setLength = false;       // codec hooks: leave newLength in the record
  int32_t newLength = 0;
  uint32_t advanceClockMs = 0;  // how long the hook "takes" on the engine clock
  oxe_test::FakeClock* clock = nullptr;
  // Kept here because SetMs takes an absolute time. It has to match the clock's reading before the
  // first jump, or the first measured duration would not equal advanceClockMs.
  uint32_t now = 1000;
};
// A plain global that outlives each test, so both fixtures reset it in SetUp. RecordingHook writes
// here directly and ignores the record's pUser.
HookSeen g_seen;

// Copies the record before touching iLength, so `records` holds the length the engine delivered
// and not the hook's answer. The clock moves inside the call, which makes the caller measure the
// hook as slow without any real waiting.
int32_t RecordingHook(OXE_ADHookData* data) {
  g_seen.records.push_back(*data);
  if (g_seen.setLength) data->iLength = g_seen.newLength;
  if (g_seen.clock != nullptr && g_seen.advanceClockMs > 0) {
    g_seen.now += g_seen.advanceClockMs;
    g_seen.clock->SetMs(g_seen.now);
  }
  return 0;
}

// Exercises the hook table alone, with no conference, audio chain or log set up around it.
class OxeAdHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = HookSeen();
    ASSERT_EQ(OXE_ADHook_Init(dir_.path().c_str()), OXE_ADHOOK_OK);
  }
  void TearDown() override {
    // The table is process-wide state, so a hook left registered could fire in a later test.
    // Passing OXE_ADHOOK_CHANNELS, one past the last channel, clears every channel.
    OXE_ADHook_ChannelClear(OXE_ADHOOK_CHANNELS, 0);
    OXE_ADHook_UnInit();
  }
  oxe_test::TempDir dir_;
};

TEST_F(OxeAdHookTest, PcmRecordCarriesTheFrame) {
  ASSERT_EQ(OXE_ADHook_Register(4, 7, RecordingHook, &g_seen), OXE_ADHOOK_OK);
  int16_t pcm[320] = {0};
  OXE_ADHook_Trace(4, 7, pcm, 320, 32000, 1);
  OXE_ADHook_Trace(3, 7, pcm, 160, 16000, 1);  // another channel: not this hook
  ASSERT_EQ(g_seen.records.size(), 1u);
  const OXE_ADHookData& r = g_seen.records[0];
  EXPECT_EQ(r.iHookId, 7);
  EXPECT_EQ(r.pUser, &g_seen);
  EXPECT_EQ(r.iSampleRate, 0) << "32 kHz is not a rate hooks are told";
  EXPECT_EQ(r.iSamples, 320);
  // Lengths are in bytes: 320 mono samples of 16 bits make 640.
  EXPECT_EQ(r.iLength, 640);
  EXPECT_EQ(r.iLength2, 640);
  EXPECT_EQ(r.pData, pcm) << "the live frame";
  ASSERT_EQ(OXE_ADHook_UnRegister(4, 7), OXE_ADHOOK_OK);
  OXE_ADHook_Trace(4, 7, pcm, 160, 16000, 1);
  EXPECT_EQ(g_seen.records.size(), 1u) << "unregistered";
}

// Probes both ends of the id range (0 and 37 around 1 to 36), a null function, and the first
// channel past the end, 18.
TEST_F(OxeAdHookTest, RegistrationsAreChecked) {
  EXPECT_EQ(OXE_ADHook_Register(0, 0, RecordingHook, nullptr), OXE_ADHOOK_ERR_PARAM);
  EXPECT_EQ(OXE_ADHook_Register(0, 37, RecordingHook, nullptr), OXE_ADHOOK_ERR_PARAM);
  EXPECT_EQ(OXE_ADHook_Register(0, 6, nullptr, nullptr), OXE_ADHOOK_ERR_PARAM);
  EXPECT_EQ(OXE_ADHook_Register(18, 6, RecordingHook, nullptr), OXE_ADHOOK_ERR_PARAM);
  int16_t pcm[160] = {0};
  OXE_ADHook_Trace(18, 6, pcm, 160, 16000, 1);  // no channel 18: ignored
  EXPECT_TRUE(g_seen.records.empty());
}

TEST_F(OxeAdHookTest, ClearingChannelZeroKeepsItsEngineWideAndCodecHooks) {
  for (int32_t id : {3, 6, 7, 8, 9, 10, 34, 36}) {
    ASSERT_EQ(OXE_ADHook_Register(0, id, RecordingHook, nullptr), OXE_ADHOOK_OK);
  }
  OXE_ADHook_ChannelClear(0, 1);
  int16_t pcm[160] = {0};
  for (int32_t id : {3, 6, 7, 8, 34, 36}) OXE_ADHook_Trace(0, id, pcm, 160, 16000, 1);
  std::vector<int32_t> fired;
  for (const OXE_ADHookData& r : g_seen.records) fired.push_back(r.iHookId);
  // The order is that of the firing loop above, since each hook runs inside its OXE_ADHook_Trace
  // call.
  EXPECT_EQ(fired, (std::vector<int32_t>{3, 34, 36})) << "ids 6 to 8 of channel 0 are cleared";
  OXE_ADHook_ChannelClear(OXE_ADHOOK_CHANNELS, 0);
  OXE_ADHook_Trace(0, 3, pcm, 160, 16000, 1);
  EXPECT_EQ(g_seen.records.size(), 3u) << "channel 18 clears everything";
}

// `length` is both input and result: it enters as 40, and the hook's answer replaces it only from
// 0 up to the buffer size. The limit is inclusive, so 100 is taken, while 101 and -5 leave 40 in
// place.
TEST_F(OxeAdHookTest, CodecHookLengthMustStayWithinTheBuffer) {
  ASSERT_EQ(OXE_ADHook_Register(2, OXE_ADHOOK_DECODE_IN, RecordingHook, nullptr), OXE_ADHOOK_OK);
  uint8_t payload[100] = {1, 2, 3};
  struct Case {
    const char* name;
    int32_t newLength;
    int32_t expected;
  } cases[] = {
      {"shortened", 10, 10},
      {"removed", 0, 0},
      {"lengthened within the buffer", 100, 100},
      {"beyond the buffer: refused", 101, 40},
      {"negative: refused", -5, 40},
  };
  g_seen.setLength = true;
  for (const Case& c : cases) {
    g_seen.newLength = c.newLength;
    // Starts afresh at 40 for each case, so a refused answer shows up as an unchanged 40 and not
    // as the previous case's result.
    int32_t length = 40;
    OXE_ADHook_Trace2(2, OXE_ADHOOK_DECODE_IN, payload, &length, sizeof(payload));
    EXPECT_EQ(length, c.expected) << c.name;
  }
  int32_t length = 40;
  OXE_ADHook_Trace2(2, 11, payload, &length, sizeof(payload));  // not a codec hook id
  EXPECT_EQ(length, 40);
}

TEST_F(OxeAdHookTest, FiringAllocatesNothing) {
  // On the engine's fake clock: a hook the machine happened to hold up past
  // the slow-hook bound on the wall clock would be logged, and the log line
  // is not the firing's.
  oxe_test::FakeClock clock;
  clock.Install();
  // An empty hook stands in for RecordingHook, whose push_back would allocate and spoil the count.
  ASSERT_EQ(OXE_ADHook_Register(1, 6, [](OXE_ADHookData*) -> int32_t { return 0; }, nullptr),
            OXE_ADHOOK_OK);
  int16_t pcm[480] = {0};
  uint8_t payload[64] = {0};
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) {
      OXE_ADHook_Trace(1, 6, pcm, 480, 48000, 1);
      int32_t length = 64;
      OXE_ADHook_Trace2(1, OXE_ADHOOK_ENCODE_OUT, payload, &length, 64);
    }
    // Read while the scope is still open, so that uninstalling the clock and the test's own
    // assertion stay out of the count.
    allocations = scope.Count();
  }
  oxe_test::FakeClock::Uninstall();
  EXPECT_EQ(allocations, 0u);
}

// The capture chain with the real hook table behind the engine's links.
class OxeAdHookChainTest : public ::testing::Test {
 protected:
  // The log goes up before the hook table and the audio chain because the slow-hook test reads its
  // warning from the log file in dir_. The clock is also handed to g_seen, so hook and engine
  // share one time.
  void SetUp() override {
    g_seen = HookSeen();
    pa::Hardware().Reset();
    pa::Session().Reset();
    OXE_iOS_ResetForTest();
    pa::DeviceInfo info = pa::DefaultDeviceInfo();
    info.machine = "iPhone16,1";  // 16 kHz device
    pa::Session().SetDeviceInfo(info);
    clock_.Install();
    g_seen.clock = &clock_;
    ASSERT_EQ(OXE_Log_CreateLogWriteThread(), 0);
    ASSERT_EQ(OXE_Log_SetPath(dir_.path().c_str()), 0);
    OXE_Log_Enable(1);
    ASSERT_EQ(OXE_ADHook_Init(dir_.path().c_str()), OXE_ADHOOK_OK);
    ASSERT_EQ(OXE_Conf_Create(), 0);
    ASSERT_EQ(OXE_Audio_Create(), 0);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the audio chain goes before the conference, and the hooks are
    // cleared only once the chain that fires them is gone. The log is shut down after both.
    OXE_Audio_Destory();
    OXE_Conf_Destroy();
    pa::Main().Drain();
    OXE_ADHook_ChannelClear(OXE_ADHOOK_CHANNELS, 0);
    OXE_ADHook_UnInit();
    OXE_Log_Enable(0);
    OXE_Log_Uninit();
    oxe_test::FakeClock::Uninstall();
    pa::Session().Reset();
    pa::Hardware().Reset();
  }
  // Pushes one silent 10 ms frame through the capture chain: 160 samples at 16 kHz, or 320 bytes
  // for iLength. The hooks fire on this thread before it returns, so a test can check g_seen
  // straight away.
  void CaptureFrame() {
    int16_t in[160] = {0};
    int16_t out[960] = {0};
    OXE_AudioFrame f;
    memset(&f, 0, sizeof(f));
    f.psData = in;
    f.iLength = 320;
    f.iSampleRate = 16000;
    f.iBitsPerSample = 16;
    f.iChannels = 1;
    // The output takes the input's format and differs just in its buffer, which has room for more
    // samples than the input holds.
    OXE_AudioFrame o = f;
    o.psData = out;
    OXE_Audio_VQEUp(&f, &o);
  }
  oxe_test::TempDir dir_;
  oxe_test::FakeClock clock_;
};

// Registers on channel 5 although CaptureFrame names no channel, which shows that the channel is
// ignored for an engine-wide id.
TEST_F(OxeAdHookChainTest, HookThreeRegisteredOnChannelFiveFiresInTheCaptureChain) {
  ASSERT_EQ(OXE_ADHook_Register(5, 3, RecordingHook, nullptr), OXE_ADHOOK_OK);
  CaptureFrame();
  ASSERT_EQ(g_seen.records.size(), 1u) << "the echo-reference point fired once";
  EXPECT_EQ(g_seen.records[0].iHookId, 3);
  EXPECT_EQ(g_seen.records[0].iSampleRate, 16000);
  EXPECT_EQ(g_seen.records[0].iSamples, 160);
}

TEST_F(OxeAdHookChainTest, AHookTakingOver30MsIsLogged) {
  ASSERT_EQ(OXE_ADHook_Register(0, 4, RecordingHook, nullptr), OXE_ADHOOK_OK);
  // The limit is exclusive: the first frame moves the clock from 1000 to 1030 and stays silent,
  // the second from 1030 to 1061, and 31 ms is logged.
  g_seen.advanceClockMs = 30;
  CaptureFrame();
  const std::string warning = "[WARNING]OXE_ADHook_Trace Hook process enHookId 4 cost time exceed 30ms";
  EXPECT_EQ(oxe_test::ReadFile(dir_.File("OXE_MediaEngine.txt")).find(warning), std::string::npos)
      << "30 ms is within the limit";
  g_seen.advanceClockMs = 31;
  CaptureFrame();
  EXPECT_NE(oxe_test::ReadFile(dir_.File("OXE_MediaEngine.txt")).find(warning + ": 31(ms) used"),
            std::string::npos);
}

}  // namespace
