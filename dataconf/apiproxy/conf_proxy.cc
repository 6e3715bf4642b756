/*
 * Runs one conference's operations against its logic object and the components loaded into it. An
 * operation called on another thread than the proxy's own is packed into a CConfCallMsg, and the
 * caller usually waits for its answer; on the right thread the same method does the work directly.
 * InitConfProxy builds the logic, the load calls fetch component interfaces through InitInterface,
 * and the session calls maintain m_bJoined, which the node lookups depend on. The visitor and
 * component pointers are borrowed from the logic and end with it. Release runs through
 * MarkReleased, WaitQuiet and the torn-down flag.
 */
#include "dataconf/apiproxy/conf_proxy.h"

#include <atomic>
#include <cstring>
#include <new>

#include "dataconf/apiproxy/call_records.h"
#include "dataconf/apiproxy/conf_init_record.h"
#include "dataconf/conflogic/conf_user_mgr.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_thread.h"
#include "support/securec/securec.h"

namespace {

std::atomic<ConfLogicFactory> g_logic_factory{nullptr};

// A factory set through set_conf_proxy_logic_factory replaces CreateConfLogic for the logics made
// afterwards; existing proxies keep the one they have. The result may be null, which InitConfProxy
// checks.
IConfLogic* MakeConfLogic() {
  ConfLogicFactory factory = g_logic_factory.load(std::memory_order_acquire);
  return factory != nullptr ? factory() : CreateConfLogic();
}

// One lock per packet path for the whole process: the registrations and the
// indications that call the application's callbacks take it.
MC_Critical_Section& SendPktLock() {
  static MC_Critical_Section lock;
  return lock;
}
MC_Critical_Section& DecryptLock() {
  static MC_Critical_Section lock;
  return lock;
}

void ProxyLogSecure(errno_t code) {
  if (code != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << code;
}

// Component ids whose bits Conf_Get_Negotiate_Data records its callback for.
constexpr int32_t kNegotiateComIds[] = {1, static_cast<int32_t>(IID_COMPONENT_AS),
                                        static_cast<int32_t>(IID_COMPONENT_WB),
                                        static_cast<int32_t>(IID_COMPONENT_KORVIX_WB)};

// A conference call that holds one use of its negotiation record for as long
// as the message lives, so that a waiter giving up (and its creator freeing
// its own use) never leaves "MAIN" with a freed record, whether the message
// is still queued, running or dropped unrun.
class CNegotiateCallMsg final : public CConfCallMsg {
 public:
  // The use is taken here, while the creator still holds its own, so the count cannot reach zero
  // before the message is queued. A null record is accepted, since the add and the drop both
  // ignore it.
  CNegotiateCallMsg(uint16_t msg_type, ConfNegotiateRecord* record) : CConfCallMsg(msg_type) {
    conf_negotiate_record_add_use(record);
    m_pNegotiate = record;
  }

 private:
  // Private, so the message can be neither put on the stack nor deleted through this type: it has
  // to end through its Release, which is when the record's use is given back.
  ~CNegotiateCallMsg() override { conf_negotiate_record_drop_use(static_cast<ConfNegotiateRecord*>(m_pNegotiate)); }
};

// The record a negotiation setting reads: a copy with copies of its two
// codec arrays (the screen share reads their entries), without a use count:
// the message owns it and frees it with itself.
ConfNegotiateRecord* LendNegotiateRecord(CCallMsg& msg, const ConfNegotiateRecord* record) {
  if (record == nullptr) return nullptr;
  // The const_cast is sound because the memory is the message's own copy, not the caller's record.
  // Until the two arrays below are replaced, the copy still points at the caller's arrays.
  ConfNegotiateRecord* copy =
      static_cast<ConfNegotiateRecord*>(const_cast<void*>(msg.Lend(record, sizeof(*record))));
  if (copy == nullptr) return nullptr;
  // This copy must never be given to conf_negotiate_record_drop_use: its blocks belong to the
  // message, not to the use count.
  copy->use_count = 0;
  copy->dec_codecs =
      static_cast<ConfNegotiateCodec*>(const_cast<void*>(msg.Lend(record->dec_codecs, CONF_NEGOTIATE_ARRAY_BYTES)));
  copy->enc_codecs =
      static_cast<ConfNegotiateCodec*>(const_cast<void*>(msg.Lend(record->enc_codecs, CONF_NEGOTIATE_ARRAY_BYTES)));
  // One failed copy makes the whole result null, so the setting does not see a record with only
  // some of its arrays.
  return msg.LendFailed() ? nullptr : copy;
}

}  // namespace

void set_conf_proxy_logic_factory(ConfLogicFactory factory) {
  g_logic_factory.store(factory, std::memory_order_release);
}

// Cuts off a multi-byte character that the end of the text has split. It steps from lead byte to
// lead byte, taking each character's size from the lead byte, and then checks only the last one.
// For "ab" followed by 0xE4 0xB8, the length is 4, the last start is 2 and its size 3; 2 + 3
// exceeds 4, so the text becomes "ab". With the third byte present the length is 5 and nothing is
// cut.
void correctUtf8Str1(char* text) {
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  size_t index = 0;
  size_t last_start = 0;
  size_t last_size = 0;
  while (index < length) {
    const uint8_t byte = static_cast<uint8_t>(text[index]);
    size_t size = 1;
    bool start = true;
    if (byte >= 0xFC) {
      size = 6;
    } else if (byte >= 0xF8) {
      size = 5;
    } else if (byte >= 0xF0) {
      size = 4;
    } else if (byte >= 0xE0) {
      size = 3;
    } else if (byte >= 0xC0) {
      size = 2;
    } else if (byte >= 0x80) {
      // A continuation byte met here has no lead byte before it that covers it; it is stepped over
      // singly and does not count as the start of a character.
      start = false;
    }
    if (start) {
      last_start = index;
      last_size = size;
    }
    // May move past the end when the last character is cut short. That ends the loop without
    // reading beyond the text, and last_start still names the character to remove.
    index += size;
  }
  // last_size stays 0 for an empty text or one made of continuation bytes only, and such a text is
  // left unchanged.
  if (last_size != 0 && last_start + last_size > length) text[last_start] = '\0';
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "correctUtf8Str1 length=" << static_cast<unsigned long>(length)
                      << ", index=" << static_cast<unsigned long>(last_start);
}

// ---- construction and lifetime ------------------------------------------------

CConfProxy::CConfProxy(uint64_t handle) : m_handle(handle) {
  // The handle becomes the user value of the callbacks before any of them can be registered.
  m_callbacks.SetUserValue(handle);
  ProxyLogSecure(memset_s(&m_confInfo, sizeof(m_confInfo), 0, sizeof(m_confInfo)));
  ProxyLogSecure(memset_s(&m_asDataCapInfo, sizeof(m_asDataCapInfo), 0, sizeof(m_asDataCapInfo)));
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::CConfProxy, this=" << tc_object_id(this);
}

CConfProxy::~CConfProxy() {
  m_sinkMsgMgr.ClearMsg();
  // A proxy deleted without ExitConfProxySync (a failed initialisation
  // already freed its logic) must not leak the logic either.
  if (m_pLogic != nullptr) DestroyLogicObject();
  delete[] m_userInfo;
  m_userInfo = nullptr;
  // Pointed into the buffer deleted just above, so it must not outlive it.
  m_confInfo.user_info = nullptr;
  m_pKorvixWB = nullptr;
  m_pVisitor = nullptr;
  m_pWB = nullptr;
  m_pAS = nullptr;
  m_callbacks.SetConfCallback(nullptr);
  m_callbacks.SetMultiCallback(nullptr);
  m_callbacks.SetDataCallback(nullptr);
  ProxyLogSecure(memset_s(&m_asDataCapInfo, sizeof(m_asDataCapInfo), 0, sizeof(m_asDataCapInfo)));
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::~CConfProxy, this=" << tc_object_id(this);
}

uint32_t CConfProxy::InitConfProxy(WujConfMsgCallback callback, const WujConfInfo* info, uint32_t options) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::InitConfProxy... dwOptions=" << options
                      << ", callback=" << (callback != nullptr ? "true" : "false");
  // Bit 1 switches on bit 0 as well: options of 2 are stored as 3, while 1 and 4 stay as they are.
  m_dwOptions = options | ((options >> 1) & 1u);
  m_callbacks.SetConfCallback(callback);
  if (m_pLogic != nullptr) DestroyLogicObject();  // initialised again: the earlier logic goes
  m_pLogic = MakeConfLogic();
  // The callback is already replaced and the earlier logic gone at this point, so a failed repeat
  // initialisation does not bring back the previous state.
  if (info == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::InitConfProxy, pConfInfo is null.";
    DestroyLogicObject();
    return TC_ERROR_INIT_FAILED;
  }
  ProxyLogSecure(memcpy_s(&m_confInfo, sizeof(m_confInfo), info, sizeof(*info)));
  // The block copy above also copied the caller's user_info pointer. It is cleared before anything
  // can fail, so m_confInfo points either at the proxy's own buffer or at nothing. The old buffer
  // goes first, which makes a repeated initialisation free of leaks.
  delete[] m_userInfo;
  m_userInfo = nullptr;
  m_confInfo.user_info = nullptr;
  if (info->user_info_len != 0) {
    m_userInfo = new (std::nothrow) uint8_t[info->user_info_len];
    if (m_userInfo == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_confInfo.user_info is null.";
      // Nothing else will release a logic of a proxy that failed here.
      DestroyLogicObject();
      return TC_ERROR_INIT_FAILED;
    }
    ProxyLogSecure(memset_s(m_userInfo, info->user_info_len, 0, info->user_info_len));
    ProxyLogSecure(memcpy_s(m_userInfo, info->user_info_len, info->user_info, info->user_info_len));
    m_confInfo.user_info = m_userInfo;
  }
  // Has to precede correctUtf8Str1, which measures the name with strlen and needs a terminated
  // text. Ending a full field may itself split a multi-byte character, which the next call then
  // removes.
  wuj_conf_info_terminate(&m_confInfo);
  correctUtf8Str1(m_confInfo.user_name);
  if (m_pLogic == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::InitConfProxy,m_pLogic = NULL";
    return TC_ERROR_INIT_FAILED;
  }
  // Initialize comes first with the process-wide record, then the logic gets the conference's
  // parameters and this proxy as its event sink. The visitor fetched afterwards belongs to the
  // logic and is cleared in DestroyLogicObject.
  m_pLogic->Initialize(m_dwOptions, conf_init_record());
  m_pLogic->set_conf_param(&m_confInfo);
  m_pLogic->reg_conference_event(this);
  m_pVisitor = m_pLogic->GetConfUserData();
  // Reached only on success: the thread that initialises the proxy becomes the one on which
  // IsInCallerThread lets operations run directly.
  SetCallerThread();
  return TC_OK;
}

