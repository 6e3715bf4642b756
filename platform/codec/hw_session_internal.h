// Private joints of the hardware-codec stand-in's own files: the fake
// backend's table and reset. Not for users of the stand-in.
#ifndef PLATFORM_CODEC_HW_SESSION_INTERNAL_H
#define PLATFORM_CODEC_HW_SESSION_INTERNAL_H

#include "platform/codec/hw_codec_backend.h"

namespace platform {
namespace codec {

const HwSessionBackend* HwFakeBackendTable();
// Default script and zero statistics; ends every hang.
void HwFakeReset();
// The backend sessions created now would use (null: none).
const HwSessionBackend* HwChosenBackend();

}  // namespace codec
}  // namespace platform

#endif  // PLATFORM_CODEC_HW_SESSION_INTERNAL_H
