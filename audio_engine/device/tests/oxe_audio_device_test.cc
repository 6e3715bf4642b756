// The I/O unit module and the device layer over the virtual platform: 10 ms
// staging of the callbacks, the device-rate rule, session events, start
// failures, capabilities and the layer's stream handling.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/device/oxe_audio_device_session.h"
#include "audio_engine/device/tests/oxe_device_test_rig.h"
#include "support/testing/alloc_counter.h"

namespace {

using oxe_test::DeviceRig;
using Notes = std::vector<std::pair<int32_t, int32_t>>;
namespace pa = platform::audio;

class OxeIoUnitTest : public DeviceRig {};

// At 16 kHz a 10 ms frame is 160 samples, or 320 bytes of 16 bits. The first callback brings 1,024
// = 6 x 160 + 64; the second starts from those 64, and 1,088 = 6 x 160 + 128.
TEST_F(OxeIoUnitTest, InputCallbackCutsTenMillisecondFramesAndStagesTheRest) {
  CreateDevice("iPhone16,1");  // a 16 kHz device
  pa::Hardware().SetQuantumFrames(1024);
  StartWithInput();
  ASSERT_TRUE(pa::Hardware().Step(1));
  EXPECT_EQ(record_->captureCalls.load(), 6) << "1,024 samples give six frames of 160";
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(record_->captureBytes[i], 320) << "frame " << i;
    EXPECT_EQ(record_->captureRates[i], 16000) << "frame " << i;
  }
  EXPECT_EQ(OXE_iOS_GetCaptureStaged(), 64) << "the last 64 samples wait for the next callback";
  ASSERT_TRUE(pa::Hardware().Step(1));
  EXPECT_EQ(record_->captureCalls.load(), 12) << "64 staged + 1,024 new give six more";
  EXPECT_EQ(OXE_iOS_GetCaptureStaged(), 128);
}

// Each microphone sample holds its own index, so a lost, doubled or swapped sample shows up as a
// wrong value. Ten callbacks of 100 samples bring 1,000, of which six frames, 960 samples, are
// delivered and 40 stay staged.
TEST_F(OxeIoUnitTest, CapturedSamplesKeepTheirOrderAcrossStaging) {
  CreateDevice("iPhone16,1");
  pa::Hardware().SetQuantumFrames(100);  // never a whole frame per callback
  auto mic = std::make_shared<pa::MemorySource>(16000);
  std::vector<int16_t> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  mic->Push(ramp.data(), ramp.size());
  pa::Hardware().SetMicrophone(mic);
  StartWithInput();
  ASSERT_TRUE(pa::Hardware().Step(10));
  ASSERT_EQ(record_->capturedSamples.load(), 960);
  // The assertion ends the test at the first mismatch; after one shift all later samples would
  // differ too.
  for (int32_t i = 0; i < 960; ++i) {
    ASSERT_EQ(record_->captured[i], i) << "sample " << i << " moved";
  }
}

// At 44.1 kHz one pull is 441 samples while the hardware asks for 256. The first request leaves
// 441 - 256 = 185; the second needs another pull and leaves 185 + 441 - 256 = 370.
TEST_F(OxeIoUnitTest, RenderCallbackServesAnySizeFromTenMillisecondPulls) {
  CreateDevice("x86_64");  // not a new phone: 44.1 kHz
  pa::Hardware().SetQuantumFrames(256);
  auto speaker = std::make_shared<pa::MemorySink>();
  pa::Hardware().SetSpeaker(speaker);
  StartWithInput();
  ASSERT_TRUE(pa::Hardware().Step(1));
  EXPECT_EQ(record_->renderCalls.load(), 1) << "one 441-sample pull serves 256";
  EXPECT_EQ(OXE_iOS_GetRenderLeftover(), 185);
  ASSERT_TRUE(pa::Hardware().Step(1));
  EXPECT_EQ(record_->renderCalls.load(), 2) << "185 kept + one more pull serve the next 256";
  EXPECT_EQ(OXE_iOS_GetRenderLeftover(), 370);
  ASSERT_TRUE(pa::Hardware().Step(8));
  const std::vector<int16_t> played = speaker->Samples();
  // Ten requests of 256 samples. The rendered signal counts up from 0, so comparing with the index
  // proves that no sample is lost or repeated where one pull ends and the next begins.
  ASSERT_EQ(played.size(), 2560u);
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i], static_cast<int16_t>(i)) << "sample " << i << " out of order";
  }
}

