// The data conference's exported interface: the flat wuj_conf_ functions
// through which the media layer and the application bring the library up,
// create, join and release conferences, move their packets and drive their
// sharing components. Every function has C linkage and is exported from
// librtcmedia; the header compiles as C and as C++.
//
// What every function with a conference handle shares (the export frame):
//   - 440000002 (WUJ_CONF_ERR_NOT_INIT) before wuj_conf_init;
//   - the controller lock is taken, the handle looked up, and the lock held
//     until the function returns, including the whole wait for the "MAIN"
//     thread when the operation is posted there (10000 ms unless stated);
//   - an unknown handle gives 440000004 (WUJ_CONF_ERR_NULL), or 440000002
//     where the function says so;
//   - a posted operation that "MAIN" did not complete in time gives
//     440000005, one whose call message could not be made 440000003.
// Every function may be called from any thread. An operation called on
// "MAIN" itself (from a sink callback) runs there at once.
//
// One consequence of the held lock: a function called from a sink callback
// on "MAIN" while another thread holds the controller lock and waits for
// "MAIN" cannot enter the lock until that wait ends. "MAIN" then stalls for
// at most the waiter's wait, the waiter gets 440000005, and both go on; it
// never deadlocks, but such a callback delays every conference. Callbacks
// should hand work to a thread of their own rather than call back in.
//
// Records passed by pointer belong to the caller and are read during the
// call only (except where a function says it keeps one). Host byte order.
#ifndef DATACONF_APIPROXY_WUJ_CONF_API_H
#define DATACONF_APIPROXY_WUJ_CONF_API_H

#include <stddef.h>
#include <stdint.h>

#include "dataconf/conflogic/wuj_conf_info.h"
#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- results ----

#define WUJ_CONF_OK 0u
// Not initialised; an unknown handle for the functions that say so; a
// second wuj_conf_init or wuj_conf_uninit; a conference that could not be
// made.
#define WUJ_CONF_ERR_NOT_INIT 440000002u
// No memory for a call message; a missing component.
#define WUJ_CONF_ERR_NO_RESOURCE 440000003u
// A required pointer is null, or no conference has this handle.
#define WUJ_CONF_ERR_NULL 440000004u
// "MAIN" did not complete the call within its wait.
#define WUJ_CONF_ERR_TIMEOUT 440000005u
// An invalid argument (an empty log path).
#define WUJ_CONF_ERR_INVALID 440000006u
// An operation this library does not offer.
#define WUJ_CONF_ERR_NOT_OFFERED 440000010u

// ---- records and callbacks ----
// Declared once for this library and the media layer, which calls these
// functions through its table of entry points, in
// media/dataconf/wuj_conf_records.h:
//   WujConfInitParam (668 bytes), the configuration of wuj_conf_init;
//   WujSessionParam (216 bytes; also named WujConfSessionInfo), the session
//     of wuj_conf_init_session;
//   WujConfInfo (2008 bytes), the conference information of wuj_conf_new;
//   struct ConfNegotiateRecord, the 160-byte negotiation record (an entry
//     count at 3, four 24-byte decoding entries at 8, four encoding entries
//     at 144, a use count at 152; whoever drops the last use frees it);
//   WujConfAsParam, a share parameter (id, value size, value);
//   WujConfUserCallback: sink messages (conference handle, message id,
//     value 1, value 2, data lent for the call, length), called on "MAIN"
//     except where a message says otherwise;
//   WujConfSendPktCallback: sends one framed packet, called on the core's
//     engine thread "RQMX" without any library lock held, so it may call
//     back into the library;
//   WujConfDecryptCallback: decrypts one received payload in place on the
//     thread that passed the packet to wuj_conf_data_recv_package; a payload
//     is delivered only when it is registered and answers 0.

// ---- library-wide (no conference handle, no controller lock) ----

// Keeps `param` (null: defaults, no log files) as the global configuration,
// opens the log modules "aux_normal" and "aux_oper" in param->log_path
// unless sdk_log_level is 9, and starts "MAIN". 0, or 440000002 when
// already initialised (the configuration and logs are replaced anyway).
RTC_EXPORT uint32_t wuj_conf_init(const WujConfInitParam* param);
// Moves the log files to `path`: 0; 440000006 for null or "".
RTC_EXPORT uint32_t wuj_conf_set_log_path(const char* path);
// Keeps the media and sdk log levels (their low bytes) and gives the sdk
// level to the multipoint core.
RTC_EXPORT void wuj_conf_log_config(uint32_t media_level, uint32_t sdk_level);
// Gives the conference `handle` its data callback (on "MAIN", 10000 ms):
// 0; 440000003 before wuj_conf_init; 440000002 for an unknown handle.
RTC_EXPORT uint32_t wuj_conf_set_data_callback(WujConfUserCallback callback, uint64_t handle);
// Stops "MAIN" (8000 ms): 0, or 440000002 when not initialised.
// Conferences not released stay until "MAIN" ends, which deletes them.
RTC_EXPORT uint32_t wuj_conf_uninit(void);
// Keeps `address` as the local address (at most 127 bytes; a longer text
// leaves it empty): 0, or 440000002 before wuj_conf_init.
RTC_EXPORT uint32_t wuj_conf_set_local_ip(const char* address);

