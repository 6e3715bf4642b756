// The video object's side of outgoing packets: every RTP and RTCP packet a
// transport connection emits passes here on that connection's process
// thread on its way to the application's send function.
//
// RTP is checked against the up streams' SSRCs, gets the send extension
// element stamped, its sequence number remembered for a re-created stream,
// and is protected with SRTP in a stack copy. RTCP loses the transport's own
// TMMBR/TMMBN (the media layer runs that exchange itself) and reports that
// name SSRC 0. While sending is protected, a packet that cannot be protected
// (no SRTP holder, protection failed, no room) is dropped and counted: it is
// never sent in the clear.
//
// Nothing here allocates: the work buffers live on the stack, counters are
// atomics, and the per-packet log lines are rate-limited.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_callback.h"
#include "media/session/rtc_media_manager.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_srtp.h"
#include "platform/os/step_clock.h"
#include "support/securec/securec.h"

namespace rtc_video_send {

// Bounds the protected size as well as the plain one: a packet longer than this fails the copy,
// and one that fits must still leave room for what SRTP appends.
constexpr uint32_t kWorkBufferSize = 2000;
constexpr uint32_t kRtpHeaderSize = 12;
constexpr uint32_t kRtpSsrcAt = 8;
constexpr uint8_t kRtpExtensionBit = 0x10;
constexpr uint8_t kRtpCsrcCountMask = 0x0F;
constexpr uint8_t kOneByteProfile0 = 0xBE;
constexpr uint8_t kOneByteProfile1 = 0xDE;
// Keeps the extension's word count to at most 16,383, so that times 4 it stays at 65,532 bytes.
constexpr uint16_t kExtLengthMask = 0x3FFF;
// Bytes of an element that carries the fields written here: id/length,
// flags, sequence (2), four untouched bytes and the byte count (4).
constexpr uint32_t kStampedElementSize = 12;
constexpr uint8_t kStampFlag = 0x01;

// The log intervals below are tested against the count before the increment, so a counter that
// starts at 0 logs its first event and then the 801st, not the 800th.
constexpr uint64_t kSendFailLogEvery = 800;
constexpr uint64_t kSrtpDropLogEvery = 800;
constexpr uint64_t kUseTimeErrMs = 200;
constexpr uint64_t kUseTimeInfoEvery = 800;
constexpr uint64_t kSendCountLogEvery = 1500;
constexpr uint32_t kFirstEncodedAnnounceAt = 1;
constexpr uint32_t kEventFirstEncodedPacket = 1007;
constexpr uint32_t kAlarmFirstEncodedPacket = 501;
constexpr uint32_t kNotifyTextSize = 512;

constexpr uint32_t kRtcpHeaderSize = 4;
constexpr uint8_t kRtcpVersionBit = 0x80;
constexpr uint8_t kRtcpCountMask = 0x1F;
// A sender report has the 4-byte header, the sender's SSRC (4) and 20 bytes of sender information
// before its first report block: 4 + 4 + 20 = 28.
constexpr uint32_t kSrFirstBlockSsrcAt = 28;
constexpr uint32_t kRrFirstBlockSsrcAt = 8;
// The first FIR entry follows the header, the sender's SSRC and the media SSRC, 4 bytes each.
constexpr uint32_t kFirTargetAt = 12;
constexpr uint32_t kFeedbackMediaSsrcAt = 8;

// Process-wide: the extension element's sequence and byte count are shared
// by every video object so that the far end sees one running series.
std::atomic<uint32_t> g_usRtpExtSeq{0};
std::atomic<uint32_t> g_uiRtpExtBytes{0};
std::atomic<uint64_t> g_ulVideoRtpSendTotal{0};
std::once_flag g_extSeqSeeded;

// The clock of the send-time measurement; null: the date, as it has always
// been timed.
std::atomic<platform::os::Clock*> g_sendClock{nullptr};

// The default is the date, which can be set back between two calls, so callers must not assume
// that a later reading is the larger one.
uint64_t NowMs() {
  platform::os::Clock* clock = g_sendClock.load();
  if (clock == nullptr) clock = platform::os::Clock::Wall();
  return static_cast<uint64_t>(clock->NowMs());
}

// Built byte by byte, so the pointer needs no alignment and the host's byte order does not matter.
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Writes the send fields into one element (`at` is its id/length byte).
void StampElement(uint8_t* element, uint32_t packetLength) {
  // Sets one bit and keeps the other flags that the element already carries.
  element[1] |= kStampFlag;
  // One atomic step takes the number, so connections stamping at the same time get different ones.
  // The counter is 32 bits wide but 16 are written: 65,535 is followed by 0.
  const uint32_t seq = g_usRtpExtSeq.fetch_add(1, std::memory_order_relaxed);
  PutBe16(element + 2, static_cast<uint16_t>(seq));
  // fetch_add returns the total before this packet, so the length is added again to include it:
  // 5,000 so far and a packet of 1,200 writes 6,200. The total wraps at 32 bits.
  const uint32_t bytes =
      g_uiRtpExtBytes.fetch_add(packetLength, std::memory_order_relaxed) + packetLength;
  PutBe32(element + 8, bytes);
}

// Stamps every one-byte-form element with id `extId`. Reads and writes stay
// within the packet and the extension's declared length.
void RtpStampExtensionElement(uint8_t* packet, uint32_t length, uint32_t extId) {
  std::call_once(g_extSeqSeeded, [] {
    // Runs once in the process, before the first stamp, so the series begins at some value from 0
    // to 65,535 and is not reseeded when a new video object starts sending.
    g_usRtpExtSeq.store(static_cast<uint32_t>(rand()) & 0xFFFFu, std::memory_order_relaxed);
  });
  if (length < kRtpHeaderSize || (packet[0] & kRtpExtensionBit) == 0) {
    return;
  }
  // The extension header comes after the CSRC list: with 2 CSRCs it starts at 12 + 4 * 2 = 20.
  const uint32_t profileAt = kRtpHeaderSize + 4u * (packet[0] & kRtpCsrcCountMask);
  if (profileAt + 4 > length || packet[profileAt] != kOneByteProfile0 ||
      packet[profileAt + 1] != kOneByteProfile1) {
    return;
  }
  // The field counts 32-bit words, not bytes: 3 words are 12 bytes.
  const uint32_t extBytes = static_cast<uint32_t>(Be16(packet + profileAt + 2) & kExtLengthMask) * 4u;
  const uint32_t first = profileAt + 4;
  // The declared extension never reaches past the packet's end.
  const uint32_t end = (extBytes <= length - first) ? first + extBytes : length;
  uint32_t at = first;
  while (at < end) {
    const uint8_t head = packet[at];
    const uint32_t size = (head == 0) ? 2u : static_cast<uint32_t>(head & 0x0F) + 2u;
    // Both checks come before any write: the element must be long enough by its own length, and
    // its 12 bytes must end within the extension. A first byte of 0x5A reads as id 5 with 10 + 2 =
    // 12 bytes, which is just enough.
    if ((head >> 4) == extId && head != 0 && size >= kStampedElementSize &&
        at + kStampedElementSize <= end) {
      StampElement(packet + at, length);
    }
    // The size is at least 2, so the walk ends even on meaningless bytes.
    at += size;
  }
}

// The packet's length from its header, when it fits in `remaining`; 0 when
// it does not.
uint32_t MeasureRtcp(const uint8_t* packet, uint32_t remaining) {
  if (remaining < kRtcpHeaderSize) {
    return 0;
  }
  // The header's length field is the number of 32-bit words less one: 7 gives (7 + 1) * 4 = 32
  // bytes. The smallest result is 4, which leaves 0 free to mean failure and makes a walk that
  // adds the result move forward.
  const uint32_t len = (static_cast<uint32_t>(Be16(packet + 2)) + 1u) * 4u;
  return len <= remaining ? len : 0;
}

}  // namespace rtc_video_send

