/*
 * Produces a DTMF digit as 16-bit samples by summing two recursive sine oscillators, and
 * separately builds telephone-event records and their RTP payload bytes. For audio the order is
 * OXE_Dtmf_Create, OXE_Dtmf_Init, OXE_Dtmf_Start, then OXE_Dtmf_Generate until tone and pause are
 * used up; OXE_Dtmf holds the position between calls. Generate splits a request into 10 ms steps,
 * and DtmfStep switches between tone and pause. Start does not refill the remaining sample count,
 * so Init comes before each digit. No lock guards the generator, so calls on one instance must not
 * overlap.
 */
#include "audio_engine/engine/oxe_dtmf.h"

#include <string.h>

#include <new>

namespace {

constexpr int32_t kDtmfFrequencies = 8;
constexpr int32_t kDtmfStepMs = 10;
constexpr int32_t kDtmfMinMs = 40;
constexpr int32_t kDtmfMaxMs = 200;
// The lower bound keeps the sum within int16_t: level 4 has gain 1800, so the two tones peak near
// 3600 together and 3600 x 8 = 28800, while level 2 (gain 2267) would reach 36272.
constexpr int32_t kDtmfMinLevel = 4;
constexpr int32_t kDtmfMaxLevel = 23;
constexpr int32_t kDtmfQ12 = 4096;
constexpr int32_t kDtmfOutputShift = 3;  // (high + low) x 8
constexpr int32_t kDtmfStepDone = 2;
constexpr int32_t kDtmfMaxVolume = 63;
constexpr int32_t kDtmfVolumeShift = 10;
constexpr int32_t kDtmfDurationShift = 16;
constexpr uint32_t kDtmfEventMask = 0xFF;

// Per rate (8000, 16000, 24000, 48000): round(8192 cos(2 pi f / rate)) and
// -round(4096 sin(2 pi f / rate)) for 697, 770, 852, 941, 1209, 1336, 1477,
// 1633 Hz.
constexpr int16_t kDtmfCoefficients[4][kDtmfFrequencies] = {
    {6995, 6739, 6425, 6055, 4768, 4081, 3271, 2329},
    {7887, 7820, 7738, 7639, 7286, 7090, 6852, 6565},
    {8056, 8026, 7989, 7945, 7785, 7696, 7587, 7455},
    {8158, 8150, 8141, 8130, 8090, 8067, 8039, 8006},
};
constexpr int16_t kDtmfStartStates[4][kDtmfFrequencies] = {
    {-2132, -2329, -2541, -2759, -3331, -3552, -3755, -3927},
    {-1107, -1220, -1345, -1479, -1872, -2052, -2245, -2450},
    {-743, -820, -906, -999, -1275, -1404, -1545, -1698},
    {-373, -412, -456, -503, -646, -713, -787, -869},
};
// round(4096 x 10^(-(L + 3.14) / 20)) for L = 0..41.
constexpr int16_t kDtmfLevelGains[42] = {
    2853, 2543, 2267, 2020, 1800, 1605, 1430, 1275, 1136, 1012, 902, 804, 717, 639,
    569,  507,  452,  403,  359,  320,  285,  254,  227,  202,  180, 160, 143, 127,
    114,  101,  90,   80,   72,   64,   57,   51,   45,   40,   36,  32,  29,  25,
};
// Low-group and high-group frequency index of each digit.
constexpr uint8_t kDtmfDigitLow[OXE_DTMF_DIGITS] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 2, 3};
// Digit 5 reads low 1 and high 5, which is 770 + 1336 Hz. Entries 10 and 11 are the star and hash
// keys, 12 to 15 the letters A to D.
constexpr uint8_t kDtmfDigitHigh[OXE_DTMF_DIGITS] = {5, 4, 5, 6, 4, 5, 6, 4, 5, 6, 4, 6, 7, 7, 7, 7};

