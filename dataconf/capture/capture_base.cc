/*
 * Holds the latest pushed picture in one buffer and runs a thread that paces and counts capture
 * cycles for it. StartCapture resets the flags and creates the thread, whose loop counts a cycle
 * and then sleeps until the next one is due. Pushed bytes or YUV planes are copied in by the
 * pushing thread under m_lock. LockScreenBuffer takes that same lock and leaves it held for the
 * reader until UnlockScreenBuffer. Start, stop and motion changes are serialized by
 * m_controlMutex, while rates, pause and the stop request reach the thread as atomics.
 */
#include "dataconf/capture/capture_base.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>

#include "dataconf/capture/capture_log.h"
#include "dataconf/capture/capture_monitor.h"
#include "dataconf/mcs/mc_misc.h"
#include "support/securec/securec.h"

namespace {

// How often the destructor tries the buffer lock, and how far apart.
constexpr uint32_t kUnlockTries = 101;
// With 101 tries the destructor waits about 505 ms when the lock stays held.
constexpr uint32_t kUnlockTryGapMs = 5;
constexpr uint32_t kLogEvery = 50;
constexpr uint32_t kStatisticsMs = 1000;

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

void LogSecure(errno_t ret) {
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

// One plane of a pushed picture copied into a packed destination of
// `width` x `rows` samples. The caller has checked that every sample read
// lies inside `length` bytes of the source and every byte written inside
// the destination.
void CopyPlane(uint8_t* dst, size_t dstRoom, const uint8_t* src, uint32_t length, uint32_t width,
               uint32_t rows, uint32_t rowStride, uint32_t pixelStride) {
  // Neither samples nor rows have gaps, so one copy does the whole plane. The source may be longer
  // than the plane; the minimum keeps such a tail from spilling into the place of the next plane.
  if (pixelStride == 1 && rowStride == width) {
    const uint64_t count = std::min<uint64_t>(length, static_cast<uint64_t>(width) * rows);
    LogSecure(memcpy_s(dst, dstRoom, src, static_cast<size_t>(count)));
    return;
  }
  if (pixelStride == 1) {
    uint64_t remaining = length;
    for (uint32_t row = 0; row < rows; ++row) {
      // The last row may come without its padding, so the bytes left in the source bound the copy.
      // Width 4, two rows, row stride 6 and length 10: the first row copies 4 and leaves 4, the
      // second copies 4 and leaves 0.
      const size_t count = static_cast<size_t>(std::min<uint64_t>(remaining, width));
      LogSecure(memcpy_s(dst, dstRoom, src, count));
      dst += width;
      dstRoom -= width;
      src += rowStride;
      // Clamped before the subtraction: with 4 bytes left and a stride of 6 the unsigned count
      // would otherwise wrap to a huge value.
      remaining -= std::min<uint64_t>(remaining, rowStride);
    }
    return;
  }
  // Interleaved chroma is picked out sample by sample: at pixel stride 2, x = 0, 1, 2 reads bytes
  // 0, 2 and 4 of the row. This loop looks at neither length nor dstRoom, so the checks in
  // CopyYuvPlanes are what bound it.
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* sample = src + static_cast<size_t>(row) * rowStride;
    for (uint32_t x = 0; x < width; ++x) dst[x] = sample[static_cast<size_t>(x) * pixelStride];
    dst += width;
  }
}

// Bytes a plane of `width` x `rows` samples spans in its source.
uint64_t PlaneSpan(uint32_t width, uint32_t rows, uint32_t rowStride, uint32_t pixelStride) {
  // Offset of the last sample plus one, so padding after it is not demanded. For 540 x 1170 at row
  // stride 1080 and pixel stride 2 this is 1078 + 1,262,520 + 1 = 1,263,599, one byte less than
  // 1170 full rows. Both sizes must be at least 1, or the subtraction wraps.
  return static_cast<uint64_t>(pixelStride) * (width - 1) +
         static_cast<uint64_t>(rowStride) * (rows - 1) + 1;
}

}  // namespace

// ---- CCaptureScaling --------------------------------------------------------

