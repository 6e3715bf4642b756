// The two-session video call the media tests drive through the public
// interface only: a camera stand-in per session drawing a generated moving
// pattern with its frame number stamped in, the test's network thread that
// carries every packet a session's send function gets into the other
// session with MEDIA_RecvPacket, a window per session showing the far side,
// and the fixture that starts and ends such a call (and checks that the
// layer leaves no thread of its own behind). A test file includes it once;
// its fixture derives from MediaVideoCallTest.
#ifndef MEDIA_SESSION_TESTS_MEDIA_VIDEO_CALL_FIXTURE_H
#define MEDIA_SESSION_TESTS_MEDIA_VIDEO_CALL_FIXTURE_H

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_api_records.h"
#include "media/session/rtc_statistics.h"
#include "media/video/rtc_video_statistics.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/camera/camera_session.h"
#include "platform/camera/virtual_camera_api.h"
#include "platform/os/serial_queue.h"
#include "platform/os/step_clock.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"

namespace media_video_call_test {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
// The cameras deliver 720p (the capture's choice for a 360p call); the
// encoder sends half of it, so a shown picture is compared with a 2 x 2
// average of the camera's.
constexpr int32_t kCamWidth = 1280;
constexpr int32_t kCamHeight = 720;
constexpr double kFps = 30.0;
constexpr uint32_t kBitrate = 800;
constexpr uint16_t kPayloadType = 106;
constexpr uint32_t kProtocolH264 = 0;
// The data-rate table the send strategy reads for a software H.264 encoder.
constexpr uint32_t kSoftwareH264Table = 8;
// The SSRCs each side sends with (its send range holds one).
constexpr uint32_t kSsrc[2] = {0x11110001, 0x22220001};
// The two cameras' patterns differ: B's frame numbers start far above A's.
constexpr uint32_t kPatternOffset[2] = {0, 1000000};
const char* const kCameraIds[2] = {"camera.back.0", "camera.front.1"};
// Pictures each window must show before the call ends (about 4 s).
constexpr size_t kPicturesWanted = 60;
constexpr uint32_t kCallBoundMs = 120000;
// Pictures each window shows before the statistics are read.
constexpr size_t kPicturesBeforeStatistics = 30;
// The window bit of a render view's change mask.
constexpr uint32_t kRenderWindowMask = 0x1;
// The statistics' default dot period, in seconds (each call starts from
// the default dot configuration).
constexpr uint32_t kDotPeriodSeconds = 5;
static_assert(kDotPeriodSeconds == kDefaultQosDotFrequency, "the default dot period");
// The protocol number the statistics give H.264.
constexpr uint32_t kH264Protocol = 1;
// A call on virtual time: where its clock starts, how far one step moves
// it (the network carries what was sent at the end of each step), how much
// virtual time a wait may take, and how long (real time) the layer may
// take for one step's work before the test gives up on it.
constexpr int64_t kVirtualStartUs = 1000000000;
constexpr int64_t kStepUs = 5000;
constexpr uint32_t kVirtualCallBoundMs = 60000;
constexpr int64_t kStepWorkBoundMs = 30000;
// How long the work handed over before a call on virtual time may take to
// be done.
constexpr int64_t kLeftoverWaitMs = 5000;

size_t PictureBytes() { return static_cast<size_t>(kWidth) * kHeight * 3 / 2; }
size_t CameraBytes() { return static_cast<size_t>(kCamWidth) * kCamHeight * 3 / 2; }

// A 2 x 2 average of a packed I420 camera picture.
void Halve(const uint8_t* in, uint8_t* out) {
  for (int p = 0; p < 3; ++p) {
    const int32_t pw = p == 0 ? kCamWidth : kCamWidth / 2;
    const int32_t ph = p == 0 ? kCamHeight : kCamHeight / 2;
    for (int32_t r = 0; r < ph / 2; ++r) {
      for (int32_t c = 0; c < pw / 2; ++c) {
        const int sum = in[2 * r * pw + 2 * c] + in[2 * r * pw + 2 * c + 1] +
                        in[(2 * r + 1) * pw + 2 * c] + in[(2 * r + 1) * pw + 2 * c + 1];
        *out++ = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
    in += pw * ph;
  }
}

// The number the camera stamped into its top rows, read from a picture of
// half its size (each block of the stamp became half as wide and high).
uint32_t HalfSizeNumber(const uint8_t* luma) {
  const int32_t rows = platform::camera::kPatternCounterBlock;
  std::vector<uint8_t> full(static_cast<size_t>(kCamWidth) * rows);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < kCamWidth; ++c) full[r * kCamWidth + c] = luma[(r / 2) * kWidth + c / 2];
  }
  return platform::camera::ReadPatternCounter(full.data(), kCamWidth, kCamWidth);
}

double Psnr(const platform::camera::CameraPictureBytes& a,
            const platform::camera::CameraPictureBytes& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a.data()[i]) - b.data()[i];
    sum += d * d;
  }
  return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

