// The media world: sessions as an application makes them (a pair of
// sessions in a call over the application's network, each with its camera
// through the stand-in, a window showing the other side and one showing
// itself, every callback the MEDIA_ interface offers registered), and the
// operations that open, change, close and delete them, from the
// application's threads or from inside any of those callbacks.
//
// What the model checks here: a close, a capture close or a deletion that
// answered 0 ends its deliveries at once (exercise_core.h, Ended) and
// completes (MEDIA_Is...Closed turns 1 within the bound); once the layer
// says closed nothing of it runs; an unknown session answers the code its
// line of the header gives.
#include "tests/exercise/exercise_media.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_control.h"
#include "media/common/media_utils.h"
#include "media/dataconf/rtc_aux_api_records.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/camera/camera_session.h"
#include "platform/camera/virtual_camera_api.h"
#include "tests/exercise/exercise_args.h"
#include "tests/exercise/exercise_faults.h"
#include "tests/exercise/exercise_media_records.h"

namespace exercise {

namespace {

// ---- the call's records ----

constexpr int32_t kCamWidth = 1280;
constexpr int32_t kCamHeight = 720;
constexpr double kCamFps = 15.0;
constexpr uint16_t kWatchWidth = 320;
constexpr uint16_t kWatchHeight = 180;
constexpr uint32_t kBitrate = 400;
constexpr uint16_t kVideoPayloadType = 106;
constexpr uint32_t kProtocolH264 = 0;
constexpr uint32_t kSoftwareH264Table = 8;
constexpr uint32_t kOpusCodec = 14;
constexpr uint32_t kOpusPayloadType = 111;
constexpr uint32_t kRedPayloadType = 63;
constexpr int kMaxSessions = 96;
// Live sessions at most: an application holds a call or two (and the
// machine encodes and decodes every one of them).
constexpr int kMaxLive = 6;
constexpr int kWindows = 6;
constexpr size_t kNetworkQueueLimit = 3000;
constexpr uint32_t kCloseBoundMs = 30000;
constexpr uint32_t kFlowBoundMs = 30000;
// The first word of a capture event (1012) that says the capture failed.
constexpr uint32_t kCaptureEventFailed = 3;
// Capture events saying a capture failed, of any session: the event's
// parameter is 0 and its words name no session, so an application cannot
// tell whose open failed (an open that falls back to the picture capture
// and finds every capture slot taken fails so), and a failure voids the
// promise of every open made before it.
std::atomic<uint64_t> g_captureFailuresAny{0};
// The last capture events of any session, for a broken capture promise's
// report: when each came and its first two words.
struct CaptureEventNote {
  int64_t atMs;
  uint32_t kind;
  uint32_t code;
};
constexpr size_t kCaptureEventNotes = 8;
std::mutex g_captureEventLock;
CaptureEventNote g_captureEvents[kCaptureEventNotes] = {};
size_t g_captureEventCount = 0;  // under g_captureEventLock


// What the application holds of one session. Records stay for the round
// (a late delivery still finds its objects); ids are never reused.
struct SessionRec {
  std::atomic<uint32_t> id{0};
  Obj session = 0, video = 0, audio = 0, capture = 0, aux = 0, data = 0;
  std::atomic<int> peer{-1};
  std::atomic<bool> deleted{false};
  std::atomic<bool> videoOpen{false};
  std::atomic<bool> audioOpen{false};
  std::atomic<bool> captureOpen{false};
  std::atomic<bool> dataOpen{false};
  // The shared screen: its stream opened, and the pictures the application
  // offers it (MEDIA_CaptureInput) while it shares.
  std::atomic<bool> auxOpen{false};
  std::atomic<bool> sharing{false};
  std::atomic<uint64_t> sharePictures{0};
  std::atomic<bool> captureHasOutput{false};
  // Opens begun of each, so a "closed" read across an open is not taken.
  std::atomic<uint32_t> opens{0};
  int camera = 0;
  uint32_t ssrc = 0;
  bool srtp = true;
  uint8_t keys[2][30] = {};
  bool transport = true;  // type 1: the video can travel
  std::atomic<uint64_t> framesOut{0};
  std::atomic<uint64_t> captureFrames{0};
  std::atomic<int64_t> lastPictureMs{0};  // MonotonicMs of the last pre-processed picture
  // Capture events (1012) of kind 3: an open that failed, a camera lost.
  std::atomic<uint32_t> captureFailures{0};
  std::atomic<uint64_t> videoPackets{0};
};

SessionRec g_sessions[kMaxSessions];
std::atomic<int> g_sessionCount{0};
std::mutex g_modelLock;  // allocation and pairing of records
Obj g_layer = 0;          // every delivery of the layer: ended by MEDIA_Uninit
std::atomic<bool> g_layerUp{false};
std::atomic<uint32_t> g_highestId{0};
void* g_windows[kWindows] = {};
std::string g_workDir;
Obj g_dotData = 0;
Obj g_auxRecord = 0;
Obj g_audioHooks[8] = {};


SessionRec* FindRec(uint32_t id) {
  if (id == 0) return nullptr;
  const int count = std::min(g_sessionCount.load(std::memory_order_acquire), kMaxSessions);
  for (int i = 0; i < count; ++i) {
    if (g_sessions[i].id.load(std::memory_order_acquire) == id) return &g_sessions[i];
  }
  return nullptr;
}

int IndexOf(const SessionRec* rec) { return static_cast<int>(rec - g_sessions); }

Obj KindObj(const SessionRec* rec, uint32_t mediaType) {
  switch (mediaType) {
    case MEDIA_TYPE_AUDIO: return rec->audio;
    case MEDIA_TYPE_VIDEO: return rec->video;
    case MEDIA_TYPE_AUX: return rec->aux;
    case MEDIA_TYPE_DATA: return rec->data;
  }
  return 0;
}

uint32_t PacketMediaType(uint32_t packetKind) {
  switch (packetKind) {
    case MEDIA_PACKET_AUDIO_RTP:
    case MEDIA_PACKET_AUDIO_RTCP:
    case MEDIA_PACKET_AUDIO_KEEPALIVE:
    case MEDIA_PACKET_AUDIO_MUTED_SSRCS:
      return MEDIA_TYPE_AUDIO;
    case MEDIA_PACKET_VIDEO_RTP:
    case MEDIA_PACKET_VIDEO_RTCP:
    case MEDIA_PACKET_VIDEO_KEEPALIVE:
      return MEDIA_TYPE_VIDEO;
    case MEDIA_PACKET_AUX_RTP:
    case MEDIA_PACKET_AUX_RTCP:
    case MEDIA_PACKET_AUX_KEEPALIVE:
      return MEDIA_TYPE_AUX;
    default:
      return MEDIA_TYPE_DATA;
  }
}

// ---- the camera stand-in ----

int32_t DrawPattern(void*, const char*, uint32_t frameIndex, int64_t, VCAMERA_I420* picture) {
  // A cheap moving picture: the encoder gets changing content to code.
  for (int plane = 0; plane < 3; ++plane) {
    const int32_t w = plane == 0 ? picture->iWidth : picture->iWidth / 2;
    const int32_t h = plane == 0 ? picture->iHeight : picture->iHeight / 2;
    uint8_t* to = plane == 0 ? picture->pY : plane == 1 ? picture->pU : picture->pV;
    const int32_t stride = plane == 0 ? picture->iStrideY
                                      : plane == 1 ? picture->iStrideU : picture->iStrideV;
    for (int32_t row = 0; row < h; ++row) {
      uint8_t* line = to + static_cast<size_t>(row) * stride;
      const uint8_t base = static_cast<uint8_t>(plane == 0 ? row + frameIndex * 3 : 128);
      for (int32_t col = 0; col < w; ++col) line[col] = static_cast<uint8_t>(base + (plane == 0 ? col / 4 : 0));
    }
  }
  return 0;
}

// ---- the application's network ----

struct Packet {
  uint32_t to;
  uint32_t kind;
  std::vector<uint8_t> bytes;
  // A data-conference session's packet (MEDIA_DataConf_RecvPacket with
  // `value` as its last argument) rather than a media session's.
  bool conf = false;
  uint32_t value = 0;
};

class Network {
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
  void Send(uint32_t to, uint32_t kind, const uint8_t* data, uint32_t length) {
    Queue(Packet{to, kind, std::vector<uint8_t>(data, data + length)});
  }
  void SendConf(uint32_t to, uint32_t kind, uint32_t value, const uint8_t* data, uint32_t length) {
    Queue(Packet{to, kind, std::vector<uint8_t>(data, data + length), true, value});
  }

 private:
  void Queue(Packet&& packet) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!running_) return;
      if (queue_.size() >= kNetworkQueueLimit) queue_.pop_front();
      queue_.push_back(std::move(packet));
    }
    wake_.notify_one();
  }
  void Deliver(const Packet& p) {
    const uint32_t length = static_cast<uint32_t>(p.bytes.size());
    if (p.conf) {
      // Answers only whether the session is there: it may be gone.
      CallScope scope("MEDIA_DataConf_RecvPacket", "", true);
      const int32_t answer = MEDIA_DataConf_RecvPacket(p.to, p.kind, p.bytes.data(), length, p.value);
      scope.Answer(answer);
      if (answer != 0 && answer != -1) ExpectAnswer("MEDIA_DataConf_RecvPacket", answer, {0, -1});
      return;
    }
    CallScope scope("MEDIA_RecvPacket", "", true);
    const uint32_t answer = MEDIA_RecvPacket(p.to, p.kind, p.bytes.data(), length);
    scope.Answer(answer);
    if (answer != 0 && answer != 0xFFFFFFFFu) {
      ExpectAnswer("MEDIA_RecvPacket", answer, {0, 0xFFFFFFFFll});
    }
  }
  void Run() {
    pthread_setname_np(pthread_self(), "app-network");
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      wake_.wait(hold, [this] { return !running_ || !queue_.empty(); });
      if (!running_) return;
      Packet p = std::move(queue_.front());
      queue_.pop_front();
      hold.unlock();
      Deliver(p);
      hold.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Packet> queue_;
  bool running_ = false;
  std::thread thread_;
};

Network g_network;

// ---- the data-conference session pairs ----

// A sharer's session (its up stream) and a viewer's (its down stream),
// their packets carried between them by the application's network: the
// sharer's RTP and RTCP into the viewer's down stream, the viewer's RTCP
// (reports, TMMBR, key-frame and frame-rate requests) back into the
// sharer's up stream. The streams are opened without the video engine's
// encoder and decoder (the handles 0): what flows is the streams' own
// RTCP and their messages. Records stay for the round.
struct ConfPairRec {
  std::atomic<uint32_t> sharer{0};
  std::atomic<uint32_t> viewer{0};
  Obj sharerSession = 0, viewerSession = 0;
  Obj up = 0, down = 0;  // each stream's send function and message callback
  std::atomic<bool> upOpen{false};
  std::atomic<bool> downOpen{false};
  std::atomic<bool> hangingUp{false};  // one step hangs a pair up
  std::atomic<bool> deleted{false};
};
constexpr int kMaxConfPairs = 32;
constexpr int kMaxLiveConfPairs = 2;
ConfPairRec g_confPairs[kMaxConfPairs];
std::atomic<int> g_confPairCount{0};

// The user values the streams are registered with: the pair and the side
// (0 the sharer's up stream, 1 the viewer's down stream).
uint64_t ConfUser(int pair, int side) { return static_cast<uint64_t>(pair) * 2 + static_cast<uint64_t>(side); }

ConfPairRec* ConfPairOf(uint64_t user) {
  const uint64_t pair = user / 2;
  if (pair >= static_cast<uint64_t>(std::min(g_confPairCount.load(std::memory_order_acquire), kMaxConfPairs))) {
    return nullptr;
  }
  return &g_confPairs[pair];
}

int32_t OnDataConfSend(uint64_t user, uint32_t isRtcp, const uint8_t* data, uint32_t length, uint32_t) {
  ConfPairRec* pair = ConfPairOf(user);
  const bool up = user % 2 == 0;
  {
    Delivery d(Cb::kMediaAuxSend, pair == nullptr ? 0 : up ? pair->sharerSession : pair->viewerSession,
               pair == nullptr ? 0 : up ? pair->up : pair->down, 0, false, isRtcp);
    d.Host();
  }
  if (pair == nullptr || pair->deleted.load() || data == nullptr || length == 0) return 0;
  if (up) {
    const uint32_t to = pair->viewer.load();
    if (to != 0) g_network.SendConf(to, isRtcp != 0 ? kDataConfKindRtcp : kDataConfKindRtp, 0, data, length);
  } else {
    const uint32_t to = pair->sharer.load();
    if (to != 0) g_network.SendConf(to, kDataConfKindRtcp, 1, data, length);
  }
  return 0;
}

void OnDataConfUpMsg(uint64_t user, uint32_t msgId, void*) {
  ConfPairRec* pair = ConfPairOf(user);
  Delivery d(Cb::kMediaDataConfMsg, pair ? pair->sharerSession : 0, pair ? pair->up : 0, 0, false, msgId);
  d.Host();
}

void OnDataConfDownMsg(uint32_t user, uint32_t msgId, void*) {
  ConfPairRec* pair = ConfPairOf(user);
  Delivery d(Cb::kMediaDataConfMsg, pair ? pair->viewerSession : 0, pair ? pair->down : 0, 0, false, msgId);
  d.Host();
}

// ---- the application's callbacks ----

