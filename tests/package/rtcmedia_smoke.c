/* A program outside the tree, built against the installed package with
 *   cc rtcmedia_smoke.c $(pkg-config --cflags --libs rtcmedia)
 * It proves that the installed headers compile as C, that every function it
 * calls is exported, that the library loads and answers, and that an
 * application reads the audio statistics record by field name: an event
 * handler as an application writes it reads a record laid out as the layer
 * sends it (little-endian, at the record's documented offsets). */
#include <stdio.h>
#include <string.h>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "media/api/rtc_media_api.h"
#include "platform/camera/virtual_camera_api.h"

/* What the handler read from the first receive stream. */
static AUDIO_DOWN_STREAM_STATISTICS g_down;
static unsigned g_reports;

static void OnEvent(uintptr_t userValue, const MEDIA_EVENT* event) {
  (void)userValue;
  if (event == NULL || event->data == NULL ||
      (event->eventId != MEDIA_EVENT_AUDIO_UI_REPORT &&
       event->eventId != MEDIA_EVENT_AUDIO_QOS_DOTDATA) ||
      event->length < sizeof(AUDIO_DOTDATA_STATISTICS)) {
    return;
  }
  const AUDIO_DOTDATA_STATISTICS* record = (const AUDIO_DOTDATA_STATISTICS*)event->data;
  if (record->DownCount == 0) return;
  g_down = record->Down[0];
  g_reports++;
}

static void Put32(unsigned char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = (unsigned char)(v >> (8 * i));
}

/* A record as the layer sends it, the jitter buffer's figures of the first
 * receive stream at their documented byte offsets, handed to the handler;
 * true when the handler read each one back by name. */
static int ReadsTheStatisticsByName(void) {
  static union {
    AUDIO_DOTDATA_STATISTICS record;
    unsigned char bytes[4808];
  } sent;
  enum { kDownCount = 444, kDown0 = 448 };
  const struct {
    const char* name;
    uint32_t offset;
    uint32_t value;
    const uint32_t* read;
  } fields[] = {
      {"JbCurrentDelay", 184, 87, &g_down.JbCurrentDelay},
      {"JbTargetDelay", 188, 60, &g_down.JbTargetDelay},
      {"ConcealedFrames", 192, 12, &g_down.ConcealedFrames},
      {"StretchedFrames", 196, 3, &g_down.StretchedFrames},
      {"ShrunkFrames", 200, 5, &g_down.ShrunkFrames},
      {"LatePackets", 204, 1, &g_down.LatePackets},
      {"JbDroppedPackets", 208, 2, &g_down.JbDroppedPackets},
  };
  const size_t count = sizeof(fields) / sizeof(fields[0]);
  if (sizeof(sent.record) != sizeof(sent.bytes)) {
    fprintf(stderr, "rtcmedia_smoke: the statistics record is %zu bytes, not 4808\n",
            sizeof(sent.record));
    return 0;
  }
  memset(&sent, 0, sizeof(sent));
  Put32(sent.bytes + kDownCount, 1);
  for (size_t i = 0; i < count; ++i) Put32(sent.bytes + kDown0 + fields[i].offset, fields[i].value);
  const float mos = 4.25f;
  memcpy(sent.bytes + kDown0 + 108, &mos, sizeof(mos));
  MEDIA_EVENT event;
  memset(&event, 0, sizeof(event));
  event.eventId = MEDIA_EVENT_AUDIO_UI_REPORT;
  event.param = 1;
  event.data = &sent;
  event.length = sizeof(sent.record);
  OnEvent(0, &event);
  if (g_reports != 1) {
    fprintf(stderr, "rtcmedia_smoke: the handler did not take the statistics record\n");
    return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    if (*fields[i].read != fields[i].value) {
      fprintf(stderr, "rtcmedia_smoke: %s read %u, sent %u\n", fields[i].name,
              (unsigned)*fields[i].read, (unsigned)fields[i].value);
      return 0;
    }
  }
  if (g_down.Mos != mos) {
    fprintf(stderr, "rtcmedia_smoke: Mos read %g, sent %g\n", (double)g_down.Mos, (double)mos);
    return 0;
  }
  printf("rtcmedia_smoke: jitter buffer %u ms (target %u), concealed %u, stretched %u, shrunk %u, "
         "late %u, MOS %.2f read by name\n",
         (unsigned)g_down.JbCurrentDelay, (unsigned)g_down.JbTargetDelay,
         (unsigned)g_down.ConcealedFrames, (unsigned)g_down.StretchedFrames,
         (unsigned)g_down.ShrunkFrames, (unsigned)g_down.LatePackets, (double)g_down.Mos);
  return 1;
}

