#include "dataconf/screenshare/ss_cursor.h"

#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_dispatcher.h"

#define SS_CURSOR_PLAYER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace ss_cursor {

std::atomic<uint8_t> g_cursorSeqCounter{0};
std::atomic<uint32_t> g_lastWakeTick{0};

const char* Bool(bool v) { return v ? "true" : "false"; }

}  // namespace ss_cursor

// ---- CSsCursor --------------------------------------------------------

void CSsCursor::SetSequenceCounterForTesting(uint8_t value) { ss_cursor::g_cursorSeqCounter.store(value); }

uint32_t CSsCursor::PreSendPosition(uint32_t shape, int16_t x, int16_t y) {
  CursorPosition pos;
  pos.x = x;
  pos.y = y;
  pos.state = static_cast<uint8_t>(shape);
  pos.seq = ss_cursor::g_cursorSeqCounter.load();
  pos.timestamp = static_cast<uint16_t>(get_tick_count() & 0xFFFF);
  uint32_t extra;
  if (historyCount < 3) {
    positionHistory[2 - historyCount] = pos;
    extra = historyCount++;
  } else {
    positionHistory[2] = positionHistory[1];
    positionHistory[1] = positionHistory[0];
    positionHistory[0] = pos;
    extra = 2;
  }
  ss_cursor::g_cursorSeqCounter.fetch_add(1);
  return extra;
}

uint32_t CSsCursor::SendPosition(uint32_t shape, int16_t x, int16_t y) {
  if (sender == nullptr) return 0;
  const uint32_t extra = PreSendPosition(shape, x, y);
  CSsSharerCursorMovePDUSignal signal;
  signal.Create(extra, positionHistory);
  uint32_t ret = signal.Dispatche(sender);
  for (int32_t i = 0; i < repeatCount; ++i) ret = signal.Dispatche(sender);
  if (m_dwMouseSendNum % SS_CURSOR_SEND_LOG_EVERY == 0) {
    SS_CURSOR_PLAYER_LOG(MC_LOG_INFO) << "=== CSsCursor::SendPosition. send cursor position m_dwMouseSendNum: "
                                      << m_dwMouseSendNum << " type: " << shape;
  }
  ++m_dwMouseSendNum;
  SS_CURSOR_PLAYER_LOG(MC_LOG_DEBUG) << "=== CSsCursor::SendPosition. send cursor position successfully.";
  return ret;
}

void CSsCursor::SetCursorPauseSendFlag(bool flag) {
  bPauseCursorSend = flag ? 1 : 0;
  SS_CURSOR_PLAYER_LOG(MC_LOG_INFO) << "CSsCursor::SetCursorPauseSendFlag bPauseCursorSend: "
                                    << ss_cursor::Bool(flag);
}

// ---- CSsCursorPlayer ---------------------------------------------------

void CSsCursorPlayer::ResetWakeTickForTesting(uint32_t tick) { ss_cursor::g_lastWakeTick.store(tick); }

CSsCursorPlayer::CSsCursorPlayer() {
  m_pBitmap = new (std::nothrow) CSsCursorBitmap();
  if (m_pBitmap == nullptr) {
    SS_CURSOR_PLAYER_LOG(MC_LOG_ERROR) << "E== CSsCursorPlayer::CSsCursorPlayer, m_pBitmap new failed";
  }
}

CSsCursorPlayer::~CSsCursorPlayer() { delete m_pBitmap; }

uint32_t CSsCursorPlayer::Start(void* context, SsCursorRenderCallback callback, uint8_t flag) {
  SS_CURSOR_PLAYER_LOG(MC_LOG_INFO) << "=== CSsCursorPlayer::Start.";
  std::lock_guard<std::mutex> hold(m_lock);
  renderContext = context;
  renderCallback = callback;
  startFlag = flag;
  m_bWaitFirstPkt = 1;
  lastSeq = 0;
  lastTs = 0;
  suspectSeq = 0;
  suspectRun = 0;
  if (m_pBitmap != nullptr) {
    m_pBitmap->Lock();
    m_pBitmap->SetShapeIdLocked(SS_CURSOR_SHAPE_HIDDEN);
    m_pBitmap->Unlock();
  }
  return 0;
}

