// The library-wide exports: initialisation and its global configuration,
// the log modules, the data callback, uninitialisation, the local address,
// and the exports that are offered without effect.
#include <cstdio>
#include <cstring>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_export_frame.h"
#include "dataconf/apiproxy/conf_init_record.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_system.h"
#include "platform/draw/bitmap_context.h"
#include "support/commonlib/loghelper/log_assister.h"
#include "support/securec/securec.h"
#include "support/thread/callback_slot.h"

namespace {

constexpr const char* kConfVersion = "rtcmedia-dataconf 0.1.0";
constexpr uint8_t kSdkLogOff = 9;
constexpr uint32_t kDefaultOsType = 4;
constexpr int32_t kModuleLogMaxKB = 5120;
constexpr int32_t kNormalLogBackups = 6;
constexpr int32_t kOperLogBackups = 2;
constexpr size_t kLogFileNameBytes = 1024;

struct LogModule {
  const char* name;
  int32_t backups;
};
constexpr LogModule kLogModules[] = {
    {MC_LOG_MODULE_NORMAL, kNormalLogBackups},
    {MC_LOG_MODULE_OPER, kOperLogBackups},
};

// "<dir>/<module>.txt" into `file`; a formatting failure is logged and the
// caller goes on with what was written.
void ModuleFileName(char* file, size_t size, const char* dir, const char* module) {
  const int written = snprintf_s(file, size, size - 1, "%s%s%s.txt", dir, "/", module);
  if (written < 0) MC_LOG(MC_LOG_ERROR) << CONF_TCAP << "secure func return err:" << written;
}

// The bounded copy of a 256-byte path field: at most 255 bytes, always
// terminated.
void CopyPath(char (&dst)[256], const char* src) {
  const errno_t ret = strncpy_s(dst, sizeof(dst), src, sizeof(dst) - 1);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << CONF_TCAP << "secure function return=" << ret;
  dst[sizeof(dst) - 1] = '\0';
}

// local_ip takes a text of at most 127 bytes; a longer one leaves it empty.
void CopyLocalIp(char (&dst)[128], const char* src, size_t src_bytes) {
  const errno_t ret = strncpy_s(dst, sizeof(dst), src, strnlen(src, src_bytes));
  if (ret != EOK) {
    dst[0] = '\0';
    MC_LOG(MC_LOG_WARNING) << CONF_TCAP << "secure function return=" << ret;
  }
}

void OpenModuleLogs(const char* dir, uint8_t level) {
  for (const LogModule& module : kLogModules) {
    char file[kLogFileNameBytes] = {};
    ModuleFileName(file, sizeof(file), dir, module.name);
    UnInitLog(module.name);
    InitLog(module.name, file, kModuleLogMaxKB, module.backups, level);
    DoLog(module.name, kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__,
          "data conference library %s", kConfVersion);
  }
}

// What the conference logic reads of the configuration: its leading part.
void KeepInitRecord(const WujConfInitParam& config) {
  ConfLogicInitRecord record = {};
  static_assert(sizeof(record) <= sizeof(config), "the logic's record leads the configuration");
  std::memcpy(&record, &config, sizeof(record));
  conf_set_init_record(&record);
}

}  // namespace

extern "C" {

uint32_t wuj_conf_init(const WujConfInitParam* param) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "CONFAPI, begin";
  if (param != nullptr && param->sdk_log_level == kSdkLogOff) set_log_config(0xFFFFFFFFu);
  WujConfInitParam& config = ConfGlobalConfig();
  std::memset(&config, 0, sizeof(config));
  if (param == nullptr) {
    config.dev_type = 1;
    config.media_log_level = 1;
    config.sdk_log_level = 2;
    config.agent_log_level = 2;
  } else {
    config.os_type = param->os_type;
    config.dev_type = param->dev_type;
    config.media_log_level = param->media_log_level;
    config.sdk_log_level = param->sdk_log_level;
    config.agent_log_level = param->agent_log_level;
    config.sdk_log_max_size = param->sdk_log_max_size;
    config.reserved_528 = param->reserved_528;
    config.reserved_532 = param->reserved_532;
    config.conf_mode = param->conf_mode;
    CopyPath(config.log_path, param->log_path);
    CopyPath(config.second_path, param->second_path);
    CopyLocalIp(config.local_ip, param->local_ip, sizeof(param->local_ip));
    if (config.log_path[0] == '\0') {
      char documents[sizeof(config.log_path)] = {};
      GetDocumentDirectory(documents, sizeof(documents));
      MC_LOG(MC_LOG_INFO) << CONF_TCAP << "iOS Trace Path: " << documents;
      SetTraceDirectory(documents);
    } else {
      SetTraceDirectory(config.log_path);
    }
  }
  if (config.os_type == 0) config.os_type = kDefaultOsType;
  if (param != nullptr && param->sdk_log_level != kSdkLogOff) {
    // The file names come from the caller's text, as the caller gave it.
    char dir[sizeof(param->log_path) + 1] = {};
    std::memcpy(dir, param->log_path, sizeof(param->log_path));
    OpenModuleLogs(dir, config.sdk_log_level);
    set_log_config(config.sdk_log_level);
  } else {
    config.media_log_level = kSdkLogOff;
  }
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "CONFAPI, version=" << kConfVersion << ", os_type=" << config.os_type
                      << ", dev_type=" << config.dev_type << ", sdk_log_level=" << config.sdk_log_level
                      << ", media_log_level=" << config.media_log_level
                      << ", agent_log_level=" << config.agent_log_level << ", conf_mode=" << config.conf_mode
                      << ", local_ip=" << mc_mask_addr{config.local_ip, sizeof(config.local_ip)}
                      << ", sdk_log_max_size=" << config.sdk_log_max_size;
  CConfController& controller = CConfController::Instance();
  // "MAIN" reads the logic's part of the configuration from its start on; a
  // running one keeps what it started with.
  if (!controller.IsInited()) KeepInitRecord(config);
  if (controller.InitController(config.agent_log_level) != WUJ_CONF_OK) return WUJ_CONF_ERR_NOT_INIT;
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "CONFAPI, End";
  return WUJ_CONF_OK;
}

