/*
 * Runs a segmentation network frame by frame through host-side copies of its tensors. Init binds a
 * CPU session first and may then start a background thread that builds a GPU session and rebinds
 * everything through the same GetIO. Process loads the picture and the stored features into the
 * active session, runs it, then copies out two masks and the new features. A null inputTensor_ is
 * the shared sign that nothing usable is bound, and InputProcess tests it before a run.
 */
#include "video_engine/video_processing/mnn_manager_apple.h"

#include <cstring>
#include <new>

#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

using seg_infer::Tensor;

#define MNN_TRACE(level, ...) \
  OXEV_TRACE(kTraceTypeModule, (level), -1, __VA_ARGS__)

// Values per batch entry of a tensor of at least four dimensions (channels
// x height x width), or 0 when it has fewer or a size below 1.
size_t BlockSize(const Tensor* tensor) {
  if (tensor == nullptr || tensor->dimensions() < 4) return 0;
  const std::vector<int32_t>& s = tensor->shape();
  // Entry 0, the batch size, is not looked at: a shape of 1 x 3 x 192 x 192 gives 3 * 192 * 192 =
  // 110,592.
  if (s[1] < 1 || s[2] < 1 || s[3] < 1) return 0;
  return static_cast<size_t>(s[1]) * s[2] * s[3];
}

// Checks a tensor's dimensions and block size against what the buffers
// hold (`expected`, or any size when 0): its block size, or 0 (traced).
size_t CheckedBlock(const Tensor* tensor, const char* what, size_t expected) {
  if (tensor == nullptr) return 0;
  if (tensor->dimensions() < 4) {
    MNN_TRACE(kTraceError, "[MNNManagerApple] %s dim:%d", what, tensor->dimensions());
    return 0;
  }
  const size_t n = BlockSize(tensor);
  // n comes from the shape alone, so it is also held against elementCount(): callers go on to
  // touch n values through host().
  if (n == 0 || (expected != 0 && n != expected) || n > tensor->elementCount()) {
    MNN_TRACE(kTraceError, "[MNNManagerApple] %s blocksize:%zu", what, n);
    return 0;
  }
  return n;
}

// The slot owns its tensor, so the previous binding's copy is deleted before the new one is
// stored. A null result stays in the slot for the caller to test.
void ReplaceHostCopy(Tensor** slot, const Tensor* source) {
  delete *slot;
  *slot = Tensor::CreateHostCopy(source, Tensor::kCaffe);
}

}  // namespace

// Low precision applies to the CPU session only; the GPU configuration does not set a backend
// config. The session config points at this member, which lives as long as the manager.
MNNManagerApple::MNNManagerApple() { cpuBackendConfig_.precision = seg_infer::kPrecisionLow; }

MNNManagerApple::~MNNManagerApple() { DeInit(); }

int32_t MNNManagerApple::Init(const char* modelPath, const char* cacheDirectory, int32_t mode) {
  if (modelPath == nullptr || cacheDirectory == nullptr) return kSegFailed;
  MNN_TRACE(kTraceInfo, "[MNNManagerApple] start CPU infer init");
  MNN_TRACE(kTraceInfo, "[MNNManagerApple] model path:%s", modelPath);
  // Set before the loader thread starts, because that thread passes it to setCacheFile.
  cacheFilePath_ = std::string(cacheDirectory) + "/.mnncache";
  interpreter_ = seg_infer::Interpreter::createFromFile(modelPath);
  if (interpreter_ == nullptr) {
    MNN_TRACE(kTraceError, "[MNNManagerApple] CPU Model read fail");
    return kSegFailed;
  }
  seg_infer::ScheduleConfig config;
  config.type = seg_infer::kForwardCpu;
  config.numThread = 1;
  config.backupType = seg_infer::kForwardCpu;
  config.backendConfig = &cpuBackendConfig_;
  cpuSession_ = interpreter_->createSession(config);
  if (cpuSession_ == nullptr) {
    MNN_TRACE(kTraceError, "[MNNManagerApple] CPU infer session create fail");
    return kSegFailed;
  }
  // Binding the CPU session before the thread starts lets Process work while the GPU session is
  // being built, and gives the loader something to fall back to.
  if (GetIO(cpuSession_) != kSegOk) return kSegFailed;
  MNN_TRACE(kTraceInfo, "[MNNManagerApple] CPU infer init ok");
  if (mode != kSegModeCpuOnly && loaderThread_ == nullptr) {
    loaderThread_ = ThreadWrapper::Create(&MNNManagerApple::LoadThreadRun, this, kNormalPriority,
                                          nullptr);
    unsigned int id = 0;
    // A loader that does not start is no failure of Init: the CPU session stays in use. The
    // pointer goes back to null so that DeInit does not wait for it.
    if (loaderThread_ == nullptr || !loaderThread_->Start(id)) {
      MNN_TRACE(kTraceError, "[MNNManagerApple] m_thread is nullptr");
      delete loaderThread_;
      loaderThread_ = nullptr;
    }
  }
  // Version information is optional. Without it the fields keep their values and Init still
  // succeeds.
  if (modelInfo_.Load(modelPath, "mnn") == kSegInfoOk) {
    modelVersion_ = modelInfo_.GetVersion();
    modelUpdateTime_ = modelInfo_.GetUpdateTime();
    modelWidth_ = modelInfo_.GetWidth();
    modelHeight_ = modelInfo_.GetHeight();
    MNN_TRACE(kTraceInfo, "mnn model info width:%d, height:%d, version:%s, updateTime:%s",
              modelWidth_, modelHeight_, modelVersion_.c_str(), modelUpdateTime_.c_str());
  }
  MNN_TRACE(kTraceInfo, "%s ", "Mnn version: a CPU stand-in over OpenCV DNN");
  return kSegOk;
}

