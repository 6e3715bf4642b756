/*
 * Passes pictures from the thread that shows them to a worker, through two rings guarded by one
 * mutex. Submit first takes a place in results_, which fixes the order of the results, then copies
 * the picture into a free slot and wakes Run. Run measures the oldest slot with the lock released
 * and marks its place done, and TakeResults pops done places from the front. A slot is held until
 * its picture is measured, a result until it is collected, so the rings fill and drain separately.
 */
#include "examples/loopback_call/shown_video.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "examples/loopback_call/video_pattern.h"
#include "examples/loopback_call/video_quality.h"

namespace loopback {

namespace {

// Drops the padding at the end of each source row: with width 3 and stride 8, row 2 is read at
// offset 16 and written at offset 6.
void CopyPlane(const uint8_t* from, int32_t stride, int32_t width, int32_t rows, uint8_t* to) {
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(to + static_cast<size_t>(r) * width, from + static_cast<size_t>(r) * stride,
                static_cast<size_t>(width));
  }
}

// Results kept for the main thread, which collects them every 50 ms or so.
constexpr size_t kResultRing = 4096;

}  // namespace

void CopyPlanes(const PlanesView& in, I420Frame* out) {
  out->width = in.width;
  out->height = in.height;
  // Within the capacity reserved at the start this does not allocate.
  out->data.resize(I420Frame::Bytes(in.width, in.height));
  CopyPlane(in.y, in.strideY, in.width, in.height, out->Y());
  CopyPlane(in.u, in.strideU, out->ChromaWidth(), out->ChromaHeight(), out->U());
  CopyPlane(in.v, in.strideV, out->ChromaWidth(), out->ChromaHeight(), out->V());
}

ShownVideoAnalyzer::~ShownVideoAnalyzer() {
  std::string ignored;
  Finish(&ignored);
}

void ShownVideoAnalyzer::Start(std::unique_ptr<VideoSource> far, const std::string& filesPrefix,
                               int32_t fps, int64_t callStartUs, size_t depth, int32_t maxWidth,
                               int32_t maxHeight) {
  ShownFilesSetup files;
  if (!filesPrefix.empty()) {
    files.y4mPath = filesPrefix + ".y4m";
    files.pngPrefix = filesPrefix;
  }
  files.fps = fps;
  files.callStartUs = callStartUs;
  Start(std::move(far), files, depth, maxWidth, maxHeight);
}

void ShownVideoAnalyzer::Start(std::unique_ptr<VideoSource> far, const ShownFilesSetup& files,
                               size_t depth, int32_t maxWidth, int32_t maxHeight) {
  far_ = std::move(far);
  files_.Init(files);
  slots_.assign(depth, Slot());
  for (Slot& s : slots_) s.frame.data.reserve(I420Frame::Bytes(maxWidth, maxHeight));
  // Everything the worker reads without the lock (far_, files_, the slots) is set before the
  // thread starts. A second Start needs a Finish in between, since assigning to a std::thread that
  // is still joinable terminates the program.
  results_.assign(kResultRing, Pending());
  head_ = count_ = resultsHead_ = resultsCount_ = 0;
  stop_ = false;
  worker_ = std::thread([this] { Run(); });
}

// Before Start the ring has size 0, so the full test also keeps the modulo from dividing by zero.
bool ShownVideoAnalyzer::NextResult(size_t* at) {
  if (resultsCount_ == results_.size()) {
    ++unrecorded_;
    return false;
  }
  *at = (resultsHead_ + resultsCount_++) % results_.size();
  // Clears the `done` left from the ring's last lap; otherwise TakeResults would hand out this
  // place before it is measured.
  results_[*at] = Pending();
  return true;
}