uint32_t CConfProxy::InitConfProxyMulti(WujConfUserCallback callback, const WujConfInfo* info,
                                        uint32_t options) {
  // InitConfProxy overwrites the conference callback, so the registered one is passed back in to
  // keep it. The multi callback is set whatever the result.
  const uint32_t result = InitConfProxy(m_callbacks.conf_callback(), info, options);
  m_callbacks.SetMultiCallback(callback);
  return result;
}

// Ends the conference on the calling thread, without posting. A joined conference is left first
// and given CONF_PROXY_LEAVE_GRACE_MS, during which this thread sleeps, before its logic is
// destroyed. One that never joined, or that Conf_Leave has already left, skips both the leave and
// the sleep.
uint32_t CConfProxy::ExitConfProxySync() {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::ExitConfProxySync()...begin";
  if (m_bJoined && m_pLogic != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::ExitConfProxySync()...leave_conference";
    m_pLogic->leave_conference();
    mc_sleep_ms(CONF_PROXY_LEAVE_GRACE_MS);
  }
  DestroyLogicObject();
  // Cleared after the logic is gone, so the callbacks stay registered while the logic is still
  // shutting down.
  m_callbacks.Clear();
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::ExitConfProxySync()...end";
  return TC_OK;
}

void CConfProxy::DestroyLogicObject() {
  if (m_pLogic == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::DestroyLogicObject...  m_pLogic = NULL.";
    return;
  }
  // UnInitialize must run while the object is whole, before the delete. Calling this method a
  // second time is harmless apart from the error line, because the pointer is null by then.
  m_pLogic->UnInitialize();
  delete m_pLogic;
  m_pLogic = nullptr;
  // The visitor and the components belong to the logic: they are gone now.
  m_pVisitor = nullptr;
  m_pWB = nullptr;
  m_pAS = nullptr;
  m_pKorvixWB = nullptr;
}

