/*
 * Keeps the participants of an RTP session and the timing of its RTCP. Sources live in a hash
 * table of doubly linked lists, while the local source, which holds the sending state and report
 * times, is a separate object outside it, although the first table entry shares its SSRC. Received
 * RTP updates a source's sequence, jitter and sender state; the report builder turns that into
 * report blocks and clears the sender mark. The periodic control call chooses between feedback and
 * the regular report and then drops silent sources. A session must be created before the other
 * calls and released last.
 */
#include "netate/rtp/oxe_rtp_session.h"

#include <math.h>
#include <atomic>
#include <new>

#include "netate/log/netate_log_file.h"
#include "netate/rtp/oxe_rtcp.h"
#include "netate/rtp/oxe_rtp_info.h"
#include "platform/os/secure_random.h"
#include "platform/os/step_clock.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kCounterStart = 2000000000u;
constexpr uint32_t kCounterLast = 2147483646u;
constexpr uint32_t kFirstIntervalMs = 2500;
constexpr uint32_t kIntervalMs = 5000;
constexpr uint32_t kTimeoutCheckMs = 1001;
constexpr uint32_t kByeHoldMs = 2001;
// Limits for judging a sequence number against the highest one seen: a step forward of less than
// 3000 is taken as loss, a step back of 1 to 99 as a late packet, and anything else as a possible
// restart of the stream.
constexpr uint32_t kMaxDropout = 3000;
constexpr uint32_t kMaxMisorder = 100;
constexpr uint32_t kJitterWindowMs = 5000;
constexpr uint32_t kFractionMaxHoldMs = 5000;
constexpr uint32_t kRtcpBandwidth = 10240;
// Below 1000 the division to samples per millisecond gives 0, so until a real rate is set, the
// jitter is computed from arrival gaps alone.
constexpr int32_t kInitialRecvRate = 500;
constexpr int32_t kInitialSendRate = 8000;

std::atomic<uint32_t> g_intervalCounter{kCounterStart};

// Advances the process-wide counter and answers the randomising factor
// 1.43 .. 1.5 that spreads the reports of many sessions.
double NextIntervalFactor() {
  uint32_t current = g_intervalCounter.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    // On a lost race the exchange reloads `current`, and the wrap is decided again from the new
    // value.
    next = current >= kCounterLast ? kCounterStart : current + 1;
  } while (!g_intervalCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return static_cast<double>(next) / 2147483647.0 + 0.5;
}

// The first report comes after about half the normal interval, so that a new session is heard of
// sooner.
uint32_t BaseInterval(const OXE_RTP_SOURCE_STRU* local) {
  return local->ucReportSent != 0 ? kIntervalMs : kFirstIntervalMs;
}

// The divisor is the RFC 3550 compensation for timer reconsideration. An interval of 5000 with
// factor 1.45 gives 5951 ms.
uint32_t ScaledInterval(uint32_t t, double f) {
  return static_cast<uint32_t>(trunc(static_cast<double>(t) * f / 1.21828));
}

// Strictly later, judged by the signed difference so that it holds across the 32-bit wrap: 5 is
// after 0xFFFFFFFB by 10. Equal times answer false.
bool After(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 1; }

uint32_t Bucket(uint32_t ssrc) { return ssrc % OXE_RTP_HASH_SIZE; }

// The session's CNAME: 96 random bits as base64 text, new for every
// session (RFC 7022). The user and host names it once held are personal
// data that every peer, and anyone reading an unencrypted report, would
// see; no peer reads anything from a CNAME but its bytes.
constexpr size_t kCnameRandomBytes = 12;

// A call simulated on the virtual clock repeats from its seed, wire bytes
// included: its CNAMEs come from a fixed sequence of their own (which
// leaves the library generator's sequence, and so the sequence and
// timestamp starts, as they were).
void SimulatedCnameBits(uint8_t* bits, size_t count) {
  // The state is shared by the whole process, so successive sessions get different names, in an
  // order that repeats from run to run.
  static std::atomic<uint32_t> simulated{0x9E3779B9u};
  for (size_t i = 0; i < count; i += 4) {
    const uint32_t next = NetATE_XorShiftNext(&simulated);
    for (size_t k = 0; k < 4 && i + k < count; ++k) bits[i + k] = static_cast<uint8_t>(next >> (8 * k));
  }
}

void MakeCname(char* out, size_t size) {
  uint8_t bits[kCnameRandomBytes] = {0};
  if (platform::os::ClockIsVirtual()) {
    SimulatedCnameBits(bits, sizeof(bits));
  } else if (platform::SecureRandomBytes(bits, sizeof(bits)) != 0) {
    // Still unlinkable to the person: fresh values of the library's own
    // generator.
    for (size_t i = 0; i < sizeof(bits); i += 3) {
      // Each draw supplies three bytes, so four draws fill the twelve.
      const uint32_t value = NetATE_Random();
      for (size_t k = 0; k < 3 && i + k < sizeof(bits); ++k) {
        bits[i + k] = static_cast<uint8_t>(value >> (8 * k));
      }
    }
  }
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // 12 bytes are four whole groups of three: 16 characters, no padding.
  char text[kCnameRandomBytes / 3 * 4 + 1] = {0};
  // Three bytes become four 6-bit indexes, highest bits first: 0x4D 0x61 0x6E gives 19, 22, 5, 46,
  // the text TWFu.
  for (size_t i = 0, o = 0; i < sizeof(bits); i += 3, o += 4) {
    const uint32_t group = static_cast<uint32_t>(bits[i]) << 16 |
                           static_cast<uint32_t>(bits[i + 1]) << 8 | bits[i + 2];
    text[o] = kAlphabet[group >> 18];
    text[o + 1] = kAlphabet[(group >> 12) & 0x3F];
    text[o + 2] = kAlphabet[(group >> 6) & 0x3F];
    text[o + 3] = kAlphabet[group & 0x3F];
  }
  if (strcpy_s(out, size, text) != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "GenerateCNAME sprintf_s failed.");
  }
}

