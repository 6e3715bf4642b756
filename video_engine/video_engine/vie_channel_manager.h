// The engine's channels: ids from a fixed pool of 58 (send and receive
// channels together), the ViEChannel objects and, for send channels, their
// ViEEncoder (several send channels may share one encoder). The interfaces
// reach channels only through a ViEChannelManagerScoped, which holds the
// manager's instance lock shared for the whole interface operation, so no
// channel is destroyed while any interface operation on a channel runs.
//
// Locks, in order: the instance lock (shared by scoped users, exclusive for
// deletion and counting), then the map lock (both maps and the id pool).
// Creation takes only the map lock, and initialises the new channel without
// it (its id is already taken).
//
// The decoder input is the exception: its decode and the deliveries it
// makes on the caller's thread (the application's hooks and callbacks,
// which may call the engine again, channel creation and deletion included)
// run with no lock of the manager held. The input pins its channel instead
// (ViEChannelInputPin, begun under the scope), and a deletion takes the
// channel out of the map, then waits for the inputs in flight on other
// threads before it destroys the channel. A channel's deletion from inside
// its own input, on the input's thread, is the caller's to defer until the
// input returned (the flat interface does).
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_MANAGER_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_MANAGER_H

#include <atomic>
#include <cstdint>
#include <optional>

#include "video_engine/system/call_gate.h"
#include "video_engine/system/map_wrapper.h"
#include "video_engine/system/vie_manager_base.h"
#include "video_engine/video_engine/channel_num_get.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace oxe_engine {

class ProcessThread;
class RWLockWrapper;

// Channel ids of one engine instance: 0 to 57.
constexpr int32_t kViEMaxChannels = 58;

// The adaptive resolution and frame-rate record of a send channel, read and
// written whole: the channel keeps it as its 300-byte block and the encoder
// reads the same bytes as its scope (ViEScopeRecord). Bit rates in kbit/s.
struct ArsParamRecord {
  static constexpr uint32_t kMaxLevels = 11;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levelCount = 0;
  uint32_t maxBitRate = 0;
  uint32_t minBitRate = 0;
  uint32_t autoLevels = 0;
  uint32_t arsEnabled = 0;
  uint32_t motionDetect = 0;
  uint32_t qualityMode = 0;
  // width, height, minimum and maximum frame rate, minimum and maximum QM
  // rate.
  uint32_t levels[kMaxLevels][6] = {};
};
static_assert(sizeof(ArsParamRecord) == kViEArsParamBytes, "the channel keeps 300 bytes");
static_assert(sizeof(ArsParamRecord) == sizeof(ViEScopeRecord), "the encoder reads the same");

class ViEChannelManager : public ViEManagerBase, public ChannelNumGet {
 public:
  // Null when memory runs out.
  static ViEChannelManager* Create(int32_t engine_id, int32_t number_of_cores);
  ~ViEChannelManager() override;

  void SetModuleProcessThread(ProcessThread* thread);
  // A send channel with its own encoder; 0 or -1.
  int32_t CreateChannel(int32_t* channel_id);
  // A send channel sharing the encoder of `original_channel`; 0 or -1.
  int32_t CreateChannel(int32_t* channel_id, int32_t original_channel);
  int32_t DeleteChannel(int32_t channel_id);
  // A receive channel; 0 or -1.
  int32_t CreateDecChannel(int32_t* channel_id, int32_t merge_enable);
  int32_t DeleteDecChannel(int32_t channel_id);
  // Send channels (one per id, though ids may share an encoder) and
  // receive channels; nothing is written when either pointer is null.
  void GetChannelNum(int32_t* encoder_count, int32_t* decoder_count);
  // ChannelNumGet: every channel, send and receive.
  int32_t GetNum(int32_t* number) override;
  void SetCodingModuleValue(void* value);
  // The clock of receive channels created from now on (their coding
  // module's statistics and freeze accounting); null: the process clock. For
  // simulations and tests; it must outlive those channels.
  void SetReceiveClock(platform::os::Clock* clock);
  // The clock of the encoders of send channels created from now on (their
  // frame-rate thinning, rate control and statistics); null: the process
  // clock. For simulations and tests; it must outlive those encoders.
  void SetSendClock(platform::os::Clock* clock);
  // Deletions of `channel_id` waiting for its inputs in flight (tests
  // sequence on it).
  int InputWaitersForTesting(int32_t channel_id) const;

