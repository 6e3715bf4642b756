/*
 * Implements the C functions through which a program supplies camera pictures and receives
 * rendered ones. Sources, step mode, enrolled sessions and windows live in one Registry behind one
 * lock. A session copies its setting when it starts, so later changes reach it at its next start;
 * it then enrols itself, and stepping or error injection copies that list and calls the sessions
 * with the lock released. Each window handle leads to a render target that passes pictures to a
 * Y4M file, a callback or both. Functions that change settings or windows refuse calls made from
 * inside the program's callbacks.
 */
#include "platform/camera/virtual_camera_api.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/camera/camera_frame_source.h"
#include "platform/camera/camera_session.h"
#include "platform/camera/virtual_camera.h"
#include "platform/graphics/render_view.h"

namespace platform {
namespace camera {
namespace {

constexpr double kDefaultFps = 30.0;

// Set while this thread runs one of the program's callbacks: the setters
// would wait for that very callback (or step the camera that called it).
thread_local bool t_inCallback = false;

// The flag is per thread, so while one thread runs a callback another can still use the setters.
// The end clears the flag rather than restoring an earlier value, so scopes must not nest.
class CallbackScope {
 public:
  CallbackScope() { t_inCallback = true; }
  ~CallbackScope() { t_inCallback = false; }
};

// The view's address is the handle the program gets, so the view has to live as long as the handle
// is in use. The target is shared because a stream may hold it past the window's end.
struct Window {
  std::unique_ptr<graphics::RenderView> view;
  std::shared_ptr<VirtualRenderTarget> target;
};

// lock guards all the other members. Sessions are held weakly, so being enrolled keeps none alive,
// and step is one switch for every camera rather than part of a stored setting.
struct Registry {
  std::mutex lock;
  std::map<std::string, VirtualCameraSetting> settings;  // "" is every camera
  bool step = false;
  std::vector<std::weak_ptr<CameraCaptureSession>> running;
  std::map<const void*, Window> windows;
};

Registry& Settings() {
  static Registry* registry = new Registry;  // outlives every session's thread
  return *registry;
}

std::string CameraKey(const char* cameraId) { return cameraId == nullptr ? "" : cameraId; }

// Sides must be even because I420 halves both directions for its colour planes: 640 gives 320,
// while 641 is refused.
bool SideValid(int32_t side) {
  return side >= VCAMERA_MIN_SIDE && side <= VCAMERA_MAX_SIDE && (side & 1) == 0;
}

bool FpsValid(double fps) { return fps > 0.0 && fps <= VCAMERA_MAX_FPS; }

int32_t StoreSetting(const char* cameraId, VirtualCameraSetting setting) {
  Registry& registry = Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.settings[CameraKey(cameraId)] = std::move(setting);
  return VCAMERA_OK;
}

std::shared_ptr<VirtualRenderTarget> TargetOf(void* window) {
  Registry& registry = Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto found = registry.windows.find(window);
  return found == registry.windows.end() ? nullptr : found->second.target;
}

// Turns the weak list into strong references under the lock, so callers can use the sessions after
// it is released without one being destroyed in mid-call.
std::vector<std::shared_ptr<CameraCaptureSession>> RunningSessions() {
  std::vector<std::shared_ptr<CameraCaptureSession>> sessions;
  Registry& registry = Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (const auto& weak : registry.running) {
    std::shared_ptr<CameraCaptureSession> session = weak.lock();
    if (session != nullptr) sessions.push_back(session);
  }
  return sessions;
}

}  // namespace

bool VirtualCameraSettingFor(const std::string& cameraId, VirtualCameraSetting* out) {
  Registry& registry = Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto found = registry.settings.find(cameraId);
  // With settings for "" and "front", a session on "front" gets its own and one on "back" gets the
  // shared one.
  if (found == registry.settings.end()) found = registry.settings.find("");
  if (found == registry.settings.end()) return false;
  *out = found->second;
  out->step = registry.step;
  return true;
}

void VirtualCameraSessionStarted(const std::shared_ptr<CameraCaptureSession>& session) {
  Registry& registry = Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (auto it = registry.running.begin(); it != registry.running.end();) {
    it = it->expired() ? registry.running.erase(it) : it + 1;
  }
  registry.running.push_back(session);
}

void VirtualCameraSessionStopped(const CameraCaptureSession* session) {
  Registry& registry = Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (auto it = registry.running.begin(); it != registry.running.end();) {
    std::shared_ptr<CameraCaptureSession> held = it->lock();
    it = (held == nullptr || held.get() == session) ? registry.running.erase(it) : it + 1;
  }
}

int32_t VirtualCameraFill(VCAMERA_FILL_FUNC fill, void* user, const char* cameraId,
                          uint32_t frameIndex, int64_t captureUs, VCAMERA_I420* picture) {
  CallbackScope inside;
  return fill(user, cameraId, frameIndex, captureUs, picture);
}

VirtualRenderTarget::~VirtualRenderTarget() {
  std::lock_guard<std::mutex> hold(present_);
  CloseFileLocked();
}

void VirtualRenderTarget::SetCallback(VCAMERA_RENDER_FUNC render, void* user) {
  std::lock_guard<std::mutex> hold(present_);
  render_ = render;
  user_ = user;
}

// Only notes the path: the file is opened by the first picture, whose size its header needs.
// Clearing failed_ lets writing begin again after an error, and the counters run on across files.
void VirtualRenderTarget::SetY4m(const char* path, int32_t fps) {
  std::lock_guard<std::mutex> hold(present_);
  CloseFileLocked();
  path_ = path == nullptr ? "" : path;
  fps_ = fps;
  failed_ = false;
  width_ = 0;
  height_ = 0;
}

void VirtualRenderTarget::Close() {
  std::lock_guard<std::mutex> hold(present_);
  closed_ = true;
  render_ = nullptr;
  CloseFileLocked();
  path_.clear();
}

void VirtualRenderTarget::CloseFileLocked() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

// Needs present_ held and a path set. Each call adds one to either written_ or skipped_, so their
// sum is the number of pictures that came while a file was wanted.
void VirtualRenderTarget::WriteY4mLocked(const VCAMERA_I420& picture) {
  if (failed_) {
    ++skipped_;
    return;
  }
  if (file_ == nullptr) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr ||
        std::fprintf(file_, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", picture.iWidth,
                     picture.iHeight, fps_) < 0) {
      failed_ = true;
      ++skipped_;
      return;
    }
    width_ = picture.iWidth;
    height_ = picture.iHeight;
  }
  if (picture.iWidth != width_ || picture.iHeight != height_) {
    ++skipped_;  // a Y4M stream has one size
    return;
  }
  bool ok = std::fputs("FRAME\n", file_) >= 0;
  const int32_t chromaW = (width_ + 1) / 2;
  const int32_t chromaH = (height_ + 1) / 2;
  for (int32_t r = 0; ok && r < height_; ++r) {
    // Row by row, as the stride may be wider than the picture: at 640 wide with a stride of 704,
    // row 2 starts at byte 1408 and the 64 bytes of padding after it are left out.
    ok = std::fwrite(picture.pY + static_cast<size_t>(r) * picture.iStrideY, 1,
                     static_cast<size_t>(width_), file_) == static_cast<size_t>(width_);
  }
  const uint8_t* planes[2] = {picture.pU, picture.pV};
  const int32_t strides[2] = {picture.iStrideU, picture.iStrideV};
  for (int32_t p = 0; p < 2; ++p) {
    for (int32_t r = 0; ok && r < chromaH; ++r) {
      ok = std::fwrite(planes[p] + static_cast<size_t>(r) * strides[p], 1,
                       static_cast<size_t>(chromaW), file_) == static_cast<size_t>(chromaW);
    }
  }
  if (!ok) {
    // Part of a frame may already be in the file, and anything after it would be read out of
    // place, so writing stops until SetY4m starts a new file.
    failed_ = true;
    ++skipped_;
    return;
  }
  ++written_;
}

