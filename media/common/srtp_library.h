// libsrtp as the media layer's SRTP holders share it: the process-wide start
// and stop of the library, and the lock helpers around each holder's session
// blocks.
//
// The audio holder (media/audio/rtc_audio_srtp.h), the video and aux holder
// (media/video/rtc_video_srtp.h) and the data conference's holders all
// protect with libsrtp; the library is started once for the process,
// whichever of them comes first, and stopped when the last start is undone.
#ifndef MEDIA_COMMON_SRTP_LIBRARY_H
#define MEDIA_COMMON_SRTP_LIBRARY_H

#include <cstdint>

#include "media/common/media_lock.h"

// Session-block lock helpers; a null lock does nothing.
void OXE_SvcSrtpLock(CRTCMutex* lock);
void OXE_SvcSrtpUnlock(CRTCMutex* lock);

// Process-wide libsrtp start: srtp_init and the library's log handler (its
// error, warning and information lines go to "qel_media"). Only the first
// start of the process (or the first after the last stop) reaches the
// library; later ones count. 0 or the library's error (then nothing counts).
int32_t OXE_SvcSrtpInit();
// Undoes one start; the last one stops the library (srtp_shutdown), which
// must come after every holder was disabled. 0, or the library's error; a
// stop without a start is refused with 1.
int32_t OXE_SvcSrtpUninit();
// The stop under the name the video side uses.
inline int32_t OXE_SvcSrtpShutdown() { return OXE_SvcSrtpUninit(); }

#endif  // MEDIA_COMMON_SRTP_LIBRARY_H
