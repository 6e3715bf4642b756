/*
 * Blends each sample into a running average and then applies the upper bound, which Reset leaves
 * in place.
 */
#include "video_engine/video_coding/exp_filter.h"

#include <cmath>

namespace oxe_engine {

void VCMExpFilter::Reset(float alpha) {
  alpha_ = alpha;
  filtered_ = kValueEmpty;
}

float VCMExpFilter::Apply(float exponent, float sample) {
  if (filtered_ == kValueEmpty) {
    filtered_ = sample;
  } else {
    // With alpha_ 0.9 and exponent 2 the old value keeps weight 0.81 and the sample gets 0.19.
    const float a = exponent == 1.0f ? alpha_ : std::pow(alpha_, exponent);
    filtered_ = a * filtered_ + (1.0f - a) * sample;
  }
  if (max_ != kValueEmpty && filtered_ > max_) {
    filtered_ = max_;
  }
  return filtered_;
}

}  // namespace oxe_engine
