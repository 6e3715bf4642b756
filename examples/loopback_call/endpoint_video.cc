#include "examples/loopback_call/endpoint_video.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "examples/loopback_call/media_records.h"
#include "examples/loopback_call/video_source.h"
#include "media/api/rtc_media_api.h"
#include "platform/audio/virtual_audio_api.h"
#include "platform/camera/virtual_camera_api.h"

namespace loopback {

namespace {

constexpr uint32_t kProtocolH264 = 0;
// The send range of a side: its layers take SSRCs from the first on.
constexpr uint32_t kSsrcRange = 15;
// The data-rate table the send strategy reads for a software H.264 encoder.
constexpr uint32_t kSoftwareH264Table = 8;
// The decoder output the application asks for: packed I420.
constexpr uint32_t kDecodedI420 = 100;
// Pictures of the far side waiting for their measurement.
constexpr size_t kAnalysisDepth = 24;
constexpr int64_t kAnalysisWaitMs = 30000;
// The TMMBR of the local estimate is passed on only when it moves by more
// than this share (in percent), or when it falls.
constexpr uint32_t kTmmbrHysteresisPercent = 5;
// How often the application looks at its send path and, when the rate in
// force is below the far receiver's request, asks the layer to raise it.
constexpr int64_t kTmmbrRaiseCheckUs = 1000000;

struct VideoState {
  std::mutex lock;  // the configuration, the events and the counters below
  VideoEndpointConfig config;
  bool prepared = false;
  bool started = false;
  // On virtual time the call's pictures end with its last step: what the
  // window shows while the layer closes (in real time) is not recorded.
  std::atomic<bool> sealed{false};
  uint32_t session = 0;
  void* window = nullptr;      // the far side's pictures
  void* selfWindow = nullptr;  // this side's self-view
  std::vector<VideoFrameEvent> events;
  VideoCounters counters;
  // The camera's thread only (the fill callback).
  VideoSource source;
  I420Frame picture;
  I420Frame scaled;
  uint32_t nextNumber = 0;
  std::atomic<uint64_t> captured{0};
  std::atomic<uint64_t> shown{0};
  std::atomic<uint64_t> decoded{0};
  // The TMMBR budgets to hand to the layer (0: none waiting): of what this
  // side receives (its estimate), and of what it sends (the far side's
  // request); the last receive budget handed over.
  uint32_t pendingReceiveKbps = 0;
  uint32_t pendingSendKbps = 0;
  uint32_t lastAskedKbps = 0;
  int64_t lastRaiseCheckUs = -1;  // the last check of the send rate against the request
  bool cameraUpdated = false;  // the camera update of the config was asked for
  // The layer's clock at the last ServiceVideo: on virtual time, where the
  // pictures of a step are all measured when its events leave.
  int64_t serviceUs = 0;
  int64_t sealedUs = -1;  // virtual time: the call's last step
  ShownVideoAnalyzer analyzer;
  // The self-view's file only: its pictures are written on the time they
  // were shown, like the far side's, on a worker of their own.
  ShownVideoAnalyzer selfAnalyzer;
  std::vector<ShownFrameResult> selfResults;  // taken and dropped
};
VideoState g_video;

// The clock the window stamps its pictures with, in real time.
int64_t ShownClockUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void CopyInto(const I420Frame& f, VCAMERA_I420* p) {
  const int32_t cw = f.ChromaWidth(), ch = f.ChromaHeight();
  for (int32_t r = 0; r < f.height; ++r) {
    std::memcpy(p->pY + static_cast<size_t>(r) * p->iStrideY,
                f.Y() + static_cast<size_t>(r) * f.width, static_cast<size_t>(f.width));
  }
  for (int32_t r = 0; r < ch; ++r) {
    std::memcpy(p->pU + static_cast<size_t>(r) * p->iStrideU, f.U() + static_cast<size_t>(r) * cw,
                static_cast<size_t>(cw));
    std::memcpy(p->pV + static_cast<size_t>(r) * p->iStrideV, f.V() + static_cast<size_t>(r) * cw,
                static_cast<size_t>(cw));
  }
}

// The camera's fill callback: picture number n of this side, stamped.
int32_t FillCamera(void*, const char*, uint32_t, int64_t captureUs, VCAMERA_I420* picture) {
  VideoState& s = g_video;
  const uint32_t number = s.nextNumber++;
  if (!s.source.Frame(number, &s.picture)) return 1;
  if (picture->iWidth == s.picture.width && picture->iHeight == s.picture.height) {
    CopyInto(s.picture, picture);
  } else {
    ScaleI420(s.picture, picture->iWidth, picture->iHeight, &s.scaled);
    CopyInto(s.scaled, picture);
  }
  s.captured++;
  VideoFrameEvent e;
  e.kind = VideoFrameEvent::kCaptured;
  e.number = number;
  e.timeUs = captureUs;
  e.width = s.picture.width;
  e.height = s.picture.height;
  std::lock_guard<std::mutex> hold(s.lock);
  s.events.push_back(e);
  return 0;
}

PlanesView ViewOf(const VCAMERA_I420* picture) {
  PlanesView view;
  view.y = picture->pY;
  view.u = picture->pU;
  view.v = picture->pV;
  view.strideY = picture->iStrideY;
  view.strideU = picture->iStrideU;
  view.strideV = picture->iStrideV;
  view.width = picture->iWidth;
  view.height = picture->iHeight;
  return view;
}

// A picture of this side shown in its self-view.
void OnSelfPresented(void*, void*, uint32_t, const VCAMERA_I420* picture, int64_t presentUs) {
  if (picture == nullptr || g_video.sealed.load()) return;
  g_video.selfAnalyzer.Submit(ViewOf(picture), presentUs);
}

// A picture of the far side shown in this side's window.
void OnPresented(void*, void*, uint32_t, const VCAMERA_I420* picture, int64_t presentUs) {
  if (picture == nullptr || g_video.sealed.load()) return;
  g_video.shown++;
  g_video.analyzer.Submit(ViewOf(picture), presentUs);
}

// The decoder handed a picture to the application: counted only.
void OnDecoded(uint32_t, void*) { g_video.decoded++; }

// The camera stand-in is an HD camera: the capture takes its pictures at
// 1280x720 (1920x1080 for a larger call) and scales them to what is sent.
// The side's picture is drawn at the size it sends and handed to the camera
// at the camera's size, so the sent picture is the drawn one.
void CameraSize(int32_t width, int32_t height, int32_t* cameraW, int32_t* cameraH) {
  const bool full = width > 1280 || height > 720;
  *cameraW = full ? 1920 : 1280;
  *cameraH = full ? 1080 : 720;
}

uint32_t ResolutionClass(int32_t height) {
  if (height <= 90) return 0;
  if (height <= 180) return 1;
  if (height <= 360) return 2;
  if (height <= 720) return 3;
  return 4;
}

// The top layer's rate for a picture size: 800 kbit/s at 640x360, about
// in proportion to the samples above and below (the coder needs less per
// sample on larger pictures).
uint32_t TopRateKbps(int32_t width, int32_t height) {
  const double share = static_cast<double>(width) * height / (640.0 * 360.0);
  const double kbps = 800.0 * std::pow(share, 0.75);
  return static_cast<uint32_t>(std::min(2500.0, std::max(150.0, kbps)));
}

// The two layers of the table: the picture as captured, and half its size
// (even sides) at three eighths of the rate. Below the first row's
// threshold the selector falls back to the second.
void FillLayerTable(const VideoEndpointConfig& c, MEDIA_VIDEO_RES_TBL* table) {
  const uint32_t top = TopRateKbps(c.width, c.height);
  const uint16_t halfW = static_cast<uint16_t>((c.width / 2) & ~1);
  const uint16_t halfH = static_cast<uint16_t>((c.height / 2) & ~1);
  table->enTblType = kSoftwareH264Table;
  table->usTblNum = 2;
  MEDIA_VIDEO_RES_TBL_ENTRY& high = table->astTbl[0];
  high.usWidth = static_cast<uint16_t>(c.width);
  high.usHeight = static_cast<uint16_t>(c.height);
  high.ucMaxFrameRate = kSendFps;
  high.usMaxBitrate = static_cast<uint16_t>(top);
  high.ucMinFrameRate = kSendFps / 2;
  high.usMinBitrate = static_cast<uint16_t>(top * 3 / 8);
  high.uiResolutionClass = ResolutionClass(c.height);
  high.usBandwidthThreshold = static_cast<uint16_t>(top * 3 / 8);
  MEDIA_VIDEO_RES_TBL_ENTRY& low = table->astTbl[1];
  low.usWidth = halfW;
  low.usHeight = halfH;
  low.ucMaxFrameRate = kSendFps;
  low.usMaxBitrate = static_cast<uint16_t>(top * 3 / 8);
  low.ucMinFrameRate = kSendFps / 2;
  low.usMinBitrate = static_cast<uint16_t>(top / 8);
  low.uiResolutionClass = ResolutionClass(halfH);
  low.usBandwidthThreshold = 0;
}

// Which camera to capture from, the layer table, the application's decoder
// output (to count decoded pictures) and the self-view window.
bool SetCaps(uint32_t session, const VideoState& s, std::string* error) {
  MEDIA_VIDEO_CAPS caps;
  std::memset(&caps, 0, sizeof(caps));
  caps.sessionId = session;
  caps.uiParamMask = MEDIA_VIDEO_CAPS_DEVICE_MASK | MEDIA_VIDEO_CAPS_RES_TBL_MASK |
                     MEDIA_VIDEO_CAPS_VIDEO_CALLBACK_MASK;
  MEDIA_VIDEO_CAPTURE_INFO& device = caps.stVideoDevice;
  device.uiParamMask = MEDIA_VIDEO_CAPTURE_CHANGE_TYPE | MEDIA_VIDEO_CAPTURE_CHANGE_CAMERA_INDEX;
  device.uiCaptureType = MEDIA_VIDEO_CAPTURE_TYPE_CAMERA;
  device.uiCameraIndex = 0;
  FillLayerTable(s.config, &caps.stVideoResTbl);
  caps.stVideoCallback.uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK;
  caps.stVideoCallback.uiExtDataFormat = kDecodedI420;
  caps.stVideoCallback.pfnDecoderPostProcOutput = OnDecoded;
  if (s.selfWindow != nullptr) {
    caps.uiParamMask |= MEDIA_VIDEO_CAPS_LCL_RENDER_MASK;
    caps.stVideoLclRender.uiParamMask = kRenderInfoWindow;
    caps.stVideoLclRender.hRenderHandle = s.selfWindow;
  }
  const int32_t result = MEDIA_SetVideoCaps(&caps);
  if (result != 0) {
    *error = "MEDIA_SetVideoCaps answered " + std::to_string(result);
    return false;
  }
  return true;
}

void FillSrtp(MEDIA_SRTP_DIR_PARAMS* dir, const uint8_t* key) {
  dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
  std::memcpy(dir->acSrtpKey, key, kSrtpMasterKeyAndSaltBytes);
  dir->ulSrtpKeyLen = kSrtpMasterKeyAndSaltBytes;
}

uint32_t OpenVideoStream(uint32_t session, const VideoEndpointConfig& c,
                         MEDIA_SEND_PACKET_FUNC send) {
  MEDIA_STREAM_PARAMS params;
  std::memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_VIDEO;
  params.bSrtpEnable = c.srtp ? 1 : 0;
  if (c.srtp) {
    FillSrtp(&params.stSrtpParams.stSend, c.sendKey);
    FillSrtp(&params.stSrtpParams.stRecv, c.recvKey);
  }
  params.uiBandwidth = TopRateKbps(c.width, c.height);
  params.pfnSendPacket = send;
  MEDIA_VIDEO_CODEC_PARAMS& codec = params.unCodec.stVideo;
  codec.astSendCodec[0].uiProtocolType = kProtocolH264;
  codec.astSendCodec[0].usPayloadType = kH264PayloadType;
  codec.usSendCodecNum = 1;
  codec.astRecvCodec[0].uiProtocolType = kProtocolH264;
  codec.astRecvCodec[0].usPayloadType = kH264PayloadType;
  codec.usRecvCodecNum = 1;
  params.uiSendSsrcStart = c.localSsrc;
  params.uiSendSsrcEnd = c.localSsrc + kSsrcRange;
  params.uiAntiLossType = 0;  // forward error correction, with retransmission on request
  return MEDIA_OpenStream(session, &params);
}

// This side shows the far side's camera in its window.
uint32_t ReceiveFarCamera(uint32_t session, const VideoState& s) {
  MEDIA_VIDEO_DOWN_STREAMS down;
  std::memset(&down, 0, sizeof(down));
  down.uiCount = 1;
  MEDIA_VIDEO_DOWN_ENTRY& entry = down.astEntries[0];
  entry.pWindow = s.window;
  entry.uiSsrc = s.config.remoteSsrc;
  entry.uiWidth = static_cast<uint32_t>(s.config.farWidth);
  entry.uiHeight = static_cast<uint32_t>(s.config.farHeight);
  entry.uiRenderFrameRate = kSendFps;
  MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
  return MEDIA_UpdateStream(session, &update);
}

// The far side watches this side's camera: what its signalling asked for,
// one picture of the captured size on the first SSRC.
uint32_t SendToWatcher(uint32_t session, const VideoEndpointConfig& c) {
  MEDIA_VIDEO_UP_UPDATE update;
  std::memset(&update, 0, sizeof(update));
  update.uiFlags = MEDIA_VIDEO_UP_APPLY_WATCH;
  std::snprintf(update.stRequest.acSeqNo, sizeof(update.stRequest.acSeqNo), "watch-%c", c.side);
  update.stRequest.uiCount = 1;
  MEDIA_VIDEO_WATCH_ROW& row = update.stRequest.astRows[0];
  row.uiSsrc = c.localSsrc;
  row.usWidth = static_cast<uint16_t>(c.width);
  row.usHeight = static_cast<uint16_t>(c.height);
  row.usBandwidth = static_cast<uint16_t>(TopRateKbps(c.width, c.height));
  row.usFrameRate = kSendFps;
  row.uiProtocol = kProtocolH264;
  row.uiResolutionClass = ResolutionClass(c.height);
  MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &update};
  return MEDIA_UpdateStream(session, &send);
}

void SleepOneMs() {
  timespec ts{0, 1000 * 1000};
  nanosleep(&ts, nullptr);
}

}  // namespace