// Events whose `param` is the session they are about.
bool EventNamesSession(uint32_t id) {
  switch (id) {
    case MEDIA_EVENT_AUDIO_DOTDATA:
    case MEDIA_EVENT_AUDIO_QOS_DOTDATA:
    case MEDIA_EVENT_AUDIO_UI_REPORT:
    case MEDIA_EVENT_AUDIO_ACTIVE_SPEAKER:
    case MEDIA_EVENT_VIDEO_DECODE_SIZE:
    case MEDIA_EVENT_VIDEO_UP_LAYERS:
    case MEDIA_EVENT_VIDEO_STATISTICS:
    case MEDIA_EVENT_VIDEO_CAPTURE_STATE:
    case MEDIA_EVENT_VIDEO_RENDER_SIZE:
    case MEDIA_EVENT_VIDEO_RENDER_START:
    case MEDIA_EVENT_VIDEO_RECV_STREAMS_UPDATED:
    case 1003:  // the video dot report
      return true;
    default:
      return false;
  }
}

void FreeAuxPayload(const MEDIA_EVENT* event) {
  if (event->eventId != MEDIA_EVENT_AUX_NOTIFY || event->data == nullptr) return;
  const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
  if (info->auxEventType == kAuxEventCommonTrack && info->payload != nullptr) {
    std::free(static_cast<AuxCommonTrack*>(info->payload)->data);
  }
  std::free(info->payload);
}

void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event == nullptr) {
    Fail("the event callback got a null event");
    return;
  }
  if (CurrentSettings().verbose && event->eventId >= 1000 && event->eventId != 1003 && event->eventId != 1009) {
    uint32_t words[4] = {};
    if (event->data != nullptr) std::memcpy(words, event->data, std::min<uint32_t>(event->length, sizeof(words)));
    std::fprintf(stderr, "media: event %u param %u length %u words %u %u %u %u\n", event->eventId, event->param,
                 event->length, words[0], words[1], words[2], words[3]);
    if (event->eventId == 1026 && event->length >= sizeof(MEDIA_REPORT_INFO)) {
      const MEDIA_REPORT_INFO* r = static_cast<const MEDIA_REPORT_INFO*>(event->data);
      std::fprintf(stderr, "media:   report %.32s: %.300s\n", r->key, r->info);
    }
    if (event->eventId == 1005 && event->length >= sizeof(MEDIA_ALARM_INFO)) {
      const MEDIA_ALARM_INFO* r = static_cast<const MEDIA_ALARM_INFO*>(event->data);
      std::fprintf(stderr, "media:   alarm %.32s: %.300s\n", r->key, r->info);
    }
  }
  SessionRec* rec = EventNamesSession(event->eventId) ? FindRec(event->param) : nullptr;
  Obj session = rec != nullptr ? rec->session : 0;
  Obj about = 0;
  bool exempt = false;
  if (event->eventId == MEDIA_EVENT_VIDEO_CAPTURE_STATE && event->data != nullptr && event->length >= 4) {
    uint32_t first = 0;
    std::memcpy(&first, event->data, 4);
    if (first == kCaptureEventFailed) g_captureFailuresAny.fetch_add(1);
    uint32_t code = 0;
    if (event->length >= 8) std::memcpy(&code, static_cast<const uint8_t*>(event->data) + 4, 4);
    std::lock_guard<std::mutex> hold(g_captureEventLock);
    g_captureEvents[g_captureEventCount++ % kCaptureEventNotes] = {MonotonicMs(), first, code};
  }
  if (rec != nullptr && event->eventId == MEDIA_EVENT_VIDEO_CAPTURE_STATE) {
    about = rec->capture;
    // The answer of a capture's close comes once the close has run.
    uint32_t word = 0xFFFFFFFFu;
    if (event->data != nullptr && event->length >= 4) std::memcpy(&word, event->data, 4);
    exempt = word == 0;
    if (word == kCaptureEventFailed) rec->captureFailures.fetch_add(1);
  }
  {
    Delivery d(Cb::kMediaEvent, session, about, g_layer, exempt, event->eventId);
    d.Host();
  }
  FreeAuxPayload(event);
}

// The shared screen's SSRC of a session (the range its aux stream sends
// from).
uint32_t ShareSsrc(const SessionRec* rec) { return rec->ssrc + 0x40; }

// A session's shared-screen pictures reach the other side of the call as
// the meeting's relay forwards them: as aux RTP (kind 4) of the share's
// SSRC. The layer sends a session's own aux stream through no send function
// (its transport refuses packets of streams that are not the main one), so
// the relay forwards the sharer's first camera layer in the share's place,
// its SSRC rewritten. Only calls without SRTP: the viewer's shared screen
// holds no keys of the camera stream.
void RelayAsShare(SessionRec* rec, uint32_t to, uint32_t kind, const uint8_t* data, uint32_t length) {
  constexpr uint32_t kRtpHeaderBytes = 12;
  if (kind != MEDIA_PACKET_VIDEO_RTP || !rec->sharing.load() || rec->srtp || length <= kRtpHeaderBytes) return;
  const uint32_t ssrc = (static_cast<uint32_t>(data[8]) << 24) | (static_cast<uint32_t>(data[9]) << 16) |
                        (static_cast<uint32_t>(data[10]) << 8) | data[11];
  if (ssrc != rec->ssrc) return;
  std::vector<uint8_t> packet(data, data + length);
  const uint32_t share = ShareSsrc(rec);
  for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<uint8_t>(share >> (24 - 8 * i));
  g_network.Send(to, MEDIA_PACKET_AUX_RTP, packet.data(), length);
}

long OnSend(uint32_t sessionId, uint32_t kind, const uint8_t* data, uint32_t length) {
  SessionRec* rec = FindRec(sessionId);
  if (rec == nullptr) {
    Delivery d(Cb::kMediaSend, 0, 0, g_layer);
    d.Host();
    return static_cast<long>(length);
  }
  const uint32_t mediaType = PacketMediaType(kind);
  const int peer = rec->peer.load();
  uint32_t to = 0;
  if (peer >= 0 && data != nullptr && length > 0 && !g_sessions[peer].deleted.load()) {
    to = g_sessions[peer].id.load();
  }
  // Now and then the packet goes to the other side at once, from inside the
  // send function, as an application with both ends in one process hands
  // it over; the rest goes through the application's network thread.
  static std::atomic<uint32_t> sent{0};
  const bool direct = to != 0 && sent.fetch_add(1) % 97 == 0;
  {
    Delivery d(Cb::kMediaSend, rec->session, KindObj(rec, mediaType), g_layer, false, kind);
    if (mediaType == MEDIA_TYPE_VIDEO) rec->videoPackets.fetch_add(1);
    d.Host();
    if (direct) {
      CallScope scope("MEDIA_RecvPacket", "", true);
      const uint32_t answer = MEDIA_RecvPacket(to, kind, data, length);
      scope.Answer(answer);
      if (answer != 0 && answer != 0xFFFFFFFFu) ExpectAnswer("MEDIA_RecvPacket", answer, {0, 0xFFFFFFFFll});
    }
  }
  if (to != 0) {
    if (!direct) g_network.Send(to, kind, data, length);
    RelayAsShare(rec, to, kind, data, length);
  }
  return static_cast<long>(length);
}

// The layer's end a decoder's output is held to (see
// kFaultUninitLateDecoderOutput): the session's deletion and the stream's
// close still are.
Obj DecoderOutputLayer() { return KnownFault(kFaultUninitLateDecoderOutput) ? 0 : g_layer; }

void OnDecodeOutput(uint32_t sessionId, void*) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaDecodeOutput, rec ? rec->session : 0, rec ? rec->video : 0, DecoderOutputLayer());
  if (rec != nullptr) rec->framesOut.fetch_add(1);
  d.Host();
}

void OnRenderOutput(uint32_t sessionId, void*) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaRenderOutput, rec ? rec->session : 0, rec ? rec->video : 0, DecoderOutputLayer());
  d.Host();
}

Obj PayloadObj(SessionRec* rec, const RtcVideoPayloadRequest* request) {
  if (rec == nullptr) return 0;
  if (request != nullptr && request->uiMediaKind == 2) return rec->aux;
  return rec->video;
}

int32_t OnEncrypt(uint32_t sessionId, RtcVideoPayloadRequest* request) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaEncrypt, rec ? rec->session : 0, PayloadObj(rec, request), g_layer);
  d.Host();
  return 0;
}

int32_t OnDecrypt(uint32_t sessionId, RtcVideoPayloadRequest* request) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaDecrypt, rec ? rec->session : 0, PayloadObj(rec, request), g_layer);
  d.Host();
  return 0;
}

// The caps record's data callbacks are the shared screen's (the session's
// MEDIA_TYPE_AUX stream): its decoded pictures and the payload hooks around
// its encoder and decoder, ended with that stream's close.
void OnDataOutput(uint32_t sessionId, void*) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaDataOutput, rec ? rec->session : 0, rec ? rec->aux : 0, DecoderOutputLayer());
  d.Host();
}

int32_t OnDataEncrypt(uint32_t sessionId, RtcVideoPayloadRequest*) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaDataEncrypt, rec ? rec->session : 0, rec ? rec->aux : 0, g_layer);
  d.Host();
  return 0;
}

int32_t OnDataDecrypt(uint32_t sessionId, RtcVideoPayloadRequest*) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaDataDecrypt, rec ? rec->session : 0, rec ? rec->aux : 0, g_layer);
  d.Host();
  return 0;
}

// The data channel's functions (a session's MEDIA_TYPE_DATA stream): the
// aux send function MEDIA_SendPacket hands its words to, and the receiver
// and keep-alive sender the header lets the application register (typed
// there only as pointers: registered in the send function's shape).
long OnDataAuxSend(uint32_t sessionId, uint32_t kind, const uint8_t*, uint32_t) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaAuxSend, rec ? rec->session : 0, rec ? rec->data : 0, g_layer, false, kind);
  d.Host();
  return 0;  // what MEDIA_SendPacket answers
}

long OnDataRecv(uint32_t sessionId, uint32_t kind, const uint8_t*, uint32_t length) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaRecvData, rec ? rec->session : 0, rec ? rec->data : 0, g_layer, false, kind);
  d.Host();
  return static_cast<long>(length);
}

long OnDataKeepAlive(uint32_t sessionId, uint32_t kind, const uint8_t*, uint32_t length) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaKeepAlive, rec ? rec->session : 0, rec ? rec->data : 0, g_layer, false, kind);
  d.Host();
  return static_cast<long>(length);
}

int32_t OnCapturePreprocess(uint32_t sessionId, void*) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaCapturePreprocess, rec ? rec->session : 0, rec ? rec->capture : 0, g_layer);
  if (rec != nullptr) {
    rec->captureFrames.fetch_add(1);
    rec->lastPictureMs.store(MonotonicMs());
  }
  d.Host();
  return 0;
}

int32_t OnCaptureRender(uint32_t sessionId, void*) {
  SessionRec* rec = FindRec(sessionId);
  Delivery d(Cb::kMediaCaptureRender, rec ? rec->session : 0, rec ? rec->capture : 0, g_layer);
  d.Host();
  return 0;
}

void OnDotData(uint32_t, uint32_t) {
  Delivery d(Cb::kMediaDotData, g_dotData, 0, 0);
  d.Host();
}

// The aux manager's record callback (the conference's components hand it
// their records).
void OnAuxRecord(uint32_t component, void*) {
  Delivery d(Cb::kMediaRecord, g_auxRecord, 0, 0, false, component);
  d.Host();
}

template <int kIndex>
int32_t OnAudioHook(int32_t, void*) {
  Delivery d(Cb::kMediaAudioHook, g_audioHooks[kIndex], 0, g_layer);
  d.Host();
  return 0;
}
const RtcAudioAppCallback kAudioHooks[8] = {OnAudioHook<0>, OnAudioHook<1>, OnAudioHook<2>,
                                            OnAudioHook<3>, OnAudioHook<4>, OnAudioHook<5>,
                                            OnAudioHook<6>, OnAudioHook<7>};

const MEDIA_VIDEO_CALLBACK_INFO kVideoCallbacks = {
    .uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK | MEDIA_VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK |
                   MEDIA_VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK | MEDIA_VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK,
    .uiExtDataFormat = 100,
    .pfnDecoderPostProcOutput = OnDecodeOutput,
    .pfnDecoderRenderOutput = OnRenderOutput,
    .pfnEncryptAfterEncode = OnEncrypt,
    .pfnDecryptBeforeDecode = OnDecrypt,
};

const MEDIA_DATA_CALLBACK_INFO kDataCallbacks = {
    .uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK | MEDIA_VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK |
                   MEDIA_VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK,
    .uiDataFormat = MEDIA_DATA_DEFAULT_DATA_FORMAT,
    .pfnDecoderOutput = OnDataOutput,
    .pfnEncryptAfterEncode = OnDataEncrypt,
    .pfnDecryptBeforeDecode = OnDataDecrypt,
};

// ---- choosing a session ----

// The session a call is made with: a live one, one deleted already, or an
// id the layer never gave (0, the top, far past the highest given).
struct SessionArg {
  uint32_t id = 0;
  SessionRec* rec = nullptr;
  bool unknown = false;  // certainly unknown to the layer
  std::string text;
};

SessionArg PickSession(OpContext& c, bool liveOnly = false) {
  SessionArg s;
  const int count = std::min(g_sessionCount.load(), kMaxSessions);
  std::vector<int> live, gone;
  for (int i = 0; i < count; ++i) {
    if (g_sessions[i].id.load() == 0) continue;
    (g_sessions[i].deleted.load() ? gone : live).push_back(i);
  }
  const uint32_t draw = c.rng.Below(100);
  if (!live.empty() && (liveOnly || draw < 75)) {
    s.rec = &g_sessions[c.rng.Pick(live)];
    s.id = s.rec->id.load();
    s.text = "session " + std::to_string(s.id);
    return s;
  }
  if (liveOnly) {
    s.id = 0;
    s.unknown = true;
    s.text = "session 0 (none live)";
    return s;
  }
  if (!gone.empty() && draw < 88) {
    s.rec = &g_sessions[c.rng.Pick(gone)];
    s.id = s.rec->id.load();
    s.unknown = true;
    s.text = "session " + std::to_string(s.id) + " (deleted)";
    return s;
  }
  switch (c.rng.Below(3)) {
    case 0: s.id = 0; break;
    case 1: s.id = 0xFFFFFFFFu; break;
    default: s.id = g_highestId.load() + 1000 + c.rng.Below(1000); break;
  }
  s.unknown = true;
  s.text = "session " + std::to_string(s.id) + " (never given)";
  return s;
}

