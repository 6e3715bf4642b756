// Test audio made with Debian's tools: espeak-ng speaks a text, sox
// converts and synthesises. Every C++ test that makes audio runs them
// through here, so each input is the same bytes on every run and a figure
// measured on it moves only when the code under test does
// (tests/test_audio_repeatable.sh runs these command lines twice and
// compares).
#ifndef SUPPORT_TESTING_TEST_AUDIO_H
#define SUPPORT_TESTING_TEST_AUDIO_H

#include <stdlib.h>

#include <string>

namespace rtc_testing {

// Runs sox with `args` (input, output and effects as sox takes them, paths
// quoted by the caller), its messages discarded; true when it succeeded.
// sox adds random dither whenever it writes samples of fewer bits than it
// computed, a tone or silence included, so two runs differed every few
// samples: -D turns it off (the rounding left is under -90 dBFS, far below
// anything a test measures). -R gives an effect that is random in itself
// (synth's noises, the dither effect) sox's fixed seed; it changes nothing
// else, so a test that adds noise later gets the same noise on every run.
inline bool RunSox(const std::string& args) {
  return system(("sox -D -R " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes `text` spoken by espeak-ng at 150 words a minute to the WAV file
// `wav` (at espeak-ng's own rate, 22.05 kHz), in `voice` (its default voice
// when empty). One text and voice give the same file every time. True when
// it succeeded.
inline bool Speak(const std::string& voice, const std::string& text, const std::string& wav) {
  const std::string command = "espeak-ng " + (voice.empty() ? std::string() : "-v " + voice + " ") +
                              "-s 150 -w '" + wav + "' '" + text + "' >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

}  // namespace rtc_testing

#endif  // SUPPORT_TESTING_TEST_AUDIO_H
