// The per-second figures: unknown figures read "n/a" and leave empty CSV
// fields, and gnuplot turns the CSV into a PNG.
#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <cstdlib>
#include <string>

#include "examples/loopback_call/call_stats.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace {

SecondStats Sample(double t, char side) {
  SecondStats s;
  s.timeS = t;
  s.side = side;
  s.sendKbps = 38.25;
  s.recvKbps = 37.5;
  s.lossBeforePct = 10;
  s.lossAfterPct = 0.5;
  s.jbDelayMs = 80;
  s.jbTargetMs = 60;
  s.concealed = 2;
  s.stretched = 1;
  s.levelDbfs = -24;
  return s;
}

TEST(CallStatsTest, UnknownFiguresReadNotAvailable) {
  SecondStats s = Sample(3, 'B');
  // An audio call leaves the video columns empty.
  EXPECT_EQ(FormatCsvRow(s), "3,B,38.25,37.50,10.00,0.50,80.0,-24.0,60.0,2,1,,,,,,,,,");
  s.jbDelayMs = std::nan("");
  s.jbTargetMs = std::nan("");
  s.concealed = std::nan("");
  s.lossAfterPct = std::nan("");
  EXPECT_EQ(FormatCsvRow(s), "3,B,38.25,37.50,10.00,,,-24.0,,,1,,,,,,,,,");
  const std::string line = FormatLiveLine(s);
  EXPECT_NE(line.find("jb  n/a ms (target  n/a)  concealed n/a"), std::string::npos) << line;
  EXPECT_NE(line.find("->   n/a%"), std::string::npos) << line;
}

// After a cap is lifted the report says, per receiving side, when the
// picture and the voice's buffer delay came back to what they were before
// the cap, or that they did not within the call.
TEST(CallStatsTest, WhatCameBackAfterTheCapWasLifted) {
  struct Case {
    const char* name;
    double backHeightFromS;  // the picture at 360 rows again from here (<0: never)
    double backDelayFromS;   // the buffer delay back near 30 ms from here (<0: never)
    std::string want;
  };
  const Case cases[] = {
      {"both came back", 32.0, 26.0,
       "after the cap was lifted at 20 s, towards B: the picture back at 360p (as before the "
       "cap) 12 s after the lift; the voice's jitter-buffer delay back within 40 ms of its 30 "
       "ms before the cap 6 s after the lift\n"},
      {"neither came back", -1.0, -1.0,
       "after the cap was lifted at 20 s, towards B: the picture not back at 360p (as before "
       "the cap) within the call (180p at the end); the voice's jitter-buffer delay not back "
       "within 40 ms of its 30 ms before the cap within the call (300 ms at the end)\n"},
  };
  for (const Case& c : cases) {
    LiftWatch w;
    for (int t = 1; t <= 35; ++t) {
      SecondStats s = Sample(t, 'B');
      // A cap of 1,000 kbit/s from the start, 300 from 10 s, none from 20 s.
      s.capKbps = t < 10 ? 1000 : t < 20 ? 300 : NAN;
      const bool pictureBack = c.backHeightFromS >= 0 && t >= c.backHeightFromS;
      s.videoHeight = t < 15 || pictureBack ? 360 : 180;
      const bool voiceBack = c.backDelayFromS >= 0 && t >= c.backDelayFromS;
      s.jbDelayMs = t < 12 || voiceBack ? 30 : 300;
      if (t == 28 && c.backHeightFromS >= 0) s.videoHeight = 180;  // a step down before it
      w.Add(s);
      // Side A's rows never saw a cap: no line for A.
      SecondStats a = Sample(t, 'A');
      w.Add(a);
    }
    EXPECT_EQ(w.Format(), c.want) << c.name;
  }
  // The picture came back in the call's last, partial second: its end says so.
  LiftWatch late;
  for (int t = 1; t <= 34; ++t) {
    SecondStats s = Sample(t, 'A');
    s.capKbps = t < 10 ? 1000 : t < 20 ? 300 : NAN;
    s.videoHeight = t < 15 ? 360 : 180;
    s.jbDelayMs = 30;
    late.Add(s);
  }
  late.NoteEnd('A', 34.97, 360);
  EXPECT_NE(late.Format().find("the picture back at 360p (as before the cap) 15 s after the lift"),
            std::string::npos)
      << late.Format();
  // A cap that holds to the end is not lifted by the call's end.
  LiftWatch held;
  for (int t = 1; t <= 5; ++t) {
    SecondStats s = Sample(t, 'A');
    s.capKbps = 300;
    held.Add(s);
  }
  held.NoteEnd('A', 5.5, 360);
  EXPECT_EQ(held.Format(), "");
}

