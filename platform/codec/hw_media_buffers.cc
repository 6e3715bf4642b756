/*
 * Keeps the bytes, parameter sets and per-picture data of compressed pictures in three kinds of
 * reference-counted objects. Each successful create hands its caller one reference, and a sample
 * adds its own references to its block and format, which it drops when its last reference goes.
 * Blocks and samples then return to free lists guarded by g_pool_mutex, while formats are deleted.
 * The usual path is to create a block, fill and trim it, wrap it in a sample, set the attachments,
 * share the sample and release it.
 */
#include "platform/codec/hw_media_buffers.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace platform {
namespace codec {

// `owned`, not `storage`, tells whose bytes `data` points at: a recycled block that now borrows
// memory can still carry storage from an earlier use.
struct HwBlockBuffer {
  std::atomic<int32_t> references{1};
  uint8_t* data = nullptr;  // the bytes described (borrowed or `storage`)
  size_t length = 0;
  uint8_t* storage = nullptr;  // owned bytes, kept across reuse
  size_t capacity = 0;
  bool owned = false;
  HwBlockBuffer* next_free = nullptr;
};

struct HwSampleBuffer {
  std::atomic<int32_t> references{1};
  HwBlockBuffer* block = nullptr;
  HwFormatDescription* format = nullptr;
  size_t size = 0;
  int32_t depends_on_others = -1;
  HwTime presentation = kHwTimeInvalid;
  HwSampleBuffer* next_free = nullptr;
};

struct HwFormatDescription {
  std::atomic<int32_t> references{1};
  uint32_t codec = 0;
  size_t count = 0;
  // Filled once in CreateFormat and not changed afterwards, so the pointers GetSet hands out stay
  // good for as long as the description lives.
  std::vector<uint8_t> sets[kHwMaxParameterSets];
};

namespace {

constexpr size_t kOwnedBlockMinimum = 4096;

// Guards both free lists and the `next_free` links. The reference counts and g_live are atomic and
// are also changed without it.
std::mutex g_pool_mutex;
HwBlockBuffer* g_free_blocks = nullptr;
HwSampleBuffer* g_free_samples = nullptr;
std::atomic<int32_t> g_live{0};

// A pooled block with at least `capacity` bytes of storage when one is
// free, else any pooled block, else a new one.
HwBlockBuffer* TakeBlock(size_t capacity) {
  {
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    HwBlockBuffer** best = nullptr;
    // `it` points at the link that leads to a block, not at the block, so the chosen one can be
    // unlinked without tracking its predecessor.
    for (HwBlockBuffer** it = &g_free_blocks; *it != nullptr; it = &(*it)->next_free) {
      // The first block becomes the fallback and only a fitting one replaces it. With free
      // capacities 4096 and 16384, a request for 8192 takes the second; a request for 32768 takes
      // the first, whose storage the caller must then grow.
      if (best == nullptr || (*it)->capacity >= capacity) best = it;
      if ((*it)->capacity >= capacity) break;
    }
    if (best != nullptr) {
      HwBlockBuffer* block = *best;
      *best = block->next_free;
      block->next_free = nullptr;
      // The count fell to 0 when the block was released, so the new holder's reference is set
      // afresh.
      block->references.store(1);
      g_live.fetch_add(1);
      return block;
    }
  }
  auto* block = new (std::nothrow) HwBlockBuffer;
  if (block != nullptr) g_live.fetch_add(1);
  return block;
}

// Call only when nobody else can reach the block, since its fields are cleared before the lock is
// taken. `storage` and `capacity` stay as they are, which is what makes the next owned use cheap.
void GiveBlock(HwBlockBuffer* block) {
  block->data = nullptr;
  block->length = 0;
  block->owned = false;
  std::lock_guard<std::mutex> lock(g_pool_mutex);
  block->next_free = g_free_blocks;
  g_free_blocks = block;
  g_live.fetch_sub(1);
}

HwSampleBuffer* TakeSample() {
  {
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    if (g_free_samples != nullptr) {
      HwSampleBuffer* sample = g_free_samples;
      g_free_samples = sample->next_free;
      sample->next_free = nullptr;
      sample->references.store(1);
      g_live.fetch_add(1);
      return sample;
    }
  }
  auto* sample = new (std::nothrow) HwSampleBuffer;
  if (sample != nullptr) g_live.fetch_add(1);
  return sample;
}

// Only forgets the block and format pointers. The caller must have released both references first,
// or they leak. Resetting the attachments here keeps a recycled sample from showing the previous
// picture's values.
void GiveSample(HwSampleBuffer* sample) {
  sample->block = nullptr;
  sample->format = nullptr;
  sample->size = 0;
  sample->depends_on_others = -1;
  sample->presentation = kHwTimeInvalid;
  std::lock_guard<std::mutex> lock(g_pool_mutex);
  sample->next_free = g_free_samples;
  g_free_samples = sample;
  g_live.fetch_sub(1);
}

// The H.264 type is the low five bits of the first byte: 0x67 gives 7, an SPS.
int32_t NalTypeH264(const uint8_t* set) { return set[0] & 0x1F; }
// The H.265 type sits in bits 1 to 6 of the first byte: 0x40 gives 32, a VPS.
int32_t NalTypeHevc(const uint8_t* set) { return (set[0] >> 1) & 0x3F; }

// Checks every set before allocating, so a rejected list creates nothing, and then copies the
// bytes, so the caller's arrays may go after the call.
int32_t CreateFormat(uint32_t codec, size_t count, const uint8_t* const* sets, const size_t* sizes,
                     int32_t nal_length_field, HwFormatDescription** out) {
  const bool h264 = codec == kHwCodecH264;
  const size_t wanted = h264 ? 2 : 3;
  if (out == nullptr || sets == nullptr || sizes == nullptr || count != wanted ||
      nal_length_field != kHwNalLengthFieldBytes) {
    return kHwStatusBadArgument;
  }
  *out = nullptr;
  // SPS and PPS for H.264 (7, 8); VPS, SPS and PPS for H.265 (32, 33, 34).
  const int32_t first_type = h264 ? 7 : 32;
  for (size_t i = 0; i < count; ++i) {
    // The empty check must come before the type check, which reads the set's first byte.
    if (sets[i] == nullptr || sizes[i] == 0 || sizes[i] > 0xFFFF) return kHwStatusBadArgument;
    const int32_t type = h264 ? NalTypeH264(sets[i]) : NalTypeHevc(sets[i]);
    // Position fixes the expected type: for H.264, set 0 must be 7 and set 1 must be 8, so a PPS
    // placed first is refused at i = 0.
    if (type != first_type + static_cast<int32_t>(i)) return kHwStatusBadArgument;
  }
  auto* format = new (std::nothrow) HwFormatDescription;
  if (format == nullptr) return kHwStatusNoMemory;
  format->codec = codec;
  format->count = count;
  for (size_t i = 0; i < count; ++i) format->sets[i].assign(sets[i], sets[i] + sizes[i]);
  g_live.fetch_add(1);
  *out = format;
  return kHwStatusOk;
}

int32_t GetSet(const HwFormatDescription* format, uint32_t codec, size_t index,
               const uint8_t** set, size_t* size, size_t* count, int32_t* nal_length_field) {
  if (format == nullptr || format->codec != codec) return kHwStatusBadArgument;
  // Written before the index is checked, so a caller can learn the number of sets even from a call
  // that fails because its index is too large.
  if (count != nullptr) *count = format->count;
  if (nal_length_field != nullptr) *nal_length_field = kHwNalLengthFieldBytes;
  if (index >= format->count) return kHwStatusBadArgument;
  if (set != nullptr) *set = format->sets[index].data();
  if (size != nullptr) *size = format->sets[index].size();
  return kHwStatusOk;
}

}  // namespace

int32_t HwBlockBufferCreateWithMemoryBlock(uint8_t* memory, size_t length, HwBlockBuffer** out) {
  if (out == nullptr) return kHwStatusBadArgument;
  *out = nullptr;
  if (memory == nullptr || length == 0) return kHwStatusBadArgument;
  // Any pooled block satisfies a capacity of 0, so this takes the head of the list and leaves its
  // storage, if it has any, unused for now.
  HwBlockBuffer* block = TakeBlock(0);
  if (block == nullptr) return kHwStatusNoMemory;
  block->data = memory;
  block->length = length;
  block->owned = false;
  *out = block;
  return kHwStatusOk;
}

int32_t HwBlockBufferCreateOwned(size_t length, HwBlockBuffer** out) {
  if (out == nullptr) return kHwStatusBadArgument;
  *out = nullptr;
  if (length == 0) return kHwStatusBadArgument;
  HwBlockBuffer* block = TakeBlock(length);
  if (block == nullptr) return kHwStatusNoMemory;
  // True for a new block, whose capacity is 0, and for a pooled fallback that is too small. A
  // length of 5000 leads to 8192 bytes.
  if (block->capacity < length) {
    // Whole powers of two (at least 4 KiB): pictures of similar sizes then
    // share pooled blocks instead of growing them one by one.
    size_t capacity = kOwnedBlockMinimum;
    while (capacity < length) capacity *= 2;
    // Allocated before the old storage is freed, so on failure the block returns to the pool with
    // its storage intact. Nothing is copied over: the bytes of an owned block are unspecified
    // until its creator writes them.
    auto* grown = new (std::nothrow) uint8_t[capacity];
    if (grown == nullptr) {
      GiveBlock(block);
      return kHwStatusNoMemory;
    }
    delete[] block->storage;
    block->storage = grown;
    block->capacity = capacity;
  }
  block->data = block->storage;
  block->length = length;
  block->owned = true;
  *out = block;
  return kHwStatusOk;
}

uint8_t* HwBlockBufferWritableData(HwBlockBuffer* block) {
  return block != nullptr && block->owned ? block->storage : nullptr;
}

int32_t HwBlockBufferGetDataPointer(HwBlockBuffer* block, size_t offset, size_t* length_at_offset,
                                    size_t* total_length, uint8_t** data) {
  // An offset equal to the length is accepted and yields 0 remaining bytes with a pointer just
  // past the data.
  if (block == nullptr || offset > block->length) return kHwStatusBadArgument;
  if (length_at_offset != nullptr) *length_at_offset = block->length - offset;
  if (total_length != nullptr) *total_length = block->length;
  if (data != nullptr) *data = block->data + offset;
  return kHwStatusOk;
}

size_t HwBlockBufferGetDataLength(const HwBlockBuffer* block) {
  return block != nullptr ? block->length : 0;
}

// Lets a creator reserve for the largest case and trim to what it wrote. Trim before making a
// sample, because the sample's size is checked against the block only at creation.
void HwBlockBufferSetDataLength(HwBlockBuffer* block, size_t length) {
  if (block != nullptr && length < block->length) block->length = length;
}

void HwBlockBufferRetain(HwBlockBuffer* block) {
  if (block != nullptr) block->references.fetch_add(1);
}

void HwBlockBufferRelease(HwBlockBuffer* block) {
  // fetch_sub returns the count before the subtraction, so exactly one releasing thread sees 1 and
  // recycles the block.
  if (block != nullptr && block->references.fetch_sub(1) == 1) GiveBlock(block);
}

int32_t HwFormatDescriptionCreateFromH264ParameterSets(size_t count, const uint8_t* const* sets,
                                                       const size_t* sizes,
                                                       int32_t nal_length_field,
                                                       HwFormatDescription** out) {
  return CreateFormat(kHwCodecH264, count, sets, sizes, nal_length_field, out);
}

int32_t HwFormatDescriptionCreateFromHevcParameterSets(size_t count, const uint8_t* const* sets,
                                                       const size_t* sizes,
                                                       int32_t nal_length_field,
                                                       HwFormatDescription** out) {
  return CreateFormat(kHwCodecH265, count, sets, sizes, nal_length_field, out);
}

int32_t HwFormatDescriptionGetH264ParameterSetAtIndex(const HwFormatDescription* format,
                                                      size_t index, const uint8_t** set,
                                                      size_t* size, size_t* count,
                                                      int32_t* nal_length_field) {
  return GetSet(format, kHwCodecH264, index, set, size, count, nal_length_field);
}

int32_t HwFormatDescriptionGetHevcParameterSetAtIndex(const HwFormatDescription* format,
                                                      size_t index, const uint8_t** set,
                                                      size_t* size, size_t* count,
                                                      int32_t* nal_length_field) {
  return GetSet(format, kHwCodecH265, index, set, size, count, nal_length_field);
}

uint32_t HwFormatDescriptionGetCodec(const HwFormatDescription* format) {
  return format != nullptr ? format->codec : 0;
}

bool HwFormatDescriptionEqual(const HwFormatDescription* a, const HwFormatDescription* b) {
  // Two null descriptions count as equal; a null and a real one do not.
  if (a == nullptr || b == nullptr) return a == b;
  if (a->codec != b->codec || a->count != b->count) return false;
  for (size_t i = 0; i < a->count; ++i) {
    if (a->sets[i] != b->sets[i]) return false;
  }
  return true;
}

void HwFormatDescriptionRetain(HwFormatDescription* format) {
  if (format != nullptr) format->references.fetch_add(1);
}

void HwFormatDescriptionRelease(HwFormatDescription* format) {
  if (format != nullptr && format->references.fetch_sub(1) == 1) {
    // Formats are not pooled, so the live count drops here and not in a Give function.
    g_live.fetch_sub(1);
    delete format;
  }
}

int32_t HwSampleBufferCreateReady(HwBlockBuffer* data, HwFormatDescription* format,
                                  int32_t sample_count, size_t sample_size,
                                  HwSampleBuffer** out) {
  if (out == nullptr) return kHwStatusBadArgument;
  *out = nullptr;
  if (data == nullptr || sample_count != 1 || sample_size > data->length) {
    return kHwStatusBadArgument;
  }
  HwSampleBuffer* sample = TakeSample();
  if (sample == nullptr) return kHwStatusNoMemory;
  // Retained only once a sample is in hand, so a failed call leaves both counts unchanged. The
  // caller keeps its own references and still has to release them.
  HwBlockBufferRetain(data);
  HwFormatDescriptionRetain(format);
  sample->block = data;
  sample->format = format;
  sample->size = sample_size;
  *out = sample;
  return kHwStatusOk;
}

// Returns the sample's own pointer without adding a reference. Retain the block to use it beyond
// the sample's life.
HwBlockBuffer* HwSampleBufferGetDataBuffer(const HwSampleBuffer* sample) {
  return sample != nullptr ? sample->block : nullptr;
}

HwFormatDescription* HwSampleBufferGetFormatDescription(const HwSampleBuffer* sample) {
  return sample != nullptr ? sample->format : nullptr;
}

bool HwSampleBufferDataIsReady(const HwSampleBuffer* sample) {
  return sample != nullptr && sample->block != nullptr;
}

int32_t HwSampleBufferGetDependsOnOthers(const HwSampleBuffer* sample) {
  return sample != nullptr ? sample->depends_on_others : -1;
}

void HwSampleBufferSetDependsOnOthers(HwSampleBuffer* sample, bool depends) {
  if (sample != nullptr) sample->depends_on_others = depends ? 1 : 0;
}

HwTime HwSampleBufferGetPresentationTime(const HwSampleBuffer* sample) {
  return sample != nullptr ? sample->presentation : kHwTimeInvalid;
}

void HwSampleBufferSetPresentationTime(HwSampleBuffer* sample, HwTime time) {
  if (sample != nullptr) sample->presentation = time;
}

void HwSampleBufferRetain(HwSampleBuffer* sample) {
  if (sample != nullptr) sample->references.fetch_add(1);
}

void HwSampleBufferRelease(HwSampleBuffer* sample) {
  if (sample != nullptr && sample->references.fetch_sub(1) == 1) {
    // Both references must go before GiveSample, which clears the pointers and makes the sample
    // available to other threads.
    HwBlockBufferRelease(sample->block);
    HwFormatDescriptionRelease(sample->format);
    GiveSample(sample);
  }
}

int32_t HwMediaBuffersLive() { return g_live.load(); }

}  // namespace codec
}  // namespace platform