namespace vsend = rtc_video_send;

// Changes the clock for the whole process, not for one video object. The pointer is not owned, so
// the clock must live until null is set here, which brings back the date.
void CRTCVideo::SetSendClockForTesting(platform::os::Clock* clock) { vsend::g_sendClock = clock; }

// ---- RTP ----

void CRTCVideo::VideoRtpSendProc(uint8_t* packet, uint32_t length) {
  // The fixed header must be complete, since the SSRC is read from bytes 8 to 11 below.
  if (packet == nullptr || length < vsend::kRtpHeaderSize) {
    return;
  }
  const uint64_t start = vsend::NowMs();
  const uint32_t ssrc = vsend::Be32(packet + vsend::kRtpSsrcAt);
  // One past the last slot stands for "not found"; VideoRtpSendCheckSSRC turns it into a refusal,
  // so the later uses of the index stay inside the table.
  uint32_t index = RTCV_MAX_SVC_UP_STREAM_NUM;
  // SSRC 0 is what an idle up stream holds, never a stream's own.
  for (uint32_t i = 0; ssrc != 0 && i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
    CRTCVideoUpStream* stream = m_pVideoUpStreams[i];
    if (stream != nullptr && stream->GetSSRC() == ssrc) {
      index = i;
      break;
    }
  }
  if (VideoRtpSendCheckSSRC(ssrc, index) != kRtcVideoOk) {
    return;
  }
  // Lives in this frame rather than in VideoRtpSendPrepare because, for a protected packet, out
  // points into it until VideoRtpSender has returned.
  uint8_t work[vsend::kWorkBufferSize];
  memset(work, 0, sizeof(work));
  uint8_t* out = packet;
  uint32_t outLength = length;
  // On success out is either the caller's own packet or the protected copy in work. The extension
  // stamp goes into the caller's buffer in both cases.
  if (!VideoRtpSendPrepare(ssrc, index, work, &out, &outLength)) {
    return;
  }
  VideoRtpSender(ssrc, out, outLength);
  // The sender's result is not looked at, so this counts attempts, failed ones included.
  vsend::g_ulVideoRtpSendTotal.fetch_add(1, std::memory_order_relaxed);
  const uint64_t end = vsend::NowMs();
  // A clock that was set back would make the unsigned difference huge and log a false slow send,
  // so such a span counts as 0.
  VideoRtpSendStatistic(ssrc, length, outLength, index, end >= start ? end - start : 0);
}

