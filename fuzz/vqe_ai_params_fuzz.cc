// Fuzz target for the voice enhancement's AI parameter blocks, which arrive
// from outside (model files): the interface's checks of a block's type,
// version and length, the AI noise reduction model and the two howling
// network blocks with the howling parameter record, and frames run on
// whatever was accepted. Block contents are the input tiled to the block's
// length, so small seeds reach every byte of a block.
//
// Input: byte 0 picks the path, bytes 1..3 its choices, the rest is the
// pattern.
//   0  OXE_Vqe_SetAIParams on a fresh-enough instance (type, version, length
//      from a table of boundary lengths)
//   1  AI noise reduction model into a core, then frames
//   2  howling blocks and parameter record into a core, then frames
//   3  one howling network loaded and run on a spectrum from the input
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "voice_enhance/ainr/audio_vqe_voice_ainr.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_net.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_setup.h"
#include "voice_enhance/schedule/oxe_vqe_api.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

namespace {

void Tile(uint8_t* dst, size_t n, const uint8_t* pattern, size_t size) {
  if (size == 0) {
    std::memset(dst, 0, n);
    return;
  }
  size_t filled = size < n ? size : n;
  std::memcpy(dst, pattern, filled);
  while (filled < n) {
    const size_t step = filled < n - filled ? filled : n - filled;
    std::memcpy(dst + filled, dst, step);
    filled += step;
  }
}

// A 16 kHz core with AI noise reduction and howling control on.
class Core {
 public:
  Core() {
    p_ = AudioVqeVoiceDefaultUpParam();
    p_.upSampleRate = 16000;
    p_.aiHowlingSwitch = 1;
    p_.ainrSwitch = 1;
    AudioVqeVoiceGetSize(&size_, &p_);
    mem_.assign(size_.stateBytes / 8 + 1, 0);
    scratch_.assign(size_.scratchBytes / 8 + 1, 0);
    AudioVqeVoiceInit(mem_.data(), &info_, size_.stateBytes, &p_);
    transit_.refGain = 100;
    transit_.channel[0] = ref_;
    transit_.channel[1] = mic_;
    transit_.channel[OXE_VQE_OUTPUT_BASE] = out_;
  }
  void* core() { return mem_.data(); }
  AudioVqeVoiceParam* param() { return &p_; }
  void Frames(const uint8_t* data, size_t size, int count) {
    AudioVqeVoiceSetSwitch(mem_.data(), &p_);
    for (int f = 0; f < count; ++f) {
      for (int n = 0; n < 160; ++n) {
        mic_[n] = size > 1 ? static_cast<int16_t>(data[(2 * n + f) % size] << 8 |
                                                  data[(2 * n + 1 + f) % size])
                           : 0;
      }
      AudioVqeVoiceApply(mem_.data(), &info_, &transit_, scratch_.data(), size_.scratchBytes);
    }
  }

 private:
  AudioVqeVoiceParam p_;
  AudioVqeVoiceSize size_{};
  std::vector<uint64_t> mem_, scratch_;
  alignas(8) AudioVqeVoiceFrameInfo info_{};
  alignas(8) OXE_VqeDataTransit transit_{};
  alignas(16) int16_t ref_[160] = {};
  alignas(16) int16_t mic_[160] = {};
  alignas(16) int16_t out_[160] = {};
};

Core& TheCore() {
  static Core core;
  return core;
}

// Lengths around every limit the loader knows.
constexpr int32_t kLengths[] = {1,       3,       4,       5,       100,     531607,
                                531608,  2043489, 2043490, 2043491, 511659,  511660,
                                511661,  40,      2,       1000};

void InterfaceLoad(const uint8_t* d, size_t size) {
  static QZ_VQE_Handle* h = nullptr;
  static int uses = 0;
  // A new instance now and then, so the load-once rules are met afresh.
  if (h == nullptr || ++uses % 64 == 0) {
    if (h != nullptr) QZ_VQE_Destroy(h);
    h = nullptr;
    if (QZ_VQE_CreateHandle(&h) != 0) return;
    QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(16000, 1, 1));
  }
  const int16_t type = static_cast<int16_t>(d[1] % 5);
  const int32_t length = kLengths[d[2] % (sizeof(kLengths) / sizeof(kLengths[0]))];
  static std::vector<uint8_t> buf(2043491);
  Tile(buf.data(), static_cast<size_t>(length), d + 4, size - 4);
  buf[0] = d[3];
  QZ_VQE_AIParams p{type, buf.data(), length};
  QZ_VQE_LoadAIParams(h, (d[1] & 0x80) ? nullptr : &p);
  OXE_Vqe_SetAINRStatus(h, 1);
  OXE_Vqe_SetAiHowlingStatus(h, 1);
  int16_t mic[160] = {}, ref[160] = {};
  QZ_VQE_ApplyBuffers b{mic, 320, nullptr, 0, ref, 320};
  QZ_VQE_Apply(h, &b);
}