bool CCaptureScaling::SetFrameSize(uint32_t srcW, uint32_t srcH, uint32_t dstW, uint32_t dstH) {
  if (dstW == 0 || dstH == 0) return false;
  // Compared before the rounding and before a field is written: a width of 1081 against a source
  // of 1080 is refused, not rounded down to fit.
  if (dstW > srcW || dstH > srcH) {
    CAP_LOG(MC_LOG_ERROR) << "CCaptureScaling::SetFrameSize dest: " << dstW << "*" << dstH
                          << " > src: " << srcW << "*" << srcH;
    return false;
  }
  srcWidth = srcW;
  srcHeight = srcH;
  // A 4:2:0 chroma sample covers two luma samples each way, so sizes are made even: 1079 x 719
  // becomes 1078 x 718.
  dstWidth = dstW & ~1u;
  dstHeight = dstH & ~1u;
  // Compared after the rounding: a source of 1081 x 720 asked for at full size has become 1080 x
  // 720 and is therefore treated as a destination size.
  if (dstWidth == srcW && dstHeight == srcH) {
    algorithm = kAlgSource;
    capWidth = srcW;
    capHeight = srcH;
  } else {
    algorithm = kAlgDestination;
    capWidth = dstWidth;
    capHeight = dstHeight;
  }
  CAP_LOG(MC_LOG_INFO) << "CCaptureScaling::SetFrameSize alg:" << algorithm << ", dest: " << dstWidth
                       << "*" << dstHeight << ", src: " << srcWidth << "*" << srcHeight
                       << ", cap: " << capWidth << "*" << capHeight;
  return true;
}

// ---- CCaptureBase: life cycle -------------------------------------------------

CCaptureBase::CCaptureBase(const CMonitor* monitor, uint32_t captureType, uint32_t shareType)
    : m_nCapType(captureType), m_nShareType(shareType) {
  if (monitor != nullptr) {
    m_monitorIndex = monitor->GetIndex();
    monitor->GetMonitorRect(&m_monitorRect);
    CAP_LOG(MC_LOG_INFO) << "CCaptureBase::CCaptureBase IsPrimary=" << TrueFalse(monitor->IsPrimary())
                         << ", Monitor=[" << m_monitorRect.left << "," << m_monitorRect.top << ","
                         << m_monitorRect.right << "," << m_monitorRect.bottom << "], size="
                         << CapRectSpan(m_monitorRect.right, m_monitorRect.left) << ","
                         << CapRectSpan(m_monitorRect.bottom, m_monitorRect.top);
  }
  // Without a monitor the rectangle is still all zero: SetFrameSize then refuses the zero size and
  // no buffer is allocated.
  const uint32_t width = CapRectSpan(m_monitorRect.right, m_monitorRect.left);
  const uint32_t height = CapRectSpan(m_monitorRect.bottom, m_monitorRect.top);
  (void)m_scaling.SetFrameSize(width, height, width, height);
  // Four bytes a pixel also leave room for packed 4:2:0, which needs one and a half: 1080 x 2340
  // gives 10,108,800 bytes against 3,790,800. The cast comes first so that the product is not
  // formed in 32 bits.
  const uint64_t size = static_cast<uint64_t>(width) * height * 4;
  if (size > 0 && size <= MC_DATA_MAX_LENGTH) (void)m_lpBuffer.allocate_buffer(static_cast<uint32_t>(size));
}

CCaptureBase::~CCaptureBase() {
  {
    std::lock_guard<std::mutex> hold(m_controlMutex);
    m_hasThread = false;
  }
  // A holder of the buffer may still be copying out of it: give it a moment.
  uint32_t tries = 0;
  for (; tries < kUnlockTries; ++tries) {
    // Taken and given back at once: the try just tells whether a reader or a push still holds the
    // lock.
    if (m_lock.try_lock()) {
      m_lock.unlock();
      break;
    }
    mc_sleep_ms(kUnlockTryGapMs);
  }
  if (tries == kUnlockTries) {
    MC_LOG_OPER(MC_LOG_WARNING) << "[TCSS]" << "not gained lock cnt:" << kUnlockTries;
  }
}

