// File playback per 10 ms frame: one read of a WAV file from memory at the
// mix rate, as the mixer does for each playing slot, without conversion and
// with the rate conversions a 44.1 kHz or 8 kHz file needs. After the first
// frame (which makes the converter) nothing may be allocated.
#include <stdint.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "audio_engine/file/oxe_file.h"
#include "bench/audio_bench_malloc.h"

namespace {

void PutLe(std::vector<uint8_t>* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One second of a 16-bit WAV at `rate` with `channels` channels.
std::vector<uint8_t> Wav(uint32_t rate, uint32_t channels) {
  const uint32_t data = rate * channels * 2;
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  PutLe(&b, 36 + data, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) b.push_back(static_cast<uint8_t>(c));
  PutLe(&b, 16, 4);
  PutLe(&b, 1, 2);
  PutLe(&b, channels, 2);
  PutLe(&b, rate, 4);
  PutLe(&b, rate * channels * 2, 4);
  PutLe(&b, channels * 2, 2);
  PutLe(&b, 16, 2);
  for (char c : {'d', 'a', 't', 'a'}) b.push_back(static_cast<uint8_t>(c));
  PutLe(&b, data, 4);
  for (uint32_t i = 0; i < data / 2; ++i) PutLe(&b, (i * 2654435761u) >> 20, 2);
  return b;
}

void BM_FilePlayback10ms(benchmark::State& state) {
  const int32_t fileRate = static_cast<int32_t>(state.range(0));
  const int32_t channels = static_cast<int32_t>(state.range(1));
  const int32_t mixRate = static_cast<int32_t>(state.range(2));
  std::vector<uint8_t> wav = Wav(static_cast<uint32_t>(fileRate), static_cast<uint32_t>(channels));
  OXE_FileOpenParams params{};
  params.stDesc = {OXE_FILE_SRC_MEMORY, wav.data(), static_cast<int32_t>(wav.size())};
  params.iFormat = OXE_FILE_FMT_WAV;
  params.fScale = 1.0f;
  params.iLoopCount = -1;
  OXE_File* file = nullptr;
  if (OXE_File_Create(&file, &params, OXE_FILE_DIR_READ) != OXE_FILE_RES_OK) {
    state.SkipWithError("open");
    return;
  }
  std::vector<int16_t> out(static_cast<size_t>(mixRate / 100));
  OXE_AudioFrame frame{};
  frame.psData = out.data();
  frame.iLength = mixRate / 50;
  frame.iSampleRate = mixRate;
  OXE_File_Read(file, &frame);  // makes the converter
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    if (OXE_File_Read(file, &frame) != OXE_FILE_RES_OK) {
      state.SkipWithError("read");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  if (audio_bench::Counting()) {
    state.counters["mallocs_per_frame"] =
        static_cast<double>(mallocs.Count()) / static_cast<double>(state.iterations());
  }
  OXE_File_Free(file);
}
BENCHMARK(BM_FilePlayback10ms)
    ->Args({16000, 1, 16000})
    ->Args({48000, 2, 48000})
    ->Args({44100, 2, 48000})
    ->Args({8000, 1, 16000});

}  // namespace
