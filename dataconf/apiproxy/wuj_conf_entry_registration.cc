// Hands the media layer this library's exports: the media layer stands
// below the data conference and reaches the wuj_conf_ functions only through
// its table of entry points (media/dataconf/wuj_conf_entry_points.h), which
// is filled here, field by field, and registered when librtcmedia is loaded.
// Every field names an export of this library, so every field is filled;
// a field added to the table without its export here fails the registration
// test rather than answering "not available" at run time.
#include "dataconf/apiproxy/wuj_conf_entry_registration.h"

#include "dataconf/apiproxy/wuj_conf_api.h"

namespace {

// Fills one table of function pointers while the library's static objects are being constructed,
// then publishes its address. MakeTable builds the value, g_table keeps it, and the constructor of
// g_registrar passes &g_table to the media layer, so those two objects must stay defined in that
// order. WujConfExportEntryPoints gives the same address to code that asks for it directly. The
// table is const once built, so reading it needs no lock.
WujConfEntryPoints MakeTable() {
  // The empty braces value-initialise the table: a plain pointer field that gets no assignment
  // below is null, not indeterminate. The compiler does not report such a gap.
  WujConfEntryPoints table{};
  // Library-wide and conference lifetime
  table.wuj_conf_init = wuj_conf_init;
  // The entry stays in the table after shutdown, so it can be called again: once the controller is
  // no longer inited, the export returns WUJ_CONF_ERR_NOT_INIT. Called from inside a callback it
  // returns WUJ_CONF_ERR_IN_CALLBACK and leaves the conferences running, so a caller going through
  // the table has to check the result.
  table.wuj_conf_uninit = wuj_conf_uninit;
  // Unlike wuj_conf_uninit, this export tests no init state itself; it returns whatever the
  // controller's ConfAddDataCallback answers.
  table.wuj_conf_set_data_callback = wuj_conf_set_data_callback;
  table.wuj_conf_new = wuj_conf_new;
  table.wuj_conf_release = wuj_conf_release;
  table.wuj_conf_init_session = wuj_conf_init_session;
  table.wuj_conf_uninit_session = wuj_conf_uninit_session;
  table.wuj_conf_get_negotiate_data = wuj_conf_get_negotiate_data;
  table.wuj_conf_get_share_data = wuj_conf_get_share_data;
  table.wuj_conf_update_param = wuj_conf_update_param;
  table.wuj_conf_set_encoder_method = wuj_conf_set_encoder_method;
  table.wuj_conf_set_surfaceview_handle = wuj_conf_set_surfaceview_handle;
  table.wuj_conf_as_set_cpu_detect_result = wuj_conf_as_set_cpu_detect_result;
  table.wuj_conf_heartbeat = wuj_conf_heartbeat;

  // Data path
  table.wuj_conf_data_recv_package = wuj_conf_data_recv_package;
  table.wuj_conf_data_add_t120_header = wuj_conf_data_add_t120_header;
  table.wuj_conf_data_reg_send_package_callback = wuj_conf_data_reg_send_package_callback;
  table.wuj_conf_data_reg_recv_package_decrypt_callback = wuj_conf_data_reg_recv_package_decrypt_callback;
  table.wuj_conf_reg_record_callback = wuj_conf_reg_record_callback;
  table.wuj_conf_data_update_decode_frame_time_taken = wuj_conf_data_update_decode_frame_time_taken;
  table.wuj_conf_data_expect_frame_rate_timeout = wuj_conf_data_expect_frame_rate_timeout;
  table.wuj_conf_data_update_JB_buffer_used_level = wuj_conf_data_update_JB_buffer_used_level;

  // Offered by the library without effect
  table.wuj_conf_as_set_audio_mix_info = wuj_conf_as_set_audio_mix_info;
  // Like its neighbours in this group, it returns WUJ_CONF_OK without reading the handle or the
  // pointer. A null pointer or an unknown handle therefore succeeds too, and the result does not
  // show that anything was done.
  table.wuj_conf_prepare_data_share_info = wuj_conf_prepare_data_share_info;
  table.wuj_conf_release_prepared_data_share_info = wuj_conf_release_prepared_data_share_info;
  table.wuj_conf_update_display_info = wuj_conf_update_display_info;
  table.wuj_conf_set_skip_privacy_window = wuj_conf_set_skip_privacy_window;

  // Screen share
  table.wuj_conf_as_start_share = wuj_conf_as_start_share;
  table.wuj_conf_as_stop = wuj_conf_as_stop;
  table.wuj_conf_as_attach = wuj_conf_as_attach;
  table.wuj_conf_as_detach = wuj_conf_as_detach;
  table.wuj_conf_as_setparam = wuj_conf_as_setparam;
  table.wuj_conf_as_getparam = wuj_conf_as_getparam;
  table.wuj_conf_as_get_screendata = wuj_conf_as_get_screendata;
  table.wuj_conf_as_set_sharetype = wuj_conf_as_set_sharetype;
  table.wuj_conf_as_prepare_share = wuj_conf_as_prepare_share;
  table.wuj_conf_as_recv_start = wuj_conf_as_recv_start;
  table.wuj_conf_as_stop_recv = wuj_conf_as_stop_recv;
  table.wuj_conf_as_set_remote_control_privilege = wuj_conf_as_set_remote_control_privilege;
  table.wuj_conf_as_inputwndmsg = wuj_conf_as_inputwndmsg;
  table.wuj_conf_as_begin_annotation_new = wuj_conf_as_begin_annotation_new;
  table.wuj_conf_as_end_annotation = wuj_conf_as_end_annotation;
  table.wuj_conf_as_setsharingapp = wuj_conf_as_setsharingapp;
  table.wuj_conf_as_flush_screendata = wuj_conf_as_flush_screendata;
  table.wuj_conf_as_set_sharing_camera = wuj_conf_as_set_sharing_camera;
  table.wuj_conf_as_get_sharing_camera = wuj_conf_as_get_sharing_camera;
  table.wuj_conf_as_resolution_changed = wuj_conf_as_resolution_changed;
  table.wuj_conf_as_message_callback_fun = wuj_conf_as_message_callback_fun;
  table.wuj_conf_as_reset_to_h265 = wuj_conf_as_reset_to_h265;
  table.wuj_conf_as_save = wuj_conf_as_save;
  table.wuj_conf_as_set_aux_dot_frequence = wuj_conf_as_set_aux_dot_frequence;
  table.wuj_conf_as_enable_super_resolution = wuj_conf_as_enable_super_resolution;
  table.wuj_conf_as_view_create = wuj_conf_as_view_create;
  // The spelling "updata" belongs to both the field and the export, so a rename has to change the
  // two declarations together with this line.
  table.wuj_conf_as_view_updata_data_ex = wuj_conf_as_view_updata_data_ex;

  // Document share
  table.wuj_conf_ds_new_doc = wuj_conf_ds_new_doc;
  table.wuj_conf_ds_new_page = wuj_conf_ds_new_page;
  table.wuj_conf_ds_delete_doc = wuj_conf_ds_delete_doc;
  table.wuj_conf_ds_delete_page = wuj_conf_ds_delete_page;
  table.wuj_conf_ds_set_current_page = wuj_conf_ds_set_current_page;
  table.wuj_conf_ds_get_current_page = wuj_conf_ds_get_current_page;
  table.wuj_conf_ds_set_canvas_size = wuj_conf_ds_set_canvas_size;
  table.wuj_conf_ds_set_record_surface = wuj_conf_ds_set_record_surface;
  table.wuj_conf_ds_set_page_origin = wuj_conf_ds_set_page_origin;
  table.wuj_conf_ds_set_zoom = wuj_conf_ds_set_zoom;
  table.wuj_conf_ds_get_surfacebmp = wuj_conf_ds_get_surfacebmp;
  table.wuj_conf_ds_set_bgcolor = wuj_conf_ds_set_bgcolor;
  table.wuj_conf_ds_set_page_bgcolor = wuj_conf_ds_set_page_bgcolor;
  table.wuj_conf_ds_lock_surfacebmp = wuj_conf_ds_lock_surfacebmp;
  table.wuj_conf_ds_unlock_surfacebmp = wuj_conf_ds_unlock_surfacebmp;
  table.wuj_conf_ds_get_pageinfo = wuj_conf_ds_get_pageinfo;
  table.wuj_conf_ds_saveas_picture = wuj_conf_ds_saveas_picture;
  table.wuj_conf_ds_saveas_pictureex = wuj_conf_ds_saveas_pictureex;
  table.wuj_conf_ds_flush_current_page = wuj_conf_ds_flush_current_page;
  table.wuj_conf_ds_watch_start = wuj_conf_ds_watch_start;

  // Annotation
  table.wuj_conf_annotation_create_start = wuj_conf_annotation_create_start;
  table.wuj_conf_annotation_create_update = wuj_conf_annotation_create_update;
  table.wuj_conf_annotation_create_done = wuj_conf_annotation_create_done;
  table.wuj_conf_annotation_hittest_rect = wuj_conf_annotation_hittest_rect;
  table.wuj_conf_annotation_hittest_line = wuj_conf_annotation_hittest_line;
  table.wuj_conf_annotation_delete = wuj_conf_annotation_delete;
  table.wuj_conf_annotation_clear = wuj_conf_annotation_clear;
  table.wuj_conf_annotation_set_pen = wuj_conf_annotation_set_pen;
  table.wuj_conf_annotation_set_brush = wuj_conf_annotation_set_brush;
  table.wuj_conf_annotation_set_annoname_display_ctrl = wuj_conf_annotation_set_annoname_display_ctrl;
  table.wuj_conf_annotation_is_exist_anno_dets = wuj_conf_annotation_is_exist_anno_dets;
  table.wuj_conf_annotation_add_annot_name = wuj_conf_annotation_add_annot_name;
  table.wuj_conf_annotation_set_annot_window_attribute = wuj_conf_annotation_set_annot_window_attribute;
  table.wuj_conf_annot_msg = wuj_conf_annot_msg;
  // Returned by value: the functions pointed to exist for as long as the library is loaded, so the
  // entries stay valid once this local is gone.
  return table;
}

// Objects in one source file are initialised in order of definition, so this has to stay above
// g_registrar; below it, the address could be registered while the fields are still zero. That
// order does not reach across files: a static initialiser elsewhere cannot count on a filled
// table.
const WujConfEntryPoints g_table = MakeTable();

// Runs when the library is loaded (the library takes every object of this
// archive), before any caller can reach the media layer.
struct Registrar {
  // The address handed over outlives this constructor because g_table has static storage; a table
  // local to the constructor would leave a dangling pointer with any receiver that keeps it. There
  // is no matching destructor, so nothing here withdraws the registration at exit.
  Registrar() { WujConfSetEntryPoints(&g_table); }
};
// Defined only for its constructor's effect. Registering calls none of the exports and starts no
// controller; that still takes a call to wuj_conf_init.
const Registrar g_registrar;

}  // namespace

// Sits outside the unnamed namespace so that other files can link to it. The result is never null,
// is the same on every call, and stays owned by this file: callers must not free it.
const WujConfEntryPoints* WujConfExportEntryPoints() { return &g_table; }
