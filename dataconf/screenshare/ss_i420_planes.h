// Where the screen renders' 4:2:0 conversion reads a planar picture in a
// frame slot. Both renders (the drawing-surface render and the cast-screen
// view) hand a decoded or captured slot to the converter with the luma rows
// at the slot's pitch and the U and V planes after them at half that pitch;
// the converter reads (width + 1) / 2 samples of each chroma row. A render
// asks here whether the slot holds every byte read and converts it here,
// from the same places, so the check and the conversion cannot drift
// apart. Functions of the slot alone; any thread.
#ifndef DATACONF_SCREENSHARE_SS_I420_PLANES_H
#define DATACONF_SCREENSHARE_SS_I420_PLANES_H

#include <cstdint>

#include "dataconf/screenshare/ss_frame_data.h"

// Byte offsets and pitches, in 64 bits (the products of 32-bit fields).
struct SsI420Planes {
  uint64_t lumaPitch = 0;
  uint64_t chromaPitch = 0;  // half the luma pitch, rounded down
  uint64_t chromaWidth = 0;  // samples read of each chroma row
  uint64_t chromaRows = 0;
  uint64_t uAt = 0;
  uint64_t vAt = 0;
  // One past the last byte read (the last V row's last sample).
  uint64_t end = 0;
};

// The places of `picture`'s planes, from its pitch, width and height.
SsI420Planes SsI420PlanesOf(const SsFrameSlot& picture);

// Whether converting `picture` reads only its own rows and buffer: luma and
// chroma rows no wider than their pitches (an odd width needs a pitch of at
// least the width plus one, or each chroma row runs into the next and the
// last V row past the planes) and a buffer of at least `end` bytes. Says
// nothing of the pointer or of the size limits a render sets.
bool SsI420Drawable(const SsFrameSlot& picture);

// Converts `picture` (checked with SsI420Drawable) into 32-bit rows (B, G,
// R, A) of width x 4 bytes each at `out`, which holds width x height x 4.
void SsI420ToRgb32(const SsFrameSlot& picture, uint8_t* out);

#endif  // DATACONF_SCREENSHARE_SS_I420_PLANES_H
