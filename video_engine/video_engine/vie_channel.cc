// ViEChannel: construction, input, the picture hand-off, the delivery thread
// and the notifications. Hooks, observers and queries are in
// vie_channel_hooks.cc.
#include "video_engine/video_engine/vie_channel.h"

#include <atomic>
#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_channel_frame_merge.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_engine/video_detect.h"
#include "video_engine/video_engine/vie_frame_records.h"

namespace oxe_engine {

namespace {

std::atomic<int> g_destructionsAwaitingDelivery{0};

constexpr int64_t kChannelInputLogMs = 1000;
constexpr uint32_t kChannelNullPacketLogEvery = 1000;
constexpr int32_t kChannelRenderDelayMs = 10;
constexpr int32_t kChannelCodecNoRegister1 = 22;
constexpr int32_t kChannelCodecNoRegister2 = 23;

// Codec-level frame type of a received frame: key and delta as they are,
// the third kind is an alternate reference, anything else is skipped.
int32_t ChannelInputFrameType(int32_t inputType) {
  switch (inputType) {
    case 0:
      return kCodecFrameKey;
    case 1:
      return kCodecFrameDelta;
    case 2:
      return kCodecFrameAltRef;
    default:
      return kCodecFrameSkipped;
  }
}

bool SameRect(const FrameRect& a, const FrameRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void WipeAndFree(VideoFrame& frame) {
  if (frame.Buffer() != nullptr && frame.Size() != 0) {
    memset_s(frame.Buffer(), frame.Size(), 0, frame.Size());
  }
  frame.FreeBuffer();
}

}  // namespace

#define CH_TRACE(type, level, ...) OXEV_TRACE((type), (level), TraceId(), __VA_ARGS__)

ViEChannel::ViEChannel(int32_t channelId, int32_t engineId, int32_t numberOfCores,
                       ProcessThread* processThread, int32_t channelKind, int32_t mergeFlag,
                       const ViEChannelOptions& options)
    : ViEFrameProviderBase(channelId, engineId),
      channelId_(channelId),
      engineId_(engineId),
      numberOfCores_(numberOfCores),
      channelKind_(channelKind),
      mergeFlag_(mergeFlag),
      processThread_(processThread),
      clock_(options.clock != nullptr ? options.clock : platform::os::Clock::Process()),
      manualDelivery_(options.manualDelivery),
      callbackCritSect_(CriticalSectionWrapper::Create()),
      keyFrameCritSect_(CriticalSectionWrapper::Create()),
      sendEncoderCritSect_(CriticalSectionWrapper::Create()),
      deliverCritSect_(CriticalSectionWrapper::Create()),
      hookCritSect_(CriticalSectionWrapper::Create()),
      stateCritSect_(CriticalSectionWrapper::Create()),
      inputCritSect_(CriticalSectionWrapper::Create()),
      deliverEvent_(options.deliverEvent != nullptr ? options.deliverEvent
                                                    : EventWrapper::Create()),
      deliverThread_(ThreadWrapper::Create(&ViEChannel::DeliverThreadRun, this, kNormalPriority,
                                           kDeliverToRenderThreadName)),
      observerCritSect_(CriticalSectionWrapper::Create()) {
  pendingTexture_.textureId = -1;
  windowStartMs_ = NowMs();
  memset_s(arsParam_, sizeof(arsParam_), 0, sizeof(arsParam_));
  CreateHookBridges();
  vcm_ = VideoCodingModule::Create(ViETraceId(engineId, channelId), channelKind, clock_);
  if (mergeFlag != 0) {
    ownMerge_ = new (std::nothrow) ViEChannelFrameMerge(channelId, mergeFlag);
    mergeSink_.store(ownMerge_);
  }
  CH_TRACE(kTraceTypeModule, kTraceRoutineInfo,
           "ViEChannel::ViEChannel(channelId: %d, engineId: %d) - Constructor", channelId,
           engineId);
}

int ViEChannel::DestructionsAwaitingDeliveryForTesting() {
  return g_destructionsAwaitingDelivery.load();
}

ViEChannel::~ViEChannel() {
  CH_TRACE(kTraceTypeModule, kTraceRoutineInfo, "ViEChannel Destructor, channelId: %d, engineId: %d",
           channelId_, engineId_);
  bool threadEnded = true;
  if (threadStarted_.load() && deliverThread_ != nullptr) {
    deliverThread_->SetNotAlive();
    if (deliverEvent_ != nullptr) deliverEvent_->Set();
    g_destructionsAwaitingDelivery.fetch_add(1);
    const bool stopped = deliverThread_->Stop();
    g_destructionsAwaitingDelivery.fetch_sub(1);
    if (!stopped) {
      threadEnded = false;
      CH_TRACE(kTraceTypeModule, kTraceKeyWarning, "could not stop _deliverFrameThread thread");
    }
  }
  if (vcm_ != nullptr) {
    vcm_->RegisterReceiveCallback(nullptr);
    vcm_->DeregisterDecodeFrameChangedCallback();
    vcm_->DeregisterDecodeKeyFrameCallback();
    vcm_->DeregisterDecodeSuperFailedCallback();
    vcm_->DeregisterDecodingDataHook();
    vcm_->RegisterDecodedDataHook(nullptr);
    vcm_->DeregisterDecoderIDRRequest();
    vcm_->DereregisterHardDecodeErrorNotify();
    vcm_->DeregisterDecoderFreezeCallback();
    vcm_->DeregisterDecoderPTChangedCallback();
    if (processThread_ != nullptr) processThread_->DeRegisterModule(vcm_);
    VideoCodingModule::Destroy(vcm_);
    vcm_ = nullptr;
  }
  // A thread that did not stop still uses its object and the event.
  if (threadEnded) {
    delete deliverThread_;
    delete deliverEvent_;
  }
  DestroyHookBridges();
  // Once the delivery thread has stopped no picture is on its way to the
  // merge part (a thread that did not stop keeps it).
  mergeSink_.store(nullptr);
  if (threadEnded) delete ownMerge_;
  ownMerge_ = nullptr;
  WipeAndFree(lastFrame_);
  WipeAndFree(pendingFrame_);
  delete observerCritSect_;
  delete stateCritSect_;
  delete inputCritSect_;
  delete hookCritSect_;
  delete deliverCritSect_;
  delete sendEncoderCritSect_;
  delete keyFrameCritSect_;
  delete callbackCritSect_;
}

int32_t ViEChannel::TraceId() const { return ViETraceId(engineId_, channelId_); }

bool ViEChannel::DeliverThreadRun(void* obj) {
  return static_cast<ViEChannel*>(obj)->DeliverFrameToRender();
}

int32_t ViEChannel::Init() {
  CH_TRACE(kTraceTypeModule, kTraceRoutineInfo, "%s", "Init");
  if (vcm_ == nullptr) {
    CH_TRACE(kTraceTypeModule, kTraceKeyError, "VCM::RegisterModule(vcm) failure");
    return -1;
  }
  vcm_->InitializeReceiver();
  vcm_->RegisterReceiveCallback(this);
  vcm_->SetRenderDelay(kChannelRenderDelayMs);
  vcm_->RegisterDecodeFrameChangedCallback(this);
  vcm_->RegisterDecodeKeyFrameCallback(this);
  vcm_->RegisterDecodeSuperFailedCallback(this);
  if (processThread_ != nullptr && processThread_->RegisterModule(vcm_) != 0) {
    CH_TRACE(kTraceTypeModule, kTraceKeyError, "VCM::RegisterModule(vcm) failure");
    return -1;
  }
  if (channelKind_ == kViEChannelDecoder && !manualDelivery_ && !threadStarted_.load()) {
    unsigned int id = 0;
    if (deliverThread_ == nullptr || deliverEvent_ == nullptr || !deliverThread_->Start(id)) {
      CH_TRACE(kTraceTypeModule, kTraceWarning, "could not start _deliverFrameThread thread");
    } else {
      threadStarted_.store(true);
    }
  }
  return 0;
}

// ------------------------------------------------------------------ input

void ViEChannel::CountInput(int32_t frameType) {
  const int64_t now = NowMs();
  if (inputStatMs_ == 0) inputStatMs_ = now;
  ++inputFrames_;
  if (now - inputStatMs_ > kChannelInputLogMs) {
    CH_TRACE(kTraceTypeRecv, kTraceInfo,
             "MaxDecoderWidth: %d, MaxDecoderHeight: %d, channelId: %d, num: %lld, frametype: %d",
             maxDecoderWidth_, maxDecoderHeight_, channelId_,
             static_cast<long long>(inputFrames_), frameType);
    inputFrames_ = 0;
    inputStatMs_ = now;
  }
}

int32_t ViEChannel::InputData(const DecoderInputRecord& frame) {
  return InputDataEx(frame, nullptr, 0);
}

int32_t ViEChannel::InputDataEx(const DecoderInputRecord& frame, const FrameRect* position,
                                int32_t usePosition) {
  CriticalSectionScoped input(inputCritSect_);
  CountInput(frame.frameType);
  if (decodeStart_.load() == 0) return 0;
  if (vcm_ == nullptr) {
    CH_TRACE(kTraceTypeModule, kTraceError, "_vcm is NULL!");
    return -1;
  }
  if (position != nullptr && usePosition != 0) {
    CriticalSectionScoped cs(stateCritSect_);
    if (!SameRect(*position, position_)) {
      CH_TRACE(kTraceTypeModule, kTraceInfo, "channel:%d, position:L:%d,T:%d,W:%d,H:%d",
               channelId_, position->x, position->y, position->width, position->height);
    }
    position_ = *position;
  }
  return DecodeInput(frame, position);
}

int32_t ViEChannel::DecodeInput(const DecoderInputRecord& frame, const FrameRect* position) {
  int32_t failure = 0;
  // A negative length from the caller is no frame at all.
  if (frame.data == nullptr || frame.length < 0) {
    if (nullPackets_ % kChannelNullPacketLogEvery == 0) {
      CH_TRACE(kTraceTypeModule, kTraceWarning, "input params: pcPacket is NULL!");
    }
    ++nullPackets_;
    vcm_->Decode(0, nullptr, &failure);
    return 0;
  }
  // The image only points at the caller's bytes for the decode call, so it
  // lives on the stack: no allocation per received frame.
  EncodedImage image(frame.data, static_cast<uint32_t>(frame.length),
                     static_cast<uint32_t>(frame.length));
  image._timeStamp = frame.timeStamp;
  image._captureTimeMs = frame.time;
  image._captureTimeKind = 0;
  image._frameType = ChannelInputFrameType(frame.frameType);
  image._payloadType = frame.payloadType;
  image._completeFrame = true;
  image._codecType = kVideoCodecUnknown;
  if (position != nullptr) image._positionRect = *position;
  vcm_->Decode(1, &image, &failure);
  nullPackets_ = 0;
  return 0;
}

int32_t ViEChannel::SetReceiveCodec(const VideoCodec& codec) {
  {
    CriticalSectionScoped cs(stateCritSect_);
    maxDecoderWidth_ = codec.width;
    maxDecoderHeight_ = codec.height;
  }
  CH_TRACE(kTraceTypeModule, kTraceInfo, "SetMaxDecoderSize w:%u h:%u",
           static_cast<unsigned>(codec.width), static_cast<unsigned>(codec.height));
  if (codec.codecType == kChannelCodecNoRegister1 || codec.codecType == kChannelCodecNoRegister2) {
    return 0;
  }
  if (vcm_ == nullptr || vcm_->RegisterReceiveCodec(&codec, numberOfCores_, 0) != 0) {
    CH_TRACE(kTraceTypeModule, kTraceKeyError, "Could not register decoder");
    return -1;
  }
  return 0;
}

void ViEChannel::SetDecodeStartFlag(int32_t flag) {
  // A stop is marked first: a picture's pass under way (the caller's own,
  // when a callback of it stops the channel) raises none of its callbacks
  // after this mark; a start clears it once the coding module runs again.
  if (flag == 0) stopMark_.store(true);
  if (vcm_ != nullptr) vcm_->SetThreadStopFlag(flag ^ 1);
  decodeStart_.store(flag);
  if (flag != 0) stopMark_.store(false);
}

int32_t ViEChannel::RegisterSendEncoder(int32_t encoderId) {
  CH_TRACE(kTraceTypeModule, kTraceInfo, "%s", "RegisterSendEncoder");
  CriticalSectionScoped cs(sendEncoderCritSect_);
  sendEncoderId_ = encoderId;
  return 0;
}

int32_t ViEChannel::SendEncoderId() {
  CriticalSectionScoped cs(sendEncoderCritSect_);
  return sendEncoderId_;
}

// ------------------------------------------------------------------ pictures

void ViEChannel::TrackPicture(uint32_t width, uint32_t height, bool raw) {
  CriticalSectionScoped cs(stateCritSect_);
  if (width != lastWidth_ || height != lastHeight_) {
    reallocate_ = true;
    if (raw) mergeSizeChanged_.store(1);
    lastWidth_ = width;
    lastHeight_ = height;
  }
  if (maxWidth_ != 0 && minWidth_ != 0 && maxHeight_ != 0 && minHeight_ != 0) {
    if (width > maxWidth_) maxWidth_ = width;
    if (width < minWidth_) minWidth_ = width;
    if (height > maxHeight_) maxHeight_ = height;
    if (height < minHeight_) minHeight_ = height;
  } else {
    maxWidth_ = minWidth_ = width;
    maxHeight_ = minHeight_ = height;
  }
}

void ViEChannel::CountOutputFrame(int64_t now) {
  CriticalSectionScoped cs(stateCritSect_);
  ++windowFrames_;
  const int64_t elapsed = now - windowStartMs_;
  if (elapsed >= 1000) {
    outputFrameRate_ = static_cast<uint32_t>(windowFrames_ * 1000 / static_cast<uint64_t>(elapsed));
    windowFrames_ = 0;
    windowStartMs_ = now;
  }
}

int32_t ViEChannel::FrameToRender(VideoFrame& frame) {
  CriticalSectionScoped cs(callbackCritSect_);
  PassMark pass(stopMark_);
  const int64_t now = NowMs();
  if (frame.beforeEncodeTimeMs != 0) {
    CriticalSectionScoped st(stateCritSect_);
    decodeDelayMs_ = static_cast<int32_t>(now - frame.beforeEncodeTimeMs);
    frame.beforeEncodeTimeMs = now;
  }
  TrackPicture(frame.width, frame.height, true);
  DetectBlack(frame);
  CountOutputFrame(now);
  // Marked as the slots are read, so a deregistration either sees this
  // call or this call sees the deregistration.
  std::optional<CallGate::Call> call;
  HookSlots hooks = ReadHooks(&call);
  const int32_t hooked = RunRawHooks(frame, hooks);
  if (hooked <= 0) return hooked;
  {
    CriticalSectionScoped dl(deliverCritSect_);
    frame.SwapFrame(pendingFrame_);
    frame.SetLength(0);
    // The buffer going back to the coding module keeps the words of an
    // older picture; a stale time mark would be read as this one's.
    frame.beforeEncodeTimeMs = 0;
    if (deliverEvent_ != nullptr) deliverEvent_->Set();
  }
  return 0;
}

int32_t ViEChannel::FrameToRender(const VCMTextureFrameRecord& frame) {
  CH_TRACE(kTraceTypeModule, kTraceDebug, "FrameToRender, 0x%08llx %d",
           static_cast<unsigned long long>(frame.textureHandle), static_cast<int>(frame.textureId));
  CriticalSectionScoped cs(callbackCritSect_);
  PassMark pass(stopMark_);
  std::optional<CallGate::Call> call;
  HookSlots hooks = ReadHooks(&call);
  if (DataHook* texture = HookNow(hooks, &HookSlots::texture)) {
    DataHookFrame record;
    record.type = kHookTypeTexture;
    record.codecType = kHookCodecNone;
    record.width = static_cast<int32_t>(frame.width);
    record.height = static_cast<int32_t>(frame.height);
    record.timeStamp = static_cast<int64_t>(frame.timeStamp);
    record.texture = static_cast<uintptr_t>(frame.textureHandle);
    record.textureId = static_cast<int32_t>(frame.textureId);
    texture->OutputHookData(record);
  }
  // Stopped or deleted from inside the hook: the picture goes no further.
  if (PassEnded()) return 0;
  CriticalSectionScoped dl(deliverCritSect_);
  pendingTexture_ = frame;
  if (deliverEvent_ != nullptr) deliverEvent_->Set();
  return 0;
}

void ViEChannel::ClearLastPicture() {
  CriticalSectionScoped dl(deliverCritSect_);
  // The delivery thread may be handing the last picture out with the lock
  // released: the wipe is its own, at its next pass, which is woken for it.
  // Until then the picture is neither delivered again nor copied.
  if (lastFrame_.Length() == 0 || wipeLastAsked_) return;
  wipeLastAsked_ = true;
  if (deliverEvent_ != nullptr) deliverEvent_->Set();
}

void ViEChannel::WipeLastIfAskedLocked() {
  if (!wipeLastAsked_) return;
  wipeLastAsked_ = false;
  if (lastFrame_.Length() == 0) return;
  WipeAndFree(lastFrame_);
  VideoFrame empty;
  lastFrame_.SwapFrame(empty);
}

int32_t ViEChannel::FrameToRender(PixelBufferFrame& frame) {
  ClearLastPicture();
  CriticalSectionScoped cs(callbackCritSect_);
  PassMark pass(stopMark_);
  const int64_t now = NowMs();
  if (frame.m_timeStampForDelayCount != 0) {
    CriticalSectionScoped st(stateCritSect_);
    decodeDelayMs_ = static_cast<int32_t>(now - frame.m_timeStampForDelayCount);
    frame.m_timeStampForDelayCount = now;
  }
  TrackPicture(static_cast<uint32_t>(frame.m_width), static_cast<uint32_t>(frame.m_height), false);
  CountOutputFrame(now);
  {
    std::optional<CallGate::Call> call;
    HookSlots hooks = ReadHooks(&call);
    PixelBufferHooks(frame, hooks);
  }
  // Stopped or deleted from inside a hook: the picture goes no further.
  if (PassEnded()) return 0;
  DeliverPixelBufferFrame(frame, 0, 0);
  return 0;
}

// ------------------------------------------------------------------ delivery

bool ViEChannel::DeliverFrameToRender() {
  if (deliverEvent_ == nullptr) return false;
  const EventTypeWrapper waited = deliverEvent_->Wait(kViEDeliverWaitMs);
  if (waited == kEventTimeout) {
    CH_TRACE(kTraceTypeLast, kTraceDebug, "wait timeout, render last image!");
    {
      CriticalSectionScoped dl(deliverCritSect_);
      WipeLastIfAskedLocked();
      if (lastFrame_.Length() == 0) return true;
    }
    DeliverLast();
    return true;
  }
  if (waited != kEventSignaled) return true;
  ViETextureFrame texture;
  bool haveTexture = false;
  {
    CriticalSectionScoped dl(deliverCritSect_);
    if (pendingTexture_.textureHandle != 0 && pendingTexture_.textureId >= 0) {
      texture.nativeHandle = pendingTexture_.textureHandle;
      // The provider's texture record has no id word of its own: the
      // decoder's texture id travels in the handle count.
      texture.handleCount = static_cast<int32_t>(pendingTexture_.textureId);
      texture.width = static_cast<int32_t>(pendingTexture_.width);
      texture.height = static_cast<int32_t>(pendingTexture_.height);
      haveTexture = true;
      pendingTexture_ = VCMTextureFrameRecord();
      pendingTexture_.textureId = -1;
    }
  }
  if (haveTexture) {
    PassMark pass(stopMark_);
    DeliverTextureFrame(texture, 0, 0);
  }
  DeliverPending();
  return true;
}

void ViEChannel::DeliverPending() {
  {
    CriticalSectionScoped dl(deliverCritSect_);
    WipeLastIfAskedLocked();
    if (pendingFrame_.Length() == 0) return;
    pendingFrame_.SwapFrame(lastFrame_);
    pendingFrame_.SetLength(0);
    if (lastFrame_.beforeEncodeTimeMs != 0) {
      CriticalSectionScoped st(stateCritSect_);
      renderQueueDelayMs_ = static_cast<int32_t>(NowMs() - lastFrame_.beforeEncodeTimeMs);
    }
    if (mergeFlag_ != 0) {
      // The merge only draws into its splice picture (its own thread hands
      // that to the renderer), so it may run under the lock.
      if (mergeLeft_) return;
      ViEChannelMergeSink* merge = mergeSink_.load();
      FrameRect position = Position();
      const int32_t changed = mergeSizeChanged_.exchange(0);
      if (merge != nullptr) merge->DeliverFrameEx(channelId_, lastFrame_, &position, changed);
      return;
    }
  }
  // A new picture's delivery to the renders ends its decode's pass: their
  // callbacks ask the channel's stop mark first, so a stop or deletion of
  // the decoder inside one of them ends the rest of the picture's (as one
  // inside the decode's own callbacks keeps it from the renders). The last
  // picture drawn again while none comes is the renders' own.
  PassMark pass(stopMark_);
  DeliverLast();
}

void ViEChannel::DeliverLast() {
  // The renderers reach the application (size callback, render hook), which
  // may call the decoder of this channel: no lock of the picture path is
  // held. Only this thread moves or frees the last picture (under the lock);
  // the decoding thread meanwhile hands over the next picture, and a copy
  // of the last one (LastPicture) only reads it.
  DeliverFrame(lastFrame_, 1, 0);
}

void ViEChannel::SetMergeSink(ViEChannelMergeSink* sink) {
  // The deliver lock makes sure no merged picture is in flight to the old
  // sink once this returns.
  CriticalSectionScoped dl(deliverCritSect_);
  mergeSink_.store(sink);
}

int32_t ViEChannel::UpdatePostion() {
  ViEChannelMergeSink* merge = mergeSink_.load();
  return merge != nullptr ? merge->UpdatePostion(channelId_) : 0;
}

int32_t ViEChannel::RemoveStreamEx() {
  // Under the deliver lock: the merge part's rectangle is the delivery
  // thread's, and no merged picture of this channel follows the removal.
  CriticalSectionScoped dl(deliverCritSect_);
  mergeLeft_ = true;
  ViEChannelMergeSink* merge = mergeSink_.load();
  if (merge != nullptr) merge->RemoveStreamEx(channelId_);
  return 0;
}

int32_t ViEChannel::LastPicture(VideoFrame* out) {
  if (out == nullptr) return -1;
  CriticalSectionScoped dl(deliverCritSect_);
  const bool lastGone = wipeLastAsked_;
  const VideoFrame& newest = pendingFrame_.Length() != 0 ? pendingFrame_ : lastFrame_;
  if (newest.Length() == 0 || (&newest == &lastFrame_ && lastGone)) return -1;
  return out->CopyFrame(newest) == 0 ? 0 : -1;
}

FrameRect ViEChannel::Position() {
  CriticalSectionScoped cs(stateCritSect_);
  return position_;
}

// ------------------------------------------------------------------ notifications

void ViEChannel::SetNotifySlot(NotifySlot* slot, ViEChannelNotifyCallback callback, void* user) {
  {
    CriticalSectionScoped cs(keyFrameCritSect_);
    slot->callback = callback;
    slot->user = user;
  }
  // Inside a DeferredGateWaits scope the wait is the scope's (the flat
  // interface frees the replaced target after it).
  notifyGate_.WaitForCallsElsewhereOrDefer();
}

ViEChannel::NotifySlot ViEChannel::ReadNotifySlot(const NotifySlot& slot) {
  CriticalSectionScoped cs(keyFrameCritSect_);
  return slot;
}

int32_t ViEChannel::RecvKeyFrameCallback(int32_t, void* user, ViEChannelNotifyCallback callback) {
  CH_TRACE(kTraceTypeModule, kTraceInfo, "RecvKeyFrameCallback registered, fxnCallback 0x%p!",
           reinterpret_cast<void*>(callback));
  SetNotifySlot(&keyFrameSlot_, callback, user);
  return 0;
}

int32_t ViEChannel::RecvDecoderSuperFailedCallback(int32_t, void* user,
                                                   ViEChannelNotifyCallback callback) {
  SetNotifySlot(&superFailedSlot_, callback, user);
  return 0;
}

int32_t ViEChannel::RecvDecoderFrameChgCallback(int32_t, void* user,
                                                ViEChannelNotifyCallback callback) {
  if (vcm_ == nullptr) {
    CH_TRACE(kTraceTypeModule, kTraceKeyError, "RecvDecoderFrameChgCallback _vcm is invalid!");
    return -1;
  }
  CH_TRACE(kTraceTypeModule, kTraceInfo, "RecvDecoderFrameChgCallback fxnCallback :0x%p!",
           reinterpret_cast<void*>(callback));
  SetNotifySlot(&sizeChangeSlot_, callback, user);
  return 0;
}

void ViEChannel::DecoderKeyFrame(uint32_t timeStamp, uint32_t width, uint32_t height) {
  CallGate::Call call(notifyGate_);
  const NotifySlot slot = ReadNotifySlot(keyFrameSlot_);
  if (slot.callback == nullptr) return;
  int32_t record[3] = {static_cast<int32_t>(timeStamp), static_cast<int32_t>(width),
                       static_cast<int32_t>(height)};
  slot.callback(slot.user, kViEEventKeyFrameDecoded, record);
  OXEV_TRACE(kTraceTypeRecv, kTraceWarning, TraceId(), "DecoderKeyFrame timestamp(%d) resolution (%d*%d)",
             record[0], record[1], record[2]);
}

int32_t ViEChannel::DecoderFrameChange(int32_t channel, uint32_t width, uint32_t height) {
  CallGate::Call call(notifyGate_);
  NotifySlot slot;
  uint32_t oldWidth = 0;
  uint32_t oldHeight = 0;
  bool changed = false;
  {
    CriticalSectionScoped cs(keyFrameCritSect_);
    slot = sizeChangeSlot_;
    oldWidth = lastDecodedWidth_;
    oldHeight = lastDecodedHeight_;
    changed = width != lastDecodedWidth_ || height != lastDecodedHeight_;
    lastDecodedWidth_ = width;
    lastDecodedHeight_ = height;
  }
  if (slot.callback == nullptr || !changed) return 0;
  int32_t record[3];
  memset_s(record, sizeof(record), 0, sizeof(record));
  record[1] = static_cast<int32_t>(width);
  record[2] = static_cast<int32_t>(height);
  slot.callback(slot.user, kViEEventDecodeSizeChange, record);
  CH_TRACE(kTraceTypeModule, kTraceKeyWarning,
           "[NETATE]CallbackDecodeSizeChange, channel(%d) before (%d*%d) now (%d*%d) streamId: %lld",
           channel, static_cast<int>(oldWidth), static_cast<int>(oldHeight),
           static_cast<int>(width), static_cast<int>(height), static_cast<long long>(streamId_));
  return 0;
}

void ViEChannel::DecoderFrameChange(uint32_t width, uint32_t height) {
  DecoderFrameChange(channelId_, width, height);
}

void ViEChannel::DecodeSuperFailed() {
  CallGate::Call call(notifyGate_);
  const NotifySlot slot = ReadNotifySlot(superFailedSlot_);
  if (slot.callback != nullptr) slot.callback(slot.user, kViEEventSuperDecodeFailed, nullptr);
}

}  // namespace oxe_engine
