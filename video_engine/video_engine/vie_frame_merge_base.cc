#include "video_engine/video_engine/vie_frame_merge_base.h"

#include <libyuv/scale.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <optional>

#include "support/thread/callback_slot.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_frame_provider_base.h"

namespace oxe_engine {

namespace {

constexpr const char kMergeThreadName[] = "DeliverMergeFrameToRender";

// The process-wide merge state.
struct MergeState {
  RWLockWrapper* mergeLock = RWLockWrapper::Create();
  CriticalSectionWrapper* countLock = CriticalSectionWrapper::Create();
  EventWrapper* wake = EventWrapper::Create();
  uint32_t users = 0;
  VideoFrame* splice = nullptr;
  VideoFrame* output = nullptr;
  uint32_t mergedWidth = kMergeDefaultWidth;
  uint32_t mergedHeight = kMergeDefaultHeight;
  // Written without the merge lock by the geometry call: atomic.
  std::atomic<uint32_t> windowWidth{0};
  std::atomic<uint32_t> windowHeight{0};
  ViEFrameCallback* callback = nullptr;
  std::atomic<int32_t> streamId{0};
  ThreadWrapper* thread = nullptr;
  std::atomic<int32_t> run{0};
  // Under the count lock: the thread's loop runs (it was started and not
  // ended); a stop only parks it (run 0).
  bool started = false;
  // The merge thread's copy of the splice frame, taken under the lock and
  // handed to the renderer with none held: the renderer reaches the
  // application, which may call the functions that take the merge lock.
  VideoFrame* delivering = nullptr;
  // Marks that delivery (begun under the merge lock, which a deregistration
  // takes to clear the receiver before it waits on the gate).
  CallGate gate;
};

MergeState& Merge() {
  static MergeState* state = new MergeState();  // lives for the process
  return *state;
}

// Blanks a rectangle of the splice frame (merge lock held exclusive).
void MergeClearSplice(uint32_t channelId, uint32_t left, uint32_t top, uint32_t width,
                      uint32_t height) {
  if (width == 0 || height == 0) return;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "m_channelId: %d left: %d top: %d width: %d height: %d",
             static_cast<int>(channelId), static_cast<int>(left), static_cast<int>(top),
             static_cast<int>(width), static_cast<int>(height));
  MergeState& m = Merge();
  if (m.splice == nullptr || m.splice->Buffer() == nullptr) return;
  const uint64_t W = m.mergedWidth;
  const uint64_t H = m.mergedHeight;
  // Clipped to the planes: a stored rectangle from an older, larger
  // geometry must not reach past the current splice frame.
  if (left >= W || top >= H) return;
  const uint32_t w = static_cast<uint32_t>(std::min<uint64_t>(width, W - left));
  const uint32_t h = static_cast<uint32_t>(std::min<uint64_t>(height, H - top));
  uint8_t* y = m.splice->Buffer();
  for (uint32_t row = 0; row < h; ++row) memset(y + (top + row) * W + left, kMergeBlankLuma, w);
  uint8_t* u = y + W * H;
  uint8_t* v = u + (W / 2) * (H / 2);
  for (uint32_t i = 0; i < h / 2; ++i) {
    const uint64_t offset = (top / 2 + i) * (W / 2) + left / 2;
    memset(u + offset, kMergeBlankChroma, w / 2);
    memset(v + offset, kMergeBlankChroma, w / 2);
  }
}

int32_t MergeCreateSplice(uint32_t width, uint32_t height) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "width: %u, height: %u", width, height);
  MergeState& m = Merge();
  if (m.splice != nullptr) return 0;
  m.splice = new (std::nothrow) VideoFrame();
  if (m.splice == nullptr) return -1;
  m.splice->rawType = kRawTypeUnset;
  const uint64_t triple = 3ull * width * height;
  if (triple <= 1 || triple > 0xFFFFFFDFull || (width % 2) != 0 || (height % 2) != 0 ||
      m.splice->VerifyAndAllocate(static_cast<uint32_t>(triple / 2)) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Failed allocate,alloc size:%d",
               static_cast<int>(triple / 2));
    return -1;
  }
  const uint32_t size = static_cast<uint32_t>(triple / 2);
  m.splice->SetLength(size);
  m.splice->width = width;
  m.splice->height = height;
  m.splice->rawType = kRawTypeI420;
  memset(m.splice->Buffer(), kMergeBlankLuma, width * height);
  memset(m.splice->Buffer() + width * height, kMergeBlankChroma, size - width * height);
  return 0;
}

