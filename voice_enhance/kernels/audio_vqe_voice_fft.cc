/*
 * Computes forward and inverse real FFTs and a 512-point complex FFT through a table of pass
 * functions, and supplies the plain versions of those passes. A forward call unpacks sample pairs
 * into split arrays, runs the complex passes and separates the result into real-signal bins; an
 * inverse call merges the bins first, runs the same forward passes and repacks with a sign flip.
 * The passes alternate between two buffers: the object's work area and the caller's scratch, or
 * two halves of the scratch for the 512-point transform. AudioVqeVoiceFftInit must succeed before
 * an object is used, while the twiddle plans are shared by all objects and only read once built.
 */
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kAlign = 64;
constexpr double kPi = 3.14159265358979323846;

// Rounds up to the next multiple of 64: 0x1010 becomes 0x1040, and 0x1040 stays. The caller's
// block needs up to 63 spare bytes for this. The mask is widened before the complement, since a
// 32-bit ~63 would zero the upper half of a 64-bit address.
float* AlignUp(void* p) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<float*>((v + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1));
}

// ---- Plain passes -------------------------------------------------------

void Radix4Plain(const float* xr, const float* xi, float* yr, float* yi,
                 const AudioVqeVoiceTwiddles* tw, uint32_t n, uint32_t s) {
  const uint32_t m = n / 4;
  for (uint32_t p = 0; p < m; ++p) {
    const float w1r = tw->w1r[p], w1i = tw->w1i[p];
    const float w2r = tw->w2r[p], w2i = tw->w2i[p];
    const float w3r = tw->w3r[p], w3i = tw->w3i[p];
    for (uint32_t q = 0; q < s; ++q) {
      // The four inputs lie a quarter of the data apart, but the outputs go side by side, which is
      // what removes the need for bit reversal. With n = 512, s = 1, p = 1 it reads 1, 129, 257,
      // 385 and writes 4 to 7. The output must therefore not overlap the input: p = 0 has already
      // written index 1 by then.
      const uint32_t i0 = q + s * p;
      const uint32_t i1 = q + s * (p + m);
      const uint32_t i2 = q + s * (p + 2 * m);
      const uint32_t i3 = q + s * (p + 3 * m);
      const float apcr = xr[i0] + xr[i2], apci = xi[i0] + xi[i2];
      const float amcr = xr[i0] - xr[i2], amci = xi[i0] - xi[i2];
      const float bpdr = xr[i1] + xr[i3], bpdi = xi[i1] + xi[i3];
      const float bmdr = xr[i1] - xr[i3], bmdi = xi[i1] - xi[i3];
      // Multiplying by -j or +j is only a swap of parts and a sign: t1 = amc - j bmd and t3 = amc
      // + j bmd.
      const float t1r = amcr + bmdi, t1i = amci - bmdr;
      const float t2r = apcr - bpdr, t2i = apci - bpdi;
      const float t3r = amcr - bmdi, t3i = amci + bmdr;
      const uint32_t o = q + s * 4 * p;
      yr[o] = apcr + bpdr;
      yi[o] = apci + bpdi;
      yr[o + s] = w1r * t1r - w1i * t1i;
      yi[o + s] = w1r * t1i + w1i * t1r;
      yr[o + 2 * s] = w2r * t2r - w2i * t2i;
      yi[o + 2 * s] = w2r * t2i + w2i * t2r;
      yr[o + 3 * s] = w3r * t3r - w3i * t3i;
      yi[o + 3 * s] = w3r * t3i + w3i * t3r;
    }
  }
}

// With n = 2 the only twiddle is 1, so no multiplication is needed.
void Radix2Plain(const float* xr, const float* xi, float* yr, float* yi,
                 uint32_t s) {
  for (uint32_t q = 0; q < s; ++q) {
    const float ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
    yr[q] = ar + br;
    yi[q] = ai + bi;
    yr[q + s] = ar - br;
    yi[q + s] = ai - bi;
  }
}

void DeinterleavePlain(const float* in, float* re, float* im, uint32_t count,
                       float imSign) {
  for (uint32_t i = 0; i < count; ++i) {
    re[i] = in[2 * i];
    im[i] = in[2 * i + 1] * imSign;
  }
}

