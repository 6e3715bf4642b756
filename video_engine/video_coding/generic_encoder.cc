/*
 * Wraps one video encoder for the send side: raw frames, pixel buffers, GPU textures and already
 * coded pictures go in through the Encode overloads, and coded pictures come back through
 * VCMEncodedFrameCallback::Encoded, which describes each one and passes it to the transport.
 * Around most encoder calls BeforeEncode settles the frame type and AfterEncode books duration and
 * key frames. While a VCMEncoderOutputHold is open on the calling thread, pictures and failures
 * raised for its callbacks are copied into a pooled record and handed on in order when it closes.
 * H264Informations splits a byte stream into NAL units so that RemoveFirstSei can cut one out in
 * place.
 */
#include "video_engine/video_coding/generic_encoder.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include "platform/graphics/gpu_texture.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/media_optimization.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

namespace {

constexpr uint8_t kGenEncNalSei = 6;
constexpr uint8_t kGenEncNalIdr = 5;
constexpr uint8_t kGenEncNalPrefix = 14;
constexpr uint8_t kGenEncNalSvcSlice = 20;
// Engine-side frame types. EncodedToEngineFrameType yields them for codec types 0 and 1;
// EngineToCodecFrameType converts the other way before an encoder is called.
constexpr int32_t kGenEncFrameKey = 3;
constexpr int32_t kGenEncFrameDelta = 4;

// Shared by all encoders of the process: SetChrEncoderParams on one instance changes the gap
// threshold for the others too, hence the atomic.
std::atomic<int32_t> gEncodeGapThresholdMs{33};

// Index of the next 00 00 01 at or after `from`, or `length` when none.
uint32_t FindStartCode(const uint8_t* data, uint32_t length, uint32_t from) {
  // Written as i + 2 < length rather than i < length - 2, because the unsigned subtraction would
  // wrap for a length below 2 and the loop would read past the end.
  for (uint32_t i = from; i + 2 < length; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  }
  return length;
}

}  // namespace

// Codec type 4 maps to 0, the same value as anything outside 0 to 5, so a result of 0 does not
// tell the two apart.
int32_t EncodedToEngineFrameType(int32_t codecFrameType) {
  static const int32_t kMap[6] = {3, 4, 5, 6, 0, 8};
  if (codecFrameType < 0 || codecFrameType > 5) return 0;
  return kMap[codecFrameType];
}

// The limits differ per side: 360x480 is not large, 640x360 is, because of its width. The narrow
// class needs a width of exactly 144 and is tested after the large one, so 144x500 is still large.
int32_t ResolutionClass(uint32_t width, uint32_t height) {
  if (width > 360 || height > 480) return kResolutionClassLarge;
  if (width == 144) return kResolutionClassNarrow;
  return kResolutionClassSmall;
}

// ---------------------------------------------------------------- H264Informations

void H264Informations::Reset() {
  // The unit entries are left as they are: numNalUnits says how many are valid, and ParseUnit
  // clears an entry before filling it.
  data_ = nullptr;
  length_ = 0;
  position_ = 0;
  work_.numNalUnits = 0;
  work_.numLayers = 0;
  std::memset(work_.layerBytes, 0, sizeof(work_.layerBytes));
}

// Drops the borrowed data pointer and the half-built counts. The caller's result has not been
// touched at this point, since Parse copies into it only after the whole walk succeeded.
int32_t H264Informations::Fail() {
  Reset();
  return -1;
}

// Reads the unit that starts at `position_`; 1 when it was the last one,
// 0 when more follow, -1 on malformed input.
int32_t H264Informations::ParseUnit(Result* result) {
  // position_ is 0 or the end of the previous unit, so it points at the first zero byte of the
  // next start code, however long that is.
  const uint32_t start = FindStartCode(data_, length_, position_);
  if (start >= length_) return -1;
  const uint32_t header = start + 3;
  if (header >= length_) return -1;
  // Zero bytes before 00 00 01 belong to the start code; anything else
  // between two units is not a byte stream this walk accepts.
  for (uint32_t i = position_; i < start; ++i) {
    if (data_[i] != 0) return -1;
  }
  if (work_.numNalUnits >= kMaxNalUnits) return -1;
  NalUnit& unit = work_.units[work_.numNalUnits];
  unit = NalUnit();
  // The length includes leading zeros: for 00 00 00 01 at position 0 the search finds index 1, the
  // header is at 4 and the length is 4. The value is clamped only to fit the byte; a run above 255
  // is refused on the next line.
  unit.startCodeLength = static_cast<uint8_t>(header - position_ > 255 ? 255 : header - position_);
  if (header - position_ > 255) return -1;
  const uint8_t byte = data_[header];
  unit.type = byte & 0x1F;
  // Holds the two reference bits unshifted: header 0x41 gives 64. IDR slices and parameter sets
  // are forced to 96, the highest value, whatever their header says.
  unit.refValue = (unit.type == 5 || unit.type == 7 || unit.type == 8) ? 96 : (byte & 0x60);
  if (unit.type == kGenEncNalIdr) unit.idrFlag = 1;
  if (unit.type == kGenEncNalPrefix || unit.type == kGenEncNalSvcSlice) {
    // Types 14 and 20 have three more header bytes, so four must remain counting the first. The
    // subtraction cannot wrap, as header was checked to be below length_.
    if (length_ - header < 4) return -1;
    const uint8_t* ext = data_ + header + 1;
    // For these two types the IDR mark comes from the extension, not from the unit type. As an
    // example of the packing, a second extension byte of 0x91 gives noInterLayerPred 1,
    // dependencyId 1 and qualityId 1.
    unit.idrFlag = (ext[0] >> 6) & 1;
    unit.priorityId = ext[0] & 0x3F;
    unit.noInterLayerPred = (ext[1] >> 7) & 1;
    unit.dependencyId = (ext[1] >> 4) & 7;
    unit.qualityId = ext[1] & 0x0F;
    unit.temporalId = (ext[2] >> 5) & 7;
    unit.useRefBase = (ext[2] >> 4) & 1;
    unit.discardable = (ext[2] >> 3) & 1;
    unit.output = (ext[2] >> 2) & 1;
  }
  // A unit has no length field; it ends where the next start code begins. H.264 escapes 00 00 01
  // inside a payload, so a match here is a real boundary.
  uint32_t next = FindStartCode(data_, length_, header + 1);
  bool last = next >= length_;
  uint32_t end = last ? length_ : next;
  // Zeros ahead of the next start code are left to the next unit. In 00 00 00 01 65 AA 00 00 00 01
  // 41 the search stops at index 7, end moves back to 6, the first unit has size 2 and the second
  // a start code of 4 bytes. At least the header byte stays in the unit. Zeros at the very end of
  // the data remain part of the last unit.
  if (!last) {
    while (end > header + 1 && data_[end - 1] == 0) --end;
  }
  // The size covers the header byte and payload but not the start code; callers that step through
  // the buffer must add startCodeLength.
  unit.size = static_cast<int32_t>(end - header);
  // A new layer starts with the first unit and whenever the layer fields of
  // an SVC slice change from the previous unit's.
  bool newLayer = work_.numNalUnits == 0;
  // Only a type 20 unit can open a further layer; units of other types are counted in the layer
  // that is current when they arrive.
  if (!newLayer && unit.type == kGenEncNalSvcSlice) {
    const NalUnit& prev = work_.units[work_.numNalUnits - 1];
    newLayer = prev.dependencyId != unit.dependencyId || prev.qualityId != unit.qualityId ||
               prev.temporalId != unit.temporalId;
  }
  if (newLayer) {
    if (work_.numLayers >= kMaxLayers) return -1;
    ++work_.numLayers;
  }
  // Start codes are counted as well, so that the layer sums add up to the whole input, which Parse
  // checks. The index is valid because the first unit has already raised numLayers to 1.
  work_.layerBytes[work_.numLayers - 1] += unit.startCodeLength + unit.size;
  ++work_.numNalUnits;
  position_ = end;
  (void)result;
  return last ? 1 : 0;
}

