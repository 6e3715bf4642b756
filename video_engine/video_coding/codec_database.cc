/*
 * Keeps the send and receive codec settings of one video coding module and builds, reuses and
 * frees the encoder and decoder that run them. On the send side, a registration only stores
 * settings; SetEncoder then makes or reuses an encoder, clamps the picture size and starts it. On
 * the receive side, settings and external decoders are stored per payload type, and SetDecoder
 * builds a decoder when the payload type changes. Externally supplied codecs are wrapped but stay
 * with their owner, while codecs made here are deleted here. Nothing here takes a lock, so callers
 * must serialise their calls.
 */
#include "video_engine/video_coding/codec_database.h"

#include <cstring>
#include <new>

#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codecs/h264/h264_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_encoder.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"
#include "video_engine/video_coding/hardware_codec_factory.h"
#include "video_engine/video_coding/picture_encoder.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

namespace {

// A higher core count is only traced as a warning and still stored; a start bitrate above the next
// limit is refused.
constexpr int32_t kCodecDbMaxCores = 32;
constexpr uint32_t kCodecDbMaxStartBitrate = 1000000;

// The codec type range alone does not decide: an ordinary video stream may carry one of these
// types, so the data type has to say stored picture too.
bool IsStoredPicture(const VideoCodec& settings) {
  return settings.codecType >= kStoredPictureCodecMin &&
         settings.codecType <= kStoredPictureCodecMax &&
         settings.dataType == kVideoDataTypeStoredPicture;
}

}  // namespace

// Reads id_, so it works only inside member functions.
#define DB_TRACE(level, ...) OXEV_TRACE(kVcmTraceTypeCoding, (level), VcmTraceId(id_), __VA_ARGS__)

// A null clock falls back to the process clock. The pointer is kept and passed to the codecs and
// wrappers made later, so a caller's clock must outlive this object.
VCMCodecDataBase::VCMCodecDataBase(int32_t id, platform::os::Clock* clock)
    : id_(id), clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  ClearVideoCodec(&sendCodec_);
  ClearVideoCodec(&builtFrom_);
  ClearVideoCodec(&receiveCodec_);
}

// The codecs, wrappers and registration items are raw pointers, so they have to be freed
// explicitly through Reset.
VCMCodecDataBase::~VCMCodecDataBase() { Reset(); }

// ------------------------------------------------------------------------ send side

int32_t VCMCodecDataBase::RegisterSendCodec(const VideoCodec* sendCodec, int32_t numberOfCores,
                                            int32_t maxPayloadSize) {
  // Only checks and stores the settings; no encoder is built or changed until SetEncoder runs. A
  // rejected call returns before any member is written, so the previous registration stays in
  // force.
  DB_TRACE(kTraceInfo, "sendCodec: 0x%08llx numberOfCores: %d maxPayloadSize: %d",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(sendCodec)), numberOfCores,
           maxPayloadSize);
  if (sendCodec == nullptr) {
    DB_TRACE(kTraceError, "sendCodec == NULL");
    return VCM_UNINITIALIZED;
  }
  if (numberOfCores > kCodecDbMaxCores) DB_TRACE(kTraceWarning, "numberOfCores(%d) > 32", numberOfCores);
  if (sendCodec->plType == 0) {
    DB_TRACE(kTraceError, "plType(%d) <= 0", sendCodec->plType);
    return VCM_PARAMETER_ERROR;
  }
  if (sendCodec->startBitrate > kCodecDbMaxStartBitrate) {
    DB_TRACE(kTraceError, "startBitrate(%d) > 1000000", static_cast<int>(sendCodec->startBitrate));
    return VCM_PARAMETER_ERROR;
  }
  if (sendCodec->codecType == kVideoCodecUnknown) {
    DB_TRACE(kTraceError, "codecType(%d) == kVideoCodecUnknown", sendCodec->codecType);
    return VCM_PARAMETER_ERROR;
  }
  // Held for SetEncoder, which passes both values to InitEncode. A payload size of 0 means the
  // default.
  numberOfCores_ = numberOfCores;
  maxPayloadSize_ = maxPayloadSize == 0 ? kDefaultMaxPayloadSize : maxPayloadSize;
  std::memcpy(&sendCodec_, sendCodec, sizeof(VideoCodec));
  hasSendCodec_ = true;
  // A missing maximum is derived as width * height * framerate / 1000, but never below the start
  // bitrate. For 1280x720 at 30 that is 27648: a start bitrate of 2000 gives 27648, one of 30000
  // gives 30000. The cast on the width makes the whole product 64-bit.
  if (sendCodec_.maxBitrate == 0) {
    const uint64_t bySize = static_cast<uint64_t>(sendCodec_.width) * sendCodec_.height *
                            sendCodec_.maxFramerate / 1000u;
    sendCodec_.maxBitrate = sendCodec_.startBitrate > bySize ? sendCodec_.startBitrate
                                                             : static_cast<uint32_t>(bySize);
  }
  return VCM_OK;
}

