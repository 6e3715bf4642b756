// The engine object: one allocation that is all six interfaces (base,
// codec, capture, file, image process, render) over one ViESharedData.
// Each interface counts its users (GetInterface raises the count, Release
// lowers it and reports a release too many as last error 12003); the
// object is deleted only through VideoEngine::Delete, which refuses while
// any checked interface is still held.
//
// The interfaces carry the operations the interface frame, the
// configuration and the channel manager reach; the channel, capture,
// render and file operations of the families are added to them with the
// families.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_IMPL_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_IMPL_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "video_engine/system/call_gate.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_ref_count.h"
#include "video_engine/video_engine/vie_shared_data.h"

namespace oxe_engine {

struct VideoCodec;
struct ViECaptureFormat;
struct CaptureEncodeParams;
struct CaptureProcessParams;
struct RenderStatistics;
struct RenderRegion;
class RenderLost;
class DataHook;
class RenderRdrInfoCallback;
class RenderFailNotify;
class RenderDowngradeNotify;
struct ViECaptureStatistics;
struct ViEPicture;
class VideoFrame;
class VideoRender;
class ViERenderer;
struct CameraBasicInfo;
class CaptureFrameSource;
class CaptureObserver;
class CapExposureDidChanged;
class CapFailNotify;
class CapFailV2Notify;
class CapFirFrame;
class DataHook;
class VideoCaptureDeviceChange;
class VideoCaptureModule;
class ViEExternalCapture;
class ViEDecoderIDRRequest;
class ViEDecoderSizeChange;
class ViEDecoderFreeze;
class ViEDecoderPTChange;
class ViEHardDecodeErrorNotify;
class ViEUpResample;
class CapFirFrame;
class CapFailNotify;
class CapFailV2Notify;
class CapExposureDidChanged;
class RenderRdrInfoCallback;
class RenderFailNotify;
class RenderDowngradeNotify;
class VIEBPAbnormalStatusCB;
class AiAbilityUpdateCB;
class VideoEngineImpl;

class VideoEngine {
 public:
  // Null when memory runs out.
  static VideoEngineImpl* Create();
  // True when the object was deleted and `engine` cleared.
  static bool Delete(VideoEngineImpl*& engine);
  // Engine objects alive in the process.
  static int32_t InstanceCount();
};

class ViEBase {
 public:
  static ViEBase* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  virtual int32_t Init() = 0;
  // The last error, then 0.
  virtual int32_t LastError() = 0;
  virtual int32_t CreateChannel(int32_t* channel_id) = 0;
  virtual int32_t DeleteChannel(int32_t channel_id) = 0;
  virtual int32_t CreateDecChannel(int32_t* channel_id, uint32_t merge_enable) = 0;
  virtual int32_t DeleteDecChannel(int32_t channel_id) = 0;
  virtual int32_t GetChannelNum(int32_t* encoders, int32_t* decoders) = 0;
  virtual int32_t SetArsParam(int32_t channel_id, const ArsParamRecord& record) = 0;
  virtual int32_t GetArsParam(int32_t channel_id, ArsParamRecord* record) = 0;
  // `value` is handed to the channel, which does not use it.
  virtual int32_t RecvDecoderFrameChgCallback(int32_t value, void* user, int32_t channel_id,
                                      ViEChannelNotifyCallback callback) = 0;
  virtual int32_t RecvKeyFrameCallback(int32_t value, void* user, int32_t channel_id,
                               ViEChannelNotifyCallback callback) = 0;
  virtual int32_t RecvDecoderSuperFailedCallback(int32_t value, void* user, int32_t channel_id,
                                         ViEChannelNotifyCallback callback) = 0;
  // Channel operations of the encoder and decoder channel functions.
  virtual int32_t StartSend(int32_t channel_id) = 0;
  virtual int32_t StopSend(int32_t channel_id) = 0;
  virtual int32_t StopRecord(int32_t channel_id, int32_t value) = 0;

