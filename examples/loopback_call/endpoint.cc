#include "examples/loopback_call/endpoint.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "examples/loopback_call/media_records.h"
#include "media/api/rtc_media_api.h"
#include "platform/audio/virtual_audio_api.h"

namespace loopback {

namespace {

// Opus as signalling agrees on it: 16 kHz wideband voice, 20 ms packets,
// 32 kbit/s, mono; RED with one redundant block.
constexpr uint32_t kCodecOpus = 14;
constexpr uint32_t kOpusRateKHz = 16;
constexpr uint32_t kPacketTimeMs = 20;
constexpr uint32_t kOpusBitRate = 32000;
constexpr uint32_t kChannels = 1;
constexpr uint32_t kRedLevel = 1;
constexpr uint32_t kSrtpKeyBytes = 30;
// The virtual device runs at the engine's default device rate.
constexpr int32_t kDeviceRate = 44100;
// The acoustic loop of --echo: loudspeaker to microphone 30 ms, a small
// room (RT60 150 ms), echo 12 dB below the playback, a little noise.
constexpr uint32_t kEchoDelayMs = 30;
constexpr float kEchoGain = 0.25f;
constexpr float kEchoRt60S = 0.15f;
constexpr float kEchoNoiseRms = 30.0f;
constexpr uint32_t kEchoSeed = 7;
constexpr int kCloseWaitMs = 2000;
// The logs of --logs: everything down to the debug lines, 32 MB a file;
// otherwise the errors only.
constexpr uint8_t kLogLevelDetail = 3;
constexpr uint8_t kLogLevelErrors = 0;
constexpr uint32_t kLogSizeMB = 32;

struct State {
  std::mutex lock;  // Start and Stop
  // The application's send function, called on the layer's sending threads
  // (and by any thread the layer sends from): set before the layer starts,
  // cleared once it stopped, and guarded so that no call can overlap the
  // clearing. The sending threads share it (audio and video send from
  // threads of their own, and the socket takes whole datagrams from any of
  // them): an audio packet never waits behind a video sender that was
  // preempted in the middle of its send (measured: a video sender waited
  // 108 ms for this lock behind another on two busy cores).
  std::shared_mutex sendLock;
  SendFunction send;
  // Read on the layer's threads (send) and the receiving thread.
  std::atomic<uint32_t> session{0};
  bool running = false;
  bool step = false;
  std::atomic<int64_t> lastStepUs{0};  // virtual time: the last step's clock
  std::atomic<uint64_t> packetsSent{0};
  std::atomic<uint64_t> bytesSent{0};
  std::atomic<uint64_t> packetsReceived{0};
  std::atomic<uint64_t> bytesReceived{0};
  // What the statistics reports said (written on the layer's thread).
  std::mutex statsLock;
  std::condition_variable statsArrived;
  EndpointCounters fromReports;
  // Set when the call is over: reports made while the layer is taken down
  // are not the call's (on virtual time the clock has by then jumped to the
  // date, and every timed figure with it).
  bool reportsSealed = false;
  // The device's scripted route moves (only the threads that step or
  // service the endpoint read them): when the call started on the clock the
  // steps use, and the next move to make.
  std::vector<RouteChange> routeChanges;
  size_t nextRouteChange = 0;
  int64_t callStartUs = 0;
  char side = 'A';
};
State g_state;

// Route-change reasons the audio session posts (VAUDIO_ChangeRoute).
constexpr int32_t kRouteNewDevice = 1;
constexpr int32_t kRouteOldDeviceGone = 2;

bool IsPluggedPort(const std::string& port) { return port == "Headphones" || port == "BluetoothHFP"; }

// Makes the route moves that are due at `nowUs`: the audio session posts
// each as the system does (a new device available when headphones come,
// the old one unavailable when they go).
void ServiceRouteChanges(int64_t nowUs) {
  while (g_state.nextRouteChange < g_state.routeChanges.size()) {
    const RouteChange& change = g_state.routeChanges[g_state.nextRouteChange];
    if (nowUs - g_state.callStartUs < static_cast<int64_t>(change.atS * 1e6)) return;
    const int32_t reason = IsPluggedPort(change.port) ? kRouteNewDevice : kRouteOldDeviceGone;
    const int32_t result = VAUDIO_ChangeRoute(change.port.c_str(), reason);
    std::printf("side %c: the device's route moves to %s at %.3f s (%d)\n", g_state.side,
                change.port.c_str(), (nowUs - g_state.callStartUs) / 1e6, static_cast<int>(result));
    std::fflush(stdout);
    ++g_state.nextRouteChange;
  }
}

// RTP and RTCP are version 2: the first byte's top bits are 10.
constexpr uint8_t kVersionMask = 0xC0;
constexpr uint8_t kVersion2 = 0x80;

// The layer's send function: called on its sending thread for every packet.
long SendPacket(uint32_t session, uint32_t kind, const uint8_t* data, uint32_t len) {
  if (session != g_state.session.load() || data == nullptr) return 0;
  // On virtual time the layer's keep-alives (empty packets and STUN, which
  // its own thread sends on the machine's clock) stay home: they would make
  // the call depend on how fast the machine is. The far side drops them
  // anyway.
  if (g_state.step && (len == 0 || (data[0] & kVersionMask) != kVersion2)) {
    return static_cast<long>(len);
  }
  g_state.packetsSent++;
  g_state.bytesSent += len;
  std::shared_lock<std::shared_mutex> hold(g_state.sendLock);
  if (g_state.send) g_state.send(kind, data, len);
  return static_cast<long>(len);
}

constexpr float kMosLowest = 1.0f;
constexpr float kMosHighest = 5.0f;
// Statistics reports: the QoS report every second (the example asks for
// that period), the user-interface report every two.
constexpr uint32_t kQosReportSeconds = 1;
constexpr int kFinalReportWaitMs = 3000;
// Virtual time: how far the clock moves at a time while the last report is
// awaited.
constexpr int64_t kFinalReportStepUs = 10000;
constexpr int kUnitStartWaitMs = 10000;

// The layer's event callback, on whichever thread raised the event. The
// audio statistics reports carry the receive stream's figures; the record
// is read by its fields' names, as the public header declares it.
void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event != nullptr && event->eventId >= MEDIA_EVENT_VIDEO_DECODE_SIZE &&
      event->param == g_state.session.load()) {
    OnVideoEvent(event);
    return;
  }
  if (event == nullptr || event->param != g_state.session.load() || event->data == nullptr ||
      (event->eventId != MEDIA_EVENT_AUDIO_UI_REPORT &&
       event->eventId != MEDIA_EVENT_AUDIO_QOS_DOTDATA) ||
      event->length < sizeof(AUDIO_DOTDATA_STATISTICS)) {
    return;
  }
  AUDIO_DOTDATA_STATISTICS record;
  std::memcpy(&record, event->data, sizeof(record));
  if (record.DownCount == 0) return;
  const AUDIO_DOWN_STREAM_STATISTICS& down = record.Down[0];
  std::lock_guard<std::mutex> hold(g_state.statsLock);
  if (g_state.reportsSealed) return;
  EndpointCounters& c = g_state.fromReports;
  // Before the first packets the estimator has nothing to go on and answers 0.
  if (down.Mos >= kMosLowest && down.Mos <= kMosHighest) c.mosEstimate = down.Mos;
  c.haveJitterBuffer = true;
  c.jbDelayMs = down.JbCurrentDelay;
  c.jbTargetMs = down.JbTargetDelay;
  c.concealedFrames = down.ConcealedFrames;
  c.stretchedFrames = down.StretchedFrames;
  c.shrunkFrames = down.ShrunkFrames;
  c.latePackets = down.LatePackets;
  c.statsReports++;
  g_state.statsArrived.notify_all();
}

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The layer's clock in real time.
int64_t MonotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void FillSrtpDirection(MEDIA_SRTP_DIR_PARAMS* dir, const uint8_t* key) {
  dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
  std::memcpy(dir->acSrtpKey, key, kSrtpKeyBytes);
  dir->ulSrtpKeyLen = kSrtpKeyBytes;
}