void VirtualRenderTarget::Present(uint32_t streamId, const VCAMERA_I420& picture,
                                  int64_t presentUs) {
  // Held through the file write and the callback, which is how SetCallback, SetY4m and Close wait
  // for a present under way. A setter called from the callback would wait on itself, hence the
  // scope below.
  std::lock_guard<std::mutex> hold(present_);
  if (closed_) return;
  ++presented_;
  if (!path_.empty()) WriteY4mLocked(picture);
  if (render_ != nullptr) {
    CallbackScope inside;
    render_(user_, window_, streamId, &picture, presentUs);
  }
}

std::shared_ptr<VirtualRenderTarget> VirtualRenderTargetFor(const void* window) {
  if (window == nullptr) return nullptr;
  Registry& registry = Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto found = registry.windows.find(window);
  return found == registry.windows.end() ? nullptr : found->second.target;
}

}  // namespace camera
}  // namespace platform

namespace pc = platform::camera;

extern "C" int32_t VCAMERA_SetSourceY4m(const char* cameraId, const char* path, double fps) {
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  // An fps of 0 asks for the file's own rate. The test is written as a negation so that NaN, which
  // fails both comparisons, is refused as well.
  if (path == nullptr || path[0] == '\0' || !(fps == 0.0 || pc::FpsValid(fps))) {
    return VCAMERA_ERR_ARGUMENT;
  }
  // Checked now, so a bad file is named here rather than by a camera that
  // never delivers.
  pc::CameraFrameSource probe;
  if (probe.OpenY4m(path, false) != pc::kCameraSourceOk) return VCAMERA_ERR_FILE;
  pc::VirtualCameraSetting setting;
  setting.y4m = true;
  setting.path = path;
  setting.width = probe.Width();
  setting.height = probe.Height();
  // With fps 0, a file at a valid 25 gives 25 and a file rate that FpsValid refuses gives 30; an
  // fps of 15 gives 15 whatever the file says.
  setting.fps = fps != 0.0 ? fps : (pc::FpsValid(probe.FileFps()) ? probe.FileFps() : pc::kDefaultFps);
  return pc::StoreSetting(cameraId, std::move(setting));
}

