// The data-conference call wrappers: the thin layer between the aux side's
// operations and the data conference's exports (reached through the table
// of wuj_conf_entry_points.h). Each function takes the conference handle
// first and adds what the export needs: logging, record conversion, the
// choice of component (screen share 2 or document share 512) and the share
// parameter records {id, size, value}. NativeSDKFunc bundles the numbered
// native calls 3 to 63 (annotation, pages, whiteboard, share control and
// settings) behind one entry point.
//
// Results of the conference are passed back unchanged unless a function says
// otherwise. Every function runs on its caller's thread; the conference moves
// the call to its own thread when it needs to. The annotation calls read the
// whiteboard manager's document and page ids (rtc_aux_wb_manager.h) without a
// lock; each is one word.
//
// The functions live in namespace aux_sdk so their short names (SetFrameRate,
// DeletePage, RemoteCtrl, ...) stay apart from the rest of the library and
// from the aux manager's methods of the same names.
#ifndef MEDIA_DATACONF_RTC_AUX_SDK_WRAPPER_H
#define MEDIA_DATACONF_RTC_AUX_SDK_WRAPPER_H

#include <cstddef>
#include <cstdint>

#include "media/dataconf/rtc_aux_api_records.h"
#include "media/dataconf/wuj_conf_records.h"

// Components of the conference that the wrappers address.
constexpr int32_t kAuxComponentScreenShare = 2;
constexpr int32_t kAuxComponentDocShare = 512;

// Results this layer answers itself.
constexpr int32_t kAuxSdkNullRecord = 440000006;  // a required record is null
constexpr int32_t kAuxSdkNoMemory = 440000002;    // the array copy of PrepareDataShare failed

// Share-parameter ids (wuj_conf_as_setparam / wuj_conf_as_getparam).
enum AuxShareParamId : uint32_t {
  kAuxParamRenderViewSize = 6,       // {u32 width, u32 height, 8-byte view}
  kAuxParamCaptureType = 9,          // u32
  kAuxParamCall12 = 10,              // {8-byte word, u32 0, 4 bytes} (read)
  kAuxParamRemotePpi = 19,           // {8-byte view, u32 packed densities} (read)
  kAuxParamCodecType = 32,           // u32
  kAuxParamPaintProp = 34,           // {i32, i16, i16, 8-byte view}
  kAuxParamShareStrategy = 37,       // u32
  kAuxParamFrameRate = 40,           // u32
  kAuxParamExtCameraType = 44,       // u32
  kAuxParamAnnoFollowPpt = 51,       // u32 0 or 1
  kAuxParamExtCameraId = 53,         // u32
  kAuxParamForbidScreenShot = 57,    // u32 0 or 1
  kAuxParamPauseCursorCapture = 64,  // u32 0 or 1
  kAuxParamViewAspectRatio = 65,     // {u32 ratio, u32 0, 8-byte view}
  kAuxParamRenderScaleOffset = 66,   // {8-byte view, f32, f32, i16, i16, 4 bytes} (read)
  kAuxParamRenderFrameMode = 67,     // u32
  kAuxParamConfRunningMode = 68,     // u32
  kAuxParamForegroundAnnoWnd = 69,   // no value
};

// ---- records of the media API's calls ----


// The parameter block of native calls 17 to 20 (page calls).
struct AuxPageParam {
  uint64_t userNo;
  int32_t ciid;
  uint32_t docID;
  uint32_t pageId;
  int32_t pageWidth;
  int32_t pageHeight;
  int32_t sync;
  uint32_t* outPageId;
};

// Display information (280 bytes; the media API's and the conference's
// records share this layout).
struct AuxDisplayInfo {
  uint32_t id;
  char name[256];
  uint32_t rotation;
  uint32_t width;
  uint32_t height;
  uint32_t dpi;
  uint32_t foldState;
};
static_assert(sizeof(AuxDisplayInfo) == 280, "display information is 280 bytes");

