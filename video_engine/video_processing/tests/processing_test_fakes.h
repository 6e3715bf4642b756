// Test doubles for the processing module's seams and the capture source:
// GPU effects and a background process that count what happens to them,
// and a capture source that records the calls it hears.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_TESTS_PROCESSING_TEST_FAKES_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_TESTS_PROCESSING_TEST_FAKES_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "video_engine/video_capture/video_capture_defines.h"
#include "video_engine/video_processing/video_processing_errors.h"
#include "video_engine/video_processing/video_processing_seams.h"

namespace processing_test_fakes {

using oxe_engine::ControlVideoSourceCallback;
using oxe_engine::PixelBufferEffect;
using oxe_engine::PixelBufferFrame;
using oxe_engine::BackgroundProcessor;

// What the effect and background fakes report.
struct EffectCounters {
  std::atomic<int> created{0};
  std::atomic<int> deleted{0};
  std::atomic<int> processed{0};
  // Unlike the counts, this is a plain integer, so set it before an object that may be initialised
  // on another thread exists.
  int32_t init_result = 0;
};
// The function is inline and its static is local, so every file that includes this header shares
// one instance. Counts therefore carry over between tests until ResetCounters runs.
inline EffectCounters& BeautyCounters() {
  static EffectCounters counters;
  return counters;
}
inline EffectCounters& BrightCounters() {
  static EffectCounters counters;
  return counters;
}
inline EffectCounters& BackgroundCounters() {
  static EffectCounters counters;
  return counters;
}
// Fields are stored one by one because the atomics make the struct non-assignable. An object still
// alive at a reset later adds to deleted without a matching created.
inline void ResetCounters(EffectCounters& c) {
  c.created = 0;
  c.deleted = 0;
  c.processed = 0;
  c.init_result = 0;
}

// Holds a reference to the counters, which must outlive the effect. created minus deleted is the
// number of live effects.
class CountingEffect : public PixelBufferEffect {
 public:
  explicit CountingEffect(EffectCounters& counters) : counters_(counters) { ++counters_.created; }
  ~CountingEffect() override { ++counters_.deleted; }
  int32_t Init() override { return counters_.init_result; }
  void Process(PixelBufferFrame&) override { ++counters_.processed; }

 private:
  EffectCounters& counters_;
};

// The caller owns the returned object; deleted only catches up with created once the caller
// deletes it.
inline PixelBufferEffect* CreateBeauty() { return new CountingEffect(BeautyCounters()); }
inline PixelBufferEffect* CreateBright() { return new CountingEffect(BrightCounters()); }

class CountingBackground : public BackgroundProcessor {
 public:
  CountingBackground() { ++BackgroundCounters().created; }
  ~CountingBackground() override { ++BackgroundCounters().deleted; }
  int32_t InitFixedPara() override { return BackgroundCounters().init_result; }
  int32_t ProcessFrame(PixelBufferFrame&, int32_t mode, const char* path) override {
    ++BackgroundCounters().processed;
    last_mode = mode;
    // Assigning a null pointer to a std::string is undefined, so null is stored as an empty string
    // and the two look alike to a reader.
    last_path = path != nullptr ? path : "";
    return 7;  // the process's own result, passed through
  }
  // Static, so they can be read after the processor is gone. ResetCounters leaves them as they
  // are, and no lock guards them.
  static int32_t last_mode;
  static std::string last_path;
};
inline int32_t CountingBackground::last_mode = 0;
inline std::string CountingBackground::last_path;

inline BackgroundProcessor* CreateBackground(uint64_t) { return new CountingBackground; }

// Records every call it hears as text, from any thread.
class RecordingSource : public ControlVideoSourceCallback {
 public:
  int32_t CVS_RequestResolution(uint16_t id, uint32_t w, uint32_t h) override {
    // For id 3 and a size of 640 by 360 the entry reads "request 3 640x360".
    Add("request " + std::to_string(id) + " " + std::to_string(w) + "x" + std::to_string(h));
    return 0;
  }
  int32_t CVS_NotifySizes(uint32_t sw, uint32_t sh, uint32_t tw, uint32_t th) override {
    Add("size " + std::to_string(sw) + "x" + std::to_string(sh) + " -> " + std::to_string(tw) +
        "x" + std::to_string(th));
    return 0;
  }
  int32_t CVS_SetFrameRate(uint16_t id, uint32_t rate) override {
    Add("rate " + std::to_string(id) + " " + std::to_string(rate));
    return 0;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> out;
    // Swapping under the lock empties the log in the same step, so a call shows up in exactly one
    // Take.
    out.swap(calls_);
    return out;
  }

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace processing_test_fakes

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_TESTS_PROCESSING_TEST_FAKES_H
