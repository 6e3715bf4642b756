// The annotation exports and the annotation message: each passes the export
// frame (conf_export_frame.h) without a line of its own and calls the
// proxy's annotation operation of the same name, which chooses the
// component by `ciid`. Points, sizes, pens and brushes arrive by value and
// are handed on by address; flags become booleans.
#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_export_frame.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// Turns flat C annotation calls into member calls on a conference proxy and hands each call's
// result code back to the caller. An export first does whatever argument check it has and copies
// point or size structs into locals, then gives AnnotExport a lambda; AnnotExport forwards it to
// ConfExportCall with WUJ_CONF_ERR_NULL and a fixed true. The lambdas capture by reference, so
// they and the pointers they pass are good only until the export returns. No state is kept here:
// for gestures split into start, update and done calls, this code neither tracks progress nor
// checks the order. wuj_conf_annot_msg calls ConfExportCall itself, without the fifth argument.
template <typename Op>
uint32_t AnnotExport(const char* func, uint64_t handle, Op op) {
  return ConfExportCall(func, handle, WUJ_CONF_ERR_NULL, op, true);
}

// Overload resolution picks the conversion from the struct type, so exports call Carried the same
// way for points and sizes.
TcPoint Carried(WujConfPoint point) { return TcPoint{point.x, point.y}; }
// A size travels in a point: cx lands in x and cy in y, so a size of 1920 by 1080 becomes the
// point {1920, 1080}.
TcPoint Carried(WujConfSize size) { return TcPoint{size.cx, size.cy}; }

}  // namespace

extern "C" {

// ---- resources ----------------------------------------------------------------------------

uint32_t wuj_conf_annotation_init_resource(uint64_t handle, int32_t ciid, const void* resources, int32_t count) {
  // A null array or a count of 0 is answered before the frame is entered, so the handle plays no
  // part. The code is the one wuj_conf_annotation_set_pen returns for an uninitialised controller,
  // so a caller can't tell the cases apart by the number alone.
  if (resources == nullptr || count == 0) return WUJ_CONF_ERR_NOT_INIT;
  // __FUNCTION__ has to be expanded here, in the export's own body. Inside AnnotExport it would
  // yield that helper's name for every export.
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_init_resource(ciid, resources, count); });
}

// The fourth argument is accepted and ignored. It has to stay in the signature, because callers
// pass count after it and C linkage would not reveal a changed parameter list at link time.
uint32_t wuj_conf_annotation_reg_customer_type(uint64_t handle, int32_t ciid, const void* types, uint32_t unused,
                                               int32_t count) {
  (void)unused;
  // Same rule as for resources: a null array or a zero count ends the call here with
  // WUJ_CONF_ERR_NOT_INIT.
  if (types == nullptr || count == 0) return WUJ_CONF_ERR_NOT_INIT;
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_reg_customer_type(ciid, types, count); });
}

// ---- creation -----------------------------------------------------------------------------

uint32_t wuj_conf_annotation_create_start(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                          uint32_t page_id, uint32_t type, uint32_t subtype, WujConfPoint point) {
  // The converted point needs a named local because the lambda passes its address. The local
  // outlives the AnnotExport call but not the export, so the pointer must not be kept for later
  // use.
  const TcPoint carried = Carried(point);
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    // The exports take user_no before ciid, while the proxy takes ciid first. Both are integers,
    // so swapping them would still compile, with the 64-bit user number narrowed to 32 bits.
    return proxy.annotation_create_start(ciid, user_no, doc_id, page_id, type, subtype, &carried);
  });
}

// The update data is an untyped pointer handed on as it came, null included, so the compiler can't
// catch a caller passing the wrong structure.
uint32_t wuj_conf_annotation_create_update(uint64_t handle, uint64_t user_no, int32_t ciid, const void* update) {
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_create_update(ciid, user_no, update); });
}

uint32_t wuj_conf_annotation_create_done(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t cancel,
                                         uint32_t* annot_id) {
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    // Any nonzero cancel becomes true: 0 means false, while 1 and 2 both mean true. The annot_id
    // pointer is not written here; whatever it receives comes from the proxy.
    return proxy.annotation_create_done(ciid, user_no, cancel != 0, annot_id);
  });
}

// ---- selection ----------------------------------------------------------------------------

uint32_t wuj_conf_annotation_select_start(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                          uint32_t page_id, WujConfPoint point) {
  const TcPoint carried = Carried(point);
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_select_start(ciid, user_no, doc_id, page_id, &carried);
  });
}

// Unlike the start call, an update carries no document or page, only the user, the component and
// the new point.
uint32_t wuj_conf_annotation_select_update(uint64_t handle, uint64_t user_no, int32_t ciid, WujConfPoint point) {
  const TcPoint carried = Carried(point);
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_select_update(ciid, user_no, &carried); });
}

uint32_t wuj_conf_annotation_select_done(uint64_t handle, uint64_t user_no, int32_t ciid, WujConfPoint point,
                                         uint32_t value1, uint32_t value2, void* out_list, void* out_count) {
  const TcPoint carried = Carried(point);
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    // value1 and value2 go through unchanged. Both outputs are void pointers, so swapping out_list
    // and out_count would compile without a warning.
    return proxy.annotation_select_done(ciid, user_no, &carried, value1, value2, out_list, out_count);
  });
}

