// The media layer's table of the data conference's entry points.
//
// The media layer stands below the data conference, so its data-conference
// side (media/dataconf/) never calls a wuj_conf_ function by name: it calls
// through this one record of function pointers, which the data conference
// fills by field name with its exports and registers when the library is
// loaded. Until a table is registered (or for a field left null) every call
// answers "not available" (kWujConfNotAvailable, null or nothing) and the
// first such call of the process is logged once. Tests install a recording
// table of their own (media/dataconf/testing/recording_wuj_conf.h).
//
// Each field has exactly the signature of the export of the same name, so
// the registrar assigns the exports themselves; the records they take are
// declared in wuj_conf_records.h. The fields are the exports the media
// layer's data-conference side calls, grouped as the library groups them.
//
// Threads: the table is installed and removed while no call goes through it
// (at library load and unload, or between tests); calls may come from any
// thread. The table is kept by address and must outlive its registration.
#ifndef MEDIA_DATACONF_WUJ_CONF_ENTRY_POINTS_H
#define MEDIA_DATACONF_WUJ_CONF_ENTRY_POINTS_H

#include <cstdint>
#include <utility>

#include "media/dataconf/wuj_conf_records.h"

// What a call answers without a registered entry: the library's own answer
// for an operation it does not offer.
constexpr uint32_t kWujConfNotAvailable = 440000010u;

struct WujConfEntryPoints {
  // ---- Library-wide and conference lifetime ----
  uint32_t (*wuj_conf_init)(const WujConfInitParam* param);
  uint32_t (*wuj_conf_uninit)();
  uint32_t (*wuj_conf_set_data_callback)(WujConfUserCallback callback, uint64_t handle);
  uint32_t (*wuj_conf_new)(WujConfUserCallback callback, const WujConfInfo* info, uint32_t option,
                           uint64_t* handle);
  uint32_t (*wuj_conf_release)(uint64_t handle);
  uint32_t (*wuj_conf_init_session)(uint64_t handle, const WujSessionParam* session);
  uint32_t (*wuj_conf_uninit_session)(uint64_t handle);
  uint32_t (*wuj_conf_get_negotiate_data)(uint64_t handle, struct ConfNegotiateRecord* record, uint32_t coms,
                                          WujConfUserCallback callback);
  uint32_t (*wuj_conf_get_share_data)(uint64_t handle, void* share_data);
  uint32_t (*wuj_conf_update_param)(uint64_t handle, const char* name, const void* value, uint16_t length);
  uint32_t (*wuj_conf_set_encoder_method)(uint64_t handle, uint32_t encoder_method);
  uint32_t (*wuj_conf_set_surfaceview_handle)(uint64_t handle, uint64_t surface_view_handle);
  uint32_t (*wuj_conf_as_set_cpu_detect_result)(uint64_t handle, int32_t cpu_detect_result);
  uint32_t (*wuj_conf_heartbeat)(uint64_t handle);

  // ---- Data path ----
  uint32_t (*wuj_conf_data_recv_package)(uint64_t handle, const uint8_t* packet, uint32_t length);
  uint32_t (*wuj_conf_data_add_t120_header)(uint64_t handle, int32_t keep_alive, uint8_t* buffer,
                                            uint32_t* length, uint32_t buffer_len);
  uint32_t (*wuj_conf_data_reg_send_package_callback)(uint64_t handle, uint32_t ciid,
                                                      WujConfSendPktCallback callback);
  uint32_t (*wuj_conf_data_reg_recv_package_decrypt_callback)(uint64_t handle, uint32_t ciid,
                                                              WujConfDecryptCallback callback);
  uint32_t (*wuj_conf_reg_record_callback)(uint64_t handle, int32_t compt, void* callback);
  uint32_t (*wuj_conf_data_update_decode_frame_time_taken)(uint64_t handle, uint32_t value1, uint32_t value2);
  uint32_t (*wuj_conf_data_expect_frame_rate_timeout)(uint64_t handle, uint32_t value1, uint32_t value2);
  uint32_t (*wuj_conf_data_update_JB_buffer_used_level)(uint64_t handle, uint32_t value1, uint32_t value2);

  // ---- Offered by the library without effect ----
  uint32_t (*wuj_conf_as_set_audio_mix_info)(uint64_t handle, const void* info);
  uint32_t (*wuj_conf_prepare_data_share_info)(uint64_t handle, const void* info);
  uint32_t (*wuj_conf_release_prepared_data_share_info)(uint64_t handle, const void* info);
  uint32_t (*wuj_conf_update_display_info)(uint64_t handle, const void* info);
  uint32_t (*wuj_conf_set_skip_privacy_window)(uint64_t handle, const void* info);