void Sleep1Ms() {
  timespec ts{0, 1000 * 1000};
  nanosleep(&ts, nullptr);
}

// Takes the layer down; false (with *error) when a video file could not be
// written.
bool Undo(bool sessionMade, std::string* error) {
  // The stream's close finishes on the device's thread: on virtual time it
  // would wait for a step that never comes, so the device returns to real
  // time first (its files were ended before).
  if (g_state.step) VAUDIO_SetStepMode(0, 0);
  std::vector<std::string> videoFiles;
  const bool videoWritten = StopVideo(g_state.session.load(), &videoFiles, error);
  if (sessionMade) {
    const uint32_t session = g_state.session.load();
    MEDIA_CloseStream(session, MEDIA_TYPE_AUDIO);
    // The close finishes on the layer's audio thread.
    for (int i = 0; i < kCloseWaitMs && MEDIA_IsStreamClosed(session, MEDIA_TYPE_AUDIO) != 1; ++i) {
      Sleep1Ms();
    }
    MEDIA_DeleteSession(session);
  }
  const uint32_t uninit = MEDIA_Uninit();
  // Only now: a video close that outlasted StopVideo's wait ended above,
  // and until then the layer drew into the windows. A layer that did not
  // come down may still draw: its windows then last as long as the process.
  if (uninit == 0 || !sessionMade) {
    ReleaseVideoWindows();
  } else {
    std::fprintf(stderr, "loopback_call: MEDIA_Uninit answered %u; the video windows are kept\n",
                 static_cast<unsigned>(uninit));
  }
  g_state.session = 0;
  return videoWritten;
}

