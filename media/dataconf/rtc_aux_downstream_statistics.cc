/*
 * Turns decoder and network receive statistics into one fixed-layout record and keeps per-stream
 * QoS figures from it. A periodic timer leads through GetDecoderQosInfoLoop to OnQosTick, which
 * fills a zeroed record, adds it to m_qos and, when a reporting period ends, sends a bracketed
 * text line through CRTCAuxManager. The tick works under m_qosLock, while GetDecoderQosInfo
 * answers queries from the atomic members without that lock. The reporting interval is one value
 * for the whole process, so a change reaches every stream at its next tick.
 */
#include "media/dataconf/rtc_aux_downstream_statistics.h"

#include <algorithm>
#include <cstdlib>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/dataconf/rtc_aux_downstream.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_upstream_statistics.h"
#include "support/securec/securec.h"

std::atomic<uint32_t> g_qosDecDotInterval{kQosDecDotIntervalDefault};

namespace aux_downstream_statistics {

constexpr const char* kIoModule = "qel_io";
constexpr const char* kIndent = "\r\n                ";
constexpr size_t kDecoderBytes = sizeof(OxeDecChrStatistics);
constexpr size_t kNetworkBytes = sizeof(Lumora::LmrDownStreamStatistics);
// The table below addresses decoder fields by byte offset, so a changed layout has to stop the
// build. The furthest decoder row reads 1208 to 1215, inside the 1,224 bytes.
static_assert(kDecoderBytes == 1224, "the decoder statistics record is 1,224 bytes");

enum Source { kDec, kNet };
// One plain copy: `length` bytes from `source` at `from` to the record at `to`.
struct Copy {
  size_t to;
  Source source;
  size_t from;
  size_t length;
};
// Rows are sorted by destination and do not overlap, so their order has no effect. The destination
// end is not checked at run time: a new row must end within the record's 528 bytes, and the last
// one now ends at 524. The first two rows cross over, network offset 12 going to record 8 and
// network offset 8 to record 12. One row can carry several fields: the 48 bytes at 176 are the six
// freeze counts and times.
constexpr Copy kCopies[] = {
    {8, kNet, 12, 4},    {12, kNet, 8, 4},    {16, kDec, 8, 8},    {24, kDec, 8, 4},    {28, kDec, 12, 4},
    {32, kNet, 204, 4},  {36, kNet, 20, 4},   {40, kDec, 24, 16},  {72, kNet, 184, 4},  {76, kNet, 208, 4},
    {88, kDec, 56, 8},   {96, kNet, 32, 8},   {112, kNet, 40, 8},  {136, kNet, 192, 8}, {144, kDec, 64, 16},
    {176, kDec, 80, 48}, {224, kDec, 144, 8}, {240, kDec, 152, 32}, {276, kNet, 0, 4},  {288, kNet, 28, 4},
    {336, kNet, 48, 4},  {352, kNet, 56, 8},  {360, kDec, 1208, 8}, {368, kNet, 64, 8}, {376, kNet, 72, 8},
    {384, kNet, 80, 4},  {392, kNet, 88, 8},  {400, kNet, 96, 16}, {416, kNet, 112, 8}, {424, kNet, 120, 8},
    {432, kNet, 128, 4}, {440, kNet, 136, 48}, {488, kNet, 212, 4}, {492, kDec, 20, 4}, {496, kNet, 216, 4},
    {500, kNet, 220, 12}, {512, kNet, 232, 4}, {516, kNet, 236, 4}, {520, kNet, 240, 4},
};

// Copies through memcpy, so `at` needs no alignment for T. A read that would pass `size` gives a
// zero value instead.
template <typename T>
T Read(const uint8_t* bytes, size_t size, size_t at) {
  T value{};
  if (at + sizeof(T) <= size) std::memcpy(&value, bytes + at, sizeof(T));
  return value;
}

// Pads the name to 37 columns so the values line up. A formatting failure yields an empty string,
// so the caller's text just lacks that entry.
std::string Entry(const char* name, long long value) {
  char line[96];
  const int n = snprintf_s(line, sizeof(line), sizeof(line) - 1, "%-37s%lld", name, value);
  return n < 0 ? std::string() : std::string(line);
}
std::string EntryU(const char* name, unsigned long long value) {
  char line[96];
  const int n = snprintf_s(line, sizeof(line), sizeof(line) - 1, "%-37s%llu", name, value);
  return n < 0 ? std::string() : std::string(line);
}

}  // namespace aux_downstream_statistics

namespace ads = aux_downstream_statistics;

