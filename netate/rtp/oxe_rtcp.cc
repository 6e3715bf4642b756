/*
 * Parses incoming compound RTCP packets and builds outgoing ones for a session. The parser walks
 * the buffer and hands each packet to the handler for its type, which writes what it learns into
 * source records and the session. The two report types meet in the session: a known remote SSRC
 * lets sender reports be read, and their count of blocks about the local source decides whether
 * receiver report blocks are used. The builders write a report first and the source description
 * behind it.
 */
#include "netate/rtp/oxe_rtcp.h"

#include "netate/log/netate_log_file.h"
#include "netate/netate_codes.h"
#include "netate/osbase/oxe_string.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kBlockSize = 24;

// Cursor over a compound packet: b and room move with each packet in it, while now is read once
// and shared by all.
struct Walk {
  OXE_RTP_SESSION_STRU* s;
  const uint8_t* b;  // this packet
  uint32_t room;     // bytes from b to the end of what arrived
  uint32_t now;
};

OXE_RTCP_REPORT_BLOCK ReadBlock(const uint8_t* p) {
  OXE_RTCP_REPORT_BLOCK r;
  r.uiSsrc = NetATE_Read32(p);
  r.ucFraction = p[4];
  uint32_t lost = (static_cast<uint32_t>(p[5]) << 16) | (static_cast<uint32_t>(p[6]) << 8) | p[7];
  // The loss count is a signed 24-bit field; copying bit 23 upwards keeps negative counts, which
  // duplicates can cause: 0xFFFFFE becomes 0xFFFFFFFE, which is -2.
  if (lost & 0x800000u) lost |= 0xFF000000u;
  r.iCumLost = static_cast<int32_t>(lost);
  r.uiExtHighest = NetATE_Read32(p + 8);
  r.uiJitter = NetATE_Read32(p + 12);
  r.uiLsr = NetATE_Read32(p + 16);
  r.uiDlsr = NetATE_Read32(p + 20);
  return r;
}

void WriteBlock(uint8_t* p, const OXE_RTCP_REPORT_BLOCK& r) {
  NetATE_Write32(p, r.uiSsrc);
  // The mask keeps the sign bits of a negative loss count out of the fraction byte: fraction 64
  // with -2 lost gives 0x40FFFFFE.
  NetATE_Write32(p + 4, (static_cast<uint32_t>(r.ucFraction) << 24) |
                            (static_cast<uint32_t>(r.iCumLost) & 0xFFFFFFu));
  NetATE_Write32(p + 8, r.uiExtHighest);
  NetATE_Write32(p + 12, r.uiJitter);
  NetATE_Write32(p + 16, r.uiLsr);
  NetATE_Write32(p + 20, r.uiDlsr);
}

void NoteFraction(OXE_RTP_SOURCE_STRU* src, uint8_t fraction) {
  src->ucRbFraction = fraction;
  if (fraction > src->ucRbFractionMax) src->ucRbFractionMax = fraction;
}

// Works out arrival time minus lsr minus dlsr, all in units of 1/65536 s. With a = 0x50000, lsr =
// 0x30000 and dlsr = 0x18000 the rest is 0x8000, half a second, noted as 500 ms.
void RoundTrip(OXE_RTP_SESSION_STRU* s, OXE_RTP_SOURCE_STRU* src, uint32_t lsr, uint32_t dlsr,
               uint32_t now) {
  // RTCP sends a zero delay when the reporter has had no sender report yet, so there is nothing to
  // measure.
  if (dlsr == 0) return;
  const uint32_t a = OXE_RtpRtcp_CompactNtp(now);
  if (a <= lsr) {
    NETATE_LOG(NETATE_MOD_RTP, 1, "Delay Exception : Recv time less than Send time ");
    return;
  }
  uint32_t r = 0;
  // The delay must be shorter than the elapsed time, and lsr + dlsr must not wrap. Otherwise r
  // stays 0 and a round trip of 0 ms is noted.
  if (a - lsr > dlsr && lsr + dlsr >= lsr) r = a - lsr - dlsr;
  const uint32_t rtt = (r >> 16) * 1000u + static_cast<uint32_t>((r & 0xFFFFu) / 65536.0 * 1000.0);
  OXE_RtpSession_NoteRtt(s, src, rtt);
}