// Needs a live encoder, not just a registration. The copy holds the registered settings, with
// width and height replaced by the clamped ones once SetEncoder has got past its size check.
int32_t VCMCodecDataBase::SendCodec(VideoCodec* out) const {
  if (encoder_ == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "_ptrEncoder == NULL");
    return VCM_UNINITIALIZED;
  }
  std::memcpy(out, &sendCodec_, sizeof(VideoCodec));
  return VCM_OK;
}

// Gives the type the current encoder was set up with, which comes from SetEncoder's settings and
// not from the registered ones.
int32_t VCMCodecDataBase::SendCodec() const {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, VcmTraceId(id_), "SendCodec type");
  if (encoder_ == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "_ptrEncoder == NULL");
    return kVideoCodecUnknown;
  }
  return encoderCodecType_;
}

// Picks the codec from the settings and wraps it. Returns null, with nothing left allocated, when
// the type has no branch, a codec cannot be made or the wrapper cannot be allocated; SetEncoder
// reports each of these as VCM_MEMORY.
VCMGenericEncoder* VCMCodecDataBase::CreateEncoder(const VideoCodec& settings) {
  DB_TRACE(kTraceInfo, "settings->codecType:%d settings->dataType:%d", settings.codecType,
           settings.dataType);
  VideoEncoder* codec = nullptr;
  bool worker = false;
  // Tested before the codec types, because the data type can call for a PictureEncoder whatever
  // the branches below would choose.
  if (IsStoredPicture(settings)) {
    codec = new (std::nothrow) PictureEncoder(clock_);
  } else if (settings.codecType == kVideoCodecH264 || settings.codecType == kVideoCodecH264Alt) {
    codec = new (std::nothrow) H264Encoder(settings.encStreamId, clock_);
    // Marks an encoder with a worker thread that has to be joined on release; DeleteEncoder may
    // postpone that join.
    worker = true;
  } else if (settings.codecType == kVideoCodecH264Hard) {
    codec = CreateHardwareH264Encoder(settings, clock_);
  } else if (settings.codecType == kVideoCodecH265Scc) {
    codec = new (std::nothrow) H265SoftEncoder(settings.encStreamId, clock_);
    worker = true;
  } else if (settings.codecType == kVideoCodecH265Hard) {
    codec = CreateHardwareH265Encoder(settings, clock_);
  }
  if (codec == nullptr) return nullptr;
  VCMGenericEncoder* generic = new (std::nothrow) VCMGenericEncoder(codec, id_, 0, clock_);
  if (generic == nullptr) {
    delete codec;
    return nullptr;
  }
  // Written only on success, so codec_ and workerEncoder_ describe the encoder that is returned.
  codec_ = codec;
  workerEncoder_ = worker;
  return generic;
}

// Compares with builtFrom_, the settings the current encoder was created from. Bitrates are left
// out, so a bitrate change alone does not force a rebuild. SetEncoder consults this only for types
// outside its list of freely reusable ones.
bool VCMCodecDataBase::CompareEncoderCode(const VideoCodec* settings) const {
  if (settings == nullptr) return false;
  const VideoCodec& a = builtFrom_;
  const VideoCodec& b = *settings;
  const bool same = a.codecType == b.codecType && a.dataType == b.dataType &&
                    std::strncmp(a.plName, b.plName, kPayloadNameSize) == 0 &&
                    a.plType == b.plType && a.keyInterval == b.keyInterval &&
                    a.width == b.width && a.height == b.height &&
                    a.maxFramerate == b.maxFramerate && a.eEffectPriority == b.eEffectPriority &&
                    a.bHardware == b.bHardware && a.bUsing360p == b.bUsing360p &&
                    a.eContentMode == b.eContentMode && a.eCodecVariant == b.eCodecVariant &&
                    a.uiMaxHierarchicalLayer == b.uiMaxHierarchicalLayer &&
                    a.bMirrorY == b.bMirrorY;
  DB_TRACE(kTraceDebug, same ? "same encoder" : "not same encoder");
  return same;
}