void MergeDeleteSplice() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "DeleteSpliceFrame");
  MergeState& m = Merge();
  if (m.splice == nullptr) return;
  if (m.splice->Buffer() != nullptr) memset(m.splice->Buffer(), 0, m.splice->Size());
  delete m.splice;
  m.splice = nullptr;
}

bool MergeThreadRun(void*) {
  MergeState& m = Merge();
  if (m.run.load() != 1) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, " DeliverMergeFrameToRender finish");
    // Nothing to do until stopped: wait rather than spin.
    m.wake->Wait(kMergeDeliverIntervalMs);
    return true;
  }
  {
    std::optional<CallGate::Call> call;
    ViEFrameCallback* callback = nullptr;
    VideoFrame* output = nullptr;
    {
      WriteLockScoped hold(*m.mergeLock);
      if (m.callback != nullptr && m.splice != nullptr && m.output != nullptr &&
          m.splice->Buffer() != nullptr) {
        if (m.delivering == nullptr) m.delivering = new (std::nothrow) VideoFrame();
        // The copy reuses its buffer: it grows only with the splice frame.
        if (m.delivering != nullptr && m.delivering->CopyFrame(*m.splice) == 0) {
          callback = m.callback;
          output = m.output;
          call.emplace(m.gate, CallGate::kUnderOwnerLock);
        }
      }
    }
    // The output frame is the renderer's scratch; only this thread and the
    // last merging channel's teardown (after this thread ended) touch it.
    if (callback != nullptr) {
      int32_t motion = -1;
      callback->DeliverFrame(m.streamId.load(), *m.delivering, *output, 0, 0, &motion);
    }
  }
  m.wake->Wait(kMergeDeliverIntervalMs);
  return true;
}

}  // namespace

ViEFrameMergeBase::ViEFrameMergeBase(uint32_t channelId, uint32_t mergeSwitch)
    : channel_id_(channelId), merge_switch_(mergeSwitch) {
  MergeState& m = Merge();
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "constructor m_callbackNum: %d pMergeEnable: %d m_channelId: %d",
             static_cast<int>(m.users), static_cast<int>(mergeSwitch), static_cast<int>(channelId));
  if (merge_switch_ == 0) return;
  CriticalSectionScoped hold(m.countLock);
  if (m.users == 0 && m.thread == nullptr) {
    m.thread = ThreadWrapper::Create(&MergeThreadRun, nullptr, kHighPriority, kMergeThreadName);
  }
  ++m.users;
}

ViEFrameMergeBase::~ViEFrameMergeBase() {
  MergeState& m = Merge();
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "destructor m_callbackNum: %d m_channelId: %d m_pMergeEnable: %d",
             static_cast<int>(m.users), static_cast<int>(channel_id_), static_cast<int>(merge_switch_));
  if (merge_switch_ != 0) {
    CriticalSectionScoped hold(m.countLock);
    --m.users;
    {
      WriteLockScoped lock(*m.mergeLock);
      MergeClearSplice(channel_id_, left_, top_, scaled_width_, scaled_height_);
    }
    merge_switch_ = 0;
    if (m.users == 0) {
      if (m.thread != nullptr) {
        m.run.store(0);
        m.wake->Set();
        // A thread that never ended must not be deleted under itself.
        if (m.thread->Stop()) delete m.thread;
        m.thread = nullptr;
        m.started = false;
      }
      WriteLockScoped lock(*m.mergeLock);
      if (m.output != nullptr) {
        if (m.output->Buffer() != nullptr) memset(m.output->Buffer(), 0, m.output->Size());
        delete m.output;
        m.output = nullptr;
      }
      if (m.delivering != nullptr) {
        if (m.delivering->Buffer() != nullptr) {
          memset(m.delivering->Buffer(), 0, m.delivering->Size());
        }
        delete m.delivering;
        m.delivering = nullptr;
      }
      MergeDeleteSplice();
      m.windowWidth.store(0);
      m.windowHeight.store(0);
    }
  }
  delete[] scaled_;
  scaled_ = nullptr;
  scaled_capacity_ = 0;
  fitted_ = MergeFittedPosition();
  scaled_width_ = scaled_height_ = left_ = top_ = 0;
}

void ViEFrameMergeBase::RemoveStream() {
  if (merge_switch_ == 0) return;
  {
    WriteLockScoped hold(*Merge().mergeLock);
    MergeClearSplice(channel_id_, left_, top_, scaled_width_, scaled_height_);
  }
  left_ = 0;
  top_ = 0;
  scaled_width_ = 0;
  scaled_height_ = 0;
  fitted_ = MergeFittedPosition();
}

