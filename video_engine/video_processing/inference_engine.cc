/*
 * Loads an ONNX model, accepts it only if its inputs are float tensors of fixed shape, and runs it
 * with OpenCV's DNN module on the CPU. The interpreter keeps the model bytes and tensor names;
 * each session parses its own network from those bytes and owns its own tensors. A caller builds a
 * session, fills its inputs, runs it and then reads its outputs. A trial run during the build
 * fixes the output sizes that later runs must match.
 */
#include "video_engine/video_processing/inference_engine.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "video_engine/video_processing/onnx_model_info.h"

namespace seg_infer {

// One network with its tensors. Names and tensors are parallel lists, so index i in one belongs to
// index i in the other. The tensors handed out by the interpreter are owned here and die with the
// session.
class Session {
 public:
  cv::dnn::Net net;
  std::vector<std::string> inputNames;
  std::vector<std::unique_ptr<Tensor>> inputs;
  std::vector<std::string> outputNames;
  std::vector<std::unique_ptr<Tensor>> outputs;
};

namespace {

std::atomic<SessionBuildHook> g_build_hook{nullptr};
std::atomic<void*> g_build_context{nullptr};
std::atomic<bool> g_gpu_failure{false};
std::atomic<bool> g_run_failure{false};
std::atomic<int32_t> g_built_cpu{0};
std::atomic<int32_t> g_built_gpu{0};

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  // The sign test comes before the cast, because a failed ftell gives -1, which would turn into a
  // huge size_t.
  ok = ok && size > 0 && static_cast<size_t>(size) <= kInferMaxModelBytes &&
       std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = std::fread(out->data(), 1, out->size(), file) == out->size();
  }
  std::fclose(file);
  return ok;
}

// The fixed shape of an input, or false.
bool FixedShape(const oxe_engine::OnnxTensorInfo& info, std::vector<int32_t>* shape) {
  if (info.elem_type != oxe_engine::kOnnxFloat || info.dims.empty()) return false;
  size_t count = 1;
  for (int64_t d : info.dims) {
    // Bounding each dimension before multiplying keeps the product from overflowing: both factors
    // are at most 2^24, so it stays within 2^48. A 1 x 3 x 256 x 256 input counts 196608 elements
    // and passes.
    if (d < 1 || d > static_cast<int64_t>(kInferMaxTensorElements)) return false;
    count *= static_cast<size_t>(d);
    if (count > kInferMaxTensorElements) return false;
    shape->push_back(static_cast<int32_t>(d));
  }
  return true;
}

// Runs the network on the session's inputs into `outs`; false on any
// OpenCV failure.
bool Forward(Session* session, std::vector<cv::Mat>* outs) {
  try {
    for (size_t i = 0; i < session->inputs.size(); ++i) {
      Tensor* input = session->inputs[i].get();
      // The Mat is only a header over the tensor's own memory, so the caller's values are not
      // copied to build it.
      cv::Mat blob(input->dimensions(), input->shape().data(), CV_32F, input->host());
      session->net.setInput(blob, session->inputNames[i]);
    }
    session->net.forward(*outs, session->outputNames);
  } catch (const cv::Exception&) {
    return false;
  } catch (...) {
    return false;
  }
  // Callers index the session's output list by position in `outs`, so a differing count must fail
  // here.
  return outs->size() == session->outputNames.size();
}

}  // namespace

// --- tensors --------------------------------------------------------------------

bool Tensor::Allocate(const std::vector<int32_t>& shape) {
  // An empty shape starts at 0 and is refused below, rather than passing as a single element.
  size_t count = shape.empty() ? 0 : 1;
  for (int32_t d : shape) {
    if (d < 1 || static_cast<size_t>(d) > kInferMaxTensorElements) return false;
    count *= static_cast<size_t>(d);
    if (count > kInferMaxTensorElements) return false;
  }
  if (count == 0) return false;
  data_ = new (std::nothrow) float[count];
  if (data_ == nullptr) return false;
  std::memset(data_, 0, count * sizeof(float));
  // Shape and count are set only once the memory exists, so a failed call leaves the tensor empty
  // and still fit to destroy.
  shape_ = shape;
  count_ = count;
  return true;
}

Tensor::~Tensor() { delete[] data_; }

