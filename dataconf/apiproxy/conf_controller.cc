#include "dataconf/apiproxy/conf_controller.h"

#include <algorithm>
#include <new>

#include "dataconf/apiproxy/conf_init_record.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "support/securec/securec.h"
#include "support/thread/callback_slot.h"

namespace {

// The node controller's idle time: what a pass waits when there is no node
// controller to beat, so the loop never spins.
constexpr uint32_t kIdlePassMs = 45;

}  // namespace

CConfController::CConfController() {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::CConfController, this=" << tc_object_id(this);
}

CConfController::~CConfController() {
  // A "MAIN" still running uses this object: it ends before the members go.
  stop(CONF_MAIN_STOP_WAIT_MS);
}

CConfController& CConfController::Instance() {
  static CConfController controller;
  return controller;
}

uint32_t CConfController::Tick() { return get_tick_count(); }

void CConfController::UpdateInitStatus(bool inited) {
  std::lock_guard<std::recursive_mutex> hold(m_initLock);
  m_bInited.store(inited, std::memory_order_release);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::UpdateInitStatus, bInited=" << (inited ? 1 : 0);
}

uint32_t CConfController::InitController(uint32_t log_level) {
  (void)log_level;
  // Starts and stops are serialised: a second start never races the first.
  std::lock_guard<std::recursive_mutex> hold(m_initLock);
  if (IsInited()) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::InitController, already init";
    return TC_ERROR_NOT_AVAILABLE;
  }
  const uint32_t start = Tick();
  // The end of an earlier "MAIN" closed the calls.
  OpenCalls();
  StartComponentThread();
  m_startCost.store(Tick() - start, std::memory_order_release);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::InitController, UpdateInitStatus";
  UpdateInitStatus(true);
  m_mainThreadID.store(pthread_self());
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::InitController, m_mainThreadID="
                      << static_cast<unsigned long>(m_mainThreadID.load());
  return TC_OK;
}

void CConfController::StartComponentThread() {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::StartComponentThread";
  m_startEvent.reset();
  SetThreadName(CONF_MAIN_THREAD_NAME);
  create();
  if (m_startEvent.wait(CONF_MAIN_START_WAIT_MS) == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfController::StartComponentThread,wait thread timeout";
  }
}

void CConfController::ExitController() {
  std::lock_guard<std::recursive_mutex> hold(m_initLock);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ExitController, begin";
  // The map lock is not held here: "MAIN" may need it to finish a creation
  // before it sees the stop flag.
  if (stop(CONF_MAIN_STOP_WAIT_MS)) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ExitController, Stop Thread Success.";
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ExitController, Stop Thread Failed.";
  }
  m_bInited.store(false, std::memory_order_release);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ExitController, end";
}

void CConfController::thread_run() {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::thread_run...MC_Node_Controller::initialize ";
  const ConfLogicInitRecord* init = conf_init_record();
  MC_Node_Controller::initialize(nullptr, init->dev_type, init->os_type, IMCC_Net_Link_LAN, MC_NC_NODE_TYPE,
                                 nullptr);
  SetCallerThread();
  ComponentThreadLinux();
  ClearCallerThread();
  MC_Node_Controller::shutdown(MC_INFINITE);
}

void CConfController::ComponentThreadLinux() {
  m_startEvent.set();
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ComponentThreadLinux";
  while (!is_stop_requested()) {
    if (MC_Node_Controller::instance() != nullptr) {
      MC_Node_Controller::beat();
    } else {
      mc_sleep_ms(kIdlePassMs);
    }
    HandleThreadCall();
    // By handle rather than by iterator, each proxy held for its turn: a
    // callback on this thread may create proxies meanwhile, and a release on
    // any thread may take one out of the map.
    uint64_t last = 0;
    for (;;) {
      std::shared_ptr<CConfProxy> proxy;
      {
        MC_Lock_Guard hold(m_mapLock);
        auto next = m_proxies.upper_bound(last);
        if (next == m_proxies.end()) break;
        last = next->first;
        proxy = next->second;
      }
      if (proxy == nullptr) continue;
      proxy->HandleThreadCall();
      proxy->OnSinkTimer();
    }
    ServeReleased();
  }
  DestroyAllProxy();
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ComponentThreadLinux,end";
}

