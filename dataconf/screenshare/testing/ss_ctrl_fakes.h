// Doubles for tests of the screen-share component front: role operations
// that create FakeRole objects and record what the component asks of them
// (with results a test can set), and a sink that records every call.
// The recording is guarded: the session's calls come from another thread.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_CTRL_FAKES_H
#define DATACONF_SCREENSHARE_TESTING_SS_CTRL_FAKES_H

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/component_contract.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/testing/ss_fake_role.h"

namespace ss_testing {

// Stands in for the two neighbours of the share component, its role operations and its sink, and
// logs the calls that reach them. FakeRoleOps builds FakeRole objects, notes most operations with
// a name, a role and up to two numbers, and answers with the result a test stored under that name.
// Operations routed from the session run a test hook first, so a test can act in the middle of a
// call. RecordingAsSink logs notifications in a similar way, with up to three numbers and a text.
// Tests read both logs through copies and can filter them by name.
struct CtrlRoleOpCall {
  std::string op;
  // Serves as an identity: the entry can outlive the role, so after DeleteRole it may be compared
  // but not dereferenced.
  CSsRole* role;
  // What a and b hold depends on the operation, and a number it does not supply is 0. Signed
  // arguments are widened with their sign, so -1 reads as the largest 64-bit value.
  uint64_t a;
  uint64_t b;
};

// Three kinds of record exist here: the call log, the public lists and maps for creation and plain
// setters, and the input counter. An operation that writes only to a map does not show up in
// Calls().
class FakeRoleOps : public CSsCtrlRoleOps {
 public:
  // ---- what tests set ----
  std::map<std::string, uint32_t> results;  // op name -> result (0 when absent)
  // Makes NewViewer answer null and add nothing to created; NewSharer is not affected.
  bool fail_new_viewer = false;
  // What GetEncodeParams answers: the codec chosen (none yet by default)
  // and the sharer's bit-rate ceiling in kbit/s.
  const SsCodecCapability* encode_codec = nullptr;
  uint32_t encode_max_bit_rate = 2048;
  // Run by the operations the session's calls route to a role (input, key
  // frames, core commands, refused input, cursor signals, registry
  // annotations) with their name, as a role that calls back.
  std::function<void(const char*)> on_routed;

  // ---- what tests read ----
  std::vector<CSsRole*> created;
  // Holds pointers to roles that are already freed, for comparing with the entries of created.
  std::vector<CSsRole*> deleted;
  std::map<CSsRole*, uint32_t> annot_method;
  std::map<CSsRole*, uint64_t> my_user_no;
  std::map<CSsRole*, bool> init_as_sharer;

  std::vector<CtrlRoleOpCall> Calls() {
    // The log is copied under the lock, so the caller's copy stays fixed while other threads
    // append.
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  std::vector<CtrlRoleOpCall> Calls(const std::string& op) {
    std::vector<CtrlRoleOpCall> found;
    // Filters a copy from the other overload, which takes and releases the lock itself. Holding
    // mutex_ here as well would deadlock, as std::mutex is not recursive.
    for (const CtrlRoleOpCall& call : Calls()) {
      if (call.op == op) found.push_back(call);
    }
    return found;
  }
  size_t Count(const std::string& op) { return Calls(op).size(); }
  // Empties the call log only: results, created, deleted, the maps and the input counter keep
  // their contents.
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
  }
  uint64_t input_calls() const { return input_calls_.load(); }

