// The data conference's exported interface: the flat wuj_conf_ functions
// through which the media layer and the application bring the library up,
// create, join and release conferences, move their packets and drive their
// sharing components. Every function has C linkage and is exported from
// librtcmedia; the header compiles as C and as C++.
//
// What every function with a conference handle shares (the export frame):
//   - 440000002 (WUJ_CONF_ERR_NOT_INIT) before wuj_conf_init, and from the
//     moment wuj_conf_uninit begins;
//   - the controller lock is taken and the handle looked up; an unknown
//     handle, or one released already, gives 440000004 (WUJ_CONF_ERR_NULL),
//     or 440000002 where the function says so;
//   - the lock is held until the function returns, so the operations that
//     run on the caller's thread never run beside another function's
//     operation on "MAIN" (but the operations of a thread inside a
//     callback, below); the two packet functions (receiving, framing) and
//     wuj_conf_release take no lock;
//   - an operation posted to the "MAIN" thread waits for it (10000 ms unless
//     stated); one "MAIN" did not complete in time gives 440000005, one
//     whose call message could not be made 440000003.
// Every function may be called from any thread. "MAIN" never waits for a
// caller that waits for it: while a caller waits for "MAIN" it lets "MAIN"
// take the lock, so a sink callback there that calls a function goes on
// at once, and the waiting caller gets its own result.
//
// Calling the library from inside a callback (the layer's one rule for
// every callback; the paragraph on callbacks in media/README.md says it for
// the whole layer). The callbacks are this library's, the sink callbacks
// (WujConfUserCallback: the conference callback of wuj_conf_new, the
// component callbacks of wuj_conf_get_negotiate_data, the data callback of
// wuj_conf_set_data_callback), the send function and the decrypt function
// and the record callback of wuj_conf_reg_record_callback (see there), and
// those of the rest of the layer (the MEDIA_ and OXE_V_ ones). They come on
// "MAIN", on the core's engine thread "RQMX", on the screen share's tasks
// and the video engine's threads (the decoder's: a viewer's first-picture
// notices 3001 and 3002 come on the thread that feeds its decoder, the
// media layer's down stream "LmrTroxDownStre"; the encoder's, the
// capture's), on the media layer's queues and network threads, and inside
// wuj_conf_data_recv_package on its caller's thread. Inside any of them no
// function waits for "MAIN": "MAIN" may itself be waiting for the callback
// to end (stopping a viewer waits for the decoder's picture in flight,
// whose notice that callback is). So:
//   - A function that only changes something is posted: every function
//     that goes to "MAIN" but those named in the next point (the join, the
//     session's start and end, the share's start, stop, type, parameters,
//     cursor and displays, viewing and its stop, attach and detach,
//     annotation's begin and end on the shared screen, the document and
//     page operations of the whiteboard, the setters, the media messages;
//     wuj_conf_set_data_callback too, which on "MAIN" registers at once).
//     It answers 0 once posted, or at once the
//     code the calling thread can tell (an unknown handle, not joined, 440000003
//     without the component, an argument "MAIN" would refuse), copies what
//     it is lent, and takes effect on "MAIN" in the order the thread called:
//     on another thread once "MAIN" reaches it, on "MAIN" itself after the
//     component's operation that raised the notice, never inside it (a stop
//     inside the share's start notice stops the share that start made).
//     What the component then answers reaches the application by its
//     notices.
//   - A function that hands a value back from "MAIN" runs at once on
//     "MAIN"; on any other thread it answers 440000011
//     (WUJ_CONF_ERR_IN_CALLBACK) at once and does nothing (ask from a
//     callback on "MAIN" or from a thread of the application's own). They
//     are wuj_conf_new, wuj_conf_get_negotiate_data,
//     wuj_conf_set_negotiate_data, wuj_conf_get_share_data,
//     wuj_conf_as_prepare_share, wuj_conf_as_get_screendata and
//     wuj_conf_as_get_sharing_camera (but in conference mode 2),
//     wuj_conf_as_get_displayinfo, wuj_conf_as_inputwndmsg, the document
//     queries, wuj_conf_ds_new_doc, wuj_conf_ds_new_page,
//     wuj_conf_ds_get_surfacebmp, wuj_conf_ds_saveas_picture(ex),
//     wuj_conf_ds_watch_start, the page functions for the shared screen
//     (ciid 2), and every wuj_conf_annotation_ function.
//   - The functions that run on the calling thread (the packet functions,
//     the registrations, wuj_conf_setiplist, wuj_conf_as_getparam, the
//     capture view, wuj_conf_as_save, the viewers' media settings, the
//     receive-side reports, the surface lock) run there; another thread's
//     function that waits for "MAIN" does not keep them out (they may then
//     run beside its operation on "MAIN", as beside "MAIN"'s other work).
//   - wuj_conf_release, of the calling conference or of any other, takes
//     effect at once and answers 0: its handle is unknown to every function
//     from then on, and nothing more of that conference reaches the
//     application, save the callback the caller is in and one already
//     running on another thread. "MAIN" then frees its annotation resources
//     and tears it down (leaves it, destroys its logic and components) once
//     no callback and no call of it is running anywhere: the conference is
//     gone only after the callback has returned;
//   - wuj_conf_uninit answers 440000011 (WUJ_CONF_ERR_IN_CALLBACK) at once
//     and changes nothing; the application shuts the library down from a
//     thread of its own.
// Outside the callbacks wuj_conf_release returns only once its conference
// is torn down and no callback of it is running on any thread, and
// wuj_conf_uninit only once no callback of the library is running, so
// whatever the callbacks use may be freed right after either returns.
// A call racing a release or wuj_conf_uninit on another thread answers the
// code of the state it finds: the function's unknown-handle code once the
// release has taken effect, 440000002 once the library is stopping; an
// operation that found the conference before it was released still runs.
//
// Records passed by pointer belong to the caller and are read during the
// call only (except where a function says it keeps one). Host byte order.
#ifndef DATACONF_APIPROXY_WUJ_CONF_API_H
#define DATACONF_APIPROXY_WUJ_CONF_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "dataconf/conflogic/wuj_conf_info.h"
#include "dataconf/wuj_conf_records.h"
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
// wuj_conf_uninit called from inside one of the layer's calls into the
// application (any callback of this library or of the rest of the layer):
// nothing was changed.
#define WUJ_CONF_ERR_IN_CALLBACK 440000011u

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
//     value 1, value 2, data lent for the call, length). Called on "MAIN",
//     except the conference logic's reports, which come on the core's
//     engine thread "RQMX", and the components' reports made on their own
//     threads (a viewer's decoder's, a sharer's encoder's); no lock of the
//     library is held. Inside: any function, by the rule above: a change is
//     posted and answers 0, a value from "MAIN" is answered on "MAIN" and
//     refused elsewhere (440000011); a release of this or another
//     conference answers 0 at once, and nothing more of the released
//     conference is delivered (this callback goes on); it is torn down
//     after this callback returns; wuj_conf_uninit answers 440000011.
//     Queued messages (2808) come from "MAIN" between its calls.
//   WujConfSendPktCallback: sends one framed packet; called on "RQMX" (or
//     the thread whose call made the packet) with no lock of the library
//     held. Inside: any function, as for the sink callbacks (the media layer
//     frames the packet with wuj_conf_data_add_t120_header there); a release
//     of its conference answers 0 and completes once the send returned.
//   WujConfDecryptCallback: decrypts one received payload in place, inside
//     the wuj_conf_data_recv_package call that passed the packet, on its
//     thread; a payload is delivered only when it is registered and answers
//     0. Inside: any function, as for the sink callbacks off "MAIN"; a
//     release of its conference answers 0 at once, the payload goes no
//     further, and the conference is torn down once
//     wuj_conf_data_recv_package returned.
// Once a release of a conference has returned, none of its callbacks is
// called again (also not the send and decrypt functions).