// A live session's answer: one of `codes` or, since another step may be
// deleting it, the unknown code; an unknown session's: the unknown code.
void CheckSessionAnswer(const char* fn, int64_t answer, const SessionArg& s, int64_t unknownCode,
                        std::vector<int64_t> codes) {
  if (!g_layerUp.load()) return;
  if (s.unknown) {
    ExpectAnswerIn(fn, answer, {unknownCode});
    return;
  }
  codes.push_back(unknownCode);
  ExpectAnswerIn(fn, answer, codes);
}

constexpr int64_t kWordFailed = 0xFFFFFFFFll;

// ---- the records an application hands over ----

void FillSrtp(MEDIA_SRTP_DIR_PARAMS* dir, const uint8_t* key) {
  dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
  dir->ulSrtpKeyLen = 30;
  std::memcpy(dir->acSrtpKey, key, 30);
}

MEDIA_STREAM_PARAMS VideoStream(const SessionRec* rec) {
  MEDIA_STREAM_PARAMS params;
  std::memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_VIDEO;
  params.bSrtpEnable = rec->srtp ? 1 : 0;
  if (rec->srtp) {
    FillSrtp(&params.stSrtpParams.stSend, rec->keys[0]);
    FillSrtp(&params.stSrtpParams.stRecv, rec->keys[1]);
  }
  params.uiBandwidth = kBitrate;
  params.pfnSendPacket = OnSend;
  MEDIA_VIDEO_CODEC_PARAMS& codec = params.unCodec.stVideo;
  codec.astSendCodec[0].uiProtocolType = kProtocolH264;
  codec.astSendCodec[0].usPayloadType = kVideoPayloadType;
  codec.usSendCodecNum = 1;
  codec.astRecvCodec[0].uiProtocolType = kProtocolH264;
  codec.astRecvCodec[0].usPayloadType = kVideoPayloadType;
  codec.usRecvCodecNum = 1;
  params.uiSendSsrcStart = rec->ssrc;
  params.uiSendSsrcEnd = rec->ssrc + 15;
  return params;
}

MEDIA_STREAM_PARAMS AudioStream(const SessionRec* rec) {
  MEDIA_STREAM_PARAMS params;
  std::memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUDIO;
  params.bSrtpEnable = rec->srtp ? 1 : 0;
  if (rec->srtp) {
    FillSrtp(&params.stSrtpParams.stSend, rec->keys[0]);
    FillSrtp(&params.stSrtpParams.stRecv, rec->keys[1]);
  }
  params.uiBandwidth = 32000;
  params.pfnSendPacket = OnSend;
  MEDIA_AUDIO_CODEC_PARAMS& codec = params.unCodec.stAudio;
  codec.stCodec.enProtocolType = kOpusCodec;
  codec.stCodec.uiPayloadType = kOpusPayloadType;
  codec.stCodec.uiPacketTime = 20;
  codec.stCodec.uiSampleRateKHz = 16;
  codec.stCodec.uiSecondRateKHz = 16;
  codec.uiCodecValue = 1;
  codec.uiLocalSsrc = rec->ssrc + 100;
  params.uiSendSsrcStart = rec->ssrc + 100;
  params.uiSendSsrcEnd = rec->ssrc + 100;
  params.bRedEnable = 1;
  params.uiRedPayloadType = kRedPayloadType;
  params.uiRedParam = 1;
  return params;
}

MEDIA_VIDEO_UP_UPDATE WatchRequest(const SessionRec* rec, uint32_t rows) {
  MEDIA_VIDEO_UP_UPDATE update;
  std::memset(&update, 0, sizeof(update));
  update.uiFlags = MEDIA_VIDEO_UP_APPLY_WATCH;
  std::snprintf(update.stRequest.acSeqNo, sizeof(update.stRequest.acSeqNo), "watch-%u", rec->ssrc);
  update.stRequest.uiCount = rows;
  for (uint32_t i = 0; i < rows && i < 2; ++i) {
    MEDIA_VIDEO_WATCH_ROW& row = update.stRequest.astRows[i];
    row.uiSsrc = rec->ssrc + i;
    row.usWidth = static_cast<uint16_t>(kWatchWidth >> i);
    row.usHeight = static_cast<uint16_t>(kWatchHeight >> i);
    row.usBandwidth = static_cast<uint16_t>(kBitrate >> i);
    row.usFrameRate = 15;
    row.uiProtocol = kProtocolH264;
    row.uiResolutionClass = i == 0 ? 1 : 0;
  }
  return update;
}

MEDIA_VIDEO_DOWN_STREAMS ReceiveStreams(const SessionRec* peer, void* window, uint32_t count) {
  MEDIA_VIDEO_DOWN_STREAMS down;
  std::memset(&down, 0, sizeof(down));
  down.uiCount = count;
  if (count > 0 && peer != nullptr) {
    MEDIA_VIDEO_DOWN_ENTRY& entry = down.astEntries[0];
    entry.pWindow = window;
    entry.uiSsrc = peer->ssrc;
    entry.uiWidth = kWatchWidth;
    entry.uiHeight = kWatchHeight;
    entry.uiRenderFrameRate = 15;
  }
  return down;
}

MEDIA_CAPTURE_PARAMS CaptureRecord(OpContext& c) {
  MEDIA_CAPTURE_PARAMS capture;
  std::memset(&capture, 0, sizeof(capture));
  capture.uiWidth = kWatchWidth;
  capture.uiHeight = kWatchHeight;
  capture.uiFrameRate = 15;
  capture.uiRenderOutputFormat = 100;
  capture.pfnPreprocessingOutput = c.rng.OneIn(5) ? nullptr : OnCapturePreprocess;
  capture.pfnRenderOutput = c.rng.OneIn(2) ? OnCaptureRender : nullptr;
  capture.bNeedCallback = c.rng.OneIn(3) ? 0 : 1;
  return capture;
}

// ---- the calls an application makes about a session ----

SessionRec* NewSessionRec(uint32_t id) {
  std::lock_guard<std::mutex> hold(g_modelLock);
  const int at = g_sessionCount.load();
  if (at >= kMaxSessions) return nullptr;
  SessionRec& rec = g_sessions[at];
  const std::string label = "session " + std::to_string(id);
  rec.session = NewObj(label);
  rec.video = NewObj(label + " video");
  rec.audio = NewObj(label + " audio");
  rec.capture = NewObj(label + " capture");
  rec.aux = NewObj(label + " aux");
  rec.data = NewObj(label + " data");
  rec.peer.store(-1);
  rec.deleted.store(false);
  rec.videoOpen.store(false);
  rec.audioOpen.store(false);
  rec.captureOpen.store(false);
  rec.dataOpen.store(false);
  rec.auxOpen.store(false);
  rec.sharing.store(false);
  rec.camera = at % 2;
  rec.ssrc = 0x10000000u + static_cast<uint32_t>(at) * 0x100u;
  rec.srtp = true;
  for (int d = 0; d < 2; ++d) {
    for (int i = 0; i < 30; ++i) rec.keys[d][i] = static_cast<uint8_t>(id * 7 + d * 31 + i);
  }
  rec.id.store(id, std::memory_order_release);
  g_sessionCount.store(at + 1, std::memory_order_release);
  uint32_t highest = g_highestId.load();
  while (id > highest && !g_highestId.compare_exchange_weak(highest, id)) {
  }
  return &rec;
}

// Creates a session (`forCall`: one with transport connections, which
// video needs): the record, or null.
SessionRec* CreateSession(OpContext& c, bool forCall) {
  uint32_t id = 0;
  const bool byType = c.rng.OneIn(3);
  const uint32_t type = byType && !forCall ? c.rng.Below(2) : 1;
  const uint32_t answer =
      byType ? Invoke("MEDIA_CreateSessionByType", "type " + std::to_string(type),
                      [&] { return MEDIA_CreateSessionByType(&id, type); })
             : Invoke("MEDIA_CreateSession", "", [&] { return MEDIA_CreateSession(&id); });
  if (!g_layerUp.load()) return nullptr;
  ExpectAnswer(byType ? "MEDIA_CreateSessionByType" : "MEDIA_CreateSession", answer, {0, 1});
  if (answer != 0) return nullptr;
  if (id == 0) Fail("MEDIA_CreateSession answered 0 with session id 0");
  if (FindRec(id) != nullptr) Fail("MEDIA_CreateSession gave id " + std::to_string(id) + " again");
  SessionRec* rec = NewSessionRec(id);
  if (rec == nullptr) {
    // The model is full: a session the application cannot keep track of
    // is deleted at once, or the layer would keep it for good.
    const uint32_t deleted = Invoke("MEDIA_DeleteSession", "session " + std::to_string(id) + " (no room to keep it)",
                                    [&] { return MEDIA_DeleteSession(id); });
    if (g_layerUp.load()) ExpectAnswer("MEDIA_DeleteSession", deleted, {0});
    return nullptr;
  }
  rec->transport = type == 1;
  return rec;
}

bool CloseStream(SessionRec* rec, uint32_t mediaType, const std::string& id);

void CloseCapture(SessionRec* rec, uint32_t flag, const std::string& id);