  // ---- Screen share ----
  uint32_t (*wuj_conf_as_start_share)(uint64_t handle);
  uint32_t (*wuj_conf_as_stop)(uint64_t handle);
  uint32_t (*wuj_conf_as_attach)(uint64_t handle, uint64_t user_no, int32_t channel_type, void* hwnd,
                                 int32_t render_mode);
  uint32_t (*wuj_conf_as_detach)(uint64_t handle, uint64_t userNo, int32_t channel_type, uint32_t isReset);
  uint32_t (*wuj_conf_as_setparam)(uint64_t handle, const WujConfAsParam* param);
  uint32_t (*wuj_conf_as_getparam)(uint64_t handle, WujConfAsParam* param);
  uint32_t (*wuj_conf_as_get_screendata)(uint64_t handle, void* screen_data);
  uint32_t (*wuj_conf_as_set_sharetype)(uint64_t handle, int32_t sharingtype);
  uint32_t (*wuj_conf_as_prepare_share)(uint64_t handle, void* param);
  uint32_t (*wuj_conf_as_recv_start)(uint64_t handle, const WujConfAsViewInfo* view);
  uint32_t (*wuj_conf_as_stop_recv)(uint64_t handle, uint64_t userNo, uint32_t isReset);
  uint32_t (*wuj_conf_as_set_remote_control_privilege)(uint64_t handle, uint64_t controller_userNo,
                                                       uint64_t controlled_userNo, uint64_t action);
  uint32_t (*wuj_conf_as_inputwndmsg)(uint64_t handle, const void* wndmsg);
  uint32_t (*wuj_conf_as_begin_annotation_new)(uint64_t handle, const WujConfAsAnnotInfo* annot);
  uint32_t (*wuj_conf_as_end_annotation)(uint64_t handle, uint64_t userNo, uint32_t flag);
  uint32_t (*wuj_conf_as_setsharingapp)(uint64_t handle, void* hAppWnd, uint64_t dwAction);
  uint32_t (*wuj_conf_as_flush_screendata)(uint64_t handle, uint64_t data);
  uint32_t (*wuj_conf_as_set_sharing_camera)(uint64_t handle, const char* camera);
  uint32_t (*wuj_conf_as_get_sharing_camera)(uint64_t handle, char* camera);
  uint32_t (*wuj_conf_as_resolution_changed)(uint64_t handle, uint32_t width, uint32_t height,
                                             uint32_t bitCount);
  uint32_t (*wuj_conf_as_message_callback_fun)(uint64_t handle, uint32_t isSharer, uint64_t userNo,
                                               uint16_t msgId, const void* data);
  uint32_t (*wuj_conf_as_reset_to_h265)(uint64_t handle);
  uint32_t (*wuj_conf_as_save)(uint64_t handle, uint64_t userNo, const char* fileName);
  uint32_t (*wuj_conf_as_set_aux_dot_frequence)(uint64_t handle, uint64_t userNo, uint32_t frequency);
  uint32_t (*wuj_conf_as_enable_super_resolution)(uint64_t handle, uint64_t userNo, uint32_t enable);
  uint32_t (*wuj_conf_as_view_create)(uint64_t handle, uint32_t width, uint32_t height, uint32_t bitCount);
  uint32_t (*wuj_conf_as_view_updata_data_ex)(uint64_t handle, int32_t width, int32_t height,
                                              int32_t bitCount, int32_t lineOffset, const void* data,
                                              uint32_t length);

  // ---- Document share ----
  uint32_t (*wuj_conf_ds_new_doc)(uint64_t handle, int32_t ciid, uint32_t* doc_id);
  uint32_t (*wuj_conf_ds_new_page)(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                   int32_t width, int32_t height, uint32_t* page_id);
  uint32_t (*wuj_conf_ds_delete_doc)(uint64_t handle, int32_t ciid, uint32_t doc_id);
  uint32_t (*wuj_conf_ds_delete_page)(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                      uint32_t page_id);
  uint32_t (*wuj_conf_ds_set_current_page)(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                           uint32_t page_id, uint32_t sync);
  uint32_t (*wuj_conf_ds_get_current_page)(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                           uint32_t* page_id);
  uint32_t (*wuj_conf_ds_set_canvas_size)(uint64_t handle, int32_t ciid, WujConfSize size, uint32_t flag);
  uint32_t (*wuj_conf_ds_set_record_surface)(uint64_t handle, int32_t ciid, uint32_t create, uint32_t value1,
                                             uint32_t value2);
  uint32_t (*wuj_conf_ds_set_page_origin)(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                          WujConfPoint origin, uint32_t sync, uint32_t redraw);
  uint32_t (*wuj_conf_ds_set_zoom)(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t zoom_type,
                                   uint32_t factor, uint32_t sync, uint32_t flag2);
  void*(*wuj_conf_ds_get_surfacebmp)(uint64_t handle, int32_t ciid, int32_t* width, int32_t* height);
  void (*wuj_conf_ds_set_bgcolor)(uint64_t handle, int32_t ciid, uint32_t color);
  void (*wuj_conf_ds_set_page_bgcolor)(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                       uint32_t color, uint32_t flag);
  void*(*wuj_conf_ds_lock_surfacebmp)(uint64_t handle, int32_t ciid, int32_t* width, int32_t* height);
  void (*wuj_conf_ds_unlock_surfacebmp)(uint64_t handle, int32_t ciid);
  uint32_t (*wuj_conf_ds_get_pageinfo)(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                       WujDsPageInfo* info);
  uint32_t (*wuj_conf_ds_saveas_picture)(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                         const char* path);
  uint32_t (*wuj_conf_ds_saveas_pictureex)(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                           const char* path, const WujDsPicOptions* options);
  uint32_t (*wuj_conf_ds_flush_current_page)(uint64_t handle, int32_t ciid);
  uint32_t (*wuj_conf_ds_watch_start)(uint64_t handle);

