// A whole call through the engine on the virtual audio platform, stepped:
// the engine runs with its real device layer, chain, mixer, streams and
// jitter buffer; the platform's audio thread runs one quantum per step; the
// test waits until "VARN_Process" and "VARN_UDPSend" have nothing left, then
// delivers the packets the sending channel handed out to the receiving
// channel (as the media layer's network side would) and moves the engine
// clock on by the quantum. Nothing depends on the machine's speed.
//
// Also here: speech made with espeak-ng and resampled by sox, and the
// FFT cross-correlation the tests measure delay and similarity with.
#ifndef AUDIO_ENGINE_ENGINE_TESTS_OXE_CALL_RIG_H
#define AUDIO_ENGINE_ENGINE_TESTS_OXE_CALL_RIG_H

#include <string.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/device/oxe_audio_device_core_audio.h"
#include "audio_engine/engine/oxe_encoded_frame.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_transport.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"
#include "platform/audio/audio_io.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/main_queue.h"
#include "support/testing/test_audio.h"

namespace oxe_test {

namespace pa = platform::audio;

// ---- signals --------------------------------------------------------------------

// Speech of `text` at `rate` Hz in a WAV file under `dir`: espeak-ng speaks
// it, sox converts it to 16-bit mono at the rate. Empty when a tool failed.
inline std::string MakeSpeech(const std::string& dir, const std::string& text, int32_t rate,
                              const std::string& name) {
  const std::string raw = dir + "/" + name + "_espeak.wav";
  const std::string out = dir + "/" + name + ".wav";
  const bool made =
      rtc_testing::Speak("", text, raw) &&
      rtc_testing::RunSox("'" + raw + "' -r " + std::to_string(rate) + " -c 1 -b 16 '" + out + "'");
  return made ? out : std::string();
}

inline void Fft(std::vector<std::complex<double>>* a, bool inverse) {
  const size_t n = a->size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap((*a)[i], (*a)[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2.0 * M_PI / static_cast<double>(len) * (inverse ? 1 : -1);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = (*a)[i + k];
        const std::complex<double> v = (*a)[i + k + len / 2] * w;
        (*a)[i + k] = u + v;
        (*a)[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
  if (inverse) {
    for (auto& x : *a) x /= static_cast<double>(n);
  }
}

// c[lag] = sum over n of x[n] * y[n + lag], for lags 0 .. maxLag.
inline std::vector<double> CrossCorrelation(const std::vector<int16_t>& x,
                                            const std::vector<int16_t>& y, size_t maxLag) {
  size_t n = 1;
  while (n < x.size() + y.size()) n <<= 1;
  std::vector<std::complex<double>> fx(n), fy(n);
  for (size_t i = 0; i < x.size(); ++i) fx[i] = x[i];
  for (size_t i = 0; i < y.size(); ++i) fy[i] = y[i];
  Fft(&fx, false);
  Fft(&fy, false);
  for (size_t i = 0; i < n; ++i) fx[i] = std::conj(fx[i]) * fy[i];
  Fft(&fx, true);
  std::vector<double> c(std::min(maxLag + 1, n));
  for (size_t lag = 0; lag < c.size(); ++lag) c[lag] = fx[lag].real();
  return c;
}

struct Alignment {
  size_t lag = 0;
  double ncc = 0.0;  // normalised over the overlapping part at that lag
};

// The lag (0 .. maxLag) at which y best matches x, and their normalised
// cross-correlation there.
inline Alignment Align(const std::vector<int16_t>& x, const std::vector<int16_t>& y, size_t maxLag) {
  const std::vector<double> c = CrossCorrelation(x, y, maxLag);
  Alignment best;
  double peak = -1e300;
  for (size_t lag = 0; lag < c.size(); ++lag) {
    if (c[lag] > peak) {
      peak = c[lag];
      best.lag = lag;
    }
  }
  double ex = 0.0, ey = 0.0, xy = 0.0;
  for (size_t i = 0; i < x.size() && i + best.lag < y.size(); ++i) {
    const double a = x[i];
    const double b = y[i + best.lag];
    ex += a * a;
    ey += b * b;
    xy += a * b;
  }
  best.ncc = (ex > 0.0 && ey > 0.0) ? xy / std::sqrt(ex * ey) : 0.0;
  return best;
}

// The same, followed window by window: a jitter buffer may play a little
// shorter or longer now and then (compressing or concealing), which moves
// the delay by a few milliseconds and ruins one correlation over the whole
// signal. Each window of `window` samples of x that is within 30 dB of the
// loudest window is aligned on its own, within `follow` samples of the
// overall lag; the answer's lag is the overall one, its ncc the
// energy-weighted mean of the windows' ncc.
inline Alignment AlignFollowing(const std::vector<int16_t>& x, const std::vector<int16_t>& y,
                                size_t maxLag, size_t window, size_t follow) {
  const Alignment overall = Align(x, y, maxLag);
  std::vector<double> energy;
  for (size_t from = 0; from + window <= x.size(); from += window) {
    double e = 0.0;
    for (size_t i = from; i < from + window; ++i) e += static_cast<double>(x[i]) * x[i];
    energy.push_back(e);
  }
  const double loudest = energy.empty() ? 0.0 : *std::max_element(energy.begin(), energy.end());
  double weighted = 0.0, total = 0.0;
  for (size_t w = 0; w < energy.size(); ++w) {
    if (loudest <= 0.0 || energy[w] < loudest * 1e-3) continue;
    const size_t from = w * window;
    const size_t lo = overall.lag > follow ? overall.lag - follow : 0;
    if (from + lo + window + 2 * follow > y.size()) break;
    const std::vector<int16_t> a(x.begin() + from, x.begin() + from + window);
    const std::vector<int16_t> b(y.begin() + from + lo, y.begin() + from + lo + window + 2 * follow);
    const Alignment local = Align(a, b, 2 * follow);
    weighted += local.ncc * energy[w];
    total += energy[w];
  }
  Alignment out = overall;
  out.ncc = total > 0.0 ? weighted / total : 0.0;
  return out;
}

inline double EnergyDb(const std::vector<int16_t>& x, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to && i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
  const double n = static_cast<double>(std::max<size_t>(1, std::min(to, x.size()) - from));
  return 10.0 * std::log10(e / n + 1e-9);
}

// ---- the call ---------------------------------------------------------------------

class CallRig : public ::testing::Test {
 public:
  struct Sent {
    std::vector<uint8_t> payload;
    uint8_t payloadType;
    uint32_t timestamp;
  };

 protected:
  // Replaces the wait of "VARN_Process": it never times out (no capture
  // stall however slow the machine), wakes on its event or on Kick(), and
  // tells when it waits.
  struct ProcessIdle {
    std::mutex lock;
    bool waiting = false;
    std::atomic<bool> kick{false};
    static int32_t Wait(void* user, OXE_OS_Event* event, uint32_t) {
      auto* self = static_cast<ProcessIdle*>(user);
      {
        std::lock_guard<std::mutex> hold(self->lock);
        self->waiting = true;
      }
      uint32_t state = 0;
      constexpr uint32_t kPollMs = 2;
      while (OXE_OS_Event_TimedWait(event, &state, 0, kPollMs) == 1 && !self->kick.exchange(false)) {
      }
      std::lock_guard<std::mutex> hold(self->lock);
      self->waiting = false;
      return 0;
    }
  };

  // Lets "VARN_Process" look for work once (it accepts captured frames only
  // after it found some).
  void KickProcess() {
    idle_.kick.store(true);
    ASSERT_TRUE(WaitUntil([] { return OXE_EngineRun_IsUpActive() != 0; }));
  }

  static int32_t OnSend(void* user, OXE_EncodedFrame* frame) {
    auto* self = static_cast<CallRig*>(user);
    Sent sent;
    sent.payload.assign(frame->pstPacket->aucData, frame->pstPacket->aucData + frame->uiPayloadLen);
    sent.payloadType = static_cast<uint8_t>(frame->uiPayloadType);
    sent.timestamp = frame->uiMediaTimeStamp;
    std::lock_guard<std::mutex> hold(self->sentLock_);
    self->outbox_.push_back(sent);
    self->allSent_.push_back(std::move(sent));
    return 0;
  }

  void SetUp() override {
    samplesRun_ = 0;
    nowMs_ = kStartMs;
    seq_ = 1;
    sender_ = receiver_ = 0xFFFFFFFFu;
    {
      std::lock_guard<std::mutex> hold(sentLock_);
      outbox_.clear();
      allSent_.clear();
    }
    tmpdir_.Point(dir_.path());
    pa::Hardware().Reset();
    if (!keepProcessState_) {
      pa::Session().Reset();
      OXE_iOS_ResetForTest();
    }
    pa::Session().SetCategory(pa::Category::kPlayAndRecord, 0);
    pa::Hardware().SetMode(pa::ClockMode::kStep);
    clock_.Install();
    clock_.SetMs(nowMs_);
    OXE_EngineRun_SetProcessWait(&ProcessIdle::Wait, &idle_);
  }

  void TearDown() override {
    OXE_Terminate();
    OXE_EngineLinks_Set(nullptr);  // a test may have installed its own table
    OXE_EngineRun_SetProcessWait(nullptr, nullptr);
    pa::Main().Drain();
    OXE_Log_Enable(0);
    FakeClock::Uninstall();
    pa::Hardware().Reset();
    if (!keepProcessState_) pa::Session().Reset();
    tmpdir_.Restore();
  }

  // The engine ends its call and is set up for the next one in the same
  // process: what outlives the engine there (the platform's audio session,
  // activated once already, and the device module's flags) stays as the
  // first call left it.
  void NextCallInSameProcess() {
    keepProcessState_ = true;
    TearDown();
    SetUp();
    keepProcessState_ = false;
  }

  // The engine on a device named `machine` (which decides its rate).
  void StartEngine(const std::string& machine, int32_t quantum) {
    pa::DeviceInfo info = pa::DefaultDeviceInfo();
    info.machine = machine;
    pa::Session().SetDeviceInfo(info);
    pa::Hardware().SetQuantumFrames(quantum);
    OXE_Log_Enable(1);
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 6;
    strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
    params.pfnRegCodec = Get_OPUS_Addr;
    ASSERT_EQ(OXE_Init(&params), 0);
    ASSERT_EQ(OXE_SetDealInterruptByOXE(1), 0);
  }

  OXE_CodecInst Opus(int32_t rate) {
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.cCodecName, "opus");
    codec.iPayloadType = 111;
    codec.iSampleFreq = rate;
    codec.iChannels = 1;
    codec.iRate = 9;  // the codec's highest rate
    codec.iPacketSize = rate / 50;  // 20 ms
    return codec;
  }

  // A sending channel with its callback; 0 or the failing entry's result.
  void OpenSender(int32_t codecRate, uint32_t* id) {
    ASSERT_EQ(OXE_CreateChannel(id), 0);
    ASSERT_EQ(OXE_SetSendTransport(static_cast<int32_t>(*id), &CallRig::OnSend, this), 0);
    OXE_CodecInst codec = Opus(codecRate);
    ASSERT_EQ(OXE_SetSendCodec(static_cast<int32_t>(*id), &codec, nullptr), 0);
    sender_ = *id;
  }

  // A receiving channel that plays what it gets.
  void OpenReceiver(int32_t codecRate, uint32_t* id) {
    ASSERT_EQ(OXE_CreateChannel(id), 0);
    ASSERT_EQ(OXE_SetChannelDataTypeOnly(static_cast<int32_t>(*id), 1), 0);
    OXE_CodecInst codec = Opus(codecRate);
    ASSERT_EQ(OXE_SetRecvPayloadType(static_cast<int32_t>(*id), &codec), 0);
    ASSERT_EQ(OXE_StartListen(static_cast<int32_t>(*id)), 0);
    ASSERT_EQ(OXE_StartPlayout(static_cast<int32_t>(*id)), 0);
    receiver_ = *id;
  }

  // Waits until the process thread waits with nothing queued and every packet
  // of the sender's pool went through the callback.
  bool Settle() {
    OXE_Channel* channel = nullptr;
    const bool sending = OXE_EngineRun_GetChannel(&channel, sender_) == 0;
    return WaitUntil([&] {
      std::lock_guard<std::mutex> hold(idle_.lock);
      const bool processIdle =
          !OXE_EngineRun_IsProcessThreadRunning() ||
          (idle_.waiting && OXE_PCMPool_GetDataCount(OXE_EngineRun_GetUpPool(), nullptr) == 0);
      const bool sent = !sending || OXE_PacketPool_GetFreeCount(channel->pstSendPool) == OXE_SEND_POOL_PACKETS;
      return processIdle && sent;
    });
  }

  // Hands the sender's packets to `channel` as received RTP.
  void Deliver(uint32_t channel) {
    std::vector<Sent> batch;
    {
      std::lock_guard<std::mutex> hold(sentLock_);
      batch.swap(outbox_);
    }
    for (const Sent& s : batch) {
      std::unique_ptr<OXE_Packet> record(new OXE_Packet);
      memset(static_cast<void*>(record.get()), 0, sizeof(OXE_Packet));
      const size_t n = std::min(s.payload.size(), sizeof(record->aucData));
      memcpy(record->aucData, s.payload.data(), n);
      record->pucPayload = record->aucData;
      record->uiPayloadLen = static_cast<uint32_t>(n);
      record->uiDataLen = static_cast<uint32_t>(n);
      record->ucVersion = 2;
      record->ucPayloadType = s.payloadType;
      record->usSeqNum = seq_++;
      record->uiTimeStamp = s.timestamp;
      record->uiSsrc = 0x1234;
      record->ucAudioLevel = 127;
      record->uiRecvTime = nowMs_;
      record->uiArrivalTime = nowMs_;
      record->enPackType = OXE_PACK_RTP;
      OXE_NetworkPacketRecv(static_cast<int32_t>(channel), OXE_PACK_RTP);
      ASSERT_EQ(OXE_PacketRecvEX(static_cast<int32_t>(channel), record.get(), sizeof(OXE_Packet),
                                 OXE_PACK_RTP),
                0);
    }
  }

  // One quantum: the device runs it, the engine settles, the clock moves on,
  // and the packets sent meanwhile arrive (when `deliverTo` is a channel).
  bool StepQuantum(int32_t deliverTo) {
    if (!pa::Hardware().Step(1)) return false;
    samplesRun_ += pa::Hardware().quantumFrames();
    const uint32_t rate = static_cast<uint32_t>(pa::Hardware().rate());
    nowMs_ = kStartMs + static_cast<uint32_t>(samplesRun_ * 1000 / (rate == 0 ? 16000 : rate));
    clock_.SetMs(nowMs_);
    if (!Settle()) return false;
    if (deliverTo >= 0) Deliver(static_cast<uint32_t>(deliverTo));
    return true;
  }

  std::vector<Sent> AllSent() {
    std::lock_guard<std::mutex> hold(sentLock_);
    return allSent_;
  }

  static constexpr uint32_t kStartMs = 100000;
  TempDir dir_;
  TmpDirVariable tmpdir_;
  FakeClock clock_;
  ProcessIdle idle_;
  uint32_t nowMs_ = kStartMs;
  int64_t samplesRun_ = 0;
  uint16_t seq_ = 1;
  uint32_t sender_ = 0xFFFFFFFFu;
  uint32_t receiver_ = 0xFFFFFFFFu;
  bool keepProcessState_ = false;
  std::mutex sentLock_;
  std::vector<Sent> outbox_;
  std::vector<Sent> allSent_;
};

}  // namespace oxe_test

#endif  // AUDIO_ENGINE_ENGINE_TESTS_OXE_CALL_RIG_H
