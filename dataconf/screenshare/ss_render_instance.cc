// The engine render instance of CSsRenderInternalQel: an engine render bound
// to the view, fed by an idle engine decoder channel (or the capture given
// with SetOxeCapHandle), into which pictures are pushed whole or as a
// region. RendeFrame creates it only while the render is not marked
// attached, and AttachWnd stores the view and sets the mark together, so
// in practice the drawing surface shows the pictures; the instance is
// reached through CreateRenderInstance directly.
#include <cstdint>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_setting.h"
#include "support/securec/securec.h"
#include "video_engine/engine/oxe_video_channel_api.h"

// Builds, feeds and tears down one engine render per object, with each engine call going through a
// replaceable function table. CreateRenderInstance runs in a fixed order: render, message
// callbacks, decoder stream, parameters, start. A fatal failure after the render exists unwinds
// through DestroyRenderInstance. Once it runs, InputToRenderInstance pushes pictures, cut down by
// RegionRenderProc when a region is enabled, while the paint methods read or change the display
// mode and offsets. The methods share m_hOxeRender, where null means there is no instance, and
// m_hTrivialDecoder, which can outlive a render and be attached to the next one.
#define SS_RINST_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_RINST_LOG_OPER(level) MC_LOG_OPER(level) << "[TCSS]"