// Takes the source out of its list without freeing it. A source without a predecessor is the head,
// so the bucket itself has to move on. The links in the source stay as they were, and the caller
// deletes it next.
void Unlink(OXE_RTP_SESSION_STRU* s, OXE_RTP_SOURCE_STRU* src) {
  if (src->pstPrev != nullptr) {
    src->pstPrev->pstNext = src->pstNext;
  } else {
    s->apstBucket[Bucket(src->uiSsrc)] = src->pstNext;
  }
  if (src->pstNext != nullptr) src->pstNext->pstPrev = src->pstPrev;
  if (s->uiSourceCount > 0) s->uiSourceCount--;
}

// The session's sender count must match the number of marked sources, so it changes only when the
// mark does. A source heard a hundred times still counts once.
void MarkSender(OXE_RTP_SESSION_STRU* s, OXE_RTP_SOURCE_STRU* src) {
  if (src->ucSender == 0) {
    src->ucSender = 1;
    s->uiSenderCount++;
  }
}

void ClearSender(OXE_RTP_SESSION_STRU* s, OXE_RTP_SOURCE_STRU* src) {
  if (src->ucSender != 0) {
    src->ucSender = 0;
    if (s->uiSenderCount > 0) s->uiSenderCount--;
  }
}

void CheckTimeouts(OXE_RTP_SESSION_STRU* s, uint32_t now) {
  // The control call may run much more often; closer calls return here without advancing the
  // interval counter.
  if (now - s->uiLastTimeoutCheck < kTimeoutCheckMs) return;
  s->uiLastTimeoutCheck = now;
  OXE_RTP_SOURCE_STRU* local = s->pstLocal;
  const uint32_t t = BaseInterval(local);
  const double f = NextIntervalFactor();
  local->uiInterval = t;
  // The local side stops counting as a sender after two scaled intervals without RTP, about 11.9 s
  // for t = 5000 and factor 1.45.
  if (now - local->uiLastRtpSend >= 2u * ScaledInterval(t, f)) local->ucSentRtp = 0;
  for (uint32_t b = 0; b < OXE_RTP_HASH_SIZE; ++b) {
    OXE_RTP_SOURCE_STRU* src = s->apstBucket[b];
    while (src != nullptr) {
      // Read before the source may be deleted below.
      OXE_RTP_SOURCE_STRU* next = src->pstNext;
      const uint32_t silent = now - src->uiLastHeard;
      // A source that said goodbye is held for a short time, so that packets still on their way
      // find it instead of creating it anew.
      if (src->ucSentBye != 0 && silent >= kByeHoldMs) {
        DeleteSource(s, src->uiSsrc);
      } else if (src->uiSsrc != local->uiSsrc) {
        // For remote sources silence acts in two steps. With t = 5000 the sender mark goes after
        // 10 s and the source itself after 25 s; before the first report the limits are 5 s and
        // 12.5 s. The table entry with the local SSRC is exempt.
        if (silent > 2u * t) ClearSender(s, src);
        if (silent > 5u * t) DeleteSource(s, src->uiSsrc);
      }
      src = next;
    }
  }
}

// Converts a share in 1/256 to whole percent, rounded down and capped at 100: 64 gives 25.
uint8_t Percent(uint32_t x256) {
  uint32_t p = x256 * 100u / 256u;
  return static_cast<uint8_t>(p > 100 ? 100 : p);
}

}  // namespace

