// The known-fault switches of the random application. Each names one fault
// found by the exerciser that another change is mending: while it is on,
// the exerciser leaves out only the scenario that meets that fault (or
// does not hold the layer to the promise it breaks), so exploration goes
// on around it. `--known-fault NAME` switches one on, `--no-known-faults`
// all off; the defaults are listed in exercise_faults.cc with the fault
// each stands for.
#ifndef TESTS_EXERCISE_EXERCISE_FAULTS_H
#define TESTS_EXERCISE_EXERCISE_FAULTS_H

#include <string>
#include <vector>

namespace exercise {

// A session's audio hooks before and after the encoder and before the
// decoder, removed with MEDIA_SetAudioCaps, go on being called until the
// stream's next update.
constexpr const char* kFaultAudioHookRemovalLate = "audio-hook-removal-late";
// Feedback fed to MEDIA_RecvPacket at a high rate fills the video queue,
// and the application's own requests posted there are refused.
constexpr const char* kFaultFeedbackFloodFillsQueue = "feedback-flood-fills-queue";

// MEDIA_OpenStream of audio on a session whose audio streams run (open
// again without a close, or before the close completed) frees the
// stream manager's coder while the audio engine's send thread delivers
// through the up stream that reads it.
constexpr const char* kFaultAudioReopenFreesCoder = "audio-reopen-frees-coder";

// MEDIA_DeleteSession frees the session's video SRTP holder while its
// video object, kept by a queued message, still protects a TMMBR resend
// with it.
constexpr const char* kFaultDeleteFreesVideoSrtp = "delete-frees-video-srtp";

// MEDIA_DeleteSession while the session's capture runs (not closed, or
// closed right before and not yet completed): the capture thread's hook
// calls into the session's video object while it is destroyed.
constexpr const char* kFaultDeleteWithCaptureRunning = "delete-with-capture-running";

// MEDIA_MediaTransModeSwitch on a stream closed (and its close not yet
// completed) resumes its deliveries: the close is undone.
constexpr const char* kFaultTransModeSwitchReopens = "transmode-switch-reopens";

// The engine calls the application from a decoder's delivery with its
// channel manager held shared (the media layer's decoder outputs, the
// engine's decoder hooks); an OXE_V_ call made there that takes a family
// exclusively (a capture's deletion, a message callback's registration)
// closes a lock-order cycle with the paths that take that family before
// the manager (an encoder's parameters, the statistics' capture read).
// ThreadSanitizer reports it; a writer waiting on the manager (a channel
// made or deleted meanwhile) can close it for real in any build. With the
// switch on, no OXE_V_ call is made from inside a decoder's delivery (the
// other callback kinds still make them).
constexpr const char* kFaultEngineLocksInDecoderDelivery = "engine-locks-in-decoder-delivery";

// The engine's capture thread runs the I420 hooks (the media layer's
// preprocess and capture render outputs, the engine's own capture hooks)
// holding the capturer's lock; an OXE_V_ call made there takes a family
// lock shared, while the media thread's OXE_V_Capture_SetProcessParams
// holds that family lock and takes the capturer's: a lock-order cycle
// (ThreadSanitizer) that a writer waiting on the family lock closes. With
// the switch on, no OXE_V_ call is made from inside those hooks.
constexpr const char* kFaultCaptureHookUnderCapturerLock = "capture-hook-under-capturer-lock";

// MEDIA_Uninit with sessions left open (their video flowing): a decoder's
// output of one of them started on "LmrTroxDownStre" after the shutdown
// had returned (seed 11, one run in four). With the switch on, the
// decoder outputs are not held to the layer's end.
constexpr const char* kFaultUninitLateDecoderOutput = "uninit-late-decoder-output";

// The switches on by default, with the fault each stands for.
struct KnownFaultInfo {
  const char* name;
  const char* fault;
  bool onByDefault;
};
const std::vector<KnownFaultInfo>& KnownFaultList();

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_FAULTS_H
