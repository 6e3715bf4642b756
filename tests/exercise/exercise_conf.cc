// The data conference world: the application's own conferences through
// the wuj_conf_ exports (the library is brought up by MEDIA_Init and taken
// down by MEDIA_Uninit, so the application makes conferences while the
// layer is up). Each conference is made as an application makes one
// (wuj_conf_new with its sink callback, the send and decrypt functions,
// the negotiation that loads the sharing components with their component
// callback, the data callback, the session, the join); the packets it
// sends are carried by the application's conference network
// ("app-confnet") into another conference's wuj_conf_data_recv_package,
// where the decrypt function runs inside that call.
//
// Checked here: a release answered 0 makes the handle unknown at once
// (440000004) and nothing of the conference is delivered afterwards, save
// the callback the caller is in and one already running elsewhere; a
// removed send, decrypt or data function is called no more; wuj_conf_uninit
// answers 440000011 inside any callback of the layer; an unknown handle
// answers its function's unknown-handle code.
#include "tests/exercise/exercise_conf.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/apiproxy/wuj_conf_entry_registration.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "tests/exercise/exercise_faults.h"

namespace exercise {

namespace {

constexpr int kMaxConfs = 64;
constexpr int kMaxLiveConfs = 3;
constexpr size_t kConfQueueLimit = 2000;
constexpr uint32_t kSessionBase = 7000;

struct Conf {
  std::atomic<uint64_t> handle{0};
  Obj obj = 0;
  Obj send = 0, decrypt = 0, data = 0;
  std::atomic<bool> released{false};
  uint32_t sessionId = 0;
  std::atomic<uint64_t> delivered{0};
};

Conf g_confs[kMaxConfs];
std::atomic<int> g_confCount{0};
std::mutex g_confLock;
std::atomic<bool> g_up{false};
std::atomic<uint64_t> g_highestHandle{1000};
// The conference whose received packet this thread is handing over (its
// decrypt function runs inside that call).
thread_local Conf* t_receiving = nullptr;

Conf* ByHandle(uint64_t handle) {
  if (handle == 0) return nullptr;
  const int count = std::min(g_confCount.load(std::memory_order_acquire), kMaxConfs);
  for (int i = 0; i < count; ++i) {
    if (g_confs[i].handle.load(std::memory_order_acquire) == handle) return &g_confs[i];
  }
  return nullptr;
}

Conf* BySession(uint32_t session) {
  const int count = std::min(g_confCount.load(std::memory_order_acquire), kMaxConfs);
  for (int i = 0; i < count; ++i) {
    if (g_confs[i].sessionId == session && g_confs[i].handle.load() != 0) return &g_confs[i];
  }
  return nullptr;
}

// ---- the conference network ----

struct ConfPacket {
  int from;
  std::vector<uint8_t> bytes;
};

class ConfNetwork {
 public:
  void Start() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = true;
    }
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = false;
      queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void Send(int from, const uint8_t* data, uint32_t length) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!running_) return;
      if (queue_.size() >= kConfQueueLimit) queue_.pop_front();
      queue_.push_back(ConfPacket{from, std::vector<uint8_t>(data, data + length)});
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "app-confnet");
    std::unique_lock<std::mutex> hold(lock_);
    uint32_t turn = 0;
    int64_t nextBeat = MonotonicMs();
    while (true) {
      wake_.wait_for(hold, std::chrono::milliseconds(100), [this] { return !running_ || !queue_.empty(); });
      if (!running_) return;
      if (MonotonicMs() >= nextBeat) {
        // The application's own beat: heartbeats (answered on "MAIN") and
        // a data packet of one conference framed for another.
        nextBeat = MonotonicMs() + 150;
        hold.unlock();
        Beat(turn++);
        hold.lock();
        continue;
      }
      if (queue_.empty()) continue;
      ConfPacket p = std::move(queue_.front());
      queue_.pop_front();
      hold.unlock();
      // To another live conference, as a server would pass it on (or back
      // to the sender when it is alone).
      std::vector<int> live;
      const int count = std::min(g_confCount.load(), kMaxConfs);
      for (int i = 0; i < count; ++i) {
        if (g_confs[i].handle.load() != 0 && !g_confs[i].released.load() && i != p.from) live.push_back(i);
      }
      const int to = live.empty() ? p.from : live[turn++ % live.size()];
      Conf* conf = &g_confs[to];
      t_receiving = conf;
      {
        CallScope scope("wuj_conf_data_recv_package", "", true);
        scope.Answer(wuj_conf_data_recv_package(conf->handle.load(), p.bytes.data(),
                                                static_cast<uint32_t>(p.bytes.size())));
      }
      t_receiving = nullptr;
      hold.lock();
    }
  }

  void Beat(uint32_t turn) {
    std::vector<int> live;
    const int count = std::min(g_confCount.load(), kMaxConfs);
    for (int i = 0; i < count; ++i) {
      if (g_confs[i].handle.load() != 0 && !g_confs[i].released.load()) live.push_back(i);
    }
    for (int i : live) {
      CallScope scope("wuj_conf_heartbeat", "", true);
      scope.Answer(wuj_conf_heartbeat(g_confs[i].handle.load()));
    }
    if (live.size() < 2) return;
    Conf* from = &g_confs[live[turn % live.size()]];
    Conf* to = &g_confs[live[(turn + 1) % live.size()]];
    uint8_t buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    std::memcpy(buffer, "exercise", 8);
    uint32_t length = 8;
    uint32_t framed = 0;
    {
      CallScope scope("wuj_conf_data_add_t120_header", "", true);
      framed = wuj_conf_data_add_t120_header(from->handle.load(), static_cast<int32_t>(turn % 2), buffer, &length,
                                             sizeof(buffer));
      scope.Answer(framed);
    }
    if (framed != WUJ_CONF_OK || length == 0 || length > sizeof(buffer)) return;
    t_receiving = to;
    {
      CallScope scope("wuj_conf_data_recv_package", "", true);
      scope.Answer(wuj_conf_data_recv_package(to->handle.load(), buffer, length));
    }
    t_receiving = nullptr;
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<ConfPacket> queue_;
  bool running_ = false;
  std::thread thread_;
};