namespace ss_render_instance {

// The default table, mapping each entry straight to the engine function of the same name. Engine()
// falls back to it whenever no other table is installed.
const SsRenderEngineApi kRealEngine = {
    .Render_Create = OXE_V_Render_Create,
    .Render_Delete = OXE_V_Render_Delete,
    .Render_AddStream = OXE_V_Render_AddStream,
    .Render_RemoveStream = OXE_V_Render_RemoveStream,
    .Render_Start = OXE_V_Render_Start,
    .Render_Stop = OXE_V_Render_Stop,
    .Render_SetParams = OXE_V_Render_SetParams,
    .Render_GetParams = OXE_V_Render_GetParams,
    .Render_SetRegion = OXE_V_Render_SetRegion,
    .Render_GetRegion = OXE_V_Render_GetRegion,
    .Render_DisplayImage = OXE_V_Render_DisplayImage,
    .Decoder_Create = OXE_V_Decoder_Create,
    .Decoder_Delete = OXE_V_Decoder_Delete,
    .Engine_SetMsgCallback = OXE_V_Engine_SetMsgCallback,
};
// Null stands for the real engine, so nothing has to be installed at start-up. It is atomic
// because a table may be swapped on one thread while another is fetching it.
std::atomic<const SsRenderEngineApi*> g_engine{nullptr};

// The table is looked up anew in each method that needs it, so a swap takes effect from the next
// lookup, not in the middle of a method that already holds its reference.
const SsRenderEngineApi& Engine() {
  const SsRenderEngineApi* api = g_engine.load();
  return api != nullptr ? *api : kRealEngine;
}

unsigned long long Ptr(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

// Display mode of the engine render: 0 stretches (aspect-ratio type 1),
// 3 follows the paint offsets (show mode 1), 1 fits.
uint32_t DisplayMode(uint32_t aspectType, uint32_t showMode) {
  // The stretch type wins over the show mode. DisplayMode(1, 1) gives 0, DisplayMode(0, 1) gives 3
  // and DisplayMode(0, 0) gives 1.
  if (aspectType == 1) return 0;
  return showMode == 1 ? 3 : 1;
}

}  // namespace ss_render_instance

namespace sri = ss_render_instance;

// Returns the built-in table even while another one is installed.
const SsRenderEngineApi& SsRealRenderEngineApi() { return sri::kRealEngine; }
// Only the pointer is kept, so the table must stay alive as long as it is installed; null brings
// back the real engine. Swap it while no instance exists, because a render created through one
// table would otherwise be stopped and deleted through another.
void SsSetRenderEngineApi(const SsRenderEngineApi* api) { sri::g_engine.store(api); }

// Returns 0 when an instance is running or already existed, SS_ERR_NULL_ARG without a window, and
// SS_ERR_MISSING when the render, decoder, stream or start step fails. Failures to register
// callbacks or to set parameters are only logged, and creation goes on.
uint32_t CSsRenderInternalQel::CreateRenderInstance() {
  SS_RINST_LOG_OPER(MC_LOG_WARNING) << "==> CSsRenderInternalQel::CreateRenderInstance. Enter";
  // The handle is read once, so the value checked for null is the very one passed to
  // Render_Create, even if the member changes meanwhile.
  void* const wnd = hWnd.load();
  if (wnd == nullptr) {
    SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::CreateRenderInstance. window handle is invalid.";
    return SS_ERR_NULL_ARG;
  }
  // A repeated call leaves the running instance alone. A new window or render mode therefore has
  // no effect here until DestroyRenderInstance has cleared the handle.
  if (m_hOxeRender != nullptr) {
    SS_RINST_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::CreateRenderInstance. m_hOxeRender is already created.";
    return 0;
  }
  // One word carries both values: the low 16 bits are the client type, the high 16 bits the device
  // type. For example, 0x00070001 gives client type 1 and device type 7, which selects
  // SS_RENDER_MODE_DEVICE7.
  const uint32_t clientType = m_clientInfo & 0xFFFF, deviceType = m_clientInfo >> 16;
  uint32_t mode = 0;
  // Only client type 1 takes m_dwRenderMode into account, and only for the two values tested;
  // anything else there becomes the default mode. A client type not listed keeps mode 0.
  if (clientType == 1) {
    if (deviceType == 7) {
      mode = SS_RENDER_MODE_DEVICE7;
    } else if (m_dwRenderMode == SS_RENDER_MODE_DEVICE7 || m_dwRenderMode == SS_RENDER_MODE_DOWNGRADED) {
      mode = m_dwRenderMode;
    } else {
      mode = SS_RENDER_MODE_DEFAULT;
    }
  } else if (clientType == 4) {
    mode = 20;
  } else if (clientType == 5 || clientType == 6) {
    mode = 30;
  }
  SS_RINST_LOG(MC_LOG_INFO) << "==> CSsRenderInternalQel::CreateRenderInstance. OXE_V_Render_Create begin. mode = "
                            << mode;
  const SsRenderEngineApi& engine = sri::Engine();
  OXE_V_HANDLE handle = nullptr;
  int32_t ret = engine.Render_Create(&handle, wnd, static_cast<OXE_V_RENDER_MODE>(mode));
  // A zero result with a null handle counts as a failure too, since every later step needs the
  // handle.
  if (ret != 0 || handle == nullptr) {
    // Only the downgraded mode gets a second try, with the default mode. The creation failure is
    // reported to the tracker only if that second try succeeds. m_dwRenderMode keeps its value, so
    // the next creation starts with the downgraded mode again, while m_dwFinalUseRenderMode holds
    // the mode that really worked.
    if (mode == SS_RENDER_MODE_DOWNGRADED) {
      handle = nullptr;
      mode = SS_RENDER_MODE_DEFAULT;
      ret = engine.Render_Create(&handle, wnd, static_cast<OXE_V_RENDER_MODE>(mode));
      if (ret == 0 && handle != nullptr && m_pTrack != nullptr) {
        m_pTrack->TrackCreateRenderFail(SS_RENDER_EVENT_CREATE_FAIL);
      }
    }
    if (ret != 0 || handle == nullptr) {
      SS_RINST_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::CreateRenderInstance. OXE_V_Render_Create failed, ret = "
                                 << ret << ", mode = " << mode << ", m_hOxeRender" << sri::Ptr(handle);
      return SS_ERR_MISSING;
    }
  }
  // The handle is stored before the remaining steps because DestroyRenderInstance works on the
  // member; a later failure could not release the render otherwise.
  m_hOxeRender = handle;
  m_dwFinalUseRenderMode = mode;
  SS_RINST_LOG(MC_LOG_INFO) << "==> CSsRenderInternalQel::CreateRenderInstance. OXE_V_Render_Create success, OXE render:"
                            << sri::Ptr(handle) << " , m_dwFinalUseRenderMode: " << mode;
  // The callback and its user pointer are copied into the record that the engine messages are
  // answered from. The engine receives the record's address as a 64-bit word, so this object must
  // stay in place until DestroyRenderInstance has unregistered the callbacks.
  m_msgRecord.callback = m_msgCallback;
  m_msgRecord.user = m_msgUser;
  const uint64_t record = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&m_msgRecord));
  ret = engine.Engine_SetMsgCallback(record, OXE_V_MSG_RENDER_FAIL, m_hOxeRender, OXERenderMessageCallbackFun);
  if (ret != 0) SS_RINST_LOG(MC_LOG_ERROR) << "OXE_V_Engine_SetMsgCallback error happen, iResult: " << ret;
  ret = engine.Engine_SetMsgCallback(record, OXE_V_MSG_RENDER_DOWNGRADE, m_hOxeRender, OXERenderMessageCallbackFun);
  if (ret != 0) {
    SS_RINST_LOG(MC_LOG_ERROR) << "OXE_V_Engine_SetMsgCallback OXE_V_MSG_RENDER_DOWNGRADE error happen, iResult: " << ret;
  }
  // A decoder left by an earlier DestroyRenderInstance(0) is used again instead of creating a
  // second one.
  if (m_hTrivialDecoder == nullptr) {
    ret = static_cast<int32_t>(CreateTrivalDecoder());
    if (ret != 0) {
      SS_RINST_LOG(MC_LOG_ERROR) << "CreateTrivalDecoder error happen, iResult: " << ret;
      // Argument 0 releases the render but leaves the decoder member as it is, so a later attempt
      // can reuse a decoder that was already obtained.
      DestroyRenderInstance(0);
      return SS_ERR_MISSING;
    }
  }
  ret = engine.Render_AddStream(m_hOxeRender, m_hTrivialDecoder);
  if (ret != 0) {
    SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::CreateRenderInstance. OXE_V_Render_AddStream failed, ret="
                               << ret;
    DestroyRenderInstance(0);
    return SS_ERR_MISSING;
  }
  SS_RINST_LOG(MC_LOG_INFO) << "==> CSsRenderInternalQel::CreateRenderInstance. OXE_V_Render_AddStream success";
  const uint32_t aspect = CSsSetting::GetInstance()->GetViewAspectRatioType(m_sharerUserNo);
  SS_RINST_LOG(MC_LOG_INFO) << "==> aspectRatioType = " << aspect;
  OXE_V_RENDER_PARAMS params = {};
  // Only stretch or fit is chosen at this point. Mode 3, which follows the offsets, comes later
  // through UpdateDisplayMode or SetPaintPropToRenderInstance.
  params.eDisplayMode = aspect == 1 ? 0 : 1;
  params.uiFrameRate = 30;
  params.eKeepLastFrame = 1;
  params.bDataChannel = 1;
  ret = engine.Render_SetParams(m_hOxeRender, &params);
  if (ret != 0) {
    SS_RINST_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::CreateRenderInstance. OXE_V_Render_SetParams failed, ret="
                               << ret;
  } else {
    SS_RINST_LOG(MC_LOG_INFO)
        << "==> CSsRenderInternalQel::CreateRenderInstance. OXE_V_Render_SetParams success eKeepLastFrame:" << 1;
  }
  ret = engine.Render_Start(m_hOxeRender);
  if (ret != 0) {
    SS_RINST_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::CreateRenderInstance. OXE_V_Render_Start failed, ret=" << ret;
    DestroyRenderInstance(0);
    return SS_ERR_MISSING;
  }
  // Reports the mode in use beside the one asked for, and the two differ after a fallback. It is
  // reached only once the render has started.
  if (m_pTrack != nullptr) m_pTrack->TrackViewRenderMode(m_dwFinalUseRenderMode, static_cast<int32_t>(m_dwRenderMode), aspect);
  SS_RINST_LOG(MC_LOG_INFO) << "<== CSsRenderInternalQel::CreateRenderInstance. Leave";
  return 0;
}

