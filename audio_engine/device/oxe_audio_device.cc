/*
 * Holds one global record of the capture and render streams and passes starts, stops, routes and
 * queries on to them through function tables. OXE_AudDev_System_Init picks a factory and creates
 * the locks, OXE_AudDev_CreateStream has the factory open a stream, and the start and stop calls
 * then run it. Both sides often point at one stream, so teardown compares the pointers before
 * destroying. A side marked external has no stream here and only its running flag changes. The
 * restart calls chain stop, shutdown, init, create and start in that order. A separate frame pool
 * carries the BGM capture data.
 */
#include "audio_engine/device/oxe_audio_device.h"

#include <string.h>

#include <atomic>

#include "audio_engine/device/oxe_audio_device_core_audio.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_pcm_pool.h"

namespace {

constexpr int32_t kBgmFrames = 20;
constexpr int32_t kBgmFrameBytes = 3840;
constexpr uint32_t kDefaultRate = 44100;
constexpr uint32_t kFlagsBase = OXE_AUDDEV_FLAG_CHOOSE_EC;
// The unit is a single bit, so multiplying by it works as a shift: the bits of the direction value
// land in the flags word from bit 20 upwards.
constexpr uint32_t kDirectionFlagUnit = OXE_AUDDEV_FLAG_INPUT;  // direction x bit 20

// State of both sides. The flags are atomic because the query functions read them without a lock.
// capStream and rdrStream may be the same pointer, and so may the two factories, so code that
// destroys one must also clear the other when they match.
struct DeviceLayer {
  std::atomic<uint8_t> bEnableExtCapture{0};
  std::atomic<uint8_t> bEnableExtRender{0};
  // Held while streams are started, stopped, routed or rebuilt. It exists from
  // OXE_AudDev_System_Init until OXE_AudDev_Shutdown, so calls that take it belong between those
  // two.
  OXE_OS_CriticalSection* devOperationMutex = nullptr;
  // Lets one OXE_AudDev_RestartDevice run at a time. It is separate from devOperationMutex because
  // the restart steps take that one themselves.
  OXE_OS_CriticalSection* restartMutex = nullptr;
  std::atomic<uint8_t> bCapDevRunning{0};
  std::atomic<uint8_t> bDevRunning{0};  // render
  const OXE_AudDevFactory* capFactory = nullptr;
  const OXE_AudDevFactory* rdrFactory = nullptr;
  const OXE_AudDevStream* capStream = nullptr;
  const OXE_AudDevStream* rdrStream = nullptr;
  OXE_PCMPool* bgmPool = nullptr;
  // A restart shuts the layer down while it holds the restart lock; the
  // locks then stay (freeing a held lock would pull it from under it).
  std::atomic<int32_t> restartDepth{0};
  // Starts out as 44100 Hz with 44100 / 100 = 441 samples, which is 10 ms.
  // OXE_AudDev_SetStreamParam rewrites parts of it and hands out its address.
  OXE_AudDevStreamParam stParam = {0, 0, kDefaultRate, 1, kDefaultRate / 100, 16, 0, 100, 140,
                                   0, 0, {0}};
};

DeviceLayer g_dev;

#define DEV_LOG(level, ...) OXE_LOG(OXE_LOG_AUDEV, (level), __VA_ARGS__)

// The stream that carries route settings: capture's unless capture is
// external, then render's; none when both are external.
const OXE_AudDevStream* RouteStream() {
  // With internal capture its stream is the answer even when it is null; there is no fallback to
  // render in that case. Callers hold devOperationMutex and test for null.
  if (g_dev.bEnableExtCapture.load() == 0) return g_dev.capStream;
  if (g_dev.bEnableExtRender.load() == 0) return g_dev.rdrStream;
  return nullptr;
}

// Holds a lock for the length of a scope, so the early returns below also release it. Copying is
// deleted because a second destructor would leave the lock twice.
class DevLock {
 public:
  explicit DevLock(OXE_OS_CriticalSection* lock) : lock_(lock) { OXE_OS_CriticalSection_Enter(lock_); }
  ~DevLock() { OXE_OS_CriticalSection_Leave(lock_); }
  DevLock(const DevLock&) = delete;
  DevLock& operator=(const DevLock&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

// Tells whether an open stream already offers the sides that are wanted. Only the capture and
// playback counts are compared, not the rate. Example: a stream with capture 1 and playback 0
// covers a capture request, but for both sides 0 >= 1 fails and the stream must be rebuilt.
bool Covers(const OXE_AudDevStreamParam& have, int32_t direction,
            const OXE_AudDevStreamParam& want) {
  switch (direction) {
    case OXE_DEV_RENDER:
      return have.uiPlayback >= want.uiPlayback;
    case OXE_DEV_CAPTURE:
      return have.uiCapture >= want.uiCapture;
    default:
      return have.uiPlayback >= want.uiPlayback && have.uiCapture >= want.uiCapture;
  }
}

}  // namespace

static std::atomic<const OXE_AudDevFactory*> g_factoryOverride{nullptr};

const OXE_AudDevFactory* OXE_AudDev_GetFactory(void) {
  const OXE_AudDevFactory* factory = g_factoryOverride.load();
  return factory != nullptr ? factory : OXE_iOS_CoreAudio_GetFactory();
}

// Null brings back the CoreAudio factory. A side keeps the factory it was given at init, so a
// change here takes effect with the next OXE_AudDev_System_Init.
void OXE_AudDev_SetFactory(const OXE_AudDevFactory* factory) { g_factoryOverride.store(factory); }

// Makes the given side or sides internal again even when the factory's init fails, but stores the
// factory only on success. A failed lock creation is reported ahead of the factory's own result.
int32_t OXE_AudDev_System_Init(int32_t direction) {
  DEV_LOG(OXE_LOG_INFO, "Dev System Init. Dir is %d", direction);
  const OXE_AudDevFactory* factory = OXE_AudDev_GetFactory();
  if (factory == nullptr || factory->pfnInit == nullptr) {
    return OXE_AUDDEV_ERR_NO_FACTORY;
  }
  int32_t result = factory->pfnInit();
  if (direction == OXE_DEV_CAPTURE_AND_RENDER) {
    g_dev.bEnableExtCapture.store(0);
    g_dev.bEnableExtRender.store(0);
    if (result == 0) {
      g_dev.capFactory = factory;
      g_dev.rdrFactory = factory;
    }
  } else if (direction == OXE_DEV_RENDER) {
    g_dev.bEnableExtRender.store(0);
    if (result == 0) g_dev.rdrFactory = factory;
  } else if (direction == OXE_DEV_CAPTURE) {
    g_dev.bEnableExtCapture.store(0);
    if (result == 0) g_dev.capFactory = factory;
  }
  // Created only when missing. One side may be initialised after the other, and a restart comes
  // through here while holding restartMutex, which must remain the same object.
  if (g_dev.devOperationMutex == nullptr) g_dev.devOperationMutex = OXE_OS_CriticalSection_Create();
  if (g_dev.restartMutex == nullptr) g_dev.restartMutex = OXE_OS_CriticalSection_Create();
  if (g_dev.devOperationMutex == nullptr || g_dev.restartMutex == nullptr) {
    return OXE_AUDDEV_ERR_CREATE;
  }
  return result;
}

// Hands a side over to the application. Any direction other than capture counts as render. The
// pointers are only dropped, without a call to pfnDestroy, and while the flag is set the shutdown
// functions leave that side's stream and factory alone.
int32_t OXE_AudDev_SetExternal(int32_t direction) {
  if (direction == OXE_DEV_CAPTURE) {
    g_dev.bEnableExtCapture.store(1);
    g_dev.capFactory = nullptr;
    g_dev.capStream = nullptr;
  } else {
    g_dev.bEnableExtRender.store(1);
    g_dev.rdrFactory = nullptr;
    g_dev.rdrStream = nullptr;
  }
  return 0;
}

// Makes capture share render's factory and stream. The external flag is copied along with them,
// since it decides whether the pointers are used at all. The running flags stay as they are.
void OXE_AudDev_Set_CurRender_To_Capture(void) {
  g_dev.capFactory = g_dev.rdrFactory;
  g_dev.capStream = g_dev.rdrStream;
  g_dev.bEnableExtCapture.store(g_dev.bEnableExtRender.load());
}

void OXE_AudDev_Set_CurCapture_To_Render(void) {
  g_dev.rdrFactory = g_dev.capFactory;
  g_dev.rdrStream = g_dev.capStream;
  g_dev.bEnableExtRender.store(g_dev.bEnableExtCapture.load());
}

// Clears the flag without stopping a stream. The next start call then reaches pfnStart instead of
// returning early as already running.
void OXE_AudDev_ClearCaptureState(void) { g_dev.bCapDevRunning.store(0); }
void OXE_AudDev_ClearRenderState(void) { g_dev.bDevRunning.store(0); }

// Destroys the stream before the factory that made it. The running flag is not touched, so a
// caller that wants to start again has to stop the input first.
void OXE_AudDev_Shutdown_Capture(void) {
  DEV_LOG(OXE_LOG_INFO, "OXE_AudDev_Shutdown_Capture begin");
  if (g_dev.bEnableExtCapture.load() == 0 && g_dev.capFactory != nullptr) {
    // A stream shared with render goes for both sides.
    if (g_dev.capStream != nullptr) g_dev.capStream->pfnDestroy();
    // Compared while capStream still holds the old pointer. Otherwise rdrStream would go on naming
    // a destroyed stream, and shutting down render would destroy it a second time.
    if (g_dev.rdrStream == g_dev.capStream) g_dev.rdrStream = nullptr;
    g_dev.capFactory->pfnDestroy();
    if (g_dev.rdrFactory == g_dev.capFactory) g_dev.rdrFactory = nullptr;
    g_dev.capStream = nullptr;
    g_dev.capFactory = nullptr;
  }
  // Reset for an external side too: it becomes internal but has no factory until the next init.
  g_dev.bEnableExtCapture.store(0);
}

// Mirror of the capture shutdown: a shared stream and factory are taken away from capture as well,
// and bDevRunning is left for the caller to clear by stopping first.
void OXE_AudDev_Shutdown_Render(void) {
  DEV_LOG(OXE_LOG_INFO, "OXE_AudDev_ShutDown_Render begin");
  if (g_dev.bEnableExtRender.load() == 0 && g_dev.rdrFactory != nullptr) {
    if (g_dev.rdrStream != nullptr) g_dev.rdrStream->pfnDestroy();
    if (g_dev.capStream == g_dev.rdrStream) g_dev.capStream = nullptr;
    g_dev.rdrFactory->pfnDestroy();
    if (g_dev.capFactory == g_dev.rdrFactory) g_dev.capFactory = nullptr;
    g_dev.rdrStream = nullptr;
    g_dev.rdrFactory = nullptr;
  }
  g_dev.bEnableExtRender.store(0);
}

int32_t OXE_AudDev_Shutdown(void) {
  const uint8_t extCapture = g_dev.bEnableExtCapture.load();
  const uint8_t extRender = g_dev.bEnableExtRender.load();
  DEV_LOG(OXE_LOG_INFO, "OXE_AudDev_Shutdown begin. bEnableExtCapture(%d) bEnableExtRender(%d)",
          extCapture, extRender);
  // Equal flags mean both sides are internal or both external. When internal, one stream and one
  // factory are taken to serve both sides, so each is destroyed once, through whichever pointer is
  // set.
  if (extCapture == extRender) {
    if (extCapture == 0) {
      if (g_dev.capStream != nullptr) {
        g_dev.capStream->pfnDestroy();
      } else if (g_dev.rdrStream != nullptr) {
        g_dev.rdrStream->pfnDestroy();
      }
      const OXE_AudDevFactory* factory =
          g_dev.capFactory != nullptr ? g_dev.capFactory : g_dev.rdrFactory;
      if (factory != nullptr) factory->pfnDestroy();
      g_dev.capStream = g_dev.rdrStream = nullptr;
      g_dev.capFactory = g_dev.rdrFactory = nullptr;
    } else {
      g_dev.bEnableExtCapture.store(0);
      g_dev.bEnableExtRender.store(0);
    }
  } else {
    // Exactly one side is external here. Its function just resets the flag, while the other one
    // destroys the internal stream and factory.
    OXE_AudDev_Shutdown_Capture();
    OXE_AudDev_Shutdown_Render();
  }
  g_dev.bCapDevRunning.store(0);
  g_dev.bDevRunning.store(0);
  // Depth is 0 for a plain shutdown and 1 inside OXE_AudDev_RestartDevice. Once the locks are
  // freed no other thread may still be using them, so a plain shutdown must come after the other
  // calls have ended.
  if (g_dev.restartDepth.load() == 0) {
    OXE_OS_CriticalSection_Destroy(g_dev.devOperationMutex);
    OXE_OS_CriticalSection_Destroy(g_dev.restartMutex);
    g_dev.devOperationMutex = nullptr;
    g_dev.restartMutex = nullptr;
  }
  return 0;
}

// Opens a stream without looking at an existing one; OXE_AudDev_CreateStream does that check
// first. A request for both sides uses the capture factory.
int32_t OXE_AudDev_CreateStreamEx(int32_t direction, const OXE_AudDevStreamParam* params) {
  const OXE_AudDevFactory* factory =
      direction == OXE_DEV_RENDER ? g_dev.rdrFactory : g_dev.capFactory;
  if (factory == nullptr) {
    DEV_LOG(OXE_LOG_ERR, ". OXE_AudDev_CreateStream failed, f is NULL");
    return OXE_AUDDEV_ERR_ARG;
  }
  const OXE_AudDevStream* stream = factory->pfnCreateStream(params);
  if (stream == nullptr) return OXE_AUDDEV_ERR_CREATE;
  if (direction == OXE_DEV_RENDER) {
    g_dev.rdrStream = stream;
  } else if (direction == OXE_DEV_CAPTURE) {
    g_dev.capStream = stream;
  } else {
    // One stream now serves both sides, which is why every teardown path has to compare the two
    // pointers.
    g_dev.capStream = stream;
    g_dev.rdrStream = stream;
  }
  return 0;
}

// Reuses the open stream when it covers the request, else destroys it and opens a new one. For
// both sides the capture stream is the one examined. Example: a capture-only stream asked for both
// has playback 0 where 1 is wanted, so it is rebuilt.
int32_t OXE_AudDev_CreateStream(int32_t direction, const OXE_AudDevStreamParam* params) {
  const OXE_AudDevStream* stream = direction == OXE_DEV_RENDER ? g_dev.rdrStream : g_dev.capStream;
  if (stream == nullptr) {
    return OXE_AudDev_CreateStreamEx(direction, params);
  }
  // Without parameters there is nothing to compare, so an existing stream is good enough.
  if (params == nullptr) return 0;
  OXE_AudDevStreamParam have;
  // Zeroed first, so a count that pfnGetParam leaves unset reads as 0 and not as a side that is
  // already covered.
  memset(&have, 0, sizeof(have));
  stream->pfnGetParam(&have);
  if (Covers(have, direction, *params)) return 0;
  if (direction == OXE_DEV_RENDER) {
    DEV_LOG(OXE_LOG_INFO,
            "OXE Audio CreateStream, old render device caps exists (%d), now rebuild the device",
            static_cast<int32_t>(have.uiPlayback));
  } else if (direction == OXE_DEV_CAPTURE) {
    DEV_LOG(OXE_LOG_INFO,
            "OXE Audio CreateStream, old capture device caps exists (%d), now rebuild the device",
            static_cast<int32_t>(have.uiCapture));
  } else {
    DEV_LOG(OXE_LOG_INFO,
            "OXE Audio CreateStream, old device caps exists (cap:%d rdr:%d), now rebuild the device",
            static_cast<int32_t>(have.uiCapture), static_cast<int32_t>(have.uiPlayback));
  }
  {
    // Destroying and clearing happen under one hold of the lock, so a start, stop or route call
    // that takes it sees either the live stream or null. The block ends before the new stream is
    // created.
    DevLock hold(g_dev.devOperationMutex);
    stream->pfnDestroy();
    // The other side shared it: it is gone for both.
    if (g_dev.capStream == stream) g_dev.capStream = nullptr;
    if (g_dev.rdrStream == stream) g_dev.rdrStream = nullptr;
  }
  return OXE_AudDev_CreateStreamEx(direction, params);
}

// Closes the streams but keeps the factories and locks, so OXE_AudDev_CreateStream can follow
// without another init. External sides lose only their running flag.
void OXE_AudDev_DestroyStreams(void) {
  DevLock hold(g_dev.devOperationMutex);
  if (g_dev.bEnableExtCapture.load() == 0 && g_dev.capStream != nullptr) {
    // The local copy is needed because capStream is cleared before the comparison with rdrStream.
    // Clearing a matching rdrStream keeps the render branch below from destroying the same stream
    // again.
    const OXE_AudDevStream* stream = g_dev.capStream;
    stream->pfnDestroy();
    g_dev.capStream = nullptr;
    if (g_dev.bEnableExtRender.load() == 0 && g_dev.rdrStream == stream) {
      g_dev.rdrStream = nullptr;
      g_dev.bDevRunning.store(0);
    }
  }
  g_dev.bCapDevRunning.store(0);
  if (g_dev.bEnableExtRender.load() == 0 && g_dev.rdrStream != nullptr) {
    g_dev.rdrStream->pfnDestroy();
    g_dev.rdrStream = nullptr;
  }
  g_dev.bDevRunning.store(0);
}

// Asks the factory rather than a stream, so it works before any stream is open.
// OXE_AudDev_SetExternal drops the factory, so an external side gets the no-factory error.
int32_t OXE_AudDev_GetCapDevFreq(uint32_t* rate) {
  if (rate == nullptr) return OXE_AUDDEV_ERR_ARG;
  if (g_dev.capFactory == nullptr) return OXE_AUDDEV_ERR_NO_FACTORY;
  return g_dev.capFactory->pfnDefaultRate(rate, OXE_DEV_CAPTURE);
}

int32_t OXE_AudDev_GetRdrDevFreq(uint32_t* rate) {
  if (rate == nullptr) return OXE_AUDDEV_ERR_ARG;
  if (g_dev.rdrFactory == nullptr) return OXE_AUDDEV_ERR_NO_FACTORY;
  return g_dev.rdrFactory->pfnDefaultRate(rate, OXE_DEV_RENDER);
}

int32_t OXE_AudDev_SetAudioRoute(int32_t route) {
  DevLock hold(g_dev.devOperationMutex);
  const OXE_AudDevStream* stream = RouteStream();
  if (stream == nullptr) {
    DEV_LOG(OXE_LOG_ERR, "OXE_SetAudioRoute pstStrm is null");
    return OXE_AUDDEV_ERR_STREAM;
  }
  return stream->pfnSetCap(OXE_AUDDEV_CAP_ROUTE, route);
}

int32_t OXE_AudDev_SetAudioDefaultRoute(int32_t route) {
  DevLock hold(g_dev.devOperationMutex);
  const OXE_AudDevStream* stream = RouteStream();
  if (stream == nullptr) return OXE_AUDDEV_ERR_STREAM;
  return stream->pfnSetCap(OXE_AUDDEV_CAP_DEFAULT_ROUTE, route);
}

// Reads from the render stream, whereas setting a route prefers the capture stream; with a shared
// stream both reach the same one. A null argument and a missing stream return the same error, and
// no lock is taken.
int32_t OXE_AudDev_GetAudioRoute(int32_t* route) {
  if (route != nullptr && g_dev.bEnableExtRender.load() == 0 && g_dev.rdrStream != nullptr) {
    return g_dev.rdrStream->pfnGetCap(OXE_AUDDEV_CAP_ROUTE, route);
  }
  DEV_LOG(OXE_LOG_ERR, "OXE_AudDev_GetAudioRoute pstStrm is null");
  return OXE_AUDDEV_ERR_STREAM;
}

// Same query as above, but under the lock and with an error of its own for a null argument.
int32_t OXE_AudDev_GetPlayRoute(int32_t* route) {
  if (route == nullptr) return OXE_AUDDEV_ERR_ARG;
  DevLock hold(g_dev.devOperationMutex);
  if (g_dev.bEnableExtRender.load() != 0 || g_dev.rdrStream == nullptr) return OXE_AUDDEV_ERR_STREAM;
  return g_dev.rdrStream->pfnGetCap(OXE_AUDDEV_CAP_ROUTE, route);
}

// A repeated start returns 0 and does nothing. External capture only sets the flag. When pfnStart
// fails the flag stays 0, so a later call tries again.
int32_t OXE_AudDev_StartInputStream(void) {
  DevLock hold(g_dev.devOperationMutex);
  if (g_dev.bCapDevRunning.load() != 0) return 0;
  if (g_dev.bEnableExtCapture.load() != 0) {
    g_dev.bCapDevRunning.store(1);
    return 0;
  }
  if (g_dev.capStream == nullptr) return OXE_AUDDEV_ERR_STREAM;
  int32_t result = g_dev.capStream->pfnStart(OXE_DEV_CAPTURE);
  if (result == 0) g_dev.bCapDevRunning.store(1);
  return result;
}

// Stopping a side that is not running returns 0. The result of pfnStop is not looked at: the flag
// is cleared in any case.
int32_t OXE_AudDev_StopInputStream(void) {
  DevLock hold(g_dev.devOperationMutex);
  if (g_dev.bCapDevRunning.load() == 0) return 0;
  if (g_dev.bEnableExtCapture.load() == 0 && g_dev.capStream != nullptr) {
    g_dev.capStream->pfnStop(OXE_DEV_CAPTURE);
  }
  g_dev.bCapDevRunning.store(0);
  return 0;
}

int32_t OXE_AudDev_StartOutputStream(void) {
  DEV_LOG(OXE_LOG_INFO, "--> OXE_AudDev_StartOutputStream bDevRunning(%d) bEnableExtRender(%d)",
          g_dev.bDevRunning.load(), g_dev.bEnableExtRender.load());
  DevLock hold(g_dev.devOperationMutex);
  if (g_dev.bDevRunning.load() != 0) return 0;
  if (g_dev.bEnableExtRender.load() != 0) {
    g_dev.bDevRunning.store(1);
    return 0;
  }
  DEV_LOG(OXE_LOG_INFO, "--> OXE_AudDev_StartOutputStream aft Lock devOperationMutex");
  // This is the result when no render stream exists; otherwise pfnStart replaces it.
  int32_t result = OXE_AUDDEV_ERR_STREAM;
  if (g_dev.rdrStream != nullptr) {
    result = g_dev.rdrStream->pfnStart(OXE_DEV_RENDER);
    if (result == 0) g_dev.bDevRunning.store(1);
  }
  DEV_LOG(OXE_LOG_INFO, "<-- OXE_AudDev_StartOutputStream aft unLock devOperationMutex");
  return result;
}

int32_t OXE_AudDev_StopOutputStream(void) {
  DEV_LOG(OXE_LOG_INFO, "--> OXE_AudDev_StopOutputStream bDevRunning:%d, bEnableExtRender:%d",
          g_dev.bDevRunning.load(), g_dev.bEnableExtRender.load());
  DevLock hold(g_dev.devOperationMutex);
  if (g_dev.bDevRunning.load() == 0) return 0;
  if (g_dev.bEnableExtRender.load() == 0 && g_dev.rdrStream != nullptr) {
    g_dev.rdrStream->pfnStop(OXE_DEV_RENDER);
  }
  g_dev.bDevRunning.store(0);
  DEV_LOG(OXE_LOG_INFO, "<-- OXE_AudDev_StopOutputStream");
  return 0;
}

int32_t OXE_AudDev_SetSpeakerVolume(int32_t volume) {
  if (g_dev.rdrStream == nullptr) return OXE_AUDDEV_ERR_STREAM;
  return g_dev.rdrStream->pfnSetCap(OXE_AUDDEV_CAP_OUTPUT_VOLUME, volume);
}

int32_t OXE_AudDev_GetPlaybackDevLen(uint32_t* samples) {
  if (g_dev.rdrStream == nullptr) return OXE_AUDDEV_ERR_STREAM;
  return g_dev.rdrStream->pfnGetLatency(samples, OXE_DEV_RENDER);
}

int32_t OXE_AudDev_GetRecordingDevLen(uint32_t* samples) {
  if (g_dev.capStream == nullptr) return OXE_AUDDEV_ERR_STREAM;
  return g_dev.capStream->pfnGetLatency(samples, OXE_DEV_CAPTURE);
}

int32_t OXE_AudDev_IsExtCapture(void) { return g_dev.bEnableExtCapture.load(); }
int32_t OXE_AudDev_IsExtRender(void) { return g_dev.bEnableExtRender.load(); }
int32_t OXE_AudDev_IsCapRunning(void) { return g_dev.bCapDevRunning.load(); }
int32_t OXE_AudDev_IsRdrRunning(void) { return g_dev.bDevRunning.load(); }

// Any direction other than capture, including both sides, is answered for render. The same holds
// for OXE_AudDev_IsRunning.
int32_t OXE_AudDev_IsExternal(int32_t direction) {
  return direction == OXE_DEV_CAPTURE ? OXE_AudDev_IsExtCapture() : OXE_AudDev_IsExtRender();
}

int32_t OXE_AudDev_IsRunning(int32_t direction) {
  return direction == OXE_DEV_CAPTURE ? OXE_AudDev_IsCapRunning() : OXE_AudDev_IsRdrRunning();
}

// Fills the one shared record and returns its address: the caller must not free it, and the next
// call overwrites it. Example: render alone gives capture 0 and playback 1. A direction out of
// range keeps the earlier counts and sets only the base flag.
OXE_AudDevStreamParam* OXE_AudDev_SetStreamParam(uint8_t echoSwitch, int32_t direction) {
  OXE_AudDevStreamParam& p = g_dev.stParam;
  p.ucEcSwitch = echoSwitch;
  p.uiFlags = kFlagsBase;
  if (direction >= OXE_DEV_CAPTURE && direction <= OXE_DEV_CAPTURE_AND_RENDER) {
    p.uiCapture = direction != OXE_DEV_RENDER ? 1 : 0;
    p.uiPlayback = direction != OXE_DEV_CAPTURE ? 1 : 0;
    p.uiFlags = static_cast<uint32_t>(direction) * kDirectionFlagUnit + kFlagsBase;
  }
  uint32_t rate = 0;
  // The rate comes from the capture factory, for render requests too. If that is missing or fails,
  // the previous rate and frame size stay. Example: 48000 * 10 / 1000 = 480 samples for 10 ms.
  if (g_dev.capFactory != nullptr && g_dev.capFactory->pfnDefaultRate(&rate, OXE_DEV_CAPTURE) == 0) {
    p.uiClockRate = rate;
    p.uiSamplesPerFrame = rate * 10 / 1000;
  }
  return &p;
}

// The stop has to come first: the shutdown leaves bCapDevRunning alone, and with it still 1 the
// final start would return 0 without starting the new stream.
int32_t OXE_AudDev_RestartCapture(void) {
  if (g_dev.bCapDevRunning.load() != 0) OXE_AudDev_StopInputStream();
  DEV_LOG(OXE_LOG_INFO, "OXE_AudDev_RestartCapture begin.");
  OXE_AudDev_Shutdown_Capture();
  int32_t result = OXE_AudDev_System_Init(OXE_DEV_CAPTURE);
  if (result != 0) {
    DEV_LOG(OXE_LOG_ERR, "OXE_AudDev_RestartCapture OXE_AudDev_System_Init capture err(%d)", result);
    return result;
  }
  // Created under the capture direction but with parameters for both sides, so that the same
  // stream can serve render as well.
  result = OXE_AudDev_CreateStream(OXE_DEV_CAPTURE,
                                   OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE_AND_RENDER));
  if (result != 0) {
    DEV_LOG(OXE_LOG_ERR, "OXE_AudDev_RestartCapture OXE_AudDev_CreateStream capture err(%d)",
            result);
    return result;
  }
  // Internal render is pointed at the new stream, because a shared old one was cleared by the
  // shutdown. Render output is not started here.
  if (g_dev.bEnableExtRender.load() == 0) {
    g_dev.rdrFactory = g_dev.capFactory;
    g_dev.rdrStream = g_dev.capStream;
  }
  return OXE_AudDev_StartInputStream();
}

// Mirror of the capture restart, ending with capture sharing the new render stream unless capture
// is external. Each failing step returns its error and leaves the side stopped.
int32_t OXE_AudDev_RestartRender(void) {
  if (g_dev.bDevRunning.load() != 0) OXE_AudDev_StopOutputStream();
  DEV_LOG(OXE_LOG_INFO, "OXE_AudDev_RestartRender begin.");
  OXE_AudDev_Shutdown_Render();
  int32_t result = OXE_AudDev_System_Init(OXE_DEV_RENDER);
  if (result != 0) {
    DEV_LOG(OXE_LOG_ERR, "OXE_AudDev_RestartRender OXE_AudDev_System_Init playback err(%d)", result);
    return result;
  }
  result = OXE_AudDev_CreateStream(OXE_DEV_RENDER,
                                   OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE_AND_RENDER));
  if (result != 0) {
    DEV_LOG(OXE_LOG_ERR, "OXE_AudDev_RestartRender OXE_AudDev_CreateStream render err(%d)", result);
    return result;
  }
  if (g_dev.bEnableExtCapture.load() == 0) {
    DEV_LOG(OXE_LOG_INFO, "OXE_AudDev_RestartRender OXE_AudDev_Set_CurRender_To_Capture.");
    OXE_AudDev_Set_CurRender_To_Capture();
  }
  return OXE_AudDev_StartOutputStream();
}

