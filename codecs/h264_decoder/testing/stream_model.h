// Test-side CAVLC stream generator with a reconstruction model. A seeded
// generator picks macroblock types (Intra 4x4 with every mode the
// neighbours allow, Intra 16x16, P 16x16 with motion-vector differences,
// P_Skip), chroma modes and sparse coefficients; the writer codes them as
// CAVLC (coeff_token, levels with their suffix lengths, total_zeros,
// run_before, nC from the neighbours' counts, intra mode prediction,
// coded_block_pattern, skip runs) and the model rebuilds each picture
// sample by sample with the standard's equations (testing/h264_reference.h).
// The same macroblocks can be written as CABAC instead: the writer then
// binarises every syntax element and chooses its contexts from the
// neighbours as the standard's clause 9.3 describes.
// Streams carry one slice per picture at QP 28 with deblocking off.
//
// Header only; used by the decoder's tests, benchmarks and fuzz seeds.
#ifndef CODECS_H264_DECODER_TESTING_STREAM_MODEL_H
#define CODECS_H264_DECODER_TESTING_STREAM_MODEL_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "codecs/h264_decoder/cabac/cabac_engine.h"
#include "codecs/h264_decoder/common/h264d_types.h"
#include "codecs/h264_decoder/deblock/deblock.h"
#include "codecs/h264_decoder/macroblock/cavlc_tables.h"
#include "codecs/h264_decoder/testing/cabac_test_encoder.h"
#include "codecs/h264_decoder/testing/h264_reference.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"