void ViEFrameMergeBase::SetWindowResolution(uint32_t windowWidth, uint32_t windowHeight,
                                            uint32_t mergedWidth, uint32_t mergedHeight) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "renderWidth: %u, renderHeight: %u, decWidth: %u, decHeight: %u",
             windowWidth, windowHeight, mergedWidth, mergedHeight);
  MergeState& m = Merge();
  m.windowWidth.store(windowWidth);
  m.windowHeight.store(windowHeight);
  if (mergedWidth == 0 || mergedHeight == 0) return;
  WriteLockScoped hold(*m.mergeLock);
  if (mergedWidth == m.mergedWidth && mergedHeight == m.mergedHeight) return;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
             "change dec total width: %u, dec total height: %u, old width:%u, old height :%u",
             mergedWidth, mergedHeight, m.mergedWidth, m.mergedHeight);
  m.mergedWidth = mergedWidth;
  m.mergedHeight = mergedHeight;
  if (m.splice != nullptr) {
    MergeDeleteSplice();
    MergeCreateSplice(mergedWidth, mergedHeight);
  }
}

void ViEFrameMergeBase::UpdateRenderPostion(MergeFittedPosition* fitted, uint32_t pw, uint32_t ph,
                                            uint32_t w, uint32_t h, uint32_t left, uint32_t top) {
  if (pw == 0 || ph == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, -1, "realHeight: %u, realWidth: %u", ph, pw);
    return;
  }
  // 64-bit products: window-sized rectangles times picture sizes overflow
  // 32 bits for large inputs.
  const uint64_t a = static_cast<uint64_t>(h) * pw;
  const uint64_t b = static_cast<uint64_t>(w) * ph;
  if (a > b) {
    fitted->height = static_cast<uint32_t>(b / pw);
    fitted->width = w;
    fitted->x = left;
    fitted->y = top + (h - fitted->height) / 2;
  } else if (a < b) {
    fitted->width = static_cast<uint32_t>(a / ph);
    fitted->height = h;
    fitted->x = left + (w - fitted->width) / 2;
    fitted->y = top;
  } else {
    fitted->width = w;
    fitted->height = h;
    fitted->x = left;
    fitted->y = top;
  }
  fitted->width &= ~1u;
  fitted->height &= ~1u;
}

bool ViEFrameMergeBase::MapPosition(const MergePosition& p, uint32_t* left, uint32_t* top,
                                    uint32_t* width, uint32_t* height) const {
  MergeState& m = Merge();
  const uint64_t ww = m.windowWidth.load();
  const uint64_t wh = m.windowHeight.load();
  const uint64_t W = m.mergedWidth;
  const uint64_t H = m.mergedHeight;
  const uint64_t l = p.left * W / ww;
  const uint64_t wd = p.width * W / ww;
  const uint64_t t = p.top * H / wh;
  const uint64_t ht = p.height * H / wh;
  if (l + wd > W || t + ht > H) return false;
  *left = static_cast<uint32_t>(l);
  *width = static_cast<uint32_t>(wd);
  *top = static_cast<uint32_t>(t);
  *height = static_cast<uint32_t>(ht);
  return true;
}

void ViEFrameMergeBase::MoveRectangle(uint32_t left, uint32_t top, uint32_t width,
                                      uint32_t height) {
  MergeState& m = Merge();
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "m_channelId: %d left: %d top: %d",
             static_cast<int>(channel_id_), static_cast<int>(left), static_cast<int>(top));
  {
    WriteLockScoped hold(*m.mergeLock);
    MergeClearSplice(channel_id_, left_, top_, scaled_width_, scaled_height_);
  }
  left_ = left;
  top_ = top;
  const size_t needed = static_cast<size_t>(width) * height * 3 / 2;
  if (scaled_ != nullptr && scaled_capacity_ >= needed) {
    scaled_width_ = width;
    scaled_height_ = height;
    return;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "m_channelId: %d m_I420Width: %d m_I420Height: %d width: %d height: %d",
             static_cast<int>(channel_id_), static_cast<int>(scaled_width_),
             static_cast<int>(scaled_height_), static_cast<int>(width), static_cast<int>(height));
  delete[] scaled_;
  scaled_ = needed != 0 ? new (std::nothrow) uint8_t[needed] : nullptr;
  scaled_capacity_ = scaled_ != nullptr ? needed : 0;
  scaled_width_ = width;
  scaled_height_ = height;
}

