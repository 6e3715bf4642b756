/*
 * Sorts H.264 and H.265 units by kind along two paths. For a single payload, ParseNalType looks
 * through a fragment or aggregate to the unit inside and maps that type. For a whole frame,
 * GetNalInfo has VideoStreamInfo::FindNal split the bytes, drops delimiters and SEI, and maps each
 * remaining unit by its own header byte. H.265 uses H265Kind on both paths, while H.264 has a
 * separate table for each, so a change to one H.264 table does not reach the other.
 * AnalysisLayerId stands apart and works from the header bits alone.
 */
#include "transport/recovery/stream_parse/nal_classify.h"

#include "transport/trox/trox_log.h"

namespace trox {
namespace {

constexpr uint32_t kH264Fua = 28;
constexpr uint32_t kH264StapA = 24;
constexpr uint32_t kH264Sei = 6;
constexpr uint32_t kH264Aud = 9;
constexpr uint32_t kH265Ap = 48;
constexpr uint32_t kH265Fu = 49;
constexpr uint32_t kH265PrefixSei = 39;
constexpr uint32_t kH265SuffixSei = 40;
constexpr uint32_t kH265Aud = 35;

// Kinds of H.264 units listed in a frame.
VideoStreamNalType H264FrameKind(uint32_t type) {
  switch (type) {
    case 1:
      return kVideoNalSlice;
    case 5:
      return kVideoNalIdrSlice;
    case 7:
      return kVideoNalSps;
    case 8:
      return kVideoNalPps;
    case kH264Fua:
      return kVideoNalFuA;
    default:
      return kVideoNalNone;
  }
}

// Kinds of H.265 types common to payloads and frames (SEI aside).
VideoStreamNalType H265Kind(uint32_t type) {
  // The IRAP types 16 to 18 and 21 count as plain slices; only 19 and 20 become IDR below. Types
  // 10 to 15 are in neither group and end as kVideoNalNone.
  if (type <= 9 || (type >= 16 && type <= 18) || type == 21) {
    return kVideoNalSlice;
  }
  switch (type) {
    case 19:
    case 20:
      return kVideoNalIdrSlice;
    case 32:
      return kVideoNalVps;
    case 33:
      return kVideoNalSps;
    case 34:
      return kVideoNalPps;
    default:
      return kVideoNalNone;
  }
}

}  // namespace

VideoStreamNalType H264Info::ParseNalType(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) {
    TROX_LOG(kLogError, "Empty data");
    return kVideoNalNone;
  }
  uint32_t t = data[0] & 0x1F;
  // The FU header in the second byte holds the original type: 0x7C 0x85 gives 28, then 5, an IDR
  // slice. With one byte, t stays 28 and ends in the default case.
  if (t == kH264Fua && length > 1) {
    t = data[1] & 0x1F;
  } else if (t == kH264StapA && length >= 4) {
    // Byte 0 is the STAP-A header and bytes 1 and 2 the size of the first unit, so its header is
    // byte 3.
    t = data[3] & 0x1F;
  }
  switch (t) {
    case 1:
      return kVideoNalSlice;
    case 5:
      return kVideoNalIdrSlice;
    case 6:
      return kVideoNalSei;
    case 7:
      return kVideoNalSps;
    case 8:
      return kVideoNalPps;
    case 30:
      return kVideoNalH264Type30;
    default:
      TROX_LOG(kLogError, "Error Type %d, len %d", static_cast<int>(t), static_cast<int>(length));
      return kVideoNalNone;
  }
}

