// The "MAIN" side of the proxy's annotation operations: each takes the
// target component id first (2 screen share, 512 document share), tests the
// joined state and its arguments, and calls the chosen component's
// operation; an unknown id or a component that is not loaded answers
// 440000002 with the error line.
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/mcs/mc_log.h"

namespace {

AnnotPoint AnnotValue(const TcPoint* point) {
  return point != nullptr ? AnnotPoint{point->x, point->y} : AnnotPoint{0, 0};
}
const AnnotPoint* AnnotAddress(const TcPoint* point) { return reinterpret_cast<const AnnotPoint*>(point); }

}  // namespace

static_assert(sizeof(TcPoint) == sizeof(AnnotPoint), "a carried point is an annotation point");

bool CConfProxy::AnnotTarget(const char* op, int32_t com_id, IComponentAS** as, IComponentDS** wb) {
  *as = nullptr;
  *wb = nullptr;
  if (com_id == static_cast<int32_t>(IID_COMPONENT_AS) && m_pAS != nullptr) {
    *as = m_pAS;
    return true;
  }
  if (com_id == static_cast<int32_t>(IID_COMPONENT_WB) && m_pWB != nullptr) {
    *wb = m_pWB;
    return true;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << " error... ciid = " << com_id;
  return false;
}

// Declares `as` and `wb` for the target or returns 440000002; `joined`
// false skips the joined test.
#define ANNOT_TARGET(op, joined)                                     \
  if ((joined) && !m_bJoined) return TC_CONF_ERROR_NO_JOIN;          \
  IComponentAS* as = nullptr;                                        \
  IComponentDS* wb = nullptr;                                        \
  if (!AnnotTarget(op, com_id, &as, &wb)) return TC_ERROR_NOT_AVAILABLE

uint32_t CConfProxy::annotation_init_resource(int32_t com_id, const void* items, int32_t count) {
  ANNOT_TARGET("annotation_init_resource", true);
  if (as != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_init_resource count: " << count;
    return as->SH_InitResources(items, count);
  }
  wb->InitResources(items, count);
  return TC_OK;
}

uint32_t CConfProxy::annotation_reg_customer_type(int32_t com_id, const void* types, int32_t count) {
  ANNOT_TARGET("annotation_reg_customer_type", true);
  return as != nullptr ? as->SH_RegCustomerAnnot(types, count) : wb->RegCustomerAnnot(types, count);
}

uint32_t CConfProxy::annotation_create_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             uint32_t type, uint32_t subtype, const TcPoint* point) {
  ANNOT_TARGET("annotation_create_start", true);
  return as != nullptr ? as->SH_CreateAnnotStart(user_no, type, subtype, AnnotAddress(point))
                       : wb->CreateAnnotStart(doc_id, page_id, type, subtype, AnnotValue(point));
}

uint32_t CConfProxy::annotation_create_update(int32_t com_id, uint64_t user_no, const void* update) {
  ANNOT_TARGET("annotation_create_update", true);
  return as != nullptr ? as->SH_CreateAnnotUpdateData(user_no, update) : wb->CreateAnnotUpdateData(update);
}

uint32_t CConfProxy::annotation_create_done(int32_t com_id, uint64_t user_no, bool cancel, uint32_t* annot_id) {
  ANNOT_TARGET("annotation_create_done", true);
  uint32_t id = 0;
  const uint32_t result =
      as != nullptr ? as->SH_CreateAnnotDone(user_no, cancel, &id) : wb->CreateAnnotDone(cancel, &id);
  if (!cancel && result == TC_OK && annot_id != nullptr) *annot_id = id;
  return result;
}

uint32_t CConfProxy::annotation_select_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             const TcPoint* point) {
  ANNOT_TARGET("annotation_select_start", false);
  return as != nullptr ? as->SH_SelectStart(user_no, AnnotAddress(point))
                       : wb->SelectStart(doc_id, page_id, AnnotAddress(point));
}

uint32_t CConfProxy::annotation_select_update(int32_t com_id, uint64_t user_no, const TcPoint* point) {
  ANNOT_TARGET("annotation_select_update", false);
  return as != nullptr ? as->SH_SelectUpdate(user_no, AnnotAddress(point)) : wb->SelectUpdate(AnnotAddress(point));
}

uint32_t CConfProxy::annotation_select_done(int32_t com_id, uint64_t user_no, const TcPoint* point,
                                            uint32_t value1, uint32_t value2, void* out_list, void* out_count) {
  ANNOT_TARGET("annotation_select_done", false);
  return as != nullptr ? as->SH_SelectDone(user_no, AnnotAddress(point), value1, value2, out_list, out_count)
                       : wb->SelectDone(AnnotAddress(point), value1, value2, out_list, out_count);
}