extern "C" {

// The next draw continues from this value. Values below the normal start give factors under 1.43,
// and those at or above the last one wrap to the start.
void OXE_RtpRtcp_SetIntervalCounter(uint32_t value) { g_intervalCounter.store(value); }

// Splits a millisecond time into NTP seconds, counted from 1900 instead of 1970, and a fraction in
// 1/2^32 s. One millisecond is taken as 4294967 units, so 500 ms give 2147483500.
void OXE_RtpRtcp_NtpTime(uint32_t now, uint32_t* seconds, uint32_t* fraction) {
  *seconds = now / 1000u + 2208988800u;
  *fraction = (now % 1000u) * 4294967u;
}

// Gives the middle 32 bits of the NTP time above, as used for round-trip times. The constant is
// the low half of the epoch offset, 0x7E80, moved to the seconds half; the shifted fraction stays
// below 65536 and cannot carry into the seconds.
uint32_t OXE_RtpRtcp_CompactNtp(uint32_t now) {
  uint32_t fraction = (now % 1000u) * 4294967u;
  return (((now / 1000u) << 16) | (fraction >> 16)) + 0x7E800000u;
}

// Builds a whole session, of which the name is one part. The caller's pointer is cleared first and
// set at the very end, so on failure it holds null and not a half-built session. On success the
// caller owns the session and gives it back through the release call.
int32_t GenerateCNAME(OXE_RTP_SESSION_STRU** session, uint32_t firstSsrc, uint32_t reportSsrc) {
  if (session == nullptr) return OXE_RTP_ERR_ARG;
  *session = nullptr;
  OXE_RTP_SESSION_STRU* s = new (std::nothrow) OXE_RTP_SESSION_STRU();
  if (s == nullptr) return OXE_RTP_ERR_MEMORY;
  const uint32_t now = NetATE_GetTimeMs();
  OXE_RTP_SOURCE_STRU* first = CreateSource(s, firstSsrc, now);
  s->hMutex = NetATE_MutexCreate();
  s->pstLocal = new (std::nothrow) OXE_RTP_SOURCE_STRU();
  // One check covers all three allocations, because the release call also copes with a session
  // whose local source is missing.
  if (first == nullptr || s->hMutex == nullptr || s->pstLocal == nullptr) {
    OXE_RtpSession_Release(s);
    return OXE_RTP_ERR_MEMORY;
  }
  OXE_RTP_SOURCE_STRU* local = s->pstLocal;
  MakeCname(local->aacSdes[0], OXE_SDES_ITEM_SIZE);
  // The table entry for the local SSRC gets the same name as the separate local source.
  strcpy_s(first->aacSdes[0], OXE_SDES_ITEM_SIZE, local->aacSdes[0]);
  NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, "GenerateCNAME cname len:%u",
             NetATE_strlen(local->aacSdes[0]));
  local->uiSsrc = firstSsrc;
  local->uiReportSsrc = reportSsrc;
  local->ucFirstRtp = 1;
  local->ucFirstSend = 1;
  // A start below 16384 leaves at least 49152 numbers before the first wrap.
  local->usBaseSeq = static_cast<uint16_t>(NetATE_Random() & 0x3FFFu);
  local->uiBaseTs = (NetATE_Random() << 16) | (NetATE_Random() & 0xFFFFu);
  local->usMaxSeq = local->usBaseSeq;
  local->uiLastTs = local->uiBaseTs;
  local->uiBadSeq = OXE_RTP_BAD_SEQ_NONE;
  // Both report times start at creation. The clock is the wall clock in
  // milliseconds truncated to 32 bits and compared by difference: a next
  // report time left at 0 is not "before" a reading past 2^31 (half of
  // them), and such a session never sent a regular report, so no report
  // block and no round trip reached either side.
  local->uiLastReportTime = now;
  local->uiNextReportTime = now;
  local->uiLastHeard = now;
  local->iAvgRtcpSize = -1;
  local->uiRtcpBandwidth = kRtcpBandwidth;
  s->ucRtcpOn = 1;
  s->iRecvRate = kInitialRecvRate;
  s->iSendRate = kInitialSendRate;
  s->uiLastTimeoutCheck = now;
  *session = s;
  return OXE_RTP_OK;
}

// Frees the table sources, the local source, the mutex and the session itself. The statistics
// object and the core pointer were only lent through the attach call and are not freed. No other
// call may still be using the session.
void OXE_RtpSession_Release(OXE_RTP_SESSION_STRU* session) {
  if (session == nullptr) return;
  const uint32_t localSsrc = session->pstLocal != nullptr ? session->pstLocal->uiSsrc : 0;
  OXE_RTP_SOURCE_STRU* last = nullptr;
  for (uint32_t b = 0; b < OXE_RTP_HASH_SIZE; ++b) {
    OXE_RTP_SOURCE_STRU* src = session->apstBucket[b];
    while (src != nullptr) {
      OXE_RTP_SOURCE_STRU* next = src->pstNext;
      // The table entry that shares the local SSRC is set aside and deleted after the walk; the
      // comparison uses the SSRC saved above.
      if (session->pstLocal != nullptr && src->uiSsrc == localSsrc && last == nullptr) {
        last = src;
      } else {
        delete src;
      }
      src = next;
    }
    session->apstBucket[b] = nullptr;
  }
  delete last;
  delete session->pstLocal;
  NetATE_MutexDestroy(session->hMutex);
  delete session;
}

// The hook table is copied, so the caller's struct may go away, while the statistics object and
// core are kept as bare pointers and must outlive their use here. Null hooks switch the feedback
// path off.
void OXE_RtpSession_Attach(OXE_RTP_SESSION_STRU* session, OXE_NETSTAT_STRU* netStat, void* core,
                           const OXE_RTP_CORE_HOOKS* hooks) {
  if (session == nullptr) return;
  session->pstNetStat = netStat;
  session->hCore = core;
  if (hooks != nullptr) {
    session->stHooks = *hooks;
  } else {
    session->stHooks = OXE_RTP_CORE_HOOKS{nullptr, nullptr};
  }
}

