// The document-share exports: the component id is tested first, then the
// export frame (conf_export_frame.h) runs the proxy's whiteboard operation,
// or its annotation operation for the four page exports, which also serve
// a shared screen. The surface lock and unlock keep the controller lock
// from one call to the other and track which thread holds it.
#include <algorithm>
#include <memory>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_export_frame.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"

namespace {

bool IsWb(int32_t ciid) { return ciid == static_cast<int32_t>(IID_COMPONENT_WB); }
bool IsWbOrAs(int32_t ciid) { return IsWb(ciid) || ciid == static_cast<int32_t>(IID_COMPONENT_AS); }

// The frame with the End line once the operation ran.
template <typename Op>
uint32_t DsLogged(const char* func, uint64_t handle, Op op) {
  return ConfExportCall(func, handle, WUJ_CONF_ERR_NULL,
                        [&](CConfProxy& proxy) { return ConfExportEnd(func, op(proxy)); });
}

// The frame of the exports that write no line.
template <typename Op>
uint32_t DsQuiet(const char* func, uint64_t handle, Op op) {
  return ConfExportCall(func, handle, WUJ_CONF_ERR_NULL, op, true);
}

TcPoint Carried(int32_t x, int32_t y) { return TcPoint{x, y}; }

}  // namespace

extern "C" {

// ---- documents and pages ----------------------------------------------------------------

uint32_t wuj_conf_ds_new_doc(uint64_t handle, int32_t ciid, uint32_t* doc_id) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid;
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_new_doc(doc_id); });
}

uint32_t wuj_conf_ds_new_doc_page_size(uint64_t handle, int32_t ciid, uint32_t doc_id, int32_t width,
                                       int32_t height) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", docid=" << doc_id
                      << ", width=" << width << ", height=" << height;
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.wb_new_doc_page_size(doc_id, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  });
}

uint32_t wuj_conf_ds_new_page(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id, int32_t width,
                              int32_t height, uint32_t* page_id) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", docid=" << doc_id
                      << ", width=" << width << ", height=" << height;
  if (!IsWbOrAs(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_new_page(ciid, user_no, doc_id, width, height, page_id);
  });
}

uint32_t wuj_conf_ds_delete_doc(uint64_t handle, int32_t ciid, uint32_t doc_id) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", docid=" << doc_id;
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_delete_doc(doc_id); });
}

uint32_t wuj_conf_ds_delete_page(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                 uint32_t page_id) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", docid=" << doc_id
                      << ", pageid=" << page_id;
  if (!IsWbOrAs(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_delete_page(ciid, user_no, doc_id, page_id);
  });
}

uint32_t wuj_conf_ds_set_current_page(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                      uint32_t page_id, uint32_t sync) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", docid=" << doc_id
                      << ", pageid=" << page_id;
  if (!IsWbOrAs(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_set_current_page(ciid, user_no, doc_id, page_id, sync != 0);
  });
}

uint32_t wuj_conf_ds_get_current_page(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                      uint32_t* page_id) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", docid=" << doc_id;
  if (!IsWbOrAs(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_get_current_page_id(ciid, user_no, doc_id, page_id);
  });
}

// ---- the view ---------------------------------------------------------------------------

uint32_t wuj_conf_ds_set_canvas_size(uint64_t handle, int32_t ciid, WujConfSize size, uint32_t flag) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", cx=" << size.cx
                      << ", cy=" << size.cy;
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  const TcPoint carried = Carried(size.cx, size.cy);
  return DsLogged(__FUNCTION__, handle,
                  [&](CConfProxy& proxy) { return proxy.wb_set_dispsize(&carried, flag != 0); });
}

uint32_t wuj_conf_ds_set_record_surface(uint64_t handle, int32_t ciid, uint32_t create, uint32_t value1,
                                        uint32_t value2) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", create=" << create;
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.wb_set_record_surface(create != 0, value1, value2);
  });
}

uint32_t wuj_conf_ds_set_page_origin(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                     WujConfPoint origin, uint32_t sync, uint32_t redraw) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", docid=" << doc_id
                      << ", pageid=" << page_id << ", x=" << origin.x << ", y=" << origin.y;
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  const TcPoint carried = Carried(origin.x, origin.y);
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.wb_set_pageorg(doc_id, page_id, &carried, sync != 0, redraw != 0);
  });
}