// ---- conference lifetime ----

// Creates a conference from `info` (2008 bytes, copied; a live conference
// with the same conf_id is deleted first) with `callback` for its sink
// messages and `option` (the media layer passes 5189). *handle is set to 0
// first, then to the new handle (1001 upwards, never reused): 0;
// 440000002 before wuj_conf_init or when the conference could not be made;
// 440000004 for a null argument.
RTC_EXPORT uint32_t wuj_conf_new(WujConfUserCallback callback, const WujConfInfo* info, uint32_t option,
                                 uint64_t* handle);
// Joins (101), then loads the components 515 (106); the join's result.
// Unknown handle: 440000002.
RTC_EXPORT uint32_t wuj_conf_join(uint64_t handle);
// Frees the screen-share annotation resources (581), then deletes the
// conference (controller 53): the deletion's result.
RTC_EXPORT uint32_t wuj_conf_release(uint64_t handle);
// Opens the conference's session (133) with a copy of `session`.
// Null session: 440000004 before anything else. Unknown handle: 440000002.
RTC_EXPORT uint32_t wuj_conf_init_session(uint64_t handle, const WujConfSessionInfo* session);
// Closes the session (136). Unknown handle: 440000002.
RTC_EXPORT uint32_t wuj_conf_uninit_session(uint64_t handle);
// Loads the components of `coms`, records `callback` for each and lets
// screen share fill `record` (137).
RTC_EXPORT uint32_t wuj_conf_get_negotiate_data(uint64_t handle, struct ConfNegotiateRecord* record, uint32_t coms,
                                                WujConfUserCallback callback);
// Hands a copy of the 160-byte `record` to screen share (138).
RTC_EXPORT uint32_t wuj_conf_set_negotiate_data(uint64_t handle, const struct ConfNegotiateRecord* record);
// Screen share fills `share_data` (141).
RTC_EXPORT uint32_t wuj_conf_get_share_data(uint64_t handle, void* share_data);
// (143)
RTC_EXPORT uint32_t wuj_conf_update_share(uint64_t handle);
// Updates the conference parameter `name` (112): 0, 440000004 for length 0.
RTC_EXPORT uint32_t wuj_conf_update_param(uint64_t handle, const char* name, const void* value, uint16_t length);
// Sends `data` to the node of user `userid` (0: node 0) (110).
RTC_EXPORT uint32_t wuj_conf_send_data(uint64_t handle, uint32_t userid, uint8_t msg_id, const void* data,
                                       uint16_t length);
// Keeps the server list; a single address also becomes the server address
// when the record had none. On the caller's thread. 0.
RTC_EXPORT uint32_t wuj_conf_setiplist(uint64_t handle, const char* ip_list);
// Logs the rate; nothing else. 0.
RTC_EXPORT uint32_t wuj_conf_set_frame_rate(uint64_t handle, uint32_t frame_rate);
// Hands the encoder method to screen share (146): the operation's result.
RTC_EXPORT uint32_t wuj_conf_set_encoder_method(uint64_t handle, uint32_t encoder_method);
// Hands the surface view to screen share (147): the operation's result.
RTC_EXPORT uint32_t wuj_conf_set_surfaceview_handle(uint64_t handle, uint64_t surface_view_handle);
// (543, waiting 500 ms)
RTC_EXPORT uint32_t wuj_conf_as_set_cpu_detect_result(uint64_t handle, int32_t cpu_detect_result);

// ---- data path (on the caller's thread unless stated) ----

// Passes one received datagram to the conference: the core's result (0
// also when the conference has no logic, 0xFFFFFFFF when it has no
// conference). Null packet: 440000004 before anything else. Unknown
// handle: 440000002. Logs nothing per packet.
RTC_EXPORT uint32_t wuj_conf_data_recv_package(uint64_t handle, const uint8_t* packet, uint32_t length);
// Frames `*length` bytes of `buffer` in place (`buffer_len` bytes of room)
// for sending: with keep_alive set as a keep-alive request, else as data.
// 0 and the framed length in *length (0 with the length unchanged when the
// framing failed); 10 or 21 from the core. Null buffer or length pointer:
// 440000004 before anything else. Unknown handle: 440000002.
RTC_EXPORT uint32_t wuj_conf_data_add_t120_header(uint64_t handle, int32_t keep_alive, uint8_t* buffer,
                                                  uint32_t* length, uint32_t buffer_len);
// Registers (null: removes) the function that sends the conference's
// outgoing packets; `ciid` is only logged. 0.
RTC_EXPORT uint32_t wuj_conf_data_reg_send_package_callback(uint64_t handle, uint32_t ciid,
                                                            WujConfSendPktCallback callback);
