/*
 * Creates and destroys engine objects, hands out counted interface pointers, and carries out many
 * of the base operations and part of the codec ones. A caller runs Create, takes interfaces with
 * GetInterface, calls Init, calls Release for each interface taken, and ends with Delete, which
 * refuses while a checked count is still held. Channel operations go to the channel manager and
 * codec-list queries to VCMCodecList; several turn a failure there into -1 plus a last error. That
 * last error sits in the one ViESharedData the interfaces share, so ViEBase::LastError also
 * reports what another interface recorded.
 */
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/system/video_frame.h"

#include <atomic>
#include <new>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/vie_channel_manager.h"

namespace oxe_engine {

namespace {

// Changed only under the interface frame's engine lock; atomic so that a
// count read for a trace line elsewhere is well defined.
std::atomic<int32_t> g_engine_instances{0};

// Lowers one interface's count and never deletes: even at 0 the engine object lives until
// VideoEngine::Delete. One GetInterface followed by two releases answers 0, then -1 with
// kViEAPIDoesNotExist recorded.
int32_t ReleaseInterface(ViERefCount& count, const char* name, const ViESharedData& shared) {
  const int32_t id = ViETraceId(shared.instance_id());
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id, "%s::Release()", name);
  count.DecRef();
  const int32_t remaining = count.GetCount();
  if (remaining < 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, id, "%s release too many times", name);
    shared.SetLastError(kViEAPIDoesNotExist);
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id, "%s reference count: %d", name, remaining);
  return remaining;
}

}  // namespace

VideoEngineImpl* VideoEngine::Create() {
  VideoEngineImpl* engine = new (std::nothrow) VideoEngineImpl();
  if (engine == nullptr) {
    return nullptr;
  }
  // An engine that is not complete goes by plain delete because it was not counted yet;
  // VideoEngine::Delete would lower the instance count for it.
  if (!engine->Complete()) {
    delete engine;
    return nullptr;
  }
  g_engine_instances.fetch_add(1);
  return engine;
}

bool VideoEngine::Delete(VideoEngineImpl*& engine) {
  if (engine == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "VideoEngine::Delete - No argument");
    return false;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "VideoEngine::Delete( vie = 0x%08llx)",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(engine)));
  struct Check {
    int32_t count;
    const char* format;
  };
  // Only a count in this table can refuse the deletion. Each format must take exactly one integer,
  // the count. A count of 0 or below, as after too many releases, does not hold the engine back.
  const Check checks[] = {{engine->base_ref().GetCount(), "ViEBase ref count: %d"},
                          {engine->capture_ref().GetCount(), "ViECapture ref count: %d"},
                          {engine->codec_ref().GetCount(), "ViECodec ref count: %d"},
                          {engine->image_ref().GetCount(), "ViEImageProcess ref count: %d"},
                          {engine->render_ref().GetCount(), "ViERender ref count: %d"}};
  for (const Check& check : checks) {
    if (check.count >= 1) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, check.format, check.count);
      return false;
    }
  }
  delete engine;
  engine = nullptr;
  // fetch_sub answers the value before the subtraction: with two engines it gives 2, so 1 remains;
  // for the last it gives 1, so 0 remain and the probe threads are joined.
  const int32_t remaining = g_engine_instances.fetch_sub(1) - 1;
  // The hardware probes the engines started end with the last of them.
  if (remaining == 0) VCMCodecList::JoinProbeThreads();
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "instance deleted. Remaining instances: %d",
             remaining);
  return true;
}

int32_t VideoEngine::InstanceCount() { return g_engine_instances.load(); }

