// The example caller's picture files in the data-conference mode: the
// slides a user hands in with --slides (PNG files read through libpng,
// whose errors leave by a long jump) and the BMP pictures the conference
// saved and reads back. Byte 0, bit 0: the rest is a slide, put in a folder
// of its own and loaded as the slides are; else it is a saved BMP picture.
// A slide that loads has the pixels its size needs and even sides within
// the share's limits; nothing may leak or overflow on a damaged file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "examples/loopback_call/conf_options.h"
#include "examples/loopback_call/conf_screen.h"

namespace {

const std::string& Folder() {
  static const std::string folder = "/tmp/rtc_loopback_slides_fuzz_" + std::to_string(static_cast<long>(getpid()));
  return folder;
}

void RemoveFolder() { ::rmdir(Folder().c_str()); }

bool MakeFolder() {
  if (::mkdir(Folder().c_str(), 0700) != 0 && access(Folder().c_str(), W_OK) != 0) return false;
  std::atexit(RemoveFolder);
  return true;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const size_t written = size > 0 ? std::fwrite(data, 1, size, f) : 0;
  return std::fclose(f) == 0 && written == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  static const bool made = MakeFolder();
  if (!made) return 0;
  const std::string& folder = Folder();
  if ((data[0] & 1) != 0) {
    const std::string slide = folder + "/slide.png";
    if (!WriteFile(slide, data + 1, size - 1)) return 0;
    std::vector<loopback::ScreenPicture> slides;
    std::string error;
    if (loopback::LoadSlides(folder, &slides, &error)) {
      if (slides.size() != 1) __builtin_trap();
      const loopback::ScreenPicture& p = slides[0];
      if (p.width % 2 != 0 || p.height % 2 != 0 || p.width > loopback::kShareMaxWidth ||
          p.height > loopback::kShareMaxHeight ||
          p.bgra.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4) {
        __builtin_trap();
      }
    } else if (error.empty() || error.find('\n') != std::string::npos) {
      __builtin_trap();  // a refusal names its problem in one line
    }
    std::remove(slide.c_str());
  } else {
    const std::string picture = folder + "/picture.bmp";
    if (!WriteFile(picture, data + 1, size - 1)) return 0;
    loopback::ScreenPicture p;
    if (loopback::ReadBmp(picture, &p) &&
        p.bgra.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4) {
      __builtin_trap();
    }
    std::remove(picture.c_str());
  }
  return 0;
}
