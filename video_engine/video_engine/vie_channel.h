// ViEChannel: the receive side of one video channel. Received encoded frames
// come in through InputData / InputDataEx and are decoded by the channel's
// own coding module on the caller's thread; decoded pictures come back
// through the VCMReceiveCallback side (FrameToRender), run through the
// application's hooks and reach the renderers registered with the
// channel's frame provider on the channel's "DeliverToRender" thread (or
// the frame merge, for a channel created with its merge flag).
//
// No picture is copied on its way to the renderers: the coding module's
// output frame, the pending picture and the last delivered picture exchange
// their buffers, so three buffers rotate. Several pictures decoded before
// the delivery thread runs collapse into the newest. When no picture comes
// for 1000 ms the last one is delivered again, once a second, so renderers
// keep drawing through a stall.
//
// Threads and locks:
// - the picture lock is held through every FrameToRender; only the coding
//   module's picture paths take it, so the hooks called under it may call
//   any operation of the channel (registration included);
// - the deliver lock guards the pending and last pictures; the delivery
//   thread hands the last picture to the renderers with it released (a
//   renderer's callback may call the channel's decoding, which hands over
//   the next picture under it), and nothing but that thread changes the
//   last picture meanwhile; taken after the picture lock, before the
//   provider's lock. Only the merge, which reaches no application, is
//   handed a picture under it;
// - hook slots, the notification callbacks and the observers are swapped
//   under small locks of their own and called with none of them held; a
//   replacement or removal returns once no call to the old receiver is in
//   flight on another thread (so its owner may delete it).
//
// Time (frame-rate window, delays, black-state durations) is read from the
// injectable clock; the delivery thread's 1000 ms wait is on the deliver
// event, which a simulation may also supply (ViEChannelOptions).
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_H

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/vcm_receive_callbacks.h"
#include "video_engine/video_coding/video_coding_module.h"
#include "video_engine/video_engine/vie_channel_merge_sink.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_frame_provider_base.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class EventWrapper;
class ProcessThread;
class ThreadWrapper;
class VideoDetectImpl;

// Channel kinds.
constexpr int32_t kViEChannelEncoder = 0;
constexpr int32_t kViEChannelDecoder = 1;

// Notification events and their callback.
constexpr int32_t kViEEventDecodeSizeChange = 400;
constexpr int32_t kViEEventKeyFrameDecoded = 412;
constexpr int32_t kViEEventSuperDecodeFailed = 415;
typedef void (*ViEChannelNotifyCallback)(void* user, int32_t eventCode, void* record);

// The delivery thread's wait for a new picture.
constexpr unsigned long kViEDeliverWaitMs = 1000;
// Black detection examines one picture in this many.
constexpr uint64_t kViEBlackDetectPeriod = 20;
// The adaptive-resolution block kept for the channel manager.
constexpr uint32_t kViEArsParamBytes = 300;

// The settings of a decoder that draws into its window by itself, as the
// codec interface last gave them to the channel. Nothing on this platform
// draws with them; they are kept so that what an application asked for can
// be read back (DisplaySettings).
struct ViEChannelDisplaySettings {
  void* window = nullptr;
  int32_t cropType = 0;
  int32_t orientation = 0;  // degrees
  int32_t displayMode = 0;  // as the engine converts it
  int32_t mirrorX = 0;
  int32_t mirrorY = 0;
  int32_t devOrientation = 0;
  int32_t superResolution = 0;
  int32_t superResolutionValue = 0;
};

// One received encoded frame. The bytes stay the caller's: they are read
// during the call only.
struct DecoderInputRecord {
  uint8_t* data = nullptr;
  int32_t length = 0;
  uint32_t timeStamp = 0;  // RTP, 90 kHz
  uint8_t payloadType = 0;
  int32_t frameType = 0;  // 0 key, 1 delta, 2 alternate reference, else other
  int64_t time = 0;
};

// The decode-side statistics record; the channel writes the frame rates and
// delays, the coding module the rest.
struct ViEDecoderStatistics {
  uint32_t frameRate = 0;
  uint32_t outputFrameRate = 0;
  int32_t decodeDelayMs = 0;
  int32_t renderQueueDelayMs = 0;
  VCMReceiveStatistics coding;
};

