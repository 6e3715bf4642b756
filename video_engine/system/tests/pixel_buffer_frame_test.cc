// Frames in pixel buffers: reference keeping across copies, texture sets,
// NV12 copies between buffers, plane description and packing, texture upload
// and read-back, and the checks on sizes and lengths that come from outside.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/pixel_buffer.h"
#include "video_engine/system/frame_errors.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/textures_array.h"
#include "video_engine/system/video_frame.h"

namespace pixel_buffer_frame_test {
namespace {

namespace gfx = platform::graphics;
using oxe_engine::FramePlanes;
using oxe_engine::PixelBufferFrame;
using oxe_engine::TexturesArray;

// Owns one reference of a pixel buffer for the test's lifetime.
struct BufferHolder {
  // Takes over the reference that PixelBufferCreate hands back and adds none, so a held buffer
  // starts with a retain count of 1. A holder must not be copied: both copies would release that
  // single reference.
  explicit BufferHolder(gfx::PixelBuffer* b) : buffer(b) {}
  ~BufferHolder() { gfx::PixelBufferRelease(buffer); }
  gfx::PixelBuffer* buffer;
};

// Fills every plane row with (plane * 64 + row * 8 + column) so misplaced
// rows and planes show.
void Paint(gfx::PixelBuffer* buffer) {
  // The plane addresses are read under the lock. A failed ASSERT returns from Paint alone, not
  // from the test that called it, so the caller goes on with an unpainted buffer.
  ASSERT_EQ(gfx::PixelBufferLockBaseAddress(buffer), gfx::kPixelBufferOk);
  for (size_t p = 0; p < gfx::PixelBufferGetPlaneCount(buffer); ++p) {
    uint8_t* base = gfx::PixelBufferGetBaseAddressOfPlane(buffer, p);
    // Columns run to the stride, not to the picture width, so row padding is painted as well and
    // holds pattern bytes, not zeros, when a padded buffer is packed later.
    const uint32_t stride = gfx::PixelBufferGetBytesPerRowOfPlane(buffer, p);
    for (int32_t r = 0; r < gfx::PixelBufferGetHeightOfPlane(buffer, p); ++r)
      for (uint32_t c = 0; c < stride; ++c)
        base[r * stride + c] = static_cast<uint8_t>(p * 64 + r * 8 + c);
  }
  gfx::PixelBufferUnlockBaseAddress(buffer);
}

// Gives the byte Paint left at a position and must keep the same formula. The sum is cut to eight
// bits: plane 2, row 3, column 7 gives 128 + 24 + 7 = 159.
uint8_t Painted(size_t plane, int32_t row, uint32_t column) {
  return static_cast<uint8_t>(plane * 64 + row * 8 + column);
}

// The CPU-backed device is a process-wide switch. TearDown runs even when a fatal assertion ends
// the test early, so the device is off again for tests such as UploadNeedsADevice that count on
// its absence.
class GpuDeviceOn : public ::testing::Test {
 protected:
  void SetUp() override { gfx::GpuDeviceSetCpuBacked(true); }
  void TearDown() override { gfx::GpuDeviceSetCpuBacked(false); }
};

TEST(TexturesArray, PlanesCountAndReferences) {
  // The device is needed just to create the texture. Switching it off before the first ASSERT
  // keeps the setting from leaking into other tests if that assertion returns early.
  gfx::GpuDeviceSetCpuBacked(true);
  gfx::GpuTexture* texture = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), 4, 4, 1, "t");
  gfx::GpuDeviceSetCpuBacked(false);
  ASSERT_NE(texture, nullptr);
  {
    // The sets live in an inner scope so that their destructors have run before the last retain
    // count is read.
    TexturesArray set;
    set.SetTexture(texture, 3);
    EXPECT_EQ(set.PlaneCount(), 0) << "plane 3 must change nothing";
    EXPECT_EQ(gfx::GpuTextureRetainCount(texture), 1);
    set.SetTexture(texture, 1);
    // The count is the highest plane set plus one, not the number of textures: with plane 1 alone
    // it is 2 while plane 0 is still null. Code that walks the planes must therefore expect null
    // entries.
    EXPECT_EQ(set.PlaneCount(), 2);
    EXPECT_EQ(set.GetTexture(1), texture);
    EXPECT_EQ(set.GetTexture(0), nullptr);
    EXPECT_EQ(set.GetTexture(3), nullptr);
    EXPECT_EQ(set.GetTexture(-1), nullptr);
    set.SetTexture(texture, 0);
    EXPECT_EQ(set.PlaneCount(), 2) << "a lower plane must not lower the count";
    TexturesArray copy(set);
    EXPECT_EQ(copy.PlaneCount(), 2);
    // One reference is the test's own, two belong to planes 0 and 1 of set and two to those of
    // copy. Clear gives back two, leaving 3, and the end of the scope gives back the last two,
    // leaving 1.
    EXPECT_EQ(gfx::GpuTextureRetainCount(texture), 5) << "each plane of each set holds one";
    set.Clear();
    EXPECT_EQ(set.PlaneCount(), 0);
    EXPECT_EQ(gfx::GpuTextureRetainCount(texture), 3);
  }
  EXPECT_EQ(gfx::GpuTextureRetainCount(texture), 1) << "sets must release what they hold";
  gfx::GpuTextureRelease(texture);
}