// The prepare-data-share record of the media API.
struct AuxPrepareDataShareInfo {
  uint8_t head[16];
  uint32_t word16;
  char text[512];
  uint8_t reserved532[4];
  AuxDisplayInfo display;  // 536
  uint32_t word816;
  const uint32_t* array;   // 824
  int32_t arrayLen;        // 832
};
static_assert(sizeof(void*) != 8 || offsetof(AuxPrepareDataShareInfo, array) == 824, "array at 824");

// The conference's prepare record (832 bytes).
struct AuxConfPrepareDataShare {
  uint8_t head[16];
  uint32_t word16;
  char text[512];
  AuxDisplayInfo display;  // 532
  uint32_t word812;
  uint32_t* array;         // 816
  int32_t arrayLen;        // 824
  uint32_t pad828;
};
static_assert(sizeof(void*) != 8 || sizeof(AuxConfPrepareDataShare) == 832, "prepare record is 832 bytes");

// The annotation start record of native call 15 (40 bytes; the layout of the
// share start parameters).
struct AuxAnnoStartRecord {
  uint32_t codecType;
  uint32_t frameRate;
  uint32_t byteValue;
  uint32_t width;       // 12
  uint32_t height;      // 16
  uint32_t shortValue;
  uint32_t ppiX;        // 24
  uint32_t ppiY;        // 28
  uint64_t shareNo;     // 32
};
static_assert(sizeof(AuxAnnoStartRecord) == 40, "annotation start record is 40 bytes");

// Hit-test records of native calls 4 and 5.
struct AuxHitRect {
  uint8_t rect[16];
  int32_t mode;
};
struct AuxHitLine {
  WujConfPoint start;
  WujConfPoint end;
  int32_t mode;
};
// Parameter blocks of native calls 4, 5 and 6.
struct AuxHitTestCall {
  void* anno;
  const void* hit;  // AuxHitRect (call 4) or AuxHitLine (call 5)
  uint32_t* outArray;
  uint32_t* outCount;
};
struct AuxDeleteAnnoCall {
  void* anno;
  const uint32_t* ids;
  uint32_t count;
};

// The six out pointers of GetPageInfo (native call 33).
struct AuxPageInfoOut {
  uint32_t* pageNo;
  int32_t* width;
  int32_t* height;
  int32_t* originX;
  int32_t* originY;
  float* zoom;
};

// The watermark record of native call 39: 24 bytes handed on, then the path.
struct AuxSaveAnnoPicEx {
  uint8_t watermark[24];
  char path[256];
};

// The window record of native call 42.
struct AuxAttachWnd {
  uint64_t window;
  uint64_t userNo;
  int32_t renderMode;
};

// The remote-control record of native call 53.
struct AuxRemoteCtrl {
  uint64_t controller;
  uint64_t controlled;
  int32_t action;
};