// Applies the plain copies first, then writes the fields that need widening, narrowing or mapping
// and so cannot be table rows.
void FillDownStreamChrStatistics(const OxeDecChrStatistics& decoder, const Lumora::LmrDownStreamStatistics& network,
                                 DownStreamChrStatistics* record) {
  if (record == nullptr) {
    return;
  }
  // At least 248 zeroed bytes, whatever the size of the network structure: the furthest network
  // row ends at 244, so offsets beyond the structure's end read as zero.
  uint8_t net[ads::kNetworkBytes > 248 ? ads::kNetworkBytes : 248] = {};
  std::memcpy(net, &network, ads::kNetworkBytes);
  const uint8_t* dec = reinterpret_cast<const uint8_t*>(&decoder);
  for (const ads::Copy& copy : ads::kCopies) {
    const uint8_t* source = copy.source == ads::kDec ? dec : net;
    const size_t size = copy.source == ads::kDec ? ads::kDecoderBytes : sizeof(net);
    if (copy.from + copy.length <= size) {
      std::memcpy(record->bytes + copy.to, source + copy.from, copy.length);
    }
  }
  // The source is 32 bits and the record field 64, so the value is widened. A 4-byte table row
  // would leave the upper half as the caller had it.
  record->Put<uint64_t>(160, ads::Read<uint32_t>(net, sizeof(net), 200));
  record->Put<uint64_t>(344, ads::Read<uint32_t>(net, sizeof(net), 52));
  const float frameRate = ads::Read<float>(dec, ads::kDecoderBytes, 16);
  // Converting a float outside the range of the integer type is undefined, so the range is tested
  // first. 29.97 becomes 29; a negative rate, 65536 or more, and NaN, which fails both
  // comparisons, become 0.
  record->Put<uint16_t>(kDscDecFrameRate, static_cast<uint16_t>(frameRate > 0 && frameRate < 65536.0f ? frameRate : 0));
  // The low 16 bits go to two positions, 274 and 312. Add and the log read the one at 312, the
  // tracking line also prints the one at 274.
  const uint16_t lossLow = static_cast<uint16_t>(network.lostRate & 0xFFFFu);
  record->Put<uint16_t>(kDscLostRateLow, lossLow);
  record->Put<uint16_t>(kDscPktLoss, lossLow);
  // Two outcomes only: network type 1 stays 1, and every other value is recorded as 2.
  record->Put<uint32_t>(kDscCodec, network.codecType == 1 ? 1u : 2u);
}

void LogDownStreamChrStatistics(const DownStreamChrStatistics& r) {
  std::string first = ads::kIndent;
  // The 32-bit and 16-bit figures are printed as signed numbers, so 4294967295 shows as -1. The
  // 64-bit counters below go through EntryU and stay unsigned.
  first += ads::Entry("ssrc", static_cast<int32_t>(r.At<uint32_t>(kDscSsrc)));
  first += ads::kIndent + ads::Entry("uiActualImageWidth", static_cast<int32_t>(r.At<uint32_t>(kDscActualWidth)));
  first += ads::kIndent + ads::Entry("uiActualImageHeight", static_cast<int32_t>(r.At<uint32_t>(kDscActualHeight)));
  first += ads::kIndent + ads::Entry("usDecFrameRate", static_cast<int16_t>(r.At<uint16_t>(kDscDecFrameRate)));
  first += ads::kIndent + ads::Entry("uiBitRate", static_cast<int32_t>(r.At<uint32_t>(kDscBitRate)));
  first += ads::kIndent + ads::Entry("usPktLoss", static_cast<int16_t>(r.At<uint16_t>(kDscPktLoss)));
  std::string second = ads::Entry("uiJitter", static_cast<int32_t>(r.At<uint32_t>(kDscJitter)));
  second += ads::kIndent + ads::Entry("uiRtt", static_cast<int32_t>(r.At<uint32_t>(kDscRtt)));
  second += ads::kIndent + ads::EntryU("ulLittleFreezeCnt", r.At<uint64_t>(kDscLittleFreezeCnt));
  second += ads::kIndent + ads::EntryU("ulMiddleFreezeCnt", r.At<uint64_t>(kDscMiddleFreezeCnt));
  second += ads::kIndent + ads::EntryU("ulLongFreezeCnt", r.At<uint64_t>(kDscLongFreezeCnt));
  second += ads::kIndent + ads::EntryU("ulLittleFreezeTime", r.At<uint64_t>(kDscLittleFreezeTime));
  std::string third = ads::EntryU("ulMiddleFreezeTime", r.At<uint64_t>(kDscMiddleFreezeTime));
  third += ads::kIndent + ads::EntryU("ulLongFreezeTime", r.At<uint64_t>(kDscLongFreezeTime));
  DoLog(ads::kIoModule, kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "%s", first.c_str());
  DoLog(ads::kIoModule, kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "%s", second.c_str());
  DoLog(ads::kIoModule, kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "%s", third.c_str());
}