// Takes lock_ itself, and std::mutex is not recursive, so a caller must not hold it. Keeping it
// for the whole rebinding means Process meets either the old set of tensors or the new one, never
// a mixture.
int32_t MNNManagerApple::GetIO(seg_infer::Session* session) {
  MNN_TRACE(kTraceInfo, "[MNNManagerApple] start GetIO");
  if (session == nullptr) return kSegFailed;
  std::lock_guard<std::mutex> hold(lock_);
  if (interpreter_ == nullptr) return kSegFailed;
  // Set before any check because GetFeatureIO looks its tensors up in activeSession_. After a
  // failed binding it still names the new session, and the null inputTensor_ is what stops
  // inference.
  activeSession_ = session;
  inputTensor_ = interpreter_->getSessionInput(session, "in1");
  ReplaceHostCopy(&hostInputTensor_, inputTensor_);
  if (hostInputTensor_ == nullptr || CheckedBlock(inputTensor_, "img", kSegInputBytes) == 0) {
    inputTensor_ = nullptr;  // a manager without a usable input never infers
    return kSegFailed;
  }
  const int32_t features = GetFeatureIO();
  if (features != kSegOk) return features;
  MNN_TRACE(kTraceInfo, "[MNNManagerApple] feature num: %d", featureCount_);
  outputTensors_[0] = interpreter_->getSessionOutput(session, "out1");
  outputTensors_[1] = interpreter_->getSessionOutput(session, "out2");
  if (outputTensors_[0] == nullptr || outputTensors_[1] == nullptr) {
    MNN_TRACE(kTraceError, "[MNNManagerApple] m_outputMaskTensor get failed");
    inputTensor_ = nullptr;
    return kSegFailed;
  }
  for (int i = 0; i < 2; ++i) {
    ReplaceHostCopy(&hostOutputTensors_[i], outputTensors_[i]);
    if (hostOutputTensors_[i] == nullptr ||
        CheckedBlock(outputTensors_[i], "mask", kSegMaskFloats) == 0) {
      inputTensor_ = nullptr;
      return kSegFailed;
    }
  }
  MNN_TRACE(kTraceInfo, "[MNNManagerApple] GetIO complete");
  return kSegOk;
}

// Probes names until the first input that does not exist: k = 0 pairs "in2" with "out3", k = 19
// pairs "in21" with "out22". A model without "in2" simply has no features, but an input lacking a
// matching output is refused. Runs under the lock taken by GetIO.
int32_t MNNManagerApple::GetFeatureIO() {
  for (int32_t k = 0; k < kSegMaxFeatures; ++k) {
    featureInputs_[k] =
        interpreter_->getSessionInput(activeSession_, ("in" + std::to_string(k + 2)).c_str());
    if (featureInputs_[k] == nullptr) {
      featureCount_ = k;
      return kSegOk;
    }
    ReplaceHostCopy(&hostFeatureTensors_[k], featureInputs_[k]);
    const size_t n = CheckedBlock(featureInputs_[k], "feature", 0);
    featureOutputs_[k] =
        interpreter_->getSessionOutput(activeSession_, ("out" + std::to_string(k + 3)).c_str());
    // The output is copied back into the input's host tensor for the next
    // frame: it must hold exactly as many values.
    if (hostFeatureTensors_[k] == nullptr || n == 0 || featureOutputs_[k] == nullptr ||
        CheckedBlock(featureOutputs_[k], "feature", n) == 0 ||
        featureOutputs_[k]->elementCount() != hostFeatureTensors_[k]->elementCount()) {
      // With the count at zero, the loops over features and FeatureValue ignore the entries
      // already bound before the mismatch.
      featureCount_ = 0;
      inputTensor_ = nullptr;
      return kSegFailed;
    }
  }
  featureCount_ = kSegMaxFeatures;
  return kSegOk;
}

