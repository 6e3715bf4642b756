// The screen render of a role: CSsRender is the abstract render of the
// screen-share component, CSsRenderInternalQel its implementation. For
// each decoded picture the RENDER task hands it (RendeFrame), it copies the
// picture into a BMP file image held in memory (54-byte header, negative
// height so rows run top-down), draws the sharer's cursor into the copy,
// and hands the image to the screen display of the drawing surface, which
// shows it in the view attached with AttachWnd. It follows the stream and
// render sizes, writes pictures to BMP files on request, and can show
// pictures through an engine render instance instead (ss_render_instance.cc).
//
// Threads: RendeFrame runs on the role's RENDER task; Init, AttachWnd,
// DetachWnd, SetPaintProp, OnSaveAsPic and Uninit on the component thread.
// The bitmap lock is held while the image is (re)built; the copy, the
// cursor and the hand-over run without it. The engine's message callback
// runs on an engine thread and only calls the role's message callback.
#ifndef DATACONF_SCREENSHARE_SS_RENDER_H
#define DATACONF_SCREENSHARE_SS_RENDER_H

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_thread.h"
#include "dataconf/screenshare/ss_event_track.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_view_settings.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_records.h"

class CSsCursorBitmap;
struct SsScreenDataRecord;

constexpr uint32_t SS_BMP_HEADER_BYTES = 54;
constexpr uint32_t SS_RENDER_COST_SLOTS = 32;
// Engine render modes and events.
constexpr uint32_t SS_RENDER_MODE_DEVICE7 = 10;
constexpr uint32_t SS_RENDER_MODE_DOWNGRADED = 11;
constexpr uint32_t SS_RENDER_MODE_DEFAULT = 13;
constexpr uint32_t SS_RENDER_EVENT_CREATE_FAIL = 1230;
// Messages of the render's message callback.
constexpr uint32_t SS_RENDER_MSG_FAIL = 1;
constexpr uint32_t SS_RENDER_MSG_DOWNGRADE = 2;

typedef void (*SsRenderMsgCallback)(void* user, uint32_t msg, void* data);

// The drawing surface's screen display, as the render calls it; tests
// install a recording table. Filled by field name.
struct SsScreenDisplayApi {
  void (*attachWnd)(void* wnd);
  void (*detachWnd)();
  void (*renderScreenShare)(const void* data, int length);
  void (*handleRenderSizeChanged)(int width, int height);
  // Milliseconds until renderScreenShare accepts a picture; null: at once.
  int32_t (*renderWaitMs)();
};
const SsScreenDisplayApi& SsRealScreenDisplayApi();
// `api` must outlive its use; null returns to the drawing surface.
void SsSetScreenDisplayApi(const SsScreenDisplayApi* api);

// The engine render functions the render instance calls; tests install a
// fake. Filled by field name.
struct SsRenderEngineApi {
  int32_t (*Render_Create)(OXE_V_HANDLE*, void*, OXE_V_RENDER_MODE);
  int32_t (*Render_Delete)(OXE_V_HANDLE);
  int32_t (*Render_AddStream)(OXE_V_HANDLE, OXE_V_HANDLE);
  int32_t (*Render_RemoveStream)(OXE_V_HANDLE);
  int32_t (*Render_Start)(OXE_V_HANDLE);
  int32_t (*Render_Stop)(OXE_V_HANDLE);
  int32_t (*Render_SetParams)(OXE_V_HANDLE, OXE_V_RENDER_PARAMS*);
  int32_t (*Render_GetParams)(OXE_V_HANDLE, OXE_V_RENDER_PARAMS*);
  int32_t (*Render_SetRegion)(OXE_V_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t);
  int32_t (*Render_GetRegion)(OXE_V_HANDLE, uint32_t*, uint32_t*, float*);
  int32_t (*Render_DisplayImage)(OXE_V_HANDLE, OXE_V_IMAGE_FRAME*);
  int32_t (*Decoder_Create)(OXE_V_HANDLE*);
  int32_t (*Decoder_Delete)(OXE_V_HANDLE);
  int32_t (*Engine_SetMsgCallback)(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK);
};
const SsRenderEngineApi& SsRealRenderEngineApi();
void SsSetRenderEngineApi(const SsRenderEngineApi* api);

// Region of a picture to show through the engine render instance.
struct SsRegionRenderInfo {
  uint8_t enable;
  uint32_t left, top, right, bottom;
};
struct SsRegionExtent {
  uint32_t left, top, width, height;
};

class CSsRender {
 public:
  CSsRender() = default;
  virtual ~CSsRender() = default;
  CSsRender(const CSsRender&) = delete;
  CSsRender& operator=(const CSsRender&) = delete;