uint32_t wuj_conf_ds_set_zoom(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t zoom_type, uint32_t factor,
                              uint32_t sync, uint32_t flag2) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", docid=" << doc_id
                      << ", zoomtype=" << zoom_type << ", factor=" << factor;
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsLogged(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.wb_set_zoom(doc_id, zoom_type, factor, sync != 0, flag2 != 0);
  });
}

void wuj_conf_ds_set_bgcolor(uint64_t handle, int32_t ciid, uint32_t color) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid << ", bgColor=" << color;
  if (!IsWb(ciid)) return;
  DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    proxy.wb_set_bgcolor(color);
    return WUJ_CONF_OK;
  });
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "End";
}

void wuj_conf_ds_set_page_bgcolor(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id, uint32_t color,
                                  uint32_t flag) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "handle=" << handle << ", docid=" << doc_id << ", pageid=" << page_id
                      << ", bgColor=" << color;
  if (!IsWb(ciid)) return;
  DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    proxy.wb_set_page_bgcolor_by_page_id(doc_id, page_id, color, flag != 0);
    return WUJ_CONF_OK;
  });
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "End";
}

void wuj_conf_ds_set_dispmode(uint64_t handle, int32_t ciid, uint32_t mode) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "handle=" << handle << ", dispMode=" << mode;
  if (!IsWb(ciid)) return;
  DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    proxy.wb_set_dispmode(mode);
    return WUJ_CONF_OK;
  });
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "End";
}

uint32_t wuj_conf_ds_flush_current_page(uint64_t handle, int32_t ciid) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle, [](CConfProxy& proxy) { return proxy.wb_flush_current_page(); });
}

// ---- the surface ------------------------------------------------------------------------

void* wuj_conf_ds_get_surfacebmp(uint64_t handle, int32_t ciid, int32_t* width, int32_t* height) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]" << "handle=" << handle << ", ciid=" << ciid;
  if (!IsWb(ciid)) return nullptr;
  void* surface = nullptr;
  DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    surface = proxy.wb_get_surfacebmp(width, height);
    return WUJ_CONF_OK;
  });
  return surface;
}

void* wuj_conf_ds_lock_surfacebmp(uint64_t handle, int32_t ciid, int32_t* width, int32_t* height) {
  if (!IsWb(ciid)) return nullptr;
  CConfController& controller = CConfController::Instance();
  if (!controller.IsInited()) return nullptr;
  // "MAIN" keeps no lock across its return: it must never keep the other
  // exports out.
  const bool on_main = controller.IsInCallerThread();
  if (!on_main) ConfExportLock().lock();
  std::shared_ptr<CConfProxy> proxy = controller.GetConfProxy(handle);
  // Elsewhere the use lasts until the unlock: a release made meanwhile
  // leaves the component (and its bitmap) in place until then.
  if (proxy == nullptr || !proxy->EnterUse()) {
    if (!on_main) ConfExportLock().unlock();
    return nullptr;
  }
  void* surface = proxy->wb_lock_surfacebmp(width, height);
  if (on_main) {
    proxy->LeaveUse();
    return surface;
  }
  // The lock stays with this thread until its unlock of this handle, also
  // when the component had no bitmap: the unlock is unconditional.
  ConfHeldSurfaces().push_back({handle, proxy});
  return surface;
}

