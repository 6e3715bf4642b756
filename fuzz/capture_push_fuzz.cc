// The capture's push functions under hostile geometry: monitor size,
// picture size, plane lengths, row and pixel strides and the plane count
// all come from the input. Each plane is an exact-size heap block of its
// declared length, so AddressSanitizer catches any read past it; the
// capture's buffer is exactly monitor-sized, so any write past it shows too.
//
// Input: monitor w, h (u8 each), picture w, h (u16 each), plane
// count (u8), then per plane length (u16), row stride (u32), pixel stride
// (u32); the rest fills the planes and a bitmap push.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/capture/capture_base.h"
#include "dataconf/capture/capture_monitor.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t Take(size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(at < size ? data[at++] : 0) << (8 * i);
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint32_t monitorW = in.Take(1);
  const uint32_t monitorH = in.Take(1);
  const uint32_t width = in.Take(2);
  const uint32_t height = in.Take(2);
  const uint32_t planeCount = in.Take(1);
  std::vector<std::vector<uint8_t>> planes(3);
  CapYuvPlanes yuv{};
  for (int i = 0; i < 3; ++i) {
    yuv.lengths[i] = in.Take(2);
    yuv.rowStrides[i] = in.Take(4);
    yuv.pixelStrides[i] = in.Take(4);
  }
  for (int i = 0; i < 3; ++i) {
    planes[i].resize(yuv.lengths[i]);
    for (size_t b = 0; b < planes[i].size(); ++b) planes[i][b] = static_cast<uint8_t>(in.Take(1) + b);
    // A zero length is handed on as a pointer to nothing readable.
    yuv.planes[i] = planes[i].empty() ? nullptr : planes[i].data();
  }
  yuv.planeCount = planeCount;

  CMonitor monitor(0, monitorW, monitorH, 32);
  CCaptureBase capture(&monitor, CAP_TYPE_EXTERNAL, 0);
  capture.UpdateYuvDataBuffer(width, height, yuv);
  const size_t rest = in.at < size ? size - in.at : 0;
  std::vector<uint8_t> bitmap(data + in.at, data + in.at + rest);
  capture.UpdateBuffer(bitmap.empty() ? nullptr : bitmap.data(), static_cast<uint32_t>(bitmap.size()));
  (void)capture.SetFrameSize(width, height);
  capture.UpdateCapMonitorInfo(0, 0, static_cast<int32_t>(width % 512), static_cast<int32_t>(height % 512));
  capture.UpdateYuvDataBuffer(width, height, yuv);
  return 0;
}