// The layer's logs (its own and the video engine's) go to `dir`; without
// them the call goes on.
void StartLogs(const std::string& dir, bool detailed) {
  MEDIA_LOG_PARAMS logs;
  std::memset(&logs, 0, sizeof(logs));
  std::snprintf(logs.logPath, sizeof(logs.logPath), "%s", dir.c_str());
  logs.logEnable = 1;
  logs.logLevel = detailed ? kLogLevelDetail : kLogLevelErrors;
  logs.logSizeMB = kLogSizeMB;
  logs.videoLogLevel = detailed ? kLogLevelDetail : kLogLevelErrors;
  logs.videoLogSizeMB = kLogSizeMB;
  if (MEDIA_SetMediaLog(&logs) != 0) {
    std::fprintf(stderr, "loopback_call: the layer's logs could not be opened in %s\n", dir.c_str());
  }
}

// The virtual device: its files, the room, and on virtual time its step mode.
bool SetUpDevice(const EndpointConfig& config, std::string* error) {
  if (config.step && VAUDIO_SetStepMode(1, config.virtualStartUs) != VAUDIO_OK) {
    *error = "the virtual device refused its step mode";
    return false;
  }
  g_state.step = config.step;
  // The layer starts the audio unit when the streams open.
  if (VAUDIO_SetMicrophoneWav(config.micWav.c_str()) != VAUDIO_OK) {
    *error = "the virtual microphone cannot play " + config.micWav;
    return false;
  }
  if (VAUDIO_SetSpeakerWav(config.speakerWav.c_str()) != VAUDIO_OK) {
    *error = "the virtual loudspeaker cannot write " + config.speakerWav;
    return false;
  }
  if (config.echo && VAUDIO_SetAcousticLoop(kDeviceRate, kEchoDelayMs, kEchoGain, kEchoRt60S,
                                            kEchoNoiseRms, kEchoSeed) != VAUDIO_OK) {
    *error = "the virtual device refused the acoustic loop";
    return false;
  }
  return true;
}