void InterleavePlain(const float* re, const float* im, float* out,
                     uint32_t count, float imSign) {
  for (uint32_t i = 0; i < count; ++i) {
    out[2 * i] = re[i];
    out[2 * i + 1] = im[i] * imSign;
  }
}

void RealSplitPlain(const float* zr, const float* zi, const float* table,
                    float* out, uint32_t n) {
  const uint32_t half = n / 2;
  const uint32_t quarter = n / 4;
  const float z0r = zr[0], z0i = zi[0];
  // Z[0] holds the sum of the even samples in its real part and of the odd samples in its
  // imaginary part, so their sum is bin 0 and their difference bin N/2.
  out[0] = z0r + z0i;
  out[1] = 0.0f;
  out[2 * half] = z0r - z0i;
  out[2 * half + 1] = 0.0f;
  for (uint32_t k = 1; k <= quarter; ++k) {
    const uint32_t j = half - k;
    // (er, ei) is the spectrum of the even samples. (orr, oi) is j times that of the odd samples,
    // which is why the rotated product (tr, ti) enters below multiplied by -j.
    const float er = 0.5f * (zr[k] + zr[j]);
    const float ei = 0.5f * (zi[k] - zi[j]);
    const float orr = 0.5f * (zr[k] - zr[j]);
    const float oi = 0.5f * (zi[k] + zi[j]);
    const float wr = table[2 * (k - 1)];
    const float wi = table[2 * (k - 1) + 1];
    const float tr = wr * orr - wi * oi;
    const float ti = wr * oi + wi * orr;
    out[2 * k] = er + ti;
    out[2 * k + 1] = ei - tr;
    // Bin N/2 - k comes from the same terms by conjugate symmetry. At k = N/4 both indices are
    // equal and this second write is the one that stays.
    out[2 * j] = er - ti;
    out[2 * j + 1] = -(ei + tr);
  }
}

void RealMergePlain(const float* in, const float* table, float* zr, float* zi,
                    uint32_t n) {
  const uint32_t half = n / 2;
  const uint32_t quarter = n / 4;
  // The imaginary parts of bins 0 and N/2 are not read, so whatever they hold has no effect.
  const float x0 = in[0], xm = in[2 * half];
  zr[0] = x0 + xm;
  zi[0] = -(x0 - xm);
  for (uint32_t k = 1; k <= quarter; ++k) {
    const uint32_t j = half - k;
    const float pr = in[2 * k], pi = in[2 * k + 1];
    const float qr = in[2 * j], qi = in[2 * j + 1];
    // Undoes the split without its factors of 0.5: s is twice the even part, and u is d times the
    // conjugate twiddle. That leftover 2, times the N/2 gain of the unscaled complex transform,
    // gives the overall scale N.
    const float sr = pr + qr, si = pi - qi;
    const float dr = pr - qr, di = pi + qi;
    const float wr = table[2 * (k - 1)];
    const float wi = table[2 * (k - 1) + 1];
    const float ur = wr * dr + wi * di;
    const float ui = wr * di - wi * dr;
    zr[k] = sr - ui;
    zi[k] = -(si + ur);
    zr[j] = sr + ui;
    zi[j] = si - ur;
  }
}

// ---- Plans --------------------------------------------------------------

struct PlanStore {
  AudioVqeVoiceCfftPlan plans[3];
  // Per pass 6 arrays of n/4 floats; the passes of one size sum to < P/3.
  float storage[3][6 * (512 / 3 + 4)];
};

