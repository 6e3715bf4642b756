/*
 * Carries the pictures of one video stream to a render channel or an external callback, and
 * mirrors, turns and measures them on the way. The Render functions mark the call gate, work under
 * the stream lock, and call size listeners, hooks and the present target after leaving it.
 * RenderFrame may swap its frame with a scratch frame and finally with the last frame, while
 * pixel-buffer and texture frames reach the channel without pixel work here. Where the stream lock
 * nests with the thread, buffer or size lock, it is taken first. GetFrame is a separate path that
 * pulls from a queue.
 */
#include "video_engine/video_render/incoming_video_stream.h"

#include "platform/os/step_clock.h"

#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/frame_errors.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {
constexpr uint8_t kIvsPullBusy = 2;
constexpr uint8_t kIvsPullRefused = 4;
constexpr uint32_t kIvsLargestScratch = 2147483631u;
constexpr int64_t kIvsSizeRecheckMs = 2000;
constexpr int64_t kIvsTimingWindowUs = 1000000;

// Degrees kept by SetRotation: 270 is stored as -90, unknown angles as 0.
int32_t IvsNormaliseUserRotation(int32_t degrees) {
  switch (degrees) {
    case 0:
    case 90:
    case 180:
      return degrees;
    case 270:
    case -90:
      return -90;
    default:
      return 0;
  }
}
}  // namespace

// A null clock selects the process clock. The locks and the event are raw pointers owned by the
// stream and deleted in the destructor.
IncomingVideoStream::IncomingVideoStream(int32_t moduleId, uint32_t streamId, int32_t option,
                                         platform::os::Clock* clock)
    : module_id_(moduleId),
      stream_id_(streamId),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      stream_cs_(CriticalSectionWrapper::Create()),
      thread_cs_(CriticalSectionWrapper::Create()),
      buffer_cs_(CriticalSectionWrapper::Create()),
      size_cb_cs_(CriticalSectionWrapper::Create()),
      pull_cs_(CriticalSectionWrapper::Create()),
      pull_event_(EventWrapper::Create()) {
  (void)option;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_, "%s created for stream %d", "",
             static_cast<int>(streamId));
}

IncomingVideoStream::~IncomingVideoStream() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_, "deleted for stream %d",
             static_cast<int>(stream_id_));
  {
    // The scope must close before the deletes below, because the scoped holders still touch both
    // locks when they leave.
    CriticalSectionScoped hold_stream(stream_cs_);
    CriticalSectionScoped hold_thread(thread_cs_);
    running_ = false;
    external_callback_ = nullptr;
    render_callback_ = nullptr;
  }
  delete pull_event_;
  delete pull_cs_;
  delete size_cb_cs_;
  delete buffer_cs_;
  delete thread_cs_;
  delete stream_cs_;
}

int32_t IncomingVideoStream::Start() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_, " for stream %d",
             static_cast<int>(stream_id_));
  CriticalSectionScoped hold_stream(stream_cs_);
  CriticalSectionScoped hold(thread_cs_);
  // A second Start succeeds but leaves refuse_frames_ as it was; only a start from the stopped
  // state clears it.
  if (running_) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, module_id_, "Already running");
    return kRenderOk;
  }
  running_ = true;
  refuse_frames_.store(false);
  return kRenderOk;
}

// Unlike a repeated Start, stopping a stream that does not run is an error. Taking the stream lock
// means that no frame is inside its locked part once this returns, though hooks or the present
// target may still be busy with a copy made earlier.
int32_t IncomingVideoStream::Stop() {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, module_id_, "for stream %d",
             static_cast<int>(stream_id_));
  CriticalSectionScoped hold_stream(stream_cs_);
  CriticalSectionScoped hold(thread_cs_);
  if (!running_) return kRenderError;
  running_ = false;
  return kRenderOk;
}

int32_t IncomingVideoStream::SetRenderCallback(VideoRenderCallback* channel) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_, "(0x%08llx) for stream %d",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(channel)),
             static_cast<int>(stream_id_));
  // Under the stream lock: once this returns no delivery still uses the
  // previous channel, so its owner may destroy it.
  CriticalSectionScoped hold(stream_cs_);
  render_callback_ = channel;
  // The cached mirror flags describe what the channel was last told. A new channel is taken as
  // unmirrored, so the next frame sends SetMirror if a flag is wanted. The auto state goes back to
  // Auto, which equals neither Fit nor Fill, so the next frame also sends the display mode again.
  channel_mirror_x_ = false;
  channel_mirror_y_ = false;
  auto_display_state_.store(kDisplayModeAuto);
  return kRenderOk;
}

int32_t IncomingVideoStream::SetExternalCallback(VideoRenderCallback* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_, "(0x%08llx) for stream %d",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback)),
             static_cast<int>(stream_id_));
  CriticalSectionScoped hold(stream_cs_);
  external_callback_ = callback;
  return kRenderOk;
}

void IncomingVideoStream::SetPresentTap(
    std::shared_ptr<platform::camera::VirtualRenderTarget> tap) {
  // A delivery presenting to the old target holds its own reference (the
  // program's callback may be the one that led here).
  CriticalSectionScoped hold(stream_cs_);
  // No wait is needed here, unlike in SetOutputHooks: shared ownership keeps the old target alive
  // until a running Present has ended, which may be after this returns.
  tap_ = std::move(tap);
}