// Fills m_hTrivialDecoder, preferring the capture handle to a new engine decoder. On failure the
// member is left unchanged and the engine's own code is returned, which CreateRenderInstance turns
// into SS_ERR_MISSING.
uint32_t CSsRenderInternalQel::CreateTrivalDecoder() {
  if (hOxeCap != nullptr) {
    m_hTrivialDecoder = hOxeCap;
    SS_RINST_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::CreateTrivalDecoder. OXE_V_Decoder_Create success";
    return 0;
  }
  OXE_V_HANDLE decoder = nullptr;
  const int32_t ret = sri::Engine().Decoder_Create(&decoder);
  if (ret != 0) {
    SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::CreateDecoderTrival. OXE_V_Decoder_Create failed, ret=" << ret;
    return static_cast<uint32_t>(ret);
  }
  m_hTrivialDecoder = decoder;
  SS_RINST_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::CreateTrivalDecoder. OXE_V_Decoder_Create success";
  return 0;
}

// Can be called at any stage, including on a half-built instance or on none, and returns 0 in
// every case. A failed engine step is logged and the next one still runs. A nonzero reset also
// gives up the decoder; with 0 it stays for the next creation.
uint32_t CSsRenderInternalQel::DestroyRenderInstance(uint32_t reset) {
  SS_RINST_LOG(MC_LOG_INFO) << "==> CSsRenderInternalQel::DestroyRenderInstance. Enter." << ", m_hOxeRender:"
                            << sri::Ptr(m_hOxeRender) << ", m_hTrivialDecoder:" << sri::Ptr(m_hTrivialDecoder);
  const SsRenderEngineApi& engine = sri::Engine();
  if (m_hOxeRender != nullptr) {
    // The callbacks are unregistered first, so that messages raised while the render is being
    // stopped and deleted are not directed at this object's record.
    engine.Engine_SetMsgCallback(0, OXE_V_MSG_RENDER_FAIL, m_hOxeRender, nullptr);
    engine.Engine_SetMsgCallback(0, OXE_V_MSG_RENDER_DOWNGRADE, m_hOxeRender, nullptr);
    int32_t ret = engine.Render_Stop(m_hOxeRender);
    if (ret == 0) {
      SS_RINST_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::DestroyRenderInstance. OXE_V_Render_Stop ok.";
    } else {
      SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::DestroyRenderInstance. OXE_V_Render_Stop failed. ret=" << ret;
    }
    ret = engine.Render_RemoveStream(m_hOxeRender);
    if (ret == 0) {
      SS_RINST_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::DestroyRenderInstance. OXE_V_Render_RemoveStream ok.";
    } else {
      SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::DestroyRenderInstance. OXE_V_Render_RemoveStream failed. ret="
                                 << ret;
    }
    ret = engine.Render_Delete(m_hOxeRender);
    if (ret == 0) {
      SS_RINST_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::DestroyRenderInstance. destroy OXE render successfuly.";
    } else {
      SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::DestroyRenderInstance. fail to destroy OXE render. ret=" << ret;
    }
    // Cleared even if the deletion failed, so the old handle is not used again and
    // CreateRenderInstance can build a new render.
    m_hOxeRender = nullptr;
  }
  // The decoder goes last, after the render it was attached to as a stream has been stopped,
  // detached and deleted.
  if (reset != 0 && m_hTrivialDecoder != nullptr) {
    // A capture handle given by SetOxeCapHandle belongs to the sharer.
    if (m_hTrivialDecoder != hOxeCap) {
      const int32_t ret = engine.Decoder_Delete(m_hTrivialDecoder);
      if (ret == 0) {
        SS_RINST_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::DestroyRenderInstance. OXE_V_Decoder_Delete ok.";
      } else {
        SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::DestroyRenderInstance. OXE_V_Decoder_Delete failed. ret="
                                   << ret;
      }
    }
    // The member is cleared for a borrowed capture handle as well; only the deletion is skipped
    // for it.
    m_hTrivialDecoder = nullptr;
  }
  SS_RINST_LOG(MC_LOG_INFO) << "<== CSsRenderInternalQel::DestroyRenderInstance. Leave";
  return 0;
}