void ViEFrameMergeBase::DeliverFrameEx(const VideoFrame* frame, const MergePosition* position,
                                       int32_t decodeSizeChanged) {
  MergeState& m = Merge();
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  {
    ReadLockScoped hold(*m.mergeLock);
    if (position == nullptr || m.splice == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "ePostion or m_spliceYuvFrame is null");
      return;
    }
    if (m.windowWidth.load() == 0 || m.windowHeight.load() == 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "m_spliceWidth == 0 || m_spliceHeight == 0");
      return;
    }
    if (!MapPosition(*position, &left, &top, &width, &height)) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "ePostion exceeds the range of m_spliceYuvFrame!");
      return;
    }
  }
  if (left == left_ && top == top_ && width == scaled_width_ && height == scaled_height_) {
    if (decodeSizeChanged == 1) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
                 "m_channelId: %d, decodeSize changed(%d,%d), clearSpliceFrame",
                 static_cast<int>(channel_id_), frame != nullptr ? static_cast<int>(frame->width) : 0,
                 frame != nullptr ? static_cast<int>(frame->height) : 0);
      WriteLockScoped hold(*m.mergeLock);
      MergeClearSplice(channel_id_, left_, top_, scaled_width_, scaled_height_);
    }
  } else {
    MoveRectangle(left, top, width, height);
  }
  if (frame == nullptr) return;
  UpdateRenderPostion(&fitted_, frame->width, frame->height, scaled_width_, scaled_height_, left_,
                      top_);
  uint32_t needed = 0;
  if (scaled_ == nullptr || frame->Buffer() == nullptr || fitted_.width == 0 ||
      fitted_.height == 0 || CalcI420BufferSize(frame->width, frame->height, &needed) != 0 ||
      needed > frame->Length() ||
      static_cast<size_t>(fitted_.width) * fitted_.height * 3 / 2 > scaled_capacity_) {
    return;
  }
  const uint32_t sw = frame->width;
  const uint32_t sh = frame->height;
  const uint32_t scw = (sw + 1) / 2;
  const uint8_t* sy = frame->Buffer();
  const uint8_t* su = sy + static_cast<size_t>(sw) * sh;
  const uint8_t* sv = su + static_cast<size_t>(scw) * ((sh + 1) / 2);
  const uint32_t fw = fitted_.width;
  const uint32_t fh = fitted_.height;
  uint8_t* dy = scaled_;
  uint8_t* du = dy + static_cast<size_t>(fw) * fh;
  uint8_t* dv = du + static_cast<size_t>(fw / 2) * (fh / 2);
  libyuv::I420Scale(sy, static_cast<int>(sw), su, static_cast<int>(scw), sv, static_cast<int>(scw),
                    static_cast<int>(sw), static_cast<int>(sh), dy, static_cast<int>(fw), du,
                    static_cast<int>(fw / 2), dv, static_cast<int>(fw / 2), static_cast<int>(fw),
                    static_cast<int>(fh), libyuv::kFilterNone);
  CopyScaledIntoSplice();
}

void ViEFrameMergeBase::CopyScaledIntoSplice() {
  MergeState& m = Merge();
  ReadLockScoped hold(*m.mergeLock);
  if (m.splice == nullptr || m.splice->Buffer() == nullptr) return;
  const uint64_t W = m.mergedWidth;
  const uint64_t H = m.mergedHeight;
  const MergeFittedPosition f = fitted_;
  // The picture must lie inside the splice frame's planes as it is now (the
  // geometry may have changed since the rectangle was mapped).
  if (f.height == 0 || static_cast<uint64_t>(f.x) + f.width > W ||
      static_cast<uint64_t>(f.y) + f.height > H) {
    return;
  }
  uint8_t* y = m.splice->Buffer();
  uint8_t* u = y + W * H;
  uint8_t* v = u + (W / 2) * (H / 2);
  for (uint32_t row = 0; row < f.height; ++row) {
    memcpy(y + (f.y + row) * W + f.x, scaled_ + static_cast<size_t>(row) * f.width, f.width);
  }
  const uint8_t* su = scaled_ + static_cast<size_t>(f.width) * f.height;
  const uint8_t* sv = su + static_cast<size_t>(f.width / 2) * (f.height / 2);
  for (uint32_t i = 0; i < f.height / 2; ++i) {
    const uint64_t offset = (f.y / 2 + i) * (W / 2) + f.x / 2;
    memcpy(u + offset, su + static_cast<size_t>(i) * (f.width / 2), f.width / 2);
    memcpy(v + offset, sv + static_cast<size_t>(i) * (f.width / 2), f.width / 2);
  }
}

