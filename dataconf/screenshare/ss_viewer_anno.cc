// The viewer's annotation state: the annotation layer draws over a copy of
// the sharer's decoded screen. The viewer switches the sub state, tells the
// session that its annotation object is made or gone, supplies the
// background (asking the sharer for a key frame when nothing is decoded
// yet, and refreshing it when the application answers the RENDER task's
// background notification) and reports to the component.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/muf_archive.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_viewer.h"

#define SS_VANNO_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// These totals are the denominators of the "step/total" labels, so they have to equal the highest
// number passed to StartStep (8) and StopStep (7). Adding a step means raising the total with it.
constexpr uint8_t kAnnoStartSteps = 8;
constexpr uint8_t kAnnoStopSteps = 7;
constexpr uint32_t kPageArchiveSize = 4096;
// Page messages of the hub channel.
constexpr uint64_t kHubAnnoStarted = 16;
constexpr uint64_t kHubPageDe = 5;

// Builds one trace line. The trail ends in an open bracket that is closed after the numbers, so
// step 3 of 8 of a start reads "[O][Viewer][AnnoStart][Step][3/8][text]" followed by the detail,
// which brings its own brackets. The ok flag selects nothing but the log level.
void AnnoStep(const char* trail, uint8_t step, uint8_t total, const char* text, const std::string& detail,
              bool ok = true) {
  // Two uint8_t values need at most "255/255" and the terminator, 8 bytes, so the label is never
  // cut.
  char numbers[16];
  snprintf(numbers, sizeof(numbers), "%hhu/%hhu", step, total);
  MC_LOG(ok ? MC_LOG_INFO : MC_LOG_ERROR) << "[O]" << trail << numbers << "][" << text << "]" << detail.c_str();
}
void StartStep(uint8_t step, const char* text, const std::string& detail, bool ok = true) {
  AnnoStep("[Viewer][AnnoStart][Step][", step, kAnnoStartSteps, text, detail, ok);
}
void StopStep(uint8_t step, const char* text, const std::string& detail, bool ok = true) {
  AnnoStep("[Viewer][AnnoStop][Step][", step, kAnnoStopSteps, text, detail, ok);
}
std::string Ret(uint32_t r) { return "[Ret:" + std::to_string(r) + "]"; }

// The page archive UpdatePageDe serialises into, shared by every viewer
// (all of them run on the component's thread).
CMufArchive* PageArchive() {
  // Initialised once, on the first call. The nothrow allocation can leave it null, and that null
  // is kept for later calls too, so the caller has to test the answer.
  static std::unique_ptr<CMufArchive> archive(new (std::nothrow)
                                                  CMufArchive(nullptr, kPageArchiveSize, kPageArchiveSize));
  return archive.get();
}

}  // namespace

// Joins the sharer's two densities into one value, starts the layer, then switches the state and
// tells the component. StartAnno's result is not looked at: the sub state, the render flag and the
// hub message follow in either case.
uint32_t CSsRoleViewer::BeginAnno(const SsViewerAnnoStart& record) {
  SS_VANNO_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::BeginAnno [View]";
  StartStep(2, "begin to start annotation", "[NULL]");
  // Horizontal density in the low half, vertical in the high half: ppiX 96 and ppiY 120 give 96 +
  // 120 * 65536 = 7864416. The mask drops whatever else the vertical field carries above its low
  // 16 bits.
  const uint32_t ppi = static_cast<uint32_t>(record.ppiX) | ((record.ppiY & 0xFFFFu) << 16);
  SetPPI(ppi);
  StartAnno(ppi);
  StartStep(7, "callback to app for annotation state", "[NULL]");
  StartStep(8, "start annotation end", "[NULL]");
  // Set before the state callback and the hub message, so code that reads the sub state in
  // response to either already finds annotation.
  SetSubState(SS_SUB_STATE_ANNO);
  CallBackCurrentState();
  TrackViewBeginAnno(0);
  if (m_pRender != nullptr) m_pRender->SetAnnotating(true);
  Notify(SS_CB_ANNO_HUB, 0, kHubAnnoStarted, 0, nullptr, 0);
  SS_VANNO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::BeginAnno [View] ret:" << 0;
  return SS_OK;
}

