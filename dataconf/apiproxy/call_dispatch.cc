#include "dataconf/apiproxy/call_dispatch.h"

#include "dataconf/apiproxy/call_msg.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_text_stream.h"

namespace {

bool InRange(uint16_t type, uint16_t first, uint16_t last) { return type >= first && type <= last; }

}  // namespace

void CConfProxy::HandleCallMsg(CCallMsg* msg) {
  if (msg == nullptr) return;
  const uint16_t type = msg->GetMsgType();
  char storage[128];
  MC_Text_Stream text(storage, sizeof(storage));
  text << "CConfProxy_" << tc_object_id(this) << "::HandleCallMsg Calltype=" << static_cast<unsigned>(type)
       << ", pMsg=" << tc_object_id(msg);
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << text.text();
  MC_Funcion_Timeout watch(text.text(), TC_DISPATCH_SLOW_MS);
  if (type == CALL_CONF_TRACK_TIMEOUT) {
    CConfCallMsg* report = dynamic_cast<CConfCallMsg*>(msg);
    if (report != nullptr) TrackCallMsgException(report->m_nodeId, report->m_userId);
  } else if (InRange(type, CALL_CONF_FIRST, CALL_CONF_LAST)) {
    CConfProxyDispatch::HandleConfCallMsg(this, msg);
  } else if (InRange(type, CALL_WB_FIRST, CALL_WB_LAST)) {
    CConfProxyDispatch::HandleWbCallMsg(this, msg);
  } else if (InRange(type, CALL_AS_FIRST, CALL_AS_LAST) ||
             InRange(type, CALL_AS_RESTART_SHARE, CALL_AS_RESTART_VIEW) ||
             InRange(type, CALL_AS_EXT_FIRST, CALL_AS_EXT_LAST)) {
    CConfProxyDispatch::HandleAsCallMsg(this, msg);
  } else if (InRange(type, CALL_AS_ANNOT_FIRST, CALL_AS_ANNOT_LAST)) {
    CConfProxyDispatch::HandleAsAnnotCallMsg(this, msg);
  } else if (InRange(type, CALL_ANNOT_FIRST, CALL_ANNOT_LAST)) {
    CConfProxyDispatch::HandleAnnotCallMsg(this, msg);
  }
}

// ---- conference calls -----------------------------------------------------------

void CConfProxyDispatch::HandleConfCallMsg(CConfProxy* proxy, CCallMsg* base) {
  CConfCallMsg* msg = dynamic_cast<CConfCallMsg*>(base);
  if (msg == nullptr) return;
  CConfProxy& p = *proxy;
  switch (msg->GetMsgType()) {
    case CALL_CONF_JOIN:
      msg->SetResult(p.Conf_Join());
      break;
    case CALL_CONF_LEAVE:
      msg->SetResult(p.Conf_Leave());
      break;
    case CALL_CONF_LOAD_COMPONENTS:
      msg->SetResult(p.LoadComponents(msg->m_dwComs));
      break;
    case CALL_CONF_LOAD_THE_COMPONENT:
      msg->SetResult(p.LoadTheComponent(static_cast<uint32_t>(msg->m_comId)));
      break;
    case CALL_CONF_UNLOAD_THE_COMPONENT:
      msg->SetResult(p.UnloadTheComponent(static_cast<uint32_t>(msg->m_comId)));
      break;
    case CALL_CONF_SET_COMPONENT_OPTION:
      msg->SetResult(p.SetComponentOption(msg->m_comId, msg->m_optionId, msg->m_pData, msg->m_length));
      break;
    case CALL_CONF_SEND_DATA:
      msg->SetResult(p.Conf_SendData(msg->m_userId, msg->m_msgId, msg->m_length, msg->m_pData));
      break;
    case CALL_CONF_UPDATE_PARAM:
      msg->SetResult(p.Conf_UpateParam(msg->m_pszName, msg->m_pData, msg->m_length));
      break;
    case CALL_CONF_REG_COMPONENT_CALLBACK:
      p.Reg_Component_Callback(msg->m_comId, msg->m_pfnComCallback);
      break;
    case CALL_CONF_GET_SERVER_TIME:
      msg->SetResult(p.Conf_GetSeverTime());
      break;
    case CALL_CONF_EXIT:
      msg->SetResult(p.ExitConfProxySync());
      break;
    case CALL_CONF_REG_RECORD_CALLBACK:
      p.Reg_Record_Callback(msg->m_comId, msg->m_pfnRecordCallback);
      break;
    case CALL_CONF_SET_FRAME_RATE:
      msg->SetResult(p.Conf_SetFrameRate(msg->m_frameRate));
      break;
    case CALL_CONF_INIT_SESSION:
      msg->SetResult(p.Conf_Init_Session(static_cast<const ConfSessionRecord*>(msg->m_pSession)));
      break;
    case CALL_CONF_LOAD_COMPONENTS_NODE:
      msg->SetResult(p.LoadComponents(msg->m_dwComs, msg->m_nodeId));
      break;
    case CALL_CONF_UNINIT_SESSION:
      msg->SetResult(p.Conf_Uninit_Session());
      break;
    case CALL_CONF_GET_NEGOTIATE_DATA:
      msg->SetResult(p.Conf_Get_Negotiate_Data(static_cast<ConfNegotiateRecord*>(msg->m_pNegotiate),
                                               msg->m_negotiateComs, msg->m_pfnNegotiateCallback));
      break;
    case CALL_CONF_SET_NEGOTIATE_DATA:
      msg->SetResult(p.Conf_Set_Negotiate_Data(static_cast<const ConfNegotiateRecord*>(msg->m_pNegotiate)));
      break;
    case CALL_CONF_GET_SHARE_DATA:
      msg->SetResult(p.Conf_Get_Share_Data(msg->m_pShareData));
      break;
    case CALL_CONF_UPDATE_SHARE:
      msg->SetResult(p.Conf_Update_Share());
      break;
    case CALL_CONF_UPDATE_MAX_RECV_BANDWIDTH:
      msg->SetResult(p.Conf_UpdateMaxRecvBandwidth(msg->m_maxRecvBandwidth));
      break;
    case CALL_CONF_SET_ENCODER_METHOD:
      msg->SetResult(p.Conf_SetEncoderMethod(msg->m_encoderMethod));
      break;
    case CALL_CONF_SET_SURFACE_VIEW:
      msg->SetResult(p.Conf_SetSurfaceViewHandle(msg->m_viewHandle));
      break;
    case CALL_CONF_TEXT:
      // Carries a text and does nothing with it.
      msg->SetResult(TC_OK);
      break;
    default:
      break;
  }
}

// ---- the other families: filled as their operations land --------------------------

void CConfProxyDispatch::HandleWbCallMsg(CConfProxy*, CCallMsg*) {}
void CConfProxyDispatch::HandleAsCallMsg(CConfProxy*, CCallMsg*) {}
void CConfProxyDispatch::HandleAsAnnotCallMsg(CConfProxy*, CCallMsg*) {}
void CConfProxyDispatch::HandleAnnotCallMsg(CConfProxy*, CCallMsg*) {}
