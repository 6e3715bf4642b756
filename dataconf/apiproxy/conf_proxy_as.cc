// The proxy's screen-share side: the operations the wuj_conf_as_ exports
// call, the capability record, the capture view, the per-user reports of
// the receive streams, the heartbeat, and the four logic reports that reach
// the application (event-track texts, outgoing packets, decrypt requests).
//
// The screen-share component may only be driven from "MAIN": an operation
// called there calls it at once; called elsewhere it posts its call type
// and waits, and the dispatch (call_dispatch.cc) calls the same operation
// again on "MAIN". The reports, the capture view, the parameter read and
// the two screen-data queries in conference mode 2 run on the calling
// thread, where they take no proxy lock.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "dataconf/apiproxy/capture_mgr_api.h"
#include "dataconf/apiproxy/conf_init_record.h"
#include "dataconf/apiproxy/call_ids.h"
#include "dataconf/apiproxy/call_records.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/mcs/mc_thread.h"
#include "support/securec/securec.h"

namespace {

// The CPU detection result is not worth a long wait.
constexpr uint32_t kAsCpuDetectWaitMs = 500;
// Share parameters the proxy interprets itself.
constexpr uint32_t kAsPropDynamicBg = 50;
// Both switches are kept in m_confInfo by as_setparam and then still handed to the component
// through SH_SetProp, so the proxy reads them on the way and does not consume them.
constexpr uint32_t kAsPropDisplayAnnotName = 55;
// The component's share-type word while a share is being prepared.
constexpr uint32_t kAsShareTypePreparing = 2;
// Engine pace while sharing.
constexpr uint32_t kAsFastPace = 2;
// The conference mode that lets the screen-data queries run on the caller.
constexpr uint8_t kConfModeDirectQueries = 2;
// The camera identifier's size.
constexpr size_t kAsCameraBytes = sizeof(CAsCallMsg::m_camera);
// The texts of the track reports: 3001 and 3002 to the application.
constexpr uint32_t kTrackEventMsg = CONF_MSG_ON_TEXT;
constexpr uint32_t kTrackTypeMsg = CONF_MSG_ON_TEXT2;

// The no-memory lines: most operations', and the three that start a share
// or a view.
const char kNewFailed[] = "[TCAP]new failed";
const char kPmsgIsNull[] = "[TCDS]pmsg is null.";

// The share parameter record of as_setparam and as_getparam.
using AsParamRecord = WujConfAsParam;

// The display record the component fills (the fields the proxy logs).
struct AsDisplayInfo {
  int32_t index;
  // The name may fill all 88 bytes with no terminator, so a reader has to bound its length.
  char name[88];
  int32_t primary;
};
// 4 + 88 + 4 bytes with no padding. The size is also the number of bytes as_getdisplayinfo lends
// for the answer, so a field added or resized here changes how much of the caller's buffer is
// used.
static_assert(sizeof(AsDisplayInfo) == 96, "display record is 96 bytes");

// The window message: the user number, then the message.
struct AsWindowMsgHead {
  uint64_t user_no;
  // At offset 8, behind the 64-bit user number. It is read for the log line of as_inputwndmsg
  // only; the component gets the whole record.
  uint32_t message;
};

// Channel 6 can be attached but is not accepted by the detach test below. Each test is used twice,
// on the posting thread when nobody waits and again on "MAIN", so both places give the same
// verdict.
bool AsAttachChannelOk(int32_t type) { return type == 1 || type == 4 || type == 5 || type == 6; }
bool AsDetachChannelOk(int32_t type) { return type == 1 || type == 4 || type == 5; }

// Written before the call is posted, so the log shows the request even when the wait for "MAIN"
// then runs out.
void AsLogInThread(const char* op) { MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << ", in thread"; }

// Reports a failed copy and nothing more: the caller carries on, so a failure that must stop an
// operation needs its own test.
void AsLogSecure(errno_t code) {
  if (code != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << code;
}

// A posted operation without out-values.
void AsNoOut(CAsCallMsg&) {}

// A call off "MAIN" that will be posted without a waiter (inside a call
// out): what "MAIN" would refuse without reaching the component is refused
// on the calling thread, so that a call answered 0 is one that runs.
bool PostsWithoutWaiter() { return CBaseSynCaller::RouteFromHere(true) == TcRoute::kPost; }

// The switches 50 and 55 take a 32-bit value (55 at least one).
bool AsParamRefused(const AsParamRecord& param) {
  // Has to stay in step with the length tests in the switch of as_setparam. A value of 8 bytes
  // passes for 55 and is refused for 50. Other ids are not refused here; a capability record that
  // is too short is merely not kept on "MAIN".
  if (param.id == kAsPropDisplayAnnotName) return param.data == nullptr || param.length < sizeof(uint32_t);
  if (param.id == kAsPropDynamicBg) return param.data == nullptr || param.length != sizeof(uint32_t);
  return false;
}

// The parameter record a message carries: a copy whose value is a copy too.
void* LendAsParam(CAsCallMsg& msg, const AsParamRecord& param) {
  // The record is copied first so that redirecting its data pointer leaves the caller's record
  // untouched.
  AsParamRecord copy = param;
  // The value must be lent before the record: the record lent on the next line has to carry the
  // address of the lent value already, not the caller's.
  copy.data = const_cast<void*>(msg.Lend(param.data, param.length));
  return const_cast<void*>(msg.Lend(&copy, sizeof(copy)));
}

}  // namespace

// ---- the pattern -------------------------------------------------------------------

template <typename Fill, typename Done>
uint32_t CConfProxy::PostAs(uint16_t msg_type, uint32_t wait_ms, const char* no_memory, Fill fill, Done done) {
  // A call posted without a waiter answers the missing component's code
  // here, as "MAIN" would (the parameter record the conference keeps
  // without the component excepted, as_setparam).
  if (m_pAS == nullptr && msg_type != kAsCallSetParam &&
      RouteFromHere(CallPostsWithoutAnswer(msg_type)) == TcRoute::kPost) {
    // Nobody would wait for the answer, so the error has to be given now. A call with a waiter
    // goes on to RouteCall and learns of the missing component from "MAIN".
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::PostAs msgType=" << msg_type << " failed, null AS handle.";
    return TC_ERROR_INIT_FAILED;
  }
  // The fill function packs the arguments into the message, and the done function fetches the
  // out-values before this returns. A message that cannot be created answers TC_ERROR_INIT_FAILED,
  // the code for a missing component, so a caller cannot tell the two apart.
  return RouteCall<CAsCallMsg>(msg_type, wait_ms, no_memory, TC_ERROR_INIT_FAILED, fill, done);
}

// The direct half of an operation. It does no thread check itself: the operation must have settled
// that before coming here. Anything that must happen only with a component present belongs inside
// the function passed in, which is not run without one.
template <typename Call>
uint32_t CConfProxy::CallAs(const char* op, Call call) {
  // m_pAS is read once, so the pointer that is tested is the pointer that is called.
  IComponentAS* as = m_pAS;
  if (as == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::" << op << " failed, null AS handle.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = call(as);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << "...  ret:" << result;
  return result;
}

// The looser test, used by as_getsharingcamera and as_getscreendata: in conference mode 2 they go
// straight to the component from whatever thread asks. Other operations use IsInCallerThread or
// RunHere, and swapping one for the other changes the thread the component is driven from.
bool CConfProxy::RunsHere() const {
  return IsInCallerThread() || conf_init_record()->conf_mode == kConfModeDirectQueries;
}

// ---- sharing and viewing -------------------------------------------------------------

uint32_t CConfProxy::as_prepare_share(void* share_info) {
  // A posted call meets this test twice, here and again when "MAIN" runs the operation, so one
  // that was queued before the conference was left is still refused there.
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!IsInCallerThread()) {
    AsLogInThread("as_prepare_share");
    // The fill function runs on the calling thread and lends the share record to the message, so
    // "MAIN" works from what the message carries.
    return PostAs(kAsCallPrepareShare, CONF_PROXY_CALL_WAIT_MS, kPmsgIsNull,
                  [=](CAsCallMsg& msg) { msg.m_pointer[0] = LendAsShareInfo(msg, share_info); }, AsNoOut);
  }
  return CallAs("as_prepare_share", [&](IComponentAS* as) {
    // The component's session reads the word while it prepares.
    as->share_type_word.store(kAsShareTypePreparing);
    // The word and the pace are both set before the component is called, whatever it then answers.
    // They sit inside the function given to CallAs, so a missing component leaves both unchanged.
    SetEnginePace(kAsFastPace);
    return as->SH_Prepare_Share(share_info);
  });
}

uint32_t CConfProxy::as_start_share() {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallStartShare)) {
    AsLogInThread("as_start_share");
    return PostAs(kAsCallStartShare, CONF_PROXY_CALL_WAIT_MS, kPmsgIsNull, AsNoOut, AsNoOut);
  }
  return CallAs("as_start_share", [](IComponentAS* as) { return as->SH_Start_Share(); });
}