// Selects the row for both rate tables. 8000 and each unlisted rate give row 0, so the result is a
// valid index for any input.
int32_t DtmfRateTable(int32_t rate) {
  switch (rate) {
    case 16000:
      return 1;
    case 24000:
      return 2;
    case 48000:
      return 3;
    default:
      return 0;
  }
}

bool DtmfDurationValid(int32_t ms) { return ms >= kDtmfMinMs && ms <= kDtmfMaxMs && ms % kDtmfStepMs == 0; }

}  // namespace

struct OXE_Dtmf {
  uint8_t ucActive;
  // Set only when OXE_Dtmf_Create allocated the object; tells OXE_Dtmf_Free whether to delete it.
  uint8_t ucOwned;
  // Zero makes the next DtmfStep load the start states, so a digit begins at phase zero.
  uint8_t ucOscReady;
  uint8_t ucInPause;
  int32_t iTotal;      // samples of tone plus pause
  int32_t iRemaining;  // samples still to generate
  int32_t iRate;
  int16_t sToneMs;
  int16_t sPauseMs;
  int16_t sChunkMs;  // ms left in the current 10 ms step
  int16_t sToneLeft;
  int16_t sPauseLeft;
  int16_t sLevelLow;   // attenuation in dB of each tone
  int16_t sLevelHigh;
  int16_t sDigitCount;
  int16_t sDigitIndex;
  uint8_t aucDigits[OXE_DTMF_MAX_DIGITS];
  int32_t aiLow[2];   // y[n-1], y[n-2]
  int32_t aiHigh[2];
};
// OXE_Dtmf_Create checks caller memory against OXE_DTMF_SIZE alone, so a new field must not push
// the struct past it.
static_assert(sizeof(OXE_Dtmf) <= OXE_DTMF_SIZE, "the generator fits its 80 bytes");

