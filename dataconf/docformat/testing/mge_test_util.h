// Test helpers of the device-independent image: images built pixel by
// pixel, archives over bytes, captured error lines, and the Debian tools
// (ImageMagick, djpeg, pngcheck) run as independent checks.
#ifndef DATACONF_DOCFORMAT_TESTING_MGE_TEST_UTIL_H
#define DATACONF_DOCFORMAT_TESTING_MGE_TEST_UTIL_H

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/muf_archive.h"
#include "platform/draw/raster_image.h"

namespace mge_testing {

// A 24-bit image whose pixel (x, row) is given by `colour(x, row)` as
// blue, green, red (row 0 is the first row in memory).
template <typename Colour>
void Fill24(CMgeImage* image, int w, int h, Colour colour) {
  image->Create(w, h, 24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t bgr[3];
      colour(x, y, bgr);
      std::memcpy(image->GetLineArray()[y] + 3 * x, bgr, 3);
    }
  }
}

inline const uint8_t* Px(CMgeImage* image, int x, int row) {
  return image->GetLineArray()[row] + x * (image->GetBitCount() / 8);
}

// An owning archive holding `bytes`, positioned at 0.
inline void Load(CMufArchive* archive, const std::vector<uint8_t>& bytes) {
  archive->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  archive->Seek(0, MUF_SEEK_BEGIN);
}

inline std::vector<uint8_t> Bytes(CMufArchive* archive) {
  return std::vector<uint8_t>(archive->m_pData, archive->m_pData + archive->GetLength());
}

// Error lines of "aux_normal" while alive.
class LogCapture {
 public:
  LogCapture() { mc_set_log_observer(&LogCapture::Observe, this); }
  ~LogCapture() { mc_set_log_observer(nullptr, nullptr); }
  bool Saw(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& l : lines_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void Observe(void* context, const char*, int32_t, const char* text) {
    auto* self = static_cast<LogCapture*>(context);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->lines_.push_back(text);
  }
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Runs a shell command; its standard output, and its exit status in
// `status`.
inline std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

// A w x h PNG of one opaque colour (B, G, R).
inline std::vector<uint8_t> SolidPng(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = b;
    pixels[i + 1] = g;
    pixels[i + 2] = r;
    pixels[i + 3] = 255;
  }
  platform::draw::PixelRows rows;
  rows.data = pixels.data();
  rows.width = w;
  rows.height = h;
  rows.stride = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> png;
  if (platform::draw::EncodePng(rows, &png) != 0) png.clear();
  return png;
}

inline bool HaveTool(const std::string& path) {
  std::ifstream probe(path);
  return probe.good();
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace mge_testing

#endif  // DATACONF_DOCFORMAT_TESTING_MGE_TEST_UTIL_H
