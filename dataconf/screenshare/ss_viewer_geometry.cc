// The viewer's window, the fit of the shared screen into the view (scale
// and offsets kept in the settings for the render and the annotation
// layer), pictures of what is shown, and the pass-throughs to the render.
#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_viewer.h"

// Fits the shared screen into the viewer's window and forwards window, picture and screen-data
// calls to the render. HandleViewSizeChanged reads the remote and view sizes from the settings and
// writes two records back there, one with a scale per axis and one with a single scale for
// painting. OnSaveAsPic takes a frame from the ring or goes through the annotation layer,
// depending on the share state. The forwarding calls return an error code when no render exists.
#define SS_VGEO_LOG(level) MC_LOG(level) << "[TCSS]"

uint32_t CSsRoleViewer::AttachWnd(void* window, uint32_t renderMode) {
  SS_VGEO_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::AttachWnd... hWnd:"
                           << static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window))
                           << ", renderMode:" << renderMode;
  uint32_t result = SS_ERR_NULL_ARG;
  if (m_pRender != nullptr) {
    const uint32_t ret = m_pRender->AttachWnd(window, renderMode);
    if (m_pTrack != nullptr) m_pTrack->TrackCreateRenderFail(ret != 0 ? 1 : 0);
    result = 0;  // a failed attach is tracked, not returned
  }
  // The remote-control controller would take the window here; this viewer
  // has none, so the result is the render's.
  SS_VGEO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::AttachWnd...end";
  return result;
}

uint32_t CSsRoleViewer::DetachWnd(uint32_t flag) {
  SS_VGEO_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::DetachWnd...begin";
  uint32_t result = SS_ERR_NULL_ARG;
  if (m_pRender != nullptr) result = m_pRender->DetachWnd(flag);
  SS_VGEO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::DetachWnd...end";
  return result;
}

// Compares the width-to-height ratios to find the side that limits the picture, scales by that
// side and centres the picture along the other. The results reach their users only through the
// settings.
uint32_t CSsRoleViewer::HandleViewSizeChanged(uint32_t fullView) {
  CSsSetting* setting = CSsSetting::GetInstance();
  const uint64_t user = GetUserNo();
  SsRemoteSize remote = {};
  setting->GetRemoteSize(user, &remote);
  SsViewSize view = {};
  view.user = user;
  setting->GetPropViewSize(&view, sizeof(view));
  SS_VGEO_LOG(MC_LOG_INFO) << "CSsRoleViewer::HandleViewSizeChanged() Remote.W: " << remote.cx
                           << " Remote.H: " << remote.cy << " View.W: " << view.cx << " View.H: " << view.cy;
  // Both heights are divisors below. While either is still 0 the call reports success and leaves
  // the stored records as they were.
  if (remote.cy == 0 || view.cy == 0) return 0;
  const float rW = static_cast<float>(remote.cx), rH = static_cast<float>(remote.cy);
  const float vW = static_cast<float>(view.cx), vH = static_cast<float>(view.cy);
  const float remoteRatio = rW / rH, viewRatio = vW / vH;
  float scale;
  int16_t offsetX = 0, offsetY = 0;
  if (remoteRatio >= viewRatio) {
    scale = vW / rW;
    // The remote is relatively wider, so width limits and the bars lie above and below. A
    // 1920x1080 screen in a 1000x1000 view gets scale 0.52 and a drawn height of 562.5, so offsetY
    // is 437.5 / 2, cut to 218.
    offsetY = static_cast<int16_t>((vH - vW / remoteRatio) * 0.5f);
  } else {
    scale = vH / rH;
    // Height limits here: a 1000x1000 screen in a 1920x1080 view gets scale 1.08 and offsetX (1920
    // - 1080) / 2 = 420.
    offsetX = static_cast<int16_t>((vW - remoteRatio * vH) * 0.5f);
  }
  SsRenderScaleOffset record = {scale, scale, offsetX, offsetY};
  const uint32_t aspect = setting->GetViewAspectRatioType(user);
  SS_VGEO_LOG(MC_LOG_INFO) << "==> aspectRatioType = " << aspect;
  if (aspect == 1) {
    offsetX = offsetY = 0;
    // Type 1 fills the view and gives up the proportions: 1920x1080 in 1000x1000 becomes 0.52
    // across and 0.93 down, with no bars to offset.
    record = {vW / rW, vH / rH, 0, 0};
  }
  SS_VGEO_LOG(MC_LOG_INFO) << "CSsRoleViewer::HandleViewSizeChanged() viewRatio = " << viewRatio
                           << " remoteRatio = " << remoteRatio;
  SS_VGEO_LOG(MC_LOG_INFO) << "CSsRoleViewer::HandleViewSizeChanged() offsetX = " << offsetX << " offsetY = " << offsetY;
  SS_VGEO_LOG(MC_LOG_INFO) << "CSsRoleViewer::HandleViewSizeChanged() renderScaleOffsetinfo sOffsetX = "
                           << record.sOffsetX << " sOffsetY = " << record.sOffsetY << " fScaleX = " << record.fScaleX
                           << " fScaleY = " << record.fScaleY;
  setting->SetShareRenderScaleOffset(user, &record);
  SsPaintInfo paint = {};
  // Only the lowest bit counts. It affects the paint record alone; the render record stored above
  // keeps the fitted scale and offsets.
  if (fullView & 1) {
    paint.fScale = 1.0f;
  } else {
    paint.fScale = scale;
    paint.sOffsetX = offsetX;
    paint.sOffsetY = offsetY;
  }
  SS_VGEO_LOG(MC_LOG_INFO) << "CSsRoleViewer::HandleViewSizeChanged() update paintInfo scale = " << paint.fScale
                           << " offsetX = " << paint.sOffsetX << " offsetY = " << paint.sOffsetY;
  return setting->SetPaintInfo(user, &paint);
}