// ---- lifetime ------------------------------------------------------------------

bool CConfProxy::EnterUse() {
  // The released flag and the count change under the same lock, so a use either counts before the
  // release or is refused. An answer of true must be matched by exactly one LeaveUse; false must
  // not be.
  std::lock_guard<std::mutex> hold(m_lifeLock);
  if (m_released) return false;
  ++m_uses;
  return true;
}

void CConfProxy::LeaveUse() {
  // Notifying under the lock matters: a thread in WaitQuiet cannot see the count reach zero and go
  // on to end the proxy until this thread has let the lock go.
  std::lock_guard<std::mutex> hold(m_lifeLock);
  --m_uses;
  m_lifeChanged.notify_all();
}

bool CConfProxy::MarkReleased() {
  {
    // Only the first caller gets true, so concurrent releases agree on one thread to carry on. The
    // inner scope ends before the callbacks are closed, which keeps EnterUse and LeaveUse from
    // blocking behind that step.
    std::lock_guard<std::mutex> hold(m_lifeLock);
    if (m_released) return false;
    m_released = true;
  }
  // Nothing more reaches the application once the release returns.
  m_callbacks.Close();
  return true;
}

bool CConfProxy::Quiet() {
  {
    // The question WaitQuiet waits on, asked without blocking. It is also false for a proxy not
    // yet released, where a count of zero would prove nothing because a new use could begin at
    // once.
    std::lock_guard<std::mutex> hold(m_lifeLock);
    if (!m_released || m_uses != 0) return false;
  }
  return !m_callbacks.BusyElsewhere();
}

void CConfProxy::WaitQuiet() {
  {
    std::unique_lock<std::mutex> hold(m_lifeLock);
    // Needs MarkReleased beforehand: only then can the count no longer rise after it was seen at
    // zero. The uses are waited out before the deliveries.
    m_lifeChanged.wait(hold, [this] { return m_uses == 0; });
  }
  // Released: no use begins any more, and no delivery starts.
  m_callbacks.WaitIdle();
}

void CConfProxy::MarkTornDown() {
  // The flag is set once and never reset, so a WaitTornDown that begins after this call returns
  // immediately: the wait tests the flag before it sleeps.
  std::lock_guard<std::mutex> hold(m_lifeLock);
  m_tornDown = true;
  m_lifeChanged.notify_all();
}

void CConfProxy::WaitTornDown() {
  std::unique_lock<std::mutex> hold(m_lifeLock);
  m_lifeChanged.wait(hold, [this] { return m_tornDown; });
}

uint32_t CConfProxy::AddDataCallback(WujConfUserCallback callback) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::AddCallBack";
  m_callbacks.SetDataCallback(callback);
  return TC_OK;
}

void CConfProxy::ReportControllerCostTime(uint32_t milliseconds) {
  // Shorter start times are dropped rather than reported.
  if (milliseconds >= CONF_PROXY_REPORTED_START_COST_MS && m_pLogic != nullptr) {
    m_pLogic->InitControllerCostTime(milliseconds);
  }
}

uint32_t CConfProxy::GetUserIdByNode(uint32_t node_id) {
  // The error code comes back in the same value as a user id, so a caller must know that the
  // conference is joined before taking the result as an id. 0 means that no user was found or that
  // the user data is not available.
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (m_pVisitor == nullptr) return 0;
  IConfUserData* users = m_pVisitor->get_user_data();
  return users != nullptr ? users->get_user_id_by_node(node_id) : 0;
}

void CConfProxy::PushMsg(uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
                         uint32_t length) {
  m_callbacks.PushMsg(tc_object_id(this), com_id, msg_id, value1, value2, data, length);
}

void CConfProxy::OnSinkTimer() { m_sinkMsgMgr.OnSinkTimer(m_callbacks, tc_object_id(this)); }

void CConfProxy::TrackCallMsgException(uint32_t msg_type, uint32_t result) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "msg_type = " << msg_type << " , call_msg_result = " << result;
  if (m_pLogic != nullptr) m_pLogic->TrackCallMsgException(msg_type, result);
}

void CConfProxy::OnCallTimeout(uint16_t msg_type, uint32_t result) {
  // This runs on the thread that gave up waiting; the logic lives on
  // "MAIN", so the report travels there as a message of its own.
  CConfCallMsg* msg = new (std::nothrow) CConfCallMsg(CALL_CONF_TRACK_TIMEOUT);
  if (msg == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pmsg is null.";
    return;
  }
  // The tracking message has no fields of its own: m_nodeId carries the type of the call that
  // timed out and m_userId its result.
  msg->m_nodeId = msg_type;
  msg->m_userId = result;
  // Posted without a wait, so reporting a time-out cannot itself time out. The message is handed
  // over here and not released.
  PostCallMsg(msg);
}

// ---- interfaces of the loaded components --------------------------------------

namespace {

template <typename T>
T* QueryComponent(IConfLogic* logic, uint32_t com_id) {
  void* found = nullptr;
  if (logic == nullptr || logic->GetComponent(com_id, &found) != TC_OK || found == nullptr) return nullptr;
  // The void pointer must go back through ICOM_Base, the type it was stored as, before
  // dynamic_cast can find the wanted interface. A component of another type gives null, just like
  // one that is not loaded.
  return dynamic_cast<T*>(static_cast<ICOM_Base*>(found));
}

}  // namespace

