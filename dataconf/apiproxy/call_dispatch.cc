/*
 * Turns a queued call message into the matching method call on the conference proxy.
 * CConfProxy::HandleCallMsg, run on the serving thread, picks a handler by the range the message
 * type falls in; the handler casts the message to its concrete class, unpacks the members and
 * stores the answer back in the message. Sender and handler share no signature, only the type
 * number and the agreed use of each member, so both must change together. CallPostsWithoutAnswer
 * lists apart the types that can be queued with nobody waiting, and has to be kept in step with
 * what the handlers write back.
 */
#include "dataconf/apiproxy/call_dispatch.h"

#include <cstring>

#include "dataconf/apiproxy/call_ids.h"
#include "dataconf/apiproxy/call_msg.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_text_stream.h"

namespace {

// Both ends belong to the range.
bool InRange(uint16_t type, uint16_t first, uint16_t last) { return type >= first && type <= last; }

}  // namespace

// True for a call whose caller loses nothing but the result code when it does not wait. This is
// the distinction CBaseSynCaller::RouteFromHere asks for: inside a call out, true leads to kPost
// and false to kRefuse. A type belongs here only if its handler writes no out-value for the caller
// and the message owns whatever its pointers lead to, because the sender may have returned long
// before it runs.
bool CallPostsWithoutAnswer(uint16_t msg_type) {
  switch (msg_type) {
    // The conference.
    case CALL_CONF_JOIN:
    // For example, a leave made inside a call out is queued and answered 0, while
    // CALL_CONF_GET_SERVER_TIME, absent here, is refused with TC_ERROR_IN_CALLBACK, since its
    // answer is the point of the call.
    case CALL_CONF_LEAVE:
    case CALL_CONF_LOAD_COMPONENTS:
    case CALL_CONF_LOAD_THE_COMPONENT:
    case CALL_CONF_UNLOAD_THE_COMPONENT:
    case CALL_CONF_SET_COMPONENT_OPTION:
    case CALL_CONF_SEND_DATA:
    case CALL_CONF_UPDATE_PARAM:
    case CALL_CONF_REG_COMPONENT_CALLBACK:
    case CALL_CONF_REG_RECORD_CALLBACK:
    case CALL_CONF_SET_FRAME_RATE:
    case CALL_CONF_INIT_SESSION:
    case CALL_CONF_LOAD_COMPONENTS_NODE:
    case CALL_CONF_UNINIT_SESSION:
    case CALL_CONF_UPDATE_SHARE:
    case CALL_CONF_UPDATE_MAX_RECV_BANDWIDTH:
    case CALL_CONF_SET_ENCODER_METHOD:
    case CALL_CONF_SET_SURFACE_VIEW:
    // The whiteboard and its documents.
    case kWbDeleteDoc:
    // The whiteboard queries are left out, and so are kWbNewDoc and kWbNewPage, which write
    // through an out-member. kWbNewDocPageSize creates a document too but fills no out-member, so
    // it can be posted.
    case kWbDeletePage:
    case kWbSetCurrentPage:
    case kWbSetDispSize:
    case kWbSetPageOrg:
    case kWbSetZoom:
    case kWbSetBgColor:
    case kWbSetDispMode:
    case kWbSetPageBgColor:
    case kWbNewDocPageSize:
    case kWbAnnotMsg:
    case kWbFlushCurrentPage:
    case kWbSetRecordSurface:
    // The screen share.
    case kAsCallResetToH265:
    // kAsCallGetParam, kAsCallGetScreenData, kAsCallDisplayCount and kAsCallGetCamera stay out of
    // this group, as do the resource calls of the share's annotation range.
    case kAsCallMediaMessage:
    case kAsCallStartShare:
    case kAsCallSetShareType:
    case kAsCallStop:
    case kAsCallRecvStart:
    case kAsCallSetParam:
    case kAsCallRemoteControl:
    case kAsCallSetSharingApp:
    case kAsCallFlushScreenData:
    case kAsCallAttach:
    case kAsCallDetach:
    case kAsCallTransparentWindow:
    case kAsCallSharingDisplay:
    case kAsCallSetCamera:
    case kAsCallAnnoWndState:
    case kAsCallBgColor:
    case kAsCallResolution:
    case kAsCallCpuDetect:
    case kAsCallEndAnnotation:
    case kAsCallBeginAnnotation:
    case kAsCallStopRecv:
    case kAsCallMouseInfo:
      return true;
    default:
      // Annotation types of CAnnotCallMsg all end here, as does a type added without an entry
      // above: refusing is the default, posting has to be chosen.
      return false;
  }
}

