// The process-wide screen-share settings: what the application sets through
// the share properties, what the component front and the roles store while
// they work, the local and negotiated codec capability lists with the rate
// and codec decisions made from them, and the per-user view and paint
// tables. Every part of the screen-share component reaches it through
// GetInstance and never keeps the pointer.
//
// Threads: the main component thread, the roles' tasks, the video engine's
// callback threads and the configuration store's callback all use the one
// record. Scalars are atomic words; the capability lists, the per-user
// tables, the colour records, the data capability and the SVC map sit
// behind one lock, held only for the copy in or out (no callback and no
// other lock is taken under it). A `pEncoderInfo` handed out by
// GetEncodeParams points into the negotiated list and stays valid until
// that list is next replaced.
#ifndef DATACONF_SCREENSHARE_SS_SETTING_H
#define DATACONF_SCREENSHARE_SS_SETTING_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "dataconf/screenshare/ss_codec_capability.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_view_settings.h"

// Share property ids.
enum SsPropId : uint32_t {
  AS_PROP_MAX_BITRATE = 2,
  AS_PROP_VIEW_SIZE = 6,
  AS_PROP_CAPTURE_TYPE = 9,
  AS_PROP_VIEW_FACTOR = 10,
  AS_PROP_REMOTE_PPI = 19,
  AS_PROP_ANDROID_RENDER_SIZE = 26,
  AS_PROP_CUSTOM_VERSION = 31,
  AS_PROP_CODEC_TYPE = 32,
  AS_PROP_MAX_DATA_CAP_INFO = 33,
  AS_PROP_PAINT = 34,
  AS_PROP_CODEC_PROP_INFO = 35,
  AS_PROP_SHADOW_COLOR = 36,
  AS_PROP_SHARE_STRATEGY = 37,
  AS_PROP_DYNAMIC_BG = 38,
  AS_PROP_MOBILE_MAX_FRAMERATE = 40,
  AS_PROP_INITIAL_FRAMERATE = 41,
  AS_PROP_DATA_RENDERING = 42,
  AS_PROP_VIEW_UPDATE_METHOD = 43,
  AS_PROP_EXTERNAL_CAMERA_TYPE = 44,
  AS_PROP_KORVIX_RENDER_METHOD = 45,
  AS_PROP_KORVIX_SURFACE_VIEW_HANDLE = 46,
  AS_PROP_SCREEN_SHARE_METHOD = 47,
  AS_PROP_CONTENT_AUTO_DETECT = 48,
  AS_PROP_FILTER_KEY_FRAME_REQ = 49,
  AS_PROP_ANNOT_DYNAMIC_BG_CAP = 50,  // handled by the component front
  AS_PROP_ANNOT_FOLLOW_PPT_CAP = 51,
  AS_PROP_EXTERNAL_CAMERA_ID = 53,
  AS_PROP_INCREASE_FRAMERATE_CAP = 54,
  AS_PROP_DISPLAY_ANNOT_NAME_CAP = 55,
  AS_PROP_PAUSE_ANNOT_CURSOR_CAPTURE = 64,
  AS_PROP_VIEW_ASPECT_RATIO = 65,
  AS_PROP_RENDER_SCALE_OFFSET = 66,
  AS_PROP_RENDER_FRAME_MODE = 67,
  AS_PROP_CONF_RUNNING_MODE = 68,
};

// Configuration store items the settings read (default 0 at every read).
constexpr uint32_t SS_CFG_CLEAR_AND_SMOOTH = 61;   // forces share strategy 2, enables 62
constexpr uint32_t SS_CFG_AUX_MAX_BWE = 62;        // raises the encode detect-high rate
constexpr uint32_t SS_CFG_ENCODER_SWITCH = 151;    // encoder may change at run time
constexpr uint32_t SS_CFG_SMOOTH_DOWNSAMPLE = 154;  // cached, followed by a callback

// The change callback's form: item, pointer to the new value, its size.
// Acts only for item 154 with a 4-byte value (creating the settings when
// they do not exist yet).
void SsSettingCfgChanged(uint32_t item, const void* value, uint32_t size);

