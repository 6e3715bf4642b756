// CRTCAuxManager: set-up of the data-conference library and its logs, the
// join, the join-progress reports, the negotiation data, the session and the
// leave.
#include "media/dataconf/rtc_aux_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/common/media_log.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "media/dataconf/rtc_aux_calls.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "media/session/rtc_media_callback.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

// Conference-information values the join sets (the rest stays zero).
constexpr int32_t kAuxWinClientType = 1;
constexpr uint32_t kAuxDevType = 3;
constexpr uint32_t kAuxConfNewOption = 5189;
constexpr uint32_t kAuxOsType = 4;
// Components of the negotiation: with the whiteboard run through annotation
// messages, or through the document-share component.
constexpr uint32_t kAuxComponentsAnnotWhiteboard = 1026;
constexpr uint32_t kAuxComponentsDocWhiteboard = 514;
constexpr uint32_t kAuxWhiteboardModeAnnot = 1;
// The join-progress event.
constexpr int32_t kAuxSubCodeJoinProgress = 1;
// Size of the join-progress block handed to the application; the static_assert in
// AuxJoinConfNotifyUI holds the structure to it.
constexpr size_t kAuxJoinProgressSize = 16;
// Share parameter of the conference's running mode.
constexpr uint32_t kAuxParamConfRunningMode = 68;

// Configuration items read by the join and the session.
enum AuxConfigItem : uint32_t {
  // Read in two places: AuxJoinConf puts it in the conference information, and InitSession
  // refreshes the stored display value from it.
  kItemDisplayAnnoName = 1,
  kItemMagFlag = 5,
  kItemH264Flag = 6,
  kItemCustomH264 = 7,
  kItemH264CpuLevel = 8,
  kItemJoinWord1004 = 9,
  kItemJoinWord1008 = 10,
  kItemCustomThreadType = 11,
  kItemLimitThreadNum = 12,
  kItemLimitThreadSwitch = 13,
  kItemAnnoDynamicBg = 14,
  kItemConfRunningMode = 144,
};

// An item with no configured value reads as 0, so each use must accept 0 as its default.
int32_t ConfigItem(uint32_t item) { return WujGetGlobalInt32CfgWithDefVal(item, 0); }
// Reinterprets the signed item as unsigned: -1 becomes 4294967295.
uint32_t ConfigWord(uint32_t item) { return static_cast<uint32_t>(ConfigItem(item)); }

}  // namespace

// ---- calls over the data-conference API used only by these steps ----

uint32_t InitDataConf(const AuxLogConfig& config) {
  WujConfInitParam param{};
  param.os_type = kAuxOsType;
  param.media_log_level = config.level;
  param.sdk_log_level = config.level;
  param.agent_log_level = config.level;
  // Both directory texts at most 255 characters, always terminated.
  const size_t length = strnlen(config.logDir, sizeof(param.log_path) - 1);
  std::memcpy(param.log_path, config.logDir, length);
  std::memcpy(param.second_path, config.logDir, length);
  param.sdk_log_max_size = config.maxSize;
  return WUJ_CONF(wuj_conf_init, &param);
}