  // Forwarded under the map lock (shared) to the channel (and its encoder).
  int32_t SetArsParam(int32_t channel_id, const ArsParamRecord& record);
  int32_t GetArsParam(int32_t channel_id, ArsParamRecord* record);
  // 12002 when the channel does not exist, else the channel's result.
  // `value` travels to the channel, which does not use it.
  int32_t RegisterKeyFrame(int32_t channel_id, int32_t value, void* user,
                           ViEChannelNotifyCallback callback);
  int32_t RegisterSuperFail(int32_t channel_id, int32_t value, void* user,
                            ViEChannelNotifyCallback callback);
  int32_t RegisterFrameChange(int32_t channel_id, int32_t value, void* user,
                              ViEChannelNotifyCallback callback);

 private:
  friend class ViEChannelManagerScoped;
  friend class ViEChannelInputPin;
  ViEChannelManager(int32_t engine_id, int32_t number_of_cores, RWLockWrapper* map_lock);
  int32_t TraceId() const;
  // Under the map lock held exclusive.
  bool GetFreeChannelId(int32_t* channel_id);
  void ReturnChannelId(int32_t channel_id);
  bool ChannelUsingViEEncoder(int32_t channel_id) const;
  // Runs without the map lock; on failure returns the id and destroys the
  // channel.
  bool InitNewChannel(ViEChannel* channel, int32_t channel_id, const char* failure_format);
  // The channel and encoder of `channel_id` under the map lock (shared).
  ViEChannel* FindChannelLocked(int32_t channel_id) const;

  const int32_t engine_id_;
  const int32_t number_of_cores_;
  RWLockWrapper* map_lock_;
  MapWrapper channel_map_;
  MapWrapper encoder_map_;
  int32_t free_channel_ids_[kViEMaxChannels];
  int32_t free_channel_ids_size_;
  // The decoder inputs in flight, by channel id (a reused id's wait may
  // also see the new channel's inputs: only a longer wait).
  mutable CallGate input_calls_[kViEMaxChannels];
  ProcessThread* module_process_thread_ = nullptr;
  void* coding_value_ = nullptr;
  std::atomic<platform::os::Clock*> receive_clock_{nullptr};
  std::atomic<platform::os::Clock*> send_clock_{nullptr};
};

// Holds the manager's instance lock shared for its lifetime and looks
// channels up (each lookup takes the map lock shared for its duration).
class ViEChannelManagerScoped : public ViEManagerScopedBase {
 public:
  explicit ViEChannelManagerScoped(const ViEChannelManager& manager);
  ~ViEChannelManagerScoped() override;

  // Null with "Channel doesn't exist: %d" traced.
  ViEChannel* Channel(int32_t channel_id) const;
  // Null with "No ViEEncoder for this channel" traced.
  ViEEncoder* Encoder(int32_t channel_id) const;
  // True when another channel id maps to the encoder of `channel_id`.
  bool ChannelUsingViEEncoder(int32_t channel_id) const;

 private:
  const ViEChannelManager* manager() const;
};

// Keeps the channel `scoped` found alive after the scope has ended, for
// one decoder input on this thread: its deletion waits for the pin to end.
// Begun while `scoped` is held (a deletion then either sees the pin or the
// lookup no longer finds the channel); the scope may end before the pin.
class ViEChannelInputPin {
 public:
  // Null channel with "Channel doesn't exist: %d" traced.
  ViEChannelInputPin(const ViEChannelManagerScoped& scoped, const ViEChannelManager& manager,
                     int32_t channel_id);
  ViEChannelInputPin(const ViEChannelInputPin&) = delete;
  ViEChannelInputPin& operator=(const ViEChannelInputPin&) = delete;

  ViEChannel* channel() const { return channel_; }

 private:
  ViEChannel* channel_ = nullptr;
  std::optional<CallGate::Call> call_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_MANAGER_H