// Follows the retain counts of one buffer and one texture handle while three frames come to share
// them. Each frame adds one to both, so the counts climb from 1 to 4 and must fall back to 1 once
// the frames are gone.
TEST_F(GpuDeviceOn, CopiesShareReferencesAndReleaseTheirOwn) {
  BufferHolder a(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 8, nullptr));
  BufferHolder b(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 8, nullptr));
  gfx::GpuTexture* texture = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), 16, 8, 1, "y");
  gfx::TextureRef* ref = gfx::TextureRefCreate(texture);
  gfx::GpuTextureRelease(texture);  // the handle holds it now
  {
    PixelBufferFrame source;
    EXPECT_EQ(source.m_imageType, oxe_engine::kRawTypeNV12);
    EXPECT_EQ(source.m_textureType, oxe_engine::kTextureTypeUnset);
    ASSERT_NE(source.m_textureArray, nullptr);
    source.SetPixelBuffer(a.buffer);
    // The frame retains the handle and also puts the handle's texture into m_textureArray at the
    // same index, which is why GetTexture(0) returns the texture without a separate SetTexture
    // call.
    source.SetCVTextures(&ref, 1);
    source.m_width = 16;
    source.m_rotation = 90;
    source.m_externalTimestamp = 77;
    source.m_externalTimestampFlag = true;
    EXPECT_EQ(gfx::PixelBufferRetainCount(a.buffer), 2);
    EXPECT_EQ(gfx::TextureRefRetainCount(ref), 2);
    EXPECT_EQ(source.m_textureArray->GetTexture(0), texture);

    // The copy retains the same buffer and handle but builds a texture set of its own. Sharing the
    // set would let a change of textures in one frame show up in the other.
    PixelBufferFrame copy(source);
    EXPECT_EQ(copy.m_pixelBuffer, a.buffer);
    EXPECT_EQ(copy.m_width, 16);
    EXPECT_EQ(copy.m_rotation, 90);
    EXPECT_EQ(copy.m_externalTimestamp, 77u);
    EXPECT_TRUE(copy.m_externalTimestampFlag);
    EXPECT_EQ(copy.m_textureArray->GetTexture(0), texture);
    EXPECT_NE(copy.m_textureArray, source.m_textureArray) << "each frame owns its set";
    EXPECT_EQ(gfx::PixelBufferRetainCount(a.buffer), 3);
    EXPECT_EQ(gfx::TextureRefRetainCount(ref), 3);

    PixelBufferFrame other;
    other.SetPixelBuffer(b.buffer);
    // Assignment has two sides to balance: the count of b drops from 2 to 1 as other lets go of
    // it, and the count of a rises from 3 to 4.
    other = source;
    EXPECT_EQ(gfx::PixelBufferRetainCount(b.buffer), 1) << "assignment must release the old buffer";
    EXPECT_EQ(gfx::PixelBufferRetainCount(a.buffer), 4);
    PixelBufferFrame& alias = other;
    // An assignment that released its own references before reading the right-hand side would
    // empty the very frame it copies from. Counts still at 4 and one handle left in the array rule
    // that out.
    other = alias;  // self-assignment keeps every reference
    EXPECT_EQ(gfx::PixelBufferRetainCount(a.buffer), 4);
    EXPECT_EQ(gfx::TextureRefRetainCount(ref), 4);
    EXPECT_EQ(other.m_textureRefArray.size(), 1u);
  }
  EXPECT_EQ(gfx::PixelBufferRetainCount(a.buffer), 1) << "frames leaked a buffer reference";
  EXPECT_EQ(gfx::TextureRefRetainCount(ref), 1) << "frames leaked a texture reference";
  gfx::TextureRefRelease(ref);
}