uint32_t CCaptureBase::StartCapture() {
  std::lock_guard<std::mutex> hold(m_controlMutex);
  return StartLocked();
}

// The caller holds m_controlMutex. That mutex is not recursive, so the public calls lock it and
// the two Locked methods rely on it; UpdateMotionType runs both of them under one hold.
uint32_t CCaptureBase::StartLocked() {
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::StartCapture()... Begin! capType:" << m_nCapType;
  m_paused.store(false);
  // Must be cleared before the thread is created: CaptureThread tests it first and would leave
  // without a single cycle.
  m_bStop.store(false);
  m_capFailResult.store(0);
  // A second start keeps the running thread, but a pause has been lifted by now.
  if (m_running.load()) {
    CAP_LOG(MC_LOG_WARNING) << "CCaptureBase::StartCapture()... Capture thread is already running!";
    return CAP_START_OK;
  }
  if (m_hasThread) {
    // A thread of an earlier start that was stopped without a wait.
    (void)pthread_join(m_thread, nullptr);
    m_hasThread = false;
  }
  if (pthread_create(&m_thread, nullptr, &CCaptureBase::CaptureThread, this) != 0) {
    CAP_LOG(MC_LOG_ERROR) << "CCaptureBase::StartCapture()... Begin CaptureThread failed";
    m_ended.store(true);
    return CAP_START_FAILED;
  }
  m_hasThread = true;
  m_running.store(true);
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::StartCapture()... End!";
  return CAP_START_OK;
}

void CCaptureBase::StopCapture() {
  std::lock_guard<std::mutex> hold(m_controlMutex);
  StopLocked();
}

// The caller holds m_controlMutex during the join. The loop itself does not take that mutex. An
// override of InitCapture, CaptureFrame or UninitCapture that called StartCapture or StopCapture
// would wait for the mutex while the join waits for the thread.
void CCaptureBase::StopLocked() {
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::StopCapture... Begin!";
  m_bStop.store(true);
  m_running.store(false);
  if (m_hasThread) {
    CAP_LOG(MC_LOG_INFO) << "CCaptureBase::StopCapture... wait start!";
    (void)pthread_join(m_thread, nullptr);
    m_hasThread = false;
    CAP_LOG(MC_LOG_INFO) << "CCaptureBase::StopCapture... wait end!";
  } else {
    // A thread cleans up on its own way out; with none, the clean-up runs here on the caller. A
    // stop before the first start, or a second stop in a row, gets here too, so an override has to
    // bear a call without an InitCapture before it.
    UninitCapture();
  }
  // Cleared after the join, because the thread can go on counting until it has ended.
  m_frameCount.store(0);
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::StopCapture... End!";
}

void* CCaptureBase::CaptureThread(void* self) {
  CCaptureBase* capture = static_cast<CCaptureBase*>(self);
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::CaptureThread()... Begin!";
  // A stop that arrives before the thread gets going skips set-up, loop and clean-up together.
  if (!capture->m_bStop.load()) capture->Capture();
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::CaptureThread()... End!";
  return nullptr;
}

void CCaptureBase::Capture() {
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::Capture()... Begin";
  (void)InitCapture();
  m_frameCount.store(0);
  CAP_LOG(MC_LOG_INFO) << "Capture m_bStop = " << TrueFalse(m_bStop.load());
  uint32_t statTick = get_tick_count();
  uint32_t statCycles = 0;
  while (!m_bStop.load()) {
    // Read anew on each pass, so a changed rate takes effect with the next cycle. The floor of 1
    // keeps the divisor from being zero. Rate 3 gives ceil(333.3) = 334 ms, rate 30 gives 34 ms.
    const uint32_t rate = std::max<uint32_t>(m_nCurFrameRate.load(), 1);
    const uint32_t interval = static_cast<uint32_t>(std::ceil(1000.0 / static_cast<double>(rate)));
    const uint32_t cycleStart = get_tick_count();
    // Paused passes are neither captured nor counted. A resume or a stop is noticed when this
    // sleep ends, so up to 500 ms later.
    if (m_paused.load()) {
      mc_sleep_ms(kPausedSleepMs);
      continue;
    }
    (void)CaptureFrame();
    ++statCycles;
    if (get_tick_count() - statTick > kStatisticsMs) {
      CAP_LOG_OPER(MC_LOG_INFO) << "CCaptureBase::Capture frame rate:" << statCycles
                                << ", m_nCurFrameRate:" << m_nCurFrameRate.load()
                                << ", total frame count:" << m_frameCount.load();
      statTick = get_tick_count();
      statCycles = 0;
    }
    OnCaptureSuccess();
    SleepCycle(interval, cycleStart);
  }
  UninitCapture();
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::Capture()... End";
}