uint32_t CConfController::NewConfProxy(WujConfUserCallback callback, const WujConfInfo* info, uint32_t options,
                                       uint64_t* handle_out) {
  if (!IsInited()) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy, not init";
    return TC_ERROR_INIT_FAILED;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy, conference_multi_callback, in component thread";
  // The handle comes back from "MAIN", which a call out may not wait for.
  if (!IsInCallerThread() && RouteFromHere(false) == TcRoute::kRefuse) {
    MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CConfController::NewConfProxy refused inside a call out";
    return TC_ERROR_IN_CALLBACK;
  }
  CProxyCallMsg* msg = new (std::nothrow) CProxyCallMsg(CALL_CTRL_NEW_PROXY);
  if (msg == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "pmsg is null.";
    return TC_ERROR_INIT_FAILED;
  }
  msg->m_pfnUserCallback = callback;
  if (info == nullptr) {
    delete msg->m_pConfInfo;  // "MAIN" answers a creation without information
    msg->m_pConfInfo = nullptr;
  } else if (msg->m_pConfInfo != nullptr) {
    const errno_t ret = memcpy_s(msg->m_pConfInfo, sizeof(WujConfInfo), info, sizeof(WujConfInfo));
    if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
    if (!msg->SetUserInfo(info->user_info, info->user_info_len)) {
      MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "pmsg is null.";
      msg->Release();
      return TC_ERROR_INIT_FAILED;
    }
  }
  msg->m_dwOptions = options;
  bool completed = false;
  const uint32_t result = RunOnMain(msg, &completed);
  // The handle comes back in the message; only a call that ran has one.
  if (completed && result == TC_OK && handle_out != nullptr) *handle_out = msg->m_value;
  msg->Release();
  if (result != TC_OK) MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy result=" << result;
  return result;
}

uint32_t CConfController::ConfAddDataCallback(WujConfUserCallback callback, uint64_t handle) {
  if (!IsInited()) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ConfAddDataCallback, not init";
    return TC_ERROR_INIT_FAILED;
  }
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CConfController::ConfAddCallback, in component thread";
  CProxyCallMsg* msg = new (std::nothrow) CProxyCallMsg(CALL_CTRL_ADD_DATA_CALLBACK);
  if (msg == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "pmsg is null.";
    return TC_ERROR_INIT_FAILED;
  }
  msg->m_pfnUserCallback = callback;
  msg->m_value = handle;
  uint32_t result = TC_OK;
  if (!IsInCallerThread() && RouteFromHere(true) == TcRoute::kPost) {
    // Inside a call out it is posted; the unknown handle is answered here,
    // as "MAIN" would answer it.
    result = FindConfProxy(handle) != nullptr ? CallOrPost(msg, TC_CALL_WAIT_MS, TcRoute::kPost)
                                                  : TC_ERROR_NOT_AVAILABLE;
  } else {
    bool completed = false;
    result = RunOnMain(msg, &completed);
  }
  msg->Release();
  if (result != TC_OK) MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ConfAddCallback,error";
  return result;
}

uint32_t CConfController::RunOnMain(CProxyCallMsg* msg, bool* completed) {
  if (IsInCallerThread()) {
    // A waited call could never be served from here.
    HandleCallMsg(msg);
    *completed = true;
    return msg->GetResult();
  }
  const uint32_t result = CallAndWait(msg, TC_CALL_WAIT_MS);
  *completed = msg->IsCompleted();
  return result;
}

uint32_t CConfController::DelConfProxy(uint64_t handle) {
  std::shared_ptr<CConfProxy> proxy = GetConfProxy(handle);
  if (proxy == nullptr || !ReleaseConfProxy(proxy)) return TC_OK;
  // Inside a call into the application (or on "MAIN", which tears it down)
  // the teardown completes once that call has returned.
  if (!IsInCallerThread() && !rtc_thread::InsideCallOut()) proxy->WaitTornDown();
  return TC_OK;
}

bool CConfController::ReleaseConfProxy(const std::shared_ptr<CConfProxy>& proxy) {
  if (proxy == nullptr) return false;
  size_t count = 0;
  {
    MC_Lock_Guard hold(m_mapLock);
    if (!proxy->MarkReleased()) return false;
    auto found = m_proxies.find(proxy->handle());
    if (found != m_proxies.end() && found->second == proxy) m_proxies.erase(found);
    m_released.push_back(proxy);
    count = m_proxies.size();
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::ReleaseConfProxy handle=" << proxy->handle()
                      << ", pProxy=" << tc_object_id(proxy.get()) << ", proxy_count=" << count;
  // "MAIN" between its deliveries (a creation replacing a conference) need
  // not wait for its next pass.
  if (IsInCallerThread() && !rtc_thread::InsideCallOut() && proxy->Quiet()) {
    {
      MC_Lock_Guard hold(m_mapLock);
      auto found = std::find(m_released.begin(), m_released.end(), proxy);
      if (found != m_released.end()) m_released.erase(found);
    }
    TearDown(proxy, true);
  }
  return true;
}

void CConfController::ServeReleased() {
  std::vector<std::shared_ptr<CConfProxy>> released;
  {
    MC_Lock_Guard hold(m_mapLock);
    released = m_released;
  }
  for (const std::shared_ptr<CConfProxy>& proxy : released) {
    // The calls that found it before its release still run; its queued
    // sink messages go undelivered with the proxy.
    proxy->HandleThreadCall();
    if (!proxy->Quiet()) continue;
    {
      MC_Lock_Guard hold(m_mapLock);
      auto found = std::find(m_released.begin(), m_released.end(), proxy);
      if (found == m_released.end()) continue;
      m_released.erase(found);
    }
    TearDown(proxy, true);
  }
}

void CConfController::TearDown(const std::shared_ptr<CConfProxy>& proxy, bool release) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::TearDown handle=" << proxy->handle()
                      << ", pProxy=" << tc_object_id(proxy.get());
  if (release) proxy->as_cleanannoresource();
  // Nobody serves its calls from here on: a component or the core posting
  // one while their threads are stopped gets its answer at once.
  proxy->CloseCalls(TC_ERROR_CALLER_CLOSED);
  proxy->ExitConfProxySync();
  proxy->MarkTornDown();
}