bool PrepareVideo(const VideoEndpointConfig& config, std::string* error) {
  VideoState& s = g_video;
  std::lock_guard<std::mutex> hold(s.lock);
  s.config = config;
  if (!config.on) return true;
  if (!s.source.Open(config.side, config.input, config.width, config.height, error)) return false;
  std::unique_ptr<VideoSource> far;
  if (config.farReference) {
    far = std::make_unique<VideoSource>();
    if (!far->Open(config.farSide, config.farInput, config.farWidth, config.farHeight, error)) {
      return false;
    }
  }
  if (VCAMERA_SetStepMode(config.step ? 1 : 0) != VCAMERA_OK) {
    *error = "the virtual camera refused its step mode";
    return false;
  }
  int32_t cameraW = 0, cameraH = 0;
  CameraSize(config.width, config.height, &cameraW, &cameraH);
  if (VCAMERA_SetSourceCallback(nullptr, FillCamera, nullptr, cameraW, cameraH, kVideoFps) !=
      VCAMERA_OK) {
    *error = "the virtual camera refused a " + std::to_string(cameraW) + "x" +
             std::to_string(cameraH) + " picture";
    return false;
  }
  if (VCAMERA_CreateWindow(config.farWidth, config.farHeight, &s.window) != VCAMERA_OK ||
      VCAMERA_SetRenderCallback(s.window, OnPresented, nullptr) != VCAMERA_OK) {
    *error = "the virtual camera could not make the far side's window";
    return false;
  }
  if (!config.selfViewY4m.empty() &&
      (VCAMERA_CreateWindow(config.width, config.height, &s.selfWindow) != VCAMERA_OK ||
       VCAMERA_SetRenderCallback(s.selfWindow, OnSelfPresented, nullptr) != VCAMERA_OK)) {
    *error = "the virtual camera could not make the self-view window";
    return false;
  }
  // Both files span the call at the window's size and rate, whatever rate
  // the pictures come at: a player shows them for as long as the call was.
  ShownFilesSetup received;
  if (!config.receivedPrefix.empty()) {
    received.y4mPath = config.receivedPrefix + ".y4m";
    received.pngPrefix = config.receivedPrefix;
  }
  received.fps = kVideoFps;
  received.callStartUs = config.callStartUs;
  received.width = config.farWidth;
  received.height = config.farHeight;
  const int32_t maxW = std::max(config.farWidth, config.width);
  const int32_t maxH = std::max(config.farHeight, config.height);
  s.analyzer.Start(std::move(far), received, kAnalysisDepth, maxW, maxH);
  if (s.selfWindow != nullptr) {
    ShownFilesSetup self = received;
    self.y4mPath = config.selfViewY4m;
    self.pngPrefix.clear();
    self.width = config.width;
    self.height = config.height;
    s.selfAnalyzer.Start(nullptr, self, kAnalysisDepth, std::max(cameraW, config.width),
                         std::max(cameraH, config.height));
  }
  s.prepared = true;
  return true;
}

