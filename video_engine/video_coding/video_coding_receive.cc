// The coding module's receive side: decoder choice per payload type, the
// two data hooks, recording, received-rate and freeze measurement, the
// split of H.265 buffers holding several pictures, and key-frame requests
// when decoding fails.
#include <cstring>
#include <new>
#include <optional>

#include "platform/os/step_clock.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/frame_buffer.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"
#include "video_engine/video_coding/video_coding_impl.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"

namespace oxe_engine {

namespace {

constexpr int32_t kRecvNoFrameSleepMs = 5;
constexpr int64_t kRecvSecondUs = 1000999;
constexpr int32_t kOpsEventDecodeFail = 4012;
constexpr const char kSendProcessTag[] = "SEND_PROCESS_TAG";

bool IsH265IrapOrParameterSet(uint8_t type) {
  return type == 19 || type == 20 || type == 32 || type == 33 || type == 34;
}

// True when the buffer holds at least two NAL units and the one that ends
// the scan is neither an IDR picture nor a parameter set: several pictures.
bool HoldsSeveralH265Pictures(const uint8_t* data, uint32_t length) {
  int32_t units = 0;
  bool seenIrap = false;
  uint8_t lastType = 0;
  for (uint32_t i = 0; i + 3 < length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const uint8_t type = (data[i + 3] >> 1) & 0x3F;
    ++units;
    if (seenIrap && !IsH265IrapOrParameterSet(type)) {
      ++units;
      lastType = type;
      break;
    }
    if (IsH265IrapOrParameterSet(type)) seenIrap = true;
    lastType = type;
    i += 2;
  }
  return units >= 2 && !IsH265IrapOrParameterSet(lastType);
}

// Length of the first picture of `data`: it ends where the start code of
// the unit that begins the next access unit starts. As in the H.265 access
// unit rules, that is a slice with first_slice_segment_in_pic_flag set, or
// a VPS/SPS/PPS, after a VCL unit of the picture; parameter sets in front
// of the first slice belong to that picture. Without such a unit the rest
// is one picture.
uint32_t FirstH265PictureLength(const uint8_t* data, uint32_t length) {
  if (length < 5) return length;
  bool seenVcl = false;
  for (uint32_t i = 0; i + 3 < length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const uint32_t header = i + 3;
    const uint8_t type = (data[header] >> 1) & 0x3F;
    const bool vcl = type <= 31;
    const bool parameterSet = type >= 32 && type <= 34;
    // The slice header's first bit follows the two-byte unit header.
    const bool firstSlice = vcl && header + 2 < length && (data[header + 2] & 0x80) != 0;
    if ((firstSlice || parameterSet) && seenVcl) {
      return (i > 0 && data[i - 1] == 0) ? i - 1 : i;
    }
    if (vcl) seenVcl = true;
    i += 2;
  }
  return length;
}

}  // namespace

#define RECV_TRACE(level, ...) OXEV_TRACE(kVcmTraceTypeCoding, (level), VcmTraceId(id_), __VA_ARGS__)

int32_t VideoCodingModuleImpl::InitializeReceiver() {
  RECV_TRACE(kTraceInfo, "InitializeReceiver");
  {
    CriticalSectionScoped cs(receiveCritSect_);
    codecDataBase_.ResetReceiver();
    timing_.Reset();
    {
      CriticalSectionScoped dec(decoderCritSect_);
      decoder_ = nullptr;
    }
    frameTypeCallback_ = nullptr;
  }
  receiveCalls_.WaitForCallsElsewhere();
  hardDecodeErrorCallback_.SetNotify(nullptr);
  decodedFrameCallback_.SetUserReceiveCallback(nullptr);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterReceiveCodec(const VideoCodec* codec, int32_t numberOfCores,
                                                    int32_t requireKeyFrame) {
  RECV_TRACE(kTraceInfo, "numberOfCores: %d requireKeyFrame: %d", numberOfCores, requireKeyFrame);
  CriticalSectionScoped cs(receiveCritSect_);
  if (codec == nullptr) {
    RECV_TRACE(kTraceError, "receiveCodec == NULL");
    return VCM_PARAMETER_ERROR;
  }
  std::memcpy(&receiveCodec_, codec, sizeof(VideoCodec));
  return codecDataBase_.RegisterReceiveCodec(codec, numberOfCores, requireKeyFrame);
}

int32_t VideoCodingModuleImpl::RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                                       int32_t internalRenderTiming) {
  RECV_TRACE(kTraceInfo, "payloadType: %d internalRenderTiming: %d", payloadType,
             internalRenderTiming);
  CriticalSectionScoped cs(receiveCritSect_);
  if (decoder != nullptr) {
    return codecDataBase_.RegisterExternalDecoder(decoder, payloadType, internalRenderTiming);
  }
  {
    CriticalSectionScoped dec(decoderCritSect_);
    decoder_ = nullptr;
  }
  return codecDataBase_.DeRegisterExternalDecoder(payloadType);
}

int32_t VideoCodingModuleImpl::RegisterReceiveCallback(VCMReceiveCallback* callback) {
  RECV_TRACE(kTraceInfo, "receiveCallback: 0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback)));
  decodedFrameCallback_.SetUserReceiveCallback(callback);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetThreadStopFlag(int32_t stop) {
  RECV_TRACE(kTraceInfo, "bStopFlag: %d", stop);
  decodedFrameCallback_.SetThreadStopFlag(stop);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterFrameTypeCallback(VCMFrameTypeCallback* callback) {
  RECV_TRACE(kTraceInfo, "RegisterFrameTypeCallback()");
  {
    CriticalSectionScoped cs(receiveCritSect_);
    frameTypeCallback_ = callback;
  }
  receiveCalls_.WaitForCallsElsewhere();
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::Decode(int32_t hasFrame, const EncodedImage* image,
                                      int32_t* failure) {
  int32_t unused = 0;
  if (failure == nullptr) failure = &unused;
  *failure = 0;
  const int64_t now = NowMs();
  {
    CriticalSectionScoped cs(recordCritSect_);
    if ((now - secondStartMs_) * 1000 > kRecvSecondUs) {
      framesLastSecond_ = framesThisSecond_;
      bytesLastSecond_ = bytesThisSecond_;
      framesThisSecond_ = 0;
      bytesThisSecond_ = 0;
      secondStartMs_ = now;
    }
  }
  {
    CriticalSectionScoped dec(decoderCritSect_);
    if (decoder_ != nullptr) decoder_->PeriodCheckFreezeTimeStatInfo();
  }
  if (lastDecodeMs_ == 0) {
    secondStartMs_ = now;
    lastDecodeMs_ = now;
  }
  if (hasFrame == 0 || image == nullptr) {
    platform::os::ClockSleepUs(static_cast<int64_t>(kRecvNoFrameSleepMs) * 1000);
    return NowMs() - lastDecodeMs_ > kMaxNoDataMs ? VCM_NO_FRAME_TIMEOUT : VCM_OK;
  }
  int32_t result = VCM_OK;
  // The codec registered for the frame's payload type decides, so that the
  // first frame of a stream is split too.
  int32_t frameCodecType = kVideoCodecUnknown;
  {
    CriticalSectionScoped cs(receiveCritSect_);
    const VCMDecoderMapItem* item = codecDataBase_.ReceiveItem(image->_payloadType);
    if (item != nullptr) frameCodecType = item->settings.codecType;
  }
  if (frameCodecType == kVideoCodecH265SoftDecode && image->LengthValid() &&
      HoldsSeveralH265Pictures(image->_buffer, image->_length)) {
    result = Decode265MultiFrame(*image);
  } else {
    VCMFrameBuffer* frame = PrepareFrameBuffer(*image);
    if (frame == nullptr) {
      RECV_TRACE(kTraceError, "alloc VCMFrameBuffer faild");
      *failure = 1;
      return VCM_MEMORY;
    }
    frame->_renderTimeMs = now;
    result = DecodeFrameBuffer(*frame);
  }
  if (result < 0) {
    RECV_TRACE(kTraceError, "decode err [%d]", result);
    if (result == VCM_DECODER_LOST_OUTPUT) *failure = 1;
  }
  if (result != VCM_OK) return VCM_OK;
  lastDecodeMs_ = NowMs();
  uint32_t framesLastSecond = 0;
  {
    CriticalSectionScoped cs(recordCritSect_);
    framesLastSecond = framesLastSecond_;
  }
  return framesLastSecond > 2 ? VCM_DECODE_FRAME_RATE_OK : VCM_OK;
}

int32_t VideoCodingModuleImpl::Decode265MultiFrame(const EncodedImage& image) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, -1, "dec start:0x%08llx, timeStamp:%u,len:%u",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(image._buffer)),
             image._timeStamp, image._length);
  int32_t result = VCM_OK;
  uint32_t offset = 0;
  while (offset < image._length) {
    const uint32_t rest = image._length - offset;
    uint32_t part = FirstH265PictureLength(image._buffer + offset, rest);
    if (part == 0 || part > rest) part = rest;
    if (part < image._length) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, -1,
                 "image _buffer:0x%08llx, _length:%d, timeStamp:%lld, nal len:%d, "
                 "lastDecTimeStamp:%lld",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(image._buffer)),
                 static_cast<int>(image._length), static_cast<long long>(image._timeStamp),
                 static_cast<int>(part), static_cast<long long>(lastDecodedTimestamp_));
    }
    EncodedImage piece(image._buffer + offset, part, part);
    piece._frameType = image._frameType;
    piece._completeFrame = image._completeFrame;
    piece._captureTimeMs = image._captureTimeMs;
    piece._payloadType = image._payloadType;
    piece._rotation = image._rotation;
    piece._timeStamp = image._timeStamp;
    if (image._timeStamp <= lastDecodedTimestamp_) {
      piece._timeStamp = lastDecodedTimestamp_ + 1;
      lastDecodedTimestamp_ = piece._timeStamp;
    }
    VCMFrameBuffer* frame = PrepareFrameBuffer(piece);
    if (frame == nullptr) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, -1, "Failed to apply EncodedImage for memory!");
      return VCM_MEMORY;
    }
    frame->_renderTimeMs = NowMs();
    result = DecodeFrameBuffer(*frame);
    if (result < 0) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, -1, "dec fail:%d", result);
      return result;
    }
    offset += part;
  }
  return result;
}

