#include "video_engine/video_engine/vie_channel.h"

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {
std::atomic<int32_t> g_channel_init_result{0};
std::atomic<int32_t> g_live_channels{0};
std::atomic<int32_t> g_live_encoders{0};
}  // namespace

ViEChannel::ViEChannel(int32_t channel_id, int32_t engine_id, int32_t number_of_cores,
                       ProcessThread* module_process_thread, bool sender, int32_t merge_enable)
    : channel_id_(channel_id),
      engine_id_(engine_id),
      number_of_cores_(number_of_cores),
      module_process_thread_(module_process_thread),
      sender_(sender),
      merge_enable_(merge_enable),
      cs_(CriticalSectionWrapper::Create()) {
  g_live_channels.fetch_add(1);
}

ViEChannel::~ViEChannel() {
  delete cs_;
  g_live_channels.fetch_sub(1);
}

int32_t ViEChannel::Init() {
  const int32_t result = g_channel_init_result.load();
  if (result != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_, channel_id_),
               "channel %d (cores %d, process thread %s) refused to start", channel_id_,
               number_of_cores_, module_process_thread_ != nullptr ? "set" : "none");
  }
  return result;
}

int32_t ViEChannel::SetArsParam(const ArsParamRecord& record) {
  CriticalSectionScoped hold(cs_);
  ars_ = record;
  return 0;
}

int32_t ViEChannel::GetArsParam(ArsParamRecord* record) {
  if (record == nullptr) {
    return -1;
  }
  CriticalSectionScoped hold(cs_);
  *record = ars_;
  return 0;
}

namespace {
int32_t ChannelStoreEventSlot(CriticalSectionWrapper* cs, ViEChannelEventSlot* slot, void* handle,
                  uint64_t user, ViEChannelEventFn fn) {
  CriticalSectionScoped hold(cs);
  slot->handle = handle;
  slot->user = user;
  slot->fn = fn;
  return 0;
}
ViEChannelEventSlot ChannelReadEventSlot(CriticalSectionWrapper* cs, const ViEChannelEventSlot& slot) {
  CriticalSectionScoped hold(cs);
  return slot;
}
}  // namespace

int32_t ViEChannel::RecvKeyFrameCallback(void* handle, uint64_t user, ViEChannelEventFn fn) {
  return ChannelStoreEventSlot(cs_, &key_frame_, handle, user, fn);
}
int32_t ViEChannel::RecvSuperFailCallback(void* handle, uint64_t user, ViEChannelEventFn fn) {
  return ChannelStoreEventSlot(cs_, &super_fail_, handle, user, fn);
}
int32_t ViEChannel::RecvDecoderFrameChgCallback(void* handle, uint64_t user,
                                                ViEChannelEventFn fn) {
  return ChannelStoreEventSlot(cs_, &frame_change_, handle, user, fn);
}
ViEChannelEventSlot ViEChannel::KeyFrameSlot() { return ChannelReadEventSlot(cs_, key_frame_); }
ViEChannelEventSlot ViEChannel::SuperFailSlot() { return ChannelReadEventSlot(cs_, super_fail_); }
ViEChannelEventSlot ViEChannel::FrameChangeSlot() { return ChannelReadEventSlot(cs_, frame_change_); }

void ViEChannel::SetInitResultForTesting(int32_t result) { g_channel_init_result.store(result); }
int32_t ViEChannel::LiveCountForTesting() { return g_live_channels.load(); }

ViEEncoder::ViEEncoder(int32_t engine_id, int32_t channel_id, int32_t number_of_cores,
                       ProcessThread* module_process_thread, ViEChannel* channel)
    : engine_id_(engine_id),
      channel_id_(channel_id),
      number_of_cores_(number_of_cores),
      module_process_thread_(module_process_thread),
      channel_(channel),
      cs_(CriticalSectionWrapper::Create()) {
  g_live_encoders.fetch_add(1);
}

ViEEncoder::~ViEEncoder() {
  delete cs_;
  g_live_encoders.fetch_sub(1);
}

int32_t ViEEncoder::StopEncoding() {
  stopped_.store(true);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(engine_id_, channel_id_),
             "encoder of channel %d stopped (cores %d, %s)", channel_id_, number_of_cores_,
             channel_ != nullptr && module_process_thread_ != nullptr ? "attached" : "detached");
  return 0;
}

int32_t ViEEncoder::SetScope(const ArsParamRecord& record) {
  CriticalSectionScoped hold(cs_);
  scope_ = record;
  return 0;
}

int32_t ViEEncoder::LiveCountForTesting() { return g_live_encoders.load(); }

}  // namespace oxe_engine