CConfProxy* CConfController::FindConfProxy(uint64_t handle) {
  MC_Lock_Guard hold(m_mapLock);
  auto found = m_proxies.find(handle);
  return found != m_proxies.end() ? found->second.get() : nullptr;
}

std::shared_ptr<CConfProxy> CConfController::GetConfProxy(uint64_t handle) {
  MC_Lock_Guard hold(m_mapLock);
  auto found = m_proxies.find(handle);
  return found != m_proxies.end() ? found->second : nullptr;
}

void CConfController::SetLocalIp(const char* address) { (void)address; }

size_t CConfController::proxy_count() {
  MC_Lock_Guard hold(m_mapLock);
  return m_proxies.size();
}

size_t CConfController::released_count() {
  MC_Lock_Guard hold(m_mapLock);
  return m_released.size();
}

void CConfController::HandleCallMsg(CCallMsg* msg) {
  if (msg == nullptr) return;
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CConfController_" << tc_object_id(this)
                           << "::HandleCallMsg Calltype=" << msg->GetMsgType() << ", pMsg=" << tc_object_id(msg);
  if (msg->GetMsgType() == CALL_CTRL_NET_CALL) {
    CNetCallMsg* net = dynamic_cast<CNetCallMsg*>(msg);
    if (net != nullptr) MC_Node_Controller::handle_net_call(net->m_pNetCall);
    return;
  }
  CProxyCallMsg* call = dynamic_cast<CProxyCallMsg*>(msg);
  if (call == nullptr) return;
  switch (call->GetMsgType()) {
    case CALL_CTRL_NEW_PROXY_SINGLE:
      NewConfProxySingle_i(call);
      break;
    case CALL_CTRL_NEW_PROXY:
      NewConfProxy_i(call);
      break;
    case CALL_CTRL_ADD_DATA_CALLBACK:
      call->SetResult(AddDataCallBack(call->m_pfnUserCallback, call->m_value));
      break;
    case CALL_CTRL_DEL_PROXY:
      DelConfProxy_i(call->m_value);
      call->SetResult(TC_OK);
      break;
    default:
      break;
  }
}

void CConfController::NewConfProxy_i(CProxyCallMsg* msg) {
  const WujConfInfo* info = msg->m_pConfInfo;
  if (info == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfController::NewConfProxy_i() param error";
    msg->SetResult(TC_ERROR_INIT_FAILED);
    return;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy_i...confid=" << info->conf_id
                      << ", dwOption=" << msg->m_dwOptions << ", userid=" << info->userid
                      << ", user_type=" << info->user_type << ", user_info_len=" << info->user_info_len;
  const uint64_t existing = FindConfId(info->conf_id);
  if (existing != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy_i()...Conference is already exist";
    DelConfProxy_i(existing);
  }
  std::shared_ptr<CConfProxy> proxy = GenerateProxy();
  if (proxy == nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "pProxy is null!";
    msg->SetResult(TC_ERROR_INIT_FAILED);
    return;
  }
  const uint32_t result = proxy->InitConfProxyMulti(msg->m_pfnUserCallback, info, msg->m_dwOptions);
  if (result != TC_OK) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy_i...InitConfProxy failed";
    msg->SetResult(result);
    return;  // the proxy goes with its last reference
  }
  const uint64_t handle = proxy->handle();
  AddProxy(handle, proxy);
  msg->m_value = handle;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy_i()...end, handle = " << handle
                      << " component thread cost time = " << start_cost_ms();
  ReportStartCost(proxy.get());
  msg->SetResult(TC_OK);
}