 protected:
  virtual ~ViEBase() {}
};

// Words of the encoder statistics record (40 words) as the codec interface
// fills them: the interface writes the configured size, the protocol class
// and the automatic-mode encoder; GetCurEncInfo word 0 (bit/s) and the
// pointer outputs; GetChrEncoderStatistics the adaptive send size and
// frame rate and the encoder's counters.
// Hook kinds of a receive channel's data taps (the interface's hook ids).
constexpr uint32_t kViEHookDecoderInput = 4;
constexpr uint32_t kViEHookDecoded = 5;
constexpr uint32_t kViEHookDecodedRgb = 6;
constexpr uint32_t kViEHookDecodedYuy2 = 7;
constexpr uint32_t kViEHookDecodedTexture = 8;
constexpr uint32_t kViEHookDecodedI420 = 13;
constexpr uint32_t kViEHookDecodedRgba = 14;
constexpr uint32_t kViEHookDecodedBgra = 16;

constexpr uint32_t kViEEncStatWords = 40;
constexpr uint32_t kViEEncStatBitRate = 0;
constexpr uint32_t kViEEncStatConfiguredWidth = 1;
constexpr uint32_t kViEEncStatConfiguredHeight = 2;
constexpr uint32_t kViEEncStatInputWidth = 3;
constexpr uint32_t kViEEncStatInputHeight = 4;
constexpr uint32_t kViEEncStatArsWidth = 5;
constexpr uint32_t kViEEncStatArsHeight = 6;
constexpr uint32_t kViEEncStatArsFrameRate = 7;
constexpr uint32_t kViEEncStatFrameRate = 8;
constexpr uint32_t kViEEncStatWindowMs = 9;
constexpr uint32_t kViEEncStatEncodedFrames = 10;
constexpr uint32_t kViEEncStatKeyFrames = 11;
constexpr uint32_t kViEEncStatBytesLow = 12;
constexpr uint32_t kViEEncStatBytesHigh = 13;
constexpr uint32_t kViEEncStatFramesToEncoder = 14;
constexpr uint32_t kViEEncStatEncodeTimeAvgMs = 15;
constexpr uint32_t kViEEncStatEncodeTimeMaxMs = 16;
constexpr uint32_t kViEEncStatProtocol = 38;
constexpr uint32_t kViEEncStatAutoEncoder = 39;

// Words of the decoder statistics record after its first six (the
// interface's sizes, frame rate and score), as GetChrDecoderStatistics
// fills them; times in ms.
constexpr uint32_t kViEDecStatWords = 300;
constexpr uint32_t kViEDecStatFrameRate = 0;
constexpr uint32_t kViEDecStatOutputFrameRate = 1;
constexpr uint32_t kViEDecStatDecodeDelayMs = 2;
constexpr uint32_t kViEDecStatRenderQueueDelayMs = 3;
constexpr uint32_t kViEDecStatDecodedFrames = 4;
constexpr uint32_t kViEDecStatDecodeErrors = 5;
constexpr uint32_t kViEDecStatKeyFrames = 6;
constexpr uint32_t kViEDecStatDeltaFrames = 7;
constexpr uint32_t kViEDecStatLittleFreezeCount = 8;
constexpr uint32_t kViEDecStatMiddleFreezeCount = 9;
constexpr uint32_t kViEDecStatLongFreezeCount = 10;
constexpr uint32_t kViEDecStatLittleFreezeMs = 11;
constexpr uint32_t kViEDecStatMiddleFreezeMs = 12;
constexpr uint32_t kViEDecStatLongFreezeMs = 13;
constexpr uint32_t kViEDecStatNetworkFreezeMs = 14;

class ViECodec {
 public:
  static ViECodec* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  virtual bool IsSupportH265Scc() = 0;
  virtual int32_t IsSupportHardCodec(int32_t kind) = 0;
  virtual int32_t GetCodec(int32_t list_number, VideoCodec* codec) = 0;
  virtual void SetH264HardCodecBlacklist(const std::vector<std::string>& list) = 0;
  virtual void SetH265HardCodecBlacklist(const std::vector<std::string>& list) = 0;
  virtual int32_t RegisterHardCodecUpdateCB(uint64_t user,
                                            void (*fn)(uint64_t, uint32_t, void*)) = 0;
  // Send side (the channel's encoder object).
  virtual int32_t SetSendCodec(int32_t channel_id, const VideoCodec& codec, int32_t data_channel,
                               int32_t reserved) = 0;
  virtual int32_t SetDataCallBack(int32_t channel_id, void* user,
                                  EncodedDataCallback callback) = 0;
  // Turns the encoder's pictures' callbacks to the application (input and
  // output hooks, data callback) off (0, the stop) or on again (1); see
  // ViEEncoder::SetDataDelivery.
  virtual int32_t SetDataDelivery(int32_t channel_id, int32_t on) = 0;
  virtual int32_t SetSessionStarting(int32_t channel_id, int32_t starting) = 0;
  virtual int32_t SendKeyFrame(int32_t channel_id) = 0;
  virtual int32_t SetBitrate(int32_t channel_id, uint32_t ars_kbit, uint32_t encoder_kbit) = 0;
  virtual int32_t DropFrame(int32_t channel_id) = 0;
  virtual int32_t SetResizeMode(int32_t channel_id, int32_t mode) = 0;
  // A caller's raw I420 picture into the channel's encoder.
  virtual int32_t DeliverFrame(int32_t channel_id, uint8_t* data, uint32_t length,
                               uint32_t width, uint32_t height) = 0;
  // Receive side (the decode channel).
  virtual int32_t SetReceiveCodec(int32_t channel_id, const VideoCodec& codec) = 0;
  virtual int32_t SetDecodeStartFlag(int32_t channel_id, int32_t flag) = 0;
  virtual int32_t InputData(int32_t channel_id, const DecoderInputRecord& frame) = 0;
  virtual int32_t InputDataEx(int32_t channel_id, const DecoderInputRecord& frame,
                              const FrameRect* position, int32_t use_position) = 0;
  // Send-side controls and read-outs of the encoder and decoder channel
  // functions (vie_codec_channel_ops.cc).
  virtual int32_t SetLtrfInfo(int32_t channel_id, uint64_t info, uint32_t flag) = 0;
  virtual int32_t SetChrEncoderParams(int32_t channel_id, const uint32_t params[2]) = 0;
  virtual int32_t EnableEmptyFrame(int32_t channel_id, int32_t enable) = 0;
  virtual int32_t EnableH264ComplexityControlQP(int32_t channel_id, int32_t value) = 0;
  // Input width and height, encoded frames in the last period and the
  // statistics window; the sent bit rate in bit/s goes to word 0 of
  // `record` (kViEEncStatWords words). `encoder_kind` is read and
  // written: the kind of encoder in use.
  virtual int32_t GetCurEncInfo(int32_t channel_id, int32_t type, uint32_t* width,
                                uint32_t* height, uint32_t* frame_rate, uint32_t* window_ms,
                                uint32_t* record, int32_t* encoder_kind) = 0;
  // The words of `record` that GetCurEncInfo and the interface leave (see
  // kViEEncStat*).
  virtual int32_t GetChrEncoderStatistics(int32_t channel_id, uint32_t* record) = 0;
  virtual int32_t RegisterHardEncoderErrorCB(uint64_t user, int32_t channel_id,
                                             EncoderEventCallback callback) = 0;
  virtual int32_t RegisterMotionCB(uint64_t user, int32_t channel_id,
                                   EncoderEventCallback callback) = 0;
  // Receive-side post-processing, output buffers and read-outs.
  virtual int32_t SetEnableVQA(int32_t channel_id, uint32_t interval) = 0;
  virtual int32_t SetEnableSharpness(int32_t channel_id, uint32_t flag) = 0;
  virtual int32_t SetEnableDering(int32_t channel_id, uint32_t flag) = 0;
  // The channel calls `source` on its decoding thread; the caller keeps it
  // alive until the deregistration returned.
  virtual int32_t RegisterGetBufPtrCallback(int32_t channel_id, GetBufPtrCallback* source) = 0;
  virtual int32_t DeRegisterGetBufPtrCallback(int32_t channel_id) = 0;
  // The receive channel's IDR-request observer (the coding module asks for
  // a key frame through it); null removes it, and once that returned the
  // old observer is not called any more. The caller keeps `observer` alive
  // until then.
  virtual int32_t RegisterDecoderIDRRequest(int32_t channel_id, ViEDecoderIDRRequest* observer) = 0;
  // The application's taps on one receive channel's pictures, by hook kind
  // (kViEHookDecoderInput ... kViEHookDecodedBgra); a null hook removes the
  // tap. The caller keeps `hook` alive until its removal returned: the
  // channel calls no removed hook after that.
  virtual int32_t RegisterDecoderDataHook(int32_t channel_id, uint32_t kind, DataHook* hook) = 0;
  virtual int32_t GetDecodedSize(int32_t channel_id, int32_t type, uint32_t* width,
                                 uint32_t* height) = 0;
  virtual int32_t GetDecodedVQAScore(int32_t channel_id, int32_t type, uint32_t* score) = 0;
  virtual int32_t GetDecFrameRate(int32_t channel_id, int32_t type, float* frame_rate) = 0;
  // Fills kViEDecStatWords words (see kViEDecStat*).
  virtual int32_t GetChrDecoderStatistics(int32_t channel_id, uint32_t* record) = 0;
  virtual int32_t EnableCalculateFreezeTime(int32_t channel_id, uint32_t enable) = 0;
  // The application's event observers of one receive channel
  // (vie_callback_facets.cc). Each takes the observer, or null to remove
  // it; once a removal returned the channel calls the old observer no
  // more, so the caller keeps it alive until then. 0, or -1 with 12104 (no
  // such channel) or 12106 (the channel refused).
  virtual int32_t RegisterDecoderSizeChg(int32_t channel_id, ViEDecoderSizeChange* observer) = 0;
  virtual int32_t RegisterDecoderFreeze(int32_t channel_id, ViEDecoderFreeze* observer) = 0;
  virtual int32_t RegisterDecoderPtChg(int32_t channel_id, ViEDecoderPTChange* observer) = 0;
  virtual int32_t RegisterHardDecodeErrorNotify(int32_t channel_id,
                                                ViEHardDecodeErrorNotify* observer) = 0;
  // A receive channel's own drawing and its place in the merged picture
  // (vie_codec_display_ops.cc): the settings a decoder that draws into its
  // window by itself would take. This platform's decoders draw nothing, so
  // the channel keeps them (ViEChannel::DisplaySettings) and hands them to
  // its coding module. 0, or -1 with 12104 (no such channel) or 12106 (the
  // channel refused).
  //
  // A key frame asked of the far sender through the channel's IDR-request
  // observer; -1 with 12106 also when the request went out but the coding
  // module has no frame-type receiver (the result is advisory).
  virtual int32_t ForceIdrRequest(int32_t channel_id) = 0;
  // The merge's position update ("Postion" as the interface spells it);
  // RemoveStreamEx takes a merging channel's picture out of the merged
  // picture for the rest of the channel's life.
  virtual int32_t UpdatePostion(int32_t channel_id) = 0;
  virtual int32_t RemoveStreamEx(int32_t channel_id) = 0;
  // The window (null detaches) and crop type; a channel id above 255 (a
  // capture's) answers 0 with no effect. The caller keeps the window alive
  // until it detached it.
  virtual int32_t SetNativeWindow(int32_t channel_id, void* window, int32_t crop_type) = 0;
  // Null `picture`: only checks that a channel up to 255 exists. Otherwise
  // the channel's last decoded picture as raw I420 (type kViEPictureI420)
  // or JPEG (any other type), malloc'ed, freed by ViEFile's
  // ReleasePictureData; -1 with 12106 when it has decoded none.
  virtual int32_t GetSnapshot(int32_t channel_id, ViEPicture* picture) = 0;
  // Display mode as the engine converts it (0 to 4).
  virtual int32_t SetDisplayMode(int32_t channel_id, int32_t mode) = 0;
  // The device-orientation switch; the render functions pass it in both
  // words and the channel keeps the first.
  virtual int32_t SetDevOrientation(int32_t channel_id, int32_t on, int32_t on_again) = 0;
  // Only checks that the channel exists.
  virtual int32_t SetScaleRate(int32_t channel_id) = 0;
  virtual int32_t MirrorRenderStream(int32_t channel_id, int32_t mirror_x, int32_t mirror_y) = 0;
  // The rotation in degrees.
  virtual int32_t SetDisplayOrientation(int32_t channel_id, int32_t angle) = 0;
  // Kept by the channel; no decoder here reads them.
  virtual int32_t SetEnableSuperResolution(int32_t channel_id, int32_t enable,
                                           int32_t value) = 0;
  // The channel functions' frame-dump recorders at a decode channel's two
  // points (null detaches; not owned): its input (before each decode) and
  // its output (the decoded-data hook slot) (vie_codec_pre_record.cc).
  virtual int32_t SetDecInPreRecord(int32_t channel_id, DataHook* hook) = 0;
  virtual int32_t SetDecOutPreRecord(int32_t channel_id, DataHook* hook) = 0;
  // Adaptive resolution and the encoder's picture switches
  // (vie_codec_ars_ops.cc): the encoder pattern, 0 or -1 with last error
  // 12104 for a channel without an encoder.
  virtual int32_t EnableARS(int32_t channel_id, int32_t flag) = 0;
  virtual int32_t EnableMotionDetect(int32_t channel_id, int32_t flag) = 0;
  virtual int32_t EnableARSCtrlSize(int32_t channel_id, int32_t flag) = 0;
  virtual int32_t EnableARSCtrlFps(int32_t channel_id, int32_t flag) = 0;
  virtual int32_t EnableComplementVideoARS(int32_t channel_id, int32_t flag) = 0;
  virtual int32_t SetARSFramerateRange(int32_t channel_id, uint32_t max_frame_rate,
                                       uint32_t min_frame_rate) = 0;
  virtual int32_t SetARSFramesizeRange(int32_t channel_id, uint32_t count, const uint32_t* widths,
                                       const uint32_t* heights, const uint32_t* min_frame_rates,
                                       const uint32_t* max_frame_rates) = 0;
  virtual int32_t SetImageScaleStatus(int32_t channel_id, int32_t enable) = 0;
  virtual int32_t SetImageScaleType(int32_t channel_id, int32_t value) = 0;
  virtual int32_t SetUpResampleCallback(int32_t channel_id, ViEUpResample* callback) = 0;
  virtual int32_t EnableMirrorLeftRight(int32_t channel_id, int32_t enable) = 0;
  virtual int32_t GetSendCodec(int32_t channel_id, VideoCodec* codec) = 0;
  virtual int32_t ResetEncoder(int32_t channel_id) = 0;
  // Only check that the encoder exists (no last error): 0 or -1.
  virtual int32_t GetSurfaceId(int32_t channel_id) = 0;
  virtual int32_t SetSurfaceSize(int32_t channel_id) = 0;
  virtual int32_t SetCodecContext(void* context) = 0;
  // The encoder's data taps (null hook: none); the caller keeps a hook
  // alive until it was replaced.
  virtual int32_t RegisterEncInputDataHook(int32_t channel_id, DataHook* hook) = 0;
  virtual int32_t DeregisterEncInputDataHook(int32_t channel_id) = 0;
  virtual int32_t RegisterEncOutputDataHook(int32_t channel_id, DataHook* hook) = 0;
  virtual int32_t DeregisterEncOutputDataHook(int32_t channel_id) = 0;
  virtual int32_t SetEncInPreRecord(int32_t channel_id, DataHook* hook) = 0;
  virtual int32_t SetEncOutPreRecord(int32_t channel_id, DataHook* hook) = 0;

