// The main queue lives with the other OS services (platform/os/main_queue.h);
// the audio stand-in and its users keep their names for it.
#ifndef PLATFORM_AUDIO_MAIN_QUEUE_H
#define PLATFORM_AUDIO_MAIN_QUEUE_H

#include "platform/os/main_queue.h"

namespace platform {
namespace audio {

using MainQueue = platform::os::MainQueue;
using platform::os::Main;

}  // namespace audio
}  // namespace platform

#endif  // PLATFORM_AUDIO_MAIN_QUEUE_H