// Starts viewing. The posted route lends exactly sizeof(WujConfAsViewInfo) bytes, so the caller's
// record must be at least that long.
uint32_t CConfProxy::as_recv_start(const void* recv_record) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallRecvStart)) {
    AsLogInThread("as_recv_start");
    return PostAs(kAsCallRecvStart, CONF_PROXY_CALL_WAIT_MS, kPmsgIsNull,
                  [=](CAsCallMsg& msg) {
                    msg.m_pointer[0] = const_cast<void*>(msg.Lend(recv_record, sizeof(WujConfAsViewInfo)));
                  },
                  AsNoOut);
  }
  return CallAs("as_recv_start", [&](IComponentAS* as) {
    const uint32_t result = as->SH_Recv_Start(recv_record);
    // Here the pace follows the start, where as_prepare_share sets it first. It is raised whatever
    // the result was, and the result is held in a local so that the answer stays the component's.
    SetEnginePace(kAsFastPace);
    return result;
  });
}

// There is no m_bJoined test here or in as_stop_recv: a stop still reaches the component when the
// conference is not joined, so that a share or view can be ended at that point too.
uint32_t CConfProxy::as_stop() {
  if (!RunHere(kAsCallStop)) {
    AsLogInThread("as_stop");
    return PostAs(kAsCallStop, CONF_PROXY_CALL_WAIT_MS, kNewFailed, AsNoOut, AsNoOut);
  }
  return CallAs("as_stop", [](IComponentAS* as) { return as->SH_Stop(); });
}

uint32_t CConfProxy::as_stop_recv(uint64_t user_no, bool flag) {
  if (!RunHere(kAsCallStopRecv)) {
    AsLogInThread("as_stop_recv");
    return PostAs(kAsCallStopRecv, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    // The slots are an agreement with the dispatch, which must take the user
                    // number from m_value64[0] and the flag from m_flag. Changing a slot on one
                    // side alone passes wrong arguments without a compile error.
                    msg.m_value64[0] = user_no;
                    msg.m_flag = flag ? 1 : 0;
                  },
                  AsNoOut);
  }
  return CallAs("as_stop_recv", [&](IComponentAS* as) { return as->SH_Stop_Recv(user_no, flag); });
}

uint32_t CConfProxy::as_setsharetype(int32_t type) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallSetShareType)) {
    AsLogInThread("as_setsharetype");
    // Signed arguments travel as their 32-bit pattern: -1 is carried as 0xFFFFFFFF and gives -1
    // again when cast back to int32_t.
    return PostAs(kAsCallSetShareType, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) { msg.m_value32[0] = static_cast<uint32_t>(type); }, AsNoOut);
  }
  const uint32_t result = CallAs("as_setsharetype", [&](IComponentAS* as) { return as->SH_SetSharingType(type); });
  // CallAs logs only the result, so the requested type gets its own line, also after a refusal.
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setsharetype... sharingtype:" << type;
  return result;
}

uint32_t CConfProxy::as_setannowndstate(bool show) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallAnnoWndState)) {
    AsLogInThread("as_setannowndstate");
    return PostAs(kAsCallAnnoWndState, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) { msg.m_flag = show ? 1 : 0; }, AsNoOut);
  }
  return CallAs("as_setannowndstate", [&](IComponentAS* as) { return as->SH_SetAnnoWndState(show); });
}

uint32_t CConfProxy::as_inputwndmsg(const void* window_msg) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  // Does by hand what CallAs does, with the lines for a normal call at debug level. Going through
  // CallAs would put an info line into the log for each window message.
  if (!IsInCallerThread()) {
    MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_inputwndmsg, in thread";
    return PostAs(kAsCallInputWndMsg, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) { msg.m_pointer[0] = LendAsWindowMsg(msg, window_msg); }, AsNoOut);
  }
  IComponentAS* as = m_pAS;
  if (as == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_inputwndmsg failed, null AS handle.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = as->SH_InputWindowMsg(window_msg);
  uint32_t message = 0;
  // A null record is still passed to the component, which decides what to answer. Only this read
  // for the log needs the guard, and 0 is logged instead.
  if (window_msg != nullptr) message = static_cast<const AsWindowMsgHead*>(window_msg)->message;
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_inputwndmsg... msg:" << message << ", ret:" << result;
  return result;
}

