#include "examples/loopback_call/endpoint.h"

#include <time.h>

#include <atomic>
#include <cstring>
#include <mutex>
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

struct State {
  std::mutex lock;
  SendFunction send;
  // Read on the layer's threads (send) and the receiving thread.
  std::atomic<uint32_t> session{0};
  bool running = false;
  std::atomic<uint64_t> packetsSent{0};
  std::atomic<uint64_t> bytesSent{0};
  std::atomic<uint64_t> packetsReceived{0};
  std::atomic<uint64_t> bytesReceived{0};
  std::atomic<double> mosEstimate{-1.0};
};
State g_state;

// The layer's send function: called on its sending thread for every packet.
long SendPacket(uint32_t session, uint32_t kind, const uint8_t* data, uint32_t len) {
  if (session != g_state.session.load() || data == nullptr) return 0;
  g_state.packetsSent++;
  g_state.bytesSent += len;
  if (g_state.send) g_state.send(kind, data, len);
  return static_cast<long>(len);
}

// Where the audio statistics record (events 5, 6 and 10, 4,808 bytes,
// little-endian) keeps what the example reports: the number of receive
// streams, then one 256-byte entry per stream with the engine's MOS
// estimate (a float).
constexpr uint32_t kAudioStatsBytes = 4808;
constexpr uint32_t kAudioStatsDownCountAt = 444;
constexpr uint32_t kAudioStatsDownEntriesAt = 448;
constexpr uint32_t kAudioStatsEntryMosAt = 108;
constexpr float kMosLowest = 1.0f;
constexpr float kMosHighest = 5.0f;

// The layer's event callback, on whichever thread raised the event. The
// user-interface report (every two seconds) carries the receive stream's MOS.
void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event == nullptr || event->eventId != MEDIA_EVENT_AUDIO_UI_REPORT ||
      event->param != g_state.session.load() || event->data == nullptr ||
      event->length < kAudioStatsBytes) {
    return;
  }
  const uint8_t* record = static_cast<const uint8_t*>(event->data);
  uint32_t streams = 0;
  std::memcpy(&streams, record + kAudioStatsDownCountAt, sizeof(streams));
  if (streams == 0) return;
  float mos = 0.0f;
  std::memcpy(&mos, record + kAudioStatsDownEntriesAt + kAudioStatsEntryMosAt, sizeof(mos));
  // Before the first packets the estimator has nothing to go on and answers 0.
  if (mos >= kMosLowest && mos <= kMosHighest) g_state.mosEstimate.store(mos);
}

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void FillSrtpDirection(MEDIA_SRTP_DIR_PARAMS* dir, const uint8_t* key) {
  dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
  std::memcpy(dir->acSrtpKey, key, kSrtpKeyBytes);
  dir->ulSrtpKeyLen = kSrtpKeyBytes;
}

void Undo(bool sessionMade) {
  if (sessionMade) {
    const uint32_t session = g_state.session.load();
    MEDIA_CloseStream(session, MEDIA_TYPE_AUDIO);
    // The close finishes on the layer's audio thread.
    for (int i = 0; i < kCloseWaitMs / 10 && MEDIA_IsStreamClosed(session, MEDIA_TYPE_AUDIO) != 1;
         ++i) {
      timespec ts{0, 10 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
    MEDIA_DeleteSession(session);
  }
  MEDIA_Uninit();
  g_state.session = 0;
}

}  // namespace

int32_t EndpointDeviceRate() { return kDeviceRate; }

bool StartEndpoint(const EndpointConfig& config, SendFunction send, std::string* error) {
  std::lock_guard<std::mutex> hold(g_state.lock);
  g_state.send = std::move(send);

  // The devices first: the layer starts the audio unit when the streams open.
  if (VAUDIO_SetMicrophoneWav(config.micWav.c_str()) != VAUDIO_OK) {
    *error = "the virtual microphone cannot play " + config.micWav;
    return false;
  }
  if (VAUDIO_SetSpeakerWav(config.speakerWav.c_str()) != VAUDIO_OK) {
    *error = "the virtual loudspeaker cannot write " + config.speakerWav;
    return false;
  }
  if (config.echo &&
      VAUDIO_SetAcousticLoop(kDeviceRate, kEchoDelayMs, kEchoGain, kEchoRt60S, kEchoNoiseRms, kEchoSeed) !=
          VAUDIO_OK) {
    *error = "the virtual device refused the acoustic loop";
    return false;
  }

  MEDIA_SetCallback(OnEvent, 0);
  MEDIA_INIT_PARAMS init;
  std::memset(&init, 0, sizeof(init));
  init.bAudioEnable = 1;
  std::snprintf(init.acDeviceName, sizeof(init.acDeviceName), "loopback %c", config.side);
  std::snprintf(init.acAppVersion, sizeof(init.acAppVersion), "loopback_call");
  const uint32_t initResult = MEDIA_Init(&init);
  if (initResult != 0) {
    MEDIA_Uninit();
    *error = "MEDIA_Init answered " + std::to_string(initResult);
    return false;
  }
  uint32_t session = 0;
  const uint32_t made = MEDIA_CreateSessionByType(&session, 0);
  if (made != 0) {
    Undo(false);
    *error = "MEDIA_CreateSessionByType answered " + std::to_string(made);
    return false;
  }
  g_state.session = session;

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
  const uint32_t opened = MEDIA_OpenStream(session, &params);
  if (opened != 0) {
    Undo(true);
    *error = "MEDIA_OpenStream answered " + std::to_string(opened);
    return false;
  }

  // The user allowed the microphone: without this the device runs without
  // input, as a phone does before the permission. Granted before the streams
  // start, so the device starts once, with its input, instead of being
  // rebuilt under a running call.
  std::vector<uint8_t> caps(kAudioCapsBytes, 0);
  const uint32_t mask = kAudioCapsMicPermissionBit;
  const uint32_t granted = 1;
  std::memcpy(caps.data() + kAudioCapsSessionAt, &session, sizeof(session));
  std::memcpy(caps.data() + kAudioCapsMaskAt, &mask, sizeof(mask));
  std::memcpy(caps.data() + kAudioCapsMicPermissionAt, &granted, sizeof(granted));
  const int32_t capsResult = MEDIA_SetAudioCaps(caps.data());
  if (capsResult != 0) {
    Undo(true);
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
    Undo(true);
    *error = "MEDIA_UpdateStream answered " + std::to_string(upResult) + " (send) and " +
             std::to_string(downResult) + " (receive)";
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

EndpointCounters SampleEndpoint() {
  EndpointCounters c;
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
  c.cpuSeconds = CpuSeconds();
  c.mosEstimate = g_state.mosEstimate.load();
  return c;
}

bool StopEndpoint(std::string* error) {
  std::lock_guard<std::mutex> hold(g_state.lock);
  if (!g_state.running) return true;
  g_state.running = false;
  Undo(true);
  g_state.send = nullptr;
  if (VAUDIO_CloseSpeaker() != VAUDIO_OK) {
    *error = "the loudspeaker's WAV could not be written";
    return false;
  }
  return true;
}

}  // namespace loopback