uint32_t CSsCursorPlayer::Stop() {
  SS_CURSOR_PLAYER_LOG(MC_LOG_INFO) << "=== CSsCursorPlayer::Stop.";
  std::lock_guard<std::mutex> hold(m_lock);
  renderContext = nullptr;
  renderCallback = nullptr;
  startFlag = 0;
  lastSeq = 0;
  lastTs = 0;
  suspectSeq = 0;
  suspectRun = 0;
  return 0;
}

uint32_t CSsCursorPlayer::InputPosition(uint32_t shape, int16_t x, int16_t y, uint8_t sequence,
                                        uint16_t timestamp, bool red, bool bFlagSeq) {
  SsCursorRenderCallback callback = nullptr;
  void* context = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    SS_CURSOR_PLAYER_LOG(MC_LOG_DEBUG) << ">>>>>>>> input:" << shape << ",x,y:" << x << "," << y
                                       << ",seq:" << static_cast<uint32_t>(sequence) << ",ts:" << timestamp
                                       << ".red:" << ss_cursor::Bool(red) << ",bFlagSeq:" << ss_cursor::Bool(bFlagSeq)
                                       << " m_bWaitFirstPkt: " << ss_cursor::Bool(m_bWaitFirstPkt != 0);
    if (timestamp == 0) return 0;
    if (m_pBitmap == nullptr) return 0;  // nowhere to keep the shape
    if (m_bWaitFirstPkt) {
      m_bWaitFirstPkt = 0;
      lastSeq = sequence;
      lastTs = timestamp;
    } else if (bFlagSeq && DoPacketDiscard(sequence, timestamp, red)) {
      return 0;
    }
    const uint32_t word = static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                          (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
    m_pBitmap->Lock();
    const bool same = word == lastPos.load(std::memory_order_relaxed) && shape == m_pBitmap->GetShapeId();
    if (!same) {
      lastPos.store(word, std::memory_order_relaxed);
      m_pBitmap->SetShapeIdLocked(shape);
    }
    m_pBitmap->Unlock();
    if (same) return 0;
    const uint32_t now = get_tick_count();
    if (now - ss_cursor::g_lastWakeTick.load() <= SS_CURSOR_WAKE_INTERVAL_MS) return 0;
    if (renderContext == nullptr || renderCallback == nullptr) return 0;
    ss_cursor::g_lastWakeTick.store(now);
    callback = renderCallback;
    context = renderContext;
  }
  // Outside the lock: the render may read the player from the callback.
  callback(context, 0);
  return 0;
}

bool CSsCursorPlayer::DoPacketDiscard(uint8_t sequence, uint16_t timestamp, bool red) {
  if (sequence == lastSeq) return true;
  const uint32_t seqDiff = static_cast<uint8_t>(sequence - lastSeq);
  const uint32_t tsDiff = static_cast<uint16_t>(timestamp - lastTs);
  if (timestamp != 0 && lastTs != 0 && seqDiff >= SS_CURSOR_DISORDER_SEQ && tsDiff >= SS_CURSOR_DISORDER_MS) {
    if (!IsDiscardIncreasingRedPkt(sequence, red)) {
      if (!red) {
        SS_CURSOR_PLAYER_LOG(MC_LOG_WARNING) << "discard pkt because of disorder, ts:" << timestamp
                                             << ", last:" << lastTs << ", seqidff:" << seqDiff
                                             << ", tsDiff:" << tsDiff;
      }
      return true;
    }
  }
  lastSeq = sequence;
  lastTs = timestamp;
  suspectSeq = 0;
  suspectRun = 0;
  return false;
}

bool CSsCursorPlayer::IsDiscardIncreasingRedPkt(uint8_t sequence, bool red) {
  if (red) return false;
  if (sequence == static_cast<uint8_t>(suspectSeq + 1)) ++suspectRun;
  suspectSeq = sequence;
  if (suspectRun >= SS_CURSOR_RESYNC_RUN) {
    SS_CURSOR_PLAYER_LOG(MC_LOG_INFO) << "is discard increasing red pkt, ucSeq:" << static_cast<uint32_t>(sequence);
    return true;
  }
  return false;
}

