// The aux manager's call wrappers: methods that add the conference handle
// (and the component of annotation calls) to one conference call each, or
// hand the media API's records to the call functions of rtc_aux_sdk_wrapper.h.
#include <cstring>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_calls.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_sdk_wrapper.h"
#include "media/dataconf/rtc_aux_wb_manager.h"
#include "media/dataconf/wuj_conf_entry_points.h"

namespace {

uint64_t WrapWord(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }
int32_t WrapResult(uint32_t result) { return static_cast<int32_t>(result); }

// The component word of the annotation-name record (280 bytes).
constexpr size_t kAnnoNameComponentAt = 276;
// The pen set by SetAnnoPen.
constexpr uint32_t kAnnoPenType = 1;
// The annotation DrawAnnotationStart begins: type 12, sub-type 1.
constexpr uint32_t kDrawAnnoType = 12;
constexpr uint32_t kDrawAnnoSubType = 1;
// 1440 twips per inch: a density word gives the twips of one pixel.
constexpr float kTwipsPerInch = 1440.0f;

// {u32 word, u32 word} packed as one 8-byte pair, the first in the lower half.
struct WordPair {
  uint32_t first;
  uint32_t second;
};

}  // namespace

int32_t CRTCAuxManager::SetCpuDetectResult(const void* result) {
  if (result == nullptr) {
    return kAuxSdkNullRecord;
  }
  int32_t value = 0;
  memcpy(&value, result, sizeof(value));
  return WrapResult(WUJ_CONF(wuj_conf_as_set_cpu_detect_result, m_confHandle.load(), value));
}

void CRTCAuxManager::SetAnnoNameDisplay(const void* record) {
  if (record == nullptr) {
    return;
  }
  uint32_t component = 0;
  memcpy(&component, static_cast<const uint8_t*>(record) + kAnnoNameComponentAt, sizeof(component));
  if (component != static_cast<uint32_t>(kAuxComponentScreenShare) &&
      component != static_cast<uint32_t>(kAuxComponentDocShare)) {
    return;
  }
  WUJ_CONF(wuj_conf_annotation_add_annot_name, m_confHandle.load(), static_cast<int32_t>(component), record);
}

void CRTCAuxManager::UpdateDecodeFrameTimeTaken(uint32_t streamValue, uint32_t time) {
  WUJ_CONF(wuj_conf_data_update_decode_frame_time_taken, m_confHandle.load(), streamValue, time);
}

void CRTCAuxManager::UpdateJBBufferUsedLevel(uint32_t streamValue, uint32_t level) {
  WUJ_CONF(wuj_conf_data_update_JB_buffer_used_level, m_confHandle.load(), streamValue, level);
}

void CRTCAuxManager::ExpectFrameRateTimeout(uint32_t value1, uint32_t value2) {
  WUJ_CONF(wuj_conf_data_expect_frame_rate_timeout, m_confHandle.load(), value1, value2);
}

int32_t CRTCAuxManager::SetRecordCallback(void* callback) {
  const uint64_t handle = m_confHandle.load();
  WUJ_CONF(wuj_conf_reg_record_callback, handle, kAuxComponentScreenShare, callback);
  return WrapResult(WUJ_CONF(wuj_conf_reg_record_callback, handle, kAuxComponentDocShare, callback));
}

int32_t CRTCAuxManager::SetSharePreview(void* surface) {
  return WrapResult(WUJ_CONF(wuj_conf_set_surfaceview_handle, m_confHandle.load(), WrapWord(surface)));
}

