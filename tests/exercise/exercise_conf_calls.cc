// Made by tests/exercise/gen_calls.py from the headers: do not edit; change the
// generator (or the hand-written operations) and run it again.
// One breadth operation per flat function of the conf interface the worlds do
// not call themselves: arguments chosen by type and name, the answer checked.
#include "tests/exercise/exercise_args.h"

#include <cstring>
#include <string>

namespace exercise {
namespace {

void Call_wuj_conf_log_config(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const uint32_t v1 = a.U32();
  InvokeVoid("wuj_conf_log_config", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { wuj_conf_log_config(v0, v1); });
}

void Call_wuj_conf_set_local_ip(OpContext& c) {
  Args a(c);
  const char* v0 = a.Text();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_set_local_ip", a.TextName(v0), [&] { return wuj_conf_set_local_ip(v0); }));
  ExpectConfAnswer("wuj_conf_set_local_ip", answer);
}

void Call_wuj_conf_join(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_join", k.text, [&] { return wuj_conf_join(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_join", answer, 440000002u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_join", answer);
}

void Call_wuj_conf_init_session(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  WujConfSessionInfo* v1 = static_cast<WujConfSessionInfo*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_init_session", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_init_session(k.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_init_session", answer, 440000002u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_init_session", answer);
}

void Call_wuj_conf_uninit_session(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_uninit_session", k.text, [&] { return wuj_conf_uninit_session(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_uninit_session", answer, 440000002u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_uninit_session", answer);
}

void Call_wuj_conf_get_share_data(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_get_share_data", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_get_share_data(k.handle, static_cast<void*>(v1)); }));
  const bool pointersGiven = (static_cast<void*>(v1)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_get_share_data", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_get_share_data", answer);
}

void Call_wuj_conf_update_share(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_update_share", k.text, [&] { return wuj_conf_update_share(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_update_share", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_update_share", answer);
}

void Call_wuj_conf_update_param(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const char* v1 = a.Text();
  void* v2 = a.Buf();
  const uint16_t v3 = static_cast<uint16_t>(a.Length());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_update_param", k.text + std::string(", ") + a.TextName(v1) + std::string(", ") + Ptr(v2) + std::string(", ") + std::to_string(v3), [&] { return wuj_conf_update_param(k.handle, v1, static_cast<const void*>(v2), v3); }));
  const bool pointersGiven = (v1) != nullptr && (static_cast<const void*>(v2)) != nullptr;
  if (k.unknown && pointersGiven) {
    if (answer == 440000004) return;
    ExpectConfUnknown("wuj_conf_update_param", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_update_param", answer);
}

void Call_wuj_conf_send_data(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const uint8_t v2 = static_cast<uint8_t>(a.U32());
  void* v3 = a.Buf();
  const uint16_t v4 = static_cast<uint16_t>(a.Length());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_send_data", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + Ptr(v3) + std::string(", ") + std::to_string(v4), [&] { return wuj_conf_send_data(k.handle, v1, v2, static_cast<const void*>(v3), v4); }));
  const bool pointersGiven = (static_cast<const void*>(v3)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_send_data", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_send_data", answer);
}

void Call_wuj_conf_setiplist(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const char* v1 = a.Text();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_setiplist", k.text + std::string(", ") + a.TextName(v1), [&] { return wuj_conf_setiplist(k.handle, v1); }));
  ExpectConfAnswer("wuj_conf_setiplist", answer);
}

void Call_wuj_conf_set_frame_rate(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_set_frame_rate", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_set_frame_rate(k.handle, v1); }));
  ExpectConfAnswer("wuj_conf_set_frame_rate", answer);
}

void Call_wuj_conf_set_encoder_method(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_set_encoder_method", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_set_encoder_method(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_set_encoder_method", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_set_encoder_method", answer);
}

void Call_wuj_conf_set_surfaceview_handle(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_set_surfaceview_handle", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_set_surfaceview_handle(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_set_surfaceview_handle", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_set_surfaceview_handle", answer);
}

void Call_wuj_conf_as_set_cpu_detect_result(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_cpu_detect_result", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_as_set_cpu_detect_result(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_cpu_detect_result", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_cpu_detect_result", answer);
}

void Call_wuj_conf_data_update_decode_frame_time_taken(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_data_update_decode_frame_time_taken", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_data_update_decode_frame_time_taken(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_data_update_decode_frame_time_taken", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_data_update_decode_frame_time_taken", answer);
}

void Call_wuj_conf_data_expect_frame_rate_timeout(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_data_expect_frame_rate_timeout", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_data_expect_frame_rate_timeout(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_data_expect_frame_rate_timeout", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_data_expect_frame_rate_timeout", answer);
}

void Call_wuj_conf_data_update_JB_buffer_used_level(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_data_update_JB_buffer_used_level", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_data_update_JB_buffer_used_level(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_data_update_JB_buffer_used_level", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_data_update_JB_buffer_used_level", answer);
}

void Call_wuj_conf_as_getapplist(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_getapplist", k.text, [&] { return wuj_conf_as_getapplist(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_getapplist", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_getapplist", answer);
}

void Call_wuj_conf_as_set_audio_mix_info(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_audio_mix_info", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_as_set_audio_mix_info(k.handle, static_cast<const void*>(v1)); }));
  ExpectConfAnswer("wuj_conf_as_set_audio_mix_info", answer);
}

void Call_wuj_conf_prepare_data_share_info(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_prepare_data_share_info", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_prepare_data_share_info(k.handle, static_cast<const void*>(v1)); }));
  ExpectConfAnswer("wuj_conf_prepare_data_share_info", answer);
}

void Call_wuj_conf_release_prepared_data_share_info(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_release_prepared_data_share_info", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_release_prepared_data_share_info(k.handle, static_cast<const void*>(v1)); }));
  ExpectConfAnswer("wuj_conf_release_prepared_data_share_info", answer);
}

void Call_wuj_conf_update_display_info(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_update_display_info", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_update_display_info(k.handle, static_cast<const void*>(v1)); }));
  ExpectConfAnswer("wuj_conf_update_display_info", answer);
}

void Call_wuj_conf_set_skip_privacy_window(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_set_skip_privacy_window", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_set_skip_privacy_window(k.handle, static_cast<const void*>(v1)); }));
  ExpectConfAnswer("wuj_conf_set_skip_privacy_window", answer);
}

void Call_wuj_conf_create_watermark_object(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_create_watermark_object", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_create_watermark_object(k.handle, static_cast<const void*>(v1)); }));
  if (answer != 1) ExpectConfAnswer("wuj_conf_create_watermark_object", answer);
}

void Call_wuj_conf_add_watermark(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_add_watermark", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_add_watermark(k.handle, static_cast<const void*>(v1)); }));
  ExpectConfAnswer("wuj_conf_add_watermark", answer);
}

void Call_wuj_conf_delete_watermark(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_delete_watermark", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_delete_watermark(k.handle, static_cast<const void*>(v1)); }));
  ExpectConfAnswer("wuj_conf_delete_watermark", answer);
}

void Call_wuj_conf_as_start_share(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_start_share", k.text, [&] { return wuj_conf_as_start_share(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_start_share", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_start_share", answer);
}

void Call_wuj_conf_as_stop(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_stop", k.text, [&] { return wuj_conf_as_stop(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_stop", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_stop", answer);
}

void Call_wuj_conf_as_attach(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = a.I32();
  const int32_t v4 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_attach", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + "null" + std::string(", ") + std::to_string(static_cast<int64_t>(v4)), [&] { return wuj_conf_as_attach(k.handle, v1, v2, nullptr, v4); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_attach", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_attach", answer);
}

void Call_wuj_conf_as_set_transparentwindow(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_transparentwindow", k.text + std::string(", ") + "null" + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_as_set_transparentwindow(k.handle, nullptr, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_transparentwindow", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_transparentwindow", answer);
}

void Call_wuj_conf_as_setparam(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  WujConfAsParam* v1 = static_cast<WujConfAsParam*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_setparam", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_as_setparam(k.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (k.unknown && pointersGiven) {
    if (answer == 440000003) return;
    ExpectConfUnknown("wuj_conf_as_setparam", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_setparam", answer);
}

void Call_wuj_conf_as_getparam(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  WujConfAsParam* v1 = static_cast<WujConfAsParam*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_getparam", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_as_getparam(k.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_getparam", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_getparam", answer);
}

void Call_wuj_conf_as_get_screendata(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_get_screendata", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_as_get_screendata(k.handle, static_cast<void*>(v1)); }));
  const bool pointersGiven = (static_cast<void*>(v1)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_get_screendata", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_get_screendata", answer);
}

void Call_wuj_conf_as_set_capture_trace(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_capture_trace", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_as_set_capture_trace(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_capture_trace", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_capture_trace", answer);
}

void Call_wuj_conf_as_set_sharetype(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_sharetype", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_as_set_sharetype(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_sharetype", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_sharetype", answer);
}

void Call_wuj_conf_as_set_annowndstate(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_annowndstate", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_as_set_annowndstate(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_annowndstate", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_annowndstate", answer);
}

void Call_wuj_conf_as_prepare_share(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_prepare_share", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_as_prepare_share(k.handle, static_cast<void*>(v1)); }));
  const bool pointersGiven = (static_cast<void*>(v1)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_prepare_share", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_prepare_share", answer);
}

void Call_wuj_conf_as_recv_start(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_recv_start", k.text + std::string(", ") + "null", [&] { return wuj_conf_as_recv_start(k.handle, nullptr); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_recv_start", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_recv_start", answer);
}

void Call_wuj_conf_as_stop_recv(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_stop_recv", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_as_stop_recv(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_stop_recv", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_stop_recv", answer);
}

void Call_wuj_conf_as_set_remote_control_privilege(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const uint64_t v2 = a.U64();
  const uint64_t v3 = a.U64();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_remote_control_privilege", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return wuj_conf_as_set_remote_control_privilege(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_remote_control_privilege", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_remote_control_privilege", answer);
}

void Call_wuj_conf_as_inputwndmsg(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_inputwndmsg", k.text + std::string(", ") + "null", [&] { return wuj_conf_as_inputwndmsg(k.handle, nullptr); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_inputwndmsg", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_inputwndmsg", answer);
}

void Call_wuj_conf_as_begin_annotation_new(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  WujConfAsAnnotInfo* v1 = static_cast<WujConfAsAnnotInfo*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_begin_annotation_new", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_as_begin_annotation_new(k.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (k.unknown && pointersGiven) {
    if (answer == 440000002) return;
    ExpectConfUnknown("wuj_conf_as_begin_annotation_new", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_begin_annotation_new", answer);
}

void Call_wuj_conf_as_end_annotation(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_end_annotation", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_as_end_annotation(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_end_annotation", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_end_annotation", answer);
}

void Call_wuj_conf_as_setsharingapp(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v2 = a.U64();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_setsharingapp", k.text + std::string(", ") + "null" + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_as_setsharingapp(k.handle, nullptr, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_setsharingapp", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_setsharingapp", answer);
}

void Call_wuj_conf_as_flush_screendata(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_flush_screendata", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_as_flush_screendata(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_flush_screendata", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_flush_screendata", answer);
}

void Call_wuj_conf_as_detach(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = a.I32();
  const uint32_t v3 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_detach", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return wuj_conf_as_detach(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_detach", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_detach", answer);
}

void Call_wuj_conf_as_set_sharing_camera(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  char* v1 = static_cast<char*>(a.Room(1280));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_sharing_camera", k.text + std::string(", ") + "1280 bytes", [&] { return wuj_conf_as_set_sharing_camera(k.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_sharing_camera", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_sharing_camera", answer);
}

void Call_wuj_conf_as_get_sharing_camera(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  char* v1 = static_cast<char*>(a.Room(1280));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_get_sharing_camera", k.text + std::string(", ") + "1280 bytes", [&] { return wuj_conf_as_get_sharing_camera(k.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_get_sharing_camera", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_get_sharing_camera", answer);
}

void Call_wuj_conf_as_set_sharing_display(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_sharing_display", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return wuj_conf_as_set_sharing_display(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_sharing_display", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_sharing_display", answer);
}

void Call_wuj_conf_as_resolution_changed(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_resolution_changed", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return wuj_conf_as_resolution_changed(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    if (answer == 440000003) return;
    ExpectConfUnknown("wuj_conf_as_resolution_changed", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_resolution_changed", answer);
}

void Call_wuj_conf_as_message_callback_fun(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const uint64_t v2 = a.U64();
  const uint16_t v3 = static_cast<uint16_t>(a.U32());
  void* v4 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_message_callback_fun", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + Ptr(v4), [&] { return wuj_conf_as_message_callback_fun(k.handle, v1, v2, v3, static_cast<const void*>(v4)); }));
  const bool pointersGiven = (static_cast<const void*>(v4)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_message_callback_fun", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_message_callback_fun", answer);
}

void Call_wuj_conf_as_reset_to_h265(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_reset_to_h265", k.text, [&] { return wuj_conf_as_reset_to_h265(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_reset_to_h265", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_reset_to_h265", answer);
}

void Call_wuj_conf_as_update_mouse_info(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = a.I32();
  const int32_t v2 = a.I32();
  const int32_t v3 = a.I32();
  const int32_t v4 = a.I32();
  const int32_t v5 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_update_mouse_info", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)), [&] { return wuj_conf_as_update_mouse_info(k.handle, v1, v2, v3, v4, v5); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_update_mouse_info", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_update_mouse_info", answer);
}

void Call_wuj_conf_as_save(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const char* v2 = a.Text();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_save", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + a.TextName(v2), [&] { return wuj_conf_as_save(k.handle, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_save", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_save", answer);
}

void Call_wuj_conf_as_set_aux_dot_frequence(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_set_aux_dot_frequence", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_as_set_aux_dot_frequence(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_set_aux_dot_frequence", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_set_aux_dot_frequence", answer);
}

void Call_wuj_conf_as_enable_super_resolution(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_enable_super_resolution", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_as_enable_super_resolution(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_enable_super_resolution", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_enable_super_resolution", answer);
}

void Call_wuj_conf_as_view_create(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_view_create", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return wuj_conf_as_view_create(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    if (answer == 440000003) return;
    ExpectConfUnknown("wuj_conf_as_view_create", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_view_create", answer);
}

void Call_wuj_conf_as_view_update(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_view_update", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return wuj_conf_as_view_update(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_view_update", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_view_update", answer);
}

void Call_wuj_conf_as_view_destroy(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_as_view_destroy", k.text, [&] { return wuj_conf_as_view_destroy(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_as_view_destroy", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_as_view_destroy", answer);
}

void Call_wuj_conf_ds_new_doc(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  uint32_t* v2 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_new_doc", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + Ptr(v2), [&] { return wuj_conf_ds_new_doc(k.handle, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_new_doc", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_new_doc", answer);
}

void Call_wuj_conf_ds_new_doc_page_size(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const int32_t v3 = a.I32();
  const int32_t v4 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_new_doc_page_size", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)), [&] { return wuj_conf_ds_new_doc_page_size(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_new_doc_page_size", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_new_doc_page_size", answer);
}

void Call_wuj_conf_ds_new_page(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const int32_t v4 = a.I32();
  const int32_t v5 = a.I32();
  uint32_t* v6 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_new_page", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + Ptr(v6), [&] { return wuj_conf_ds_new_page(k.handle, v1, v2, v3, v4, v5, v6); }));
  const bool pointersGiven = (v6) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_new_page", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_new_page", answer);
}

void Call_wuj_conf_ds_delete_doc(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_delete_doc", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_ds_delete_doc(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_delete_doc", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_delete_doc", answer);
}

void Call_wuj_conf_ds_delete_page(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_delete_page", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)), [&] { return wuj_conf_ds_delete_page(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_delete_page", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_delete_page", answer);
}

void Call_wuj_conf_ds_set_current_page(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_set_current_page", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)), [&] { return wuj_conf_ds_set_current_page(k.handle, v1, v2, v3, v4, v5); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_set_current_page", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_set_current_page", answer);
}

void Call_wuj_conf_ds_get_current_page(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  uint32_t* v4 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_current_page", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + Ptr(v4), [&] { return wuj_conf_ds_get_current_page(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = (v4) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_current_page", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_current_page", answer);
}

void Call_wuj_conf_ds_set_canvas_size(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  WujConfSize v2;
  std::memset(&v2, 0, sizeof(v2));
  a.Fill(&v2, sizeof(v2));
  const uint32_t v3 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_set_canvas_size", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + "{...}" + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return wuj_conf_ds_set_canvas_size(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_set_canvas_size", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_set_canvas_size", answer);
}

void Call_wuj_conf_ds_set_record_surface(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_set_record_surface", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)), [&] { return wuj_conf_ds_set_record_surface(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_set_record_surface", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_set_record_surface", answer);
}

void Call_wuj_conf_ds_set_page_origin(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  WujConfPoint v4;
  std::memset(&v4, 0, sizeof(v4));
  a.Fill(&v4, sizeof(v4));
  const uint32_t v5 = a.U32();
  const uint32_t v6 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_set_page_origin", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + "{...}" + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + std::to_string(static_cast<int64_t>(v6)), [&] { return wuj_conf_ds_set_page_origin(k.handle, v1, v2, v3, v4, v5, v6); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_set_page_origin", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_set_page_origin", answer);
}

void Call_wuj_conf_ds_set_zoom(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  const uint32_t v6 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_set_zoom", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + std::to_string(static_cast<int64_t>(v6)), [&] { return wuj_conf_ds_set_zoom(k.handle, v1, v2, v3, v4, v5, v6); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_set_zoom", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_set_zoom", answer);
}

void Call_wuj_conf_ds_get_surfacebmp(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  int32_t* v2 = static_cast<int32_t*>(a.Buf());
  int32_t* v3 = static_cast<int32_t*>(a.Buf());
  (void)Invoke("wuj_conf_ds_get_surfacebmp", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + Ptr(v2) + std::string(", ") + Ptr(v3), [&] { return reinterpret_cast<uintptr_t>(wuj_conf_ds_get_surfacebmp(k.handle, v1, v2, v3)); });
}

void Call_wuj_conf_ds_set_bgcolor(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  InvokeVoid("wuj_conf_ds_set_bgcolor", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { wuj_conf_ds_set_bgcolor(k.handle, v1, v2); });
}

void Call_wuj_conf_ds_set_page_bgcolor(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  InvokeVoid("wuj_conf_ds_set_page_bgcolor", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)), [&] { wuj_conf_ds_set_page_bgcolor(k.handle, v1, v2, v3, v4, v5); });
}

void Call_wuj_conf_ds_set_dispmode(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  InvokeVoid("wuj_conf_ds_set_dispmode", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { wuj_conf_ds_set_dispmode(k.handle, v1, v2); });
}

void Call_wuj_conf_ds_get_syncinfo(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  WujDsSyncInfo* v2 = static_cast<WujDsSyncInfo*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_syncinfo", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + Ptr(v2), [&] { return wuj_conf_ds_get_syncinfo(k.handle, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_syncinfo", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_syncinfo", answer);
}

void Call_wuj_conf_ds_get_doc_count(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  uint32_t* v2 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_doc_count", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + Ptr(v2), [&] { return wuj_conf_ds_get_doc_count(k.handle, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_doc_count", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_doc_count", answer);
}

void Call_wuj_conf_ds_get_docid_byindex(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  uint32_t* v3 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_docid_byindex", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + Ptr(v3), [&] { return wuj_conf_ds_get_docid_byindex(k.handle, v1, v2, v3); }));
  const bool pointersGiven = (v3) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_docid_byindex", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_docid_byindex", answer);
}

void Call_wuj_conf_ds_get_docindex_byid(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  uint32_t* v3 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_docindex_byid", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + Ptr(v3), [&] { return wuj_conf_ds_get_docindex_byid(k.handle, v1, v2, v3); }));
  const bool pointersGiven = (v3) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_docindex_byid", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_docindex_byid", answer);
}

void Call_wuj_conf_ds_get_page_count(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  uint32_t* v3 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_page_count", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + Ptr(v3), [&] { return wuj_conf_ds_get_page_count(k.handle, v1, v2, v3); }));
  const bool pointersGiven = (v3) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_page_count", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_page_count", answer);
}

void Call_wuj_conf_ds_get_pageno_byid(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  uint32_t* v4 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_pageno_byid", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + Ptr(v4), [&] { return wuj_conf_ds_get_pageno_byid(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = (v4) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_pageno_byid", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_pageno_byid", answer);
}

void Call_wuj_conf_ds_get_pageid_byno(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  uint32_t* v4 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_pageid_byno", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + Ptr(v4), [&] { return wuj_conf_ds_get_pageid_byno(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = (v4) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_pageid_byno", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_pageid_byno", answer);
}

void Call_wuj_conf_ds_get_pageinfo(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  WujDsPageInfo* v4 = static_cast<WujDsPageInfo*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_pageinfo", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + Ptr(v4), [&] { return wuj_conf_ds_get_pageinfo(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = (v4) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_pageinfo", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_pageinfo", answer);
}

void Call_wuj_conf_ds_get_docinfo(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  WujDsDocInfo* v3 = static_cast<WujDsDocInfo*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_docinfo", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + Ptr(v3), [&] { return wuj_conf_ds_get_docinfo(k.handle, v1, v2, v3); }));
  const bool pointersGiven = (v3) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_docinfo", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_docinfo", answer);
}

void Call_wuj_conf_ds_saveas_picture(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const char* v4 = a.Text();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_saveas_picture", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + a.TextName(v4), [&] { return wuj_conf_ds_saveas_picture(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = (v4) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_saveas_picture", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_saveas_picture", answer);
}

void Call_wuj_conf_ds_saveas_pictureex(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const char* v4 = a.Text();
  WujDsPicOptions* v5 = static_cast<WujDsPicOptions*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_saveas_pictureex", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + a.TextName(v4) + std::string(", ") + Ptr(v5), [&] { return wuj_conf_ds_saveas_pictureex(k.handle, v1, v2, v3, v4, v5); }));
  const bool pointersGiven = (v4) != nullptr && (v5) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_saveas_pictureex", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_saveas_pictureex", answer);
}

