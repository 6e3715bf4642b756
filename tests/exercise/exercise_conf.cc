// The data conference world: the application's own conferences through
// the wuj_conf_ exports (the library is brought up by MEDIA_Init and taken
// down by MEDIA_Uninit, so the application makes conferences while the
// layer is up). Each conference is made as an application makes one
// (wuj_conf_new with its sink callback, the send and decrypt functions,
// the negotiation that loads the sharing components with their component
// callback, the data callback, the session, the join) and meets the others
// in one meeting: the application's conference network ("app-confnet")
// plays the conference server for them, as a real meeting's server does
// for the wire. The layer opens no socket: what a conference's send
// function is handed, the application frames (wuj_conf_data_add_t120_header,
// inside the send function) and gives the server, which answers the
// registry's requests (a key or object registered: its confirm to the
// requester, its indication to everybody), passes updates and user data on
// to the others, and brings a conference whose session opened later up to
// date with what changed the registry before; every frame it hands a
// conference goes into wuj_conf_data_recv_package, where the decrypt
// function runs inside that call. The conferences draw on a shared
// whiteboard (the document-share component the negotiation loads): a
// document, its pages, the page shown to everybody and strokes on it, by
// the operations and by the presenter ("app-presenter", a stroke now and
// then), so the registry's traffic flows, and each conference's display
// surface, redrawn, raises the surface notice (2808) that goes to its data
// callback.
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
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/apiproxy/wuj_conf_entry_registration.h"
#include "dataconf/component_contract.h"
#include "dataconf/component_records.h"
#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/mcs/mc_byte_stream.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "tests/exercise/exercise_faults.h"

namespace exercise {

namespace {

constexpr int kMaxConfs = 64;
constexpr int kMaxLiveConfs = 3;
constexpr size_t kConfQueueLimit = 2000;
constexpr uint32_t kSessionBase = 7000;
constexpr uint32_t kUserNoBase = 2000;
// A whiteboard page in twips (640 x 360 pixels at its 163 pixels an inch).
constexpr int32_t kPageWidth = 5654;
constexpr int32_t kPageHeight = 3180;
// The channel the document-share component's session uses, and the type of
// the user data the server passes between the conferences.
constexpr uint8_t kBoardChannel = 4;
constexpr uint8_t kUserDataType = 5;
// A newcomer's link settles this long after its session opened before the
// server sends it what changed the registry (at once with its first frame).
constexpr int64_t kLinkSettleMs = 500;
// What the server keeps of the registry's history (a round makes far less).
constexpr size_t kHistoryLimit = 4000;
constexpr uint32_t kFrameRoom = 2048;

struct Conf {
  std::atomic<uint64_t> handle{0};
  Obj obj = 0;
  Obj send = 0, decrypt = 0, data = 0;
  std::atomic<bool> released{false};
  uint32_t sessionId = 0;
  uint64_t userNo = 0;
  std::atomic<uint64_t> delivered{0};
  // When its session opened (0: not yet): the server's peer from then on.
  std::atomic<int64_t> linkedAtMs{0};
  // The whiteboard it shows: the document and page (0: none yet), and
  // whether its display surface was set. Read and written under boardLock,
  // never held across a call.
  std::mutex boardLock;
  std::atomic<bool> board{false};  // the negotiation loaded the whiteboard
  bool canvas = false;
  uint32_t doc = 0;
  uint32_t page = 0;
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

bool Live(const Conf& conf) { return conf.handle.load() != 0 && !conf.released.load(); }

// ---- the conference server ----

// What the server does for the wire, for the conferences of one round: its
// registry (key names to ids, object names to their 1-based indexes), the
// PDUs that changed it, in order (a newcomer gets them), and each peer's
// frame numbers. The network thread's alone.
class ConfServer {
 public:
  void Reset() {
    keys_.clear();
    history_.clear();
    for (Peer& p : peers_) p = Peer();
  }

  // A frame a conference sent (its send function's packet, framed).
  void HandleFrame(int from, const uint8_t* frame, uint32_t length) {
    MC_Udp_Header_View view;
    if (!mc_read_udp_header(frame, length, &view) || view.header_length + view.payload_length > length) return;
    if (!peers_[from].current) Replay(from);
    HandlePdu(from, frame + view.header_length, view.payload_length);
  }

