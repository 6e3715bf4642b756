/*
 * Ties each incoming stream, held in a map by id, to a drawing channel owned by the module's
 * single platform renderer. Frames do not pass through these methods: the caller delivers them to
 * the stream that AddIncomingRenderStream returns, and the stream hands them to its channel. The
 * module remembers each stream's region and running flag, the hooks and the notify targets, so
 * that ChangeWindow or a downgrade can rebuild the drawing side behind unchanged streams.
 * module_cs_ guards the map, the window and the platform renderer. Waits for callbacks in flight
 * are made after that lock is released, because such a callback may need it.
 */
#include "video_engine/video_render/video_render_impl.h"

#include <new>

#include "platform/camera/virtual_camera.h"

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_render/incoming_video_stream.h"
#include "video_engine/video_render/render_event_relay.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace oxe_engine {

// Creation has two stages because the constructor cannot report a failure: Init tells whether a
// platform renderer exists and could be set up. The caller gets null on any failure, and otherwise
// owns the module until it passes it to DestroyVideoRender.
VideoRender* CreateVideoRender(int32_t id, void* window, int32_t renderType, uint64_t streamId,
                               platform::os::Clock* clock) {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id,
             "CreateVideoRender( window: 0x%08llx), type:%d, streamId:%llu",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)), renderType,
             static_cast<unsigned long long>(streamId));
  ModuleVideoRenderImpl* module =
      new (std::nothrow) ModuleVideoRenderImpl(id, window, renderType, streamId, clock);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id, "CreateVideoRender( fullscreen: %d) failed!",
               0);
    return nullptr;
  }
  if (module->Init() != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id, "VideoRender init failed!");
    // The destructor copes with a failed Init: it tests the platform renderer for null before
    // calling it, and the stream map is still empty.
    delete module;
    return nullptr;
  }
  return module;
}

// Null is accepted, because delete ignores it and the trace does not read the module.
void DestroyVideoRender(VideoRender* module) {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, 65535, "DestroyVideoRender");
  delete module;
}

// A platform renderer that cannot be allocated is left null here and reported by Init. The stream
// id is just a starting value, which AddIncomingRenderStream overwrites; the clock is passed on to
// each stream made later.
ModuleVideoRenderImpl::ModuleVideoRenderImpl(int32_t id, void* window, int32_t renderType,
                                             uint64_t streamId, platform::os::Clock* clock)
    : id_(id),
      module_cs_(CriticalSectionWrapper::Create()),
      window_(window),
      render_type_(renderType),
      platform_renderer_(new (std::nothrow) VideoRenderIPhoneImpl(id, renderType, window, 0)),
      current_stream_id_(streamId),
      clock_(clock) {}

ModuleVideoRenderImpl::~ModuleVideoRenderImpl() {
  // First, no downgrade report reaches this module any more (one in flight
  // is waited for; it may take the module lock, which is free here).
  if (platform_renderer_ != nullptr) platform_renderer_->RegisterDowngradeNotifyTarget(nullptr);
  // The engine renderer removes its stream through this module, so it goes
  // while the map and the lock still exist.
  delete engine_renderer_;
  engine_renderer_ = nullptr;
  // Streams still in the map are freed before the platform renderer, since they point to channels
  // it owns.
  for (auto& entry : streams_) delete entry.second.stream;
  streams_.clear();
  delete platform_renderer_;
  platform_renderer_ = nullptr;
  delete module_cs_;
  window_ = nullptr;
}

// Takes no lock, because CreateVideoRender runs it before anyone else has the module. The
// downgrade target is set only after the renderer has initialised, so a module about to be deleted
// is not registered by this method.
int32_t ModuleVideoRenderImpl::Init() {
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "_ptrRenderer is null!");
    return kRenderError;
  }
  if (platform_renderer_->Init() == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "_ptrRenderer init failed!");
    return kRenderError;
  }
  platform_renderer_->RegisterDowngradeNotifyTarget(this);
  return kRenderOk;
}

// Gives a replacement renderer the targets the application registered earlier. Without this, those
// registrations would end with the renderer being replaced. The caller holds module_cs_.
void ModuleVideoRenderImpl::WireRendererLocked(VideoRenderIPhoneImpl* renderer) {
  renderer->RegisterRenderLost(render_lost_);
  renderer->RegisterRenderFailNotify(fail_notify_);
  renderer->RegisterDowngradeNotifyTarget(this);
}

// Both hooks travel in one call, so changing one repeats the current value of the other. It runs
// for a new stream and again for the existing streams when either hook changes.
void ModuleVideoRenderImpl::ApplyOutputHooksLocked(IncomingVideoStream* stream) {
  stream->SetOutputHooks(render_hook_, out_pre_record_);
}

