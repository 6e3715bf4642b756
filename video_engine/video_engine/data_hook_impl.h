// The data hook that hands engine frames (captured, encoded, received,
// decoded, rendered) to an application function: each DataHookFrame becomes
// the application's 64-byte hook record, the function is called with the
// hook's event code, and a length the application shortened is taken back
// into the engine frame.
//
// The function lives in a ViEHookSlot: the API thread may replace it while
// an engine thread delivers, the function runs with no lock of the hook
// held, and a replacement returns once no frame is in flight to the
// function it replaced. Allocates nothing per frame.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_DATA_HOOK_IMPL_H
#define VIDEO_ENGINE_VIDEO_ENGINE_DATA_HOOK_IMPL_H

#include <cstdint>

#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"

namespace oxe_engine {

// API picture-format codes of the hook record.
constexpr int32_t kHookFormatI420 = 100;
constexpr int32_t kHookFormatTexture = 400;
constexpr int32_t kHookFormatUnknown = 999;

// What the application's function receives (64 bytes, cleared before each
// frame).
struct ViEHookRecord {
  int32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t reserved0[4] = {};
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t size = 0;
  uint64_t texture = 0;
  int32_t textureId = 0;
  uint8_t reserved1[4] = {};
  int64_t timeStamp = 0;
  uint8_t reserved2[8] = {};
};
static_assert(sizeof(ViEHookRecord) == 64, "the application reads a 64-byte record");

// The API's picture-format code of an engine raw type (999 for one it does
// not know, traced).
int32_t HookPictureFormat(int32_t raw_type);

class DataHookImpl : public DataHook {
 public:
  // `handle`: the API object the hook belongs to (non-null to be active).
  DataHookImpl(void* handle, ViEEventFn fn, int32_t hook_event, void* user);
  ~DataHookImpl() override;
  DataHookImpl(const DataHookImpl&) = delete;
  DataHookImpl& operator=(const DataHookImpl&) = delete;

  // Calls the function when handle and function are set. The application
  // may shorten the data: a length it returns up to the frame's size is
  // taken into the frame; a longer one is refused (traced) so that later
  // readers of the frame never read past its buffer.
  void OutputHookData(DataHookFrame& frame) override;
  void SetHook(void* user, ViEEventFn fn);
  // Setters waiting for a frame in flight to the function they replaced
  // (tests sequence on it).
  int SettersWaitingForTesting() { return hook_.SettersWaitingForTesting(); }

 private:
  void* handle_;
  int32_t hook_event_;
  ViEHookSlot hook_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_DATA_HOOK_IMPL_H