uint32_t CConfProxy::as_flushscreendata(uint64_t value) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallFlushScreenData)) {
    AsLogInThread("as_flushscreendata");
    return PostAs(kAsCallFlushScreenData, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) { msg.m_value64[0] = value; }, AsNoOut);
  }
  return CallAs("as_flushscreendata", [&](IComponentAS* as) { return as->SH_FlushScreenData(value); });
}

// ---- displays, windows and cameras -----------------------------------------------------

uint32_t CConfProxy::as_getdisplaycount(uint32_t* count) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  // Tested before the thread is looked at, because the posted route reads and writes *count on the
  // calling thread.
  if (count == nullptr) return TC_ERROR_INIT_FAILED;
  if (!IsInCallerThread()) {
    AsLogInThread("as_getdisplaycount");
    // The caller's number is put into m_outValue before posting, so the copy back has a defined
    // value to return even if nothing on "MAIN" overwrote it.
    return PostAs(kAsCallDisplayCount, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) { msg.m_outValue = *count; },
                  [=](CAsCallMsg& msg) { *count = static_cast<uint32_t>(msg.m_outValue); });
  }
  return CallAs("as_getdisplaycount", [&](IComponentAS* as) { return as->SH_GetDisplayCount(count); });
}

uint32_t CConfProxy::as_getdisplayinfo(uint64_t index, void* display_info) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!IsInCallerThread()) {
    AsLogInThread("as_getdisplayinfo");
    return PostAs(kAsCallDisplayInfo, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    // The index travels in a 32-bit slot, so both routes agree for indexes below
                    // 2^32.
                    msg.m_value32[0] = static_cast<uint32_t>(index);
                    // LendOut, not Lend, because the component writes through this pointer. The
                    // message looks after the answer itself, which is why there is no done
                    // function here, unlike in as_getdisplaycount.
                    msg.m_pointer[0] = msg.LendOut(display_info, sizeof(AsDisplayInfo));
                  },
                  AsNoOut);
  }
  const uint32_t result =
      CallAs("as_getdisplayinfo", [&](IComponentAS* as) { return as->SH_GetDisplayInfo(index, display_info); });
  // The fields are read only after a success; otherwise the buffer may hold whatever the caller
  // left in it.
  if (result == TC_OK && display_info != nullptr) {
    const AsDisplayInfo* info = static_cast<const AsDisplayInfo*>(display_info);
    // Bounded by the field's size: a name that fills all 88 bytes becomes an 88-character string
    // with a terminator of its own, which the c_str() below relies on.
    const std::string name(info->name, strnlen(info->name, sizeof(info->name)));
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_getdisplayinfo... success!  Name:" << name.c_str()
                        << ", Index:" << info->index << ", Pramary:" << info->primary;
  }
  return result;
}

uint32_t CConfProxy::as_setsharingdisplayindex(uint64_t index) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallSharingDisplay)) {
    AsLogInThread("as_setsharingdisplayindex");
    return PostAs(kAsCallSharingDisplay, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) { msg.m_value32[0] = static_cast<uint32_t>(index); }, AsNoOut);
  }
  return CallAs("as_setsharingdisplayindex", [&](IComponentAS* as) { return as->SH_SetSharingDisplayIndex(index); });
}

uint32_t CConfProxy::as_setsharingcamera(const char* camera_id) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallSetCamera)) {
    AsLogInThread("as_setsharingcamera");
    // The message carries its own copy; a missing identifier travels as an
    // empty one.
    return PostAs(kAsCallSetCamera, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    // Copies the full kAsCameraBytes and does not stop at a terminator, so the
                    // caller's buffer must be that large however short the identifier is.
                    if (camera_id != nullptr) std::memcpy(msg.m_camera, camera_id, kAsCameraBytes);
                  },
                  AsNoOut);
  }
  // On this route the caller's pointer goes to the component as it is, null included.
  return CallAs("as_setsharingcamera", [&](IComponentAS* as) { return as->SH_SetSharingCamera(camera_id); });
}

uint32_t CConfProxy::as_getsharingcamera(void* camera_id) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_getsharingcamera...  m_bJoined:" << (m_bJoined ? "true" : "false");
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  // Without a buffer the posted call could not hand its answer back; it is
  // refused here as "MAIN" would refuse it.
  if (!RunsHere() && camera_id != nullptr) {
    AsLogInThread("as_getsharingcamera");
    // The buffer travels both ways: its present content goes out in m_camera and the message's
    // content comes back over it. It must therefore be readable as well as writable for
    // kAsCameraBytes, and bytes the component left alone return unchanged.
    return PostAs(kAsCallGetCamera, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) { std::memcpy(msg.m_camera, camera_id, kAsCameraBytes); },
                  [=](CAsCallMsg& msg) { std::memcpy(camera_id, msg.m_camera, kAsCameraBytes); });
  }
  IComponentAS* as = m_pAS;
  // A null buffer arrives here from any thread, since the posting branch lets it through. It is
  // refused before the component is touched, with the same code as a missing component.
  if (as == nullptr || camera_id == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_getsharingcamera failed, null AS handle or param.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = as->SH_GetSharingCamera(camera_id);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_getsharingcamera...  ret:" << result;
  return result;
}

uint32_t CConfProxy::as_getscreendata(void* screen_data) {
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_getscreendata...  m_bJoined:" << (m_bJoined ? "true" : "false");
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunsHere()) {
    MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_getscreendata, in thread";
    // Filled by LendAsScreenDataOut and handed back to RestoreAsScreenDataBuffer, so that the
    // caller's record ends up with its own buffer again. It lives on this stack and is captured by
    // reference, which holds only because neither function is used after PostAs returns.
    uint64_t caller_buffer = 0;
    return PostAs(kAsCallGetScreenData, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [&](CAsCallMsg& msg) { msg.m_pointer[0] = LendAsScreenDataOut(msg, screen_data, &caller_buffer); },
                  [&](CAsCallMsg&) { RestoreAsScreenDataBuffer(screen_data, caller_buffer); });
  }
  IComponentAS* as = m_pAS;
  if (as == nullptr || screen_data == nullptr) {
    // Logged at debug level like the other lines of this query, so a caller that keeps asking
    // before a component exists does not fill the log with errors.
    MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_getscreendata failed, null AS handle or param.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = as->SH_GetScreenData(screen_data);
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_getscreendata...  ret:" << result;
  return result;
}

