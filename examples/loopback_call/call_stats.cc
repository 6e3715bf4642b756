#include "examples/loopback_call/call_stats.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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
  if (present_.sides == 0 || (present_.sides == 1 && s.side != present_.onlySide)) {
    present_.sides++;
    present_.onlySide = s.side;
  }
  present_.lossAfter |= !std::isnan(s.lossAfterPct);
  present_.jbDelay |= !std::isnan(s.jbDelayMs);
  present_.level |= !std::isnan(s.levelDbfs);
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
                      const std::string& pngPath, const std::string& title,
                      const ChartSeries& present) {
  FILE* f = std::fopen(scriptPath.c_str(), "w");
  if (f == nullptr) return false;
  // Rows of both sides share the file, A's then B's for each second; a
  // side's rows are every other row (each row when the file has one side).
  auto series = [&](char side, int c, const char* name) {
    const bool both = present.sides == 2;
    const char* every = !both ? "::1" : side == 'A' ? "2::1" : "2::2";
    char buf[160];
    std::snprintf(buf, sizeof(buf), "'' every %s using 1:%d with linespoints title '%s'", every,
                  c, name);
    return std::string(buf);
  };
  // A panel whose figure was never reported says so instead of a plot.
  auto missing = [&](const char* what) {
    std::fprintf(f, "set label 1 '%s: not reported by the layer yet' at graph 0.5,0.5 center front\n",
                 what);
    std::fprintf(f, "plot '%s' every ::1 using 1:(0) with lines lc rgb 'white' notitle\n",
                 csvPath.c_str());
    std::fprintf(f, "unset label 1\n");
  };
  std::fprintf(f, "set terminal pngcairo size 1200,1000 font ',10'\n");
  std::fprintf(f, "set output '%s'\n", pngPath.c_str());
  std::fprintf(f, "set datafile separator ','\n");
  std::fprintf(f, "set key outside right top\nset grid\nset xlabel 'call time (s)'\n");
  std::fprintf(f, "set multiplot layout 4,1 title '%s'\n", title.c_str());
  std::fprintf(f, "set ylabel 'kbit/s'\nset title 'bit rate on the wire'\n");
  const char first = present.sides == 2 ? 'A' : present.onlySide;
  auto plot = [&](const std::vector<std::pair<int, std::string>>& columns) {
    std::string line = "plot '" + csvPath + "' ";
    bool any = false;
    for (char side : {'A', 'B'}) {
      if (present.sides != 2 && side != first) continue;
      for (const auto& [c, name] : columns) {
        std::string item = series(side, c, (std::string(1, side) + name).c_str());
        line += any ? ", " + item : item.substr(3);
        any = true;
      }
    }
    std::fprintf(f, "%s\n", line.c_str());
  };
  plot({{3, " sends"}});
  std::fprintf(f, "set ylabel '%%'\nset title 'loss towards each side: on the wire and after "
                  "redundancy'\n");
  if (present.lossAfter) {
    plot({{5, ": wire"}, {6, ": after RED"}});
  } else {
    plot({{5, ": wire"}});
  }
  std::fprintf(f, "set ylabel 'ms'\nset title 'jitter-buffer delay'\n");
  if (present.jbDelay) {
    plot({{7, ""}});
  } else {
    missing("jitter-buffer delay");
  }
  std::fprintf(f, "set ylabel 'dBFS'\nset title 'loudspeaker level'\n");
  if (present.level) {
    plot({{8, ""}});
  } else {
    missing("loudspeaker level");
  }
  std::fprintf(f, "unset multiplot\n");
  return std::fclose(f) == 0;
}

std::string RunGnuplot(const std::string& scriptPath) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) {
    return "gnuplot is not installed (scripts/deps.sh installs it)";
  }
  // gnuplot warns on stderr about flat panels (no loss on a clean call); its
  // messages go to a file beside the script and are shown only on failure.
  const std::string logPath = scriptPath + ".log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const char* argv[] = {"gnuplot", scriptPath.c_str(), nullptr};
  const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::remove(logPath.c_str());
    return "gnuplot could not be started";
  }
  int status = 0;
  const bool ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::string why;
  if (!ok) {
    why = "gnuplot failed";
    if (FILE* log = std::fopen(logPath.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof(line), log) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty() || text.rfind("Warning", 0) == 0) continue;
        why += ": " + text;
        break;
      }
      std::fclose(log);
    }
  }
  std::remove(logPath.c_str());
  return why;
}

}  // namespace loopback