// The known faults of a deletion (the video SRTP holder freed under the
// video's queued work; the capture's hook reaching the video being
// destroyed): what they need closed is closed and, outside a callback,
// awaited first; inside one the deletion is left for later (true).
bool DeletionMeetsKnownFault(SessionRec* rec) {
  const uint32_t id = rec->id.load();
  const std::string text = "session " + std::to_string(id);
  const bool video = KnownFault(kFaultDeleteFreesVideoSrtp) && rec->srtp &&
                     (rec->videoOpen.load() || MEDIA_IsStreamClosed(id, MEDIA_TYPE_VIDEO) != 1);
  const bool capture = KnownFault(kFaultDeleteWithCaptureRunning) &&
                       (rec->captureOpen.load() || MEDIA_IsCaptureClosed(id) != 1);
  if (!video && !capture) return false;
  if (video) CloseStream(rec, MEDIA_TYPE_VIDEO, text);
  if (capture) CloseCapture(rec, 0, text);
  if (InsideDelivery()) return true;
  const int64_t end = MonotonicMs() + 20000;
  while ((video && MEDIA_IsStreamClosed(id, MEDIA_TYPE_VIDEO) != 1) || (capture && MEDIA_IsCaptureClosed(id) != 1)) {
    if (MonotonicMs() > end) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// `afterShutdown`: the layer was taken down under the session and brought
// up again; nothing of it runs any more.
void DeleteSession(SessionRec* rec, const std::string& why, bool afterShutdown = false) {
  if (!afterShutdown && DeletionMeetsKnownFault(rec)) return;
  const uint32_t id = rec->id.load();
  const uint64_t t0 = Tick();
  const uint32_t answer = Invoke("MEDIA_DeleteSession", "session " + std::to_string(id) + why,
                                 [&] { return MEDIA_DeleteSession(id); });
  if (!g_layerUp.load()) return;
  ExpectAnswer("MEDIA_DeleteSession", answer, {0});
  if (answer != 0) return;
  const bool first = !rec->deleted.exchange(true);
  if (first) Ended(rec->session, "MEDIA_DeleteSession(" + std::to_string(id) + ")", t0);
  // Gone for every lookup at once.
  const int32_t key = MEDIA_SendKeyFrame(id);
  if (key != MEDIA_ERR_FAILED) {
    Fail("MEDIA_SendKeyFrame answered " + std::to_string(key) + " for session " + std::to_string(id) +
         " right after its deletion answered 0");
  }
}

bool CloseStream(SessionRec* rec, uint32_t mediaType, const std::string& id) {
  const uint64_t t0 = Tick();
  const uint32_t answer =
      Invoke("MEDIA_CloseStream", id + " kind " + std::to_string(mediaType),
             [&] { return MEDIA_CloseStream(rec->id.load(), mediaType); });
  if (!g_layerUp.load()) return false;
  ExpectAnswer("MEDIA_CloseStream", answer, {0});
  if (answer != 0 || rec->deleted.load()) return false;
  const Obj obj = KindObj(rec, mediaType);
  Ended(obj, "MEDIA_CloseStream(" + id + ", " + std::to_string(mediaType) + ")", t0);
  if (mediaType == MEDIA_TYPE_VIDEO) rec->videoOpen.store(false);
  if (mediaType == MEDIA_TYPE_AUDIO) rec->audioOpen.store(false);
  if (mediaType == MEDIA_TYPE_DATA) rec->dataOpen.store(false);
  if (mediaType == MEDIA_TYPE_AUX) {
    rec->auxOpen.store(false);
    rec->sharing.store(false);
  }
  const uint32_t sid = rec->id.load();
  const uint32_t opens = rec->opens.load();
  // The close completes on the media thread.
  Promise("MEDIA_CloseStream(" + id + ", " + std::to_string(mediaType) + ") completes", kCloseBoundMs,
          [sid, mediaType] { return MEDIA_IsStreamClosed(sid, mediaType) == 1; },
          [rec, opens] { return rec->opens.load() == opens && !rec->deleted.load() && g_layerUp.load(); });
  return true;
}

void CloseCapture(SessionRec* rec, uint32_t flag, const std::string& id) {
  const uint64_t t0 = Tick();
  const int32_t answer = Invoke("MEDIA_CloseCapture", id + " flag " + std::to_string(flag),
                                [&] { return MEDIA_CloseCapture(rec->id.load(), flag); });
  if (!g_layerUp.load()) return;
  ExpectAnswer("MEDIA_CloseCapture", answer, {0, -1});
  if (answer != 0 || rec->deleted.load()) return;
  Ended(rec->capture, "MEDIA_CloseCapture(" + id + ")", t0);
  rec->captureOpen.store(false);
  const uint32_t sid = rec->id.load();
  const uint32_t opens = rec->opens.load();
  Promise("MEDIA_CloseCapture(" + id + ") completes", kCloseBoundMs,
          [sid] { return MEDIA_IsCaptureClosed(sid) == 1; },
          [rec, opens] { return rec->opens.load() == opens && !rec->deleted.load() && g_layerUp.load(); });
}

int32_t SetUpVideo(OpContext& c, SessionRec* rec) {
  MEDIA_VIDEO_CAPS caps;
  std::memset(&caps, 0, sizeof(caps));
  caps.sessionId = rec->id.load();
  caps.uiParamMask = MEDIA_VIDEO_CAPS_DEVICE_MASK | MEDIA_VIDEO_CAPS_RES_TBL_MASK |
                     MEDIA_VIDEO_CAPS_VIDEO_CALLBACK_MASK;
  if (c.rng.OneIn(2)) caps.uiParamMask |= MEDIA_VIDEO_CAPS_DATA_CALLBACK_MASK;
  MEDIA_VIDEO_CAPTURE_INFO& device = caps.stVideoDevice;
  device.uiParamMask = MEDIA_VIDEO_CAPTURE_CHANGE_TYPE | MEDIA_VIDEO_CAPTURE_CHANGE_CAMERA_INDEX;
  device.uiCaptureType = MEDIA_VIDEO_CAPTURE_TYPE_CAMERA;
  device.uiCameraIndex = static_cast<uint32_t>(rec->camera);
  device.bNeedCallBack = 1;
  caps.stVideoCallback = kVideoCallbacks;
  caps.stDataCallback = kDataCallbacks;
  MEDIA_VIDEO_RES_TBL& table = caps.stVideoResTbl;
  table.enTblType = kSoftwareH264Table;
  table.usTblNum = 2;
  table.astTbl[0] = {kWatchWidth, kWatchHeight, 15, kBitrate, 7, 150, 1, 150};
  table.astTbl[1] = {kWatchWidth / 2, kWatchHeight / 2, 15, 150, 7, 60, 0, 0};
  const int32_t answer = Invoke("MEDIA_SetVideoCaps", "session " + std::to_string(caps.sessionId) + " device+table+callbacks",
                                [&] { return MEDIA_SetVideoCaps(&caps); });
  return answer;
}

// Opens `rec`'s video both ways towards its peer and starts its camera.
bool OpenVideo(OpContext& c, SessionRec* rec) {
  const int peerIndex = rec->peer.load();
  SessionRec* peer = peerIndex >= 0 ? &g_sessions[peerIndex] : nullptr;
  const std::string id = "session " + std::to_string(rec->id.load());
  const int32_t caps = SetUpVideo(c, rec);
  if (g_layerUp.load() && !rec->deleted.load()) ExpectAnswer("MEDIA_SetVideoCaps", caps, {0, -1});
  MEDIA_STREAM_PARAMS stream = VideoStream(rec);
  rec->opens.fetch_add(1);
  Reopening(rec->video);
  const uint32_t opened = Invoke("MEDIA_OpenStream", id + " video", [&] { return MEDIA_OpenStream(rec->id.load(), &stream); });
  Reopened(rec->video);
  if (!g_layerUp.load()) return false;
  if (rec->deleted.load()) {
    ExpectAnswer("MEDIA_OpenStream", opened, {0, kWordFailed});
    return false;
  }
  ExpectAnswer("MEDIA_OpenStream", opened, {0, 1, kWordFailed});
  if (opened != 0) return false;
  rec->videoOpen.store(true);
  if (peer != nullptr) {
    MEDIA_VIDEO_DOWN_STREAMS down = ReceiveStreams(peer, g_windows[IndexOf(rec) % kWindows], 1);
    MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
    const uint32_t r = Invoke("MEDIA_UpdateStream", id + " receive 1", [&] { return MEDIA_UpdateStream(rec->id.load(), &recv); });
    ExpectAnswer("MEDIA_UpdateStream", r, {0, kWordFailed});
  }
  MEDIA_CAPTURE_PARAMS capture = CaptureRecord(c);
  rec->opens.fetch_add(1);
  Reopening(rec->capture);
  const int32_t cap = Invoke("MEDIA_OpenCapture", id, [&] { return MEDIA_OpenCapture(rec->id.load(), &capture); });
  Reopened(rec->capture);
  ExpectAnswer("MEDIA_OpenCapture", cap, {0, -1});
  if (cap == 0) {
    rec->captureOpen.store(true);
    rec->captureHasOutput.store(capture.pfnPreprocessingOutput != nullptr);
  }
  MEDIA_VIDEO_UP_UPDATE watch = WatchRequest(rec, 1 + c.rng.Below(2));
  MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
  const uint32_t s = Invoke("MEDIA_UpdateStream", id + " send watch", [&] { return MEDIA_UpdateStream(rec->id.load(), &send); });
  ExpectAnswer("MEDIA_UpdateStream", s, {0, kWordFailed});
  return true;
}

bool OpenAudio(OpContext& c, SessionRec* rec) {
  const std::string id = "session " + std::to_string(rec->id.load());
  (void)c;
  if (KnownFault(kFaultAudioReopenFreesCoder) &&
      (rec->audioOpen.load() || MEDIA_IsStreamClosed(rec->id.load(), MEDIA_TYPE_AUDIO) != 1)) {
    return false;
  }
  MEDIA_STREAM_PARAMS stream = AudioStream(rec);
  rec->opens.fetch_add(1);
  Reopening(rec->audio);
  const uint32_t opened = Invoke("MEDIA_OpenStream", id + " audio", [&] { return MEDIA_OpenStream(rec->id.load(), &stream); });
  Reopened(rec->audio);
  if (!g_layerUp.load()) return false;
  ExpectAnswer("MEDIA_OpenStream", opened, {0, 1, kWordFailed});
  if (opened != 0) return false;
  rec->audioOpen.store(true);
  AudioSendUpdate up;
  std::memset(&up, 0, sizeof(up));
  up.sendRtp = 1;
  up.userNumber = rec->ssrc + 100;
  up.ssrc = rec->ssrc + 100;
  MEDIA_STREAM_UPDATE sendUpdate = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
  const uint32_t u = Invoke("MEDIA_UpdateStream", id + " audio send", [&] { return MEDIA_UpdateStream(rec->id.load(), &sendUpdate); });
  ExpectAnswer("MEDIA_UpdateStream", u, {0, kWordFailed});
  const int peerIndex = rec->peer.load();
  if (peerIndex >= 0) {
    AudioRecvUpdate down;
    std::memset(&down, 0, sizeof(down));
    down.mode = 1;
    down.count = 1;
    down.entries[0].ssrc = g_sessions[peerIndex].ssrc + 100;
    down.entries[0].gainTenths = 10;
    MEDIA_STREAM_UPDATE recvUpdate = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
    const uint32_t d = Invoke("MEDIA_UpdateStream", id + " audio receive", [&] { return MEDIA_UpdateStream(rec->id.load(), &recvUpdate); });
    ExpectAnswer("MEDIA_UpdateStream", d, {0, kWordFailed});
  }
  return true;
}

// Video flows into the application once a call is open both ways: each
// side's send function gets video packets.
void PromiseFlow(SessionRec* rec) {
  const uint64_t before = rec->videoPackets.load();
  const uint32_t opens = rec->opens.load();
  Promise("session " + std::to_string(rec->id.load()) + ": the opened video stream sends", kFlowBoundMs,
          [rec, before] { return rec->videoPackets.load() > before + 3; },
          [rec, opens] {
            return rec->opens.load() == opens && rec->videoOpen.load() && !rec->deleted.load() &&
                   g_layerUp.load();
          });
}

// ---- operations ----

int LiveSessions() {
  int live = 0;
  const int count = std::min(g_sessionCount.load(), kMaxSessions);
  for (int i = 0; i < count; ++i) {
    if (g_sessions[i].id.load() != 0 && !g_sessions[i].deleted.load()) ++live;
  }
  return live;
}

// The oldest live session, or null.
SessionRec* OldestLive() {
  const int count = std::min(g_sessionCount.load(), kMaxSessions);
  for (int i = 0; i < count; ++i) {
    if (g_sessions[i].id.load() != 0 && !g_sessions[i].deleted.load()) return &g_sessions[i];
  }
  return nullptr;
}

// Hangs up the oldest call (both its sessions) while there are too many.
void HangUpOldest(OpContext& c) {
  for (int guard = 0; guard < 4 && LiveSessions() + 2 > kMaxLive; ++guard) {
    SessionRec* old = OldestLive();
    if (old == nullptr) return;
    const int peer = old->peer.load();
    for (SessionRec* rec : {old, peer >= 0 ? &g_sessions[peer] : nullptr}) {
      if (rec == nullptr || rec->deleted.load()) continue;
      const std::string id = "session " + std::to_string(rec->id.load());
      if (c.rng.OneIn(2)) {
        CloseCapture(rec, 0, id);
        CloseStream(rec, MEDIA_TYPE_VIDEO, id);
      }
      DeleteSession(rec, " (hanging up)");
    }
  }
}

// A call between two new sessions, as an application sets one up.
// `clear`: a call without SRTP whatever the draw.
void SetUpCall(OpContext& c, bool clear) {
  HangUpOldest(c);
  if (LiveSessions() + 2 > kMaxLive) return;
  SessionRec* a = CreateSession(c, true);
  SessionRec* b = a != nullptr ? CreateSession(c, true) : nullptr;
  if (a == nullptr || b == nullptr) return;
  a->peer.store(IndexOf(b));
  b->peer.store(IndexOf(a));
  if (c.rng.OneIn(4) || clear) {
    a->srtp = b->srtp = false;
  }
  for (int d = 0; d < 2; ++d) {
    std::memcpy(b->keys[1 - d], a->keys[d], 30);
  }
  const bool audio = c.rng.OneIn(3);
  for (SessionRec* rec : {a, b}) {
    if (audio) OpenAudio(c, rec);
    if (OpenVideo(c, rec) && !c.insideCallback) PromiseFlow(rec);
  }
}

void OpCall(OpContext& c) { SetUpCall(c, false); }

SessionRec* PickLive(OpContext& c) {
  SessionArg s = PickSession(c, true);
  return s.rec;
}

void OpCreateSession(OpContext& c) {
  if (LiveSessions() < kMaxLive) CreateSession(c, false);
}

void OpDeleteSession(OpContext& c) {
  SessionArg s = PickSession(c);
  if (s.rec != nullptr && !s.unknown) {
    // An application closes first, most of the time.
    if (c.rng.OneIn(2)) {
      CloseCapture(s.rec, 0, s.text);
      CloseStream(s.rec, MEDIA_TYPE_VIDEO, s.text);
    }
    DeleteSession(s.rec, "");
    return;
  }
  const uint32_t answer = Invoke("MEDIA_DeleteSession", s.text, [&] { return MEDIA_DeleteSession(s.id); });
  if (g_layerUp.load()) ExpectAnswer("MEDIA_DeleteSession", answer, {0});
}

void OpCloseStream(OpContext& c) {
  SessionArg s = PickSession(c);
  const uint32_t kind = c.rng.OneIn(4)   ? static_cast<uint32_t>(MEDIA_TYPE_AUDIO)
                        : c.rng.OneIn(8) ? c.rng.Below(6)
                                         : static_cast<uint32_t>(MEDIA_TYPE_VIDEO);
  if (s.rec != nullptr && !s.unknown && kind <= MEDIA_TYPE_DATA) {
    CloseStream(s.rec, kind, s.text);
    return;
  }
  const uint32_t answer = Invoke("MEDIA_CloseStream", s.text + " kind " + std::to_string(kind),
                                 [&] { return MEDIA_CloseStream(s.id, kind); });
  if (g_layerUp.load()) ExpectAnswer("MEDIA_CloseStream", answer, {0});
}

void OpCloseCapture(OpContext& c) {
  SessionArg s = PickSession(c);
  const uint32_t flag = c.rng.Below(2);
  if (s.rec != nullptr && !s.unknown) {
    CloseCapture(s.rec, flag, s.text);
    return;
  }
  const int32_t answer = Invoke("MEDIA_CloseCapture", s.text, [&] { return MEDIA_CloseCapture(s.id, flag); });
  CheckSessionAnswer("MEDIA_CloseCapture", answer, s, -1, {0});
}

// The sessions' captures as this application sees them, and the camera
// stand-in's sessions: what a capture promise is judged against.
std::string DescribeCaptures() {
  std::string text;
  const int count = std::min(g_sessionCount.load(), kMaxSessions);
  for (int i = 0; i < count; ++i) {
    const SessionRec& rec = g_sessions[i];
    if (rec.id.load() == 0) continue;
    char line[240];
    const int64_t last = rec.lastPictureMs.load();
    std::snprintf(line, sizeof(line),
                  "  session %u camera %d%s: video %s, capture %s (opens %u, failures %u), pictures %llu, "
                  "the last %lld ms ago\n",
                  rec.id.load(), rec.camera, rec.deleted.load() ? " (deleted)" : "",
                  rec.videoOpen.load() ? "open" : "closed", rec.captureOpen.load() ? "open" : "closed",
                  rec.opens.load(), rec.captureFailures.load(),
                  static_cast<unsigned long long>(rec.captureFrames.load()),
                  static_cast<long long>(last != 0 ? MonotonicMs() - last : -1));
    text += line;
  }
  {
    std::lock_guard<std::mutex> hold(g_captureEventLock);
    text += "  the last capture events (kind, code, ms ago):";
    const size_t count = std::min(g_captureEventCount, kCaptureEventNotes);
    for (size_t i = 0; i < count; ++i) {
      const CaptureEventNote& n = g_captureEvents[(g_captureEventCount - count + i) % kCaptureEventNotes];
      text += " (" + std::to_string(n.kind) + ", " + std::to_string(n.code) + ", " +
              std::to_string(MonotonicMs() - n.atMs) + ")";
    }
    text += "\n";
  }
  return text + "  capture failures reported (of any session): " + std::to_string(g_captureFailuresAny.load()) +
         "\n  camera stand-in: " + platform::camera::CameraSessionsDescribeForTesting();
}

void OpOpenCapture(OpContext& c) {
  SessionArg s = PickSession(c);
  MEDIA_CAPTURE_PARAMS capture = CaptureRecord(c);
  const bool null = c.rng.OneIn(10);
  if (s.rec != nullptr && !s.unknown) {
    s.rec->opens.fetch_add(1);
    Reopening(s.rec->capture);
  }
  const uint32_t failures = s.rec != nullptr ? s.rec->captureFailures.load() : 0;
  const uint64_t failuresAny = g_captureFailuresAny.load();
  const bool encodedOff = Media_IsEncodedStreamEnabled() == 0;
  const int32_t answer = Invoke("MEDIA_OpenCapture", s.text + (null ? " null" : ""),
                                [&] { return MEDIA_OpenCapture(s.id, null ? nullptr : &capture); });
  if (s.rec != nullptr && !s.unknown) Reopened(s.rec->capture);
  if (null) {
    if (g_layerUp.load()) ExpectAnswer("MEDIA_OpenCapture", answer, {-1});
    return;
  }
  CheckSessionAnswer("MEDIA_OpenCapture", answer, s, -1, {0});
  if (answer == 0 && s.rec != nullptr && !s.unknown) {
    s.rec->captureOpen.store(true);
    // The answer says the video thread took the record; whether the camera
    // opened comes as a capture event, which only an open that asks for the
    // events learns: the engine's capture channels may all be taken (this
    // application makes captures of its own through OXE_V_ too), and then
    // the open fails with event 1012 kind 3, pictures or not.
    // With the encoded-stream switch on, a camera that is not the inner
    // one opens as the picture, and the stand-in has no inner camera; a
    // picture gives its first frames once, right after it starts, and then
    // one a second only while the session sends video, so a second open of
    // it promises nothing new.
    if (capture.pfnPreprocessingOutput != nullptr && capture.bNeedCallback == 1 &&
        s.rec->videoOpen.load() && !c.insideCallback && encodedOff) {
      SessionRec* rec = s.rec;
      const uint64_t before = rec->captureFrames.load();
      const uint32_t opens = rec->opens.load();
      Promise(s.text + ": the opened capture delivers pictures", kFlowBoundMs,
              [rec, before] { return rec->captureFrames.load() > before + 2; },
              [rec, opens, failures, failuresAny] {
                return rec->opens.load() == opens && rec->captureOpen.load() && !rec->deleted.load() &&
                       Media_IsEncodedStreamEnabled() == 0 &&
                       rec->captureFailures.load() == failures && g_captureFailuresAny.load() == failuresAny &&
                       g_layerUp.load();
              },
              DescribeCaptures);
    }
  }
}

void OpUpdateCapture(OpContext& c) {
  SessionArg s = PickSession(c);
  MEDIA_CAPTURE_PARAMS capture = CaptureRecord(c);
  if (c.rng.OneIn(2)) {
    capture.uiWidth /= 2;
    capture.uiHeight /= 2;
  }
  const int32_t answer = Invoke("MEDIA_UpdateCapture", s.text, [&] { return MEDIA_UpdateCapture(s.id, &capture); });
  CheckSessionAnswer("MEDIA_UpdateCapture", answer, s, -1, {0});
}

void OpReopenVideo(OpContext& c) {
  SessionRec* rec = PickLive(c);
  if (rec == nullptr) return;
  if (OpenVideo(c, rec) && !c.insideCallback && rec->peer.load() >= 0 && rec->transport) PromiseFlow(rec);
}

void OpReopenAudio(OpContext& c) {
  SessionRec* rec = PickLive(c);
  if (rec != nullptr) OpenAudio(c, rec);
}

void OpUpdateSend(OpContext& c) {
  SessionArg s = PickSession(c);
  MEDIA_VIDEO_UP_UPDATE watch = WatchRequest(s.rec != nullptr ? s.rec : &g_sessions[0], c.rng.Below(3));
  if (c.rng.OneIn(4)) {
    watch.uiFlags |= MEDIA_VIDEO_UP_APPLY_ENCODER;
    watch.uiEncoderMirror = c.rng.Below(2);
  }
  MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
  const bool null = c.rng.OneIn(12);
  const uint32_t answer = Invoke("MEDIA_UpdateStream", s.text + " send rows " + std::to_string(watch.stRequest.uiCount) + (null ? " null" : ""),
                                 [&] { return MEDIA_UpdateStream(s.id, null ? nullptr : &update); });
  if (null) {
    if (g_layerUp.load()) ExpectAnswer("MEDIA_UpdateStream", answer, {kWordFailed});
    return;
  }
  CheckSessionAnswer("MEDIA_UpdateStream", answer, s, kWordFailed, {0});
}

void OpUpdateRecv(OpContext& c) {
  SessionArg s = PickSession(c);
  const int peer = s.rec != nullptr ? s.rec->peer.load() : -1;
  const uint32_t count = c.rng.Below(2);
  MEDIA_VIDEO_DOWN_STREAMS down =
      ReceiveStreams(peer >= 0 ? &g_sessions[peer] : nullptr,
                     g_windows[(s.rec != nullptr ? IndexOf(s.rec) : 0) % kWindows], peer >= 0 ? count : 0);
  MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
  const uint32_t answer = Invoke("MEDIA_UpdateStream", s.text + " receive " + std::to_string(down.uiCount),
                                 [&] { return MEDIA_UpdateStream(s.id, &update); });
  CheckSessionAnswer("MEDIA_UpdateStream", answer, s, kWordFailed, {0});
}

// The closed state, with what it promises when it says closed.
void OpIsClosed(OpContext& c) {
  SessionArg s = PickSession(c);
  const bool capture = c.rng.OneIn(2);
  const uint32_t kind = c.rng.OneIn(3) ? MEDIA_TYPE_AUDIO : MEDIA_TYPE_VIDEO;
  const uint32_t opensBefore = s.rec != nullptr ? s.rec->opens.load() : 0;
  const int32_t answer =
      capture ? Invoke("MEDIA_IsCaptureClosed", s.text, [&] { return MEDIA_IsCaptureClosed(s.id); })
              : Invoke("MEDIA_IsStreamClosed", s.text + " kind " + std::to_string(kind),
                       [&] { return MEDIA_IsStreamClosed(s.id, kind); });
  if (!g_layerUp.load()) return;
  ExpectAnswer(capture ? "MEDIA_IsCaptureClosed" : "MEDIA_IsStreamClosed", answer, s.unknown ? std::initializer_list<int64_t>{1} : std::initializer_list<int64_t>{0, 1});
  if (answer == 1 && s.rec != nullptr && !s.unknown && s.rec->opens.load() == opensBefore) {
    ReadAsClosed(capture ? s.rec->capture : KindObj(s.rec, kind),
                 std::string(capture ? "MEDIA_IsCaptureClosed(" : "MEDIA_IsStreamClosed(") + s.text + ")");
  }
}

void OpSessionGetters(OpContext& c) {
  SessionArg s = PickSession(c);
  switch (c.rng.Below(4)) {
    case 0: {
      std::vector<uint8_t> stat(65536);
      const int32_t a = Invoke("MEDIA_GetSessionStat", s.text, [&] { return MEDIA_GetSessionStat(s.id, c.rng.Below(2), c.rng.Below(3), stat.data()); });
      CheckSessionAnswer("MEDIA_GetSessionStat", a, s, -1, {0});
      break;
    }
    case 1: {
      const int32_t a = Invoke("MEDIA_SendKeyFrame", s.text, [&] { return MEDIA_SendKeyFrame(s.id); });
      CheckSessionAnswer("MEDIA_SendKeyFrame", a, s, -1, {0});
      break;
    }
    case 2: {
      const int32_t a = Invoke("MEDIA_SetTmmbr", s.text, [&] { return MEDIA_SetTmmbr(s.id, static_cast<int32_t>(c.rng.Below(2)), 100 + c.rng.Below(900)); });
      CheckSessionAnswer("MEDIA_SetTmmbr", a, s, 1, {0, 1, -1});
      break;
    }
    default: {
      MEDIA_TMMBR_ADJUST adjust = {1 + c.rng.Below(2), c.rng.Below(4), c.rng.Below(2)};
      uint32_t status = 0;
      const int32_t a = Invoke("MEDIA_AdjustTmmbr", s.text, [&] { return MEDIA_AdjustTmmbr(s.id, &adjust, &status); });
      CheckSessionAnswer("MEDIA_AdjustTmmbr", a, s, 1, {0, 1, -1});
      break;
    }
  }
}

// MEDIA_Uninit from inside a callback: refused, nothing changed.
void OpUninitInside(OpContext& c) {
  if (!c.insideCallback) return;
  const uint32_t answer = Invoke("MEDIA_Uninit", "inside", [] { return MEDIA_Uninit(); });
  ExpectAnswer("MEDIA_Uninit", answer, {MEDIA_ERR_IN_CALLBACK});
  MEDIA_VIDEO_STATE state;
  if (MEDIA_GetVideoState(&state) == 0 && state.bInitialized != 1 && g_layerUp.load()) {
    Fail("MEDIA_Uninit refused inside a callback took the layer down");
  }
}

void OpInitAgain(OpContext& c) {
  MEDIA_INIT_PARAMS init;
  std::memset(&init, 0, sizeof(init));
  init.bAudioEnable = 1;
  init.bVideoEnable = 1;
  const bool null = c.rng.OneIn(4);
  const uint32_t answer = Invoke("MEDIA_Init", null ? "null" : "audio+video (already up)",
                                 [&] { return MEDIA_Init(null ? nullptr : &init); });
  if (g_layerUp.load()) ExpectAnswer("MEDIA_Init", answer, null ? std::initializer_list<int64_t>{3} : std::initializer_list<int64_t>{0});
}

void OpDotDataCallback(OpContext& c) {
  const bool remove = c.rng.OneIn(3);
  const uint64_t t0 = Tick();
  InvokeVoid("MEDIA_QarnMsgDotDataCallback", remove ? "null" : "the application's",
             [&] { MEDIA_QarnMsgDotDataCallback(remove ? nullptr : OnDotData); });
  if (remove) {
    Ended(g_dotData, "MEDIA_QarnMsgDotDataCallback(null)", t0);
  } else {
    Reopening(g_dotData);
    Reopened(g_dotData);
  }
}

// The session's audio hooks (caps bit 7): set, replaced or removed.
void OpAudioHooks(OpContext& c) {
  SessionArg s = PickSession(c);
  std::vector<uint8_t> caps(sizeof(RTC_AUDIO_CAPS), 0);
  RTC_AUDIO_CAPS* record = reinterpret_cast<RTC_AUDIO_CAPS*>(caps.data());
  record->uiSessionId = s.id;
  record->uiCapsMask = kCapsCallbacks;
  const uint32_t index = c.rng.Below(8);
  const bool remove = c.rng.OneIn(3);
  record->uiCallbackMask = 1u << index;
  record->apfnCallbacks[index] = remove ? nullptr : kAudioHooks[index];
  const uint64_t t0 = Tick();
  if (!remove) Reopening(g_audioHooks[index]);
  const int32_t answer = Invoke("MEDIA_SetAudioCaps", s.text + " hook " + std::to_string(index) + (remove ? " removed" : ""),
                                [&] { return MEDIA_SetAudioCaps(caps.data()); });
  if (!remove) Reopened(g_audioHooks[index]);
  if (!g_layerUp.load()) return;
  // The hooks of the streams (before and after the encoder, before the
  // decoder) are the ones the known fault leaves running.
  const bool streamHook = index == kRtcAudioCallbackAfterEncode || index == kRtcAudioCallbackBeforeDecode ||
                          index == kRtcAudioCallbackBeforeEncode;
  if (answer == 0 && remove && !(streamHook && KnownFault(kFaultAudioHookRemovalLate))) {
    Ended(g_audioHooks[index], "MEDIA_SetAudioCaps(hook " + std::to_string(index) + " removed)", t0);
  }
}

// The transport changes under a running call: the stream's record again,
// with the send function. A closed stream stays closed (unless the known
// fault is on: then only streams that are open are switched).
void OpTransModeSwitch(OpContext& c) {
  SessionArg s = PickSession(c);
  const bool audio = c.rng.OneIn(3);
  SessionRec* rec = s.rec;
  if (rec != nullptr && !s.unknown && KnownFault(kFaultTransModeSwitchReopens) &&
      !(audio ? rec->audioOpen.load() : rec->videoOpen.load())) {
    return;
  }
  MEDIA_STREAM_PARAMS params = rec != nullptr ? (audio ? AudioStream(rec) : VideoStream(rec)) : AudioStream(&g_sessions[0]);
  const bool null = c.rng.OneIn(10);
  const int32_t answer = Invoke("MEDIA_MediaTransModeSwitch", s.text + (audio ? " audio" : " video") + (null ? " null" : ""),
                                [&] { return MEDIA_MediaTransModeSwitch(s.id, null ? nullptr : &params); });
  if (!g_layerUp.load()) return;
  if (s.unknown && !null) {
    ExpectAnswer("MEDIA_MediaTransModeSwitch", answer, {-1});
    return;
  }
  ExpectAnswer("MEDIA_MediaTransModeSwitch", answer, {0, -1, 1, 3});
}

// Floods of feedback from the network: receiver reports, FIR, PLI and
// NACK for a session's video, as a faulty or hostile peer sends them.
void OpFeedbackFlood(OpContext& c) {
  SessionRec* rec = PickLive(c);
  if (rec == nullptr || rec->srtp) return;
  const uint32_t id = rec->id.load();
  const uint32_t packets = KnownFault(kFaultFeedbackFloodFillsQueue) ? 50 : 200 + c.rng.Below(2000);
  std::vector<uint8_t> packet = FeedbackPacket(c.rng.Below(4), rec->ssrc, 0x55550000u + c.rng.Below(16));
  for (uint32_t i = 0; i < packets; ++i) {
    CallScope scope("MEDIA_RecvPacket", "", true);
    const uint32_t answer = MEDIA_RecvPacket(id, MEDIA_PACKET_VIDEO_RTCP, packet.data(), static_cast<uint32_t>(packet.size()));
    scope.Answer(answer);
  }
  Note("session " + std::to_string(id) + ": a feedback flood of " + std::to_string(packets) + " packets into MEDIA_RecvPacket");
}


// ---- the data channel ----

// A session's data channel (MEDIA_TYPE_DATA) as an application opens it:
// the stream with the send function its keep-alives leave by, the
// channel's functions registered, then the words MEDIA_SendPacket hands
// the aux send function and a keep-alive; now and then the channel closed
// again (its deliveries end with the close, as every stream's).
void OpDataChannel(OpContext& c) {
  SessionArg s = PickSession(c);
  SessionRec* rec = s.unknown ? nullptr : s.rec;
  if (rec != nullptr && !rec->dataOpen.load()) {
    MEDIA_STREAM_PARAMS params;
    std::memset(&params, 0, sizeof(params));
    params.enMediaType = MEDIA_TYPE_DATA;
    params.pfnSendPacket = OnSend;
    params.bKeepaliveEnable = 1;
    params.uiSendPktType = c.rng.OneIn(2) ? 2 : 1;
    rec->opens.fetch_add(1);
    Reopening(rec->data);
    const uint32_t opened = Invoke("MEDIA_OpenStream", s.text + " data", [&] { return MEDIA_OpenStream(s.id, &params); });
    Reopened(rec->data);
    if (!g_layerUp.load()) return;
    ExpectAnswer("MEDIA_OpenStream", opened, {0, 1, kWordFailed});
    if (opened == 0 && !rec->deleted.load()) rec->dataOpen.store(true);
  }
  const int32_t recv = Invoke("MEDIA_RegRecvDataPacket", s.text + " the application's",
                              [&] { return MEDIA_RegRecvDataPacket(s.id, reinterpret_cast<void*>(&OnDataRecv), s.id); });
  CheckSessionAnswer("MEDIA_RegRecvDataPacket", recv, s, 1, {0});
  const int32_t keep = Invoke("MEDIA_RegSendKeepAlive", s.text + " the application's",
                              [&] { return MEDIA_RegSendKeepAlive(s.id, reinterpret_cast<void*>(&OnDataKeepAlive)); });
  CheckSessionAnswer("MEDIA_RegSendKeepAlive", keep, s, 1, {0});
  const int32_t aux = Invoke("MEDIA_RegAuxSendPacketFunc", s.text + " data, the application's",
                             [&] { return MEDIA_RegAuxSendPacketFunc(s.id, MEDIA_TYPE_DATA, OnDataAuxSend); });
  CheckSessionAnswer("MEDIA_RegAuxSendPacketFunc", aux, s, 1, {0});
  const uint32_t words = 1 + c.rng.Below(3);
  for (uint32_t i = 0; i < words; ++i) {
    const uint32_t type = c.rng.Below(8);
    const uint32_t value = c.rng.Edge32();
    // -1 once the channel is closed or its aux send function removed (an
    // operation on another thread may be doing either).
    const int32_t sent = Invoke("MEDIA_SendPacket", s.text + " type " + std::to_string(type),
                                [&] { return MEDIA_SendPacket(s.id, type, 0, value); });
    CheckSessionAnswer("MEDIA_SendPacket", sent, s, -1, {0});
  }
  const int32_t alive = Invoke("MEDIA_SendKeepAlive", s.text + " data", [&] { return MEDIA_SendKeepAlive(s.id, MEDIA_TYPE_DATA); });
  CheckSessionAnswer("MEDIA_SendKeepAlive", alive, s, 1, {0});
  if (rec != nullptr && c.rng.OneIn(4)) CloseStream(rec, MEDIA_TYPE_DATA, s.text);
}

// ---- the shared screen ----

// A call's side shares its screen with the other, as a meeting application
// does: each side's shared-screen stream (MEDIA_TYPE_AUX) opened with the
// caps record's data callbacks set, the viewer lists the sharer's stream,
// the sharer's send update starts its encoder, and the application's own
// thread "app-screen" offers the sharer's pictures (MEDIA_CaptureInput)
// while it shares. The sharer's encoded pictures pass its data encryption
// hook; the relay's aux RTP (RelayAsShare) passes the viewer's data
// decryption hook and decoder output.
constexpr uint16_t kShareWidth = 320;
constexpr uint16_t kShareHeight = 180;
constexpr uint32_t kShareFps = 10;
constexpr uint16_t kShareKbps = 300;
// The relayed stream's payload type (see RelayAsShare).
constexpr uint16_t kSharePayloadType = kVideoPayloadType;

class ScreenFeeder {
 public:
  void Start() {
    pacer_.Start("app-screen", 1000 / kShareFps, [this](uint32_t frame) { Pass(frame); });
  }
  void Stop() { pacer_.Stop(); }

 private:
  void Offer(SessionRec* rec, uint32_t frame) {
    // A moving picture, so that the encoder has something to code.
    const size_t luma = static_cast<size_t>(kShareWidth) * kShareHeight;
    for (size_t i = 0; i < luma; ++i) {
      picture_[i] = static_cast<uint8_t>((i % kShareWidth) / 2 + frame * 5 + (i / kShareWidth) / 3);
    }
    std::memset(picture_.data() + luma, 128, picture_.size() - luma);
    MEDIA_VIDEO_CAPTURE_INPUT input;
    std::memset(&input, 0, sizeof(input));
    input.enMediaType = MEDIA_TYPE_AUX;
    input.eVideoFormat = 100;  // planar YUV 4:2:0
    input.uiWidth = kShareWidth;
    input.uiHeight = kShareHeight;
    input.pData = picture_.data();
    input.uiDataLen = static_cast<uint32_t>(picture_.size());
    CallScope scope("MEDIA_CaptureInput", "", true);
    const int32_t answer = MEDIA_CaptureInput(rec->id.load(), &input);
    scope.Answer(answer);
    // -1 once the session is gone (another step may be deleting it).
    if (answer != 0 && answer != -1) ExpectAnswer("MEDIA_CaptureInput", answer, {0, -1});
    if (answer == 0) rec->sharePictures.fetch_add(1);
  }

  void Pass(uint32_t frame) {
    const int count = std::min(g_sessionCount.load(), kMaxSessions);
    for (int i = 0; i < count; ++i) {
      SessionRec* rec = &g_sessions[i];
      if (rec->id.load() != 0 && !rec->deleted.load() && rec->sharing.load() && g_layerUp.load()) {
        Offer(rec, frame);
      }
    }
  }

  PacedThread pacer_;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(static_cast<size_t>(kShareWidth) * kShareHeight * 3 / 2);
};

ScreenFeeder g_screenFeeder;

// The caps record's data callbacks alone (the shared screen's).
void SetShareCallbacks(SessionRec* rec) {
  MEDIA_VIDEO_CAPS caps;
  std::memset(&caps, 0, sizeof(caps));
  caps.sessionId = rec->id.load();
  caps.uiParamMask = MEDIA_VIDEO_CAPS_DATA_CALLBACK_MASK;
  caps.stDataCallback = kDataCallbacks;
  const int32_t answer = Invoke("MEDIA_SetVideoCaps", "session " + std::to_string(caps.sessionId) + " data callbacks",
                                [&] { return MEDIA_SetVideoCaps(&caps); });
  if (g_layerUp.load() && !rec->deleted.load()) ExpectAnswer("MEDIA_SetVideoCaps", answer, {0, -1});
}

bool OpenShareStream(SessionRec* rec) {
  MEDIA_STREAM_PARAMS params;
  std::memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUX;
  params.uiBandwidth = kShareKbps;
  params.pfnSendPacket = OnSend;
  params.uiAuxUpStreamSsrc = ShareSsrc(rec);
  params.uiSendSsrcStart = ShareSsrc(rec);
  params.uiSendSsrcEnd = ShareSsrc(rec) + 15;
  MEDIA_VIDEO_CODEC_PARAMS& codec = params.unCodec.stVideo;
  codec.astSendCodec[0].uiProtocolType = kProtocolH264;
  codec.astSendCodec[0].usPayloadType = kSharePayloadType;
  // The capture mode the share wants: width, height and frame rate.
  const uint32_t mode[3] = {kShareWidth, kShareHeight, kShareFps};
  std::memcpy(codec.astSendCodec[0].aucUnused + 2, mode, sizeof(mode));
  codec.usSendCodecNum = 1;
  codec.astRecvCodec[0].uiProtocolType = kProtocolH264;
  codec.astRecvCodec[0].usPayloadType = kSharePayloadType;
  codec.usRecvCodecNum = 1;
  const std::string id = "session " + std::to_string(rec->id.load());
  rec->opens.fetch_add(1);
  Reopening(rec->aux);
  const uint32_t opened = Invoke("MEDIA_OpenStream", id + " aux", [&] { return MEDIA_OpenStream(rec->id.load(), &params); });
  Reopened(rec->aux);
  if (!g_layerUp.load()) return false;
  ExpectAnswer("MEDIA_OpenStream", opened, {0, 1, kWordFailed});
  if (opened != 0 || rec->deleted.load()) return false;
  rec->auxOpen.store(true);
  return true;
}

// The viewer lists (or drops) the sharer's stream; the sharer starts (or
// stops) its share.
void UpdateShare(SessionRec* sharer, SessionRec* viewer, bool share) {
  std::vector<uint8_t> down = ShareDownRecord(share, ShareSsrc(sharer), kShareWidth, kShareHeight);
  MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUX, down.data()};
  const std::string viewerId = "session " + std::to_string(viewer->id.load());
  const uint32_t r = Invoke("MEDIA_UpdateStream", viewerId + (share ? " aux receive 1" : " aux receive 0"),
                            [&] { return MEDIA_UpdateStream(viewer->id.load(), &recv); });
  ExpectAnswer("MEDIA_UpdateStream", r, {0, kWordFailed});
  std::vector<uint8_t> up = ShareUpTable(share, ShareSsrc(sharer), kShareWidth, kShareHeight, kShareKbps, kShareFps);
  MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUX, up.data()};
  const std::string sharerId = "session " + std::to_string(sharer->id.load());
  const uint32_t u = Invoke("MEDIA_UpdateStream", sharerId + (share ? " aux send 1" : " aux send 0"),
                            [&] { return MEDIA_UpdateStream(sharer->id.load(), &send); });
  ExpectAnswer("MEDIA_UpdateStream", u, {0, kWordFailed});
  sharer->sharing.store(share && u == 0 && sharer->auxOpen.load());
  if (share) {
    // A new viewer needs a key frame to start from: the relay asks the
    // sharer for one (the viewer's own request travels no transport the
    // relay reads).
    const int32_t key = Invoke("MEDIA_SendKeyFrame", sharerId + " (a viewer joins)",
                               [&] { return MEDIA_SendKeyFrame(sharer->id.load()); });
    ExpectAnswer("MEDIA_SendKeyFrame", key, {0, -1});
  }
}

