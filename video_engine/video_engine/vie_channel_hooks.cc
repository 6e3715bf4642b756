// ViEChannel: the application's taps on decoded pictures and on the decoder
// (data hooks, buffer source, observers), black-picture detection and the
// decode-side queries.
#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

#include <cstring>
#include <mutex>
#include <new>

#include "support/securec/securec.h"
#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_detect.h"
#include "video_engine/video_engine/vie_channel.h"

namespace oxe_engine {

namespace {

// Once any channel enabled black detection, every channel detects.
std::mutex& ChannelVqaMutex() {
  // Allocated once and not freed, so the mutex outlives static destruction and a thread still
  // running at process exit can lock it.
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
// Process-wide and only ever raised, by SetEnableVQA. DetectBlack tests it for being above 0, so
// its exact value carries no further meaning.
std::atomic<int32_t> g_channelVqaCount{0};

// Bytes of an I420 picture of width x height as the hooks count them
// (w x h x 3 / 2); 0 when it does not fit a 32-bit size.
uint32_t HookI420Bytes(uint32_t width, uint32_t height) {
  // The product is formed in 64 bits before the range test. 1280 x 720 gives 1382400; 65536 x
  // 65536 would give 6442450944, which exceeds 32 bits and returns 0. Callers therefore read 0 as
  // "no usable size", which also covers an empty picture.
  const uint64_t bytes = static_cast<uint64_t>(width) * height * 3 / 2;
  return bytes > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(bytes);
}

// Unlike the I420 count this stays 64 bits wide and is not range checked: each caller compares it
// with its own limit before narrowing. 1280 x 720 at 4 bytes a pixel gives 3686400, at 2 bytes
// 1843200.
uint64_t HookPackedBytes(uint32_t width, uint32_t height, uint32_t perPixel) {
  return static_cast<uint64_t>(width) * height * perPixel;
}

}  // namespace

// The bridges are ViEChannel's nested classes, which every file of the
// library may name: what they hold has a name of this file's namespace, not
// of an unnamed one private to a single translation unit.
namespace vie_channel_hooks {

// One receiver of a bridge: replaced under its lock, called with the lock
// released; a replacement returns once no call to the old one is in flight
// elsewhere.
template <typename T>
class ChannelTarget {
 public:
  ChannelTarget() : cs_(CriticalSectionWrapper::Create()) {}
  ~ChannelTarget() { delete cs_; }
  ChannelTarget(const ChannelTarget&) = delete;
  ChannelTarget& operator=(const ChannelTarget&) = delete;
  // Stores first and waits second. A call that read the old target entered the gate before this
  // store, so the wait covers it; a call that enters later reads the new target. Once this
  // returns, the caller may free the old receiver, except when it is called from inside that
  // receiver's own call.
  void Set(T* target) {
    {
      CriticalSectionScoped c(cs_);
      target_ = target;
    }
    // Outside the lock on purpose: a call in flight needs the lock to read the target, so waiting
    // while holding it could block both threads for good.
    gate_.WaitForCallsElsewhere();
  }
  template <typename F>
  void Call(F f) {
    // The gate is entered before the target is read. In the reverse order a Set could store, find
    // no call to wait for and return between the two steps, and the old target would then be
    // called after its owner had freed it.
    CallGate::Call call(gate_);
    T* target = nullptr;
    {
      CriticalSectionScoped c(cs_);
      target = target_;
    }
    // The lock is already released here, so a receiver that takes long does not hold up readers,
    // and one that registers a replacement from inside its own call does not meet a lock held by
    // this thread.
    if (target != nullptr) f(target);
  }

 private:
  CriticalSectionWrapper* cs_;
  CallGate gate_;
  T* target_ = nullptr;
};

}  // namespace vie_channel_hooks

// Usable only inside ViEChannel members, since it calls TraceId(). The bridges below are separate
// objects, so those that trace keep a copy of the id and use OXEV_TRACE directly.
#define HOOK_TRACE(type, level, ...) OXEV_TRACE((type), (level), TraceId(), __VA_ARGS__)

// Shows the application the encoded frame before it is decoded and carries its answer back in the
// same record. Only the codec type and a length that did not grow are taken over; a changed data
// pointer or size is dropped, so a hook has to edit the bytes in place. With no target set the
// record passes through unchanged.
class ViEChannel::DecodingHookBridge : public VCMDecodingDataHook {
 public:
  void OnDecodingData(VCMDecodingHookRecord& record) override {
    target.Call([&record](DataHook* hook) {
      DataHookFrame frame;
      frame.type = kHookTypeEncoded;
      frame.codecType = record.codecType;
      frame.data = record.data;
      frame.size = record.size;
      frame.length = record.length;
      // For a record of 1200 bytes, a hook that leaves length 900 makes the decoder see 900, while
      // 1500 is ignored and 1200 stays.
      hook->OutputHookData(frame);
      record.codecType = frame.codecType;
      // The coding module decodes only what the hook leaves, never more
      // than the frame holds.
      if (frame.length <= record.length) record.length = frame.length;
    });
  }
  vie_channel_hooks::ChannelTarget<DataHook> target;
};

// Created on first registration and deleted on deregistration, unlike the decoding, freeze and
// payload type bridges, which live as long as the channel's bridges do.
class ViEChannel::IdrRequestBridge : public VideoDecoderIDRRequest {
 public:
  explicit IdrRequestBridge(int32_t traceId) : traceId_(traceId) {}
  void RequestIDR() override {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "_pIDRRequest");
    target.Call([](ViEDecoderIDRRequest* t) { t->DecoderIDRRequest(); });
  }
  vie_channel_hooks::ChannelTarget<ViEDecoderIDRRequest> target;

 private:
  int32_t traceId_;
};

class ViEChannel::HardErrorBridge : public VCMHardDecodeErrorNotify {
 public:
  explicit HardErrorBridge(int32_t traceId) : traceId_(traceId) {}
  // The error code is dropped, because the application's notification takes no argument.
  void HardDecodeErrorNotify(int32_t) override {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "%s", "HardDecodeErrorNotify");
    target.Call([](ViEHardDecodeErrorNotify* t) { t->HardDecodeErrorNotify(); });
  }
  vie_channel_hooks::ChannelTarget<ViEHardDecodeErrorNotify> target;

 private:
  int32_t traceId_;
};

class ViEChannel::FreezeBridge : public ViEDecoderFreezeCallback {
 public:
  explicit FreezeBridge(int32_t channelId) : channelId_(channelId) {}
  void DecoderFreeze(int64_t gapMs) override {
    // A negative gap is reported as 0: cast directly, -5 would turn into a freeze of 4294967291
    // ms.
    const uint32_t gap = gapMs < 0 ? 0u : static_cast<uint32_t>(gapMs);
    target.Call([this, gap](ViEDecoderFreeze* t) { t->DecoderFreeze(channelId_, gap); });
  }
  vie_channel_hooks::ChannelTarget<ViEDecoderFreeze> target;

