#include "video_engine/video_engine/vie_channel_manager.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

ViEChannelManager* ViEChannelManager::Create(int32_t engine_id, int32_t number_of_cores) {
  RWLockWrapper* map_lock = RWLockWrapper::Create();
  if (map_lock == nullptr) {
    return nullptr;
  }
  ViEChannelManager* manager =
      new (std::nothrow) ViEChannelManager(engine_id, number_of_cores, map_lock);
  if (manager == nullptr) {
    delete map_lock;
  }
  return manager;
}

ViEChannelManager::ViEChannelManager(int32_t engine_id, int32_t number_of_cores,
                                     RWLockWrapper* map_lock)
    : engine_id_(engine_id),
      number_of_cores_(number_of_cores),
      map_lock_(map_lock),
      free_channel_ids_size_(kViEMaxChannels) {
  for (int32_t& entry : free_channel_ids_) {
    entry = 1;
  }
}

ViEChannelManager::~ViEChannelManager() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "ViEChannelManager Destructor, engineId: %d",
             engine_id_);
  for (;;) {
    int32_t channel_id = 0;
    bool has_encoder = false;
    {
      ReadLockScoped hold(*map_lock_);
      if (channel_map_.Size() == 0) {
        break;
      }
      MapItem* item = channel_map_.First();
      if (item == nullptr) {
        OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "item == NULL");
        break;
      }
      channel_id = static_cast<int32_t>(item->GetId());
      has_encoder = encoder_map_.Find(channel_id) != nullptr;
    }
    const int32_t result = has_encoder ? DeleteChannel(channel_id) : DeleteDecChannel(channel_id);
    if (result != 0) {
      // A channel that cannot be deleted normally still must not outlive
      // the manager.
      WriteLockScoped hold(*map_lock_);
      MapItem* item = channel_map_.Find(channel_id);
      if (item != nullptr) {
        delete static_cast<ViEChannel*>(item->GetItem());
        channel_map_.Erase(item);
      }
    }
  }
  delete map_lock_;
  map_lock_ = nullptr;
  free_channel_ids_size_ = 0;
}

int32_t ViEChannelManager::TraceId() const { return ViETraceId(engine_id_); }

void ViEChannelManager::SetModuleProcessThread(ProcessThread* thread) {
  module_process_thread_ = thread;
}

void ViEChannelManager::SetCodingModuleValue(void* value) { coding_value_ = value; }

bool ViEChannelManager::GetFreeChannelId(int32_t* channel_id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), " ");
  for (int32_t index = 0; index < free_channel_ids_size_; ++index) {
    if (free_channel_ids_[index] == 1) {
      free_channel_ids_[index] = 0;
      *channel_id = index;
      return true;
    }
  }
  *channel_id = -1;
  OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "No free channel");
  return false;
}

void ViEChannelManager::ReturnChannelId(int32_t channel_id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "channel");
  if (channel_id >= 0 && channel_id < free_channel_ids_size_) {
    free_channel_ids_[channel_id] = 1;
  }
}

bool ViEChannelManager::InitNewChannel(ViEChannel* channel, int32_t channel_id,
                                       const char* failure_format) {
  if (channel->Init() == 0) {
    return true;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), failure_format, channel_id);
  {
    WriteLockScoped hold(*map_lock_);
    ReturnChannelId(channel_id);
  }
  delete channel;
  return false;
}

int32_t ViEChannelManager::CreateChannel(int32_t* channel_id) {
  if (channel_id == nullptr) {
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), " ");
  int32_t new_id = -1;
  ViEChannel* channel = nullptr;
  {
    WriteLockScoped hold(*map_lock_);
    if (!GetFreeChannelId(&new_id)) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Max number of channels reached: %d",
                 channel_map_.Size());
      return -1;
    }
    channel = new (std::nothrow) ViEChannel(new_id, engine_id_, number_of_cores_,
                                            module_process_thread_, kViEChannelEncoder, 0);
    if (channel == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "new ViEChannel failed");
      ReturnChannelId(new_id);
      return -1;
    }
  }
  if (!InitNewChannel(channel, new_id, "could not init channel %d")) {
    return -1;
  }
  ViEEncoder* encoder = new (std::nothrow) ViEEncoder(
      engine_id_, new_id, static_cast<uint32_t>(number_of_cores_), module_process_thread_,
      send_clock_.load());
  if (encoder == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Could not create a new encoder");
    {
      WriteLockScoped hold(*map_lock_);
      ReturnChannelId(new_id);
    }
    delete channel;
    return -1;
  }
  // The coding-module value is handed on here once the coding module keeps
  // one; today it keeps nothing of it.
  {
    WriteLockScoped hold(*map_lock_);
    if (channel_map_.Insert(new_id, channel) != 0 || encoder_map_.Insert(new_id, encoder) != 0) {
      channel_map_.EraseById(new_id);
      encoder_map_.EraseById(new_id);
      ReturnChannelId(new_id);
      delete encoder;
      delete channel;
      return -1;
    }
  }
  *channel_id = new_id;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "go out channel id:%d", new_id);
  return 0;
}

