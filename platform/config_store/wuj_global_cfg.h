// Stand-in for the platform configuration store: numbered global items that
// nearly every subsystem reads with a default of its own at the call site.
//
// The store is an in-process map from item id to bytes. Every function may be
// called from any thread. Callbacks registered for an item run synchronously
// on the thread that set the item, after the store's lock is released, so a
// callback may read (or even set) items itself.
#ifndef PLATFORM_CONFIG_STORE_WUJ_GLOBAL_CFG_H
#define PLATFORM_CONFIG_STORE_WUJ_GLOBAL_CFG_H

#include <cstdint>

#include "platform/rtc_export.h"

extern "C" {

// Called after item `id` was set; `user` is the pointer given at registration.
typedef void (*WujGlobalCfgCallback)(uint32_t id, void* user);

// Copies item `id` into `buf`. Answers 0 on success; 1 when the item is
// absent; 2 when `buf` is null or `len` is smaller than the stored bytes. On
// any failure the buffer is left untouched.
RTC_EXPORT int WujGetGlobalCfg(uint32_t id, void* buf, uint32_t len);

// The item read as a 32-bit integer (host order); `def` when it is absent or
// holds fewer than 4 bytes.
RTC_EXPORT int32_t WujGetGlobalInt32CfgWithDefVal(uint32_t id, int32_t def);

// Stores `len` bytes of `buf` as item `id` (replacing any earlier value), then
// runs the callbacks registered for `id`. Answers 0, or 2 when `buf` is null
// with a non-zero length. A zero length stores an empty item.
RTC_EXPORT int WujSetGlobalCfg(uint32_t id, const void* buf, uint32_t len);

// Registers `cb` to run after every set of item `id`. Answers 0, or 2 for a
// null callback. Registering the same pair twice keeps one registration.
RTC_EXPORT int WujGlobalCfgAddCallback(uint32_t id, WujGlobalCfgCallback cb, void* user);

// Test control: forgets every item and every callback.
RTC_EXPORT void WujGlobalCfgReset(void);

}  // extern "C"

// Convenience for C++ callers: stores a 32-bit integer item.
inline int WujSetGlobalInt32Cfg(uint32_t id, int32_t value) {
  return WujSetGlobalCfg(id, &value, sizeof(value));
}

#endif  // PLATFORM_CONFIG_STORE_WUJ_GLOBAL_CFG_H
