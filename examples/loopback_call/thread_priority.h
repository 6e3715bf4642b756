// Scheduling of the example's own time-critical threads.
//
// The in-process call's network stand-in plays the wire between the two
// endpoints: a real network does not slow down when an endpoint's processor
// is busy encoding video, so the thread that moves the datagrams runs with a
// real-time policy where the system allows one, as the audio device's
// thread does. The endpoints' applications receive their datagrams on a
// thread of the same kind, as a meeting application's network thread would.
// Without the privilege the threads run at normal priority: the call goes
// on, and its report says the machine's load may show as network jitter.
#ifndef EXAMPLES_LOOPBACK_CALL_THREAD_PRIORITY_H
#define EXAMPLES_LOOPBACK_CALL_THREAD_PRIORITY_H

namespace loopback {

// Below the audio device's thread and the audio engine's threads (which
// must win when they compete with the network) and above everything else.
constexpr int kNetworkThreadPriority = 30;

// Gives the calling thread the first-in-first-out real-time policy at
// `priority` (clamped to the policy's range). False when the system refused
// it; the thread keeps its policy.
bool RaiseToRealTime(int priority);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_THREAD_PRIORITY_H
