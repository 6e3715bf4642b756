// The share's figures: a viewer is judged on the non-black pictures pushed
// while it viewed, pictures drawn out of order and gaps are found, the
// percentiles are nearest-rank, and the records read back as written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "examples/loopback_call/conf_report.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace conf_report_test {
namespace {

std::vector<PushedPicture> Pushed(uint32_t count, int64_t everyUs, uint32_t blackFrom, uint32_t blackTo) {
  std::vector<PushedPicture> pushed;
  for (uint32_t n = 0; n < count; ++n) pushed.push_back({n, 1000000 + n * everyUs, n >= blackFrom && n < blackTo});
  return pushed;
}

TEST(ConfReport, JudgesAViewerOnWhatWasPushedWhileItViewed) {
  const std::vector<PushedPicture> pushed = Pushed(100, 100000, 50, 60);  // 10 s at 10 fps, 1 s black
  std::vector<DrawnPicture> drawn;
  for (uint32_t n = 20; n < 100; ++n) {
    if (n >= 50 && n < 60) continue;  // the black run, dropped
    if (n == 70) continue;            // one lost
    drawn.push_back({n, 1000000 + n * 100000 + 80000 + (n % 10) * 10000, 40.0 + (n % 3)});
  }
  std::swap(drawn[5], drawn[6]);
  const int64_t from = 1000000 + 20 * 100000, to = 1000000 + 100 * 100000 + 600000;
  const ViewerShare v = JudgeViewer(3, pushed, drawn, {{from, to}});
  EXPECT_EQ(v.expected, 70u) << "80 pushed while viewing, 10 black";
  EXPECT_EQ(v.drawn, 69u);
  EXPECT_EQ(v.outOfOrder, 1u);
  EXPECT_NEAR(v.latencyMedianMs, 120.0, 10.1);
  EXPECT_NEAR(v.latencyP95Ms, 170.0, 0.1);
  EXPECT_DOUBLE_EQ(v.psnrP5, 40.0);
  EXPECT_NEAR(v.longestGapS, 0.22, 0.001) << "around the swapped pair; the black second does not count";
  ASSERT_EQ(v.firstGoodAfterS.size(), 1u);
  EXPECT_NEAR(v.firstGoodAfterS[0], 0.08, 0.001);
}

// While a viewer annotates its view shows its annotation page: the
// pictures pushed then are aside (black here) and the one it holds is
// drawn when the page goes. The wait for it is no gap; one over pictures
// that were not aside still is.
TEST(ConfReport, TheWaitForAPictureAsideIsNoGap) {
  std::vector<PushedPicture> pushed = Pushed(60, 100000, 1000, 1000);  // 10 fps from 1 s
  for (uint32_t n = 30; n < 40; ++n) pushed[n].black = true;           // pushed while it annotated
  std::vector<DrawnPicture> drawn;
  for (uint32_t n = 0; n < 30; ++n) drawn.push_back({n, 1000000 + n * 100000 + 80000, 45.0});
  drawn.push_back({30, 1000000 + 30 * 100000 + 1050000, 45.0});  // held 1.07 s behind the annotation page
  for (uint32_t n = 40; n < 60; ++n) {
    if (n == 50) continue;
    drawn.push_back({n, 1000000 + n * 100000 + 80000 + (n == 51 ? 600000 : 0), 45.0});  // 0.7 s behind 49
  }
  const ViewerShare v = JudgeViewer(2, pushed, drawn, {{1000000, 1000000 + 60 * 100000 + 600000}});
  EXPECT_NEAR(v.longestGapS, 0.8, 0.001) << "the wait for picture 30 does not count; the one for 51 does";
}

// A picture the viewer's judge only read the stamp of (it was far behind)
// was drawn: it counts, and stays out of the PSNR figures.
TEST(ConfReport, APictureKnownByItsStampAloneCountsAsDrawnNotMeasured) {
  const std::vector<PushedPicture> pushed = Pushed(10, 100000, 1000, 1000);
  std::vector<DrawnPicture> drawn;
  for (uint32_t n = 0; n < 10; ++n) {
    drawn.push_back({n, 1000000 + n * 100000 + 50000, n == 4 ? kPsnrNotJudged : 40.0});
  }
  const ViewerShare v = JudgeViewer(2, pushed, drawn, {{1000000, 2500000}});
  EXPECT_EQ(v.drawn, 10u);
  EXPECT_DOUBLE_EQ(v.psnrMean, 40.0);
  EXPECT_DOUBLE_EQ(v.psnrP5, 40.0);
  const std::vector<ShareSecond> seconds = ShareSeconds(pushed, {{2, drawn}});
  ASSERT_EQ(seconds.size(), 1u);
  EXPECT_DOUBLE_EQ(seconds[0].psnrMin, 40.0);
}

TEST(ConfReport, EachViewWindowIsJudgedOnItsOwn) {
  const std::vector<PushedPicture> pushed = Pushed(100, 100000, 1000, 1000);
  std::vector<DrawnPicture> drawn;
  for (uint32_t n = 0; n < 100; ++n) {
    if (n >= 40 && n < 60) continue;  // left the view from 4 s to 6 s
    drawn.push_back({n, 1000000 + n * 100000 + 100000, n == 60 ? 20.0 : 40.0});
  }
  const ViewerShare v = JudgeViewer(4, pushed, drawn, {{1000000, 5000000}, {7000000, 11600000}});
  EXPECT_EQ(v.expected, 36u + 40u);
  EXPECT_EQ(v.drawn, 36u + 40u);
  EXPECT_NEAR(v.longestGapS, 0.1, 0.001) << "no gap across the time away";
  ASSERT_EQ(v.firstGoodAfterS.size(), 2u);
  EXPECT_NEAR(v.firstGoodAfterS[0], 0.1, 0.001);
  EXPECT_NEAR(v.firstGoodAfterS[1], 0.2, 0.001) << "the first picture back was a poor one";
}

TEST(ConfReport, ASpanIsJudgedOnThePicturesPushedInIt) {
  const std::vector<PushedPicture> pushed = Pushed(100, 100000, 1000, 1000);  // 1 s to 11 s
  std::vector<DrawnPicture> drawn;
  for (uint32_t n = 0; n < 100; ++n) {
    if (n == 45) continue;  // lost inside the span
    // Poor pictures and a long delay outside the span must not count.
    const bool inside = n >= 30 && n < 60;
    drawn.push_back({n, 1000000 + n * 100000 + (inside ? 100000 : 900000), inside ? 40.0 : 20.0});
  }
  const std::vector<ViewWindow> views = {{1000000, 3500000}, {3900000, 11600000}};
  const ViewerShare v = JudgeViewerBetween(3, pushed, drawn, views, {}, 4000000, 7000000);
  ASSERT_EQ(v.firstGoodAfterS.size(), 1u) << "the window before the span is cut away";
  EXPECT_EQ(v.expected, 30u) << "pushed from 4 s to 7 s (the view goes on: the last ones count)";
  EXPECT_EQ(v.drawn, 29u);
  EXPECT_DOUBLE_EQ(v.psnrP5, 40.0);
  EXPECT_NEAR(v.latencyP95Ms, 100.0, 0.1);

  const ViewerShare away = JudgeViewerBetween(3, pushed, drawn, views, {}, 3500000, 3900000);
  EXPECT_EQ(away.expected, 0u) << "a span the viewer did not view";
  EXPECT_EQ(away.drawn, 0u);
}

TEST(ConfReport, APushedPictureCountsAsSentOnce) {
  const std::vector<PushedPicture> pushed = Pushed(5, 100000, 1000, 1000);  // at 1.0, 1.1, ... 1.4 s
  const std::vector<SentPacket> sent = {
      {1010000, 900, false}, {1020000, 300, true},  // picture 0
      {1050000, 300, true},  {1080000, 300, true},  // coded again, and again: still one
      // picture 1: nothing goes out
      {1330000, 300, true},                         // picture 2, late but before 3's half interval
      {1340000, 300, false},                        // a packet without the marker ends nothing
      {1540000, 300, true},                         // picture 4, the last, within one and a half intervals
  };
  EXPECT_EQ(SentPictures(pushed, sent), (std::vector<bool>{true, false, true, true, true}))
      << "picture 3 (pushed at 1.3 s) counts the marker at 1.33 s too: a picture per marker is not asked";
  EXPECT_EQ(SentPictures(pushed, std::vector<SentPacket>{}), std::vector<bool>(5, false));
  const SentFrames frames = FramesSent(pushed, sent);
  EXPECT_FALSE(frames.byTimestamp) << "a record without the RTP header's fields";
  const ViewerShare v = JudgeViewer(1, pushed, {}, {{1000000, 2000000}}, &frames);
  EXPECT_EQ(v.encoded, 4u) << "re-coded pictures count once";
}

// The share's encoder, once a pass, takes the newest picture that reached
// the share and the engine stamps the pass's capture time (ms, at 90 kHz) as
// the RTP timestamp: a sharer pushing every 100 ms (each push landing 5 to 6 ms
// after its picture was made) and passes `passAtMs` (ms after 1 s); each
// frame's `packets` packets leave 20 ms after its pass, one a millisecond.
struct ShareRun {
  std::vector<PushedPicture> pushed;
  std::vector<SentPacket> sent;
};
ShareRun Share(uint32_t pictures, const std::vector<int64_t>& passAtMs, uint32_t packets) {
  ShareRun run;
  for (uint32_t n = 0; n < pictures; ++n) {
    const int64_t us = 1000000 + n * 100000;
    run.pushed.push_back({n, us, false, us + 5000, us + 6000});
  }
  uint16_t seq = 100;
  for (int64_t at : passAtMs) {
    const uint32_t ts = static_cast<uint32_t>((1000 + at) * kRtpTicksPerMs);
    for (uint32_t k = 0; k < packets; ++k) {
      run.sent.push_back({(1000 + at + 20 + k) * 1000, 1000, k + 1 == packets, seq++, ts, true});
    }
  }
  return run;
}

TEST(ConfReport, EachSentFrameHoldsTheNewestPictureItsPassCouldTake) {
  // Passes 10 ms after each push but the third's: picture 2 is followed by
  // picture 3 before a pass comes.
  const ShareRun run = Share(6, {10, 110, 310, 410, 510}, 2);
  const SentFrames frames = FramesSent(run.pushed, run.sent);
  ASSERT_TRUE(frames.byTimestamp);
  ASSERT_EQ(frames.frames.size(), 5u);
  const int64_t likely[] = {0, 1, 3, 4, 5};
  for (size_t i = 0; i < frames.frames.size(); ++i) {
    EXPECT_EQ(frames.frames[i].likely, likely[i]) << "frame " << i;
    EXPECT_EQ(frames.frames[i].packets, 2u);
  }
  EXPECT_EQ(frames.frames[2].oldest, 1) << "the pass could have taken picture 1 again";
  EXPECT_EQ(frames.frames[2].newest, 3);
  EXPECT_EQ(frames.frames[2].likelyLeadUs, 4000) << "picture 3 landed at 1.306 s, the pass stamped 1.310 s";
  EXPECT_EQ(SentPictures(run.pushed, frames), (std::vector<bool>{true, true, false, true, true, true}));

  // The ticks are the low 32 bits of the monotonic milliseconds times 90,
  // which wrap every 13 hours or so: a share across the wrap reads the same.
  const int64_t shiftMs = (int64_t{1} << 32) / kRtpTicksPerMs - 1200;
  ShareRun wrapped = run;
  for (PushedPicture& p : wrapped.pushed) {
    p.us += shiftMs * 1000;
    p.callUs += shiftMs * 1000;
    p.returnUs += shiftMs * 1000;
  }
  for (SentPacket& p : wrapped.sent) {
    p.us += shiftMs * 1000;
    p.ts = static_cast<uint32_t>((p.ts / kRtpTicksPerMs + shiftMs) * kRtpTicksPerMs);
  }
  const SentFrames across = FramesSent(wrapped.pushed, wrapped.sent);
  ASSERT_TRUE(across.byTimestamp) << "a share across the wrap of the 32-bit ticks";
  ASSERT_EQ(across.frames.size(), frames.frames.size());
  for (size_t i = 0; i < across.frames.size(); ++i) {
    EXPECT_EQ(across.frames[i].likely, likely[i]) << "frame " << i << " across the wrap";
    EXPECT_EQ(across.frames[i].likelyLeadUs, frames.frames[i].likelyLeadUs) << "frame " << i << " across the wrap";
  }

  // Timestamps that do not read as the capture clock at 90 kHz: a clock of
  // its own origin, and the capture clock's bare milliseconds. The frames
  // are found by timing instead, from the markers.
  const struct {
    const char* name;
    uint32_t (*ts)(const SentPacket& p);
  } clocks[] = {
      {"a 90 kHz clock of its own origin", [](const SentPacket& p) { return p.ts + 0x40000000u; }},
      {"the capture clock's bare milliseconds, 2000 s in",
       [](const SentPacket& p) { return static_cast<uint32_t>(p.us / 1000 + 2000000); }},
  };
  for (const auto& clock : clocks) {
    ShareRun other = run;
    for (SentPacket& p : other.sent) p.ts = clock.ts(p);
    const SentFrames byTiming = FramesSent(other.pushed, other.sent);
    EXPECT_FALSE(byTiming.byTimestamp) << clock.name;
    EXPECT_EQ(SentPictures(other.pushed, byTiming), SentPictures(other.pushed, other.sent)) << clock.name;
  }
}

// Frame by frame: a picture never sent is apart; each sent one a viewer did
// not draw has the cause its records show.
TEST(ConfReport, EachPictureAViewerMissedHasItsCause) {
  const ShareRun run = Share(10, {10, 110, 310, 410, 510, 610, 710, 810, 910}, 2);  // 2 never sent
  const SentFrames frames = FramesSent(run.pushed, run.sent);
  std::vector<ReceivedPacket> received;
  for (const SentPacket& p : run.sent) {
    if (p.ts == 1410 * kRtpTicksPerMs && p.marker) continue;  // picture 4: one packet lost on the way
    received.push_back({p.us + 3000, p.seq, p.ts, p.marker});
  }
  // Arrivals (the last packet): picture n at 1.000 s + n * 100 ms + 34 ms.
  auto arrived = [](int64_t n) { return 1000000 + n * 100000 + 34000; };
  const std::vector<DrawnPicture> drawn = {
      {0, arrived(0) + 50000, 40.0}, {1, arrived(1) + 50000, 40.0}, {3, arrived(3) + 50000, 40.0},
      {6, arrived(6) + 50000, 40.0},  // picture 5 arrived whole a picture before: lost in the viewer
      {9, arrived(7) + 450000, 40.0},  // nothing drawn for 450 ms: 7 and 8 replaced by 9
  };
  const ViewerShare v = JudgeViewer(2, run.pushed, drawn, {{1000000, 2600000}}, &frames, &received);
  EXPECT_EQ(v.notSent, std::vector<uint32_t>{2});
  EXPECT_EQ(v.encoded, 9u);
  EXPECT_EQ(v.drawn, 5u);
  struct Want {
    uint32_t frame;
    MissCause cause;
  };
  const Want want[] = {{4, MissCause::kLostOnTheWay}, {5, MissCause::kNotDrawn}, {7, MissCause::kHeldUp},
                       {8, MissCause::kHeldUp}};
  ASSERT_EQ(v.misses.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(v.misses[i].frame, want[i].frame) << "miss " << i;
    EXPECT_EQ(v.misses[i].cause, want[i].cause) << "picture " << want[i].frame << ": "
                                                 << DescribeMiss(v.misses[i], 1000000);
  }
  EXPECT_EQ(v.misses[0].packetsReceived, 1u);
  EXPECT_EQ(v.misses[0].packetsSent, 2u);
  EXPECT_EQ(v.misses[2].nextDrawn, 9u);
  EXPECT_NE(DescribeMiss(v.misses[2], 1000000).find("picture 7 (pushed at 0.70 s)"), std::string::npos);

  // Without the viewer's record of what it received the causes are not known.
  const ViewerShare blind = JudgeViewer(2, run.pushed, drawn, {{1000000, 2600000}}, &frames);
  ASSERT_EQ(blind.misses.size(), 4u);
  EXPECT_EQ(blind.misses[1].cause, MissCause::kUnknown);
}

// A viewer's drawing shows which picture a frame held when the attribution
// missed it: a pass that copied its picture before the newest reached the
// share (the engine stamped it 2 ms after the push landed) took the one
// before again, and a pass held up after its copy took an older one still.
TEST(ConfReport, WhatAViewerDrewShowsWhichPictureAFrameHeld) {
  ShareRun run = Share(5, {10, 110, 208, 310, 410}, 1);  // picture 2 landed at 1.206 s, stamped 1.208 s
  const SentFrames frames = FramesSent(run.pushed, run.sent);
  ASSERT_EQ(frames.frames[2].likely, 2);
  EXPECT_LT(frames.frames[2].likelyLeadUs, kCloseCallUs);
  std::vector<ReceivedPacket> received;
  for (const SentPacket& p : run.sent) received.push_back({p.us + 3000, p.seq, p.ts, p.marker});
  // The viewer drew 0, 1, 3, 4: frame 2 was picture 1 again.
  std::vector<DrawnPicture> drawn;
  for (uint32_t n : {0u, 1u, 3u, 4u}) drawn.push_back({n, 1000000 + n * 100000 + 80000, 40.0});
  const ViewerShare v = JudgeViewer(2, run.pushed, drawn, {{1000000, 2000000}}, &frames, &received);
  EXPECT_TRUE(v.misses.empty()) << (v.misses.empty() ? "" : DescribeMiss(v.misses[0], 1000000));
  EXPECT_EQ(v.notSent, std::vector<uint32_t>{2});

  // The same drawing with picture 2 landing 40 ms before its frame's stamp:
  // not a close call, so the frame held picture 2 and the viewer missed it.
  run.pushed[2].callUs -= 40000;
  run.pushed[2].returnUs -= 40000;
  const SentFrames clear = FramesSent(run.pushed, run.sent);
  const ViewerShare missed = JudgeViewer(2, run.pushed, drawn, {{1000000, 2000000}}, &clear, &received);
  ASSERT_EQ(missed.misses.size(), 1u);
  EXPECT_EQ(missed.misses[0].frame, 2u);

  // A pass held up after its copy: its frame (stamped 1.31 s) most likely
  // holds 3, but the viewer drew 2 and nothing else likely holds 2.
  ShareRun held = Share(5, {10, 110, 310, 410}, 1);
  const SentFrames late = FramesSent(held.pushed, held.sent);
  // Each drawn 50 ms after its frame arrived (the frames of 0, 1, 2, 4
  // arrive at 1.033, 1.133, 1.333 and 1.433 s).
  std::vector<DrawnPicture> drewTwo;
  for (auto [n, us] : std::map<uint32_t, int64_t>{{0, 1083000}, {1, 1183000}, {2, 1383000}, {4, 1483000}}) {
    drewTwo.push_back({n, us, 40.0});
  }
  std::vector<ReceivedPacket> heldReceived;
  for (const SentPacket& p : held.sent) heldReceived.push_back({p.us + 3000, p.seq, p.ts, p.marker});
  const std::vector<const std::vector<ReceivedPacket>*> withAndWithout = {nullptr, &heldReceived};
  for (const std::vector<ReceivedPacket>* with : withAndWithout) {
    const ViewerShare v2 = JudgeViewer(2, held.pushed, drewTwo, {{1000000, 2000000}}, &late, with);
    EXPECT_TRUE(v2.misses.empty()) << (with == nullptr ? "from the drawing alone" : "with what the viewer received");
    EXPECT_EQ(v2.notSent, std::vector<uint32_t>{3});
  }

  // Passes stamped a fraction of a millisecond before each push lands (the
  // encoder's pass in step with the pushes), so each frame's likely picture
  // is the one before the picture it holds: which side of the stamp a
  // landing falls is noise. Picture 2 landed 0.1 ms before its pass's stamp
  // and yet the pass took picture 1 again. What the viewer received and
  // when it drew each picture tell which frame held which.
  ShareRun tight = Share(5, {10, 110, 210, 310, 410}, 1);
  for (PushedPicture& p : tight.pushed) {
    const int64_t landed = p.us + (p.frame == 2 ? 9900 : 10200);
    p.callUs = landed - 300;
    p.returnUs = landed;
  }
  const SentFrames step = FramesSent(tight.pushed, tight.sent);
  ASSERT_EQ(step.frames[3].likely, 2) << "the frame stamped 1.310 s most likely holds 2 by the times alone";
  std::vector<ReceivedPacket> stepReceived;
  for (const SentPacket& p : tight.sent) stepReceived.push_back({p.us + 3000, p.seq, p.ts, p.marker});
  std::vector<DrawnPicture> stepDrawn;
  for (auto [n, us] : std::map<uint32_t, int64_t>{{0, 1083000}, {1, 1183000}, {3, 1383000}, {4, 1483000}}) {
    stepDrawn.push_back({n, us, 40.0});
  }
  const ViewerShare v3 = JudgeViewer(2, tight.pushed, stepDrawn, {{1000000, 2000000}}, &step, &stepReceived);
  EXPECT_TRUE(v3.misses.empty()) << (v3.misses.empty() ? "" : DescribeMiss(v3.misses[0], 1000000));
  EXPECT_EQ(v3.notSent, std::vector<uint32_t>{2});

  // Passes stamped a millisecond before each next picture lands (each holds
  // the picture before), then one stamped 4 ms after picture 4 landed that
  // still took picture 3 (its copy came before): each picture the viewer
  // drew first after a frame arrived is that frame's, not a later one it
  // may hold.
  ShareRun late3 = Share(5, {105, 205, 305, 410}, 1);
  const SentFrames lateFrames = FramesSent(late3.pushed, late3.sent);
  std::vector<ReceivedPacket> lateReceived;
  for (const SentPacket& p : late3.sent) lateReceived.push_back({p.us + 3000, p.seq, p.ts, p.marker});
  std::vector<DrawnPicture> lateDrawn;
  for (auto [n, us] : std::map<uint32_t, int64_t>{{0, 1158000}, {1, 1258000}, {2, 1358000}, {3, 1463000}}) {
    lateDrawn.push_back({n, us, 40.0});
  }
  const ViewerShare v4 = JudgeViewer(2, late3.pushed, lateDrawn, {{1000000, 2000000}}, &lateFrames, &lateReceived);
  EXPECT_TRUE(v4.misses.empty()) << (v4.misses.empty() ? "" : DescribeMiss(v4.misses[0], 1000000));
  EXPECT_EQ(v4.notSent, std::vector<uint32_t>{4});

  // Picture 2 drawn, picture 3 not, picture 3's frame stamped 4 ms after it
  // landed: it may be a repeat of picture 2 (a pass's stamp can come that
  // late after its copy), named so, not taken as a loss in the viewer.
  const ShareRun close = Share(5, {10, 110, 210, 310, 410}, 1);
  const SentFrames closeFrames = FramesSent(close.pushed, close.sent);
  std::vector<ReceivedPacket> closeReceived;
  for (const SentPacket& p : close.sent) closeReceived.push_back({p.us + 3000, p.seq, p.ts, p.marker});
  std::vector<DrawnPicture> closeDrawn;
  for (auto [n, us] : std::map<uint32_t, int64_t>{{0, 1083000}, {1, 1183000}, {2, 1283000}, {4, 1483000}}) {
    closeDrawn.push_back({n, us, 40.0});
  }
  const ViewerShare v5 = JudgeViewer(2, close.pushed, closeDrawn, {{1000000, 2000000}}, &closeFrames, &closeReceived);
  ASSERT_EQ(v5.misses.size(), 1u);
  EXPECT_EQ(v5.misses[0].frame, 3u);
  EXPECT_EQ(v5.misses[0].cause, MissCause::kMaybeRepeat) << DescribeMiss(v5.misses[0], 1000000);
  EXPECT_EQ(v5.misses[0].leadUs, 4000);
}

// A picture received whole and not drawn, as the view drew on: lost inside
// the viewer, unless the view was behind. The sharer codes each picture
// again on every pass (four passes a picture here, 20 ms apart); the
// viewer's frame ring keeps the newest three, so a view still drawing
// older pictures when one arrives, and catching up once two frames sent
// after its own have come, may have seen it replaced. The cases differ in
// what the view drew, and when, around picture 5 (its frames reached the
// viewer at 1.553, 1.573, 1.593 and 1.613 s).
TEST(ConfReport, APictureTheViewSkippedWhileBehindIsNoLossInsideTheViewer) {
  std::vector<int64_t> passes;
  for (int64_t n = 0; n < 10; ++n) {
    for (int64_t k = 0; k < 4; ++k) passes.push_back(n * 100 + 30 + k * 20);
  }
  const ShareRun run = Share(10, passes, 1);
  const SentFrames frames = FramesSent(run.pushed, run.sent);
  ASSERT_TRUE(frames.byTimestamp);
  std::vector<ReceivedPacket> received;
  for (const SentPacket& p : run.sent) received.push_back({p.us + 3000, p.seq, p.ts, p.marker});
  // When picture n's first frame reached the viewer, and `afterMs` later.
  auto at = [](int64_t n, int64_t afterMs) { return 1000000 + n * 100000 + 53000 + afterMs * 1000; };
  // Pictures 0 to 4 drawn `lagMs` after their first frames came, then `tail`.
  auto drawn = [&](int64_t lagMs, std::vector<DrawnPicture> tail) {
    std::vector<DrawnPicture> d;
    for (int64_t n = 0; n < 5; ++n) d.push_back({static_cast<uint32_t>(n), at(n, lagMs), 40.0});
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
  };
  struct Case {
    const char* name;
    std::vector<DrawnPicture> drawn;
    MissCause cause;
  };
  const Case cases[] = {
      {"keeping up, picture 6 drawn 140 ms after picture 5 came: lost inside the viewer",
       drawn(40, {{6, at(6, 40), 40.0}, {7, at(7, 40), 40.0}}), MissCause::kNotDrawn},
      {"two pictures behind (picture 3 drawn 50 ms after picture 5 came), then on to picture 6 once the frames of 6 "
       "and two of 7 had come: replaced in the ring",
       drawn(250, {{6, at(7, 30), 40.0}, {7, at(7, 60), 40.0}}), MissCause::kBehind},
      {"behind, then straight on to picture 7 behind a burst of frames", drawn(250, {{7, at(7, 40), 40.0}}),
       MissCause::kBehind},
      {"behind (picture 4 drawn 10 ms after picture 5 came), then picture 6 when one frame of it had come: the ring "
       "still had room for picture 5",
       {{0, at(0, 40), 40.0}, {1, at(1, 40), 40.0}, {2, at(2, 40), 40.0}, {3, at(3, 40), 40.0},
        {4, at(5, 10), 40.0}, {6, at(6, 5), 40.0}, {7, at(7, 40), 40.0}},
       MissCause::kNotDrawn},
      {"behind and never on to a newer picture", drawn(250, {}), MissCause::kNotDrawn},
      {"nothing drawn for 390 ms after picture 5 came, then picture 7: held up", drawn(40, {{7, at(4, 490), 40.0}}),
       MissCause::kHeldUp},
  };
  for (const Case& c : cases) {
    const ViewerShare v = JudgeViewer(2, run.pushed, c.drawn, {{1000000, 2600000}}, &frames, &received);
    const PictureMiss* five = nullptr;
    for (const PictureMiss& m : v.misses) five = m.frame == 5 ? &m : five;
    ASSERT_NE(five, nullptr) << c.name;
    EXPECT_EQ(five->cause, c.cause) << c.name << ": " << DescribeMiss(*five, 1000000);
  }
}

// The sharer's capture drops what is pushed while its share is paused (as
// it annotates): a picture whose push call came after the pause began is
// aside, even when its push was timed just before.
TEST(ConfReport, APicturePushedIntoThePausedShareIsAside) {
  constexpr int64_t kFrom = 2000000, kTo = 2300000;
  struct Case {
    const char* name;
    PushedPicture p;
    bool aside;
  };
  const Case cases[] = {
      {"landed before the pause", {1, 1900000, false, 1990000, 1995000}, false},
      {"timed before the pause, its call began after it began", {2, 1997000, false, 2003000, 2040000}, true},
      {"its call began before the pause and returned in it", {3, 1990000, false, 1995000, 2001000}, true},
      {"its call began before the pause ended", {4, 2290000, false, 2299000, 2320000}, true},
      {"timed before the pause ended, its call came after", {5, 2295000, false, 2301000, 2302000}, false},
      {"no call times, pushed in the pause", {6, 2100000, false, 0, 0}, true},
      {"no call times, pushed after it", {7, 2400000, false, 0, 0}, false},
      {"black anyway", {8, 2500000, true, 2500100, 2500200}, true},
  };
  for (const Case& c : cases) {
    std::vector<PushedPicture> pushed = {c.p};
    SetAsideWhilePaused(&pushed, kFrom, kTo);
    EXPECT_EQ(pushed[0].black, c.aside) << c.name;
  }
}

TEST(ConfReport, PercentileIsNearestRank) {
  EXPECT_EQ(Percentile({}, 0.5), 0.0);
  EXPECT_EQ(Percentile({5, 1, 3}, 0.5), 3.0);
  EXPECT_EQ(Percentile({1, 2, 3, 4}, 0.95), 4.0);
  EXPECT_EQ(Percentile({1, 2, 3, 4}, 0.0), 1.0);
}

TEST(ConfReport, TheCursorCountsFromEachViewsFirstPictureWithIt) {
  // Two views: the first draws two pictures before its first position,
  // then misses one of four; the second has it at once.
  const std::vector<ViewWindow> windows = {{0, 1000000}, {2000000, 3000000}};
  const std::vector<DrawnPicture> drawn = {
      {1, 100000, 40, kCursorNotFound}, {2, 300000, 40, kCursorNotFound}, {3, 500000, 40, 1},
      {4, 600000, 40, kCursorNotFound}, {5, 700000, 40, 0},             {6, 800000, 40, 2},
      {20, 2100000, 40, 1},             {21, 2200000, 40, kCursorNotJudged}};
  const CursorShare c = JudgeCursor(drawn, windows);
  EXPECT_EQ(c.judged, 5u);
  EXPECT_EQ(c.found, 4u);
  EXPECT_NEAR(c.longestWaitS, 0.4, 1e-9) << "from the first picture drawn to the first with the cursor";
  EXPECT_EQ(c.medianLag, 1.0);
  const CursorShare never = JudgeCursor({{1, 100000, 40, kCursorNotFound}}, {{0, 1000000}});
  EXPECT_EQ(never.longestWaitS, -1.0) << "a view that never drew the cursor";
  EXPECT_EQ(never.judged, 0u);
  EXPECT_EQ(JudgeCursor({{1, 100000, 40, kCursorNotJudged}}, {{0, 1000000}}).longestWaitS, 0.0)
      << "pictures without the cursor's field are not judged";
}

TEST(ConfReport, RecordsAndSecondsRoundTrip) {
  const std::string dir = rtc_testing::ProcessTempDir();
  const std::vector<PushedPicture> pushed = Pushed(30, 100000, 100, 100);
  std::vector<DrawnPicture> drawn;
  for (uint32_t n = 0; n < 30; n += 2) {
    drawn.push_back({n, 1000000 + n * 100000 + 50000, 38.5, n == 4 ? kCursorNotFound : static_cast<int32_t>(n % 3)});
  }
  std::vector<PushedPicture> timed = pushed;
  timed[3].callUs = 1300100;
  timed[3].returnUs = 1300900;
  ASSERT_TRUE(WritePushed(dir + "/pushed.csv", timed));
  ASSERT_TRUE(WriteDrawn(dir + "/drawn.csv", {{7, 9}, {11, 13}}, drawn));
  std::vector<PushedPicture> pushedBack;
  std::vector<DrawnPicture> drawnBack;
  std::vector<ViewWindow> windows;
  ASSERT_TRUE(ReadPushed(dir + "/pushed.csv", &pushedBack));
  ASSERT_TRUE(ReadDrawn(dir + "/drawn.csv", &windows, &drawnBack));
  EXPECT_EQ(pushedBack.size(), 30u);
  EXPECT_EQ(pushedBack[3].callUs, 1300100);
  EXPECT_EQ(pushedBack[3].returnUs, 1300900);
  EXPECT_EQ(drawnBack.size(), 15u);
  EXPECT_EQ(drawnBack[2].cursorLag, kCursorNotFound);
  EXPECT_EQ(drawnBack[3].cursorLag, 0) << "picture 6";
  EXPECT_EQ(drawnBack[4].cursorLag, 2) << "picture 8";
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[1].fromUs, 11);
  EXPECT_EQ(windows[1].toUs, 13);
  const std::vector<ShareSecond> seconds = ShareSeconds(pushedBack, {{2, drawnBack}});
  ASSERT_EQ(seconds.size(), 3u);
  EXPECT_EQ(seconds[0].pushed, 10u);
  EXPECT_EQ(seconds[0].drawn.at(2), 5u);
  EXPECT_DOUBLE_EQ(seconds[1].latencyMedianMs, 50.0);
  ASSERT_TRUE(WriteShareCsv(dir + "/share.csv", seconds, {2}));
  std::FILE* f = std::fopen((dir + "/share.csv").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char header[256] = {};
  ASSERT_NE(std::fgets(header, sizeof(header), f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(header, "second,pushed_fps,encoded_fps,send_kbps,drawn_fps_user2,latency_median_ms,latency_p95_ms,psnr_mean_db,psnr_min_db\n");
}

// The packet records carry the RTP header's sequence number and timestamp;
// records written before they did still read, without them.
TEST(ConfReport, PacketRecordsRoundTripAndOlderOnesStillRead) {
  const std::string dir = rtc_testing::ProcessTempDir();
  const std::vector<SentPacket> sent = {{1000, 1200, false, 65535, 4000000000u, true},
                                        {1010, 300, true, 0, 4000000000u, true}};
  ASSERT_TRUE(WriteSent(dir + "/conf_report_sent.csv", sent));
  std::vector<SentPacket> sentBack;
  ASSERT_TRUE(ReadSent(dir + "/conf_report_sent.csv", &sentBack));
  ASSERT_EQ(sentBack.size(), 2u);
  EXPECT_EQ(sentBack[0].seq, 65535);
  EXPECT_EQ(sentBack[1].seq, 0);
  EXPECT_EQ(sentBack[1].ts, 4000000000u);
  EXPECT_TRUE(sentBack[1].hasHeader && sentBack[1].marker);

  LineRecord received;
  ASSERT_TRUE(received.Open(dir + "/conf_report_received.csv", kReceivedHeader));
  AddReceived(&received, {2000, 7, 123, true});
  ASSERT_TRUE(received.Flush());
  std::vector<ReceivedPacket> receivedBack;
  ASSERT_TRUE(ReadReceived(dir + "/conf_report_received.csv", &receivedBack)) << "read while still open";
  ASSERT_EQ(receivedBack.size(), 1u);
  EXPECT_EQ(receivedBack[0].seq, 7);
  EXPECT_EQ(receivedBack[0].ts, 123u);
  EXPECT_TRUE(receivedBack[0].marker);
  EXPECT_TRUE(received.Close());

  for (const auto& [name, text] : std::map<std::string, std::string>{
           {"/conf_report_old_sent.csv", "us,bytes,marker\n1000,1200,0\n1010,300,1\n"},
           {"/conf_report_old_pushed.csv", "frame,us,black\n0,1000,0\n1,2000,1\n"}}) {
    std::FILE* f = std::fopen((dir + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  ASSERT_TRUE(ReadSent(dir + "/conf_report_old_sent.csv", &sentBack));
  ASSERT_EQ(sentBack.size(), 2u);
  EXPECT_FALSE(sentBack[0].hasHeader);
  EXPECT_TRUE(sentBack[1].marker);
  std::vector<PushedPicture> pushedBack;
  ASSERT_TRUE(ReadPushed(dir + "/conf_report_old_pushed.csv", &pushedBack));
  ASSERT_EQ(pushedBack.size(), 2u);
  EXPECT_TRUE(pushedBack[1].black);
  EXPECT_EQ(pushedBack[1].callUs, 0);
}

TEST(ConfReport, NamedTimesReadPastLinesWithMoreFields) {
  // The sharer's annotation record starts with a line of two numbers: the
  // times after it (when the share paused) must still be read.
  const std::string path = rtc_testing::ProcessTempDir() + "/conf_report_anno_u1.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("announced_ppi 163 163\nbegan_us 5184351245\nerror the stroke did not arrive\nended_us 5186167474\n", f);
  std::fclose(f);
  std::map<std::string, int64_t> times = ReadNamedTimes(path);
  EXPECT_EQ(times["announced_ppi"], 163);
  EXPECT_EQ(times["began_us"], 5184351245);
  EXPECT_EQ(times["ended_us"], 5186167474);
  EXPECT_EQ(times.count("error"), 0u);
  EXPECT_TRUE(ReadNamedTimes(path + ".none").empty());
}

TEST(ConfReport, AViewersRecordKeepsWhatItWroteBeforeItWasKilled) {
  const std::string path = rtc_testing::ProcessTempDir() + "/conf_report_drawn_killed.csv";
  {
    DrawnRecord record;
    ASSERT_TRUE(record.Open(path));
    record.ViewOpened(1000);
    record.Add({0, 1100, 40.0, 0});
    record.ViewClosed(1000, 2000);
    record.ViewOpened(3000);
    record.Add({5, 3100, 41.0, kCursorNotFound});
    record.Add({6, 3200, 42.0, 1});
    // Killed here: nothing closes the second view. The lines are on the
    // file already (read back before the record is closed).
    std::vector<ViewWindow> windows;
    std::vector<DrawnPicture> drawn;
    ASSERT_TRUE(ReadDrawn(path, &windows, &drawn));
    ASSERT_EQ(windows.size(), 2u) << "a view's closing line updates its opening one";
    EXPECT_EQ(windows[0].toUs, 2000);
    EXPECT_EQ(windows[1].toUs, 0) << "still open";
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2].cursorLag, 1);
    CloseOpenViews(&windows, 5000);
    EXPECT_EQ(windows[0].toUs, 2000);
    EXPECT_EQ(windows[1].toUs, 5000) << "ended with the kill";
    EXPECT_TRUE(record.ok());
  }
}

TEST(ConfReport, PicturesAsideAreTheBlackOnesAndTheHalfSecondAfter) {
  const std::vector<PushedPicture> pushed = Pushed(20, 100000, 5, 8);  // black 5, 6, 7
  const std::vector<bool> aside = AsidePictures(pushed);
  for (uint32_t n = 0; n < 20; ++n) {
    EXPECT_EQ(aside[n], n >= 5 && n <= 12) << "picture " << n << " (black to 7, then 0.5 s to 12)";
  }
}

// The spans around a kill hold the pictures the sharer was to send: a
// pause just before the kill (the sharer annotated) is stepped over, so
// the span before is not judged on pictures the sharer left out.
TEST(ConfReport, TheSpansAroundAKillHoldPicturesTheSharerWasToSend) {
  std::vector<PushedPicture> pushed = Pushed(200, 100000, 1000, 1000);  // 10 fps from 1 s
  for (PushedPicture& p : pushed) p.black = p.frame >= 90 && p.frame < 110;  // paused 10 s to 12 s
  const int64_t kill = 1000000 + 115 * 100000;                               // 12.5 s
  SendSpan before, after;
  SpansAroundKill(pushed, kill, 3000000, pushed.back().us - 500000, &before, &after);
  EXPECT_EQ(before.counted, 30u);
  EXPECT_EQ(before.aside, 25u) << "the pause and the half second after it";
  EXPECT_EQ(before.toUs, kill);
  EXPECT_EQ(before.fromUs, 1000000 + 60 * 100000) << "reaches back past the pause";
  EXPECT_EQ(after.fromUs, kill);
  EXPECT_EQ(after.counted, 30u);
  EXPECT_EQ(after.aside, 0u);
  EXPECT_EQ(after.toUs, 1000000 + 145 * 100000);
  // Near the share's end the span after holds what there is.
  SpansAroundKill(pushed, 1000000 + 190 * 100000, 3000000, pushed.back().us - 500000, &before, &after);
  EXPECT_EQ(after.counted, 4u) << "190 to 193: pushed before the share's last half second";
  EXPECT_EQ(before.counted, 30u);
}

// A viewer cannot draw a picture before it is pushed: when the sharer's
// own push loop stood still (held up saving its annotated picture), the
// wait over that stall is the sharer's and no gap of the viewer's; a wait
// over pictures the viewer lost still is. Found so: a viewer's 1.28 s
// "gap" across the sharer's annotation, 0.9 s of it with nothing pushed.
TEST(ConfReport, AGapLeavesOutTheTimeTheSharerPushedNothing) {
  struct Case {
    const char* what;
    int64_t stallUs;   // the push of picture 21 comes this much late, and all after it
    int64_t lateUs;    // picture 21 is drawn this much later than the others
    uint32_t lostFrom, lostTo;  // pictures never drawn
    double gapS;
  };
  const Case cases[] = {
      {"no stall, nothing lost", 0, 0, 0, 0, 0.1},
      {"the sharer stalled 0.9 s, the viewer kept up", 900000, 0, 0, 0, 0.1},
      {"the sharer stalled 0.9 s, the viewer drew its next picture 0.3 s late", 900000, 300000, 0, 0, 0.4},
      {"no stall, pictures 21 to 29 lost", 0, 0, 21, 30, 1.0},
      {"the sharer stalled before 21, pictures 22 to 28 lost after it", 900000, 0, 22, 29, 0.8},
      {"the sharer stalled before 21, pictures 21 to 24 lost across it", 900000, 0, 21, 25, 0.5},
  };
  for (const Case& c : cases) {
    std::vector<PushedPicture> pushed = Pushed(60, 100000, 1000, 1000);  // 10 fps from 1 s
    for (PushedPicture& p : pushed) p.us += p.frame >= 21 ? c.stallUs : 0;
    std::vector<DrawnPicture> drawn;
    for (const PushedPicture& p : pushed) {
      if (p.frame >= c.lostFrom && p.frame < c.lostTo) continue;
      drawn.push_back({p.frame, p.us + 80000 + (p.frame == 21 ? c.lateUs : 0), 45.0});
    }
    const ViewerShare v = JudgeViewer(2, pushed, drawn, {{1000000, pushed.back().us + 600000}});
    EXPECT_NEAR(v.longestGapS, c.gapS, 0.001) << c.what;
  }
}

// The share stops with its last push, and its last pictures may never go
// out: a viewer that stays past the share's end (to draw the pictures
// after a late kill) is judged up to that end, as an open view is, while
// a view that ended before it keeps its end and its misses. Found so: a
// viewer staying a second after the sharer "missed" the sharer's last
// picture, which never went out, besides one it did miss, and failed.
TEST(ConfReport, AViewIsJudgedUpToTheShareEndOnly) {
  const std::vector<PushedPicture> pushed = Pushed(60, 100000, 1000, 1000);  // 10 fps from 1 s to 6.9 s
  const int64_t shareEnd = pushed.back().us;
  std::vector<DrawnPicture> drawn;
  for (uint32_t n = 0; n < 58; ++n) {
    if (n != 30) drawn.push_back({n, 1000000 + n * 100000 + 80000, 45.0});  // 30 lost; 58, 59 never sent
  }
  std::vector<ViewWindow> outlasting = {{1000000, shareEnd + 1000000}};
  EndViewsWithTheShare(&outlasting, shareEnd);
  EXPECT_EQ(outlasting[0].toUs, shareEnd);
  const ViewerShare v = JudgeViewer(3, pushed, drawn, outlasting);
  EXPECT_EQ(v.expected, 55u) << "those pushed in the share's last half second aside";
  EXPECT_EQ(v.drawn, 54u) << "the lost one still missing";
  std::vector<ViewWindow> earlier = {{1000000, 1000000 + 40 * 100000}, {shareEnd + 200000, shareEnd + 900000}};
  EndViewsWithTheShare(&earlier, shareEnd);
  EXPECT_EQ(earlier[0].toUs, 1000000 + 40 * 100000) << "a view that ended before the share's end keeps it";
  EXPECT_EQ(earlier[1].toUs, earlier[1].fromUs) << "one opened after the share's end holds nothing";
  EXPECT_EQ(JudgeViewer(3, pushed, drawn, earlier).expected, 36u) << "pushed up to 4.5 s";
}

// The sharer and the other viewers stay after a viewer's kill until the
// share holds the span the report judges after it. Found so: a kill the
// demo's waits made late landed in the black second of a 6-s share, and
// the share ended before any picture the sharer was to send after it.
// Times count from the share's first push at 5 pictures a second, black
// from 4.8 s to 5.6 s (the half second after it aside as well).
TEST(ConfReport, TheShareAfterAKillIsWholeOnceItsSpanWentOut) {
  struct Case {
    const char* what;
    uint32_t pushes;
    double killS;                  // negative: no kill on record
    double pausedFromS, pausedToS;  // the sharer annotated (negative: not; to < from: still)
    bool whole;
  };
  const Case cases[] = {
      {"no kill on record", 60, -1, -1, -1, false},
      {"killed in the black second, the share at its planned 6 s", 30, 5.1, -1, -1, false},
      {"killed in the black second, 15 pictures after it by 9.0 s, pushed to 9.4 s", 48, 5.1, -1, -1, false},
      {"killed in the black second, pushed past 9.0 s by the share's last half second", 49, 5.1, -1, -1, true},
      {"killed before the black second: 4 pictures, then 11 from 6.2 s, pushed to 8.6 s", 44, 4.0, -1, -1, false},
      {"killed before the black second, pushed to 8.8 s", 45, 4.0, -1, -1, true},
      {"the sharer annotating after the kill", 60, 4.0, 6.3, -1, false},
      {"a pause after the kill stepped over: pushed to 9.8 s", 50, 4.0, 6.3, 7.0, false},
      {"a pause after the kill stepped over: pushed to 10.0 s", 51, 4.0, 6.3, 7.0, true},
  };
  const std::string dir = rtc_testing::ProcessTempDir() + "/kill_span";
  ::mkdir(dir.c_str(), 0700);
  auto us = [](double s) { return static_cast<long long>(1000000 + std::llround(s * 1e6)); };
  for (const Case& c : cases) {
    ASSERT_TRUE(WritePushed(dir + "/pushed.csv", Pushed(c.pushes, 200000, 24, 29)));
    std::remove((dir + "/scenario.txt").c_str());
    std::remove((dir + "/anno_u1.txt").c_str());
    if (c.killS >= 0) {
      std::FILE* f = std::fopen((dir + "/scenario.txt").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "ci_run 1\nkilled_us %lld\n", us(c.killS));
      std::fclose(f);
    }
    if (c.pausedFromS >= 0) {
      std::FILE* f = std::fopen((dir + "/anno_u1.txt").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "began_us %lld\n", us(c.pausedFromS));
      if (c.pausedToS >= c.pausedFromS) std::fprintf(f, "ended_us %lld\n", us(c.pausedToS));
      std::fclose(f);
    }
    EXPECT_EQ(SpanAfterKillFull(dir, 1), c.whole) << c.what;
  }
  EXPECT_FALSE(SpanAfterKillFull(dir + "/none", 1)) << "no records";
}

}  // namespace
}  // namespace conf_report_test
}  // namespace loopback
