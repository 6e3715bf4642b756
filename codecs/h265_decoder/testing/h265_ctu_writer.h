// A CTU writer for tests: makes random but valid slice data for a picture
// described by SPS, PPS and slice header records (h265_syntax_writer.h),
// writes it with the CABAC encoder (h265_cabac_writer.h), and reconstructs
// what it wrote in the reference (h265_reference.h) as it goes, so that a
// test can compare the decoder's output with the reference's picture.
//
// It covers coding quadtrees, intra CUs (2Nx2N and NxN, every mode, chroma
// modes), PCM, transform trees with residuals (transform skip, sign data
// hiding, transquant bypass, QP deltas), SAO parameters, wavefront
// substreams, inter CUs (skip, merge, AMVP, the current picture as a
// reference) and palette CUs with escapes. The random choices are steered by
// WriterOptions; every choice stays inside what a conforming stream may
// hold. The picture may be cut into tiles (the PPS's uniform or explicit
// column and row boundaries; CTBs then go in tile scan, each tile starts a
// substream with fresh contexts, and the in-loop filters cross tile edges
// as the PPS says) and into several slice segments (WriterOptions::segments).
// Wavefront substreams and tiles are not combined. Header-only; no decoder
// code is used.
#ifndef CODECS_H265_DECODER_TESTING_H265_CTU_WRITER_H
#define CODECS_H265_DECODER_TESTING_H265_CTU_WRITER_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/h265_decoder/testing/h265_cabac_writer.h"
#include "codecs/h265_decoder/testing/h265_reference.h"
#include "codecs/h265_decoder/testing/h265_syntax_writer.h"

namespace h265w {

// Percentages of the random choices (0: never, 100: always where allowed).
struct WriterOptions {
  // The seed fixes the sequence of random choices, so equal records, options and reference lists
  // give the same stream again.
  uint32_t seed = 1;
  int split = 50;
  int skip = 20;
  // When the reference list 0 holds nothing but the current picture, a CU may become intra
  // whatever this says, because no valid block to copy was found.
  int intra = 40;  // of non-skipped CUs in P and B slices
  int palette = 0;
  int pcm = 0;
  int intraNxN = 30;
  int tuSplit = 40;
  // Used for each coded block flag. The flag for the whole residual of an inter CU is drawn with
  // 20 points more.
  int cbf = 60;
  int transformSkip = 30;
  int bypass = 0;
  int qpDelta = 0;
  int maxQpDelta = 6;
  // Ordinary magnitudes lie in 1..maxLevel; bigLevel is the chance that up to 2999 is added, which
  // reaches the escape codes of the level binarisation.
  int maxLevel = 4;
  int bigLevel = 3;
  int sao = 60;
  int merge = 40;
  int bi = 50;
  int maxMv = 48;         // quarter samples, per component
  // This steers only the random choice of a reference index. Where every entry of the list is the
  // current picture it is taken regardless.
  int currentPicRef = 0;  // of AMVP prediction units, when the current picture is a reference
  int amp = 30;
  int fixedIntraMode = -1;  // every luma block takes this mode when 0..34
  // With wavefront rows: every CTU row ends its slice segment, so that the
  // rows after the first can be sent as dependent slice segments (the
  // entry points then give each row's bytes).
  bool segmentPerRow = false;
  // Slice segments after the first, in CTB decoding order (raster, or tile
  // scan with tiles), each given by its raster CTB address: each
  // starts a new slice when not dependent. The CTB before each ends its
  // slice segment. The picture's data then splits at Segments().
  struct SegmentStart {
    int address;
    bool dependent;
  };
  // WritePicture compares only the next unused entry with the current CTB, so the entries must be
  // in decoding order; an address already passed would also block those behind it.
  std::vector<SegmentStart> segments;
};

// One slice segment of a picture written with WriterOptions::segments: its
// first CTB, whether it is dependent, its bytes within the picture's data
// and its substream sizes minus one (entry points).
struct WrittenSegment {
  int address = 0;
  bool dependent = false;
  // Byte offsets into the vector that WritePicture returns, with end exclusive. Segments start and
  // end on whole bytes because the CTB before each start flushes and aligns.
  size_t begin = 0;
  size_t end = 0;
  std::vector<uint32_t> entryPoints;
};

class CtuWriter {
 public:
  // The parameter records are kept by reference and the Reference by pointer, so they must outlive
  // the writer. The options are copied. The constructor also sets the tools of the reference, so
  // it must run before anything is reconstructed with them.
  CtuWriter(const SpsSyntax& sps, const PpsSyntax& pps, const SliceSyntax& slice, Reference* ref,
            const WriterOptions& options)
      : sps_(sps), pps_(pps), slice_(slice), ref_(ref), o_(options), rng_(options.seed), cabac_(&bits_) {
    width_ = static_cast<int>(sps.pic_width_in_luma_samples);
    height_ = static_cast<int>(sps.pic_height_in_luma_samples);
    log2MinCb_ = static_cast<int>(sps.log2_min_luma_coding_block_size_minus3) + 3;
    log2Ctb_ = log2MinCb_ + static_cast<int>(sps.log2_diff_max_min_luma_coding_block_size);
    log2MinTb_ = static_cast<int>(sps.log2_min_luma_transform_block_size_minus2) + 2;
    log2MaxTb_ = log2MinTb_ + static_cast<int>(sps.log2_diff_max_min_luma_transform_block_size);
    ctb_ = 1 << log2Ctb_;
    widthCtbs_ = (width_ + ctb_ - 1) / ctb_;
    heightCtbs_ = (height_ + ctb_ - 1) / ctb_;
    sliceQp_ = 26 + pps.init_qp_minus26 + slice.slice_qp_delta;
    sliceType_ = static_cast<int>(slice.slice_type);
    maxMerge_ = 5 - static_cast<int>(slice.five_minus_max_num_merge_cand);
    // Smallest quantisation group: with 64x64 CTBs and a depth of 1 it is 5, so CUs smaller than
    // 32x32 share one QP delta.
    log2Qg_ = log2Ctb_ - static_cast<int>(pps.diff_cu_qp_delta_depth);
    deblocking_ = pps.pps_deblocking_filter_disabled_flag == 0;
    betaOffset_ = 2 * pps.pps_beta_offset_div2;
    tcOffset_ = 2 * pps.pps_tc_offset_div2;
    // An override in the slice header replaces the PPS's switch and both offsets together, and
    // counts only when the PPS allows overrides.
    if (slice.deblocking_filter_override_flag != 0 && pps.deblocking_filter_override_enabled_flag != 0) {
      deblocking_ = slice.slice_deblocking_filter_disabled_flag == 0;
      betaOffset_ = 2 * slice.slice_beta_offset_div2;
      tcOffset_ = 2 * slice.slice_tc_offset_div2;
    }
    RefTools& t = ref_->tools;
    t.strongIntraSmoothing = sps.strong_intra_smoothing_enabled_flag != 0;
    t.constrainedIntraPred = pps.constrained_intra_pred_flag != 0;
    t.pcmLoopFilterDisabled = sps.pcm_loop_filter_disabled_flag != 0;
    t.deblocking = deblocking_;
    t.betaOffset = betaOffset_;
    t.tcOffset = tcOffset_;
    t.cbQpOffset = pps.pps_cb_qp_offset;
    t.crQpOffset = pps.pps_cr_qp_offset;
    // WriteSao writes nothing when this is false, matching a slice header in which both SAO flags
    // are off.
    t.sao = sps.sample_adaptive_offset_enabled_flag != 0 && (slice.slice_sao_luma_flag != 0 || slice.slice_sao_chroma_flag != 0);
    t.intraBoundaryFilteringDisabled = sps.intra_boundary_filtering_disabled_flag != 0;
    t.implicitRdpcm = sps.range_flags[2] != 0;
    t.filterAcrossTiles = pps.tiles_enabled_flag == 0 || pps.loop_filter_across_tiles_enabled_flag != 0;
    // Needs widthCtbs_ and heightCtbs_, which are set above.
    MakeTileScan();
  }

  // Tile column and row boundaries in CTBs (one more entry than tiles).
  const std::vector<int>& ColumnBounds() const { return colBd_; }
  const std::vector<int>& RowBounds() const { return rowBd_; }
  // Raster CTB address of the CTB at tile-scan position ts.
  int TsToRs(int ts) const { return tsToRs_[static_cast<size_t>(ts)]; }

  // Writes the slice data of the whole picture; the reference holds the
  // reconstruction afterwards. `entryPoints` receives the substream sizes.
  // True when some prediction unit found no valid motion (the stream then
  // does not describe what the reference holds).
  bool Failed() const { return writeFailed_; }
  // The slice segments of the last picture written, the first included.
  const std::vector<WrittenSegment>& Segments() const { return written_; }

  std::vector<uint8_t> WritePicture(std::vector<uint32_t>* entryPoints = nullptr) {
    // The picture order count already set in the reference is passed back in, so the caller
    // chooses it before this call.
    ref_->StartPicture(width_, height_, log2Ctb_, ref_->recon.poc);
    const bool wpp = pps_.entropy_coding_sync_enabled_flag != 0;
    std::vector<CabacEncoder::State> wppStore;
    // Start offsets of the substreams over the whole picture. segmentSubstreams holds the same for
    // the current slice segment and begins anew with each one.
    std::vector<size_t> substreamStarts = {0};
    InitSliceState();
    written_.assign(1, WrittenSegment{});
    size_t nextSegment = 0;
    std::vector<size_t> segmentSubstreams = {0};
    // An entry point is a substream's size minus one, and the last substream has none: starts at
    // 0, 100 and 250 give 99 and 149.
    auto closeSegment = [&](size_t end) {
      WrittenSegment& w = written_.back();
      w.end = end;
      for (size_t i = 1; i < segmentSubstreams.size(); ++i) {
        w.entryPoints.push_back(static_cast<uint32_t>(segmentSubstreams[i] - segmentSubstreams[i - 1] - 1));
      }
    };
    const int ctbs = widthCtbs_ * heightCtbs_;
    for (int ts = 0; ts < ctbs; ++ts) {
      {
        // ts counts CTBs in decoding order and rs is the raster address. The maps of the reference
        // (sao, ctbSlice, ctbTile) are indexed by rs, tileId_ by ts.
        const int rs = tsToRs_[static_cast<size_t>(ts)];
        const int cx = rs % widthCtbs_, cy = rs / widthCtbs_;
        const bool tileStart = ts > 0 && tileId_[static_cast<size_t>(ts)] != tileId_[static_cast<size_t>(ts - 1)];
        const bool segmentStart = nextSegment < o_.segments.size() && o_.segments[nextSegment].address == rs;
        if (segmentStart) {
          const WriterOptions::SegmentStart& seg = o_.segments[nextSegment++];
          // The previous CTB ended its segment with an aligned flush, so the bit count is a
          // multiple of eight here.
          const size_t at = bits_.BitCount() / 8;
          closeSegment(at);
          written_.push_back(WrittenSegment{seg.address, seg.dependent, at, at, {}});
          segmentSubstreams.assign(1, at);
          cabac_.Start();
          // A dependent segment stays in the slice it continues: the contexts, the palette
          // predictor and the QP prediction run on. A new slice takes its raster address as
          // identity, which the neighbour checks compare, and starts all of these afresh.
          if (!seg.dependent) {
            ref_->currentSlice = rs;
            InitSliceState();
          }
        }
        ref_->ctbSlice[static_cast<size_t>(rs)] = ref_->currentSlice;
        ref_->currentTile = tileId_[static_cast<size_t>(ts)];
        ref_->ctbTile[static_cast<size_t>(rs)] = ref_->currentTile;
        if (tileStart) {
          // Each tile is its own substream and starts with fresh contexts.
          if (!segmentStart) {
            cabac_.Start();
            substreamStarts.push_back(bits_.BitCount() / 8);
            segmentSubstreams.push_back(bits_.BitCount() / 8);
          }
          // Runs for a dependent segment too, since nothing carries over from one tile to the
          // next.
          InitContexts();
          firstQg_ = true;
        }
        if (wpp && cx == 0 && cy > 0) {
          // New substream: contexts from the second CTB of the row above
          // when it lies in this slice.
          if (!segmentStart) {
            cabac_.Start();
            substreamStarts.push_back(bits_.BitCount() / 8);
            segmentSubstreams.push_back(bits_.BitCount() / 8);
          }
          // A picture one CTB wide has no second CTB to copy from, so its rows start with fresh
          // contexts. So does a row whose above-right CTB belongs to another slice.
          const bool aboveRight = widthCtbs_ > 1 &&
                                  ref_->ctbSlice[static_cast<size_t>(rs - widthCtbs_ + 1)] == ref_->currentSlice;
          if (aboveRight) {
            cabac_.LoadContexts(wppStore);
            palette_ = paletteWpp_;
          } else {
            InitContexts();
          }
          // The first quantisation group of a wavefront row predicts from the slice QP and not
          // from the end of the row above, which a parallel decoder would not have yet.
          firstQg_ = true;
        }
        ctuX_ = cx * ctb_;
        ctuY_ = cy * ctb_;
        WriteSao(rs, cx, cy);
        WriteQuadtree(ctuX_, ctuY_, log2Ctb_, 0);
        // The segment ends at the last CTB, at a row's end when asked for, or when the next CTB
        // starts a listed segment. The first test also keeps ts + 1 within tsToRs_ for the last
        // one.
        const bool last = ts == ctbs - 1 || (wpp && o_.segmentPerRow && cx == widthCtbs_ - 1) ||
                          (nextSegment < o_.segments.size() &&
                           o_.segments[nextSegment].address == tsToRs_[static_cast<size_t>(ts + 1)]);
        const bool tileEnd = ts < ctbs - 1 && tileId_[static_cast<size_t>(ts + 1)] != tileId_[static_cast<size_t>(ts)];
        // The flag that ends a slice segment follows every CTB. A 1 flushes the arithmetic coder,
        // so the data can be aligned and another codeword started.
        cabac_.Terminate(last ? 1 : 0);
        if (last) {
          bits_.AlignZero();
        } else if ((wpp && cx == widthCtbs_ - 1) || tileEnd) {
          cabac_.Terminate(1);  // end_of_subset_one_bit
          bits_.AlignZero();
        }
        // The state after the second CTB of a row is kept for the row below. Taking it after the
        // terminating bins is fine, as those do not touch the context variables. The palette
        // predictor travels with the contexts.
        if (wpp && cx == 1) {
          wppStore = cabac_.SaveContexts();
          paletteWpp_ = palette_;
        }
      }
    }
    closeSegment(bits_.BitCount() / 8);
    // Done once all motion of the picture is known, so that later pictures can use this one as
    // their collocated picture.
    ref_->StoreColMotion();
    if (entryPoints != nullptr) {
      entryPoints->clear();
      const size_t total = bits_.Data().size();
      for (size_t i = 1; i < substreamStarts.size(); ++i) {
        entryPoints->push_back(static_cast<uint32_t>(substreamStarts[i] - substreamStarts[i - 1] - 1));
      }
      (void)total;
    }
    return bits_.Data();
  }