// Two times in three a side of a call without SRTP (the relay forwards
// only those, RelayAsShare): one of those there are, or, when there is
// none, a new call set up without SRTP to share in.
std::vector<SessionRec*> ClearCallSides() {
  const int count = std::min(g_sessionCount.load(), kMaxSessions);
  std::vector<SessionRec*> clear;
  for (int i = 0; i < count; ++i) {
    SessionRec* r = &g_sessions[i];
    if (r->id.load() != 0 && !r->deleted.load() && !r->srtp && r->peer.load() >= 0) clear.push_back(r);
  }
  return clear;
}

SessionRec* PickSharer(OpContext& c) {
  SessionRec* rec = PickLive(c);
  if (!c.rng.OneIn(3)) {
    std::vector<SessionRec*> clear = ClearCallSides();
    if (clear.empty()) {
      SetUpCall(c, true);
      clear = ClearCallSides();
    }
    if (!clear.empty()) rec = c.rng.Pick(clear);
  }
  return rec;
}

void OpShareScreen(OpContext& c) {
  SessionRec* rec = PickSharer(c);
  if (rec == nullptr) return;
  const int peerIndex = rec->peer.load();
  SessionRec* peer = peerIndex >= 0 ? &g_sessions[peerIndex] : nullptr;
  if (peer == nullptr || peer->deleted.load()) return;
  if (rec->sharing.load()) {
    // A share runs for a while (its callbacks host steps while it does);
    // now and then it ends: by the send and receive updates, or by closing
    // the sharer's stream.
    if (!c.rng.OneIn(4)) return;
    if (c.rng.OneIn(2)) {
      UpdateShare(rec, peer, false);
    } else {
      CloseStream(rec, MEDIA_TYPE_AUX, "session " + std::to_string(rec->id.load()));
    }
    return;
  }
  for (SessionRec* side : {rec, peer}) {
    SetShareCallbacks(side);
    if (!side->auxOpen.load()) OpenShareStream(side);
  }
  if (rec->auxOpen.load() && peer->auxOpen.load()) UpdateShare(rec, peer, true);
}

