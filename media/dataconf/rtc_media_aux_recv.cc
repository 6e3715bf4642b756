// CMediaAux: the receive path of aux RTP and RTCP (kinds 4 and 5), the RTCP
// feedback routing, the RTCP the receive side sends, and the receive
// estimate turned into TMMBR requests. Runs on the caller's receive thread
// under the receive lock (AuxRecvPacket) and on the network layer's threads
// (DataRtcpSendProc, ReportLocalTmmbr), never on the queue thread.
#include <atomic>
#include <cstring>
#include <new>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_srtp.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/session/rtc_media_interface.h"
#include "support/securec/securec.h"

namespace media_aux_recv {

constexpr uint32_t kMinRtcpLength = 12;
// A 12-byte RTP header plus at least one byte of payload.
constexpr uint32_t kMinRtpLength = 13;
constexpr uint32_t kRtpHeaderLength = 12;
constexpr uint32_t kRtcpKind = 1;
constexpr uint32_t kMinTmmbrAboveAudio = 256;
constexpr uint32_t kWeakNetState = 2;
// Bits 1 to 4 of the first byte: a report count of 2 or more.
constexpr uint8_t kReportCountAboveOne = 0x1E;

// Shared by all sessions; null selects the media layer's own audio bit rate.
std::atomic<CMediaAux::AudioBitrateSource> g_audioSource{nullptr};

uint32_t AudioBitrate() {
  const CMediaAux::AudioBitrateSource source = g_audioSource.load();
  return source != nullptr ? source() : GetTotalBitrateAudioDirect();
}

// Reads network byte order on any host: bytes 00 00 12 34 give 0x1234, which is 4660. Each byte is
// widened to unsigned first, because shifting a promoted int by 24 could run into the sign bit.
uint32_t BigEndian32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

// SSRC 0 marks a free slot, which must get neither packets nor feedback.
bool Active(const CRTCAuxDownStream* slot) { return slot != nullptr && slot->Ssrc() != 0; }

// The 28-byte TMMBR track record: kind 2, the TMMBR sent, the receive
// state's first 14 bytes split at 8 and 10, and its maximum TMMBR.
}  // namespace media_aux_recv

// `record` must have room for 28 bytes. Bytes 2 to 3 and 22 to 23 are never filled, so the
// clearing keeps stack contents out of the record. With a null state everything from byte 8 on
// stays 0.
void FillTmmbrTrackRecord(uint8_t* record, uint16_t mark, const BweChangeInfo* state, uint32_t tmmbr) {
  memset(record, 0, kMediaAuxTmmbrTrackSize);
  memcpy(record, &mark, sizeof(mark));
  memcpy(record + 4, &tmmbr, sizeof(tmmbr));
  if (state == nullptr) {
    return;
  }
  uint8_t bytes[sizeof(BweChangeInfo)];
  memcpy(bytes, state, sizeof(bytes));
  memcpy(record + 8, bytes, 8);
  memcpy(record + 16, bytes + 8, 2);
  memcpy(record + 18, bytes + 10, 4);
  memcpy(record + 24, &state->maxBw, sizeof(state->maxBw));
}

// Applies only while the estimate falls. With maximum 2000, estimate 1000, previous 1200 and audio
// 64, 1600 is above 1000 and 1000 below 1200, so the result is 936. The same 1000 reported again
// is not below the previous value and comes back unchanged.
uint32_t DeductAudioOnWeakNet(const BweChangeInfo& state, uint32_t tmmbr, uint32_t previous, int32_t noAudioDeduction,
                              const char* side) {
  const uint32_t maxTmmbr = state.maxBw;
  if (state.netState < media_aux_recv::kWeakNetState || maxTmmbr == 0 || noAudioDeduction != 0 ||
      !(static_cast<double>(maxTmmbr) * 0.8 > static_cast<double>(tmmbr)) || IsVideoTmmbrAudioDeducted() != 0 ||
      tmmbr >= previous) {
    return tmmbr;
  }
  // The sum is made in 64 bits so a huge audio rate cannot wrap. For audio 64 the estimate must be
  // above 320: 321 becomes 257, while 320 stays 320.
  const uint32_t audio = media_aux_recv::AudioBitrate();
  const uint32_t deducted =
      static_cast<uint64_t>(audio) + media_aux_recv::kMinTmmbrAboveAudio < tmmbr ? tmmbr - audio : tmmbr;
  MEDIA_LOG(kLogInfo,
            "weak net! deduct tmmbr from %s : maxTmmbr: %u, original tmmbr: %u, audioBitrate: %u, deducted tmmbr: %u",
            side, maxTmmbr, tmmbr, audio, deducted);
  return deducted;
}

