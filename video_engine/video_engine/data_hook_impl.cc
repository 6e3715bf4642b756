#include "video_engine/video_engine/data_hook_impl.h"

#include "video_engine/system/trace.h"

namespace oxe_engine {

int32_t HookPictureFormat(int32_t raw_type) {
  struct Pair {
    int32_t raw;
    int32_t format;
  };
  static constexpr Pair kFormats[] = {
      {0, 100}, {4, 100}, {1, 101},  {2, 102},  {3, 103},  {11, 104}, {12, 105}, {5, 200},
      {6, 201}, {7, 202}, {8, 204},  {9, 205},  {15, 206}, {19, 207}, {10, 300}, {17, 400},
      {99, kHookFormatUnknown},
  };
  for (const Pair& pair : kFormats) {
    if (pair.raw == raw_type) return pair.format;
  }
  OXEV_TRACE(kTraceTypeApi, kTraceWarning, 0, "RawVideoType[%d] is unknown!", raw_type);
  return kHookFormatUnknown;
}

DataHookImpl::DataHookImpl(void* handle, ViEEventFn fn, int32_t hook_event, void* user)
    : handle_(handle), hook_event_(hook_event), hook_(user, fn) {}

DataHookImpl::~DataHookImpl() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "~DataHookImpl");
  handle_ = nullptr;
}

void DataHookImpl::SetHook(void* user, ViEEventFn fn) { hook_.Set(user, fn); }

void DataHookImpl::OutputHookData(DataHookFrame& frame) {
  if (handle_ == nullptr || !hook_.HasFunction()) return;
  ViEHookRecord record;
  record.format = HookPictureFormat(frame.type);
  if (record.format == kHookFormatTexture) {
    record.texture = static_cast<uint64_t>(frame.texture);
    record.textureId = frame.textureId;
  } else {
    record.data = frame.data;
    record.length = frame.length;
    record.size = frame.size;
  }
  record.width = frame.width;
  record.height = frame.height;
  record.timeStamp = frame.timeStamp;
  if (!hook_.Call(hook_event_, &record)) return;
  if (record.format == kHookFormatTexture) return;
  if (record.length <= frame.size) {
    frame.length = record.length;
  } else {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0,
               "hook length %u beyond the frame's %u bytes refused", record.length, frame.size);
  }
}

}  // namespace oxe_engine