// A reported codec of 1 decides alone; otherwise the share type does. For example, share type 0
// with codec 2 gives 4 and with no report gives 3, share type 1 with no report gives 4, and share
// type 2 with codec 2 gives 5.
uint32_t AuxDecoderQosCodecType(uint32_t shareType, uint32_t troxCodec) {
  constexpr uint32_t kH264 = 3, kH265 = 4, kThird = 5;
  if (troxCodec == 1) return kH264;
  if (shareType == 0 || shareType == 3) return troxCodec == 2 ? kH265 : kH264;
  if (shareType == 1) return kH265;
  return kThird;
}

// ---- QoS state ----

bool AuxDownStreamQosState::Add(const DownStreamChrStatistics& record, uint32_t interval) {
  const float loss = static_cast<float>(record.At<uint16_t>(kDscPktLoss));
  const uint32_t jitter = record.At<uint32_t>(kDscJitter);
  const uint32_t rtt = record.At<uint32_t>(kDscRtt);
  sumPktLoss += loss;
  sumJitter += jitter;
  sumRtt += rtt;
  // The maxima are restarted by the first record of a new period, not zeroed at the end of the old
  // one. BuildTrackLine and GetDecoderQosInfo can therefore still read the finished period's
  // maxima.
  if (maximaRestart) {
    maxJitter = jitter;
    maxRtt = rtt;
    maxPktLoss = loss;
    maximaRestart = false;
  } else {
    maxJitter = std::max(jitter, maxJitter.load());
    maxRtt = std::max(rtt, maxRtt.load());
    maxPktLoss = std::max(loss, maxPktLoss.load());
  }
  track = record;
  width = record.At<uint32_t>(kDscActualWidth);
  height = record.At<uint32_t>(kDscActualHeight);
  decFrameRate = static_cast<float>(record.At<uint16_t>(kDscDecFrameRate));
  bitRate = record.At<uint32_t>(kDscBitRate);
  // Anything but 2 counts as 1, including the 0 of a record that was never filled.
  codec = record.At<uint32_t>(kDscCodec) == 2 ? 2 : 1;
  ++tick;
  // The zero test also keeps the divisions below from dividing by zero.
  if (interval == 0 || tick < interval) {
    return false;
  }
  tick = 0;
  // Loss keeps its fraction, while jitter and round trip use integer division: a jitter sum of 61
  // over 5 ticks gives 12.
  avgPktLoss = sumPktLoss / static_cast<float>(interval);
  avgJitter = sumJitter / interval;
  avgRtt = sumRtt / interval;
  const uint64_t total = record.At<uint64_t>(112);
  // A reopened stream counts from zero: a total below the kept one starts
  // a new count instead of wrapping to a huge average.
  const uint64_t base = total >= lastTotalPacketNum ? lastTotalPacketNum : 0;
  // With 1000 kept, a total of 1500 and an interval of 5, the average is 100. If the stream was
  // reopened and the total is 200, the base is 0 and the average is 40.
  avgPackets = (total - base) / interval;
  sumPktLoss = 0;
  sumJitter = 0;
  sumRtt = 0;
  maximaRestart = true;
  lastTotalPacketNum = total;
  return true;
}

// Takes no lock itself. A codec of 0 marks a state without a record, as Add stores only 1 or 2.
void AuxDownStreamQosState::Clear() {
  std::memset(track.bytes, 0, sizeof(track.bytes));
  maxJitter = 0;
  maxRtt = 0;
  maxPktLoss = 0;
  width = 0;
  height = 0;
  decFrameRate = 0;
  bitRate = 0;
  codec = 0;
  avgPktLoss = 0;
  avgJitter = 0;
  avgRtt = 0;
  avgPackets = 0;
  tick = 0;
  sumPktLoss = 0;
  sumJitter = 0;
  sumRtt = 0;
  // Makes the next record set the maxima directly instead of being compared with old ones.
  maximaRestart = true;
}

