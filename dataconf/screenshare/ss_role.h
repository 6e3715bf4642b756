// CSsRole: the common base of the screen-share roles, the sharer (the local
// user shares a screen) and the viewers (one per remote sharing user). The
// component creates the roles and drives them from its thread. The base
// holds what both need:
// - the link to the session through its own CSsDispatcher;
// - the share state of the role's user in the component's CSsState;
// - the worker tasks, of which it runs two itself: DECODE (takes received
//   PDUs and decodes them, paced about every 5 ms) and MediaDot;
// - the frame ring (CSsFrameData) and the received-PDU ring (CSsPduBuffer);
// - the event track and remote-control bookkeeping (who holds control,
//   the sending of remote-control signals with redundancy);
// - the constant answers of the operations only one role implements.
//
// Threads: the component thread runs Init, the setters, remote control,
// the start and stop sequences and the destructor. The receive path calls
// HandleMspData / InsertPdu; the DECODE task GetPdu / ReleasePdu (the ring
// serialises them). Task loops run while m_dwTaskState is not 0 and their
// task has not been asked to stop.
//
// The base also owns the role's annotation layer (CSsAnnotation), forwards
// the annotation operations to it (ss_role_anno.cc) and answers the
// layer's callbacks through the dispatcher and the component callback.
//
// Not here yet: the render object and the engine adapter.
#ifndef DATACONF_SCREENSHARE_SS_ROLE_H
#define DATACONF_SCREENSHARE_SS_ROLE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "dataconf/mcs/mc_thread.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_event_track.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_media_dot_data.h"
#include "dataconf/screenshare/ss_pdu_buffer.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_state.h"
#include "dataconf/screenshare/ss_task.h"

class CSsDispatcher;
class CSsNetwork;
class CSsSessionData;

// Session data handed to a role; no operation of its own yet.
class CSsHandleSessionData {
 public:
  virtual ~CSsHandleSessionData() = default;
};

// Component callback categories the base sends.
constexpr uint32_t SS_CB_STATE = 20;
constexpr uint32_t SS_CB_FRAME_ALLOC = 50;
// Sub-codes of SS_CB_STATE.
constexpr uint64_t SS_CB_STATE_CONTROLLER = 3;
constexpr uint64_t SS_CB_STATE_VIEW = 10;
constexpr uint64_t SS_CB_STATE_FRAME_DATA = 12;
// A role could not set up its share (sharer) or its view (viewer); the
// record says at which stage.
constexpr uint64_t SHCBK_STATE_SHARE_INIT_FAIL = 12;

// Control actions.
constexpr uint32_t SS_CONTROL_RELEASE = 0;
constexpr uint32_t SS_CONTROL_GRANT = 1;

// The device type whose DECODE stop waits at most 60 s (others wait
// without limit), and the MediaDot stop's bound.
constexpr uint32_t SS_DEVICE_TYPE_BOUNDED_DECODE_STOP = 14;
constexpr uint32_t SS_DECODE_STOP_TIMEOUT_MS = 60000;
constexpr uint32_t SS_MEDIA_DOT_STOP_TIMEOUT_MS = 5000;
// DECODE pacing: an idle pass wakes every 5 ms, a busy one sleeps 3 ms.
constexpr uint32_t SS_DECODE_PERIOD_MS = 5;
constexpr uint32_t SS_DECODE_MIN_SLEEP_MS = 3;
constexpr uint32_t SS_DECODE_LOG_EVERY = 500;
constexpr uint32_t SS_STATS_REPORT_MS = 5000;

class CSsRole : public CSsTaskHandler, public CSsHandleSessionData, public CSsAnnoCB {
 public:
  CSsRole();
  // Waits for task loops that outlived their stop, then frees what the
  // role owns. The owner stops the role first: a loop still running here
  // would call into a derived role that is already gone.
  ~CSsRole() override;
  CSsRole(const CSsRole&) = delete;
  CSsRole& operator=(const CSsRole&) = delete;

  // ---- tasks ----
  // Type 1 runs DecodeTask and answers 1; others answer 0 (the roles run
  // their own types then).
  uint32_t HandleTask(uint32_t type) override;

  // Once per role, from the role's own Init. 0, 1202 for a missing network,
  // dispatcher, state map, DECODE task or event track (objects created
  // before stay with the role).
  virtual uint32_t Init(SsComponentCallback callback, uint32_t nodeId, CSsNetwork* network, CSsState* state,
                        uint32_t isSharer, uint64_t userId);