bool StartVideo(uint32_t session, MEDIA_SEND_PACKET_FUNC send, std::string* error) {
  VideoState& s = g_video;
  std::unique_lock<std::mutex> hold(s.lock);
  if (!s.config.on) return true;
  if (!s.prepared) {
    *error = "the video was not prepared";
    return false;
  }
  s.session = session;
  hold.unlock();
  if (!SetCaps(session, s, error)) return false;
  const uint32_t opened = OpenVideoStream(session, s.config, send);
  if (opened != 0) {
    *error = "MEDIA_OpenStream (video) answered " + std::to_string(opened);
    return false;
  }
  hold.lock();
  s.started = true;
  hold.unlock();
  const uint32_t down = ReceiveFarCamera(session, s);
  MEDIA_CAPTURE_PARAMS capture;
  std::memset(&capture, 0, sizeof(capture));
  capture.uiWidth = static_cast<uint32_t>(s.config.width);
  capture.uiHeight = static_cast<uint32_t>(s.config.height);
  capture.uiFrameRate = kVideoFps;
  const int32_t captureResult = MEDIA_OpenCapture(session, &capture);
  const uint32_t up = SendToWatcher(session, s.config);
  if (down != 0 || captureResult != 0 || up != 0) {
    *error = "the video set-up answered " + std::to_string(down) + " (receive), " +
             std::to_string(captureResult) + " (capture), " + std::to_string(up) + " (send)";
    return false;
  }
  // A new watcher starts from a key frame: as a meeting application does
  // when the far side begins to watch.
  if (MEDIA_SendKeyFrame(session) == 0) {
    std::lock_guard<std::mutex> counted(s.lock);
    s.counters.keyFramesAsked++;
  }
  return true;
}