int32_t ViEChannelManager::CreateChannel(int32_t* channel_id, int32_t original_channel) {
  if (channel_id == nullptr) {
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "originalChannel: %d", original_channel);
  int32_t new_id = -1;
  ViEChannel* channel = nullptr;
  {
    WriteLockScoped hold(*map_lock_);
    if (encoder_map_.Find(original_channel) == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Original channel( %d ) doesn't exist",
                 original_channel);
      return -1;
    }
    if (!GetFreeChannelId(&new_id)) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Max number of channels reached: %d",
                 channel_map_.Size());
      return -1;
    }
    channel = new (std::nothrow) ViEChannel(new_id, engine_id_, number_of_cores_,
                                            module_process_thread_, kViEChannelEncoder, 0);
    if (channel == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "New ViEChannel failed");
      ReturnChannelId(new_id);
      return -1;
    }
  }
  if (!InitNewChannel(channel, new_id, "could not init channel: %d")) {
    return -1;
  }
  WriteLockScoped hold(*map_lock_);
  // The original may have gone while the new channel started.
  MapItem* original = encoder_map_.Find(original_channel);
  if (original == nullptr || encoder_map_.Insert(new_id, original->GetItem()) != 0 ||
      channel_map_.Insert(new_id, channel) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Original channel( %d ) doesn't exist",
               original_channel);
    encoder_map_.EraseById(new_id);
    channel_map_.EraseById(new_id);
    ReturnChannelId(new_id);
    delete channel;
    return -1;
  }
  *channel_id = new_id;
  return 0;
}

int32_t ViEChannelManager::CreateDecChannel(int32_t* channel_id, int32_t merge_enable) {
  if (channel_id == nullptr) {
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "channe id:%dl", *channel_id);
  int32_t new_id = -1;
  ViEChannel* channel = nullptr;
  {
    WriteLockScoped hold(*map_lock_);
    if (!GetFreeChannelId(&new_id)) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Max number of channels reached: %d",
                 channel_map_.Size());
      return -1;
    }
    ViEChannelOptions options;
    options.clock = receive_clock_.load();
    channel = new (std::nothrow) ViEChannel(new_id, engine_id_, number_of_cores_,
                                            module_process_thread_, kViEChannelDecoder,
                                            merge_enable, options);
    if (channel == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "vieChannel == NULL");
      ReturnChannelId(new_id);
      return -1;
    }
  }
  if (!InitNewChannel(channel, new_id, "could not init channel(%d)")) {
    return -1;
  }
  // As for send channels, the coding-module value has no taker yet.
  {
    WriteLockScoped hold(*map_lock_);
    if (channel_map_.Insert(new_id, channel) != 0) {
      ReturnChannelId(new_id);
      delete channel;
      return -1;
    }
  }
  *channel_id = new_id;
  return 0;
}

bool ViEChannelManager::ChannelUsingViEEncoder(int32_t channel_id) const {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "channelId: %d", channel_id);
  MapItem* own = encoder_map_.Find(channel_id);
  if (own == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(), "No ViEEncoder for this channel");
    return false;
  }
  for (MapItem* item = encoder_map_.First(); item != nullptr; item = encoder_map_.Next(item)) {
    if (item->GetId() != channel_id && item->GetItem() == own->GetItem()) {
      return true;
    }
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "no channel using VIEEncoder channelId:%d",
             channel_id);
  return false;
}

