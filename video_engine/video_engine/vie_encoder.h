// ViEEncoder: the send side of one video channel. Every captured frame
// reaches it through the frame-callback operations, is pre-processed (the
// pass-through until the processing module lands) and added to the
// encoder's own coding module; every encoded frame comes back through
// SendData and leaves as an EncodedDataCallbackRecord through the data
// callback the media layer registered. A new target bit rate becomes a
// send size, frame rate and encoder rate through the resolution selector;
// a rate of 0 stops encoding and the next non-zero rate resumes it with a
// key frame. Encoded frames can also be copied into a recording slot
// shared with a reader outside the engine.
//
// Threads: frames arrive on the capture thread; SendData runs on the
// codec's output thread; the rest on API threads. The data lock guards the
// pause flag, the counters, the drop request and the send-codec copy; it is
// never held while frames are encoded. The application's callbacks (data,
// output hook, hardware error, motion) are called with no lock of the
// object held and marked by a call gate: once a setter returned, the
// replaced callback is not called any more. A picture's callbacks come in
// passes, one after the other on one thread: its input hooks and the
// up-resample notice on the frame's thread, its output hook and data
// callback on the encoding thread. Each pass begins under the data lock,
// where a stop marks itself first, and asks that mark before each of the
// application's callbacks (PassMark): a pass under way raises nothing more
// once the encoder was stopped (from one of its own callbacks or from
// another thread), and the stop returns once no pass runs on another
// thread.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_ENCODER_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_ENCODER_H

#include <atomic>
#include <cstdint>

#include "codecs/h264_encoder/interface/iqz264e.h"
#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/record_slot_state.h"
#include "video_engine/system/textures_array.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/select_resolution.h"
#include "video_engine/video_coding/vcm_callbacks.h"
#include "video_engine/video_coding/video_coding_module.h"
#include "video_engine/video_engine/vie_frame_provider_base.h"
#include "video_engine/video_engine/vie_frame_records.h"

