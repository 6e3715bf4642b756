/*
 * Merges an encoder's and a network stream's statistics into one fixed-layout record, and runs a
 * periodic loop that turns such records into a QoS summary and a text line. Each timer tick enters
 * through a static callback, pulls a record from the source, adds it to sums and maxima, and
 * publishes the latest figures in atomics that the session query reads without a lock. Once enough
 * ticks have passed, the averages are computed, the running values restart and the line goes to
 * the aux manager. One lock covers the timer handle and another the tick state, so starting or
 * stopping the timer does not contend with a tick's bookkeeping.
 */
#include "media/dataconf/rtc_aux_upstream_statistics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "support/securec/securec.h"

// Shared by every QoS loop in the process and atomic because SetDotFeq can store it while a tick
// is reading it.
std::atomic<uint32_t> g_qosEncDotInterval{kQosEncDotIntervalDefault};

namespace aux_upstream_statistics {

constexpr const char* kIoModule = "qel_io";
constexpr size_t kEncoderBytes = sizeof(OXE_V_ENC_STATISTICS);
constexpr size_t kNetworkBytes = sizeof(Lumora::LmrUpStreamStatistics);
// The copying below uses hand-written byte offsets, so a size change in either source has to stop
// the build. 160 bytes are 40 words, and the last encoder offset used is 156. The check sees only
// the total size: two swapped fields would still pass.
static_assert(kEncoderBytes == 160, "the encoder statistics record is 160 bytes");
static_assert(kNetworkBytes == 176, "the network stream statistics record is 176 bytes");
constexpr const char* kIndent = "\r\n                ";

// The network record as bytes, its padding zeroed (bytes 60 and 164 carry
// no field in this layer's record).
struct NetworkImage {
  uint8_t bytes[kNetworkBytes];
  // Padding bytes have no defined content, yet offset 164 is copied into the record and from there
  // into the tracking line. Clearing the gaps keeps stray memory out of both.
  explicit NetworkImage(const Lumora::LmrUpStreamStatistics& stats) {
    std::memcpy(bytes, &stats, sizeof(bytes));
    // The gap starts just past the 4-byte field and ends at the next one: with redRate3 at 56 and
    // firRecvCount at 64, bytes 60 to 63 are cleared.
    std::memset(bytes + offsetof(Lumora::LmrUpStreamStatistics, redRate3) + 4, 0,
                offsetof(Lumora::LmrUpStreamStatistics, firRecvCount) -
                    offsetof(Lumora::LmrUpStreamStatistics, redRate3) - 4);
    std::memset(bytes + offsetof(Lumora::LmrUpStreamStatistics, cachedBytes2) + 4, 0,
                offsetof(Lumora::LmrUpStreamStatistics, slowSendCount) -
                    offsetof(Lumora::LmrUpStreamStatistics, cachedBytes2) - 4);
  }
  // Takes a byte offset, not an index, and does no range check: `at` + 4 must stay within
  // kNetworkBytes. memcpy avoids an aliased or misaligned read from the byte array.
  uint32_t Word(size_t at) const {
    uint32_t value = 0;
    std::memcpy(&value, bytes + at, sizeof(value));
    return value;
  }
  uint64_t Quad(size_t at) const {
    uint64_t value = 0;
    std::memcpy(&value, bytes + at, sizeof(value));
    return value;
  }
};

// `at` is a byte offset that must be a multiple of 4, since the division drops any remainder: 152
// reads word 38.
uint32_t EncWord(const OXE_V_ENC_STATISTICS& enc, size_t at) { return enc.auiValue[at / 4]; }
const uint8_t* EncBytes(const OXE_V_ENC_STATISTICS& enc, size_t at) {
  return reinterpret_cast<const uint8_t*>(enc.auiValue) + at;
}
// Assembled by memcpy because the words are 4-byte units, so an 8-byte value among them need not
// be aligned for a direct read.
uint64_t EncQuad(const OXE_V_ENC_STATISTICS& enc, size_t at) {
  uint64_t value = 0;
  std::memcpy(&value, EncBytes(enc, at), sizeof(value));
  return value;
}

// Reads by byte position regardless of field borders, which lets BuildTrackLine walk over byte
// arrays and reserved space as plain numbers. The caller keeps `at` + sizeof(T) within the record.
template <typename T>
T At(const UpStreamChrStatistics& record, size_t at) {
  T value{};
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + at, sizeof(T));
  return value;
}