// A hit also refreshes the time last heard, so a lookup counts as a sign of life and postpones the
// timeout. Code that must not do this walks the bucket itself, as the delete and statistics
// functions do.
OXE_RTP_SOURCE_STRU* LookupSource(OXE_RTP_SESSION_STRU* session, uint32_t ssrc, uint32_t now) {
  if (session == nullptr) return nullptr;
  for (OXE_RTP_SOURCE_STRU* src = session->apstBucket[Bucket(ssrc)]; src != nullptr;
       src = src->pstNext) {
    if (src->uiSsrc == ssrc) {
      src->uiLastHeard = now;
      return src;
    }
  }
  return nullptr;
}

// Returns the existing source if there is one, so an SSRC appears at most once in the table. Null
// means that the table is full or memory ran out; known sources are still found when it is full.
OXE_RTP_SOURCE_STRU* CreateSource(OXE_RTP_SESSION_STRU* session, uint32_t ssrc, uint32_t now) {
  if (session == nullptr) return nullptr;
  OXE_RTP_SOURCE_STRU* found = LookupSource(session, ssrc, now);
  if (found != nullptr) return found;
  if (session->uiSourceCount >= OXE_RTP_MAX_SOURCES) return nullptr;
  OXE_RTP_SOURCE_STRU* src = new (std::nothrow) OXE_RTP_SOURCE_STRU();
  if (src == nullptr) return nullptr;
  src->uiSsrc = ssrc;
  src->ucFirstRtp = 1;
  src->uiBadSeq = OXE_RTP_BAD_SEQ_NONE;
  src->uiLastHeard = now;
  src->iAvgRtcpSize = -1;
  // A reference to the bucket's head pointer, so that assigning to it below changes the table. New
  // sources go to the front.
  OXE_RTP_SOURCE_STRU*& head = session->apstBucket[Bucket(ssrc)];
  src->pstNext = head;
  if (head != nullptr) head->pstPrev = src;
  head = src;
  session->uiSourceCount++;
  return src;
}

// Frees the source, so pointers to it are invalid afterwards, and a caller walking the list must
// have read the next link already.
void DeleteSource(OXE_RTP_SESSION_STRU* session, uint32_t ssrc) {
  if (session == nullptr) return;
  OXE_RTP_SOURCE_STRU* src = nullptr;
  for (OXE_RTP_SOURCE_STRU* it = session->apstBucket[Bucket(ssrc)]; it != nullptr;
       it = it->pstNext) {
    if (it->uiSsrc == ssrc) {
      src = it;
      break;
    }
  }
  if (src == nullptr) {
    NETATE_LOG(NETATE_MOD_RTP, 1, "DeleteSource call LookupSource,then return NULL");
    return;
  }
  // The mark is cleared first, while the source still exists, so the sender count does not keep a
  // deleted source.
  ClearSender(session, src);
  Unlink(session, src);
  delete src;
  // When fewer members remain than at the last report check, both times restart from now. The next
  // control call then computes a fresh interval from this moment.
  if (session->uiSourceCount < session->uiMembersAtReport && session->pstLocal != nullptr) {
    const uint32_t now = NetATE_GetTimeMs();
    session->pstLocal->uiLastReportTime = now;
    session->pstLocal->uiNextReportTime = now;
    session->uiMembersAtReport = session->uiSourceCount;
  }
}

// Prepares the local source for a new stream that continues the old numbering: after number 41 the
// base is 42, and the timestamp lies one packet behind the last one sent. Calling it twice without
// sending in between gives the same bases, since both derive from values that it leaves alone.
void OXE_RtpSession_RestartLocal(OXE_RTP_SESSION_STRU* session, uint32_t packetSamples) {
  if (session == nullptr || session->pstLocal == nullptr) return;
  OXE_RTP_SOURCE_STRU* local = session->pstLocal;
  local->usBaseSeq = static_cast<uint16_t>(local->usMaxSeq + 1);
  if (session->ucEverSent != 0) {
    local->uiBaseTs = session->uiLastSentTs + packetSamples;
    local->uiLastTs = local->uiBaseTs;
  }
  // Makes the packer take the base values for its next packet instead of counting on from the
  // previous one.
  local->ucFirstSend = 1;
  local->ucSentRtp = 0;
  // The next report is timed with the short first interval again.
  local->ucReportSent = 0;
  local->uiSentPackets = 0;
  local->uiSentOctets = 0;
  local->uiSrNtpSec = local->uiSrNtpFrac = local->uiSrRtpTs = 0;
  local->uiSrPackets = local->uiSrOctets = local->uiSrRecvTime = 0;
  local->ucSrReceived = 0;
  local->ucRbFraction = local->ucRbFractionMax = 0;
  local->iRbCumLost = 0;
  local->uiRbExtHighest = local->uiRbJitterMs = local->uiRbLsr = local->uiRbDlsr = 0;
}

// The rate converts timestamp steps to milliseconds for the jitter and converts the reported
// jitter back to timestamp units.
void OXE_RtpSession_SetRecvRate(OXE_RTP_SESSION_STRU* session, int32_t rate) {
  if (session == nullptr) return;
  session->iRecvRate = rate;
  OXE_NetStat_SetRecvRate(session->pstNetStat, rate);
}

void OXE_RtpSession_SetSendRate(OXE_RTP_SESSION_STRU* session, int32_t rate) {
  if (session != nullptr) session->iSendRate = rate;
}