  // Newcomers whose link has settled get the registry's history.
  void ReplayDue() {
    const int64_t now = MonotonicMs();
    const int count = std::min(g_confCount.load(), kMaxConfs);
    for (int i = 0; i < count; ++i) {
      const int64_t linked = g_confs[i].linkedAtMs.load();
      if (!peers_[i].current && linked != 0 && now >= linked + kLinkSettleMs && Live(g_confs[i])) Replay(i);
    }
  }

  // User data of the meeting's own (another client's, as the server passes
  // it on) to every conference brought up to date.
  void UserData(uint32_t turn) {
    uint8_t body[24];
    for (uint32_t i = 0; i < sizeof(body); ++i) body[i] = static_cast<uint8_t>(turn * 7 + i * 13);
    MC_Header_Args args;
    args.channel_id = kBoardChannel;
    args.is_reliable = true;
    args.priority = 1;
    args.packet_type = kUserDataType;
    args.data = body;
    args.data_length = sizeof(body);
    MC_Packet packet;
    if (set_header_data(&packet, args) != 0 || packet.m_data == nullptr) return;
    ToEveryone(-1, packet.m_data, packet.m_data_length);
  }

 private:
  struct Peer {
    bool current = false;  // brought up to date: gets what changes from now on
    uint32_t sequence = 0;
  };
  struct KeyState {
    uint16_t id = 0;
    uint16_t next_index = 0;
    std::map<std::string, uint16_t> objects;
  };

  void HandlePdu(int from, const uint8_t* pdu, uint32_t length) {
    MC_Packet packet;
    MC_Body_Location where;
    if (!packet.assign(pdu, length) || length < MC_PDU_BASE_HEADER || find_body(&packet, &where) != 0) return;
    const uint8_t type = pdu[2];
    const uint8_t channel = pdu[3];
    const bool uniform = (pdu[0] & 0x08) != 0;
    const uint8_t* body = packet.m_data + where.body_offset;
    switch (type) {
      case MC_PDU_REG_REGISTER_KEY_REQ:
        RegisterKey(from, channel, body, where.body_length);
        return;
      case MC_PDU_REG_REGISTER_OBJ_REQ:
        RegisterObjects(from, channel, body, where.body_length);
        return;
      case MC_PDU_REG_DELETE_KEY_REQ:
      case MC_PDU_REG_DELETE_OBJ_REQ: {
        MC_Byte_Stream copy(0);
        copy.write(body, where.body_length);
        Announce(type == MC_PDU_REG_DELETE_KEY_REQ ? MC_PDU_REG_DELETE_KEY_IND : MC_PDU_REG_DELETE_OBJ_IND, channel, copy);
        return;
      }
      case MC_PDU_KEEP_ALIVE_REQ:
        return;
      default:
        break;
    }
    const bool update = type == MC_PDU_PARAMETER_UPDATE || type == MC_PDU_EDIT_UPDATE || type == MC_PDU_EDIT_UPDATE_EX;
    if (type >= 128 && !update) return;
    if (update) Remember(pdu, length);
    ToEveryone(uniform ? -1 : from, pdu, length);
  }

  void RegisterKey(int from, uint8_t channel, const uint8_t* body, uint32_t length) {
    IMCC_Pdu_Reg_Register_Key_Req req;
    MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
    req.decode(&in);
    KeyState& key = keys_[req.key_name];
    if (key.id == 0) key.id = static_cast<uint16_t>(keys_.size());
    IMCC_Pdu_Reg_Register_Key_Cfm cfm;
    std::memcpy(cfm.key_name, req.key_name, sizeof(cfm.key_name));
    cfm.permission = req.permission;
    cfm.monitor_channel = req.monitor_channel;
    cfm.owner_node_id = req.owner_node_id;
    cfm.key_id = key.id;
    cfm.result = 0;
    MC_Byte_Stream answer(0);
    answer.write_u32(0);  // the leading word a server's confirm carries
    cfm.encode(&answer);
    SendBody(from, MC_PDU_REG_REGISTER_KEY_CFM, channel, answer);
    MC_Byte_Stream ind(0);
    cfm.IMCC_Pdu_Reg_Register_Key_Ind::encode(&ind);
    Announce(MC_PDU_REG_REGISTER_KEY_IND, channel, ind);
  }