int32_t CRTCVideo::VideoRtpSendCheckSSRC(uint32_t, uint32_t index) {
  if (index >= RTCV_MAX_SVC_UP_STREAM_NUM) {
    MEDIA_LOG(kLogError, "Bad upstream userid:%u !", index);
    return kRtcVideoErr;
  }
  return kRtcVideoOk;
}

void CRTCVideo::CountSrtpSendDrop(const char* what, uint32_t ssrc) {
  // RTP and RTCP drops share this count, so the number in the log is the sum of both.
  const uint64_t before = m_ulSrtpSendDropCount.fetch_add(1);
  if (before % vsend::kSrtpDropLogEvery == 0) {
    MEDIA_LOG(kLogError, "SRTPINFO %s not sent: cannot protect, ssrc:%u, dropped:%llu", what, ssrc,
              static_cast<unsigned long long>(before + 1));
  }
}

bool CRTCVideo::VideoRtpSendPrepare(uint32_t ssrc, uint32_t index, uint8_t* work,
                                    uint8_t** packet, uint32_t* length) {
  // Has to come before protection: the SRTP authentication tag covers the RTP header and its
  // extension, and a later change would make the receiver reject the packet.
  vsend::RtpStampExtensionElement(*packet, *length, m_uiRtpExtId);
  // Loaded once, so the sequence note, the protection and the rollover query all work on the same
  // holder.
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (srtp != nullptr) {
    const uint32_t entry = srtp->GetUpStreamPktIndex(ssrc);
    // Done whether or not sending is protected. A failure is logged and the packet still goes out,
    // because protection does not use this result.
    const int32_t ret = srtp->OXE_SetUpStreamLastPktSnBySSRC(entry, *packet, *length);
    if (ret != kVideoSrtpOk) {
      MEDIA_LOG(kLogError, "OXE_SetUpStreamLastPktSnBySSRC fail, index:%u, result: %d!", entry,
                ret);
    }
  }
  // The packet and length stay as they came in, so the caller's stamped buffer is what gets sent.
  if (m_bSendSrtpEnabled.load() == 0) {
    return true;
  }
  // Protection works in place, so it is given a copy and the transport's packet stays plain. The
  // copy fails for a packet longer than the work buffer.
  if (memcpy_s(work, vsend::kWorkBufferSize, *packet, *length) != 0) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
    CountSrtpSendDrop("rtp", ssrc);
    return false;
  }
  if (srtp == nullptr) {
    CountSrtpSendDrop("rtp", ssrc);
    return false;
  }
  const uint32_t slot = srtp->GetSendSessionIndex(ssrc);
  // Goes in as the plain length and comes back as the protected one; the buffer size passed with
  // it limits the growth.
  int32_t protectedLength = static_cast<int32_t>(*length);
  const int32_t ret =
      srtp->OXE_SrtpProtectById(slot, work, &protectedLength, static_cast<int32_t>(vsend::kWorkBufferSize));
  if (ret != kVideoSrtpOk) {
    MEDIA_LOG(kLogError, "SRTPINFO protect fail, index:%u, result: %d!", slot, ret);
    CountSrtpSendDrop("rtp", ssrc);
    return false;
  }
  uint32_t roc = 0;
  // The packet is already protected here, so a failed query is logged and does not stop the send.
  const int32_t rocRet = srtp->OXE_GetSrtpStreamRoc(1, ssrc, &roc);
  if (rocRet != 0) {
    MEDIA_LOG(kLogError, "SRTPINFO get up stream roc fail, index:%u, ssrc:%u, result: %d!", slot,
              ssrc, rocRet);
  }
  CRTCVideoUpStream* stream = m_pVideoUpStreams[index];
  // The rollover counter moves when the 16-bit sequence number wraps, about once in 65,536
  // packets, so logging just the changes keeps this line rare.
  if (stream != nullptr && roc != stream->GetLastSendRoc()) {
    stream->SetLastSendRoc(roc);
    MEDIA_LOG(kLogInfo, "SRTPINFO srtp send ssrc:%u, roc:%u", ssrc, roc);
  }
  *packet = work;
  *length = static_cast<uint32_t>(protectedLength);
  return true;
}

