// Data hooks: the application's functions watching (or changing) audio at
// fixed points of the engine's pipeline. PCM hook points hand a 10 ms frame
// to the function registered for (channel, hook id); the two codec hook
// points (9 send payload, 10 received payload) hand it an encoded payload and
// take back a possibly changed length, which must stay within the buffer.
//
// Ids 1 to 5 are engine-wide and always kept under channel 0; ids 6 to 36
// belong to channels 0 to 17. Hook points run on the engine's audio threads
// and call the function under the registration lock, so unregistering waits
// for a running function; a function taking over 30 ms (engine clock) is
// logged. Firing allocates nothing.
#ifndef AUDIO_ENGINE_UTILITY_OXE_ADHOOK_H
#define AUDIO_ENGINE_UTILITY_OXE_ADHOOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_ADHOOK_CHANNELS 18
#define OXE_ADHOOK_MAX_ID 36
#define OXE_ADHOOK_GLOBAL_IDS 5   // ids 1..5 live under channel 0
#define OXE_ADHOOK_ENCODE_OUT 9   // codec hook: send payload
#define OXE_ADHOOK_DECODE_IN 10   // codec hook: received payload
#define OXE_ADHOOK_SLOW_MS 30

// Results.
#define OXE_ADHOOK_OK 0
#define OXE_ADHOOK_ERR_PARAM 1  // id 0 or above 36, null function, bad channel or directory
#define OXE_ADHOOK_ERR_LOCK 2

// What a hook function receives (80 bytes, zero-filled then set).
typedef struct OXE_ADHookData {
  int32_t iHookId;
  int32_t iReserved1;
  int64_t llReserved2;
  void* pUser;             // given at registration
  int32_t iSampleRate;     // PCM: 8000/11025/16000/24000/44100/48000, else 0
  int32_t iLayout;         // PCM: 0 for 16-bit samples
  int32_t iSamples;        // PCM
  int32_t iReserved3;
  void* pData;             // the live frame or payload
  int32_t iLength;         // bytes; a codec hook may change it
  int32_t iLength2;        // PCM: the length again; codec: the buffer's capacity
  int64_t allReserved4[2];
  int64_t llValue;         // PCM: carried through from the hook point
} OXE_ADHookData;

typedef int32_t (*OXE_ADHookFunc)(OXE_ADHookData* data);

// Clears the table, remembers a trace directory of 1 to 219 characters
// (another is not taken and the result is 1), creates the locks (2 when that
// fails).
int32_t OXE_ADHook_Init(const char* path);
void OXE_ADHook_UnInit(void);
int32_t OXE_ADHook_Register(uint32_t channel, int32_t id, OXE_ADHookFunc function, void* user);
int32_t OXE_ADHook_UnRegister(uint32_t channel, int32_t id);
// With a channel 0..17 and `keepOthers` set, clears that channel's row
// (channel 0: only ids 6, 7 and 8, so the engine-wide hooks survive);
// otherwise clears the whole table.
void OXE_ADHook_ChannelClear(uint32_t channel, int32_t keepOthers);
// Per-hook tracing into files is not offered: nothing to check.
void OXE_ADHook_SetDefaultPathCheck(void);
// 1 when a hook is registered at `id` for `channel` (a snapshot: it may be
// removed or set the next moment); lets a hook point skip the work of
// making its call safe when there is nobody to call.
int32_t OXE_ADHook_IsSet(uint32_t channel, int32_t id);
// A PCM hook point: `samples` samples of `channels` channels at `rate`.
void OXE_ADHook_Trace(uint32_t channel, int32_t id, const int16_t* data, int32_t samples,
                      int32_t rate, int32_t channels);
// A codec hook point (ids 9 and 10): the function may rewrite the payload in
// place; *length takes the length it leaves when that is 0 to `capacity`.
void OXE_ADHook_Trace2(uint32_t channel, int32_t id, uint8_t* payload, int32_t* length,
                       int32_t capacity);
// Remembers the codec of a channel's send (9) or receive (10) side.
void OXE_ADHook_Trace2_WriteCodecInfo(uint32_t channel, int32_t id, const char* name,
                                      int32_t value);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_UTILITY_OXE_ADHOOK_H