void Call_wuj_conf_ds_flush_current_page(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_flush_current_page", k.text + std::string(", ") + "ciid " + std::to_string(v1), [&] { return wuj_conf_ds_flush_current_page(k.handle, v1); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_flush_current_page", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_flush_current_page", answer);
}

void Call_wuj_conf_ds_get_current_wb_page_info(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  WujDsWbPageInfo* v1 = static_cast<WujDsWbPageInfo*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_get_current_wb_page_info", k.text + std::string(", ") + Ptr(v1), [&] { return wuj_conf_ds_get_current_wb_page_info(k.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_get_current_wb_page_info", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_get_current_wb_page_info", answer);
}

void Call_wuj_conf_ds_watch_start(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_ds_watch_start", k.text, [&] { return wuj_conf_ds_watch_start(k.handle); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_ds_watch_start", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_ds_watch_start", answer);
}

void Call_wuj_conf_annotation_init_resource(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  void* v2 = a.Buf();
  const int32_t v3 = static_cast<int32_t>(a.Count());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_init_resource", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + Ptr(v2) + std::string(", ") + std::to_string(v3), [&] { return wuj_conf_annotation_init_resource(k.handle, v1, static_cast<const void*>(v2), v3); }));
  const bool pointersGiven = (static_cast<const void*>(v2)) != nullptr && v3 != 0;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_init_resource", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_init_resource", answer);
}

