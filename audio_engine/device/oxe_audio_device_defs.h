// Records, tables and result codes shared by the device layer
// (oxe_audio_device), the I/O unit module that supplies its factory and
// stream (oxe_audio_device_core_audio) and the processing chain above them.
//
// The device layer talks to a device factory and a device stream only through
// the two operation tables below, so another backend can stand behind the
// same tables later. Directions: 1 capture, 2 render, 3 both.
#ifndef AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_DEFS_H
#define AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_DEFS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Device directions.
#define OXE_DEV_CAPTURE 1
#define OXE_DEV_RENDER 2
#define OXE_DEV_CAPTURE_AND_RENDER 3

// Result codes of the device layer and the I/O unit module.
#define OXE_AUDDEV_ERR_STREAM 0x2011      // 8209: no stream, or the stream refused
#define OXE_AUDDEV_ERR_ARG 0x2013         // 8211: no factory, bad argument or capability
#define OXE_AUDDEV_ERR_NO_INFO 0x2014     // 8212: no information record
#define OXE_AUDDEV_ERR_CREATE 0x2017      // 8215: no stream created, or no lock
#define OXE_AUDDEV_ERR_NO_FACTORY 0x2018  // 8216: no factory, lock or component
// The I/O unit's own failures of unit creation and rebuilding.
#define OXE_AUDDEV_ERR_UNIT (-1)

// Device error codes of the notification layer (the engine's translation of
// the platform's audio-session codes).
#define OXE_DEVERR_NOT_ACTIVE 0x2020        // 8224: '!act', or an interruption
#define OXE_DEVERR_LOW_PRIORITY 0x2021      // 8225: '!pri'
#define OXE_DEVERR_RESTART_LIMIT 0x2027     // the device did not come back after restarts
#define OXE_DEVERR_CAPTURE_STALL 0x2028     // capture delivered no data
// Notification-layer device numbers (not directions): 0 playout, 1 capture.
#define OXE_DEVNOTIFY_PLAYOUT 0
#define OXE_DEVNOTIFY_CAPTURE 1

// Capabilities of a stream (get and set).
#define OXE_AUDDEV_CAP_INPUT_LATENCY 2
#define OXE_AUDDEV_CAP_OUTPUT_LATENCY 4
#define OXE_AUDDEV_CAP_OUTPUT_VOLUME 16
#define OXE_AUDDEV_CAP_CATEGORY_OPTIONS 4096
#define OXE_AUDDEV_CAP_ROUTE 8192
#define OXE_AUDDEV_CAP_EC 32768
#define OXE_AUDDEV_CAP_DEFAULT_ROUTE 8388608

// Routes (the value of the route capability).
#define OXE_ROUTE_SPEAKER 1
#define OXE_ROUTE_BLUETOOTH 2
#define OXE_ROUTE_RECEIVER 3
#define OXE_ROUTE_HEADPHONES 4

// Stream parameter flags.
#define OXE_AUDDEV_FLAG_READ_INPUT_LATENCY (1u << 1)
#define OXE_AUDDEV_FLAG_READ_OUTPUT_LATENCY (1u << 2)
#define OXE_AUDDEV_FLAG_SET_ROUTE (1u << 13)
#define OXE_AUDDEV_FLAG_CHOOSE_EC (1u << 15)
#define OXE_AUDDEV_FLAG_INPUT (1u << 20)
#define OXE_AUDDEV_FLAG_OUTPUT (1u << 21)

#define OXE_AUDDEV_NAME_LEN 32

// What the factory tells about its device (92 bytes).
typedef struct OXE_AudDevInfo {
  char acName[OXE_AUDDEV_NAME_LEN];    // "iPhone IO device"
  int32_t iDefaultRate;
  char acDriver[OXE_AUDDEV_NAME_LEN];  // "apple"
  uint32_t uiCapMask;                  // 40966, not interpreted
  uint32_t auiReserved[4];
  uint32_t uiLast;                     // 3
} OXE_AudDevInfo;

// Parameters a stream is created with (64 bytes).
typedef struct OXE_AudDevStreamParam {
  uint32_t uiCapture;         // 1 when the stream captures
  uint32_t uiPlayback;        // 1 when it plays
  uint32_t uiClockRate;       // Hz
  uint32_t uiChannelCount;    // 1
  uint32_t uiSamplesPerFrame; // clock rate x 10 / 1000
  uint32_t uiBitsPerSample;   // 16
  uint32_t uiFlags;           // OXE_AUDDEV_FLAG_*
  uint32_t uiInputLatency;    // ms, 100 until measured
  uint32_t uiOutputLatency;   // ms, 140 until measured
  uint8_t ucEcSwitch;         // 1 voice-processing unit, 0 remote I/O unit
  uint32_t uiRoute;           // used with OXE_AUDDEV_FLAG_SET_ROUTE
  uint8_t aucReserved[20];
} OXE_AudDevStreamParam;

// The stream's operations, in slot order. There is one stream per factory,
// so the operations carry no handle.
typedef struct OXE_AudDevStream {
  int32_t (*pfnReserved1)(void);
  int32_t (*pfnReserved2)(void);
  int32_t (*pfnGetLatency)(uint32_t* samples, int32_t direction);
  int32_t (*pfnGetParam)(OXE_AudDevStreamParam* out);
  int32_t (*pfnGetCap)(int32_t cap, int32_t* value);
  int32_t (*pfnSetCap)(int32_t cap, int32_t value);
  int32_t (*pfnReserved3)(void);
  int32_t (*pfnStart)(int32_t direction);
  int32_t (*pfnStop)(int32_t direction);
  int32_t (*pfnDestroy)(void);
} OXE_AudDevStream;

// The factory's operations, in slot order.
typedef struct OXE_AudDevFactory {
  int32_t (*pfnInit)(void);
  int32_t (*pfnDestroy)(void);
  int32_t (*pfnGetDevCount)(void);
  int32_t (*pfnGetDevInfo)(OXE_AudDevInfo* out);
  int32_t (*pfnDefaultRate)(uint32_t* rate, int32_t direction);
  int32_t (*pfnDefaultChannels)(uint32_t* channels, int32_t direction);
  const OXE_AudDevStream* (*pfnCreateStream)(const OXE_AudDevStreamParam* params);
} OXE_AudDevFactory;

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(OXE_AudDevInfo) == 92, "the device information record is 92 bytes");
static_assert(sizeof(OXE_AudDevStreamParam) == 64, "the stream parameters are 64 bytes");
static_assert(offsetof(OXE_AudDevStreamParam, ucEcSwitch) == 36, "echo switch after nine words");
#endif

#endif  // AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_DEFS_H