// The name is padded to 37 characters so that the values line up. A 64-bit number needs at most 20
// more, so the 80-byte buffer holds any name of normal length, and snprintf cuts a longer one.
std::string Entry(const char* name, int64_t value) {
  char text[80];
  std::snprintf(text, sizeof(text), "%-37s%lld", name, static_cast<long long>(value));
  return text;
}

// Maps the aux manager's statistic encode type to the QoS code type.
uint32_t QosCodecType(uint32_t statisticEncodeType) {
  // Types 0 and 3 share one code, so the mapping cannot be reversed. Type 2 and any unknown value
  // both end in the default.
  switch (statisticEncodeType) {
    case 0:
    case 3:
      return 3;
    case 1:
      return 4;
    default:
      return 5;
  }
}

}  // namespace aux_upstream_statistics

namespace aus = aux_upstream_statistics;

// Writes only the fields assigned below; ssrc and the reserved fields keep the caller's content,
// so a caller that wants them defined must set or zero them first. Values with a named network
// field are read by name, the rest by byte offset through the padded-out image.
void FillUpStreamChrStatistics(const OXE_V_ENC_STATISTICS& enc, const Lumora::LmrUpStreamStatistics& network,
                               UpStreamChrStatistics* record) {
  if (record == nullptr) {
    return;
  }
  const aus::NetworkImage net(network);
  record->pictureSize[0] = aus::EncWord(enc, 12);
  record->pictureSize[1] = aus::EncWord(enc, 16);
  // Both size pairs come from the same two encoder words, so the picture size and the actual image
  // size are equal in a filled record.
  record->uiActualImageWidth = aus::EncWord(enc, 12);
  record->uiActualImageHeight = aus::EncWord(enc, 16);
  record->uiEncFrameRate = aus::EncWord(enc, 32);
  record->net160 = net.Word(160);
  record->redRate[0] = net.Word(48);
  record->redRate[1] = net.Word(52);
  record->redRate[2] = net.Word(56);
  std::memcpy(record->enc40, aus::EncBytes(enc, 40), sizeof(record->enc40));
  std::memcpy(record->enc56, aus::EncBytes(enc, 56), sizeof(record->enc56));
  record->enc64 = aus::EncWord(enc, 64);
  // Offset 164 is one of the gaps cleared in NetworkImage, so this field comes out as 0.
  record->net164 = net.Word(164);
  record->net64Low = static_cast<uint32_t>(net.Quad(64));
  std::memcpy(record->enc68, aus::EncBytes(enc, 68), sizeof(record->enc68));
  record->enc80 = aus::EncQuad(enc, 80);
  record->net72 = net.Quad(72);
  record->enc88 = aus::EncQuad(enc, 88);
  record->net40 = net.Quad(40);
  record->totalSentPackets = network.totalPacketNum;
  std::memcpy(record->enc96, aus::EncBytes(enc, 96), sizeof(record->enc96));
  std::memcpy(record->enc112, aus::EncBytes(enc, 112), sizeof(record->enc112));
  record->net80[0] = net.Word(80);
  record->net80[1] = net.Word(84);
  // Only the low 16 bits fit the record's field: a count of 65537 is stored as 1.
  record->net168Low = static_cast<uint16_t>(net.Word(168));
  // The record holds 64 bits here but the source word has 32, so the upper half becomes 0.
  record->net92 = net.Word(92);
  record->net88 = net.Word(88);
  record->enc128[0] = aus::EncWord(enc, 128);
  record->enc128[1] = aus::EncWord(enc, 132);
  record->usPktLoss = static_cast<uint16_t>(network.lostRate);
  record->net4[0] = net.Word(4);
  record->net4[1] = net.Word(8);
  record->uiJitter = network.jitter;
  record->uiRtt = network.rtt;
  record->enc28 = aus::EncWord(enc, 28);
  record->enc36 = aus::EncWord(enc, 36);
  record->packetRate = network.packetRate;
  record->uiSendBitRate = network.sendBitrate;
  // The same three words as redRate, cut to 16 bits. CopyRecord takes its rates from these short
  // copies, not from the full ones.
  record->redRateLow[0] = static_cast<uint16_t>(net.Word(48));
  record->redRateLow[1] = static_cast<uint16_t>(net.Word(52));
  record->redRateLow[2] = static_cast<uint16_t>(net.Word(56));
  record->codecType = aus::EncWord(enc, 152);
  record->encoderMode = aus::EncWord(enc, 156);
  record->enc136 = aus::EncWord(enc, 136);
  record->net100 = net.Word(100);
  record->net96 = net.Word(96);
  std::memcpy(record->net104, net.bytes + 104, sizeof(record->net104));
  std::memcpy(record->net120, net.bytes + 120, sizeof(record->net120));
  std::memcpy(record->net136, net.bytes + 136, sizeof(record->net136));
  std::memcpy(record->net152, net.bytes + 152, sizeof(record->net152));
}

