// What a talker hears of its own voice when the far side's loudspeaker is
// heard by the far side's microphone (the example's --echo puts that room
// on side A): the echo return loss, the level of what the talker said (its
// microphone) over the level of what its loudspeaker played of it one echo
// delay later, second by second.
//
// A second is judged when the talker speaks in it (a quarter of its 20 ms
// frames or more within 30 dB of its loud frames) and the far side does
// not: where the far side speaks, its voice is what the loudspeaker is
// there to carry. Only the talker's speaking frames are summed, on both
// sides. The echo delay is where the loudspeaker best matches the
// microphone over the whole call; when nothing of the voice is found there
// (the echo is cancelled below the far room's noise), each second is judged
// against the loudest placement of the loudspeaker within the delays
// searched, so the figure never flatters. The far room's own noise counts as
// echo: the figure is what reaches the talker's ear, a floor for the echo
// itself.
#ifndef EXAMPLES_LOOPBACK_CALL_ECHO_LOSS_H
#define EXAMPLES_LOOPBACK_CALL_ECHO_LOSS_H

#include <cstdint>
#include <string>
#include <vector>

namespace loopback {

struct EchoSecond {
  double timeS = 0.0;  // end of the second on the talker's microphone time line
  double lossDb = 0.0;
};

struct EchoLossReport {
  bool measured = false;       // the files were read and match
  bool located = false;        // the voice was found in the loudspeaker
  double echoDelayMs = 0.0;    // there (when located)
  double echoNcc = 0.0;        // their correlation there
  std::vector<EchoSecond> seconds;  // the judged seconds, in order
  int judgedFromStart = 0;     // judged seconds after `fromS`
  double minLossDb = 0.0;      // the least of those
  double minAtS = 0.0;
};

// `talkerMic`: what the talker said; `talkerSpeaker`: what its loudspeaker
// played, on the microphone's time line; `farMic`: what the far side said,
// on the same time line (empty: it never speaks). All at `rate` Hz. Delays
// up to `maxDelayMs` are searched; the minimum is taken over the seconds
// that end after `fromS`.
EchoLossReport MeasureEchoLoss(const std::vector<int16_t>& talkerMic,
                               const std::vector<int16_t>& talkerSpeaker,
                               const std::vector<int16_t>& farMic, int32_t rate,
                               double maxDelayMs, double fromS);

// The files of a call and when each device started (0: unknown, taken as
// started together with the talker's microphone).
struct EchoFiles {
  std::string talkerMicWav;
  std::string talkerSpeakerWav;
  std::string farMicWav;
  int64_t talkerMicStartNs = 0;
  int64_t talkerSpeakerStartNs = 0;
  int64_t farMicStartNs = 0;
};

// Reads the files, puts them on the talker's microphone time line and
// measures; `measured` stays false when a file cannot be read or they
// differ in rate or are not mono.
EchoLossReport MeasureEchoLossFiles(const EchoFiles& files, double maxDelayMs, double fromS);

// The report's lines for the talker `side` (listening to `far`).
void PrintEchoLoss(const EchoLossReport& r, char side, char far, double fromS);
// " echo_loss_min_db=57.3 echo_loss_seconds=12", to follow the talker's
// result line; the minimum reads n/a when no second after `fromS` was judged.
std::string EchoLossFields(const EchoLossReport& r);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_ECHO_LOSS_H