class CSsSetting {
 public:
  // The one instance, made on first use and never destroyed.
  static CSsSetting* GetInstance();
  // Whether the instance has been made (for the configuration callback's
  // checks).
  static bool HasInstance();

  // Tests build private records; the component uses GetInstance.
  CSsSetting();
  ~CSsSetting();
  CSsSetting(const CSsSetting&) = delete;
  CSsSetting& operator=(const CSsSetting&) = delete;

  // Property interface: 0 or the code of the property table.
  uint32_t SetProp(uint32_t prop_id, const void* data, uint32_t length);
  uint32_t GetProp(uint32_t prop_id, void* data, uint32_t length);

  // Plain accessors.
  void SetSessionId(uint32_t id);
  uint32_t GetSessionId() const { return m_sessionId.load(); }
  void SetEncChannel(uint64_t handle);
  uint64_t GetEncChannel() const { return m_encChannel.load(); }
  void SetDecChannel(uint64_t handle);
  uint64_t GetDecChannel() const { return m_decChannel.load(); }
  void SetDctSkip(uint32_t v) { m_dctSkip = v; }
  uint32_t GetDctSkip() const { return m_dctSkip.load(); }
  void SetCooperateDetect(uint32_t v) { m_cooperateDetect = v; }
  uint32_t GetCooperateDetect() const { return m_cooperateDetect.load(); }
  void SetCaptureTrace(uint32_t v) { m_captureTrace = v; }
  uint32_t GetCaptureTrace() const { return m_captureTrace.load(); }
  void SetLimitThreadNum(uint32_t v) { m_limitThreadNum = v; }
  uint32_t GetLimitThreadNum() const { return m_limitThreadNum.load(); }
  void SetProductType(uint32_t v) { m_productType = v; }
  uint32_t GetProductType() const { return m_productType.load(); }
  void SetConfFrameRate(uint32_t v) { m_confFrameRate = v; }
  uint32_t GetConfFrameRate() const { return m_confFrameRate.load(); }
  void SetViewDataUpdateMethod(uint32_t v);
  void SetKorvixRenderMethod(uint32_t v) { m_korvixRenderMethod = v; }
  // The meeting-room device's render method (1: no H.265 screen content).
  uint32_t GetRenderMethod() const { return m_korvixRenderMethod.load(); }
  void SetKorvixSurfaceViewHandle(uint32_t v);
  void SetScreenShareMethod(uint32_t v) { m_ScreenShareMethod = v; }
  uint32_t GetScreenShareMethod() const { return m_ScreenShareMethod.load(); }
  void SetMeetingRoomAnnotMethod(uint32_t v) { m_meetingRoomAnnotMethod = v; }
  uint32_t GetMeetingRoomAnnotMethod() const { return m_meetingRoomAnnotMethod.load(); }
  void SetMaxRecvBandwidth(uint32_t v) { m_maxRecvBandwidth = v; }
  uint32_t GetMaxRecvBandwidth() const { return m_maxRecvBandwidth.load(); }
  void SetResetToH265(uint32_t v) { m_resetToH265 = v; }
  uint32_t GetResetToH265() const { return m_resetToH265.load(); }
  // `m_dwMobileMaxFrameRate`, 1 when it is 0.
  uint32_t GetMobileMaxFrameRate() const;
  void GetAndroidRenderSize(SsRenderSize* size);
  void SetDownSampleStatus(uint32_t v);
  uint32_t GetDownSampleStatus() const { return m_bIsDownSample.load(); }
  void SetPropShareStrategy(uint32_t v);
  // 2 when item 61 is set, else the stored share strategy.
  uint32_t GetShareStrategy() const;
  // The codec type the sharer starts its choice from: 4 (H.265 with
  // screen-content coding) unless the application chose 2 (H.264 in
  // software) through property 32.
  uint32_t GetCodecType() const { return m_codecType.load(); }
  uint32_t GetCaptureType() const { return m_captureType.load(); }
  uint32_t GetMaxBitRate() const { return m_dwMaxBitRate.load(); }
  uint32_t GetDataRenderingValue() const { return m_dataRendering.load(); }
  uint32_t GetSupportAnnoFollowPPTScreening() const { return m_bSupportAnnoFollowPPTScreening.load(); }
  uint32_t GetInitialFrameRate() const { return m_dwInitialFrameRate.load(); }
  uint32_t GetShareRenderFrameMode() const { return m_shareRenderFrameMode.load(); }
  uint32_t GetConfRunningMode() const { return m_confRunningMode.load(); }
  uint32_t GetSmoothnessSdkDownsample() const { return m_bEnableSmoothnessSdkDownsample.load(); }
  void UpdateSmoothnessSdkDownsampleCache(uint32_t value);
  void ConfigMonitorInfo(uint32_t width, uint32_t height);
  void GetMonitorInfo(uint32_t* width, uint32_t* height) const;
  // The sharer sets this one directly with a 4-byte value.
  uint32_t SetPauseAnnotCursorCapture(const void* data, uint32_t length);

