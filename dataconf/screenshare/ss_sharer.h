// CSsRoleSharer: the sending side of a screen share. The component creates
// one and drives it from its thread. It owns what lies between the pictures
// the application pushes into the capture manager and the video engine:
// the capture object (CSsCapExternal), the frame ring of the role base, the
// encoder (CSsEncoderQel) and the worker tasks:
// - "ENCODE" paces at the share's frame rate: each pass asks the key-frame
//   limiter for the frame type, lets the capture copy the newest picture
//   into the ring, drops black pictures (all but every tenth of a run) and
//   hands the slot to the encoder, which feeds the engine's capture; the
//   engine's encoder channel is where the auxiliary up stream takes the
//   encoded frames from, announced with COMPT_MSG_AS_ON_START_AUX;
// - "DECODE" (the base's) and "MediaDot" (statistics once a second);
// - "RENDER" while the sharer annotates its own screen;
// - "CASTSCREEN" on a meeting-room device (device type 14): the sharer's
//   local cast-screen view. Each ENCODE pass copies the picture it encodes
//   into the cast frame ring while the application has the view switched
//   on (property 42); the task draws the newest one with the local cursor
//   (the cast cursor player, fed by the application's pointer positions)
//   into the cast render, from which the application pulls it with the
//   screen-data query.
//
// Around that road: the start, stop and restart sequences with their step
// journals, the codec fall-back when the encoder cannot start, the
// engine's messages (switch to the software encoder, forced key frames,
// bandwidth), display changes, remote-control input and the CPU verdict.
// The cursor sender Init makes sends the application's pointer positions
// to the viewers.
//
// Not in this system: input injection. No remote-control player or input
// simulator is made (a test may attach its own), so received key and mouse
// PDUs are counted, tracked and answered 1202.
//
// Threads: the component's thread runs every public operation unless noted;
// the ENCODE, MediaDot and CASTSCREEN tasks run their loops; the engine's
// message threads call EncodeMsgCallBack. m_pCap, m_pEncoder and the frame
// ring are created before the tasks start and released only after StopTask
// joined them; the cast-screen objects are made before the first start and
// kept until the sharer goes. The words the loops read while others write
// them are atomic.
#ifndef DATACONF_SCREENSHARE_SS_SHARER_H
#define DATACONF_SCREENSHARE_SS_SHARER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dataconf/screenshare/ss_capture.h"
#include "dataconf/screenshare/ss_cast_render.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_encoder.h"
#include "dataconf/screenshare/ss_key_frame_limit.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_role.h"

// Result codes of the sharer besides the common ones.
constexpr uint32_t SS_ERR_N0_CHANGE = 1222;
constexpr uint32_t SS_ERR_ENC_START_FAILED = 15728645;  // 0xF00005
// The meeting-room device type, whose pictures may arrive as textures.
constexpr uint32_t SS_DEVICE_TYPE_MEETING_ROOM = 14;
constexpr uint32_t SS_NODE_HIGH_MASK = 0xFFFF0000u;
// An address as a number for log lines.
inline unsigned long long SsLogPtr(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }
inline const char* SsSharerBool(bool value) { return value ? "true" : "false"; }