uint32_t wuj_conf_annotation_setselect(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                       uint32_t page_id, const uint32_t* annot_ids, int32_t count,
                                       uint32_t select_mode, uint32_t value, uint32_t flag) {
  // An empty selection list is refused here, as is a negative count. This also protects the cast
  // below: without it, a count of -1 would reach the proxy as 4294967295.
  if (annot_ids == nullptr || count < 1) return WUJ_CONF_ERR_INVALID;
  // The select mode (1 to 3, 0 to unselect) is passed as it is.
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    // The cast keeps the value, since count is at least 1 by now.
    return proxy.annotation_setselect(ciid, user_no, doc_id, page_id, annot_ids, static_cast<uint32_t>(count),
                                      select_mode, value, flag != 0);
  });
}

// ---- laser pointer ------------------------------------------------------------------------

uint32_t wuj_conf_annotation_laserpointer_start(uint64_t handle, uint64_t user_no, int32_t ciid, WujConfSize display,
                                                uint32_t local, uint32_t local_index, uint32_t picture_format,
                                                const void* picture, uint32_t picture_length, uint32_t picture_width,
                                                uint32_t picture_height, WujConfPoint offset) {
  // The display size and the offset each need their own local, as both addresses are passed in one
  // call. After conversion they share the type TcPoint, so only their argument positions tell them
  // apart.
  const TcPoint carried_display = Carried(display);
  const TcPoint carried_offset = Carried(offset);
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    // local is true for exactly 1, so a value of 2 gives false. The other flags converted in these
    // exports are true for any nonzero value; keep the difference in mind when copying this line.
    return proxy.annotation_laserpointer_start(ciid, user_no, &carried_display, local == 1, local_index,
                                               picture_format, picture, picture_length, picture_width,
                                               picture_height, &carried_offset);
  });
}

uint32_t wuj_conf_annotation_laserpointer_moveto(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                 WujConfPoint point) {
  const TcPoint carried = Carried(point);
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_laserpointer_moveto(ciid, user_no, &carried);
  });
}

uint32_t wuj_conf_annotation_laserpointer_stop(uint64_t handle, uint64_t user_no, int32_t ciid) {
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_laserpointer_stop(ciid, user_no); });
}

// ---- text ---------------------------------------------------------------------------------

uint32_t wuj_conf_annotation_text_create(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                         uint32_t page_id, const void* text_info, uint32_t* annot_id) {
  // Creation takes a pointer for the annotation id, whereas the update and getinfo calls below
  // take an id by value to name an existing text.
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_text_create(ciid, user_no, doc_id, page_id, text_info, annot_id);
  });
}

uint32_t wuj_conf_annotation_text_update(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                         uint32_t page_id, uint32_t annot_id, const void* text_info, uint32_t flag) {
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_text_update(ciid, user_no, doc_id, page_id, annot_id, text_info, flag != 0);
  });
}

uint32_t wuj_conf_annotation_text_getinfo(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                          uint32_t page_id, uint32_t annot_id, void* text_info) {
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_text_getinfo(ciid, user_no, doc_id, page_id, annot_id, text_info);
  });
}

// ---- editing ------------------------------------------------------------------------------

uint32_t wuj_conf_annotation_edit_start(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                        uint32_t page_id, const uint32_t* annot_ids, int32_t count, uint32_t value,
                                        uint32_t edit_type, WujConfPoint point) {
  // Only the point is converted. The id list and its signed count go on unchecked, so a null or
  // empty list is left for the proxy to answer, unlike in wuj_conf_annotation_setselect.
  const TcPoint carried = Carried(point);
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_edit_start(ciid, user_no, doc_id, page_id, annot_ids, count, value, edit_type,
                                       &carried);
  });
}

uint32_t wuj_conf_annotation_edit_update(uint64_t handle, uint64_t user_no, int32_t ciid, WujConfPoint point) {
  const TcPoint carried = Carried(point);
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_edit_update(ciid, user_no, &carried); });
}

uint32_t wuj_conf_annotation_edit_done(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t flag) {
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_edit_done(ciid, user_no, flag != 0); });
}

// ---- hit tests ----------------------------------------------------------------------------

uint32_t wuj_conf_annotation_hittest(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                     uint32_t page_id, WujConfPoint point, uint32_t filter_type,
                                     uint32_t owner_value, uint32_t* annot_id, uint32_t* hit_kind,
                                     uint32_t* value) {
  // The id and the hit kind are required outputs, and a null for either ends the call before the
  // frame. value is not tested, so a null there is passed on to the proxy.
  if (annot_id == nullptr || hit_kind == nullptr) return WUJ_CONF_ERR_INVALID;
  const TcPoint carried = Carried(point);
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_hittest(ciid, user_no, doc_id, page_id, &carried, filter_type, owner_value, annot_id,
                                    hit_kind, value);
  });
}

