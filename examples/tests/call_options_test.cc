// The command line: each mode, and every kind of bad input answered with a
// message rather than a call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/loopback_call/call_options.h"

namespace loopback {
namespace {

// The options object and the error string are shared by the whole test, so each group of checks
// reads what the parse just above it left. Moving a check past the next parse changes what it
// tests. A refused line ends the test there, since later checks would read a half-filled result.
TEST(CallOptionsTest, DefaultsAndModes) {
  CallOptions o;
  std::string error;
  ASSERT_TRUE(ParseCallOptions({}, &o, &error)) << error;
  EXPECT_EQ(o.mode, CallMode::kInProcess);
  EXPECT_TRUE(o.srtp);
  EXPECT_EQ(o.durationS, 20.0);
  EXPECT_TRUE(o.compare);

  ASSERT_TRUE(ParseCallOptions({"--udp", "5004", "--duration", "5", "--no-srtp", "--pcap",
                                "x.pcap"},
                               &o, &error))
      << error;
  EXPECT_EQ(o.mode, CallMode::kUdpListen);
  EXPECT_EQ(o.udpPort, 5004);
  EXPECT_FALSE(o.srtp);
  EXPECT_EQ(o.pcapPath, "x.pcap");

  // Both UDP options fill udpPort. Here 6000 is the part of HOST:PORT after the colon, so code
  // that reads the field needs the mode to know which option gave it.
  ASSERT_TRUE(ParseCallOptions({"--peer", "127.0.0.1:6000"}, &o, &error)) << error;
  EXPECT_EQ(o.mode, CallMode::kUdpCall);
  EXPECT_EQ(o.udpPort, 6000);

  ASSERT_TRUE(ParseCallOptions({"--loss", "10", "--jitter", "60", "--burst", "1", "--seed",
                                "9", "--bandwidth", "64"},
                               &o, &error))
      << error;
  // Exact equality is sound for these figures because 10, 60 and 64 have exact binary forms, as do
  // 7.5 and 6.5 further down. A value such as 0.1 would call for EXPECT_NEAR.
  EXPECT_EQ(o.net.lossPercent, 10.0);
  EXPECT_EQ(o.net.jitterMs, 60.0);
  EXPECT_EQ(o.net.seed, 9u);
  EXPECT_EQ(o.net.bandwidthKbps, 64.0);

  // The hiccups option is refused without the step option, as the table of bad input shows, so the
  // two are given together.
  ASSERT_TRUE(ParseCallOptions(
      {"--step", "--hiccups", "--no-compare", "--net-profile", "0:j0,10:j80+l5,30:300"}, &o,
      &error))
      << error;
  EXPECT_FALSE(o.compare);
  EXPECT_TRUE(o.step);
  EXPECT_TRUE(o.hiccups);
  ASSERT_EQ(o.profile.phases.size(), 3u);
  // Commas part the phases and a plus joins quantities within one, so the text gives phases at 0,
  // 10 and 30 s, the second with j80 and l5. The last phase has a bare 300 and comes back as b300:
  // a number without a letter is read as quantity b, and the description always spells that letter
  // out here.
  EXPECT_EQ(DescribeNetProfile(o.profile), "0:j0,10:j80+l5,30:b300");

  // Zero is accepted while -1 and 70000 are refused, so a port of zero cannot double as a mark for
  // "no port given".
  ASSERT_TRUE(ParseCallOptions({"--udp", "0"}, &o, &error)) << error;
  EXPECT_EQ(o.udpPort, 0) << "any free port";
}

// The match is literal, so rewording this option in the usage text means changing the string here
// too.
TEST(CallOptionsTest, HelpNamesTheConferenceMode) {
  const std::string usage = CallUsage();
  EXPECT_NE(usage.find("--conf sharer|viewer"), std::string::npos) << usage;
}

TEST(CallOptionsTest, VideoOptions) {
  CallOptions o;
  std::string error;
  ASSERT_TRUE(ParseCallOptions({}, &o, &error)) << error;
  EXPECT_TRUE(o.video) << "video is on unless refused";
  EXPECT_EQ(o.videoWidth, 640);
  EXPECT_EQ(o.videoHeight, 360);
  // The width and height alone cannot tell a default from a request, because a user may ask for
  // 640x360 outright. This flag keeps the two apart.
  EXPECT_FALSE(o.videoSizeGiven);
  EXPECT_FALSE(o.selfView);

  ASSERT_TRUE(ParseCallOptions({"--video", "1280x720", "--video-in-a", "a.y4m", "--video-in-b",
                                "b.y4m", "--self-view"},
                               &o, &error))
      << error;
  EXPECT_EQ(o.videoWidth, 1280);
  EXPECT_EQ(o.videoHeight, 720);
  EXPECT_TRUE(o.videoSizeGiven);
  EXPECT_EQ(o.videoInA, "a.y4m");
  EXPECT_EQ(o.videoInB, "b.y4m");
  EXPECT_TRUE(o.selfView);

  // A negative time marks "no update". It cannot clash with a given time, since -1 on the command
  // line is refused.
  EXPECT_LT(o.cameraUpdateAtS, 0.0) << "the camera keeps its size unless asked";
  ASSERT_TRUE(ParseCallOptions({"--camera-update", "7.5:320x180@15"}, &o, &error)) << error;
  EXPECT_EQ(o.cameraUpdateAtS, 7.5);
  EXPECT_EQ(o.cameraUpdateWidth, 320);
  EXPECT_EQ(o.cameraUpdateHeight, 180);
  EXPECT_EQ(o.cameraUpdateFps, 15);

  EXPECT_TRUE(o.routeChanges.empty()) << "the route stays unless asked";
  ASSERT_TRUE(ParseCallOptions({"--route-change", "3:Headphones,6.5:Receiver"}, &o, &error)) << error;
  // The size is asserted, not just expected, because the lines below index the vector and would
  // run past its end if an entry were lost.
  ASSERT_EQ(o.routeChanges.size(), 2u);
  EXPECT_EQ(o.routeChanges[0].atS, 3.0);
  EXPECT_EQ(o.routeChanges[0].port, "Headphones");
  EXPECT_EQ(o.routeChanges[1].atS, 6.5);
  EXPECT_EQ(o.routeChanges[1].port, "Receiver");

  ASSERT_TRUE(ParseCallOptions({"--no-video"}, &o, &error)) << error;
  EXPECT_FALSE(o.video);
  // Video was switched off by the parse before, yet must read true again here: a parse starts from
  // the defaults and carries nothing over from an earlier one.
  ASSERT_TRUE(ParseCallOptions({"--no-video-files"}, &o, &error)) << error;
  EXPECT_TRUE(o.video);
  EXPECT_FALSE(o.videoFiles);
  // The A side's picture file goes with a UDP call, whereas the B side's is refused there.
  ASSERT_TRUE(ParseCallOptions({"--peer", "127.0.0.1:6000", "--video-in-a", "a.y4m"}, &o,
                               &error))
      << error;
}

TEST(CallOptionsTest, BadInputIsAnsweredWithOneMessage) {
  struct Case {
    std::vector<std::string> args;
    // A piece of the expected message, not the whole, so the wording around it may change freely.
    const char* mentions;
  };
  // Several rows sit just outside a limit: 101 percent, 0 and 61 pictures a second. Values with a
  // leading dash, such as -5 or -640x360, must be answered by their own option's message, not
  // taken for an unknown option. The sizes 3840x2160 and 64x36 are even, so the "even sizes"
  // message also answers a size out of range.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--loss"}, "--loss needs a value"},
      {{"--loss", "ten"}, "--loss needs a percentage"},
      {{"--loss", "101"}, "--loss needs a percentage"},
      {{"--jitter", "-5"}, "--jitter needs"},
      {{"--duration", "0"}, "--duration needs"},
      {{"--duration", "1e999"}, "--duration needs"},
      {{"--udp", "70000"}, "--udp needs a port"},
      {{"--udp", "-1"}, "--udp needs a port"},
      {{"--step", "--udp", "5004"}, "--step is for an in-process call"},
      {{"--hiccups"}, "--hiccups scripts the devices of a --step call"},
      {{"--net-profile", "0:j0,x"}, "'x' is not SECONDS:QUANTITY"},
      {{"--net-profile", "10:j80,5:j0"}, "phases go forward in time"},
      {{"--net-profile", "0:z9"}, "unknown quantity 'z'"},
      {{"--net-profile", "0:j"}, "needs a number after 'j'"},
      {{"--net-profile", "0:l150"}, "at 0 s: percentages must lie between 0 and 100"},
      {{"--net-profile", "0:j5", "--peer", "127.0.0.1:5004"}, "--net-profile is for an in-process"},
      {{"--peer", "127.0.0.1"}, "--peer needs HOST:PORT"},
      {{"--peer", "10.1.2.3:5004"}, "only to 127.0.0.1"},
      {{"--udp", "5004", "--peer", "127.0.0.1:5006"}, "give one of them"},
      {{"--far-wav", "x.wav"}, "--far-wav is for a call over UDP"},
      {{"--udp", "5004", "--wav-b", "x.wav"}, "--wav-b is for an in-process call"},
      {{"--seed", "1.5"}, "--seed needs a whole number"},
      {{"--out", ""}, "--out needs a directory"},
      {{"--peer", "localhost:5004", "--clear-pcap", "c.pcap"}, "--clear-pcap is for an in-process"},
      {{"--video", "hd"}, "--video needs a size WxH"},
      {{"--video", "640x"}, "--video needs a size WxH"},
      {{"--video", "x360"}, "--video needs a size WxH"},
      {{"--video", "640x360x2"}, "--video needs a size WxH"},
      {{"--video", "-640x360"}, "--video needs a size WxH"},
      {{"--video", "641x360"}, "the encoder takes even sizes"},
      {{"--video", "3840x2160"}, "the encoder takes even sizes"},
      {{"--video", "64x36"}, "the encoder takes even sizes"},
      {{"--video"}, "--video needs a value"},
      {{"--video-in-a", ""}, "--video-in-a needs a Y4M file name"},
      {{"--no-video", "--video-in-a", "a.y4m"}, "--no-video leaves no use"},
      {{"--no-video", "--video", "640x360"}, "--no-video leaves no use"},
      {{"--no-video", "--self-view"}, "--no-video leaves no use"},
      {{"--no-video", "--no-video-files"}, "--no-video leaves no use"},
      {{"--no-video", "--camera-update", "5:320x180@15"}, "--no-video leaves no use"},
      {{"--camera-update", "5:320x180"}, "--camera-update needs SECONDS:WxH@FPS"},
      {{"--camera-update", "320x180@15"}, "--camera-update needs SECONDS:WxH@FPS"},
      {{"--camera-update", "-1:320x180@15"}, "--camera-update needs SECONDS:WxH@FPS"},
      {{"--camera-update", "5:320x180@7.5"}, "--camera-update needs SECONDS:WxH@FPS"},
      {{"--camera-update", "5@15:320x180"}, "--camera-update needs SECONDS:WxH@FPS"},
      {{"--camera-update", "5:321x180@15"}, "--camera-update 321x180: the encoder takes even"},
      {{"--camera-update", "5:320x180@0"}, "the camera takes 1 to 60 pictures a second"},
      {{"--camera-update", "5:320x180@61"}, "the camera takes 1 to 60 pictures a second"},
      {{"--udp", "5004", "--video-in-b", "b.y4m"}, "--video-in-b is for an in-process call"},
      {{"--route-change", "3:Earpiece"}, "PORT one of Speaker"},
      {{"--route-change", "Headphones"}, "--route-change needs SECONDS:PORT"},
      {{"--route-change", "x:Headphones"}, "--route-change needs SECONDS:PORT"},
      {{"--route-change", "-1:Headphones"}, "--route-change needs SECONDS:PORT"},
      {{"--route-change", "6:Headphones,3:Receiver"}, "in time order"},
      {{"--route-change", "3:Headphones,"}, "--route-change needs SECONDS:PORT"},
  };
  for (const Case& c : cases) {
    // Fresh objects for each row, so that a message left by one case cannot satisfy the next.
    CallOptions o;
    std::string error;
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    // Expectations instead of assertions let the remaining rows run after one fails, and the
    // joined arguments tell which row it was.
    EXPECT_FALSE(ParseCallOptions(c.args, &o, &error)) << joined;
    EXPECT_NE(error.find(c.mentions), std::string::npos)
        << joined << ": message '" << error << "' should mention '" << c.mentions << "'";
    EXPECT_EQ(error.find('\n'), std::string::npos) << joined << ": one line only";
  }
}

}  // namespace
}  // namespace loopback