// Announces the annotation to the session, takes a background picture and opens the layer on it.
// An answer other than SS_OK comes from a missing state object, from not being in a share, or from
// a missing annotation object. The results of the session and of the layer's BeginAnno are logged
// but do not change the return value.
uint32_t CSsRoleViewer::StartAnno(uint32_t ppi) {
  SS_VANNO_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::StartAnno()...[View] dwPPI:" << ppi;
  if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  if (!IsMajorStateSet()) {
    SS_VANNO_LOG(MC_LOG_WARNING) << "not in share";
    return SS_ERR_INVALIDSTATE;
  }
  const uint64_t sharer = GetUserNo();
  uint32_t ret = SS_OK;
  if (m_pDispatcher != nullptr) {
    ret = m_pDispatcher->OnAnnoBegin(sharer, 0);
    StartStep(3, "notify to session for obj creation", Ret(ret), ret == SS_OK);
  }
  // Both events are cleared before the background is chosen, so a signal left from earlier is not
  // taken for an update of this annotation.
  ResetFrameUpdateEvent();
  ResetAnnoUpdateEvent();
  // Zero means the background is a decoded picture. Any other value is the tick at which a key
  // frame was requested and says that the layer still stands on the blank picture.
  m_dwAnnoBgUpdateTime = 0;
  // A slot obtained here stays taken until SetFrameHandled, so each return below this point has to
  // give it back when it is not null.
  SsFrameSlot* frame = m_pFrameData != nullptr ? m_pFrameData->GetFrameToHandle() : nullptr;
  SsRenderSize android{};
  CSsSetting::GetInstance()->GetAndroidRenderSize(&android);
  SsFrameSlot placeholder{};
  const SsFrameSlot* background = frame;
  if (frame == nullptr) {
    // Nothing decoded yet: ask the sharer for a key frame and start on a
    // blank picture of the ring's size; the RENDER task holds the drawing
    // back until a decoded frame became the background.
    uint64_t user = sharer;
    Notify(SS_CB_IDR, COMPT_MSG_AS_IDR_REQUEST, 0, 0, &user, sizeof(user));
    // Read from outside through GetAnnoBgUpdateTime, and set back to 0 by UpdateAnnotBG once a
    // decoded picture has reached the layer.
    m_dwAnnoBgUpdateTime = get_tick_count();
    if (m_pFrameData != nullptr) m_pFrameData->CopyFrameBufferInfo(&placeholder);
    // Only the ring's picture description is wanted. Clearing the pointer keeps the copied
    // description from passing the ring's pixels off as a background. Without a ring the
    // placeholder stays all zero, a 0 x 0 picture.
    placeholder.pBuffer = nullptr;
    background = &placeholder;
  }
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CSsRoleViewer::StartAnno m_dwAnnoBgUpdateTime: " << m_dwAnnoBgUpdateTime.load();
  StartStep(4, "get background", "[Ret:" + std::to_string(ret) + ", BGW:" + std::to_string(background->dwWidth) +
                                      ", BGH:" + std::to_string(background->dwHeight) + "]");
  uint32_t width = 0, height = 0;
  m_pState->GetSize(sharer, width, height);
  DsSize share{0, 0};
  // The size is taken over only when both sides are known: 1920 x 1080 is passed on, while 1920 x
  // 0 leaves the share at 0 x 0 instead of a half-filled size.
  if (width > 0 && height > 0) share = DsSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
  CSsSetting* setting = CSsSetting::GetInstance();
  const uint32_t renderMode = setting->GetRenderMethod();
  const uint32_t annotationMethod = setting->GetMeetingRoomAnnotMethod();
  // True for a single combination: render method 1 together with annotation method 0. Any other
  // pair passes false to the layer.
  const bool isNotNewPage = renderMode == 1 && annotationMethod == 0;
  SS_VANNO_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::StartAnno... renderMode = " << renderMode
                            << ", annotationMethod = " << annotationMethod
                            << ", isNotNewPage = " << (isNotNewPage ? "true" : "false");
  if (m_pAnno == nullptr) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::StartAnno(), m_pAnno is NULL!  ";
    // The slot was taken before this test, so it goes back to the ring here. m_pFrameData needs no
    // test of its own, because a non-null frame can only have come from it.
    if (frame != nullptr) m_pFrameData->SetFrameHandled(frame);
    return SS_ERR_INVALIDSTATE;
  }
  m_pAnno->SetMyUserNo(m_dwUserId);
  const DsSize render{android.x, android.y};
  const uint32_t model = m_pAnno->BeginAnno(background, ppi, share, &render, 0, nullptr, 0, isNotNewPage, 0xFFFFFFFFu,
                                            0xFFFFFFFFu, nullptr, nullptr, nullptr);
  StartStep(5, "start annotation in model DSformat",
            "[Ret:" + std::to_string(model) + ", PpiX:" + std::to_string(ppi & 0xFFFFu) +
                ", PpiY:" + std::to_string(ppi >> 16) + ", sizeX:" + std::to_string(share.cx) +
                ", sizeY:" + std::to_string(share.cy) + ", AndroidX:" + std::to_string(render.cx) +
                ", AndroidY:" + std::to_string(render.cy) + "]",
            model == SS_OK);
  // Refreshed at once only when a decoded picture was supplied. With the placeholder the refresh
  // is left to UpdateAnnotBG, which does it together with the first real background.
  if (m_dwAnnoBgUpdateTime == 0 && m_pAnno->GetFormat() != nullptr) m_pAnno->GetFormat()->RefreshSurface();
  // Handed back only after the layer has been opened and refreshed, since the background pointer
  // refers to this slot until then.
  if (frame != nullptr) m_pFrameData->SetFrameHandled(frame);
  SsUserPpi remote{};
  remote.user = sharer;
  remote.ppi = ppi;
  setting->SetPropRemotePPI(&remote, sizeof(remote));
  SS_VANNO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::StartAnno()... [View], m_dwAnnoBgUpdateTime: "
                            << m_dwAnnoBgUpdateTime.load();
  return SS_OK;
}

