// The software backend of the hardware-codec stand-in: the codec sessions of
// platform/codec served by this project's own coders, so the engine's
// hardware codec wrappers run end to end on a machine without codec
// hardware. IT IS NOT HARDWARE: it encodes and decodes on the calling
// thread with the software H.264 encoder (IQZ264E_), the software H.264
// decoder (IQZ264D_) and, for H.265 compression, the screen-content H.265
// encoder (QZE_), the only H.265 encoder there is. H.265 decompression is
// not offered.
//
// What it does for the sessions: takes I420 ('y420') or NV12 pixel buffers
// (NV12 is split into I420 with libyuv, a picture of another size than the
// session's is scaled to it), maps the session's properties onto the
// coders' settings (average bit rate, data-rate ceiling, expected frame
// rate, key-frame interval, profile and entropy mode, two temporal layers
// when a base-layer rate is set), and converts the coders' Annex B output
// into samples of length-prefixed NAL units with the parameter sets in the
// format description; decoded pictures come back as '420f' (NV12) pixel
// buffers converted from I420 with libyuv. A picture the coder skips leaves
// as a dropped output.
//
// Each session guards its coder with its own mutex and delivers outputs
// after leaving it. Scratch planes, output blocks and pixel buffers are
// reused, so a steady stream allocates nothing in the backend after
// warm-up.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_CODEC_SOFTWARE_BACKEND_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_CODEC_SOFTWARE_BACKEND_H

#include "platform/codec/hw_codec_backend.h"

namespace oxe_engine {

// The backend's table of functions (static storage).
const platform::codec::HwSessionBackend* HardCodecSoftwareBackend();
// Installs the table with the stand-in (it is then available, not chosen).
void InstallHardCodecSoftwareBackend();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_CODEC_SOFTWARE_BACKEND_H