void OXE_RtpSession_EnableRtpExtension(OXE_RTP_SESSION_STRU* session, uint8_t enable) {
  if (session != nullptr) session->ucExtensionOn = enable != 0 ? 1 : 0;
}

// Expects a packet whose header has been parsed, and pointers that are not null. The session
// totals at the top count each packet; the source's own counters move only when the sequence logic
// accepts it.
int32_t OXE_RtpSession_OnRtp(OXE_RTP_SESSION_STRU* s, const OXE_Packet* p, uint32_t now) {
  s->usLastSeq = p->usSeqNum;
  s->uiLastTs = p->uiTimeStamp;
  s->uiRecvPackets++;
  s->uiRecvOctets += p->uiPayloadLen;
  OXE_RTP_SOURCE_STRU* src = CreateSource(s, p->uiSsrc, now);
  // With a full table the packet is still good and is played; it just has no source to be counted
  // in.
  if (src == nullptr) return OXE_RTP_OK;
  const uint16_t seq = p->usSeqNum;
  const uint32_t ts = p->uiTimeStamp;
  // The first packet sets all reference points to itself, so the steps below see a distance of 0
  // and a jitter sample of 0.
  if (src->ucFirstRtp != 0) {
    src->ucFirstRtp = 0;
    src->usBaseSeq = seq;
    src->usMaxSeq = seq;
    src->uiBaseTs = ts;
    src->uiLastTs = ts;
    src->uiJitterTs = ts;
    src->uiFirstArrival = now;
    src->uiJitterArrival = now;
    src->uiJitterWinStart = now;
    src->uiJitterWinMax = 0;
    NETATE_LOG(NETATE_MOD_RTP, 2, "First RTP Packet Arrived");
  }
  // Distance ahead of the highest number, modulo 65536: 5 after 65530 gives 11, while 98 after 100
  // gives 65534, which is a late packet.
  const uint32_t d = static_cast<uint16_t>(seq - src->usMaxSeq);
  if (d < kMaxDropout) {
    // With a distance below 3000 a smaller number can only lie beyond the wrap, so one cycle is
    // added. For 5 after 65530 the extended number becomes 65541.
    if (seq < src->usMaxSeq && src->usMaxSeq - seq > 10) src->uiCycles += 65536u;
    src->usMaxSeq = seq;
    src->uiLastTs = ts;
  } else if (d > 65536u - kMaxMisorder) {
    // Duplicate or late: the sequence state stays.
  } else if (seq == src->uiBadSeq) {
    // The second of two consecutive numbers after a large jump shows that the sender really
    // restarted. With 100 as the highest, 5000 is set aside and 5001 arrives here. Counting begins
    // afresh, and the prior values must be cleared too, or the next interval loss would be taken
    // against the old stream.
    src->usBaseSeq = seq;
    src->usMaxSeq = seq;
    src->uiBaseTs = ts;
    src->uiLastTs = ts;
    src->uiBadSeq = OXE_RTP_BAD_SEQ_NONE;
    src->uiCycles = 0;
    src->uiRecvPackets = 0;
    src->uiRecvOctets = 0;
    src->uiRecvPrior = 0;
    src->uiExpectedPrior = 0;
    src->uiOctetsPrior = 0;
  } else {
    // Remembers which number would confirm the jump, with 0 following 65535. This packet leaves
    // the source's counters, jitter and sender mark unchanged.
    src->uiBadSeq = (static_cast<uint32_t>(seq) + 1u) & 0xFFFFu;
    return OXE_RTP_OK;
  }
  // Contributing sources get an entry or a fresh time last heard, but no sender mark.
  for (uint32_t i = 0; i < p->ucCsrcCount && i < OXE_PACKET_CSRC_NUM; ++i) {
    CreateSource(s, p->auiCsrc[i], now);
  }
  MarkSender(s, src);

  // The arrival gap is negative if the clock stepped back, and such a sample is skipped. Timestamp
  // steps at the edge of the signed range are skipped as well.
  const int32_t a = static_cast<int32_t>(now - src->uiJitterArrival);
  const uint32_t tRaw = ts - src->uiJitterTs;
  const bool tUsable = tRaw != 0x7FFFFFFFu && tRaw != 0x80000000u && tRaw != 0x80000001u;
  if (a >= 0 && tUsable) {
    const int32_t t = static_cast<int32_t>(tRaw);
    const int32_t perMs = s->iRecvRate / 1000;
    // The sample is the arrival gap less the timestamp gap. At 48000 per second, 960 samples are
    // 20 ms, so a packet that arrives after 25 ms gives 5, which raises a jitter of 0 to 5/16. In
    // 64 bits the subtraction and the change of sign cannot overflow.
    const int64_t dTransit = static_cast<int64_t>(a) - (perMs > 0 ? t / perMs : 0);
    const uint32_t m = static_cast<uint32_t>(dTransit < 0 ? -dTransit : dTransit);
    src->fJitter = (15.0f * src->fJitter + static_cast<float>(m)) / 16.0f;
    // The window maximum starts over with the current sample once five seconds have passed.
    if (now - src->uiJitterWinStart >= kJitterWindowMs) {
      src->uiJitterWinStart = now;
      src->uiJitterWinMax = m;
    } else if (m > src->uiJitterWinMax) {
      src->uiJitterWinMax = m;
    }
    // Two maxima of the arrival gap: this one restarts with each report block built for the
    // source, the other covers its whole life.
    if (static_cast<uint32_t>(a) > src->uiMaxInterval)
      src->uiMaxInterval = static_cast<uint32_t>(a);
    if (static_cast<uint32_t>(a) > src->uiMaxIntervalTotal) {
      src->uiMaxIntervalTotal = static_cast<uint32_t>(a);
    }
  }
  // The reference moves on even when the sample was skipped, so one bad gap does not spoil the
  // next measurement.
  src->uiJitterTs = ts;
  src->uiJitterArrival = now;
  // Late and duplicate packets count as well. A late one makes up for its earlier loss, and
  // duplicates can push the count above what was expected.
  src->uiRecvPackets++;
  src->uiRecvOctets += p->uiPayloadLen;
  return OXE_RTP_OK;
}