int32_t CRTCVideo::VideoRtpSender(uint32_t, const uint8_t* packet, uint32_t length) {
  const MEDIA_SEND_PACKET_FUNC send = m_pfnSendPktCb.load();
  if (send == nullptr) {
    MEDIA_LOG(kLogError, "err>m_pfnSendPktCb is null");
    return kRtcVideoErr;
  }
  // A closed stream sends nothing more: not a failure of the send.
  const long ret = MediaDeliverOr(0L, m_streamDeliveries, send, m_uiCallbackSessionId.load(),
                                  kRtcPktVideoRtp, packet, length);
  // Zero, the value given for a closed stream, does not count as a failure.
  if (ret < 0) {
    const uint64_t before = m_ulRtpSendFailCount.fetch_add(1);
    if (before % vsend::kSendFailLogEvery == 0) {
      MEDIA_LOG(kLogError, "err>SendRtp  -- iRet:%d, sendto Num:%u", static_cast<int32_t>(ret),
                static_cast<uint32_t>(before + 1));
    }
  }
  return static_cast<int32_t>(ret);
}

void CRTCVideo::VideoRtpSendStatistic(uint32_t ssrc, uint32_t inLength, uint32_t sentLength,
                                      uint32_t index, uint64_t useMs) {
  CRTCVideoUpStream* stream = m_pVideoUpStreams[index];
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoUpStreams[%u] is null", index);
    return;
  }
  // Read before the increment at the end of this method, so it leaves the current packet out.
  const uint32_t sent = stream->GetSendPktCount();
  // A slow send is logged each time. Other sends log one line when the process-wide total has
  // reached 800, and then the total starts again from 0; the line therefore describes whichever
  // stream's packet got there.
  if (useMs > vsend::kUseTimeErrMs) {
    MEDIA_LOG(kLogError, "PRINT_USETIME ERR  index(%d) ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
              static_cast<int32_t>(index), static_cast<int32_t>(ssrc), sent,
              static_cast<unsigned long long>(useMs), static_cast<int32_t>(sentLength));
  } else if (vsend::g_ulVideoRtpSendTotal.load(std::memory_order_relaxed) >= vsend::kUseTimeInfoEvery) {
    MEDIA_LOG(kLogInfo, "PRINT_USETIME INF index(%d) ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
              static_cast<int32_t>(index), static_cast<int32_t>(ssrc), sent,
              static_cast<unsigned long long>(useMs), static_cast<int32_t>(sentLength));
    vsend::g_ulVideoRtpSendTotal.store(0, std::memory_order_relaxed);
  }
  // Counts the packets of all up streams of this object, while sent above belongs to one stream.
  const uint64_t before = m_ulRtpSendCount.fetch_add(1);
  if (before % vsend::kSendCountLogEvery == 0) {
    const uint32_t type = (m_pCapture != nullptr) ? m_pCapture->GetCaptureType() : 0;
    if (type == 0) {
      MEDIA_LOG(kLogInfo, "capture type:camera");
    } else if (type == 1) {
      MEDIA_LOG(kLogInfo, "capture type:picture");
    } else {
      MEDIA_LOG(kLogInfo, "capture type:unknown");
    }
    MEDIA_LOG(kLogInfo, "index(%d) ssrc(%d) send no:%d,len:%d", static_cast<int32_t>(index),
              static_cast<int32_t>(ssrc), static_cast<int32_t>(before + 1),
              static_cast<int32_t>(inLength));
  }
  if (sent % vsend::kSendCountLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "send index(%d) ssrc(%d) count(%u)", static_cast<int32_t>(index),
              static_cast<int32_t>(ssrc), sent);
  }
  // An equality test, so the event and the alarm go out at one value of the stream's count. With
  // the count read before its increment, that is the packet after the first counted one.
  if (sent == vsend::kFirstEncodedAnnounceAt) {
    // The text below takes width and height from this record instead of asking the stream again,
    // so the event and the alarm report the same size.
    uint32_t record[4] = {stream->GetWidth(), stream->GetHeight(), 0, ssrc};
    MediaVideoEventOf(m_streamDeliveries, vsend::kEventFirstEncodedPacket, 0, record,
                      sizeof(record));
    char text[vsend::kNotifyTextSize];
    if (sprintf_s(text, sizeof(text), "ssrc:%u w:%u,h:%u", ssrc, record[0], record[1]) < 0) {
      MEDIA_LOG(kLogError, "sprintf_s failed");
      // Leaves an empty text for the log and the alarm instead of whatever the failed call left in
      // the buffer.
      text[0] = '\0';
    }
    MEDIA_LOG(kLogInfo, "notifyInfo:%s", text);
    AlarmMsgNotify(vsend::kAlarmFirstEncodedPacket, "video_first_encode_rtp_pkg", 0, text);
  }
  stream->IncSendPktCount();
}