int32_t H264Info::GetNalInfo(const uint8_t* data, uint32_t length, std::vector<NalInfo>& list) {
  list.clear();
  const int32_t result = VideoStreamInfo::FindNal(data, length, list);
  if (result != 0) {
    return result;
  }
  // Compacts the list in place: kept is at most i, so a write cannot land on an entry still to be
  // read.
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    NalInfo nal = list[i];
    nal.nalType = nal.data[0] & 0x1F;
    if (nal.nalType == kH264Aud || nal.nalType == kH264Sei) {
      continue;
    }
    // A type without a kind keeps its place in the list as kVideoNalNone; type 30 is one.
    nal.kind = H264FrameKind(nal.nalType);
    list[kept++] = nal;
  }
  list.resize(kept);
  return 0;
}

uint8_t H264Info::AnalysisLayerId(const uint8_t* data, uint32_t length, uint32_t pos) {
  if (data == nullptr || pos >= length) {
    TROX_LOG(kLogError, "No enough data");
    return 0;
  }
  const uint8_t h = data[pos];
  const uint32_t type = h & 0x1F;
  // Tested before the NRI, so a PPS header of 0x08, with NRI 0, still gets the key layer.
  if (type == 5 || type == 7 || type == 8) {
    return kLayerIdKey;
  }
  const uint8_t nri = (h >> 5) & 0x03;
  return nri == 3 ? 2 : nri;
}

VideoStreamNalType H265Info::ParseNalType(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) {
    TROX_LOG(kLogError, "Empty data");
    return kVideoNalNone;
  }
  uint32_t t = (data[0] >> 1) & 0x3F;
  if (t == kH265Fu && length >= 3) {
    t = data[2] & 0x3F;
  } else if (t == kH265Ap && length >= 5) {
    // Two header bytes and a two-byte size come before the first unit's header: 0x40 in byte 4
    // gives type 32, a VPS.
    t = (data[4] >> 1) & 0x3F;
  }
  if (t == kH265PrefixSei || t == kH265SuffixSei) {
    return kVideoNalSei;
  }
  const VideoStreamNalType kind = H265Kind(t);
  if (kind == kVideoNalNone) {
    TROX_LOG(kLogError, "Error Type %d, len %d", static_cast<int>(t), static_cast<int>(length));
  }
  return kind;
}

int32_t H265Info::GetNalInfo(const uint8_t* data, uint32_t length, std::vector<NalInfo>& list) {
  list.clear();
  const int32_t result = VideoStreamInfo::FindNal(data, length, list);
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    NalInfo nal = list[i];
    nal.nalType = (nal.data[0] >> 1) & 0x3F;
    // Access unit delimiters stay behind as in H.264: a receiver classifies
    // them as no known kind and refuses the packet, so each one sent would
    // leave a hole that NACK and FEC then try to fill on every frame.
    if (nal.nalType == kH265PrefixSei || nal.nalType == kH265SuffixSei ||
        nal.nalType == kH265Aud) {
      continue;
    }
    nal.kind = H265Kind(nal.nalType);
    list[kept++] = nal;
  }
  list.resize(kept);
  return result;
}

uint8_t H265Info::AnalysisLayerId(const uint8_t* data, uint32_t length, uint32_t pos) {
  // The order matters: pos >= length is ruled out first, so length - pos cannot wrap.
  if (data == nullptr || pos >= length || length - pos < 2) {
    TROX_LOG(kLogError, "No enough data.");
    return 0;
  }
  const uint32_t type = (data[pos] >> 1) & 0x3F;
  if (type == 19 || type == 20 || type == 32 || type == 33 || type == 34) {
    return kLayerIdKey;
  }
  const uint32_t temporalIdPlus1 = data[pos + 1] & 0x07;
  if (temporalIdPlus1 >= 1 && temporalIdPlus1 <= 3) {
    return static_cast<uint8_t>(3 - temporalIdPlus1);
  }
  return 0;
}

int32_t FindNalHeader(const uint8_t* data, uint32_t length) {
  if (data == nullptr) {
    return -1;
  }
  // The two start codes differ in their third byte, so at most one of these tests can match.
  if (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
    return 4;
  }
  if (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
    return 3;
  }
  return -1;
}

}  // namespace trox