void OXE_RtpSession_NoteRtt(OXE_RTP_SESSION_STRU* session, OXE_RTP_SOURCE_STRU* source,
                            uint32_t rtt) {
  if (session == nullptr || source == nullptr) return;
  source->uiRtt = rtt;
  if (session->pstLocal != nullptr) session->pstLocal->uiRtt = rtt;
  source->uiRttLast = rtt;
  if (rtt > source->uiRttMax) source->uiRttMax = rtt;
  // The flag marks the first measurement, as a minimum of 0 could also be a real value.
  if (source->ucRttMinSet == 0 || rtt < source->uiRttMin) {
    source->uiRttMin = rtt;
    source->ucRttMinSet = 1;
  }
  // Running mean over all measurements, using the count before it is raised: 40 followed by 60
  // gives (60 + 1 * 40) / 2 = 50.
  source->dRttAvg = (static_cast<double>(rtt) + source->uiRttCount * source->dRttAvg) /
                    (static_cast<double>(source->uiRttCount) + 1.0);
  source->uiRttCount++;
  if (rtt >= 201) NETATE_LOG(NETATE_MOD_NET, 2, "NetDelay = %d ", static_cast<int32_t>(rtt));
}

// Fills up to maxBlocks blocks and returns their number. Building has side effects: it closes the
// loss interval of each reported source and takes its sender mark away, so a second call without
// new RTP finds nothing to report.
uint32_t BuildReportBlocks(OXE_RTP_SESSION_STRU* s, OXE_RTCP_REPORT_BLOCK* blocks,
                           uint32_t maxBlocks, uint32_t now) {
  uint32_t built = 0;
  if (maxBlocks > OXE_RTCP_MAX_BLOCKS) maxBlocks = OXE_RTCP_MAX_BLOCKS;
  for (uint32_t b = 0; b < OXE_RTP_HASH_SIZE; ++b) {
    for (OXE_RTP_SOURCE_STRU* src = s->apstBucket[b]; src != nullptr; src = src->pstNext) {
      if (built >= maxBlocks || s->uiSenderCount == 0) return built;
      // Until the remote SSRC is known any source qualifies; afterwards just that one.
      const bool remote = s->uiRemoteSsrc == 0 || src->uiSsrc == s->uiRemoteSsrc;
      if (!remote) continue;
      if (src->ucSender == 0) {
        OXE_NetStat_GetStatistics(s->pstNetStat, nullptr, 1);
        continue;
      }
      OXE_NETSTAT_RESULT_STRU net = {};
      OXE_NetStat_GetStatistics(s->pstNetStat, &net, 1);
      src->uiMaxInterval = 0;
      // With base 65530, one cycle and highest number 5, the extended number is 65541 and 12
      // packets were expected. If 10 arrived, 2 are lost, which makes 16 percent over the source's
      // life.
      const uint32_t extended = src->uiCycles + src->usMaxSeq;
      const uint32_t expected = extended - src->usBaseSeq + 1u;
      const int32_t lost = static_cast<int32_t>(expected - src->uiRecvPackets);
      if (lost < 0) {
        NETATE_LOG(NETATE_MOD_RTP, 2,
                   "received repeat packets, expected packtes: %d, received rtp packets: %u",
                   static_cast<int32_t>(expected), src->uiRecvPackets);
        src->ucRtpLosMea = 0;
      } else if (expected == 0 || lost == 0) {
        src->ucRtpLosMea = 0;
      } else {
        uint64_t pct = static_cast<uint64_t>(lost) * 100u / expected;
        src->ucRtpLosMea = static_cast<uint8_t>(pct > 100 ? 100 : pct);
      }
      // Loss since the previous block, from the growth of both counters. With 50 expected and 45
      // received it is 5 * 256 / 50 = 25, or 9 percent. Late or repeated packets can make it
      // negative, which is reported as 0.
      const int32_t expectedInterval = static_cast<int32_t>(expected - src->uiExpectedPrior);
      const int32_t receivedInterval = static_cast<int32_t>(src->uiRecvPackets - src->uiRecvPrior);
      const int32_t lostInterval = expectedInterval - receivedInterval;
      src->uiRtpPktLos =
          expectedInterval > 0 && lostInterval > 0
              ? static_cast<uint32_t>(lostInterval) * 256u / static_cast<uint32_t>(expectedInterval)
              : 0;
      src->ucRtpLos = Percent(src->uiRtpPktLos);
      if (src->ucRtpLos > src->ucRtpLosMax) src->ucRtpLosMax = src->ucRtpLos;
      // Saved after the interval was computed, as the starting point for the next block.
      src->uiExpectedPrior = expected;
      src->uiRecvPrior = src->uiRecvPackets;
      src->uiOctetsPrior = src->uiRecvOctets;

      OXE_RTCP_REPORT_BLOCK& block = blocks[built++];
      block.uiSsrc = src->uiSsrc;
      // The wire field has eight bits, so a complete loss of 256 is sent as 255. The block's loss
      // and jitter come from the network statistics, not from the source counters above.
      block.ucFraction = static_cast<uint8_t>(net.uiFraction > 255 ? 255 : net.uiFraction);
      block.iCumLost = net.iCumLost;
      block.uiExtHighest = extended;
      const int32_t rate = s->iRecvRate;
      // Milliseconds become timestamp units, as RTCP requires: 10 ms at 48000 give 480. The
      // product is formed in 64 bits.
      block.uiJitter =
          static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(net.fJitter)) *
                                static_cast<uint32_t>(rate > 0 ? rate : 0) / 1000u);
      // The peer derives the round trip from these two values. The delay is in 1/65536 s, so 500
      // ms give 32768; both stay 0 until a sender report has arrived.
      if (src->ucSrReceived != 0) {
        block.uiLsr = (src->uiSrNtpSec << 16) | (src->uiSrNtpFrac >> 16);
        block.uiDlsr =
            static_cast<uint32_t>(static_cast<uint64_t>(now - src->uiSrRecvTime) * 65536u / 1000u);
      } else {
        block.uiLsr = 0;
        block.uiDlsr = 0;
      }
      OXE_RTP_SOURCE_STRU* local = s->pstLocal;
      local->ucRbFraction = block.ucFraction;
      local->iRbCumLost = block.iCumLost;
      local->uiRbExtHighest = block.uiExtHighest;
      local->uiRbJitterMs = static_cast<uint32_t>(net.fJitter);
      local->uiRbLsr = block.uiLsr;
      local->uiRbDlsr = block.uiDlsr;
      // The source must send again before it gets another block.
      ClearSender(s, src);
    }
  }
  return built;
}

