// A client that makes call after call in one process. Each round creates
// two sessions, opens a video call between them with each side's capture
// and self-view, carries every packet one session sends into the other with
// MEDIA_RecvPacket on a network thread, waits until each side has shown
// pictures of the other, closes the call and deletes both sessions. Rounds
// may also hand each session extra RTCP receiver reports at a high rate
// (from a third participant, protected with the call's keys), as a busy
// conference would. After each round it prints the process's resident
// memory, the allocator's live bytes, threads and open descriptors.
//
// It sees the layer only through the installed headers, as an application
// does. Built with the sanitizers, its run is the leak check of the rounds
// (LeakSanitizer at exit, after MEDIA_Uninit). With `--judge W` it fails
// when after round W the live bytes, the threads or the descriptors grew,
// or (in a build without sanitizers, whose resident memory means what an
// application sees) the resident memory grew by more than `--judge-mb`.
// `--hold-kb N` keeps N kB more of the program's own each round: a judged
// run must then fail, which shows the judgement sees growth.
#include <dirent.h>
#include <malloc.h>
#include <srtp2/srtp.h>
#include <sys/stat.h>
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
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SESSION_CHURN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SESSION_CHURN_ASAN 1
#endif
#ifdef SESSION_CHURN_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_api_records.h"
#include "platform/camera/virtual_camera_api.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int32_t kCamWidth = 1280;
constexpr int32_t kCamHeight = 720;
constexpr double kFps = 30.0;
constexpr uint32_t kBitrate = 800;
constexpr uint16_t kPayloadType = 106;
constexpr uint32_t kProtocolH264 = 0;
constexpr uint32_t kSoftwareH264Table = 8;
constexpr uint32_t kRenderWindowMask = 0x1;
constexpr uint32_t kSsrc[2] = {0x11110001, 0x22220001};
// The extra reports come from a third participant's SSRC, so their SRTCP
// indices never meet the real far side's in the receiver's replay list.
constexpr uint32_t kFloodSsrc[2] = {0x33330001, 0x44440001};
constexpr size_t kSrtpKeyBytes = 30;
// Bounds of a round's waits, far above what a loaded machine takes.
constexpr int kPicturesBoundMs = 120000;
constexpr int kCloseBoundMs = 30000;
constexpr int kSettleBoundMs = 30000;

struct Options {
  int rounds = 500;
  int pictures = 15;           // each window shows this many of the far side
  std::vector<int> rtcpRates;  // extra reports per second and session, by round (cycled)
  bool srtp = true;
  int judgeAfter = 0;          // 0: no judgement
  double judgeMb = 4.0;
  int holdKb = 0;
  std::string logDir;          // empty: the layer's logs off
};

// ---- what the process holds ----

struct Sample {
  long rssKb = 0;
  size_t liveBytes = 0;  // allocated and not freed, by the allocator's count
  int threads = 0;
  int fds = 0;
};

long StatusKb(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  const size_t n = strlen(field);
  while (fgets(line, sizeof(line), f) != nullptr) {
    if (strncmp(line, field, n) == 0 && line[n] == ':') {
      kb = strtol(line + n + 1, nullptr, 10);
      break;
    }
  }
  fclose(f);
  return kb;
}