  CSsRole* NewSharer() override { return Make(); }
  CSsRole* NewViewer() override { return fail_new_viewer ? nullptr : Make(); }
  void DeleteRole(CSsRole* role) override {
    // Noted before the delete, while the pointer is still valid. The cast requires a role that
    // Make built.
    deleted.push_back(role);
    delete static_cast<FakeRole*>(role);
  }
  // Keeps the latest method per role and logs no call, so Count("SetAnnotMethod") stays 0.
  void SetAnnotMethod(CSsRole* role, uint32_t method) override { annot_method[role] = method; }
  uint32_t InitRole(CSsRole* role, bool is_sharer, SsComponentCallback, uint32_t node_id, CSsNetwork*, CSsState*,
                    uint64_t user_id) override {
    // The sharer flag goes to a map because the entry's two numbers are taken by the node id and
    // the user id.
    init_as_sharer[role] = is_sharer;
    return Record("InitRole", role, node_id, user_id);
  }
  void SetMyUserNo(CSsRole* role, uint64_t user_no) override { my_user_no[role] = user_no; }
  void SetSinkContext(CSsRole* role, uint32_t a, uint32_t b) override { Record("SetSinkContext", role, a, b); }
  void FillShareMsgRecord(CSsRole* role, SsShareMsgRecord* record) override {
    Record("FillShareMsgRecord", role);
    // Only the context is filled in, which lets a test tell which role the record came from; the
    // other fields stay as the caller left them.
    record->context = role;
  }
  void OnSharerProperty(CSsRole* role, uint32_t prop_id) override { Record("OnSharerProperty", role, prop_id); }
  void SetHaveOldTypeUser(CSsRole* role, uint32_t value) override { Record("SetHaveOldTypeUser", role, value); }
  void SetUSGDynamicBg(CSsRole* role, uint32_t value) override { Record("SetUSGDynamicBg", role, value); }
  void DynamicSwitchEncoder(CSsRole* role, uint32_t value) override { Record("DynamicSwitchEncoder", role, value); }
  uint32_t WindowListChanged(CSsRole* role, uint64_t window, bool add) override {
    return Record("WindowListChanged", role, window, add);
  }
  uint32_t PrepareAuxShare(CSsRole* role, void*) override { return Record("PrepareAuxShare", role); }
  uint32_t StartAuxShare(CSsRole* role) override { return Record("StartAuxShare", role); }
  uint32_t ResetShare(CSsRole* role, uint32_t value) override { return Record("ResetShare", role, value); }
  // Takes the role user number from the record, as a viewer does.
  uint32_t RecvStart(CSsRole* role, const void* record) override {
    uint64_t user_no = 0;
    // The user number is the 8 bytes at offset 8, so the record must be at least 16 bytes long.
    // Copying them avoids any demand on the record's alignment.
    std::memcpy(&user_no, static_cast<const uint8_t*>(record) + 8, sizeof(user_no));
    const uint32_t result = Record("RecvStart", role, user_no);
    // A forced failure leaves the role's number as it was: with results["RecvStart"] = 5 the call
    // is logged, 5 is returned and SetUserNo is skipped.
    if (result == SS_OK) role->SetUserNo(user_no);
    return result;
  }
  uint32_t StopRole(CSsRole* role, bool send, bool value) override { return Record("StopRole", role, send, value); }
  uint32_t GetShareData(CSsRole* role, void*) override { return Record("GetShareData", role); }
  uint32_t UpdateShare(CSsRole* role) override { return Record("UpdateShare", role); }
  uint32_t UpdatePageDe(CSsRole* role) override { return Record("UpdatePageDe", role); }
  uint32_t HandleDisplayEvent(CSsRole* role, uint32_t event, uint32_t first, int32_t) override {
    return Record("HandleDisplayEvent", role, event, first);
  }
  uint32_t AttachWnd(CSsRole* role, void*, int32_t mode, int32_t type) override {
    // The type is logged before the mode, the reverse of the parameter order: mode 2 with type 1
    // gives a = 1, b = 2.
    return Record("AttachWnd", role, static_cast<uint64_t>(type), static_cast<uint64_t>(mode));
  }
  uint32_t DetachWnd(CSsRole* role, bool reset) override { return Record("DetachWnd", role, reset); }
  uint32_t FlushScreenData(CSsRole* role) override { return Record("FlushScreenData", role); }
  uint32_t HandleWndMsg(CSsRole* role, uint32_t msg, uint64_t p1, uint64_t, uint64_t, uint32_t) override {
    return Record("HandleWndMsg", role, msg, p1);
  }
  uint32_t GetScreenData(CSsRole* role, void*) override { return Record("GetScreenData", role); }
  uint32_t OnSaveAsPic(CSsRole* role, const char*) override { return Record("OnSaveAsPic", role); }
  uint32_t HandleViewSizeChanged(CSsRole* role, bool flag, bool redraw) override {
    return Record("HandleViewSizeChanged", role, flag, redraw);
  }
  void SetDisplaySizeChanged(CSsRole* role) override { Record("SetDisplaySizeChanged", role); }
  void SetFrameRate(CSsRole* role, uint32_t rate) override { Record("SetFrameRate", role, rate); }
  void SetViewDataUpdateMethod(CSsRole* role, uint32_t method) override {
    Record("SetViewDataUpdateMethod", role, method);
  }
  uint32_t GetEncodeParams(CSsRole* role, SsEncodeParam* out) override {
    // The output is filled even when a failure result is set for this operation, and out must not
    // be null.
    out->pEncoderInfo = encode_codec;
    out->dwMaxBitRate = encode_max_bit_rate;
    return Record("GetEncodeParams", role);
  }
  uint32_t SetAnnoWndState(CSsRole* role, bool show) override { return Record("SetAnnoWndState", role, show); }
  void ViewCaptureUpdateData(CSsRole* role, int32_t, int32_t, int32_t, const void*, uint32_t, int32_t) override {
    Record("ViewCaptureUpdateData", role);
  }
  uint32_t ResolutionChanged(CSsRole* role, int32_t w, int32_t h, int32_t) override {
    return Record("ResolutionChanged", role, static_cast<uint64_t>(w), static_cast<uint64_t>(h));
  }
  uint32_t CapRotationChanged(CSsRole* role) override { return Record("CapRotationChanged", role); }
  uint32_t BeginAnno(CSsRole* role, const void* record) override {
    // Logs only whether a record was given: 1 for one, 0 for null.
    return Record("BeginAnno", role, record != nullptr ? 1 : 0);
  }
  uint32_t CreatAnnoRootKey(CSsRole* role, uint64_t user_no) override {
    return Record("CreatAnnoRootKey", role, user_no);
  }
  uint32_t EndAnnoNew(CSsRole* role) override { return Record("EndAnnoNew", role); }
  uint32_t OnReceiveKeyInputPDU(CSsRole* role, const uint8_t*, uint32_t length) override {
    // The counter rises first, then the hook runs, then the call is logged. Inside the hook
    // input_calls() already includes this input, while Calls() does not yet.
    ++input_calls_;
    Routed("OnReceiveKeyInputPDU");
    return Record("OnReceiveKeyInputPDU", role, length);
  }
  uint32_t OnReceiveMouseInputPDU(CSsRole* role, const uint8_t*, uint32_t length) override {
    ++input_calls_;
    Routed("OnReceiveMouseInputPDU");
    return Record("OnReceiveMouseInputPDU", role, length);
  }
  uint32_t OnReceiveKeyFramePDU(CSsRole* role, const uint8_t*, uint32_t length, uint32_t bound) override {
    Routed("OnReceiveKeyFramePDU");
    return Record("OnReceiveKeyFramePDU", role, length, bound);
  }
  void TrackControlInput(CSsRole* sharer, uint32_t refused, uint64_t sender) override {
    Routed("TrackControlInput");
    // Runs the base class's own handling and logs nothing, so tests see this operation through
    // on_routed and not through Calls(); an entry in results has no effect on it.
    CSsCtrlRoleOps::TrackControlInput(sharer, refused, sender);
  }
  uint32_t OnReceiveCursorBitmapPDU(CSsRole* role, CSsSharerCursorBitmapPDUSignal*) override {
    Routed("OnReceiveCursorBitmapPDU");
    return Record("OnReceiveCursorBitmapPDU", role);
  }
  uint32_t OnReceiveMouseMovePDU(CSsRole* role, CSsSharerCursorMovePDUSignal*) override {
    Routed("OnReceiveMouseMovePDU");
    return Record("OnReceiveMouseMovePDU", role);
  }
  uint32_t OnCoreCmd(CSsRole* role, uint16_t sub, uint64_t p1, uint64_t) override {
    Routed("OnCoreCmd");
    // Keeps the sub-command and the first parameter; the second one is dropped.
    return Record("OnCoreCmd", role, sub, p1);
  }
  uint32_t HandleAnnoAdd(CSsRole* role, MC_Reg_Edit*, uint32_t id, const void*, uint32_t laser) override {
    Routed("HandleAnnoAdd");
    return Record("HandleAnnoAdd", role, id, laser);
  }
  uint32_t HandleAnnoUpdate(CSsRole* role, const char*, const uint8_t*, uint32_t length, uint32_t flag) override {
    Routed("HandleAnnoUpdate");
    return Record("HandleAnnoUpdate", role, length, flag);
  }
  uint32_t HandleAnnoDelete(CSsRole* role, uint32_t id, uint32_t laser) override {
    Routed("HandleAnnoDelete");
    return Record("HandleAnnoDelete", role, id, laser);
  }

