/*
 * Holds the video switches as independent atomics, next to helpers for log text, record strings,
 * byte order and platform references. The exported MEDIA_ setters at the end forward to the
 * internal setters, which log the value; those that store it do so without a range check. Three of
 * the internal setters only log, as nothing is kept for their setting. Platform references go
 * through two installed function pointers that start out null.
 */
#include "media/common/media_utils.h"

#include <atomic>
#include <cstring>

#include "media/api/rtc_media_api.h"
#include "media/common/media_log.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kDefaultKeyFrameInterval = 3600;

// Relaxed access is enough for the switches: each stands alone and no other data is published
// through it. Two switches set one after the other may be seen in either order by another thread.
std::atomic<uint32_t> g_encodedStreamEnabled{0};
std::atomic<uint32_t> g_hardCodecForced{0};
std::atomic<uint32_t> g_h265Disabled{0};
std::atomic<uint32_t> g_defaultResolutionMode{1};
std::atomic<uint32_t> g_keyFrameInterval{kDefaultKeyFrameInterval};
std::atomic<uint32_t> g_supportMaxStream{1};

std::atomic<MediaPlatformRefFunc> g_retainPlatformObject{nullptr};
std::atomic<MediaPlatformRefFunc> g_releasePlatformObject{nullptr};

// How many characters of a text of `length` stay readable at each end.
struct MaskSpan {
  uint32_t keepHead;
  uint32_t keepTail;
};

// How much stays readable grows with the length: of 3 characters none, of 5 the first, of 13 the
// first and the last, of 14 the first two and the last three. For a non-empty text, head and tail
// together stay shorter than the text, so they cannot overlap.
MaskSpan MaskSpanFor(uint32_t length) {
  if (length <= 3) {
    return {0, 0};
  }
  if (length <= 5) {
    return {1, 0};
  }
  if (length <= 13) {
    return {1, 1};
  }
  return {2, 3};
}

}  // namespace

void Media_SetEnableEncodedStream(uint32_t enabled) {
  MEDIA_LOG(kLogInfo, "enabled: %d", static_cast<int32_t>(enabled));
  g_encodedStreamEnabled.store(enabled, std::memory_order_relaxed);
}

void Media_SetHardCodecForced(uint32_t isForced) {
  MEDIA_LOG(kLogInfo, "isForced: %d", static_cast<int32_t>(isForced));
  g_hardCodecForced.store(isForced, std::memory_order_relaxed);
}

void Media_SetH265Disabled(uint32_t isDisabled) {
  MEDIA_LOG(kLogInfo, "isDisabled: %d", static_cast<int32_t>(isDisabled));
  g_h265Disabled.store(isDisabled, std::memory_order_relaxed);
}

void MediaVideoSetResolutionMode(uint32_t mode) {
  MEDIA_LOG(kLogInfo, "mode: %d", static_cast<int32_t>(mode));
  // The sense is turned round: mode 0 switches the default mode on and any other value switches it
  // off.
  g_defaultResolutionMode.store(mode == 0 ? 1 : 0, std::memory_order_relaxed);
}

void Media_SetKeyFrameInterval(uint32_t keyFrameInterval) {
  MEDIA_LOG(kLogInfo, "keyFrameInterval: %d", static_cast<int32_t>(keyFrameInterval));
  g_keyFrameInterval.store(keyFrameInterval, std::memory_order_relaxed);
}

void Media_SetSupportMaxStream(uint32_t isSupport) {
  MEDIA_LOG(kLogInfo, "isSupport: %d", static_cast<int32_t>(isSupport));
  g_supportMaxStream.store(isSupport, std::memory_order_relaxed);
}

void Media_SetSupportHdSvc(uint32_t isSupport) {
  MEDIA_LOG(kLogInfo, "isSupport: %d", static_cast<int32_t>(isSupport));
}

void Media_SetEnableFHD(uint32_t isSupport) {
  MEDIA_LOG(kLogInfo, "isSupport: %d", static_cast<int32_t>(isSupport));
}

void Media_SetKorvixCodeTableType(uint32_t korvixCodeTableType) {
  // Only the default code table exists on this platform, so no type (known
  // ones 0 to 5, or any other) changes what the encoders use.
  MEDIA_LOG(kLogInfo, "korvixCodeTableType: %d", static_cast<int32_t>(korvixCodeTableType));
}

