/*
 * Turns a finished call's figures for one listening side into text: an indented report for people,
 * one "result:" line of key=value pairs, and CSV rows of delay per second. CompareFiles has to run
 * first when a comparison is wanted, because it alone here sets the `compared` and `linedUp` flags
 * and the figures that the printing and CSV functions read from the same SideReport. The printers
 * then choose wording or placeholder values by those flags and by what the layer reported. Nothing
 * is kept between calls other than in that struct.
 */
#include "examples/loopback_call/call_report.h"

#include <cstdio>

#include "examples/loopback_call/wav_file.h"

namespace loopback {

namespace {

// A side that sent nothing gives 0 rather than a division by zero. Otherwise 3 lost of 200 sent
// gives 100.0 * 3 / 200 = 1.5.
double Percent(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void PrintWire(const SideReport& r, char far) {
  const WireTotals& w = r.wire;
  // Both percentages are taken of the RTP packets sent, so the loss before and after RED can be
  // compared directly. The casts match %llu, since uint64_t is a different type on some platforms.
  std::printf("  packets from %c: %llu RTP sent, %llu lost on the wire (%.1f %%), "
              "%llu recovered by RED, %llu still lost (%.1f %%)\n",
              far, static_cast<unsigned long long>(w.rtpSent),
              static_cast<unsigned long long>(w.rtpLost), Percent(w.rtpLost, w.rtpSent),
              static_cast<unsigned long long>(w.recovered),
              static_cast<unsigned long long>(w.StillLost()), Percent(w.StillLost(), w.rtpSent));
  std::printf("  RTCP from %c: %llu sent, %llu lost; malformed on the wire: %llu; the layer's "
              "keep-alive packets: %llu\n",
              far, static_cast<unsigned long long>(w.rtcpSent),
              static_cast<unsigned long long>(w.rtcpLost),
              static_cast<unsigned long long>(w.malformed),
              static_cast<unsigned long long>(w.keepAlive));
}

void PrintLayer(const SideReport& r) {
  const EndpointCounters& c = r.counters;
  if (c.haveJitterBuffer) {
    std::printf("  jitter buffer: last packet waited %u ms (target %u ms); concealed %u frames, "
                "of which %u stretched the playout; %u shrunk; %u packets came too late\n",
                c.jbDelayMs, c.jbTargetMs, c.concealedFrames, c.stretchedFrames,
                c.shrunkFrames, c.latePackets);
  } else {
    std::printf("  jitter buffer: n/a (no statistics report reached the application)\n");
  }
  // A negative estimate marks that none was reported; 0.0 and above is printed as a real figure.
  if (c.mosEstimate >= 0.0) {
    std::printf("  engine MOS estimate: %.2f\n", c.mosEstimate);
  } else {
    std::printf("  engine MOS estimate: n/a (no statistics report reached the application)\n");
  }
  if (c.lostQuanta > 0) {
    std::printf("  device: %llu quanta lost to a stalled audio thread\n",
                static_cast<unsigned long long>(c.lostQuanta));
  }
}

void PrintComparison(const SideReport& r, char far) {
  const ComparisonReport& c = r.comparison;
  // Without both device start times the offset still contains the unknown gap between the two
  // starts, so the label calls it a delay between files and not a mouth-to-ear delay.
  std::printf("  %s (alignment of %s with %s): mean %.1f ms, %.1f to %.1f ms\n",
              r.linedUp ? "mouth-to-ear delay" : "delay between the files (device starts unknown)",
              r.outputWav.c_str(), r.farInputWav.c_str(), c.delayMs, c.minDelayMs, c.maxDelayMs);
  std::printf("  judged from %.2f s of %c's input, when its voice was first heard\n", c.judgedFromS,
              far);
  std::printf("  normalised cross-correlation: %.3f; segmental SNR: %.1f dB\n", c.ncc, c.segSnrDb);
  std::printf("  drop-outs while %c speaks: longest %d ms (%.2f s into the judged part), "
              "%d longer than 60 ms (%d of %d speech frames near silent)\n",
              far, c.gaps.longestGapMs, c.gaps.longestGapAtS, c.gaps.gapsOver60Ms,
              c.gaps.silentFrames, c.gaps.speechFrames);
  const Steadiness& s = r.steadiness;
  // With no judged second the minimum and maximum would have no meaning, so the whole line is left
  // out.
  if (s.seconds > 0) {
    std::printf("  per second after %.0f s (%d seconds with speech): delay %.1f to %.1f ms, "
                "largest move %.1f ms; correlation at least %.3f (at %.0f s)\n",
                kSettleSeconds, s.seconds, s.minDelayMs, s.maxDelayMs, s.largestMoveMs, s.minNcc,
                s.minNccAtS);
  }
}

}  // namespace

void CompareFiles(SideReport* r, int64_t speakerNs, int64_t micNs, double maxDelayMs,
                  double followSpanMs) {
  WavAudio out, in;
  // The checks run left to right, so the rates and channel counts are looked at only after both
  // files were read. Rates must be equal because one rate is used for both signals from here on,
  // and both files must be mono.
  if (ReadWavFile(r->outputWav, &out) != WavStatus::kOk ||
      ReadWavFile(r->farInputWav, &in) != WavStatus::kOk || out.rate != in.rate ||
      out.channels != 1 || in.channels != 1) {
    return;
  }
  r->compared = true;
  r->linedUp = speakerNs != 0 && micNs != 0;
  // The lead is the speaker's start relative to the microphone's, in samples: 50 ms later at 16000
  // Hz is 50000000 * 16000 / 1000000000 = 800. Multiplying first keeps the fraction of a second
  // that an early division would drop. It is negative when the speaker started first, and 0 when a
  // start is unknown.
  const int64_t lead = r->linedUp ? (speakerNs - micNs) * in.rate / 1000000000 : 0;
  const std::vector<int16_t> played = OnInputTimeLine(out.samples, lead);
  r->comparison = CompareSignals(in.samples, played, in.rate, maxDelayMs, followSpanMs);
  // `compared` stays true here, which lets PrintSideReport tell an output that cannot be judged
  // from a comparison that was not made. The per-second figures are left untouched.
  if (!r->comparison.comparable) return;
  // The second-by-second search starts from the overall delay, so CompareSignals has to come
  // before it, and the steadiness is a summary of its result.
  r->seconds = FollowSeconds(in.samples, played, in.rate, r->comparison.overallDelayMs,
                             followSpanMs);
  r->steadiness = SummariseSeconds(r->seconds, kSettleSeconds);
}

void PrintSideReport(const SideReport& r) {
  const char far = r.side == 'A' ? 'B' : 'A';
  std::printf("side %c (listening to %c)\n", r.side, far);
  if (r.wireKnown) PrintWire(r, far);
  std::printf("  datagrams received: %llu\n", static_cast<unsigned long long>(r.packetsReceived));
  PrintLayer(r);
  std::printf("  CPU time of side %c: %.2f s\n", r.side, r.counters.cpuSeconds);
  if (!r.compared) {
    std::printf("  comparison: none (--no-compare, or no far-side input to compare with)\n");
  } else if (!r.comparison.comparable) {
    std::printf("  comparison: %s against %s: not comparable (silent or empty output)\n",
                r.outputWav.c_str(), r.farInputWav.c_str());
  } else {
    PrintComparison(r, far);
  }
}

std::string ResultLine(const SideReport& r) {
  char buf[768];
  char mos[16] = "n/a";
  const EndpointCounters& k = r.counters;
  if (k.mosEstimate >= 0.0) std::snprintf(mos, sizeof(mos), "%.2f", k.mosEstimate);
  // The placeholder holds the same keys in the same order as the filled-in text below, so a reader
  // of the line finds each key whether or not statistics arrived.
  char jb[160] = "concealed=n/a stretched=n/a shrunk=n/a late=n/a jb_ms=n/a jb_target_ms=n/a";
  if (k.haveJitterBuffer) {
    std::snprintf(jb, sizeof(jb),
                  "concealed=%u stretched=%u shrunk=%u late=%u jb_ms=%u jb_target_ms=%u",
                  k.concealedFrames, k.stretchedFrames, k.shrunkFrames, k.latePackets, k.jbDelayMs,
                  k.jbTargetMs);
  }
  const ComparisonReport& c = r.comparison;
  const bool cmp = r.compared && c.comparable;
  const Steadiness& s = r.steadiness;
  // A comparison can succeed and still have no second to judge after the settling time, so the
  // per-second figures have a condition of their own.
  const bool steady = cmp && s.seconds > 0;
  // Without a comparison the gap fields become -1, which cannot be mistaken for a measured 0,
  // while the correlation, SNR and delay fields become 0.0.
  std::snprintf(buf, sizeof(buf),
                "result: side=%c ncc=%.3f segsnr_db=%.1f delay_ms=%.1f longest_gap_ms=%d "
                "gaps_over_60ms=%d rtp_sent=%llu rtp_lost=%llu recovered=%llu still_lost=%llu "
                "received=%llu mos=%s cpu_s=%.2f %s delay_min_ms=%.1f delay_max_ms=%.1f "
                "delay_move_ms=%.1f ncc_min=%.3f",
                r.side, cmp ? c.ncc : 0.0, cmp ? c.segSnrDb : 0.0, cmp ? c.delayMs : 0.0,
                cmp ? c.gaps.longestGapMs : -1, cmp ? c.gaps.gapsOver60Ms : -1,
                static_cast<unsigned long long>(r.wire.rtpSent),
                static_cast<unsigned long long>(r.wire.rtpLost),
                static_cast<unsigned long long>(r.wire.recovered),
                static_cast<unsigned long long>(r.wire.StillLost()),
                static_cast<unsigned long long>(r.packetsReceived), mos, k.cpuSeconds, jb,
                steady ? s.minDelayMs : 0.0, steady ? s.maxDelayMs : 0.0,
                steady ? s.largestMoveMs : 0.0, steady ? s.minNcc : 0.0);
  return buf;
}

bool WriteDelayCsv(const std::string& path, const std::vector<SideReport>& sides) {
  // An empty path means no CSV was asked for and counts as success.
  if (path.empty()) return true;
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = std::fprintf(f, "time_s,side,delay_ms,ncc,speaks\n") > 0;
  for (const SideReport& r : sides) {
    for (const SecondFigure& s : r.seconds) {
      // A second without speech has no delay to show: the chart skips it.
      if (!s.speaks) continue;
      // Once a write fails, `ok` stops the later ones from being tried.
      ok = ok && std::fprintf(f, "%.0f,%c,%.1f,%.3f,1\n", s.timeS, r.side, s.delayMs, s.ncc) > 0;
    }
  }
  // fclose stands first so that the file is closed even after a failed write. Its own result
  // matters too, since buffered rows may reach the disk only here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace loopback