bool SplitRtcpCompound(const uint8_t* data, uint32_t length, uint8_t* work, RtcpSingleStreamPkt* blocks,
                       uint8_t* count, RtcpTmmbrFeedback* tmmbr, RtcpExpectFrameRateFeedback* frameRate) {
  // Cleared first, so a feedback kind missing from the compound reads as a count of 0 in the
  // caller.
  memset(tmmbr, 0, sizeof(*tmmbr));
  memset(frameRate, 0, sizeof(*frameRate));
  *count = 0;
  const int32_t result =
      OXE_ParseRtcpToSingleStreamForEC61(data, length, blocks, count, static_cast<uint8_t>(kMediaAuxRtcpBlocks), tmmbr,
                                         reinterpret_cast<RtcpBlockData*>(work), frameRate);
  if (result != 0) {
    MEDIA_LOG_FUNC("DataConfSvcDecoderRecvRtcpPacket", kLogError, "err>OXE_ParseRtcpToSingleStream error(ret:%d)",
                   result);
    return false;
  }
  // Callers loop up to `count` over an array of kMediaAuxRtcpBlocks entries, so a larger number
  // must not get out.
  if (*count > kMediaAuxRtcpBlocks) {
    *count = static_cast<uint8_t>(kMediaAuxRtcpBlocks);
  }
  return true;
}

void CMediaAux::SetAudioBitrateSourceForTesting(AudioBitrateSource source) {
  media_aux_recv::g_audioSource.store(source);
}

// Returns 0 for a null or very short packet, which is ignored and not counted as dropped.
int32_t CMediaAux::AuxRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length, uint32_t) {
  if (data == nullptr || length < media_aux_recv::kMinRtcpLength) {
    return 0;
  }
  // Held until the packet is fully routed, because m_recvBuffer and m_rtcpBlock exist once per
  // session and the slots read straight from the buffer.
  CRTCAutoLock hold(&m_recvLock);
  if (pktType == kMediaAuxPacketRtcp) {
    const uint8_t* packet = data;
    uint32_t plainLength = length;
    // With receive protection off the caller's bytes are parsed directly. The 1500-byte limit
    // therefore applies to RTCP only when it has to be copied for decryption.
    if (m_auxSrtp != nullptr && m_auxSrtp->RecvOn()) {
      // Unprotected in the session's buffer: the caller's bytes are const.
      if (length > kMediaAuxRecvBufferSize) {
        MEDIA_LOG(kLogError, "DataSvcDecoderRecvRtcpPacket memcpy acBuffer failed.");
        m_recvDropped.fetch_add(1);
        return -1;
      }
      memcpy(m_recvBuffer, data, length);
      // Works in place: plainLength goes in as the protected length and comes back as the length
      // to parse.
      const int32_t result = m_auxSrtp->DecryptRtcpPacket(m_recvBuffer, &plainLength);
      if (result != 0) {
        MEDIA_LOG(kLogError, "SRTPINFO OXE_SrtpUnprotectRtcp fail, buflen:%u, ret:%d", length, result);
        m_recvDropped.fetch_add(1);
        return -1;
      }
      packet = m_recvBuffer;
    }
    DataConfSvcDecoderRecvRtcpPacket(packet, plainLength);
    return 0;
  }
  if (pktType != kMediaAuxPacketRtp) {
    MEDIA_LOG(kLogError, "pkt type is error: %d", static_cast<int32_t>(pktType));
    return -1;
  }
  if (length < media_aux_recv::kMinRtpLength) {
    return 0;
  }
  if (length > kMediaAuxRecvBufferSize) {
    MEDIA_LOG(kLogError, "DataSvcDecoderRecvRtpPacket memcpy acBuffer failed.");
    m_recvDropped.fetch_add(1);
    return -1;
  }
  memcpy(m_recvBuffer, data, length);
  // The SSRC is in bytes 8 to 11 of the RTP header, which SRTP leaves unencrypted, so it can be
  // read before decryption, which needs it as an argument.
  const uint32_t ssrc = media_aux_recv::BigEndian32(m_recvBuffer + 8);
  uint32_t plainLength = length;
  if (m_auxSrtp != nullptr) {
    const int32_t result = m_auxSrtp->DecryptRtpPacket(ssrc, m_recvBuffer, &plainLength);
    if (result != 0) {
      MEDIA_LOG(kLogError, "SRTPINFO OXE_SrtpUnprotectRtp fail, buflen:%u, ret:%d", length, result);
      m_recvDropped.fetch_add(1);
      return -1;
    }
  }
  return RecvPacket(0, m_recvBuffer, plainLength, ssrc);
}

