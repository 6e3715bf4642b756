// The video engine's picture-processing module. The engine creates it in
// two roles: the encoder object with a frame preprocessor (decimation,
// scaling and mirroring on the way to the encoder), the capturer without
// one (deflickering, denoising, colour enhancement, face beauty,
// brightening and the virtual background on captured frames). Its statics
// serve the engine's flat functions: the algorithm ability and information
// words, loading and unloading the segmentation resources, and the luma
// statistics of a frame that the deflicker consumes.
//
// Each processing object exists only while its feature is on, and every
// entry point answers with a fixed code when the object it needs is
// missing (kVpmNoObject for most, kVpmGeneralError for ResampleFrame,
// kVpmDefaultFrameRate for the frame-rate queries).
//
// Threads: the capturer's thread, the encoder's threads and the engine's
// API threads. Every operation on the deflicker, the denoiser, the
// preprocessor or the background process holds the module's recursive lock
// for its whole duration; face beauty and brightening take none (only the
// capturer's frame path uses them). Calls out of the module (the capture
// source's control callback, operations reports) are made after the lock
// is left. The statics take no lock of a module.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_MODULE_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_MODULE_H

#include <cstdint>

#include "video_engine/system/module.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_capture/video_capture_defines.h"
#include "video_engine/video_coding/qm_select.h"
#include "video_engine/video_engine/vie_frame_records.h"
#include "video_engine/video_processing/frame_stats.h"
#include "video_engine/video_processing/spatial_resampler.h"
#include "video_engine/video_processing/video_processing_seams.h"

namespace oxe_engine {

// Flags of ProcessParams.
constexpr uint32_t kProcessColorEnhancement = 0x1;
constexpr uint32_t kProcessBrightening = 0x4;  // the capturer's own
constexpr uint32_t kProcessDeflickering = 0x10;
constexpr uint32_t kProcessDenoising = 0x20;
constexpr uint32_t kProcessBackground = 0x100;
// Background modes.
constexpr int32_t kBackgroundOff = 0;
constexpr int32_t kBackgroundBlur = 1;
constexpr int32_t kBackgroundImage = 2;
constexpr int32_t kBackgroundImageAlt = 3;
// The segmentation (background process) algorithm in every mask.
constexpr uint32_t kAlgoSegmentation = 0x2;
// Background ability on systems from 8.0 on.
constexpr uint32_t kBackgroundAbilityAll = 0xE0;
constexpr uint32_t kBackgroundPathSize = 512;

// The capturer's processing request (564 bytes, cleared before use). The
// module reads the words named here; the others are the capturer's.
struct ProcessParams {
  uint32_t flags;
  int32_t colorEnhancementEnable;
  int32_t capturerWord2;
  int32_t brighteningEnable;
  int32_t capturerWord4;
  int32_t deflickeringEnable;
  int32_t denoisingEnable;
  int32_t capturerWords7To11[5];
  int32_t backgroundMode;
  char backgroundFilePath[kBackgroundPathSize];  // NUL-terminated
};
static_assert(sizeof(ProcessParams) == 564, "the capturer's record is 564 bytes");

struct AlgoAbility {
  uint32_t uiAlgoMask;
  uint32_t uiSuperResolutionAbilityMask;
  uint32_t uiBackgroundProcessAbilityMask;
  uint32_t uiGestureControlAbilityMask;
};

constexpr uint32_t kAlgoTextSize = 32;
struct AlgoInfo {
  uint32_t uiAlgoMask;
  char szVersion[kAlgoTextSize];
  char szName[kAlgoTextSize];
};

// The engine's algorithm init record (the directories are NUL-terminated
// within their fields; the module does not trust that and bounds them).
struct AlgoInitParams {
  uint32_t uiAlgoMask;
  uint8_t uiSRAbilityMask;
  char pszSRModelDirectory[472];
  uint8_t uiMaxSupportSRCnt;
  uint32_t uiBPAbilityMask;  // segmentation inference mode: 0x20, 0x40 or 0x80
  char pszBPModelDirectory[512];
  char pszSegProcDirectory[512];
  char pszSegDumpDirectory[512];
  char pszVqaModelDirectory[472];
};

// Observers the engine may register (the engine's background-processing
// adapters); not kept on this platform.
class VIEBPAbnormalStatusCB;
class AiAbilityUpdateCB;

class VideoProcessingModule : public Module {
 public:
  // A new module (null when it cannot be allocated); with a preprocessor
  // when `with_preprocessor` is not 0.
  static VideoProcessingModule* Create(int32_t id, uint64_t stream_id, int32_t with_preprocessor);
  // Deletes *module and clears the pointer; nothing for null.
  static void Destroy(VideoProcessingModule** module);