TEST(CallStatsTest, GnuplotDrawsTheCsv) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
  rtc_testing::TempDir dir("call_stats");
  StatsLog log;
  ASSERT_TRUE(log.Open(dir.File("call.csv")));
  for (int t = 1; t <= 5; ++t) {
    SecondStats a = Sample(t, 'A');
    if (t == 3) a.jbDelayMs = std::nan("");  // a hole the chart must bear
    log.Add(a, false);
    log.Add(Sample(t, 'B'), false);
  }
  ASSERT_TRUE(log.Close());
  EXPECT_EQ(log.rows(), 10u);
  // The per-second delay of both sides, as the report writes it.
  {
    FILE* delay = std::fopen(dir.File("delay.csv").c_str(), "w");
    ASSERT_NE(delay, nullptr);
    std::fprintf(delay, "time_s,side,delay_ms,ncc,speaks\n");
    for (int t = 1; t <= 5; ++t) std::fprintf(delay, "%d,A,%d,0.95,1\n%d,B,%d,0.94,1\n", t, 90 + t, t, 95);
    std::fclose(delay);
  }
  ChartSeries present = log.present();
  present.delay = true;
  ASSERT_TRUE(WriteChartScript(dir.File("chart.gp"), dir.File("call.csv"), dir.File("delay.csv"),
                               dir.File("call.png"), "test call", present));
  EXPECT_EQ(RunGnuplot(dir.File("chart.gp")), "");
  const std::string png = rtc_testing::ReadFile(dir.File("call.png"));
  ASSERT_GT(png.size(), 1000u) << "no chart was drawn";
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(CallStatsTest, ChartOfFiguresNeverReportedIsStillDrawn) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
  rtc_testing::TempDir dir("call_stats");
  StatsLog log;
  ASSERT_TRUE(log.Open(dir.File("call.csv")));
  for (int t = 1; t <= 3; ++t) {
    for (char side : {'A', 'B'}) {
      SecondStats s = Sample(t, side);
      s.jbDelayMs = std::nan("");
      s.jbTargetMs = std::nan("");
      s.concealed = std::nan("");
      s.stretched = std::nan("");
      s.lossAfterPct = std::nan("");
      log.Add(s, false);
    }
  }
  ASSERT_TRUE(log.Close());
  EXPECT_FALSE(log.present().jbDelay);
  EXPECT_TRUE(log.present().level);
  ASSERT_TRUE(WriteChartScript(dir.File("chart.gp"), dir.File("call.csv"), dir.File("none.csv"),
                               dir.File("call.png"), "test call", log.present()));
  EXPECT_EQ(RunGnuplot(dir.File("chart.gp")), "") << "a series without values must not fail";
  EXPECT_GT(rtc_testing::ReadFile(dir.File("call.png")).size(), 1000u);
}

// Reads the chart script back as gnuplot's table of the points it would
// draw: each curve of each panel, with "i" for a point drawn and "u" for one
// left out. Answers the titles of the curves that hold no two drawn points in
// a row, which a line cannot join (or "" with why gnuplot failed).
std::string CurvesWithoutALine(const rtc_testing::TempDir& dir, const std::string& script) {
  const std::string text = rtc_testing::ReadFile(script);
  std::string tableScript = "set table '" + dir.File("points.txt") + "'\n";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("set terminal", 0) == 0 || line.rfind("set output", 0) == 0 ||
        line.find("multiplot") != std::string::npos) {
      continue;
    }
    tableScript += line + "\n";
  }
  tableScript += "unset table\n";
  rtc_testing::WriteFile(dir.File("table.gp"), tableScript);
  const std::string why = RunGnuplot(dir.File("table.gp"));
  if (!why.empty()) return why;
  std::string broken;
  std::string title;
  bool previousDrawn = false;
  bool joined = true;
  const std::string points = rtc_testing::ReadFile(dir.File("points.txt"));
  pos = 0;
  auto endCurve = [&]() {
    if (!title.empty() && !joined) broken += title + ";";
  };
  while (pos < points.size()) {
    size_t end = points.find('\n', pos);
    if (end == std::string::npos) end = points.size();
    const std::string line = points.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("# Curve title: ", 0) == 0) {
      endCurve();
      title = line.substr(15);
      joined = false;
      previousDrawn = false;
    } else if (line.empty() || line[0] == '#') {
      previousDrawn = false;
    } else {
      const bool drawn = line.back() == 'i';
      if (drawn && previousDrawn) joined = true;
      previousDrawn = drawn;
    }
  }
  endCurve();
  return broken;
}

TEST(CallStatsTest, EveryCurveOfAVideoCallHasALine) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
  rtc_testing::TempDir dir("call_stats");
  StatsLog log;
  ASSERT_TRUE(log.Open(dir.File("call.csv")));
  for (int t = 1; t <= 6; ++t) {
    for (char side : {'A', 'B'}) {
      SecondStats s = Sample(t, side);
      s.videoSentKbps = 500 + t;
      s.videoRecvKbps = 490 + t;
      s.videoFps = 20;
      s.videoPsnrDb = 40;
      s.videoFreezes = 0;
      s.videoFrozenMs = t == 4 ? 300 : 0;
      s.videoHeight = 360;
      s.estimateKbps = 700;
      s.capKbps = 1000;
      log.Add(s, false);
    }
  }
  ASSERT_TRUE(log.Close());
  {
    FILE* delay = std::fopen(dir.File("delay.csv").c_str(), "w");
    ASSERT_NE(delay, nullptr);
    std::fprintf(delay, "time_s,side,delay_ms,ncc,speaks\n");
    for (int t = 1; t <= 6; ++t) std::fprintf(delay, "%d,A,%d,0.95,1\n%d,B,95,0.94,1\n", t, 90 + t, t);
    std::fclose(delay);
  }
  ChartSeries present = log.present();
  present.delay = true;
  ASSERT_TRUE(present.video && present.estimate && present.cap);
  ASSERT_TRUE(WriteChartScript(dir.File("chart.gp"), dir.File("call.csv"), dir.File("delay.csv"),
                               dir.File("call.png"), "test call", present));
  EXPECT_EQ(CurvesWithoutALine(dir, dir.File("chart.gp")), "")
      << "these curves draw no line: their points are separated by the other side's rows";
}

TEST(CallStatsTest, APathGnuplotCannotQuoteIsRefused) {
  rtc_testing::TempDir dir("call_stats");
  EXPECT_FALSE(WriteChartScript(dir.File("chart.gp"), dir.File("it's.csv"), dir.File("delay.csv"),
                                dir.File("call.png"), "test call"));
}

}  // namespace
}  // namespace loopback
