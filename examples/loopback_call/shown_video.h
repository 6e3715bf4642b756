// What a side does with each picture it shows of the far side: the render
// callback hands the picture over (a copy into a buffer kept for the call,
// so showing allocates nothing and never waits for the files), and a worker
// thread of its own reads the stamped number, measures the picture against
// the far side's input of that number (PSNR), and writes the received Y4M
// and its PNG snapshots. The results are taken by the side's main loop and
// sent on to the report.
//
// Submit: the layer's render thread. TakeResults, WaitIdle, Finish: the
// side's main thread.
#ifndef EXAMPLES_LOOPBACK_CALL_SHOWN_VIDEO_H
#define EXAMPLES_LOOPBACK_CALL_SHOWN_VIDEO_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "examples/loopback_call/video_files.h"
#include "examples/loopback_call/video_source.h"
#include "examples/loopback_call/y4m_file.h"

namespace loopback {

// One shown picture as measured.
struct ShownFrameResult {
  int64_t shownUs = 0;
  int64_t number = -1;   // the stamp; -1 when it could not be read
  double psnrDb = 0.0;   // NaN when not measured
  int32_t width = 0;
  int32_t height = 0;
};

// The planes of a picture as the render hands it over.
struct PlanesView {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int32_t strideY = 0, strideU = 0, strideV = 0;
  int32_t width = 0, height = 0;
};

// Copies a picture's planes into a packed frame (resized when needed).
void CopyPlanes(const PlanesView& in, I420Frame* out);

class ShownVideoAnalyzer {
 public:
  ShownVideoAnalyzer() = default;
  ~ShownVideoAnalyzer();
  ShownVideoAnalyzer(const ShownVideoAnalyzer&) = delete;
  ShownVideoAnalyzer& operator=(const ShownVideoAnalyzer&) = delete;

  // `far` gives the reference pictures; the files go to `filesPrefix`
  // (ShownVideoFiles) at `fps`, their snapshot times counted from
  // `callStartUs`. `depth` pictures may wait for the worker; the buffers
  // are made here, for pictures of up to maxWidth x maxHeight.
  void Start(std::unique_ptr<VideoSource> far, const std::string& filesPrefix, int32_t fps,
             int64_t callStartUs, size_t depth, int32_t maxWidth, int32_t maxHeight);
  // The same with the files set up in full (ShownVideoFiles); `far` may be
  // null (no PSNR, the files only).
  void Start(std::unique_ptr<VideoSource> far, const ShownFilesSetup& files, size_t depth,
             int32_t maxWidth, int32_t maxHeight);
  // A picture shown at `shownUs`. When every buffer is taken, the picture
  // is still counted (its number read here) but neither measured nor
  // written; dropped() tells how often.
  void Submit(const PlanesView& picture, int64_t shownUs);
  // Moves the results so far to the end of *out, in the order shown (a
  // picture still being measured holds back the ones shown after it).
  // With `knownToUs`: every picture submitted before the call and shown
  // before *knownToUs is in the results taken: `nowUs` (the clock read
  // before the call) when none is left waiting, else the show time of the
  // first one still waiting.
  void TakeResults(std::vector<ShownFrameResult>* out, int64_t nowUs = 0,
                   int64_t* knownToUs = nullptr);
  // Waits until the worker has done everything submitted (at most
  // `boundMs` of real time); false when it has not.
  bool WaitIdle(int64_t boundMs);
  // Works off what is left, stops the worker and closes the files, the
  // last picture held up to `endUs` (negative: not held). False with
  // *error when a file could not be written; files() lists them.
  bool Finish(std::string* error, int64_t endUs = -1);
  const std::vector<std::string>& files() const { return files_.files(); }
  uint64_t dropped();

 private:
  struct Slot {
    I420Frame frame;
    int64_t shownUs = 0;
    size_t result = 0;  // its place in results_
  };
  // A result in the order shown; `done` once measured.
  struct Pending {
    ShownFrameResult result;
    bool done = false;
  };
  void Run();
  ShownFrameResult Measure(Slot* slot);
  // Takes the next place in results_ (lock held); false when they are all
  // taken (the main thread has not collected them for a long time).
  bool NextResult(size_t* at);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<Slot> slots_;
  size_t head_ = 0;   // next slot to measure
  size_t count_ = 0;  // slots waiting
  bool busy_ = false;
  bool stop_ = false;
  uint64_t dropped_ = 0;
  uint64_t unrecorded_ = 0;           // not even counted: results_ was full
  std::vector<Pending> results_;      // a ring, oldest at resultsHead_
  size_t resultsHead_ = 0;
  size_t resultsCount_ = 0;
  std::thread worker_;
  // The worker's own.
  std::unique_ptr<VideoSource> far_;
  ShownVideoFiles files_;
  I420Frame reference_, scratch_;
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_SHOWN_VIDEO_H