// Logs at counts 0, 50, 100 and so on, using the value before the increment. Separate load and
// store are enough because the capture thread is the sole writer while it runs.
void CCaptureBase::OnCaptureSuccess() {
  const uint32_t count = m_frameCount.load();
  if (count % kLogEvery == 0) {
    MC_LOG_OPER(MC_LOG_INFO) << "capture success:" << count << ",m_nCapType:" << m_nCapType
                             << ",m_nShareType:" << m_nShareType;
  }
  m_frameCount.store(count + 1);
}

void CCaptureBase::SleepCycle(uint32_t intervalMs, uint32_t cycleStart) {
  // Unsigned subtraction gives the elapsed time even across a wrap of the 32-bit tick: 5 -
  // 4294967290 is 11.
  const uint32_t spent = get_tick_count() - cycleStart;
  // At an interval of 334 ms with 4 ms spent this is 330. A cycle that overran still sleeps 1 ms,
  // so the loop does not spin.
  uint32_t sleep = spent < intervalMs ? intervalMs - spent : 1;
  // The first cycle only marks the capture as live: the second follows at
  // once so that a picture can be handed out right after the start.
  if (m_frameCount.load() < 2) {
    // OnCaptureSuccess has already raised the count, so it is 1 after the first cycle and 2 after
    // the second, from where the normal pace holds.
    sleep = 1;
  } else {
    sleep = std::min(sleep, kMaxSleepMs);
  }
  mc_sleep_ms(sleep);
}

// ---- rates, modes, pause ---------------------------------------------------

bool CCaptureBase::PauseCapture(bool pause) {
  if (m_paused.load() == pause) return false;
  CAP_LOG(MC_LOG_INFO) << (pause ? "CCaptureBase::PauseCapture... Pause!" : "CCaptureBase::PauseCapture... Resume!");
  m_paused.store(pause);
  return true;
}

bool CCaptureBase::SetMaxFrameRate(int32_t rate) {
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::SetMaxFrameRate... Begin!";
  if (rate <= 0) {
    CAP_LOG(MC_LOG_ERROR) << "CCaptureBase::SetMaxFrameRate... param nFrameRate invalid!";
    return false;
  }
  const uint32_t max = static_cast<uint32_t>(rate);
  m_maxFrameRate.store(max);
  uint32_t current = m_nCurFrameRate.load();
  // Lowers the current rate without overwriting one set meanwhile by another thread: a failed
  // exchange reloads current and the comparison is made again. With a maximum of 10, a current
  // rate of 15 becomes 10 and one of 5 stays.
  while (current > max && !m_nCurFrameRate.compare_exchange_weak(current, max)) {
  }
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::SetMaxFrameRate...End! FrameRate: " << rate;
  return true;
}

bool CCaptureBase::UpdateFrameRate(uint32_t rate) {
  if (rate < 1 || rate > kMaxFrameRate) return false;
  if (rate != m_nCurFrameRate.load()) {
    CAP_LOG(MC_LOG_INFO) << "CCaptureBase::UpdateFrameRate new: " << rate << ", max: "
                         << m_maxFrameRate.load() << ", cur: " << m_nCurFrameRate.load();
    // A rate above the maximum is lowered, not refused: 20 under a maximum of 15 stores 15 and
    // still returns true.
    m_nCurFrameRate.store(std::min(rate, m_maxFrameRate.load()));
  }
  return true;
}