// Figures are printed as signed numbers, so a value with its top bit set shows as negative: an
// ssrc of 4294967295 appears as -1. The text goes out in two log calls, jitter and rtt forming the
// second.
void LogUpStreamChrStatistics(const UpStreamChrStatistics& record) {
  std::string first = aus::kIndent;
  first += aus::Entry("ssrc", static_cast<int32_t>(record.ssrc));
  first += aus::kIndent + aus::Entry("uiActualImageWidth", static_cast<int32_t>(record.uiActualImageWidth));
  first += aus::kIndent + aus::Entry("uiActualImageHeight", static_cast<int32_t>(record.uiActualImageHeight));
  first += aus::kIndent + aus::Entry("uiEncFrameRate", static_cast<int32_t>(record.uiEncFrameRate));
  first += aus::kIndent + aus::Entry("uiSendBitRate", static_cast<int32_t>(record.uiSendBitRate));
  first += aus::kIndent + aus::Entry("usPktLoss", static_cast<int16_t>(record.usPktLoss));
  std::string second = aus::Entry("uiJitter", static_cast<int32_t>(record.uiJitter));
  second += aus::kIndent + aus::Entry("uiRtt", static_cast<int32_t>(record.uiRtt));
  DoLog(aus::kIoModule, kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "%s", first.c_str());
  DoLog(aus::kIoModule, kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "%s", second.c_str());
}

// The arguments point to the owner's pointers, not to the objects, so that each pointer is looked
// at only once its lock is held. The record is written after both reads have succeeded, so a
// failure halfway leaves it as it was.
bool ReadUpStreamChrStatistics(CRTCMutex* encoderLock, CRTCDataConfEncoder* const* encoder,
                               CRTCMutex* upStreamLock, CRTCDataConfTroxUpStream* const* glue,
                               UpStreamChrStatistics* record) {
  if (record == nullptr || encoder == nullptr || glue == nullptr) {
    return false;
  }
  OXE_V_ENC_STATISTICS enc;
  std::memset(&enc, 0, sizeof(enc));
  {
    // The inner scope releases this lock before the next one is taken. Holding both would impose a
    // lock order on all other code that uses them.
    CRTCAutoLock hold(encoderLock);
    if (*encoder == nullptr) {
      MEDIA_LOG(kLogError, "m_dataConfEncoder is nullptr");
      return false;
    }
    (*encoder)->GetSendStatisticInfo(&enc);
  }
  Lumora::LmrUpStreamStatistics network;
  {
    CRTCAutoLock hold(upStreamLock);
    if (*glue == nullptr) {
      MEDIA_LOG(kLogError, "m_pTroxUpstream is nullptr");
      return false;
    }
    // The statistics are copied into a local, so filling and logging run without either lock.
    network = (*glue)->GetStatistics();
  }
  FillUpStreamChrStatistics(enc, network, record);
  LogUpStreamChrStatistics(*record);
  return true;
}

// ---- the QoS loop ----

CRTCAuxUpStreamQos::CRTCAuxUpStreamQos(IAuxUpStreamStatisticsSource* source) : m_source(source) {}

// The armed timer holds this object's address as its callback argument, so it must be stopped
// before the members go away. A test wheel has to live until then.
CRTCAuxUpStreamQos::~CRTCAuxUpStreamQos() { StopQosTimer(); }

// Applies to all instances at once; a running loop picks the value up on its next tick.
void CRTCAuxUpStreamQos::SetDotFeq(uint32_t seconds) {
  g_qosEncDotInterval = seconds;
  MEDIA_LOG(kLogInfo, "set g_qosEncDotInterval to %u", seconds);
}