// `out->decCodecNum` works in both directions: on entry it is the count passed to the library, on
// return the number of decoding entries filled. On the early returns `out` is unchanged, so a
// caller cannot take its count as a result.
void GetLocalNegotiateData(uint64_t confHandle, AuxNegotiateData* out, WujConfUserCallback callback,
                           uint32_t whiteboardMode) {
  if (out == nullptr) {
    return;
  }
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "memory allocation failed.");
    return;
  }
  // Has to be read before the conversion below overwrites it. The record's field holds 8 bits.
  record->dec_count = static_cast<uint8_t>(out->decCodecNum);
  const uint32_t components = (whiteboardMode == kAuxWhiteboardModeAnnot) ? kAuxComponentsAnnotWhiteboard
                                                                           : kAuxComponentsDocWhiteboard;
  // Only the not-available result ends the call here; after any other result the record is read.
  // The record's use has to be dropped on both paths.
  if (WUJ_CONF(wuj_conf_get_negotiate_data, confHandle, record, components, callback) == kWujConfNotAvailable) {
    // No library answered: there is nothing to copy.
    conf_negotiate_record_drop_use(record);
    return;
  }

  // The record may claim more entries than the four its arrays hold: only
  // those four exist, so both counts are clamped.
  const auto clamp = [](uint32_t count, const char* what) {
    // With room for four entries, a claimed count of 6 becomes 4 and a warning is logged; 3 passes
    // unchanged. Without this the loops below would index past the arrays on both sides.
    if (count > kAuxNegotiateCodecs) {
      MEDIA_LOG_FUNC("GetLocalNegotiateData", kLogWarning, "%s count %u over %u, clamped", what, count,
                     kAuxNegotiateCodecs);
      return kAuxNegotiateCodecs;
    }
    return count;
  };
  // Shared by the decoding and encoding lists, so both translate the library's codec word the same
  // way.
  const auto convert = [](const ConfNegotiateCodec& entry) {
    AuxNegotiateCodec codec{};
    codec.type = static_cast<uint32_t>(ConvertNegotiateCodecType(entry.codec));
    codec.pt = entry.payload_type;
    codec.svcLevel = entry.svc_level;
    codec.mfs = entry.frame_size;
    codec.mmbps = entry.mb_rate;
    return codec;
  };
  out->decCodecNum = clamp(record->dec_count, "decoding");
  // Entries from the count upwards are not cleared and keep whatever the caller had in them.
  for (uint32_t i = 0; i < out->decCodecNum; ++i) {
    const AuxNegotiateCodec& codec = out->decCodec[i] = convert(record->dec_codecs[i]);
    MEDIA_LOG(kLogInfo, "codec type: %d, pt: %u, svcLevel: %u, fs: %u, mbps: %u", static_cast<int32_t>(codec.type),
              codec.pt, codec.svcLevel, codec.mfs, codec.mmbps);
  }
  out->encCodecNum = clamp(record->enc_count, "encoding");
  for (uint32_t i = 0; i < out->encCodecNum; ++i) {
    const AuxNegotiateCodec& codec = out->encCodec[i] = convert(record->enc_codecs[i]);
    MEDIA_LOG(kLogInfo, "en-codec type: %d, pt: %u, svcLevel: %u, fs: %u, mbps: %u",
              static_cast<int32_t>(codec.type), codec.pt, codec.svcLevel, codec.mfs, codec.mmbps);
  }
  conf_negotiate_record_drop_use(record);
}

uint32_t InitSession(uint64_t confHandle, const AuxSessionParam* param) {
  if (param == nullptr) {
    return kAuxErrNullParam;
  }
  // Read again at each session start, so a changed configuration item takes effect with the next
  // session rather than at library set-up.
  SetAnnoNameDisplayValue(ConfigWord(kItemDisplayAnnoName));
  WujSessionParam session{};
  session.channelId = param->channelId;
  session.sessionId = param->sessionId;
  session.userNo = param->userNo;
  // Bounded by the destination, with one byte left from the zeroed structure as terminator; a
  // longer address is cut.
  const size_t ipLength = strnlen(param->serverIp, sizeof(session.serverIp) - 1);
  std::memcpy(session.serverIp, param->serverIp, ipLength);
  // The session structure takes the port as decimal text, so 5004 is passed as "5004".
  const int written = sprintf_s(session.udpPort, sizeof(session.udpPort), "%u", param->udpPort);
  if (written < 0) {
    MEDIA_LOG(kLogError, "secure func return iRet: %d, errRet: %d", 0, written);
  }
  MEDIA_LOG(kLogInfo, "channelId: %u, sessionId: %u, userNo: %llu, udpPort:%d", param->channelId, param->sessionId,
            static_cast<unsigned long long>(param->userNo), static_cast<int32_t>(param->udpPort));
  return WUJ_CONF(wuj_conf_init_session, confHandle, &session);
}

