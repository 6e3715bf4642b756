// The library's role operations: the screen-share component's requests
// carried to the real sharer (CSsRoleSharer) and, through ss_ctrl_roles.h,
// to the real viewer. A role is told apart by its type: the component
// hands back only roles these operations made.
//
// What a role does not offer answers SS_ERR_NOT_IMPLEMENTED (the sharer's
// window list and drawing windows, a viewer's sharer-only operations) or
// is skipped where it has no result. The annotation calls reach every
// role's annotation layer through SsRoleAnnoCall.
#include <new>

#include "dataconf/screenshare/ss_ctrl_roles.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"

namespace {

constexpr uint32_t kNotOffered = SS_ERR_NOT_IMPLEMENTED;
constexpr uint32_t kShareTypeWithOwnRate = 3;

CSsRoleSharer* AsSharer(CSsRole* role) { return dynamic_cast<CSsRoleSharer*>(role); }

class CSsLibraryRoleOps : public CSsCtrlRoleOps {
 public:
  CSsRole* NewSharer() override { return new (std::nothrow) CSsRoleSharer(); }
  CSsRole* NewViewer() override { return SsViewerNew(); }
  void DeleteRole(CSsRole* role) override { delete role; }
  void SetAnnotMethod(CSsRole*, uint32_t) override {}
  uint32_t InitRole(CSsRole* role, bool is_sharer, SsComponentCallback callback, uint32_t node_id,
                    CSsNetwork* network, CSsState* state, uint64_t user_id) override {
    CSsRoleSharer* sharer = is_sharer ? AsSharer(role) : nullptr;
    if (sharer != nullptr) return sharer->Init(callback, node_id, network, state, user_id);
    return SsViewerInit(role, callback, node_id, network, state, user_id);
  }
  void SetMyUserNo(CSsRole*, uint64_t) override {}
  void SetSinkContext(CSsRole* role, uint32_t a, uint32_t b) override {
    if (CSsRoleSharer* sharer = AsSharer(role)) sharer->SetSinkContext(a, b);
  }
  void FillShareMsgRecord(CSsRole* role, SsShareMsgRecord* record) override {
    record->handler = &CSsRoleSharer::ShareMsgCallBack;
    record->context = AsSharer(role);
  }
  void OnSharerProperty(CSsRole* role, uint32_t prop_id) override {
    CSsRoleSharer* sharer = AsSharer(role);
    if (sharer != nullptr && prop_id == AS_PROP_MOBILE_MAX_FRAMERATE) {
      sharer->UpdateMobileMaxFrameRate(CSsSetting::GetInstance()->GetMobileMaxFrameRate());
    }
    // The meeting-room device's application switches its cast-screen view.
    if (sharer != nullptr && prop_id == AS_PROP_DATA_RENDERING) {
      sharer->SetCSRendering(CSsSetting::GetInstance()->GetDataRenderingValue() == 1);
    }
  }
  void SetHaveOldTypeUser(CSsRole* role, uint32_t value) override {
    if (CSsRoleSharer* sharer = AsSharer(role)) sharer->SetHaveOldTypeUser(value);
  }
  void SetUSGDynamicBg(CSsRole* role, uint32_t value) override {
    if (CSsRoleSharer* sharer = AsSharer(role)) sharer->SetUSGDynamicBg(value);
  }
  void DynamicSwitchEncoder(CSsRole* role, uint32_t supported) override {
    if (CSsRoleSharer* sharer = AsSharer(role)) sharer->DynamicSwitchEncoder(supported);
  }
  // The sharer shares a screen, never a list of windows.
  uint32_t WindowListChanged(CSsRole*, uint64_t, bool) override { return kNotOffered; }

