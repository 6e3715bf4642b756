// The settings record: creation, the configuration it follows, the property
// interface and the plain accessors. Capability lists and rate decisions
// are in ss_codec_capability.cc, the per-user tables in ss_view_settings.cc.
#include "dataconf/screenshare/ss_setting.h"

#include <cstring>
#include <mutex>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_setting_tables.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

// Creates the shared settings record on first use, keeps one of its values in step with the
// configuration store, and answers the share properties by id. A property call is logged, goes
// through a switch for ids with their own handler, then through a table of plain 4-byte
// properties; an id neither accepts gets SS_PROP_ERR_UNKNOWN. Scalars are atomics that the
// handlers and the plain accessors share, so a value set one way is seen the other way. The
// pointer here is set once the record is fully built and serves just to tell whether it exists.
std::atomic<CSsSetting*> g_ss_setting{nullptr};

// The store reports a change by item only: read the value back and find
// whether it is exactly 4 bytes (a 3-byte read fails only for a longer
// value, a 4-byte read succeeds only for one of at most 4).
void SsSettingStoreCallback(uint32_t item, void* /*user*/) {
  // A 4-byte value makes the 3-byte read return 2 and the 4-byte read return 0, so it is passed on
  // with size 4. A 2-byte value fails the first test and a 5-byte value the second; both go on
  // with size 0, which SsSettingCfgChanged ignores.
  uint8_t value[4] = {};
  const bool longer_than_3 = WujGetGlobalCfg(item, value, 3) == 2;
  if (!longer_than_3 || WujGetGlobalCfg(item, value, 4) != 0) {
    SsSettingCfgChanged(item, value, 0);
    return;
  }
  SsSettingCfgChanged(item, value, 4);
}

// Failures of the bounded copy and clear functions are logged and go no further: the caller
// carries on and its own result does not change.
void SsLogSecure(errno_t ret) {
  if (ret != EOK) SS_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

}  // namespace

// Filters out other items, sizes other than 4 and null before touching the settings, because
// GetInstance below would otherwise create the record for a change that does not concern it.
void SsSettingCfgChanged(uint32_t item, const void* value, uint32_t size) {
  if (item != SS_CFG_SMOOTH_DOWNSAMPLE || size != 4 || value == nullptr) return;
  uint32_t v = 0;
  // Copied rather than cast, since the value may arrive as a plain byte array with no alignment
  // for a 32-bit read.
  memcpy(&v, value, sizeof(v));
  CSsSetting::GetInstance()->UpdateSmoothnessSdkDownsampleCache(v);
}

// The function-local static runs the lambda once even when several threads arrive together; the
// others wait until the constructor has finished. The record is allocated and never deleted, so
// threads still running at process exit do not meet a destroyed object.
CSsSetting* CSsSetting::GetInstance() {
  static CSsSetting* const instance = [] {
    CSsSetting* made = new CSsSetting();
    g_ss_setting = made;
    return made;
  }();
  return instance;
}

// Looks without creating. It turns true only after the constructor has returned, so a true answer
// means a complete record.
bool CSsSetting::HasInstance() { return g_ss_setting.load() != nullptr; }

