/*
 * Implements the backend table with calls that answer from one process-wide script and count their
 * use in shared statistics. Encoding turns the script into a plan under the mutex, then builds and
 * emits the sample with the mutex free; decoding copies the script and emits in the same way.
 * Input pictures are not read, and of an input sample only the presentation time is used. A
 * scripted hang parks the calling thread on a condition variable until HwFakeReleaseHangs or
 * HwFakeReset advances an epoch.
 */
#include "platform/codec/hw_fake_codec.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/codec/hw_compression_session.h"
#include "platform/codec/hw_decompression_session.h"
#include "platform/codec/hw_session_internal.h"

namespace platform {
namespace codec {

namespace {

namespace gfx = platform::graphics;

using Units = std::vector<std::vector<uint8_t>>;

struct FakeState {
  std::mutex mutex;
  std::condition_variable changed;
  // Also holds live countdowns: encode and decode calls lower drop_outputs and
  // decoded_lock_failures in place.
  HwFakeScript script;
  HwFakeStats stats;
  uint64_t hang_epoch = 0;  // grows at every release of the hangs
};

FakeState& Fake() {
  static FakeState* state = new FakeState;  // outlives every static user
  return *state;
}

struct FakeCompression {
  uint32_t codec = 0;
  bool first_frame = true;
  // Null until the first sample is built, then reused for the session's later samples and released
  // in CompressionDestroy.
  HwFormatDescription* format = nullptr;
};

// Blocks the calling thread until the test releases the hangs.
void Hang(FakeState& f, std::unique_lock<std::mutex>& lock) {
  // Waiting for a change of epoch, not for a cleared flag, means a release is not missed even if a
  // new script sets the flag again before this thread wakes. A call that enters at epoch 3 leaves
  // once the epoch is 4 or more.
  const uint64_t epoch = f.hang_epoch;
  ++f.stats.hung_calls;
  // Wakes HwFakeAwaitHungCalls, which waits on the same condition variable for hung_calls to rise.
  f.changed.notify_all();
  // The wait gives up the mutex while blocked; otherwise the releasing thread and every other fake
  // call that locks it would be stuck too.
  f.changed.wait(lock, [&f, epoch] { return f.hang_epoch != epoch; });
  --f.stats.hung_calls;
}

// Used when the script names no parameter sets. Any codec other than kHwCodecH264 gets the
// three-set list.
Units DefaultParameterSets(uint32_t codec) {
  if (codec == kHwCodecH264) {
    return {{0x67, 0x42, 0xC0, 0x1F, 0xDA, 0x01, 0x40, 0x16, 0xE8},
            {0x68, 0xCE, 0x3C, 0x80}};
  }
  return {{0x40, 0x01, 0x0C, 0x01, 0xFF}, {0x42, 0x01, 0x01, 0x01, 0x60}, {0x44, 0x01, 0xC1, 0x72}};
}

// Stands in for an empty unit list in the script, with one unit per picture. The codec split is
// the same as in DefaultParameterSets, so both agree on the stream type.
Units DefaultUnits(uint32_t codec, bool key) {
  if (codec == kHwCodecH264) {
    return key ? Units{{0x65, 0x88, 0x84, 0x00, 0x33}} : Units{{0x41, 0x9A, 0x02, 0x04}};
  }
  return key ? Units{{0x26, 0x01, 0xAF, 0x08}} : Units{{0x02, 0x01, 0xD0, 0x10}};
}

// The pointer array borrows the bytes of `sets`, which must stay alive during the call. Sets
// beyond kHwMaxParameterSets are left out, which keeps the fixed arrays in bounds.
int32_t MakeFormat(uint32_t codec, const Units& sets, HwFormatDescription** out) {
  const uint8_t* pointers[kHwMaxParameterSets] = {};
  size_t sizes[kHwMaxParameterSets] = {};
  const size_t count = sets.size() < kHwMaxParameterSets ? sets.size() : kHwMaxParameterSets;
  for (size_t i = 0; i < count; ++i) {
    pointers[i] = sets[i].data();
    sizes[i] = sets[i].size();
  }
  return codec == kHwCodecH264
             ? HwFormatDescriptionCreateFromH264ParameterSets(count, pointers, sizes,
                                                              kHwNalLengthFieldBytes, out)
             : HwFormatDescriptionCreateFromHevcParameterSets(count, pointers, sizes,
                                                              kHwNalLengthFieldBytes, out);
}

// A sample of `units`, each behind its 4-byte big-endian length.
int32_t MakeSample(const Units& units, HwFormatDescription* format, bool key, HwTime presentation,
                   HwSampleBuffer** out) {
  // Sizes the block for all units and their prefixes: a single 5-byte unit gives 4 + 5 = 9,
  // written below as 0, 0, 0, 5 and then the unit.
  size_t total = 0;
  for (const auto& unit : units) total += kHwNalLengthFieldBytes + unit.size();
  HwBlockBuffer* block = nullptr;
  int32_t status = HwBlockBufferCreateOwned(total > 0 ? total : 1, &block);
  if (status != kHwStatusOk) return status;
  uint8_t* at = HwBlockBufferWritableData(block);
  for (const auto& unit : units) {
    const uint32_t n = static_cast<uint32_t>(unit.size());
    at[0] = static_cast<uint8_t>(n >> 24);
    at[1] = static_cast<uint8_t>(n >> 16);
    at[2] = static_cast<uint8_t>(n >> 8);
    at[3] = static_cast<uint8_t>(n);
    // An empty unit still gets its zero length, but the copy is skipped because data() of an empty
    // vector may be null, which memcpy does not allow.
    if (n > 0) std::memcpy(at + kHwNalLengthFieldBytes, unit.data(), n);
    at += kHwNalLengthFieldBytes + n;
  }
  HwBlockBufferSetDataLength(block, total);
  status = HwSampleBufferCreateReady(block, format, 1, total, out);
  // Gives up the local reference whether or not the sample was made, so neither path leaks the
  // block.
  HwBlockBufferRelease(block);
  if (status == kHwStatusOk) {
    // A key picture stands alone, so the flag is the opposite of `key`.
    HwSampleBufferSetDependsOnOthers(*out, !key);
    HwSampleBufferSetPresentationTime(*out, presentation);
  }
  return status;
}

int32_t CompressionCreate(HwCompressionSession* session, void** state) {
  FakeState& f = Fake();
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    // A scripted refusal returns before the counter, so compression_created leaves it out.
    if (f.script.create_status != kHwStatusOk) return f.script.create_status;
    ++f.stats.compression_created;
  }
  auto* fake = new (std::nothrow) FakeCompression;
  if (fake == nullptr) return kHwStatusNoMemory;
  // Read back from the session, which must therefore have its codec set before it calls the
  // backend's create.
  fake->codec = HwCompressionSessionGetCodec(session);
  *state = fake;
  return kHwStatusOk;
}

int32_t CompressionSetProperty(void* /*state*/, HwPropertyKey key, const HwPropertyValue&) {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  // These two keys have status fields of their own; for them the property_status table is not
  // consulted. The value itself is ignored.
  if (key == kHwPropertyExpectedFrameRate) return f.script.expected_frame_rate_status;
  if (key == kHwPropertyBaseLayerFrameRate) return f.script.base_layer_frame_rate_status;
  return f.script.property_status[key];
}

int32_t CompressionPrepare(void* /*state*/) {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  return f.script.prepare_status;
}

// What one encode call takes from the script, read under the lock.
struct EncodePlan {
  int32_t status = kHwStatusOk;
  bool emit = true;
  bool drop = false;
  int32_t output_status = kHwStatusOk;
  Units sets;
  Units units;
};

EncodePlan PlanEncode(FakeCompression* fake, HwTime presentation, bool force) {
  FakeState& f = Fake();
  std::unique_lock<std::mutex> lock(f.mutex);
  ++f.stats.encode_calls;
  f.stats.last_presentation = presentation;
  if (f.script.hang_encode) Hang(f, lock);
  EncodePlan plan;
  // Read after any hang, so the script as it stands when the call resumes decides the result. A
  // test can change encode_status while the call is parked.
  plan.status = f.script.encode_status;
  // Leaving here keeps first_frame set, so a refused first picture does not use up the key frame:
  // the next accepted one is still key.
  if (plan.status != kHwStatusOk) return plan;
  const bool key = force || fake->first_frame;
  fake->first_frame = false;
  if (force) ++f.stats.forced_key_frames;
  plan.emit = f.script.emit_outputs;
  // The countdown moves only for pictures that would be emitted. With drop_outputs at 2, the next
  // two such pictures are dropped and the third comes out normally.
  if (plan.emit && f.script.drop_outputs > 0) {
    --f.script.drop_outputs;
    plan.drop = true;
  }
  plan.output_status = f.script.output_status;
  plan.sets = f.script.parameter_sets.empty() ? DefaultParameterSets(fake->codec)
                                              : f.script.parameter_sets;
  const Units& scripted = key ? f.script.key_frame_units : f.script.delta_frame_units;
  plan.units = scripted.empty() ? DefaultUnits(fake->codec, key) : scripted;
  return plan;
}

int32_t CompressionEncode(HwCompressionSession* session, void* state, gfx::PixelBuffer*,
                          HwTime presentation, bool force, void* frame_reference,
                          uint32_t* info_flags) {
  auto* fake = static_cast<FakeCompression*>(state);
  const bool key = force || fake->first_frame;
  EncodePlan plan = PlanEncode(fake, presentation, force);
  // With emit false the picture is accepted with kHwStatusOk, yet the output function is not
  // called for it.
  if (plan.status != kHwStatusOk || !plan.emit) return plan.status;
  // Both cases reach the output function without a sample while the encode call itself succeeds.
  // The dropped flag is set only for a drop; a scripted output failure alone carries flags of 0.
  if (plan.drop || plan.output_status != kHwStatusOk) {
    *info_flags = plan.drop ? kHwInfoFrameDropped : 0;
    HwCompressionSessionEmitOutput(session, frame_reference, plan.output_status, *info_flags,
                                   nullptr);
    return kHwStatusOk;
  }
  // The format is fixed once made: parameter sets scripted later do not affect this session, only
  // sessions that have not built theirs yet.
  if (fake->format == nullptr && MakeFormat(fake->codec, plan.sets, &fake->format) != kHwStatusOk) {
    return kHwStatusCoderFailed;
  }
  HwSampleBuffer* sample = nullptr;
  const int32_t made = MakeSample(plan.units, fake->format, key, presentation, &sample);
  if (made != kHwStatusOk) return made;
  HwCompressionSessionEmitOutput(session, frame_reference, kHwStatusOk, 0, sample);
  // The output function has returned by now; a receiver that wants the sample longer must have
  // retained it.
  HwSampleBufferRelease(sample);
  return kHwStatusOk;
}

int32_t CompressionComplete(void* /*state*/, HwTime) {
  FakeState& f = Fake();
  std::unique_lock<std::mutex> lock(f.mutex);
  // Encoding emits during its own call, so no picture is pending here and completing only counts,
  // hangs if told to and answers the scripted status.
  ++f.stats.complete_calls;
  if (f.script.hang_complete) Hang(f, lock);
  return f.script.complete_status;
}

void CompressionInvalidate(void* /*state*/) {
  FakeState& f = Fake();
  std::unique_lock<std::mutex> lock(f.mutex);
  // Counted before the possible hang, so a test can see the invalidation while its thread is still
  // parked.
  ++f.stats.compression_invalidated;
  if (f.script.hang_invalidate) Hang(f, lock);
}

void CompressionDestroy(void* state) {
  auto* fake = static_cast<FakeCompression*>(state);
  HwFormatDescriptionRelease(fake->format);
  delete fake;
}

int32_t DecompressionCreate(HwDecompressionSession*, HwFormatDescription*, uint32_t,
                            void** state) {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  if (f.script.decompression_create_status != kHwStatusOk) {
    return f.script.decompression_create_status;
  }
  // Only accepted sessions are counted. Nothing is kept per decompression session, so state is
  // null and the destroy entry has nothing to free.
  ++f.stats.decompression_created;
  *state = nullptr;
  return kHwStatusOk;
}

int32_t DecompressionSetProperty(void*, HwPropertyKey key, const HwPropertyValue&) {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  // The key is used as an index unchecked; HwDecompressionSessionSetProperty has already refused
  // values outside the range.
  return f.script.property_status[key];
}

// Fills every plane of a locked picture with the script's values.
void FillPicture(gfx::PixelBuffer* picture, const HwFakeScript& script) {
  const size_t planes = gfx::PixelBufferGetPlaneCount(picture);
  // No planes means one packed block, filled whole with the luma value, row padding included.
  if (planes == 0) {
    uint8_t* base = gfx::PixelBufferGetBaseAddress(picture);
    const size_t bytes = static_cast<size_t>(gfx::PixelBufferGetBytesPerRow(picture)) *
                         gfx::PixelBufferGetHeight(picture);
    if (base != nullptr) std::memset(base, script.decoded_luma, bytes);
    return;
  }
  for (size_t p = 0; p < planes; ++p) {
    uint8_t* plane = gfx::PixelBufferGetBaseAddressOfPlane(picture, p);
    const uint32_t stride = gfx::PixelBufferGetBytesPerRowOfPlane(picture, p);
    const int32_t rows = gfx::PixelBufferGetHeightOfPlane(picture, p);
    // A plane without an address is skipped by the loop condition, and the others are still
    // filled.
    for (int32_t r = 0; r < rows && plane != nullptr; ++r) {
      uint8_t* row = plane + static_cast<size_t>(r) * stride;
      for (uint32_t c = 0; c < stride; ++c) {
        if (p == 0) {
          row[c] = script.decoded_luma;
        } else if (planes == 2) {
          // With two planes the second interleaves chroma: even bytes take Cb and odd bytes Cr,
          // giving Cb, Cr, Cb, Cr along the row. With more planes, plane 1 is all Cb and later
          // ones all Cr.
          row[c] = (c & 1) == 0 ? script.decoded_cb : script.decoded_cr;
        } else {
          row[c] = p == 1 ? script.decoded_cb : script.decoded_cr;
        }
      }
    }
  }
}

int32_t DecompressionDecode(HwDecompressionSession* session, void*, HwSampleBuffer* sample,
                            void* frame_reference, uint32_t*) {
  FakeState& f = Fake();
  HwFakeScript script;
  bool lock_fails = false;
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    ++f.stats.decode_calls;
    if (f.script.decode_status != kHwStatusOk) return f.script.decode_status;
    if (!f.script.decode_emits) return kHwStatusOk;
    // Copied so that the picture is built and emitted without the mutex. It is not recursive, so
    // an output function that calls a fake control would deadlock if it were still held.
    script = f.script;
    if (f.script.decoded_lock_failures > 0) {
      --f.script.decoded_lock_failures;
      lock_fails = true;
    }
  }
  gfx::PixelBuffer* picture = gfx::PixelBufferCreate(
      script.decoded_pixel_format, script.decoded_width, script.decoded_height, nullptr);
  if (picture == nullptr) return kHwStatusNoMemory;
  if (gfx::PixelBufferLockBaseAddress(picture) == gfx::kPixelBufferOk) {
    FillPicture(picture, script);
    gfx::PixelBufferUnlockBaseAddress(picture);
  }
  // Applied after the fill, so that the fill's own lock comes first and the failure is left for
  // whoever receives the picture.
  if (lock_fails) gfx::PixelBufferSetLockFailure(picture, gfx::kPixelBufferLockFailed);
  HwDecompressionSessionEmitOutput(session, frame_reference, kHwStatusOk, 0, picture,
                                   HwSampleBufferGetPresentationTime(sample));
  gfx::PixelBufferRelease(picture);
  return kHwStatusOk;
}

void DecompressionInvalidate(void*) {}
void DecompressionDestroy(void*) {}

HwSessionBackend MakeFakeTable() {
  HwSessionBackend table;
  table.compression_create = CompressionCreate;
  table.compression_set_property = CompressionSetProperty;
  table.compression_prepare = CompressionPrepare;
  table.compression_encode = CompressionEncode;
  table.compression_complete = CompressionComplete;
  table.compression_invalidate = CompressionInvalidate;
  table.compression_destroy = CompressionDestroy;
  table.decompression_create = DecompressionCreate;
  table.decompression_set_property = DecompressionSetProperty;
  table.decompression_decode = DecompressionDecode;
  table.decompression_invalidate = DecompressionInvalidate;
  table.decompression_destroy = DecompressionDestroy;
  return table;
}

}  // namespace