// The first call creates the timer; a later call stops the existing one and starts the same handle
// again, so there is never a second timer for one object.
int32_t CRTCAuxUpStreamQos::StartQosTimer() {
  CRTCAutoLock hold(&m_timerLock);
  // A handle belongs to the wheel that created it. StopQosTimer makes the same choice again, so
  // the wheel must not be switched while a timer exists.
  RelTimerWheel& wheel = m_wheel != nullptr ? *m_wheel : RelTimerWheel::Process();
  if (m_qosTimer != nullptr) {
    wheel.Stop(m_qosTimer);
    MEDIA_LOG(kLogInfo, "stop reltimer for resending tmmbr!");
  } else {
    m_qosTimer = wheel.Create(GetEncoderQosInfoLoop, QARN_RELTIMER_PERIODIC, "StartQosTimer");
    if (m_qosTimer == nullptr) {
      MEDIA_LOG(kLogError, "Fail to create reltimer!");
      return kDataConfErr;
    }
    MEDIA_LOG(kLogInfo, "create reltimer for resending tmmbr!");
  }
  // `this` comes back as pData in GetEncoderQosInfoLoop. If the start fails, the handle is freed
  // and nulled so that the next call creates a new one instead of re-arming a dead one.
  if (wheel.Start(m_qosTimer, kAuxQosTimerMs, this) != 0) {
    MEDIA_LOG(kLogError, "start timer error!");
    wheel.Free(m_qosTimer);
    m_qosTimer = nullptr;
    return kDataConfErr;
  }
  MEDIA_LOG(kLogInfo, "start timer for qos!");
  return kDataConfOk;
}

// Harmless when no timer exists, so the destructor can call it after an explicit stop. Nulling the
// handle after the free is what makes the second call return early.
void CRTCAuxUpStreamQos::StopQosTimer() {
  CRTCAutoLock hold(&m_timerLock);
  if (m_qosTimer == nullptr) {
    return;
  }
  RelTimerWheel& wheel = m_wheel != nullptr ? *m_wheel : RelTimerWheel::Process();
  wheel.Stop(m_qosTimer);
  wheel.Free(m_qosTimer);
  m_qosTimer = nullptr;
  MEDIA_LOG(kLogInfo, "stop qos timer!");
}

void CRTCAuxUpStreamQos::GetEncoderQosInfoLoop(void* pData) {
  if (pData == nullptr) {
    MEDIA_LOG(kLogError, "resend tmmbr failed, pData is null!");
    return;
  }
  static_cast<CRTCAuxUpStreamQos*>(pData)->OnQosTick();
}

// Called with m_tickLock held. The atomics are stored one after another, so a reader on another
// thread may see the width of this record beside the bit rate of the previous one.
void CRTCAuxUpStreamQos::CopyRecord(const UpStreamChrStatistics& record) {
  m_track = record;
  m_width = record.pictureSize[0];
  m_height = record.pictureSize[1];
  m_frameRate = record.uiEncFrameRate;
  m_bitRate = record.uiSendBitRate;
  for (size_t i = 0; i < 3; ++i) {
    m_redRate[i] = static_cast<float>(record.redRateLow[i]);
  }
  // Anything but 1 is reported as 2, and modes other than 1 and 2 become 0, so the line carries
  // only these known values.
  m_codec = record.codecType == 1 ? 1 : 2;
  m_encMode = (record.encoderMode == 1 || record.encoderMode == 2) ? record.encoderMode : 0;
}

