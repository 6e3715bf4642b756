// The sharer's own view: the render that shows the annotated picture while
// the sharer annotates, its RENDER task, the control PDUs the DECODE task
// hands to the encoder, the screen-data queries, saving the shared picture
// as a BMP file and the capture events the application reports. The
// cast-screen view of the meeting-room device is in ss_sharer_cast.cc.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <libyuv/convert_argb.h>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"

#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_SHARER_OPER_LOG(level) MC_LOG_OPER(level) << "[TCSS]"

namespace {

// The render kind the sharer's render is made with.
constexpr uint32_t kSharerRenderType = 2;

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void BmpHeader(uint8_t* h, uint32_t width, uint32_t height, uint32_t pixelBytes) {
  memset(h, 0, SS_BMP_HEADER_SIZE);
  h[0] = 'B';
  h[1] = 'M';
  PutU32(h + 2, pixelBytes + SS_BMP_HEADER_SIZE);
  PutU32(h + 10, SS_BMP_HEADER_SIZE);
  PutU32(h + 14, 40);
  PutU32(h + 18, width);
  PutU32(h + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));  // rows run top-down
  PutU16(h + 26, 1);
  PutU16(h + 28, 32);
  PutU32(h + 34, pixelBytes);
}

}  // namespace

uint32_t SsRenderSleep(uint32_t elapsed) {
  return elapsed < SS_SHARER_RENDER_BUSY_MS ? SS_SHARER_RENDER_PERIOD_MS - elapsed : SS_SHARER_RENDER_MIN_SLEEP_MS;
}

uint32_t SsSaveFrameAsBmp(const char* path, const SsFrameSlot* frame) {
  if (path == nullptr || frame == nullptr || frame->pBuffer == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "invalid param";
    return SS_ERR_NULL_ARG;
  }
  const uint64_t width = frame->dwWidth;
  const uint64_t height = frame->dwHeight;
  const uint64_t pixelBytes = width * height * 4;
  // The file's size fields are 32-bit and libyuv takes int sizes.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 || pixelBytes + SS_BMP_HEADER_SIZE > 0xFFFFFFFFull) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "invalid param";
    return SS_ERR_MISSING;
  }
  const bool i420 = frame->dwFormat == SS_FRAME_FORMAT_I420;
  // The chroma planes are taken with pitch width / 2 over height / 2 rows;
  // the converter reads (width + 1) / 2 samples a row, one past the plane
  // for an odd size. Captured frames are even.
  if (i420 && ((width | height) & 1) != 0) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "invalid param";
    return SS_ERR_NULL_ARG;
  }
  // The pixels the frame must hold for its size: read no further.
  const uint64_t needed = i420 ? width * height + 2 * ((width / 2) * (height / 2)) : pixelBytes;
  if (frame->dwSize < needed) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "invalid param";
    return SS_ERR_NULL_ARG;
  }
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[pixelBytes]);
  if (!buffer) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "Failed to allocate memory for writeBuffer";
    return SS_ERR_MISSING;
  }
  if (i420) {
    const uint8_t* y = frame->pBuffer;
    const uint8_t* u = y + width * height;
    const uint8_t* v = u + width * height / 4;
    const int r = libyuv::I420ToARGB(y, static_cast<int>(width), u, static_cast<int>(width / 2), v,
                                     static_cast<int>(width / 2), buffer.get(), static_cast<int>(width * 4),
                                     static_cast<int>(width), static_cast<int>(height));
    if (r != 0) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "I420ToARGB failed, ret=" << r;
      return SS_ERR_MISSING;
    }
  } else {
    memcpy(buffer.get(), frame->pBuffer, pixelBytes);
  }
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "SavePic fopen failed. filename=" << path;
    return SS_ERR_MISSING;
  }
  uint8_t header[SS_BMP_HEADER_SIZE];
  BmpHeader(header, static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(pixelBytes));
  const bool written = fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
                       fwrite(buffer.get(), 1, pixelBytes, file) == pixelBytes;
  const bool closed = fclose(file) == 0;
  if (!written || !closed) {
    // A short file is not a picture: say so rather than report success.
    SS_SHARER_LOG(MC_LOG_ERROR) << "SavePic fwrite failed. filename=" << path;
    return SS_ERR_MISSING;
  }
  return SS_OK;
}

// ---- render and its task ------------------------------------------------

CSsRender* CSsRoleSharer::NewSharerRender(uint32_t type) { return NewRender(m_dwDevice, GetUserNo(), type); }