// The process's threads by id, with their names.
std::map<std::string, std::string> Threads() {
  std::map<std::string, std::string> threads;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return threads;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
    char name[64] = {};
    if (FILE* f = fopen(path.c_str(), "r")) {
      if (fgets(name, sizeof(name), f) != nullptr) name[strcspn(name, "\n")] = '\0';
      fclose(f);
    }
    threads[entry->d_name] = name;
  }
  closedir(dir);
  return threads;
}

// The software GL driver behind the render channels keeps its threads for
// the process's one EGL display: its rasteriser and cache threads, and the
// threads it starts from the render queue's thread, which carry that
// thread's name (the queue's own thread is counted by the serial queues).
bool IsGlDriverThread(const std::string& name) {
  return name.rfind("llvmpipe-", 0) == 0 || name.find("disk$") != std::string::npos ||
         name == "RenderMainQueue";
}

// The relative-timer wheel runs from its first timer to the process's end.
bool IsTimerWheelThread(const std::string& name) { return name == "Timer_DoThreadF"; }

// Threads started since `before` that the layer would have left behind.
std::string ThreadsLeft(const std::map<std::string, std::string>& before) {
  std::string left;
  for (const auto& thread : Threads()) {
    if (before.count(thread.first) == 0 && !IsGlDriverThread(thread.second) &&
        !IsTimerWheelThread(thread.second)) {
      left += thread.second + " ";
    }
  }
  return left;
}

// ---- the cameras ----

int Side(const char* cameraId) {
  return cameraId != nullptr && strcmp(cameraId, kCameraIds[1]) == 0 ? 1 : 0;
}

// Each camera stamps its pictures with a number of its own that only grows.
// The camera's frame index starts at 0 again when the capture restarts it
// (the capture restarts a camera that has given nothing for two seconds, as
// a starved machine's can), so it cannot tell the order of what is shown.
std::atomic<uint32_t> g_drawn[2];
// A stalled camera gives no pictures. `g_restarted` turns true once the
// capture has restarted the camera (its frame index went back).
std::atomic<bool> g_stalled[2];
std::atomic<uint32_t> g_lastIndex[2];
std::atomic<bool> g_restarted[2];

int32_t DrawPattern(void*, const char* cameraId, uint32_t frameIndex, int64_t,
                    VCAMERA_I420* picture) {
  const int side = Side(cameraId);
  if (frameIndex < g_lastIndex[side].exchange(frameIndex)) g_restarted[side].store(true);
  if (g_stalled[side].load()) return 1;
  // Scratch from CameraPictureBytes, not a vector cleared with memset: see
  // there what clearing 1.4 MB costs a sanitized camera thread's first
  // picture.
  thread_local platform::camera::CameraPictureBytes packed;
  if (packed.size() != CameraBytes() && !packed.Reset(CameraBytes())) return 1;
  platform::camera::GenerateCameraPattern(g_drawn[side].fetch_add(1) + kPatternOffset[side],
                                          kCamWidth, kCamHeight, packed.data());
  const uint8_t* from = packed.data();
  for (int plane = 0; plane < 3; ++plane) {
    const int32_t w = plane == 0 ? kCamWidth : kCamWidth / 2;
    const int32_t h = plane == 0 ? kCamHeight : kCamHeight / 2;
    uint8_t* to = plane == 0 ? picture->pY : plane == 1 ? picture->pU : picture->pV;
    const int32_t stride = plane == 0 ? picture->iStrideY
                                      : plane == 1 ? picture->iStrideU : picture->iStrideV;
    for (int32_t row = 0; row < h; ++row) {
      memcpy(to + static_cast<size_t>(row) * stride, from, static_cast<size_t>(w));
      from += w;
    }
  }
  return 0;
}

// ---- the windows: what each side shows of the other ----

struct Shown {
  std::mutex lock;
  std::vector<uint32_t> numbers;  // stamped frame numbers, in presentation order
  std::vector<double> psnr;
  uint32_t wrongSize = 0;
  std::atomic<size_t> count{0};
};

void OnPresented(void* user, void*, uint32_t, const VCAMERA_I420* picture, int64_t) {
  Shown* shown = static_cast<Shown*>(user);
  if (picture->iWidth != kWidth || picture->iHeight != kHeight) {
    std::lock_guard<std::mutex> hold(shown->lock);
    ++shown->wrongSize;
    return;
  }
  // Scratch made as the camera's is (see DrawPattern).
  platform::camera::CameraPictureBytes got;
  platform::camera::CameraPictureBytes camera;
  platform::camera::CameraPictureBytes sent;
  if (!got.Reset(PictureBytes()) || !camera.Reset(CameraBytes()) || !sent.Reset(PictureBytes())) {
    ADD_FAILURE() << "no memory for a shown picture";
    return;
  }
  uint8_t* to = got.data();
  for (int plane = 0; plane < 3; ++plane) {
    const int32_t w = plane == 0 ? kWidth : kWidth / 2;
    const int32_t h = plane == 0 ? kHeight : kHeight / 2;
    const uint8_t* from = plane == 0 ? picture->pY : plane == 1 ? picture->pU : picture->pV;
    const int32_t stride = plane == 0 ? picture->iStrideY
                                      : plane == 1 ? picture->iStrideU : picture->iStrideV;
    for (int32_t row = 0; row < h; ++row) {
      memcpy(to, from + static_cast<size_t>(row) * stride, static_cast<size_t>(w));
      to += w;
    }
  }
  const uint32_t number = HalfSizeNumber(got.data());
  platform::camera::GenerateCameraPattern(number, kCamWidth, kCamHeight, camera.data());
  Halve(camera.data(), sent.data());
  const double psnr = Psnr(got, sent);
  std::lock_guard<std::mutex> hold(shown->lock);
  // A stalled decoder shows its last picture again: one entry per picture.
  if (!shown->numbers.empty() && shown->numbers.back() == number) return;
  shown->numbers.push_back(number);
  shown->psnr.push_back(psnr);
  shown->count.store(shown->numbers.size());
}