uint32_t wuj_conf_set_log_path(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    MC_LOG(MC_LOG_ERROR) << CONF_TCAP << "logPath invalid";
    return WUJ_CONF_ERR_INVALID;
  }
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "CONFAPI Begin";
  WujConfInitParam& config = ConfGlobalConfig();
  CopyPath(config.log_path, path);
  if (config.log_path[0] == '\0') {
    MC_LOG(MC_LOG_INFO) << CONF_TCAP << "logPath invalid";
    return WUJ_CONF_ERR_NOT_INIT;
  }
  SetTraceDirectory(config.log_path);
  if (config.sdk_log_level != kSdkLogOff) {
    for (const LogModule& module : kLogModules) {
      char file[kLogFileNameBytes] = {};
      ModuleFileName(file, sizeof(file), path, module.name);
      UpdateLogPath(module.name, file);
    }
  }
  return WUJ_CONF_OK;
}

void wuj_conf_log_config(uint32_t media_level, uint32_t sdk_level) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "conf_log_config, Begin, nOxeLevel=" << media_level
                      << ", nSdkLevel=" << sdk_level;
  WujConfInitParam& config = ConfGlobalConfig();
  config.media_log_level = static_cast<uint8_t>(media_level);
  config.sdk_log_level = static_cast<uint8_t>(sdk_level);
  set_log_config(sdk_level);
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "conf_log_config, End";
}

uint32_t wuj_conf_set_data_callback(WujConfUserCallback callback, uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "CONFAPI Begin, handle=" << handle;
  const uint32_t result = CConfController::Instance().ConfAddDataCallback(callback, handle);
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "End, result=" << result;
  return result;
}

uint32_t wuj_conf_uninit(void) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "CONFAPI Begin";
  CConfController& controller = CConfController::Instance();
  if (!controller.IsInited()) {
    MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Controller not init";
    return WUJ_CONF_ERR_NOT_INIT;
  }
  // From inside one of the layer's calls into the application the stop
  // could never complete ("MAIN" or the calling thread would wait for the
  // call it is in): refused, nothing changed. The application shuts down
  // from its own thread.
  if (rtc_thread::InsideCallOut() || controller.IsInCallerThread()) {
    MC_LOG(MC_LOG_ERROR) << CONF_TCAP << "refused inside a callback";
    return WUJ_CONF_ERR_IN_CALLBACK;
  }
  // Cleared first: every export called meanwhile answers at once. No lock is
  // held while "MAIN" ends: a callback in flight on another thread may
  // still call an export, and "MAIN" waits for it before the conferences go.
  controller.UpdateInitStatus(false);
  controller.ExitController();
  // The whiteboards' and annotations' texts load the font configuration
  // and glyph caches once for the process; with the conferences gone they
  // go too, so the library leaves nothing behind. A drawing still alive
  // (a document the application kept) keeps them until the next uninit.
  if (!platform::draw::ReleaseDrawCaches()) {
    MC_LOG(MC_LOG_INFO) << CONF_TCAP << "drawing caches kept: a drawing is still alive";
  }
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Release Controller success!";
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "CONFAPI End";
  return WUJ_CONF_OK;
}

uint32_t wuj_conf_set_local_ip(const char* address) {
  if (!CConfController::Instance().IsInited()) return WUJ_CONF_ERR_NOT_INIT;
  WujConfInitParam& config = ConfGlobalConfig();
  const char* text = address != nullptr ? address : "";
  CopyLocalIp(config.local_ip, text, sizeof(config.local_ip));
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "localip=" << mc_mask_addr{config.local_ip, sizeof(config.local_ip)};
  return WUJ_CONF_OK;
}

uint32_t wuj_conf_as_getapplist(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  const uint32_t result = ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL,
                                         [](CConfProxy&) { return WUJ_CONF_ERR_NOT_OFFERED; });
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "End, result=" << result;
  return result;
}

uint32_t wuj_conf_as_set_audio_mix_info(uint64_t, const void*) { return WUJ_CONF_OK; }
uint32_t wuj_conf_prepare_data_share_info(uint64_t, const void*) { return WUJ_CONF_OK; }
uint32_t wuj_conf_release_prepared_data_share_info(uint64_t, const void*) { return WUJ_CONF_OK; }
uint32_t wuj_conf_update_display_info(uint64_t, const void*) { return WUJ_CONF_OK; }
uint32_t wuj_conf_set_skip_privacy_window(uint64_t, const void*) { return WUJ_CONF_OK; }
// The caller reads 1 as "an object was made" and does nothing with it.
uint32_t wuj_conf_create_watermark_object(uint64_t, const void*) { return 1; }
uint32_t wuj_conf_add_watermark(uint64_t, const void*) { return WUJ_CONF_OK; }
uint32_t wuj_conf_delete_watermark(uint64_t, const void*) { return WUJ_CONF_OK; }

}  // extern "C"