 private:
  // The role belongs to whoever asked for it, until DeleteRole. Its pointer stays in created even
  // after that.
  CSsRole* Make() {
    FakeRole* role = new FakeRole();
    created.push_back(role);
    return role;
  }
  void Routed(const char* op) {
    // An unset hook is skipped, as calling an empty std::function throws. mutex_ is not held here,
    // so the hook may call Calls() or Clear().
    if (on_routed) on_routed(op);
  }
  uint32_t Record(const char* op, CSsRole* role, uint64_t a = 0, uint64_t b = 0) {
    // Covers both the append and the lookup in results. Tests write results without this lock, so
    // they should set it before other threads start calling.
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back({op, role, a, b});
    const auto it = results.find(op);
    // The call is logged whatever it answers: with results["StopRole"] = 3 the entry is there and
    // the caller gets 3.
    return it != results.end() ? it->second : SS_OK;
  }

  std::mutex mutex_;
  std::vector<CtrlRoleOpCall> calls_;
  std::atomic<uint64_t> input_calls_{0};
};

// One notification. Numbers the notification does not supply are 0 and a missing text is empty.
struct CtrlSinkCall {
  std::string op;
  uint64_t a;
  uint64_t b;
  uint64_t c;
  std::string text;
};

// Some methods are logged under a descriptive name and not their own, so a filter must use the
// string passed to Add: onAsMsg3003 is found as "onAsCaptureState".
class RecordingAsSink : public IComponentASSink {
 public:
  std::vector<CtrlSinkCall> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  std::vector<CtrlSinkCall> Calls(const std::string& op) {
    std::vector<CtrlSinkCall> found;
    // Works on a copy, so the lock is not held while the entries are compared.
    for (const CtrlSinkCall& call : Calls()) {
      if (call.op == op) found.push_back(call);
    }
    return found;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
  }