bool CCaptureBase::SetFrameSize(uint32_t width, uint32_t height) {
  // LockScreenBuffer reads capWidth and capHeight under the same lock, so it cannot see one
  // changed and the other not.
  MC_Lock_Guard hold(m_lock);
  return m_scaling.SetFrameSize(CapRectSpan(m_monitorRect.right, m_monitorRect.left),
                                CapRectSpan(m_monitorRect.bottom, m_monitorRect.top), width, height);
}

CCaptureScaling CCaptureBase::GetScaling() {
  MC_Lock_Guard hold(m_lock);
  return m_scaling;
}

void CCaptureBase::SetCaptureMode(uint32_t mode) {
  // The base class does not support serial mode, so a request for it is stored, and later
  // reported, as parallel.
  if (mode == CAP_MODE_SERIAL && !IsSerialModeSupported()) {
    CAP_LOG(MC_LOG_INFO) << "CCaptureBase::SetCaptureMode, not support serial, change to parallel.";
    m_captureMode.store(CAP_MODE_PARALLEL);
    return;
  }
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::SetCaptureMode. cap mode:" << mode;
  m_captureMode.store(mode);
}

void CCaptureBase::SetSupportDownSample(bool support) {
  m_supportDownSample.store(support);
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::SetSupportDownSample bSupport: " << TrueFalse(support);
}

void CCaptureBase::UpdateMotionType(uint32_t type, bool resetCapture) {
  std::lock_guard<std::mutex> hold(m_controlMutex);
  CAP_LOG(MC_LOG_INFO) << "CCaptureBase::UpdateMotionType...m_motionType = " << m_motionType.load()
                       << ", type = " << type << ", bResetCapture =" << resetCapture;
  if (!resetCapture && type == m_motionType.load()) return;
  // Both steps run under one hold of m_controlMutex, so no other start or stop can come between
  // them. The restart also lifts a pause and sets a stopped capture going.
  StopLocked();
  m_motionType.store(type);
  (void)StartLocked();
}

// ---- pictures ------------------------------------------------------------------

void CCaptureBase::UpdateBuffer(const void* data, uint32_t length) {
  if (m_paused.load()) return;
  // Numbered from the value before the increment, so pushes 0, 50, 100 are logged. The count is
  // taken before the write and includes pictures that do not fit.
  const uint32_t pushes = m_pushCount.fetch_add(1);
  if (pushes % kLogEvery == 0) {
    CAP_LOG(MC_LOG_INFO) << "CCaptureBase::Capture... UpdateBuffer capture success  ID:" << pushes;
  }
  MC_Lock_Guard hold(m_lock);
  (void)m_lpBuffer.write(0, data, length);
}

void CCaptureBase::LogYuvStatistics(uint32_t width, uint32_t height, const CapYuvPlanes& yuv) {
  const uint32_t now = get_tick_count();
  // The first push just opens the window, and the push that closes it is not counted. Pushes at 0,
  // 400, 800 and 1200 ms log a count of 2 at the last one.
  if (!m_yuvStatStarted) {
    m_yuvStatStarted = true;
    m_yuvStatTick = now;
    return;
  }
  if (now - m_yuvStatTick <= kStatisticsMs) {
    ++m_yuvStatCount;
    return;
  }
  MC_Log_Line line(MC_LOG_MODULE_OPER, MC_LOG_INFO, __FUNCTION__, __FILE__, __LINE__);
  line << "[TCSS]" << "UpdateYuvDataBuffer.. update count: " << m_yuvStatCount << ", Width:" << width
       << ", Height:" << height << ", info(addr, len, RowStride, PixelStride):";
  static const char* const kNames[3] = {" Y:", " U:", " V:"};
  for (int i = 0; i < 3; ++i) {
    line << kNames[i] << CapLogAddr(yuv.planes[i]) << "," << yuv.lengths[i] << ","
         << yuv.rowStrides[i] << "," << yuv.pixelStrides[i];
  }
  m_yuvStatCount = 0;
  m_yuvStatTick = now;
}