  // Codec capability lists and rate decisions.
  void InitDecodeInfoLocal();
  void InitEncodeInfoLocal();
  uint32_t SetDecoderInfoRemote(const SsDecodersInfo* peer);
  static uint32_t SetDecoderInfo(SsDecodersInfo* dst, const SsDecodersInfo* src);
  // Copies of the lists (entries copied into `entries`, at most
  // `capacity`; the copy's pointer is set to `entries`). 1201 for nulls.
  uint32_t CopyDecoderInfoLocal(SsDecodersInfo* out, SsCodecCapability* entries, uint32_t capacity);
  uint32_t CopyDecoderInfoRemote(SsDecodersInfo* out, SsCodecCapability* entries, uint32_t capacity);
  uint32_t CopyEncoderInfoLocal(SsEncodersInfo* out, SsCodecCapability* entries, uint32_t capacity);
  uint32_t GetMaxFrameRateDecode(uint32_t codec_type);
  uint32_t GetMaxFrameRate(uint32_t codec_type, uint32_t width, uint32_t height, bool nego, bool scale,
                           bool high_res = false, uint32_t encode_width = 0, uint32_t encode_height = 0);
  uint32_t ConvertStandRateToAdapterRate(uint32_t rate, uint32_t width, uint32_t height,
                                         uint32_t codec_type, bool correct);
  uint32_t GetFrameRateForBitRate();
  uint32_t SetPropMaxDataBitRate(uint32_t bit_rate);
  uint32_t SetLocalDetectHighBitRate(uint32_t encode, uint32_t decode);
  uint32_t GetEncodeDetectHighBitRate();
  uint32_t GetDecodeDetectHighBitRate();
  uint32_t GetDecodeMaxBitRate();
  uint32_t GetRemoteMaxBitRate();
  uint32_t GetEnableDetectHigh();
  uint32_t GetEncodeParams(uint32_t codec_type, SsEncodeParam* out, uint32_t flags);
  uint32_t GetEncoderShouldUseH264();
  uint32_t GetLastH264Decision() const { return m_lastH264Decision.load(); }
  uint32_t GetEnableEncoderChangedSwitch() const;
  void SetResetShare(uint32_t v);
  uint32_t GetResetShare() const { return m_bResetShare.load(); }
  void SetResetCodecType(uint32_t v);
  uint32_t GetResetCodecType() const { return m_ResetCodecType.load(); }
  void SetEncodeCodecType(uint32_t v) { m_encodeCodecType = v; }
  uint32_t GetEncodeCodecType() const { return m_encodeCodecType.load(); }
  void SetEngineCodecId(uint32_t v) { m_engineCodecId = v; }
  uint32_t GetEngineCodecId() const { return m_engineCodecId.load(); }
  void SetDataHookFrameRate(uint32_t rate);
  uint32_t GetDataHookFrameRate() const { return m_dataHookFrameRate.load(); }
  void ProcessDecoderDataHookFrameRate(uint32_t codec_type, uint32_t width, uint32_t height);
  void ResetSvcLevel();
  void SetMapSvcLevel(int32_t engine_codec_id, int32_t layers);
  std::map<int32_t, int32_t> GetMapSvcLevel();
  void SetSvcLevel(uint32_t level);
  uint32_t GetSvcLevel() const { return m_svcLevel.load(); }
  uint32_t SetMaxShareResolution(const void* size, uint32_t length);
  uint32_t GetMaxShareResolution(void* size, uint32_t length);
  // The pair last accepted by SetMaxShareResolution.
  void GetStoredMaxShareResolution(int32_t* cx, int32_t* cy);