// Sink channels and messages of the sharer.
constexpr uint32_t SS_CB_SHARE_STATE = 20;
constexpr uint64_t SHCBK_STATE_SHARINGSTATE = 1;
constexpr uint64_t SHCBK_STATE_CAPTURE_TYPE = 7;
constexpr uint64_t SHCBK_STATE_START_SHARE = 11;
constexpr uint32_t SS_CB_USER_DEFINED = 50;
constexpr uint32_t SS_CB_SHARE_STRATEGY = 94;
constexpr uint32_t SS_CB_USER_STOP = 96;
constexpr uint32_t SS_CB_UPDATE_SHARE_DATA = 98;
constexpr uint32_t SS_CB_START_AUX = 100;
constexpr uint32_t SS_CB_STOP_AUX = 101;
constexpr uint64_t SS_MSG_UPDATE_SHARE_DATA = 2171;  // COMPT_MSG_AS_ON_UPDATE_SHARE_DATA
constexpr uint64_t SS_MSG_START_AUX = 2176;          // COMPT_MSG_AS_ON_START_AUX
constexpr uint64_t SS_MSG_STOP_AUX = 2177;           // COMPT_MSG_AS_ON_STOP_AUX
// Motion types of the shared content; 1 and 2 switch black filtering off.
constexpr uint32_t MOTION_TYPE_NORMAL = 0;
constexpr uint32_t MOTION_TYPE_PPT = 2;
// Engine messages the encoder's callback knows.
constexpr uint32_t SS_ENC_MSG_IDR_RECIEVE = 3;
constexpr uint32_t SS_ENC_MSG_TMMBR = 6;
constexpr uint32_t SS_ENC_MSG_CHANGE_TO_SOFTENCODER = 9;
constexpr uint32_t SS_ENC_MSG_CAMERA_UNPLUGGED = 10;
constexpr uint32_t SS_ENC_MSG_FORCE_KEY_FRAME = 11;
// ENCODE pacing.
constexpr uint32_t SS_ENCODE_MIN_SLEEP_MS = 3;
constexpr uint32_t SS_ENCODE_IDLE_INTERVAL_MS = 30;
constexpr uint32_t SS_ENCODE_FRAME_WAIT_MS = 30;
constexpr uint32_t SS_BLACK_SEND_EVERY = 10;
constexpr uint32_t SS_INPUT_EVENTS_APPLIED = 6;
constexpr uint32_t SS_CTRL_TRACK_INTERVAL_MS = 5000;
// Records of refused remote-control input: a burst of this many, then one
// more each refill period. A peer flooding input cannot flood the
// application; every record carries the running totals, so a record left
// out is made good by the next one.
constexpr uint32_t SS_CTRL_REFUSAL_REPORT_BURST = 16;
constexpr uint32_t SS_CTRL_REFUSAL_REPORT_REFILL_MS = 250;

// What the application learns of the local share (GetShareData).
struct ShareDataInfo {
  uint32_t codecType;
  uint32_t frameRate;
  uint8_t svcLevel;
  uint16_t width;
  uint16_t height;
  uint16_t maxBitRate;
  uint32_t ppiX;
  uint32_t ppiY;
  uint32_t majorState;
  uint32_t subState;
  uint32_t shareType;
};

// The announcement of the encoder channel (COMPT_MSG_AS_ON_START_AUX), 40
// bytes; PrepareAuxShare hands back its first three fields.
struct AuxStreamInfo {
  uint32_t codecType;
  uint8_t payloadType;
  uint8_t pad[3];
  uint64_t encChannel;
  uint8_t reserved[16];
  uint64_t userNo;
};
static_assert(sizeof(AuxStreamInfo) == 40, "AuxStreamInfo is 40 bytes");

// Remote-control records handed to the players.
struct ControlKeyRecord {
  uint32_t flag;
  uint8_t keyCode;
  uint8_t seq;
  uint16_t timestamp;
};
struct ControlMouseRecord {
  int32_t x;
  int32_t y;
  uint32_t flag;
  uint32_t data;
  uint8_t seq;
  uint8_t zero;
  uint16_t timestamp;
};
static_assert(sizeof(ControlKeyRecord) == 8 && sizeof(ControlMouseRecord) == 20, "control record sizes");
constexpr uint32_t SS_CTRL_RECORD_MOUSE = 3;
constexpr uint32_t SS_CTRL_RECORD_KEY = 4;

// The players call the sharer back when a record is due.
class CSsPlayerCallback {
 public:
  virtual ~CSsPlayerCallback() = default;
  virtual void OnControlCursorPlay(const ControlMouseRecord& record) = 0;
  virtual void OnControlKeyPlay(const ControlKeyRecord& record) = 0;
  virtual void OnPlayerEnd() {}
};

// Interfaces the sharer holds for remote control; this system builds none
// of them (the platform owns input injection).
class CSsInputSimulator {
 public:
  virtual ~CSsInputSimulator() = default;
  virtual int32_t MouseAction(uint32_t flag, int32_t x, int32_t y, uint32_t data, uint32_t absolute) = 0;
  virtual int32_t KeyAction(uint32_t flag, uint8_t keyCode) = 0;
};
class CSsControlPlayer {
 public:
  virtual ~CSsControlPlayer() = default;
  virtual void Input(uint32_t kind, const void* record, uint32_t length) = 0;
};

// The sharer's cursor sender: Init makes one that sends the application's
// pointer positions through the role's dispatcher (CSsSharerCursor); tests
// may attach their own.
class CSsCursorSender {
 public:
  virtual ~CSsCursorSender() = default;
  virtual void SetDisplayOrigin(int32_t x, int32_t y) = 0;
  virtual uint32_t Start(uint32_t flag) = 0;
  virtual uint32_t OnPicture() = 0;
  virtual void SetScaleFactor(double x, double y) = 0;
  // A position in the cast picture's pixels; the dispatch result.
  virtual uint32_t SendPosition(uint32_t, int16_t, int16_t) { return 0; }
  // While paused (annotating) positions are not sent.
  virtual void SetCursorPauseSendFlag(bool) {}
};