// Fetches the interface of each component whose bit is set in `coms` and registers this proxy as
// its sink. Components without their bit keep the pointer they had; a requested one that the logic
// does not answer becomes null, which the later operations test for.
void CConfProxy::InitInterface(uint32_t coms) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::InitInterface...";
  if (m_pLogic == nullptr) return;
  if ((coms & COM_FLAG_WB) != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::InitInterface...IID_COMPONENT_WB";
    m_pWB = QueryComponent<IComponentDS>(m_pLogic, IID_COMPONENT_WB);
    if (m_pWB != nullptr) m_pWB->RegSink(static_cast<IComponentDSSink*>(this));
  }
  if ((coms & COM_FLAG_AS) != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::InitInterface...IID_COMPONENT_AS m_limitThreadNum:"
                        << m_limitThreadNum << ", m_productType:" << m_productType;
    m_pAS = QueryComponent<IComponentAS>(m_pLogic, IID_COMPONENT_AS);
    if (m_pAS != nullptr) {
      m_pAS->RegSink(static_cast<IComponentASSink*>(this), m_confInfo.M, m_confInfo.T);
      // Settings the proxy has collected are handed to the component now, since they may have been
      // made before it existed. Empty ids are left out; the trace, thread limit and product type
      // are passed every time.
      if (!m_strLoginId.empty()) m_pAS->SH_SetUserLoginId(m_strLoginId.c_str());
      if (!m_strShareTokenId.empty()) m_pAS->SH_SetShareTokenId(m_strShareTokenId.c_str());
      m_pAS->SH_SetCaptureTrace(m_captureTrace);
      m_pAS->SH_SetLimitThreadNum(m_limitThreadNum);
      m_pAS->SH_SetProductType(m_productType);
    }
  }
  if ((coms & COM_FLAG_KORVIX_WB) != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::InitInterface...IID_COMPONENT_KORVIX_WB";
    m_pKorvixWB = QueryComponent<IComponentAnnot>(m_pLogic, IID_COMPONENT_KORVIX_WB);
    if (m_pKorvixWB != nullptr) {
      m_pKorvixWB->RegSink(static_cast<IComponentAnnotSink*>(this));
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::InitInterface...IID_COMPONENT_KORVIX_WB SUCESS";
    }
  }
}

// Asks the logic again for each held interface and drops the pointer when the answer differs. A
// null answer and a component that was replaced by another object are treated alike.
void CConfProxy::ForgetUnloadedComponents() {
  // The logic releases what it unloads; a held interface that it no longer
  // answers must not be used again.
  if (m_pWB != nullptr && QueryComponent<IComponentDS>(m_pLogic, IID_COMPONENT_WB) != m_pWB) m_pWB = nullptr;
  if (m_pAS != nullptr && QueryComponent<IComponentAS>(m_pLogic, IID_COMPONENT_AS) != m_pAS) m_pAS = nullptr;
  if (m_pKorvixWB != nullptr && QueryComponent<IComponentAnnot>(m_pLogic, IID_COMPONENT_KORVIX_WB) != m_pKorvixWB) {
    m_pKorvixWB = nullptr;
  }
}

// InitInterface must come first, as the lines after it need m_pAS. The screen-share capabilities
// are sent again on each load that includes the component, because a freshly loaded one knows
// nothing of the stored record.
void CConfProxy::AfterLoad(uint32_t coms, uint32_t load_result) {
  if (load_result == TC_OK) InitInterface(coms);
  if ((coms & COM_FLAG_AS) != 0) {
    OnSetAsDataCapinfo(&m_asDataCapInfo);
    if (m_pAS != nullptr) m_pAS->SH_SetAnnoDynamicBG(m_confInfo.anno_dynamic_bg != 0);
  }
}

void CConfProxy::OnSetAsDataCapinfo(const ConfAsDataCapInfo* record) {
  if (record == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::OnSetAsDataCapinfo failed, NULL == pData";
    return;
  }
  // AfterLoad passes the member itself, and memcpy_s does not accept overlapping buffers, so the
  // copy is made only for a foreign record.
  if (record != &m_asDataCapInfo) {
    ProxyLogSecure(memcpy_s(&m_asDataCapInfo, sizeof(m_asDataCapInfo), record, sizeof(*record)));
  }
  SetAsDataCapinfo();
}

void CConfProxy::SetAsDataCapinfo() {
  // The record itself stays in m_asDataCapInfo, so the next load that includes the screen share
  // sends it through AfterLoad.
  if (m_pAS == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "[user_data_cap]CConfProxy::SetAsDataCapinfo failed, null AS handle.";
    m_asDataCapInfoPending = true;
    return;
  }
  const uint32_t result = m_pAS->SH_SetProp(AS_PROP_CONF_AS_CAP_INFO, &m_asDataCapInfo, sizeof(m_asDataCapInfo));
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "[user_data_cap]CConfProxy::SetAsDataCapinfo...  ret:" << result;
}

// ---- posting ------------------------------------------------------------------

template <typename Fill>
uint32_t CConfProxy::PostAndWait(uint16_t msg_type, Fill fill, bool* ran) {
  // `fill` puts the operation's arguments into the message before it is sent. `ran` lets a caller
  // tell an operation's own failure from a call that never ran, which the result alone cannot
  // show.
  return RouteCall<CConfCallMsg>(msg_type, CONF_PROXY_CALL_WAIT_MS, "[TCDS]pmsg is null.", TC_ERROR_INIT_FAILED, fill,
                                 [](CConfCallMsg&) {}, ran);
}

bool CConfProxy::RunHere(uint16_t msg_type) const {
  // Being on the right thread is not enough. Inside a call out, an operation that needs no answer
  // may be routed to the queue instead, and then it must not run here. The message type decides
  // whether it may go without an answer.
  return IsInCallerThread() && RouteFromHere(CallPostsWithoutAnswer(msg_type)) != TcRoute::kPost;
}

uint32_t CConfProxy::RefusedHere(uint16_t msg_type) {
  MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CConfProxy::RefusedHere msgType=" << msg_type
                         << ": it answers a value from \"MAIN\", which a call out may not wait for";
  return TC_ERROR_IN_CALLBACK;
}

uint32_t CConfProxy::CallAndRelease(CConfCallMsg* msg) {
  const uint32_t result = CallAndWait(msg, CONF_PROXY_CALL_WAIT_MS);
  // Given back with Release and not deleted: after a time-out the message may still be queued or
  // running on "MAIN", which then still needs it.
  msg->Release();
  return result;
}

// ---- setters on the calling thread ----------------------------------------------