// Takes the annotation down without testing the state, which is left to the callers. The answer is
// the session's when there is a dispatcher, otherwise the layer's, and SS_OK when neither exists.
uint32_t CSsRoleViewer::StopAnno() {
  SS_VANNO_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::StopAnno()...[View] ";
  // Leaving the sub state comes first: UpdateAnnotBG, UpdatePageDe and OnSaveAnnoChannelPic all
  // test it, so from here on they refuse with SS_ERR_INVALIDSTATE while the layer is being ended.
  SetSubState(SS_SUB_STATE_NONE);
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  StopStep(3, "set sub state",
           "[Ret:0, MajorState:" + std::to_string(major) + ", SubState:" + std::to_string(sub) +
               ", ShareType:" + std::to_string(type) + ", m_pAnno:" + std::to_string(SsViewerPtr(m_pAnno)) + "]");
  ResetFrameUpdateEvent();
  ResetAnnoUpdateEvent();
  uint32_t ret = SS_OK;
  if (m_pAnno != nullptr) {
    ret = m_pAnno->EndAnno(0);
    StopStep(4, "stop annotation in model DSformat",
             "[Ret:" + std::to_string(ret) + ", m_pDispatcher:" + std::to_string(SsViewerPtr(m_pDispatcher)) + "]",
             ret == SS_OK);
  }
  CallBackCurrentState();
  if (m_pDispatcher != nullptr) {
    ret = m_pDispatcher->OnAnnoEnd(GetUserNo(), 0);
    StopStep(5, "notify to session for obj destruction", Ret(ret), ret == SS_OK);
  }
  SS_VANNO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::StopAnno()... [View] ret:" << ret;
  return ret;
}

// Ends the annotation without the state test that OnRecvStopAnno makes. The render's annotating
// flag is cleared last, after the layer and the session have been told, and regardless of their
// result.
uint32_t CSsRoleViewer::EndAnnoNew() {
  SS_VANNO_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::EndAnnoNew [View] ";
  const uint32_t ret = StopAnno();
  StopStep(7, "stop annotation end", Ret(ret), ret == SS_OK);
  TrackViewEndAnno(ret);
  if (m_pRender != nullptr) m_pRender->SetAnnotating(false);
  SS_VANNO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::EndAnnoNew [View] ret:" << ret;
  return ret;
}