// ---- the network: a thread that carries each side's packets to the other ----

struct Packet {
  int to;
  uint32_t kind;
  std::vector<uint8_t> bytes;
};

// A video RTP packet's time on the process clock (the one the layer's
// statistics count by), its bytes, and whether it is the first of a new
// picture of its stream on the wire (1) or not (0).
struct Moment {
  int64_t ms;
  uint32_t bytes;
  uint32_t frames;
};

class Network {
 public:
  // `carriedByCaller`: no thread of its own; the test's thread carries what
  // was sent (Carry) between the steps of a call on virtual time.
  void Start(bool carriedByCaller = false) {
    running_ = true;
    videoRtp_[0] = videoRtp_[1] = 0;
    videoRtpLost_[0] = videoRtpLost_[1] = 0;
    videoBytes_[0] = videoBytes_[1] = 0;
    for (int side = 0; side < 2; ++side) {
      sent_[side].clear();
      received_[side].clear();
      newestTimestamp_[side].reset();
    }
    if (!carriedByCaller) thread_ = std::thread([this] { Run(); });
  }
  // Hands everything sent so far to the receiving sessions on the calling
  // thread; answers how many packets it carried.
  size_t Carry() {
    std::unique_lock<std::mutex> hold(lock_);
    size_t carried = 0;
    while (!queue_.empty()) {
      Deliver(hold);
      ++carried;
    }
    return carried;
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = false;
      loss_ = 0.0;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
  }
  void SetSessions(uint32_t a, uint32_t b) {
    ids_[0] = a;
    ids_[1] = b;
  }
  // Drops this share of the video RTP packets (both ways), at random from a
  // fixed seed.
  void SetVideoLoss(double share) {
    std::lock_guard<std::mutex> hold(lock_);
    loss_ = share;
  }
  // Called on the sessions' sending threads.
  void Send(uint32_t fromSession, uint32_t kind, const uint8_t* data, uint32_t length) {
    const int from = fromSession == ids_[0].load() ? 0 : 1;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (kind == MEDIA_PACKET_VIDEO_RTP) {
        videoBytes_[from] += length;
        sent_[from].push_back(
            Moment{platform::os::ClockNowMs(), length, StartsAPicture(from, data, length)});
      }
      if (kind == MEDIA_PACKET_VIDEO_RTP && loss_ > 0.0 && lossDraw_(random_) < loss_) {
        ++videoRtpLost_[from];
        return;
      }
      queue_.push_back(Packet{1 - from, kind, std::vector<uint8_t>(data, data + length)});
      if (kind == MEDIA_PACKET_VIDEO_RTP) ++videoRtp_[from];
    }
    wake_.notify_one();
  }
  uint64_t VideoRtp(int from) {
    std::lock_guard<std::mutex> hold(lock_);
    return videoRtp_[from];
  }
  uint64_t VideoRtpLost(int from) {
    std::lock_guard<std::mutex> hold(lock_);
    return videoRtpLost_[from];
  }
  // Bytes of the video RTP packets `from` handed to its send function
  // (protected, as they travel), lost ones included.
  uint64_t VideoBytes(int from) {
    std::lock_guard<std::mutex> hold(lock_);
    return videoBytes_[from];
  }
  // When `side` handed each video RTP packet to its send function, and when
  // the network handed each to `side`'s session.
  std::vector<Moment> VideoSent(int side) {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_[side];
  }
  std::vector<Moment> VideoReceived(int side) {
    std::lock_guard<std::mutex> hold(lock_);
    return received_[side];
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      wake_.wait(hold, [this] { return !running_ || !queue_.empty(); });
      if (!running_) return;
      Deliver(hold);
    }
  }

  // The oldest packet into its session, without the lock held.
  void Deliver(std::unique_lock<std::mutex>& hold) {
    Packet packet = std::move(queue_.front());
    queue_.pop_front();
    if (packet.kind == MEDIA_PACKET_VIDEO_RTP) {
      received_[packet.to].push_back(
          Moment{platform::os::ClockNowMs(), static_cast<uint32_t>(packet.bytes.size()), 0});
    }
    hold.unlock();
    MEDIA_RecvPacket(ids_[packet.to].load(), packet.kind, packet.bytes.data(),
                     static_cast<uint32_t>(packet.bytes.size()));
    hold.lock();
  }

  // 1 when the packet (its RTP header is in the clear under SRTP) is of
  // `from`'s camera stream and has a later timestamp than any before it: a
  // retransmission or a repair packet carries an earlier picture's.
  uint32_t StartsAPicture(int from, const uint8_t* data, uint32_t length) {
    if (length < 12 || (data[0] >> 6) != 2) return 0;
    const uint32_t ssrc =
        static_cast<uint32_t>(data[8]) << 24 | data[9] << 16 | data[10] << 8 | data[11];
    if (ssrc != kSsrc[from]) return 0;
    const uint32_t timestamp =
        static_cast<uint32_t>(data[4]) << 24 | data[5] << 16 | data[6] << 8 | data[7];
    std::optional<uint32_t>& newest = newestTimestamp_[from];
    if (newest && static_cast<int32_t>(timestamp - *newest) <= 0) return 0;
    newest = timestamp;
    return 1;
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Packet> queue_;
  bool running_ = false;
  uint64_t videoRtp_[2] = {0, 0};
  uint64_t videoRtpLost_[2] = {0, 0};
  uint64_t videoBytes_[2] = {0, 0};
  std::vector<Moment> sent_[2];
  std::vector<Moment> received_[2];
  std::optional<uint32_t> newestTimestamp_[2];  // of each side's camera stream, sent
  double loss_ = 0.0;
  std::mt19937 random_{20261215};
  std::uniform_real_distribution<double> lossDraw_{0.0, 1.0};
  std::atomic<uint32_t> ids_[2] = {{0}, {0}};
  std::thread thread_;
};