void OnVideoEvent(const MEDIA_EVENT* event) {
  VideoState& s = g_video;
  if (event == nullptr || event->data == nullptr) return;
  if (event->eventId == MEDIA_EVENT_VIDEO_LOCAL_TMMBR && event->length >= sizeof(LocalTmmbrReport)) {
    // The receive side's bandwidth estimate: the budget of what reaches
    // this side, which the layer asks of the far sender as TMMBR. Passed
    // on when it falls, or rises by more than a little.
    LocalTmmbrReport report;
    std::memcpy(&report, event->data, sizeof(report));
    std::lock_guard<std::mutex> hold(s.lock);
    s.counters.localTmmbrKbps = report.tmmbrKbps;
    const uint32_t last = s.lastAskedKbps;
    const bool move = report.tmmbrKbps < last ||
                      static_cast<uint64_t>(report.tmmbrKbps) * 100 >
                          static_cast<uint64_t>(last) * (100 + kTmmbrHysteresisPercent);
    if (report.tmmbrKbps != 0 && move) s.pendingReceiveKbps = report.tmmbrKbps;
  } else if (event->eventId == MEDIA_EVENT_VIDEO_TMMBR_EFFECTIVE &&
             event->length >= sizeof(uint32_t)) {
    // The far receiver's TMMBR for our camera reached the layer: the send
    // strategy chooses the layers it sends within it.
    uint32_t tmmbr = 0;
    std::memcpy(&tmmbr, event->data, sizeof(tmmbr));
    std::lock_guard<std::mutex> hold(s.lock);
    s.counters.appliedTmmbrKbps = tmmbr;
    s.pendingSendKbps = tmmbr;
  } else if (event->eventId == MEDIA_EVENT_VIDEO_UP_LAYERS &&
             event->length >= sizeof(MEDIA_VIDEO_WATCH_REQUEST)) {
    MEDIA_VIDEO_WATCH_REQUEST answer;
    std::memcpy(&answer, event->data, sizeof(answer));
    if (answer.uiCount == 0) return;
    const MEDIA_VIDEO_WATCH_ROW& row = answer.astRows[0];
    std::lock_guard<std::mutex> hold(s.lock);
    s.counters.layer.width = row.usWidth;
    s.counters.layer.height = row.usHeight;
    s.counters.layer.kbps = row.usBandwidth;
    s.counters.layer.sending = row.usFrameRate == 0;
  }
}