void Call_wuj_conf_annotation_reg_customer_type(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  void* v2 = a.Buf();
  const uint32_t v3 = a.U32();
  const int32_t v4 = static_cast<int32_t>(a.Count());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_reg_customer_type", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + Ptr(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(v4), [&] { return wuj_conf_annotation_reg_customer_type(k.handle, v1, static_cast<const void*>(v2), v3, v4); }));
  const bool pointersGiven = (static_cast<const void*>(v2)) != nullptr && v4 != 0;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_reg_customer_type", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_reg_customer_type", answer);
}

void Call_wuj_conf_annotation_create_start(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  const uint32_t v6 = a.U32();
  WujConfPoint v7;
  std::memset(&v7, 0, sizeof(v7));
  a.Fill(&v7, sizeof(v7));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_create_start", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + std::to_string(static_cast<int64_t>(v6)) + std::string(", ") + "{...}", [&] { return wuj_conf_annotation_create_start(k.handle, v1, v2, v3, v4, v5, v6, v7); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_create_start", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_create_start", answer);
}

void Call_wuj_conf_annotation_create_update(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  void* v3 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_create_update", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + Ptr(v3), [&] { return wuj_conf_annotation_create_update(k.handle, v1, v2, static_cast<const void*>(v3)); }));
  const bool pointersGiven = (static_cast<const void*>(v3)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_create_update", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_create_update", answer);
}

