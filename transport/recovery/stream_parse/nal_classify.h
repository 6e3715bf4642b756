// NAL unit classification for H.264 and H.265: the kind of a NAL unit or of
// an RTP payload, the kinds of all units of an Annex B frame, the layer id
// a unit carries as frame mark, and the NAL header position behind a start
// code.
//
// Shared by the packetiser (which lists and classifies each frame before
// cutting it into packets), the depacketiser (which classifies each received
// payload) and the frame reference analysis. All operations are static,
// stateless and reentrant; they read at most the bytes they are given and
// log through the transport log without a stream identity.
#ifndef TRANSPORT_RECOVERY_STREAM_PARSE_NAL_CLASSIFY_H
#define TRANSPORT_RECOVERY_STREAM_PARSE_NAL_CLASSIFY_H

#include <cstdint>
#include <vector>

#include "transport/trox/wire_helpers.h"

namespace trox {

// The kind of a NAL unit as the transport cares about it.
enum VideoStreamNalType : uint32_t {
  kVideoNalNone = 0,      // not recognised, or nothing the transport handles
  kVideoNalVps = 1,
  kVideoNalSps = 2,
  kVideoNalPps = 3,
  kVideoNalH264Type30 = 4,
  kVideoNalFuA = 5,       // an H.264 FU-A met in a frame's unit list
  kVideoNalIdrSlice = 6,  // H.264 type 5; H.265 types 19 and 20
  kVideoNalSlice = 7,     // any other slice
  kVideoNalSei = 8,       // supplemental enhancement information
};

// Layer ids, from the most important units down.
constexpr uint8_t kLayerIdKey = 3;

class H264Info {
 public:
  // Kind of the unit or payload starting at `data` (NAL header first). An
  // FU-A gives the kind of the fragmented unit (when its FU header is
  // there), a STAP-A the kind of its first unit (from 4 bytes on).
  // kVideoNalNone for missing data or a type not listed.
  static VideoStreamNalType ParseNalType(const uint8_t* data, uint32_t length);

  // Clears `list` and fills it with the units of the Annex B frame, with
  // their types and kinds; access unit delimiters and SEI units are left
  // out. 0, or the scanner's failure (VideoStreamInfo::FindNal). Reuses the
  // list's storage, so a list kept across frames stops allocating.
  static int32_t GetNalInfo(const uint8_t* data, uint32_t length, std::vector<NalInfo>& list);

  // Layer id of the unit whose header is at data[pos]: 3 for IDR, SPS and
  // PPS, else nal_ref_idc with 3 reported as 2. 0 when pos is outside.
  static uint8_t AnalysisLayerId(const uint8_t* data, uint32_t length, uint32_t pos);
};

class H265Info {
 public:
  // As H264Info::ParseNalType: an FU gives its FU type (from 3 bytes on), an
  // AP the type of its first unit (from 5 bytes on).
  static VideoStreamNalType ParseNalType(const uint8_t* data, uint32_t length);

  // As H264Info::GetNalInfo; SEI units (types 39 and 40) are left out.
  static int32_t GetNalInfo(const uint8_t* data, uint32_t length, std::vector<NalInfo>& list);

  // Layer id of the unit whose two-byte header is at data[pos]: 3 for IRAP
  // IDR units and parameter sets, else 2, 1, 0 for temporal ids 0, 1, 2 (and
  // 0 above). 0 when the header does not fit.
  static uint8_t AnalysisLayerId(const uint8_t* data, uint32_t length, uint32_t pos);
};

// Position of the NAL header after a start code at the very start of `data`
// (4 for 00 00 00 01, 3 for 00 00 01), or -1.
int32_t FindNalHeader(const uint8_t* data, uint32_t length);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_STREAM_PARSE_NAL_CLASSIFY_H