// Clamps the caller's settings in place. Only the H264 range has limits here; the H265 range
// passes untouched and other types fail. Both tests are numeric ranges, so they depend on the
// order of the codec type values.
int32_t VCMCodecDataBase::LimitEncodeSize(VideoCodec* settings) {
  const int32_t type = settings->codecType;
  if (type >= kVideoCodecH264 && type <= kVideoCodecH264Alt) {
    VideoCodecH264& h264 = settings->codecSpecific.H264;
    // A limit of 0 means none was given and becomes the encoder's maximum; a larger one is cut to
    // it. The limits end up non-zero, so the size checks below cannot reduce a picture to 0.
    if (h264.usMaxWidth == 0 || h264.usMaxWidth > kH264MaxEncodeWidth) {
      h264.usMaxWidth = kH264MaxEncodeWidth;
    }
    if (h264.usMaxHeight == 0 || h264.usMaxHeight > kH264MaxEncodeHeight) {
      h264.usMaxHeight = kH264MaxEncodeHeight;
    }
    // Width and height are clamped separately, without keeping the aspect ratio. With usMaxWidth
    // at 1280, a width of 1920 becomes 1280 and the height is left to its own limit.
    if (settings->width > h264.usMaxWidth) {
      DB_TRACE(kTraceWarning, "change inst->width:%d to usMaxWidth:%d", settings->width,
               h264.usMaxWidth);
      settings->width = h264.usMaxWidth;
    }
    if (settings->height > h264.usMaxHeight) {
      DB_TRACE(kTraceWarning, "change inst->height:%d to usMaxHeight:%d", settings->height,
               h264.usMaxHeight);
      settings->height = h264.usMaxHeight;
    }
    return VCM_OK;
  }
  if (type >= kVideoCodecH265Scc && type <= kVideoCodecH265Auto) return VCM_OK;
  DB_TRACE(kTraceError, "err codecType:%d", type);
  return VCM_PARAMETER_ERROR;
}

