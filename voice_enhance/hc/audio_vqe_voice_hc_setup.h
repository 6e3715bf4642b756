// Set-up of the howling control: the size of the howling object with its two
// network instances, their initialisation, the binding of the network
// parameter blocks, and the check and load of the howling parameter record.
//
// Memory: the howling object (1,484,800 bytes at 16 kHz, 2,355,392 at 48 kHz),
// then network instance 1 and 2 (272,696 or 817,960 bytes each), each 8-byte
// aligned, 24 bytes of slack in all. The parameter blocks are used in place
// and must outlive the object (the interface keeps them). Single thread.
#ifndef VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_SETUP_H
#define VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_SETUP_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_types.h"

// Byte offsets inside a network parameter block.
struct AudioVoiceVqeHdBlockLayout {
  static constexpr uint32_t kDense1Weights = 0;
  static constexpr uint32_t kDense2Weights = 67080;
  static constexpr uint32_t kGru1InputWeights = 199692;
  static constexpr uint32_t kGru1RecurrentWeights = 212367;
  static constexpr uint32_t kGru2InputWeights = 225042;
  static constexpr uint32_t kGru2RecurrentWeights = 237717;
  static constexpr uint32_t kDense1Bias = 250392;
  static constexpr uint32_t kDense2Bias = 251424;
  static constexpr uint32_t kGru1InputBias = 252452;
  static constexpr uint32_t kGru1RecurrentBias = 253232;
  static constexpr uint32_t kGru2InputBias = 254012;
  static constexpr uint32_t kGru2RecurrentBias = 254792;
  static constexpr uint32_t kDenseScales = 255572;
  static constexpr uint32_t kGru1Scales = 255580;
  static constexpr uint32_t kGru2Scales = 255588;
  static constexpr uint32_t kConv1Weights = 255596;
  static constexpr uint32_t kConv1Bias = 255668;
  static constexpr uint32_t kConv2Weights = 255676;
  static constexpr uint32_t kConv2Bias = 255820;
  static constexpr uint32_t kEnd = 255828;
};

// Sizes of the parts for a rate (16,000 or 48,000; 0 for another).
uint32_t AudioVoiceVqeHdStateBytes(uint32_t rate);
uint32_t AudioVoiceVqeHdNetBytes(uint32_t rate);

// Object size (state + 2 networks + 24) for the record's up rate and the
// scratch a frame needs (204,800). -4 null size, -5 null scratch, a rate
// other than 16,000 or 48,000 -6 - 1200.
int32_t AudioVoiceVqeHdGetSize(const AudioVqeVoiceParam* config, uint32_t* objectSize,
                               uint32_t* scratchSize);
// Initialises the state (failures - 1200: -13 null, -14 misaligned, -52 a
// block smaller than the state's parts), places the two networks after it
// and initialises them (-9/-10 null or misaligned, - 1350 for network 1,
// - 1300 for network 2). `objectBytes` is the memory reserved for all three.
int32_t AudioVoiceVqeHdInit(void* object, uint32_t objectBytes, const AudioVqeVoiceParam* config);
// Loads block 2 into network 2 (failure - 1350), block 1 into network 1
// (failure - 1300), then the record's howling parameters (failure - 1200).
int32_t AudioVoiceVqeHdSetParam(void* object, const AudioVqeVoiceParam* config,
                                const void* block1, const void* block2);

// A network instance of `bytes` bytes: cleared, laid out, tag "ICGB".
int32_t AudioVoiceVqeHdNetInit(AudioVoiceVqeHdNet* net, uint32_t bytes);
// Binds the network to a block of kHdBlockBytes bytes (4-byte aligned): -13
// null or -14 misaligned network, -17 null or -18 misaligned block, -19 a
// scale, bias or convolution weight that is not a finite number (nothing is
// bound then). Tag "QCGB" on success; a loaded network may be loaded again.
int32_t AudioVoiceVqeHdNetLoad(AudioVoiceVqeHdNet* net, const void* block);

// The howling parameters inside a configuration record.
AudioVoiceVqeHdParam AudioVoiceVqeHdParamOf(const AudioVqeVoiceParam* config);
// The record check alone: 0 or the first failing field's code (-27..-39).
int32_t AudioVoiceVqeHdParamCheck(const AudioVoiceVqeHdParam* record);
// Checks and stores the record, gives every band sub-instance its
// partitions and factor and rebuilds their filters. -21/-22 null or
// misaligned state (or band sub-instance), -25/-26 null or misaligned record,
// -42 a sub-instance without its magic, then the record check.
int32_t AudioVoiceVqeHdParamLoad(AudioVoiceVqeHdState* state, const AudioVoiceVqeHdParam* record);

// The state inside a howling object.
AudioVoiceVqeHdState* AudioVoiceVqeHdStateOf(void* object);

#endif  // VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_SETUP_H