int32_t MNNManagerApple::InputProcess(const uint8_t* input, size_t inputBytes) {
  if (input == nullptr || inputTensor_ == nullptr || hostInputTensor_ == nullptr) {
    return kSegFailed;
  }
  const size_t n = CheckedBlock(inputTensor_, "img", kSegInputBytes);
  // A longer input is accepted and its extra bytes are ignored.
  if (n == 0 || inputBytes < n) return kSegFailed;
  float* host = hostInputTensor_->host();
  // Bytes are widened without scaling, so 200 enters the network as 200.0f.
  for (size_t i = 0; i < n; ++i) host[i] = static_cast<float>(input[i]);
  inputTensor_->copyFromHostTensor(hostInputTensor_);
  // These host tensors hold what the last successful OutputProcess stored, so they have to be
  // uploaded before the session runs.
  for (int32_t k = 0; k < featureCount_; ++k) {
    featureInputs_[k]->copyFromHostTensor(hostFeatureTensors_[k]);
  }
  return kSegOk;
}

// There is no length for output: the caller must provide room for kSegMaskFloats values, and the
// size check demands exactly that many from the tensor.
int32_t MNNManagerApple::CopyMask(Tensor* tensor, float* output, const char* what) {
  const size_t n = CheckedBlock(tensor, what, kSegMaskFloats);
  if (n == 0) return kSegFailed;
  std::memcpy(output, tensor->host(), n * sizeof(float));
  return kSegOk;
}

int32_t MNNManagerApple::OutputProcess(float* output, size_t outputFloats) {
  // Two masks need 2 * 36,864 = 73,728 floats.
  if (output == nullptr || outputFloats < 2 * kSegMaskFloats) return kSegFailed;
  for (int i = 0; i < 2; ++i) {
    // The masks lie back to back, the second starting at float 36,864. If only the second fails,
    // the first has already been written to output.
    if (!outputTensors_[i]->copyToHostTensor(hostOutputTensors_[i]) ||
        CopyMask(hostOutputTensors_[i], output + i * kSegMaskFloats, "mask") != kSegOk) {
      MNN_TRACE(kTraceError, "[MNNManagerApple] segOut memcpy failed");
      return kSegFailed;
    }
  }
  // Reached only once both masks are copied, so a mask failure leaves the earlier features in
  // place for the next frame.
  for (int32_t k = 0; k < featureCount_; ++k) {
    if (!featureOutputs_[k]->copyToHostTensor(hostFeatureTensors_[k])) return kSegFailed;
  }
  return kSegOk;
}

int32_t MNNManagerApple::Process(const uint8_t* input, size_t inputBytes, int32_t, int32_t,
                                 float* output, size_t outputFloats) {
  std::lock_guard<std::mutex> hold(lock_);
  // Has to come first: after DeInit interpreter_ is null, and the failure reported here for the
  // null inputTensor_ keeps runSession from being reached.
  int32_t result = InputProcess(input, inputBytes);
  if (result != kSegOk) {
    MNN_TRACE(kTraceError, "[MNNManagerApple] InputProcess failed");
    return result;
  }
  // A run that failed left its outputs as they were (or half written):
  // they are neither masks of this frame nor features for the next.
  if (interpreter_->runSession(activeSession_) != seg_infer::kInferOk) {
    MNN_TRACE(kTraceError, "[MNNManagerApple] runSession failed");
    return kSegFailed;
  }
  result = OutputProcess(output, outputFloats);
  if (result != kSegOk) {
    MNN_TRACE(kTraceError, "[MNNManagerApple] OutputProcess failed");
    return result;
  }
  return kSegOk;
}

bool MNNManagerApple::LoadThreadRun(void* self) {
  static_cast<MNNManagerApple*>(self)->LoadThreadProcess();
  return false;  // one pass
}