int CountEntries(const char* path) {
  DIR* dir = opendir(path);
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

size_t LiveBytes() {
#ifdef SESSION_CHURN_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  // Every arena's: what is in use in them and the blocks of their own
  // mapping.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The names of the process's threads, sorted: which threads a round left
// behind shows by name.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
    char name[64] = {0};
    if (FILE* f = fopen(path.c_str(), "r")) {
      if (fgets(name, sizeof(name), f) != nullptr) name[strcspn(name, "\n")] = '\0';
      fclose(f);
    }
    names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

Sample Measure() {
  Sample s;
  s.rssKb = StatusKb("VmRSS");
  s.liveBytes = LiveBytes();
  s.threads = CountEntries("/proc/self/task");
  s.fds = CountEntries("/proc/self/fd") - 1;  // less the listing's own
  return s;
}

// ---- the cameras and windows ----

// A moving picture with some texture, so the encoder has work and bits to
// send; cheap to draw.
int32_t DrawPattern(void*, const char* cameraId, uint32_t frameIndex, int64_t, VCAMERA_I420* p) {
  const uint32_t seed = (cameraId != nullptr && strstr(cameraId, "front") != nullptr) ? 97u : 13u;
  for (int32_t r = 0; r < p->iHeight; ++r) {
    uint8_t* row = p->pY + static_cast<size_t>(r) * p->iStrideY;
    for (int32_t c = 0; c < p->iWidth; ++c) {
      row[c] = static_cast<uint8_t>((static_cast<uint32_t>(c) + frameIndex * 4) ^
                                    (static_cast<uint32_t>(r) * seed >> 2));
    }
  }
  for (int32_t r = 0; r < p->iHeight / 2; ++r) {
    memset(p->pU + static_cast<size_t>(r) * p->iStrideU, static_cast<int>(64 + seed), p->iWidth / 2);
    memset(p->pV + static_cast<size_t>(r) * p->iStrideV, 192 - r / 4, p->iWidth / 2);
  }
  return 0;
}

std::atomic<uint32_t> g_shown[2];

void OnPresented(void* user, void*, uint32_t, const VCAMERA_I420*, int64_t) {
  static_cast<std::atomic<uint32_t>*>(user)->fetch_add(1);
}

// ---- the network between the two sessions ----

struct Packet {
  int to;
  uint32_t kind;
  std::vector<uint8_t> bytes;
};

class Network {
 public:
  void Start(uint32_t a, uint32_t b) {
    ids_[0] = a;
    ids_[1] = b;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
  }
  // Called on the sessions' sending threads.
  void Send(uint32_t from, uint32_t kind, const uint8_t* data, uint32_t length) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!running_) return;
      const int side = from == ids_[0].load() ? 0 : 1;
      queue_.push_back(Packet{1 - side, kind, std::vector<uint8_t>(data, data + length)});
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      wake_.wait(hold, [this] { return !running_ || !queue_.empty(); });
      if (!running_) return;
      Packet packet = std::move(queue_.front());
      queue_.pop_front();
      hold.unlock();
      MEDIA_RecvPacket(ids_[packet.to].load(), packet.kind, packet.bytes.data(),
                       static_cast<uint32_t>(packet.bytes.size()));
      hold.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Packet> queue_;
  bool running_ = false;
  std::atomic<uint32_t> ids_[2] = {{0}, {0}};
  std::thread thread_;
};

Network g_network;

long SendToNetwork(uint32_t sessionId, uint32_t kind, const uint8_t* data, uint32_t length) {
  g_network.Send(sessionId, kind, data, length);
  return static_cast<long>(length);
}

void OnMediaEvent(uintptr_t, const MEDIA_EVENT* event) {
  // The auxiliary notices' payloads (a receive track's key-frame requests
  // raise them) are the application's to free.
  if (event->eventId == MEDIA_EVENT_AUX_NOTIFY && event->data != nullptr) {
    const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
    if (info->auxEventType == kAuxEventCommonTrack && info->payload != nullptr) {
      std::free(static_cast<AuxCommonTrack*>(info->payload)->data);
    }
    std::free(info->payload);
  }
}

// ---- extra RTCP at a high rate ----

void PutBe32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

// The compound packet a participant sends: a receiver report from `from`
// on `about`'s stream (the `count`th, its figures moving), then its CNAME.
size_t ReceiverReport(uint32_t from, uint32_t about, uint32_t count, uint8_t* out) {
  uint8_t* p = out;
  p[0] = 0x81;  // version 2, one report block
  p[1] = 201;
  p[2] = 0;
  p[3] = 7;  // length in words, less one
  PutBe32(p + 4, from);
  PutBe32(p + 8, about);
  PutBe32(p + 12, (count & 0x0F) << 24 | (count & 0xFFFF));  // fraction lost, cumulative
  PutBe32(p + 16, 0x10000 + count);                            // highest sequence
  PutBe32(p + 20, count % 50);                                 // jitter
  PutBe32(p + 24, 0);                                          // last SR
  PutBe32(p + 28, 0);                                          // delay since it
  p += 32;
  static const char kCname[] = "churn@flood";
  const size_t text = sizeof(kCname) - 1;
  const size_t words = (4 + 2 + text + 1 + 3) / 4;  // SSRC, the item, its end, padding
  memset(p, 0, 4 + words * 4);
  p[0] = 0x81;
  p[1] = 202;
  p[3] = static_cast<uint8_t>(words);
  PutBe32(p + 4, from);
  p[8] = 1;  // CNAME
  p[9] = static_cast<uint8_t>(text);
  memcpy(p + 10, kCname, text);
  p += 4 + words * 4;
  return static_cast<size_t>(p - out);
}

// Hands each session `rate` reports a second while the call runs,
// protected with the far side's key when the call uses SRTP.
class RtcpFlood {
 public:
  ~RtcpFlood() { Stop(); }
  bool Start(int rate, const uint32_t ids[2], const uint8_t* const keys[2]) {
    if (rate <= 0) return true;
    rate_ = rate;
    for (int side = 0; side < 2; ++side) {
      ids_[side] = ids[side];
      if (keys[side] == nullptr) continue;
      srtp_policy_t policy;
      memset(&policy, 0, sizeof(policy));
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
      policy.ssrc.type = ssrc_any_outbound;
      // libsrtp keeps its own copy of the key.
      uint8_t key[kSrtpKeyBytes];
      memcpy(key, keys[side], sizeof(key));
      policy.key = key;
      policy.window_size = 1024;
      if (srtp_create(&srtp_[side], &policy) != srtp_err_status_ok) {
        srtp_[side] = nullptr;
        return false;
      }
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (srtp_t& s : srtp_) {
      if (s != nullptr) srtp_dealloc(s);
      s = nullptr;
    }
  }
  uint64_t Sent() const { return sent_; }
  // The reports' time so far, in seconds.
  double Seconds() const { return seconds_; }

 private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    uint8_t packet[128];
    static_assert(sizeof(packet) >= 32 + 20 + 4 + 10, "a report, its SRTCP index and tag");
    while (!stop_) {
      // As many as are due by the clock, then a millisecond's rest.
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const uint64_t due = static_cast<uint64_t>(elapsed * rate_);
      while (sent_ < due && !stop_) {
        const uint32_t count = static_cast<uint32_t>(sent_.load());
        for (int to = 0; to < 2; ++to) {
          int length = static_cast<int>(ReceiverReport(kFloodSsrc[to], kSsrc[to], count, packet));
          if (srtp_[to] != nullptr &&
              srtp_protect_rtcp(srtp_[to], packet, &length) != srtp_err_status_ok) {
            continue;
          }
          MEDIA_RecvPacket(ids_[to], MEDIA_PACKET_VIDEO_RTCP, packet, static_cast<uint32_t>(length));
        }
        ++sent_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seconds_ = std::chrono::duration<double>(Clock::now() - start).count();
  }

  int rate_ = 0;
  uint32_t ids_[2] = {0, 0};
  srtp_t srtp_[2] = {nullptr, nullptr};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  double seconds_ = 0.0;  // written by the thread, read after its join
  std::thread thread_;
};

// ---- one call ----

struct Keys {
  uint8_t key[2][kSrtpKeyBytes];  // A to B, B to A
};

// Other keys each round, the same on every run.
Keys RoundKeys(int round) {
  Keys keys;
  uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(round + 1);
  for (auto& direction : keys.key) {
    for (uint8_t& byte : direction) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      byte = static_cast<uint8_t>(x);
    }
  }
  return keys;
}

void SetSrtp(MEDIA_SRTP_DIR_PARAMS* dir, const uint8_t* key) {
  dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
  dir->ulSrtpKeyLen = kSrtpKeyBytes;
  memcpy(dir->acSrtpKey, key, kSrtpKeyBytes);
}

// The session captures from its own camera and shows it in `selfWindow`;
// it may send 360p at 800 kbit/s or 180p below that.
bool SetUpVideo(uint32_t id, int side, void* selfWindow) {
  MEDIA_VIDEO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.sessionId = id;
  caps.uiParamMask = MEDIA_VIDEO_CAPS_DEVICE_MASK | MEDIA_VIDEO_CAPS_RES_TBL_MASK |
                     MEDIA_VIDEO_CAPS_LCL_RENDER_MASK;
  MEDIA_VIDEO_CAPTURE_INFO& device = caps.stVideoDevice;
  device.uiParamMask = MEDIA_VIDEO_CAPTURE_CHANGE_TYPE | MEDIA_VIDEO_CAPTURE_CHANGE_CAMERA_INDEX;
  device.uiCaptureType = MEDIA_VIDEO_CAPTURE_TYPE_CAMERA;
  device.uiCameraIndex = static_cast<uint32_t>(side);
  MEDIA_VIDEO_RES_TBL& table = caps.stVideoResTbl;
  table.enTblType = kSoftwareH264Table;
  table.usTblNum = 2;
  table.astTbl[0] = {kWidth, kHeight, 30, kBitrate, 15, 300, 2, 300};
  table.astTbl[1] = {kWidth / 2, kHeight / 2, 30, 300, 15, 100, 1, 0};
  caps.stVideoLclRender.uiParamMask = kRenderWindowMask;
  caps.stVideoLclRender.hRenderHandle = selfWindow;
  return MEDIA_SetVideoCaps(&caps) == 0;
}

// Opens the session's video both ways (H.264, SRTP with the round's keys
// when asked), shows the far side in `farWindow`, starts the camera and
// sends it to the far side, which watches it.
bool OpenVideo(uint32_t id, int side, const Keys& keys, bool srtp, void* farWindow) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_VIDEO;
  params.bSrtpEnable = srtp ? 1 : 0;
  SetSrtp(&params.stSrtpParams.stSend, keys.key[side]);
  SetSrtp(&params.stSrtpParams.stRecv, keys.key[1 - side]);
  params.uiBandwidth = kBitrate;
  params.pfnSendPacket = SendToNetwork;
  MEDIA_VIDEO_CODEC_PARAMS& codec = params.unCodec.stVideo;
  codec.astSendCodec[0].uiProtocolType = kProtocolH264;
  codec.astSendCodec[0].usPayloadType = kPayloadType;
  codec.usSendCodecNum = 1;
  codec.astRecvCodec[0].uiProtocolType = kProtocolH264;
  codec.astRecvCodec[0].usPayloadType = kPayloadType;
  codec.usRecvCodecNum = 1;
  params.uiSendSsrcStart = kSsrc[side];
  params.uiSendSsrcEnd = kSsrc[side] + 15;
  if (MEDIA_OpenStream(id, &params) != 0) return false;

  MEDIA_VIDEO_DOWN_STREAMS down;
  memset(&down, 0, sizeof(down));
  down.uiCount = 1;
  down.astEntries[0].pWindow = farWindow;
  down.astEntries[0].uiSsrc = kSsrc[1 - side];
  down.astEntries[0].uiWidth = kWidth;
  down.astEntries[0].uiHeight = kHeight;
  down.astEntries[0].uiRenderFrameRate = static_cast<uint32_t>(kFps);
  MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
  if (MEDIA_UpdateStream(id, &recv) != 0) return false;

  MEDIA_CAPTURE_PARAMS capture;
  memset(&capture, 0, sizeof(capture));
  capture.uiWidth = kWidth;
  capture.uiHeight = kHeight;
  capture.uiFrameRate = static_cast<uint32_t>(kFps);
  if (MEDIA_OpenCapture(id, &capture) != 0) return false;

  MEDIA_VIDEO_UP_UPDATE watch;
  memset(&watch, 0, sizeof(watch));
  watch.uiFlags = MEDIA_VIDEO_UP_APPLY_WATCH;
  snprintf(watch.stRequest.acSeqNo, sizeof(watch.stRequest.acSeqNo), "watch-%d", side);
  watch.stRequest.uiCount = 1;
  MEDIA_VIDEO_WATCH_ROW& row = watch.stRequest.astRows[0];
  row.uiSsrc = kSsrc[side];
  row.usWidth = kWidth;
  row.usHeight = kHeight;
  row.usBandwidth = kBitrate;
  row.usFrameRate = static_cast<uint16_t>(kFps);
  row.uiProtocol = kProtocolH264;
  row.uiResolutionClass = 2;  // 360p
  MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
  return MEDIA_UpdateStream(id, &send) == 0;
}

// Waits until `done` holds, at most `boundMs`.
template <typename Done>
bool WaitFor(Done done, int boundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct RoundResult {
  uint64_t reportsSent = 0;  // extra reports to each session
  double reportSeconds = 0.0;  // over this long
  double deleteMs = 0.0;     // both MEDIA_DeleteSession calls
  std::string error;         // empty: the round went through
};

// The call itself, once both sessions exist; false with `error` set.
bool Call(const uint32_t ids[2], int round, int rtcpRate, const Options& o, void* const farWindows[2],
          void* const selfWindows[2], RoundResult* result) {
  const Keys keys = RoundKeys(round);
  for (int side = 0; side < 2; ++side) {
    if (!SetUpVideo(ids[side], side, selfWindows[side]) ||
        !OpenVideo(ids[side], side, keys, o.srtp, farWindows[side])) {
      result->error = "the video of side " + std::to_string(side) + " did not open";
      return false;
    }
  }
  // What reaches a session is protected with the far side's send key.
  const uint8_t* const floodKeys[2] = {o.srtp ? keys.key[1] : nullptr, o.srtp ? keys.key[0] : nullptr};
  RtcpFlood flood;
  if (!flood.Start(rtcpRate, ids, floodKeys)) {
    result->error = "no SRTP context for the extra reports";
    return false;
  }
  const uint32_t want = static_cast<uint32_t>(o.pictures);
  const bool shown = WaitFor([&] { return g_shown[0].load() >= want && g_shown[1].load() >= want; },
                             kPicturesBoundMs);
  flood.Stop();
  result->reportsSent = flood.Sent();
  result->reportSeconds = flood.Seconds();
  if (!shown) {
    result->error = "pictures shown: A " + std::to_string(g_shown[0].load()) + ", B " +
                    std::to_string(g_shown[1].load()) + " of " + std::to_string(want);
  }
  return shown;
}

// One create / call / delete round.
RoundResult Round(int round, int rtcpRate, const Options& o) {
  RoundResult result;
  void* farWindows[2] = {nullptr, nullptr};
  void* selfWindows[2] = {nullptr, nullptr};
  bool ok = true;
  for (int side = 0; side < 2 && ok; ++side) {
    g_shown[side].store(0);
    ok = VCAMERA_CreateWindow(kWidth, kHeight, &farWindows[side]) == VCAMERA_OK &&
         VCAMERA_CreateWindow(kWidth, kHeight, &selfWindows[side]) == VCAMERA_OK &&
         VCAMERA_SetRenderCallback(farWindows[side], OnPresented, &g_shown[side]) == VCAMERA_OK;
    if (!ok) result.error = "a window could not be made";
  }
  uint32_t ids[2] = {0, 0};
  for (uint32_t& id : ids) {
    if (ok && MEDIA_CreateSession(&id) != 0) {
      result.error = "MEDIA_CreateSession failed";
      ok = false;
    }
  }
  if (ok) {
    g_network.Start(ids[0], ids[1]);
    Call(ids, round, rtcpRate, o, farWindows, selfWindows, &result);
  }
  for (uint32_t id : ids) {
    if (id == 0) continue;
    MEDIA_CloseCapture(id, 0);
    MEDIA_CloseStream(id, MEDIA_TYPE_VIDEO);
  }
  for (uint32_t id : ids) {
    if (id == 0) continue;
    const bool closed = WaitFor(
        [&] { return MEDIA_IsStreamClosed(id, MEDIA_TYPE_VIDEO) == 1 && MEDIA_IsCaptureClosed(id) == 1; },
        kCloseBoundMs);
    if (!closed && result.error.empty()) {
      result.error = "session " + std::to_string(id) + " did not close its video";
    }
  }
  if (ok) g_network.Stop();
  const auto deleting = std::chrono::steady_clock::now();
  for (uint32_t id : ids) {
    if (id != 0) MEDIA_DeleteSession(id);
  }
  result.deleteMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - deleting).count();
  for (int side = 0; side < 2; ++side) {
    if (farWindows[side] != nullptr) VCAMERA_DestroyWindow(farWindows[side]);
    if (selfWindows[side] != nullptr) VCAMERA_DestroyWindow(selfWindows[side]);
  }
  return result;
}

// Whether the rounds after the judged one held what they had there; prints
// the figures.
bool Judge(const std::vector<Sample>& samples, const std::vector<std::string>& baseThreads,
           const Options& o) {
  if (static_cast<int>(samples.size()) <= o.judgeAfter) {
    fprintf(stderr, "session_churn: no round after round %d to judge\n", o.judgeAfter);
    return false;
  }
  const Sample& base = samples[static_cast<size_t>(o.judgeAfter - 1)];
  Sample most = base;
  for (size_t i = static_cast<size_t>(o.judgeAfter); i < samples.size(); ++i) {
    most.rssKb = std::max(most.rssKb, samples[i].rssKb);
    most.liveBytes = std::max(most.liveBytes, samples[i].liveBytes);
    most.threads = std::max(most.threads, samples[i].threads);
    most.fds = std::max(most.fds, samples[i].fds);
  }
  // The layer starts short-lived threads of its own (its log writer packs
  // a full log on one), so a round may be measured while one runs: threads
  // and descriptors are judged by what is left at the end, once they have
  // had the settling bound to end. Kept ones pile up round after round and
  // show there.
  WaitFor([&] {
    const Sample now = Measure();
    return now.threads <= base.threads && now.fds <= base.fds;
  }, kSettleBoundMs);
  const Sample last = Measure();
  // Memory is judged by the median of the last rounds: a round measured
  // while a session's teardown is still under way or while the log writer
  // packs a full log shows a few MB more, gone in the next round, where
  // what a round leaves behind adds up over the rounds.
  const size_t tail = std::min<size_t>(5, samples.size() - static_cast<size_t>(o.judgeAfter));
  std::vector<long> rssTail;
  std::vector<size_t> liveTail;
  for (size_t i = samples.size() - tail; i < samples.size(); ++i) {
    rssTail.push_back(samples[i].rssKb);
    liveTail.push_back(samples[i].liveBytes);
  }
  std::sort(rssTail.begin(), rssTail.end());
  std::sort(liveTail.begin(), liveTail.end());
  const long rssEnd = rssTail[tail / 2];
  const size_t liveEnd = liveTail[tail / 2];
  const double rssMb = (rssEnd - base.rssKb) / 1024.0;
  const double liveMb =
      (static_cast<double>(liveEnd) - static_cast<double>(base.liveBytes)) / (1024.0 * 1024.0);
  const double rssMostMb = (most.rssKb - base.rssKb) / 1024.0;
  const double liveMostMb =
      (static_cast<double>(most.liveBytes) - static_cast<double>(base.liveBytes)) / (1024.0 * 1024.0);
#ifdef SESSION_CHURN_ASAN
  // The sanitizer's allocator keeps freed blocks in quarantine and its
  // shadow: resident memory says nothing of the layer here.
  const bool judgeRss = false;
#else
  const bool judgeRss = true;
#endif
  printf("judged rounds %d to %zu against round %d (memory: the median of the last %zu): resident %ld kB, "
         "%+.1f MB (at most %+.1f MB)%s; live %zu kB, %+.1f MB (at most %+.1f MB); threads %d, at most %d, "
         "at the end %d; descriptors %d, at most %d, at the end %d\n",
         o.judgeAfter, samples.size() - 1, o.judgeAfter - 1, tail, base.rssKb, rssMb, rssMostMb,
         judgeRss ? "" : " (not judged under the sanitizer)", base.liveBytes / 1024, liveMb, liveMostMb,
         base.threads, most.threads, last.threads, base.fds, most.fds, last.fds);
  // The video engine starts one thread for the whole process the first
  // time a call into the application outlives its object (the end of the
  // call is left to it), and keeps it until the engine stops: in whichever
  // round that first happens, it is no thread left behind by the round.
  static const char kOncePerProcess[] = "OXEV_CallOutEnd";
  int allowed = 0;
  if (last.threads > base.threads) {
    const std::vector<std::string> now = ThreadNames();
    std::vector<std::string> added;
    std::set_difference(now.begin(), now.end(), baseThreads.begin(), baseThreads.end(),
                        std::back_inserter(added));
    std::string list;
    for (const std::string& name : added) {
      list += " \"" + name + "\"";
      if (name == kOncePerProcess) allowed = 1;
    }
    printf("threads not there after round %d:%s%s\n", o.judgeAfter - 1, list.c_str(),
           allowed != 0 ? " (the engine's one thread for the process, not judged)" : "");
  }
  const bool grew = (judgeRss && rssMb > o.judgeMb) || liveMb > o.judgeMb ||
                    last.threads > base.threads + allowed || last.fds > base.fds;
  if (grew) fprintf(stderr, "session_churn: the process grew after round %d\n", o.judgeAfter - 1);
  return !grew;
}

std::vector<int> ParseRates(const char* text) {
  std::vector<int> rates;
  const char* at = text;
  while (*at != '\0') {
    char* end = nullptr;
    const long rate = strtol(at, &end, 10);
    if (end == at || rate < 0 || rate > 100000) return {};
    rates.push_back(static_cast<int>(rate));
    at = *end == ',' ? end + 1 : end;
  }
  return rates;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const char* value = argv[i + 1];
    if (arg == "--rounds") {
      o->rounds = atoi(value);
    } else if (arg == "--pictures") {
      o->pictures = atoi(value);
    } else if (arg == "--rtcp-rates") {
      o->rtcpRates = ParseRates(value);
      if (o->rtcpRates.empty()) return false;
    } else if (arg == "--srtp") {
      o->srtp = atoi(value) != 0;
    } else if (arg == "--judge") {
      o->judgeAfter = atoi(value);
    } else if (arg == "--judge-mb") {
      o->judgeMb = atof(value);
    } else if (arg == "--hold-kb") {
      o->holdKb = atoi(value);
    } else if (arg == "--logs") {
      o->logDir = value;
    } else {
      return false;
    }
  }
  if (argc % 2 == 0) return false;  // an option without its value
  if (o->rtcpRates.empty()) o->rtcpRates.push_back(0);
  return o->rounds > 0 && o->pictures > 0 && o->judgeAfter >= 0 && o->holdKb >= 0;
}