// Counts heap allocations made inside the callbacks once the first four quanta have passed, so
// buffers that are set up on first use do not count.
TEST_F(OxeIoUnitTest, CallbacksAllocateNothingAfterWarmUp) {
  CreateDevice("x86_64");
  pa::Hardware().SetQuantumFrames(256);
  StartWithInput();
  ASSERT_TRUE(pa::Hardware().Step(4));  // warm-up
  std::atomic<size_t> allocations{0};
  std::optional<rtc_testing::AllocScope> scope;
  // The observer is called before and after each callback. The counting scope opens on the first
  // call and is read and closed on the second, which leaves allocations made between callbacks out
  // of the sum.
  pa::Hardware().SetCallbackObserver([&](bool before) {
    if (before) {
      scope.emplace();
    } else if (scope.has_value()) {
      allocations += scope->Count();
      scope.reset();
    }
  });
  ASSERT_TRUE(pa::Hardware().Step(50));
  // The observer refers to local variables by reference, so it has to be removed before the test
  // returns.
  pa::Hardware().SetCallbackObserver(nullptr);
  EXPECT_EQ(allocations.load(), 0u) << "the input and render callbacks allocated";
  // Shows that the zero above was measured on working callbacks: 54 x 256 = 13,824 samples hold 31
  // frames of 441, and 30 is the lower bound asked for.
  EXPECT_GE(record_->captureCalls.load(), 30) << "54 quanta of 256 samples hold 31 frames";
}

TEST_F(OxeIoUnitTest, DeviceRateFollowsTheMachineGeneration) {
  struct Case {
    const char* machine;
    uint32_t rate;
    int32_t latencyParam;
  };
  // The pairs around the limit matter most: iPhone15,2 and iPhone15,4 share a generation number
  // but differ in rate, and iPhone16,3 is in no list yet passes by its number. iPads, iPods and
  // the simulator's x86_64 keep 44.1 kHz.
  const Case cases[] = {
      {"iPhone16,1", 16000, 67}, {"iPhone16,3", 16000, 67}, {"iPhone15,4", 16000, 67},
      {"iPhone15,2", 44100, 67}, {"iPhone3,1", 44100, 80},  {"iPad14,1", 44100, 67},
      {"iPod4,1", 44100, 80},    {"x86_64", 44100, 67},
  };
  for (const Case& c : cases) {
    CreateDevice(c.machine);
    uint32_t rate = 0;
    ASSERT_EQ(OXE_AudDev_GetCapDevFreq(&rate), 0) << c.machine;
    EXPECT_EQ(rate, c.rate) << c.machine;
    EXPECT_EQ(OXE_iOS_GetClkLatencyParam(), c.latencyParam)
        << c.machine << ": the short buffer is asked for on capable machines";
    // Each machine needs a device of its own, because the rate is judged for the machine the
    // device was created on.
    OXE_AudDev_Shutdown();
  }
  // Eleven digits exceed the limit of nine, so the parser answers its marker for no generation
  // instead of an overflowed number.
  EXPECT_EQ(OXE_AudioDevice_AudioSession::parseGenerationFromIdentifier("iPhone99999999999,1"),
            INT32_MAX)
      << "a number too long reads as no generation";
}

// ---- session events ---------------------------------------------------------

class OxeSessionEventTest : public DeviceRig {};