// Full cycle for both sides. Called outside OXE_AudDev_RestartDevice, the shutdown frees the locks
// and the init that follows creates them again.
int32_t OXE_AudDev_RestartCaptureAndRender(void) {
  if (g_dev.bCapDevRunning.load() != 0) OXE_AudDev_StopInputStream();
  if (g_dev.bDevRunning.load() != 0) OXE_AudDev_StopOutputStream();
  DEV_LOG(OXE_LOG_INFO, "OXE_AudDev_RestartCaptureAndRender begin.");
  OXE_AudDev_Shutdown();
  int32_t result = OXE_AudDev_System_Init(OXE_DEV_CAPTURE_AND_RENDER);
  if (result != 0) {
    DEV_LOG(OXE_LOG_ERR,
            "OXE_AudDev_RestartCaptureAndRender OXE_AudDev_System_Init playback err(%d)", result);
    return result;
  }
  result = OXE_AudDev_CreateStream(OXE_DEV_CAPTURE_AND_RENDER,
                                   OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE_AND_RENDER));
  if (result != 0) {
    DEV_LOG(OXE_LOG_ERR,
            "OXE_AudDev_RestartCaptureAndRender OXE_AudDev_CreateStream capture and render err(%d)",
            result);
    return result;
  }
  // Output is started even when input failed, so one side can still run. The input error wins:
  // input 0 with a failing output returns the output's error.
  result = OXE_AudDev_StartInputStream();
  int32_t output = OXE_AudDev_StartOutputStream();
  return result != 0 ? result : output;
}

