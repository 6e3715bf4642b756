#include "platform/audio/audio_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace audio {

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

int16_t Clip(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(std::lrint(v));
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  fclose(f);
  return true;
}

// A 16-bit PCM header for `dataBytes` of samples at `rate`.
std::vector<uint8_t> WavHeader(int32_t rate, int32_t channels, uint32_t dataBytes) {
  std::vector<uint8_t> b;
  b.reserve(44);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(&b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(&b, 16);
  Put16(&b, 1);
  Put16(&b, static_cast<uint16_t>(channels));
  Put32(&b, static_cast<uint32_t>(rate));
  Put32(&b, static_cast<uint32_t>(rate * channels * 2));
  Put16(&b, static_cast<uint16_t>(channels * 2));
  Put16(&b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(&b, dataBytes);
  return b;
}

// The most sample bytes a RIFF file's 32-bit lengths can describe.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36u - 1u;

}  // namespace

// ---------------------------------------------------------------- WAV ----

bool ReadWav(const std::string& path, WavData* out) {
  std::vector<uint8_t> bytes;
  if (out == nullptr || !ReadWhole(path, &bytes)) return false;
  return ParseWav(bytes.data(), bytes.size(), out);
}

bool ParseWav(const uint8_t* b, size_t size, WavData* out) {
  if (out == nullptr || b == nullptr || size < 12) return false;
  if (memcmp(b, "RIFF", 4) != 0 || memcmp(b + 8, "WAVE", 4) != 0) return false;
  size_t at = 12;
  bool haveFormat = false;
  int32_t rate = 0;
  int32_t channels = 0;
  while (at + 8 <= size) {
    const uint8_t* id = b + at;
    const uint32_t len = Le32(b + at + 4);
    const size_t body = at + 8;
    if (len > size - body) {
      return false;  // a chunk that runs past the end of the image
    }
    if (memcmp(id, "fmt ", 4) == 0) {
      if (len < 16) return false;
      const uint16_t format = Le16(b + body);
      channels = Le16(b + body + 2);
      rate = static_cast<int32_t>(Le32(b + body + 4));
      const uint16_t bits = Le16(b + body + 14);
      // 1 = PCM; 0xFFFE = extensible, whose sub-format we take to be PCM.
      if ((format != 1 && format != 0xFFFE) || bits != 16 || channels <= 0 || rate <= 0) {
        return false;
      }
      haveFormat = true;
    } else if (memcmp(id, "data", 4) == 0) {
      if (!haveFormat) return false;
      const size_t count = len / 2;
      out->rate = rate;
      out->channels = channels;
      out->samples.resize(count);
      for (size_t i = 0; i < count; ++i) {
        out->samples[i] = static_cast<int16_t>(Le16(b + body + 2 * i));
      }
      return true;
    }
    at = body + len + (len & 1u);  // chunks are padded to even lengths
  }
  return false;
}

bool WriteWav(const std::string& path, int32_t rate, int32_t channels,
              const std::vector<int16_t>& samples) {
  if (rate <= 0 || channels <= 0) return false;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> b = WavHeader(rate, channels, dataBytes);
  b.reserve(44 + dataBytes);
  for (int16_t s : samples) Put16(&b, static_cast<uint16_t>(s));
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

// ------------------------------------------------------------- sources ----

WavSource::WavSource(const std::string& path) {
  loaded_ = Open(path);
  if (!loaded_ && file_ != nullptr) {
    fclose(file_);
    file_ = nullptr;
  }
}

WavSource::~WavSource() {
  if (file_ != nullptr) fclose(file_);
}

// Walks the chunks as ParseWav does, reading only their headers and the
// format, and leaves the file at the first sample.
bool WavSource::Open(const std::string& path) {
  file_ = fopen(path.c_str(), "rb");
  if (file_ == nullptr || fseek(file_, 0, SEEK_END) != 0) return false;
  const long end = ftell(file_);
  if (end < 12 || fseek(file_, 0, SEEK_SET) != 0) return false;
  const uint64_t size = static_cast<uint64_t>(end);
  uint8_t head[12];
  if (fread(head, 1, 12, file_) != 12) return false;
  if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) return false;
  uint64_t at = 12;
  bool haveFormat = false;
  int32_t channels = 0;
  while (at + 8 <= size) {
    uint8_t chunk[8];
    if (fseek(file_, static_cast<long>(at), SEEK_SET) != 0 || fread(chunk, 1, 8, file_) != 8) {
      return false;
    }
    const uint32_t len = Le32(chunk + 4);
    const uint64_t body = at + 8;
    if (len > size - body) return false;  // a chunk that runs past the end of the file
    if (memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t f[16];
      if (len < 16 || fread(f, 1, 16, file_) != 16) return false;
      const uint16_t format = Le16(f);
      channels = Le16(f + 2);
      rate_ = static_cast<int32_t>(Le32(f + 4));
      const uint16_t bits = Le16(f + 14);
      // 1 = PCM; 0xFFFE = extensible, whose sub-format we take to be PCM.
      if ((format != 1 && format != 0xFFFE) || bits != 16 || channels <= 0 || rate_ <= 0) {
        return false;
      }
      haveFormat = true;
    } else if (memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      count_ = len / 2;
      return channels == 1;
    }
    at = body + len + (len & 1u);  // chunks are padded to even lengths
  }
  return false;
}

void WavSource::Read(int16_t* out, int32_t frames, int32_t rate) {
  std::fill_n(out, frames, static_cast<int16_t>(0));
  if (!loaded_ || !RateMatches(rate_, rate)) return;
  size_t n = std::min(count_ - std::min(position_, count_), static_cast<size_t>(frames));
  uint8_t bytes[4096];
  while (n > 0) {
    const size_t part = std::min(n, sizeof(bytes) / 2);
    const size_t got = fread(bytes, 2, part, file_);
    for (size_t i = 0; i < got; ++i) out[i] = static_cast<int16_t>(Le16(bytes + 2 * i));
    out += got;
    position_ += got;
    if (got < part) {
      count_ = position_;  // the file shrank under us: silence from here
      return;
    }
    n -= got;
  }
}

void ToneSource::Read(int16_t* out, int32_t frames, int32_t rate) {
  const double step = 2.0 * kPi * frequency_ / rate;
  for (int32_t i = 0; i < frames; ++i) {
    out[i] = Clip(amplitude_ * std::sin(phase_));
    phase_ += step;
    if (phase_ > 2.0 * kPi) phase_ -= 2.0 * kPi;
  }
}

void NoiseSource::Read(int16_t* out, int32_t frames, int32_t /*rate*/) {
  std::normal_distribution<double> g(0.0, rms_);
  for (int32_t i = 0; i < frames; ++i) out[i] = Clip(g(rng_));
}

void MemorySource::Push(const int16_t* samples, size_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  if (head_ > 0 && head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  }
  queue_.insert(queue_.end(), samples, samples + count);
}

size_t MemorySource::Pending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return queue_.size() - head_;
}

