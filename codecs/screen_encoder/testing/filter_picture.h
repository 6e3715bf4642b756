// A picture for the in-loop filters outside the encoder: the records the
// deblocking and SAO stages read (encoder, frame, slice, CTU contexts, the
// per-unit maps, the pre-SAO copy, the SAO parameter array), filled from a
// generated desktop picture as the original and a "reconstruction" made
// from it with a per-block error, coded as a grid of CUs of one size whose
// kinds (intra, inter with small vectors, palette) follow a fixed pattern.
// FilterCtu runs what the row encoder runs for one CTU after its search:
// the copy of the reconstruction, deblocking and SAO. Used by the unit
// tests and the benchmark of the filters.
#ifndef CODECS_SCREEN_ENCODER_TESTING_FILTER_PICTURE_H
#define CODECS_SCREEN_ENCODER_TESTING_FILTER_PICTURE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/deblocking.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/sao_decision.h"
#include "codecs/screen_encoder/h265encoder/sao_filter.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/testing/screen_content.h"

namespace qze_testing {

class FilterPicture {
 public:
  static constexpr int32_t kPad = 80;

  struct Options {
    int32_t width = 320;
    int32_t height = 192;
    int32_t cuSize = 16;
    int32_t qp = 32;
    bool mixedKinds = true;  // else every CU is intra
    bool sao = true;
    int32_t frameType = qze::kFrameIdr;
    bool exact = false;      // the reconstruction equals the source
    uint8_t flatValue = 0;   // non-zero: a flat picture of this value instead of a desktop
  };

  explicit FilterPicture(const Options& o) : o_(o) {
    using namespace qze;
    InitTable();
    cols_ = (o.width + 63) / 64;
    rows_ = (o.height + 63) / 64;
    enc_.reset(new Qz265EncoderObject());
    enc_->chromaShiftX = 1;
    enc_->chromaShiftY = 1;
    enc_->ctuCols = cols_;
    enc_->ctuRows = rows_;
    enc_->alignedWidth = o.width;
    enc_->alignedHeight = o.height;
    frame_.reset(new FrameEncCtx());
    slice_.reset(new SliceEncCtx());
    ctu_.reset(new CtuEncodeContext());
    rec_.reset(new RecFrameBuffer());
    MakePlanes(&planes_[0], &rec_->planes);
    MakePlanes(&planes_[1], &preSao_);
    MakePlanes(&planes_[2], &preLf_);
    source = MakeDesktop(o.width, o.height, 3, 11);
    if (o.flatValue != 0) {
      source.y.assign(source.y.size(), o.flatValue);
      source.u.assign(source.u.size(), o.flatValue);
      source.v.assign(source.v.size(), o.flatValue);
    }
    // The reconstruction: the source with a per-8x8-block error, so that
    // block edges show steps for the deblocking and errors for SAO.
    Lcg rng(7);
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t w = c == 0 ? o.width : o.width / 2;
      const int32_t h = c == 0 ? o.height : o.height / 2;
      const std::vector<uint8_t>& src = c == 0 ? source.y : (c == 1 ? source.u : source.v);
      const int32_t block = c == 0 ? 8 : 4;
      std::vector<int32_t> err(static_cast<size_t>((w / block + 1) * (h / block + 1)));
      for (int32_t& e : err) e = o.exact ? 0 : static_cast<int32_t>(rng.Next() % 7) - 3;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          int32_t v = src[static_cast<size_t>(y) * w + x] + err[(y / block) * (w / block + 1) + x / block];
          v += (!o.exact && (x * 7 + y * 3) % 5 == 0) ? 2 : 0;
          preLf_.origin[c][y * preLf_.stride[c] + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
      }
    }
    const size_t units = static_cast<size_t>(cols_ * rows_) * kUnitsPerCtu;
    predMode_.assign(units, kPredIntra);
    qp_.assign(units, static_cast<uint8_t>(o.qp));
    cbf_.assign(units, 0);
    bsVer_.assign(units, 0);
    bsHor_.assign(units, 0);
    MvField none;
    std::memset(&none, 0, sizeof(none));
    none.refIdx[0] = none.refIdx[1] = -1;
    motion_.assign(units, none);
    sao_.assign(static_cast<size_t>(cols_ * rows_), SaoCtuParam());
    rec_->predMode = predMode_.data();
    rec_->qp4x4 = qp_.data();
    rec_->cbf = cbf_.data();
    rec_->bsVer = bsVer_.data();
    rec_->bsHor = bsHor_.data();
    rec_->motion = motion_.data();
    rec_->saoCtuParam = sao_.data();
    frame_->enc = enc_.get();
    frame_->recFrame = rec_.get();
    frame_->recBeforeSAO = &preSao_;
    preLfFrame_.reset(new RecFrameBuffer());
    preLfFrame_->planes = preLf_;
    frame_->recBeforeLF = preLfFrame_.get();
    frame_->frameType = o.frameType;
    slice_->sliceSaoLuma = o.sao ? 1 : 0;
    slice_->sliceSaoChroma = o.sao ? 1 : 0;
    slice_->frame = frame_.get();
    CtuEncodeContext* t = ctu_.get();
    t->enc = enc_.get();
    t->frame = frame_.get();
    t->slice = slice_.get();
    t->widthInCtus = cols_;
    t->heightInCtus = rows_;
    t->picWidth = o.width;
    t->picHeight = o.height;
    t->frameType = o.frameType;
    t->saoOn = o.sao ? 1 : 0;
    t->lambdaFloat = 0.57 * std::pow(2.0, (o.qp - 12) / 3.0);
    t->lambdaDiv = t->lambdaFloat;
    InitContexModel(o.qp, kSliceI, t->baseState.ctx, &t->baseState.engine);
    t->baseEngine = &t->baseState;
    // Every CU record of one CTU, positions set per CTU.
    const int32_t perSide = 64 / o.cuSize;
    cus_.assign(static_cast<size_t>(perSide * perSide), CuContext());
    // Fill the per-unit maps of every CU of the picture.
    for (int32_t addr = 0; addr < cols_ * rows_; ++addr) {
      for (int32_t i = 0; i < perSide * perSide; ++i) {
        const int32_t x = (addr % cols_) * 64 + (i % perSide) * o.cuSize;
        const int32_t y = (addr / cols_) * 64 + (i / perSide) * o.cuSize;
        const uint8_t kind = KindAt(x, y);
        for (int32_t uy = y / 4; uy < (y + o.cuSize) / 4; ++uy) {
          for (int32_t ux = x / 4; ux < (x + o.cuSize) / 4; ++ux) {
            const size_t u = UnitIndex(ux, uy);
            predMode_[u] = kind;
            cbf_[u] = ((ux ^ uy) & 2) != 0 ? 1 : 0;
            if (kind == kPredInter) {
              motion_[u].refIdx[0] = 0;
              motion_[u].mv[0] = static_cast<int32_t>(static_cast<uint16_t>(((x + y) / o.cuSize) % 3 * 4));
            }
          }
        }
      }
    }
  }