int32_t ViEChannelManager::DeleteChannel(int32_t channel_id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), " ");
  ViEChannel* channel = nullptr;
  ViEEncoder* encoder_to_delete = nullptr;
  bool encoder_missing = false;
  {
    ViEManagerWriteLock instance(this);
    WriteLockScoped hold(*map_lock_);
    MapItem* item = channel_map_.Find(channel_id);
    if (item == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Channel doesn't exist");
      return -1;
    }
    channel = static_cast<ViEChannel*>(item->GetItem());
    if (channel == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "vieChannel is NULL");
      return -1;
    }
    channel_map_.Erase(item);
    ReturnChannelId(channel_id);
    MapItem* encoder_item = encoder_map_.Find(channel_id);
    if (encoder_item != nullptr) {
      if (ChannelUsingViEEncoder(channel_id)) {
        OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(),
                   "ViEEncoder removed from map for channel %d, not deleted", channel_id);
      } else {
        OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "ViEEncoder deleted for channel %d",
                   channel_id);
        encoder_to_delete = static_cast<ViEEncoder*>(encoder_item->GetItem());
      }
      encoder_map_.Erase(encoder_item);
    } else if (channel->IsDecoderChannel() == kViEChannelEncoder) {
      // The send channel has left the map and its id is free; it is
      // destroyed rather than leaked, and the caller learns of the fault.
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "ViEEncoder not found for channel %d",
                 channel_id);
      encoder_missing = true;
    }
  }
  // Out of the map: no new input finds it; those in flight end first.
  input_calls_[channel_id].WaitForCallsElsewhere();
  if (encoder_missing) {
    delete channel;
    return -1;
  }
  if (encoder_to_delete != nullptr) {
    encoder_to_delete->StopEncoding();
    delete encoder_to_delete;
  }
  delete channel;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "Channel %d deleted", channel_id);
  return 0;
}

int32_t ViEChannelManager::DeleteDecChannel(int32_t channel_id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "coming DeleteDecChannel %d", channel_id);
  ViEChannel* channel = nullptr;
  {
    ViEManagerWriteLock instance(this);
    WriteLockScoped hold(*map_lock_);
    MapItem* item = channel_map_.Find(channel_id);
    if (item == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Channel doesn't exist: %d",
                 channel_id);
      return -1;
    }
    channel = static_cast<ViEChannel*>(item->GetItem());
    if (channel == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "vieChannel is NULL");
      return -1;
    }
    channel_map_.Erase(item);
  }
  // Out of the map: no new input finds it; those in flight, decoding and
  // delivering with no lock of the manager held, end before it goes.
  // Waited for outside the manager's locks, which an input's deliveries may
  // take (a channel created or deleted from a hook).
  input_calls_[channel_id].WaitForCallsElsewhere();
  // Destroyed with no lock of the manager held: the destruction joins the
  // channel's delivery thread, whose render hook may be in the application,
  // and the application may be calling the engine about another channel
  // from there (deleting another render, whose stream gives its window back
  // through this manager). Out of the map, the channel is found by no one
  // any more; its id is handed out again only once it is gone.
  delete channel;
  {
    WriteLockScoped hold(*map_lock_);
    ReturnChannelId(channel_id);
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "Channel %d deleted", channel_id);
  return 0;
}

void ViEChannelManager::GetChannelNum(int32_t* encoder_count, int32_t* decoder_count) {
  if (encoder_count == nullptr || decoder_count == nullptr) {
    return;
  }
  ViEManagerWriteLock instance(this);
  ReadLockScoped hold(*map_lock_);
  *encoder_count = encoder_map_.Size();
  const int32_t decoders = channel_map_.Size() - encoder_map_.Size();
  *decoder_count = decoders > 0 ? decoders : 0;
}

int32_t ViEChannelManager::GetNum(int32_t* number) {
  if (number == nullptr) {
    return -1;
  }
  ReadLockScoped hold(*map_lock_);
  *number = channel_map_.Size();
  return 0;
}

ViEChannel* ViEChannelManager::FindChannelLocked(int32_t channel_id) const {
  MapItem* item = channel_map_.Find(channel_id);
  return item != nullptr ? static_cast<ViEChannel*>(item->GetItem()) : nullptr;
}

namespace {

// The encoder reads the record as its scope: picture size, level count, the
// six words after it (which the scope leaves unread), then the level rows.
ViEScopeRecord ScopeOf(const ArsParamRecord& record) {
  static_assert(sizeof(ViEScopeRecord::rows) == sizeof(ArsParamRecord::levels), "one scope row per level");
  ViEScopeRecord scope;
  scope.maxWidth = record.width;
  scope.maxHeight = record.height;
  scope.rowCount = record.levelCount;
  const uint32_t words[] = {record.maxBitRate, record.minBitRate,   record.autoLevels,
                            record.arsEnabled, record.motionDetect, record.qualityMode};
  static_assert(sizeof(words) == sizeof(scope.unused), "the words between count and rows");
  std::copy(std::begin(words), std::end(words), std::begin(scope.unused));
  for (uint32_t i = 0; i < ViEScopeRecord::kMaxRows; ++i) {
    std::copy(std::begin(record.levels[i]), std::end(record.levels[i]), std::begin(scope.rows[i]));
  }
  return scope;
}

}  // namespace

