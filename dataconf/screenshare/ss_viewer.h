// CSsRoleViewer: the role the screen-share component creates for every
// remote user whose shared screen the local user watches. It sizes the
// frame ring for the announced screen, opens the decoder (an engine decoder
// channel) and the render, starts the RENDER and MediaDot tasks beside the
// base's DECODE task, and asks through the sink for the auxiliary down
// stream that feeds the received stream into that decoder channel
// (COMPT_MSG_AS_ON_RECV_AUX). The RENDER task then draws the newest decoded
// picture with the sharer's cursor about every 17 ms. Stop tears it all
// down in a fixed order after the tasks have ended.
//
// Files: ss_viewer.cc (object, start, stop, callbacks), ss_viewer_tasks.cc
// (decode and render loops), ss_viewer_geometry.cc (window, view fit,
// pictures).
//
// Threads: the component thread calls Init, RecvStart, Stop, RoleChange and
// the window operations; the decoder's and the render's callbacks come
// from engine threads; DECODE, RENDER and MediaDot are threads of their own,
// coordinated only through the task state and the role's events.
//
// ss_viewer_feedback.cc holds the expected-frame-rate feedback, the receive
// bandwidth and the decoder statistics; ss_viewer_input.cc remote control
// (the controller, window messages, released keys, cursor scale).
//
// Not here: annotation (a viewer in the annotation sub state draws
// nothing).
#ifndef DATACONF_SCREENSHARE_SS_VIEWER_H
#define DATACONF_SCREENSHARE_SS_VIEWER_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dataconf/screenshare/ss_role.h"
#include "dataconf/screenshare/ss_viewer_frame_rate.h"

class CSsCursorPlayer;
class CSsDecoderQel;
class CSsRender;
class CSsCursorBitmap;
class CSsController;
class CSsSharerCursorBitmapPDUSignal;
class CSsSharerCursorMovePDUSignal;

