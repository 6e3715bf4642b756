// Checker of the decoder object's kernel family: every entry of the NEON
// table against the plain table on random and edge inputs, bit for bit,
// with guard bytes around every output to catch writes out of bounds. The
// NEON entries run natively on ARM and through SIMDe's emulation elsewhere.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/kernels/qz265d_copy_kernels.h"
#include "codecs/h265_decoder/qz265d_kernel_table.h"

namespace {

// Runs the copy and padding kernels in place on seeded pseudo-random planes and checks the bytes
// they should write as well as those they should leave alone. For the table's block copy, two
// equally seeded planes start out identical, one goes through each table, and the whole buffers
// are compared, guards included. CopyRows2d and PadPlane are checked against values worked out
// from the coordinates instead.
constexpr uint8_t kGuard = 0xCD;
constexpr int32_t kGuardBytes = 64;

// A plane of `rows` rows of `stride` bytes with guard bytes before and after.
class GuardedPlane {
 public:
  GuardedPlane(int32_t stride, int32_t rows, uint32_t seed)
      : stride_(stride), bytes_(static_cast<size_t>(stride) * rows + 2 * kGuardBytes, kGuard) {
    std::mt19937 random(seed);
    // Only the interior is overwritten, so both guards keep kGuard. A stride of 80 with 64 rows
    // gives 5120 random bytes inside a 5248-byte buffer.
    for (size_t i = kGuardBytes; i < bytes_.size() - kGuardBytes; ++i) {
      bytes_[i] = static_cast<uint8_t>(random());
    }
  }
  uint8_t* Data() { return bytes_.data() + kGuardBytes; }
  bool GuardsIntact() const {
    for (int32_t i = 0; i < kGuardBytes; ++i) {
      if (bytes_[i] != kGuard || bytes_[bytes_.size() - 1 - i] != kGuard) {
        return false;
      }
    }
    return true;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int32_t Stride() const { return stride_; }

 private:
  int32_t stride_;
  std::vector<uint8_t> bytes_;
};

TEST(KernelChecker, BlockCopiesMatchThePlainCopyOnEverySize) {
  QZ265D_KernelTable plain{};
  QZ265D_KernelTable neon{};
  QZ265D_FillKernelTablePlain(&plain);
  // The plain fill comes first so that a slot the NEON fill leaves alone still holds a callable
  // kernel. The ASSERT_NE below then shows that Copy2d was really replaced; otherwise the plain
  // copy would be compared with itself.
  QZ265D_FillKernelTablePlain(&neon);
  QZ265D_FillKernelTableNeon(&neon);
  ASSERT_NE(neon.Copy2d, plain.Copy2d) << "the NEON table has its own block copy";
  const int32_t sizes[][2] = {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {64, 32}, {32, 64}, {4, 4}, {1, 1}, {17, 3}};
  const int32_t strides[] = {64, 80, 208};
  uint32_t seed = 1;
  for (const auto& size : sizes) {
    for (int32_t stride : strides) {
      if (stride < size[0]) {
        continue;
      }
      GuardedPlane source(stride, size[1], seed++);
      // The seed is not advanced here, so this plane and the next start equal while the source
      // differs: the first round uses 1 for the source and 2 for both destinations.
      GuardedPlane expected(stride, size[1], seed);
      GuardedPlane actual(stride, size[1], seed++);
      plain.Copy2d(source.Data(), expected.Data(), size[0], size[1], stride);
      neon.Copy2d(source.Data(), actual.Data(), size[0], size[1], stride);
      EXPECT_TRUE(actual.GuardsIntact()) << size[0] << "x" << size[1] << " stride " << stride;
      EXPECT_EQ(actual.Bytes(), expected.Bytes()) << size[0] << "x" << size[1] << " stride " << stride;
      // The copy moves exactly the block: every byte right of it is kept.
      for (int32_t y = 0; y < size[1]; ++y) {
        for (int32_t x = 0; x < stride; ++x) {
          // Inside the block the wanted value comes from the source, so an error shared by both
          // copies fails too.
          const uint8_t want = x < size[0] ? source.Data()[y * stride + x] : expected.Data()[y * stride + x];
          ASSERT_EQ(actual.Data()[y * stride + x], want) << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST(KernelChecker, RowCopyCopiesAnyShape) {
  GuardedPlane source(48, 5, 3);
  GuardedPlane dest(48, 5, 4);
  // The snapshot includes the guards, hence the kGuardBytes offset when it is indexed below.
  const std::vector<uint8_t> before = dest.Bytes();
  CopyRows2d(source.Data(), dest.Data(), 13, 5, 48);
  EXPECT_TRUE(dest.GuardsIntact());
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 48; ++x) {
      const uint8_t want = x < 13 ? source.Data()[y * 48 + x] : before[kGuardBytes + y * 48 + x];
      ASSERT_EQ(dest.Data()[y * 48 + x], want) << x << "," << y;
    }
  }
}

// A 6x4 picture in a plane with margins of 3 columns and 2 rows.
struct PaddedPicture {
  static constexpr int32_t kWidth = 6, kHeight = 4, kMarginX = 3, kMarginY = 2;
  static constexpr int32_t kStride = kWidth + 2 * kMarginX;
  GuardedPlane plane{kStride, kHeight + 2 * kMarginY, 9};
  // The origin lies 2 * 12 + 3 = 27 bytes into the 96-byte plane, so At(-3, -2) is its first byte
  // and At(8, 5) its last.
  uint8_t* Origin() { return plane.Data() + kMarginY * kStride + kMarginX; }
  uint8_t At(int32_t x, int32_t y) { return Origin()[y * kStride + x]; }
};

TEST(PadPlane, MarginsTakeTheNearestPictureSample) {
  PaddedPicture p;
  PadPlane(0, p.Origin(), PaddedPicture::kWidth, PaddedPicture::kHeight, PaddedPicture::kStride,
           PaddedPicture::kMarginX, PaddedPicture::kMarginY);
  EXPECT_TRUE(p.plane.GuardsIntact());
  for (int32_t y = -2; y < 6; ++y) {
    for (int32_t x = -3; x < 9; ++x) {
      // Clamping both coordinates also covers the corners: (8, -2) must equal picture sample (5,
      // 0).
      const int32_t cx = x < 0 ? 0 : (x > 5 ? 5 : x);
      const int32_t cy = y < 0 ? 0 : (y > 3 ? 3 : y);
      ASSERT_EQ(p.At(x, y), p.At(cx, cy)) << "margin sample " << x << "," << y;
    }
  }
}

TEST(PadPlane, WithTheSwitchOnlyTopAndBottomAreExtended) {
  PaddedPicture p;
  // Saved before the call because PadPlane works in place.
  std::vector<uint8_t> leftColumn;
  for (int32_t y = 0; y < 4; ++y) {
    leftColumn.push_back(p.At(-1, y));
  }
  PadPlane(1, p.Origin(), PaddedPicture::kWidth, PaddedPicture::kHeight, PaddedPicture::kStride,
           PaddedPicture::kMarginX, PaddedPicture::kMarginY);
  for (int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(p.At(-1, y), leftColumn[static_cast<size_t>(y)]) << "left margin untouched in row " << y;
  }
  // x spans the full stride, so a corner such as (-3, -1) must repeat the margin byte at (-3, 0),
  // not picture sample (0, 0).
  for (int32_t x = -3; x < 9; ++x) {
    EXPECT_EQ(p.At(x, -1), p.At(x, 0)) << "top margin, margins included";
    EXPECT_EQ(p.At(x, 5), p.At(x, 3)) << "bottom margin, margins included";
  }
  EXPECT_TRUE(p.plane.GuardsIntact());
}

}  // namespace