void CCaptureBase::UpdateYuvDataBuffer(uint32_t width, uint32_t height, const CapYuvPlanes& yuv) {
  if (m_paused.load()) return;
  MC_Lock_Guard hold(m_lock);
  // Can run before the planes are checked, because it prints the low bits of the pointers and does
  // not read through them.
  LogYuvStatistics(width, height, yuv);
  MC_Funcion_Timeout watch("UpdateYuvDataBuffer", kYuvBudgetMs);
  // A refused push leaves the flag as it was, so it stays set when an earlier picture has not been
  // collected yet.
  if (CopyYuvPlanes(width, height, yuv)) m_yuvUpdated = true;
}

// The caller holds m_lock. The refusals all come before the first write, so a rejected push leaves
// the previous picture in the buffer untouched.
bool CCaptureBase::CopyYuvPlanes(uint32_t width, uint32_t height, const CapYuvPlanes& yuv) {
  uint8_t* dst = m_lpBuffer.data();
  if (dst == nullptr) {
    CAP_LOG(MC_LOG_ERROR) << "UpdateYuvDataBuffer, dstAddr is NULL.";
    return false;
  }
  // Three planes are read whatever count is given: fewer cannot be copied.
  if (yuv.planeCount < 3) {
    CAP_LOG(MC_LOG_ERROR) << "UpdateYuvDataBuffer, srcAddr is NULL... dataindex = " << yuv.planeCount;
    return false;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    if (yuv.planes[i] == nullptr) {
      CAP_LOG(MC_LOG_ERROR) << "UpdateYuvDataBuffer, srcAddr is NULL... dataindex = " << i;
      return false;
    }
  }
  const uint32_t chromaWidth = width / 2;
  const uint32_t chromaRows = std::max<uint32_t>(height / 2, 1);
  const uint64_t lumaBytes = static_cast<uint64_t>(width) * height;
  const uint64_t chromaBytes = static_cast<uint64_t>(chromaWidth) * chromaRows;
  // The two forms differ for odd sizes, so the larger one counts. For 4 x 1 they are 6 and 4 + 2 *
  // 2 = 8, because one chroma row is kept; for 5 x 3 they are 22 and 15 + 2 * 2 = 19.
  const uint64_t needed = std::max<uint64_t>(lumaBytes * 3 / 2, lumaBytes + 2 * chromaBytes);
  const uint64_t capacity = m_lpBuffer.length();
  if (width == 0 || height == 0 || needed > capacity) {
    CAP_LOG(MC_LOG_ERROR) << "UpdateYuvDataBuffer, pData is error. srcBufferMaxlen = " << needed
                          << ", dstBufferlen = " << capacity;
    return false;
  }
  // Zero strides, and strides that a signed reader would take as negative,
  // never describe a picture: refuse them before any sample is read.
  for (uint32_t i = 0; i < 3; ++i) {
    if (yuv.rowStrides[i] == 0 || yuv.pixelStrides[i] == 0 ||
        yuv.rowStrides[i] > static_cast<uint32_t>(INT32_MAX) ||
        yuv.pixelStrides[i] > static_cast<uint32_t>(INT32_MAX)) {
      CAP_LOG(MC_LOG_ERROR) << "UpdateYuvDataBuffer, stride is error. dataindex = " << i
                            << ", RowStride = " << yuv.rowStrides[i]
                            << ", PixelStride = " << yuv.pixelStrides[i];
      return false;
    }
  }
  // Zero sizes are ruled out by now, as PlaneSpan requires.
  if (yuv.lengths[0] < PlaneSpan(width, height, yuv.rowStrides[0], yuv.pixelStrides[0])) {
    CAP_LOG(MC_LOG_ERROR) << "UpdateYuvDataBuffer, ySrcDataLen is error. ySrcDataLen = " << yuv.lengths[0]
                          << ", nWidth = " << width << ", nHeight = " << height
                          << ", yRowStride =" << yuv.rowStrides[0] << ", yPixelStride =" << yuv.pixelStrides[0];
    return false;
  }
  static const char* const kChroma[3] = {"", "u", "v"};
  // A picture of width 1 has a chromaWidth of 0: PlaneSpan would wrap on it and there is nothing
  // to copy, so this loop and the copying one below are skipped.
  for (uint32_t i = 1; i < 3 && chromaWidth > 0; ++i) {
    if (yuv.lengths[i] < PlaneSpan(chromaWidth, chromaRows, yuv.rowStrides[i], yuv.pixelStrides[i])) {
      CAP_LOG(MC_LOG_ERROR) << "UpdateYuvDataBuffer, " << kChroma[i] << "SrcDataLen is error. "
                            << kChroma[i] << "SrcDataLen = " << yuv.lengths[i] << ", nWidth = " << width
                            << ", nHeight = " << height << ", " << kChroma[i]
                            << "RowStride =" << yuv.rowStrides[i] << ", " << kChroma[i]
                            << "PixelStride =" << yuv.pixelStrides[i];
      return false;
    }
  }
  // The planes follow one another without gaps. For 1080 x 2340, Y starts at 0, U at 2,527,200 and
  // V at 3,159,000, and the picture ends at 3,790,800. The room shrinks as dst advances, so
  // memcpy_s is given the space really left.
  size_t room = static_cast<size_t>(capacity);
  CopyPlane(dst, room, yuv.planes[0], yuv.lengths[0], width, height, yuv.rowStrides[0], yuv.pixelStrides[0]);
  dst += lumaBytes;
  room -= static_cast<size_t>(lumaBytes);
  for (uint32_t i = 1; i < 3 && chromaWidth > 0; ++i) {
    CopyPlane(dst, room, yuv.planes[i], yuv.lengths[i], chromaWidth, chromaRows, yuv.rowStrides[i],
              yuv.pixelStrides[i]);
    dst += chromaBytes;
    room -= static_cast<size_t>(chromaBytes);
  }
  return true;
}