// Returning the engine converts it to the interface it inherits, which can shift the address. The
// interface destructors are protected, so a holder gives the pointer back with Release and cannot
// delete it. A null engine counts nothing.
ViEBase* ViEBase::GetInterface(VideoEngineImpl* engine) {
  if (engine == nullptr) return nullptr;
  engine->base_ref().AddRef();
  return engine;
}
ViECodec* ViECodec::GetInterface(VideoEngineImpl* engine) {
  if (engine == nullptr) return nullptr;
  engine->codec_ref().AddRef();
  return engine;
}
ViECapture* ViECapture::GetInterface(VideoEngineImpl* engine) {
  if (engine == nullptr) return nullptr;
  engine->capture_ref().AddRef();
  return engine;
}
ViEFile* ViEFile::GetInterface(VideoEngineImpl* engine) {
  if (engine == nullptr) return nullptr;
  engine->file_ref().AddRef();
  return engine;
}
ViEImageProcess* ViEImageProcess::GetInterface(VideoEngineImpl* engine) {
  if (engine == nullptr) return nullptr;
  engine->image_ref().AddRef();
  return engine;
}
ViERender* ViERender::GetInterface(VideoEngineImpl* engine) {
  if (engine == nullptr) return nullptr;
  engine->render_ref().AddRef();
  return engine;
}

// ---- base ----
ViEBaseImpl::~ViEBaseImpl() {}
int32_t ViEBaseImpl::Release() { return ReleaseInterface(ref_count_, "ViEBase", *this); }

int32_t ViEBaseImpl::Init() {
  if (Initialized()) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, ViETraceId(instance_id()), "Init called twice");
    return -1;
  }
  return SetInitialized();
}

int32_t ViEBaseImpl::LastError() { return LastErrorInternal(); }

// Gate for operations that need Init: on false the caller returns -1 before reaching the channel
// manager, with kViENotInitialized already recorded. The operation name only labels the trace
// line.
bool ViEBaseImpl::CheckInitialized(const char* operation) {
  if (Initialized()) {
    return true;
  }
  SetLastError(kViENotInitialized);
  OXEV_TRACE(kTraceTypeModule, kTraceKeyError, ViETraceId(instance_id()),
             "%s: ViE instance %d not initialized", operation, instance_id());
  return false;
}

int32_t ViEBaseImpl::CreateChannel(int32_t* channel_id) {
  if (!CheckInitialized("CreateChannel")) return -1;
  if (channel_manager()->CreateChannel(channel_id) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(instance_id()),
               "Could not create channel");
    SetLastError(kViEBaseChannelCreationFailed);
    return -1;
  }
  return 0;
}