 private:
  // ------------------------------------------------------------ helpers
  // Column and row boundaries, the tile-scan order and the tile of every
  // tile-scan position, from the PPS.
  void MakeTileScan() {
    const bool tiles = pps_.tiles_enabled_flag != 0;
    const int cols = tiles ? static_cast<int>(pps_.num_tile_columns_minus1) + 1 : 1;
    const int rows = tiles ? static_cast<int>(pps_.num_tile_rows_minus1) + 1 : 1;
    // Makes n + 1 boundaries starting at 0. Without tiles n is 1 and the single length is the
    // whole size.
    auto bounds = [&](int n, int size, const std::vector<uint32_t>& explicitMinus1) {
      std::vector<int> bd(1, 0);
      for (int i = 0; i < n; ++i) {
        int len;
        if (!tiles || pps_.uniform_spacing_flag != 0) {
          // Differences of rounded-down multiples spread the remainder. Ten CTBs in three tiles
          // become 3, 3 and 4, and the sum is always size.
          len = (i + 1) * size / n - i * size / n;
        } else if (i < n - 1) {
          len = static_cast<int>(explicitMinus1[static_cast<size_t>(i)]) + 1;
        } else {
          // The last tile's length is not in the PPS; it takes what the others leave.
          len = size - bd.back();
        }
        bd.push_back(bd.back() + len);
      }
      return bd;
    };
    colBd_ = bounds(cols, widthCtbs_, pps_.column_width_minus1);
    rowBd_ = bounds(rows, heightCtbs_, pps_.row_height_minus1);
    tsToRs_.clear();
    tileId_.clear();
    for (int ty = 0; ty < rows; ++ty) {
      for (int tx = 0; tx < cols; ++tx) {
        // The CTBs of one tile come in raster order before the next tile begins. A picture of 4x2
        // CTBs with two columns of two gives the addresses 0, 1, 4, 5, 2, 3, 6, 7.
        for (int y = rowBd_[static_cast<size_t>(ty)]; y < rowBd_[static_cast<size_t>(ty + 1)]; ++y) {
          for (int x = colBd_[static_cast<size_t>(tx)]; x < colBd_[static_cast<size_t>(tx + 1)]; ++x) {
            tsToRs_.push_back(y * widthCtbs_ + x);
            tileId_.push_back(ty * cols + tx);
          }
        }
      }
    }
  }

  // Gives 0..n - 1. For n of 1 or less it returns 0 without drawing a number, so a change of an
  // option can shift all later choices.
  int Rand(int n) { return n <= 1 ? 0 : static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Rand(100) < percent; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  bool InCtb(int x, int y) const { return x >= ctuX_ && y >= ctuY_ && x < ctuX_ + ctb_ && y < ctuY_ + ctb_; }

  int InitType() const {
    if (sliceType_ == 2) return 0;
    // P slices (type 1) use the second table and B slices (type 0) the third; cabac_init_flag
    // swaps the two through 3 - t.
    const int t = sliceType_ == 1 ? 1 : 2;
    return slice_.cabac_init_flag != 0 ? 3 - t : t;
  }
  void InitContexts() {
    cabac_.InitContexts(InitType(), sliceQp_);
    // The palette predictor is reset wherever the contexts are, so the two stay in step at slices,
    // tiles and wavefront rows.
    InitPalette();
  }
  void InitSliceState() {
    InitContexts();
    firstQg_ = true;
    qpY_ = sliceQp_;
    lastQgQp_ = sliceQp_;
  }

  // ---------------------------------------------------------------- SAO
  void WriteSao(int rs, int cx, int cy) {
    RefSao& s = ref_->sao[static_cast<size_t>(rs)];
    // The entry is cleared first, so components that are switched off, or a picture without SAO,
    // read as type 0.
    s = RefSao{};
    if (!ref_->tools.sao) return;
    // Merging takes a neighbour of the same slice only.
    const bool leftOk = cx > 0 && ref_->ctbSlice[static_cast<size_t>(rs - 1)] == ref_->currentSlice &&
                        ref_->ctbTile[static_cast<size_t>(rs - 1)] == ref_->currentTile;
    const bool upOk = cy > 0 && ref_->ctbSlice[static_cast<size_t>(rs - widthCtbs_)] == ref_->currentSlice &&
                      ref_->ctbTile[static_cast<size_t>(rs - widthCtbs_)] == ref_->currentTile;
    bool mergeLeft = false, mergeUp = false;
    if (leftOk) {
      mergeLeft = Chance(20);
      cabac_.Bin(kWSaoMerge, mergeLeft ? 1 : 0);
    }
    // The flag for merging upwards is present only when there was no merge to the left, and each
    // flag only when that neighbour is in the same slice and tile.
    if (!mergeLeft && upOk) {
      mergeUp = Chance(20);
      cabac_.Bin(kWSaoMerge, mergeUp ? 1 : 0);
    }
    const bool lumaOn = slice_.slice_sao_luma_flag != 0, chromaOn = slice_.slice_sao_chroma_flag != 0;
    if (mergeLeft || mergeUp) {
      const RefSao& src = ref_->sao[static_cast<size_t>(mergeLeft ? rs - 1 : rs - widthCtbs_)];
      // The neighbour's parameters are copied whole. The types are then cleared for components
      // whose slice flag is off.
      s = src;
      if (!lumaOn) s.type[0] = 0;
      if (!chromaOn) s.type[1] = s.type[2] = 0;
      return;
    }
    for (int c = 0; c < 3; ++c) {
      if ((c == 0 && !lumaOn) || (c > 0 && !chromaOn)) continue;
      if (c < 2) {
        const int type = Chance(o_.sao) ? 1 + Rand(2) : 0;
        // Type 0 is off, 1 band offset, 2 edge offset. The first bin says on or off with a
        // context, the second tells band from edge as a bypass bin.
        cabac_.Bin(kWSaoType, type != 0 ? 1 : 0);
        if (type != 0) cabac_.Bypass(type == 2 ? 1 : 0);
        s.type[c] = type;
      } else {
        // Cr shares the type and edge class of Cb, so neither is written for it; its four offsets
        // and its band position are its own.
        s.type[2] = s.type[1];
        s.eoClass[2] = s.eoClass[1];
      }
      if (s.type[c] == 0) continue;
      int abs[4];
      for (int i = 0; i < 4; ++i) {
        abs[i] = Rand(8);
        // Magnitudes go from 0 to 7, the largest offset for 8-bit samples, and all four come
        // before any sign.
        cabac_.TruncUnaryBypass(static_cast<uint32_t>(abs[i]), 7);
      }
      if (s.type[c] == 1) {
        for (int i = 0; i < 4; ++i) {
          int v = abs[i];
          // A zero offset has no sign bit.
          if (v != 0) {
            const bool neg = Chance(50);
            cabac_.Bypass(neg ? 1 : 0);
            if (neg) v = -v;
          }
          s.offset[c][i] = v;
        }
        s.bandPosition[c] = Rand(32);
        cabac_.BypassBits(static_cast<uint32_t>(s.bandPosition[c]), 5);
      } else {
        // Edge offsets carry no signs: the first two categories are positive and the last two
        // negative by definition.
        s.offset[c][0] = abs[0];
        s.offset[c][1] = abs[1];
        s.offset[c][2] = -abs[2];
        s.offset[c][3] = -abs[3];
        if (c < 2) {
          s.eoClass[c] = Rand(4);
          cabac_.BypassBits(static_cast<uint32_t>(s.eoClass[c]), 2);
        }
      }
    }
  }

  // ------------------------------------------------------- quadtree
  void WriteQuadtree(int x0, int y0, int log2, int depth) {
    const int size = 1 << log2;
    bool split;
    // The flag is written only for a block that lies wholly in the picture and can still be split.
    // Otherwise the decoder infers it: split while larger than the minimum, which walks blocks
    // across the picture's edge down until they fit.
    if (x0 + size <= width_ && y0 + size <= height_ && log2 > log2MinCb_) {
      split = Chance(o_.split);
      // The context counts the neighbours, left and above, that were split deeper than this block,
      // so it is 0, 1 or 2.
      const int condL = ref_->Available(x0 - 1, y0) && ref_->Unit(x0 - 1, y0).depth > depth ? 1 : 0;
      const int condA = ref_->Available(x0, y0 - 1) && InCtbOrAbove(x0, y0 - 1) && ref_->Unit(x0, y0 - 1).depth > depth ? 1 : 0;
      cabac_.Bin(kWSplitCu + condL + condA, split ? 1 : 0);
    } else {
      split = log2 > log2MinCb_;
    }
    // Must come before any CU of the group is written. Each level down to the smallest group size
    // restarts the group; with log2Qg_ = 5 the four 16x16 CUs of a 32x32 block share the one
    // started at 32x32.
    if (pps_.cu_qp_delta_enabled_flag != 0 && log2 >= log2Qg_) {
      StartQuantGroup(x0, y0);
    }
    if (split) {
      const int half = size / 2;
      WriteQuadtree(x0, y0, log2 - 1, depth + 1);
      // Quadrants that start outside the picture are not coded at all.
      if (x0 + half < width_) WriteQuadtree(x0 + half, y0, log2 - 1, depth + 1);
      if (y0 + half < height_) WriteQuadtree(x0, y0 + half, log2 - 1, depth + 1);
      if (x0 + half < width_ && y0 + half < height_) WriteQuadtree(x0 + half, y0 + half, log2 - 1, depth + 1);
      return;
    }
    WriteCodingUnit(x0, y0, log2, depth);
  }
  // The above neighbour of a split or skip flag: any decoded position (the
  // only slice of the picture).
  bool InCtbOrAbove(int, int) const { return true; }

  // -------------------------------------------------------------- QP
  void StartQuantGroup(int x, int y) {
    qgCoded_ = false;
    qgDelta_ = 0;
    qgX_ = x;
    qgY_ = y;
    // The QP of the last CU of the previous group (decoding order).
    qgPrev_ = firstQg_ ? sliceQp_ : lastQgQp_;
    const int ctbMask = ctb_ - 1;
    // Left and above QPs count only inside the same CTB; otherwise the previous group's last QP
    // stands in. With 30 on the left and 27 above the prediction is (30 + 27 + 1) >> 1 = 29.
    const int qpA = (x & ctbMask) != 0 ? ref_->Unit(x - 1, y).qp : qgPrev_;
    const int qpB = (y & ctbMask) != 0 ? ref_->Unit(x, y - 1).qp : qgPrev_;
    qgPred_ = (qpA + qpB + 1) >> 1;
  }
  int CurrentQpY() const {
    if (pps_.cu_qp_delta_enabled_flag == 0) return sliceQp_;
    // The sum wraps within 0..51: a prediction of 50 with delta 5 gives 107 % 52 = 3. Until a
    // delta is written in the group its CUs have the predicted QP, so callers ask again after
    // writing a transform tree.
    return qgCoded_ ? ((qgPred_ + qgDelta_ + 52) % 52) : qgPred_;
  }
  void WriteQpDelta() {
    int delta = 0;
    if (Chance(o_.qpDelta)) {
      delta = Rand(2 * o_.maxQpDelta + 1) - o_.maxQpDelta;
    }
    const int absV = std::abs(delta);
    const int prefix = std::min(absV, 5);
    // Up to five bins are unary, the first with its own context and the others sharing one; the
    // rest is Exp-Golomb. Delta -7 gives five 1s, then 2 as 101, then the sign bit 1.
    for (int i = 0; i < prefix; ++i) cabac_.Bin(i == 0 ? kWQpDelta : kWQpDelta + 1, 1);
    if (prefix < 5) cabac_.Bin(prefix == 0 ? kWQpDelta : kWQpDelta + 1, 0);
    if (prefix == 5) cabac_.ExpGolombBypass(static_cast<uint32_t>(absV - 5), 0);
    if (absV != 0) cabac_.Bypass(delta < 0 ? 1 : 0);
    qgCoded_ = true;
    qgDelta_ = delta;
    // Cleared only when a delta is written. Until then every group predicts the slice QP anyway,
    // since only neighbours in the same CTB count and those still have that QP.
    firstQg_ = false;
  }

  // ------------------------------------------------------ coding unit
  struct Cu {
    int x, y, log2;
    int mode = 1;  // 0 inter, 1 intra, 2 skip, 3 palette
    // Numbered as in Partitions: 0 is the whole block, 1 and 2 are halves, 3 is quarters, 4 to 7
    // are the asymmetric splits. An intra CU uses only 0 and 3.
    int partMode = 0;
    bool bypass = false;
    bool pcm = false;
    // One mode per quadrant. With a single partition all four are equal, so a lookup by quadrant
    // works either way.
    int lumaMode[4] = {1, 1, 1, 1};
    int chromaMode = 1;
    int qpY = 0;
  };

  // Writes one CU in syntax order and reconstructs it as it goes. Each path ends in FinishCu,
  // which updates the maps that the contexts and predictions of later CUs read.
  void WriteCodingUnit(int x0, int y0, int log2, int depth) {
    Cu cu;
    cu.x = x0;
    cu.y = y0;
    cu.log2 = log2;
    const int n = 1 << log2;
    if (pps_.transquant_bypass_enabled_flag != 0) {
      cu.bypass = Chance(o_.bypass);
      cabac_.Bin(kWBypass, cu.bypass ? 1 : 0);
    }
    // Units of the CU are marked as the CU is reconstructed.
    cu.mode = 1;
    if (sliceType_ != 2) {
      // Writes the skip flag and, when not skipped, the prediction mode flag. A mode still 1
      // afterwards means intra, and the intra syntax continues from there.
      WriteInterCu(cu, depth);
      if (cu.mode != 1) {
        FinishCu(cu, depth);
        return;
      }
    }
    if (sps_.palette_mode_enabled_flag != 0 && log2 <= log2MaxTb_) {
      const bool palette = Chance(o_.palette);
      cabac_.Bin(kWPaletteMode, palette ? 1 : 0);
      if (palette) {
        cu.mode = 3;
        WritePaletteCu(cu);
        FinishCu(cu, depth);
        return;
      }
    }
    // part_mode (intra): coded only at the minimum size.
    if (log2 == log2MinCb_) {
      // Quarters need a transform size below the CU's size, hence the comparison with the smallest
      // transform block. Bin 1 stands for the whole block.
      const bool nxn = log2 > log2MinTb_ && Chance(o_.intraNxN);
      cabac_.Bin(kWPartMode, nxn ? 0 : 1);
      cu.partMode = nxn ? 3 : 0;
    }
    const int minPcm = static_cast<int>(sps_.log2_min_pcm_luma_coding_block_size_minus3) + 3;
    const int maxPcm = minPcm + static_cast<int>(sps_.log2_diff_max_min_pcm_luma_coding_block_size);
    if (cu.partMode == 0 && sps_.pcm_enabled_flag != 0 && log2 >= minPcm && log2 <= maxPcm) {
      cu.pcm = Chance(o_.pcm);
      // The PCM flag is a terminating bin: a 1 flushes the coder so that raw samples can follow,
      // and WritePcm starts a new codeword after them.
      cabac_.Terminate(cu.pcm ? 1 : 0);
      if (cu.pcm) {
        WritePcm(cu);
        FinishCu(cu, depth);
        return;
      }
    }
    WriteIntraModes(cu);
    // Splitting into quarters takes up one level of the transform tree by itself, so the allowed
    // depth grows by one.
    const int maxDepth = static_cast<int>(sps_.max_transform_hierarchy_depth_intra) + (cu.partMode == 3 ? 1 : 0);
    cu.qpY = CurrentQpY();
    // All choices of the tree are made before any of it is written, because the flags of a parent
    // come ahead of its children's data.
    Tree tree = MakeTree(cu, x0, y0, log2, 0, maxDepth, true, true);
    WriteTreeNode(cu, tree, false, false, nullptr);
    // Writing the tree may have coded the QP delta, so the QP is read again before the residuals
    // are scaled.
    cu.qpY = CurrentQpY();
    ReconstructIntra(cu, tree);
    (void)n;
    FinishCu(cu, depth);
  }

  // Maps of a finished CU: depth, skip, QP, and (for non-intra ones)
  // decodedness.
  void FinishCu(Cu& cu, int depth) {
    // The final QP goes to every unit of the CU. A CU without a residual, such as a skipped one,
    // gets the group's current QP.
    cu.qpY = CurrentQpY();
    const int n = 1 << cu.log2;
    ref_->ForUnits(cu.x, cu.y, n, n, [&](RefUnit& u) {
      u.depth = depth;
      u.qp = cu.qpY;
      u.decoded = true;
      u.bypass = cu.bypass;
      u.skip = cu.mode == 2;
    });
    // Edges of the CU (transform edges are marked per TU).
    MarkEdges(cu.x, cu.y, n, n, true, true);
    // Updated per CU, so at the next group's start it holds the QP of the last CU in decoding
    // order.
    lastQgQp_ = cu.qpY;
  }

  void MarkEdges(int x, int y, int w, int h, bool tu, bool pu) {
    // Only the left and top edges are marked, one 4x4 unit at a time; the right and bottom edges
    // belong to the neighbours that start there. Marks are only ever added, so a transform edge
    // survives a later call for prediction edges.
    for (int j = y; j < y + h; j += 4) {
      RefUnit& u = ref_->Unit(x, j);
      u.tuEdgeLeft = u.tuEdgeLeft || tu;
      u.puEdgeLeft = u.puEdgeLeft || pu;
    }
    for (int i = x; i < x + w; i += 4) {
      RefUnit& u = ref_->Unit(i, y);
      u.tuEdgeTop = u.tuEdgeTop || tu;
      u.puEdgeTop = u.puEdgeTop || pu;
    }
  }

  // --------------------------------------------------------------- PCM
  void WritePcm(Cu& cu) {
    const int n = 1 << cu.log2;
    const int bitsY = static_cast<int>(sps_.pcm_sample_bit_depth_luma_minus1) + 1;
    const int bitsC = static_cast<int>(sps_.pcm_sample_bit_depth_chroma_minus1) + 1;
    // The terminating bin has flushed the coder; the raw samples must begin on a byte boundary.
    bits_.AlignZero();
    cu.qpY = CurrentQpY();
    for (int c = 0; c < 3; ++c) {
      const int bits = c == 0 ? bitsY : bitsC;
      const int size = c == 0 ? n : n / 2;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const uint32_t v = static_cast<uint32_t>(Rand(1 << bits));
          bits_.U(bits, v);
          const int px = (c == 0 ? cu.x : cu.x / 2) + x;
          const int py = (c == 0 ? cu.y : cu.y / 2) + y;
          // Samples of fewer bits are shifted up to 8 bits: 19 in five bits is reconstructed as 19
          // << 3 = 152.
          ref_->recon.Ref(c, px, py) = static_cast<uint8_t>(v << (8 - bits));
        }
      }
    }
    // The arithmetic coder begins a new codeword after the samples while its contexts carry on.
    cabac_.Start();
    ref_->ForUnits(cu.x, cu.y, n, n, [&](RefUnit& u) {
      u.intra = true;
      // Mode 1 (DC) is what later blocks find here when they look for their candidate modes.
      u.intraMode = 1;
      u.pcm = true;
    });
  }

