// The per-second figures of a call: one row per side per second, printed as
// a live line, appended to a CSV file, and drawn over the whole call as a
// PNG chart by gnuplot (a Debian package; the chart is skipped with a note
// when gnuplot is missing). A figure the layer does not report yet is
// "n/a" on the line and an empty field in the CSV.
#ifndef EXAMPLES_LOOPBACK_CALL_CALL_STATS_H
#define EXAMPLES_LOOPBACK_CALL_CALL_STATS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace loopback {

// One second as side `side` saw it. NaN marks a figure that is not known.
struct SecondStats {
  double timeS = 0.0;         // end of the second, from the call's start
  char side = 'A';
  double sendKbps = 0.0;      // what this side put on the wire
  double recvKbps = 0.0;      // what reached it
  double lossBeforePct = 0.0; // of the packets sent to it this second, lost on the wire
  double lossAfterPct = 0.0;  // still missing after redundancy recovered what it could
  double jbDelayMs = 0.0;     // how long the last packet played waited in the jitter buffer
  double jbTargetMs = 0.0;    // what the buffer's depth algorithm aims at
  double concealed = 0.0;     // frames the jitter buffer concealed in this second
  double stretched = 0.0;     // of those, stand-ins for packets that came late
  double levelDbfs = 0.0;     // what its loudspeaker played, dB full scale
  // Video towards this side (NaN throughout in an audio call).
  double videoSentKbps = NAN;    // what the far side sent towards it
  double videoRecvKbps = NAN;    // of that, what reached it
  double videoFps = NAN;         // pictures it showed
  double videoPsnrDb = NAN;      // their mean PSNR against the far input
  double videoFreezes = NAN;     // freezes that ended or went on in the second
  double videoFrozenMs = NAN;    // frozen time in the second
  double videoHeight = NAN;      // rows of the last picture shown
  double estimateKbps = NAN;     // its bandwidth estimate of what reaches it
  double capKbps = NAN;          // the network's cap towards it (none: NaN)
};

// Sets the video fields of a second: the direction's figures, the
// receiver's estimate (0: none yet) and the cap (0: none).
struct VideoSecond;
void FillVideoSecond(const VideoSecond& v, uint32_t estimateKbps, double capKbps, SecondStats* s);

// "t=  3s A  send  38.2 kbit/s  recv  37.9 kbit/s  loss 10.0% -> 0.5%  jb  80 ms  level -24 dBFS"
std::string FormatLiveLine(const SecondStats& s);

// The CSV header and one row (no trailing newline).
const char* CsvHeader();
std::string FormatCsvRow(const SecondStats& s);

// Which of the chart's figures have at least one value in the CSV: gnuplot
// refuses to draw a series without any point, so an empty one is drawn as a
// note instead.
struct ChartSeries {
  bool lossAfter = true;
  bool jbDelay = true;
  bool concealment = true;
  bool level = true;
  bool delay = false;    // the per-second delay file has rows (written after the call)
  bool video = false;    // the rows carry video figures
  bool videoPsnr = false;
  bool estimate = false; // a bandwidth estimate, or a cap, was known in some second
  bool cap = false;
  int sides = 2;         // 2: rows of A and B alternate; 1: one side only
  char onlySide = 'A';   // the side of a one-side file
};

// What came back once a bandwidth cap was lifted, per receiving side: the
// rows carry the cap towards the side (video calls), its jitter buffer's
// delay and the height of the picture it showed. The lift is the first
// second without a cap after seconds with one; "before the cap" are the
// seconds before the lowest cap began (from kLiftSettleS on). The picture
// is back from the second after which every second shows a picture at
// least as tall as the tallest shown before the cap; the voice from the
// second after which every second's buffer delay is within
// kVoiceBackMarginMs of its median before the cap.
class LiftWatch {
 public:
  static constexpr double kLiftSettleS = 2.0;
  static constexpr double kVoiceBackMarginMs = 40.0;

  void Add(const SecondStats& s);
  // The call ended at `endS` with a picture of `height` rows last shown to
  // `side` (NaN: none): what the seconds' rows did not see of the last,
  // partial second.
  void NoteEnd(char side, double endS, double height);
  // One line per side that saw a cap lifted; "" when none did.
  std::string Format() const;

  struct Row {
    double timeS = 0.0;
    double jbDelayMs = NAN;
    double height = NAN;
    double capKbps = NAN;
  };

 private:
  std::string FormatSide(char side, const std::vector<Row>& rows) const;
  std::vector<Row> rows_[2];  // A, B
};

class StatsLog {
 public:
  StatsLog() = default;
  ~StatsLog() { Close(); }
  StatsLog(const StatsLog&) = delete;
  StatsLog& operator=(const StatsLog&) = delete;

  // Creates the CSV file and writes its header; false when it cannot.
  bool Open(const std::string& csvPath);
  // Appends a row (and prints the live line when `live`).
  void Add(const SecondStats& s, bool live);
  bool Close();
  uint32_t rows() const { return rows_; }
  // The series that had at least one value.
  const ChartSeries& present() const { return present_; }
  // What came back after a cap was lifted (LiftWatch), "" when no cap was.
  std::string FormatLiftRecovery() const { return lift_.Format(); }
  void NoteCallEnd(char side, double endS, double height) { lift_.NoteEnd(side, endS, height); }

 private:
  LiftWatch lift_;
  FILE* csv_ = nullptr;
  bool failed_ = false;
  uint32_t rows_ = 0;
  ChartSeries present_{false, false, false, false, false, false, false, false, false, 0, 'A'};
};

// Writes the gnuplot script that draws `csvPath` (and the per-second
// mouth-to-ear delay of `delayCsvPath`, when that file exists once gnuplot
// runs) into `pngPath`.
bool WriteChartScript(const std::string& scriptPath, const std::string& csvPath,
                      const std::string& delayCsvPath, const std::string& pngPath,
                      const std::string& title, const ChartSeries& present = ChartSeries());

// Runs gnuplot on the script. Answers "" on success, else why the chart is
// missing ("gnuplot is not installed", "gnuplot failed").
std::string RunGnuplot(const std::string& scriptPath);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CALL_STATS_H