TEST_F(GpuDeviceOn, TextureHandlesAreReplacedInPlaceOrReset) {
  gfx::GpuTexture* t[3];
  gfx::TextureRef* r[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), 4, 4, 1, "p");
    r[i] = gfx::TextureRefCreate(t[i]);
  }
  {
    PixelBufferFrame frame;
    frame.SetCVTextures(r, 2);
    EXPECT_EQ(frame.m_textureArray->PlaneCount(), 2);
    // Plane 0 changes from r[0] to r[2] while plane 1 keeps r[1]. The handle count stays at 2, so
    // this takes the path that replaces handles one by one.
    gfx::TextureRef* swapped[2] = {r[2], r[1]};
    frame.SetCVTextures(swapped, 2);
    EXPECT_EQ(frame.m_textureArray->GetTexture(0), t[2]) << "same count replaces in place";
    EXPECT_EQ(gfx::TextureRefRetainCount(r[0]), 1) << "the replaced handle must be released";
    // Going from two handles to one needs the texture set cleared first. Setting plane 0 again
    // would leave the count at 2, because SetTexture does not lower it for a lower plane.
    frame.SetCVTextures(r, 1);
    EXPECT_EQ(frame.m_textureArray->PlaneCount(), 1) << "another count resets the set";
    EXPECT_EQ(frame.m_textureRefArray.size(), 1u);
    EXPECT_EQ(gfx::TextureRefRetainCount(r[2]), 1);
    frame.ReleaseCVTextures();
    EXPECT_TRUE(frame.m_textureRefArray.empty());
  }
  for (int i = 0; i < 3; ++i) {
    // Whichever way a handle left the frame, by replacement, by reset or by ReleaseCVTextures,
    // just the test's own reference may remain.
    EXPECT_EQ(gfx::TextureRefRetainCount(r[i]), 1) << "handle " << i;
    gfx::TextureRefRelease(r[i]);
    gfx::GpuTextureRelease(t[i]);
  }
}

TEST(PixelBufferFrame, CopyFromAnotherBufferChecksFormatAndSize) {
  // Each refused source differs from the target in one property: 18 columns against 16, 10 rows
  // against 8, or the full-range format. A refusal can thus be traced to a single check.
  BufferHolder target(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 8, nullptr));
  BufferHolder wider(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 18, 8, nullptr));
  BufferHolder taller(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 10, nullptr));
  BufferHolder full_range(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Full, 16, 8, nullptr));
  PixelBufferFrame frame;
  EXPECT_EQ(frame.CopyPixelBufferFrom(target.buffer, 0), oxe_engine::kFrameError)
      << "a frame without buffer has nowhere to copy";
  frame.SetPixelBuffer(target.buffer);
  EXPECT_EQ(frame.CopyPixelBufferFrom(nullptr, 0), oxe_engine::kFrameError);
  EXPECT_EQ(frame.CopyPixelBufferFrom(wider.buffer, 0), oxe_engine::kFrameError);
  EXPECT_EQ(frame.CopyPixelBufferFrom(taller.buffer, 0), oxe_engine::kFrameError);
  EXPECT_EQ(frame.CopyPixelBufferFrom(full_range.buffer, 0), oxe_engine::kFrameError);

  BufferHolder bgra_a(gfx::PixelBufferCreate(gfx::kPixelFormatBGRA, 4, 4, nullptr));
  BufferHolder bgra_b(gfx::PixelBufferCreate(gfx::kPixelFormatBGRA, 4, 4, nullptr));
  Paint(bgra_b.buffer);
  PixelBufferFrame bgra;
  bgra.SetPixelBuffer(bgra_a.buffer);
  // For BGRA the call reports success although it moves no bytes, so kFrameOk alone does not tell
  // a caller that the target now holds the source's picture.
  EXPECT_EQ(bgra.CopyPixelBufferFrom(bgra_b.buffer, 0), oxe_engine::kFrameOk);
  ASSERT_EQ(bgra.PixelBufferRefLockAddress(), oxe_engine::kFrameOk);
  EXPECT_EQ(gfx::PixelBufferGetBaseAddress(bgra_a.buffer)[5], 0) << "BGRA must not be copied";
  bgra.PixelBufferRefUnlockAddress();
}

