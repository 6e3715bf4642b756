// A video call through the public interface only: two sessions in one
// process, each with a camera stand-in drawing a generated moving pattern
// with its frame number stamped in, H.264 at 640x360 and 800 kbit/s. Every
// packet a session's send function gets is carried by the test's network
// thread into the other session with MEDIA_RecvPacket; each session renders
// the far side's pictures into a window of its own. The windows' pictures
// must come in order and match the pictures the far camera drew, also with
// a tenth of the video packets lost on the way; SRTP protects both
// directions with fresh keys. The video statistics event each session
// hands the application must carry what the call did: sizes, frame and bit
// rates near what was sent, and the losses of a lossy network. The layer's
// teardown must leave no thread of its own behind (the address sanitizer's
// leak check covers the memory).
//
// The pictures' tests run on the wall clock: the cameras run in real time
// at their rate and the test only waits, with generous bounds, for the
// pictures it needs. The statistics' tests judge rates and periods, which
// a slow machine (a sanitizer's, a busy one) would change: they run the
// call on virtual time (platform/os/step_clock.h), the cameras stepped at
// their rate and the network carried by the test's thread between steps,
// so what the reports say does not depend on the machine.
#include "media/session/tests/media_video_call_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/video/rtc_video_statistics.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"

namespace media_video_call_test {
namespace {

TEST_F(MediaVideoCallTest, PicturesFlowBothWays) {
  OpenVideo(0);
  OpenVideo(1);
  const bool arrived = rtc_testing::WaitUntil(
      [&] {
        return shown_[0].count.load() >= kPicturesWanted &&
               shown_[1].count.load() >= kPicturesWanted;
      },
      kCallBoundMs);
  EXPECT_TRUE(arrived) << "pictures shown: A " << shown_[0].count.load() << ", B "
                       << shown_[1].count.load() << "; video RTP sent: A "
                       << g_network.VideoRtp(0) << ", B " << g_network.VideoRtp(1);
  ExpectPicturesOfTheFarSide(0, 34.0, 0);
  ExpectPicturesOfTheFarSide(1, 34.0, 0);
}

// B's camera gives nothing until the capture restarts it, and A's window
// shows B's pictures again, still in the order they were taken. (The
// capture restarts a camera once; on a starved machine it may have done so
// before the stall: then the stall ends at once and the order across that
// restart is checked.)
TEST_F(MediaVideoCallTest, PicturesStayInOrderAcrossACameraRestart) {
  OpenVideo(0);
  OpenVideo(1);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return shown_[0].count.load() >= 10; }, kCallBoundMs));
  g_stalled[1].store(true);
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return g_restarted[1].load(); }, kCallBoundMs))
      << "the stalled camera was not restarted";
  const uint32_t firstAfter = g_drawn[1].load() + kPatternOffset[1];
  g_stalled[1].store(false);
  const bool back = rtc_testing::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> hold(shown_[0].lock);
        return std::count_if(shown_[0].numbers.begin(), shown_[0].numbers.end(),
                             [&](uint32_t number) { return number >= firstAfter; }) >= 10;
      },
      kCallBoundMs);
  EXPECT_TRUE(back) << "pictures shown after the restart: A " << shown_[0].count.load();
  ExpectPicturesOfTheFarSide(0, 34.0, 0);
}

// One video packet in ten lost on the way, both ways: forward error
// correction and retransmission repair what they can, and what is shown
// stays a clean picture of the far camera.
TEST_F(MediaVideoCallTest, PicturesSurviveTenPercentLoss) {
  g_network.SetVideoLoss(0.10);
  OpenVideo(0);
  OpenVideo(1);
  const bool arrived = rtc_testing::WaitUntil(
      [&] {
        return shown_[0].count.load() >= kPicturesWanted &&
               shown_[1].count.load() >= kPicturesWanted;
      },
      kCallBoundMs);
  EXPECT_TRUE(arrived) << "pictures shown: A " << shown_[0].count.load() << ", B "
                       << shown_[1].count.load();
  printf("[ measure  ] video RTP lost on the way: A to B %llu of %llu, B to A %llu of %llu\n",
         static_cast<unsigned long long>(g_network.VideoRtpLost(0)),
         static_cast<unsigned long long>(g_network.VideoRtp(0) + g_network.VideoRtpLost(0)),
         static_cast<unsigned long long>(g_network.VideoRtpLost(1)),
         static_cast<unsigned long long>(g_network.VideoRtp(1) + g_network.VideoRtpLost(1)));
  EXPECT_GT(g_network.VideoRtpLost(0), 0u);
  EXPECT_GT(g_network.VideoRtpLost(1), 0u);
  ExpectPicturesOfTheFarSide(0, 28.0, 5);
  ExpectPicturesOfTheFarSide(1, 28.0, 5);
}