// The size comes from the block count, not the length field, and the caller advances by it: 2
// blocks give 28 + 48 = 76 bytes.
int32_t ParseSR(Walk& w, uint32_t count, uint32_t* size) {
  OXE_RTP_SESSION_STRU* s = w.s;
  *size = 28 + kBlockSize * count;
  // Tested before the room check, so until a remote source is known a sender report ends the walk
  // without error and what follows it in the buffer stays unread.
  if (s->uiRemoteSsrc == 0) {
    *size = 0;  // ends the walk without error
    return OXE_RTP_OK;
  }
  if (*size > w.room) return OXE_RTP_ERR_RTCP;
  // The figures are filed under the session's remote SSRC; the sender SSRC in the packet itself
  // goes only into the copy.
  OXE_RTP_SOURCE_STRU* src = CreateSource(s, s->uiRemoteSsrc, w.now);
  if (src == nullptr) {
    NETATE_LOG(NETATE_MOD_RTP, 0, "ParseSRPacket call CreateSource,then return NULL");
    return OXE_RTP_ERR_RTCP;
  }
  const uint8_t* b = w.b;
  src->uiSrNtpSec = NetATE_Read32(b + 8);
  src->uiSrNtpFrac = NetATE_Read32(b + 12);
  src->uiSrRtpTs = NetATE_Read32(b + 16);
  src->uiSrPackets = NetATE_Read32(b + 20);
  src->uiSrOctets = NetATE_Read32(b + 24);
  src->uiSrRecvTime = w.now;
  src->ucSrReceived = 1;
  OXE_RTCP_SR_COPY& copy = s->stLastSr;
  copy.uiSsrc = NetATE_Read32(b + 4);
  copy.uiNtpSec = src->uiSrNtpSec;
  copy.uiNtpFrac = src->uiSrNtpFrac;
  copy.uiRtpTs = src->uiSrRtpTs;
  copy.uiPackets = src->uiSrPackets;
  copy.uiOctets = src->uiSrOctets;
  copy.uiBlockCount = count;
  uint32_t aboutLocal = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const OXE_RTCP_REPORT_BLOCK block = ReadBlock(b + 28 + kBlockSize * i);
    copy.astBlock[i] = block;
    if (block.uiSsrc != s->pstLocal->uiSsrc) continue;
    ++aboutLocal;
    NoteFraction(src, block.ucFraction);
    src->iRbCumLost = block.iCumLost;
    src->uiRbExtHighest = block.uiExtHighest;
    // Jitter arrives in timestamp units: 160 at 16000 Hz is 10 ms. The rate test also rules out a
    // division by zero.
    if (s->iSendRate >= 8000) {
      src->uiRbJitterMs =
          static_cast<uint32_t>(static_cast<uint64_t>(block.uiJitter) * 1000u / s->iSendRate);
    }
    src->uiRbLsr = block.uiLsr;
    src->uiRbDlsr = block.uiDlsr;
    RoundTrip(s, src, block.uiLsr, block.uiDlsr, w.now);
  }
  // Replaces the count from the previous sender report; ParseRR ignores its blocks while this is
  // not 0.
  s->uiSrBlocksAboutLocal = aboutLocal;
  return OXE_RTP_OK;
}

int32_t ParseRR(Walk& w, uint32_t count, uint32_t* size) {
  OXE_RTP_SESSION_STRU* s = w.s;
  *size = 8 + kBlockSize * count;
  if (*size > w.room) return OXE_RTP_ERR_RTCP;
  const uint32_t ssrc = NetATE_Read32(w.b + 4);
  OXE_RTP_SOURCE_STRU* src = CreateSource(s, ssrc, w.now);
  if (src == nullptr) {
    NETATE_LOG(NETATE_MOD_RTP, 0, "ParseRRPacket call CreateSource,then return NULL");
    return OXE_RTP_ERR_RTCP;
  }
  // With no remote source known, the sender of this receiver report becomes it, and from then on
  // ParseSR stops skipping sender reports.
  if (s->uiRemoteSsrc == 0) s->uiRemoteSsrc = ssrc;
  // When the last sender report carried blocks about the local source, those stand and the blocks
  // here are not read.
  if (s->uiSrBlocksAboutLocal != 0) return OXE_RTP_OK;
  for (uint32_t i = 0; i < count; ++i) {
    const OXE_RTCP_REPORT_BLOCK block = ReadBlock(w.b + 8 + kBlockSize * i);
    if (block.uiSsrc != s->pstLocal->uiSsrc) continue;
    NoteFraction(src, block.ucFraction);
    RoundTrip(s, src, block.uiLsr, block.uiDlsr, w.now);
  }
  return OXE_RTP_OK;
}