Network g_network;

// ---- the statistics the sessions hand the application ----

// One dot report (event 1003) of a session, with what the network had
// carried of that session's video when the report came.
struct DotReport {
  RtcStatsRecord record;
  uint64_t networkBytesSent;
  int64_t atMs;  // process clock
};

class StatisticsEvents {
 public:
  void Reset(uint32_t a, uint32_t b) {
    std::lock_guard<std::mutex> hold(lock_);
    ids_[0] = a;
    ids_[1] = b;
    for (int side = 0; side < 2; ++side) {
      dots_[side].clear();
      uiReports_[side] = 0;
      periodicReports_[side] = 0;
    }
    malformed_ = 0;
  }
  // The application's event callback: any thread.
  void On(const MEDIA_EVENT* event) {
    const bool report = event->eventId == kRtcEventVideoDotData ||
                        event->eventId == kRtcEventVideoUiStats ||
                        event->eventId == kRtcEventVideoPeriodic;
    if (!report) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (event->data == nullptr || event->length != kRtcStatsRecordSize) {
      ++malformed_;
      return;
    }
    const int side = event->param == ids_[0] ? 0 : event->param == ids_[1] ? 1 : -1;
    if (side < 0) return;
    if (event->eventId == kRtcEventVideoUiStats) {
      ++uiReports_[side];
    } else if (event->eventId == kRtcEventVideoPeriodic) {
      ++periodicReports_[side];
    } else {
      std::unique_ptr<DotReport> dot(new DotReport);
      memcpy(&dot->record, event->data, kRtcStatsRecordSize);
      dot->networkBytesSent = g_network.VideoBytes(side);
      dot->atMs = platform::os::ClockNowMs();
      dots_[side].push_back(std::move(dot));
    }
  }
  size_t Dots(int side) {
    std::lock_guard<std::mutex> hold(lock_);
    return dots_[side].size();
  }
  DotReport Dot(int side, size_t index) {
    std::lock_guard<std::mutex> hold(lock_);
    return *dots_[side].at(index);
  }
  uint32_t UiReports(int side) {
    std::lock_guard<std::mutex> hold(lock_);
    return uiReports_[side];
  }
  uint32_t PeriodicReports(int side) {
    std::lock_guard<std::mutex> hold(lock_);
    return periodicReports_[side];
  }
  // Reports without data or of another length than the record's.
  uint32_t Malformed() {
    std::lock_guard<std::mutex> hold(lock_);
    return malformed_;
  }

 private:
  std::mutex lock_;
  uint32_t ids_[2] = {0, 0};
  std::vector<std::unique_ptr<DotReport>> dots_[2];
  uint32_t uiReports_[2] = {0, 0};
  uint32_t periodicReports_[2] = {0, 0};
  uint32_t malformed_ = 0;
};

// Process-wide: a report in flight on the video queue may still reach it
// after a test has ended.
StatisticsEvents g_statistics;

void OnMediaEvent(uintptr_t, const MEDIA_EVENT* event) {
  g_statistics.On(event);
  // The auxiliary notices' payloads (a receive track's key-frame requests
  // and jitter-buffer restarts raise them) are the application's to free.
  if (event->eventId == MEDIA_EVENT_AUX_NOTIFY && event->data != nullptr) {
    const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
    if (info->auxEventType == kAuxEventCommonTrack && info->payload != nullptr) {
      std::free(static_cast<AuxCommonTrack*>(info->payload)->data);
    }
    std::free(info->payload);
  }
}