TEST(PixelBufferFrame, NV12CopiesLumaAndChromaAcrossDifferentStrides) {
  gfx::PixelBufferLayout padded;
  // Target rows take 24 bytes for 16 bytes of picture, so row r starts at 24 * r. Copying a plane
  // as one block would put the rows in the wrong places; the copy has to go row by row.
  padded.bytes_per_row[0] = 24;
  padded.bytes_per_row[1] = 24;
  struct Case {
    const char* name;
    int32_t luma_only;
    bool chroma_copied;
  };
  // The argument is read as a bit mask, not as a boolean: 1 has bit 0 set and skips chroma, while
  // 2 has it clear and still copies both planes.
  const Case cases[] = {{"both planes", 0, true}, {"luma only", 1, false}, {"bit 0 only", 2, true}};
  for (const Case& c : cases) {
    BufferHolder source(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 8, nullptr));
    BufferHolder target(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 8, &padded));
    Paint(source.buffer);
    PixelBufferFrame frame;
    frame.SetPixelBuffer(target.buffer);
    ASSERT_EQ(frame.CopyPixelBufferFrom(source.buffer, c.luma_only), oxe_engine::kFrameOk) << c.name;
    EXPECT_FALSE(gfx::PixelBufferIsLocked(source.buffer)) << c.name << ": source left locked";
    EXPECT_FALSE(gfx::PixelBufferIsLocked(target.buffer)) << c.name << ": target left locked";
    // The test takes its own lock after the two checks above, since an earlier lock would make the
    // target look as if the copy had left it locked.
    gfx::PixelBufferLockBaseAddress(target.buffer);
    const uint8_t* y = gfx::PixelBufferGetBaseAddressOfPlane(target.buffer, 0);
    const uint8_t* uv = gfx::PixelBufferGetBaseAddressOfPlane(target.buffer, 1);
    // Offset 7 * 24 + 15 = 183 is column 15 of row 7, the end of the 16 x 8 picture, and must hold
    // 56 + 15 = 71. The next byte, 184, is padding and keeps the zero of a new buffer.
    EXPECT_EQ(y[7 * 24 + 15], Painted(0, 7, 15)) << c.name << ": last luma sample";
    EXPECT_EQ(y[7 * 24 + 16], 0) << c.name << ": row padding must stay untouched";
    // Chroma has four rows of 16 bytes, so row 3, column 15 is its last byte, at offset 87. It
    // holds 64 + 24 + 15 = 103 when copied and stays zero when chroma is skipped.
    EXPECT_EQ(uv[3 * 24 + 15], c.chroma_copied ? Painted(1, 3, 15) : 0) << c.name;
    gfx::PixelBufferUnlockBaseAddress(target.buffer);
  }
}

