// Test speech for the call's microphones when the user gives none: espeak-ng
// speaks a text with one of its voices and sox makes it 16-bit mono at the
// device rate, padded or cut to the call's length. Both are Debian packages
// that scripts/deps.sh installs.
#ifndef EXAMPLES_LOOPBACK_CALL_SPEECH_H
#define EXAMPLES_LOOPBACK_CALL_SPEECH_H

#include <cstdint>
#include <string>
#include <vector>

namespace loopback {

// Runs a program with arguments (no shell), its output silenced. True when it
// ran and exited 0.
bool RunQuiet(const std::vector<std::string>& argv);

// Writes `path`: `text` spoken by `voice` (an espeak-ng voice such as
// "en-us+m3"), `seconds` long at `rate` Hz. False with a reason.
bool MakeSpeech(const std::string& path, const std::string& text, const std::string& voice,
                int32_t rate, double seconds, std::string* error);

// Texts and voices of the two sides: different talkers, so that what each
// side plays can only match what the other said.
const char* SideText(char side);
const char* SideVoice(char side);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_SPEECH_H
