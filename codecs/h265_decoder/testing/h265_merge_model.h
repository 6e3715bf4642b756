// A model of H.265's merge mode for tests, written from the standard's
// text (8.5.3.2.2 to 8.5.3.2.5 and the temporal candidate of 8.5.3.2.8 and
// 8.5.3.2.9) and independent of the decoder: it keeps its own record of
// the motion of every inter prediction unit decoded so far (fed to it in
// decoding order) and of earlier pictures for the collocated candidates,
// and derives availability from that record: a position is available when
// it lies in the picture, in the current slice, and a prediction unit
// covering it has been decoded; intra blocks never enter the record, so
// they are unavailable as the standard's prediction block availability
// makes them. One slice per tile and no screen-content tools (the current
// picture as a reference is not modelled). Header-only.
#ifndef CODECS_H265_DECODER_TESTING_H265_MERGE_MODEL_H
#define CODECS_H265_DECODER_TESTING_H265_MERGE_MODEL_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace h265w {

// The motion of a prediction unit: per list a flag, a reference index
// (-1 when unused) and a vector in quarter samples.
struct MergeMotion {
  int predFlag[2] = {0, 0};
  int refIdx[2] = {-1, -1};
  int mv[2][2] = {{0, 0}, {0, 0}};
  // Same motion vectors and reference indices (the lists a prediction
  // unit does not use carry no vector).
  bool Same(const MergeMotion& o) const {
    for (int l = 0; l < 2; ++l) {
      if (predFlag[l] != o.predFlag[l] || refIdx[l] != o.refIdx[l]) return false;
      if (predFlag[l] != 0 && (mv[l][0] != o.mv[l][0] || mv[l][1] != o.mv[l][1])) return false;
    }
    return true;
  }
};

// What the merge derivation reads of the slice.
struct MergeSlice {
  int poc = 0;
  int sliceType = 1;  // 0 B, 1 P
  int sliceAddrRs = 0;
  int maxNumMergeCand = 5;
  int log2ParMrgLevel = 2;
  int temporalMvp = 0;
  int collocatedFromL0 = 1;
  int collocatedRefIdx = 0;
  int numRef[2] = {0, 0};
  int refPoc[2][16] = {};
  bool refLongTerm[2][16] = {};
  int picWidth = 0;
  int picHeight = 0;
  int log2CtbSize = 6;
};

// A prediction unit of a merge CU.
struct MergePuModel {
  int xCb, yCb, nCbS, partMode;  // PartMode as in the standard's numbering
  int xPb, yPb, nPbW, nPbH, partIdx;
  int mergeIdx;
};

class MergeModel {
 public:
  // Records the final motion of an inter prediction unit of the slice
  // (called in decoding order; a new POC starts a new picture).
  void Decoded(const MergeSlice& s, int xPb, int yPb, int w, int h, const MergeMotion& m) {
    Enter(s);
    Unit u;
    u.valid = true;
    u.sliceAddrRs = s.sliceAddrRs;
    u.motion = m;
    for (int l = 0; l < 2; ++l) {
      if (m.predFlag[l] != 0 && m.refIdx[l] >= 0 && m.refIdx[l] < s.numRef[l]) {
        u.refPoc[l] = s.refPoc[l][m.refIdx[l]];
        u.refLongTerm[l] = s.refLongTerm[l][m.refIdx[l]];
      }
    }
    for (int y = yPb; y < yPb + h; y += 4) {
      for (int x = xPb; x < xPb + w; x += 4) current_.At(x, y) = u;
    }
  }