void IncomingVideoStream::SetOutputHooks(DataHook* renderHook, DataHook* outPreRecord) {
  {
    CriticalSectionScoped hold(stream_cs_);
    render_hook_ = renderHook;
    out_pre_record_ = outPreRecord;
  }
  // Hooks are bare pointers used outside the stream lock, so replacing them is not enough: calls
  // under way may still use the old ones. The wait must come after the lock is released, because a
  // delivery needs that lock again in ReturnTapCopy and could otherwise never finish.
  out_calls_.WaitForCallsElsewhereOrDefer();
}

// Needs the stream lock. The caller gets a bare pointer it must give back to the pool, through
// ReturnTapCopy or, with the lock still held, by putting it back directly. Null means that no copy
// could be allocated.
IncomingVideoStream::TapCopy* IncomingVideoStream::TakeTapCopyLocked() {
  if (!tap_copies_.empty()) {
    TapCopy* copy = tap_copies_.back().release();
    tap_copies_.pop_back();
    return copy;
  }
  // Room for every copy made so far is kept in the pool, so that a return
  // never allocates.
  const size_t made = static_cast<size_t>(tap_copies_made_) + 1;
  if (tap_copies_.capacity() < made) {
    // The pool is empty at this point, so swapping in a larger empty vector loses nothing. With
    // two copies already made and both in use, room for three is reserved before the third is
    // created.
    std::vector<std::unique_ptr<TapCopy>> larger;
    larger.reserve(made);
    tap_copies_.swap(larger);
  }
  TapCopy* copy = new (std::nothrow) TapCopy();
  if (copy != nullptr) ++tap_copies_made_;
  return copy;
}

// Takes the stream lock itself, so it is called only after the delivery has left that lock.
void IncomingVideoStream::ReturnTapCopy(TapCopy* copy) {
  if (copy == nullptr) return;
  CriticalSectionScoped hold(stream_cs_);
  tap_copies_.emplace_back(copy);
}

// Makes at most one copy for each delivery, and only while DeliverThenPresent has set
// tap_copy_wanted_; frames from RenderFrameExt are therefore not tapped. Any reason not to copy
// just leaves tap_copy_ null and does not change the delivery's result.
void IncomingVideoStream::CopyForTapLocked(const VideoFrame& frame) {
  const bool wanted = tap_ != nullptr || render_hook_ != nullptr || out_pre_record_ != nullptr;
  if (!wanted || !tap_copy_wanted_ || tap_copy_ != nullptr || frame.rawType != kRawTypeI420 ||
      frame.Buffer() == nullptr) {
    return;
  }
  uint32_t size = 0;
  // The plane pointers are later computed from width and height alone, so a buffer shorter than
  // the full I420 size must be turned away here.
  if (CalcI420BufferSize(frame.width, frame.height, &size) != kFrameOk ||
      frame.Length() < size) {
    return;
  }
  TapCopy* copy = TakeTapCopyLocked();
  if (copy == nullptr) return;
  // The copy's buffer is kept between pictures: no allocation once it fits.
  if (copy->frame.CopyFrame(frame) != kFrameOk) {
    tap_copies_.emplace_back(copy);
    return;
  }
  copy->presentUs = platform::os::ClockNowUs();
  tap_copy_ = copy;
}

int32_t IncomingVideoStream::DeliverAndTap(uint32_t streamId, int32_t index, VideoFrame& frame,
                                           bool ext) {
  // Presentations of the stream may run at once on several threads (a
  // decoder's delivery, the caller's image): each has its copy, and none
  // waits for another, so a setter reached from inside one (which waits for
  // the calls in flight elsewhere, or leaves that wait to its scope) never
  // waits for a presentation that waits for it.
  CallGate::Call call(out_calls_);
  return DeliverThenPresent(streamId, index, frame, ext);
}

// Works in two phases. Under the stream lock it delivers the frame and collects what the outside
// calls need: the copy, the target, the hooks and any size report. After the lock is released it
// makes those calls from local variables, so a receiver may call setters of this stream without
// meeting the lock held by its own delivery.
int32_t IncomingVideoStream::DeliverThenPresent(uint32_t streamId, int32_t index,
                                                VideoFrame& frame, bool ext) {
  std::shared_ptr<platform::camera::VirtualRenderTarget> tap;
  DataHook* hooks[2] = {nullptr, nullptr};
  RenderRdrInfoCallback* sizeCallback = nullptr;
  uint32_t size[3] = {};
  TapCopy* copy = nullptr;
  int32_t result;
  {
    CriticalSectionScoped hold(stream_cs_);
    tap_copy_ = nullptr;
    pending_size_callback_ = nullptr;
    tap_copy_wanted_ = true;
    result = DeliverLocked(streamId, index, frame, ext);
    tap_copy_wanted_ = false;
    // The copy moves from the member to this call, so another thread's delivery can make its own
    // while this one is still presenting.
    copy = tap_copy_;
    tap_copy_ = nullptr;
    if (copy != nullptr) {
      tap = tap_;
      hooks[0] = render_hook_;
      hooks[1] = out_pre_record_;
    }
    sizeCallback = pending_size_callback_;
    pending_size_callback_ = nullptr;
    for (int i = 0; i < 3; ++i) size[i] = pending_size_[i];
  }
  if (sizeCallback != nullptr) {
    sizeCallback->RenderRdrInfoChange(static_cast<int32_t>(size[0]), size[1], size[2]);
  }
  // Without a copy there is nothing to show to hooks or target; the delivery's own result is
  // returned all the same.
  if (copy == nullptr) return result;
  VideoFrame& picture = copy->frame;
  // The render hook runs first, then the pre-record hook, then the target, all on the same copy.
  for (DataHook* hook : hooks) {
    if (hook == nullptr) continue;
    DataHookFrame record;
    record.type = kHookTypeI420;
    record.codecType = kHookCodecNone;
    record.width = static_cast<int32_t>(picture.width);
    record.height = static_cast<int32_t>(picture.height);
    record.data = picture.Buffer();
    record.size = picture.Length();
    record.length = picture.Length();
    record.timeStamp = picture.renderTimeMs;
    hook->OutputHookData(record);
  }
  if (tap != nullptr) {
    const uint32_t width = picture.width;
    const uint32_t height = picture.height;
    VCAMERA_I420 planes;
    planes.pY = picture.Buffer();
    // The planes lie back to back with no row padding, and chroma sizes round up. For a 5x3
    // picture Y takes 15 bytes, U starts at 15 and V at 15 + 3 * 2 = 21, with a chroma stride of
    // 3.
    planes.pU = planes.pY + static_cast<size_t>(width) * height;
    planes.pV = planes.pU + static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    planes.iStrideY = static_cast<int32_t>(width);
    planes.iStrideU = static_cast<int32_t>((width + 1) / 2);
    planes.iStrideV = planes.iStrideU;
    planes.iWidth = static_cast<int32_t>(width);
    planes.iHeight = static_cast<int32_t>(height);
    tap->Present(streamId, planes, copy->presentUs);
  }
  ReturnTapCopy(copy);
  return result;
}