int32_t ViEFrameMergeBase::MergeSetUp() {
  MergeState& m = Merge();
  WriteLockScoped hold(*m.mergeLock);
  if (m.splice == nullptr) MergeCreateSplice(m.mergedWidth, m.mergedHeight);
  if (m.output == nullptr) {
    m.output = new (std::nothrow) VideoFrame();
    if (m.output != nullptr) m.output->rawType = kRawTypeUnset;
  }
  return 0;
}

int32_t ViEFrameMergeBase::RegisterFrameCallbackEx(int32_t streamId, ViEFrameCallback* renderer) {
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, " No argument");
    return -1;
  }
  MergeState& m = Merge();
  m.streamId.store(streamId);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "(0x%08llx)",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(renderer)));
  WriteLockScoped hold(*m.mergeLock);
  m.callback = renderer;
  return 0;
}

int32_t ViEFrameMergeBase::DeregisterFrameCallbackEx(ViEFrameCallback* renderer) {
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, " callbackObject is null");
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "(0x%08llx)",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(renderer)));
  MergeState& m = Merge();
  ViEFrameCallback* previous = nullptr;
  int32_t streamId = 0;
  {
    WriteLockScoped hold(*m.mergeLock);
    // Only the renderer's own registration: a removal finished late (after
    // a callback, on the engine's completion thread) must not take away
    // the renderer registered since.
    if (m.callback == renderer) {
      previous = m.callback;
      m.callback = nullptr;
      streamId = m.streamId.exchange(0);
    }
  }
  // With no receiver the thread has nothing to deliver: parked.
  if (previous != nullptr) StopMergeThread();
  // No delivery to the renderer is in flight elsewhere once this returns
  // (inside a scope or a call out, once the scope's waits are made: the
  // renderer is freed after them). Also when another removal took it off
  // first: its caller frees the renderer after this, while a delivery
  // begun before that removal may still be in it.
  m.gate.WaitForCallsElsewhereOrDefer();
  // The renderer removes its stream from the render manager: with no
  // merge lock held, since the merge thread waits for that lock.
  if (previous != nullptr) previous->ProviderDestroyed(streamId);
  return 0;
}

int32_t ViEFrameMergeBase::StartMergeThread() {
  MergeState& m = Merge();
  CriticalSectionScoped hold(m.countLock);
  // A second merged render finds the thread delivering already.
  if (m.run.load() == 1) return 0;
  unsigned int id = 0;
  m.run.store(1);
  if (m.started) {
    // Parked by a stop: it delivers again.
    m.wake->Set();
    return 0;
  }
  if (m.thread != nullptr && m.thread->Start(id)) {
    m.started = true;
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "m_deliverMergeFrameThread start!");
  } else {
    m.run.store(0);
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "could not start m_deliverMergeFrameThread");
  }
  return 0;
}

int32_t ViEFrameMergeBase::StopMergeThread() {
  MergeState& m = Merge();
  // No count lock: the last merging channel holds it while it ends the
  // thread, and this may be called on that thread (a merged render's
  // callback removing its stream). Parking touches only the run flag and
  // the wake event, which live for the process.
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "m_deliverMergeFrameThread Stop()");
  // Parked, not ended: the stop is made under the render family's lock (a
  // stream's removal), and the thread may be inside a delivery whose
  // receiver calls a render function, or be the caller itself (a merged
  // render's callback removing its stream). It delivers nothing more once
  // parked, a deregistration waits for the delivery in flight on the gate,
  // and the last merging channel ends the thread.
  m.run.store(0);
  m.wake->Set();
  return 0;
}

int32_t ViEFrameMergeBase::CopySpliceFrame(VideoFrame* out) {
  MergeState& m = Merge();
  // Exclusive, as the merge thread reads it: channels write their own
  // rectangles under the lock shared.
  WriteLockScoped hold(*m.mergeLock);
  if (out == nullptr || m.splice == nullptr || m.splice->Buffer() == nullptr) return -1;
  return out->CopyFrame(*m.splice);
}

uint32_t ViEFrameMergeBase::MergeUsers() {
  MergeState& m = Merge();
  CriticalSectionScoped hold(m.countLock);
  return m.users;
}

bool ViEFrameMergeBase::MergeThreadExists() {
  MergeState& m = Merge();
  CriticalSectionScoped hold(m.countLock);
  return m.thread != nullptr;
}

void ViEFrameMergeBase::WindowSize(uint32_t* width, uint32_t* height) {
  MergeState& m = Merge();
  if (width != nullptr) *width = m.windowWidth.load();
  if (height != nullptr) *height = m.windowHeight.load();
}

}  // namespace oxe_engine
