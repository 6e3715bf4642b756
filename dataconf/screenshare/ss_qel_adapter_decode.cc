// The adapter's decoder and render operations: a decoder channel that
// writes its pictures straight into the role's frame ring (or, on the
// sharer, an RTCP-only channel that only carries engine messages), and an
// engine render bound to that channel when the engine draws by itself.
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_setting.h"

namespace {

constexpr OXE_V_RENDER_MODE kRenderMode = 31;
constexpr uint32_t kH264MaxWidth = 1920;
constexpr uint32_t kH264MaxHeight = 1088;


}  // namespace

void* GetPtrCallbackQel(uint64_t uiUserID, void* request) {
  QELPARAM* param = QelParamOf(uiUserID);
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter, GetPtrCallbackQel === uiUserID is 0";
    return nullptr;
  }
  uint32_t size = 0;
  if (request != nullptr) memcpy(&size, request, sizeof(size));
  if (size == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]E== CSsQELAdapter, GetPtrCallbackQel === pSize is null.";
    return nullptr;
  }
  SsFrameSlot* slot = param->pFrameData != nullptr ? param->pFrameData->GetFrameToInsert() : nullptr;
  if (slot == nullptr || slot->pBuffer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter, GetPtrCallbackQel === pCurrentFrameBuffer or pBuffer is null. pSize = "
                         << size;
    return nullptr;
  }
  // The slot's own picture at its bit depth must fit its buffer too: the
  // product is taken in 64 bits so a large geometry cannot wrap to a small
  // number and pass.
  const uint64_t described =
      static_cast<uint64_t>(slot->dwWidth) * slot->dwHeight * slot->dwBitCount / 8u;
  if (slot->dwSize < size || described > slot->dwSize) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter, GetPtrCallbackQel === more buffer size is needed. pSize = "
                         << size << "dwSize = " << slot->dwSize;
    if (param->msgCallback != nullptr) {
      param->msgCallback(param->msgUserData, SS_QEL_MSG_IDR_REQUEST, nullptr);
    }
    return nullptr;
  }
  param->currentFrameSlot = slot;
  if (slot->dwWidth == 0 || slot->dwHeight == 0) {
    MC_LOG_OPER(MC_LOG_ERROR) << "[O]CSsQELAdapter, GetPtrCallbackQel === get pointer callback Error. pSize = "
                              << slot->dwSize << ", width = " << slot->dwWidth
                              << ", height = " << slot->dwHeight;
  }
  return slot->pBuffer;
}

int32_t CSsQELAdapter::DecoderOpen(QELPARAM* param) {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderOpen, pQELParam is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  const SsQelEngineApi& api = SsQelApi();
  int32_t result = api.Decoder_Create(&param->hDecChannel);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderOpen, call OXE_V_Decoder_Create failed. error code is "
                         << result;
    return SS_QEL_ERR_ENGINE;
  }
  CSsSetting::GetInstance()->SetDecChannel(reinterpret_cast<uintptr_t>(param->hDecChannel));
  if (param->decChannelMode == 2) {
    DecoderRegisterMsgCallback(param);
    return 0;
  }
  param->bufPtrCallback = GetPtrCallbackQel;
  api.Decoder_SetBufPtrCallback(param->hDecChannel, reinterpret_cast<uintptr_t>(param), GetPtrCallbackQel);
  OXE_V_POST_PROCESS_PARAMS post;
  memset(&post, 0, sizeof(post));
  post.bDering = param->bDering;
  result = api.Decoder_SetPostProcessParams(param->hDecChannel, &post);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderOpen, OXE_V_Decoder_SetPostProcessParams failed. error code is "
                         << result;
    return SS_QEL_ERR_ENGINE;
  }
  DecoderRegisterCallback(param);
  if (DecoderSetBasicParams(param) != 0) return SS_QEL_ERR_FAILED;
  DecoderRegisterMsgCallback(param);
  return 0;
}