int32_t CMediaAux::RecvPacket(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t ssrc) {
  if (kind == media_aux_recv::kRtcpKind) {
    DataConfSvcDecoderRecvRtcpPacket(data, length);
    return 0;
  }
  // Checked again because unprotection can shorten the packet: 20 bytes that lose a 10-byte tag no
  // longer hold a full header.
  if (length < media_aux_recv::kRtpHeaderLength) {
    return -1;
  }
  // A free slot carries SSRC 0: a packet naming SSRC 0 would be taken by
  // it, so it belongs to no share.
  CRTCAuxDownStream* slot = ssrc != 0 ? GetDownStreamBySsrc(ssrc) : nullptr;
  if (slot == nullptr) {
    MEDIA_LOG(kLogError, "downStream invalid. ssrc: %u", ssrc);
    m_recvDropped.fetch_add(1);
    return -1;
  }
  slot->RecvPacket(0, data, length);
  return 0;
}

// Runs under the receive lock taken in AuxRecvPacket, since the parser's scratch block is shared.
// Sender reports go to the active slots, split blocks go to the up stream or the slots, and
// feedback comes last. `blocks` must be freed on each way out.
void CMediaAux::DataConfSvcDecoderRecvRtcpPacket(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length < 2 || m_rtcpBlock == nullptr) {
    return;
  }
  // The trailing () zeroes the entries, so one the parser does not fill has length 0.
  RtcpSingleStreamPkt* blocks = new (std::nothrow) RtcpSingleStreamPkt[kMediaAuxRtcpBlocks]();
  if (blocks == nullptr) {
    MEDIA_LOG(kLogError, "new pRtcpPkt failed");
    m_recvDropped.fetch_add(1);
    return;
  }
  RtcpTmmbrFeedback tmmbr;
  RtcpExpectFrameRateFeedback frameRate;
  uint8_t count = 0;
  if (!SplitRtcpCompound(data, length, m_rtcpBlock, blocks, &count, &tmmbr, &frameRate)) {
    m_recvDropped.fetch_add(1);
    delete[] blocks;
    return;
  }
  if (data[1] == kRtcpTypeSR) {
    // The mask leaves out bit 0: a first byte of 0x81 (one report) gives 0 and the slots get the
    // whole compound, while 0x82 (two reports) gives 2 and they get only the first split block.
    const bool severalReports = (data[0] & media_aux_recv::kReportCountAboveOne) != 0;
    for (CRTCAuxDownStream* slot : m_slots) {
      if (!media_aux_recv::Active(slot)) continue;
      if (severalReports) {
        slot->RecvPacket(1, blocks[0].aucData, blocks[0].usLen);
      } else {
        slot->RecvPacket(1, data, length);
      }
    }
  }
  const uint32_t upSsrc = m_upStream != nullptr ? m_upStream->Ssrc() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const RtcpSingleStreamPkt& block = blocks[i];
    // A block with the local share's SSRC concerns what this side sends, so the up stream takes it
    // and `continue` keeps it from the slots.
    if (m_upStream != nullptr && block.uiSsrc == upSsrc) {
      m_upStream->InputRtcpPacket(block.aucData, block.usLen);
      continue;
    }
    for (CRTCAuxDownStream* slot : m_slots) {
      if (media_aux_recv::Active(slot)) slot->RecvPacket(1, block.aucData, block.usLen);
    }
  }
  // Only the first TMMBR entry is used. It is answered with a TMMBN at once on this thread, while
  // the new limit goes through the queue, where the up stream is steered.
  if (tmmbr.rtcpTMMBRNum != 0) {
    if (m_upStream != nullptr) {
      m_upStream->SendTMMBNPacket(&tmmbr.stTmmbr[0]);
    }
    MEDIA_LOG(kLogInfo, "Data recv rtcp feedback remote tmmbr(%u)", tmmbr.stTmmbr[0].uiBitrate);
    SetUpStreamTmmbr(tmmbr.stTmmbr[0].uiBitrate);
  }
  for (CRTCAuxDownStream* slot : m_slots) {
    if (!media_aux_recv::Active(slot)) continue;
    if (tmmbr.rtcpTMMBNNum != 0) slot->HandleTMMBNPacket(tmmbr);
    if (frameRate.ucNum != 0) slot->HandleExpectFrameRatePacket(frameRate);
  }
  delete[] blocks;
}