uint32_t CConfProxy::annotation_laserpointer_start(int32_t com_id, uint64_t user_no, const TcPoint* display,
                                                   bool local, uint32_t local_index, uint32_t picture_format,
                                                   const void* picture, uint32_t length, uint32_t picture_width,
                                                   uint32_t picture_height, const TcPoint* offset) {
  ANNOT_TARGET("annotation_laserpointer_start", true);
  if (as != nullptr) {
    return as->SH_LaserPointerStart(user_no, reinterpret_cast<const AnnotSize*>(display), local, local_index,
                                    picture_format, picture, length, picture_width, picture_height,
                                    AnnotAddress(offset));
  }
  const AnnotPoint size = AnnotValue(display);
  return wb->LaserPointerStart(AnnotSize{size.x, size.y}, local, local_index, picture_format, picture, length,
                               picture_width, picture_height, AnnotValue(offset));
}

uint32_t CConfProxy::annotation_laserpointer_moveto(int32_t com_id, uint64_t user_no, const TcPoint* point) {
  ANNOT_TARGET("annotation_laserpointer_moveto", true);
  return as != nullptr ? as->SH_LaserPointerMove(user_no, AnnotAddress(point))
                       : wb->LaserPointerMove(AnnotValue(point));
}

uint32_t CConfProxy::annotation_laserpointer_stop(int32_t com_id, uint64_t user_no) {
  ANNOT_TARGET("annotation_laserpointer_stop", true);
  return as != nullptr ? as->SH_LaserPointerStop(user_no) : wb->LaserPointerStop();
}

uint32_t CConfProxy::annotation_text_create(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                            const void* text, uint32_t* annot_id) {
  ANNOT_TARGET("annotation_text_create", true);
  return as != nullptr ? as->SH_AnnotTextCreate(user_no, text, annot_id)
                       : wb->AnnotTextCreate(doc_id, page_id, text, annot_id);
}

uint32_t CConfProxy::annotation_text_update(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                            uint32_t annot_id, const void* text, bool flag) {
  ANNOT_TARGET("annotation_text_update", true);
  return as != nullptr ? as->SH_AnnotTextUpdate(user_no, annot_id, text, flag)
                       : wb->AnnotTextUpdate(doc_id, page_id, annot_id, text, flag);
}

uint32_t CConfProxy::annotation_text_getinfo(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             uint32_t annot_id, void* text_out) {
  ANNOT_TARGET("annotation_text_getinfo", true);
  return as != nullptr ? as->SH_AnnotTextGetInfo(user_no, annot_id, text_out)
                       : wb->AnnotTextGetInfo(doc_id, page_id, annot_id, text_out);
}

uint32_t CConfProxy::annotation_edit_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                           const uint32_t* annot_ids, int32_t count, uint32_t value,
                                           uint32_t edit_type, const TcPoint* point) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (annot_ids == nullptr || count < 1) return TC_ERROR_NOT_AVAILABLE;
  ANNOT_TARGET("annotation_edit_start", false);
  return as != nullptr ? as->SH_EditAnnotStart(user_no, annot_ids, count, value, edit_type, AnnotAddress(point))
                       : wb->EditAnnotStart(doc_id, page_id, annot_ids, count, value, edit_type, AnnotValue(point));
}

uint32_t CConfProxy::annotation_edit_update(int32_t com_id, uint64_t user_no, const TcPoint* point) {
  ANNOT_TARGET("annotation_edit_update", true);
  return as != nullptr ? as->SH_EditAnnotUpdate(user_no, AnnotAddress(point)) : wb->EditAnnotUpdate(AnnotValue(point));
}

uint32_t CConfProxy::annotation_edit_done(int32_t com_id, uint64_t user_no, bool flag) {
  ANNOT_TARGET("annotation_edit_done", true);
  return as != nullptr ? as->SH_EditAnnotDone(user_no, flag) : wb->EditAnnotDone(flag ? 1 : 0);
}