// Returns the encoder ready for use, or null with the reason in *error. On success the settings
// may come back with a smaller size. Once an encoder exists, a later failure deletes it, so the
// next call starts from a fresh one.
VCMGenericEncoder* VCMCodecDataBase::SetEncoder(VideoCodec* settings,
                                                VCMEncodedFrameCallback* sendCallback,
                                                HardEncoderErrorCallback* hardErrorCallback,
                                                EncoderMotionCallback* motionCallback,
                                                int32_t* error) {
  DB_TRACE(kTraceInfo, "SetEncoder");
  *error = VCM_OK;
  if (settings == nullptr) {
    DB_TRACE(kTraceError, "codecSetting is null");
    *error = VCM_PARAMETER_ERROR;
    return nullptr;
  }
  const int32_t type = settings->codecType;
  // The listed types are reused whatever else changed, since InitEncode below applies the new
  // settings to the existing encoder. Other types are reused only if CompareEncoderCode finds the
  // creation settings equal.
  bool reuse = encoder_ != nullptr && encoderCodecType_ == type &&
               (type == kVideoCodecH264 || type == kVideoCodecH264Hard ||
                type == kVideoCodecH265Scc || type == kVideoCodecH265Hard ||
                type == kVideoCodecH265Auto || CompareEncoderCode(settings));
  // The same codec type can need a different encoder class when the data type switches to or from
  // stored picture, so a matching type is not enough.
  if (reuse && ((builtFrom_.dataType == kVideoDataTypeStoredPicture) !=
                (settings->dataType == kVideoDataTypeStoredPicture))) {
    DB_TRACE(kTraceWarning, "pitureStream datatype changed, need recreate,codecType:%d,dataType:%d",
             type, settings->dataType);
    reuse = false;
  }
  if (!reuse) {
    // Taken before LimitEncodeSize changes the settings. A caller that passes the same oversized
    // picture again then still compares equal and does not trigger a rebuild.
    std::memcpy(&builtFrom_, settings, sizeof(VideoCodec));
    // Has to run before externalEncoder_ is rewritten below: the flag still describes the old
    // encoder and decides whether its codec is deleted.
    DeleteEncoder();
  }
  // A registered external encoder wins over the built-in ones, but only for its own payload type.
  if (externalEncoder_ptr_ != nullptr && settings->plType == externalPayloadType_) {
    if (encoder_ == nullptr) {
      encoder_ = new (std::nothrow)
          VCMGenericEncoder(externalEncoder_ptr_, id_, externalInternalSource_, clock_);
      codec_ = externalEncoder_ptr_;
    }
    externalEncoder_ = true;
  } else {
    if (encoder_ == nullptr) encoder_ = CreateEncoder(*settings);
    externalEncoder_ = false;
  }
  if (encoder_ == nullptr) {
    DB_TRACE(kTraceError, "_ptrEncoder == NULL");
    *error = VCM_MEMORY;
    return nullptr;
  }
  // Set on reuse as well, since the payload type can change while the encoder stays.
  if (sendCallback != nullptr) sendCallback->SetPayloadType(settings->plType);
  encoderCodecType_ = type;
  const int32_t limited = LimitEncodeSize(settings);
  if (limited != VCM_OK) {
    DeleteEncoder();
    *error = limited;
    return nullptr;
  }
  // Copied after clamping, so SendCodec reports the size really encoded; the other registered
  // fields stay as they were.
  sendCodec_.width = settings->width;
  sendCodec_.height = settings->height;
  // Done on each call and ahead of InitEncode, so a reused encoder also works with the callbacks
  // of this call.
  encoder_->RegisterEncodeCallback(sendCallback);
  encoder_->RegisterHardEncoderErrorCallback(hardErrorCallback);
  encoder_->RegisterEncoderMotionCallback(motionCallback);
  const int32_t init = encoder_->InitEncode(settings, numberOfCores_,
                                            static_cast<uint32_t>(maxPayloadSize_));
  // Only negative results count as failure. The half-started encoder is dropped so that it cannot
  // be reused.
  if (init < 0) {
    DB_TRACE(kTraceError, "_ptrEncoder->InitEncode fail. _numberOfCores: %d _maxPayloadSize: %d",
             numberOfCores_, maxPayloadSize_);
    DeleteEncoder();
    *error = init;
    return nullptr;
  }
  return encoder_;
}

namespace {

// A retired software encoder, cut off from its callback: its worker is
// joined and the encoder freed once no lock of the reconfiguration is held.
void ReleaseRetiredEncoder(void* object) {
  VCMGenericEncoder* retired = static_cast<VCMGenericEncoder*>(object);
  // The worker is stopped first. The codec is reached through the wrapper, so the wrapper is
  // deleted last.
  retired->Release();
  delete retired->Encoder();
  delete retired;
}

}  // namespace

// Leaves no current encoder, and does nothing when there is none. An external codec loses its
// wrapper but is not deleted.
void VCMCodecDataBase::DeleteEncoder() {
  if (encoder_ == nullptr) return;
  DB_TRACE(kTraceInfo, "DeleteEncoder");
  // Joining a worker can block while the caller holds locks, so inside a deferring scope the
  // wrapper and codec are handed over and freed later. Outside such a scope, or for encoders
  // without a worker, everything is released at once.
  if (!externalEncoder_ && workerEncoder_ && DeferredGateWaits::Deferring()) {
    // The worker delivers nothing more (the encoder's wait for a delivery
    // in flight goes to the scope too): no picture of the old codec goes
    // out under the new one's payload type.
    encoder_->RegisterEncodeCallback(nullptr);
    DeferredGateWaits::ReleaseAfterWaits(&ReleaseRetiredEncoder, encoder_);
  } else {
    encoder_->Release();
    if (!externalEncoder_) delete codec_;
    delete encoder_;
  }
  // Cleared in both cases: after a hand-over the deferred release owns the objects, and these
  // pointers must not reach them again.
  codec_ = nullptr;
  encoder_ = nullptr;
  workerEncoder_ = false;
  encoderCodecType_ = kVideoCodecUnknown;
}

