/*
 * Turns the application's byte record into the engine's init parameters and loads or unloads the
 * engine's algorithms with them. SetGlobalProcessResourceInfo takes the resource lock, checks the
 * information mask and hands the record to ManageProcessResource, which fills one section of the
 * parameters for each algorithm bit it knows and then makes a single engine call. For background
 * processing the ability is chosen before the model directory, since the directory step tests and
 * may replace it. The chosen ability, the kept path and the load time are process-wide and are
 * written before the engine call.
 */
#include "media/video/rtc_video_bg_process.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "media/common/media_lock.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/video/rtc_video.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

// The engine's ability mask, read at engine load (rtc_video_engine.cc).
extern std::atomic<uint32_t> g_uiBackgroundProcessAbilityMask;

namespace rtc_video_bg_process_impl {

// A macro rather than a function, so that the function, file and line in the log are those of the
// place that uses it; inside the helpers below that is the helper.
#define BP_LOG(level, ...)                                                               \
  DoLog("qel_background_process", (level), kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, \
        __VA_ARGS__)

constexpr uint32_t kVideoTimeTakenManager = 0;
constexpr const char* kManageTimedName =
    "static VOS_INT32 CRTCVideo::ManageProcessResource(VOS_BOOL, VOS_UINT32, const "
    "MEDIA_VIDEO_PROCESS_RESOURCE_INFO *)";
// Searched front to back, so position decides and not the size of the bit: a mask of 0x30 gives
// 0x10, ahead of 0x20. Each entry lies in exactly one of the two directory groups, 0xE0 or 0x818;
// a new entry needs a group too.
constexpr uint32_t kPreference[] = {0x800, 0x80, 0x10, 0x40, 0x8, 0x20};

// Held by SetGlobalProcessResourceInfo for a whole load or unload. ManageProcessResource takes no
// lock itself.
CRTCMutex g_resourceLock;
// Guards the kept path alone and is held just for a copy, so GetBPKeptModelPath does not wait for
// a running load.
std::mutex g_keptLock;
std::atomic<uint32_t> g_chosenAbility{0};
std::atomic<uint64_t> g_loadTimeMs{0};
char g_keptModelPath[kRtcKeptModelPathSize] = {};

// Copies instead of casting, because the record arrives as plain bytes with no promise of
// alignment. The value is read in the machine's own byte order.
uint32_t ReadU32(const uint8_t* record, uint32_t at) {
  uint32_t v = 0;
  memcpy(&v, record + at, sizeof(v));
  return v;
}

// A directory field for a log line: cut at its size, filtered of what must
// not reach a log.
void LogDirectory(const char* format, const char* field, uint32_t fieldSize) {
  // One byte larger than a 512-byte directory field and zero-filled, so a field without a
  // terminator still ends in one here.
  char bounded[kRtcKeptModelPathSize] = {};
  memcpy(bounded, field, fieldSize < sizeof(bounded) - 1 ? fieldSize : sizeof(bounded) - 1);
  char filtered[kRtcKeptModelPathSize] = {};
  Media_FilterSensitiveWord(bounded, filtered, sizeof(filtered));
  BP_LOG(kLogInfo, format, filtered);
}

// A null callback removes the registration. `failText` is used as the format and must hold exactly
// one integer conversion, for the engine's result.
int32_t SetBPMsgCallback(uint32_t msgType, OXE_V_MSG_CALLBACK callback, const char* failText) {
  const int32_t ret = OxeVideoEngine()->Engine_SetMsgCallback(0, msgType, nullptr, callback);
  if (ret != 0) {
    BP_LOG(kLogError, failText, ret);
  }
  return ret;
}

// The background-processing part of a load: ability, model directory,
// segmentation directories. 0, or the sum of the failed copies' results.
int32_t PrepareBackground(OXE_V_ALGO_INIT_PARAMS* init, const uint8_t* record) {
  const uint32_t best = FindBestBackGroundProcessAbility();
  // Has to be in `init` before the directory is selected, as that step compares it with the
  // directory's group.
  init->uiBPAbilityMask = best;
  g_chosenAbility = best;
  SelectModelPathByBackGroundProcessAbility(init, record);
  const char* segProc = reinterpret_cast<const char*>(record + rtc_bp_pos::kSegProcDir);
  const char* segDump = reinterpret_cast<const char*>(record + rtc_bp_pos::kSegDumpDir);
  // strcpy_s refuses a string that does not fit. The results are added up so that one test covers
  // the three copies; the sum tells that something failed, not which copy.
  int32_t ret = strcpy_s(init->pszSegProcDirectory, sizeof(init->pszSegProcDirectory), segProc);
  ret += strcpy_s(init->pszSegDumpDirectory, sizeof(init->pszSegDumpDirectory), segDump);
  {
    std::lock_guard<std::mutex> hold(g_keptLock);
    // Taken from `init` and not from the record, so the kept path is the one the engine is given.
    ret += strcpy_s(g_keptModelPath, sizeof(g_keptModelPath), init->pszSegProcDirectory);
  }
  if (ret != EOK) {
    MEDIA_LOG(kLogError, "Memcpy failed.");
    return ret;
  }
  RegisterBPResultCallback();
  g_loadTimeMs = QARN_GetTimeMs();
  return kRtcVideoOk;
}

}  // namespace rtc_video_bg_process_impl