// Splits the data into units and layers without copying the bytes. Returns 0 with the result
// filled, or -1 with the result left as it was.
int32_t H264Informations::Parse(const uint8_t* data, uint32_t length, Result* result) {
  Reset();
  // The shortest input that can hold a unit is a three-byte start code and one header byte, four
  // bytes in all.
  if (data == nullptr || result == nullptr || length <= 3) return -1;
  data_ = data;
  length_ = length;
  for (;;) {
    const int32_t r = ParseUnit(result);
    if (r < 0) return Fail();
    if (r == 1) break;
  }
  int64_t sum = 0;
  for (int32_t i = 0; i < work_.numLayers; ++i) sum += work_.layerBytes[i];
  // Callers find a unit by adding up the lengths before it, so each input byte must belong to
  // exactly one unit. Otherwise the parse fails.
  if (sum != static_cast<int64_t>(length)) return Fail();
  std::memcpy(result, &work_, sizeof(Result));
  return 0;
}

// Cuts the first SEI unit out in place and returns the new length, the old length when there is
// none, or -1 when the data does not parse or length exceeds capacity. Later SEI units stay.
int32_t RemoveFirstSei(uint8_t* data, uint32_t length, uint32_t capacity) {
  H264Informations parser;
  H264Informations::Result result;
  if (length > capacity || parser.Parse(data, length, &result) != 0) return -1;
  uint32_t offset = 0;
  for (int32_t i = 0; i < result.numNalUnits; ++i) {
    const H264Informations::NalUnit& unit = result.units[i];
    const uint32_t total = unit.startCodeLength + static_cast<uint32_t>(unit.size);
    if (unit.type != kGenEncNalSei) {
      offset += total;
      continue;
    }
    // Source and destination overlap whenever the tail is longer than the SEI, so this has to be
    // memmove. When the SEI is the last unit, zero bytes are moved.
    std::memmove(data + offset, data + offset + total, length - offset - total);
    uint32_t newLength = length - total;
    // An IDR unit that follows with a three-byte start code gets a leading zero, making it four
    // bytes. With length 100, an SEI of 20 and such an IDR, 80 bytes remain and the result is 81.
    // The extra byte fits, since the removed SEI took at least four.
    if (i + 1 < result.numNalUnits && result.units[i + 1].type == kGenEncNalIdr &&
        result.units[i + 1].startCodeLength == 3 && newLength < capacity) {
      std::memmove(data + offset + 1, data + offset, newLength - offset);
      data[offset] = 0;
      ++newLength;
    }
    return static_cast<int32_t>(newLength);
  }
  return static_cast<int32_t>(length);
}

// ---------------------------------------------------------- VCMEncodedFrameCallback

VCMEncodedFrameCallback::VCMEncodedFrameCallback(int32_t id) : id_(id) {}

// One hold's kept output: the first `count` entries are in use; entries
// and their buffers stay for the next hold.
struct VCMHeldOutput {
  // One kept event. The picture flag selects the valid part: info, bufferSize and bytes when true,
  // failure when false; the other part may still hold values from an earlier use.
  struct Entry {
    bool picture = false;
    int32_t failure = 0;
    EncodedFrameInfo info;
    uint32_t bufferSize = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<Entry> entries;
  size_t count = 0;
  // The next entry to fill (grown when all are in use); null when memory
  // ran out.
  Entry* Next() {
    if (count == entries.size()) {
      // Null is also the answer at the limit. KeepPicture and KeepFailure then return false and
      // their callers deliver directly. A returned pointer holds only until the next call, as
      // growing the vector can move the entries.
      if (entries.size() >= kHeldEntriesMax) return nullptr;
      entries.emplace_back();
    }
    return &entries[count++];
  }
  // One encode call raises one picture, or a few when a session hands out
  // pictures it kept: far below this.
  static constexpr size_t kHeldEntriesMax = 64;
};

// heldAll_ owns the records, and heldFree_ merely points at those not in use, so only the first
// list is deleted. A hold that still has a record must have delivered before this runs.
VCMEncodedFrameCallback::~VCMEncodedFrameCallback() {
  for (VCMHeldOutput* output : heldAll_) delete output;
}

// Reuses the record given back last, along with its grown buffers, and creates one only when none
// is free. The pool therefore grows to the largest number of records in use at one time. Returns
// null when the record cannot be allocated.
VCMHeldOutput* VCMEncodedFrameCallback::TakeHeldOutput() {
  std::lock_guard<std::mutex> hold(heldLock_);
  if (!heldFree_.empty()) {
    VCMHeldOutput* output = heldFree_.back();
    heldFree_.pop_back();
    return output;
  }
  VCMHeldOutput* output = new (std::nothrow) VCMHeldOutput();
  if (output == nullptr) return nullptr;
  // Room for every record in both lists, so that giving one back never
  // allocates.
  heldAll_.push_back(output);
  heldFree_.reserve(heldAll_.size());
  return output;
}

void VCMEncodedFrameCallback::GiveHeldOutput(VCMHeldOutput* output) {
  // Done before the lock is taken: until the record is back in the free list, no other thread can
  // reach it.
  output->count = 0;
  std::lock_guard<std::mutex> hold(heldLock_);
  heldFree_.push_back(output);
}

// The transport is read again here, so a picture kept while one was set is dropped if it has been
// removed since. A send failure is only traced, because Encoded has already returned for this
// picture.
void VCMEncodedFrameCallback::SendKept(uint8_t* data, uint32_t bufferSize, EncodedFrameInfo* info) {
  VCMPacketizationCallback* transport = transport_.load();
  if (transport == nullptr) return;
  const int32_t sent = transport->SendData(data, bufferSize, info);
  if (sent < 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "SendData failed. Error: %d",
               sent);
  }
}