// Every delivery keeps its mark on the gate until after its last touch of
// the stream: once the mark ended, the stream may be freed
// (WaitForDeliveriesOrDefer).
int32_t IncomingVideoStream::RenderFrame(uint32_t streamId, VideoFrame& frame) {
  return DeliverAndTap(streamId, -1, frame, false);
}

// The gate mark covers the size report too, which runs after the stream lock is left; this lets
// DeRegisterRenderRdrInfo wait for it.
int32_t IncomingVideoStream::RenderFrameExt(uint32_t streamId, int32_t index, VideoFrame& frame) {
  CallGate::Call call(out_calls_);
  const int32_t result = FrameExtLocked(streamId, index, frame);
  CallSizeReport();
  return result;
}

int32_t IncomingVideoStream::FrameExtLocked(uint32_t streamId, int32_t index, VideoFrame& frame) {
  CriticalSectionScoped hold(stream_cs_);
  // A direct frame goes straight to the channel: it passes even when the stream is stopped, skips
  // mirroring, rotation and statistics, and does not become the last frame.
  if (index == kRenderSubStreamDirect) {
    if (render_callback_ != nullptr) {
      render_callback_->RenderFrameExt(streamId, kRenderSubStreamDirect, frame);
    }
    return kRenderOk;
  }
  // ReportSize uses this index for the sub-stream arrays, so an index outside them has to stop
  // here.
  if (index < 0 || index >= kRenderSubStreams) return kRenderError;
  return DeliverLocked(streamId, index, frame, true);
}

// Needs the stream lock, which keeps both callback pointers valid during the calls. The order
// matters: mirroring and rotation may change the size, so display mode, rate trace and size report
// come after them.
int32_t IncomingVideoStream::DeliverLocked(uint32_t streamId, int32_t index, VideoFrame& frame,
                                           bool ext) {
  if (!running_ || refuse_frames_.load()) {
    OXEV_TRACE(kTraceTypeError, kTraceError, module_id_, "Not running");
    return kRenderError;
  }
  const int64_t entryUs = clock_->NowUs();
  if (window_start_us_ == 0) window_start_us_ = entryUs;
  // The result is not used: when mirroring or rotation fails, the frame is still delivered in the
  // state it was left in.
  DealMirrorAndRotation(frame);
  ApplyAutoDisplayMode(frame.width, frame.height);
  CountFrameRate(frame.timeStamp, frame.width, frame.height, frame.rawType);
  // The external callback takes precedence; while it is set, the channel gets no picture from
  // here, though mirror and display mode changes still reach it.
  if (external_callback_ != nullptr) {
    external_callback_->RenderFrame(streamId, frame);
  } else if (render_callback_ != nullptr) {
    if (ext) {
      render_callback_->RenderFrameExt(streamId, index, frame);
    } else {
      render_callback_->RenderFrame(streamId, frame);
    }
  }
  // A successful rotation sets the orientation to 0, so this applies to a frame that still carries
  // a quarter turn: 640x480 with orientation 90 is reported as 480x640.
  const bool turned = frame.orientation == 90 || frame.orientation == 270;
  ReportSize(streamId, ext ? index : -1, turned ? frame.height : frame.width,
             turned ? frame.width : frame.height, kTraceRoutineInfo);
  // Has to precede the swap below, after which `frame` no longer holds this picture.
  CopyForTapLocked(frame);
  // Taken only now, so a reader in GetLastRenderedFrame does not have to wait for the callbacks
  // above.
  CriticalSectionScoped hold_buffer(buffer_cs_);
  last_frame_.SwapFrame(frame);
  UpdateTiming(entryUs);
  return kRenderOk;
}

int32_t IncomingVideoStream::RenderPixelBufferFrame(uint32_t streamId, PixelBufferFrame& frame) {
  CallGate::Call call(out_calls_);
  const int32_t result = PixelBufferFrameLocked(streamId, frame);
  CallSizeReport();
  return result;
}