 protected:
  virtual ~ViECodec() {}
};

// The capture interface: camera enumeration, capturers by capture id (4097
// and up), their connection to encoder channels, settings, hooks and
// callbacks, and externally captured frames. Every operation answers 0 (or
// the value it names) or -1 with a last error (kViECapture..., or 12000
// for a device operation before Init).
class ViECapture {
 public:
  static ViECapture* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  // ---- devices (through the input manager's device information) ----
  virtual int32_t RefreshCaptureDevices() = 0;
  virtual int32_t NumberOfCaptureDevices() = 0;
  virtual int32_t AddExtCameraDev(int32_t first, int32_t second) = 0;
  virtual int32_t GetCaptureDevice(uint32_t index, CameraBasicInfo* info) = 0;
  // ---- capturers ----
  // A camera's capturer. -1, or 12306 / 12311 as the result when the
  // camera is taken or unavailable (also recorded as the last error).
  virtual int32_t AllocateCaptureDevice(const char* unique_id, uint32_t capacity,
                                        int32_t capture_id, int32_t camera_mode,
                                        int32_t start_timeout_ms, uint64_t stream_id) = 0;
  virtual int32_t AllocateExternalCaptureDevice(int32_t capture_id,
                                                ViEExternalCapture** external,
                                                uint64_t stream_id) = 0;
  virtual int32_t AllocateCaptureDevice(VideoCaptureModule* module, int32_t capture_id,
                                        uint64_t stream_id) = 0;
  virtual int32_t AllocateScreenCaptureDevice(int32_t capture_id, uint64_t stream_id) = 0;
  virtual int32_t ReleaseCaptureDevice(int32_t capture_id) = 0;
  // Sends the capturer's frames to the encoder of `channel_id`.
  virtual int32_t ConnectCaptureDevice(int32_t capture_id, int32_t channel_id) = 0;
  virtual int32_t DisconnectCaptureDevice(int32_t channel_id) = 0;
  virtual int32_t SetDeinterleave(int32_t capture_id, int32_t value) = 0;
  virtual int32_t StartCapture(int32_t capture_id) = 0;
  virtual int32_t SetCaptureParams(int32_t capture_id, const ViECaptureFormat& format) = 0;
  // The format last given with SetCaptureParams.
  virtual int32_t GetCaptureParams(int32_t capture_id, ViECaptureFormat* format) = 0;
  virtual int32_t SetCaptureEncodeParams(int32_t capture_id, const CaptureEncodeParams& params) = 0;
  virtual int32_t SetCaptureProcessParams(int32_t capture_id,
                                          const CaptureProcessParams& params) = 0;
  virtual int32_t SetCapturePreviewDisplayMode(int32_t capture_id, int32_t mode) = 0;
  virtual int32_t SetCapturePreview(int32_t capture_id, void* view) = 0;
  virtual int32_t StopCapture(int32_t capture_id) = 0;
  virtual int32_t SetRotateCapturedFrames(int32_t capture_id, int32_t rotation,
                                          int32_t user_rotation) = 0;
  virtual int32_t RotateCamera(int32_t capture_id, int32_t fixed_layout,
                               int32_t rotate_preview) = 0;
  // Two entries that keep the interface's shape: 0.
  virtual int32_t NoOperationA() = 0;
  virtual int32_t NoOperationB() = 0;
  // The best match for width x height at 30 frames per second: its
  // maximum frame rate into `frame_rate` (0 when none matches).
  virtual int32_t QueryCameraCapability(const char* unique_id, int32_t ignored, int32_t width,
                                        int32_t height, int32_t* frame_rate) = 0;
  virtual int32_t NumberOfCapabilities(const char* unique_id, uint32_t id_length) = 0;
  // A null id or a zero length: -1 with 12315.
  virtual int32_t GetCaptureCapability(const char* unique_id, uint32_t id_length, uint32_t index,
                                       ViECaptureFormat* format) = 0;
  // No dialog on this platform: the device information's -1.
  virtual int32_t ShowCaptureSettingsDialogBox(const char* device_name, int32_t ignored,
                                               int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual int32_t GetOrientation(const char* unique_id, int32_t* orientation) = 0;
  virtual int32_t GetCameraConnectType(const char* unique_id, int32_t* type) = 0;
  virtual int32_t RegisterObserver(int32_t capture_id, CaptureObserver& observer) = 0;
  virtual int32_t DeregisterObserver(int32_t capture_id) = 0;
  virtual int32_t RegisterDeviceChangeCallback(VideoCaptureDeviceChange* callback) = 0;
  virtual int32_t DeregisterDeviceChangeCallback() = 0;
  // The capturer's device unique id; null for an unknown capturer.
  virtual const char* CurrentDeviceId(int32_t capture_id) = 0;
  virtual int32_t CurrentDeviceCfgCap(int32_t capture_id, ViECaptureFormat* format) = 0;
  virtual int32_t GetChrCapStatistics(int32_t capture_id, ViECaptureStatistics* statistics) = 0;
  virtual int32_t SetChrCapStatistics(int32_t capture_id, uint32_t over_time_interval_ms) = 0;
  virtual int32_t SetCapDevCfgStatus(int32_t capture_id, int32_t status) = 0;
  // A capturer over an application's frame source (not owned; it must
  // outlive the capturer).
  virtual int32_t AllocateCaptureDevice(CaptureFrameSource* source, int32_t capture_id,
                                        uint64_t stream_id) = 0;
  // A pushed frame: the facet's input hooks see it first (on the caller's
  // thread), then the capturer takes it.
  virtual int32_t ViECaptureIncomingFrame(int32_t capture_id, const uint8_t* data,
                                          const ViECaptureFormat& format) = 0;
  // Hooks and callbacks of a capturer (not owned; the caller keeps each
  // alive until its removal returned).
  virtual int32_t RegisterCapDataHook(int32_t capture_id, DataHook* hook) = 0;
  virtual int32_t RegisterCapDataRenderHook(int32_t capture_id, DataHook* hook,
                                            int32_t format) = 0;
  virtual int32_t RegisterCapFirFrame(int32_t capture_id, CapFirFrame* callback) = 0;
  virtual int32_t DeregisterCapFirFrame(int32_t capture_id) = 0;
  virtual int32_t RegisterCapExposureDidChanged(int32_t capture_id,
                                                CapExposureDidChanged* callback) = 0;
  virtual int32_t DeregisterCapExposureDidChanged(int32_t capture_id) = 0;
  // The capture-failure callbacks handed to every camera capturer made
  // from here on; 0.
  virtual int32_t RegisterCapFail(CapFailNotify* callback) = 0;
  virtual int32_t DeregisterCapFail() = 0;
  virtual int32_t RegisterCapFailV2(CapFailV2Notify* callback) = 0;
  virtual int32_t DeregisterCapFailV2() = 0;
  // Takes both capture-failure callbacks back from one camera capturer
  // (its deletion: no failure of that camera reaches them any more); 0, or
  // -1 for a capture that does not exist.
  virtual int32_t DetachCapFails(int32_t capture_id) = 0;
  virtual int32_t DeregisterCapDataHook(int32_t capture_id) = 0;
  virtual int32_t DeregisterCapDataRenderHook(int32_t capture_id) = 0;
  virtual int32_t SetCapOutPreRecord(int32_t capture_id, DataHook* hook) = 0;
  // Mode 1: the facet's own hook on pushed frames; other modes: the
  // capture module's input hook.
  virtual int32_t SetCapInputDataHook(int32_t capture_id, DataHook* hook, int32_t mode) = 0;
  virtual int32_t SetCapInputPreRecord(int32_t capture_id, DataHook* hook, int32_t mode) = 0;
  virtual int32_t SetExposurePosition(int32_t capture_id, double x, double y) = 0;
  // 1 or 0; 0 for an unknown capturer (12301 recorded).
  virtual int32_t IsExposurePositionSupported(int32_t capture_id) = 0;
  // The lookup alone: 0 when the capturer exists, else -1.
  virtual int32_t CaptureLookup(int32_t capture_id, int32_t value) = 0;
  virtual void SetStreamId(int32_t capture_id, uint64_t stream_id) = 0;

 protected:
  virtual ~ViECapture() {}
};

class ViEFile {
 public:
  static ViEFile* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  // A caller's 32-bit (B G R A in memory) or I420 picture drawn into the
  // window through its stream: 0, or -1 (no stream drawing there, or a
  // picture the conversion refuses).
  virtual int32_t DisplayImage(void* window, const uint8_t* data, uint32_t width,
                               uint32_t height) = 0;
  virtual int32_t DisplayYuvImage(void* window, const uint8_t* data, uint32_t width,
                                  uint32_t height) = 0;
  // The last picture the window's stream presented, into `picture` (type
  // kViEPictureI420 asks for raw I420, any other for JPEG; the data is
  // malloc'ed, freed by ReleasePictureData): 0 or -1.
  virtual int32_t GetRenderSnapshot(int32_t stream_id, void* window, ViEPicture& picture) = 0;
  virtual int32_t ReleasePictureData(ViEPicture& picture) = 0;

