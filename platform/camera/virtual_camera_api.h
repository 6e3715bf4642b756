/* The camera stand-in and the render targets as flat C functions, for a
 * program that sees the media layer only through its installed headers (the
 * example caller, another project's tests). There is no camera and no
 * screen behind this: see camera_session.h and render_view.h.
 *
 * Camera: per process, and per camera device when a program wants its
 * cameras to differ (the default devices are "camera.back.0" and
 * "camera.front.1"; a null or empty id sets every camera without a setting
 * of its own). A camera's pictures come from a Y4M file (4:2:0 8-bit,
 * looped) or from the program's fill callback, which draws each picture
 * into the buffer the camera hands out, at the camera's time. The setting
 * is read when the layer starts a capture session: from then on frames flow
 * at the setting's rate in real time, or only when VCAMERA_StepFrames asks
 * for them in step mode. A camera with no setting behaves as before (frames
 * only when the stand-in's own test controls produce them).
 *
 * Render targets: a window is a memory view made here and handed to the
 * layer as its render handle (the receive stream's or the self-view's
 * window). Each picture the layer presents into a window reaches the
 * window's callback (the decoded I420 picture as the render module had it,
 * before any drawing) and/or is appended to the window's Y4M file. The
 * targets are read when a render stream is added or started.
 *
 * Any thread. Callbacks run on the layer's threads with no lock of the
 * layer held that a VCAMERA_ or MEDIA_ call would take; from inside a
 * callback, the VCAMERA_ setters, VCAMERA_StepFrames and
 * VCAMERA_DestroyWindow answer VCAMERA_ERR_STATE (they would wait for the
 * callback itself). */
#ifndef PLATFORM_CAMERA_VIRTUAL_CAMERA_API_H
#define PLATFORM_CAMERA_VIRTUAL_CAMERA_API_H

#include <stdint.h>

#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define VCAMERA_OK 0
#define VCAMERA_ERR_ARGUMENT 1 /* null pointer, size or rate out of range */
#define VCAMERA_ERR_FILE 2     /* the Y4M cannot be read, or is not 4:2:0 8-bit */
#define VCAMERA_ERR_WINDOW 3   /* not a window made by VCAMERA_CreateWindow */
#define VCAMERA_ERR_STATE 4    /* not in step mode; called from inside a callback */
#define VCAMERA_ERR_MEMORY 5   /* an allocation failed */
#define VCAMERA_ERR_TIMEOUT 6  /* the layer did not take a stepped frame in time */

/* Picture sizes (even sides) and rates the camera takes. */
#define VCAMERA_MIN_SIDE 2
#define VCAMERA_MAX_SIDE 8192
#define VCAMERA_MAX_FPS 120

/* One I420 picture: three planes with their row strides in bytes. The fill
 * callback writes a camera picture into it; a render callback reads a
 * presented one. The planes are valid during the call only. */
typedef struct tagVCAMERA_I420 {
  uint8_t* pY;
  uint8_t* pU;
  uint8_t* pV;
  int32_t iStrideY;
  int32_t iStrideU;
  int32_t iStrideV;
  int32_t iWidth;
  int32_t iHeight;
} VCAMERA_I420;

/* Draws camera picture `frameIndex` (0 for the first of each capture
 * session) of camera `cameraId`, captured at `captureUs` microseconds of
 * the process clock (CLOCK_MONOTONIC, or the virtual clock while
 * VAUDIO_SetStepMode has one set). Answers 0 for a picture, non-zero to deliver none this time. Runs
 * on the camera's producer thread (real time) or the stepping thread. */
typedef int32_t (*VCAMERA_FILL_FUNC)(void* user, const char* cameraId, uint32_t frameIndex,
                                     int64_t captureUs, VCAMERA_I420* picture);

/* Receives a picture presented into `window` by the layer's render stream
 * `streamId`, at `presentUs` microseconds of the same process clock.
 * Runs on the thread that delivers pictures to the render. */
typedef void (*VCAMERA_RENDER_FUNC)(void* user, void* window, uint32_t streamId,
                                    const VCAMERA_I420* picture, int64_t presentUs);

/* The camera reads this Y4M (looped) at `fps` frames per second (0: the
 * file's rate, 30 when the file names none). VCAMERA_ERR_FILE for a file
 * that cannot be read or whose header is not a 4:2:0 8-bit one. */
RTC_EXPORT int32_t VCAMERA_SetSourceY4m(const char* cameraId, const char* path, double fps);
/* The camera hands out width x height pictures at `fps` for `fill` to draw. */
RTC_EXPORT int32_t VCAMERA_SetSourceCallback(const char* cameraId, VCAMERA_FILL_FUNC fill,
                                             void* user, int32_t width, int32_t height,
                                             double fps);
/* Forgets the camera's setting (null or empty: every camera's). Capture
 * sessions already running keep the source they took. */
RTC_EXPORT int32_t VCAMERA_ClearSource(const char* cameraId);

/* Step mode: capture sessions that start while it is on produce frames only
 * when VCAMERA_StepFrames asks (for a call run on virtual time). */
RTC_EXPORT int32_t VCAMERA_SetStepMode(int32_t on);
/* Every running capture session that took a setting in step mode produces
 * `count` frames, and the call waits until the layer has had them (at most
 * 30 s). *delivered (may be null) gets the frames delivered in all.
 * VCAMERA_ERR_STATE when step mode is off. */
RTC_EXPORT int32_t VCAMERA_StepFrames(int32_t count, int32_t* delivered);
/* Capture sessions running with a setting now. */
RTC_EXPORT int32_t VCAMERA_GetRunningCameras(int32_t* count);
/* The platform reports a runtime error of the camera: every running
 * capture session of `cameraId` that took a setting (null or empty: of
 * every camera) stops giving frames and posts the error notification with
 * `errorCode`,
 * as the platform does when a camera is unplugged
 * (VCAMERA_ERROR_DEVICE_WAS_DISCONNECTED) or fails. The notification
 * reaches the layer on the session's own queue, after the call returned.
 * VCAMERA_ERR_STATE when no such session runs. Also from inside a
 * callback (it waits for nothing). */
#define VCAMERA_ERROR_DEVICE_WAS_DISCONNECTED (-11808)
RTC_EXPORT int32_t VCAMERA_InjectRuntimeError(const char* cameraId, int32_t errorCode);

/* A window of width x height (1 to VCAMERA_MAX_SIDE) for the layer to
 * render into; *window gets its handle. */
RTC_EXPORT int32_t VCAMERA_CreateWindow(int32_t width, int32_t height, void** window);
/* Closes the window's Y4M and frees the window. Only once the layer no
 * longer renders into it (its streams closed, its render removed). */
RTC_EXPORT int32_t VCAMERA_DestroyWindow(void* window);
/* The window's callback (null: none). */
RTC_EXPORT int32_t VCAMERA_SetRenderCallback(void* window, VCAMERA_RENDER_FUNC render, void* user);
/* Appends every picture presented into the window to the Y4M file `path`
 * (null: closes the current one), written with `fps` in its header (1 to
 * VCAMERA_MAX_FPS). The file is created by the first picture and takes its
 * size; pictures of another size are counted as skipped. */
RTC_EXPORT int32_t VCAMERA_SetRenderY4m(void* window, const char* path, int32_t fps);
/* Pictures presented into the window, written to its Y4M, and skipped or
 * lost to a write error (any pointer may be null). */
RTC_EXPORT int32_t VCAMERA_GetRenderCounts(void* window, uint64_t* presented, uint64_t* written,
                                           uint64_t* skipped);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_CAMERA_VIRTUAL_CAMERA_API_H */