uint32_t CSsRoleViewer::OnRecvStopAnno(uint32_t bCallback) {
  SS_VANNO_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::OnRecvStopAnno() [View] ";
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  StopStep(2, "begin to stop annotation",
           "[bCallback:" + std::to_string(bCallback) + ", MajorState:" + std::to_string(major) +
               ", SubState:" + std::to_string(sub) + ", ShareType:" + std::to_string(type) + "]");
  // Both conditions must hold, or nothing is touched. Because StopAnno resets the sub state, a
  // repeated stop signal ends here with SS_ERR_INVALIDSTATE, and the session is not told twice.
  if (major != SS_MAJOR_STATE_RUNNING || sub != SS_SUB_STATE_ANNO) {
    SS_VANNO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::OnRecvStopAnno()  [View] iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  const uint32_t ret = StopAnno();
  if (bCallback == 1) {
    CallBackCurrentState();
    StopStep(6, "callback to app for annotation state", Ret(ret), ret == SS_OK);
  } else {
    StopStep(6, "skip callback to app for annotation state", "[NULL]");
  }
  StopStep(7, "stop annotation end", Ret(ret), ret == SS_OK);
  TrackViewEndAnno(ret);
  if (m_pRender != nullptr) m_pRender->SetAnnotating(false);
  SS_VANNO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::OnRecvStopAnno() [View] ret:" << ret;
  return ret;
}

// Copes with an empty ring: when no decoded frame is available the background and the pending tick
// stay as they are, and the answer is still SS_OK, so a later call can complete the update.
uint32_t CSsRoleViewer::UpdateAnnotBG() {
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "==> CSsRoleViewer::UpdateAnnotBG  [View] m_pAnno:" << SsViewerPtr(m_pAnno)
                           << ",m_pFrameData:" << SsViewerPtr(m_pFrameData);
  if (m_pAnno == nullptr || m_pFrameData == nullptr || m_pState == nullptr) return SS_ERR_NULL_ARG;
  const uint32_t sub = GetSubState();
  if (sub != SS_SUB_STATE_ANNO) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "<== CSsRoleViewer::UpdateAnnotBG [View] Invalid state, eSubState:" << sub;
    return SS_ERR_INVALIDSTATE;
  }
  uint32_t ret = SS_OK;
  SsFrameSlot* frame = m_pFrameData->GetFrameToHandle();
  if (frame == nullptr) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::UpdateAnnotBG(), UpdateBackground Call GetFrameToHandle failed!";
  } else {
    m_pAnno->UpdateBackground(frame, 0, 0);
    if (m_pAnno->GetFormat() != nullptr) m_pAnno->GetFormat()->RefreshSurface();
    // The slot is released after the background update and the surface refresh, and the ring's
    // answer to the release becomes the result.
    ret = m_pFrameData->SetFrameHandled(frame);
    // A real picture has arrived, so the wait begun by StartAnno is over. With a tick of 50000
    // stored there, the first successful pass resets it to 0 and later passes skip this branch.
    if (m_dwAnnoBgUpdateTime != 0) {
      m_dwAnnoBgUpdateTime = 0;
      SS_VANNO_LOG(MC_LOG_INFO) << "CSsRoleViewer::UpdateAnnotBG() m_dwAnnoBgUpdateTime: " << m_dwAnnoBgUpdateTime.load();
    }
  }
  SS_VANNO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::UpdateAnnotBG [View] iRet:" << ret;
  return ret;
}