 protected:
  virtual ~ViEFile() {}
};

class ViEImageProcess {
 public:
  static ViEImageProcess* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  virtual int32_t EnableDeflickering(int32_t capture_id, bool enable) = 0;
  virtual int32_t EnableDenoising(int32_t capture_id, bool enable) = 0;
  // The background-processing observers of the algorithm module (null
  // removes); always 0.
  virtual int32_t RegisterBPAbnormalStatusCallback(VIEBPAbnormalStatusCB* callback) = 0;
  virtual int32_t RegisterAiAbilityUpdateCallback(AiAbilityUpdateCB* callback) = 0;

 protected:
  virtual ~ViEImageProcess() {}
};

class ViERender {
 public:
  static ViERender* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  // Render modules by window and render streams by stream (channel) id.
  virtual int32_t CreateRenderer(void* window, int32_t render_type, uint64_t stream_id) = 0;
  virtual int32_t DeleteRenderer(void* window) = 0;
  virtual bool IsWindowInUse(void* window) = 0;
  // Attaches the decode channel or capturer `stream_id` to the window.
  virtual int32_t AddRenderer(int32_t stream_id, void* window) = 0;
  virtual int32_t RemoveRenderer(int32_t stream_id, void* window) = 0;
  // The merged variants: the window's renderer receives the merged picture
  // of every decode channel made with its merge switch (a capture id is
  // accepted and changes nothing). Removing any merged stream stops the
  // merged delivery.
  virtual int32_t AddRendererEx(int32_t stream_id, void* window) = 0;
  virtual int32_t RemoveRendererEx(int32_t stream_id, void* window) = 0;
  virtual int32_t StartRender(int32_t render_id, void* window) = 0;
  virtual int32_t StopRender(int32_t render_id, void* window) = 0;
  // The merge geometry: the size of the merged window the stream positions
  // refer to, and the size of the merged picture (0 x 0 keeps it).
  virtual int32_t SetWindowResolution(uint32_t render_width, uint32_t render_height,
                                      uint32_t dec_width, uint32_t dec_height) = 0;
  // Display settings of the window's stream `stream_id`: 0, or -1 with a
  // last error of 12200 (no renderer for the window) or the operation's own.
  virtual int32_t MirrorRenderStream(int32_t stream_id, void* window, bool enable, bool mirror_x,
                                     bool mirror_y) = 0;
  virtual int32_t SetDisplayMode(int32_t stream_id, void* window, int32_t mode,
                                 int32_t data_type) = 0;
  virtual int32_t SetRoation(int32_t stream_id, void* window, int32_t angle) = 0;
  // The renderer's target rate (0 is ignored); always 0.
  virtual int32_t SetRenderFrameRate(void* window, uint32_t frame_rate) = 0;
  virtual int32_t SetKeepLastFrame(int32_t stream_id, void* window, bool keep) = 0;
  virtual int32_t SetNeedRemainFrame(int32_t stream_id, void* window, bool on) = 0;
  virtual int32_t SetDevOrientation(int32_t stream_id, void* window, int32_t on) = 0;
  virtual int32_t SetIsDataChannel(void* window, int32_t on) = 0;
  virtual int32_t SetIsPictureStream(void* window, int32_t on) = 0;
  // Figures of the window's stream; 0 (and nothing written) without one.
  virtual uint32_t GetIncomingFrameRate(void* window, int32_t stream_id) = 0;
  virtual uint32_t GetIncomingRenderTime(void* window, int32_t stream_id) = 0;
  virtual void GetRenderChrStatics(void* window, int32_t stream_id, RenderStatistics* stats) = 0;
  // Notifications, hooks, recorders, modes and desktop settings of a
  // window's render (vie_render_impl_notify.cc). Each answers 0, or -1 with
  // a last error: 12000 (engine not initialised), 12200 (no renderer or
  // module for the window or id), 12201 (refused), 12217 (super
  // resolution refused). `id` is the caller's id for the trace lines.
  virtual int32_t RegisterVideoRenderModule(VideoRender* module) = 0;
  virtual int32_t DeRegisterVideoRenderModule(VideoRender* module) = 0;
  virtual void SetWindowResolution(void* window, int32_t value) = 0;
  // The renderer serving stream `render_id` (any window).
  virtual int32_t MirrorRenderStream(int32_t render_id, bool enable, bool mirror_x,
                                     bool mirror_y) = 0;
  virtual int32_t GetRenderData(int32_t render_id, void* window) = 0;
  // The old window's render moves to `new_window`.
  virtual int32_t SetRenderSurface(int32_t value, void* old_window, void* new_window) = 0;
  virtual int32_t SetRenderOrvaleSuperResolution(int32_t render_id, void* window, int32_t on,
                                                 float first, float second) = 0;
  virtual int32_t SetRenderMode(void* window, int32_t mode) = 0;
  virtual int32_t GetRenderMode(void* window) = 0;
  virtual int32_t RegisterRenderLost(void* window, RenderLost* callback) = 0;
  virtual int32_t DeregisterRenderLost(void* window) = 0;
  virtual int32_t RegisterRenderDataHook(int32_t id, void* window, DataHook* hook) = 0;
  virtual int32_t DeregisterRenderDataHook(int32_t id, void* window) = 0;
  virtual int32_t RegisterRenderInputDataHook(int32_t id, void* window, DataHook* hook) = 0;
  virtual int32_t SetRenderInPreRecord(int32_t id, void* window, DataHook* recorder) = 0;
  virtual int32_t SetRenderOutPreRecord(void* window, DataHook* recorder) = 0;
  virtual int32_t RegisterRenderHook(DataHook* hook, void* window, int32_t value) = 0;
  virtual int32_t DeregisterRenderHook(DataHook* hook, void* window) = 0;
  virtual int32_t GetCurFrameTS(int32_t id, void* window, uint32_t* time_stamp) = 0;
  virtual int32_t SetRegion(void* window, const RenderRegion& region) = 0;
  virtual int32_t SetRegionV2(void* window, uint32_t x, uint32_t y, float scale) = 0;
  virtual int32_t GetRegion(void* window, uint32_t* x, uint32_t* y, float* scale) = 0;
  virtual int32_t SetRenderScaleRate(void* window, float scale, float offset_x,
                                     float offset_y) = 0;
  virtual int32_t SetLayer(void* window, int32_t layer) = 0;
  virtual int32_t RegisterRenderRdrInfoCB(int32_t id, void* window,
                                          RenderRdrInfoCallback* callback) = 0;
  virtual int32_t DeRegisterRenderRdrInfoCB(int32_t id, void* window) = 0;
  virtual int32_t RegisterRenderFailNotify(int32_t id, void* window,
                                           RenderFailNotify* callback) = 0;
  virtual int32_t DeRegisterRenderFailNotify(int32_t id, void* window) = 0;
  virtual int32_t RegisterRenderDowngradeNotify(int32_t id, void* window,
                                                RenderDowngradeNotify* callback) = 0;
  virtual int32_t DeRegisterRenderDowngradeNotify(int32_t id, void* window) = 0;

