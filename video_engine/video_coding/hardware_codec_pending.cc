// The built-in hardware codec creators. The hardware wrappers over the
// platform's codec stand-in are not linked into this build yet, so each
// creator answers "no hardware wrapper" (null): the codec database then
// uses the software H.264 encoder for a hardware H.264 send codec, the
// software H.264 decoder for a hardware H.264 receive codec, and reports a
// hardware H.265 send codec as not created. When the wrappers land, these
// bodies create them.
#include <atomic>

#include "video_engine/video_coding/hardware_codec_factory.h"

namespace oxe_engine {

namespace {

std::atomic<const HardwareCodecFactory*> gHardwareFactory{nullptr};

}  // namespace

void SetHardwareCodecFactory(const HardwareCodecFactory* factory) { gHardwareFactory = factory; }

VideoEncoder* CreateHardwareH264Encoder(const VideoCodec& settings, VCMClock* clock) {
  const HardwareCodecFactory* factory = gHardwareFactory.load();
  if (factory != nullptr && factory->createH264Encoder != nullptr) {
    return factory->createH264Encoder(settings, clock);
  }
  return nullptr;  // no hardware wrapper
}

VideoEncoder* CreateHardwareH265Encoder(const VideoCodec& settings, VCMClock* clock) {
  const HardwareCodecFactory* factory = gHardwareFactory.load();
  if (factory != nullptr && factory->createH265Encoder != nullptr) {
    return factory->createH265Encoder(settings, clock);
  }
  return nullptr;  // no hardware wrapper
}

VideoDecoder* CreateHardwareH264Decoder(const VideoCodec& settings, VCMClock* clock) {
  const HardwareCodecFactory* factory = gHardwareFactory.load();
  if (factory != nullptr && factory->createH264Decoder != nullptr) {
    return factory->createH264Decoder(settings, clock);
  }
  return nullptr;  // no hardware wrapper
}

}  // namespace oxe_engine
