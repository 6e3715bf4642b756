// Test helper: writes JPEG files with libjpeg (a black box here) from
// generated pixels, and temporary paths that are removed at the end of
// the test.
#ifndef VIDEO_ENGINE_COMMON_VIDEO_TESTS_JPEG_TEST_FILES_H
#define VIDEO_ENGINE_COMMON_VIDEO_TESTS_JPEG_TEST_FILES_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

namespace jpeg_test_files {

// A file path in a private temporary folder, removed with it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/rtc_img_XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made != nullptr ? made : "/tmp";
  }
  ~TempDir() {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string Path(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

// Pixel value of component c at (x, y).
using PixelFn = std::function<uint8_t(int x, int y, int c)>;

// Fills row y of a picture (width x components bytes).
using RowFn = std::function<void(int y, uint8_t* row)>;

// Writes a baseline JPEG of `components` (1 grey, 3 RGB, 4 CMYK), a row at
// a time (large pictures are made quickly this way).
inline bool WriteJpegRows(const std::string& path, int width, int height, int components,
                          const RowFn& fill_row, int quality = 90) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 3 ? JCS_RGB : JCS_CMYK);
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  while (cinfo.next_scanline < cinfo.image_height) {
    fill_row(static_cast<int>(cinfo.next_scanline), row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

// The same, a pixel at a time.
inline bool WriteJpeg(const std::string& path, int width, int height, int components,
                      const PixelFn& pixel, int quality = 90) {
  return WriteJpegRows(
      path, width, height, components,
      [&](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < components; ++c) {
            row[static_cast<size_t>(x) * components + c] = pixel(x, y, c);
          }
        }
      },
      quality);
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  return std::fclose(file) == 0 && written == bytes.size();
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

}  // namespace jpeg_test_files

#endif  // VIDEO_ENGINE_COMMON_VIDEO_TESTS_JPEG_TEST_FILES_H