namespace bp_impl = rtc_video_bg_process_impl;

uint32_t FindBestBackGroundProcessAbility() {
  // Loaded once, so the whole search works on one value even if the engine's message changes the
  // mask meanwhile.
  const uint32_t mask = g_uiBackgroundProcessAbilityMask.load();
  uint32_t chosen = 0;
  for (uint32_t bit : bp_impl::kPreference) {
    if ((mask & bit) != 0) {
      chosen = bit;
      break;
    }
  }
  MEDIA_LOG(kLogInfo, "choose BackGroundProcessAbility is 0x%08x", chosen);
  return chosen;
}

// The first directory wins when both are filled, and the ability follows the directory, not the
// other way round. With ability 0x800 and a first directory present, 0x800 & 0xE0 is 0 and the
// ability becomes 0x20. With both empty, `init` stays as it was.
void SelectModelPathByBackGroundProcessAbility(OXE_V_ALGO_INIT_PARAMS* init,
                                               const uint8_t* record) {
  if (init == nullptr || record == nullptr) {
    MEDIA_LOG(kLogError, "Invalid param!");
    return;
  }
  const char* first = reinterpret_cast<const char*>(record + rtc_bp_pos::kBPModelDirFirst);
  const char* second = reinterpret_cast<const char*>(record + rtc_bp_pos::kBPModelDirSecond);
  const char* directory = nullptr;
  if (first[0] != '\0') {
    directory = first;
    if ((init->uiBPAbilityMask & kRtcBPGroupFirst) == 0) {
      MEDIA_LOG(kLogError, "algo ability change. need fix ablility to mnn");
      init->uiBPAbilityMask = kRtcBPFirstDefault;
    }
  } else if (second[0] != '\0') {
    directory = second;
    if ((init->uiBPAbilityMask & kRtcBPGroupSecond) == 0) {
      MEDIA_LOG(kLogError, "algo ability change. need fix ablility to openvivo");
      init->uiBPAbilityMask = kRtcBPSecondDefault;
    }
  }
  if (directory == nullptr) {
    return;
  }
  // Copies the full 512 bytes whatever the string's length; from 1043 that ends at 1555, just
  // before the second directory at 1556.
  if (memcpy_s(init->pszBPModelDirectory, sizeof(init->pszBPModelDirectory), directory,
               kRtcBPDirSize) != EOK) {
    MEDIA_LOG(kLogError, "Memcpy failed.");
  }
}

int32_t RegisterBPResultCallback() {
  return bp_impl::SetBPMsgCallback(OXE_V_MSG_BP_RESULT, NotifyMsgProcCallback,
                                   "OXE_V_Engine_SetMsgCallback OXE_V_MSG_BP_RESULT failed iRet:%d ");
}

int32_t DeRegisterBPResultCallback() {
  return bp_impl::SetBPMsgCallback(OXE_V_MSG_BP_RESULT, nullptr,
                                   "OXE_V_Engine_SetMsgCallback OXE_V_MSG_BP_RESULT failed iRet:%d ");
}

int32_t RegisterBPAbilityCallback() {
  return bp_impl::SetBPMsgCallback(OXE_V_MSG_AI_ABILITY, NotifyMsgProcCallback,
                                   "OXE_V_Engine_SetMsgCallback OXE_V_MSG_AI_ABILITY failed iRet:%d ");
}

// Stores the mask and nothing more: resources already loaded keep their ability, and the new mask
// counts from the next load.
void SetBackgroundProcessAbilityMask(uint32_t mask) {
  MEDIA_LOG(kLogInfo, "set g_uiBackgroundProcessAbilityMask from 0x%08x to 0x%08x",
            g_uiBackgroundProcessAbilityMask.load(), mask);
  g_uiBackgroundProcessAbilityMask = mask;
}

uint32_t GetBackgroundProcessAbilityMask() { return g_uiBackgroundProcessAbilityMask.load(); }

// The buffer needs room for the terminator: a path of 10 characters takes an `outSize` of 11. An
// answer of 0 stands for a bad argument, a buffer too small or no path kept yet.
uint32_t GetBPKeptModelPath(char* out, uint32_t outSize) {
  if (out == nullptr || outSize == 0) {
    return 0;
  }
  std::lock_guard<std::mutex> hold(bp_impl::g_keptLock);
  if (strcpy_s(out, outSize, bp_impl::g_keptModelPath) != EOK) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<uint32_t>(strlen(out));
}

uint64_t GetBPLoadTimeMs() { return bp_impl::g_loadTimeMs.load(); }

