// WAV images read by the virtual audio platform's file sources (and by the
// example caller from files a user names): chunk lengths, the format chunk
// and the data chunk come from the file and must be checked against it.
#include <cstddef>
#include <cstdint>

#include "platform/audio/audio_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::audio::WavData wav;
  if (platform::audio::ParseWav(data, size, &wav)) {
    // Every sample read must lie inside the image.
    volatile int64_t sum = 0;
    for (int16_t s : wav.samples) sum += s;
    (void)sum;
  }
  return 0;
}
