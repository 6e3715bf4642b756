// The built-in hardware codec creators: the channels of the hardware H.264
// encoder and decoder and of the hardware H.265 encoder, over the platform's
// codec sessions. Whether a channel can work is learnt when it starts: an
// encoder whose session cannot be created fails InitEncode (the coding
// module then encodes a hardware H.264 send codec in software, and reports
// a hardware H.265 send codec as not created); the decoder builds its
// session at the first key frame, so it is always made, and the codec
// database's software fall-back covers a decoder that cannot be made or
// started. A table installed with SetHardwareCodecFactory replaces each
// creator it fills (tests install a contract fake).
#include "video_engine/video_coding/hardware_codec_factory.h"

#include <atomic>
#include <new>

#include "video_engine/video_coding/codecs/h264/h264_hard_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_encoder.h"
#include "video_engine/video_coding/codecs/h265/h265_hard_encoder.h"

namespace oxe_engine {

namespace {

std::atomic<const HardwareCodecFactory*> gHardwareFactory{nullptr};

}  // namespace

void SetHardwareCodecFactory(const HardwareCodecFactory* factory) { gHardwareFactory = factory; }

// The channels take their settings in InitEncode/InitDecode and keep time on
// the platform clock, so neither argument is needed to make them.
VideoEncoder* CreateHardwareH264Encoder(const VideoCodec& settings, platform::os::Clock* clock) {
  const HardwareCodecFactory* factory = gHardwareFactory.load();
  if (factory != nullptr && factory->createH264Encoder != nullptr) {
    return factory->createH264Encoder(settings, clock);
  }
  return new (std::nothrow) H264_Applehard_Encoder_Channel();
}

VideoEncoder* CreateHardwareH265Encoder(const VideoCodec& settings, platform::os::Clock* clock) {
  const HardwareCodecFactory* factory = gHardwareFactory.load();
  if (factory != nullptr && factory->createH265Encoder != nullptr) {
    return factory->createH265Encoder(settings, clock);
  }
  return new (std::nothrow) H265_Applehard_Encoder_Channel();
}

VideoDecoder* CreateHardwareH264Decoder(const VideoCodec& settings, platform::os::Clock* clock) {
  const HardwareCodecFactory* factory = gHardwareFactory.load();
  if (factory != nullptr && factory->createH264Decoder != nullptr) {
    return factory->createH264Decoder(settings, clock);
  }
  return new (std::nothrow) H264_Applehard_Decoder_Channel();
}

}  // namespace oxe_engine