 protected:
  virtual ~ViERender() {}
};

class ViEBaseImpl : public virtual ViESharedData, public ViEBase {
 public:
  int32_t Release() override;
  int32_t Init() override;
  int32_t LastError() override;
  int32_t CreateChannel(int32_t* channel_id) override;
  int32_t DeleteChannel(int32_t channel_id) override;
  int32_t CreateDecChannel(int32_t* channel_id, uint32_t merge_enable) override;
  int32_t DeleteDecChannel(int32_t channel_id) override;
  int32_t GetChannelNum(int32_t* encoders, int32_t* decoders) override;
  int32_t SetArsParam(int32_t channel_id, const ArsParamRecord& record) override;
  int32_t GetArsParam(int32_t channel_id, ArsParamRecord* record) override;
  // `value` is handed to the channel, which does not use it.
  int32_t RecvDecoderFrameChgCallback(int32_t value, void* user, int32_t channel_id,
                                      ViEChannelNotifyCallback callback) override;
  int32_t RecvKeyFrameCallback(int32_t value, void* user, int32_t channel_id,
                               ViEChannelNotifyCallback callback) override;
  int32_t RecvDecoderSuperFailedCallback(int32_t value, void* user, int32_t channel_id,
                                         ViEChannelNotifyCallback callback) override;
  // Channel operations of the encoder and decoder channel functions.
  int32_t StartSend(int32_t channel_id) override;
  int32_t StopSend(int32_t channel_id) override;
  int32_t StopRecord(int32_t channel_id, int32_t value) override;
  ViERefCount& base_ref() { return ref_count_; }

 protected:
  ~ViEBaseImpl() override;