// The audio stream as signalling negotiated it.
uint32_t OpenAudioStream(const EndpointConfig& config, uint32_t session) {
  MEDIA_STREAM_PARAMS params;
  std::memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUDIO;
  params.bSrtpEnable = config.srtp ? 1 : 0;
  params.uiBandwidth = kOpusBitRate;
  params.pfnSendPacket = SendPacket;
  if (config.srtp) {
    FillSrtpDirection(&params.stSrtpParams.stSend, config.sendKey);
    FillSrtpDirection(&params.stSrtpParams.stRecv, config.recvKey);
  }
  MEDIA_AUDIO_CODEC_PARAMS& codec = params.unCodec.stAudio;
  codec.stCodec.enProtocolType = kCodecOpus;
  codec.stCodec.uiPayloadType = kOpusPayloadType;
  codec.stCodec.uiPacketTime = kPacketTimeMs;
  codec.stCodec.uiSampleRateKHz = kOpusRateKHz;
  codec.stCodec.uiSecondRateKHz = kOpusRateKHz;
  codec.uiCodecValue = kChannels;
  codec.uiLocalSsrc = config.localSsrc;
  params.uiSendSsrcStart = config.localSsrc;
  params.uiSendSsrcEnd = config.localSsrc;
  params.bRedEnable = 1;
  params.uiRedPayloadType = kRedPayloadType;
  params.uiRedParam = kRedLevel;
  return MEDIA_OpenStream(session, &params);
}

// The user allowed the microphone (without this the device runs without
// input, as a phone does before the permission), then the streams start:
// granted first, so the device starts once, with its input, instead of
// being rebuilt under a running call.
bool StartStreams(const EndpointConfig& config, uint32_t session, std::string* error) {
  std::vector<uint8_t> caps(kAudioCapsBytes, 0);
  const uint32_t mask = kAudioCapsMicPermissionBit;
  const uint32_t granted = 1;
  std::memcpy(caps.data() + kAudioCapsSessionAt, &session, sizeof(session));
  std::memcpy(caps.data() + kAudioCapsMaskAt, &mask, sizeof(mask));
  std::memcpy(caps.data() + kAudioCapsMicPermissionAt, &granted, sizeof(granted));
  const int32_t capsResult = MEDIA_SetAudioCaps(caps.data());
  if (capsResult != 0) {
    *error = "MEDIA_SetAudioCaps (microphone permission) answered " + std::to_string(capsResult);
    return false;
  }
  AudioSendUpdate up;
  std::memset(&up, 0, sizeof(up));
  up.sendRtp = 1;
  up.userNumber = config.localSsrc;
  up.ssrc = config.localSsrc;
  MEDIA_STREAM_UPDATE sendUpdate = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
  AudioRecvUpdate down;
  std::memset(&down, 0, sizeof(down));
  down.mode = kRecvStreamOpen;
  down.count = 1;
  down.entries[0].ssrc = config.remoteSsrc;
  down.entries[0].gainTenths = kUnityGainTenths;
  MEDIA_STREAM_UPDATE recvUpdate = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
  const uint32_t upResult = MEDIA_UpdateStream(session, &sendUpdate);
  const uint32_t downResult = MEDIA_UpdateStream(session, &recvUpdate);
  if (upResult != 0 || downResult != 0) {
    *error = "MEDIA_UpdateStream answered " + std::to_string(upResult) + " (send) and " +
             std::to_string(downResult) + " (receive)";
    return false;
  }
  // A statistics report every second: the jitter buffer's figures per second.
  MEDIA_DOT_CFG dots;
  MEDIA_GetMediaDotCfg(&dots);
  dots.uiQosDotFrequency = kQosReportSeconds;
  MEDIA_SetMediaDotCfg(&dots);
  return true;
}