// Receives the engine's messages and passes them to the callback stored in the record. recordWord
// is the address of m_msgRecord given at registration. The result is 0 on every path, whether or
// not the message was passed on.
int32_t CSsRenderInternalQel::OXERenderMessageCallbackFun(uint64_t recordWord, uint32_t msg, void* data) {
  auto* record = reinterpret_cast<CSsRender::MsgRecord*>(static_cast<uintptr_t>(recordWord));
  if (msg != OXE_V_MSG_RENDER_FAIL && msg != OXE_V_MSG_RENDER_DOWNGRADE) {
    SS_RINST_LOG(MC_LOG_WARNING) << "OXERenderMessageCallbackFun, eMsg: unknown(" << msg << "), uiUserID: " << recordWord;
    return 0;
  }
  // Without data the message ends here, and that holds for a downgrade too, so the registered
  // callback is not called.
  if (data == nullptr) return 0;
  uint32_t error = 0;
  // The code is copied out bytewise, so data needs no particular alignment, but it must point to
  // at least four readable bytes.
  memcpy(&error, data, sizeof(error));
  if (msg == OXE_V_MSG_RENDER_DOWNGRADE) {
    SS_RINST_LOG(MC_LOG_WARNING) << "OXERenderMessageCallbackFun, OXE_V_MSG_RENDER_DOWNGRADE, error:" << error;
  } else {
    SS_RINST_LOG(MC_LOG_ERROR) << "OXERenderMessageCallbackFun, uiError:" << error;
  }
  if (record == nullptr || record->callback == nullptr) {
    SS_RINST_LOG(MC_LOG_ERROR) << "E== OXERenderMessageCallbackFun, userId = 0 or callback function is null. uiUserID = "
                               << recordWord;
    return 0;
  }
  if (msg == OXE_V_MSG_RENDER_DOWNGRADE) {
    record->callback(record->user, SS_RENDER_MSG_DOWNGRADE, nullptr);
    SS_RINST_LOG(MC_LOG_INFO) << "OXERenderMessageCallbackFun, eMsg: OXE_V_MSG_RENDER_DOWNGRADE.";
  } else {
    // The error is passed as the address of a local variable. The receiver must copy it during the
    // call and not keep the pointer.
    record->callback(record->user, SS_RENDER_MSG_FAIL, &error);
    SS_RINST_LOG(MC_LOG_INFO) << "OXERenderMessageCallbackFun, eMsg: OXE_V_MSG_RENDER_FAIL.";
  }
  return 0;
}