// The caller must hold module_cs_ for as long as it uses the result, since
// DeleteIncomingRenderStream may free the stream once the lock is released.
IncomingVideoStream* ModuleVideoRenderImpl::FindLocked(uint32_t streamId) {
  auto found = streams_.find(streamId);
  return found == streams_.end() ? nullptr : found->second.stream;
}

void* ModuleVideoRenderImpl::GetWindow() {
  CriticalSectionScoped hold(module_cs_);
  return window_;
}

// Builds and initialises the new renderer before touching the old one. If either step fails, the
// result is -1 and the streams go on with the old renderer and window. On success the old renderer
// is carried out of the locked block and deleted there.
int32_t ModuleVideoRenderImpl::ChangeWindow(void* window) {
  VideoRenderIPhoneImpl* previous = nullptr;
  {
    CriticalSectionScoped hold(module_cs_);
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
    VideoRenderIPhoneImpl* next =
        new (std::nothrow) VideoRenderIPhoneImpl(id_, render_type_, window, 0);
    if (next == nullptr || next->Init() != 0) {
      delete next;
      return kRenderError;
    }
    next->ChangeWindow(window);
    // Wired before the streams get their channels, so that a loss or failure met while they move
    // over already has its targets.
    WireRendererLocked(next);
    previous = SwitchRendererLocked(next, window);
  }
  // Without the module lock: the old renderer waits for a report in flight
  // through it, which may be waiting for the module lock.
  delete previous;
  return kRenderOk;
}

// Moves the streams to the next renderer and returns the previous one, which the caller must
// delete after releasing module_cs_. A stream whose channel cannot be made is left with a null
// channel and stays in the map, and the move continues with the rest.
VideoRenderIPhoneImpl* ModuleVideoRenderImpl::SwitchRendererLocked(VideoRenderIPhoneImpl* next,
                                                                   void* window) {
  // Every stream draws through the new renderer before the old one (and
  // the channels it owns) goes.
  for (auto& entry : streams_) {
    // The region saved when the stream was added places the new channel. A stream added with 0, 0,
    // 0.5, 1 takes the left half of the new view as it did of the old.
    const float* r = entry.second.region;
    VideoRenderCallback* channel =
        next->AddIncomingRenderStream(entry.first, 0.0f, r[0], r[1], r[2], r[3]);
    entry.second.stream->SetRenderCallback(channel);
    // The tap belongs to the window, so it is looked up again. The parameter is used because
    // window_ still holds the old window until the end of this method.
    entry.second.stream->SetPresentTap(platform::camera::VirtualRenderTargetFor(window));
    if (channel == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Can't create incoming stream in renderer");
    }
  }
  // The renderer is shared, so one start serves all its streams. With stream 1 stopped and stream
  // 2 running, the flag becomes true at the second entry and the renderer is started once; with
  // none running it is left unstarted.
  bool anyRunning = false;
  for (auto& entry : streams_) anyRunning = anyRunning || entry.second.running;
  if (anyRunning) next->StartRender();
  VideoRenderIPhoneImpl* previous = platform_renderer_;
  platform_renderer_ = next;
  window_ = window;
  return previous;
}

// Returns the stream itself, not its channel, which is what lets a channel be replaced later
// without the caller noticing. The module keeps ownership: the pointer is good until
// DeleteIncomingRenderStream or the end of the module. An id already in use gives null and leaves
// the existing stream as it was.
VideoRenderCallback* ModuleVideoRenderImpl::AddIncomingRenderStream(uint32_t streamId,
                                                                    uint32_t zOrder, float left,
                                                                    float top, float right,
                                                                    float bottom) {
  CriticalSectionScoped hold(module_cs_);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "stream: %u", streamId);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "%s No renderer", "Dfx_1_Bs_Rnd ");
    return nullptr;
  }
  if (streams_.count(streamId) != 0) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "%s stream already exists", "Dfx_1_Bs_Rnd ");
    return nullptr;
  }
  IncomingVideoStream* stream = new (std::nothrow) IncomingVideoStream(id_, streamId, 0, clock_);
  if (stream == nullptr) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, " %s Can't create incoming stream",
               "Dfx_1_Bs_Rnd ");
    return nullptr;
  }
  // The channel is made before the stream enters the map, so a failure here needs no more than
  // deleting the stream.
  VideoRenderCallback* channel = platform_renderer_->AddIncomingRenderStream(
      streamId, static_cast<float>(zOrder), left, top, right, bottom);
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Can't create incoming stream in renderer");
    delete stream;
    return nullptr;
  }
  stream->SetRenderCallback(channel);
  stream->SetPresentTap(platform::camera::VirtualRenderTargetFor(window_));
  ApplyOutputHooksLocked(stream);
  // The region is stored because the channel that receives it now may be replaced:
  // SwitchRendererLocked and NotifyRenderDowngradeMessage both read it back to place the new
  // channel.
  StreamEntry entry;
  entry.stream = stream;
  entry.region[0] = left;
  entry.region[1] = top;
  entry.region[2] = right;
  entry.region[3] = bottom;
  streams_[streamId] = entry;
  // The stream added last is the one a downgrade message rebuilds. After adding 5 and then 9,
  // NotifyRenderDowngradeMessage looks up 9.
  current_stream_id_ = streamId;
  return stream;
}