// The cursor sender over CSsCursor: positions go out as cursor-move
// signals through `dispatcher` (not owned; null sends nothing).
class CSsSharerCursor : public CSsCursorSender {
 public:
  explicit CSsSharerCursor(CSsDispatcher* dispatcher) : cursor_(dispatcher) {}
  void SetDisplayOrigin(int32_t x, int32_t y) override {
    cursor_.displayOrigin[0] = x;
    cursor_.displayOrigin[1] = y;
  }
  uint32_t Start(uint32_t) override { return 0; }
  uint32_t OnPicture() override { return 0; }
  void SetScaleFactor(double, double) override {}
  uint32_t SendPosition(uint32_t shape, int16_t x, int16_t y) override { return cursor_.SendPosition(shape, x, y); }
  void SetCursorPauseSendFlag(bool flag) override { cursor_.SetCursorPauseSendFlag(flag); }
  const CSsCursor& Cursor() const { return cursor_; }

 private:
  CSsCursor cursor_;
};

// The cast picture's size as one word (width low, height high).
struct SsCastSize {
  uint32_t width;
  uint32_t height;
};
inline uint64_t SsPackCastSize(uint32_t width, uint32_t height) {
  return static_cast<uint64_t>(width) | (static_cast<uint64_t>(height) << 32);
}
inline SsCastSize SsUnpackCastSize(uint64_t word) {
  return SsCastSize{static_cast<uint32_t>(word), static_cast<uint32_t>(word >> 32)};
}

// The RENDER loop: about 60 passes a second, a drawing at most every
// 201 ms without an annotation update.
constexpr uint32_t SS_SHARER_RENDER_PERIOD_MS = 17;
constexpr uint32_t SS_SHARER_RENDER_BUSY_MS = 15;
constexpr uint32_t SS_SHARER_RENDER_MIN_SLEEP_MS = 3;
constexpr uint32_t SS_SHARER_RENDER_REDRAW_MS = 201;
constexpr uint32_t SS_SHARER_RENDER_PRINT_MS = 5000;
// A capture whose frame count stands still this long has stalled (ms).
constexpr uint32_t SS_CAPTURE_STALL_MS = 1501;
constexpr uint32_t SS_TEXTURE_RATE_WINDOW_MS = 1001;
constexpr uint32_t SS_MOUSE_LOG_EVERY = 100;
// Share type whose view is attached outside annotation.
constexpr uint32_t SS_SHARE_TYPE_VIEW_ATTACHED = 3;
// The BMP file written by SavePic: 14 + 40 header bytes, 32-bit pixels.
constexpr uint32_t SS_BMP_HEADER_SIZE = 54;

// Pure rules of the sharer, kept apart so they can be checked alone.
// Frame rate reported by GetShareData for the codec's MFS and MBPS.
uint32_t SsShareDataFrameRate(uint32_t mfs, uint32_t mbps);
// The capture's maximum rate clamped to 1..30.
uint32_t SsClampMaxFrameRate(uint32_t rate);
// The ENCODE interval of a rate (30 ms for 0).
uint32_t SsEncodeInterval(uint32_t rate);
// How long an ENCODE pass sleeps after `elapsed` ms of an `interval`.
uint32_t SsEncodeSleep(uint32_t elapsed, uint32_t interval);
// How long a RENDER (or cast-screen) pass sleeps after `elapsed` ms.
uint32_t SsRenderSleep(uint32_t elapsed);
// Writes `frame` (I420 when its format is 4, else 32-bit pixels) to `path`
// as a top-down 32-bit BMP file. 0, 1201 (memory, conversion, file, a
// size the file cannot hold), 1202 (missing path, frame or pixels, or a
// buffer too short for the frame's size).
uint32_t SsSaveFrameAsBmp(const char* path, const SsFrameSlot* frame);
// The frame rate after a CPU verdict (0 keep, 1 raise, 2 halve).
uint32_t SsCpuVerdictRate(uint32_t verdict, uint32_t oldRate, uint32_t maxRate);

// Where the stream identifier's random bits come from: OpenSSL's private
// generator unless a test installed another (null returns to OpenSSL).
typedef int (*SsPrivRandFn)(unsigned char* buffer, int length);
void SsSharerSetPrivRand(SsPrivRandFn fn);