void CRTCAuxUpStreamQos::OnQosTick() {
  CRTCAutoLock hold(&m_tickLock);
  UpStreamChrStatistics record;
  // A source that cannot deliver leaves the record alone, so the tick then counts as a second of
  // zeros rather than of garbage.
  std::memset(&record, 0, sizeof(record));
  if (m_source != nullptr) {
    m_source->GetStreamChrStatistics(&record);
  }
  const float loss = static_cast<float>(record.usPktLoss);
  m_sumPktLoss += loss;
  m_sumJitter += record.uiJitter;
  m_sumRtt += record.uiRtt;
  CopyRecord(record);
  m_runMaxPktLoss = std::max(loss, m_runMaxPktLoss);
  m_runMaxJitter = std::max(record.uiJitter, m_runMaxJitter);
  m_runMaxRtt = std::max(record.uiRtt, m_runMaxRtt);
  // The published maxima follow the running ones each tick. They are separate because the running
  // ones restart at a report, while these must still hold the finished period's peaks for the line
  // and the session.
  m_maxPktLoss = m_runMaxPktLoss;
  m_maxJitter = m_runMaxJitter;
  m_maxRtt = m_runMaxRtt;

  ++m_tick;
  // Loaded once, so that the comparison and the divisions below use the same number even if
  // SetDotFeq runs in between. The zero test also guards those divisions.
  const uint32_t interval = g_qosEncDotInterval.load();
  if (m_tick < interval || interval == 0) {
    return;
  }
  m_tick = 0;
  // With an interval of 5 and losses 2, 0, 4, 0, 4 the sum is 10 and the average 2.0, with a
  // maximum of 4. Jitter and rtt divide as integers: a sum of 12 gives 2.
  m_avgPktLoss = m_sumPktLoss / static_cast<float>(interval);
  m_avgJitter = m_sumJitter / interval;
  m_avgRtt = m_sumRtt / interval;
  // A re-opened stream counts its packets from zero again: a total below the
  // kept one starts a new count instead of wrapping to a huge average.
  const uint64_t base = record.totalSentPackets >= m_lastTotalPacketNum ? m_lastTotalPacketNum : 0;
  // With an interval of 5, going from 1000 to 1600 packets gives 120. If the total has dropped to
  // 200, the base is 0 and the result is 40.
  m_avgPackets = (record.totalSentPackets - base) / interval;
  m_runMaxPktLoss = 0;
  m_runMaxJitter = 0;
  m_runMaxRtt = 0;
  m_sumPktLoss = 0;
  m_sumJitter = 0;
  m_sumRtt = 0;
  m_lastTotalPacketNum = record.totalSentPackets;
  // Comes last because the line reads the averages just computed. It runs with m_tickLock still
  // held, so the event call is made under that lock too.
  ReportTrackLine();
}

// Column order is the contract: the opening dash and the 77 appended values make the 78 of
// kAuxEncDotColumns, so adding or dropping one shifts all that follow. It takes no lock itself;
// the tick calls it with m_tickLock held.
std::string CRTCAuxUpStreamQos::BuildTrackLine() const {
  const UpStreamChrStatistics& r = m_track;
  std::string text = "\"-\"";
  Media_StrAppendInt(text, m_source != nullptr ? m_source->GetQosStreamId() : 0);
  for (int i = 0; i < 3; ++i) Media_StrAppendString(text, "");
  Media_StrAppendInt(text, r.pictureSize[0]);
  Media_StrAppendInt(text, r.pictureSize[1]);
  Media_StrAppendInt(text, r.pictureSize[0]);
  Media_StrAppendInt(text, r.pictureSize[1]);
  Media_StrAppendInt(text, r.uiActualImageWidth);
  Media_StrAppendInt(text, r.uiActualImageHeight);
  Media_StrAppendInt(text, r.enc28);
  // Three runs dump the record by position, reserved space included: 21 words from byte 28, 13
  // eight-byte values from 112, then 3 words from 216. The step changes at 112 because 64-bit
  // fields begin there.
  for (size_t at = 28; at < 112; at += 4) Media_StrAppendInt(text, aus::At<uint32_t>(r, at));
  for (size_t at = 112; at < 216; at += 8) Media_StrAppendInt(text, aus::At<uint64_t>(r, at));
  for (size_t at = 216; at < 228; at += 4) Media_StrAppendInt(text, aus::At<uint32_t>(r, at));
  Media_StrAppendInt(text, r.net168Low);
  Media_StrAppendInt(text, r.reserved230);
  Media_StrAppendInt(text, r.net92);
  Media_StrAppendInt(text, r.net88);
  // The first enc128 word is split into two 16-bit columns, while the second, at 252, stays whole.
  Media_StrAppendInt(text, aus::At<uint16_t>(r, 248));
  Media_StrAppendInt(text, aus::At<uint16_t>(r, 250));
  Media_StrAppendInt(text, aus::At<uint32_t>(r, 252));
  for (int i = 0; i < 3; ++i) Media_StrAppendString(text, "");
  Media_StrAppendInt(text, r.uiEncFrameRate);
  Media_StrAppendInt(text, r.enc36);
  Media_StrAppendInt(text, r.packetRate);
  Media_StrAppendInt(text, r.uiSendBitRate);
  for (float rate : m_redRate) Media_StrAppendDouble(text, rate);
  Media_StrAppendInt(text, m_codec);
  Media_StrAppendDouble(text, m_maxPktLoss.load());
  Media_StrAppendInt(text, r.net4[0]);
  Media_StrAppendInt(text, r.net4[1]);
  Media_StrAppendInt(text, m_maxJitter.load());
  Media_StrAppendInt(text, m_maxRtt.load());
  Media_StrAppendInt(text, 0);
  Media_StrAppendDouble(text, m_avgPktLoss);
  Media_StrAppendInt(text, m_avgJitter);
  Media_StrAppendInt(text, m_avgRtt);
  Media_StrAppendInt(text, m_avgPackets);
  Media_StrAppendInt(text, m_encMode);
  return text;
}

