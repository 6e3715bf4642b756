/*
 * Exercises the outer and inner interface on real instances, then looks inside the instance's
 * records and cores to confirm what a call changed. Small fixtures create and destroy the instance
 * around each test, while tables of lambdas cover the refusal codes. Frames are processed in
 * place, so tests refill the microphone buffer whenever the input matters. Log output and
 * notifications are process-wide, so their tests route plain callbacks through global pointers and
 * clear these before ending.
 */
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_state.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/schedule/oxe_vqe_handle.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

namespace qz_vqe_api_test {
namespace {

// An instance created (and optionally initialised) for one test.
class Instance {
 public:
  // A failed creation is recorded without stopping the test, since a constructor cannot use the
  // ASSERT_ macros; h_ then keeps what the call left in it.
  Instance() { EXPECT_EQ(QZ_VQE_CreateHandle(&h_), 0); }
  // Delegates first, so the handle exists before it is initialised and the destructor releases it
  // in either case.
  Instance(uint32_t rate, uint8_t mics, uint8_t refs) : Instance() {
    EXPECT_EQ(QZ_VQE_Init(h_, QZ_VQE_INIT_CONFIG(rate, mics, refs)), 0);
  }
  ~Instance() { QZ_VQE_Destroy(h_); }
  QZ_VQE_Handle* get() { return h_; }
  // Gives direct access to the capture core's state, which lets tests read switches the interface
  // does not report and damage its integrity words.
  AudioVqeVoiceState* up() { return AudioVqeVoiceStateOf(h_->upCore); }

