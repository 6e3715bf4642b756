// The audio engine's public interface: the flat OXE_ functions the media
// layer's audio objects call. There is one engine per process; all of its
// state is module-level.
//
// Conventions every entry shares: 0 on success, -1 on failure with the code
// stored as the engine's last error (a few entries return the code itself);
// each entry writes "--> name" on entry, "<-- name" on success and
// "!!<--Error occur (%x): %s" at level 1 on failure into the engine log
// (module "OXE_MediaEngine"). Engine codes: 2 invalid parameter, 3 invalid
// channel, 5 not initialised, 6 already or not in that state, 7 not supported,
// 8 log setting failed, 9 capture failed to start; module codes carry their
// module in the upper byte (0x10xx run state, 0x20xx device layer and chain,
// 0x30xx mixer, 0x40xx streams, 0x43xx transport, 0x60xx codec table, 0x70xx
// files, 0x80xx quality monitor); 0xF001 "not available" comes from a module
// that has not landed.
//
// Lifecycle: OXE_Init counts; only the first call initialises. Every
// successful OXE_Init is balanced by one OXE_Terminate; the last one tears the
// engine down. Any thread may call the entries; the caller makes the first
// OXE_Init from one thread.
#ifndef AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_H
#define AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_H

#include <stdint.h>

#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_ERR_OK 0
#define OXE_ERR_INVALPARAM 2
#define OXE_ERR_INVALCHANNELID 3
#define OXE_ERR_UNINITIALIZE 5
#define OXE_ERR_STATE 6
#define OXE_ERR_NOTSUPPORT 7
#define OXE_ERR_LOG 8
#define OXE_ERR_CAPTURE_START 9
// What a neighbour answers while the module that would do the work has not
// landed (audio_engine_pending.cc lists them). Outside every module's range.
#define OXE_ERR_NOT_AVAILABLE 0xF001

#define OXE_PATH_LEN 260
#define OXE_DEVICE_NAME_LEN 32

// The init record. Only the fields `iParaNum` says are present are read.
typedef struct OXE_InitParams {
  int32_t iParaNum;                    // valid fields that follow; negative is refused
  char acCodecLibPath[OXE_PATH_LEN];   // ignored
  char acLogPath[OXE_PATH_LEN];        // iParaNum >= 2: engine log directory
  char acDeviceName[OXE_DEVICE_NAME_LEN];  // ignored
  char acHookPath[OXE_PATH_LEN];       // iParaNum >= 4: data-hook directory
  // Address function of the Opus glue (writes the address of its operation
  // table into its argument); never called, but iParaNum >= 6 is what
  // registers the built-in codecs.
  void (*pfnRegCodec)(void** table);
} OXE_InitParams;

typedef void (*OXE_NetateProcFunc)(void* user);

// Initialises the engine (or counts a repeated call on an initialised engine).
// `params` may be null. 0, or -1 with the last error set; a failure undoes
// what was built.
RTC_EXPORT int32_t OXE_Init(const OXE_InitParams* params);
// Balances one OXE_Init; the last one shuts the engine down and switches the
// engine log off. Always 0.
RTC_EXPORT int32_t OXE_Terminate(void);
// Creates a channel with the lowest free id 0..17 and starts the engine
// threads with the first one. 0 and the id, or -1 (0x1006 when all 18 are
// taken, 2 for a null out-pointer, 5 before OXE_Init).
RTC_EXPORT int32_t OXE_CreateChannel(uint32_t* piChannel);
// Deletes a channel; the last one stops the engine threads. 0, or -1 with 3
// for an id above 17 or an empty slot, 5 before OXE_Init.
RTC_EXPORT int32_t OXE_DeleteChannel(int32_t iChannel);
// Stores the procedure the engine calls with `user` after every successful
// render pull (a null procedure removes it). Always 0.
RTC_EXPORT int32_t OXE_RegisterNetateProc(void* user, OXE_NetateProcFunc proc);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_H
