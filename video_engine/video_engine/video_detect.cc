/*
 * Decides whether an I420 picture is black and owns the detectors that do it. VideoDetectImpl
 * checks the picture kind and that its detector exists, then forwards to VideoDetectorStub0. The
 * plain check wants flat planes first and then measures darkness over the luma plane; the sampled
 * check looks at random luma positions, or on request runs the darkness measure alone. The
 * detector pointers are shared state without a lock here, so switching a detector must not overlap
 * a check on the same object.
 */
#include "video_engine/video_engine/video_detect.h"

#include <cstdint>
#include <new>

#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

constexpr int kUniformThreshold = 24;
constexpr int kDarkLevel = 24;
// The comparison is strictly greater: 19 zeros in 20 samples give exactly this share and are not
// black, 20 are.
constexpr double kBlackShare = 0.95;

bool PictureUsable(const VideoDetectPicture& picture) {
  return picture.data != nullptr && picture.width > 0 && picture.height > 0 &&
         picture.width <= kVideoDetectMaxSide && picture.height <= kVideoDetectMaxSide;
}

int Diff(uint8_t a, uint8_t b) { return a > b ? a - b : b - a; }

// Every probe of a plane within the threshold of its reference sample.
bool PlaneUniform(const uint8_t* p, int64_t reference, const int64_t* probes, int count) {
  for (int i = 0; i < count; ++i) {
    if (Diff(p[reference], p[probes[i]]) >= kUniformThreshold) return false;
  }
  return true;
}

// The picture's planes look flat: four probes per plane near its corners
// and middle agree with the plane's first sample. Needs width and height of
// at least 4 (the callers check), so every index lies inside the picture.
bool Uniform(const uint8_t* p, int64_t w, int64_t n) {
  // n is the luma sample count, so U starts at n and V at n + n / 4. For 640 x 480, n is 307200, V
  // starts at 384000 and the last probe reads index 460799, the picture's final byte.
  const int64_t luma[] = {w - 1, n / 2 - 1, n - w - 1, n - 1};
  const int64_t u[] = {n + w - 1, n + n / 8 - 1, n + n / 4 - w - 1, n + n / 4 - 1};
  const int64_t v0 = n + n / 4;
  const int64_t v[] = {v0 + w - 1, v0 + n / 8 - 1, 3 * n / 2 - w - 1, 3 * n / 2 - 1};
  return PlaneUniform(p, 0, luma, 4) && PlaneUniform(p, n, u, 4) && PlaneUniform(p, v0, v, 4);
}

bool BlockAll(const uint8_t* luma, int64_t w, int64_t row, int64_t col, uint8_t value) {
  for (int64_t r = row; r < row + 4; ++r) {
    for (int64_t c = col; c < col + 4; ++c) {
      if (luma[r * w + c] != value) return false;
    }
  }
  return true;
}