 private:
  QZ_VQE_Handle* h_ = nullptr;
};

// Builds an AI parameter block whose first byte is the version and whose other bytes are 0x11,
// including the remaining three of the four-byte version word. The size must be at least 1,
// because b[0] is written unconditionally.
std::vector<uint8_t> Block(uint8_t version, size_t bytes) {
  std::vector<uint8_t> b(bytes, 0x11);
  b[0] = version;
  return b;
}

// Runs every refusal as a table row, so one wrong code is reported by name and the remaining rows
// still run. The rows share two instances and run in order, so a new row must not leave either of
// them in a state that changes a later answer.
TEST(VqeInterface, RefusalCodes) {
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t code;
  };
  int16_t samples[960] = {};
  QZ_VQE_ApplyBuffers buffers{samples, 960, nullptr, 0, samples, 960};
  QZ_VQE_ApplyBuffers noMic{nullptr, 0, nullptr, 0, samples, 960};
  // A complete howling block: the four-byte version word followed by two network bodies. Rows for
  // other types borrow its bytes where the call is refused before the content matters.
  const std::vector<uint8_t> howling = Block(2, 4 + 2 * kOxeVqeHowlingBlockBytes);
  const QZ_VQE_AIParams valid{1, howling.data(), 100};
  // Stays uninitialised for the whole test: it serves the rows that need an instance before
  // initialisation, and the refused initialisations are tried on it.
  Instance created;
  Instance ready(16000, 1, 1);
  QZ_VQE_Handle* c = created.get();
  QZ_VQE_Handle* r = ready.get();
  // The version call wants at least 65 bytes for each text, so the 64-byte array is one short and
  // must be refused in either position.
  char text[65];
  char text64[64];
  const Case cases[] = {
      // Outer layer.
      {"QZ_VQE_Init without instance", [] { return QZ_VQE_Init(nullptr, QZ_VQE_INIT_CONFIG(16000, 1, 1)); }, 1},
      {"QZ_VQE_Init at 44,100 Hz", [&] { return QZ_VQE_Init(c, QZ_VQE_INIT_CONFIG(44100, 1, 1)); }, 2},
      {"QZ_VQE_Apply without record", [&] { return QZ_VQE_Apply(r, nullptr); }, 1},
      {"QZ_VQE_Apply without instance", [&] { return QZ_VQE_Apply(nullptr, &buffers); }, 1},
      {"QZ_VQE_Apply without microphone buffer", [&] { return QZ_VQE_Apply(r, &noMic); }, 5},
      {"QZ_VQE_SetAECStatus without instance", [] { return QZ_VQE_SetAECStatus(nullptr, 1); }, 1},
      {"QZ_VQE_SetAECStatus 2", [&] { return QZ_VQE_SetAECStatus(r, 2); }, 6},
      {"QZ_VQE_SetNRStatus 2", [&] { return QZ_VQE_SetNRStatus(r, 2); }, 9},
      {"QZ_VQE_SetNRStatus without instance", [] { return QZ_VQE_SetNRStatus(nullptr, 0); }, 1},
      {"QZ_VQE_SetRouteMode without instance", [] { return QZ_VQE_SetRouteMode(nullptr, 1); }, 1},
      {"QZ_VQE_SetMusicMode without instance", [] { return QZ_VQE_SetMusicMode(nullptr, 1); }, 1},
      {"QZ_VQE_SetScenarioType without instance", [] { return QZ_VQE_SetScenarioType(nullptr, 3); }, 1},
      {"QZ_VQE_SetRecordFreq without instance", [] { return QZ_VQE_SetRecordFreq(nullptr, 48000); }, 1},
      {"QZ_VQE_Flush_Cache without instance", [] { return QZ_VQE_Flush_Cache(nullptr); }, -1},
      {"QZ_VQE_Destroy without instance", [] { return QZ_VQE_Destroy(nullptr); }, -65},
      {"QZ_VQE_LoadAIParams type 0",
       [&] { QZ_VQE_AIParams p{0, howling.data(), 100}; return QZ_VQE_LoadAIParams(r, &p); }, 11},
      {"QZ_VQE_LoadAIParams type 4",
       [&] { QZ_VQE_AIParams p{4, howling.data(), 100}; return QZ_VQE_LoadAIParams(r, &p); }, 11},
      {"QZ_VQE_LoadAIParams null buffer",
       [&] { QZ_VQE_AIParams p{1, nullptr, 100}; return QZ_VQE_LoadAIParams(r, &p); }, 11},
      {"QZ_VQE_LoadAIParams length 0",
       [&] { QZ_VQE_AIParams p{1, howling.data(), 0}; return QZ_VQE_LoadAIParams(r, &p); }, 11},
      {"QZ_VQE_LoadAIParams null record", [&] { return QZ_VQE_LoadAIParams(r, nullptr); }, 11},
      {"QZ_VQE_LoadAIParams without instance", [&] { return QZ_VQE_LoadAIParams(nullptr, &valid); }, 1},
      {"QZ_VQE_GetVersion 64-byte buffer", [&] { return QZ_VQE_GetVersion(text64, 64, text, 65); }, -87},
      // Inner layer.
      {"OXE_Vqe_CreateHandle without out pointer", [] { return OXE_Vqe_CreateHandle(nullptr); }, -100},
      {"OXE_Vqe_Init without instance", [] { return OXE_Vqe_Init(nullptr, 16000, 1, 1); }, -1},
      {"OXE_Vqe_Init at 8 kHz", [&] { return OXE_Vqe_Init(c, 8000, 1, 1); }, -2},
      {"OXE_Vqe_Init with 9 microphones", [&] { return OXE_Vqe_Init(c, 16000, 9, 1); }, -3},
      {"OXE_Vqe_Init with 0 microphones", [&] { return OXE_Vqe_Init(c, 16000, 0, 1); }, -3},
      {"OXE_Vqe_Init with 3 microphones (no downmix)", [&] { return OXE_Vqe_Init(c, 16000, 3, 1); }, -3},
      {"OXE_Vqe_Init with 6 microphones (no downmix)", [&] { return OXE_Vqe_Init(c, 16000, 6, 1); }, -3},
      {"OXE_Vqe_Init with 3 references", [&] { return OXE_Vqe_Init(c, 16000, 1, 3); }, -4},
      {"OXE_Vqe_Init with 0 references", [&] { return OXE_Vqe_Init(c, 16000, 1, 0); }, -4},
      {"OXE_Vqe_Apply without instance", [&] { return OXE_Vqe_Apply(nullptr, &buffers); }, -10},
      {"OXE_Vqe_Apply without record", [&] { return OXE_Vqe_Apply(r, nullptr); }, -10},
      {"OXE_Vqe_Apply without microphone buffer", [&] { return OXE_Vqe_Apply(r, &noMic); }, -11},
      {"OXE_Vqe_Apply before initialisation", [&] { return OXE_Vqe_Apply(c, &buffers); }, -196},
      {"OXE_Vqe_SetAECStatus without instance", [] { return OXE_Vqe_SetAECStatus(nullptr, 1); }, -58},
      {"OXE_Vqe_SetAECStatus 2", [&] { return OXE_Vqe_SetAECStatus(r, 2); }, -50},
      {"OXE_Vqe_SetPMWFStatus 2", [&] { return OXE_Vqe_SetPMWFStatus(r, 2, 1); }, -52},
      {"OXE_Vqe_SetPMWFStatus up channel 2", [&] { return OXE_Vqe_SetPMWFStatus(r, 1, 2); }, -59},
      {"OXE_Vqe_SetAINRStatus 2", [&] { return OXE_Vqe_SetAINRStatus(r, 2); }, -50},
      {"OXE_Vqe_SetAiHowlingStatus 2", [&] { return OXE_Vqe_SetAiHowlingStatus(r, 2); }, -54},
      {"OXE_Vqe_SetMusicMode without instance", [] { return OXE_Vqe_SetMusicMode(nullptr, 1); }, -58},
      {"OXE_Vqe_SetRouteMode without instance", [] { return OXE_Vqe_SetRouteMode(nullptr, 1); }, -58},
      {"OXE_Vqe_SetScenarioType without instance", [] { return OXE_Vqe_SetScenarioType(nullptr, 1); }, -58},
      {"OXE_Vqe_SetRecordFreq without instance", [] { return OXE_Vqe_SetRecordFreq(nullptr, 1); }, -58},
      {"OXE_Vqe_SetAIParams null buffer", [&] { return OXE_Vqe_SetAIParams(r, 1, nullptr, 10); }, -66},
      {"OXE_Vqe_SetAIParams negative length", [&] { return OXE_Vqe_SetAIParams(r, 1, howling.data(), -1); }, -66},
      {"OXE_Vqe_SetAIParams without instance", [&] { return OXE_Vqe_SetAIParams(nullptr, 1, howling.data(), 10); }, -72},
      {"OXE_Vqe_SetAIParams before initialisation", [&] { return OXE_Vqe_SetAIParams(c, 1, howling.data(), 10); }, -68},
      {"OXE_Vqe_SetAIParams unknown type", [&] { return OXE_Vqe_SetAIParams(r, 9, howling.data(), 10); }, 0},
      {"AI noise reduction version 1", [&] {
         // The local block outlives the call, because the return value is computed before b is
         // destroyed.
         const auto b = Block(1, 64);
         return OXE_Vqe_SetAIParams(r, 1, b.data(), 64); }, -83},
      {"AI noise reduction shorter than its version word", [&] {
         // Version 2 is acceptable, so the refusal comes from the length alone: 3 bytes cannot
         // hold the four-byte version word.
         const auto b = Block(2, 3);
         return OXE_Vqe_SetAIParams(r, 1, b.data(), 3); }, -76},
      {"AI noise reduction body larger than the model", [&] {
         // One byte over the limit once the version word is taken off.
         const auto b = Block(2, 4 + kOxeVqeAinrBlockBytes + 1);
         return OXE_Vqe_SetAIParams(r, 1, b.data(), static_cast<int32_t>(b.size())); }, -85},
      {"VAD shorter than its version word", [&] {
         const auto b = Block(2, 2);
         return OXE_Vqe_SetAIParams(r, 2, b.data(), 2); }, -76},
      {"howling version 1", [&] {
         const auto b = Block(1, howling.size());
         return OXE_Vqe_SetAIParams(r, 3, b.data(), static_cast<int32_t>(b.size())); }, -77},
      {"howling buffer short of two bodies", [&] {
         // The vector keeps its full size and just the stated length is one short, so the row
         // tests the length check without handing over a truncated buffer.
         return OXE_Vqe_SetAIParams(r, 3, howling.data(), static_cast<int32_t>(howling.size() - 1)); }, -76},
      {"OXE_Vqe_GetVersion null", [&] { return OXE_Vqe_GetVersion(nullptr, 65, text, 65); }, -87},
      {"OXE_Vqe_GetVersion short build-time buffer", [&] { return OXE_Vqe_GetVersion(text, 65, text64, 64); }, -87},
      {"OXE_Vqe_RegNotifyCallback null", [] { return OXE_Vqe_RegNotifyCallback(nullptr); }, -30},
      {"OXE_Vqe_Destroy without instance", [] { return OXE_Vqe_Destroy(nullptr); }, -65},
      {"OXE_Vqe_Flush_Cache without instance", [] { return OXE_Vqe_Flush_Cache(nullptr); }, -1},
  };
  for (const Case& k : cases) EXPECT_EQ(k.call(), k.code) << k.name;
  // Checked after the loop, when all the refused initialisations have run on this instance.
  EXPECT_EQ(c->initialised, 0) << "refused initialisations leave the instance as created";
  EXPECT_EQ(c->sampleRate, 0u);
}

// Howling and VAD blocks are accepted once per instance and then answer -69, while a noise
// reduction block may be loaded again and replaces the earlier one.
TEST(VqeInterface, AiBlocksLoadOnce) {
  Instance v(16000, 1, 1);
  const std::vector<uint8_t> howling = Block(2, 4 + 2 * kOxeVqeHowlingBlockBytes);
  const int32_t len = static_cast<int32_t>(howling.size());
  EXPECT_EQ(OXE_Vqe_SetAIParams(v.get(), 3, howling.data(), len), 0);
  EXPECT_EQ(v.get()->upParam->howlingLoaded, 1);
  EXPECT_EQ(OXE_Vqe_SetAIParams(v.get(), 3, howling.data(), len), -69) << "second howling load";

  // Version 7 is taken here, although the noise reduction and howling blocks are refused with
  // version 1; no VAD version is expected to fail in these tests.
  const std::vector<uint8_t> vad = Block(7, 40);
  EXPECT_EQ(OXE_Vqe_SetAIParams(v.get(), 2, vad.data(), 40), 0);
  // Compares addresses, not contents: the parameter record points at the copy in the instance's
  // holder, not at the caller's vector. The next check shows that the bytes arrived there.
  EXPECT_EQ(v.get()->upParam->vadBlock, v.get()->upHolder->vadBlock);
  EXPECT_EQ(v.get()->upHolder->vadBlock[0], 0x11);
  EXPECT_EQ(OXE_Vqe_SetAIParams(v.get(), 2, vad.data(), 40), -69) << "second VAD load";

  std::vector<uint8_t> ainr = Block(2, 100);
  EXPECT_EQ(OXE_Vqe_SetAIParams(v.get(), 1, ainr.data(), 100), 0);
  EXPECT_EQ(v.get()->upParam->ainrLoaded, 1);
  // Offset 10 in the caller's block is offset 6 in the stored model, since the four-byte version
  // word is not stored: 10 - 4 = 6.
  ainr[10] = 0x22;
  EXPECT_EQ(OXE_Vqe_SetAIParams(v.get(), 1, ainr.data(), 100), 0) << "a new body replaces the model";
  EXPECT_EQ(v.get()->upHolder->ainrBlock[6], 0x22);
}

// Pokes the up core's integrity words through the instance: the frame is
// refused with the core's code minus 100 and the caller's samples stay.
TEST(VqeInterface, DamagedCoreRefusesFrames) {
  const struct {
    const char* name;
    std::function<void(AudioVqeVoiceState*)> damage;
    int32_t code;
  } cases[] = {
      {"identity word", [](AudioVqeVoiceState* s) { s->identity = 0; }, -196},
      {"guard word", [](AudioVqeVoiceState* s) { s->guard1 = 0x5A5A5A5B; }, -197},
      {"final guard word", [](AudioVqeVoiceState* s) { *s->guardEnd = 0; }, -197},
  };
  for (const auto& k : cases) {
    // A fresh instance for each case, because the damage is permanent for the instance it was done
    // to.
    Instance v(16000, 1, 1);
    int16_t mic[160];
    int16_t ref[160] = {};
    for (int i = 0; i < 160; ++i) mic[i] = static_cast<int16_t>(i * 7);
    QZ_VQE_ApplyBuffers b{mic, 320, nullptr, 0, ref, 320};
    // A good frame first proves that the later refusal comes from the damage and not from the
    // setup. The lengths are bytes: 160 samples of 2 bytes are 320.
    ASSERT_EQ(QZ_VQE_Apply(v.get(), &b), 0);
    // The successful frame wrote its output over mic, so the known ramp is restored before the
    // refused one. Its largest value, 159 * 7 = 1113, fits the sample type.
    for (int i = 0; i < 160; ++i) mic[i] = static_cast<int16_t>(i * 7);
    k.damage(v.up());
    EXPECT_EQ(QZ_VQE_Apply(v.get(), &b), k.code) << k.name;
    for (int i = 0; i < 160; ++i) ASSERT_EQ(mic[i], i * 7) << k.name;
  }
}

// Each sample is halved before the addition, so two full-scale inputs cannot overflow, at the
// price of the lowest bit: 32767 gives 16383 twice, so 32766. The shift rounds downwards, hence -1
// and -1 give -2 while 1 and 1 give 0.
TEST(VqeInterface, Downmix) {
  const struct {
    int16_t a, b;
    int16_t mono;
  } pairs[] = {{32767, 32767, 32766}, {-1, -1, -2}, {1, 1, 0}, {-32768, -32768, -32768}, {100, -50, 25}};
  for (const auto& p : pairs) {
    const int16_t in[2] = {p.a, p.b};
    // 99 is not an expected result in the table, so a call that wrote nothing would show.
    int16_t out = 99;
    QZ_MultiChannelToMono(in, 1, &out, 2);
    EXPECT_EQ(out, p.mono) << p.a << " + " << p.b;
  }
  const int16_t four[4] = {1000, 2000, -3000, 4000};
  int16_t out = 0;
  QZ_MultiChannelToMono(four, 1, &out, 4);
  EXPECT_EQ(out, 1000);  // ((500 + 1000) >> 1) + ((-1500 + 2000) >> 1)
  // Zero frames, zero channels and a null input must each leave the output alone; 7 is the marker
  // that proves it.
  out = 7;
  QZ_MultiChannelToMono(four, 0, &out, 2);
  QZ_MultiChannelToMono(four, 1, &out, 0);
  QZ_MultiChannelToMono(nullptr, 1, &out, 2);
  EXPECT_EQ(out, 7);
}

// Two microphones, far end active, the second more than twice as loud: from
// the frame on which the counter passes 200, both channels carry the first.
TEST(VqeInterface, SelectMicOrderDataSettlesOnTheQuieterMicrophone) {
  for (uint32_t refs : {2u, 1u}) {
    Instance v(16000, 2, static_cast<uint8_t>(refs));
    const uint32_t f = 160;
    // The reference holds exactly what its channel count covers, so reading
    // past it would be caught by the address sanitizer.
    std::vector<int16_t> ref(f * refs, 3000);
    std::vector<int16_t> mic(2 * f);
    // The counter is expected to stand at 201 after 202 frames, so the switch must show on the
    // last frame and on none before it.
    for (int frame = 1; frame <= 202; ++frame) {
      for (uint32_t k = 0; k < f; ++k) {
        // Square waves of 1500 and 4000, a ratio of about 2.7, meet the more-than-twice condition.
        // Both channels are written again for every frame because the call below uses mic as input
        // and output.
        mic[2 * k] = static_cast<int16_t>(k % 2 ? 1500 : -1500);
        mic[2 * k + 1] = static_cast<int16_t>(k % 2 ? 4000 : -4000);
      }
      SelectMicOrderData(v.get(), mic.data(), ref.data(), f * refs, mic.data(), 2);
      const bool settled = frame >= 202;
      // Looks at sample 10 of each channel, at indices 20 and 21. Until the switch they hold -1500
      // and -4000, so they can match solely when one channel has been copied over the other.
      EXPECT_EQ(mic[2 * 10 + 1] == mic[2 * 10], settled) << "frame " << frame << " refs " << refs;
    }
    EXPECT_EQ(v.get()->micChoice, 1);
    EXPECT_EQ(v.get()->micChoiceCount, 201);
    EXPECT_EQ(mic[21], -1500) << "the first microphone's sample in both channels";
  }
}

TEST(VqeInterface, TwoMicrophonesComeBackAsStereo) {
  Instance v(16000, 2, 1);
  std::vector<int16_t> mic(320), ref(160, 0);
  std::vector<int16_t> first;
  for (int frame = 0; frame < 6; ++frame) {
    for (int k = 0; k < 160; ++k) {
      // The sample index runs on across frames, so the 500 Hz tone has no jump at frame borders;
      // one period is 32 samples, five periods a frame.
      const int16_t s = static_cast<int16_t>(3000 * std::sin(2 * M_PI * 500 * (frame * 160 + k) / 16000.0));
      mic[2 * k] = s;
      mic[2 * k + 1] = s;
    }
    QZ_VQE_ApplyBuffers b{mic.data(), 640, nullptr, 0, ref.data(), 320};
    ASSERT_EQ(QZ_VQE_Apply(v.get(), &b), 0);
    for (int k = 0; k < 160; ++k) ASSERT_EQ(mic[2 * k], mic[2 * k + 1]);
    // The instance's mono buffer must hold the core's output after the frame: 320 bytes are the
    // 160 mono samples that were then spread over both channels.
    EXPECT_EQ(std::memcmp(v.get()->monoMic, v.get()->frames->out[0], 320), 0);
  }
  // Index 100 is sample 50 of the sixth frame. Without this check an all-zero output would pass
  // the equality tests above.
  EXPECT_NE(mic[100], 0) << "the delayed tone has arrived";
}

// Scenarios 7 and 1 must select the same parameter set, so whole records are compared byte by byte
// while the stored scenario number still differs. Scenario 3 then has to change the values checked
// before it.
TEST(VqeInterface, ScenarioSetsAndModes) {
  Instance a(48000, 1, 1);
  Instance b(48000, 1, 1);
  EXPECT_EQ(QZ_VQE_SetScenarioType(a.get(), 7), 0);
  EXPECT_EQ(QZ_VQE_SetScenarioType(b.get(), 1), 0);
  EXPECT_EQ(a.get()->dataTransit->scenarioType, 7);
  EXPECT_EQ(std::memcmp(a.get()->upParam, b.get()->upParam, sizeof(AudioVqeVoiceParam)), 0);
  EXPECT_EQ(std::memcmp(a.get()->downParam, b.get()->downParam, sizeof(AudioVqeVoiceParam)), 0);
  EXPECT_EQ(a.get()->upParam->guardSwitch, 1);
  EXPECT_EQ(a.get()->upParam->olcBlock[kAudioVqeVoiceOlcMaxGain], 60);
  // The cast reads the stored byte as signed: -32 has the same bits as 224.
  EXPECT_EQ(static_cast<int8_t>(a.get()->downParam->olcBlock[0]), -32);

  EXPECT_EQ(QZ_VQE_SetScenarioType(a.get(), 3), 0);
  // These pointers are taken once and read again after later setters, which works because the
  // setters change the records in place.
  const AudioVqeVoiceParam* up = a.get()->upParam;
  const AudioVqeVoiceParam* down = a.get()->downParam;
  EXPECT_EQ(up->guardSwitch, 0);
  EXPECT_EQ(up->olcBlock[kAudioVqeVoiceOlcMaxGain], 48);
  EXPECT_EQ(up->eq.gains[1], -2);
  EXPECT_EQ(down->downSwitch[3], 1) << "the render-side equaliser turns on";
  EXPECT_EQ(down->aec.highCut, 1);
  EXPECT_EQ(static_cast<int8_t>(down->olcBlock[0]), -20);
  EXPECT_EQ(down->eq.gains[30], -6);

  // Music mode 2 is stored but changes no switch; 1 turns detection on.
  EXPECT_EQ(OXE_Vqe_SetMusicMode(a.get(), 2), 0);
  EXPECT_EQ(a.get()->dataTransit->musicFlag, 2);
  EXPECT_EQ(up->mdSwitch, 0);
  EXPECT_EQ(OXE_Vqe_SetMusicMode(a.get(), 1), 0);
  EXPECT_EQ(up->mdSwitch, 1);
  // The record alone is not enough: the running core keeps its own copy of the switch, and the
  // call must update both.
  EXPECT_EQ(a.up()->mdSwitch, 1);
  EXPECT_EQ(OXE_Vqe_SetRouteMode(a.get(), 1), 0);
  EXPECT_EQ(a.get()->dataTransit->deviceType, 1);
  // 44100 is accepted as a capture rate although initialisation refuses it as a processing rate.
  EXPECT_EQ(OXE_Vqe_SetRecordFreq(a.get(), 44100), 0);
  EXPECT_EQ(a.get()->dataTransit->recordFreq, 44100u);
  EXPECT_EQ(QZ_VQE_SetAECStatus(a.get(), 1), 0);
  EXPECT_EQ(a.up()->sw.aec, 1);
  EXPECT_EQ(QZ_VQE_SetNRStatus(a.get(), 1), 0);
  EXPECT_EQ(a.up()->sw.pmwf, 1);

  // Frames keep running after all of it, and a flush keeps the settings.
  std::vector<int16_t> mic(480, 100), ref(480, 0);
  QZ_VQE_ApplyBuffers buf{mic.data(), 960, nullptr, 0, ref.data(), 960};
  EXPECT_EQ(QZ_VQE_Apply(a.get(), &buf), 0);
  EXPECT_EQ(QZ_VQE_Flush_Cache(a.get()), 0);
  EXPECT_EQ(a.up()->sw.aec, 1);
  // The flush restarts the frame count but leaves the switch set before it, so callers need not
  // repeat their setters.
  EXPECT_EQ(a.up()->frameCounter, 0u);
  EXPECT_EQ(QZ_VQE_Apply(a.get(), &buf), 0);
}

// The order the public header documents: initialise, choose the scenario,
// switch echo cancellation on, process. The scenario set turns the echo
// residual guard on after initialisation, so the guard must be set up then.
TEST(VqeInterface, DocumentedCallOrderProcessesFrames) {
  for (uint32_t rate : {16000u, 48000u}) {
    Instance v(rate, 1, 1);
    ASSERT_EQ(QZ_VQE_SetScenarioType(v.get(), 0), 0);
    ASSERT_EQ(QZ_VQE_SetAECStatus(v.get(), 1), 0);
    EXPECT_EQ(v.up()->sw.guard, 1) << rate << " Hz: the scenario set switches the guard on";
    // Reads the canceller's own copy of the parameters, since a scenario set after initialisation
    // would have no effect if it stopped at the instance's record.
    const auto* aec = static_cast<const AudioVqeVoiceAecState*>(v.up()->module[kAudioVqeVoiceModAec]);
    EXPECT_EQ(aec->param.postFilterMode, 1) << rate << " Hz: the capture record reaches the canceller";
    EXPECT_EQ(aec->param.nlmsPartitions[0], 30) << rate << " Hz";
    // Samples in 10 ms: 160 at 16 kHz and 480 at 48 kHz. The interface takes bytes, hence n * 2
    // below.
    const uint32_t n = rate / 100;
    std::vector<int16_t> mic(n), ref(n);
    for (int frame = 0; frame < 30; ++frame) {
      for (uint32_t k = 0; k < n; ++k) {
        // Time counts on across frames, so both tones are continuous. The microphone carries the
        // reference at a third of its level and 4 ms late, which is 64 samples at 16 kHz and 192
        // at 48 kHz, imitating an echo.
        const double t = static_cast<double>(frame * n + k) / rate;
        ref[k] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * t));
        mic[k] = static_cast<int16_t>(2000 * std::sin(2 * M_PI * 440 * (t - 0.004)));
      }
      QZ_VQE_ApplyBuffers b{mic.data(), n * 2, nullptr, 0, ref.data(), n * 2};
      ASSERT_EQ(QZ_VQE_Apply(v.get(), &b), 0) << rate << " Hz, frame " << frame;
    }
    // A flush re-initialises the cores from the current records and keeps
    // the guard working.
    ASSERT_EQ(QZ_VQE_Flush_Cache(v.get()), 0);
    // mic still holds the output of the last frame; that is enough here, as just the result code
    // is checked.
    QZ_VQE_ApplyBuffers b{mic.data(), n * 2, nullptr, 0, ref.data(), n * 2};
    EXPECT_EQ(QZ_VQE_Apply(v.get(), &b), 0) << rate << " Hz after a flush";
  }
}

