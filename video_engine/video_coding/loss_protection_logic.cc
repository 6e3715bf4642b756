/*
 * Turns channel measurements (loss, round trip, bit and frame rate) into protection settings for
 * sent video: parity factors, packets per group, effective loss and the rate spent on protection.
 * VCMLossProtectionLogic owns a short list of methods; UpdateMethod smooths the loss, fills one
 * VCMProtectionInputs and passes it to each method in turn, first to PreparingForUpdateParameters
 * and then to UpdateParameters. The methods leave their results in their own fields, and the last
 * one in the list stays selected. The FEC method reads its factors from tables indexed by loss,
 * burst length and frame size. The hold counter of the loss filter is the one state shared between
 * logic objects.
 */
#include "video_engine/video_coding/loss_protection_logic.h"

#include <atomic>
#include <cmath>
#include <new>

#include "platform/os/step_clock.h"
#include "video_engine/video_coding/fec_tables.h"
#include "video_engine/video_coding/qm_select.h"
#include "video_engine/video_coding/vcm_callbacks.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {

namespace {

constexpr int kProtTrace = kVcmTraceTypeCoding;

// Float to integer that saturates at the bounds and reads NaN as `lo`, so
// that zero rates, full loss and other extreme inputs never convert an
// out-of-range value.
int32_t ClampToInt(double v, int32_t lo, int32_t hi) {
  // The negated test is what catches NaN, since every comparison with NaN is false. Written as v <
  // lo, it would let NaN reach the cast, which is undefined for it.
  if (!(v >= lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(v);
}

// Loss byte of a probability: 0..255.
uint8_t LossByte(float lossPr) { return static_cast<uint8_t>(ClampToInt(lossPr * 255.0, 0, 255)); }

// Bit rate spent on protection for a parity share `p` of the media.
float ShareOfRate(float p, float bitRate) {
  // A parity share of 0.25 at 500 kbps spends 0.25 * 500 / 1.25 = 100 kbps. The negated test below
  // answers 0 for a NaN share as well as for one of -1 or less.
  const float denominator = p + 1.0f;
  if (!(denominator > 0.0f)) return 0.0f;
  return p * bitRate / denominator;
}

// Weights of the retransmission share for round trips 0..99 ms, in 1/4096.
constexpr uint16_t kRttWeight[VCMNackFecMethod::kWeightedRttMs] = {
    27,   28,   30,   31,   33,   35,   36,   38,   40,   42,   45,   47,   49,   52,   54,
    57,   60,   63,   66,   70,   73,   77,   81,   85,   89,   94,   98,   103,  108,  114,
    120,  126,  132,  138,  145,  152,  160,  168,  176,  185,  194,  203,  213,  223,  234,
    246,  257,  270,  283,  296,  310,  325,  340,  356,  373,  390,  408,  427,  446,  467,
    488,  510,  532,  556,  581,  606,  632,  659,  688,  717,  747,  778,  810,  843,  877,
    912,  948,  985,  1022, 1061, 1101, 1142, 1183, 1226, 1269, 1314, 1359, 1404, 1451, 1498,
    1546, 1594, 1643, 1693, 1743, 1793, 1843, 1894, 1945, 1996};

// Steps the filtered loss has stayed above the current loss, shared by the
// logic objects of every coding module. Atomic only so that two modules on
// different threads do not race on it.
std::atomic<int32_t> g_lossDecayCount{0};
// With the counter at 0, the first 20 steps below the filtered loss only count; the 21st is the
// first to lower it.
constexpr int32_t kLossDecayHoldSteps = 20;
// More steps than this in one refresh change nothing: the filter has long
// converged, so a huge clock jump does not loop for ever.
constexpr int64_t kMaxLossFilterSteps = 3600;

}  // namespace

// ---------------------------------------------------------------------------
// VCMProtectionMethod

VCMProtectionMethod::VCMProtectionMethod(int32_t id, VCMProtectionMethodEnum type)
    : _qmRobustness(new (std::nothrow) VCMQmRobustness()), _id(id), _type(type) {}

// The robustness object is owned and deleted here; the callback is only forgotten, so whoever set
// it keeps ownership.
VCMProtectionMethod::~VCMProtectionMethod() {
  delete _qmRobustness;
  _qmRobustness = nullptr;
  _callback = nullptr;
}

// The base version ignores its arguments and reports success; VCMFecMethod has one that computes
// factors.
int32_t VCMProtectionMethod::SetIniteLossRate(int32_t, uint16_t, float) { return 1; }

// Chooses the encoder's key frame period and quality mode from the bit rate and passes both to the
// callback. Below 96 kbps asks for the low-rate mode, above 128 clears _bPeriodKeyFrame, and the
// band between keeps the current mode. The low-rate settings go out only if _bPeriodKeyFrame was
// already nonzero on entry, as this method clears the flag but never sets it. Without a callback
// nothing changes and the answer is 0.
int32_t VCMProtectionMethod::PreparingForUpdateParameters(const VCMProtectionInputs* parameters) {
  const float b = parameters->bitRate;
  const float l = parameters->lossPr;
  OXEV_TRACE(kProtTrace, kTraceInfo, _id,
             "#fec# input lossrat: %3.2f bitrate: %3.2fkbps _bPeriodKeyFrame %d",
             static_cast<double>(l), static_cast<double>(b), _bPeriodKeyFrame);
  if (_callback == nullptr) return 0;
  bool lowRateStrategy = false;
  if (b < 96.0f) {
    // The loss decides only whether this trace is written: 0.05 gives 14 and is traced, 0.04 gives
    // 11 and is not. The strategy itself depends on the bit rate.
    if (ClampToInt(l * 255.0 * 1.1, 0, 1 << 20) >= 13) {
      OXEV_TRACE(kProtTrace, kTraceInfo, _id,
                 "#fec# adapting lossrate to 0 because actual lossrat: %3.2f bitrate: %3.2fkbps",
                 static_cast<double>(l), static_cast<double>(b));
    }
    lowRateStrategy = true;
  } else if (b > 128.0f) {
    // Clearing the flag gives the band its memory: with it set, 100 kbps stays in the low-rate
    // mode, but after one refresh at 130 kbps a return to 100 uses the normal mode.
    _bPeriodKeyFrame = 0;
  } else if (_bPeriodKeyFrame != 0) {
    OXEV_TRACE(kProtTrace, kTraceInfo, _id,
               "#fec# keep low bitrate strategy!because actual lossrat: %3.2f bitrate: %3.2fkbps",
               static_cast<double>(l), static_cast<double>(b));
    lowRateStrategy = true;
  }
  if (lowRateStrategy && _bPeriodKeyFrame != 0) {
    // The quality call is made even if the key frame period was refused; the refusal is traced and
    // becomes the return value.
    const int32_t r = _callback->SetKeyFramePeriodAtLowBitrate(1);
    _callback->SetCodecHighQuality(1);
    if (r != 0) {
      OXEV_TRACE(kProtTrace, kTraceWarning, _id, "#fec# setting encoder keyperiod failed,ret %d", r);
    }
    OXEV_TRACE(kProtTrace, kTraceInfo, _id,
               "#fec# bitrate is low!!change key frame internal and coding quality!");
    return r;
  }
  // Sent on every refresh in the normal mode, not only on a change, so the callback has to accept
  // repeated calls with the same values.
  _callback->SetKeyFramePeriodAtLowBitrate(0);
  _callback->SetCodecHighQuality(0);
  OXEV_TRACE(kProtTrace, kTraceInfo, _id,
             "#fec# bitrate is enough!!croll back key frame internal and coding quality!");
  return 0;
}

// Answers 1 with all factors zero when the loss rounds down to byte 0, that is below 1/255. For a
// larger loss it computes nothing, leaves the factors as they were and answers -1; missing inputs
// or a failed allocation of _qmRobustness answer 0.
int32_t VCMProtectionMethod::ProtectionFactor(const VCMProtectionInputs* parameters) {
  if (parameters == nullptr || _qmRobustness == nullptr) {
    OXEV_TRACE(kProtTrace, kTraceError, _id, "parameters or _qmRobustness is nullptr!");
    return 0;
  }
  if (LossByte(parameters->lossPr) == 0) {
    factorK = 0;
    factorD = 0;
    factorNRD = 0;
    return 1;
  }
  OXEV_TRACE(kProtTrace, kTraceError, -1, "Enter the invalid logic.");
  return -1;
}

// Keeps the loss in two forms: the residual as a fraction and the effective loss as a byte. A
// lossPr of 0.01 gives byte 2, so a residual of 2/255 and an effective loss of 6.
// VCMFecMethod::UpdateParameters stores the residual on the 0..255 scale instead, so check which
// method filled it before using it.
void VCMProtectionMethod::EffectivePacketLoss(const VCMProtectionInputs* parameters) {
  const uint8_t a = LossByte(parameters->lossPr);
  _residualPacketLoss = static_cast<float>(a) / 255.0f;
  OXEV_TRACE(kProtTrace, kTraceInfo, -1, "EffectivePacketLoss avgfecCov %f resi %f", 0.0,
             static_cast<double>(_residualPacketLoss));
  constexpr uint8_t kMinEffectiveLoss = 6;
  // Zero stays zero, so a clean channel is not given the minimum; bytes 1 to 6 all become 6.
  _effectivePacketLoss = a == 0 ? 0 : (a <= kMinEffectiveLoss ? kMinEffectiveLoss : a);
}

// ---------------------------------------------------------------------------
// VCMNackMethod

int32_t VCMNackMethod::UpdateParameters(const VCMProtectionInputs* parameters) {
  // The whole 32-bit round trip is compared: a huge one must not wrap into a
  // short one.
  _effectivePacketLoss = parameters->rtt < _NACK_MAX_RTT ? 0 : LossByte(parameters->lossPr);
  // The loss probability serves as the share of resent data: 0.1 at 550 kbps costs 0.1 * 550 / 1.1
  // = 50 kbps.
  _efficiency = ShareOfRate(parameters->lossPr, parameters->bitRate);
  OXEV_TRACE(kProtTrace, kTraceInfo, _id, "#fec# bitRate %f ,  parameters->lossPr %f ,_efficiency %f",
             static_cast<double>(parameters->bitRate), static_cast<double>(parameters->lossPr),
             static_cast<double>(_efficiency));
  // The limit itself counts as usable here, while the effective loss above drops to 0 only for
  // round trips strictly below it.
  return parameters->rtt <= _NACK_MAX_RTT ? 1 : 0;
}

// ---------------------------------------------------------------------------
// VCMFecMethod

void VCMFecMethod::CheckFramesize(uint32_t fecType, uint16_t* frameSize) {
  // Kept so that the trace at the end is written only when the size was really changed.
  const uint16_t before = *frameSize;
  switch (fecType) {
    case 0:
      if (*frameSize == 0) *frameSize = 1;
      if (*frameSize > VCMFecTables::kType0Sizes) *frameSize = VCMFecTables::kType0Sizes;
      break;
    case 1:
      // Cell turns a type 1 size into a row: 3 gives row 0 and 198 gives row 65. A size below 3
      // could round to a negative row, so these bounds must move together with the table.
      if (*frameSize > 198) *frameSize = 198;
      if (*frameSize < 3) *frameSize = 3;
      break;
    case 2:
      // Type 2 looks only at the loss, so its size needs no bounds.
      break;
    default:
      OXEV_TRACE(kProtTrace, kTraceError, _id, "#fec# wrong fectype %u", fecType);
      break;
  }
  if (*frameSize != before) {
    OXEV_TRACE(kProtTrace, kTraceInfo, _id, "#fec# init framesize %u changed to %u",
               static_cast<uint32_t>(before), static_cast<uint32_t>(*frameSize));
  }
}

// Type 2 has three fixed steps instead of a table. A loss byte of 0 or 1 gets no protection, 2 to
// 8 gets factor 102 (a parity share of 102/255 = 0.4) over 10 packets, and 9 or more gets the full
// 255 over 7.
void VCMFecMethod::Type2Cell(uint8_t loss, uint8_t* media, uint8_t* factor) {
  if (loss < 2) {
    *media = 0;
    *factor = 0;
  } else if (loss < 9) {
    *media = 10;
    *factor = 102;
  } else {
    *media = 7;
    *factor = 255;
  }
}

// Finds the table entry for type 0 or 1, or null. Callers read byte 0 as the packet count and byte
// 1 as the factor; byte 2 is the residual loss, or the number of frames when type 1 runs in
// multiframe mode. Sizes must have passed CheckFramesize for the same type.
const uint8_t* VCMFecMethod::Cell(uint32_t fecType, uint8_t maxLost, uint16_t frameSize,
                                  uint8_t loss) {
  const uint8_t* cell = nullptr;
  if (fecType == 0) {
    cell = VCMFecTables::Type0(maxLost, frameSize, loss);
  } else if (fecType == 1) {
    int32_t table = 0;
    if (_enableMultiframe != 0) {
      if (_maxMultiframeNum != 2 && _maxMultiframeNum != 3) {
        OXEV_TRACE(kProtTrace, kTraceError, _id, "#fec# wrong _maxMultiframeNum %u",
                   static_cast<uint32_t>(_maxMultiframeNum));
        return nullptr;
      }
      // Table 0 is for groups within one frame; limits of 2 and 3 frames select tables 1 and 2.
      table = _maxMultiframeNum - 1;
    }
    // Rounds a third of the size to the nearest row, counted from 0: size 10 gives 2.83, so row 2,
    // and size 11 gives 3.17, so row 3. Losses share a column in threes, so bytes 24 to 26 all
    // read column 8.
    const int32_t group = static_cast<int32_t>(frameSize / 3.0 - 1.0 + 0.5);
    cell = VCMFecTables::Type1(table, group, maxLost, loss / 3);
  } else {
    return nullptr;
  }
  if (cell == nullptr) {
    // Only a caller that skipped CheckFramesize or passed a burst outside
    // the tables gets here; answer as for no protection.
    OXEV_TRACE(kProtTrace, kTraceError, _id, "#fec# no table entry fectype %u maxlost %u size %u loss %u",
               fecType, static_cast<uint32_t>(maxLost), static_cast<uint32_t>(frameSize),
               static_cast<uint32_t>(loss));
  }
  return cell;
}

// Media packets per protected group; 0 stands for no protection, including an unknown type or a
// missing entry.
uint8_t VCMFecMethod::GetTargetPacketNum(uint32_t fecType, uint8_t maxLost, uint16_t frameSize,
                                         uint8_t loss) {
  if (fecType == 2) {
    uint8_t media, factor;
    Type2Cell(loss, &media, &factor);
    return media;
  }
  if (fecType > 2) {
    OXEV_TRACE(kProtTrace, kTraceError, _id, "#fec# wrong fectype %u", fecType);
    return 0;
  }
  const uint8_t* cell = Cell(fecType, maxLost, frameSize, loss);
  return cell != nullptr ? cell[0] : 0;
}

// Parity share on a scale where 255 means as much parity as media; failures read as 0, so a bad
// lookup switches parity off.
uint8_t VCMFecMethod::GetProtectionFactor(uint32_t fecType, uint8_t maxLost, uint16_t frameSize,
                                          uint8_t loss) {
  if (fecType == 2) {
    uint8_t media, factor;
    Type2Cell(loss, &media, &factor);
    return factor;
  }
  if (fecType > 2) {
    OXEV_TRACE(kProtTrace, kTraceError, _id, "#fec# wrong fectype %u", fecType);
    return 0;
  }
  const uint8_t* cell = Cell(fecType, maxLost, frameSize, loss);
  return cell != nullptr ? cell[1] : 0;
}

uint8_t VCMFecMethod::GetResidulPktLoss(uint32_t fecType, uint8_t maxLost, uint16_t frameSize,
                                        uint8_t loss) {
  if (fecType == 2) return 0;
  if (fecType > 2) {
    OXEV_TRACE(kProtTrace, kTraceError, _id, "#fec# wrong fectype %u", fecType);
    return 0;
  }
  // In multiframe mode byte 2 of the entry holds the frame count, so it must not be read as a
  // loss; a fixed 1 is answered instead.
  if (fecType == 1 && _enableMultiframe != 0) return 1;
  const uint8_t* cell = Cell(fecType, maxLost, frameSize, loss);
  return cell != nullptr ? cell[2] : 0;
}

// Frames one group may span. The fallback is 1 rather than 0, because a group covers at least its
// own frame.
uint8_t VCMFecMethod::GetMultiFrameNum(uint32_t fecType, uint8_t maxLost, uint16_t frameSize,
                                       uint8_t loss) {
  if (fecType != 1 || _enableMultiframe == 0) return 1;
  const uint8_t* cell = Cell(fecType, maxLost, frameSize, loss);
  return cell != nullptr ? cell[2] : 1;
}

// Works in a fixed order: burst length and multiframe limit, loss byte, frame size, delta frame
// lookups, key frame lookups, then cost. The lookups read _enableMultiframe and _maxMultiframeNum
// as members, so these must be set before the first lookup and switched only between the two
// groups. The answer is 1 in every case.
int32_t VCMFecMethod::UpdateParameters(const VCMProtectionInputs* parameters) {
  const VCMProtectionInputs& in = *parameters;
  OXEV_TRACE(kProtTrace, kTraceInfo, _id,
             "#fec# UpdateParameters fecMethod type %d enableMultiframe %d enableMulRef %d!",
             static_cast<int>(in.fecType), static_cast<int>(in.enableMultiframe),
             static_cast<int>(in.enableMulRef));
  maxlostNum = in.maxlostNum1;
  _fecType = in.fecType;
  _enableMultiframe = in.enableMultiframe;

  if (_enableMultiframe != 0) {
    // Frames that fit in the largest delay a FEC group may add.
    const int32_t frames = ClampToInt(in.frameRate * kMaxDelayMs / 1000.0 + 0.5, 0, 3);
    _maxMultiframeNum = static_cast<uint8_t>(frames);
    // With room for only one frame, a group cannot span several, so multiframe mode is turned off
    // for this update and the single-frame burst length stays in use.
    if (frames <= 1) {
      _enableMultiframe = 0;
      _maxMultiframeNum = 1;
    } else if (frames == 3) {
      maxlostNum = in.maxlostNum3;
    } else {
      maxlostNum = in.maxlostNum2;
    }
    OXEV_TRACE(kProtTrace, kTraceInfo, _id,
               "#fec# choosemultiframe num!maxdelay %u framerate %2.0f maxMulFrmNum %d enalbe %d "
               "maxlostNum %d",
               kMaxDelayMs, static_cast<double>(in.frameRate), _maxMultiframeNum,
               static_cast<int>(_enableMultiframe), maxlostNum);
  }

  // Adds a tenth as margin before the cap. Since UpdateCurrentParameter has already doubled the
  // loss, a filtered 0.05 arrives as 0.1 and gives 0.1 * 255 * 1.1 = 28. The wide upper bound lets
  // the trace show the value before the cap.
  const int32_t lossByte = ClampToInt(in.lossPr * 255.0 * 1.1, 0, 1 << 20);
  if (lossByte > kMaxFlterLoss) {
    OXEV_TRACE(kProtTrace, kTraceInfo, _id,
               "VCMFecMethod::UpdateParameters ~~~bps: %f fps:%f lossrate:%f lossrate %d ~~~",
               static_cast<double>(in.bitRate), static_cast<double>(in.frameRate),
               static_cast<double>(in.lossPr), lossByte);
    flter_loss = kMaxFlterLoss;
  } else {
    flter_loss = static_cast<uint8_t>(lossByte);
  }

  // kbit per frame; without a frame rate a positive bit rate reads as the
  // largest size and none as the smallest, rather than dividing by zero.
  double perFrame = in.bitRate > 0.0f ? 65535.0 : 0.0;
  // For example, 600 kbps at 15 frames per second is 40 kbit per frame, the unit in which the
  // tables are indexed.
  if (in.frameRate > 0.0f) perFrame = static_cast<double>(in.bitRate) / in.frameRate;
  uint16_t frameSize = static_cast<uint16_t>(ClampToInt(perFrame, 0, 65535));
  CheckFramesize(_fecType, &frameSize);

  // While periodic key frames are on, no parity is sent, so the whole loss byte counts as
  // residual.
  if (_bPeriodKeyFrame != 0) {
    factorK = factorD = factorNRD = 0;
    media_Pkt = mediaNumNRD = mediaNumKey = 0;
    multiFrmNum = 1;
    _residualPacketLoss = flter_loss;
  } else {
    // All four lookups use the same type, burst, size and loss, so packet count, factor and frame
    // count belong to one entry. Changing an argument of one alone would mix settings from
    // different entries.
    media_Pkt = GetTargetPacketNum(_fecType, maxlostNum, frameSize, flter_loss);
    factorD = GetProtectionFactor(_fecType, maxlostNum, frameSize, flter_loss);
    _residualPacketLoss = GetResidulPktLoss(_fecType, maxlostNum, frameSize, flter_loss);
    multiFrmNum = GetMultiFrameNum(_fecType, maxlostNum, frameSize, flter_loss);

    // Non-reference frames of a multilayer stream: protected like the
    // others on poor channels, not at all on good ones.
    if (in.enableMulRef == 0) {
      factorNRD = 0;
      mediaNumNRD = 0;
    } else if (in.frameRate < 8.0f || flter_loss >= 26) {
      factorNRD = factorD;
      mediaNumNRD = media_Pkt;
    } else if (flter_loss < 13) {
      factorNRD = 0;
      mediaNumNRD = 0;
    } else {
      // In the middle band, loss bytes 13 to 25 at 8 or more frames per second, non-reference
      // frames get the entry for zero loss instead of the one for the measured loss.
      factorNRD = GetProtectionFactor(_fecType, maxlostNum, frameSize, 0);
      mediaNumNRD = GetTargetPacketNum(_fecType, maxlostNum, frameSize, 0);
    }
    // Overrides the choice above, even the zeros of a stream without enableMulRef, so that all
    // frames carry the same factor and group size in multiframe mode.
    if (_enableMultiframe != 0 && _fecType == 1) {
      factorNRD = factorD;
      mediaNumNRD = media_Pkt;
    }

    // Key frames are looked up as single-frame groups with the single-frame burst length. This has
    // to follow the delta frame lookups, which still need the multiframe table.
    _enableMultiframe = 0;
    maxlostNum = in.maxlostNum1;

    // A key frame is taken as 2.5 times a delta frame, so 40 becomes 100. The bounds are applied
    // again because the product can leave the table: 198 becomes 495 and is cut back to 198.
    uint16_t keySize = static_cast<uint16_t>(ClampToInt(frameSize * 2.5, 0, 65535));
    CheckFramesize(_fecType, &keySize);
    factorK = GetProtectionFactor(_fecType, maxlostNum, keySize, flter_loss);
    mediaNumKey = GetTargetPacketNum(_fecType, maxlostNum, keySize, flter_loss);
  }

  // Without loss, parity is off whatever the entries say; the packet counts keep their looked-up
  // values.
  if (flter_loss == 0) {
    factorK = factorD = factorNRD = 0;
  }

  const float d = factorD / 255.0f;
  const float n = factorNRD / 255.0f;
  const float len = in.lenRatio;
  const float b = in.bitRate;
  // With layers, a reference part of weight len and a non-reference part of weight 1 each carry
  // their own parity. With len 2, factorD 51 (0.2), no parity on the other part and 340 kbps, the
  // cost is 0.4 * 340 / 3.4 = 40 kbps.
  if (in.enableMulRef != 0) {
    const float denominator = n + len + len * d + 1.0f;
    _efficiency = denominator > 0.0f ? (len * d + n) * b / denominator : 0.0f;
  } else {
    _efficiency = ShareOfRate(d, b);
  }

  OXEV_TRACE(kProtTrace, kTraceInfo, _id,
             "#fec# input paras: enableLayer %d kbps: %4.2f fps:%2.2f los:%2.2f framesize:%d "
             "flter_loss:%d contilos:%d lenRatio:%2.2f fecType %d _maxMultiframeNum %d",
             static_cast<int>(in.enableMulRef), static_cast<double>(b),
             static_cast<double>(in.frameRate), static_cast<double>(in.lossPr), frameSize,
             flter_loss, maxlostNum, static_cast<double>(len), static_cast<int>(_fecType),
             _maxMultiframeNum);
  OXEV_TRACE(kProtTrace, kTraceInfo, _id,
             "#fec# calc results:factorD:%d media_Pkt:%d factorNRD:%u mediaNumNRD:%u "
             "mediaNumKey %d multiFrmNum:%d _efficiency:%3.2f",
             factorD, media_Pkt, static_cast<uint32_t>(factorNRD),
             static_cast<uint32_t>(mediaNumNRD), mediaNumKey, multiFrmNum,
             static_cast<double>(_efficiency));
  return 1;
}

// Sets starting factors before measurements exist. The loss is in percent here, not a fraction: 10
// gives 10 * 2.55 * 1.1 = 28, the same byte as a lossPr of 0.1. Only the three factors change;
// packet counts, _fecType and the stored loss byte stay as they are.
int32_t VCMFecMethod::SetIniteLossRate(int32_t kind, uint16_t frameSize, float lossPercent) {
  int32_t a = ClampToInt(lossPercent * 2.55 * 1.1, 0, 1 << 20);
  if (a > kMaxFlterLoss) {
    OXEV_TRACE(kProtTrace, kTraceInfo, _id, "VCMFecMethod::SetIniteLossRate, lossrate %d", a);
    a = kMaxFlterLoss;
  }
  constexpr int32_t kKindType0 = 1;
  constexpr int32_t kKindType2 = 31;
  // Kind 1 selects type 0, kind 31 selects type 2, and every other value falls to type 1.
  const uint32_t type = kind == kKindType0 ? 0 : (kind == kKindType2 ? 2 : 1);
  constexpr uint8_t kInitialMaxLost = 4;
  const uint8_t loss = static_cast<uint8_t>(a);
  CheckFramesize(type, &frameSize);
  factorD = GetProtectionFactor(type, kInitialMaxLost, frameSize, loss);
  factorNRD = factorD;
  uint16_t keySize = static_cast<uint16_t>(ClampToInt(frameSize * 2.5, 0, 65535));
  CheckFramesize(type, &keySize);
  factorK = GetProtectionFactor(type, kInitialMaxLost, keySize, loss);
  if (a == 0) factorK = factorD = factorNRD = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// VCMNackFecMethod

int32_t VCMNackFecMethod::UpdateParameters(const VCMProtectionInputs* parameters) {
  const VCMProtectionInputs& in = *parameters;
  // On very short round trips retransmission is left to repair the loss, so parity and effective
  // loss are zero; _efficiency keeps its earlier value.
  if (in.rtt < kLowRttMs) {
    _effectivePacketLoss = 0;
    factorK = factorD = factorNRD = 0;
    return 1;
  }
  VCMFecMethod fec(_id);
  fec._fecType = 1;
  fec.SetMultiframe(1, 3);
  fec.ProtectionFactor(parameters);
  fec.EffectivePacketLoss(parameters);
  // This test also guards the index: the weight table has exactly kWeightedRttMs entries.
  if (in.rtt < kWeightedRttMs) {
    // The longer the round trip, the more loss remains: at 99 ms the weight is 1996/4096, about
    // 0.49, so an effective loss of 51 becomes 24.
    const float w = kRttWeight[in.rtt] / 4096.0f;
    _effectivePacketLoss =
        static_cast<uint8_t>(ClampToInt(w * fec._effectivePacketLoss, 0, 255));
    _efficiency = ShareOfRate(fec._residualPacketLoss, in.bitRate);
  } else {
    _efficiency = factorD / 255.0f * in.bitRate;
  }
  OXEV_TRACE(kProtTrace, kTraceInfo, _id, "#fec# bitRate %f ,_efficiency %f , rtt %d",
             static_cast<double>(in.bitRate), static_cast<double>(_efficiency),
             static_cast<int>(in.rtt));
  // Rescales f/255 to f/(255 - f), a share of the whole to a share of the rest: 51 becomes 51 *
  // 255 / 204, rounded to 64. Values 128 to 254 saturate at 255, and 255 is answered with 0
  // because its divisor would be zero.
  auto scaled = [](uint8_t f) -> uint8_t {
    if (f == 255) return 0;
    return static_cast<uint8_t>(ClampToInt(f * 255.0 / (255 - f) + 0.5, 0, 255));
  };
  factorK = scaled(fec.factorK);
  factorD = scaled(fec.factorD);
  return 1;
}

// ---------------------------------------------------------------------------
// VCMLossProtectionLogic

VCMLossProtectionLogic::VCMLossProtectionLogic(int32_t id, platform::os::Clock* clock)
    : _clock(clock != nullptr ? clock : platform::os::Clock::Process()), _id(id) {
  // Reset reads the clock, so _clock must be set first, which the initialiser list does even when
  // the caller passes null.
  Reset();
}

VCMLossProtectionLogic::~VCMLossProtectionLogic() { ClearMethodList(); }

// On 1 the list owns the method and will delete it, so it must come from new. On 0 (null, a type
// already present, or a full list) nothing is stored and the caller still owns it.
int32_t VCMLossProtectionLogic::AddMethod(VCMProtectionMethod* newMethod) {
  if (newMethod == nullptr) {
    OXEV_TRACE(kProtTrace, kTraceError, _id, "newMethod == NULL");
    return 0;
  }
  for (int32_t i = 0; i < _methodCount; ++i) {
    if (_methods[i]->Type() == newMethod->Type()) {
      OXEV_TRACE(kProtTrace, kTraceWarning, _id, "Methodtype is the same as before. newMethodtype:%d",
                 static_cast<int>(newMethod->Type()));
      return 0;
    }
  }
  if (_methodCount >= kMaxMethods) return 0;  // unreachable with three kinds
  _methods[_methodCount++] = newMethod;
  return 1;
}

bool VCMLossProtectionLogic::RemoveMethodOfType(VCMProtectionMethodEnum type) {
  for (int32_t i = 0; i < _methodCount; ++i) {
    VCMProtectionMethod* method = _methods[i];
    if (method->Type() != type) continue;
    // Closes the gap without reordering, because the order decides which method UpdateMethod
    // leaves selected.
    for (int32_t j = i; j + 1 < _methodCount; ++j) _methods[j] = _methods[j + 1];
    _methods[--_methodCount] = nullptr;
    // Cleared before the delete so that the selection never points to a freed method.
    if (_selectedMethod == method) _selectedMethod = nullptr;
    delete method;
    return true;
  }
  return false;
}

void VCMLossProtectionLogic::ClearMethodList() {
  for (int32_t i = 0; i < _methodCount; ++i) {
    delete _methods[i];
    _methods[i] = nullptr;
  }
  _methodCount = 0;
  _selectedMethod = nullptr;
}

// Reads the hold counter common to all logic objects, not a value of this one; resetting it
// likewise restarts the hold for all of them.
int32_t VCMLossProtectionLogic::LossFilterStepCount() { return g_lossDecayCount.load(); }
void VCMLossProtectionLogic::ResetLossFilterStepCount() { g_lossDecayCount.store(0); }

// Advances the loss filter by elapsed time, then copies the current measurements into the one
// input block the methods read.
void VCMLossProtectionLogic::UpdateCurrentParameter() {
  const int64_t now = _clock->NowMs();
  // Zero marks that no refresh has happened yet; the first one then sees no elapsed time and runs
  // a single step.
  if (_lastUpdateMs == 0) _lastUpdateMs = now;
  int64_t steps = (now - _lastUpdateMs) / 1000;
  // One step stands for a second, but each call runs at least one, so refreshing more often than
  // once a second speeds up both hold and decay. The remainder is dropped: 2500 ms makes 2 steps.
  // A clock that stepped back also gives one.
  if (steps < 1) steps = 1;
  if (steps > kMaxLossFilterSteps) steps = kMaxLossFilterSteps;
  _lastUpdateMs = now;

  // The filtered loss follows a rise at once and decays only after it has
  // stayed above the current loss for a while.
  for (int64_t i = 0; i < steps; ++i) {
    if (_lossPr < _fLastlossPr) {
      const int32_t before = g_lossDecayCount.load(std::memory_order_relaxed);
      if (before < kLossDecayHoldSteps) {
        g_lossDecayCount.store(before + 1, std::memory_order_relaxed);
      } else {
        // Saturates instead of counting on for ever.
        float next = 0.05f * _lossPr + 0.95f * _fLastlossPr;
        // Multiplying by 0.95 alone would approach zero without a clear end, so the value snaps to
        // 0 at 0.01 once the loss is gone. From 0.2 that takes 59 steps after the hold.
        if (next <= 0.01f && _lossPr == 0.0f) next = 0.0f;
        _fLastlossPr = next;
      }
    } else {
      // A loss at or above the filtered one restarts the hold, and since the counter is shared, it
      // does so for every other logic object too.
      g_lossDecayCount.store(0, std::memory_order_relaxed);
      _fLastlossPr = _lossPr;
    }
  }
  OXEV_TRACE(kProtTrace, kTraceInfo, -1, "_fLastlossPr %f _lossPr %f",
             static_cast<double>(_fLastlossPr), static_cast<double>(_lossPr));

  VCMProtectionInputs& p = _currentParameters;
  p.rtt = _rtt;
  // The methods get twice the filtered loss, so the value may exceed 1; LossByte and the clamps in
  // the methods absorb that, as 0.6 becomes 1.2 and then byte 255.
  p.lossPr = 2.0f * _fLastlossPr;
  p.bitRate = _bitRate;
  p.packetsPerFrame = _packetsPerFrame.Value();
  p.packetsPerFrameKey = _packetsPerFrameKey.Value();
  p.frameRate = _frameRate;
  p.keyFrameSize = _keyFrameSize;
  p.fecType = _fecType;
  p.enableMultiframe = _enableMultiframe;
  p.codecWidth = _codecWidth;
  p.codecHeight = _codecHeight;
  p.maxlostNum1 = _maxlostNum1;
  p.maxlostNum2 = _maxlostNum2;
  p.maxlostNum3 = _maxlostNum3;
  p.enableMulRef = _enableMulRef;
  p.layerNum = _layerNum;
  p.lenRatio = _lenRatio;
}

// Runs every method, not just one, and ignores their return values. With several in the list the
// last added ends up selected; with none the selection is null, and the answer is still 1.
int32_t VCMLossProtectionLogic::UpdateMethod() {
  UpdateCurrentParameter();
  _selectedMethod = nullptr;
  for (int32_t i = 0; i < _methodCount; ++i) {
    VCMProtectionMethod* method = _methods[i];
    _selectedMethod = method;
    OXEV_TRACE(kProtTrace, kTraceInfo, -1,
               "#fec# UpdateMethod select method: %d  kNACK(0),kFEC(1),kNackFec(2)",
               static_cast<int>(method->Type()));
    // Has to come first: it may clear _bPeriodKeyFrame, which the FEC method then tests to decide
    // whether to send parity in this same refresh.
    method->PreparingForUpdateParameters(&_currentParameters);
    method->UpdateParameters(&_currentParameters);
  }
  return 1;
}

// Also deletes every method, so they must be added again before UpdateMethod can select one. The
// filtered loss and the shared hold counter are not touched.
void VCMLossProtectionLogic::Reset() {
  const int64_t now = _clock->NowMs();
  _lastResetMs = now;
  _lastPrDeltaMs = now;
  _lastPrKeyMs = now;
  _lossPr255.Reset(kFilterAlpha);
  _packetsPerFrame.Reset(kFilterAlpha);
  for (VCMLossProbabilitySample& s : _lossPrHistory) {
    s.lossPr255 = 0;
    s.timeMs = -1;
  }
  ClearMethodList();
}

float VCMLossProtectionLogic::ApplyPacketsSample(VCMExpFilter* filter, int64_t* lastMs,
                                                 float packetsPerFrame) {
  const int64_t now = _clock->NowMs();
  // A clock that stepped back gives the sample no weight rather than a
  // weight above one.
  int64_t elapsed = now - *lastMs;
  if (elapsed < 0) elapsed = 0;
  // The filter weighs the new sample by the milliseconds since the previous one of the same kind,
  // so delta and key frames each keep their own time stamp.
  const float value = filter->Apply(static_cast<float>(elapsed), packetsPerFrame);
  *lastMs = now;
  return value;
}

// Returns the new average at once; the methods see it only after the next UpdateMethod copies it
// into their inputs.
float VCMLossProtectionLogic::AddDeltaPacketsSample(float packetsPerFrame) {
  return ApplyPacketsSample(&_packetsPerFrame, &_lastPrDeltaMs, packetsPerFrame);
}

float VCMLossProtectionLogic::AddKeyPacketsSample(float packetsPerFrame) {
  return ApplyPacketsSample(&_packetsPerFrameKey, &_lastPrKeyMs, packetsPerFrame);
}

}  // namespace oxe_engine