// On virtual time nothing runs until the first step: the layer has set the
// call up (what the stream updates handed to its threads is done) and the
// unit is up.
bool WaitForUnit(std::string* error) {
  if (VAUDIO_RunQuanta(0) != VAUDIO_OK) {
    *error = "the layer did not finish setting the call up";
    return false;
  }
  for (int i = 0; i < kUnitStartWaitMs && VAUDIO_GetQuantumFrames() == 0; ++i) Sleep1Ms();
  if (VAUDIO_GetQuantumFrames() == 0) {
    *error = "the audio unit did not start";
    return false;
  }
  if (VAUDIO_RunQuanta(0) != VAUDIO_OK) {
    *error = "the layer did not finish starting the device";
    return false;
  }
  return true;
}

}  // namespace

int32_t EndpointDeviceRate() { return kDeviceRate; }

bool StartEndpoint(const EndpointConfig& config, SendFunction send, std::string* error) {
  std::lock_guard<std::mutex> hold(g_state.lock);
  {
    std::lock_guard<std::shared_mutex> sending(g_state.sendLock);
    g_state.send = std::move(send);
  }
  {
    std::lock_guard<std::mutex> stats(g_state.statsLock);
    g_state.fromReports = EndpointCounters();
    g_state.reportsSealed = false;
  }
  std::string ignored;
  if (!SetUpDevice(config, error) || !PrepareVideo(config.video, error)) {
    StopVideo(0, nullptr, &ignored);
    ReleaseVideoWindows();
    if (config.step) VAUDIO_SetStepMode(0, 0);
    g_state.step = false;
    return false;
  }
  if (!config.logDir.empty()) StartLogs(config.logDir, config.detailedLogs);
  g_state.side = config.side;
  g_state.routeChanges = config.routeChanges;
  g_state.nextRouteChange = 0;
  g_state.callStartUs = config.step ? config.virtualStartUs : MonotonicUs();
  MEDIA_SetCallback(OnEvent, 0);
  MEDIA_INIT_PARAMS init;
  std::memset(&init, 0, sizeof(init));
  init.bAudioEnable = 1;
  init.bVideoEnable = config.video.on ? 1 : 0;
  std::snprintf(init.acDeviceName, sizeof(init.acDeviceName), "loopback %c", config.side);
  std::snprintf(init.acAppVersion, sizeof(init.acAppVersion), "loopback_call");
  const uint32_t initResult = MEDIA_Init(&init);
  if (initResult != 0) {
    Undo(false, &ignored);
    *error = "MEDIA_Init answered " + std::to_string(initResult);
    return false;
  }
  if (config.video.on) {
    MEDIA_VIDEO_STATE video;
    if (MEDIA_GetVideoState(&video) != 0 || video.bLoaded != 1) {
      Undo(false, &ignored);
      *error = "the layer's video engine did not load";
      return false;
    }
  }
  uint32_t session = 0;
  // Video travels over the session's transport connections (type 1); an
  // audio call needs none (type 0).
  const uint32_t made = MEDIA_CreateSessionByType(&session, config.video.on ? 1 : 0);
  if (made != 0) {
    Undo(false, &ignored);
    *error = "MEDIA_CreateSessionByType answered " + std::to_string(made);
    return false;
  }
  g_state.session = session;
  const uint32_t opened = OpenAudioStream(config, session);
  if (opened != 0) {
    Undo(true, &ignored);
    *error = "MEDIA_OpenStream answered " + std::to_string(opened);
    return false;
  }
  if (!StartStreams(config, session, error) || !StartVideo(session, SendPacket, error) ||
      (config.step && !WaitForUnit(error))) {
    Undo(true, &ignored);
    return false;
  }
  g_state.running = true;
  return true;
}

void EndpointReceive(uint32_t kind, const uint8_t* data, uint32_t len) {
  const uint32_t session = g_state.session.load();
  if (session == 0) return;
  g_state.packetsReceived++;
  g_state.bytesReceived += len;
  MEDIA_RecvPacket(session, kind, data, len);
}

