#include "audio_engine/ajb/oxe_jb_configure.h"

#include "audio_engine/utility/oxe_log.h"

namespace {

// The largest timestamp of a 16 kHz clock that counts a 48 kHz clock's wraps.
constexpr uint32_t kThirdWrapTop = 1431655765u;    // floor(2^32 / 3)
constexpr int64_t kThirdWrapSpan = -1431633921LL;  // a - b at or below: across it
constexpr uint32_t kThirdWrapAdd = 1431655766u;    // nearest integer to 2^32 / 3
constexpr uint32_t kSmallTs = 16000u;

}  // namespace

void OXE_JB_Params_Default(OXE_JB_Params* params) {
  if (params == nullptr) {
    return;
  }
  params->enJBMode = OXE_JB_MODE_ADAPTIVE;
  params->initDepth = 40;
  params->maxDelay = 1000;
  params->plcMode = 0;
}

void OXE_JB_Timing_Init(OXE_JB_Timing* timing, uint32_t rate) {
  if (timing == nullptr) {
    return;
  }
  timing->uiSampleRate = rate;
  timing->iPlayState = 1;
  timing->iTsmRateLimit = 10;
  timing->iSamplesPerPacket = 80;
  timing->iConcealAcc = 0;
}

int32_t OXE_JB_SamplesToMs(int64_t samples, uint32_t rate) {
  const int64_t perMs = rate / 1000;
  if (perMs == 0) {
    return 0;
  }
  // Saturates: a sample count from a far timestamp must not wrap into a small delay.
  const int64_t ms = samples / perMs;
  if (ms > INT32_MAX) {
    return INT32_MAX;
  }
  return ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms);
}

int32_t OXE_JB_MsToSamples(int32_t ms, uint32_t rate) {
  // Saturates as SamplesToMs does: a span measured from received timestamps
  // can be as long as the 32-bit clock.
  const int64_t samples = static_cast<int64_t>(rate / 1000) * ms;
  if (samples > INT32_MAX) {
    return INT32_MAX;
  }
  return samples < INT32_MIN ? INT32_MIN : static_cast<int32_t>(samples);
}

int32_t OXE_JB_TimestampDif(uint32_t a, uint32_t b) {
  if (a == b) {
    return 0;
  }
  uint32_t diff = a - b;
  // Only a `b` inside the 2^32 / 3 range can sit just before that wrap; a `b`
  // above it is an ordinary 32-bit wrap, which the plain difference measures.
  if (a < b && a < kSmallTs && b <= kThirdWrapTop &&
      static_cast<int64_t>(a) - static_cast<int64_t>(b) <= kThirdWrapSpan) {
    diff += kThirdWrapAdd;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            "enOpusMode equal to 1 and timeStamp overturn. ulBigTs(%u) ulSmallTs(%u) DifTs(%d)",
            b, a, static_cast<int32_t>(diff));
  }
  return static_cast<int32_t>(diff);
}

int32_t OXE_JB_TimestampLater(uint32_t a, uint32_t b) {
  const int64_t diff = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  if (a > b) {
    return ((a < 1431633921u || b > 15999u) && diff <= (1LL << 31)) ? 1 : 0;
  }
  return diff < -(1LL << 31) ? 1 : 0;
}

int32_t OXE_JB_SeqDif(uint16_t a, uint16_t b) {
  int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
  if (d < -32768) {
    d += 65536;
  } else if (d > 32768) {
    d -= 65536;
  }
  return d;
}
