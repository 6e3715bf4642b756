// The session layer's process-wide entries that the video and
// data-conference receive sides call when they turn a received TMMBR into
// their own: the audio bit rate to leave room for, and whether the video
// side already did.
#ifndef MEDIA_SESSION_RTC_MEDIA_INTERFACE_H
#define MEDIA_SESSION_RTC_MEDIA_INTERFACE_H

#include <cstdint>

// The total audio bit rate of the first session (kbit/s, as TMMBR values):
// its audio statistics' figure; 0 without a session or an audio object.
uint32_t GetTotalBitrateAudioDirect();
// Whether the video side subtracted the audio rate from its TMMBR (the aux
// and data-conference down streams then do not subtract it again). One
// process-wide word; any thread.
void SetVideoTmmbrAudioDeducted(uint32_t deducted);
uint32_t IsVideoTmmbrAudioDeducted();

// Test control: the MEDIA_QarnMsgDotDataCallback calls now waiting for a
// call of the callback they replaced to return on another thread.
uint32_t MediaDotDataReplacementsWaitingForTesting();

#endif  // MEDIA_SESSION_RTC_MEDIA_INTERFACE_H