// Releases the encoder but keeps the object and its type, so a later SetEncoder of the same type
// can start it again through InitEncode.
void VCMCodecDataBase::StopEncoding() {
  if (encoder_ != nullptr) encoder_->Release();
}

// Only records the encoder, in a single slot that a later registration overwrites. It comes into
// use when SetEncoder next builds an encoder for this payload type.
int32_t VCMCodecDataBase::RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                                  int32_t internalSource) {
  externalPayloadType_ = payloadType;
  externalEncoder_ptr_ = encoder;
  externalInternalSource_ = internalSource;
  return VCM_OK;
}

int32_t VCMCodecDataBase::DeRegisterExternalEncoder(uint8_t payloadType, bool* wasSendCodec) {
  *wasSendCodec = false;
  if (payloadType != externalPayloadType_) {
    DB_TRACE(kTraceError, "_externalPayloadType(%d) != payloadType(%d)", externalPayloadType_,
             payloadType);
    return VCM_PARAMETER_ERROR;
  }
  // An encoder for this payload type may still wrap the external codec, so it goes before the slot
  // is cleared. The send registration goes with it, and *wasSendCodec tells the caller that a new
  // one is needed.
  if (hasSendCodec_ && sendCodec_.plType == payloadType) {
    DeleteEncoder();
    ClearVideoCodec(&sendCodec_);
    hasSendCodec_ = false;
    *wasSendCodec = true;
  }
  externalPayloadType_ = 0;
  externalEncoder_ptr_ = nullptr;
  externalInternalSource_ = 0;
  return VCM_OK;
}

// --------------------------------------------------------------------- receive side

int32_t VCMCodecDataBase::RegisterReceiveCodec(const VideoCodec* settings, int32_t numberOfCores,
                                               int32_t requireKeyFrame) {
  // Bounds the index into receiveItems_, which has one slot per payload type.
  if (settings == nullptr || settings->plType >= kPayloadTypes) return VCM_PARAMETER_ERROR;
  // Happens before the type check and the allocation, so a call that fails on kVideoCodecUnknown
  // or on memory still leaves this payload type unregistered.
  DeRegisterReceiveCodec(settings->plType);
  if (settings->codecType == kVideoCodecUnknown) return VCM_PARAMETER_ERROR;
  VCMDecoderMapItem* item = new (std::nothrow) VCMDecoderMapItem();
  if (item == nullptr) return VCM_MEMORY;
  std::memcpy(&item->settings, settings, sizeof(VideoCodec));
  item->numberOfCores = numberOfCores;
  item->requireKeyFrame = requireKeyFrame;
  receiveItems_[settings->plType] = item;
  return VCM_OK;
}

int32_t VCMCodecDataBase::DeRegisterReceiveCodec(uint8_t payloadType) {
  DB_TRACE(kTraceDebug, "payloadType: %d", payloadType);
  if (payloadType >= kPayloadTypes || receiveItems_[payloadType] == nullptr) {
    DB_TRACE(kTraceDebug, "item == NULL");
    return VCM_PARAMETER_ERROR;
  }
  delete receiveItems_[payloadType];
  receiveItems_[payloadType] = nullptr;
  // The current settings must not describe a registration that is gone. The decoder itself is not
  // released here; that is left to SetDecoder, DeRegisterExternalDecoder or ResetReceiver.
  if (receiveCodec_.plType == payloadType) {
    ClearVideoCodec(&receiveCodec_);
    // Clearing this does not affect ownership: ReleaseDecoder asks the wrapper itself whether its
    // codec is external.
    currentDecoderExternal_ = false;
  }
  return VCM_OK;
}