// A failed session end with a nonzero `reinit` takes the library down and sets it up again through
// AuxReInit. With `reinit` 0 the failure is only logged.
void UnInitSession(uint64_t confHandle, uint32_t reinit) {
  const uint32_t ret = WUJ_CONF(wuj_conf_uninit_session, confHandle);
  if (ret != 0 && reinit != 0) {
    MEDIA_LOG(kLogInfo, "ReInit Aux. start.");
    (void)CRTCAuxManager::GetInstance()->AuxReInit();
    MEDIA_LOG(kLogInfo, "ReInit Aux. res: %d", static_cast<int32_t>(ret));
    return;
  }
  MEDIA_LOG(kLogInfo, "UnInitSession res: %d", static_cast<int32_t>(ret));
}

uint32_t UpdateConfRunningMode(uint64_t confHandle, int32_t mode) {
  int32_t value = mode;
  WujConfAsParam param{};
  param.id = kAuxParamConfRunningMode;
  // `data` points at the local copy of the mode, and the length is that of the 32-bit value, so
  // the two must change together if the type does.
  param.length = sizeof(value);
  param.data = &value;
  const uint32_t ret = WUJ_CONF(wuj_conf_as_setparam, confHandle, &param);
  MEDIA_LOG(kLogInfo, "UpdateConfRunningMode, confHandle=%d, confRunningMode=%d, ret=%d",
            static_cast<int32_t>(confHandle), mode, static_cast<int32_t>(ret));
  return ret;
}

int32_t SendHeartBeat(uint64_t confHandle) {
  const uint32_t ret = WUJ_CONF(wuj_conf_heartbeat, confHandle);
  MEDIA_LOG(kLogInfo, "ret: %d", static_cast<int32_t>(ret));
  return static_cast<int32_t>(ret);
}

namespace {
// One value for the process, written by InitSession through SetAnnoNameDisplayValue and atomic so
// that any thread may read it without a lock.
std::atomic<uint32_t> g_annoNameDisplay{0};
}  // namespace

void SetAnnoNameDisplayValue(uint32_t value) { g_annoNameDisplay.store(value); }
uint32_t AnnoNameDisplayValue() { return g_annoNameDisplay.load(); }

int32_t ConvertNegotiateCodecType(int32_t codecWord) {
  // Conference codec words -1 to 6.
  static constexpr int32_t kTypes[] = {4, 1, 3, 0, 1, 2, 1, 1};
  // Checked before indexing, because the table is shifted by one to make room for -1. Word -1
  // reads entry 0 and gives 4, word 4 reads entry 5 and gives 2, and word 9 falls outside and
  // gives 1.
  if (codecWord < -1 || codecWord > 6) {
    return 1;
  }
  return kTypes[codecWord + 1];
}

// ---- the instance ----

CRTCAuxManager* CRTCAuxManager::GetInstance() {
  // Built on first use and never destroyed: threads of the conference and
  // the timer may still call in while the process exits.
  static CRTCAuxManager* instance = new CRTCAuxManager();
  return instance;
}

CRTCAuxManager::CRTCAuxManager() = default;

CRTCAuxManager::~CRTCAuxManager() {
  MEDIA_LOG(kLogInfo, "Enter");
  MEDIA_LOG(kLogInfo, "Leave");
}

// Both set-ups use the same copy of the log settings, so AuxSetLogParams has to come first for its
// values to count here. Later changes to level or size reach the library with the next
// InitDataConf.
void CRTCAuxManager::AuxInit() {
  MEDIA_LOG(kLogInfo, "Init");
  const AuxLogConfig config = LogConfig();
  (void)MEDIA_AuxConf_Init(&config);
  (void)InitDataConf(config);
}

void CRTCAuxManager::AuxUninit() {
  MEDIA_LOG(kLogInfo, "UnInit");
  (void)MEDIA_AuxConf_UnInit();
  (void)WUJ_CONF(wuj_conf_uninit);
  // The keys are not needed once the library is down.
  WipeSrtpParam();
}

// Restarts only the conference library: the media side set up in AuxInit, the stored records and
// the conference handle are left as they are. The result is that of the new set-up.
uint32_t CRTCAuxManager::AuxReInit() {
  MEDIA_LOG(kLogInfo, "AuxReInit");
  (void)WUJ_CONF(wuj_conf_uninit);
  return InitDataConf(LogConfig());
}