uint32_t CSsRoleSharer::InitRender() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::InitRender [Share] ";
  if (m_pRender == nullptr) m_pRender = NewSharerRender(kSharerRenderType);
  if (m_pRender == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::InitRender, m_pRender is nullptr ";
    return SS_ERR_INVALIDSTATE;
  }
  m_pRender->Init(m_pCallback, m_dwDevice, m_pTrack, GetUserNo());
  m_pRender->SetRenderKind(kSharerRenderType);
  ResetFrameUpdateEvent();
  ResetAnnoUpdateEvent();
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::InitRender [Share] ";
  return SS_OK;
}

uint32_t CSsRoleSharer::UninitRender(uint32_t reset) {
  return m_pRender != nullptr ? m_pRender->Uninit(reset) : SS_OK;
}

uint32_t CSsRoleSharer::StartRenderHandler() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StartRenderHandler....  [Share]";
  m_dwTaskStateRender.store(1);
  if (m_pTaskRender == nullptr) m_pTaskRender = new (std::nothrow) CSsTask(SS_TASK_RENDER, this);
  uint32_t ret = SS_ERR_MISSING;
  if (m_pTaskRender != nullptr) {
    m_pTaskRender->SetThreadName("RENDER");
    ret = m_pTaskRender->StartTask();
    if (ret != SS_OK) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StartRenderHandler(), Call StartTask failed! ret:" << ret;
    }
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StartRenderHandler()  [Share] ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::StopRenderHandler() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StopRenderHandler() [Share] ";
  m_dwTaskStateRender.store(0);
  if (m_pTaskRender != nullptr) {
    SetAnnoUpdateEvent();  // the loop's wait ends at once
    m_pTaskRender->StopTask(MC_INFINITE);
  } else {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StopRenderHandler [Share]  m_pTaskRender is NULL.";
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StopRenderHandler [Share] ret:" << 0;
  return SS_OK;
}

void CSsRoleSharer::RenderTask() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::RenderTask  [Share]. m_dwTaskStateRender:"
                             << m_dwTaskStateRender.load();
  uint32_t lastPrint = get_tick_count();
  const CSsTask* task = m_pTaskRender;
  const auto stopAsked = [task] {
    return task != nullptr && pthread_equal(task->GetThreadId(), pthread_self()) && task->IsStopRequested();
  };
  while (m_dwTaskStateRender.load() != 0 && !stopAsked()) {
    RenderPass(&lastPrint);
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::RenderTask  [Share].";
}

void CSsRoleSharer::RenderPass(uint32_t* lastPrint) {
  const uint32_t begin = get_tick_count();
  if (begin - *lastPrint >= SS_SHARER_RENDER_PRINT_MS) {
    PrintRenderInfo();
    *lastPrint = begin;
  }
  RenderFrame();
  mc_sleep_ms(SsRenderSleep(get_tick_count() - begin));
}