// The columns are known by position alone, so adding, dropping or moving an append shifts all that
// follow. There are 85 of them, as in kAuxDecDotColumns, with empty strings and zeros holding the
// places that have no value.
std::string AuxDownStreamQosState::BuildTrackLine(uint64_t userStreamId) const {
  const DownStreamChrStatistics& r = track;
  std::string text = "\"-\"";
  Media_StrAppendInt(text, userStreamId);
  for (int i = 0; i < 3; ++i) Media_StrAppendString(text, "");
  Media_StrAppendInt(text, maxJitter.load());
  Media_StrAppendInt(text, maxRtt.load());
  // Twenty 32-bit columns, then 22 of 64 bits. Positions that no copy fills, such as 56 to 71,
  // show the zeros OnQosTick put there.
  for (size_t at = 16; at < 96; at += 4) Media_StrAppendInt(text, r.At<uint32_t>(at));
  for (size_t at = 96; at < 272; at += 8) Media_StrAppendInt(text, r.At<uint64_t>(at));
  Media_StrAppendInt(text, r.At<uint32_t>(288));
  Media_StrAppendInt(text, r.At<uint32_t>(336));
  for (int i = 0; i < 8; ++i) Media_StrAppendString(text, "");
  Media_StrAppendInt(text, r.At<uint64_t>(344));
  Media_StrAppendInt(text, r.At<uint64_t>(352));
  Media_StrAppendInt(text, maxRtt.load());
  Media_StrAppendDouble(text, decFrameRate.load());
  Media_StrAppendDouble(text, static_cast<float>(r.At<uint16_t>(274)));
  Media_StrAppendInt(text, r.At<uint32_t>(276));
  Media_StrAppendInt(text, r.At<uint32_t>(280));
  Media_StrAppendDouble(text, maxPktLoss.load());
  Media_StrAppendDouble(text, static_cast<float>(r.At<uint16_t>(284)));
  Media_StrAppendInt(text, r.At<uint32_t>(288));
  Media_StrAppendInt(text, 0);
  Media_StrAppendInt(text, codec);
  Media_StrAppendDouble(text, avgPktLoss);
  Media_StrAppendInt(text, avgJitter);
  Media_StrAppendInt(text, avgRtt);
  Media_StrAppendInt(text, avgPackets);
  Media_StrAppendInt(text, 0);
  Media_StrAppendInt(text, r.At<uint32_t>(428));
  Media_StrAppendInt(text, r.At<uint32_t>(516));
  Media_StrAppendInt(text, r.At<uint32_t>(488));
  for (size_t at = 496; at < 512; at += 4) Media_StrAppendInt(text, r.At<uint32_t>(at));
  Media_StrAppendInt(text, r.At<uint32_t>(512));
  Media_StrAppendInt(text, r.At<uint32_t>(520));
  return text;
}

// ---- the aux down stream's statistics and QoS loop ----

void CRTCAuxDownStream::GetStreamChrStatistics(DownStreamChrStatistics* record) {
  MEDIA_LOG(kLogInfo, "GetDownStreamChrStatistics start");
  if (record == nullptr) {
    return;
  }
  OxeDecChrStatistics decoder;
  std::memset(&decoder, 0, sizeof(decoder));
  Lumora::LmrDownStreamStatistics network;
  // Read with no lock of ours held (this runs on the timer thread; the
  // network layer's threads call back into this stream under their locks).
  GluePtr glue;
  DecoderPtr wrapper;
  {
    CRTCAutoLock hold(&m_streamLock);
    glue = m_troxDownStream;
    wrapper = m_decoder;
  }
  // The record stays as the caller set it. For OnQosTick that means all zeros, which still count
  // as one tick.
  if (wrapper == nullptr || glue == nullptr) {
    MEDIA_LOG(kLogError, "m_dataConfDecoder is nullptr");
    return;
  }
  wrapper->GetStatistics(&decoder);
  network = glue->GetStatistics();
  FillDownStreamChrStatistics(decoder, network, record);
  LogDownStreamChrStatistics(*record);
  MEDIA_LOG(kLogInfo, "GetDownStreamChrStatistics end. bitrate: %u, refErrorForAanlyFail: %u, refErrorForInvalidPoc: %u",
            record->At<uint32_t>(kDscBitRate), record->At<uint32_t>(kDscRefErrorAnalyFail),
            record->At<uint32_t>(kDscRefErrorInvalidPoc));
}

