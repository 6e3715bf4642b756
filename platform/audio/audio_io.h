// Where the virtual audio hardware (audio_unit.h) takes its microphone signal
// from and where it puts what the loudspeaker plays. No sound card exists on
// these machines: a source is a WAV file, a generator or a memory queue that a
// test fills; a sink is a WAV file or a memory buffer a test reads back.
//
// Everything here is 16-bit mono PCM at one sample rate. A source made for one
// rate and read at another gives silence and says so (RateMismatch): the
// stand-in never resamples behind the caller's back.
//
// The acoustic loop (AcousticLoop) models the room between loudspeaker and
// microphone: the microphone hears the near-end source plus what was played,
// delayed and filtered by a room response, plus noise. MakeRoomResponse builds
// a synthetic response: exponentially decaying noise with a chosen RT60.
//
// Threads: sources and sinks are called by the audio thread only, except the
// memory source's Push and the memory sink's Samples, which tests may call at
// any time (both are locked).
#ifndef PLATFORM_AUDIO_AUDIO_IO_H
#define PLATFORM_AUDIO_AUDIO_IO_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace audio {

// ---- WAV files (16-bit PCM, little-endian; mono is what the devices use) ----

struct WavData {
  int32_t rate = 0;
  int32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

// Parses a RIFF/WAVE image of 16-bit PCM held in memory. Chunks other than
// "fmt " and "data" are skipped; every length is checked against the bytes
// given. True on success.
bool ParseWav(const uint8_t* bytes, size_t size, WavData* out);
// Reads a WAV file and parses it as ParseWav does.
bool ReadWav(const std::string& path, WavData* out);
// Writes `samples` (interleaved) as a 16-bit PCM WAV file. True on success.
bool WriteWav(const std::string& path, int32_t rate, int32_t channels,
              const std::vector<int16_t>& samples);

// ---- sources ----

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills `frames` samples at `rate`; silence once exhausted.
  virtual void Read(int16_t* out, int32_t frames, int32_t rate) = 0;
  // True once a read asked for another rate than the source's own.
  bool RateMismatch() const { return mismatch_; }

 protected:
  // Checks the rate of a read: false (and the mismatch mark) when it differs.
  bool RateMatches(int32_t own, int32_t asked) {
    if (own != asked) {
      mismatch_ = true;
      return false;
    }
    return true;
  }

 private:
  bool mismatch_ = false;
};

// Plays a mono WAV file once (Loaded() false when the file could not be read
// or is not mono), then silence. The samples are read from the file as they
// are played, so an hour's microphone costs no more memory than a second's.
class WavSource : public AudioSource {
 public:
  explicit WavSource(const std::string& path);
  ~WavSource() override;
  WavSource(const WavSource&) = delete;
  WavSource& operator=(const WavSource&) = delete;
  bool Loaded() const { return loaded_; }
  int32_t rate() const { return rate_; }
  // Samples delivered so far.
  size_t position() const { return position_; }
  bool Finished() const { return position_ >= count_; }
  void Read(int16_t* out, int32_t frames, int32_t rate) override;

 private:
  bool Open(const std::string& path);

  FILE* file_ = nullptr;
  int32_t rate_ = 0;
  size_t count_ = 0;  // samples in the data chunk
  bool loaded_ = false;
  size_t position_ = 0;
};

// A sine of `frequency` Hz and `amplitude` (full scale 32767) at any rate.
class ToneSource : public AudioSource {
 public:
  ToneSource(double frequency, double amplitude) : frequency_(frequency), amplitude_(amplitude) {}
  void Read(int16_t* out, int32_t frames, int32_t rate) override;

 private:
  double frequency_;
  double amplitude_;
  double phase_ = 0.0;
};

// Gaussian noise of the given RMS amplitude at any rate; repeatable by seed.
class NoiseSource : public AudioSource {
 public:
  NoiseSource(double rms, uint32_t seed) : rms_(rms), rng_(seed) {}
  void Read(int16_t* out, int32_t frames, int32_t rate) override;

 private:
  double rms_;
  std::mt19937 rng_;
};

// Samples a test pushes; silence while the queue is empty.
class MemorySource : public AudioSource {
 public:
  explicit MemorySource(int32_t rate) : rate_(rate) {}
  void Push(const int16_t* samples, size_t count);
  size_t Pending() const;
  void Read(int16_t* out, int32_t frames, int32_t rate) override;

 private:
  int32_t rate_;
  mutable std::mutex lock_;
  std::vector<int16_t> queue_;
  size_t head_ = 0;
};

// ---- sinks ----

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Write(const int16_t* samples, int32_t frames, int32_t rate) = 0;
};

// Keeps everything written (at most `limit` samples; later ones are counted
// but dropped so a long real-time run cannot exhaust memory).
class MemorySink : public AudioSink {
 public:
  explicit MemorySink(size_t limit = 48000u * 600u) : limit_(limit) {}
  void Write(const int16_t* samples, int32_t frames, int32_t rate) override;
  std::vector<int16_t> Samples() const;
  int32_t rate() const;
  size_t written() const;

 private:
  size_t limit_;
  mutable std::mutex lock_;
  std::vector<int16_t> samples_;
  int32_t rate_ = 0;
  size_t written_ = 0;
};

// Writes what is played to a mono WAV file at the rate of the first write,
// as it comes: the file is opened on the first write and its header's
// lengths are set on Close() (or destruction), so memory stays flat however
// long the call. A sink closed before any write leaves an empty file.
class WavSink : public AudioSink {
 public:
  explicit WavSink(const std::string& path) : path_(path) {}
  ~WavSink() override { Close(); }
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;
  void Write(const int16_t* samples, int32_t frames, int32_t rate) override;
  // Ends the file once; true when the whole file was written.
  bool Close();

 private:
  std::string path_;
  std::mutex lock_;
  FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
  int32_t rate_ = 0;
  bool failed_ = false;
  bool closed_ = false;
};

// ---- the room between loudspeaker and microphone ----

// A room response of `lengthSeconds` at `rate`: Gaussian noise whose envelope
// falls by 60 dB over `rt60Seconds`, scaled so the response's energy is
// `gain` squared (the echo's level against the played signal). Repeatable by
// seed.
std::vector<float> MakeRoomResponse(int32_t rate, double rt60Seconds, double lengthSeconds,
                                    double gain, uint32_t seed);

struct AcousticLoopConfig {
  std::vector<float> roomResponse;  // taps at the device rate
  int32_t delaySamples = 0;         // loudspeaker to microphone, before the response
  double noiseRms = 0.0;            // added to the microphone
  uint32_t noiseSeed = 1;
};

// Microphone = near + roomResponse * (playback delayed by delaySamples) + noise.
// Playback that has not been rendered yet when the microphone needs it (a delay
// shorter than one quantum) counts as silence.
class AcousticLoop {
 public:
  explicit AcousticLoop(const AcousticLoopConfig& config);
  // Adds the echo and the noise for the next `frames` microphone samples to
  // `mic` (which holds the near-end signal).
  void AddEcho(int16_t* mic, int32_t frames);
  // Records `frames` played samples.
  void Played(const int16_t* samples, int32_t frames);

 private:
  AcousticLoopConfig config_;
  // Played samples, newest last: [history_ - taps - delay, now).
  std::vector<float> history_;
  size_t keep_;
  int64_t playedUntil_ = 0;  // absolute index of the next played sample
  int64_t micAt_ = 0;        // absolute index of the next microphone sample
  std::mt19937 rng_;
};

}  // namespace audio
}  // namespace platform

#endif  // PLATFORM_AUDIO_AUDIO_IO_H
