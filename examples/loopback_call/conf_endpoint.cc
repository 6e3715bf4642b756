#include "examples/loopback_call/conf_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "examples/loopback_call/call_runner.h"
#include "examples/loopback_call/conf_judge.h"
#include "examples/loopback_call/conf_report.h"
#include "examples/loopback_call/conf_screen.h"
#include "examples/loopback_call/conf_screen_anno.h"
#include "examples/loopback_call/conf_script.h"
#include "examples/loopback_call/conf_whiteboard.h"
#include "examples/loopback_call/stage_cpu.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_api_records.h"
#include "platform/ui/headless_view_api.h"

namespace loopback {

namespace {

// The relay's datagram kinds besides the media layer's own (4, 5, 6, 9).
// Each is one datagram, which a busy machine may lose: the hello is said
// again until the start comes, the bye until the farewell comes (the relay
// answers every repeat alike), and the sharer's notes are repeated anyway.
constexpr uint8_t kRelayHello = 0xF1;
constexpr uint8_t kRelayStart = 0xF2;
constexpr uint8_t kRelayBye = 0xF5;
// A note the relay passes on to the other participants: the sharer tells the
// controlling viewer each change of control with it.
constexpr uint8_t kRelayNote = 0xF6;
constexpr uint8_t kRelayFarewell = 0xF7;
// How long the endpoint waits for the relay's answer before it says its
// hello or bye again, and how long at most for the farewell.
constexpr int64_t kRelayResendUs = 100000;
constexpr int64_t kRelayFarewellBoundUs = 10000000;
constexpr uint32_t kConfSessionId = 4;
constexpr uint32_t kMaxDatagram = 1500;
// Native call of MEDIA_Aux_NativeSDKFunc that starts the local share, and
// the one that stops it.
constexpr uint32_t kNativeStartShare = 23;
constexpr uint32_t kNativeStopShare = 9;
// Native call that sets the share's frame rate (its value).
constexpr uint32_t kNativeFrameRate = 11;
// Configuration item of the share's largest bit rate (kbit/s).
constexpr uint32_t kCfgAuxMaxBandwidth = 2;
// Share parameter of the codec the sharer encodes with, and its values:
// H.264 in software, H.265 with screen-content coding (the default).
constexpr uint32_t kShareParamCodecType = 32;
constexpr uint32_t kShareCodecH264 = 2;
constexpr uint32_t kShareCodecH265Scc = 4;
// The sharer is participant 1 in this mode.
constexpr uint32_t kSharerUser = 1;
// Remote control: the window message of a pointer move, the privilege
// actions and the moves a viewer sends each round.
constexpr uint32_t kInputMove = 2;
constexpr uint64_t kGrant = 1;
constexpr uint64_t kRevoke = 0;
constexpr uint32_t kMovesPerRound = 5;
// The sharer's notes to the viewer, in their order: the share is up (input
// aimed at it is now refused on the record), control granted, control
// taken back.
constexpr const char* kControlNotes[] = {"sharing", "granted", "revoked"};
// How long the sharer lets the rest of a round's input arrive once its
// first PDU did (they leave the viewer together) when its records cannot
// count them: refusals are reported at a bounded rate, takings at most
// once every few seconds.
constexpr int64_t kRoundSettleUs = 500000;
// How often the sharer repeats its latest note.
constexpr int64_t kNoteRepeatUs = 250000;
// The viewer's rounds: how far apart at least, and how soon a round its own
// component refused goes again. The sharer changes control half a second
// after the viewer's round at the earliest, as if the processes started
// together: on an idle machine the steps keep the times they always had.
constexpr int64_t kRoundSpacingUs = 1000000;
constexpr int64_t kChangeAfterRoundUs = 500000;
constexpr int64_t kPausedRetryUs = 100000;
// The rounds follow each other's events, so on a loaded machine they may
// reach past the run's planned end (the share paused while the sharer
// annotates holds the last round back, a lost note costs a repeat): the
// viewer stays until it sent its last round and the sharer until it
// counted it, and each stays so long after that a viewer killed once its
// rounds are done goes partway through the share, at most this long
// beyond its planned end.
constexpr int64_t kControlOverrunUs = 20000000;
constexpr int64_t kShareAfterControlUs = 2000000;
// After another viewer's kill, how often the sharer and a viewer look at
// the share's records for the span after it, and how long a viewer stays
// once that span is whole: the pictures pushed at its end are drawn then.
// Both stay at most kControlOverrunUs beyond their planned end.
constexpr int64_t kKillCheckEveryUs = 100000;
constexpr int64_t kDrawAfterKillSpanUs = 1000000;
// How often a viewer writes its processor time while it runs.
constexpr int64_t kCpuEveryUs = 2000000;
struct WindowMsg {
  uint64_t userNo;  // the sharer whose screen the message is for
  uint32_t msg;
  uint64_t param1;
  uint64_t param2;  // the pointer position, y << 16 | x
  uint64_t param3;
  uint32_t param4;
};

int64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint64_t UserNo(uint32_t user) { return 1000u + user; }
uint32_t SsrcOf(uint32_t user) { return 0x5EC00000u + user; }

// The UDP socket towards the relay.
class RelayLink {
 public:
  ~RelayLink() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Says hello as participant `user`. False with *error set when the
  // socket cannot be made or nothing listens at the port (the kernel's
  // refusal of the hello).
  bool Open(uint16_t port, uint32_t user, std::string* error) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      *error = "cannot open a UDP socket towards 127.0.0.1:" + std::to_string(port);
      return false;
    }
    // The hello is the probe: the relay takes nothing else from a
    // participant it does not know yet. A refusal comes back as an error
    // on the socket within a few milliseconds.
    user_ = user;
    const uint8_t hello[2] = {kRelayHello, static_cast<uint8_t>(user)};
    bool refused = ::send(fd_, hello, sizeof(hello), 0) < 0 && errno == ECONNREFUSED;
    for (int wait = 0; wait < 3 && !refused; ++wait) {
      pollfd p = {fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      uint8_t b;
      if (::recv(fd_, &b, 1, MSG_PEEK) < 0 && errno == ECONNREFUSED) refused = true;
      if (!refused) break;  // the relay answered already
    }
    if (!refused) return true;
    *error = "the relay at 127.0.0.1:" + std::to_string(port) + " is unreachable (nothing listens there)";
    return false;
  }
  void Send(uint8_t kind, const uint8_t* data, size_t length) {
    uint8_t buffer[1 + kMaxDatagram];
    if (length > kMaxDatagram) return;
    buffer[0] = kind;
    if (length > 0) std::memcpy(buffer + 1, data, length);
    ::send(fd_, buffer, 1 + length, 0);
  }
  // The hello again (its start may have been lost): called while the
  // start is awaited.
  void HelloAgain() {
    const uint8_t hello[2] = {kRelayHello, static_cast<uint8_t>(user_)};
    ::send(fd_, hello, sizeof(hello), 0);
  }
  // One datagram within `ms`; 0 for none.
  size_t Receive(uint8_t* buffer, size_t capacity, int ms) {
    pollfd p = {fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return 0;
    const ssize_t got = ::recv(fd_, buffer, capacity, 0);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  // Says bye until the relay's farewell comes (bounded): only once nothing
  // else receives on the socket. False when none came; the relay's own
  // exit code says whether it heard the bye.
  bool Leave() {
    const int64_t end = NowUs() + kRelayFarewellBoundUs;
    uint8_t buffer[2048];
    while (NowUs() < end) {
      Send(kRelayBye, nullptr, 0);
      const int64_t again = NowUs() + kRelayResendUs;
      for (int64_t now = NowUs(); now < again; now = NowUs()) {
        const size_t got =
            Receive(buffer, sizeof(buffer), static_cast<int>((again - now) / 1000) + 1);
        if (got >= 1 && buffer[0] == kRelayFarewell) return true;
      }
    }
    return false;
  }

 private:
  int fd_ = -1;
  uint32_t user_ = 0;
};

// What the media layer's callbacks reach (plain functions, one endpoint
// per process).
// One screen-share event-track record as the application got it.
struct TrackRecord {
  int64_t us;
  uint32_t id;
  std::string text;
};

struct Shared {
  RelayLink link;
  std::atomic<uint32_t> session{0};
  std::atomic<uint64_t> confHandle{0};
  std::atomic<uint32_t> startAux{0};
  std::atomic<uint32_t> recvAux{0};
  std::atomic<uint32_t> shareFailed{0};
  std::atomic<bool> started{false};
  // Viewer: how many of the sharer's notes of control it heard, in order.
  std::atomic<uint32_t> controlNotes{0};
  // When the remote control's last round was sent (viewer) or counted
  // (sharer); 0 before.
  std::atomic<int64_t> controlDoneUs{0};
  std::atomic<uint64_t> sentBytes{0};
  std::atomic<uint64_t> sentAuxRtp{0};
  // Where the share's RTP packets go as they are sent (the sharer) or
  // received (a viewer); null while there is no record.
  std::atomic<LineRecord*> sentRecord{nullptr};
  std::atomic<LineRecord*> receivedRecord{nullptr};
  // Every event-track record of the screen share, as the application got it.
  std::atomic<LineRecord*> trackRecord{nullptr};
  // Of them, those remote control is judged on (the share's start and the
  // control records): a few a round, so a share of an hour keeps no more
  // than one of a minute.
  std::mutex trackLock;
  std::vector<TrackRecord> tracks;
};
Shared* g_shared = nullptr;

// The quoted fields of an event-track record, in order.
std::vector<std::string> RecordFields(const std::string& record) {
  std::vector<std::string> fields;
  for (size_t at = record.find('"'); at != std::string::npos;) {
    const size_t end = record.find('"', at + 1);
    if (end == std::string::npos) break;
    fields.push_back(record.substr(at + 1, end - at - 1));
    at = record.find('"', end + 1);
  }
  return fields;
}

uint64_t FieldNumber(const std::vector<std::string>& fields, size_t i) {
  return i < fields.size() ? std::strtoull(fields[i].c_str(), nullptr, 10) : 0;
}

// Remote control as the sharer's application counts it from its records:
// input PDUs refused and taken before the grant, while granted and after
// the revoke. The records carry running totals; the one made right after
// each change of control closes a period, the latest one ends the last.
std::string ControlSummary(const std::vector<TrackRecord>& tracks) {
  struct Totals {
    uint64_t refused = 0;
    uint64_t taken = 0;
  };
  enum Period { kBeforeGrant, kGranted, kAfterRevoke, kPeriods };
  Totals end[kPeriods];
  uint32_t dataRecords[kPeriods] = {};
  int period = kBeforeGrant;
  const char* change = nullptr;  // the last "Control" record's action
  for (const TrackRecord& r : tracks) {
    const std::vector<std::string> f = RecordFields(r.text);
    if (r.id == kAuxTrackControl && f.size() > 4) {
      change = f[4] == "Add" ? "grant" : f[4] == "Delete" ? "revoke" : nullptr;
    } else if (r.id == kAuxTrackControlInput && f.size() >= 8) {
      const Totals now{FieldNumber(f, 4), FieldNumber(f, 5) + FieldNumber(f, 6)};
      end[period] = now;
      if (FieldNumber(f, 7) != 0 || change == nullptr) continue;
      // Control changed hands: the totals close this period, open the next.
      if (std::strcmp(change, "grant") == 0 && period == kBeforeGrant) period = kGranted;
      if (std::strcmp(change, "revoke") == 0 && period == kGranted) period = kAfterRevoke;
      end[period] = now;
      change = nullptr;
    } else if (r.id == kAuxTrackControlData && f.size() >= 8 && f[3] == "Recv") {
      end[period].taken = std::max(end[period].taken, FieldNumber(f, 6) + FieldNumber(f, 7));
      ++dataRecords[period];
    }
  }
  if (period != kAfterRevoke) return "control_periods incomplete\n";
  static const char* const kNames[kPeriods] = {"control_before_grant", "control_granted", "control_after_revoke"};
  std::string text;
  Totals start;
  for (int p = kBeforeGrant; p < kPeriods; ++p) {
    text += std::string(kNames[p]) + " refused " + std::to_string(end[p].refused - start.refused) + " taken " +
            std::to_string(end[p].taken - start.taken) + " data_records " + std::to_string(dataRecords[p]) + "\n";
    start = end[p];
  }
  return text;
}

// The RTP header's fields of a packet of at least 12 bytes (in the clear
// under SRTP), as a record's packet.
template <typename Packet>
Packet RtpPacketOf(const uint8_t* rtp, uint32_t length) {
  Packet p;
  p.us = NowUs();
  p.seq = static_cast<uint16_t>(rtp[2] << 8 | rtp[3]);
  p.ts = static_cast<uint32_t>(rtp[4]) << 24 | static_cast<uint32_t>(rtp[5]) << 16 |
         static_cast<uint32_t>(rtp[6]) << 8 | rtp[7];
  p.marker = (rtp[1] & 0x80) != 0;
  if constexpr (std::is_same_v<Packet, SentPacket>) {
    p.bytes = length;
    p.hasHeader = true;
  }
  return p;
}

// Whether remote control's judgement reads an event-track record.
bool ControlRecord(uint32_t id, const std::string& text) {
  return id == kAuxTrackControl || id == kAuxTrackControlInput || id == kAuxTrackControlData ||
         text.find("\"Start Share\"") != std::string::npos;
}

long SendPacket(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  Shared* s = g_shared;
  if (s == nullptr || data == nullptr) return 0;
  if (kind != MEDIA_PACKET_AUX_RTP && kind != MEDIA_PACKET_AUX_RTCP && kind != MEDIA_PACKET_DATA &&
      kind != MEDIA_PACKET_AUX_KEEPALIVE) {
    return 0;
  }
  s->link.Send(static_cast<uint8_t>(kind), data, length);
  s->sentBytes.fetch_add(length);
  if (kind == MEDIA_PACKET_AUX_RTP && length >= 12 && (data[0] >> 6) == 2) {
    s->sentAuxRtp.fetch_add(1);
    if (LineRecord* record = s->sentRecord.load()) AddSent(record, RtpPacketOf<SentPacket>(data, length));
  }
  return 0;
}

void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  Shared* s = g_shared;
  if (event == nullptr || event->eventId != MEDIA_EVENT_AUX_NOTIFY || event->data == nullptr) return;
  const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
  if (s != nullptr) {
    if (info->auxEventType == kAuxEventJoinProgress && info->payload != nullptr &&
        info->payloadLength >= sizeof(AuxJoinProgress)) {
      s->confHandle.store(static_cast<const AuxJoinProgress*>(info->payload)->confHandle);
    }
    if (info->auxEventType == kAuxEventStartAux) s->startAux.fetch_add(1);
    if (info->auxEventType == kAuxEventRecvAux) s->recvAux.fetch_add(1);
    if (info->auxEventType == kAuxEventShareFailed) s->shareFailed.fetch_add(1);
    if (info->auxEventType == kAuxEventTrack && info->payload != nullptr && info->payloadLength > 0) {
      const char* text = static_cast<const char*>(info->payload);
      TrackRecord r{NowUs(), info->value, std::string(text, strnlen(text, info->payloadLength))};
      if (LineRecord* record = s->trackRecord.load()) {
        record->Add("track %lld %u %s\n", static_cast<long long>(r.us), r.id, r.text.c_str());
        record->Flush();
      }
      if (ControlRecord(r.id, r.text)) {
        std::lock_guard<std::mutex> hold(s->trackLock);
        s->tracks.push_back(std::move(r));
      }
    }
  }
  // The payloads are the application's to free.
  if (info->auxEventType == kAuxEventCommonTrack && info->payload != nullptr) {
    std::free(static_cast<AuxCommonTrack*>(info->payload)->data);
  }
  std::free(info->payload);
}

// The share's stages by the threads' kernel names (first match wins).
struct ShareStageRule {
  const char* prefix;
  const char* stage;
};
constexpr ShareStageRule kShareStages[] = {
    // The example's own main thread: the sharer draws, converts and pushes
    // its pictures there, a viewer judges the pictures its view drew.
    {"loopback_call (main)", "main"},
    {"loopback_call", "unnamed"},  // the layer's threads without a name of their own
    {"ViECapture", "capture and push"},
    {"MEETING_ENCODE", "encode"},
    {"H265Enc", "encode"},
    {"H264Enc", "encode"},
    {"OXEV_Enc", "encode"},
    {"rtc_m_v", "send"},
    {"TroxSend", "send"},
    {"RTC-EmptyPkt", "send"},
    {"TroxRecv", "receive"},
    {"LmrInputPacket", "receive"},
    {"LmrTrox", "receive"},
    {"MEETING_RQMX", "receive"},
    {"MEETING_DECODE", "decode"},
    {"OXEV_Dec", "decode"},
    {"MEETING_RENDER", "draw"},
    {"DeliverToRender", "draw"},
    {"main queue", "draw"},
};

// "encode 1.20 s, ..." and the threads behind it, from this process's
// threads now (threads that already ended are not counted). The main
// thread's stage is named for what it does at the sharer or at a viewer.
std::string ShareCpuText(bool sharer) {
  std::map<std::string, double> stages, threads;
  for (const auto& [name, seconds] : SampleThreadCpu()) {
    const char* stage = "other";
    for (const ShareStageRule& r : kShareStages) {
      if (name.compare(0, std::strlen(r.prefix), r.prefix) == 0) {
        stage = r.stage;
        break;
      }
    }
    stages[stage] += seconds;
    threads[name] += seconds;
  }
  std::string text;
  char line[128];
  const char* mainStage = sharer ? "capture and push" : "judge (the example's measuring)";
  for (const char* stage : {"main", "encode", "send", "receive", "decode", "draw", "unnamed", "other"}) {
    std::snprintf(line, sizeof(line), "%s%s %.2f s", text.empty() ? "" : ", ",
                  std::strcmp(stage, "main") == 0 ? mainStage : stage, stages[stage]);
    text += line;
  }
  text += "\n   threads:";
  for (const auto& [name, seconds] : threads) {
    if (seconds < 0.01) continue;
    std::snprintf(line, sizeof(line), " %s %.2f s;", name.c_str(), seconds);
    text += line;
  }
  return text;
}

// The conference library's threads still alive: named "MEETING_..." or
// "CONF_...", or unnamed (this program's name) other than the first.
int ConferenceThreads(std::string* names = nullptr) {
  int count = 0;
  for (const auto& [name, seconds] : SampleThreadCpu()) {
    (void)seconds;
    if (name.compare(0, 8, "MEETING_") == 0 || name.compare(0, 5, "CONF_") == 0 || name == "loopback_call") {
      ++count;
      if (names != nullptr) *names += " " + name;
    }
  }
  return count;
}

// Of the names ConferenceThreads gave, the unnamed threads (the process's
// own name).
int UnnamedThreads(const std::string& names) {
  int count = 0;
  for (size_t at = names.find("loopback_call"); at != std::string::npos; at = names.find("loopback_call", at + 1)) {
    ++count;
  }
  return count;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  const int64_t end = NowUs() + static_cast<int64_t>(ms) * 1000;
  while (!done()) {
    if (NowUs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The two keys of --srtp-keys (30 bytes each). False with *error set.
bool ReadSrtpKeys(const std::string& path, std::vector<uint8_t>* sharer, std::vector<uint8_t>* viewers,
                  std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    *error = "cannot read the SRTP keys in " + path;
    return false;
  }
  char line[2][128] = {};
  const bool two = std::fgets(line[0], sizeof(line[0]), f) != nullptr && std::fgets(line[1], sizeof(line[1]), f) != nullptr;
  std::fclose(f);
  std::vector<uint8_t>* keys[2] = {sharer, viewers};
  for (int k = 0; k < 2 && two; ++k) {
    keys[k]->clear();
    for (const char* c = line[k]; c[0] != '\0' && c[0] != '\n' && c[1] != '\0'; c += 2) {
      unsigned value = 0;
      if (std::sscanf(c, "%2x", &value) != 1) break;
      keys[k]->push_back(static_cast<uint8_t>(value));
    }
  }
  if (!two || sharer->size() != 30 || viewers->size() != 30) {
    *error = path + " must hold two lines of 60 hex digits (the sharer's and the viewers' SRTP key and salt)";
    return false;
  }
  return true;
}

void SetSrtpKey(MEDIA_SRTP_DIR_PARAMS* dir, const std::vector<uint8_t>& key) {
  dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
  dir->ulSrtpKeyLen = static_cast<uint32_t>(key.size());
  std::memcpy(dir->acSrtpKey, key.data(), key.size());
}

bool MakeDirectory(const std::string& dir) {
  std::string path;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      if (!path.empty() && ::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (i < dir.size()) path += dir[i];
  }
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A drawn picture waiting to be judged, and when it was drawn.
struct DrawnLuma {
  ScreenPicture picture;  // empty when only its stamp was read
  int64_t us = 0;
  int32_t stamp = -1;  // read at once when the picture was not kept (-1: unreadable)
};

class Endpoint {
 public:
  explicit Endpoint(const ConfOptions& o)
      : o_(o),
        sequence_(o.width, o.height, o.fps, BlackFrom(o)),
        judge_(o.fps, [this](uint32_t frame, ScreenPicture* out) { Pushed(frame, out); }) {}
  int Run();

 private:
  static double BlackFrom(const ConfOptions& o) {
    if (o.blackAtS >= 0) return o.blackAtS;
    return o.seconds >= 20 ? 12.0 : o.seconds * 0.6;
  }
  int Fail(const std::string& what) {
    std::fprintf(stderr, "loopback_call conf user %u: %s\n", o_.user, what.c_str());
    return kExitCallFailed;
  }
  bool Start(std::string* error);
  void Receive();
  int Share();
  int View();
  void Finish();
  void Control(const std::atomic<bool>& stop);
  // The remote control's rounds are not over yet: the run goes on past its
  // planned end (kControlOverrunUs).
  bool ControlGoesOn() const;
  // The share after another viewer's kill does not yet hold the span the
  // report judges (--after-kill): the run goes on past its planned end.
  bool KillSpanGoesOn();
  int64_t nextKillCheckUs_ = 0;
  int64_t killSpanFullUs_ = 0;  // when the records first showed it whole
  void WriteControl();
  std::vector<std::string> controlNotes_;  // "what us" lines of the control thread
  // The pushed picture of stamp `frame`: the generated one or a slide.
  void Pushed(uint32_t frame, ScreenPicture* out);
  static void OnDrawn(void* user, void* view, const uint8_t* bgra, int32_t width, int32_t height, int64_t drawnUs);
  void Judge(const DrawnLuma& drawn);
  void JudgeQueued();
  void MakeDrawnPictures();
  bool StartViewing();
  void StopViewing();
  std::string Prefix() const { return o_.outDir + "/" + (o_.role == ConfRole::kSharer ? "pushed" : "drawn_u" + std::to_string(o_.user)); }
  bool Snapshot(const ScreenPicture& picture, int64_t second, const char* suffix = "");
  void SnapshotPair(int64_t second);
  // This endpoint's processor time by stage to OUT/cpu_u<user>.txt (a
  // viewer writes it every few seconds too: it may be killed).
  // `upToS`: the seconds so far, for a file written while it runs.
  void WriteCpu(const std::string& cpu, int64_t upToS = -1);

  ConfOptions o_;
  ScreenSequence sequence_;
  std::vector<ScreenPicture> slides_;
  // Viewer: the judge of the drawn pictures and the 24-bit rows of the
  // snapshots, their memory kept from one picture to the next.
  DrawnJudge judge_;
  std::vector<uint8_t> snapshotRgb_;
  Shared shared_;
  std::thread receiver_;
  std::atomic<bool> stop_{false};
  int64_t startUs_ = 0;
  int64_t nextSnapshotS_ = 2;
  // Viewer: the drawn pictures waiting to be judged, at most kDrawnQueued
  // of them kept whole; of one drawn beyond, only its stamp is read at once
  // (it counts as drawn, its PSNR and cursor not judged).
  static constexpr size_t kDrawnQueued = 16;
  std::mutex drawnLock_;
  std::deque<DrawnLuma> drawnQueue_;
  size_t queuedPictures_ = 0;  // under drawnLock_: the entries kept whole
  // The pictures the draw callback copies into: all of them (a full queue,
  // one being copied and one being judged) are made when viewing starts and
  // go back here once judged, so the viewer's resident memory neither rises
  // and falls with the judge's backlog nor steps up, minutes into a share,
  // the first time the backlog is deeper than ever before.
  std::vector<ScreenPicture> spare_;  // under drawnLock_
  uint64_t stampOnly_ = 0;  // under drawnLock_
  uint64_t unreadable_ = 0;
  uint64_t distinctDrawn_ = 0;  // pictures judged, each frame once
  int64_t lastJudged_ = -1;
  uint32_t lastDrawnFrame_ = 0;
  std::string cpuText_;
  std::vector<uint8_t> sharerKey_, viewerKey_;  // --srtp-keys
  void* view_ = nullptr;
  // Views this viewer stopped using, kept until the conference is closed:
  // the down-stream update is carried out later on the layer's queue, which
  // may still attach a view the update named after the viewer moved on.
  std::vector<void*> retiredViews_;
  uint32_t downStreamSeq_ = 0;
  uint64_t viewDraws_ = 0;
  std::vector<ViewWindow> windows_;
  // Viewer: the drawn record, written as the pictures are judged.
  DrawnRecord record_;
  // The records written as things happen: the sharer's pictures pushed and
  // packets sent, a viewer's packets received, and every event-track
  // record. Open until the layer is gone (its threads add to them).
  LineRecord pushedRecord_, sentRecord_, receivedRecord_, trackRecord_;
  uint64_t pushedCount_ = 0;
  ScreenPicture lastDrawn_;
};

void Endpoint::Pushed(uint32_t frame, ScreenPicture* out) {
  if (slides_.empty()) {
    sequence_.Draw(frame, out);
    return;
  }
  *out = slides_[(frame / static_cast<uint32_t>(3 * o_.fps)) % slides_.size()];
  WriteStamp(out, static_cast<uint16_t>(frame & 0xFFFF));
}

bool Endpoint::Snapshot(const ScreenPicture& picture, int64_t second, const char* suffix) {
  char name[48];
  if (second < 0) {
    std::snprintf(name, sizeof(name), "_last%s.png", suffix);
  } else {
    std::snprintf(name, sizeof(name), "_%04llds%s.png", static_cast<long long>(second), suffix);
  }
  std::string error;
  if (!WriteScreenPng(Prefix() + name, picture, &snapshotRgb_, &error)) {
    std::fprintf(stderr, "loopback_call conf user %u: %s\n", o_.user, error.c_str());
    return false;
  }
  return true;
}

void Endpoint::Receive() {
  std::vector<uint8_t> buffer(65536);
  while (!stop_.load()) {
    const size_t got = shared_.link.Receive(buffer.data(), buffer.size(), 50);
    if (got == 0) continue;
    const uint8_t kind = buffer[0];
    if (kind == kRelayStart) shared_.started.store(true);
    if (kind == kRelayNote) {
      const std::string note(reinterpret_cast<const char*>(buffer.data() + 1), got - 1);
      const uint32_t heard = shared_.controlNotes.load();
      if (heard < std::size(kControlNotes) && note == kControlNotes[heard])
        shared_.controlNotes.store(heard + 1);
      continue;
    }
    if (got <= 1) continue;
    const uint32_t session = shared_.session.load();
    if (kind == MEDIA_PACKET_AUX_RTP && got >= 13 && (buffer[1] >> 6) == 2) {
      LineRecord* record = shared_.receivedRecord.load();
      if (record != nullptr) {
        AddReceived(record, RtpPacketOf<ReceivedPacket>(buffer.data() + 1, static_cast<uint32_t>(got - 1)));
      }
    }
    if (kind == MEDIA_PACKET_AUX_RTP || kind == MEDIA_PACKET_AUX_RTCP) {
      MEDIA_Aux_DataConf_RecvPacket(session, kind, buffer.data() + 1, static_cast<uint32_t>(got - 1));
    } else if (kind == MEDIA_PACKET_DATA) {
      MEDIA_RecvPacket(session, MEDIA_PACKET_DATA, buffer.data() + 1, static_cast<uint32_t>(got - 1));
    }
  }
}

bool Endpoint::Start(std::string* error) {
  g_shared = &shared_;
  MEDIA_SetCallback(&OnEvent, 0);
  MEDIA_LOG_PARAMS log{};
  std::snprintf(log.logPath, sizeof(log.logPath), "%s/logs_u%u", o_.outDir.c_str(), o_.user);
  MakeDirectory(log.logPath);
  log.logEnable = 1;
  log.logLevel = 2;
  log.logSizeMB = 8;
  MEDIA_SetMediaLog(&log);
  const uint32_t kbps = o_.kbps;
  MEDIA_SetGlobalCfg(kCfgAuxMaxBandwidth, &kbps, sizeof(kbps));
  MEDIA_INIT_PARAMS init{};
  init.bVideoEnable = 1;
  if (MEDIA_Init(&init) != MEDIA_SUCCESS) return (*error = "MEDIA_Init failed", false);
  uint32_t session = 0;
  if (MEDIA_CreateSessionByType(&session, 0) != 0) return (*error = "MEDIA_CreateSessionByType failed", false);
  shared_.session.store(session);
  AuxNegotiateData negotiate{};
  negotiate.decCodecNum = kAuxNegotiateCodecs;
  MEDIA_AUX_GetNegotiateData(&negotiate);
  if (!WaitFor([&] { return shared_.confHandle.load() != 0; }, 5000)) {
    return (*error = "the media layer did not join the conference at the negotiation", false);
  }
  MEDIA_STREAM_PARAMS data{};
  data.enMediaType = MEDIA_TYPE_DATA;
  data.pfnSendPacket = &SendPacket;
  if (MEDIA_OpenStream(session, &data) != 0) return (*error = "MEDIA_OpenStream (data) failed", false);
  AuxSessionParam params{};
  params.channelId = 0x01020300u + o_.user;
  params.sessionId = kConfSessionId;
  params.userNo = UserNo(o_.user);
  params.udpPort = o_.relayPort;
  std::snprintf(params.serverIp, sizeof(params.serverIp), "127.0.0.1");
  MEDIA_AUX_InitSession(&params);
  receiver_ = std::thread([this] { Receive(); });
  int64_t helloAt = NowUs();
  if (!WaitFor(
          [&] {
            if (NowUs() - helloAt >= kRelayResendUs) {
              shared_.link.HelloAgain();
              helloAt = NowUs();
            }
            return shared_.started.load();
          },
          30000)) {
    return (*error = "the relay did not start the conference within 30 s", false);
  }
  MEDIA_STREAM_PARAMS aux{};
  aux.enMediaType = MEDIA_TYPE_AUX;
  aux.pfnSendPacket = &SendPacket;
  aux.uiAuxUpStreamSsrc = SsrcOf(o_.user);
  if (!sharerKey_.empty()) {
    // Each side sends with its own key and receives with the other's.
    const bool sharer = o_.role == ConfRole::kSharer;
    aux.bSrtpEnable = 1;
    SetSrtpKey(&aux.stSrtpParams.stSend, sharer ? sharerKey_ : viewerKey_);
    SetSrtpKey(&aux.stSrtpParams.stRecv, sharer ? viewerKey_ : sharerKey_);
  }
  const uint32_t opened = MEDIA_OpenStream(session, &aux);
  std::memset(&aux.stSrtpParams, 0, sizeof(aux.stSrtpParams));
  if (opened != 0) return (*error = "MEDIA_OpenStream (aux) failed", false);
  return true;
}

int Endpoint::Share() {
  const uint64_t handle = shared_.confHandle.load();
  if (!pushedRecord_.Open(o_.outDir + "/pushed.csv", kPushedHeader)) return Fail("cannot write pushed.csv");
  if (!sentRecord_.Open(o_.outDir + "/sent.csv", kSentHeader)) return Fail("cannot write sent.csv");
  shared_.sentRecord.store(&sentRecord_);
  if (wuj_conf_as_view_create(handle, static_cast<uint32_t>(o_.width), static_cast<uint32_t>(o_.height), 32) != 0) {
    return Fail("wuj_conf_as_view_create refused the screen");
  }
  // The codec is the component's choice for every later share of this
  // process, so it is set either way.
  uint32_t codec = o_.codec == ShareCodec::kH264 ? kShareCodecH264 : kShareCodecH265Scc;
  WujConfAsParam codecParam{kShareParamCodecType, sizeof(codec), &codec};
  const uint32_t chosen = wuj_conf_as_setparam(handle, &codecParam);
  if (chosen != 0) return Fail("the share refused its codec (" + std::to_string(chosen) + ")");
  // Without a rate of its own the share captures (and codes) 30 pictures a
  // second whatever the application pushes.
  if (o_.shareFps > 0) {
    AuxNativeSdkParam rate{};
    rate.type = kNativeFrameRate;
    rate.value = static_cast<uint32_t>(o_.shareFps);
    MEDIA_Aux_NativeSDKFunc(&rate);
  }
  AuxNativeSdkParam call{};
  call.type = kNativeStartShare;
  const int32_t started = MEDIA_Aux_NativeSDKFunc(&call);
  if (started != 0) return Fail("the share did not start (" + std::to_string(started) + ")");
  if (shared_.shareFailed.load() != 0) return Fail("the share could not be prepared");
  ScreenPicture picture;
  std::vector<uint8_t> i420;
  const int64_t frameUs = 1000000 / o_.fps;
  const uint32_t frames = static_cast<uint32_t>(o_.seconds * o_.fps);
  int64_t next = NowUs();
  for (uint32_t n = 0; n < frames || ControlGoesOn() || KillSpanGoesOn(); ++n) {
    Pushed(n, &picture);
    const int64_t wait = next - NowUs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
    next = NextPushUs(next, NowUs(), frameUs);
    const int64_t us = NowUs();
    ScreenToI420(picture, &i420);
    // The component learns of a picture only through the call with its
    // geometry; the plain update only refills the capture buffer. The
    // picture reaches the share during the call: the report knows from
    // these times which picture each pass of the share's encoder took.
    const int64_t callUs = NowUs();
    wuj_conf_as_view_updata_data_ex(handle, o_.width, o_.height, 12, o_.width, i420.data(),
                                    static_cast<uint32_t>(i420.size()));
    const int64_t returnUs = NowUs();
    // The application's cursor goes with its picture: the viewers draw it
    // where the sharer reports it.
    const ScreenCursor cursor = CursorAt(n, o_.width, o_.height, o_.fps);
    wuj_conf_as_update_mouse_info(handle, cursor.x, cursor.y, o_.width, o_.height, cursor.shape);
    AddPushed(&pushedRecord_, {n, us, !slides_.empty() ? false : sequence_.IsBlack(n), callUs, returnUs});
    ++pushedCount_;
    pushedRecord_.Flush();
    sentRecord_.Flush();
    const int64_t second = (us - startUs_) / 1000000;
    if (second >= nextSnapshotS_) {
      Snapshot(picture, second);
      nextSnapshotS_ = second + 2;
    }
  }
  Snapshot(picture, -1);
  std::printf("sharer %u: %llu pictures pushed, %llu RTP packets sent\n", o_.user,
              static_cast<unsigned long long>(pushedCount_), static_cast<unsigned long long>(shared_.sentAuxRtp.load()));
  cpuText_ = ShareCpuText(o_.role == ConfRole::kSharer);  // while the share's threads still run
  AuxNativeSdkParam stop{};
  stop.type = kNativeStopShare;
  MEDIA_Aux_NativeSDKFunc(&stop);
  if (!sentRecord_.Flush()) return Fail("cannot write sent.csv");
  return pushedRecord_.Flush() ? kExitOk : Fail("cannot write pushed.csv");
}

void Endpoint::OnDrawn(void* user, void*, const uint8_t* bgra, int32_t width, int32_t height, int64_t drawnUs) {
  Endpoint* self = static_cast<Endpoint*>(user);
  if (bgra == nullptr || width <= 0 || height <= 0) return;
  DrawnLuma d;
  d.us = drawnUs;
  bool keep = false;
  {
    std::lock_guard<std::mutex> hold(self->drawnLock_);
    keep = self->queuedPictures_ < kDrawnQueued;
    if (keep) {
      ++self->queuedPictures_;
      if (!self->spare_.empty()) {
        d.picture = std::move(self->spare_.back());
        self->spare_.pop_back();
      }
    }
  }
  if (!keep) {
    // The judge is far behind: which picture this is still goes on the
    // record, or the report would take a picture the view drew as lost.
    uint16_t stamp = 0;
    if (ReadStampBgra(bgra, width, height, &stamp)) d.stamp = stamp;
    std::lock_guard<std::mutex> hold(self->drawnLock_);
    ++self->stampOnly_;
    self->drawnQueue_.push_back(std::move(d));
    return;
  }
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  d.picture.width = width;
  d.picture.height = height;
  d.picture.bgra.resize(bytes);  // the spare's memory when it is large enough
  std::memcpy(d.picture.bgra.data(), bgra, bytes);
  std::lock_guard<std::mutex> hold(self->drawnLock_);
  self->drawnQueue_.push_back(std::move(d));
}

void Endpoint::Judge(const DrawnLuma& d) {
  // The 16-bit stamp is read as the latest frame pushed by the time the
  // picture was drawn (a second's margin).
  const int64_t elapsed = (d.us - startUs_) * o_.fps / 1000000 + o_.fps;
  DrawnVerdict verdict;
  if (d.picture.bgra.empty()) {
    if (d.stamp < 0) {
      ++unreadable_;
      return;
    }
    uint32_t frame = static_cast<uint32_t>(d.stamp);
    while (static_cast<int64_t>(frame) + 65536 <= elapsed) frame += 65536;
    if (static_cast<int64_t>(frame) != lastJudged_) {
      record_.Add({frame, d.us, kPsnrNotJudged, kCursorNotJudged});
      ++distinctDrawn_;
      lastJudged_ = frame;
    }
    return;
  }
  if (!judge_.Judge(d.picture, elapsed, &verdict)) {
    ++unreadable_;
    return;
  }
  const uint32_t frame = verdict.frame;
  lastDrawn_ = d.picture;
  lastDrawnFrame_ = frame;
  // The display draws a picture again when it refreshes: each frame counts
  // once, when it was first drawn.
  if (static_cast<int64_t>(frame) != lastJudged_) {
    record_.Add({frame, d.us, verdict.psnr, verdict.cursorLag});
    ++distinctDrawn_;
    lastJudged_ = frame;
  }
  const int64_t second = (d.us - startUs_) / 1000000;
  if (second >= nextSnapshotS_) {
    SnapshotPair(second);
    nextSnapshotS_ = second + 2;
  }
}

// The drawn picture and, beside it, the pushed picture it shows, for an
// outside comparison (compare -metric PSNR).
void Endpoint::SnapshotPair(int64_t second) {
  Snapshot(lastDrawn_, second, "");
  Snapshot(judge_.PushedPicture(lastDrawnFrame_), second, "_pushed");
}

bool Endpoint::StartViewing() {
  MakeDrawnPictures();
  if (VVIEW_Create(&view_) != VVIEW_OK) return false;
  VVIEW_SetDrawCallback(view_, &Endpoint::OnDrawn, this);
  AuxDownStreamInfo info{};
  info.streamNum = 1;
  info.streams[0].render = reinterpret_cast<uint64_t>(view_);
  info.streams[0].ssrc = SsrcOf(kSharerUser);
  info.streams[0].userNo = UserNo(kSharerUser);
  info.streams[0].type = 1;
  info.streams[0].width = static_cast<uint32_t>(o_.width);
  info.streams[0].height = static_cast<uint32_t>(o_.height);
  info.seq = ++downStreamSeq_;
  windows_.push_back({NowUs(), 0});
  record_.ViewOpened(windows_.back().fromUs);
  MEDIA_AUX_UpdateDownStream(&info);
  return true;
}

void Endpoint::StopViewing() {
  AuxDownStreamInfo none{};
  none.seq = ++downStreamSeq_;
  MEDIA_AUX_UpdateDownStream(&none);
  windows_.back().toUs = NowUs();
  record_.ViewClosed(windows_.back().fromUs, windows_.back().toUs);
  VVIEW_SetDrawCallback(view_, nullptr, nullptr);
  uint64_t drawn = 0;
  VVIEW_GetDrawCount(view_, &drawn);
  viewDraws_ += drawn;
  retiredViews_.push_back(view_);
  view_ = nullptr;
  JudgeQueued();
}

// Judges the pictures queued so far, one at a time, each back to the spares
// as soon as it is judged (those drawn meanwhile wait for the next call).
void Endpoint::JudgeQueued() {
  size_t queued;
  {
    std::lock_guard<std::mutex> hold(drawnLock_);
    queued = drawnQueue_.size();
  }
  for (; queued > 0; --queued) {
    DrawnLuma d;
    {
      std::lock_guard<std::mutex> hold(drawnLock_);
      d = std::move(drawnQueue_.front());
      drawnQueue_.pop_front();
    }
    Judge(d);
    if (d.picture.bgra.empty()) continue;  // only its stamp was kept
    std::lock_guard<std::mutex> hold(drawnLock_);
    --queuedPictures_;
    spare_.push_back(std::move(d.picture));
  }
}

// Makes the pictures the draw callback copies into, at the size the share
// is viewed at (a picture drawn at another size resizes its own once).
void Endpoint::MakeDrawnPictures() {
  const size_t bytes = static_cast<size_t>(o_.width) * static_cast<size_t>(o_.height) * 4;
  std::lock_guard<std::mutex> hold(drawnLock_);
  while (spare_.size() + queuedPictures_ < kDrawnQueued + 2) {
    ScreenPicture picture;
    picture.width = o_.width;
    picture.height = o_.height;
    picture.bgra.assign(bytes, 0);
    spare_.push_back(std::move(picture));
  }
}

int Endpoint::View() {
  auto at = [&](double s) { return startUs_ + static_cast<int64_t>(s * 1e6); };
  const int64_t end = at(o_.seconds);
  const std::string path = o_.outDir + "/drawn_u" + std::to_string(o_.user) + ".csv";
  if (!record_.Open(path)) return Fail("cannot write " + path);
  bool left = false;
  int64_t nextCpuUs = NowUs() + kCpuEveryUs;
  while (NowUs() < end || ControlGoesOn() || KillSpanGoesOn()) {
    const int64_t now = NowUs();
    if (view_ == nullptr && !left && now >= at(o_.viewFromS)) {
      if (!StartViewing()) return Fail("no view");
    } else if (view_ != nullptr && o_.leaveAtS >= 0 && !left && now >= at(o_.leaveAtS)) {
      StopViewing();
      left = true;
    } else if (view_ == nullptr && left && o_.rejoinAtS >= 0 && now >= at(o_.rejoinAtS)) {
      if (!StartViewing()) return Fail("no view");
      left = false;
      o_.leaveAtS = -1.0;
    }
    const uint64_t before = distinctDrawn_;
    JudgeQueued();
    receivedRecord_.Flush();
    if (NowUs() >= nextCpuUs) {
      WriteCpu(ShareCpuText(o_.role == ConfRole::kSharer), (NowUs() - startUs_) / 1000000);
      nextCpuUs += kCpuEveryUs;
    }
    if (distinctDrawn_ == before) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  cpuText_ = ShareCpuText(o_.role == ConfRole::kSharer);  // while the view's threads still run
  if (view_ != nullptr) StopViewing();
  if (lastDrawn_.width > 0) SnapshotPair(-1);
  std::printf("viewer %u: %llu pictures drawn, %llu different ones with a readable stamp, %llu without, "
              "%llu known by their stamp alone (the judge was behind)\n",
              o_.user, static_cast<unsigned long long>(viewDraws_), static_cast<unsigned long long>(distinctDrawn_),
              static_cast<unsigned long long>(unreadable_), static_cast<unsigned long long>(stampOnly_));
  if (!receivedRecord_.Flush()) return Fail("cannot write the received record");
  return record_.ok() ? kExitOk : Fail("cannot write " + path);
}

void Endpoint::WriteCpu(const std::string& cpu, int64_t upToS) {
  // Whole or not at all: the report may read it after a kill.
  const std::string path = o_.outDir + "/cpu_u" + std::to_string(o_.user) + ".txt";
  const std::string upTo = upToS < 0 ? "" : " (its first " + std::to_string(upToS) + " s)";
  if (std::FILE* f = std::fopen((path + ".part").c_str(), "w")) {
    std::fprintf(f, "%s %u%s: %s\n", o_.role == ConfRole::kSharer ? "sharer" : "viewer", o_.user, upTo.c_str(),
                 cpu.c_str());
    if (std::fclose(f) == 0) std::rename((path + ".part").c_str(), path.c_str());
  }
}

void Endpoint::Finish() {
  const uint32_t session = shared_.session.load();
  MEDIA_CloseStream(session, MEDIA_TYPE_AUX);
  MEDIA_AUX_UnInitSession();
  MEDIA_CloseStream(session, MEDIA_TYPE_DATA);
  stop_.store(true);
  if (receiver_.joinable()) receiver_.join();
  MEDIA_DeleteSession(session);
  MEDIA_Uninit();
  for (void* view : retiredViews_) VVIEW_Release(view);
  retiredViews_.clear();
  // The conference's named threads are gone once MEDIA_Uninit returns (it
  // waits for each thread's end, per-thread state freed); say so if not.
  {
    std::string names;
    const int all = ConferenceThreads(&names);
    const int unnamedNow = UnnamedThreads(names);
    if (all > unnamedNow) {
      std::fprintf(stderr, "loopback_call conf user %u: conference threads ran on after MEDIA_Uninit:%s\n", o_.user,
                   names.c_str());
    }
  }
  // What threads hold per thread (the crypto library's random generator
  // among it) is freed as each one ends, so the process waits before it
  // exits until the named ones are gone and, of the unnamed ones, those
  // that stay (the layer keeps two for the process) stay put for a while.
  int unnamed = -1;
  int64_t steadySince = NowUs();
  const bool settled = WaitFor(
      [&] {
        std::string names;
        const int named = ConferenceThreads(&names);
        const int now = UnnamedThreads(names);
        if (now != unnamed) {
          unnamed = now;
          steadySince = NowUs();
        }
        return named == now && NowUs() - steadySince >= 300000;
      },
      10000);
  if (!settled) {
    std::string names;
    ConferenceThreads(&names);
    std::fprintf(stderr, "loopback_call conf user %u: the conference's threads still run at exit:%s\n", o_.user,
                 names.c_str());
  }
  if (!shared_.link.Leave()) {
    std::fprintf(stderr, "loopback_call conf user %u: no farewell from the relay\n", o_.user);
  }
  g_shared = nullptr;
}

// What the sharer's records show of remote control from record `from` on.
struct ControlProgress {
  size_t records = 0;     // the records read: where the next look starts
  bool sharing = false;   // the share is up: input aimed at it is refused on the record
  uint32_t refusals = 0;  // refusal records naming the viewer
  int64_t firstRefusalUs = 0;
  int64_t firstTakenUs = 0;   // the first "control data" record of input taken
  bool periodClosed = false;  // a change of control and the record closing its period
};

ControlProgress ReadControl(Shared& shared, size_t from, uint64_t viewer) {
  ControlProgress p;
  bool changed = false;
  std::lock_guard<std::mutex> hold(shared.trackLock);
  for (size_t i = from; i < shared.tracks.size(); ++i) {
    const TrackRecord& r = shared.tracks[i];
    const std::vector<std::string> f = RecordFields(r.text);
    if (f.size() > 5 && f[1] == "Start Share" && f[5] == "Success") {
      p.sharing = true;
    } else if (r.id == kAuxTrackControl) {
      changed = true;
    } else if (r.id == kAuxTrackControlInput && f.size() >= 8) {
      const uint64_t sender = FieldNumber(f, 7);
      if (sender == viewer && p.refusals++ == 0) p.firstRefusalUs = r.us;
      if (sender == 0 && changed) p.periodClosed = true;
    } else if (r.id == kAuxTrackControlData && f.size() >= 8 && f[3] == "Recv" &&
               p.firstTakenUs == 0) {
      p.firstTakenUs = r.us;
    }
  }
  p.records = shared.tracks.size();
  return p;
}

// Remote control in three rounds of pointer moves from viewer 2: refused
// before the grant, taken while granted, refused after the revoke. Each
// step waits for the one before it, not only for a time: the processes
// start apart, and on a loaded machine by more than any margin. The sharer
// tells the viewer each step through the relay (a note, repeated until the
// next step: a datagram may be lost), and each note only once its own
// records show the step (so every later input counts in the next period):
// the share is up (input before it is refused unrecorded), the viewer
// sends its first round, the sharer grants once that round was refused,
// the viewer sends its second round, the sharer revokes once that round
// was taken, the viewer sends its third. The viewer first holds control in
// its own component (its viewer sends whatever its window gives it); what
// the sharer's component decides is what counts.
void Endpoint::Control(const std::atomic<bool>& stop) {
  const uint64_t handle = shared_.confHandle.load();
  const int64_t at = startUs_ + static_cast<int64_t>(o_.controlAtS * 1e6);
  const char* told = nullptr;  // sharer: the note it repeats
  int64_t toldUs = 0;
  auto waitFor = [&](const std::function<bool()>& done) {
    while (!stop.load() && !done()) {
      if (told != nullptr && NowUs() - toldUs >= kNoteRepeatUs) {
        shared_.link.Send(kRelayNote, reinterpret_cast<const uint8_t*>(told), std::strlen(told));
        toldUs = NowUs();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop.load();
  };
  auto note = [&](const std::string& what) {
    controlNotes_.push_back(what + " " + std::to_string(NowUs()));
  };
  if (o_.role == ConfRole::kSharer) {
    const uint64_t viewer = UserNo(2);
    size_t from = 0;  // the first record of the step waited for
    auto tell = [&](const char* what) {
      from = ReadControl(shared_, from, viewer).records;
      told = what;
      toldUs = 0;  // sent at once
    };
    auto change = [&](uint64_t action, const char* done, const char* what) {
      const bool ok = wuj_conf_as_set_remote_control_privilege(handle, viewer, UserNo(kSharerUser),
                                                               action) == 0;
      note(std::string(ok ? "" : "error_") + done);
      return ok && waitFor([&] { return ReadControl(shared_, from, viewer).periodClosed; }) &&
             (tell(what), true);
    };
    if (!waitFor([&] { return ReadControl(shared_, 0, viewer).sharing; })) return;
    tell(kControlNotes[0]);
    // The first round refused whole: its first refusal and time for the
    // rest. Not as soon as there were as many refusals as moves: the
    // viewer's component sends more input PDUs than moves, and one of the
    // round's that came after the grant was taken, its record holding back
    // (takings are reported at most once every few seconds) that of the
    // second round's, which the revoke waits for.
    const bool refused = waitFor([&] {
      const ControlProgress p = ReadControl(shared_, from, viewer);
      return NowUs() >= at + kChangeAfterRoundUs && p.refusals > 0 &&
             NowUs() - p.firstRefusalUs >= kRoundSettleUs;
    });
    if (!refused || !change(kGrant, "granted_us", kControlNotes[1])) return;
    // The second round taken: its first input and time for the rest.
    const bool taken = waitFor([&] {
      const ControlProgress p = ReadControl(shared_, from, viewer);
      return NowUs() >= at + kRoundSpacingUs + kChangeAfterRoundUs && p.firstTakenUs != 0 &&
             NowUs() - p.firstTakenUs >= kRoundSettleUs;
    });
    if (!taken || !change(kRevoke, "revoked_us", kControlNotes[2])) return;
    // The last round refused as the first: then the share may end.
    const bool counted = waitFor([&] {
      const ControlProgress p = ReadControl(shared_, from, viewer);
      return p.refusals >= kMovesPerRound || (p.refusals > 0 && NowUs() - p.firstRefusalUs >= kRoundSettleUs);
    });
    if (counted) shared_.controlDoneUs.store(NowUs());
    waitFor([] { return false; });  // the note repeated until the share ends
    return;
  }
  wuj_conf_as_set_remote_control_privilege(handle, UserNo(o_.user), UserNo(kSharerUser), kGrant);
  for (uint32_t round = 0; round < 3; ++round) {
    // A second apart at least: the sharer reports refusals at a bounded
    // rate, and the last round's must all be reported.
    const bool due = waitFor([&] {
      return NowUs() >= at + static_cast<int64_t>(round) * kRoundSpacingUs &&
             shared_.controlNotes.load() > round;
    });
    if (!due) return;
    note(std::string("heard_") + kControlNotes[round] + "_us");
    // The viewer's own component refuses input while the share is paused
    // (as while the sharer annotates it): a round it refused whole goes
    // again a little later.
    uint32_t refused = kMovesPerRound;
    for (int64_t next = NowUs(); refused == kMovesPerRound; next += kPausedRetryUs) {
      if (!waitFor([&] { return NowUs() >= next; })) return;
      refused = 0;
      for (uint64_t i = 0; i < kMovesPerRound; ++i) {
        // A new position every move: a move to the last one sends nothing.
        WindowMsg msg{UserNo(kSharerUser),
                      kInputMove,
                      0,
                      ((20 + round * 50 + i * 3) << 16) | (10 + round * 100 + i * 7),
                      0,
                      0};
        if (wuj_conf_as_inputwndmsg(handle, &msg) != 0) ++refused;
      }
    }
    controlNotes_.push_back("sent_round" + std::to_string(round + 1) + "_us " + std::to_string(NowUs()) + " " +
                            std::to_string(kMovesPerRound - refused));
    WriteControl();  // the viewer may be killed before it leaves
  }
}

bool Endpoint::ControlGoesOn() const {
  if (o_.controlAtS < 0) return false;
  const int64_t now = NowUs();
  if (now >= startUs_ + static_cast<int64_t>(o_.seconds * 1e6) + kControlOverrunUs) return false;
  const int64_t done = shared_.controlDoneUs.load();
  return done == 0 || now < done + kShareAfterControlUs;
}

bool Endpoint::KillSpanGoesOn() {
  if (!o_.afterKill) return false;
  const int64_t now = NowUs();
  if (now >= startUs_ + static_cast<int64_t>(o_.seconds * 1e6) + kControlOverrunUs) return false;
  if (killSpanFullUs_ == 0 && now >= nextKillCheckUs_) {
    nextKillCheckUs_ = now + kKillCheckEveryUs;
    if (SpanAfterKillFull(o_.outDir, kSharerUser)) killSpanFullUs_ = now;
  }
  if (killSpanFullUs_ == 0) return true;
  // The sharer's records show it whole once its pushes went past it; a
  // viewer draws the last of them a little later.
  return o_.role != ConfRole::kSharer && now < killSpanFullUs_ + kDrawAfterKillSpanUs;
}

// The control thread's notes and, at the sharer, every event-track record
// its application received ("us record").
void Endpoint::WriteControl() {
  std::string text;
  for (const std::string& line : controlNotes_) text += line + "\n";
  {
    std::lock_guard<std::mutex> hold(shared_.trackLock);
    for (const TrackRecord& r : shared_.tracks) text += "track " + std::to_string(r.us) + " " + r.text + "\n";
    text += "(every event-track record in tracks_u" + std::to_string(o_.user) + ".txt)\n";
    if (o_.role == ConfRole::kSharer) text += ControlSummary(shared_.tracks);
  }
  if (std::FILE* f = std::fopen((o_.outDir + "/control_u" + std::to_string(o_.user) + ".txt").c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

int Endpoint::Run() {
  std::string error;
  if (!o_.slidesDir.empty()) {
    if (!LoadSlides(o_.slidesDir, &slides_, &error)) {
      std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
      return kExitBadInput;
    }
    o_.width = slides_.front().width;
    o_.height = slides_.front().height;
  }
  if (!o_.srtpKeyFile.empty() && !ReadSrtpKeys(o_.srtpKeyFile, &sharerKey_, &viewerKey_, &error)) {
    std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (!shared_.link.Open(o_.relayPort, o_.user, &error)) {
    std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (!MakeDirectory(o_.outDir)) {
    std::fprintf(stderr, "loopback_call: cannot use %s as the output directory\n", o_.outDir.c_str());
    return kExitBadInput;
  }
  startUs_ = NowUs();
  const std::string user = std::to_string(o_.user);
  if (!trackRecord_.Open(o_.outDir + "/tracks_u" + user + ".txt", nullptr)) {
    std::fprintf(stderr, "loopback_call: cannot write in %s\n", o_.outDir.c_str());
    return kExitBadInput;
  }
  shared_.trackRecord.store(&trackRecord_);
  if (o_.role != ConfRole::kSharer) {
    if (!receivedRecord_.Open(o_.outDir + "/received_u" + user + ".csv", kReceivedHeader)) {
      std::fprintf(stderr, "loopback_call: cannot write in %s\n", o_.outDir.c_str());
      return kExitBadInput;
    }
    shared_.receivedRecord.store(&receivedRecord_);
  }
  int status = kExitOk;
  ConfWhiteboard whiteboard(o_, startUs_);
  ConfScreenAnnotation screenAnno(o_, startUs_, [this](uint32_t frame, ScreenPicture* out) { Pushed(frame, out); });
  if (!Start(&error)) {
    status = Fail(error);
  } else {
    whiteboard.Start(shared_.confHandle.load());
    screenAnno.Start(shared_.confHandle.load());
    std::atomic<bool> stopControl{false};
    std::thread control;
    if (o_.controlAtS >= 0) {
      control = std::thread([&] {
        Control(stopControl);
        // Its rounds ended (or could not go on): the run need not wait.
        int64_t none = 0;
        shared_.controlDoneUs.compare_exchange_strong(none, NowUs());
      });
    }
    status = o_.role == ConfRole::kSharer ? Share() : View();
    stopControl.store(true);
    if (control.joinable()) control.join();
    if (o_.controlAtS >= 0) WriteControl();
  }
  screenAnno.Stop();
  whiteboard.Stop();
  const std::string cpu = cpuText_.empty() ? ShareCpuText(o_.role == ConfRole::kSharer) : cpuText_;
  std::printf("%s %u CPU: %s\n", o_.role == ConfRole::kSharer ? "sharer" : "viewer", o_.user, cpu.c_str());
  WriteCpu(cpu);
  Finish();
  // The layer's threads are gone: nothing adds to the records any more.
  shared_.sentRecord.store(nullptr);
  shared_.receivedRecord.store(nullptr);
  shared_.trackRecord.store(nullptr);
  const bool written = sentRecord_.Close() && receivedRecord_.Close() && trackRecord_.Close() && pushedRecord_.Close();
  if (!written && status == kExitOk) status = Fail("a record could not be written");
  return status;
}

}  // namespace

int RunConferenceEndpoint(const ConfOptions& options) {
  Endpoint endpoint(options);
  return endpoint.Run();
}

}  // namespace loopback
