// A one-pole exponential smoothing filter over 32-bit floats. The frame
// dropper, the media optimisation and the protection methods keep running
// averages of frame sizes, rates and loss values with it. Not thread-safe:
// each owner guards its filters with its own lock.
#ifndef VIDEO_ENGINE_VIDEO_CODING_EXP_FILTER_H
#define VIDEO_ENGINE_VIDEO_CODING_EXP_FILTER_H

namespace oxe_engine {

class VCMExpFilter {
 public:
  // `max` bounds every filtered value from above; -1 means unbounded.
  explicit VCMExpFilter(float alpha, float max = kValueEmpty)
      : alpha_(alpha), filtered_(kValueEmpty), max_(max) {}

  // Sets the smoothing base and empties the filter.
  void Reset(float alpha);
  // Feeds one sample; the filter's weight is alpha^exponent, so an owner that
  // missed n sample periods passes n. Answers the new filtered value. An empty
  // filter takes the sample as it is.
  float Apply(float exponent, float sample);
  // Changes the smoothing base, keeping the filtered value.
  void UpdateBase(float alpha) { alpha_ = alpha; }
  // The filtered value, -1 while empty.
  float Value() const { return filtered_; }

  static constexpr float kValueEmpty = -1.0f;

 private:
  float alpha_;
  float filtered_;
  float max_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_EXP_FILTER_H