  void RegisterObjects(int from, uint8_t channel, const uint8_t* body, uint32_t length) {
    IMCC_Pdu_Reg_Register_Obj_Cfm cfm;
    MC_Byte_Stream in(const_cast<uint8_t*>(body), 0, length);
    cfm.IMCC_Pdu_Reg_Register_Obj_Req::decode(&in);
    KeyState& key = keys_[cfm.key_name];
    if (key.id == 0) key.id = static_cast<uint16_t>(keys_.size());
    for (uint32_t i = 0; cfm.objects != nullptr && i < cfm.number_of_objects; ++i) {
      MC_Reg_Obj_Record* object = cfm.objects[i];
      if (object == nullptr) continue;
      uint16_t& index = key.objects[object->name];
      if (index == 0) index = ++key.next_index;
      object->obj_id = index;
    }
    MC_Byte_Stream answer(0);
    answer.write_u32(0);
    cfm.encode(&answer);
    SendBody(from, MC_PDU_REG_REGISTER_OBJ_CFM, channel, answer);
    MC_Byte_Stream ind(0);
    cfm.IMCC_Pdu_Reg_Register_Obj_Req::encode(&ind);
    Announce(MC_PDU_REG_REGISTER_OBJ_IND, channel, ind);
  }

  // The server's own PDUs go as reliable key packets of priority 1.
  static bool MakePdu(uint8_t type, uint8_t channel, const MC_Byte_Stream& body, MC_Packet* packet) {
    MC_Header_Args args;
    args.channel_id = channel;
    args.is_reliable = true;
    args.is_key_packet = true;
    args.priority = 1;
    args.packet_type = type;
    args.data = body.data();
    args.data_length = static_cast<uint16_t>(body.cur_pos());
    return set_header_data(packet, args) == 0 && packet->m_data != nullptr;
  }

  void SendBody(int to, uint8_t type, uint8_t channel, const MC_Byte_Stream& body) {
    MC_Packet packet;
    if (MakePdu(type, channel, body, &packet)) SendPdu(to, packet.m_data, packet.m_data_length);
  }

  void Announce(uint8_t type, uint8_t channel, const MC_Byte_Stream& body) {
    MC_Packet packet;
    if (!MakePdu(type, channel, body, &packet)) return;
    Remember(packet.m_data, packet.m_data_length);
    ToEveryone(-1, packet.m_data, packet.m_data_length);
  }

  void Remember(const uint8_t* pdu, uint32_t length) {
    if (history_.size() < kHistoryLimit) history_.emplace_back(pdu, pdu + length);
  }

  // To every live conference brought up to date but `except`.
  void ToEveryone(int except, const uint8_t* pdu, uint32_t length) {
    const int count = std::min(g_confCount.load(), kMaxConfs);
    for (int i = 0; i < count; ++i) {
      if (i != except && peers_[i].current) SendPdu(i, pdu, length);
    }
  }

  // The registry as it stands, in the order it came about.
  void Replay(int to) {
    peers_[to].current = true;
    for (const std::vector<uint8_t>& pdu : history_) SendPdu(to, pdu.data(), static_cast<uint32_t>(pdu.size()));
  }

  // One frame (the core's UDP header, the PDU) into the conference.
  void SendPdu(int to, const uint8_t* pdu, uint32_t length) {
    Conf* conf = &g_confs[to];
    if (!Live(*conf) || length > 0xFFFFu) return;
    std::vector<uint8_t> frame(MC_UDP_HEADER_SIZE + length);
    frame[0] = MC_UDP_KIND_DATA;
    frame[2] = static_cast<uint8_t>(length >> 8);
    frame[3] = static_cast<uint8_t>(length);
    const uint32_t sequence = ++peers_[to].sequence;
    for (int i = 0; i < 4; ++i) frame[8 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
    std::memcpy(frame.data() + MC_UDP_HEADER_SIZE, pdu, length);
    t_receiving = conf;
    {
      CallScope scope("wuj_conf_data_recv_package", "", true);
      scope.Answer(wuj_conf_data_recv_package(conf->handle.load(), frame.data(), static_cast<uint32_t>(frame.size())));
    }
    t_receiving = nullptr;
  }

  std::map<std::string, KeyState> keys_;
  std::deque<std::vector<uint8_t>> history_;
  Peer peers_[kMaxConfs];
};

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
      queue_.clear();
    }
    server_.Reset();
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
  // A framed packet of conference `from`, toward the server.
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
        // The application's own beat: heartbeats (answered on "MAIN"),
        // newcomers brought up to date, a keep-alive and user data.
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
      server_.HandleFrame(p.from, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
      hold.lock();
    }
  }

