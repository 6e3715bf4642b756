// CConfController: the single controller of the data conference. It owns
// the "MAIN" thread, on which the node controller of the multipoint core,
// every conference proxy and every component run; it keeps the map from
// conference handles (1001 upwards, never reused) to proxies; and, being a
// CBaseSynCaller itself, it creates and deletes proxies on "MAIN" for
// callers on any other thread.
//
// The "MAIN" loop, once per pass: one heartbeat of the node controller's
// engine "NC" (the only place the loop sleeps: its idle time, 45 ms, or 3 ms
// in fast mode), the controller's own queued calls, then for each proxy in
// ascending handle order its queued calls and its sink-message timer.
//
// Locks: the map lock guards the map and the list of released proxies;
// "MAIN" adds to the map, a release on any thread moves a proxy from the map
// to the released list at once, and each is taken only around the change or
// the lookup. ExitController does not hold it while it waits for "MAIN" to
// end, so a creation under way on "MAIN" finishes instead of being left
// late. The init lock guards the initialised flag's writes.
//
// A released proxy is torn down by "MAIN" between its passes (never inside
// a call into the application), once no export uses it and no delivery of
// it is in flight on another thread (CConfProxy::Quiet); meanwhile "MAIN"
// still serves the calls that found it before its release. At its end
// "MAIN" releases every proxy left, answers the calls still queued, waits
// until each is quiet (nothing can start any more by then) and tears them
// down.
#ifndef DATACONF_APIPROXY_CONF_CONTROLLER_H
#define DATACONF_APIPROXY_CONF_CONTROLLER_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dataconf/apiproxy/apiproxy_codes.h"
#include "dataconf/apiproxy/base_syn_caller.h"
#include "dataconf/apiproxy/call_msg.h"
#include "dataconf/conflogic/wuj_conf_info.h"
#include "dataconf/mcs/mc_thread.h"

class CConfProxy;

// The thread name ("MEETING_MAIN" for the kernel and the logs).
constexpr const char* CONF_MAIN_THREAD_NAME = "MAIN";
constexpr uint32_t CONF_MAIN_START_WAIT_MS = 15000;
constexpr uint32_t CONF_MAIN_STOP_WAIT_MS = 8000;
// A start of "MAIN" at least this slow is reported to each new logic.
constexpr uint32_t CONF_MAIN_START_COST_REPORT_MS = 10000;
// The handle before the first one.
constexpr uint64_t CONF_HANDLE_BASE = 1000;

class CConfController : public CBaseSynCaller, public MC_Thread {
 public:
  CConfController();
  // Stops a "MAIN" that is still running.
  ~CConfController() override;

  // The controller of the process (the exported functions' one).
  static CConfController& Instance();

  // Starts "MAIN" (waiting up to 15000 ms for its loop) and marks the
  // controller initialised: 0, or 440000002 when already initialised. The
  // log level is not used. Any thread but "MAIN".
  uint32_t InitController(uint32_t log_level);
  // Sets the initialised flag (under the init lock).
  void UpdateInitStatus(bool inited);
  bool IsInited() const { return m_bInited.load(std::memory_order_acquire); }
  // Stops "MAIN" (8000 ms, then left to end late): the loop ends its pass, deletes
  // every proxy and shuts the node controller down. Clears the flag. Any
  // thread but "MAIN".
  void ExitController();

