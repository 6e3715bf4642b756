/*
 * Rates call quality with an E-model calculation: codec, loss, delay and terminal parameters
 * become a rating R and a MOS in thousandths. OXE_MOS_Calc copies the input into a Params with
 * defaults in place of unset or out-of-range fields, rates the two whole loss percentages around
 * the given loss, and blends the results by the fraction between them. Each rating subtracts delay
 * and codec impairments from a base that is either fixed or, in full mode, worked out from the
 * terminal parameters. OXE_MOS_Init must run first, because the mode is read from the object it
 * clears.
 */
#include "audio_engine/vqm/oxe_mos.h"

#include <math.h>
#include <string.h>

namespace {

constexpr int32_t kMaxLossHundredths = 10000;
// A caller's correction array needs this many entries: one for each of 0 to 3 % loss and a last
// one for 4 % and above.
constexpr int32_t kCorrectionEntries = 5;
// Truncation makes full scale land just short: 1300 tenths * 25206 >> 15 is 999, not 1000.
constexpr int32_t kWbScaleQ15 = 25206;  // 100 / 130

const int8_t kIe[OXE_MOS_CODEC_COUNT] = {
    2,  23, 20, 44, 28, 16, 12, 20, 15, 10, 19, 28, 10, 25, 20, 10, 21, 6,  24,
    6,  10, 21, 28, 31, 43, 36, 27, 26, 24, 23, 22, 21, 21, 27, 25, 22, 20, 18,
    17, 13, 10, 21, 26, 18, 38, 33, 23, 19, 15, 9,  9,  7,  4,  39, 19, 19};

// Loss robustness rows (1/256) the engine relies on; other indices use a
// generic robustness of 10.
const uint16_t kBplIndex10[OXE_MOS_BPL_POINTS] = {
    4922, 4475, 4793, 5059, 4956, 5370, 5658, 5828, 6055, 6153, 6449,
    6751, 7069, 7253, 7290, 7332, 7488, 7656, 7840, 7918, 7951};
constexpr int32_t kBplGeneric = 2560;

// Returns robustness in 1/256 and needs p >= 0, since p indexes a table. Loss above 20 % is rated
// as 20 %, the last point of the curves. Codec 19 at 15 % gives 842 - 320 * 6 / 11 = 668.
int32_t Bpl(int32_t codec, int32_t p) {
  if (p > 20) p = 20;
  switch (codec) {
    case 7:
      // With zero robustness the loss cancels out in IeEff, so above 4 % and without burstiness
      // the impairment jumps to its ceiling of 95.
      return p <= 4 ? 256 : 0;
    case 10:
      return kBplIndex10[p];
    case 19:  // rises to 842 at 9 %, then falls to 522 at 20 %
      return p <= 9 ? 256 + (842 - 256) * p / 9 : 842 - (842 - 522) * (p - 9) / 11;
    case 53:  // falls from 5258 at 1 % to 1978 at 20 %
      return p <= 1 ? 5258 : 5258 - (5258 - 1978) * (p - 1) / 19;
    default:
      return kBplGeneric;
  }
}

// The result also selects the rating cap (130 or 100), the base rating, and whether burstiness
// counts.
bool IsWideband(int32_t codec) {
  return (codec >= 19 && codec <= 32) || (codec >= 44 && codec <= 53);
}

// A validated copy of the input, every field in range and in its natural unit.
struct Params {
  int32_t t, tr, ta, codec, slr, rlr, ds, dr, stmr, telr, wepl, nc, ps, pr, nfor;
  int32_t qdu, burstR;
};

// An unset value is accepted and takes the default. An out-of-range one takes the default too but
// returns false, so the caller can note an error and still go on with a usable number.
template <typename V>
bool Check(V value, V unset, int32_t lo, int32_t hi, int32_t def, int32_t* out) {
  if (value == unset) {
    *out = def;
    return true;
  }
  if (value < lo || value > hi) {
    *out = def;
    return false;
  }
  *out = value;
  return true;
}

void SetComponent(OXE_MOS* mos, int32_t index, double value) {
  // Saturates before the cast, because converting an out-of-range double to int8_t is undefined.
  // The fraction is dropped toward zero.
  double v = value;
  if (v > 127.0) v = 127.0;
  if (v < -128.0) v = -128.0;
  mos->components[index] = static_cast<int8_t>(v);
}

void Step(OXE_MOS_Progress* progress, int32_t offset) {
  if (progress != nullptr) {
    progress->current = offset < 0 ? -1 : progress->base + offset;
  }
}

// Delay impairment of the absolute one-way delay.
double Idd(int32_t ta) {
  // The curve below is also 0 at 100, so there is no step here. At 200, x is 1 and the impairment
  // is about 3.
  if (ta <= 100) return 0.0;
  const double x = log2(ta / 100.0);
  const double v = 25.0 * (pow(1.0 + pow(x, 6), 1.0 / 6) -
                           3.0 * pow(1.0 + pow(x / 3.0, 6), 1.0 / 6) + 2.0);
  return v < 0.0 ? 0.0 : v;
}

// Moves from the codec's own impairment toward 95 as loss grows. Codec 0 at 5 % without bursts: 2
// + 93 * 5 / (5 + 10) = 33.
double IeEff(const Params& p, int32_t lossPercent, bool wideband) {
  const double ie = kIe[p.codec];
  if (lossPercent <= 0) return ie;
  // burstR is in 1/128, so 128 means random loss. Larger values shrink the denominator and raise
  // the impairment.
  const double burst = wideband ? 1.0 : p.burstR / 128.0;
  const double denom = lossPercent / burst + Bpl(p.codec, lossPercent) / 256.0;
  return ie + (95.0 - ie) * lossPercent / denom;
}

struct Rating {
  int32_t r10;         // with delay impairment, tenths
  int32_t r10NoDelay;  // without
};

// Returns tenths between 0 and maxR * 10, so later integer steps never see a negative rating.
int32_t ToR10(double r, int32_t maxR) {
  if (r < 0.0) return 0;
  // A hair of slack so that ratings like 93.2 - 19 land on 742, not 741.
  int32_t r10 = static_cast<int32_t>(r * 10.0 + 1e-6);
  return r10 > maxR * 10 ? maxR * 10 : r10;
}

// Ro - Is and Id - Idd of the full G.107 rating from the terminal parameters.
void FullRating(OXE_MOS* mos, const Params& p, bool wideband, double* roMinusIs,
                double* idNoIdd, OXE_MOS_Progress* progress) {
  Step(progress, 1);
  const double slr = p.slr, rlr = p.rlr, ds = p.ds, dr = p.dr, stmr = p.stmr;
  const double telr = p.telr, wepl = p.wepl, t = p.t, tr = p.tr;
  // Both noise levels are held 90 lower so that 35 to 85 fits a signed byte; this restores them.
  const double ps = p.ps + 90.0, pr = p.pr + 90.0;
  const double olr = slr + rlr;
  const double nosQuad = wideband ? 0.0 : 0.004;
  const double nos = ps - slr - ds - 100.0 + nosQuad * (ps - olr - ds - 14.0) * (ps - olr - ds - 14.0);
  const double lstr = stmr + dr;
  const double pre = pr + 10.0 * log10(1.0 + pow(10.0, (10.0 - lstr) / 10.0));
  const double nor = rlr - 121.0 + pre + 0.008 * (pre - 35.0) * (pre - 35.0);
  const double nfo = p.nfor + rlr;
  // Noise sources add as powers, not decibels, hence the conversion there and back.
  const double no = 10.0 * log10(pow(10.0, p.nc / 10.0) + pow(10.0, nos / 10.0) +
                                 pow(10.0, nor / 10.0) + pow(10.0, nfo / 10.0));
  const double ro = (wideband ? 20.0 : 15.0) - 1.5 * (slr + no);

  Step(progress, 2);
  const double xolr = olr + 0.2 * (64.0 + no - rlr);
  const double iolr = 20.0 * (pow(1.0 + pow(xolr / 8.0, 8), 1.0 / 8) - xolr / 8.0);
  // Talker echo joins the sidetone here and fades with delay: at t = 0 the factor is 1, so it
  // counts in full.
  const double stmro = -10.0 * log10(pow(10.0, -stmr / 10.0) + exp(-t / 4.0) * pow(10.0, -telr / 10.0));
  const double ist = 12.0 * pow(1.0 + pow((stmro - 13.0) / 6.0, 8), 1.0 / 8) -
                     28.0 * pow(1.0 + pow((stmro + 1.0) / 19.4, 35), 1.0 / 35) -
                     13.0 * pow(1.0 + pow((stmro - 3.0) / 33.0, 13), 1.0 / 13) + 29.0;
  // The check on qdu guarantees at least 1, which keeps the logarithm finite; 1 gives q = 37.
  const double q = 37.0 - 15.0 * log10(static_cast<double>(p.qdu));
  const double g = 1.07 + 0.258 * q + 0.0602 * q * q;
  const double y = (ro - 100.0) / 15.0 + 46.0 / 8.4 - g / 9.0;
  const double z = 46.0 / 30.0 - g / 40.0;
  const double iq = 15.0 * log10(1.0 + pow(10.0, y) + pow(10.0, z));
  const double is = iolr + ist + iq;

  Step(progress, 3);
  double idte = 0.0;
  // t is a whole number, so only zero delay skips the talker echo term.
  if (t >= 1.0) {
    const double roe = -1.5 * (no - rlr);
    const double terv = telr - 40.0 * log10((1.0 + t / 10.0) / (1.0 + t / 150.0)) + 6.0 * exp(-0.3 * t * t);
    const double re = 80.0 + 2.5 * (terv - 14.0);
    idte = ((roe - re) / 2.0 + sqrt((roe - re) * (roe - re) / 4.0 + 100.0) - 1.0) * (1.0 - exp(-t));
  }
  // The added 1 keeps the negative power finite when tr is 0.
  const double rle = 10.5 * (wepl + 7.0) * pow(tr + 1.0, -0.25);
  // A smooth form of max(ro - rle, 0): it is 13 when both are equal and stays positive when rle is
  // larger.
  const double idle = (ro - rle) / 2.0 + sqrt((ro - rle) * (ro - rle) / 4.0 + 169.0);

  // These bytes are rounded copies for reporting. The rating uses the unrounded values returned
  // through the pointers.
  SetComponent(mos, OXE_MOS_C_RO, ro);
  SetComponent(mos, OXE_MOS_C_NO, no);
  SetComponent(mos, OXE_MOS_C_IS, is);
  SetComponent(mos, OXE_MOS_C_IOLR, iolr);
  SetComponent(mos, OXE_MOS_C_IST, ist);
  SetComponent(mos, OXE_MOS_C_IQ, iq);
  SetComponent(mos, OXE_MOS_C_IDTE, idte);
  SetComponent(mos, OXE_MOS_C_IDLE, idle);
  *roMinusIs = ro - is;
  *idNoIdd = idte + idle;
}

}  // namespace