// Builds the record in a fixed order: clear the plain structures, mark their sizes, read the
// cached configuration value, then fill the local codec lists. The atomics have their defaults
// from the class definition, but these structures have no initialisers and would otherwise hold
// garbage.
CSsSetting::CSsSetting() : m_tables(new Tables()) {
  // Clearing also nulls the entry pointer in each decoder list, which the destructor relies on:
  // delete[] on null does nothing, while on an unset pointer it would corrupt the heap.
  SsLogSecure(memset_s(&m_stDecInfoRemote, sizeof(m_stDecInfoRemote), 0, sizeof(m_stDecInfoRemote)));
  SsLogSecure(memset_s(&m_stDecInfoReceived, sizeof(m_stDecInfoReceived), 0, sizeof(m_stDecInfoReceived)));
  SsLogSecure(memset_s(&m_stDecInfoLocal, sizeof(m_stDecInfoLocal), 0, sizeof(m_stDecInfoLocal)));
  SsLogSecure(memset_s(m_codecPropBlock, sizeof(m_codecPropBlock), 0, sizeof(m_codecPropBlock)));
  SsLogSecure(memset_s(&m_stDataCapInfo, sizeof(m_stDataCapInfo), 0, sizeof(m_stDataCapInfo)));
  SsLogSecure(memset_s(&m_stShadowColorInfo, sizeof(m_stShadowColorInfo), 0, sizeof(m_stShadowColorInfo)));
  SsLogSecure(memset_s(&m_stClipColorInfo, sizeof(m_stClipColorInfo), 0, sizeof(m_stClipColorInfo)));
  m_stEncInfoLocal.ucInfoCount = 0;
  m_stEncInfoLocal.pEncodeInfo = nullptr;
  // The sizes go in after the clearing, which would wipe them. Each list carries the size of its
  // header structure, not of the entries it points to.
  m_stDecInfoRemote.wSize = sizeof(SsDecodersInfo);
  m_stDecInfoReceived.wSize = sizeof(SsDecodersInfo);
  m_stDecInfoLocal.wSize = sizeof(SsDecodersInfo);

  // The first value is read directly, with 0 when the item is absent, because the callback only
  // reports later changes. The callback updates the shared instance, so a private test record
  // keeps what it read here.
  m_bEnableSmoothnessSdkDownsample =
      static_cast<uint32_t>(WujGetGlobalInt32CfgWithDefVal(SS_CFG_SMOOTH_DOWNSAMPLE, 0));
  SS_LOG(MC_LOG_INFO) << "m_bEnableSmoothnessSdkDownsample: " << m_bEnableSmoothnessSdkDownsample.load();
  WujGlobalCfgAddCallback(SS_CFG_SMOOTH_DOWNSAMPLE, &SsSettingStoreCallback, nullptr);

  // Runs last, when the list headers are already cleared and sized.
  InitDecodeInfoLocal();
  InitEncodeInfoLocal();
}

// Runs for privately built records only, as the shared instance is never destroyed. The record
// owns the four entry arrays and the tables, so an array stored in these pointers must come from
// new[] and belong to no one else.
CSsSetting::~CSsSetting() {
  delete[] m_stDecInfoRemote.pDcodeInfo;
  delete[] m_stDecInfoReceived.pDcodeInfo;
  delete[] m_stDecInfoLocal.pDcodeInfo;
  delete[] m_stEncInfoLocal.pEncodeInfo;
  delete m_tables;
}

void CSsSetting::UpdateSmoothnessSdkDownsampleCache(uint32_t value) {
  m_bEnableSmoothnessSdkDownsample = value;
  SS_LOG(MC_LOG_INFO) << "UpdateSmoothnessSdkDownsampleCache: " << value;
}

// ---------------------------------------------------------------------------
// Property interface.

uint32_t CSsSetting::SetProp(uint32_t prop_id, const void* data, uint32_t length) {
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetProp... dwPropID: " << prop_id;
  return SetPropDispatch(prop_id, data, length);
}

uint32_t CSsSetting::GetProp(uint32_t prop_id, void* data, uint32_t length) {
  SS_LOG_OPER(MC_LOG_INFO) << "CSsSetting::GetProp... dwPropID: " << prop_id;
  return GetPropDispatch(prop_id, data, length);
}