uint32_t CConfProxy::as_attach(uint64_t user_no, int32_t channel_type, void* window, int32_t render_mode) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallAttach)) {
    AsLogInThread("as_attach");
    // A call posted without a waiter is refused here, as "MAIN" refuses
    // it, so that a posted attach is one that reaches the component.
    if (PostsWithoutWaiter() && !AsAttachChannelOk(channel_type)) return TC_AS_ERROR_INVALID_CHANNEL;
    return PostAs(kAsCallAttach, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    msg.m_value64[0] = user_no;
                    msg.m_value32[0] = static_cast<uint32_t>(channel_type);
                    // The window travels as a bare handle: nothing behind it is lent or copied, so
                    // it must still be valid when "MAIN" gets to the call.
                    msg.m_pointer[0] = window;
                    msg.m_value32[1] = static_cast<uint32_t>(render_mode);
                  },
                  AsNoOut);
  }
  // A waited call with a bad channel, say 2, is posted all the same and gets its refusal from
  // here. The channel is judged before the component is looked for, so a wrong channel gives
  // TC_AS_ERROR_INVALID_CHANNEL even when there is no component; the posting branch keeps the same
  // order.
  if (!AsAttachChannelOk(channel_type)) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_attach... Invalid channel type:" << channel_type
                         << ", ret:" << TC_AS_ERROR_INVALID_CHANNEL;
    return TC_AS_ERROR_INVALID_CHANNEL;
  }
  return CallAs("as_attach",
                [&](IComponentAS* as) { return as->SH_Attach(user_no, channel_type, window, render_mode); });
}

uint32_t CConfProxy::as_detach(uint64_t user_no, int32_t channel_type, bool reset) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallDetach)) {
    AsLogInThread("as_detach");
    // Must come before PostAs, which would answer for the missing component first. Channel 6 is
    // turned away here although as_attach accepts it.
    if (PostsWithoutWaiter() && !AsDetachChannelOk(channel_type)) return TC_AS_ERROR_INVALID_CHANNEL;
    return PostAs(kAsCallDetach, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    msg.m_value64[0] = user_no;
                    msg.m_value32[0] = static_cast<uint32_t>(channel_type);
                    msg.m_flag = reset ? 1 : 0;
                  },
                  AsNoOut);
  }
  if (!AsDetachChannelOk(channel_type)) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_detach... Invalid channel type:" << channel_type
                         << ", ret:" << TC_AS_ERROR_INVALID_CHANNEL;
    return TC_AS_ERROR_INVALID_CHANNEL;
  }
  return CallAs("as_detach", [&](IComponentAS* as) { return as->SH_Detach(user_no, channel_type, reset); });
}

uint32_t CConfProxy::as_settransparentwindow(void* window, uint32_t flag) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallTransparentWindow)) {
    // The limit to 0 and 1 applies to calls that would be posted. On "MAIN" the flag goes to the
    // component as given.
    if (flag > 1) return TC_ERROR_NOT_OFFERED_HERE;
    AsLogInThread("as_settransparentwindow");
    // The caller learns whether the call ran, not what the component said.
    bool completed = false;
    // The done function captures completed by reference and sets it when an answer came back,
    // which happens before PostAs returns.
    const uint32_t result = PostAs(kAsCallTransparentWindow, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                                   [=](CAsCallMsg& msg) {
                                     msg.m_pointer[0] = window;
                                     msg.m_value32[0] = flag;
                                   },
                                   [&](CAsCallMsg&) { completed = true; });
    // If the component refuses a call that ran, the caller still gets TC_OK and the refusal
    // appears only in the log of "MAIN". If the wait runs out, completed is still false and the
    // timeout code is returned.
    return completed ? TC_OK : result;
  }
  IComponentAS* as = m_pAS;
  if (as == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CConfProxy::as_settransparentwindow failed, null AS handle.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = as->SH_SetTransparentWindow(window, flag);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_settransparentwindow...  ret:" << result;
  return result;
}

uint32_t CConfProxy::as_setsharingapp(void* window, uint64_t action) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallSetSharingApp)) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setsharingapp, in thread hAppWnd: "
                        << static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window))
                        << ", dwAction: " << static_cast<unsigned long long>(action);
    // Only for calls nobody waits for. A waited call with a null window goes to "MAIN" and is
    // refused by the test there with the same code.
    if (PostsWithoutWaiter() && window == nullptr) return TC_ERROR_INIT_FAILED;
    return PostAs(kAsCallSetSharingApp, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    msg.m_pointer[0] = window;
                    // The action keeps its low 32 bits on this route, so values must stay below
                    // 2^32 to mean the same on both.
                    msg.m_value32[0] = static_cast<uint32_t>(action);
                  },
                  AsNoOut);
  }
  IComponentAS* as = m_pAS;
  // A missing component and a missing window share one code and one log line; the caller cannot
  // tell which it was.
  if (as == nullptr || window == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_setsharingapp failed, null AS handle or window handle.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = as->SH_SetSharingApp(window, action);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setsharingapp...  ret:" << result;
  return result;
}

uint32_t CConfProxy::as_set_remote_control_privilege(uint64_t controller, uint64_t controlled, uint64_t action) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallRemoteControl)) {
    AsLogInThread("as_set_remote_control_privilege");
    // User number 0 stands for no user and is refused for either side, here when nobody waits and
    // otherwise by the same test on "MAIN".
    if (PostsWithoutWaiter() && (controller == 0 || controlled == 0)) return TC_ERROR_INIT_FAILED;
    return PostAs(kAsCallRemoteControl, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    // The order matters: slot 0 is the user who controls, slot 1 the user who is
                    // controlled. Exchanging them would give the privilege the wrong way round.
                    msg.m_value64[0] = controller;
                    msg.m_value64[1] = controlled;
                    msg.m_value32[0] = static_cast<uint32_t>(action);
                  },
                  AsNoOut);
  }
  IComponentAS* as = m_pAS;
  if (as == nullptr || controller == 0 || controlled == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_set_remote_control_privilege failed, null AS handle or user.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = as->SH_SetUserRmoteControlPrivilege(controller, controlled, action);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_set_remote_control_privilege controllerUserNo = "
                      << static_cast<unsigned long long>(controller)
                      << " controlledUserNo = " << static_cast<unsigned long long>(controlled)
                      << " dwAction = " << static_cast<unsigned long long>(action) << " ret:" << result;
  return result;
}