int32_t ModuleVideoRenderImpl::DeleteIncomingRenderStream(uint32_t streamId) {
  // A delivery in flight in the stream (its hooks and size report call the
  // application, which may call the render functions) ends before the
  // stream goes: the wait is made once the module lock is released, or by
  // the caller's scope, and the stream is freed after it.
  DeferredGateWaits waits;
  // Declared after waits on purpose of order: locals are destroyed in reverse, so this lock is
  // released before the destructor of waits runs. Swapping the two lines would put that destructor
  // under the module lock.
  CriticalSectionScoped hold(module_cs_);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "stream: %u", streamId);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "No renderer");
    return kRenderError;
  }
  auto found = streams_.find(streamId);
  if (found == streams_.end()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "stream doesn't exist");
    return kRenderError;
  }
  IncomingVideoStream* stream = found->second.stream;
  // The stream lets go of its channel before the renderer deletes it, so that no later delivery
  // draws through a freed channel.
  stream->SetRenderCallback(nullptr);
  platform_renderer_->DeleteIncomingRenderStream(streamId);
  // Erasing ends the use of the iterator but not of the stream, whose pointer was copied above.
  // From here other methods no longer find the id, while a delivery already running may still be
  // inside the stream.
  streams_.erase(found);
  stream->WaitForDeliveriesOrDefer();
  DeferredGateWaits::DeleteAfterWaits(stream);
  return kRenderOk;
}

// Needs just the stream, so it does not test for a platform renderer. The stream's own result is
// returned unchanged.
int32_t ModuleVideoRenderImpl::AddExternalRenderCallback(uint32_t streamId,
                                                         VideoRenderCallback* callback) {
  CriticalSectionScoped hold(module_cs_);
  IncomingVideoStream* stream = FindLocked(streamId);
  if (stream == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "could not get stream");
    return kRenderError;
  }
  return stream->SetExternalCallback(callback);
}

// An unknown stream also gives 0. A caller that must tell it from a stream without frames can ask
// HasIncomingRenderStream.
uint32_t ModuleVideoRenderImpl::GetIncomingFrameRate(uint32_t streamId) {
  CriticalSectionScoped hold(module_cs_);
  IncomingVideoStream* stream = FindLocked(streamId);
  return stream == nullptr ? 0 : stream->GetIncomingFrameRate();
}

uint32_t ModuleVideoRenderImpl::GetIncomingRenderTime(uint32_t streamId) {
  CriticalSectionScoped hold(module_cs_);
  IncomingVideoStream* stream = FindLocked(streamId);
  return stream == nullptr ? 0 : stream->GetIncomingRenderTime();
}

// Counts the streams in the map, whether or not they are running.
uint32_t ModuleVideoRenderImpl::GetNumIncomingRenderStreams() {
  CriticalSectionScoped hold(module_cs_);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  return static_cast<uint32_t>(streams_.size());
}

// The answer holds for the moment of the call; another thread may add or delete the stream as soon
// as the lock is released.
bool ModuleVideoRenderImpl::HasIncomingRenderStream(uint32_t streamId) {
  CriticalSectionScoped hold(module_cs_);
  return streams_.count(streamId) != 0;
}

// The stream operations below share one shape: no platform renderer gives
// -1, an unknown stream gives `missing`.
#define RENDER_MODULE_STREAM_OP(missing, name, call)                      \
  CriticalSectionScoped hold(module_cs_);                                 \
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", name);              \
  if (platform_renderer_ == nullptr) {                                    \
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "No renderer");        \
    return kRenderError;                                                  \
  }                                                                       \
  IncomingVideoStream* stream = FindLocked(streamId);                     \
  if (stream == nullptr) {                                                \
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "stream doesn't exist"); \
    return (missing);                                                     \
  }                                                                       \
  return stream->call

