// Where the codec database gets the platform's hardware codec wrappers (the
// hardware H.264 encoder and decoder and the hardware H.265 encoder). The
// built-in creators make the wrappers' channels; a channel that cannot get
// a session from the platform fails when it starts, and the database falls
// back to the software codecs as it does for any hardware codec that
// cannot be created.
//
// A table of creators replaces the built-in ones, for tests (a contract
// fake) and for a host with wrappers of its own.
#ifndef VIDEO_ENGINE_VIDEO_CODING_HARDWARE_CODEC_FACTORY_H
#define VIDEO_ENGINE_VIDEO_CODING_HARDWARE_CODEC_FACTORY_H

#include "platform/os/step_clock.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

// Each creator answers a new wrapper (the caller owns it) or null ("no
// hardware wrapper"); a creator left null keeps the built-in one.
struct HardwareCodecFactory {
  VideoEncoder* (*createH264Encoder)(const VideoCodec& settings,
                                     platform::os::Clock* clock) = nullptr;
  VideoEncoder* (*createH265Encoder)(const VideoCodec& settings,
                                     platform::os::Clock* clock) = nullptr;
  VideoDecoder* (*createH264Decoder)(const VideoCodec& settings,
                                     platform::os::Clock* clock) = nullptr;
};

// The creators in use: the installed table's, else the built-in ones.
VideoEncoder* CreateHardwareH264Encoder(const VideoCodec& settings, platform::os::Clock* clock);
VideoEncoder* CreateHardwareH265Encoder(const VideoCodec& settings, platform::os::Clock* clock);
VideoDecoder* CreateHardwareH264Decoder(const VideoCodec& settings, platform::os::Clock* clock);

// Installs `factory` (not owned; null restores the built-in creators).
// Not synchronised with codec creation: install before codecs are made.
void SetHardwareCodecFactory(const HardwareCodecFactory* factory);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_HARDWARE_CODEC_FACTORY_H