  // Per-user view and paint tables.
  uint32_t SetPropViewSize(const void* data, uint32_t length);
  uint32_t GetPropViewSize(void* data, uint32_t length);
  uint32_t SetPropRemotePPI(const void* data, uint32_t length);
  uint32_t GetPropRemotePPI(void* data, uint32_t length);
  uint32_t SetRemoteSize(uint64_t user, const SsRemoteSize* size);
  uint32_t GetRemoteSize(uint64_t user, SsRemoteSize* size);
  uint32_t SetPaintInfo(uint64_t user, const void* info);
  SsPaintProp GetPaintProp(uint64_t user);
  uint32_t GetViewAspectRatioType(uint64_t user);
  uint32_t SetShareRenderScaleOffset(uint64_t user, const SsRenderScaleOffset* value);
  void RemoveUser(uint64_t user, bool keep_aspect_ratio);

 private:
  struct Tables;

  // One property operation: (data, length) → result.
  uint32_t SetPropU32(std::atomic<uint32_t>* field, const char* name, const void* data,
                      uint32_t length, uint32_t bad_code);
  uint32_t GetPropU32(uint32_t value, const char* name, void* data, uint32_t length,
                      uint32_t bad_code);
  uint32_t SetPropCapType(const void* data, uint32_t length);
  uint32_t GetPropFactor(void* data, uint32_t length);
  uint32_t SetPropAndroidRenderSize(const void* data, uint32_t length);
  uint32_t GetPropAndroidRenderSize(void* data, uint32_t length);
  uint32_t SetPropCodecType(const void* data, uint32_t length);
  uint32_t GetPropCodecType(void* data, uint32_t length);
  uint32_t SetPropMaxDataCapInfo(const void* data, uint32_t length);
  uint32_t GetPropMaxDataCapInfo(void* data, uint32_t length);
  uint32_t SetPropPaintProp(const void* data, uint32_t length);
  uint32_t GetPropPaintInfo(void* data, uint32_t length);
  uint32_t GetCodecPropInfo(void* data, uint32_t length);
  uint32_t SetPropShadowColorProp(const void* data, uint32_t length);
  uint32_t GetPropShadowColorProp(void* data, uint32_t length);
  uint32_t SetViewAspectRatioType(const void* data, uint32_t length);
  uint32_t GetShareRenderScaleOffset(void* data, uint32_t length);
  uint32_t SetPropMaxBitrate(const void* data, uint32_t length);
  uint32_t SetPropDispatch(uint32_t prop_id, const void* data, uint32_t length);
  uint32_t GetPropDispatch(uint32_t prop_id, void* data, uint32_t length);
  uint32_t SetU32Prop(uint32_t prop_id, const void* data, uint32_t length, bool* handled);
  uint32_t GetU32Prop(uint32_t prop_id, void* data, uint32_t length, bool* handled);

  // Under m_lock.
  uint32_t EncodeDetectHighLocked();
  uint32_t DecodeDetectHighLocked();
  uint32_t DecodeMaxBitRateLocked();
  void SetDecoderInfoRemoteEntriesLocked();
  uint32_t BoundByDecoderLocked(uint32_t rate, uint32_t width, uint32_t height, uint32_t codec_type);

  std::mutex m_lock;
  Tables* m_tables;

