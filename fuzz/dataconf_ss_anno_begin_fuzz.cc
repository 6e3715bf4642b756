// A viewer starting to annotate a shared screen with what the sharer
// announced: its screen density (PPI, x and y packed) and screen size come
// from the sharer's share data, the picture under the annotations is the
// decoder's last frame, and the render size is the device's. The layer
// sizes its page, view and display from them and converts every point
// with the factors it derives.
// Input: ppi (u32), the announced width and height (i32 each), the render
// width and height (i16 each), the frame's width and height (u8 each, 0
// allowed), a flags byte (bit 0: an I420 frame, else 32-bit; bit 1: keep
// the page; bit 2: a second frame of another size follows the stroke),
// then points (i16 x, i16 y) drawn as one free stroke. Little-endian;
// missing bytes read as 0. Nothing may divide by zero, overflow or touch
// memory outside the frames and the layer's buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataconf/screenshare/ss_annotation.h"

namespace {

class SilentAnnoCB : public CSsAnnoCB {
 public:
  void OnAnnoSurfaceUpdate() override {}
  MC_Reg_Edit* CreateAnnotEdit(uint64_t, uint32_t, uint32_t) override { return nullptr; }
  uint32_t DeleteAnnotEdit(uint64_t, uint32_t, uint32_t) override { return 0; }
  void SendEditData(uint64_t, uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) override {}
  uint32_t OnAnnoGetUserName(void*, void*) override { return 0; }
  uint32_t OnAnnoAddAnnotNameDisPlay(SsAnnoNameRecord*) override { return 0; }
};

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
  bool Done() const { return at >= size; }
};

// A frame of width x height, 32-bit or I420, in a block of exactly its size.
struct Frame {
  std::vector<uint8_t> pixels;
  SsFrameSlot slot{};
  Frame(uint32_t width, uint32_t height, bool i420) {
    const uint32_t bits = i420 ? 12 : 32;
    pixels.assign(static_cast<size_t>(width) * height * bits / 8, 0x6B);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29 + 3);
    slot.pBuffer = pixels.empty() ? nullptr : pixels.data();
    slot.dwSize = static_cast<uint32_t>(pixels.size());
    slot.dwWidth = width;
    slot.dwHeight = height;
    slot.dwBitCount = bits;
    slot.dwFormat = i420 ? SS_FRAME_FORMAT_I420 : 0;
    slot.dwLineSize = i420 ? width : width * 4;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Bytes in{data, size};
  const uint32_t ppi = in.U32();
  const DsSize share{static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32())};
  const DsSize render{static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16())};
  const uint32_t width = in.U8();
  const uint32_t height = in.U8();
  const uint8_t flags = in.U8();
  const bool i420 = (flags & 1) != 0;

  SilentAnnoCB callback;
  CSsAnnotation layer(&callback);
  if (layer.Init(9) != 0) return 0;
  Frame frame(width, height, i420);
  (void)layer.BeginAnno(&frame.slot, ppi, share, &render, 0, nullptr, 0, (flags & 2) != 0, 0xFFFFFFFFu,
                        0xFFFFFFFFu, nullptr, nullptr, nullptr);
  DsPoint first{static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16())};
  if (layer.CreateAnnotStart(DS_ANNOT_DRAWING, 1, first) == 0) {
    for (int points = 0; points < 64 && !in.Done(); ++points) {
      DsPoint next{static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16())};
      (void)layer.CreateAnnotUpdateData(&next);
    }
    (void)layer.CreateAnnotDone(0);
  }
  if ((flags & 4) != 0) {
    Frame other(width / 2 + 2, height + 2, i420);
    (void)layer.UpdateBackground(&other.slot, 0, 0);
    layer.OnSurfaceDataNotify(layer.GetDocId(), layer.GetPageId(), nullptr, 0, 0, 0);
  }
  layer.OnSurfaceDataNotify(layer.GetDocId(), layer.GetPageId(), nullptr, 0, 0, 0);
  (void)layer.EndAnno(0);
  return 0;
}
