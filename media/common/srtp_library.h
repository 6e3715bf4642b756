// libsrtp's process-wide start and stop.
//
// libsrtp keeps one crypto kernel per process, and srtp_init is not
// idempotent: a second call while the kernel runs answers an error (its
// debug module is already loaded), and a srtp_shutdown while another user
// still protects packets pulls the kernel from under it. Every part of the
// layer that needs the library (the session start-up, and the SRTP holders'
// tests and fuzz targets) starts it here instead: the first start runs
// srtp_init and installs the
// library's log handler (its error, warning and information lines go to
// "qel_media"); later starts only count a user. Each successful start is
// matched by one stop; the last stop runs srtp_shutdown.
//
// Threads: any; start and stop are serialised by one process-wide lock,
// which is never held while another layer calls back.
#ifndef MEDIA_COMMON_SRTP_LIBRARY_H
#define MEDIA_COMMON_SRTP_LIBRARY_H

#include <cstdint>

// Results besides libsrtp's own status codes (which are all positive).
constexpr int32_t kSrtpLibraryOk = 0;
// A stop without a matching start.
constexpr int32_t kSrtpLibraryNotStarted = -1;

// 0 when the library runs (started now or before); otherwise libsrtp's
// status of the failed srtp_init, and the caller is not counted.
int32_t RtcSrtpLibraryStart();
// 0, or kSrtpLibraryNotStarted when nobody started it. The last user's stop
// answers libsrtp's status of srtp_shutdown (the library counts as stopped
// either way).
int32_t RtcSrtpLibraryStop();
// How many starts are not yet matched by a stop.
uint32_t RtcSrtpLibraryUsers();

#endif  // MEDIA_COMMON_SRTP_LIBRARY_H