ScreenBufferInfo CCaptureBase::LockScreenBuffer(bool* yuvUpdated) {
  ScreenBufferInfo info{nullptr, 0, 0, 0, 0};
  // Tested before locking, so a reader of a stopped capture does not wait. yuvUpdated is not
  // written on this path; the caller has to give it a value beforehand.
  if (m_bStop.load() || m_frameCount.load() == 0) return info;
  m_lock.lock();
  info.pScreenData = m_lpBuffer.data();
  info.width = m_scaling.capWidth;
  info.height = m_scaling.capHeight;
  info.length = static_cast<uint32_t>(static_cast<uint64_t>(info.width) * info.height * 3 / 2);
  info.bufferSize = m_lpBuffer.length();
  if (yuvUpdated != nullptr) *yuvUpdated = m_yuvUpdated;
  // Without data the reader will not call UnlockScreenBuffer, so the lock is given back here.
  if (info.pScreenData == nullptr) m_lock.unlock();
  return info;
}

uint32_t CCaptureBase::UnlockScreenBuffer() {
  // Cleared while the lock is still held: after the unlock a push could set the flag, and clearing
  // it then would lose that picture's mark.
  m_yuvUpdated = false;
  m_lock.unlock();
  return m_bStop.load() ? 0 : CAP_UNLOCK_RUNNING;
}

void CCaptureBase::UpdateCapMonitorInfo(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CAP_LOG(MC_LOG_INFO) << "UpdateCapMonitorInfo rcMonitor.left = " << left << " rcMonitor.top = " << top
                       << " rcMonitor.right = " << right << " rcMonitor.bottom = " << bottom;
  MC_Lock_Guard hold(m_lock);
  m_monitorRect = CapRect{left, top, right, bottom};
  const uint64_t size = static_cast<uint64_t>(CapRectSpan(right, left)) * CapRectSpan(bottom, top) * 4;
  CAP_LOG(MC_LOG_INFO) << "UpdateCapMonitorInfo nOldBufferLen = " << m_lpBuffer.length()
                       << " nBufferSize = " << size;
  // The buffer grows but does not shrink: turning 1080 x 2340 into 2340 x 1080 needs the same
  // 10,108,800 bytes and keeps it. m_lock must be held here, because a reader works on a raw
  // pointer into the buffer until it unlocks.
  if (m_lpBuffer.length() < size) {
    CAP_LOG(MC_LOG_INFO) << "realloc m_lpBuffer";
    if (size <= MC_DATA_MAX_LENGTH) (void)m_lpBuffer.allocate_buffer(static_cast<uint32_t>(size));
  }
}