// ---- library-wide (no conference handle, no controller lock) ----

// Keeps `param` (null: defaults, no log files) as the global configuration,
// opens the log modules "aux_normal" and "aux_oper" in param->log_path
// unless sdk_log_level is 9, and starts "MAIN". 0, or 440000002 when
// already initialised (the configuration and logs are replaced anyway).
//
// Beside the media layer the library is the layer's: MEDIA_Init calls
// wuj_conf_init (so the application's own call then answers 440000002),
// MEDIA_Uninit calls wuj_conf_uninit (releasing every conference still
// there, the application's included), and the layer restarts the library
// (wuj_conf_uninit, wuj_conf_init: the conferences go likewise) when a
// join's session cannot be ended or "MAIN" stops answering its heartbeat. Make conferences after
// MEDIA_Init, release them before MEDIA_Uninit, and read 440000002 from any
// function as "the library is restarting or stopped" (media/api/
// rtc_media_api.h, MEDIA_Init).
RTC_EXPORT uint32_t wuj_conf_init(const WujConfInitParam* param);
// Moves the log files to `path`: 0; 440000006 for null or "".
RTC_EXPORT uint32_t wuj_conf_set_log_path(const char* path);
// Keeps the media and sdk log levels (their low bytes) and gives the sdk
// level to the multipoint core.
RTC_EXPORT void wuj_conf_log_config(uint32_t media_level, uint32_t sdk_level);
// Gives the conference `handle` its data callback (on "MAIN", 10000 ms;
// posted from inside a callback on another thread): 0; 440000003 before
// wuj_conf_init; 440000002 for an unknown handle.
RTC_EXPORT uint32_t wuj_conf_set_data_callback(WujConfUserCallback callback, uint64_t handle);
// Stops "MAIN" (8000 ms): 0, or 440000002 when not initialised; 440000011
// (nothing changed) from inside a callback of the layer. From its start
// every function answers 440000002; calls still waiting for "MAIN" get
// that answer too; the conferences not released are released, and "MAIN"
// tears each down once no callback of it is running (those in flight end:
// the functions they call answer at once). Then frees the process's
// drawing caches (fonts, glyphs) when nothing draws any more.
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
// 440000004 for a null argument; 440000011 inside a callback on a thread
// other than "MAIN" (nothing made).
RTC_EXPORT uint32_t wuj_conf_new(WujConfUserCallback callback, const WujConfInfo* info, uint32_t option,
                                 uint64_t* handle);
