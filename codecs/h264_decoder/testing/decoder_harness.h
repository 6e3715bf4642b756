// Test harness around one decoder handle: caller functions that count and
// track blocks, captured log lines, and helpers to feed NAL units and read
// the output picture.
#ifndef CODECS_H264_DECODER_TESTING_DECODER_HARNESS_H
#define CODECS_H264_DECODER_TESTING_DECODER_HARNESS_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "codecs/h264_decoder/interface/iqz264d.h"

namespace h264_test {

// The user data behind the three callbacks. live holds the blocks handed out and not yet freed, so
// what remains after the decoder is deleted is a leak.
struct CallerState {
  std::set<void*> live;
  int64_t allocations = 0;
  // Compared with the running total of successful allocations, which a free does not lower. 2 lets
  // two calls succeed and fails every later one, 0 fails the first, and a negative value turns the
  // limit off.
  int64_t fail_after = -1;  // allocations allowed before MallocFxn returns null
  std::vector<std::string> logs;
};

inline void* TestMalloc(void* user, uint32_t size) {
  CallerState* s = static_cast<CallerState*>(user);
  if (s->fail_after >= 0 && s->allocations >= s->fail_after) {
    return nullptr;
  }
  void* p = std::malloc(size);
  if (p != nullptr) {
    ++s->allocations;
    s->live.insert(p);
  }
  return p;
}

inline void TestFree(void* user, void* p) {
  CallerState* s = static_cast<CallerState*>(user);
  s->live.erase(p);
  std::free(p);
}

inline void TestLog(void* user, int32_t level, const char* format, ...) {
  (void)level;
  CallerState* s = static_cast<CallerState*>(user);
  // vsnprintf cuts a longer line to 511 characters, so Logged cannot find text past that point.
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  s->logs.emplace_back(buf);
}

class Harness {
 public:
  Harness() {
    QZ264D_InitParam init{};
    init.pUserData = &state_;
    init.iRsolutionInterval = 15;
    init.MallocFxn = TestMalloc;
    init.FreeFxn = TestFree;
    init.LogFxn = TestLog;
    create_result_ = IQZ264D_Create(&handle_, &init);
  }
  ~Harness() {
    if (handle_ != nullptr) {
      IQZ264D_Delete(handle_);
    }
  }
  // A copy would delete the same handle a second time, and the decoder would still report to the
  // state_ of the first object.
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  uint32_t Decode(const std::vector<uint8_t>& unit, bool single = true) {
    // The unit is kept in a member so that the pointer passed in stays valid after the call, even
    // when the caller gave a temporary.
    buffer_ = unit;
    QZ264D_InArgs in{buffer_.data(), static_cast<int32_t>(buffer_.size()), single ? 1 : 0};
    // Cleared before each call so that the accessors cannot show the picture of an earlier one.
    out_ = QZ264D_OutArgs{};
    return IQZ264D_Decode(handle_, &in, &out_);
  }

  // The cropped luma plane of the last output picture, row by row.
  std::vector<uint8_t> Luma() const { return Plane(out_.pY, out_.iStride, out_.iWidth, out_.iHeight); }
  std::vector<uint8_t> Cb() const {
    return Plane(out_.pU, out_.iStride / 2, out_.iWidth / 2, out_.iHeight / 2);
  }
  std::vector<uint8_t> Cr() const {
    return Plane(out_.pV, out_.iStride / 2, out_.iWidth / 2, out_.iHeight / 2);
  }

  bool Logged(const std::string& text) const {
    for (const std::string& l : state_.logs) {
      if (l.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  IQZ264D_HANDLE handle() const { return handle_; }
  uint32_t create_result() const { return create_result_; }
  const QZ264D_OutArgs& out() const { return out_; }
  CallerState& state() { return state_; }
  // Deletes the decoder early so that a test can inspect state() afterwards; the null handle keeps
  // the destructor from deleting it again.
  void Release() {
    IQZ264D_Delete(handle_);
    handle_ = nullptr;
  }

 private:
  static std::vector<uint8_t> Plane(const uint8_t* p, int32_t stride, int32_t w, int32_t h) {
    std::vector<uint8_t> v;
    // No output picture gives an empty vector rather than a read through null.
    if (p == nullptr) {
      return v;
    }
    for (int32_t y = 0; y < h; ++y) {
      v.insert(v.end(), p + y * stride, p + y * stride + w);
    }
    return v;
  }

  CallerState state_;
  IQZ264D_HANDLE handle_ = nullptr;
  uint32_t create_result_ = 0;
  std::vector<uint8_t> buffer_;
  QZ264D_OutArgs out_{};
};

}  // namespace h264_test

#endif  // CODECS_H264_DECODER_TESTING_DECODER_HARNESS_H
