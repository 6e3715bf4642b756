/*
 * Zeroes codec settings records and fills in their payload names; both functions tolerate a null
 * record.
 */
#include "video_engine/video_coding/video_codec.h"

#include <cstring>

namespace oxe_engine {

void ClearVideoCodec(VideoCodec* codec) {
  if (codec != nullptr) {
    std::memset(codec, 0, sizeof(*codec));
  }
}

bool SetPayloadName(VideoCodec* codec, const char* name) {
  if (codec == nullptr) {
    return false;
  }
  std::memset(codec->plName, 0, sizeof(codec->plName));
  if (name == nullptr) {
    return false;
  }
  const size_t length = strnlen(name, sizeof(codec->plName));
  const bool fits = length < sizeof(codec->plName);
  // A name of 32 or more characters is cut to 31, leaving the zeroed last byte as terminator.
  const size_t copied = fits ? length : sizeof(codec->plName) - 1;
  std::memcpy(codec->plName, name, copied);
  return fits;
}

}  // namespace oxe_engine