// The decode path's frame buffer around `image`: one per module, reused;
// replaced only after a repair made it own a buffer.
VCMFrameBuffer* VideoCodingModuleImpl::PrepareFrameBuffer(const EncodedImage& image) {
  if (frameBuffer_ != nullptr && frameBuffer_->Rewrap(image)) return frameBuffer_;
  delete frameBuffer_;
  frameBuffer_ = new (std::nothrow) VCMFrameBuffer(image);
  return frameBuffer_;
}

VCMGenericDecoder* VideoCodingModuleImpl::ChooseDecoder(const VCMFrameBuffer& frame) {
  std::optional<CallGate::Call> call;
  VCMDecoderPTChangedCallback* ptChanged = nullptr;
  int32_t newType = kVideoCodecUnknown;
  VCMGenericDecoder* decoder = nullptr;
  bool replaced = false;
  {
    CriticalSectionScoped cs(receiveCritSect_);
    const int32_t previousType = codecDataBase_.ReceiveCodecType();
    // The payload-type notice goes out below, with no module lock held.
    decoder = codecDataBase_.SetDecoder(frame._payloadType, &decodedFrameCallback_, 0, nullptr);
    {
      CriticalSectionScoped dec(decoderCritSect_);
      replaced = decoder != decoder_;
      decoder_ = decoder;
    }
    newType = codecDataBase_.ReceiveCodecType();
    if (decoder != nullptr && newType != previousType && ptChangedCallback_ != nullptr) {
      ptChanged = ptChangedCallback_;
      call.emplace(receiveCalls_);
    }
    if (decoder != nullptr && calculateFreezeTime_ != -1) {
      decoder->SetCalculateFreezeTimeFlag(calculateFreezeTime_ == 1 ? 1u : 0u);
    }
    if (decoder != nullptr &&
        std::memcmp(chrDecoderParams_, appliedChrDecoderParams_, sizeof(chrDecoderParams_)) != 0) {
      decoder->SetChrDecoderParams(chrDecoderParams_);
      if (newType == kVideoCodecH264Entry9) decoder->SetDecodeTimeThreshold(&chrDecoderParams_[1]);
      std::memcpy(appliedChrDecoderParams_, chrDecoderParams_, sizeof(chrDecoderParams_));
    }
  }
  if (replaced) keyFrameFailures_ = 0;
  if (replaced && decoder != nullptr) {
    // A decoder made after the window was stored has not seen it yet.
    CriticalSectionScoped w(windowCritSect_);
    if (nativeWindow_ != nullptr) windowPending_ = true;
  }
  if (ptChanged != nullptr) ptChanged->notifyDecoderPTChanged(newType, frame._payloadType);
  return decoder;
}