// Reads the decimal round-trip time behind a PRIV "RTT" prefix.
void PrivRoundTrip(OXE_RTP_SESSION_STRU* s, OXE_RTP_SOURCE_STRU* src, const uint8_t* value,
                   uint32_t length) {
  // The value starts with a prefix length of 3 and the prefix itself, so 3, R, T, T, 4, 2 is read
  // as 42 ms.
  if (length < 4 || value[0] != 3 || value[1] != 'R' || value[2] != 'T' || value[3] != 'T') return;
  uint32_t rtt = 0;
  bool digits = false;
  for (uint32_t i = 4; i < length && value[i] >= '0' && value[i] <= '9'; ++i) {
    // Testing before the multiplication keeps the result within 32 bits: the largest value let
    // through gives at most 1000000009.
    if (rtt > 100000000u) return;  // not a round-trip time
    rtt = rtt * 10u + (value[i] - '0');
    digits = true;
  }
  if (!digits) return;
  OXE_RtpSession_NoteRtt(s, src, rtt);
}

int32_t SetSDESItem(OXE_RTP_SESSION_STRU* s, OXE_RTP_SOURCE_STRU* src, uint8_t type,
                    const uint8_t* value, uint32_t length) {
  // Types 1 to 7 map to slots 0 to 6. A longer text is cut to leave room for the terminator.
  if (type >= 1 && type <= 7) {
    NetATE_MutexLock(s->hMutex);
    char* slot = src->aacSdes[type - 1];
    const uint32_t n = length < OXE_SDES_ITEM_SIZE - 1 ? length : OXE_SDES_ITEM_SIZE - 1;
    NetATE_mmcpy(slot, OXE_SDES_ITEM_SIZE, value, static_cast<int32_t>(n));
    slot[n] = '\0';
    NetATE_MutexUnlock(s->hMutex);
    return OXE_RTP_OK;
  }
  if (type == 8) {
    NetATE_MutexLock(s->hMutex);
    const uint32_t n = length < OXE_SDES_ITEM_SIZE - 1 ? length : OXE_SDES_ITEM_SIZE - 1;
    NetATE_mmcpy(src->acPriv, OXE_SDES_ITEM_SIZE, value, static_cast<int32_t>(n));
    src->acPriv[n] = '\0';
    NetATE_MutexUnlock(s->hMutex);
    // Reads the bytes from the packet, not the stored copy, which may be cut.
    PrivRoundTrip(s, src, value, length);
    return OXE_RTP_OK;
  }
  return OXE_RTP_ERR_RTCP;
}

// The caller has already checked size, the declared length, against the room, so offsets are
// tested against size alone.
int32_t ParseSDES(Walk& w, uint32_t count, uint32_t size) {
  OXE_RTP_SESSION_STRU* s = w.s;
  uint32_t at = 4;
  for (uint32_t c = 0; c < count && at + 4 <= size; ++c) {
    const uint32_t chunkSsrc = NetATE_Read32(w.b + at);
    at += 4;
    // Once a remote source is known, all chunks are filed under it, whatever SSRC they carry.
    const uint32_t owner = s->uiRemoteSsrc != 0 ? s->uiRemoteSsrc : chunkSsrc;
    OXE_RTP_SOURCE_STRU* src = CreateSource(s, owner, w.now);
    if (src == nullptr) {
      NETATE_LOG(NETATE_MOD_RTP, 0, "ParseSDESPacket call CreateSource,then return NULL");
      return OXE_RTP_ERR_RTCP;
    }
    while (at < size) {
      const uint8_t type = w.b[at];
      if (type == 0) {
        ++at;
        break;
      }
      if (at + 2 > size) return OXE_RTP_ERR_RTCP;
      const uint32_t length = w.b[at + 1];
      if (at + 2 + length > size) return OXE_RTP_ERR_RTCP;
      if (SetSDESItem(s, src, type, w.b + at + 2, length) != OXE_RTP_OK) {
        return OXE_RTP_ERR_RTCP;
      }
      at += 2 + length;
    }
    // The next chunk starts on a 4-byte boundary: after the end mark, at = 21 moves to 24.
    at = (at + 3u) & ~3u;
  }
  return OXE_RTP_OK;
}