Tensor* Tensor::CreateHostCopy(const Tensor* source, DimensionType type) {
  if (source == nullptr || type != kCaffe) return nullptr;
  Tensor* copy = new (std::nothrow) Tensor;
  if (copy == nullptr) return nullptr;
  // Only the shape is taken from the source; the values stay zero until one of the copy calls
  // fills them.
  if (!copy->Allocate(source->shape_)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

bool Tensor::copyFromHostTensor(const Tensor* host) {
  // Only element counts are compared, not shapes: a 1 x 2 x 8 x 8 tensor accepts values from a 1 x
  // 128 one.
  if (host == nullptr || host->count_ != count_) return false;
  std::memcpy(data_, host->data_, count_ * sizeof(float));
  return true;
}

bool Tensor::copyToHostTensor(Tensor* host) const {
  if (host == nullptr || host->count_ != count_) return false;
  std::memcpy(host->data_, data_, count_ * sizeof(float));
  return true;
}

// --- interpreter -------------------------------------------------------------------

Interpreter* Interpreter::createFromFile(const char* path) {
  if (path == nullptr) return nullptr;
  Interpreter* interpreter = new (std::nothrow) Interpreter;
  if (interpreter == nullptr) return nullptr;
  oxe_engine::OnnxModelInfo info;
  bool ok = ReadWholeFile(path, &interpreter->model_) &&
            oxe_engine::ReadOnnxModelInfo(interpreter->model_.data(), interpreter->model_.size(),
                                          &info) == oxe_engine::kOnnxInfoOk;
  // The loop ends at the first unsuitable input, and the partly filled interpreter is then deleted
  // below.
  for (size_t i = 0; ok && i < info.inputs.size(); ++i) {
    std::vector<int32_t> shape;
    ok = FixedShape(info.inputs[i], &shape);
    interpreter->inputNames_.push_back(info.inputs[i].name);
    interpreter->inputShapes_.push_back(shape);
  }
  for (const oxe_engine::OnnxTensorInfo& output : info.outputs) {
    interpreter->outputNames_.push_back(output.name);
  }
  if (!ok) {
    delete interpreter;
    return nullptr;
  }
  static std::once_flag threads_once;
  std::call_once(threads_once, [] { cv::setNumThreads(1); });
  return interpreter;
}

Interpreter::~Interpreter() {
  std::lock_guard<std::mutex> hold(mutex_);
  sessions_.clear();
}

void Interpreter::setCacheFile(const char* path, size_t) {
  cacheFile_ = path != nullptr ? path : "";
}

Session* Interpreter::createSession(const ScheduleConfig& config) {
  SessionBuildHook hook = g_build_hook.load();
  // The hook runs before the GPU failure switch is read, so a refused GPU build still reports
  // itself. It is also called without the mutex held.
  if (hook != nullptr) hook(g_build_context.load(), config.type);
  if (config.type == kForwardMetal && g_gpu_failure.load()) return nullptr;
  std::unique_ptr<Session> session(new (std::nothrow) Session);
  if (!session) return nullptr;
  try {
    session->net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(model_.data()),
                                            model_.size());
    session->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    session->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  } catch (...) {
    return nullptr;
  }
  if (session->net.empty()) return nullptr;
  session->inputNames = inputNames_;
  session->outputNames = outputNames_;
  for (const std::vector<int32_t>& shape : inputShapes_) {
    std::unique_ptr<Tensor> tensor(new (std::nothrow) Tensor);
    if (!tensor || !tensor->Allocate(shape)) return nullptr;
    session->inputs.push_back(std::move(tensor));
  }
  std::vector<cv::Mat> outs;
  // The input tensors are still zeroed here. This run shows whether the network can compute at all
  // and yields the shapes for the output tensors.
  if (!Forward(session.get(), &outs)) return nullptr;
  for (const cv::Mat& out : outs) {
    // OpenCV keeps the dimensions as a plain int array, so a 1 x 2 x 64 x 64 result becomes the
    // shape {1, 2, 64, 64}.
    std::vector<int32_t> shape(out.size.p, out.size.p + out.dims);
    std::unique_ptr<Tensor> tensor(new (std::nothrow) Tensor);
    if (!tensor || out.type() != CV_32F || !tensor->Allocate(shape)) return nullptr;
    session->outputs.push_back(std::move(tensor));
  }
  (config.type == kForwardMetal ? g_built_gpu : g_built_cpu).fetch_add(1);
  // The lock is taken only for the list, so parsing and the trial run do not hold up a release on
  // another thread.
  std::lock_guard<std::mutex> hold(mutex_);
  sessions_.push_back(std::move(session));
  // The list holds pointers, so its growth never moves a session; the returned address stays good
  // until release or the interpreter's destruction.
  return sessions_.back().get();
}

bool Interpreter::releaseSession(Session* session) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    // Only addresses are compared, so a null or foreign pointer is never dereferenced. Erasing the
    // entry destroys the session and its tensors.
    if (it->get() == session) {
      sessions_.erase(it);
      return true;
    }
  }
  return false;
}

int32_t Interpreter::runSession(Session* session) const {
  if (session == nullptr) return kInferInvalidValue;
  if (g_run_failure.load()) return kInferRunFailed;
  std::vector<cv::Mat> outs;
  if (!Forward(session, &outs)) return kInferRunFailed;
  // Outputs are checked and copied one by one, so a mismatch at the second leaves the first
  // already updated.
  for (size_t i = 0; i < outs.size(); ++i) {
    Tensor* tensor = session->outputs[i].get();
    // The copy below takes one flat block, which needs contiguous floats and exactly the element
    // count found during the build.
    if (outs[i].type() != CV_32F || !outs[i].isContinuous() ||
        outs[i].total() != tensor->elementCount()) {
      return kInferRunFailed;
    }
    std::memcpy(tensor->host(), outs[i].ptr<float>(), tensor->elementCount() * sizeof(float));
  }
  return kInferOk;
}

Tensor* Interpreter::getSessionInput(const Session* session, const char* name) {
  if (session == nullptr || name == nullptr) return nullptr;
  for (size_t i = 0; i < session->inputNames.size(); ++i) {
    // The session keeps ownership of the returned tensor, so the pointer must not be used after
    // releaseSession.
    if (session->inputNames[i] == name) return session->inputs[i].get();
  }
  return nullptr;
}

Tensor* Interpreter::getSessionOutput(const Session* session, const char* name) {
  if (session == nullptr || name == nullptr) return nullptr;
  for (size_t i = 0; i < session->outputNames.size(); ++i) {
    if (session->outputNames[i] == name) return session->outputs[i].get();
  }
  return nullptr;
}

void SetSessionBuildHook(SessionBuildHook hook, void* context) {
  // The context is stored first because createSession loads the hook first: a build that sees the
  // new hook cannot pick up the context from before this call.
  g_build_context.store(context);
  g_build_hook.store(hook);
}

void SetGpuSessionFailure(bool fail) { g_gpu_failure.store(fail); }

void SetRunFailure(bool fail) { g_run_failure.store(fail); }

// Counts successful builds only, and releasing a session does not lower the figure.
int32_t SessionsBuilt(ForwardType type) {
  return type == kForwardMetal ? g_built_gpu.load() : g_built_cpu.load();
}

}  // namespace seg_infer