void Call_wuj_conf_annotation_create_done(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  uint32_t* v4 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_create_done", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + Ptr(v4), [&] { return wuj_conf_annotation_create_done(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = (v4) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_create_done", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_create_done", answer);
}

void Call_wuj_conf_annotation_select_start(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  WujConfPoint v5;
  std::memset(&v5, 0, sizeof(v5));
  a.Fill(&v5, sizeof(v5));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_select_start", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + "{...}", [&] { return wuj_conf_annotation_select_start(k.handle, v1, v2, v3, v4, v5); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_select_start", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_select_start", answer);
}

void Call_wuj_conf_annotation_select_update(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  WujConfPoint v3;
  std::memset(&v3, 0, sizeof(v3));
  a.Fill(&v3, sizeof(v3));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_select_update", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + "{...}", [&] { return wuj_conf_annotation_select_update(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_select_update", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_select_update", answer);
}

void Call_wuj_conf_annotation_select_done(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  WujConfPoint v3;
  std::memset(&v3, 0, sizeof(v3));
  a.Fill(&v3, sizeof(v3));
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  void* v6 = a.Buf();
  void* v7 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_select_done", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + "{...}" + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + Ptr(v6) + std::string(", ") + Ptr(v7), [&] { return wuj_conf_annotation_select_done(k.handle, v1, v2, v3, v4, v5, static_cast<void*>(v6), static_cast<void*>(v7)); }));
  const bool pointersGiven = (static_cast<void*>(v6)) != nullptr && (static_cast<void*>(v7)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_select_done", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_select_done", answer);
}

void Call_wuj_conf_annotation_laserpointer_start(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  WujConfSize v3;
  std::memset(&v3, 0, sizeof(v3));
  a.Fill(&v3, sizeof(v3));
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  const uint32_t v6 = a.U32();
  void* v7 = a.Buf();
  const uint32_t v8 = static_cast<uint32_t>(a.Length());
  const uint32_t v9 = a.U32();
  const uint32_t v10 = a.U32();
  WujConfPoint v11;
  std::memset(&v11, 0, sizeof(v11));
  a.Fill(&v11, sizeof(v11));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_laserpointer_start", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + "{...}" + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + std::to_string(static_cast<int64_t>(v6)) + std::string(", ") + Ptr(v7) + std::string(", ") + std::to_string(v8) + std::string(", ") + std::to_string(static_cast<int64_t>(v9)) + std::string(", ") + std::to_string(static_cast<int64_t>(v10)) + std::string(", ") + "{...}", [&] { return wuj_conf_annotation_laserpointer_start(k.handle, v1, v2, v3, v4, v5, v6, static_cast<const void*>(v7), v8, v9, v10, v11); }));
  const bool pointersGiven = (static_cast<const void*>(v7)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_laserpointer_start", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_laserpointer_start", answer);
}

