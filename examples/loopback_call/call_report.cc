#include "examples/loopback_call/call_report.h"

#include <cstdio>

namespace loopback {

namespace {

std::string Count(int64_t v) { return v < 0 ? "n/a (not reported by the layer yet)" : std::to_string(v); }

double Percent(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

void PrintSideReport(const SideReport& r) {
  const char far = r.side == 'A' ? 'B' : 'A';
  std::printf("side %c (listening to %c)\n", r.side, far);
  if (r.wireKnown) {
    const WireTotals& w = r.wire;
    std::printf("  packets from %c: %llu RTP sent, %llu lost on the wire (%.1f %%), "
                "%llu recovered by RED, %llu still lost (%.1f %%)\n",
                far, static_cast<unsigned long long>(w.rtpSent),
                static_cast<unsigned long long>(w.rtpLost), Percent(w.rtpLost, w.rtpSent),
                static_cast<unsigned long long>(w.recovered),
                static_cast<unsigned long long>(w.StillLost()),
                Percent(w.StillLost(), w.rtpSent));
    std::printf("  RTCP from %c: %llu sent, %llu lost; malformed on the wire: %llu\n", far,
                static_cast<unsigned long long>(w.rtcpSent),
                static_cast<unsigned long long>(w.rtcpLost),
                static_cast<unsigned long long>(w.malformed));
  }
  std::printf("  datagrams received: %llu\n", static_cast<unsigned long long>(r.packetsReceived));
  std::printf("  concealed frames: %s; stretched frames: %s\n", Count(r.concealedFrames).c_str(),
              Count(r.stretchedFrames).c_str());
  if (r.mosEstimate >= 0.0) {
    std::printf("  engine MOS estimate: %.2f\n", r.mosEstimate);
  } else {
    std::printf("  engine MOS estimate: n/a (no statistics report reached the application)\n");
  }
  std::printf("  CPU time of side %c: %.2f s\n", r.side, r.cpuSeconds);
  if (!r.compared) {
    std::printf("  comparison: none (no far-side input to compare with)\n");
  } else if (!r.comparison.comparable) {
    std::printf("  comparison: %s against %s: not comparable (silent or empty output)\n",
                r.outputWav.c_str(), r.farInputWav.c_str());
  } else {
    const ComparisonReport& c = r.comparison;
    std::printf("  %s (alignment of %s with %s): mean %.1f ms, %.1f to %.1f ms\n",
                r.linedUp ? "mouth-to-ear delay" : "delay between the files (device starts unknown)",
                r.outputWav.c_str(), r.farInputWav.c_str(), c.delayMs, c.minDelayMs,
                c.maxDelayMs);
    std::printf("  judged from %.2f s of %c's input, when its voice was first heard\n",
                c.judgedFromS, r.side == 'A' ? 'B' : 'A');
    std::printf("  normalised cross-correlation: %.3f; segmental SNR: %.1f dB\n", c.ncc,
                c.segSnrDb);
    std::printf("  drop-outs while %c speaks: longest %d ms (%.2f s into the judged part), "
                "%d longer than 60 ms (%d of %d speech frames near silent)\n",
                far, c.gaps.longestGapMs, c.gaps.longestGapAtS, c.gaps.gapsOver60Ms,
                c.gaps.silentFrames, c.gaps.speechFrames);
  }
}

std::string ResultLine(const SideReport& r) {
  char buf[512];
  char mos[16] = "n/a";
  if (r.mosEstimate >= 0.0) std::snprintf(mos, sizeof(mos), "%.2f", r.mosEstimate);
  const ComparisonReport& c = r.comparison;
  const bool cmp = r.compared && c.comparable;
  std::snprintf(buf, sizeof(buf),
                "result: side=%c ncc=%.3f segsnr_db=%.1f delay_ms=%.1f longest_gap_ms=%d "
                "gaps_over_60ms=%d rtp_sent=%llu rtp_lost=%llu recovered=%llu still_lost=%llu "
                "received=%llu mos=%s cpu_s=%.2f",
                r.side, cmp ? c.ncc : 0.0, cmp ? c.segSnrDb : 0.0, cmp ? c.delayMs : 0.0,
                cmp ? c.gaps.longestGapMs : -1, cmp ? c.gaps.gapsOver60Ms : -1,
                static_cast<unsigned long long>(r.wire.rtpSent),
                static_cast<unsigned long long>(r.wire.rtpLost),
                static_cast<unsigned long long>(r.wire.recovered),
                static_cast<unsigned long long>(r.wire.StillLost()),
                static_cast<unsigned long long>(r.packetsReceived), mos, r.cpuSeconds);
  return buf;
}

}  // namespace loopback