uint32_t CConfProxy::set_server_ip_list(const char* text) {
  const char* list = text != nullptr ? text : "";
  m_strIpList = list;
  // The single-address field is filled from the list only when it holds nothing usable and the
  // list is a single entry. Up to 6 characters count as unusable, as the shortest dotted IPv4
  // address has 7. A list with a separator stays in m_strIpList alone.
  if (strnlen(m_confInfo.ms_server_ip, sizeof(m_confInfo.ms_server_ip)) <= 6 && std::strpbrk(list, ",;|") == nullptr) {
    ProxyLogSecure(strncpy_s(m_confInfo.ms_server_ip, sizeof(m_confInfo.ms_server_ip), list,
                        sizeof(m_confInfo.ms_server_ip) - 1));
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::set_server_ip_list...reset \tm_confInfo.ms_server_ip = "
                        << mc_mask_addr{m_confInfo.ms_server_ip, sizeof(m_confInfo.ms_server_ip)};
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::set_server_ip_list...iplist="
                      << mc_mask_addr{m_strIpList.c_str(), static_cast<uint32_t>(m_strIpList.size())};
  return TC_OK;
}

void CConfProxy::reg_aux_send_pkt_callback(uint32_t iid, WujConfSendPktCallback callback) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "==> CConfProxy::reg_aux_send_pkt_callback...iid: " << iid;
  {
    // The inner scope limits the lock to the assignment, so the closing log line is written
    // without it. `iid` is only logged: the proxy has one send callback, and a later registration
    // replaces it.
    MC_Lock_Guard hold(SendPktLock());
    m_pfnSendPkt = callback;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "<== CConfProxy::reg_aux_send_pkt_callback...";
}

void CConfProxy::reg_data_recv_pkt_decrypt_callback(uint32_t iid, WujConfDecryptCallback callback) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "==> CConfProxy::reg_data_recv_pkt_decrypt_callback...iid: " << iid;
  {
    MC_Lock_Guard hold(DecryptLock());
    m_pfnDecrypt = callback;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "<== CConfProxy::reg_data_recv_pkt_decrypt_callback...";
}

WujConfSendPktCallback CConfProxy::send_pkt_callback() const {
  // Returns a copy of the pointer; the lock is free again by the time the caller uses it, so a
  // registration may change the member in between.
  MC_Lock_Guard hold(SendPktLock());
  return m_pfnSendPkt;
}

WujConfDecryptCallback CConfProxy::decrypt_callback() const {
  MC_Lock_Guard hold(DecryptLock());
  return m_pfnDecrypt;
}

// ---- conference operations ------------------------------------------------------

uint32_t CConfProxy::Conf_Join() {
  if (!RunHere(CALL_CONF_JOIN)) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_Join...CONFAPI in thread";
    return PostAndWait(CALL_CONF_JOIN, [](CConfCallMsg&) {});
  }
  const ConfLogicInitRecord* init = conf_init_record();
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_Join...CONFAPI  conf_mode = "
                      << static_cast<unsigned>(init != nullptr ? init->conf_mode : 0);
  if (m_pLogic == nullptr) return TC_ERROR_INIT_FAILED;
  // The address list is handed over only when the option bit asks for it; without the bit the
  // logic gets null even if a list has been set.
  const bool with_list = (m_dwOptions & CONF_PROXY_OPTION_IP_LIST) != 0;
  return m_pLogic->StartConference(&m_confInfo, with_list ? m_strIpList.c_str() : nullptr);
}

uint32_t CConfProxy::Conf_Leave() {
  if (!RunHere(CALL_CONF_LEAVE)) return PostAndWait(CALL_CONF_LEAVE, [](CConfCallMsg&) {});
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_Leave...CONFAPI  begin m_ucTokenType:" << m_ucTokenType;
  if (m_ucTokenType == 2 && (m_dwComs & COM_FLAG_KORVIX_WB) != 0 && m_pKorvixWB != nullptr) {
    // The annotation component's interface has no share-cancel
    // notification: the line stays, the call has no target.
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_Leave WhiteBoardShareCancelNotify";
  }
  const uint32_t result = m_pLogic != nullptr ? m_pLogic->leave_conference() : TC_ERROR_INIT_FAILED;
  // Cleared whatever the logic answered, so ExitConfProxySync does not leave a second time and
  // lookups by node are refused from now on.
  m_bJoined = false;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_Leave...CONFAPI end";
  return result;
}

