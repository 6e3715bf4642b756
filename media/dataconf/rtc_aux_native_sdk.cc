// The numbered native calls (aux_sdk::NativeSDKFunc, rtc_aux_sdk_wrapper.h):
// one small handler per call number, found in a table filled by number.
#include <cstring>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_calls.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_sdk_wrapper.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_wb_manager.h"
#include "media/dataconf/wuj_conf_entry_points.h"

namespace aux_sdk {
namespace {

#define NATIVE_LOG(level, ...) MEDIA_LOG_FUNC("NativeSDKFunc", (level), __VA_ARGS__)

// What a call answers besides its row's own result.
constexpr int32_t kNativeOk = 0;
constexpr int32_t kNativeNoRecord = 1;   // null record; call 7 or 59 without parameters
constexpr int32_t kNativeNoParam = -1;   // call 53 without parameters
constexpr uint32_t kNativeCallCount = 64;

// Annotation messages of the whiteboard run through annotation messages.
constexpr uint32_t kAnnotMsgWbStart = 16;
constexpr uint32_t kAnnotMsgWbStop = 21;

using NativeCall = int32_t (*)(uint64_t handle, const AuxNativeSdkParam& call);

CRTCAuxManager* Manager() { return CRTCAuxManager::GetInstance(); }
CRTCAuxWbManager* Wb() { return CRTCAuxWbManager::GetInstance(); }
void* Target(const AuxNativeSdkParam& call) { return reinterpret_cast<void*>(static_cast<uintptr_t>(call.target)); }
template <typename T>
T Word(const void* param, size_t offset = 0) {
  T value{};
  memcpy(&value, static_cast<const uint8_t*>(param) + offset, sizeof(value));
  return value;
}

int32_t Call3IsExistAnnoDets(uint64_t h, const AuxNativeSdkParam& c) {
  IsExistAnnoDets(h, Target(c), c.param);
  return kNativeOk;
}
int32_t Call4HitTestRect(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    const AuxHitTestCall* p = static_cast<const AuxHitTestCall*>(c.param);
    HitTestAnnoRect(h, p->anno, static_cast<const AuxHitRect*>(p->hit), p->outArray, p->outCount);
  }
  return kNativeOk;
}
int32_t Call5HitTestLine(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    const AuxHitTestCall* p = static_cast<const AuxHitTestCall*>(c.param);
    HitTestAnnoLine(h, p->anno, static_cast<const AuxHitLine*>(p->hit), p->outArray, p->outCount);
  }
  return kNativeOk;
}
int32_t Call6DeleteAnno(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    const AuxDeleteAnnoCall* p = static_cast<const AuxDeleteAnnoCall*>(c.param);
    DeleteAnno(h, p->anno, p->ids, p->count);
  }
  return kNativeOk;
}
int32_t Call7SaveAnnoPic(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param == nullptr) {
    return kNativeNoRecord;
  }
  return SaveAnnoPic(h, c.target, static_cast<const char*>(c.param));
}
int32_t Call8ClearAnnotation(uint64_t h, const AuxNativeSdkParam& c) {
  ClearAnnotation(h, Target(c));
  return kNativeOk;
}
int32_t Call9StopStartShare(uint64_t, const AuxNativeSdkParam&) {
  Manager()->StopStartShare();
  return kNativeOk;
}
int32_t Call10ShareStrategy(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    SetShareStrategy(h, Word<uint32_t>(c.param));
  }
  return kNativeOk;
}
int32_t Call11FrameRate(uint64_t h, const AuxNativeSdkParam& c) {
  SetFrameRate(h, c.value);
  return kNativeOk;
}
int32_t Call12ReadParam10(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param == nullptr) {
    return kNativeOk;
  }
  struct {
    uint64_t word;
    uint32_t zero;
    uint32_t pad;
  } value = {Word<uint64_t>(c.param, 8), 0, 0};
  GetShareParam(h, kAuxParamCall12, &value, sizeof(value));
  const uint32_t zero = 0;
  memcpy(c.param, &zero, sizeof(zero));
  return kNativeOk;
}
int32_t Call13EndAnnoShare(uint64_t h, const AuxNativeSdkParam& c) {
  EndAnnoShare(h, Target(c));
  return kNativeOk;
}
int32_t Call15StartAnno(uint64_t h, const AuxNativeSdkParam& c) {
  return c.param == nullptr ? kNativeOk : StartAnnoWithShareParams(h, c.param);
}
int32_t Call16AnnoFollowPpt(uint64_t h, const AuxNativeSdkParam& c) {
  SetAnnoFollowPptScreening(h, c.value);
  return kNativeOk;
}
template <int32_t (*Op)(uint64_t, const AuxPageParam*)>
int32_t CallPage(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    Op(h, static_cast<const AuxPageParam*>(c.param));
  }
  return kNativeOk;
}
int32_t Call21PreStartScreenShare(uint64_t, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    Manager()->PreStartScreenShare();
  }
  return kNativeOk;
}
int32_t Call22PrepareWatched(uint64_t, const AuxNativeSdkParam&) {
  // Watch mode: the up stream opens when the application asks for it; an
  // open asked for before the share could start runs now.
  CRTCAuxManager* manager = Manager();
  manager->UpdateUpStreamNeedWatch(1);
  if (manager->m_pendingStart.load() != 0) {
    manager->StartScreenShare();
  } else {
    manager->PrepareScreenShare();
  }
  return kNativeOk;
}
int32_t Call23StartShare(uint64_t, const AuxNativeSdkParam&) {
  Manager()->UpdateUpStreamNeedWatch(0);
  Manager()->StartScreenShare();
  return kNativeOk;
}
int32_t Call24PreStartCameraShare(uint64_t, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    Manager()->PreStartCameraShare(static_cast<const AuxCameraShareRecord*>(c.param));
  }
  return kNativeOk;
}
int32_t Call25StartCameraShare(uint64_t, const AuxNativeSdkParam&) {
  Manager()->StartCameraShareSync();
  return kNativeOk;
}
int32_t Call27FlushScreenData(uint64_t h, const AuxNativeSdkParam& c) {
  WUJ_CONF(wuj_conf_as_flush_screendata, h, c.target);
  return kNativeOk;
}
int32_t Call28BgColor(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    WujConfCallVoid(&WujConfEntryPoints::wuj_conf_ds_set_bgcolor, "wuj_conf_ds_set_bgcolor", h,
                    Word<int32_t>(c.param, 0), Word<uint32_t>(c.param, 12));
  }
  return kNativeOk;
}
int32_t Call29PageBgColor(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    WujConfCallVoid(&WujConfEntryPoints::wuj_conf_ds_set_page_bgcolor, "wuj_conf_ds_set_page_bgcolor", h,
                    Word<int32_t>(c.param, 0), Word<uint32_t>(c.param, 4), Word<uint32_t>(c.param, 8),
                    Word<uint32_t>(c.param, 12), Word<uint32_t>(c.param, 16));
  }
  return kNativeOk;
}
int32_t Call30Zoom(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    WUJ_CONF(wuj_conf_ds_set_zoom, h, Word<int32_t>(c.param, 0), Word<uint32_t>(c.param, 4),
             Word<uint32_t>(c.param, 8), Word<uint32_t>(c.param, 12), Word<uint32_t>(c.param, 16),
             Word<uint32_t>(c.param, 20));
  }
  return kNativeOk;
}
int32_t Call31CanvasAndZoom(uint64_t h, const AuxNativeSdkParam& c) {
  SetCanvasAndZoom(h, c.param);
  return kNativeOk;
}
int32_t Call32PageOrigin(uint64_t h, const AuxNativeSdkParam& c) {
  SetPageOrigin(h, static_cast<const WujConfPoint*>(c.param));
  return kNativeOk;
}
int32_t Call33PageInfo(uint64_t h, const AuxNativeSdkParam& c) {
  GetPageInfo(h, static_cast<const AuxPageInfoOut*>(c.param));
  return kNativeOk;
}
// Calls 34 and 36: {u64 a, u64 b, out pointer} -> the surface bitmap.
template <void* (*WujConfEntryPoints::*Field)(uint64_t, int32_t, int32_t*, int32_t*)>
int32_t CallSurface(uint64_t h, const AuxNativeSdkParam& c, const char* name) {
  if (c.param == nullptr) {
    return kNativeOk;
  }
  int32_t* a = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(Word<uint64_t>(c.param, 0)));
  int32_t* b = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(Word<uint64_t>(c.param, 8)));
  void** out = reinterpret_cast<void**>(static_cast<uintptr_t>(Word<uint64_t>(c.param, 16)));
  void* surface = WujConfCall(Field, nullptr, name, h, kAuxComponentDocShare, a, b);
  if (out != nullptr) {
    *out = surface;
  }
  return kNativeOk;
}
int32_t Call34LockSurface(uint64_t h, const AuxNativeSdkParam& c) {
  return CallSurface<&WujConfEntryPoints::wuj_conf_ds_lock_surfacebmp>(h, c, "wuj_conf_ds_lock_surfacebmp");
}
int32_t Call35UnlockSurface(uint64_t h, const AuxNativeSdkParam&) {
  WujConfCallVoid(&WujConfEntryPoints::wuj_conf_ds_unlock_surfacebmp, "wuj_conf_ds_unlock_surfacebmp", h,
                  kAuxComponentDocShare);
  return kNativeOk;
}
int32_t Call36GetSurface(uint64_t h, const AuxNativeSdkParam& c) {
  return CallSurface<&WujConfEntryPoints::wuj_conf_ds_get_surfacebmp>(h, c, "wuj_conf_ds_get_surfacebmp");
}
int32_t Call37AnnoNameDisplay(uint64_t h, const AuxNativeSdkParam& c) {
  ::SetAnnoNameDisplayValue(c.value);
  WUJ_CONF(wuj_conf_annotation_set_annoname_display_ctrl, h, kAuxComponentScreenShare, c.value);
  return kNativeOk;
}
int32_t Call38GetAnnoNameDisplay(uint64_t, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    const uint32_t value = ::AnnoNameDisplayValue();
    memcpy(c.param, &value, sizeof(value));
  }
  return kNativeOk;
}
int32_t Call39SaveAnnoPicEx(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_SAVE_ANNO_PIC");
  if (c.param != nullptr) {
    SaveAnnoPicEx(h, static_cast<const AuxSaveAnnoPicEx*>(c.param));
  }
  return kNativeOk;
}
int32_t Call40ResetToH265(uint64_t h, const AuxNativeSdkParam&) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_SHARE_RESET_TO_H265");
  ResetToH265(h);
  return kNativeOk;
}
int32_t Call41NeedWatch(uint64_t, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    Manager()->UpdateUpStreamNeedWatch(Word<uint32_t>(c.param));
  }
  return kNativeOk;
}
int32_t Call42AttachHwnd(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_ATTACH_HWND");
  AttachHwnd(h, static_cast<const AuxAttachWnd*>(c.param));
  return kNativeOk;
}
int32_t Call43GetCameraInfo(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_GET_CAMERA_INFO");
  WUJ_CONF(wuj_conf_as_get_sharing_camera, h, static_cast<char*>(c.param));
  return kNativeOk;
}
int32_t Call44FramePolicy(uint64_t, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_FRAME_POLICY_HARDTERNIMAL");
  if (c.param != nullptr) {
    Manager()->ChangeFramePolicy(Word<uint64_t>(c.param));
  }
  return kNativeOk;
}
int32_t Call45AudioWaterMark(uint64_t, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_AUDIO_WATERMARK_START. isOpen: %d", static_cast<int32_t>(c.value));
  if (c.value != 0) {
    Manager()->StartAudioWaterMark();
  } else {
    Manager()->StopAudioWaterMark();
  }
  return kNativeOk;
}
int32_t Call46StartWhiteboard(uint64_t h, const AuxNativeSdkParam& c) {
  if (Manager()->WhiteboardMode() == 1) {
    const uint64_t user = c.param == nullptr ? 0 : Word<uint64_t>(c.param, 8);
    WUJ_CONF(wuj_conf_annot_msg, h, user, kAnnotMsgWbStart, static_cast<const void*>(nullptr), 0u);
    Wb()->StartWbShareBoard();
  } else if (c.param != nullptr) {
    Wb()->StartWbShare(c.param);
  }
  return kNativeOk;
}
int32_t Call47DataCallback(uint64_t, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_WHITEBOARD_SET_DATA_CALLBACK");
  if (c.param != nullptr) {
    WUJ_CONF(wuj_conf_set_data_callback, Word<WujConfUserCallback>(c.param, 0), Word<uint64_t>(c.param, 8));
  }
  return kNativeOk;
}
int32_t Call48DataCallbackHandle(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param != nullptr) {
    WUJ_CONF(wuj_conf_set_data_callback, reinterpret_cast<WujConfUserCallback>(c.param), h);
  }
  return kNativeOk;
}
int32_t Call50InputWndMsg(uint64_t h, const AuxNativeSdkParam& c) {
  if (c.param == nullptr) {
    return kNativeOk;
  }
  // {u64, u32, 16 bytes, u64, u32} in natural alignment, 48 bytes.
  uint8_t message[48];
  memset(message, 0, sizeof(message));
  memcpy(message, c.param, 8);
  memcpy(message + 8, static_cast<const uint8_t*>(c.param) + 8, 4 + 16);
  memcpy(message + 32, static_cast<const uint8_t*>(c.param) + 32, 8 + 4);
  WUJ_CONF(wuj_conf_as_inputwndmsg, h, static_cast<const void*>(message));
  return kNativeOk;
}
int32_t Call51WindowAttr(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_ANNO_SET_WINDOW_ATTR");
  if (c.param != nullptr) {
    WUJ_CONF(wuj_conf_annotation_set_annot_window_attribute, h, Word<uint64_t>(c.param, 0),
             Word<int32_t>(c.param, 8), Word<uint32_t>(c.param, 12));
  }
  return kNativeOk;
}
int32_t Call52StopWhiteboard(uint64_t h, const AuxNativeSdkParam&) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_STOP_WHITEBOARD_SHARE");
  CRTCAuxWbManager* wb = Wb();
  if (wb->IsSharing()) {
    NATIVE_LOG(kLogInfo, "delete doc, docId: %u", wb->DocId());
    if (Manager()->WhiteboardMode() == 1) {
      WUJ_CONF(wuj_conf_annot_msg, h, uint64_t{0}, kAnnotMsgWbStop, static_cast<const void*>(nullptr), 0u);
    } else {
      WUJ_CONF(wuj_conf_ds_delete_doc, h, kAuxComponentDocShare, wb->DocId());
    }
  }
  wb->StopWbShare();
  return kNativeOk;
}
int32_t Call53RemoteCtrl(uint64_t, const AuxNativeSdkParam& c) {
  return c.param == nullptr ? kNativeNoParam : Manager()->RemoteCtrl(c.param);
}
int32_t Call54FlushPage(uint64_t h, const AuxNativeSdkParam&) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_DS_FLUSH_CURRENT_PAGE");
  FlushWitheBoardData(h, kAuxComponentDocShare);
  return kNativeOk;
}
int32_t Call55WatchStart(uint64_t h, const AuxNativeSdkParam&) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_WHITEBOARD_WATCH_START");
  if (Manager()->WhiteboardMode() == 1) {
    WUJ_CONF(wuj_conf_ds_watch_start, h);
  }
  return kNativeOk;
}
int32_t Call56RecordSurface(uint64_t h, const AuxNativeSdkParam& c) {
  const uint32_t first = c.param == nullptr ? 0 : Word<uint32_t>(c.param, 0);
  const uint32_t second = c.param == nullptr ? 0 : Word<uint32_t>(c.param, 4);
  SetWBRecordSurface(h, c.value, first, second);
  return kNativeOk;
}
int32_t Call57ForbidScreenShot(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_UPDATE_FORBIDDEN_SCREEN_SHOT");
  SetForbiddenScreenShot(h, c.value);
  return kNativeOk;
}
int32_t Call58SharingApp(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_FUNC_UPDATE_APP_HWND");
  if (c.param != nullptr) {
    void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(Word<uint64_t>(c.param, 0)));
    WUJ_CONF(wuj_conf_as_setsharingapp, h, window, uint64_t{Word<uint64_t>(c.param, 8) != 0 ? 1u : 0u});
  }
  return kNativeOk;
}
int32_t Call59DotFrequency(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_SET_DOT_FREQUENCY");
  // The user number is read from the parameter block: without one there is
  // nothing to set, as with call 7.
  if (c.param == nullptr) {
    return kNativeNoRecord;
  }
  SetAuxDotFrequence(h, Word<uint64_t>(c.param), c.value);
  Manager()->SetAuxDotFeq(c.value);
  return kNativeOk;
}
int32_t Call60SuperResolution(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_ENABLE_SUPER_RESOLUTION");
  if (c.param != nullptr) {
    EnableSuperResolution(h, Word<uint64_t>(c.param), c.value);
  }
  return kNativeOk;
}
int32_t Call61CursorCapture(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_UPDATE_ANNOT_CURSOR_CAP_STATUS");
  UpdateAnnotCursorCaptureStatus(h, c.value);
  return kNativeOk;
}
int32_t Call62RecvMaxBandwidth(uint64_t, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_SET_RECV_MAX_BANDWIDTH. max bandwidth: %u", c.value);
  Manager()->SetRecvMaxBandwidth(c.value, c.value2);
  return kNativeOk;
}
int32_t Call63ViewAspectRatio(uint64_t h, const AuxNativeSdkParam& c) {
  NATIVE_LOG(kLogInfo, "AUX_NATIVE_SDK_SET_VIEW_ASPECT_RATIO. view aspect ratio type: %u", c.value);
  if (c.param != nullptr) {
    SetViewAspectRatio(h, Word<uint64_t>(c.param), c.value);
  }
  return kNativeOk;
}