// ---- the data-conference session pairs ----

int LiveConfPairs() {
  int live = 0;
  const int count = std::min(g_confPairCount.load(), kMaxConfPairs);
  for (int i = 0; i < count; ++i) {
    if (g_confPairs[i].sharer.load() != 0 && !g_confPairs[i].hangingUp.load()) ++live;
  }
  return live;
}

ConfPairRec* PickConfPair(OpContext& c) {
  std::vector<int> live;
  const int count = std::min(g_confPairCount.load(), kMaxConfPairs);
  for (int i = 0; i < count; ++i) {
    if (g_confPairs[i].sharer.load() != 0 && !g_confPairs[i].hangingUp.load()) live.push_back(i);
  }
  return live.empty() ? nullptr : &g_confPairs[c.rng.Pick(live)];
}

// The per-session fronts: -1 for a session that is gone (another step may
// be deleting it), MEDIA_FAILURE when its queue refused the work, else 0.
void ExpectConfFront(const char* fn, int64_t answer) { ExpectAnswer(fn, answer, {0, MEDIA_FAILURE, -1}); }

void CloseConfUp(ConfPairRec* pair) {
  const uint32_t id = pair->sharer.load();
  const uint64_t t0 = Tick();
  const int32_t answer = Invoke("MEDIA_DataConf_CloseUpStream", std::to_string(id), [&] { return MEDIA_DataConf_CloseUpStream(id); });
  ExpectConfFront("MEDIA_DataConf_CloseUpStream", answer);
  // The close empties the stream's send function and message callback in
  // its own call, whether or not its queue takes the rest of the work.
  if (answer != -1 && !pair->deleted.load()) {
    pair->upOpen.store(false);
    Ended(pair->up, "MEDIA_DataConf_CloseUpStream(" + std::to_string(id) + ")", t0);
  }
}