int32_t VCMCodecDataBase::RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                                  int32_t internalRenderTiming) {
  DB_TRACE(kTraceInfo, "payloadType: %d internalRenderTiming: %d", payloadType,
           internalRenderTiming);
  if (payloadType >= kPayloadTypes) return VCM_PARAMETER_ERROR;
  // Allocated before the old entry is removed, so running out of memory leaves the existing
  // registration intact.
  VCMExtDecoderMapItem* item = new (std::nothrow) VCMExtDecoderMapItem();
  if (item == nullptr) {
    DB_TRACE(kTraceError, "New VCMExtDecoderMapItem failed");
    return VCM_MEMORY;
  }
  item->payloadType = payloadType;
  item->decoder = decoder;
  item->internalRenderTiming = internalRenderTiming;
  // Replacing an entry also drops the receive codec registered for this payload type, which then
  // has to be registered again. A first registration leaves it alone.
  if (externalDecoders_[payloadType] != nullptr) DeRegisterExternalDecoder(payloadType);
  externalDecoders_[payloadType] = item;
  return VCM_OK;
}

int32_t VCMCodecDataBase::DeRegisterExternalDecoder(uint8_t payloadType) {
  if (payloadType >= kPayloadTypes || externalDecoders_[payloadType] == nullptr) {
    DB_TRACE(kTraceError, "Not found the item in _decExternalMap, payloadType: %d", payloadType);
    return VCM_PARAMETER_ERROR;
  }
  // Must come before DeRegisterReceiveCodec, which clears receiveCodec_: the match would then be
  // lost and decoder_ would go on wrapping the decoder being removed.
  if (receiveCodec_.plType == payloadType && decoder_ != nullptr) {
    ReleaseDecoder(decoder_);
    decoder_ = nullptr;
    ClearVideoCodec(&receiveCodec_);
    receiveCodecType_ = kVideoCodecUnknown;
  }
  DeRegisterReceiveCodec(payloadType);
  delete externalDecoders_[payloadType];
  externalDecoders_[payloadType] = nullptr;
  return VCM_OK;
}

// Switches to the decoder for a payload type, carrying the native window over from the old one.
// The change notice is given only if the codec type differs: moving between two payload types of
// the same codec is silent, while the first decoder counts as a change from unknown.
VCMGenericDecoder* VCMCodecDataBase::SetDecoder(uint8_t payloadType,
                                                VCMDecodedFrameCallback* callback,
                                                int32_t argument,
                                                VCMDecoderPTChangedCallback* ptChanged) {
  // Nothing to switch: the current decoder is returned, possibly null. An unregistered payload
  // type also ends here, so a non-null result does not prove that the decoder matches payloadType.
  if (payloadType == 0 || payloadType >= kPayloadTypes ||
      (decoder_ != nullptr && payloadType == receiveCodec_.plType) ||
      receiveItems_[payloadType] == nullptr) {
    return decoder_;
  }
  const int32_t previousType = receiveCodecType_;
  void* window = nullptr;
  if (decoder_ != nullptr) {
    // Fetched while the old wrapper still exists; ReleaseDecoder deletes it.
    window = decoder_->GetNativeWindow();
    ReleaseDecoder(decoder_);
    decoder_ = nullptr;
    ClearVideoCodec(&receiveCodec_);
    receiveCodecType_ = kVideoCodecUnknown;
  }
  DB_TRACE(kTraceInfo, "payloadType: %d", payloadType);
  int32_t external = 0;
  decoder_ = CreateAndInitDecoder(payloadType, &receiveCodec_, &external, argument);
  if (decoder_ == nullptr) {
    DB_TRACE(kTraceError, "_ptrDecoder == NULL");
    receiveCodecType_ = kVideoCodecUnknown;
    return nullptr;
  }
  currentDecoderExternal_ = external != 0;
  decoder_->RegisterDecodeCompleteCallback(callback);
  if (window != nullptr) {
    decoder_->SetNativeWindow(window, 0);
    DB_TRACE(kTraceInfo, "reset natvieWindow: 0x%08llx for new payloadType: %d",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)), payloadType);
  }
  receiveCodecType_ = receiveCodec_.codecType;
  DB_TRACE(kTraceInfo, "payloadType=%d codectype=%d ", payloadType, receiveCodecType_);
  if (receiveCodecType_ != previousType && ptChanged != nullptr) {
    ptChanged->notifyDecoderPTChanged(receiveCodecType_, payloadType);
  }
  return decoder_;
}