// Periodic driver of outgoing RTCP, which fills `packet` with at most one packet. Feedback takes
// precedence, and when there is some the call returns before the regular report and the timeout
// check, which then wait for a later call.
int32_t OXE_RtpRtcp_RTCPCtrl(OXE_RTP_SESSION_STRU* s, OXE_Packet* packet) {
  if (s == nullptr || packet == nullptr || s->pstLocal == nullptr) return OXE_RTP_ERR_ARG;
  // Without a remote SSRC there is nobody to report on yet.
  if (s->ucRtcpOn == 0 || s->uiRemoteSsrc == 0) return OXE_RTP_NOTHING;
  s->uiRtcpCalls++;
  if (s->stHooks.pfnGetFeedback != nullptr) {
    uint32_t version = 0;
    if (s->stHooks.pfnGetFeedback(s->hCore, packet, &version) == 1) {
      packet->enPackType = OXE_PACK_RTCP;
      // Versions 26 and 27 travel inside a compound packet behind a receiver report and the CNAME;
      // from 28 on the APP packet goes out alone.
      if (version < 28) {
        int32_t ret = OXE_RtpRtcp_PackCompoundAppPacket(s, packet);
        if (ret != 0) {
          NETATE_LOG(NETATE_MOD_RTP, 0,
                     "RTCP ctrl: OXE_RtpRtcp_PackCompoundAppPacket error : 0x%x !", ret);
        }
      }
      return OXE_RTP_FEEDBACK_READY;
    }
  }
  const uint32_t now = NetATE_GetTimeMs();
  OXE_RTP_SOURCE_STRU* local = s->pstLocal;
  int32_t result = OXE_RTP_NOTHING;
  if (After(now, local->uiNextReportTime)) {
    packet->enPackType = OXE_PACK_RTCP;
    double f = NextIntervalFactor();
    // Timer reconsideration: when the planned time comes, the interval is drawn again from the
    // last report, and if that lies later, the report is only postponed. Contributing sources
    // shorten the interval, one of them to half.
    uint32_t next =
        local->uiLastReportTime + ScaledInterval(BaseInterval(local), f) / (s->ucCsrcCount + 1u);
    if (After(now, next) && OXE_RtpRtcp_PackRtcpPacket(s, packet, now) != 0) {
      // Nothing to report: the report stays due, and the timeouts below still
      // run so that silent sources leave even while nothing is sent.
    } else if (After(now, next)) {
      // Reached only when packing succeeded. The flag is set before the next interval is computed,
      // so that one already uses the normal 5000 ms.
      local->ucReportSent = 1;
      f = NextIntervalFactor();
      local->uiLastReportTime = now;
      local->uiNextReportTime =
          now + ScaledInterval(BaseInterval(local), f) / (s->ucCsrcCount + 1u);
      // Marks and count are cleared together to stay in step; senders are collected afresh for the
      // next report.
      for (uint32_t b = 0; b < OXE_RTP_HASH_SIZE; ++b) {
        for (OXE_RTP_SOURCE_STRU* src = s->apstBucket[b]; src != nullptr; src = src->pstNext) {
          src->ucSender = 0;
        }
      }
      s->uiSenderCount = 0;
      result = OXE_RTP_OK;
    } else {
      local->uiNextReportTime = next;
    }
    // The delete function compares against this number to notice that members have left.
    s->uiMembersAtReport = s->uiSourceCount;
  }
  CheckTimeouts(s, now);
  return result;
}

