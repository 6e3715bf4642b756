// The adapter's core: the singleton, engine start-up, the engine message
// callback and the relay onto "NC".
#include "dataconf/screenshare/ss_qel_adapter.h"

#include <cstring>
#include <mutex>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_tmmbr_ctrl.h"
#include "dataconf/screenshare/ss_util.h"
#include "support/securec/securec.h"

namespace {

constexpr const char* kRelayEngine = "NC";
constexpr uint32_t kEngineLogLevel = 4;
constexpr uint32_t kEngineLogSize = 104857600;
constexpr uint32_t kCameraStateUnplugged = 2;

std::atomic<CSsQELAdapter*> g_instance{nullptr};
std::mutex g_instanceLock;

const SsQelEngineApi kRealApi = {
    .Engine_Init = OXE_V_Engine_Init,
    .Engine_SetCameraMode = OXE_V_Engine_SetCameraMode,
    .Engine_GetCameraCount = OXE_V_Engine_GetCameraCount,
    .Engine_EnumCamera = OXE_V_Engine_EnumCamera,
    .Engine_SetMsgCallback = OXE_V_Engine_SetMsgCallback,
    .DFX_SetHookCallback = OXE_V_DFX_SetHookCallback,
    .Capture_Create = OXE_V_Capture_Create,
    .Capture_Delete = OXE_V_Capture_Delete,
    .Capture_Start = OXE_V_Capture_Start,
    .Capture_Stop = OXE_V_Capture_Stop,
    .Capture_SetParams = OXE_V_Capture_SetParams,
    .Capture_Connect = OXE_V_Capture_Connect,
    .Capture_Disconnect = OXE_V_Capture_Disconnect,
    .Capture_InputData = OXE_V_Capture_InputData,
    .Encoder_Create = OXE_V_Encoder_Create,
    .Encoder_Delete = OXE_V_Encoder_Delete,
    .Encoder_Start = OXE_V_Encoder_Start,
    .Encoder_Stop = OXE_V_Encoder_Stop,
    .Encoder_SetParams = OXE_V_Encoder_SetParams,
    .Encoder_SetQulityModeParams = OXE_V_Encoder_SetQulityModeParams,
    .Encoder_SetChrParams = OXE_V_Encoder_SetChrParams,
    .Encoder_SetH264Params = OXE_V_Encoder_SetH264Params,
    .Encoder_SetH265Params = OXE_V_Encoder_SetH265Params,
    .Encoder_SetPreProcessParams = OXE_V_Encoder_SetPreProcessParams,
    .Encoder_SetArsParams = OXE_V_Encoder_SetArsParams,
    .Encoder_GetArsParams = OXE_V_Encoder_GetArsParams,
    .Encoder_SetKeyFrame = OXE_V_Encoder_SetKeyFrame,
    .Decoder_Create = OXE_V_Decoder_Create,
    .Decoder_Delete = OXE_V_Decoder_Delete,
    .Decoder_Start = OXE_V_Decoder_Start,
    .Decoder_Stop = OXE_V_Decoder_Stop,
    .Decoder_SetParams = OXE_V_Decoder_SetParams,
    .Decoder_SetPostProcessParams = OXE_V_Decoder_SetPostProcessParams,
    .Decoder_SetBufPtrCallback = OXE_V_Decoder_SetBufPtrCallback,
    .Render_Create = OXE_V_Render_Create,
    .Render_Delete = OXE_V_Render_Delete,
    .Render_AddStream = OXE_V_Render_AddStream,
    .Render_RemoveStream = OXE_V_Render_RemoveStream,
    .Render_Start = OXE_V_Render_Start,
    .Render_Stop = OXE_V_Render_Stop,
    .Render_SetParams = OXE_V_Render_SetParams,
};
std::atomic<const SsQelEngineApi*> g_api{nullptr};


}  // namespace

const SsQelEngineApi& SsQelRealEngineApi() { return kRealApi; }
void SsSetQelEngineApi(const SsQelEngineApi* api) { g_api.store(api); }
const SsQelEngineApi& SsQelApi() {
  const SsQelEngineApi* api = g_api.load();
  return api != nullptr ? *api : kRealApi;
}

CSsQELAdapter::CSsQELAdapter() {
  m_qelMessage = new (std::nothrow) MC_Message_QEL();
  if (m_qelMessage == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CSsQELAdapter, m_qelMessage new failed";
  }
  m_pCameraInfo = new (std::nothrow) OXE_V_CAMERA_INFO();
  if (m_pCameraInfo == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CSsQELAdapter, m_pCameraInfo new failed";
  }
}