// Joins (101), then loads the components 515 (106); the join's result.
// Unknown handle: 440000002.
RTC_EXPORT uint32_t wuj_conf_join(uint64_t handle);
// Releases the conference: at once its handle is unknown to every function
// and nothing more of it reaches the application (save callbacks already
// running); then "MAIN" frees its screen-share annotation resources (581)
// and tears it down (leaves, destroys its logic and components) once no
// callback and no call of it runs anywhere. 0; 440000004 for an unknown
// handle or one released already (440000002 once the library stops).
// Outside the library's callbacks it returns after the teardown; from
// inside one (of any conference, on any thread) it returns at once and the
// teardown completes after that callback has returned. A thread holding a
// surface lock (wuj_conf_ds_lock_surfacebmp) does not wait either: the
// teardown follows its unlock. It takes no lock of the library: it takes
// effect at once also while another thread's function waits for "MAIN"
// (a pusher's wuj_conf_as_start_share, a driver's
// wuj_conf_ds_set_current_page) and "MAIN" runs a callback meanwhile; the
// teardown then follows that function's return.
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
// Refreshes the share (143): a share that runs reports its state again; an
// idle one is started. Answers the screen-share component's result: 0;
// 1206 with no share role, 1213 for a role that is not a sharer; for a
// start that fails, its failure, which stopped the share again and was
// also reported to the component callback (e.g. 8: the video engine
// refused the share's capture, encoder or decoder). Without the component
// 440000003. Unknown handle: 440000004.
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
// Receiving and framing take no lock of the library: no packet waits for
// another function, and the decrypt function runs with no lock held.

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
// outgoing packets; `ciid` is only logged. 0. The core hands the outgoing
// packets of every conference of the process to the one made first of
// those still open: with several conferences open, all their packets go
// through that conference's function.
RTC_EXPORT uint32_t wuj_conf_data_reg_send_package_callback(uint64_t handle, uint32_t ciid,
                                                            WujConfSendPktCallback callback);
// Registers (null: removes) the function that decrypts received payloads.
// As with sending, the payloads of every conference of the process are
// decrypted by the function of the one made first of those still open;
// without one there no payload is delivered. 0.
RTC_EXPORT uint32_t wuj_conf_data_reg_recv_package_decrypt_callback(uint64_t handle, uint32_t ciid,
                                                                    WujConfDecryptCallback callback);
// Hands `callback` to the document-share (compt 512) or screen-share
// (compt 2) component (129); other values change nothing. 0. The
// document-share component calls it on its record thread with no lock
// held, as a call into the application (the rule at the top holds inside);
// nothing in this library fills a record yet, so it is not called. It is
// the component's own: a release stops it with the component, when the
// conference is torn down.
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
// "MAIN" and wait for it (10000 ms); inside a callback they follow the
// rule at the top (posted without a wait, or refused off "MAIN").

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

// ---- screen-share exports: sharing, viewing, annotation, displays ----
// The frame and answers of the block above. Records passed by pointer are
// the caller's; those the library copies say so.

// One display of wuj_conf_as_get_displayinfo (96 bytes).
typedef struct WujConfAsDisplayInfo {
  uint32_t index;    // 0
  char name[88];     // 4: the display's name
  uint32_t primary;  // 92: non-zero for the primary display
} WujConfAsDisplayInfo;
WUJ_CONF_STATIC_ASSERT(sizeof(WujConfAsDisplayInfo) == 96, "display record is 96 bytes");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfAsDisplayInfo, primary) == 92, "primary at 92");

// The share type of the next share (posted).
RTC_EXPORT uint32_t wuj_conf_as_set_sharetype(uint64_t handle, int32_t sharingtype);
// Shows (non-zero) or hides the annotation window (posted).
RTC_EXPORT uint32_t wuj_conf_as_set_annowndstate(uint64_t handle, uint32_t bShow);
// Prepares a share; the component fills `param` (posted). Null `param`:
// 440000004 (440000002 before wuj_conf_init).
RTC_EXPORT uint32_t wuj_conf_as_prepare_share(uint64_t handle, void* param);
// Starts viewing the share `view` describes (posted, with a copy). Null
// `view`: 440000004 before anything else.
RTC_EXPORT uint32_t wuj_conf_as_recv_start(uint64_t handle, const WujConfAsViewInfo* view);
// Stops viewing user `userNo`'s share (posted); needs no join.
RTC_EXPORT uint32_t wuj_conf_as_stop_recv(uint64_t handle, uint64_t userNo, uint32_t isReset);
// Grants (action 1), takes back (0) or hands over (4) remote control of
// the controlled user's screen (posted).
RTC_EXPORT uint32_t wuj_conf_as_set_remote_control_privilege(uint64_t handle, uint64_t controller_userNo,
                                                             uint64_t controlled_userNo, uint64_t action);
