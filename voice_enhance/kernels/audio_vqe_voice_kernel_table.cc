#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

#include "support/simd/cpu_features.h"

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

AudioVqeVoiceKernelTables BuildAvx2() {
  AudioVqeVoiceKernelTables t = BuildPlain();
  AudioVqeVoiceFillFftKernelsAvx2(&t.fft);
  AudioVqeVoiceFillSpectrumKernelsAvx2(&t.spectrum);
  AudioVqeVoiceFillAecKernelsAvx2(&t.aec);
  AudioVqeVoiceFillNrKernelsAvx2(&t.nr);
  return t;
}

}  // namespace

void AudioVqeVoiceSelectKernels(uint32_t features, AudioVqeVoiceKernelTables* t) {
  using rtc_simd::SimdHas;
  *t = BuildPlain();
  if (SimdHas(features, rtc_simd::kSimdSse2)) {
    // The NEON sources over SIMDe's SSE2 emulation: measured faster than the
    // plain loops for these families (bench/vqe_frame_bench, vqe_aec_bench,
    // vqe_nr_bench). The band kernels measured no faster; the spectrum and
    // maths families are off the measured hot paths. Those stay plain.
    AudioVqeVoiceFillFftKernelsNeon(&t->fft);
    AudioVqeVoiceFillAecKernelsNeon(&t->aec);
    AudioVqeVoiceFillNrKernelsNeon(&t->nr);
  }
  if (SimdHas(features, rtc_simd::kSimdNeon)) *t = AudioVqeVoiceKernelsNeon();
  if (SimdHas(features, rtc_simd::kSimdAvx2)) {
    AudioVqeVoiceFillFftKernelsAvx2(&t->fft);
    AudioVqeVoiceFillSpectrumKernelsAvx2(&t->spectrum);
    AudioVqeVoiceFillAecKernelsAvx2(&t->aec);
    AudioVqeVoiceFillNrKernelsAvx2(&t->nr);
  }
}

const AudioVqeVoiceKernelTables& AudioVqeVoiceKernelsAvx2() {
  static const AudioVqeVoiceKernelTables table = BuildAvx2();
  return table;
}

const AudioVqeVoiceKernelTables& AudioVqeVoiceKernelsPlain() {
  static const AudioVqeVoiceKernelTables table = BuildPlain();
  return table;
}

const AudioVqeVoiceKernelTables& AudioVqeVoiceKernelsNeon() {
  static const AudioVqeVoiceKernelTables table = BuildNeon();
  return table;
}

const AudioVqeVoiceKernelTables& AudioVqeVoiceKernels() {
  static const AudioVqeVoiceKernelTables table = [] {
    AudioVqeVoiceKernelTables t{};
    AudioVqeVoiceSelectKernels(rtc_simd::SimdFeatures(), &t);
    return t;
  }();
  return table;
}