void Call_wuj_conf_annotation_laserpointer_moveto(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  WujConfPoint v3;
  std::memset(&v3, 0, sizeof(v3));
  a.Fill(&v3, sizeof(v3));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_laserpointer_moveto", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + "{...}", [&] { return wuj_conf_annotation_laserpointer_moveto(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_laserpointer_moveto", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_laserpointer_moveto", answer);
}

void Call_wuj_conf_annotation_laserpointer_stop(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_laserpointer_stop", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2), [&] { return wuj_conf_annotation_laserpointer_stop(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_laserpointer_stop", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_laserpointer_stop", answer);
}

void Call_wuj_conf_annotation_text_create(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  void* v5 = a.Buf();
  uint32_t* v6 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_text_create", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + Ptr(v5) + std::string(", ") + Ptr(v6), [&] { return wuj_conf_annotation_text_create(k.handle, v1, v2, v3, v4, static_cast<const void*>(v5), v6); }));
  const bool pointersGiven = (static_cast<const void*>(v5)) != nullptr && (v6) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_text_create", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_text_create", answer);
}

void Call_wuj_conf_annotation_text_update(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  void* v6 = a.Buf();
  const uint32_t v7 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_text_update", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + Ptr(v6) + std::string(", ") + std::to_string(static_cast<int64_t>(v7)), [&] { return wuj_conf_annotation_text_update(k.handle, v1, v2, v3, v4, v5, static_cast<const void*>(v6), v7); }));
  const bool pointersGiven = (static_cast<const void*>(v6)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_text_update", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_text_update", answer);
}

void Call_wuj_conf_annotation_text_getinfo(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  void* v6 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_text_getinfo", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + Ptr(v6), [&] { return wuj_conf_annotation_text_getinfo(k.handle, v1, v2, v3, v4, v5, static_cast<void*>(v6)); }));
  const bool pointersGiven = (static_cast<void*>(v6)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_text_getinfo", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_text_getinfo", answer);
}

void Call_wuj_conf_annotation_edit_start(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  uint32_t* v5 = static_cast<uint32_t*>(a.Buf());
  const int32_t v6 = static_cast<int32_t>(a.Count());
  const uint32_t v7 = a.U32();
  const uint32_t v8 = a.U32();
  WujConfPoint v9;
  std::memset(&v9, 0, sizeof(v9));
  a.Fill(&v9, sizeof(v9));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_edit_start", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + Ptr(v5) + std::string(", ") + std::to_string(v6) + std::string(", ") + std::to_string(static_cast<int64_t>(v7)) + std::string(", ") + std::to_string(static_cast<int64_t>(v8)) + std::string(", ") + "{...}", [&] { return wuj_conf_annotation_edit_start(k.handle, v1, v2, v3, v4, v5, v6, v7, v8, v9); }));
  const bool pointersGiven = (v5) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_edit_start", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_edit_start", answer);
}

void Call_wuj_conf_annotation_edit_update(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  WujConfPoint v3;
  std::memset(&v3, 0, sizeof(v3));
  a.Fill(&v3, sizeof(v3));
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_edit_update", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + "{...}", [&] { return wuj_conf_annotation_edit_update(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_edit_update", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_edit_update", answer);
}

void Call_wuj_conf_annotation_edit_done(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_edit_done", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return wuj_conf_annotation_edit_done(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_edit_done", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_edit_done", answer);
}