int32_t ViEChannelManager::SetArsParam(int32_t channel_id, const ArsParamRecord& record) {
  // The channel keeps the record as its block.
  uint8_t block[kViEArsParamBytes];
  std::memcpy(block, &record, sizeof(block));
  const ViEScopeRecord scope = ScopeOf(record);
  ReadLockScoped hold(*map_lock_);
  int32_t result = -1;
  ViEChannel* channel = FindChannelLocked(channel_id);
  if (channel != nullptr) {
    result = channel->SetArsParam(block);
  }
  MapItem* encoder = encoder_map_.Find(channel_id);
  if (encoder != nullptr) {
    static_cast<ViEEncoder*>(encoder->GetItem())->SetScope(scope);
  }
  return result;
}

int32_t ViEChannelManager::GetArsParam(int32_t channel_id, ArsParamRecord* record) {
  if (record == nullptr) {
    return -1;
  }
  uint8_t block[kViEArsParamBytes];
  int32_t result = -1;
  {
    ReadLockScoped hold(*map_lock_);
    ViEChannel* channel = FindChannelLocked(channel_id);
    if (channel != nullptr) {
      result = channel->GetArsParam(block);
    }
  }
  if (result == 0) {
    std::memcpy(record, block, sizeof(block));
  }
  return result;
}

int32_t ViEChannelManager::RegisterKeyFrame(int32_t channel_id, int32_t value, void* user,
                                            ViEChannelNotifyCallback callback) {
  ReadLockScoped hold(*map_lock_);
  ViEChannel* channel = FindChannelLocked(channel_id);
  return channel != nullptr ? channel->RecvKeyFrameCallback(value, user, callback)
                            : kViEBaseInvalidChannelId;
}

int32_t ViEChannelManager::RegisterSuperFail(int32_t channel_id, int32_t value, void* user,
                                             ViEChannelNotifyCallback callback) {
  ReadLockScoped hold(*map_lock_);
  ViEChannel* channel = FindChannelLocked(channel_id);
  return channel != nullptr ? channel->RecvDecoderSuperFailedCallback(value, user, callback)
                            : kViEBaseInvalidChannelId;
}

int32_t ViEChannelManager::RegisterFrameChange(int32_t channel_id, int32_t value, void* user,
                                               ViEChannelNotifyCallback callback) {
  ReadLockScoped hold(*map_lock_);
  ViEChannel* channel = FindChannelLocked(channel_id);
  return channel != nullptr ? channel->RecvDecoderFrameChgCallback(value, user, callback)
                            : kViEBaseInvalidChannelId;
}

ViEChannelManagerScoped::ViEChannelManagerScoped(const ViEChannelManager& manager)
    : ViEManagerScopedBase(manager) {}

ViEChannelManagerScoped::~ViEChannelManagerScoped() {}

const ViEChannelManager* ViEChannelManagerScoped::manager() const {
  return static_cast<const ViEChannelManager*>(vie_manager_);
}

ViEChannel* ViEChannelManagerScoped::Channel(int32_t channel_id) const {
  const ViEChannelManager* m = manager();
  ReadLockScoped hold(*m->map_lock_);
  ViEChannel* channel = m->FindChannelLocked(channel_id);
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, m->TraceId(), "Channel doesn't exist: %d",
               channel_id);
  }
  return channel;
}

ViEEncoder* ViEChannelManagerScoped::Encoder(int32_t channel_id) const {
  const ViEChannelManager* m = manager();
  ReadLockScoped hold(*m->map_lock_);
  MapItem* item = m->encoder_map_.Find(channel_id);
  if (item == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, m->TraceId(), "No ViEEncoder for this channel");
    return nullptr;
  }
  return static_cast<ViEEncoder*>(item->GetItem());
}

bool ViEChannelManagerScoped::ChannelUsingViEEncoder(int32_t channel_id) const {
  const ViEChannelManager* m = manager();
  ReadLockScoped hold(*m->map_lock_);
  return m->ChannelUsingViEEncoder(channel_id);
}

ViEChannelInputPin::ViEChannelInputPin(const ViEChannelManagerScoped& scoped,
                                       const ViEChannelManager& manager, int32_t channel_id) {
  channel_ = scoped.Channel(channel_id);
  if (channel_ != nullptr && channel_id >= 0 && channel_id < kViEMaxChannels) {
    call_.emplace(manager.input_calls_[channel_id]);
  }
}

int ViEChannelManager::InputWaitersForTesting(int32_t channel_id) const {
  if (channel_id < 0 || channel_id >= kViEMaxChannels) return 0;
  return input_calls_[channel_id].WaitingForTesting();
}

void ViEChannelManager::SetReceiveClock(platform::os::Clock* clock) { receive_clock_.store(clock); }

void ViEChannelManager::SetSendClock(platform::os::Clock* clock) { send_clock_.store(clock); }

}  // namespace oxe_engine