const HwSessionBackend* HwFakeBackendTable() {
  // Static because sessions store the table's address and use it until they are freed.
  static const HwSessionBackend table = MakeFakeTable();
  return &table;
}

void HwCodecSetFakeScript(const HwFakeScript& script) {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  // Replaces the whole script, countdowns included, but does not wake hung calls: clearing a hang
  // flag this way affects later calls only.
  f.script = script;
}

HwFakeScript HwCodecGetFakeScript() {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  // The copy shows countdowns as they stand now, so drop_outputs set to 3 reads 1 after two drops.
  return f.script;
}

HwFakeStats HwFakeGetStats() {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  return f.stats;
}

void HwFakeReleaseHangs() {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  // The flags are cleared together with the epoch change under one lock, so a call arriving next
  // does not hang again on the old script.
  f.script.hang_encode = false;
  f.script.hang_complete = false;
  f.script.hang_invalidate = false;
  ++f.hang_epoch;
  f.changed.notify_all();
}

bool HwFakeAwaitHungCalls(int32_t count, int64_t real_timeout_ms) {
  FakeState& f = Fake();
  std::unique_lock<std::mutex> lock(f.mutex);
  // Answers false if the timeout passes first. Extra hung calls also satisfy it, and a count of 0
  // is met at once.
  return f.changed.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                            [&f, count] { return f.stats.hung_calls >= count; });
}

void HwFakeReset() {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.script = HwFakeScript();
  // Threads still parked lower this count themselves when they wake. Starting it at 0 with two of
  // them hung would leave it at -2.
  const int32_t hung = f.stats.hung_calls;
  f.stats = HwFakeStats();
  f.stats.hung_calls = hung;
  ++f.hang_epoch;
  f.changed.notify_all();
}

}  // namespace codec
}  // namespace platform