  // Creates a proxy on "MAIN" for `info` (2008 bytes, copied); a proxy of the
  // same conf_id is deleted first. 0 and the handle in *handle_out (written
  // here, after the call completed), 440000003 when not initialised or
  // short of memory, 440000005 on time-out, or the initialisation's result.
  // Any thread but "MAIN".
  uint32_t NewConfProxy(WujConfUserCallback callback, const WujConfInfo* info, uint32_t options,
                        uint64_t* handle_out);
  // Gives the proxy of `handle` its data callback on "MAIN": 0, 440000002
  // for an unknown handle, 440000003 when not initialised. Any thread but
  // "MAIN".
  uint32_t ConfAddDataCallback(WujConfUserCallback callback, uint64_t handle);
  // Releases the proxy of `handle` (ReleaseConfProxy) and, outside the
  // layer's calls into the application and off "MAIN", waits until "MAIN"
  // has torn it down: 0, also for an unknown handle. Any thread.
  uint32_t DelConfProxy(uint64_t handle);
  // Takes `proxy` out of the map at once, closes its deliveries and hands it
  // to "MAIN" for its teardown; on "MAIN" outside any delivery a quiet
  // proxy is torn down at once. False when it was released already. Any
  // thread.
  bool ReleaseConfProxy(const std::shared_ptr<CConfProxy>& proxy);
  // The proxy of `handle`, or null. Any thread; the pointer is valid while
  // nothing deletes that proxy (the exports serialise with deletion).
  CConfProxy* FindConfProxy(uint64_t handle);
  // As FindConfProxy, holding the proxy alive for as long as the caller
  // keeps the pointer, even if "MAIN" deletes it from the map meanwhile.
  std::shared_ptr<CConfProxy> GetConfProxy(uint64_t handle);
  // Accepted and not used.
  void SetLocalIp(const char* address);

  // What InitController measured for starting "MAIN", in milliseconds.
  uint32_t start_cost_ms() const { return m_startCost.load(std::memory_order_acquire); }
  // Proxies in the map. Any thread.
  size_t proxy_count();
  // Released proxies not yet torn down. Any thread.
  size_t released_count();

  // "MAIN": serves the controller call types 50 to 53 and 70.
  void HandleCallMsg(CCallMsg* msg) override;

 protected:
  void thread_run() override;
  // The clock the start cost is measured on (tests script it).
  virtual uint32_t Tick();

 private:
  typedef std::map<uint64_t, std::shared_ptr<CConfProxy>> ProxyMap;

  // Runs `msg` at once on "MAIN", else posts it and waits; the outcome, and
  // whether the call ran to its end.
  uint32_t RunOnMain(CProxyCallMsg* msg, bool* completed);
  void StartComponentThread();
  void ComponentThreadLinux();
  void NewConfProxy_i(CProxyCallMsg* msg);
  void NewConfProxySingle_i(CProxyCallMsg* msg);
  std::shared_ptr<CConfProxy> GenerateProxy();
  void AddProxy(uint64_t handle, const std::shared_ptr<CConfProxy>& proxy);
  // The handle of the proxy whose conference has `conf_id`, or 0.
  uint64_t FindConfId(uint32_t conf_id);
  uint32_t AddDataCallBack(WujConfUserCallback callback, uint64_t handle);
  void DelConfProxy_i(uint64_t handle);
  void DestroyAllProxy();
  // "MAIN", between passes: the calls of the released proxies, and the
  // teardown of those that are quiet.
  void ServeReleased();
  // "MAIN": `proxy` released and quiet; `release` runs what the release asks
  // for before the exit (the annotation resources).
  void TearDown(const std::shared_ptr<CConfProxy>& proxy, bool release);
  void ReportStartCost(CConfProxy* proxy);

  ProxyMap m_proxies;
  // Released, waiting for their teardown on "MAIN" (under the map lock).
  std::vector<std::shared_ptr<CConfProxy>> m_released;
  std::atomic<bool> m_bInited{false};
  std::atomic<pthread_t> m_mainThreadID{};
  MC_Event m_startEvent;
  MC_Critical_Section m_mapLock;
  std::recursive_mutex m_initLock;
  // Advanced only on "MAIN".
  uint64_t m_handleCounter = CONF_HANDLE_BASE;
  std::atomic<uint32_t> m_startCost{0};
};

#endif  // DATACONF_APIPROXY_CONF_CONTROLLER_H
