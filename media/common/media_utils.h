// Process-wide video switches and the small utilities every media source
// file uses: the check of bounds-checked results, the masking of sensitive
// text for logs, the appenders that build dot-data strings, byte order, and
// the platform reference counting of objects the application hands in.
//
// The switches are single words without a lock: the application sets them
// before it opens the streams that read them, and a read racing a write sees
// the old or the new value. The exported setters are in
// media/api/rtc_media_api.h; the lock classes are in media_lock.h.
#ifndef MEDIA_COMMON_MEDIA_UTILS_H
#define MEDIA_COMMON_MEDIA_UTILS_H

#include <cstdint>
#include <string>

// The shape of the event functions that the layer hands to its audio, video
// and data-conference objects: (event id, parameter, data, length) -> 0.
typedef int32_t (*MediaEventFunc)(uint32_t eventId, uint32_t param, void* data, uint32_t length);

// Platform configuration item selecting which codecs the forced-hardware
// switch forces: 0 both, 1 encoder only, 2 decoder only.
constexpr uint32_t kCfgHardCodecForcedScope = 48;

// ---- switch setters (each logs its value on "qel_media") ----
void Media_SetEnableEncodedStream(uint32_t enabled);
void Media_SetHardCodecForced(uint32_t isForced);
void Media_SetH265Disabled(uint32_t isDisabled);
void MediaVideoSetResolutionMode(uint32_t mode);
void Media_SetKeyFrameInterval(uint32_t keyFrameInterval);
void Media_SetSupportMaxStream(uint32_t isSupport);
void Media_SetSupportHdSvc(uint32_t isSupport);
void Media_SetEnableFHD(uint32_t isSupport);
void Media_SetKorvixCodeTableType(uint32_t korvixCodeTableType);

// ---- getters ----
uint32_t Media_IsEncodedStreamEnabled();
uint32_t Media_IsH265Disabled();
uint32_t Media_GetKeyFrameInterval();
uint32_t Media_GetSupportMaxStream();
uint32_t Media_IsDefaultResolutionMode();
// 1 when forcing is on and item 48 selects the encoder (0 or 1).
uint32_t Media_IsHardEncoderForced();
// 1 when forcing is on and item 48 selects the decoder (0 or 2).
uint32_t Media_IsHardDecoderForced();
// Always the default code table (0) on this platform.
uint32_t Media_GetKorvixCodeTableType();
// No device of the smart-room class exists on this platform: each logs so
// and answers 0.
uint32_t Media_IsAndroidSmartRooms();
uint32_t Media_IsAndroidSmartRoomsEnc();
uint32_t Media_IsAndroidSmartRoomsSvc();

// Test control: every switch back to its value at load.
void Media_ResetSwitchesForTesting();

// ---- utilities ----

// Logs "err>>%s %s failed, err=%d" when `errorCode` (a bounds-checked
// function's result) is not 0. `unused` is ignored.
void CheckSafeFuncRet(const char* callerText, const char* functionText, int32_t errorCode,
                      int32_t unused);

// Writes a masked copy of `source` into `target` for logging: short texts are
// masked whole, longer ones keep one or two leading and up to three trailing
// characters. 0 written; 1 without writing for a null pointer, an empty
// source or a source of `targetSize` characters or more. Writes nothing
// beyond the source's terminator.
int32_t Media_FilterSensitiveWord(const char* source, char* target, uint32_t targetSize);

// Dot-data appenders: ,"<value>" with the value as an unsigned decimal, with
// two decimals, or as text ("-" when empty; a null value appends nothing).
void Media_StrAppendInt(std::string& text, uint64_t value);
void Media_StrAppendDouble(std::string& text, double value);
void Media_StrAppendString(std::string& text, const char* value);

// Reverse the byte order of a 32-bit value.
// The low 16 bits of an address: how log lines name an object without
// printing a whole pointer.
inline uint32_t Low16(const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) & 0xFFFFu);
}

uint32_t Media_Htonl(uint32_t value);
uint32_t Media_Ntohl(uint32_t value);

// The platform's reference counting of the objects the application hands in
// (render views). Until the platform layer installs its functions, taking and
// dropping a reference does nothing.
typedef void (*MediaPlatformRefFunc)(void* object);
void Media_SetPlatformRefFuncs(MediaPlatformRefFunc retain, MediaPlatformRefFunc release);
void Media_RetainPlatformObject(void* object);
void Media_ReleasePlatformObject(void* object);

#endif  // MEDIA_COMMON_MEDIA_UTILS_H