// Counts the key frames the current decoder failed in a row; at the bound
// a hardware H.264 decoder gives way to the software one, which is
// returned.
VCMGenericDecoder* VideoCodingModuleImpl::NoteKeyFrameResult(int32_t result) {
  if (result >= 0) {
    keyFrameFailures_ = 0;
    return nullptr;
  }
  if (++keyFrameFailures_ < kHardwareKeyFrameFailuresBeforeSoftware) return nullptr;
  keyFrameFailures_ = 0;
  VCMGenericDecoder* decoder = nullptr;
  {
    CriticalSectionScoped cs(receiveCritSect_);
    if (!codecDataBase_.DecoderIsHardwareH264()) return nullptr;
    decoder = codecDataBase_.SwitchToSoftwareDecoder(&decodedFrameCallback_, 0);
    {
      CriticalSectionScoped dec(decoderCritSect_);
      decoder_ = decoder;
    }
    if (decoder != nullptr && calculateFreezeTime_ != -1) {
      decoder->SetCalculateFreezeTimeFlag(calculateFreezeTime_ == 1 ? 1u : 0u);
    }
    if (decoder != nullptr && (appliedChrDecoderParams_[0] != 0 || appliedChrDecoderParams_[1] != 0)) {
      decoder->SetChrDecoderParams(appliedChrDecoderParams_);
    }
  }
  if (decoder != nullptr) {
    // The new decoder has not seen the window stored before it.
    CriticalSectionScoped w(windowCritSect_);
    if (nativeWindow_ != nullptr) windowPending_ = true;
  }
  return decoder;
}

void VideoCodingModuleImpl::RunHooks(VCMFrameBuffer& frame) {
  if (frame._length == 0) return;
  VCMDecodingDataHook* decodingHook = decodingDataHook_.load();
  DataHook* decodedHook = decodedDataHook_.load();
  if (decodingHook != nullptr) {
    VCMDecodingHookRecord record;
    record.codecType = codecDataBase_.ReceiveCodecType();
    record.data = frame._buffer;
    record.size = frame._size;
    record.length = frame._length;
    decodingHook->OnDecodingData(record);
    // The hook may only shorten the frame.
    if (record.length < frame._length) frame._length = record.length;
  }
  if (decodedHook != nullptr) {
    DataHookFrame hook;
    hook.type = kRawTypeUnset;
    hook.codecType = kVideoCodecUnknown;
    hook.data = frame._buffer;
    hook.size = frame._size;
    hook.length = frame._length;
    decodedHook->OutputHookData(hook);
  }
}

