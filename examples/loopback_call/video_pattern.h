// The camera input each side sends when the user names no Y4M: a moving
// pattern (a smooth drifting gradient, bars and a disc on a path of their
// own; the two sides differ in colour and direction, so a picture that
// reached the wrong side is plain), with the frame's number stamped into
// its top-left corner.
//
// The stamp is a block code that survives lossy coding and a picture sent
// as a lower layer of half or a quarter the size: 32 cells of one sixth of
// the picture's height divided by four (8 columns, 4 rows), each black or
// white, holding a 24-bit frame number and an 8-bit CRC of it. A reader
// takes the middle of each cell, so blur at the edges of cells and coding
// noise of a picture at 28 dB leave every cell far from the threshold; a
// cell that is not clearly black or white, or a check that fails, gives "no
// number" rather than a wrong one.
//
// A frame is a function of (side, number, size) alone: the analysis makes
// again the very picture the far side captured, to measure what arrived
// against it.
#ifndef EXAMPLES_LOOPBACK_CALL_VIDEO_PATTERN_H
#define EXAMPLES_LOOPBACK_CALL_VIDEO_PATTERN_H

#include <cstdint>

#include "examples/loopback_call/y4m_file.h"

namespace loopback {

// The largest number a stamp holds; numbers wrap past it.
constexpr uint32_t kStampNumberMask = 0xFFFFFF;
// The stamp's geometry as a share of the picture's height.
constexpr int32_t kStampColumns = 8;
constexpr int32_t kStampRows = 4;

// The size of a stamp cell in samples for a picture of `height` rows, and
// the smallest picture whose stamp cells are large enough to read.
double StampCellSize(int32_t height);
constexpr int32_t kStampMinHeight = 72;

// Draws the pattern of `side` ('A' or 'B') for frame `number` into `frame`
// (resized to width x height when needed), stamp included.
void DrawPatternFrame(char side, uint32_t number, int32_t width, int32_t height,
                      I420Frame* frame);

// Stamps `number` into the top-left corner of a picture (also a user's:
// the example stamps every frame it sends, so any input is matched by
// number).
void StampFrameNumber(uint32_t number, I420Frame* frame);

// Reads the stamp of a picture of any size. False when the stamp is not
// readable (a cell neither clearly black nor clearly white, or the check
// fails).
bool ReadFrameNumber(const I420Frame& frame, uint32_t* number);

// The check over a stamp's number (CRC-8, polynomial x^8 + x^2 + x + 1,
// its result XOR 0x55).
uint8_t StampCheck(uint32_t number);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_VIDEO_PATTERN_H