void CRTCAuxManager::AuxSetInitParam(const void* param) {
  if (param == nullptr) {
    return;
  }
  const AuxInitParam* in = static_cast<const AuxInitParam*>(param);
  // WhiteboardMode reads this record under the same lock, so it never sees a half-written one.
  std::lock_guard<std::mutex> hold(m_recordLock);
  // Copied in three parts: everything before `path` as one block, the text with a bound, then the
  // words behind it one by one. A field added after `path` needs its own assignment, while one
  // added before it is covered by the block.
  std::memcpy(&m_initParam, in, offsetof(AuxInitParam, path));
  // The length is limited to the source array, so a path without a terminator is not read past its
  // end.
  const errno_t copied = strncpy_s(m_initParam.path, sizeof(m_initParam.path), in->path,
                                   strnlen(in->path, sizeof(in->path) - 1));
  if (copied != EOK) {
    MEDIA_LOG(kLogError, "strncpy_s error: %d", copied);
  }
  m_initParam.whiteboardMode = in->whiteboardMode;
  m_initParam.lastWord = in->lastWord;
  MEDIA_LOG(kLogInfo, "set devType: %u", m_initParam.devType);
}

void CRTCAuxManager::AuxSetLogParams(const MEDIA_LOG_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "fullLog is null");
    return;
  }
  // The directory as the media logs take it (the text, or the pointer the
  // record names), with its '/'.
  const char* source = (params->pathKind == 1) ? params->pathPointer : params->logPath;
  char directory[sizeof(AuxLogConfig::logDir)] = {};
  if (source != nullptr) {
    // Two bytes are held back, one for an added '/' and one for the terminator. The embedded text
    // is also bounded by its own array, as it may lack a terminator.
    const size_t limit = (params->pathKind == 1) ? sizeof(directory) - 2 : sizeof(params->logPath);
    const size_t length = strnlen(source, std::min(limit, sizeof(directory) - 2));
    std::memcpy(directory, source, length);
    // The length test avoids reading before the array and keeps an empty directory empty.
    // "/var/log" becomes "/var/log/", while "/var/log/" stays as it is.
    if (length > 0 && directory[length - 1] != '/') {
      directory[length] = '/';
    }
  }
  AuxLogConfig config{};
  {
    std::lock_guard<std::mutex> hold(m_recordLock);
    // Megabytes to kilobytes: 10 becomes 10240.
    m_logConfig.maxSize = params->logSizeMB * 1024u;
    m_logConfig.level = params->logLevel;
    m_logConfig.enabled = 1;
    const errno_t copied = strcpy_s(m_logConfig.logDir, sizeof(m_logConfig.logDir), directory);
    if (copied != EOK) {
      MEDIA_LOG(kLogError, "strcpy_s is error: %d", copied);
    }
    // The settings are copied out under the lock, so the module paths can be built and set after
    // it is released.
    config = m_logConfig;
  }
  static const char* const kModules[] = {"aux_normal", "aux_oper"};
  for (const char* module : kModules) {
    char path[sizeof(config.logDir)] = {};
    const int written = sprintf_s(path, sizeof(path), "%s%s%s.txt", config.logDir, "/", module);
    // A path that cannot be built ends the whole call, so the modules after it keep their old
    // paths.
    if (written < 0) {
      MEDIA_LOG(kLogError, "sprintf_s is error: %d", written);
      return;
    }
    UpdateLogPath(module, path);
  }
}