// The switch is tried before the table, so an id present in both takes its own handler. Ids that
// can only be read, such as AS_PROP_VIEW_FACTOR and AS_PROP_CODEC_PROP_INFO, have no case here and
// end as unknown.
uint32_t CSsSetting::SetPropDispatch(uint32_t prop_id, const void* data, uint32_t length) {
  switch (prop_id) {
    case AS_PROP_VIEW_SIZE:
      return SetPropViewSize(data, length);
    case AS_PROP_CAPTURE_TYPE:
      return SetPropCapType(data, length);
    case AS_PROP_REMOTE_PPI:
      return SetPropRemotePPI(data, length);
    case AS_PROP_CODEC_TYPE:
      return SetPropCodecType(data, length);
    case AS_PROP_ANDROID_RENDER_SIZE:
      return SetPropAndroidRenderSize(data, length);
    case AS_PROP_MAX_DATA_CAP_INFO:
      return SetPropMaxDataCapInfo(data, length);
    case AS_PROP_PAINT:
      return SetPropPaintProp(data, length);
    case AS_PROP_SHADOW_COLOR:
      return SetPropShadowColorProp(data, length);
    case AS_PROP_DYNAMIC_BG:
      // Accepted for compatibility with callers that still send it; the
      // capability it once switched is fixed.
      return SS_OK;
    case AS_PROP_VIEW_ASPECT_RATIO:
      return SetViewAspectRatioType(data, length);
    // This id also has a table row with a setter, but the case here wins; both write the same
    // field with the same error code. Reading the property still goes through the table row.
    case AS_PROP_PAUSE_ANNOT_CURSOR_CAPTURE:
      return SetPauseAnnotCursorCapture(data, length);
    default:
      break;
  }
  // A separate flag tells an id the table does not accept from one it accepts but whose data was
  // refused, so the row's own error code reaches the caller unchanged.
  bool handled = false;
  const uint32_t result = SetU32Prop(prop_id, data, length, &handled);
  return handled ? result : SS_PROP_ERR_UNKNOWN;
}

// Mirrors the set side with its own list of ids. AS_PROP_VIEW_ASPECT_RATIO can be set but not
// read, so it ends as unknown here, while the capture type and dynamic background are answered
// inside GetU32Prop.
uint32_t CSsSetting::GetPropDispatch(uint32_t prop_id, void* data, uint32_t length) {
  switch (prop_id) {
    case AS_PROP_VIEW_SIZE:
      return GetPropViewSize(data, length);
    case AS_PROP_VIEW_FACTOR:
      return GetPropFactor(data, length);
    case AS_PROP_REMOTE_PPI:
      return GetPropRemotePPI(data, length);
    case AS_PROP_ANDROID_RENDER_SIZE:
      return GetPropAndroidRenderSize(data, length);
    case AS_PROP_CODEC_TYPE:
      return GetPropCodecType(data, length);
    case AS_PROP_MAX_DATA_CAP_INFO:
      return GetPropMaxDataCapInfo(data, length);
    case AS_PROP_PAINT:
      return GetPropPaintInfo(data, length);
    case AS_PROP_CODEC_PROP_INFO:
      return GetCodecPropInfo(data, length);
    case AS_PROP_SHADOW_COLOR:
      return GetPropShadowColorProp(data, length);
    case AS_PROP_RENDER_SCALE_OFFSET:
      return GetShareRenderScaleOffset(data, length);
    default:
      break;
  }
  bool handled = false;
  const uint32_t result = GetU32Prop(prop_id, data, length, &handled);
  return handled ? result : SS_PROP_ERR_UNKNOWN;
}

namespace {

// A 4-byte property: its field, its operation names (null where the
// direction is not accepted) and the code each direction answers a wrong
// length with.
struct SsU32Prop {
  uint32_t id;
  // Points into the record the table was built for, so a row must not outlive that object.
  std::atomic<uint32_t>* field;
  // Serves both as the permission to set and as the name written to the log; a null name closes
  // the direction.
  const char* set_name;
  // Also returned for null data. The codes differ between rows, and sometimes between the two
  // directions of one row, so a new row must choose each on purpose.
  uint32_t set_code;
  const char* get_name;
  uint32_t get_code;
};

}  // namespace