void CConfProxy::HandleCallMsg(CCallMsg* msg) {
  // Nothing to run and nothing to answer.
  if (msg == nullptr) return;
  const uint16_t type = msg->GetMsgType();
  // Declared ahead of the watch below, so the text is still there when the watch ends at the close
  // of this method.
  char storage[128];
  MC_Text_Stream text(storage, sizeof(storage));
  text << "CConfProxy_" << tc_object_id(this) << "::HandleCallMsg Calltype=" << static_cast<unsigned>(type)
       << ", pMsg=" << tc_object_id(msg);
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << text.text();
  MC_Funcion_Timeout watch(text.text(), TC_DISPATCH_SLOW_MS);
  // Tested before the ranges, so none of them can claim this type whatever its number. It is a
  // report about a waited call rather than a call with an answer, and its result is left alone.
  if (type == CALL_CONF_TRACK_TIMEOUT) {
    CConfCallMsg* report = dynamic_cast<CConfCallMsg*>(msg);
    if (report != nullptr) TrackCallMsgException(report->m_nodeId, report->m_userId);
  } else if (InRange(type, CALL_CONF_FIRST, CALL_CONF_LAST)) {
    // The first matching range wins. A type outside all of them runs nothing, yet a waiter is
    // still woken, because RunQueued marks the message done when this method returns; it then
    // reads the result the message came with.
    CConfProxyDispatch::HandleConfCallMsg(this, msg);
  } else if (InRange(type, CALL_WB_FIRST, CALL_WB_LAST)) {
    CConfProxyDispatch::HandleWbCallMsg(this, msg);
  } else if (InRange(type, CALL_AS_FIRST, CALL_AS_LAST) ||
             InRange(type, CALL_AS_RESTART_SHARE, CALL_AS_RESTART_VIEW) ||
             InRange(type, CALL_AS_EXT_FIRST, CALL_AS_EXT_LAST)) {
    // Reached from three separate number ranges, which share one handler. The share's annotation
    // calls have a range and a handler of their own, although they use the same message class.
    CConfProxyDispatch::HandleAsCallMsg(this, msg);
  } else if (InRange(type, CALL_AS_ANNOT_FIRST, CALL_AS_ANNOT_LAST)) {
    CConfProxyDispatch::HandleAsAnnotCallMsg(this, msg);
  } else if (InRange(type, CALL_ANNOT_FIRST, CALL_ANNOT_LAST)) {
    CConfProxyDispatch::HandleAnnotCallMsg(this, msg);
  }
}

// ---- conference calls -----------------------------------------------------------

void CConfProxyDispatch::HandleConfCallMsg(CConfProxy* proxy, CCallMsg* base) {
  // The type number picked this handler, but only the cast proves that the object really has the
  // members read below. A mismatch leaves without touching the message, so its result stays as it
  // was.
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
      // The overload without a node; CALL_CONF_LOAD_COMPONENTS_NODE further down passes the same
      // member together with m_nodeId.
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
      // The length goes in ahead of the data pointer here, the other way round from
      // SetComponentOption and Conf_UpateParam.
      msg->SetResult(p.Conf_SendData(msg->m_userId, msg->m_msgId, msg->m_length, msg->m_pData));
      break;
    case CALL_CONF_UPDATE_PARAM:
      msg->SetResult(p.Conf_UpateParam(msg->m_pszName, msg->m_pData, msg->m_length));
      break;
    case CALL_CONF_REG_COMPONENT_CALLBACK:
      // The registration returns nothing, so the result keeps the value the message arrived with.
      // The same holds for the record callback below.
      p.Reg_Component_Callback(msg->m_comId, msg->m_pfnComCallback);
      break;
    case CALL_CONF_GET_SERVER_TIME:
      // No out-member is filled: what the proxy returns travels back in the result alone.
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
      // The member is untyped, so the sender must have stored exactly this record type. The proxy
      // gets it as const and only reads it.
      msg->SetResult(p.Conf_Init_Session(static_cast<const ConfSessionRecord*>(msg->m_pSession)));
      break;
    case CALL_CONF_LOAD_COMPONENTS_NODE:
      msg->SetResult(p.LoadComponents(msg->m_dwComs, msg->m_nodeId));
      break;
    case CALL_CONF_UNINIT_SESSION:
      msg->SetResult(p.Conf_Uninit_Session());
      break;
    case CALL_CONF_GET_NEGOTIATE_DATA:
      // The record is passed without const, so the proxy may fill it in; it has to stay alive
      // until the call has run. That is why this type is missing from CallPostsWithoutAnswer.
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
      // An unknown type inside the conference range is ignored, and the result stays untouched.
      break;
  }
}

