/*
 * Reads a monitor's size, derives an even picture size from it, and moves pushed pictures from the
 * capture manager into ring slots. Init must run first: it obtains the capture index that the
 * later manager calls pass along, and fixes the geometry. StartCap then stores the ring and starts
 * the manager. From there the Update calls hand pictures to the manager under that index, and
 * CapFrame locks the manager's buffer and copies it into a free slot. The size members are shared
 * state: a change made by InitBuffer or UpdateFinalFrameSizeTROX reaches the slots through the
 * next CapFrame.
 */
#include "dataconf/screenshare/ss_capture.h"

#include <cstdlib>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_memcpy_neon.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_setting.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kBitsPerPixelScreen = 32;
// I420 stores 8 bits of Y per pixel plus one U and one V byte for each 2 x 2 block, which adds 2 +
// 2 bits: 12 in total.
constexpr uint32_t kBitsPerPixelI420 = 12;
// Pictures above this many pixels (strictly more than 1920 x 1080) are
// down-sampled under the clear-and-smooth strategy; at least 2560 x 1440
// under the clear strategy.
constexpr uint64_t kSmoothDownSamplePixels = 2073601;
constexpr uint64_t kClearDownSamplePixels = 3686399;

// The monitor's rectangle; all zero for an unknown monitor.
MonitorInfoRecord ReadMonitor(uint32_t monitorIndex) {
  // The lookup result is dropped, so callers cannot tell a failed lookup apart except by the
  // zeros. The clearing therefore has to come before the call.
  MonitorInfoRecord info;
  (void)memset_s(&info, sizeof(info), 0, sizeof(info));
  (void)CapMgr_GetMonitorInfo(monitorIndex, &info);
  return info;
}

}  // namespace

// The ring is borrowed, not owned: the pointer is dropped and nothing is freed. The capture is not
// stopped here either, so StopCap has to be called beforehand.
CSsCapture::~CSsCapture() { m_pFrameData = nullptr; }

// Common to Init and InitBuffer. It uses m_monitorIndex and m_captureIndex, so both must be set
// before the call; the even size is also reported to the manager under that index.
void CSsCapture::ReadGeometry(SsFrameSlot* slotTemplate) {
  const MonitorInfoRecord info = ReadMonitor(m_monitorIndex);
  m_dwOriginMonitorWidth = CapRectSpan(info.rect.right, info.rect.left);
  m_dwOriginMonitorHeight = CapRectSpan(info.rect.bottom, info.rect.top);
  uint32_t w = 0, h = 0;
  GetCapResolution(m_dwOriginMonitorWidth, m_dwOriginMonitorHeight, &w, &h, nullptr);
  // Clearing the lowest bit rounds down to even, so 1367 becomes 1366. I420 halves both dimensions
  // for its colour planes, which needs even sizes.
  m_dwCapPicWidth = w & ~1u;
  m_dwCapPicHeight = h & ~1u;
  if (slotTemplate != nullptr) {
    // The byte size comes from the full monitor at 4 bytes per pixel, not from the even picture
    // size: 1920 x 1080 gives 8294400. CapFrame later uses it as the slot's capacity, so it must
    // not exceed what pBuffer really holds.
    slotTemplate->dwSize = m_dwOriginMonitorWidth * 4 * m_dwOriginMonitorHeight;
    slotTemplate->dwBitCount = kBitsPerPixelScreen;
    slotTemplate->dwWidth = m_dwCapPicWidth;
    slotTemplate->dwHeight = m_dwCapPicHeight;
  }
  (void)CapMgr_SetCaptureFrameSize(m_captureIndex, m_dwCapPicWidth, m_dwCapPicHeight);
}