// The state message goes out only for an enable value of exactly 1, carrying 1 on success and 0 on
// failure or without a render. Switching off is silent. The member changes only after the render
// accepted the request, so it keeps the last state that took effect.
void CSsRoleViewer::EnableSuperResolution(uint32_t enable) {
  if (m_pRender == nullptr) {
    if (enable == 1) Notify(SS_CB_STATE, SS_STATE_MSG_SUPER_RESOLUTION, 0, 0, nullptr, 0);
    return;
  }
  const bool on = enable != 0;
  const uint32_t ret = m_pRender->EnableSuperResolution(on);
  if (ret == 0) {
    m_enableSuperResolution = on ? 1 : 0;
    SS_VGEO_LOG(MC_LOG_INFO) << "CSsRoleViewer::m_enableSuperResolution: " << (on ? "true" : "false");
    if (enable == 1) Notify(SS_CB_STATE, SS_STATE_MSG_SUPER_RESOLUTION, 1, 0, nullptr, 0);
  } else {
    SS_VGEO_LOG(MC_LOG_ERROR) << "m_pRender start super resolution failed! ret: %u" << ret;
    if (enable == 1) Notify(SS_CB_STATE, SS_STATE_MSG_SUPER_RESOLUTION, 0, 0, nullptr, 0);
  }
}

uint32_t CSsRoleViewer::OnSaveAsPic(const char* path) {
  SS_VGEO_LOG(MC_LOG_INFO) << "CSsRoleViewer::OnSaveAsPic begin";
  if (path == nullptr || m_pRender == nullptr) return SS_ERR_INVALIDSTATE;
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  if (major != 1 || m_pFrameData == nullptr) {
    SS_VGEO_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::OnSaveAsPic, Call GetFrameToHandle failed! pFrame:" << 0;
    return SS_ERR_INVALIDSTATE;
  }
  if (sub == 1) {
    // Annotating: the annotated page over the newest decoded picture.
    if (m_pAnno == nullptr) return SS_ERR_INVALIDSTATE;
    SsFrameSlot* newest = m_pFrameData->GetFrameToHandle();
    if (newest == nullptr) return SS_ERR_INVALIDSTATE;
    // The layer's save receives only a path, so the newest picture has to be put under the
    // annotations first.
    m_pAnno->UpdateBackground(newest, 1, 1);
    m_pFrameData->SetFrameHandled(newest);
    return m_pAnno->OnSaveAsPic(path);
  }
  SsFrameSlot* frame = m_pFrameData->GetFrameToHandle();
  if (frame == nullptr) {
    SS_VGEO_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::OnSaveAsPic, Call GetFrameToHandle failed! pFrame:" << 0;
    return SS_ERR_INVALIDSTATE;
  }
  const uint32_t ret = m_pRender->OnSaveAsPic(path, frame);
  if (ret != 0) SS_VGEO_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::OnSaveAsPic, Call OnSaveAsPic failed! iRet:" << ret;
  // Reached after a failed save too, since each frame taken with GetFrameToHandle has to be handed
  // back to the ring.
  m_pFrameData->SetFrameHandled(frame);
  SS_VGEO_LOG(MC_LOG_INFO) << "CSsRoleViewer::OnSaveAsPic end";
  return ret;
}

uint32_t CSsRoleViewer::GetScreenData() {
  if (m_pRender == nullptr) return SS_ERR_MISSING;
  // Until the first key frame has been noted, the caller gets a distinct code, so it can tell "too
  // early" from "no render".
  if (m_bFirstKeyFrame.load() == 0) return SS_ERR_NO_KEY_FRAME;
  return m_pRender->GetScreenData();
}

uint32_t CSsRoleViewer::GetScreenDataEx() { return m_pRender != nullptr ? m_pRender->GetScreenDataEx() : SS_ERR_MISSING; }

uint32_t CSsRoleViewer::GetLockScreenData() {
  SS_VGEO_LOG(MC_LOG_DEBUG) << "<== CSsRoleViewer::GetLockScreenData...begin";
  const uint32_t ret = m_pRender != nullptr ? m_pRender->GetLockScreenData() : SS_ERR_MISSING;
  SS_VGEO_LOG(MC_LOG_DEBUG) << "<== CSsRoleViewer::GetLockScreenData...end";
  return ret;
}

uint32_t CSsRoleViewer::UnlockScreenData() { return m_pRender != nullptr ? m_pRender->UnlockScreenData() : SS_ERR_MISSING; }

uint32_t CSsRoleViewer::GetScreenDataSize() {
  // Without a render the returned number is an error code, not a size.
  return m_pRender != nullptr ? m_pRender->GetScreenDataSize() : SS_ERR_MISSING;
}
