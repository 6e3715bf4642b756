// Pictures laid against an unreadable page, for the tests of the screen
// renders' picture checks: the last byte of the buffer is the last byte of
// a readable page, so a read one byte past it faults, also inside a
// library the sanitizers do not instrument (the 4:2:0 converter). A check
// that lets such a read through shows as a crash of the test rather than
// passing unseen.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_GUARDED_PICTURE_H
#define DATACONF_SCREENSHARE_TESTING_SS_GUARDED_PICTURE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/testing/ss_cast_picture.h"

namespace ss_testing {

// `size` bytes followed by an unreadable page.
class BytesBeforeAGuardPage {
 public:
  explicit BytesBeforeAGuardPage(size_t size) : size_(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    mapped_ = (size + page - 1) / page * page + page;
    void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
      mapped_ = 0;
      return;
    }
    base_ = static_cast<uint8_t*>(base);
    if (mprotect(base_ + mapped_ - page, page, PROT_NONE) != 0) return;
    data_ = base_ + mapped_ - page - size;
  }
  ~BytesBeforeAGuardPage() {
    if (base_ != nullptr) munmap(base_, mapped_);
  }
  BytesBeforeAGuardPage(const BytesBeforeAGuardPage&) = delete;
  BytesBeforeAGuardPage& operator=(const BytesBeforeAGuardPage&) = delete;
  // Null when the pages could not be had.
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  size_t mapped_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

// A planar picture of odd width: each chroma row holds (width + 1) / 2
// samples, which the converter reads, at half the pitch. With a pitch equal
// to the width a chroma row is one sample wider than its pitch: the rows
// run into each other and the last V row one byte past the planes, so such
// a picture must be refused (nothing read); with a pitch one wider it is
// drawn. Each case's width, height and pitch, and whether it is drawn.
struct OddWidthPlanarCase {
  const char* name;
  uint32_t width, height, pitch;
  bool drawn;
};
constexpr uint32_t kOddWidthSourceWidth = 64;
constexpr uint32_t kOddWidthSourceHeight = 32;
constexpr OddWidthPlanarCase kOddWidthPlanarCases[] = {
    {"odd width, pitch equal to it", 63, 32, 63, false},
    {"odd width and height, pitch equal to the width", 63, 31, 63, false},
    {"odd width, pitch one wider", 63, 32, 64, true},
    {"odd width and height, pitch one wider", 63, 31, 64, true},
};

// The 64 x 32 test picture (CastTestPicture) cut to a case's width and
// height and laid at its pitch (chroma planes at half of it, after the luma
// rows): exactly the bytes of the planes at that pitch, ending at an
// unreadable page. `slot` describes it; `Expected` is what a viewer of it
// must show (B, G, R, A rows of width x 4 bytes).
class GuardedPlanarPicture {
 public:
  explicit GuardedPlanarPicture(const OddWidthPlanarCase& c) : case_(c), buffer_(Bytes(c)) {
    slot = {};
    if (buffer_.data() == nullptr) return;
    const uint32_t w = kOddWidthSourceWidth, h = kOddWidthSourceHeight;
    const std::vector<uint8_t> source = CastTestPicture(w, h);
    const size_t chromaPitch = c.pitch / 2, chromaRows = (c.height + 1) / 2;
    uint8_t* y = buffer_.data();
    uint8_t* u = y + static_cast<size_t>(c.pitch) * c.height;
    uint8_t* v = u + chromaPitch * chromaRows;
    for (uint32_t row = 0; row < c.height; ++row) memcpy(y + row * c.pitch, &source[row * w], c.pitch);
    for (size_t row = 0; row < chromaRows; ++row) {
      memcpy(u + row * chromaPitch, &source[w * h + row * (w / 2)], chromaPitch);
      memcpy(v + row * chromaPitch, &source[w * h + (w / 2) * (h / 2) + row * (w / 2)], chromaPitch);
    }
    slot.dwFormat = SS_FRAME_FORMAT_I420;
    slot.dwBitCount = 12;
    slot.dwLineSize = c.pitch;
    slot.dwSize = static_cast<uint32_t>(buffer_.size());
    slot.dwWidth = c.width;
    slot.dwHeight = c.height;
    slot.pBuffer = buffer_.data();
  }
  // False when the pages could not be had.
  bool ok() const { return buffer_.data() != nullptr; }
  std::vector<uint8_t> Expected() const {
    const uint32_t w = kOddWidthSourceWidth, h = kOddWidthSourceHeight;
    const std::vector<uint8_t> shown = ExpectedBgra(CastTestPicture(w, h), w, h);
    std::vector<uint8_t> expected(static_cast<size_t>(case_.width) * case_.height * 4);
    for (uint32_t row = 0; row < case_.height; ++row) {
      memcpy(&expected[static_cast<size_t>(row) * case_.width * 4], &shown[static_cast<size_t>(row) * w * 4],
             static_cast<size_t>(case_.width) * 4);
    }
    return expected;
  }
  SsFrameSlot slot;

 private:
  static size_t Bytes(const OddWidthPlanarCase& c) {
    return static_cast<size_t>(c.pitch) * c.height + 2 * static_cast<size_t>(c.pitch / 2) * ((c.height + 1) / 2);
  }
  OddWidthPlanarCase case_;
  BytesBeforeAGuardPage buffer_;
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_GUARDED_PICTURE_H