namespace {
// Innermost open hold of this thread, linked through outer_. Being per thread, it leaves output
// raised on an encoder's own thread unheld.
thread_local VCMEncoderOutputHold* t_outputHold = nullptr;
}  // namespace

// Puts itself at the head of this thread's chain. Holds must close on the thread that opened them
// and in reverse order, since closing restores the head saved in outer_.
VCMEncoderOutputHold::VCMEncoderOutputHold(VCMEncodedFrameCallback& pictures,
                                           VCMHardEncoderErrorCallback& failures)
    : pictures_(pictures),
      failures_(failures),
      output_(nullptr),
      outer_(t_outputHold) {
  t_outputHold = this;
}

VCMEncoderOutputHold::~VCMEncoderOutputHold() { Deliver(); }

// Closes the hold and hands on what it kept, in the order it was raised. May be called before the
// destructor, for example once a lock is released; a second call does nothing.
void VCMEncoderOutputHold::Deliver() {
  if (!open_) return;
  open_ = false;
  // Unlinked before anything is delivered: HardEncoderError looks for a hold again, and if it
  // found this one it would keep the failure once more, growing the list this loop walks.
  t_outputHold = outer_;
  if (output_ == nullptr) return;
  for (size_t i = 0; i < output_->count; ++i) {
    VCMHeldOutput::Entry& entry = output_->entries[i];
    if (entry.picture) {
      pictures_.SendKept(entry.bytes.data(), entry.bufferSize, &entry.info);
    } else {
      failures_.HardEncoderError(entry.failure);
    }
  }
  // The record goes back only after the last delivery, because SendKept passes pointers into its
  // entries. Once it is in the free list another hold may overwrite them.
  pictures_.GiveHeldOutput(output_);
  output_ = nullptr;
}

// Walks outwards past holds opened for other callbacks, so nested encode calls of different
// encoders each find their own. Null means that output is to be delivered directly.
VCMEncoderOutputHold* VCMEncoderOutputHold::For(const VCMEncodedFrameCallback* pictures) {
  for (VCMEncoderOutputHold* hold = t_outputHold; hold != nullptr; hold = hold->outer_) {
    if (&hold->pictures_ == pictures) return hold;
  }
  return nullptr;
}

VCMEncoderOutputHold* VCMEncoderOutputHold::For(const VCMHardEncoderErrorCallback* failures) {
  for (VCMEncoderOutputHold* hold = t_outputHold; hold != nullptr; hold = hold->outer_) {
    if (&hold->failures_ == failures) return hold;
  }
  return nullptr;
}

// Copies the picture and its info, so nothing refers to the encoder's buffer after Encoded
// returns. False means nothing was kept and the caller must send the picture itself.
bool VCMEncoderOutputHold::KeepPicture(const uint8_t* data, uint32_t length, uint32_t bufferSize,
                                       const EncodedFrameInfo& info) {
  if (!TakeRecord()) return false;
  VCMHeldOutput::Entry* entry = output_->Next();
  if (entry == nullptr) return false;
  // The larger of the two, so that the copy fits even when the stated buffer size is below the
  // length. With length 900 and buffer size 1000, 900 bytes are copied and 1000 are announced to
  // the transport; the picture's real length travels in info.
  const uint32_t size = bufferSize > length ? bufferSize : length;
  // Grown only: the buffer keeps its size for the next pictures.
  if (entry->bytes.size() < size) entry->bytes.resize(size);
  // An empty picture may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (length > 0) std::memcpy(entry->bytes.data(), data, length);
  entry->picture = true;
  entry->info = info;
  entry->bufferSize = size;
  return true;
}

bool VCMEncoderOutputHold::TakeRecord() {
  // The record is taken at the first thing kept: most encoders hand their
  // pictures on from their own threads, and their inputs keep nothing.
  if (output_ == nullptr) output_ = pictures_.TakeHeldOutput();
  return output_ != nullptr;
}

// Failures share the list with pictures, so the listener hears them in the sequence the encoder
// raised them. False leaves the report to the caller.
bool VCMEncoderOutputHold::KeepFailure(int32_t code) {
  if (!TakeRecord()) return false;
  VCMHeldOutput::Entry* entry = output_->Next();
  if (entry == nullptr) return false;
  entry->picture = false;
  entry->failure = code;
  return true;
}

