// Stand-ins for what the screen render calls below it: a screen display
// that records what it was handed (copies of the shown images, the render
// sizes) and an engine render that records its calls and refuses the
// render modes a test names. Installed for the lifetime of the object;
// one of each at a time.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_RENDER_FAKES_H
#define DATACONF_SCREENSHARE_TESTING_SS_RENDER_FAKES_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "dataconf/screenshare/ss_render.h"

namespace ss_testing {

// The API table holds plain function pointers with no context argument, so the static functions
// find the object through Self(). A second object would take over that pointer, and destroying
// either one would clear it for both. lock_ guards images_, count_ and sizes_, which lets a test
// read them while another thread renders.
class RecordingDisplay {
 public:
  RecordingDisplay() {
    // The pointer is set before the table is installed, since every callback dereferences Self();
    // the destructor undoes the two in reverse order.
    Self() = this;
    SsSetScreenDisplayApi(&kApi);
  }
  ~RecordingDisplay() {
    SsSetScreenDisplayApi(nullptr);
    Self() = nullptr;
  }
  std::vector<std::vector<uint8_t>> Images() {
    std::lock_guard<std::mutex> hold(lock_);
    return images_;
  }
  // An empty vector means no image was kept, which is also the case when pictures came in while
  // keep_images was false; ImageCount tells the two apart.
  std::vector<uint8_t> LastImage() {
    std::lock_guard<std::mutex> hold(lock_);
    return images_.empty() ? std::vector<uint8_t>() : images_.back();
  }
  size_t ImageCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }
  std::vector<std::pair<int, int>> Sizes() {
    std::lock_guard<std::mutex> hold(lock_);
    return sizes_;
  }
  void* attached = nullptr;
  int detaches = 0;
  // Keep copies of the images (off for benchmarks of large pictures).
  bool keep_images = true;
  // What the display answers when asked how long until it takes a picture.
  std::atomic<int32_t> wait_ms{0};

 private:
  static RecordingDisplay*& Self() {
    static RecordingDisplay* self = nullptr;
    return self;
  }
  static void Attach(void* wnd) { Self()->attached = wnd; }
  static void Detach() { ++Self()->detaches; }
  static void Render(const void* data, int length) {
    RecordingDisplay* d = Self();
    std::lock_guard<std::mutex> hold(d->lock_);
    // Counted before the keep_images check: three renders with it off give ImageCount() 3 and an
    // empty Images().
    ++d->count_;
    if (d->keep_images) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      d->images_.emplace_back(bytes, bytes + length);
    }
  }
  static void Size(int w, int h) {
    RecordingDisplay* d = Self();
    std::lock_guard<std::mutex> hold(d->lock_);
    d->sizes_.emplace_back(w, h);
  }
  static int32_t Wait() { return Self()->wait_ms.load(); }
  static constexpr SsScreenDisplayApi kApi = {.attachWnd = Attach,
                                              .detachWnd = Detach,
                                              .renderScreenShare = Render,
                                              .handleRenderSizeChanged = Size,
                                              .renderWaitMs = Wait};
  std::mutex lock_;
  std::vector<std::vector<uint8_t>> images_;
  size_t count_ = 0;
  std::vector<std::pair<int, int>> sizes_;
};

class FakeEngineRender {
 public:
  FakeEngineRender() {
    Self() = this;
    SsSetRenderEngineApi(&kApi);
  }
  ~FakeEngineRender() {
    SsSetRenderEngineApi(nullptr);
    Self() = nullptr;
  }
  std::set<uint32_t> refused_modes;
  // Logs attempts, refused ones included, so a test can follow the order in which modes were
  // tried.
  std::vector<uint32_t> create_modes;
  std::vector<OXE_V_IMAGE_FRAME> displayed;
  struct Registration {
    uint64_t record;
    uint32_t msg;
    OXE_V_MSG_CALLBACK fn;
  };
  std::vector<Registration> registered;
  OXE_V_RENDER_PARAMS params = {};
  uint32_t region_x = 0, region_y = 0;
  float region_scale = 0.0f;
  int32_t starts = 0, deletes = 0, decoder_deletes = 0;