  // ---- each role's own ----
  virtual uint32_t RoleChange() = 0;
  virtual uint32_t Stop() = 0;
  virtual uint32_t ClearPrivilege() = 0;
  virtual uint32_t DecodeFrame() = 0;
  virtual uint32_t RenderFrame() = 0;
  virtual void PrintInfo() = 0;
  virtual uint32_t CheckFrameState() = 0;
  virtual void SetShareTokenId(const char* token) = 0;
  virtual uint32_t OnSetControler(uint64_t userNo, uint64_t value, uint32_t action, uint32_t a, uint32_t b) = 0;

  // ---- constant answers of what only one role implements ----
  virtual uint32_t Reset() { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t BeginAnno() { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t BeginAnno(uint32_t) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t EndAnno() { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t EndAnnoNew() { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t SetShareType(uint32_t) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t OnReceiveKeyFramePDU() { return SS_OK; }
  virtual uint32_t SetCpuDetectResult(uint32_t) { return 0xFFFFFFFFu; }
  virtual uint32_t GetDisplayCount(uint32_t*) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t GetDisplayInfo(uint32_t, void*) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t SetSharingDisplayIndex(uint32_t) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t UpdateAnnotBG() { return SS_OK; }
  virtual void UpdateDocId(uint32_t) {}
  virtual void HandleViewSizeChanged() {}
  virtual void UpdateMaxRecvBandwidth(uint32_t, uint32_t) {}
  virtual void SetExtraFrameTime(uint32_t) {}
  virtual void UpdateJBFrameBufferUsedLevel(uint32_t) {}
  virtual void TrackExpectFrameRateTimeout(uint32_t) {}
  virtual void SetAuxDotFrequence(uint32_t) {}
  virtual void EnableSuperResolution(uint32_t) {}
  virtual void TrackDecodeQos() {}
  virtual uint32_t ForwardToUserRole(uint32_t) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t ForwardToSharer(uint32_t, uint32_t) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t SetSharingCamera(uint32_t) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t GetSharingCamera(uint32_t*) { return SS_ERR_NOT_IMPLEMENTED; }
  virtual uint32_t ResetCapThread() { return SS_OK; }
  virtual uint32_t SetAnnotWindowAttribute(uint32_t) { return SS_ERR_NOT_IMPLEMENTED; }
  // A window message of the shared view (message, three parameters and a
  // fourth word). Only a viewer turns them into remote-control input; a
  // role that takes none answers 1213.
  virtual uint32_t HandleWndMsg(uint32_t, uint64_t, uint64_t, uint64_t, uint32_t) {
    return SS_ERR_NOT_IMPLEMENTED;
  }
  virtual uint32_t HandleCoreCmd(const uint8_t*, uint32_t) { return SS_OK; }

  // ---- annotation (ss_role_anno.cc) ----
  // Results of the layer from 1101 to 1200 are raised by 150 unless noted
  // (raw); most operations work only while the role user's share runs
  // (major state not 0) and answer 1206 otherwise. Without a layer they
  // answer 1206 (HitTest 0).
  virtual uint32_t InitResources(const DsResourceInput* records, uint32_t count);
  virtual uint32_t RegCustomerAnnot(const DsCustomTypeInput* records, uint32_t count);
  virtual uint32_t SetPen(int32_t type, const SsAnnoPen* pen, DsPenInfo* previous);
  virtual uint32_t SetBrush(const SsAnnoBrush* brush, DsBrushInfo* previous);
  virtual uint32_t CreateAnnotStart(uint32_t type, uint32_t subType, const DsPoint& point);
  virtual uint32_t NewAnnotData(void* record);
  // `id` receives the new annotation (0 when none); 1250 when not
  // cancelled and nothing was made. The raise rule does not apply.
  virtual uint32_t CreateAnnotDone(uint32_t cancel, uint32_t* id);
  virtual uint32_t AnnotTextCreate(const AnnotTextInfo* info, uint32_t* annotId);
  virtual uint32_t AnnotTextUpdate(uint32_t annotId, const AnnotTextInfo* info, bool delayDraw);
  virtual uint32_t AnnotTextGetInfo(uint32_t annotId, AnnotTextInfo* info);
  virtual uint32_t LaserPointerCreate(DsSize size, bool bLocal, uint16_t localIndex, int32_t picFormat,
                                      const uint8_t* pData, int32_t dataLen, int32_t width, int32_t height,
                                      DsPoint anchor);
  virtual uint32_t LaserPointerMove(DsPoint point);
  virtual uint32_t LaserPointerStop();
  // Always 0; `hit` receives the layer's answer (0 without a layer).
  virtual uint32_t HitTest(DsPoint point, int32_t hitMode, uint32_t userNo, int32_t& hitCode, uint16_t& annotType,
                           uint32_t& hit);
  virtual uint32_t HitTestRect(DsRect* rect, int32_t hitMode, uint32_t userId, const uint32_t** ids,
                               uint32_t* count);
  virtual uint32_t HitTestRectByUserNo(DsRect* rect, int32_t hitMode, uint64_t userNo, const uint32_t** ids,
                                       uint32_t* count);
  virtual uint32_t HitTestLine(DsPoint start, DsPoint end, int32_t hitMode, uint64_t userNo, const uint32_t** ids,
                               uint32_t* count);
  virtual uint32_t SelectStart(DsPoint point);
  virtual uint32_t SelectUpdate(DsPoint point);
  virtual uint32_t SelectDone();
  virtual uint32_t SelectAnnot(uint32_t annotId);
  virtual uint32_t SelectAnnots(const uint32_t* ids, int32_t count, int32_t selectType, uint32_t userNo,
                                bool delayDraw);
  virtual uint32_t UnSelectAnnot(uint32_t annotId);
  virtual uint32_t UnSelectAnnots(const uint32_t* ids, int32_t count, bool delayDraw);
  virtual uint32_t DeleteAnnot(uint32_t annotId);
  virtual uint32_t DeleteAnnots(const uint32_t* ids, int32_t count);
  virtual uint32_t DeleteAllAnoots();
  virtual uint32_t GetAnnotInfo(uint32_t annotId, DsAnnotInfo* info);
  virtual uint32_t EditAnnotStart(const uint32_t* ids, int32_t count, uint32_t grabbedId, uint32_t editType,
                                  DsPoint point);
  virtual uint32_t EditAnnotUpdate(DsPoint point);
  virtual uint32_t EditAnnotDone(uint32_t cancel);
  virtual uint32_t SetAnnoNameDisplayCtrl(bool display);
  virtual uint32_t IsExistAnnoDets(bool* exists);
  uint32_t AddAnnotNameDisplay(SsAnnoNameRecord* info);
  void UpdateAnnoOwnerWnd(void* ownerWnd);
  // Annotations of other users, from the session (raw results, 0 without
  // a layer).
  uint32_t HandleAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t annotId, const void* archive,
                         uint32_t isLaser);
  uint32_t HandleAnnoUpdate(const char* editName, const uint8_t* data, uint32_t length, uint32_t reload);
  uint32_t HandleAnnoDelete(uint32_t annotId, uint32_t isLaser);
  uint32_t GetAnnoDocId() const;
  // The registry root key of the sharer's annotation document: 0, or 1202
  // without dispatcher or layer.
  uint32_t CreatAnnoRootKey(uint64_t sharerUserNo);
  CSsAnnotation* GetAnnotation() const { return m_pAnno; }

  // ---- CSsAnnoCB ----
  MC_Reg_Edit* CreateAnnotEdit(uint64_t sharerUserNo, uint32_t pageId, uint32_t annotId) override;
  uint32_t DeleteAnnotEdit(uint64_t sharerUserNo, uint32_t pageId, uint32_t annotId) override;
  void SendEditData(uint64_t sharerUserNo, uint32_t pageId, uint32_t annotId, const uint8_t* data, uint32_t size,
                    uint32_t begin, uint32_t end) override;
  uint32_t OnAnnoGetUserName(void* first, void* second) override;
  uint32_t OnAnnoAddAnnotNameDisPlay(SsAnnoNameRecord* info) override;

  // ---- received PDUs ----
  // Types 3 to 6 are stored (1 when stored, 0 otherwise); others are
  // logged and dropped (0). Any length and content: the bytes are copied.
  virtual uint32_t HandleMspData(uint32_t type, const uint8_t* data, uint32_t size);
  // Creates the ring for `count` slots at the first PDU. The ring's result;
  // 1215 when the ring could not be created. The received count grows
  // whatever the outcome.
  uint32_t InsertPdu(const SsPduInput& pdu, uint32_t count, int& discarded);
  SsPduSlot* GetPdu();
  void ReleasePdu(SsPduSlot* pdu);
  void ResetPduCount();
  void PrintDecodeLog();
  uint32_t GetRecvPduCount() const { return m_dwRecvPduCount.load(); }
  uint32_t GetDecodePduCount() const { return m_dwDecodePduCount.load(); }
  CSsPduBuffer* GetPduBuffer() const { return m_pPduBuffer.load(); }

  // ---- frame ring ----
  uint32_t InitFrameData(const SsFrameSlot& frameInfo, uint32_t pduCount, uint32_t isSharer);
  void UninitFrameData();
  static int RenderUpdateCallback(void* context, int param);
  CSsFrameData* GetFrameData() const { return m_pFrameData; }

  // ---- events ----
  void SetFrameUpdateEvent() { m_frameUpdateEvent.set(); }
  void ResetFrameUpdateEvent() { m_frameUpdateEvent.reset(); }
  uint32_t WaitForFrameUpdateEvent(uint32_t ms) { return static_cast<uint32_t>(m_frameUpdateEvent.wait(ms)); }
  void SetAnnoUpdateEvent() { m_annoUpdateEvent.set(); }
  void ResetAnnoUpdateEvent() { m_annoUpdateEvent.reset(); }
  uint32_t WaitForAnnoUpdateEvent(uint32_t ms) { return static_cast<uint32_t>(m_annoUpdateEvent.wait(ms)); }
  void SetStopEvent() { m_stopEvent.set(); }
  void ResetStopEvent() { m_stopEvent.reset(); }
  // The annotation layer drew: flag it and wake the drawing loop.
  void OnAnnoSurfaceUpdate() override;

  // ---- share state of the role user ----
  // Also the annotation layer's sharing user.
  void SetUserNo(uint64_t userNo);
  uint64_t GetUserNo() const { return m_qwUserNo.load(); }
  void SetPPI(uint32_t ppi);
  uint32_t SetSize(uint64_t size);
  uint32_t SetMajorState(uint32_t state);
  uint32_t SetSubState(uint32_t state);
  void GetShareState(uint32_t& type, uint32_t& major, uint32_t& sub);
  void GetShareState(SsShareState& record);
  uint32_t GetMajorState();
  uint32_t GetSubState();
  uint32_t GetShareType();
  bool IsMajorStateSet();

  // ---- tasks of the base ----
  uint32_t StartDecodeHandler();
  uint32_t StopDecodeHandler();
  uint32_t StartMediaDotHandler();
  uint32_t StopMediaDotHandler();
  void DecodeTask();
  // True while the loops of this role should go on: the task state is not
  // 0 and, on `task`'s own thread, the task was not asked to stop.
  bool KeepRunning(const CSsTask* task) const;
  void SetTaskState(uint32_t state) { m_dwTaskState.store(state); }
  uint32_t GetTaskState() const { return m_dwTaskState.load(); }

  // ---- remote control ----
  uint32_t SetControlPrivilege(uint64_t userNo, uint64_t value, uint32_t action, uint32_t a, uint32_t b);
  uint32_t SetControler(uint64_t userNo, uint64_t value, uint32_t action, uint32_t a, uint32_t b);
  bool HasControlPrivilege(uint64_t userNo) const;
  uint64_t GetControlUser() const { return m_controlPair[0].load(); }
  // Sends `signal` 1 + `redundancy` times: 0 when any send answered 0,
  // else the latest send's result; 1202 without dispatcher or signal.
  uint32_t SendPDURemoteControl(CSsSessionData* signal, uint32_t redundancy);
  uint32_t GetControlPduSent() const { return m_dwControlPduSent.load(); }
  void AddKeyInputReceived() { ++m_dwKeyInputRecv; }
  void AddMouseInputReceived() { ++m_dwMouseInputRecv; }

  // ---- event track ----
  void TrackStartReq(uint32_t result);
  void TrackStart(uint32_t result);
  void TrackStop(uint32_t result, uint32_t x1, uint32_t x2, uint32_t x3);
  void TrackReset(uint32_t result, uint32_t value);
  void TrackBeginAnno(uint32_t result, uint32_t background);
  void TrackEndAnno(uint32_t result);
  void TrackViewStart(uint32_t result);
  void TrackViewStop(uint32_t result, uint32_t x1, uint32_t x2, uint32_t x3);
  void TrackViewBeginAnno(uint32_t result);
  void TrackViewEndAnno(uint32_t result);
  void TrackCapInterrupted(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
  virtual void TrackBdisplayAnnoName(uint32_t value);
  CSsEventTrack* GetEventTrack() const { return m_pTrack; }
  MediaDotData* GetMediaDotData() const { return m_pMediaDotData; }

  // ---- identity and devices ----
  void OnUserLoginId(const char* loginId);
  void SetDeviceDescriptor(uint32_t descriptor) { m_dwDevice = descriptor; }
  uint32_t GetDeviceType() const { return m_dwDevice >> 16; }
  uint32_t GetNodeId() const { return m_dwNodeId; }
  CSsDispatcher* GetDispatcher() const { return m_pDispatcher; }
  CSsTask* GetDecodeTask() const { return m_pTaskDecode; }
  CSsTask* GetMediaDotTask() const { return m_pTaskMediaDot; }
  uint32_t IsAnnoChanged() const { return m_bAnnoChanged.load(); }
  void ClearAnnoChanged() { m_bAnnoChanged.store(0); }

 protected:
  // Stores the token and copies it into the event track.
  void StoreShareTokenId(const char* token);
  // The component callback, if any: its result, else 0.
  uint32_t Notify(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data, uint64_t length);
  // Starts `*slot` (created with `type` when missing) named `name`.
  uint32_t StartTaskOf(CSsTask*& slot, uint32_t type, const char* name);

  std::atomic<uint64_t> m_controlPair[2];  // controlling user, its value
  CSsState* m_pState = nullptr;
  std::atomic<CSsPduBuffer*> m_pPduBuffer{nullptr};
  CSsFrameData* m_pFrameData = nullptr;
  CSsDispatcher* m_pDispatcher = nullptr;
  CSsAnnotation* m_pAnno = nullptr;
  uint32_t m_dwNodeId = 0;
  std::atomic<uint64_t> m_qwUserNo{0};
  SsComponentCallback m_pCallback = nullptr;
  uint32_t m_bDynamicBg = 1;
  uint32_t m_bUSGDynamicBg = 0;
  uint32_t m_bHaveOldTypeUser = 0;
  uint32_t m_bSettingDynamicBg = 0;
  uint32_t m_bAnnoBeginDynamicBgCap = 0;
  std::atomic<uint32_t> m_dwTaskState{SS_TASK_STATE_NULL};
  CSsTask* m_pTaskEncode = nullptr;
  CSsTask* m_pTaskDecode = nullptr;
  CSsTask* m_pTaskRender = nullptr;
  CSsTask* m_pTaskMediaDot = nullptr;
  MC_Event m_frameUpdateEvent;
  MC_Event m_annoUpdateEvent;
  uint32_t m_dwDevice = 0;  // high 16 bits: device type
  std::atomic<uint32_t> m_bAnnoChanged{0};
  std::atomic<uint32_t> m_dwRecvPduCount{0};
  std::atomic<uint32_t> m_dwDecodePduCount{0};
  CSsEventTrack* m_pTrack = nullptr;
  MediaDotData* m_pMediaDotData = nullptr;  // the role's statistics record
  // Tick of an awaited annotation-background key frame (0: none); the
  // RENDER task reads it while the component's thread sets it.
  std::atomic<uint32_t> m_dwAnnoBgUpdateTime{0};
  std::string m_shareTokenId;
  std::string m_loginId;
  uint32_t m_continueBlackDetectCount = 0;
  std::atomic<uint32_t> m_dwControlPduSent{0};
  std::atomic<uint32_t> m_dwKeyInputRecv{0};
  std::atomic<uint32_t> m_dwMouseInputRecv{0};
  std::atomic<uint32_t> m_dwLastControlReport{0};
  MC_Event m_stopEvent;

 private:
  // True while the role user's share runs (the gate of most annotation
  // operations).
  bool AnnoShareRunning();
  // Serialises the lazy creation of the PDU ring.
  std::mutex m_pduRingMutex;
};

#endif  // DATACONF_SCREENSHARE_SS_ROLE_H
