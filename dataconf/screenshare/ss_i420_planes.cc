#include "dataconf/screenshare/ss_i420_planes.h"

SsI420Planes SsI420PlanesOf(const SsFrameSlot& picture) {
  SsI420Planes q;
  q.lumaPitch = picture.dwLineSize;
  q.chromaPitch = q.lumaPitch / 2;
  q.chromaWidth = (static_cast<uint64_t>(picture.dwWidth) + 1) / 2;
  q.chromaRows = (static_cast<uint64_t>(picture.dwHeight) + 1) / 2;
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