uint32_t Media_IsEncodedStreamEnabled() {
  return g_encodedStreamEnabled.load(std::memory_order_relaxed);
}
uint32_t Media_IsH265Disabled() { return g_h265Disabled.load(std::memory_order_relaxed); }
uint32_t Media_GetKeyFrameInterval() { return g_keyFrameInterval.load(std::memory_order_relaxed); }
uint32_t Media_GetSupportMaxStream() { return g_supportMaxStream.load(std::memory_order_relaxed); }
uint32_t Media_IsDefaultResolutionMode() {
  return g_defaultResolutionMode.load(std::memory_order_relaxed);
}

uint32_t Media_IsHardEncoderForced() {
  // The item is looked up only while forcing is on, and again on each call.
  if (g_hardCodecForced.load(std::memory_order_relaxed) == 0) {
    return 0;
  }
  const int32_t scope = WujGetGlobalInt32CfgWithDefVal(kCfgHardCodecForcedScope, 0);
  // The default of 0 forces both codecs; 2 leaves the encoder free, and a value such as 3 forces
  // neither.
  return (scope == 0 || scope == 1) ? 1 : 0;
}

uint32_t Media_IsHardDecoderForced() {
  if (g_hardCodecForced.load(std::memory_order_relaxed) == 0) {
    return 0;
  }
  const int32_t scope = WujGetGlobalInt32CfgWithDefVal(kCfgHardCodecForcedScope, 0);
  return (scope == 0 || scope == 2) ? 1 : 0;
}

uint32_t Media_GetKorvixCodeTableType() { return 0; }

uint32_t Media_IsAndroidSmartRooms() {
  MEDIA_LOG_FUNC("Media_IsAndroidSmartRooms", kLogInfo, "cur device is not android device");
  return 0;
}
// Both variants forward, so their log line carries the name Media_IsAndroidSmartRooms.
uint32_t Media_IsAndroidSmartRoomsEnc() { return Media_IsAndroidSmartRooms(); }
uint32_t Media_IsAndroidSmartRoomsSvc() { return Media_IsAndroidSmartRooms(); }

// Only the six switches go back; installed platform functions stay as they are.
void Media_ResetSwitchesForTesting() {
  g_encodedStreamEnabled.store(0);
  g_hardCodecForced.store(0);
  g_h265Disabled.store(0);
  g_defaultResolutionMode.store(1);
  g_keyFrameInterval.store(kDefaultKeyFrameInterval);
  g_supportMaxStream.store(1);
}

void CheckSafeFuncRet(const char* callerText, const char* functionText, int32_t errorCode,
                      int32_t unused) {
  (void)unused;
  if (errorCode == 0) {
    return;
  }
  // A null text is replaced by an empty one, since %s must not be given a null pointer.
  MEDIA_LOG(kLogError, "err>>%s %s failed, err=%d", callerText != nullptr ? callerText : "",
            functionText != nullptr ? functionText : "", errorCode);
}

int32_t Media_FilterSensitiveWord(const char* source, char* target, uint32_t targetSize) {
  if (source == nullptr || target == nullptr || targetSize == 0) {
    return 1;
  }
  // Bounded: the length matters only while it is below targetSize.
  const size_t length = strnlen(source, targetSize);
  // strnlen answers targetSize when it finds no terminator in that range. A target of 8 therefore
  // takes texts of 1 to 7 characters, which leaves room for the terminator.
  if (length == 0 || length >= targetSize) {
    return 1;
  }
  const int ret = strncpy_s(target, targetSize, source, targetSize - 1);
  if (ret != EOK) {
    MEDIA_LOG(kLogError, "secure func return err:%d", ret);
  }
  const MaskSpan span = MaskSpanFor(static_cast<uint32_t>(length));
  // The copy is masked in place, so its length stays visible. Of 11 characters, indexes 1 to 9
  // become stars; the terminator is not touched.
  for (size_t i = span.keepHead; i + span.keepTail < length; ++i) {
    target[i] = '*';
  }
  return 0;
}