void CRTCAuxDownStream::StartQosTimer() {
  QARN_RelTimer* timer = m_qosTimer.load();
  if (timer == nullptr) {
    MEDIA_LOG(kLogDebug, "create reltimer for resending tmmbr!");
    QARN_RelTimer* made = Wheel().Create(GetDecoderQosInfoLoop, QARN_RELTIMER_PERIODIC, "StartQosTimer");
    if (made == nullptr) {
      MEDIA_LOG(kLogError, "Fail to create reltimer!");
      return;
    }
    // Two threads may both find no timer and create one. The loser frees its own, and the failed
    // exchange has already loaded the winner's pointer into `timer`.
    if (!m_qosTimer.compare_exchange_strong(timer, made)) {
      Wheel().Free(made);
    } else {
      timer = made;
    }
  } else if (Wheel().IsRunning(timer) != 0) {
    MEDIA_LOG(kLogDebug, "stop reltimer for resending tmmbr!");
    Wheel().Stop(timer);
  }
  MEDIA_LOG(kLogInfo, "start timer for qos!");
  // `this` comes back as the callback's data, so the stream must outlive the running timer.
  if (Wheel().Start(timer, kAuxQosTimerMs, this) != 0) {
    MEDIA_LOG(kLogError, "start timer error!");
  }
}

// The timer is stopped but not freed, and m_qosTimer keeps it for the next StartQosTimer.
void CRTCAuxDownStream::StopQosTimer() {
  QARN_RelTimer* timer = m_qosTimer.load();
  if (timer != nullptr) {
    Wheel().Stop(timer);
    MEDIA_LOG(kLogInfo, "stop qos timer!");
  }
}

void CRTCAuxDownStream::SetDotFeq(uint32_t frequency) {
  g_qosDecDotInterval = frequency;
  MEDIA_LOG(kLogInfo, "set g_qosDecDotInterval to %u", frequency);
}

void CRTCAuxDownStream::GetDecoderQosInfoLoop(void* data) {
  if (data == nullptr) {
    MEDIA_LOG(kLogError, "resend tmmbr failed, pData is null!");
    return;
  }
  static_cast<CRTCAuxDownStream*>(data)->OnQosTick();
}

void CRTCAuxDownStream::OnQosTick() {
  std::lock_guard<std::mutex> hold(m_qosLock);
  DownStreamChrStatistics record;
  // GetStreamChrStatistics may return without writing, and FillDownStreamChrStatistics leaves
  // gaps, so the zeros are needed for defined values.
  std::memset(record.bytes, 0, sizeof(record.bytes));
  GetStreamChrStatistics(&record);
  if (!m_qos.Add(record, g_qosDecDotInterval.load())) {
    return;
  }
  const std::string text = m_qos.BuildTrackLine(m_userStreamId.load());
  // Three extra bytes for '[', ']' and the terminator: a text of 400 characters needs 403.
  const size_t size = text.size() + 3;
  // Allocated with the C allocator because NotifyAuxEvent releases an untaken block with
  // std::free.
  char* buffer = static_cast<char*>(std::calloc(size, 1));
  if (buffer == nullptr) {
    MEDIA_LOG(kLogError, "malloc fail");
    return;
  }
  const int written = snprintf_s(buffer, size, size - 1, "[%s]", text.c_str());
  if (written < 0) {
    MEDIA_LOG(kLogError, "strncpy_s error: %d", written);
  }
  // Ownership passes with this call, so `buffer` must not be touched afterwards. The length given
  // includes the terminator.
  CRTCAuxManager::GetInstance()->NotifyAuxEvent(kAuxTrackSubCode, kAuxEventDecDotData, 0, buffer,
                                                static_cast<int32_t>(size));
}

// Each figure is read atomically but not as a group, so a concurrent tick can mix values of two
// neighbouring records. Loss, round trip and jitter are the period's maxima, not its averages.
void CRTCAuxDownStream::GetDecoderQosInfo(void* record) {
  if (record == nullptr) {
    return;
  }
  AuxCodecQosInfo* info = static_cast<AuxCodecQosInfo*>(record);
  info->userNo = m_userNo.load();
  info->width = m_qos.width.load();
  info->height = m_qos.height.load();
  info->frameRate = static_cast<uint32_t>(m_qos.decFrameRate.load());
  info->bitrate = m_qos.bitRate.load();
  // Derived from the share type and the sender's reported codec, not from the codec kept in m_qos.
  info->codecType = AuxDecoderQosCodecType(Share().type, m_codecType.load());
  info->valid = 0;
  info->pktLoss = m_qos.maxPktLoss.load();
  info->rtt = m_qos.maxRtt.load();
  info->jitter = m_qos.maxJitter.load();
  MEDIA_LOG(kLogInfo,
            "GetDecoderQosInfo end. width: %u, height: %u, codecType: %u, bitrate: %llu, framerate: %u, pktLoss: %f, "
            "rtt: %u, jitter: %u",
            info->width, info->height, info->codecType, static_cast<unsigned long long>(info->bitrate),
            info->frameRate, static_cast<double>(info->pktLoss), info->rtt, info->jitter);
}