// Turns the encoder's picture into an EncodedFrameInfo, sends or keeps it, then feeds the media
// optimisation. Returns 1 to ask an encoder with an internal source to drop its next frame and 0
// otherwise; without a transport VCM_UNINITIALIZED, for an invalid length or unparsable stream -1,
// and for a failed send the transport's negative result.
int32_t VCMEncodedFrameCallback::Encoded(const EncodedImage& image,
                                         const CodecSpecificInfo* codecInfo,
                                         const RTPFragmentationHeader* fragmentation) {
  (void)codecInfo;
  (void)fragmentation;
  VCMPacketizationCallback* transport = transport_.load();
  if (transport == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "VCM_UNINITIALIZED");
    return VCM_UNINITIALIZED;
  }
  if (!image.LengthValid()) return -1;
  EncodedFrameInfo info;
  info.frameType = EncodedToEngineFrameType(image._frameType);
  info.resolutionClass = ResolutionClass(image._encodedWidth, image._encodedHeight);
  uint32_t length = image._length;
  // For this codec type the SEI is removed in the encoder's own buffer. The image's _length keeps
  // its old value, so everything below must use the local length.
  if (image._codecType == kVideoCodecH264Hard) {
    const int32_t stripped = RemoveFirstSei(image._buffer, image._length, image._size);
    if (stripped < 0) return -1;
    length = static_cast<uint32_t>(stripped);
  }
  info.timeStamp = image._timeStamp;
  info.captureTimeMs = image._captureTimeMs;
  info.captureTimeKind = image._captureTimeKind;
  info.width = image._encodedWidth;
  info.height = image._encodedHeight;
  info.length = static_cast<int32_t>(length);
  info.rotation = image._rotation;
  info.frameWord = image._frameWord;
  info.decodeHint = image._decodeHint;
  info.ltrEnabled = static_cast<int32_t>(image._ltrEnabled);
  info.ltrMarked = static_cast<int32_t>(image._ltrMarked);
  info.ltrUsed = static_cast<int32_t>(image._ltrUsed);
  info.flagByte1 = image._flagByte1;
  info.flagByte2 = image._flagByte2;
  info.payloadType = payloadType_.load();
  // Raised inside a frame input's encode call (under the send lock): kept
  // and handed on once the input released the lock.
  VCMEncoderOutputHold* hold = VCMEncoderOutputHold::For(this);
  // A kept picture counts as sent. If the hold cannot take it, it is sent at once. The transport
  // receives the buffer size as its second argument and finds the coded length in info, which
  // lives on this stack frame only.
  const int32_t sent = hold != nullptr && hold->KeepPicture(image._buffer, length, image._size, info)
                           ? 0
                           : transport->SendData(image._buffer, image._size, &info);
  if (sent < 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "SendData failed. Error: %d",
               sent);
    return sent;
  }
  encodedLength_ = length;
  VCMMediaOptimization* mediaOpt = mediaOpt_.load();
  if (mediaOpt == nullptr) return 0;
  // The coding module's frame inputs use the media optimisation on another
  // thread: its lock is held around these calls (never around SendData).
  if (mediaOptLock_ != nullptr) mediaOptLock_->Enter();
  mediaOpt->UpdateWithEncodedData(static_cast<int32_t>(length), info.frameType,
                                  image._hardwareHevc != 0 ? kVideoCodecH265Hard
                                                           : kVideoCodecH265Scc);
  // DropFrame is asked only when the encoder has an internal source, and inside the same lock as
  // the update, so the answer reflects the picture just reported.
  const bool drop = internalSource_.load() != 0 && mediaOpt->DropFrame();
  if (mediaOptLock_ != nullptr) mediaOptLock_->Leave();
  if (internalSource_.load() != 0) {
    OXEV_TRACE(kTraceTypeSend, kTraceInfo, VcmTraceId(id_), "Signal to encoder to drop next frame");
    return drop ? 1 : 0;
  }
  return 0;
}

int32_t VCMEncodedFrameCallback::OnRawFrameEncoded(const RawImage& image, uint32_t first,
                                                   uint32_t second) {
  VCMPacketizationCallback* transport = transport_.load();
  return transport != nullptr ? transport->OnRawFrameEncoded(image, first, second) : 0;
}

bool VCMEncodedFrameCallback::IsKeyFrameNeeded() {
  VCMPacketizationCallback* transport = transport_.load();
  return transport != nullptr && transport->IsKeyFrameNeeded() != 0;
}

// Without a transport the request is left unchanged, so callers need to give it a value first.
void VCMEncodedFrameCallback::TakeDropRequest(int32_t* request) {
  VCMPacketizationCallback* transport = transport_.load();
  if (transport != nullptr) transport->TakeDropRequest(request);
}

// ------------------------------------------------------- notification forwarders

VCMHardEncoderErrorCallback::VCMHardEncoderErrorCallback()
    : lock_(CriticalSectionWrapper::Create()) {}

// The inner block ends the scoped lock before the lock object is deleted; without it the scope
// would leave a destroyed lock.
VCMHardEncoderErrorCallback::~VCMHardEncoderErrorCallback() {
  {
    CriticalSectionScoped cs(lock_);
    notify_ = nullptr;
  }
  delete lock_;
}

void VCMHardEncoderErrorCallback::SetNotify(VCMHardEncoderErrorNotify* notify) {
  {
    CriticalSectionScoped cs(lock_);
    notify_ = notify;
  }
  // Waits with the lock released. A call in flight may itself need the lock, for instance by
  // reporting another error, and would never end if it were held here. After this the old target
  // is no longer being called on another thread.
  calls_.WaitForCallsElsewhere();
}

void VCMHardEncoderErrorCallback::HardEncoderError(int32_t code) {
  // Looked up before the lock is taken. When the failure cannot be kept, it falls through and is
  // reported directly.
  VCMEncoderOutputHold* hold = VCMEncoderOutputHold::For(this);
  if (hold != nullptr && hold->KeepFailure(code)) return;
  // The target (the encoder object) calls the application: it is called
  // with the lock released, and a replaced target is not called once
  // SetNotify has returned.
  std::optional<CallGate::Call> call;
  VCMHardEncoderErrorNotify* notify = nullptr;
  {
    CriticalSectionScoped cs(lock_);
    notify = notify_;
    // The gate is entered under the lock that also guards notify_. SetNotify therefore either
    // waits for this call or has already replaced the pointer read here. The call object is
    // declared outside the block so that it lasts until the notify has returned.
    if (notify != nullptr) call.emplace(calls_);
  }
  if (notify != nullptr) notify->HardEncoderErrorNotify(code);
}

void VCMEncoderMotionCallback::MotionChanged(int32_t motionType, int32_t width, int32_t height) {
  VCMEncoderMotionNotify* notify = notify_.load();
  if (notify != nullptr) {
    notify->MotionChangedNotify(motionType, static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height));
  }
}

// ----------------------------------------------------------------- VCMGenericEncoder

int32_t VCMGenericEncoder::EncodeGapThresholdMs() { return gEncodeGapThresholdMs.load(); }

// A null clock selects the process clock. The encoder may be null too: most calls then return -1,
// while the void ones do nothing.
VCMGenericEncoder::VCMGenericEncoder(VideoEncoder* encoder, int32_t id, int32_t internalSource,
                                     platform::os::Clock* clock)
    : id_(id),
      encoder_(encoder),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      internalSource_(internalSource) {}