// Each note is a pair of event number and value. Event 15 tells of headphones, 3 for added and 2
// for removed, and event 18 carries the new route, so a plug or unplug raises both in that order.
TEST_F(OxeSessionEventTest, HeadphonesAfterReceiverRaiseDeviceEventThenRoute) {
  CreateDevice("x86_64");
  StartWithInput();  // activates the session: one route change to the receiver
  // The start (this thread) and the route (main queue) come in either order.
  Notes started = Notifications();
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (Notes{{18, 3}, {24, -1}}))
      << "stream starting and the receiver route of the first activation";
  // The lists are compared whole, so notes of the start have to be cleared before each step.
  ClearRecords();
  pa::Session().ChangeRoute({"Headphones"}, pa::kReasonNewDeviceAvailable);
  EXPECT_EQ(Notifications(), (Notes{{15, 3}, {18, 4}})) << "headphones added, route 4";
  ClearRecords();
  pa::Session().ChangeRoute({"Receiver"}, pa::kReasonOldDeviceUnavailable);
  EXPECT_EQ(Notifications(), (Notes{{15, 2}, {18, 3}})) << "headphones removed, route 3";
  ClearRecords();
  // Repeats the current route with a different reason: event 18 depends on the route having
  // changed, not on a notification having come.
  pa::Session().ChangeRoute({"Receiver"}, pa::kReasonCategoryChange);
  EXPECT_EQ(Notifications(), Notes{}) << "the same route again raises nothing";
}

TEST_F(OxeSessionEventTest, FirstRouteChangeToHeadphonesReportsAddedThenRemoved) {
  CreateDevice("x86_64");  // observers registered, session never activated
  // No stream was started, so no receiver route came before. In the test above, where one did, the
  // same change raises no removed event.
  pa::Session().ChangeRoute({"Headphones"}, pa::kReasonNewDeviceAvailable);
  // With no earlier route the previous route becomes the new one, so the same
  // change also reads as headphones removed.
  EXPECT_EQ(Notifications(), (Notes{{15, 3}, {15, 2}, {18, 4}}));
}

// Follows one interruption through both halves: the unit stops, both directions are remembered as
// pending, and the end restarts them without any call from the application.
TEST_F(OxeSessionEventTest, InterruptionStopsTheUnitAndItsEndRestartsIt) {
  CreateDevice("x86_64");
  // Needed for the whole test: by default the engine ignores interruptions, as the next test
  // shows.
  OXE_iOS_SetDealInterruptByEngine(1);
  StartWithInput();
  ClearRecords();
  pa::Session().BeginInterruption();
  EXPECT_EQ(Notifications(), (Notes{{22, 1}}));
  {
    std::lock_guard<std::mutex> hold(record_->lock);
    EXPECT_EQ(record_->errCodes, (Notes{{OXE_DEVNOTIFY_CAPTURE, OXE_DEVERR_NOT_ACTIVE}}))
        << "capture device code 8224";
  }
  EXPECT_EQ(OXE_iOS_IsUnitRunning(), 0);
  EXPECT_EQ(OXE_iOS_IsInterrupted(), 1);
  // Pending directions add up like the direction numbers: 1 for capture plus 2 for render.
  EXPECT_EQ(OXE_iOS_GetPending(), 3) << "both directions wait for a restart";
  ClearRecords();
  pa::Session().EndInterruption(true);
  // The order matters: the stream start, event 24, is reported before the interruption's end,
  // event 22 with 0.
  EXPECT_EQ(Notifications(), (Notes{{24, -1}, {22, 0}}));
  EXPECT_EQ(OXE_iOS_IsUnitRunning(), 1) << "the end of the interruption restarts the unit";
  EXPECT_EQ(OXE_iOS_IsInterrupted(), 0);
  ASSERT_TRUE(pa::Hardware().Step(1));
  EXPECT_GT(record_->renderCalls.load(), 0) << "sound flows again";
}

TEST_F(OxeSessionEventTest, InterruptionsAreIgnoredUnlessTheEngineHandlesThem) {
  CreateDevice("x86_64");
  StartWithInput();
  ClearRecords();
  pa::Session().BeginInterruption();
  // An ignored interruption raises no notification and leaves the unit running; the log is the one
  // trace it leaves.
  EXPECT_EQ(Notifications(), Notes{});
  EXPECT_EQ(OXE_iOS_IsUnitRunning(), 1) << "the unit is left to the application";
  EXPECT_TRUE(LogHas("interruptionType=1 but ignored"));
  pa::Session().EndInterruption(false);  // no type key: read as an end
  EXPECT_TRUE(LogHas("interruptionType=0 but ignored"));
}