// An unknown stream gives 0 and leaves frame as it was, so 0 alone does not prove that a picture
// was written.
int32_t ModuleVideoRenderImpl::GetLastRenderedFrame(uint32_t streamId, VideoFrame& frame) {
  // The macro supplies the whole body, including the return. It relies on a parameter named
  // streamId, and its lock lasts until the stream's call has returned.
  RENDER_MODULE_STREAM_OP(kRenderOk, "GetLastRenderedFrame", GetLastRenderedFrame(frame));
}

// Unlike GetLastRenderedFrame, this gives -1 for an unknown stream, so the caller learns that the
// picture was not taken.
int32_t ModuleVideoRenderImpl::SetStartImage(uint32_t streamId, const VideoFrame& frame) {
  RENDER_MODULE_STREAM_OP(kRenderError, "SetStartImage", SetStreamStartImage(frame));
}

int32_t ModuleVideoRenderImpl::SetTimeoutImage(uint32_t streamId, const VideoFrame& frame,
                                               uint32_t timeoutMs) {
  RENDER_MODULE_STREAM_OP(kRenderError, "SetTimeoutImage", SetTimeoutImage(frame, timeoutMs));
}

// From here through SetDevOrientation an unknown stream counts as success, so a setting that
// arrives after the stream was deleted is ignored without an error. A missing platform renderer
// still gives -1.
int32_t ModuleVideoRenderImpl::MirrorRenderStream(uint32_t streamId, int32_t mode,
                                                  int32_t mirrorX, int32_t mirrorY) {
  RENDER_MODULE_STREAM_OP(kRenderOk, "MirrorRenderStream",
                          MirrorRenderStream(mode, mirrorX, mirrorY));
}

int32_t ModuleVideoRenderImpl::GetRenderData(uint32_t streamId) {
  RENDER_MODULE_STREAM_OP(kRenderOk, "", GetRenderData());
}

int32_t ModuleVideoRenderImpl::SetRotation(uint32_t streamId, int32_t degrees) {
  RENDER_MODULE_STREAM_OP(kRenderOk, "", SetStreamRotation(degrees));
}

// With an unknown stream the result is 0 and timeStamp is not written, so the caller should set
// its variable beforehand.
int32_t ModuleVideoRenderImpl::GetCurFrameTS(uint32_t streamId, uint32_t* timeStamp) {
  RENDER_MODULE_STREAM_OP(kRenderOk, "GetCurFrameTS", GetCurFrameTS(timeStamp));
}

// The mode goes straight to the stream and is not saved here, in contrast to the region, which the
// module replays itself when it makes a new channel.
int32_t ModuleVideoRenderImpl::SetDisplayMode(uint32_t streamId, int32_t mode,
                                              int32_t parameter) {
  RENDER_MODULE_STREAM_OP(kRenderOk, "", SetDisplayMode(mode, parameter));
}

int32_t ModuleVideoRenderImpl::SetKeepLastFrame(uint32_t streamId, int32_t flag) {
  RENDER_MODULE_STREAM_OP(kRenderOk, "", SetKeepLastFrame(flag));
}

int32_t ModuleVideoRenderImpl::SetDevOrientation(uint32_t streamId, int32_t orientation) {
  RENDER_MODULE_STREAM_OP(kRenderOk, "", SetDevOrientation(orientation));
}

// The id serves twice: to find the stream, and as a value handed to it with the callback. An
// unknown stream gives -1, which tells the caller that nothing was registered.
int32_t ModuleVideoRenderImpl::RegisterRenderRdrCB(uint32_t streamId,
                                                   RenderRdrInfoCallback* callback) {
  RENDER_MODULE_STREAM_OP(kRenderError, "streamId", RegisterRenderRdrInfo(streamId, callback));
}

// Gives -1 once the stream has been deleted, so deregistering after DeleteIncomingRenderStream
// reports an error.
int32_t ModuleVideoRenderImpl::DeRegisterRenderRdrCB(uint32_t streamId) {
  RENDER_MODULE_STREAM_OP(kRenderError, "const OXE_UINT32 streamId, ", DeRegisterRenderRdrInfo());
}

// The pointer is handed on without being read, null included. As the module lock is held
// throughout, other calls that need it wait until the stream has dealt with the picture.
int32_t ModuleVideoRenderImpl::DisplayImage(uint32_t streamId, const RenderImage* image) {
  RENDER_MODULE_STREAM_OP(kRenderError, "", DisplayStreamImage(image));
}