void Media_StrAppendInt(std::string& text, uint64_t value) {
  // The largest 64-bit value has 20 digits; with two quotes and the terminator it takes 23 bytes.
  char buffer[30] = {0};
  const int ret = snprintf_s(buffer, sizeof(buffer), sizeof(buffer) - 1, "\"%llu\"",
                             static_cast<unsigned long long>(value));
  if (ret < 0) {
    MEDIA_LOG(kLogError, "secure func return err:%d", ret);
  }
  text += ',';
  text += buffer;
}

void Media_StrAppendDouble(std::string& text, double value) {
  char buffer[128] = {0};
  const int ret = snprintf_s(buffer, sizeof(buffer), sizeof(buffer) - 1, "\"%.2f\"", value);
  if (ret < 0) {
    MEDIA_LOG(kLogError, "secure func return err:%d", ret);
  }
  text += ',';
  text += buffer;
}

void Media_StrAppendString(std::string& text, const char* value) {
  if (value == nullptr) {
    // No comma is added either, so a null drops the entry and later entries move up one place;
    // pass an empty text to keep the place.
    return;
  }
  text += ",\"";
  text += (value[0] == '\0') ? "-" : value;
  text += '"';
}

// Both directions are the same unconditional swap, which suits a little-endian host: 0x11223344
// becomes 0x44332211.
uint32_t Media_Htonl(uint32_t value) { return __builtin_bswap32(value); }
uint32_t Media_Ntohl(uint32_t value) { return __builtin_bswap32(value); }

void Media_SetPlatformRefFuncs(MediaPlatformRefFunc retain, MediaPlatformRefFunc release) {
  g_retainPlatformObject.store(retain);
  g_releasePlatformObject.store(release);
}

void Media_RetainPlatformObject(void* object) {
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // installs a new one in between.
  MediaPlatformRefFunc retain = g_retainPlatformObject.load();
  if (object != nullptr && retain != nullptr) {
    retain(object);
  }
}

void Media_ReleasePlatformObject(void* object) {
  MediaPlatformRefFunc release = g_releasePlatformObject.load();
  if (object != nullptr && release != nullptr) {
    release(object);
  }
}

// ---- exports ----

extern "C" {

int32_t MEDIA_SetEnableEncodedStream(uint32_t enable) {
  Media_SetEnableEncodedStream(enable);
  MEDIA_LOG(kLogInfo, "Leave enable =%d", static_cast<int32_t>(enable));
  return 0;
}

int32_t MEDIA_SetHardCodecForced(uint32_t isForced) {
  Media_SetHardCodecForced(isForced);
  MEDIA_LOG(kLogInfo, "Leave isForced =%d", static_cast<int32_t>(isForced));
  return 0;
}

int32_t MEDIA_SetH265Disabled(uint32_t isDisabled) {
  Media_SetH265Disabled(isDisabled);
  MEDIA_LOG(kLogInfo, "Leave isDisabled =%d", static_cast<int32_t>(isDisabled));
  return 0;
}

int32_t MEDIA_SetVideoResolutionMode(uint32_t mode) {
  MediaVideoSetResolutionMode(mode);
  return 0;
}

int32_t MEDIA_SetKeyFrameInterval(uint32_t keyFrameInterval) {
  Media_SetKeyFrameInterval(keyFrameInterval);
  return 0;
}

int32_t MEDIA_SetSupportHdSvc(uint32_t isSupport) {
  Media_SetSupportHdSvc(isSupport);
  MEDIA_LOG(kLogInfo, "Leave");
  return 0;
}

int32_t MEDIA_SetEnableFHD(uint32_t enable) {
  MEDIA_LOG(kLogInfo, "enable =%d", static_cast<int32_t>(enable));
  Media_SetEnableFHD(enable);
  return 0;
}

int32_t MEDIA_SetKorvixCodeTableType(uint32_t type) {
  Media_SetKorvixCodeTableType(type);
  MEDIA_LOG(kLogInfo, "Leave");
  return 0;
}

int32_t Media_SetEnableCHRParam(uint32_t enable) {
  MEDIA_LOG(kLogInfo, "Media_SetEnableCHRParam, enabled: %d", static_cast<int32_t>(enable));
  // Collecting the quality records replaces the io log.
  if (enable != 0) {
    // Acts on each call, not just on a change, as no earlier setting is kept here.
    MediaLog_CloseIoLog();
  } else {
    OpenIoLog();
  }
  return 0;
}

}  // extern "C"
