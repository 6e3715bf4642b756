/*
 * Takes the figures of each second of a call and turns them into live lines, CSV rows, a sentence
 * on how a side recovered once a bandwidth cap was lifted, and a gnuplot chart. NaN stands for "no
 * figure" throughout: it prints as n/a, leaves a CSV cell empty, and keeps a series from being
 * marked as present. StatsLog::Add feeds the terminal, the LiftWatch, the series flags and the
 * open CSV from one record. The chart script reads that CSV by column number, so the CSV must be
 * closed, and so flushed, before gnuplot runs.
 */
#include "examples/loopback_call/call_stats.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "examples/loopback_call/video_direction.h"

// Handed to posix_spawnp below so that gnuplot runs with this process's environment.
extern char** environ;

namespace loopback {

namespace {

// `fmt` must hold exactly one conversion for a double. Text beyond 31 characters is cut off.
std::string Figure(double v, const char* fmt) {
  if (std::isnan(v)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof(buf), fmt, v);
  return buf;
}

// An empty cell keeps the column count of the row intact, where "n/a" would put text into a
// numeric column.
std::string Field(double v, const char* fmt) { return std::isnan(v) ? "" : Figure(v, fmt); }

}  // namespace

std::string FormatLiveLine(const SecondStats& s) {
  char buf[400];
  // The figures are turned into strings first and then padded with %s, so the columns stay aligned
  // even where one reads n/a.
  std::snprintf(buf, sizeof(buf),
                "t=%3.0fs %c  send %6s kbit/s  recv %6s kbit/s  loss %5s%% -> %5s%%  jb %4s ms "
                "(target %4s)  concealed %3s  level %5s dBFS",
                s.timeS, s.side, Figure(s.sendKbps, "%.1f").c_str(),
                Figure(s.recvKbps, "%.1f").c_str(), Figure(s.lossBeforePct, "%.1f").c_str(),
                Figure(s.lossAfterPct, "%.1f").c_str(), Figure(s.jbDelayMs, "%.0f").c_str(),
                Figure(s.jbTargetMs, "%.0f").c_str(), Figure(s.concealed, "%.0f").c_str(),
                Figure(s.levelDbfs, "%.0f").c_str());
  std::string line = buf;
  // The frame rate decides whether there is a video part at all. A call without video leaves it
  // NaN and gets the audio half only.
  if (!std::isnan(s.videoFps)) {
    std::snprintf(buf, sizeof(buf), "  | video %5s kbit/s %3s fps %3sp %5s dB frozen %4s ms",
                  Figure(s.videoRecvKbps, "%.0f").c_str(), Figure(s.videoFps, "%.0f").c_str(),
                  Figure(s.videoHeight, "%.0f").c_str(), Figure(s.videoPsnrDb, "%.1f").c_str(),
                  Figure(s.videoFrozenMs, "%.0f").c_str());
    line += buf;
  }
  return line;
}

void FillVideoSecond(const VideoSecond& v, uint32_t estimateKbps, double capKbps, SecondStats* s) {
  s->videoSentKbps = v.sendKbps;
  s->videoRecvKbps = v.arrivedKbps;
  s->videoFps = static_cast<double>(v.frames);
  s->videoPsnrDb = v.psnrDb;
  s->videoFreezes = static_cast<double>(v.freezes);
  s->videoFrozenMs = static_cast<double>(v.frozenMs);
  // Zero means "none" for the height, the estimate and the cap, and becomes NaN here. For the cap
  // this matters beyond printing: LiftWatch::FormatSide recognises the lift by the change from a
  // number to NaN.
  s->videoHeight = v.height > 0 ? v.height : NAN;
  s->estimateKbps = estimateKbps > 0 ? estimateKbps : NAN;
  s->capKbps = capKbps > 0 ? capKbps : NAN;
}

// The order is a contract with two other places: FormatCsvRow writes its values in this order, and
// the chart names columns by their position counted from 1, for example 14 for video_fps and 20
// for cap_kbps. A new column is best added at the end, since one in the middle shifts the numbers
// behind it.
const char* CsvHeader() {
  return "time_s,side,send_kbps,recv_kbps,loss_before_pct,loss_after_pct,jb_delay_ms,"
         "level_dbfs,jb_target_ms,concealed,stretched,video_sent_kbps,video_recv_kbps,video_fps,"
         "video_psnr_db,video_freezes,video_frozen_ms,video_height,estimate_kbps,cap_kbps";
}

std::string FormatCsvRow(const SecondStats& s) {
  std::string row = Figure(s.timeS, "%.0f");
  row += ',';
  row += s.side;
  // The first element spells out std::pair so that the list's type can be deduced, and the plain
  // braces after it convert to that type. Together with the time and the side this makes the 20
  // columns of the header.
  for (auto [v, fmt] : {std::pair{s.sendKbps, "%.2f"}, {s.recvKbps, "%.2f"},
                        {s.lossBeforePct, "%.2f"}, {s.lossAfterPct, "%.2f"},
                        {s.jbDelayMs, "%.1f"}, {s.levelDbfs, "%.1f"}, {s.jbTargetMs, "%.1f"},
                        {s.concealed, "%.0f"}, {s.stretched, "%.0f"},
                        {s.videoSentKbps, "%.1f"}, {s.videoRecvKbps, "%.1f"},
                        {s.videoFps, "%.0f"}, {s.videoPsnrDb, "%.2f"},
                        {s.videoFreezes, "%.0f"}, {s.videoFrozenMs, "%.0f"},
                        {s.videoHeight, "%.0f"}, {s.estimateKbps, "%.0f"},
                        {s.capKbps, "%.0f"}}) {
    row += ',';
    row += Field(v, fmt);
  }
  return row;
}

bool StatsLog::Open(const std::string& csvPath) {
  // Closes a file left from an earlier Open, so its handle is not lost. The header's write below
  // then starts the failure flag afresh.
  Close();
  csv_ = std::fopen(csvPath.c_str(), "w");
  if (csv_ == nullptr) return false;
  failed_ = std::fprintf(csv_, "%s\n", CsvHeader()) < 0;
  rows_ = 0;
  return !failed_;
}

void LiftWatch::Add(const SecondStats& s) {
  if (s.side != 'A' && s.side != 'B') return;
  // Rows are appended as they come, so each side's seconds must be added in time order; NoteEnd
  // and FormatSide rely on the last row being the latest.
  rows_[s.side == 'A' ? 0 : 1].push_back({s.timeS, s.jbDelayMs, s.videoHeight, s.capKbps});
}

void LiftWatch::NoteEnd(char side, double endS, double height) {
  if (side != 'A' && side != 'B') return;
  std::vector<Row>& rows = rows_[side == 'A' ? 0 : 1];
  // With no earlier row there is no delay or cap to carry over, and an end at or before the last
  // row would break the time order.
  if (rows.empty() || endS <= rows.back().timeS) return;
  // The buffer's delay and the cap of the last second stand for the rest
  // of the call.
  rows.push_back({endS, rows.back().jbDelayMs, height, rows.back().capKbps});
}

std::string LiftWatch::Format() const {
  return FormatSide('A', rows_[0]) + FormatSide('B', rows_[1]);
}

namespace {

// The first row from `from` on after which every row holds `back` (the
// index of that row), or rows.size() when the last row does not.
template <typename Back>
size_t BackFrom(const std::vector<LiftWatch::Row>& rows, size_t from, Back back) {
  size_t at = rows.size();
  // Walks back from the end and stops at the first row that fails, so a short recovery followed by
  // a relapse does not count. If rows 4, 6 and 7 of 8 pass and the search starts at 3, the answer
  // is 6.
  for (size_t i = rows.size(); i > from; --i) {
    if (!back(rows[i - 1])) break;
    at = i - 1;
  }
  return at;
}

}  // namespace

std::string LiftWatch::FormatSide(char side, const std::vector<Row>& rows) const {
  // The lift: the first row without a cap after rows with one; the lowest
  // cap before it and where it began.
  size_t lift = rows.size(), lowestFrom = rows.size();
  double lowest = NAN;
  // Caps of none, 500, 300, 300, none give a lowest cap of 300 starting at index 2 and a lift at
  // index 4. The strict comparison keeps the first row of equal lowest caps, and the break means
  // that only the first lift is described.
  for (size_t i = 0; i < rows.size(); ++i) {
    const double cap = rows[i].capKbps;
    if (!std::isnan(cap)) {
      if (std::isnan(lowest) || cap < lowest) {
        lowest = cap;
        lowestFrom = i;
      }
    } else if (!std::isnan(lowest)) {
      lift = i;
      break;
    }
  }
  // A side that never had a cap, or whose cap lasted to the end, adds nothing to the text.
  if (lift == rows.size() || lowestFrom == rows.size()) return "";
  // Before the cap: the seconds from the settling on up to the lowest cap.
  std::vector<double> delays;
  double height = NAN;
  for (size_t i = 0; i < lowestFrom; ++i) {
    if (rows[i].timeS <= kLiftSettleS) continue;
    if (!std::isnan(rows[i].jbDelayMs)) delays.push_back(rows[i].jbDelayMs);
    // Keeps the greatest height shown before the lowest cap, as the mark the picture has to reach
    // again. It stays NaN if no picture was shown in that time.
    if (!std::isnan(rows[i].height) && (std::isnan(height) || rows[i].height > height)) {
      height = rows[i].height;
    }
  }
  const double liftS = rows[lift].timeS;
  const Row& last = rows.back();
  char buf[512];
  std::string text;
  std::snprintf(buf, sizeof(buf), "after the cap was lifted at %.0f s, towards %c:", liftS, side);
  text += buf;
  if (std::isnan(height)) {
    text += " no picture shown before the cap;";
  } else {
    // A second without a picture counts as not back, and a picture larger than before counts as
    // back.
    const size_t back = BackFrom(rows, lift, [height](const Row& r) {
      return !std::isnan(r.height) && r.height >= height;
    });
    if (back < rows.size()) {
      std::snprintf(buf, sizeof(buf), " the picture back at %.0fp (as before the cap) %.0f s after "
                    "the lift;", height, rows[back].timeS - liftS);
    } else {
      std::snprintf(buf, sizeof(buf), " the picture not back at %.0fp (as before the cap) within "
                    "the call (%.0fp at the end);", height, last.height);
    }
    text += buf;
  }
  if (delays.empty()) {
    text += " no jitter-buffer delay known before the cap\n";
    return text;
  }
  // Takes the median, so a single spike before the cap does not raise the mark. With an even count
  // it is the upper of the two middle values: 40, 60, 50 and 200 ms give index 2, which is 60. The
  // call reorders `delays`, which is not needed afterwards.
  std::nth_element(delays.begin(), delays.begin() + delays.size() / 2, delays.end());
  const double before = delays[delays.size() / 2];
  // The delay only has to come down to the earlier median plus the margin, and it has to stay
  // there to the end of the call. A second with no known delay counts as not back.
  const size_t back = BackFrom(rows, lift, [before](const Row& r) {
    return !std::isnan(r.jbDelayMs) && r.jbDelayMs <= before + kVoiceBackMarginMs;
  });
  if (back < rows.size()) {
    std::snprintf(buf, sizeof(buf), " the voice's jitter-buffer delay back within %.0f ms of its "
                  "%.0f ms before the cap %.0f s after the lift\n", kVoiceBackMarginMs, before,
                  rows[back].timeS - liftS);
  } else {
    std::snprintf(buf, sizeof(buf), " the voice's jitter-buffer delay not back within %.0f ms of "
                  "its %.0f ms before the cap within the call (%.0f ms at the end)\n",
                  kVoiceBackMarginMs, before, last.jbDelayMs);
  }
  return text + buf;
}

void StatsLog::Add(const SecondStats& s, bool live) {
  if (live) std::printf("%s\n", FormatLiveLine(s).c_str());
  lift_.Add(s);
  // Counts distinct sides up to two. Rows A, A, B give 1, 1, 2; from then on the condition is
  // false, and `onlySide` no longer matters because Plot draws both sides.
  if (present_.sides == 0 || (present_.sides == 1 && s.side != present_.onlySide)) {
    present_.sides++;
    present_.onlySide = s.side;
  }
  // The flags only ever turn on: one second with a figure is enough for the series to be drawn.
  present_.lossAfter |= !std::isnan(s.lossAfterPct);
  present_.jbDelay |= !std::isnan(s.jbDelayMs);
  present_.concealment |= !std::isnan(s.concealed);
  present_.level |= !std::isnan(s.levelDbfs);
  present_.video |= !std::isnan(s.videoFps);
  present_.videoPsnr |= !std::isnan(s.videoPsnrDb);
  present_.estimate |= !std::isnan(s.estimateKbps);
  present_.cap |= !std::isnan(s.capKbps);
  // Without an open CSV the live line, the lift watch and the flags above have still been served.
  if (csv_ == nullptr) return;
  if (std::fprintf(csv_, "%s\n", FormatCsvRow(s).c_str()) < 0) failed_ = true;
  rows_++;
}

bool StatsLog::Close() {
  // Closing again, or without an open file, is harmless and repeats the earlier verdict.
  if (csv_ == nullptr) return !failed_;
  // Buffered rows may be written only now, so a full disk can show up here for the first time.
  if (std::fclose(csv_) != 0) failed_ = true;
  csv_ = nullptr;
  return !failed_;
}

namespace {

// The rows of one side of a CSV whose second column names the side (the
// header row has no such side), as a gnuplot data source. Paths are written
// into the script in quotes: WriteChartScript refuses a path with a quote.
std::string SideRows(const std::string& file, char side) {
  // For side A and call.csv this yields "< grep '^[^,]*,A,' 'call.csv'" with the double quotes
  // included. The leading < makes gnuplot run the command and read its output, and the pattern is
  // anchored so that only the second column is tested.
  return std::string("\"< grep '^[^,]*,") + side + ",' '" + file + "'\"";
}

// The gnuplot script, panel by panel. Rows of both sides share the CSV, one
// row per side and second. Each side's rows are read through a filter that
// keeps only that side: picking them inside gnuplot (an undefined value for
// the other side's rows) would leave an undefined point between every two of
// a side's points, and gnuplot breaks a line at each, so a panel drawn with
// lines stayed empty.
class ChartWriter {
 public:
  // The writer borrows the open file; WriteChartScript opens and closes it.
  ChartWriter(FILE* f, const std::string& csv, const ChartSeries& present)
      : f_(f), csv_(csv), present_(present) {}