ConfNetwork g_confNet;

// ---- the callbacks ----

void OnSink(uint64_t user, uint32_t msg, uint32_t, int64_t, const void*, uint32_t) {
  Conf* conf = ByHandle(user);
  Delivery d(Cb::kConfSink, conf != nullptr ? conf->obj : 0, 0, 0, false, msg);
  if (conf != nullptr) conf->delivered.fetch_add(1);
  d.Host();
}

void OnComponent(uint64_t user, uint32_t msg, uint32_t, int64_t, const void*, uint32_t) {
  Conf* conf = ByHandle(user);
  Delivery d(Cb::kConfComponent, conf != nullptr ? conf->obj : 0, 0, 0, false, msg);
  d.Host();
}

void OnData(uint64_t user, uint32_t msg, uint32_t, int64_t, const void*, uint32_t) {
  Conf* conf = ByHandle(user);
  Delivery d(Cb::kConfData, conf != nullptr ? conf->obj : 0, conf != nullptr ? conf->data : 0, 0, false, msg);
  d.Host();
}

int32_t OnSend(uint32_t session, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  Conf* conf = BySession(session);
  {
    Delivery d(Cb::kConfSend, conf != nullptr ? conf->obj : 0, conf != nullptr ? conf->send : 0);
    d.Host();
  }
  if (conf != nullptr && data != nullptr && length > 0 && length < 65536) {
    g_confNet.Send(static_cast<int>(conf - g_confs), data, length);
  }
  return 0;
}

int32_t OnDecrypt(uint8_t*, uint32_t*, uint32_t, uint8_t) {
  Conf* conf = t_receiving;
  Delivery d(Cb::kConfDecrypt, conf != nullptr ? conf->obj : 0, conf != nullptr ? conf->decrypt : 0);
  d.Host();
  return 0;
}

void OnRecord() {
  Delivery d(Cb::kConfRecord, 0);
  d.Host();
}

// ---- answers ----

bool IsConfCode(int64_t answer) {
  const uint64_t a = static_cast<uint32_t>(answer);
  // The library's codes, and the components' own (440001xxx, 4400004xx).
  return a == 0 || (a >= 440000000u && a <= 440009999u) || a == 0xFFFFFFFFu || a == 10 || a == 21 || a == 1203;
}

void ExpectConfCode(const char* fn, int64_t answer) {
  if (!IsConfCode(answer)) {
    Fail(std::string("undocumented answer: ") + fn + " answered " + std::to_string(answer));
  }
}