// Registers (null: removes) the function that decrypts received payloads.
// Without one no payload is delivered. 0.
RTC_EXPORT uint32_t wuj_conf_data_reg_recv_package_decrypt_callback(uint64_t handle, uint32_t ciid,
                                                                    WujConfDecryptCallback callback);
// Hands `callback` to the document-share (compt 512) or screen-share
// (compt 2) component (129); other values change nothing. 0.
RTC_EXPORT uint32_t wuj_conf_reg_record_callback(uint64_t handle, int32_t compt, void* callback);
// The data stream's receive-side reports, passed to screen share unchanged:
// its result, 440000003 without screen share. No logs.
RTC_EXPORT uint32_t wuj_conf_data_update_decode_frame_time_taken(uint64_t handle, uint32_t value1, uint32_t value2);
RTC_EXPORT uint32_t wuj_conf_data_expect_frame_rate_timeout(uint64_t handle, uint32_t value1, uint32_t value2);
RTC_EXPORT uint32_t wuj_conf_data_update_JB_buffer_used_level(uint64_t handle, uint32_t value1, uint32_t value2);
// Asks "MAIN" for the heartbeat message 5000 without waiting: 0 once
// posted; on "MAIN" itself the message goes out at once and the answer is
// 440000003. Unknown handle: 440000002. No logs.
RTC_EXPORT uint32_t wuj_conf_heartbeat(uint64_t handle);

// ---- offered without effect ----

// The application list is not offered: 440000010 for a known handle.
RTC_EXPORT uint32_t wuj_conf_as_getapplist(uint64_t handle);
// These do nothing and answer 0 (the watermark object 1), with no frame.
RTC_EXPORT uint32_t wuj_conf_as_set_audio_mix_info(uint64_t handle, const void* info);
RTC_EXPORT uint32_t wuj_conf_prepare_data_share_info(uint64_t handle, const void* info);
RTC_EXPORT uint32_t wuj_conf_release_prepared_data_share_info(uint64_t handle, const void* info);
RTC_EXPORT uint32_t wuj_conf_update_display_info(uint64_t handle, const void* info);
RTC_EXPORT uint32_t wuj_conf_set_skip_privacy_window(uint64_t handle, const void* info);
RTC_EXPORT uint32_t wuj_conf_create_watermark_object(uint64_t handle, const void* info);
RTC_EXPORT uint32_t wuj_conf_add_watermark(uint64_t handle, const void* info);
RTC_EXPORT uint32_t wuj_conf_delete_watermark(uint64_t handle, const void* info);

// ---- screen-share exports ----
// They drive the conference's screen-share component. Before the
// conference is joined most answer 440000403; without the component
// 440000003; otherwise the component's own result. "Posted" ones run on
// "MAIN" and wait for it (10000 ms).

// Share parameters (WujConfAsParam): ids 33 (the 24-byte data capability,
// whose second word is the maximum bit rate), 50 (the annotation
// dynamic-background switch, 4 bytes) and 55 (the annotation owner-name
// switch, 4 bytes) are also kept by the conference and need no join.

// Starts sharing (posted).
RTC_EXPORT uint32_t wuj_conf_as_start_share(uint64_t handle);
// Stops sharing (posted); needs no join.
RTC_EXPORT uint32_t wuj_conf_as_stop(uint64_t handle);
// Shows user `user_no`'s share in `hwnd` (posted). Channel types 1, 4, 5
// and 6; any other answers 440001202.
RTC_EXPORT uint32_t wuj_conf_as_attach(uint64_t handle, uint64_t user_no, int32_t channel_type, void* hwnd,
                                       int32_t render_mode);
// Makes `hwnd` transparent to capture (action 1) or not (0) (posted): 0
// once done; an action above 1 answers 440001213 at once.
RTC_EXPORT uint32_t wuj_conf_as_set_transparentwindow(uint64_t handle, void* hwnd, uint32_t action);
// Sets a share parameter (posted). Null record: 440000003; ids 50 and 55
// without a 4-byte value: 440000006; id 33 without the component is kept
// for it and answers 0. No logs.
RTC_EXPORT uint32_t wuj_conf_as_setparam(uint64_t handle, const WujConfAsParam* param);
// Reads a share parameter into the record's value, on the caller's thread.
// No logs.
RTC_EXPORT uint32_t wuj_conf_as_getparam(uint64_t handle, WujConfAsParam* param);
// The component fills `screen_data` (posted; on the caller's thread when
// the initialisation record's conf_mode is 2).
RTC_EXPORT uint32_t wuj_conf_as_get_screendata(uint64_t handle, void* screen_data);
// Switches capture tracing, kept for the component until it is loaded; on
// the caller's thread. 0 for a known handle.
RTC_EXPORT uint32_t wuj_conf_as_set_capture_trace(uint64_t handle, uint32_t enable);

// ---- document-share and annotation exports ----
// The wuj_conf_ds_ and wuj_conf_annotation_ functions (whiteboard calls 400
// to 429, annotation calls 1000 to 1035) come with the document-share
// component; until then the proxy reaches those operations only through
// its call dispatch.

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // DATACONF_APIPROXY_WUJ_CONF_API_H