void CConfController::NewConfProxySingle_i(CProxyCallMsg* msg) {
  const WujConfInfo* info = msg->m_pConfInfo;
  msg->m_value = 0;
  if (info == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "pConfInfo is null.";
    return;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy_i, confid=" << info->conf_id
                      << ", server = " << mc_mask_addr{info->ms_server_ip, sizeof(info->ms_server_ip)}
                      << ", dwOption=" << msg->m_dwOptions << ", userid=" << info->userid
                      << ", user_type=" << info->user_type;
  if (FindConfId(info->conf_id) != 0) {
    // This form keeps the existing conference and refuses the new one.
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy_i()...Conference is already exist";
    return;
  }
  std::shared_ptr<CConfProxy> proxy = GenerateProxy();
  if (proxy == nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "pProxy is null!";
    return;
  }
  if (proxy->InitConfProxy(msg->m_pfnConfCallback, info, msg->m_dwOptions) != TC_OK) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "InitConfProxy failed";
    return;
  }
  AddProxy(proxy->handle(), proxy);
  msg->m_value = proxy->handle();
  ReportStartCost(proxy.get());
}

std::shared_ptr<CConfProxy> CConfController::GenerateProxy() {
  // The handle is taken even when the allocation fails: handles are never
  // reused.
  const uint64_t handle = ++m_handleCounter;
  CConfProxy* proxy = new (std::nothrow) CConfProxy(handle);
  if (proxy == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "confProxy is null.";
    return nullptr;
  }
  return std::shared_ptr<CConfProxy>(proxy);
}

void CConfController::AddProxy(uint64_t handle, const std::shared_ptr<CConfProxy>& proxy) {
  size_t count = 0;
  {
    MC_Lock_Guard hold(m_mapLock);
    m_proxies.emplace(handle, proxy);
    count = m_proxies.size();
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::NewConfProxy_i() handle=" << handle
                      << ", pProxy=" << tc_object_id(proxy.get()) << ", proxy_count=" << count;
}

uint64_t CConfController::FindConfId(uint32_t conf_id) {
  MC_Lock_Guard hold(m_mapLock);
  for (const auto& entry : m_proxies) {
    if (entry.second != nullptr && entry.second->conf_info().conf_id == conf_id) return entry.first;
  }
  return 0;
}

uint32_t CConfController::AddDataCallBack(WujConfUserCallback callback, uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::AddCallBack handle=" << handle
                      << ", callback=" << (callback != nullptr ? "true" : "false");
  if (!IsInited()) return TC_ERROR_NOT_AVAILABLE;
  std::shared_ptr<CConfProxy> proxy = GetConfProxy(handle);
  if (proxy == nullptr) return TC_ERROR_NOT_AVAILABLE;
  return proxy->AddDataCallback(callback);
}

void CConfController::DelConfProxy_i(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::DelConfProxy_i,begin confHandle=" << handle;
  std::shared_ptr<CConfProxy> proxy = GetConfProxy(handle);
  if (proxy != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::DelConfProxy_i delete handle=" << handle
                        << ", pProxy=" << tc_object_id(proxy.get());
    (void)ReleaseConfProxy(proxy);
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::DelConfProxy_i,end, proxy_count=" << proxy_count();
}

void CConfController::DestroyAllProxy() {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::DestroyAllProxy, Lock Proxy Success.";
  // Every call still waiting for "MAIN" gets its answer now: the library
  // is stopping (the exports answer "not initialised").
  CloseCalls(TC_ERROR_INIT_FAILED);
  std::vector<std::shared_ptr<CConfProxy>> proxies;
  std::vector<std::shared_ptr<CConfProxy>> released;
  {
    MC_Lock_Guard hold(m_mapLock);
    for (auto& entry : m_proxies) {
      if (entry.second != nullptr && entry.second->MarkReleased()) proxies.push_back(entry.second);
    }
    m_proxies.clear();
    released.swap(m_released);
  }
  // Released before the stop: torn down with what their release asked for.
  proxies.insert(proxies.end(), released.begin(), released.end());
  const size_t asked = released.size();
  // All closed before any wait: a call in flight on one conference may be
  // waiting for another's.
  for (const std::shared_ptr<CConfProxy>& proxy : proxies) proxy->CloseCalls(TC_ERROR_CALLER_CLOSED);
  for (size_t i = 0; i < proxies.size(); ++i) {
    const std::shared_ptr<CConfProxy>& proxy = proxies[i];
    // Nothing can start any more: what is in flight ends without "MAIN"
    // (every export answers at once now).
    proxy->WaitQuiet();
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::DestroyAllProxy()... delete pProxy="
                        << tc_object_id(proxy.get());
    TearDown(proxy, i >= proxies.size() - asked);
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfController::DestroyAllProxy, Unlock Proxy Success. size=" << proxy_count();
}

void CConfController::ReportStartCost(CConfProxy* proxy) {
  const uint32_t cost = start_cost_ms();
  if (cost >= CONF_MAIN_START_COST_REPORT_MS) proxy->ReportControllerCostTime(cost);
}