// Records the downgrade in both mode members and reports it; the engine render itself is not
// touched. The next CreateRenderInstance asks for the downgraded mode if the client type is 1 and
// the device type is not 7.
void CSsRenderInternalQel::OnRenderDowngrade() {
  SS_RINST_LOG(MC_LOG_INFO) << "==> CSsRenderInternalQel::OnRenderDowngrade. old m_dwRenderMode:" << m_dwRenderMode
                            << ", old m_dwFinalUseRenderMode:" << m_dwFinalUseRenderMode;
  m_dwRenderMode = SS_RENDER_MODE_DOWNGRADED;
  m_dwFinalUseRenderMode = SS_RENDER_MODE_DOWNGRADED;
  if (m_pTrack != nullptr) {
    m_pTrack->TrackViewRenderMode(SS_RENDER_MODE_DOWNGRADED, static_cast<int32_t>(SS_RENDER_MODE_DOWNGRADED),
                                  CSsSetting::GetInstance()->GetViewAspectRatioType(m_sharerUserNo));
  }
  SS_RINST_LOG(MC_LOG_INFO) << "==> CSsRenderInternalQel::OnRenderDowngrade. new m_dwRenderMode:" << m_dwRenderMode
                            << ", new m_dwFinalUseRenderMode:" << m_dwFinalUseRenderMode;
}