// The plan keeps pointers into `storage`, so the two must live equally long. For 512 points the
// passes have m = 128, 32, 8 and 2, which is 170 entries in each of six arrays, or 1,020 of the
// 1,044 floats reserved.
void BuildPlan(AudioVqeVoiceCfftPlan* plan, float* storage, uint32_t points) {
  plan->points = points;
  plan->radix4Passes = 0;
  uint32_t n = points;
  float* cursor = storage;
  while (n >= 4) {
    const uint32_t m = n / 4;
    AudioVqeVoiceTwiddles& tw = plan->twiddles[plan->radix4Passes++];
    float* arrays[6];
    for (int a = 0; a < 6; ++a) {
      arrays[a] = cursor;
      cursor += m;
    }
    for (uint32_t p = 0; p < m; ++p) {
      for (int k = 1; k <= 3; ++k) {
        // The angle is worked out in double and rounded to float once per factor, so no error
        // builds up along the table.
        const double angle = -2.0 * kPi * static_cast<double>(k * p) / static_cast<double>(n);
        arrays[2 * (k - 1)][p] = static_cast<float>(std::cos(angle));
        arrays[2 * (k - 1) + 1][p] = static_cast<float>(std::sin(angle));
      }
    }
    tw.w1r = arrays[0];
    tw.w1i = arrays[1];
    tw.w2r = arrays[2];
    tw.w2i = arrays[3];
    tw.w3r = arrays[4];
    tw.w3i = arrays[5];
    n /= 4;
  }
  // What remains of n is 1 or 2: 256 divides down to 1, while 128 and 512 leave 2 and need the
  // extra pass.
  plan->radix2Last = (n == 2);
}

const PlanStore& Plans() {
  // Initialisation of a function-local static runs once even when several threads arrive together.
  // The store itself is static too, so the pointers inside the plans stay valid until the program
  // ends.
  static const PlanStore* store = [] {
    static PlanStore s;
    BuildPlan(&s.plans[0], s.storage[0], 128);
    BuildPlan(&s.plans[1], s.storage[1], 256);
    BuildPlan(&s.plans[2], s.storage[2], 512);
    return &s;
  }();
  return *store;
}

// Runs every pass of `plan`, ping-ponging between (ar, ai) and (br, bi);
// answers where the result landed.
void RunComplex(const AudioVqeVoiceFftKernelTable& k,
                const AudioVqeVoiceCfftPlan& plan, float* ar, float* ai,
                float* br, float* bi, float** rr, float** ri) {
  float* xr = ar;
  float* xi = ai;
  float* yr = br;
  float* yi = bi;
  // n * s stays equal to the point count, and n follows the order in which BuildPlan laid down the
  // twiddles. For 128 points (n, s) runs (128, 1), (32, 4), (8, 16), then the radix-2 pass has s =
  // 64.
  uint32_t n = plan.points;
  uint32_t s = 1;
  for (uint32_t t = 0; t < plan.radix4Passes; ++t) {
    k.radix4(xr, xi, yr, yi, &plan.twiddles[t], n, s);
    std::swap(xr, yr);
    std::swap(xi, yi);
    n /= 4;
    s *= 4;
  }
  if (plan.radix2Last) {
    k.radix2(xr, xi, yr, yi, s);
    std::swap(xr, yr);
    std::swap(xi, yi);
  }
  *rr = xr;
  *ri = xi;
}

// Half of each accepted size has a plan, so an initialised object never holds a null one.
bool ValidSize(uint32_t n) { return n == 256 || n == 512 || n == 1024; }

}  // namespace

void AudioVqeVoiceFillFftKernelsPlain(AudioVqeVoiceFftKernelTable* t) {
  t->radix4 = Radix4Plain;
  t->radix2 = Radix2Plain;
  t->deinterleave = DeinterleavePlain;
  t->interleave = InterleavePlain;
  t->realSplit = RealSplitPlain;
  t->realMerge = RealMergePlain;
}

const AudioVqeVoiceCfftPlan* AudioVqeVoiceCfftPlanGet(uint32_t points) {
  switch (points) {
    case 128:
      return &Plans().plans[0];
    case 256:
      return &Plans().plans[1];
    case 512:
      return &Plans().plans[2];
    default:
      return nullptr;
  }
}

uint32_t AudioVqeVoiceFftMemSize(uint32_t n) {
  // n floats of work, n/2 floats of table and one alignment allowance for each: 2,048 + 1,024 +
  // 128 = 3,200 bytes for n = 512.
  return (n / 2) * 8 + (n / 4) * 8 + 2 * kAlign;
}

uint32_t AudioVqeVoiceFftScratchSize(uint32_t n) { return n * 4 + kAlign; }

uint32_t AudioVqeVoiceCfft512ScratchSize() { return 4 * 512 * 4 + kAlign; }

