/* A program outside the tree, built against the installed package with
 *   cc rtcmedia_smoke.c $(pkg-config --cflags --libs rtcmedia)
 * It proves that the installed headers compile as C, that every function it
 * calls is exported, and that the library loads and answers. */
#include <stdio.h>

#include "media/api/rtc_media_api.h"

static void OnEvent(uintptr_t userValue, const MEDIA_EVENT* event) {
  (void)userValue;
  (void)event;
}

int main(void) {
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
  printf("rtcmedia_smoke: ok\n");
  return 0;
}