CSsQELAdapter* CSsQELAdapter::GetInstance() {
  CSsQELAdapter* instance = g_instance.load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  // Made once even when several threads ask first at the same time.
  std::lock_guard<std::mutex> hold(g_instanceLock);
  instance = g_instance.load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  instance = new (std::nothrow) CSsQELAdapter();
  if (instance == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]m_QELInstance new fail";
    return nullptr;
  }
  g_instance.store(instance, std::memory_order_release);
  return instance;
}

CSsQELAdapter* CSsQELAdapter::PeekInstance() { return g_instance.load(std::memory_order_acquire); }

void CSsQELAdapter::InitQEL(const void* /*initData*/) {
  OXE_V_INIT_PARAMS params;
  memset(&params, 0, sizeof(params));
  CSsTmmbrCtrlProcQel* tmmbr = CSsTmmbrCtrlProcQel::PeekInstance();
  if (tmmbr != nullptr) tmmbr->Reinit();
  lastErrCode = 0;
  const char* directory = GetTraceDirectory();
  const int copied = strncpy_s(params.szLogDirectory, sizeof(params.szLogDirectory),
                               directory != nullptr ? directory : ".",
                               sizeof(params.szLogDirectory) - 1);
  if (copied != 0) MC_LOG(MC_LOG_ERROR) << "[TCSS]secure function return=" << copied;
  params.eLogLevel = kEngineLogLevel;
  params.uiLogSize = kEngineLogSize;
  if (bEngineInited.load()) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::InitQEL, QEL has been Inited.";
    return;
  }
  const int32_t result = SsQelApi().Engine_Init(&params);
  if (result == 0) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]=== CSsQELAdapter::InitQEL, call OXE_V_Engine_Init SUCCESS, Log Level: "
                        << params.eLogLevel;
    bEngineInited = true;
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::InitQEL, call OXE_V_Engine_Init failed, iRet:" << result;
  }
}

bool CSsQELAdapter::CanUseH265HardEncoder() const {
  return devType.load() == 14 && CSsUtil::GetH265HardEncoderSupport(0) == 1;
}

void CSsQELAdapter::TrackTmmbrFeedback(uint32_t tmmbr, uint32_t kind) {
  ISsQelEventTrack* track = eventTrack.load();
  if (track != nullptr) track->TrackTmmbrFeedback(tmmbr, kind);
}

namespace {

void OnCameraChanged(uint64_t user, QELPARAM* param, const OXE_V_CAMERA_INFO* camera) {
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, eMsg: OXE_V_MSG_CAMERA_CHANGED, uiUserID: "
                      << user;
  // Copies bounded by the record, so an unterminated name cannot overread.
  char name[sizeof(camera->szCameraName) + 1] = {0};
  char id[sizeof(camera->szCameraID) + 1] = {0};
  if (camera != nullptr) {
    memcpy(name, camera->szCameraName, sizeof(camera->szCameraName));
    memcpy(id, camera->szCameraID, sizeof(camera->szCameraID));
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, szCameraName:" << name
                        << ", szCameraID:" << id << ", eCameraState:" << camera->iReserved;
  }
  CSsQELAdapter* adapter = CSsQELAdapter::PeekInstance();
  if (adapter == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, pQelAdapter is nullptr";
    return;
  }
  if (camera == nullptr || param == nullptr ||
      static_cast<uint32_t>(camera->iReserved) != kCameraStateUnplugged ||
      param->msgCallback == nullptr || adapter->m_pCameraInfo == nullptr) {
    return;
  }
  if (strncmp(id, adapter->m_pCameraInfo->szCameraID, sizeof(camera->szCameraID)) != 0) return;
  param->msgCallback(param->msgUserData, SS_QEL_MSG_CAMERA_UNPLUGGED, nullptr);
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, eMsg: OXE_V_MSG_CAMERA_CHANGED. "
                         "sharing camera unpulgged";
}

void OnHardEncoderError(uint64_t user, QELPARAM* param, const void* payload) {
  uint32_t code = 1;
  if (payload != nullptr) memcpy(&code, payload, sizeof(code));
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, eMsg: OXE_V_MSG_HARD_ENCODER_ERROR, uiUserID: "
                      << user << ", errorCode:" << code;
  CSsQELAdapter* adapter = CSsQELAdapter::PeekInstance();
  if (adapter == nullptr) return;
  relayMessage* message = new (std::nothrow) relayMessage();
  if (message == nullptr) return;
  message->param = param;
  // The generation of the encoder the error belongs to: the relay drops it
  // when that encoder has been closed or another one opened since, even if
  // the new record happens to live at the same address.
  message->counter = param != nullptr ? __atomic_load_n(&param->encoderGeneration, __ATOMIC_ACQUIRE)
                                      : 0;
  message->value = code;
  if (adapter->m_qelMessage == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::QELMessageCallbackFun, m_qelMessage is null.";
    delete message;
    return;
  }
  if (MC_Svr_Post_Message(kRelayEngine, adapter->m_qelMessage, SS_QEL_MSG_CHANGE_TO_SOFT, message) != 0) {
    // Nobody will free it: there is no "NC" engine to deliver it.
    delete message;
  }
}

void OnSizeOrIdr(uint64_t user, uint32_t msg, QELPARAM* param, const void* payload) {
  if (msg == OXE_V_MSG_DECODE_SIZE_CHANGED) {
    if (payload == nullptr) return;
    uint32_t words[3];
    memcpy(words, payload, sizeof(words));
    uint32_t size[2] = {words[1], words[2]};
    MC_LOG(MC_LOG_INFO) << "[TCSS]DecodeMsgCallBack, usWidth:" << size[0] << "usHeight:" << size[1];
    if (param != nullptr && param->msgCallback != nullptr) {
      param->msgCallback(param->msgUserData, SS_QEL_MSG_SIZE_CHANGED, size);
      param->msgCallback(param->msgUserData, SS_QEL_MSG_SIZE_CHANGED_2, size);
      MC_LOG(MC_LOG_INFO)
          << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, eMsg: OXE_V_MSG_DECODE_SIZE_CHANGED.";
      return;
    }
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, eMsg: OXE_V_MSG_IDR_REQUEST, uiUserID: "
                        << user;
    if (param != nullptr && param->msgCallback != nullptr) {
      param->msgCallback(param->msgUserData, SS_QEL_MSG_IDR_REQUEST, nullptr);
      MC_LOG(MC_LOG_INFO)
          << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, eMsg: DECODE_MSG_TYPE_IDR_REQUEST.";
      return;
    }
  }
  MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::QELMessageCallbackFun, userId = 0 or callback "
                          "function is null. uiUserID = "
                       << user;
}

}  // namespace