// The answer depends on the path. Called on the proxy's thread, it is the load's own result; a
// posted call that ran answers TC_OK even when the load failed.
uint32_t CConfProxy::LoadComponents(uint32_t coms) {
  if (!RunHere(CALL_CONF_LOAD_COMPONENTS)) {
    bool ran = false;
    const uint32_t result =
        PostAndWait(CALL_CONF_LOAD_COMPONENTS, [coms](CConfCallMsg& msg) { msg.m_dwComs = coms; }, &ran);
    // The load's own outcome is not the caller's concern; a call that never
    // ran (no memory, time-out) still is.
    return ran ? TC_OK : result;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::LoadComponents...CONFAPI, dwComs = " << coms;
  return LoadComponentsHere(coms);
}

uint32_t CConfProxy::LoadComponents(uint32_t coms, uint32_t node_id) {
  if (!RunHere(CALL_CONF_LOAD_COMPONENTS_NODE)) {
    bool ran = false;
    const uint32_t result = PostAndWait(
        CALL_CONF_LOAD_COMPONENTS_NODE,
        [coms, node_id](CConfCallMsg& msg) {
          msg.m_dwComs = coms;
          msg.m_nodeId = node_id;
        },
        &ran);
    return ran ? TC_OK : result;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::LoadComponents...CONFAPI, dwComs = " << coms
                      << ", nodeID = " << node_id;
  const uint32_t result = LoadComponentsHere(coms);
  // Set after the load and regardless of its result; only a missing logic or visitor skips it.
  if (m_pLogic != nullptr && m_pVisitor != nullptr) m_pVisitor->set_host_node_id(node_id);
  return result;
}

uint32_t CConfProxy::LoadComponentsHere(uint32_t coms) {
  if (m_pLogic == nullptr) return TC_ERROR_NULL_POINTER;
  // Replaces the earlier mask instead of adding to it, so it describes the last request and not
  // everything loaded. Conf_Leave reads it.
  m_dwComs = coms;
  const uint32_t result = m_pLogic->load_conf_compoent(coms);
  AfterLoad(coms, result);
  return result;
}

uint32_t CConfProxy::LoadTheComponent(uint32_t com_id) {
  if (!RunHere(CALL_CONF_LOAD_THE_COMPONENT)) {
    return PostAndWait(CALL_CONF_LOAD_THE_COMPONENT,
                       [com_id](CConfCallMsg& msg) { msg.m_comId = static_cast<int32_t>(com_id); });
  }
  if (m_pLogic == nullptr) return TC_ERROR_NULL_POINTER;
  const uint32_t result = m_pLogic->load_the_compoent(com_id);
  // A component id is also its own bit in a component mask, which is why it can be passed as one.
  // Unlike LoadComponentsHere, this leaves m_dwComs alone.
  if (result == TC_OK) InitInterface(com_id);
  return result;
}

uint32_t CConfProxy::UnloadTheComponent(uint32_t com_id) {
  if (!RunHere(CALL_CONF_UNLOAD_THE_COMPONENT)) {
    return PostAndWait(CALL_CONF_UNLOAD_THE_COMPONENT,
                       [com_id](CConfCallMsg& msg) { msg.m_comId = static_cast<int32_t>(com_id); });
  }
  if (m_pLogic == nullptr) return TC_ERROR_NULL_POINTER;
  const uint32_t result = m_pLogic->unload_the_compoent(com_id);
  // Run even when the unload reports an error: the logic's present answers decide which pointers
  // survive, not the result.
  ForgetUnloadedComponents();
  return result;
}

uint32_t CConfProxy::SetComponentOption(int32_t com_id, uint8_t option_id, const void* value, uint16_t length) {
  if (!RunHere(CALL_CONF_SET_COMPONENT_OPTION)) {
    return PostAndWait(CALL_CONF_SET_COMPONENT_OPTION, [=](CConfCallMsg& msg) {
      msg.m_comId = com_id;
      msg.m_optionId = option_id;
      // The bytes are copied into the message, so they stay valid for "MAIN" if the caller stops
      // waiting and reuses its buffer.
      msg.m_pData = msg.Lend(value, length);
      msg.m_length = length;
    });
  }
  // An id other than these two, or a component that is not loaded, is passed over and still
  // answers TC_OK. The option is not kept for a later load.
  if (com_id == static_cast<int32_t>(IID_COMPONENT_AS) && m_pAS != nullptr) {
    m_pAS->SetOption(option_id, value, length);
  } else if (com_id == static_cast<int32_t>(IID_COMPONENT_WB) && m_pWB != nullptr) {
    m_pWB->SetOption(option_id, value, length);
  }
  return TC_OK;
}

uint32_t CConfProxy::Conf_SendData(uint32_t user_id, uint8_t msg_id, uint16_t length, const void* data) {
  if (!RunHere(CALL_CONF_SEND_DATA)) {
    return PostAndWait(CALL_CONF_SEND_DATA, [=](CConfCallMsg& msg) {
      msg.m_userId = user_id;
      msg.m_msgId = msg_id;
      msg.m_length = length;
      msg.m_pData = msg.Lend(data, length);
    });
  }
  if (m_pVisitor == nullptr) return TC_ERROR_NULL_POINTER;
  // User 0 names nobody in particular: it skips the lookup and is sent with node 0, which is
  // allowed before the session starts. For any other user, node 0 means not found and nothing is
  // sent.
  uint32_t node_id = 0;
  if (user_id != 0) {
    // Users have no node before the session: say so rather than sending
    // to a node number that is really an error code.
    if (!m_bJoined) {
      MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CConfProxy::Conf_SendData,not joined,userid=" << user_id;
      return TC_CONF_ERROR_NO_JOIN;
    }
    IConfUserData* users = m_pVisitor->get_user_data();
    node_id = users != nullptr ? users->get_conf_user_node(user_id) : 0;
    if (node_id == 0) {
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_SendData,user not found,userid=" << user_id;
      return TC_ERROR_NULL_POINTER;
    }
  }
  return m_pVisitor->send_data_to_user(node_id, msg_id, static_cast<const uint8_t*>(data), length);
}

uint32_t CConfProxy::Conf_UpateParam(const char* name, const void* data, uint16_t length) {
  if (!RunHere(CALL_CONF_UPDATE_PARAM)) {
    // Refused where the caller is when nobody waits, so that an update
    // answered 0 is one that runs.
    if (length == 0 && RouteFromHere(true) == TcRoute::kPost) return TC_ERROR_NULL_POINTER;
    return PostAndWait(CALL_CONF_UPDATE_PARAM, [=](CConfCallMsg& msg) {
      msg.m_pszName = msg.LendText(name);
      msg.m_pData = msg.Lend(data, length);
      msg.m_length = length;
    });
  }
  // The same test as on the posting path, so an empty update gets the same answer wherever it is
  // called.
  if (m_pLogic == nullptr || length == 0) return TC_ERROR_NULL_POINTER;
  m_pLogic->update_conf_parameter(name, static_cast<const uint8_t*>(data), length);
  return TC_OK;
}

void CConfProxy::Reg_Component_Callback(int32_t com_id, WujConfMsgCallback callback) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Reg_Component_Callback...";
  if (!RunHere(CALL_CONF_REG_COMPONENT_CALLBACK)) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Reg_Component_Callback, in thread";
    PostAndWait(CALL_CONF_REG_COMPONENT_CALLBACK, [=](CConfCallMsg& msg) {
      msg.m_comId = com_id;
      msg.m_pfnComCallback = callback;
    });
    return;
  }
  // Kept in the callback table and not in the component, so registration works before the
  // component is loaded.
  m_callbacks.SetComCallback(com_id, callback);
}

uint32_t CConfProxy::Conf_GetSeverTime() {
  // Tests the thread alone and not RunHere, so a call on the proxy's thread runs at once even from
  // inside a call out. TC_OK says that the request was made; the time itself is not returned here.
  if (!IsInCallerThread()) return PostAndWait(CALL_CONF_GET_SERVER_TIME, [](CConfCallMsg&) {});
  if (m_pLogic == nullptr) return TC_ERROR_NULL_POINTER;
  m_pLogic->get_server_time();
  return TC_OK;
}