// How a rate figure of a report counts what the network carried.
struct Rate {
  uint32_t Moment::*quantity;
  double perMs;         // the figure's unit per quantity per millisecond
  int64_t latestEndMs;  // its stretch ends at most this long before the report
  int64_t longestMs;    // and lasts at most this long
  bool fromFirst;       // and starts no earlier than the first moment
};
// Bit rates count about the last second (the pacer's statistics window).
constexpr Rate kKbitPerSecond{&Moment::bytes, 8.0, 3000, 4000, false};
// The network layer's frame rate counts the pictures sent from a window's
// first to its last picture once more than a second has passed: a stall
// stretches the window (to under one picture a second, a rate of 0), and
// after the last picture the figure stays until the next. Its stretches
// start with the stream, so that one at ease carries at least two pictures a
// second and a figure stuck at 0 has no stretch.
constexpr Rate kFramesPerSecond{&Moment::frames, 1000.0, 10000, 10000, true};

// A rate figure of a report counts a second or a few, and on a starved
// core those may carry far less or far more than the mean. True when some
// stretch of `moments` of at least 0.95 s, ending shortly before the
// report at `atMs`, carried `figure` within a factor of two: a figure in
// the wrong unit (bytes for bits, bit/s for kbit/s, pictures a minute) has
// no such stretch on a steady call.
bool SomeRecentStretchCarries(const std::vector<Moment>& moments, int64_t atMs, uint32_t figure,
                              const Rate& rate = kKbitPerSecond) {
  std::vector<uint64_t> upTo(moments.size() + 1, 0);  // quantity of moments[0, i)
  for (size_t i = 0; i < moments.size(); ++i) upTo[i + 1] = upTo[i] + moments[i].*rate.quantity;
  // Quantity of the moments in (from, to].
  auto quantityIn = [&](int64_t from, int64_t to) {
    auto after = [&](int64_t ms) {
      return std::upper_bound(moments.begin(), moments.end(), ms,
                              [](int64_t t, const Moment& m) { return t < m.ms; }) -
             moments.begin();
    };
    return upTo[after(to)] - upTo[after(from)];
  };
  for (int64_t end = atMs - rate.latestEndMs; end <= atMs; end += 10) {
    for (int64_t length = 950; length <= rate.longestMs; length += 50) {
      if (rate.fromFirst && (moments.empty() || end - length < moments.front().ms)) break;
      const double carried =
          static_cast<double>(quantityIn(end - length, end)) * rate.perMs / length;
      if (figure >= std::floor(carried / 2.0) && figure <= std::ceil(carried * 2.0)) return true;
    }
  }
  return false;
}

