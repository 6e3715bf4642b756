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

}  // namespace
}  // namespace loopback
