/*
 * Keeps the latest codec statistics records of one object and condenses a few of their values over
 * windows of five samples. Each Process call for a codec side copies its records into the object
 * and then passes two words, a float and a counter to AddSample. The sums live in process-wide
 * windows under g_windowLock, while the maxima and means are written to the object that supplied
 * the sample. The reset functions therefore affect every object of that direction.
 */
#include "dataconf/screenshare/ss_media_dot_data.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "dataconf/mcs/mc_log.h"

namespace {

// The sums of one window. The window is kept per direction for the whole
// process, not per object.
struct DotWindow {
  uint32_t count = 0;
  double floatSum = 0.0;
  uint64_t wordSums[2] = {0, 0};
  float floatMax = 0.0f;
  uint32_t wordMax[2] = {0, 0};
  uint64_t counterStart = 0;
};

// Guards both windows; the per-object sections are copied outside it and rely on one thread at a
// time using them.
std::mutex g_windowLock;
DotWindow g_encoderWindow;
DotWindow g_decoderWindow;

// One sample into `w`; at the fifth, the results into `out` and a new
// window. `maxFloat`/`maxWords` receive the running maxima.
void AddSample(DotWindow& w, float value, const uint32_t words[2], uint64_t counter, float* maxFloat,
               uint32_t maxWords[2], SsDotWindowResult* out) {
  w.floatSum += value;
  w.wordSums[0] += words[0];
  w.wordSums[1] += words[1];
  // The first sample of a window replaces the maximum instead of competing with the initial 0, so
  // a window of negative values still gets its true maximum.
  w.floatMax = w.count == 0 ? value : std::max(w.floatMax, value);
  w.wordMax[0] = w.count == 0 ? words[0] : std::max(w.wordMax[0], words[0]);
  w.wordMax[1] = w.count == 0 ? words[1] : std::max(w.wordMax[1], words[1]);
  *maxFloat = w.floatMax;
  maxWords[0] = w.wordMax[0];
  maxWords[1] = w.wordMax[1];
  ++w.count;
  // Until the fifth sample the maxima are current, but the results in out are still those of the
  // previous window.
  if (w.count < SS_DOT_WINDOW) return;
  out->floatMean = static_cast<float>(w.floatSum / SS_DOT_WINDOW);
  // Integer division drops the remainder: word samples adding up to 13 give a mean of 2.
  out->wordMeans[0] = static_cast<uint32_t>(w.wordSums[0] / SS_DOT_WINDOW);
  out->wordMeans[1] = static_cast<uint32_t>(w.wordSums[1] / SS_DOT_WINDOW);
  // The start is the counter at the close of the previous window, or 0 after a reset. A counter
  // going from 1000 to 1500 over five samples gives 100.
  out->counterMeanIncrease = (counter - w.counterStart) / SS_DOT_WINDOW;
  const uint64_t start = counter;
  w = DotWindow();
  // The closing value carries over, so the increase between two windows is counted in the later
  // one.
  w.counterStart = start;
}

uint64_t ReadCounter(const uint8_t* bytes) {
  uint64_t value = 0;
  // Copying the bytes avoids an unaligned 8-byte read; the value is taken in the machine's own
  // byte order.
  memcpy(&value, bytes, sizeof(value));
  return value;
}

// The running counter of the encoder's leading block: its nineteenth
// 8-byte unit.
constexpr size_t kEncCounterOffset = 18 * 8;

}  // namespace

MediaDotData::MediaDotData(CSsEventTrack* track) : m_pTrack(track) { Clear(); }

MediaDotData::~MediaDotData() {
  Clear();
  // The track is not owned: the pointer is dropped, the object behind it is left alone.
  m_pTrack = nullptr;
}

// Zeroes this object's records, results and texts; the shared windows keep their samples.
void MediaDotData::Clear() {
  memset(&m_enc, 0, sizeof(m_enc));
  memset(&m_dec, 0, sizeof(m_dec));
}

void MediaDotData::ResetDecoderWindow() {
  std::lock_guard<std::mutex> hold(g_windowLock);
  g_decoderWindow = DotWindow();
}

void MediaDotData::ResetEncoderWindow() {
  std::lock_guard<std::mutex> hold(g_windowLock);
  g_encoderWindow = DotWindow();
}

void MediaDotData::ProcessStringCopyDotDataStatisticsInfo(char* dest, uint32_t size, const char* src) {
  if (dest == nullptr || size == 0 || src == nullptr || src[0] == '\0') return;
  // The source comes from a fixed-size record: never read past `size`.
  const size_t length = strnlen(src, size);
  // No terminator was found within size, so the old text stays. For 512 bytes, 511 characters fit
  // and 512 are refused.
  if (length >= size) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]error of call strcpy_s, error code: " << 34;
    return;
  }
  memcpy(dest, src, length + 1);
}

void MediaDotData::ProcessEncoderDotdataStatisticsInfo(const SsEncExtendInfo* pEncExtendInfo,
                                                       const SsEncChrInfo* pEncChrInfo) {
  if (pEncExtendInfo == nullptr || pEncChrInfo == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]MediaDotData::ProcessEncoderDotdataStatisticsInfo pEncExtendInfo:"
                         << (pEncExtendInfo != nullptr) << ", pEncChrInfo:" << (pEncChrInfo != nullptr);
    return;
  }
  // Everything but the texts is copied; a text only when it is not empty.
  memcpy(m_enc.chr.leadingBlock, pEncChrInfo->leadingBlock, offsetof(SsEncChrInfo, texts));
  for (uint32_t i = 0; i < 3; ++i) {
    ProcessStringCopyDotDataStatisticsInfo(m_enc.chr.texts[i], SS_DOT_TEXT_SIZE, pEncChrInfo->texts[i]);
  }
  m_enc.ext = *pEncExtendInfo;
  const uint32_t words[2] = {pEncExtendInfo->word3, pEncExtendInfo->word4};
  std::lock_guard<std::mutex> hold(g_windowLock);
  AddSample(g_encoderWindow, pEncExtendInfo->firstFloat, words,
            ReadCounter(pEncChrInfo->leadingBlock + kEncCounterOffset), &m_enc.floatMax, m_enc.wordMax,
            &m_enc.window);
}

void MediaDotData::ProcessDecoderDotdataStatisticsInfo(const SsDecChrInfo* chr, const SsDecRecvInfo* recv) {
  if (chr == nullptr || recv == nullptr) return;
  char text1[SS_DOT_TEXT_SIZE];
  char text2[SS_DOT_TEXT_SIZE];
  // The structure assignment below overwrites both texts, so the old ones are set aside and put
  // back. An empty or unterminated incoming text then leaves the earlier one in place.
  memcpy(text1, m_dec.chr.text1, sizeof(text1));
  memcpy(text2, m_dec.chr.text2, sizeof(text2));
  m_dec.chr = *chr;
  memcpy(m_dec.chr.text1, text1, sizeof(text1));
  memcpy(m_dec.chr.text2, text2, sizeof(text2));
  ProcessStringCopyDotDataStatisticsInfo(m_dec.chr.text1, SS_DOT_TEXT_SIZE, chr->text1);
  ProcessStringCopyDotDataStatisticsInfo(m_dec.chr.text2, SS_DOT_TEXT_SIZE, chr->text2);
  m_dec.recv = *recv;
  std::lock_guard<std::mutex> hold(g_windowLock);
  AddSample(g_decoderWindow, recv->float3, chr->wordPair, ReadCounter(chr->firstBlock), &m_dec.floatMax,
            m_dec.wordMax, &m_dec.window);
}