void CloseConfDown(ConfPairRec* pair) {
  const uint32_t id = pair->viewer.load();
  const uint64_t t0 = Tick();
  const int32_t answer = Invoke("MEDIA_DataConf_CloseDownStream", std::to_string(id), [&] { return MEDIA_DataConf_CloseDownStream(id); });
  ExpectConfFront("MEDIA_DataConf_CloseDownStream", answer);
  if (answer != -1 && !pair->deleted.load()) {
    pair->downOpen.store(false);
    Ended(pair->down, "MEDIA_DataConf_CloseDownStream(" + std::to_string(id) + ")", t0);
  }
}

// The data-conference sessions whose deletion was refused because the data
// conference was not initialised at the time (under g_modelLock).
std::vector<uint32_t> g_confLeftover;

// Deletes those sessions; one still refused stays for the next time.
void DeleteConfLeftovers() {
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::mutex> hold(g_modelLock);
    ids.swap(g_confLeftover);
  }
  for (const uint32_t id : ids) DeleteDataConfSession(id);
}

}  // namespace

void DeleteDataConfSession(uint32_t id) {
  const int32_t answer = Invoke("MEDIA_DataConf_DeleteSession", std::to_string(id), [&] { return MEDIA_DataConf_DeleteSession(id); });
  ExpectAnswer("MEDIA_DataConf_DeleteSession", answer, {0, MEDIA_ERR_NOT_INIT});
  if (answer == MEDIA_ERR_NOT_INIT) {
    std::lock_guard<std::mutex> hold(g_modelLock);
    g_confLeftover.push_back(id);
  }
}

namespace {

// `close`: the streams closed first, as an application hangs up; without,
// the sessions are deleted with their streams open, as at a quit.
void DeleteConfPair(ConfPairRec* pair, bool close) {
  if (pair->hangingUp.exchange(true)) return;
  if (close) {
    CloseConfUp(pair);
    CloseConfDown(pair);
  }
  pair->deleted.store(true);
  for (const uint32_t id : {pair->sharer.load(), pair->viewer.load()}) DeleteDataConfSession(id);
}

void OpenConfDown(OpContext& c, ConfPairRec* pair, int index) {
  const uint32_t id = pair->viewer.load();
  DataConfDownRecord down;
  std::memset(&down, 0, sizeof(down));
  down.codecs[0].codecType = 1;
  down.codecs[0].payloadType = kVideoPayloadType;
  down.codecNum = 1;
  down.currBandwidth = 1000 + c.rng.Below(1000);
  down.maxBandwidth = 4000;
  down.antiLossType = c.rng.Below(3);
  down.maxWidth = kWatchWidth;
  down.maxHeight = kWatchHeight;
  down.send = OnDataConfSend;
  down.userValue = ConfUser(index, 1);
  Reopening(pair->down);
  const int32_t msg = Invoke("MEDIA_DataConf_SetMsgCallback", std::to_string(id) + " down, the application's", [&] {
    return MEDIA_DataConf_SetMsgCallback(id, kDataConfMsgDown, reinterpret_cast<void*>(&OnDataConfDownMsg),
                                         static_cast<uint32_t>(down.userValue));
  });
  const int32_t opened = Invoke("MEDIA_DataConf_OpenDownStream", std::to_string(id), [&] { return MEDIA_DataConf_OpenDownStream(id, &down); });
  Reopened(pair->down);
  ExpectConfFront("MEDIA_DataConf_SetMsgCallback", msg);
  ExpectConfFront("MEDIA_DataConf_OpenDownStream", opened);
  if (opened == 0) pair->downOpen.store(true);
}

void OpenConfUp(OpContext& c, ConfPairRec* pair, int index) {
  const uint32_t id = pair->sharer.load();
  DataConfUpRecord up;
  std::memset(&up, 0, sizeof(up));
  up.startBandwidth = 600 + c.rng.Below(600);
  up.maxBandwidth = 2000;
  up.send = OnDataConfSend;
  up.userValue = ConfUser(index, 0);
  up.payloadType = kVideoPayloadType;
  up.lossType = c.rng.Below(3);
  Reopening(pair->up);
  const int32_t msg = Invoke("MEDIA_DataConf_SetMsgCallback", std::to_string(id) + " up, the application's", [&] {
    return MEDIA_DataConf_SetMsgCallback(id, kDataConfMsgUp, reinterpret_cast<void*>(&OnDataConfUpMsg),
                                         static_cast<uint32_t>(up.userValue));
  });
  const int32_t opened = Invoke("MEDIA_DataConf_OpenUpStream", std::to_string(id), [&] { return MEDIA_DataConf_OpenUpStream(id, &up); });
  Reopened(pair->up);
  ExpectConfFront("MEDIA_DataConf_SetMsgCallback", msg);
  ExpectConfFront("MEDIA_DataConf_OpenUpStream", opened);
  if (opened == 0) pair->upOpen.store(true);
}

// A new pair of data-conference sessions with both streams open (the
// oldest pair hung up first while there are too many).
void OpDataConfPair(OpContext& c) {
  while (LiveConfPairs() >= kMaxLiveConfPairs) {
    const int count = std::min(g_confPairCount.load(), kMaxConfPairs);
    ConfPairRec* oldest = nullptr;
    for (int i = 0; i < count && oldest == nullptr; ++i) {
      if (g_confPairs[i].sharer.load() != 0 && !g_confPairs[i].hangingUp.load()) oldest = &g_confPairs[i];
    }
    if (oldest == nullptr) break;
    DeleteConfPair(oldest, true);
  }
  // The library may have been taken down by a breadth step: brought up
  // again, as an application does before its data sessions.
  ExpectAnswer("MEDIA_DataConf_Init", Invoke("MEDIA_DataConf_Init", "", [] { return MEDIA_DataConf_Init(nullptr); }), {0});
  DeleteConfLeftovers();
  uint32_t ids[2] = {0, 0};
  for (uint32_t& id : ids) {
    const int32_t made = Invoke("MEDIA_DataConf_CreateSession", "", [&] { return MEDIA_DataConf_CreateSession(&id); });
    ExpectAnswer("MEDIA_DataConf_CreateSession", made, {0, 1, MEDIA_ERR_NOT_INIT});
    if (made != 0) id = 0;
  }
  int index = -1;
  {
    std::lock_guard<std::mutex> hold(g_modelLock);
    if (ids[0] != 0 && ids[1] != 0 && g_confPairCount.load() < kMaxConfPairs) {
      index = g_confPairCount.load();
      ConfPairRec& pair = g_confPairs[index];
      const std::string label = "data-conference pair " + std::to_string(index);
      pair.sharerSession = NewObj(label + " sharer " + std::to_string(ids[0]));
      pair.viewerSession = NewObj(label + " viewer " + std::to_string(ids[1]));
      pair.up = NewObj(label + " up stream");
      pair.down = NewObj(label + " down stream");
      pair.upOpen.store(false);
      pair.downOpen.store(false);
      pair.hangingUp.store(false);
      pair.deleted.store(false);
      pair.sharer.store(ids[0]);
      pair.viewer.store(ids[1]);
      g_confPairCount.store(index + 1, std::memory_order_release);
    }
  }
  if (index < 0) {
    for (const uint32_t id : ids) {
      if (id != 0) DeleteDataConfSession(id);
    }
    return;
  }
  ConfPairRec* pair = &g_confPairs[index];
  OpenConfDown(c, pair, index);
  OpenConfUp(c, pair, index);
  // The viewer's receive limit, as an application assigns one once the
  // share runs: its TMMBR series reaches the sharer's up stream.
  const uint32_t tmmbr = 300 + c.rng.Below(1500);
  ExpectConfFront("MEDIA_DataConf_DownStream_SetAssignedTMMBR",
                  Invoke("MEDIA_DataConf_DownStream_SetAssignedTMMBR", std::to_string(ids[1]) + " " + std::to_string(tmmbr),
                         [&] { return MEDIA_DataConf_DownStream_SetAssignedTMMBR(ids[1], tmmbr); }));
}

// What an application asks of a running pair: a receive limit (a TMMBR
// towards the sharer, whose up stream tells its message callback), the
// sharer's rate, a key frame, a frame rate, the statistics; or a stream
// closed and opened again.
void OpDataConfDrive(OpContext& c) {
  ConfPairRec* pair = PickConfPair(c);
  if (pair == nullptr) return;
  const uint32_t sharer = pair->sharer.load();
  const uint32_t viewer = pair->viewer.load();
  const int index = static_cast<int>(pair - g_confPairs);
  // The receive limit follows the viewer's network: assigned again often
  // (each series reaches the sharer's message callback, TMMBR by TMMBR).
  if (c.rng.OneIn(2)) {
    const uint32_t tmmbr = 200 + c.rng.Below(1800);
    ExpectConfFront("MEDIA_DataConf_DownStream_SetAssignedTMMBR",
                    Invoke("MEDIA_DataConf_DownStream_SetAssignedTMMBR", std::to_string(viewer) + " " + std::to_string(tmmbr),
                           [&] { return MEDIA_DataConf_DownStream_SetAssignedTMMBR(viewer, tmmbr); }));
  }
  switch (c.rng.Below(10)) {
    case 0:
    case 1:
    case 9: {
      const uint32_t tmmbr = 200 + c.rng.Below(1800);
      ExpectConfFront("MEDIA_DataConf_DownStream_SetAssignedTMMBR",
                      Invoke("MEDIA_DataConf_DownStream_SetAssignedTMMBR", std::to_string(viewer) + " " + std::to_string(tmmbr),
                             [&] { return MEDIA_DataConf_DownStream_SetAssignedTMMBR(viewer, tmmbr); }));
      break;
    }
    case 2: {
      const uint32_t tmmbr = 200 + c.rng.Below(1800);
      ExpectConfFront("MEDIA_DataConf_UpStream_SetAssignedTMMBR",
                      Invoke("MEDIA_DataConf_UpStream_SetAssignedTMMBR", std::to_string(sharer) + " " + std::to_string(tmmbr),
                             [&] { return MEDIA_DataConf_UpStream_SetAssignedTMMBR(sharer, tmmbr); }));
      break;
    }
    case 3:
      ExpectConfFront("MEDIA_DataConf_DownStream_SendIdrRequest",
                      Invoke("MEDIA_DataConf_DownStream_SendIdrRequest", std::to_string(viewer),
                             [&] { return MEDIA_DataConf_DownStream_SendIdrRequest(viewer); }));
      break;
    case 4: {
      const uint32_t rate = 1 + c.rng.Below(30);
      ExpectConfFront("MEDIA_DataConf_DownStream_SetExpectFrameRate",
                      Invoke("MEDIA_DataConf_DownStream_SetExpectFrameRate", std::to_string(viewer) + " " + std::to_string(rate),
                             [&] { return MEDIA_DataConf_DownStream_SetExpectFrameRate(viewer, rate); }));
      break;
    }
    case 5: {
      const uint32_t bandwidth = 500 + c.rng.Below(3000);
      ExpectConfFront("MEDIA_DataConf_UpdateMaxRecvBandwidth",
                      Invoke("MEDIA_DataConf_UpdateMaxRecvBandwidth", std::to_string(viewer) + " " + std::to_string(bandwidth),
                             [&] { return MEDIA_DataConf_UpdateMaxRecvBandwidth(viewer, bandwidth, bandwidth * 2); }));
      break;
    }
    case 6: {
      std::vector<uint8_t> stat(8192, 0);
      ExpectConfFront("MEDIA_DataConf_UpStreamChrStatistics",
                      Invoke("MEDIA_DataConf_UpStreamChrStatistics", std::to_string(sharer),
                             [&] { return MEDIA_DataConf_UpStreamChrStatistics(sharer, stat.data()); }));
      ExpectConfFront("MEDIA_DataConf_DownStreamChrStatistics",
                      Invoke("MEDIA_DataConf_DownStreamChrStatistics", std::to_string(viewer),
                             [&] { return MEDIA_DataConf_DownStreamChrStatistics(viewer, stat.data()); }));
      break;
    }
    case 7:
      if (pair->upOpen.load()) {
        CloseConfUp(pair);
      } else {
        OpenConfUp(c, pair, index);
      }
      break;
    default:
      if (pair->downOpen.load()) {
        CloseConfDown(pair);
      } else {
        OpenConfDown(c, pair, index);
      }
      break;
  }
}

void OpDataConfHangUp(OpContext& c) {
  ConfPairRec* pair = PickConfPair(c);
  if (pair != nullptr) DeleteConfPair(pair, !c.rng.OneIn(4));
}

// The aux manager's record callback set or removed: what the conference
// library answers for the manager's conference (440000004 while it has
// none). A removal it took ends the old function's records.
void OpAuxRecordCallback(OpContext& c) {
  const bool remove = c.rng.OneIn(3);
  const uint64_t t0 = Tick();
  if (!remove) Reopening(g_auxRecord);
  const int32_t answer = Invoke("MEDIA_AUX_SetRecordCallback", remove ? "null" : "the application's", [&] {
    return MEDIA_AUX_SetRecordCallback(remove ? nullptr : reinterpret_cast<void*>(&OnAuxRecord));
  });
  if (!remove) Reopened(g_auxRecord);
  if (!g_layerUp.load()) return;
  ExpectConfAnswer("MEDIA_AUX_SetRecordCallback", answer);
  if (remove && answer == 0) Ended(g_auxRecord, "MEDIA_AUX_SetRecordCallback(null)", t0);
}

// ---- the event callback and the logs ----

// The event callback replaced by another of the application's (the same
// handling, another user value): any thread, inside a callback too. Each
// event reaches one of them.
void OnEventAgain(uintptr_t value, const MEDIA_EVENT* event) { OnEvent(value, event); }

void OpEventCallback(OpContext& c) {
  const bool again = c.rng.OneIn(2);
  const uintptr_t value = c.rng.Edge32();
  const int32_t answer = Invoke("MEDIA_SetCallback", std::string(again ? "the application's other" : "the application's") + " value " + std::to_string(value),
                                [&] { return MEDIA_SetCallback(again ? OnEventAgain : OnEvent, value); });
  ExpectAnswer("MEDIA_SetCallback", answer, {0});
}

// The log settings again: the same directory by either way of naming it,
// another level and size (on the application's thread only, as the header
// asks); or, on any thread, a record the header refuses (null, a path too
// long, no path pointer), which changes nothing.
void OpMediaLog(OpContext& c) {
  MEDIA_LOG_PARAMS logs;
  std::memset(&logs, 0, sizeof(logs));
  const std::string dir = g_workDir + "/logs";
  logs.logEnable = 1;
  logs.logLevel = static_cast<uint8_t>(c.rng.Below(4));
  logs.logSizeMB = 8;
  logs.videoLogLevel = c.rng.Below(4);
  logs.videoLogSizeMB = 8;
  const uint32_t shape = c.insideCallback ? c.rng.Below(3) : c.rng.Below(6);
  std::string text;
  switch (shape) {
    case 0:
      text = "null";
      break;
    case 1:
      std::memset(logs.logPath, 'x', 228);
      text = "a path of 228 characters";
      break;
    case 2:
      logs.pathKind = 1;
      text = "no path pointer";
      break;
    case 3:
      logs.pathKind = 1;
      logs.pathPointer = dir.c_str();
      text = "by pointer, level " + std::to_string(logs.logLevel);
      break;
    default:
      std::snprintf(logs.logPath, sizeof(logs.logPath), "%s", dir.c_str());
      text = "level " + std::to_string(logs.logLevel);
      break;
  }
  const int32_t answer = Invoke("MEDIA_SetMediaLog", text, [&] { return MEDIA_SetMediaLog(shape == 0 ? nullptr : &logs); });
  if (shape <= 2) {
    ExpectAnswer("MEDIA_SetMediaLog", answer, {3});
  } else {
    ExpectAnswer("MEDIA_SetMediaLog", answer, {0, -1});
  }
}

}  // namespace

