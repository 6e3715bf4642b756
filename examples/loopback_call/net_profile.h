// A network that changes during the call: phases that begin at given call
// times and set some of the simulated network's quantities, the rest
// staying as they were (the command line's values until the first phase).
//
//   --net-profile PHASE[,PHASE...]      PHASE  = SECONDS:ITEM[+ITEM...]
//   ITEM = a letter and a number:
//     d  one-way delay, ms            j  jitter (extra delay 0..N), ms
//     l  random loss, %               u  chance per packet to start a loss burst, %
//     r  reordered packets, %         b  bandwidth cap, kbit/s (0: none)
//     g  grouped hand-over: what arrived is held and handed over together
//        every N ms (0: as it arrives)
//   A bare number is a bandwidth cap in kbit/s.
//
//   0:j0,10:j80,30:j0     a jitter episode from 10 s to 30 s
//   0:g100                packets handed over in groups every 100 ms
//   0:1000,10:300         a cap of 1,000 kbit/s, then 300 from 10 s on
//   0:j0,10:j80+l5        from 10 s on, 80 ms jitter and 5 % loss together
//
// Phase times are seconds from the call's start (fractions allowed) and must
// increase from phase to phase. The same grammar serves any call of the
// example (audio now, video later): a quantity a call does not model is
// refused when parsed, never silently ignored.
#ifndef EXAMPLES_LOOPBACK_CALL_NET_PROFILE_H
#define EXAMPLES_LOOPBACK_CALL_NET_PROFILE_H

#include <string>
#include <vector>

#include "examples/loopback_call/net_model.h"

namespace loopback {

enum class NetQuantity { kDelayMs, kJitterMs, kLossPercent, kBurstPercent, kReorderPercent,
                         kBandwidthKbps, kGroupMs };

struct NetPhase {
  double startS = 0.0;
  std::vector<std::pair<NetQuantity, double>> settings;
};

struct NetProfile {
  std::vector<NetPhase> phases;  // in increasing start time
  bool empty() const { return phases.empty(); }
};

// Parses `text`. False with one line in *error ("--net-profile: phase 2
// starts at 5 s, not after 10 s", "... unknown quantity 'x' in '10:x4'")
// on bad input; *out is then untouched.
bool ParseNetProfile(const std::string& text, NetProfile* out, std::string* error);

// `base` with every phase that began at or before `seconds` applied.
NetModelConfig NetConfigAt(const NetModelConfig& base, const NetProfile& profile, double seconds);

// Checks that every phase, applied in turn to `base`, gives a valid network
// (ValidateNetModelConfig); false with the reason and the phase's time.
bool ValidateNetProfile(const NetModelConfig& base, const NetProfile& profile, std::string* error);

// "0:j0,10:j80,30:j0" back as text (for the call's header line).
std::string DescribeNetProfile(const NetProfile& profile);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_NET_PROFILE_H
