#include "platform/codec/hw_compression_session.h"

#include <atomic>
#include <mutex>
#include <new>

namespace platform {
namespace codec {

struct HwCompressionSession {
  uint32_t codec = 0;
  bool invalidated = false;
};

namespace {

constexpr int32_t kDefaultSystemMajor = 17;

struct State {
  std::mutex mutex;
  HwBackend backend = kHwBackendNone;
  HwFakeScript script;
  int32_t system_major = kDefaultSystemMajor;
  uint32_t last_codec = 0;
};

State& GetState() {
  static State state;
  return state;
}

std::atomic<int32_t> g_live_sessions{0};

int32_t FakeStatus(int32_t HwFakeScript::*field) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.script.*field;
}

}  // namespace

int32_t HwCompressionSessionCreate(int32_t width, int32_t height, uint32_t codec,
                                   HwCompressionSession** out) {
  if (out == nullptr || width <= 0 || height <= 0 ||
      (codec != kHwCodecH264 && codec != kHwCodecH265)) {
    return kHwStatusBadArgument;
  }
  *out = nullptr;
  State& state = GetState();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.last_codec = codec;
    if (state.backend != kHwBackendFake) {
      return kHwStatusNoHardware;
    }
    if (state.script.create_status != kHwStatusOk) {
      return state.script.create_status;
    }
  }
  auto* session = new (std::nothrow) HwCompressionSession;
  if (session == nullptr) {
    return kHwStatusNoHardware;
  }
  session->codec = codec;
  g_live_sessions.fetch_add(1);
  *out = session;
  return kHwStatusOk;
}

int32_t HwCompressionSessionSetExpectedFrameRate(HwCompressionSession* session,
                                                 int32_t fps) {
  if (session == nullptr || session->invalidated || fps <= 0) {
    return kHwStatusBadArgument;
  }
  return FakeStatus(&HwFakeScript::expected_frame_rate_status);
}

int32_t HwCompressionSessionSetBaseLayerFrameRate(HwCompressionSession* session,
                                                  int32_t fps) {
  if (session == nullptr || session->invalidated || fps <= 0) {
    return kHwStatusBadArgument;
  }
  return FakeStatus(&HwFakeScript::base_layer_frame_rate_status);
}

int32_t HwCompressionSessionPrepareToEncodeFrames(HwCompressionSession* session) {
  if (session == nullptr || session->invalidated) {
    return kHwStatusBadArgument;
  }
  return FakeStatus(&HwFakeScript::prepare_status);
}

void HwCompressionSessionInvalidate(HwCompressionSession* session) {
  if (session != nullptr) {
    session->invalidated = true;
  }
}

void HwCompressionSessionRelease(HwCompressionSession* session) {
  if (session != nullptr) {
    g_live_sessions.fetch_sub(1);
    delete session;
  }
}

int32_t HwCodecSystemMajorVersion() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.system_major;
}

void HwCodecSetBackend(HwBackend backend) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.backend = backend;
}

void HwCodecSetFakeScript(const HwFakeScript& script) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.script = script;
}

void HwCodecSetSystemMajorVersion(int32_t major) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.system_major = major;
}

int32_t HwCodecLiveSessions() { return g_live_sessions.load(); }

uint32_t HwCodecLastCreatedCodec() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.last_codec;
}

void HwCodecReset() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.backend = kHwBackendNone;
  state.script = HwFakeScript();
  state.system_major = kDefaultSystemMajor;
  state.last_codec = 0;
}

}  // namespace codec
}  // namespace platform