bool StepEndpoint(int64_t nowUs, int32_t quanta, int32_t videoFrames, std::string* error) {
  g_state.lastStepUs.store(nowUs);
  ServiceRouteChanges(nowUs);
  if (VAUDIO_SetClock(nowUs) != VAUDIO_OK) {
    *error = "the virtual clock refused " + std::to_string(nowUs) + " us";
    return false;
  }
  const int32_t ran = VAUDIO_RunQuanta(quanta);
  if (ran != VAUDIO_OK) {
    *error = ran == VAUDIO_ERR_TIMEOUT ? "the layer did not finish a step within 30 s"
                                       : "the audio unit is not running in step mode";
    return false;
  }
  ServiceVideo(nowUs);
  return StepVideo(videoFrames, error);
}

void ServiceEndpoint() {
  const int64_t nowUs = MonotonicUs();
  ServiceRouteChanges(nowUs);
  ServiceVideo(nowUs);
}

int32_t EndpointQuantumFrames() { return VAUDIO_GetQuantumFrames(); }

EndpointCounters SampleEndpoint() {
  EndpointCounters c;
  {
    std::lock_guard<std::mutex> hold(g_state.statsLock);
    c = g_state.fromReports;
  }
  c.packetsSent = g_state.packetsSent.load();
  c.bytesSent = g_state.bytesSent.load();
  c.packetsReceived = g_state.packetsReceived.load();
  c.bytesReceived = g_state.bytesReceived.load();
  uint64_t samples = 0;
  double energy = 0.0;
  if (VAUDIO_GetSpeakerEnergy(&samples, &energy) == VAUDIO_OK) {
    c.speakerSamples = samples;
    c.speakerEnergy = energy;
  }
  int64_t micNs = 0, speakerNs = 0;
  if (VAUDIO_GetStartTimes(&micNs, &speakerNs) == VAUDIO_OK) {
    c.micStartNs = micNs;
    c.speakerStartNs = speakerNs;
  }
  VAUDIO_GetLostQuanta(&c.lostQuanta);
  c.video = SampleVideo();
  c.cpuSeconds = CpuSeconds();
  return c;
}

bool StopEndpoint(std::string* error) {
  std::lock_guard<std::mutex> hold(g_state.lock);
  if (!g_state.running) return true;
  g_state.running = false;
  bool written = true;
  if (g_state.step) {
    // The files end with the call's last step: the pictures shown from now
    // on are not recorded. The reports run on the virtual clock: it moves on,
    // without device quanta, until one more arrives, which sees the whole
    // call (at most kFinalReportWaitMs of virtual time).
    SealVideo();
    {
      std::unique_lock<std::mutex> stats(g_state.statsLock);
      const uint32_t seen = g_state.fromReports.statsReports;
      const int64_t from = g_state.lastStepUs.load();
      for (int64_t waitedUs = 0;
           g_state.fromReports.statsReports == seen && waitedUs < kFinalReportWaitMs * 1000;
           waitedUs += kFinalReportStepUs) {
        stats.unlock();
        const bool moved = VAUDIO_SetClock(from + waitedUs + kFinalReportStepUs) == VAUDIO_OK;
        stats.lock();
        if (!moved) break;
      }
    }
    written = VAUDIO_CloseSpeaker() == VAUDIO_OK;
  }
  {
    std::lock_guard<std::mutex> stats(g_state.statsLock);
    g_state.reportsSealed = true;
  }
  std::string videoError;
  const bool videoWritten = Undo(true, &videoError);
  {
    std::lock_guard<std::shared_mutex> sending(g_state.sendLock);
    g_state.send = nullptr;
  }
  if (!g_state.step) written = VAUDIO_CloseSpeaker() == VAUDIO_OK;
  g_state.step = false;
  if (!written) {
    *error = "the loudspeaker's WAV could not be written";
    return false;
  }
  if (!videoWritten) {
    *error = videoError;
    return false;
  }
  return true;
}

}  // namespace loopback