TEST(PixelBufferFrame, FailedLocksAreReportedAndLeaveNothingLocked) {
  BufferHolder source(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 8, nullptr));
  BufferHolder target(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 8, nullptr));
  PixelBufferFrame frame;
  EXPECT_EQ(frame.PixelBufferRefLockAddress(), oxe_engine::kFrameError) << "no buffer to lock";
  frame.SetPixelBuffer(target.buffer);
  // Makes later locks of this buffer fail with -3 until the value is set back to 0. Failing the
  // target first and the source afterwards covers both lock orders: a lock already taken must be
  // undone when the other one fails.
  gfx::PixelBufferSetLockFailure(target.buffer, -3);
  EXPECT_EQ(frame.PixelBufferRefLockAddress(), oxe_engine::kFrameError);
  EXPECT_EQ(frame.CopyPixelBufferFrom(source.buffer, 0), oxe_engine::kFrameError);
  EXPECT_FALSE(gfx::PixelBufferIsLocked(source.buffer)) << "the source must be unlocked again";
  gfx::PixelBufferSetLockFailure(target.buffer, 0);
  gfx::PixelBufferSetLockFailure(source.buffer, -3);
  EXPECT_EQ(frame.CopyPixelBufferFrom(source.buffer, 0), oxe_engine::kFrameError);
  EXPECT_FALSE(gfx::PixelBufferIsLocked(target.buffer));
}

TEST(PixelBufferFrame, PlanesOfAPackedI420BufferAreItsOwn) {
  BufferHolder buffer(gfx::PixelBufferCreate(gfx::kPixelFormatI420, 16, 8, nullptr));
  PixelBufferFrame frame;
  frame.SetPixelBuffer(buffer.buffer);
  FramePlanes planes;
  EXPECT_EQ(frame.GetPlanes(&planes, true), oxe_engine::kFrameError) << "planes need the lock";
  ASSERT_EQ(frame.PixelBufferRefLockAddress(), oxe_engine::kFrameOk);
  // The second argument asks for planes that lie back to back without padding. This buffer already
  // does, so the frame hands out the buffer's own addresses and allocates nothing; they are to be
  // used while the lock is held.
  ASSERT_EQ(frame.GetPlanes(&planes, true), oxe_engine::kFrameOk);
  EXPECT_EQ(planes.plane[0], gfx::PixelBufferGetBaseAddressOfPlane(buffer.buffer, 0));
  EXPECT_EQ(planes.plane[2], gfx::PixelBufferGetBaseAddressOfPlane(buffer.buffer, 2));
  EXPECT_EQ(planes.stride[0], 16);
  EXPECT_EQ(planes.stride[1], 8);
  EXPECT_EQ(planes.height[1], 4);
  EXPECT_EQ(frame.m_tmpBuffer, nullptr) << "packed planes must not be repacked";
  frame.PixelBufferRefUnlockAddress();
}