long SendToNetwork(uint32_t sessionId, uint32_t kind, const uint8_t* data, uint32_t length) {
  g_network.Send(sessionId, kind, data, length);
  return static_cast<long>(length);
}

// ---- the records signalling would negotiate ----

// Fresh SRTP master keys and salts of each direction (A to B, B to A).
struct CallKeys {
  uint8_t key[2][30];
};
CallKeys FreshKeys() {
  CallKeys keys;
  std::random_device random;
  for (auto& direction : keys.key) {
    for (uint8_t& byte : direction) byte = static_cast<uint8_t>(random());
  }
  return keys;
}

void SetSrtp(MEDIA_SRTP_DIR_PARAMS* dir, const uint8_t* key) {
  dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
  dir->ulSrtpKeyLen = 30;
  memcpy(dir->acSrtpKey, key, 30);
}

MEDIA_STREAM_PARAMS VideoStream(int side, const CallKeys& keys) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_VIDEO;
  params.bSrtpEnable = 1;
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
  params.uiAntiLossType = 0;  // the SEC3 forward error correction
  return params;
}

// The far side watches this side's camera: one 360p H.264 layer.
MEDIA_VIDEO_UP_UPDATE WatchRequest(int side) {
  MEDIA_VIDEO_UP_UPDATE update;
  memset(&update, 0, sizeof(update));
  update.uiFlags = MEDIA_VIDEO_UP_APPLY_WATCH;
  snprintf(update.stRequest.acSeqNo, sizeof(update.stRequest.acSeqNo), "watch-%d", side);
  update.stRequest.uiCount = 1;
  MEDIA_VIDEO_WATCH_ROW& row = update.stRequest.astRows[0];
  row.uiSsrc = kSsrc[side];
  row.usWidth = kWidth;
  row.usHeight = kHeight;
  row.usBandwidth = kBitrate;
  row.usFrameRate = static_cast<uint16_t>(kFps);
  row.uiProtocol = kProtocolH264;
  row.uiResolutionClass = 2;  // 360p
  return update;
}

// This side shows the far side's layer in its window.
MEDIA_VIDEO_DOWN_STREAMS ReceiveStreams(int side, void* window) {
  MEDIA_VIDEO_DOWN_STREAMS down;
  memset(&down, 0, sizeof(down));
  down.uiCount = 1;
  MEDIA_VIDEO_DOWN_ENTRY& entry = down.astEntries[0];
  entry.pWindow = window;
  entry.uiSsrc = kSsrc[1 - side];
  entry.uiWidth = kWidth;
  entry.uiHeight = kHeight;
  entry.uiRenderFrameRate = static_cast<uint32_t>(kFps);
  return down;
}

class MediaVideoCallTest : public ::testing::Test {
 protected:
  // `onVirtualTime`: the call runs on virtual time, stepped by the test.
  explicit MediaVideoCallTest(bool onVirtualTime = false) : step_(onVirtualTime) {}