void CSsCapture::Init(uint32_t monitorIndex, uint32_t reserved, SsFrameSlot* slotTemplate, uint32_t shareType,
                      uint32_t shareStrategy, uint32_t type) {
  m_dwShareType = shareType;
  // Virtual call that lets a derived class fix its capture type. It runs before the monitor and
  // capture indexes are assigned, so an override must not rely on those members.
  InitCaptureType(monitorIndex, reserved, slotTemplate, shareType, shareStrategy, type);
  m_monitorIndex = monitorIndex;
  // Each Init takes a fresh index, and the previous one is overwritten without a stop.
  // ReadGeometry below already needs the new value.
  m_captureIndex = CapMgr_GenerateCaptureIndex();
  m_dwShareStrategy = shareStrategy;
  ReadGeometry(slotTemplate);
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CssCapture::Init X:" << m_dwCapPicWidth << ", Y: " << m_dwCapPicHeight
                      << ", dwMonitorID = " << m_monitorIndex << " " << m_dwOriginMonitorWidth << " "
                      << m_dwOriginMonitorHeight << " " << (slotTemplate != nullptr ? slotTemplate->dwWidth : 0)
                      << " " << (slotTemplate != nullptr ? slotTemplate->dwHeight : 0) << ", CapID:" << m_captureIndex
                      << ", sharetype:" << shareType << ", type:" << type;
}

// Keeps the capture index, share type and strategy from Init, and changes just the monitor and
// what follows from it. The manager gets the new rectangle first, then ReadGeometry sends the
// matching frame size.
void CSsCapture::InitBuffer(uint32_t monitorIndex, SsFrameSlot* slotTemplate) {
  m_monitorIndex = monitorIndex;
  const MonitorInfoRecord info = ReadMonitor(monitorIndex);
  CapMgr_UpdateCapMornitorInfo(m_captureIndex, info.rect.left, info.rect.top, info.rect.right, info.rect.bottom);
  ReadGeometry(slotTemplate);
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CssCapture::InitBuffer X:" << m_dwCapPicWidth << ", Y: " << m_dwCapPicHeight
                      << ", dwMonitorID = " << m_monitorIndex << " " << m_dwOriginMonitorWidth << " "
                      << m_dwOriginMonitorHeight << ", CapID:" << m_captureIndex;
}

uint32_t CSsCapture::GetMaxFrameRate() { return CapMgr_GetMaxFrameRate(m_captureIndex); }

uint32_t CSsCapture::GetCurFrameRate() { return CapMgr_GetCurFrameRate(m_captureIndex); }

bool CSsCapture::UpdateFrameRate(uint32_t rate) { return CapMgr_UpdateFrameRate(m_captureIndex, rate); }

// The base version just remembers the ring, which must stay alive for as long as CapFrame may be
// called.
uint32_t CSsCapture::StartCap(CSsFrameData* frameRing, uint32_t reserved) {
  (void)reserved;
  m_pFrameData = frameRing;
  return SS_OK;
}

void CSsCapture::UpdateScreenBuffer(uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t) {}

void CSsCapture::InitCaptureType(uint32_t, uint32_t, SsFrameSlot*, uint32_t, uint32_t, uint32_t) {}

bool CSsCapture::IsPPTFullScreenPlaying(uint32_t*) { return false; }

void CSsCapture::UpdateYuvData(uint32_t, uint32_t, const uint8_t* const[3], const uint32_t[3], const uint32_t[3],
                               const uint32_t[3], uint32_t) {}

uint32_t CSsCapture::GetCapFailResult() { return CapMgr_GetCapFailResult(m_captureIndex); }

bool CSsCapture::SetMaxFrameRate(uint32_t rate) { return CapMgr_SetMaxFrameRate(m_captureIndex, rate); }

void CSsCapture::UpdateMotionType(uint32_t type, bool resetCapture) {
  CapMgr_UpdateMotionType(m_captureIndex, type, resetCapture);
  m_motionType = type;
}