int32_t ViEBaseImpl::DeleteChannel(int32_t channel_id) {
  if (!CheckInitialized("DeleteChannel")) return -1;
  if (channel_manager()->DeleteChannel(channel_id) != 0) {
    SetLastError(kViEBaseUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViEBaseImpl::CreateDecChannel(int32_t* channel_id, uint32_t merge_enable) {
  if (!CheckInitialized("CreateDecChannel")) return -1;
  if (channel_manager()->CreateDecChannel(channel_id, static_cast<int32_t>(merge_enable)) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(instance_id()),
               "Could not create channel");
    SetLastError(kViEBaseChannelCreationFailed);
    return -1;
  }
  return 0;
}

int32_t ViEBaseImpl::DeleteDecChannel(int32_t channel_id) {
  if (!CheckInitialized("DeleteDecChannel")) return -1;
  if (channel_manager()->DeleteDecChannel(channel_id) != 0) {
    SetLastError(kViEBaseUnknownError);
    return -1;
  }
  return 0;
}

// Has no Init gate and always answers 0; the two counts come back through the pointers.
int32_t ViEBaseImpl::GetChannelNum(int32_t* encoders, int32_t* decoders) {
  channel_manager()->GetChannelNum(encoders, decoders);
  return 0;
}

// Unlike channel creation, this passes the manager's result through unchanged and records no last
// error here.
int32_t ViEBaseImpl::SetArsParam(int32_t channel_id, const ArsParamRecord& record) {
  return channel_manager()->SetArsParam(channel_id, record);
}

int32_t ViEBaseImpl::GetArsParam(int32_t channel_id, ArsParamRecord* record) {
  return channel_manager()->GetArsParam(channel_id, record);
}

// The manager takes the channel id first, so the arguments change places. value and channel_id are
// both int32_t, and a mix-up would compile unnoticed.
int32_t ViEBaseImpl::RecvDecoderFrameChgCallback(int32_t value, void* user, int32_t channel_id,
                                                 ViEChannelNotifyCallback callback) {
  return channel_manager()->RegisterFrameChange(channel_id, value, user, callback);
}
int32_t ViEBaseImpl::RecvKeyFrameCallback(int32_t value, void* user, int32_t channel_id,
                                          ViEChannelNotifyCallback callback) {
  return channel_manager()->RegisterKeyFrame(channel_id, value, user, callback);
}
int32_t ViEBaseImpl::RecvDecoderSuperFailedCallback(int32_t value, void* user, int32_t channel_id,
                                                    ViEChannelNotifyCallback callback) {
  return channel_manager()->RegisterSuperFail(channel_id, value, user, callback);
}

// ---- codec ----
ViECodecImpl::~ViECodecImpl() {}
int32_t ViECodecImpl::Release() { return ReleaseInterface(ref_count_, "ViECodec", *this); }
// The codec list is reached through static calls that name no engine, and these queries work
// before Init.
bool ViECodecImpl::IsSupportH265Scc() { return VCMCodecList::IsSupportH265Scc() != 0; }
int32_t ViECodecImpl::IsSupportHardCodec(int32_t kind) {
  return VCMCodecList::IsSupportHardCodec(kind);
}
int32_t ViECodecImpl::GetCodec(int32_t list_number, VideoCodec* codec) {
  if (VCMCodecList::Codec(list_number, codec) != 0) {
    SetLastError(kViECodecInvalidCodec);
    return -1;
  }
  return 0;
}
void ViECodecImpl::SetH264HardCodecBlacklist(const std::vector<std::string>& list) {
  VCMCodecList::SetH264HardCodecBlacklist(list);
}
void ViECodecImpl::SetH265HardCodecBlacklist(const std::vector<std::string>& list) {
  VCMCodecList::SetH265HardCodecBlacklist(list);
}
int32_t ViECodecImpl::RegisterHardCodecUpdateCB(uint64_t user,
                                                void (*fn)(uint64_t, uint32_t, void*)) {
  // This registration does need Init, unlike the queries and blacklists above; past the check, the
  // list's own result is returned as it is.
  if (!Initialized()) {
    SetLastError(kViENotInitialized);
    return -1;
  }
  return VCMCodecList::RegisterHardCodecUpdateCB(user, fn);
}

// ---- capture, file, render ----
int32_t ViECaptureImpl::Release() { return ReleaseInterface(ref_count_, "ViECapture", *this); }
// The vector owns its frames. video_frame.h is included for this delete: the class header only
// forward-declares VideoFrame, and its destructor must be known here. The frames lock is not
// taken, so no picture call may still be running.
ViEFileInterfaceImpl::~ViEFileInterfaceImpl() {
  for (VideoFrame* frame : image_frames_) delete frame;
}
int32_t ViEFileInterfaceImpl::Release() { return ReleaseInterface(ref_count_, "ViEFile", *this); }
ViERenderImpl::~ViERenderImpl() {}
int32_t ViERenderImpl::Release() { return ReleaseInterface(ref_count_, "ViERender", *this); }

// ---- image process ----
ViEImageProcessImpl::~ViEImageProcessImpl() {
  // instance_id() comes from the virtual base ViESharedData, which is destroyed after the
  // interface parts, so it can still be read here.
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()),
             "~ViEImageProcessImpl() Dtor");
}
int32_t ViEImageProcessImpl::Release() {
  return ReleaseInterface(ref_count_, "ViEImageProcess", *this);
}

// EnableDeflickering and EnableDenoising: vie_image_process_impl.cc.

}  // namespace oxe_engine
