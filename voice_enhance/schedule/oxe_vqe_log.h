// The voice enhancement's process-wide log printer and notification raise.
// One level mask (initially 0) and one output function (initially a printer
// to standard output) serve every instance; a record is written only when
// its level shares a bit with the mask. Each written record is one line
// "%u-%02u-%02u %02u:%02u:%02u(%03u)  [%u]  ---- [%s:%d][%s] %s" of at most
// 255 characters. The settings and the notification callback are atomics,
// so they may be changed from any thread.
#ifndef VOICE_ENHANCE_SCHEDULE_OXE_VQE_LOG_H
#define VOICE_ENHANCE_SCHEDULE_OXE_VQE_LOG_H

#include <cstdarg>
#include <cstdint>

#include "voice_enhance/schedule/oxe_vqe_types.h"

// Levels used by the library.
constexpr uint32_t kAudioVqeVoiceLogWarning = 2;
constexpr uint32_t kAudioVqeVoiceLogInfo = 4;

// Replaces the mask and the output function (null restores the default
// printer).
void AudioVqeVoiceLogSetConfig(int32_t mask, OXE_VqeLogOutput output);

// Writes one record through the output function when the mask allows it.
void AudioVqeVoiceLogWrite(uint32_t level, const char* file, int line, const char* function,
                           const char* format, ...) __attribute__((format(printf, 5, 6)));

// Formats a message into `message` (1,024 bytes). A message that had to be
// cut ends in "...\n"; one the formatter emptied stays empty.
void AudioVqeVoiceLogFormatMessage(char* message, const char* format, va_list args);

#define VQE_LOG(level, ...) \
  AudioVqeVoiceLogWrite((level), __FILE__, __LINE__, __func__, __VA_ARGS__)
#define VQE_LOG_AS(level, function, ...) \
  AudioVqeVoiceLogWrite((level), __FILE__, __LINE__, (function), __VA_ARGS__)

// Calls the registered notification callback synchronously: -2 for a type
// outside 1..8, -3 when no callback is registered, else 0.
int32_t AudioVqeVoiceNotify(uint32_t type, void* value);
void AudioVqeVoiceSetNotifyCallback(OXE_VqeNotifyCallback callback);

// The process-wide howling state value read by the howling control.
int32_t AudioVqeVoiceHowlingState();
void AudioVqeVoiceSetHowlingState(int32_t value);

#endif  // VOICE_ENHANCE_SCHEDULE_OXE_VQE_LOG_H