 private:
  bool CheckInitialized(const char* operation);
  ViERefCount ref_count_;
};

// Whether a send or receive codec's payload name fits its codec type (the
// still-picture type also checks payload type and size).
bool ViECodecValid(const VideoCodec& codec);

class ViECodecImpl : public virtual ViESharedData, public ViECodec {
 public:
  int32_t Release() override;
  bool IsSupportH265Scc() override;
  int32_t IsSupportHardCodec(int32_t kind) override;
  int32_t GetCodec(int32_t list_number, VideoCodec* codec) override;
  void SetH264HardCodecBlacklist(const std::vector<std::string>& list) override;
  void SetH265HardCodecBlacklist(const std::vector<std::string>& list) override;
  int32_t RegisterHardCodecUpdateCB(uint64_t user, void (*fn)(uint64_t, uint32_t, void*)) override;
  // Send side (the channel's encoder object).
  int32_t SetSendCodec(int32_t channel_id, const VideoCodec& codec, int32_t data_channel,
                               int32_t reserved) override;
  int32_t SetDataCallBack(int32_t channel_id, void* user,
                                  EncodedDataCallback callback) override;
  int32_t SetDataDelivery(int32_t channel_id, int32_t on) override;
  int32_t SetSessionStarting(int32_t channel_id, int32_t starting) override;
  int32_t SendKeyFrame(int32_t channel_id) override;
  int32_t SetBitrate(int32_t channel_id, uint32_t ars_kbit, uint32_t encoder_kbit) override;
  int32_t DropFrame(int32_t channel_id) override;
  int32_t SetResizeMode(int32_t channel_id, int32_t mode) override;
  // A caller's raw I420 picture into the channel's encoder.
  int32_t DeliverFrame(int32_t channel_id, uint8_t* data, uint32_t length,
                               uint32_t width, uint32_t height) override;
  // Receive side (the decode channel).
  int32_t SetReceiveCodec(int32_t channel_id, const VideoCodec& codec) override;
  int32_t SetDecodeStartFlag(int32_t channel_id, int32_t flag) override;
  int32_t InputData(int32_t channel_id, const DecoderInputRecord& frame) override;
  int32_t InputDataEx(int32_t channel_id, const DecoderInputRecord& frame,
                              const FrameRect* position, int32_t use_position) override;
  virtual int32_t SetLtrfInfo(int32_t channel_id, uint64_t info, uint32_t flag) override;
  virtual int32_t SetChrEncoderParams(int32_t channel_id, const uint32_t params[2]) override;
  virtual int32_t EnableEmptyFrame(int32_t channel_id, int32_t enable) override;
  virtual int32_t EnableH264ComplexityControlQP(int32_t channel_id, int32_t value) override;
  virtual int32_t GetCurEncInfo(int32_t channel_id, int32_t type, uint32_t* width,
                                uint32_t* height, uint32_t* frame_rate, uint32_t* window_ms,
                                uint32_t* record, int32_t* encoder_kind) override;
  virtual int32_t GetChrEncoderStatistics(int32_t channel_id, uint32_t* record) override;
  virtual int32_t RegisterHardEncoderErrorCB(uint64_t user, int32_t channel_id,
                                             EncoderEventCallback callback) override;
  virtual int32_t RegisterMotionCB(uint64_t user, int32_t channel_id,
                                   EncoderEventCallback callback) override;
  virtual int32_t SetEnableVQA(int32_t channel_id, uint32_t interval) override;
  virtual int32_t SetEnableSharpness(int32_t channel_id, uint32_t flag) override;
  virtual int32_t SetEnableDering(int32_t channel_id, uint32_t flag) override;
  virtual int32_t RegisterGetBufPtrCallback(int32_t channel_id, GetBufPtrCallback* source) override;
  virtual int32_t DeRegisterGetBufPtrCallback(int32_t channel_id) override;
  virtual int32_t RegisterDecoderIDRRequest(int32_t channel_id,
                                            ViEDecoderIDRRequest* observer) override;
  virtual int32_t RegisterDecoderDataHook(int32_t channel_id, uint32_t kind,
                                          DataHook* hook) override;
  virtual int32_t GetDecodedSize(int32_t channel_id, int32_t type, uint32_t* width,
                                 uint32_t* height) override;
  virtual int32_t GetDecodedVQAScore(int32_t channel_id, int32_t type, uint32_t* score) override;
  virtual int32_t GetDecFrameRate(int32_t channel_id, int32_t type, float* frame_rate) override;
  virtual int32_t GetChrDecoderStatistics(int32_t channel_id, uint32_t* record) override;
  virtual int32_t EnableCalculateFreezeTime(int32_t channel_id, uint32_t enable) override;
  int32_t RegisterDecoderSizeChg(int32_t channel_id, ViEDecoderSizeChange* observer) override;
  int32_t RegisterDecoderFreeze(int32_t channel_id, ViEDecoderFreeze* observer) override;
  int32_t RegisterDecoderPtChg(int32_t channel_id, ViEDecoderPTChange* observer) override;
  int32_t RegisterHardDecodeErrorNotify(int32_t channel_id,
                                        ViEHardDecodeErrorNotify* observer) override;
  int32_t ForceIdrRequest(int32_t channel_id) override;
  int32_t UpdatePostion(int32_t channel_id) override;
  int32_t RemoveStreamEx(int32_t channel_id) override;
  int32_t SetNativeWindow(int32_t channel_id, void* window, int32_t crop_type) override;
  int32_t GetSnapshot(int32_t channel_id, ViEPicture* picture) override;
  int32_t SetDisplayMode(int32_t channel_id, int32_t mode) override;
  int32_t SetDevOrientation(int32_t channel_id, int32_t on, int32_t on_again) override;
  int32_t SetScaleRate(int32_t channel_id) override;
  int32_t MirrorRenderStream(int32_t channel_id, int32_t mirror_x, int32_t mirror_y) override;
  int32_t SetDisplayOrientation(int32_t channel_id, int32_t angle) override;
  int32_t SetEnableSuperResolution(int32_t channel_id, int32_t enable, int32_t value) override;
  int32_t SetDecInPreRecord(int32_t channel_id, DataHook* hook) override;
  int32_t SetDecOutPreRecord(int32_t channel_id, DataHook* hook) override;
  // Adaptive resolution and the encoder's picture switches
  // (vie_codec_ars_ops.cc).
  int32_t EnableARS(int32_t channel_id, int32_t flag) override;
  int32_t EnableMotionDetect(int32_t channel_id, int32_t flag) override;
  int32_t EnableARSCtrlSize(int32_t channel_id, int32_t flag) override;
  int32_t EnableARSCtrlFps(int32_t channel_id, int32_t flag) override;
  int32_t EnableComplementVideoARS(int32_t channel_id, int32_t flag) override;
  int32_t SetARSFramerateRange(int32_t channel_id, uint32_t max_frame_rate,
                                       uint32_t min_frame_rate) override;
  int32_t SetARSFramesizeRange(int32_t channel_id, uint32_t count, const uint32_t* widths,
                                       const uint32_t* heights, const uint32_t* min_frame_rates,
                                       const uint32_t* max_frame_rates) override;
  int32_t SetImageScaleStatus(int32_t channel_id, int32_t enable) override;
  int32_t SetImageScaleType(int32_t channel_id, int32_t value) override;
  int32_t SetUpResampleCallback(int32_t channel_id, ViEUpResample* callback) override;
  int32_t EnableMirrorLeftRight(int32_t channel_id, int32_t enable) override;
  int32_t GetSendCodec(int32_t channel_id, VideoCodec* codec) override;
  int32_t ResetEncoder(int32_t channel_id) override;
  // Only check that the encoder exists (no last error): 0 or -1.
  int32_t GetSurfaceId(int32_t channel_id) override;
  int32_t SetSurfaceSize(int32_t channel_id) override;
  int32_t SetCodecContext(void* context) override;
  // The encoder's data taps (null hook: none); the caller keeps a hook
  // alive until it was replaced.
  int32_t RegisterEncInputDataHook(int32_t channel_id, DataHook* hook) override;
  int32_t DeregisterEncInputDataHook(int32_t channel_id) override;
  int32_t RegisterEncOutputDataHook(int32_t channel_id, DataHook* hook) override;
  int32_t DeregisterEncOutputDataHook(int32_t channel_id) override;
  int32_t SetEncInPreRecord(int32_t channel_id, DataHook* hook) override;
  int32_t SetEncOutPreRecord(int32_t channel_id, DataHook* hook) override;
  ViERefCount& codec_ref() { return ref_count_; }