TEST(PixelBufferFrame, PaddedPlanesArePackedIntoTheTemporaryBuffer) {
  struct Case {
    const char* name;
    uint32_t format;
    gfx::PixelBufferLayout layout;
    int32_t planes;
  };
  gfx::PixelBufferLayout i420_gap;
  // Here the rows stay tight and just the start of the U plane moves by 32 bytes. Comparing
  // strides alone would take this buffer for packed, so the plane addresses have to be compared
  // too.
  i420_gap.gap_before[1] = 32;
  gfx::PixelBufferLayout i420_stride;
  i420_stride.bytes_per_row[0] = 32;
  i420_stride.bytes_per_row[1] = 16;
  i420_stride.bytes_per_row[2] = 16;
  gfx::PixelBufferLayout nv12_stride;
  nv12_stride.bytes_per_row[0] = 32;
  nv12_stride.bytes_per_row[1] = 32;
  gfx::PixelBufferLayout nv12_gap;
  nv12_gap.gap_before[1] = 64;
  const Case cases[] = {
      {"I420 with a gap before U", gfx::kPixelFormatI420, i420_gap, 3},
      {"I420 with wide rows", gfx::kPixelFormatI420, i420_stride, 3},
      {"NV12 with wide rows", gfx::kPixelFormatNV12Video, nv12_stride, 2},
      {"NV12 with a gap before UV", gfx::kPixelFormatNV12Full, nv12_gap, 2},
  };
  const int32_t w = 16, h = 8;
  for (const Case& c : cases) {
    BufferHolder buffer(gfx::PixelBufferCreate(c.format, w, h, &c.layout));
    ASSERT_NE(buffer.buffer, nullptr) << c.name;
    Paint(buffer.buffer);
    PixelBufferFrame frame;
    frame.SetPixelBuffer(buffer.buffer);
    ASSERT_EQ(frame.PixelBufferRefLockAddress(), oxe_engine::kFrameOk);
    FramePlanes planes;
    ASSERT_EQ(frame.GetPlanes(&planes, true), oxe_engine::kFrameOk) << c.name;
    ASSERT_EQ(planes.count, c.planes) << c.name;
    EXPECT_EQ(planes.plane[0], frame.m_tmpBuffer) << c.name << ": not packed";
    // 16 * 8 luma bytes plus 64 chroma bytes make 192 for both formats: I420 has two chroma planes
    // of 32 bytes, NV12 one of 64. The first chroma plane therefore starts at offset 128 in every
    // case.
    EXPECT_EQ(frame.m_tmpBufferLength, w * h * 3 / 2) << c.name;
    EXPECT_EQ(planes.plane[1], planes.plane[0] + w * h) << c.name;
    EXPECT_EQ(planes.stride[0], w) << c.name;
    EXPECT_EQ(planes.plane[0][3 * w + 5], Painted(0, 3, 5)) << c.name << ": luma misplaced";
    // The row offset uses the reported stride because the formats differ in chroma row length. The
    // expected byte is the same for both: 64 + 16 + 3 = 83.
    EXPECT_EQ(planes.plane[1][2 * planes.stride[1] + 3], Painted(1, 2, 3))
        << c.name << ": chroma misplaced";
    if (c.planes == 3) {
      EXPECT_EQ(planes.plane[2][3 * planes.stride[2] + 7], Painted(2, 3, 7)) << c.name;
    }
    // A second pack of the same size reuses the temporary buffer.
    const uint8_t* tmp = frame.m_tmpBuffer;
    // Since the buffer is reused, plane pointers from an earlier GetPlanes call point at memory
    // that the next packing call overwrites.
    ASSERT_EQ(frame.GetPlanes(&planes, true), oxe_engine::kFrameOk);
    EXPECT_EQ(frame.m_tmpBuffer, tmp) << c.name;
    frame.PixelBufferRefUnlockAddress();
  }
}

TEST(PixelBufferFrame, PlanesAreRefusedWhenTheyCannotBeDescribed) {
  gfx::PixelBufferLayout uneven;
  // Luma rows take 32 bytes and chroma rows 48. Packing refuses this pair, but a plain description
  // can report a stride for each plane, so the same buffer passes with false.
  uneven.bytes_per_row[0] = 32;
  uneven.bytes_per_row[1] = 48;
  BufferHolder nv12(gfx::PixelBufferCreate(gfx::kPixelFormatNV12Video, 16, 8, &uneven));
  PixelBufferFrame frame;
  FramePlanes planes;
  EXPECT_EQ(frame.GetPlanes(&planes, false), oxe_engine::kFrameError) << "no pixel buffer";
  frame.SetPixelBuffer(nv12.buffer);
  ASSERT_EQ(frame.PixelBufferRefLockAddress(), oxe_engine::kFrameOk);
  EXPECT_EQ(frame.GetPlanes(&planes, true), oxe_engine::kFrameError)
      << "NV12 planes of different strides cannot be packed";
  ASSERT_EQ(frame.GetPlanes(&planes, false), oxe_engine::kFrameOk) << "but can be described";
  EXPECT_EQ(planes.stride[1], 48);
  frame.PixelBufferRefUnlockAddress();

  BufferHolder bgra(gfx::PixelBufferCreate(gfx::kPixelFormatBGRA, 10, 6, nullptr));
  PixelBufferFrame bgra_frame;
  bgra_frame.SetPixelBuffer(bgra.buffer);
  // The described height comes from the pixel buffer, 6 rows, not from m_height. Trusting 600
  // would let a reader run far past the end of the plane. The stride is 10 pixels of 4 bytes, 40.
  bgra_frame.m_height = 600;  // a producer's wrong height must not stretch the plane
  ASSERT_EQ(bgra_frame.PixelBufferRefLockAddress(), oxe_engine::kFrameOk);
  ASSERT_EQ(bgra_frame.GetPlanes(&planes, true), oxe_engine::kFrameOk);
  EXPECT_EQ(planes.stride[0], 40);
  EXPECT_EQ(planes.height[0], 6);
  bgra_frame.PixelBufferRefUnlockAddress();
}