  // ------------------------------------------------------ intra modes
  int CandidateMode(int x, int y, bool above) {
    // An above neighbour in another CTB row counts as DC, so a decoder need not keep modes for a
    // line across the picture.
    if (above && y < ctuY_) return 1;
    // Left and above positions inside the CTB precede the block; outside
    // it they must have been decoded.
    if (!InCtb(x, y) && !ref_->Available(x, y)) return 1;
    if (!Inside(x, y)) return 1;
    const RefUnit& u = ref_->Unit(x, y);
    // 255 is the mark that StorePuMotion leaves on inter units; it yields DC too.
    return u.intraMode == 255 ? 1 : u.intraMode;
  }

  void WriteIntraModes(Cu& cu) {
    const int n = 1 << cu.log2;
    const int parts = cu.partMode == 3 ? 4 : 1;
    const int pb = cu.partMode == 3 ? n / 2 : n;
    int modes[4];
    int mpmIdx[4];
    for (int j = 0; j < parts; ++j) {
      // The modes are drawn before the candidates are known, so whether a mode is coded by index
      // or by remainder follows from chance.
      modes[j] = o_.fixedIntraMode >= 0 ? o_.fixedIntraMode : Rand(35);
    }
    // Derive candidates block by block; the map takes each mode at once.
    int candList[4][3];
    for (int j = 0; j < parts; ++j) {
      const int x = cu.x + (j & 1) * pb, y = cu.y + (j >> 1) * pb;
      const int a = CandidateMode(x - 1, y, false);
      const int b = CandidateMode(x, y - 1, true);
      int* cand = candList[j];
      if (a != b) {
        cand[0] = a;
        cand[1] = b;
        // The third candidate is the first of planar (0), DC (1) and vertical (26) that is not yet
        // in the list.
        cand[2] = (a != 0 && b != 0) ? 0 : ((a != 1 && b != 1) ? 1 : 26);
      } else if (a > 1) {
        cand[0] = a;
        // Two equal angular neighbours add the modes on either side, wrapping within 2..34: mode
        // 10 gives 9 and 11, mode 2 gives 33 and 3.
        cand[1] = 2 + ((a + 29) % 32);
        cand[2] = 2 + ((a - 2 + 1) % 32);
      } else {
        cand[0] = 0;
        cand[1] = 1;
        cand[2] = 26;
      }
      mpmIdx[j] = -1;
      for (int k = 0; k < 3; ++k) {
        if (cand[k] == modes[j]) mpmIdx[j] = k;
      }
      // The map must be updated before the next quarter is handled, since that quarter takes its
      // candidates from this one.
      ref_->ForUnits(x, y, pb, pb, [&](RefUnit& u) {
        u.intraMode = static_cast<uint8_t>(modes[j]);
        u.intra = true;
      });
      cu.lumaMode[j] = modes[j];
    }
    // The syntax puts the flags of all partitions first and the indices or remainders after them,
    // hence two loops.
    for (int j = 0; j < parts; ++j) cabac_.Bin(kWPrevIntra, mpmIdx[j] >= 0 ? 1 : 0);
    for (int j = 0; j < parts; ++j) {
      if (mpmIdx[j] >= 0) {
        cabac_.TruncUnaryBypass(static_cast<uint32_t>(mpmIdx[j]), 2);
      } else {
        int sorted[3] = {candList[j][0], candList[j][1], candList[j][2]};
        std::sort(sorted, sorted + 3);
        int rem = modes[j];
        // The remainder counts modes without the three candidates, so it fits five bits. With
        // candidates 0, 1 and 26, mode 30 is above all three and becomes 27. Going from the
        // largest down keeps each comparison right after a decrement.
        for (int k = 2; k >= 0; --k) {
          if (rem > sorted[k]) --rem;
        }
        cabac_.BypassBits(static_cast<uint32_t>(rem), 5);
      }
    }
    for (int j = parts; j < 4; ++j) cu.lumaMode[j] = cu.lumaMode[0];
    const int chromaSyntax = Rand(5);
    if (chromaSyntax == 4) {
      cabac_.Bin(kWChromaMode, 0);
      cu.chromaMode = cu.lumaMode[0];
    } else {
      cabac_.Bin(kWChromaMode, 1);
      cabac_.BypassBits(static_cast<uint32_t>(chromaSyntax), 2);
      static const int kModes[4] = {0, 26, 10, 1};
      // When the listed mode equals the luma mode it would duplicate the derived choice, so it
      // stands for mode 34 instead. Luma 26 with syntax value 1 gives 34.
      cu.chromaMode = kModes[chromaSyntax] == cu.lumaMode[0] ? 34 : kModes[chromaSyntax];
    }
  }

  // ---------------------------------------------------- transform tree
  struct Tree {
    int x, y, log2, depth, blkIdx;
    bool split = false;
    bool splitCoded = false;
    bool lumaCbfCoded = false;
    bool cbfCb = false, cbfCr = false, cbfLuma = false;
    bool tskip[3] = {};
    // Levels per component in raster order, filled by WriteResidual and read at reconstruction.
    // For four 4x4 luma blocks the chroma levels sit in the first of the four.
    std::vector<int> levels[3];
    std::vector<Tree> children;
  };

  Tree MakeTree(const Cu& cu, int x, int y, int log2, int depth, int maxDepth, bool parentCb, bool parentCr,
                int blkIdx = 0) {
    Tree t;
    t.x = x;
    t.y = y;
    t.log2 = log2;
    t.depth = depth;
    t.blkIdx = blkIdx;
    const bool intraSplit = cu.partMode == 3 && cu.mode == 1;
    // With an inter depth of 0 a CU with several partitions is still split once, by inference and
    // without a flag.
    const bool interSplit = sps_.max_transform_hierarchy_depth_inter == 0 && cu.mode == 0 && cu.partMode != 0 && depth == 0;
    // The split flag is written only where both answers are possible: within the transform sizes,
    // below the depth limit, and not at the forced split of an intra CU in quarters.
    if (log2 <= log2MaxTb_ && log2 > log2MinTb_ && depth < maxDepth && !(intraSplit && depth == 0)) {
      t.split = Chance(o_.tuSplit);
      t.splitCoded = true;
    } else {
      t.split = log2 > log2MaxTb_ || (intraSplit && depth == 0) || interSplit;
    }
    if (log2 > 2) {
      // A child can have chroma residuals only if its parent said so; at the root there is no
      // parent to ask.
      t.cbfCb = (depth == 0 || parentCb) && Chance(o_.cbf);
      t.cbfCr = (depth == 0 || parentCr) && Chance(o_.cbf);
    } else {
      // 4x4 luma blocks have no chroma flags of their own. They inherit the parent's, whose one
      // 4x4 chroma block per component covers all four.
      t.cbfCb = parentCb;
      t.cbfCr = parentCr;
    }
    if (t.split) {
      const int half = 1 << (log2 - 1);
      for (int i = 0; i < 4; ++i) {
        t.children.push_back(MakeTree(cu, x + (i & 1) * half, y + (i >> 1) * half, log2 - 1, depth + 1, maxDepth, t.cbfCb,
                                      t.cbfCr, i));
      }
      return t;
    }
    // At the root of an inter tree without chroma residuals the luma flag is not sent: a residual
    // was announced and must then be in luma, so the flag is 1.
    const bool lumaCoded = cu.mode == 1 || depth != 0 || t.cbfCb || t.cbfCr;
    t.cbfLuma = lumaCoded ? Chance(o_.cbf) : true;
    t.lumaCbfCoded = lumaCoded;
    return t;
  }

