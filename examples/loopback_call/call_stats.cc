#include "examples/loopback_call/call_stats.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

extern char** environ;

namespace loopback {

namespace {

std::string Figure(double v, const char* fmt) {
  if (std::isnan(v)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof(buf), fmt, v);
  return buf;
}

std::string Field(double v, const char* fmt) { return std::isnan(v) ? "" : Figure(v, fmt); }

}  // namespace

std::string FormatLiveLine(const SecondStats& s) {
  char buf[256];
  std::snprintf(buf, sizeof(buf),
                "t=%3.0fs %c  send %6s kbit/s  recv %6s kbit/s  loss %5s%% -> %5s%%  jb %5s ms  "
                "level %5s dBFS",
                s.timeS, s.side, Figure(s.sendKbps, "%.1f").c_str(),
                Figure(s.recvKbps, "%.1f").c_str(), Figure(s.lossBeforePct, "%.1f").c_str(),
                Figure(s.lossAfterPct, "%.1f").c_str(), Figure(s.jbDelayMs, "%.0f").c_str(),
                Figure(s.levelDbfs, "%.0f").c_str());
  return buf;
}

const char* CsvHeader() {
  return "time_s,side,send_kbps,recv_kbps,loss_before_pct,loss_after_pct,jb_delay_ms,"
         "level_dbfs";
}

std::string FormatCsvRow(const SecondStats& s) {
  std::string row = Figure(s.timeS, "%.0f");
  row += ',';
  row += s.side;
  for (auto [v, fmt] : {std::pair{s.sendKbps, "%.2f"}, {s.recvKbps, "%.2f"},
                        {s.lossBeforePct, "%.2f"}, {s.lossAfterPct, "%.2f"},
                        {s.jbDelayMs, "%.1f"}, {s.levelDbfs, "%.1f"}}) {
    row += ',';
    row += Field(v, fmt);
  }
  return row;
}

bool StatsLog::Open(const std::string& csvPath) {
  Close();
  csv_ = std::fopen(csvPath.c_str(), "w");
  if (csv_ == nullptr) return false;
  failed_ = std::fprintf(csv_, "%s\n", CsvHeader()) < 0;
  rows_ = 0;
  return !failed_;
}

void StatsLog::Add(const SecondStats& s, bool live) {
  if (live) std::printf("%s\n", FormatLiveLine(s).c_str());
  if (csv_ == nullptr) return;
  if (std::fprintf(csv_, "%s\n", FormatCsvRow(s).c_str()) < 0) failed_ = true;
  rows_++;
}

bool StatsLog::Close() {
  if (csv_ == nullptr) return !failed_;
  if (std::fclose(csv_) != 0) failed_ = true;
  csv_ = nullptr;
  return !failed_;
}

bool WriteChartScript(const std::string& scriptPath, const std::string& csvPath,
                      const std::string& pngPath, const std::string& title) {
  FILE* f = std::fopen(scriptPath.c_str(), "w");
  if (f == nullptr) return false;
  // Rows of both sides share the file; a side's rows are picked by column 2.
  const char* a = "(strcol(2) eq \"A\" ? column(%d) : NaN)";
  const char* b = "(strcol(2) eq \"B\" ? column(%d) : NaN)";
  auto col = [](const char* pattern, int c) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), pattern, c);
    return std::string(buf);
  };
  std::fprintf(f, "set terminal pngcairo size 1200,1000 font ',10'\n");
  std::fprintf(f, "set output '%s'\n", pngPath.c_str());
  std::fprintf(f, "set datafile separator ','\n");
  std::fprintf(f, "set key outside right top\nset grid\nset xlabel 'call time (s)'\n");
  std::fprintf(f, "set multiplot layout 4,1 title '%s'\n", title.c_str());
  std::fprintf(f, "set ylabel 'kbit/s'\nset title 'bit rate on the wire'\n");
  std::fprintf(f,
               "plot '%s' every ::1 using 1:%s with linespoints title 'A sends', "
               "'' every ::1 using 1:%s with linespoints title 'B sends'\n",
               csvPath.c_str(), col(a, 3).c_str(), col(b, 3).c_str());
  std::fprintf(f, "set ylabel '%%'\nset title 'loss towards each side: on the wire and after "
                  "redundancy'\n");
  std::fprintf(f,
               "plot '%s' every ::1 using 1:%s with linespoints title 'A: wire', "
               "'' every ::1 using 1:%s with linespoints title 'A: after RED', "
               "'' every ::1 using 1:%s with linespoints title 'B: wire', "
               "'' every ::1 using 1:%s with linespoints title 'B: after RED'\n",
               csvPath.c_str(), col(a, 5).c_str(), col(a, 6).c_str(), col(b, 5).c_str(),
               col(b, 6).c_str());
  std::fprintf(f, "set ylabel 'ms'\nset title 'jitter-buffer delay'\n");
  std::fprintf(f,
               "plot '%s' every ::1 using 1:%s with linespoints title 'A', "
               "'' every ::1 using 1:%s with linespoints title 'B'\n",
               csvPath.c_str(), col(a, 7).c_str(), col(b, 7).c_str());
  std::fprintf(f, "set ylabel 'dBFS'\nset title 'loudspeaker level'\n");
  std::fprintf(f,
               "plot '%s' every ::1 using 1:%s with linespoints title 'A', "
               "'' every ::1 using 1:%s with linespoints title 'B'\n",
               csvPath.c_str(), col(a, 8).c_str(), col(b, 8).c_str());
  std::fprintf(f, "unset multiplot\n");
  return std::fclose(f) == 0;
}

std::string RunGnuplot(const std::string& scriptPath) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) {
    return "gnuplot is not installed (scripts/deps.sh installs it)";
  }
  pid_t pid = 0;
  const char* argv[] = {"gnuplot", scriptPath.c_str(), nullptr};
  if (posix_spawnp(&pid, "gnuplot", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
      0) {
    return "gnuplot could not be started";
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "gnuplot failed";
  }
  return "";
}

}  // namespace loopback