// Turns false after a fallback to software, because the fallback sets bHardware to 0 in the
// settings copied to receiveCodec_.
bool VCMCodecDataBase::DecoderIsHardwareH264() const {
  return decoder_ != nullptr && !currentDecoderExternal_ &&
         receiveCodec_.codecType == kVideoCodecH264HardDecode && receiveCodec_.bHardware != 0;
}

// Null has two meanings: either the current decoder is not the built-in hardware H264 one and
// stays in place, or the replacement failed and no decoder is left. A second call after a
// successful switch is of the first kind.
VCMGenericDecoder* VCMCodecDataBase::SwitchToSoftwareDecoder(VCMDecodedFrameCallback* callback,
                                                             int32_t argument) {
  if (!DecoderIsHardwareH264()) return nullptr;
  const uint8_t payloadType = receiveCodec_.plType;
  VCMDecoderMapItem* item = payloadType < kPayloadTypes ? receiveItems_[payloadType] : nullptr;
  if (item == nullptr) return nullptr;
  DB_TRACE(kTraceWarning,
           "hardware decoder fails at every key frame,now switch to software decoder!");
  // Changed in the registration itself, so later switches back to this payload type also start in
  // software.
  item->settings.bHardware = 0;
  void* window = decoder_->GetNativeWindow();
  ReleaseDecoder(decoder_);
  int32_t external = 0;
  decoder_ = TryCreateDecoder(item, payloadType, &external, argument);
  if (decoder_ == nullptr) {
    DB_TRACE(kTraceError, "_ptrDecoder == NULL");
    ClearVideoCodec(&receiveCodec_);
    receiveCodecType_ = kVideoCodecUnknown;
    currentDecoderExternal_ = false;
    return nullptr;
  }
  std::memcpy(&receiveCodec_, &item->settings, sizeof(VideoCodec));
  currentDecoderExternal_ = external != 0;
  decoder_->RegisterDecodeCompleteCallback(callback);
  if (window != nullptr) decoder_->SetNativeWindow(window, 0);
  // The codec type stays the registered one: no payload change to report.
  return decoder_;
}

// Makes one attempt with the settings as they stand. *outExternal is set even when the attempt
// fails, and CreateAndInitDecoder relies on that to decide about its software retry.
VCMGenericDecoder* VCMCodecDataBase::TryCreateDecoder(VCMDecoderMapItem* item,
                                                      uint8_t payloadType, int32_t* outExternal,
                                                      int32_t argument) {
  (void)argument;
  VCMGenericDecoder* decoder = nullptr;
  // An external decoder takes precedence over the built-in ones, whatever codec type is
  // registered.
  const VCMExtDecoderMapItem* ext = FindExternalDecoderItem(payloadType);
  if (ext != nullptr) {
    decoder = new (std::nothrow) VCMGenericDecoder(ext->decoder, id_, 1, clock_);
    *outExternal = 1;
  } else {
    decoder = CreateDecoder(item->settings);
    *outExternal = 0;
  }
  if (decoder == nullptr) return nullptr;
  if (decoder->InitDecode(&item->settings, item->numberOfCores, item->requireKeyFrame) < 0) {
    ReleaseDecoder(decoder);
    return nullptr;
  }
  return decoder;
}

// Writes *outSettings only on success. An external decoder that fails is not replaced by a
// built-in one.
VCMGenericDecoder* VCMCodecDataBase::CreateAndInitDecoder(uint8_t payloadType,
                                                          VideoCodec* outSettings,
                                                          int32_t* outExternal,
                                                          int32_t argument) {
  DB_TRACE(kTraceInfo, "payloadType: %d", payloadType);
  VCMDecoderMapItem* item = receiveItems_[payloadType];
  if (item == nullptr) {
    DB_TRACE(kTraceError, "Unknown payload type: %u", payloadType);
    return nullptr;
  }
  VCMGenericDecoder* decoder = TryCreateDecoder(item, payloadType, outExternal, argument);
  if (decoder == nullptr && *outExternal == 0 && item->settings.bHardware == 1) {
    // A hardware decoder that cannot be made or started: the software one
    // takes over, and the registration remembers it for later payload
    // switches.
    DB_TRACE(kTraceWarning, "hardware decoder create failed,now switch to create software decoder!");
    item->settings.bHardware = 0;
    decoder = TryCreateDecoder(item, payloadType, outExternal, argument);
  }
  if (decoder == nullptr) {
    DB_TRACE(kTraceError, "external decoder init falied!");
    return nullptr;
  }
  // Copied after a possible fallback, so the caller sees bHardware as 0 when the software decoder
  // took over.
  std::memcpy(outSettings, &item->settings, sizeof(VideoCodec));
  return decoder;
}