// Fields whose source of data is missing, the network statistics or the remote source, keep what
// the caller had in them. Both null checks come before the lock, so the unlock at the end is
// always reached.
void OXE_RtpRtcpGetStats(OXE_RTP_SESSION_STRU* s, NetATEStatistics* stats, uint32_t jitterOff) {
  if (s == nullptr || stats == nullptr) return;
  NetATE_MutexLock(s->hMutex);
  const uint32_t now = NetATE_GetTimeMs();
  if (s->pstNetStat != nullptr) {
    OXE_NETSTAT_RESULT_STRU net = {};
    OXE_NetStat_GetStatistics(s->pstNetStat, &net, 0);
    stats->PktSnt = net.uiSentPackets;
    // The byte totals add a fixed amount per packet: 100 packets with 8000 octets sent give 8000 +
    // 5400 = 13400.
    stats->ByteSnt = net.uiSentOctets + 54u * net.uiSentPackets;
    stats->NetPktLos = static_cast<uint32_t>(net.iCumLost);
    stats->NetLos = Percent(net.uiFraction);
    stats->NetLosMea = Percent(net.uiMeanLoss);
    stats->PktRecv = net.uiRecvPackets;
    stats->ByteRecv = net.uiRecvBytes + 42u * net.uiRecvPackets;
    for (int i = 0; i < NETATE_HISTOGRAM_SIZE; ++i) {
      stats->PktLosHistogram[i] = net.auiNetHistogram[i];
      stats->RtpLosHistogram[i] = net.auiRecoveredHistogram[i];
    }
    stats->Jitr = jitterOff != 0 ? 0 : static_cast<uint32_t>(net.fJitter);
    stats->JitrMax = jitterOff != 0 ? 0 : static_cast<uint32_t>(net.fJitterMax);
  }
  OXE_RTP_SOURCE_STRU* remote = nullptr;
  // The bucket is walked here because a lookup would refresh the time last heard, and regular
  // polling would then keep a silent peer from timing out.
  for (OXE_RTP_SOURCE_STRU* it = s->apstBucket[Bucket(s->uiRemoteSsrc)]; it != nullptr;
       it = it->pstNext) {
    if (it->uiSsrc == s->uiRemoteSsrc) remote = it;
  }
  if (remote != nullptr && s->uiRemoteSsrc != 0) {
    stats->ActTime = now - remote->uiFirstArrival;
    stats->RtpLos = remote->ucRtpLos;
    stats->RtpLosMea = remote->ucRtpLosMea;
    stats->RxMaxPktInrMs = static_cast<uint16_t>(remote->uiMaxInterval);
    stats->RxTtlMaxPktInrMs = static_cast<uint16_t>(remote->uiMaxIntervalTotal);
    stats->Rtt = remote->uiRttLast;
    stats->rttMea = static_cast<uint32_t>(remote->dRttAvg);
    stats->RttMax = remote->uiRttMax;
    stats->RttMin = remote->uiRttMin;
    stats->RtpPktLos = remote->uiRtpPktLos;
    // The larger of the current and the held fraction is shown, so a short loss peak remains
    // visible to a caller that polls slowly.
    const uint32_t fraction = remote->ucRbFraction > remote->ucRbFractionMax
                                  ? remote->ucRbFraction
                                  : remote->ucRbFractionMax;
    // Percent from 1/256 with rounding by the added 77: a fraction of 2 gives 277 >> 8 = 1, a
    // fraction of 1 gives 0, and 128 gives 50.
    const uint32_t sentLoss = (fraction * 100u + 77u) >> 8;
    stats->SntLosFormRtcp = static_cast<uint8_t>(sentLoss);
    if (sentLoss > 100 && s->uiStatsOverCount++ % 20 == 0) {
      NETATE_LOG(NETATE_MOD_RTP, 1,
                 "OXE_RtpRtcpGetStats ucSentLossFormRtcp over 100, ucSentLossFormRtcp=%d",
                 static_cast<int32_t>(sentLoss));
    }
    // The first call starts the hold time. Later the held maximum is cleared once five seconds
    // have passed, after it has been used above, so this call still reports it.
    if (remote->ucRbMaxResetSet == 0) {
      remote->ucRbMaxResetSet = 1;
      remote->uiRbMaxResetTime = now;
    } else if (now - remote->uiRbMaxResetTime >= kFractionMaxHoldMs) {
      remote->ucRbFractionMax = 0;
      remote->uiRbMaxResetTime = now;
    }
  }
  NetATE_MutexUnlock(s->hMutex);
}

}  // extern "C"