// Takes the pending report out under the lock and calls the listener without it. Clearing the
// pointer first means that one report is not delivered twice.
void IncomingVideoStream::CallSizeReport() {
  RenderRdrInfoCallback* callback = nullptr;
  uint32_t size[3] = {};
  {
    CriticalSectionScoped hold(stream_cs_);
    callback = pending_size_callback_;
    pending_size_callback_ = nullptr;
    for (int i = 0; i < 3; ++i) size[i] = pending_size_[i];
  }
  if (callback != nullptr) {
    callback->RenderRdrInfoChange(static_cast<int32_t>(size[0]), size[1], size[2]);
  }
}

int32_t IncomingVideoStream::PixelBufferFrameLocked(uint32_t streamId, PixelBufferFrame& frame) {
  CriticalSectionScoped hold(stream_cs_);
  const int64_t entryUs = clock_->NowUs();
  if (window_start_us_ == 0) window_start_us_ = entryUs;
  if (!running_ || refuse_frames_.load()) {
    OXEV_TRACE(kTraceTypeError, kTraceError, module_id_, "Not running");
    return kRenderError;
  }
  const uint32_t width = static_cast<uint32_t>(frame.m_width);
  const uint32_t height = static_cast<uint32_t>(frame.m_height);
  ApplyAutoDisplayMode(width, height);
  // The render time is cut to 32 bits to serve as the time stamp, so GetCurFrameTS gives a render
  // time after a pixel-buffer frame.
  CountFrameRate(static_cast<uint32_t>(frame.m_renderTimeMs), width, height, frame.m_imageType);
  if (render_callback_ != nullptr) {
    const bool x = mirror_x_ != 0;
    const bool y = mirror_y_ != 0;
    // The channel does the mirroring for pixel buffers, whatever the mirror mode, and hears of it
    // only on a change. The cached flags are the same ones that DealMirrorAndRotation compares and
    // updates.
    if (x != channel_mirror_x_ || y != channel_mirror_y_) {
      channel_mirror_x_ = x;
      channel_mirror_y_ = y;
      render_callback_->SetMirror(x, y);
    }
    render_callback_->RenderPixelBufferFrame(streamId, frame);
  }
  // The pixels are not turned here, so the size is swapped by the user rotation: 1280x720 with -90
  // is reported as 720x1280.
  const bool turned = user_rotation_ == 90 || user_rotation_ == -90;
  ReportSize(streamId, -1, turned ? height : width, turned ? width : height, kTraceInfo);
  CriticalSectionScoped hold_buffer(buffer_cs_);
  // Only the time is taken over. The picture in last_frame_ stays that of the last frame that was
  // swapped in, and GetLastRenderedFrame keeps returning it.
  last_frame_.renderTimeMs = frame.m_renderTimeMs;
  UpdateTiming(entryUs);
  return kRenderOk;
}

int32_t IncomingVideoStream::RenderTextureFrame(uint32_t streamId, const ViETextureFrame& frame) {
  CallGate::Call call(out_calls_);
  const int32_t result = TextureFrameLocked(streamId, frame);
  CallSizeReport();
  return result;
}

int32_t IncomingVideoStream::TextureFrameLocked(uint32_t streamId, const ViETextureFrame& frame) {
  // Texture frames pass whether or not the stream runs; the stream lock
  // keeps the channel pointer stable while it is used.
  CriticalSectionScoped hold(stream_cs_);
  const uint32_t width = static_cast<uint32_t>(frame.width);
  const uint32_t height = static_cast<uint32_t>(frame.height);
  ApplyAutoDisplayMode(width, height);
  if (render_callback_ != nullptr) {
    ViETextureFrame copy = frame;
    // A rotation carried by the frame wins; the user's is filled in only when the frame has 0. The
    // stored -90 goes out as 270. The frame is const, hence the copy.
    if (frame.rotation == 0) copy.rotation = user_rotation_ < 0 ? 270 : user_rotation_;
    render_callback_->RenderTextureFrame(streamId, copy);
  }
  if (external_callback_ != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_, "enter ExternalCallback");
  }
  const bool turned = frame.rotation == 90 || frame.rotation == 270;
  ReportSize(streamId, -1, turned ? height : width, turned ? width : height, kTraceInfo);
  return kRenderOk;
}

// Zero length counts as failure, so an empty frame ends mirroring or rotation before any buffer is
// touched.
bool IncomingVideoStream::GrowScratch(uint32_t length) {
  if (length == 0 || length > kIvsLargestScratch) return false;
  return scratch_frame_.VerifyAndAllocate(length) == 0;
}

// In mode 1 ApplyMirror changes the pixels and decides what the channel is told; in other modes
// the flags go to the channel unchanged. A failed mirror returns early, so neither SetMirror nor
// the rotation happens for that frame.
int32_t IncomingVideoStream::DealMirrorAndRotation(VideoFrame& frame) {
  bool sendX = mirror_x_ != 0;
  bool sendY = mirror_y_ != 0;
  if (mirror_mode_ == 1 && ApplyMirror(frame, &sendX, &sendY) != 0) return kRenderError;
  if (render_callback_ != nullptr && (sendX != channel_mirror_x_ || sendY != channel_mirror_y_)) {
    channel_mirror_x_ = sendX;
    channel_mirror_y_ = sendY;
    render_callback_->SetMirror(sendX, sendY);
  }
  return ApplyRotation(frame);
}

