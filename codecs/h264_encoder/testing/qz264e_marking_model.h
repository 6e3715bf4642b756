// A test-side model of the standard's reference frame bookkeeping for
// frame-coded streams, written from the text of ITU-T H.264: frame_num
// (7.4.3), picture numbers (8.2.4.1), reference list modification (8.2.4.3)
// and decoded reference picture marking (8.2.5, with the semantic
// constraints of 7.4.3.3 applied at each operation's position in its
// list). It reads the slice headers of a stream one picture at a time and
// lists every place where the stream breaks a rule, so that the encoder's
// streams are checked against the standard rather than against a decoder
// that may share the encoder's mistakes. No lost pictures: frame_num must
// advance by one after every reference picture.
#ifndef CODECS_H264_ENCODER_TESTING_QZ264E_MARKING_MODEL_H
#define CODECS_H264_ENCODER_TESTING_QZ264E_MARKING_MODEL_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/h264_encoder/testing/qz264e_header_reader.h"

namespace qz264e_test {

class MarkingModel {
 public:
  // One picture: the header of its NAL unit and of each of its slices, in
  // order. Rules the picture breaks are added to faults().
  void Picture(const NalHeader& nal, const std::vector<SliceHeader>& slices) {
    if (slices.empty()) return;
    const SliceHeader& h = slices[0];
    ++picture_;
    const bool idr = nal.type == 5;
    currFrameNum_ = h.frameNum;
    for (size_t i = 1; i < slices.size(); ++i) CompareSlices(h, slices[i]);
    CheckFrameNum(idr, h.frameNum);
    if (h.sliceType % 5 == 0) {
      for (const SliceHeader& s : slices) CheckList(s);
    }
    if (nal.refIdc == 0) return;
    if (idr) {
      refs_.clear();
      refs_.push_back(Frame{0, h.longTermReference, 0});
      maxLongIdx_ = h.longTermReference ? 0 : kNoIndices;
    } else if (h.adaptiveMarking) {
      Adaptive(h);
    } else {
      SlidingWindow();
    }
    // Operation 5 makes the picture frame_num 0 for what follows.
    prevRefFrameNum_ = restarted_ ? 0 : h.frameNum;
    restarted_ = false;
    if (static_cast<int32_t>(refs_.size()) > MaxRefs()) {
      Fault("reference frames after marking: " + std::to_string(refs_.size()));
    }
  }

  void SetSps(const Sps& sps) {
    maxFrameNum_ = 1 << sps.log2MaxFrameNum;
    maxNumRefFrames_ = sps.numRefFrames;
  }

  const std::vector<std::string>& faults() const { return faults_; }
  // The reference frames held after the last picture.
  int32_t ShortTermCount() const { return Count(false); }
  int32_t LongTermCount() const { return Count(true); }

 private:
  static constexpr int32_t kNoIndices = -1;
  struct Frame {
    int32_t frameNum;
    bool longTerm;
    int32_t longIdx;
  };

  int32_t MaxRefs() const { return maxNumRefFrames_ > 1 ? maxNumRefFrames_ : 1; }
  int32_t Count(bool longTerm) const {
    int32_t n = 0;
    for (const Frame& f : refs_) n += f.longTerm == longTerm ? 1 : 0;
    return n;
  }
  void Fault(const std::string& what) {
    std::ostringstream s;
    s << "picture " << picture_ - 1 << " (frame_num " << currFrameNum_ << "): " << what;
    faults_.push_back(s.str());
  }

