// Image scaling: a separable two-pass resampler (a horizontal pass to the
// new width, then a vertical pass to the new height) with one of four
// contribution filters in 8-bit fixed point, reached through the image's
// filter 1. The destination is always 24 bits.
//
// Parameters: "width" and "height" (16- or 32-bit integers, or a float or
// double factor of the source size), "type" (32-bit: 1 bilinear, 2 box,
// 3 Gaussian, 4 Hamming; another 32-bit value leaves the destination
// zero-filled; absent or of another type: bilinear).
//
// Each pass builds its contribution table once and shares it with every
// row or column; after that the passes allocate nothing per row.
#ifndef DATACONF_DOCFORMAT_MGE_SCALE_H
#define DATACONF_DOCFORMAT_MGE_SCALE_H

#include <cstdint>
#include <vector>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/docformat/mge_parameter.h"

class PLContribDef {
 public:
  explicit PLContribDef(double width) : m_dWidth(width) {}
  virtual ~PLContribDef() = default;
  virtual double Filter(double x) const = 0;
  double GetWidth() const { return m_dWidth; }

 protected:
  double m_dWidth;
};

class PLBilinearContribDef : public PLContribDef {
 public:
  PLBilinearContribDef() : PLContribDef(0.64) {}
  double Filter(double x) const override;
};
class PLBoxContribDef : public PLContribDef {
 public:
  PLBoxContribDef() : PLContribDef(0.5) {}
  double Filter(double x) const override;
};
class PLGaussianContribDef : public PLContribDef {
 public:
  PLGaussianContribDef() : PLContribDef(3.0) {}
  double Filter(double x) const override;
};
class PLHammingContribDef : public PLContribDef {
 public:
  PLHammingContribDef() : PLContribDef(3.0) {}
  double Filter(double x) const override;
};

// The weights of one output pixel: source pixels left to right
// (inclusive), weights in units of 1/256.
struct MgeContribution {
  int32_t left;
  int32_t right;
  int32_t* weights;  // window-size slots
};

// A contribution table for one pass of `source` pixels to `output` pixels.
class MgeContribTable {
 public:
  // False when memory is short.
  bool Build(const PLContribDef& filter, int32_t output, int32_t source);
  int32_t window() const { return window_; }
  int32_t length() const { return static_cast<int32_t>(entries_.size()); }
  const MgeContribution& operator[](int32_t i) const { return entries_[i]; }

 private:
  int32_t window_ = 0;
  std::vector<int32_t> weights_;
  std::vector<MgeContribution> entries_;
};

// The scaler over 3-byte blue-green-red pixels.
class C2PassScale {
 public:
  explicit C2PassScale(const PLContribDef* filter) : m_pFilter(filter) {}
  virtual ~C2PassScale() = default;
  // Scales rows of `sw` x `sh` pixels into rows of `dw` x `dh` pixels; the
  // destination stays untouched when memory is short.
  void Scale(const uint8_t* const* source, int32_t sw, int32_t sh, uint8_t* const* dest,
             int32_t dw, int32_t dh);

 private:
  void HorizScale(const uint8_t* const* source, int32_t sw, int32_t rows, uint8_t* const* dest,
                  int32_t dw, const MgeContribTable& table);
  void VertScale(const uint8_t* const* source, int32_t width, uint8_t* const* dest, int32_t dh,
                 const MgeContribTable& table);

  const PLContribDef* m_pFilter;
};

class CMgeImageFilter : public CMgeParameterMgr {
 public:
  virtual int32_t Apply(CMgeImage* source, CMgeImage* dest) = 0;
};

class CMgeImageFilterScale : public CMgeImageFilter {
 public:
  // 0, 5 for a null image, 6 when rows or memory are missing.
  int32_t Apply(CMgeImage* source, CMgeImage* dest) override;
};

#endif  // DATACONF_DOCFORMAT_MGE_SCALE_H