  void SetUp() override {
    if (step_) {
      // The steps wait until every hand-over of the process was served:
      // the work earlier tests set off is done first (their threads may
      // still be winding down), and none may stay outstanding for good.
      ASSERT_TRUE(platform::os::WaitForHandOversServed(kLeftoverWaitMs))
          << platform::os::HandOversOutstanding() << " hand-overs of earlier tests outstanding";
    }
    // The layer's and the engine's logs go to a directory of the test's own.
    MEDIA_LOG_PARAMS logs;
    memset(&logs, 0, sizeof(logs));
    snprintf(logs.logPath, sizeof(logs.logPath), "%s", logs_.dir().c_str());
    logs.logEnable = 1;
    logs.logLevel = 2;
    logs.logSizeMB = 8;
    logs.videoLogLevel = 2;
    logs.videoLogSizeMB = 8;
    ASSERT_EQ(MEDIA_SetMediaLog(&logs), 0);
    // The layer's process-wide helpers (log writer, watchdog) live from the
    // first start to the process's end: started before the count, so only
    // what a call leaves behind shows.
    // The layer's record of the engine's refusals starts with this call.
    RTCResetOxeInterfaceErrorsForTesting();
    // The dot configuration is the process's, kept across MEDIA_Uninit, and
    // a session's statistics read it when they are made: a test run earlier
    // in the process may have set other periods (a one-second dot period
    // makes every report one inspection long), while the statistics' tests
    // judge the default ones.
    MediaDotCfgResetForTesting();
    MEDIA_INIT_PARAMS warm;
    memset(&warm, 0, sizeof(warm));
    warm.bVideoEnable = 1;
    warm.bAudioEnable = audio_ ? 1 : 0;
    ASSERT_EQ(MEDIA_Init(&warm), 0u);
    uint32_t warmSession = 0;
    ASSERT_EQ(MEDIA_CreateSession(&warmSession), 0u);
    ASSERT_EQ(MEDIA_DeleteSession(warmSession), 0u);
    ASSERT_EQ(MEDIA_Uninit(), 0u);
    threadsBefore_ = Threads();
    queueThreadsBefore_ = platform::SerialQueueLiveThreads();
    if (step_) {
      // Work the warm-up handed over is done before the call starts.
      ASSERT_TRUE(platform::os::WaitForHandOversServed(kLeftoverWaitMs))
          << platform::os::HandOversOutstanding() << " hand-overs of the warm-up outstanding";
      // Before anything of the call starts: its threads wait on the virtual
      // clock from their first wait, and its cameras give pictures only
      // when stepped.
      ASSERT_EQ(VCAMERA_SetStepMode(1), VCAMERA_OK);
      platform::os::ClearVirtualClock();
      ASSERT_EQ(platform::os::SetVirtualClockUs(kVirtualStartUs), 0);
      nowUs_ = kVirtualStartUs;
      framesStepped_ = 0;
    }
    for (int side = 0; side < 2; ++side) {
      g_drawn[side].store(0);
      g_stalled[side].store(false);
      g_lastIndex[side].store(0);
      g_restarted[side].store(false);
    }
    ASSERT_EQ(VCAMERA_SetSourceCallback(nullptr, DrawPattern, nullptr, kCamWidth, kCamHeight, kFps),
              VCAMERA_OK);
    for (int side = 0; side < 2; ++side) {
      ASSERT_EQ(VCAMERA_CreateWindow(kWidth, kHeight, &windows_[side]), VCAMERA_OK);
      ASSERT_EQ(VCAMERA_SetRenderCallback(windows_[side], OnPresented, &shown_[side]), VCAMERA_OK);
    }
    MEDIA_INIT_PARAMS init;
    memset(&init, 0, sizeof(init));
    init.bVideoEnable = 1;
    init.bAudioEnable = audio_ ? 1 : 0;
    ASSERT_EQ(MEDIA_Init(&init), 0u);
    MEDIA_VIDEO_STATE state;
    ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
    ASSERT_EQ(state.bLoaded, 1u) << "the video engine loads";
    for (uint32_t& id : ids_) ASSERT_EQ(MEDIA_CreateSession(&id), 0u);
    g_network.SetSessions(ids_[0], ids_[1]);
    g_network.Start(step_);
    g_statistics.Reset(ids_[0], ids_[1]);
  }
  void TearDown() override {
    MEDIA_SetCallback(nullptr, 0);
    if (step_) {
      // The streams' close finishes on the layer's threads, which would wait
      // for steps that never come: the rest runs in real time.
      VCAMERA_SetStepMode(0);
      platform::os::ClearVirtualClock();
    }
    for (uint32_t id : ids_) {
      if (id == 0) continue;
      MEDIA_CloseCapture(id, 0);
      MEDIA_CloseStream(id, MEDIA_TYPE_VIDEO);
    }
    for (uint32_t id : ids_) {
      if (id == 0) continue;
      EXPECT_TRUE(rtc_testing::WaitUntil(
          [&] { return MEDIA_IsStreamClosed(id, MEDIA_TYPE_VIDEO) == 1 && MEDIA_IsCaptureClosed(id) == 1; },
          30000))
          << "session " << id << " closes its video";
    }
    g_network.Stop();
    for (uint32_t id : ids_) {
      if (id != 0) MEDIA_DeleteSession(id);
    }
    EXPECT_EQ(MEDIA_Uninit(), 0u);
    for (void* window : windows_) {
      if (window != nullptr) {
        EXPECT_EQ(VCAMERA_DestroyWindow(window), VCAMERA_OK);
      }
    }
    for (void* window : localWindows_) {
      if (window != nullptr) {
        EXPECT_EQ(VCAMERA_DestroyWindow(window), VCAMERA_OK);
      }
    }
    VCAMERA_ClearSource(nullptr);
    EXPECT_TRUE(rtc_testing::WaitUntil(
        [&] { return platform::SerialQueueLiveThreads() <= queueThreadsBefore_; }, 30000))
        << platform::SerialQueueLiveThreads() << " queue threads run, "
        << queueThreadsBefore_ << " before the call";
    std::string left;
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return (left = ThreadsLeft(threadsBefore_)).empty(); },
                                       30000))
        << "threads left behind: " << left;
  }

  // The session captures from its own camera, and may send 360p at 800
  // kbit/s or 180p below that.
  void SetUpVideo(int side) {
    MEDIA_VIDEO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.sessionId = ids_[side];
    caps.uiParamMask = MEDIA_VIDEO_CAPS_DEVICE_MASK | MEDIA_VIDEO_CAPS_RES_TBL_MASK;
    MEDIA_VIDEO_CAPTURE_INFO& device = caps.stVideoDevice;
    device.uiParamMask = MEDIA_VIDEO_CAPTURE_CHANGE_TYPE | MEDIA_VIDEO_CAPTURE_CHANGE_CAMERA_INDEX;
    device.uiCaptureType = MEDIA_VIDEO_CAPTURE_TYPE_CAMERA;
    device.uiCameraIndex = static_cast<uint32_t>(side);
    device.bNeedCallBack = hooks_.captureEvents;
    if (hooks_.videoCallbacks != nullptr) {
      caps.uiParamMask |= MEDIA_VIDEO_CAPS_VIDEO_CALLBACK_MASK;
      caps.stVideoCallback = *hooks_.videoCallbacks;
    }
    MEDIA_VIDEO_RES_TBL& table = caps.stVideoResTbl;
    table.enTblType = kSoftwareH264Table;
    table.usTblNum = 2;
    table.astTbl[0] = {kWidth, kHeight, 30, kBitrate, 15, 300, 2, 300};
    table.astTbl[1] = {kWidth / 2, kHeight / 2, 30, 300, 15, 100, 1, 0};
    ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0);
  }

  // Opens one side's video both ways and starts its camera.
  void OpenVideo(int side) {
    SetUpVideo(side);
    const uint32_t id = ids_[side];
    MEDIA_STREAM_PARAMS stream = VideoStream(side, keys_);
    stream.pfnSendPacket = hooks_.send;
    ASSERT_EQ(MEDIA_OpenStream(id, &stream), 0u);
    MEDIA_VIDEO_DOWN_STREAMS down = ReceiveStreams(side, windows_[side]);
    MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
    ASSERT_EQ(MEDIA_UpdateStream(id, &recv), 0u);
    MEDIA_CAPTURE_PARAMS capture;
    memset(&capture, 0, sizeof(capture));
    capture.uiWidth = kWidth;
    capture.uiHeight = kHeight;
    capture.uiFrameRate = static_cast<uint32_t>(kFps);
    capture.pfnPreprocessingOutput = hooks_.preprocessingOutput;
    capture.bNeedCallback = hooks_.captureEvents;
    ASSERT_EQ(MEDIA_OpenCapture(id, &capture), 0);
    // The far side asks for this side's camera.
    MEDIA_VIDEO_UP_UPDATE watch = WatchRequest(side);
    MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
    ASSERT_EQ(MEDIA_UpdateStream(id, &send), 0u);
  }

  // Checks what `side`'s window showed of the far camera.
  // The bound holds for the worst picture (`percentile` 0) or for the 5th
  // percentile (5) of the pictures shown.
  void ExpectPicturesOfTheFarSide(int side, double minPsnr, int percentile) {
    Shown& shown = shown_[side];
    std::lock_guard<std::mutex> hold(shown.lock);
    ASSERT_FALSE(shown.numbers.empty());
    EXPECT_EQ(shown.wrongSize, 0u) << "side " << side;
    const uint32_t base = kPatternOffset[1 - side];
    for (size_t i = 0; i < shown.numbers.size(); ++i) {
      ASSERT_GE(shown.numbers[i], base) << "side " << side << " picture " << i
                                        << " is not the far camera's";
      if (i > 0) {
        ASSERT_GT(shown.numbers[i], shown.numbers[i - 1])
            << "side " << side << ": picture " << i << " out of order";
      }
    }
    std::vector<double> sorted = shown.psnr;
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.front();
    const double fifth = sorted[sorted.size() * 5 / 100];
    printf("[ measure  ] side %d showed %zu pictures of the far camera (numbers %u to %u), "
           "PSNR worst %.2f dB, 5th percentile %.2f dB\n",
           side, shown.numbers.size(), shown.numbers.front() - base, shown.numbers.back() - base,
           worst, fifth);
    EXPECT_GE(percentile == 0 ? worst : fifth, minPsnr) << "side " << side;
  }

  // The session shows its own camera in a window of its own.
  void ShowLocalView(int side) {
    ASSERT_EQ(VCAMERA_CreateWindow(kWidth, kHeight, &localWindows_[side]), VCAMERA_OK);
    MEDIA_VIDEO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.sessionId = ids_[side];
    caps.uiParamMask = MEDIA_VIDEO_CAPS_LCL_RENDER_MASK;
    caps.stVideoLclRender.uiParamMask = kRenderWindowMask;
    caps.stVideoLclRender.hRenderHandle = localWindows_[side];
    ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0);
  }

  // Opens a call with both sides showing themselves and each other, lets
  // the pictures flow and answers each side's first dot report that covers
  // a whole period of flowing pictures, with its index. With `lossy` the
  // judged report is also one whose period counted losses both ways.
  void CallAndReadStatistics(DotReport* reports, size_t* index, bool lossy = false) {
    MEDIA_SetCallback(OnMediaEvent, 0);
    for (int side = 0; side < 2; ++side) {
      ShowLocalView(side);
      OpenVideo(side);
    }
    ASSERT_TRUE(RunUntil(
        [&] {
          return shown_[0].count.load() >= kPicturesBeforeStatistics &&
                 shown_[1].count.load() >= kPicturesBeforeStatistics;
        },
        kCallBoundMs))
        << "pictures shown: A " << shown_[0].count.load() << ", B " << shown_[1].count.load();
    // The next report may still hold the call's first seconds; the one
    // after it is all pictures. The frame rates are the last second's: on
    // a machine busy past its cores a side may decode nothing for a second
    // (the report is then right to say 0), so each side's judged report is
    // the first from there whose last second decoded and drew pictures. A
    // report that never does fails the wait. The loss figures are the
    // period's highest sampled loss rate over the last few seconds' packets:
    // a side starved to a few pictures a second sends few packets, and the
    // retransmissions that repair the tenth lost can leave a whole period's
    // samples at 0 % while requests go back; a lossy call is judged on its
    // first report that drew pictures and counted losses each way.
    const size_t first[2] = {g_statistics.Dots(0) + 1, g_statistics.Dots(1) + 1};
    for (int side = 0; side < 2; ++side) {
      size_t at = first[side];
      bool drew = false;
      const bool reported = RunUntil(
          [&] {
            while (!drew && g_statistics.Dots(side) > at) {
              const DotReport dot = g_statistics.Dot(side, at);
              drew = dot.record.astDec[0].usFrameRate >= 1 && dot.record.astRender[0].uiFps >= 1 &&
                     (!lossy ||
                      (dot.record.astDec[0].usLoss >= 1 && dot.record.astEnc[0].usLoss >= 1));
              if (!drew) ++at;
            }
            return drew;
          },
          kCallBoundMs);
      ASSERT_TRUE(reported) << "side " << side << ": no report from " << first[side] << " to " << at
                            << " shows the far side decoded and drawn"
                            << (lossy ? " with losses counted each way" : "");
      index[side] = at;
      reports[side] = g_statistics.Dot(side, at);
    }
  }

  // Waits until `done` holds: in real time for at most `boundMs`, on
  // virtual time by stepping the call (at most kVirtualCallBoundMs of it,
  // the call's bound in real time meaning nothing there).
  template <typename Done>
  bool RunUntil(Done done, uint32_t boundMs) {
    if (!step_) return rtc_testing::WaitUntil(done, boundMs);
    const int64_t endUs = nowUs_ + int64_t{kVirtualCallBoundMs} * 1000;
    while (!done()) {
      if (nowUs_ >= endUs) return false;
      if (!Step()) {
        ADD_FAILURE() << "the layer did not finish a step's work at "
                      << (nowUs_ - kVirtualStartUs) / 1000 << " ms of the call";
        return false;
      }
    }
    return true;
  }

  // One step of a call on virtual time: the clock moves on (the threads due
  // wake in the order of their deadlines), the cameras give the pictures
  // due by then, and what the sessions sent is carried, each time once
  // everything that was set off has run.
  bool Step() {
    nowUs_ += kStepUs;
    if (!platform::os::WaitForHandOversServed(kStepWorkBoundMs) ||
        !platform::os::RunVirtualClockUntilUs(nowUs_, kStepWorkBoundMs)) {
      return false;
    }
    const int64_t due = (nowUs_ - kVirtualStartUs) * static_cast<int64_t>(kFps) / 1000000;
    if (due > framesStepped_) {
      const int32_t stepped = VCAMERA_StepFrames(static_cast<int32_t>(due - framesStepped_), nullptr);
      if (stepped != VCAMERA_OK) return false;
      framesStepped_ = due;
    }
    if (!platform::os::WaitForHandOversServed(kStepWorkBoundMs)) return false;
    while (g_network.Carry() > 0) {
      if (!platform::os::WaitForHandOversServed(kStepWorkBoundMs)) return false;
    }
    return true;
  }

  // What a derived test hands the layer besides the call's own records:
  // the send function, the video callbacks of MEDIA_SetVideoCaps, the
  // capture's pre-processed output and whether the capture raises its
  // events (1012). Read by SetUpVideo and OpenVideo.
  struct CallHooks {
    MEDIA_SEND_PACKET_FUNC send = SendToNetwork;
    const MEDIA_VIDEO_CALLBACK_INFO* videoCallbacks = nullptr;
    MEDIA_CAPTURE_FRAME_FUNC preprocessingOutput = nullptr;
    uint32_t captureEvents = 0;
  };
  CallHooks hooks_;

  const bool step_;
  // Set by a derived test before SetUp: the layer starts its audio engine
  // too (on the virtual audio device, in real time).
  bool audio_ = false;
  int64_t nowUs_ = 0;
  int64_t framesStepped_ = 0;
  rtc_testing::TempDir logs_{"media_video_call"};
  const CallKeys keys_ = FreshKeys();
  std::map<std::string, std::string> threadsBefore_;
  int32_t queueThreadsBefore_ = 0;
  uint32_t ids_[2] = {0, 0};
  void* windows_[2] = {nullptr, nullptr};
  void* localWindows_[2] = {nullptr, nullptr};
  Shown shown_[2];
};

// The re-entry tables' order of events across threads: one clock for
// every thread (each start, end and close return takes the next tick, so
// their order is the order of the ticks), and the delivering threads
// numbered as they first ask.
inline std::atomic<uint64_t> g_ticks{0};
inline uint64_t Tick() { return g_ticks.fetch_add(1) + 1; }
inline std::atomic<uint32_t> g_threadNumbers{0};
inline uint32_t ThisThread() {
  thread_local uint32_t number = 0;
  if (number == 0) number = g_threadNumbers.fetch_add(1) + 1;
  return number;
}

}  // namespace
}  // namespace media_video_call_test

#endif  // MEDIA_SESSION_TESTS_MEDIA_VIDEO_CALL_FIXTURE_H