int32_t QELMessageCallbackFun(uint64_t uiUserID, uint32_t eMsg, void* payload) {
  QELPARAM* param = QelParamOf(uiUserID);
  switch (eMsg) {
    case OXE_V_MSG_CAMERA_CHANGED:
      OnCameraChanged(uiUserID, param, static_cast<const OXE_V_CAMERA_INFO*>(payload));
      break;
    case OXE_V_MSG_HARD_ENCODER_ERROR:
      OnHardEncoderError(uiUserID, param, payload);
      break;
    case OXE_V_MSG_DECODE_SIZE_CHANGED:
    case OXE_V_MSG_IDR_REQUEST:
      OnSizeOrIdr(uiUserID, eMsg, param, payload);
      break;
    default:
      MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::QELMessageCallbackFun, eMsg: unknown(" << eMsg
                          << "), uiUserID: " << uiUserID;
      break;
  }
  return 0;
}

void MC_Message_QEL::on_post_message(uint32_t msg_type, void* data) {
  if (msg_type == SS_QEL_MSG_CHANGE_TO_SOFT) {
    relayMessage* message = static_cast<relayMessage*>(data);
    QELPARAM* current = m_pCurrentEncodeQELParam.load();
    const uint32_t newest = s_newestInstCounter.load();
    if (message != nullptr && message->param != nullptr && message->param == current &&
        message->counter == newest && message->param->msgCallback != nullptr) {
      message->param->msgCallback(message->param->msgUserData, SS_QEL_MSG_CHANGE_TO_SOFT,
                                  &message->value);
      MC_LOG(MC_LOG_INFO) << "[TCSS]MC_Message, eMsg: DECODE_MSG_TYPE_CHANGE_TO_SOFTENCODER.";
    } else {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]E== MC_Message, m_pQELParam = 0 or callback function is null. m_pQELParam:"
                           << SsQelLogHandle(message != nullptr ? message->param : nullptr)
                           << ", m_pCurrentEncodeQELParam:" << SsQelLogHandle(current)
                           << ", s_newestInstCounter:" << newest
                           << ", oldCounter:" << (message != nullptr ? message->counter : 0);
    }
    delete message;
  } else if (msg_type == SS_RELAY_MSG_TMMBR) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCAS]CSsQELAdapter::on_post_message DECODE_MSG_TYPE_TMMBR uiDataTmmbr: "
                             << static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  }
}
