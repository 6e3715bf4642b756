/* The headless image view as flat C functions, for a program that sees the
 * media layer only through its installed headers: the view a screen share
 * is attached to (wuj_conf_as_attach, or the render handle of
 * MEDIA_AUX_UpdateDownStream). Nothing is put on a screen: the view keeps
 * the picture the share's display set last, and tells the program's
 * callback about each one.
 *
 * A view handle is a platform view with one reference, the creator's; the
 * layer takes references of its own while the view is attached, so the
 * creator may release it at any time. Any thread. */
#ifndef PLATFORM_UI_HEADLESS_VIEW_API_H
#define PLATFORM_UI_HEADLESS_VIEW_API_H

#include <stdint.h>

#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VVIEW_OK 0
#define VVIEW_ERR_ARGUMENT 1 /* null handle or pointer */
#define VVIEW_ERR_MEMORY 2   /* an allocation failed */

/* A picture set into `view`: width x height BGRA pixels (bytes B, G, R, A),
 * rows top-down without padding, valid during the call only; a null `bgra`
 * when the view was cleared. `drawnUs` is CLOCK_MONOTONIC in microseconds.
 * Runs on the application's main queue thread, one picture at a time. */
typedef void (*VVIEW_DRAW_FUNC)(void* user, void* view, const uint8_t* bgra, int32_t width, int32_t height,
                                int64_t drawnUs);

/* A new headless view into *view. */
RTC_EXPORT int32_t VVIEW_Create(void** view);
/* The view's callback (null: none). Once this returns, a callback replaced
 * or removed is no longer running. */
RTC_EXPORT int32_t VVIEW_SetDrawCallback(void* view, VVIEW_DRAW_FUNC draw, void* user);
/* Pictures set into the view so far (clearing included). */
RTC_EXPORT int32_t VVIEW_GetDrawCount(void* view, uint64_t* count);
/* Drops the creator's reference. */
RTC_EXPORT int32_t VVIEW_Release(void* view);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_UI_HEADLESS_VIEW_API_H */