bool StartLayer(const Options& o) {
  MEDIA_LOG_PARAMS logs;
  memset(&logs, 0, sizeof(logs));
  if (!o.logDir.empty()) {
    // The layer puts its file names straight after the directory's.
    const std::string dir = o.logDir.back() == '/' ? o.logDir : o.logDir + "/";
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      fprintf(stderr, "session_churn: no log folder %s\n", dir.c_str());
      return false;
    }
    snprintf(logs.logPath, sizeof(logs.logPath), "%s", dir.c_str());
    logs.logEnable = 1;
    logs.logLevel = 2;
    logs.logSizeMB = 8;
    logs.videoLogLevel = 2;
    logs.videoLogSizeMB = 8;
  }
  if (MEDIA_SetMediaLog(&logs) != 0) {
    fprintf(stderr, "session_churn: MEDIA_SetMediaLog failed\n");
    return false;
  }
  if (VCAMERA_SetSourceCallback(nullptr, DrawPattern, nullptr, kCamWidth, kCamHeight, kFps) !=
      VCAMERA_OK) {
    fprintf(stderr, "session_churn: the cameras' source was refused\n");
    return false;
  }
  MEDIA_INIT_PARAMS init;
  memset(&init, 0, sizeof(init));
  init.bVideoEnable = 1;
  MEDIA_VIDEO_STATE state;
  if (MEDIA_Init(&init) != 0 || MEDIA_GetVideoState(&state) != 0 || state.bLoaded != 1) {
    fprintf(stderr, "session_churn: MEDIA_Init failed or loaded no video engine\n");
    return false;
  }
  // The layer started the SRTP library; a second start answers an error
  // while the library works on (srtp_create tells).
  (void)srtp_init();
  MEDIA_SetCallback(OnMediaEvent, 0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    fprintf(stderr,
            "usage: %s [--rounds N] [--pictures N] [--rtcp-rates R1,R2,...] [--srtp 0|1]\n"
            "          [--judge ROUND] [--judge-mb MB] [--hold-kb KB] [--logs DIR]\n",
            argv[0]);
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!StartLayer(o)) return 1;

  // rtcp_per_s: the extra reports asked for each session; rtcp_sent: how
  // many it got, and at what rate (a machine too busy gives fewer).
  printf("round rtcp_per_s rtcp_sent rtcp_rate delete_ms rss_kb live_kb threads fds\n");
  std::vector<Sample> samples;
  std::vector<std::string> baseThreads;  // their names after the judged round
  std::vector<std::unique_ptr<char[]>> held;
  int status = 0;
  for (int round = 0; round < o.rounds; ++round) {
    const int rate = o.rtcpRates[static_cast<size_t>(round) % o.rtcpRates.size()];
    const RoundResult result = Round(round, rate, o);
    if (!result.error.empty()) {
      fprintf(stderr, "session_churn: round %d: %s\n", round, result.error.c_str());
      status = 1;
      break;
    }
    if (o.holdKb > 0) {
      held.emplace_back(new char[static_cast<size_t>(o.holdKb) * 1024]);
      memset(held.back().get(), 1, static_cast<size_t>(o.holdKb) * 1024);  // resident
    }
    // A session deleted while one of the layer's calls still works on it is
    // torn down when that call returns, on the layer's thread: the round is
    // measured once its threads have ended (as many run as after the round
    // before), or after a generous bound, when what is left shows.
    if (!samples.empty()) {
      const int before = samples.back().threads;
      WaitFor([&] { return CountEntries("/proc/self/task") <= before; }, kSettleBoundMs);
    }
    const Sample s = Measure();
    samples.push_back(s);
    if (round == o.judgeAfter - 1) baseThreads = ThreadNames();
    const double achieved =
        result.reportSeconds > 0.0 ? static_cast<double>(result.reportsSent) / result.reportSeconds : 0.0;
    printf("%d %d %llu %.0f %.1f %ld %zu %d %d\n", round, rate,
           static_cast<unsigned long long>(result.reportsSent), achieved, result.deleteMs, s.rssKb,
           s.liveBytes / 1024, s.threads, s.fds);
  }
  // Judged while the layer still runs: its own threads end at MEDIA_Uninit.
  if (status == 0 && o.judgeAfter > 0 && !Judge(samples, baseThreads, o)) status = 1;
  MEDIA_SetCallback(nullptr, 0);
  const uint32_t uninit = MEDIA_Uninit();
  if (uninit != 0) {
    fprintf(stderr, "session_churn: MEDIA_Uninit answered %u\n", uninit);
    status = 1;
  }
  VCAMERA_ClearSource(nullptr);
  return status;
}