// A small generator per thread for the sampled check: no lock, no
// allocation, and different threads do not share a state.
uint32_t NextRandom() {
  // The seed must not be zero, because these xor-shift steps would then return zero forever. Each
  // thread starts from the same seed.
  thread_local uint32_t state = 0x9E3779B9u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

double VideoDetectorStub0::DarknessMeasure(const uint8_t* luma, int32_t width, int32_t height) {
  if (luma == nullptr || width < 4 || height < 4) return 0.0;
  const int64_t w = width;
  int64_t visited = 0;
  int64_t below = 0;
  int64_t flat24 = 0;
  bool any_below = false;
  // Blocks of 4 x 4 overlap, 2 apart, and just the first sample of each is counted. An 8 x 8
  // picture has starts 0, 2 and 4 both ways, so visited is 9; eight dark ones give 0.89, not
  // enough for black.
  for (int64_t r = 0; r + 4 <= height; r += 2) {
    for (int64_t c = 0; c + 4 <= w; c += 2) {
      const uint8_t s = luma[r * w + c];
      // One block of pure zeros settles the measure at once, whatever the rest holds.
      if (s == 0 && BlockAll(luma, w, r, c, 0)) return 1.0;
      ++visited;
      if (s < kDarkLevel) {
        ++below;
        any_below = true;
        flat24 = 0;
      } else if (!any_below && s == kDarkLevel && BlockAll(luma, w, r, c, kDarkLevel)) {
        ++flat24;
      }
    }
  }
  // Once a sample below 24 was seen, visited is at least 1 and the result is the dark share.
  // Otherwise one block of exactly 24 gives 1.0, and a picture without such a block gives 0.0.
  if (any_below) return static_cast<double>(below) / static_cast<double>(visited);
  return flat24 > 0 ? 1.0 : 0.0;
}

void* VideoDetectorStub0::BlurredDetect(const VideoDetectPicture&) { return nullptr; }

int32_t VideoDetectorStub0::BlackDetect(const VideoDetectPicture& picture) {
  if (picture.videoType != kVideoDetectPictureI420 || !PictureUsable(picture)) return 0;
  // Fewer than 4 rows or columns measure no darkness: never black.
  if (picture.width < 4 || picture.height < 4) return 0;
  const int64_t n = static_cast<int64_t>(picture.width) * picture.height;
  // Flatness has to come first: a single zero block would otherwise make a detailed picture
  // measure 1.0.
  if (!Uniform(picture.data, picture.width, n)) return 0;
  return DarknessMeasure(picture.data, picture.width, picture.height) > kBlackShare ? 1 : 0;
}

int32_t VideoDetectorStub0::BlackDetectSampled(const VideoDetectPicture& picture,
                                               int32_t samples) {
  if (samples == kVideoDetectFullMeasure) {
    if (picture.videoType != kVideoDetectPictureI420 || !PictureUsable(picture)) return 0;
    return DarknessMeasure(picture.data, picture.width, picture.height) > kBlackShare ? 1 : 0;
  }
  if (samples <= 0) return 0;
  if (picture.videoType != kVideoDetectPictureI420 || !PictureUsable(picture)) return 0;
  int64_t zeros = 0;
  for (int32_t i = 0; i < samples; ++i) {
    // The size check above keeps both divisors above zero, and the remainders keep the index
    // inside the luma plane. Positions may repeat.
    const int64_t col = NextRandom() % static_cast<uint32_t>(picture.width);
    const int64_t row = NextRandom() % static_cast<uint32_t>(picture.height);
    if (picture.data[row * picture.width + col] == 0) ++zeros;
  }
  return static_cast<double>(zeros) / samples > kBlackShare ? 1 : 0;
}

int32_t VideoDetectRelease() { return 0; }

// nothrow leaves a pointer null when memory runs out; the checks then answer null or 0, and a
// later enabling tries again.
VideoDetectImpl::VideoDetectImpl()
    : m_AbnormalDection(new (std::nothrow) VideoDetectorStub0),
      detector1_(new (std::nothrow) VideoDetectorStub1) {}

VideoDetectImpl::~VideoDetectImpl() {
  delete m_AbnormalDection;
  delete detector1_;
}

void VideoDetectImpl::SetDetectType(const VideoDetectConfig& config) {
  if (config.detectType == kVideoDetectAbnormal) {
    if (config.enable != 0) {
      if (m_AbnormalDection == nullptr) m_AbnormalDection = new (std::nothrow) VideoDetectorStub0;
    } else {
      delete m_AbnormalDection;
      // Cleared because the checks, a later enabling and the destructor all look at this pointer.
      m_AbnormalDection = nullptr;
    }
  } else if (config.detectType == kVideoDetectSecond) {
    if (config.enable != 0) {
      if (detector1_ == nullptr) detector1_ = new (std::nothrow) VideoDetectorStub1;
    } else {
      delete detector1_;
      detector1_ = nullptr;
    }
  }
}

bool VideoDetectImpl::HasDetector(int32_t kind) const {
  if (kind == kVideoDetectAbnormal) return m_AbnormalDection != nullptr;
  if (kind == kVideoDetectSecond) return detector1_ != nullptr;
  return false;
}

void* VideoDetectImpl::BlurredDetect(const VideoDetectPicture& picture) {
  OXEV_TRACE(kTraceTypeModule, kTraceDebug, 0,
             "VideoDetectImpl::BlurredDetect  begin  m_AbnormalDection: 0x%08llx  videoType:%d",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_AbnormalDection)),
             picture.videoType);
  if (picture.videoType != kVideoDetectPictureI420 || m_AbnormalDection == nullptr) {
    return nullptr;
  }
  return m_AbnormalDection->BlurredDetect(picture);
}

int32_t VideoDetectImpl::BlackDetect(const VideoDetectPicture& picture) {
  if (picture.videoType != kVideoDetectPictureI420 || m_AbnormalDection == nullptr) return 0;
  return m_AbnormalDection->BlackDetect(picture);
}

int32_t VideoDetectImpl::BlackDetectEx(const VideoDetectPicture& picture, int32_t samples) {
  if (picture.videoType != kVideoDetectPictureI420 || m_AbnormalDection == nullptr) return 0;
  return m_AbnormalDection->BlackDetectSampled(picture, samples);
}

}  // namespace oxe_engine