  // Runs, for the CTU at addr, what the row encoder runs after its search.
  void FilterCtu(uint32_t addr) {
    using namespace qze;
    CtuEncodeContext* t = ctu_.get();
    t->ctuAddr = addr;
    t->ctuX = static_cast<int32_t>(addr) % cols_;
    t->ctuY = static_cast<int32_t>(addr) / cols_;
    t->pelX = t->ctuX * 64;
    t->pelY = t->ctuY * 64;
    t->validWidth = o_.width - t->pelX < 64 ? o_.width - t->pelX : 64;
    t->validHeight = o_.height - t->pelY < 64 ? o_.height - t->pelY : 64;
    t->sao = &sao_[addr];
    t->recStrideY = preLf_.stride[0];
    t->recStrideC = preLf_.stride[1];
    t->recY = preLf_.origin[0] + t->pelY * preLf_.stride[0] + t->pelX;
    t->recU = preLf_.origin[1] + (t->pelY / 2) * preLf_.stride[1] + t->pelX / 2;
    t->recV = preLf_.origin[2] + (t->pelY / 2) * preLf_.stride[2] + t->pelX / 2;
    ResetSaoParam(t->sao);
    // Source of the CTU and the copy of its reconstruction.
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t s = c == 0 ? 0 : 1;
      const int32_t w = o_.width >> s;
      const int32_t size = 64 >> s;
      const std::vector<uint8_t>& src = c == 0 ? source.y : (c == 1 ? source.u : source.v);
      uint8_t* org = c == 0 ? t->orgY : (c == 1 ? t->orgU : t->orgV);
      for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
          const int32_t px = (t->pelX >> s) + x;
          const int32_t py = (t->pelY >> s) + y;
          org[y * size + x] = (px < w && py < (o_.height >> s)) ? src[static_cast<size_t>(py) * w + px] : 0;
        }
      }
      const FrameBuffer& dst = o_.sao ? preSao_ : rec_->planes;
      for (int32_t y = 0; y < size; ++y) {
        std::memcpy(dst.origin[c] + ((t->pelY >> s) + y) * dst.stride[c] + (t->pelX >> s),
                    preLf_.origin[c] + ((t->pelY >> s) + y) * preLf_.stride[c] + (t->pelX >> s),
                    static_cast<size_t>(size));
      }
    }
    const int32_t perSide = 64 / o_.cuSize;
    t->codedCuCount = 0;
    for (int32_t i = 0; i < perSide * perSide; ++i) {
      CuContext* cu = &cus_[static_cast<size_t>(i)];
      cu->pelX = t->pelX + (i % perSide) * o_.cuSize;
      cu->pelY = t->pelY + (i / perSide) * o_.cuSize;
      if (cu->pelX >= o_.width || cu->pelY >= o_.height) continue;
      cu->width = cu->height = o_.cuSize;
      cu->predMode = KindAt(cu->pelX, cu->pelY);
      cu->partMode = kPart2Nx2N;
      cu->tuSplit = o_.cuSize == 64 ? 1 : 0;
      t->codedCuList[t->codedCuCount++] = cu;
    }
    DeblockingFilterCtu(t);
    if (o_.sao) SampleAdaptiveOffsetCtu(t);
  }

  void FilterPictureOnce() {
    for (uint32_t a = 0; a < static_cast<uint32_t>(cols_ * rows_); ++a) FilterCtu(a);
  }

  // The final reconstruction as a picture.
  Yuv420 Output() const {
    Yuv420 out(o_.width, o_.height);
    CopyOut(rec_->planes, &out);
    return out;
  }
  // The deblocked picture (complete once every CTU is filtered; with SAO).
  Yuv420 Deblocked() const {
    Yuv420 out(o_.width, o_.height);
    CopyOut(preSao_, &out);
    return out;
  }
  // The reconstruction before any loop filter.
  Yuv420 PreLoopFilter() const {
    Yuv420 out(o_.width, o_.height);
    CopyOut(preLf_, &out);
    return out;
  }

  qze::CtuEncodeContext* ctu() { return ctu_.get(); }
  const std::vector<qze::SaoCtuParam>& saoParams() const { return sao_; }
  qze::FrameEncCtx* frame() { return frame_.get(); }
  Yuv420 source;

 private:
  uint8_t KindAt(int32_t x, int32_t y) const {
    if (!o_.mixedKinds) return qze::kPredIntra;
    const int32_t k = ((x / o_.cuSize) * 5 + (y / o_.cuSize) * 3) % 10;
    return k < 5 ? qze::kPredIntra : (k < 9 ? qze::kPredInter : qze::kPredPalette);
  }
  size_t UnitIndex(int32_t ux, int32_t uy) const {
    const size_t addr = static_cast<size_t>((uy >> 4) * cols_ + (ux >> 4));
    return addr * qze::kUnitsPerCtu + qze::g_rasterToZscan[(uy & 15) * 16 + (ux & 15)];
  }
  void MakePlanes(std::vector<uint8_t>* store, qze::FrameBuffer* fb) {
    const int32_t w = cols_ * 64;
    const int32_t h = rows_ * 64;
    const size_t y = static_cast<size_t>((w + 2 * kPad) * (h + 2 * kPad));
    const size_t c = static_cast<size_t>((w / 2 + kPad) * (h / 2 + kPad));
    store->assign(y + 2 * c, 128);
    fb->stride[0] = w + 2 * kPad;
    fb->stride[1] = fb->stride[2] = w / 2 + kPad;
    fb->origin[0] = store->data() + kPad * fb->stride[0] + kPad;
    fb->origin[1] = store->data() + y + (kPad / 2) * fb->stride[1] + kPad / 2;
    fb->origin[2] = store->data() + y + c + (kPad / 2) * fb->stride[2] + kPad / 2;
  }
  void CopyOut(const qze::FrameBuffer& fb, Yuv420* out) const {
    for (int32_t y = 0; y < o_.height; ++y) {
      std::memcpy(&out->y[static_cast<size_t>(y) * o_.width], fb.origin[0] + y * fb.stride[0],
                  static_cast<size_t>(o_.width));
    }
    for (int32_t y = 0; y < o_.height / 2; ++y) {
      std::memcpy(&out->u[static_cast<size_t>(y) * (o_.width / 2)], fb.origin[1] + y * fb.stride[1],
                  static_cast<size_t>(o_.width / 2));
      std::memcpy(&out->v[static_cast<size_t>(y) * (o_.width / 2)], fb.origin[2] + y * fb.stride[2],
                  static_cast<size_t>(o_.width / 2));
    }
  }

  Options o_;
  int32_t cols_ = 0;
  int32_t rows_ = 0;
  std::unique_ptr<qze::Qz265EncoderObject> enc_;
  std::unique_ptr<qze::FrameEncCtx> frame_;
  std::unique_ptr<qze::SliceEncCtx> slice_;
  std::unique_ptr<qze::CtuEncodeContext> ctu_;
  std::unique_ptr<qze::RecFrameBuffer> rec_;
  std::unique_ptr<qze::RecFrameBuffer> preLfFrame_;
  std::vector<uint8_t> planes_[3];
  qze::FrameBuffer preSao_{};
  qze::FrameBuffer preLf_{};
  std::vector<uint8_t> predMode_, qp_, cbf_, bsVer_, bsHor_;
  std::vector<qze::MvField> motion_;
  std::vector<qze::SaoCtuParam> sao_;
  std::vector<qze::CuContext> cus_;
};

}  // namespace qze_testing

#endif  // CODECS_SCREEN_ENCODER_TESTING_FILTER_PICTURE_H