class CSsRoleSharer : public CSsRole, public CSsKeyFrameLimit, public CSsPlayerCallback {
 public:
  CSsRoleSharer();
  ~CSsRoleSharer() override;

  // ---- object and share data ----
  // 0 always: a failing base leaves members null and the operations that
  // need them answer 1202 or 1206.
  using CSsRole::Init;
  virtual uint32_t Init(SsComponentCallback callback, uint32_t nodeId, CSsNetwork* network, CSsState* state,
                        uint64_t userId);
  uint32_t RoleChange() override;
  void SetSinkContext(uint32_t context1, uint32_t context2);
  virtual uint32_t GetShareData(ShareDataInfo* out, uint32_t flag);
  virtual uint32_t UpdateShare();
  uint32_t SendStateIndSingnal(const SsShareState& record);

  // ---- preparation and tasks ----
  uint32_t PrepareShare(uint32_t redundant);
  uint32_t InitCap(SsFrameSlot* frameInfo);
  uint32_t CheckShareState();
  uint32_t StartCap();
  uint32_t InitEncoder(uint32_t redundant);
  uint32_t StartTask();
  uint32_t StopTask(uint32_t trackFlag, uint32_t flushFlag);
  uint32_t StartEncodeHandler();
  uint32_t StopEncodeHandler();
  uint32_t StartCursorHandler();
  uint32_t StopCursorHandler();
  uint32_t Pause();
  uint32_t PauseTask();
  uint32_t ResumeTask();
  uint32_t StopCap();
  uint32_t UninitEncoder();
  uint32_t UninitCap();
  void SetCaptureUpdateEvent();

  // ---- start, stop, reset ----
  virtual uint32_t PrepareAuxShare(AuxStreamInfo* out);
  virtual uint32_t StartAuxShare();
  uint32_t Stop() override { return Stop(0); }
  uint32_t Stop(int sendSignal);
  uint32_t Reset() override { return Reset(0); }
  // The sharer's own view sends no input: window messages answer 1201.
  uint32_t HandleWndMsg(uint32_t, uint64_t, uint64_t, uint64_t, uint32_t) override {
    return SS_ERR_MISSING;
  }
  uint32_t Reset(uint32_t reason);
  uint32_t ResetToH265();
  uint32_t ResetH264Share(uint32_t flag);
  uint32_t ResetH265Share(uint32_t flag);
  virtual void RefreshShareStrategy();
  uint32_t ReSetEncodeType();
  uint32_t RefreshEncodeInfo();
  bool IsMonitorExisted();
  uint32_t SendStartSingnal(uint32_t needCallback);
  uint32_t SendStopSingnal();
  void NotifyStartAuxInfo();
  void NotifyStopAuxInfo();
  uint32_t StartShare(uint32_t flag);
  uint32_t StopShare();
  uint32_t StopShare(uint32_t majorState, uint32_t flag);
  uint32_t PrepareAux();
  uint32_t StartAux();
  void CallBackCurrentState();

  // ---- annotation start and end (component thread) ----
  // Pauses the share and its capture, starts the annotation layer over the
  // newest captured picture and starts the RENDER task. 1206 without a
  // share, 0 when already annotating, 1202 without a layer, otherwise the
  // render task's start result (other failures are only logged).
  uint32_t BeginAnno() override;
  // The same without the state test; sets the sub state on success.
  uint32_t BeginAnno(uint32_t annotatingUser) override;
  // Ends annotation and resumes the share. 1206 without a share, 0 when not
  // annotating; otherwise the last result of resume, layer end, session end.
  uint32_t EndAnno() override { return EndAnno(0); }
  uint32_t EndAnno(uint32_t sendSignal);
  // The end without the state test (the component's end of a user's
  // annotation).
  uint32_t EndAnnoNew() override { return EndAnnoNew(0); }
  uint32_t EndAnnoNew(uint32_t sendSignal);
  uint32_t SendStartAnnoSingnal();
  uint32_t SendStopAnnoSingnal();
  uint32_t GetAnnoBeginDynamicBgCap() const { return m_bAnnoBeginDynamicBgCap; }