  virtual uint32_t Init(SsComponentCallback owner, uint32_t clientInfo, CSsEventTrack* track, uint64_t sharer) = 0;
  virtual void SetCallback(void* user, SsRenderMsgCallback callback) {
    m_msgUser = user;
    m_msgCallback = callback;
  }
  virtual uint32_t Uninit(uint32_t reset) = 0;
  virtual void SetRenderParam(uint32_t value) { m_dwRenderParam = value; }
  virtual uint32_t SetOxeCapHandle(OXE_V_HANDLE) { return 0; }
  virtual uint32_t AttachWnd(void*, uint32_t) { return 0; }
  virtual void* GetWnd() { return nullptr; }
  virtual uint32_t DetachWnd(uint32_t) { return 0; }
  // `cursorPos`: x in the low 16 bits, y in the high 16 bits. The two last
  // arguments are not read.
  virtual uint32_t RendeFrame(SsFrameSlot*, uint32_t, CSsCursorBitmap*, uint32_t, void*) { return 0; }
  // Milliseconds until the display accepts the next picture (0: now).
  virtual uint32_t DisplayWaitMs() { return 0; }
  virtual void SetRenderKind(uint32_t) {}
  virtual uint32_t GetScreenData() { return 0; }
  // The screen-data query with the caller's record (ss_cast_render.h); a
  // render that keeps no picture for it answers as GetScreenData () and
  // leaves the record alone.
  virtual uint32_t GetScreenData(SsScreenDataRecord* record) {
    (void)record;
    return GetScreenData();
  }
  virtual uint32_t GetScreenDataEx() { return 1206; }
  virtual uint32_t GetLockScreenData() { return 0; }
  virtual uint32_t UnlockScreenData() { return 0; }
  virtual uint32_t GetScreenDataSize() { return 0; }
  virtual uint32_t IsInternalRender() = 0;
  virtual void SetPaintProp(const SsPaintProp*) {}
  virtual uint32_t GetPaintInfo(SsPaintInfo*) { return 0; }
  uint32_t UpdateStreamSize(uint32_t width, uint32_t height);
  void UpdateViewStreamSize(uint32_t width, uint32_t height);
  virtual uint32_t UpdateRenderSize(uint64_t packed) { (void)packed; return 0; }
  virtual uint32_t OnSaveAsPic(const char*, const SsFrameSlot*) { return 0; }
  virtual uint32_t OnSaveAnnoChannelPic(const char*, const SsFrameSlot*) { return 0; }
  virtual uint32_t EnableSuperResolution(bool) { return 0; }
  virtual uint32_t UpdateDisplayMode(uint32_t) { return 0; }
  virtual void OnRenderDowngrade() {}
  virtual uint32_t OnRmtScreenSizeUpdate() { return 0; }
  virtual uint32_t OnRenderSizeUpdate() { return 0; }

  // The integer mean of the last (up to 32) engine display durations;
  // nothing is written before the first.
  void GetRenderCostAverage(uint32_t* out) const;
  void RecordRenderCost(uint32_t ms);
  void SetAnnouncedSize(uint32_t width, uint32_t height) {
    m_announcedWidth.store(width);
    m_announcedHeight.store(height);
  }
  float GetScale() const { return m_scale.load(); }
  void SetAnnotating(bool on) { bAnnotating.store(on); }
  // The settings a replacement render takes over.
  SsComponentCallback GetOwner() const { return m_owner; }
  uint32_t GetClientInfo() const { return m_clientInfo; }
  uint32_t GetRenderParam() const { return m_dwRenderParam; }
  uint32_t GetStreamWidth() const { return m_streamWidth; }
  uint32_t GetStreamHeight() const { return m_streamHeight; }
  uint32_t GetRenderWidth() const { return m_renderWidth; }
  uint32_t GetRenderHeight() const { return m_renderHeight; }

  std::atomic<uint32_t> dwRenderCount{0};
  std::atomic<uint32_t> dwRenderFailCount{0};
  std::atomic<uint32_t> dwEngineInputCount{0};
  std::atomic<uint32_t> m_dwViewStreamWidth{0};
  std::atomic<uint32_t> m_dwViewStreamHeight{0};
  uint32_t m_dwRenderMode = 0;
  uint32_t m_dwFinalUseRenderMode = 0;
  uint32_t renderCostCount = 0;
  uint32_t renderCost[SS_RENDER_COST_SLOTS] = {};

 protected:
  void ComputeScale();
  void ClearBase();

  SsComponentCallback m_owner = nullptr;
  uint32_t m_dwRenderParam = 0;
  uint32_t m_streamWidth = 0, m_streamHeight = 0;
  uint32_t m_renderWidth = 0, m_renderHeight = 0;
  std::atomic<uint32_t> m_announcedWidth{0}, m_announcedHeight{0};
  std::atomic<float> m_scale{1.0f};
  uint32_t m_clientInfo = 0;
  uint32_t m_lastWidth = 0, m_lastHeight = 0;
  void* m_msgUser = nullptr;
  SsRenderMsgCallback m_msgCallback = nullptr;
  struct MsgRecord {
    SsRenderMsgCallback callback;
    void* user;
  } m_msgRecord = {nullptr, nullptr};
  std::atomic<bool> bAnnotating{false};
  CSsEventTrack* m_pTrack = nullptr;
};