TEST(PixelBufferFrame, UploadNeedsADevice) {
  // The picture has the full 192 bytes for 16 x 8 and valid arguments, so the absent device is the
  // one reason left for the error.
  std::vector<uint8_t> picture(16 * 8 * 3 / 2, 1);
  PixelBufferFrame frame;
  EXPECT_EQ(frame.convertVideoBufferToMTLTexture(picture.data(),
                                                 static_cast<uint32_t>(picture.size()), 0, 16,
                                                 8, 0),
            oxe_engine::kFrameError)
      << "without a GPU device no texture can be made";
  EXPECT_EQ(frame.m_texture1, nullptr);
  EXPECT_EQ(frame.m_textureType, oxe_engine::kTextureTypeUnset);
}

TEST_F(GpuDeviceOn, UploadRefusesBadInput) {
  std::vector<uint8_t> picture(16 * 8 * 3 / 2, 1);
  const uint32_t n = static_cast<uint32_t>(picture.size());
  struct Case {
    const char* name;
    const uint8_t* data;
    uint32_t length;
    int32_t width;
    int32_t height;
  };
  // A 16 x 8 picture needs 192 bytes, so 191 must be refused, and 1600 x 800 would need 1920000.
  // The length is checked against the claimed size before any byte is read.
  const Case cases[] = {
      {"null data", nullptr, n, 16, 8},
      {"zero width", picture.data(), n, 0, 8},
      {"negative height", picture.data(), n, 16, -8},
      {"data shorter than the picture", picture.data(), n - 1, 16, 8},
      {"size past the data", picture.data(), n, 1600, 800},
  };
  for (const Case& c : cases) {
    PixelBufferFrame frame;
    EXPECT_EQ(frame.convertVideoBufferToMTLTexture(c.data, c.length, 0, c.width, c.height, 0),
              oxe_engine::kFrameError)
        << c.name;
    // A refused picture must leave the frame's size alone; otherwise the frame would claim a width
    // that no texture backs.
    EXPECT_EQ(frame.m_width, 0) << c.name;
  }
}

TEST_F(GpuDeviceOn, UploadAndReadBackRoundTrip) {
  const int32_t w = 10, h = 6;  // chroma 5 x 3
  // 60 luma bytes and two chroma planes of 15 make 90. Steps of 7 wrap at 256 but do not repeat
  // within 90 bytes, because 7 is odd, so one misplaced byte is enough to fail the comparison.
  std::vector<uint8_t> picture(w * h + 2 * 5 * 3);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  PixelBufferFrame frame;
  ASSERT_EQ(frame.convertVideoBufferToMTLTexture(picture.data(),
                                                 static_cast<uint32_t>(picture.size()), 0, w, h,
                                                 0),
            oxe_engine::kFrameOk);
  EXPECT_STREQ(gfx::GpuTextureLabel(frame.m_texture1), "textureY");
  EXPECT_STREQ(gfx::GpuTextureLabel(frame.m_texture3), "textureV");
  EXPECT_EQ(frame.m_imageType, oxe_engine::kRawTypeI420);
  EXPECT_EQ(frame.m_textureArray->PlaneCount(), 3);
  FramePlanes planes;
  ASSERT_EQ(frame.GetPlanesFromTextures(&planes), oxe_engine::kFrameOk);
  ASSERT_EQ(planes.count, 3);
  // Read-back writes Y, U and V tightly one after the other into m_tmpBuffer, the same layout as
  // the input, so a single comparison covers all three planes.
  EXPECT_EQ(std::memcmp(frame.m_tmpBuffer, picture.data(), picture.size()), 0)
      << "the picture read back differs from the one uploaded";
  EXPECT_EQ(planes.stride[1], 5);
  EXPECT_EQ(planes.height[2], 3);

  // Same size and type: the textures stay; another size remakes them.
  gfx::GpuTexture* kept = frame.m_texture1;
  ASSERT_EQ(frame.convertVideoBufferToMTLTexture(picture.data(),
                                                 static_cast<uint32_t>(picture.size()), 0, w, h,
                                                 0),
            oxe_engine::kFrameOk);
  // kept is a bare pointer without a reference of its own, so it is compared here, before the next
  // call remakes the textures.
  EXPECT_EQ(frame.m_texture1, kept) << "textures were remade for an unchanged size";
  // An 8 x 6 picture needs 48 + 24 = 72 bytes and gets 90: data longer than the picture is
  // accepted, data shorter is not.
  ASSERT_EQ(frame.convertVideoBufferToMTLTexture(picture.data(),
                                                 static_cast<uint32_t>(picture.size()), 0, 8, 6,
                                                 0),
            oxe_engine::kFrameOk);
  EXPECT_EQ(gfx::GpuTextureWidth(frame.m_texture1), 8);
}