  // ---- view, render task, pictures, capture events ----
  uint32_t AttachWnd(void* view);
  uint32_t DetachWnd(uint32_t reset);
  uint32_t InitRender();
  uint32_t UninitRender(uint32_t reset);
  uint32_t StartRenderHandler();
  uint32_t StopRenderHandler();
  CSsRender* NewDerivedRender(CSsRender* old, uint64_t userNo);
  // The screen-data query: on a meeting-room device the cast-screen view's
  // picture (copied into the record's buffer), else the annotation render's
  // answer. 1202 without a render.
  uint32_t GetScreenData(SsScreenDataRecord* record);
  uint32_t GetLockScreenData();
  uint32_t GetScreenDataSize();
  uint32_t FlushScreenData();
  void SetBgColor(uint32_t colour);
  // Saves the newest shared picture (the annotated one while annotating).
  uint32_t OnSaveAsPic(const char* path);
  uint32_t SavePic(const char* path, const SsFrameSlot* frame);
  uint32_t OnSaveAnnoChannelPic(const char* path);
  void ViewCaptureUpdateData(uint32_t width, uint32_t height, uint32_t bitCount, uint32_t lineOffset,
                             const void* data, uint32_t length);
  uint32_t ResolutionChanged(uint32_t width, uint32_t height, uint32_t bitCount);
  void CapRotationChanged();
  uint32_t UpdateAnnotBG() override { return SS_OK; }
  void RenderTask();
  void PrintRenderInfo();
  // One pass of the RENDER loop with its pacing (the loop's body).
  void RenderPass(uint32_t* lastPrint);
  void SetRenderSizeChanged() { renderSizeChanged.store(1); }
  uint32_t GetRenderTaskState() const { return m_dwTaskStateRender.load(); }

  // ---- cast-screen view (meeting-room device) ----
  void SetCSRendering(bool on);
  bool GetCSRendering() const { return castRendering.load(); }
  uint32_t InitRenderFrameData(const SsFrameSlot& frameInfo);
  // The preparation's part on a meeting-room device: the cast frame ring
  // sized from `frameInfo`, the cast render and the cast cursor player. 0,
  // or the failing step's code (a missing player is only logged).
  uint32_t PrepareCastScreen(const SsFrameSlot& frameInfo);
  uint32_t InitCastScreenRender();
  // Starts the CASTSCREEN task and the cast cursor player on a meeting-room
  // device whose view was prepared: 0 (also when there is nothing to
  // start), or the task's start failure. Component thread.
  uint32_t StartCastScreenHandler();
  // Stops the task (it must already have been told by castRenderTaskState)
  // and the cast cursor player. 0. Component thread.
  uint32_t StopCastScreenHandler();
  void CastScreenRenderTask();
  uint32_t CastScreenRenderFrame();
  static int CastScreenRenderFrameCallBack(void* owner, int value);
  void PrintCastScreenRenderInfo();
  // Copies `picture` (held by the caller) into the cast frame ring when the
  // view is prepared and switched on. ENCODE thread.
  void CastPicture(const SsFrameSlot& picture);
  CSsFrameData* GetCastFrameData() const { return castFrameData; }
  CSsRender* GetCastScreenRender() const { return m_pCastScreenRender; }
  CSsTask* GetCastScreenTask() const { return m_pTaskCastScreen; }
  uint32_t GetCastRenderTaskState() const { return castRenderTaskState.load(); }

  // ---- inputs from the application ----
  void UpdateMouseInfo(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t cursorId);
  void ViewUpdateYuvData(uint32_t width, uint32_t height, const uint8_t* const planes[3], const uint32_t lengths[3],
                         const uint32_t rowStrides[3], const uint32_t pixelStrides[3], uint32_t planeCount);
  uint32_t UpdateViewTextureId(void* context, uint32_t textureId, uint32_t width, uint32_t height);
  void SetViewDataUpdateMethod(uint32_t method);
  void SetExternalCameraType(int32_t type);
  void SetExternalCameraId(int32_t id);
  void UpdateCastResolution(uint32_t width, uint32_t height);
  uint32_t SetAnnoWndState(uint32_t show);
  void SetDynamicBg(uint32_t flag);
  virtual void SetHaveOldTypeUser(uint32_t flag);
  virtual void SetUSGDynamicBg(uint32_t flag);
  bool WaitForCaptureUpdateEvent(uint32_t timeOut);
  void ResetCaptureUpdateEvent();
  // The capture-stall detector: true while frames arrive (or the detector
  // starts over), false once the count stood still 1501 ms.
  bool CheckFrameState(uint32_t reset);
  void SetAuxDotFrequence(uint32_t value) override;
  // The cast picture's size, taken whole.
  SsCastSize GetCastSize() const { return SsUnpackCastSize(m_castSize.load()); }
  uint32_t GetCastWidth() const { return GetCastSize().width; }
  uint32_t GetCastHeight() const { return GetCastSize().height; }
  uint32_t GetDynamicBg() const { return m_bDynamicBg; }