  // The motion merge_idx selects (8.5.3.2.2).
  MergeMotion Derive(const MergeSlice& s, const MergePuModel& in) {
    Enter(s);
    MergePuModel pu = in;
    const int nOrigPbW = pu.nPbW;
    const int nOrigPbH = pu.nPbH;
    if (s.log2ParMrgLevel > 2 && pu.nCbS == 8) {  // singleMCLFlag
      pu.xPb = pu.xCb;
      pu.yPb = pu.yCb;
      pu.nPbW = pu.nCbS;
      pu.nPbH = pu.nCbS;
      pu.partIdx = 0;
      pu.partMode = 0;  // no partition rule applies to the shared list
    }
    std::vector<MergeMotion> list;
    Spatial(s, pu, &list);
    MergeMotion col;
    int mvCol[2];
    if (Temporal(s, pu, 0, 0, mvCol)) {
      col.predFlag[0] = 1;
      col.refIdx[0] = 0;
      col.mv[0][0] = mvCol[0];
      col.mv[0][1] = mvCol[1];
    }
    if (s.sliceType == 0 && Temporal(s, pu, 0, 1, mvCol)) {
      col.predFlag[1] = 1;
      col.refIdx[1] = 0;
      col.mv[1][0] = mvCol[0];
      col.mv[1][1] = mvCol[1];
    }
    if (col.predFlag[0] != 0 || col.predFlag[1] != 0) list.push_back(col);
    const int maxCand = s.maxNumMergeCand;
    if (static_cast<int>(list.size()) > maxCand) list.resize(static_cast<size_t>(maxCand));
    Combined(s, &list);
    Zero(s, &list);
    MergeMotion m = list[static_cast<size_t>(std::min(in.mergeIdx, static_cast<int>(list.size()) - 1))];
    if (m.predFlag[0] != 0 && m.predFlag[1] != 0 && nOrigPbW + nOrigPbH == 12) {
      m.refIdx[1] = -1;
      m.predFlag[1] = 0;
    }
    return m;
  }

 private:
  struct Unit {
    bool valid = false;
    int sliceAddrRs = -1;
    MergeMotion motion;
    int refPoc[2] = {0, 0};
    bool refLongTerm[2] = {false, false};
  };
  struct Field {
    int poc = 0;
    int width = 0;
    int height = 0;
    std::vector<Unit> units;  // 4x4 luma units
    Unit& At(int x, int y) { return units[static_cast<size_t>(y / 4) * ((width + 3) / 4) + x / 4]; }
    const Unit& At(int x, int y) const { return units[static_cast<size_t>(y / 4) * ((width + 3) / 4) + x / 4]; }
  };

  void Enter(const MergeSlice& s) {
    if (started_ && current_.poc == s.poc) return;
    if (started_) done_[current_.poc] = current_;
    current_ = Field{};
    current_.poc = s.poc;
    current_.width = s.picWidth;
    current_.height = s.picHeight;
    current_.units.assign(static_cast<size_t>((s.picWidth + 3) / 4) * ((s.picHeight + 3) / 4), Unit{});
    started_ = true;
  }

  // 6.4.2 with the z-scan availability of 6.4.1 read from the record, and
  // an intra neighbour unavailable.
  const Unit* Available(const MergeSlice& s, const MergePuModel& pu, int xNb, int yNb) const {
    if (xNb < 0 || yNb < 0 || xNb >= s.picWidth || yNb >= s.picHeight) return nullptr;
    const bool sameCb = xNb >= pu.xCb && yNb >= pu.yCb && xNb < pu.xCb + pu.nCbS && yNb < pu.yCb + pu.nCbS;
    if (sameCb && (pu.nPbW << 1) == pu.nCbS && (pu.nPbH << 1) == pu.nCbS && pu.partIdx == 1 &&
        pu.yCb + pu.nPbH <= yNb && pu.xCb + pu.nPbW > xNb) {
      return nullptr;
    }
    const Unit& u = current_.At(xNb, yNb);
    if (!u.valid || u.sliceAddrRs != s.sliceAddrRs) return nullptr;
    return &u;
  }