// A window message for the controlled screen (posted). No logs.
RTC_EXPORT uint32_t wuj_conf_as_inputwndmsg(uint64_t handle, const void* wndmsg);
// Starts annotating the share `annot` describes (posted, with a copy).
// Null `annot`: 440000004 before anything else; a shareNo of 0 (or a call
// before wuj_conf_init): 440000002.
RTC_EXPORT uint32_t wuj_conf_as_begin_annotation_new(uint64_t handle, const WujConfAsAnnotInfo* annot);
// Ends annotating user `userNo`'s share, clearing it when `flag` is
// non-zero (posted).
RTC_EXPORT uint32_t wuj_conf_as_end_annotation(uint64_t handle, uint64_t userNo, uint32_t flag);
// Shares (or stops sharing) the application window `hAppWnd` (posted).
RTC_EXPORT uint32_t wuj_conf_as_setsharingapp(uint64_t handle, void* hAppWnd, uint64_t dwAction);
// Flushes the screen data of user `data` (posted). No logs.
RTC_EXPORT uint32_t wuj_conf_as_flush_screendata(uint64_t handle, uint64_t data);
// Takes user `userNo`'s share out of its window (posted). Channel types 1,
// 4 and 5; any other answers 440001202.
RTC_EXPORT uint32_t wuj_conf_as_detach(uint64_t handle, uint64_t userNo, int32_t channel_type, uint32_t isReset);
// With `info` null: the number of displays into *count. Otherwise fills
// the first min(capacity, *count) entries of `info`, one posted call each
// (an entry the component could not fill is left as it was), and answers
// 0 (440000011 inside a callback off "MAIN"). Null `count`: 440000006
// before anything else.
RTC_EXPORT uint32_t wuj_conf_as_get_displayinfo(uint64_t handle, WujConfAsDisplayInfo* info, uint32_t capacity,
                                                uint32_t* count);
// The camera to share: a 1280-byte identifier, copied (posted). 0 for a
// known handle; no logs.
RTC_EXPORT uint32_t wuj_conf_as_set_sharing_camera(uint64_t handle, const char* camera);
// The shared camera's 1280-byte identifier into `camera` (posted; on the
// caller's thread when conf_mode is 2). 0 for a known handle (440000011
// inside a callback off "MAIN"); no logs.
RTC_EXPORT uint32_t wuj_conf_as_get_sharing_camera(uint64_t handle, char* camera);
// Shares display `index` (posted).
RTC_EXPORT uint32_t wuj_conf_as_set_sharing_display(uint64_t handle, uint64_t index);
// Tells the component the captured screen's resolution changed (posted).
// A width or height of 0: 440000003 before anything else; otherwise 0.
RTC_EXPORT uint32_t wuj_conf_as_resolution_changed(uint64_t handle, uint32_t width, uint32_t height,
                                                   uint32_t bitCount);
// Lets the component answer the media-message `msgId` of user `userNo`'s
// stream (`isSharer` 1 for the send stream) (posted): 440000003 once it
// ran (or was posted from inside a callback, its record copied),
// 440000005 when it did not in time. No logs.
RTC_EXPORT uint32_t wuj_conf_as_message_callback_fun(uint64_t handle, uint32_t isSharer, uint64_t userNo,
                                                     uint16_t msgId, const void* data);
// Switches the encoder of the running share to H.265 (posted). No logs.
RTC_EXPORT uint32_t wuj_conf_as_reset_to_h265(uint64_t handle);
// The application's cursor over its shared screen (posted): the position
// (x, y) in a width x height picture of that screen and the cursor's
// shape: 0 the arrow, 1 hidden, 2 to 14 the viewers' built-in shapes (text
// beam, cross, hourglass, move, hand, arrow with hourglass, the two
// diagonal, the horizontal and the vertical sizing arrows, help, no
// entry, up arrow); any other id is the arrow. While the share runs the
// sharer sends it to the viewers, who draw it over the shared picture;
// otherwise it is dropped. 0 once the component took it, 440000003
// without the component. No logs.
RTC_EXPORT uint32_t wuj_conf_as_update_mouse_info(uint64_t handle, int32_t x, int32_t y, int32_t width,
                                                  int32_t height, int32_t cursor_id);