// The sink's channels and messages the viewer raises.
constexpr uint32_t SS_CB_VIEW = 10;
constexpr uint64_t SS_VIEW_MSG_SIZE = 2;
constexpr uint64_t SS_VIEW_MSG_KEY_FRAME = 5;
constexpr uint64_t SS_VIEW_MSG_RENDER_FAIL = 8;
constexpr uint64_t SS_STATE_MSG_CURRENT = 1;
constexpr uint64_t SS_STATE_MSG_SUPER_RESOLUTION = 2131;
constexpr uint32_t SS_CB_AUX = 99;
constexpr uint64_t COMPT_MSG_AS_ON_RECV_AUX = 2175;
constexpr uint32_t SS_CB_IDR = 102;
constexpr uint64_t COMPT_MSG_AS_IDR_REQUEST = 2178;
constexpr uint32_t SS_CB_ANNO_BG = 92;
// The component's annotation hub (annotation started, a serialised page).
constexpr uint32_t SS_CB_ANNO_HUB = 97;
// No background picture for the annotation page.
constexpr uint32_t SS_ERR_NO_ANNO_BACKGROUND = 1225;
// A key frame awaited for the annotation background is asked for again
// after this long (ms); the background notification's intervals.
constexpr uint32_t SS_ANNO_KEY_FRAME_RETRY_MS = 2000;
constexpr uint32_t SS_ANNO_BG_NOTIFY_MS = 2000;
constexpr uint32_t SS_ANNO_BG_NOTIFY_MIN_MS = 1000;
inline unsigned long long SsViewerPtr(const void* p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

// What the viewer reads of the component's annotation record: the
// sharer's pixel densities (the vertical one in the low 16 bits of its
// field).
struct SsViewerAnnoStart {
  uint16_t ppiX;
  uint32_t ppiY;
};
// Stages of SHCBK_STATE_SHARE_INIT_FAIL.
constexpr uint64_t SS_INIT_FAIL_STAGE_DECODER = 2;
constexpr uint64_t SS_INIT_FAIL_STAGE_TASK = 4;
// Decoder messages.
constexpr uint32_t SS_DECODE_MSG_KEY_REQUEST = 1;
constexpr uint32_t SS_DECODE_MSG_KEY_FRAME = 2;
constexpr uint32_t SS_DECODE_MSG_SCREEN_SIZE = 4;
// Screen data asked for before the first key frame.
constexpr uint32_t SS_ERR_NO_KEY_FRAME = 1227;
// PDU slots the viewer asks the ring for.
constexpr uint32_t SS_VIEWER_PDU_COUNT = 2000;
// RENDER pacing: a pass every 17 ms, never less than 3 ms of sleep; a draw
// at least every 200 ms; a missing frame logged at most every 5 s.
constexpr uint32_t SS_RENDER_PERIOD_MS = 17;
constexpr uint32_t SS_RENDER_MIN_SLEEP_MS = 3;
constexpr uint32_t SS_RENDER_FORCE_MS = 200;
constexpr uint32_t SS_RENDER_NO_FRAME_LOG_MS = 5000;
constexpr uint32_t SS_RENDER_INFO_MS = 5000;
constexpr uint32_t SS_RENDER_RATE_MS = 10000;
constexpr uint32_t SS_RENDER_BLACK_CHECK_MS = 1000;
constexpr uint32_t SS_RENDER_LAST_BLACK_NONE = 0;
constexpr uint32_t SS_RENDER_LAST_BLACK_NO = 1;
constexpr uint32_t SS_RENDER_LAST_BLACK_YES = 2;

struct SsRecvStartInfo {
  uint32_t width;
  uint32_t height;
  uint64_t userNo;
  uint16_t recvParam;
};

#pragma pack(push, 1)
// COMPT_MSG_AS_ON_RECV_AUX's record.
struct SsRecvAuxInfo {
  uint64_t reserved[2];
  uint64_t decChannel;
  uint16_t decWidth;
  uint16_t decHeight;
  uint32_t recvParam;
  uint64_t userNo;
};
#pragma pack(pop)
static_assert(sizeof(SsRecvAuxInfo) == 40, "receive notification record");

class CSsRoleViewer : public CSsRole {
 public:
  CSsRoleViewer();
  ~CSsRoleViewer() override;

  // Runs the base Init as a viewer and creates the cursor player (a
  // failed player allocation is logged; the RENDER task tries again). 0.
  using CSsRole::Init;
  virtual uint32_t Init(SsComponentCallback callback, uint32_t nodeId, CSsNetwork* network, CSsState* state,
                        uint64_t userId);
  virtual uint32_t HandleShareContent(uint32_t motionType);

  uint32_t RecvStart(const SsRecvStartInfo* info);
  uint32_t StartViewNew(const SsRecvStartInfo* size);
  uint32_t InitFramePduBuffNew(const SsRecvStartInfo* size);
  uint32_t InitRender();
  uint32_t InitDecoderNew(const SsRecvStartInfo* size, uint32_t firstStart);
  uint32_t StartTask();
  uint32_t StartRenderHandler();

  uint32_t Stop() override { return Stop(0, 0); }
  uint32_t Stop(uint32_t ignored, uint32_t isResetView);
  uint32_t OnRecvStopView(uint32_t isResetView);
  uint32_t StopView(uint32_t isResetView);
  uint32_t StopTask();
  uint32_t StopRenderHandler();
  void StopTrackLog(uint32_t stopResult);
  void UninitDecoder();
  uint32_t UninitRender(uint32_t reset);

  uint32_t RoleChange() override;
  uint32_t HandleTask(uint32_t type) override;
  uint32_t HandleDisplayEvent(uint32_t eventId);
  uint32_t ClearPrivilege() override;
  uint32_t CheckFrameState() override { return SS_ERR_INVALIDSTATE; }
  void SetShareTokenId(const char* token) override { StoreShareTokenId(token); }
  uint32_t OnSetControler(uint64_t userNo, uint64_t value, uint32_t action, uint32_t a, uint32_t b) override;

  // Decode and render tasks.
  uint32_t DecodeFrame() override;
  void RenderTask();
  uint32_t RenderFrame() override;
  void MediaDecDotTask();
  uint32_t FlushScreenData();
  void PrintInfo() override;
  void PrintRenderInfo();

  // Annotation (component thread). The sub state becomes 1 even when the
  // layer could not start; 0.
  using CSsRole::BeginAnno;
  uint32_t BeginAnno(const SsViewerAnnoStart& record);
  // Starts the layer over the newest decoded frame, or over a blank picture
  // with a key-frame request when none is decoded. 0, 1202, 1206.
  uint32_t StartAnno(uint32_t ppi);
  uint32_t StopAnno();
  uint32_t EndAnnoNew() override;
  // A stop signal of the sharer (bCallback 1) or the view's stop (0).
  uint32_t OnRecvStopAnno(uint32_t bCallback);
  // The newest decoded frame becomes the background.
  uint32_t UpdateAnnotBG() override;
  uint32_t UpdatePageDe();
  void UpdateDocId(uint32_t docId) override;
  void SetBgColor(uint32_t colour);
  // A viewer has no annotation window of its own to set up: 0.
  uint32_t SetAnnotWindowAttribute(uint32_t) override { return SS_OK; }
  uint32_t OnSaveAnnoChannelPic(const char* path);
  uint32_t GetAnnoBgUpdateTime() const { return m_dwAnnoBgUpdateTime.load(); }
  void SetRenderSizeChanged() { m_renderSizeChanged.store(1); }

  // Window, geometry and pictures.
  uint32_t AttachWnd(void* window, uint32_t renderMode);
  uint32_t DetachWnd(uint32_t flag);
  void HandleViewSizeChanged() override { HandleViewSizeChanged(0); }
  uint32_t HandleViewSizeChanged(uint32_t fullView);
  void EnableSuperResolution(uint32_t enable) override;
  uint32_t OnSaveAsPic(const char* path);
  uint32_t GetScreenData();
  uint32_t GetScreenDataEx();
  uint32_t GetLockScreenData();
  uint32_t UnlockScreenData();
  uint32_t GetScreenDataSize();

  static int32_t DecodeMsgCallBack(uint64_t viewer, uint32_t msg, void* data);
  static void RenderMsgCallBack(void* viewer, uint32_t msg, void* data);
  void CallBackRemoteScreenSize();
  void CallBackCurrentState();

  // ---- frame rate, bandwidth, statistics (ss_viewer_feedback.cc) ----
  // The 10-second decision of the RENDER task.
  void ProcessExpectFrameRate();
  void SetExtraFrameTime(uint32_t ms) override { m_expectFrameRate.SetDecodeAverageTime(ms); }
  void UpdateJBFrameBufferUsedLevel(uint32_t level) override;
  void TrackExpectFrameRateTimeout(uint32_t value) override;
  // The decoder's answer (0 without a decoder).
  uint32_t UpdateMaxRecvBandwidthResult(uint32_t first, uint32_t second);
  void UpdateMaxRecvBandwidth(uint32_t first, uint32_t second) override {
    UpdateMaxRecvBandwidthResult(first, second);
  }
  void SetMaxRecvBandwidth(uint32_t limit);
  void SetDotDataStreamId(uint64_t streamId);
  void TrackDecodeQos() override;
  uint32_t GetMaxRecvBandwidth() const { return m_dwMaxRecvBandwidth.load(); }
  CSsExpectFrameRate& ExpectFrameRate() { return m_expectFrameRate; }

  // ---- remote control (ss_viewer_input.cc) ----
  // 0, 1202 (no state or controller), 1206 (not viewing, annotating or
  // refused by the controller), 1215, 1221 (nothing to send) or the send's.
  uint32_t HandleWndMsg(uint32_t msgType, uint64_t wParam, uint64_t lParam, uint64_t extra1,
                        uint32_t extra2) override;
  uint32_t SendPDUWndMsg(uint32_t msgType, uint64_t wParam, uint64_t lParam, uint64_t extra1, uint32_t extra2);
  // The sharer's cursor (session thread): positions and shapes go to the
  // cursor player, which the RENDER task draws from. 0.
  uint32_t OnReceiveMouseMovePDU(const CSsSharerCursorMovePDUSignal* signal);
  uint32_t OnReceiveCursorBitmapPDU(const CSsSharerCursorBitmapPDUSignal* signal);
  uint32_t GetMouseMoveCount() const { return m_dwMouseMoveNum.load(); }
  // RENDER task: releases modifier keys at the sharer when the view loses
  // focus while the local user holds control. The focus answer.
  uint32_t SendReleaseKeyForWindowLossFocus();
  // RENDER task: the controller's view scale from the drawn size. 0, or
  // 1206 without the control privilege, controller or render.
  uint32_t CursorAdaptViewSize();
  CSsController* GetController() const { return m_pController; }
  bool IsRemoteControl() const { return m_bRemoteControl.load() != 0; }

  CSsCursorPlayer* GetCursorPlayer() const { return m_pCursorPlayer; }
  CSsRender* GetRender() const { return m_pRender; }
  CSsDecoderQel* GetDecoder() const { return m_pDecoder; }
  uint32_t GetRenderLastBlack() const { return m_dwRenderLastBlack.load(); }
  uint32_t GetLastDrawTick() const { return m_lastAnnoRenderTick.load(); }

 private:
  void CallBackKeyFrame(uint32_t width, uint32_t height);
  void CallBackRealScreenSize(uint32_t width, uint32_t height);
  void CallBackRenderFail(uint32_t error);
  void CallBackRenderDowngrade();
  void LogStartStep(uint8_t step, const char* text, uint32_t ret);
  void LogStopStep(uint8_t step, const char* text, uint32_t ret);
  void ReadCursor(uint32_t* pos, CSsCursorBitmap** bitmap, uint32_t* shape);
  uint32_t RenderAnnoView(uint32_t now, uint32_t sinceDraw, uint32_t frameMode);
  uint32_t RenderPlainView(uint32_t now, uint32_t sinceDraw, uint32_t frameMode);

  uint64_t m_dwUserId = 0;
  // RENDER thread: tick of the last annotation-background notification.
  uint32_t m_lastAnnoBgNotifyTick = 0;
  std::atomic<uint32_t> m_renderSizeChanged{0};
  CSsDecoderQel* m_pDecoder = nullptr;
  // Guards the replacement of m_pDecoder against the report that reads it
  // on the DECODE task (PrintInfo): the pointer is set and cleared under
  // it, the decoder deleted after it. Nothing is called under it.
  std::mutex decoderLock;
  // Clears m_pDecoder under decoderLock; the caller deletes what it answers.
  CSsDecoderQel* TakeDecoder();
  CSsCursorPlayer* m_pCursorPlayer = nullptr;
  CSsRender* m_pRender = nullptr;
  std::atomic<uint32_t> m_dwMouseMoveNum{0};
  std::atomic<uint32_t> m_dwRenderLastBlack{0};
  uint16_t m_wLastCursorX = 1;
  uint16_t m_wLastCursorY = 1;
  uint32_t m_dwLastCursorShape = 1;
  uint32_t m_dwLastNoFrameLogTime = 0;
  std::atomic<uint32_t> m_lastAnnoRenderTick{0};
  // A draw fell due while the display's frame-rate limit would have dropped
  // the picture: it is drawn on a later pass (RENDER task only).
  bool m_drawPending = false;
  uint32_t m_blackStartTick = 0;
  std::atomic<uint8_t> m_bRemoteControl{0};
  std::atomic<uint8_t> m_bFirstKeyFrame{0};
  uint8_t m_enableSuperResolution = 0;
  CSsController* m_pController = nullptr;
  uint32_t m_bReleaseKeySent = 0;
  std::atomic<uint32_t> m_dwMaxRecvBandwidth{0};
  static void ReportExpectFrameRate(void* viewer, uint32_t rate, uint32_t reported);
  CSsExpectFrameRate m_expectFrameRate{&CSsRoleViewer::ReportExpectFrameRate, this};
};

// The cursor scale of a remote screen drawn at `view` size: the smaller of
// the two axis ratios, 1 when neither is positive.
double SsCursorScale(uint32_t view_width, uint32_t view_height, int32_t remote_width, int32_t remote_height);

#endif  // DATACONF_SCREENSHARE_SS_VIEWER_H