// Returns 0 once the conference handle exists and 1 otherwise. The structure starts zeroed, so
// members not assigned here go to the library as 0.
int32_t CRTCAuxManager::AuxJoinConf() {
  WujConfInfo info{};
  info.winClientType = kAuxWinClientType;
  info.magFlag = ConfigWord(kItemMagFlag);
  info.h264Flag = ConfigWord(kItemH264Flag);
  info.customH264 = ConfigWord(kItemCustomH264);
  info.h264CpuLevel = ConfigItem(kItemH264CpuLevel);
  info.value_1004 = ConfigWord(kItemJoinWord1004);
  info.value_1008 = ConfigWord(kItemJoinWord1008);
  info.custom_thread_type = ConfigItem(kItemCustomThreadType);
  info.limit_thread_num = ConfigWord(kItemLimitThreadNum);
  // The switch only matters when no number is configured: number 0 with the switch on gives 1,
  // number 4 stays 4 either way, and 0 with the switch off stays 0.
  if (info.limit_thread_num == 0 && ConfigItem(kItemLimitThreadSwitch) != 0) {
    info.limit_thread_num = 1;
  }
  info.anno_dynamic_bg = ConfigWord(kItemAnnoDynamicBg);
  info.display_anno_name = ConfigWord(kItemDisplayAnnoName);
  info.devType = kAuxDevType;
  MEDIA_LOG(kLogInfo, "join conf, devType: %u", info.devType);

  uint64_t handle = 0;
  const uint32_t ret = WUJ_CONF(wuj_conf_new, AuxConfMsgCallback, &info, kAuxConfNewOption, &handle);
  // Stored before the result is tested, so a join that yields handle 0 also replaces the handle of
  // an earlier one.
  m_confHandle.store(handle);
  SetWbConfHandle(handle);
  if (handle == 0 || ret != 0) {
    MEDIA_LOG(kLogError, "wuj_conf_new error: %d", static_cast<int32_t>(ret));
    return 1;
  }
  uint32_t sessionId = 0;
  // The media session is separate from the conference handle: if it cannot be created the join
  // still returns 0, and m_streamSessionId is left unchanged.
  if (CMediaAux::CreateMediaObject(&sessionId) == 0) {
    m_streamSessionId.store(sessionId);
  }
  MEDIA_LOG(kLogInfo, "create stream session: %u", m_streamSessionId.load());
  return 0;
}

// Lets the application hear of a join once, whichever of the two steps is reported first.
// Negotiation followed by session set-up sends one event, at the negotiation; session set-up alone
// sends one and silences all later reports. LeaveConf resets the state for the next join.
void CRTCAuxManager::AuxJoinConfNotifyUI(uint32_t notifyType) {
  const uint32_t reported = m_joinConfNotifyType.load();
  MEDIA_LOG(kLogInfo, "notifyType: %d, m_joinConfNotifyType: %d", static_cast<int32_t>(notifyType),
            static_cast<int32_t>(reported));
  if (reported == kAuxJoinNotifyInitSession) {
    MEDIA_LOG(kLogInfo, "notifyType is INIT_SESSION, already notify ui. return.");
    return;
  }
  // The event already went out with the negotiation, so only the state moves on, and from then on
  // the test above ends every call.
  if (reported == kAuxJoinNotifyGetNego && notifyType == kAuxJoinNotifyInitSession) {
    MEDIA_LOG(kLogInfo, "notifyType is GET_NEGO. already notify ui. return.");
    m_joinConfNotifyType.store(kAuxJoinNotifyInitSession);
    return;
  }
  static_assert(sizeof(AuxJoinProgress) == kAuxJoinProgressSize, "join progress is 16 bytes");
  // On the heap because the event's taker owns the block. If the allocation fails the state is not
  // changed, so a later report can still send the event.
  AuxJoinProgress* progress = static_cast<AuxJoinProgress*>(std::malloc(sizeof(AuxJoinProgress)));
  if (progress == nullptr) {
    MEDIA_LOG(kLogError, "malloc fail");
    return;
  }
  *progress = AuxJoinProgress{m_confHandle.load(), 1, 0};
  NotifyAuxEvent(kAuxSubCodeJoinProgress, 0, 0, progress, static_cast<int32_t>(sizeof(AuxJoinProgress)));
  m_joinConfNotifyType.store(notifyType);
}

void CRTCAuxManager::AuxGetNegotiateData(void* record) {
  AuxNegotiateData* out = static_cast<AuxNegotiateData*>(record);
  if (out == nullptr) {
    return;
  }
  GetLocalNegotiateData(m_confHandle.load(), out, AuxNegotiateMsgCallback, WhiteboardMode());
  MEDIA_LOG(kLogInfo, "codecNum: %u", out->decCodecNum);
  // The second bound is needed because GetLocalNegotiateData can return early and leave the
  // caller's own count, which may exceed the array.
  for (uint32_t i = 0; i < out->decCodecNum && i < kAuxNegotiateCodecs; ++i) {
    const AuxNegotiateCodec& codec = out->decCodec[i];
    MEDIA_LOG(kLogInfo, "pt: %u, type: %u, svcLevel: %u, mfs: %u, mmbps: %u", codec.pt, codec.type, codec.svcLevel,
              codec.mfs, codec.mmbps);
  }
  // Taken only now: WhiteboardMode above locks the same non-recursive mutex, so holding it from
  // the start would deadlock.
  std::lock_guard<std::mutex> hold(m_recordLock);
  m_negotiateData = *out;
}