// Saves user `userNo`'s shared screen as the picture `fileName`, on the
// caller's thread. No logs.
RTC_EXPORT uint32_t wuj_conf_as_save(uint64_t handle, uint64_t userNo, const char* fileName);
// The media-statistics frequency of user `userNo`'s viewer, and its super
// resolution switch, on the caller's thread: 1203 when that user has no
// viewer.
RTC_EXPORT uint32_t wuj_conf_as_set_aux_dot_frequence(uint64_t handle, uint64_t userNo, uint32_t frequency);
RTC_EXPORT uint32_t wuj_conf_as_enable_super_resolution(uint64_t handle, uint64_t userNo, uint32_t enable);

// ---- the capture view: the screen the application captures itself ----
// On the caller's thread, no join needed; each answers 0 for a known
// handle. The view is the capture manager's virtual monitor.

// Makes the view of `width` x `height` at `bitCount` bits (dropping the
// one before) and tells the component its size. A width or height of 0:
// 440000003 before anything else.
RTC_EXPORT uint32_t wuj_conf_as_view_create(uint64_t handle, uint32_t width, uint32_t height, uint32_t bitCount);
// As wuj_conf_as_view_create, without the size test and without the
// component. No logs.
RTC_EXPORT uint32_t wuj_conf_as_view_update(uint64_t handle, uint32_t width, uint32_t height, uint32_t bitCount);
// Drops the view. No logs.
RTC_EXPORT uint32_t wuj_conf_as_view_destroy(uint64_t handle);
// A captured screen of `length` bytes for the view. No logs.
RTC_EXPORT uint32_t wuj_conf_as_view_updata_data(uint64_t handle, const void* data, uint32_t length);
// A captured frame with its geometry, for the component. No logs.
RTC_EXPORT uint32_t wuj_conf_as_view_updata_data_ex(uint64_t handle, int32_t width, int32_t height, int32_t bitCount,
                                                    int32_t lineOffset, const void* data, uint32_t length);

// ---- image conversions (no handle, no lock, no log) ----
// The first argument is ignored. Any thread, before wuj_conf_init too.
// ARGB is 4 bytes a pixel in memory order B, G, R, A; strides in bytes;
// rotation modes 0, 90, 180 and 270 degrees clockwise. They answer 0, or
// -1 for a null plane, a width or height below 1, or an invalid mode. The
// caller's buffers must hold the pictures their strides and sizes describe.

// Rotates a width x height ARGB picture into `dst_argb`.
RTC_EXPORT int32_t wuj_conf_as_argb_rotate(uint64_t handle, const uint8_t* src_argb, int32_t src_stride_argb,
                                           uint8_t* dst_argb, int32_t dst_stride_argb, int32_t width, int32_t height,
                                           int32_t mode);
// Converts an NV12 picture (BT.601, limited range) to ARGB.
RTC_EXPORT int32_t wuj_conf_as_nv12_to_argb(uint64_t handle, const uint8_t* src_y, int32_t src_stride_y,
                                            const uint8_t* src_uv, int32_t src_stride_uv, uint8_t* dst_argb,
                                            int32_t dst_stride_argb, int32_t width, int32_t height);
// Converts an NV12 picture to I420, rotated by `mode` (the destination is
// height x width for 90 and 270).
RTC_EXPORT int32_t wuj_conf_as_nv12_to_i420_rotate(uint64_t handle, const uint8_t* src_y, int32_t src_stride_y,
                                                   const uint8_t* src_uv, int32_t src_stride_uv, uint8_t* dst_y,
                                                   int32_t dst_stride_y, uint8_t* dst_u, int32_t dst_stride_u,
                                                   uint8_t* dst_v, int32_t dst_stride_v, int32_t width, int32_t height,
                                                   int32_t mode);

// ---- document-share and annotation exports ----
// The wuj_conf_ds_ and wuj_conf_annotation_ functions (whiteboard calls 400
// to 429, annotation calls 1000 to 1035) come with the document-share
// component; until then the proxy reaches those operations only through
// its call dispatch.
// ---- document-share exports ----
// The shared whiteboard and documents (component 512; the page functions
// also take 2, the shared screen). `ciid` is tested before anything else: a
// value the function does not take answers 440000006 (WUJ_CONF_ERR_INVALID),
// also before wuj_conf_init. Then the frame; then, before the conference is
// joined, 440000403 with nothing posted. Posted to "MAIN" (10000 ms). On
// "MAIN" without the document-share component: 440000003 for the functions
// that change something, 440000004 for the queries. Otherwise the
// component's own result (for instance 440001101 for an unknown document,
// 440001102 for an unknown page, 440001113 before its session joined).
// Flags: any non-zero value is true. A refused call writes no out-value.
// Ids are 32-bit, user numbers 64-bit.