 private:
  static FakeEngineRender*& Self() {
    static FakeEngineRender* self = nullptr;
    return self;
  }
  static int32_t Create(OXE_V_HANDLE* out, void*, OXE_V_RENDER_MODE mode) {
    FakeEngineRender* f = Self();
    f->create_modes.push_back(static_cast<uint32_t>(mode));
    // A refused mode returns 1 and leaves *out untouched. Otherwise the handle is 0x5000 plus the
    // mode, so mode 2 gives 0x5002: a made-up value that tells modes apart and must not be
    // dereferenced.
    if (f->refused_modes.count(static_cast<uint32_t>(mode)) != 0) return 1;
    *out = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(0x5000 + mode));
    return 0;
  }
  // The comma expression bumps the counter, then returns 0 for success.
  static int32_t Delete(OXE_V_HANDLE) { return ++Self()->deletes, 0; }
  static int32_t AddStream(OXE_V_HANDLE, OXE_V_HANDLE) { return 0; }
  static int32_t RemoveStream(OXE_V_HANDLE) { return 0; }
  static int32_t Start(OXE_V_HANDLE) { return ++Self()->starts, 0; }
  static int32_t Stop(OXE_V_HANDLE) { return 0; }
  // One params block serves all handles: what was set through one comes back through any other,
  // and before the first set GetParams gives zeros or what the test stored there.
  static int32_t SetParams(OXE_V_HANDLE, OXE_V_RENDER_PARAMS* p) { return Self()->params = *p, 0; }
  static int32_t GetParams(OXE_V_HANDLE, OXE_V_RENDER_PARAMS* p) { return *p = Self()->params, 0; }
  // Keeps x and y and drops the last two arguments. region_scale is not derived from them:
  // GetRegion reports whatever the test put there, 0 by default.
  static int32_t SetRegion(OXE_V_HANDLE, uint32_t x, uint32_t y, uint32_t, uint32_t) {
    Self()->region_x = x;
    Self()->region_y = y;
    return 0;
  }
  static int32_t GetRegion(OXE_V_HANDLE, uint32_t* x, uint32_t* y, float* s) {
    *x = Self()->region_x;
    *y = Self()->region_y;
    *s = Self()->region_scale;
    return 0;
  }
  static int32_t Display(OXE_V_HANDLE, OXE_V_IMAGE_FRAME* image) { return Self()->displayed.push_back(*image), 0; }
  // Every decoder gets the same handle, 0x7000, so two of them cannot be told apart by it;
  // creations are not counted, deletions are.
  static int32_t DecoderCreate(OXE_V_HANDLE* out) {
    *out = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(0x7000));
    return 0;
  }
  static int32_t DecoderDelete(OXE_V_HANDLE) { return ++Self()->decoder_deletes, 0; }
  static int32_t SetMsg(uint64_t record, uint32_t msg, OXE_V_HANDLE, OXE_V_MSG_CALLBACK fn) {
    // Appended without looking for an earlier entry, so registering the same message twice leaves
    // two. Keeping fn with its record lets a test call it back in the engine's place.
    Self()->registered.push_back({record, msg, fn});
    return 0;
  }
  static constexpr SsRenderEngineApi kApi = {
      .Render_Create = Create,
      .Render_Delete = Delete,
      .Render_AddStream = AddStream,
      .Render_RemoveStream = RemoveStream,
      .Render_Start = Start,
      .Render_Stop = Stop,
      .Render_SetParams = SetParams,
      .Render_GetParams = GetParams,
      .Render_SetRegion = SetRegion,
      .Render_GetRegion = GetRegion,
      .Render_DisplayImage = Display,
      .Decoder_Create = DecoderCreate,
      .Decoder_Delete = DecoderDelete,
      .Engine_SetMsgCallback = SetMsg,
  };
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_RENDER_FAKES_H