// ---- RTCP ----

uint32_t CRTCVideoBase::IsArqPacket(const uint8_t* packet, uint32_t length) {
  // The first byte is not tested. The mark cannot be taken for standard RTCP, where the second
  // byte is a packet type around 200 and 'A' is 65.
  return (packet != nullptr && length > 3 && packet[1] == 'A' && packet[2] == 'R' &&
          packet[3] == 'Q')
             ? 1u
             : 0u;
}

// Walks a compound packet and returns 1 at a TMMBR or TMMBN. A FIR ends the walk with 0 and, if
// firSsrc is given, stores the SSRC it is aimed at; on the other paths *firSsrc is not written, so
// the caller must set it beforehand.
uint32_t CRTCVideoBase::CheckTmmbrPacket(const uint8_t* packet, uint32_t length,
                                         uint32_t* firSsrc) {
  if (packet == nullptr) {
    return 0;
  }
  uint32_t at = 0;
  while (at + vsend::kRtcpHeaderSize <= length) {
    const uint8_t* p = packet + at;
    // RTCP version 2 has the top two bits 10; the upper one is tested here.
    if ((p[0] & vsend::kRtcpVersionBit) == 0) {
      return 0;
    }
    const uint8_t type = p[1];
    // The same five bits hold the format in feedback packets and the number of blocks in reports.
    const uint8_t fmt = p[0] & vsend::kRtcpCountMask;
    const uint32_t remaining = length - at;
    uint32_t measured = 0;
    if (type == kRtcpTypeSR || type == kRtcpTypeRR || type == kRtcpTypeSDES) {
      measured = vsend::MeasureRtcp(p, remaining);
      if (measured == 0) {
        MEDIA_LOG(kLogInfo, "OXE_ParseSRPacket RecvPacketLen : %u, type : %u", remaining, type);
        return 0;
      }
    } else if (type == kRtcpTypeRTPFB) {
      // The first transport feedback packet settles the answer, and whatever follows it in the
      // compound is not read.
      return (fmt == kRtcpFmtTmmbr || fmt == kRtcpFmtTmmbn) ? 1u : 0u;
    } else if (type == kRtcpTypePSFB) {
      if (fmt == kRtcpFmtFir) {
        // The target needs bytes 12 to 15, so 16 must remain.
        if (firSsrc != nullptr && remaining >= vsend::kFirTargetAt + 4) {
          *firSsrc = vsend::Be32(p + vsend::kFirTargetAt);
        }
        return 0;
      }
      measured = vsend::MeasureRtcp(p, remaining);
      if (measured == 0) {
        const uint32_t ssrc = remaining >= vsend::kFeedbackMediaSsrcAt + 4 ? vsend::Be32(p + vsend::kFeedbackMediaSsrcAt) : 0;
        MEDIA_LOG(kLogInfo, "OXE_ParseSRPacket RecvPacketLen : %u, type : %u, ssrc: %u", remaining,
                  type, ssrc);
        return 0;
      }
    } else {
      return 0;
    }
    // The measured size is at least 4 and at most what remained, so the walk advances and cannot
    // pass the end.
    at += measured;
  }
  return 0;
}