void CRTCAuxUpStreamQos::ReportTrackLine() {
  const std::string text = BuildTrackLine();
  // Two brackets and the terminating zero: a text of 200 characters needs 203 bytes. The event is
  // given this full size, terminator included.
  const size_t size = text.size() + 3;
  char* buffer = static_cast<char*>(std::calloc(size, 1));
  if (buffer == nullptr) {
    MEDIA_LOG(kLogError, "new failed");
    return;
  }
  const int written = snprintf_s(buffer, size, size - 1, "[%s]", text.c_str());
  if (written < 0) {
    MEDIA_LOG(kLogError, "snprintf_s error: %d", written);
  }
  CRTCAuxManager::GetInstance()->NotifyAuxEvent(kAuxTrackSubCode, kAuxEventEncDotData, 0, buffer,
                                                static_cast<int32_t>(size));
}

// Takes no lock and reads each atomic on its own. The loss, rtt and jitter are peaks of the
// current period, not averages. The codec comes from the caller's type, not from m_codec, and
// isDecoder is left as the caller had it. Before the first tick the figures are 0 but valid is
// still 1.
void CRTCAuxUpStreamQos::GetEncoderQosInfo(AuxCodecQosInfo* info, uint32_t statisticEncodeType) const {
  if (info == nullptr) {
    return;
  }
  info->userNo = 0;
  info->width = m_width.load();
  info->height = m_height.load();
  info->frameRate = m_frameRate.load();
  info->bitrate = m_bitRate.load();
  info->codecType = aus::QosCodecType(statisticEncodeType);
  info->valid = 1;
  info->pktLoss = m_maxPktLoss.load();
  info->rtt = m_maxRtt.load();
  info->jitter = m_maxJitter.load();
  MEDIA_LOG(kLogInfo,
            "GetEncoderQosInfo end. width:%u, height:%u, codeType: %u, bitrate: %llu, frameRate:%u, "
            "pktLoss:%f, rtt:%u, jitter:%u",
            info->width, info->height, info->codecType, static_cast<unsigned long long>(info->bitrate),
            info->frameRate, static_cast<double>(info->pktLoss), info->rtt, info->jitter);
}

// Waits for a running tick through m_tickLock, so a tick cannot write half of its old state back.
// The timer is not touched: if it is still armed, the next tick fills the summary again.
void CRTCAuxUpStreamQos::Clear() {
  CRTCAutoLock hold(&m_tickLock);
  std::memset(&m_track, 0, sizeof(m_track));
  m_width = 0;
  m_height = 0;
  m_frameRate = 0;
  m_bitRate = 0;
  m_maxPktLoss = 0;
  m_maxJitter = 0;
  m_maxRtt = 0;
  std::fill(std::begin(m_redRate), std::end(m_redRate), 0.0f);
  // CopyRecord yields only 1 or 2, so 0 means no record has arrived since the start or the last
  // Clear.
  m_codec = 0;
  m_avgPktLoss = 0;
  m_avgJitter = 0;
  m_avgRtt = 0;
  m_avgPackets = 0;
  m_encMode = 0;
  // Resetting the tick count together with the sums makes the next period start from nothing, so
  // no average mixes seconds from before and after the close.
  m_tick = 0;
  m_sumPktLoss = 0;
  m_sumJitter = 0;
  m_sumRtt = 0;
  m_runMaxPktLoss = 0;
  m_runMaxJitter = 0;
  m_runMaxRtt = 0;
}