int32_t ModuleVideoRenderImpl::DisplayImage(uint32_t streamId, const uint8_t* data,
                                            uint32_t width, uint32_t height) {
  RENDER_MODULE_STREAM_OP(kRenderError, "", DisplayStreamImage(data, width, height));
}

int32_t ModuleVideoRenderImpl::DisplayYuvImage(uint32_t streamId, const RenderImage* image) {
  RENDER_MODULE_STREAM_OP(kRenderError, "", DisplayStreamYuvImage(image));
}

int32_t ModuleVideoRenderImpl::DisplayYuvImage(uint32_t streamId, const uint8_t* data,
                                               uint32_t width, uint32_t height) {
  RENDER_MODULE_STREAM_OP(kRenderError, "", DisplayStreamYuvImage(data, width, height));
}

#undef RENDER_MODULE_STREAM_OP

// Starts the stream first and the shared platform renderer second. The stream must have been added
// before; an unknown id gives -1 and starts nothing.
int32_t ModuleVideoRenderImpl::StartRender(uint32_t streamId) {
  CriticalSectionScoped hold(module_cs_);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "(%u)", streamId);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "%s _ptrRenderer == NULL", "");
    return kRenderError;
  }
  auto found = streams_.find(streamId);
  if (found == streams_.end()) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "%s Could find render stream %d", "",
               static_cast<int>(streamId));
    return kRenderError;
  }
  // A window's target may have been chosen after the stream was added.
  found->second.stream->SetPresentTap(platform::camera::VirtualRenderTargetFor(window_));
  if (found->second.stream->Start() == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, " %s Could not start stream %d", "",
               static_cast<int>(streamId));
    return kRenderError;
  }
  // Set before the renderer is started, so it stays true if that start fails. A later ChangeWindow
  // then still counts this stream as running and starts the new renderer.
  found->second.running = true;
  // Called at each stream's start although the renderer is shared, so it may already be running
  // for another stream.
  if (platform_renderer_->StartRender() == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id_, "%s Could not start renderer", "");
    return kRenderError;
  }
  return kRenderOk;
}

// Keeps the stream, its channel and its region in place, so StartRender can resume it with the
// same id. If the stream itself fails to stop, the method ends early and the running flag stays
// true.
int32_t ModuleVideoRenderImpl::StopRender(uint32_t streamId) {
  CriticalSectionScoped hold(module_cs_);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "(%u)", streamId);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "%s (%d): No renderer", "",
               static_cast<int>(streamId));
    return kRenderError;
  }
  auto found = streams_.find(streamId);
  if (found == streams_.end()) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "%s Could find render stream %d", "",
               static_cast<int>(streamId));
    return kRenderError;
  }
  if (found->second.stream->Stop() == -1) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "%s Could not Stop stream %d", "",
               static_cast<int>(streamId));
    return kRenderError;
  }
  // Cleared so that a window change or a downgrade does not start the renderer on behalf of this
  // stream.
  found->second.running = false;
  if (platform_renderer_->StopRender() == -1) {
    OXEV_TRACE(kTraceTypeError, kTraceKeyError, id_, "%s Could not stop renderer, StreamId: 0x%x",
               "", streamId);
    return kRenderError;
  }
  return kRenderOk;
}

// Returns 0 whatever the streams do, and also when there are none.
int32_t ModuleVideoRenderImpl::ResetRender() {
  CriticalSectionScoped hold(module_cs_);
  for (auto& entry : streams_) entry.second.stream->ResetRender();
  return kRenderOk;
}

// Hands ownership to the module: the destructor deletes this object before the streams, because it
// removes its own stream through the module.
void ModuleVideoRenderImpl::SetVieRenderer(ViERenderer* renderer) { engine_renderer_ = renderer; }

// The module still owns the returned object, so the caller must not delete it.
ViERenderer* ModuleVideoRenderImpl::GetVieRenderer() { return engine_renderer_; }

// The flag applies to the whole platform renderer, which is why the first argument plays no part.
int32_t ModuleVideoRenderImpl::SetNeedRemainFrame(uint32_t ignored, int32_t flag) {
  (void)ignored;
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, " No renderer");
    return kRenderError;
  }
  return platform_renderer_->SetNeedRemainFrame(flag);
}

// Gives -1 whatever state the module is in, so callers on this platform have to expect the
// failure.
int32_t ModuleVideoRenderImpl::SetRenderScaleRate() {
  OXEV_TRACE(kTraceTypeModule, kTraceError, 65535,
             "not Android platform, could not call this function");
  return kRenderError;
}