extern "C" int32_t VCAMERA_SetSourceCallback(const char* cameraId, VCAMERA_FILL_FUNC fill,
                                             void* user, int32_t width, int32_t height,
                                             double fps) {
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  if (fill == nullptr || !pc::SideValid(width) || !pc::SideValid(height) || !pc::FpsValid(fps)) {
    return VCAMERA_ERR_ARGUMENT;
  }
  pc::VirtualCameraSetting setting;
  setting.fill = fill;
  setting.user = user;
  setting.width = width;
  setting.height = height;
  setting.fps = fps;
  return pc::StoreSetting(cameraId, std::move(setting));
}

extern "C" int32_t VCAMERA_ClearSource(const char* cameraId) {
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  pc::Registry& registry = pc::Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  const std::string key = pc::CameraKey(cameraId);
  // No camera name clears every setting, those of single cameras included, not just the shared
  // one. Erasing an unknown name is no error, and running sessions keep the source they took.
  if (key.empty()) {
    registry.settings.clear();
  } else {
    registry.settings.erase(key);
  }
  return VCAMERA_OK;
}

extern "C" int32_t VCAMERA_SetStepMode(int32_t on) {
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  pc::Registry& registry = pc::Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  // Sessions read this when they start, so one already running in real time keeps its producer.
  registry.step = on != 0;
  return VCAMERA_OK;
}

extern "C" int32_t VCAMERA_StepFrames(int32_t count, int32_t* delivered) {
  if (delivered != nullptr) *delivered = 0;
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  if (count < 0) return VCAMERA_ERR_ARGUMENT;
  {
    pc::Registry& registry = pc::Settings();
    std::lock_guard<std::mutex> hold(registry.lock);
    if (!registry.step) return VCAMERA_ERR_STATE;
  }
  int32_t total = 0;
  // Session by session, with no registry lock held: a step waits for the
  // layer to take the frames, and the layer may start or stop a camera.
  for (const auto& session : pc::RunningSessions()) total += session->StepFrames(count);
  // The sum over sessions: two cameras stepped by 3 give up to 6, and with none enrolled the call
  // succeeds with 0.
  if (delivered != nullptr) *delivered = total;
  return VCAMERA_OK;
}

static_assert(VCAMERA_ERROR_DEVICE_WAS_DISCONNECTED == pc::kCameraErrorDeviceWasDisconnected,
              "the flat control names the platform's own code");

