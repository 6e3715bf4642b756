// ChannelNumGet: the one question every manager of the engine answers (the
// channel, render or capture manager): how many objects it holds now. The
// interface is never deleted through itself, so its destructor is not
// public.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_CHANNEL_NUM_GET_H
#define VIDEO_ENGINE_VIDEO_ENGINE_CHANNEL_NUM_GET_H

#include <cstdint>

namespace oxe_engine {

class ChannelNumGet {
 public:
  // Writes the number of objects the manager holds; 0, or -1 for null.
  virtual int32_t GetNum(int32_t* number) = 0;

 protected:
  virtual ~ChannelNumGet() {}
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_CHANNEL_NUM_GET_H