// ---- whiteboard calls ----------------------------------------------------------------

namespace {

// The user number that annotation messages carry in their pointer-sized
// target member.
uint64_t TargetUser(const CAnnotCallMsg* msg) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(msg->m_pTarget)); }

// Two pointers carried in a 16-byte block (the hit tests' result pointers).
void* BlockPointer(const uint8_t (&block)[16], int index) {
  // The index may be 0 or 1: with 8-byte pointers, index 1 reads bytes 8 to 15, the end of the
  // block. The bytes are copied rather than read through a cast pointer because a byte array
  // promises no alignment for one.
  void* pointer = nullptr;
  std::memcpy(&pointer, block + index * sizeof(void*), sizeof(pointer));
  return pointer;
}

}  // namespace

void CConfProxyDispatch::HandleWbCallMsg(CConfProxy* proxy, CCallMsg* base) {
  // The same guard as for conference calls: a message of another class is dropped before any
  // whiteboard member is read.
  CWbCallMsg* msg = dynamic_cast<CWbCallMsg*>(base);
  if (msg == nullptr) return;
  CConfProxy& p = *proxy;
  // The proxy writes into the message itself, not into the caller's variables. The queue's
  // reference keeps the message alive meanwhile, and the waiter reads the value only after the
  // message is marked done, which happens after this handler returns.
  uint32_t* out1 = &msg->m_outValue1;
  switch (msg->GetMsgType()) {
    case kWbNewDoc:
      msg->SetResult(p.wb_new_doc(out1));
      break;
    case kWbNewPage:
      msg->SetResult(p.wb_new_page(msg->m_docId, msg->m_width, msg->m_height, out1));
      break;
    case kWbDeleteDoc:
      msg->SetResult(p.wb_delete_doc(msg->m_docId));
      break;
    case kWbDeletePage:
      msg->SetResult(p.wb_delete_page(msg->m_docId, msg->m_pageId));
      break;
    case kWbSetCurrentPage:
      msg->SetResult(p.wb_set_current_page(msg->m_docId, msg->m_pageId, msg->Sync()));
      break;
    case kWbSetDispSize:
      // The address is that of a member of the message, so it is good for this call only; the
      // message may be gone once RunQueued has released it.
      msg->SetResult(p.wb_set_dispsize(&msg->m_size, msg->DispSizeFlag()));
      break;
    case kWbSetPageOrg:
      msg->SetResult(
          p.wb_set_pageorg(msg->m_docId, msg->m_pageId, &msg->m_origin, msg->Sync(), msg->Redraw()));
      break;
    case kWbSetZoom:
      msg->SetResult(
          p.wb_set_zoom(msg->m_docId, msg->m_zoomType, msg->m_zoomFactor, msg->Sync(), msg->ZoomFlag()));
      break;
    // The out-members are unsigned and the proxy expects signed ones; the casts read the same 32
    // bits under the other sign.
    case kWbGetSurfaceBmp:
      // The answer is the bitmap: it goes into the surface member and the
      // result stays as it was.
      msg->m_pSurface = p.wb_get_surfacebmp(reinterpret_cast<int32_t*>(&msg->m_outValue1),
                                            reinterpret_cast<int32_t*>(&msg->m_outValue2));
      break;
    case kWbGetDocCount:
      msg->SetResult(p.wb_get_doc_count(out1));
      break;
    case kWbGetDocIdByIndex:
      msg->SetResult(p.wb_get_docid_byindex(msg->m_index, out1));
      break;
    case kWbGetDocIndexById:
      msg->SetResult(p.wb_get_docindex_byid(msg->m_docId, out1));
      break;
    case kWbGetPageCount:
      msg->SetResult(p.wb_get_page_count(msg->m_docId, out1));
      break;
    case kWbGetPageIdByNo:
      msg->SetResult(p.wb_get_pageid_byno(msg->m_docId, msg->m_pageNo, out1));
      break;
    case kWbGetPageNoById:
      msg->SetResult(p.wb_get_pageno_byid(msg->m_docId, msg->m_pageId, out1));
      break;
    case kWbGetPageInfo:
      // One untyped member serves four queries, each with its own record type here. Nothing but
      // the message type tells which record it points to, so a sender that pairs them wrongly
      // would have the proxy write the wrong layout.
      msg->SetResult(p.wb_get_pageinfo(msg->m_docId, msg->m_pageId, static_cast<WujDsPageInfo*>(msg->m_pRecordOut)));
      break;
    case kWbGetDocInfo:
      msg->SetResult(p.wb_get_docinfo(msg->m_docId, static_cast<WujDsDocInfo*>(msg->m_pRecordOut)));
      break;
    case kWbSetBgColor:
      // Returns nothing, as do kWbSetDispMode and kWbSetPageBgColor; these cases leave the result
      // as it came.
      p.wb_set_bgcolor(msg->m_color);
      break;
    case kWbSetDispMode:
      p.wb_set_dispmode(msg->m_dispMode);
      break;
    case kWbGetSyncInfo:
      msg->SetResult(p.wb_get_syncinfo(static_cast<WujDsSyncInfo*>(msg->m_pRecordOut)));
      break;
    case kWbSaveAsPic:
      // The options are handed on one by one, so their order in the array is part of the agreement
      // with the sender. The 64-bit member is shared with kWbAnnotMsg, which uses it for something
      // else.
      msg->SetResult(p.wb_saveas_pic(msg->m_docId, msg->m_pageId, msg->m_pPath, msg->m_option64, msg->m_options[0],
                                     msg->m_options[1], msg->m_options[2], msg->m_options[3], msg->m_options[4]));
      break;
    case kWbSetPageBgColor:
      p.wb_set_page_bgcolor_by_page_id(msg->m_docId, msg->m_pageId, msg->m_color, msg->PageBgFlag());
      break;
    case kWbNewDocPageSize:
      // Takes the same width and height members as kWbNewPage but passes no out1, so no id goes
      // back through the message.
      msg->SetResult(p.wb_new_doc_page_size(msg->m_docId, msg->m_width, msg->m_height));
      break;
    case kWbAnnotMsg:
      // The sender's user number rides in the 64-bit option member.
      msg->SetResult(p.annot_msg_process(msg->m_option64, msg->m_msgId, msg->m_pData, msg->m_dataLen));
      break;
    case kWbFlushCurrentPage:
      msg->SetResult(p.wb_flush_current_page());
      break;
    case kWbStartRecv:
      // This call and kWbStopRecv pass the same callback member. Neither is listed in
      // CallPostsWithoutAnswer, so that function answers false for both.
      msg->SetResult(p.wb_start_recv(msg->m_pCallback));
      break;
    case kWbStopRecv:
      msg->SetResult(p.wb_stop_recv(msg->m_pCallback));
      break;
    case kWbGetCurrentWbPageInfo:
      msg->SetResult(p.wb_get_current_wb_page_info(static_cast<WujDsWbPageInfo*>(msg->m_pRecordOut)));
      break;
    case kWbStartWatch:
      msg->SetResult(p.wb_start_watch());
      break;
    case kWbSetRecordSurface:
      // Any non-zero flag counts as true, here and in the other handlers that compare a flag with
      // 0.
      msg->SetResult(p.wb_set_record_surface(msg->m_createFlag != 0, msg->m_value1, msg->m_value2));
      break;
    default:
      break;
  }
}