void MemorySource::Read(int16_t* out, int32_t frames, int32_t rate) {
  std::fill_n(out, frames, static_cast<int16_t>(0));
  if (!RateMatches(rate_, rate)) return;
  std::lock_guard<std::mutex> hold(lock_);
  const size_t n = std::min(queue_.size() - head_, static_cast<size_t>(frames));
  std::copy_n(queue_.data() + head_, n, out);
  head_ += n;
}

// --------------------------------------------------------------- sinks ----

void MemorySink::Write(const int16_t* samples, int32_t frames, int32_t rate) {
  std::lock_guard<std::mutex> hold(lock_);
  if (rate_ == 0) rate_ = rate;
  written_ += static_cast<size_t>(frames);
  const size_t room = limit_ - std::min(limit_, samples_.size());
  const size_t n = std::min(room, static_cast<size_t>(frames));
  samples_.insert(samples_.end(), samples, samples + n);
}

std::vector<int16_t> MemorySink::Samples() const {
  std::lock_guard<std::mutex> hold(lock_);
  return samples_;
}

int32_t MemorySink::rate() const {
  std::lock_guard<std::mutex> hold(lock_);
  return rate_;
}

size_t MemorySink::written() const {
  std::lock_guard<std::mutex> hold(lock_);
  return written_;
}

