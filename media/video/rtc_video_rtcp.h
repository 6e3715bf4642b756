// RTCP as the media layer reads and writes it for video, aux and the data
// conference.
//
// A received compound RTCP packet is not handed to the streams unchanged:
// OXE_ParseRtcpToSingleStreamForEC61 splits it into one compound per SSRC, so
// each up stream and each receive track sees the report block and the
// feedback (NACK, RPSI, FIR, ARQ) that concern its own SSRC, framed by the
// sender's header, SDES and BYE. The same walk collects the TMMBR and TMMBN
// entries of the bandwidth exchange and the expected-frame-rate answers
// carried in "MRSP" APP packets. OXE_BuildTMMBRPacket and
// OXE_BuildTMMBNPacket write the compounds the media layer sends for that
// exchange.
//
// Plain functions over caller-supplied records, without state of their own:
// any thread may call them on its own records. Received bytes are untrusted:
// each packet of a compound is framed by the transport's RTCP header reader
// (transport/trox/rtcp_parser.h: version, type, length within the compound,
// padding), and this layer only cuts the framed packets at the fixed
// offsets of their types; nothing is allocated.
//
// Rates of TMMBR and TMMBN are kbit/s of 1,024 bit/s throughout the media
// layer; on the wire the bit-rate field (mantissa x 2^exponent) equals
// kbit/s x 1,024.
#ifndef MEDIA_VIDEO_RTC_VIDEO_RTCP_H
#define MEDIA_VIDEO_RTC_VIDEO_RTCP_H

#include <cstdint>

#include "media/video/rtc_video_codes.h"

// Result codes: rtc_video_codes.h.

// ---- packet types and feedback formats ----
constexpr uint8_t kRtcpTypeSR = 200;
constexpr uint8_t kRtcpTypeRR = 201;
constexpr uint8_t kRtcpTypeSDES = 202;
constexpr uint8_t kRtcpTypeBYE = 203;
constexpr uint8_t kRtcpTypeAPP = 204;
constexpr uint8_t kRtcpTypeRTPFB = 205;
constexpr uint8_t kRtcpTypePSFB = 206;
constexpr uint8_t kRtcpTypeARQ = 207;
constexpr uint8_t kRtcpFmtNack = 1;
constexpr uint8_t kRtcpFmtTmmbr = 3;
constexpr uint8_t kRtcpFmtTmmbn = 4;
constexpr uint8_t kRtcpFmtRpsi = 3;
constexpr uint8_t kRtcpFmtFir = 4;

// ---- capacities ----
constexpr uint32_t kRtcpMaxDataLen = 1500;      // one block's or compound's bytes
constexpr uint32_t kRtcpBlockCapacity = 30;     // each block family of the work area
constexpr uint32_t kRtcpCompoundCapacity = 100; // compounds of the work area
constexpr uint32_t kRtcpTmmbrListMax = 26;      // TMMBR or TMMBN entries of the summary
constexpr uint32_t kRtcpExpectFrameRateMax = 20;
// Bytes the TMMBR and TMMBN builders write for n entries: RR 8, SDES 16
// (CNAME "OXE"), feedback header 12, 8 per entry.
constexpr uint32_t kRtcpTmmbrPacketBaseLen = 36;
constexpr uint32_t kRtcpTmmbrPacketMaxLen = kRtcpTmmbrPacketBaseLen + 8 * kRtcpTmmbrListMax;

// One block of the work area: one complete RTCP packet in wire form, with
// what the split keys it by.
struct RtcpBlock {
  uint8_t ucPacketType;
  uint8_t ucFmt;     // feedback blocks only
  uint32_t uiSsrc;   // the SSRC the block concerns
  uint32_t uiValue;  // TMMBR and TMMBN: the rate in kbit/s
  uint16_t usDataLen;
  uint8_t aucData[kRtcpMaxDataLen];
};
static_assert(sizeof(RtcpBlock) == 1516, "RtcpBlock is a 1,516-byte record");

// One per-SSRC compound, the split's output (`pRtcpPkt` entries).
struct RtcpSingleStreamPkt {
  uint32_t uiSsrc;
  uint16_t usLen;
  uint8_t aucData[kRtcpMaxDataLen];
};
static_assert(sizeof(RtcpSingleStreamPkt) == 1508, "RtcpSingleStreamPkt is a 1,508-byte record");