  // ---- Annotation ----
  uint32_t (*wuj_conf_annotation_create_start)(uint64_t handle, uint64_t user_no, int32_t ciid,
                                               uint32_t doc_id, uint32_t page_id, uint32_t type,
                                               uint32_t subtype, WujConfPoint point);
  uint32_t (*wuj_conf_annotation_create_update)(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                const void* update);
  uint32_t (*wuj_conf_annotation_create_done)(uint64_t handle, uint64_t user_no, int32_t ciid,
                                              uint32_t cancel, uint32_t* annot_id);
  uint32_t (*wuj_conf_annotation_hittest_rect)(uint64_t handle, uint64_t user_no, int32_t ciid,
                                               uint32_t doc_id, uint32_t page_id, const void* rect,
                                               uint32_t hit_mode, uint32_t user_id, void* out_list,
                                               void* out_count);
  uint32_t (*wuj_conf_annotation_hittest_line)(uint64_t handle, uint64_t user_no, int32_t ciid,
                                               uint32_t doc_id, uint32_t page_id, WujConfPoint start,
                                               WujConfPoint end, uint32_t hit_mode, uint32_t user_id,
                                               void* out_list, void* out_count);
  uint32_t (*wuj_conf_annotation_delete)(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                         uint32_t page_id, const uint32_t* annot_ids, uint32_t count);
  uint32_t (*wuj_conf_annotation_clear)(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                        uint32_t page_id);
  uint32_t (*wuj_conf_annotation_set_pen)(uint64_t handle, int32_t ciid, uint32_t pen_type, WujAnnotPen pen,
                                          WujAnnotPen* previous);
  uint32_t (*wuj_conf_annotation_set_brush)(uint64_t handle, int32_t ciid, WujAnnotBrush brush,
                                            WujAnnotBrush* previous);
  uint32_t (*wuj_conf_annotation_set_annoname_display_ctrl)(uint64_t handle, int32_t ciid, uint32_t display);
  uint32_t (*wuj_conf_annotation_is_exist_anno_dets)(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                     bool* exists);
  uint32_t (*wuj_conf_annotation_add_annot_name)(uint64_t handle, int32_t ciid, const void* name_info);
  uint32_t (*wuj_conf_annotation_set_annot_window_attribute)(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                             uint32_t attribute);
  uint32_t (*wuj_conf_annot_msg)(uint64_t handle, uint64_t user_no, uint32_t msg_id, const void* data,
                                 uint32_t length);
};

// Installs `table` (null removes it) and answers the table installed before.
const WujConfEntryPoints* WujConfSetEntryPoints(const WujConfEntryPoints* table);
// The installed table, or null.
const WujConfEntryPoints* WujConfGetEntryPoints();
// Logs once per process that the data conference is not there.
void WujConfNoteMissing(const char* function);

// Calls entry `field` of the installed table with `args`; without a table or
// that entry answers `missing` (and notes it once).
// (`missing` takes no part in deducing R, so a null or a literal fits.)
template <typename T>
struct WujConfNonDeduced {
  using type = T;
};
template <typename R, typename... P, typename... A>
R WujConfCall(R (*WujConfEntryPoints::*field)(P...), typename WujConfNonDeduced<R>::type missing,
              const char* name, A&&... args) {
  const WujConfEntryPoints* table = WujConfGetEntryPoints();
  if (table == nullptr || table->*field == nullptr) {
    WujConfNoteMissing(name);
    return missing;
  }
  return (table->*field)(std::forward<A>(args)...);
}
// The same for the entries that answer nothing.
template <typename... P, typename... A>
void WujConfCallVoid(void (*WujConfEntryPoints::*field)(P...), const char* name, A&&... args) {
  const WujConfEntryPoints* table = WujConfGetEntryPoints();
  if (table == nullptr || table->*field == nullptr) {
    WujConfNoteMissing(name);
    return;
  }
  (table->*field)(std::forward<A>(args)...);
}

// The usual form: WUJ_CONF(wuj_conf_release, handle) answers the export's
// result or kWujConfNotAvailable.
#define WUJ_CONF(fn, ...) WujConfCall(&WujConfEntryPoints::fn, kWujConfNotAvailable, #fn, ##__VA_ARGS__)

#endif  // MEDIA_DATACONF_WUJ_CONF_ENTRY_POINTS_H