// Covers the second way out of an interruption, where the session never reports an end and the
// finished phone call has to bring the sound back.
TEST_F(OxeSessionEventTest, CallEndResumesAsAnInterruptionEndAfterItsDelay) {
  CreateDevice("x86_64");
  OXE_iOS_SetDealInterruptByEngine(1);
  StartWithInput();
  pa::Session().BeginInterruption();
  pa::Main().Drain();
  ASSERT_EQ(OXE_iOS_IsInterrupted(), 1);
  pa::Hardware().SetSuspended(false);  // the call ended without the session saying so
  pa::Session().ReportCall(pa::CallState::kDisconnected);
  // Runs the work that is due now. The delayed resume stays queued until FireDelayed, so the test
  // checks both sides of the delay without waiting 1.5 s.
  pa::Main().Drain();
  EXPECT_EQ(OXE_iOS_IsInterrupted(), 1) << "nothing happens before the 1.5 s delay";
  pa::Main().FireDelayed();
  pa::Main().Drain();
  EXPECT_EQ(OXE_iOS_IsInterrupted(), 0);
  EXPECT_EQ(OXE_iOS_IsUnitRunning(), 1);
}

// Start attempts are limited to five. After that the failure counts as an interruption, and the
// direction stays pending until the application becomes active.
TEST_F(OxeSessionEventTest, LowPriorityStartFailuresGiveUpAfterFiveAttempts) {
  CreateDevice("x86_64");
  OXE_iOS_SetDealInterruptByEngine(1);
  // Exactly five failures are prepared, and the five attempts use them all up. The start after the
  // application becomes active is the sixth and succeeds.
  pa::Hardware().FailInitialize(pa::kSessionErr_InsufficientPriority, 5);
  EXPECT_EQ(OXE_AudDev_StartOutputStream(), OXE_AUDDEV_ERR_STREAM);
  EXPECT_EQ(pa::Hardware().initializeCalls(), 5u);
  EXPECT_TRUE(LogHas("Too many initialization attempts."));
  EXPECT_EQ(OXE_iOS_IsInterrupted(), 1) << "'!pri' is taken as an interruption";
  EXPECT_EQ(OXE_iOS_GetPending(), 2) << "render waits for the application to become active";
  EXPECT_EQ(OXE_AudDev_IsRdrRunning(), 0);
  pa::Session().PostApplicationEvent(pa::SessionEvent::kAppDidBecomeActive);
  pa::Main().Drain();
  EXPECT_EQ(OXE_iOS_IsUnitRunning(), 1) << "becoming active starts the pending direction";
  EXPECT_EQ(OXE_iOS_IsInterrupted(), 0);
}

TEST_F(OxeSessionEventTest, OutputVolumeChangeIsReportedOnce) {
  CreateDevice("x86_64");
  ClearRecords();
  pa::Session().SetOutputVolume(0.75f);
  // The pair for event 2 holds no volume, just -1; the value itself is recorded apart and checked
  // below.
  EXPECT_EQ(Notifications(), (Notes{{2, -1}}));
  EXPECT_FLOAT_EQ(record_->volume, 0.75f);
}

// After a reset of the media services the old unit is of no use, so a new one must be initialised
// and both directions that ran before must run again.
TEST_F(OxeSessionEventTest, MediaServicesResetRebuildsTheDevice) {
  CreateDevice("x86_64");
  StartWithInput();
  ASSERT_EQ(OXE_AudDev_StartOutputStream(), 0);
  ASSERT_EQ(OXE_AudDev_StartInputStream(), 0);
  // Taken after the starts, so that the initialisations they caused are not mistaken for the
  // rebuild.
  const uint64_t before = pa::Hardware().initializeCalls();
  pa::Session().ResetMediaServices();
  pa::Main().Drain();
  EXPECT_GT(pa::Hardware().initializeCalls(), before) << "a new unit was initialised";
  EXPECT_EQ(OXE_AudDev_IsRdrRunning(), 1);
  EXPECT_EQ(OXE_AudDev_IsCapRunning(), 1);
}

// ---- capabilities and the device layer ----------------------------------------

class OxeDeviceLayerTest : public DeviceRig {};