// Declares a local array named props, rebuilt at each use because the field addresses depend on
// the object. One macro gives the set and get functions the same rows, and it expands inside
// members since the fields are private. The share strategy row can only be read; the mobile and
// initial frame rates, the render frame mode and the running mode can only be set.
#define SS_U32_PROPS(self)                                                                               \
  const SsU32Prop props[] = {                                                                            \
      {AS_PROP_MAX_BITRATE, &(self)->m_dwMaxBitRate, "SetPropMaxBitrate", SS_PROP_ERR_INVALID,           \
       "GetPropMaxBitrate", SS_PROP_ERR_INVALID},                                                        \
      {AS_PROP_CUSTOM_VERSION, &(self)->m_customVersion, "SetPropCustomVersion", SS_PROP_ERR_INVALID,    \
       "GetPropCustomVersion", SS_PROP_ERR_INVALID},                                                     \
      {AS_PROP_SHARE_STRATEGY, &(self)->m_dwShareStrategy, nullptr, 0, "GetPropShareStrategyProp",       \
       SS_PROP_ERR_INVALID},                                                                             \
      {AS_PROP_MOBILE_MAX_FRAMERATE, &(self)->m_dwMobileMaxFrameRate, "SetMobileMaxFrameRate",           \
       SS_ERR_NULL_ARG, nullptr, 0},                                                                     \
      {AS_PROP_INITIAL_FRAMERATE, &(self)->m_dwInitialFrameRate, "SetInitialFrameRate", SS_ERR_NULL_ARG, \
       nullptr, 0},                                                                                      \
      {AS_PROP_DATA_RENDERING, &(self)->m_dataRendering, "SetDataRendering", SS_ERR_NULL_ARG,            \
       "GetDataRendering", SS_PROP_ERR_INVALID},                                                         \
      {AS_PROP_VIEW_UPDATE_METHOD, &(self)->m_dwViewUpdateMethod, "SetViewDataUpdateMethod",             \
       SS_ERR_NULL_ARG, "GetViewDataUpdateMethod", SS_ERR_NULL_ARG},                                     \
      {AS_PROP_EXTERNAL_CAMERA_TYPE, &(self)->m_dwExternalCameraType, "SetExternalCameraType",           \
       SS_ERR_NULL_ARG, "GetExternalCameraType", SS_ERR_NULL_ARG},                                       \
      {AS_PROP_KORVIX_RENDER_METHOD, &(self)->m_korvixRenderMethod, "SetKorvixRenderMethod",             \
       SS_ERR_NULL_ARG, "GetKorvixRenderMethod", SS_ERR_NULL_ARG},                                       \
      {AS_PROP_KORVIX_SURFACE_VIEW_HANDLE, &(self)->m_korvixSurfaceViewHandle,                           \
       "SetKorvixSurfaceViewHandle", SS_ERR_NULL_ARG, "GetKorvixSurfaceViewHandle", SS_ERR_NULL_ARG},    \
      {AS_PROP_SCREEN_SHARE_METHOD, &(self)->m_ScreenShareMethod, "SetScreenShareMethod",                \
       SS_ERR_NULL_ARG, "GetScreenShareMethod", SS_ERR_NULL_ARG},                                        \
      {AS_PROP_CONTENT_AUTO_DETECT, &(self)->m_bAutoDetectShareContent, "SetShareContentAutoDetect",     \
       SS_ERR_NULL_ARG, "GetShareContentAutoDetect", SS_PROP_ERR_INVALID},                               \
      {AS_PROP_FILTER_KEY_FRAME_REQ, &(self)->m_bFilterKeyFrameReq, "SetFilterKeyFrameReq",              \
       SS_ERR_NULL_ARG, "GetFilterKeyFrameReq", SS_PROP_ERR_INVALID},                                    \
      {AS_PROP_ANNOT_FOLLOW_PPT_CAP, &(self)->m_bSupportAnnoFollowPPTScreening,                          \
       "SetAnnotFollowPPTScreeningCap", SS_ERR_NULL_ARG, "GetAnnotFollowPPTScreeningCap",                \
       SS_ERR_NULL_ARG},                                                                                 \
      {AS_PROP_EXTERNAL_CAMERA_ID, &(self)->m_dwExternalCameraId, "SetExternalCameraId",                 \
       SS_ERR_NULL_ARG, "GetExternalCameraId", SS_ERR_NULL_ARG},                                         \
      {AS_PROP_INCREASE_FRAMERATE_CAP, &(self)->m_bSupportIncreaseFrameRate, "SetIncreaseFrameRateCap",  \
       SS_ERR_NULL_ARG, "GetIncreaseFrameRateCap", SS_ERR_NULL_ARG},                                     \
      {AS_PROP_DISPLAY_ANNOT_NAME_CAP, &(self)->m_bDisplayAnnotName, "SetDisplayAnnotNameCap",           \
       SS_ERR_NULL_ARG, "GetDisplayAnnotNameCap", SS_ERR_NULL_ARG},                                      \
      {AS_PROP_PAUSE_ANNOT_CURSOR_CAPTURE, &(self)->m_bPauseAnnotCursorCapture,                          \
       "SetPauseAnnotCursorCapture", SS_ERR_NULL_ARG, "GetPauseAnnotCursorCapture", SS_ERR_NULL_ARG},    \
      {AS_PROP_RENDER_FRAME_MODE, &(self)->m_shareRenderFrameMode, "SetShareRenderFrameMode",            \
       SS_ERR_NULL_ARG, nullptr, 0},                                                                     \
      {AS_PROP_CONF_RUNNING_MODE, &(self)->m_confRunningMode, "SetConfRunningMode", SS_ERR_NULL_ARG,     \
       nullptr, 0},                                                                                      \
  }