int32_t IncomingVideoStream::ApplyMirror(VideoFrame& frame, bool* sendX, bool* sendY) {
  // Mirroring runs before the rotation, so for a frame that will be turned a quarter the axes
  // trade places. With orientation 90, a Y request that should swap left and right in the upright
  // picture is done as an up-down flip now.
  const bool turned = frame.orientation == 90 || frame.orientation == 270;
  const bool flip = turned ? mirror_y_ != 0 : mirror_x_ != 0;
  const bool mirror = turned ? mirror_x_ != 0 : mirror_y_ != 0;
  uint32_t needed = 0;
  if (!GrowScratch(frame.Length()) || CalcI420BufferSize(frame.width, frame.height, &needed) != 0 ||
      needed > frame.Length()) {
    OXEV_TRACE(kTraceTypeError, kTraceError, module_id_,
               "MirrorEnable MirrorXAxis: %d MirrorYAxis: %d VerifyAndAllocate fail", mirror_x_,
               mirror_y_);
    return kRenderError;
  }
  // Moves the frame's description onto the freshly written scratch picture, then swaps the two.
  // Afterwards `frame` is the mirrored picture and the scratch frame holds the source, which the
  // next pass may overwrite. With both axes set, the second pass therefore works on the result of
  // the first.
  auto take = [&](bool afterMirror) {
    scratch_frame_.SetLength(frame.Length());
    scratch_frame_.width = frame.width;
    scratch_frame_.height = frame.height;
    scratch_frame_.renderTimeMs = frame.renderTimeMs;
    scratch_frame_.timeStamp = frame.timeStamp;
    scratch_frame_.orientation = frame.orientation;
    if (afterMirror) {
      scratch_frame_.rawType = frame.rawType;
      scratch_frame_.carriedByte1 = 0;
    }
    scratch_frame_.SwapFrame(frame);
  };
  if (flip && MirrorI420UpDown(frame.Buffer(), scratch_frame_.Buffer(), frame.width,
                               frame.height) == 0) {
    take(false);
  }
  if (mirror && MirrorI420LeftRight(frame.Buffer(), scratch_frame_.Buffer(),
                                    scratch_frame_.Size(), frame.width, frame.height) == 0) {
    take(true);
  }
  // The channel hears the negated request: its own mirror (the Y flag)
  // must then stay off for the axis mirrored here.
  *sendX = mirror_x_ == 0;
  *sendY = mirror_y_ == 0;
  return kRenderOk;
}

// Adds the user rotation to the frame's own, turns the pixels by the sum and marks the frame
// upright. A frame at 180 with user rotation -90 gives (180 - 90 + 360) % 360 = 90 and is turned
// by 90; one at 90 with -90 gives 0 and keeps its pixels.
int32_t IncomingVideoStream::ApplyRotation(VideoFrame& frame) {
  const int32_t r = user_rotation_;
  const int32_t g = r < 0 ? r + 360 : r;
  // A frame without a rotation of its own counts as upright: taking the
  // previous result as its base would turn the picture further by the user
  // rotation on every such frame.
  const uint16_t frameRotation = frame.orientation == kRotationUnset ? 0 : frame.orientation;
  // The previous result stays the base only when the frame's angle is not a multiple of 90 from 0
  // to 270. For those four values the base always equals the frame's own angle.
  uint16_t base = current_rotation_;
  if ((frameRotation == 0 || frameRotation == 90 || frameRotation == 180 ||
       frameRotation == 270) &&
      frameRotation != current_rotation_) {
    base = frameRotation;
  }
  int32_t result;
  if (r == last_user_rotation_) {
    result = (base + r + 360) % 360;
  } else {
    // Here the angle is in its 0 to 270 form. Modulo 360 this matches the other branch: base 180
    // with -90 gives (180 + 270 + 360) % 360 = 90 as well.
    result = (base + g + 360) % 360;
    last_user_rotation_ = r;
  }
  current_rotation_ = static_cast<uint16_t>(result);
  int32_t rotate = 0;
  if (result == 90) rotate = 90;
  if (result == 270) rotate = -90;
  if (result == 180) rotate = 180;
  if (rotate == 0) {
    frame.orientation = 0;
    frame.carriedByte1 = 0;
    return kRenderOk;
  }
  if (!GrowScratch(frame.Length())) {
    OXEV_TRACE(kTraceTypeError, kTraceError, module_id_, "needRotation :%d VerifyAndAllocate fail",
               rotate);
    return kRenderError;
  }
  const int32_t written =
      ConvertVideoTypeToI420(kI420, frame.Buffer(), frame.width, frame.height,
                             scratch_frame_.Buffer(), 0, rotate, frame.Length());
  if (written <= 0) {
    OXEV_TRACE(kTraceTypeError, kTraceError, module_id_,
               "Failed to rotate render frame. Width:%d, Height:%d", static_cast<int>(frame.width),
               static_cast<int>(frame.height));
    return kRenderError;
  }
  // A quarter turn exchanges width and height, a half turn keeps them. All fields are set on the
  // scratch frame before the swap, because the swap makes it the caller's frame.
  const bool swap = rotate != 180;
  scratch_frame_.width = swap ? frame.height : frame.width;
  scratch_frame_.height = swap ? frame.width : frame.height;
  scratch_frame_.SetLength(frame.Length());
  scratch_frame_.renderTimeMs = frame.renderTimeMs;
  scratch_frame_.timeStamp = frame.timeStamp;
  scratch_frame_.rawType = frame.rawType;
  scratch_frame_.orientation = 0;
  scratch_frame_.carriedByte1 = 0;
  scratch_frame_.SwapFrame(frame);
  return kRenderOk;
}