  // PicNum of a short-term frame (8.2.4.1): FrameNumWrap.
  int32_t PicNum(const Frame& f) const {
    return f.frameNum > currFrameNum_ ? f.frameNum - maxFrameNum_ : f.frameNum;
  }
  int32_t FindShort(int64_t picNum) const {
    for (size_t i = 0; i < refs_.size(); ++i) {
      if (!refs_[i].longTerm && PicNum(refs_[i]) == picNum) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t FindLong(int64_t longTermPicNum) const {
    for (size_t i = 0; i < refs_.size(); ++i) {
      if (refs_[i].longTerm && refs_[i].longIdx == longTermPicNum) return static_cast<int32_t>(i);
    }
    return -1;
  }
  void DropLongIdx(int32_t idx) {
    for (size_t i = refs_.size(); i-- > 0;) {
      if (refs_[i].longTerm && refs_[i].longIdx == idx) refs_.erase(refs_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  // All slices of a picture carry the same frame_num and marking (7.4.3).
  void CompareSlices(const SliceHeader& a, const SliceHeader& b) {
    bool same = a.frameNum == b.frameNum && a.longTermReference == b.longTermReference &&
                a.adaptiveMarking == b.adaptiveMarking && a.mmco.size() == b.mmco.size();
    for (size_t i = 0; same && i < a.mmco.size(); ++i) {
      same = a.mmco[i].op == b.mmco[i].op && a.mmco[i].a == b.mmco[i].a && a.mmco[i].b == b.mmco[i].b;
    }
    if (!same) Fault("slices of one picture differ in frame_num or marking");
  }

  // 7.4.3: an IDR picture has frame_num 0; a later frame never repeats the
  // previous reference picture's frame_num, and without gaps it is the
  // next one.
  void CheckFrameNum(bool idr, int32_t frameNum) {
    if (idr) {
      if (frameNum != 0) Fault("IDR picture with frame_num " + std::to_string(frameNum));
      return;
    }
    if (frameNum == prevRefFrameNum_) {
      Fault("frame_num equals the previous reference picture's (" + std::to_string(prevRefFrameNum_) + ")");
    } else if (frameNum != (prevRefFrameNum_ + 1) % maxFrameNum_) {
      Fault("frame_num skips after " + std::to_string(prevRefFrameNum_));
    }
  }

  // 8.2.4.3: every modification names a reference picture held in the
  // marking it asks for; no more modifications than active entries.
  void CheckList(const SliceHeader& h) {
    if (refs_.empty()) Fault("a P slice without any reference frame");
    if (static_cast<int32_t>(h.reorderOps.size()) > h.numRefIdxL0) Fault("more list modifications than entries");
    int64_t pred = currFrameNum_;
    for (const ReorderOp& op : h.reorderOps) {
      if (op.idc == 0 || op.idc == 1) {
        const int64_t abs = static_cast<int64_t>(op.value) + 1;
        int64_t noWrap = op.idc == 0 ? pred - abs : pred + abs;
        if (noWrap < 0) noWrap += maxFrameNum_;
        if (noWrap >= maxFrameNum_) noWrap -= maxFrameNum_;
        pred = noWrap;
        const int64_t picNum = noWrap > currFrameNum_ ? noWrap - maxFrameNum_ : noWrap;
        if (FindShort(picNum) < 0) Fault("list modification names PicNum " + std::to_string(picNum) + ", no short-term frame");
      } else if (op.idc == 2) {
        if (FindLong(op.value) < 0) Fault("list modification names LongTermPicNum " + std::to_string(op.value) + ", no long-term frame");
      } else {
        Fault("modification_of_pic_nums_idc " + std::to_string(op.idc));
      }
    }
  }

  // 8.2.5.3, with its condition that a full buffer holds a short-term frame.
  void SlidingWindow() {
    if (static_cast<int32_t>(refs_.size()) >= MaxRefs()) {
      int32_t oldest = -1;
      for (size_t i = 0; i < refs_.size(); ++i) {
        if (refs_[i].longTerm) continue;
        if (oldest < 0 || PicNum(refs_[i]) < PicNum(refs_[static_cast<size_t>(oldest)])) oldest = static_cast<int32_t>(i);
      }
      if (oldest < 0) {
        Fault("sliding window with only long-term frames");
      } else {
        refs_.erase(refs_.begin() + oldest);
      }
    }
    refs_.push_back(Frame{currFrameNum_, false, 0});
  }

  // 8.2.5.4 with the constraints of 7.4.3.3 at each operation.
  void Adaptive(const SliceHeader& h) {
    int32_t seen[7] = {};
    bool current = false;
    int32_t currentIdx = 0;
    for (size_t k = 0; k < h.mmco.size(); ++k) {
      const MmcoOp& op = h.mmco[k];
      const std::string at = "operation " + std::to_string(op.op) + " (entry " + std::to_string(k) + ")";
      if (op.op < 1 || op.op > 6) {
        Fault(at + " is not an operation");
        continue;
      }
      if (op.op >= 4 && ++seen[op.op] > 1) Fault(at + " appears twice");
      const int64_t picNumX = static_cast<int64_t>(currFrameNum_) - (static_cast<int64_t>(op.a) + 1);
      if (op.op == 1 || op.op == 3) {
        const int32_t i = FindShort(picNumX);
        if (i < 0) {
          Fault(at + " names PicNum " + std::to_string(picNumX) + ", not a short-term frame");
          continue;
        }
        if (op.op == 1) {
          refs_.erase(refs_.begin() + i);
          continue;
        }
        if (maxLongIdx_ == kNoIndices || op.b > maxLongIdx_) {
          Fault(at + " long_term_frame_idx " + std::to_string(op.b) + " above MaxLongTermFrameIdx " +
                std::to_string(maxLongIdx_));
          continue;
        }
        const int32_t frameNum = refs_[static_cast<size_t>(i)].frameNum;
        DropLongIdx(op.b);
        const int32_t j = FindShort(frameNum > currFrameNum_ ? frameNum - maxFrameNum_ : frameNum);
        refs_[static_cast<size_t>(j)].longTerm = true;
        refs_[static_cast<size_t>(j)].longIdx = op.b;
      } else if (op.op == 2) {
        const int32_t i = FindLong(op.a);
        if (i < 0) {
          Fault(at + " names LongTermPicNum " + std::to_string(op.a) + ", not a long-term frame");
        } else {
          refs_.erase(refs_.begin() + i);
        }
      } else if (op.op == 4) {
        if (op.b > maxNumRefFrames_) Fault(at + " max_long_term_frame_idx_plus1 above max_num_ref_frames");
        maxLongIdx_ = op.b == 0 ? kNoIndices : op.b - 1;
        for (size_t i = refs_.size(); i-- > 0;) {
          if (refs_[i].longTerm && (maxLongIdx_ == kNoIndices || refs_[i].longIdx > maxLongIdx_)) {
            refs_.erase(refs_.begin() + static_cast<std::ptrdiff_t>(i));
          }
        }
      } else if (op.op == 5) {
        refs_.clear();
        maxLongIdx_ = kNoIndices;
        current = false;
        restarted_ = true;
      } else {
        if (maxLongIdx_ == kNoIndices || op.b > maxLongIdx_) {
          Fault(at + " long_term_frame_idx " + std::to_string(op.b) + " above MaxLongTermFrameIdx " +
                std::to_string(maxLongIdx_));
          continue;
        }
        DropLongIdx(op.b);
        current = true;
        currentIdx = op.b;
      }
    }
    refs_.push_back(Frame{currFrameNum_, current, currentIdx});
  }

  std::vector<Frame> refs_;
  std::vector<std::string> faults_;
  int32_t maxFrameNum_ = 16;
  int32_t maxNumRefFrames_ = 1;
  int32_t maxLongIdx_ = kNoIndices;
  int32_t prevRefFrameNum_ = 0;
  int32_t currFrameNum_ = 0;
  int32_t picture_ = 0;
  bool restarted_ = false;
};

// Runs the model over a stream of NAL units (start codes included): SPS
// units set it up, slices are grouped into pictures by first_mb_in_slice 0.
template <typename NalList>
std::vector<std::string> CheckMarking(const NalList& nals) {
  MarkingModel model;
  Sps sps;
  Pps pps;
  NalHeader pictureNal;
  std::vector<SliceHeader> slices;
  auto flush = [&]() {
    model.Picture(pictureNal, slices);
    slices.clear();
  };
  for (const auto& n : nals) {
    const std::vector<uint8_t> rbsp = UnitRbsp(n.bytes);
    const NalHeader nal = ReadNalHeader(rbsp);
    if (nal.type == 7) {
      sps = ReadSps(rbsp);
      model.SetSps(sps);
    } else if (nal.type == 8) {
      pps = ReadPps(rbsp);
    } else if (nal.type == 1 || nal.type == 5) {
      SliceHeader h = ReadSliceHeader(rbsp, sps, pps);
      if (h.firstMb == 0) flush();
      if (h.firstMb == 0) pictureNal = nal;
      slices.push_back(h);
    }
  }
  flush();
  return model.faults();
}

}  // namespace qz264e_test

#endif  // CODECS_H264_ENCODER_TESTING_QZ264E_MARKING_MODEL_H