// ---- screen-share calls --------------------------------------------------------------

void CConfProxyDispatch::HandleAsCallMsg(CConfProxy* proxy, CCallMsg* base) {
  CConfProxy& p = *proxy;
  // A share restart comes in a class of its own, so it has to be recognised before the cast to
  // CAsCallMsg below, which would otherwise drop it. A view restart comes as a CAsCallMsg and is
  // handled in the switch.
  if (CAsRestartShareOrView* restart = dynamic_cast<CAsRestartShareOrView*>(base)) {
    if (restart->GetMsgType() == CALL_AS_RESTART_SHARE) {
      p.on_conf_restart_share(restart->m_value);
      restart->SetResult(TC_OK);
    }
    return;
  }
  CAsCallMsg* msg = dynamic_cast<CAsCallMsg*>(base);
  if (msg == nullptr) return;
  // The message holds plain numbered slots, and what a slot means depends on the type. The slot
  // numbers in each case are therefore the contract with the sender, and swapping two of the same
  // width would compile without a word.
  const uint64_t* v64 = msg->m_value64;
  const uint32_t* v32 = msg->m_value32;
  // The slots themselves cannot be changed through this view, but the proxy may write to what they
  // point at.
  void* const* ptr = msg->m_pointer;
  switch (msg->GetMsgType()) {
    case kAsCallResetToH265:
      MC_LOG(MC_LOG_INFO) << "[TCAS]" << "CCallMsg::CALL_AS_RESET_TO_H265";
      msg->SetResult(p.as_reset_to_h265());
      break;
    case kAsCallMediaMessage:
      msg->SetResult(p.as_message_callback_fun(msg->m_flag != 0, v64[0], msg->m_value16, ptr[0]));
      break;
    case kAsCallPrepareShare:
      msg->SetResult(p.as_prepare_share(ptr[0]));
      break;
    case kAsCallStartShare:
      msg->SetResult(p.as_start_share());
      break;
    case kAsCallSetShareType:
      // Signed values travel in unsigned slots and are cast back here: -1 is carried as 0xFFFFFFFF
      // and arrives as -1 again.
      msg->SetResult(p.as_setsharetype(static_cast<int32_t>(v32[0])));
      break;
    case kAsCallStop:
      msg->SetResult(p.as_stop());
      break;
    case kAsCallRecvStart:
      msg->SetResult(p.as_recv_start(ptr[0]));
      break;
    case kAsCallSetParam:
      msg->SetResult(p.as_setparam(ptr[0]));
      break;
    case kAsCallGetParam:
      msg->SetResult(p.as_getparam(ptr[0]));
      break;
    case kAsCallGetScreenData:
      msg->SetResult(p.as_getscreendata(ptr[0]));
      break;
    case kAsCallRemoteControl:
      // Two 64-bit slots and one 32-bit slot, in that order. The two 64-bit ones have the same
      // type, so only their position tells them apart.
      msg->SetResult(p.as_set_remote_control_privilege(v64[0], v64[1], v32[0]));
      break;
    case kAsCallInputWndMsg:
      msg->SetResult(p.as_inputwndmsg(ptr[0]));
      break;
    case kAsCallGetAppList:
      msg->SetResult(p.as_getapplist(ptr[0], ptr[1]));
      break;
    case kAsCallSetSharingApp:
      msg->SetResult(p.as_setsharingapp(ptr[0], v32[0]));
      break;
    case kAsCallFlushScreenData:
      msg->SetResult(p.as_flushscreendata(v64[0]));
      break;
    case kAsCallAttach:
      // The slots are not used in argument order: the second 32-bit slot comes last, behind the
      // pointer.
      msg->SetResult(p.as_attach(v64[0], static_cast<int32_t>(v32[0]), ptr[0], static_cast<int32_t>(v32[1])));
      break;
    case kAsCallDetach:
      msg->SetResult(p.as_detach(v64[0], static_cast<int32_t>(v32[0]), msg->m_flag != 0));
      break;
    case kAsCallTransparentWindow:
      msg->SetResult(p.as_settransparentwindow(ptr[0], v32[0]));
      break;
    case kAsCallDisplayCount: {
      // Starts at 0, so a call that fails without writing it hands back 0 and not whatever
      // m_outValue held before.
      uint32_t count = 0;
      msg->SetResult(p.as_getdisplaycount(&count));
      msg->m_outValue = count;
      break;
    }
    case kAsCallDisplayInfo:
      msg->SetResult(p.as_getdisplayinfo(v32[0], ptr[0]));
      break;
    case kAsCallSharingDisplay:
      msg->SetResult(p.as_setsharingdisplayindex(v32[0]));
      break;
    case kAsCallSetCamera:
      // The buffer is part of the message, so the call can be posted without lending any memory of
      // the sender. kAsCallGetCamera uses the same buffer in the other direction, which needs a
      // waiter to read it.
      msg->SetResult(p.as_setsharingcamera(msg->m_camera));
      break;
    case kAsCallAnnotationBg:
      p.onAsAnnotationBGUpdate(ptr[0]);
      // The notice returns nothing, so the handler supplies the answer itself. The other cases
      // that set TC_OK after a call do it for the same reason.
      msg->SetResult(TC_OK);
      break;
    case kAsCallAnnoWndState:
      p.as_setannowndstate(msg->m_flag != 0);
      msg->SetResult(TC_OK);
      break;
    case kAsCallBgColor:
      p.as_set_bgcolor(v64[0], v32[0]);
      msg->SetResult(TC_OK);
      break;
    case kAsCallResolution:
      MC_LOG(MC_LOG_INFO) << "[TCAS]" << "CCallMsg::CALL_AS_UPDATE_RESOLUTION";
      // Sets no result, unlike the notices around it: the message keeps the one it came with, as
      // it also does for kAsCallUpdateCapRotation.
      p.as_resolution_changed(static_cast<int32_t>(v32[0]), static_cast<int32_t>(v32[1]),
                              static_cast<int32_t>(v32[2]));
      break;
    case kAsCallScreenSize:
      // The first two values stay unsigned and only the third is turned back into a signed one.
      p.onAsUpdateScreenSize(v32[0], v32[1], static_cast<int32_t>(v32[2]));
      msg->SetResult(TC_OK);
      break;
    case kAsCallCpuDetect:
      msg->SetResult(p.as_setcpudetectresult(static_cast<int32_t>(v32[0])));
      break;
    case kAsCallResetCapThread:
      p.onAsResetCapThread();
      msg->SetResult(TC_OK);
      break;
    case CALL_AS_RESTART_VIEW:
      // Its number is covered by the restart range in HandleCallMsg, and its one argument rides in
      // the 16-bit member.
      p.on_conf_restart_view(msg->m_value16);
      msg->SetResult(TC_OK);
      break;
    case kAsCallUpdateCapRotation:
      MC_LOG(MC_LOG_INFO) << "[TCAS]" << "CCallMsg::CALL_AS_UPDATE_CAP_ROTATION";
      // All four 32-bit slots are passed on unsigned and in slot order.
      p.as_rotation_changed(v32[0], v32[1], v32[2], v32[3]);
      break;
    case kAsCallStopRecv:
      msg->SetResult(p.as_stop_recv(v64[0], msg->m_flag != 0));
      break;
    case kAsCallGetCamera:
      // The camera comes back in the message's own 1280-byte buffer.
      msg->SetResult(p.as_getsharingcamera(msg->m_camera));
      break;
    case kAsCallHeartbeat:
      msg->SetResult(p.as_heartbeat());
      break;
    case kAsCallMouseInfo:
      // Five signed values for four 32-bit slots: the fifth rides in the first 64-bit slot. It is
      // cut to its low 32 bits first and then read as signed, so 0x00000000FFFFFFFF gives -1.
      msg->SetResult(p.as_update_mouse_info(static_cast<int32_t>(v32[0]), static_cast<int32_t>(v32[1]),
                                            static_cast<int32_t>(v32[2]), static_cast<int32_t>(v32[3]),
                                            static_cast<int32_t>(static_cast<uint32_t>(msg->m_value64[0]))));
      break;
    default:
      break;
  }
}