void AinrModel(const uint8_t* d, size_t size) {
  static std::vector<uint32_t> block(kAudioVqeVoiceAinrModelBytes / 4);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block.data());
  Tile(bytes, kAudioVqeVoiceAinrModelBytes, d + 4, size - 4);
  Core& c = TheCore();
  c.param()->ainrBlock = bytes;
  if (AudioVqeVoiceAinrParamInit(c.core(), c.param()) == 0) c.Frames(d, size, 2);
  c.param()->ainrBlock = nullptr;
  c.param()->ainrLoaded = 0;
}

void HowlingBlocks(const uint8_t* d, size_t size) {
  static std::vector<uint32_t> blocks(2 * (kHdBlockBytes / 4 + 1));
  uint8_t* b1 = reinterpret_cast<uint8_t*>(blocks.data());
  uint8_t* b2 = b1 + 4 * (kHdBlockBytes / 4 + 1);
  Tile(b1, kHdBlockBytes, d + 4, size - 4);
  Tile(b2, kHdBlockBytes, d + 3, size - 3);
  Core& c = TheCore();
  AudioVqeVoiceParam* p = c.param();
  const AudioVqeVoiceParam& def = AudioVqeVoiceDefaultUpParam();
  std::memcpy(p->howlingSettings, def.howlingSettings, sizeof(p->howlingSettings));
  // Byte 1 edits one byte of the howling parameter record.
  if (d[1] < 20) p->howlingSettings[d[1]] = d[2];
  p->howlingBlock[0] = b1;
  p->howlingBlock[1] = b2;
  if (AudioVqeVoiceHowlingParamInit(c.core(), p, b1, b2) == 0) c.Frames(d, size, 2);
}

void NetworkRun(const uint8_t* d, size_t size) {
  static std::vector<uint64_t> net((kHdNetBytes16k + 7) / 8);
  static std::vector<uint32_t> block(kHdBlockBytes / 4 + 1);
  static std::vector<float> scratch(kHdNetScratchFloats + 16);
  auto* n = reinterpret_cast<AudioVoiceVqeHdNet*>(net.data());
  if (AudioVoiceVqeHdNetInit(n, kHdNetBytes16k) != 0) return;
  uint8_t* b = reinterpret_cast<uint8_t*>(block.data());
  Tile(b, kHdBlockBytes, d + 4, size - 4);
  if (AudioVoiceVqeHdNetLoad(n, b) != 0) return;
  static std::vector<float> spec(1026);
  Tile(reinterpret_cast<uint8_t*>(spec.data()), spec.size() * 4, d + 1, size - 1);
  float mask[kHdMaskBins];
  float* s = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(scratch.data()) + 15) &
                                      ~uintptr_t{15});
  AudioVoiceVqeHdNetRun(n, spec.data(), (d[2] & 1) ? 1024 : 512, mask, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  switch (data[0] % 4) {
    case 0:
      InterfaceLoad(data, size);
      break;
    case 1:
      AinrModel(data, size);
      break;
    case 2:
      HowlingBlocks(data, size);
      break;
    default:
      NetworkRun(data, size);
      break;
  }
  return 0;
}
