// Packet counting of the frame plan: how many packets each NAL unit of a
// frame becomes at a given payload cap, raised to a minimum packet count and
// rounded so that a large frame splits into equal protection groups. Used by
// the FEC encoder's plan (fec_enc_base.h) and, without an encoder, by the
// send stream through CalcPktLenWithoutFec.
//
// Flat functions over caller-owned fixed arrays: no allocation, no state,
// any thread.
#ifndef TRANSPORT_RECOVERY_FEC_FEC_PLAN_H
#define TRANSPORT_RECOVERY_FEC_FEC_PLAN_H

#include <cstdint>
#include <vector>

#include "transport/recovery/fec/fec_types.h"
#include "transport/trox/trox_types.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

// Counts the packets of the first min(nals.size(), 128) NAL units at payload
// cap `maxDivideLen` into counts[] and total, and writes each cut NAL unit's
// planned length into lengths[]; single NAL units (VPS, SPS, PPS) are one
// packet of their own length, SEI and AUD units take no part. Then adds
// packets to the largest NAL unit until total reaches `minimum`. `target`
// ends as the index of the NAL unit that takes added packets. Returns 0, or
// -1 ("Error maxNal ...") when no NAL unit can take more packets or the cap
// is 0. `id` (may be null) names the stream in log lines. `unused` is not
// read.
int32_t CalcPktLen(const std::vector<NalInfo>& nals, uint32_t* lengths, uint32_t* counts,
                   int32_t unused, uint32_t& target, uint32_t& total, uint32_t minimum,
                   uint32_t maxDivideLen, const TroxPacketId* id);

// For totals of 25 or more that are not a multiple of 24, recuts the target
// NAL unit so the total becomes the next multiple of 12.
void RoundPktNumToTwelve(const std::vector<NalInfo>& nals, uint32_t* lengths,
                         const uint32_t* counts, uint32_t target, uint32_t& total);

// The plan of a frame sent without FEC: 1200-byte cap, no minimum, rounding
// to twelve, groups of at most 24 and no parity. An empty NAL list only
// clears fecNum. NAL units beyond the 128 of the plan are not planned (their
// entries do not exist); the packetiser cuts them at its own cap. Returns 0.
int32_t CalcPktLenWithoutFec(const std::vector<NalInfo>& nals, FrameFecInfo& plan);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_FEC_PLAN_H