  // ---- ENCODE ----
  uint32_t HandleTask(uint32_t type) override;
  void EncodeTask();
  // One pass of the ENCODE loop: pacing, a rate change, one Encode.
  // `interval` is the loop's current interval in ms.
  void EncodePass(uint32_t* interval);
  uint32_t Encode();
  SsFrameSlot* EncodeFrame(uint32_t frameType, uint32_t mode);
  uint32_t BlackScreenDetect(const SsFrameSlot* slot);
  void MediaEncDotTask();
  void TrackEncodeQos();
  uint32_t GetEncodeParams(SsEncodeParam* out);
  void GetMonitorWidthAndHight(uint32_t* width, uint32_t* height);

  // ---- engine messages ----
  static int32_t EncodeMsgCallBack(uint64_t sharer, uint32_t msg, void* data);
  void ChangeToSoftEncoder(uint32_t errorCode);
  void RTSPForceKeyFrame(uint32_t type);
  void SetSenderTmmbr(uint32_t limit) { m_senderTmmbr.store(limit); }
  static void ShareMsgCallBack(void* context, uint32_t msg);
  void UpdateMobileMaxFrameRate(uint32_t rate);
  void OnSetFrameRate(uint32_t) {}
  void OnSetFrameRateShareType3(uint32_t) {}

  // ---- display, remote control, load ----
  uint32_t HandleDisplayEvent(uint32_t eventId, uint32_t value1, uint32_t value2);
  uint32_t OnDisplayChange();
  uint32_t SetSharingDisplayIndex(uint32_t index) override;
  uint32_t SetSharingDisplayIndex(uint32_t index, uint32_t force);
  uint32_t SetShareType(uint32_t type) override;
  virtual uint32_t HandleShareContent(uint32_t motionType);
  uint32_t ClearPrivilege() override { return 0; }
  void ClearPrivilege(uint64_t controllerId);
  uint32_t OnReceiveKeyInputPDU(const uint8_t* data, uint32_t length);
  uint32_t OnReceiveMouseInputPDU(const uint8_t* data, uint32_t length);
  // Reports remote-control input to the application ("control input"
  // record): `refused` is the component's running count of input it
  // refused. With a `sender` the record is for that sender's refused PDU
  // and is rate-bounded; with sender 0 (control changed hands) it is
  // always made, so each control period closes with its totals. Any
  // thread.
  void TrackControlInput(uint32_t refused, uint64_t sender);
  uint32_t OnReceiveKeyFramePDU() override { return SS_OK; }
  uint32_t OnReceiveKeyFramePDU(const uint8_t* data, uint32_t length, uint32_t delayMs);
  uint32_t SetCpuDetectResult(uint32_t verdict) override;
  void DynamicSwitchEncoder(uint32_t allow);
  void OnControlCursorPlay(const ControlMouseRecord& record) override;
  void OnControlKeyPlay(const ControlKeyRecord& record) override;

  // ---- drawing and control PDUs ----
  // Hands received control PDUs to the encoder (DECODE task).
  uint32_t DecodeFrame() override;
  // Draws the annotated picture when it changed or 201 ms passed (RENDER).
  uint32_t RenderFrame() override;
  void PrintInfo() override;
  uint32_t CheckFrameState() override { return CheckFrameState(0) ? 1 : 0; }
  void SetShareTokenId(const char* token) override { StoreShareTokenId(token); }
  // The role base stores the pair and then calls this; the sharer has no
  // controller of its own to follow (calling back into the base would
  // never end).
  uint32_t OnSetControler(uint64_t, uint64_t, uint32_t, uint32_t, uint32_t) override {
    return SS_OK;
  }

  // ---- seams (not owned) ----
  // Replaces the cursor sender Init made (null: none).
  void SetCursorSender(CSsCursorSender* cursor);
  CSsCursorSender* GetCursorSender() const { return m_pCursor.load(); }
  CSsRender* GetRender() const { return m_pRender; }
  CSsCursorPlayer* GetCastCursorPlayer() const { return m_pCastCursorPlayer; }
  void AttachRemoteControl(CSsInputSimulator* simulator, CSsControlPlayer* cursorPlayer,
                           CSsControlPlayer* keyPlayer);

