/*
 * Computes where the planes of a 4:2:0 picture lie and hands those places to libyuv.
 * SsI420Drawable tests the layout against the slot's width and size; SsI420ToRgb32 converts
 * without testing again, so the check has to come first.
 */
#include "dataconf/screenshare/ss_i420_planes.h"

#include <libyuv/convert_argb.h>

SsI420Planes SsI420PlanesOf(const SsFrameSlot& picture) {
  SsI420Planes q;
  q.lumaPitch = picture.dwLineSize;
  q.chromaPitch = q.lumaPitch / 2;
  // Widening before the addition keeps the largest 32-bit width from wrapping to 0.
  q.chromaWidth = (static_cast<uint64_t>(picture.dwWidth) + 1) / 2;
  q.chromaRows = (static_cast<uint64_t>(picture.dwHeight) + 1) / 2;
  // Pitch 6, width 5 and height 3 put U at 18 and V at 24, with end at 24 + 3 + 3 = 30.
  q.uAt = q.lumaPitch * picture.dwHeight;
  q.vAt = q.uAt + q.chromaPitch * q.chromaRows;
  // A picture without rows reads nothing.
  q.end = q.chromaRows == 0 ? q.vAt : q.vAt + q.chromaPitch * (q.chromaRows - 1) + q.chromaWidth;
  return q;
}

bool SsI420Drawable(const SsFrameSlot& picture) {
  const SsI420Planes q = SsI420PlanesOf(picture);
  return q.lumaPitch >= picture.dwWidth && q.chromaPitch >= q.chromaWidth && q.end <= picture.dwSize;
}

void SsI420ToRgb32(const SsFrameSlot& picture, uint8_t* out) {
  const SsI420Planes planes = SsI420PlanesOf(picture);
  const uint8_t* y = picture.pBuffer;
  libyuv::I420ToARGB(y, static_cast<int>(planes.lumaPitch), y + planes.uAt, static_cast<int>(planes.chromaPitch),
                     y + planes.vAt, static_cast<int>(planes.chromaPitch), out,
                     static_cast<int>(picture.dwWidth * 4), static_cast<int>(picture.dwWidth),
                     static_cast<int>(picture.dwHeight));
}