TEST(VqeInterface, Version) {
  char version[65];
  char built[65];
  // With the buffer full of 'x', the string comparison can succeed only if the call writes its own
  // terminator.
  std::memset(version, 'x', sizeof(version));
  ASSERT_EQ(QZ_VQE_GetVersion(version, 65, built, 65), 0);
  EXPECT_STREQ(version, "AE8.0.1 B025");
  EXPECT_STREQ(built, "Jul  3 2026  11:32:52");
}

// Copies the text, so a captured line does not depend on how long the logger's buffer lives.
struct Captured {
  uint32_t level;
  std::string line;
};
// The callback type has no user pointer, so the destination has to be a global. A null value makes
// the callback ignore what it receives, which is the state between tests.
std::vector<Captured>* g_captured = nullptr;
void Capture(uint32_t level, const char* line) {
  if (g_captured != nullptr) g_captured->push_back({level, line});
}

std::vector<OXE_VqeNotify>* g_notes = nullptr;
int32_t g_noteValue = 0;
void Note(const OXE_VqeNotify* n) {
  if (g_notes == nullptr) return;
  // The copied record keeps just the pointer, which is valid during the call only, so the number
  // behind it is read now. Tests may look at type afterwards but must not follow value. Reading it
  // as int32_t fits the types raised here.
  g_notes->push_back(*n);
  if (n->value != nullptr) g_noteValue = *static_cast<int32_t*>(n->value);
}