// Refreshes the background, has the layer's format serialise the current page and sends the bytes
// through the hub channel. It works for one device type only and during annotation only; the
// checks run before a picture is fetched.
uint32_t CSsRoleViewer::UpdatePageDe() {
  SS_VANNO_LOG(MC_LOG_INFO) << "UpdatePageDe.. begin ";
  const uint32_t device = GetDeviceType();
  if (device != SS_DEVICE_TYPE_BOUNDED_DECODE_STOP) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "UpdatePageDe.. device is not support: " << device;
    return SS_ERR_NOT_IMPLEMENTED;
  }
  if (m_pAnno == nullptr || m_pFrameData == nullptr) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "UpdatePageDe.. [view] m_pAnno or m_pFrameData is null ";
    return SS_ERR_NULL_ARG;
  }
  const uint32_t sub = GetSubState();
  if (sub != SS_SUB_STATE_ANNO) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "UpdatePageDe.. [view] Invalid state, eSubState: " << sub;
    return SS_ERR_INVALIDSTATE;
  }
  // Render method 1 has the decoder write a snapshot into the ring's second slot; other methods
  // use the newest decoded frame. If either source fails, the function leaves before the layer's
  // background is changed.
  const bool snapshot = CSsSetting::GetInstance()->GetRenderMethod() == 1;
  SsFrameSlot* frame = nullptr;
  if (snapshot) {
    frame = m_pFrameData->GetSecondSlot();
    if (frame == nullptr || m_pDecoder == nullptr || m_pDecoder->RenderGetSnapshot(frame) != 0) {
      SS_VANNO_LOG(MC_LOG_ERROR) << "UpdatePageDe.. [view] get anno backgroud faild ";
      return SS_ERR_NO_ANNO_BACKGROUND;
    }
  } else {
    frame = m_pFrameData->GetFrameToHandle();
    if (frame == nullptr) {
      SS_VANNO_LOG(MC_LOG_ERROR) << "UpdatePageDe.. [view] get frame faild ";
      return SS_ERR_NO_ANNO_BACKGROUND;
    }
  }
  m_pAnno->UpdateBackground(frame, 0, 0);
  // Shared by the two exits below, so that the slot stays held while the page is serialised and is
  // given back on both ways out.
  const auto handBack = [&] { m_pFrameData->SetFrameHandled(frame); };
  IDsFormat* format = m_pAnno->GetFormat();
  if (format == nullptr) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "UpdatePageDe... [view] m_pFormat is null";
    handBack();
    return SS_ERR_NULL_ARG;
  }
  CMufArchive* archive = PageArchive();
  // Without an archive no page is sent, but the background has been updated and the result is
  // SS_OK.
  if (archive != nullptr) {
    // The archive is reused between calls, so it is started over here to keep an earlier page out
    // of this message.
    archive->Reset();
    format->SerializePageDe(m_pAnno->GetDocId(), m_pAnno->GetPageId(), m_pAnno->GetPageDeId(), archive, 0);
    // The bytes still belong to the shared archive and are overwritten when the next page is
    // serialised.
    Notify(SS_CB_ANNO_HUB, 0, kHubPageDe, 0, archive->m_pData, archive->GetLength());
  }
  handBack();
  SS_VANNO_LOG(MC_LOG_INFO) << "UpdatePageDe.. end ";
  return SS_OK;
}

// The id goes straight to the layer. Without a layer it is dropped, not remembered for a later
// one.
void CSsRoleViewer::UpdateDocId(uint32_t docId) {
  if (m_pAnno != nullptr) m_pAnno->UpdateDocId(docId);
}

void CSsRoleViewer::SetBgColor(uint32_t colour) {
  SS_VANNO_LOG(MC_LOG_INFO) << "CSsRoleViewer::SetBgColor...bgColor=" << colour;
  if (m_pAnno != nullptr) m_pAnno->SetBgColor(colour);
}

// Saves the annotation layer's own bitmap, not a picture from the frame ring; the ring is only
// required to exist. SS_OK means that the bitmap was passed to the render, whose own outcome is
// not reported.
uint32_t CSsRoleViewer::OnSaveAnnoChannelPic(const char* path) {
  SS_VANNO_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::OnSaveAnnoChannelPic";
  if (path == nullptr || m_pRender == nullptr || m_pAnno == nullptr || m_pFrameData == nullptr) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "== CSsRoleViewer::OnSaveAnnoChannelPic param error";
    return SS_ERR_NULL_ARG;
  }
  const uint32_t sub = GetSubState();
  if (sub != SS_SUB_STATE_ANNO) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "== CSsRoleViewer::OnSaveAnnoChannelPic invaid state eSub: " << sub;
    return SS_ERR_INVALIDSTATE;
  }
  // This buffer comes from the layer and not from GetFrameToHandle, so there is no SetFrameHandled
  // to match it.
  SsFrameSlot* buffer = m_pAnno->GetAnnoBmpBuffer();
  if (buffer == nullptr) {
    SS_VANNO_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::OnSaveAnnoChannelPic, pFrame null";
    return SS_ERR_INVALIDSTATE;
  }
  SS_VANNO_LOG(MC_LOG_INFO) << "== CSsRoleViewer::OnSaveAnnoChannelPic save as picture";
  m_pRender->OnSaveAnnoChannelPic(path, buffer);
  SS_VANNO_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::OnSaveAnnoChannelPic";
  return SS_OK;
}