// An unknown or released handle answers the function's unknown-handle code
// (440000004, or 440000002 where the header says so; 440000002 from any
// function once the library is stopping, or while the layer restarts it).
void ExpectUnknown(const char* fn, int64_t answer, uint32_t code) {
  if (!g_up.load()) return;
  const uint32_t a = static_cast<uint32_t>(answer);
  if (a != code && a != WUJ_CONF_ERR_NOT_INIT) {
    Fail(std::string("an unknown conference: ") + fn + " answered " + std::to_string(answer) + ", its header says " +
         std::to_string(code));
  }
}

// ---- operations ----

int NewConference(OpContext& c) {
  {
    int live = 0;
    const int count = std::min(g_confCount.load(), kMaxConfs);
    for (int i = 0; i < count; ++i) {
      if (g_confs[i].handle.load() != 0 && !g_confs[i].released.load()) ++live;
    }
    if (live >= kMaxLiveConfs || count >= kMaxConfs) return -1;
  }
  int at = -1;
  {
    std::lock_guard<std::mutex> hold(g_confLock);
    at = g_confCount.load();
    if (at >= kMaxConfs) return -1;
    Conf& conf = g_confs[at];
    conf.obj = NewObj("conference " + std::to_string(at));
    conf.send = NewObj("conference " + std::to_string(at) + " send function");
    conf.decrypt = NewObj("conference " + std::to_string(at) + " decrypt function");
    conf.data = NewObj("conference " + std::to_string(at) + " data callback");
    conf.released.store(false);
    conf.sessionId = kSessionBase + static_cast<uint32_t>(at);
    conf.handle.store(0);
    g_confCount.store(at + 1);
  }
  Conf& conf = g_confs[at];
  WujConfInfo info;
  std::memset(&info, 0, sizeof(info));
  info.conf_id = 500 + static_cast<uint32_t>(at);
  info.userid = 1 + static_cast<uint32_t>(at);
  std::snprintf(info.site_id, sizeof(info.site_id), "EXER");
  std::snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "127.0.0.1");
  uint64_t handle = 0;
  Reopening(conf.obj);
  const uint32_t made = Invoke("wuj_conf_new", "conf " + std::to_string(info.conf_id), [&] { return wuj_conf_new(OnSink, &info, 5189, &handle); });
  Reopened(conf.obj);
  ExpectConfCode("wuj_conf_new", made);
  if (made != WUJ_CONF_OK || handle == 0) return -1;
  if (ByHandle(handle) != nullptr) Fail("wuj_conf_new gave handle " + std::to_string(handle) + " again");
  conf.handle.store(handle, std::memory_order_release);
  uint64_t highest = g_highestHandle.load();
  while (handle > highest && !g_highestHandle.compare_exchange_weak(highest, handle)) {
  }
  const std::string h = "conference " + std::to_string(handle);
  ExpectConfCode("wuj_conf_data_reg_send_package_callback",
                 Invoke("wuj_conf_data_reg_send_package_callback", h, [&] { return wuj_conf_data_reg_send_package_callback(handle, 1, OnSend); }));
  ExpectConfCode("wuj_conf_data_reg_recv_package_decrypt_callback",
                 Invoke("wuj_conf_data_reg_recv_package_decrypt_callback", h, [&] { return wuj_conf_data_reg_recv_package_decrypt_callback(handle, 1, OnDecrypt); }));
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  if (record != nullptr) {
    const uint32_t coms = c.rng.PickOf<uint32_t>({514, 515, 2, 512});
    ExpectConfCode("wuj_conf_get_negotiate_data",
                   Invoke("wuj_conf_get_negotiate_data", h + " coms " + std::to_string(coms), [&] { return wuj_conf_get_negotiate_data(handle, record, coms, OnComponent); }));
    if (c.rng.OneIn(2)) {
      ExpectConfCode("wuj_conf_set_negotiate_data", Invoke("wuj_conf_set_negotiate_data", h, [&] { return wuj_conf_set_negotiate_data(handle, record); }));
    }
    conf_negotiate_record_drop_use(record);
  }
  ExpectConfCode("wuj_conf_set_data_callback", Invoke("wuj_conf_set_data_callback", h, [&] { return wuj_conf_set_data_callback(OnData, handle); }));
  WujConfSessionInfo session;
  std::memset(&session, 0, sizeof(session));
  session.channelId = 0x01020300u + static_cast<uint32_t>(at);
  session.sessionId = conf.sessionId;
  session.userNo = 2000u + static_cast<uint32_t>(at);
  std::snprintf(session.serverIp, sizeof(session.serverIp), "127.0.0.1");
  std::snprintf(session.udpPort, sizeof(session.udpPort), "9");
  ExpectConfCode("wuj_conf_init_session", Invoke("wuj_conf_init_session", h, [&] { return wuj_conf_init_session(handle, &session); }));
  if (c.rng.OneIn(2)) ExpectConfCode("wuj_conf_join", Invoke("wuj_conf_join", h, [&] { return wuj_conf_join(handle); }));
  return at;
}