namespace {

// Presets y[n-1] = 0 and y[n-2] = -A sin(w), which makes the first output A sin(w) with no sine
// call. Digit 1 at 8000 Hz and level 10 (gain 902): low state -2132 x 902 / 4096 = -469, high
// state -3331 x 902 / 4096 = -733, so the first sample is (469 + 733) x 8 = 9616.
void DtmfInitOscillators(OXE_Dtmf* d) {
  const int32_t table = DtmfRateTable(d->iRate);
  const int32_t digit = d->aucDigits[d->sDigitIndex];
  const int32_t lowGain = kDtmfLevelGains[d->sLevelLow];
  const int32_t highGain = kDtmfLevelGains[d->sLevelHigh];
  d->aiLow[0] = 0;
  d->aiLow[1] = kDtmfStartStates[table][kDtmfDigitLow[digit]] * lowGain / kDtmfQ12;
  d->aiHigh[0] = 0;
  d->aiHigh[1] = kDtmfStartStates[table][kDtmfDigitHigh[digit]] * highGain / kDtmfQ12;
  d->ucOscReady = 1;
}

int16_t* DtmfPlayTone(OXE_Dtmf* d, int16_t* out, int32_t ms) {
  const int32_t table = DtmfRateTable(d->iRate);
  const int32_t digit = d->aucDigits[d->sDigitIndex];
  const int32_t lowCoef = kDtmfCoefficients[table][kDtmfDigitLow[digit]];
  const int32_t highCoef = kDtmfCoefficients[table][kDtmfDigitHigh[digit]];
  const int32_t samples = d->iRate / 1000 * ms;
  for (int32_t i = 0; i < samples; ++i) {
    // y[n] = 2 cos(w) y[n-1] - y[n-2]. The table holds 2 cos(w) times 4096, hence the shift by 12.
    // The older state must be used here before the next two lines overwrite it; the states
    // persist, so the phase runs on across steps.
    const int32_t low = ((lowCoef * d->aiLow[0]) >> 12) - d->aiLow[1];
    d->aiLow[1] = d->aiLow[0];
    d->aiLow[0] = low;
    const int32_t high = ((highCoef * d->aiHigh[0]) >> 12) - d->aiHigh[1];
    d->aiHigh[1] = d->aiHigh[0];
    d->aiHigh[0] = high;
    out[i] = static_cast<int16_t>((high + low) * (1 << kDtmfOutputShift));
  }
  return out + samples;
}

int16_t* DtmfPlayPause(const OXE_Dtmf* d, int16_t* out, int32_t ms) {
  const int32_t samples = d->iRate / 1000 * ms;
  memset(out, 0, static_cast<size_t>(samples) * sizeof(int16_t));
  return out + samples;
}

// One 10 ms step: 0 while the digit goes on, 2 when its pause completed.
int32_t DtmfStep(OXE_Dtmf* d, int16_t* out) {
  d->sChunkMs = kDtmfStepMs;
  while (d->sChunkMs > 0) {
    if (d->ucOscReady == 0) DtmfInitOscillators(d);
    if (d->ucInPause == 0) {
      const int16_t play = d->sToneLeft < d->sChunkMs ? d->sToneLeft : d->sChunkMs;
      out = DtmfPlayTone(d, out, play);
      d->sToneLeft = static_cast<int16_t>(d->sToneLeft - play);
      d->sChunkMs = static_cast<int16_t>(d->sChunkMs - play);
      // The tone time is reloaded now for the following digit. Init accepts multiples of 10 ms, so
      // the step is normally used up here and the pause starts with the next one.
      if (d->sToneLeft == 0) {
        d->sToneLeft = d->sToneMs;
        d->ucInPause = 1;
      }
      continue;
    }
    const int16_t quiet = d->sPauseLeft < d->sChunkMs ? d->sPauseLeft : d->sChunkMs;
    out = DtmfPlayPause(d, out, quiet);
    d->sPauseLeft = static_cast<int16_t>(d->sPauseLeft - quiet);
    d->sChunkMs = static_cast<int16_t>(d->sChunkMs - quiet);
    if (d->sPauseLeft > 0) continue;
    d->sPauseLeft = d->sPauseMs;
    d->ucInPause = 0;
    d->ucOscReady = 0;
    if (d->sDigitIndex + 1 < d->sDigitCount) {
      ++d->sDigitIndex;
      continue;
    }
    d->sDigitIndex = 0;
    // Fills what is left of the step with silence, so the caller gets a full 10 ms block even
    // after the last pause.
    if (d->sChunkMs > 0) DtmfPlayPause(d, out, d->sChunkMs);
    d->sChunkMs = 0;
    return kDtmfStepDone;
  }
  return 0;
}

}  // namespace

int32_t OXE_Dtmf_Create(OXE_Dtmf** out, void* memory, int32_t length) {
  if (out == nullptr) return OXE_DTMF_ERR_NULL;
  OXE_Dtmf* dtmf;
  if (memory != nullptr) {
    if (length < OXE_DTMF_SIZE) return OXE_DTMF_ERR_MEMORY;
    // The parentheses zero the object, so ucOwned stays 0 and the memory remains the caller's. It
    // must be aligned for OXE_Dtmf.
    dtmf = new (memory) OXE_Dtmf();
  } else {
    dtmf = new (std::nothrow) OXE_Dtmf();
    if (dtmf == nullptr) return OXE_DTMF_ERR_MEMORY;
    dtmf->ucOwned = 1;
  }
  *out = dtmf;
  return OXE_DTMF_OK;
}

void OXE_Dtmf_Free(OXE_Dtmf* dtmf) {
  if (dtmf != nullptr && dtmf->ucOwned != 0) delete dtmf;
}

int32_t OXE_Dtmf_IsActive(const OXE_Dtmf* dtmf) {
  return dtmf != nullptr && dtmf->ucActive != 0 ? 1 : 0;
}