  void WriteTreeNode(Cu& cu, Tree& t, bool parentCb, bool parentCr, Tree* firstOfFour) {
    // Contexts by size: 37 for 32x32, 38 for 16x16 and 39 for 8x8.
    if (t.splitCoded) cabac_.Bin(kWSplitTu + 5 - t.log2, t.split ? 1 : 0);
    if (t.log2 > 2) {
      if (t.depth == 0 || parentCb) cabac_.Bin(kWCbfChroma + t.depth, t.cbfCb ? 1 : 0);
      if (t.depth == 0 || parentCr) cabac_.Bin(kWCbfChroma + t.depth, t.cbfCr ? 1 : 0);
    }
    if (t.split) {
      Tree* first = nullptr;
      for (size_t i = 0; i < t.children.size(); ++i) {
        Tree& child = t.children[i];
        if (i == 0) first = &child;
        // Blocks of 4x4 are given the first sibling, which is where the shared chroma levels are
        // kept.
        WriteTreeNode(cu, child, t.cbfCb, t.cbfCr, child.log2 == 2 ? first : nullptr);
      }
      return;
    }
    if (t.lumaCbfCoded) cabac_.Bin(kWCbfLuma + (t.depth == 0 ? 1 : 0), t.cbfLuma ? 1 : 0);
    // The QP delta comes before the first residual of the group, and only once. For 4x4 blocks the
    // inherited chroma flags count, so the first of the four may write it without having luma
    // levels.
    if ((t.cbfLuma || t.cbfCb || t.cbfCr) && pps_.cu_qp_delta_enabled_flag != 0 && !qgCoded_) {
      WriteQpDelta();
    }
    const bool intra = cu.mode == 1;
    const int part = cu.partMode == 3 ? (t.x >= cu.x + (1 << (cu.log2 - 1)) ? 1 : 0) + 2 * (t.y >= cu.y + (1 << (cu.log2 - 1)) ? 1 : 0) : 0;
    const int lumaModeForScan = cu.lumaMode[cu.partMode == 3 && t.depth >= 1 ? part : 0];
    // Only small intra blocks choose their scan by mode; the rest use the diagonal one. A chroma
    // block follows the size of its luma block and the chroma mode.
    const int scanLuma = intra && t.log2 <= 3 ? ScanForMode(lumaModeForScan) : 0;
    const int scanChroma = intra && t.log2 <= 3 ? ScanForMode(cu.chromaMode) : 0;
    if (t.cbfLuma) WriteResidual(t, 0, t.log2, cu.bypass, scanLuma);
    if (t.log2 > 2) {
      if (t.cbfCb) WriteResidual(t, 1, t.log2 - 1, cu.bypass, scanChroma);
      if (t.cbfCr) WriteResidual(t, 2, t.log2 - 1, cu.bypass, scanChroma);
    } else if (t.blkIdx == 3 && firstOfFour != nullptr) {
      if (firstOfFour->cbfCb) WriteResidual(*firstOfFour, 1, 2, cu.bypass, scanChroma);
      if (firstOfFour->cbfCr) WriteResidual(*firstOfFour, 2, 2, cu.bypass, scanChroma);
    }
  }

  // Near-horizontal modes 6 to 14 take the vertical scan (2) and near-vertical modes 22 to 30 the
  // horizontal one (1); the others take the diagonal scan (0).
  static int ScanForMode(int mode) { return mode >= 6 && mode <= 14 ? 2 : (mode >= 22 && mode <= 30 ? 1 : 0); }

  // ------------------------------------------------------ residual
  struct Scan {
    // 64 entries suffice: a 32x32 block has 8x8 sub-blocks, and inside a sub-block there are 16
    // positions.
    int x[64], y[64];
  };
  static Scan MakeScan(int log2, int type) {
    Scan s{};
    const int n = 1 << log2;
    int i = 0;
    if (type == 0) {
      for (int d = 0; d <= 2 * (n - 1); ++d) {
        // Each diagonal runs from bottom left to top right, so a 2x2 scan visits (0,0), (0,1),
        // (1,0), (1,1) as x, y.
        for (int yy = d; yy >= 0; --yy) {
          const int xx = d - yy;
          if (xx < n && yy < n) {
            s.x[i] = xx;
            s.y[i] = yy;
            ++i;
          }
        }
      }
    } else {
      for (int p = 0; p < n * n; ++p) {
        s.x[p] = type == 1 ? p % n : p / n;
        s.y[p] = type == 1 ? p / n : p % n;
      }
    }
    return s;
  }