void MediaProcessStart(const std::string& workDir) {
  g_workDir = workDir;
  VCAMERA_SetSourceCallback(nullptr, DrawPattern, nullptr, kCamWidth, kCamHeight, kCamFps);
  MEDIA_LOG_PARAMS logs;
  std::memset(&logs, 0, sizeof(logs));
  std::snprintf(logs.logPath, sizeof(logs.logPath), "%s/logs", workDir.c_str());
  logs.logEnable = 1;
  logs.logLevel = 0;
  logs.logSizeMB = 8;
  logs.videoLogLevel = 0;
  logs.videoLogSizeMB = 8;
  MEDIA_SetMediaLog(&logs);
}

void MediaProcessEnd() { VCAMERA_ClearSource(nullptr); }

bool MediaRoundStart(Rng& rng) {
  for (int i = 0; i < kMaxSessions; ++i) {
    g_sessions[i].id.store(0);
    g_sessions[i].deleted.store(false);
  }
  g_sessionCount.store(0);
  for (ConfPairRec& pair : g_confPairs) {
    pair.sharer.store(0);
    pair.viewer.store(0);
    pair.hangingUp.store(false);
    pair.deleted.store(false);
  }
  g_confPairCount.store(0);
  g_layer = NewObj("the media layer");
  g_dotData = NewObj("the dot-data callback");
  g_auxRecord = NewObj("the aux record callback");
  for (int i = 0; i < 8; ++i) g_audioHooks[i] = NewObj("audio hook " + std::to_string(i));
  for (void*& window : g_windows) VCAMERA_CreateWindow(kWatchWidth, kWatchHeight, &window);
  MEDIA_SetCallback(OnEvent, 0);
  MEDIA_INIT_PARAMS init;
  std::memset(&init, 0, sizeof(init));
  init.bAudioEnable = 1;
  init.bVideoEnable = 1;
  std::snprintf(init.acDeviceName, sizeof(init.acDeviceName), "exercise");
  std::snprintf(init.acAppVersion, sizeof(init.acAppVersion), "exercise 1");
  const uint32_t answer = Invoke("MEDIA_Init", "audio+video", [&] { return MEDIA_Init(&init); });
  if (answer != 0) {
    Fail("MEDIA_Init answered " + std::to_string(answer));
    return false;
  }
  g_layerUp.store(true);
  MEDIA_VIDEO_STATE state;
  if (MEDIA_GetVideoState(&state) != 0 || state.bLoaded != 1) {
    Fail("the video engine did not load");
    return false;
  }
  InvokeVoid("MEDIA_QarnMsgDotDataCallback", "the application's", [] { MEDIA_QarnMsgDotDataCallback(OnDotData); });
  g_network.Start();
  g_screenFeeder.Start();
  // A data-conference pair from the start, beside the calls the first
  // step sets up.
  OpContext c(rng.Next());
  OpDataConfPair(c);
  return true;
}

void MediaRoundEnd(Rng& rng, bool abrupt) {
  OpContext c(rng.Next());
  const int count = std::min(g_sessionCount.load(), kMaxSessions);
  if (CurrentSettings().verbose) {
    for (int i = 0; i < count; ++i) {
      const SessionRec& rec = g_sessions[i];
      std::fprintf(stderr, "media: session %u%s peer %d: video packets %llu, pictures out %llu, capture pictures %llu\n",
                   rec.id.load(), rec.deleted.load() ? " (deleted)" : "", rec.peer.load(),
                   static_cast<unsigned long long>(rec.videoPackets.load()),
                   static_cast<unsigned long long>(rec.framesOut.load()),
                   static_cast<unsigned long long>(rec.captureFrames.load()));
    }
  }
  if (!abrupt) {
    for (int i = 0; i < count; ++i) {
      SessionRec* rec = &g_sessions[i];
      if (rec->id.load() == 0 || rec->deleted.load()) continue;
      const std::string id = "session " + std::to_string(rec->id.load());
      CloseCapture(rec, 0, id);
      CloseStream(rec, MEDIA_TYPE_VIDEO, id);
      CloseStream(rec, MEDIA_TYPE_AUDIO, id);
      if (rec->auxOpen.load()) CloseStream(rec, MEDIA_TYPE_AUX, id);
    }
    CheckPromises(true);
    for (int i = 0; i < count; ++i) {
      SessionRec* rec = &g_sessions[i];
      if (rec->id.load() == 0 || rec->deleted.load()) continue;
      DeleteSession(rec, " (the round's end)");
    }
  }
  {
    const int pairs = std::min(g_confPairCount.load(), kMaxConfPairs);
    for (int i = 0; i < pairs; ++i) {
      if (g_confPairs[i].sharer.load() != 0) DeleteConfPair(&g_confPairs[i], !abrupt);
    }
  }
  // What the data conference refused to delete while it was down: brought
  // up again to delete it, as the application must.
  ExpectAnswer("MEDIA_DataConf_Init", Invoke("MEDIA_DataConf_Init", "the round's end", [] { return MEDIA_DataConf_Init(nullptr); }), {0});
  DeleteConfLeftovers();
  InvokeVoid("MEDIA_QarnMsgDotDataCallback", "null", [] { MEDIA_QarnMsgDotDataCallback(nullptr); });
  const uint32_t answer = Invoke("MEDIA_Uninit", abrupt ? "with everything open" : "", [] { return MEDIA_Uninit(); });
  ExpectAnswer("MEDIA_Uninit", answer, {0});
  g_layerUp.store(false);
  Ended(g_layer, "MEDIA_Uninit", Tick());
  g_screenFeeder.Stop();
  g_network.Stop();
  if (abrupt) {
    // The sessions stay: the application brings the layer up again to
    // delete them, as it would on its next start.
    MEDIA_INIT_PARAMS init;
    std::memset(&init, 0, sizeof(init));
    init.bVideoEnable = 1;
    Reopening(g_layer);
    const uint32_t again = Invoke("MEDIA_Init", "to delete what stayed", [&] { return MEDIA_Init(&init); });
    Reopened(g_layer);
    ExpectAnswer("MEDIA_Init", again, {0});
    g_layerUp.store(true);
    for (int i = 0; i < count; ++i) {
      SessionRec* rec = &g_sessions[i];
      if (rec->id.load() == 0 || rec->deleted.load()) continue;
      DeleteSession(rec, " (after the abrupt end)", true);
    }
    const uint32_t last = Invoke("MEDIA_Uninit", "", [] { return MEDIA_Uninit(); });
    ExpectAnswer("MEDIA_Uninit", last, {0});
    g_layerUp.store(false);
    Ended(g_layer, "MEDIA_Uninit", Tick());
  }
  MEDIA_SetCallback(nullptr, 0);
  for (void*& window : g_windows) {
    if (window != nullptr) VCAMERA_DestroyWindow(window);
    window = nullptr;
  }
}

bool MediaFirstCallSends(uint32_t boundMs) {
  const int64_t end = MonotonicMs() + boundMs;
  while (MonotonicMs() < end) {
    if (g_sessionCount.load() > 0 && g_sessions[0].videoPackets.load() > 20) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void MediaCloseFirstVideo() {
  SessionRec* rec = &g_sessions[0];
  CloseStream(rec, MEDIA_TYPE_VIDEO, "session " + std::to_string(rec->id.load()));
}

SessionPick PickMediaSession(OpContext& c) {
  const SessionArg s = PickSession(c);
  SessionPick pick;
  pick.id = s.id;
  pick.unknown = s.unknown;
  pick.text = s.text;
  return pick;
}

bool MediaLayerUp() { return g_layerUp.load(); }

uint32_t AnyLiveSession(Rng& rng) {
  std::vector<uint32_t> live;
  const int count = std::min(g_sessionCount.load(), kMaxSessions);
  for (int i = 0; i < count; ++i) {
    if (g_sessions[i].id.load() != 0 && !g_sessions[i].deleted.load()) live.push_back(g_sessions[i].id.load());
  }
  return live.empty() ? 0 : rng.Pick(live);
}

void RegisterMediaOps() {
  RegisterOps({
      {"media: a call between two new sessions", 0, 6, true, OpCall},
      {"media: create a session", 0, 2, true, OpCreateSession},
      {"media: delete a session", 0, 4, true, OpDeleteSession},
      {"media: close a stream", 0, 5, true, OpCloseStream},
      {"media: close the capture", 0, 4, true, OpCloseCapture},
      {"media: open the capture", 0, 4, true, OpOpenCapture},
      {"media: update the capture", 0, 2, true, OpUpdateCapture},
      {"media: open video again", 0, 4, true, OpReopenVideo},
      {"media: open audio again", 0, 2, true, OpReopenAudio},
      {"media: update the send layers", 0, 3, true, OpUpdateSend},
      {"media: update the receive streams", 0, 3, true, OpUpdateRecv},
      {"media: read the closed state", 0, 6, true, OpIsClosed},
      {"media: session getters and setters", 0, 5, true, OpSessionGetters},
      {"media: MEDIA_Uninit inside a callback", 0, 2, true, OpUninitInside},
      {"media: MEDIA_Init again", 0, 1, true, OpInitAgain},
      {"media: the dot-data callback", 0, 2, true, OpDotDataCallback},
      {"media: the audio hooks", 0, 2, true, OpAudioHooks},
      {"media: a feedback flood", 0, 1, false, OpFeedbackFlood},
      {"media: a transport-mode switch", 0, 2, true, OpTransModeSwitch},
      {"media: the data channel", 0, 3, true, OpDataChannel},
      {"media: share the screen", 0, 4, true, OpShareScreen},
      {"media: a data-conference session pair", 0, 3, true, OpDataConfPair},
      {"media: drive a data-conference pair", 0, 10, true, OpDataConfDrive},
      {"media: hang up a data-conference pair", 0, 1, true, OpDataConfHangUp},
      {"media: the aux record callback", 0, 1, true, OpAuxRecordCallback},
      {"media: the event callback replaced", 0, 3, true, OpEventCallback},
      {"media: the log settings", 0, 3, true, OpMediaLog},
  });
  // A share's encoder hands its payloads to the data encryption hook: the
  // share's step comes more often until that hook hosted a step.
  DeclareRaises("media: share the screen", Cb::kMediaDataEncrypt);
}

}  // namespace exercise