  // ---- observation ----
  CSsCapture* GetCapture() const { return m_pCap; }
  CSsEncoder* GetEncoder() const { return m_pEncoder; }
  uint64_t GetShareStreamId() const { return m_shareStreamId.load(); }
  uint32_t GetMaxFrameRate() const { return m_uiMaxFrameRate.load(); }
  uint32_t GetOldFrameRate() const { return m_uiOldFrameRate.load(); }
  uint32_t GetNewFrameRate() const { return m_uiNewFrameRate.load(); }
  void SetNewFrameRate(uint32_t rate) { m_uiNewFrameRate.store(rate); }
  uint32_t GetMotionType() const { return m_motionType.load(); }
  void SetMotionType(uint32_t type) { m_motionType.store(type); }
  uint32_t GetMonitorIndex() const { return m_dwMonitorIndex; }
  uint32_t GetMonitorWidth() const { return monitorWidth; }
  uint32_t GetMonitorHeight() const { return monitorHeight; }
  uint32_t GetBlackRun() const { return m_continueBlackDetectCount; }
  uint32_t GetKeyFrameCalls() const { return m_acturalCallKeyFrameCount.load(); }
  uint32_t GetKeyRecvCount() const { return keyRecvCount.load(); }
  uint32_t GetMouseRecvCount() const { return mouseRecvCount.load(); }
  uint32_t GetKeyFramePduCount() const { return keyFramePduCount; }
  uint32_t GetForcedKeyFrameCount(bool longKind) const {
    return longKind ? forcedKeyFrameLongCount.load() : forcedKeyFrameShortCount.load();
  }
  uint32_t GetSenderTmmbr() const { return m_senderTmmbr.load(); }
  uint32_t GetTaskStateValue() const { return m_dwTaskState.load(); }
  bool IsInitSharing() const { return m_bInitSharing != 0; }
  void SetInitSharing(bool on) { m_bInitSharing = on ? 1 : 0; }
  double GetFactorX() const { return m_factorX; }
  double GetFactorY() const { return m_factorY; }
  void SetDisplayOrigin(int32_t x, int32_t y) {
    m_displayOrgX = x;
    m_displayOrgY = y;
  }
  uint32_t GetHardEncoderApplied() const { return hardEncoderApplied; }
  uint32_t GetCanSwitchToHardEncoder() const { return m_canSwtichToHardEncoder; }

 protected:
  // Object makers (tests put their own capture or encoder here).
  virtual CSsCapture* NewCapture();
  virtual CSsEncoder* NewEncoder();
  virtual CSsRender* NewSharerRender(uint32_t type);
  virtual CSsRender* NewCastScreenRender();
  // The capture manager's view of the capture (tests stand in).
  virtual bool CaptureRunning(uint32_t index);
  virtual uint32_t CaptureFrameCount(uint32_t index);
  // The sink callback with the role's callback, or 0 without one.
  uint32_t Sink(uint32_t channel, uint64_t msg, uint64_t v1, uint64_t v2, void* data, uint64_t length) {
    return Notify(channel, msg, v1, v2, data, length);
  }
  SsShareState ReadRecord();
  // Applies the codec fall-back when it applies to `code`: true with its
  // result in `*result`.
  bool CodecFallBack(uint32_t code, uint32_t flag, uint32_t* result);
  // The shared body of the two restarts after the state check.
  uint32_t ResetBody(const char* name, uint32_t trackReason, uint32_t startFlag, bool notifyAux,
                     uint32_t* startResult);
  void ChooseEncoderTypeH265(SsShareState* record);
  void TrackStopReason(uint32_t trackFlag);
  void TrackControl(uint32_t kind);
  // Takes one refusal record from the bucket; false when it is empty.
  bool TakeRefusalReport();
  uint32_t EncodeFrameLocked(SsFrameSlot* slot, uint32_t frameType, uint32_t mode);
  uint32_t BeginAnnoBase(const char* name);
  uint32_t EndAnnoBase(uint32_t sendSignal);
  uint32_t StartAnnoModel(const char* name, const SsFrameSlot* background);