uint32_t CSsSetting::SetU32Prop(uint32_t prop_id, const void* data, uint32_t length, bool* handled) {
  SS_U32_PROPS(this);
  for (const SsU32Prop& prop : props) {
    // A row closed for setting is passed over as if absent. Setting property 37, for example,
    // finds its row with a null set name, leaves the loop with the flag still false, and the
    // dispatcher answers SS_PROP_ERR_UNKNOWN.
    if (prop.id != prop_id || prop.set_name == nullptr) continue;
    *handled = true;
    return SetPropU32(prop.field, prop.set_name, data, length, prop.set_code);
  }
  return SS_PROP_ERR_UNKNOWN;
}

uint32_t CSsSetting::GetU32Prop(uint32_t prop_id, void* data, uint32_t length, bool* handled) {
  // Handled ahead of the table because setting this property has a side effect that a plain row
  // could not express. The answer is the value last set, which can differ from GetCaptureType.
  if (prop_id == AS_PROP_CAPTURE_TYPE) {
    *handled = true;
    return GetPropU32(m_dwCaptureTypeSet.load(), "GetPropCapType", data, length, SS_PROP_ERR_INVALID);
  }
  if (prop_id == AS_PROP_DYNAMIC_BG) {
    *handled = true;
    // The field is a constant 1, so readers get 1 whatever was sent through the set side, which
    // accepts and drops its data.
    return GetPropU32(m_dynamicBgCap, "GetPropDynamicBG", data, length, SS_PROP_ERR_INVALID);
  }
  SS_U32_PROPS(this);
  for (const SsU32Prop& prop : props) {
    if (prop.id != prop_id || prop.get_name == nullptr) continue;
    *handled = true;
    return GetPropU32(prop.field->load(), prop.get_name, data, length, prop.get_code);
  }
  return SS_PROP_ERR_UNKNOWN;
}

#undef SS_U32_PROPS

// Shared by the table rows and by handlers that add their own steps. The length must be exactly 4;
// on refusal the field keeps its old value. No range is checked, so a property with a limited set
// of values needs its own handler, as the codec type has.
uint32_t CSsSetting::SetPropU32(std::atomic<uint32_t>* field, const char* name, const void* data,
                                uint32_t length, uint32_t bad_code) {
  if (data == nullptr || length != sizeof(uint32_t)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::" << name << "... invalid data length! length:" << length;
    return bad_code;
  }
  uint32_t value = 0;
  // The caller's buffer is untyped and may be unaligned, so the value is copied out before the
  // atomic store.
  memcpy(&value, data, sizeof(value));
  *field = value;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::" << name << "... value:" << value;
  return SS_OK;
}

// Takes the value already loaded, so the copy handed out and the logged number are the same even
// if another thread changes the field meanwhile. The buffer is untouched on refusal.
uint32_t CSsSetting::GetPropU32(uint32_t value, const char* name, void* data, uint32_t length,
                                uint32_t bad_code) {
  if (data == nullptr || length != sizeof(uint32_t)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::" << name << "... invalid data length! length:" << length;
    return bad_code;
  }
  memcpy(data, &value, sizeof(value));
  SS_LOG(MC_LOG_INFO) << "CSsSetting::" << name << "... value:" << value;
  return SS_OK;
}