int32_t VCMGenericEncoder::InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                                      uint32_t maxPayloadSize) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "InitEncode");
  if (settings == nullptr) return VCM_PARAMETER_ERROR;
  bitRate_ = settings->startBitrate;
  frameRate_ = settings->maxFramerate;
  codecType_ = settings->codecType;
  userId_ = settings->encStreamId;
  // The callback is told only about a change, whereas the codec type below is passed on at each
  // initialisation.
  if (settings->bIsData != isData_) {
    isData_ = settings->bIsData;
    if (callback_ != nullptr) callback_->SetDataStream(isData_);
  }
  frameCount0_ = 0;
  frameCount1_ = 0;
  if (callback_ != nullptr) callback_->SetCodecType(codecType_);
  const uint32_t interval = static_cast<uint32_t>(settings->keyInterval);
  // Converts seconds to milliseconds, so 10 becomes 10000. An interval of 4294967295, which is -1
  // read as unsigned, wraps to a product of 4294966296; the larger value is taken and limited to
  // 2147483647, about 24.8 days, which in practice means no periodic key frames.
  const uint32_t product = interval * 1000u;
  uint32_t ms = product > interval ? product : interval;
  if (ms > 2147483647u) ms = 2147483647u;
  keyFrameIntervalMs_ = ms;
  // Zero marks that no frame has been encoded yet, so the pause around an initialisation is not
  // counted as an encode gap.
  lastEncodeMs_ = 0;
  maxBitRate_ = settings->maxBitrate;
  minBitRate_ = settings->minBitrate;
  if (encoder_ == nullptr) return -1;
  return encoder_->InitEncode(settings, numberOfCores, maxPayloadSize);
}

// Settles the frame type in place and updates the key frame clock, gap count and last size.
// Returns the time it used, which callers pass to AfterEncode as the start, so both work from one
// clock reading. Convert the frame type for the codec only after this call.
int64_t VCMGenericEncoder::BeforeEncode(int32_t* frameType, uint32_t width, uint32_t height) {
  const int64_t now = clock_->NowMs();
  // Key frame requests that come too soon after the last key frame are turned into delta frames. A
  // last time of 0 means there was none, so the first request passes.
  if (*frameType == kGenEncFrameKey && lastKeyFrameMs_ != 0 &&
      now - lastKeyFrameMs_ < kKeyFrameMinIntervalMs) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, VcmTraceId(id_),
               "keyFrameTimeInterval is less than %d, encode kVideoFrameDelta",
               static_cast<int>(kKeyFrameMinIntervalMs));
    *frameType = kGenEncFrameDelta;
  }
  // The first frame starts the periodic interval even when it is a delta frame.
  if (lastKeyFrameMs_ == 0) lastKeyFrameMs_ = now;
  // The comparison is strict: with a threshold of 33, frames at 1000 and 1033 are no gap, while
  // 1000 and 1034 are one.
  if (lastEncodeMs_ != 0 && now - lastEncodeMs_ > gEncodeGapThresholdMs.load()) {
    ++encodeGapCount_;
  }
  // A new size restarts the periodic interval but does not itself ask for a key frame. It stands
  // before the interval check below, which then measures from this frame.
  if (static_cast<int32_t>(width) != lastWidth_ || static_cast<int32_t>(height) != lastHeight_) {
    lastWidth_ = static_cast<int32_t>(width);
    lastHeight_ = static_cast<int32_t>(height);
    lastKeyFrameMs_ = now;
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_),
               "encoder resolution changed, update last keyframe timestamp");
  }
  lastEncodeMs_ = now;
  // The periodic key frame has the last word and can undo the change to a delta frame made above.
  // With an interval of 10000 and the last key frame at 5000, the frame at 15000 becomes a key
  // frame. An interval of 0 makes each frame one.
  if (now - lastKeyFrameMs_ >= static_cast<int64_t>(keyFrameIntervalMs_)) {
    *frameType = kGenEncFrameKey;
  }
  return now;
}

// Books one encoder call. codecType is the caller's variable after the encoder had a pointer to
// it, so a type the encoder changed is the one that counts.
void VCMGenericEncoder::AfterEncode(int64_t startMs, int32_t codecType, int32_t result) {
  const int64_t end = clock_->NowMs();
  const uint32_t duration = static_cast<uint32_t>(end - startMs);
  ++times_.calls;
  times_.lastMs = duration;
  times_.totalMs += duration;
  if (duration > times_.maxMs) times_.maxMs = duration;
  if (duration < times_.minMs) times_.minMs = duration;
  // The division is sound because calls was raised just above.
  times_.avgMs = times_.totalMs / times_.calls;
  ++frameCount0_;
  ++frameCount1_;
  // A failed encode produced no key frame: the next request may still
  // make one at once.
  if (codecType == kCodecFrameKey && result >= 0) {
    // Key frame distances run from the start of the encode, so a slow encode does not postpone the
    // next key frame.
    lastKeyFrameMs_ = startMs;
    ++keyFrameCount_;
    ++keyFrameCount2_;
  }
}

int32_t VCMGenericEncoder::Encode(const VideoFrame& frame, const CodecSpecificInfo* codecInfo,
                                  int32_t* frameType, uint32_t flags) {
  RawImage image;
  image._width = frame.width;
  image._height = frame.height;
  image._timeStamp = frame.timeStamp;
  image._captureTimeMs = static_cast<int64_t>(frame.captureTimeMs);
  image._captureTimeKind = frame.captureTimeKind;
  // RawImage holds a non-const pointer; the frame's bytes are passed on without a copy here.
  image._buffer = const_cast<uint8_t*>(frame.Buffer());
  image._length = frame.Length();
  image._size = frame.Size();
  image._rotation = frame.orientation;
  // Both target sides must be set. A target of 640x0 is ignored and the frame's own size is used.
  const bool hasTarget = frame.targetWidth != 0 && frame.targetHeight != 0;
  image._outputWidth = hasTarget ? frame.targetWidth : frame.width;
  image._outputHeight = hasTarget ? frame.targetHeight : frame.height;
  int64_t submit = clock_->NowMs();
  // Submit times must rise strictly: two frames arriving in millisecond 5000 get 5000 and 5001.
  // lastRawFrameMs_ is shared with the texture overload, so mixing the two inputs keeps the order.
  if (submit <= lastRawFrameMs_) submit = lastRawFrameMs_ + 1;
  lastRawFrameMs_ = submit;
  image._submitTimeMs = submit;
  if (encoder_ == nullptr) return -1;
  int32_t codecType = EngineToCodecFrameType(*frameType);
  // Frames of this raw type go straight to the encoder: no key frame spacing, no periodic key
  // frame, and neither times nor counts are updated.
  if (frame.rawType == kRawTypeNoPreprocess) {
    return encoder_->Encode(image, codecInfo, &codecType, flags);
  }
  // The output size is passed, not the input size, so a changed target counts as a resolution
  // change even when the camera picture stays the same.
  const int64_t now = BeforeEncode(frameType, image._outputWidth, image._outputHeight);
  if (frame.beforeEncodeTimeMs != 0) {
    captureToEncodeDelay_ = static_cast<int32_t>(now - frame.beforeEncodeTimeMs);
    image._beforeEncodeTimeMs = now;
  }
  // Converted again because BeforeEncode may have changed the frame type.
  codecType = EngineToCodecFrameType(*frameType);
  const int32_t result = encoder_->Encode(image, codecInfo, &codecType, flags);
  AfterEncode(now, codecType, result);
  return result;
}

