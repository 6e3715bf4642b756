// Picture files that the virtual background reads from a path the
// application names: the signature, the JPEG headers and the compressed
// data come from the file. A corrupt file must be answered with a code
// (the decoder's error exit returns to the reader), never end the process
// or read or write outside the decoder's and the caller's buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "video_engine/common_video/read_img.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      "/tmp/rtc_read_img_fuzz_" + std::to_string(static_cast<long>(getpid())) + ".jpg";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const size_t written = size > 0 ? std::fwrite(data, 1, size, file) : 0;
  std::fclose(file);
  if (written != size) return 0;
  // Outputs of exactly the target's size: a write past them shows under
  // the sanitizers. The first byte picks one of a few targets so that
  // both the scaled and the same-size paths are reached.
  static const oxe_engine::ImgSize kTargets[] = {{64, 48}, {16, 16}, {24, 16}, {32, 32}};
  const oxe_engine::ImgSize target = kTargets[size > 0 ? data[size - 1] % 4 : 0];
  std::vector<uint8_t> portrait(static_cast<size_t>(target.width) * target.height * 3 / 2);
  std::vector<uint8_t> landscape(portrait.size());
  oxe_engine::ReadImgFromFile(target, path.c_str(), portrait.data(), landscape.data());
  std::remove(path.c_str());
  return 0;
}