 private:
  int32_t channelId_;
};

class ViEChannel::PtChangeBridge : public ViEDecoderPtCallback {
 public:
  explicit PtChangeBridge(int32_t channelId) : channelId_(channelId) {}
  void DecoderPTChanged(int32_t codecType, uint8_t payloadType) override {
    target.Call([this, codecType, payloadType](ViEDecoderPTChange* t) {
      t->DecoderPtChange(channelId_, codecType, payloadType);
    });
  }
  vie_channel_hooks::ChannelTarget<ViEDecoderPTChange> target;

 private:
  int32_t channelId_;
};

// Each allocation may fail and leave null; the register methods test for it. The IDR and hard
// error bridges are not made here but by their own register methods.
void ViEChannel::CreateHookBridges() {
  decodingBridge_ = new (std::nothrow) DecodingHookBridge();
  freezeBridge_ = new (std::nothrow) FreezeBridge(channelId_);
  ptBridge_ = new (std::nothrow) PtChangeBridge(channelId_);
}

// Deregisters nothing by itself: the coding module must have stopped calling the bridges before
// this runs. Every pointer and size-independent owner is reset to null, so deleting a bridge that
// was never created, or running this a second time, does no harm.
void ViEChannel::DestroyHookBridges() {
  delete decodingBridge_;
  delete idrBridge_;
  delete hardErrorBridge_;
  delete freezeBridge_;
  delete ptBridge_;
  decodingBridge_ = nullptr;
  idrBridge_ = nullptr;
  hardErrorBridge_ = nullptr;
  freezeBridge_ = nullptr;
  ptBridge_ = nullptr;
  delete[] yuy2Buffer_;
  delete[] normalBuffer_;
  // Goes through its own release because this buffer comes from the aligned allocator; delete[]
  // would be the wrong counterpart.
  ReleasePackedBuffer();
  yuy2Buffer_ = nullptr;
  normalBuffer_ = nullptr;
  delete detector_;
  detector_ = nullptr;
}

// ------------------------------------------------------------------ slots

int32_t ViEChannel::SetHookSlot(DataHook* HookSlots::*slot, DataHook* hook) {
  {
    // The slot and the epoch change under one lock, so a copy of hooks_ carries the epoch that
    // belongs to its contents. With the counter at 4, both become 5 here, and a pass holding a
    // copy marked 4 knows it has to copy again.
    CriticalSectionScoped cs(hookCritSect_);
    hooks_.*slot = hook;
    hooks_.epoch = hookEpoch_.fetch_add(1) + 1;
  }
  // Inside a DeferredGateWaits scope the wait is the scope's: a channel's
  // deletion from inside a delivery (another channel's hook) must not wait
  // for this channel's hook, which may be deleting that channel; the flat
  // interface frees the removed hooks after the wait.
  hookGate_.WaitForCallsElsewhereOrDefer();
  return 0;
}

ViEChannel::HookSlots ViEChannel::ReadHooks(std::optional<CallGate::Call>* call) {
  // Every reader of the slots begins its call here, under the hook lock the
  // setters store under before they wait: the gate's own lock is not needed.
  CriticalSectionScoped cs(hookCritSect_);
  // Entering the gate and copying the slots happen under the same lock the setters store under. A
  // setter thus either stored before, and the copy shows its value, or stores after, and its wait
  // finds this call. The caller keeps `call` alive as long as it uses the hooks.
  call->emplace(hookGate_, CallGate::kUnderOwnerLock);
  return hooks_;
}

// A slot read again within the pass's call (begun before any registration
// the new read sees): what it finds is freed only after that call ended,
// like what the pass read first.
DataHook* ViEChannel::HookNow(HookSlots& hooks, DataHook* HookSlots::*slot) {
  // Asked before the slot is looked at: once the pass has ended, no further hook is called, even
  // if its slot is still filled.
  if (PassEnded()) return nullptr;
  // The atomic comparison spares the lock in the usual case of no registration since the copy. On
  // a mismatch the whole set is copied, not just this slot, so later reads in the pass see the new
  // hooks and the new epoch too.
  if (hookEpoch_.load() != hooks.epoch) {
    CriticalSectionScoped cs(hookCritSect_);
    hooks = hooks_;
  }
  return hooks.*slot;
}

GetBufPtrCallback* ViEChannel::BufferSourceNow(HookSlots& hooks) {
  // Same rules as HookNow; it exists separately because the buffer source has another type than
  // the hook slots.
  if (PassEnded()) return nullptr;
  if (hookEpoch_.load() != hooks.epoch) {
    CriticalSectionScoped cs(hookCritSect_);
    hooks = hooks_;
  }
  return hooks.bufferSource;
}

// The register and deregister methods differ only in the slot they name. Registering over a filled
// slot replaces its hook, and SetHookSlot returns after the calls to the old one have ended, or
// leaves that wait to a surrounding DeferredGateWaits scope.
int32_t ViEChannel::RegisterDecodedDataHook(DataHook* hook) {
  return SetHookSlot(&HookSlots::decoded, hook);
}
int32_t ViEChannel::DeregisterDecodedDataHook() { return SetHookSlot(&HookSlots::decoded, nullptr); }
// Shares the `decoded` slot with RegisterDecodedDataHook: whichever is called last wins, and
// DeregisterDecodedDataHook clears either.
int32_t ViEChannel::SetDecOutPreRecord(DataHook* hook) {
  return SetHookSlot(&HookSlots::decoded, hook);
}
int32_t ViEChannel::RegisterDecodedDataI420Hook(DataHook* hook) {
  return SetHookSlot(&HookSlots::i420, hook);
}
int32_t ViEChannel::DeregisterDecodedDataI420Hook() { return SetHookSlot(&HookSlots::i420, nullptr); }
int32_t ViEChannel::RegisterDecodedDataRgbaHook(DataHook* hook) {
  return SetHookSlot(&HookSlots::rgba, hook);
}
int32_t ViEChannel::DeregisterDecodedDataRgbaHook() { return SetHookSlot(&HookSlots::rgba, nullptr); }
int32_t ViEChannel::RegisterDecodedDataBgraHook(DataHook* hook) {
  return SetHookSlot(&HookSlots::bgra, hook);
}
int32_t ViEChannel::DeregisterDecodedDataBgraHook() { return SetHookSlot(&HookSlots::bgra, nullptr); }
int32_t ViEChannel::RegisterDecodedRGBDataHook(DataHook* hook) {
  return SetHookSlot(&HookSlots::rgb, hook);
}
int32_t ViEChannel::DeregisterDecodedRGBDataHook() { return SetHookSlot(&HookSlots::rgb, nullptr); }
int32_t ViEChannel::RegisterDecodedYUY2DataHook(DataHook* hook) {
  return SetHookSlot(&HookSlots::yuy2, hook);
}
int32_t ViEChannel::DeregisterDecodedYUY2DataHook() { return SetHookSlot(&HookSlots::yuy2, nullptr); }
int32_t ViEChannel::RegisterDecodedGLESTextureHook(DataHook* hook) {
  return SetHookSlot(&HookSlots::texture, hook);
}
int32_t ViEChannel::DeregisterDecodedGLESTextureHook() {
  return SetHookSlot(&HookSlots::texture, nullptr);
}