 protected:
  ~ViECodecImpl() override;

 private:
  // The input's channel pinned, no lock of the manager held after; false
  // (nothing pinned, the invalid-channel error recorded) when it is not
  // there.
  bool PinInputChannel(int32_t channel_id, std::optional<ViEChannelInputPin>* pin);

  ViERefCount ref_count_;
};

class ViECaptureImpl : public virtual ViESharedData, public ViECapture {
 public:
  ViECaptureImpl();
  int32_t Release() override;
  int32_t RefreshCaptureDevices() override;
  int32_t NumberOfCaptureDevices() override;
  int32_t AddExtCameraDev(int32_t first, int32_t second) override;
  int32_t GetCaptureDevice(uint32_t index, CameraBasicInfo* info) override;
  int32_t AllocateCaptureDevice(const char* unique_id, uint32_t capacity, int32_t capture_id,
                                int32_t camera_mode, int32_t start_timeout_ms,
                                uint64_t stream_id) override;
  int32_t AllocateExternalCaptureDevice(int32_t capture_id, ViEExternalCapture** external,
                                        uint64_t stream_id) override;
  int32_t AllocateCaptureDevice(VideoCaptureModule* module, int32_t capture_id,
                                uint64_t stream_id) override;
  int32_t AllocateScreenCaptureDevice(int32_t capture_id, uint64_t stream_id) override;
  int32_t ReleaseCaptureDevice(int32_t capture_id) override;
  int32_t ConnectCaptureDevice(int32_t capture_id, int32_t channel_id) override;
  int32_t DisconnectCaptureDevice(int32_t channel_id) override;
  int32_t SetDeinterleave(int32_t capture_id, int32_t value) override;
  int32_t StartCapture(int32_t capture_id) override;
  int32_t SetCaptureParams(int32_t capture_id, const ViECaptureFormat& format) override;
  int32_t GetCaptureParams(int32_t capture_id, ViECaptureFormat* format) override;
  int32_t SetCaptureEncodeParams(int32_t capture_id, const CaptureEncodeParams& params) override;
  int32_t SetCaptureProcessParams(int32_t capture_id, const CaptureProcessParams& params) override;
  int32_t SetCapturePreviewDisplayMode(int32_t capture_id, int32_t mode) override;
  int32_t SetCapturePreview(int32_t capture_id, void* view) override;
  int32_t StopCapture(int32_t capture_id) override;
  int32_t SetRotateCapturedFrames(int32_t capture_id, int32_t rotation,
                                  int32_t user_rotation) override;
  int32_t RotateCamera(int32_t capture_id, int32_t fixed_layout, int32_t rotate_preview) override;
  int32_t NoOperationA() override { return 0; }
  int32_t NoOperationB() override { return 0; }
  int32_t QueryCameraCapability(const char* unique_id, int32_t ignored, int32_t width,
                                int32_t height, int32_t* frame_rate) override;
  int32_t NumberOfCapabilities(const char* unique_id, uint32_t id_length) override;
  int32_t GetCaptureCapability(const char* unique_id, uint32_t id_length, uint32_t index,
                               ViECaptureFormat* format) override;
  int32_t ShowCaptureSettingsDialogBox(const char* device_name, int32_t ignored, int32_t a,
                                       int32_t b, int32_t c, int32_t d) override;
  int32_t GetOrientation(const char* unique_id, int32_t* orientation) override;
  int32_t GetCameraConnectType(const char* unique_id, int32_t* type) override;
  int32_t RegisterObserver(int32_t capture_id, CaptureObserver& observer) override;
  int32_t DeregisterObserver(int32_t capture_id) override;
  int32_t RegisterDeviceChangeCallback(VideoCaptureDeviceChange* callback) override;
  int32_t DeregisterDeviceChangeCallback() override;
  const char* CurrentDeviceId(int32_t capture_id) override;
  int32_t CurrentDeviceCfgCap(int32_t capture_id, ViECaptureFormat* format) override;
  int32_t GetChrCapStatistics(int32_t capture_id, ViECaptureStatistics* statistics) override;
  int32_t SetChrCapStatistics(int32_t capture_id, uint32_t over_time_interval_ms) override;
  int32_t SetCapDevCfgStatus(int32_t capture_id, int32_t status) override;
  int32_t AllocateCaptureDevice(CaptureFrameSource* source, int32_t capture_id,
                                uint64_t stream_id) override;
  int32_t ViECaptureIncomingFrame(int32_t capture_id, const uint8_t* data,
                                  const ViECaptureFormat& format) override;
  int32_t RegisterCapDataHook(int32_t capture_id, DataHook* hook) override;
  int32_t RegisterCapDataRenderHook(int32_t capture_id, DataHook* hook, int32_t format) override;
  int32_t RegisterCapFirFrame(int32_t capture_id, CapFirFrame* callback) override;
  int32_t DeregisterCapFirFrame(int32_t capture_id) override;
  int32_t RegisterCapExposureDidChanged(int32_t capture_id,
                                        CapExposureDidChanged* callback) override;
  int32_t DeregisterCapExposureDidChanged(int32_t capture_id) override;
  int32_t RegisterCapFail(CapFailNotify* callback) override;
  int32_t DeregisterCapFail() override;
  int32_t RegisterCapFailV2(CapFailV2Notify* callback) override;
  int32_t DeregisterCapFailV2() override;
  int32_t DetachCapFails(int32_t capture_id) override;
  int32_t DeregisterCapDataHook(int32_t capture_id) override;
  int32_t DeregisterCapDataRenderHook(int32_t capture_id) override;
  int32_t SetCapOutPreRecord(int32_t capture_id, DataHook* hook) override;
  int32_t SetCapInputDataHook(int32_t capture_id, DataHook* hook, int32_t mode) override;
  int32_t SetCapInputPreRecord(int32_t capture_id, DataHook* hook, int32_t mode) override;
  int32_t SetExposurePosition(int32_t capture_id, double x, double y) override;
  int32_t IsExposurePositionSupported(int32_t capture_id) override;
  int32_t CaptureLookup(int32_t capture_id, int32_t value) override;
  void SetStreamId(int32_t capture_id, uint64_t stream_id) override;
  ViERefCount& capture_ref() { return ref_count_; }

 protected:
  ~ViECaptureImpl() override;

 private:
  // The device pattern's check: false (12000 recorded) before Init.
  bool DeviceReady(const char* operation, int32_t level);
  int32_t AllocationResult(int32_t result);

  ViERefCount ref_count_;
  // The facet's hooks on pushed frames (mode 1 of SetCapInputDataHook and
  // SetCapInputPreRecord): read under the lock, called on the pushing
  // thread without it; a replacement returns once no call to the old hook
  // is in flight elsewhere. The failure callbacks are handed to new camera
  // capturers.
  std::mutex hooks_lock_;
  CallGate hook_calls_;
  DataHook* input_hook_ = nullptr;
  DataHook* input_pre_record_ = nullptr;
  std::mutex fail_lock_;
  CapFailNotify* cap_fail_ = nullptr;
  CapFailV2Notify* cap_fail_v2_ = nullptr;
};

// The engine's file interface and its reference count; the still-picture
// work itself (snapshots, picture files) is ViEFileImpl in vie_file_impl.h.
class ViEFileInterfaceImpl : public virtual ViESharedData, public ViEFile {
 public:
  int32_t Release() override;
  int32_t DisplayImage(void* window, const uint8_t* data, uint32_t width,
                       uint32_t height) override;
  int32_t DisplayYuvImage(void* window, const uint8_t* data, uint32_t width,
                          uint32_t height) override;
  int32_t GetRenderSnapshot(int32_t stream_id, void* window, ViEPicture& picture) override;
  int32_t ReleasePictureData(ViEPicture& picture) override;
  ViERefCount& file_ref() { return ref_count_; }

