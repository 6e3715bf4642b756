// 16-bit PCM WAV files as the example reads and writes them: the inputs a
// user hands in (checked before a call starts, so a bad file ends the
// program with one line instead of a silent call) and the outputs it
// compares. Files are untrusted: every chunk length is checked against the
// file's size.
#ifndef EXAMPLES_LOOPBACK_CALL_WAV_FILE_H
#define EXAMPLES_LOOPBACK_CALL_WAV_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace loopback {

struct WavAudio {
  int32_t rate = 0;
  int32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

enum class WavStatus {
  kOk,
  kCannotOpen,       // missing or unreadable
  kNotWav,           // no RIFF/WAVE header, or a chunk runs past the end
  kUnsupported,      // not 16-bit integer PCM
  kNoData,           // no "fmt " or "data" chunk, or no samples
};

// Parses a WAV image held in memory.
WavStatus ParseWav(const uint8_t* data, size_t len, WavAudio* out);
// Reads and parses a file.
WavStatus ReadWavFile(const std::string& path, WavAudio* out);
// A short text for a status ("cannot be opened", "is not 16-bit PCM", ...).
const char* WavStatusText(WavStatus status);
// Writes interleaved 16-bit samples; false when the file cannot be written.
bool WriteWavFile(const std::string& path, int32_t rate, int32_t channels,
                  const std::vector<int16_t>& samples);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_WAV_FILE_H