// Keeps a copy of the parameters so that the overload without arguments can repeat the session
// set-up later. The results of the library calls are ignored, and the stream settings are applied
// in either case.
void CRTCAuxManager::AuxInitSession(const void* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "param is null.");
    return;
  }
  const AuxSessionParam* param = static_cast<const AuxSessionParam*>(record);
  MEDIA_LOG(kLogInfo, "m_qelRoomId %u", param->sessionId);
  {
    // Covers the store alone and is released before the calls into the library.
    std::lock_guard<std::mutex> hold(m_recordLock);
    m_sessionParam = *param;
  }
  m_qelRoomId.store(param->sessionId);
  const uint64_t handle = m_confHandle.load();
  (void)InitSession(handle, param);
  (void)::UpdateConfRunningMode(handle, ConfigItem(kItemConfRunningMode));
  ApplyStreamSettings();
}

void CRTCAuxManager::AuxInitSession() {
  // Works on a copy, since the other overload locks m_recordLock and writes the stored record
  // itself.
  const AuxSessionParam param = SessionParam();
  AuxInitSession(&param);
}

// Passes the settings kept in this manager to the current media session: send callback,
// error-correction type and SRTP keys. Values set before the session existed reach it here.
void CRTCAuxManager::ApplyStreamSettings() {
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session == nullptr) {
    MEDIA_LOG_FUNC("AuxInitSession", kLogError, "dataconf media is invalid");
    return;
  }
  session->UpdateSendCb(m_sendPktCallback.load());
  session->UpdateFec(m_antiType.load());
  const MEDIA_SRTP_PARAMS keys = SrtpParam();
  session->ConfigSrtpInfo(m_srtpEnable.load(), &keys);
  // Gives back the reference held since GetMediaObject; every path that got a session has to do
  // this once.
  session->DecRef();
}

// Closes the streams first, then ends the library session and finally leaves the conference. The
// global UnInitSession is called with a leading `::`, without which the name would resolve to this
// method and recurse.
void CRTCAuxManager::UnInitSession(uint32_t reinit) {
  MEDIA_LOG(kLogInfo, "UnInitSession");
  {
    CRTCAutoLock hold(&m_auxInfoLock);
    m_auxInfoPrepared = 0;
  }
  // Cleared before the streams close, so a start still waiting does not carry over into a later
  // session.
  m_pendingStart.store(0);
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session != nullptr) {
    MEDIA_LOG(kLogWarning, "Close Down Stream");
    (void)session->CloseDownStreamAll();
    MEDIA_LOG(kLogWarning, "Close Up Stream");
    (void)session->CloseUpStream();
    session->DecRef();
  }
  ::UnInitSession(m_confHandle.load(), reinit);
  // Comes last because it zeroes the session id and conference handle that the steps above read.
  LeaveConf();
}

void CRTCAuxManager::LeaveConf() {
  // Both values are read up front, as the members are reset below while the release and the
  // deletion still need them.
  const uint32_t sessionId = m_streamSessionId.load();
  const uint64_t handle = m_confHandle.load();
  MEDIA_LOG(kLogInfo, "LeaveConf. m_streamSessionId: %u, m_confHandle: %u", sessionId,
            static_cast<uint32_t>(handle));
  (void)WUJ_CONF(wuj_conf_release, handle);
  CMediaAux::DeleteMediaObject(sessionId);
  m_streamSessionId.store(0);
  m_confHandle.store(0);
  // Without this reset AuxJoinConfNotifyUI would treat the next join as already reported.
  m_joinConfNotifyType.store(kAuxJoinNotifyNone);
}

