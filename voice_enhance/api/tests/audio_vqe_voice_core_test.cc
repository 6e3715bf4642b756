/*
 * Runs a voice-enhancement core through its public calls and compares result codes, state fields
 * and output samples with fixed expectations. The refusal tests start from an accepted record or a
 * freshly initialised core, apply one edit and expect one code. The signal tests build a core from
 * a record, check init(), push whole frames through Process and compare the output with the input
 * shifted by the core's delay. The down core appears only in the record check, the size query, the
 * set-up and the module step tables, since it runs no frames.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/api/audio_vqe_voice_codes.h"
#include "voice_enhance/api/audio_vqe_voice_layout.h"
#include "voice_enhance/schedule/oxe_vqe_api.h"
#include "voice_enhance/testing/audio_vqe_voice_test_core.h"

namespace {

// Fields other than rate and FFT size keep their defaults, and the pass-through tests rely on
// those defaults leaving the stages off.
AudioVqeVoiceParam UpRecord(uint32_t rate, uint16_t fft = 512) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = rate;
  p.upFftSize = fft;
  return p;
}

// One initialised up core with channel buffers for one reference, one
// microphone and one output; its scratch starts filled with 0x5A.
class Core : public vqe_test::AudioVqeVoiceTestCore {
 public:
  // A constructor cannot return a code, so a test has to look at init() before it uses the state
  // or runs a frame.
  explicit Core(const AudioVqeVoiceParam& p) : AudioVqeVoiceTestCore(p, 0x5A) {}
};

// The amplitude applies to each tone, not to the sum. The number of tones times amp must stay
// within 16 bits: four tones at 4000 reach at most 16000.
std::vector<int16_t> Tones(uint32_t rate, size_t samples, std::initializer_list<double> freqs,
                           double amp) {
  std::vector<int16_t> x(samples);
  for (size_t i = 0; i < samples; ++i) {
    double v = 0;
    // The added f is a phase in radians. It gives the tones different starting points, so they do
    // not all begin at zero together.
    for (double f : freqs) v += amp * std::sin(2.0 * M_PI * f * static_cast<double>(i) / rate + f);
    // Rounds to the nearest integer; the cast does not saturate, which is why callers must keep
    // the sum in range.
    x[i] = static_cast<int16_t>(std::lround(v));
  }
  return x;
}

// Several rules can be broken by one edit, and the code returned is that of the first check to
// fail. The table therefore fixes the order of the checks as well as their limits.
TEST(CoreRecordCheck, RefusalCodes) {
  struct Case {
    const char* name;
    std::function<void(AudioVqeVoiceParam&)> edit;
    int32_t code;
  };
  // Limits are tested just outside the range, such as gains of 49 and 3201 or 15 microphones. Most
  // edits touch only the fields needed to break one rule.
  const Case cases[] = {
      {"defaults pass", [](AudioVqeVoiceParam&) {}, 0},
      {"gain switch 2", [](AudioVqeVoiceParam& p) { p.gainSwitch = 2; }, -73},
      {"gain 49 with switch on", [](AudioVqeVoiceParam& p) { p.gainSwitch = 1; p.gain = 49; }, -74},
      {"gain 3201 with switch on", [](AudioVqeVoiceParam& p) { p.gainSwitch = 1; p.gain = 3201; }, -74},
      {"no microphones", [](AudioVqeVoiceParam& p) { p.micNum = 0; }, -40},
      {"15 microphones", [](AudioVqeVoiceParam& p) { p.micNum = 15; }, -40},
      {"processed above microphones", [](AudioVqeVoiceParam& p) { p.procMicNum = 2; }, -41},
      {"13 references", [](AudioVqeVoiceParam& p) { p.refNum = 13; }, -42},
      {"processed above references", [](AudioVqeVoiceParam& p) { p.procRefNum = 2; }, -43},
      {"echo-cancelled above processed", [](AudioVqeVoiceParam& p) { p.aecChNum = 2; }, -44},
      {"outputs above echo-cancelled", [](AudioVqeVoiceParam& p) { p.outChNum = 2; }, -44},
      // The echo-cancelled check comes first: with at most 5 echo-cancelled
      // channels, 6 outputs exceed them.
      {"6 outputs, 5 processed microphones",
       [](AudioVqeVoiceParam& p) {
         // Six microphones cover the five processed ones, so the counts before the outputs are in
         // order. The remap is switched off to keep the default map out of the case.
         p.micNum = 6; p.procMicNum = 5; p.aecChNum = 5; p.outChNum = 6; p.micRemapSwitch = 0;
       },
       -44},
      {"no outputs", [](AudioVqeVoiceParam& p) { p.outChNum = 0; }, -45},
      {"7 outputs",
       [](AudioVqeVoiceParam& p) {
         // All four counts are 7, so the comparisons between them hold and the limit on outputs
         // alone is left to refuse the record.
         p.micNum = 7; p.procMicNum = 7; p.aecChNum = 7; p.outChNum = 7; p.micRemapSwitch = 0;
       },
       -45},
      {"mode 0", [](AudioVqeVoiceParam& p) { p.procMode = 0; }, -46},
      {"mode 5", [](AudioVqeVoiceParam& p) { p.procMode = 5; }, -46},
      {"mode 3 at 16 kHz", [](AudioVqeVoiceParam& p) { p.procMode = 3; p.upSampleRate = 16000; }, -75},
      {"mode 2 with two outputs",
       [](AudioVqeVoiceParam& p) {
         // Two of everything is consistent, and the map 0x10 has the digits 0 and 1, one for each
         // microphone. What remains to refuse is mode 2 together with a second output.
         p.micNum = 2; p.procMicNum = 2; p.aecChNum = 2; p.outChNum = 2; p.micRemap = 0x10;
       },
       -46},
      {"rate 44,100", [](AudioVqeVoiceParam& p) { p.upSampleRate = 44100; }, -47},
      {"FFT 256", [](AudioVqeVoiceParam& p) { p.upFftSize = 256; }, -70},
      {"echo cancellation 2", [](AudioVqeVoiceParam& p) { p.aecSwitch = 2; }, -52},
      {"echo cancellation without references",
       [](AudioVqeVoiceParam& p) { p.aecSwitch = 1; p.refNum = 0; p.procRefNum = 0; }, -67},
      {"echo cancellation without channels",
       [](AudioVqeVoiceParam& p) { p.aecSwitch = 1; p.aecChNum = 0; p.outChNum = 0; }, -45},
      {"PMWF 2", [](AudioVqeVoiceParam& p) { p.pmwfSwitch = 2; }, -53},
      {"guard 2", [](AudioVqeVoiceParam& p) { p.guardSwitch = 2; }, -54},
      {"byte 64 is 2", [](AudioVqeVoiceParam& p) { p.switch64 = 2; }, -55},
      {"AI noise reduction 2", [](AudioVqeVoiceParam& p) { p.ainrSwitch = 2; }, -62},
      {"AI howling 2", [](AudioVqeVoiceParam& p) { p.aiHowlingSwitch = 2; }, -65},
      {"music detection 2", [](AudioVqeVoiceParam& p) { p.mdSwitch = 2; }, -76},
      {"level control 2", [](AudioVqeVoiceParam& p) { p.olcSwitch = 2; }, -56},
      {"dynamic range control 2", [](AudioVqeVoiceParam& p) { p.drcSwitch = 2; }, -57},
      {"equaliser 2", [](AudioVqeVoiceParam& p) { p.eqSwitch = 2; }, -58},
      {"limiter 2", [](AudioVqeVoiceParam& p) { p.limiterSwitch = 2; }, -59},
      {"microphone remap switch 2", [](AudioVqeVoiceParam& p) { p.micRemapSwitch = 2; }, -48},
      {"reference remap switch 2", [](AudioVqeVoiceParam& p) { p.refRemapSwitch = 2; }, -49},
      {"microphone remap past the microphones", [](AudioVqeVoiceParam& p) { p.micRemap = 1; }, -50},
      {"reference remap past the references",
       [](AudioVqeVoiceParam& p) { p.refRemapSwitch = 1; p.refRemap = 3; }, -51},
      {"remap of a ninth processed microphone",
       [](AudioVqeVoiceParam& p) {
         // A 32-bit map holds eight 4-bit digits, here microphones 0 to 7. A ninth processed
         // microphone has no digit left, although 9 microphones are within the count limit.
         p.micNum = 9; p.procMicNum = 9; p.aecChNum = 1; p.micRemap = 0x76543210;
       },
       -50},
  };
  for (const Case& c : cases) {
    // A fresh record per case keeps one edit from leaking into the next.
    AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
    c.edit(p);
    EXPECT_EQ(AudioVqeVoiceParamCheck(&p), c.code) << c.name;
  }

  // The down core has its own check and its own codes, but AI howling is refused with -65 in both
  // directions. The limiter is the fifth entry of downSwitch, index 4.
  const struct {
    const char* name;
    std::function<void(AudioVqeVoiceParam&)> edit;
    int32_t code;
  } down[] = {
      {"defaults pass", [](AudioVqeVoiceParam&) {}, 0},
      {"rate 8,000", [](AudioVqeVoiceParam& p) { p.downSampleRate = 8000; }, -160},
      {"FFT 2048", [](AudioVqeVoiceParam& p) { p.downFftSize = 2048; }, -161},
      {"first switch 2", [](AudioVqeVoiceParam& p) { p.downSwitch[0] = 2; }, -162},
      {"limiter switch 2", [](AudioVqeVoiceParam& p) { p.downSwitch[4] = 2; }, -166},
      {"down setting 2", [](AudioVqeVoiceParam& p) { p.downSetting = 2; }, -167},
      {"AI howling 2", [](AudioVqeVoiceParam& p) { p.aiHowlingSwitch = 2; }, -65},
  };
  for (const auto& c : down) {
    // The base record here is the down default, which the first case shows to be accepted
    // unedited.
    AudioVqeVoiceParam p = AudioVqeVoiceDefaultDownParam();
    c.edit(p);
    EXPECT_EQ(AudioVqeVoiceDownParamCheck(&p), c.code) << c.name;
  }
}

// Covers the size query first, then set-up with bad arguments, one byte too little and finally
// enough memory, and repeats the set-up part for the down core.
TEST(CoreInit, ArgumentCodesAndShortMemory) {
  AudioVqeVoiceParam p = UpRecord(16000);
  AudioVqeVoiceSize size;
  EXPECT_EQ(AudioVqeVoiceGetSize(nullptr, &p), -1);
  // One byte past an aligned structure is misaligned but not null, so this reaches the alignment
  // check. The pointer is only passed on and must be refused before anything is written through
  // it.
  EXPECT_EQ(AudioVqeVoiceGetSize(reinterpret_cast<AudioVqeVoiceSize*>(
                                     reinterpret_cast<uint8_t*>(&size) + 1), &p), -2);
  EXPECT_EQ(AudioVqeVoiceGetSize(&size, nullptr), -3);
  // Offset 4 in an 8-byte aligned buffer is aligned to 4 but not to 8. The extra 8 bytes leave
  // room for the shifted copy.
  alignas(8) uint8_t shifted[sizeof(AudioVqeVoiceParam) + 8];
  // The copy is a valid record, so its address is the only reason for a refusal.
  std::memcpy(shifted + 4, &p, sizeof(p));
  EXPECT_EQ(AudioVqeVoiceGetSize(&size, reinterpret_cast<AudioVqeVoiceParam*>(shifted + 4)), -4);
  ASSERT_EQ(AudioVqeVoiceGetSize(&size, &p), 0);
  EXPECT_GE(size.scratchBytes, kAudioVqeVoiceMinScratch + kAudioVqeVoiceScratchMargin);

  // The fill value 0xEE makes a stray write visible in the comparison further down.
  std::vector<uint8_t> mem(size.stateBytes, 0xEE);
  // Left uninitialised on purpose of the order below: its fields are read only after a set-up is
  // expected to have filled them.
  alignas(8) AudioVqeVoiceFrameInfo info;
  EXPECT_EQ(AudioVqeVoiceInit(nullptr, &info, size.stateBytes, &p), -10);
  EXPECT_EQ(AudioVqeVoiceInit(mem.data(), &info, size.stateBytes, nullptr), -11);
  EXPECT_EQ(AudioVqeVoiceInit(mem.data(), &info, size.stateBytes,
                              reinterpret_cast<AudioVqeVoiceParam*>(shifted + 4)), -12);
  EXPECT_EQ(AudioVqeVoiceInit(mem.data(), nullptr, size.stateBytes, &p), -15);
  EXPECT_EQ(AudioVqeVoiceInit(mem.data(), reinterpret_cast<AudioVqeVoiceFrameInfo*>(shifted + 4),
                              size.stateBytes, &p), -16);
  // A record that fails the parameter check makes set-up return the check's own code, here -46 for
  // mode 0, as in the table above.
  AudioVqeVoiceParam bad = p;
  bad.procMode = 0;
  EXPECT_EQ(AudioVqeVoiceInit(mem.data(), &info, size.stateBytes, &bad), -46);
  // One byte short fails and writes nothing.
  EXPECT_EQ(AudioVqeVoiceInit(mem.data(), &info, size.stateBytes - 1, &p), -14);
  // The same memory went through the earlier refused calls with a valid core pointer, so this loop
  // covers those as well as the short one.
  for (uint8_t b : mem) ASSERT_EQ(b, 0xEE);
  EXPECT_EQ(AudioVqeVoiceInit(mem.data(), &info, size.stateBytes, &p), 0);
  // These are the values a caller finds in the frame information after set-up, before any frame
  // has run.
  EXPECT_EQ(info.first, 64u);
  EXPECT_EQ(info.micHealth, 1);
  EXPECT_EQ(info.fftSize, 512u);
  EXPECT_EQ(info.results[6], 999.0f);

  AudioVqeVoiceParam d = AudioVqeVoiceDefaultDownParam();
  // size is reused, so from here on it holds the needs of the down core.
  ASSERT_EQ(AudioVqeVoiceDownGetSize(&size, &d), 0);
  std::vector<uint8_t> down(size.stateBytes);
  EXPECT_EQ(AudioVqeVoiceDownInit(nullptr, &info, size.stateBytes, &d), -130);
  EXPECT_EQ(AudioVqeVoiceDownInit(down.data(), &info, size.stateBytes, nullptr), -131);
  EXPECT_EQ(AudioVqeVoiceDownInit(down.data(), nullptr, size.stateBytes, &d), -132);
  // Short memory has the same code, -14, in both cores, while the null arguments have codes of
  // their own.
  EXPECT_EQ(AudioVqeVoiceDownInit(down.data(), &info, size.stateBytes - 1, &d), -14);
  EXPECT_EQ(AudioVqeVoiceDownInit(down.data(), &info, size.stateBytes, &d), 0);
  EXPECT_EQ(info.fftSize, 1024u);
  EXPECT_EQ(info.flags16[0], 1);
}

// A module's failure reaches the caller as its code minus its base, so the
// base must say which module failed: unique within each sequence, and the
// same for a module's settings as for its set-up and in both cores. (The
// down core's PMWF set-up alone reports with a base of its own.)
TEST(CoreModuleSteps, EveryBaseNamesOneModule) {
  // Views each step table as a pointer and a count, so the same loops can walk tables of different
  // lengths.
  struct Sequence {
    const char* name;
    const AudioVqeVoiceModuleStep* steps;
    int count;
  };
  const Sequence sequences[] = {
      {"up set-up", kAudioVqeVoiceUpInit, kAudioVqeVoiceUpInitSteps},
      {"up settings", kAudioVqeVoiceUpSettings, kAudioVqeVoiceUpSettingsSteps},
      {"down set-up", kAudioVqeVoiceDownInit, kAudioVqeVoiceDownInitSteps},
      {"down settings", kAudioVqeVoiceDownSettings, kAudioVqeVoiceDownSettingsSteps},
  };
  // Linear search for a module's base. A module that is absent yields -1, which then differs from
  // the base it is compared with, so a missing step also fails the test.
  auto baseIn = [](const Sequence& s, AudioVqeVoiceModule m) {
    for (int i = 0; i < s.count; ++i) {
      if (s.steps[i].module == m) return s.steps[i].base;
    }
    return -1;
  };
  for (const Sequence& s : sequences) {
    for (int i = 0; i < s.count; ++i) {
      // Starting at i + 1 compares each pair once and leaves out a step against itself; four steps
      // would give six comparisons.
      for (int j = i + 1; j < s.count; ++j) {
        EXPECT_NE(s.steps[i].base, s.steps[j].base)
            << s.name << ": modules " << s.steps[i].module << " and " << s.steps[j].module
            << " share a base";
      }
    }
  }
  // The indexes follow the order of the array above, so reordering it would silently compare other
  // tables. The down set-up at index 2 is left out because of its separate PMWF base.
  const Sequence& upInit = sequences[0];
  const Sequence& upSettings = sequences[1];
  const Sequence& downSettings = sequences[3];
  // Walks the settings and looks each module up in the set-up, so a module with settings must also
  // have a set-up step. A module found only in the set-up is not compared.
  for (int i = 0; i < upSettings.count; ++i) {
    const AudioVqeVoiceModuleStep& step = upSettings.steps[i];
    EXPECT_EQ(step.base, baseIn(upInit, step.module))
        << "module " << step.module << ": up settings and set-up bases differ";
  }
  // The up settings were just matched with the up set-up, so agreement here ties the down settings
  // to both.
  for (int i = 0; i < downSettings.count; ++i) {
    const AudioVqeVoiceModuleStep& step = downSettings.steps[i];
    EXPECT_EQ(step.base, baseIn(upSettings, step.module))
        << "module " << step.module << ": settings bases differ between the cores";
  }
  EXPECT_EQ(baseIn(upSettings, kAudioVqeVoiceModAinr), kAudioVqeVoiceAinrBase)
      << "the AI noise reduction reports with the base its frame stage uses";
}

// Refusals come first and the accepted call last on the same core, which also shows that a refused
// record does not make the core unusable.
TEST(CoreSetParam, CodesAndLayoutLimits) {
  Core c(UpRecord(16000));
  ASSERT_EQ(c.init(), 0);
  AudioVqeVoiceParam p = UpRecord(16000);
  EXPECT_EQ(AudioVqeVoiceSetParam(nullptr, &p), -20);
  EXPECT_EQ(AudioVqeVoiceSetParam(c.core(), nullptr), -21);
  EXPECT_EQ(AudioVqeVoiceSetSwitch(nullptr, &p), -10);
  EXPECT_EQ(AudioVqeVoiceSetSwitch(c.core(), nullptr), -11);
  AudioVqeVoiceParam bad = p;
  // The parameter check applies to later records too: a switch value of 3 gets the same -53 as the
  // value 2 in the table.
  bad.pmwfSwitch = 3;
  EXPECT_EQ(AudioVqeVoiceSetParam(c.core(), &bad), -53);
  // The record is valid in itself. It is refused because 48 kHz needs more bands than a core laid
  // out for 16 kHz has.
  AudioVqeVoiceParam other = UpRecord(48000);
  EXPECT_EQ(AudioVqeVoiceSetParam(c.core(), &other), -14) << "a record must fit the layout";
  EXPECT_EQ(AudioVqeVoiceSetParam(c.core(), &p), 0);
  // Zeroed memory does not hold the identity word, which gives -23. The block is far smaller than
  // a real state, whose filter bank alone takes 26 x 12 x 32 floats, so the call has to stop at
  // the header.
  std::vector<uint8_t> blank(4096, 0);
  EXPECT_EQ(AudioVqeVoiceSetParam(blank.data(), &p), -23);

  // The guard takes effect only with echo cancellation and a noise reduction.
  p.guardSwitch = 1;
  // The record asks for the guard in all three steps, and only the other switches change, so
  // sw.guard shows the effective value rather than the requested one.
  p.aecSwitch = 0;
  p.pmwfSwitch = 1;
  ASSERT_EQ(AudioVqeVoiceSetSwitch(c.core(), &p), 0);
  EXPECT_EQ(c.state()->sw.guard, 0);
  p.aecSwitch = 1;
  ASSERT_EQ(AudioVqeVoiceSetSwitch(c.core(), &p), 0);
  EXPECT_EQ(c.state()->sw.guard, 1);
  // Echo cancellation stays on here, so the missing noise reduction alone must turn the guard off.
  p.pmwfSwitch = 0;
  p.ainrSwitch = 0;
  ASSERT_EQ(AudioVqeVoiceSetSwitch(c.core(), &p), 0);
  EXPECT_EQ(c.state()->sw.guard, 0);
}

TEST(CorePipeline, RefusalCodes) {
  struct Case {
    const char* name;
    // A function rather than a data edit, because some cases damage the state or the channel
    // record and others call Apply with bad arguments.
    std::function<int32_t(Core&)> run;
    int32_t code;
  };
  // Direct calls pass the address of the Core as scratch with a claimed size of 1 << 30. It only
  // has to be non-null: those bytes are not there to use, so such a call must be refused before
  // scratch is written. Every damaged guard gives -97, wherever it lies, while a damaged identity
  // gives -96.
  const Case cases[] = {
      {"no state", [](Core& c) { return AudioVqeVoiceApply(nullptr, &c.info(), &c.transit(), &c, 1u << 30); }, -95},
      {"no channel record", [](Core& c) { return AudioVqeVoiceApply(c.core(), &c.info(), nullptr, &c, 1u << 30); }, -98},
      {"no frame information", [](Core& c) { return AudioVqeVoiceApply(c.core(), nullptr, &c.transit(), &c, 1u << 30); }, -107},
      {"channel record misaligned",
       [](Core& c) {
         // Two bytes off an aligned address is not null, so this gets past the -98 check to the
         // alignment check.
         return AudioVqeVoiceApply(c.core(), &c.info(),
                                   reinterpret_cast<OXE_VqeDataTransit*>(reinterpret_cast<uint8_t*>(&c.transit()) + 2),
                                   &c, 1u << 30);
       },
       -99},
      {"frame information misaligned",
       [](Core& c) {
         // An offset of 4 shows that 4-byte alignment is not enough for the frame information.
         return AudioVqeVoiceApply(c.core(),
                                   reinterpret_cast<AudioVqeVoiceFrameInfo*>(reinterpret_cast<uint8_t*>(&c.info()) + 4),
                                   &c.transit(), &c, 1u << 30);
       },
       -108},
      {"identity damaged", [](Core& c) { c.state()->identity ^= 1; return c.Apply(); }, -96},
      {"first guard damaged", [](Core& c) { c.state()->guard0 = 0; return c.Apply(); }, -97},
      {"record guard damaged", [](Core& c) { c.state()->guard2 = 0; return c.Apply(); }, -97},
      {"end guard damaged", [](Core& c) { *c.state()->guardEnd = 1; return c.Apply(); }, -97},
      {"8-byte guard damaged", [](Core& c) { *c.state()->guard8[1] = 0; return c.Apply(); }, -97},
      {"reference missing", [](Core& c) { c.transit().channel[0] = nullptr; return c.Apply(); }, -101},
      {"microphone misaligned", [](Core& c) { c.transit().channel[1] = c.mic() + 1; return c.Apply(); }, -102},
      {"output missing", [](Core& c) { c.transit().channel[OXE_VQE_OUTPUT_BASE] = nullptr; return c.Apply(); }, -103},
      {"output misaligned",
       [](Core& c) {
         // Two samples are 4 bytes, so 4-byte alignment is refused for a channel as well. The
         // const_cast is needed because out() gives read-only access while the channel record
         // holds writable pointers.
         c.transit().channel[OXE_VQE_OUTPUT_BASE] = const_cast<int16_t*>(c.out()) + 2;
         return c.Apply();
       },
       -104},
      {"no scratch", [](Core& c) { return AudioVqeVoiceApply(c.core(), &c.info(), &c.transit(), nullptr, 1u << 30); }, -106},
      {"scratch too small", [](Core& c) { return AudioVqeVoiceApply(c.core(), &c.info(), &c.transit(), &c, 100); }, -105},
  };
  for (const Case& k : cases) {
    // A new core per case, since several cases leave a broken guard or identity behind.
    Core c(UpRecord(16000));
    ASSERT_EQ(c.init(), 0);
    // A planted value that must survive: a refused call may not write a stage marker.
    c.info().stageMarker = 77;
    EXPECT_EQ(k.run(c), k.code) << k.name;
    // The state is read through the fixture, so this also works for the case that passed a null
    // state to Apply.
    EXPECT_EQ(c.state()->frameCounter, 0u) << k.name << ": a refused frame changes nothing";
    EXPECT_EQ(c.info().stageMarker, 77) << k.name;
  }
}

TEST(CorePipeline, StageResultRule) {
  // A stage code of 0 continues, a code equal to the stage's base skips to synthesis without an
  // error, and the other codes end the frame. The reported result is the code minus the base: -3
  // with a PMWF base of 450 gives -453. The last row shows that a positive code other than the
  // base is a failure too.
  const struct {
    int32_t code;
    int32_t base;
    AudioVqeVoiceStageFlow flow;
    int32_t result;
  } cases[] = {
      {0, kAudioVqeVoicePmwfBase, AudioVqeVoiceStageFlow::kContinue, 0},
      {kAudioVqeVoicePmwfBase, kAudioVqeVoicePmwfBase, AudioVqeVoiceStageFlow::kSkipToSynthesis, 0},
      {kAudioVqeVoiceAinrBase, kAudioVqeVoiceAinrBase, AudioVqeVoiceStageFlow::kSkipToSynthesis, 0},
      {-3, kAudioVqeVoicePmwfBase, AudioVqeVoiceStageFlow::kEndFrame, -453},
      {-21, kAudioVqeVoiceGuardBase, AudioVqeVoiceStageFlow::kEndFrame, -321},
      {5, kAudioVqeVoiceHowlingFrameBase, AudioVqeVoiceStageFlow::kEndFrame, -1345},
  };
  for (const auto& c : cases) {
    // Starts at 0, so for the two flows that are not failures the test accepts a result that was
    // either written as 0 or left alone.
    int32_t result = 0;
    EXPECT_EQ(AudioVqeVoiceStageResult(c.code, c.base, &result), c.flow) << c.code;
    EXPECT_EQ(result, c.result) << c.code;
  }
}

// Every stage off: the output is the input delayed by W - H samples; only
// the component at exactly 8 kHz (the zeroed bin N/2) is lost, so a signal
// without it comes back to within a rounding step.
TEST(CorePipeline, PassThroughDelayAt16kHz) {
  // The delay depends on the FFT size: 320 samples are 20 ms at 16 kHz and 768 samples are 48 ms.
  const struct {
    uint16_t fft;
    int delay;
  } cases[] = {{512, 320}, {1024, 768}};
  for (const auto& k : cases) {
    Core c(UpRecord(16000, k.fft));
    ASSERT_EQ(c.init(), 0);
    const uint32_t n = c.frame();
    // A length of 40 whole frames lets the output match the input in size and makes the frame
    // counter checked below exactly 40. The highest tone, 4700 Hz, stays well away from the lost 8
    // kHz bin.
    const std::vector<int16_t> in = Tones(16000, n * 40, {440.0, 1250.0, 3100.0, 4700.0}, 4000.0);
    const std::vector<int16_t> out = c.Process(in);
    ASSERT_EQ(out.size(), in.size());
    // Before the delay only the leak of the removed 8 kHz bin shows.
    for (int i = 0; i < k.delay; ++i) ASSERT_LE(std::abs(out[i]), 4) << "sample " << i;
    int maxErr = 0;
    // Skips one more frame after the delay, so the abrupt start of the tones is not measured. It
    // also keeps i - k.delay at n or above, inside the input.
    for (size_t i = k.delay + n; i < out.size(); ++i) {
      maxErr = std::max(maxErr, std::abs(out[i] - in[i - k.delay]));
    }
    EXPECT_LE(maxErr, 2) << "FFT " << k.fft;
    EXPECT_EQ(c.info().stageMarker, kAudioVqeVoiceMarkComplete);
    EXPECT_EQ(c.info().frameCounter, 40u);
    EXPECT_EQ(c.info().sampleRate, 16000u);
    // A 16 kHz core never touches the three-band filter bank.
    for (const auto& fb : c.state()->filterBank) {
      // Both histories would be filled by the bank, but checking the analysis side is enough to
      // see whether input was fed to it.
      for (const auto& h : fb.analysis) {
        for (float v : h) ASSERT_EQ(v, 0.0f);
      }
    }
  }
}

// At 48 kHz the three-band filter bank adds its own 46 samples to the band
// delay of 320 samples at 16 kHz (960 at 48 kHz): an impulse comes back
// 1,006 samples later. The bank's phase is not linear, so a 1 kHz tone
// matches best about three samples later still, at its original level.
TEST(CorePipeline, PassThroughAt48kHz) {
  constexpr int kDelay = 1006;
  // Three neighbouring positions cover the three remainders modulo 3, because a three-band split
  // at 48 kHz works on every third sample per band. The delay must not depend on the remainder.
  for (int pos : {2400, 2401, 2402}) {
    Core c(UpRecord(48000));
    ASSERT_EQ(c.init(), 0);
    // 5,760 samples leave enough room: the latest impulse, at 2402, is expected back at 3408.
    std::vector<int16_t> in(480 * 12, 0);
    in[pos] = 16000;
    const std::vector<int16_t> out = c.Process(in);
    size_t peak = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      // Compares magnitudes, so a peak of either sign counts. The strict comparison keeps the
      // earliest of equal peaks.
      if (std::abs(out[i]) > std::abs(out[peak])) peak = i;
    }
    EXPECT_EQ(static_cast<int>(peak) - pos, kDelay) << "impulse at " << pos;
  }

  Core c(UpRecord(48000));
  ASSERT_EQ(c.init(), 0);
  const uint32_t n = c.frame();
  // The impulse part above uses 480 as a fixed frame length, and this confirms it.
  ASSERT_EQ(n, 480u);
  const std::vector<int16_t> in = Tones(48000, n * 30, {1000.0}, 8000.0);
  const std::vector<int16_t> out = c.Process(in);
  double bestSnr = -100;
  int bestLag = 0;
  // Tries 21 lags, 996 to 1016. That is less than the 48-sample period of 1 kHz at 48 kHz, so the
  // tone cannot also match a whole period away.
  for (int lag = kDelay - 10; lag <= kDelay + 10; ++lag) {
    double err = 0, sig = 0;
    // The start, 1006 + 20 + 960 = 1986, is the same for every lag, so the ratios compare equal
    // stretches. Even the largest lag reads from index 970, past the start of the tone.
    for (size_t i = kDelay + 20 + 2 * n; i < out.size(); ++i) {
      const double d = out[i] - in[i - lag];
      err += d * d;
      sig += static_cast<double>(in[i - lag]) * in[i - lag];
    }
    // The error includes any level difference, so a high ratio needs the right level as well as
    // the right lag. At 25 dB the error energy is about 1/316 of the signal's.
    const double snr = 10.0 * std::log10(sig / err);
    if (snr > bestSnr) {
      bestSnr = snr;
      bestLag = lag;
    }
  }
  EXPECT_GT(bestSnr, 25.0);
  // The accepted lags are 1006 to 1010, which leaves a step or so around the expected three extra
  // samples.
  EXPECT_GE(bestLag, kDelay);
  EXPECT_LE(bestLag, kDelay + 4);
}

TEST(CorePipeline, GainVolumeAndReferenceGain) {
  // Microphone gain 200 % doubles the signal.
  AudioVqeVoiceParam p = UpRecord(16000);
  // The gain acts only with its switch on; 200 is stored as the factor 2.0.
  p.gainSwitch = 1;
  p.gain = 200;
  Core g(p);
  ASSERT_EQ(g.init(), 0);
  const std::vector<int16_t> in = Tones(16000, 160 * 20, {500.0}, 3000.0);
  std::vector<int16_t> out = g.Process(in);
  // Starts at 640, four frames in, well after the 320-sample delay. The doubled peak of 6000 is
  // far from saturation, and the tolerance of 3 allows for input rounding being doubled too.
  for (size_t i = 640; i < out.size(); ++i) ASSERT_NEAR(out[i], 2 * in[i - 320], 3) << i;

  // Output volume 50 % halves it, truncating toward zero.
  p = UpRecord(16000);
  // The volume needs no switch of its own, unlike the microphone gain.
  p.outputVolume = 50;
  Core v(p);
  ASSERT_EQ(v.init(), 0);
  out = v.Process(in);
  // Integer division in C++ truncates toward zero as well, so the expected value follows the same
  // rule; the tolerance covers the rounding of the filter path.
  for (size_t i = 640; i < out.size(); ++i) ASSERT_NEAR(out[i], in[i - 320] / 2, 2) << i;

  // Reference gain: rounding half away from zero, saturation.
  Core r(UpRecord(16000));
  ASSERT_EQ(r.init(), 0);
  // 3 at 50 % is 1.5 and becomes 2, -3 becomes -2, and 101 at 99 % is 99.99 and becomes 100. 30000
  // at 150 % would be 45000 and is held at 32767.
  const struct {
    int16_t in;
    int16_t gain;
    int16_t out;
  } cases[] = {{-32768, 100, -32768}, {30000, 150, 32767}, {-30000, 150, -32768},
               {3, 50, 2},            {-3, 50, -2},        {101, 99, 100}};
  for (const auto& k : cases) {
    // The gain is applied in place, so the sample has to be set again before each frame; otherwise
    // the previous result would be scaled once more.
    r.ref()[0] = k.in;
    r.transit().refGain = k.gain;
    ASSERT_EQ(r.Apply(), 0);
    EXPECT_EQ(r.ref()[0], k.out) << k.in << " at " << k.gain << " %";
  }
}

// The log callback is a plain function and cannot carry a capture, so it finds its destination
// through this pointer. Null means that lines are dropped.
std::vector<std::string>* g_lines = nullptr;
void CaptureLine(uint32_t, const char* line) {
  if (g_lines != nullptr) g_lines->push_back(line);
}

TEST(CorePipeline, FirstFrameLogAndCounterCap) {
  std::vector<std::string> lines;
  g_lines = &lines;
  OXE_Vqe_LogConfig(4, CaptureLine);
  Core c(UpRecord(16000));
  ASSERT_EQ(c.init(), 0);
  // Discards what the set-up logged, so only lines from the three frames are counted.
  lines.clear();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(c.Apply(), 0);
  int first = 0;
  // A comparison adds 1 or 0, so first ends as the number of matching lines. Three frames must
  // give exactly one.
  for (const auto& l : lines) first += l.find("=====>vqe apply FIRST frame") != std::string::npos;
  EXPECT_EQ(first, 1);

  // One below the cap of 2^30: the first of the next three frames reaches it and the other two
  // must leave it there. Setting the field directly avoids running a billion frames.
  c.state()->frameCounter = (1u << 30) - 1;
  lines.clear();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(c.Apply(), 0);
  EXPECT_EQ(c.state()->frameCounter, 1u << 30);
  EXPECT_EQ(c.info().frameCounter, 1u << 30);
  // A counter that wrapped to 0 would make a later frame look like the first and log the line
  // again.
  for (const auto& l : lines) EXPECT_EQ(l.find("FIRST frame"), std::string::npos);
  // The callback is removed before the pointer is cleared, and both happen before lines goes out
  // of scope, so no later log line can reach a destroyed vector.
  OXE_Vqe_LogConfig(0, nullptr);
  g_lines = nullptr;
}

// With a silent reference the echo canceller's filters stay at zero and its
// limiting never acts, so the microphone passes through bit for bit.
TEST(CorePipeline, EchoCancellerWithSilentReferenceLeavesTheMicrophoneUnchanged) {
  // The two records differ in this switch alone, so a difference in the output can only come from
  // the echo canceller.
  AudioVqeVoiceParam on = UpRecord(16000);
  on.aecSwitch = 1;
  Core a(UpRecord(16000));
  Core b(on);
  ASSERT_EQ(a.init(), 0);
  ASSERT_EQ(b.init(), 0);
  const std::vector<int16_t> in = Tones(16000, 160 * 10, {700.0}, 2000.0);
  // Compares whole vectors with no tolerance, including the first frames where the delay is still
  // filling.
  EXPECT_EQ(a.Process(in), b.Process(in));
}

TEST(CorePipeline, NoAllocationPerFrame) {
  // Both rates are needed because only the 48 kHz core runs the three-band filter bank.
  for (uint32_t rate : {16000u, 48000u}) {
    Core c(UpRecord(rate));
    ASSERT_EQ(c.init(), 0);
    ASSERT_EQ(c.Apply(), 0);  // warm-up: the kernel tables and windows are built once
    // Counting begins after set-up and the warm-up frame, so only the 20 frames in the loop are
    // held to zero allocations.
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(c.Apply(), 0);
    EXPECT_EQ(scope.Count(), 0u) << rate;
  }
}

}  // namespace
