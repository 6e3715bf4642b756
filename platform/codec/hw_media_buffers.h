// Stand-in for the platform's media buffers that travel with the hardware
// codec sessions: block buffers (bytes), video format descriptions (the
// codec and its parameter sets) and sample buffers (one compressed picture:
// its bytes, format, presentation time and whether it depends on others).
//
// Compressed pictures are held as the platform holds them: NAL units each
// behind a big-endian length field (4 bytes here), parameter sets in the
// format description rather than in the bytes.
//
// Block and sample buffers are reference counted and recycled: a released
// one goes back to a pool (an owned block keeps its storage), so a steady
// stream of pictures allocates nothing after the first few. Format
// descriptions copy their parameter sets and are made only when those
// change. Reference counts are thread-safe; contents are written by their
// creator before they are shared and only read afterwards.
#ifndef PLATFORM_CODEC_HW_MEDIA_BUFFERS_H
#define PLATFORM_CODEC_HW_MEDIA_BUFFERS_H

#include <cstddef>
#include <cstdint>

#include "platform/codec/hw_codec_types.h"

namespace platform {
namespace codec {

// Bytes of the length field in front of every NAL unit of a sample.
constexpr int32_t kHwNalLengthFieldBytes = 4;
// Parameter sets a format description holds at most.
constexpr size_t kHwMaxParameterSets = 3;

struct HwBlockBuffer;
struct HwFormatDescription;
struct HwSampleBuffer;

// A block over `length` bytes at `memory` that stay the caller's (the
// platform's "null allocator"): the caller keeps them alive while the block
// lives. kHwStatusBadArgument for null memory, a zero length or a null out.
int32_t HwBlockBufferCreateWithMemoryBlock(uint8_t* memory, size_t length, HwBlockBuffer** out);
// A block owning `length` writable bytes (storage reused from the pool).
int32_t HwBlockBufferCreateOwned(size_t length, HwBlockBuffer** out);
// The writable bytes of an owned block (null for a borrowed one).
uint8_t* HwBlockBufferWritableData(HwBlockBuffer* block);
// The bytes from `offset`: *data, the bytes from there (*length_at_offset)
// and the block's total (*total_length); any out may be null.
// kHwStatusBadArgument for a null block or an offset beyond the data.
int32_t HwBlockBufferGetDataPointer(HwBlockBuffer* block, size_t offset, size_t* length_at_offset,
                                    size_t* total_length, uint8_t** data);
size_t HwBlockBufferGetDataLength(const HwBlockBuffer* block);
// Shortens the data to `length` bytes (never lengthens it).
void HwBlockBufferSetDataLength(HwBlockBuffer* block, size_t length);
void HwBlockBufferRetain(HwBlockBuffer* block);
void HwBlockBufferRelease(HwBlockBuffer* block);

// Format descriptions from the parameter sets of a stream (without start
// codes, NAL header first): H.264 takes an SPS and a PPS, H.265 a VPS, an
// SPS and a PPS, in that order. `nal_length_field` must be 4. Each set is
// checked for its NAL type; kHwStatusBadArgument otherwise.
int32_t HwFormatDescriptionCreateFromH264ParameterSets(size_t count, const uint8_t* const* sets,
                                                       const size_t* sizes,
                                                       int32_t nal_length_field,
                                                       HwFormatDescription** out);
int32_t HwFormatDescriptionCreateFromHevcParameterSets(size_t count, const uint8_t* const* sets,
                                                       const size_t* sizes,
                                                       int32_t nal_length_field,
                                                       HwFormatDescription** out);
// Parameter set `index` of an H.264 (or H.265) description: *set and *size,
// and the number of sets and the length-field size (outs may be null).
// kHwStatusBadArgument for a description of the other codec or an index
// beyond the sets.
int32_t HwFormatDescriptionGetH264ParameterSetAtIndex(const HwFormatDescription* format,
                                                      size_t index, const uint8_t** set,
                                                      size_t* size, size_t* count,
                                                      int32_t* nal_length_field);
int32_t HwFormatDescriptionGetHevcParameterSetAtIndex(const HwFormatDescription* format,
                                                      size_t index, const uint8_t** set,
                                                      size_t* size, size_t* count,
                                                      int32_t* nal_length_field);
uint32_t HwFormatDescriptionGetCodec(const HwFormatDescription* format);
// True when both hold the same codec and parameter sets.
bool HwFormatDescriptionEqual(const HwFormatDescription* a, const HwFormatDescription* b);
void HwFormatDescriptionRetain(HwFormatDescription* format);
void HwFormatDescriptionRelease(HwFormatDescription* format);

// A sample of `sample_count` pictures (1 here) over `data` (retained) with
// `format` (retained, may be null), ready to read. kHwStatusBadArgument for
// a null block, a count other than 1 or a size beyond the block.
int32_t HwSampleBufferCreateReady(HwBlockBuffer* data, HwFormatDescription* format,
                                  int32_t sample_count, size_t sample_size,
                                  HwSampleBuffer** out);
HwBlockBuffer* HwSampleBufferGetDataBuffer(const HwSampleBuffer* sample);
HwFormatDescription* HwSampleBufferGetFormatDescription(const HwSampleBuffer* sample);
bool HwSampleBufferDataIsReady(const HwSampleBuffer* sample);
// The "depends on others" attachment of the sample's first picture: 1, 0,
// or -1 when the sample carries no attachment.
int32_t HwSampleBufferGetDependsOnOthers(const HwSampleBuffer* sample);
void HwSampleBufferSetDependsOnOthers(HwSampleBuffer* sample, bool depends);
HwTime HwSampleBufferGetPresentationTime(const HwSampleBuffer* sample);
void HwSampleBufferSetPresentationTime(HwSampleBuffer* sample, HwTime time);
void HwSampleBufferRetain(HwSampleBuffer* sample);
void HwSampleBufferRelease(HwSampleBuffer* sample);

// Test view: block, sample and format objects alive (not in a pool).
int32_t HwMediaBuffersLive();

}  // namespace codec
}  // namespace platform

#endif  // PLATFORM_CODEC_HW_MEDIA_BUFFERS_H