int32_t CSsQELAdapter::DecoderRegisterCallback(QELPARAM* param) const {
  if (param == nullptr || param->decOutputHook == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderRegisterCallback, decode callback function is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  const int32_t result = SsQelApi().DFX_SetHookCallback(param->hDecChannel, reinterpret_cast<uintptr_t>(param),
                                                        SS_QEL_HOOK_DECODER_OUTPUT, param->decOutputHook);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderRegisterCallback, set hook callback function failed. error code is "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  return 0;
}

int32_t CSsQELAdapter::DecoderDeRegisterCallback(QELPARAM* param) const {
  if (param == nullptr || param->hDecChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderDeRegisterCallback, decoder channel handle is null.";
    return SS_QEL_ERR_FAILED;
  }
  const int32_t result = SsQelApi().DFX_SetHookCallback(param->hDecChannel, reinterpret_cast<uintptr_t>(param),
                                                        SS_QEL_HOOK_DECODER_OUTPUT, nullptr);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderDeRegisterCallback, destroy hook callback function failed. error code is "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  return 0;
}

int32_t CSsQELAdapter::DecoderSetBasicParams(QELPARAM* param) const {
  OXE_V_DEC_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.bDataChannel = 1;
  const uint32_t count = param->decoderCount < SS_QEL_MAX_DECODERS ? param->decoderCount : SS_QEL_MAX_DECODERS;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t kind = param->decKinds[i];
    if (kind == 0) {
      params.eCodecType = OXE_V_DECODER_H264_SW;
      params.uiMaxWidth = kH264MaxWidth;
      params.uiMaxHeight = kH264MaxHeight;
    } else if (kind == 2 || kind == 3) {
      params.eCodecType = OXE_V_DECODER_H265_SW;
      params.uiMaxWidth = param->decMaxWidth;
      params.uiMaxHeight = param->decMaxHeight;
    } else {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderSetBasicParams, decoder type error. iDecCodecType:"
                           << kind;
    }
    params.uiPayloadType = param->decPayloadTypes[i];
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::DecoderSetBasicParams, OXE_V_Decoder_SetParams. eCodecType: "
                        << params.eCodecType << ", uiMaxWidth: " << params.uiMaxWidth
                        << ", uiMaxHeight: " << params.uiMaxHeight
                        << ", uiPayloadType: " << params.uiPayloadType;
    const int32_t result = SsQelApi().Decoder_SetParams(param->hDecChannel, &params);
    if (result != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderSetBasicParams, OXE set basic parameters failed. error code is "
                           << result << ", eCodecType: " << params.eCodecType
                           << ", uiMaxWidth: " << params.uiMaxWidth << ", uiMaxHeight: " << params.uiMaxHeight;
      return SS_QEL_ERR_ENGINE;
    }
    MC_LOG(MC_LOG_INFO) << "[TCSS]E== CSsQELAdapter::DecoderSetBasicParams, OXE set basic parameters success "
                        << ", eCodecType: " << params.eCodecType
                        << ", eCodecDataType: " << params.eCodecDataType
                        << ", uiMaxWidth: " << params.uiMaxWidth << ", uiMaxHeight: " << params.uiMaxHeight
                        << ", uiPayloadType: " << params.uiPayloadType;
  }
  return 0;
}

int32_t CSsQELAdapter::DecoderRegisterMsgCallback(QELPARAM* param) const {
  const SsQelEngineApi& api = SsQelApi();
  const uint64_t user = reinterpret_cast<uintptr_t>(param);
  const int32_t result =
      api.Engine_SetMsgCallback(user, OXE_V_MSG_DECODE_SIZE_CHANGED, param->hDecChannel, QELMessageCallbackFun) |
      api.Engine_SetMsgCallback(user, OXE_V_MSG_IDR_REQUEST, param->hDecChannel, QELMessageCallbackFun) |
      api.Engine_SetMsgCallback(user, OXE_V_MSG_HARD_ENCODER_ERROR, param->hEncChannel, QELMessageCallbackFun);
  if (result != 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]CSsQELAdapter::DecoderRegisterMsgCallback error happen, iRet: " << result;
  }
  if (devType.load() == SS_QEL_DEV_TYPE_CAST_SCREEN && viewUpdateMethod.load() == 2) {
    const int32_t camera =
        api.Engine_SetMsgCallback(user, OXE_V_MSG_CAMERA_CHANGED, param->hEncChannel, QELMessageCallbackFun);
    if (camera != 0) {
      MC_LOG(MC_LOG_WARNING) << "[TCSS]CSsQELAdapter::DecoderRegisterMsgCallback register OXE_V_MSG_CAMERA_CHANGED callback result: "
                             << camera;
    }
  }
  return 0;
}

int32_t CSsQELAdapter::DecoderStart(const QELPARAM* param, bool skip) const {
  if (skip) return 0;
  if (param == nullptr || param->hDecChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderStart, pQELParam is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  const int32_t result = SsQelApi().Decoder_Start(param->hDecChannel);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderStart, call OXE_V_Decoder_Start failed, iRet = "
                         << result;
    return SS_QEL_ERR_ENGINE;
  }
  return 0;
}