class CSsRenderInternalQel : public CSsRender {
 public:
  explicit CSsRenderInternalQel(uint64_t sharer);
  ~CSsRenderInternalQel() override;

  uint32_t Init(SsComponentCallback owner, uint32_t clientInfo, CSsEventTrack* track, uint64_t sharer) override;
  uint32_t Uninit(uint32_t reset) override;
  uint32_t SetOxeCapHandle(OXE_V_HANDLE handle) override;
  uint32_t AttachWnd(void* wnd, uint32_t renderMode) override;
  void* GetWnd() override { return hWnd.load(); }
  uint32_t DetachWnd(uint32_t reset) override;
  // Draws `picture`: 32-bit rows, or planar 4:2:0 with its chroma planes at
  // half the luma pitch (ss_i420_planes.h). SS_ERR_NULL_ARG, nothing read,
  // for a picture whose buffer does not hold what the copy or conversion
  // reads or whose rows are wider than their pitch (a planar picture of odd
  // width needs a pitch of at least its width plus one). OnSaveAsPic
  // refuses the same pictures.
  uint32_t RendeFrame(SsFrameSlot* picture, uint32_t cursorPos, CSsCursorBitmap* cursor, uint32_t, void*) override;
  uint32_t IsInternalRender() override { return 1; }
  uint32_t DisplayWaitMs() override;
  void SetPaintProp(const SsPaintProp* prop) override;
  uint32_t GetPaintInfo(SsPaintInfo* out) override { return GetPaintInfoFromRenderInstance(out); }
  uint32_t UpdateRenderSize(uint64_t packed) override;
  uint32_t OnSaveAsPic(const char* path, const SsFrameSlot* picture) override;
  uint32_t OnSaveAnnoChannelPic(const char* path, const SsFrameSlot* picture) override {
    return OnSaveAsPic(path, picture);
  }
  uint32_t UpdateDisplayMode(uint32_t aspectType) override;
  void OnRenderDowngrade() override;
  uint32_t OnRmtScreenSizeUpdate() override;
  uint32_t OnRenderSizeUpdate() override;

  // The engine render instance.
  virtual uint32_t CreateRenderInstance();
  virtual uint32_t DestroyRenderInstance(uint32_t reset);
  virtual uint32_t InputToRenderInstance(const SsFrameSlot* picture, const SsRegionRenderInfo* region);
  virtual uint32_t SetPaintPropToRenderInstance(const SsPaintProp* prop);
  virtual uint32_t GetPaintInfoFromRenderInstance(SsPaintInfo* out);
  uint32_t CreateTrivalDecoder();
  // 1 when the region was copied into the region buffer (the record then
  // describes the copy), else 0 and the whole picture is shown.
  uint32_t RegionRenderProc(const SsFrameSlot* picture, const SsRegionRenderInfo* region, SsRegionExtent* extent,
                            OXE_V_IMAGE_FRAME* image);
  static int32_t OXERenderMessageCallbackFun(uint64_t record, uint32_t msg, void* data);

  // Tests and benchmarks.
  const uint8_t* GetUpdateBuffer() const { return m_pUpdateBuffer; }
  uint32_t GetUpdateBufferSize() const { return m_dwUpdateBufferSize; }
  bool IsAttached() const { return m_bWndAttached.load() != 0; }
  void SetAttachedForTesting(uint32_t on) { m_bWndAttached.store(on); }
  void SetWndForTesting(void* wnd) { hWnd.store(wnd); }
  OXE_V_HANDLE GetRenderInstance() const { return m_hOxeRender; }
  const uint8_t* GetRegionBuffer() const { return m_pRegionBuffer; }

 private:
  uint32_t InitDIBFormat();

  // Set on the component thread, read by the RENDER task.
  std::atomic<void*> hWnd{nullptr};
  std::atomic<uint32_t> m_bWndAttached{0};
  OXE_V_HANDLE m_hOxeRender = nullptr;
  OXE_V_HANDLE m_hTrivialDecoder = nullptr;
  OXE_V_HANDLE hOxeCap = nullptr;
  SsPaintProp m_paintProp = {};
  uint8_t* m_pRegionBuffer = nullptr;
  uint32_t m_dwRegionBufferLen = 0;
  uint32_t m_dwUpdateDataSize = 0;
  uint8_t* m_pUpdateBuffer = nullptr;
  uint32_t m_dwUpdateBufferSize = 0;
  MC_Critical_Section m_bitmapLock;
  uint16_t m_bitsPerPixel = 32;
  uint8_t* m_pUpdateData = nullptr;
  uint64_t m_sharerUserNo = 0;
};

// A CSsRenderInternalQel, or null when memory is short.
CSsRender* NewRender(uint32_t clientInfo, uint64_t sharer, uint32_t type);

#endif  // DATACONF_SCREENSHARE_SS_RENDER_H