// Type 1 asks for capture, 2 for render and 3 for both. With both sides internal any of the three
// restarts both; with one external, only a type that includes the internal side does anything.
// Results of the restart are not passed on.
void OXE_AudDev_RestartDevice(int32_t type) {
  OXE_OS_CriticalSection* restart = g_dev.restartMutex;
  OXE_OS_CriticalSection_Enter(restart);
  // Raised after the lock is taken and lowered before it is left, so the shutdown inside a restart
  // finds a depth above 0 and keeps the lock held here.
  ++g_dev.restartDepth;
  const bool extCapture = g_dev.bEnableExtCapture.load() != 0;
  const bool extRender = g_dev.bEnableExtRender.load() != 0;
  if (!extCapture && !extRender) {
    if (type >= 1 && type <= 3) OXE_AudDev_RestartCaptureAndRender();
  } else if (!extCapture) {
    if (type == 1 || type == 3) OXE_AudDev_RestartCapture();
  } else if (!extRender) {
    if (type == 2 || type == 3) OXE_AudDev_RestartRender();
  }
  --g_dev.restartDepth;
  OXE_OS_CriticalSection_Leave(restart);
}

// The two counters come straight from the CoreAudio module; a factory set through
// OXE_AudDev_SetFactory is not asked.
uint32_t OXE_AudDev_GetRenderTimes(void) { return OXE_iOS_GetRenderTimes(); }
uint32_t OXE_AudDev_GetCaptureTimes(void) { return OXE_iOS_GetCaptureTimes(); }

