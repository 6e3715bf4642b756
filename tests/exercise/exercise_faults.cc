/*
 * Keeps the table that pairs each switch name with its fault and its default. Main reads it before
 * the options and copies the names marked true into the settings; every entry is false, so a plain
 * run leaves no scenario out.
 */
#include "tests/exercise/exercise_faults.h"

namespace exercise {

// An entry set to true is pushed before the options are parsed, so --no-known-faults still clears
// it.
const std::vector<KnownFaultInfo>& KnownFaultList() {
  // Built once, on the first call, and kept until exit, so the returned reference stays valid.
  static const std::vector<KnownFaultInfo> list = {
      {kFaultAudioHookRemovalLate,
       "a removed session audio hook is called until the stream's next update", false},
      {kFaultAudioReopenFreesCoder,
       "an audio open on running streams frees the coder the send thread reads", false},
      {kFaultDeleteFreesVideoSrtp,
       "a deletion frees the video SRTP holder a queued TMMBR resend protects with", false},
      {kFaultDeleteWithCaptureRunning,
       "a deletion with the capture running: its hook calls into the video being destroyed", false},
      {kFaultTransModeSwitchReopens,
       "a transport-mode switch after a close resumes the closed stream's deliveries", false},
      {kFaultEngineLocksInDecoderDelivery,
       "an OXE_V_ call inside a decoder's delivery closes a lock-order cycle with the channel manager", false},
      {kFaultCaptureHookUnderCapturerLock,
       "a capture's hooks run under the capturer's lock: an OXE_V_ call there closes a lock-order cycle", false},
      {kFaultUninitLateDecoderOutput,
       "a shutdown with sessions open: a decoder's output starts after MEDIA_Uninit returned", false},
      {kFaultFeedbackFloodFillsQueue,
       "a feedback flood fills the video queue and refuses the application's requests", false},
  };
  return list;
}

}  // namespace exercise