int32_t ParseBYE(Walk& w, uint32_t count, uint32_t size) {
  // 8 + 4 * i is the end of SSRC i, so a count larger than the packet holds stops without error at
  // the last whole one.
  for (uint32_t i = 0; i < count && 8 + 4 * i <= size; ++i) {
    OXE_RTP_SOURCE_STRU* src = CreateSource(w.s, NetATE_Read32(w.b + 4 + 4 * i), w.now);
    if (src == nullptr) return OXE_RTP_ERR_RTCP;
    src->ucSentBye = 1;
    w.s->uiByeCount++;
  }
  return OXE_RTP_OK;
}

int32_t ParseAPP(Walk& w, uint32_t size) {
  OXE_RTP_SESSION_STRU* s = w.s;
  // The hook sees the packet first. Its error is only logged, and whether the packet is finished
  // depends on claimed alone.
  if (s->stHooks.pfnPutRtcpForIdentify != nullptr) {
    int32_t claimed = 0;
    int32_t ret = s->stHooks.pfnPutRtcpForIdentify(s->hCore, w.b, size, &claimed);
    if (ret != 0) {
      NETATE_LOG(NETATE_MOD_RTP, 0,
                 "Error In ParseAPPPacket, OXE_AdaptNetATE_PutRtcpForIdentify error 0x%x", ret);
    }
    if (claimed != 0) return OXE_RTP_OK;
  }
  if (size < 8) return OXE_RTP_ERR_RTCP;
  if (CreateSource(s, NetATE_Read32(w.b + 4), w.now) == nullptr) {
    NETATE_LOG(NETATE_MOD_RTP, 0, "ParseAPPPacket call CreateSource,then return NULL");
    return OXE_RTP_ERR_RTCP;
  }
  return OXE_RTP_OK;
}

uint32_t WriteSR(OXE_RTP_SESSION_STRU* s, uint8_t* out, const OXE_RTCP_REPORT_BLOCK* blocks,
                 uint32_t n, uint32_t now) {
  OXE_RTP_SOURCE_STRU* local = s->pstLocal;
  uint32_t packets = local->uiSentPackets;
  uint32_t octets = local->uiSentOctets;
  if (s->pstNetStat != nullptr) {
    OXE_NETSTAT_RESULT_STRU net = {};
    OXE_NetStat_GetStatistics(s->pstNetStat, &net, 0);
    packets = net.uiSentPackets;
    octets = net.uiSentOctets;
  }
  uint32_t sec = 0;
  uint32_t frac = 0;
  OXE_RtpRtcp_NtpTime(now, &sec, &frac);
  out[0] = static_cast<uint8_t>(0x80 | n);
  out[1] = OXE_RTCP_SR;
  // RTCP lengths count 32-bit words minus one: with 1 block, 52 bytes are 13 words, written as 12.
  NetATE_Write16(out + 2, 6 + 6 * n);
  NetATE_Write32(out + 4, local->uiSsrc);
  NetATE_Write32(out + 8, sec);
  NetATE_Write32(out + 12, frac);
  NetATE_Write32(out + 16, s->uiLastSentTs);
  NetATE_Write32(out + 20, packets);
  NetATE_Write32(out + 24, octets);
  for (uint32_t i = 0; i < n; ++i) WriteBlock(out + 28 + kBlockSize * i, blocks[i]);
  local->uiSrNtpSec = sec;
  local->uiSrNtpFrac = frac;
  local->uiSrRtpTs = s->uiLastSentTs;
  local->uiSrPackets = packets;
  local->uiSrOctets = octets;
  return 28 + kBlockSize * n;
}