// Creates a whiteboard document; its id in *doc_id (when given).
RTC_EXPORT uint32_t wuj_conf_ds_new_doc(uint64_t handle, int32_t ciid, uint32_t* doc_id);
// The size new pages of `doc_id` get (always 0 from the component).
RTC_EXPORT uint32_t wuj_conf_ds_new_doc_page_size(uint64_t handle, int32_t ciid, uint32_t doc_id, int32_t width,
                                                  int32_t height);
// A new page of `width` x `height` (ciid 2 or 512): its id in *page_id
// whenever the component made one, even if it then fails. Null page_id or
// a size below 1: 440000006 after the join test.
RTC_EXPORT uint32_t wuj_conf_ds_new_page(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                         int32_t width, int32_t height, uint32_t* page_id);
RTC_EXPORT uint32_t wuj_conf_ds_delete_doc(uint64_t handle, int32_t ciid, uint32_t doc_id);
// (ciid 2 or 512) Page 0: 440000006.
RTC_EXPORT uint32_t wuj_conf_ds_delete_page(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                            uint32_t page_id);
// (ciid 2 or 512) With `sync` the page becomes current for everyone.
RTC_EXPORT uint32_t wuj_conf_ds_set_current_page(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                                 uint32_t page_id, uint32_t sync);
// (ciid 2 or 512) The shared screen's current page; the whiteboard answers
// 440001213 (it reports its current page by sink message). Null page_id:
// 440000006.
RTC_EXPORT uint32_t wuj_conf_ds_get_current_page(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                                 uint32_t* page_id);
RTC_EXPORT uint32_t wuj_conf_ds_set_canvas_size(uint64_t handle, int32_t ciid, WujConfSize size, uint32_t flag);
// Creates (create non-zero) or releases the record surface; the two values
// are carried but not read.
RTC_EXPORT uint32_t wuj_conf_ds_set_record_surface(uint64_t handle, int32_t ciid, uint32_t create, uint32_t value1,
                                                   uint32_t value2);
RTC_EXPORT uint32_t wuj_conf_ds_set_page_origin(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                                WujConfPoint origin, uint32_t sync, uint32_t redraw);
// Zoom type and factor are kept as 16-bit values (65537 becomes 1).
RTC_EXPORT uint32_t wuj_conf_ds_set_zoom(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t zoom_type,
                                         uint32_t factor, uint32_t sync, uint32_t flag2);
// The drawing surface's bitmap, or null for every failure; *width and
// *height (each when given) are set to 0 first, then to the bitmap's size.
RTC_EXPORT void* wuj_conf_ds_get_surfacebmp(uint64_t handle, int32_t ciid, int32_t* width, int32_t* height);
// The three setters answer nothing and do nothing for a wrong ciid, before
// wuj_conf_init or before the join.
RTC_EXPORT void wuj_conf_ds_set_bgcolor(uint64_t handle, int32_t ciid, uint32_t color);
RTC_EXPORT void wuj_conf_ds_set_page_bgcolor(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                             uint32_t color, uint32_t flag);
RTC_EXPORT void wuj_conf_ds_set_dispmode(uint64_t handle, int32_t ciid, uint32_t mode);
// The shared view the conference registry holds. Null record: 440000004.
RTC_EXPORT uint32_t wuj_conf_ds_get_syncinfo(uint64_t handle, int32_t ciid, WujDsSyncInfo* info);
// Locks the drawing surface's bitmap for reading on the caller's thread and
// returns it (its size in *width, *height), or null. Called on any thread
// but "MAIN", it returns HOLDING THE CONTROLLER LOCK (also when the bitmap
// is null, as long as the conference exists): every export on other
// threads ("MAIN"'s too, but the two packet functions) waits until this
// thread calls wuj_conf_ds_unlock_surfacebmp with the same handle, which
// releases it, and the conference stays until then (a release made
// meanwhile tears it down after the unlock). Hold it briefly and never wait for "MAIN" or
// another export's thread meanwhile. An unknown handle, a wrong
// ciid or a call before wuj_conf_init returns null with the lock free. On
// "MAIN" no lock is taken.
RTC_EXPORT void* wuj_conf_ds_lock_surfacebmp(uint64_t handle, int32_t ciid, int32_t* width, int32_t* height);
// Ends this thread's lock of `handle`. An unlock on a thread that holds no
// such lock does nothing: it never releases a lock another thread holds.
RTC_EXPORT void wuj_conf_ds_unlock_surfacebmp(uint64_t handle, int32_t ciid);
// The queries answer 0 with the model's value (0, or 0xFFFFFFFF as "none")
// in the out-value; a null out-value: 440000004 (after the frame).
RTC_EXPORT uint32_t wuj_conf_ds_get_doc_count(uint64_t handle, int32_t ciid, uint32_t* count);
RTC_EXPORT uint32_t wuj_conf_ds_get_docid_byindex(uint64_t handle, int32_t ciid, uint32_t index, uint32_t* doc_id);
RTC_EXPORT uint32_t wuj_conf_ds_get_docindex_byid(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t* index);
RTC_EXPORT uint32_t wuj_conf_ds_get_page_count(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t* count);
RTC_EXPORT uint32_t wuj_conf_ds_get_pageno_byid(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                                uint32_t* page_no);
RTC_EXPORT uint32_t wuj_conf_ds_get_pageid_byno(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_no,
                                                uint32_t* page_id);