// Returns 1 when the first report block of a sender or receiver report in the compound names SSRC
// 0. Later blocks of the same report are not examined. Source description and payload feedback
// packets are stepped over, and another type ends the walk with 0.
uint32_t CRTCVideoBase::CheckOutgoingRtcp(const uint8_t* packet, uint32_t length) {
  if (packet == nullptr) {
    return 0;
  }
  uint32_t at = 0;
  while (at + vsend::kRtcpHeaderSize <= length) {
    const uint8_t* p = packet + at;
    if ((p[0] & vsend::kRtcpVersionBit) == 0) {
      return 0;
    }
    const uint8_t type = p[1];
    const uint32_t measured = vsend::MeasureRtcp(p, length - at);
    if (measured == 0) {
      return 0;
    }
    const uint32_t reports = p[0] & vsend::kRtcpCountMask;
    if (type == kRtcpTypeSR) {
      // The block count is tested first because without a block the bytes at 28 are not a report
      // SSRC. With one, the packet must have at least 32 bytes to hold it.
      if (reports > 0 && measured >= vsend::kSrFirstBlockSsrcAt + 4 && vsend::Be32(p + vsend::kSrFirstBlockSsrcAt) == 0) {
        return 1;
      }
    } else if (type == kRtcpTypeRR) {
      if (reports > 0 && measured >= vsend::kRrFirstBlockSsrcAt + 4 && vsend::Be32(p + vsend::kRrFirstBlockSsrcAt) == 0) {
        return 1;
      }
    } else if (type != kRtcpTypeSDES && type != kRtcpTypePSFB) {
      return 0;
    }
    at += measured;
  }
  return 0;
}

void CRTCVideo::VideoRtcpSendProc(uint32_t isRtcp, uint8_t* packet, uint32_t length) {
  if (packet == nullptr) {
    MEDIA_LOG(kLogError, "err>Svc pucPktBuf(%u) is null", 0u);
    return;
  }
  if (isRtcp == 0) {
    return;
  }
  // Either answer drops the whole compound, including the other packets in it. No FIR target is
  // wanted here, hence the null.
  if (CheckTmmbrPacket(packet, length, nullptr) == 1 || CheckOutgoingRtcp(packet, length) == 1) {
    return;
  }
  const uint32_t arq = IsArqPacket(packet, length);
  uint8_t work[vsend::kWorkBufferSize];
  memset(work, 0, sizeof(work));
  const uint8_t* out = packet;
  uint32_t outLength = length;
  if (m_bSendSrtpEnabled.load() != 0 && arq == 0) {
    if (memcpy_s(work, vsend::kWorkBufferSize, packet, length) != 0) {
      MEDIA_LOG(kLogError, "memcpy_s failed");
      // No stream is looked up for RTCP, so the log shows SSRC 0.
      CountSrtpSendDrop("rtcp", 0);
      return;
    }
    CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
    if (srtp == nullptr) {
      CountSrtpSendDrop("rtcp", 0);
      return;
    }
    int32_t protectedLength = static_cast<int32_t>(length);
    if (srtp->OXE_SrtpProtectRtcp(work, &protectedLength, static_cast<int32_t>(vsend::kWorkBufferSize)) !=
        kVideoSrtpOk) {
      MEDIA_LOG(kLogError, "OXE_SrtpProtectRtcp fail !");
      CountSrtpSendDrop("rtcp", 0);
      return;
    }
    // Switched to the copy after protection has succeeded; the failure paths above return before
    // anything is sent.
    out = work;
    outLength = static_cast<uint32_t>(protectedLength);
  }
  const MEDIA_SEND_PACKET_FUNC send = m_pfnSendPktCb.load();
  if (send != nullptr) {
    const long ret = MediaDeliverOr(0L, m_streamDeliveries, send, m_uiCallbackSessionId.load(),
                                    kRtcPktVideoRtcp, out, outLength);
    if (ret < 0) {
      MEDIA_LOG(kLogError, "err>SendRtcp  -- iRet:%d, sendto", static_cast<int32_t>(ret));
    }
  }
  // Counts what came this far, also when no send function is set or the send failed.
  m_ulRtcpSendCount.fetch_add(1);
}