TEST(VqeLog, LinesLevelsAndCutMessages) {
  std::vector<Captured> lines;
  g_captured = &lines;
  ASSERT_EQ(QZ_VQE_LogConfig(4, Capture), 0);
  // The configuration call may itself log, depending on the settings it found, so its line is
  // dropped before counting.
  lines.clear();
  VQE_LOG(2, "not written %d", 1);
  EXPECT_TRUE(lines.empty()) << "a level outside the mask calls nothing";
  VQE_LOG(4, "hello %d", 42);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 4u);
  unsigned y, mo, d, h, mi, sec, ms, tid;
  int consumed = 0;
  // The %n conversion stores the prefix length but is not counted, hence 8. If the text after the
  // bracketed number did not match, consumed would stay 0 and the check on the rest of the line
  // would fail.
  ASSERT_EQ(std::sscanf(lines[0].line.c_str(), "%4u-%2u-%2u %2u:%2u:%2u(%3u)  [%u]  ---- %n", &y, &mo,
                        &d, &h, &mi, &sec, &ms, &tid, &consumed),
            8)
      << lines[0].line;
  // sscanf also accepts numbers without padding, so fixed columns prove the widths: four year
  // digits put the dash at 4, and the 19 characters of date and time put the bracket at 19.
  EXPECT_EQ(lines[0].line[4], '-');
  EXPECT_EQ(lines[0].line[19], '(');
  const std::string rest = lines[0].line.substr(static_cast<size_t>(consumed));
  EXPECT_EQ(rest.rfind("[qz_vqe_api_test.cc:", 0), 0u) << rest;
  // TestBody is the method into which googletest puts the body of a test, so it is the function
  // name the log macro sees.
  EXPECT_NE(rest.find("][TestBody] hello 42"), std::string::npos) << rest;
  // The message has exactly 8 characters, so this also shows that no newline follows it.
  EXPECT_EQ(rest.substr(rest.size() - 8), "hello 42");

  // The configuration call logs under the settings it replaces.
  lines.clear();
  ASSERT_EQ(QZ_VQE_LogConfig(0, Capture), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].line.find("OXE_Vqe_LogConfig success"), std::string::npos);
  lines.clear();
  VQE_LOG(4, "muted");
  EXPECT_TRUE(lines.empty());

  // A message longer than its buffer is cut and ends in "...\n".
  const std::string longText(2000, 'a');
  char message[1024];
  // The formatter takes a va_list, which can be obtained only inside a variadic function; the
  // lambda supplies one.
  auto format = [&](const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    AudioVqeVoiceLogFormatMessage(message, fmt, args);
    va_end(args);
  };
  format("%s", longText.c_str());
  // 1023 characters and the terminator fill the 1024 bytes. The four characters of the ending
  // therefore start at 1023 - 4 = 1019.
  EXPECT_EQ(std::strlen(message), 1023u);
  EXPECT_STREQ(message + 1019, "...\n");
  format("short %d", 5);
  EXPECT_STREQ(message, "short 5");
  // Log settings outlive the test, so the output is detached before the vector it fills goes away.
  QZ_VQE_LogConfig(0, nullptr);
  g_captured = nullptr;
}