extern "C" {

// No table entry is negative, so -1 can only mean an unknown codec.
int32_t OXE_MOS_CodecIe(int32_t codec) {
  return codec < 0 || codec >= OXE_MOS_CODEC_COUNT ? -1 : kIe[codec];
}

int32_t OXE_MOS_CodecBpl(int32_t codec, int32_t lossPercent) {
  if (codec < 0 || codec >= OXE_MOS_CODEC_COUNT || lossPercent < 0) return -1;
  return Bpl(codec, lossPercent);
}

int32_t OXE_MOS_IsWideband(int32_t codec) { return IsWideband(codec) ? 1 : 0; }

// Marks every field as not given, so a caller can fill in just what it knows. Unset loss counts as
// no loss, and a null correction adds nothing.
void OXE_MOS_InputUnset(OXE_MOS_Input* in) {
  if (in == nullptr) return;
  in->t = in->tr = in->ta = OXE_MOS_UNSET16;
  in->codec = in->slr = OXE_MOS_UNSET8;
  in->rlr = in->ds = in->dr = OXE_MOS_UNSET8;
  in->stmr = in->telr = in->wepl = OXE_MOS_UNSET8;
  in->nc = in->ps = in->pr = OXE_MOS_UNSET8;
  in->a = OXE_MOS_UNSET8;
  in->nfor = OXE_MOS_UNSET8;
  in->delay2 = OXE_MOS_UNSET16;
  in->correction = nullptr;
  in->ppl = OXE_MOS_UNSET16;
  in->qdu = in->burstR = OXE_MOS_UNSET8;
}

int32_t OXE_MOS_Init(OXE_MOS* mos, const OXE_MOS_Options* options) {
  if (mos == nullptr) return OXE_MOS_ERR_NULL_OBJECT;
  memset(mos, 0, sizeof(*mos));
  mos->guard0 = mos->guard1 = mos->guard2 = OXE_MOS_GUARD;
  // Without options the object stays zeroed, which selects the fixed default terminal.
  if (options != nullptr) {
    mos->fullMode = options->fullMode;
    mos->option2 = options->option2;
  }
  return OXE_MOS_OK;
}

// Validates `in` into `p`; the code of the last failed check, in rising
// precedence, or 0.
static int32_t OXE_MOS_CheckParams(const OXE_MOS_Input* in, bool fullMode, Params* p) {
  // A later failure overwrites an earlier one: a bad t together with a bad codec reports the
  // codec.
  int32_t code = 0;
  // Takes the values of delay2 and a, which are checked for range but do not enter the rating.
  int32_t unused = 0;
  if (!Check<uint16_t>(in->t, OXE_MOS_UNSET16, 0, 500, 0, &p->t)) code = OXE_MOS_ERR_T;
  if (!Check<uint16_t>(in->tr, OXE_MOS_UNSET16, 0, 1000, 0, &p->tr)) code = OXE_MOS_ERR_TR;
  // Too long a delay is capped at 500 without an error, unlike the other fields.
  p->ta = in->ta == OXE_MOS_UNSET16 ? 0 : (in->ta > 500 ? 500 : in->ta);
  if (!Check<uint16_t>(in->delay2, OXE_MOS_UNSET16, 0, 50, 0, &unused)) code = OXE_MOS_ERR_DELAY2;
  // Falling back to codec 0 keeps the later lookup in kIe within bounds.
  if (!Check<uint8_t>(in->codec, OXE_MOS_UNSET8, 0, OXE_MOS_CODEC_COUNT - 1, 0, &p->codec)) {
    code = OXE_MOS_ERR_CODEC;
  }
  if (!Check<uint8_t>(in->a, OXE_MOS_UNSET8, 0, 20, 0, &unused)) code = OXE_MOS_ERR_A;
  if (!Check<uint8_t>(in->qdu, OXE_MOS_UNSET8, 1, 14, 1, &p->qdu)) code = OXE_MOS_ERR_QDU;
  if (!Check<uint8_t>(in->burstR, OXE_MOS_UNSET8, 128, 255, 128, &p->burstR)) {
    code = OXE_MOS_ERR_BURSTR;
  }
  p->slr = 8; p->rlr = 2; p->ds = 3; p->dr = 3; p->stmr = 15; p->telr = 65; p->wepl = 110;
  p->nc = -70; p->ps = 35 - 90; p->pr = 35 - 90; p->nfor = -64;
  // Outside full mode the terminal fields are not examined, so bad values there raise no error.
  if (fullMode) {
    if (!Check<uint8_t>(in->slr, OXE_MOS_UNSET8, 0, 18, 8, &p->slr)) code = OXE_MOS_ERR_SLR;
    if (!Check<int8_t>(in->rlr, OXE_MOS_UNSET8, -5, 14, 2, &p->rlr)) code = OXE_MOS_ERR_RLR;
    if (!Check<int8_t>(in->ds, OXE_MOS_UNSET8, -3, 3, 3, &p->ds)) code = OXE_MOS_ERR_DS;
    if (!Check<int8_t>(in->dr, OXE_MOS_UNSET8, -3, 3, 3, &p->dr)) code = OXE_MOS_ERR_DR;
    if (!Check<uint8_t>(in->stmr, OXE_MOS_UNSET8, 10, 20, 15, &p->stmr)) code = OXE_MOS_ERR_STMR;
    if (!Check<uint8_t>(in->telr, OXE_MOS_UNSET8, 5, 65, 65, &p->telr)) code = OXE_MOS_ERR_TELR;
    if (!Check<uint8_t>(in->wepl, OXE_MOS_UNSET8, 5, 110, 110, &p->wepl)) code = OXE_MOS_ERR_WEPL;
    if (!Check<int8_t>(in->nc, OXE_MOS_UNSET8, -80, -40, -70, &p->nc)) code = OXE_MOS_ERR_NC;
    if (!Check<int8_t>(in->ps, OXE_MOS_UNSET8, 35 - 90, 85 - 90, 35 - 90, &p->ps)) code = OXE_MOS_ERR_PS;
    if (!Check<int8_t>(in->pr, OXE_MOS_UNSET8, 35 - 90, 85 - 90, 35 - 90, &p->pr)) code = OXE_MOS_ERR_PR;
    if (!Check<int8_t>(in->nfor, OXE_MOS_UNSET8, -80, -32, -64, &p->nfor)) code = OXE_MOS_ERR_NFOR;
  }
  return code;
}

// One rating at a whole loss percentage.
static Rating OXE_MOS_CalcOnce(OXE_MOS* mos, const Params& p, int32_t lossPercent,
                               OXE_MOS_Progress* progress) {
  Step(progress, 4);
  const bool wideband = IsWideband(p.codec);
  const int32_t maxR = wideband ? 130 : 100;
  const double ieEff = IeEff(p, lossPercent, wideband);
  const double idd = Idd(p.ta);
  Rating rating;
  if (mos->fullMode != 0) {
    double roMinusIs = 0.0, idRest = 0.0;
    FullRating(mos, p, wideband, &roMinusIs, &idRest, progress);
    SetComponent(mos, OXE_MOS_C_ID, idRest + idd);
    rating.r10 = ToR10(roMinusIs - idRest - idd - ieEff, maxR);
    // Leaves out the echo impairments as well as the delay curve.
    rating.r10NoDelay = ToR10(roMinusIs - ieEff, maxR);
  } else {
    // Ro - Is of the default terminal, in tenths so 93.2 stays exact.
    const int32_t base10 = wideband ? 1290 : 932;
    // With codec 1, no loss and a delay up to 100, this is (932 - 230) / 10 = 70.2, stored as 702.
    rating.r10 = ToR10((base10 - 10.0 * (idd + ieEff)) / 10.0, maxR);
    rating.r10NoDelay = ToR10((base10 - 10.0 * ieEff) / 10.0, maxR);
  }
  // Each pass overwrites these, so after a two-point calculation they describe the higher loss
  // percentage.
  SetComponent(mos, OXE_MOS_C_IDD, idd);
  SetComponent(mos, OXE_MOS_C_IEEFF, ieEff);
  return rating;
}

// Integer form of the cubic from R to MOS: 932 gives 1000 + 3262 + 147 = 4409. Low ratings can dip
// below 1000, as 50 gives 993, so the caller has to clamp.
static int32_t MosFromR10(int32_t r10, bool wideband) {
  const int64_t r = wideband ? (static_cast<int64_t>(r10) * kWbScaleQ15) >> 15 : r10;
  return static_cast<int32_t>(1000 + 35 * r / 10 + (r * (r - 600) * (1000 - r) * 7) / 1000000);
}

static int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

int32_t OXE_MOS_Calc(OXE_MOS* mos, const OXE_MOS_Input* in, OXE_MOS_Output* out,
                     OXE_MOS_Progress* progress) {
  if (mos == nullptr) return OXE_MOS_ERR_NULL_OBJECT;
  if (in == nullptr) return OXE_MOS_ERR_NULL_INPUT;
  if (out == nullptr) return OXE_MOS_ERR_NULL_OUTPUT;
  const int32_t ppl = in->ppl == OXE_MOS_UNSET16 ? 0 : in->ppl;
  if (ppl > kMaxLossHundredths) return OXE_MOS_ERR_PPL;
  if (in->correction != nullptr) {
    for (int32_t i = 0; i < kCorrectionEntries; ++i) {
      if (in->correction[i] > 1000) {
        // Clears the bad entry in the caller's own array and stops before anything is written to
        // `out`; a repeated call gets past this entry.
        in->correction[i] = 0;
        return OXE_MOS_ERR_A;
      }
    }
  }
  Params p;
  // A failed check does not stop the calculation: `out` is filled using defaults and the code is
  // returned at the end.
  const int32_t code = OXE_MOS_CheckParams(in, mos->fullMode != 0, &p);
  const bool wideband = IsWideband(p.codec);
  const int32_t pct = ppl / 100;
  // 328 approximates 32768 / 100. A loss of 250 gives pct 2 and weight 16400, about one half; the
  // largest weight, 99 * 328 = 32472, stays below one.
  const int32_t weightQ15 = (ppl % 100) * 328;

  int32_t r[2], rNoDelay[2], m[2], mNoDelay[2];
  // At exactly 100 % there is no next percentage to rate, so only the first array elements are
  // filled and blend must not read the second.
  const int32_t ratings = ppl == kMaxLossHundredths ? 1 : 2;
  for (int32_t k = 0; k < ratings; ++k) {
    const Rating rating = OXE_MOS_CalcOnce(mos, p, pct + k, progress);
    Step(progress, 5);
    r[k] = rating.r10 / 10;
    rNoDelay[k] = rating.r10NoDelay / 10;
    m[k] = MosFromR10(rating.r10, wideband);
    mNoDelay[k] = MosFromR10(rating.r10NoDelay, wideband);
    if (in->correction != nullptr) {
      // Each point takes its own correction, so 2.5 % loss uses entries 2 and 3 before blending.
      const int32_t corr = in->correction[pct + k < 4 ? pct + k : 4];
      m[k] += corr;
      mNoDelay[k] += corr;
    }
    m[k] = Clamp(m[k], 1000, 4500);
    mNoDelay[k] = Clamp(mNoDelay[k], 1000, 4500);
  }
  auto blend = [&](const int32_t* v) {
    if (ratings == 1) return v[0];
    // For 4000 and 3800 at weight 16400 this gives 4000 - 100 = 3900.
    return v[0] - (((v[0] - v[1]) * weightQ15) >> 15);
  };
  const int32_t maxR = wideband ? 130 : 100;
  out->r = static_cast<uint8_t>(Clamp(blend(r), 0, maxR));
  out->rNoDelay = static_cast<uint8_t>(Clamp(blend(rNoDelay), 0, maxR));
  out->mos = static_cast<uint16_t>(Clamp(blend(m), 1000, 4500));
  out->mosNoDelay = static_cast<uint16_t>(Clamp(blend(mNoDelay), 1000, 4500));
  // Sets the progress to -1 as the end mark; the early error returns above leave it untouched.
  Step(progress, -1);
  return code;
}

}  // extern "C"