 protected:
  ~ViEFileInterfaceImpl() override;

 private:
  // The caller-image path's frames, reused call after call: a frame handed
  // to a window comes back holding the window's previous picture buffer, so
  // once each concurrent caller's frame has grown to the picture size the
  // path allocates nothing. Null when none is free and none can be made.
  VideoFrame* TakeImageFrame();
  void GiveImageFrame(VideoFrame* frame);
  int32_t PresentImage(void* window, const uint8_t* data, uint32_t width, uint32_t height,
                       bool argb);

  ViERefCount ref_count_;
  std::mutex image_frames_lock_;
  std::vector<VideoFrame*> image_frames_;
};

class ViEImageProcessImpl : public virtual ViESharedData, public ViEImageProcess {
 public:
  int32_t Release() override;
  int32_t EnableDeflickering(int32_t capture_id, bool enable) override;
  int32_t EnableDenoising(int32_t capture_id, bool enable) override;
  int32_t RegisterBPAbnormalStatusCallback(VIEBPAbnormalStatusCB* callback) override;
  int32_t RegisterAiAbilityUpdateCallback(AiAbilityUpdateCB* callback) override;
  ViERefCount& image_ref() { return ref_count_; }

 protected:
  ~ViEImageProcessImpl() override;

 private:
  ViERefCount ref_count_;
};

class ViERenderImpl : public virtual ViESharedData, public ViERender {
 public:
  int32_t Release() override;
  // Render modules by window and render streams by stream (channel) id.
  int32_t CreateRenderer(void* window, int32_t render_type, uint64_t stream_id) override;
  int32_t DeleteRenderer(void* window) override;
  bool IsWindowInUse(void* window) override;
  // Attaches the decode channel or capturer `stream_id` to the window.
  int32_t AddRenderer(int32_t stream_id, void* window) override;
  int32_t RemoveRenderer(int32_t stream_id, void* window) override;
  int32_t AddRendererEx(int32_t stream_id, void* window) override;
  int32_t RemoveRendererEx(int32_t stream_id, void* window) override;
  int32_t StartRender(int32_t render_id, void* window) override;
  int32_t StopRender(int32_t render_id, void* window) override;
  int32_t SetWindowResolution(uint32_t render_width, uint32_t render_height,
                                      uint32_t dec_width, uint32_t dec_height) override;
  int32_t MirrorRenderStream(int32_t stream_id, void* window, bool enable, bool mirror_x,
                             bool mirror_y) override;
  int32_t SetDisplayMode(int32_t stream_id, void* window, int32_t mode,
                         int32_t data_type) override;
  int32_t SetRoation(int32_t stream_id, void* window, int32_t angle) override;
  int32_t SetRenderFrameRate(void* window, uint32_t frame_rate) override;
  int32_t SetKeepLastFrame(int32_t stream_id, void* window, bool keep) override;
  int32_t SetNeedRemainFrame(int32_t stream_id, void* window, bool on) override;
  int32_t SetDevOrientation(int32_t stream_id, void* window, int32_t on) override;
  int32_t SetIsDataChannel(void* window, int32_t on) override;
  int32_t SetIsPictureStream(void* window, int32_t on) override;
  uint32_t GetIncomingFrameRate(void* window, int32_t stream_id) override;
  uint32_t GetIncomingRenderTime(void* window, int32_t stream_id) override;
  void GetRenderChrStatics(void* window, int32_t stream_id, RenderStatistics* stats) override;
  int32_t RegisterVideoRenderModule(VideoRender* module) override;
  int32_t DeRegisterVideoRenderModule(VideoRender* module) override;
  void SetWindowResolution(void* window, int32_t value) override;
  int32_t MirrorRenderStream(int32_t render_id, bool enable, bool mirror_x,
                             bool mirror_y) override;
  int32_t GetRenderData(int32_t render_id, void* window) override;
  int32_t SetRenderSurface(int32_t value, void* old_window, void* new_window) override;
  int32_t SetRenderOrvaleSuperResolution(int32_t render_id, void* window, int32_t on,
                                         float first, float second) override;
  int32_t SetRenderMode(void* window, int32_t mode) override;
  int32_t GetRenderMode(void* window) override;
  int32_t RegisterRenderLost(void* window, RenderLost* callback) override;
  int32_t DeregisterRenderLost(void* window) override;
  int32_t RegisterRenderDataHook(int32_t id, void* window, DataHook* hook) override;
  int32_t DeregisterRenderDataHook(int32_t id, void* window) override;
  int32_t RegisterRenderInputDataHook(int32_t id, void* window, DataHook* hook) override;
  int32_t SetRenderInPreRecord(int32_t id, void* window, DataHook* recorder) override;
  int32_t SetRenderOutPreRecord(void* window, DataHook* recorder) override;
  int32_t RegisterRenderHook(DataHook* hook, void* window, int32_t value) override;
  int32_t DeregisterRenderHook(DataHook* hook, void* window) override;
  int32_t GetCurFrameTS(int32_t id, void* window, uint32_t* time_stamp) override;
  int32_t SetRegion(void* window, const RenderRegion& region) override;
  int32_t SetRegionV2(void* window, uint32_t x, uint32_t y, float scale) override;
  int32_t GetRegion(void* window, uint32_t* x, uint32_t* y, float* scale) override;
  int32_t SetRenderScaleRate(void* window, float scale, float offset_x, float offset_y) override;
  int32_t SetLayer(void* window, int32_t layer) override;
  int32_t RegisterRenderRdrInfoCB(int32_t id, void* window,
                                  RenderRdrInfoCallback* callback) override;
  int32_t DeRegisterRenderRdrInfoCB(int32_t id, void* window) override;
  int32_t RegisterRenderFailNotify(int32_t id, void* window, RenderFailNotify* callback) override;
  int32_t DeRegisterRenderFailNotify(int32_t id, void* window) override;
  int32_t RegisterRenderDowngradeNotify(int32_t id, void* window,
                                        RenderDowngradeNotify* callback) override;
  int32_t DeRegisterRenderDowngradeNotify(int32_t id, void* window) override;
  ViERefCount& render_ref() { return ref_count_; }

 protected:
  ~ViERenderImpl() override;

 private:
  typedef int32_t (*ModuleOp)(VideoRender* module, ViERenderer* renderer, void* context);
  // `op` on the window's module (WithModule of the render manager); the
  // window without a module gives kRenderNoModule.
  int32_t RenderModuleOp(void* window, void* context, ModuleOp op);
  // False (last error 12000, traced) when the engine is not initialised.
  bool RenderInitialized(const char* operation);
  // `op` on the window's renderer (12200 and -1 without one; `refused`
  // and -1 when op answers non-zero; 0 otherwise).
  typedef int32_t (*RendererOp)(ViERenderer* renderer, void* context);
  int32_t WithRenderer(int32_t id, void* window, void* context, RendererOp op, int32_t refused);
  ViERefCount ref_count_;
};

class VideoEngineImpl : public ViEBaseImpl,
                        public ViECodecImpl,
                        public ViECaptureImpl,
                        public ViEFileInterfaceImpl,
                        public ViEImageProcessImpl,
                        public ViERenderImpl {
 public:
  VideoEngineImpl() = default;
  ~VideoEngineImpl() override = default;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_IMPL_H