extern "C" int32_t VCAMERA_InjectRuntimeError(const char* cameraId, int32_t errorCode) {
  const std::string camera = pc::CameraKey(cameraId);
  int32_t failed = 0;
  for (const auto& session : pc::RunningSessions()) {
    // With no name given every enrolled session gets the error; otherwise a session counts only if
    // its present input matches, and VCAMERA_ERR_STATE means that none did.
    if (!camera.empty() && session->InputDevice() != camera) continue;
    session->InjectRuntimeError(errorCode);
    ++failed;
  }
  return failed > 0 ? VCAMERA_OK : VCAMERA_ERR_STATE;
}

extern "C" int32_t VCAMERA_GetRunningCameras(int32_t* count) {
  if (count == nullptr) return VCAMERA_ERR_ARGUMENT;
  *count = static_cast<int32_t>(pc::RunningSessions().size());
  return VCAMERA_OK;
}

extern "C" int32_t VCAMERA_CreateWindow(int32_t width, int32_t height, void** window) {
  if (window == nullptr) return VCAMERA_ERR_ARGUMENT;
  *window = nullptr;
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  if (width < 1 || height < 1 || width > VCAMERA_MAX_SIDE || height > VCAMERA_MAX_SIDE) {
    return VCAMERA_ERR_ARGUMENT;
  }
  pc::Window made;
  made.view.reset(new (std::nothrow) platform::graphics::RenderView(width, height));
  if (made.view == nullptr) return VCAMERA_ERR_MEMORY;
  void* handle = made.view.get();
  made.target.reset(new (std::nothrow) pc::VirtualRenderTarget(handle));
  if (made.target == nullptr) return VCAMERA_ERR_MEMORY;
  pc::Registry& registry = pc::Settings();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.windows[handle] = std::move(made);
  *window = handle;
  return VCAMERA_OK;
}

extern "C" int32_t VCAMERA_DestroyWindow(void* window) {
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  // Declared outside the block so that Close and the view's destruction happen with the registry
  // lock released. Close may wait for a present whose callback calls VCAMERA_GetRenderCounts, and
  // that needs the registry lock.
  pc::Window gone;
  {
    pc::Registry& registry = pc::Settings();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto found = registry.windows.find(window);
    if (found == registry.windows.end()) return VCAMERA_ERR_WINDOW;
    gone = std::move(found->second);
    registry.windows.erase(found);
  }
  // A stream still holding the target presents nothing from now on.
  gone.target->Close();
  return VCAMERA_OK;
}

extern "C" int32_t VCAMERA_SetRenderCallback(void* window, VCAMERA_RENDER_FUNC render,
                                             void* user) {
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  std::shared_ptr<pc::VirtualRenderTarget> target = pc::TargetOf(window);
  if (target == nullptr) return VCAMERA_ERR_WINDOW;
  target->SetCallback(render, user);
  return VCAMERA_OK;
}

extern "C" int32_t VCAMERA_SetRenderY4m(void* window, const char* path, int32_t fps) {
  if (pc::t_inCallback) return VCAMERA_ERR_STATE;
  std::shared_ptr<pc::VirtualRenderTarget> target = pc::TargetOf(window);
  if (target == nullptr) return VCAMERA_ERR_WINDOW;
  if (path != nullptr && (path[0] == '\0' || fps < 1 || fps > VCAMERA_MAX_FPS)) {
    return VCAMERA_ERR_ARGUMENT;
  }
  target->SetY4m(path, fps);
  return VCAMERA_OK;
}

extern "C" int32_t VCAMERA_GetRenderCounts(void* window, uint64_t* presented, uint64_t* written,
                                           uint64_t* skipped) {
  // Open to callbacks too, as it takes only the registry lock and reads atomics. The three are
  // read one by one, so they need not match while pictures are being presented.
  std::shared_ptr<pc::VirtualRenderTarget> target = pc::TargetOf(window);
  if (target == nullptr) return VCAMERA_ERR_WINDOW;
  if (presented != nullptr) *presented = target->presented();
  if (written != nullptr) *written = target->written();
  if (skipped != nullptr) *skipped = target->skipped();
  return VCAMERA_OK;
}