  void onAsStateUpdate(uint32_t e, uint32_t s, uint32_t p, const void*, uint32_t) override {
    Add("onAsStateUpdate", e, s, p);
  }
  void onAsScreenDataUpdate(uint32_t e, uint32_t s, uint32_t p, const void*, uint32_t) override {
    Add("onAsScreenDataUpdate", e, s, p);
  }
  void onAsAnnotationBGUpdate(void* record) override {
    uint64_t value = 0;
    // Logs the first 8 bytes of the record as one number, so the record must be at least that
    // long.
    std::memcpy(&value, record, sizeof(value));
    Add("onAsAnnotationBGUpdate", value);
  }
  void onAsAnnotationDataUpdate(uint32_t e, uint32_t s, uint32_t p, const void*, uint32_t) override {
    Add("onAsAnnotationDataUpdate", e, s, p);
  }
  void onAsUserDefineMsg(uint32_t e, uint32_t s, uint32_t p, const void*, uint32_t) override {
    Add("onAsUserDefineMsg", e, s, p);
  }
  // The text is taken up to its terminating zero and must not be null; the length the caller gave
  // is logged separately as b.
  void onAsMsg3001(uint32_t v, const char* text, uint32_t length) override { Add("onAsEventTrack", v, length, 0, text); }
  // The first argument is dropped here and in the similar methods below, so a and b are the second
  // and third.
  void onAsMsg3003(uint32_t, uint32_t a, uint32_t b) override { Add("onAsCaptureState", a, b); }
  void onAsMsg3004(uint32_t, uint32_t a, uint32_t b) override { Add("onAsCapOsModuleRes", a, b); }
  void onAsMsg3008(uint32_t, uint32_t a, uint32_t b) override { Add("onAsPrivacyProtectState", a, b); }
  void onAsMsg3006(uint32_t, uint32_t a, uint32_t b) override { Add("onAsUserSelectDisplay", a, b); }
  void onAsMsg3007(uint32_t, uint32_t a, uint32_t b) override { Add("onAsUserSelected", a, b); }
  void onAsMsg3002(uint32_t v, const char* text, uint32_t length) override {
    Add("onAsEventTrackCode", v, length, 0, text);
  }
  // Answers null and leaves no entry in the log.
  void* onAsGetShareTokenInfo(void**) override { return nullptr; }
  void onAsUpdateScreenSize(uint32_t e, uint32_t f, int32_t s) override {
    Add("onAsUpdateScreenSize", e, f, static_cast<uint64_t>(s));
  }
  void onAsResetCapThread() override { Add("onAsResetCapThread"); }
  // Leaves the name buffer untouched and logs nothing.
  uint32_t onAsAnnotationGetUsername(uint32_t, char*) override { return 0; }
  void onAsAnnotDataUpdate(const void* data, uint32_t length, uint32_t type) override {
    // Built from pointer and length, so zero bytes inside the data are kept and the content
    // outlives the caller's buffer.
    std::string bytes(static_cast<const char*>(data), length);
    Add("onAsAnnotDataUpdate", length, type, 0, bytes);
  }
  uint32_t onAsAnnotMsgCallback(uint32_t msg, uint32_t ignored, uint32_t value, void*, uint32_t) override {
    Add("onAsAnnotMsgCallback", msg, ignored, value);
    // Answers 0 each time; unlike the role operations, the sink has no results a test can set.
    return 0;
  }
  void onAsScreenLock() override { Add("onAsScreenLock"); }

 private:
  void Add(const char* op, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0, const std::string& text = "") {
    // One lock for all notifications puts those from several threads into a single order.
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back({op, a, b, c, text});
  }
  std::mutex mutex_;
  std::vector<CtrlSinkCall> calls_;
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_CTRL_FAKES_H