void CConfProxy::Reg_Record_Callback(int32_t com_id, void* callback) {
  if (!RunHere(CALL_CONF_REG_RECORD_CALLBACK)) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Reg_Record_Callback, in thread";
    PostAndWait(CALL_CONF_REG_RECORD_CALLBACK, [=](CConfCallMsg& msg) {
      msg.m_comId = com_id;
      msg.m_pfnRecordCallback = callback;
    });
    return;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "==> CConfProxy::Reg_Record_Callback...iid: " << com_id;
  if (com_id == static_cast<int32_t>(IID_COMPONENT_WB)) {
    if (m_pWB != nullptr) {
      // The callback travels as a plain pointer and gets its function type back only here; the
      // caller must have passed a ComRecordCallback. Ids other than the two handled here are only
      // logged.
      m_pWB->RegRecordCallback(reinterpret_cast<ComRecordCallback>(callback));
      return;
    }
    MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CConfProxy::Reg_Record_Callback... m_pWB == NULL";
  } else if (com_id == static_cast<int32_t>(IID_COMPONENT_AS)) {
    if (m_pAS != nullptr) {
      m_pAS->SH_RegRecordCallback(reinterpret_cast<ComRecordCallback>(callback));
    } else {
      MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CConfProxy::Reg_Record_Callback... m_pAS == NULL";
    }
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "<== CConfProxy::Reg_Record_Callback...";
}

uint32_t CConfProxy::Conf_SetFrameRate(uint32_t frame_rate) {
  if (!RunHere(CALL_CONF_SET_FRAME_RATE)) {
    return PostAndWait(CALL_CONF_SET_FRAME_RATE, [=](CConfCallMsg& msg) { msg.m_frameRate = frame_rate; });
  }
  // The rate is not stored in the proxy, so one set before the screen share is loaded is lost and
  // has to be set again.
  if (m_pAS == nullptr) return TC_ERROR_NULL_POINTER;
  m_pAS->SH_SetFrameRate(frame_rate);
  return TC_OK;
}

uint32_t CConfProxy::Conf_Init_Session(const ConfSessionRecord* session) {
  if (!RunHere(CALL_CONF_INIT_SESSION)) {
    return PostAndWait(CALL_CONF_INIT_SESSION,
                       [=](CConfCallMsg& msg) {
                         // The whole record is copied by value into the message. A null session
                         // reaches the check below by whichever path it came.
                         msg.m_pSession = const_cast<void*>(msg.Lend(session, sizeof(ConfSessionRecord)));
                       });
  }
  if (session == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::Conf_Init_Session, session is null.";
    return TC_ERROR_NULL_POINTER;
  }
  // The session's identity is merged into m_confInfo first, because InitSession reads it from
  // there. The other parameters stay as InitConfProxy stored them.
  m_confInfo.channel_id = session->channel_id;
  m_confInfo.sessionId = session->session_id;
  m_confInfo.user_no = session->user_no;
  // Narrows the user number to the 32-bit id.
  m_confInfo.userid = static_cast<uint32_t>(session->user_no);
  // The count is one less than the source field, so the copy stays within the field even if its
  // text fills it without a terminator.
  ProxyLogSecure(strncpy_s(m_confInfo.server_ip, sizeof(m_confInfo.server_ip), session->server_ip,
                      sizeof(session->server_ip) - 1));
  ProxyLogSecure(strncpy_s(m_confInfo.udp_port, sizeof(m_confInfo.udp_port), session->udp_port,
                      sizeof(session->udp_port) - 1));
  uint32_t result = m_pLogic != nullptr ? m_pLogic->InitSession(&m_confInfo) : TC_OK;
  // A proxy without a logic counts as joined too. With a logic, only a successful InitSession sets
  // the flag; a failure leaves it as it was.
  if (m_pLogic == nullptr || result == TC_OK) {
    m_bJoined = true;
    result = TC_OK;
  }
  // The session's channel id serves as the host's node id. This and the name display setting are
  // applied even if InitSession failed.
  if (m_pVisitor != nullptr) m_pVisitor->set_host_node_id(session->channel_id);
  if (m_pAS != nullptr) m_pAS->SH_SetAnnoNameDisplayCtrl(m_confInfo.display_anno_name != 0);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_Init_Session CONFAPI channelId=" << session->channel_id
                      << ",sessionId=" << session->session_id
                      << ",userNo=" << static_cast<unsigned long long>(session->user_no) << ",nRet=" << result;
  return result;
}

uint32_t CConfProxy::Conf_Uninit_Session() {
  if (!RunHere(CALL_CONF_UNINIT_SESSION)) return PostAndWait(CALL_CONF_UNINIT_SESSION, [](CConfCallMsg&) {});
  const uint32_t result = m_pLogic != nullptr ? m_pLogic->UnInitSession() : TC_OK;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_Uninit_Session end";
  return result;
}

uint32_t CConfProxy::Conf_Get_Negotiate_Data(ConfNegotiateRecord* record, uint32_t coms,
                                             WujConfUserCallback callback) {
  if (!IsInCallerThread()) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_getNegotiateData, in thread";
    // It fills the caller's record: never posted without a waiter.
    if (RouteFromHere(false) == TcRoute::kRefuse) return RefusedHere(CALL_CONF_GET_NEGOTIATE_DATA);
    CNegotiateCallMsg* msg = new (std::nothrow) CNegotiateCallMsg(CALL_CONF_GET_NEGOTIATE_DATA, record);
    if (msg == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pmsg is null.";
      return TC_ERROR_INIT_FAILED;
    }
    msg->m_negotiateComs = coms;
    msg->m_pfnNegotiateCallback = callback;
    // On a time-out this returns while the message may live on; the use that the message holds
    // then keeps the record in memory until "MAIN" has finished with it.
    const uint32_t result = CallAndRelease(msg);
    if (result != TC_OK) MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_getNegotiateData nRet:" << result;
    return result;
  }
  // The work takes a use of its own beside the message's. A posted call thus has three: the
  // creator's, the message's and this one. Whichever is dropped last frees the record, so it must
  // not be touched after the matching drop below.
  conf_negotiate_record_add_use(record);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_getNegotiateData";
  if (m_pLogic != nullptr) {
    m_dwComs = coms;
    // Negotiation loads the wanted components itself, so m_pAS can be set by this call. A failed
    // load is not returned; it shows as TC_ERROR_INIT_FAILED below if no screen share is there.
    AfterLoad(coms, m_pLogic->load_conf_compoent(coms));
  }
  for (int32_t com_id : kNegotiateComIds) {
    if ((coms & static_cast<uint32_t>(com_id)) != 0) m_callbacks.SetNegotiateCallback(com_id, callback, true);
  }
  m_callbacks.SetNegotiateCallback(0, callback, false);  // an existing entry for 0 stays
  // The cast relies on SsNegotiateInfo having the same layout as the record, whose offsets its
  // header checks with static_assert.
  const uint32_t result = m_pAS != nullptr ? m_pAS->SH_GetNegotiateData(reinterpret_cast<SsNegotiateInfo*>(record)) : TC_ERROR_INIT_FAILED;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_getNegotiateData nRet:" << result;
  conf_negotiate_record_drop_use(record);
  return result;
}