// The split's work area, owned by the caller (too large for a stack). A
// split writes each entry before it reads it and leaves the rest as it was.
struct RtcpBlockData {
  RtcpBlock rtcpSRData[kRtcpBlockCapacity];
  RtcpBlock rtcpRRData[kRtcpBlockCapacity];
  RtcpBlock rtcpNackData[kRtcpBlockCapacity];
  RtcpBlock rtcpPsfbData[kRtcpBlockCapacity];
  RtcpBlock rtcpArqData[kRtcpBlockCapacity];
  RtcpBlock rtcpTmmbrData[kRtcpBlockCapacity];  // TMMBR and TMMBN entries
  RtcpSingleStreamPkt rtcpPkt[kRtcpCompoundCapacity];
};
static_assert(sizeof(RtcpBlockData) == 423680, "RtcpBlockData is a 423,680-byte record");

struct RtcpTmmbrItem {
  uint32_t uiSsrc;
  uint32_t uiBitrate;  // kbit/s
};

// TMMBR summary (`pstFbTmmbrInfo`): the requests and notifications of one
// compound, in arrival order.
struct RtcpTmmbrFeedback {
  uint8_t rtcpTMMBRNum;
  uint8_t rtcpTMMBNNum;
  RtcpTmmbrItem stTmmbr[kRtcpTmmbrListMax];
  RtcpTmmbrItem stTmmbn[kRtcpTmmbrListMax];
};
static_assert(sizeof(RtcpTmmbrFeedback) == 420, "RtcpTmmbrFeedback is a 420-byte record");

struct RtcpExpectFrameRateItem {
  uint32_t uiMediaSsrc;
  uint8_t ucFrameRate;
};

// Expected-frame-rate answers ("MRSP" APP packets, subtype 4).
struct RtcpExpectFrameRateFeedback {
  uint8_t ucNum;
  RtcpExpectFrameRateItem stItems[kRtcpExpectFrameRateMax];
};

// ---- the split ----

// Splits the compound `packet` of `length` bytes. Writes at most
// `maxCount` per-SSRC compounds to `out` and their number to `*outCount`,
// fills `tmmbr` (cleared first) and, when `frameRate` is not null, appends
// the expected-frame-rate answers to it. `work` is the caller's work area.
// 0, or 1 for a null argument or a compound whose first packet is of a type
// the split does not read; a packet that fails its checks ends the walk and
// what came before it is still used.
int32_t OXE_ParseRtcpToSingleStreamForEC61(const uint8_t* packet, uint32_t length,
                                           RtcpSingleStreamPkt* out, uint8_t* outCount,
                                           uint8_t maxCount, RtcpTmmbrFeedback* tmmbr,
                                           RtcpBlockData* work,
                                           RtcpExpectFrameRateFeedback* frameRate);

// ---- one packet of a compound ----
// Each parser frames the packet at `packet`, of which `remaining` bytes are
// available, sets `*pktLen` to the framed length and answers 0, or 1 when
// the packet is malformed (refused by the header reader, or shorter than
// its type's fixed part). A packet that starts with 0x01 and the letters
// "ARQ" (the private retransmission request, type 207) has no length field
// and reaches to the end of the compound.

// A sender or receiver report: one header-only block (SSRC 0) and one block
// per report block, keyed by the reported SSRC.
int32_t OXE_ParseSRPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining);
int32_t OXE_ParseRRPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining);
// The whole packet into the single `block`; `*count` becomes 1.
int32_t OXE_ParseSDESPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* block,
                            uint32_t capacity, uint32_t* count, uint32_t remaining);
int32_t OXE_ParseBYEPacket(const uint8_t* packet, uint16_t* pktLen, uint32_t remaining);
// Appends an "MRSP" answer to `frameRate` (may be null); `*count` is its
// entry count.
int32_t OXE_ParseAPPPacket(const uint8_t* packet, uint16_t* pktLen,
                           RtcpExpectFrameRateFeedback* frameRate, uint8_t* count,
                           uint32_t remaining);
// Transport-layer feedback into blocks: NACK one block, TMMBR and TMMBN one
// block per entry.
int32_t OXE_ParseFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining);
// Transport-layer feedback straight into the work area's families: TMMBR and
// TMMBN entries to `tmmbr`, NACK to `nack`; `*fbCount` grows by the blocks
// the packet holds. 0, or 1 for a malformed packet.
int32_t OXE_ParseRTPFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* tmmbr,
                             uint32_t* tmmbrCount, RtcpBlock* nack, uint32_t* nackCount,
                             uint32_t* fbCount, uint32_t remaining, uint32_t tmmbrCapacity,
                             uint32_t nackCapacity);
