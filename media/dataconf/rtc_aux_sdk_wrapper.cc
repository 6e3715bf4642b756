// The data-conference call wrappers (rtc_aux_sdk_wrapper.h), all but the
// numbered native calls (rtc_aux_native_sdk.cc).
#include "media/dataconf/rtc_aux_sdk_wrapper.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_wb_manager.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

// Expands __func__ where it is used, so a line carries the name of the wrapper that logged it. A
// helper that logged through it would show the helper's name and not its caller's. The macro is
// undefined again at the end of the file.
#define SDK_LOG(level, ...) MEDIA_LOG_FUNC(__func__, (level), __VA_ARGS__)

namespace aux_sdk {
namespace {

// The handle's low 32 bits, as the log lines show it.
uint32_t Low32(uint64_t handle) { return static_cast<uint32_t>(handle); }

// Going through uintptr_t widens the pointer as an unsigned number. On a 32-bit build the upper
// half of the word is therefore zero and not a copy of the top address bit.
uint64_t AsWord(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

// Keeps the bit pattern and changes only the sign reading: 0 stays 0, while 0xFFFFFFFF comes out
// as -1. Callers should compare with 0 or a named code and not test for a positive value.
int32_t Result(uint32_t result) { return static_cast<int32_t>(result); }

// Colour with all 32 bits set: the whiteboard's white background.
constexpr uint32_t kAuxWbBackground = 0xFFFFFFFFu;
// Zoom set with a whiteboard canvas: type 5, factor 100.
constexpr uint32_t kAuxWbZoomType = 5;
constexpr uint32_t kAuxWbZoomFactor = 100;
// Target kind of wuj_conf_as_attach for a window.
constexpr int32_t kAuxAttachWindow = 6;

}  // namespace

// Chooses the component from the whiteboard manager's state at the moment of the call. Both ids
// must be nonzero for document share: document 5 with page 2 gives document share, document 5 with
// page 0 gives screen share. The annotation calls ask again each time, so the steps of one stroke
// follow a whiteboard that opens or closes in between.
int32_t AnnoComponent() {
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  return (wb->DocId() != 0 && wb->PageId() != 0) ? kAuxComponentDocShare : kAuxComponentScreenShare;
}

// The parameter block only points at the value. The setters below pass the address of their own
// by-value argument, which lives just until they return, so the block is good for the duration of
// this call.
int32_t SetShareParam(uint64_t handle, uint32_t id, void* value, uint32_t size) {
  const WujConfAsParam param = {id, size, value};
  return Result(WUJ_CONF(wuj_conf_as_setparam, handle, &param));
}

// The caller's buffer is handed on directly, with size as its length in bytes. The block itself is
// a local, so a change the conference made to its id or size fields would not reach the caller;
// only what is written through value does.
int32_t GetShareParam(uint64_t handle, uint32_t id, void* value, uint32_t size) {
  WujConfAsParam param = {id, size, value};
  return Result(WUJ_CONF(wuj_conf_as_getparam, handle, &param));
}

// ---- screen share ----

int32_t PrepareScreenShareConf(uint64_t handle, void* shareInfo) {
  // The capture type comes from the global configuration, 0 when none is set, and is applied
  // before the share is prepared. Its result is dropped, so a refused capture type does not stop
  // the preparation.
  SetCaptureType(handle, static_cast<uint32_t>(WujGetGlobalInt32CfgWithDefVal(kAuxCfgCaptureType, 0)));
  return Result(WUJ_CONF(wuj_conf_as_prepare_share, handle, shareInfo));
}

int32_t StartShareConf(uint64_t handle) { return Result(WUJ_CONF(wuj_conf_as_start_share, handle)); }

// The out pointer is untyped but must refer to an AuxStartShareParams, whose fields are filled
// from the conference's own layout. Nothing is returned, so a caller can't learn from here whether
// the query worked.
void GetConfShareData(uint64_t handle, void* out) {
  if (out == nullptr) {
    return;
  }
  AuxConfShareData data;
  // With the block zeroed first, a query that writes nothing yields zero sizes and densities and
  // the conversion of type 0, not stack leftovers.
  memset(&data, 0, sizeof(data));
  WUJ_CONF(wuj_conf_get_share_data, handle, &data);
  AuxStartShareParams* params = static_cast<AuxStartShareParams*>(out);
  // The negotiated type word is not stored raw: it is translated first, so shareType holds the
  // converted value and should not be compared with typeWord.
  params->shareType = ConvertNegotiateCodecType(data.typeWord);
  params->frameRate = data.frameRate;
  params->byteValue = data.byteValue;
  params->width = data.width;
  params->height = data.height;
  params->shortValue = data.shortValue;
  // Both densities sit back to back in data.ppi, X first. They are copied as bytes, so the field
  // needs no particular alignment, and Y is read from just past the size of X.
  memcpy(&params->ppiX, data.ppi, sizeof(params->ppiX));
  memcpy(&params->ppiY, data.ppi + sizeof(params->ppiX), sizeof(params->ppiY));
}

int32_t SetCaptureType(uint64_t handle, uint32_t captureType) {
  SDK_LOG(kLogInfo, "SetCaptureType. handle: %u, captureType: %u", Low32(handle), captureType);
  return SetShareParam(handle, kAuxParamCaptureType, &captureType, sizeof(captureType));
}

int32_t SetForbiddenScreenShot(uint64_t handle, uint32_t forbid) {
  SDK_LOG(kLogInfo, "SetForbiddenScreenShot. handle: %u, forbiddenScreenShot: %u", Low32(handle), forbid);
  return SetShareParam(handle, kAuxParamForbidScreenShot, &forbid, sizeof(forbid));
}

int32_t UpdateAnnotCursorCaptureStatus(uint64_t handle, uint32_t pause) {
  SDK_LOG(kLogInfo, "UpdateAnnotCursorCaptureStatus. handle: %u, bPauseCursorCapture: %u", Low32(handle), pause);
  return SetShareParam(handle, kAuxParamPauseCursorCapture, &pause, sizeof(pause));
}

// Sends a fixed-size block and not a string: exactly kAuxCameraBlockSize bytes are read from the
// caller, with no stop at a zero byte. A null block is not refused; the conference then receives
// all zeros.
int32_t SetSharingCamera(uint64_t handle, const char* cameraBlock) {
  // The conference gets a block of its own, so the caller's may change at once.
  char copy[kAuxCameraBlockSize];
  memset(copy, 0, sizeof(copy));
  if (cameraBlock != nullptr) {
    memcpy(copy, cameraBlock, sizeof(copy));
  }
  return Result(WUJ_CONF(wuj_conf_as_set_sharing_camera, handle, copy));
}

int32_t SetShareType(uint64_t handle, int32_t shareType) {
  return Result(WUJ_CONF(wuj_conf_as_set_sharetype, handle, shareType));
}

int32_t SetShareStrategy(uint64_t handle, uint32_t strategy) {
  SDK_LOG(kLogInfo, "strategy: %d", static_cast<int32_t>(strategy));
  return SetShareParam(handle, kAuxParamShareStrategy, &strategy, sizeof(strategy));
}

int32_t SetFrameRate(uint64_t handle, uint32_t frameRate) {
  SDK_LOG(kLogInfo, "SetFrameRate %u", frameRate);
  return SetShareParam(handle, kAuxParamFrameRate, &frameRate, sizeof(frameRate));
}

int32_t SetAnnoFollowPptScreening(uint64_t handle, uint32_t enable) {
  SDK_LOG(kLogInfo, "confHandle: %u, enable: %d", Low32(handle), static_cast<int32_t>(enable));
  return SetShareParam(handle, kAuxParamAnnoFollowPpt, &enable, sizeof(enable));
}

// Asks the conference for the reset only while the manager's codec type is 0 or 3. With type 1,
// for example, nothing is called and 0 is returned, just as after a call that gave 0. The type is
// loaded once into a local so that both comparisons judge the same value even if another thread
// changes it.
int32_t ResetToH265(uint64_t handle) {
  const uint32_t codecType = CRTCAuxManager::GetInstance()->m_codecType.load();
  if (codecType != 0 && codecType != 3) {
    return 0;
  }
  return Result(WUJ_CONF(wuj_conf_as_reset_to_h265, handle));
}

// A null record is logged and answered with 0 without reaching the conference. The same answer for
// a null argument is used by several wrappers below, while others return a code of their own, so
// check each one before relying on it.
int32_t AttachHwnd(uint64_t handle, const AuxAttachWnd* record) {
  if (record == nullptr) {
    SDK_LOG(kLogError, "attachWndParam is null");
    return 0;
  }
  // The record keeps the window as an integer. It is narrowed or widened to pointer size before it
  // becomes the pointer the attach call takes, and the fixed target kind tells the conference to
  // read it as a window.
  const int32_t ret = Result(WUJ_CONF(wuj_conf_as_attach, handle, record->userNo, kAuxAttachWindow,
                                      reinterpret_cast<void*>(static_cast<uintptr_t>(record->window)),
                                      record->renderMode));
  SDK_LOG(kLogInfo, "renderMode: %d. ret: %d", record->renderMode, ret);
  return ret;
}

int32_t SetAuxDotFrequence(uint64_t handle, uint64_t userNo, uint32_t frequency) {
  const int32_t ret = Result(WUJ_CONF(wuj_conf_as_set_aux_dot_frequence, handle, userNo, frequency));
  // Goes round SDK_LOG to log under a fixed name that differs from the function's. Search the logs
  // for that spelling, not for SetAuxDotFrequence.
  MEDIA_LOG_FUNC("SetAuxDotFeq", kLogInfo, "ret: %d", ret);
  return ret;
}

int32_t EnableSuperResolution(uint64_t handle, uint64_t userNo, uint32_t enable) {
  const int32_t ret = Result(WUJ_CONF(wuj_conf_as_enable_super_resolution, handle, userNo, enable));
  SDK_LOG(kLogInfo, "ret: %d", ret);
  return ret;
}

int32_t SetViewAspectRatio(uint64_t handle, uint64_t view, uint32_t ratio) {
  // The value logged as handle is the low half of the view, not of the conference handle.
  SDK_LOG(kLogInfo, "handle: %u, viewAspectRatio: %u", Low32(view), ratio);
  // Two 32-bit words followed by a 64-bit one place the view at byte 8 and make the value 16 bytes
  // long. The explicit zero word fills what would otherwise be padding on builds that align the
  // view to 8, so no undefined bytes are sent. Changing the order or the types changes the layout
  // the parameter is sent with.
  struct {
    uint32_t ratio;
    uint32_t zero;
    uint64_t view;
  } value = {ratio, 0, view};
  const int32_t ret = SetShareParam(handle, kAuxParamViewAspectRatio, &value, sizeof(value));
  if (ret != 0) {
    SDK_LOG(kLogError, "set param failed, ret: %u", static_cast<uint32_t>(ret));
  }
  return ret;
}

int32_t RemoteCtrl(uint64_t handle, const AuxRemoteCtrl* record) {
  // The result is kept in a local so that the log line can show it next to both user numbers and
  // the action that led to it.
  const int32_t ret = Result(WUJ_CONF(wuj_conf_as_set_remote_control_privilege, handle, record->controller,
                                      record->controlled, static_cast<uint64_t>(record->action)));
  SDK_LOG(kLogInfo, "controllerUserNo:%llu,controlledUserNo:%llu,action:%d,ret:%d",
          static_cast<unsigned long long>(record->controller),
          static_cast<unsigned long long>(record->controlled), record->action, ret);
  return ret;
}

int32_t SetAudioMixInfo(uint64_t handle, const void* record) {
  SDK_LOG(kLogInfo, "in, handle: %u", Low32(handle));
  return Result(WUJ_CONF(wuj_conf_as_set_audio_mix_info, handle, record));
}

// ---- annotation ----

int32_t StartAuxAnno(uint64_t handle, const void* record) {
  // Null gives 1 here, not the 0 that the other annotation calls return. StartAnnoWithShareParams
  // relies on this check for its own null record.
  if (record == nullptr) {
    return 1;
  }
  const AuxAnnoStartRecord* start = static_cast<const AuxAnnoStartRecord*>(record);
  WujConfAsAnnotInfo annot;
  // Zeroed first so that fields of the conference's block not set below go out as 0. Only size,
  // densities and share number are carried over; the codec type, frame rate and remaining values
  // of the record stop here.
  memset(&annot, 0, sizeof(annot));
  annot.width = start->width;
  annot.height = start->height;
  annot.ppix = start->ppiX;
  annot.ppiy = start->ppiY;
  annot.shareNo = start->shareNo;
  SDK_LOG(kLogInfo, "start anno. ppix: %u, ppiy: %u", annot.ppix, annot.ppiy);
  return Result(WUJ_CONF(wuj_conf_as_begin_annotation_new, handle, &annot));
}

int32_t StartAnnoWithShareParams(uint64_t handle, const void* record) {
  const AuxAnnoStartRecord* given = static_cast<const AuxAnnoStartRecord*>(record);
  // The share's values are used only when all four of width, height and densities are 0. One
  // nonzero value is enough to send the record as it stands: a width of 1920 with a height of 0
  // goes out with that height and is not completed from the share. The null test has to come
  // first, since the others read the record.
  if (given == nullptr || given->width != 0 || given->height != 0 || given->ppiX != 0 || given->ppiY != 0) {
    return StartAuxAnno(handle, record);
  }
  // No size or densities given: annotate over the running share as the last
  // start parameters describe it.
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  AuxStartShareParams share;
  {
    // The lock covers just the copy of the parameters. It is released before the conference is
    // called, so a slow call does not hold up other users of the record, and the fields below come
    // from one consistent copy.
    std::lock_guard<std::mutex> hold(manager->m_recordLock);
    share = manager->m_startShareParams;
  }
  AuxAnnoStartRecord start;
  memset(&start, 0, sizeof(start));
  // The codec type is a separate atomic in the manager, read outside the lock; it is not taken
  // from the copied parameters.
  start.codecType = manager->m_codecType.load();
  start.frameRate = share.frameRate;
  start.byteValue = share.byteValue;
  start.width = share.width;
  start.height = share.height;
  start.shortValue = share.shortValue;
  start.ppiX = share.ppiX;
  start.ppiY = share.ppiY;
  // The share number is the one field still taken from the caller's record. The rest describes the
  // running share.
  start.shareNo = given->shareNo;
  return StartAuxAnno(handle, &start);
}

// Moves the annotation being drawn to a new point. The point is a local passed by address, so it
// is valid only until the call returns.
int32_t CreateAnnoUpdate(uint64_t handle, void* anno, int32_t x, int32_t y) {
  const WujConfPoint point = {x, y};
  const int32_t ret =
      Result(WUJ_CONF(wuj_conf_annotation_create_update, handle, AsWord(anno), AnnoComponent(), &point));
  if (ret != 0) {
    SDK_LOG(kLogInfo, "ret: %d", ret);
  }
  return ret;
}

int32_t CreateAnnoDone(uint64_t handle, void* anno, uint32_t value) {
  // Receives the id of the finished annotation because the call needs somewhere to write it. It is
  // not passed on: the caller gets the result code alone.
  uint32_t annotId = 0;
  const int32_t ret =
      Result(WUJ_CONF(wuj_conf_annotation_create_done, handle, AsWord(anno), AnnoComponent(), value, &annotId));
  if (ret != 0) {
    SDK_LOG(kLogError, "ret: %d", ret);
  }
  return ret;
}

// Two answers come back by different ways: the return value tells whether the query itself worked,
// while the yes or no is written through exists, which must point to a bool.
int32_t IsExistAnnoDets(uint64_t handle, void* anno, void* exists) {
  const int32_t ret = Result(WUJ_CONF(wuj_conf_annotation_is_exist_anno_dets, handle, AsWord(anno), AnnoComponent(),
                                      static_cast<bool*>(exists)));
  if (ret != 0) {
    SDK_LOG(kLogInfo, "ret: %d", ret);
  }
  return ret;
}

// Clears by component, document and page. While the whiteboard has no current page, the component
// is screen share and at least one of the two ids sent is 0.
int32_t ClearAnnotation(uint64_t handle, void* anno) {
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  const int32_t ret = Result(
      WUJ_CONF(wuj_conf_annotation_clear, handle, AsWord(anno), AnnoComponent(), wb->DocId(), wb->PageId()));
  if (ret != 0) {
    SDK_LOG(kLogInfo, "ret: %d", ret);
  }
  return ret;
}

namespace {

// Copies the list the conference wrote into the caller's out array.
void CopyHitList(const uint32_t* list, uint32_t count, uint32_t* outArray, uint32_t* outCount) {
  // The count is reported even when no ids can be copied, so a caller may pass a null array and
  // still learn how many hits there were.
  if (outCount != nullptr) {
    *outCount = count;
  }
  // All three checks are needed before the copy, as memcpy may not be given a null pointer. The
  // count is in ids, not bytes: 3 hits copy 12 bytes, and outArray must have room for them.
  if (count > 0 && list != nullptr && outArray != nullptr) {
    memcpy(outArray, list, static_cast<size_t>(count) * sizeof(uint32_t));
  }
}

}  // namespace

int32_t HitTestAnnoRect(uint64_t handle, void* anno, const AuxHitRect* hit, uint32_t* outArray,
                        uint32_t* outCount) {
  // A missing record returns 0 before outCount is touched, so the caller's count keeps its earlier
  // value. Set it to 0 beforehand if it will be read.
  if (hit == nullptr) {
    return 0;
  }
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  // The record is const, so the call works on a copy of the rectangle. Its length is taken from
  // the field itself and follows the field if that changes.
  uint8_t rect[sizeof(hit->rect)];
  memcpy(rect, hit->rect, sizeof(rect));
  // The conference supplies the list and this function only receives its address. Starting from
  // null and 0 means that a call which writes neither leaves a count of 0 and nothing to copy.
  uint32_t* list = nullptr;
  uint32_t count = 0;
  const int32_t ret = Result(WUJ_CONF(wuj_conf_annotation_hittest_rect, handle, AsWord(anno), AnnoComponent(),
                                      wb->DocId(), wb->PageId(), rect, static_cast<uint32_t>(hit->mode), 0u,
                                      static_cast<void*>(&list), static_cast<void*>(&count)));
  // Runs whatever the result code was, so the outputs are set after a failed call as well. Look at
  // the returned code before using the ids.
  CopyHitList(list, count, outArray, outCount);
  return ret;
}

int32_t HitTestAnnoLine(uint64_t handle, void* anno, const AuxHitLine* hit, uint32_t* outArray,
                        uint32_t* outCount) {
  if (hit == nullptr) {
    return 0;
  }
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  uint32_t* list = nullptr;
  uint32_t count = 0;
  // Differs from the rectangle test only in its geometry: the two end points are passed straight
  // from the record instead of through a copy. Both tests share the list handling, so a change
  // there affects both.
  const int32_t ret = Result(WUJ_CONF(wuj_conf_annotation_hittest_line, handle, AsWord(anno), AnnoComponent(),
                                      wb->DocId(), wb->PageId(), hit->start, hit->end,
                                      static_cast<uint32_t>(hit->mode), 0u, static_cast<void*>(&list),
                                      static_cast<void*>(&count)));
  CopyHitList(list, count, outArray, outCount);
  return ret;
}

int32_t DeleteAnno(uint64_t handle, void* anno, const uint32_t* ids, uint32_t count) {
  // A null list is turned away only when ids are promised. Null with a count of 0 passes and still
  // reaches the conference, with nothing listed.
  if (ids == nullptr && count > 0) {
    return 0;
  }
  // A count of 0 still allocates one word, so the conference is handed the address of a real
  // element. The nothrow form turns a failed allocation into a null pointer, which ends in a
  // return of 0 and not in an exception.
  uint32_t* copy = new (std::nothrow) uint32_t[count == 0 ? 1 : count];
  if (copy == nullptr) {
    return 0;
  }
  if (count > 0) {
    memcpy(copy, ids, static_cast<size_t>(count) * sizeof(uint32_t));
  }
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  const int32_t ret = Result(WUJ_CONF(wuj_conf_annotation_delete, handle, AsWord(anno), AnnoComponent(),
                                      wb->DocId(), wb->PageId(), copy, count));
  // The copy belongs to this function and lasts only for the call, so it must not be released any
  // earlier.
  delete[] copy;
  return ret;
}

int32_t SaveAnnoPic(uint64_t handle, uint64_t userValue, const char* path) {
  SDK_LOG(kLogInfo, "save anno pic.");
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  // Both ids are read once, so the test below and the save use the same pair even if the current
  // page changes meanwhile.
  const uint32_t docId = wb->DocId();
  const uint32_t pageId = wb->PageId();
  int32_t ret = 0;
  // With a whiteboard page open, that page is saved and userValue plays no part. Otherwise the
  // screen share's annotation is saved and userValue goes along with the path.
  if (docId != 0 && pageId != 0) {
    ret = Result(WUJ_CONF(wuj_conf_ds_saveas_picture, handle, kAuxComponentDocShare, docId, pageId, path));
  } else {
    ret = Result(WUJ_CONF(wuj_conf_as_save, handle, userValue, path));
  }
  if (ret != 0) {
    SDK_LOG(kLogError, "save pic failed: %d", ret);
  }
  return ret;
}

// Saves with a watermark, and always as a document page: unlike SaveAnnoPic it has no screen share
// branch and sends the current ids even when they are 0.
int32_t SaveAnnoPicEx(uint64_t handle, const AuxSaveAnnoPicEx* record) {
  if (record == nullptr) {
    SDK_LOG(kLogError, "waterMark is null!");
    return 0;
  }
  WujDsPicOptions options;
  // The copy below moves raw bytes between two separately declared types. This stops the build if
  // their sizes ever drift apart.
  static_assert(sizeof(options) == sizeof(record->watermark), "the watermark is handed on whole");
  memcpy(&options, record->watermark, sizeof(options));
  char path[sizeof(record->path)];
  memset(path, 0, sizeof(path));
  // Copies at most one character less than the buffer holds, leaving room for the terminator; a
  // buffer of 8 would take 7. A longer path is cut and not reported as an error. If the copy does
  // fail, that is logged and the save goes ahead with what path then holds.
  if (strncpy_s(path, sizeof(path), record->path, sizeof(path) - 1) != EOK) {
    SDK_LOG(kLogInfo, "strcpy_s error!");
  }
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  return Result(WUJ_CONF(wuj_conf_ds_saveas_pictureex, handle, kAuxComponentDocShare, wb->DocId(), wb->PageId(),
                         path, &options));
}

int32_t EndAnnoShare(uint64_t handle, void* anno) {
  SDK_LOG(kLogInfo, "EndAnnoShare");
  return Result(WUJ_CONF(wuj_conf_as_end_annotation, handle, AsWord(anno), 1u));
}

// ---- pages and whiteboard ----

int32_t CreateNewPage(uint64_t handle, const AuxPageParam* page) {
  // The page calls that take a record use the user, component and document named in it, not the
  // whiteboard manager's current ones. A null record gives 0 with nothing logged.
  if (page == nullptr) {
    return 0;
  }
  SDK_LOG(kLogInfo, "confHandle: %u, userNo:%llu, ciid: %d, docID: %u, pageWidth: %d, pageHeight: %d", Low32(handle),
          static_cast<unsigned long long>(page->userNo), page->ciid, page->docID, page->pageWidth, page->pageHeight);
  // Starts at 0 so that a call which assigns no page reports page 0 and not a random number.
  uint32_t pageId = 0;
  const int32_t ret = Result(WUJ_CONF(wuj_conf_ds_new_page, handle, page->userNo, page->ciid, page->docID,
                                      page->pageWidth, page->pageHeight, &pageId));
  // The output pointer is optional. When given, it is written whatever the result, so the returned
  // code decides whether the id means anything. The record is const, but that does not protect
  // what this pointer refers to.
  if (page->outPageId != nullptr) {
    *page->outPageId = pageId;
  }
  SDK_LOG(kLogInfo, "ret: %d, retPageId: %u", ret, pageId);
  return ret;
}

int32_t DeletePage(uint64_t handle, const AuxPageParam* page) {
  if (page == nullptr) {
    return 0;
  }
  SDK_LOG(kLogInfo, "confHandle: %u, userNo:%llu, ciid: %d, docID: %u, pageId: %u", Low32(handle),
          static_cast<unsigned long long>(page->userNo), page->ciid, page->docID, page->pageId);
  const int32_t ret =
      Result(WUJ_CONF(wuj_conf_ds_delete_page, handle, page->userNo, page->ciid, page->docID, page->pageId));
  SDK_LOG(kLogInfo, "ret: %d", ret);
  return ret;
}

int32_t SetCurrentPage(uint64_t handle, const AuxPageParam* page) {
  if (page == nullptr) {
    return 0;
  }
  SDK_LOG(kLogInfo, "confHandle: %u, userNo:%llu, ciid: %d, docID: %u, pageId: %u, sync: %d", Low32(handle),
          static_cast<unsigned long long>(page->userNo), page->ciid, page->docID, page->pageId, page->sync);
  // The sync flag is signed in the record and unsigned for the conference, hence the cast. The
  // call makes the page current in the conference; the whiteboard manager's own ids are not
  // updated here.
  const int32_t ret = Result(WUJ_CONF(wuj_conf_ds_set_current_page, handle, page->userNo, page->ciid, page->docID,
                                      page->pageId, static_cast<uint32_t>(page->sync)));
  SDK_LOG(kLogInfo, "ret: %d", ret);
  return ret;
}

int32_t GetCurrentPage(uint64_t handle, const AuxPageParam* page) {
  if (page == nullptr) {
    return 0;
  }
  SDK_LOG(kLogInfo, "confHandle: %u, userNo:%llu, ciid: %d, docID: %u", Low32(handle),
          static_cast<unsigned long long>(page->userNo), page->ciid, page->docID);
  uint32_t pageId = 0;
  const int32_t ret =
      Result(WUJ_CONF(wuj_conf_ds_get_current_page, handle, page->userNo, page->ciid, page->docID, &pageId));
  // As in CreateNewPage, the id is delivered through the record's pointer regardless of the
  // result, with 0 standing for a call that wrote none.
  if (page->outPageId != nullptr) {
    *page->outPageId = pageId;
  }
  SDK_LOG(kLogInfo, "ret: %d, retPageId: %u", ret, pageId);
  return ret;
}

// Applies size, background and zoom in that order. No result is checked, so a step that fails does
// not keep the later ones from running.
void SetCanvasAndZoom(uint64_t handle, const void* size) {
  if (size == nullptr) {
    return;
  }
  uint64_t words[2];
  // The untyped argument must hold two 64-bit words, width first and height second. Copying them
  // out avoids any demand on its alignment. Only the low 32 bits of each word are used below, so
  // 1920 and 1080 arrive unchanged.
  memcpy(words, size, sizeof(words));
  const WujConfSize canvas = {static_cast<int32_t>(words[0]), static_cast<int32_t>(words[1])};
  WUJ_CONF(wuj_conf_ds_set_canvas_size, handle, kAuxComponentDocShare, canvas, 1u);
  WujConfCallVoid(&WujConfEntryPoints::wuj_conf_ds_set_bgcolor, "wuj_conf_ds_set_bgcolor", handle,
                  kAuxComponentDocShare, kAuxWbBackground);
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  // The page's own background is set only while the whiteboard is being shared. The component's
  // background above and the zoom below are set either way.
  if (wb->IsSharing()) {
    WujConfCallVoid(&WujConfEntryPoints::wuj_conf_ds_set_page_bgcolor, "wuj_conf_ds_set_page_bgcolor", handle,
                    kAuxComponentDocShare, wb->DocId(), wb->PageId(), kAuxWbBackground, 1u);
  }
  WUJ_CONF(wuj_conf_ds_set_zoom, handle, kAuxComponentDocShare, wb->DocId(), kAuxWbZoomType, kAuxWbZoomFactor, 0u,
           1u);
}

void SetPageOrigin(uint64_t handle, const WujConfPoint* origin) {
  if (origin == nullptr) {
    return;
  }
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  // The origin is passed by value and applies to the manager's current page, so that page has to
  // be the intended one when this is called.
  WUJ_CONF(wuj_conf_ds_set_page_origin, handle, kAuxComponentDocShare, wb->DocId(), wb->PageId(), *origin, 0u, 0u);
}

void GetPageInfo(uint64_t handle, const AuxPageInfoOut* out) {
  if (out == nullptr) {
    return;
  }
  const CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  WujDsPageInfo info;
  // The query's result is not checked. Zeroing the block means the caller's outputs become 0 if
  // the conference fills in nothing.
  memset(&info, 0, sizeof(info));
  WUJ_CONF(wuj_conf_ds_get_pageinfo, handle, kAuxComponentDocShare, wb->DocId(), wb->PageId(), &info);
  // An output the caller left null is skipped rather than written through.
  if (out->width != nullptr) *out->width = info.frame_width;
  if (out->height != nullptr) *out->height = info.frame_height;
  if (out->originX != nullptr) *out->originX = info.origin_x;
  if (out->originY != nullptr) *out->originY = info.origin_y;
  if (out->zoom != nullptr) *out->zoom = info.zoom_percent;
  if (out->pageNo != nullptr) *out->pageNo = info.page_no;
}

int32_t SetWBRecordSurface(uint64_t handle, uint32_t surface, uint32_t value1, uint32_t value2) {
  SDK_LOG(kLogInfo, "SetWBRecordSurface: %u, %u, %u", surface, value1, value2);
  return Result(WUJ_CONF(wuj_conf_ds_set_record_surface, handle, kAuxComponentDocShare, surface, value1, value2));
}

// Returns the new document's id and not a result code, so 0 here does not mean success: it is what
// remains when the call sets no id. The code itself appears only in the log.
uint32_t createWBNewDoc(uint64_t handle) {
  SDK_LOG(kLogInfo, "confHandle: %u", Low32(handle));
  uint32_t docId = 0;
  const int32_t ret = Result(WUJ_CONF(wuj_conf_ds_new_doc, handle, kAuxComponentDocShare, &docId));
  SDK_LOG(kLogInfo, "ret: %d, docId: %u", ret, docId);
  return docId;
}

uint32_t createWBNewPage(uint64_t handle, uint32_t docId, uint32_t width, uint32_t height) {
  SDK_LOG(kLogInfo, "confHandle: %u, docId: %u, pageWidth: %u, pageHeight: %u", Low32(handle), docId, width,
          height);
  uint32_t pageId = 0;
  // There is no record to name a user, so user number 0 is sent, with the component fixed to
  // document share. The braces make that zero a full 64-bit argument. As with createWBNewDoc, the
  // id is returned and the result code is only logged.
  const int32_t ret = Result(WUJ_CONF(wuj_conf_ds_new_page, handle, uint64_t{0}, kAuxComponentDocShare, docId,
                                      static_cast<int32_t>(width), static_cast<int32_t>(height), &pageId));
  SDK_LOG(kLogInfo, "ret: %d, pageid: %u", ret, pageId);
  return pageId;
}

// Takes explicit ids where SetCurrentPage takes a record, and sends user number 0. It ends in the
// same conference call.
int32_t setWBCurrentPage(uint64_t handle, uint32_t docId, uint32_t pageId, uint32_t sync) {
  SDK_LOG(kLogInfo, "start, confhandle: %u, ulDocID: %u, ulPageID: %u", Low32(handle), docId, pageId);
  return Result(
      WUJ_CONF(wuj_conf_ds_set_current_page, handle, uint64_t{0}, kAuxComponentDocShare, docId, pageId, sync));
}

// The caller's block goes directly to the conference. It is not cleared first, unlike in
// GetPageInfo, so fields that the call leaves alone keep their old contents.
int32_t getWBPageInfo(uint64_t handle, uint32_t docId, uint32_t pageId, WujDsPageInfo* out) {
  SDK_LOG(kLogInfo, "start, confHandle: %u, nDocID: %u, nPageID: %u", Low32(handle), docId, pageId);
  return Result(WUJ_CONF(wuj_conf_ds_get_pageinfo, handle, kAuxComponentDocShare, docId, pageId, out));
}

int32_t SetCanvasSize(uint64_t handle, const WujConfSize* size, uint32_t value) {
  if (size == nullptr) {
    // A missing size has its own code here, which lets the caller tell it from a conference
    // result; SetCanvasAndZoom just returns in that case. The value argument takes the place where
    // that function passes 1.
    return kAuxSdkNullRecord;
  }
  return Result(WUJ_CONF(wuj_conf_ds_set_canvas_size, handle, kAuxComponentDocShare, *size, value));
}

int32_t FlushWitheBoardData(uint64_t handle, int32_t component) {
  // The component comes from the caller and is not derived from the whiteboard state, so it must
  // match the page that is to be flushed.
  const int32_t ret = Result(WUJ_CONF(wuj_conf_ds_flush_current_page, handle, component));
  SDK_LOG(kLogInfo, "ret: %d", ret);
  return ret;
}

// ---- data share and displays ----

void ConvertZubDisplayInfo(const AuxDisplayInfo* in, AuxDisplayInfo* out) {
  // Copies field by field between two blocks of the same type, so that the name passes through a
  // bounded copy and ends in a terminator. Both pointers are used unchecked; the callers here test
  // their record first and hand in a zeroed output.
  out->id = in->id;
  out->rotation = in->rotation;
  out->width = in->width;
  out->height = in->height;
  out->dpi = in->dpi;
  out->foldState = in->foldState;
  // A name that fills the whole field loses its last character to the terminator. A failed copy is
  // logged only, and the numeric fields set above still count.
  const errno_t ret = strncpy_s(out->name, sizeof(out->name), in->name, sizeof(out->name) - 1);
  if (ret != EOK) {
    SDK_LOG(kLogError, "strcpy_s error, iRet: %d", ret);
  }
  SDK_LOG(kLogInfo, "id: %d, width: %d, height: %d, rotation: %d, dpi: %d, foldState: %d",
          static_cast<int32_t>(out->id), static_cast<int32_t>(out->width), static_cast<int32_t>(out->height),
          static_cast<int32_t>(out->rotation), static_cast<int32_t>(out->dpi), static_cast<int32_t>(out->foldState));
}

int32_t PrepareDataShare(uint64_t handle, const AuxPrepareDataShareInfo* record) {
  if (record == nullptr) {
    SDK_LOG(kLogError, "auxPrepareDataShareInfo is null");
    return kAuxSdkNullRecord;
  }
  AuxConfPrepareDataShare conf;
  // Clearing the block also sets its array pointer and length to nothing, which the path without
  // an array relies on.
  memset(&conf, 0, sizeof(conf));
  memcpy(conf.head, record->head, sizeof(conf.head));
  conf.word16 = record->word16;
  const errno_t copied = strncpy_s(conf.text, sizeof(conf.text), record->text, sizeof(conf.text) - 1);
  if (copied != EOK) {
    // Calls the logger directly to log under another tag than SDK_LOG uses. The preparation
    // continues after this error.
    DoLog("native_sdk", kLogError, kLogModeRaw, __func__, __FILE__, __LINE__, "strcpy_s error, iRet: %d", copied);
  }
  ConvertZubDisplayInfo(&record->display, &conf.display);
  conf.word812 = record->word816;
  // Either a null array or a length of 0 or less means that no array is sent. A record with length
  // 3 and a null array therefore goes out with length 0, not 3. The test also keeps a negative
  // length from turning into a huge size in the cast below.
  if (record->array == nullptr || record->arrayLen <= 0) {
    return Result(WUJ_CONF(wuj_conf_prepare_data_share_info, handle, &conf));
  }
  // The length counts 32-bit words, so a length of 3 allocates and copies 12 bytes.
  const size_t words = static_cast<size_t>(record->arrayLen);
  uint32_t* copy = new (std::nothrow) uint32_t[words];
  if (copy == nullptr) {
    SDK_LOG(kLogError, "mem alloc error");
    return kAuxSdkNoMemory;
  }
  memset(copy, 0, words * sizeof(uint32_t));
  // A refused copy returns the same code as a failed allocation, so only the log tells them apart.
  // The buffer has to be released on this path too.
  if (memcpy_s(copy, words * sizeof(uint32_t), record->array, words * sizeof(uint32_t)) != EOK) {
    SDK_LOG(kLogError, "mem cpy error:%d", 1);
    delete[] copy;
    return kAuxSdkNoMemory;
  }
  // The block merely borrows the buffer. It must stay alive until the conference call has
  // returned, which is why the release comes after it and the result is kept in a local.
  conf.array = copy;
  conf.arrayLen = record->arrayLen;
  const int32_t ret = Result(WUJ_CONF(wuj_conf_prepare_data_share_info, handle, &conf));
  delete[] copy;
  return ret;
}

int32_t UpdateDisplayInfo(uint64_t handle, const AuxDisplayInfo* display) {
  if (display == nullptr) {
    SDK_LOG(kLogError, "auxDisplayInfo is null");
    return kAuxSdkNullRecord;
  }
  AuxDisplayInfo conf;
  // Gives defined contents to whatever the conversion does not write, such as the rest of the name
  // field, before the whole block is handed to the conference.
  memset(&conf, 0, sizeof(conf));
  ConvertZubDisplayInfo(display, &conf);
  return Result(WUJ_CONF(wuj_conf_update_display_info, handle, &conf));
}

}  // namespace aux_sdk

#undef SDK_LOG