static int32_t FillGrey(void* user, const char* cameraId, uint32_t frameIndex, int64_t captureUs,
                        VCAMERA_I420* picture) {
  (void)user;
  (void)cameraId;
  (void)frameIndex;
  (void)captureUs;
  memset(picture->pY, 128, (size_t)picture->iStrideY * (size_t)picture->iHeight);
  return 0;
}

/* The video side as an application fills it: the capture and receive-stream
 * records by field name, a render window and a camera source chosen through
 * the camera calls, and the video state asked before MEDIA_Init. */
static int UsesTheVideoRecordsByName(void) {
  MEDIA_VIDEO_STATE state;
  memset(&state, 0xFF, sizeof(state));
  if (MEDIA_GetVideoState(&state) != 0 || state.bInitialized != 0 || state.bLoaded != 0 ||
      MEDIA_GetVideoState(NULL) != 1) {
    fprintf(stderr, "rtcmedia_smoke: MEDIA_GetVideoState before MEDIA_Init answered wrongly\n");
    return 0;
  }
  void* window = NULL;
  if (VCAMERA_CreateWindow(640, 360, &window) != VCAMERA_OK || window == NULL ||
      VCAMERA_SetRenderY4m(window, "", 30) != VCAMERA_ERR_ARGUMENT ||
      VCAMERA_SetSourceCallback("camera.front.1", FillGrey, NULL, 640, 360, 30.0) != VCAMERA_OK ||
      VCAMERA_SetSourceY4m(NULL, "/nonexistent/camera.y4m", 0.0) != VCAMERA_ERR_FILE) {
    fprintf(stderr, "rtcmedia_smoke: the camera calls answered wrongly\n");
    return 0;
  }
  MEDIA_CAPTURE_PARAMS capture;
  memset(&capture, 0, sizeof(capture));
  capture.uiWidth = 640;
  capture.uiHeight = 360;
  capture.uiFrameRate = 30;
  capture.pfnPreprocessingOutput = NULL;
  static MEDIA_VIDEO_DOWN_STREAMS down;
  memset(&down, 0, sizeof(down));
  down.uiCount = 1;
  down.astEntries[0].pWindow = window;
  down.astEntries[0].uiSsrc = 0x2000;
  down.astEntries[0].uiWidth = 640;
  down.astEntries[0].uiHeight = 360;
  down.astEntries[0].uiRenderStreamId = 1;
  MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
  /* Session 77 does not exist: each call answers its "unknown" code. */
  if (MEDIA_OpenCapture(77, &capture) != -1 || MEDIA_UpdateCapture(77, &capture) != -1 ||
      MEDIA_UpdateStream(77, &update) != 0xFFFFFFFFu) {
    fprintf(stderr, "rtcmedia_smoke: an unknown session's video calls answered wrongly\n");
    return 0;
  }
  if (VCAMERA_ClearSource(NULL) != VCAMERA_OK || VCAMERA_DestroyWindow(window) != VCAMERA_OK) {
    fprintf(stderr, "rtcmedia_smoke: the window could not be destroyed\n");
    return 0;
  }
  printf("rtcmedia_smoke: capture record %zu bytes, receive streams %zu bytes, video state read\n",
         sizeof(capture), sizeof(down));
  return 1;
}

int main(void) {
  if (!ReadsTheStatisticsByName()) return 1;
  if (!UsesTheVideoRecordsByName()) return 1;
  if (MEDIA_SetCallback(OnEvent, 0) != 0) {
    fprintf(stderr, "rtcmedia_smoke: MEDIA_SetCallback refused the callback\n");
    return 1;
  }
  /* A null record is refused with the invalid-argument code. */
  if (MEDIA_SetMediaLog(NULL) != 3) {
    fprintf(stderr, "rtcmedia_smoke: MEDIA_SetMediaLog(NULL) did not answer 3\n");
    return 1;
  }
  MEDIA_SetCallback(NULL, 0);
  /* The data conference answers before its initialisation, with the handle
   * cleared, and refuses an empty log path. */
  {
    WujConfInfo info;
    uint64_t handle = 5;
    memset(&info, 0, sizeof(info));
    if (wuj_conf_new(NULL, &info, 5189, &handle) != WUJ_CONF_ERR_NOT_INIT || handle != 0 ||
        wuj_conf_set_log_path("") != WUJ_CONF_ERR_INVALID) {
      fprintf(stderr, "rtcmedia_smoke: the data conference answered out of turn\n");
      return 1;
    }
  }
  printf("rtcmedia_smoke: ok\n");
  return 0;
}