// True when the frame goes on to the decoder (recording may have asked for
// a key frame and skipped it for the record).
bool VideoCodingModuleImpl::RecordBeforeDecode(const VCMFrameBuffer& frame) {
  CriticalSectionScoped cs(recordCritSect_);
  if (recordState_ != 1 || recordTarget_ == nullptr) return true;
  // The reader holds the slot: its release wakes this wait.
  recordTarget_->state.WaitWhile(kRecordSlotHeld);
  recordTarget_->state = kRecordSlotFilling;
  if (recordDecodedImage_ != 0) return true;
  const bool key = frame._frameType == kCodecFrameKey;
  if (recordWaitKeyFrame_ != 0 && !key) {
    recordTarget_->state = kRecordSlotFree;
    RECV_TRACE(kTraceInfo, "Wait for keyfram, just give up this frame data!");
    return false;
  }
  if (key) recordWaitKeyFrame_ = 0;
  std::memcpy(&recordTarget_->codec, &receiveCodec_, sizeof(VideoCodec));
  if (recordTarget_->data == nullptr || frame._length > recordTarget_->capacity) {
    RECV_TRACE(kTraceError, "memcpy_s failed");
    recordTarget_->length = 0;
  } else {
    std::memcpy(recordTarget_->data, frame._buffer, frame._length);
    recordTarget_->length = frame._length;
  }
  recordTarget_->frameType = frame.EngineFrameType();
  recordTarget_->timeStamp = frame._timeStamp;
  return true;
}

void VideoCodingModuleImpl::RecordAfterDecode(int32_t result, const VCMFrameBuffer& frame,
                                              VCMGenericDecoder* decoder) {
  CriticalSectionScoped cs(recordCritSect_);
  if (result == VCM_OK) {
    bytesThisSecond_ += frame._length;
    ++framesThisSecond_;
  }
  if (recordState_ != 1 || recordTarget_ == nullptr) return;
  if (result != VCM_OK) {
    recordTarget_->state = kRecordSlotFree;
    ReleaseDecodedImageLocked();
    return;
  }
  // Only a recording of decoded pictures needs the picture.
  const bool picture = recordDecodedImage_ != 0;
  if (picture && CaptureDecodedImageLocked(decoder) != 0) {
    RECV_TRACE(kTraceError, "Get decode rawImage failed for recorder");
    ReleaseDecodedImageLocked();
  }
  if (recordTarget_->state == kRecordSlotFilling) {
    if (picture) RecordDecodedPicture();
    recordTarget_->codec.width = static_cast<uint16_t>(decodedWidth_);
    recordTarget_->codec.height = static_cast<uint16_t>(decodedHeight_);
    recordTarget_->state = kRecordSlotComplete;
  }
  ReleaseDecodedImageLocked();
}

// The captured picture into the record, never beyond its capacity; the
// caller holds the record lock.
void VideoCodingModuleImpl::RecordDecodedPicture() {
  std::memcpy(&recordTarget_->codec, &receiveCodec_, sizeof(VideoCodec));
  if (!decodedImageInfoValid_ || recordTarget_->data == nullptr ||
      decodedImageInfo_.size > recordTarget_->capacity) {
    RECV_TRACE(kTraceError, "memcpy_s error !");
    recordTarget_->length = 0;
    return;
  }
  std::memcpy(recordTarget_->data, decodedImageInfo_.data, decodedImageInfo_.size);
  recordTarget_->length = decodedImageInfo_.size;
  recordTarget_->timeStamp = decodedImageInfo_.timeStamp;
}

int32_t VideoCodingModuleImpl::CaptureDecodedImageLocked(VCMGenericDecoder* decoder) {
  decodedImageInfoValid_ = false;
  DecodedImage* image = decoder != nullptr ? decoder->GetDecodedImage() : nullptr;
  if (image == nullptr || image->buffer == nullptr || image->width == 0 || image->height == 0) {
    return VCM_GENERAL_ERROR;
  }
  const uint64_t bytes = static_cast<uint64_t>(image->width) * image->height * 3 / 2;
  if (bytes > 0xFFFFFFFFull) return VCM_GENERAL_ERROR;
  const uint32_t size = static_cast<uint32_t>(bytes);
  if (size > decodedImageCapacity_) {
    uint8_t* grown = new (std::nothrow) uint8_t[size];
    if (grown == nullptr) return VCM_MEMORY;
    delete[] decodedImageCopy_;
    decodedImageCopy_ = grown;
    decodedImageCapacity_ = size;
  }
  // The decoder's buffer is read only as far as it holds the picture; a
  // shorter picture leaves the rest of the copy black rather than stale.
  const uint32_t held = image->length < size ? image->length : size;
  std::memcpy(decodedImageCopy_, image->buffer, held);
  if (held < size) std::memset(decodedImageCopy_ + held, 0, size - held);
  decodedImageInfo_ = VCMDecodedImageInfo();
  decodedImageInfo_.width = image->width;
  decodedImageInfo_.height = image->height;
  decodedImageInfo_.timeStamp = image->_timeStamp;
  decodedImageInfo_.data = decodedImageCopy_;
  decodedImageInfo_.size = size;
  decodedImageInfoValid_ = true;
  return VCM_OK;
}

