// Where a side's processor time went, by stage of the call: the threads of
// the process are read from /proc/self/task (their names are the layer's
// thread names) and each is put in the stage its name says. What the example
// itself does (the camera stand-in's drawing, the measurement of the shown
// pictures, the files) is a stage of its own: a real camera and a real
// application would not spend it. So is the software GL driver's (Mesa's
// llvmpipe, which rasterises on threads of its own): on a phone the GPU
// draws the pictures and runs the GL filters, here this machine's cores do,
// at several times the cost of the rest of the render path.
#ifndef EXAMPLES_LOOPBACK_CALL_STAGE_CPU_H
#define EXAMPLES_LOOPBACK_CALL_STAGE_CPU_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace loopback {

enum CallStage : int {
  kStageCapture = 0,  // camera delivery, capture and preprocessing
  kStageEncode,
  kStageSend,         // packetising, FEC, pacing, SRTP, the video queue
  kStageReceive,      // receive, jitter buffer and decoding (one thread)
  kStageRender,       // delivery to the render, its queue: hand-over, upload, read-back, present
  kStageSoftwareGl,   // the software GL driver's rasterising threads
  kStageAudio,
  kStageExample,      // the camera's drawing, the measurement, the files
  kStageOther,
  kStageCount,
};

struct StageCpu {
  double seconds[kStageCount] = {};
  double Total() const;
};

// The stage of a thread named `name` (the kernel's 15-byte name).
CallStage StageOfThread(const std::string& name);

// On a single processor Mesa's llvmpipe rasterises on the thread that
// draws: it is then asked for one thread of its own, so that its time
// stays apart from the render thread's. Call before the first GL use; a
// setting of the user's (LP_NUM_THREADS) is kept.
void KeepSoftwareGlOnItsOwnThread();

// The processor time of this process's threads so far, by stage.
StageCpu SampleStageCpu();

// The processor time of each living thread of this process so far, with
// its kernel name (seconds); the process's first thread has " (main)" after
// its name.
std::vector<std::pair<std::string, double>> SampleThreadCpu();

// "capture 0.41 s (1.4 ms a picture), encode ..." with the time per
// picture of `pictures` (0: none given).
std::string FormatStageCpu(const StageCpu& cpu, uint64_t pictures);

const char* StageName(CallStage stage);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_STAGE_CPU_H