namespace oxe_engine {

class ControlVideoSourceCallback;
class CriticalSectionWrapper;
class DataHook;
class EventWrapper;
class ProcessThread;
class SurfaceSettingCallBack;
class ThreadWrapper;
class ViEFramePreprocessor;
class ViEUpResample;

// What the data callback receives for every encoded frame.
struct EncodedDataCallbackRecord {
  uint8_t* data = nullptr;  // valid during the call only
  uint32_t length = 0;
  uint32_t timeStamp = 0;  // 90 kHz
  uint8_t payloadType = 0;
  int32_t frameType = 0;  // 0 key, 1 delta, 2 and 3 other kinds
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t ltrEnabled = 0;
  uint8_t ltrMarked = 0;
  uint8_t ltrUsed = 0;
  int64_t captureTimeMs = 0;
};
typedef void (*EncodedDataCallback)(void* user, EncodedDataCallbackRecord* record);

// Events of the encoder's application callback.
constexpr int32_t kEncoderEventHardError = 302;
constexpr int32_t kEncoderEventMotion = 303;
typedef void (*EncoderEventCallback)(void* user, int32_t eventId, void* record);

// The adaptive-resolution block of the base interface (300 bytes).
struct ViEScopeRecord {
  static constexpr uint32_t kMaxRows = 11;
  uint32_t maxWidth = 0;
  uint32_t maxHeight = 0;
  uint32_t rowCount = 0;
  uint32_t unused[6] = {};
  // width, height, minimum and maximum frame rate, minimum and maximum
  // bit rate (kbit/s).
  uint32_t rows[kMaxRows][6] = {};
};

// The recording slot shared with a reader (who owns its buffer).
constexpr uint32_t kRecordSlotBytes = 1048576;
constexpr int32_t kEncRecordFree = 0;
constexpr int32_t kEncRecordWriting = 1;
constexpr int32_t kEncRecordFull = 2;
constexpr int32_t kEncRecordReading = 3;
constexpr int32_t kEncRecordReleased = 4;
struct ViEEncodedRecordSlot {
  int32_t frameType = 0;
  uint32_t timeStamp = 0;
  uint8_t* data = nullptr;  // kRecordSlotBytes bytes
  uint32_t length = 0;
  VideoCodec codec{};
  uint16_t width = 0;
  uint16_t height = 0;
  RecordSlotState state{kEncRecordFree};
};

// Frame-type word of the record for a coding-module frame type.
int32_t EncodedRecordFrameType(int32_t codingModuleType);
// Motion level 0..4 from the two pre-analysis measures.
int32_t MotionLevel(double a, double b);

class ViEEncoder : public ViEFrameCallback,
                   public VCMPacketizationCallback,
                   public VCMSendStatisticsCallback,
                   public VCMHardEncoderErrorNotify,
                   public VCMEncoderMotionNotify {
 public:
  // `processThread` may be null (the owner drives the coding module's
  // Process); `clock` null: the process clock. Both must outlive the object.
  ViEEncoder(int32_t engineId, int32_t channelId, uint32_t numberOfCores,
             ProcessThread* processThread, platform::os::Clock* clock = nullptr);
  ~ViEEncoder() override;
  ViEEncoder(const ViEEncoder&) = delete;
  ViEEncoder& operator=(const ViEEncoder&) = delete;

  int32_t SetEncoder(const VideoCodec& codec, int32_t settingsOnly);
  int32_t GetEncoder(VideoCodec* codec);
  int32_t GetDataType();
  // The setters of the application's receivers (data callback, output
  // hook, hardware-error and motion callbacks, up-resample object) return
  // once the replaced one is not called on another thread any more; inside
  // a DeferredGateWaits scope of the calling thread that wait is left to
  // the scope (call_gate.h).
  int32_t SetDataCallBack(void* user, EncodedDataCallback callback);
  // Off (the encoder's stop): none of the application's callbacks of a
  // picture's passes (input hook, up-resample notice, output hook, data
  // callback) begins after this returns, and none is in flight on another
  // thread once it returned (inside a DeferredGateWaits scope, once the
  // scope waited); the frames the encoder still had queued are not
  // delivered. On by default; a start turns it on again.
  void SetDataDelivery(bool on);
  void Pause();
  void Restart();
  bool Paused();
  int32_t SendKeyFrame();
  void DropFrame(int32_t value);
  int32_t SetResizeMode(int32_t mode);
  int32_t StopEncoding();
  int32_t ResetEncoder();
  int32_t SetSessionStarting(int32_t starting);
  int32_t SetCaptureConnection(int32_t value);
  int32_t GetCaptureConnection() const { return captureConnection_; }
  void RegisterEncInputDataHook(DataHook* hook) { inputHook_ = hook; }
  void DeregisterEncInputDataHook() { inputHook_ = nullptr; }
  void RegisterEncOutputDataHook(DataHook* hook);
  void DeregisterEncOutputDataHook() { RegisterEncOutputDataHook(nullptr); }
  // Raw I420 input of the codec interface (a caller's buffer). A picture
  // given no time of its own (`renderTimeMs` 0: the flat interface's input
  // record has none) is timed now on the encoder's clock, as a capture
  // times its pictures: its RTP time stamp rises with the clock.
  int32_t EncodeFrame(uint8_t* buffer, uint32_t length, uint32_t width, uint32_t height,
                      int64_t renderTimeMs);
  // The input pre-record hooks (null removes one): called like the input
  // and output hooks, nothing is taken back from them.
  void SetEncInPreRecord(DataHook* hook) { inPreRecord_ = hook; }
  void SetEncOutPreRecord(DataHook* hook) { outPreRecord_ = hook; }
  // Scale mode of the processing module: 2 when `enable` is 1, else 0.
  int32_t ScaleInputImage(int32_t enable);
  // The capture source's control interface (null removes it), to the
  // processing module and then to the coding module. Waits until the
  // replaced interface is no longer being called.
  void RegisterControlVideoSourceCB(ControlVideoSourceCallback* callback);
  int32_t RegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback);
  int32_t DeregisterSurfaceSetting();
  int32_t EnableH264ComplexityControlQP(int32_t controlQP);
  // The texture-encode thread ("TextureEncodeThread"), started by a texture
  // send codec and stopped by the destructor: 0, or -1 (traced).
  int32_t createTextureEncodeThread();
  int32_t StopTextureEncodeThread();