uint32_t CSsRenderInternalQel::UpdateDisplayMode(uint32_t aspectType) {
  // Having no render is not an error: there is nothing to update, so the call succeeds.
  if (m_hOxeRender == nullptr) return 0;
  const SsRenderEngineApi& engine = sri::Engine();
  OXE_V_RENDER_PARAMS params = {};
  // The current parameters are read first because Render_SetParams takes the whole structure. Only
  // the display mode is replaced, and the frame rate and keep-last-frame settings made at creation
  // are written back unchanged.
  int32_t ret = engine.Render_GetParams(m_hOxeRender, &params);
  if (ret != 0) {
    SS_RINST_LOG(MC_LOG_ERROR) << "OXE_V_Render_GetParams_QEL failed, ret=" << ret;
    return SS_ERR_MISSING;
  }
  params.eDisplayMode = sri::DisplayMode(aspectType, m_paintProp.dwType);
  SS_RINST_LOG(MC_LOG_INFO) << "aspectRatioType = " << aspectType << " ,eDisplayMode = " << params.eDisplayMode;
  ret = engine.Render_SetParams(m_hOxeRender, &params);
  if (ret != 0) {
    SS_RINST_LOG(MC_LOG_ERROR) << "OXE_V_Render_SetParams_QEL failed, ret=" << ret;
    return SS_ERR_MISSING;
  }
  if (m_pTrack != nullptr) {
    m_pTrack->TrackViewRenderMode(m_dwFinalUseRenderMode, static_cast<int32_t>(m_dwRenderMode), aspectType);
  }
  return 0;
}

// Applies the given show mode and, for show mode 1, the paint offsets. It reads only the argument
// and does not store it in m_paintProp, which is where UpdateDisplayMode takes its show mode from.
// Engine failures are logged, and the result is still 0.
uint32_t CSsRenderInternalQel::SetPaintPropToRenderInstance(const SsPaintProp* prop) {
  if (prop == nullptr) {
    SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::SetPaintPropToRenderInstance. Invalid param";
    return SS_ERR_NULL_ARG;
  }
  if (m_hOxeRender == nullptr) return 0;
  const SsRenderEngineApi& engine = sri::Engine();
  OXE_V_RENDER_PARAMS params = {};
  int32_t ret = engine.Render_GetParams(m_hOxeRender, &params);
  if (ret != 0) SS_RINST_LOG(MC_LOG_ERROR) << "OXE_V_Render_GetParams failed, ret=" << ret;
  const uint32_t aspect = CSsSetting::GetInstance()->GetViewAspectRatioType(m_sharerUserNo);
  SS_RINST_LOG(MC_LOG_INFO) << "==> aspectRatioType = " << aspect;
  params.eDisplayMode = sri::DisplayMode(aspect, prop->dwType);
  ret = engine.Render_SetParams(m_hOxeRender, &params);
  if (ret != 0) SS_RINST_LOG(MC_LOG_ERROR) << "OXE_V_Render_SetParams failed, ret=" << ret;
  if (prop->dwType == 1) {
    // The offsets pass through int32_t so that a negative one keeps its sign bits in the unsigned
    // parameter: an X of -5 arrives as 4294967291. GetPaintInfoFromRenderInstance narrows such a
    // value to 16 bits and gets -5 back.
    ret = engine.Render_SetRegion(m_hOxeRender, static_cast<uint32_t>(static_cast<int32_t>(prop->X)),
                                  static_cast<uint32_t>(static_cast<int32_t>(prop->Y)), 0, 0);
    if (ret != 0) {
      SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::SetPaintPropToRenderInstance. OXE_V_Render_SetRegion failed, ret="
                                 << ret;
    }
    SS_RINST_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::SetPaintPropToRenderInstance. dwTopLeftX: " << prop->X
                              << ", dwTopLeftY: " << prop->Y;
  }
  return 0;
}