void OpNewConference(OpContext& c) { NewConference(c); }

void ReleaseConference(Conf* conf, const std::string& why) {
  const uint64_t handle = conf->handle.load();
  const uint64_t t0 = Tick();
  const uint32_t answer = Invoke("wuj_conf_release", "conference " + std::to_string(handle) + why, [&] { return wuj_conf_release(handle); });
  if (!g_up.load()) return;
  ExpectAnswer("wuj_conf_release", answer, {WUJ_CONF_OK, WUJ_CONF_ERR_NULL});
  if (answer != WUJ_CONF_OK) return;
  if (!conf->released.exchange(true)) Ended(conf->obj, "wuj_conf_release(" + std::to_string(handle) + ")", t0);
  // Unknown to every function at once.
  const uint32_t after = wuj_conf_as_set_capture_trace(handle, 0);
  if (after != WUJ_CONF_ERR_NULL && g_up.load()) {
    Fail("a released conference's handle answered " + std::to_string(after) + " to wuj_conf_as_set_capture_trace");
  }
}

void OpRelease(OpContext& c) {
  ConfArg a = PickConference(c);
  Conf* conf = ByHandle(a.handle);
  if (conf != nullptr && !a.unknown) {
    ReleaseConference(conf, "");
    return;
  }
  const uint32_t answer = Invoke("wuj_conf_release", a.text, [&] { return wuj_conf_release(a.handle); });
  ExpectUnknown("wuj_conf_release", answer, WUJ_CONF_ERR_NULL);
}

void OpHeartbeat(OpContext& c) {
  ConfArg a = PickConference(c);
  const uint32_t answer = Invoke("wuj_conf_heartbeat", a.text, [&] { return wuj_conf_heartbeat(a.handle); });
  if (a.unknown) {
    ExpectUnknown("wuj_conf_heartbeat", answer, WUJ_CONF_ERR_NOT_INIT);
    return;
  }
  ExpectAnswer("wuj_conf_heartbeat", answer, {WUJ_CONF_OK, WUJ_CONF_ERR_NO_RESOURCE, WUJ_CONF_ERR_NOT_INIT});
}

// The send, decrypt and data functions replaced or removed: a removed one
// is called no more once the call returned.
void OpConfCallbacks(OpContext& c) {
  ConfArg a = PickConference(c);
  Conf* conf = ByHandle(a.handle);
  const bool remove = c.rng.OneIn(3);
  const uint32_t which = c.rng.Below(3);
  Obj obj = conf == nullptr ? 0 : which == 0 ? conf->send : which == 1 ? conf->decrypt : conf->data;
  const uint64_t t0 = Tick();
  if (!remove) Reopening(obj);
  uint32_t answer = 0;
  const std::string args = a.text + (remove ? " null" : "");
  switch (which) {
    case 0:
      answer = Invoke("wuj_conf_data_reg_send_package_callback", args, [&] { return wuj_conf_data_reg_send_package_callback(a.handle, 1, remove ? nullptr : OnSend); });
      break;
    case 1:
      answer = Invoke("wuj_conf_data_reg_recv_package_decrypt_callback", args, [&] { return wuj_conf_data_reg_recv_package_decrypt_callback(a.handle, 1, remove ? nullptr : OnDecrypt); });
      break;
    default:
      answer = Invoke("wuj_conf_set_data_callback", args, [&] { return wuj_conf_set_data_callback(remove ? nullptr : OnData, a.handle); });
      break;
  }
  if (!remove) Reopened(obj);
  ExpectConfCode("wuj_conf_ callback registration", answer);
  if (answer == WUJ_CONF_OK && remove && conf != nullptr && !a.unknown) {
    Ended(obj, "the removal of conference " + std::to_string(a.handle) + "'s function " + std::to_string(which), t0);
  }
}

