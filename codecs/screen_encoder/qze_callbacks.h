/* The caller's functions that the screen-content encoder calls: the log
 * sink and the allocation pair. Shared by the interface and the runtime
 * services. */
#ifndef CODECS_SCREEN_ENCODER_QZE_CALLBACKS_H
#define CODECS_SCREEN_ENCODER_QZE_CALLBACKS_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* (source file name, line, level 1 error .. 4 debug, format, argument list);
 * the result is ignored. */
typedef int32_t (*QZE_LogCallback)(const char* file, int32_t line, int32_t level,
                                   const char* format, va_list args);
/* The first argument is the encoder's channelId. */
typedef void* (*QZE_MemAllocFunc)(uint32_t channelId, uint64_t size);
typedef void (*QZE_MemFreeFunc)(uint32_t channelId, void* block);

#ifdef __cplusplus
}
#endif

#endif /* CODECS_SCREEN_ENCODER_QZE_CALLBACKS_H */