// Chooses Fit for portrait or square pictures and Fill for landscape, and reverses the choice when
// the device flag is set: 1280x720 gives Fill with flag 0 and Fit with flag 1. The channel is
// called only when the choice differs from the last one sent.
void IncomingVideoStream::ApplyAutoDisplayMode(uint32_t width, uint32_t height) {
  if (display_mode_ != kDisplayModeAuto || render_callback_ == nullptr) return;
  int32_t choice = width <= height ? kDisplayModeFit : kDisplayModeFill;
  if (dev_orientation_ != 0) choice = choice == kDisplayModeFit ? kDisplayModeFill : kDisplayModeFit;
  if (choice != auto_display_state_.load()) {
    render_callback_->SetDisplayMode(choice, display_param_);
    auto_display_state_.store(choice);
  }
}

void IncomingVideoStream::CountFrameRate(uint32_t timeStamp, uint32_t width, uint32_t height,
                                         int32_t rawType) {
  ++frame_rate_count_;
  const int64_t nowMs = clock_->NowMs();
  // The rate is worked out when a frame arrives and at least a second has passed, using the real
  // interval: 31 frames in 1040 ms give 31000 / 1040 = 29. The interval is at least 1000, so the
  // division cannot be by zero.
  if (nowMs - last_rate_time_ms_ >= 1000) {
    render_frame_rate_ = static_cast<uint32_t>(frame_rate_count_ * 1000u /
                                               static_cast<uint32_t>(nowMs - last_rate_time_ms_));
    OXEV_TRACE(kTraceTypeTrace, kTraceInfo, module_id_,
               "[%s]id(%x) renderFPS(%d) W(%d) H(%d) displayMode(%d %d) RawType(%d)", "Rdr_Status",
               stream_id_, static_cast<int>(render_frame_rate_), static_cast<int>(width),
               static_cast<int>(height), display_mode_, auto_display_state_.load(), rawType);
    frame_rate_count_ = 0;
    last_rate_time_ms_ = nowMs;
  }
  current_time_stamp_.store(timeStamp);
  ++total_frames_;
  last_width_ = width;
  last_height_ = height;
}

void IncomingVideoStream::UpdateTiming(int64_t entryUs) {
  const int64_t nowUs = clock_->NowUs();
  ++delivery_count_;
  delivery_total_us_ += nowUs - entryUs;
  // The average is renewed once a second at the earliest. Setting the start to 0 lets the next
  // frame's entry time open a new window, so idle time between two windows is not counted.
  if (nowUs >= window_start_us_ + kIvsTimingWindowUs) {
    avg_delivery_us_ = static_cast<uint32_t>(delivery_total_us_ / delivery_count_);
    delivery_total_us_ = 0;
    delivery_count_ = 0;
    window_start_us_ = 0;
  }
  ++rendered_frames_;
  const int64_t nowMs = nowUs / 1000;
  // Zero means that no frame has finished yet, so the first one makes no gap. Each gap falls in
  // one class only: 250 ms in class 0, 700 ms in class 1, 1500 ms in class 2, and exactly 200 ms
  // in none.
  if (last_frame_end_ms_ != 0) {
    const int64_t gap = nowMs - last_frame_end_ms_;
    int cls = -1;
    if (gap > 1000) {
      cls = 2;
    } else if (gap > 600) {
      cls = 1;
    } else if (gap > 200) {
      cls = 0;
    }
    if (cls >= 0) {
      ++gap_count_[cls];
      gap_total_[cls] += static_cast<uint64_t>(gap);
    }
  }
  last_frame_end_ms_ = nowMs;
}

// Needs the stream lock. It only records a report; the delivery calls the listener later. A
// negative index uses the main stream's values, others the slot of that sub-stream. Width and
// height are stored only while a listener for this stream is registered, and GetStatistics reads
// the main pair.
void IncomingVideoStream::ReportSize(uint32_t streamId, int32_t index, uint32_t width,
                                     uint32_t height, int level) {
  if (size_callback_ == nullptr || streamId != size_callback_stream_) return;
  const int64_t nowMs = clock_->NowMs();
  uint32_t oldW = index < 0 ? reported_width_.load() : sub_width_[index];
  uint32_t oldH = index < 0 ? reported_height_.load() : sub_height_[index];
  int64_t& lastCheck = index < 0 ? last_size_check_ms_ : sub_check_ms_[index];
  // lastCheck moves on with every call, so the time condition is met after a pause of more than
  // two seconds, not every two seconds. At a steady 30 frames a second with an unchanged size,
  // nothing is reported again.
  if (width != oldW || height != oldH || nowMs - lastCheck > kIvsSizeRecheckMs) {
    CriticalSectionScoped hold(size_cb_cs_);
    if (size_callback_ != nullptr) {
      OXEV_TRACE(kTraceTypeModule, level, -1,
                 "[RdrInfoChange]: streamId:%u now(w:%u, h:%u), old(w:%u, h:%u), time: %lld",
                 streamId, width, height, oldW, oldH,
                 static_cast<long long>(nowMs - lastCheck));
      // Called by the delivery once the stream lock is left: the receiver
      // may call back into the render functions, which take the module
      // lock before this one.
      pending_size_callback_ = size_callback_;
      pending_size_[0] = streamId;
      pending_size_[1] = width;
      pending_size_[2] = height;
    }
    if (index < 0) {
      reported_width_.store(width);
      reported_height_.store(height);
    } else {
      sub_width_[index] = width;
      sub_height_[index] = height;
    }
  }
  lastCheck = nowMs;
}