TEST(VqeNotify, CreationRaisesTypeFour) {
  std::vector<OXE_VqeNotify> notes;
  g_notes = &notes;
  ASSERT_EQ(OXE_Vqe_RegNotifyCallback(Note), 0);
  {
    // Created without initialisation, so the single notification counted next can come from the
    // creation alone.
    Instance v;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].type, 4u);
    EXPECT_EQ(g_noteValue, -1);
    EXPECT_EQ(AudioVqeVoiceHowlingState(), -1);
  }
  // 0 and 9 lie just outside the valid types 1 to 8. A valid type may carry a null value, which is
  // why the callback tests the pointer before reading it.
  EXPECT_EQ(AudioVqeVoiceNotify(0, nullptr), -2);
  EXPECT_EQ(AudioVqeVoiceNotify(9, nullptr), -2);
  EXPECT_EQ(AudioVqeVoiceNotify(5, nullptr), 0);
  EXPECT_EQ(notes.back().type, 5u);
  // Registration refuses a null callback, so Note stays registered for later tests; clearing the
  // pointer is what silences it and keeps it off the destroyed vector.
  g_notes = nullptr;
}

TEST(VqeInterface, NoAllocationPerFrame) {
  for (uint32_t rate : {16000u, 48000u}) {
    Instance v(rate, 2, 2);
    // Switching to scenario 3 and back to 0 before measuring covers an instance whose settings
    // changed after initialisation.
    ASSERT_EQ(QZ_VQE_SetScenarioType(v.get(), 3), 0);
    ASSERT_EQ(QZ_VQE_SetScenarioType(v.get(), 0), 0);
    const uint32_t n = rate / 100;
    std::vector<int16_t> mic(2 * n, 50), ref(2 * n, 20);
    // The byte counts are zero and the frame is still accepted, so callers cannot rely on them to
    // limit what is read: the buffers must hold a full frame for the initialised rate and channel
    // counts.
    QZ_VQE_ApplyBuffers b{mic.data(), 0, nullptr, 0, ref.data(), 0};
    ASSERT_EQ(QZ_VQE_Apply(v.get(), &b), 0);
    // Counting starts after one complete frame, so the check covers steady running and not work
    // done on the first call.
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(QZ_VQE_Apply(v.get(), &b), 0);
    EXPECT_EQ(scope.Count(), 0u) << rate;
  }
}

}  // namespace
}  // namespace qz_vqe_api_test