TEST_F(GpuDeviceOn, OtherTypesAreRecordedButNotUploaded) {
  std::vector<uint8_t> picture(4, 9);  // too short for I420, fine when nothing is uploaded
  PixelBufferFrame frame;
  // The third and the last argument differ on purpose here: the frame records the last one as its
  // image type, while the third decides whether anything is uploaded.
  ASSERT_EQ(frame.convertVideoBufferToMTLTexture(picture.data(), 4, oxe_engine::kRawTypeNV12, 16, 8,
                                                 oxe_engine::kRawTypeI420),
            oxe_engine::kFrameOk);
  EXPECT_EQ(frame.m_imageType, oxe_engine::kRawTypeI420);
  EXPECT_EQ(frame.m_width, 16);
  EXPECT_EQ(frame.m_height, 8);
  EXPECT_EQ(frame.m_textureArray->PlaneCount(), 0) << "nothing may be uploaded";
}

TEST_F(GpuDeviceOn, ReadBackNeedsTheRightTypeAndEveryTexture) {
  PixelBufferFrame frame;
  FramePlanes planes;
  frame.m_width = 8;
  frame.m_height = 4;
  frame.m_imageType = oxe_engine::kRawTypeUnset;
  EXPECT_EQ(frame.GetPlanesFromTextures(&planes), oxe_engine::kFrameError) << "type 99";
  frame.m_imageType = oxe_engine::kRawTypeNV12;
  gfx::GpuTexture* y = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), 8, 4, 1, "y");
  // Each of the 4 x 2 texels holds a U and V pair of two bytes, so a chroma row is 4 * 2 = 8
  // bytes, the stride expected below.
  gfx::GpuTexture* uv = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), 4, 2, 2, "uv");
  gfx::GpuTexture* small = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), 4, 2, 1, "s");
  frame.m_textureArray->SetTexture(y, 0);
  EXPECT_EQ(frame.GetPlanesFromTextures(&planes), oxe_engine::kFrameError) << "UV missing";
  frame.m_textureArray->SetTexture(uv, 1);
  ASSERT_EQ(frame.GetPlanesFromTextures(&planes), oxe_engine::kFrameOk);
  EXPECT_EQ(planes.count, 2);
  EXPECT_EQ(planes.stride[1], 8);
  frame.m_width = 16;  // the textures no longer cover the frame
  // Texture sizes are held against the frame's size before reading. A width of 16 asks for twice
  // what the 8-wide Y texture can deliver.
  EXPECT_EQ(frame.GetPlanesFromTextures(&planes), oxe_engine::kFrameError);
  frame.m_width = 8;
  frame.m_imageType = oxe_engine::kRawTypeI420;
  // Replaces the UV texture in plane 1. One texture may fill both chroma planes, as the set takes
  // a reference for each.
  frame.m_textureArray->SetTexture(small, 1);
  frame.m_textureArray->SetTexture(small, 2);
  EXPECT_EQ(frame.GetPlanesFromTextures(&planes), oxe_engine::kFrameOk);
  // Gives up the test's own references. The frame still holds the textures in its set and releases
  // them when it goes out of scope, before TearDown switches the device off.
  gfx::GpuTextureRelease(y);
  gfx::GpuTextureRelease(uv);
  gfx::GpuTextureRelease(small);
}

}  // namespace
}  // namespace pixel_buffer_frame_test