int32_t VCMGenericEncoder::Encode(PixelBufferFrame& frame, const CodecSpecificInfo* codecInfo,
                                  int32_t* frameType, uint32_t flags) {
  const int64_t now = BeforeEncode(frameType, static_cast<uint32_t>(frame.m_width),
                                   static_cast<uint32_t>(frame.m_height));
  // Written into the caller's frame, with the same time that BeforeEncode used for its decisions.
  // The delay below is measured only when the frame carries a non-zero earlier time.
  frame.m_curTime = now;
  if (frame.m_timeStampForDelayCount != 0) {
    captureToEncodeDelay_ = static_cast<int32_t>(now - frame.m_timeStampForDelayCount);
  }
  if (encoder_ == nullptr) return -1;
  int32_t codecType = EngineToCodecFrameType(*frameType);
  const int32_t result = encoder_->EncodePixelBuffer(frame, codecInfo, &codecType, flags);
  AfterEncode(now, codecType, result);
  return result;
}

// Reads the textures into textureImage_ as one tightly packed I420 picture of the frame's size:
// luma, then U, then V. Two planes mean luma plus interleaved chroma, three mean separate chroma
// planes. Returns 0, or -1 for unsuitable textures or a failed read or scale, in which case the
// buffer's content is not to be used.
int32_t VCMGenericEncoder::ReadBackTextures(const VideoTextureFrame& frame) {
  namespace gfx = platform::graphics;
  const int32_t planes = frame.textures.PlaneCount();
  gfx::GpuTexture* luma = frame.textures.GetTexture(0);
  gfx::GpuTexture* chroma = frame.textures.GetTexture(1);
  if ((planes != 2 && planes != 3) || luma == nullptr || chroma == nullptr ||
      frame.width == 0 || frame.height == 0 || frame.width > 8192 || frame.height > 8192) {
    return -1;
  }
  const bool nv12 = planes == 2;
  gfx::GpuTexture* third = nv12 ? nullptr : frame.textures.GetTexture(2);
  if (!nv12 && third == nullptr) return -1;
  const int32_t w = gfx::GpuTextureWidth(luma);
  const int32_t h = gfx::GpuTextureHeight(luma);
  // Chroma sides are rounded up so that odd sizes keep their last column and row: 641x361 has
  // chroma planes of 321x181.
  const int32_t cw = (w + 1) / 2;
  const int32_t ch = (h + 1) / 2;
  // The channel counts are checked because the strides below assume one byte per luma sample and
  // one or two per chroma sample.
  if (w <= 0 || h <= 0 || gfx::GpuTextureChannels(luma) != 1 ||
      gfx::GpuTextureChannels(chroma) != (nv12 ? 2 : 1)) {
    return -1;
  }
  const size_t lumaBytes = static_cast<size_t>(w) * h;
  const size_t chromaBytes = static_cast<size_t>(cw) * ch;
  const size_t readBytes = lumaBytes + 2 * chromaBytes;
  const uint32_t ow = frame.width;
  const uint32_t oh = frame.height;
  const size_t outBytes = static_cast<size_t>(ow) * oh + 2 * (static_cast<size_t>((ow + 1) / 2) *
                                                              ((oh + 1) / 2));
  const bool scale = static_cast<uint32_t>(w) != ow || static_cast<uint32_t>(h) != oh;
  // Read into the output directly when no scaling is needed.
  std::vector<uint8_t>& read = scale || nv12 ? textureRead_ : textureImage_;
  // Both buffers are grown before the plane pointers are taken, as read may be textureImage_
  // itself and a later resize would leave them dangling. They are never shrunk, so a steady size
  // allocates nothing.
  if (read.size() < readBytes) read.resize(readBytes);
  // textureImage_ also takes the interleaved chroma for a while, which can exceed the output when
  // scaling down. For 1920x1080 textures and a 320x180 frame the chroma needs 1036800 bytes, the
  // output only 86400.
  const size_t imageBytes = nv12 && 2 * chromaBytes > outBytes ? 2 * chromaBytes : outBytes;
  if (textureImage_.size() < imageBytes) textureImage_.resize(imageBytes);
  uint8_t* y = read.data();
  uint8_t* u = y + lumaBytes;
  uint8_t* v = u + chromaBytes;
  if (gfx::GpuTextureGetBytes(luma, y, static_cast<uint32_t>(w), 0, 0, w, h) != gfx::kGpuOk) {
    return -1;
  }
  if (nv12) {
    // The interleaved plane is read into the output buffer (not yet in
    // use), then split into the read buffer's two chroma planes.
    uint8_t* uv = textureImage_.data();
    if (gfx::GpuTextureGetBytes(chroma, uv, static_cast<uint32_t>(2 * cw), 0, 0, cw, ch) !=
        gfx::kGpuOk) {
      return -1;
    }
    libyuv::SplitUVPlane(uv, 2 * cw, u, cw, v, cw, cw, ch);
  } else if (gfx::GpuTextureGetBytes(chroma, u, static_cast<uint32_t>(cw), 0, 0, cw, ch) !=
                 gfx::kGpuOk ||
             gfx::GpuTextureGetBytes(third, v, static_cast<uint32_t>(cw), 0, 0, cw, ch) !=
                 gfx::kGpuOk) {
    return -1;
  }
  // Three planes without scaling were read straight into their final place.
  if (&read == &textureImage_) return 0;
  const int32_t ocw = static_cast<int32_t>((ow + 1) / 2);
  const int32_t och = static_cast<int32_t>((oh + 1) / 2);
  uint8_t* oy = textureImage_.data();
  uint8_t* ou = oy + static_cast<size_t>(ow) * oh;
  uint8_t* ov = ou + static_cast<size_t>(ocw) * och;
  if (!scale) {
    // Reached by interleaved chroma without scaling. The texture and frame sizes are equal here,
    // so readBytes is also the size of the output picture.
    std::memcpy(oy, read.data(), readBytes);
    return 0;
  }
  return libyuv::I420Scale(y, w, u, cw, v, cw, w, h, oy, static_cast<int>(ow), ou, ocw, ov, ocw,
                           static_cast<int>(ow), static_cast<int>(oh), libyuv::kFilterBilinear) == 0
             ? 0
             : -1;
}

