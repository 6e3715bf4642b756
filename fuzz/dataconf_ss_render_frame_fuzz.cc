// The screen-share viewer's drawing of decoded pictures
// (CSsRenderInternalQel::RendeFrame, as the RENDER task calls it): the
// picture a decoder left in a slot (32-bit or planar 4:2:0, its geometry
// and byte count as the slot states them), the sharer's cursor position
// and shape from its cursor signals, the screen size it announced and the
// paint property the application set for it. The image handed to the
// display must be read whole by the display without leaving its block.
// Input: operations, each an op byte and its fields (big-endian, missing
// bytes read as 0):
//   0 picture: format (0 BGRA, 1 ARGB, 2 I420), width and height (u16,
//     1 to 320 each), spare bytes beyond the geometry (s8: negative makes
//     the slot shorter than it claims), cursor position (u32), cursor on;
//   1 announced screen size (u16, u16);
//   2 cursor shape: width, height, hot spot, mask size and stride, colour
//     size and colour format, then the mask bytes;
//   3 paint property for the sharer: type, x, y (s16);
//   4 annotation on or off, and the cursor's shape id.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_cursor_bitmap.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"

namespace {

constexpr uint64_t kSharer = 77;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>((U8() << 8) | U8()); }
  uint32_t U32() { return (static_cast<uint32_t>(U16()) << 16) | U16(); }
  bool Done() const { return at >= size; }
};

volatile uint32_t g_shown = 0;

// The display reads every image it is handed to its last byte.
void ShowImage(const void* image, int length) {
  if (image == nullptr || length < static_cast<int>(SS_BMP_HEADER_BYTES)) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  uint32_t sum = 0;
  for (int i = 0; i < length; i += 53) sum += bytes[i];
  g_shown = g_shown + sum + bytes[length - 1];
}
void AttachWnd(void*) {}
void DetachWnd() {}
void SizeChanged(int, int) {}

const SsScreenDisplayApi& Display() {
  static const SsScreenDisplayApi api = [] {
    SsScreenDisplayApi a{};
    a.attachWnd = AttachWnd;
    a.detachWnd = DetachWnd;
    a.renderScreenShare = ShowImage;
    a.handleRenderSizeChanged = SizeChanged;
    a.renderWaitMs = nullptr;
    return a;
  }();
  return api;
}

void Picture(Reader* in, CSsRenderInternalQel* render, CSsCursorPlayer* cursor) {
  const uint8_t kind = in->U8() % 3;
  const bool planar = kind == 2;
  const uint32_t width = 1 + in->U16() % 320;
  const uint32_t height = 1 + in->U16() % 320;
  const int8_t spare = static_cast<int8_t>(in->U8());
  const uint32_t cursor_pos = in->U32();
  const bool with_cursor = (in->U8() & 1) != 0;
  // A planar picture's chroma rows sit at half the luma pitch and hold
  // (width + 1) / 2 samples: an odd width is laid at a pitch one wider, as
  // the render requires.
  const uint32_t pitch = planar ? width + (width & 1) : width * 4;
  const uint64_t geometry = planar ? static_cast<uint64_t>(pitch) * height + 2ull * (pitch / 2) * ((height + 1) / 2)
                                   : static_cast<uint64_t>(width) * height * 4;
  const int64_t bytes = static_cast<int64_t>(geometry) + spare;
  if (bytes <= 0) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + width);
  SsFrameSlot slot{};
  slot.pBuffer = pixels.data();
  slot.dwSize = static_cast<uint32_t>(pixels.size());
  slot.dwWidth = width;
  slot.dwHeight = height;
  slot.dwFormat = planar ? SS_FRAME_FORMAT_I420 : kind;
  slot.dwBitCount = planar ? 12 : 32;
  slot.dwLineSize = pitch;
  render->RendeFrame(&slot, cursor_pos, with_cursor ? cursor->GetBitmap() : nullptr, 0, nullptr);
}

void CursorShape(Reader* in, CSsCursorPlayer* cursor) {
  const uint32_t width = in->U8() % 72, height = in->U8() % 72;
  const uint8_t hot_x = in->U8(), hot_y = in->U8();
  const uint32_t mask_size = in->U16() % 1100, mask_stride = in->U8();
  const uint32_t color_size = in->U16() % 21000;
  const uint32_t color_format = in->U8() % 6;
  std::vector<uint8_t> mask(mask_size), color(color_size);
  for (uint8_t& b : mask) b = in->U8();
  for (size_t i = 0; i < color.size(); ++i) color[i] = static_cast<uint8_t>(i * 13);
  cursor->InputBitmap(width, height, hot_x, hot_y, mask.empty() ? nullptr : mask.data(), mask_size, mask_stride,
                      color.empty() ? nullptr : color.data(), color_size | (color_format << 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  SsSetScreenDisplayApi(&Display());
  Reader in{data, size};
  static int window = 0;
  CSsRenderInternalQel render(kSharer);
  if (render.AttachWnd(&window, 0) != 0) __builtin_trap();
  CSsCursorPlayer cursor;
  bool paint_set = false;
  for (int ops = 0; ops < 16 && !in.Done(); ++ops) {
    switch (in.U8() % 5) {
      case 0:
        Picture(&in, &render, &cursor);
        break;
      case 1: {
        const uint32_t w = in.U16(), h = in.U16();
        render.SetAnnouncedSize(w, h);
        break;
      }
      case 2:
        CursorShape(&in, &cursor);
        break;
      case 3: {
        SsPaintProp prop{};
        prop.dwType = in.U8();
        prop.X = static_cast<int16_t>(in.U16());
        prop.Y = static_cast<int16_t>(in.U16());
        prop.nUserNo = kSharer;
        CSsSetting::GetInstance()->SetProp(AS_PROP_PAINT, &prop, sizeof(prop));
        paint_set = true;
        break;
      }
      default:
        render.SetAnnotating((in.U8() & 1) != 0);
        cursor.GetBitmap()->SetShapeIdLocked(in.U8() % 24);
        break;
    }
  }
  render.Uninit(0);
  if (paint_set) {
    SsPaintProp plain{};
    plain.nUserNo = kSharer;
    CSsSetting::GetInstance()->SetProp(AS_PROP_PAINT, &plain, sizeof(plain));
  }
  SsSetScreenDisplayApi(nullptr);
  return 0;
}