// An existing pool is kept and counts as success.
int32_t OXE_AudDev_CreateBgmCapDataPool(void) {
  if (g_dev.bgmPool != nullptr) return 0;
  int32_t result = OXE_PCMPool_Init(&g_dev.bgmPool, kBgmFrames, kBgmFrameBytes);
  if (result != 0) {
    DEV_LOG(OXE_LOG_ERR, "[BGM]Call OXE_PCMPool_Init return %d.", result);
  }
  return result;
}

void OXE_AudDev_DestroyBgmCapDataPool(void) {
  OXE_PCMPool_Destroy(g_dev.bgmPool);
  // With the pointer null, put and get return -1 and a later create builds a new pool.
  g_dev.bgmPool = nullptr;
}

int32_t OXE_AudDev_PutBgmCapData(const OXE_AudioFrame* frame) {
  if (frame == nullptr || frame->psData == nullptr || g_dev.bgmPool == nullptr) return -1;
  return OXE_PCMPool_Write(g_dev.bgmPool, frame) == 0 ? 0 : -1;
}

// Takes one frame from the pool and copies it out. The fields describe the stored frame, while the
// amount copied follows `bytes`, so iLength can differ from it. The caller's buffer needs room for
// `bytes`, up to 3840. Example: 5000 copies 3840, and -1 copies nothing.
int32_t OXE_AudDev_GetBgmCapData(OXE_AudioFrame* record, int32_t bytes) {
  if (record == nullptr || record->psData == nullptr || g_dev.bgmPool == nullptr) return -1;
  OXE_AudioFrame* frame = nullptr;
  if (OXE_PCMPool_Read(g_dev.bgmPool, &frame) != 0 || frame == nullptr) return -1;
  record->iLength = frame->iLength;
  record->iSampleRate = frame->iSampleRate;
  record->iBitsPerSample = frame->iBitsPerSample;
  record->iChannels = frame->iChannels;
  record->iTimeStamp = frame->iTimeStamp;
  // Never more than a pool frame holds.
  const int32_t copy = bytes < 0 ? 0 : (bytes > kBgmFrameBytes ? kBgmFrameBytes : bytes);
  if (OXE_OS_MemCpy(record->psData, static_cast<size_t>(copy), frame->psData,
                    static_cast<size_t>(copy)) != 0) {
    DEV_LOG(OXE_LOG_ERR, "memcpy_s err");
  }
  // Comes after the copy because psData belongs to the pool frame, which may be reused once
  // released.
  OXE_PCMPool_Release(frame);
  return 0;
}