int32_t VCMGenericEncoder::Encode(const VideoTextureFrame& frame,
                                  const CodecSpecificInfo* codecInfo, int32_t* frameType,
                                  uint32_t flags) {
  if (frame.textures.PlaneCount() == 0) {
    // A codec that takes the platform's textures itself.
    const int64_t now = BeforeEncode(frameType, frame.width, frame.height);
    if (encoder_ == nullptr) return -1;
    const VideoTextureFrame copy = frame;
    int32_t codecType = EngineToCodecFrameType(*frameType);
    const int32_t result = encoder_->EncodeTexture(copy, codecInfo, &codecType, flags);
    AfterEncode(now, codecType, result);
    return result;
  }
  // The codecs here take raw pictures: the textures are read back from the
  // GPU and encoded as an I420 picture of the frame's size.
  if (encoder_ == nullptr) return -1;
  // The read back comes before BeforeEncode, so a failed one changes neither the key frame clock
  // nor the gap count, and its time is not part of the encode duration.
  if (ReadBackTextures(frame) != 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_),
               "texture read back failed, width %u height %u planes %d", frame.width,
               frame.height, frame.textures.PlaneCount());
    return -1;
  }
  const int64_t now = BeforeEncode(frameType, frame.width, frame.height);
  RawImage image;
  image._width = frame.width;
  image._height = frame.height;
  image._outputWidth = frame.width;
  image._outputHeight = frame.height;
  image._timeStamp = frame.timeStamp;
  image._captureTimeMs = frame.captureTimeMs;
  image._buffer = textureImage_.data();
  // The size is that of the whole buffer, which may have grown for an earlier, larger frame. The
  // length below is this picture's alone: 641x361 gives 231401 + 2 * 58101 = 347603.
  image._size = static_cast<uint32_t>(textureImage_.size());
  image._length = frame.width * frame.height + 2 * (((frame.width + 1) / 2) * ((frame.height + 1) / 2));
  image._rotation = frame.rotation;
  int64_t submit = now;
  if (submit <= lastRawFrameMs_) submit = lastRawFrameMs_ + 1;
  lastRawFrameMs_ = submit;
  image._submitTimeMs = submit;
  int32_t codecType = EngineToCodecFrameType(*frameType);
  const int32_t result = encoder_->Encode(image, codecInfo, &codecType, flags);
  AfterEncode(now, codecType, result);
  return result;
}

// Passes an already coded picture to the encoder, under the same key frame spacing and statistics
// as raw frames. The view carries over the buffer, sizes, time stamps and frame type; its other
// fields keep what the constructor gave them.
int32_t VCMGenericEncoder::Encode(const EncodedImage& frame, const CodecSpecificInfo* codecInfo,
                                  int32_t* frameType) {
  const int64_t now = BeforeEncode(frameType, frame._encodedWidth, frame._encodedHeight);
  if (encoder_ == nullptr) return -1;
  EncodedImage view(frame._buffer, frame._length, frame._size);
  view._encodedWidth = frame._encodedWidth;
  view._encodedHeight = frame._encodedHeight;
  view._timeStamp = frame._timeStamp;
  view._captureTimeMs = frame._captureTimeMs;
  view._frameType = frame._frameType;
  int32_t codecType = EngineToCodecFrameType(*frameType);
  const int32_t result = encoder_->EncodeCodedFrame(view, codecInfo, &codecType);
  AfterEncode(now, codecType, result);
  // The caller's key frame request is used up, so passing the same variable again asks for a delta
  // frame.
  if (codecType == kCodecFrameKey) *frameType = kGenEncFrameDelta;
  return result;
}

int32_t VCMGenericEncoder::SetRates(uint32_t bitRateKbit, uint32_t frameRate) {
  // The larger value is the minuend in both branches, because an unsigned difference below zero
  // would wrap and defeat the dead band.
  const uint32_t diff = bitRate_ > bitRateKbit ? bitRate_ - bitRateKbit : bitRateKbit - bitRate_;
  if (frameRate == frameRate_ && diff < kRateDeadBandKbit) return 0;
  OXEV_TRACE(kTraceTypeSend, kTraceInfo, VcmTraceId(id_), "newBitRate: %d frameRate: %d",
             static_cast<int>(bitRateKbit), static_cast<int>(frameRate));
  if (encoder_ == nullptr) return -1;
  const int32_t result = encoder_->SetRates(bitRateKbit, frameRate);
  // The rates are stored only once the encoder accepted them, so a refused pair is tried again at
  // the next call instead of being skipped as unchanged.
  if (result >= 0) {
    bitRate_ = bitRateKbit;
    frameRate_ = frameRate;
    statsBitRate_ = bitRateKbit;
    return 0;
  }
  // A refusal of a zero rate is returned but not traced as an error.
  if (bitRateKbit != 0 && frameRate != 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "SetRates failed. error: %d",
               result);
  }
  return result;
}

// Sends an empty picture that carries just the wanted type. BeforeEncode and AfterEncode are not
// run, so the minimum key frame distance does not apply and nothing is counted.
int32_t VCMGenericEncoder::RequestFrame(int32_t frameType) {
  if (encoder_ == nullptr) return -1;
  RawImage empty;
  int32_t codecType = EngineToCodecFrameType(frameType);
  return encoder_->Encode(empty, nullptr, &codecType, 0);
}