void wuj_conf_ds_unlock_surfacebmp(uint64_t handle, int32_t ciid) {
  if (!IsWb(ciid)) return;
  CConfController& controller = CConfController::Instance();
  std::vector<ConfHeldSurface>& held = ConfHeldSurfaces();
  auto mine = std::find_if(held.rbegin(), held.rend(),
                           [handle](const ConfHeldSurface& surface) { return surface.handle == handle; });
  if (mine == held.rend()) {
    // No lock of this thread: on "MAIN" (which takes none) the component's
    // surface is unlocked; elsewhere nothing is released, so that a stray
    // unlock can never free the lock another thread holds.
    if (!controller.IsInited()) return;
    if (!controller.IsInCallerThread()) {
      MC_LOG(MC_LOG_WARNING) << CONF_TCAP << "unlock without a lock held, handle=" << handle;
      return;
    }
    std::shared_ptr<CConfProxy> proxy = controller.GetConfProxy(handle);
    if (proxy != nullptr) proxy->wb_unlock_surfacebmp();
    return;
  }
  // The conference, also one released meanwhile, gives its lock back and
  // its use ends.
  std::shared_ptr<CConfProxy> proxy = std::move(mine->proxy);
  held.erase(std::next(mine).base());
  proxy->wb_unlock_surfacebmp();
  proxy->LeaveUse();
  ConfExportLock().unlock();
}

// ---- queries ----------------------------------------------------------------------------

uint32_t wuj_conf_ds_get_syncinfo(uint64_t handle, int32_t ciid, WujDsSyncInfo* info) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_get_syncinfo(info); });
}

uint32_t wuj_conf_ds_get_doc_count(uint64_t handle, int32_t ciid, uint32_t* count) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_get_doc_count(count); });
}

uint32_t wuj_conf_ds_get_docid_byindex(uint64_t handle, int32_t ciid, uint32_t index, uint32_t* doc_id) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_get_docid_byindex(index, doc_id); });
}

uint32_t wuj_conf_ds_get_docindex_byid(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t* index) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_get_docindex_byid(doc_id, index); });
}

uint32_t wuj_conf_ds_get_page_count(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t* count) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_get_page_count(doc_id, count); });
}

uint32_t wuj_conf_ds_get_pageno_byid(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                     uint32_t* page_no) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle,
                 [&](CConfProxy& proxy) { return proxy.wb_get_pageno_byid(doc_id, page_id, page_no); });
}

uint32_t wuj_conf_ds_get_pageid_byno(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_no,
                                     uint32_t* page_id) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle,
                 [&](CConfProxy& proxy) { return proxy.wb_get_pageid_byno(doc_id, page_no, page_id); });
}

uint32_t wuj_conf_ds_get_pageinfo(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                  WujDsPageInfo* info) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle,
                 [&](CConfProxy& proxy) { return proxy.wb_get_pageinfo(doc_id, page_id, info); });
}

uint32_t wuj_conf_ds_get_docinfo(uint64_t handle, int32_t ciid, uint32_t doc_id, WujDsDocInfo* info) {
  if (!IsWb(ciid)) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_get_docinfo(doc_id, info); });
}

uint32_t wuj_conf_ds_get_current_wb_page_info(uint64_t handle, WujDsWbPageInfo* info) {
  return DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) { return proxy.wb_get_current_wb_page_info(info); });
}

// ---- pictures and watching --------------------------------------------------------------

uint32_t wuj_conf_ds_saveas_picture(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                    const char* path) {
  if (!IsWb(ciid) || path == nullptr) return WUJ_CONF_ERR_INVALID;
  return DsQuiet(__FUNCTION__, handle,
                 [&](CConfProxy& proxy) { return proxy.wb_saveas_pic(doc_id, page_id, path, 0, 0, 0, 0, 0, 0); });
}

uint32_t wuj_conf_ds_saveas_pictureex(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                      const char* path, const WujDsPicOptions* options) {
  // The options are part of this form: without them the call is as invalid
  // as one without a path.
  if (!IsWb(ciid) || path == nullptr || options == nullptr) return WUJ_CONF_ERR_INVALID;
  const WujDsPicOptions copy = *options;
  return DsQuiet(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.wb_saveas_pic(doc_id, page_id, path, copy.value1, static_cast<uint32_t>(copy.value2), copy.value3,
                               copy.value4, copy.value5, copy.value6);
  });
}

uint32_t wuj_conf_ds_watch_start(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  const char* func = __FUNCTION__;
  return ConfExportCall(func, handle, WUJ_CONF_ERR_NULL, [func](CConfProxy& proxy) {
    const uint32_t result = proxy.wb_start_watch();
    CONF_EXPORT_LOG(func, MC_LOG_INFO) << CONF_TCAP << " End, result=" << result;
    return result;
  });
}

}  // extern "C"