namespace aux_sdk {

// The component of an annotation call: the document share while the
// whiteboard manager holds both a document and a page, else the screen share.
int32_t AnnoComponent();

// Share parameters: one {id, size, value} record each way.
int32_t SetShareParam(uint64_t handle, uint32_t id, void* value, uint32_t size);
int32_t GetShareParam(uint64_t handle, uint32_t id, void* value, uint32_t size);

// ---- screen share ----
int32_t PrepareScreenShareConf(uint64_t handle, void* shareInfo);
int32_t StartShareConf(uint64_t handle);
// `out` is the media API's start-parameter record (AuxStartShareParams).
void GetConfShareData(uint64_t handle, void* out);
int32_t SetCaptureType(uint64_t handle, uint32_t captureType);
int32_t SetForbiddenScreenShot(uint64_t handle, uint32_t forbid);
int32_t UpdateAnnotCursorCaptureStatus(uint64_t handle, uint32_t pause);
int32_t SetSharingCamera(uint64_t handle, const char* cameraBlock);
int32_t SetShareType(uint64_t handle, int32_t shareType);
int32_t SetShareStrategy(uint64_t handle, uint32_t strategy);
int32_t SetFrameRate(uint64_t handle, uint32_t frameRate);
int32_t SetAnnoFollowPptScreening(uint64_t handle, uint32_t enable);
int32_t ResetToH265(uint64_t handle);
int32_t AttachHwnd(uint64_t handle, const AuxAttachWnd* record);
int32_t SetAuxDotFrequence(uint64_t handle, uint64_t userNo, uint32_t frequency);
int32_t EnableSuperResolution(uint64_t handle, uint64_t userNo, uint32_t enable);
int32_t SetViewAspectRatio(uint64_t handle, uint64_t view, uint32_t ratio);
int32_t RemoteCtrl(uint64_t handle, const AuxRemoteCtrl* record);
int32_t SetAudioMixInfo(uint64_t handle, const void* record);

// ---- annotation ----
// `record` is an AuxAnnoStartRecord or null (1).
int32_t StartAuxAnno(uint64_t handle, const void* record);
int32_t StartAnnoWithShareParams(uint64_t handle, const void* record);
int32_t CreateAnnoUpdate(uint64_t handle, void* anno, int32_t x, int32_t y);
int32_t CreateAnnoDone(uint64_t handle, void* anno, uint32_t value);
int32_t IsExistAnnoDets(uint64_t handle, void* anno, void* exists);
int32_t ClearAnnotation(uint64_t handle, void* anno);
int32_t HitTestAnnoRect(uint64_t handle, void* anno, const AuxHitRect* hit, uint32_t* outArray,
                        uint32_t* outCount);
int32_t HitTestAnnoLine(uint64_t handle, void* anno, const AuxHitLine* hit, uint32_t* outArray,
                        uint32_t* outCount);
int32_t DeleteAnno(uint64_t handle, void* anno, const uint32_t* ids, uint32_t count);
int32_t SaveAnnoPic(uint64_t handle, uint64_t userValue, const char* path);
int32_t SaveAnnoPicEx(uint64_t handle, const AuxSaveAnnoPicEx* record);
int32_t EndAnnoShare(uint64_t handle, void* anno);

// ---- pages and whiteboard (component 512) ----
int32_t CreateNewPage(uint64_t handle, const AuxPageParam* page);
int32_t DeletePage(uint64_t handle, const AuxPageParam* page);
int32_t SetCurrentPage(uint64_t handle, const AuxPageParam* page);
int32_t GetCurrentPage(uint64_t handle, const AuxPageParam* page);
// `size` is {8-byte width, 8-byte height}.
void SetCanvasAndZoom(uint64_t handle, const void* size);
void SetPageOrigin(uint64_t handle, const WujConfPoint* origin);
void GetPageInfo(uint64_t handle, const AuxPageInfoOut* out);
int32_t SetWBRecordSurface(uint64_t handle, uint32_t surface, uint32_t value1, uint32_t value2);
uint32_t createWBNewDoc(uint64_t handle);
uint32_t createWBNewPage(uint64_t handle, uint32_t docId, uint32_t width, uint32_t height);
int32_t setWBCurrentPage(uint64_t handle, uint32_t docId, uint32_t pageId, uint32_t sync);
int32_t getWBPageInfo(uint64_t handle, uint32_t docId, uint32_t pageId, WujDsPageInfo* out);
int32_t SetCanvasSize(uint64_t handle, const WujConfSize* size, uint32_t value);
int32_t FlushWitheBoardData(uint64_t handle, int32_t component);

// ---- data share and displays ----
int32_t PrepareDataShare(uint64_t handle, const AuxPrepareDataShareInfo* record);
void ConvertZubDisplayInfo(const AuxDisplayInfo* in, AuxDisplayInfo* out);
int32_t UpdateDisplayInfo(uint64_t handle, const AuxDisplayInfo* display);

// ---- the numbered native calls ----
// 1 for a null record; otherwise the row's result (0 for most).
int32_t NativeSDKFunc(uint64_t handle, const AuxNativeSdkParam* record);

}  // namespace aux_sdk

#endif  // MEDIA_DATACONF_RTC_AUX_SDK_WRAPPER_H