// Numbers without a handler (1, 2, 14, 26, 49) do nothing.
struct NativeCallTable {
  NativeCall calls[kNativeCallCount] = {};
  NativeCallTable() {
    calls[3] = Call3IsExistAnnoDets;
    calls[4] = Call4HitTestRect;
    calls[5] = Call5HitTestLine;
    calls[6] = Call6DeleteAnno;
    calls[7] = Call7SaveAnnoPic;
    calls[8] = Call8ClearAnnotation;
    calls[9] = Call9StopStartShare;
    calls[10] = Call10ShareStrategy;
    calls[11] = Call11FrameRate;
    calls[12] = Call12ReadParam10;
    calls[13] = Call13EndAnnoShare;
    calls[15] = Call15StartAnno;
    calls[16] = Call16AnnoFollowPpt;
    calls[17] = CallPage<CreateNewPage>;
    calls[18] = CallPage<DeletePage>;
    calls[19] = CallPage<SetCurrentPage>;
    calls[20] = CallPage<GetCurrentPage>;
    calls[21] = Call21PreStartScreenShare;
    calls[22] = Call22PrepareWatched;
    calls[23] = Call23StartShare;
    calls[24] = Call24PreStartCameraShare;
    calls[25] = Call25StartCameraShare;
    calls[27] = Call27FlushScreenData;
    calls[28] = Call28BgColor;
    calls[29] = Call29PageBgColor;
    calls[30] = Call30Zoom;
    calls[31] = Call31CanvasAndZoom;
    calls[32] = Call32PageOrigin;
    calls[33] = Call33PageInfo;
    calls[34] = Call34LockSurface;
    calls[35] = Call35UnlockSurface;
    calls[36] = Call36GetSurface;
    calls[37] = Call37AnnoNameDisplay;
    calls[38] = Call38GetAnnoNameDisplay;
    calls[39] = Call39SaveAnnoPicEx;
    calls[40] = Call40ResetToH265;
    calls[41] = Call41NeedWatch;
    calls[42] = Call42AttachHwnd;
    calls[43] = Call43GetCameraInfo;
    calls[44] = Call44FramePolicy;
    calls[45] = Call45AudioWaterMark;
    calls[46] = Call46StartWhiteboard;
    calls[47] = Call47DataCallback;
    calls[48] = Call48DataCallbackHandle;
    calls[50] = Call50InputWndMsg;
    calls[51] = Call51WindowAttr;
    calls[52] = Call52StopWhiteboard;
    calls[53] = Call53RemoteCtrl;
    calls[54] = Call54FlushPage;
    calls[55] = Call55WatchStart;
    calls[56] = Call56RecordSurface;
    calls[57] = Call57ForbidScreenShot;
    calls[58] = Call58SharingApp;
    calls[59] = Call59DotFrequency;
    calls[60] = Call60SuperResolution;
    calls[61] = Call61CursorCapture;
    calls[62] = Call62RecvMaxBandwidth;
    calls[63] = Call63ViewAspectRatio;
  }
};

}  // namespace

int32_t NativeSDKFunc(uint64_t handle, const AuxNativeSdkParam* record) {
  if (record == nullptr) {
    return kNativeNoRecord;
  }
  static const NativeCallTable table;
  if (record->type >= kNativeCallCount || table.calls[record->type] == nullptr) {
    return kNativeOk;
  }
  return table.calls[record->type](handle, *record);
}

}  // namespace aux_sdk

#undef NATIVE_LOG