// The buffer source sits in the same set as the hooks, under the same lock, epoch and gate. After
// the wait, no pass still writes into a buffer obtained from the old source, unless the wait was
// deferred or the pass is the caller's own.
int32_t ViEChannel::RegisterGetBufPtrCallback(GetBufPtrCallback* source) {
  {
    CriticalSectionScoped cs(hookCritSect_);
    hooks_.bufferSource = source;
    hooks_.epoch = hookEpoch_.fetch_add(1) + 1;
  }
  hookGate_.WaitForCallsElsewhereOrDefer();
  return 0;
}

int32_t ViEChannel::DeRegisterGetBufPtrCallback() { return RegisterGetBufPtrCallback(nullptr); }

int32_t ViEChannel::RegisterDecodingDataHook(DataHook* hook) {
  if (decodingBridge_ == nullptr || vcm_ == nullptr) return -1;
  // The target is set before the coding module learns of the bridge, so the first call already
  // finds a receiver. Deregistration runs the other way round: the module lets go first, then the
  // target is cleared.
  decodingBridge_->target.Set(hook);
  vcm_->RegisterDecodingDataHook(decodingBridge_);
  return 0;
}

int32_t ViEChannel::DeregisterDecodingDataHook() {
  if (vcm_ != nullptr) vcm_->DeregisterDecodingDataHook();
  if (decodingBridge_ != nullptr) decodingBridge_->target.Set(nullptr);
  return 0;
}

// Here the hook goes to the coding module directly, with no bridge and no slot of this channel in
// between, so neither the hook gate nor a ChannelTarget guards its lifetime.
int32_t ViEChannel::SetDecInPreRecord(DataHook* hook) {
  if (vcm_ == nullptr) return -1;
  vcm_->RegisterDecodedDataHook(hook);
  return 0;
}

// ------------------------------------------------------------------ observers

