#include <cstdint>

#include <gtest/gtest.h>

#include "support/simd/neon.h"

// The NEON header must give working intrinsics on this machine, native or
// emulated: a saturating add and a widening multiply-accumulate, the kinds of
// operation the codec and DSP kernels lean on.
TEST(NeonHeader, IntrinsicsComputeOnThisMachine) {
  const int16_t a[8] = {32767, -32768, 1, 2, 3, 4, 5, 6};
  const int16_t b[8] = {1, -1, 1, 1, 1, 1, 1, 1};
  int16_t sum[8];
  vst1q_s16(sum, vqaddq_s16(vld1q_s16(a), vld1q_s16(b)));
  EXPECT_EQ(sum[0], 32767) << "saturating add must clamp high";
  EXPECT_EQ(sum[1], -32768) << "saturating add must clamp low";
  EXPECT_EQ(sum[7], 7);

  const int16_t x[4] = {1000, -2000, 3000, 30000};
  int32_t acc[4] = {1, 2, 3, 4};
  int32x4_t r = vmlal_s16(vld1q_s32(acc), vld1_s16(x), vdup_n_s16(3));
  vst1q_s32(acc, r);
  EXPECT_EQ(acc[0], 3001);
  EXPECT_EQ(acc[1], -5998);
  EXPECT_EQ(acc[3], 90004) << "multiply-accumulate must widen before adding";
}