int32_t OXE_Dtmf_Init(OXE_Dtmf* dtmf, const OXE_DtmfParams* params, int32_t digitCount,
                      int32_t rate) {
  if (dtmf == nullptr || params == nullptr) return OXE_DTMF_ERR_NULL;
  if (!DtmfDurationValid(params->usToneMs) || !DtmfDurationValid(params->usPauseMs) ||
      params->ucLevel < kDtmfMinLevel || params->ucLevel > kDtmfMaxLevel || digitCount != 1 ||
      rate <= 0) {
    return OXE_DTMF_ERR_PARAM;
  }
  // The memset below would lose the ownership mark, and Free would then leak an allocated object.
  // It also clears ucActive, so Init abandons a digit in progress; refused parameters return
  // before anything changes.
  const uint8_t owned = dtmf->ucOwned;
  memset(dtmf, 0, sizeof(*dtmf));
  dtmf->ucOwned = owned;
  dtmf->iRate = rate;
  // 100 ms of tone and 50 ms of pause at 16000 Hz give 150 x 16000 / 1000 = 2400 samples.
  dtmf->iTotal = (params->usToneMs + params->usPauseMs) * rate / 1000;
  dtmf->iRemaining = dtmf->iTotal;
  dtmf->sToneMs = static_cast<int16_t>(params->usToneMs);
  dtmf->sPauseMs = static_cast<int16_t>(params->usPauseMs);
  dtmf->sToneLeft = dtmf->sToneMs;
  dtmf->sPauseLeft = dtmf->sPauseMs;
  dtmf->sChunkMs = kDtmfStepMs;
  dtmf->sLevelLow = params->ucLevel;
  dtmf->sLevelHigh = params->ucLevel;
  dtmf->sDigitCount = static_cast<int16_t>(digitCount);
  return OXE_DTMF_OK;
}

int32_t OXE_Dtmf_Start(OXE_Dtmf* dtmf, int32_t digit) {
  if (dtmf == nullptr) return OXE_DTMF_ERR_NULL;
  if (digit < 0 || digit >= OXE_DTMF_DIGITS) return OXE_DTMF_ERR_PARAM;
  if (dtmf->ucActive != 0) return OXE_DTMF_ERR_BUSY;
  dtmf->aucDigits[0] = static_cast<uint8_t>(digit);
  dtmf->sDigitIndex = 0;
  dtmf->ucActive = 1;
  return OXE_DTMF_OK;
}

int32_t OXE_Dtmf_Generate(OXE_Dtmf* dtmf, int16_t* data, int32_t* samples) {
  if (dtmf == nullptr || data == nullptr || samples == nullptr) return OXE_DTMF_ERR_NULL;
  if (dtmf->ucActive == 0) return OXE_DTMF_ERR_INACTIVE;
  // Catches a generator that was started without a successful Init: its digit count is still 0.
  if (dtmf->sDigitCount < 1) return OXE_DTMF_ERR_NULL;
  // `samples` carries the request in and the granted count out. Requests should be multiples of
  // the 10 ms step (160 at 16000 Hz), since DtmfStep writes whole blocks.
  int32_t n = *samples < dtmf->iRemaining ? *samples : dtmf->iRemaining;
  if (n < 0) n = 0;
  const int32_t step = dtmf->iRate / 100;
  if (step > 0 && n >= step) {
    const int32_t steps = n / step;
    for (int32_t s = 0; s < steps; ++s) {
      // Both results of DtmfStep, 0 and 2, pass; the end of the digit is found from iRemaining
      // below.
      if (DtmfStep(dtmf, data + s * step) > kDtmfStepDone) return OXE_DTMF_ERR_OSC;
    }
  }
  *samples = n;
  dtmf->iRemaining -= n;
  // Cleared by the call that delivers the last samples; the next Generate returns
  // OXE_DTMF_ERR_INACTIVE until Start.
  if (dtmf->iRemaining <= 0) dtmf->ucActive = 0;
  return OXE_DTMF_OK;
}