  // Read by the encode task and the application's thread while a test may
  // attach another one (SetCursorSender).
  std::atomic<CSsCursorSender*> m_pCursor{nullptr};
  // Held over each use of the cursor sender (the encode task's, the start's,
  // a position's) and by SetCursorSender: once a replacement returned, the
  // one it replaced is in no use and its owner may free it.
  std::mutex m_cursorUse;
  CSsCursorSender* m_pOwnCursor = nullptr;  // the one Init made
  CSsRender* m_pRender = nullptr;
  CSsRender* m_pCastScreenRender = nullptr;
  CSsCursorPlayer* m_pCastCursorPlayer = nullptr;
  CSsFrameData* castFrameData = nullptr;
  MC_Event castFrameEvent;
  std::atomic<uint32_t> lastAnnoRenderTick{0};  // RENDER thread
  std::atomic<uint32_t> renderSizeChanged{0};
  uint32_t lastCastRenderTick = 0;
  std::atomic<bool> castRendering{false};
  std::mutex castRenderingMutex;
  std::condition_variable castRenderingCv;
  // The cast picture's size: pictures pushed on the application's thread
  // set it, cursor reports on the component's thread read it. One word:
  // a cursor report during a rotation must scale with one size, never the
  // width of the old one and the height of the new one.
  void SetCastSize(uint32_t width, uint32_t height) { m_castSize.store(SsPackCastSize(width, height)); }
  std::atomic<uint64_t> m_castSize{0};
  // Wakes the cast-screen loop with a new task state (under the wake-up's
  // mutex, so a loop about to wait cannot miss it).
  void SetCastRenderTaskState(uint32_t state);
  CSsTask* m_pTaskCastScreen = nullptr;
  uint32_t m_mouseInfoUpdateNum = 0;
  uint32_t textureRateWindowStart = 0;
  uint32_t textureUpdateCount = 0;
  CSsCapture* m_pCap = nullptr;
  CSsEncoder* m_pEncoder = nullptr;
  // Guards the replacement of m_pEncoder against the reports that read it
  // on the DECODE task (PrintInfo): the pointer is set and cleared under
  // it, the encoder deleted after it. Nothing is called under it.
  std::mutex encoderLock;
  // Clears m_pEncoder under encoderLock; the caller deletes what it answers.
  CSsEncoder* TakeEncoder();
  CSsInputSimulator* m_pSimulate = nullptr;
  CSsControlPlayer* m_pCtrlCursorPlayer = nullptr;
  CSsControlPlayer* m_pCtrlKeyPlayer = nullptr;
  std::atomic<uint32_t> m_dwTaskStateRender{0};
  uint32_t m_dwMonitorIndex = 0;
  uint32_t m_dwMonitorCount = 1;
  uint32_t monitorWidth = 0;
  uint32_t monitorHeight = 0;
  int32_t m_displayOrgX = 0;
  int32_t m_displayOrgY = 0;
  std::atomic<uint32_t> m_uiMaxFrameRate{0};
  std::atomic<uint32_t> m_uiOldFrameRate{0};
  std::atomic<uint32_t> m_uiNewFrameRate{0};
  uint32_t sinkContext1 = 0;
  uint32_t sinkContext2 = 0;
  uint32_t m_canSwtichToHardEncoder = 1;
  uint32_t hardEncoderApplied = 0;
  std::atomic<uint32_t> castRenderTaskState{0};
  std::atomic<uint32_t> m_motionType{MOTION_TYPE_NORMAL};
  MC_Event captureUpdateEvent;
  uint8_t m_bResolutionSwitching = 0;
  uint8_t m_bInitSharing = 0;
  uint32_t keyFrameStatsReported = 0;
  uint32_t keyFramePduCount = 0;
  std::atomic<uint32_t> forcedKeyFrameShortCount{0};
  std::atomic<uint32_t> forcedKeyFrameLongCount{0};
  std::atomic<uint32_t> m_acturalCallKeyFrameCount{0};
  uint32_t m_dwUpdateViewMethod = 0;
  std::atomic<uint32_t> m_senderTmmbr{0};
  uint32_t m_dwAuxDotFrequence = 5;
  double m_factorX = 1.0;
  double m_factorY = 1.0;
  uint32_t blackStartTick = 0;
  // Written on the session's thread, read by statistics, observers and the
  // records made when control changes hands ("MAIN").
  std::atomic<uint32_t> keyRecvCount{0};
  std::atomic<uint32_t> mouseRecvCount{0};
  // Tick of the last "control data" record; 0: none made yet.
  uint32_t ctrlTrackTick = 0;
  std::mutex refusalReportLock;
  uint32_t refusalReportTokens = SS_CTRL_REFUSAL_REPORT_BURST;  // under refusalReportLock
  uint32_t refusalReportRefillTick = 0;                         // under refusalReportLock
  bool refusalReportStarted = false;                            // under refusalReportLock
  uint32_t m_lastCallbackSharing = 0;
  std::atomic<uint64_t> m_shareStreamId{0};
  uint32_t m_lastWake = 0;  // ENCODE thread
  uint32_t m_encodeLogCount = 0;  // ENCODE thread
};

#endif  // DATACONF_SCREENSHARE_SS_SHARER_H