// Construction seams for simulations and tests.
struct ViEChannelOptions {
  // Null: the process clock. Also drives the coding module.
  platform::os::Clock* clock = nullptr;
  // Used as the deliver event instead of a new one; the channel owns it.
  EventWrapper* deliverEvent = nullptr;
  // True: Init does not start "DeliverToRender"; the owner runs the passes
  // (DeliverFrameToRender) itself.
  bool manualDelivery = false;
};

class ViEChannelFrameMerge;

class ViEChannel : public ViEDecoderKeyFrameCallback,
                   public VCMReceiveCallback,
                   public ViEFrameProviderBase,
                   public ViEDecoderFrameChange,
                   public ViEDecoderSuperFailedCallBack {
 public:
  ViEChannel(int32_t channelId, int32_t engineId, int32_t numberOfCores,
             ProcessThread* processThread, int32_t channelKind, int32_t mergeFlag,
             const ViEChannelOptions& options = ViEChannelOptions());
  ~ViEChannel() override;
  ViEChannel(const ViEChannel&) = delete;
  ViEChannel& operator=(const ViEChannel&) = delete;

  // Binds the coding module and starts the delivery thread of a decoder
  // channel. -1 when the process thread refuses the module or the channel
  // has none; a thread that does not start is only logged.
  int32_t Init();

  // Received frames. 0 unless the channel has no coding module (-1): frames
  // before SetDecodeStartFlag(1), null packets and frames the coding module
  // rejects all answer 0.
  int32_t InputData(const DecoderInputRecord& frame);
  // As InputData; `position` (may be null) travels with the frame and, with
  // `usePosition` set, becomes the channel's merge position.
  int32_t InputDataEx(const DecoderInputRecord& frame, const FrameRect* position,
                      int32_t usePosition);
  int32_t SetReceiveCodec(const VideoCodec& codec);
  void SetDecodeStartFlag(int32_t flag);
  int32_t IsDecoderChannel() const { return channelKind_; }
  int32_t RegisterSendEncoder(int32_t encoderId);
  int32_t SendEncoderId();

  // Coding module picture sink.
  int32_t FrameToRender(VideoFrame& frame) override;
  int32_t FrameToRender(const VCMTextureFrameRecord& frame) override;
  int32_t FrameToRender(PixelBufferFrame& frame) override;
  int32_t DecoderFrameChange(int32_t channel, uint32_t width, uint32_t height) override;
  // Coding module notifications.
  void DecoderKeyFrame(uint32_t timeStamp, uint32_t width, uint32_t height) override;
  void DecoderFrameChange(uint32_t width, uint32_t height) override;
  void DecodeSuperFailed() override;

  // One pass of "DeliverToRender"; always true.
  bool DeliverFrameToRender();

  int32_t FrameCallbackChanged() override { return -1; }

  // Notification callbacks (null turns one off); the first word is unused.
  int32_t RecvKeyFrameCallback(int32_t unused, void* user, ViEChannelNotifyCallback callback);
  int32_t RecvDecoderSuperFailedCallback(int32_t unused, void* user,
                                         ViEChannelNotifyCallback callback);
  int32_t RecvDecoderFrameChgCallback(int32_t unused, void* user,
                                      ViEChannelNotifyCallback callback);

  // Frame merge (see vie_channel_merge_sink.h). A channel made with its
  // merge flag starts with its own merge part (vie_channel_frame_merge.h)
  // joined to the process-wide frame merging; null turns merging off.
  void SetMergeSink(ViEChannelMergeSink* sink);
  // "Postion": spelled as the interface has it. RemoveStreamEx takes the
  // channel's picture out of the merged picture for the rest of its life
  // (waiting out a merged picture in flight); 0 either way.
  int32_t UpdatePostion();
  int32_t RemoveStreamEx();
  FrameRect Position();

  // Hooks on decoded pictures; a registration replaces the slot.
  int32_t RegisterDecodedDataHook(DataHook* hook);
  int32_t DeregisterDecodedDataHook();
  int32_t SetDecOutPreRecord(DataHook* hook);
  int32_t RegisterDecodedDataI420Hook(DataHook* hook);
  int32_t DeregisterDecodedDataI420Hook();
  int32_t RegisterDecodedDataRgbaHook(DataHook* hook);
  int32_t DeregisterDecodedDataRgbaHook();
  int32_t RegisterDecodedDataBgraHook(DataHook* hook);
  int32_t DeregisterDecodedDataBgraHook();
  int32_t RegisterDecodedRGBDataHook(DataHook* hook);
  int32_t DeregisterDecodedRGBDataHook();
  int32_t RegisterDecodedYUY2DataHook(DataHook* hook);
  int32_t DeregisterDecodedYUY2DataHook();
  int32_t RegisterDecodedGLESTextureHook(DataHook* hook);
  int32_t DeregisterDecodedGLESTextureHook();
  int32_t RegisterGetBufPtrCallback(GetBufPtrCallback* source);
  int32_t DeRegisterGetBufPtrCallback();
  // Encoded data just before decoding.
  int32_t RegisterDecodingDataHook(DataHook* hook);
  int32_t DeregisterDecodingDataHook();
  int32_t SetDecInPreRecord(DataHook* hook);
  // Threads waiting in a hook setter for a hook call in flight (tests
  // sequence on it).
  int HookSettersWaitingForTesting() { return hookGate_.WaitingForTesting(); }
  // Channel destructions of the process waiting for their delivery thread
  // to end (tests hold a delivery in a receiver until one is there).
  static int DestructionsAwaitingDeliveryForTesting();

  // Observers.
  int32_t RegisterDecoderIDRReq(ViEDecoderIDRRequest* observer);
  int32_t DeregisterDecoderIDRReq();
  int32_t RegisterHardDecodeErrorNotify(ViEHardDecodeErrorNotify* observer);
  int32_t DeregisterHardDecodeErrorNotify();
  int32_t RegisterDecoderFreeze(ViEDecoderFreeze* observer);
  int32_t DeregisterDecoderFreeze();
  int32_t RegisterDecoderPtChg(ViEDecoderPTChange* observer);
  int32_t DeregisterDecoderPtChg();
  int32_t RegisterDecoderSizeChg(ViEDecoderSizeChange*) { return 0; }
  int32_t DeregisterDecoderSizeChg() { return 0; }

  // Detection and queries.
  // Enabling detection in any channel makes every channel of the process
  // detect black pictures from then on.
  int32_t SetEnableVQA(int32_t enable);
  // Kept in the display settings; no decoding step reads them.
  int32_t SetEnableSuperResolution(int32_t enable, int32_t value);
  int32_t SetEnableSharpness(int32_t) { return 0; }
  int32_t SetEnableDering(int32_t flag);
  // kind 0, 1: last size; 2: smallest; 3: largest; others write nothing.
  int32_t GetDecodedSize(int32_t kind, uint32_t* width, uint32_t* height);
  int32_t GetDecodedVQAScore(int32_t unused, int32_t* score);
  int32_t GetChrDecoderStatistics(int32_t unused, ViEDecoderStatistics* statistics);
  int32_t GetDecFrameRate(int32_t kind, float* value);
  int32_t EnableCalculateFreezeTime(int32_t flag);
  int32_t GetVideoProfile(int16_t* profile);
  int32_t SetArsParam(const uint8_t* block);
  int32_t GetArsParam(uint8_t* block);

  // Pass-through to the coding module.
  int32_t InitRecordParams(VCMRecordSlot* slot);
  int32_t StartRecord(int32_t decodedImage);
  int32_t PauseRecord();
  int32_t StopRecord();
  int32_t ForceIdrRequest();
  int32_t Unsupported() { return -1; }
  // The settings of a decoder that renders by itself (none here does): the
  // window reaches the decoder at its next decode; the others are handed to
  // it, or kept until a decoder exists. Each accepted setting is also kept
  // in the channel's display settings. GetSnapshot answers -1 (decoded
  // pictures are taken from the renderers, or from LastPicture).
  int32_t SetNativeWindow(void* window, int32_t cropType);
  int32_t GetSnapshot();
  int32_t SetDisplayOrientation(int32_t value);
  int32_t SetDisplayMode(int32_t value);
  int32_t SetDevOrientation(int32_t on);
  int32_t MirrorRenderStream(int32_t first, int32_t second);
  int32_t SetScaleRate();
  // A copy of what the settings above last made of the channel's own
  // drawing; any thread.
  ViEChannelDisplaySettings DisplaySettings();
  // A copy of the newest decoded raw picture (the one waiting for delivery,
  // else the last delivered) into `out`: 0, or -1 when there is none or no
  // memory for the copy. Allocates; not for the picture path.
  int32_t LastPicture(VideoFrame* out);

  // The channel's coding module (external decoders are registered on it).
  VideoCodingModule* CodingModule() { return vcm_; }
  int32_t ChannelId() const { return channelId_; }

 private:
  class DecodingHookBridge;
  class IdrRequestBridge;
  class HardErrorBridge;
  class FreezeBridge;
  class PtChangeBridge;

  struct HookSlots {
    DataHook* decoded = nullptr;
    DataHook* i420 = nullptr;
    DataHook* rgba = nullptr;
    DataHook* bgra = nullptr;
    DataHook* rgb = nullptr;
    DataHook* yuy2 = nullptr;
    DataHook* texture = nullptr;
    GetBufPtrCallback* bufferSource = nullptr;
    uint32_t epoch = 0;  // the registrations made before these were read
  };
  struct NotifySlot {
    ViEChannelNotifyCallback callback = nullptr;
    void* user = nullptr;
  };

  static bool DeliverThreadRun(void* obj);
  int32_t TraceId() const;
  int64_t NowMs() { return clock_->NowMs(); }
  void CountInput(int32_t frameType);
  int32_t DecodeInput(const DecoderInputRecord& frame, const FrameRect* position);
  void TrackPicture(uint32_t width, uint32_t height, bool raw);
  void CountOutputFrame(int64_t now);
  void DetectBlack(const VideoFrame& frame);
  void ReportBlackState(int32_t state, uint32_t width, uint32_t height);
  void DeliverPending();
  // Hands the last picture to the renderers with no lock held.
  void DeliverLast();
  void ClearLastPicture();
  void WipeLastIfAskedLocked();
  // Stores a hook slot under the hook lock and waits out calls in flight.
  int32_t SetHookSlot(DataHook* HookSlots::*slot, DataHook* hook);
  // The hook slots now, with `call` (the hooks' mark on hookGate_) begun
  // in the same hold of the hook lock: a slot's replacement either is seen
  // or waits for the hooks read.
  HookSlots ReadHooks(std::optional<CallGate::Call>* call);
  // What a picture's pass asks before each callback it raises, so that a
  // stop, a deletion (which stops the channel first) or a removal made
  // inside one of them, or meanwhile inside a delivery on another thread,
  // ends the callbacks the pass would raise after it: whether the channel
  // is stopped now (the rest of the pass is skipped), and the hook
  // of `slot` or the buffer source as the registrations left them (`hooks`
  // is read again, under the hook lock, only when one was made since it
  // was read). No lock and no allocation otherwise.
  bool PassEnded() const { return stopMark_.load(); }
  DataHook* HookNow(HookSlots& hooks, DataHook* HookSlots::*slot);
  GetBufPtrCallback* BufferSourceNow(HookSlots& hooks);
  void SetNotifySlot(NotifySlot* slot, ViEChannelNotifyCallback callback, void* user);
  NotifySlot ReadNotifySlot(const NotifySlot& slot);

  // Raw picture hooks (vie_channel_hooks.cc). Each answers 1 to go on, 0 to
  // end FrameToRender with 0 without delivery, -1 to end it with -1.
  int32_t RunRawHooks(VideoFrame& frame, HookSlots& hooks);
  int32_t RawDecodedDataHook(VideoFrame& frame, HookSlots& hooks);
  int32_t RawPackedHook(VideoFrame& frame, DataHook* hook, int32_t hookType);
  int32_t RawRgbHook(VideoFrame& frame, HookSlots& hooks);
  int32_t RawYuy2Hook(VideoFrame& frame, DataHook* hook);
  void PixelBufferHooks(PixelBufferFrame& frame, HookSlots& hooks);
  int32_t PixelBufferPackedHook(PixelBufferFrame& frame, DataHook* hook, int32_t hookType);
  // The RGBA/BGRA buffer (16-byte aligned): kept for the channel and made
  // again only when the picture size changes, so a stream of one size
  // allocates it once instead of 3.7 MB per 720p picture. null on failure.
  uint8_t* PackedBuffer(uint32_t size);
  // Wipes (the application's picture) and frees it.
  void ReleasePackedBuffer();
  int32_t NormalBuffer(uint32_t size);
  void CreateHookBridges();
  void DestroyHookBridges();

  const int32_t channelId_;
  const int32_t engineId_;
  const int32_t numberOfCores_;
  const int32_t channelKind_;
  const int32_t mergeFlag_;
  ProcessThread* processThread_;
  platform::os::Clock* clock_;
  const bool manualDelivery_;

  CriticalSectionWrapper* callbackCritSect_;  // the picture lock
  CriticalSectionWrapper* keyFrameCritSect_;  // notification slots
  CriticalSectionWrapper* sendEncoderCritSect_;
  CriticalSectionWrapper* deliverCritSect_;
  CriticalSectionWrapper* hookCritSect_;  // hook slots
  CriticalSectionWrapper* stateCritSect_;  // position, sizes and figures read by queries
  // One input at a time: the coding module keeps one frame buffer and the
  // input figures for the channel, and the application may feed a channel
  // from several threads. Taken inside the flat interface's call, after
  // its frame locks; a hook inside the decode may feed again (recursive).
  CriticalSectionWrapper* inputCritSect_;
  CallGate hookGate_;
  CallGate notifyGate_;
  EventWrapper* deliverEvent_;
  ThreadWrapper* deliverThread_;
  std::atomic<bool> threadStarted_{false};

  VideoCodingModule* vcm_ = nullptr;

  NotifySlot keyFrameSlot_;
  NotifySlot sizeChangeSlot_;
  NotifySlot superFailedSlot_;
  uint32_t lastDecodedWidth_ = 0;
  uint32_t lastDecodedHeight_ = 0;
  int64_t streamId_ = 0;

  // Pictures (deliver lock).
  VideoFrame pendingFrame_;
  VideoFrame lastFrame_;
  // lastFrame_ is written by the delivery thread alone (under the lock),
  // which reads it without the lock while the renderers have it; a wipe
  // asked by another thread is done by that thread at its next pass.
  bool wipeLastAsked_ = false;
  VCMTextureFrameRecord pendingTexture_;

  // Picture-path state (picture lock; sizes and figures also under the
  // state lock for the queries).
  bool reallocate_ = false;
  std::atomic<int32_t> mergeSizeChanged_{0};
  uint32_t outputFrameRate_ = 0;
  uint64_t windowFrames_ = 0;
  int64_t windowStartMs_ = 0;
  int32_t decodeDelayMs_ = 0;
  int32_t renderQueueDelayMs_ = 0;
  uint32_t lastWidth_ = 0;
  uint32_t lastHeight_ = 0;
  uint32_t maxWidth_ = 0;
  uint32_t minWidth_ = 0;
  uint32_t maxHeight_ = 0;
  uint32_t minHeight_ = 0;
  uint16_t maxDecoderWidth_ = 0;
  uint16_t maxDecoderHeight_ = 0;

  // Input path (caller's thread).
  int64_t inputStatMs_ = 0;
  uint64_t inputFrames_ = 0;
  uint32_t nullPackets_ = 0;
  std::atomic<int32_t> decodeStart_{0};
  // Set by a stop before anything else of it, cleared by the start after.
  std::atomic<bool> stopMark_{false};
  FrameRect position_;
  ViEChannelDisplaySettings display_;  // state lock
  bool mergeLeft_ = false;  // deliver lock: RemoveStreamEx was called

  int32_t sendEncoderId_ = -1;
  std::atomic<int32_t> dering_{0};
  std::atomic<ViEChannelMergeSink*> mergeSink_{nullptr};
  // The channel's own merge part (merge flag set), the sink until another
  // is set.
  ViEChannelFrameMerge* ownMerge_ = nullptr;

  HookSlots hooks_;  // hook lock
  // Registrations of the slots so far: stored with the slots (hooks_.epoch)
  // under the hook lock, read by the passes without it.
  std::atomic<uint32_t> hookEpoch_{0};
  DecodingHookBridge* decodingBridge_ = nullptr;
  IdrRequestBridge* idrBridge_ = nullptr;
  HardErrorBridge* hardErrorBridge_ = nullptr;
  FreezeBridge* freezeBridge_ = nullptr;
  PtChangeBridge* ptBridge_ = nullptr;
  CriticalSectionWrapper* observerCritSect_;  // the bridge pointers

  uint8_t* yuy2Buffer_ = nullptr;
  uint32_t yuy2BufferSize_ = 0;
  uint8_t* normalBuffer_ = nullptr;
  uint32_t normalBufferSize_ = 0;
  uint8_t* packedBuffer_ = nullptr;  // 16-byte aligned (CodecAlignedMalloc)
  uint32_t packedBufferSize_ = 0;

  VideoDetectImpl* detector_ = nullptr;
  uint64_t blackPictures_ = 0;
  int32_t blackState_ = 0;
  int64_t blackStateMs_ = 0;
  int32_t vqaScore_ = 0;
  uint8_t arsParam_[kViEArsParamBytes] = {};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_H