  // Adaptation (bit rate, scope, motion) and notifications.
  int32_t SetBitrate(uint32_t targetKbit, uint32_t encoderKbit);
  int32_t SetScope(const ViEScopeRecord& record);
  void SetCodecClass(int32_t flag) { selector_.SetCodecClass(flag, 0); }
  void EnableMotionDetect(int32_t flag) { motionDetect_ = flag; }
  int32_t MotionAnalyze(const VideoFrame& frame);
  int32_t RegisterHardEncoderErrorCB(void* user, EncoderEventCallback callback);
  int32_t RegisterMotionCB(void* user, EncoderEventCallback callback);
  int32_t SetChrEncoderParams(const int32_t* params);
  // Hands the empty-frame switch to the coding module (its media
  // optimisation mode); -1 without a coding module.
  int32_t EnableEmptyFrame(int32_t flag);
  int32_t GetCurEncInfo(int32_t kind, uint32_t* width, uint32_t* height, uint32_t* frameRate,
                        uint32_t* bitRate, int32_t* windowMs);
  // The adaptive-resolution switches. ARS on with size control lets the
  // resolution selector choose the send size and frame rate from the scope
  // table at every new bit rate; ARS on with frame-rate control alone lets
  // it choose the frame rate at the configured size; with ARS off the
  // configured size and frame rate stay and only the configured level's
  // maximum bit rate caps the target. Each switch is also handed to the
  // coding module's quality-mode state.
  int32_t EnableARS(int32_t flag);
  int32_t EnableARSCtrlSize(int32_t flag);
  int32_t EnableARSCtrlFps(int32_t flag);
  int32_t EnableComplementVideoARS(int32_t flag);
  int32_t SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate);
  // `count` rows (at most 11 are kept) of the four arrays.
  int32_t SetARSFramesizeRange(uint32_t count, const uint32_t* widths, const uint32_t* heights,
                               const uint32_t* minFrameRates, const uint32_t* maxFrameRates);
  // The processing module's scale type (its resampler mode 0..6): 0, or
  // -1 for another value or without a processing module.
  int32_t SetImageScaleType(int32_t type);
  // The object told when the pre-processing must enlarge the picture (null
  // removes it). It is called on the frame's thread after pre-processing,
  // with no lock held; once this returns the replaced one is not called.
  int32_t SetUpResampleCallback(ViEUpResample* callback);
  int32_t EnableMirrorLeftRight(int32_t enable);
  int32_t SetEnable16BitCrop(int32_t enable);
  int32_t SetDataConfMode(int32_t mode);
  // 6 or 7 for the codec of the last encoded frame, 24 after a reset.
  int32_t GetLastEncodedCodecType(int32_t* codecType);
  int32_t UpdateProtectionMethod();
  int32_t ArsEnabled() const { return arsEnabled_.load(); }
  int32_t InitRecordParams(ViEEncodedRecordSlot* slot);
  int32_t StartRecord(int32_t mode);
  int32_t PauseRecord();
  int32_t StopRecord();
  int32_t RecordEncodedData(int32_t frameType, uint32_t timeStamp, const uint8_t* data,
                            uint32_t length);

  // ViEFrameCallback.
  void DeliverFrame(int32_t providerId, VideoFrame& frame, VideoFrame& extraFrame,
                    int32_t sourceCount, int32_t reserved, int32_t* motion) override;
  void DeliverTextureFrame(int32_t providerId, const ViETextureFrame& frame, int32_t arg1,
                           int32_t arg2, int32_t* motion) override;
  void DeliverPixelBufferFrame(int32_t providerId, PixelBufferFrame& frame, int32_t arg1,
                               int32_t arg2, int32_t* motion) override;
  void DeliverCodedFrame(int32_t providerId, const ViECodedFrame& frame, int32_t arg1,
                         int32_t arg2) override;
  void DelayChanged(int32_t providerId, int32_t delay) override;
  int32_t GetObserverValue(int32_t* value) override;
  int32_t GetPreferedFrameSettings(int32_t* width, int32_t* height, int32_t* frameRate) override;
  void ProviderDestroyed(int32_t providerId) override;

  // VCMPacketizationCallback.
  void AddMotionValue(int32_t motionLevel) override { selector_.AddMotionValue(motionLevel); }
  void TakeDropRequest(int32_t* request) override;
  int32_t SendData(uint8_t* data, uint32_t bufferSize, EncodedFrameInfo* info) override;
  // VCMSendStatisticsCallback.
  int32_t SendStatistics(uint32_t bitRateKbit, uint32_t frameRate) override;
  // Notifications from the coding module.
  void HardEncoderErrorNotify(int32_t code) override;
  void MotionChangedNotify(int32_t motionType, uint32_t width, uint32_t height) override;

  // Read-outs for the owner and for tests.
  // Threads waiting for a data callback, event callback or output hook in
  // flight (tests sequence on them).
  int DataCallbackWaitersForTesting() { return dataCalls_.WaitingForTesting(); }
  int EventCallbackWaitersForTesting() { return eventCalls_.WaitingForTesting(); }
  int UpResampleWaitersForTesting() { return upResampleCalls_.WaitingForTesting(); }
  // A replacement of the output hook and a stop both wait for the passes.
  int OutputHookWaitersForTesting() { return passCalls_.WaitingForTesting(); }
  int PassWaitersForTesting() { return passCalls_.WaitingForTesting(); }
  VideoCodingModule* Vcm() const { return vcm_; }
  int32_t NeedToEncode() const { return needToEncode_.load(); }
  uint64_t FramesDelivered();
  uint32_t ArsWidth() const { return arsWidth_.load(); }
  uint32_t ArsHeight() const { return arsHeight_.load(); }
  uint32_t ArsFrameRate() const { return arsFrameRate_.load(); }
  uint32_t MaxPayload() const { return maxPayload_; }
  const SelectResolution& Selector() const { return selector_; }
  // The size the pre-analyser was made for; false while there is none.
  bool PreAnalyserSize(int32_t* width, int32_t* height);

 private:
  // The encoder object's quality-mode callback: the coding module
  // re-targets the pre-processing size through it.
  class QMSettings : public VCMQMSettingsCallback {
   public:
    explicit QMSettings(ViEEncoder* owner) : owner_(owner) {}
    int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) override;

   private:
    ViEEncoder* owner_;
  };

  int32_t TraceId() const;
  void TargetSize(uint32_t frameWidth, uint32_t frameHeight, uint32_t* width, uint32_t* height);
  void JudgeNeedToDeliverFrameToEncode(uint32_t rate);
  // Encodes a data stream's frame as it is, stamped `rtpTimeStamp` (the
  // frame is the provider's, which keeps its own stamp).
  void DeliverFrameForDataChannel(VideoFrame& frame, uint32_t rtpTimeStamp);
  void RunInputHooks(VideoFrame& frame, bool withTime);
  void EncodePreprocessed(VideoFrame& frame, const VideoFrame& incoming, int32_t* motion);
  void CallOutputHook(DataHook* hook, uint8_t* data, uint32_t bufferSize, EncodedFrameInfo* info);
  void DeliverRecord(uint8_t* data, const EncodedFrameInfo& info);
  void CallInPreRecord(const VideoFrame& frame);
  void NotifyUpResample();
  static bool TextureEncodeThreadFunction(void* object);
  bool TextureEncodeThreadProcess();
  void EncodePendingTexture();
  // The send parameters at a new bit rate without the selector's stepping:
  // the configured size, the capped rate and (with frame-rate control) the
  // level's frame rate.
  void FixedSizeRates(const VideoCodec& codec, uint32_t* target, uint32_t* width,
                      uint32_t* height, uint32_t* frameRate);
  // Replaces the pre-analyser by one for width x height (none when it
  // cannot be made); the result of the creation. Under preAnalysisLock_.
  int32_t RemakePreAnalyser(uint32_t width, uint32_t height);

  // Told by the processing module (under its lock) that the picture must
  // be enlarged; the encoder object calls the application's object after
  // pre-processing returned.
  class UpscaleBridge;

  const int32_t engineId_;
  const int32_t channelId_;
  const uint32_t numberOfCores_;
  ProcessThread* processThread_;
  platform::os::Clock* clock_;
  VideoCodingModule* vcm_;
  ViEFramePreprocessor* preprocessor_;
  SelectResolution selector_;
  QMSettings qmSettings_;
  CriticalSectionWrapper* dataLock_;
  CriticalSectionWrapper* outputHookLock_;
  CriticalSectionWrapper* callbackLock_;
  CriticalSectionWrapper* eventLock_;
  CriticalSectionWrapper* recorderLock_;
  // The H.264 pre-analyser that measures motion for the hardware H.264
  // encoder (which gives no measures of its own), with the picture size it
  // was made for; guarded by its lock, which is held while it analyses.
  CriticalSectionWrapper* preAnalysisLock_;
  IQZ264PreA_HANDLE preAnalysis_ = nullptr;
  int32_t preAnalysisWidth_ = 0;
  int32_t preAnalysisHeight_ = 0;
  CallGate dataCalls_;
  CallGate eventCalls_;
  // The passes of pictures in flight, each begun under dataLock_ (beside
  // the pause check it makes there anyway): a stop stores its mark under
  // that lock, then waits for them; a replacement of the output hook,
  // which the encoding thread's pass reads, passes that lock after it
  // stored, then waits too.
  CallGate passCalls_;
  // Set by a stop before anything else of it, cleared by the start.
  std::atomic<bool> stopMark_{false};
  VideoCodec sendCodec_;
  VideoCodec lastApplied_;
  std::atomic<uint32_t> arsWidth_{0};
  std::atomic<uint32_t> arsHeight_{0};
  std::atomic<uint32_t> arsFrameRate_{0};
  std::atomic<int32_t> resizeMode_{1};
  uint8_t sourceCount_ = 0;
  std::atomic<int32_t> needToEncode_{1};
  int32_t paused_ = 0;
  int32_t dropRequest_ = 0;
  int32_t captureConnection_ = -1;
  std::atomic<uint32_t> maxPayload_{1380};
  void* dataUser_ = nullptr;
  EncodedDataCallback dataCallback_ = nullptr;
  bool deliverData_ = true;  // under callbackLock_
  std::atomic<DataHook*> inputHook_{nullptr};
  std::atomic<DataHook*> inPreRecord_{nullptr};
  std::atomic<DataHook*> outPreRecord_{nullptr};
  // Adaptive resolution switches.
  std::atomic<int32_t> arsEnabled_{0};
  std::atomic<int32_t> arsCtrlSize_{0};
  std::atomic<int32_t> arsCtrlFps_{0};
  std::atomic<int32_t> complementArs_{0};
  // Up-resample notification.
  UpscaleBridge* upscaleBridge_ = nullptr;
  CriticalSectionWrapper* upResampleLock_ = nullptr;
  ViEUpResample* upResample_ = nullptr;
  CallGate upResampleCalls_;
  // Texture input: the thread, its events and the single pending frame
  // (its textures retained while it waits).
  CriticalSectionWrapper* textureLock_ = nullptr;
  EventWrapper* textureReady_ = nullptr;
  EventWrapper* textureStopped_ = nullptr;
  ThreadWrapper* textureThread_ = nullptr;
  std::atomic<bool> textureThreadRunning_{false};
  std::atomic<bool> textureThreadStop_{false};
  bool texturePending_ = false;
  ViETextureFrame pendingTexture_{};
  TexturesArray pendingTextures_;
  DataHook* outputHook_ = nullptr;
  void* hardErrorUser_ = nullptr;
  EncoderEventCallback hardErrorCallback_ = nullptr;
  void* motionUser_ = nullptr;
  EncoderEventCallback motionCallback_ = nullptr;
  std::atomic<int32_t> motionDetect_{0};
  std::atomic<bool> scopeSet_{false};
  uint64_t framesDelivered_ = 0;
  uint16_t preprocessMaxMs_ = 0;
  uint64_t preprocessTotalMs_ = 0;
  uint64_t preprocessCount_ = 0;
  int32_t captureToEncodeDelay_ = 0;
  uint64_t codedSizeMismatches_ = 0;
  int32_t keyRequests_ = 0;
  int64_t lastKeyReportMs_ = 0;
  VideoFrame encodeFrame_;    // pre-processed frame handed to the coding module
  VideoFrame stagingFrame_;   // EncodeFrame's view of a caller's buffer
  int64_t lastInputTraceMs_ = 0;
  // Recorder.
  ViEEncodedRecordSlot* recordSlot_ = nullptr;
  int32_t recordState_ = 3;
  int32_t recordMode_ = 0;
  int32_t recordWaitKeyFrame_ = 0;
  VideoCodec recorderCodec_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_ENCODER_H