  // Draws the levels of one block, stores them in the tree and writes them. The stored levels must
  // equal what a decoder reads back, because AddResidual uses them for the reference picture.
  void WriteResidual(Tree& t, int c, int log2, bool bypass, int scanIdx) {
    const int n = 1 << log2;
    std::vector<int>& levels = t.levels[c];
    levels.assign(static_cast<size_t>(n) * n, 0);
    // Random levels, mostly in the low frequencies, at least one nonzero.
    const int reach = std::max(1, n >> Rand(3));
    int count = 1 + Rand(std::min(24, reach * reach));
    for (int k = 0; k < count; ++k) {
      const int x = Rand(reach), y = Rand(reach);
      int v = 1 + Rand(o_.maxLevel);
      if (Chance(o_.bigLevel)) v += Rand(3000);
      levels[static_cast<size_t>(y) * n + x] = Chance(50) ? -v : v;
    }
    bool any = false;
    for (int v : levels) any = any || v != 0;
    // The syntax has no way to code an empty block once its flag is 1: the search for the last
    // level below needs a nonzero one.
    if (!any) levels[0] = 1;
    const int log2MaxSkip =
        pps_.pps_range_extension_flag != 0 ? static_cast<int>(pps_.log2_max_transform_skip_block_size_minus2) + 2 : 2;
    // The flag exists only up to the largest skip size, which is 4x4 without the range extension,
    // and not for blocks that bypass the transform.
    if (pps_.transform_skip_enabled_flag != 0 && !bypass && log2 <= log2MaxSkip) {
      t.tskip[c] = Chance(o_.transformSkip);
      cabac_.Bin(kWTransSkip + (c == 0 ? 0 : 1), t.tskip[c] ? 1 : 0);
    }
    // Sign data hiding: make each hidden sign what the parity says, so the
    // levels written are the levels decoded.
    const Scan sub = MakeScan(log2 - 2, scanIdx);
    const Scan in = MakeScan(2, scanIdx);
    const int subs = 1 << (2 * (log2 - 2));
    // Gives the level at position p of sub-block i, both in scan order, as a reference that can be
    // changed.
    auto level = [&](int i, int p) -> int& {
      return levels[static_cast<size_t>((sub.y[i] * 4 + in.y[p])) * n + sub.x[i] * 4 + in.x[p]];
    };
    int lastSub = -1, lastPos = -1;
    // Levels are coded from the last nonzero one backwards, so the search runs from the end of the
    // scan.
    for (int i = subs - 1; i >= 0 && lastSub < 0; --i) {
      for (int p = 15; p >= 0; --p) {
        if (level(i, p) != 0) {
          lastSub = i;
          lastPos = p;
          break;
        }
      }
    }
    if (pps_.sign_data_hiding_enabled_flag != 0 && !bypass) {
      for (int i = 0; i <= lastSub; ++i) {
        int first = -1, last = -1, sum = 0;
        for (int p = 15; p >= 0; --p) {
          if (level(i, p) != 0) {
            if (last < 0) last = p;
            first = p;
            sum += std::abs(level(i, p));
          }
        }
        // The rule used again at the signs below: the first and last nonzero positions are more
        // than 3 apart. The sign belongs to the first position, which is coded last.
        if (last >= 0 && last - first > 3) {
          int& v = level(i, first);
          // An odd sum of magnitudes means negative. Changing only the sign leaves the sum alone:
          // magnitudes 3, 1 and 1 add up to 5, so the hidden level is made negative.
          v = (sum & 1) != 0 ? -std::abs(v) : std::abs(v);
        }
      }
    }
    // Last position (coordinates swapped for the vertical scan).
    int lastX = sub.x[lastSub] * 4 + in.x[lastPos];
    int lastY = sub.y[lastSub] * 4 + in.y[lastPos];
    // The position is sent with x and y exchanged for this scan, and the decoder swaps them back.
    if (scanIdx == 2) std::swap(lastX, lastY);
    WriteLastPosition(lastX, log2, c, kWLastX, true);
    WriteLastPosition(lastY, log2, c, kWLastY, false);
    (void)lastX;
    std::vector<uint8_t> coded(static_cast<size_t>(subs), 0);
    auto codedAt = [&](int xs, int ys) -> int {
      const int w = 1 << (log2 - 2);
      // Sub-blocks beyond the right or bottom edge of the block count as not coded.
      if (xs >= w || ys >= w) return 0;
      for (int i = 0; i < subs; ++i) {
        if (sub.x[i] == xs && sub.y[i] == ys) return coded[static_cast<size_t>(i)];
      }
      return 0;
    };
    int greater1Ctx = 1;
    bool firstSub = true;
    for (int i = lastSub; i >= 0; --i) {
      bool any2 = false;
      for (int p = 0; p < 16; ++p) any2 = any2 || level(i, p) != 0;
      const int right = codedAt(sub.x[i] + 1, sub.y[i]);
      const int below = codedAt(sub.x[i], sub.y[i] + 1);
      const int prevCsbf = right | (below << 1);
      bool inferDc = false;
      // The flag is sent only for sub-blocks between the last one and the first. Those two are
      // inferred as coded, so the first may turn out to have no level at all.
      if (i < lastSub && i > 0) {
        cabac_.Bin(kWCsbf + (c == 0 ? 0 : 2) + ((right | below) != 0 ? 1 : 0), any2 ? 1 : 0);
        inferDc = true;
      }
      coded[static_cast<size_t>(i)] = (i == lastSub || i == 0 || any2) ? 1 : 0;
      if (!coded[static_cast<size_t>(i)]) continue;
      std::vector<int> sigPos;
      // The last position is known to be nonzero and gets no significance flag, so the scan starts
      // one before it.
      const int start = i == lastSub ? lastPos - 1 : 15;
      if (i == lastSub) sigPos.push_back(lastPos);
      for (int p = start; p >= 0; --p) {
        // The sub-block was flagged as coded and the other 15 positions were zero, so position 0
        // must be nonzero and needs no flag.
        if (p == 0 && inferDc) {
          sigPos.push_back(0);
          break;
        }
        int sigCtx;
        const int xP = in.x[p], yP = in.y[p];
        if (log2 == 2) {
          static const int kMap[16] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8};
          sigCtx = kMap[(yP << 2) + xP];
        } else if (i == 0 && p == 0) {
          sigCtx = 0;
        } else {
          // The context depends on which neighbour sub-blocks, right (1) or below (2), have
          // levels, and on the position inside the sub-block: nearer to a coded neighbour or the
          // corner gives a higher one.
          if (prevCsbf == 0) sigCtx = xP + yP == 0 ? 2 : (xP + yP < 3 ? 1 : 0);
          else if (prevCsbf == 1) sigCtx = yP == 0 ? 2 : (yP == 1 ? 1 : 0);
          else if (prevCsbf == 2) sigCtx = xP == 0 ? 2 : (xP == 1 ? 1 : 0);
          else sigCtx = 2;
          if (c == 0) {
            // Luma sub-blocks other than the first use a second set of three contexts; chroma does
            // not tell them apart.
            if (i > 0) sigCtx += 3;
            sigCtx += log2 == 3 ? (scanIdx == 0 ? 9 : 15) : 21;
          } else {
            sigCtx += log2 == 3 ? 9 : 12;
          }
        }
        const bool sig = level(i, p) != 0;
        // Chroma contexts follow the 27 of luma.
        cabac_.Bin(kWSig + (c == 0 ? 0 : 27) + sigCtx, sig ? 1 : 0);
        if (sig) {
          sigPos.push_back(p);
          inferDc = false;
        }
      }
      if (sigPos.empty()) continue;
      int ctxSet = (i == 0 || c > 0) ? 0 : 2;
      // greater1Ctx still holds the state after the previous sub-block with levels. 0 means a
      // magnitude above 1 occurred there, which selects the next set. It must be read before it is
      // reset below.
      if (!firstSub && greater1Ctx == 0) ++ctxSet;
      firstSub = false;
      greater1Ctx = 1;
      const int numSig = static_cast<int>(sigPos.size());
      int firstG1 = -1;
      // At most eight flags per sub-block. The context goes from 1 up to 3 while magnitudes stay
      // 1, and drops to 0 for the rest of the sub-block after a larger one.
      for (int k = 0; k < std::min(8, numSig); ++k) {
        const bool g1 = std::abs(level(i, sigPos[static_cast<size_t>(k)])) > 1;
        cabac_.Bin(kWGt1 + (c == 0 ? 0 : 16) + 4 * ctxSet + greater1Ctx, g1 ? 1 : 0);
        if (g1) {
          greater1Ctx = 0;
          if (firstG1 < 0) firstG1 = k;
        } else if (greater1Ctx > 0 && greater1Ctx < 3) {
          ++greater1Ctx;
        }
      }
      if (firstG1 >= 0) {
        // Only the first magnitude above 1 is told apart further by a flag; all others go straight
        // to the remainder.
        cabac_.Bin(kWGt2 + (c == 0 ? 0 : 4) + ctxSet, std::abs(level(i, sigPos[static_cast<size_t>(firstG1)])) > 2 ? 1 : 0);
      }
      const bool hide = pps_.sign_data_hiding_enabled_flag != 0 && !bypass && sigPos.front() - sigPos.back() > 3;
      for (int k = 0; k < numSig; ++k) {
        // The last level in coding order has its sign hidden; its value was adjusted above to
        // match the parity.
        if (hide && k == numSig - 1) break;
        cabac_.Bypass(level(i, sigPos[static_cast<size_t>(k)]) < 0 ? 1 : 0);
      }
      int rice = 0;
      for (int k = 0; k < numSig; ++k) {
        const int absV = std::abs(level(i, sigPos[static_cast<size_t>(k)]));
        int base = 1, threshold = 1;
        if (k < 8) {
          // base is what the flags have already said and threshold the most they can say; only
          // when the two meet is a remainder sent. A first large level of 5 has base 3 and
          // remainder 2; a level past the eighth has base 1.
          base = 1 + (absV > 1 ? 1 : 0) + (k == firstG1 && absV > 2 ? 1 : 0);
          threshold = k == firstG1 ? 3 : 2;
        }
        if (base == threshold) {
          cabac_.CoeffRemain(static_cast<uint32_t>(absV - base), static_cast<uint32_t>(rice));
          // The Rice parameter grows with the magnitudes and stops at 4: a 7 moves it from 0 to 1,
          // as 7 > 3, and another 7 to 2, as 7 > 6.
          if (absV > 3 * (1 << rice)) rice = std::min(rice + 1, 4);
        }
      }
    }
  }

  // Called for x and then for y. The prefixes are written at once, but the syntax puts both
  // suffixes after both prefixes, so they wait in pendingSuffix_ until the y call writes and
  // clears them.
  void WriteLastPosition(int pos, int log2, int c, int base, bool) {
    int prefix;
    if (pos < 4) {
      prefix = pos;
    } else {
      // Prefixes from 4 up each cover a range that doubles with every second step. Position 9
      // passes the limits 6 and 8 of prefixes 4 and 5 but not 12, so its prefix is 6, with base 8
      // and the suffix 1 in two bits.
      int p = 4;
      while (((2 + (p & 1)) << ((p >> 1) - 1)) + (1 << ((p >> 1) - 1)) <= pos) ++p;
      prefix = p;
    }
    const int cMax = (log2 << 1) - 1;
    // Luma contexts are set apart by size, starting at 0, 3, 6 and 10 for 4x4 to 32x32. All chroma
    // sizes share the ones from 15 on and differ by the shift.
    const int offset = c == 0 ? 3 * (log2 - 2) + ((log2 - 1) >> 2) : 15;
    const int shift = c == 0 ? (log2 + 1) >> 2 : log2 - 2;
    for (int i = 0; i < prefix; ++i) cabac_.Bin(base + offset + (i >> shift), 1);
    if (prefix < cMax) cabac_.Bin(base + offset + (prefix >> shift), 0);
    pendingSuffix_.push_back({prefix, pos});
    if (base == kWLastY) {
      for (const auto& s : pendingSuffix_) {
        if (s.first > 3) {
          const int bits = (s.first >> 1) - 1;
          cabac_.BypassBits(static_cast<uint32_t>(s.second - ((2 + (s.first & 1)) << bits)), bits);
        }
      }
      pendingSuffix_.clear();
    }
  }

  // -------------------------------------------------- intra recon
  void ReconstructIntra(const Cu& cu, const Tree& root) {
    const bool edgeFilter = !(ref_->tools.implicitRdpcm && cu.bypass) && !ref_->tools.intraBoundaryFilteringDisabled;
    std::vector<const Tree*> leaves;
    CollectLeaves(root, &leaves);
    int count4 = 0;
    for (size_t k = 0; k < leaves.size(); ++k) {
      const Tree& t = *leaves[k];
      const int n = 1 << t.log2;
      const int half = 1 << (cu.log2 - 1);
      const int part = cu.partMode == 3 ? (t.x >= cu.x + half ? 1 : 0) + 2 * (t.y >= cu.y + half ? 1 : 0) : 0;
      ref_->IntraPredict(0, t.x, t.y, n, cu.lumaMode[part], edgeFilter);
      if (t.cbfLuma) {
        ref_->AddResidual(0, t.x, t.y, n, t.levels[0], cu.qpY + 0, t.tskip[0], cu.bypass, n == 4, nullptr);
      }
      // The units are marked decoded before the next leaf, whose prediction may use them as
      // neighbours.
      ref_->ForUnits(t.x, t.y, n, n, [&](RefUnit& u) {
        u.decoded = true;
        u.coded = t.cbfLuma;
      });
      MarkEdges(t.x, t.y, n, n, true, false);
      if (t.log2 > 2) {
        ReconstructChroma(cu, t, t.x, t.y, n / 2, edgeFilter);
      } else if (++count4 == 4) {
        // The chroma of four 4x4 luma blocks is built once, after the fourth, with the position
        // and levels of the first, which lies three leaves back.
        ReconstructChroma(cu, *leaves[k - 3], leaves[k - 3]->x, leaves[k - 3]->y, 4, edgeFilter);
        count4 = 0;
      }
    }
  }

  void CollectLeaves(const Tree& t, std::vector<const Tree*>* out) const {
    if (!t.split) {
      out->push_back(&t);
      return;
    }
    for (const Tree& c : t.children) CollectLeaves(c, out);
  }

  // The PPS and slice offsets add up, and the sum is clipped to 0..57 before the table lookup.
  // Residuals and palette escapes share this.
  void ChromaQps(int qpY, int* qpCb, int* qpCr) const {
    *qpCb = ChromaQpFromQpi(Clip3(0, 57, qpY + pps_.pps_cb_qp_offset + slice_.slice_cb_qp_offset));
    *qpCr = ChromaQpFromQpi(Clip3(0, 57, qpY + pps_.pps_cr_qp_offset + slice_.slice_cr_qp_offset));
  }

  void ReconstructChroma(const Cu& cu, const Tree& t, int lumaX, int lumaY, int nc, bool edgeFilter) {
    int qp[2];
    ChromaQps(cu.qpY, &qp[0], &qp[1]);
    const bool cbf[2] = {t.cbfCb, t.cbfCr};
    for (int c = 1; c <= 2; ++c) {
      // Inter CUs arrive with their prediction already in the picture, so only the residual is
      // added for them.
      if (cu.mode == 1) ref_->IntraPredict(c, lumaX / 2, lumaY / 2, nc, cu.chromaMode, edgeFilter);
      if (cbf[c - 1]) {
        // Coordinates and size are in chroma samples, half of luma in each direction.
        ref_->AddResidual(c, lumaX / 2, lumaY / 2, nc, t.levels[c], qp[c - 1], t.tskip[c], cu.bypass, false, nullptr);
      }
    }
  }

  // ---------------------------------------- inter CUs and palette CUs
  struct Pu {
    int x, y, w, h, partIdx;
  };

  int RefPocOf(int list, int idx) const { return ref_->refList[list][static_cast<size_t>(idx)]->poc; }
  bool RefLongTermOf(int list, int idx) const { return ref_->refList[list][static_cast<size_t>(idx)]->longTerm; }
  // Compares addresses: the reference list holds the picture under reconstruction itself when it
  // may refer to its own samples.
  bool IsCurrentPicture(int list, int idx) const { return ref_->refList[list][static_cast<size_t>(idx)] == &ref_->recon; }
  int NumRef(int list) const { return static_cast<int>(ref_->refList[list].size()); }

  // Prediction block availability (H.265 6.4.2) for inter neighbours.
  bool PbAvailable(const Cu& cu, const Pu& pu, int xNb, int yNb) const {
    const int n = 1 << cu.log2;
    const bool sameCb = xNb >= cu.x && yNb >= cu.y && xNb < cu.x + n && yNb < cu.y + n;
    bool available;
    if (!sameCb) {
      available = ref_->Available(xNb, yNb);
    } else {
      // Inside the CU earlier partitions are usable although the CU is not finished. The exception
      // is the second quarter looking down left: the third quarter is there and has no motion yet.
      available = !((pu.w << 1) == n && (pu.h << 1) == n && pu.partIdx == 1 && cu.y + pu.h <= yNb && cu.x + pu.w > xNb);
    }
    return available && !ref_->Unit(xNb, yNb).intra;
  }

  static void ScaleMvBy(int td, int tb, int16_t* mv) {
    td = Clip3(-128, 127, td);
    tb = Clip3(-128, 127, tb);
    // Avoids a division by zero below when the two pictures have the same order count.
    if (td == 0) td = 1;
    const int tx = (16384 + (std::abs(td) >> 1)) / td;
    // The factor has 8 fractional bits. For td = 4 and tb = 2, tx = 4096 and f = 128, so a
    // component of 10 becomes (1280 + 127) >> 8 = 5. Scaling the magnitude makes -10 give -5.
    const int f = Clip3(-4096, 4095, (tb * tx + 32) >> 6);
    for (int i = 0; i < 2; ++i) {
      const int64_t p = static_cast<int64_t>(f) * mv[i];
      const int64_t mag = (std::llabs(p) + 127) >> 8;
      mv[i] = static_cast<int16_t>(Clip3(-32768, 32767, static_cast<int>(p < 0 ? -mag : mag)));
    }
  }

  // Temporal vector from the collocated picture (first list entry of the
  // list the slice names).
  bool TemporalMv(const Pu& pu, int refIdx, int listX, int16_t* out) const {
    if (slice_.slice_temporal_mvp_enabled_flag == 0) return false;
    const int colList = (sliceType_ == 0 && slice_.collocated_from_l0_flag == 0) ? 1 : 0;
    const int colIdx = static_cast<int>(slice_.collocated_ref_idx);
    if (colIdx >= NumRef(colList)) return false;
    const RefPicture* col = ref_->refList[colList][static_cast<size_t>(colIdx)];
    // The current picture has no finished motion field to take a vector from.
    if (col == &ref_->recon) return false;
    auto fromBlock = [&](int x, int y) -> bool {
      // The stored field has one entry per 16x16 block, so positions are rounded down to that
      // grid.
      const RefPicture::Col& m = col->col[static_cast<size_t>(y >> 4) * ((width_ + 15) / 16) + (x >> 4)];
      if (m.intra || (m.predFlag[0] == 0 && m.predFlag[1] == 0)) return false;
      int listCol;
      if (m.predFlag[0] == 0) {
        listCol = 1;
      } else if (m.predFlag[1] == 0) {
        listCol = 0;
      } else {
        // If both lists are used, the choice depends on the order of the pictures: when no
        // reference lies after the current one, the list asked for is taken, otherwise the one
        // numbered by collocated_from_l0_flag.
        bool noBackward = true;
        for (int l = 0; l < 2; ++l) {
          for (int i = 0; i < NumRef(l); ++i) noBackward = noBackward && RefPocOf(l, i) <= ref_->recon.poc;
        }
        listCol = noBackward ? listX : static_cast<int>(slice_.collocated_from_l0_flag);
      }
      const bool targetLt = RefLongTermOf(listX, refIdx);
      // A long-term and a short-term reference do not mix. Between long-term ones the vector is
      // used without scaling.
      if (targetLt != (m.refLongTerm[listCol] != 0)) return false;
      out[0] = m.mv[listCol][0];
      out[1] = m.mv[listCol][1];
      const int colDiff = col->poc - m.refPoc[listCol];
      const int curDiff = ref_->recon.poc - RefPocOf(listX, refIdx);
      if (!targetLt && colDiff != curDiff) ScaleMvBy(colDiff, curDiff, out);
      return true;
    };
    const int xBr = pu.x + pu.w, yBr = pu.y + pu.h;
    // The block at the bottom right is tried first, but only in the same CTB row and inside the
    // picture; the centre block is the fallback.
    if ((pu.y >> log2Ctb_) == (yBr >> log2Ctb_) && yBr < height_ && xBr < width_ && fromBlock(xBr, yBr)) return true;
    return fromBlock(pu.x + (pu.w >> 1), pu.y + (pu.h >> 1));
  }

  // True when in-loop filters may make the filtered picture differ from the unfiltered one that
  // block copies read, so both must be kept. It then limits 8x8 bi-prediction, in merge and in
  // AMVP alike.
  bool TwoVersions() const {
    return pps_.pps_curr_pic_ref_enabled_flag != 0 &&
           (ref_->tools.sao || sps_.sample_adaptive_offset_enabled_flag != 0 || pps_.pps_deblocking_filter_disabled_flag == 0 ||
            pps_.deblocking_filter_override_enabled_flag != 0);
  }
  static bool Fractional(const int16_t* mv) { return (mv[0] & 3) != 0 || (mv[1] & 3) != 0; }
  bool IdenticalBi(const RefMotion& m) const {
    return m.predFlag[0] != 0 && m.predFlag[1] != 0 && RefPocOf(0, m.refIdx[0]) == RefPocOf(1, m.refIdx[1]) &&
           m.mv[0][0] == m.mv[1][0] && m.mv[0][1] == m.mv[1][1];
  }
  bool IntegerMvForced() const { return sps_.motion_vector_resolution_control_idc == 1 || slice_.use_integer_mv_flag != 0; }

  // The merge candidate merge_idx of a prediction unit (H.265 8.5.3.2.2).
  RefMotion MergeCandidate(const Cu& cu, Pu pu, int mergeIdx) const {
    const int log2Mer = static_cast<int>(pps_.log2_parallel_merge_level_minus2) + 2;
    const int origW = pu.w, origH = pu.h;
    // With a parallel merge level above 4x4, all partitions of an 8x8 CU share the candidates of
    // the whole CU. The original size is kept for the limits at the end.
    const bool single = log2Mer > 2 && cu.log2 == 3;
    if (single) pu = Pu{cu.x, cu.y, 8, 8, 0};
    std::vector<RefMotion> list;
    auto candidate = [&](int xNb, int yNb, bool excluded, RefMotion* out) {
      if (excluded) return false;
      // Neighbours in the same merge region count as missing, so that blocks of one region can be
      // derived independently of each other.
      if ((pu.x >> log2Mer) == (xNb >> log2Mer) && (pu.y >> log2Mer) == (yNb >> log2Mer)) return false;
      if (!PbAvailable(cu, pu, xNb, yNb)) return false;
      *out = ref_->Unit(xNb, yNb).motion;
      return true;
    };
    const int pm = cu.partMode;
    RefMotion a1, b1, b0, a0, b2;
    // For the second of two side-by-side partitions the left neighbour is the first one; merging
    // with it would only repeat the undivided block. The test for B1 does the same for stacked
    // partitions.
    const bool hasA1 = candidate(pu.x - 1, pu.y + pu.h - 1, !single && pu.partIdx == 1 && (pm == 2 || pm == 6 || pm == 7), &a1);
    if (hasA1) list.push_back(a1);
    // Pruning compares with the motion at the named position whenever that
    // position is available (availableN), whether or not its candidate made
    // the list (availableFlagN).
    const bool hasB1 =
        candidate(pu.x + pu.w - 1, pu.y - 1, !single && pu.partIdx == 1 && (pm == 1 || pm == 4 || pm == 5), &b1);
    const bool flagB1 = hasB1 && !(hasA1 && a1 == b1);
    if (flagB1) list.push_back(b1);
    const bool hasB0 = candidate(pu.x + pu.w, pu.y - 1, false, &b0);
    const bool flagB0 = hasB0 && !(hasB1 && b1 == b0);
    if (flagB0) list.push_back(b0);
    const bool hasA0 = candidate(pu.x - 1, pu.y + pu.h, false, &a0);
    const bool flagA0 = hasA0 && !(hasA1 && a1 == a0);
    if (flagA0) list.push_back(a0);
    // The corner candidate is tried only when one of the other four is missing from the list.
    bool hasB2 = candidate(pu.x - 1, pu.y - 1, flagA0 && hasA1 && flagB0 && flagB1, &b2);
    if (hasB2 && ((hasA1 && a1 == b2) || (hasB1 && b1 == b2))) hasB2 = false;
    if (hasB2) list.push_back(b2);
    if (slice_.slice_temporal_mvp_enabled_flag != 0 && static_cast<int>(list.size()) < maxMerge_) {
      RefMotion col;
      // The temporal candidate always points to reference index 0, and each list is filled
      // separately, so it may use one list or both.
      if (TemporalMv(pu, 0, 0, col.mv[0])) {
        col.predFlag[0] = 1;
        col.refIdx[0] = 0;
      }
      if (sliceType_ == 0 && TemporalMv(pu, 0, 1, col.mv[1])) {
        col.predFlag[1] = 1;
        col.refIdx[1] = 0;
      }
      if (col.predFlag[0] != 0 || col.predFlag[1] != 0) list.push_back(col);
    }
    if (sliceType_ == 0 && list.size() >= 2 && static_cast<int>(list.size()) < maxMerge_) {
      // Pairs of list positions: motion for list 0 comes from the first, for list 1 from the
      // second. The twelve entries cover all ordered pairs of four candidates, and there are at
      // most four here, since a list of five is full.
      static const int kL0[12] = {0, 1, 0, 2, 1, 2, 0, 3, 1, 3, 2, 3};
      static const int kL1[12] = {1, 0, 2, 0, 2, 1, 3, 0, 3, 1, 3, 2};
      const int orig = static_cast<int>(list.size());
      for (int k = 0; k < orig * (orig - 1) && static_cast<int>(list.size()) < maxMerge_; ++k) {
        const RefMotion l0 = list[static_cast<size_t>(kL0[k])];
        const RefMotion l1 = list[static_cast<size_t>(kL1[k])];
        if (l0.predFlag[0] == 0 || l1.predFlag[1] == 0) continue;
        // A pair that would predict twice from the same block is skipped.
        if (RefPocOf(0, l0.refIdx[0]) == RefPocOf(1, l1.refIdx[1]) && l0.mv[0][0] == l1.mv[1][0] &&
            l0.mv[0][1] == l1.mv[1][1]) {
          continue;
        }
        RefMotion comb;
        comb.predFlag[0] = comb.predFlag[1] = 1;
        comb.refIdx[0] = l0.refIdx[0];
        comb.refIdx[1] = l1.refIdx[1];
        comb.mv[0][0] = l0.mv[0][0];
        comb.mv[0][1] = l0.mv[0][1];
        comb.mv[1][0] = l1.mv[1][0];
        comb.mv[1][1] = l1.mv[1][1];
        list.push_back(comb);
      }
    }
    const int numRef = sliceType_ == 1 ? NumRef(0) : std::min(NumRef(0), NumRef(1));
    // Zero vectors fill the list to maxMerge_, so any merge index below that is valid. They step
    // through the reference indices and then stay at 0.
    for (int zeroIdx = 0; static_cast<int>(list.size()) < maxMerge_; ++zeroIdx) {
      RefMotion z;
      const int r = zeroIdx < numRef ? zeroIdx : 0;
      z.predFlag[0] = 1;
      z.refIdx[0] = static_cast<int8_t>(r);
      if (sliceType_ == 0) {
        z.predFlag[1] = 1;
        z.refIdx[1] = static_cast<int8_t>(r);
      }
      list.push_back(z);
    }
    RefMotion m = list[static_cast<size_t>(mergeIdx)];
    // An unused list gets index -1, so equal motion compares as equal no matter how it was
    // derived.
    if (m.predFlag[0] == 0) m.refIdx[0] = -1;
    if (m.predFlag[1] == 0) m.refIdx[1] = -1;
    if (TwoVersions() && origW == 8 && origH == 8 && m.predFlag[0] != 0 && m.predFlag[1] != 0 && Fractional(m.mv[0]) &&
        Fractional(m.mv[1]) && !IdenticalBi(m)) {
      m.predFlag[1] = 0;
      m.refIdx[1] = -1;
    }
    // Blocks of 8x4 and 4x8 may not be predicted from two references; list 0 is kept.
    if (m.predFlag[0] != 0 && m.predFlag[1] != 0 && origW + origH == 12) {
      m.predFlag[1] = 0;
      m.refIdx[1] = -1;
    }
    for (int l = 0; l < 2; ++l) {
      if (IntegerMvForced() || (m.predFlag[l] != 0 && RefPocOf(l, m.refIdx[l]) == ref_->recon.poc)) {
        // Clearing the two fractional bits rounds down to a whole sample, for negative values too:
        // -5 becomes -8.
        m.mv[l][0] = static_cast<int16_t>(m.mv[l][0] & ~3);
        m.mv[l][1] = static_cast<int16_t>(m.mv[l][1] & ~3);
      }
    }
    return m;
  }

  // The AMVP predictor of list X (H.265 8.5.3.2.6 and 8.5.3.2.7).
  void AmvpPredictor(const Cu& cu, const Pu& pu, int listX, int refIdx, int mvpFlag, int16_t* out) const {
    const int targetPoc = RefPocOf(listX, refIdx);
    const bool targetLt = RefLongTermOf(listX, refIdx);
    auto nb = [&](int x, int y, RefMotion* m) {
      if (!PbAvailable(cu, pu, x, y)) return false;
      *m = ref_->Unit(x, y).motion;
      return true;
    };
    RefMotion a[2], b[3];
    // Two positions at the lower left and three along the top, in the order in which they are
    // tried.
    const bool hasA[2] = {nb(pu.x - 1, pu.y + pu.h, &a[0]), nb(pu.x - 1, pu.y + pu.h - 1, &a[1])};
    const bool hasB[3] = {nb(pu.x + pu.w, pu.y - 1, &b[0]), nb(pu.x + pu.w - 1, pu.y - 1, &b[1]),
                          nb(pu.x - 1, pu.y - 1, &b[2])};
    auto unscaled = [&](const RefMotion* set, const bool* has, int count, int16_t* mv) {
      for (int k = 0; k < count; ++k) {
        if (!has[k]) continue;
        for (int pass = 0; pass < 2; ++pass) {
          const int l = pass == 0 ? listX : 1 - listX;
          // A neighbour's vector serves unchanged when it points to the target picture, whichever
          // list it uses; the list being coded is looked at first.
          if (set[k].predFlag[l] != 0 && RefPocOf(l, set[k].refIdx[l]) == targetPoc) {
            mv[0] = set[k].mv[l][0];
            mv[1] = set[k].mv[l][1];
            return true;
          }
        }
      }
      return false;
    };
    auto scaled = [&](const RefMotion* set, const bool* has, int count, int16_t* mv) {
      for (int k = 0; k < count; ++k) {
        if (!has[k]) continue;
        for (int pass = 0; pass < 2; ++pass) {
          const int l = pass == 0 ? listX : 1 - listX;
          if (set[k].predFlag[l] == 0) continue;
          const bool lt = RefLongTermOf(l, set[k].refIdx[l]);
          if (lt != targetLt) continue;
          mv[0] = set[k].mv[l][0];
          mv[1] = set[k].mv[l][1];
          const int nbPoc = RefPocOf(l, set[k].refIdx[l]);
          // Only short-term vectors are scaled, by the ratio of the two picture distances.
          if (!lt && !targetLt && nbPoc != targetPoc) {
            ScaleMvBy(ref_->recon.poc - nbPoc, ref_->recon.poc - targetPoc, mv);
          }
          return true;
        }
      }
      return false;
    };
    int16_t mvA[2] = {0, 0}, mvB[2] = {0, 0};
    // Tells whether there is any neighbour on the left, inter coded and available. If so, the
    // vector from above may not be scaled, which limits the work to one scaling among the spatial
    // neighbours.
    const bool isScaled = hasA[0] || hasA[1];
    bool availA = unscaled(a, hasA, 2, mvA) || scaled(a, hasA, 2, mvA);
    bool availB = unscaled(b, hasB, 3, mvB);
    if (!isScaled) {
      // Without left neighbours the unscaled vector from above takes the place of A, and the
      // search above is repeated with scaling allowed.
      if (availB) {
        availA = true;
        mvA[0] = mvB[0];
        mvA[1] = mvB[1];
      }
      availB = scaled(b, hasB, 3, mvB);
    }
    std::vector<std::pair<int16_t, int16_t>> list;
    if (availA) list.push_back({mvA[0], mvA[1]});
    if (availB && !(availA && mvA[0] == mvB[0] && mvA[1] == mvB[1])) list.push_back({mvB[0], mvB[1]});
    // The temporal predictor is looked up only if the two spatial ones are missing or equal; zero
    // vectors then fill the list to two.
    if (list.size() < 2 && !(availA && availB && !(mvA[0] == mvB[0] && mvA[1] == mvB[1]))) {
      int16_t col[2];
      if (TemporalMv(pu, refIdx, listX, col)) list.push_back({col[0], col[1]});
    }
    while (list.size() < 2) list.push_back({0, 0});
    out[0] = list[static_cast<size_t>(mvpFlag)].first;
    out[1] = list[static_cast<size_t>(mvpFlag)].second;
  }

  // Whether a block copied from the current picture reads only decoded
  // samples inside the picture, no further right than the wavefront allows.
  bool CurrentPictureBlockValid(const Pu& pu, const int16_t* mv) const {
    if ((mv[0] & 3) != 0 || (mv[1] & 3) != 0) return false;
    int x0 = pu.x + (mv[0] >> 2), y0 = pu.y + (mv[1] >> 2);
    int x1 = x0 + pu.w - 1, y1 = y0 + pu.h - 1;
    // A half-sample chroma position reads one chroma sample before and two
    // after: every sample read must be decoded.
    if ((mv[0] & 7) != 0) {
      // An odd luma distance falls between chroma samples. For a block 8 wide at x = 16 and a
      // vector of -44, luma 5 to 12 is read, but the chroma filter widens the checked range to 2
      // to 15.
      x0 = 2 * (pu.x / 2 + (mv[0] >> 3) - 1);
      x1 = 2 * (pu.x / 2 + (mv[0] >> 3) + pu.w / 2 + 1) + 1;
    }
    if ((mv[1] & 7) != 0) {
      y0 = 2 * (pu.y / 2 + (mv[1] >> 3) - 1);
      y1 = 2 * (pu.y / 2 + (mv[1] >> 3) + pu.h / 2 + 1) + 1;
    }
    if (x0 < 0 || y0 < 0 || x1 >= width_ || y1 >= height_) return false;
    // The corner is rounded down to the 4x4 grid, so each unit the block touches is checked once.
    // Units of the current inter CU are marked only in FinishCu, so a CU cannot copy from itself.
    for (int y = y0 & ~3; y <= y1; y += 4) {
      for (int x = x0 & ~3; x <= x1; x += 4) {
        if (!ref_->Unit(x, y).decoded) return false;
      }
    }
    // For each CTB row further up, the block may reach one CTB further right, the same staircase
    // that wavefront rows follow.
    return (x1 >> log2Ctb_) - (pu.x >> log2Ctb_) <= (pu.y >> log2Ctb_) - (y1 >> log2Ctb_);
  }

  // Only references to the current picture need this test, as other reference pictures are
  // complete.
  bool MotionValid(const Pu& pu, const RefMotion& m) const {
    for (int l = 0; l < 2; ++l) {
      if (m.predFlag[l] != 0 && IsCurrentPicture(l, m.refIdx[l]) && !CurrentPictureBlockValid(pu, m.mv[l])) return false;
    }
    return true;
  }

  void WriteMergeIdx(int idx) {
    if (maxMerge_ <= 1) return;
    // The first bin has a context and the others are bypass bins. With five candidates, index 3 is
    // written as 1, 1, 1, 0. A single candidate needs no index.
    cabac_.Bin(kWMergeIdx, idx > 0 ? 1 : 0);
    if (idx > 0) cabac_.TruncUnaryBypass(static_cast<uint32_t>(idx - 1), static_cast<uint32_t>(maxMerge_ - 2));
  }

  // A merge index whose candidate is valid here, or -1.
  int PickMerge(const Cu& cu, const Pu& pu, RefMotion* m) {
    // Starts at a random index and tries each candidate once, so a valid one is found if there is
    // any.
    const int first = Rand(maxMerge_);
    for (int k = 0; k < maxMerge_; ++k) {
      const int idx = (first + k) % maxMerge_;
      *m = MergeCandidate(cu, pu, idx);
      if (MotionValid(pu, *m)) return idx;
    }
    return -1;
  }

  // Must run for each partition before the next one is written, because merge and AMVP read the
  // motion of earlier partitions from these units.
  void StorePuMotion(const Pu& pu, const RefMotion& m) {
    ref_->ForUnits(pu.x, pu.y, pu.w, pu.h, [&](RefUnit& u) {
      u.motion = m;
      u.intra = false;
      u.intraMode = 255;
    });
  }

  void WriteMvd(const int16_t* mvd) {
    const int ax = std::abs(mvd[0]), ay = std::abs(mvd[1]);
    // Both components interleave: first the two nonzero flags, then the two flags for above 1,
    // then each remainder with its sign. A component of -5 sends 3 as 1001 and then the sign 1.
    cabac_.Bin(kWMvdG0, ax > 0 ? 1 : 0);
    cabac_.Bin(kWMvdG0, ay > 0 ? 1 : 0);
    if (ax > 0) cabac_.Bin(kWMvdG1, ax > 1 ? 1 : 0);
    if (ay > 0) cabac_.Bin(kWMvdG1, ay > 1 ? 1 : 0);
    const int v[2] = {mvd[0], mvd[1]};
    for (int i = 0; i < 2; ++i) {
      const int a = std::abs(v[i]);
      if (a == 0) continue;
      if (a > 1) cabac_.ExpGolombBypass(static_cast<uint32_t>(a - 2), 1);
      cabac_.Bypass(v[i] < 0 ? 1 : 0);
    }
  }

  void WriteRefIdx(int idx, int numActive) {
    const int cMax = numActive - 1;
    for (int i = 0; i < cMax; ++i) {
      const uint32_t bin = i < idx ? 1 : 0;
      // Only the first two bins have contexts. The closing 0 is left out when idx is the highest
      // index.
      if (i < 2) cabac_.Bin(kWRefIdx + i, bin);
      else cabac_.Bypass(bin);
      if (bin == 0) break;
    }
  }

  // A motion vector for list l and reference idx (a valid block copy when
  // the reference is the current picture).
  bool ChooseMv(const Pu& pu, int l, int idx, int16_t* mv) {
    if (IsCurrentPicture(l, idx)) {
      for (int attempt = 0; attempt < 24; ++attempt) {
        // The offset reaches from pu.x + 4 to the left to as much to the right, and vertically
        // from pu.y + 4 up to 4 down. The factor 4 turns whole samples into quarter units.
        mv[0] = static_cast<int16_t>(4 * (Rand(2 * pu.x + 9) - pu.x - 4));
        mv[1] = static_cast<int16_t>(4 * (Rand(pu.y + 9) - pu.y - 4));
        if (CurrentPictureBlockValid(pu, mv)) return true;
      }
      // Nearest first: blocks to the left, then above.
      for (int d = 4; d <= std::max(width_, height_); d += 4) {
        const int16_t left[2] = {static_cast<int16_t>(-4 * d), 0};
        const int16_t up[2] = {0, static_cast<int16_t>(-4 * d)};
        if (CurrentPictureBlockValid(pu, left)) {
          mv[0] = left[0];
          mv[1] = 0;
          return true;
        }
        if (CurrentPictureBlockValid(pu, up)) {
          mv[0] = 0;
          mv[1] = up[1];
          return true;
        }
      }
      return false;
    }
    mv[0] = static_cast<int16_t>(Rand(2 * o_.maxMv + 1) - o_.maxMv);
    mv[1] = static_cast<int16_t>(Rand(2 * o_.maxMv + 1) - o_.maxMv);
    if (IntegerMvForced()) {
      // Rounds to whole samples, which this mode requires of every vector.
      mv[0] = static_cast<int16_t>(mv[0] & ~3);
      mv[1] = static_cast<int16_t>(mv[1] & ~3);
    }
    return true;
  }

  // One prediction unit of a non-skipped inter CU; sets *merged.
  bool WritePredictionUnit(const Cu& cu, const Pu& pu, RefMotion* m, bool* merged) {
    RefMotion candidate;
    *merged = false;
    if (Chance(o_.merge)) {
      const int idx = PickMerge(cu, pu, &candidate);
      if (idx >= 0) {
        cabac_.Bin(kWMergeFlag, 1);
        WriteMergeIdx(idx);
        *m = candidate;
        *merged = true;
        return true;
      }
    }
    cabac_.Bin(kWMergeFlag, 0);
    int idc = 0;
    if (sliceType_ == 0) {
      // Blocks of 8x4 and 4x8 cannot use two references, so the first bin is left out for them and
      // only the choice of the list is sent.
      const bool small = pu.w + pu.h == 12;
      idc = (!small && Chance(o_.bi)) ? 2 : Rand(2);
      if (!small) cabac_.Bin(kWInterDir + cuDepth_, idc == 2 ? 1 : 0);
      if (idc != 2) cabac_.Bin(kWInterDir + 4, static_cast<uint32_t>(idc));
    }
    RefMotion out;
    for (int l = 0; l < 2; ++l) {
      if ((l == 0 && idc == 1) || (l == 1 && idc == 0)) continue;
      // The current picture is taken only now and then.
      int idx = Rand(NumRef(l));
      if (IsCurrentPicture(l, idx) && !Chance(o_.currentPicRef)) {
        // Turns to another picture if the list has one; otherwise the index stays at the current
        // picture.
        for (int k = 0; k < NumRef(l); ++k) {
          if (!IsCurrentPicture(l, k)) idx = k;
        }
      }
      int16_t mv[2];
      if (!ChooseMv(pu, l, idx, mv)) {
        // No block to copy was found, so the last entry that is another picture is used, if there
        // is one.
        for (int k = 0; k < NumRef(l); ++k) {
          if (!IsCurrentPicture(l, k)) idx = k;
        }
        if (IsCurrentPicture(l, idx)) return false;
        ChooseMv(pu, l, idx, mv);
      }
      if (NumRef(l) > 1) WriteRefIdx(idx, NumRef(l));
      const int mvpFlag = Rand(2);
      int16_t mvp[2];
      AmvpPredictor(cu, pu, l, idx, mvpFlag, mvp);
      const bool integer = IntegerMvForced() || RefPocOf(l, idx) == ref_->recon.poc;
      int16_t mvd[2];
      for (int i = 0; i < 2; ++i) {
        // In whole-sample mode both vectors are reduced before subtracting: for mv 12 and mvp 7
        // the difference is 3 - 1 = 2, and the decoder gets (1 + 2) * 4 = 12 back.
        mvd[i] = static_cast<int16_t>(integer ? (mv[i] >> 2) - (mvp[i] >> 2) : mv[i] - mvp[i]);
      }
      // With this flag no difference is sent for list 1 of a bi-predicted block, so the vector
      // becomes the predictor itself. It was not chosen for validity and has to be checked again.
      if (l == 1 && idc == 2 && slice_.mvd_l1_zero_flag != 0) {
        for (int i = 0; i < 2; ++i) {
          mvd[i] = 0;
          mv[i] = static_cast<int16_t>(integer ? (mvp[i] >> 2) * 4 : mvp[i]);
        }
        if (IsCurrentPicture(l, idx) && !CurrentPictureBlockValid(pu, mv)) return false;
      } else {
        WriteMvd(mvd);
      }
      cabac_.Bin(kWMvp, static_cast<uint32_t>(mvpFlag));
      out.predFlag[l] = 1;
      out.refIdx[l] = static_cast<int8_t>(idx);
      out.mv[l][0] = mv[0];
      out.mv[l][1] = mv[1];
    }
    // The same limit as in MergeCandidate: the syntax still says two references, but only list 0
    // is used.
    if (idc == 2 && pu.w == 8 && pu.h == 8 && TwoVersions() && Fractional(out.mv[0]) && Fractional(out.mv[1]) &&
        !IdenticalBi(out)) {
      out.predFlag[1] = 0;
      out.refIdx[1] = -1;
    }
    *m = out;
    return true;
  }

  std::vector<Pu> Partitions(const Cu& cu) const {
    const int s = 1 << cu.log2, x = cu.x, y = cu.y;
    switch (cu.partMode) {
      // Each entry is x, y, width, height and index, in coding order. The asymmetric types put a
      // quarter first or last: type 4 of a 32x32 CU is 32x8 above 32x24.
      case 1: return {{x, y, s, s / 2, 0}, {x, y + s / 2, s, s / 2, 1}};
      case 2: return {{x, y, s / 2, s, 0}, {x + s / 2, y, s / 2, s, 1}};
      case 3: return {{x, y, s / 2, s / 2, 0}, {x + s / 2, y, s / 2, s / 2, 1}, {x, y + s / 2, s / 2, s / 2, 2},
                      {x + s / 2, y + s / 2, s / 2, s / 2, 3}};
      case 4: return {{x, y, s, s / 4, 0}, {x, y + s / 4, s, 3 * s / 4, 1}};
      case 5: return {{x, y, s, 3 * s / 4, 0}, {x, y + 3 * s / 4, s, s / 4, 1}};
      case 6: return {{x, y, s / 4, s, 0}, {x + s / 4, y, 3 * s / 4, s, 1}};
      case 7: return {{x, y, 3 * s / 4, s, 0}, {x + 3 * s / 4, y, s / 4, s, 1}};
      default: return {{x, y, s, s, 0}};
    }
  }

  void WritePartMode(Cu& cu, bool wholeOnly) {
    const bool minSize = cu.log2 == log2MinCb_;
    std::vector<int> allowed = {0, 1, 2};
    if (wholeOnly) allowed = {0};
    // Quarters exist only at the smallest CU size, and not for 8x8 CUs, where they would be 4x4.
    if (minSize && cu.log2 > 3) allowed.push_back(3);
    // Replaces the symmetric types instead of joining them, so amp is the share of asymmetric
    // splits directly.
    if (!wholeOnly && !minSize && sps_.amp_enabled_flag != 0 && Chance(o_.amp)) allowed = {4, 5, 6, 7};
    cu.partMode = allowed[static_cast<size_t>(Rand(static_cast<int>(allowed.size())))];
    const int pm = cu.partMode;
    cabac_.Bin(kWPartMode, pm == 0 ? 1 : 0);
    if (pm == 0) return;
    const bool horizontal = pm == 1 || pm == 4 || pm == 5;
    if (minSize) {
      // At the smallest size 01 means two halves one above the other. In an 8x8 CU 00 means side
      // by side; in larger ones a third bin tells that from quarters.
      cabac_.Bin(kWPartMode + 1, pm == 1 ? 1 : 0);
      if (pm != 1 && cu.log2 > 3) cabac_.Bin(kWPartMode + 2, pm == 2 ? 1 : 0);
      return;
    }
    cabac_.Bin(kWPartMode + 1, horizontal ? 1 : 0);
    if (sps_.amp_enabled_flag != 0) {
      const bool symmetric = pm <= 2;
      // The asymmetric flag uses the fourth context, and a bypass bin says whether the narrow part
      // comes first or last.
      cabac_.Bin(kWPartMode + 3, symmetric ? 1 : 0);
      if (!symmetric) cabac_.Bypass((pm == 5 || pm == 7) ? 1 : 0);
    }
  }

  // Skip or inter CU; leaves cu.mode at 1 when the CU is to be intra.
  void WriteInterCu(Cu& cu, int depth) {
    cuDepth_ = depth;
    const int n = 1 << cu.log2;
    // The context counts the available neighbours, left and above, that are skipped.
    const int condL = ref_->Available(cu.x - 1, cu.y) && ref_->Unit(cu.x - 1, cu.y).skip ? 1 : 0;
    const int condA = ref_->Available(cu.x, cu.y - 1) && ref_->Unit(cu.x, cu.y - 1).skip ? 1 : 0;
    const Pu whole = {cu.x, cu.y, n, n, 0};
    RefMotion m;
    int mergeIdx = -1;
    // Skipping needs a merge candidate that is valid here. Without one the CU goes on as not
    // skipped.
    if (Chance(o_.skip)) mergeIdx = PickMerge(cu, whole, &m);
    cabac_.Bin(kWSkip + condL + condA, mergeIdx >= 0 ? 1 : 0);
    if (mergeIdx >= 0) {
      WriteMergeIdx(mergeIdx);
      cu.mode = 2;
      cu.partMode = 0;
      StorePuMotion(whole, m);
      ref_->InterPredict(cu.x, cu.y, n, n, m);
      MarkEdges(cu.x, cu.y, n, n, false, true);
      return;
    }
    bool intra = Chance(o_.intra);
    // With only the current picture to refer to, a CU without any valid
    // block to copy is coded intra.
    bool onlyCurrent = true;
    for (int k = 0; k < NumRef(0); ++k) onlyCurrent = onlyCurrent && IsCurrentPicture(0, k);
    if (!intra && onlyCurrent) {
      int16_t probe[2];
      Pu halfBlock = whole;
      if (cu.log2 == log2MinCb_) {
        halfBlock.w = n / 2;
      }
      // The probe's vector is thrown away. It only shows that the whole block has something to
      // copy, and at the smallest size also a block of half the width.
      intra = !ChooseMv(whole, 0, 0, probe) || !ChooseMv(halfBlock, 0, 0, probe);
    }
    cabac_.Bin(kWPredMode, intra ? 1 : 0);
    if (intra) {
      cu.mode = 1;
      return;
    }
    cu.mode = 0;
    WritePartMode(cu, onlyCurrent);
    std::vector<Pu> pus = Partitions(cu);
    std::vector<RefMotion> motions;
    bool firstMerge = false;
    for (size_t i = 0; i < pus.size(); ++i) {
      RefMotion pm;
      bool merged = false;
      if (!WritePredictionUnit(cu, pus[i], &pm, &merged)) {
        writeFailed_ = true;
      }
      if (i == 0) firstMerge = merged;
      // Motion is stored right after each partition and prediction follows in a second loop, since
      // writing a later partition needs the motion of earlier ones but not their samples.
      StorePuMotion(pus[i], pm);
      motions.push_back(pm);
    }
    for (size_t i = 0; i < pus.size(); ++i) {
      ref_->InterPredict(pus[i].x, pus[i].y, pus[i].w, pus[i].h, motions[i]);
      MarkEdges(pus[i].x, pus[i].y, pus[i].w, pus[i].h, false, true);
    }
    cu.qpY = CurrentQpY();
    bool rootCbf = true;
    // A merged, undivided CU without residual would have been a skipped one, so the flag is not
    // sent there and a residual is implied.
    if (!(cu.partMode == 0 && firstMerge)) {
      rootCbf = Chance(o_.cbf + 20);
      cabac_.Bin(kWRootCbf, rootCbf ? 1 : 0);
    }
    // No transform tree: the CU's own edges are still marked by FinishCu.
    if (!rootCbf) return;
    Tree tree = MakeTree(cu, cu.x, cu.y, cu.log2, 0, static_cast<int>(sps_.max_transform_hierarchy_depth_inter), true, true);
    WriteTreeNode(cu, tree, false, false, nullptr);
    cu.qpY = CurrentQpY();
    // Residuals after all predictions.
    std::vector<const Tree*> leaves;
    CollectLeaves(tree, &leaves);
    int count4 = 0;
    for (size_t k = 0; k < leaves.size(); ++k) {
      const Tree& t = *leaves[k];
      const int tn = 1 << t.log2;
      if (t.cbfLuma) ref_->AddResidual(0, t.x, t.y, tn, t.levels[0], cu.qpY, t.tskip[0], cu.bypass, false, nullptr);
      // Records for each transform block whether it has luma levels.
      ref_->ForUnits(t.x, t.y, tn, tn, [&](RefUnit& u) { u.coded = t.cbfLuma; });
      MarkEdges(t.x, t.y, tn, tn, true, false);
      if (t.log2 > 2) {
        ReconstructChroma(cu, t, t.x, t.y, tn / 2, false);
      } else if (++count4 == 4) {
        ReconstructChroma(cu, *leaves[k - 3], leaves[k - 3]->x, leaves[k - 3]->y, 4, false);
        count4 = 0;
      }
    }
  }
  void InitPalette() {
    palette_ = PaletteState{};
    const bool ppsInit = pps_.pps_palette_predictor_initializers_present_flag != 0;
    // Initial entries in the PPS take precedence over those in the SPS, even if the PPS list is
    // empty. With neither, the predictor starts out empty.
    const std::vector<uint32_t>* init = ppsInit ? pps_.palette_initializers : sps_.palette_initializers;
    if (!ppsInit && sps_.sps_palette_predictor_initializers_present_flag == 0) return;
    palette_.size = static_cast<int>(init[0].size());
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < palette_.size; ++i) palette_.entries[c][i] = static_cast<int>(init[c][static_cast<size_t>(i)] & 0xFF);
    }
  }

  // run is the run length minus one and maxRun the largest value possible at this position; when
  // that is 0 the decoder knows the run and nothing is sent.
  void WritePaletteRun(uint32_t run, uint32_t maxRun, bool copy, uint32_t codedIndex) {
    if (maxRun == 0) return;
    // The prefix is the number of bits in run: 0 for 0, 1 for 1, 2 for 2 and 3, 3 for 4 to 7. Run
    // 5 has prefix 3, base 4 and the suffix 1 in two bits. cMax is the same for maxRun.
    uint32_t cMax = 1;
    while ((2u << (cMax - 1)) <= maxRun) ++cMax;
    uint32_t prefix = 0;
    if (run > 0) {
      prefix = 1;
      while ((2u << (prefix - 1)) <= run) ++prefix;
    }
    prefix = std::min(prefix, cMax);
    static const int kCopy[5] = {5, 6, 6, 7, 7};
    static const int kIndex[5] = {0, 3, 3, 4, 4};
    for (uint32_t i = 0; i < prefix || (i == prefix && prefix < cMax); ++i) {
      const uint32_t bin = i < prefix ? 1 : 0;
      if (i < 5) {
        int inc = copy ? kCopy[i] : kIndex[i];
        // For index runs the first context depends on the coded index: 0, then 1 and 2, then the
        // larger ones.
        if (!copy && i == 0) inc = codedIndex == 0 ? 0 : (codedIndex < 3 ? 1 : 2);
        cabac_.Bin(kWPalRun + inc, bin);
      } else {
        cabac_.Bypass(bin);
      }
      if (bin == 0) break;
    }
    if (prefix < 2) return;
    const uint32_t base = 1u << (prefix - 1);
    if (prefix == cMax) {
      // In the top range not all suffixes can occur, so truncated binary over the values up to
      // maxRun saves bits.
      cabac_.TruncBinary(run - base, maxRun - base + 1);
    } else {
      cabac_.BypassBits(run - base, static_cast<int>(prefix - 1));
    }
  }

  void WritePaletteCu(Cu& cu) {
    const int n = 1 << cu.log2;
    const int maxSize = static_cast<int>(sps_.palette_max_size);
    const int maxPredictor = maxSize + static_cast<int>(sps_.delta_palette_max_predictor_size);
    // Reused predictor entries.
    std::vector<int> reused;
    std::vector<uint8_t> reuseFlag(static_cast<size_t>(palette_.size), 0);
    for (int i = 0; i < palette_.size && static_cast<int>(reused.size()) < maxSize; ++i) {
      if (Chance(40)) {
        reused.push_back(i);
        reuseFlag[static_cast<size_t>(i)] = 1;
      }
    }
    int pos = 0;
    for (int idx : reused) {
      // 0 means the next predictor entry is reused, 1 ends the list, and larger values skip one
      // entry less than their value. From position 0 to entry 3 the value is 4.
      cabac_.ExpGolombBypass(static_cast<uint32_t>(idx == pos ? 0 : idx - pos + 1), 0);
      pos = idx + 1;
    }
    // The end mark is needed only if the decoder could expect more, that is, if neither the
    // palette is full nor the predictor used up.
    if (static_cast<int>(reused.size()) < maxSize && pos < palette_.size) {
      cabac_.ExpGolombBypass(1, 0);  // end of the reuse runs
    }
    int current[3][128] = {};
    int size = 0;
    for (int idx : reused) {
      for (int c = 0; c < 3; ++c) current[c][size] = palette_.entries[c][idx];
      ++size;
    }
    int signalled = 0;
    if (size < maxSize) {
      signalled = Rand(std::min(maxSize - size, 6) + 1);
      cabac_.ExpGolombBypass(static_cast<uint32_t>(signalled), 0);
    }
    // New colours are sent component by component: all luma values first, then Cb, then Cr.
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < signalled; ++i) {
        current[c][size + i] = Rand(256);
        cabac_.BypassBits(static_cast<uint32_t>(current[c][size + i]), 8);
      }
    }
    size += signalled;
    // An empty palette can only hold escaped samples, so the flag is not sent then.
    bool escape = true;
    if (size > 0) {
      escape = Chance(40);
      cabac_.Bypass(escape ? 1 : 0);
    }
    // Escaped samples use the index after the last palette entry. At 0 there is one possible
    // index, so no map is sent.
    const int maxIndex = size - 1 + (escape ? 1 : 0);
    // Runs along the snake scan: (copy, index, run).
    struct Run {
      bool copy;
      int index;
      uint32_t codedIndex;
      int start, length;
    };
    std::vector<Run> runs;
    std::vector<int> map(static_cast<size_t>(n) * n, 0);  // [line][pos]
    auto scanPos = [&](int s, int* line, int* p) {
      *line = s / n;
      *p = (*line & 1) == 0 ? s % n : n - 1 - s % n;
    };
    if (maxIndex > 0) {
      int s = 0;
      bool prevCopy = false;
      // One past the highest index matches nothing, so the first index is neither restricted nor
      // reduced.
      int prevIndex = maxIndex + 1;  // the reference for the next coded index
      while (s < n * n) {
        Run r;
        r.start = s;
        // A copy run needs a line above and may not follow another copy run, since the two would
        // be one run.
        r.copy = s >= n && !prevCopy && Chance(35);
        const int length = 1 + Rand(std::min(n * n - s, 2 * n));
        r.length = std::min(length, n * n - s);
        if (!r.copy) {
          int line, p;
          scanPos(s, &line, &p);
          int reference = prevIndex;
          if (s > 0 && prevCopy) {
            // After a copy run the index cannot equal the one above, or the copy run would have
            // gone on. After an index run it cannot equal the previous index.
            reference = map[static_cast<size_t>(line - 1) * n + p];
          }
          do {
            r.index = Rand(maxIndex + 1);
          } while (r.index == reference);
          // The excluded value is skipped in the numbering: with reference 2, index 4 is sent as
          // 3.
          r.codedIndex = static_cast<uint32_t>(r.index > reference ? r.index - 1 : r.index);
        }
        for (int k = 0; k < r.length; ++k) {
          int line, p;
          scanPos(s + k, &line, &p);
          // Filled sample by sample in scan order, so a copy run longer than a line can copy what
          // it wrote itself.
          map[static_cast<size_t>(line) * n + p] = r.copy ? map[static_cast<size_t>(line - 1) * n + p] : r.index;
        }
        if (!r.copy) {
          int line, p;
          scanPos(s + r.length - 1, &line, &p);
          prevIndex = map[static_cast<size_t>(line) * n + p];
        }
        prevCopy = r.copy;
        runs.push_back(r);
        s += r.length;
      }
    }
    int numIndices = 0;
    for (const Run& r : runs) numIndices += r.copy ? 0 : 1;
    const bool finalCopy = !runs.empty() && runs.back().copy;
    const bool transpose = maxIndex > 0 && Chance(50);
    if (maxIndex > 0) {
      // There is at least one index run, as the first run is never a copy, so the count is sent
      // minus one.
      cabac_.CoeffRemain(static_cast<uint32_t>(numIndices - 1), 3 + ((static_cast<uint32_t>(maxIndex) + 1) >> 3));
      int k = 0;
      for (const Run& r : runs) {
        if (r.copy) continue;
        // The first index has maxIndex + 1 possible values and later ones one fewer. With maxIndex
        // 1 that leaves a single value, and nothing is sent.
        if (k == 0) {
          cabac_.TruncBinary(r.codedIndex, static_cast<uint32_t>(maxIndex) + 1);
        } else if (maxIndex > 1) {
          cabac_.TruncBinary(r.codedIndex, static_cast<uint32_t>(maxIndex));
        }
        ++k;
      }
      cabac_.Bin(kWCopyAbove, finalCopy ? 1 : 0);
      cabac_.Bin(kWTranspose, transpose ? 1 : 0);
    }
    // Only escaped samples are scaled by a QP, so a palette CU without them sends no delta.
    if (escape && pps_.cu_qp_delta_enabled_flag != 0 && !qgCoded_) {
      WriteQpDelta();
    }
    cu.qpY = CurrentQpY();
    // The map syntax.
    int remaining = numIndices;
    for (size_t i = 0; i < runs.size(); ++i) {
      const Run& r = runs[i];
      const int s = r.start;
      const bool prevCopy = i > 0 && runs[i - 1].copy;
      // The run type is sent only where both are possible; elsewhere the decoder infers it from
      // the position, the previous run or the indices left.
      if (s >= n && !prevCopy && remaining > 0 && s < n * n - 1) {
        cabac_.Bin(kWCopyAbove, r.copy ? 1 : 0);
      }
      if (!r.copy) --remaining;
      // The last run reaches to the end of the block and its length is not sent.
      if (remaining > 0 || r.copy != finalCopy) {
        // Each index still to come needs at least one sample, and so does a final copy run. In an
        // 8x8 CU at position 10 with two left and a final copy the limit is 64 - 10 - 1 - 2 - 1 =
        // 50.
        const int maxRun = n * n - s - 1 - remaining - (finalCopy ? 1 : 0);
        WritePaletteRun(static_cast<uint32_t>(r.length - 1), static_cast<uint32_t>(maxRun), r.copy, r.codedIndex);
      }
    }
    // Escape values and the samples.
    const int escIndex = maxIndex;
    int qp[3];
    qp[0] = cu.qpY;
    ChromaQps(cu.qpY, &qp[1], &qp[2]);
    std::vector<int> escapes[3];
    for (int c = 0; c < 3; ++c) escapes[c].assign(static_cast<size_t>(n) * n, -1);
    if (escape) {
      for (int c = 0; c < 3; ++c) {
        for (int s = 0; s < n * n; ++s) {
          int line, p;
          scanPos(s, &line, &p);
          if (map[static_cast<size_t>(line) * n + p] != escIndex) continue;
          // Chroma has half the resolution, so only samples at even positions carry Cb and Cr
          // escapes. The same positions are read when the picture is filled below.
          if (c > 0 && ((line & 1) != 0 || (p & 1) != 0)) continue;
          const int v = cu.bypass ? Rand(256) : Rand(Chance(10) ? 300 : 24);
          escapes[c][static_cast<size_t>(line) * n + p] = v;
          if (cu.bypass) {
            cabac_.BypassBits(static_cast<uint32_t>(v), 8);
          } else {
            cabac_.ExpGolombBypass(static_cast<uint32_t>(v), 3);
          }
        }
      }
    }
    for (int c = 0; c < 3; ++c) {
      const int size2 = c == 0 ? n : n / 2;
      for (int y = 0; y < size2; ++y) {
        for (int x = 0; x < size2; ++x) {
          const int lx = c == 0 ? x : 2 * x, ly = c == 0 ? y : 2 * y;
          // A transposed map runs along columns: lines and positions change places when samples
          // are looked up, while the escapes stay stored by map position.
          const int line = transpose ? lx : ly, p = transpose ? ly : lx;
          const int index = map[static_cast<size_t>(line) * n + p];
          int v;
          if (escape && index == escIndex) {
            const int e = escapes[c][static_cast<size_t>(line) * n + p] & 0xFF;
            v = cu.bypass ? e : Clip1((((e * LevelScale(qp[c] % 6)) << (qp[c] / 6)) + 32) >> 6);
          } else {
            v = current[c][index];
          }
          ref_->recon.Ref(c, (c == 0 ? cu.x : cu.x / 2) + x, (c == 0 ? cu.y : cu.y / 2) + y) = static_cast<uint8_t>(v);
        }
      }
    }
    ref_->ForUnits(cu.x, cu.y, n, n, [&](RefUnit& u) {
      u.intra = true;
      // As with PCM, neighbours that look for a candidate mode find DC here.
      u.intraMode = 1;
      u.palette = true;
    });
    // The next predictor: the current palette, then unused old entries.
    PaletteState next;
    for (int i = 0; i < size && next.size < maxPredictor; ++i, ++next.size) {
      for (int c = 0; c < 3; ++c) next.entries[c][next.size] = current[c][i];
    }
    // Entries that were reused are already in the new predictor through the current palette, so
    // only the others are appended, up to the size limit.
    for (int i = 0; i < palette_.size && next.size < maxPredictor; ++i) {
      if (reuseFlag[static_cast<size_t>(i)] != 0) continue;
      for (int c = 0; c < 3; ++c) next.entries[c][next.size] = palette_.entries[c][i];
      ++next.size;
    }
    palette_ = next;
  }

  const SpsSyntax& sps_;
  const PpsSyntax& pps_;
  const SliceSyntax& slice_;
  // Not owned. It receives the reconstruction and also serves as the store of all neighbour data,
  // so it must not be changed from outside while a picture is written.
  Reference* ref_;
  WriterOptions o_;
  std::mt19937 rng_;
  // Declared ahead of cabac_, which keeps a pointer to it; copying the writer would leave the
  // copy's encoder writing into the original.
  BitWriter bits_;
  CabacEncoder cabac_;
  int width_ = 0, height_ = 0, log2MinCb_ = 3, log2Ctb_ = 4, log2MinTb_ = 2, log2MaxTb_ = 4, ctb_ = 16;
  int widthCtbs_ = 0, heightCtbs_ = 0, sliceQp_ = 26, sliceType_ = 2, maxMerge_ = 5, log2Qg_ = 4;
  bool deblocking_ = true;
  int betaOffset_ = 0, tcOffset_ = 0;
  int ctuX_ = 0, ctuY_ = 0;
  int cuDepth_ = 0;
  std::vector<WrittenSegment> written_;
  bool writeFailed_ = false;  // a choice could not be made valid
  // QP state.
  bool firstQg_ = true;
  std::vector<int> colBd_, rowBd_, tsToRs_, tileId_;
  int qpY_ = 26, lastQgQp_ = 26;
  bool qgCoded_ = false;
  int qgDelta_ = 0, qgX_ = 0, qgY_ = 0, qgPrev_ = 26, qgPred_ = 26;
  // Prefix and position of the x coordinate, held from one WriteLastPosition call to the next;
  // empty between blocks.
  std::vector<std::pair<int, int>> pendingSuffix_;
  struct PaletteState {
    int size = 0;
    int entries[3][128] = {};
  };
  // The running predictor and the copy saved after the second CTB of a row for the next wavefront
  // row.
  PaletteState palette_, paletteWpp_;
};


}  // namespace h265w

#endif  // CODECS_H265_DECODER_TESTING_H265_CTU_WRITER_H