// The user picks another camera resolution during the call: the
// application asks the camera for it. The layer re-chooses among the
// camera's modes the one nearest the request; the stand-in camera offers
// one mode, so what it captures stays as it was.
void UpdateCamera(uint32_t session, const VideoEndpointConfig& c) {
  MEDIA_CAPTURE_PARAMS capture;
  std::memset(&capture, 0, sizeof(capture));
  capture.uiWidth = static_cast<uint32_t>(c.cameraUpdateWidth);
  capture.uiHeight = static_cast<uint32_t>(c.cameraUpdateHeight);
  capture.uiFrameRate = static_cast<uint32_t>(c.cameraUpdateFps);
  const int32_t result = MEDIA_UpdateCapture(session, &capture);
  int32_t cameraW = 0, cameraH = 0;
  CameraSize(c.width, c.height, &cameraW, &cameraH);
  std::printf("side %c: %.1f s into the call the camera was asked for %dx%d at %d pictures a "
              "second: MEDIA_UpdateCapture answered %d (the camera's one mode: %dx%d at %d)\n",
              c.side, c.cameraUpdateAtS, c.cameraUpdateWidth, c.cameraUpdateHeight,
              c.cameraUpdateFps, static_cast<int>(result), cameraW, cameraH, kVideoFps);
  std::fflush(stdout);
}