  SsDecodersInfo m_stDecInfoRemote;
  SsDecodersInfo m_stDecInfoReceived;
  SsDecodersInfo m_stDecInfoLocal;
  SsEncodersInfo m_stEncInfoLocal;
  std::atomic<uint32_t> m_customVersion{0};
  uint8_t m_codecPropBlock[48];
  SsDataCapInfo m_stDataCapInfo;
  std::atomic<uint32_t> m_dwMaxBitRate{1920};
  std::atomic<uint32_t> m_captureType{0};
  std::atomic<uint32_t> m_dwCaptureTypeSet{0};
  std::atomic<uint32_t> m_codecType{4};
  std::atomic<uint32_t> m_dctSkip{0};
  std::atomic<uint32_t> m_dwMobileMaxFrameRate{30};
  std::atomic<uint32_t> m_dataRendering{0};
  SsColorInfo m_stShadowColorInfo;
  SsColorInfo m_stClipColorInfo;
  std::atomic<int32_t> m_androidRenderX{1280};
  std::atomic<int32_t> m_androidRenderY{800};
  std::atomic<uint32_t> m_dwShareStrategy{0};
  const uint32_t m_dynamicBgCap = 1;
  std::atomic<uint32_t> m_dwInitialFrameRate{0};
  std::atomic<uint32_t> m_cooperateDetect{0};
  std::atomic<uint32_t> m_captureTrace{0};
  std::atomic<uint32_t> m_productType{0};
  std::atomic<uint32_t> m_limitThreadNum{0};
  std::atomic<uint32_t> m_confFrameRate{0};
  std::atomic<uint32_t> m_dataHookFrameRate{30};
  std::atomic<int32_t> m_dataHookCodecType{-1};
  std::atomic<uint32_t> m_bAutoDetectShareContent{0};
  std::atomic<uint32_t> m_bFilterKeyFrameReq{1};
  std::atomic<uint32_t> m_bIsDownSample{0};
  std::atomic<uint32_t> m_encodeCodecType{4};
  std::atomic<uint32_t> m_engineCodecId{1032};
  const uint32_t m_platformCode = 14;
  std::atomic<uint32_t> m_dwViewUpdateMethod{0};
  std::atomic<uint32_t> m_dwExternalCameraType{0};
  std::atomic<uint32_t> m_dwExternalCameraId{0};
  std::atomic<uint32_t> m_korvixRenderMethod{0};
  std::atomic<uint32_t> m_korvixSurfaceViewHandle{0};
  std::atomic<uint32_t> m_ScreenShareMethod{0};
  std::atomic<uint32_t> m_meetingRoomAnnotMethod{0};
  std::atomic<uint32_t> m_bSupportAnnoFollowPPTScreening{0};
  std::atomic<uint32_t> m_bSupportIncreaseFrameRate{1};
  std::atomic<uint32_t> m_bDisplayAnnotName{1};
  std::atomic<uint32_t> m_bPauseAnnotCursorCapture{0};
  std::atomic<uint32_t> m_bResetShare{0};
  std::atomic<uint32_t> m_ResetCodecType{4};
  std::atomic<uint32_t> m_svcLevel{3};
  std::atomic<uint32_t> m_sessionId{0};
  std::atomic<uint64_t> m_encChannel{0};
  std::atomic<uint64_t> m_decChannel{0};
  std::atomic<uint32_t> m_maxRecvBandwidth{0};
  std::atomic<uint32_t> m_resetToH265{0};
  std::atomic<uint32_t> m_monitorWidth{0};
  std::atomic<uint32_t> m_monitorHeight{0};
  std::atomic<uint32_t> m_lastH264Decision{0};
  std::atomic<uint32_t> m_shareRenderFrameMode{0};
  std::atomic<uint32_t> m_confRunningMode{0};
  std::atomic<uint32_t> m_bEnableSmoothnessSdkDownsample{0};
  int32_t m_maxShareCx = 2880;  // under m_lock
  int32_t m_maxShareCy = 1620;
};

#endif  // DATACONF_SCREENSHARE_SS_SETTING_H