uint32_t CConfProxy::Conf_Set_Negotiate_Data(const ConfNegotiateRecord* record) {
  if (!IsInCallerThread()) {
    return PostAndWait(CALL_CONF_SET_NEGOTIATE_DATA,
                       [=](CConfCallMsg& msg) { msg.m_pNegotiate = LendNegotiateRecord(msg, record); });
  }
  if (record != nullptr) {
    // Starts from the stored record, so whatever it holds beyond the five values set here is kept.
    // A null record skips this block and leaves the stored capabilities alone.
    ConfAsDataCapInfo caps = m_asDataCapInfo;
    caps.values[0] = record->max_encode_bit_rate;
    caps.values[1] = record->max_decode_bit_rate;
    caps.values[2] = record->enable_detect_high;
    caps.values[3] = record->detect_high_encode_bit_rate;
    caps.values[4] = record->detect_high_decode_bit_rate;
    m_asDataCapInfo = caps;
    // The capabilities go to the component before the negotiation data does. Without a component
    // they stay stored for a later load, while the call itself still answers TC_ERROR_INIT_FAILED.
    SetAsDataCapinfo();
    if (m_pLogic != nullptr) m_pLogic->SetMaxBitRate(caps.values[0]);
  }
  const uint32_t result =
      m_pAS != nullptr ? m_pAS->SH_SetNegotiateData(reinterpret_cast<const SsNegotiateInfo*>(record)) : TC_ERROR_INIT_FAILED;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::Conf_Set_Negotiate_Data nRet:" << result;
  return result;
}

uint32_t CConfProxy::Conf_Get_Share_Data(void* share_data) {
  if (!IsInCallerThread()) {
    // The result is written through the caller's pointer, so the message is given an output form
    // of it instead of a plain copy of the input.
    return PostAndWait(CALL_CONF_GET_SHARE_DATA,
                       [=](CConfCallMsg& msg) { msg.m_pShareData = LendAsShareDataOut(msg, share_data); });
  }
  if (m_pAS == nullptr) return TC_ERROR_INIT_FAILED;
  return m_pAS->SH_GetShareData(share_data);
}

uint32_t CConfProxy::Conf_Update_Share() {
  if (!RunHere(CALL_CONF_UPDATE_SHARE)) return PostAndWait(CALL_CONF_UPDATE_SHARE, [](CConfCallMsg&) {});
  if (m_pAS == nullptr) return TC_ERROR_INIT_FAILED;
  return m_pAS->SH_UpdateShare();
}

uint32_t CConfProxy::Conf_UpdateMaxRecvBandwidth(uint32_t bandwidth) {
  if (!RunHere(CALL_CONF_UPDATE_MAX_RECV_BANDWIDTH)) {
    CConfCallMsg* msg = new (std::nothrow) CConfCallMsg(CALL_CONF_UPDATE_MAX_RECV_BANDWIDTH);
    if (msg == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pmsg is null.";
      return TC_ERROR_INIT_FAILED;
    }
    msg->m_maxRecvBandwidth = bandwidth;
    // Nobody waits here: TC_OK means that the message was handed over, not that the bandwidth has
    // been applied, and a missing screen share goes unreported. The message is not released here,
    // unlike in CallAndRelease.
    PostCallMsg(msg);
    return TC_OK;
  }
  if (m_pAS == nullptr) return TC_ERROR_NULL_POINTER;
  m_pAS->SH_UpdateMaxRecvBandwidth(bandwidth);
  return TC_OK;
}

uint32_t CConfProxy::Conf_SetEncoderMethod(uint32_t method) {
  if (!RunHere(CALL_CONF_SET_ENCODER_METHOD)) {
    return PostAndWait(CALL_CONF_SET_ENCODER_METHOD, [=](CConfCallMsg& msg) { msg.m_encoderMethod = method; });
  }
  // Stored before the component is checked, so the choice survives in m_confInfo, which
  // StartConference and InitSession receive, even when this call answers TC_ERROR_NULL_POINTER.
  m_confInfo.encoder_method = method;
  if (m_pAS == nullptr) return TC_ERROR_NULL_POINTER;
  m_pAS->SH_SetEncoderMethod(method);
  return TC_OK;
}

uint32_t CConfProxy::Conf_SetSurfaceViewHandle(uint64_t handle) {
  if (!RunHere(CALL_CONF_SET_SURFACE_VIEW)) {
    return PostAndWait(CALL_CONF_SET_SURFACE_VIEW, [=](CConfCallMsg& msg) { msg.m_viewHandle = handle; });
  }
  // The parameter record keeps only the low 32 bits of the handle; the component below gets all
  // 64.
  m_confInfo.surface_view_handle = static_cast<uint32_t>(handle);
  if (m_pAS == nullptr) return TC_ERROR_NULL_POINTER;
  m_pAS->SH_SetSurfaceViewHandle(handle);
  return TC_OK;
}

uint32_t CConfProxy::Conf_Data_Recv_Package(const uint8_t* data, uint32_t length) {
  // Runs on the calling thread with no message and no wait, so `data` is passed on without a copy.
  // With no logic the packet is dropped and the answer is TC_OK.
  const uint32_t result = m_pLogic != nullptr ? m_pLogic->DataRecvPackage(data, length) : TC_OK;
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::Conf_Data_Recv_Package end";
  return result;
}

uint32_t CConfProxy::Conf_Data_Add_T120_Header(int keep_alive, uint8_t* buffer, uint32_t* length,
                                               uint32_t capacity) {
  // Also runs where it is called, since the header goes straight into the caller's buffer. Without
  // a logic it answers TC_OK and writes neither `buffer` nor `length`, so `length` needs a
  // meaningful value beforehand.
  const uint32_t result =
      m_pLogic != nullptr ? m_pLogic->DataAddT120Header(keep_alive, buffer, length, capacity) : TC_OK;
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::Conf_Data_Add_T120_Header end";
  return result;
}