uint32_t WriteRR(const OXE_RTP_SESSION_STRU* s, uint8_t* out, const OXE_RTCP_REPORT_BLOCK* blocks,
                 uint32_t n) {
  out[0] = static_cast<uint8_t>(0x80 | n);
  out[1] = OXE_RTCP_RR;
  NetATE_Write16(out + 2, 1 + 6 * n);
  NetATE_Write32(out + 4, s->pstLocal->uiReportSsrc);
  for (uint32_t i = 0; i < n; ++i) WriteBlock(out + 8 + kBlockSize * i, blocks[i]);
  return 8 + kBlockSize * n;
}

}  // namespace

extern "C" {

int32_t OXE_RtpRtcp_ParseRtcpPacket(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet) {
  if (session == nullptr || packet == nullptr || session->pstLocal == nullptr)
    return OXE_RTP_ERR_ARG;
  const uint32_t len = packet->uiDataLen;
  if (len <= 3) return OXE_RTP_OK;
  if (len > OXE_PACKET_DATA_SIZE) return OXE_RTP_ERR_RTCP;
  Walk w{session, packet->aucData, len, NetATE_GetTimeMs()};
  uint32_t at = 0;
  // Each size is checked against room before at advances, so len - at cannot wrap. One to three
  // bytes left over are ignored.
  while (len - at > 3) {
    w.b = packet->aucData + at;
    w.room = len - at;
    const uint32_t version = w.b[0] >> 6;
    const uint32_t count = w.b[0] & 0x1F;
    const uint32_t type = w.b[1];
    const uint32_t declared = 4u * NetATE_Read16(w.b + 2) + 4u;
    uint32_t size = declared;
    int32_t ret = 0;
    // An unknown type ends the walk with an error; what earlier packets in the buffer changed
    // stays changed.
    switch (type) {
      case OXE_RTCP_SR:
      case OXE_RTCP_RR:
      case OXE_RTCP_SDES:
      case OXE_RTCP_BYE:
      case OXE_RTCP_APP:
        break;
      default:
        NETATE_LOG(NETATE_MOD_RTP, 0, "Error In ParseRTCPPacket, no this packet type TempData:%d",
                   static_cast<int32_t>(type));
        return OXE_RTP_ERR_RTCP;
    }
    if (version != 2) {
      ret = OXE_RTP_ERR_PACKET;
    } else if (type == OXE_RTCP_SR) {
      ret = ParseSR(w, count, &size);
      if (ret == OXE_RTP_OK && size == 0) return OXE_RTP_OK;  // no remote source known yet
    } else if (type == OXE_RTCP_RR) {
      ret = ParseRR(w, count, &size);
    } else if (declared > w.room) {
      // The three types below rely on the declared length, so it is checked here; the report
      // parsers check the size they compute from the count.
      ret = OXE_RTP_ERR_RTCP;
    } else if (type == OXE_RTCP_SDES) {
      ret = ParseSDES(w, count, size);
    } else if (type == OXE_RTCP_BYE) {
      ret = ParseBYE(w, count, size);
    } else {
      ret = ParseAPP(w, size);
    }
    if (ret != OXE_RTP_OK) {
      NETATE_LOG(NETATE_MOD_RTP, 0, "Error In ParseRTCPPacket,TempData:%d,iRet:%d",
                 static_cast<int32_t>(type),
                 ret == OXE_RTP_ERR_PACKET ? OXE_RTP_ERR_PACKET : OXE_RTP_ERR_RTCP);
      return OXE_RTP_ERR_RTCP;
    }
    if (size < 1) return OXE_RTP_ERR_RTCP;
    at += size;
  }
  return OXE_RTP_OK;
}

uint32_t PackSDESPacket(const OXE_RTP_SESSION_STRU* session, uint8_t cnameOnly, uint8_t* out,
                        uint32_t max) {
  if (session == nullptr || session->pstLocal == nullptr || out == nullptr) return 0;
  const OXE_RTP_SOURCE_STRU* local = session->pstLocal;
  const uint32_t items = cnameOnly != 0 ? 1 : OXE_SDES_ITEM_COUNT;
  // Items start behind the 8 bytes of header and SSRC, which are filled in last, when the total
  // length is known.
  uint32_t at = 8;
  for (uint32_t i = 0; i < items; ++i) {
    const uint32_t length = NetATE_strlen(local->aacSdes[i]);
    if (length > 255 || at + 2 + length > max) return 0;
    out[at] = static_cast<uint8_t>(i + 1);
    out[at + 1] = static_cast<uint8_t>(length);
    NetATE_mmcpy(out + at + 2, static_cast<int32_t>(max - at - 2), local->aacSdes[i],
                 static_cast<int32_t>(length));
    at += 2 + length;
  }
  // The list ends with 1 to 4 zero bytes that also align the packet.
  const uint32_t end = (at + 4u) & ~3u;
  if (end > max) return 0;
  // With at = 20 four zeros follow, with at = 23 one; both end at 24.
  for (; at < end; ++at) out[at] = 0;
  out[0] = 0x81;
  out[1] = OXE_RTCP_SDES;
  NetATE_Write16(out + 2, end / 4 - 1);
  NetATE_Write32(out + 4, local->uiSsrc);
  return end;
}

int32_t OXE_RtpRtcp_PackRtcpPacket(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet,
                                   uint32_t now) {
  if (session == nullptr || packet == nullptr || session->pstLocal == nullptr)
    return OXE_RTP_ERR_ARG;
  OXE_RTCP_REPORT_BLOCK blocks[OXE_RTCP_MAX_BLOCKS];
  uint8_t* out = packet->aucData;
  uint32_t at = 0;
  // A session that has sent RTP gets a sender report even with no blocks; otherwise a receiver
  // report needs a block and a known remote source.
  if (session->pstLocal->ucSentRtp != 0) {
    const uint32_t n = BuildReportBlocks(session, blocks, OXE_RTCP_MAX_BLOCKS, now);
    at = WriteSR(session, out, blocks, n, now);
  } else {
    const uint32_t n = BuildReportBlocks(session, blocks, OXE_RTCP_MAX_BLOCKS, now);
    if (n == 0 || session->uiRemoteSsrc == 0) return OXE_RTP_NOTHING;
    at = WriteRR(session, out, blocks, n);
  }
  const uint32_t sdes = PackSDESPacket(session, 0, out + at, OXE_PACKET_DATA_SIZE - at);
  if (sdes == 0) {
    NETATE_LOG(NETATE_MOD_RTP, 0, "PackSDESPacket Error");
  }
  packet->uiDataLen = at + sdes;
  packet->enPackType = OXE_PACK_RTCP;
  return OXE_RTP_OK;
}

// Puts an empty receiver report and a CNAME in front of the packet already in the buffer, because
// compound RTCP has to begin with a report. A 10-character CNAME takes 24 bytes, so the prefix is
// 8 + 24 = 32.
int32_t OXE_RtpRtcp_PackCompoundAppPacket(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet) {
  if (session == nullptr || packet == nullptr || session->pstLocal == nullptr)
    return OXE_RTP_ERR_RTCP;
  const uint32_t appLen = packet->uiDataLen;
  if (appLen == 0 || appLen > OXE_PACKET_DATA_SIZE) return OXE_RTP_ERR_RTCP;
  uint8_t head[8 + 4 + 2 + 255 + 4];
  const uint32_t rr = 8;
  head[0] = 0x80;
  head[1] = OXE_RTCP_RR;
  NetATE_Write16(head + 2, 1);
  NetATE_Write32(head + 4, session->pstLocal->uiReportSsrc);
  const uint32_t sdes = PackSDESPacket(session, 1, head + rr, sizeof(head) - rr);
  if (sdes == 0 || session->pstLocal->aacSdes[0][0] == '\0') return OXE_RTP_ERR_RTCP;
  const uint32_t prefix = rr + sdes;
  if (appLen > OXE_PACKET_DATA_SIZE - prefix) return OXE_RTP_ERR_RTCP;
  // The payload moves first, since writing the prefix first would overwrite its beginning. The two
  // ranges can overlap, hence the move and not a copy.
  if (NetATE_mmmove(packet->aucData + prefix, static_cast<int32_t>(OXE_PACKET_DATA_SIZE - prefix),
                    packet->aucData, static_cast<int32_t>(appLen)) != 0 ||
      NetATE_mmcpy(packet->aucData, OXE_PACKET_DATA_SIZE, head, static_cast<int32_t>(prefix)) !=
          0) {
    return OXE_RTP_ERR_RTCP;
  }
  packet->uiDataLen = prefix + appLen;
  packet->enPackType = OXE_PACK_RTCP;
  return OXE_RTP_OK;
}

}  // extern "C"
