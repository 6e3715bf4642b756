// The module's statics: creation and destruction, the algorithm records
// and the segmentation resources, and the frame statistics.
#include "video_engine/video_processing/video_processing_module.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/video_processing_errors.h"
#include "video_engine/video_processing/video_processing_module_impl.h"

namespace oxe_engine {

namespace {

// Copies a directory field that should be NUL-terminated within `size`
// bytes; a field without a terminator is cut at its last byte.
void VpmBoundedField(const char* field, size_t size, char* out) {
  // The bound is tested before the byte is read and leaves room for the terminator: a 4-byte field
  // "abcd" without one becomes "abc".
  size_t n = 0;
  while (n + 1 < size && field[n] != '\0') ++n;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

}  // namespace

// Returns null when memory runs out. The caller owns the module and gives it back through Destroy.
VideoProcessingModule* VideoProcessingModule::Create(int32_t id, uint64_t stream_id,
                                                     int32_t with_preprocessor) {
  Trace::AddMessage(__FILE__, __LINE__, "Create", kTraceTypeModule, kTraceInfo, id,
                    "VideoProcessingModule::Create()");
  auto* module = new (std::nothrow) VideoProcessingModuleImpl(id, stream_id);
  if (module == nullptr) return nullptr;
  module->Init(with_preprocessor);
  return module;
}

// Takes the address of the caller's pointer so that it can be cleared, which makes a second call
// with the same variable do nothing. The trace comes before the delete because it reads the
// module's id.
void VideoProcessingModule::Destroy(VideoProcessingModule** module) {
  if (module == nullptr || *module == nullptr) return;
  Trace::AddMessage(__FILE__, __LINE__, "Destroy", kTraceTypeModule, kTraceInfo, (*module)->Id(),
                    "VideoProcessingModule::destroy()");
  delete *module;
  *module = nullptr;
}

int32_t VideoProcessingModule::GetAlgoAbility(AlgoAbility* ability) {
  if (ability == nullptr) return kVpmParameterError;
  // Without the segmentation bit the record is left as it is and the call still succeeds.
  if ((ability->uiAlgoMask & kAlgoSegmentation) == 0) return kVpmOk;
  // Starts at 0 so that a version left unset yields no background ability.
  float version = 0.0f;
  GetIosSystemVersion(version);
  ability->uiBackgroundProcessAbilityMask = version >= 8.0f ? kBackgroundAbilityAll : 0;
  char detail[20] = {};
  std::snprintf(detail, sizeof(detail), "%.2lf", static_cast<double>(version));
  DotAbnormalEvent(1, detail, "iOSVersion");
  return kVpmOk;
}

// Returns 1 when the record was filled and 0 otherwise, the reverse of the neighbouring calls,
// where 0 is success.
int32_t VideoProcessingModule::GetAlgoInfo(AlgoInfo* info) {
  if (info == nullptr || (info->uiAlgoMask & kAlgoSegmentation) == 0) return 0;
  const char* engine = nullptr;
  const char* version = nullptr;
  if (!CurrentVideoProcessingSeams().segAlgoInfo(&engine, &version) || engine == nullptr ||
      version == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "GetAlgoInfo failed");
    return 0;
  }
  // The version is copied before the name, so it may already be in the record when a name that
  // does not fit makes the call return 0.
  if (strncpy_s(info->szVersion, sizeof(info->szVersion), version, std::strlen(version)) != EOK ||
      strncpy_s(info->szName, sizeof(info->szName), engine, std::strlen(engine)) != EOK) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "strncpy_s failed");
    return 0;
  }
  return 1;
}

void VideoProcessingModule::SetOpenvinoGpuBlackList(const char*) {}
void VideoProcessingModule::SetOpenvinoNpuBlackList(const char*) {}

// A request without the segmentation bit loads nothing and succeeds. Otherwise the loader's result
// goes back to the caller unchanged.
int32_t VideoProcessingModule::LoadAlgoCommonResources(const AlgoInitParams* params) {
  if (params == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "pstAlgoInitParams is nullptr.");
    return kVpmParameterError;
  }
  if ((params->uiAlgoMask & kAlgoSegmentation) == 0) return kVpmOk;
  // The local arrays take their sizes from the fields, so a longer field in AlgoInitParams needs
  // no change here.
  char model[sizeof(params->pszBPModelDirectory)];
  char cache[sizeof(params->pszSegDumpDirectory)];
  VpmBoundedField(params->pszBPModelDirectory, sizeof(model), model);
  VpmBoundedField(params->pszSegDumpDirectory, sizeof(cache), cache);
  const int32_t loaded =
      CurrentVideoProcessingSeams().loadSegmentResources(model, cache, params->uiBPAbilityMask);
  if (loaded != 0) OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "LoadBPResources failed");
  return loaded;
}

// Other bits in the mask are ignored, and the answer is kVpmOk in either case.
int32_t VideoProcessingModule::AlgoUninit(uint32_t mask) {
  if ((mask & kAlgoSegmentation) != 0) CurrentVideoProcessingSeams().releaseSegmentManager();
  return kVpmOk;
}

int32_t VideoProcessingModule::ResetAlgoState() {
  CurrentVideoProcessingSeams().destroyBackgroundProcessLock();
  return kVpmOk;
}

int32_t VideoProcessingModule::GetFrameStats(FrameStats* stats, const VideoFrame& frame) {
  return ComputeFrameStats(stats, frame);
}

// The namespace qualifier is needed: inside this member the plain name would find the member
// itself and recurse without end. The same holds for FrameStatsValid below.
void VideoProcessingModule::ClearFrameStats(FrameStats* stats) { oxe_engine::ClearFrameStats(stats); }

int32_t VideoProcessingModule::FrameStatsValid(const FrameStats* stats) {
  return oxe_engine::FrameStatsValid(stats);
}

// Both registrations accept a callback and drop it, so nothing is ever called through them.
void VideoProcessingModule::RegisterBPAbnormalStatusCallback(VIEBPAbnormalStatusCB*) {}
void VideoProcessingModule::RegisterAiAbilityUpdateCallback(AiAbilityUpdateCB*) {}

}  // namespace oxe_engine