  uint32_t PrepareAuxShare(CSsRole* role, void* share_info) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->PrepareAuxShare(static_cast<AuxStreamInfo*>(share_info)) : kNotOffered;
  }
  uint32_t StartAuxShare(CSsRole* role) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->StartAuxShare() : kNotOffered;
  }
  uint32_t ResetShare(CSsRole* role, uint32_t value) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->Reset(value) : kNotOffered;
  }
  uint32_t RecvStart(CSsRole* role, const void* record) override { return SsViewerRecvStart(role, record); }
  uint32_t StopRole(CSsRole* role, bool send_stop_signal, bool value) override {
    CSsRoleSharer* sharer = AsSharer(role);
    if (sharer != nullptr) return sharer->Stop(send_stop_signal ? 1 : 0);
    return SsViewerStop(role, value);
  }
  uint32_t GetShareData(CSsRole* role, void* out) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->GetShareData(static_cast<ShareDataInfo*>(out), 0) : kNotOffered;
  }
  uint32_t UpdateShare(CSsRole* role) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->UpdateShare() : kNotOffered;
  }
  uint32_t UpdatePageDe(CSsRole* role) override { return SsViewerUpdatePageDe(role); }
  uint32_t HandleDisplayEvent(CSsRole* role, uint32_t event_id, uint32_t first, int32_t second) override {
    CSsRoleSharer* sharer = AsSharer(role);
    if (sharer != nullptr) return sharer->HandleDisplayEvent(event_id, first, static_cast<uint32_t>(second));
    return SsViewerHandleDisplayEvent(role, event_id);
  }
  uint32_t AttachWnd(CSsRole* role, void* window, int32_t render_mode, int32_t) override {
    return AsSharer(role) != nullptr ? kNotOffered : SsViewerAttachWnd(role, window, render_mode);
  }
  uint32_t DetachWnd(CSsRole* role, bool reset) override {
    return AsSharer(role) != nullptr ? kNotOffered : SsViewerDetachWnd(role, reset);
  }
  uint32_t FlushScreenData(CSsRole* role) override {
    return AsSharer(role) != nullptr ? kNotOffered : SsViewerFlushScreenData(role);
  }
  // The viewer turns them into remote-control input; the sharer answers
  // 1201.
  uint32_t HandleWndMsg(CSsRole* role, uint32_t msg, uint64_t p1, uint64_t p2, uint64_t p3,
                        uint32_t p4) override {
    return role->HandleWndMsg(msg, p1, p2, p3, p4);
  }
  uint32_t GetScreenData(CSsRole* role, void* record) override {
    CSsRoleSharer* sharer = AsSharer(role);
    if (sharer != nullptr) return sharer->GetScreenData(static_cast<SsScreenDataRecord*>(record));
    return SsViewerGetScreenData(role, record);
  }
  uint32_t OnSaveAsPic(CSsRole* role, const char* file_name) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->OnSaveAsPic(file_name) : SsViewerSaveAsPic(role, file_name);
  }
  uint32_t HandleViewSizeChanged(CSsRole* role, bool, bool) override {
    role->HandleViewSizeChanged();
    return SS_OK;
  }
  void SetDisplaySizeChanged(CSsRole*) override {}
  void SetFrameRate(CSsRole* role, uint32_t) override {
    CSsRoleSharer* sharer = AsSharer(role);
    if (sharer == nullptr) return;
    if (sharer->GetShareType() == kShareTypeWithOwnRate) {
      sharer->OnSetFrameRateShareType3(1);
    } else {
      sharer->OnSetFrameRate(1);
    }
  }
  void SetViewDataUpdateMethod(CSsRole* role, uint32_t method) override {
    if (CSsRoleSharer* sharer = AsSharer(role)) sharer->SetViewDataUpdateMethod(method);
  }
  uint32_t GetEncodeParams(CSsRole* role, SsEncodeParam* out) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->GetEncodeParams(out) : kNotOffered;
  }
  uint32_t SetAnnoWndState(CSsRole* role, bool show) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->SetAnnoWndState(show ? 1 : 0) : kNotOffered;
  }
  void ViewCaptureUpdateData(CSsRole* role, int32_t width, int32_t height, int32_t bit_count, const void* data,
                             uint32_t length, int32_t line_offset) override {
    // The pushed picture goes through the sharer's capture object: only
    // that marks the capture as updated, and the ENCODE task encodes
    // nothing before it is.
    if (CSsRoleSharer* sharer = AsSharer(role)) {
      sharer->ViewCaptureUpdateData(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                    static_cast<uint32_t>(bit_count), static_cast<uint32_t>(line_offset), data,
                                    length);
    }
  }
  // The captured screen's new size: the capture manager's monitor is made
  // anew at that size and a running share restarts on it.
  uint32_t ResolutionChanged(CSsRole* role, int32_t width, int32_t height, int32_t bit_count) override {
    CSsRoleSharer* sharer = AsSharer(role);
    if (sharer == nullptr) return kNotOffered;
    if (width <= 0 || height <= 0 || bit_count <= 0) return SS_ERR_NULL_ARG;
    return sharer->ResolutionChanged(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                     static_cast<uint32_t>(bit_count));
  }
  uint32_t CapRotationChanged(CSsRole* role) override {
    CSsRoleSharer* sharer = AsSharer(role);
    if (sharer == nullptr) return kNotOffered;
    sharer->CapRotationChanged();
    return SS_OK;
  }
  // The own share starts without a record; a viewer reads the sharer's
  // pixel densities from the owner's record.
  uint32_t BeginAnno(CSsRole* role, const void* anno_record) override {
    if (AsSharer(role) != nullptr || anno_record == nullptr) return role->BeginAnno();
    return SsViewerBeginAnno(role, anno_record);
  }
  uint32_t CreatAnnoRootKey(CSsRole* role, uint64_t user_no) override {
    return role->CreatAnnoRootKey(user_no);
  }
  uint32_t EndAnnoNew(CSsRole* role) override { return role->EndAnnoNew(); }

  uint32_t OnReceiveKeyInputPDU(CSsRole* role, const uint8_t* data, uint32_t length) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->OnReceiveKeyInputPDU(data, length) : kNotOffered;
  }
  uint32_t OnReceiveMouseInputPDU(CSsRole* role, const uint8_t* data, uint32_t length) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->OnReceiveMouseInputPDU(data, length) : kNotOffered;
  }
  uint32_t OnReceiveKeyFramePDU(CSsRole* role, const uint8_t* data, uint32_t length, uint32_t bound) override {
    CSsRoleSharer* sharer = AsSharer(role);
    return sharer != nullptr ? sharer->OnReceiveKeyFramePDU(data, length, bound) : role->OnReceiveKeyFramePDU();
  }
  // Only viewers draw the sharer's cursor; the sharer takes the signals
  // and answers 0.
  uint32_t OnReceiveCursorBitmapPDU(CSsRole* role, CSsSharerCursorBitmapPDUSignal* signal) override {
    return AsSharer(role) != nullptr ? SS_OK : SsViewerCursorBitmap(role, signal);
  }
  uint32_t OnReceiveMouseMovePDU(CSsRole* role, CSsSharerCursorMovePDUSignal* signal) override {
    return AsSharer(role) != nullptr ? SS_OK : SsViewerCursorMove(role, signal);
  }
  // Both roles take a core command and answer 0.
  uint32_t OnCoreCmd(CSsRole*, uint16_t, uint64_t, uint64_t) override { return SS_OK; }
  uint32_t HandleAnnoAdd(CSsRole* role, MC_Reg_Edit* edit, uint32_t annot_id, const void* archive,
                         uint32_t laser) override {
    return role->HandleAnnoAdd(role->GetUserNo(), edit, annot_id, archive, laser);
  }
  uint32_t HandleAnnoUpdate(CSsRole* role, const char* edit_name, const uint8_t* data,
                            uint32_t length, uint32_t flag) override {
    return role->HandleAnnoUpdate(edit_name, data, length, flag);
  }
  uint32_t HandleAnnoDelete(CSsRole* role, uint32_t annot_id, uint32_t laser) override {
    return role->HandleAnnoDelete(annot_id, laser);
  }

  uint32_t AnnoCall(CSsRole* role, const SsAnnoCall& call) override {
    if (call.op == SsAnnoOp::kSetBgColor) {
      const uint32_t colour = static_cast<uint32_t>(call.arg[0]);
      if (CSsRoleSharer* sharer = AsSharer(role)) {
        sharer->SetBgColor(colour);
        return SS_OK;
      }
      return SsViewerSetBgColor(role, colour);
    }
    return SsRoleAnnoCall(role, call);
  }
  uint32_t GetAnnoDocId(CSsRole* role) override {
    return role != nullptr ? role->GetAnnoDocId() : 0;
  }
};

}  // namespace

CSsCtrlRoleOps* SsDefaultRoleOps() {
  static CSsLibraryRoleOps ops;
  return &ops;
}