// Payload-specific feedback: RPSI one block, FIR one block per entry.
int32_t OXE_ParsePSFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                            uint32_t* count, uint32_t capacity, uint32_t remaining);
// The retransmission request (type 207, or the private form): one block
// keyed by bytes 12-15.
int32_t OXE_ParseARQPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                           uint32_t* count, uint32_t capacity, uint32_t remaining);

// ---- merging ----

// Copies blocks 0..n-1 into compounds 0..n-1 (n bounded by both
// capacities; a block that does not fit leaves its compound empty). The
// compounds past n are not touched.
void OXE_CopyPacketData(uint32_t blockCount, RtcpSingleStreamPkt* compounds,
                        const RtcpBlock* blocks, uint32_t compoundCapacity,
                        uint32_t blockCapacity);
// Frames compounds 0..k-1 (k = `compoundCount`, compound 0 the header-only
// one) with SDES and BYE, merges the feedback families into them (a
// feedback block without a compound of its SSRC gets a new one) and
// appends compounds 1..k-1 to `out`, raising `*outCount`, at most `maxCount`
// in all.
void OXE_HandleSrRrPacket(uint32_t compoundCount, uint32_t sdesCount, uint32_t nackCount,
                          uint32_t psfbCount, uint32_t arqCount, RtcpSingleStreamPkt* compounds,
                          const RtcpBlock* sdes, const RtcpBlock* bye, const RtcpBlock* nack,
                          const RtcpBlock* psfb, const RtcpBlock* arq, RtcpSingleStreamPkt* out,
                          uint8_t* outCount, uint8_t maxCount);
// Each merges one feedback family into compounds 0..*compoundCount-1;
// `maxCompounds` is bounded by the work area's 100.
void OXE_HandleFeedbackPacket(uint32_t blockCount, uint32_t* compoundCount, uint32_t maxCompounds,
                              RtcpSingleStreamPkt* compounds, const RtcpBlock* blocks);
void OXE_HandlePsfbPacket(uint32_t blockCount, uint32_t* compoundCount, uint32_t maxCompounds,
                          RtcpSingleStreamPkt* compounds, const RtcpBlock* blocks);
void OXE_HandleArqPacket(uint32_t blockCount, uint32_t* compoundCount, uint32_t maxCompounds,
                         RtcpSingleStreamPkt* compounds, const RtcpBlock* blocks);
// Sorts TMMBR (format 3) and TMMBN (format 4) entries into the summary.
void OXE_CollectTmmbrInfo(uint32_t count, const RtcpBlock* entries, RtcpTmmbrFeedback* tmmbr,
                          uint32_t capacity);

// ---- building ----

// Write a compound of an empty RR from `senderSsrc`, an SDES with the CNAME
// "OXE" and an RTPFB TMMBR (format 3) or TMMBN (format 4) with one entry per
// item (rate as exponent and 17-bit mantissa of kbit/s x 1,024, overhead 0)
// into `out` (at least kRtcpTmmbrPacketMaxLen bytes); `*outLen` gets
// 36 + 8 x count. 0, or 1 without writing for a null argument or more than
// 26 items.
int32_t OXE_BuildTMMBRPacket(uint32_t senderSsrc, const RtcpTmmbrItem* items, uint32_t count,
                             uint8_t* out, uint32_t* outLen);
int32_t OXE_BuildTMMBNPacket(uint32_t senderSsrc, const RtcpTmmbrItem* items, uint32_t count,
                             uint8_t* out, uint32_t* outLen);
// Appends an SDES packet with one CNAME item (`cname`, at most 255 bytes
// used) at `buf + *len`, within `capacity` bytes of `buf`; `*len` grows by
// what was written (nothing when it does not fit).
void buildSDES(uint8_t* buf, uint32_t* len, uint32_t capacity, uint32_t ssrc, const char* cname);

// The rate in kbit/s of a TMMBR or TMMBN entry's bit-rate field
// (mantissa x 2^exponent / 1,024), saturated at 0xFFFFFFFF.
uint32_t RtcpTmmbrEntryKbps(uint32_t exponent, uint32_t mantissa);

#endif  // MEDIA_VIDEO_RTC_VIDEO_RTCP_H