int32_t ViEChannel::RegisterDecoderIDRReq(ViEDecoderIDRRequest* observer) {
  HOOK_TRACE(kTraceTypeModule, kTraceInfo, "&IDRRequest:0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(observer)));
  if (vcm_ == nullptr) return -1;
  // Guards the creation, use and deletion of the two bridges made on demand, so two registrations
  // cannot both allocate one and a deregistration cannot delete it in the middle of a
  // registration.
  CriticalSectionScoped cs(observerCritSect_);
  if (idrBridge_ == nullptr) idrBridge_ = new (std::nothrow) IdrRequestBridge(TraceId());
  if (idrBridge_ == nullptr) return -1;
  // A second registration reuses the bridge and only exchanges its target, then registers the same
  // bridge again.
  idrBridge_->target.Set(observer);
  return vcm_->RegisterDecoderIDRRequest(idrBridge_);
}

int32_t ViEChannel::DeregisterDecoderIDRReq() {
  HOOK_TRACE(kTraceTypeModule, kTraceInfo, "%s", "DeregisterDecoderIDRReq");
  CriticalSectionScoped cs(observerCritSect_);
  // The coding module returns once no request is in flight to the bridge.
  if (vcm_ != nullptr) vcm_->DeregisterDecoderIDRRequest();
  delete idrBridge_;
  idrBridge_ = nullptr;
  return 0;
}

int32_t ViEChannel::RegisterHardDecodeErrorNotify(ViEHardDecodeErrorNotify* observer) {
  if (vcm_ == nullptr) return -1;
  CriticalSectionScoped cs(observerCritSect_);
  if (hardErrorBridge_ == nullptr) hardErrorBridge_ = new (std::nothrow) HardErrorBridge(TraceId());
  if (hardErrorBridge_ == nullptr) return -1;
  hardErrorBridge_->target.Set(observer);
  return vcm_->RegisterHardDecodeErrorNotify(hardErrorBridge_);
}

int32_t ViEChannel::DeregisterHardDecodeErrorNotify() {
  CriticalSectionScoped cs(observerCritSect_);
  if (vcm_ != nullptr) vcm_->DereregisterHardDecodeErrorNotify();
  // Waits for a notification still running in another thread before the bridge, and with it the
  // gate, is deleted.
  if (hardErrorBridge_ != nullptr) hardErrorBridge_->target.Set(nullptr);
  delete hardErrorBridge_;
  hardErrorBridge_ = nullptr;
  return 0;
}

int32_t ViEChannel::RegisterDecoderFreeze(ViEDecoderFreeze* observer) {
  // A missing module or bridge is answered with 0, so a 0 from this method does not prove that the
  // observer is registered. RegisterDecodingDataHook returns -1 in the same situation.
  if (vcm_ == nullptr || freezeBridge_ == nullptr) return 0;
  freezeBridge_->target.Set(observer);
  vcm_->RegisterDecoderFreezeCallback(freezeBridge_);
  return 0;
}

int32_t ViEChannel::DeregisterDecoderFreeze() {
  if (vcm_ != nullptr) vcm_->DeregisterDecoderFreezeCallback();
  if (freezeBridge_ != nullptr) freezeBridge_->target.Set(nullptr);
  return 0;
}

int32_t ViEChannel::RegisterDecoderPtChg(ViEDecoderPTChange* observer) {
  if (vcm_ == nullptr || ptBridge_ == nullptr) return 0;
  ptBridge_->target.Set(observer);
  vcm_->RegisterDecoderPTChangedCallback(ptBridge_);
  return 0;
}

int32_t ViEChannel::DeregisterDecoderPtChg() {
  if (vcm_ != nullptr) vcm_->DeregisterDecoderPTChangedCallback();
  if (ptBridge_ != nullptr) ptBridge_->target.Set(nullptr);
  return 0;
}

// ------------------------------------------------------------------ raw picture hooks

int32_t ViEChannel::RunRawHooks(VideoFrame& frame, HookSlots& hooks) {
  // Runs the hooks in a fixed order: decoded, I420, RGBA, BGRA, then RGB or YUY2. A result of 1
  // lets the picture go on, 0 ends its way here and a negative value is a failure. Each slot is
  // read again just before its use, because the hook before it may have changed registrations or
  // stopped the channel.
  if (HookNow(hooks, &HookSlots::decoded) != nullptr) {
    const int32_t r = RawDecodedDataHook(frame, hooks);
    if (r <= 0) return r;
  }
  if (DataHook* i420 = HookNow(hooks, &HookSlots::i420)) {
    DataHookFrame record;
    record.type = kHookTypeI420;
    record.codecType = kHookCodecNone;
    record.width = static_cast<int32_t>(frame.width);
    record.height = static_cast<int32_t>(frame.height);
    // The hook gets the frame's own memory, so bytes it edits are seen by the hooks after it.
    // Nothing else is read back from the record: a changed length or size has no effect here,
    // unlike with the decoded hook.
    record.data = frame.Buffer();
    record.size = frame.Size();
    record.length = frame.Length();
    record.timeStamp = frame.timeStamp;
    i420->OutputHookData(record);
  }
  // Returns 1 at once for an empty slot, so an unused format costs nothing and does not end the
  // pass.
  int32_t r = RawPackedHook(frame, HookNow(hooks, &HookSlots::rgba), kHookTypeRgba);
  if (r <= 0) return r;
  r = RawPackedHook(frame, HookNow(hooks, &HookSlots::bgra), kHookTypeBgra);
  if (r <= 0) return r;
  // RGB takes precedence: with both registered, the YUY2 hook is not reached. Neither of the two
  // methods returns 1, so a picture given to one of them is not handed on.
  if (HookNow(hooks, &HookSlots::rgb) != nullptr) return RawRgbHook(frame, hooks);
  if (DataHook* yuy2 = HookNow(hooks, &HookSlots::yuy2)) return RawYuy2Hook(frame, yuy2);
  // A stop or deletion made inside the last hook: the picture is not handed
  // on either.
  return PassEnded() ? 0 : 1;
}

// Offers the picture as I420 and takes the hook's new length and size back into the frame. Without
// a buffer source the hook works on the frame's own memory; with one it works on a copy in the
// application's buffer. It returns 1 to continue and 0 to end the pass.
int32_t ViEChannel::RawDecodedDataHook(VideoFrame& frame, HookSlots& hooks) {
  const uint32_t size = HookI420Bytes(frame.width, frame.height);
  DataHookFrame record;
  record.type = kHookTypeI420;
  record.codecType = kHookCodecNone;
  record.width = static_cast<int32_t>(frame.width);
  record.height = static_cast<int32_t>(frame.height);
  record.data = frame.Buffer();
  record.size = frame.Size();
  record.length = frame.Length();
  record.timeStamp = frame.timeStamp;
  if (GetBufPtrCallback* source = BufferSourceNow(hooks)) {
    uint8_t* buffer = static_cast<uint8_t*>(source->GetBufPtr(size));
    // A size of 0 means an empty picture or one whose byte count does not fit 32 bits; neither can
    // be copied.
    if (buffer == nullptr || size == 0) {
      HOOK_TRACE(kTraceTypeModule, kTraceError, "_pDecYUVBuf is NULL");
      return 0;
    }
    // Never read past the picture, never let the hook see more room than
    // the application's buffer has.
    const uint32_t copy = frame.Length() < size ? frame.Length() : size;
    // `size` bounds the write and `copy` the read. A 640 x 480 picture needs 460800 bytes; if the
    // frame holds only 400000, those are copied and record.length says so.
    if (memcpy_s(buffer, size, frame.Buffer(), copy) != EOK) return 0;
    record.data = buffer;
    record.size = size;
    record.length = copy;
  }
  // The buffer callback may have stopped or deleted the channel, or
  // removed the hook.
  DataHook* decoded = HookNow(hooks, &HookSlots::decoded);
  // Two different cases: an ended pass stops the picture, while a hook that was merely removed
  // lets it continue untouched.
  if (decoded == nullptr) return PassEnded() ? 0 : 1;
  decoded->OutputHookData(record);
  // The new length is checked against the buffer's capacity, not the old length, so a hook may
  // also lengthen the picture within the buffer. A larger value is ignored.
  if (record.length <= frame.Size()) frame.SetLength(record.length);
  // A size whose picture does not fit the buffer would make every later
  // reader of the picture run past it: such a size is refused.
  const uint32_t needed = HookI420Bytes(static_cast<uint32_t>(record.width),
                                        static_cast<uint32_t>(record.height));
  // With a buffer of 460800 bytes, a hook answering 320 x 240 needs 115200 and is accepted; 1280 x
  // 720 needs 1382400 and leaves the frame's size as it was. The sign tests come first because the
  // casts above turn a negative side into a huge one.
  if (record.width > 0 && record.height > 0 && needed != 0 && needed <= frame.Size()) {
    frame.width = static_cast<uint32_t>(record.width);
    frame.height = static_cast<uint32_t>(record.height);
  } else if (record.width != static_cast<int32_t>(frame.width) ||
             record.height != static_cast<int32_t>(frame.height)) {
    HOOK_TRACE(kTraceTypeModule, kTraceError, "hook size %dx%d does not fit the picture buffer",
               record.width, record.height);
  }
  return 1;
}

// One buffer serves the RGBA and BGRA hooks of raw and pixel-buffer pictures alike, and is reused
// while the size stays the same. Each conversion overwrites the last, so a hook must copy what it
// wants to keep beyond its call. Returns null when the allocation fails.
uint8_t* ViEChannel::PackedBuffer(uint32_t size) {
  if (packedBuffer_ != nullptr && packedBufferSize_ == size) return packedBuffer_;
  ReleasePackedBuffer();
  packedBuffer_ = static_cast<uint8_t*>(CodecAlignedMalloc(size));
  // A failed allocation records 0, so the size never claims memory that is not there and the next
  // picture tries again.
  packedBufferSize_ = packedBuffer_ != nullptr ? size : 0;
  return packedBuffer_;
}

void ViEChannel::ReleasePackedBuffer() {
  if (packedBuffer_ == nullptr) return;
  // The picture is wiped before the memory goes back to the allocator, which has to happen while
  // the recorded size is still valid.
  memset_s(packedBuffer_, packedBufferSize_, 0, packedBufferSize_);
  CodecAlignedFree(packedBuffer_);
  packedBuffer_ = nullptr;
  packedBufferSize_ = 0;
}

// Converts into the shared packed buffer and shows the hook that copy, so its edits do not reach
// the frame. An empty slot returns 1; a failed check, allocation or conversion returns 0 and
// thereby ends the pass.
int32_t ViEChannel::RawPackedHook(VideoFrame& frame, DataHook* hook, int32_t hookType) {
  if (hook == nullptr) return 1;
  const bool rgba = hookType == kHookTypeRgba;
  // libyuv names formats by the little-endian word, so its ABGR lies in memory as R, G, B, A, and
  // its ARGB as B, G, R, A. The names look swapped but match the hook types.
  const int32_t kind = rgba ? kABGR : kARGBLibyuv;
  const uint64_t size = HookPackedBytes(frame.width, frame.height, 4);
  const uint32_t i420 = HookI420Bytes(frame.width, frame.height);
  uint8_t* buffer = nullptr;
  // Besides the allocator's limit, the frame must really hold a whole I420 picture, since the
  // conversion reads all three planes by width and height without looking at the length.
  if (size != 0 && size <= kCodecAlignedMaxSize && i420 != 0 && frame.Length() >= i420) {
    buffer = PackedBuffer(static_cast<uint32_t>(size));
  }
  if (buffer == nullptr) {
    HOOK_TRACE(kTraceTypeError, kTraceError, "VerifyAndAllocate fail");
    return 0;
  }
  // A failure is only traced; the conversion that follows still runs.
  if (memset_s(buffer, size, 0, size) != EOK) {
    HOOK_TRACE(kTraceTypeModule, kTraceError, rgba ? "memset_s failed" : "memset_s is failed");
  }
  const int32_t converted = ConvertI420ToVideoType(kind, frame.Buffer(), frame.width, frame.height,
                                                   buffer);
  if (converted == -1) {
    HOOK_TRACE(kTraceTypeModule, kTraceError, "ConvertFromI420(%d, %d, %d, 0x%08llx) failed!", kind,
               static_cast<int>(frame.width), static_cast<int>(frame.height),
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buffer)));
    return 0;
  }
  DataHookFrame record;
  record.type = hookType;
  record.codecType = kHookCodecNone;
  record.width = static_cast<int32_t>(frame.width);
  record.height = static_cast<int32_t>(frame.height);
  record.data = buffer;
  record.size = static_cast<uint32_t>(size);
  // The conversion's return value serves as the byte count; only -1 marks a failure.
  record.length = static_cast<uint32_t>(converted);
  record.timeStamp = frame.timeStamp;
  hook->OutputHookData(record);
  return 1;
}