int32_t CRTCAuxManager::UpdateViewDataInfo(const void* record) {
  if (record == nullptr) {
    return kAuxSdkNullRecord;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  int32_t words[4];
  memcpy(words, bytes + 4, sizeof(words));
  uint64_t data = 0;
  memcpy(&data, bytes + 24, sizeof(data));
  uint32_t length = 0;
  memcpy(&length, bytes + 32, sizeof(length));
  return WrapResult(WUJ_CONF(wuj_conf_as_view_updata_data_ex, m_confHandle.load(), words[0], words[1], words[2],
                         words[3], reinterpret_cast<const void*>(static_cast<uintptr_t>(data)), length));
}

int32_t CRTCAuxManager::GetScreenData(void* record) {
  if (record == nullptr) {
    return kAuxSdkNullRecord;
  }
  uint64_t words[5] = {};
  memcpy(words, record, 4 * sizeof(uint64_t));
  return WrapResult(WUJ_CONF(wuj_conf_as_get_screendata, m_confHandle.load(), static_cast<void*>(words)));
}

void CRTCAuxManager::SetForegroundAnnoWindow() {
  aux_sdk::SetShareParam(m_confHandle.load(), kAuxParamForegroundAnnoWnd, nullptr, 0);
  MEDIA_LOG(kLogInfo, "set foreground annotation window.");
}

int32_t CRTCAuxManager::SetASRenderViewSize(void* view, int32_t width, int32_t height) {
  struct {
    uint32_t width;
    uint32_t height;
    uint64_t view;
  } value = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), WrapWord(view)};
  return aux_sdk::SetShareParam(m_confHandle.load(), kAuxParamRenderViewSize, &value, sizeof(value));
}

namespace {

// The value of share parameter 34.
struct PaintProp {
  int32_t value;
  int16_t first;
  int16_t second;
  uint64_t view;
};
static_assert(sizeof(PaintProp) == 16, "paint property is 16 bytes");

}  // namespace

int32_t CRTCAuxManager::GetPaintProp(void* view, int32_t* prop1, int32_t* prop2, int32_t* prop3) {
  PaintProp value = {0, 0, 0, WrapWord(view)};
  const int32_t ret = aux_sdk::GetShareParam(m_confHandle.load(), kAuxParamPaintProp, &value, sizeof(value));
  if (prop1 != nullptr) *prop1 = value.value;
  if (prop2 != nullptr) *prop2 = value.first;
  if (prop3 != nullptr) *prop3 = value.second;
  return ret;
}

int32_t CRTCAuxManager::SetPaintProp(void* view, int32_t prop1, int32_t prop2, int32_t prop3) {
  PaintProp value = {prop1, static_cast<int16_t>(prop2), static_cast<int16_t>(prop3), WrapWord(view)};
  return aux_sdk::SetShareParam(m_confHandle.load(), kAuxParamPaintProp, &value, sizeof(value));
}

int32_t CRTCAuxManager::GetShareRenderScaleOffset(void* view, float* scaleX, float* scaleY, float* offsetX,
                                                  float* offsetY) {
  struct {
    uint64_t view;
    float scaleX;
    float scaleY;
    int16_t offsetX;
    int16_t offsetY;
    uint32_t pad;
  } value = {WrapWord(view), 0.0f, 0.0f, 0, 0, 0};
  static_assert(sizeof(value) == 24, "scale and offset are 24 bytes");
  const int32_t ret =
      aux_sdk::GetShareParam(m_confHandle.load(), kAuxParamRenderScaleOffset, &value, sizeof(value));
  if (ret != 0) {
    MEDIA_LOG(kLogError, "get param failed, ret: %u", static_cast<uint32_t>(ret));
    return ret;
  }
  if (scaleX != nullptr) *scaleX = value.scaleX;
  if (scaleY != nullptr) *scaleY = value.scaleY;
  if (offsetX != nullptr) *offsetX = value.offsetX;
  if (offsetY != nullptr) *offsetY = value.offsetY;
  return ret;
}

int32_t CRTCAuxManager::GetRemotePPIVal(void* view, float* ppiX, float* ppiY) {
  struct {
    uint64_t view;
    uint32_t packed;
    uint32_t pad;
  } value = {WrapWord(view), 0, 0};
  aux_sdk::GetShareParam(m_confHandle.load(), kAuxParamRemotePpi, &value, sizeof(value));
  const uint32_t low = value.packed & 0xFFFF;
  const uint32_t high = value.packed >> 16;
  if (ppiX != nullptr) *ppiX = low == 0 ? 0.0f : kTwipsPerInch / static_cast<float>(low);
  if (ppiY != nullptr) *ppiY = high == 0 ? 0.0f : kTwipsPerInch / static_cast<float>(high);
  return static_cast<int32_t>(value.packed);
}

