#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

#include "support/simd/neon.h"

namespace {

AudioVqeVoiceKernelTables BuildPlain() {
  AudioVqeVoiceKernelTables t{};
  AudioVqeVoiceFillFftKernelsPlain(&t.fft);
  AudioVqeVoiceFillSpectrumKernelsPlain(&t.spectrum);
  AudioVqeVoiceFillMathKernelsPlain(&t.math);
  AudioVqeVoiceFillBandKernelsPlain(&t.band);
  AudioVqeVoiceFillAecKernelsPlain(&t.aec);
  AudioVqeVoiceFillNrKernelsPlain(&t.nr);
  return t;
}

AudioVqeVoiceKernelTables BuildNeon() {
  // Start from the plain entries so a family that has no NEON version of an
  // entry keeps a working one.
  AudioVqeVoiceKernelTables t = BuildPlain();
  AudioVqeVoiceFillFftKernelsNeon(&t.fft);
  AudioVqeVoiceFillSpectrumKernelsNeon(&t.spectrum);
  AudioVqeVoiceFillMathKernelsNeon(&t.math);
  AudioVqeVoiceFillBandKernelsNeon(&t.band);
  AudioVqeVoiceFillAecKernelsNeon(&t.aec);
  AudioVqeVoiceFillNrKernelsNeon(&t.nr);
  return t;
}

}  // namespace

const AudioVqeVoiceKernelTables& AudioVqeVoiceKernelsPlain() {
  static const AudioVqeVoiceKernelTables table = BuildPlain();
  return table;
}

const AudioVqeVoiceKernelTables& AudioVqeVoiceKernelsNeon() {
  static const AudioVqeVoiceKernelTables table = BuildNeon();
  return table;
}

const AudioVqeVoiceKernelTables& AudioVqeVoiceKernels() {
  // Emulated NEON is correct but no faster than the plain code, so only a
  // processor that executes NEON itself switches to those entries.
  static const AudioVqeVoiceKernelTables& table =
      RTC_NEON_NATIVE ? AudioVqeVoiceKernelsNeon() : AudioVqeVoiceKernelsPlain();
  return table;
}