void CConfProxy::as_set_bgcolor(uint64_t user_no, uint32_t color) {
  if (!m_bJoined) return;
  if (!RunHere(kAsCallBgColor)) {
    AsLogInThread("as_set_bgcolor");
    // The operation has no result, so the answer of PostAs is dropped: a timeout or a missing
    // component goes unnoticed by the caller.
    PostAs(kAsCallBgColor, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
           [=](CAsCallMsg& msg) {
             msg.m_value64[0] = user_no;
             msg.m_value32[0] = color;
           },
           AsNoOut);
    // Without this return the calling thread would go on and drive the component itself, next to
    // the posted call.
    return;
  }
  IComponentAS* as = m_pAS;
  if (as != nullptr) as->SH_SetBgColor(user_no, color);
  // Written with or without a component, so the line shows that a colour was asked for, not that
  // it was taken.
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_set_bgcolor...bgColor=" << color;
}

uint32_t CConfProxy::as_setcpudetectresult(int32_t detect) {
  // No m_bJoined test: the result can be delivered before a conference is joined, provided the
  // component exists.
  if (!RunHere(kAsCallCpuDetect)) {
    return PostAs(kAsCallCpuDetect, kAsCpuDetectWaitMs, kNewFailed,
                  [=](CAsCallMsg& msg) { msg.m_value32[0] = static_cast<uint32_t>(detect); }, AsNoOut);
  }
  return CallAs("as_setcpudetectresult", [&](IComponentAS* as) { return as->SH_SetCpuDetectResult(detect); });
}

void CConfProxy::as_resolution_changed(int32_t width, int32_t height, int32_t bit_count) {
  if (!RunHere(kAsCallResolution)) {
    AsLogInThread("as_resolution_changed");
    PostAs(kAsCallResolution, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
           [=](CAsCallMsg& msg) {
             msg.m_value32[0] = static_cast<uint32_t>(width);
             msg.m_value32[1] = static_cast<uint32_t>(height);
             msg.m_value32[2] = static_cast<uint32_t>(bit_count);
           },
           AsNoOut);
    return;
  }
  IComponentAS* as = m_pAS;
  // Nothing is logged or kept without a component; a resolution change that comes then is dropped.
  if (as == nullptr) return;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "SH_Resolution_changed ... , Width = " << width << ", Height = " << height
                      << ", BitCount =" << bit_count;
  as->SH_Resolution_changed(width, height, bit_count);
}

uint32_t CConfProxy::as_update_mouse_info(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cursor_id) {
  if (!RunHere(kAsCallMouseInfo)) {
    return PostAs(kAsCallMouseInfo, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    msg.m_value32[0] = static_cast<uint32_t>(x);
                    msg.m_value32[1] = static_cast<uint32_t>(y);
                    msg.m_value32[2] = static_cast<uint32_t>(width);
                    msg.m_value32[3] = static_cast<uint32_t>(height);
                    // The four m_value32 slots are taken by position and size, so the cursor id
                    // uses a 64-bit one. The cast to uint32_t first prevents sign extension: -1 is
                    // carried as 0x00000000FFFFFFFF, and its low 32 bits give -1 again.
                    msg.m_value64[0] = static_cast<uint32_t>(cursor_id);
                  },
                  AsNoOut);
  }
  IComponentAS* as = m_pAS;
  if (as == nullptr) return TC_ERROR_INIT_FAILED;
  // Positions come with every captured picture: no log line each.
  as->SH_OnMouseInfoUpdate(x, y, width, height, cursor_id);
  // TC_OK says the position was handed over; the component's call contributes no result.
  return TC_OK;
}

// The four values are ignored and no component is called, so this can run on any thread and in any
// state.
void CConfProxy::as_rotation_changed(uint32_t, uint32_t, uint32_t, uint32_t) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_rotation_changed .....";
}

// Answers without touching either pointer, so nothing is written to the caller's buffers.
uint32_t CConfProxy::as_getapplist(void*, void*) { return TC_ERROR_NOT_OFFERED; }

uint32_t CConfProxy::as_reserved(void*) { return TC_OK; }

// ---- annotation on the shared screen ---------------------------------------------------

uint32_t CConfProxy::as_beginAnnotation(const void* anno_record) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallBeginAnnotation)) {
    AsLogInThread("as_beginAnnotation");
    return PostAs(kAsCallBeginAnnotation, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    // A fixed sizeof(WujConfAsAnnotInfo) is lent, so the caller's record must be
                    // at least that long.
                    msg.m_pointer[0] = const_cast<void*>(msg.Lend(anno_record, sizeof(WujConfAsAnnotInfo)));
                  },
                  AsNoOut);
  }
  const uint32_t result = CallAs("as_beginAnnotation", [&](IComponentAS* as) { return as->SH_BeginAnno(anno_record); });
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_beginAnnotation... ret:" << result << ", hwnd:" << tc_object_id(anno_record);
  return result;
}

uint32_t CConfProxy::as_endannotation(uint64_t value, bool flag) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!RunHere(kAsCallEndAnnotation)) {
    AsLogInThread("as_endannotation");
    return PostAs(kAsCallEndAnnotation, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    msg.m_value64[0] = value;
                    // value and flag have separate slots, so neither disturbs the other; a missing
                    // flag slot here would reach "MAIN" as whatever the message was built with.
                    msg.m_flag = flag ? 1 : 0;
                  },
                  AsNoOut);
  }
  return CallAs("as_endannotation", [&](IComponentAS* as) { return as->SH_EndAnno(value, flag); });
}

uint32_t CConfProxy::as_cleanannoresource() {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!IsInCallerThread()) {
    AsLogInThread("as_cleanannoresource");
    return PostAs(kAsCallCleanAnnoResource, CONF_PROXY_CALL_WAIT_MS, kNewFailed, AsNoOut, AsNoOut);
  }
  return CallAs("as_cleanannoresource", [](IComponentAS* as) { return as->SH_CleanAnnoResource(); });
}

uint32_t CConfProxy::as_initresources(const void* items, int32_t count) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!IsInCallerThread()) {
    AsLogInThread("as_initresources");
    return PostAs(kAsCallInitResources, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    // The count is needed twice: to lend the right number of items now, and in the
                    // message so that "MAIN" passes the same number along with the lent items.
                    msg.m_pointer[0] = LendAnnotResources(msg, items, count);
                    msg.m_value32[0] = static_cast<uint32_t>(count);
                  },
                  AsNoOut);
  }
  return CallAs("as_initresources", [&](IComponentAS* as) { return as->SH_InitResources(items, count); });
}

uint32_t CConfProxy::as_regcustomerannot(const void* types, int32_t count) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!IsInCallerThread()) {
    AsLogInThread("as_regcustomerannot");
    return PostAs(kAsCallRegCustomerAnnot, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) {
                    // Works like as_initresources, with its own lending function because the items
                    // have a different layout. The count must describe the caller's array exactly,
                    // since it decides how much of it is read.
                    msg.m_pointer[0] = LendAnnotCustomTypes(msg, types, count);
                    msg.m_value32[0] = static_cast<uint32_t>(count);
                  },
                  AsNoOut);
  }
  return CallAs("as_regcustomerannot", [&](IComponentAS* as) { return as->SH_RegCustomerAnnot(types, count); });
}