// `data` must come from the malloc family or be null. The caller gives it up in both outcomes: on
// true the taker owns it, on false it has already been freed, so a caller must neither use nor
// free it again.
bool CRTCAuxManager::NotifyAuxEvent(int32_t subCode, int32_t value1, int32_t value2, void* data, int32_t dataLen) {
  MEDIA_AUX_EVENT_INFO info{};
  info.auxEventType = static_cast<uint32_t>(subCode);
  info.value = static_cast<uint32_t>(value1);
  info.value2 = static_cast<uint32_t>(value2);
  info.payload = data;
  info.payloadLength = static_cast<uint32_t>(dataLen);
  // The block belongs to whoever takes the event; with nobody registered to
  // take it, it would be lost.
  if (!HandleExternalEvent(kAuxEventId, 0, &info, static_cast<uint32_t>(kAuxEventInfoSize))) {
    std::free(data);
    return false;
  }
  return true;
}

// A static function because the library takes a plain function pointer; the singleton stands in
// for a context argument. The value words change signedness on the way to ReceiveMsg, which also
// receives the messages of the negotiation callback.
void CRTCAuxManager::AuxConfMsgCallback(uint64_t confHandle, uint32_t msgId, uint32_t value1, int64_t value2,
                                        const void* data, uint32_t length) {
  GetInstance()->ReceiveMsg(confHandle, msgId, static_cast<int32_t>(value1), static_cast<uint64_t>(value2), data,
                            length);
}

void CRTCAuxManager::AuxNegotiateMsgCallback(uint64_t confHandle, uint32_t msgId, uint32_t value1, int64_t value2,
                                             const void* data, uint32_t length) {
  GetInstance()->ReceiveMsg(confHandle, msgId, static_cast<int32_t>(value1), static_cast<uint64_t>(value2), data,
                            length);
}

// ---- copies of the stored records ----

AuxLogConfig CRTCAuxManager::LogConfig() const {
  // Returned by value, so the caller works on a snapshot and holds no lock while using it.
  std::lock_guard<std::mutex> hold(m_recordLock);
  return m_logConfig;
}

AuxSessionParam CRTCAuxManager::SessionParam() const {
  std::lock_guard<std::mutex> hold(m_recordLock);
  return m_sessionParam;
}

AuxNegotiateData CRTCAuxManager::NegotiateData() const {
  std::lock_guard<std::mutex> hold(m_recordLock);
  return m_negotiateData;
}

uint32_t CRTCAuxManager::WhiteboardMode() const {
  std::lock_guard<std::mutex> hold(m_recordLock);
  return m_initParam.whiteboardMode;
}

// Needed because the singleton is never destroyed and would carry state from one test to the next.
// It only resets members: no conference is released and no media session deleted, so those must be
// ended beforehand.
void CRTCAuxManager::ResetForTesting() {
  m_shareStarted.store(0);
  {
    CRTCAutoLock hold(&m_auxInfoLock);
    m_auxInfo = AuxShareInfo{};
    m_auxInfoPrepared = 0;
  }
  m_confHandle.store(0);
  m_streamSessionId.store(0);
  m_qelRoomId.store(0);
  m_codecType.store(0);
  m_motionType.store(0);
  m_sendPktCallback.store(nullptr);
  m_antiType.store(0);
  m_srtpEnable.store(0);
  m_joinConfNotifyType.store(0);
  m_needWatch.store(0);
  m_pendingStart.store(0);
  m_emptyPktSendCallback.store(nullptr);
  m_recvMaxBandwidth.store(0);
  // Taken after m_auxInfoLock has been released, so the two locks are never nested here, and held
  // to the end for all the plain records below.
  std::lock_guard<std::mutex> hold(m_recordLock);
  m_logConfig = AuxLogConfig{};
  m_initParam = AuxInitParam{};
  m_negotiateData = AuxNegotiateData{};
  m_startShareParams = AuxStartShareParams{};
  std::memset(m_sharedCameraName, 0, sizeof(m_sharedCameraName));
  std::memset(m_sharedCameraId, 0, sizeof(m_sharedCameraId));
  m_castShareParam = AuxCastShareParam{};
  m_srtpParam = MEDIA_SRTP_PARAMS{};
  m_sessionParam = AuxSessionParam{};
  m_downStreamInfo = AuxDownStreamInfo{};
}