uint32_t CSsRenderInternalQel::GetPaintInfoFromRenderInstance(SsPaintInfo* out) {
  if (out == nullptr) {
    SS_RINST_LOG(MC_LOG_WARNING) << "=== CSsRenderInternalQel::GetPaintInfo. Invalid param, pPropInfo is null";
    return SS_ERR_NULL_ARG;
  }
  // Unlike the two setters, a missing render is an error here, because there is no region to
  // report. In that case the caller's structure is not written to.
  if (m_hOxeRender == nullptr) {
    SS_RINST_LOG(MC_LOG_WARNING) << "=== CSsRenderInternalQel::GetPaintInfo. Invalid param, m_hOxeRender is null";
    return SS_ERR_NULL_ARG;
  }
  *out = {};
  uint32_t x = 0, y = 0;
  float scale = 0.0f;
  // The output was zeroed beforehand, so a failed query leaves scale and offsets at 0. The
  // engine's own result code is returned, not one of the SS_ERR values.
  const int32_t ret = sri::Engine().Render_GetRegion(m_hOxeRender, &x, &y, &scale);
  if (ret == 0) {
    out->fScale = scale;
    out->sOffsetX = static_cast<int16_t>(x);
    out->sOffsetY = static_cast<int16_t>(y);
  }
  return static_cast<uint32_t>(ret);
}

// Shows one picture at once through Render_DisplayImage. Whole pictures are passed by pointer
// without a copy, whereas a region is first packed into m_pRegionBuffer.
uint32_t CSsRenderInternalQel::InputToRenderInstance(const SsFrameSlot* picture, const SsRegionRenderInfo* region) {
  if (m_hOxeRender == nullptr || picture == nullptr) {
    SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::InputToRenderInstance. m_hOxeRender:"
                               << sri::Ptr(m_hOxeRender) << ", pData:" << sri::Ptr(picture);
    return SS_ERR_NULL_ARG;
  }
  OXE_V_IMAGE_FRAME image = {};
  // Anything that is not I420 is handed over as ARGB, and RegionRenderProc makes the same split
  // when it computes sizes.
  image.eFormat = picture->dwFormat == SS_FRAME_FORMAT_I420 ? OXE_V_IMAGE_I420 : OXE_V_IMAGE_ARGB;
  SsRegionExtent extent = {};
  // Falls back to the whole picture when no region is given, the region is disabled, or
  // RegionRenderProc refuses it. This works because RegionRenderProc writes to the image only
  // after its last check has passed.
  if (region == nullptr || region->enable == 0 || RegionRenderProc(picture, region, &extent, &image) == 0) {
    image.uiWidth = picture->dwWidth;
    image.uiHeight = picture->dwHeight;
    image.pcData = picture->pBuffer;
    image.uiDataLen = picture->dwSize;
  }
  const uint32_t start = get_tick_count();
  const int32_t ret = sri::Engine().Render_DisplayImage(m_hOxeRender, &image);
  // Both the count and the cost cover failed calls too, since they are taken before the result is
  // examined.
  ++dwEngineInputCount;
  RecordRenderCost(get_tick_count() - start);
  if (ret != 0) {
    SS_RINST_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::InputToRenderInstance. OXE_V_Render_DisplayImage failed, ret="
                               << ret << ", m_hOxeRender: " << sri::Ptr(m_hOxeRender) << ", eFormat: " << image.eFormat
                               << ", uiWidth: " << image.uiWidth << ", uiHeight: " << image.uiHeight
                               << ", uiDataLen: " << image.uiDataLen;
    return SS_ERR_MISSING;
  }
  return 0;
}