// The layer lets a far receiver's request lower the send rate at once, but
// above 512 kbit/s a rise waits for the application: it raises the rate in
// force (a quarter at a time, up to the request) when its socket shows that
// sends go through. Sends here never fail, so each check that finds the
// rate below the request asks for a rise; the layer answers with event 1010,
// which hands the new rate to the send strategy (OnVideoEvent).
void RaiseTowardsRequest(uint32_t session) {
  MEDIA_TMMBR_ADJUST check = {kAdjustVideo, kAdjustCheckBase, kAdjustUp};
  uint32_t status = 0;
  if (MEDIA_AdjustTmmbr(session, &check, &status) != 0 || status != kAdjustStatusBelowBase) return;
  MEDIA_TMMBR_ADJUST raise = {kAdjustVideo, kAdjustSendFailuresLow, kAdjustUp};
  // The status changes only when the rate in force did.
  if (MEDIA_AdjustTmmbr(session, &raise, &status) == 0 && status != kAdjustStatusBelowBase) {
    std::lock_guard<std::mutex> hold(g_video.lock);
    g_video.counters.tmmbrRaised++;
  }
}

void ServiceVideo(int64_t nowUs) {
  VideoState& s = g_video;
  uint32_t session = 0, receive = 0, send = 0;
  bool updateCamera = false;
  bool raiseCheck = false;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.started) return;
    session = s.session;
    const VideoEndpointConfig& c = s.config;
    if (!s.cameraUpdated && c.cameraUpdateAtS >= 0.0 &&
        nowUs - c.callStartUs >= static_cast<int64_t>(c.cameraUpdateAtS * 1e6)) {
      s.cameraUpdated = true;
      updateCamera = true;
    }
    s.serviceUs = nowUs;
    if (s.lastRaiseCheckUs < 0 || nowUs - s.lastRaiseCheckUs >= kTmmbrRaiseCheckUs) {
      s.lastRaiseCheckUs = nowUs;
      raiseCheck = true;
    }
    receive = s.pendingReceiveKbps;
    send = s.pendingSendKbps;
    s.pendingReceiveKbps = s.pendingSendKbps = 0;
    if (receive != 0) {
      s.lastAskedKbps = receive;
      s.counters.tmmbrAsked++;
    }
  }
  if (receive != 0) MEDIA_SetTmmbr(session, kTmmbrDirectionReceive, receive);
  if (send != 0) MEDIA_SetTmmbr(session, kTmmbrDirectionVideo, send);
  if (raiseCheck) RaiseTowardsRequest(session);
  // The configuration is written once, before the layer starts.
  if (updateCamera) UpdateCamera(session, s.config);
}