void Call_wuj_conf_annotation_hittest(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  WujConfPoint v5;
  std::memset(&v5, 0, sizeof(v5));
  a.Fill(&v5, sizeof(v5));
  const uint32_t v6 = a.U32();
  const uint32_t v7 = a.U32();
  uint32_t* v8 = static_cast<uint32_t*>(a.Buf());
  uint32_t* v9 = static_cast<uint32_t*>(a.Buf());
  uint32_t* v10 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_hittest", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + "{...}" + std::string(", ") + std::to_string(static_cast<int64_t>(v6)) + std::string(", ") + std::to_string(static_cast<int64_t>(v7)) + std::string(", ") + Ptr(v8) + std::string(", ") + Ptr(v9) + std::string(", ") + Ptr(v10), [&] { return wuj_conf_annotation_hittest(k.handle, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10); }));
  const bool pointersGiven = (v8) != nullptr && (v9) != nullptr && (v10) != nullptr;
  if (k.unknown && pointersGiven) {
    if (answer == 440000006) return;
    ExpectConfUnknown("wuj_conf_annotation_hittest", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_hittest", answer);
}

void Call_wuj_conf_annotation_hittest_rect(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  void* v5 = a.Buf();
  const uint32_t v6 = a.U32();
  const uint32_t v7 = a.U32();
  void* v8 = a.Buf();
  void* v9 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_hittest_rect", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + Ptr(v5) + std::string(", ") + std::to_string(static_cast<int64_t>(v6)) + std::string(", ") + std::to_string(static_cast<int64_t>(v7)) + std::string(", ") + Ptr(v8) + std::string(", ") + Ptr(v9), [&] { return wuj_conf_annotation_hittest_rect(k.handle, v1, v2, v3, v4, static_cast<const void*>(v5), v6, v7, static_cast<void*>(v8), static_cast<void*>(v9)); }));
  const bool pointersGiven = (static_cast<const void*>(v5)) != nullptr && (static_cast<void*>(v8)) != nullptr && (static_cast<void*>(v9)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_hittest_rect", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_hittest_rect", answer);
}

void Call_wuj_conf_annotation_hittest_line(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  WujConfPoint v5;
  std::memset(&v5, 0, sizeof(v5));
  a.Fill(&v5, sizeof(v5));
  WujConfPoint v6;
  std::memset(&v6, 0, sizeof(v6));
  a.Fill(&v6, sizeof(v6));
  const uint32_t v7 = a.U32();
  const uint32_t v8 = a.U32();
  void* v9 = a.Buf();
  void* v10 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_hittest_line", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + "{...}" + std::string(", ") + "{...}" + std::string(", ") + std::to_string(static_cast<int64_t>(v7)) + std::string(", ") + std::to_string(static_cast<int64_t>(v8)) + std::string(", ") + Ptr(v9) + std::string(", ") + Ptr(v10), [&] { return wuj_conf_annotation_hittest_line(k.handle, v1, v2, v3, v4, v5, v6, v7, v8, static_cast<void*>(v9), static_cast<void*>(v10)); }));
  const bool pointersGiven = (static_cast<void*>(v9)) != nullptr && (static_cast<void*>(v10)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_hittest_line", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_hittest_line", answer);
}

void Call_wuj_conf_annotation_setselect(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  uint32_t* v5 = static_cast<uint32_t*>(a.Buf());
  const int32_t v6 = static_cast<int32_t>(a.Count());
  const uint32_t v7 = a.U32();
  const uint32_t v8 = a.U32();
  const uint32_t v9 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_setselect", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + Ptr(v5) + std::string(", ") + std::to_string(v6) + std::string(", ") + std::to_string(static_cast<int64_t>(v7)) + std::string(", ") + std::to_string(static_cast<int64_t>(v8)) + std::string(", ") + std::to_string(static_cast<int64_t>(v9)), [&] { return wuj_conf_annotation_setselect(k.handle, v1, v2, v3, v4, v5, v6, v7, v8, v9); }));
  const bool pointersGiven = (v5) != nullptr;
  if (k.unknown && pointersGiven) {
    if (answer == 440000006) return;
    ExpectConfUnknown("wuj_conf_annotation_setselect", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_setselect", answer);
}

void Call_wuj_conf_annotation_delete(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  uint32_t* v5 = static_cast<uint32_t*>(a.Buf());
  const uint32_t v6 = static_cast<uint32_t>(a.Count());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_delete", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + Ptr(v5) + std::string(", ") + std::to_string(v6), [&] { return wuj_conf_annotation_delete(k.handle, v1, v2, v3, v4, v5, v6); }));
  const bool pointersGiven = (v5) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_delete", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_delete", answer);
}

void Call_wuj_conf_annotation_clear(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_clear", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)), [&] { return wuj_conf_annotation_clear(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_clear", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_clear", answer);
}

void Call_wuj_conf_annotation_set_pen(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  WujAnnotPen v3;
  std::memset(&v3, 0, sizeof(v3));
  a.Fill(&v3, sizeof(v3));
  WujAnnotPen* v4 = static_cast<WujAnnotPen*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_set_pen", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + "{...}" + std::string(", ") + Ptr(v4), [&] { return wuj_conf_annotation_set_pen(k.handle, v1, v2, v3, v4); }));
  const bool pointersGiven = (v4) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_set_pen", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_set_pen", answer);
}

void Call_wuj_conf_annotation_set_brush(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  WujAnnotBrush v2;
  std::memset(&v2, 0, sizeof(v2));
  a.Fill(&v2, sizeof(v2));
  WujAnnotBrush* v3 = static_cast<WujAnnotBrush*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_set_brush", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + "{...}" + std::string(", ") + Ptr(v3), [&] { return wuj_conf_annotation_set_brush(k.handle, v1, v2, v3); }));
  const bool pointersGiven = (v3) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_set_brush", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_set_brush", answer);
}

void Call_wuj_conf_annotation_get_annotinfo(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const uint32_t v5 = a.U32();
  void* v6 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_get_annotinfo", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)) + std::string(", ") + std::to_string(static_cast<int64_t>(v5)) + std::string(", ") + Ptr(v6), [&] { return wuj_conf_annotation_get_annotinfo(k.handle, v1, v2, v3, v4, v5, static_cast<void*>(v6)); }));
  const bool pointersGiven = (static_cast<void*>(v6)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_get_annotinfo", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_get_annotinfo", answer);
}

void Call_wuj_conf_annotation_set_annoname_display_ctrl(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_set_annoname_display_ctrl", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return wuj_conf_annotation_set_annoname_display_ctrl(k.handle, v1, v2); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_set_annoname_display_ctrl", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_set_annoname_display_ctrl", answer);
}

void Call_wuj_conf_annotation_is_exist_anno_dets(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  bool* v3 = static_cast<bool*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_is_exist_anno_dets", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + Ptr(v3), [&] { return wuj_conf_annotation_is_exist_anno_dets(k.handle, v1, v2, v3); }));
  const bool pointersGiven = (v3) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_is_exist_anno_dets", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_is_exist_anno_dets", answer);
}

void Call_wuj_conf_annotation_update_anno_owner_window(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_update_anno_owner_window", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + "null", [&] { return wuj_conf_annotation_update_anno_owner_window(k.handle, v1, nullptr); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_update_anno_owner_window", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_update_anno_owner_window", answer);
}

void Call_wuj_conf_annotation_add_annot_name(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const int32_t v1 = static_cast<int32_t>(a.Ciid());
  void* v2 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_add_annot_name", k.text + std::string(", ") + "ciid " + std::to_string(v1) + std::string(", ") + Ptr(v2), [&] { return wuj_conf_annotation_add_annot_name(k.handle, v1, static_cast<const void*>(v2)); }));
  const bool pointersGiven = (static_cast<const void*>(v2)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_add_annot_name", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_add_annot_name", answer);
}

void Call_wuj_conf_annotation_set_annot_window_attribute(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const int32_t v2 = static_cast<int32_t>(a.Ciid());
  const uint32_t v3 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annotation_set_annot_window_attribute", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + "ciid " + std::to_string(v2) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return wuj_conf_annotation_set_annot_window_attribute(k.handle, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annotation_set_annot_window_attribute", answer, 440000004u, true);
    return;
  }
  ExpectConfAnswer("wuj_conf_annotation_set_annot_window_attribute", answer);
}

void Call_wuj_conf_annot_msg(OpContext& c) {
  Args a(c);
  ConfArg k = PickConference(a.c);
  const uint64_t v1 = a.U64();
  const uint32_t v2 = a.U32();
  void* v3 = a.Buf();
  const uint32_t v4 = static_cast<uint32_t>(a.Length());
  const int64_t answer = static_cast<int64_t>(Invoke("wuj_conf_annot_msg", k.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + Ptr(v3) + std::string(", ") + std::to_string(v4), [&] { return wuj_conf_annot_msg(k.handle, v1, v2, static_cast<const void*>(v3), v4); }));
  const bool pointersGiven = (static_cast<const void*>(v3)) != nullptr;
  if (k.unknown && pointersGiven) {
    ExpectConfUnknown("wuj_conf_annot_msg", answer, 440000004u, false);
    return;
  }
  ExpectConfAnswer("wuj_conf_annot_msg", answer);
}

}  // namespace