  // The label and title stay in force until the next Panel, so this comes before the Plot or
  // Missing of the same panel. Both texts go into single quotes in the script and must not contain
  // one.
  void Panel(const char* ylabel, const char* title) {
    std::fprintf(f_, "set ylabel '%s'\nset title '%s'\n", ylabel, title);
  }
  // One line per side for each (column, name) of `file`.
  void Plot(const std::string& file, const std::vector<std::pair<int, std::string>>& columns,
            const char* style = "linespoints") {
    // All curves go into one comma-separated plot command, because under multiplot each plot
    // command takes a panel of its own. Column 7 named ": delay" becomes "using 1:7" with the
    // title "A: delay" for side A.
    std::string line = "plot ";
    bool any = false;
    for (char side : {'A', 'B'}) {
      if (present_.sides != 2 && side != present_.onlySide) continue;
      for (const auto& [c, name] : columns) {
        char item[1024];
        std::snprintf(item, sizeof(item), "%s using 1:%d with %s title '%c%s'",
                      SideRows(file, side).c_str(), c, style, side, name.c_str());
        line += any ? std::string(", ") + item : std::string(item);
        any = true;
      }
    }
    std::fprintf(f_, "%s\n", line.c_str());
  }
  // A panel whose figure was never reported says so instead of a plot.
  void Missing(const char* what) {
    std::fprintf(f_, "set label 1 '%s: not reported' at graph 0.5,0.5 center front\n", what);
    // The plot is drawn in white only to use up this panel's place in the layout; without it the
    // later panels would move up by one. `every ::1` skips the header row.
    std::fprintf(f_, "plot '%s' every ::1 using 1:(0) with lines lc rgb 'white' notitle\n",
                 csv_.c_str());
    // A label lasts until it is removed and would otherwise appear on the following panels as
    // well.
    std::fprintf(f_, "unset label 1\n");
  }