int32_t CRTCAuxManager::SetAnnoPen(int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
  // The pairs {v3, v1} and {v2, v4} laid end to end.
  const WordPair pairs[2] = {{static_cast<uint32_t>(v3), static_cast<uint32_t>(v1)},
                             {static_cast<uint32_t>(v2), static_cast<uint32_t>(v4)}};
  WujAnnotPen pen;
  static_assert(sizeof(pen) == sizeof(pairs), "the pen is the two pairs");
  memcpy(&pen, pairs, sizeof(pen));
  WujAnnotPen previous;
  memset(&previous, 0, sizeof(previous));
  return WrapResult(WUJ_CONF(wuj_conf_annotation_set_pen, m_confHandle.load(), aux_sdk::AnnoComponent(), kAnnoPenType,
                         pen, &previous));
}

int32_t CRTCAuxManager::SetAnnoBrush(int32_t v1, int32_t v2) {
  const WordPair pair = {static_cast<uint32_t>(v2), static_cast<uint32_t>(v1)};
  WujAnnotBrush brush;
  static_assert(sizeof(brush) == sizeof(pair), "the brush is one pair");
  memcpy(&brush, &pair, sizeof(brush));
  WujAnnotBrush previous;
  memset(&previous, 0, sizeof(previous));
  return WrapResult(
      WUJ_CONF(wuj_conf_annotation_set_brush, m_confHandle.load(), aux_sdk::AnnoComponent(), brush, &previous));
}

int32_t CRTCAuxManager::DrawAnnotationStart(void* anno, int32_t x, int32_t y) {
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  const WujConfPoint point = {x, y};
  return WrapResult(WUJ_CONF(wuj_conf_annotation_create_start, m_confHandle.load(), WrapWord(anno),
                         aux_sdk::AnnoComponent(), wb->DocId(), wb->PageId(), kDrawAnnoType, kDrawAnnoSubType, point));
}

int32_t CRTCAuxManager::DrawAnnotationUpdate(void* anno, int32_t x, int32_t y) {
  return aux_sdk::CreateAnnoUpdate(m_confHandle.load(), anno, x, y);
}

int32_t CRTCAuxManager::DrawAnnotationDone(void* anno, uint32_t value) {
  return aux_sdk::CreateAnnoDone(m_confHandle.load(), anno, value);
}

int32_t CRTCAuxManager::EndAnnoShare(void* anno) { return aux_sdk::EndAnnoShare(m_confHandle.load(), anno); }

int32_t CRTCAuxManager::NativeSDKFunc(void* record) {
  return aux_sdk::NativeSDKFunc(m_confHandle.load(), static_cast<const AuxNativeSdkParam*>(record));
}

int32_t CRTCAuxManager::PrepareDataShare(const void* record) {
  return aux_sdk::PrepareDataShare(m_confHandle.load(), static_cast<const AuxPrepareDataShareInfo*>(record));
}

int32_t CRTCAuxManager::ReleasePreparedDataShare() {
  return WrapResult(WUJ_CONF(wuj_conf_release_prepared_data_share_info, m_confHandle.load(),
                         static_cast<const void*>(nullptr)));
}

int32_t CRTCAuxManager::UpdateDisplayInfo(const void* display) {
  return aux_sdk::UpdateDisplayInfo(m_confHandle.load(), static_cast<const AuxDisplayInfo*>(display));
}

int32_t CRTCAuxManager::SetSkipPrivacyWindowInfo(void* windows, uint32_t count) {
  MEDIA_LOG(kLogInfo, "windows: %u", count);
  return WrapResult(WUJ_CONF(wuj_conf_set_skip_privacy_window, m_confHandle.load(), static_cast<const void*>(windows)));
}

int32_t CRTCAuxManager::SetAudioMixInfo(const void* record) {
  return aux_sdk::SetAudioMixInfo(m_confHandle.load(), record);
}

void CRTCAuxManager::UpdateConfRunningMode(int32_t mode) { ::UpdateConfRunningMode(m_confHandle.load(), mode); }

int32_t CRTCAuxManager::UpdateShareRenderFrameMode(int32_t mode) {
  uint32_t value = static_cast<uint32_t>(mode);
  return aux_sdk::SetShareParam(m_confHandle.load(), kAuxParamRenderFrameMode, &value, sizeof(value));
}

int32_t CRTCAuxManager::RemoteCtrl(const void* record) {
  if (record == nullptr) {
    return -1;
  }
  return aux_sdk::RemoteCtrl(m_confHandle.load(), static_cast<const AuxRemoteCtrl*>(record));
}