uint32_t CSsCursorPlayer::InputMoveSignal(const CSsSharerCursorMovePDUSignal& signal) {
  // The signal keeps at most the current position and two earlier ones.
  const uint32_t last =
      signal.GetExtraCount() < SS_CURSOR_MAX_EXTRA ? signal.GetExtraCount() : SS_CURSOR_MAX_EXTRA;
  for (uint32_t i = 0; i <= last; ++i) {
    const SsCursorPos& pos = signal.GetPos(i);
    InputPosition(pos.state, pos.x, pos.y, pos.seq, pos.timestamp, i != 0, signal.IsNewFormat());
  }
  return 0;
}

uint32_t CSsCursorPlayer::InputBitmapSignal(const CSsSharerCursorBitmapPDUSignal& signal) {
  const uint32_t colorWord = static_cast<uint32_t>(signal.ColorSize()) |
                             (static_cast<uint32_t>(signal.ColorFormat()) << 16);
  return InputBitmap(signal.Width(), signal.Height(), signal.HotX(), signal.HotY(), signal.Mask(),
                     signal.MaskSize(), signal.MaskStride(), signal.Color(), colorWord);
}

uint32_t CSsCursorPlayer::InputBitmap(uint32_t width, uint32_t height, uint8_t hotX, uint8_t hotY,
                                      const uint8_t* mask, uint32_t maskSize, uint32_t maskStride,
                                      const uint8_t* color, uint32_t colorSizeAndStride) {
  if (width > SS_CURSOR_MAX_SIDE || height > SS_CURSOR_MAX_SIDE) {
    SS_CURSOR_PLAYER_LOG(MC_LOG_ERROR) << "CSsCursorPlayer::InputBitmap. Size of this cursor is not supported! WxH: "
                                       << width << "x" << height;
    return 0;
  }
  const uint16_t maskBytes = static_cast<uint16_t>(maskSize & 0xFFFF);
  const uint16_t colorBytes = static_cast<uint16_t>(colorSizeAndStride & 0xFFFF);
  const uint32_t colorStride = (colorSizeAndStride >> 16) & 0xFF;
  // The bitmap reads the planes from its fixed buffers without further
  // checks: an image whose bytes do not fit them, or a colour image with
  // fewer bytes than pixels, is refused here.
  const bool maskFits = maskBytes <= SS_CURSOR_MASK_BYTES && (mask != nullptr || maskBytes == 0) &&
                        (color != nullptr || static_cast<uint64_t>(maskStride) * height * 2 <= SS_CURSOR_MASK_BYTES);
  const bool colorFits =
      color == nullptr || (colorBytes <= SS_CURSOR_COLOR_BYTES && colorBytes >= width * height * 4);
  if (!maskFits || !colorFits) {
    SS_CURSOR_PLAYER_LOG(MC_LOG_ERROR) << "CSsCursorPlayer::InputBitmap. cursor image does not fit, WxH: " << width
                                       << "x" << height << ", masksize: " << maskBytes << ", maskStride: "
                                       << maskStride << ", colorsize: " << colorBytes;
    return 0;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_pBitmap == nullptr) return 0;
  CSsCursorBitmap& b = *m_pBitmap;
  b.Lock();
  b.width = width;
  b.height = height;
  b.hotX = hotX;
  b.hotY = hotY;
  b.hasColor = color != nullptr ? 1 : 0;
  b.maskSize = maskBytes;
  b.maskStride = maskStride;
  if (b.maskBuffer != nullptr && maskBytes > 0) memcpy(b.maskBuffer, mask, maskBytes);
  if (color != nullptr) {
    b.colorSize = colorBytes;
    b.colorStride = colorStride;
    if (b.colorBuffer != nullptr) memcpy(b.colorBuffer, color, colorBytes);
  }
  b.SetShapeIdLocked(SS_CURSOR_SHAPE_CUSTOM);
  b.Unlock();
  SS_CURSOR_PLAYER_LOG(MC_LOG_DEBUG) << "=== CSsCursorPlayer::InputBitmap. receive bitmap: WxH:" << width << "x"
                                     << height << ", hotspot:(" << static_cast<uint32_t>(hotX) << "," << static_cast<uint32_t>(hotY) << "), "
                                     << "hasColor: " << (color != nullptr) << ", masksize: " << maskBytes
                                     << ", maskStride: " << maskStride << ", colorsize: " << colorBytes
                                     << ", colorStride: " << colorStride;
  return 0;
}