uint32_t CSsSetting::SetPropCapType(const void* data, uint32_t length) {
  const uint32_t result =
      SetPropU32(&m_dwCaptureTypeSet, "SetPropCapType", data, length, SS_PROP_ERR_INVALID);
  // Zero is stored as the property but does not replace the capture type in use. Setting 3 and
  // then 0 makes GetProp answer 0 while GetCaptureType still returns 3.
  if (result == SS_OK && m_dwCaptureTypeSet.load() != 0) m_captureType = m_dwCaptureTypeSet.load();
  return result;
}

uint32_t CSsSetting::SetPauseAnnotCursorCapture(const void* data, uint32_t length) {
  return SetPropU32(&m_bPauseAnnotCursorCapture, "SetPauseAnnotCursorCapture", data, length,
                    SS_ERR_NULL_ARG);
}

uint32_t CSsSetting::SetPropAndroidRenderSize(const void* data, uint32_t length) {
  // The length must match the structure exactly, so a caller built with another layout is refused
  // instead of being read wrongly. Both stored halves then stay as they were.
  if (data == nullptr || length != sizeof(SsRenderSize)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropAndroidRenderSize... invalid data length! length:" << length;
    return SS_ERR_NULL_ARG;
  }
  SsRenderSize size;
  memcpy(&size, data, sizeof(size));
  m_androidRenderX = size.x;
  m_androidRenderY = size.y;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropAndroidRenderSize... x:" << size.x << ", y:" << size.y;
  return SS_OK;
}

uint32_t CSsSetting::GetPropAndroidRenderSize(void* data, uint32_t length) {
  if (data == nullptr || length != sizeof(SsRenderSize)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetPropAndroidRenderSize... invalid data length! length:" << length;
    return SS_ERR_NULL_ARG;
  }
  // Until a size has been accepted this yields the defaults, 1280 by 800.
  const SsRenderSize size = {m_androidRenderX.load(), m_androidRenderY.load()};
  memcpy(data, &size, sizeof(size));
  return SS_OK;
}

uint32_t CSsSetting::SetPropCodecType(const void* data, uint32_t length) {
  if (data == nullptr || length != sizeof(uint32_t)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropCodecType... invalid data length! length:" << length;
    return SS_PROP_ERR_INVALID;
  }
  uint32_t type = 0;
  memcpy(&type, data, sizeof(type));
  // Only the software encoders run on every device: H.264 (2) and H.265
  // with screen-content coding (4). The hardware kinds are reached from
  // these when the device offers them, never asked for directly.
  if (type != SS_CODEC_H264_SOFT && type != SS_CODEC_H265_SCC) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropCodecType... invalid codec type: " << type;
    return SS_PROP_ERR_INVALID;
  }
  // Reached only with 2 or 4. A refused type leaves the previous choice, which is 4 from the
  // start, so GetCodecType never returns a value outside these two.
  m_codecType.store(type);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropCodecType... codec type: " << type;
  return SS_OK;
}

uint32_t CSsSetting::GetPropCodecType(void* data, uint32_t length) {
  // Old callers pass other lengths and only look at the result.
  if (data != nullptr && length == sizeof(uint32_t)) {
    // SS_OK does not prove that anything was written: with null data or a length other than 4 the
    // buffer is left alone. Turning that into an error would break the callers described above.
    const uint32_t type = m_codecType.load();
    memcpy(data, &type, sizeof(type));
  }
  return SS_OK;
}

uint32_t CSsSetting::GetPropMaxDataCapInfo(void* data, uint32_t length) {
  if (data == nullptr || length != sizeof(SsDataCapInfo)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetPropMaxDataCapInfo... invalid data length! length:" << length;
    return SS_ERR_NULL_ARG;
  }
  // The structure has several fields and is not atomic, so the lock keeps a reader from seeing a
  // half-written mix. It is taken after the argument check and covers the copy alone.
  std::lock_guard<std::mutex> hold(m_lock);
  SsLogSecure(memcpy_s(data, length, &m_stDataCapInfo, sizeof(m_stDataCapInfo)));
  return SS_OK;
}

