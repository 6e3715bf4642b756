// The coding module's registry of codecs. On the send side it keeps the
// current send settings and builds, reuses or replaces the encoder with its
// generic encoder when the settings change; on the receive side it keeps the
// settings registered per payload type and the external decoders, and builds
// the decoder with its generic decoder when the incoming payload type
// changes. Hardware codecs come from the hardware codec factory; a hardware
// decoder that cannot be made or started is replaced by the software one.
//
// No lock of its own: the coding module calls it under its send or receive
// lock. It owns the codecs it creates and the generic encoder and decoders.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODEC_DATABASE_H
#define VIDEO_ENGINE_VIDEO_CODING_CODEC_DATABASE_H

#include <cstdint>

#include "platform/os/step_clock.h"
#include "video_engine/video_coding/generic_decoder.h"
#include "video_engine/video_coding/generic_encoder.h"
#include "video_engine/video_coding/video_codec.h"

namespace oxe_engine {

constexpr int32_t kDefaultMaxPayloadSize = 1440;
// Largest H.264 picture the software and hardware H.264 encoders take.
constexpr uint16_t kH264MaxEncodeWidth = 1920;
constexpr uint16_t kH264MaxEncodeHeight = 1088;
constexpr int32_t kPayloadTypes = 128;

struct VCMDecoderMapItem {
  virtual ~VCMDecoderMapItem() = default;
  VideoCodec settings;
  int32_t numberOfCores = 0;
  int32_t requireKeyFrame = 0;
};

struct VCMExtDecoderMapItem {
  virtual ~VCMExtDecoderMapItem() = default;
  uint8_t payloadType = 0;
  VideoDecoder* decoder = nullptr;  // not owned
  int32_t internalRenderTiming = 0;
};

class VCMCodecDataBase {
 public:
  // `clock` (null: the process clock) is handed to every codec it builds.
  explicit VCMCodecDataBase(int32_t id, platform::os::Clock* clock = nullptr);
  ~VCMCodecDataBase();
  VCMCodecDataBase(const VCMCodecDataBase&) = delete;
  VCMCodecDataBase& operator=(const VCMCodecDataBase&) = delete;

  // Send side.
  int32_t RegisterSendCodec(const VideoCodec* sendCodec, int32_t numberOfCores,
                            int32_t maxPayloadSize);
  int32_t SendCodec(VideoCodec* out) const;
  const VideoCodec& GetSendCodec() const { return sendCodec_; }
  bool HasSendCodec() const { return hasSendCodec_; }
  int32_t SendCodec() const;
  // Null with `*error` set when no encoder could be made or started.
  VCMGenericEncoder* SetEncoder(VideoCodec* settings, VCMEncodedFrameCallback* sendCallback,
                                HardEncoderErrorCallback* hardErrorCallback,
                                EncoderMotionCallback* motionCallback, int32_t* error);
  VCMGenericEncoder* CreateEncoder(const VideoCodec& settings);
  // Releases and frees the current encoder. A software encoder's release
  // joins its worker, which may be inside a delivery whose receiver (the
  // application's data callback) waits for a lock the caller holds, such
  // as the coding module's encoder lock a key-frame request takes: inside
  // a DeferredGateWaits scope it is only cut off from its callback here
  // and released once the scope's caller let its locks go.
  void DeleteEncoder();
  int32_t RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                  int32_t internalSource);
  int32_t DeRegisterExternalEncoder(uint8_t payloadType, bool* wasSendCodec);
  bool CompareEncoderCode(const VideoCodec* settings) const;
  void StopEncoding();
  VCMGenericEncoder* CurrentEncoder() const { return encoder_; }
  uint8_t ExternalPayloadType() const { return externalPayloadType_; }
  static int32_t IsHardCodecSupported() { return 1; }

  // Receive side.
  int32_t RegisterReceiveCodec(const VideoCodec* settings, int32_t numberOfCores,
                               int32_t requireKeyFrame);
  int32_t DeRegisterReceiveCodec(uint8_t payloadType);
  int32_t RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                  int32_t internalRenderTiming);
  int32_t DeRegisterExternalDecoder(uint8_t payloadType);
  VCMGenericDecoder* SetDecoder(uint8_t payloadType, VCMDecodedFrameCallback* callback,
                                int32_t argument, VCMDecoderPTChangedCallback* ptChanged);
  VCMGenericDecoder* CurrentDecoder() const { return decoder_; }
  // True when the current decoder is the built-in hardware H.264 decoder.
  bool DecoderIsHardwareH264() const;
  // The current hardware H.264 decoder keeps failing at key frames: the
  // receive stream goes to the software decoder as it does when the
  // hardware one cannot be made (the registration keeps bHardware 0 for
  // later payload switches), once, with a log line. The new decoder takes
  // `callback` and the old one's window. Null when the current decoder is
  // no hardware H.264 decoder or the software one cannot be made (the
  // next frame then makes the decoder afresh).
  VCMGenericDecoder* SwitchToSoftwareDecoder(VCMDecodedFrameCallback* callback, int32_t argument);
  int32_t ReceiveCodecType() const;
  bool RenderTiming() const;
  const VCMDecoderMapItem* ReceiveItem(uint8_t payloadType) const {
    return payloadType < kPayloadTypes ? receiveItems_[payloadType] : nullptr;
  }
  void Reset();
  void ResetSender() { DeleteEncoder(); }
  void ResetReceiver();

 private:
  VCMGenericDecoder* CreateAndInitDecoder(uint8_t payloadType, VideoCodec* outSettings,
                                          int32_t* outExternal, int32_t argument);
  VCMGenericDecoder* TryCreateDecoder(VCMDecoderMapItem* item, uint8_t payloadType,
                                      int32_t* outExternal, int32_t argument);
  VCMGenericDecoder* CreateDecoder(const VideoCodec& settings);
  void ReleaseDecoder(VCMGenericDecoder* decoder);
  const VCMExtDecoderMapItem* FindExternalDecoderItem(uint8_t payloadType) const;
  int32_t LimitEncodeSize(VideoCodec* settings);

  const int32_t id_;
  platform::os::Clock* clock_;
  // Send side.
  VCMGenericEncoder* encoder_ = nullptr;
  VideoEncoder* codec_ = nullptr;  // owned unless external
  bool externalEncoder_ = false;
  // codec_ encodes on a worker of its own, joined by its Release.
  bool workerEncoder_ = false;
  VideoCodec sendCodec_;
  bool hasSendCodec_ = false;
  int32_t numberOfCores_ = 0;
  int32_t maxPayloadSize_ = kDefaultMaxPayloadSize;
  int32_t encoderCodecType_ = kVideoCodecUnknown;
  VideoCodec builtFrom_;
  uint8_t externalPayloadType_ = 0;
  VideoEncoder* externalEncoder_ptr_ = nullptr;
  int32_t externalInternalSource_ = 0;
  // Receive side.
  VCMGenericDecoder* decoder_ = nullptr;
  VideoCodec receiveCodec_;
  int32_t receiveCodecType_ = kVideoCodecUnknown;
  bool currentDecoderExternal_ = false;
  VCMDecoderMapItem* receiveItems_[kPayloadTypes] = {};
  VCMExtDecoderMapItem* externalDecoders_[kPayloadTypes] = {};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODEC_DATABASE_H
