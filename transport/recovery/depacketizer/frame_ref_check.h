// The depacketiser's view of the frame reference analysis.
//
// The depacketiser asks one question per frame about to be built: is the
// frame it predicts from present and decodable. The analysis itself
// (transport/recovery/refdec/frame_ref.h, FrameRefBase) parses headers and
// keeps tables; this interface is the narrow part of it the depacketiser
// calls, so the depacketiser can be built and tested on its own and tests
// can script the answers.
//
// Create answers what the depacketiser uses by default: the header-parsing
// analysis (FrameRefBase) behind this interface. CreateAllPresent answers
// a check that reports every reference present, for tests whose payloads
// are not real slices (reference checks then rest on continuity alone).
//
// Thread: the jitter buffer's, under its packet-list lock, like the
// depacketiser.
#ifndef TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_REF_CHECK_H
#define TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_REF_CHECK_H

#include <cstdint>
#include <memory>

#include "transport/recovery/refdec/frame_ref.h"
#include "transport/trox/trox_types.h"

namespace trox {

class FrameRefCheck {
 public:
  // The analysis for end-to-end encrypted payloads (whatever the codec) or
  // for H.264 / H.265; null for any other codec or when memory is short.
  static std::unique_ptr<FrameRefCheck> Create(bool enableE2EE, TroxCodecType codecType);
  // The header-parsing analysis of refdec/frame_ref.h, same contract.
  static std::unique_ptr<FrameRefCheck> CreateAnalysis(bool enableE2EE, TroxCodecType codecType);
  // A check that finds every reference present (tests of other parts).
  static std::unique_ptr<FrameRefCheck> CreateAllPresent(bool enableE2EE, TroxCodecType codecType);

  virtual ~FrameRefCheck() = default;

  // Is the frame decodable; `info.data` holds its first Annex B bytes (a
  // scratch copy: the analysis may rewrite it). May set `info.sccFlag`.
  virtual bool RefedFrameExist(RefFrameInfo& info) = 0;
  // Reference-extension check: did the frame named by info.refFrameTs
  // arrive complete.
  virtual bool RefedFrameComplete(const RefFrameInfo& info) = 0;
  // kRefCacheUnknown, kRefCacheDecodable or kRefCacheNotDecodable.
  virtual int32_t RefedFrameExistByCache(const RefFrameInfo& info) = 0;

  virtual void SetPacketId(const TroxPacketId& id) = 0;
  virtual void SetParams(int32_t maxWidth, int32_t maxHeight) = 0;
  virtual void Reset() = 0;
  virtual void SetRefCheckParam(bool isHardTernimalNoCheck) = 0;
  virtual void SetIsZero(bool isZero) = 0;
  virtual void SetLossRate(uint32_t lossRate) = 0;
  virtual void SetLastSeqNum(uint16_t seq) = 0;
  virtual void GetStatistics(RefAnalysisStatistics& stats) = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_REF_CHECK_H