// Checks the port names against the route numbers through both readers, which have to agree on
// result and value.
TEST_F(OxeDeviceLayerTest, RouteCapabilityMapsThePortTypes) {
  CreateDevice("x86_64");
  struct Case {
    std::vector<std::string> outputs;
    int32_t result;
    int32_t route;
  };
  // The value -7 is no route, so finding it afterwards proves that the call left the output alone.
  // LineOut shows why the result is not enough: it answers 0 without writing a route.
  const Case cases[] = {
      {{"Speaker"}, 0, OXE_ROUTE_SPEAKER},
      {{"BluetoothHFP"}, 0, OXE_ROUTE_BLUETOOTH},
      {{"BluetoothA2DPOutput"}, 0, OXE_ROUTE_BLUETOOTH},
      {{"Receiver"}, 0, OXE_ROUTE_RECEIVER},
      {{"Headphones"}, 0, OXE_ROUTE_HEADPHONES},
      {{"LineOut"}, 0, -7},  // known, leaves the value as it was
      {{"HDMI"}, OXE_AUDDEV_ERR_STREAM, -7},
      {{""}, OXE_AUDDEV_ERR_STREAM, -7},  // no port type: "currentRouteFailed"
      {{}, OXE_AUDDEV_ERR_STREAM, -7},
  };
  for (const Case& c : cases) {
    pa::Session().ChangeRoute(c.outputs, pa::kReasonUnknown);
    // The last case has no output at all, and reading its first element would be undefined.
    const std::string port = c.outputs.empty() ? "none" : c.outputs[0];
    int32_t route = -7;
    EXPECT_EQ(OXE_AudDev_GetAudioRoute(&route), c.result) << port;
    EXPECT_EQ(route, c.route) << port;
    // Reset to the marker, since otherwise the second reader would pass on the value left by the
    // first.
    route = -7;
    EXPECT_EQ(OXE_AudDev_GetPlayRoute(&route), c.result) << port << ": the capture chain's reading";
    EXPECT_EQ(route, c.route) << port << ": the capture chain's reading";
  }
  // The application renders: the device plays to no route.
  OXE_AudDev_SetExternal(OXE_DEV_RENDER);
  int32_t route = -7;
  // Once the application does the rendering, the call fails although the session still has a
  // route, and the value is left as it was.
  EXPECT_EQ(OXE_AudDev_GetPlayRoute(&route), OXE_AUDDEV_ERR_STREAM);
  EXPECT_EQ(route, -7);
}

// Getting and setting refuse an unknown capability with different codes, 8211 and 8209, so callers
// cannot test for one code in both cases. The volume can be read but not set.
TEST_F(OxeDeviceLayerTest, UnknownCapabilitiesAreRefused) {
  CreateDevice("x86_64");
  const OXE_AudDevStream* stream = OXE_iOS_CoreAudio_GetFactory()->pfnCreateStream(
      OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE_AND_RENDER));
  ASSERT_NE(stream, nullptr);
  int32_t value = 0;
  EXPECT_EQ(stream->pfnGetCap(12345, &value), OXE_AUDDEV_ERR_ARG) << "unknown on get: 8211";
  EXPECT_EQ(stream->pfnSetCap(12345, 1), OXE_AUDDEV_ERR_STREAM) << "unknown on set: 8209";
  EXPECT_EQ(stream->pfnSetCap(OXE_AUDDEV_CAP_ROUTE, 2), OXE_AUDDEV_ERR_ARG) << "route above 1";
  EXPECT_EQ(stream->pfnSetCap(OXE_AUDDEV_CAP_OUTPUT_VOLUME, 50), OXE_AUDDEV_ERR_STREAM);
  EXPECT_EQ(stream->pfnGetCap(OXE_AUDDEV_CAP_DEFAULT_ROUTE, &value), OXE_AUDDEV_ERR_ARG);
  EXPECT_EQ(stream->pfnGetCap(OXE_AUDDEV_CAP_OUTPUT_VOLUME, &value), 0);
  // Volume is scaled by 10,000 to fit an integer: 0.5 x 10,000 = 5,000.
  EXPECT_EQ(value, 5000) << "volume 0.5 reads as 5000";
  EXPECT_EQ(stream->pfnGetCap(OXE_AUDDEV_CAP_EC, &value), 0);
  EXPECT_EQ(value, 1) << "the voice-processing unit is in use";
}