void VideoCodingModuleImpl::ReleaseDecodedImageLocked() {
  decodedImageInfoValid_ = false;
  decodedImageInfo_ = VCMDecodedImageInfo();
}

int32_t VideoCodingModuleImpl::CaptureDecodedImageInfo() {
  // The receive lock keeps the decoder from being replaced meanwhile.
  CriticalSectionScoped cs(receiveCritSect_);
  CriticalSectionScoped rc(recordCritSect_);
  return CaptureDecodedImageLocked(decoder_);
}

void VideoCodingModuleImpl::ReleaseDecodedImageInfo() {
  CriticalSectionScoped rc(recordCritSect_);
  ReleaseDecodedImageLocked();
}

void VideoCodingModuleImpl::ApplyPendingDecoderSettings(VCMGenericDecoder* decoder) {
  CriticalSectionScoped w(windowCritSect_);
  if (windowPending_ && nativeWindow_ != nullptr) {
    decoder->SetNativeWindow(nativeWindow_, cropType_);
  }
  windowPending_ = false;
  if (pendingHookB_ != -1) {
    decoder->ReservedDecoderHookB();
    pendingHookB_ = -1;
  }
  if (pendingHookC_ != 0) {
    decoder->ReservedDecoderHookC();
    pendingHookC_ = 0;
  }
  if (pendingHookD_[0] != 0 || pendingHookD_[1] != 0) {
    decoder->ReservedDecoderHookD();
    pendingHookD_[0] = 0;
    pendingHookD_[1] = 0;
  }
}

void VideoCodingModuleImpl::DetectFreeze() {
  const int64_t now = NowMs();
  if (lastDecodeEndMs_ != 0 && now - lastDecodeEndMs_ > kFreezeGapMs) {
    std::optional<CallGate::Call> call;
    VCMDecoderFreezeCallback* freeze = nullptr;
    {
      CriticalSectionScoped cs(receiveCritSect_);
      freeze = freezeCallback_;
      if (freeze != nullptr) call.emplace(receiveCalls_);
    }
    if (freeze != nullptr) freeze->notifyDecoderFreeze(now - lastDecodeEndMs_);
    RECV_TRACE(kTraceWarning, "Dec_Freeze: diftime %4d, _LastVcmDecodeTime %lld",
               static_cast<int>(now - lastDecodeEndMs_), static_cast<long long>(lastDecodeEndMs_));
  }
  lastDecodeEndMs_ = now;
}

int32_t VideoCodingModuleImpl::DecodeFrameBuffer(VCMFrameBuffer& frame) {
  const bool renderTiming = codecDataBase_.RenderTiming();
  VCMGenericDecoder* decoder = ChooseDecoder(frame);
  decoding_ = 1;
  if (renderTiming != lastRenderTiming_) {
    timing_.ResetDecodeTime();
    lastRenderTiming_ = renderTiming;
  }
  RunHooks(frame);
  const bool recorded = RecordBeforeDecode(frame);
  if (!recorded) {
    // The recording waits for a key frame; the frame itself is decoded.
    RequestKeyFrame();
    ReportOpsMsg(kSendProcessTag, "RequestKeyFrame by Record.");
  }
  if (decoder == nullptr) {
    RECV_TRACE(kTraceError, "decoder has not created for some reason!");
    decoding_ = 0;
    RecordAfterDecode(VCM_NO_CODEC_REGISTERED, frame, nullptr);
    return VCM_NO_CODEC_REGISTERED;
  }
  ApplyPendingDecoderSettings(decoder);
  lastDecodedTimestamp_ = frame._timeStamp;
  DecodedPictureSize size;
  int32_t result = decoder->Decode(frame, &size, 0);
  if (frame._frameType == kCodecFrameKey && result != VCM_DECODE_IGNORED) {
    VCMGenericDecoder* software = NoteKeyFrameResult(result);
    if (software != nullptr) {
      // The key frame the hardware failed starts the software decoder.
      decoder = software;
      ApplyPendingDecoderSettings(decoder);
      result = decoder->Decode(frame, &size, 0);
    }
  }
  DetectFreeze();
  decoding_ = 0;
  return HandleDecodeResult(result, frame, decoder);
}

int32_t VideoCodingModuleImpl::HandleDecodeResult(int32_t result, const VCMFrameBuffer& frame,
                                                  VCMGenericDecoder* decoder) {
  if (result < 0) {
    RECV_TRACE(kTraceError, "[Dec Err]id(%d) %s %s Dec framets(%lu) err!ret:%d ", id_ & 0xFFFF,
               "Dfx_1_Bs_Dec", "Dfx_1_NotSmth_Net", static_cast<unsigned long>(frame._timeStamp),
               result);
    RecordAfterDecode(result, frame, decoder);
    if (result == VCM_DECODE_IGNORED) return VCM_OK;
    ++decodeFailCount_;
    const int64_t now = NowMs();
    if (now - lastFailReportMs_ > kDecodeFailReportMs) {
      ReportOpsMsg(kSendProcessTag, "RequestKeyFrame by Decode fail, key count:%d",
                   static_cast<int>(decodeFailCount_));
      ReportOpsWithCount("", 0, kOpsEventDecodeFail, static_cast<int32_t>(decoder->ReportDataFlag()),
                         decoder->ReportUserId(), 0, 0,
                         "RequestKeyFrame by Decode fail, key count:%d",
                         static_cast<int>(decodeFailCount_));
      lastFailReportMs_ = now;
      decodeFailCount_ = 0;
    }
    RequestKeyFrame();
    return result;
  }
  if (result == VCM_FRAME_CONSUMED) {
    RecordAfterDecode(VCM_GENERAL_ERROR, frame, decoder);
    return VCM_OK;
  }
  RecordAfterDecode(result, frame, decoder);
  return result;
}