// The session is built without holding lock_, so frames keep running on the CPU session meanwhile;
// the lock is taken only to record, bind and release.
void MNNManagerApple::LoadThreadProcess() {
  MNN_TRACE(kTraceInfo, "[MNNManagerApple] start GPU infer init");
  if (interpreter_ == nullptr) return;
  interpreter_->setCacheFile(cacheFilePath_.c_str(), 128);
  seg_infer::ScheduleConfig config;
  config.type = seg_infer::kForwardMetal;
  config.numThread = 1;
  config.backupType = seg_infer::kForwardCpu;
  seg_infer::Session* session = interpreter_->createSession(config);
  if (session == nullptr) {
    MNN_TRACE(kTraceInfo, "[MNNManagerApple] GPU infer init failed");
    return;
  }
  {
    // This scope ends before GetIO, which locks the same mutex and would otherwise deadlock.
    // Recording the session before it is bound lets DeInit release it even when binding fails.
    std::lock_guard<std::mutex> hold(lock_);
    gpuSession_ = session;
  }
  if (GetIO(session) != kSegOk) {
    // Binding the new session cleared the input: go back to the CPU
    // session, which is still there, rather than never infer again.
    MNN_TRACE(kTraceError, "[MNNManagerApple] GPU infer GetIO failed");
    GetIO(cpuSession_);
    return;
  }
  MNN_TRACE(kTraceInfo, "[MNNManagerApple] GPU infer init ok");
  std::lock_guard<std::mutex> hold(lock_);
  // The CPU session goes only when another one is active. Clearing the pointer keeps DeInit from
  // releasing it a second time.
  if (cpuSession_ != nullptr && activeSession_ != cpuSession_) {
    interpreter_->releaseSession(cpuSession_);
    cpuSession_ = nullptr;
  }
}

bool MNNManagerApple::OnGpuSession() {
  std::lock_guard<std::mutex> hold(lock_);
  // gpuSession_ stays set after a failed binding, so it is compared with the active session rather
  // than just tested for null.
  return activeSession_ != nullptr && activeSession_ == gpuSession_;
}

float MNNManagerApple::FeatureValue(int32_t k, size_t i) {
  std::lock_guard<std::mutex> hold(lock_);
  if (k < 0 || k >= featureCount_ || hostFeatureTensors_[k] == nullptr ||
      i >= hostFeatureTensors_[k]->elementCount()) {
    // An index out of range gives the same result as a stored zero.
    return 0.0f;
  }
  return hostFeatureTensors_[k]->host()[i];
}

void MNNManagerApple::ReleaseHostTensors() {
  delete hostInputTensor_;
  hostInputTensor_ = nullptr;
  // Iterating by reference to the pointer lets the reset reach the array, so a second call deletes
  // only nulls.
  for (Tensor*& tensor : hostOutputTensors_) {
    delete tensor;
    tensor = nullptr;
  }
  for (Tensor*& tensor : hostFeatureTensors_) {
    delete tensor;
    tensor = nullptr;
  }
}

// May run twice, for instance once by a caller and again from the destructor: the pointers it
// released are null by then. The wait for the loader comes before lock_ is taken, since the loader
// needs that lock to finish.
int32_t MNNManagerApple::DeInit() {
  if (loaderThread_ != nullptr) {
    // The loader must be gone before the tensors it binds are: wait for it
    // however long the session build takes.
    while (!loaderThread_->Stop()) {
      MNN_TRACE(kTraceError, "[MNNManagerApple] %s", "loader thread still building");
    }
    delete loaderThread_;
    loaderThread_ = nullptr;
  }
  std::lock_guard<std::mutex> hold(lock_);
  ReleaseHostTensors();
  inputTensor_ = nullptr;
  activeSession_ = nullptr;
  featureCount_ = 0;
  if (interpreter_ != nullptr) {
    // Sessions go back to the interpreter that made them, so this precedes its deletion. The CPU
    // one is already null after a completed switch to the GPU.
    if (cpuSession_ != nullptr) interpreter_->releaseSession(cpuSession_);
    if (gpuSession_ != nullptr) interpreter_->releaseSession(gpuSession_);
    cpuSession_ = nullptr;
    gpuSession_ = nullptr;
    delete interpreter_;
    interpreter_ = nullptr;
  }
  return kSegOk;
}

int32_t MNNManagerApple::GetAlgoInfo(std::string* name, std::string* version) const {
  // Here 0 means nothing was reported, unlike kSegOk elsewhere, and both strings are left
  // untouched.
  if (modelVersion_.empty() || name == nullptr || version == nullptr) return 0;
  *name = "mnn";
  *version = modelVersion_;
  return 1;
}

}  // namespace oxe_engine
