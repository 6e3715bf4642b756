// The block copy screen sharing moves whole frames with: wide vector
// blocks after aligning the destination, a bounded copy for the rest.
// One kernel family with a plain entry (the C library's copy) and a NEON
// entry (native on ARM, SIMDe's emulation elsewhere, so it is built and
// checked everywhere); the table is chosen once, at first use.
#ifndef DATACONF_MCS_MC_MEMCPY_NEON_H
#define DATACONF_MCS_MC_MEMCPY_NEON_H

#include <cstddef>
#include <cstdint>

// Copies `count` bytes when count is non-zero and `dst_size` holds it;
// copies nothing otherwise. Answers `dst`.
void* MacroMemcpyNEON(void* dst, size_t dst_size, const void* src, size_t count);

struct MC_Copy_Kernels {
  void (*copy)(uint8_t* dst, const uint8_t* src, size_t count);
};
// The entries the processor runs best (NEON where native, else plain).
const MC_Copy_Kernels& mc_copy_kernels();
// Each entry on its own, for the checker and the benchmark.
void mc_copy_plain(uint8_t* dst, const uint8_t* src, size_t count);
void mc_copy_neon(uint8_t* dst, const uint8_t* src, size_t count);

#endif  // DATACONF_MCS_MC_MEMCPY_NEON_H