void CSsCapture::GetScaleFactor(double* factorX, double* factorY) {
  if (m_dwCapPicWidth == 0 || m_dwCapPicHeight == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CSsCapture::GetScaleFactor m_dwCapPicWidth:" << m_dwCapPicWidth
                         << ", m_dwCapPicHeight: " << m_dwCapPicHeight;
    return;
  }
  // Multiplying a picture coordinate by the factor gives the monitor coordinate. A 2560 x 1440
  // monitor captured at 1920 x 1080 yields 1.333 on both axes. The zero check above keeps infinity
  // or NaN from reaching the callers.
  const double x = static_cast<double>(m_dwOriginMonitorWidth) / m_dwCapPicWidth;
  const double y = static_cast<double>(m_dwOriginMonitorHeight) / m_dwCapPicHeight;
  MC_LOG(MC_LOG_DEBUG) << "[TCSS]" << "CSsCapture::GetScaleFactor m_dwCapPicWidth:" << m_dwCapPicWidth
                       << ", m_dwCapPicHeight: " << m_dwCapPicHeight << ", m_dwOriginMonitorWidth: "
                       << m_dwOriginMonitorWidth << ", m_dwOriginMonitorHeight: " << m_dwOriginMonitorHeight;
  MC_LOG(MC_LOG_DEBUG) << "[TCSS]" << "CSsCapture::GetScaleFactor factorX: " << x << ", factorY: " << y;
  if (factorX != nullptr) *factorX = x;
  if (factorY != nullptr) *factorY = y;
}

// Recomputes the picture size from the monitor size for capture types 10 and 11; other types
// return with size and down-sample status untouched. The strategy is the one passed to Init, not
// the one currently held by CSsSetting.
void CSsCapture::UpdateFinalFrameSizeTROX(uint32_t type) {
  if (m_dwCaptureType != 10 && m_dwCaptureType != 11) return;
  const uint32_t w = m_dwOriginMonitorWidth, h = m_dwOriginMonitorHeight;
  // Widened before multiplying so that the product cannot wrap at 32 bits.
  const uint64_t pixels = static_cast<uint64_t>(w) * h;
  uint32_t status = 0;
  if (m_dwShareStrategy == SS_STRATEGY_CLEAR_AND_SMOOTH) {
    // Type 0 returns to the full monitor size. Other types shrink a picture above the limit, while
    // one at or below it keeps the size already in the members: 1920 x 1080 is 2073600 pixels, one
    // short of the threshold.
    if (type == 0) {
      GetCapResolution(w, h, &m_dwCapPicWidth, &m_dwCapPicHeight, nullptr);
    } else if (pixels >= kSmoothDownSamplePixels) {
      CalculDownSampleResolution(w, h, &m_dwCapPicWidth, &m_dwCapPicHeight, SS_STRATEGY_CLEAR_AND_SMOOTH);
      status = 1;
    }
  } else if (m_dwShareStrategy != SS_STRATEGY_CLEAR) {
    GetCapResolution(w, h, &m_dwCapPicWidth, &m_dwCapPicHeight, nullptr);
  } else if (type == 2) {
    int32_t maxSize[2] = {0, 0};
    (void)CSsSetting::GetInstance()->GetMaxShareResolution(maxSize, sizeof(maxSize));
    const uint64_t maxPixels = static_cast<uint64_t>(static_cast<uint32_t>(maxSize[0])) *
                               static_cast<uint32_t>(maxSize[1]);
    // Reaching the configured maximum is enough. With a maximum of 1920 x 1080, a monitor of
    // exactly that size takes this branch; its scale is 1, so the size stays the same but the
    // status becomes 1.
    if (pixels > kClearDownSamplePixels || pixels >= maxPixels) {
      CalculDownSampleResolution(w, h, &m_dwCapPicWidth, &m_dwCapPicHeight, SS_STRATEGY_CLEAR);
      status = 1;
    }
  } else {
    GetCapResolution(w, h, &m_dwCapPicWidth, &m_dwCapPicHeight, nullptr);
  }
  // Written on every pass that gets this far, so a status of 1 from an earlier call is cleared
  // when this one does not down-sample.
  CSsSetting::GetInstance()->SetDownSampleStatus(status);
  m_dwCapPicWidth &= ~1u;
  m_dwCapPicHeight &= ~1u;
  (void)CapMgr_SetCaptureFrameSize(m_captureIndex, m_dwCapPicWidth, m_dwCapPicHeight);
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CssCapture::UpdateFinalFrameSizeTROX X:" << m_dwCapPicWidth
                      << ", Y: " << m_dwCapPicHeight << ", type: " << type
                      << ", m_dwShareStrategy: " << m_dwShareStrategy;
}