// The picture is kept in start_image_ and the channel gets a second copy, so the kept one does not
// depend on what the channel does with its frame. Without a channel the image is only stored, and
// GetLastRenderedFrame can fall back on it.
int32_t IncomingVideoStream::SetStreamStartImage(const VideoFrame& frame) {
  CriticalSectionScoped hold_stream(stream_cs_);
  CriticalSectionScoped hold(thread_cs_);
  const int32_t copied = start_image_.CopyFrame(frame);
  if (copied != 0) return copied;
  if (render_callback_ != nullptr && start_image_.Length() != 0) {
    if (temp_frame_.CopyFrame(start_image_) != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, module_id_,
                 "could not copy frame _startImage to _tempFrame ");
      return kRenderError;
    }
    render_callback_->SetStartImage(temp_frame_);
  }
  return kRenderOk;
}

int32_t IncomingVideoStream::SetTimeoutImage(const VideoFrame& frame, uint32_t timeoutMs) {
  CriticalSectionScoped hold(thread_cs_);
  timeout_ms_ = timeoutMs;
  return timeout_image_.CopyFrame(frame);
}

int32_t IncomingVideoStream::DisplayStreamImage(const RenderImage* image) {
  CriticalSectionScoped hold_stream(stream_cs_);
  CriticalSectionScoped hold(thread_cs_);
  if (render_callback_ != nullptr) render_callback_->DisplayImage(0, image);
  return kRenderOk;
}

int32_t IncomingVideoStream::DisplayStreamImage(const uint8_t* data, uint32_t width,
                                                uint32_t height) {
  CriticalSectionScoped hold_stream(stream_cs_);
  CriticalSectionScoped hold(thread_cs_);
  if (render_callback_ != nullptr) render_callback_->DisplayImage(0, data, width, height);
  return kRenderOk;
}

// Unlike DisplayStreamImage, this returns the channel's own result; without a channel it still
// answers kRenderOk.
int32_t IncomingVideoStream::DisplayStreamYuvImage(const RenderImage* image) {
  CriticalSectionScoped hold_stream(stream_cs_);
  CriticalSectionScoped hold(thread_cs_);
  if (render_callback_ == nullptr) return kRenderOk;
  return render_callback_->DisplayYuvImage(0, image);
}

int32_t IncomingVideoStream::DisplayStreamYuvImage(const uint8_t* data, uint32_t width,
                                                   uint32_t height) {
  CriticalSectionScoped hold_stream(stream_cs_);
  CriticalSectionScoped hold(thread_cs_);
  if (render_callback_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_, "rendercallback error");
    return kRenderOk;
  }
  return render_callback_->DisplayYuvImage(0, data, width, height);
}

// Only stores the request; the next frame applies it, in the pixels or through the channel
// depending on the mode.
int32_t IncomingVideoStream::MirrorRenderStream(int32_t mode, int32_t mirrorX, int32_t mirrorY) {
  CriticalSectionScoped hold(stream_cs_);
  mirror_mode_ = mode;
  mirror_x_ = mirrorX;
  mirror_y_ = mirrorY;
  return kRenderOk;
}

int32_t IncomingVideoStream::SetStreamRotation(int32_t degrees) {
  CriticalSectionScoped hold(stream_cs_);
  user_rotation_ = IvsNormaliseUserRotation(degrees);
  // The channel gets the angle as passed in, not the stored form: for 270 it hears 270 while
  // user_rotation_ holds -90.
  if (render_callback_ != nullptr) render_callback_->SetRotation(degrees);
  return kRenderOk;
}

int32_t IncomingVideoStream::SetDevOrientation(int32_t flag) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "devOrientation:%d", flag);
  CriticalSectionScoped hold(stream_cs_);
  dev_orientation_ = flag;
  return kRenderOk;
}

int32_t IncomingVideoStream::GetRenderData() {
  OXEV_TRACE(kTraceTypeModule, kTraceError, module_id_, "This function not support any more");
  return kRenderError;
}

// Prefers the last picture and falls back on the start image. When both are empty, the empty last
// frame is copied and that copy's result is the answer.
int32_t IncomingVideoStream::GetLastRenderedFrame(VideoFrame& frame) {
  CriticalSectionScoped hold(buffer_cs_);
  if (last_frame_.Length() != 0) return frame.CopyFrame(last_frame_);
  if (start_image_.Length() != 0) return frame.CopyFrame(start_image_);
  return frame.CopyFrame(last_frame_);
}

int32_t IncomingVideoStream::RegisterRenderRdrInfo(uint32_t streamId,
                                                   RenderRdrInfoCallback* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_, "RegisterRenderRdrInfo steamId: %u",
             streamId);
  {
    CriticalSectionScoped hold_stream(stream_cs_);
    size_callback_stream_ = streamId;
    CriticalSectionScoped hold(size_cb_cs_);
    size_callback_ = callback;
  }
  // The listener is called outside the stream lock, so one replaced here may still be in use. As
  // in SetOutputHooks, the wait has to follow the release of both locks.
  out_calls_.WaitForCallsElsewhereOrDefer();
  return kRenderOk;
}