int32_t OXE_Dtmf_BuildEventRecords(const OXE_DtmfEventParams* params, int32_t digit,
                                   int32_t packetSamples, OXE_DtmfEventRecords* records,
                                   int32_t rate) {
  if (params == nullptr || records == nullptr) return OXE_DTMF_EVENT_REFUSED;
  const int32_t capacity = records->iCapacity < OXE_DTMF_MAX_EVENT_RECORDS
                               ? records->iCapacity
                               : OXE_DTMF_MAX_EVENT_RECORDS;
  // Cleared before the checks, so refused parameters leave an empty list.
  records->iCount = 0;
  int32_t duration = params->iDurationMs;
  if (params->iVolume < 0 || params->iVolume > kDtmfMaxVolume || packetSamples <= 0 ||
      packetSamples > OXE_DTMF_MAX_PACKET_SAMPLES || duration < kDtmfMinMs || duration > kDtmfMaxMs ||
      capacity < 2 || digit < 0 || digit > static_cast<int32_t>(kDtmfEventMask)) {
    return OXE_DTMF_EVENT_REFUSED;
  }
  const int32_t packetMs =
      (rate == 8000 || rate == 16000) ? packetSamples / (rate / 1000) : packetSamples / 8;
  if (packetMs <= 0) return OXE_DTMF_EVENT_REFUSED;
  // Rounds up to whole packets: 50 ms with 20 ms packets becomes 60, so the last update ends on a
  // packet boundary.
  if (duration < packetMs) {
    duration = packetMs;
  } else if (duration % packetMs != 0) {
    duration += packetMs - duration % packetMs;
  }
  const int32_t cover = duration * (rate == 16000 ? 16 : 8);
  const uint32_t base = (static_cast<uint32_t>(digit) & kDtmfEventMask) |
                        (static_cast<uint32_t>(params->iVolume) << kDtmfVolumeShift);
  // One slot stays free for the end record.
  int32_t k = 0;
  // Each update carries the duration since the digit began, not its own length. At 16000 Hz with
  // 320-sample packets, 60 ms covers 960 samples and gives 320, 640, 960. A full list stops the
  // loop earlier.
  while (k < capacity - 1) {
    ++k;
    const uint32_t samples = static_cast<uint32_t>(k * packetSamples) & 0xFFFFu;
    records->auiRecord[k - 1] = base | (samples << kDtmfDurationShift);
    if (k * packetSamples >= cover) break;
  }
  // The end record repeats the last duration, making four records in that example. Capacity is at
  // least 2, so k is at least 1 and k - 1 is valid.
  records->auiRecord[k] = records->auiRecord[k - 1] | OXE_DTMF_RECORD_END;
  records->iCount = k + 1;
  return OXE_DTMF_EVENT_OK;
}

// Writes the RTP telephone-event layout with the duration high byte first. Event 5, volume 10,
// duration 960 with the end mark becomes 05 8A 03 C0.
void OXE_Dtmf_RecordToPayload(uint32_t record, uint8_t payload[4]) {
  payload[0] = static_cast<uint8_t>(record & kDtmfEventMask);
  const uint8_t end = (record & OXE_DTMF_RECORD_END) != 0 ? 0x80 : 0x00;
  // The mask drops the duration bits that lie directly above the six volume bits.
  payload[1] = static_cast<uint8_t>(end | ((record >> kDtmfVolumeShift) & 0x3F));
  payload[2] = static_cast<uint8_t>(record >> 24);
  payload[3] = static_cast<uint8_t>(record >> kDtmfDurationShift);
}

// An index outside 0 to 7 returns 0; 0 to 3 are the low group, 4 to 7 the high group.
int32_t OXE_Dtmf_Coefficient(int32_t rate, int32_t index) {
  if (index < 0 || index >= kDtmfFrequencies) return 0;
  return kDtmfCoefficients[DtmfRateTable(rate)][index];
}

int32_t OXE_Dtmf_StartState(int32_t rate, int32_t index) {
  if (index < 0 || index >= kDtmfFrequencies) return 0;
  return kDtmfStartStates[DtmfRateTable(rate)][index];
}