uint32_t wuj_conf_annotation_hittest_rect(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                          uint32_t page_id, const void* rect, uint32_t hit_mode, uint32_t user_id,
                                          void* out_list, void* out_count) {
  // The rectangle arrives by pointer, so there is nothing to convert and the proxy sees the
  // caller's own memory.
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_hittest_rect(ciid, user_no, doc_id, page_id, rect, hit_mode, user_id, out_list,
                                         out_count);
  });
}

uint32_t wuj_conf_annotation_hittest_line(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                          uint32_t page_id, WujConfPoint start, WujConfPoint end, uint32_t hit_mode,
                                          uint32_t user_id, void* out_list, void* out_count) {
  // Both ends are copied separately, and start must stay ahead of end in the call, since the two
  // pointers have the same type.
  const TcPoint carried_start = Carried(start);
  const TcPoint carried_end = Carried(end);
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_hittest_line(ciid, user_no, doc_id, page_id, &carried_start, &carried_end, hit_mode,
                                         user_id, out_list, out_count);
  });
}

// ---- deletion -----------------------------------------------------------------------------

uint32_t wuj_conf_annotation_delete(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                    uint32_t page_id, const uint32_t* annot_ids, uint32_t count) {
  // count is already unsigned here, so it needs no cast, and a count of 0 is passed on rather than
  // refused.
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_delete(ciid, user_no, doc_id, page_id, annot_ids, count);
  });
}

uint32_t wuj_conf_annotation_clear(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                   uint32_t page_id) {
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_clear(ciid, user_no, doc_id, page_id); });
}

// ---- pens ---------------------------------------------------------------------------------

uint32_t wuj_conf_annotation_set_pen(uint64_t handle, int32_t ciid, uint32_t pen_type, WujAnnotPen pen,
                                     WujAnnotPen* previous) {
  // This check runs before the frame and before the log line, so an uninitialised controller
  // yields WUJ_CONF_ERR_NOT_INIT with no Begin entry. The brush export below has neither the check
  // nor the entry.
  if (!CConfController::Instance().IsInited()) return WUJ_CONF_ERR_NOT_INIT;
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin.";
  // The address taken is that of the by-value parameter, this call's own copy of the pen. It ends
  // with the export, whereas previous points to the caller's memory.
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_set_pen(ciid, pen_type, &pen, previous); });
}

uint32_t wuj_conf_annotation_set_brush(uint64_t handle, int32_t ciid, WujAnnotBrush brush, WujAnnotBrush* previous) {
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_set_brush(ciid, &brush, previous); });
}

// ---- information and owner names ----------------------------------------------------------

uint32_t wuj_conf_annotation_get_annotinfo(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                           uint32_t page_id, uint32_t annot_id, void* info) {
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_get_annotinfo(ciid, user_no, doc_id, page_id, annot_id, info);
  });
}

uint32_t wuj_conf_annotation_set_annoname_display_ctrl(uint64_t handle, int32_t ciid, uint32_t display) {
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    return proxy.annotation_set_annoname_display_ctrl(ciid, display != 0);
  });
}

uint32_t wuj_conf_annotation_is_exist_anno_dets(uint64_t handle, uint64_t user_no, int32_t ciid, bool* exists) {
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_is_exist_anno_dets(ciid, user_no, exists); });
}

uint32_t wuj_conf_annotation_update_anno_owner_window(uint64_t handle, int32_t ciid, void* window) {
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_update_anno_owner_window(ciid, window); });
}

uint32_t wuj_conf_annotation_add_annot_name(uint64_t handle, int32_t ciid, const void* name_info) {
  return AnnotExport(__FUNCTION__, handle,
                     [&](CConfProxy& proxy) { return proxy.annotation_add_annot_name(ciid, name_info); });
}

uint32_t wuj_conf_annotation_set_annot_window_attribute(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                        uint32_t attribute) {
  return AnnotExport(__FUNCTION__, handle, [&](CConfProxy& proxy) {
    // The attribute is passed on as a number; it is not a flag and must not be reduced to a
    // boolean.
    return proxy.annotation_set_annot_window_attribute(ciid, user_no, attribute);
  });
}

// ---- annotation messages ------------------------------------------------------------------

uint32_t wuj_conf_annot_msg(uint64_t handle, uint64_t user_no, uint32_t msg_id, const void* data, uint32_t length) {
  // Written before the frame is entered, so the entry appears whatever becomes of the call. It
  // records the id and length but not the data.
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, msgId=" << msg_id << ", msgDataLen=" << length;
  // The name is saved outside the lambda because __FUNCTION__ inside it would name the lambda's
  // call operator instead of this export.
  const char* func = __FUNCTION__;
  return ConfExportCall(func, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
    const uint32_t result = proxy.annot_msg_process(user_no, msg_id, data, length);
    // The result is held in a local so that it can be logged and then returned unchanged. This
    // entry is written only when the lambda runs, so a Begin without an End means that the
    // operation was not reached or did not return normally.
    CONF_EXPORT_LOG(func, MC_LOG_INFO) << CONF_TCAP << " End, result=" << result;
    return result;
  });
}

}  // extern "C"