void CConfProxyDispatch::HandleAsAnnotCallMsg(CConfProxy* proxy, CCallMsg* base) {
  // The same message class as the share calls above, so slots and flag are laid out alike; only
  // the number range differs.
  CAsCallMsg* msg = dynamic_cast<CAsCallMsg*>(base);
  if (msg == nullptr) return;
  CConfProxy& p = *proxy;
  switch (msg->GetMsgType()) {
    case kAsCallEndAnnotation:
      // The 64-bit slot and the flag are used as in kAsCallStopRecv. This type and
      // kAsCallBeginAnnotation are the two of this switch that CallPostsWithoutAnswer lets be
      // posted.
      msg->SetResult(p.as_endannotation(msg->m_value64[0], msg->m_flag != 0));
      break;
    case kAsCallInitResources:
      // The pointer and the signed value belong together; kAsCallRegCustomerAnnot below uses the
      // same two slots.
      msg->SetResult(p.as_initresources(msg->m_pointer[0], static_cast<int32_t>(msg->m_value32[0])));
      break;
    case kAsCallRegCustomerAnnot:
      msg->SetResult(p.as_regcustomerannot(msg->m_pointer[0], static_cast<int32_t>(msg->m_value32[0])));
      break;
    case kAsCallViewUpdatePageDe:
      msg->SetResult(p.as_view_update_pagede());
      break;
    case kAsCallBeginAnnotation:
      msg->SetResult(p.as_beginAnnotation(msg->m_pointer[0]));
      break;
    case kAsCallReserved:
      p.as_reserved(msg->m_pointer[0]);
      // The call returns nothing, so the answer is set here.
      msg->SetResult(TC_OK);
      break;
    case kAsCallCleanAnnoResource:
      msg->SetResult(p.as_cleanannoresource());
      break;
    default:
      break;
  }
}