// ---- operations with their own lines: the page refresh, H.265, media messages ------------

namespace {

// On "MAIN": a missing component answers `missing`; the result is logged
// as failed or as success.
template <typename Call>
uint32_t AsCallLogged(IComponentAS* as, const char* op, uint32_t missing, Call call) {
  // Differs from CallAs in two ways: the caller chooses the code for a missing component, and a
  // failed result is logged as an error. The pointer comes in as an argument, so m_pAS is read
  // once.
  if (as == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::" << op << " m_pAS is null";
    return missing;
  }
  const uint32_t result = call(as);
  if (result != TC_OK) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::" << op << " is fasle, ret " << result;
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << " success";
  }
  return result;
}

void AsLogOpInThread(const char* op) { MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << " in thread"; }

}  // namespace

uint32_t CConfProxy::as_view_update_pagede() {
  if (!IsInCallerThread()) {
    AsLogOpInThread("as_view_update_pagede");
    // PostAs gives TC_ERROR_INIT_FAILED both when no message could be created and, for a call
    // without a waiter, when there is no component. Both are turned into TC_ERROR_NULL_POINTER
    // below, the code AsCallLogged gives on "MAIN".
    const uint32_t result = PostAs(kAsCallViewUpdatePageDe, CONF_PROXY_CALL_WAIT_MS, kNewFailed, AsNoOut, AsNoOut);
    // This operation answers a missing message as it answers a missing
    // component.
    return result == TC_ERROR_INIT_FAILED ? TC_ERROR_NULL_POINTER : result;
  }
  return AsCallLogged(m_pAS, "as_view_update_pagede", TC_ERROR_NULL_POINTER,
                      [](IComponentAS* as) { return as->SH_ViewUpdatePageDe(); });
}

uint32_t CConfProxy::as_reset_to_h265() {
  // Neither this operation nor as_view_update_pagede asks whether the conference is joined; what
  // counts is that the component exists.
  if (!RunHere(kAsCallResetToH265)) {
    AsLogOpInThread("as_reset_to_h265");
    return PostAs(kAsCallResetToH265, CONF_PROXY_CALL_WAIT_MS, kNewFailed, AsNoOut, AsNoOut);
  }
  return AsCallLogged(m_pAS, "as_reset_to_h265", TC_ERROR_INIT_FAILED,
                      [](IComponentAS* as) { return as->SH_ResetToH265(); });
}

uint32_t CConfProxy::as_message_callback_fun(bool flag, uint64_t value, uint16_t msg_id, const void* data) {
  if (!RunHere(kAsCallMediaMessage)) {
    AsLogOpInThread("as_message_callback_fun");
    const uint32_t result = PostAs(kAsCallMediaMessage, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                                   [=](CAsCallMsg& msg) {
                                     msg.m_flag = flag ? 1 : 0;
                                     msg.m_value64[0] = value;
                                     msg.m_value16 = msg_id;
                                     // The data comes without a length, so the message id decides
                                     // how many bytes are lent. A new media message needs its size
                                     // in ComAsMediaMessageBytes before it can be posted
                                     // correctly.
                                     msg.m_pointer[0] =
                                         const_cast<void*>(msg.Lend(data, ComAsMediaMessageBytes(msg_id)));
                                   },
                                   AsNoOut);
    // Only a timeout is passed on. Any other outcome, a delivered message included, is reported
    // with the constant the direct route returns, so the caller must not read that code as a
    // failed delivery.
    return result == TC_ERROR_TIMEOUT ? result : TC_ERROR_INIT_FAILED;
  }
  IComponentAS* as = m_pAS;
  if (as != nullptr) {
    as->QELMediaMessageFun(flag ? 1 : 0, value, msg_id, data);
  } else {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_message_callback_fun m_pAS is null";
  }
  // The media message gives no result of its own.
  return TC_ERROR_INIT_FAILED;
}

// ---- share parameters and the capability record --------------------------------------

uint32_t CConfProxy::as_setparam(const void* param_record) {
  const AsParamRecord* param = static_cast<const AsParamRecord*>(param_record);
  // Must come first: both routes read param->id, and the posting route copies the whole record.
  if (param == nullptr) return TC_ERROR_INIT_FAILED;
  if (!RunHere(kAsCallSetParam)) {
    AsLogInThread("as_setparam");
    if (PostsWithoutWaiter() && AsParamRefused(*param)) return TC_ERROR_INVALID_PARAM;
    return PostAs(kAsCallSetParam, CONF_PROXY_CALL_WAIT_MS, kNewFailed,
                  [=](CAsCallMsg& msg) { msg.m_pointer[0] = LendAsParam(msg, *param); }, AsNoOut);
  }
  // The ids named here first update what the proxy keeps, then leave the switch and go to the
  // component like any other. They need no joined conference, so they can be set ahead of it; a
  // refused value returns before anything is stored or forwarded.
  switch (param->id) {
    case kAsPropDisplayAnnotName: {
      // The switch is read only when the record holds one.
      if (param->data == nullptr || param->length < sizeof(uint32_t)) {
        MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_setparam... display annot name invalid data length! lenght: "
                             << param->length;
        return TC_ERROR_INVALID_PARAM;
      }
      uint32_t display = 0;
      // Copied bytewise, so the value need not be aligned. A longer value is accepted and only its
      // first four bytes are read.
      std::memcpy(&display, param->data, sizeof(display));
      // The number is kept as given, while the two receivers below get it reduced to on or off: a
      // value of 7 is stored as 7 and passed on as 1 and as true.
      m_confInfo.display_anno_name = display;
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setparam update display annot name cap: " << display;
      if (m_pWB != nullptr) m_pWB->SetAnnoNameDisplayCtrl(display != 0 ? 1 : 0);
      IComponentAS* as = m_pAS;
      if (as != nullptr) as->SH_SetAnnoNameDisplayCtrl(display != 0);
      // Leads on to SH_SetProp, so the component sees this switch twice: through its own call
      // above and as a property.
      break;
    }
    case kAsPropDynamicBg:
      if (param->data == nullptr || param->length != sizeof(uint32_t)) {
        MC_LOG(MC_LOG_ERROR) << "[TCAP]"
                             << "CConfProxy::as_setparam... AS_PROP_ANNOT_DYNAMIC_BG_CAP invalid data length! lenght: "
                             << param->length;
        return TC_ERROR_INVALID_PARAM;
      }
      std::memcpy(&m_confInfo.anno_dynamic_bg, param->data, sizeof(uint32_t));
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setparam update annot dynamic backgroud cap: "
                          << m_confInfo.anno_dynamic_bg;
      break;
    case AS_PROP_CONF_AS_CAP_INFO:
      // A record that is missing or too short is not an error here: the kept record and the bit
      // rate stay as they are, and the parameter still goes to the component. A longer one is cut
      // to the size of m_asDataCapInfo.
      if (param->data != nullptr && param->length >= sizeof(m_asDataCapInfo)) {
        AsLogSecure(memcpy_s(&m_asDataCapInfo, sizeof(m_asDataCapInfo), param->data, sizeof(m_asDataCapInfo)));
        // Inside the length test, so the limit is renewed only from a record that has just been
        // stored. The logic may not exist yet, in which case the record is merely kept.
        if (m_pLogic != nullptr) m_pLogic->SetMaxBitRate(m_asDataCapInfo.values[1]);
      }
      break;
    default:
      // Parameters the proxy does not keep make sense only inside a conference, so this is the one
      // place in the operation that asks for m_bJoined.
      if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
      break;
  }
  IComponentAS* as = m_pAS;
  if (as != nullptr) {
    const uint32_t result = as->SH_SetProp(param->id, param->data, param->length);
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setparam...  ret:" << result;
    return result;
  }
  // Keeping the record counts as success without a component, which is why PostAs lets this call
  // type through when m_pAS is null. The other parameters, 50 and 55 included, answer
  // TC_ERROR_INIT_FAILED at this point even though those two have been stored.
  if (param->id == AS_PROP_CONF_AS_CAP_INFO) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setparam, null AS handle, AS_PROP_CONF_AS_CAP_INFO";
    return TC_OK;
  }
  MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_setparam failed, null AS handle.";
  return TC_ERROR_INIT_FAILED;
}