  // Fills the background ability for a mask with the segmentation bit;
  // kVpmOk, kVpmParameterError for null.
  static int32_t GetAlgoAbility(AlgoAbility* ability);
  // 1 when the engine name and version were copied, else 0.
  static int32_t GetAlgoInfo(AlgoInfo* info);
  static void SetOpenvinoGpuBlackList(const char* devices);
  static void SetOpenvinoNpuBlackList(const char* devices);
  // kVpmParameterError for null; 0 for a mask without segmentation; else
  // the segmentation manager's load result.
  static int32_t LoadAlgoCommonResources(const AlgoInitParams* params);
  static int32_t AlgoUninit(uint32_t mask);
  static int32_t ResetAlgoState();
  static int32_t GetFrameStats(FrameStats* stats, const VideoFrame& frame);
  static void ClearFrameStats(FrameStats* stats);
  static int32_t FrameStatsValid(const FrameStats* stats);
  static void RegisterBPAbnormalStatusCallback(VIEBPAbnormalStatusCB* observer);
  static void RegisterAiAbilityUpdateCallback(AiAbilityUpdateCB* observer);

  ~VideoProcessingModule() override {}

  virtual int32_t Id() = 0;
  virtual void Reset() = 0;
  virtual void GetDenoisingInfo(int32_t* first, int32_t* second) = 0;
  virtual int32_t SetProcessParams(const ProcessParams* params) = 0;
  virtual int32_t EnhanceColor(VideoFrame& frame) = 0;
  virtual int32_t DeflickerFrame(VideoFrame& frame, FrameStats* stats) = 0;
  virtual int32_t DenoiseFrame(VideoFrame& frame) = 0;
  virtual int32_t FaceBeauty(PixelBufferFrame& frame, int32_t enable) = 0;
  virtual int32_t Brightening(PixelBufferFrame& frame, int32_t enable) = 0;
  virtual int32_t GetBackgroundMaskStatus(const VideoFrame& frame) = 0;
  virtual int32_t BackgroundProcessFrame(PixelBufferFrame& frame) = 0;
  // Preprocessor operations (fixed answers without a preprocessor).
  virtual void EnableTemporalDecimation(bool enable) = 0;
  virtual int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frame_rate) = 0;
  virtual int32_t SetNativeResolution(int32_t width, int32_t height) = 0;
  virtual void GetNativeResolution(int32_t* width, int32_t* height) = 0;
  virtual void SetEnable16BitCrop(uint8_t enable) = 0;
  virtual void SetTargetCodecType(int32_t codec_type) = 0;
  virtual int32_t SetMaxFrameRate(uint32_t frame_rate) = 0;
  virtual uint32_t DecimatedFrameRate() = 0;
  virtual uint32_t TargetFrameRate() = 0;
  virtual void SetResampleMode(int32_t mode) = 0;
  virtual int32_t PreprocessFrame(VideoFrame* frame, VideoFrame** out, int32_t scale_mode) = 0;
  virtual int32_t IsResampleNeeded(const VideoFrame& frame) = 0;
  virtual int32_t PreprocessPixelBufferFrame(PixelBufferFrame* frame, PixelBufferFrame* out) = 0;
  virtual VideoContentMetrics* ContentMetrics() = 0;
  virtual int32_t PreprocessTextureFrame(const ViETextureFrame* frame, ViETextureFrame* out) = 0;
  virtual void SetUpscaleListener(VPMUpscaleListener* listener) = 0;
  // Returns once the replaced callback is not being called on another
  // thread; the caller must not hold a lock that callback takes.
  virtual int32_t RegisterControlVideoSourceCallback(ControlVideoSourceCallback* callback) = 0;
  virtual void EnableMirrorLeftRight(int32_t enable) = 0;
  virtual void SetResampleFlag(int32_t flag) = 0;
  virtual int32_t ResampleFrame(VideoFrame* frame, VideoFrame** out, int32_t scale_mode) = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_MODULE_H