void ShownVideoAnalyzer::Submit(const PlanesView& picture, int64_t shownUs) {
  std::unique_lock<std::mutex> hold(lock_);
  size_t at = 0;
  if (!NextResult(&at)) return;
  // Set before the measurement because TakeResults reports the show time of a place that is still
  // waiting.
  results_[at].result.shownUs = shownUs;
  // The ring wraps: with 4 slots, head_ 3 and count_ 2, the picture goes to slot 1. An empty
  // picture takes the path below and also adds to dropped_.
  if (count_ < slots_.size() && picture.width > 0 && picture.height > 0) {
    Slot& slot = slots_[(head_ + count_) % slots_.size()];
    // The copy is made under the lock: the worker never touches a slot
    // counted as waiting, and holds the lock only for its bookkeeping.
    CopyPlanes(picture, &slot.frame);
    slot.shownUs = shownUs;
    slot.result = at;
    ++count_;
    wake_.notify_one();
    return;
  }
  // No buffer free: the picture counts as shown, with its number read here
  // from the picture itself.
  ++dropped_;
  ShownFrameResult r;
  r.shownUs = shownUs;
  r.psnrDb = std::numeric_limits<double>::quiet_NaN();
  r.width = picture.width;
  r.height = picture.height;
  // The copy and the reading run unlocked so that the worker can go on. The place stays reserved
  // meanwhile: TakeResults stops at it until `done` is set.
  hold.unlock();
  if (picture.width > 0 && picture.height > 0) {
    I420Frame copy;
    CopyPlanes(picture, &copy);
    uint32_t number = 0;
    if (ReadFrameNumber(copy, &number)) r.number = number;
  }
  hold.lock();
  results_[at].result = r;
  results_[at].done = true;
}

ShownFrameResult ShownVideoAnalyzer::Measure(Slot* slot) {
  ShownFrameResult r;
  r.shownUs = slot->shownUs;
  r.width = slot->frame.width;
  r.height = slot->frame.height;
  r.psnrDb = std::numeric_limits<double>::quiet_NaN();
  uint32_t number = 0;
  // The PSNR stays NaN when the number is unreadable, no reference source was given or the source
  // has no such picture. The files get the picture in each of these cases.
  if (ReadFrameNumber(slot->frame, &number)) {
    r.number = number;
    if (far_ != nullptr && far_->Frame(number, &reference_)) {
      r.psnrDb = PsnrI420(reference_, slot->frame, &scratch_);
    }
  }
  files_.OnShown(slot->frame, slot->shownUs);
  return r;
}

void ShownVideoAnalyzer::Run() {
  // Named for the per-stage processor time: the example's own work.
  pthread_setname_np(pthread_self(), "lc.measure");
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    wake_.wait(hold, [this] { return stop_ || count_ > 0; });
    // A stop alone does not end the loop: pictures still waiting are measured first.
    if (count_ == 0) return;  // stopping, and nothing left
    Slot* slot = &slots_[head_];
    busy_ = true;
    hold.unlock();
    const ShownFrameResult r = Measure(slot);
    hold.lock();
    results_[slot->result].result = r;
    results_[slot->result].done = true;
    // The slot is given back only after the measurement. While it was counted, Submit could not
    // choose it, which is what lets Measure read it without the lock.
    head_ = (head_ + 1) % slots_.size();
    --count_;
    busy_ = false;
    if (count_ == 0) idle_.notify_all();
  }
}

void ShownVideoAnalyzer::TakeResults(std::vector<ShownFrameResult>* out, int64_t nowUs,
                                     int64_t* knownToUs) {
  std::lock_guard<std::mutex> hold(lock_);
  // For pictures shown at 100, 200 and 300 with the middle one unfinished, only the first is taken
  // and *knownToUs becomes 200.
  while (resultsCount_ > 0 && results_[resultsHead_].done) {
    out->push_back(results_[resultsHead_].result);
    resultsHead_ = (resultsHead_ + 1) % results_.size();
    --resultsCount_;
  }
  if (knownToUs != nullptr) {
    *knownToUs = resultsCount_ > 0 ? results_[resultsHead_].result.shownUs : nowUs;
  }
}

bool ShownVideoAnalyzer::WaitIdle(int64_t boundMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return idle_.wait_for(hold, std::chrono::milliseconds(boundMs),
                        [this] { return count_ == 0 && !busy_; });
}

bool ShownVideoAnalyzer::Finish(std::string* error, int64_t endUs) {
  // Makes a second call harmless, such as the destructor's after an explicit Finish; it returns
  // true and does not repeat an earlier error.
  if (!worker_.joinable()) return true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  // The join comes before files_.Finish because the worker writes to files_ without a lock.
  worker_.join();
  return files_.Finish(error, endUs);
}

uint64_t ShownVideoAnalyzer::dropped() {
  std::lock_guard<std::mutex> hold(lock_);
  return dropped_;
}

}  // namespace loopback
