/*
 * Turns an encoded frame into an RTP packet in place and reads a received one back into the fields
 * of its packet object. On the send side the sequence number and timestamp continue from the
 * session's local source, the extension elements are built in a side buffer, the payload is moved
 * behind the header space, and then header and session counters are written. On the receive side
 * the header is validated as a whole before a field is stored, the elements are read next, and the
 * session is updated last.
 */
#include "netate/rtp/oxe_rtp_pack.h"

#include "netate/log/netate_log_file.h"
#include "netate/netate_codes.h"
#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtp_info.h"

namespace {

enum : uint8_t {
  kElemOpaque = 1,
  kElemLevel = 16,
  kElemUserId = 17,
  kElemSeqCopy = 19,
  kElemLevelSource = 20,
  kElemTrueLevel = 21,
  kElemEmbedded = 22,
};

// Appends one element at offset `at` and returns the offset behind it. With `zero` set the element
// keeps its length but its values become 0. The space is not checked here; that is left to the
// caller.
uint32_t PutLevels(uint8_t* area, uint32_t at, uint8_t type, const uint8_t* levels, uint32_t n,
                   bool zero) {
  area[at++] = type;
  area[at++] = static_cast<uint8_t>(n);
  for (uint32_t i = 0; i < n; ++i) area[at++] = zero ? 0 : static_cast<uint8_t>(levels[i] & 0x7F);
  return at;
}

// The size is compared with the bytes left behind `start`, so no sum can overflow. A data length
// beyond the buffer counts as no data at all, which makes the check fail for any range that is not
// empty.
bool InsideData(const OXE_Packet* p, const uint8_t* start, uint32_t size) {
  const uint8_t* begin = p->aucData;
  const uint8_t* end = p->aucData + (p->uiDataLen <= OXE_PACKET_DATA_SIZE ? p->uiDataLen : 0);
  return start != nullptr && start >= begin && start <= end &&
         size <= static_cast<uint32_t>(end - start);
}

}  // namespace

