// Test control of the timed video-engine wrappers (media/api/rtc_media_qel.h).
#ifndef MEDIA_SESSION_RTC_MEDIA_OXE_API_H
#define MEDIA_SESSION_RTC_MEDIA_OXE_API_H

class TimeTaken;

// The watchdog the wrappers time their calls on (null: the process-wide one).
void MediaSetQelWatchdogForTesting(TimeTaken* watchdog);

#endif  // MEDIA_SESSION_RTC_MEDIA_OXE_API_H
