/*
 * Turns 16-bit PCM WAV bytes into interleaved samples and back. ReadWavFile loads a file whole and
 * hands it to ParseWav, which walks the chunks, notes where the format and the samples lie, and
 * touches *out only once both have passed its checks. WriteWavFile builds the complete image in
 * memory before it opens the output. Multi-byte fields go through little-endian helpers, so the
 * host's byte order does not matter.
 */
#include "examples/loopback_call/wav_file.h"

#include <cstdio>
#include <cstring>

namespace loopback {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kMaxFileBytes = 1u << 30;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened before its shift: p[3] << 24 on a promoted int could reach the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void PutLe16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
  PutLe16(out, static_cast<uint16_t>(v));
  PutLe16(out, static_cast<uint16_t>(v >> 16));
}

struct Format {
  bool seen = false;
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
};

// Reads the "fmt " chunk body; extensible formats carry the real tag in the
// first two bytes of their sub-format GUID.
bool ReadFormat(const uint8_t* body, size_t size, Format* fmt) {
  if (size < 16) return false;
  fmt->seen = true;
  fmt->tag = Le16(body);
  fmt->channels = Le16(body + 2);
  fmt->rate = Le32(body + 4);
  fmt->bits = Le16(body + 14);
  if (fmt->tag == kFormatExtensible) {
    if (size < 26) return false;
    fmt->tag = Le16(body + 24);
  }
  return true;
}

}  // namespace

WavStatus ParseWav(const uint8_t* data, size_t len, WavAudio* out) {
  if (data == nullptr || len < 12 || std::memcmp(data, "RIFF", 4) != 0 ||
      std::memcmp(data + 8, "WAVE", 4) != 0) {
    return WavStatus::kNotWav;
  }
  Format fmt;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  size_t at = 12;
  // at is no greater than len here, so the unsigned len - at cannot wrap. A tail under 8 bytes
  // cannot hold a chunk header and is ignored.
  while (len - at >= 8) {
    const uint8_t* id = data + at;
    const size_t size = Le32(data + at + 4);
    at += 8;
    if (size > len - at) {
      // A writer that never patched the data length (streamed output) leaves
      // 0 or 0xFFFFFFFF; take the data up to the end of the file then.
      if (std::memcmp(id, "data", 4) == 0) {
        samples = data + at;
        sampleBytes = len - at;
        break;
      }
      return WavStatus::kNotWav;
    }
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (!ReadFormat(data + at, size, &fmt)) return WavStatus::kNotWav;
    } else if (std::memcmp(id, "data", 4) == 0) {
      samples = data + at;
      sampleBytes = size;
    }
    at += size + (size & 1);  // chunks are padded to even lengths
    // A final odd chunk without its pad byte puts at one past len; another round would wrap len -
    // at to a huge value.
    if (at > len) break;
  }
  // Checked after the walk, so "fmt " may also follow a data chunk whose length fits the file.
  if (!fmt.seen || samples == nullptr) return WavStatus::kNoData;
  if (fmt.tag != kFormatPcm || fmt.bits != 16 || fmt.channels == 0 || fmt.rate == 0 ||
      fmt.rate > 384000) {
    return WavStatus::kUnsupported;
  }
  const size_t frameBytes = 2u * fmt.channels;
  // A trailing partial frame is dropped: 10 bytes of stereo give 10 / 4 = 2 frames, or 4 samples.
  const size_t frames = sampleBytes / frameBytes;
  if (frames == 0) return WavStatus::kNoData;
  out->rate = static_cast<int32_t>(fmt.rate);
  out->channels = fmt.channels;
  out->samples.resize(frames * fmt.channels);
  for (size_t i = 0; i < out->samples.size(); ++i) {
    // The cast restores the sign: bytes FF FF read as 65535 and become -1.
    out->samples[i] = static_cast<int16_t>(Le16(samples + 2 * i));
  }
  return WavStatus::kOk;
}

WavStatus ReadWavFile(const std::string& path, WavAudio* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return WavStatus::kCannotOpen;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got = 0;
  bool tooBig = false;
  while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
    if (bytes.size() + got > kMaxFileBytes) {
      tooBig = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart and must
  // be asked before fclose.
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return WavStatus::kCannotOpen;
  if (tooBig) return WavStatus::kUnsupported;
  return ParseWav(bytes.data(), bytes.size(), out);
}

const char* WavStatusText(WavStatus status) {
  switch (status) {
    case WavStatus::kOk:
      return "is fine";
    case WavStatus::kCannotOpen:
      return "cannot be opened";
    case WavStatus::kNotWav:
      return "is not a WAV file (or is cut short)";
    case WavStatus::kUnsupported:
      return "is not 16-bit integer PCM";
    case WavStatus::kNoData:
      return "holds no audio";
  }
  return "cannot be read";
}

bool WriteWavFile(const std::string& path, int32_t rate, int32_t channels,
                  const std::vector<int16_t>& samples) {
  if (rate <= 0 || channels <= 0) return false;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk, 8 for
  // the data header, then the samples. With 100 samples that is 36 + 200 = 236.
  PutLe32(&out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(&out, 16);
  PutLe16(&out, kFormatPcm);
  PutLe16(&out, static_cast<uint16_t>(channels));
  PutLe32(&out, static_cast<uint32_t>(rate));
  PutLe32(&out, static_cast<uint32_t>(rate * channels * 2));
  PutLe16(&out, static_cast<uint16_t>(channels * 2));
  PutLe16(&out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe32(&out, dataBytes);
  for (int16_t s : samples) PutLe16(&out, static_cast<uint16_t>(s));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Buffered bytes may be written out only at the close, so its result counts too; it comes first
  // so that a short write still closes the file.
  return std::fclose(f) == 0 && ok;
}

}  // namespace loopback