void ResetBackgroundProcessForTesting() {
  bp_impl::g_chosenAbility = 0;
  bp_impl::g_loadTimeMs = 0;
  std::lock_guard<std::mutex> hold(bp_impl::g_keptLock);
  bp_impl::g_keptModelPath[0] = '\0';
}

uint32_t CRTCVideo::GetAbilityMask() { return bp_impl::g_chosenAbility.load(); }

// `load` of 0 unloads, other values load. The mask bits are independent: 3 fills the
// super-resolution and the background sections for one engine call. A failed section returns
// before Engine_AlgoInit is reached.
int32_t CRTCVideo::ManageProcessResource(uint32_t load, uint32_t mask, const void* resource) {
  if (resource == nullptr) {
    MEDIA_LOG(kLogError, "Invalid param!");
    return kRtcVideoErr;
  }
  const uint8_t* record = static_cast<const uint8_t*>(resource);
  if (load == 0) {
    if ((mask & kRtcAlgoBackground) != 0) {
      // The result callback goes first, before the engine gives up the resources that the results
      // come from.
      DeRegisterBPResultCallback();
    }
    const int32_t ret = OxeVideoEngine()->Engine_AlgoUninit(mask);
    if (ret != 0) {
      BP_LOG(kLogError, "FAILED to unload super resolution model resources! ret: %d", ret);
      return ret;
    }
    return kRtcVideoOk;
  }
  OXE_V_ALGO_INIT_PARAMS init;
  // Sections not asked for must read as empty; the directory log lines below also run when the
  // background bit is not set.
  memset(&init, 0, sizeof(init));
  init.uiAlgoMask = mask;
  if ((mask & kRtcAlgoSuperResolution) != 0) {
    init.uiSRAbilityMask = record[rtc_bp_pos::kSRAbility];
    init.uiMaxSupportSRCnt = record[rtc_bp_pos::kSRMaxStreams];
    const int32_t ret = memcpy_s(init.pszSRModelDirectory, sizeof(init.pszSRModelDirectory),
                                 record + rtc_bp_pos::kSRModelDir, kRtcSRModelDirSize);
    if (ret != EOK) {
      MEDIA_LOG(kLogError, "Memcpy failed.");
      return ret;
    }
  }
  if ((mask & kRtcAlgoBackground) != 0) {
    const int32_t ret = bp_impl::PrepareBackground(&init, record);
    if (ret != kRtcVideoOk) {
      return ret;
    }
  }
  bp_impl::LogDirectory("szBPModelDirectory: %s", init.pszBPModelDirectory, kRtcBPDirSize);
  bp_impl::LogDirectory("szSegProcDirectory: %s", init.pszSegProcDirectory, kRtcBPDirSize);
  bp_impl::LogDirectory("szSegProcDumpDirectory: %s", init.pszSegDumpDirectory, kRtcBPDirSize);
  if ((mask & kRtcAlgoVqa) != 0) {
    // Reads the record's last bytes: 3100 + 472 is 3572, the full record size.
    const int32_t ret = memcpy_s(init.pszVqaModelDirectory, sizeof(init.pszVqaModelDirectory),
                                 record + rtc_bp_pos::kVqaModelDir, kRtcVqaModelDirSize);
    if (ret != EOK) {
      MEDIA_LOG(kLogError, "vqa Memcpy failed.");
      return ret;
    }
  }
  TimeTakenStart(bp_impl::kVideoTimeTakenManager, bp_impl::kManageTimedName, __LINE__,
                 "OXE_V_Engine_AlgoInit");
  const int32_t ret = OxeVideoEngine()->Engine_AlgoInit(&init);
  TimeTakenEnd(bp_impl::kVideoTimeTakenManager, bp_impl::kManageTimedName);
  if (ret != 0) {
    BP_LOG(kLogError, "FAILED to load super resolution model resources! ret: %d", ret);
    return ret;
  }
  return kRtcVideoOk;
}

int32_t CRTCVideo::SetGlobalProcessResourceInfo(const void* resource) {
  if (resource == nullptr) {
    MEDIA_LOG(kLogError, "Invalid param!");
    return kRtcVideoErr;
  }
  CRTCAutoLock hold(&bp_impl::g_resourceLock);
  const uint8_t* record = static_cast<const uint8_t*>(resource);
  // Other information bits do not matter here: a mask of 5 contains bit 4 and goes on, a mask of 3
  // returns success without touching the engine.
  if ((bp_impl::ReadU32(record, rtc_bp_pos::kInfoMask) & kRtcResourceInfoBackground) == 0) {
    return kRtcVideoOk;
  }
  // The record's own ability is just logged; a load takes its ability from the engine's mask.
  uint16_t ability = 0;
  memcpy(&ability, record + rtc_bp_pos::kBPAbility, sizeof(ability));
  MEDIA_LOG(kLogInfo, "SetResourceInfo BPInfo ability:%d", static_cast<int32_t>(ability));
  return ManageProcessResource(bp_impl::ReadU32(record, rtc_bp_pos::kLoadSwitch),
                               kRtcAlgoBackground, record);
}

#undef BP_LOG