int32_t CSsQELAdapter::DecoderStop(const QELPARAM* param) const {
  if (param == nullptr || param->hDecChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderStop, pQELParam is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  if (SsQelApi().Decoder_Stop(param->hDecChannel) != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderStop, call OXE_V_Decoder_Stop failed.";
    return SS_QEL_ERR_ENGINE;
  }
  return 0;
}

int32_t CSsQELAdapter::DecoderClose(QELPARAM* param) const {
  if (param == nullptr || param->hDecChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderClose, pQELParam is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  const int32_t stopped = DecoderStop(param);
  if (stopped != 0) return stopped;
  DecoderDeRegisterCallback(param);
  const SsQelEngineApi& api = SsQelApi();
  const uint64_t user = reinterpret_cast<uintptr_t>(param);
  api.Engine_SetMsgCallback(user, OXE_V_MSG_DECODE_SIZE_CHANGED, param->hDecChannel, nullptr);
  api.Engine_SetMsgCallback(user, OXE_V_MSG_IDR_REQUEST, param->hDecChannel, nullptr);
  api.Engine_SetMsgCallback(user, OXE_V_MSG_HARD_ENCODER_ERROR, param->hEncChannel, nullptr);
  if (devType.load() == SS_QEL_DEV_TYPE_CAST_SCREEN && viewUpdateMethod.load() == 2) {
    api.Engine_SetMsgCallback(user, OXE_V_MSG_CAMERA_CHANGED, param->hEncChannel, nullptr);
  }
  const int32_t result = api.Decoder_Delete(param->hDecChannel);
  param->hDecChannel = nullptr;
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::DecoderClose, call OXE_V_Decoder_Delete failed. error code is "
                         << result;
    return SS_QEL_ERR_ENGINE;
  }
  return 0;
}

int32_t CSsQELAdapter::RenderStart(QELPARAM* param) const {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::RenderStart, pQELParam is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  const SsQelEngineApi& api = SsQelApi();
  void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(param->surfaceViewHandle));
  int32_t result = api.Render_Create(&param->hRender, window, kRenderMode);
  if (result != 0) {
    param->surfaceId[sizeof(param->surfaceId) - 1] = '\0';
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStart, call OXE_V_Render_Create failed. error code is "
                         << result << "surfaceid: " << param->surfaceId
                         << ", uiSurfaceViewHandle:" << param->surfaceViewHandle;
    param->hRender = nullptr;
    return SS_QEL_ERR_ENGINE;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::RenderStart. OXE_V_Render_Create success, OXE render:"
                      << SsQelLogHandle(param->hRender);
  result = api.Render_AddStream(param->hRender, param->hDecChannel);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStart. OXE_V_Render_AddStream failed, iRet=" << result;
    const int32_t deleted = api.Render_Delete(param->hRender);
    if (deleted != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStart. OXE_V_Render_Delete failed, iRet=" << deleted;
    }
    param->hRender = nullptr;
    return SS_QEL_ERR_ENGINE;
  }
  OXE_V_RENDER_PARAMS render;
  memset(&render, 0, sizeof(render));
  render.eDisplayMode = 1;
  render.uiFrameRate = 30;
  render.eKeepLastFrame = 1;
  result = api.Render_SetParams(param->hRender, &render);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStart. OXE_V_Render_SetParams failed, iRet=" << result;
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::RenderStart. OXE_V_Render_SetParams success eKeepLastFrame:" << 1;
  }
  result = api.Render_Start(param->hRender);
  if (result == 0) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::RenderStart ok";
    return 0;
  }
  MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStart. OXE_V_Render_Start failed, iRet=" << result;
  const int32_t removed = api.Render_RemoveStream(param->hRender);
  if (removed != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStart. OXE_V_Render_RemoveStream failed, iRet=" << removed;
  }
  const int32_t deleted = api.Render_Delete(param->hRender);
  if (deleted != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStart. OXE_V_Render_Delete failed, iRet=" << deleted;
  }
  param->hRender = nullptr;
  return SS_QEL_ERR_ENGINE;
}

int32_t CSsQELAdapter::RenderStop(QELPARAM* param) const {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::RenderStop, pQELParam is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  if (param->hRender != nullptr) {
    const SsQelEngineApi& api = SsQelApi();
    int32_t result = api.Render_Stop(param->hRender);
    if (result != 0) MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStop. OXE_V_Render_Stop failed. iRet=" << result;
    result = api.Render_RemoveStream(param->hRender);
    if (result != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStop. OXE_V_Render_RemoveStream failed, iRet=" << result;
    }
    result = api.Render_Delete(param->hRender);
    if (result != 0) MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::RenderStop. OXE_V_Render_Delete failed, iRet=" << result;
    param->hRender = nullptr;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::RenderStop end";
  return 0;
}

int32_t CSsQELAdapter::RenderGetSnapshot(const QELPARAM* param, void* /*argument*/) const {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::RenderGetSnapshot, pQELParam is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  return -1;
}
