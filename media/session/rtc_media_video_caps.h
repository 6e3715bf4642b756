// MEDIA_SetVideoCaps's targets: the session operations (and the one
// process-wide operation) that apply each part of the video caps record.
// The export reaches them through this table so that the order of the parts,
// the records each receives and the result that survives can be checked
// without a video engine; by default every entry is the session's own
// operation.
#ifndef MEDIA_SESSION_RTC_MEDIA_VIDEO_CAPS_H
#define MEDIA_SESSION_RTC_MEDIA_VIDEO_CAPS_H

#include <cstdint>

#include "media/api/rtc_media_api.h"

class CMedia;

struct MediaVideoCapsTargets {
  int32_t (*processResource)(const void* info);
  int32_t (*captureInfo)(CMedia* media, const MEDIA_VIDEO_CAPTURE_INFO* info);
  int32_t (*lclRenderInfo)(CMedia* media, const MEDIA_VIDEO_RENDER_INFO* info);
  int32_t (*previewLclRenderInfo)(CMedia* media, const MEDIA_VIDEO_RENDER_INFO* info);
  int32_t (*resTblInfo)(CMedia* media, const MEDIA_VIDEO_RES_TBL* table);
  int32_t (*videoCallbackInfo)(CMedia* media, const MEDIA_VIDEO_CALLBACK_INFO* info);
  int32_t (*dataCallbackInfo)(CMedia* media, const MEDIA_DATA_CALLBACK_INFO* info);
  int32_t (*videoProcessInfo)(CMedia* media, const MEDIA_VIDEO_PROCESS_INFO* info);
  int32_t (*videoExtraInfo)(CMedia* media, const MEDIA_VIDEO_EXTRA_INFO* info);
  void (*paddingSwitch)(CMedia* media, uint32_t value);
  void (*videoPreview)(CMedia* media, const MEDIA_VIDEO_RENDER_INFO* info);
  void (*cpuAutoControl)(CMedia* media, uint32_t value);
};

// The session's own operations.
const MediaVideoCapsTargets* MediaVideoCapsDefaultTargets();
// Test control: the table MEDIA_SetVideoCaps uses (null: the default).
void MediaSetVideoCapsTargetsForTesting(const MediaVideoCapsTargets* targets);

#endif  // MEDIA_SESSION_RTC_MEDIA_VIDEO_CAPS_H
