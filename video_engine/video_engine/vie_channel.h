// The engine channel (ViEChannel) and the encoder object of a send channel
// (ViEEncoder) as the channel manager builds and destroys them. These are the
// parts the manager and the base interface reach: identity, initialisation,
// the adaptive-rate record, the three decoder-event registrations and the
// encoder's stop and scope. The media paths of both (packetising, the coding
// module, the render output) are built on top of these by the codec and
// channel functions of the interface.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_H

#include <atomic>
#include <cstdint>

namespace oxe_engine {

class CriticalSectionWrapper;
class ProcessThread;

// The adaptive resolution and frame-rate record of a channel (bit rates in
// kbit/s), as the interface's parameter conversion fills it.
struct ArsParamRecord {
  uint32_t ctrlResolution = 0;
  uint32_t motionDetect = 0;
  uint32_t ctrlFrameRate = 0;
  uint32_t maxBitRate = 0;
  uint32_t minBitRate = 0;
  uint32_t maxFrameRate = 0;
  uint32_t minFrameRate = 0;
};

// A decoder-event registration: the application's message function with its
// user value and the handle of the channel record it belongs to.
using ViEChannelEventFn = int32_t (*)(uint64_t user, uint32_t type, void* payload);
struct ViEChannelEventSlot {
  void* handle = nullptr;
  uint64_t user = 0;
  ViEChannelEventFn fn = nullptr;
};

class ViEChannel {
 public:
  ViEChannel(int32_t channel_id, int32_t engine_id, int32_t number_of_cores,
             ProcessThread* module_process_thread, bool sender, int32_t merge_enable);
  ~ViEChannel();
  ViEChannel(const ViEChannel&) = delete;
  ViEChannel& operator=(const ViEChannel&) = delete;

  // 0, or -1 when the channel cannot run (see SetInitResultForTesting).
  int32_t Init();
  int32_t ChannelId() const { return channel_id_; }
  bool IsSender() const { return sender_; }
  int32_t MergeEnable() const { return merge_enable_; }
  void SetCodingModuleValue(void* value) { coding_value_ = value; }

  int32_t SetArsParam(const ArsParamRecord& record);
  int32_t GetArsParam(ArsParamRecord* record);
  int32_t RecvKeyFrameCallback(void* handle, uint64_t user, ViEChannelEventFn fn);
  int32_t RecvSuperFailCallback(void* handle, uint64_t user, ViEChannelEventFn fn);
  int32_t RecvDecoderFrameChgCallback(void* handle, uint64_t user, ViEChannelEventFn fn);
  // What is registered now (for the channel's event paths and tests).
  ViEChannelEventSlot KeyFrameSlot();
  ViEChannelEventSlot SuperFailSlot();
  ViEChannelEventSlot FrameChangeSlot();

  // The result the next Init calls answer (0 restores normal start).
  static void SetInitResultForTesting(int32_t result);
  // Channels alive in the process (tests check that teardown left none).
  static int32_t LiveCountForTesting();

 private:
  const int32_t channel_id_;
  const int32_t engine_id_;
  const int32_t number_of_cores_;
  ProcessThread* const module_process_thread_;
  const bool sender_;
  const int32_t merge_enable_;
  void* coding_value_ = nullptr;
  CriticalSectionWrapper* cs_;
  ArsParamRecord ars_;
  ViEChannelEventSlot key_frame_;
  ViEChannelEventSlot super_fail_;
  ViEChannelEventSlot frame_change_;
};

class ViEEncoder {
 public:
  ViEEncoder(int32_t engine_id, int32_t channel_id, int32_t number_of_cores,
             ProcessThread* module_process_thread, ViEChannel* channel);
  ~ViEEncoder();
  ViEEncoder(const ViEEncoder&) = delete;
  ViEEncoder& operator=(const ViEEncoder&) = delete;

  int32_t StopEncoding();
  int32_t SetScope(const ArsParamRecord& record);
  void SetCodingModuleValue(void* value) { coding_value_ = value; }
  int32_t ChannelId() const { return channel_id_; }
  bool Stopped() const { return stopped_.load(); }

  static int32_t LiveCountForTesting();

 private:
  const int32_t engine_id_;
  const int32_t channel_id_;
  const int32_t number_of_cores_;
  ProcessThread* const module_process_thread_;
  ViEChannel* const channel_;
  void* coding_value_ = nullptr;
  std::atomic<bool> stopped_{false};
  CriticalSectionWrapper* cs_;
  ArsParamRecord scope_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_H