namespace h264_test {


// The starting value of the slice QP; SetQp replaces it for later pictures. The writers code
// mb_qp_delta as 0, so the macroblocks of a picture all share one QP.
inline constexpr int kQp = 28;  // default slice QP
// Maps a scan position of a 4x4 block to its raster position (4 * row + column), for frame
// macroblocks. Scan position 2, for example, is raster 4: row 1, column 0.
inline constexpr int kZigRaster[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
// Raster position of luma 4x4 block k (decoding order).
inline constexpr int kZig8Raster[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Maps decoding order to raster position. Blocks go 8x8 by 8x8, so entries 4 * b8 to 4 * b8 + 3
// are the four blocks of 8x8 block b8. Block 2, for example, is raster 4, below block 0.
inline constexpr int kBlkRaster[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
// Maps codeNum to coded_block_pattern for Intra 4x4 and 8x8 macroblocks. The writer needs the
// inverse, so WriteMb searches for the index that holds its pattern; the values are distinct, so
// one codeNum matches.
inline constexpr uint8_t kCbpIntra[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                               16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                               8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
// The same mapping for inter macroblocks, where pattern 0 is the most common and takes codeNum 0,
// a single bit.
inline constexpr uint8_t kCbpInter[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                               14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                               17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

// kI4x4 also covers Intra 8x8, told apart by Mb::t8. IsInter treats every kind other than kI4x4
// and kI16 as inter, so a new intra kind must be added there and in IsIntra.
enum Kind { kI4x4, kI16, kP16, kSkip, kP16x8, kP8x16, kP8x8 };

// Syntax and derived state of one macroblock. Choose fills the syntax (kind, modes, levels,
// differences, cbp), the writers fill the coefficient counts, and DeriveMotion fills the motion.
// Later macroblocks read these fields as their neighbour context, so the zero defaults matter: a
// skipped macroblock keeps counts, cbp and mvd4 at 0.
struct Mb {
  // PictureSlices resets every entry to a fresh Mb for each picture, so nothing carries over
  // between pictures.
  Kind kind = kI4x4;
  int i16_mode = 2;
  int modes[16] = {};  // Intra4x4PredMode by raster position
  int chroma_mode = 0;
  int luma[16][16] = {};   // scan-order levels per block (raster position)
  int dc[16] = {};         // Intra16x16 DC levels in scan order
  // Chroma DC levels per plane (0 Cb, 1 Cr). For 4:2:0 the scan order of the four values is also
  // the raster order of the 2x2 chroma blocks.
  int cdc[2][4] = {};
  int cac[2][4][16] = {};  // scan positions 1..15
  // Difference drawn for P 16x16, in quarter samples. Choose copies it to mvd_part[0], which is
  // what the writers and DeriveMotion read.
  int mvd[2] = {};
  int mv[2] = {};
  // Per-partition syntax of the partitioned types and of P 16x16 with
  // several references: reference per 8x8 block, sub_mb_type per 8x8
  // block, a motion-vector difference per 4x4 block (the partition's
  // first block holds it).
  int ref8[4] = {};
  // 0 is 8x8, 1 is 8x4, 2 is 4x8 and 3 is 4x4. It stays 0 for kinds other than kP8x8.
  int sub[4] = {};
  int mvd_part[16][2] = {};
  // Motion of every 4x4 block once the macroblock is decoded.
  int ref4[16] = {};
  // Final vectors in quarter luma samples, by raster position. They stay zero in intra
  // macroblocks, whose ref4 is -1.
  int mv4[16][2] = {};
  // Differences spread over all blocks of their partition, because the CABAC contexts of mvd read
  // the neighbouring 4x4 block and not the neighbouring partition.
  int mvd4[16][2] = {};
  // Slice of the macroblock: its first macroblock and deblocking settings.
  int first = 0;
  // disable_deblocking_filter_idc: 0 filters all edges, 1 filters none, 2 leaves edges between
  // slices alone.
  int filter_idc = 1;
  int alpha_div2 = 0;
  int beta_div2 = 0;
  // Written while the macroblock is coded and read by later blocks. For Intra 16x16 it counts the
  // AC levels without the DC block. With the 8x8 transform CAVLC stores the count of each
  // interleaved quarter, while CABAC stores the whole 8x8 total in all four entries.
  int counts[16] = {};     // TotalCoeff per luma block (raster)
  bool t8 = false;         // transform_size_8x8_flag
  int luma8[4][64] = {};   // 8x8 blocks (raster of 8x8 blocks), zig-zag order
  int total8[4] = {};      // coefficients per 8x8 block
  int ccounts[2][4] = {};
  // Bits 0 to 3 mark the 8x8 luma blocks with coefficients; bits 4 and up hold the chroma value: 0
  // none, 1 DC only, 2 AC present.
  int cbp = 0;
};

// A 4:2:0 picture in three planes without padding, so the luma stride is w and the chroma stride w
// / 2. The sizes of the planes use w and h, which must therefore stay declared before them:
// members are initialised in declaration order.
struct ModelPicture {
  int w, h;
  std::vector<uint8_t> y, u, v;
  ModelPicture(int wm, int hm) : w(16 * wm), h(16 * hm), y(w * h), u(w * h / 4), v(w * h / 4) {}
};

// Number of nonzero entries among the first n, which is TotalCoeff when given the levels of one
// block.
inline int Count(const int* levels, int n) {
  int c = 0;
  for (int i = 0; i < n; ++i) c += levels[i] != 0;
  return c;
}

// One residual_block_cavlc for `levels` at scan positions start..start+max-1.
inline void WriteBlock(BitWriter& w, int nc, const int* levels, int max_coeff) {
  // CAVLC codes levels from the highest scan position down, so both vectors run in that order and
  // pos[0] is the last nonzero position of the block.
  std::vector<int> lv;  // nonzero levels, highest frequency first
  std::vector<int> pos;
  for (int i = max_coeff - 1; i >= 0; --i) {
    if (levels[i] != 0) {
      lv.push_back(levels[i]);
      pos.push_back(i);
    }
  }
  const int total = static_cast<int>(lv.size());
  // Trailing ones: up to three levels of magnitude 1 at the high-frequency end. They are coded by
  // sign alone. Levels 1, -1, 5 in coding order give t1 = 2.
  int t1 = 0;
  while (t1 < total && t1 < 3 && std::abs(lv[t1]) == 1) ++t1;
  // coeff_token
  const int cls = nc < 0 ? 3 : (nc < 2 ? 0 : (nc < 4 ? 1 : (nc < 8 ? 2 : 4)));
  if (cls == 4) {
    // For nC of 8 or more the token is a fixed 6-bit code. Five coefficients with two trailing
    // ones give (4 << 2) | 2 = 18. The value 3 is free to mean an empty block, since it would
    // otherwise stand for one coefficient with three trailing ones.
    w.U(6, total == 0 ? 3 : ((total - 1) << 2) | t1);
  } else {
    // The variable-length tables are searched by value: a holds the trailing ones and b the total,
    // and the matching entry's bits are written.
    int count = 0;
    const qz264d::VlcCode* codes = qz264d::coeff_token_codes(cls, &count);
    for (int i = 0; i < count; ++i) {
      if (codes[i].a == t1 && codes[i].b == total) w.Bits(codes[i].bits);
    }
  }
  // An empty block consists of its coeff_token alone; pos[0] below needs at least one level.
  if (total == 0) return;
  for (int i = 0; i < t1; ++i) w.U(1, lv[i] < 0 ? 1 : 0);
  // suffixLength starts at 1 in dense blocks, where large levels are expected, and otherwise at 0.
  int sl = (total > 10 && t1 < 3) ? 1 : 0;
  for (int i = t1; i < total; ++i) {
    const int level = lv[i];
    // Folds the sign into the code: positive levels take even values and negative ones odd values.
    // Level 3 gives 4 and level -3 gives 5.
    int code = level > 0 ? 2 * level - 2 : -2 * level - 1;
    // With fewer than three trailing ones, the first remaining level cannot be 1 or -1, or it
    // would have been counted as one. Codes 0 and 1 are then impossible and the range moves down
    // by 2.
    if (i == t1 && t1 < 3) code -= 2;
    if (sl == 0) {
      if (code < 14) {
        w.U(code, 0);
        w.U(1, 1);
      } else if (code < 30) {
        // Without a suffix, codes 14 to 29 share prefix 14 and carry a 4-bit suffix. Code 20 is
        // fourteen zeros, a one and the value 6.
        w.U(14, 0);
        w.U(1, 1);
        w.U(4, code - 14);
      } else {
        // The escape: prefix 15 and 12 bits, which reaches codes up to 30 + 4095. The levels drawn
        // must stay within that range, as no longer prefix is written.
        w.U(15, 0);
        w.U(1, 1);
        w.U(12, code - 30);
      }
    } else if (code < (15 << sl)) {
      // The code splits into a unary prefix and sl suffix bits. With sl = 2, code 9 is written as
      // two zeros, a one and the suffix 01.
      w.U(code >> sl, 0);
      w.U(1, 1);
      w.U(sl, code & ((1 << sl) - 1));
    } else {
      w.U(15, 0);
      w.U(1, 1);
      w.U(12, code - (15 << sl));
    }
    // The decoder adapts suffixLength by the same two steps in the same order, so a large first
    // level can move it from 0 straight to 2.
    if (sl == 0) sl = 1;
    // The threshold doubles with each length: above 3 at length 1, above 6 at length 2, and so on,
    // with 6 as the longest suffix.
    if (std::abs(level) > (3 << (sl - 1)) && sl < 6) ++sl;
  }
  // With the highest coefficient at position 6 and three coefficients in total, 6 + 1 - 3 = 4
  // zeros lie below it.
  const int total_zeros = pos[0] + 1 - total;  // zeros below the highest coefficient
  // A full block has no room for zeros, so total_zeros is not part of its syntax. The chroma DC
  // block, marked by a negative nc, has tables of its own.
  if (total < max_coeff) {
    int count = 0;
    const qz264d::VlcCode* codes = nc < 0 ? qz264d::total_zeros_chroma_dc_codes(total, &count)
                                          : qz264d::total_zeros_codes(total, &count);
    for (int i = 0; i < count; ++i) {
      if (codes[i].b == total_zeros) w.Bits(codes[i].bits);
    }
  }
  int zeros_left = total_zeros;
  // The run before the lowest coefficient is not coded, because it equals the zeros still left.
  // The loop also ends once no zeros remain, as the other runs must then be 0.
  for (int i = 0; i < total - 1 && zeros_left > 0; ++i) {
    const int run = pos[i] - pos[i + 1] - 1;
    int count = 0;
    const qz264d::VlcCode* codes = qz264d::run_before_codes(zeros_left, &count);
    for (int k = 0; k < count; ++k) {
      if (codes[k].b == run) w.Bits(codes[k].bits);
    }
    zeros_left -= run;
  }
}

// Produces a seeded random stream and the pictures a decoder should get from it. PictureSlices
// cuts the picture into slices, lets Choose draw every macroblock, then writes and reconstructs
// each one in raster order, deblocks the whole picture and stores it as a reference. That order is
// essential: writing reads counts, cbp and motion left by earlier macroblocks, and intra
// prediction reads samples that are not yet deblocked. The Enable and Set calls take effect from
// the next picture, and the caller's SPS and PPS must agree with them.
class StreamModel {
 public:
  // With `reconstruct` false only the stream is written (for benchmarks
  // and seeds); the model pictures then stay empty.
  StreamModel(int wm, int hm, uint32_t seed, bool reconstruct = true)
      : wm_(wm), hm_(hm), reconstruct_(reconstruct), rng_(seed), cur_(wm, hm), ref_(wm, hm) {}

  // Streams written after this call run the deblocking filter with random
  // alpha and beta offsets, and the model filters its pictures too.
  void EnableDeblocking() { deblock_ = true; }

  // Streams written after this call use the 8x8 transform in part of
  // their Intra NxN and P 16x16 macroblocks; the PPS must carry
  // transform_8x8_mode_flag 1.
  void EnableTransform8x8() { t8_allowed_ = true; }

  // Streams written after this call use 16x8, 8x16 and 8x8 partitions
  // (sub-partitions included) and three reference pictures; the SPS must
  // allow 3 reference frames and the PPS 3 active references.
  void EnablePartitions(int references = 3) {
    // Apart from the partition kinds, this sets how many pictures refs_ keeps and how ref_idx is
    // coded. With one reference no ref_idx is written.
    partitions_ = true;
    num_refs_ = references;
  }

  // Slice QP of the pictures written after this call.
  void SetQp(int qp) { qp_ = qp; }

  // Largest coefficient level written; with large scaling weights a
  // conforming stream keeps its scaled coefficients within 16 bits.
  void SetMaxLevel(int level) { max_level_ = level; }

  // Scaling weights of the six 4x4 lists (intra Y, Cb, Cr, inter Y, Cb,
  // Cr), each in zig-zag order; the caller writes them into the SPS.
  void SetScalingLists(const int lists[6][16]) {
    // The argument is in zig-zag order but weight_ is raster, as Scaled looks weights up by raster
    // position. The first entry of a list is the DC weight in both orders.
    for (int l = 0; l < 6; ++l)
      for (int k = 0; k < 16; ++k) weight_[l][kZigRaster[k]] = lists[l][k];
  }

  // Writes one picture (I when `intra_slice`) as one slice and
  // reconstructs it.
  std::vector<uint8_t> Picture(bool intra_slice, int frame_num, bool cabac = false) {
    // Returns the first slice's unit alone, so streams cut by EnableSlices need PictureSlices to
    // get the complete picture.
    return PictureSlices(intra_slice, frame_num, cabac)[0];
  }

  // The same, as one NAL unit per slice (several when EnableSlices was
  // called).
  std::vector<std::vector<uint8_t>> PictureSlices(bool intra_slice, int frame_num, bool cabac = false) {
    // An intra picture is written as an IDR picture, which empties the reference list. The first
    // picture must be intra, because a P picture takes its prediction from refs_.
    if (intra_slice) refs_.clear();
    const int count = wm_ * hm_;
    mbs_.assign(count, Mb{});
    // Slice starts: the first macroblock and, with slices on, random cuts.
    std::vector<int> starts = {0};
    // Each macroblock after the first starts a new slice with a chance of one in four. Slices can
    // thus be a single macroblock long and need not start at the left border.
    for (int a = 1; a < count && slices_; ++a) {
      if (rng_() % 4 == 0) starts.push_back(a);
    }
    for (size_t i = 0; i < starts.size(); ++i) {
      const int end = i + 1 < starts.size() ? starts[i + 1] : count;
      // Idc 1 when deblocking is off. Otherwise 0, or half the time 2 when slices are on, where
      // the difference between the two can show.
      const int idc = deblock_ ? (slices_ && rng_() % 2 ? 2 : 0) : 1;
      // Offsets from -3 to 3, coded in units of two: FilterLine doubles them to get -6 to 6.
      const int alpha = deblock_ ? static_cast<int>(rng_() % 7) - 3 : 0;
      const int beta = deblock_ ? static_cast<int>(rng_() % 7) - 3 : 0;
      for (int a = starts[i]; a < end; ++a) {
        // The slice start must be set before Choose runs, because Avail uses it to hide
        // macroblocks of other slices.
        mbs_[a].first = starts[i];
        mbs_[a].filter_idc = idc;
        mbs_[a].alpha_div2 = alpha;
        mbs_[a].beta_div2 = beta;
      }
    }
    // Raster order is needed: the modes allowed in a macroblock depend on its earlier neighbours,
    // and with constrained intra prediction on their kinds too.
    for (int addr = 0; addr < count; ++addr) Choose(addr, intra_slice);
    std::vector<std::vector<uint8_t>> units;
    for (size_t i = 0; i < starts.size(); ++i) {
      const int first = starts[i];
      const int end = i + 1 < starts.size() ? starts[i + 1] : count;
      BitWriter w;
      h264_test::SliceParams sp;
      sp.first_mb = first;
      sp.slice_type = intra_slice ? 7 : 5;
      sp.idr = intra_slice;
      // SliceParams keeps its defaults for the rest: frame_num takes 4 bits and no picture order
      // count is written. The SPS must match, with log2_max_frame_num_minus4 of 0 and a picture
      // order count type other than 0.
      sp.frame_num = frame_num;
      // Relative to 26, so the PPS must carry pic_init_qp_minus26 of 0 for the slice to run at
      // qp_.
      sp.slice_qp_delta = qp_ - 26;
      sp.cabac = cabac;
      sp.cabac_init_idc = frame_num % 3;
      sp.disable_deblocking_filter_idc = mbs_[first].filter_idc;
      sp.alpha_div2 = mbs_[first].alpha_div2;
      sp.beta_div2 = mbs_[first].beta_div2;
      h264_test::WriteSliceHeader(w, sp);
      if (cabac) {
        while (!w.Aligned()) w.Bit(1);  // cabac_alignment_one_bit
        qz264d::CabacDecoder init{};
        // The encoder starts from the context states that the decoder's own initialisation gives
        // for this slice type, table and QP. Both sides must begin each slice with equal states.
        qz264d::cabac_init_contexts(&init, intra_slice ? qz264d::kSliceI : qz264d::kSliceP, sp.cabac_init_idc, qp_);
        CabacEncoder enc(&w, init.contexts, qz264d::kNumContexts);
        for (int addr = first; addr < end; ++addr) {
          // Reconstruct follows each write directly because it fills ref4 and mvd4, which the
          // ref_idx and mvd contexts of the next macroblocks read. It must not come first in place
          // of the write order, as the counts come from the writer.
          WriteMbCabac(enc, addr, intra_slice);
          Reconstruct(addr);
          // end_of_slice_flag after each macroblock, skipped ones included; it is 1 at the last
          // one of the slice.
          enc.Terminate(addr == end - 1 ? 1 : 0);
        }
        w.AlignZero();
      } else {
        // CAVLC has no skip flag per macroblock: skipped ones are counted and the count is written
        // before the next coded macroblock, even when it is 0.
        int skip_run = 0;
        for (int addr = first; addr < end; ++addr) {
          Mb& m = mbs_[addr];
          if (!intra_slice) {
            if (m.kind == kSkip) {
              ++skip_run;
              // A skipped macroblock writes nothing, but its vectors and samples are still needed
              // by its neighbours.
              Reconstruct(addr);
              continue;
            }
            w.Ue(skip_run);
            skip_run = 0;
          }
          WriteMb(w, addr, intra_slice);
          Reconstruct(addr);
        }
        // Skipped macroblocks at the end of a slice have no coded one after them, so their run is
        // written here. Without it the decoder would miss the end of the slice.
        if (!intra_slice && skip_run > 0) w.Ue(skip_run);
        w.Trailing();
      }
      // Unit type 5 is an IDR slice and 1 any other. The reference idc is nonzero in both cases,
      // matching the marking syntax that the slice header writes for reference pictures.
      units.push_back(h264_test::Nal(3, intra_slice ? 5 : 1, w.Bytes()));
    }
    // Filtering waits until all slices are reconstructed, since intra prediction uses unfiltered
    // samples. It must come before the copies below, since later pictures predict from filtered
    // ones.
    Deblock();
    ref_ = cur_;
    KeepReference();
    return units;
  }

  // Pictures written after this call are cut into several slices at
  // random macroblocks, each slice with its own deblocking settings.
  void EnableSlices() { slices_ = true; }

  // Streams written after this call use constrained intra prediction; the
  // PPS must carry constrained_intra_pred_flag 1.
  void EnableConstrainedIntra() { constrained_ = true; }

  // The last finished picture, after deblocking. The reference stays valid, but its contents
  // change with the next picture written.
  const ModelPicture& Current() const { return ref_; }

 private:
  // A neighbour counts when it lies inside the picture, precedes addr in raster order and belongs
  // to the same slice. With 4 macroblocks per row, the above-right neighbour of 5 is 2; if the
  // slice of 5 starts at 3, that neighbour is hidden.
  bool Avail(int addr, int dx, int dy) const {
    const int x = addr % wm_ + dx;
    const int y = addr / wm_ + dy;
    return x >= 0 && x < wm_ && y >= 0 && y < hm_ && (y * wm_ + x) < addr &&
           (y * wm_ + x) >= mbs_[addr].first;
  }
  // Availability for intra prediction: with constrained intra prediction
  // inter macroblocks do not count.
  bool IAvail(int addr, int dx, int dy) const {
    const Mb* n = At(addr, dx, dy);
    return n != nullptr && (!constrained_ || !IsInter(*n));
  }
  // Null stands for an unavailable neighbour, and callers choose the default that the syntax
  // element at hand requires.
  const Mb* At(int addr, int dx, int dy) const {
    return Avail(addr, dx, dy) ? &mbs_[(addr / wm_ + dy) * wm_ + addr % wm_ + dx] : nullptr;
  }

  // With a chance in percent, sets one to four draws in [start, end). Draws may hit the same
  // position, where the later one wins, so the block can end up with fewer levels. A start of 1
  // leaves the DC position at zero.
  void RandomLevels(int* levels, int start, int end, int chance) {
    if (static_cast<int>(rng_() % 100) >= chance) return;
    const int n = 1 + static_cast<int>(rng_() % 4);
    for (int i = 0; i < n; ++i) {
      const int p = start + static_cast<int>(rng_() % (end - start));
      // Two draws in three give magnitude 1, which exercises trailing ones; the rest run from 1 to
      // max_level_, which must be at least 1 to serve as the divisor.
      const int mag = rng_() % 3 == 0 ? 1 + static_cast<int>(rng_() % max_level_) : 1;
      levels[p] = rng_() % 2 ? mag : -mag;
    }
  }

  // Intra 4x4 modes allowed by the neighbours of block (bx, by).
  bool ModeAllowed(int addr, int bx, int by, int mode) const {
    const bool left = bx > 0 || IAvail(addr, -1, 0);
    const bool top = by > 0 || IAvail(addr, 0, -1);
    const bool corner = (bx > 0 && by > 0) || (bx == 0 && by > 0 && IAvail(addr, -1, 0)) ||
                        (by == 0 && bx > 0 && IAvail(addr, 0, -1)) || (bx == 0 && by == 0 && IAvail(addr, -1, -1));
    // Modes 0, 3 and 7 predict from above, 1 and 8 from the left, and 4, 5 and 6 need left, top
    // and corner. Mode 2 (DC) has a form for any set of neighbours, so the loops in Choose that
    // draw until a mode fits do end.
    switch (mode) {
      case 0: case 3: case 7: return top;
      case 1: case 8: return left;
      case 2: return true;
      default: return left && top && corner;
    }
  }

  void Choose(int addr, bool intra_slice) {
    Mb& m = mbs_[addr];
    // One draw decides the kind in both tables. In the P case without partitions it gives 30%
    // skip, 50% P 16x16, 10% Intra 4x4 and 10% Intra 16x16.
    const int r = static_cast<int>(rng_() % 100);
    if (intra_slice) {
      m.kind = r < 55 ? kI4x4 : kI16;
    } else {
      m.kind = r < 30 ? kSkip : (r < 80 ? kP16 : (r < 90 ? kI4x4 : kI16));
      if (partitions_) {
        static const Kind kKinds[10] = {kSkip, kSkip, kP16, kP16, kP16x8, kP8x16, kP8x8, kP8x8, kI4x4, kI16};
        m.kind = kKinds[r % 10];
      }
    }
    if (IsIntra(&m)) {
      // Marks the blocks as having no reference, so vector prediction in inter neighbours finds
      // them available but never matching.
      for (int& ref : m.ref4) ref = -1;
    }
    if (m.kind == kP16 || m.kind == kP16x8 || m.kind == kP8x16 || m.kind == kP8x8) {
      // The first P pictures after an intra one have fewer pictures to refer to than num_refs_.
      // The index is limited to those present, while the writers still code it for num_refs_.
      const int refs = std::max(1, std::min(num_refs_, static_cast<int>(refs_.size())));
      for (int b = 0; b < 4; ++b) m.ref8[b] = partitions_ ? static_cast<int>(rng_() % refs) : 0;
      // Blocks of one partition must share a reference, so the drawn values are copied over the
      // whole partition for each shape.
      if (m.kind == kP16) m.ref8[1] = m.ref8[2] = m.ref8[3] = m.ref8[0];
      if (m.kind == kP16x8) { m.ref8[1] = m.ref8[0]; m.ref8[3] = m.ref8[2]; }
      if (m.kind == kP8x16) { m.ref8[2] = m.ref8[0]; m.ref8[3] = m.ref8[1]; }
      for (int b = 0; b < 4; ++b) m.sub[b] = m.kind == kP8x8 ? static_cast<int>(rng_() % 4) : 0;
      Part parts[16];
      const int n = Parts(m, parts);
      for (int i = 0; i < n; ++i) {
        // The difference is stored at the raster position of the partition's top-left 4x4 block,
        // where the writers and DeriveMotion look it up.
        const int r0 = 4 * parts[i].y4 + parts[i].x4;
        m.mvd_part[r0][0] = static_cast<int>(rng_() % 25) - 12;
        m.mvd_part[r0][1] = static_cast<int>(rng_() % 25) - 12;
      }
    }
    const bool left = IAvail(addr, -1, 0);
    const bool top = IAvail(addr, 0, -1);
    const bool corner = IAvail(addr, -1, -1);
    // Chroma modes: 0 is DC, 1 horizontal, 2 vertical and 3 plane. This numbering differs from the
    // Intra 16x16 modes below, where 0 is vertical, 1 horizontal and 2 DC.
    std::vector<int> cmodes = {0};
    if (left) cmodes.push_back(1);
    if (top) cmodes.push_back(2);
    if (left && top && corner) cmodes.push_back(3);
    m.chroma_mode = cmodes[rng_() % cmodes.size()];
    if (m.kind == kI16) {
      std::vector<int> modes = {2};
      if (top) modes.push_back(0);
      if (left) modes.push_back(1);
      if (left && top && corner) modes.push_back(3);
      m.i16_mode = modes[rng_() % modes.size()];
      RandomLevels(m.dc, 0, 16, 70);
      // Half of these macroblocks have no AC levels at all, so that both values of their luma
      // pattern, 0 and 15, occur.
      const bool ac = rng_() % 2 == 0;
      for (int b = 0; b < 16 && ac; ++b) RandomLevels(m.luma[b], 1, 16, 40);
    } else if (m.kind == kI4x4 && t8_allowed_ && rng_() % 2 == 0) {
      m.t8 = true;
      for (int b8 = 0; b8 < 4; ++b8) {
        int mode;
        do {
          mode = static_cast<int>(rng_() % 9);
        } while (!ModeAllowed(addr, 2 * (b8 % 2), 2 * (b8 / 2), mode));
        // The mode of an 8x8 block goes to all four of its 4x4 entries, so PredMode can serve
        // neighbours of either transform size without a special case.
        for (int k = 0; k < 4; ++k) m.modes[kBlkRaster[4 * b8 + k]] = mode;
        RandomLevels(m.luma8[b8], 0, 64, 50);
      }
    } else if (m.kind == kI4x4) {
      for (int k = 0; k < 16; ++k) {
        const int rp = kBlkRaster[k];
        int mode;
        do {
          mode = static_cast<int>(rng_() % 9);
        } while (!ModeAllowed(addr, rp % 4, rp / 4, mode));
        m.modes[rp] = mode;
        RandomLevels(m.luma[rp], 0, 16, 35);
      }
    } else if (m.kind == kP16x8 || m.kind == kP8x16 || m.kind == kP8x8) {
      bool small = false;
      // The 8x8 transform may not cross a partition border, so any sub-partition below 8x8 rules
      // it out.
      for (int b = 0; b < 4; ++b) small = small || (m.kind == kP8x8 && m.sub[b] != 0);
      if (t8_allowed_ && !small && rng_() % 2 == 0) {
        m.t8 = true;
        for (int b8 = 0; b8 < 4; ++b8) RandomLevels(m.luma8[b8], 0, 64, 40);
      } else {
        for (int b = 0; b < 16; ++b) RandomLevels(m.luma[b], 0, 16, 25);
      }
    } else if (m.kind == kP16) {
      // Replaces the smaller difference drawn above for this kind with one between -20 and 20
      // quarter samples.
      m.mvd[0] = static_cast<int>(rng_() % 41) - 20;
      m.mvd[1] = static_cast<int>(rng_() % 41) - 20;
      m.mvd_part[0][0] = m.mvd[0];
      m.mvd_part[0][1] = m.mvd[1];
      if (t8_allowed_ && rng_() % 2 == 0) {
        m.t8 = true;
        for (int b8 = 0; b8 < 4; ++b8) RandomLevels(m.luma8[b8], 0, 64, 40);
      } else {
        for (int b = 0; b < 16; ++b) RandomLevels(m.luma[b], 0, 16, 25);
      }
    }
    if (m.kind != kSkip) {
      const bool chroma = rng_() % 2 == 0;
      for (int c = 0; c < 2 && chroma; ++c) {
        RandomLevels(m.cdc[c], 0, 4, 70);
        for (int b = 0; b < 4; ++b) RandomLevels(m.cac[c][b], 1, 16, 30);
      }
    }
    // coded_block_pattern from the levels.
    int luma_cbp = 0;
    // t8 macroblocks have levels in luma8 and the others in luma, and the unused array is zero, so
    // both can be counted without asking which applies.
    for (int b8 = 0; b8 < 4; ++b8) {
      m.total8[b8] = Count(m.luma8[b8], 64);
      if (m.total8[b8] > 0) luma_cbp |= 1 << b8;
      for (int k = 0; k < 4; ++k) {
        if (Count(m.luma[kBlkRaster[4 * b8 + k]], 16) > 0) luma_cbp |= 1 << b8;
      }
    }
    // An inter macroblock without luma coefficients signals no transform size.
    if (IsInter(m) && luma_cbp == 0) m.t8 = false;
    // Intra 16x16 can signal its AC levels for all four 8x8 blocks or for none. One nonzero AC
    // block therefore sets all bits, and the empty blocks are written as empty. The DC levels do
    // not count here.
    if (m.kind == kI16) luma_cbp = luma_cbp != 0 ? 15 : 0;
    int chroma_cbp = 0;
    for (int c = 0; c < 2; ++c) {
      if (Count(m.cdc[c], 4) > 0) chroma_cbp = std::max(chroma_cbp, 1);
      for (int b = 0; b < 4; ++b) {
        if (Count(m.cac[c][b], 16) > 0) chroma_cbp = 2;
      }
    }
    // Luma blocks 0 and 2 with chroma AC, for example, give 5 | (2 << 4) = 37.
    m.cbp = luma_cbp | (chroma_cbp << 4);
  }

  // A motion partition in units of 4 luma samples, relative to its macroblock; b8 is the 8x8 block
  // that holds its reference. The shape selects the directional vector prediction of 16x8 and
  // 8x16.
  struct Part {
    int x4, y4, w4, h4, b8, shape;  // shape: 0 general, 1 16x8, 2 8x16
  };

  // Lists the partitions in decoding order, which vector prediction and the coding of mvd both
  // depend on. The caller provides 16 entries, enough for four 8x8 blocks of 4x4 sub-partitions.
  static int Parts(const Mb& m, Part* out) {
    switch (m.kind) {
      case kP16x8:
        out[0] = {0, 0, 4, 2, 0, 1};
        out[1] = {0, 2, 4, 2, 2, 1};
        return 2;
      case kP8x16:
        out[0] = {0, 0, 2, 4, 0, 2};
        out[1] = {2, 0, 2, 4, 1, 2};
        return 2;
      case kP8x8: {
        int n = 0;
        for (int b8 = 0; b8 < 4; ++b8) {
          const int bx = 2 * (b8 % 2), by = 2 * (b8 / 2);
          switch (m.sub[b8]) {
            case 0: out[n++] = {bx, by, 2, 2, b8, 0}; break;
            case 1: out[n++] = {bx, by, 2, 1, b8, 0}; out[n++] = {bx, by + 1, 2, 1, b8, 0}; break;
            case 2: out[n++] = {bx, by, 1, 2, b8, 0}; out[n++] = {bx + 1, by, 1, 2, b8, 0}; break;
            default:
              out[n++] = {bx, by, 1, 1, b8, 0};
              out[n++] = {bx + 1, by, 1, 1, b8, 0};
              out[n++] = {bx, by + 1, 1, 1, b8, 0};
              out[n++] = {bx + 1, by + 1, 1, 1, b8, 0};
              break;
          }
        }
        return n;
      }
      default:
        out[0] = {0, 0, 4, 4, 0, 0};
        return 1;
    }
  }

  // Motion of a neighbouring block. An intra neighbour has avail true and ref -1; an unavailable
  // one has ref -1 as well, and the two differ in the rules for replacing C and for falling back
  // to A.
  struct N4 {
    bool avail;
    int ref;
    int mv[2];
    int mvd[2];
  };

  // Motion of the 4x4 block at (x4, y4) relative to the current macroblock;
  // blocks of the current macroblock count once `done`.
  N4 GetN(int addr, int x4, int y4, const Mb& cur, const bool* done) const {
    const N4 none{false, -1, {0, 0}, {0, 0}};
    if (x4 >= 0 && x4 < 4 && y4 >= 0 && y4 < 4) {
      const int r = 4 * y4 + x4;
      // A block of this macroblock that is decoded later counts as unavailable, which makes
      // PredictPart fall back from above-right to above-left.
      if (!done[r]) return none;
      return N4{true, cur.ref4[r], {cur.mv4[r][0], cur.mv4[r][1]}, {cur.mvd4[r][0], cur.mvd4[r][1]}};
    }
    const int dx = x4 < 0 ? -1 : (x4 > 3 ? 1 : 0);
    const int dy = y4 < 0 ? -1 : 0;
    // The macroblock to the right is decoded later. Positions past the right border are valid only
    // in the row above.
    if (dy == 0 && dx == 1) return none;
    const Mb* n = At(addr, dx, dy);
    if (n == nullptr) return none;
    // Wraps the position into the neighbour: (-1, 0) becomes column 3 of row 0 on the left, and
    // (4, -1) becomes column 0 of row 3 above-right.
    const int r = 4 * ((y4 + 4) % 4) + (x4 + 4) % 4;
    return N4{true, n->ref4[r], {n->mv4[r][0], n->mv4[r][1]}, {n->mvd4[r][0], n->mvd4[r][1]}};
  }

  // Median prediction from A (left), B (above) and C (above-right, else above-left). The special
  // cases are tried first, in this order: the directional rule of 16x8 and 8x16, A as the sole
  // available neighbour, then a single neighbour with the same reference.
  void PredictPart(int addr, const Mb& cur, const bool* done, const Part& p, int ref, int* out) const {
    const N4 a = GetN(addr, p.x4 - 1, p.y4, cur, done);
    const N4 b = GetN(addr, p.x4, p.y4 - 1, cur, done);
    N4 c = GetN(addr, p.x4 + p.w4, p.y4 - 1, cur, done);
    if (!c.avail) c = GetN(addr, p.x4 - 1, p.y4 - 1, cur, done);
    const N4* pick = nullptr;
    if (p.shape == 1) {
      // The upper 16x8 half prefers B and the lower one A; the left 8x16 half prefers A and the
      // right one C. If that neighbour has another reference, the general rules apply.
      if (p.y4 == 0 && b.ref == ref) pick = &b;
      if (p.y4 == 2 && a.ref == ref) pick = &a;
    } else if (p.shape == 2) {
      if (p.x4 == 0 && a.ref == ref) pick = &a;
      if (p.x4 == 2 && c.ref == ref) pick = &c;
    }
    if (pick == nullptr && !b.avail && !c.avail && a.avail) pick = &a;
    if (pick == nullptr) {
      // Unavailable and intra neighbours hold -1 and cannot match, since ref is 0 or more.
      const int matches = (a.ref == ref) + (b.ref == ref) + (c.ref == ref);
      if (matches == 1) pick = a.ref == ref ? &a : (b.ref == ref ? &b : &c);
    }
    if (pick != nullptr) {
      out[0] = pick->mv[0];
      out[1] = pick->mv[1];
      return;
    }
    // Median of three per component. For 3, 8 and 5 it is max(3, min(8, 5)) = 5. Neighbours
    // without motion enter as zero.
    for (int k = 0; k < 2; ++k)
      out[k] = std::max(std::min(a.mv[k], b.mv[k]), std::min(std::max(a.mv[k], b.mv[k]), c.mv[k]));
  }

  // Derives the vectors of every partition of a P macroblock in decoding
  // order and fills its 4x4 motion.
  void DeriveMotion(int addr) {
    Mb& m = mbs_[addr];
    bool done[16] = {};
    if (m.kind == kSkip) {
      const N4 a = GetN(addr, -1, 0, m, done);
      const N4 b = GetN(addr, 0, -1, m, done);
      int mv[2] = {0, 0};
      // P_Skip uses the zero vector when the left or upper neighbour is missing, or when either
      // points to reference 0 without motion. Otherwise it takes the 16x16 prediction for
      // reference 0.
      const bool zero = !a.avail || !b.avail || (a.ref == 0 && a.mv[0] == 0 && a.mv[1] == 0) ||
                        (b.ref == 0 && b.mv[0] == 0 && b.mv[1] == 0);
      if (!zero) PredictPart(addr, m, done, Part{0, 0, 4, 4, 0, 0}, 0, mv);
      for (int r = 0; r < 16; ++r) {
        m.ref4[r] = 0;
        m.mv4[r][0] = mv[0];
        m.mv4[r][1] = mv[1];
      }
      m.mv[0] = mv[0];
      m.mv[1] = mv[1];
      return;
    }
    Part parts[16];
    const int n = Parts(m, parts);
    for (int i = 0; i < n; ++i) {
      const Part& p = parts[i];
      const int ref = m.ref8[p.b8];
      int pred[2];
      PredictPart(addr, m, done, p, ref, pred);
      // Vector = prediction + difference. The whole partition is stored and marked done before the
      // next one, whose prediction may come from it.
      const int* d = m.mvd_part[4 * p.y4 + p.x4];
      for (int y = p.y4; y < p.y4 + p.h4; ++y) {
        for (int x = p.x4; x < p.x4 + p.w4; ++x) {
          const int r = 4 * y + x;
          m.ref4[r] = ref;
          m.mv4[r][0] = pred[0] + d[0];
          m.mv4[r][1] = pred[1] + d[1];
          m.mvd4[r][0] = d[0];
          m.mvd4[r][1] = d[1];
          done[r] = true;
        }
      }
    }
    m.mv[0] = m.mv4[0][0];
    m.mv[1] = m.mv4[0][1];
  }

  static bool IsInter(const Mb& m) { return m.kind != kI4x4 && m.kind != kI16; }

  // nC from the counts of the blocks left of and above luma block (bx, by).
  int LumaNc(int addr, int bx, int by) const {
    const Mb& m = mbs_[addr];
    int na = -1, nb = -1;
    if (bx > 0) na = m.counts[4 * by + bx - 1];
    else if (const Mb* a = At(addr, -1, 0)) na = a->counts[4 * by + 3];
    if (by > 0) nb = m.counts[4 * (by - 1) + bx];
    else if (const Mb* b = At(addr, 0, -1)) nb = b->counts[12 + bx];
    if (na >= 0 && nb >= 0) return (na + nb + 1) >> 1;
    return na >= 0 ? na : (nb >= 0 ? nb : 0);
  }

  // The same rule on the 2x2 blocks of chroma plane c, whose counts stay separate for Cb and Cr.
  int ChromaNc(int addr, int c, int bx, int by) const {
    const Mb& m = mbs_[addr];
    int na = -1, nb = -1;
    if (bx > 0) na = m.ccounts[c][2 * by];
    else if (const Mb* a = At(addr, -1, 0)) na = a->ccounts[c][2 * by + 1];
    if (by > 0) nb = m.ccounts[c][bx];
    else if (const Mb* b = At(addr, 0, -1)) nb = b->ccounts[c][2 + bx];
    if (na >= 0 && nb >= 0) return (na + nb + 1) >> 1;
    return na >= 0 ? na : (nb >= 0 ? nb : 0);
  }

  // Whether an inter macroblock carries transform_size_8x8_flag: luma
  // coefficients and no partition below 8x8.
  bool SignalsTransformSize(const Mb& m, int luma_cbp) const {
    if (!t8_allowed_ || luma_cbp == 0 || !IsInter(m) || m.kind == kSkip) return false;
    if (m.kind == kP8x8) {
      for (int b = 0; b < 4; ++b) {
        if (m.sub[b] != 0) return false;
      }
    }
    return true;
  }

  // The predicted mode is the smaller of the left and upper modes. A neighbour that is not Intra
  // 4x4 or 8x8 counts as DC (2). A missing one, or an inter one under constrained intra
  // prediction, makes the whole prediction DC even if the other neighbour has mode 0.
  int PredMode(int addr, int rp) const {
    const int bx = rp % 4, by = rp / 4;
    int a = -1, b = -1;
    if (bx > 0) a = mbs_[addr].modes[rp - 1];
    else if (const Mb* l = At(addr, -1, 0)) a = l->kind == kI4x4 ? l->modes[rp + 3] : (constrained_ && IsInter(*l) ? -1 : 2);
    if (by > 0) b = mbs_[addr].modes[rp - 4];
    else if (const Mb* t = At(addr, 0, -1)) b = t->kind == kI4x4 ? t->modes[rp + 12] : (constrained_ && IsInter(*t) ? -1 : 2);
    return (a < 0 || b < 0) ? 2 : std::min(a, b);
  }

  // The CAVLC form of one macroblock in syntax order: type, prediction, coded_block_pattern,
  // transform size, QP delta, residual. It stores the coefficient counts as it goes, which nC of
  // later blocks needs. Skipped macroblocks do not come here.
  void WriteMb(BitWriter& w, int addr, bool intra_slice) {
    Mb& m = mbs_[addr];
    const int luma_cbp = m.cbp & 15;
    const int chroma_cbp = m.cbp >> 4;
    if (IsInter(m)) {
      w.Ue(m.kind == kP16 ? 0 : (m.kind == kP16x8 ? 1 : (m.kind == kP8x16 ? 2 : 3)));
      if (m.kind == kP8x8) {
        for (int b = 0; b < 4; ++b) w.Ue(m.sub[b]);
      }
      Part parts[16];
      const int n = Parts(m, parts);
      if (partitions_ && num_refs_ > 1) {  // ref_idx_l0 as te(v)
        // With two references te(v) is a single inverted bit, so reference 0 is written as 1. With
        // more it is the same as ue(v).
        auto te = [&](int ref) {
          if (num_refs_ == 2) w.U(1, ref == 0 ? 1 : 0);
          else w.Ue(ref);
        };
        if (m.kind == kP8x8) {
          for (int b = 0; b < 4; ++b) te(m.ref8[b]);
        } else {
          for (int i = 0; i < n; ++i) te(m.ref8[parts[i].b8]);
        }
      }
      for (int i = 0; i < n; ++i) {
        const int* d = m.mvd_part[4 * parts[i].y4 + parts[i].x4];
        w.Se(d[0]);
        w.Se(d[1]);
      }
    } else {
      // mb_type of Intra 16x16 packs the mode, the chroma pattern and the luma flag: mode 2 with
      // chroma 1 and luma levels gives 1 + 2 + 4 + 12 = 19. In P slices the intra types follow the
      // five inter types, so 5 is added.
      const int t = m.kind == kI4x4 ? 0 : 1 + m.i16_mode + 4 * chroma_cbp + (luma_cbp ? 12 : 0);
      w.Ue(intra_slice ? t : t + 5);
      if (m.kind == kI4x4 && t8_allowed_) w.U(1, m.t8 ? 1 : 0);
      if (m.kind == kI4x4 && m.t8) {
        for (int b8 = 0; b8 < 4; ++b8) {
          const int rp = kBlkRaster[4 * b8];
          const int pred = PredMode(addr, rp);
          if (m.modes[rp] == pred) {
            w.U(1, 1);
          } else {
            w.U(1, 0);
            // The predicted mode is excluded, so the modes above it move down by one and the eight
            // left fit in 3 bits. With prediction 3, mode 5 is written as 4 and mode 2 as 2.
            w.U(3, m.modes[rp] < pred ? m.modes[rp] : m.modes[rp] - 1);
          }
        }
      } else if (m.kind == kI4x4) {
        for (int k = 0; k < 16; ++k) {
          const int rp = kBlkRaster[k];
          const int pred = PredMode(addr, rp);
          if (m.modes[rp] == pred) {
            w.U(1, 1);
          } else {
            w.U(1, 0);
            w.U(3, m.modes[rp] < pred ? m.modes[rp] : m.modes[rp] - 1);
          }
        }
      }
      w.Ue(m.chroma_mode);
    }
    // Intra 16x16 carries its pattern inside mb_type.
    if (m.kind != kI16) {
      const uint8_t* table = m.kind == kI4x4 ? kCbpIntra : kCbpInter;
      for (int code = 0; code < 48; ++code) {
        if (table[code] == m.cbp) w.Ue(code);
      }
    }
    if (SignalsTransformSize(m, luma_cbp)) w.U(1, m.t8 ? 1 : 0);
    if (m.cbp != 0 || m.kind == kI16) w.Se(0);  // mb_qp_delta
    if (m.kind == kI16) {
      // The DC block takes nC from block 0's neighbours and is written even when empty. Its own
      // count is not stored, so it has no effect on later nC values.
      WriteBlock(w, LumaNc(addr, 0, 0), m.dc, 16);
    }
    for (int b8 = 0; b8 < 4; ++b8) {
      for (int k = 0; k < 4; ++k) {
        const int rp = kBlkRaster[4 * b8 + k];
        if ((luma_cbp & (1 << b8)) == 0) {
          m.counts[rp] = 0;
          continue;
        }
        // Computed just before the block is written, because the left and upper blocks may belong
        // to this macroblock and have just got their counts.
        const int nc = LumaNc(addr, rp % 4, rp / 4);
        if (m.t8) {
          // The 8x8 block's coefficients interleaved into four 4x4 blocks.
          int part[16];
          // Part k takes coefficients k, k + 4, k + 8 and so on, so each of the four parts covers
          // the full frequency range.
          for (int i = 0; i < 16; ++i) part[i] = m.luma8[b8][4 * i + k];
          WriteBlock(w, nc, part, 16);
          m.counts[rp] = Count(part, 16);
        } else if (m.kind == kI16) {
          // Position 0 was sent in the DC block, so the block starts at scan position 1 and has 15
          // coefficients.
          WriteBlock(w, nc, m.luma[rp] + 1, 15);
          m.counts[rp] = Count(m.luma[rp] + 1, 15);
        } else {
          WriteBlock(w, nc, m.luma[rp], 16);
          m.counts[rp] = Count(m.luma[rp], 16);
        }
      }
    }
    if (chroma_cbp > 0) {
      // Both DC blocks come before any AC block. An nc of -1 selects the chroma DC tables, and
      // neither block depends on its neighbours.
      for (int c = 0; c < 2; ++c) WriteBlock(w, -1, m.cdc[c], 4);
    }
    if (chroma_cbp == 2) {
      for (int c = 0; c < 2; ++c) {
        for (int b = 0; b < 4; ++b) {
          WriteBlock(w, ChromaNc(addr, c, b % 2, b / 2), m.cac[c][b] + 1, 15);
          m.ccounts[c][b] = Count(m.cac[c][b] + 1, 15);
        }
      }
    }
  }

  // Every picture is a reference; the list keeps the three latest.
  void KeepReference() {
    // Puts the newest picture at index 0, the default order of a P list, and drops the oldest
    // beyond num_refs_. This also runs when nothing is reconstructed, so Choose sees the same
    // number of references and the stream does not change.
    refs_.insert(refs_.begin(), cur_);
    if (static_cast<int>(refs_.size()) > std::max(1, num_refs_)) refs_.pop_back();
  }

  // --- CABAC writer ----------------------------------------------------------
  static bool IsIntra(const Mb* m) { return m->kind == kI4x4 || m->kind == kI16; }

  // Exp-Golomb code of order k in bypass bins: ones while the value exceeds the current group, a
  // zero, then k bits. Value 5 with k = 0 passes the groups of 1 and 2, leaving 2 with k = 2, and
  // is written as 110 and 10.
  static void PutEgk(CabacEncoder& e, int value, int k) {
    while (value >= (1 << k)) {
      e.Bypass(1);
      value -= 1 << k;
      ++k;
    }
    e.Bypass(0);
    while (k-- > 0) e.Bypass((value >> k) & 1);
  }

  // coded_block_flag increment of a 4x4 block from its neighbours' counts.
  int CbfInc(int addr, const int* own, int bx, int by, int w4, bool chroma, int c) const {
    const Mb& m = mbs_[addr];
    auto term = [&](const Mb* n, int idx) {
      // A missing neighbour counts as coded for an intra macroblock and as not coded for an inter
      // one.
      if (n == nullptr) return IsIntra(&m) ? 1 : 0;
      return (chroma ? n->ccounts[c][idx] : n->counts[idx]) > 0 ? 1 : 0;
    };
    int a, b;
    if (bx > 0) a = own[by * w4 + bx - 1] > 0;
    else a = term(At(addr, -1, 0), by * w4 + w4 - 1);
    if (by > 0) b = own[(by - 1) * w4 + bx] > 0;
    else b = term(At(addr, 0, -1), (w4 - 1) * w4 + bx);
    return a + 2 * b;
  }

  // One residual_block_cabac of `levels` (max_coeff scan positions).
  void WriteBlockCabac(CabacEncoder& e, int cat, const int* levels, int max_coeff, int cbf_inc) {
    static const int kSig[5] = {105, 120, 134, 149, 152};
    static const int kLast[5] = {166, 181, 195, 210, 213};
    static const int kAbs[5] = {227, 237, 247, 257, 266};
    // The context choice for levels as a state machine. States 0 to 3 count the ones seen so far
    // while no larger level has occurred; states 4 to 7 count the larger ones. kFirst and kRest
    // give the context of the first and the following bins, kOne and kLarger the next state.
    static const int kFirst[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    static const int kRest[8] = {5, 5, 5, 5, 6, 7, 8, 9};
    static const int kOne[8] = {1, 2, 3, 3, 4, 5, 6, 7};
    static const int kLarger[8] = {4, 4, 4, 4, 5, 6, 7, 7};
    int last = -1;
    for (int i = 0; i < max_coeff; ++i) {
      if (levels[i] != 0) last = i;
    }
    // coded_block_flag; an empty block ends here.
    e.Decision(85 + 4 * cat + cbf_inc, last >= 0 ? 1 : 0);
    if (last < 0) return;
    // The final position has no flags. If the scan gets there without a last flag of 1, the
    // decoder infers that its coefficient is nonzero.
    for (int i = 0; i < max_coeff - 1; ++i) {
      // Chroma DC has just three contexts for these flags, hence the limit of 2.
      const int inc = cat == 3 ? std::min(i, 2) : i;
      e.Decision(kSig[cat] + inc, levels[i] != 0);
      if (levels[i] != 0) {
        e.Decision(kLast[cat] + inc, i == last);
        if (i == last) break;
      }
    }
    int state = 0;
    for (int i = last; i >= 0; --i) {
      if (levels[i] == 0) continue;
      const int v = std::abs(levels[i]) - 1;
      e.Decision(kAbs[cat] + kFirst[state], v > 0);
      if (v > 0) {
        int k = 1;
        // Magnitude minus 1 is written in unary with a closing zero, up to 14 ones. For v = 2 the
        // bins are 1, 1, 0. From v = 14 on there is no zero and the rest, v - 14, follows as an
        // Exp-Golomb code of order 0.
        for (; k < 14 && k < v + 1; ++k) e.Decision(kAbs[cat] + kRest[state], k < v ? 1 : 0);
        if (v < 14 && k == v + 1 && k < 14) {
          // the terminating 0 was written in the loop
        }
        if (v >= 14) PutEgk(e, v - 14, 0);
      }
      state = v == 0 ? kOne[state] : kLarger[state];
      e.Bypass(levels[i] < 0 ? 1 : 0);
    }
  }

  // A luma 8x8 block (category 5): no coded_block_flag, the frame 8x8
  // significance and last contexts.
  void WriteBlock8x8Cabac(CabacEncoder& e, const int* levels) {
    // Significance contexts by scan position; several positions share one, since 63 positions map
    // to 15 contexts. The last flags use 9 contexts in the same way.
    static const int kSig[63] = {0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,
                                 4,  4,  4,  4,  3,  3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,
                                 7,  6,  11, 12, 13, 11, 6,  7,  8,  9,  14, 10, 9,  8,  6,  11,
                                 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
    static const int kLast[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                  4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};
    static const int kFirst[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    static const int kRest[8] = {5, 5, 5, 5, 6, 7, 8, 9};
    static const int kOne[8] = {1, 2, 3, 3, 4, 5, 6, 7};
    static const int kLarger[8] = {4, 4, 4, 4, 5, 6, 7, 7};
    int last = -1;
    for (int i = 0; i < 64; ++i) {
      if (levels[i] != 0) last = i;
    }
    // Without a coded_block_flag the decoder expects at least one nonzero level. That holds
    // because the caller writes only blocks whose coded_block_pattern bit is set, and for t8
    // macroblocks the bit comes from these levels.
    for (int i = 0; i < 63; ++i) {
      e.Decision(402 + kSig[i], levels[i] != 0);
      if (levels[i] != 0) {
        e.Decision(417 + kLast[i], i == last);
        if (i == last) break;
      }
    }
    // The same level coding and state machine as in WriteBlockCabac, with the contexts of this
    // category.
    int state = 0;
    for (int i = last; i >= 0; --i) {
      if (levels[i] == 0) continue;
      const int v = std::abs(levels[i]) - 1;
      e.Decision(426 + kFirst[state], v > 0);
      if (v > 0) {
        for (int k = 1; k < 14 && k < v + 1; ++k) e.Decision(426 + kRest[state], k < v ? 1 : 0);
        if (v >= 14) PutEgk(e, v - 14, 0);
      }
      state = v == 0 ? kOne[state] : kLarger[state];
      e.Bypass(levels[i] < 0 ? 1 : 0);
    }
  }

  // sum is the magnitude of the left and upper neighbours' differences, and selects one of three
  // contexts for the first bin: up to 2, up to 32, or above.
  void WriteMvdCabac(CabacEncoder& e, int value, int sum, int base) {
    static const int kInc[9] = {0, 3, 4, 5, 6, 6, 6, 6, 6};
    const int a = std::abs(value);
    e.Decision(base + (sum > 2) + (sum > 32), a > 0);
    if (a == 0) return;
    // Unary prefix of up to nine ones, then the rest as an Exp-Golomb code of order 3. Magnitude 2
    // is 1, 1, 0; magnitude 12 is nine ones and the value 3 as a suffix. The sign comes last.
    int k = 1;
    for (; k < 9; ++k) {
      e.Decision(base + kInc[k], k < a ? 1 : 0);
      if (k >= a) break;
    }
    if (a >= 9) PutEgk(e, a - 9, 3);
    e.Bypass(value < 0 ? 1 : 0);
  }

  // The CABAC counterpart of WriteMb, with the same order of elements. Contexts come from the left
  // and upper macroblocks, so those must be written and their motion derived before. A skipped
  // macroblock ends after its flag, and PictureSlices still adds the end-of-slice bin.
  void WriteMbCabac(CabacEncoder& e, int addr, bool intra_slice) {
    Mb& m = mbs_[addr];
    const Mb* left = At(addr, -1, 0);
    const Mb* top = At(addr, 0, -1);
    if (!intra_slice) {
      const int inc = (left != nullptr && left->kind != kSkip) + (top != nullptr && top->kind != kSkip);
      e.Decision(11 + inc, m.kind == kSkip);
      if (m.kind == kSkip) return;
    }
    const int luma_cbp = m.cbp & 15;
    const int chroma_cbp = m.cbp >> 4;
    if (IsInter(m)) {
      e.Decision(14, 0);
      if (m.kind == kP16x8 || m.kind == kP8x16) {
        e.Decision(15, 1);
        e.Decision(17, m.kind == kP16x8);
      } else {
        e.Decision(15, 0);
        e.Decision(16, m.kind == kP8x8);
      }
      if (m.kind == kP8x8) {
        for (int b = 0; b < 4; ++b) {
          // Bins per sub-partition type: 8x8 is 1, 8x4 is 00, 4x8 is 011 and 4x4 is 010.
          e.Decision(21, m.sub[b] == 0);
          if (m.sub[b] != 0) {
            e.Decision(22, m.sub[b] != 1);
            if (m.sub[b] != 1) e.Decision(23, m.sub[b] == 2);
          }
        }
      }
      Part parts[16];
      const int n = Parts(m, parts);
      // Stays all false, as GetN is called here for blocks outside the macroblock; the inner ones
      // are handled before the call.
      bool none[16] = {};
      // ref_idx: neighbours inside the macroblock are earlier partitions.
      auto ref_at = [&](int x4, int y4) {
        if (x4 >= 0 && x4 < 4 && y4 >= 0 && y4 < 4) return m.ref8[2 * (y4 / 2) + x4 / 2];
        const N4 nb = GetN(addr, x4, y4, m, none);
        return nb.avail ? nb.ref : -1;
      };
      if (partitions_ && num_refs_ > 1) {
        int firsts[4];
        int count = 0;
        if (m.kind == kP8x8) {
          for (int b = 0; b < 4; ++b) firsts[count++] = b;
        } else {
          for (int i = 0; i < n; ++i) firsts[count++] = parts[i].b8;
        }
        for (int i = 0; i < count; ++i) {
          const int b8 = firsts[i];
          const int x4 = 2 * (b8 % 2), y4 = 2 * (b8 / 2);
          const int ref = m.ref8[b8];
          // Neighbours with a reference above 0 raise the context. Missing, intra and skipped
          // ones, with -1 or 0, do not.
          const int inc = (ref_at(x4 - 1, y4) > 0) + 2 * (ref_at(x4, y4 - 1) > 0);
          // Unary code: reference 2 is written as 1, 1, 0. Bins after the second share one
          // context.
          for (int k = 0; k <= ref; ++k) {
            const int ctx = k == 0 ? 54 + inc : (k == 1 ? 58 : 59);
            e.Decision(ctx, k < ref);
          }
        }
      }
      // mvd: neighbours inside the macroblock are earlier partitions.
      int mvd4[16][2] = {};
      // mvd4 of the macroblock itself is filled later by DeriveMotion, so local copies serve the
      // partitions that neighbour each other here.
      bool done[16] = {};
      for (int i = 0; i < n; ++i) {
        const Part& p = parts[i];
        const int* d = m.mvd_part[4 * p.y4 + p.x4];
        for (int comp = 0; comp < 2; ++comp) {
          auto absmvd = [&](int x4, int y4) {
            if (x4 >= 0 && x4 < 4 && y4 >= 0 && y4 < 4) return done[4 * y4 + x4] ? std::abs(mvd4[4 * y4 + x4][comp]) : 0;
            const N4 nb = GetN(addr, x4, y4, m, none);
            return nb.avail ? std::abs(nb.mvd[comp]) : 0;
          };
          const int sum = absmvd(p.x4 - 1, p.y4) + absmvd(p.x4, p.y4 - 1);
          WriteMvdCabac(e, d[comp], sum, comp == 0 ? 40 : 47);
        }
        for (int y = p.y4; y < p.y4 + p.h4; ++y)
          for (int x = p.x4; x < p.x4 + p.w4; ++x) {
            mvd4[4 * y + x][0] = d[0];
            mvd4[4 * y + x][1] = d[1];
            done[4 * y + x] = true;
          }
      }
    } else {
      int o;
      int i;
      if (intra_slice) {
        const int inc = (left != nullptr && left->kind != kI4x4) + (top != nullptr && top->kind != kI4x4);
        e.Decision(3 + inc, m.kind == kI16);
        o = 5;
        i = 1;
      } else {
        e.Decision(14, 1);
        e.Decision(17, m.kind == kI16);
        o = 17;
        i = 0;
      }
      if (m.kind == kI16) {
        // The terminating bin tells Intra 16x16 from I_PCM, which would have 1 here.
        e.Terminate(0);
        e.Decision(o + 1, luma_cbp != 0);
        e.Decision(o + 2, chroma_cbp != 0);
        if (chroma_cbp != 0) e.Decision(o + 2 + i, chroma_cbp == 2);
        e.Decision(o + 3 + i, m.i16_mode >> 1);
        e.Decision(o + (i != 0 ? 5 : 3), m.i16_mode & 1);
      } else {
        if (t8_allowed_) {
          const int ta = (left != nullptr && left->t8) + (top != nullptr && top->t8);
          // In an Intra NxN macroblock the flag comes before the modes, as it decides whether 4 or
          // 16 of them follow. Inter macroblocks send it after coded_block_pattern.
          e.Decision(399 + ta, m.t8);
        }
        for (int k = 0; k < (m.t8 ? 4 : 16); ++k) {
          const int rp = kBlkRaster[m.t8 ? 4 * k : k];
          const int pred = PredMode(addr, rp);
          e.Decision(68, m.modes[rp] == pred);
          if (m.modes[rp] != pred) {
            const int rem = m.modes[rp] < pred ? m.modes[rp] : m.modes[rp] - 1;
            // The three bits of the remaining mode go out lowest bit first, unlike the CAVLC form.
            for (int b = 0; b < 3; ++b) e.Decision(69, (rem >> b) & 1);
          }
        }
      }
      const int a = left != nullptr && IsIntra(left) && left->chroma_mode != 0;
      const int b = top != nullptr && IsIntra(top) && top->chroma_mode != 0;
      e.Decision(64 + a + b, m.chroma_mode > 0);
      if (m.chroma_mode > 0) {
        e.Decision(67, m.chroma_mode > 1);
        if (m.chroma_mode > 1) e.Decision(67, m.chroma_mode > 2);
      }
    }
    if (m.kind != kI16) {
      for (int b8 = 0; b8 < 4; ++b8) {
        // A term is 1 when the neighbouring 8x8 block has no coded bit.
        auto bit_clear = [](const Mb* n, int blk) { return n != nullptr && ((n->cbp >> blk) & 1) == 0; };
        int a, b;
        // The 8x8 blocks to the left and above: for block 0 these are block 1 of the left
        // macroblock and block 2 of the upper one. Bits of this macroblock come from luma_cbp. A
        // missing neighbour gives 0, while a skipped one has pattern 0 and gives 1.
        if (b8 == 0) { a = bit_clear(left, 1); b = bit_clear(top, 2); }
        else if (b8 == 1) { a = (luma_cbp & 1) == 0; b = bit_clear(top, 3); }
        else if (b8 == 2) { a = bit_clear(left, 3); b = (luma_cbp & 1) == 0; }
        else { a = (luma_cbp & 4) == 0; b = (luma_cbp & 2) == 0; }
        e.Decision(73 + a + 2 * b, (luma_cbp >> b8) & 1);
      }
      const int la = left != nullptr ? left->cbp >> 4 : 0;
      const int ta = top != nullptr ? top->cbp >> 4 : 0;
      // Two bins: whether chroma has levels at all, then whether AC is among them, each with
      // contexts from the same question about the neighbours.
      e.Decision(77 + (la != 0) + 2 * (ta != 0), chroma_cbp != 0);
      if (chroma_cbp != 0) e.Decision(81 + (la == 2) + 2 * (ta == 2), chroma_cbp == 2);
    }
    if (SignalsTransformSize(m, luma_cbp)) {
      const int ta = (left != nullptr && left->t8) + (top != nullptr && top->t8);
      e.Decision(399 + ta, m.t8);
    }
    if (m.cbp != 0 || m.kind == kI16) e.Decision(60, 0);  // mb_qp_delta 0
    if (m.kind == kI16) {
      // A missing neighbour counts as coded because this macroblock is intra; one of another type
      // has no such DC block and counts as not coded.
      auto dc_term = [&](const Mb* n) { return n == nullptr ? 1 : (n->kind == kI16 && Count(n->dc, 16) > 0); };
      WriteBlockCabac(e, 0, m.dc, 16, dc_term(left) + 2 * dc_term(top));
    }
    for (int b8 = 0; b8 < 4; ++b8) {
      for (int k = 0; k < 4; ++k) {
        const int rp = kBlkRaster[4 * b8 + k];
        if ((luma_cbp & (1 << b8)) == 0) {
          m.counts[rp] = 0;
          continue;
        }
        if (m.t8) {
          if (k == 0) WriteBlock8x8Cabac(e, m.luma8[b8]);
          // All four entries get the total of the 8x8 block, so neighbouring 4x4 blocks see it as
          // coded whichever quarter they touch.
          m.counts[rp] = m.total8[b8];
          continue;
        }
        const int inc = CbfInc(addr, m.counts, rp % 4, rp / 4, 4, false, 0);
        if (m.kind == kI16) {
          WriteBlockCabac(e, 1, m.luma[rp] + 1, 15, inc);
          m.counts[rp] = Count(m.luma[rp] + 1, 15);
        } else {
          WriteBlockCabac(e, 2, m.luma[rp], 16, inc);
          m.counts[rp] = Count(m.luma[rp], 16);
        }
      }
    }
    if (chroma_cbp > 0) {
      for (int c = 0; c < 2; ++c) {
        auto term = [&](const Mb* n) {
          if (n == nullptr) return IsIntra(&m) ? 1 : 0;
          return (n->cbp >> 4) != 0 && Count(n->cdc[c], 4) > 0 ? 1 : 0;
        };
        WriteBlockCabac(e, 3, m.cdc[c], 4, term(left) + 2 * term(top));
      }
    }
    if (chroma_cbp == 2) {
      for (int c = 0; c < 2; ++c) {
        for (int b = 0; b < 4; ++b) {
          const int inc = CbfInc(addr, m.ccounts[c], b % 2, b / 2, 2, true, c);
          WriteBlockCabac(e, 4, m.cac[c][b] + 1, 15, inc);
          m.ccounts[c][b] = Count(m.cac[c][b] + 1, 15);
        }
      }
    }
  }

  // --- model deblocking (8.7, one slice, list 0 only) -------------------------
  // Boundary strength between 4x4 luma blocks (raster rp of MB p, rq of MB q).
  int Strength(int pa, int rp, int qa, int rq, bool mb_edge) const {
    const Mb& p = mbs_[pa];
    const Mb& q = mbs_[qa];
    // Intra on either side gives the strongest filter: 4 on macroblock edges and 3 inside.
    if (IsIntra(&p) || IsIntra(&q)) return mb_edge ? 4 : 3;
    auto coded = [](const Mb& m, int r) {
      return m.t8 ? m.total8[2 * (r / 8) + (r % 4) / 2] > 0 : m.counts[r] > 0;
    };
    if (coded(p, rp) || coded(q, rq)) return 2;
    // Comparing indices is the same as comparing pictures here, as all slices of a picture use one
    // unmodified list.
    if (p.ref4[rp] != q.ref4[rq]) return 1;
    // Vectors are in quarter samples, so 4 is a distance of one full luma sample.
    if (std::abs(p.mv4[rp][0] - q.mv4[rq][0]) >= 4 || std::abs(p.mv4[rp][1] - q.mv4[rq][1]) >= 4) return 1;
    return 0;
  }

  // Filters one line of samples across an edge; s[k] for k = 0..3 are
  // p0..p3 and s[4 + k] q0..q3.
  void FilterLine(uint8_t* s[8], bool chroma, int bs, int qp, const Mb& q_mb) {
    if (bs == 0) return;
    // The offsets come from the macroblock on the q side, the current one, also where the edge
    // borders on another slice.
    const int index_a = h264_ref::Clip3(0, 51, qp + 2 * q_mb.alpha_div2);
    const int index_b = h264_ref::Clip3(0, 51, qp + 2 * q_mb.beta_div2);
    const int alpha = qz264d::kAlphaTable[index_a];
    const int beta = qz264d::kBetaTable[index_b];
    // All samples are read before any is written, so each formula below works on unfiltered values
    // of this edge. Chroma has no use for p2, p3, q2 and q3.
    const int p0 = *s[0], p1 = *s[1], p2 = chroma ? 0 : *s[2], p3 = chroma ? 0 : *s[3];
    const int q0 = *s[4], q1 = *s[5], q2 = chroma ? 0 : *s[6], q3 = chroma ? 0 : *s[7];
    // Filters only steps small enough to be a coding artefact; a larger step is taken for picture
    // content and left alone.
    if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
    const int ap = std::abs(p2 - p0);
    const int aq = std::abs(q2 - q0);
    if (bs < 4) {
      const int tc0 = qz264d::kTc0Table[index_a][bs - 1];
      const int tc = chroma ? tc0 + 1 : tc0 + (ap < beta) + (aq < beta);
      // For p1 = p0 = 60 and q0 = q1 = 64 the term is (16 - 4 + 4) >> 3 = 2, which moves both
      // sides to 62 if tc permits.
      const int delta = h264_ref::Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
      *s[0] = static_cast<uint8_t>(h264_ref::Clip1(p0 + delta));
      *s[4] = static_cast<uint8_t>(h264_ref::Clip1(q0 - delta));
      if (!chroma && ap < beta) *s[1] = static_cast<uint8_t>(p1 + h264_ref::Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
      if (!chroma && aq < beta) *s[5] = static_cast<uint8_t>(q1 + h264_ref::Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
      return;
    }
    if (chroma) {
      *s[0] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
      *s[4] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
      return;
    }
    // The strong filter changes three samples on a side, but only where the step is small and that
    // side is smooth. Otherwise the side gets a change of p0 or q0 alone.
    const bool small = std::abs(p0 - q0) < ((alpha >> 2) + 2);
    if (ap < beta && small) {
      *s[0] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
      *s[1] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
      *s[2] = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
      *s[0] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
    }
    if (aq < beta && small) {
      *s[4] = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
      *s[5] = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
      *s[6] = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
      *s[4] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
    }
  }

  // Goes macroblock by macroblock, vertical edges before horizontal ones, since each edge works on
  // samples changed by earlier edges. QP is the same on both sides of every edge, so no average is
  // needed.
  void Deblock() {
    if (!deblock_ || !reconstruct_) return;
    const int chroma_qp = ChromaQp();
    for (int addr = 0; addr < wm_ * hm_; ++addr) {
      const int mx = addr % wm_, my = addr / wm_;
      for (int dir = 0; dir < 2; ++dir) {  // 0 vertical edges, 1 horizontal edges
        for (int e = 0; e < 4; ++e) {
          const bool mb_edge = e == 0;
          if (mbs_[addr].filter_idc == 1) continue;
          // Edges on the left and upper border of the picture have no p side.
          if (mb_edge && (dir == 0 ? mx == 0 : my == 0)) continue;
          const int pa = mb_edge ? (dir == 0 ? addr - 1 : addr - wm_) : addr;
          // With idc 2 edges towards another slice stay unfiltered.
          if (mb_edge && mbs_[addr].filter_idc == 2 && pa < mbs_[addr].first) continue;
          // Luma: 16 lines; the 8x8 transform has no edges at 4 and 12.
          const bool luma_edge = !(mbs_[addr].t8 && (e == 1 || e == 3));
          for (int line = 0; line < 16 && luma_edge; ++line) {
            const int seg = line / 4;
            // rq is the current 4x4 block and rp the one across the edge. At a left macroblock
            // edge in the third row, rq = 8 and rp = 11 of the left macroblock; at an upper edge
            // in column 2, rq = 2 and rp = 14.
            const int rq = dir == 0 ? 4 * seg + e : 4 * e + seg;
            const int rp = mb_edge ? (dir == 0 ? rq + 3 : rq + 12) : (dir == 0 ? rq - 1 : rq - 4);
            const int bs = Strength(pa, rp, addr, rq, mb_edge);
            uint8_t* s[8];
            for (int k = 0; k < 4; ++k) {
              const int x_q = 16 * mx + (dir == 0 ? 4 * e + k : line);
              const int y_q = 16 * my + (dir == 0 ? line : 4 * e + k);
              // The p samples run away from the edge: k = 0 is next to it and k = 3 farthest.
              const int x_p = 16 * mx + (dir == 0 ? 4 * e - 1 - k : line);
              const int y_p = 16 * my + (dir == 0 ? line : 4 * e - 1 - k);
              s[4 + k] = &Y(x_q, y_q);
              s[k] = &Y(x_p, y_p);
            }
            FilterLine(s, false, bs, qp_, mbs_[addr]);
          }
          if (e != 0 && e != 2) continue;
          // Chroma edges at 0 and 4 take the strengths of luma edges 0 and 8.
          const int ce = e / 2;
          for (int c = 0; c < 2; ++c) {
            for (int line = 0; line < 8; ++line) {
              // Two chroma lines correspond to one 4x4 luma block, whose strength they use.
              const int seg = line / 2;
              const int rq = dir == 0 ? 4 * seg + e : 4 * e + seg;
              const int rp = mb_edge ? (dir == 0 ? rq + 3 : rq + 12) : (dir == 0 ? rq - 1 : rq - 4);
              const int bs = Strength(pa, rp, addr, rq, mb_edge);
              uint8_t* s[8];
              for (int k = 0; k < 2; ++k) {
                const int x_q = 8 * mx + (dir == 0 ? 4 * ce + k : line);
                const int y_q = 8 * my + (dir == 0 ? line : 4 * ce + k);
                const int x_p = 8 * mx + (dir == 0 ? 4 * ce - 1 - k : line);
                const int y_p = 8 * my + (dir == 0 ? line : 4 * ce - 1 - k);
                s[4 + k] = &C(c, x_q, y_q);
                s[k] = &C(c, x_p, y_p);
              }
              // Chroma has two samples on each side. The spare pointers are aimed at valid samples
              // so that no entry of the array is left unset.
              s[2] = s[3] = s[1];
              s[6] = s[7] = s[5];
              FilterLine(s, true, bs, chroma_qp, mbs_[addr]);
            }
          }
        }
      }
    }
  }

  // QPc (Table 8-15) of the slice QP with chroma_qp_index_offset 0.
  int ChromaQp() const {
    // Chroma QP grows more slowly than luma QP from 30 on: 30 gives 29 and 51 gives 39.
    static const int kQpc[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
    return qp_ < 30 ? qp_ : kQpc[qp_ - 30];
  }

  // --- model reconstruction ------------------------------------------------
  uint8_t& Y(int x, int y) { return cur_.y[y * cur_.w + x]; }
  uint8_t& C(int c, int x, int y) { return (c == 0 ? cur_.u : cur_.v)[y * (cur_.w / 2) + x]; }

  void AddResidual(uint8_t* base, int stride, int d[4][4]) {
    // Adds the inverse transform to the prediction already stored at base and clips to 8 bits, so
    // the prediction must be written first.
    int r[4][4];
    h264_ref::Transform4x4(d, r);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) base[i * stride + j] = static_cast<uint8_t>(h264_ref::Clip1(base[i * stride + j] + r[i][j]));
  }

  void AddResidual8x8(uint8_t* base, const int* levels) {
    int d[8][8] = {};
    for (int k = 0; k < 64; ++k) {
      const int rp = kZig8Raster[k];
      d[rp / 8][rp % 8] = h264_ref::Scale8x8(levels[k], qp_, rp / 8, rp % 8);
    }
    int r[8][8];
    h264_ref::Transform8x8(d, r);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        base[i * cur_.w + j] = static_cast<uint8_t>(h264_ref::Clip1(base[i * cur_.w + j] + r[i][j]));
  }

  // Scaled coefficients of a 4x4 block from scan-order levels.
  void Scaled(const int* levels, int start, int qp, int d[4][4], int list) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) d[i][j] = 0;
    // With start 1 the DC entry stays 0 and the caller stores the separately transformed DC value
    // there. weight_ is indexed by raster position.
    for (int k = start; k < 16; ++k) {
      const int rp = kZigRaster[k];
      d[rp / 4][rp % 4] = h264_ref::Scale4x4(levels[k], qp, rp / 4, rp % 4, weight_[list][rp]);
    }
  }

  // Collects the samples around a block and fills positions outside the picture with 0. It looks
  // at picture borders rather than slices: the caller passes IAvail's answers on to the predictor,
  // and Choose allows just the modes whose samples exist.
  h264_ref::Neighbours LumaEdge(int x0, int y0, int size, bool top_right) {
    h264_ref::Neighbours n{};
    for (int i = 0; i < 16; ++i) {
      const int tx = i < size || top_right ? x0 + i : x0 + size - 1;
      n.top[i] = y0 > 0 ? Y(std::min(tx, cur_.w - 1), y0 - 1) : 0;
      n.left[i] = x0 > 0 && i < size ? Y(x0 - 1, y0 + i) : 0;
    }
    n.corner = x0 > 0 && y0 > 0 ? Y(x0 - 1, y0 - 1) : 0;
    return n;
  }

  void ReconstructChroma(int addr, const Mb& m) {
    const int mx = addr % wm_, my = addr / wm_;
    for (int c = 0; c < 2; ++c) {
      if (m.kind == kI4x4 || m.kind == kI16) {
        h264_ref::Neighbours n{};
        for (int i = 0; i < 8; ++i) {
          n.top[i] = my > 0 ? C(c, 8 * mx + i, 8 * my - 1) : 0;
          n.left[i] = mx > 0 ? C(c, 8 * mx - 1, 8 * my + i) : 0;
        }
        n.corner = mx > 0 && my > 0 ? C(c, 8 * mx - 1, 8 * my - 1) : 0;
        int pred[8][8];
        h264_ref::IntraChroma(m.chroma_mode, n, IAvail(addr, -1, 0), IAvail(addr, 0, -1), pred);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) C(c, 8 * mx + x, 8 * my + y) = static_cast<uint8_t>(pred[y][x]);
      }
      // Lists 1 and 2 are intra Cb and Cr, 4 and 5 inter Cb and Cr.
      const int list = (IsIntra(&m) ? 1 : 4) + c;
      const int dcl[2][2] = {{m.cdc[c][0], m.cdc[c][1]}, {m.cdc[c][2], m.cdc[c][3]}};
      int dc[2][2];
      h264_ref::ChromaDc(dcl, ChromaQp(), dc, weight_[list][0]);
      // The prediction for the whole 8x8 plane block is in place by now, from the loop above or
      // from motion compensation, so each 4x4 residual can be added on its own.
      for (int b = 0; b < 4; ++b) {
        int d[4][4];
        Scaled(m.cac[c][b], 1, ChromaQp(), d, list);
        d[0][0] = dc[b / 2][b % 2];
        AddResidual(&C(c, 8 * mx + 4 * (b % 2), 8 * my + 4 * (b / 2)), cur_.w / 2, d);
      }
    }
  }

  void Reconstruct(int addr) {
    Mb& m = mbs_[addr];
    // Motion is derived even for streams without a model, because the ref_idx and mvd contexts
    // read it from the neighbours.
    if (!reconstruct_) {
      if (IsInter(m)) DeriveMotion(addr);
      return;
    }
    const int mx = addr % wm_, my = addr / wm_;
    const int x0 = 16 * mx, y0 = 16 * my;
    if (IsInter(m)) {
      DeriveMotion(addr);
      Part parts[16];
      const int n = m.kind == kSkip ? 1 : Parts(m, parts);
      if (m.kind == kSkip) parts[0] = Part{0, 0, 4, 4, 0, 0};
      for (int i = 0; i < n; ++i) {
        const Part& p = parts[i];
        const int r0 = 4 * p.y4 + p.x4;
        // The index was limited to the pictures present when it was chosen, and refs_ does not
        // change until the picture is complete.
        const ModelPicture& ref = refs_[m.ref4[r0]];
        const int mvx = m.mv4[r0][0], mvy = m.mv4[r0][1];
        const h264_ref::RefPlane ry{ref.y.data(), ref.w, ref.w, ref.h};
        for (int y = 4 * p.y4; y < 4 * (p.y4 + p.h4); ++y)
          for (int x = 4 * p.x4; x < 4 * (p.x4 + p.w4); ++x) {
            // Position in quarter samples. The shift rounds down for negative values too: -3 gives
            // sample -1 and fraction 1, which is -0.75.
            const int ax = 4 * (x0 + x) + mvx, ay = 4 * (y0 + y) + mvy;
            Y(x0 + x, y0 + y) = static_cast<uint8_t>(h264_ref::LumaSample(ry, ax >> 2, ay >> 2, ax & 3, ay & 3));
          }
        for (int c = 0; c < 2; ++c) {
          const std::vector<uint8_t>& plane = c == 0 ? ref.u : ref.v;
          const h264_ref::RefPlane rc{plane.data(), ref.w / 2, ref.w / 2, ref.h / 2};
          for (int y = 2 * p.y4; y < 2 * (p.y4 + p.h4); ++y)
            for (int x = 2 * p.x4; x < 2 * (p.x4 + p.w4); ++x) {
              // The same vector counts in eighths of a chroma sample, as chroma has half the
              // resolution.
              const int ax = 8 * (8 * mx + x) + mvx, ay = 8 * (8 * my + y) + mvy;
              C(c, 8 * mx + x, 8 * my + y) = static_cast<uint8_t>(h264_ref::ChromaSample(rc, ax >> 3, ay >> 3, ax & 7, ay & 7));
            }
        }
      }
      // A skipped macroblock has no residual, so the prediction is final.
      if (m.kind == kSkip) return;
      if (m.t8) {
        for (int b8 = 0; b8 < 4; ++b8) AddResidual8x8(&Y(x0 + 8 * (b8 % 2), y0 + 8 * (b8 / 2)), m.luma8[b8]);
      } else {
        for (int rp = 0; rp < 16; ++rp) {
          int d[4][4];
          Scaled(m.luma[rp], 0, qp_, d, 3);
          AddResidual(&Y(x0 + 4 * (rp % 4), y0 + 4 * (rp / 4)), cur_.w, d);
        }
      }
      ReconstructChroma(addr, m);
      return;
    }
    if (m.kind == kI16) {
      const h264_ref::Neighbours n = LumaEdge(x0, y0, 16, false);
      int pred[16][16];
      h264_ref::Intra16x16(m.i16_mode, n, IAvail(addr, -1, 0), IAvail(addr, 0, -1), pred);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) Y(x0 + x, y0 + y) = static_cast<uint8_t>(pred[y][x]);
      int c[4][4];
      // The DC levels arrive in zig-zag order and form a 4x4 matrix, one entry per luma block.
      for (int k = 0; k < 16; ++k) c[kZigRaster[k] / 4][kZigRaster[k] % 4] = m.dc[k];
      int dc[4][4];
      h264_ref::LumaDc(c, qp_, dc, weight_[0][0]);
      for (int rp = 0; rp < 16; ++rp) {
        int d[4][4];
        Scaled(m.luma[rp], 1, qp_, d, 0);
        // dc is laid out like the blocks in the macroblock, so raster position rp picks the entry
        // directly.
        d[0][0] = dc[rp / 4][rp % 4];
        AddResidual(&Y(x0 + 4 * (rp % 4), y0 + 4 * (rp / 4)), cur_.w, d);
      }
    } else if (m.t8) {
      for (int b8 = 0; b8 < 4; ++b8) {
        const int bx8 = b8 % 2, by8 = b8 / 2;
        const int x = x0 + 8 * bx8, y = y0 + 8 * by8;
        const bool left = bx8 > 0 || IAvail(addr, -1, 0);
        const bool top = by8 > 0 || IAvail(addr, 0, -1);
        const bool corner = (bx8 > 0 && by8 > 0) || (bx8 == 0 && by8 > 0 && IAvail(addr, -1, 0)) ||
                            (by8 == 0 && bx8 > 0 && IAvail(addr, 0, -1)) ||
                            (bx8 == 0 && by8 == 0 && IAvail(addr, -1, -1));
        // Above-right samples: block 0 has them in the macroblock above, block 1 in the one
        // above-right, block 2 in block 1, and block 3 has none, as they would be decoded later.
        const bool tr = b8 == 0 ? IAvail(addr, 0, -1) : (b8 == 1 ? IAvail(addr, 1, -1) : b8 == 2);
        h264_ref::Neighbours n{};
        for (int i = 0; i < 16; ++i) n.top[i] = top ? Y(std::min(x + i, cur_.w - 1), y - 1) : 0;
        for (int i = 0; i < 8; ++i) n.left[i] = left ? Y(x - 1, y + i) : 0;
        n.corner = corner ? Y(x - 1, y - 1) : 0;
        int pred[8][8];
        h264_ref::Intra8x8(m.modes[kBlkRaster[4 * b8]], n, left, top, corner, tr, pred);
        for (int i = 0; i < 8; ++i)
          for (int j = 0; j < 8; ++j) Y(x + j, y + i) = static_cast<uint8_t>(pred[i][j]);
        // Added before the next block is predicted, since that prediction reads these finished
        // samples.
        AddResidual8x8(&Y(x, y), m.luma8[b8]);
      }
    } else {
      // Decoding order, not raster order: each block is predicted from the finished samples of
      // those before it.
      for (int k = 0; k < 16; ++k) {
        const int rp = kBlkRaster[k];
        const int bx = rp % 4, by = rp / 4;
        const int x = x0 + 4 * bx, y = y0 + 4 * by;
        // Above-right samples exist for blocks whose neighbour there is
        // already decoded.
        static const bool kTopRightInside[16] = {true, true, true, false, true, true, true, false,
                                                 true, true, true, false, true, false, true, false};
        bool tr;
        if (by == 0) tr = bx < 3 ? IAvail(addr, 0, -1) : IAvail(addr, 1, -1);
        else tr = kTopRightInside[k] && bx < 3;
        const bool left = bx > 0 || IAvail(addr, -1, 0);
        const bool top = by > 0 || IAvail(addr, 0, -1);
        h264_ref::Neighbours n{};
        for (int i = 0; i < 8; ++i) {
          // Without above-right samples, the last sample above the block is repeated, so top[4] to
          // top[7] all equal top[3].
          const int tx = i < 4 || tr ? x + i : x + 3;
          n.top[i] = top ? Y(tx, y - 1) : 0;
          n.left[i] = left && i < 4 ? Y(x - 1, y + i) : 0;
        }
        n.corner = left && top ? Y(x - 1, y - 1) : 0;
        int pred[4][4];
        h264_ref::Intra4x4(m.modes[rp], n, left, top, pred);
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) Y(x + j, y + i) = static_cast<uint8_t>(pred[i][j]);
        int d[4][4];
        Scaled(m.luma[rp], 0, qp_, d, 0);
        AddResidual(&Y(x, y), cur_.w, d);
      }
    }
    ReconstructChroma(addr, m);
  }

  int wm_, hm_;
  bool reconstruct_;
  bool deblock_ = false;
  int max_level_ = 40;
  int qp_ = kQp;
  bool t8_allowed_ = false;
  bool partitions_ = false;
  bool slices_ = false;
  bool constrained_ = false;
  int num_refs_ = 1;  // active references (and reference frames kept)
  std::vector<ModelPicture> refs_;  // reference list 0, latest first
  // A weight of 16 is neutral, the flat matrix in force when no scaling lists are sent. Lists are
  // ordered intra Y, Cb, Cr, then inter Y, Cb, Cr.
  int weight_[6][16] = {{16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
                        {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
                        {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
                        {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
                        {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
                        {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16}};  // raster
  // The C++ standard fixes the output of this generator, so a seed gives the same stream
  // everywhere. Any added, removed or reordered draw changes everything that follows, including
  // stored expectations for a seed. Reconstruction makes no draws, so the stream is the same with
  // and without the model.
  std::mt19937 rng_;
  // The picture under construction. It is not cleared between pictures, since every macroblock
  // overwrites its samples.
  ModelPicture cur_;
  ModelPicture ref_;
  std::vector<Mb> mbs_;
};

}  // namespace h264_test

#endif  // CODECS_H264_DECODER_TESTING_STREAM_MODEL_H