int32_t ViEChannel::RawRgbHook(VideoFrame& frame, HookSlots& hooks) {
  // RGB has no buffer of the channel's own: without a buffer source there is nowhere to convert
  // to, and the pass ends.
  GetBufPtrCallback* source = BufferSourceNow(hooks);
  if (source == nullptr) {
    HOOK_TRACE(kTraceTypeModule, kTraceError, "_pGetBufPtrCallBack is NULL");
    return 0;
  }
  const uint32_t w = frame.width;
  const uint32_t h = frame.height;
  const uint64_t size = HookPackedBytes(w, h, 4);
  const uint32_t i420 = HookI420Bytes(w, h);
  if (size == 0 || size > 0xFFFFFFFFull || i420 == 0 || frame.Length() < i420) return 0;
  uint8_t* buffer = static_cast<uint8_t*>(source->GetBufPtr(static_cast<uint32_t>(size)));
  if (buffer == nullptr) {
    HOOK_TRACE(kTraceTypeModule, kTraceError, "_pDecRGBBuf is NULL");
    return 0;
  }
  const uint8_t* y = frame.Buffer();
  // The planes lie back to back. At 640 x 480, Y starts at 0, U at 307200 and V at 384000, with
  // chroma rows of 320 bytes and output rows of 2560.
  libyuv::I420ToARGB(y, static_cast<int>(w), y + w * h, static_cast<int>(w / 2), y + w * h * 5 / 4,
                     static_cast<int>(w / 2), buffer, static_cast<int>(w * 4), static_cast<int>(w),
                     static_cast<int>(h));
  DataHookFrame record;
  record.type = kHookTypeRgb;
  record.codecType = kHookCodecNone;
  record.width = static_cast<int32_t>(w);
  record.height = static_cast<int32_t>(h);
  record.data = buffer;
  record.size = static_cast<uint32_t>(size);
  record.length = static_cast<uint32_t>(size);
  record.timeStamp = frame.timeStamp;
  // Read again because GetBufPtr ran application code that may have removed the hook or ended the
  // pass; the converted picture is then simply dropped.
  if (DataHook* rgb = HookNow(hooks, &HookSlots::rgb)) rgb->OutputHookData(record);
  return 0;
}

int32_t ViEChannel::RawYuy2Hook(VideoFrame& frame, DataHook* hook) {
  const uint32_t w = frame.width;
  const uint32_t h = frame.height;
  const uint64_t size = HookPackedBytes(w, h, 2);
  const uint32_t i420 = HookI420Bytes(w, h);
  if (size == 0 || size > 0xFFFFFFFFull || i420 == 0 || frame.Length() < i420) return 0;
  // The buffer is kept between pictures of equal size. A set reallocate_ forces a fresh one even
  // then, and is cleared here so that this happens once per request.
  if (reallocate_ || yuy2BufferSize_ != size) {
    delete[] yuy2Buffer_;
    yuy2Buffer_ = nullptr;
    yuy2BufferSize_ = 0;
    reallocate_ = false;
  }
  if (yuy2Buffer_ == nullptr) {
    yuy2Buffer_ = new (std::nothrow) uint8_t[size];
    if (yuy2Buffer_ == nullptr) {
      HOOK_TRACE(kTraceTypeError, kTraceError, "new failed!");
      // The only negative result among the raw hooks: it tells a lack of memory apart from the 0
      // of a picture that was consumed or refused.
      return -1;
    }
    yuy2BufferSize_ = static_cast<uint32_t>(size);
  }
  ConvertI420ToYUY2(frame.Buffer(), yuy2Buffer_, w, h, 0);
  DataHookFrame record;
  record.type = kHookTypeYUY2;
  record.codecType = kHookCodecNone;
  record.width = static_cast<int32_t>(w);
  record.height = static_cast<int32_t>(h);
  record.data = yuy2Buffer_;
  record.size = static_cast<uint32_t>(size);
  record.length = static_cast<uint32_t>(size);
  record.timeStamp = frame.timeStamp;
  hook->OutputHookData(record);
  return 0;
}

// ------------------------------------------------------------------ pixel-buffer hooks