// There is no result to show an unknown stream; stats then keeps what the caller put in. A freshly
// declared RenderStatistics holds zeros, apart from autoDisplayState, which starts at 4.
void ModuleVideoRenderImpl::GetRenderChrStatics(uint32_t streamId, RenderStatistics* stats) {
  CriticalSectionScoped hold(module_cs_);
  IncomingVideoStream* stream = FindLocked(streamId);
  if (stream != nullptr) stream->GetStatistics(stats);
}

bool ModuleVideoRenderImpl::IsStreamBusy(uint32_t streamId) {
  // Deliveries hold only the stream's lock, never the module lock, so the
  // poll does not wait for the delivery it asks about.
  CriticalSectionScoped hold(module_cs_);
  auto found = streams_.find(streamId);
  // An unknown id reads as not busy, so a loop that polls this ends once the stream has been
  // deleted. The test against end() must come first, since the entry is read after it.
  return found != streams_.end() && found->second.stream->IsBusy();
}

// The stream stays in the map with its channel; just its intake is told to stop. A caller can then
// poll IsStreamBusy to see a running delivery end. An unknown id is ignored.
void ModuleVideoRenderImpl::StopStreamTakingFrames(uint32_t streamId) {
  CriticalSectionScoped hold(module_cs_);
  IncomingVideoStream* stream = FindLocked(streamId);
  if (stream != nullptr) stream->StopTakingFrames();
}

// Rebuilds the drawing side of the stream added last, then tells the application. The first part
// runs under the module lock: detach the stream, let the renderer change its way of drawing, make
// a new channel and attach it. Each early return leaves before the notify is reached, so the
// application hears of a downgrade only when the stream has a channel again.
void ModuleVideoRenderImpl::NotifyRenderDowngradeMessage(int32_t message) {
  // Marked before the notify is read: its removal waits for this call.
  CallGate::Call call(downgrade_calls_);
  RenderDowngradeNotify* notify = nullptr;
  {
    CriticalSectionScoped hold(module_cs_);
    // The constructor takes a 64-bit id, while streams are looked up by 32 bits. The cast keeps
    // the low half, so 0x100000005 would look up stream 5.
    const uint32_t current = static_cast<uint32_t>(current_stream_id_);
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "recv Render downgrade message, stream: %u",
               current);
    if (platform_renderer_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "No renderer");
      return;
    }
    // Either condition is enough to go on. A module made with type 13 passes at once; one made
    // with 61447 passes if MayDrawOnGpu() is true and stops here if it is false. The trace text is
    // narrower than this test.
    if (render_type_ != kRenderTypeDirect3D11 && !platform_renderer_->MayDrawOnGpu()) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "only deal D3D11 error");
      return;
    }
    auto found = streams_.find(current);
    if (found == streams_.end()) {
      OXEV_TRACE(kTraceTypeError, kTraceError, id_, "rendermap for stream %u not exists", current);
      return;
    }
    IncomingVideoStream* stream = found->second.stream;
    if (stream == nullptr) {
      OXEV_TRACE(kTraceTypeError, kTraceError, id_, "ptrIncomingStream not exists");
      return;
    }
    // Detached before the renderer changes, so that frames arriving on other threads do not reach
    // the channel being replaced. On the failure paths below the stream stays detached.
    stream->SetRenderCallback(nullptr);
    if (platform_renderer_->UpdateRenderForDowngradeNotify() != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "UpdateRenderForDowngradeNotify failed");
      // The renderer could not change over, so the channel is removed as well. The stream remains
      // in the map, still able to be found and deleted, but with no channel to draw through.
      platform_renderer_->DeleteIncomingRenderStream(current);
      return;
    }
    // Adding the stream again replaces its failed channel (after the new
    // one is made), or leaves it without one when none can be made.
    // The rebuilt channel keeps the stream's place in the view (an empty
    // region would draw nothing) and runs when the stream runs.
    const float* r = found->second.region;
    VideoRenderCallback* channel =
        platform_renderer_->AddIncomingRenderStream(current, 0.0f, r[0], r[1], r[2], r[3]);
    if (channel == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Can't create incoming stream in renderer");
      return;
    }
    stream->SetRenderCallback(channel);
    if (found->second.running) platform_renderer_->StartRender();
    notify = downgrade_notify_;
    if (notify != nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "Notify SDK render downgrade message");
    }
  }
  // With no module lock held: the application may call the render
  // functions from its notification.
  if (notify != nullptr) notify->RenderDowngrade(message);
}

// The mode value is not passed on, as the platform renderer's call takes no argument. A result
// other than -1 from that call is turned into 0.
int32_t ModuleVideoRenderImpl::SetRenderMode(int32_t mode) {
  (void)mode;
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr || platform_renderer_->SetRenderMode() == kRenderError) {
    return kRenderError;
  }
  return kRenderOk;
}

