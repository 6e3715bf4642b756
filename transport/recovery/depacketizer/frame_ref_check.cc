/*
 * Supplies two interchangeable implementations of the depacketiser's reference check, and the
 * factories that pick one. The first forwards its calls to a FrameRefBase it owns, so any analysis
 * state lives in that object; the second holds no state and gives fixed answers. Both classes are
 * local to this file, so callers reach them through a FrameRefCheck pointer.
 */
#include "transport/recovery/depacketizer/frame_ref_check.h"

#include <new>

namespace trox {

namespace {

// Reports every reference present and keeps no tables: frames are judged by
// their packets' continuity alone.
class AllPresentFrameRefCheck : public FrameRefCheck {
 public:
  // Leaves info untouched, so sccFlag keeps the value the caller put there.
  bool RefedFrameExist(RefFrameInfo&) override { return true; }
  bool RefedFrameComplete(const RefFrameInfo&) override { return true; }
  int32_t RefedFrameExistByCache(const RefFrameInfo&) override { return kRefCacheUnknown; }
  void SetPacketId(const TroxPacketId&) override {}
  void SetParams(int32_t, int32_t) override {}
  void Reset() override {}
  void SetRefCheckParam(bool) override {}
  void SetIsZero(bool) override {}
  void SetLossRate(uint32_t) override {}
  void SetLastSeqNum(uint16_t) override {}
  // Writes nothing, so the caller must initialise the statistics before reading them.
  void GetStatistics(RefAnalysisStatistics&) override {}
};

// The analysis of refdec/frame_ref.h behind the depacketiser's interface.
class AnalysisFrameRefCheck : public FrameRefCheck {
 public:
  // Takes ownership of a non-null analysis: the forwarding methods dereference it without a test.
  explicit AnalysisFrameRefCheck(std::unique_ptr<FrameRefBase> analysis)
      : analysis_(std::move(analysis)) {}
  bool RefedFrameExist(RefFrameInfo& info) override { return analysis_->RefedFrameExist(info); }
  bool RefedFrameComplete(const RefFrameInfo& info) override {
    return analysis_->RefedFrameComplete(info);
  }
  int32_t RefedFrameExistByCache(const RefFrameInfo& info) override {
    return analysis_->RefedFrameExistByCache(info);
  }
  void SetPacketId(const TroxPacketId& id) override { analysis_->SetPacketId(id); }
  void SetParams(int32_t maxWidth, int32_t maxHeight) override {
    analysis_->SetParams(maxWidth, maxHeight);
  }
  void Reset() override { analysis_->Reset(); }
  void SetRefCheckParam(bool noCheck) override { analysis_->SetRefCheckParam(noCheck); }
  void SetIsZero(bool isZero) override { analysis_->SetIsZero(isZero); }
  void SetLossRate(uint32_t lossRate) override { analysis_->SetLossRate(lossRate); }
  void SetLastSeqNum(uint16_t seq) override { analysis_->SetLastSeqNum(seq); }
  void GetStatistics(RefAnalysisStatistics& stats) override { analysis_->GetStatistics(stats); }

 private:
  std::unique_ptr<FrameRefBase> analysis_;
};

}  // namespace

std::unique_ptr<FrameRefCheck> FrameRefCheck::CreateAnalysis(bool enableE2EE,
                                                             TroxCodecType codecType) {
  std::unique_ptr<FrameRefBase> analysis = FrameRefBase::Create(enableE2EE, codecType);
  // Stopping here keeps a null pointer out of the wrapper.
  if (analysis == nullptr) return nullptr;
  // If this allocation fails the result is null, and the analysis is freed by its unique_ptr on
  // return.
  return std::unique_ptr<FrameRefCheck>(new (std::nothrow)
                                            AnalysisFrameRefCheck(std::move(analysis)));
}

std::unique_ptr<FrameRefCheck> FrameRefCheck::Create(bool enableE2EE, TroxCodecType codecType) {
  return CreateAnalysis(enableE2EE, codecType);
}

std::unique_ptr<FrameRefCheck> FrameRefCheck::CreateAllPresent(bool enableE2EE,
                                                               TroxCodecType codecType) {
  // With enableE2EE set the codec is not looked at; without it, H.265 fails the last comparison
  // and goes on, while a codec that is neither H.264 nor H.265 gets null.
  if (!enableE2EE && codecType != TROX_CODEC_H264 && codecType != TROX_CODEC_H265) {
    return nullptr;
  }
  return std::unique_ptr<FrameRefCheck>(new (std::nothrow) AllPresentFrameRefCheck());
}

}  // namespace trox