void RegisterConfCallOps() {
  RegisterOps({
      {"call wuj_conf_log_config", 2, 1, true, Call_wuj_conf_log_config},
      {"call wuj_conf_set_local_ip", 2, 1, true, Call_wuj_conf_set_local_ip},
      {"call wuj_conf_join", 2, 1, true, Call_wuj_conf_join},
      {"call wuj_conf_init_session", 2, 1, true, Call_wuj_conf_init_session},
      {"call wuj_conf_uninit_session", 2, 1, true, Call_wuj_conf_uninit_session},
      {"call wuj_conf_get_share_data", 2, 1, true, Call_wuj_conf_get_share_data},
      {"call wuj_conf_update_share", 2, 1, true, Call_wuj_conf_update_share},
      {"call wuj_conf_update_param", 2, 1, true, Call_wuj_conf_update_param},
      {"call wuj_conf_send_data", 2, 1, true, Call_wuj_conf_send_data},
      {"call wuj_conf_setiplist", 2, 1, true, Call_wuj_conf_setiplist},
      {"call wuj_conf_set_frame_rate", 2, 1, true, Call_wuj_conf_set_frame_rate},
      {"call wuj_conf_set_encoder_method", 2, 1, true, Call_wuj_conf_set_encoder_method},
      {"call wuj_conf_set_surfaceview_handle", 2, 1, true, Call_wuj_conf_set_surfaceview_handle},
      {"call wuj_conf_as_set_cpu_detect_result", 2, 1, true, Call_wuj_conf_as_set_cpu_detect_result},
      {"call wuj_conf_data_update_decode_frame_time_taken", 2, 1, true, Call_wuj_conf_data_update_decode_frame_time_taken},
      {"call wuj_conf_data_expect_frame_rate_timeout", 2, 1, true, Call_wuj_conf_data_expect_frame_rate_timeout},
      {"call wuj_conf_data_update_JB_buffer_used_level", 2, 1, true, Call_wuj_conf_data_update_JB_buffer_used_level},
      {"call wuj_conf_as_getapplist", 2, 1, true, Call_wuj_conf_as_getapplist},
      {"call wuj_conf_as_set_audio_mix_info", 2, 1, true, Call_wuj_conf_as_set_audio_mix_info},
      {"call wuj_conf_prepare_data_share_info", 2, 1, true, Call_wuj_conf_prepare_data_share_info},
      {"call wuj_conf_release_prepared_data_share_info", 2, 1, true, Call_wuj_conf_release_prepared_data_share_info},
      {"call wuj_conf_update_display_info", 2, 1, true, Call_wuj_conf_update_display_info},
      {"call wuj_conf_set_skip_privacy_window", 2, 1, true, Call_wuj_conf_set_skip_privacy_window},
      {"call wuj_conf_create_watermark_object", 2, 1, true, Call_wuj_conf_create_watermark_object},
      {"call wuj_conf_add_watermark", 2, 1, true, Call_wuj_conf_add_watermark},
      {"call wuj_conf_delete_watermark", 2, 1, true, Call_wuj_conf_delete_watermark},
      {"call wuj_conf_as_start_share", 2, 1, true, Call_wuj_conf_as_start_share},
      {"call wuj_conf_as_stop", 2, 1, true, Call_wuj_conf_as_stop},
      {"call wuj_conf_as_attach", 2, 1, true, Call_wuj_conf_as_attach},
      {"call wuj_conf_as_set_transparentwindow", 2, 1, true, Call_wuj_conf_as_set_transparentwindow},
      {"call wuj_conf_as_setparam", 2, 1, true, Call_wuj_conf_as_setparam},
      {"call wuj_conf_as_getparam", 2, 1, true, Call_wuj_conf_as_getparam},
      {"call wuj_conf_as_get_screendata", 2, 1, true, Call_wuj_conf_as_get_screendata},
      {"call wuj_conf_as_set_capture_trace", 2, 1, true, Call_wuj_conf_as_set_capture_trace},
      {"call wuj_conf_as_set_sharetype", 2, 1, true, Call_wuj_conf_as_set_sharetype},
      {"call wuj_conf_as_set_annowndstate", 2, 1, true, Call_wuj_conf_as_set_annowndstate},
      {"call wuj_conf_as_prepare_share", 2, 1, true, Call_wuj_conf_as_prepare_share},
      {"call wuj_conf_as_recv_start", 2, 1, true, Call_wuj_conf_as_recv_start},
      {"call wuj_conf_as_stop_recv", 2, 1, true, Call_wuj_conf_as_stop_recv},
      {"call wuj_conf_as_set_remote_control_privilege", 2, 1, true, Call_wuj_conf_as_set_remote_control_privilege},
      {"call wuj_conf_as_inputwndmsg", 2, 1, true, Call_wuj_conf_as_inputwndmsg},
      {"call wuj_conf_as_begin_annotation_new", 2, 1, true, Call_wuj_conf_as_begin_annotation_new},
      {"call wuj_conf_as_end_annotation", 2, 1, true, Call_wuj_conf_as_end_annotation},
      {"call wuj_conf_as_setsharingapp", 2, 1, true, Call_wuj_conf_as_setsharingapp},
      {"call wuj_conf_as_flush_screendata", 2, 1, true, Call_wuj_conf_as_flush_screendata},
      {"call wuj_conf_as_detach", 2, 1, true, Call_wuj_conf_as_detach},
      {"call wuj_conf_as_set_sharing_camera", 2, 1, true, Call_wuj_conf_as_set_sharing_camera},
      {"call wuj_conf_as_get_sharing_camera", 2, 1, true, Call_wuj_conf_as_get_sharing_camera},
      {"call wuj_conf_as_set_sharing_display", 2, 1, true, Call_wuj_conf_as_set_sharing_display},
      {"call wuj_conf_as_resolution_changed", 2, 1, true, Call_wuj_conf_as_resolution_changed},
      {"call wuj_conf_as_message_callback_fun", 2, 1, true, Call_wuj_conf_as_message_callback_fun},
      {"call wuj_conf_as_reset_to_h265", 2, 1, true, Call_wuj_conf_as_reset_to_h265},
      {"call wuj_conf_as_update_mouse_info", 2, 1, true, Call_wuj_conf_as_update_mouse_info},
      {"call wuj_conf_as_save", 2, 1, true, Call_wuj_conf_as_save},
      {"call wuj_conf_as_set_aux_dot_frequence", 2, 1, true, Call_wuj_conf_as_set_aux_dot_frequence},
      {"call wuj_conf_as_enable_super_resolution", 2, 1, true, Call_wuj_conf_as_enable_super_resolution},
      {"call wuj_conf_as_view_create", 2, 1, true, Call_wuj_conf_as_view_create},
      {"call wuj_conf_as_view_update", 2, 1, true, Call_wuj_conf_as_view_update},
      {"call wuj_conf_as_view_destroy", 2, 1, true, Call_wuj_conf_as_view_destroy},
      {"call wuj_conf_ds_new_doc", 2, 1, true, Call_wuj_conf_ds_new_doc},
      {"call wuj_conf_ds_new_doc_page_size", 2, 1, true, Call_wuj_conf_ds_new_doc_page_size},
      {"call wuj_conf_ds_new_page", 2, 1, true, Call_wuj_conf_ds_new_page},
      {"call wuj_conf_ds_delete_doc", 2, 1, true, Call_wuj_conf_ds_delete_doc},
      {"call wuj_conf_ds_delete_page", 2, 1, true, Call_wuj_conf_ds_delete_page},
      {"call wuj_conf_ds_set_current_page", 2, 1, true, Call_wuj_conf_ds_set_current_page},
      {"call wuj_conf_ds_get_current_page", 2, 1, true, Call_wuj_conf_ds_get_current_page},
      {"call wuj_conf_ds_set_canvas_size", 2, 1, true, Call_wuj_conf_ds_set_canvas_size},
      {"call wuj_conf_ds_set_record_surface", 2, 1, true, Call_wuj_conf_ds_set_record_surface},
      {"call wuj_conf_ds_set_page_origin", 2, 1, true, Call_wuj_conf_ds_set_page_origin},
      {"call wuj_conf_ds_set_zoom", 2, 1, true, Call_wuj_conf_ds_set_zoom},
      {"call wuj_conf_ds_get_surfacebmp", 2, 1, true, Call_wuj_conf_ds_get_surfacebmp},
      {"call wuj_conf_ds_set_bgcolor", 2, 1, true, Call_wuj_conf_ds_set_bgcolor},
      {"call wuj_conf_ds_set_page_bgcolor", 2, 1, true, Call_wuj_conf_ds_set_page_bgcolor},
      {"call wuj_conf_ds_set_dispmode", 2, 1, true, Call_wuj_conf_ds_set_dispmode},
      {"call wuj_conf_ds_get_syncinfo", 2, 1, true, Call_wuj_conf_ds_get_syncinfo},
      {"call wuj_conf_ds_get_doc_count", 2, 1, true, Call_wuj_conf_ds_get_doc_count},
      {"call wuj_conf_ds_get_docid_byindex", 2, 1, true, Call_wuj_conf_ds_get_docid_byindex},
      {"call wuj_conf_ds_get_docindex_byid", 2, 1, true, Call_wuj_conf_ds_get_docindex_byid},
      {"call wuj_conf_ds_get_page_count", 2, 1, true, Call_wuj_conf_ds_get_page_count},
      {"call wuj_conf_ds_get_pageno_byid", 2, 1, true, Call_wuj_conf_ds_get_pageno_byid},
      {"call wuj_conf_ds_get_pageid_byno", 2, 1, true, Call_wuj_conf_ds_get_pageid_byno},
      {"call wuj_conf_ds_get_pageinfo", 2, 1, true, Call_wuj_conf_ds_get_pageinfo},
      {"call wuj_conf_ds_get_docinfo", 2, 1, true, Call_wuj_conf_ds_get_docinfo},
      {"call wuj_conf_ds_saveas_picture", 2, 1, true, Call_wuj_conf_ds_saveas_picture},
      {"call wuj_conf_ds_saveas_pictureex", 2, 1, true, Call_wuj_conf_ds_saveas_pictureex},
      {"call wuj_conf_ds_flush_current_page", 2, 1, true, Call_wuj_conf_ds_flush_current_page},
      {"call wuj_conf_ds_get_current_wb_page_info", 2, 1, true, Call_wuj_conf_ds_get_current_wb_page_info},
      {"call wuj_conf_ds_watch_start", 2, 1, true, Call_wuj_conf_ds_watch_start},
      {"call wuj_conf_annotation_init_resource", 2, 1, true, Call_wuj_conf_annotation_init_resource},
      {"call wuj_conf_annotation_reg_customer_type", 2, 1, true, Call_wuj_conf_annotation_reg_customer_type},
      {"call wuj_conf_annotation_create_start", 2, 1, true, Call_wuj_conf_annotation_create_start},
      {"call wuj_conf_annotation_create_update", 2, 1, true, Call_wuj_conf_annotation_create_update},
      {"call wuj_conf_annotation_create_done", 2, 1, true, Call_wuj_conf_annotation_create_done},
      {"call wuj_conf_annotation_select_start", 2, 1, true, Call_wuj_conf_annotation_select_start},
      {"call wuj_conf_annotation_select_update", 2, 1, true, Call_wuj_conf_annotation_select_update},
      {"call wuj_conf_annotation_select_done", 2, 1, true, Call_wuj_conf_annotation_select_done},
      {"call wuj_conf_annotation_laserpointer_start", 2, 1, true, Call_wuj_conf_annotation_laserpointer_start},
      {"call wuj_conf_annotation_laserpointer_moveto", 2, 1, true, Call_wuj_conf_annotation_laserpointer_moveto},
      {"call wuj_conf_annotation_laserpointer_stop", 2, 1, true, Call_wuj_conf_annotation_laserpointer_stop},
      {"call wuj_conf_annotation_text_create", 2, 1, true, Call_wuj_conf_annotation_text_create},
      {"call wuj_conf_annotation_text_update", 2, 1, true, Call_wuj_conf_annotation_text_update},
      {"call wuj_conf_annotation_text_getinfo", 2, 1, true, Call_wuj_conf_annotation_text_getinfo},
      {"call wuj_conf_annotation_edit_start", 2, 1, true, Call_wuj_conf_annotation_edit_start},
      {"call wuj_conf_annotation_edit_update", 2, 1, true, Call_wuj_conf_annotation_edit_update},
      {"call wuj_conf_annotation_edit_done", 2, 1, true, Call_wuj_conf_annotation_edit_done},
      {"call wuj_conf_annotation_hittest", 2, 1, true, Call_wuj_conf_annotation_hittest},
      {"call wuj_conf_annotation_hittest_rect", 2, 1, true, Call_wuj_conf_annotation_hittest_rect},
      {"call wuj_conf_annotation_hittest_line", 2, 1, true, Call_wuj_conf_annotation_hittest_line},
      {"call wuj_conf_annotation_setselect", 2, 1, true, Call_wuj_conf_annotation_setselect},
      {"call wuj_conf_annotation_delete", 2, 1, true, Call_wuj_conf_annotation_delete},
      {"call wuj_conf_annotation_clear", 2, 1, true, Call_wuj_conf_annotation_clear},
      {"call wuj_conf_annotation_set_pen", 2, 1, true, Call_wuj_conf_annotation_set_pen},
      {"call wuj_conf_annotation_set_brush", 2, 1, true, Call_wuj_conf_annotation_set_brush},
      {"call wuj_conf_annotation_get_annotinfo", 2, 1, true, Call_wuj_conf_annotation_get_annotinfo},
      {"call wuj_conf_annotation_set_annoname_display_ctrl", 2, 1, true, Call_wuj_conf_annotation_set_annoname_display_ctrl},
      {"call wuj_conf_annotation_is_exist_anno_dets", 2, 1, true, Call_wuj_conf_annotation_is_exist_anno_dets},
      {"call wuj_conf_annotation_update_anno_owner_window", 2, 1, true, Call_wuj_conf_annotation_update_anno_owner_window},
      {"call wuj_conf_annotation_add_annot_name", 2, 1, true, Call_wuj_conf_annotation_add_annot_name},
      {"call wuj_conf_annotation_set_annot_window_attribute", 2, 1, true, Call_wuj_conf_annotation_set_annot_window_attribute},
      {"call wuj_conf_annot_msg", 2, 1, true, Call_wuj_conf_annot_msg},
  });
}

}  // namespace exercise