// Here -1 also stands for a missing platform renderer.
int32_t ModuleVideoRenderImpl::GetRenderMode() {
  CriticalSectionScoped hold(module_cs_);
  return platform_renderer_ == nullptr ? kRenderError : platform_renderer_->GetRenderMode();
}

// Changes nothing: the result just tells whether a platform renderer exists.
int32_t ModuleVideoRenderImpl::SetRenderSurface() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "SetRenderSurface...");
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "_ptrRenderer is NULL");
    return kRenderError;
  }
  return kRenderOk;
}

// The three values are traced and not used further. As with SetRenderSurface, 0 means no more than
// that a platform renderer exists.
int32_t ModuleVideoRenderImpl::SetRenderOrvaleSuperResolution(int32_t on, float first,
                                                              float second) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "SetRenderOrvaleSuperResolution... %d %f %f", on,
             static_cast<double>(first), static_cast<double>(second));
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "_ptrRenderer is NULL");
    return kRenderError;
  }
  return kRenderOk;
}

// Asks the platform renderer, whereas GetIncomingFrameRate asks the stream. Without a renderer it
// gives 0, not the usual -1.
int32_t ModuleVideoRenderImpl::RenderFrameRate(uint32_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "streamId: %u", streamId);
  CriticalSectionScoped hold(module_cs_);
  return platform_renderer_ == nullptr ? 0 : platform_renderer_->RenderFrameRate(streamId);
}

// Stores the callback twice: in the relay, where the present renderer's reports look for it, and
// in render_lost_, from which ChangeWindow passes it to the next renderer. The wait at the end
// lets a report that already picked up the previous callback finish, and it comes after the locked
// block because that report may need the lock.
int32_t ModuleVideoRenderImpl::RegisterRenderLost(RenderLost* callback) {
  std::shared_ptr<RenderEventRelay> relay;
  {
    CriticalSectionScoped hold(module_cs_);
    if (platform_renderer_ == nullptr) return kRenderError;
    render_lost_ = callback;
    relay = platform_renderer_->Relay();
    if (relay != nullptr) relay->StoreRenderLost(callback);
  }
  WaitForReportsInFlight(relay);
  return kRenderOk;
}

// Registering null clears both copies and brings the same wait with it.
int32_t ModuleVideoRenderImpl::DeregisterRenderLost() { return RegisterRenderLost(nullptr); }

// Existing streams get the hook here, and later ones receive it in AddIncomingRenderStream, so the
// order of adding streams and registering does not matter.
int32_t ModuleVideoRenderImpl::RegisterRenderHook(DataHook* hook, int32_t value) {
  (void)value;
  OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "RegisterRenderHook");
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr) return kRenderError;
  render_hook_ = hook;
  for (auto& entry : streams_) ApplyOutputHooksLocked(entry.second.stream);
  return platform_renderer_->RegisterRenderHook();
}

// The streams receive a null hook together with the current out_pre_record_, so a recorder set
// earlier stays in place.
int32_t ModuleVideoRenderImpl::DeregisterRenderHook() {
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr) return kRenderError;
  render_hook_ = nullptr;
  for (auto& entry : streams_) ApplyOutputHooksLocked(entry.second.stream);
  return platform_renderer_->DeregisterRenderHook();
}

// The render hook is sent again unchanged along with the recorder. Passing null replaces the
// stored recorder with none, for present and later streams alike.
int32_t ModuleVideoRenderImpl::SetRenderOutPreRecord(DataHook* recorder) {
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, " No renderer");
    return kRenderError;
  }
  out_pre_record_ = recorder;
  for (auto& entry : streams_) ApplyOutputHooksLocked(entry.second.stream);
  return platform_renderer_->SetRenderOutPreRecord();
}

int32_t ModuleVideoRenderImpl::SetIsDataChannel(int32_t flag) {
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, " No renderer");
    return kRenderError;
  }
  return platform_renderer_->SetIsDataChannel(flag);
}

// Accepts any flag and reports success even without a platform renderer, unlike SetIsDataChannel.
int32_t ModuleVideoRenderImpl::SetIsPictureStream(int32_t flag) {
  (void)flag;
  return kRenderOk;
}

// The region and layer forwards take the module lock too: a window change
// may replace the platform renderer meanwhile.
int32_t ModuleVideoRenderImpl::SetRegion(const RenderRegion& region) {
  CriticalSectionScoped hold(module_cs_);
  return platform_renderer_ == nullptr ? kRenderError : platform_renderer_->SetRegion(region);
}