// On a failed lookup the outputs keep their old values. Either pointer may be null when the caller
// wants just one coordinate.
uint32_t CSsCapture::GetMonitorPosition(uint32_t monitorIndex, int32_t* left, int32_t* top) {
  MonitorInfoRecord info;
  if (!CapMgr_GetMonitorInfo(monitorIndex, &info)) {
    MC_LOG(MC_LOG_ERROR) << "[TCSC]" << "CSsCapture GetMonitorInformation err";
    return SS_ERR_MISSING;
  }
  if (left != nullptr) *left = info.rect.left;
  if (top != nullptr) *top = info.rect.top;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "SsCapture::GetMonitorPosition  left :" << info.rect.left
                      << ", top :" << info.rect.top << ", dwMonitorID : " << monitorIndex;
  return SS_OK;
}

bool CSsCapture::GetMonitorSize(uint32_t monitorIndex, uint32_t* width, uint32_t* height) {
  MonitorInfoRecord info;
  const bool found = CapMgr_GetMonitorInfo(monitorIndex, &info);
  if (width != nullptr) *width = CapRectSpan(info.rect.right, info.rect.left);
  if (height != nullptr) *height = CapRectSpan(info.rect.bottom, info.rect.top);
  return found;
}

void CSsCapture::GetMonitorCapResolution(uint32_t monitorIndex, uint32_t* width, uint32_t* height, uint32_t* flag) {
  uint32_t w = 0, h = 0;
  (void)GetMonitorSize(monitorIndex, &w, &h);
  // Width and height go in by value, so using w and h as outputs too is harmless.
  GetCapResolution(w, h, &w, &h, flag);
  if (width != nullptr) *width = w & ~1u;
  if (height != nullptr) *height = h & ~1u;
}

// Passes the size through unchanged and sets the flag to 0; the smooth strategy only adds a log
// line. Rounding to even is left to the callers.
void CSsCapture::GetCapResolution(uint32_t width, uint32_t height, uint32_t* outWidth, uint32_t* outHeight,
                                  uint32_t* flag) {
  if (flag != nullptr) *flag = 0;
  if (outWidth != nullptr) *outWidth = width;
  if (outHeight != nullptr) *outHeight = height;
  CSsSetting* setting = CSsSetting::GetInstance();
  if (setting->GetShareStrategy() == SS_STRATEGY_SMOOTH) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsCapture::GetCapResolution dwUserCapType:" << setting->GetCaptureType();
  }
}

