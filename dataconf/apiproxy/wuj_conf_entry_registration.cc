// Hands the media layer this library's exports: the media layer stands
// below the data conference and reaches the wuj_conf_ functions only through
// its table of entry points (media/dataconf/wuj_conf_entry_points.h), which
// is filled here, field by field, and registered when librtcmedia is loaded.
// Entries whose exports this library does not have yet stay null, and the
// media layer answers "not available" for them.
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "media/dataconf/wuj_conf_entry_points.h"

namespace {

WujConfEntryPoints MakeTable() {
  WujConfEntryPoints table{};
  table.wuj_conf_as_attach = wuj_conf_as_attach;
  table.wuj_conf_as_get_screendata = wuj_conf_as_get_screendata;
  table.wuj_conf_as_getparam = wuj_conf_as_getparam;
  table.wuj_conf_as_set_audio_mix_info = wuj_conf_as_set_audio_mix_info;
  table.wuj_conf_as_set_cpu_detect_result = wuj_conf_as_set_cpu_detect_result;
  table.wuj_conf_as_setparam = wuj_conf_as_setparam;
  table.wuj_conf_as_start_share = wuj_conf_as_start_share;
  table.wuj_conf_as_stop = wuj_conf_as_stop;
  table.wuj_conf_data_add_t120_header = wuj_conf_data_add_t120_header;
  table.wuj_conf_data_expect_frame_rate_timeout = wuj_conf_data_expect_frame_rate_timeout;
  table.wuj_conf_data_recv_package = wuj_conf_data_recv_package;
  table.wuj_conf_data_reg_recv_package_decrypt_callback = wuj_conf_data_reg_recv_package_decrypt_callback;
  table.wuj_conf_data_reg_send_package_callback = wuj_conf_data_reg_send_package_callback;
  table.wuj_conf_data_update_JB_buffer_used_level = wuj_conf_data_update_JB_buffer_used_level;
  table.wuj_conf_data_update_decode_frame_time_taken = wuj_conf_data_update_decode_frame_time_taken;
  table.wuj_conf_get_negotiate_data = wuj_conf_get_negotiate_data;
  table.wuj_conf_get_share_data = wuj_conf_get_share_data;
  table.wuj_conf_heartbeat = wuj_conf_heartbeat;
  table.wuj_conf_init = wuj_conf_init;
  table.wuj_conf_init_session = wuj_conf_init_session;
  table.wuj_conf_new = wuj_conf_new;
  table.wuj_conf_prepare_data_share_info = wuj_conf_prepare_data_share_info;
  table.wuj_conf_reg_record_callback = wuj_conf_reg_record_callback;
  table.wuj_conf_release = wuj_conf_release;
  table.wuj_conf_release_prepared_data_share_info = wuj_conf_release_prepared_data_share_info;
  table.wuj_conf_set_data_callback = wuj_conf_set_data_callback;
  table.wuj_conf_set_encoder_method = wuj_conf_set_encoder_method;
  table.wuj_conf_set_skip_privacy_window = wuj_conf_set_skip_privacy_window;
  table.wuj_conf_set_surfaceview_handle = wuj_conf_set_surfaceview_handle;
  table.wuj_conf_uninit = wuj_conf_uninit;
  table.wuj_conf_uninit_session = wuj_conf_uninit_session;
  table.wuj_conf_update_display_info = wuj_conf_update_display_info;
  table.wuj_conf_update_param = wuj_conf_update_param;
  return table;
}

const WujConfEntryPoints g_table = MakeTable();

// Runs when the library is loaded (the library takes every object of this
// archive), before any caller can reach the media layer.
struct Registrar {
  Registrar() { WujConfSetEntryPoints(&g_table); }
};
const Registrar g_registrar;

}  // namespace