int32_t IncomingVideoStream::DeRegisterRenderRdrInfo() {
  {
    CriticalSectionScoped hold_stream(stream_cs_);
    CriticalSectionScoped hold(size_cb_cs_);
    size_callback_ = nullptr;
  }
  out_calls_.WaitForCallsElsewhereOrDefer();
  return kRenderOk;
}

// Empties the queues only; last_frame_ is kept, so GetLastRenderedFrame still has a picture.
int32_t IncomingVideoStream::ResetRender() {
  CriticalSectionScoped hold_stream(stream_cs_);
  CriticalSectionScoped hold(buffer_cs_);
  render_queue_.ReleaseAllFrames();
  pull_queue_.ReleaseAllFrames();
  return kRenderOk;
}

// The value changes only when frames arrive, so after the stream falls silent it keeps the last
// measured rate.
uint32_t IncomingVideoStream::GetIncomingFrameRate() {
  CriticalSectionScoped hold(stream_cs_);
  return render_frame_rate_;
}

uint32_t IncomingVideoStream::GetIncomingRenderTime() {
  CriticalSectionScoped hold(stream_cs_);
  return avg_delivery_us_;
}

// Reads atomics without a lock, so it does not wait for a delivery. Each value is whole, but
// together they may mix the state before and after a frame.
void IncomingVideoStream::GetStatistics(RenderStatistics* stats) const {
  if (stats == nullptr) return;
  stats->width = reported_width_.load();
  stats->height = reported_height_.load();
  stats->renderedFrames = rendered_frames_.load();
  stats->gapCount200 = gap_count_[0].load();
  stats->gapCount600 = gap_count_[1].load();
  stats->gapCount1000 = gap_count_[2].load();
  stats->gapTotal200 = gap_total_[0].load();
  stats->gapTotal600 = gap_total_[1].load();
  stats->gapTotal1000 = gap_total_[2].load();
  stats->autoDisplayState = auto_display_state_.load();
}

uint32_t IncomingVideoStream::GetStreamId() {
  CriticalSectionScoped hold(stream_cs_);
  return stream_id_;
}

int32_t IncomingVideoStream::SetDisplayMode(int32_t mode, int32_t parameter) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "displayMode:%d", mode);
  CriticalSectionScoped hold(stream_cs_);
  display_mode_ = mode;
  display_param_ = parameter;
  // Resetting the state makes the next frame send Fit or Fill again if the new mode is Auto; the
  // mode given here has then already reached the channel.
  auto_display_state_.store(kDisplayModeAuto);
  if (render_callback_ != nullptr) render_callback_->SetDisplayMode(mode, parameter);
  return kRenderOk;
}

int32_t IncomingVideoStream::SetKeepLastFrame(int32_t flag) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "keepLastFrame:%d", flag);
  CriticalSectionScoped hold(stream_cs_);
  if (render_callback_ != nullptr) render_callback_->SetKeepLastFrame(flag);
  return kRenderOk;
}

int32_t IncomingVideoStream::GetCurFrameTS(uint32_t* timeStamp) {
  if (timeStamp != nullptr) *timeStamp = current_time_stamp_.load();
  return kRenderOk;
}

// Takes one queued frame, waiting up to `maxWaitMs` when there is none, gives it to the external
// callback and keeps it as the last frame. The busy bit is set for the whole call and cleared by
// `finish` on each later exit. `finish` takes pull_cs_ itself, so it is called outside the blocks
// that hold it.
int32_t IncomingVideoStream::GetFrame(uint32_t maxWaitMs) {
  {
    CriticalSectionScoped hold(pull_cs_);
    if ((pull_state_ & kIvsPullRefused) != 0) return kRenderError;
    pull_state_ |= kIvsPullBusy;
  }
  auto finish = [this](int32_t result) {
    CriticalSectionScoped hold(pull_cs_);
    pull_state_ &= static_cast<uint8_t>(~kIvsPullBusy);
    return result;
  };
  VideoFrame* frame = nullptr;
  {
    CriticalSectionScoped hold(pull_cs_);
    frame = pull_queue_.FrameToRender();
  }
  if (frame == nullptr) {
    // The wait happens without pull_cs_, so other users of the lock are not held up. Only an event
    // error ends the call here; after any other outcome the queue is looked at once more.
    if (pull_event_->Wait(maxWaitMs) == kEventError) return finish(kRenderError);
    CriticalSectionScoped hold(pull_cs_);
    frame = pull_queue_.FrameToRender();
  }
  if (frame == nullptr) return finish(kRenderError);
  current_time_stamp_.store(frame->timeStamp);
  {
    CriticalSectionScoped hold_stream(stream_cs_);
    if (external_callback_ != nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, module_id_,
                 "executing external renderer callback to deliver frame %u", frame->timeStamp);
      external_callback_->RenderFrame(stream_id_, *frame);
    }
  }
  {
    CriticalSectionScoped hold(pull_cs_);
    // The callback must have run before this swap, which takes the picture out of `frame`. What
    // goes back to the queue is the frame with the earlier last picture, ready for reuse.
    last_frame_.SwapFrame(*frame);
    pull_queue_.ReturnFrame(frame);
  }
  return finish(kRenderOk);
}

}  // namespace oxe_engine