uint32_t CConfProxy::annotation_hittest(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                        const TcPoint* point, uint32_t hit_mode, uint32_t value, uint32_t* first,
                                        uint32_t* second, uint32_t* third) {
  ANNOT_TARGET("annotation_hittest", true);
  uint32_t hit_first = 0;
  uint32_t hit_second = 0;
  uint32_t hit_third = 0;
  bool called = true;
  if (as != nullptr) {
    called = as->SH_HitTest(user_no, AnnotAddress(point), hit_mode, value, &hit_second, &hit_third, &hit_first) ==
             TC_OK;
  } else {
    hit_first = wb->HitTest(doc_id, page_id, AnnotValue(point), hit_mode, value, &hit_second, &hit_third);
  }
  // Nothing hit: the caller's values stay as they were.
  if (!called || hit_first == 0 || hit_second == 0) return TC_ERROR_NOT_AVAILABLE;
  if (first != nullptr) *first = hit_first;
  if (second != nullptr) *second = hit_second;
  if (third != nullptr) *third = hit_third;
  return TC_OK;
}

uint32_t CConfProxy::annotation_hittest_rect(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             const void* rect, uint32_t hit_mode, uint32_t user_id, void* result,
                                             void* second_result) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (result == nullptr) return TC_ERROR_NOT_AVAILABLE;
  ANNOT_TARGET("annotation_hittest_rect", false);
  return as != nullptr ? as->SH_HitTestRect(user_no, rect, hit_mode, user_id, result, second_result)
                       : wb->AnnotHitTestRect(doc_id, page_id, rect, hit_mode, user_id, result, second_result);
}

uint32_t CConfProxy::annotation_hittest_line(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             const TcPoint* start, const TcPoint* end, uint32_t hit_mode,
                                             uint32_t user_id, void* result, void* second_result) {
  if (result == nullptr) return TC_ERROR_NOT_AVAILABLE;
  ANNOT_TARGET("annotation_hittest_line", false);
  return as != nullptr
             ? as->SH_HitTestLine(user_no, AnnotValue(start), AnnotValue(end), hit_mode, user_id, result, second_result)
             : wb->AnnotHitTestLine(doc_id, page_id, AnnotValue(start), AnnotValue(end), hit_mode, user_id, result,
                                    second_result);
}

uint32_t CConfProxy::annotation_setselect(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                          const uint32_t* annot_ids, uint32_t count, uint32_t mode, uint32_t value,
                                          bool flag) {
  ANNOT_TARGET("annotation_setselect", true);
  if (as != nullptr) {
    return mode != 0 ? as->SH_SelectAnnots(user_no, annot_ids, count, mode, value, flag)
                     : as->SH_UnSelectAnnots(user_no, annot_ids, count, flag);
  }
  return mode != 0 ? wb->SelectAnnots(doc_id, page_id, annot_ids, count, mode, value, flag)
                   : wb->UnSelectAnnots(doc_id, page_id, annot_ids, count, flag);
}

uint32_t CConfProxy::annotation_delete(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                       const uint32_t* annot_ids, uint32_t count) {
  ANNOT_TARGET("annotation_delete", true);
  return as != nullptr ? as->SH_DeleteAnnots(user_no, annot_ids, count)
                       : wb->DeleteAnnots(doc_id, page_id, annot_ids, count);
}

uint32_t CConfProxy::annotation_set_pen(int32_t com_id, uint32_t pen_type, const WujAnnotPen* pen,
                                        WujAnnotPen* previous) {
  const WujAnnotPen given = pen != nullptr ? *pen : WujAnnotPen{};
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_set_pen  ciid: " << com_id << ", penType: " << pen_type
                      << "color: " << static_cast<int32_t>(given.color) << ", width_level : " << given.width_level
                      << ", width : " << given.width;
  ANNOT_TARGET("annotation_set_pen", true);
  return as != nullptr ? as->SH_SetPen(pen_type, &given, previous) : wb->SetPen(pen_type, given, previous);
}

uint32_t CConfProxy::annotation_set_brush(int32_t com_id, const WujAnnotBrush* brush, WujAnnotBrush* previous) {
  ANNOT_TARGET("annotation_set_brush", true);
  const WujAnnotBrush given = brush != nullptr ? *brush : WujAnnotBrush{};
  return as != nullptr ? as->SH_SetBrush(&given, previous) : wb->SetBrush(given, previous);
}

uint32_t CConfProxy::annotation_get_annotinfo(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                              uint32_t annot_id, void* info_out) {
  ANNOT_TARGET("annotation_get_annotinfo", true);
  return as != nullptr ? as->SH_GetAnnotInfo(user_no, annot_id, info_out)
                       : wb->GetAnnotInfo(doc_id, page_id, annot_id, info_out);
}

