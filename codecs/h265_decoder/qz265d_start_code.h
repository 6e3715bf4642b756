// The two byte-stream operations of H.265 Annex B and of the NAL unit
// syntax: finding the next start code in the caller's input, and removing
// emulation_prevention_three_byte from a NAL unit's payload. Both read only
// inside the lengths they are given.
#ifndef CODECS_H265_DECODER_QZ265D_START_CODE_H
#define CODECS_H265_DECODER_QZ265D_START_CODE_H

#include <cstdint>

// Finds the first start code (00 00 01, or 00 00 00 01 reported at its first
// zero byte) in buffer[0, length). Answers its first byte and stores its
// offset and its length (3 or 4), or answers null and stores -1 and 0.
const uint8_t* FindStartCode(const uint8_t* buffer, uint32_t length, int32_t* offset,
                             int32_t* codeLength);

// Copies the payload of a NAL unit (the bytes after its two header bytes)
// to `dest`, dropping every 03 that follows exactly two zero bytes.
// Answers the bytes written; 0 for a unit shorter than 3 bytes. `dest` may
// be `nal + 2` (in place): writing never overtakes reading.
uint32_t RemoveEmulationPrevention(const uint8_t* nal, uint32_t length, uint8_t* dest);

#endif  // CODECS_H265_DECODER_QZ265D_START_CODE_H