uint32_t CSsRoleSharer::RenderFrame() {
  SS_SHARER_OPER_LOG(MC_LOG_DEBUG) << "==> CSsRoleSharer::RenderFrame [Share]";
  if (m_pFrameData == nullptr || m_pAnno == nullptr) {
    SS_SHARER_OPER_LOG(MC_LOG_DEBUG) << "<== CSsRoleSharer::RenderFrame [Share] iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  uint32_t ret = SS_OK;
  if (renderSizeChanged.load() == 1) {
    SsRenderSize size{};
    CSsSetting::GetInstance()->GetAndroidRenderSize(&size);
    const DsSize display{size.x, size.y};
    ret = m_pAnno->UpdateDispSize(&display);
    renderSizeChanged.store(0);
  }
  const bool updated = WaitForAnnoUpdateEvent(SS_SHARER_RENDER_PERIOD_MS) != 0;
  const uint32_t now = get_tick_count();
  if (updated || now - lastAnnoRenderTick.load() >= SS_SHARER_RENDER_REDRAW_MS) {
    lastAnnoRenderTick.store(now);
    ResetAnnoUpdateEvent();
    SsFrameSlot* picture = m_pAnno->LockAnnoFrame();
    // A layer that holds no picture yet has nothing to show.
    if (picture != nullptr && picture->pBuffer != nullptr && m_pRender != nullptr) {
      const uint32_t drawn = m_pRender->RendeFrame(picture, 0, nullptr, 0, nullptr);
      if (drawn != SS_OK) {
        SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::RenderFrame [Share], Call RendeFrame failed! ret:" << drawn;
        ret = drawn;
      }
    }
    m_pAnno->UnlockAnnoFrame();
  }
  SS_SHARER_OPER_LOG(MC_LOG_DEBUG) << "<== CSsRoleSharer::RenderFrame [Share] ret:" << ret;
  return ret;
}

void CSsRoleSharer::PrintRenderInfo() {
  if (m_pRender == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "== CSsRoleSharer::PrintRenderInfo [Share] m_pRender is NULL";
    return;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "== CSsRoleSharer::PrintRenderInfo [Share] render Frame success:"
                             << m_pRender->dwRenderCount.load() << ", failed:" << m_pRender->dwRenderFailCount.load()
                             << ", W*H:" << m_pRender->m_dwViewStreamWidth.load() << "*"
                             << m_pRender->m_dwViewStreamHeight.load();
}

uint32_t CSsRoleSharer::DecodeFrame() {
  SS_SHARER_OPER_LOG(MC_LOG_DEBUG) << "[O]==> CSsRoleSharer::DecodeFrame [Share] ";
  if (m_pEncoder == nullptr) return SS_ERR_NULL_ARG;
  uint32_t ret = SS_OK;
  for (SsPduSlot* pdu = GetPdu(); pdu != nullptr; pdu = GetPdu()) {
    ret = m_pEncoder->InputContrlData(pdu->pBuffer, pdu->dwSizePDU);
    if (ret != SS_OK) SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::DecodeFrame ERROR";
    ReleasePdu(pdu);
    if (m_dwTaskState.load() == SS_TASK_STATE_NULL) {
      SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::DecodeFrame() m_dwTaskState == SS_TASK_STATE_NULL ";
      break;
    }
  }
  SS_SHARER_OPER_LOG(MC_LOG_DEBUG) << "[O]<== CSsRoleSharer::DecodeFrame [Share] ret:" << ret;
  return ret;
}

// ---- view ---------------------------------------------------------------

CSsRender* CSsRoleSharer::NewDerivedRender(CSsRender* old, uint64_t userNo) {
  CSsRenderInternalQel* render = new (std::nothrow) CSsRenderInternalQel(userNo);
  if (render == nullptr || old == nullptr) return render;
  render->Init(old->GetOwner(), old->GetClientInfo(), nullptr, userNo);
  render->SetRenderParam(old->GetRenderParam());
  render->UpdateStreamSize(old->GetStreamWidth(), old->GetStreamHeight());
  render->UpdateRenderSize(static_cast<uint64_t>(old->GetRenderWidth()) |
                           (static_cast<uint64_t>(old->GetRenderHeight()) << 32));
  return render;
}

uint32_t CSsRoleSharer::AttachWnd(void* view) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::AttachWnd...[Share]  hWnd:" << SsLogPtr(view);
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  if (sub == SS_SUB_STATE_NONE && type != SS_SHARE_TYPE_VIEW_ATTACHED) {
    SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::AttachWnd...  eSubState:" << 0;
    return SS_ERR_NULL_ARG;
  }
  uint32_t ret = SS_ERR_NULL_ARG;
  if (m_pRender != nullptr) {
    if (m_pRender->IsInternalRender() == 0) {
      SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::AttachWnd. Replace CSsRenderExternal with CSsRenderInternalqel.";
      StopRenderHandler();
      UninitRender(0);
      CSsRender* replacement = NewDerivedRender(m_pRender, GetUserNo());
      if (replacement != nullptr) {
        delete m_pRender;
        m_pRender = replacement;
      } else {
        SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::AttachWnd. NewDerivedRender error!";
      }
      InitRender();
      const uint32_t started = StartRenderHandler();
      if (started != SS_OK) {
        SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::BeginAnno(), Call StartRenderHandler failed! ret:" << started;
      }
    }
    m_pRender->AttachWnd(view, 0);
    ret = SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::AttachWnd...[Share] ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::DetachWnd(uint32_t reset) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::DetachWnd...[Share] ";
  uint32_t ret = SS_ERR_NULL_ARG;
  if (m_pRender != nullptr) {
    m_pRender->DetachWnd(reset);
    ret = SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::DetachWnd...[Share]  ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::GetScreenData(SsScreenDataRecord* record) {
  CSsRender* target = GetDeviceType() == SS_DEVICE_TYPE_MEETING_ROOM ? m_pCastScreenRender : m_pRender;
  if (target == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "GetScreenData" << " render is null, m_pCastScreenRender "
                                << SsLogPtr(m_pCastScreenRender) << " m_pRender " << SsLogPtr(m_pRender);
    return SS_ERR_NULL_ARG;
  }
  return target->GetScreenData(record);
}

uint32_t CSsRoleSharer::GetLockScreenData() {
  return m_pRender != nullptr ? m_pRender->GetLockScreenData() : SS_ERR_MISSING;
}

uint32_t CSsRoleSharer::GetScreenDataSize() {
  return m_pRender != nullptr ? m_pRender->GetScreenDataSize() : SS_ERR_MISSING;
}

uint32_t CSsRoleSharer::FlushScreenData() {
  if (m_pState == nullptr) return SS_ERR_INVALIDSTATE;
  const uint32_t sub = GetSubState();
  if (sub == SS_SUB_STATE_ANNO) {
    SetAnnoUpdateEvent();
    return SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_WARNING) << "CSsRoleSharer::FlushScreenData, SubState: " << sub;
  return SS_ERR_INVALIDSTATE;
}

void CSsRoleSharer::SetBgColor(uint32_t colour) {
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::SetBgColor...bgColor=" << colour;
  if (m_pAnno != nullptr) m_pAnno->SetBgColor(colour);
}

// ---- pictures -------------------------------------------------------------

uint32_t CSsRoleSharer::OnSaveAsPic(const char* path) {
  SS_SHARER_LOG(MC_LOG_INFO) << " ==> CSsRoleSharer::OnSaveAsPic  begin";
  if (path == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::OnSaveAsPic  NULL == filename";
    return SS_ERR_NULL_ARG;
  }
  if (m_pFrameData == nullptr) return SS_ERR_INVALIDSTATE;
  // The ring's slot lock is held until the slot goes back; the ENCODE task
  // waits for it, so every path below hands the slot back.
  SsFrameSlot* frame = m_pFrameData->GetFrameToHandle();
  if (frame == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "Call GetFrameToHandle failed! pFrame:" << 0;
    return SS_ERR_INVALIDSTATE;
  }
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  uint32_t ret;
  if (major != SS_MAJOR_STATE_RUNNING) {
    ret = SS_ERR_MISSING;
  } else if (sub == SS_SUB_STATE_ANNO) {
    if (m_pAnno == nullptr) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "m_pAnno is NULL";
      ret = SS_ERR_INVALIDSTATE;
    } else {
      m_pAnno->UpdateBackground(frame, 1, 1);
      ret = m_pAnno->OnSaveAsPic(path);
    }
  } else {
    ret = SavePic(path, frame);
  }
  m_pFrameData->SetFrameHandled(frame);
  return ret;
}

uint32_t CSsRoleSharer::SavePic(const char* path, const SsFrameSlot* frame) {
  SS_SHARER_LOG(MC_LOG_INFO) << "begin";
  const uint32_t ret = SsSaveFrameAsBmp(path, frame);
  if (ret == SS_OK) SS_SHARER_LOG(MC_LOG_INFO) << "end";
  return ret;
}

uint32_t CSsRoleSharer::OnSaveAnnoChannelPic(const char* path) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::OnSaveAnnoChannelPic";
  if (path == nullptr || m_pRender == nullptr || m_pAnno == nullptr || m_pFrameData == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "== CSsRoleSharer::OnSaveAnnoChannelPic param error";
    return SS_ERR_NULL_ARG;
  }
  const uint32_t sub = GetSubState();
  if (sub != SS_SUB_STATE_ANNO) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "== CSsRoleSharer::OnSaveAnnoChannelPic invaid state eSub: " << sub;
    return SS_ERR_INVALIDSTATE;
  }
  SsFrameSlot* picture = m_pAnno->GetAnnoBmpBuffer();
  if (picture == nullptr || picture->pBuffer == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::OnSaveAnnoChannelPic, pFrame null";
    return SS_ERR_INVALIDSTATE;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "== CSsRole::OnSaveAnnoChannelPic save as picture";
  m_pRender->OnSaveAnnoChannelPic(path, picture);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRole::OnSaveAnnoChannelPic";
  return SS_OK;
}

// ---- capture events -------------------------------------------------------

void CSsRoleSharer::ViewCaptureUpdateData(uint32_t width, uint32_t height, uint32_t bitCount, uint32_t lineOffset,
                                          const void* data, uint32_t length) {
  if (m_pCap != nullptr) {
    m_pCap->UpdateScreenBuffer(width, height, bitCount, lineOffset, data, length);
  } else {
    SS_SHARER_LOG(MC_LOG_WARNING) << " CSsRoleSharer::ViewCaptureUpdateData  m_pCap == NULL";
  }
  SetCastSize(width, height);
}

uint32_t CSsRoleSharer::ResolutionChanged(uint32_t width, uint32_t height, uint32_t bitCount) {
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::ResolutionChanged...Width = " << width << ", Height = " << height
                             << ", BitCount =" << bitCount;
  CapMgr_DestroyMonitor();
  CapMgr_GenerateMonitor(width, height, bitCount);
  return Reset(7);
}

void CSsRoleSharer::CapRotationChanged() { SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::CapRotationChanged out"; }