// A zero dimension returns early with the outputs untouched, which also avoids dividing by zero
// below.
void CSsCapture::CalculDownSampleResolution(uint32_t width, uint32_t height, uint32_t* outWidth, uint32_t* outHeight,
                                            uint32_t shareStrategy) {
  if (width == 0 || height == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "sourceWidth or sourceHeight is invalid";
    return;
  }
  const bool large = shareStrategy == SS_STRATEGY_CLEAR || shareStrategy == SS_STRATEGY_CLEAR_AND_SMOOTH;
  const float longSide = large ? 1920.0f : 1280.0f;
  const float shortSide = large ? 1080.0f : 720.0f;
  // The box is turned upright for portrait sources. A square source gets the upright box as well,
  // with the same result, since the short side limits it either way.
  const float boxW = width > height ? longSide : shortSide;
  const float boxH = width > height ? shortSide : longSide;
  const float sx = boxW / static_cast<float>(width);
  const float sy = boxH / static_cast<float>(height);
  // The smaller ratio makes both sides fit. For 2560 x 1600 in the 1920 x 1080 box the ratios are
  // 0.75 and 0.675; 0.675 wins and gives 1728 x 1080. The ratio is not capped at 1, so a smaller
  // source is enlarged to the box.
  const float s = sx < sy ? sx : sy;
  // Adding 1 before clearing the low bit rounds odd values up. For 1366 x 768 in the 1280 x 720
  // box, the height 719.6 is truncated to 719 and ends as 720.
  const uint32_t w = (static_cast<uint32_t>(s * static_cast<float>(width)) + 1) & ~1u;
  const uint32_t h = (static_cast<uint32_t>(s * static_cast<float>(height)) + 1) & ~1u;
  if (outWidth != nullptr) *outWidth = w;
  if (outHeight != nullptr) *outHeight = h;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CalculDownSampleResolution,sourceResolution[W " << width << " H " << height
                      << "], destResolution[W " << w << " H " << h
                      << "], shareStrategy(0:clear, 1:smooth, 2:clear and smooth): " << shareStrategy;
}

// ---- CSsCapExternal ------------------------------------------------------------

CSsCapExternal::CSsCapExternal(uint16_t deviceType) {
  m_dwCaptureType = SS_CAPTURE_TYPE_EXTERNAL;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=E== CSsCapExternal::CSsCapExternal() m_dwShareType:" << m_dwShareType
                      << ", m_dwCaptureType = " << m_dwCaptureType << " devType " << deviceType;
}

// Init calls this, so it replaces any type set earlier through SetCaptureType. A caller that wants
// another type, such as 10 or 11 for UpdateFinalFrameSizeTROX, has to set it after Init.
void CSsCapExternal::InitCaptureType(uint32_t, uint32_t, SsFrameSlot*, uint32_t, uint32_t, uint32_t) {
  m_dwCaptureType = SS_CAPTURE_TYPE_EXTERNAL;
}

uint32_t CSsCapExternal::StartCap(CSsFrameData* frameRing, uint32_t reserved) {
  // Cleared before the manager starts, so that a picture pushed right after the start is not lost
  // from the flag. Nothing else resets it: it tells whether a picture has arrived since the last
  // StartCap, not since the last CapFrame.
  m_dataUpdated = 0;
  (void)CSsCapture::StartCap(frameRing, reserved);
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "==> CSsCapExternal::StartCap after base class startcap  ";
  const uint32_t started =
      CapMgr_StartCapture(m_captureIndex, m_monitorIndex, m_dwCaptureType, m_dwShareType, 0, CAP_MODE_PARALLEL);
  // A failed start is still followed by a stop for this index. The manager's code is added to the
  // base, so 1 is returned as 1271.
  if (started != CAP_START_OK) {
    (void)CapMgr_StopCapture(m_captureIndex, true);
    return SS_ERR_CAPTURE_START_BASE + started;
  }
  CSsSetting* setting = CSsSetting::GetInstance();
  const uint32_t rate = setting->GetMobileMaxFrameRate();
  setting->SetDataHookFrameRate(rate);
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "==> CSsCapExternal::StartCap CapMgr_SetMaxFrameRate  iFrameRate: " << rate;
  (void)CapMgr_SetMaxFrameRate(m_captureIndex, rate);
  (void)CapMgr_UpdateFrameRate(m_captureIndex, rate);
  return SS_OK;
}

// A failed stop is reported as SS_ERR_MISSING. The ring pointer is kept in either case, so the
// ring must not be freed while CapFrame can still run.
uint32_t CSsCapExternal::StopCap() {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "==> CSsCapExternal::StopCap....  ";
  uint32_t result = SS_OK;
  if (!CapMgr_StopCapture(m_captureIndex, true)) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CSsCapExternal::StopCap... StopCapture Failed.";
    result = SS_ERR_MISSING;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "<== CSsCapExternal::StopCap....   ret:" << result;
  return result;
}

// Forwards just the bytes and their length; the size, bit count and line offset arguments are
// ignored. The flag is raised after the hand-over, so a reader that sees 1 knows the manager has
// already been given a picture.
void CSsCapExternal::UpdateScreenBuffer(uint32_t, uint32_t, uint32_t, uint32_t, const void* data, uint32_t length) {
  CapMgr_UpdateScreenBuffer(m_captureIndex, data, length);
  m_dataUpdated = 1;
}

void CSsCapExternal::UpdateYuvData(uint32_t width, uint32_t height, const uint8_t* const planes[3],
                                   const uint32_t lengths[3], const uint32_t rowStrides[3],
                                   const uint32_t pixelStrides[3], uint32_t planeCount) {
  CapMgr_UpdateYuvDataBuffer(m_captureIndex, width, height, planes, lengths, rowStrides, pixelStrides, planeCount);
  m_dataUpdated = 1;
}

// Reports success whatever the manager answers, unlike ResumeCapture, which passes the manager's
// result on.
bool CSsCapExternal::PauseCapture() {
  (void)CapMgr_PauseCapture(m_captureIndex);
  return true;
}

bool CSsCapExternal::ResumeCapture() {
  // A capture in serial mode counts as resumed without asking the manager. StartCap requests
  // parallel mode.
  if (CapMgr_IsSerialMode(m_captureIndex)) return true;
  return CapMgr_ResumeCapture(m_captureIndex);
}

uint32_t CSsCapExternal::CapFrame() {
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "==> CSsCapExternal::CapFrame(). Begin";
  if (m_pFrameData == nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=E== CSsCapExternal::CapFrame() NULL m_pFrameData.";
    return SS_ERR_NULL_ARG;
  }
  SsFrameSlot* slot = m_pFrameData->GetFrameToInsert();
  if (slot == nullptr || slot->pBuffer == nullptr) {
    // Cancelled even when no slot was returned, because GetFrameToInsert must be paired with
    // either CancelInsert or SetFrameInserted to release the ring's lock.
    m_pFrameData->CancelInsert();
    MC_LOG(MC_LOG_INFO) << "[TCSS]"
                        << (slot == nullptr ? "=E== CSsCapExternal::CapFrame() NULL pFrameBuffer."
                                            : "=E== CSsCapExternal::CapFrame() NULL pBuffer.");
    return SS_ERR_NULL_ARG;
  }
  uint32_t result = SS_OK;
  if (m_dwShareType != 0) {
    m_pFrameData->CancelInsert();
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "==+ CSsCapExternal::CapFrame() Invalid Sharing Type, Type:" << m_dwShareType;
  } else {
    const ScreenBufferInfo screen = CapMgr_LockScreenBuffer(m_captureIndex, nullptr);
    // A null pointer means there is no screen lock to give back, so this path cancels the slot
    // without an unlock.
    if (screen.pScreenData == nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=E== CSsCapExternal::CapFrame() NULL pBmpData.pScreenData.";
      m_pFrameData->CancelInsert();
      MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CSsCapExternal::CapFrame  ERROR";
      result = SS_ERR_NO_SCREEN_DATA;
    } else {
      MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "=E== CSsCapExternal::CapFrame() pScreenData." << slot->dwSize << " "
                               << screen.length << ", m_dwShareMethod:" << m_dwShareMethod;
      // The screen buffer was sized from the monitor the capture started
      // on, the slot from the one Init saw: copy no more than the buffer
      // holds when the monitor was replaced in between.
      const uint32_t count = slot->dwSize < screen.bufferSize ? slot->dwSize : screen.bufferSize;
      // The counter advances just on short copies, because the size test comes first. The 1st,
      // 101st and 201st short copy are logged, which keeps a lasting mismatch from flooding the
      // log.
      if (count < slot->dwSize && (m_logCount++ % 100) == 0) {
        MC_LOG(MC_LOG_WARNING) << "[TCSS]" << "CSsCapExternal::CapFrame() screen buffer " << screen.bufferSize
                               << " smaller than the slot " << slot->dwSize;
      }
      (void)MacroMemcpyNEON(slot->pBuffer, slot->dwSize, screen.pScreenData, count);
      slot->dwFormat = SS_FRAME_FORMAT_I420;
      slot->dwLineSize = slot->dwWidth;
      // Replaces the 32 that ReadGeometry put into the template. dwSize is left alone, since it
      // stands for the slot's capacity and bounds the next copy.
      slot->dwBitCount = kBitsPerPixelI420;
      slot->dwWidth = m_dwCapPicWidth;
      slot->dwHeight = m_dwCapPicHeight;
      slot->dwTime = get_tick_count();
      (void)CapMgr_UnlockScreenBuffer(m_captureIndex);
      (void)m_pFrameData->SetFrameInserted(slot);
    }
  }
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "<== CSsCapExternal::CapFrame(). End ret:" << result;
  return result;
}
