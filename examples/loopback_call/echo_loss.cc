#include "examples/loopback_call/echo_loss.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "examples/loopback_call/audio_compare.h"
#include "examples/loopback_call/wav_file.h"

namespace loopback {

namespace {

constexpr double kEchoFrameMs = 20.0;
// A talker's frame speaks within this many dB of its loud frames (the 95th
// percentile of its frame energies); a second with at least this share of
// speaking frames is one where it speaks.
constexpr double kEchoSpeechRangeDb = 30.0;
constexpr double kEchoSpeakingShare = 0.25;
// The far side speaks in a frame within this many dB of its own loud frames
// and above an absolute floor (about -60 dBFS): a silent file or a quiet
// room never counts as speech.
constexpr double kEchoFarRangeDb = 40.0;
constexpr double kEchoFarFloor = 33.0 * 33.0;
// Below this correlation the voice is not found in the loudspeaker.
constexpr double kEchoLocatedNcc = 0.1;
// Energy per sample added to both sides, below a quarter of the 16-bit
// step: a digitally silent loudspeaker gives a large, finite loss.
constexpr double kEchoEnergyFloor = 1e-2;

std::vector<double> EchoFrameEnergies(const std::vector<int16_t>& x, int64_t frame) {
  std::vector<double> e(x.size() / static_cast<size_t>(frame), 0.0);
  for (size_t f = 0; f < e.size(); ++f) {
    double s = 0.0;
    for (int64_t i = 0; i < frame; ++i) {
      const double v = x[f * static_cast<size_t>(frame) + static_cast<size_t>(i)];
      s += v * v;
    }
    e[f] = s / static_cast<double>(frame);
  }
  return e;
}

// The loud frames' level: the 95th percentile of the frames above `floor`
// (a side that speaks in a few seconds of a silent call still has a level).
double EchoLoudLevel(const std::vector<double>& all, double floor) {
  std::vector<double> e;
  for (double v : all) {
    if (v > floor) e.push_back(v);
  }
  if (e.empty()) return 0.0;
  const size_t k = std::min(e.size() - 1, (e.size() * 95) / 100);
  std::nth_element(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(k), e.end());
  return e[k];
}

// Which frames of `e` speak: above `floor` and within `rangeDb` of the loud
// frames.
std::vector<bool> EchoSpeakingFrames(const std::vector<double>& e, double rangeDb, double floor) {
  const double loud = EchoLoudLevel(e, floor);
  const double least = std::max(floor, loud * std::pow(10.0, -rangeDb / 10.0));
  std::vector<bool> speaks(e.size(), false);
  for (size_t f = 0; f < e.size(); ++f) speaks[f] = loud > 0.0 && e[f] > 0.0 && e[f] >= least;
  return speaks;
}

bool EchoFarSpeaksIn(const std::vector<bool>& far, int64_t from, int64_t to) {
  for (int64_t f = std::max<int64_t>(from, 0); f < to && f < static_cast<int64_t>(far.size()); ++f) {
    if (far[static_cast<size_t>(f)]) return true;
  }
  return false;
}

// The loudspeaker with every frame the far side's voice may be in (up to
// a second after it was said) silenced: where the far side speaks, its
// voice would hide the talker's in the search for the echo.
std::vector<int16_t> EchoWithoutFarVoice(const std::vector<int16_t>& speaker,
                                         const std::vector<bool>& farSpeaks, int64_t frame) {
  const int64_t perSecond = static_cast<int64_t>(1000.0 / kEchoFrameMs);
  std::vector<int16_t> out = speaker;
  int64_t lastFar = -2 * perSecond;
  for (int64_t f = 0; f * frame < static_cast<int64_t>(out.size()); ++f) {
    if (f < static_cast<int64_t>(farSpeaks.size()) && farSpeaks[static_cast<size_t>(f)]) lastFar = f;
    if (f - lastFar > perSecond) continue;
    const int64_t end = std::min<int64_t>((f + 1) * frame, static_cast<int64_t>(out.size()));
    std::fill(out.begin() + f * frame, out.begin() + end, 0);
  }
  return out;
}

// Sum of the loudspeaker's frame energies at the talker's speaking frames
// of one second, `shift` frames later; negative when the call ended first.
double EchoSpeakerSum(const std::vector<double>& speaker, const std::vector<bool>& speaks,
                      int64_t first, int64_t count, int64_t shift) {
  double sum = 0.0;
  for (int64_t f = first; f < first + count; ++f) {
    if (!speaks[static_cast<size_t>(f)]) continue;
    const int64_t at = f + shift;
    if (at >= static_cast<int64_t>(speaker.size())) return -1.0;
    sum += speaker[static_cast<size_t>(at)];
  }
  return sum;
}

}  // namespace

EchoLossReport MeasureEchoLoss(const std::vector<int16_t>& talkerMic,
                               const std::vector<int16_t>& talkerSpeaker,
                               const std::vector<int16_t>& farMic, int32_t rate,
                               double maxDelayMs, double fromS) {
  EchoLossReport r;
  const int64_t frame = static_cast<int64_t>(rate * kEchoFrameMs / 1000.0);
  if (rate <= 0 || frame <= 0 || talkerMic.empty() || talkerSpeaker.empty()) return r;
  r.measured = true;
  const int64_t perSecond = static_cast<int64_t>(1000.0 / kEchoFrameMs);
  const std::vector<double> mic = EchoFrameEnergies(talkerMic, frame);
  const std::vector<double> speaker = EchoFrameEnergies(talkerSpeaker, frame);
  const std::vector<bool> speaks = EchoSpeakingFrames(mic, kEchoSpeechRangeDb, 0.0);
  const std::vector<bool> farSpeaks =
      EchoSpeakingFrames(EchoFrameEnergies(farMic, frame), kEchoFarRangeDb, kEchoFarFloor);
  const Alignment echo = AlignSignals(talkerMic, EchoWithoutFarVoice(talkerSpeaker, farSpeaks, frame),
                                      static_cast<int64_t>(maxDelayMs * rate / 1000.0));
  r.echoNcc = echo.ncc;
  r.located = echo.ncc >= kEchoLocatedNcc;
  r.echoDelayMs = static_cast<double>(echo.delaySamples) * 1000.0 / rate;
  // The loudspeaker is read this many frames after the microphone: the
  // echo delay, or every delay searched when it was not found.
  const int64_t located = (echo.delaySamples + frame / 2) / frame;
  const int64_t lo = r.located ? located : 0;
  const int64_t hi = r.located ? located : static_cast<int64_t>(maxDelayMs / kEchoFrameMs);
  for (int64_t s = 0; (s + 1) * perSecond <= static_cast<int64_t>(mic.size()); ++s) {
    const int64_t first = s * perSecond;
    int64_t speaking = 0;
    double said = 0.0;
    for (int64_t f = first; f < first + perSecond; ++f) {
      if (!speaks[static_cast<size_t>(f)]) continue;
      ++speaking;
      said += mic[static_cast<size_t>(f)];
    }
    if (speaking < static_cast<int64_t>(kEchoSpeakingShare * perSecond)) continue;
    // The far side's voice reaches this loudspeaker within a second of being
    // said: it must be silent from a second before the frames read on.
    if (EchoFarSpeaksIn(farSpeaks, first + lo - perSecond, first + hi + perSecond)) continue;
    // The loudspeaker's recording ended before the latest frame read.
    double heard = EchoSpeakerSum(speaker, speaks, first, perSecond, hi);
    if (heard < 0.0) break;
    for (int64_t shift = lo; shift < hi; ++shift) {
      heard = std::max(heard, EchoSpeakerSum(speaker, speaks, first, perSecond, shift));
    }
    const double floor = kEchoEnergyFloor * static_cast<double>(speaking);
    EchoSecond second;
    second.timeS = static_cast<double>(s + 1);
    second.lossDb = 10.0 * std::log10((said + floor) / (heard + floor));
    r.seconds.push_back(second);
    if (second.timeS <= fromS) continue;
    if (r.judgedFromStart == 0 || second.lossDb < r.minLossDb) {
      r.minLossDb = second.lossDb;
      r.minAtS = second.timeS;
    }
    ++r.judgedFromStart;
  }
  return r;
}

EchoLossReport MeasureEchoLossFiles(const EchoFiles& files, double maxDelayMs, double fromS) {
  WavAudio mic, speaker, far;
  if (ReadWavFile(files.talkerMicWav, &mic) != WavStatus::kOk ||
      ReadWavFile(files.talkerSpeakerWav, &speaker) != WavStatus::kOk ||
      ReadWavFile(files.farMicWav, &far) != WavStatus::kOk || mic.rate != speaker.rate ||
      mic.rate != far.rate || mic.channels != 1 || speaker.channels != 1 || far.channels != 1) {
    return EchoLossReport();
  }
  // How much later than the talker's microphone each recording started.
  auto lead = [&](int64_t startNs) {
    if (startNs == 0 || files.talkerMicStartNs == 0) return int64_t{0};
    return (startNs - files.talkerMicStartNs) * mic.rate / 1000000000;
  };
  return MeasureEchoLoss(mic.samples,
                         OnInputTimeLine(speaker.samples, lead(files.talkerSpeakerStartNs)),
                         OnInputTimeLine(far.samples, lead(files.farMicStartNs)), mic.rate,
                         maxDelayMs, fromS);
}

void PrintEchoLoss(const EchoLossReport& r, char side, char far, double fromS) {
  if (!r.measured) {
    std::printf("  echo return loss at %c: not measured (a recording could not be read)\n", side);
    return;
  }
  if (r.located) {
    std::printf("  echo return loss at %c (its microphone against its loudspeaker %.0f ms later, "
                "where its voice comes back; correlation %.2f), per second where %c speaks and "
                "%c does not:\n",
                side, r.echoDelayMs, r.echoNcc, side, far);
  } else {
    std::printf("  echo return loss at %c (its microphone against its loudspeaker; its voice is "
                "not found there, so each second against the loudest placement), per second "
                "where %c speaks and %c does not:\n",
                side, side, far);
  }
  if (r.seconds.empty()) {
    std::printf("    none judged\n");
    return;
  }
  std::string line = "   ";
  char item[32];
  for (const EchoSecond& s : r.seconds) {
    std::snprintf(item, sizeof(item), " %.0f s %.1f dB;", s.timeS, s.lossDb);
    if (line.size() + std::string(item).size() > 96) {
      std::printf("%s\n", line.c_str());
      line = "   ";
    }
    line += item;
  }
  std::printf("%s\n", line.c_str());
  if (r.judgedFromStart > 0) {
    std::printf("    after %.0f s: at least %.1f dB (at %.0f s), over %d seconds\n", fromS,
                r.minLossDb, r.minAtS, r.judgedFromStart);
  } else {
    std::printf("    after %.0f s: no second judged\n", fromS);
  }
}

std::string EchoLossFields(const EchoLossReport& r) {
  char buf[96];
  if (r.judgedFromStart > 0) {
    std::snprintf(buf, sizeof(buf), " echo_loss_min_db=%.1f echo_loss_seconds=%d", r.minLossDb,
                  r.judgedFromStart);
  } else {
    std::snprintf(buf, sizeof(buf), " echo_loss_min_db=n/a echo_loss_seconds=0");
  }
  return buf;
}

}  // namespace loopback
