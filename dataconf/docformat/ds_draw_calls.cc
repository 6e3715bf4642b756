// Where the document format's drawing meets the drawing surfaces.
#include <atomic>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_de.h"
#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/drawsurface/draw_geometry.h"
#include "dataconf/drawsurface/draw_surface.h"

namespace {

constexpr uint32_t kOutlineColour = 0x000000FF;
constexpr int kOutlineBlend = 2;

// The default table, used as long as no other has been set.
const DsShapeDrawCalls kSurfaceCalls = {
    .line = &drawLine,
    .poly_lines = &drawPolyLines,
    .rect = &drawRect,
    .round_rect = &drawRoundRect,
    .ellipse = &drawEllipse,
    .triangle = &drawTriangle,
    .pen_print_path = &drawPenPrintPath,
    .end_ticks = &DrawEndTicks,
};

std::atomic<const DsShapeDrawCalls*> g_shape_draw_calls{nullptr};

}  // namespace

const DsShapeDrawCalls& DsSurfaceDrawCalls() {
  // Pairs with the release store in DsSetShapeDrawCalls: a thread that sees a new table pointer
  // also sees the entries written before it was set.
  const DsShapeDrawCalls* calls = g_shape_draw_calls.load(std::memory_order_acquire);
  return calls != nullptr ? *calls : kSurfaceCalls;
}

// Only the pointer is kept, so the table must outlive every drawing call that may use it. Null
// brings back kSurfaceCalls.
void DsSetShapeDrawCalls(const DsShapeDrawCalls* calls) { g_shape_draw_calls.store(calls, std::memory_order_release); }

void DsDrawImage(int32_t surface_id, const uint8_t* data, uint32_t length, int32_t kind, float x, float y,
                 float width, float height) {
  drawImage(surface_id, data, static_cast<int>(length), kind, 0, 0, x, y, width, height);
}

void DsDrawFeedbackRect(int32_t surface_id, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Goes through the exchangeable table, so a table set by DsSetShapeDrawCalls also receives this
  // outline. The image and the two buttons call the surface directly and are not affected by it.
  DsSurfaceDrawCalls().rect(surface_id, 0, 1, kOutlineColour, 0, kOutlineBlend, 0, static_cast<float>(x),
                            static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
}

void DsDrawCrossButton(int32_t surface_id, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Position and extent, not two corners: x, y, width, height.
  const float button[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                           static_cast<float>(height)};
  DrawCrossButton(surface_id, button);
}

void DsDrawTriangleButton(int32_t surface_id, int32_t x, int32_t y, int32_t width, int32_t height) {
  const float button[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                           static_cast<float>(height)};
  DrawTriangleButton(surface_id, button);
}