// A stream for capture does not cover both directions and is rebuilt. The stream for both then
// covers a request for render alone, so it is kept and its running output goes on.
TEST_F(OxeDeviceLayerTest, StreamsAreRebuiltOnlyWhenTheyCoverLess) {
  ASSERT_EQ(OXE_AudDev_System_Init(OXE_DEV_CAPTURE_AND_RENDER), 0);
  ASSERT_EQ(OXE_AudDev_CreateStream(OXE_DEV_CAPTURE, OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE)), 0);
  ASSERT_EQ(OXE_AudDev_CreateStream(OXE_DEV_CAPTURE_AND_RENDER,
                                    OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE_AND_RENDER)),
            0);
  EXPECT_TRUE(LogHas("old device caps exists (cap:1 rdr:0), now rebuild the device"));
  ASSERT_EQ(OXE_AudDev_StartOutputStream(), 0);
  const uint64_t calls = pa::Hardware().initializeCalls();
  ASSERT_EQ(OXE_AudDev_CreateStream(OXE_DEV_RENDER, OXE_AudDev_SetStreamParam(1, OXE_DEV_RENDER)), 0);
  EXPECT_EQ(OXE_AudDev_IsRdrRunning(), 1) << "a stream made for both covers render: kept running";
  EXPECT_EQ(OXE_AudDev_StartOutputStream(), 0);
  EXPECT_EQ(pa::Hardware().initializeCalls(), calls) << "a running output is not started again";
  // Three streams were asked for, and just the second request caused a rebuild.
  EXPECT_EQ(oxe_test::CountOf(Log(), "now rebuild the device"), 1u);
}

// With both directions handled by the application there is no device to restart, so a restart must
// not bring one back.
TEST_F(OxeDeviceLayerTest, RestartWithBothDirectionsExternalDoesNothing) {
  CreateDevice("x86_64");
  // Capture to the application, then render: the device goes with the second.
  OXE_AudDev_ClearCaptureState();
  OXE_AudDev_SetExternal(OXE_DEV_CAPTURE);
  OXE_AudDev_Shutdown_Render();
  OXE_AudDev_Set_CurCapture_To_Render();
  EXPECT_EQ(OXE_iOS_HasUnit(), 0) << "no device remains";
  const uint64_t before = pa::Hardware().initializeCalls();
  // Tries capture, render and both, the three direction numbers.
  for (int32_t type = 1; type <= 3; ++type) OXE_AudDev_RestartDevice(type);
  EXPECT_EQ(pa::Hardware().initializeCalls(), before);
  EXPECT_EQ(OXE_AudDev_IsExtCapture(), 1);
  EXPECT_EQ(OXE_AudDev_IsExtRender(), 1);
}

// An empty queue has to answer -1 without changing the caller's record; a filled one copies
// length, rate and samples into it.
TEST_F(OxeDeviceLayerTest, EmptyMusicQueueLeavesTheRecordUntouched) {
  ASSERT_EQ(OXE_AudDev_CreateBgmCapDataPool(), 0);
  int16_t data[480] = {0};
  OXE_AudioFrame record;
  memset(&record, 0, sizeof(record));
  record.psData = data;
  // An arbitrary length that no music frame here has, so a change by the failed call would be
  // seen.
  record.iLength = 1234;
  EXPECT_EQ(OXE_AudDev_GetBgmCapData(&record, 960), -1);
  EXPECT_EQ(record.iLength, 1234);
  OXE_AudioFrame frame = record;
  int16_t music[480];
  for (int i = 0; i < 480; ++i) music[i] = static_cast<int16_t>(i);
  // The copied record still points to the output array, so the frame gets its own samples here.
  // Otherwise the data would already be in place before the queue delivered it.
  frame.psData = music;
  // 480 samples of 2 bytes each make 960 bytes, 10 ms at 48 kHz.
  frame.iLength = 960;
  frame.iSampleRate = 48000;
  ASSERT_EQ(OXE_AudDev_PutBgmCapData(&frame), 0);
  EXPECT_EQ(OXE_AudDev_GetBgmCapData(&record, 960), 0);
  EXPECT_EQ(record.iLength, 960);
  EXPECT_EQ(record.iSampleRate, 48000);
  // The last sample proves that the whole frame was copied into the caller's own buffer, which
  // held zeros before.
  EXPECT_EQ(data[479], 479);
  OXE_AudDev_DestroyBgmCapDataPool();
}

}  // namespace