bool StepVideo(int32_t frames, std::string* error) {
  VideoState& s = g_video;
  if (!s.config.on) return true;
  if (frames > 0) {
    const int32_t stepped = VCAMERA_StepFrames(frames, nullptr);
    if (stepped != VCAMERA_OK && stepped != VCAMERA_ERR_STATE) {
      *error = "the virtual camera did not step (" + std::to_string(stepped) + ")";
      return false;
    }
  }
  // The layer's threads count what they hand each other: the step is over
  // once every hand-over the frames set off was served.
  if (VAUDIO_RunQuanta(0) != VAUDIO_OK) {
    *error = "the layer did not finish the pictures' work within 30 s";
    return false;
  }
  if (!s.analyzer.WaitIdle(kAnalysisWaitMs) || !s.selfAnalyzer.WaitIdle(kAnalysisWaitMs)) {
    *error = "the shown pictures were not measured within 30 s";
    return false;
  }
  return true;
}

void TakeVideoEvents(std::vector<VideoFrameEvent>* out) {
  VideoState& s = g_video;
  bool measuring = false;
  int64_t nowUs = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    out->insert(out->end(), s.events.begin(), s.events.end());
    s.events.clear();
    measuring = s.prepared;
    nowUs = s.config.step ? s.serviceUs : ShownClockUs();
  }
  std::vector<ShownFrameResult> shown;
  int64_t knownToUs = 0;
  s.analyzer.TakeResults(&shown, nowUs, &knownToUs);
  s.selfResults.clear();
  s.selfAnalyzer.TakeResults(&s.selfResults);
  for (const ShownFrameResult& r : shown) {
    VideoFrameEvent e;
    e.kind = VideoFrameEvent::kShown;
    e.number = r.number;
    e.timeUs = r.shownUs;
    e.psnrDb = r.psnrDb;
    e.width = r.width;
    e.height = r.height;
    out->push_back(e);
  }
  // How far the pictures are known: the per-second frozen time of the far
  // side counts a freeze still going on up to there only.
  if (measuring) {
    VideoFrameEvent e;
    e.kind = VideoFrameEvent::kShownUpTo;
    e.timeUs = knownToUs;
    out->push_back(e);
  }
}