void OpRecordCallback(OpContext& c) {
  ConfArg a = PickConference(c);
  const int32_t compt = c.rng.PickOf<int32_t>({2, 512, 0, 7});
  const uint32_t answer = Invoke("wuj_conf_reg_record_callback", a.text + " compt " + std::to_string(compt),
                                 [&] { return wuj_conf_reg_record_callback(a.handle, compt, reinterpret_cast<void*>(&OnRecord)); });
  ExpectConfCode("wuj_conf_reg_record_callback", answer);
}

void OpUninitInside(OpContext& c) {
  if (!c.insideCallback) return;
  const uint32_t answer = Invoke("wuj_conf_uninit", "inside", [] { return wuj_conf_uninit(); });
  ExpectAnswer("wuj_conf_uninit", answer, {WUJ_CONF_ERR_IN_CALLBACK});
}

void OpInitAgain(OpContext& c) {
  WujConfInitParam param;
  std::memset(&param, 0, sizeof(param));
  param.sdk_log_level = 9;
  const bool null = c.rng.OneIn(3);
  const uint32_t answer = Invoke("wuj_conf_init", null ? "null" : "logs off", [&] { return wuj_conf_init(null ? nullptr : &param); });
  // The media layer brought the library up already.
  if (g_up.load()) ExpectAnswer("wuj_conf_init", answer, {WUJ_CONF_ERR_NOT_INIT});
}

}  // namespace

ConfArg PickConference(OpContext& c) {
  ConfArg a;
  std::vector<int> live, gone;
  const int count = std::min(g_confCount.load(), kMaxConfs);
  for (int i = 0; i < count; ++i) {
    if (g_confs[i].handle.load() == 0) continue;
    (g_confs[i].released.load() ? gone : live).push_back(i);
  }
  const uint32_t draw = c.rng.Below(100);
  if (!live.empty() && draw < 75) {
    a.handle = g_confs[c.rng.Pick(live)].handle.load();
    a.text = "conference " + std::to_string(a.handle);
    return a;
  }
  a.unknown = true;
  if (!gone.empty() && draw < 88) {
    a.handle = g_confs[c.rng.Pick(gone)].handle.load();
    a.text = "conference " + std::to_string(a.handle) + " (released)";
    return a;
  }
  a.handle = c.rng.PickOf<uint64_t>({0, 1, 999, g_highestHandle.load() + 500, ~0ull});
  a.text = "conference " + std::to_string(a.handle) + " (never given)";
  return a;
}

bool ConfLibraryUp() { return g_up.load(); }

void ConfProcessStart() { WujConfSetEntryPoints(WujConfExportEntryPoints()); }

bool ConfRoundStart(Rng&) {
  for (int i = 0; i < kMaxConfs; ++i) {
    g_confs[i].handle.store(0);
    g_confs[i].released.store(false);
  }
  g_confCount.store(0);
  g_up.store(true);
  g_confNet.Start();
  return true;
}

void ConfRoundEnd(Rng&) {
  const int count = std::min(g_confCount.load(), kMaxConfs);
  for (int i = 0; i < count; ++i) {
    Conf& conf = g_confs[i];
    if (conf.handle.load() == 0 || conf.released.load()) continue;
    ReleaseConference(&conf, " (the round's end)");
  }
  g_confNet.Stop();
  g_up.store(false);
}

void RegisterConfOps() {
  RegisterOps({
      {"conf: a new conference", 2, 3, true, OpNewConference},
      {"conf: release a conference", 2, 3, true, OpRelease},
      {"conf: a heartbeat", 2, 3, true, OpHeartbeat},
      {"conf: the send, decrypt and data functions", 2, 2, true, OpConfCallbacks},
      {"conf: the record callback", 2, 1, true, OpRecordCallback},
      {"conf: wuj_conf_uninit inside a callback", 2, 2, true, OpUninitInside},
      {"conf: wuj_conf_init again", 2, 1, true, OpInitAgain},
  });
}

}  // namespace exercise