int32_t ViEChannel::NormalBuffer(uint32_t size) {
  // Kept while the size matches, so a reused buffer still contains the previous picture; only a
  // fresh allocation is zeroed. Returns 0 when normalBuffer_ is ready and -1 when memory ran out.
  if (normalBuffer_ != nullptr && normalBufferSize_ == size) return 0;
  delete[] normalBuffer_;
  normalBuffer_ = new (std::nothrow) uint8_t[size]();
  normalBufferSize_ = normalBuffer_ != nullptr ? size : 0;
  if (normalBuffer_ == nullptr) {
    HOOK_TRACE(kTraceTypeModule, kTraceError, "_hookNormalBuffer is NULL");
    return -1;
  }
  return 0;
}

namespace {

// The pixel buffer's NV12 or I420 picture as packed I420 into `dst`.
int32_t ChannelPixelBufferToI420(PixelBufferFrame& frame, uint8_t* dst, int32_t w, int32_t h) {
  // The planes can be read only while the base address is locked. A failed lock returns before the
  // unlock; every later path, an unsupported format included, passes through the unlock at the
  // end.
  if (frame.PixelBufferRefLockAddress() != 0) return -1;
  FramePlanes planes;
  int32_t result = frame.GetPlanes(&planes, false);
  // `dst` has to hold all three planes without padding. At 640 x 480, U starts at 307200 and V
  // 76800 bytes later, at 384000. The source strides may be wider than the picture; the copy drops
  // that padding.
  uint8_t* u = dst + w * h;
  uint8_t* v = u + (w / 2) * (h / 2);
  if (result == 0 && frame.m_imageType == kRawTypeNV12 && planes.count >= 2) {
    result = libyuv::NV12ToI420(planes.plane[0], planes.stride[0], planes.plane[1],
                                planes.stride[1], dst, w, u, w / 2, v, w / 2, w, h);
  } else if (result == 0 && frame.m_imageType == kRawTypeI420 && planes.count >= 3) {
    result = libyuv::I420Copy(planes.plane[0], planes.stride[0], planes.plane[1], planes.stride[1],
                              planes.plane[2], planes.stride[2], dst, w, u, w / 2, v, w / 2, w, h);
  } else {
    result = -1;
  }
  frame.PixelBufferRefUnlockAddress();
  return result;
}

}  // namespace