  // 8.5.3.2.3: availableN (the position, after the merge estimation region
  // and partition rules) and availableFlagN (the candidate, after pruning).
  void Spatial(const MergeSlice& s, const MergePuModel& pu, std::vector<MergeMotion>* list) const {
    const int l = s.log2ParMrgLevel;
    auto position = [&](int xNb, int yNb, bool partitionRule) -> const Unit* {
      if ((pu.xPb >> l) == (xNb >> l) && (pu.yPb >> l) == (yNb >> l)) return nullptr;
      if (partitionRule) return nullptr;
      return Available(s, pu, xNb, yNb);
    };
    const int pm = pu.partMode;
    const Unit* a1 = position(pu.xPb - 1, pu.yPb + pu.nPbH - 1, pu.partIdx == 1 && (pm == 2 || pm == 6 || pm == 7));
    const Unit* b1 = position(pu.xPb + pu.nPbW - 1, pu.yPb - 1, pu.partIdx == 1 && (pm == 1 || pm == 4 || pm == 5));
    const Unit* b0 = position(pu.xPb + pu.nPbW, pu.yPb - 1, false);
    const Unit* a0 = position(pu.xPb - 1, pu.yPb + pu.nPbH, false);
    const Unit* b2 = position(pu.xPb - 1, pu.yPb - 1, false);
    auto same = [](const Unit* a, const Unit* b) { return a != nullptr && a->motion.Same(b->motion); };
    const bool flagA1 = a1 != nullptr;
    const bool flagB1 = b1 != nullptr && !same(a1, b1);
    const bool flagB0 = b0 != nullptr && !same(b1, b0);
    const bool flagA0 = a0 != nullptr && !same(a1, a0);
    const bool flagB2 = b2 != nullptr && !same(a1, b2) && !same(b1, b2) &&
                        (flagA0 ? 1 : 0) + (flagA1 ? 1 : 0) + (flagB0 ? 1 : 0) + (flagB1 ? 1 : 0) != 4;
    if (flagA1) list->push_back(a1->motion);
    if (flagB1) list->push_back(b1->motion);
    if (flagB0) list->push_back(b0->motion);
    if (flagA0) list->push_back(a0->motion);
    if (flagB2) list->push_back(b2->motion);
  }

  static int Clip3(int lo, int hi, int v) { return v < lo ? lo : (v > hi ? hi : v); }

  // 8.5.3.2.8 with refIdxLXCol = refIdx, for list X.
  bool Temporal(const MergeSlice& s, const MergePuModel& pu, int refIdx, int X, int* mvOut) const {
    if (s.temporalMvp == 0) return false;
    const int colList = (s.sliceType == 0 && s.collocatedFromL0 == 0) ? 1 : 0;
    if (s.collocatedRefIdx >= s.numRef[colList]) return false;
    const auto it = done_.find(s.refPoc[colList][s.collocatedRefIdx]);
    if (it == done_.end()) return false;
    const Field& colPic = it->second;
    const int xBr = pu.xPb + pu.nPbW;
    const int yBr = pu.yPb + pu.nPbH;
    if ((pu.yPb >> s.log2CtbSize) == (yBr >> s.log2CtbSize) && yBr < s.picHeight && xBr < s.picWidth &&
        Collocated(s, colPic, (xBr >> 4) << 4, (yBr >> 4) << 4, refIdx, X, mvOut)) {
      return true;
    }
    const int xCtr = pu.xPb + (pu.nPbW >> 1);
    const int yCtr = pu.yPb + (pu.nPbH >> 1);
    return Collocated(s, colPic, (xCtr >> 4) << 4, (yCtr >> 4) << 4, refIdx, X, mvOut);
  }

