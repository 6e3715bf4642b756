/*
 * Converts the loss pattern of a window between its record and the RTCP APP packet that carries
 * it. Packing first folds the categories to what the version can carry, then counts the words so
 * that the size is checked before the first byte is written, and fills in the header last, when
 * the length is known. Parsing validates the header, then walks the words and sorts them by their
 * top two bits. Neither direction keeps state between calls.
 */
#include "netate/rtp/oxe_rtcp_app.h"

#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtcp.h"

namespace {

constexpr uint32_t kSelBurst = 0u;
constexpr uint32_t kSelRun = 1u;
constexpr uint32_t kSelTrailer = 2u;

// The low 14 bits hold the share and the next ones the count. A version 26 burst word needs four
// bits for its ten categories, so its count gets 12 bits where the other words have 13. The parser
// must use the same shifts and masks.
uint32_t Word(uint32_t selector, uint32_t category, uint32_t count, uint32_t share,
              bool version26) {
  uint32_t w = selector << 30;
  if (version26 && selector == kSelBurst) {
    w |= (category & 0xFu) << 26 | (count & 0xFFFu) << 14;
  } else if (version26) {
    w |= category << 27;  // categories 8 and 9 fold onto the selector bit
    w |= (count & 0x1FFFu) << 14;
  } else {
    w |= (category & 0x7u) << 27 | (count & 0x1FFFu) << 14;
  }
  return w | (share & 0x3FFFu);
}

}  // namespace

extern "C" {

uint32_t OXE_RtcpApp_PackFeedback(const OXE_RTCP_FEEDBACK* fb, uint8_t* out, uint32_t max) {
  if (fb == nullptr || out == nullptr || fb->ucVersion < OXE_FEEDBACK_VERSION_BASE ||
      fb->ucVersion > OXE_FEEDBACK_VERSION_MAX) {
    return 0;
  }
  const bool v26 = fb->ucVersion == OXE_FEEDBACK_VERSION_BASE;
  uint32_t burst[OXE_FEEDBACK_CATEGORIES] = {0};
  uint32_t burstShare[OXE_FEEDBACK_CATEGORIES] = {0};
  uint32_t run[OXE_FEEDBACK_CATEGORIES] = {0};
  uint32_t runShare[OXE_FEEDBACK_CATEGORIES] = {0};
  const uint32_t categories = v26 ? OXE_FEEDBACK_CATEGORIES : 3;
  for (uint32_t k = 0; k < OXE_FEEDBACK_CATEGORIES; ++k) {
    // From version 27 on, the larger categories collapse into slot 2: one event at k = 2 and two
    // at k = 5 give a count of 3 there. Version 26 maps each k to itself.
    const uint32_t slot = k < categories ? k : categories - 1;
    burst[slot] += fb->ausBurstCount[k];
    burstShare[slot] += fb->ausBurstShare[k];
    run[slot] += fb->ausRunCount[k];
    runShare[slot] += fb->ausRunShare[k];
  }
  // Empty categories cost nothing on the wire. Two burst words, one run word and the trailer make
  // 4 words, so 12 + 16 = 28 bytes must fit.
  uint32_t words = 1;  // the trailer
  for (uint32_t k = 0; k < categories; ++k) words += (burst[k] != 0) + (run[k] != 0);
  if (max < 12 + 4 * words) return 0;
  uint32_t at = 12;
  for (uint32_t k = 0; k < categories; ++k) {
    if (burst[k] != 0) {
      NetATE_Write32(out + at, Word(kSelBurst, k, burst[k], burstShare[k], v26));
      at += 4;
    }
    if (run[k] != 0) {
      NetATE_Write32(out + at, Word(kSelRun, k, run[k], runShare[k], v26));
      at += 4;
    }
  }
  NetATE_Write32(out + at, kSelTrailer << 30 | static_cast<uint32_t>(fb->ucDuration) << 22 |
                               static_cast<uint32_t>(fb->usLastSeq) << 6);
  at += 4;
  out[0] = static_cast<uint8_t>(0x80 | fb->ucVersion);
  out[1] = OXE_RTCP_APP;
  // RTCP lengths are in 32-bit words less one: 28 bytes give 6, from which the parser gets back (6
  // - 2) * 4 = 16 payload bytes.
  NetATE_Write16(out + 2, at / 4 - 1);
  NetATE_Write32(out + 4, fb->uiMediaSsrc);
  out[8] = fb->ucName;
  out[9] = out[10] = out[11] = 0;
  return at;
}

int32_t OXE_RtcpApp_ParseFeedback(const uint8_t* app, uint32_t length, OXE_RTCP_FEEDBACK* out) {
  // These refusals come before the record is cleared and leave the caller's values alone; the
  // later ones leave it zeroed.
  if (app == nullptr || out == nullptr || length < 12) return 0;
  *out = OXE_RTCP_FEEDBACK{};
  const uint32_t subtype = app[0] & 0x1F;
  const uint32_t lengthField = NetATE_Read16(app + 2);
  if ((app[0] >> 6) != 2 || app[1] != OXE_RTCP_APP || subtype < OXE_FEEDBACK_VERSION_BASE ||
      subtype > OXE_FEEDBACK_VERSION_MAX || lengthField <= 2) {
    return 0;
  }
  const uint32_t payload = (lengthField - 2) * 4;
  if (payload > OXE_FEEDBACK_MAX_PACKET || 12 + payload > length) return 0;
  if ((app[8] != 'S' && app[8] != 'L') || app[9] != 0 || app[10] != 0 || app[11] != 0) return 0;
  const bool v26 = subtype == OXE_FEEDBACK_VERSION_BASE;
  out->ucVersion = static_cast<uint8_t>(subtype);
  out->ucName = app[8];
  out->uiMediaSsrc = NetATE_Read32(app + 4);
  // When a category appears twice, the later word replaces the earlier one. Words with the unused
  // selector are stepped over.
  for (uint32_t at = 12; at + 4 <= 12 + payload; at += 4) {
    const uint32_t w = NetATE_Read32(app + at);
    const uint32_t selector = w >> 30;
    const uint16_t share = static_cast<uint16_t>(w & 0x3FFFu);
    if (selector == kSelBurst) {
      const uint32_t k = v26 ? (w >> 26) & 0xFu : (w >> 27) & 0x7u;
      const uint16_t count = static_cast<uint16_t>(v26 ? (w >> 14) & 0xFFFu : (w >> 14) & 0x1FFFu);
      if (k < (v26 ? OXE_FEEDBACK_CATEGORIES : 3u)) {
        out->ausBurstCount[k] = count;
        out->ausBurstShare[k] = share;
      }
    } else if (selector == kSelRun) {
      const uint32_t k = (w >> 27) & 0x7u;
      if (k < (v26 ? 8u : 3u)) {
        out->ausRunCount[k] = static_cast<uint16_t>((w >> 14) & 0x1FFFu);
        out->ausRunShare[k] = share;
      }
    } else if (selector == kSelTrailer) {
      out->ucDuration = static_cast<uint8_t>((w >> 22) & 0xFFu);
      out->usLastSeq = static_cast<uint16_t>((w >> 6) & 0xFFFFu);
      out->ucHasTrailer = 1;
    }
  }
  return 1;
}

}  // extern "C"