// ---- the up-stream table ----

void CRTCVideo::SVCUpdateDownStreamEncSsrc() {
  uint32_t maxWidth = 0;
  uint32_t maxHeight = 0;
  uint32_t choice = 0;
  for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
    CRTCVideoUpStream* stream = m_pVideoUpStreams[i];
    if (stream == nullptr || stream->GetSSRC() == 0) {
      continue;
    }
    // A stream takes over when neither side is smaller than the best so far, and an equal one wins
    // over an earlier one. After 640x360, 1280x720 is chosen; a following 720x1280 is not, because
    // its width is smaller. The maxima start at 0, so the first live stream qualifies.
    if (stream->GetWidth() >= maxWidth && stream->GetHeight() >= maxHeight) {
      maxWidth = stream->GetWidth();
      maxHeight = stream->GetHeight();
      choice = stream->GetSSRC();
    }
  }
  MEDIA_LOG(kLogInfo, "update downstream enc ssrc:%u", choice);
  for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
    CRTCVideoDownStream* track = m_pVideoDownStreams[i];
    if (track != nullptr && track->GetSSRC() != 0) {
      // With no live up stream the choice is 0, and the receive tracks are given that 0.
      track->UpdateDownStreamRtcpSsrc(choice);
    }
  }
}

void CRTCVideo::DisconnectCaptureFromUpStreams() {
  for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
    CRTCVideoUpStream* stream = m_pVideoUpStreams[i];
    if (stream != nullptr && stream->GetSSRC() != 0) {
      // Null takes the capture away from the live up streams; ConnectCaptureToUpStreams gives it
      // back.
      stream->UpdateCapture(nullptr);
    }
  }
}

void CRTCVideo::ConnectCaptureToUpStreams() {
  for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
    CRTCVideoUpStream* stream = m_pVideoUpStreams[i];
    if (stream != nullptr && stream->GetSSRC() != 0) {
      stream->UpdateCapture(m_pCapture);
      // Set again with each connect, so a stream that changed between camera and picture gets the
      // matching padding type.
      stream->UpdateRtpStreamTypePadding(stream->IsPictureUpStream() ? 1u : 0u);
    }
  }
}

void CRTCVideo::SetUpStreamsCapture() {
  for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
    CRTCVideoUpStream* stream = m_pVideoUpStreams[i];
    if (stream != nullptr && stream->GetSSRC() != 0) {
      // Goes through SetCapture and leaves the padding type alone, unlike
      // ConnectCaptureToUpStreams.
      stream->SetCapture(m_pCapture);
    }
  }
}

// ---- send figures to the session ----

void CRTCVideo::UpdateSendBitrate(uint32_t bitrate) {
  // A successful get must be paired with ReleaseMediaObject. The early return has nothing to
  // release, because no object was obtained.
  CMedia* media = GetMediaObject(m_uiSessionId);
  if (media == nullptr) {
    MEDIA_LOG(kLogError, "mediaId(%d) invalid", static_cast<int32_t>(m_uiSessionId));
    return;
  }
  media->UpdateSendBitrate(bitrate);
  ReleaseMediaObject(media);
}

void CRTCVideo::UpdateSrRrStatistics(int32_t lossRate, int32_t rtt, int32_t redRate,
                                     int32_t headRate) {
  CMedia* media = GetMediaObject(m_uiSessionId);
  if (media == nullptr) {
    MEDIA_LOG(kLogError, "mediaId(%d) invalid", static_cast<int32_t>(m_uiSessionId));
    return;
  }
  media->UpdateSrRrStatistics(lossRate, rtt, redRate, headRate);
  // Pairs with GetMediaObject above; a return added between the two would have to release as well.
  ReleaseMediaObject(media);
}