uint32_t CSsSetting::GetCodecPropInfo(void* data, uint32_t length) {
  // The caller must pass exactly 48 bytes, the size of the block. A wrong length answers
  // SS_PROP_ERR_INVALID here, unlike the data capability above, which answers SS_ERR_NULL_ARG.
  if (data == nullptr || length != sizeof(m_codecPropBlock)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetCodecPropInfo... invalid data length! length:" << length;
    return SS_PROP_ERR_INVALID;
  }
  SsLogSecure(memcpy_s(data, length, m_codecPropBlock, sizeof(m_codecPropBlock)));
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Plain accessors.

void CSsSetting::SetSessionId(uint32_t id) {
  m_sessionId = id;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetSessionId... sessionId:" << id;
}

void CSsSetting::SetEncChannel(uint64_t handle) {
  // The handle is kept as a bare number and not owned: the destructor does nothing with it, so
  // whoever created the channel must release it.
  m_encChannel = handle;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetEncChannel... channel:" << static_cast<unsigned long long>(handle);
}

void CSsSetting::SetDecChannel(uint64_t handle) {
  m_decChannel = handle;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetDecChannel... channel:" << static_cast<unsigned long long>(handle);
}

void CSsSetting::SetViewDataUpdateMethod(uint32_t v) {
  // The same field backs AS_PROP_VIEW_UPDATE_METHOD, so the latest of this call and the property
  // call wins.
  m_dwViewUpdateMethod = v;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetViewDataUpdateMethod... method:" << v;
}

void CSsSetting::SetKorvixSurfaceViewHandle(uint32_t v) {
  m_korvixSurfaceViewHandle = v;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetKorvixSurfaceViewHandle... handle:" << v;
}

uint32_t CSsSetting::GetMobileMaxFrameRate() const {
  const uint32_t rate = m_dwMobileMaxFrameRate.load();
  // Callers never get a rate of 0, so they may divide by the result. Only the answer is changed: a
  // stored 0 stays 0 and is returned as 1, while the default 30 comes back as it is.
  return rate == 0 ? 1 : rate;
}

// Unlike the property form there is no null check, so the caller must pass a real structure.
void CSsSetting::GetAndroidRenderSize(SsRenderSize* size) {
  size->x = m_androidRenderX.load();
  size->y = m_androidRenderY.load();
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetAndroidRenderSize... x:" << size->x << ", y:" << size->y;
}

void CSsSetting::SetDownSampleStatus(uint32_t v) {
  m_bIsDownSample = v;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetDownSampleStatus... status:" << v;
}

void CSsSetting::SetPropShareStrategy(uint32_t v) {
  // This is how the strategy gets changed, since the property table allows it to be read only.
  m_dwShareStrategy = v;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropShareStrategy... strategy:" << v;
}

uint32_t CSsSetting::GetShareStrategy() const {
  // The store is asked at each call, so a change of the item counts from the next call without a
  // callback. With a stored strategy of 1 and the item non-zero the result is 2; once the item is
  // 0 again, it is 1. Reading property 37 skips this step and gives the stored value.
  if (WujGetGlobalInt32CfgWithDefVal(SS_CFG_CLEAR_AND_SMOOTH, 0) != 0) return 2;
  return m_dwShareStrategy.load();
}

// Width and height both read as 0 until the first call, so a reader of GetMonitorInfo has to take
// 0 as not yet known.
void CSsSetting::ConfigMonitorInfo(uint32_t width, uint32_t height) {
  m_monitorWidth = width;
  m_monitorHeight = height;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::ConfigMonitorInfo... monitorWidth: " << width
                      << ", monitorHeight: " << height;
}

void CSsSetting::GetMonitorInfo(uint32_t* width, uint32_t* height) const {
  *width = m_monitorWidth.load();
  *height = m_monitorHeight.load();
}