VCMGenericDecoder* VCMCodecDataBase::CreateDecoder(const VideoCodec& settings) {
  DB_TRACE(kTraceInfo, "codecType %d", settings.codecType);
  VideoDecoder* codec = nullptr;
  const int32_t type = settings.codecType;
  // The hardware type with bHardware at 0 falls through to the last branch and gets H264Decoder,
  // which is how both fallbacks reach software decoding.
  if (type == kVideoCodecH264HardDecode && settings.bHardware != 0) {
    codec = CreateHardwareH264Decoder(settings, clock_);
  } else if (type == kVideoCodecH265SoftDecode) {
    // Types with no built-in decoder give null in the next branch and can be decoded only through
    // an external registration. Any other type ends up with H264Decoder.
    codec = new (std::nothrow) H265SoftDecoder(settings.uiDecoderUserId, clock_);
  } else if (type == kVideoCodecH265NoDecoder || type == kVideoCodecJpeg) {
    codec = nullptr;
  } else {
    codec = new (std::nothrow) H264Decoder(settings.uiDecoderUserId, clock_);
  }
  if (codec == nullptr) return nullptr;
  VCMGenericDecoder* generic = new (std::nothrow) VCMGenericDecoder(codec, id_, 0, clock_);
  if (generic == nullptr) delete codec;
  return generic;
}

// Accepts null. The caller has to clear its own pointer afterwards, as decoder_ is not touched
// here.
void VCMCodecDataBase::ReleaseDecoder(VCMGenericDecoder* decoder) {
  DB_TRACE(kTraceInfo, "ReleaseDecoder");
  if (decoder == nullptr) return;
  // Read before DetachCodec separates the two. Only a codec made here is deleted; an external one
  // stays with whoever registered it.
  VideoDecoder* codec = decoder->Decoder();
  decoder->Release();
  decoder->DetachCodec();
  if (decoder->IsExternal() == 0) delete codec;
  delete decoder;
}

const VCMExtDecoderMapItem* VCMCodecDataBase::FindExternalDecoderItem(uint8_t payloadType) const {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, VcmTraceId(id_), "FindExternalDecoderItem");
  if (payloadType >= kPayloadTypes || externalDecoders_[payloadType] == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, VcmTraceId(id_), "Find Item failed.");
    return nullptr;
  }
  return externalDecoders_[payloadType];
}

// Checks decoder_ first, so a type is reported only while a decoder exists.
int32_t VCMCodecDataBase::ReceiveCodecType() const {
  return decoder_ != nullptr ? receiveCodecType_ : kVideoCodecUnknown;
}

// Built-in decoders give true. For an external one the answer is the internalRenderTiming flag of
// its registration, or false if that registration cannot be found.
bool VCMCodecDataBase::RenderTiming() const {
  if (!currentDecoderExternal_) return true;
  const VCMExtDecoderMapItem* ext = FindExternalDecoderItem(receiveCodec_.plType);
  if (ext == nullptr) {
    DB_TRACE(kTraceWarning, "pt:%d is not registered!", receiveCodec_.plType);
    return false;
  }
  return ext->internalRenderTiming != 0;
}

void VCMCodecDataBase::ResetReceiver() {
  // The decoder goes first, while the registrations it was built from still exist.
  if (decoder_ != nullptr) ReleaseDecoder(decoder_);
  decoder_ = nullptr;
  ClearVideoCodec(&receiveCodec_);
  for (int32_t i = 0; i < kPayloadTypes; ++i) {
    delete externalDecoders_[i];
    externalDecoders_[i] = nullptr;
    delete receiveItems_[i];
    receiveItems_[i] = nullptr;
  }
  currentDecoderExternal_ = false;
  receiveCodecType_ = kVideoCodecUnknown;
}

void VCMCodecDataBase::Reset() {
  ResetReceiver();
  ResetSender();
}

}  // namespace oxe_engine