VideoCounters SampleVideo() {
  VideoState& s = g_video;
  VideoCounters c;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    c = s.counters;
  }
  c.captured = s.captured.load();
  c.shown = s.shown.load();
  c.decoded = s.decoded.load();
  c.analysisDropped = s.analyzer.dropped();
  return c;
}

VideoLayerFigures LayerFigures(const VideoCounters& sender, const VideoCounters& receiver) {
  VideoLayerFigures f;
  f.captured = sender.captured;
  f.decoded = receiver.decoded;
  f.shownByWindow = receiver.shown;
  f.keyFramesAsked = sender.keyFramesAsked;
  f.analysisDropped = receiver.analysisDropped;
  f.estimateKbps = receiver.localTmmbrKbps;
  f.tmmbrAsked = receiver.tmmbrAsked;
  f.appliedTmmbrKbps = sender.appliedTmmbrKbps;
  f.tmmbrRaised = sender.tmmbrRaised;
  f.layerWidth = sender.layer.width;
  f.layerHeight = sender.layer.height;
  f.layerKbps = sender.layer.kbps;
  return f;
}

void SealVideo() {
  {
    std::lock_guard<std::mutex> hold(g_video.lock);
    g_video.sealedUs = g_video.serviceUs;
  }
  g_video.sealed.store(true);
}

bool StopVideo(uint32_t session, std::vector<std::string>* files, std::string* error) {
  VideoState& s = g_video;
  bool started = false;
  int64_t endUs = -1;  // the call's end: the files hold the last picture up to it
  {
    std::lock_guard<std::mutex> hold(s.lock);
    started = s.started;
    s.started = false;
    s.prepared = false;
    if (s.config.on) {
      endUs = !s.config.step ? ShownClockUs() : s.sealedUs >= 0 ? s.sealedUs : s.serviceUs;
    }
  }
  if (started) {
    MEDIA_CloseCapture(session, 0);
    MEDIA_CloseStream(session, MEDIA_TYPE_VIDEO);
    bool closed = false;
    for (int waitedMs = 0;; ++waitedMs) {
      closed = MEDIA_IsStreamClosed(session, MEDIA_TYPE_VIDEO) == 1 &&
               MEDIA_IsCaptureClosed(session) == 1;
      if (closed || waitedMs >= s.config.closeWaitMs) break;
      SleepOneMs();
    }
    // Not a failure of the call: the layer still draws into the windows,
    // which therefore stay until MEDIA_Uninit has finished the close.
    if (!closed) {
      std::fprintf(stderr, "side %c: the layer did not close the video within %d ms\n",
                   s.config.side, static_cast<int>(s.config.closeWaitMs));
    }
  }
  if (!s.config.on) return true;
  VCAMERA_ClearSource(nullptr);
  bool ok = s.analyzer.Finish(error, endUs);
  std::vector<std::string> written = s.analyzer.files();
  if (s.selfWindow != nullptr) {
    std::string selfError;
    if (!s.selfAnalyzer.Finish(&selfError, endUs) && ok) {
      ok = false;
      *error = selfError;
    }
    written.insert(written.end(), s.selfAnalyzer.files().begin(), s.selfAnalyzer.files().end());
  }
  VCAMERA_SetStepMode(0);
  if (files != nullptr) files->insert(files->end(), written.begin(), written.end());
  return ok;
}

void ReleaseVideoWindows() {
  VideoState& s = g_video;
  for (void** window : {&s.selfWindow, &s.window}) {
    if (*window == nullptr) continue;
    VCAMERA_DestroyWindow(*window);
    *window = nullptr;
  }
}

void* FarVideoWindow() { return g_video.window; }

void* SelfViewWindow() { return g_video.selfWindow; }

}  // namespace loopback