int32_t VideoCodingModuleImpl::RequestKeyFrame() {
  std::optional<CallGate::Call> call;
  VideoDecoderIDRRequest* idr = nullptr;
  VCMFrameTypeCallback* frameType = nullptr;
  {
    CriticalSectionScoped cs(receiveCritSect_);
    RECV_TRACE(kTraceInfo, "_pDecoderIdrRequest:0x%08llx _frameTypeCallback:0x%08llx",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(decoderIdrRequest_)),
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frameTypeCallback_)));
    idr = decoderIdrRequest_;
    frameType = frameTypeCallback_;
    call.emplace(receiveCalls_);
  }
  // Called with no module lock held: the receiver may call back in.
  if (idr != nullptr) idr->RequestIDR();
  if (frameType == nullptr) {
    RECV_TRACE(kTraceError, "%s %s %s No frame type request callback registered!", "Dfx_1_Bs_Enc",
               "Dfx_1_NotSmth_Dec", "Dfx_1_Jam_RcvRkt");
    return 1;
  }
  const int32_t result = frameType->RequestKeyFrame(kEngineFrameKey);
  if (result < 0) {
    RECV_TRACE(kTraceError, "%s %s Failed to request key frame in VideoCodingModuleImpl::RequestKeyFrame!",
               "Dfx_1_Bs_Enc", "Dfx_1_NotSmth_Dec");
    return result;
  }
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::ForceIdrRequest() {
  RECV_TRACE(kTraceInfo, "ForceIdrRequest");
  const int32_t result = RequestKeyFrame();
  ReportOpsMsg(kSendProcessTag, "RequestKeyFrame by other Request.");
  if (result != 0) {
    RECV_TRACE(kTraceError, "ForceIdrRequest failed");
    return VCM_GENERAL_ERROR;
  }
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::UpdateDecodedInfo(uint32_t width, uint32_t height,
                                                 uint32_t timeStamp) {
  const bool async = codecDataBase_.ReceiveCodecType() == 11 ||
                     codecDataBase_.ReceiveCodecType() == 13;
  if (width == 0 || height == 0) {
    RECV_TRACE(kTraceWarning,
               "[Dec Err]w: %d, h: %d ts: %d decodeAsyn: %d, _VCMCallback: 0x%08llx",
               static_cast<int>(width), static_cast<int>(height), static_cast<int>(timeStamp),
               async ? 1 : 0,
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frameChangedCallback_)));
  } else {
    std::optional<CallGate::Call> call;
    VCMDecodeFrameChangedCallback* changed = nullptr;
    {
      CriticalSectionScoped cs(receiveCritSect_);
      changed = frameChangedCallback_;
      if (changed != nullptr) call.emplace(receiveCalls_);
    }
    if (changed != nullptr && !async) changed->notifyDecodeFrameChanged(width, height);
    CriticalSectionScoped rc(recordCritSect_);
    lastWidth_ = width;
    lastHeight_ = height;
  }
  CriticalSectionScoped rc(recordCritSect_);
  decodedWidth_ = width;
  decodedHeight_ = height;
  return VCM_OK;
}

void VideoCodingModuleImpl::ReceiveStatus() {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitRate = 0;
  uint32_t frameRate = 0;
  {
    CriticalSectionScoped rc(recordCritSect_);
    width = decodedWidth_;
    height = decodedHeight_;
    bitRate = bytesLastSecond_ * 8;
    frameRate = framesLastSecond_;
  }
  if (width != 0 && height != 0) {
    OXEV_TRACE(kTraceTypeTrace, kTraceInfo, VcmTraceId(id_),
               "[Dec_Status]id(%x) codecType(%2d) W(%4d) H(%4d) bitRate(%7d) frameRate(%2d)",
               static_cast<unsigned>(id_ & 0xFFFF), ReceiveCodecType(), static_cast<int>(width),
               static_cast<int>(height), static_cast<int>(bitRate), static_cast<int>(frameRate));
  }
  const int64_t now = NowMs();
  if ((width != 0 || height != 0) && (bitRate != 0 || frameRate != 0)) {
    lastActivityMs_ = now;
  } else if (now - lastActivityMs_ > 150) {
    ++stallSeconds_;
    lastActivityMs_ = now;
  }
}

int32_t VideoCodingModuleImpl::DecoderStatistic(int32_t kind, float* value) {
  CriticalSectionScoped cs(receiveCritSect_);
  if (decoder_ == nullptr) {
    *value = 0.0f;
    return VCM_OK;
  }
  return decoder_->DecoderStatistic(kind, value);
}