// Null record: 440000004.
RTC_EXPORT uint32_t wuj_conf_ds_get_pageinfo(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                             WujDsPageInfo* info);
// Null record: 440000004. For a document the model does not hold: 440001101
// with only current_page_id written.
RTC_EXPORT uint32_t wuj_conf_ds_get_docinfo(uint64_t handle, int32_t ciid, uint32_t doc_id, WujDsDocInfo* info);
// Saves a page as a picture at `path` (required: null gives 440000006 like
// a wrong ciid), with the options (required for the second form) handed
// to the component unchanged.
RTC_EXPORT uint32_t wuj_conf_ds_saveas_picture(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                               const char* path);
RTC_EXPORT uint32_t wuj_conf_ds_saveas_pictureex(uint64_t handle, int32_t ciid, uint32_t doc_id, uint32_t page_id,
                                                 const char* path, const WujDsPicOptions* options);
// Redraws the current page: 0 whatever the component did.
RTC_EXPORT uint32_t wuj_conf_ds_flush_current_page(uint64_t handle, int32_t ciid);
// The page the model shows: 0 whatever the component did (the record is
// left as it was when the component had nothing to give).
RTC_EXPORT uint32_t wuj_conf_ds_get_current_wb_page_info(uint64_t handle, WujDsWbPageInfo* info);
// Watching needs the annotation component, which this library does not
// have: 440000004 (after the join test).
RTC_EXPORT uint32_t wuj_conf_ds_watch_start(uint64_t handle);

// ---- annotation exports ----
// Drawing, text, selection, laser pointer and pens on a shared screen
// (ciid 2, the sharer's user number naming whose screen) or on the
// whiteboard (ciid 512, where the user number is not used). Every function
// passes the frame and answers: 440000403 before the join (not the three
// selection steps and the line hit test, which a viewer uses before its
// join); 440000002 for another ciid or a component that is not loaded;
// otherwise the component's result. Posted to "MAIN" (10000 ms;
// wuj_conf_annotation_create_update 300 ms, a later point is dropped with
// 440000005). No out-value is written on failure. Points, sizes, pens and
// brushes are copied; lists and records are the caller's during the call.
// Layouts of the records passed as void* belong to the components.

// The resource list and custom-type list: null or count 0 answers
// 440000002, as before wuj_conf_init. The whiteboard answers 0.
RTC_EXPORT uint32_t wuj_conf_annotation_init_resource(uint64_t handle, int32_t ciid, const void* resources,
                                                      int32_t count);
RTC_EXPORT uint32_t wuj_conf_annotation_reg_customer_type(uint64_t handle, int32_t ciid, const void* types,
                                                          uint32_t unused, int32_t count);
// A stroke: start, one update per point (the update record is the point for
// a drawing and the picture record for a custom picture), done. Done with
// `cancel` zero writes the new annotation's id when the component succeeds.
RTC_EXPORT uint32_t wuj_conf_annotation_create_start(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                     uint32_t doc_id, uint32_t page_id, uint32_t type,
                                                     uint32_t subtype, WujConfPoint point);
RTC_EXPORT uint32_t wuj_conf_annotation_create_update(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                      const void* update);
RTC_EXPORT uint32_t wuj_conf_annotation_create_done(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t cancel,
                                                    uint32_t* annot_id);
RTC_EXPORT uint32_t wuj_conf_annotation_select_start(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                     uint32_t doc_id, uint32_t page_id, WujConfPoint point);
RTC_EXPORT uint32_t wuj_conf_annotation_select_update(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                      WujConfPoint point);
RTC_EXPORT uint32_t wuj_conf_annotation_select_done(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                    WujConfPoint point, uint32_t value1, uint32_t value2,
                                                    void* out_list, void* out_count);
// `local` is true only when it is 1.
RTC_EXPORT uint32_t wuj_conf_annotation_laserpointer_start(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                           WujConfSize display, uint32_t local,
                                                           uint32_t local_index, uint32_t picture_format,
                                                           const void* picture, uint32_t picture_length,
                                                           uint32_t picture_width, uint32_t picture_height,
                                                           WujConfPoint offset);
RTC_EXPORT uint32_t wuj_conf_annotation_laserpointer_moveto(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                            WujConfPoint point);
RTC_EXPORT uint32_t wuj_conf_annotation_laserpointer_stop(uint64_t handle, uint64_t user_no, int32_t ciid);
RTC_EXPORT uint32_t wuj_conf_annotation_text_create(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                    uint32_t doc_id, uint32_t page_id, const void* text_info,
                                                    uint32_t* annot_id);