int32_t VCMGenericEncoder::RegisterEncodeCallback(VCMEncodedFrameCallback* callback) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_),
             "encoder:0x%08llx, VCMencodedFrameCallback:0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(encoder_)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback)));
  // The callback is kept even without an encoder. Its codec type is set here and again in
  // InitEncode, so the two calls may come in either order.
  callback_ = callback;
  if (callback != nullptr) {
    callback->SetCodecType(codecType_);
    callback->SetInternalSource(internalSource_);
  }
  if (encoder_ == nullptr) return -1;
  return encoder_->RegisterEncodeCompleteCallback(callback);
}

void VCMGenericEncoder::RegisterHardEncoderErrorCallback(HardEncoderErrorCallback* callback) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, VcmTraceId(id_), "RegisterHardEncoderErrorCallback");
  if (encoder_ != nullptr) encoder_->RegisterHardEncoderErrorCallback(callback);
}

void VCMGenericEncoder::RegisterEncoderMotionCallback(EncoderMotionCallback* callback) {
  if (encoder_ != nullptr) encoder_->RegisterEncoderMotionCallback(callback);
}

int32_t VCMGenericEncoder::RegisterControlVideoSourceCallback(
    ControlVideoSourceCallback* callback) {
  if (encoder_ == nullptr) return -1;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_),
             "_encoder->RegisterControlVideoSourceCallback");
  return encoder_->RegisterControlVideoSourceCallback(callback);
}

int32_t VCMGenericEncoder::SetExtendedParameters(int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                                 int32_t p5, int32_t p6, int32_t p7) {
  // Like the setters below that return a value, answers -1 when there is no encoder.
  return encoder_ != nullptr ? encoder_->SetExtendedParameters(p1, p2, p3, p4, p5, p6, p7) : -1;
}

int32_t VCMGenericEncoder::SetEncoderOption(uint32_t option) {
  return encoder_ != nullptr ? encoder_->SetEncoderOption(option) : -1;
}

int32_t VCMGenericEncoder::SetKeyFramePeriod(uint32_t period) {
  return encoder_ != nullptr ? encoder_->SetKeyFramePeriod(period) : -1;
}

int32_t VCMGenericEncoder::SetCodecQuality(uint32_t quality) {
  return encoder_ != nullptr ? encoder_->SetCodecQuality(quality) : -1;
}

void VCMGenericEncoder::SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse,
                                    uint16_t* markInterval) {
  if (encoder_ != nullptr) encoder_->SetLtrfInfo(markFrameTs, rtt, ltrfUse, markInterval);
}

// Without an encoder both outputs keep the caller's values.
void VCMGenericEncoder::GetEncodedFrameInfo(double* ratio, double* magnitude) {
  if (encoder_ != nullptr) encoder_->GetEncodedFrameInfo(ratio, magnitude);
}

int32_t VCMGenericEncoder::GetResizeResolution(uint32_t width, uint32_t height, uint32_t ratio,
                                               uint32_t* outWidth, uint32_t* outHeight) {
  // A ratio of 0 returns the input size together with -1, so the outputs are usable although the
  // call failed. Without an encoder, by contrast, they are not written.
  if (ratio == 0) {
    *outWidth = width;
    *outHeight = height;
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "#fec# resize time is zero!!!!");
    return -1;
  }
  if (encoder_ == nullptr) return -1;
  // Bridges the encoder's signed width to the unsigned output. It starts at 0, which is what the
  // caller gets if the encoder leaves it alone.
  int32_t w = 0;
  const int32_t result = encoder_->GetResizeResolution(static_cast<int32_t>(width), height, ratio,
                                                       &w, outHeight);
  *outWidth = static_cast<uint32_t>(w);
  return result;
}

// The first value replaces the gap threshold of the whole process, the second goes to this encoder
// only. The codec type is known from InitEncode, so a call before it does not pass the second
// value on.
void VCMGenericEncoder::SetChrEncoderParams(const int32_t params[2]) {
  gEncodeGapThresholdMs = params[0];
  if (encoder_ != nullptr &&
      (codecType_ == kVideoCodecH264 || codecType_ == kVideoCodecH265Scc ||
       codecType_ == kVideoCodecH265Hard || codecType_ == kVideoCodecH265Auto)) {
    encoder_->SetEncodeTimeThreshold(&params[1]);
  }
}

int32_t VCMGenericEncoder::GetEncoderStatistics(VideoEncoderStatistics* statistics) {
  // This is the last rate SetRates got accepted, not the start rate from InitEncode, and Reset
  // leaves it in place.
  statistics->bitRate = statsBitRate_;
  statistics->maxBitRate = maxBitRate_;
  statistics->minBitRate = minBitRate_;
  statistics->frameCount = frameCount0_;
  statistics->keyFrameCount = keyFrameCount_;
  statistics->reserved0 = 0;
  statistics->reserved1 = 0;
  // The encoder runs after the fields above are filled and may replace them. The gap count and
  // delay are written afterwards, so those two come from this object in any case.
  if (encoder_ != nullptr) encoder_->GetEncoderStatistics(statistics);
  statistics->encodeGapCount = encodeGapCount_;
  statistics->captureToEncodeDelay = captureToEncodeDelay_;
  return 0;
}

void VCMGenericEncoder::TakeDropRequest(int32_t* request) {
  if (callback_ != nullptr) callback_->TakeDropRequest(request);
}

// Forgets the callback, which has to be registered again before output settings reach it. Clearing
// the frame rate also lets the next SetRates with a non-zero one through the dead band.
// keyFrameCount_ is kept. Without an encoder the result is 0, not -1.
int32_t VCMGenericEncoder::Reset() {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "Reset");
  bitRate_ = 0;
  frameRate_ = 0;
  frameCount0_ = 0;
  frameCount1_ = 0;
  keyFrameCount2_ = 0;
  callback_ = nullptr;
  return encoder_ != nullptr ? encoder_->Reset() : 0;
}

// Clears the rates and the callback as Reset does, but leaves the frame counts as they stand until
// the next InitEncode.
int32_t VCMGenericEncoder::Release() {
  keyFrameCount2_ = 0;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "Release");
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "ReleaseClearinnerparas");
  bitRate_ = 0;
  frameRate_ = 0;
  callback_ = nullptr;
  return encoder_ != nullptr ? encoder_->Release() : 0;
}

}  // namespace oxe_engine