  // 8.5.3.2.9.
  bool Collocated(const MergeSlice& s, const Field& colPic, int x, int y, int refIdx, int X, int* mvOut) const {
    const Unit& col = colPic.At(x, y);
    if (!col.valid) return false;  // intra (or nothing decoded there)
    int listCol;
    if (col.motion.predFlag[0] == 0) {
      listCol = 1;
    } else if (col.motion.predFlag[1] == 0) {
      listCol = 0;
    } else {
      bool noBackwardPred = true;
      for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < s.numRef[l]; ++i) noBackwardPred = noBackwardPred && s.refPoc[l][i] - s.poc <= 0;
      }
      listCol = noBackwardPred ? X : s.collocatedFromL0;
    }
    const bool targetLongTerm = s.refLongTerm[X][refIdx];
    if (targetLongTerm != col.refLongTerm[listCol]) return false;
    const int colPocDiff = colPic.poc - col.refPoc[listCol];
    const int currPocDiff = s.poc - s.refPoc[X][refIdx];
    const int* mvCol = col.motion.mv[listCol];
    if (targetLongTerm || colPocDiff == currPocDiff) {
      mvOut[0] = mvCol[0];
      mvOut[1] = mvCol[1];
      return true;
    }
    const int td = Clip3(-128, 127, colPocDiff);
    const int tb = Clip3(-128, 127, currPocDiff);
    const int tx = (16384 + (std::abs(td) >> 1)) / td;
    const int distScaleFactor = Clip3(-4096, 4095, (tb * tx + 32) >> 6);
    for (int i = 0; i < 2; ++i) {
      const int64_t p = static_cast<int64_t>(distScaleFactor) * mvCol[i];
      const int64_t mag = (std::llabs(p) + 127) >> 8;
      mvOut[i] = Clip3(-32768, 32767, static_cast<int>(p < 0 ? -mag : mag));
    }
    return true;
  }

  // 8.5.3.2.4: combined bi-predictive candidates of B slices.
  static void Combined(const MergeSlice& s, std::vector<MergeMotion>* list) {
    const int numOrig = static_cast<int>(list->size());
    if (s.sliceType != 0 || numOrig <= 1 || numOrig >= s.maxNumMergeCand) return;
    static const int kL0[12] = {0, 1, 0, 2, 1, 2, 0, 3, 1, 3, 2, 3};
    static const int kL1[12] = {1, 0, 2, 0, 2, 1, 3, 0, 3, 1, 3, 2};
    for (int combIdx = 0; combIdx < numOrig * (numOrig - 1) && static_cast<int>(list->size()) < s.maxNumMergeCand;
         ++combIdx) {
      const MergeMotion l0 = (*list)[static_cast<size_t>(kL0[combIdx])];
      const MergeMotion l1 = (*list)[static_cast<size_t>(kL1[combIdx])];
      if (l0.predFlag[0] == 0 || l1.predFlag[1] == 0) continue;
      const bool samePicture = s.refPoc[0][l0.refIdx[0]] == s.refPoc[1][l1.refIdx[1]];
      if (samePicture && l0.mv[0][0] == l1.mv[1][0] && l0.mv[0][1] == l1.mv[1][1]) continue;
      MergeMotion c;
      c.predFlag[0] = c.predFlag[1] = 1;
      c.refIdx[0] = l0.refIdx[0];
      c.refIdx[1] = l1.refIdx[1];
      c.mv[0][0] = l0.mv[0][0];
      c.mv[0][1] = l0.mv[0][1];
      c.mv[1][0] = l1.mv[1][0];
      c.mv[1][1] = l1.mv[1][1];
      list->push_back(c);
    }
  }

  // 8.5.3.2.5: zero candidates.
  static void Zero(const MergeSlice& s, std::vector<MergeMotion>* list) {
    const int numRefIdx = s.sliceType == 1 ? s.numRef[0] : std::min(s.numRef[0], s.numRef[1]);
    for (int zeroIdx = 0; static_cast<int>(list->size()) < s.maxNumMergeCand; ++zeroIdx) {
      MergeMotion z;
      const int r = zeroIdx < numRefIdx ? zeroIdx : 0;
      z.predFlag[0] = 1;
      z.refIdx[0] = r;
      if (s.sliceType == 0) {
        z.predFlag[1] = 1;
        z.refIdx[1] = r;
      }
      list->push_back(z);
    }
  }

  bool started_ = false;
  Field current_;
  std::map<int, Field> done_;
};

}  // namespace h265w

#endif  // CODECS_H265_DECODER_TESTING_H265_MERGE_MODEL_H