extern "C" {

uint32_t OXE_Rtp_WriteExtensionArea(const OXE_Packet* p, uint16_t seq, const uint8_t* levels,
                                    uint32_t levelCount, uint8_t forced, uint8_t* area) {
  // Two level elements of at most 20 levels each keep the area within its bound.
  if (levelCount > 20) levelCount = 20;
  uint32_t at = PutLevels(area, 0, kElemLevel, levels, levelCount, forced != 0);
  area[at++] = kElemUserId;
  area[at++] = 8;
  for (int shift = 56; shift >= 0; shift -= 8) {
    area[at++] = static_cast<uint8_t>(p->ullUserId >> shift);
  }
  area[at++] = kElemSeqCopy;
  area[at++] = 2;
  NetATE_Write16(area + at, seq);
  at += 2;
  // Other marks write no element, and the receiver then keeps the 0 that the header parser sets
  // beforehand.
  if (p->ucMuteMark == 1 || p->ucMuteMark == 2) {
    area[at++] = kElemLevelSource;
    area[at++] = 1;
    area[at++] = p->ucMuteMark;
  }
  if (forced != 0) at = PutLevels(area, at, kElemTrueLevel, levels, levelCount, false);
  if (OXE_RtpInfo_EmbFlag(p) != 0) {
    area[at++] = kElemEmbedded;
    area[at++] = 2;
    area[at++] = OXE_RtpInfo_EmbByte(p, 0);
    area[at++] = OXE_RtpInfo_EmbByte(p, 1);
  }
  while (at % 4 != 0) area[at++] = 0;
  return at;
}

// Everything that can fail comes before the first change to the session, so a refused frame uses
// up no sequence number and leaves the timestamps and counters as they were.
int32_t PrepareInfoBeforePackRtp(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet) {
  if (session == nullptr || packet == nullptr || session->pstLocal == nullptr)
    return OXE_RTP_ERR_ARG;
  if (packet->uiPayloadLen > 0 && packet->pucPayload == nullptr) return OXE_RTP_ERR_ARG;
  OXE_RTP_SOURCE_STRU* local = session->pstLocal;
  const uint32_t now = NetATE_GetTimeMs();
  const uint8_t cc =
      session->ucCsrcCount > OXE_PACKET_CSRC_NUM ? OXE_PACKET_CSRC_NUM : session->ucCsrcCount;

  uint16_t seq;
  uint32_t ts;
  const bool first = local->ucFirstSend != 0;
  if (first) {
    seq = local->usBaseSeq;
    ts = local->uiBaseTs;
  } else {
    // A frame with uiNewSeq 0 goes out under the previous number again. The cast wraps 65535 to 0.
    seq = static_cast<uint16_t>(local->usMaxSeq + (packet->uiNewSeq != 0 ? 1 : 0));
    // The wire timestamp moves by the same step as the media count: last sent 1000 and a media
    // count going from 320 to 640 give 1320. Unsigned arithmetic keeps this right when either
    // value wraps.
    ts = session->uiLastSentTs + (packet->uiMediaTimeStamp - session->uiLastMediaTs);
  }

  // With the single level passed below, the elements take at most 3 + 10 + 4 + 3 + 3 + 4 = 27
  // bytes, 28 after padding.
  uint8_t area[OXE_RTP_EXT_AREA_MAX];
  uint32_t areaLen = 0;
  const bool ext = session->ucExtensionOn != 0;
  if (ext) {
    const uint8_t level = packet->ucAudioLevel;
    areaLen = OXE_Rtp_WriteExtensionArea(packet, seq, &level, 1, packet->ucLevelOff, area);
  }
  const uint32_t headerLen = OXE_RTP_HEADER_SIZE + 4u * cc + (ext ? 4u + areaLen : 0u);
  const uint32_t payloadLen = packet->uiPayloadLen;
  // The payload length stands alone on its side, because adding the header length to a huge value
  // could wrap and pass.
  if (payloadLen > OXE_PACKET_DATA_SIZE - headerLen) return OXE_RTP_ERR_PACKET;
  // The payload usually sits at the start of the data area: move it behind
  // the header before the header is written.
  if (NetATE_mmmove(packet->aucData + headerLen,
                    static_cast<int32_t>(OXE_PACKET_DATA_SIZE - headerLen), packet->pucPayload,
                    static_cast<int32_t>(payloadLen)) != 0) {
    return OXE_RTP_ERR_PACKET;
  }

  if (first) {
    local->ucFirstSend = 0;
    local->uiFirstSendTime = now;
    NETATE_LOG(NETATE_MOD_NET, 2, "First RTP Packet Prepare to Send");
  }
  // The increment needs the old media count, so it is taken before that is replaced. The first
  // packet stores these values too, and the second one continues from them.
  session->uiLastIncrement = packet->uiMediaTimeStamp - session->uiLastMediaTs;
  session->uiLastMediaTs = packet->uiMediaTimeStamp;
  session->uiLastSentTs = ts;
  local->uiLastTs = ts;

  uint8_t* b = packet->aucData;
  b[0] = static_cast<uint8_t>((OXE_RTP_VERSION << 6) | (ext ? 0x10 : 0) | cc);
  b[1] =
      static_cast<uint8_t>(((packet->ucMarker != 0 ? 1 : 0) << 7) | (packet->ucPayloadType & 0x7F));
  NetATE_Write16(b + 2, seq);
  NetATE_Write32(b + 4, ts);
  NetATE_Write32(b + 8, local->uiSsrc);
  for (uint32_t i = 0; i < cc; ++i) NetATE_Write32(b + 12 + 4 * i, session->auiCsrc[i]);
  uint32_t at = OXE_RTP_HEADER_SIZE + 4u * cc;
  if (ext) {
    NetATE_Write16(b + at, OXE_RTP_EXT_PROFILE);
    // The length field counts 32-bit words without the four bytes of the extension header; the
    // area is already padded, so 20 bytes give exactly 5.
    NetATE_Write16(b + at + 2, areaLen / 4);
    NetATE_mmcpy(b + at + 4, static_cast<int32_t>(OXE_PACKET_DATA_SIZE - at - 4), area,
                 static_cast<int32_t>(areaLen));
    packet->usExtProfile = OXE_RTP_EXT_PROFILE;
    packet->usExtLen = static_cast<uint16_t>(areaLen / 4);
    packet->pucExtData = b + at + 4;
  } else {
    packet->usExtProfile = 0;
    packet->usExtLen = 0;
    packet->pucExtData = nullptr;
  }
  // The packet's fields repeat what went on the wire, so later readers need not parse the bytes.
  packet->ucVersion = OXE_RTP_VERSION;
  packet->ucPadding = 0;
  packet->ucExtension = ext ? 1 : 0;
  packet->ucCsrcCount = cc;
  packet->ucMarker = packet->ucMarker != 0 ? 1 : 0;
  packet->ucPayloadType &= 0x7F;
  packet->usSeqNum = seq;
  packet->uiTimeStamp = ts;
  packet->uiSsrc = local->uiSsrc;
  for (uint32_t i = 0; i < cc; ++i) packet->auiCsrc[i] = session->auiCsrc[i];
  packet->usCarriedSeq = seq;
  packet->uiSendTime = now;
  // The payload now lies behind the header; the old pointer may point into header bytes.
  packet->pucPayload = b + headerLen;
  packet->uiDataLen = headerLen + payloadLen;
  packet->enPackType = OXE_PACK_RTP;

  // For the local source this is the last number sent, from which the next call continues. The
  // octet count covers payload alone, without header and extension.
  local->usMaxSeq = seq;
  local->uiSentPackets++;
  local->uiSentOctets += payloadLen;
  local->uiLastRtpSend = now;
  local->ucSentRtp = 1;
  session->ucSentData = 1;
  session->ucEverSent = 1;
  return OXE_RTP_OK;
}

int32_t OXE_Rtp_ParseHeader(OXE_Packet* p) {
  if (p == nullptr) return OXE_RTP_ERR_ARG;
  const uint32_t len = p->uiDataLen;
  if (len < OXE_RTP_HEADER_SIZE || len > OXE_PACKET_DATA_SIZE) return OXE_RTP_ERR_PACKET;
  const uint8_t* b = p->aucData;
  if ((b[0] >> 6) != OXE_RTP_VERSION) return OXE_RTP_ERR_PACKET;
  const uint8_t padBit = (b[0] >> 5) & 1;
  const uint8_t extBit = (b[0] >> 4) & 1;
  const uint8_t cc = b[0] & 0x0F;
  uint32_t header = OXE_RTP_HEADER_SIZE + 4u * cc;
  if (header > len) return OXE_RTP_ERR_PACKET;
  // With the padding bit set, the last byte of the packet says how many bytes to take off the end.
  const uint32_t padding = padBit != 0 ? b[len - 1] : 0;
  uint16_t profile = 0;
  uint16_t extWords = 0;
  const uint8_t* extData = nullptr;
  if (extBit != 0) {
    // The four bytes of the extension header must be present before its length is read, and the
    // length is then checked in turn. A length of 5 words moves the payload start by 4 + 20 bytes.
    if (header + 4 > len) return OXE_RTP_ERR_PACKET;
    profile = NetATE_Read16(b + header);
    extWords = NetATE_Read16(b + header + 2);
    extData = b + header + 4;
    header += 4u + 4u * extWords;
    if (header > len) return OXE_RTP_ERR_PACKET;
  }
  // Signed 64-bit arithmetic lets excess padding show as a negative length: 40 bytes with a
  // 12-byte header and padding 200 give -172, which is refused. An empty payload is refused as
  // well.
  const int64_t payloadLen = static_cast<int64_t>(len) - padding - header;
  if (payloadLen <= 0 || payloadLen > OXE_RTP_MAX_PAYLOAD) return OXE_RTP_ERR_PACKET;

  p->ucVersion = OXE_RTP_VERSION;
  p->ucPadding = padBit;
  p->ucExtension = extBit;
  p->ucCsrcCount = cc;
  p->ucMarker = b[1] >> 7;
  p->ucPayloadType = b[1] & 0x7F;
  p->usSeqNum = NetATE_Read16(b + 2);
  p->uiTimeStamp = NetATE_Read32(b + 4);
  p->uiSsrc = NetATE_Read32(b + 8);
  for (uint32_t i = 0; i < cc; ++i) p->auiCsrc[i] = NetATE_Read32(b + 12 + 4 * i);
  p->usExtProfile = profile;
  p->usExtLen = extWords;
  p->pucExtData = const_cast<uint8_t*>(extData);
  p->pucPayload = const_cast<uint8_t*>(b) + header;
  p->uiPayloadLen = static_cast<uint32_t>(payloadLen);
  // Defaults go in before the elements are read, so values of an earlier use of the packet do not
  // survive where an element is missing.
  p->ucAudioLevel = 127;
  p->ullUserId = 0;
  p->usCarriedSeq = 0;
  p->ucMuteMark = 0;
  p->ucLevelOff = 0;
  if (extBit != 0) OXE_Rtp_ExtensionHeaderParse(p);
  return OXE_RTP_OK;
}

void OXE_Rtp_ExtensionHeaderParse(OXE_Packet* p) {
  if (p == nullptr || p->ucExtension == 0 || p->usExtProfile != OXE_RTP_EXT_PROFILE) return;
  const uint32_t size = 4u * p->usExtLen;
  const uint8_t* area = p->pucExtData;
  // This function can also be called on its own, so the area is checked against the packet's data
  // again.
  if (!InsideData(p, area, size)) return;
  uint32_t i = 0;
  while (i < size) {
    const uint8_t type = area[i];
    if (type == 0) {
      ++i;
      continue;
    }
    // An element that runs past the area ends the walk, and the ones read before it stay in
    // effect. If a type occurs twice, the later value wins.
    if (i + 2 > size) break;
    const uint32_t length = area[i + 1];
    if (i + 2 + length > size) break;
    const uint8_t* value = area + i + 2;
    switch (type) {
      case kElemLevel:
        if (length >= 1) p->ucAudioLevel = value[0] & 0x7F;
        break;
      case kElemUserId:
        if (length >= 8) {
          uint64_t id = 0;
          for (int k = 0; k < 8; ++k) id = (id << 8) | value[k];
          p->ullUserId = id;
        }
        break;
      case kElemSeqCopy:
        if (length >= 2) p->usCarriedSeq = NetATE_Read16(value);
        break;
      case kElemLevelSource:
        if (length >= 1) p->ucMuteMark = value[0];
        break;
      // Their length still moves the walk on, so new element types do not disturb the known ones.
      default:  // opaque (1), true levels (21), embedded data (22), unknown
        break;
    }
    i += 2 + length;
  }
}

int32_t ParseRtpUpdateSource(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet) {
  if (session == nullptr || packet == nullptr) return OXE_RTP_ERR_ARG;
  const uint32_t len = packet->uiDataLen;
  if (len < OXE_RTP_HEADER_SIZE || len > OXE_PACKET_DATA_SIZE ||
      (packet->aucData[0] >> 6) != OXE_RTP_VERSION) {
    return OXE_RTP_ERR_PACKET;
  }
  session->uiRemoteSsrc = NetATE_Read32(packet->aucData + 8);
  // The session update reads SSRC, sequence number, timestamp and payload length from the fields
  // this call fills, so it has to come first.
  if (OXE_Rtp_ParseHeader(packet) != 0) return OXE_RTP_ERR_PACKET;
  return OXE_RtpSession_OnRtp(session, packet, NetATE_GetTimeMs());
}

}  // extern "C"