  void Beat(uint32_t turn) {
    std::vector<int> live;
    const int count = std::min(g_confCount.load(), kMaxConfs);
    for (int i = 0; i < count; ++i) {
      if (Live(g_confs[i])) live.push_back(i);
    }
    for (int i : live) {
      CallScope scope("wuj_conf_heartbeat", "", true);
      scope.Answer(wuj_conf_heartbeat(g_confs[i].handle.load()));
    }
    server_.ReplayDue();
    if (live.empty()) return;
    // A keep-alive toward the server, framed by the conference as the media
    // layer frames its own (the server drops it), every other beat; user
    // data of the meeting to the conferences on the others.
    if (turn % 2 == 1) {
      server_.UserData(turn);
      return;
    }
    Conf* from = &g_confs[live[(turn / 2) % live.size()]];
    uint8_t buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    std::memcpy(buffer, "exercise", 8);
    uint32_t length = 8;
    uint32_t framed = 0;
    {
      CallScope scope("wuj_conf_data_add_t120_header", "", true);
      framed = wuj_conf_data_add_t120_header(from->handle.load(), 1, buffer, &length, sizeof(buffer));
      scope.Answer(framed);
    }
    if (framed != WUJ_CONF_OK || length == 0 || length > sizeof(buffer)) return;
    server_.HandleFrame(static_cast<int>(from - g_confs), buffer, length);
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<ConfPacket> queue_;
  bool running_ = false;
  std::thread thread_;
  ConfServer server_;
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

// A packet handed to the function of another conference than its own
// (the send function of a conference whose session id is not the
// packet's, the decrypt function of a conference other than the one whose
// wuj_conf_data_recv_package is running), counted for the round's report.
std::atomic<uint64_t> g_foreignSends{0};
std::atomic<uint64_t> g_foreignDecrypts{0};

// `owner`: the conference whose registered function the layer called
// (each conference registers a function of its own, so a delivery is
// judged against the registration it came through). The packet goes to
// the server framed, as the media layer frames it: the framing is a call
// from inside the send function, on the packet's own conference.
int32_t OnSend(Conf* owner, uint32_t session, const uint8_t* data, uint32_t length) {
  Conf* conf = BySession(session);
  {
    Delivery d(Cb::kConfSend, owner->obj, owner->send);
    d.Host();
  }
  if (conf != owner) g_foreignSends.fetch_add(1);
  if (conf == nullptr || data == nullptr || length == 0 || length + MC_UDP_HEADER_SIZE > kFrameRoom) return 0;
  uint8_t buffer[kFrameRoom];
  std::memcpy(buffer, data, length);
  uint32_t framed = length;
  uint32_t answer = 0;
  {
    CallScope scope("wuj_conf_data_add_t120_header", "", true);
    answer = wuj_conf_data_add_t120_header(conf->handle.load(), 0, buffer, &framed, kFrameRoom);
    scope.Answer(answer);
  }
  if (answer != WUJ_CONF_OK || framed == 0 || framed > kFrameRoom) return -1;
  g_confNet.Send(static_cast<int>(conf - g_confs), buffer, framed);
  return 0;
}

int32_t OnDecrypt(Conf* owner) {
  if (t_receiving != owner) g_foreignDecrypts.fetch_add(1);
  Delivery d(Cb::kConfDecrypt, owner->obj, owner->decrypt);
  d.Host();
  return 0;
}

template <int I>
int32_t SendOf(uint32_t session, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  return OnSend(&g_confs[I], session, data, length);
}
template <int I>
int32_t DecryptOf(uint8_t*, uint32_t*, uint32_t, uint8_t) {
  return OnDecrypt(&g_confs[I]);
}
template <int... I>
constexpr std::array<WujConfSendPktCallback, sizeof...(I)> SendTable(std::integer_sequence<int, I...>) {
  return {&SendOf<I>...};
}
template <int... I>
constexpr std::array<WujConfDecryptCallback, sizeof...(I)> DecryptTable(std::integer_sequence<int, I...>) {
  return {&DecryptOf<I>...};
}
constexpr std::array<WujConfSendPktCallback, kMaxConfs> kSendFunctions = SendTable(std::make_integer_sequence<int, kMaxConfs>());
constexpr std::array<WujConfDecryptCallback, kMaxConfs> kDecryptFunctions =
    DecryptTable(std::make_integer_sequence<int, kMaxConfs>());

WujConfSendPktCallback SendFunction(const Conf* conf) { return kSendFunctions[conf - g_confs]; }
WujConfDecryptCallback DecryptFunction(const Conf* conf) { return kDecryptFunctions[conf - g_confs]; }

// Handed to the components by wuj_conf_reg_record_callback; no component
// fills a record yet (the header says so), so it is not expected to come.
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

// ---- the whiteboard ----

std::string BoardArgs(const Conf* conf, const std::string& rest) {
  return "conference " + std::to_string(conf->handle.load()) + ", user " + std::to_string(conf->userNo) + ", " + rest;
}

// One whiteboard call; `quiet` keeps the presenter's many calls out of the
// log of calls (watched and counted all the same).
template <typename F>
uint32_t BoardCall(bool quiet, const char* function, const std::string& args, F&& f) {
  CallScope scope(function, quiet ? std::string() : args, quiet);
  const uint32_t answer = f();
  scope.Answer(answer);
  ExpectConfCode(function, answer);
  return answer;
}

// Its display surface, once (posted from inside a callback off "MAIN").
void SetCanvas(Conf* conf) {
  {
    std::lock_guard<std::mutex> board(conf->boardLock);
    if (conf->canvas) return;
  }
  const uint64_t handle = conf->handle.load();
  const WujConfSize canvas = {kPageWidth, kPageHeight};
  const uint32_t answer = BoardCall(false, "wuj_conf_ds_set_canvas_size", BoardArgs(conf, "ciid 512, 5654 x 3180"),
                                    [&] { return wuj_conf_ds_set_canvas_size(handle, IID_COMPONENT_WB, canvas, 1); });
  if (answer != WUJ_CONF_OK) return;
  std::lock_guard<std::mutex> board(conf->boardLock);
  conf->canvas = true;
}

// One stroke of the conference's user on the page it shows.
void Stroke(Conf* conf, Rng& rng, bool quiet) {
  uint32_t doc = 0, page = 0;
  {
    std::lock_guard<std::mutex> board(conf->boardLock);
    doc = conf->doc;
    page = conf->page;
  }
  if (doc == 0 || page == 0) return;
  const uint64_t handle = conf->handle.load();
  const uint64_t user = conf->userNo;
  const WujConfPoint first = {static_cast<int32_t>(rng.Below(kPageWidth)), static_cast<int32_t>(rng.Below(kPageHeight))};
  const uint32_t started =
      BoardCall(quiet, "wuj_conf_annotation_create_start", BoardArgs(conf, "a stroke on page " + std::to_string(page)), [&] {
        return wuj_conf_annotation_create_start(handle, user, IID_COMPONENT_WB, doc, page, DS_ANNOT_DRAWING, 1, first);
      });
  if (started != WUJ_CONF_OK) return;
  const uint32_t points = 1 + rng.Below(3);
  for (uint32_t i = 0; i < points; ++i) {
    const AnnotPoint point{static_cast<int32_t>(rng.Below(kPageWidth)), static_cast<int32_t>(rng.Below(kPageHeight))};
    BoardCall(quiet, "wuj_conf_annotation_create_update", BoardArgs(conf, "a point"),
              [&] { return wuj_conf_annotation_create_update(handle, user, IID_COMPONENT_WB, &point); });
  }
  uint32_t id = 0;
  BoardCall(quiet, "wuj_conf_annotation_create_done", BoardArgs(conf, "the stroke's end"),
            [&] { return wuj_conf_annotation_create_done(handle, user, IID_COMPONENT_WB, 0, &id); });
}

// A meeting's whiteboard on `conf`: the document (once), a new page when
// it has none (and, with `newPage`, another), the page shown here and to
// everybody, and a stroke on it. From inside a callback on another thread
// than "MAIN" the calls that hand a value back answer 440000011.
void Whiteboard(Conf* conf, Rng& rng, bool quiet, bool newPage) {
  const uint64_t handle = conf->handle.load();
  const uint64_t user = conf->userNo;
  SetCanvas(conf);
  uint32_t doc = 0, page = 0;
  {
    std::lock_guard<std::mutex> board(conf->boardLock);
    doc = conf->doc;
    page = conf->page;
  }
  if (doc == 0) {
    uint32_t made = 0;
    const uint32_t answer = BoardCall(quiet, "wuj_conf_ds_new_doc", BoardArgs(conf, "ciid 512"),
                                      [&] { return wuj_conf_ds_new_doc(handle, IID_COMPONENT_WB, &made); });
    if (answer != WUJ_CONF_OK || made == 0) return;
    doc = made;
    page = 0;
  }
  if (page == 0 || newPage) {
    uint32_t made = 0;
    const uint32_t answer = BoardCall(quiet, "wuj_conf_ds_new_page", BoardArgs(conf, "document " + std::to_string(doc)), [&] {
      return wuj_conf_ds_new_page(handle, user, IID_COMPONENT_WB, doc, kPageWidth, kPageHeight, &made);
    });
    if (answer == WUJ_CONF_OK && made != 0) page = made;
  }
  // Shown here, and to everybody: the page's parameter exists once the
  // server confirmed the page's objects, so a page made just now is shared
  // by a later turn (the call answers 0 meanwhile and changes nothing); the
  // sharer's own display follows its share only when the server echoes it,
  // so it shows the page itself too.
  if (page != 0) {
    for (const uint32_t sync : {0u, 1u}) {
      BoardCall(quiet, "wuj_conf_ds_set_current_page",
                BoardArgs(conf, "page " + std::to_string(page) + (sync != 0 ? " for everybody" : " here")),
                [&] { return wuj_conf_ds_set_current_page(handle, user, IID_COMPONENT_WB, doc, page, sync); });
    }
  }
  {
    std::lock_guard<std::mutex> board(conf->boardLock);
    conf->doc = doc;
    conf->page = page;
  }
  Stroke(conf, rng, quiet);
}

// The live conferences whose session is open and whose negotiation loaded
// the whiteboard.
std::vector<int> BoardConferences() {
  std::vector<int> found;
  const int count = std::min(g_confCount.load(), kMaxConfs);
  for (int i = 0; i < count; ++i) {
    if (Live(g_confs[i]) && g_confs[i].linkedAtMs.load() != 0 && g_confs[i].board.load()) found.push_back(i);
  }
  return found;
}

void OpWhiteboard(OpContext& c) {
  const std::vector<int> live = BoardConferences();
  if (live.empty()) return;
  Whiteboard(&g_confs[c.rng.Pick(live)], c.rng, false, c.rng.OneIn(5));
}

// ---- the presenter ----

// The meeting's presenter, on a thread of the application's own: a stroke
// now and then on a whiteboard page one of the conferences shows (a
// whiteboard made first when none does), so the registry's traffic (and
// with it the send and decrypt functions and the surface notices) goes on
// between the steps.
class Presenter {
 public:
  void Start(uint64_t seed) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = true;
    }
    thread_ = std::thread([this, seed] { Run(seed); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run(uint64_t seed) {
    pthread_setname_np(pthread_self(), "app-presenter");
    Rng rng(seed);
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      wake_.wait_for(hold, std::chrono::milliseconds(250), [this] { return !running_; });
      if (!running_) return;
      hold.unlock();
      std::vector<int> showing;
      const std::vector<int> boards = BoardConferences();
      for (int i : boards) {
        std::lock_guard<std::mutex> board(g_confs[i].boardLock);
        if (g_confs[i].page != 0) showing.push_back(i);
      }
      // A whiteboard when nobody shows one (the sharer left), the page
      // shared again now and then (a newcomer's display follows), else a
      // stroke.
      if (showing.empty() && !boards.empty()) {
        Whiteboard(&g_confs[rng.Pick(boards)], rng, true, false);
      } else if (!showing.empty() && rng.OneIn(8)) {
        Whiteboard(&g_confs[rng.Pick(showing)], rng, true, rng.OneIn(4));
      } else if (!showing.empty()) {
        Stroke(&g_confs[rng.Pick(showing)], rng, true);
      }
      hold.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool running_ = false;
  std::thread thread_;
};

Presenter g_presenter;

// ---- operations ----

// `coms`: the components the negotiation loads (0: a seeded choice).
int NewConference(OpContext& c, uint32_t coms = 0) {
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
    conf.userNo = kUserNoBase + static_cast<uint64_t>(at);
    conf.linkedAtMs.store(0);
    conf.board.store(false);
    {
      std::lock_guard<std::mutex> board(conf.boardLock);
      conf.canvas = false;
      conf.doc = 0;
      conf.page = 0;
    }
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
                 Invoke("wuj_conf_data_reg_send_package_callback", h, [&] { return wuj_conf_data_reg_send_package_callback(handle, 1, SendFunction(&conf)); }));
  ExpectConfCode("wuj_conf_data_reg_recv_package_decrypt_callback",
                 Invoke("wuj_conf_data_reg_recv_package_decrypt_callback", h, [&] { return wuj_conf_data_reg_recv_package_decrypt_callback(handle, 1, DecryptFunction(&conf)); }));
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  if (coms == 0) coms = c.rng.PickOf<uint32_t>({514, 515, 2, 512});
  if (record != nullptr) {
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
  session.userNo = static_cast<uint32_t>(conf.userNo);
  std::snprintf(session.serverIp, sizeof(session.serverIp), "127.0.0.1");
  std::snprintf(session.udpPort, sizeof(session.udpPort), "9");
  const uint32_t opened = Invoke("wuj_conf_init_session", h, [&] { return wuj_conf_init_session(handle, &session); });
  ExpectConfCode("wuj_conf_init_session", opened);
  // The server's peer from now on (the application's network carries its
  // frames); a display surface for the whiteboard where it was loaded.
  if (opened == WUJ_CONF_OK) conf.linkedAtMs.store(MonotonicMs());
  if (opened == WUJ_CONF_OK && (coms & COM_FLAG_WB) != 0) {
    conf.board.store(true);
    SetCanvas(&conf);
  }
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
      answer = Invoke("wuj_conf_data_reg_send_package_callback", args, [&] { return wuj_conf_data_reg_send_package_callback(a.handle, 1, remove ? nullptr : SendFunction(conf != nullptr ? conf : &g_confs[0])); });
      break;
    case 1:
      answer = Invoke("wuj_conf_data_reg_recv_package_decrypt_callback", args, [&] { return wuj_conf_data_reg_recv_package_decrypt_callback(a.handle, 1, remove ? nullptr : DecryptFunction(conf != nullptr ? conf : &g_confs[0])); });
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

bool ConfRoundStart(Rng& rng) {
  for (int i = 0; i < kMaxConfs; ++i) {
    g_confs[i].handle.store(0);
    g_confs[i].released.store(false);
    g_confs[i].linkedAtMs.store(0);
    g_confs[i].board.store(false);
    std::lock_guard<std::mutex> board(g_confs[i].boardLock);
    g_confs[i].canvas = false;
    g_confs[i].doc = 0;
    g_confs[i].page = 0;
  }
  g_confCount.store(0);
  g_up.store(true);
  g_confNet.Start();
  g_presenter.Start(rng.Next());
  // The meeting is on when the round begins: two conferences with the
  // whiteboard (one with screen share too) in it, the presenter's to draw
  // on; the operations make, change and release others meanwhile.
  OpContext c(rng.Next());
  NewConference(c, 514);
  NewConference(c, COM_FLAG_WB);
  return true;
}

void ConfRoundEnd(Rng&) {
  g_presenter.Stop();
  const int count = std::min(g_confCount.load(), kMaxConfs);
  for (int i = 0; i < count; ++i) {
    Conf& conf = g_confs[i];
    if (conf.handle.load() == 0 || conf.released.load()) continue;
    ReleaseConference(&conf, " (the round's end)");
  }
  g_confNet.Stop();
  g_up.store(false);
  const uint64_t sends = g_foreignSends.exchange(0);
  const uint64_t decrypts = g_foreignDecrypts.exchange(0);
  if (sends != 0 || decrypts != 0) {
    std::fprintf(stderr,
                 "exercise: conf: %llu packets went through another conference's send function, %llu through "
                 "another's decrypt function\n",
                 static_cast<unsigned long long>(sends), static_cast<unsigned long long>(decrypts));
  }
}

void RegisterConfOps() {
  RegisterOps({
      {"conf: a new conference", 2, 3, true, OpNewConference},
      {"conf: release a conference", 2, 3, true, OpRelease},
      {"conf: a heartbeat", 2, 3, true, OpHeartbeat},
      {"conf: the whiteboard", 2, 3, true, OpWhiteboard},
      {"conf: the send, decrypt and data functions", 2, 2, true, OpConfCallbacks},
      {"conf: the record callback", 2, 1, true, OpRecordCallback},
      {"conf: wuj_conf_uninit inside a callback", 2, 2, true, OpUninitInside},
      {"conf: wuj_conf_init again", 2, 1, true, OpInitAgain},
  });
}

}  // namespace exercise
