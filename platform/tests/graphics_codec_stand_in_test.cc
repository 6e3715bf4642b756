// Pixel-buffer, GPU-texture and hardware-codec stand-ins: the controls the
// engine's tests rely on, and the refusals that keep callers honest (plane
// addresses only under the lock, rows never shorter than the picture,
// texture regions inside their texture, no hardware unless a test asks).
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/pixel_buffer.h"

namespace graphics_codec_stand_in_test {
namespace {

namespace gfx = platform::graphics;
namespace hw = platform::codec;

TEST(PixelBufferStandIn, RefusesImpossibleBuffers) {
  gfx::PixelBufferLayout short_rows;
  // Only the first plane's row length is given. Against a picture 16 wide, 8 bytes are half a luma
  // row.
  short_rows.bytes_per_row[0] = 8;
  struct Case {
    const char* name;
    uint32_t format;
    int32_t width, height;
    const gfx::PixelBufferLayout* layout;
  };
  // Each row has one thing wrong and is otherwise acceptable. The last needs 20000 * 20000 * 4 =
  // 1.6 billion bytes, which still fits a signed 32-bit integer, so it is the size limit that
  // refuses it and not an overflow.
  const Case cases[] = {
      {"zero width", gfx::kPixelFormatI420, 0, 8, nullptr},
      {"negative height", gfx::kPixelFormatNV12Video, 8, -2, nullptr},
      {"unknown format", 0x31323334u, 8, 8, nullptr},
      {"rows shorter than the picture", gfx::kPixelFormatI420, 16, 8, &short_rows},
      {"larger than 256 MiB", gfx::kPixelFormatBGRA, 20000, 20000, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfx::PixelBufferCreate(c.format, c.width, c.height, c.layout), nullptr) << c.name;
  }
}

TEST(PixelBufferStandIn, PlanesOnlyUnderTheLock) {
  gfx::PixelBuffer* buffer = gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 15, 7, nullptr);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(gfx::PixelBufferGetPlaneCount(buffer), 2u);
  // Sizes can be asked for without the lock. 15 x 7 pixels need 8 x 4 chroma pairs, and 8 pairs of
  // 2 bytes make a row of 16.
  EXPECT_EQ(gfx::PixelBufferGetBytesPerRowOfPlane(buffer, 1), 16u) << "odd widths round up";
  EXPECT_EQ(gfx::PixelBufferGetHeightOfPlane(buffer, 1), 4);
  EXPECT_EQ(gfx::PixelBufferGetBaseAddressOfPlane(buffer, 0), nullptr) << "unlocked";
  ASSERT_EQ(gfx::PixelBufferLockBaseAddress(buffer), gfx::kPixelBufferOk);
  EXPECT_NE(gfx::PixelBufferGetBaseAddressOfPlane(buffer, 0), nullptr);
  EXPECT_EQ(gfx::PixelBufferGetBaseAddressOfPlane(buffer, 2), nullptr) << "no third plane";
  EXPECT_EQ(gfx::PixelBufferUnlockBaseAddress(buffer), gfx::kPixelBufferOk);
  // The one lock was already given back on the line before, so this call has nothing to undo.
  EXPECT_NE(gfx::PixelBufferUnlockBaseAddress(buffer), gfx::kPixelBufferOk)
      << "an unlock without lock is refused";
  gfx::PixelBufferSetLockFailure(buffer, -5);
  // The scripted status comes back unchanged. As the lock was not taken, no unlock follows.
  EXPECT_EQ(gfx::PixelBufferLockBaseAddress(buffer), -5);
  gfx::PixelBufferRelease(buffer);
}

TEST(GpuTextureStandIn, NoDeviceByDefaultAndRegionsStayInside) {
  // Holds only as long as tests that ran earlier in the process switched the CPU-backed device off
  // again.
  EXPECT_EQ(gfx::GpuDeviceShared(), nullptr) << "there is no GPU here";
  EXPECT_EQ(gfx::GpuTextureCreate(nullptr, 4, 4, 1, "t"), nullptr);
  // The device is on just long enough to create the texture; the region checks below run after it
  // is off.
  gfx::GpuDeviceSetCpuBacked(true);
  gfx::GpuTexture* texture = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), 4, 3, 2, "uv");
  gfx::GpuDeviceSetCpuBacked(false);
  ASSERT_NE(texture, nullptr);
  std::vector<uint8_t> bytes(64, 5);
  struct Case {
    const char* name;
    int32_t x, y, w, h;
    uint32_t row;
    int32_t result;
  };
  // Two bytes per pixel make a full row 8 bytes, so a row length of 7 is one short, while 4 is
  // exactly enough for the inner region's 2 pixels. On the right edge 3 + 2 passes the width of 4,
  // at the bottom 2 + 2 passes the height of 3.
  const Case cases[] = {
      {"whole texture", 0, 0, 4, 3, 8, gfx::kGpuOk},
      {"inner region", 1, 1, 2, 2, 4, gfx::kGpuOk},
      {"past the right edge", 3, 0, 2, 1, 8, gfx::kGpuBadRegion},
      {"past the bottom", 0, 2, 1, 2, 8, gfx::kGpuBadRegion},
      {"negative origin", -1, 0, 1, 1, 8, gfx::kGpuBadRegion},
      {"row shorter than region", 0, 0, 4, 1, 7, gfx::kGpuBadRegion},
      {"empty region", 0, 0, 0, 1, 8, gfx::kGpuBadRegion},
  };
  for (const Case& c : cases) {
    // Writing and reading must agree on every region, so each case goes through both.
    EXPECT_EQ(gfx::GpuTextureReplaceRegion(texture, c.x, c.y, c.w, c.h, bytes.data(), c.row),
              c.result)
        << c.name;
    EXPECT_EQ(gfx::GpuTextureGetBytes(texture, bytes.data(), c.row, c.x, c.y, c.w, c.h),
              c.result)
        << c.name;
  }
  gfx::GpuTextureRelease(texture);
}

TEST(HwCodecStandIn, NoHardwareUnlessATestChoosesTheFake) {
  // The chosen backend lasts beyond a test, hence a reset at both ends.
  hw::HwCodecReset();
  hw::HwCompressionSession* session = nullptr;
  EXPECT_EQ(hw::HwCompressionSessionCreate(640, 480, hw::kHwCodecH264, &session),
            hw::kHwStatusNoHardware);
  EXPECT_EQ(session, nullptr);
  // No backend is chosen yet, but a width of 0 answers kHwStatusBadArgument: the size is judged
  // before the hardware is looked for.
  EXPECT_EQ(hw::HwCompressionSessionCreate(0, 480, hw::kHwCodecH264, &session),
            hw::kHwStatusBadArgument);
  hw::HwCodecSetBackend(hw::kHwBackendFake);
  ASSERT_EQ(hw::HwCompressionSessionCreate(640, 480, hw::kHwCodecH265, &session),
            hw::kHwStatusOk);
  EXPECT_EQ(hw::HwCodecLiveSessions(), 1);
  // Invalidating does not free the session: the handle can still be passed to calls, which refuse
  // it, and it has to be released before the live count drops to 0.
  hw::HwCompressionSessionInvalidate(session);
  EXPECT_EQ(hw::HwCompressionSessionPrepareToEncodeFrames(session),
            hw::kHwStatusInvalidSession)
      << "an invalidated session does nothing";
  hw::HwCompressionSessionRelease(session);
  EXPECT_EQ(hw::HwCodecLiveSessions(), 0);
  hw::HwCodecReset();
}

}  // namespace
}  // namespace graphics_codec_stand_in_test