void CMediaAux::DataRtcpSendProc(uint32_t, uint32_t, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  if (m_sendFunc.load() == nullptr) {
    MEDIA_LOG(kLogError, "m_pfnSendPktCb is nullptr");
    return;
  }
  AuxRtcpSendProc(data, length);
}

// Sends either the caller's bytes or the protected copy, depending on where EncryptRtcpPacket
// leaves `packet`. That may be the local `work` buffer, so the pointer is valid only until this
// method returns.
bool CMediaAux::AuxRtcpSendProc(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) {
    return false;
  }
  if (length > kMediaAuxRtcpSendBufferSize) {
    // Sent neither from the caller's buffer unprotected nor cut short.
    MEDIA_LOG(kLogError, "memcpy_s failed");
    m_rtcpSendDropped.fetch_add(1);
    return false;
  }
  const uint8_t* packet = data;
  uint32_t packetLength = length;
  uint8_t work[kMediaAuxRtcpSendBufferSize];
  if (m_auxSrtp != nullptr && m_auxSrtp->EncryptRtcpPacket(work, sizeof(work), &packet, &packetLength) != 0) {
    // A packet protection was asked for never leaves as the step left it.
    MEDIA_LOG(kLogError, "OXE_SrtpProtectRtcp fail !");
    m_rtcpSendDropped.fetch_add(1);
    return false;
  }
  // Loaded once, so the null check and the call use the same function even if UpdateSendCb changes
  // it meanwhile.
  const MEDIA_SEND_PACKET_FUNC send = m_sendFunc.load();
  if (send == nullptr) {
    return false;
  }
  MediaCallApplication(send, m_userValue.load(), kMediaAuxPacketRtcp, packet, packetLength);
  return true;
}

void CMediaAux::ReportLocalTmmbr(const BweChangeInfo* recvNetState, uint32_t tmmbr) {
  MEDIA_LOG(kLogInfo, "notify message MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT, tmmbr: %u", tmmbr);
  uint32_t assigned = tmmbr;
  if (recvNetState != nullptr) {
    // The estimate is stored before any deduction, so the next report compares raw values with
    // each other. The first report finds 0 here and is never reduced. The exchange reads the old
    // value and stores the new one in a single step.
    const uint32_t previous = m_lastTmmbr.exchange(tmmbr);
    assigned = DeductAudioOnWeakNet(*recvNetState, tmmbr, previous, m_noAudioDeduction, "aux");
  } else {
    MEDIA_LOG(kLogError, "recvNetState == nullptr!");
    m_lastTmmbr.store(tmmbr);
  }
  uint8_t record[kMediaAuxTmmbrTrackSize];
  FillTmmbrTrackRecord(record, static_cast<uint16_t>(kMediaAuxTmmbrTrackKind), recvNetState, assigned);
  CRTCAuxManager::GetInstance()->NotifyCommonTrack(kMediaAuxTmmbrTrackKind, record, sizeof(record));
  // Each active slot gets the full value; it is not divided between two shares.
  for (CRTCAuxDownStream* slot : m_slots) {
    if (media_aux_recv::Active(slot)) {
      slot->SendAssignedTmmbr(assigned, 1);
    }
  }
}