uint32_t CConfProxy::as_getparam(void* param_record) {
  AsParamRecord* param = static_cast<AsParamRecord*>(param_record);
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  IComponentAS* as = m_pAS;
  if (as == nullptr || param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_getparam failed, null AS handle or param.";
    return TC_ERROR_INIT_FAILED;
  }
  // The component writes straight into the caller's buffer and judges the id and length itself.
  // Nothing is lent, because the call is not posted.
  return as->SH_GetProp(param->id, param->data, param->length);
}

void CConfProxy::GetAsDataCapinfo() {
  IComponentAS* as = m_pAS;
  if (as == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::GetAsDataCapinfo failed, null AS handle.";
    return;
  }
  // The opposite direction to as_setparam: the component's record replaces the one the proxy
  // keeps. The logic's bit rate is not renewed from it, and a failure is only logged.
  const uint32_t result = as->SH_GetProp(AS_PROP_CONF_AS_CAP_INFO, &m_asDataCapInfo, sizeof(m_asDataCapInfo));
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::GetAsDataCapinfo...  ret:" << result;
}

// ---- on the calling thread: pictures, tracing, the receive streams' reports ------------

uint32_t CConfProxy::as_save_pic(uint64_t user_no, const char* file_name) {
  // Neither m_bJoined nor the thread is tested: the picture is saved on the calling thread, which
  // is held up for as long as the component takes.
  IComponentAS* as = m_pAS;
  if (as == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_save_pic failed, null AS handle.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = as->SH_SaveAsPicture(user_no, file_name);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_save_pic...  ret:" << result;
  return result;
}

uint32_t CConfProxy::as_capture_trace(uint32_t enable) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_capture_trace...  enable:" << enable;
  IComponentAS* as = m_pAS;
  if (as != nullptr) {
    as->SH_SetCaptureTrace(enable);
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_capture_trace...  ret:" << TC_OK;
  } else {
    // Kept for want of a component. When there is one, the setting goes to it directly and
    // m_captureTrace is not changed. The caller gets TC_OK both ways.
    m_captureTrace = enable;
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_capture_trace, m_pAS is NULL.";
  }
  return TC_OK;
}

namespace {

// A per-user report: the component's answer, or 440000003 without it.
template <typename Call>
uint32_t AsReport(IComponentAS* as, Call call) {
  // Success is not logged, only a missing component.
  if (as == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "null AS handle.";
    return TC_ERROR_INIT_FAILED;
  }
  return call(as);
}

}  // namespace

// This report and the four that follow share one path: AsReport gets the pointer as its argument
// and calls one component method with it. They do not test m_bJoined, and the caller receives the
// component's answer unchanged.
uint32_t CConfProxy::as_update_decode_frame_time_taken(uint64_t user_no, uint32_t value) {
  return AsReport(m_pAS, [=](IComponentAS* as) { return as->SH_UpdateDecodeFrameTimeTaken(user_no, value); });
}

uint32_t CConfProxy::as_update_JB_buffer_used_level(uint64_t user_no, uint32_t value) {
  return AsReport(m_pAS, [=](IComponentAS* as) { return as->SH_UpdateJBBufferUsedLevel(user_no, value); });
}

uint32_t CConfProxy::as_expect_frame_rate_timeout(uint64_t user_no, uint32_t value) {
  return AsReport(m_pAS, [=](IComponentAS* as) { return as->SH_ExpectFrameRateTimeout(user_no, value); });
}

uint32_t CConfProxy::as_set_aux_dot_frequence(uint64_t user_no, uint32_t value) {
  return AsReport(m_pAS, [=](IComponentAS* as) { return as->SH_SetAuxDotFrequence(user_no, value); });
}

uint32_t CConfProxy::as_enable_super_resolution(uint64_t user_no, uint32_t value) {
  return AsReport(m_pAS, [=](IComponentAS* as) { return as->SH_EnableSuperResolution(user_no, value); });
}

// ---- the capture view ------------------------------------------------------------------

void CConfProxy::as_view_capture_create(uint32_t width, uint32_t height, uint32_t bit_count) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_view_capture_create ,nWidth =" << width << ",nHeight = " << height
                      << ",nBitCount =" << bit_count;
  IComponentAS* as = m_pAS;
  // Without a component no monitor is created and an existing one is left alone;
  // as_view_capture_update, in contrast, replaces the monitor first and then looks for the
  // component.
  if (as == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_view_capture_create m_pAS is null";
    return;
  }
  // The old monitor has to go before the new one is generated, so that a repeated create replaces
  // it instead of adding a second.
  ConfCaptureMgr().DestroyMonitor();
  ConfCaptureMgr().GenerateMonitor(width, height, bit_count);
  // Told last, when the monitor of that size has been requested. The bit count goes to the capture
  // manager only.
  as->SH_ConfigMonitorInfo(width, height);
}