// The pixel-buffer counterpart of RunRawHooks. The picture is first converted to plain memory for
// each hook, and nothing is returned, so a failure just ends the remaining hooks. The RGB and
// texture slots are not served here.
void ViEChannel::PixelBufferHooks(PixelBufferFrame& frame, HookSlots& hooks) {
  if (frame.m_width <= 0 || frame.m_height <= 0) return;
  const int32_t w = frame.m_width;
  const int32_t h = frame.m_height;
  const uint32_t size = HookI420Bytes(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  // Remembers that normalBuffer_ already contains this picture, which saves the I420 hook a second
  // conversion. It stays false when the decoded hook used the application's buffer.
  bool normalHoldsPicture = false;
  if (HookNow(hooks, &HookSlots::decoded) != nullptr) {
    uint8_t* buffer = nullptr;
    if (GetBufPtrCallback* source = BufferSourceNow(hooks)) {
      buffer = static_cast<uint8_t*>(source->GetBufPtr(size));
      if (buffer == nullptr) {
        HOOK_TRACE(kTraceTypeLast, kTraceError, "_pDecYUVBuf is NULL");
        return;
      }
    } else {
      if (NormalBuffer(size) != 0) return;
      buffer = normalBuffer_;
      normalHoldsPicture = true;
    }
    ChannelPixelBufferToI420(frame, buffer, w, h);
    DataHookFrame record;
    record.type = kHookTypeI420;
    record.codecType = kHookCodecNone;
    record.width = w;
    record.height = h;
    record.data = buffer;
    record.size = size;
    record.length = size;
    record.timeStamp = frame.m_timeStamp;
    DataHook* decoded = HookNow(hooks, &HookSlots::decoded);
    if (decoded != nullptr) decoded->OutputHookData(record);
    // Runs after the hook, so what the hook changed in the buffer is what goes back to the frame.
    // A failure is traced and the following hooks still run.
    const int32_t ret = frame.convertVideoBufferToMTLTexture(buffer, size, 0, w, h, 0);
    if (ret != 0) {
      HOOK_TRACE(kTraceTypeModule, kTraceKeyError, "ConvertNormalBuffer2PixelBufferFrame ret = %d",
                 ret);
    }
  }
  if (DataHook* i420 = HookNow(hooks, &HookSlots::i420)) {
    // If the decoded hook used normalBuffer_, the I420 hook sees the picture as that hook left it,
    // edits included; otherwise it is converted from the frame now.
    if (!normalHoldsPicture) {
      if (NormalBuffer(size) != 0) return;
      ChannelPixelBufferToI420(frame, normalBuffer_, w, h);
    }
    DataHookFrame record;
    record.type = kHookTypeI420;
    record.codecType = kHookCodecNone;
    record.width = w;
    record.height = h;
    record.data = normalBuffer_;
    record.size = size;
    record.length = size;
    record.timeStamp = frame.m_timeStamp;
    i420->OutputHookData(record);
  }
  // The result has the opposite sense to RawPackedHook's: here 0 means go on, also for an empty
  // slot, and -1 ends the hooks.
  if (PixelBufferPackedHook(frame, HookNow(hooks, &HookSlots::rgba), kHookTypeRgba) != 0) return;
  if (PixelBufferPackedHook(frame, HookNow(hooks, &HookSlots::bgra), kHookTypeBgra) != 0) return;
  if (DataHook* yuy2 = HookNow(hooks, &HookSlots::yuy2)) {
    const uint64_t bytes = HookPackedBytes(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 2);
    if (reallocate_ || yuy2BufferSize_ != bytes) {
      delete[] yuy2Buffer_;
      yuy2Buffer_ = nullptr;
      yuy2BufferSize_ = 0;
      reallocate_ = false;
    }
    if (yuy2Buffer_ == nullptr && bytes <= 0xFFFFFFFFull) {
      yuy2Buffer_ = new (std::nothrow) uint8_t[bytes]();
      yuy2BufferSize_ = yuy2Buffer_ != nullptr ? static_cast<uint32_t>(bytes) : 0;
    }
    if (yuy2Buffer_ == nullptr) {
      HOOK_TRACE(kTraceTypeLast, kTraceError, "_pDecYUY2Buf is NULL");
      return;
    }
    HOOK_TRACE(kTraceTypeModule, kTraceError, "Currently do not support hook kVideoYUY2 type");
    DataHookFrame record;
    record.type = kHookTypeYUY2;
    record.codecType = kHookCodecNone;
    record.width = w;
    record.height = h;
    record.data = yuy2Buffer_;
    record.size = yuy2BufferSize_;
    record.length = yuy2BufferSize_;
    record.timeStamp = frame.m_timeStamp;
    yuy2->OutputHookData(record);
  }
}

// 0 to go on with the next hook, -1 to end the hooks.
int32_t ViEChannel::PixelBufferPackedHook(PixelBufferFrame& frame, DataHook* hook,
                                          int32_t hookType) {
  if (hook == nullptr) return 0;
  const int32_t w = frame.m_width;
  const int32_t h = frame.m_height;
  const uint64_t size = HookPackedBytes(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 4);
  uint8_t* buffer = size != 0 && size <= kCodecAlignedMaxSize
                        ? PackedBuffer(static_cast<uint32_t>(size))
                        : nullptr;
  if (buffer == nullptr) {
    HOOK_TRACE(kTraceTypeError, kTraceError, "VerifyAndAllocate fail");
    return -1;
  }
  // Cleared for every picture because the hook is called below even if the lock fails or the
  // format is neither I420 nor NV12. It then sees zeros instead of the picture left by an earlier
  // call.
  memset_s(buffer, size, 0, size);
  const bool rgba = hookType == kHookTypeRgba;
  if (frame.PixelBufferRefLockAddress() == 0) {
    FramePlanes planes;
    if (frame.GetPlanes(&planes, false) == 0) {
      // As in RawPackedHook, libyuv's ABGR gives R, G, B, A in memory. The strides come from the
      // planes, while the output rows are packed at w * 4 bytes, 2560 for a width of 640.
      if (frame.m_imageType == kRawTypeI420 && planes.count >= 3) {
        (rgba ? libyuv::I420ToABGR : libyuv::I420ToARGB)(
            planes.plane[0], planes.stride[0], planes.plane[1], planes.stride[1], planes.plane[2],
            planes.stride[2], buffer, w * 4, w, h);
      } else if (frame.m_imageType == kRawTypeNV12 && planes.count >= 2) {
        (rgba ? libyuv::NV12ToABGR : libyuv::NV12ToARGB)(planes.plane[0], planes.stride[0],
                                                         planes.plane[1], planes.stride[1], buffer,
                                                         w * 4, w, h);
      }
    }
    frame.PixelBufferRefUnlockAddress();
  }
  DataHookFrame record;
  record.type = hookType;
  record.codecType = kHookCodecNone;
  record.width = w;
  record.height = h;
  record.data = buffer;
  record.size = static_cast<uint32_t>(size);
  record.length = static_cast<uint32_t>(size);
  record.timeStamp = frame.m_timeStamp;
  hook->OutputHookData(record);
  return 0;
}

// ------------------------------------------------------------------ detection

int32_t ViEChannel::SetEnableVQA(int32_t enable) {
  std::lock_guard<std::mutex> lock(ChannelVqaMutex());
  // Passing 0 changes nothing and returns 0: the count is not lowered, so detection goes on for
  // every channel of the process once it was enabled.
  if (enable != 0) {
    HOOK_TRACE(kTraceTypeModule, kTraceInfo, "SetEnableVQA:%d", enable);
    g_channelVqaCount.fetch_add(1);
  }
  return 0;
}

void ViEChannel::DetectBlack(const VideoFrame& frame) {
  // Relaxed order is enough, as the count guards no other data; a channel that sees the change
  // late merely starts detecting a picture later.
  if (g_channelVqaCount.load(std::memory_order_relaxed) <= 0) return;
  if (detector_ == nullptr) detector_ = new (std::nothrow) VideoDetectImpl();
  if (detector_ == nullptr) return;
  // The value before the increment is tested, so the very first picture is examined and then one
  // in every kViEBlackDetectPeriod. The detector is created only when detection is on; if that
  // fails, it is tried again with the next picture.
  const uint64_t taken = blackPictures_++;
  if (taken % kViEBlackDetectPeriod == 0) {
    VideoDetectPicture picture;
    picture.width = static_cast<int32_t>(frame.width);
    picture.height = static_cast<int32_t>(frame.height);
    picture.data = frame.Buffer();
    picture.videoType = kVideoDetectPictureI420;
    // The detector reads the whole I420 picture: a short buffer is not
    // examined.
    const uint32_t needed = HookI420Bytes(frame.width, frame.height);
    // A picture too short to examine counts as not black, so it can also end a black state
    // reported earlier.
    const int32_t black =
        needed != 0 && frame.Length() >= needed ? detector_->BlackDetect(picture) : 0;
    ReportBlackState(black != 0 ? 1 : 0, frame.width, frame.height);
  }
  vqaScore_ = 0;
}

void ViEChannel::ReportBlackState(int32_t state, uint32_t width, uint32_t height) {
  // Only changes are reported: a screen that stays black for a thousand examined pictures yields
  // one event when it turns black and one when it recovers.
  if (state == blackState_) return;
  const int64_t now = NowMs();
  // Entering black reports 0, leaving it reports how long it lasted. Black noted at 10000 ms and
  // ended at 12500 ms gives a time of 2500. This reads blackStateMs_ before it is overwritten at
  // the end.
  const int64_t elapsed = state == 1 ? 0 : now - blackStateMs_;
  char parts[5][kOpsNumberPartSize] = {};
  DotArgsJosn("blackstate", state, parts[0], kOpsNumberPartSize);
  DotArgsJosn("width", static_cast<int32_t>(width), parts[1], kOpsNumberPartSize);
  DotArgsJosn("height", static_cast<int32_t>(height), parts[2], kOpsNumberPartSize);
  DotArgsJosn("time", elapsed, parts[3], kOpsNumberPartSize);
  DotArgsJosn("channelid", channelId_, parts[4], kOpsNumberPartSize);
  const char* list[5] = {parts[0], parts[1], parts[2], parts[3], parts[4]};
  DotEventArgs(kOpsEventRecvBlack, 5, list);
  blackState_ = state;
  blackStateMs_ = now;
}

// ------------------------------------------------------------------ queries

int32_t ViEChannel::SetEnableDering(int32_t flag) {
  // Atomic, so it can be set from any thread without the state lock that guards the other
  // settings.
  dering_.store(flag);
  return 0;
}

int32_t ViEChannel::GetDecodedSize(int32_t kind, uint32_t* width, uint32_t* height) {
  if (width == nullptr || height == nullptr) return -1;
  {
    CriticalSectionScoped cs(stateCritSect_);
    // Once a picture size is known, the answer comes from the channel's own record: kinds 0 and 1
    // give the last size, 2 the smallest, 3 the largest. Any other kind leaves the outputs as the
    // caller set them. Before the first size the coding module is asked, whatever the kind.
    if (lastWidth_ != 0 && lastHeight_ != 0) {
      if (kind == 0 || kind == 1) {
        *width = lastWidth_;
        *height = lastHeight_;
      } else if (kind == 2) {
        *width = minWidth_;
        *height = minHeight_;
      } else if (kind == 3) {
        *width = maxWidth_;
        *height = maxHeight_;
      }
      return 0;
    }
  }
  if (vcm_ != nullptr) vcm_->GetDecodedSize(width, height);
  return 0;
}

int32_t ViEChannel::GetDecodedVQAScore(int32_t, int32_t* score) {
  if (score != nullptr) *score = vqaScore_;
  return 0;
}

int32_t ViEChannel::GetChrDecoderStatistics(int32_t, ViEDecoderStatistics* statistics) {
  if (statistics == nullptr) return -1;
  {
    // Width of the lock matters: the four values are read together, and the lock is released
    // before the coding module is called.
    CriticalSectionScoped cs(stateCritSect_);
    statistics->frameRate = outputFrameRate_;
    statistics->outputFrameRate = outputFrameRate_;
    statistics->decodeDelayMs = decodeDelayMs_;
    statistics->renderQueueDelayMs = renderQueueDelayMs_;
  }
  // The channel's own values are already filled in when this returns -1 for a missing coding
  // module.
  return vcm_ != nullptr ? vcm_->GetDecoderStatistics(&statistics->coding) : -1;
}

int32_t ViEChannel::GetDecFrameRate(int32_t kind, float* value) {
  return vcm_ != nullptr ? vcm_->DecoderStatistic(kind, value) : -1;
}

int32_t ViEChannel::EnableCalculateFreezeTime(int32_t flag) {
  return vcm_ != nullptr ? vcm_->EnableCalculateFreezeTime(flag) : -1;
}

int32_t ViEChannel::GetVideoProfile(int16_t* profile) {
  return vcm_ != nullptr ? vcm_->GetVideoProfile(profile) : -1;
}

int32_t ViEChannel::SetArsParam(const uint8_t* block) {
  CriticalSectionScoped cs(stateCritSect_);
  // The null test comes first and short-circuits the copy. The block has no length argument, so
  // the caller must supply at least kViEArsParamBytes readable bytes; the copy fails rather than
  // overrun arsParam_.
  if (block == nullptr || memcpy_s(arsParam_, sizeof(arsParam_), block, kViEArsParamBytes) != EOK) {
    HOOK_TRACE(kTraceTypeModule, kTraceError, "memcpy_s failed");
    return -1;
  }
  return 0;
}

int32_t ViEChannel::GetArsParam(uint8_t* block) {
  CriticalSectionScoped cs(stateCritSect_);
  // The reverse copy: `block` needs room for kViEArsParamBytes. The lock keeps a concurrent
  // SetArsParam from being read half written.
  if (block == nullptr || memcpy_s(block, kViEArsParamBytes, arsParam_, sizeof(arsParam_)) != EOK) {
    HOOK_TRACE(kTraceTypeModule, kTraceError, "memcpy_s failed");
    return -1;
  }
  return 0;
}

int32_t ViEChannel::InitRecordParams(VCMRecordSlot* slot) {
  return vcm_ != nullptr ? vcm_->InitRecordParams(slot) : -1;
}
int32_t ViEChannel::StartRecord(int32_t decodedImage) {
  return vcm_ != nullptr ? vcm_->StartRecord(decodedImage) : -1;
}
int32_t ViEChannel::PauseRecord() { return vcm_ != nullptr ? vcm_->PauseRecord() : -1; }
int32_t ViEChannel::StopRecord() { return vcm_ != nullptr ? vcm_->StopRecord() : -1; }
int32_t ViEChannel::ForceIdrRequest() { return vcm_ != nullptr ? vcm_->ForceIdrRequest() : -1; }

int32_t ViEChannel::SetNativeWindow(void* window, int32_t cropType) {
  // The setters from here on ask the coding module first and record a value only when it returned
  // 0, so DisplaySettings does not show a setting that was refused. The module is called without
  // the state lock held.
  const int32_t result = vcm_ != nullptr ? vcm_->StoreNativeWindow(window, cropType) : -1;
  if (result != 0) return result;
  CriticalSectionScoped cs(stateCritSect_);
  display_.window = window;
  display_.cropType = cropType;
  return 0;
}
int32_t ViEChannel::GetSnapshot() { return vcm_ != nullptr ? vcm_->ReservedDecoderQuery() : -1; }
int32_t ViEChannel::SetDisplayOrientation(int32_t value) {
  const int32_t result = vcm_ != nullptr ? vcm_->SetReservedDecoderHookB(value) : -1;
  if (result != 0) return result;
  CriticalSectionScoped cs(stateCritSect_);
  display_.orientation = value;
  return 0;
}
int32_t ViEChannel::SetDisplayMode(int32_t value) {
  const int32_t result = vcm_ != nullptr ? vcm_->SetReservedDecoderHookC(value) : -1;
  if (result != 0) return result;
  CriticalSectionScoped cs(stateCritSect_);
  display_.displayMode = value;
  return 0;
}
int32_t ViEChannel::SetDevOrientation(int32_t on) {
  // The module is asked without being told `on`; the value is kept only in the channel's display
  // settings.
  const int32_t result = vcm_ != nullptr ? vcm_->ReservedDevOrientation() : -1;
  if (result != 0) return result;
  CriticalSectionScoped cs(stateCritSect_);
  display_.devOrientation = on;
  return 0;
}
int32_t ViEChannel::MirrorRenderStream(int32_t first, int32_t second) {
  // The three scale words a decoder that renders itself would take, at
  // their neutral values.
  const int32_t result =
      vcm_ != nullptr ? vcm_->SetReservedDecoderHookD(first, second, 1.0f, 0.0f, 0.0f) : -1;
  if (result != 0) return result;
  CriticalSectionScoped cs(stateCritSect_);
  display_.mirrorX = first;
  display_.mirrorY = second;
  return 0;
}
int32_t ViEChannel::SetScaleRate() { return vcm_ != nullptr ? vcm_->ReservedScaleRate() : -1; }

int32_t ViEChannel::SetEnableSuperResolution(int32_t enable, int32_t value) {
  // Recorded without asking the coding module, so this works before one exists and cannot fail.
  CriticalSectionScoped cs(stateCritSect_);
  display_.superResolution = enable;
  display_.superResolutionValue = value;
  return 0;
}

ViEChannelDisplaySettings ViEChannel::DisplaySettings() {
  // Returns a copy made under the lock, so the caller gets fields that belong together and may
  // keep them after later changes. The window in it is just the stored pointer.
  CriticalSectionScoped cs(stateCritSect_);
  return display_;
}

}  // namespace oxe_engine
