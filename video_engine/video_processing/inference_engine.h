// The neural-network inference engine of person segmentation, as the
// segmentation model manager uses it: an interpreter made from a model
// file, sessions built with a schedule (CPU or GPU forward type, thread
// count, backend settings), the sessions' named input and output tensors,
// host-side tensor copies in channel-planar layout, and running a session.
//
// This stands in for the mobile inference engine of the platform, which is
// not packaged for Debian: the calls keep its shape, and the work is done by
// OpenCV's DNN module reading ONNX models. There is no GPU: a session asked
// for the GPU forward type is a second CPU session (built on whatever thread
// asks, as the GPU one would be), and the cache file is remembered but never
// written. OpenCV runs single-threaded (one thread, as the manager's CPU
// session asks), set process-wide when the first interpreter is made.
//
// Inputs must have fixed shapes in the model; each session learns its
// outputs' shapes by one run on zero inputs when it is built. Nothing here
// throws: OpenCV's exceptions are caught and become null or error results.
//
// Threads: an interpreter may build a session on one thread while another
// session of it runs on another; one session must not be run, released or
// have its tensors touched by two threads at once (the manager's lock sees
// to that).
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_INFERENCE_ENGINE_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_INFERENCE_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace seg_infer {

enum ForwardType : int32_t { kForwardCpu = 0, kForwardMetal = 1 };

// Results of runSession.
constexpr int32_t kInferOk = 0;
constexpr int32_t kInferInvalidValue = 1;
constexpr int32_t kInferRunFailed = 2;

// Backend settings (memory, power and precision modes).
constexpr int32_t kModeNormal = 0;
constexpr int32_t kPrecisionLow = 2;
struct BackendConfig {
  int32_t memory = kModeNormal;
  int32_t power = kModeNormal;
  int32_t precision = kModeNormal;
  void* sharedContext = nullptr;
};

struct ScheduleConfig {
  ForwardType type = kForwardCpu;
  int32_t numThread = 1;
  ForwardType backupType = kForwardCpu;
  const BackendConfig* backendConfig = nullptr;
};

// Largest model file read.
constexpr size_t kInferMaxModelBytes = 64u << 20;
// Largest tensor accepted (elements).
constexpr size_t kInferMaxTensorElements = 16u << 20;

class Tensor {
 public:
  enum DimensionType : int32_t { kCaffe = 0 };

  // A host tensor of the source's shape in channel-planar layout, its
  // memory allocated and zeroed; null when it cannot be had.
  static Tensor* CreateHostCopy(const Tensor* source, DimensionType type);
  ~Tensor();
  Tensor(const Tensor&) = delete;
  Tensor& operator=(const Tensor&) = delete;

  const std::vector<int32_t>& shape() const { return shape_; }
  int32_t dimensions() const { return static_cast<int32_t>(shape_.size()); }
  size_t elementCount() const { return count_; }
  float* host() { return data_; }
  const float* host() const { return data_; }
  // Copies all values from / to a host tensor of the same element count;
  // false when the counts differ.
  bool copyFromHostTensor(const Tensor* host);
  bool copyToHostTensor(Tensor* host) const;

 private:
  friend class Interpreter;
  Tensor() = default;
  // Shape and zeroed memory; false when the shape is empty, has a dimension
  // below 1 or is too large, or the memory cannot be had.
  bool Allocate(const std::vector<int32_t>& shape);

  std::vector<int32_t> shape_;
  float* data_ = nullptr;
  size_t count_ = 0;
};

class Session;

class Interpreter {
 public:
  // Reads the model file (at most kInferMaxModelBytes) and its inputs and
  // outputs; null when it cannot be read or is not a model with fixed input
  // shapes and at least one output.
  static Interpreter* createFromFile(const char* path);
  // Releases the sessions still held.
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  void setCacheFile(const char* path, size_t keySize);
  const std::string& cacheFile() const { return cacheFile_; }
  // A session ready to run; null when the network cannot be built or its
  // outputs cannot be computed.
  Session* createSession(const ScheduleConfig& config);
  // False for a session this interpreter does not hold.
  bool releaseSession(Session* session);
  int32_t runSession(Session* session) const;
  // The session's named tensors; null for an unknown name or session.
  Tensor* getSessionInput(const Session* session, const char* name);
  Tensor* getSessionOutput(const Session* session, const char* name);

 private:
  Interpreter() = default;

  std::vector<uint8_t> model_;
  std::vector<std::string> inputNames_;
  std::vector<std::vector<int32_t>> inputShapes_;
  std::vector<std::string> outputNames_;
  std::string cacheFile_;
  std::mutex mutex_;  // guards sessions_
  std::vector<std::unique_ptr<Session>> sessions_;
};

// Test controls of the stand-in.
// Called at the start of every session build, on the building thread.
using SessionBuildHook = void (*)(void* context, ForwardType type);
void SetSessionBuildHook(SessionBuildHook hook, void* context);
// While set, sessions of the GPU forward type cannot be built.
void SetGpuSessionFailure(bool fail);
// While set, every run fails (kInferRunFailed) and leaves the outputs as
// they were.
void SetRunFailure(bool fail);
// Sessions built so far of a forward type, in this process.
int32_t SessionsBuilt(ForwardType type);

}  // namespace seg_infer

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_INFERENCE_ENGINE_H