void WavSink::Write(const int16_t* samples, int32_t frames, int32_t rate) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_ || failed_ || frames <= 0) return;
  if (file_ == nullptr) {
    rate_ = rate;
    file_ = fopen(path_.c_str(), "wb");
    const std::vector<uint8_t> header = WavHeader(rate_, 1, 0);
    if (file_ == nullptr || fwrite(header.data(), 1, header.size(), file_) != header.size()) {
      failed_ = true;
      return;
    }
  }
  const uint64_t bytes = 2u * static_cast<uint64_t>(frames);
  if (dataBytes_ + bytes > kMaxWavDataBytes) {
    failed_ = true;  // longer than a WAV file can say: the file ends here
    return;
  }
  uint8_t le[4096];
  for (int32_t at = 0; at < frames;) {
    const int32_t part = std::min<int32_t>(frames - at, static_cast<int32_t>(sizeof(le) / 2));
    for (int32_t i = 0; i < part; ++i) {
      const uint16_t v = static_cast<uint16_t>(samples[at + i]);
      le[2 * i] = static_cast<uint8_t>(v);
      le[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (fwrite(le, 2, static_cast<size_t>(part), file_) != static_cast<size_t>(part)) {
      failed_ = true;
      return;
    }
    at += part;
  }
  dataBytes_ += bytes;
}

bool WavSink::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return false;
  closed_ = true;
  if (file_ == nullptr) return !failed_ && WriteWav(path_, 16000, 1, {});
  const std::vector<uint8_t> header = WavHeader(rate_, 1, static_cast<uint32_t>(dataBytes_));
  bool ok = !failed_ && fseek(file_, 0, SEEK_SET) == 0 &&
            fwrite(header.data(), 1, header.size(), file_) == header.size();
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

// ----------------------------------------------------------------- room ----

std::vector<float> MakeRoomResponse(int32_t rate, double rt60Seconds, double lengthSeconds,
                                    double gain, uint32_t seed) {
  const size_t taps = static_cast<size_t>(std::max(1.0, lengthSeconds * rate));
  std::vector<float> h(taps);
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  // Amplitude falls by 60 dB (a factor 1000) over rt60 seconds.
  const double decayPerSample = std::log(1000.0) / (rt60Seconds * rate);
  double energy = 0.0;
  for (size_t i = 0; i < taps; ++i) {
    const double v = g(rng) * std::exp(-decayPerSample * static_cast<double>(i));
    h[i] = static_cast<float>(v);
    energy += v * v;
  }
  const double scale = energy > 0.0 ? gain / std::sqrt(energy) : 0.0;
  for (float& v : h) v = static_cast<float>(v * scale);
  return h;
}

AcousticLoop::AcousticLoop(const AcousticLoopConfig& config)
    : config_(config), rng_(config.noiseSeed) {
  if (config_.delaySamples < 0) config_.delaySamples = 0;
  keep_ = config_.roomResponse.size() + static_cast<size_t>(config_.delaySamples) + 1;
  history_.reserve(4 * keep_ + 65536);
}

void AcousticLoop::AddEcho(int16_t* mic, int32_t frames) {
  const std::vector<float>& h = config_.roomResponse;
  const int64_t taps = static_cast<int64_t>(h.size());
  const int64_t base = playedUntil_ - static_cast<int64_t>(history_.size());
  std::normal_distribution<double> noise(0.0, config_.noiseRms > 0.0 ? config_.noiseRms : 1.0);
  for (int32_t i = 0; i < frames; ++i) {
    const int64_t t = micAt_ + i;
    // Echo at t: sum over j of h[j] * p[t - delay - j], p known in
    // [base, playedUntil_).
    const int64_t newest = t - config_.delaySamples;  // j = 0
    double echo = 0.0;
    const int64_t jFirst = std::max<int64_t>(0, newest - (playedUntil_ - 1));
    const int64_t jLast = std::min<int64_t>(taps - 1, newest - base);
    if (jFirst <= jLast) {
      const float* p = history_.data() + (newest - base);  // p[-j] is sample newest - j
      float acc = 0.0f;
      for (int64_t j = jFirst; j <= jLast; ++j) acc += h[static_cast<size_t>(j)] * p[-j];
      echo = acc;
    }
    double v = mic[i] + echo;
    if (config_.noiseRms > 0.0) v += noise(rng_);
    mic[i] = Clip(v);
  }
  micAt_ += frames;
}

void AcousticLoop::Played(const int16_t* samples, int32_t frames) {
  // Drop what no future microphone sample can reach, a block at a time.
  if (history_.size() > 3 * keep_ + 65536) {
    const size_t drop = history_.size() - keep_;
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  for (int32_t i = 0; i < frames; ++i) history_.push_back(static_cast<float>(samples[i]));
  playedUntil_ += frames;
}

}  // namespace audio
}  // namespace platform