uint32_t CConfProxy::annotation_set_annoname_display_ctrl(int32_t com_id, bool display) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  // Both loaded components follow the switch, whatever the id says.
  if (m_pWB != nullptr) m_pWB->SetAnnoNameDisplayCtrl(display ? 1 : 0);
  if (m_pAS != nullptr) m_pAS->SH_SetAnnoNameDisplayCtrl(display);
  if (com_id == static_cast<int32_t>(IID_COMPONENT_AS) || com_id == static_cast<int32_t>(IID_COMPONENT_WB)) {
    return TC_OK;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_set_annoname_display_ctrl error... ciid = " << com_id;
  return TC_ERROR_NOT_AVAILABLE;
}

uint32_t CConfProxy::annotation_new_page(int32_t com_id, uint64_t user_no, uint32_t doc_id, int32_t width,
                                         int32_t height, uint32_t* page_id) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (page_id == nullptr || width < 1 || height < 1) return TC_ERROR_INVALID_PARAM;
  ANNOT_TARGET("annotation_new_page", false);
  uint32_t id = 0;
  const uint32_t result = as != nullptr ? as->SH_NewPage(user_no, doc_id, &id, width, height)
                                        : wb->CreateWhiteboardPage(doc_id, &id, width, height);
  if (id != 0) {
    *page_id = id;
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_new_page ... new pageId = " << id;
  }
  return result;
}

uint32_t CConfProxy::annotation_delete_page(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (page_id == 0) return TC_ERROR_INVALID_PARAM;
  ANNOT_TARGET("annotation_delete_page", false);
  return as != nullptr ? as->SH_DeletePage(user_no, doc_id, page_id) : wb->RemoveWhiteboardPage(doc_id, page_id);
}

uint32_t CConfProxy::annotation_set_current_page(int32_t com_id, uint64_t user_no, uint32_t doc_id,
                                                 uint32_t page_id, bool sync) {
  ANNOT_TARGET("annotation_set_current_page", true);
  if (wb != nullptr) return wb->SetCurrentPage(doc_id, page_id, sync);
  const uint32_t result = as->SH_SetCurrentPage(user_no, doc_id, page_id, sync);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_set_current_page end";
  return result;
}

uint32_t CConfProxy::annotation_get_current_page_id(int32_t com_id, uint64_t user_no, uint32_t doc_id,
                                                    uint32_t* page_id) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (page_id == nullptr) return TC_ERROR_INVALID_PARAM;
  ANNOT_TARGET("annotation_get_current_page_id", false);
  if (wb != nullptr) return TC_ERROR_NOT_OFFERED_HERE;
  uint32_t id = 0;
  const uint32_t result = as->SH_GetCurrentPageId(user_no, doc_id, &id);
  if (id != 0) {
    *page_id = id;
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_get_current_page_id ... new pageId = " << id;
  }
  return result;
}

uint32_t CConfProxy::annotation_clear(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id) {
  ANNOT_TARGET("annotation_clear", true);
  return as != nullptr ? as->SH_DeleteAllAnnots(user_no) : wb->DeleteAllAnnots(doc_id, page_id);
}

uint32_t CConfProxy::annotation_is_exist_anno_dets(int32_t com_id, uint64_t user_no, bool* exists) {
  ANNOT_TARGET("annotation_is_exist_anno_dets", true);
  if (as != nullptr) {
    as->SH_IsExistAnnoDets(user_no, exists);
  } else {
    wb->IsExistAnnoDets(exists);
  }
  return TC_OK;
}

uint32_t CConfProxy::annotation_update_anno_owner_window(int32_t com_id, void* window) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (m_pAS != nullptr) m_pAS->SH_UpdateAnnoOwnerWnd(window);
  if (com_id == static_cast<int32_t>(IID_COMPONENT_AS) || com_id == static_cast<int32_t>(IID_COMPONENT_WB)) {
    return TC_OK;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_update_anno_owner_window error... ciid = " << com_id;
  return TC_ERROR_NOT_AVAILABLE;
}

uint32_t CConfProxy::annotation_add_annot_name(int32_t com_id, const void* name_record) {
  ANNOT_TARGET("annotation_add_annot_name", true);
  if (as != nullptr) {
    as->SH_AddAnnotNameDisplay(name_record);
  } else {
    wb->AddAnnotNameDisplay(name_record);
  }
  return TC_OK;
}

uint32_t CConfProxy::annotation_set_annot_window_attribute(int32_t com_id, uint64_t user_no, uint32_t attribute) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  // Only the screen share has annotation windows.
  if (com_id != static_cast<int32_t>(IID_COMPONENT_AS) || m_pAS == nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_set_annot_window_attribute error... ciid = "
                        << com_id;
    return TC_ERROR_NOT_AVAILABLE;
  }
  m_pAS->SH_SetAnnotWindowAttribute(user_no, attribute);
  return TC_OK;
}

#undef ANNOT_TARGET
