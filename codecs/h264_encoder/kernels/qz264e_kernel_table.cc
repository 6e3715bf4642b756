#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

#include <cstring>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"
#include "support/simd/cpu_features.h"
#include "support/simd/neon.h"

namespace qz264e {

bool KernelNeonNative() { return RTC_NEON_NATIVE != 0; }

void KernelFillTable(KernelFxnTable* t, bool neon) {
  const uint32_t cpu = 0;
  InitPredictFxn(t, cpu);
  InitPixelFxn(t, cpu);
  InitDctFxn(t, cpu);
  InitZigzagFxn(t, cpu);
  InitQuantFxn(t, cpu);
  InitDeblockFxn(t, cpu);
  InitPixelMcFxn(t, cpu);
  if (!neon) return;
  armneon_InitPixelMcFxn_arch64(t, cpu);
  armneon_InitPixelFxn_arch64(t, cpu);
  armneon_InitPredictFxn_arch64(t, cpu);
  armneon_InitDctFxn_arch64(t, cpu);
  armneon_InitZigzagFxn_arch64(t, cpu);
  armneon_InitQuantFxn_arch64(t, cpu);
  armneon_InitDeblockFxn_arch64(t, cpu);
}

void KernelFillContextTable(KernelFxnTable* t) {
  KernelFillTable(t, KernelNeonNative());
  if (!KernelNeonNative()) KernelFillX86(t, rtc_simd::SimdFeatures());
}

namespace {

// The shared steps of the encoder's and the pre-analyser's fill: every plain
// kernel, the context's two words, the log line, then the vector kernels.
// Emulated NEON is correct but no faster than the plain kernels, so only a
// processor that runs NEON itself takes those entries; an x86 processor
// takes the entries of its own vector sets. The choice never changes after
// the context is created.
void FillContext(QZ264ENCODER* ctx, uint64_t user, QZ264E_LogFxn log, const char* neonText) {
  KernelFillTable(&ctx->stKernel, false);
  ctx->uiCpuFlag = 0;
  ctx->iAlign = 16;
  if (log != nullptr) log(user, QZ264E_LOG_INFO, neonText);
  KernelFillContextTable(&ctx->stKernel);
}

}  // namespace

}  // namespace qz264e

void QZ264E_InitArch(QZ264ENCODER* enc, const QZ264E_InitParam* init) {
  qz264e::FillContext(enc, init->pUserData, init->LogFxn,
                      "------------- enable ENC NEON asm --------------\n");
}

void QZ264PreA_InitArch(QZ264ENCODER* prea, const QZ264PreA_InitParam* init) {
  qz264e::FillContext(prea, init->pUserData, init->LogFxn,
                      "-------------- enable ENC NEON asm --------------\n");
}