RTC_EXPORT uint32_t wuj_conf_annotation_text_update(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                    uint32_t doc_id, uint32_t page_id, uint32_t annot_id,
                                                    const void* text_info, uint32_t flag);
RTC_EXPORT uint32_t wuj_conf_annotation_text_getinfo(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                     uint32_t doc_id, uint32_t page_id, uint32_t annot_id,
                                                     void* text_info);
// Null ids or a count below 1: 440000002 after the join test.
RTC_EXPORT uint32_t wuj_conf_annotation_edit_start(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                   uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids,
                                                   int32_t count, uint32_t value, uint32_t edit_type,
                                                   WujConfPoint point);
RTC_EXPORT uint32_t wuj_conf_annotation_edit_update(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                    WujConfPoint point);
RTC_EXPORT uint32_t wuj_conf_annotation_edit_done(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t flag);
// 0 with the annotation's id, the hit kind and (when `value` is given) the
// third result written; 440000002 with nothing written when nothing is hit.
// A null annot_id or hit_kind: 440000006 before anything else.
RTC_EXPORT uint32_t wuj_conf_annotation_hittest(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                                uint32_t page_id, WujConfPoint point, uint32_t filter_type,
                                                uint32_t owner_value, uint32_t* annot_id, uint32_t* hit_kind,
                                                uint32_t* value);
// A null out_list: 440000002 after the join test.
RTC_EXPORT uint32_t wuj_conf_annotation_hittest_rect(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                     uint32_t doc_id, uint32_t page_id, const void* rect,
                                                     uint32_t hit_mode, uint32_t user_id, void* out_list,
                                                     void* out_count);
RTC_EXPORT uint32_t wuj_conf_annotation_hittest_line(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                     uint32_t doc_id, uint32_t page_id, WujConfPoint start,
                                                     WujConfPoint end, uint32_t hit_mode, uint32_t user_id,
                                                     void* out_list, void* out_count);
// Select mode 0 unselects (`value` is then not used); 1 to 3 select. Null
// ids or a count below 1: 440000006 before anything else.
RTC_EXPORT uint32_t wuj_conf_annotation_setselect(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                                  uint32_t page_id, const uint32_t* annot_ids, int32_t count,
                                                  uint32_t select_mode, uint32_t value, uint32_t flag);
RTC_EXPORT uint32_t wuj_conf_annotation_delete(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                               uint32_t page_id, const uint32_t* annot_ids, uint32_t count);
RTC_EXPORT uint32_t wuj_conf_annotation_clear(uint64_t handle, uint64_t user_no, int32_t ciid, uint32_t doc_id,
                                              uint32_t page_id);
// The pen and brush of new annotations; the previous one (when asked for)
// in *previous.
RTC_EXPORT uint32_t wuj_conf_annotation_set_pen(uint64_t handle, int32_t ciid, uint32_t pen_type, WujAnnotPen pen,
                                                WujAnnotPen* previous);
RTC_EXPORT uint32_t wuj_conf_annotation_set_brush(uint64_t handle, int32_t ciid, WujAnnotBrush brush,
                                                  WujAnnotBrush* previous);
RTC_EXPORT uint32_t wuj_conf_annotation_get_annotinfo(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                      uint32_t doc_id, uint32_t page_id, uint32_t annot_id,
                                                      void* info);
// Shows or hides the owners' names on every component that exists, then
// answers 0 for ciid 2 or 512 and 440000002 for any other.
RTC_EXPORT uint32_t wuj_conf_annotation_set_annoname_display_ctrl(uint64_t handle, int32_t ciid, uint32_t display);
// These four answer 0 whatever the component says; without memory for
// their call message 440000417.
RTC_EXPORT uint32_t wuj_conf_annotation_is_exist_anno_dets(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                           bool* exists);
// The shared screen's owner window (when it exists); 0 for ciid 2 or 512.
RTC_EXPORT uint32_t wuj_conf_annotation_update_anno_owner_window(uint64_t handle, int32_t ciid, void* window);
RTC_EXPORT uint32_t wuj_conf_annotation_add_annot_name(uint64_t handle, int32_t ciid, const void* name_info);
// Shared screens only: ciid 512 answers 440000002.
RTC_EXPORT uint32_t wuj_conf_annotation_set_annot_window_attribute(uint64_t handle, uint64_t user_no, int32_t ciid,
                                                                   uint32_t attribute);
// A received annotation message of `user_no`: to the shared screen when a
// viewer of it serves that user, else to the annotation component, which
// this library does not have (440000002).
RTC_EXPORT uint32_t wuj_conf_annot_msg(uint64_t handle, uint64_t user_no, uint32_t msg_id, const void* data,
                                       uint32_t length);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // DATACONF_APIPROXY_WUJ_CONF_API_H