uint32_t VideoCodingModuleImpl::ReceivedBitrate() {
  CriticalSectionScoped rc(recordCritSect_);
  return bytesLastSecond_ * 8;
}

int32_t VideoCodingModuleImpl::ResetDecoder() {
  RECV_TRACE(kTraceInfo, "ResetDecoder()");
  CriticalSectionScoped cs(receiveCritSect_);
  {
    CriticalSectionScoped rc(recordCritSect_);
    lastWidth_ = 0;
    lastHeight_ = 0;
  }
  if (decoder_ == nullptr) return VCM_OK;
  timing_.Reset();
  return decoder_->Reset();
}

int32_t VideoCodingModuleImpl::SetRenderDelay(uint32_t delayMs) {
  RECV_TRACE(kTraceInfo, "SetRenderDelay(%u)", delayMs);
  timing_.SetRenderDelay(delayMs);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetDecoderStatistics(VCMReceiveStatistics* statistics) {
  CriticalSectionScoped dec(decoderCritSect_);
  statistics->stallSeconds = stallSeconds_.load();
  if (decoder_ == nullptr) {
    statistics->counts = VCMDecodeStatisticsCounts();
    statistics->currentFps = 0.0f;
    statistics->averageFps = 0.0f;
    return VCM_OK;
  }
  decoder_->DecoderStatistic(VCMDecodeStatistics::kCurrentFps, &statistics->currentFps);
  decoder_->DecoderStatistic(VCMDecodeStatistics::kAverageFps, &statistics->averageFps);
  decoder_->GetCounts(&statistics->counts);
  decoder_->GetDecErrorFrameList(statistics->errorFrameList, sizeof(statistics->errorFrameList));
  decoder_->GetFreezeFrameList(statistics->freezeFrameList, sizeof(statistics->freezeFrameList));
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetChrDecoderParams(const int32_t params[2]) {
  CriticalSectionScoped cs(receiveCritSect_);
  chrDecoderParams_[0] = params[0];
  chrDecoderParams_[1] = params[1];
  return VCM_OK;
}

void VideoCodingModuleImpl::RegisterDecodingDataHook(VCMDecodingDataHook* hook) {
  decodingDataHook_ = hook;
}

void VideoCodingModuleImpl::DeregisterDecodingDataHook() { decodingDataHook_ = nullptr; }

void VideoCodingModuleImpl::RegisterDecodedDataHook(DataHook* hook) { decodedDataHook_ = hook; }

int32_t VideoCodingModuleImpl::InitRecordParams(VCMRecordSlot* slot) {
  CriticalSectionScoped rc(recordCritSect_);
  recordTarget_ = slot;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::StartRecord(int32_t decodedImage) {
  CriticalSectionScoped rc(recordCritSect_);
  recordState_ = 1;
  recordDecodedImage_ = decodedImage;
  recordWaitKeyFrame_ = 1;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::PauseRecord() {
  CriticalSectionScoped rc(recordCritSect_);
  recordState_ = 2;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::StopRecord() {
  CriticalSectionScoped rc(recordCritSect_);
  recordState_ = 3;
  recordWaitKeyFrame_ = 0;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecoderIDRRequest(VideoDecoderIDRRequest* request) {
  RECV_TRACE(kTraceInfo, "&DecIdrRequest:0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(request)));
  {
    CriticalSectionScoped cs(receiveCritSect_);
    decoderIdrRequest_ = request;
  }
  receiveCalls_.WaitForCallsElsewhere();
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::DeregisterDecoderIDRRequest() {
  RECV_TRACE(kTraceInfo, "DeregisterDecoderIDRRequest");
  {
    CriticalSectionScoped cs(receiveCritSect_);
    decoderIdrRequest_ = nullptr;
  }
  receiveCalls_.WaitForCallsElsewhere();
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterHardDecodeErrorNotify(VCMHardDecodeErrorNotify* notify) {
  RECV_TRACE(kTraceInfo, "RegisterHardDecodeErrorNotify");
  hardDecodeErrorCallback_.SetNotify(notify);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::DereregisterHardDecodeErrorNotify() {
  RECV_TRACE(kTraceInfo, "DereregisterHardDecodeErrorNotify");
  hardDecodeErrorCallback_.SetNotify(nullptr);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::StoreNativeWindow(void* window, int32_t cropType) {
  RECV_TRACE(kTraceInfo, "_pWindow 0x%08llx  crop type %d",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)), cropType);
  {
    CriticalSectionScoped w(windowCritSect_);
    nativeWindow_ = window;
    cropType_ = cropType;
    windowPending_ = window != nullptr;
  }
  bool hasDecoder = false;
  {
    CriticalSectionScoped dec(decoderCritSect_);
    hasDecoder = decoder_ != nullptr;
  }
  if (!hasDecoder) RECV_TRACE(kTraceInfo, "_decoder is null, _bIsNeedUpdateWindow is %d", 0);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetReservedDecoderHookB(int32_t value) {
  // The receive lock keeps the decoder from being replaced meanwhile.
  CriticalSectionScoped cs(receiveCritSect_);
  if (decoder_ != nullptr) return decoder_->ReservedDecoderHookB();
  CriticalSectionScoped w(windowCritSect_);
  pendingHookB_ = value;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetReservedDecoderHookC(int32_t value) {
  CriticalSectionScoped cs(receiveCritSect_);
  if (decoder_ != nullptr) return decoder_->ReservedDecoderHookC();
  CriticalSectionScoped w(windowCritSect_);
  pendingHookC_ = value;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetReservedDecoderHookD(int32_t first, int32_t second, float a,
                                                       float b, float c) {
  (void)a;
  (void)b;
  (void)c;
  CriticalSectionScoped cs(receiveCritSect_);
  if (decoder_ != nullptr) return decoder_->ReservedDecoderHookD();
  CriticalSectionScoped w(windowCritSect_);
  pendingHookD_[0] = first;
  pendingHookD_[1] = second;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetVideoProfile(int16_t* profile) {
  CriticalSectionScoped cs(receiveCritSect_);
  if (decoder_ == nullptr) {
    *profile = videoProfile_;
    return VCM_GENERAL_ERROR;
  }
  int32_t value = 0;
  decoder_->GetVideoProfile(&value);
  videoProfile_ = static_cast<int16_t>(value);
  *profile = videoProfile_;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetDecodedSize(uint32_t* width, uint32_t* height) {
  CriticalSectionScoped dec(decoderCritSect_);
  if (decoder_ == nullptr) return VCM_GENERAL_ERROR;
  CriticalSectionScoped rc(recordCritSect_);
  *width = lastWidth_;
  *height = lastHeight_;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableCalculateFreezeTime(int32_t flag) {
  CriticalSectionScoped cs(receiveCritSect_);
  if (decoder_ != nullptr) {
    decoder_->SetCalculateFreezeTimeFlag(static_cast<uint32_t>(flag));
  } else {
    RECV_TRACE(kTraceWarning, "decoder is not created");
  }
  calculateFreezeTime_ = flag == 1 ? 1 : 0;
  return VCM_OK;
}

template <typename Wrapper, typename Target>
static int32_t ReplaceWrapper(CriticalSectionWrapper* lock, CallGate& gate, Wrapper** slot,
                              Target* target) {
  Wrapper* fresh = target != nullptr ? new (std::nothrow) Wrapper(target) : nullptr;
  if (target != nullptr && fresh == nullptr) return VCM_MEMORY;
  Wrapper* old = nullptr;
  {
    CriticalSectionScoped cs(lock);
    old = *slot;
    *slot = fresh;
  }
  gate.WaitForCallsElsewhere();
  delete old;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecodeFrameChangedCallback(
    ViEDecoderFrameChange* callback) {
  return ReplaceWrapper(receiveCritSect_, receiveCalls_, &frameChangedCallback_, callback);
}

int32_t VideoCodingModuleImpl::DeregisterDecodeFrameChangedCallback() {
  return ReplaceWrapper<VCMDecodeFrameChangedCallback, ViEDecoderFrameChange>(
      receiveCritSect_, receiveCalls_, &frameChangedCallback_, nullptr);
}

int32_t VideoCodingModuleImpl::RegisterDecodeKeyFrameCallback(
    ViEDecoderKeyFrameCallback* callback) {
  if (callback == nullptr) return DeregisterDecodeKeyFrameCallback();
  decodedFrameCallback_.SetKeyFrameCallback(callback);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::DeregisterDecodeKeyFrameCallback() {
  delete decodedFrameCallback_.TakeKeyFrameCallback();
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecodeSuperFailedCallback(
    ViEDecoderSuperFailedCallBack* callback) {
  if (callback == nullptr) return DeregisterDecodeSuperFailedCallback();
  decodedFrameCallback_.SetSuperFailedCallback(callback);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::DeregisterDecodeSuperFailedCallback() {
  delete decodedFrameCallback_.TakeSuperFailedCallback();
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecoderFreezeCallback(ViEDecoderFreezeCallback* callback) {
  return ReplaceWrapper(receiveCritSect_, receiveCalls_, &freezeCallback_, callback);
}

int32_t VideoCodingModuleImpl::DeregisterDecoderFreezeCallback() {
  return ReplaceWrapper<VCMDecoderFreezeCallback, ViEDecoderFreezeCallback>(
      receiveCritSect_, receiveCalls_, &freezeCallback_, nullptr);
}

int32_t VideoCodingModuleImpl::RegisterDecoderPTChangedCallback(ViEDecoderPtCallback* callback) {
  return ReplaceWrapper(receiveCritSect_, receiveCalls_, &ptChangedCallback_, callback);
}

int32_t VideoCodingModuleImpl::DeregisterDecoderPTChangedCallback() {
  return ReplaceWrapper<VCMDecoderPTChangedCallback, ViEDecoderPtCallback>(
      receiveCritSect_, receiveCalls_, &ptChangedCallback_, nullptr);
}

int32_t VideoCodingModuleImpl::ReceiveCodecType() {
  CriticalSectionScoped cs(receiveCritSect_);
  return codecDataBase_.ReceiveCodecType();
}

}  // namespace oxe_engine