// Returns 1 when the image refers to the packed region, and 0 when the caller has to show the
// whole picture. The buffer belongs to this object and is overwritten by the next region.
uint32_t CSsRenderInternalQel::RegionRenderProc(const SsFrameSlot* picture, const SsRegionRenderInfo* region,
                                                SsRegionExtent* extent, OXE_V_IMAGE_FRAME* image) {
  if (picture == nullptr || region == nullptr || extent == nullptr || image == nullptr || picture->pBuffer == nullptr) {
    return 0;
  }
  // A region reaching beyond the picture, or an inverted one (left beyond
  // right, top below bottom), is refused: the whole picture is shown.
  if (region->right > picture->dwWidth || region->bottom > picture->dwHeight || region->left >= region->right ||
      region->top >= region->bottom) {
    SS_RINST_LOG(MC_LOG_WARNING) << "invalid param, pRegionRenderInfo->right = " << region->right
                                 << " pData->uiBmpWidth = " << picture->dwWidth
                                 << " pRegionRenderInfo->bottom = " << region->bottom
                                 << " pData->uiBmpHeight = " << picture->dwHeight;
    return 0;
  }
  // Right and bottom are exclusive. Left 20, top 10, right 220 and bottom 110 give w = 200 and h =
  // 100, and a right edge equal to the picture width is still valid.
  const uint32_t w = region->right - region->left, h = region->bottom - region->top;
  const bool i420 = picture->dwFormat == SS_FRAME_FORMAT_I420;
  // Widening to 64 bits keeps the size and offset products from wrapping at 32 bits. A 1920 by
  // 1080 picture needs 3110400 bytes as I420 and 8294400 as ARGB.
  const uint64_t width = picture->dwWidth, height = picture->dwHeight;
  const uint64_t need = i420 ? width * height * 3 / 2 : width * height * 4;
  if (need > picture->dwSize) return 0;  // a picture shorter than its geometry
  const uint32_t len = i420 ? w * h * 3 / 2 : w * h * 4;
  // The buffer only grows: a smaller region reuses it, so m_dwRegionBufferLen may exceed the
  // current length.
  if (m_pRegionBuffer == nullptr || m_dwRegionBufferLen < len) {
    if (m_pRegionBuffer != nullptr) {
      SS_RINST_LOG(MC_LOG_INFO) << "relloc m_pRegionBuffer, old len = " << m_dwRegionBufferLen << " new len = " << len;
    }
    delete[] m_pRegionBuffer;
    // The length is reset before the allocation so that a failure leaves a null buffer with length
    // 0, and the next call allocates again.
    m_dwRegionBufferLen = 0;
    m_pRegionBuffer = new (std::nothrow) uint8_t[len]();
    if (m_pRegionBuffer == nullptr) {
      SS_RINST_LOG(MC_LOG_ERROR) << "new m_pRegionBuffer failed, uiDataLen = " << len;
      return 0;
    }
    m_dwRegionBufferLen = len;
  }
  image->uiWidth = picture->dwWidth;
  image->uiHeight = picture->dwHeight;
  image->uiDataLen = len;
  uint8_t* dst = m_pRegionBuffer;
  if (i420) {
    const uint8_t* luma = picture->pBuffer;
    // Rows are read at the picture's stride but written back to back, without padding. In a
    // picture 1920 wide, top 10 and left 20 put the first byte at 10 * 1920 + 20 = 19220.
    for (uint32_t row = 0; row < h; ++row, dst += w) {
      memcpy_s(dst, w, luma + (region->top + row) * width + region->left, w);
    }
    if (h > 1) {
      // Chroma is halved in both directions. The 200 by 100 region takes 50 rows of 100 bytes per
      // plane, so 20000 luma bytes plus twice 5000 make the 30000 in len. With top 10 and left 20
      // in a picture 1920 wide, copying starts at 5 * 960 + 10 = 4810 within each plane.
      const uint32_t cw = w / 2, crows = h / 2 > 1 ? h / 2 : 1;
      const uint64_t cstride = width / 2;
      const uint8_t* u = picture->pBuffer + width * height;
      const uint8_t* v = u + width * height / 4;
      // dst runs on from the luma rows, so U and then V follow directly, in the same plane order
      // as the source.
      for (const uint8_t* plane : {u, v}) {
        for (uint32_t row = 0; row < crows; ++row, dst += cw) {
          memcpy_s(dst, cw, plane + (region->top / 2 + row) * cstride + region->left / 2, cw);
        }
      }
    }
  } else {
    // ARGB is a single plane of four bytes per pixel, so the left edge, the stride and the row
    // length are all scaled by 4.
    for (uint32_t row = 0; row < h; ++row, dst += w * 4) {
      memcpy_s(dst, w * 4, picture->pBuffer + (region->top + row) * width * 4 + region->left * 4, w * 4);
    }
  }
  image->pcData = m_pRegionBuffer;
  *extent = {region->left, region->top, w, h};
  SS_RINST_LOG(MC_LOG_DEBUG) << "extParams left = " << region->left << " top = " << region->top << " width = " << w
                             << " height = " << h;
  return 1;
}