// ---- annotation calls ----------------------------------------------------------------

void CConfProxyDispatch::HandleAnnotCallMsg(CConfProxy* proxy, CCallMsg* base) {
  // A message of another class is left unanswered, before any of the members below is read.
  CAnnotCallMsg* msg = dynamic_cast<CAnnotCallMsg*>(base);
  if (msg == nullptr) return;
  CConfProxy& p = *proxy;
  // The common members are read once for all types, though not every case uses them: the pen and
  // brush calls, for instance, take no user. These are plain copies, so reading an unused one has
  // no effect.
  const int32_t com = static_cast<int32_t>(msg->m_comId);
  const uint64_t user = TargetUser(msg);
  const uint32_t doc = msg->m_docId;
  const uint32_t page = msg->m_pageId;
  const uint32_t* v32 = msg->m_value32;
  void* const* ptr = msg->m_pointer;
  const bool flag = msg->m_flag != 0;
  switch (msg->GetMsgType()) {
    case kAnnotInitResource:
      msg->SetResult(p.annotation_init_resource(com, ptr[0], static_cast<int32_t>(v32[0])));
      break;
    case kAnnotRegCustomerType:
      msg->SetResult(p.annotation_reg_customer_type(com, ptr[0], static_cast<int32_t>(v32[0])));
      break;
    case kAnnotCreateStart:
      // The point is passed by address from inside the message, so it lasts only as long as this
      // call.
      msg->SetResult(p.annotation_create_start(com, user, doc, page, v32[0], v32[1], &msg->m_point1));
      break;
    case kAnnotCreateUpdate:
      msg->SetResult(p.annotation_create_update(com, user, ptr[0]));
      break;
    case kAnnotCreateDone:
      // The out-value is a member of the message; the sender has to wait for completion before
      // reading it.
      msg->SetResult(p.annotation_create_done(com, user, flag, &msg->m_outValue));
      break;
    case kAnnotSelectStart:
      msg->SetResult(p.annotation_select_start(com, user, doc, page, &msg->m_point1));
      break;
    case kAnnotSelectUpdate:
      msg->SetResult(p.annotation_select_update(com, user, &msg->m_point1));
      break;
    case kAnnotSelectDone:
      msg->SetResult(p.annotation_select_done(com, user, &msg->m_point1, v32[0], v32[1], ptr[0], ptr[1]));
      break;
    // The low half is passed first and the high half second: 0x0000043800000780 gives 0x780 = 1920
    // as the width and 0x438 = 1080 as the height. A sender that packs them the other way round
    // would turn the picture on its side.
    case kAnnotLaserStart:
      // Display size and offset travel as the two points; the picture's
      // width and height as the two halves of the 64-bit value.
      msg->SetResult(p.annotation_laserpointer_start(
          com, user, &msg->m_point1, flag, v32[0], v32[1], ptr[0], v32[2], static_cast<uint32_t>(msg->m_value64),
          static_cast<uint32_t>(msg->m_value64 >> 32), &msg->m_point2));
      break;
    case kAnnotLaserMove:
      msg->SetResult(p.annotation_laserpointer_moveto(com, user, &msg->m_point1));
      break;
    case kAnnotLaserStop:
      msg->SetResult(p.annotation_laserpointer_stop(com, user));
      break;
    case kAnnotTextCreate:
      // One pointer goes in and one value comes back through the message, which makes this a call
      // that needs a waiter. The update and query calls below take a 32-bit slot instead and leave
      // the out-value alone.
      msg->SetResult(p.annotation_text_create(com, user, doc, page, ptr[0], &msg->m_outValue));
      break;
    case kAnnotTextUpdate:
      msg->SetResult(p.annotation_text_update(com, user, doc, page, v32[0], ptr[0], flag));
      break;
    case kAnnotTextGetInfo:
      msg->SetResult(p.annotation_text_getinfo(com, user, doc, page, v32[0], ptr[0]));
      break;
    case kAnnotEditStart:
      // The pointer slot is read as an array or single value of unsigned 32-bit numbers, const for
      // the proxy. The first 32-bit slot is turned signed for this call, while kAnnotSetSelect and
      // kAnnotDelete pass theirs unsigned.
      msg->SetResult(p.annotation_edit_start(com, user, doc, page, static_cast<const uint32_t*>(ptr[0]),
                                             static_cast<int32_t>(v32[0]), v32[1], v32[2], &msg->m_point1));
      break;
    case kAnnotEditUpdate:
      msg->SetResult(p.annotation_edit_update(com, user, &msg->m_point1));
      break;
    case kAnnotEditDone:
      msg->SetResult(p.annotation_edit_done(com, user, flag));
      break;
    case kAnnotHitTest:
      // The first and second result pointers travel in the 16-byte block,
      // the third in the first pointer member.
      msg->SetResult(p.annotation_hittest(com, user, doc, page, &msg->m_point1, v32[0], v32[1],
                                          static_cast<uint32_t*>(BlockPointer(msg->m_block16, 0)),
                                          static_cast<uint32_t*>(BlockPointer(msg->m_block16, 1)),
                                          static_cast<uint32_t*>(ptr[0])));
      break;
    // Here the first pointer slot is an argument that goes in before the values, so it is not free
    // for a result as in kAnnotHitTest; the two pointers of the block are the last arguments.
    case kAnnotHitTestRect:
      msg->SetResult(p.annotation_hittest_rect(com, user, doc, page, ptr[0], v32[0], v32[1],
                                               BlockPointer(msg->m_block16, 0), BlockPointer(msg->m_block16, 1)));
      break;
    // Both points are taken by the line, and the last two pointers come from the ordinary slots
    // instead of the 16-byte block. The three hit tests thus pack their pointers in three
    // different ways.
    case kAnnotHitTestLine:
      msg->SetResult(p.annotation_hittest_line(com, user, doc, page, &msg->m_point1, &msg->m_point2, v32[0], v32[1],
                                               ptr[0], ptr[1]));
      break;
    case kAnnotSetSelect:
      msg->SetResult(p.annotation_setselect(com, user, doc, page, static_cast<const uint32_t*>(ptr[0]), v32[0],
                                            v32[1], v32[2], flag));
      break;
    case kAnnotDelete:
      msg->SetResult(p.annotation_delete(com, user, doc, page, static_cast<const uint32_t*>(ptr[0]), v32[0]));
      break;
    case kAnnotSetPen: {
      // The pen travels as raw bytes and is copied into a typed local, since the byte block need
      // not be aligned for it. The record must fit the 16 bytes of the block, or the copy would
      // read past it.
      WujAnnotPen pen;
      std::memcpy(&pen, msg->m_block16, sizeof(pen));
      // The second pen pointer is not const, so the proxy may write through it; the local pen
      // lives only until this case ends.
      msg->SetResult(p.annotation_set_pen(com, v32[0], &pen, static_cast<WujAnnotPen*>(ptr[0])));
      break;
    }
    case kAnnotSetBrush: {
      // The same way of carrying a record as for the pen, in a smaller block of its own: a brush
      // that grows has to keep within m_block8.
      WujAnnotBrush brush;
      std::memcpy(&brush, msg->m_block8, sizeof(brush));
      msg->SetResult(p.annotation_set_brush(com, &brush, static_cast<WujAnnotBrush*>(ptr[0])));
      break;
    }
    case kAnnotGetInfo:
      msg->SetResult(p.annotation_get_annotinfo(com, user, doc, page, v32[0], ptr[0]));
      break;
    case kAnnotNameDisplay:
      msg->SetResult(p.annotation_set_annoname_display_ctrl(com, flag));
      break;
    case kAnnotNewPage:
      // The two 32-bit slots become signed here, and the new value goes back through the message's
      // out-member.
      msg->SetResult(p.annotation_new_page(com, user, doc, static_cast<int32_t>(v32[0]), static_cast<int32_t>(v32[1]),
                                           &msg->m_outValue));
      break;
    case kAnnotDeletePage:
      msg->SetResult(p.annotation_delete_page(com, user, doc, page));
      break;
    case kAnnotSetCurrentPage:
      // The flag is the one read before the switch, so any non-zero value is passed as true.
      msg->SetResult(p.annotation_set_current_page(com, user, doc, page, flag));
      break;
    case kAnnotGetCurrentPage:
      msg->SetResult(p.annotation_get_current_page_id(com, user, doc, &msg->m_outValue));
      break;
    case kAnnotClear:
      msg->SetResult(p.annotation_clear(com, user, doc, page));
      break;
    case kAnnotExistDets: {
      // A separate bool, because the out-member is a number: it is stored as 1 or 0. It starts as
      // false, so a call that fails without writing it reports 0.
      bool exists = false;
      msg->SetResult(p.annotation_is_exist_anno_dets(com, user, &exists));
      msg->m_outValue = exists ? 1 : 0;
      break;
    }
    case kAnnotOwnerWindow:
      msg->SetResult(p.annotation_update_anno_owner_window(com, ptr[0]));
      break;
    case kAnnotAddName:
      msg->SetResult(p.annotation_add_annot_name(com, ptr[0]));
      break;
    case kAnnotWindowAttribute:
      // The attribute has a member of its own and takes no numbered slot.
      msg->SetResult(p.annotation_set_annot_window_attribute(com, user, msg->m_windowAttribute));
      break;
    // A type in the annotation range without a case runs nothing; a waiter is still released, with
    // the result unchanged.
    default:
      break;
  }
}