 private:
  FILE* f_;
  std::string csv_;
  ChartSeries present_;
};

// The video towards each side: its bit rate against the receiver's
// estimate and the network's cap, the pictures shown, their PSNR and the
// frozen time.
void WriteVideoPanels(ChartWriter* chart, const std::string& csv, const ChartSeries& present) {
  chart->Panel("kbit/s", "video towards each side: sent, arrived, the estimate of the receiver, the cap");
  // The numbers are positions in CsvHeader: 12 video_sent_kbps, 13 video_recv_kbps, 19
  // estimate_kbps and 20 cap_kbps. The last two are added only if some second reported them, which
  // avoids empty curves in the legend.
  std::vector<std::pair<int, std::string>> rates = {{12, ": sent to it"}, {13, ": arrived"}};
  if (present.estimate) rates.push_back({19, ": its estimate"});
  if (present.cap) rates.push_back({20, ": cap"});
  chart->Plot(csv, rates, "lines lw 2");
  chart->Panel("frames/s", "video pictures shown per second");
  chart->Plot(csv, {{14, ""}});
  chart->Panel("dB", "PSNR of the pictures shown against the far camera");
  if (present.videoPsnr) {
    chart->Plot(csv, {{15, ""}});
  } else {
    chart->Missing("PSNR");
  }
  chart->Panel("ms", "frozen time per second (gaps over 200 ms between pictures)");
  chart->Plot(csv, {{17, ""}}, "impulses lw 3");
}

}  // namespace

bool WriteChartScript(const std::string& scriptPath, const std::string& csvPath,
                      const std::string& delayCsvPath, const std::string& pngPath,
                      const std::string& title, const ChartSeries& present) {
  // Checked before the script is opened, so a refused path leaves no file behind. A quote would
  // end the quoting of the grep command or of the gnuplot string around it.
  for (const std::string* path : {&csvPath, &delayCsvPath, &pngPath}) {
    if (path->find_first_of("'\"") != std::string::npos) return false;
  }
  FILE* f = std::fopen(scriptPath.c_str(), "w");
  if (f == nullptr) return false;
  ChartWriter chart(f, csvPath, present);
  // Must equal the number of panels written below: six for the voice and four more from
  // WriteVideoPanels. At 250 pixels each, the picture is 1500 or 2500 pixels high.
  const int panels = present.video ? 10 : 6;
  std::fprintf(f, "set terminal pngcairo size 1200,%d font ',10'\n", 250 * panels);
  std::fprintf(f, "set output '%s'\n", pngPath.c_str());
  std::fprintf(f, "set datafile separator ','\n");
  std::fprintf(f, "set key outside right top\nset grid\nset xlabel 'call time (s)'\n");
  std::fprintf(f, "set multiplot layout %d,1 title '%s'\n", panels, title.c_str());
  chart.Panel("kbit/s", "bit rate on the wire");
  chart.Plot(csvPath, {{3, " sends"}});
  chart.Panel("%", "loss towards each side: on the wire and after redundancy");
  if (present.lossAfter) {
    chart.Plot(csvPath, {{5, ": wire"}, {6, ": after RED"}});
  } else {
    chart.Plot(csvPath, {{5, ": wire"}});
  }
  chart.Panel("ms", "jitter buffer: waiting of the packet played, and its target");
  if (present.jbDelay) {
    chart.Plot(csvPath, {{7, ": delay"}, {9, ": target"}});
  } else {
    chart.Missing("jitter-buffer delay");
  }
  chart.Panel("ms", "mouth-to-ear delay, per second with speech");
  if (present.delay) {
    // This panel reads the other CSV, whose columns are those of WriteDelayCsv; 3 is delay_ms
    // there, and the side is again the second column, as SideRows requires.
    chart.Plot(delayCsvPath, {{3, ""}});
  } else {
    chart.Missing("per-second delay");
  }
  chart.Panel("frames", "concealed per second (and of those, stretched: a packet came late)");
  if (present.concealment) {
    chart.Plot(csvPath, {{10, ": concealed"}, {11, ": stretched"}}, "impulses lw 3");
  } else {
    chart.Missing("concealment");
  }
  chart.Panel("dBFS", "loudspeaker level");
  if (present.level) {
    chart.Plot(csvPath, {{8, ""}});
  } else {
    chart.Missing("loudspeaker level");
  }
  if (present.video) WriteVideoPanels(&chart, csvPath, present);
  std::fprintf(f, "unset multiplot\n");
  return std::fclose(f) == 0;
}

std::string RunGnuplot(const std::string& scriptPath) {
  // Looking for the program first lets the caller be told that it is missing, rather than that the
  // chart failed.
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) {
    return "gnuplot is not installed (scripts/deps.sh installs it)";
  }
  // gnuplot warns on stderr about flat panels (no loss on a clean call); its
  // messages go to a file beside the script and are shown only on failure.
  const std::string logPath = scriptPath + ".log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is redirected in the child only; this process keeps its own stderr.
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  // The script's path is passed as an argument of its own and not through a shell, so spaces in it
  // need no quoting. The null pointer ends the list.
  const char* argv[] = {"gnuplot", scriptPath.c_str(), nullptr};
  const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
  // Released before the result is looked at, so that both outcomes free it.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::remove(logPath.c_str());
    return "gnuplot could not be started";
  }
  int status = 0;
  // Waits for the child, which also keeps it from lingering as a zombie. A gnuplot ended by a
  // signal counts as failed, just like a non-zero exit status.
  const bool ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::string why;
  if (!ok) {
    why = "gnuplot failed";
    if (FILE* log = std::fopen(logPath.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof(line), log) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // The first line that is neither empty nor starts with "Warning" is taken as the reason,
        // and the rest of the log is dropped.
        if (text.empty() || text.rfind("Warning", 0) == 0) continue;
        why += ": " + text;
        break;
      }
      std::fclose(log);
    }
  }
  // The log goes away on success and on failure, since its useful line is already in `why`. An
  // empty answer means that the chart was drawn.
  std::remove(logPath.c_str());
  return why;
}

}  // namespace loopback