int32_t ModuleVideoRenderImpl::SetRegionV2(uint32_t x, uint32_t y, float scale) {
  CriticalSectionScoped hold(module_cs_);
  return platform_renderer_ == nullptr ? kRenderError
                                       : platform_renderer_->SetRegionV2(x, y, scale);
}

// Without a platform renderer the three outputs are left unwritten, so check the result before
// reading them.
int32_t ModuleVideoRenderImpl::GetRegion(uint32_t* x, uint32_t* y, float* scale) {
  CriticalSectionScoped hold(module_cs_);
  return platform_renderer_ == nullptr ? kRenderError : platform_renderer_->GetRegion(x, y, scale);
}

int32_t ModuleVideoRenderImpl::SetLayer(int32_t layer) {
  CriticalSectionScoped hold(module_cs_);
  return platform_renderer_ == nullptr ? kRenderError : platform_renderer_->SetLayer(layer);
}

// Works as RegisterRenderLost does: one copy for the relay in use, one for a renderer made by a
// later window change, then the wait outside the lock. A null notify removes the target.
int32_t ModuleVideoRenderImpl::RegisterRenderFailNotify(RenderFailNotify* notify) {
  std::shared_ptr<RenderEventRelay> relay;
  {
    CriticalSectionScoped hold(module_cs_);
    if (platform_renderer_ == nullptr) return kRenderError;
    fail_notify_ = notify;
    relay = platform_renderer_->Relay();
    if (relay != nullptr) relay->StoreFailNotify(notify);
  }
  WaitForReportsInFlight(relay);
  return kRenderOk;
}

int32_t ModuleVideoRenderImpl::DeRegisterRenderFailNotify() {
  return RegisterRenderFailNotify(nullptr);
}

void ModuleVideoRenderImpl::WaitForReportsInFlight(const std::shared_ptr<RenderEventRelay>& relay) {
  // With the module lock released: a report in flight may be taking it (a
  // downgrade rebuilds the stream under it; the application's notification
  // may call the render functions). The relay stays while it is held here,
  // even if a window change replaced the renderer meanwhile. The render
  // manager and the flat interface call in here under locks of their own
  // (the list lock, the render lock) that such a report may take too: inside
  // their scope the wait is made once those are released.
  if (relay != nullptr) relay->WaitForCallsElsewhereOrDefer();
}

// Needs neither the relay nor a platform renderer, because the module itself receives the
// renderer's downgrade report and passes it on. For the same reason it waits on the module's own
// call gate.
int32_t ModuleVideoRenderImpl::RegisterRenderDowngradeNotify(RenderDowngradeNotify* notify) {
  {
    CriticalSectionScoped hold(module_cs_);
    downgrade_notify_ = notify;
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "Register render downgrade notify success");
  }
  // NotifyRenderDowngradeMessage enters this gate first and takes module_cs_ second. Waiting here
  // with the lock still held could block both threads: this one on the gate, the other on the
  // lock.
  downgrade_calls_.WaitForCallsElsewhereOrDefer();
  return kRenderOk;
}

int32_t ModuleVideoRenderImpl::DeRegisterRenderDowngradeNotify() {
  {
    CriticalSectionScoped hold(module_cs_);
    downgrade_notify_ = nullptr;
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "DeRegister render downgrade notify");
  }
  // Once the pointer is cleared, a new downgrade message finds null. The wait covers a message
  // that had copied the old pointer before that.
  downgrade_calls_.WaitForCallsElsewhereOrDefer();
  return kRenderOk;
}

// The lock is gone when the caller gets the pointer, so the test itself must make sure the stream
// is not deleted while it is in use.
IncomingVideoStream* ModuleVideoRenderImpl::StreamForTesting(uint32_t streamId) {
  CriticalSectionScoped hold(module_cs_);
  return FindLocked(streamId);
}

int32_t ModuleVideoRenderImpl::RegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) {
  (void)callback;
  CriticalSectionScoped hold(module_cs_);
  return platform_renderer_ == nullptr ? kRenderError : kRenderOk;
}

int32_t ModuleVideoRenderImpl::DeRegisterSurfaceSettingCallBack(
    SurfaceSettingCallBack* callback) {
  // Forwarding to the register call is enough, because that call stores nothing that would have to
  // be cleared.
  return RegisterSurfaceSettingCallBack(callback);
}

// Has no effect on the renderer or the streams; a missing platform renderer is traced, and the
// caller gets no result.
void ModuleVideoRenderImpl::SetWindowResolution() {
  CriticalSectionScoped hold(module_cs_);
  if (platform_renderer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "No renderer");
  }
}

}  // namespace oxe_engine