void CConfProxy::as_view_capture_update(uint32_t width, uint32_t height, uint32_t bit_count) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_view_capture_update ,nWidth =" << width << ",nHeight = " << height
                      << ",nBitCount =" << bit_count;
  ConfCaptureMgr().DestroyMonitor();
  ConfCaptureMgr().GenerateMonitor(width, height, bit_count);
  IComponentAS* as = m_pAS;
  // The component is optional here: without one the monitor still has its new size, and only the
  // notice is left out.
  if (as != nullptr) as->SH_ConfigMonitorInfo(width, height);
}

void CConfProxy::as_view_capture_destroy() {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_view_capture_destroy";
  // The component is not told; it keeps the size from the last SH_ConfigMonitorInfo.
  ConfCaptureMgr().DestroyMonitor();
}

void CConfProxy::as_view_capture_update_data(const void* data, uint32_t length) {
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_view_capture_update_data ,pData =" << tc_object_id(data)
                       << ",len = " << length;
  // The proxy pushes into the first capture only.
  const uint32_t capture_index = 0;
  // The picture data goes to the capture manager without passing through the component, so this
  // works when m_pAS is null.
  ConfCaptureMgr().UpdateScreenBuffer(capture_index, data, length);
}

void CConfProxy::as_view_capture_update_data_ex(int32_t width, int32_t height, int32_t bit_count, const void* data,
                                                uint32_t length, int32_t line_offset) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "as_view_capture_update_data_ex Width =" << width << ", Height = " << height
                      << ", BitCount = " << bit_count << ", nLen =" << length << ", iLineOffset = " << line_offset;
  // The extended form takes another path than as_view_capture_update_data: the picture goes to the
  // component together with its geometry and line offset, not to the capture manager. Without a
  // component the picture is dropped.
  IComponentAS* as = m_pAS;
  if (as == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "as_view_capture_update_data_ex m_pAS is NULL";
    return;
  }
  as->SH_ViewCaptureUpdateData(width, height, bit_count, data, length, line_offset);
}

// ---- the heartbeat ---------------------------------------------------------------------

uint32_t CConfProxy::as_heartbeat() {
  // A heartbeat starts on another thread, is posted below, and comes back here on "MAIN", where it
  // is pushed to the application.
  if (IsInCallerThread()) {
    PushMsg(SINK_COM_CONF, CONF_MSG_HEARTBEAT, 0, 0, nullptr, 0);
    return TC_ERROR_INIT_FAILED;
  }
  // Built by hand and not through PostAs, since the sender must not wait for "MAIN". new is the
  // nothrow form, so lack of memory shows as null and is answered like other missing messages.
  CAsCallMsg* msg = new (std::nothrow) CAsCallMsg(kAsCallHeartbeat);
  if (msg == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << kNewFailed;
    return TC_ERROR_INIT_FAILED;
  }
  // The queue takes the only reference: the message is not touched again.
  PostCallMsg(msg);
  // Says that the heartbeat was queued, not that the application has received it.
  return TC_OK;
}

// ---- the logic's reports that reach the application -----------------------------------

namespace {

void PushTrackText(CConfProxy* proxy, uint32_t msg_id, uint32_t value, const char* text) {
  // An empty text counts as none: the application gets no message for it.
  if (text == nullptr || text[0] == '\0') return;
  // The terminator is counted, so the receiver gets a complete C string: "abc" is pushed with
  // length 4.
  const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
  proxy->PushMsg(SINK_COM_CONF, msg_id, value, 0, text, length);
}

}  // namespace

void CConfProxy::on_conf_track_ind(uint16_t event_id, const char* text) {
  // The 16-bit event id is widened and travels as the first value of the message. The category of
  // the type report uses the same place, so the message id alone tells the two apart.
  PushTrackText(this, kTrackEventMsg, event_id, text);
}

void CConfProxy::on_conf_track_type_ind(uint32_t category, const char* text) {
  PushTrackText(this, kTrackTypeMsg, category, text);
}

void CConfProxy::on_conf_aux_data_send_ind(IMCC_Send_Record* record) {
  if (record == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "msg is null.";
    return;
  }
  // Read under the lock, called after it: the send function may call into
  // the library, and a registration must not wait for a send. The call is
  // one delivery of the conference: none once it is released.
  const WujConfSendPktCallback send = send_pkt_callback();
  // With no send function registered the packet goes no further, and the record is left as it
  // came.
  if (send == nullptr) return;
  int32_t result = 0;
  // CallOut answers false without running the function once the conference is released; the log
  // line below is then skipped because there is no result to report.
  if (!m_callbacks.CallOut([&] {
        result = send(record->session_id, record->m_pkt_type, record->data, record->length, record->header_length);
      })) {
    return;
  }
  // The application's result is logged and goes no further: the record carries nothing back to the
  // logic.
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::on_conf_aux_data_send_ind sessionId: " << record->session_id
                       << " pkType: " << record->m_pkt_type << " aux_data_len: " << record->length
                       << " head_len: " << record->header_length << " iRet: " << result;
}

void CConfProxy::on_conf_data_recv_decrypt_ind(IMCC_Decrypt_Record* record) {
  if (record == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "msg param is null.";
    return;
  }
  // Fetched into a local first, like the send function above, so the pointer tested is the one
  // called even if the registration changes meanwhile.
  const WujConfDecryptCallback decrypt = decrypt_callback();
  // Nothing decrypted it (none registered, or the conference is released):
  // the packet must not pass as if it had been.
  record->decrypt_result = MC_DECRYPT_NOT_DONE;
  // Leaves with MC_DECRYPT_NOT_DONE already in the record, so the preset above has to stay ahead
  // of this return.
  if (decrypt == nullptr) return;
  if (!m_callbacks.CallOut([&] {
        // Replaces the preset only when the function really ran; if CallOut refuses, the record
        // keeps MC_DECRYPT_NOT_DONE.
        record->decrypt_result = decrypt(record->data, record->length, record->header_length, record->m_pkt_type);
      })) {
    return;
  }
  // The length is passed to the decrypt function by pointer, so the number logged is the one left
  // after the call. A null pointer is logged as 0.
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::on_conf_data_recv_decrypt_ind data_len: "
                       << (record->length != nullptr ? *record->length : 0) << " pktType: " << static_cast<unsigned>(record->m_pkt_type)
                       << " decrypt_result: " << record->decrypt_result;
}