// What a video statistics report must show of a call in which `side`
// sends its camera and shows the far side's (one layer each way).
void ExpectStatisticsOfTheCall(int side, const DotReport& report, const DotReport& before,
                               const DotReport& farReport, bool lossy) {
  const RtcStatsRecord& r = report.record;
  const RtcStatsEncEntry& enc = r.astEnc[0];
  const RtcStatsDecEntry& dec = r.astDec[0];
  const RtcStatsRenderEntry& render = r.astRender[0];  // the one track's slot
  const double periodMs = kDotPeriodSeconds * 1000.0;
  const uint64_t networkBytes = report.networkBytesSent - before.networkBytesSent;
  const double sentKbps = static_cast<double>(enc.ulBytesSent) * 8.0 / periodMs;
  const double receivedKbps = static_cast<double>(dec.ulRcvBytes) * 8.0 / periodMs;
  printf("[ measure  ] side %d: sent %ux%u at %u fps, %u kbit/s (period %.0f), %llu of the "
         "network's %llu bytes, loss %u%% (mean %u), rtt %u ms; received %ux%u at %u fps, "
         "%u kbit/s (period %.0f), loss %u%% (mean %u), %u NACKs; capture %ux%u %u/%u fps, "
         "local view %u fps, far view %u fps\n",
         side, enc.uiActWidth, enc.uiActHeight, enc.uiFps, enc.uiBitrate, sentKbps,
         static_cast<unsigned long long>(enc.ulBytesSent),
         static_cast<unsigned long long>(networkBytes), enc.usLoss, enc.usMeanLoss, enc.uiRtt,
         dec.uiActWidth, dec.uiActHeight, dec.usFrameRate, dec.uiBitrate, receivedKbps, dec.usLoss,
         dec.usMeanLoss, dec.uiNackRequests, r.uiCapOutWidth, r.uiCapOutHeight, r.uiCapFpsBeforePre,
         r.uiCapFpsAfterPre, r.uiLocalRenderFps, render.uiFps);
  SCOPED_TRACE(testing::Message() << "side " << side << (lossy ? ", lossy network" : ""));

  // The up stream: the layer asked for, what the encoder made of the
  // camera, and what left for the network.
  ASSERT_EQ(r.uiEncCount, 1u) << "one up stream";
  EXPECT_EQ(enc.uiSsrc, kSsrc[side]);
  EXPECT_EQ(enc.uiWidth, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(enc.uiHeight, static_cast<uint32_t>(kHeight));
  EXPECT_EQ(enc.uiActWidth, static_cast<uint32_t>(kWidth)) << "pictures encoded at the call's size";
  EXPECT_EQ(enc.uiActHeight, static_cast<uint32_t>(kHeight));
  EXPECT_EQ(enc.uiProtocol, kH264Protocol);
  for (uint32_t fps :
       {enc.uiFps, enc.uiActFps, enc.uiFpsBeforeEncode, enc.uiFpsBeforeSend, enc.uiFpsAfterSend}) {
    EXPECT_LE(fps, static_cast<uint32_t>(2 * kFps)) << "about what the camera gives";
  }
  for (uint32_t fps : {enc.uiFps, enc.uiFpsBeforeEncode, enc.uiFpsBeforeSend}) {
    EXPECT_GE(fps, 1u) << "pictures flow";
  }
  // The network layer's frame rate: pictures that left, as the wire saw them.
  for (uint32_t fps : {enc.uiActFps, enc.uiFpsAfterSend}) {
    EXPECT_TRUE(
        SomeRecentStretchCarries(g_network.VideoSent(side), report.atMs, fps, kFramesPerSecond))
        << "no recent stretch sent " << fps << " pictures a second";
  }
  EXPECT_GT(enc.uiEncodedFrames, 0u);
  EXPECT_LE(enc.uiBitrate, kBitrate * 3 / 2) << "the send rate keeps to the layer's rate";
  // The bytes of the period are those the application's send function got,
  // less the SRTP tags it added; the stream counts a packet when it enters
  // the pacer, so a frame still queued there at the period's end counts
  // early.
  EXPECT_GT(enc.ulBytesSent, networkBytes * 3 / 4);
  EXPECT_LT(enc.ulBytesSent, networkBytes * 5 / 4);
  // The bit rate is about the last second's.
  EXPECT_TRUE(SomeRecentStretchCarries(g_network.VideoSent(side), report.atMs, enc.uiBitrate))
      << "no recent second carried the send bit rate of " << enc.uiBitrate << " kbit/s";

  // The receive track: the far camera's layer as it arrived and decoded.
  ASSERT_EQ(r.uiDecCount, 1u) << "one receive track";
  const RtcStatsEncEntry& farEnc = farReport.record.astEnc[0];
  EXPECT_EQ(dec.uiSsrc, kSsrc[1 - side]);
  EXPECT_EQ(dec.uiWidth, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(dec.uiHeight, static_cast<uint32_t>(kHeight));
  EXPECT_EQ(dec.uiActWidth, static_cast<uint32_t>(kWidth)) << "decoded at the far side's size";
  EXPECT_EQ(dec.uiActHeight, static_cast<uint32_t>(kHeight));
  EXPECT_EQ(dec.uiProtocol, kH264Protocol);
  EXPECT_GE(dec.usFrameRate, 1u);
  EXPECT_LE(dec.usFrameRate, static_cast<uint32_t>(2 * kFps));
  EXPECT_GT(dec.uiDecodedFrames, 0u);
  EXPECT_GT(dec.ulStartTime, 0u);
  EXPECT_EQ(dec.uiRunTime, kDotPeriodSeconds * 1000) << "decoding since before the period";
  EXPECT_TRUE(SomeRecentStretchCarries(g_network.VideoReceived(side), report.atMs, dec.uiBitrate))
      << "no recent second carried the receive bit rate of " << dec.uiBitrate << " kbit/s";
  // The two sides' periods are not aligned, so the far side's period is
  // only about the same traffic.
  EXPECT_GT(dec.ulRcvBytes, farEnc.ulBytesSent / 3) << "about what the far side sent a period";
  EXPECT_LT(dec.ulRcvBytes, farEnc.ulBytesSent * 3);

  if (lossy) {
    // A tenth of the packets lost each way: the receiver counts them, the
    // sender hears of them in the receiver reports, and retransmission
    // requests go back.
    EXPECT_GE(dec.usLoss, 1u) << "the receiver's loss";
    EXPECT_LE(dec.usLoss, 50u);
    EXPECT_GE(enc.usLoss, 1u) << "the loss the far side reported";
    EXPECT_LE(enc.usLoss, 50u);
    EXPECT_GT(dec.uiNackRequests, 0u);
    EXPECT_GT(farEnc.uiRetransmitted, 0u) << "the far side resent on request";
  } else {
    EXPECT_EQ(dec.usLoss, 0u) << "nothing lost on a clean network";
    EXPECT_EQ(enc.usLoss, 0u);
  }

  // The camera, the local view and the view of the far side.
  EXPECT_EQ(r.uiCapOutWidth, static_cast<uint32_t>(kCamWidth));
  EXPECT_EQ(r.uiCapOutHeight, static_cast<uint32_t>(kCamHeight));
  EXPECT_GT(r.uiCapSetWidth, 0u);
  EXPECT_GT(r.uiCapSetHeight, 0u);
  EXPECT_GT(r.uiCapSetFps, 0u);
  EXPECT_GT(r.ulCapOutFrames, 0u);
  EXPECT_GT(r.fCapDerivedRate, 0.0f) << "the output counter grew";
  EXPECT_LT(r.fCapDerivedRate, 1.0f);
  EXPECT_GE(r.uiCapFpsBeforePre, 1u);
  EXPECT_GE(r.uiCapFpsAfterPre, 1u);
  EXPECT_GE(r.uiLocalRenderFps, 1u) << "the local view draws";
  EXPECT_GE(render.uiFps, 1u) << "the far side's view draws";
  EXPECT_EQ(render.uiWidth, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(render.uiHeight, static_cast<uint32_t>(kHeight));
  EXPECT_GT(render.ulRenderedFrames, 0u);

  // The session's figures and its two connections.
  EXPECT_EQ(r.uiEncBitrateSum, enc.uiBitrate);
  EXPECT_EQ(r.uiDecBitrateSum, dec.uiBitrate);
  EXPECT_GT(r.uiSendRate, 0u);
  EXPECT_LE(r.uiSendRate, kBitrate);
  EXPECT_EQ(r.uiSendRate2, r.uiSendRate);
  EXPECT_GT(r.stSendConn.uiSentPackets, 0u);
  EXPECT_GT(r.stSendConn.ulTotalSentBytes, report.networkBytesSent * 3 / 4)
      << "the send connection counted what the application was given";
  EXPECT_LE(r.stSendConn.ulTotalSentBytes, report.networkBytesSent);
  EXPECT_GT(r.stRecvConn.uiReceivedRtpPackets, 0u);
  EXPECT_GT(r.stRecvConn.ulReceivedRtpBytes, 0u);
}

// The statistics' calls, on virtual time.
class MediaVideoStepCallTest : public MediaVideoCallTest {
 protected:
  MediaVideoStepCallTest() : MediaVideoCallTest(true) {}
};

TEST_F(MediaVideoStepCallTest, StatisticsReportWhatTheCallCarries) {
  DotReport reports[2];
  size_t index[2] = {0, 0};
  ASSERT_NO_FATAL_FAILURE(CallAndReadStatistics(reports, index));
  for (int side = 0; side < 2; ++side) {
    ExpectStatisticsOfTheCall(side, reports[side], g_statistics.Dot(side, index[side] - 1),
                              reports[1 - side], false);
    EXPECT_GE(g_statistics.UiReports(side), 2u) << "UI statistics every 2 s";
    EXPECT_GE(g_statistics.PeriodicReports(side), 1u) << "a snapshot every 5 s";
  }
  EXPECT_EQ(g_statistics.Malformed(), 0u) << "every report is the whole record";
}

// A tenth of the video packets lost on the way, both ways.
TEST_F(MediaVideoStepCallTest, StatisticsShowTheLossOfALossyNetwork) {
  g_network.SetVideoLoss(0.10);
  DotReport reports[2];
  size_t index[2] = {0, 0};
  ASSERT_NO_FATAL_FAILURE(CallAndReadStatistics(reports, index, true));
  for (int side = 0; side < 2; ++side) {
    ExpectStatisticsOfTheCall(side, reports[side], g_statistics.Dot(side, index[side] - 1),
                              reports[1 - side], true);
  }
}

// The layer's record of the engine's refusals (its interface-error lines
// of video), as the layer hands it to the application when a session ends.
std::string g_refusals;
int32_t CollectRefusals(uint32_t, uint32_t, void* text, uint32_t length) {
  g_refusals.assign(static_cast<const char*>(text), length);
  return 0;
}

// The layer registers its capture, decoder, render and background events
// with the engine while a call opens; none of the registrations is refused
// (each refusal leaves an interface-error line).
TEST_F(MediaVideoCallTest, TheLayersEngineRegistrationsSucceed) {
  OpenVideo(0);
  OpenVideo(1);
  EXPECT_TRUE(rtc_testing::WaitUntil(
      [&] { return shown_[0].count.load() >= 10 && shown_[1].count.load() >= 10; }, kCallBoundMs));
  MEDIA_CloseCapture(ids_[0], 0);
  MEDIA_CloseStream(ids_[0], MEDIA_TYPE_VIDEO);
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    return MEDIA_IsStreamClosed(ids_[0], MEDIA_TYPE_VIDEO) == 1 && MEDIA_IsCaptureClosed(ids_[0]) == 1;
  }, 30000));
  g_refusals.clear();
  RTCNotifyOxeInterfaceErrors(1, &CollectRefusals, 0);
  const char* const refused[] = {
      "OXE_V_MSG_CAMERA_FIRSTFRAME failed",
      "OXE_V_MSG_CAPTURE_FAIL_V2 failed",
      "(OXE_V_MSG_DECODE_PT_CHANGED):ret(",
      "(OXE_V_MSG_RECV_KEY_FRAME):ret(",
      "(OXE_V_MSG_DECODE_SUPER_FAILED):ret(",
      "(OXE_V_MSG_RENDER_SIZE_CHANGED):ret(",
      "OXE_V_MSG_BP_RESULT failed",
      "OXE_V_MSG_AI_ABILITY failed",
      "OXE_V_DFX_SetHookCallback",
  };
  for (const char* line : refused) {
    EXPECT_EQ(g_refusals.find(line), std::string::npos)
        << "the layer recorded \"" << line << "\" among:\n" << g_refusals;
  }
}

}  // namespace
}  // namespace media_video_call_test
