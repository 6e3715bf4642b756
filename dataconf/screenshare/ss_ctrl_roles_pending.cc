// The role operations of the real sharer and viewer wait for those roles:
// until they are built the library's operations say they are not available
// (CreateComponentSS answers null, as for a component that cannot be
// created), create no role and answer SS_ERR_NOT_IMPLEMENTED.
#include "dataconf/screenshare/ss_ctrl.h"

namespace {

constexpr uint32_t kRolesPending = SS_ERR_NOT_IMPLEMENTED;

class CSsPendingRoleOps : public CSsCtrlRoleOps {
 public:
  bool IsAvailable() const override { return false; }
  CSsRole* NewSharer() override { return nullptr; }
  CSsRole* NewViewer() override { return nullptr; }
  void DeleteRole(CSsRole*) override {}
  void SetAnnotMethod(CSsRole*, uint32_t) override {}
  uint32_t InitRole(CSsRole*, bool, SsComponentCallback, uint32_t, CSsNetwork*, CSsState*, uint64_t) override {
    return kRolesPending;
  }
  void SetMyUserNo(CSsRole*, uint64_t) override {}
  void SetSinkContext(CSsRole*, uint32_t, uint32_t) override {}
  void FillShareMsgRecord(CSsRole*, SsShareMsgRecord*) override {}
  void OnSharerProperty(CSsRole*, uint32_t) override {}
  void SetHaveOldTypeUser(CSsRole*, uint32_t) override {}
  void SetUSGDynamicBg(CSsRole*, uint32_t) override {}
  void DynamicSwitchEncoder(CSsRole*, uint32_t) override {}
  uint32_t WindowListChanged(CSsRole*, uint64_t, bool) override { return kRolesPending; }
  uint32_t PrepareAuxShare(CSsRole*, void*) override { return kRolesPending; }
  uint32_t StartAuxShare(CSsRole*) override { return kRolesPending; }
  uint32_t ResetShare(CSsRole*, uint32_t) override { return kRolesPending; }
  uint32_t RecvStart(CSsRole*, const void*) override { return kRolesPending; }
  uint32_t StopRole(CSsRole*, bool, bool) override { return kRolesPending; }
  uint32_t GetShareData(CSsRole*, void*) override { return kRolesPending; }
  uint32_t UpdateShare(CSsRole*) override { return kRolesPending; }
  uint32_t UpdatePageDe(CSsRole*) override { return kRolesPending; }
  uint32_t HandleDisplayEvent(CSsRole*, uint32_t, uint32_t, int32_t) override { return kRolesPending; }
  uint32_t AttachWnd(CSsRole*, void*, int32_t, int32_t) override { return kRolesPending; }
  uint32_t DetachWnd(CSsRole*, bool) override { return kRolesPending; }
  uint32_t FlushScreenData(CSsRole*) override { return kRolesPending; }
  uint32_t HandleWndMsg(CSsRole*, uint32_t, uint64_t, uint64_t, uint64_t, uint32_t) override { return kRolesPending; }
  uint32_t GetScreenData(CSsRole*, void*) override { return kRolesPending; }
  uint32_t OnSaveAsPic(CSsRole*, const char*) override { return kRolesPending; }
  uint32_t HandleViewSizeChanged(CSsRole*, bool, bool) override { return kRolesPending; }
  void SetDisplaySizeChanged(CSsRole*) override {}
  void SetFrameRate(CSsRole*, uint32_t) override {}
  void SetViewDataUpdateMethod(CSsRole*, uint32_t) override {}
  uint32_t GetEncodeParams(CSsRole*, SsEncodeParam*) override { return kRolesPending; }
  uint32_t SetAnnoWndState(CSsRole*, bool) override { return kRolesPending; }
  void ViewCaptureUpdateData(CSsRole*, int32_t, int32_t, int32_t, const void*, uint32_t, int32_t) override {}
  uint32_t ResolutionChanged(CSsRole*, int32_t, int32_t, int32_t) override { return kRolesPending; }
  uint32_t CapRotationChanged(CSsRole*) override { return kRolesPending; }
  uint32_t BeginAnno(CSsRole*, const void*) override { return kRolesPending; }
  uint32_t CreatAnnoRootKey(CSsRole*, uint64_t) override { return kRolesPending; }
  uint32_t EndAnnoNew(CSsRole*) override { return kRolesPending; }
  uint32_t OnReceiveKeyInputPDU(CSsRole*, const uint8_t*, uint32_t) override { return kRolesPending; }
  uint32_t OnReceiveMouseInputPDU(CSsRole*, const uint8_t*, uint32_t) override { return kRolesPending; }
  uint32_t OnReceiveKeyFramePDU(CSsRole*, const uint8_t*, uint32_t, uint32_t) override { return kRolesPending; }
  uint32_t OnReceiveCursorBitmapPDU(CSsRole*, CSsSharerCursorBitmapPDUSignal*) override { return kRolesPending; }
  uint32_t OnReceiveMouseMovePDU(CSsRole*, CSsSharerCursorMovePDUSignal*) override { return kRolesPending; }
  uint32_t OnCoreCmd(CSsRole*, uint16_t, uint64_t, uint64_t) override { return kRolesPending; }
  uint32_t HandleAnnoAdd(CSsRole*, MC_Reg_Edit*, uint32_t, const void*, uint32_t) override { return kRolesPending; }
  uint32_t HandleAnnoUpdate(CSsRole*, const char*, const uint8_t*, uint32_t, uint32_t) override { return kRolesPending; }
  uint32_t HandleAnnoDelete(CSsRole*, uint32_t, uint32_t) override { return kRolesPending; }
};

}  // namespace

CSsCtrlRoleOps* SsDefaultRoleOps() {
  static CSsPendingRoleOps ops;
  return &ops;
}