int32_t AudioVqeVoiceFftInit(uint32_t n, AudioVqeVoiceFftObject* object,
                             void* memory, uint32_t memSize) {
  // Both checks come before the first write, so a failed call leaves the object and the memory
  // untouched.
  if (object == nullptr || memory == nullptr || !ValidSize(n)) return -1;
  if (memSize < AudioVqeVoiceFftMemSize(n)) return -2;
  std::memset(object, 0, sizeof(*object));
  object->size = n;
  object->work = AlignUp(memory);
  std::memset(object->work, 0, (n / 2) * 8);
  object->table = AlignUp(object->work + n);
  // Entry i is stored at i - 1 because the factor for i = 0 is 1 and bin 0 is handled apart; the
  // split and merge loops index with the same offset.
  for (uint32_t i = 1; i <= n / 4; ++i) {
    const double angle = -kPi * static_cast<double>(i) / static_cast<double>(n / 2);
    object->table[2 * (i - 1)] = static_cast<float>(std::cos(angle));
    object->table[2 * (i - 1) + 1] = static_cast<float>(std::sin(angle));
  }
  object->plan = AudioVqeVoiceCfftPlanGet(n / 2);
  return 0;
}

void AudioVqeVoiceFftWith(const AudioVqeVoiceFftKernelTable& k, float* output,
                          const float* input, AudioVqeVoiceFftObject* object,
                          void* scratch) {
  const uint32_t half = object->size / 2;
  object->input = input;
  object->output = output;
  object->scratch = AlignUp(scratch);
  float* ar = object->work;
  float* ai = object->work + half;
  float* br = object->scratch;
  float* bi = object->scratch + half;
  // The input is read completely by the first step, so output may alias it.
  k.deinterleave(input, ar, ai, half, 1.0f);
  float* zr;
  float* zi;
  // The number of passes decides the buffer: N = 256 and 512 take four and end in the work area, N
  // = 1,024 takes five and ends in scratch. Later steps must use the returned pointers.
  RunComplex(k, *object->plan, ar, ai, br, bi, &zr, &zi);
  k.realSplit(zr, zi, object->table, output, object->size);
}

void AudioVqeVoiceIfftWith(const AudioVqeVoiceFftKernelTable& k, float* output,
                           const float* input, AudioVqeVoiceFftObject* object,
                           void* scratch) {
  const uint32_t half = object->size / 2;
  object->input = input;
  object->output = output;
  object->scratch = AlignUp(scratch);
  float* ar = object->work;
  float* ai = object->work + half;
  float* br = object->scratch;
  float* bi = object->scratch + half;
  // The inverse is the conjugate of the forward transform of the conjugate.
  k.realMerge(input, object->table, ar, ai, object->size);
  float* rr;
  float* ri;
  RunComplex(k, *object->plan, ar, ai, br, bi, &rr, &ri);
  // The minus sign is the closing conjugation; the opening one is already in the output of
  // realMerge.
  k.interleave(rr, ri, output, half, -1.0f);
}

void AudioVqeVoiceFft(float* output, const float* input,
                      AudioVqeVoiceFftObject* object, void* scratch) {
  AudioVqeVoiceFftWith(AudioVqeVoiceKernels().fft, output, input, object, scratch);
}

void AudioVqeVoiceIfft(float* output, const float* input,
                       AudioVqeVoiceFftObject* object, void* scratch) {
  AudioVqeVoiceIfftWith(AudioVqeVoiceKernels().fft, output, input, object, scratch);
}

void AudioVqeVoiceCfft512(float* output, const float* input,
                          const AudioVqeVoiceCfftPlan* plan, void* scratch) {
  if (plan == nullptr) plan = AudioVqeVoiceCfftPlanGet(512);
  const AudioVqeVoiceFftKernelTable& k = AudioVqeVoiceKernels().fft;
  float* base = AlignUp(scratch);
  // With no object to lend a work area, scratch holds both buffers, 4 * 512 floats in all. The
  // offsets are fixed, so the plan has to be one of 512 points.
  float* ar = base;
  float* ai = base + 512;
  float* br = base + 1024;
  float* bi = base + 1536;
  k.deinterleave(input, ar, ai, 512, 1.0f);
  float* rr;
  float* ri;
  RunComplex(k, *plan, ar, ai, br, bi, &rr, &ri);
  k.interleave(rr, ri, output, 512, 1.0f);
}
